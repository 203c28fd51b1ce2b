/*
 * Stores and reads program settings in the Windows registry and works out where a window goes when
 * it is restored. The placement functions touch no window or registry themselves: they take
 * rectangles and a read function and return values for the caller to apply. TRegistry joins four
 * name parts into one key path, rebuilt whenever a part is set, and reopens that key for each
 * ReadValue and WriteValue. The type of the Variant passed in decides how a value is read or
 * written. GetOpenCommandFolder leaves this path and looks under the classes root for a while.
 */
#include "EasyRegistry.h"

#include "MessageBoxPresenter.h"

#include <QGuiApplication>

#include <algorithm>

// ---- placement rules ------------------------------------------------------------

namespace placement {

// Picks the monitor sharing the largest area with the rectangle; on a tie the lower index stays.
// An empty monitor list gives 0, so the result is not proof that such a monitor exists.
int MonitorOf(const QRect& rect, const QList<QRect>& monitors)
{
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < monitors.size(); ++i) {
        const QRect r = monitors[i].intersected(rect);
        const qint64 area = r.isEmpty() ? 0 : qint64(r.width()) * r.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best >= 0 || monitors.isEmpty())
        return best < 0 ? 0 : best;
    // Off every monitor: the nearest one, by the distance of the centres.
    qint64 bestDistance = -1;
    for (int i = 0; i < monitors.size(); ++i) {
        const QPoint d = monitors[i].center() - rect.center();
        // Squared distances are enough for comparing, and 64 bits keep the products from
        // overflowing.
        const qint64 dist = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (bestDistance < 0 || dist < bestDistance) {
            bestDistance = dist;
            best = i;
        }
    }
    return best;
}

QList<Value> ValuesToSave(const Form& form, const Screens& screens)
{
    const int32_t monitor = screens.monitors.size() < 2 ? kNoMonitor : MonitorOf(form.rect, screens.monitors);
    QList<Value> out;
    out << Value{QStringLiteral("Monitor"), monitor, true};
    // Bounds are listed for a normal window only, so those of a maximized or minimized one are
    // never handed out for saving. A dialog gives its position but neither size nor state.
    if (form.state == wsNormal) {
        out << Value{QStringLiteral("Left"), form.rect.left(), false};
        out << Value{QStringLiteral("Top"), form.rect.top(), false};
        out << Value{QStringLiteral("Monitor"), monitor, true};
        if (!form.dialog) {
            out << Value{QStringLiteral("Width"), form.rect.width(), false};
            out << Value{QStringLiteral("Height"), form.rect.height(), false};
        }
    }
    if (!form.dialog)
        out << Value{QStringLiteral("State"), form.state, false};
    return out;
}

Result Restore(const Form& form, bool keepPosition, const Screens& screens, const ReadInt& read)
{
    Result r;
    const int state = read(QStringLiteral("State"), form.state);
    int monitor = kNoMonitor;
    int left = form.rect.left();
    int top = form.rect.top();
    int width = form.rect.width();
    int height = form.rect.height();
    // With keepPosition the form's own position stays and no monitor is read, but the size is
    // still read below unless it is a dialog.
    if (!keepPosition) {
        // Integer division truncates toward zero, as the original's div.
        const int defLeft = (screens.workArea.width() - width) / 2;
        // The default centres the form by the size of the work area: height 1000 and form height
        // 600 give 200. A form higher than the work area gets a negative value.
        const int defTop = (screens.workArea.height() - height) / 2;
        try {
            monitor = read(QStringLiteral("Monitor"), kNoMonitor);
            // Without a stored monitor the form follows the main form's monitor, if that is known.
            if (monitor == kNoMonitor && screens.mainFormMonitor >= 0)
                monitor = screens.mainFormMonitor;
        } catch (const Exception&) {
            // A failed read of the monitor only drops that preference; errors of the other reads
            // go to the caller.
            monitor = kNoMonitor;
        }
        left = read(QStringLiteral("Left"), defLeft);
        top = read(QStringLiteral("Top"), defTop);
    }
    if (!form.dialog) {
        width = read(QStringLiteral("Width"), width);
        height = read(QStringLiteral("Height"), height);
    }
    const int count = int(screens.monitors.size());
    if (count <= 1) {
        // With one monitor, a position wholly outside the desktop goes back to 0. At width 800 a
        // left of -900 is reset, while -700 still shows a part and stays.
        if (left < -width || left > screens.desktop.width())
            left = 0;
        if (top < -height || top > screens.desktop.height())
            top = 0;
    }
    r.rect = QRect(left, top, width, height);
    // A dialog takes only the rectangle: it is not moved onto a monitor and gets no state.
    if (form.dialog)
        return r;
    if (monitor > 0 && monitor < count) {
        // Fully onto that monitor (never onto the first one this way).
        const QRect m = screens.monitors[monitor];
        // Right before left and bottom before top: a window larger than the monitor then ends with
        // its left and top edges in view. On a monitor from 1920 to 3839, a window at 3500 with
        // width 800 moves to 3040.
        if (r.rect.right() > m.right())
            r.rect.moveRight(m.right());
        if (r.rect.left() < m.left())
            r.rect.moveLeft(m.left());
        if (r.rect.bottom() > m.bottom())
            r.rect.moveBottom(m.bottom());
        if (r.rect.top() < m.top())
            r.rect.moveTop(m.top());
    }
    r.applyState = true;
    r.state = state;
    return r;
}

} // namespace placement

