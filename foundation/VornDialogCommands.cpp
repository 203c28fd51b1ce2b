// The dialog's run and its commands on items: choosing (Open or Save),
// renaming, a new folder, deleting, cutting, copying and pasting, and an
// item's properties; then the program's open and save routines, which run
// the dialog with its remembered placement and folder.

#include "VornDialog.h"

#include "DravikCommonMessages.h"
#include "EasyRegistry.h"
#include "Exception.h"
#include "OracleLogon.h"
#include "OracleSession.h"
#include "Vorn.h"
#include "VornFilePropDialog.h"
#include "VornManager.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

bool runPropertiesWindow(TVORNManager* manager, const QString& path, QString& shownName)
{
    if (TVornFileDialogFrm::PropertiesRunner)
        return TVornFileDialogFrm::PropertiesRunner(manager, path, shownName);
    TVornFilePropDialogFrm form(nullptr);
    form.Manager = manager;
    form.FullPath = path;
    const bool changed = form.Execute();
    shownName = form.ShownName();
    return changed;
}

} // namespace

plat::ModalHook<bool(TVORNManager*, const QString&, QString&)> TVornFileDialogFrm::PropertiesRunner;

// ---- the run ------------------------------------------------------------------------------

bool TVornFileDialogFrm::Execute()
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, (Options & ofShowHelp) != 0);
    const auto mode = (Options & ofAllowMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::SingleSelection;
    lvList->setSelectionMode(mode);
    lvDetails->setSelectionMode(mode);
    setSizeGripEnabled((Options & ofEnableSizing) != 0);
    if (!(Options & ofEnableSizing))
        setFixedSize(size());
    cbLock->setChecked(false);
    cbLock->setEnabled(false);
    const QString open = TranslateMessage(QStringLiteral("S-BTN-OPEN"), QStringLiteral("Open"));
    const QString save = TranslateMessage(QStringLiteral("S-BTN-SAVE"), QStringLiteral("Save"));
    const QString word = SaveMode ? save : open;
    if (windowTitle() == open || windowTitle() == save)
        setWindowTitle(word);
    btnOpen->setText(QLatin1Char('&') + word);
    cbLock->setText(SaveMode ? TranslateMessage(QStringLiteral("S-VORN-LOCKED2"), QStringLiteral("&Keep &locked after save"))
                             : TranslateMessage(QStringLiteral("S-VORN-LOCKED1"), QStringLiteral("&Keep &locked after open")));
    if (!Manager)
        Manager = CreateVornManager();
    if (!Manager->IsOpen())
        Manager->Open();
    if (!OracleLogon1) {
        OracleLogon1 = new TOracleLogon(this);
        OracleLogon1->setObjectName(QStringLiteral("OracleLogon1"));
    }

    browser_.SetFilter(Filter, FilterIndex);
    cbFileType->clear();
    cbFileType->addItems(browser_.FilterDescriptions());
    cbFileType->setCurrentIndex(browser_.FilterTypeIndex());

    bool started = false;
    try {
        if (!Files.isEmpty()) {
            try {
                const QString first = Files.first();
                QString folder = VornFolderPart(first);
                if (folder.isEmpty())
                    folder = InitialDir;
                browser_.GoToLocations();
                Navigate(folder.isEmpty() ? VornRoot : folder, false);
                FillList();
                cbFileName->setEditText(QuoteIfBlank(VornNamePart(first)));
                typed_ = true;
                started = true;
            } catch (const EAbort&) {
                throw;
            } catch (const std::exception&) {
                browser_.GoToLocations();
            }
        }
        if (!started) {
            browser_.GoToLocations();
            Navigate(InitialDir.isEmpty() ? VornRoot : InitialDir, false);
            FillList();
            const QSignalBlocker block(cbFileName);
            cbFileName->setEditText(QString());
            typed_ = false;
        }
    } catch (const EAbort&) {
        Manager->CommitAll();
        Files.clear();
        browser_.Reset();
        return false;
    } catch (...) {
        browser_.Reset();
        throw;
    }
    UpdateActions();
    lvDir->currentWidget()->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    try {
        Manager->CommitAll();
    } catch (...) {
        // The dialog's answer stands; a failed commit shows at the next call on the session.
    }
    if (!ok)
        Files.clear();
    else if (!(Options & ofNoChangeDir))
        InitialDir = CurrentFullPath();
    browser_.Reset();
    return ok;
}

