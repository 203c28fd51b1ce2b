/*
 * Runs open and save dialogs and remembers in file-level state how the first one behaved.
 * executeDialog swaps the dialog's filter for its translation, runs the dialog, if need be a
 * second time, and puts the filter back. Each of those runs goes through TFileDialog::Execute,
 * which hands over to the installed runner or else to the window function registered through
 * setDialogWindow.
 */
#include "DravikCommonDialogs.h"

#include "INIStringListUnit.h"
#include "MessageBoxPresenter.h"
#include "MessageText.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdio>

namespace {

constexpr int64_t kFailedShowMs = 400;
constexpr TOpenOptions kOldStyleOptions = ofOldStyleDialog | ofNoTestFileCreate | ofShareAware;

TDialogMode g_mode = TDialogMode::Untested;
// The filter of the last dialog run before its translation.
QString g_savedFilter;
qzdlg::TickCountFn g_clock;
std::atomic<qzdlg::DialogWindowFn> g_window{nullptr};

int64_t tickCount()
{
    if (g_clock)
        return g_clock();
    // Starts at the first call, so a reading means something only as a difference from another
    // one.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

bool runWindow(TFileDialog& d)
{
    // The atomic is read once, so the pointer tested for null is the one that gets called.
    const qzdlg::DialogWindowFn window = g_window;
    if (plat::isUnattended() || !window) {
        // Nobody is there to choose: say so once and cancel.
        std::fprintf(stderr, "%s: no file chosen in an unattended run\n",
                     qUtf8Printable(d.Title.isEmpty() ? QStringLiteral("File dialog") : d.Title));
        return false;
    }
    return window(d);
}

bool executeDialog(TFileDialog& dialog)
{
    const int64_t started = tickCount();
    if (g_mode == TDialogMode::OldStyle)
        dialog.Options |= kOldStyleOptions;
    TranslateDialogFilter(dialog);
    bool confirmed = dialog.Execute();
    // A cancel after 399 ms leads to the second run, one after 400 ms counts as the user's answer.
    if (!confirmed && g_mode == TDialogMode::Untested && tickCount() - started < kFailedShowMs) {
        // A dialog that is gone before anyone could answer it never showed.
        g_mode = TDialogMode::OldStyle;
        dialog.Options |= kOldStyleOptions;
        confirmed = dialog.Execute();
    }
    // Settles the mode after a first dialog that was confirmed or stayed open long enough; a quick
    // cancel is never retried after that.
    if (g_mode == TDialogMode::Untested)
        g_mode = TDialogMode::Normal;
    dialog.Filter = g_savedFilter;
    return confirmed;
}

} // namespace

TFileDialog::TFileDialog(Kind kind, QObject* parent) : QObject(parent), kind_(kind) {}

bool TFileDialog::Execute()
{
    return qzdlg::FileDialogRunner ? qzdlg::FileDialogRunner(*this) : runWindow(*this);
}

QString TranslateDialogFilterText(const QString& filter, bool* translated)
{
    bool any = false;
    // Masks go through the lookup as well and stay as they are when no message exists for them. In
    // "Report files (*.rep)|*.rep" the ids are "FT-REPORT FILES" and "FT-*.REP"; the bracketed
    // mask is put back behind the translated description.
    QStringList parts = filter.split(QLatin1Char('|'));
    for (QString& part : parts) {
        const qsizetype open = part.indexOf(QLatin1Char('('));
        const bool bracketed = open >= 0 && part.endsWith(QLatin1Char(')'));
        const QString description = bracketed ? part.left(open).trimmed() : part;
        const QString translation = TranslateMessage(QStringLiteral("FT-") + description.toUpper(), QString());
        if (translation.isEmpty())
            continue;
        part = bracketed ? translation + QLatin1Char(' ') + part.mid(open) : translation;
        any = true;
    }
    if (translated)
        *translated = any;
    return parts.join(QLatin1Char('|'));
}

bool TranslateDialogFilter(TFileDialog& dialog)
{
    g_savedFilter = dialog.Filter;
    bool translated = false;
    dialog.Filter = TranslateDialogFilterText(dialog.Filter, &translated);
    return translated;
}

bool ExecuteOpenDialog(TFileDialog& dialog) { return executeDialog(dialog); }
bool ExecuteSaveDialog(TFileDialog& dialog) { return executeDialog(dialog); }

TDialogMode DialogMode() { return g_mode; }
void SetDialogMode(TDialogMode mode) { g_mode = mode; }

namespace qzdlg {

plat::ModalHook<bool(TFileDialog&)> FileDialogRunner;

void setDialogWindow(DialogWindowFn window) { g_window = window; }

void setTickCount(TickCountFn clock) { g_clock = std::move(clock); }

QStringList nameFilters(const QString& filter) { return qzini::dialogFilterToNameFilters(filter); }

} // namespace qzdlg