// ---- the component --------------------------------------------------------------

plat::RegRoot RootKeyOf(TRootOption root)
{
    switch (root) {
    case hkClassesRoot: return HKEY_CLASSES_ROOT;
    case hkCurrentUser: return HKEY_CURRENT_USER;
    case hkLocalMachine: return HKEY_LOCAL_MACHINE;
    case hkUsers: return HKEY_USERS;
    case hkCurrentConfig: return HKEY_CURRENT_CONFIG;
    case hkDynData: return HKEY_DYN_DATA;
    }
    // Reached only by a value that is none of the enumerators.
    return HKEY_CURRENT_USER;
}

namespace {

void showPlainMessage(const QString& text)
{
    // Through the presenter: an unattended run prints it instead of waiting.
    plat::MessageBoxRequest r;
    r.title = QGuiApplication::applicationDisplayName();
    r.text = text;
    r.kind = plat::MessageKind::Information;
    r.buttons = {plat::mrOk};
    r.defaultButton = plat::mrOk;
    r.cancelButton = plat::mrOk;
    plat::showMessageBox(r);
}

// The second test relies on the type codes from varShortInt to varInt64 being consecutive integer
// types.
bool isIntegerType(uint16_t t) { return t == varSmallint || t == varInteger || (t >= varShortInt && t <= varInt64); }
bool isFloatType(uint16_t t) { return t == varSingle || t == varDouble || t == varCurrency; }

} // namespace

TRegistry::TRegistry(QObject* owner, TNotifyEvent onCreate)
    : QObject(owner), OnCreate(std::move(onCreate)), reg_(std::make_unique<TTntRegistry>())
{
    BuildKeyPath();
    // Tests the member, as the parameter has been moved from. The handler runs last, when the
    // registry object and the path exist.
    if (OnCreate)
        OnCreate(this);
}

TRegistry::~TRegistry()
{
    // Called before the key is closed, while the registry object can still be used.
    if (OnDestroy)
        OnDestroy(this);
    reg_->CloseKey();
}

void TRegistry::SetRoot(TRootOption root)
{
    // Remembers one step back only; GetOpenCommandFolder uses it to return to the former root.
    // Setting the same root again overwrites it too.
    previousRoot_ = root_;
    root_ = root;
    // An open key belongs to the old root, so it is closed before the root changes.
    reg_->CloseKey();
    reg_->SetRootKey(RootKeyOf(root));
}

void TRegistry::SetRootSection(const QString& value)
{
    rootSection_ = value;
    BuildKeyPath();
}

void TRegistry::SetCompanyName(const QString& value)
{
    companyName_ = value;
    BuildKeyPath();
}

void TRegistry::SetProductName(const QString& value)
{
    productName_ = value;
    BuildKeyPath();
}

void TRegistry::SetSection(const QString& value)
{
    section_ = value;
    BuildKeyPath();
}

void TRegistry::BuildKeyPath()
{
    keyPath_.clear();
    // Empty parts are left out, so no doubled "\" arises: "Software", "A", an empty product and
    // "B" give "\Software\A\B".
    for (const QString* part : {&rootSection_, &companyName_, &productName_, &section_})
        if (!part->isEmpty())
            keyPath_ += QLatin1Char('\\') + *part;
}