void TVornFileDialogFrm::doSelect()
{
    if (editing_)
        return;
    struct CommitAll {
        TVORNManager* m;
        ~CommitAll()
        {
            try {
                m->CommitAll();
            } catch (...) {
                // A destructor may not throw; the failure shows at the next call on the session.
            }
        }
    } commit{Manager};
    if (listHasFocus() || !typed_) {
        for (QStandardItem* item : SelectedItems()) {
            const int kind = item->data(KindRole).toInt();
            if (kind == vkFile)
                continue;
            const QString target = kind == vkLocation ? JoinVornPath(VornRoot, item->text()) : item->text();
            if (!IsSafeVornName(item->text()))
                throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR2"), QStringLiteral("Bad path [%1]"),
                                                    {Variant(item->text())}));
            try {
                Navigate(target, true);
                FillList();
            } catch (...) {
                try {
                    GoBack();
                } catch (...) {
                    // The first error is the one to report.
                }
                throw;
            }
            return;
        }
    }
    QStringList names = SplitQuotedNames(cbFileName->currentText());
    if (names.isEmpty())
        return;
    if (!(Options & ofAllowMultiSelect))
        names = names.mid(0, 1);
    if (names.size() == 1 && (names.first().contains(QLatin1Char('*')) || names.first().contains(QLatin1Char('?')))) {
        browser_.SetMask(names.first());
        FillList();
        return;
    }
    Files.clear();
    auto ask = [](const QString& id, const QString& english, const QString& arg) {
        return ErrorMessageW(id, english, {Variant(arg)}, QByteArray(), {mbYes, mbNo, mbCancel});
    };
    for (const QString& typed : names) {
        QString locationName, item;
        const QString full = browser_.TypedPath(typed, DefaultExt, locationName, item);
        TVorn* pkg = browser_.Location(locationName)->Package;
        QString folder = VornFolderPart(item);
        if (folder.endsWith(QLatin1Char('\\')))
            folder.chop(1);
        if (Options & (ofPathMustExist | ofFileMustExist | ofCreatePrompt)) {
            if (!pkg->DirectoryExists(folder)) {
                if (!(Options & ofCreatePrompt)) {
                    Files.clear();
                    throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR1"),
                                                        QStringLiteral("Path [%1] at location [%2] not found"),
                                                        {Variant(folder), Variant(locationName)}));
                }
                const int answer = ask(QStringLiteral("S-VORN-ERROR3"),
                                       QStringLiteral("Directory [%1] does not exist. Create new ?"), folder);
                if (answer == plat::mrCancel) {
                    Files.clear();
                    return;
                }
                if (answer != plat::mrYes)
                    continue;
                ForceVornDirectories(JoinVornPath(JoinVornPath(VornRoot, locationName), folder));
            }
        }
        const bool exists = pkg->FileExists(item);
        if ((Options & (ofFileMustExist | ofCreatePrompt)) && !exists) {
            if (!(Options & ofCreatePrompt)) {
                Files.clear();
                throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR1"),
                                                    QStringLiteral("Path [%1] at location [%2] not found"),
                                                    {Variant(VornNamePart(item)), Variant(locationName)}));
            }
            const int answer =
                ask(QStringLiteral("S-VORN-ERROR4"), QStringLiteral("File [%1] does not exist. Create new ?"), item);
            if (answer == plat::mrCancel) {
                Files.clear();
                return;
            }
            if (answer != plat::mrYes)
                continue;
        }
        if ((Options & ofOverwritePrompt) && exists) {
            const int answer =
                ask(QStringLiteral("S-VORN-ERROR5"), QStringLiteral("File [%1] allready exists. Overwrite it ?"), item);
            if (answer == plat::mrCancel) {
                Files.clear();
                return;
            }
            if (answer != plat::mrYes)
                continue;
        }
        if ((Options & ofNoReadOnlyReturn) && exists &&
            pkg->GetAttr(item, QStringLiteral("READ_ONLY")) == u"Y")
            throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR6"), QStringLiteral("File [%1] is read-only"),
                                                {Variant(item)}));
        // A file that is not there yet cannot hold a lock.
        if (cbLock->isEnabled() && exists) {
            const bool locked = pkg->GetAttr(item, QStringLiteral("LOCKED")) == u"Y";
            if (locked != cbLock->isChecked())
                pkg->SetAttr(item, QStringLiteral("LOCKED"), cbLock->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
        }
        Files << full;
    }
    if (!Files.isEmpty())
        accept();
}

