// The open and save dialog of the database file system and the properties
// window, driven offscreen against the embedded server: browsing, choosing,
// the item commands, and what happens to files when the server refuses.
#include "VornDialog.h"

#include "AnyFile.h"
#include "DravikCommonFiles.h"
#include "EasyRegistry.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "OracleSession.h"
#include "Registry.h"
#include "Vorn.h"
#include "VornFilePropDialog.h"
#include "VornManager.h"

#include "VornTestDb.h"


#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <functional>

namespace {

// Two locations on one database with a file system, a third on another,
// the dialog's manager, and a recorder for the message boxes.
class VornDialog : public vorntest::VornDb {
protected:
    // A skip in the base's SetUp ends only that function, so it is asked for here before anything
    // that needs the database is made.
    void SetUp() override
    {
        VornDb::SetUp();
        if (IsSkipped())
            return;
        // Both locations use the same database and schema. They differ only by name, so a test
        // that tells them apart tests the location and not the data behind it.
        locations(QStringLiteral("[Rep]\r\nDatabase=%1\r\nSchema=SCOTT\r\nUser=scott\r\nPassword=tiger\r\n"
                                 "[Second]\r\nDatabase=%1\r\nSchema=SCOTT\r\nUser=scott\r\nPassword=tiger\r\n")
                      .arg(path_));
        VornMainSession() = nullptr;
        manager_ = CreateVornManager();
        // Records every text and answers at once. answer_ is read when a box comes up, so a test
        // can change it between two steps.
        presenter_ = std::make_unique<plat::ScopedMessageBoxPresenter>([this](const plat::MessageBoxRequest& r) {
            boxes_ << r.text;
            return answer_;
        });
    }
    // The presenter goes first because its function uses this fixture, and the colleague's session
    // is closed before the base clears up the database. The runner is static and may hold
    // references to a test's locals, so it is emptied too.
    void TearDown() override
    {
        presenter_.reset();
        colleague_.reset();
        TVornFileDialogFrm::PropertiesRunner.set({});
        VornDb::TearDown();
    }

    // Makes the folders on the way first, so a test can name a deep path in one call. The part
    // before the last backslash is the folder: "vorn:\Rep\a.rep" needs "vorn:\Rep".
    void write(const QString& path, const QByteArray& bytes = "x")
    {
        ForceAnyDirectories(path.left(path.lastIndexOf(QLatin1Char('\\'))));
        WriteVornFile(path, bytes);
    }
    // Marks items as another user's work, behind the dialog's back.
    void asColleague(const char* sql, bool endOwnReads = true)
    {
        // The test's own reads end first, as the dialog's do.
        if (endOwnReads)
            manager_->CommitAll();
        // Opened at the first use and kept until TearDown, since some tests come back to the
        // colleague several times.
        if (!colleague_)
            colleague_ = connected();
        // The commit is part of the run: other sessions see only committed rows.
        run(*colleague_, {sql, "commit"});
    }
    // A dialog that is not shown, for tests that work through its actions. Nothing opens it, so
    // the place and the listing are set up here by hand. The caller owns it, but not the manager.
    std::unique_ptr<TVornFileDialogFrm> dialog(const QString& at)
    {
        auto d = std::make_unique<TVornFileDialogFrm>();
        d->Manager = manager_;
        d->Navigate(at, false);
        d->FillList();
        return d;
    }
    // The first column in the order of the rows, so comparing with a list checks the sorting as
    // well.
    static QStringList captions(const TVornFileDialogFrm& d)
    {
        QStringList out;
        for (int r = 0; r < d.Items->rowCount(); ++r)
            out << d.Items->item(r, 0)->text();
        return out;
    }
    // A missing row gives a text of its own, so that it cannot be mistaken for a cell that is
    // empty.
    static QString cell(const TVornFileDialogFrm& d, const QString& name, int column)
    {
        QStandardItem* item = d.ItemByCaption(name);
        return item ? d.Items->item(item->row(), column)->text() : QStringLiteral("<missing>");
    }
    // The first name replaces the selection and the others are added to it. The actions are
    // updated at once, so tests can look at their state straight away.
    void select(TVornFileDialogFrm& d, const QStringList& names)
    {
        bool first = true;
        for (const QString& n : names) {
            QStandardItem* item = d.ItemByCaption(n);
            // In this helper a fatal failure leaves only the helper, and the test goes on with the
            // selection made so far.
            ASSERT_NE(item, nullptr) << n.toStdString();
            d.SelectItem(item, first);
            first = false;
        }
        d.UpdateActions();
    }
    // Runs Execute; `inside` gets the shown dialog.
    bool runDialog(TVornFileDialogFrm& d, const std::function<void()>& inside)
    {
        // The answer is arranged before Execute, which returns only when the dialog has closed.
        // The steps in `inside` therefore have to end the dialog, by choosing something or by
        // reject.
        const auto answer = qztest::answerModal(d, inside);
        const bool result = d.Execute();
        EXPECT_TRUE(answer.answered()) << "the dialog did not show";
        return result;
    }
    bool sawBox(const QString& part) const
    {
        for (const QString& b : boxes_)
            if (b.contains(part))
                return true;
        return false;
    }

    TVORNManager* manager_ = nullptr;
    std::unique_ptr<plat::ScopedMessageBoxPresenter> presenter_;
    std::unique_ptr<TOracleSession> colleague_;
    // The texts of the boxes in the order shown. Tests clear it before a step whose boxes they
    // count.
    QStringList boxes_;
    // Yes unless a test says otherwise, so questions are agreed to by default.
    plat::ModalResult answer_ = plat::mrYes;
};

} // namespace