bool TRegistry::OpenSection(bool canCreate)
{
    // On success the key stays open for the caller's reads or writes; the next OpenSection or
    // SetRoot closes it.
    reg_->CloseKey();
    // The leading "\" makes the path start at the root key.
    return reg_->OpenKey(keyPath_, canCreate);
}

Variant TRegistry::ReadValue(const QString& name, const Variant& defaultValue)
{
    // Opened without creating, so reading a missing setting leaves no empty key behind.
    if (!OpenSection(false) || !reg_->ValueExists(name))
        return defaultValue;
    // The default's type selects the read method, so a caller must pass a default of the type it
    // stored. With a type not handled here the default comes back even when the value exists.
    const uint16_t t = defaultValue.type();
    if (isIntegerType(t))
        return Variant(reg_->ReadInteger(name));
    if (isFloatType(t))
        return Variant(reg_->ReadFloat(name));
    if (t == varDate)
        return Variant::fromDate(reg_->ReadDateTime(name));
    // varUString is the newer name of the same wide text.
    if (t == varOleStr || t == varUString || t == varStrArg || t == varString)
        return Variant(reg_->ReadString(name));
    if (t == varBoolean)
        return Variant(reg_->ReadBool(name));
    return defaultValue;
}

void TRegistry::WriteValue(const QString& name, const Variant& value)
{
    if (!OpenSection(true)) {
        showPlainMessage(QStringLiteral("Open section ") + name + QStringLiteral(" failed, retrying"));
        // Setting the same root again closes the key and hands the root to the registry object
        // anew before the second try.
        SetRoot(root_);
        if (!OpenSection(true)) {
            showPlainMessage(QStringLiteral("Open section ") + name + QStringLiteral(" failed again"));
            return;
        }
    }
    // A value whose type is in none of the branches is not written, and no message tells so.
    const uint16_t t = value.type();
    if (isIntegerType(t))
        // Converted to 32 bits the way the original's integer conversion
        // did: the low 32 bits (a LongWord above 2^31 keeps its bits).
        reg_->WriteInteger(name, int32_t(uint32_t(uint64_t(value.toInt64()))));
    else if (isFloatType(t))
        reg_->WriteFloat(name, value.toDouble());
    else if (t == varDate)
        reg_->WriteDateTime(name, value.toDateTime());
    else if (t == varOleStr || t == varUString || t == varStrArg || t == varString)
        reg_->WriteString(name, value.toString()); // 8-bit text decoded through the ANSI code page
    else if (t == varBoolean)
        reg_->WriteBool(name, value.toBool());
}

QString TRegistry::GetOpenCommandFolder(const QString& typeName)
{
    reg_->CloseKey();
    reg_->SetAccess(KEY_READ);
    SetRoot(hkClassesRoot);
    // Root and access come back in every case, also when the read raises.
    struct Restore {
        TRegistry* self;
        // Filled from previousRoot_ after SetRoot above has put the former root there; built
        // before that call, it would hold an older one.
        TRootOption previous;
        ~Restore()
        {
            self->SetRoot(previous);
            self->reg_->SetAccess(KEY_ALL_ACCESS);
        }
    } restore{this, previousRoot_};

    QString text;
    if (reg_->OpenKey(typeName + QStringLiteral("\\shell\\open\\command"), false)) {
        text = reg_->ReadString(QString());
        // Quotes go first, so that only a blank stands between the program and %1: "C:\App\a.exe"
        // "%1" becomes C:\App\a.exe %1.
        text.remove(QLatin1Char('"'));
        reg_->CloseKey();
    }
    if (text.isEmpty())
        return QString();
    const qsizetype p = text.indexOf(QLatin1String("%1"));
    // Cuts from the character before %1 on, leaving C:\App\a.exe in the example above.
    if (p > 0)
        text.truncate(p - 1);
    text = text.trimmed();
    // Local paths use "/"; a command written with "\" still gives its folder.
    const qsizetype sep = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    // Keeps the separator at the end: C:\App\a.exe gives C:\App\. Without a separator sep is -1
    // and the result is empty.
    return text.left(sep + 1);
}