// ---- changing items -----------------------------------------------------------------------

void TVornFileDialogFrm::StartRename()
{
    UpdateActions();
    if (!actRename->isEnabled())
        return;
    const QList<QStandardItem*> selected = SelectedItems();
    if (selected.size() != 1 || IsProtected(selected.first()))
        return;
    QAbstractItemView* view = lvDir->currentWidget() == lvDetails ? static_cast<QAbstractItemView*>(lvDetails)
                                                                  : static_cast<QAbstractItemView*>(lvList);
    view->setFocus();
    view->setCurrentIndex(selected.first()->index());
    view->edit(selected.first()->index());
}

void TVornFileDialogFrm::editEnded(bool keep, const QString& oldName, const QString& newName)
{
    // After the editor is gone: the listing may be rebuilt.
    QMetaObject::invokeMethod(
        this,
        [this, keep, newName, oldName] {
            guarded([&] {
                if (oldName.isEmpty())
                    return;
                TVornLocation* l = browser_.CurrentLocationObject();
                struct Commit {
                    TVornLocation* l;
                    ~Commit()
                    {
                        try {
                            if (l->Session)
                                l->Session->Commit();
                        } catch (...) {
                            // A destructor may not throw; the failure shows at the next call on the session.
                        }
                    }
                } commit{l};
                if (!keep || newName == oldName)
                    return;
                try {
                    l->Package->Rename(JoinVornPath(CurrentItemPath(), oldName), newName);
                } catch (...) {
                    // What the server holds now, then its message.
                    try {
                        FillList();
                        SelectItem(ItemByCaption(oldName));
                    } catch (...) {
                        // The rename's error is the one to report.
                    }
                    throw;
                }
                FillList();
                SelectItem(ItemByCaption(newName));
            });
        },
        Qt::QueuedConnection);
}

void TVornFileDialogFrm::doNewFolder()
{
    const QString base = TranslateMessage(QStringLiteral("S-NEW"), QStringLiteral("New"));
    QString name = base;
    for (int n = 2; ItemByCaption(name); ++n)
        name = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    TVornLocation* l = browser_.CurrentLocationObject();
    l->Package->CreateDir(JoinVornPath(CurrentItemPath(), name));
    lvDir->currentWidget()->setFocus();
    FillList();
    QStandardItem* item = ItemByCaption(name);
    SelectItem(item);
    if (item)
        StartRename();
}

void TVornFileDialogFrm::doDelete()
{
    const QList<QStandardItem*> selected = SelectedItems();
    if (selected.isEmpty())
        return;
    for (const QStandardItem* i : selected)
        if (IsProtected(i))
            return;
    const bool yes = selected.size() > 1
                         ? Confirm(QStringLiteral("M-DELETE2"), QStringLiteral("Are you sure you want to delete these %1 items?"),
                                   {Variant(int32_t(selected.size()))})
                         : Confirm(QStringLiteral("M-DELETE1"), QStringLiteral("Are you sure you want to delete [%1]?"),
                                   {Variant(selected.first()->text())});
    if (!yes)
        return;
    TVornLocation* l = browser_.CurrentLocationObject();
    QStringList paths;
    for (const QStandardItem* i : selected)
        paths << itemPath(i);
    try {
        for (const QString& p : paths)
            l->Package->Delete(p);
    } catch (...) {
        try {
            l->Session->Commit();
        } catch (...) {
            // The delete's error is the one to report.
        }
        FillList();
        throw;
    }
    l->Session->Commit();
    QList<int> rows;
    for (const QStandardItem* i : selected)
        rows << i->row();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        Items->removeRow(r);
    UpdateActions();
}