TEST_F(VornDialog, NavigationKeepsItsPathAndHistory)
{
    write(QStringLiteral("vorn:\\Rep\\Reports\\Monthly\\a.rep"));
    auto d = dialog(QStringLiteral("vorn:\\"));
    EXPECT_EQ(captions(*d), (QStringList{"Rep", "Second"}));
    // The list of locations has 5 columns and a folder has 11, so a column number means something
    // different in each.
    EXPECT_EQ(d->Items->columnCount(), 5);
    EXPECT_EQ(cell(*d, "Rep", 1), QStringLiteral("Location"));
    EXPECT_EQ(cell(*d, "Rep", 3), QStringLiteral("SCOTT"));

    d->Navigate(QStringLiteral("VORN:\\rep\\Reports"), true);
    d->Navigate(QStringLiteral("Monthly"), true);
    d->FillList();
    EXPECT_EQ(d->CurrentFullPath(), QStringLiteral("vorn:\\rep\\Reports\\Monthly"));
    EXPECT_EQ(d->CurrentItemPath(), QStringLiteral("Reports\\Monthly"));
    EXPECT_EQ(d->Items->columnCount(), 11);
    EXPECT_EQ(captions(*d), QStringList{"a.rep"});
    // The dialog began at the list of locations, so that is the first place left; Reports was left
    // for Monthly.
    EXPECT_EQ(d->History(), (QStringList{"vorn:\\", "vorn:\\rep\\Reports"}));
    // The look-in box: My Locations, the locations, the levels under the current one.
    QStringList look;
    QList<int> indents;
    for (int i = 0; i < d->cbLookIn->count(); ++i) {
        look << d->cbLookIn->itemText(i);
        indents << d->cbLookIn->itemData(i, TVornFileDialogFrm::IndentRole).toInt();
    }
    EXPECT_EQ(look, (QStringList{"My Locations", "Rep", "Reports", "Monthly", "Second"}));
    // Second has the indent of a location again: the open folders stand directly under their own
    // location, and the remaining locations follow.
    EXPECT_EQ(indents, (QList<int>{0, 1, 2, 3, 1}));
    EXPECT_EQ(d->cbLookIn->currentIndex(), 3);
    // Choosing a level walks back through the smaller indents.
    d->cbLookIn->setCurrentIndex(2);
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so the test sends it.
    emit d->cbLookIn->activated(2);
    // The path is now put together from the box's texts, so it has "Rep" where the typed path had
    // "rep".
    EXPECT_EQ(d->CurrentFullPath(), QStringLiteral("vorn:\\Rep\\Reports"));

    // ".." past the root of a location leads to the list of locations, and no further.
    d->Navigate(QStringLiteral("..\\.."), true);
    // From Reports the first step leads to the root of Rep and the second to the list of
    // locations.
    EXPECT_EQ(d->CurrentFullPath(), QStringLiteral("vorn:\\"));
    EXPECT_THROW(d->Navigate(QStringLiteral(".."), true), Exception);
    EXPECT_THROW(d->Navigate(QStringLiteral("c:\\temp"), true), Exception);
    EXPECT_EQ(d->CurrentFullPath(), QStringLiteral("vorn:\\"));
    // A failed step leaves the path as it was.
    d->Navigate(QStringLiteral("vorn:\\Rep\\Reports"), false);
    // Two of the three steps would be possible and the third is not. The place must not stop
    // halfway.
    EXPECT_THROW(d->Navigate(QStringLiteral("..\\..\\..\\x"), true), Exception);
    EXPECT_EQ(d->CurrentFullPath(), QStringLiteral("vorn:\\Rep\\Reports"));

    // My Locations clears the history; Back then returns to the folder just left.
    d->Navigate(QStringLiteral("Monthly"), true);
    // Entry 0 is My Locations, which has no path of its own below the root.
    d->cbLookIn->setCurrentIndex(0);
    emit d->cbLookIn->activated(0);
    EXPECT_EQ(d->CurrentFullPath(), QStringLiteral("vorn:\\"));
    EXPECT_EQ(d->History(), QStringList{"vorn:\\Rep\\Reports\\Monthly"});
    d->actBack->trigger();
    EXPECT_EQ(d->CurrentFullPath(), QStringLiteral("vorn:\\Rep\\Reports\\Monthly"));
    EXPECT_TRUE(d->History().isEmpty());
    // The refused steps threw to their caller, and none of them brought up a message box.
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('|')).toStdString();
}

TEST_F(VornDialog, TheListingShowsTheServersItemsAsTheyAre)
{
    // 1536 bytes are one and a half times 1024, so the size column has to show a decimal.
    write(QStringLiteral("vorn:\\Rep\\a.rep"), QByteArray(1536, 'a'));
    write(QStringLiteral("vorn:\\Rep\\b.rep"), "bb");
    write(QStringLiteral("vorn:\\Rep\\c.zzq"));
    ForceAnyDirectories(QStringLiteral("vorn:\\Rep\\Folder"));
    // The lock is written straight into the table, because the dialog's own session could only
    // lock as the current user.
    asColleague("update vorn_items set locked_by = 'colleague', date_locked = sysdate where name = 'b.rep'");
    // Names no client of ours could make: they would lead elsewhere once joined.
    asColleague("insert into vorn_items (dir, name, item_type, data_length) values ('\\', '..', 'D', 0)");
    asColleague("insert into vorn_items (dir, name, item_type, data_length) values ('\\', '<b>bold.rep', 'F', 0)");
    asColleague("insert into vorn_items (dir, name, item_type, data_length) values ('\\', 'x\\..\\..', 'F', 0)");
    auto d = dialog(QStringLiteral("vorn:\\Rep"));
    // Folders come first, then the files by name. The two names with steps up in them are left
    // out, while the one with markup is listed as plain text.
    EXPECT_EQ(captions(*d), (QStringList{"Folder", "<b>bold.rep", "a.rep", "b.rep", "c.zzq"}));
    EXPECT_EQ(cell(*d, "Folder", 1), QStringLiteral("Directory"));
    // A folder's size cell is empty, although its row in the table has a length of its own for
    // sizes.
    EXPECT_EQ(cell(*d, "Folder", 8), QString());
    EXPECT_EQ(cell(*d, "a.rep", 8), QStringLiteral("1.5 Kb"));
    EXPECT_EQ(cell(*d, "b.rep", 8), QStringLiteral("2 b"));
    EXPECT_EQ(cell(*d, "b.rep", 9), QStringLiteral("colleague"));
    EXPECT_FALSE(cell(*d, "b.rep", 10).isEmpty());
    EXPECT_EQ(cell(*d, "a.rep", 9), QString());
    // Items(0) is Rep, the location through which the files were written, so its user is their
    // owner.
    EXPECT_EQ(cell(*d, "a.rep", 2), manager_->Items(0)->OsUser);
    // One picture and type name per extension.
    const int a = d->ItemByCaption("a.rep")->data(TVornFileDialogFrm::PictureRole).toInt();
    // File types get pictures from 3 on; Folder below has 1. The number is kept in a, since it is
    // compared and not assumed.
    EXPECT_GE(a, 3);
    EXPECT_EQ(d->ItemByCaption("b.rep")->data(TVornFileDialogFrm::PictureRole).toInt(), a);
    EXPECT_EQ(cell(*d, "b.rep", 1), cell(*d, "a.rep", 1));
    // The next new extension gets the next number, so c.zzq follows directly on the picture shared
    // by the two reports.
    EXPECT_EQ(d->ItemByCaption("c.zzq")->data(TVornFileDialogFrm::PictureRole).toInt(), a + 1);
    EXPECT_EQ(cell(*d, "c.zzq", 1), QStringLiteral(".ZZQ File"));
    EXPECT_EQ(d->ItemByCaption("Folder")->data(TVornFileDialogFrm::PictureRole).toInt(), 1);
    // A refresh shows what others changed since.
    asColleague("update vorn_items set locked_by = null where name = 'b.rep'", false);
    // The colleague's change was made with the manager's reads left open. The refresh has to end
    // them itself, or it would read the old state again and still show the lock.
    d->actRefresh->trigger();
    EXPECT_EQ(cell(*d, "b.rep", 9), QString());
    // The headings are the translated ones.
    EXPECT_EQ(d->Items->headerData(9, Qt::Horizontal).toString(), QStringLiteral("Locked by"));
}

