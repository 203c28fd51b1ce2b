#pragma once
// Open and save dialogs of the common unit.
//
// A TOpenDialog or TSaveDialog holds what a caller sets up before the run
// (filter, folder, file name, options) and what the user chose after it.
// Filters are written "description|mask|description|mask", masks separated
// by ";" ("Report files (*.rep)|*.rep|All files (*.*)|*.*").
//
// Every run goes through one replaceable runner, as message boxes go
// through the message-box presenter: by default the window the window part
// of the foundation installs (a QFileDialog) is shown;
// tests install a runner that answers at once; an unattended run (HIDE,
// QUIT, BATCH) shows nothing and answers Cancel.
//
// ExecuteOpenDialog and ExecuteSaveDialog translate the filter for the run
// and fall back to the non-native dialog for the rest of the run when the
// first dialog seems not to have shown at all. GUI thread only.

#include "ModalHook.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

enum TOpenOption : uint32_t {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofAllowMultiSelect = 1u << 4,
    ofPathMustExist = 1u << 5,
    ofFileMustExist = 1u << 6,
    ofCreatePrompt = 1u << 7,
    ofShareAware = 1u << 8,
    ofNoTestFileCreate = 1u << 9,
    // The old-style dialog: Qt's own dialog instead of the desktop's.
    ofOldStyleDialog = 1u << 10,
    // Honoured by the database file system dialog only.
    ofShowHelp = 1u << 11,
    ofEnableSizing = 1u << 12,
    ofNoReadOnlyReturn = 1u << 13,
};
using TOpenOptions = uint32_t;

class TFileDialog : public QObject {
    Q_OBJECT
public:
    enum class Kind { Open, Save };

    // Set before the run.
    QString Filter;
    int FilterIndex = 1; // 1-based, as the filter's description/mask pairs count
    QString InitialDir;
    QString FileName;   // preselected name; after OK the chosen file
    QString DefaultExt; // without the point; added to a typed name without one
    QString Title;
    TOpenOptions Options = ofHideReadOnly;
    // Set by a confirmed run: every chosen file (FileName is the first).
    QStringList Files;

    Kind kind() const { return kind_; }
    // One run through the current runner, without filter translation or
    // retry; true when confirmed.
    bool Execute();

protected:
    TFileDialog(Kind kind, QObject* parent);

private:
    Kind kind_;
};

class TOpenDialog : public TFileDialog {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* parent = nullptr) : TFileDialog(Kind::Open, parent) {}
};

class TSaveDialog : public TFileDialog {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* parent = nullptr) : TFileDialog(Kind::Save, parent) {}
};

// Translates the descriptions of the dialog's filter (message ids "FT-" +
// the upper-cased description). The filter as it was is kept as the saved
// filter; true when any part was translated.
bool TranslateDialogFilter(TFileDialog& dialog);
// The same on a filter text; the result is the translated filter.
QString TranslateDialogFilterText(const QString& filter, bool* translated = nullptr);

// Runs the dialog with its filter translated; the filter is put back
// afterwards. The first dialog of the run that is cancelled within 400 ms
// is taken to have failed to show: it is run once more old-style, and so is
// every later dialog of the run. True when confirmed.
bool ExecuteOpenDialog(TFileDialog& dialog);
bool ExecuteSaveDialog(TFileDialog& dialog);

// How dialogs are shown for the rest of the run.
enum class TDialogMode { Untested, Normal, OldStyle };
TDialogMode DialogMode();
// Tests start from a known mode.
void SetDialogMode(TDialogMode mode);

namespace qzdlg {

// A runner shows the dialog (or answers for it), fills FileName, Files and
// FilterIndex when confirmed, and returns whether it was.
extern plat::ModalHook<bool(TFileDialog&)> FileDialogRunner;
using ScopedFileDialogRunner = plat::ScopedModalHook<FileDialogRunner>;
// The window a run shows when no runner stands in for it; the window part
// of the foundation installs Qt's file dialog when it is linked. Without one
// a run answers Cancel, as an unattended run does.
using DialogWindowFn = bool (*)(TFileDialog& dialog);
void setDialogWindow(DialogWindowFn window);
// The milliseconds clock of the old-style rule; an empty function restores
// the monotonic clock.
using TickCountFn = std::function<int64_t()>;
void setTickCount(TickCountFn clock);

// The Qt name filters of a dialog filter ("Report files (*.rep)").
QStringList nameFilters(const QString& filter);

} // namespace qzdlg
