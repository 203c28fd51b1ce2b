// The folder chooser, driven through its dialog while Execute waits.

#include "ShellBrowser.h"

#include "Ansi.h"
#include "TestSupport.h"
#include "Translations.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Runs the real dialog against a small tree of temporary folders. Execute blocks until the dialog
// closes, so each test passes run a function that works on the open dialog, copies out what it
// needs and closes it. The checks on the result follow after run returns.
class ShellBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("alpha/inner")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("beta")));
        // An ordinary folder: only the handler in the selection test turns it down, by its name.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("locked")));
    }
    // The language file is shared by the whole program, so one left behind would translate titles
    // in later tests.
    void TearDown() override { FreeLanguageFile(); }

    // Runs Execute; `inside` gets the open dialog and must close it.
    bool run(const std::function<void(QDialog*)>& inside)
    {
        // Must be set up before Execute, which does not return while the dialog is open.
        const auto answer = qztest::answerModal<QDialog>([&](QDialog& d) { inside(&d); });
        const bool result = browser.Execute();
        // If no dialog appeared, `inside` never ran and the values a test collects in it are still
        // the initial ones.
        EXPECT_TRUE(answer.answered()) << "the dialog did not show";
        return result;
    }
    // The widgets are found by object name. A renamed one gives a null pointer here, which the
    // tests use without a check.
    static QTreeView* tree(QDialog* d) { return d->findChild<QTreeView*>(QStringLiteral("tvFolders")); }
    static QPushButton* ok(QDialog* d) { return d->findChild<QPushButton*>(QStringLiteral("btnOK")); }
    static QString selected(QDialog* d)
    {
        // The cast is unchecked: it holds only while the tree shows a QFileSystemModel directly,
        // with no proxy model in between.
        auto* model = static_cast<QFileSystemModel*>(tree(d)->model());
        return model->filePath(tree(d)->currentIndex());
    }
    static void select(QDialog* d, const QString& path)
    {
        auto* model = static_cast<QFileSystemModel*>(tree(d)->model());
        // Making the folder the current one is enough to update the OK button and the status line;
        // no mouse or key event is needed.
        tree(d)->setCurrentIndex(model->index(path));
    }
    QString sub(const char* name) const { return dir.file(QLatin1String(name)); }

    qztest::TempDir dir;
    TShellBrowser browser;
};

} // namespace

TEST_F(ShellBrowserTest, TitlesAreTranslatedByMessageIdWhenThereIsOne)
{
    TTranslateItem* item = CreateLanguageFile()->Add();
    item->FormKey = "Messages";
    item->Kind = "Message";
    // The message is looked up by "WT-" and the title in capitals. "Setup" has no such item, so
    // the window title stays as it is.
    item->Name = "WT-CHOOSE THE INSTALLATION FOLDER";
    item->Caption = "Choose the installation folder";
    item->TranslatedCaption = plat::ansi::encode(QStringLiteral("W\u00e4hlen Sie den Zielordner"));
    browser.LabelTitle = QStringLiteral("Choose the installation folder");
    browser.WindowTitle = QStringLiteral("Setup");
    // Filled while the dialog is open and compared once it has closed.
    QString label, caption;
    QPoint centre;
    run([&](QDialog* d) {
        label = d->findChild<QLabel*>(QStringLiteral("lblTitle"))->text();
        caption = d->windowTitle();
        centre = d->frameGeometry().center();
        d->reject();
    });
    EXPECT_EQ(label, QStringLiteral("W\u00e4hlen Sie den Zielordner"));
    EXPECT_EQ(caption, QStringLiteral("Setup"));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Within a few pixels: the window frame is added when it shows.
    EXPECT_LE((centre - screenCentre).manhattanLength(), 8) << centre.x() << "," << centre.y() << " vs " << screenCentre.x() << "," << screenCentre.y();
}