TEST_F(VornDialog, ProtectedItemsCannotBeRenamedCutOrDeleted)
{
    for (const char* name : {"mine.rep", "theirs.rep", "fixed.rep", "free.rep"})
        write(QStringLiteral("vorn:\\Rep\\") + QString::fromLatin1(name));
    ForceAnyDirectories(QStringLiteral("vorn:\\Rep\\Frozen"));
    {
        // The lock is taken through the location's own session and committed, so it belongs to the
        // current user, unlike the colleague's lock set below.
        TVornLocation* l = manager_->LocationByName(QStringLiteral("Rep"));
        l->Connect(nullptr)->LockFile(QStringLiteral("mine.rep"));
        l->Session->Commit();
    }
    asColleague("update vorn_items set locked_by = 'colleague' where name = 'theirs.rep'");
    asColleague("update vorn_items set read_only = 'Y' where name in ('fixed.rep', 'Frozen')");
    auto d = dialog(QStringLiteral("vorn:\\Rep"));
    struct Case {
        QStringList names;
        // One protected item is enough to block the whole selection, as the last case shows with a
        // free and a locked file.
        bool change;
    } cases[] = {
        {{"mine.rep"}, true}, {{"free.rep"}, true},   {{"theirs.rep"}, false},
        {{"fixed.rep"}, false}, {{"Frozen"}, false}, {{"free.rep", "theirs.rep"}, false},
    };
    for (const Case& c : cases) {
        select(*d, c.names);
        const std::string what = c.names.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(d->actDelete->isEnabled(), c.change) << what;
        EXPECT_EQ(d->actCut->isEnabled(), c.change) << what;
        // Renaming also needs exactly one item, since there is only one name to edit.
        EXPECT_EQ(d->actRename->isEnabled(), c.change && c.names.size() == 1) << what;
        // Copying leaves its source as it is, so neither a lock nor the read-only mark stands in
        // its way.
        EXPECT_TRUE(d->actCopy->isEnabled()) << what;
        // The lock box follows the (first) selected file.
        if (c.names.size() == 1 && c.names.first().endsWith(QLatin1String(".rep"))) {
            // The box shows a lock no matter whose it is, but can be changed only where the file
            // can. fixed.rep is therefore unchecked and disabled, and theirs.rep checked and
            // disabled.
            EXPECT_EQ(d->cbLock->isChecked(), c.names.first() == u"mine.rep" || c.names.first() == u"theirs.rep") << what;
            EXPECT_EQ(d->cbLock->isEnabled(), c.change) << what;
        }
    }
    // Pasting is offered only in the location copied from.
    select(*d, {"free.rep"});
    // From here on the dialog remembers Rep as the source location, and the steps below only
    // change the target.
    d->actCopy->trigger();
    d->Navigate(QStringLiteral("Frozen"), true);
    d->FillList();
    d->UpdateActions();
    // Frozen is read-only, yet Paste is offered: the action looks at the location and leaves the
    // rest to the server.
    EXPECT_TRUE(d->actPaste->isEnabled());
    d->Navigate(QStringLiteral("vorn:\\Second"), true);
    d->FillList();
    d->UpdateActions();
    // Second reaches the same database and schema, but it is another location by name, and that
    // decides.
    EXPECT_FALSE(d->actPaste->isEnabled());
    // At the list of locations nothing changes.
    d->Navigate(QStringLiteral("vorn:\\"), true);
    d->FillList();
    select(*d, {"Rep"});
    // A location is not an item of the file system, so being selected does not make it one that
    // can be deleted or copied.
    EXPECT_FALSE(d->actDelete->isEnabled());
    EXPECT_FALSE(d->actCopy->isEnabled());
    EXPECT_FALSE(d->actNewFolder->isEnabled());
}

TEST_F(VornDialog, DeletingAsksAndNeverLosesWhatTheServerRefuses)
{
    for (const char* name : {"a.rep", "b.rep", "c.rep"})
        write(QStringLiteral("vorn:\\Rep\\") + QString::fromLatin1(name));
    auto d = dialog(QStringLiteral("vorn:\\Rep"));
    select(*d, {"a.rep", "b.rep"});
    answer_ = plat::mrNo;
    d->actDelete->trigger();
    // Several items are asked about by their number, a single one by its name in brackets, as the
    // next deletion shows.
    EXPECT_EQ(boxes_, QStringList{"Are you sure you want to delete these 2 items?"});
    EXPECT_TRUE(VornFileExists(QStringLiteral("vorn:\\Rep\\a.rep")));
    // After No the files are still on the server and in the listing.
    EXPECT_EQ(captions(*d).size(), 3);

    answer_ = plat::mrYes;
    boxes_.clear();
    select(*d, {"a.rep"});
    d->actDelete->trigger();
    EXPECT_EQ(boxes_, QStringList{"Are you sure you want to delete [a.rep]?"});
    EXPECT_EQ(captions(*d), (QStringList{"b.rep", "c.rep"}));
    EXPECT_FALSE(VornFileExists(QStringLiteral("vorn:\\Rep\\a.rep")));

    // Locked by a colleague after the listing was read: the server refuses,
    // the error is shown, and the listing shows the lock and both files.
    asColleague("update vorn_items set locked_by = 'colleague' where name = 'c.rep'");
    boxes_.clear();
    select(*d, {"b.rep", "c.rep"});
    // The listing was read before the colleague's lock, so the dialog still takes c.rep for free.
    // That makes the server the one to refuse.
    ASSERT_TRUE(d->actDelete->isEnabled());
    d->actDelete->trigger();
    // The first box is the question and the second the error.
    ASSERT_EQ(boxes_.size(), 2);
    EXPECT_TRUE(boxes_[1].contains(QStringLiteral("locked by colleague"))) << boxes_[1].toStdString();
    EXPECT_TRUE(VornFileExists(QStringLiteral("vorn:\\Rep\\c.rep")));
    // The items are deleted one after another. b.rep had gone before c.rep was refused, and the
    // listing read again afterwards shows just that.
    EXPECT_EQ(captions(*d), QStringList{"c.rep"}) << "b.rep was deleted before the refusal";
    EXPECT_EQ(cell(*d, "c.rep", 9), QStringLiteral("colleague"));
    // Another session sees the committed state: nothing half-done is pending.
    auto other = connected();
    TOracleQuery q;
    q.SetSession(other.get());
    q.SQL().Add(QStringLiteral("select count(*) from vorn_items where name in ('a.rep', 'b.rep', 'c.rep')"));
    q.Execute();
    // a.rep went with the earlier Yes and b.rep just now, so one of the three names is left.
    EXPECT_EQ(q.FieldAsInteger(0), 1) << "b.rep went, c.rep stayed";
}

