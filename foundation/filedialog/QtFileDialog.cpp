// The file dialog's window: Qt's file dialog. Installed into the dialogs of
// the common unit when the window part of the foundation is linked (this
// archive is linked whole), so that the dialogs' rules need no widgets.

#include "DravikCommonDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace {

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

[[maybe_unused]] const bool g_installed = (qzdlg::setDialogWindow(&runQtDialog), true);

} // namespace