TEST_F(ShellBrowserTest, TheChosenFolderIsReturnedAndCancelClearsIt)
{
    browser.StartDirectory = sub("alpha");
    QString initial;
    bool okEnabled = false;
    EXPECT_TRUE(run([&](QDialog* d) {
        initial = selected(d);
        // The start folder is selected from the beginning, so OK can be used before anything is
        // picked.
        okEnabled = ok(d)->isEnabled();
        select(d, sub("beta"));
        ok(d)->click();
    }));
    EXPECT_EQ(initial, sub("alpha"));
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(browser.FolderPath(), sub("beta"));
    // The folder's image, kept once in the program's image list.
    ASSERT_GE(browser.ImageIndex(), 0);
    EXPECT_FALSE(TShellBrowser::SystemImage(browser.ImageIndex()).isNull());
    // Asking for another folder, alpha, gives the index that beta got: equal images share one
    // place in the list.
    EXPECT_EQ(TShellBrowser::SystemImageIndex(sub("alpha")), browser.ImageIndex());
    EXPECT_TRUE(TShellBrowser::SystemImage(-1).isNull());
    EXPECT_TRUE(TShellBrowser::SystemImage(100000).isNull());

    // The same browser runs again, so the path and image index left from beta have to be cleared
    // by the cancel.
    EXPECT_FALSE(run([&](QDialog* d) { d->reject(); }));
    EXPECT_TRUE(browser.FolderPath().isEmpty());
    EXPECT_EQ(browser.ImageIndex(), -1);

    // Nothing picked: the root of the tree is the answer.
    browser.StartDirectory.clear();
    EXPECT_TRUE(run([&](QDialog* d) { ok(d)->click(); }));
    EXPECT_EQ(browser.FolderPath(), QStringLiteral("/"));
}

// The folders above the start folder are listed after the dialog opens; the
// start folder stays in view below them, its parents opened.
TEST_F(ShellBrowserTest, TheStartFolderIsInViewOnceTheTreeHasLoaded)
{
    // Two digits each, so the names sort from a00 to a79 ahead of "zz" and push the start folder
    // far down the tree.
    for (int k = 0; k < 80; ++k)
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a%1").arg(k, 2, 10, QLatin1Char('0'))));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("zz/inner")));
    browser.StartDirectory = sub("zz/inner");
    bool inView = false;
    QString current;
    EXPECT_TRUE(run([&](QDialog* d) {
        QTreeView* t = tree(d);
        auto* model = static_cast<QFileSystemModel*>(t->model());
        const QModelIndex start = model->index(sub("zz/inner"));
        // Listed once its own folder and its parent are: "a00" to "a79", alpha, beta
        // and locked come before "zz".
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(start.parent()) == 1 &&
                                                 model->rowCount(model->index(dir.path())) == 84; }, 10000))
            << "the folders were not listed";
        // Other programs' folders come and go in the parents too: each new row
        // above scrolls the start folder back, a moment later.
        inView = QTest::qWaitFor([&] {
            // An index under a closed parent has an empty rectangle, so this also proves that the
            // parents are open.
            const QRect r = t->visualRect(start);
            return !r.isEmpty() && t->viewport()->rect().contains(r);
        }, 5000);
        // Read after the waiting, to show that the rows coming in did not move the selection.
        current = selected(d);
        ok(d)->click();
    }));
    EXPECT_EQ(current, sub("zz/inner"));
    EXPECT_TRUE(inView);
}

TEST_F(ShellBrowserTest, TheSelectionHandlerDecidesOkAndTheStatusLine)
{
    browser.Options = FileSystemDirsOnly | IncludeStatusText;
    browser.StartDirectory = sub("alpha/inner");
    QStringList seen;
    // Both reference parameters are answers as well: folder comes in as the full path and leaves
    // as the status text, accept decides whether OK is enabled. The path is noted before it is
    // overwritten.
    browser.OnSelectionChanged = [&](QObject* sender, QString& folder, bool& accept) {
        EXPECT_EQ(sender, &browser);
        seen << folder;
        accept = !folder.endsWith(QStringLiteral("locked"));
        folder = QStringLiteral("<") + QFileInfo(folder).fileName() + QStringLiteral(">");
    };
    QList<std::pair<QString, bool>> states;
    Qt::TextFormat textFormat = Qt::AutoText;
    EXPECT_TRUE(run([&](QDialog* d) {
        auto* status = d->findChild<QLabel*>(QStringLiteral("lblStatus"));
        textFormat = status->textFormat();
        // Taken before any selection is made: the handler has already run for the start folder
        // when the dialog is up.
        states << std::pair(status->text(), ok(d)->isEnabled());
        select(d, sub("locked"));
        states << std::pair(status->text(), ok(d)->isEnabled());
        select(d, sub("beta"));
        states << std::pair(status->text(), ok(d)->isEnabled());
        ok(d)->click();
    }));
    // One call for each selection, the start folder included, with no repeats.
    EXPECT_EQ(seen, (QStringList{sub("alpha/inner"), sub("locked"), sub("beta")}));
    const QList<std::pair<QString, bool>> expected{{"<inner>", true}, {"<locked>", false}, {"<beta>", true}};
    EXPECT_EQ(states, expected);
    // Matters for the texts used here: read as rich text, "<inner>" would be a tag and not appear
    // as written.
    EXPECT_EQ(textFormat, Qt::PlainText);
    // What the handler made of the name is only shown; the folder chosen
    // is the one selected.
    EXPECT_EQ(browser.FolderPath(), sub("beta"));
}

