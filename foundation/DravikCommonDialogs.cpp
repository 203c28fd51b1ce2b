#include "DravikCommonDialogs.h"

#include "DravikCommonMessages.h"
#include "INIStringListUnit.h"
#include "MessageBoxPresenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int64_t kFailedShowMs = 400;
constexpr TOpenOptions kOldStyleOptions = ofOldStyleDialog | ofNoTestFileCreate | ofShareAware;

TDialogMode g_mode = TDialogMode::Untested;
// The filter of the last dialog run before its translation.
QString g_savedFilter;
qzdlg::TickCountFn g_clock;

int64_t tickCount()
{
    if (g_clock)
        return g_clock();
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// The dialog's detail view gives every column but the name one fixed width,
// which cuts a size, a type or a date written in the user's format; those
// columns grow to their texts once a folder is listed (and keep any wider
// width the user gave). The dialog then grows, as far as the screen allows,
// until the columns fit beside each other: a date past the right edge is as
// cut as a short one.
void fitDateColumn(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!view || !model)
        return;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view, &dialog] {
        const QAbstractItemView* items = view;
        // Size, type and date.
        for (int column = 1; column <= 3; ++column) {
            const int wanted = std::max(items->sizeHintForColumn(column), view->header()->sectionSizeHint(column));
            if (view->columnWidth(column) < wanted)
                view->setColumnWidth(column, wanted);
        }
        const int missing = view->header()->length() - view->viewport()->width();
        if (missing > 0 && !dialog.isMaximized() && dialog.screen()) {
            const int room = dialog.screen()->availableGeometry().width() - dialog.frameGeometry().width();
            if (room > 0)
                dialog.resize(dialog.width() + std::min(missing, room), dialog.height());
        }
    });
}

bool runQtDialog(TFileDialog& d)
{
    if (plat::isUnattended()) {
        // Nobody is there to choose: say so once and cancel.
        std::fprintf(stderr, "%s: no file chosen in an unattended run\n",
                     qUtf8Printable(d.Title.isEmpty() ? QStringLiteral("File dialog") : d.Title));
        return false;
    }
    const bool open = d.kind() == TFileDialog::Kind::Open;
    QFileDialog dialog(nullptr, d.Title);
    dialog.setObjectName(open ? QStringLiteral("OpenDialog") : QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (open)
        dialog.setFileMode((d.Options & ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                           : (d.Options & ofFileMustExist) ? QFileDialog::ExistingFile
                                                            : QFileDialog::AnyFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    QFileDialog::Options options;
    if (d.Options & ofOldStyleDialog)
        options |= QFileDialog::DontUseNativeDialog;
    if (!open && !(d.Options & ofOverwritePrompt))
        options |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(options);
    if (!d.DefaultExt.isEmpty())
        dialog.setDefaultSuffix(d.DefaultExt);

    const QFileInfo named(d.FileName);
    QString folder = d.InitialDir;
    if (!d.FileName.isEmpty() && d.FileName.contains(QLatin1Char('/')))
        folder = named.absolutePath();
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (!d.FileName.isEmpty())
        dialog.selectFile(named.fileName());

    const QStringList filters = qzdlg::nameFilters(d.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (d.FilterIndex >= 1 && d.FilterIndex <= filters.size())
            dialog.selectNameFilter(filters[d.FilterIndex - 1]);
    }
    fitDateColumn(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    d.Files = dialog.selectedFiles();
    d.FileName = d.Files.constFirst();
    const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
    if (index >= 0)
        d.FilterIndex = int(index) + 1;
    return true;
}

bool executeDialog(TFileDialog& dialog)
{
    const int64_t started = tickCount();
    if (g_mode == TDialogMode::OldStyle)
        dialog.Options |= kOldStyleOptions;
    TranslateDialogFilter(dialog);
    bool confirmed = dialog.Execute();
    if (!confirmed && g_mode == TDialogMode::Untested && tickCount() - started < kFailedShowMs) {
        // A dialog that is gone before anyone could answer it never showed.
        g_mode = TDialogMode::OldStyle;
        dialog.Options |= kOldStyleOptions;
        confirmed = dialog.Execute();
    }
    if (g_mode == TDialogMode::Untested)
        g_mode = TDialogMode::Normal;
    dialog.Filter = g_savedFilter;
    return confirmed;
}

} // namespace

TFileDialog::TFileDialog(Kind kind, QObject* parent) : QObject(parent), kind_(kind) {}

bool TFileDialog::Execute()
{
    return qzdlg::FileDialogRunner ? qzdlg::FileDialogRunner(*this) : runQtDialog(*this);
}

QString TranslateDialogFilterText(const QString& filter, bool* translated)
{
    bool any = false;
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

void setTickCount(TickCountFn clock) { g_clock = std::move(clock); }

QStringList nameFilters(const QString& filter) { return qzini::dialogFilterToNameFilters(filter); }

} // namespace qzdlg