TEST_F(VornDialog, CopyCutAndPasteMoveItemsAndAFailedPasteLosesNothing)
{
    write(QStringLiteral("vorn:\\Rep\\a.rep"), "A");
    write(QStringLiteral("vorn:\\Rep\\b.rep"), "B");
    // The content differs from the b.rep outside, so an overwritten file would show itself.
    write(QStringLiteral("vorn:\\Rep\\Target\\b.rep"), "old B");
    auto d = dialog(QStringLiteral("vorn:\\Rep"));
    select(*d, {"a.rep"});
    d->actCopy->trigger();
    d->Navigate(QStringLiteral("Target"), true);
    d->FillList();
    d->actPaste->trigger();
    EXPECT_EQ(captions(*d), (QStringList{"a.rep", "b.rep"}));
    // The source of a copy stays, and both files hold the same bytes.
    EXPECT_EQ(ReadVornFile(QStringLiteral("vorn:\\Rep\\a.rep")), QByteArray("A"));
    EXPECT_EQ(ReadVornFile(QStringLiteral("vorn:\\Rep\\Target\\a.rep")), QByteArray("A"));

    // A cut whose target holds the name already: the server refuses, both stay.
    d->actBack->trigger();
    // The Back action fills the listing itself, unlike the plain Navigate calls here, so b.rep can
    // be looked up straight away.
    select(*d, {"b.rep"});
    d->actCut->trigger();
    d->Navigate(QStringLiteral("Target"), true);
    d->FillList();
    d->actPaste->trigger();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains(QStringLiteral("exists"))) << boxes_[0].toStdString();
    // Each file still holds its own bytes: the source was not removed and the target not replaced.
    EXPECT_EQ(ReadVornFile(QStringLiteral("vorn:\\Rep\\b.rep")), QByteArray("B"));
    EXPECT_EQ(ReadVornFile(QStringLiteral("vorn:\\Rep\\Target\\b.rep")), QByteArray("old B"));
    EXPECT_FALSE(d->actPaste->isEnabled()) << "a cut is pasted once";

    // A cut into a free folder moves it.
    ForceAnyDirectories(QStringLiteral("vorn:\\Rep\\Other"));
    // The way to Rep is given as a full path, so it does not depend on what the history holds
    // after the failed paste.
    d->Navigate(QStringLiteral("vorn:\\Rep"), true);
    d->FillList();
    select(*d, {"b.rep"});
    d->actCut->trigger();
    d->Navigate(QStringLiteral("Other"), true);
    d->FillList();
    d->actPaste->trigger();
    EXPECT_EQ(captions(*d), QStringList{"b.rep"});
    // Unlike the copy above, a cut takes the file away from its old folder once the paste has
    // worked.
    EXPECT_FALSE(VornFileExists(QStringLiteral("vorn:\\Rep\\b.rep")));
    EXPECT_EQ(ReadVornFile(QStringLiteral("vorn:\\Rep\\Other\\b.rep")), QByteArray("B"));
}

TEST_F(VornDialog, NamesAreEditedInPlace)
{
    write(QStringLiteral("vorn:\\Rep\\a.rep"), "A");
    write(QStringLiteral("vorn:\\Rep\\b.rep"), "B");
    // This form is really shown, unlike those from dialog(), because the name editor is looked for
    // among visible widgets.
    TVornFileDialogFrm form;
    form.Manager = manager_;
    // The path ends in a backslash, so it names the folder to start in and no file.
    form.SetFileName(QStringLiteral("vorn:\\Rep\\"));
    // Finds the open name editor, or null if there is none. An editor that has just closed can
    // still be a child of the view for a moment, so only a visible one counts.
    auto editor = [&form]() -> QLineEdit* {
        for (QLineEdit* e : form.lvDir->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    };
    // Edits one name as a user would: select, start the action, type over the old name and end
    // with the given key. Return keeps the new name and Escape the old one.
    auto rename = [&](const QString& from, const QString& to, int key) {
        select(form, {from});
        form.actRename->trigger();
        QLineEdit* e = editor();
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(form.Editing());
        EXPECT_FALSE(form.actDelete->isEnabled()) << "no commands while a name is edited";
        // Everything is selected first, so the typed text replaces the old name instead of being
        // inserted into it.
        e->selectAll();
        QTest::keyClicks(e, to);
        QTest::keyClick(e, Qt::Key(key));
        // The editor is closed and the listing updated through the event loop, which gets a little
        // time here before the test looks at the result.
        QTest::qWait(20);
        QApplication::processEvents();
    };
    const bool chosen = runDialog(form, [&] {
        rename(QStringLiteral("a.rep"), QStringLiteral("c.rep"), Qt::Key_Escape);
        EXPECT_EQ(captions(form), (QStringList{"a.rep", "b.rep"}));
        rename(QStringLiteral("a.rep"), QStringLiteral("c.rep"), Qt::Key_Return);
        EXPECT_EQ(captions(form), (QStringList{"b.rep", "c.rep"})) << boxes_.join(QLatin1Char('|')).toStdString();
        // The renamed item stays selected under its new name, so a command that follows still acts
        // on it.
        ASSERT_EQ(form.SelectedItems().size(), 1);
        EXPECT_EQ(form.SelectedItems().value(0)->text(), QStringLiteral("c.rep"));
        // A name that is taken: the server's message, and both files still there.
        rename(QStringLiteral("c.rep"), QStringLiteral("B.REP"), Qt::Key_Return);
        // The server compares names without regard to case, so B.REP collides with b.rep. The
        // listing goes back to the name the file still has.
        EXPECT_EQ(captions(form), (QStringList{"b.rep", "c.rep"}));
        // A new folder gets the next free name and its name edit at once.
        ForceAnyDirectories(QStringLiteral("vorn:\\Rep\\New"));
        // The folder was made behind the dialog's back, so the listing is read again before a free
        // name is looked for.
        form.actRefresh->trigger();
        form.actNewFolder->trigger();
        QLineEdit* e = editor();
        ASSERT_NE(e, nullptr);
        // New is taken, so the number is added, starting at 2.
        EXPECT_EQ(e->text(), QStringLiteral("New (2)"));
        // Escape ends only the editing of the name. The folder was already made and keeps the
        // proposed name, as the last check of the test confirms.
        QTest::keyClick(e, Qt::Key_Escape);
        QTest::qWait(20);
        form.reject();
    });
    EXPECT_FALSE(chosen) << "Enter and Escape end the edit, not the dialog";
    // Of all the edits only the one to the taken name brought up a box.
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains(QStringLiteral("exists"))) << boxes_[0].toStdString();
    EXPECT_EQ(ReadVornFile(QStringLiteral("vorn:\\Rep\\c.rep")), QByteArray("A"));
    EXPECT_EQ(ReadVornFile(QStringLiteral("vorn:\\Rep\\b.rep")), QByteArray("B"));
    EXPECT_TRUE(manager_->Items(0)->Package->DirectoryExists(QStringLiteral("New (2)")));
}