TEST_F(ShellBrowserTest, AFileIsAnAnswerOnlyWithoutFileSystemDirsOnly)
{
    const QString file = dir.write(QStringLiteral("alpha/notes.txt"), "x");
    browser.StartDirectory = sub("alpha");
    // With both options set, the restriction to folders wins over BrowseFiles.
    const std::pair<TBrowseOptionSet, bool> cases[] = {
        {FileSystemDirsOnly | BrowseFiles, false},
        {BrowseFiles, true},
    };
    for (const auto& [options, fileTaken] : cases) {
        SCOPED_TRACE(options);
        browser.Options = options;
        bool okOnFile = false;
        const bool result = run([&](QDialog* d) {
            select(d, file);
            okOnFile = ok(d)->isEnabled();
            // A click on a disabled button does nothing and would leave Execute waiting, so the
            // refused file is followed by a cancel, which gives an empty path.
            if (okOnFile)
                ok(d)->click();
            else
                d->reject();
        });
        EXPECT_EQ(okOnFile, fileTaken);
        EXPECT_EQ(result, fileTaken);
        EXPECT_EQ(browser.FolderPath(), fileTaken ? file : QString());
    }
}

TEST_F(ShellBrowserTest, WithoutTheStatusOptionThereIsNoStatusLine)
{
    // Starts as true, so the check fails if the dialog never showed.
    bool hasStatus = true;
    run([&](QDialog* d) {
        hasStatus = d->findChild<QLabel*>(QStringLiteral("lblStatus")) != nullptr;
        d->reject();
    });
    EXPECT_FALSE(hasStatus);
}

TEST(ShellBrowserDomains, RootsAreFoldersOfTheFileSystem)
{
    EXPECT_EQ(TShellBrowser::DomainRoot(sdDesktop), QStringLiteral("/"));
    EXPECT_EQ(TShellBrowser::DomainRoot(sdDrives), QStringLiteral("/"));
    // These domains have no folder of their own here and fall back to the home folder.
    for (TShellDomain d : {sdPrinters, sdNetwork, sdNetHood, sdControlPanel, sdSendTo, sdFavorites, sdRecent})
        EXPECT_EQ(TShellBrowser::DomainRoot(d), QDir::homePath()) << d;
    const QString fonts = QStandardPaths::writableLocation(QStandardPaths::FontsLocation);
    // Whether a fonts folder exists depends on the machine, so the expected value is worked out
    // the same way.
    EXPECT_EQ(TShellBrowser::DomainRoot(sdFonts), QDir(fonts).exists() ? fonts : QDir::homePath());
    // Covers the values from sdDesktop to sdFonts; a domain placed outside that range would not be
    // checked.
    for (int d = sdDesktop; d <= sdFonts; ++d)
        EXPECT_TRUE(QDir(TShellBrowser::DomainRoot(TShellDomain(d))).exists()) << d;
}

TEST(ShellBrowserDomains, UntranslatedTitlesStayAsTheyAre)
{
    // Asked first without a language file and then with an empty one: both must hand the title
    // back.
    EXPECT_EQ(TShellBrowser::TranslatedTitle(QStringLiteral("Pick a folder")), QStringLiteral("Pick a folder"));
    CreateLanguageFile();
    EXPECT_EQ(TShellBrowser::TranslatedTitle(QStringLiteral("Pick a folder")), QStringLiteral("Pick a folder"));
    // These tests have no fixture to free the file for them.
    FreeLanguageFile();
}
