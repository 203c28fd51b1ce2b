#pragma once
// TRegistry: the settings component. It keeps a program's settings as typed
// named values, one registry key per settings section:
//
//   root \ RootSection \ CompanyName \ ProductName \ Section
//
// (empty parts left out; root HKEY_CURRENT_USER, RootSection "software" by
// default). The type of a read comes from the type of the default passed:
// integers and Booleans are REG_DWORD, floating-point values and dates an
// 8-byte REG_BINARY double, texts REG_SZ. Numbers and dates are never stored
// as text, so a value written under one locale reads back the same under
// any other.
//
// This is not the registry class of the same name (plat::TRegistry in
// platform/winapi/Registry.h), which the recently-used list and the
// installer use directly; all registry work of this component goes through
// its own TTntRegistry object.
//
// Names (value names, section and name parts) are UTF-16 texts here; the
// 8-bit names of the original pass through unchanged, so distinct names
// outside the ANSI code page never collide as "?".
//
// Forms: the window placement uses the values "Monitor", "Left", "Top",
// "Width", "Height" and "State" of the current section. A form counts as a
// dialog (fixed border, bsDialog) when its dynamic property "borderStyle" is
// "bsDialog" or its size is fixed (minimum size = maximum size). The
// application's main form is the top-level widget whose dynamic property
// "mainForm" is true.

#include "TntRegistry.h"
#include "Variant.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

enum TRootOption { hkClassesRoot, hkCurrentUser, hkLocalMachine, hkUsers, hkCurrentConfig, hkDynData };

// The root key a root option selects.
plat::RegRoot RootKeyOf(TRootOption root);

using TNotifyEvent = std::function<void(QObject* sender)>;

// The window-placement rules as pure functions over the screen layout, so
// that the rules for several monitors can be checked without them.
namespace placement {

// Window states as stored: wsNormal, wsMinimized, wsMaximized.
enum { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// The monitor number stored when the screen has fewer than two monitors.
constexpr int32_t kNoMonitor = 999;

struct Screens {
    QList<QRect> monitors;  // bounds of each monitor, in the system's order
    QRect workArea;         // work area of the primary monitor
    QRect desktop;          // the whole desktop
    int mainFormMonitor = -1; // monitor of the application's main form; -1 none
};

struct Form {
    QRect rect;             // position and size in the normal state
    int state = wsNormal;
    bool dialog = false;    // border style bsDialog: size and state are not kept
};

// The monitor that holds most of a rectangle (the nearest when none does).
int MonitorOf(const QRect& rect, const QList<QRect>& monitors);

struct Value {
    QString name;
    int32_t value = 0;
    bool ignoreErrors = false; // a failed write of "Monitor" is ignored
};

// The values SaveFormPlacement writes, in order.
QList<Value> ValuesToSave(const Form& form, const Screens& screens);

struct Result {
    QRect rect;
    bool applyState = false;
    int state = wsNormal;
};

// Reads an integer value with a default; may raise ERegistryException.
using ReadInt = std::function<int32_t(const QString& name, int32_t def)>;

// Where RestoreFormPlacement puts the form.
Result Restore(const Form& form, bool keepPosition, const Screens& screens, const ReadInt& read);

// The screen layout of the running application, and a form's state.
Screens CurrentScreens();
Form FormOf(const QWidget* form);
bool IsDialogForm(const QWidget* form);
QWidget* MainForm();

} // namespace placement

class TRegistry : public QObject {
public:
    explicit TRegistry(QObject* owner = nullptr, TNotifyEvent onCreate = {});
    ~TRegistry() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    TRootOption Root() const { return root_; }
    void SetRoot(TRootOption root);
    QString RootSection() const { return rootSection_; }
    void SetRootSection(const QString& value);
    QString CompanyName() const { return companyName_; }
    void SetCompanyName(const QString& value);
    QString ProductName() const { return productName_; }
    void SetProductName(const QString& value);
    QString Section() const { return section_; }
    void SetSection(const QString& value);
    // "\" + the non-empty name parts joined by "\"; empty when all are.
    QString KeyPath() const { return keyPath_; }
    TRootOption PreviousRoot() const { return previousRoot_; }

    // The value from the current section, typed by the default; the default
    // when the section or value does not exist. A stored value that does not
    // fit raises ERegistryException.
    Variant ReadValue(const QString& name, const Variant& defaultValue);
    // Writes the value into the current section, creating its key. When the
    // key cannot be opened the user is told (twice at most) and nothing is
    // written; a failed write raises ERegistryException.
    void WriteValue(const QString& name, const Variant& value);

    void SaveFormPlacement(QWidget* form);
    void RestoreFormPlacement(QWidget* form, bool keepPosition);

    // The folder (with its trailing separator) of the program registered as
    // the open command of a document type; empty when none is.
    QString GetOpenCommandFolder(const QString& typeName);

    // The access object (tests and callers that need the key itself).
    TTntRegistry& TntRegistry() { return *reg_; }

private:
    bool OpenSection(bool canCreate);
    void BuildKeyPath();

    std::unique_ptr<TTntRegistry> reg_;
    TRootOption previousRoot_ = hkCurrentUser;
    TRootOption root_ = hkCurrentUser;
    QString rootSection_ = QStringLiteral("software");
    QString companyName_;
    QString productName_;
    QString section_;
    QString keyPath_;
};