TEST_F(VornDialog, SelectEntersFoldersAndReturnsFiles)
{
    write(QStringLiteral("vorn:\\Rep\\a.rep"));
    write(QStringLiteral("vorn:\\Rep\\my report.rep"));
    write(QStringLiteral("vorn:\\Rep\\Sub\\inner.rep"));
    TVornFileDialogFrm form;
    form.Manager = manager_;
    // Both the path and the file must exist, and several files may be chosen. This decides how the
    // missing name below is treated.
    form.Options = ofAllowMultiSelect | ofPathMustExist | ofFileMustExist | ofEnableSizing;
    form.Filter = QStringLiteral("Report files (*.rep)|*.rep|All files (*.*)|*.*");
    form.InitialDir = QStringLiteral("vorn:\\Rep");
    // Without a file name the dialog starts in InitialDir.
    form.SetFileName(QString());
    form.SetTitle(QStringLiteral("Select a file"));
    const bool chosen = runDialog(form, [&] {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Select a file"));
        EXPECT_EQ(form.btnOpen->text(), QStringLiteral("&Open"));
        EXPECT_EQ(form.CurrentMask(), QStringLiteral("*.rep"));
        // A file and a folder: the folder is entered.
        select(form, {"Sub", "a.rep"});
        // The focus decides what Select works on: the selected items when it is in the listing,
        // the typed text when it is in the name box.
        form.lvDir->currentWidget()->setFocus();
        form.actSelect->trigger();
        // A folder in the selection comes before the file, so the dialog stays open and nothing is
        // returned yet.
        EXPECT_EQ(form.CurrentFullPath(), QStringLiteral("vorn:\\Rep\\Sub"));
        form.actUp->trigger();
        // A typed mask only filters.
        form.cbFileName->setFocus();
        form.cbFileName->setEditText(QStringLiteral("m*"));
        form.actSelect->trigger();
        // The mask applies to files only. Sub does not match "m*" and is still listed, so that it
        // can be entered.
        EXPECT_EQ(captions(form), (QStringList{"Sub", "my report.rep"}));
        EXPECT_TRUE(form.isVisible());
        // A missing file is refused with the location's message.
        form.cbFileName->setEditText(QStringLiteral("missing.rep"));
        form.actSelect->trigger();
        EXPECT_TRUE(form.isVisible());
        // Files only: they are the answer, names with blanks quoted.
        form.cbFileName->setEditText(QStringLiteral("*"));
        // The mask "m*" had hidden a.rep; the star brings it back for the selection that follows.
        form.actSelect->trigger();
        select(form, {"a.rep", "my report.rep"});
        // Selecting writes the names into the box. The quotes keep the blank in the second name
        // from splitting it in two.
        EXPECT_EQ(form.cbFileName->currentText(), QStringLiteral("a.rep \"my report.rep\""));
        form.lvDir->currentWidget()->setFocus();
        form.actSelect->trigger();
    });
    EXPECT_TRUE(chosen);
    // The answer holds full paths, without the quotes of the name box.
    EXPECT_EQ(form.Files, (QStringList{"vorn:\\Rep\\a.rep", "vorn:\\Rep\\my report.rep"}));
    EXPECT_EQ(form.InitialDir, QStringLiteral("vorn:\\Rep"));
    // The mask and the folder caused no box; the only one comes from the missing file.
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0], QStringLiteral("Path [missing.rep] at location [Rep] not found"));
}