void TVornFileDialogFrm::doCopy(bool cut)
{
    UpdateActions();
    if (!(cut ? actCut : actCopy)->isEnabled())
        return;
    guarded([&] {
        QStringList paths;
        for (const QStandardItem* i : SelectedItems())
            paths << itemPath(i);
        browser_.Copy(paths, cut);
    });
}

void TVornFileDialogFrm::doPaste()
{
    if (!browser_.CanPaste())
        return;
    // The listing shows what the server holds however far the paste came.
    struct Refill {
        TVornFileDialogFrm* f;
        ~Refill()
        {
            try {
                f->FillList();
            } catch (...) {
                // A destructor may not throw; the list is filled again at the next step.
            }
        }
    } refill{this};
    browser_.Paste();
}

void TVornFileDialogFrm::doProperties()
{
    const QList<QStandardItem*> selected = SelectedItems();
    if (selected.size() != 1 || browser_.Path().isEmpty())
        return;
    const QString full = JoinVornPath(CurrentFullPath(), selected.first()->text());
    itemPath(selected.first());
    QString shown;
    if (runPropertiesWindow(Manager, full, shown)) {
        FillList();
        SelectItem(ItemByCaption(shown));
    }
}

// ---- the routines of the program ----------------------------------------------------------

namespace {

enum class Kind { Open, Save };

bool runFileDialog(Kind kind, QWidget* owner, int number, const QString& title, QString& fileName,
                   const QString& defaultExt, const QString& filter)
{
    TVORNManager* manager = CreateVornManager();
    TVornFileDialogFrm dialog(owner);
    if (owner)
        dialog.setFont(owner->font());
    TRegistry settings;
    settings.SetCompanyName(QStringLiteral("Quorvex"));
    settings.SetProductName(QStringLiteral("VORN"));
    const QString section = kind == Kind::Open ? QStringLiteral("FileOpenDialog") : QStringLiteral("FileSaveDialog");
    const QString valueName = QString::number(number);
    QString initial;
    try {
        settings.SetSection(section);
        settings.RestoreFormPlacement(&dialog, false);
        settings.SetSection(QStringLiteral("DefaultDir"));
        initial = settings.ReadValue(valueName, QString()).toString();
    } catch (const Exception&) {
        // The placement and folder are only conveniences.
    }
    dialog.Manager = manager;
    dialog.Options = kind == Kind::Open ? (ofAllowMultiSelect | ofPathMustExist | ofFileMustExist | ofEnableSizing)
                                        : (ofPathMustExist | ofEnableSizing);
    dialog.Filter = filter;
    dialog.InitialDir = initial;
    dialog.SetFileName(fileName);
    dialog.SaveMode = kind == Kind::Save;
    dialog.DefaultExt = defaultExt;
    dialog.SetTitle(title);
    bool ok = false;
    auto store = [&] {
        try {
            settings.SetSection(section);
            settings.SaveFormPlacement(&dialog);
        } catch (const Exception&) {
            // The dialog opens at its default place when its placement cannot be kept.
        }
    };
    try {
        if (kind == Kind::Open) {
            ok = dialog.Execute();
        } else {
            try {
                ok = dialog.Execute();
            } catch (const EAbort&) {
                throw;
            } catch (const std::exception&) {
                // A remembered folder that is gone: start at the locations.
                dialog.InitialDir.clear();
                dialog.SetFileName(fileName);
                ok = dialog.Execute();
            }
        }
    } catch (...) {
        store();
        throw;
    }
    if (ok) {
        fileName = dialog.FileName();
        int cut = std::max(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char(':')));
        try {
            settings.SetSection(QStringLiteral("DefaultDir"));
            settings.WriteValue(valueName, fileName.left(cut + 1));
        } catch (const Exception&) {
            // The folder is only remembered for the next dialog.
        }
    }
    store();
    return ok;
}

} // namespace

bool VornOpenDialog(QWidget* owner, int number, const QString& title, QString& fileName, const QString& filter)
{
    return runFileDialog(Kind::Open, owner, number, title, fileName, QString(), filter);
}

bool VornSaveDialog(QWidget* owner, int number, const QString& title, QString& fileName, const QString& defaultExt,
                    const QString& filter)
{
    return runFileDialog(Kind::Save, owner, number, title, fileName, defaultExt, filter);
}