TEST_F(VornDialog, SavingNamesTheFileAndKeepsItsLock)
{
    write(QStringLiteral("vorn:\\Rep\\Sub\\old.rep"), "old");
    TVornFileDialogFrm form;
    form.Manager = manager_;
    // The path must exist but the file need not, and an existing file leads to a question.
    form.Options = ofPathMustExist | ofOverwritePrompt | ofEnableSizing;
    form.SaveMode = true;
    form.DefaultExt = QStringLiteral(".rep");
    form.SetTitle(QStringLiteral("Open"));
    form.SetFileName(QStringLiteral("vorn:\\Rep\\Sub\\draft"));
    bool chosen = runDialog(form, [&] {
        // In save mode the title Open given above is not shown.
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Save"));
        EXPECT_EQ(form.btnOpen->text(), QStringLiteral("&Save"));
        // The name set above is divided: its folder becomes the current place and only the rest
        // appears in the box.
        EXPECT_EQ(form.cbFileName->currentText(), QStringLiteral("draft"));
        EXPECT_EQ(form.CurrentFullPath(), QStringLiteral("vorn:\\Rep\\Sub"));
        // A relative path with a separator stays inside the current folder.
        form.cbFileName->setEditText(QStringLiteral("Deeper\\x"));
        // Deeper does not exist below Sub, so the name is refused and the dialog stays. The
        // message gives the path from the location's root, hence "Sub\Deeper".
        form.actSelect->trigger();
        EXPECT_TRUE(form.isVisible());
        form.cbFileName->setEditText(QStringLiteral("draft"));
        form.actSelect->trigger();
    });
    EXPECT_TRUE(chosen);
    // The default extension is added to the bare name. There is no draft.rep yet, so no overwrite
    // question came up.
    EXPECT_EQ(form.Files, QStringList{"vorn:\\Rep\\Sub\\draft.rep"});
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0], QStringLiteral("Path [Sub\\Deeper] at location [Rep] not found"));

    // An existing file: the overwrite question, and the lock box takes the lock.
    boxes_.clear();
    answer_ = plat::mrYes;
    // The same form is run a second time. The name x.rep only sets the folder, as the selection of
    // old.rep then replaces it.
    form.SetFileName(QStringLiteral("vorn:\\Rep\\Sub\\x.rep"));
    chosen = runDialog(form, [&] {
        select(form, {"old.rep"});
        EXPECT_TRUE(form.cbLock->isEnabled());
        EXPECT_EQ(form.cbLock->text(), QStringLiteral("&Keep &locked after save"));
        // Only the wish is set here. The lock itself is looked up on the server after the dialog
        // has closed.
        form.cbLock->setChecked(true);
        form.lvDir->currentWidget()->setFocus();
        form.actSelect->trigger();
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(form.FileName(), QStringLiteral("vorn:\\Rep\\Sub\\old.rep"));
    EXPECT_EQ(boxes_, QStringList{"File [Sub\\old.rep] allready exists. Overwrite it ?"});
    TVorn* pkg = manager_->Items(0)->Package;
    // Asked of the package and not of the dialog, to show that the lock was really taken.
    EXPECT_EQ(pkg->GetAttr(QStringLiteral("Sub\\old.rep"), QStringLiteral("LOCKED")), QStringLiteral("Y"));
}

TEST_F(VornDialog, TheProgramsDialogsRememberTheirFolder)
{
    const QString key = QStringLiteral("\\Software\\Quorvex\\VORN");
    // The settings outlast the test run, so a folder remembered earlier would decide where the
    // dialog starts. They are deleted again at the end.
    plat::TRegistry().DeleteKey(key);
    write(QStringLiteral("vorn:\\Rep\\Sub\\a.rep"));
    // Arranges the steps for a dialog that the called function creates itself. The handle is
    // released because it would otherwise end with this lambda, before the dialog is shown.
    auto answerWith = [](std::function<void(TVornFileDialogFrm&)> steps) {
        qztest::answerModal<TVornFileDialogFrm>(std::move(steps)).release();
    };
    QString name;
    answerWith([](TVornFileDialogFrm& d) {
        d.Navigate(QStringLiteral("vorn:\\Rep\\Sub"), true);
        d.FillList();
        d.cbFileName->setEditText(QStringLiteral("a.rep"));
        d.actSelect->trigger();
    });
    // The number 6 is the name under which the folder is remembered, so calls with the same number
    // share it.
    ASSERT_TRUE(VornOpenDialog(nullptr, 6, QStringLiteral("Select a file"), name, QStringLiteral("Reports|*.rep")));
    EXPECT_EQ(name, QStringLiteral("vorn:\\Rep\\Sub\\a.rep"));
    // The save dialog shares the folder of dialog 6.
    QString shownAt;
    answerWith([&](TVornFileDialogFrm& d) {
        shownAt = d.CurrentFullPath();
        d.reject();
    });
    QString saveName = QStringLiteral("b.rep");
    // A cancelled dialog returns false and leaves the name as it was passed in.
    EXPECT_FALSE(VornSaveDialog(nullptr, 6, QStringLiteral("Save file"), saveName, QStringLiteral(".rep"), QString()));
    EXPECT_EQ(shownAt, QStringLiteral("vorn:\\Rep\\Sub"));
    EXPECT_EQ(saveName, QStringLiteral("b.rep"));
    // A remembered folder whose location is gone: saving starts at the locations, opening reports it.
    {
        // Company, product and section lead to the place where the dialogs keep their folders,
        // under the key deleted at the start.
        TRegistry settings;
        settings.SetCompanyName(QStringLiteral("Quorvex"));
        settings.SetProductName(QStringLiteral("VORN"));
        settings.SetSection(QStringLiteral("DefaultDir"));
        // The value is named after the dialog's number. There is no location called Gone, so the
        // folder cannot be opened.
        settings.WriteValue(QStringLiteral("6"), QStringLiteral("vorn:\\Gone\\"));
    }
    answerWith([&](TVornFileDialogFrm& d) {
        shownAt = d.CurrentFullPath();
        d.reject();
    });
    EXPECT_FALSE(VornSaveDialog(nullptr, 6, QStringLiteral("Save file"), saveName, QStringLiteral(".rep"), QString()));
    EXPECT_EQ(shownAt, QStringLiteral("vorn:\\"));
    name.clear();
    // No answer is arranged for this call: the exception has to come before a dialog is shown,
    // which would wait for a user.
    EXPECT_THROW(VornOpenDialog(nullptr, 6, QStringLiteral("Select a file"), name, QString()), Exception);
    plat::TRegistry().DeleteKey(key);
}

TEST_F(VornDialog, OpensOnTheScreensCentreNotOnItsOwners)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // An owner in a corner of the screen, far from its centre.
    QWidget owner;
    // The owner fills the lower right corner, so a dialog centred on it would be far from the
    // middle of the screen.
    owner.setGeometry(screen.right() - 300, screen.bottom() - 200, 300, 200);
    owner.show();
    // The distance is the sum of the horizontal and the vertical offset. The limit of 4 pixels
    // below leaves room for rounding when sizes are halved.
    auto offCentre = [&](const QRect& shown) { return (shown.center() - screen.center()).manhattanLength(); };

    TVornFileDialogFrm d(&owner);
    d.Manager = manager_;
    QRect shown;
    runDialog(d, [&] {
        // Measured while the dialog is shown and with its frame, as that is what has to be
        // centred.
        shown = d.frameGeometry();
        d.reject();
    });
    EXPECT_LE(offCentre(shown), 4) << shown.x() << "," << shown.y();

    // The program's dialog without a remembered placement.
    const QString key = QStringLiteral("\\Software\\Quorvex\\VORN");
    plat::TRegistry().DeleteKey(key);
    // Emptied so that the first dialog's position cannot pass for the second's if the steps never
    // run.
    shown = QRect();
    const auto answer = qztest::answerModal<TVornFileDialogFrm>([&shown](TVornFileDialogFrm& dialog) {
        shown = dialog.frameGeometry();
        dialog.reject();
    });
    QString name;
    EXPECT_FALSE(VornOpenDialog(&owner, 6, QStringLiteral("Select a file"), name, QString()));
    EXPECT_LE(offCentre(shown), 4) << shown.x() << "," << shown.y();
    plat::TRegistry().DeleteKey(key);
}

// ---- the properties window ----------------------------------------------------------------

namespace {

// Runs the properties window on a path; `inside` gets it shown.
bool runProperties(TVORNManager* m, const QString& path, const std::function<void(TVornFilePropDialogFrm&)>& inside)
{
    TVornFilePropDialogFrm form;
    form.Manager = m;
    form.FullPath = path;
    const auto answer = qztest::answerModal(form, [&] { inside(form); });
    // The result tells whether an Apply ran, not how the window was closed: it is true after Apply
    // and reject, and also when the server refused the change.
    return form.Execute();
}

} // namespace

TEST_F(VornDialog, PropertiesShowTheItemAndApplyInASafeOrder)
{
    write(QStringLiteral("vorn:\\Rep\\Sub\\a.rep"), QByteArray(1536, 'a'));
    ForceAnyDirectories(QStringLiteral("vorn:\\Rep\\Sub\\Inner"));
    TVorn* pkg = manager_->LocationByName(QStringLiteral("Rep"))->Connect(nullptr);
    pkg->SetAttr(QStringLiteral("Sub\\a.rep"), QStringLiteral("READ_ONLY"), QStringLiteral("Y"));
    // Commits the flag, so that no change of the test's own is still pending when the window
    // opens.
    manager_->CommitAll();
    // A read-only file: clearing the flag and renaming in one Apply works.
    bool changed = runProperties(manager_, QStringLiteral("vorn:\\Rep\\Sub\\a.rep"), [&](TVornFilePropDialogFrm& f) {
        EXPECT_EQ(f.lblSize->text(), QStringLiteral("2 KB (1536 bytes)"));
        EXPECT_EQ(f.lblLocation->text(), QStringLiteral("Rep"));
        EXPECT_EQ(f.lblLocalPath->text(), QStringLiteral("Sub\\"));
        EXPECT_EQ(f.lblLockedBy->text(), QStringLiteral("<not locked>"));
        EXPECT_EQ(f.lblCreatedBy->text(), manager_->Items(0)->OsUser);
        // A read-only file cannot be renamed, so its name box is closed, and with nothing changed
        // there is nothing to apply.
        EXPECT_FALSE(f.edtName->isEnabled());
        EXPECT_FALSE(f.btnApply->isEnabled());
        f.cbReadOnly->setChecked(false);
        EXPECT_TRUE(f.btnApply->isEnabled());
        // The name box opens once the flag is gone (after an Apply); type at once here.
        f.edtName->setText(QStringLiteral("b.rep"));
        // Two changes go out together. The flag has to be cleared first, because the file would
        // still be read-only at the rename otherwise.
        f.btnOk->click();
    });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(pkg->FileExists(QStringLiteral("Sub\\b.rep")));
    EXPECT_EQ(pkg->GetAttr(QStringLiteral("Sub\\b.rep"), QStringLiteral("READ_ONLY")), QStringLiteral("N"));

    // Read-only and Locked together: the lock is taken before the file becomes read-only.
    changed = runProperties(manager_, QStringLiteral("vorn:\\Rep\\Sub\\b.rep"), [&](TVornFilePropDialogFrm& f) {
        f.cbLocked->setChecked(true);
        f.cbReadOnly->setChecked(true);
        f.cbCompressed->setChecked(true);
        // Apply keeps the window open, unlike OK, so the values it has loaded again can be
        // checked.
        f.btnApply->click();
        EXPECT_FALSE(f.btnApply->isEnabled()) << "loaded again";
        EXPECT_TRUE(f.cbLocked->isChecked());
        EXPECT_EQ(f.lblLockedBy->text(), manager_->Items(0)->OsUser);
        f.reject();
    });
    EXPECT_TRUE(changed);
    // In the opposite order the lock would be asked for on a file that is already read-only. No
    // box means that all three changes went through.
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(QLatin1Char('|')).toStdString();
    for (const char* attr : {"LOCKED", "READ_ONLY", "COMPRESSED"})
        EXPECT_EQ(pkg->GetAttr(QStringLiteral("Sub\\b.rep"), QString::fromLatin1(attr)), QStringLiteral("Y")) << attr;

    // Another user's lock: shown, and only Read-only stays open.
    asColleague("update vorn_items set locked_by = 'colleague', read_only = 'N' where name = 'b.rep'");
    changed = runProperties(manager_, QStringLiteral("vorn:\\Rep\\Sub\\b.rep"), [&](TVornFilePropDialogFrm& f) {
        // The colleague's update also cleared the read-only flag, so whatever is closed here is
        // closed because of the lock alone.
        EXPECT_EQ(f.lblLockedBy->text(), QStringLiteral("colleague"));
        EXPECT_FALSE(f.edtName->isEnabled());
        EXPECT_FALSE(f.cbCompressed->isEnabled());
        EXPECT_FALSE(f.cbLocked->isEnabled());
        EXPECT_FALSE(f.lblLockedBy->isEnabled());
        EXPECT_TRUE(f.cbReadOnly->isEnabled());
        // The server has the last word: setting Read-only is refused, nothing changes.
        f.cbReadOnly->setChecked(true);
        f.btnOk->click();
    });
    EXPECT_TRUE(changed) << "Apply ran, though it failed";
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains(QStringLiteral("locked by colleague"))) << boxes_[0].toStdString();
    // The value is read back from the server, where the refused change has left it at N.
    EXPECT_EQ(pkg->GetAttr(QStringLiteral("Sub\\b.rep"), QStringLiteral("READ_ONLY")), QStringLiteral("N"));

    // A folder: no size and no lock rows; a path outside the file system shows nothing.
    runProperties(manager_, QStringLiteral("vorn:\\Rep\\Sub\\Inner"), [&](TVornFilePropDialogFrm& f) {
        EXPECT_EQ(f.lblType->text(), QStringLiteral("Directory"));
        // isHidden asks whether the row itself was hidden, so the answer does not depend on the
        // state of the window around it.
        EXPECT_TRUE(f.lblSize->isHidden());
        EXPECT_TRUE(f.cbLocked->isHidden());
        EXPECT_TRUE(f.lblLockedBy->isHidden());
        EXPECT_TRUE(f.imgFile->isHidden());
        f.reject();
    });
    TVornFilePropDialogFrm nothing;
    nothing.Manager = manager_;
    nothing.FullPath = QStringLiteral("/home/a.rep");
    // Execute returns at once without showing a window. No answer is arranged, so a shown one
    // would wait here.
    EXPECT_FALSE(nothing.Execute());
}

TEST_F(VornDialog, PropertiesOfTheSelectedItemRefreshTheListing)
{
    write(QStringLiteral("vorn:\\Rep\\a.rep"));
    QString askedFor;
    // Stands in for the properties window. It notes the path, makes a new file behind the dialog's
    // back and names it as the item to show; the result true reports a change.
    TVornFileDialogFrm::PropertiesRunner.set([&](TVORNManager*, const QString& path, QString& shown) {
        askedFor = path;
        WriteVornFile(QStringLiteral("vorn:\\Rep\\z.rep"), "z");
        shown = QStringLiteral("z.rep");
        return true;
    });
    auto d = dialog(QStringLiteral("vorn:\\Rep"));
    select(*d, {"a.rep"});
    d->actProperties->trigger();
    EXPECT_EQ(askedFor, QStringLiteral("vorn:\\Rep\\a.rep"));
    // z.rep can appear only if the listing was read again after the runner returned.
    EXPECT_EQ(captions(*d), (QStringList{"a.rep", "z.rep"}));
    ASSERT_EQ(d->SelectedItems().size(), 1);
    // The selection follows the name handed back and leaves a.rep, which was selected before.
    EXPECT_EQ(d->SelectedItems().first()->text(), QStringLiteral("z.rep"));
}

TEST_F(VornDialog, ListKeysActOnTheListingOnly)
{
    write(QStringLiteral("vorn:\\Rep\\Sub\\a.rep"));
    TVornFileDialogFrm form;
    form.Manager = manager_;
    form.InitialDir = QStringLiteral("vorn:\\Rep\\Sub");
    form.SetFileName(QString());
    runDialog(form, [&] {
        // Keyboard focus takes effect only in the active window, and the offscreen one may not be
        // active by itself.
        QApplication::setActiveWindow(&form);
        // Typing in the name box neither goes up nor deletes.
        QLineEdit* name = form.cbFileName->lineEdit();
        name->setFocus();
        form.cbFileName->setEditText(QStringLiteral("a.rep"));
        // An item is selected on purpose: a Delete that got through to the listing would then ask
        // its question and be noticed.
        select(form, {"a.rep"});
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClick(name, Qt::Key_Home);
        QTest::keyClick(name, Qt::Key_Delete);
        EXPECT_EQ(form.CurrentFullPath(), QStringLiteral("vorn:\\Rep\\Sub"));
        EXPECT_TRUE(boxes_.isEmpty());
        // Backspace at the end turns "a.rep" into "a.re", Home goes to the start, and Delete takes
        // away the "a".
        EXPECT_EQ(name->text(), QStringLiteral(".re")) << "the keys edited the name";
        // In the listing Shift+Del cuts (and only cuts), Backspace goes up.
        QWidget* list = form.lvDir->currentWidget();
        list->setFocus();
        select(form, {"a.rep"});
        // Delete without Shift asks before it removes anything. An empty list of boxes shows that
        // Shift+Del was not taken for it as well.
        QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
        EXPECT_TRUE(boxes_.isEmpty()) << "no delete question";
        QTest::keyClick(list, Qt::Key_Backspace);
        EXPECT_EQ(form.CurrentFullPath(), QStringLiteral("vorn:\\Rep"));
        form.UpdateActions();
        // The file was cut in Sub and the dialog is now in Rep, another folder of the same
        // location, so it can be pasted.
        EXPECT_TRUE(form.actPaste->isEnabled()) << "the cut is on the clipboard";
        form.reject();
    });
    // A cut changes nothing on the server until it is pasted, and here the dialog was cancelled
    // first.
    EXPECT_TRUE(VornFileExists(QStringLiteral("vorn:\\Rep\\Sub\\a.rep")));
}

TEST_F(VornDialog, TheMouseSelectsAndADoubleClickOpens)
{
    write(QStringLiteral("vorn:\\Rep\\a.rep"));
    TVornFileDialogFrm form;
    form.Manager = manager_;
    // With neither a file name nor an InitialDir the dialog starts at the list of locations, where
    // Rep is the item to click.
    form.SetFileName(QString());
    const bool chosen = runDialog(form, [&] {
        // The list view, as the dialog starts: it selects names, not rows.
        QListView* list = form.lvList;
        ASSERT_EQ(form.lvDir->currentWidget(), list);
        const QModelIndex rep = form.ItemByCaption(QStringLiteral("Rep"))->index();
        // Mouse events of an item view go to its viewport, and visualRect gives the position in
        // the viewport's coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rep).center());
        EXPECT_TRUE(form.btnOpen->isEnabled());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rep).center());
        // A double click on a location enters it and leaves the dialog open.
        EXPECT_EQ(form.CurrentFullPath(), QStringLiteral("vorn:\\Rep"));
        // The index is looked up anew, because entering Rep has filled the listing with other
        // items.
        const QModelIndex file = form.ItemByCaption(QStringLiteral("a.rep"))->index();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(file).center());
        EXPECT_EQ(form.cbFileName->currentText(), QStringLiteral("a.rep"));
        // A double click on a file is the choice itself and closes the dialog, so no reject is
        // needed.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(file).center());
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(form.Files, QStringList{"vorn:\\Rep\\a.rep"});
}

TEST_F(VornDialog, MissingFoldersAndFilesAreOfferedForCreation)
{
    ForceAnyDirectories(QStringLiteral("vorn:\\Rep"));
    // Only Yes creates the folder and closes the dialog with a result. No and Cancel have the same
    // effect: nothing is made and the dialog stays open.
    const struct {
        plat::ModalResult answer;
        bool chosen;
        bool folderMade;
    } cases[] = {{plat::mrYes, true, true}, {plat::mrNo, false, false}, {plat::mrCancel, false, false}};
    for (const auto& c : cases) {
        // The cases share their checks, so a failure has to say which answer it belongs to.
        SCOPED_TRACE(int(c.answer));
        boxes_.clear();
        answer_ = c.answer;
        TVornFileDialogFrm form;
        form.Manager = manager_;
        form.Options = ofCreatePrompt | ofEnableSizing;
        form.InitialDir = QStringLiteral("vorn:\\Rep");
        form.SetFileName(QString());
        bool stayed = false;
        const bool chosen = runDialog(form, [&] {
            form.cbFileName->setFocus();
            form.cbFileName->setEditText(QStringLiteral("Made\\Deeper\\x.rep"));
            form.actSelect->trigger();
            // Noted before reject, which hides the form. A form that stayed open has to be closed
            // here, or Execute would not return.
            stayed = form.isVisible();
            if (stayed)
                form.reject();
        });
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(stayed, !c.chosen);
        ASSERT_GE(boxes_.size(), 1);
        // One question covers both missing levels, Made and Deeper, and names the path from the
        // location's root.
        EXPECT_EQ(boxes_[0], QStringLiteral("Directory [Made\\Deeper] does not exist. Create new ?"));
        // Yes goes on to the file's own question.
        EXPECT_EQ(boxes_.size(), c.answer == plat::mrYes ? 2 : 1);
        // Looked up on the server: after Yes both levels exist, after the other answers neither
        // the question nor the dialog has left a folder behind.
        EXPECT_EQ(manager_->Items(0)->Package->DirectoryExists(QStringLiteral("Made\\Deeper")), c.folderMade);
        if (c.chosen) {
            EXPECT_EQ(form.Files, QStringList{"vorn:\\Rep\\Made\\Deeper\\x.rep"});
        }
        if (c.folderMade) {
            TVornLocation* l = manager_->Items(0);
            // Removes what this case made and commits it, so that every case starts without the
            // folder.
            l->Package->Delete(QStringLiteral("Made"));
            l->Session->Commit();
        }
    }
}
