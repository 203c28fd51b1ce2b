// The setup window offscreen: its default folder, the buttons page by
// page, where the licence is looked for, the language switch, and one
// installation per silent start.

#include "Component.h"
#include "InstallerFixture.h"
#include "MessageBoxPresenter.h"
#include "SetupFiles.h"
#include "SetupUnit.h"
#include "Translations.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileSystemModel>
#include <QTimer>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSet>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>

#include <memory>

#include <unistd.h>

namespace {

// Checks the rules behind the wizard first as plain functions and then through a TSetupForm that
// is built against a kit in a temporary folder. A window test writes setup.ini, opens the form,
// calls the button methods or FormActivate, and looks at the widgets, the files and the registry.
// Setup.ini, the language file and the program folder are state of the process, so the kit must be
// complete before the form is opened and the loaded data must be freed when it changes. Message
// boxes are answered by a presenter and dialogs by a timer.
TEST(SetupRules, TheFolderOfAnEarlierOpenCommand)
{
    // A quoted path ends at its closing quote, so blanks inside it are kept, and a command without
    // a slash has no folder. "Beta" counts in any letter case and inside a longer word
    // ("myBETAs"), and then the folder is empty although the path has one.
    struct Case {
        const char* command;
        const char* folder;
        bool beta;
    } cases[] = {
        {"\"/opt/Tools/X/prog\" \"%1\"", "/opt/Tools/X/", false},
        {"/opt/Tools/X/prog", "/opt/Tools/X/", false},
        {"\"/opt/Vantrel Beta/prog\" \"%1\"", "", true},
        {"\"/opt/myBETAs/prog\"", "", true},
        {"", "", false},
        {"prog", "", false},
    };
    for (const Case& c : cases) {
        // Starting from the opposite of the expected value shows that the function sets the flag
        // itself, also for an empty command.
        bool beta = !c.beta;
        EXPECT_EQ(FolderOfOpenCommand(QString::fromUtf8(c.command), &beta), QString::fromUtf8(c.folder)) << c.command;
        EXPECT_EQ(beta, c.beta) << c.command;
    }
}

TEST(SetupRules, LicenceNamesFollowTheLanguagePart)
{
    // The language part is what stands between the "-" and the extension, or the whole base name
    // if there is no "-". The order matters: the name with the language comes first and the plain
    // one is the fallback.
    EXPECT_EQ(LicenseNames(QStringLiteral("/kit/xx-German.lang")),
              (QStringList{QStringLiteral("license-German"), QStringLiteral("license")}));
    EXPECT_EQ(LicenseNames(QStringLiteral("French.lang")), (QStringList{QStringLiteral("license-French"), QStringLiteral("license")}));
    EXPECT_EQ(LicenseNames(QString()), QStringList{QStringLiteral("license")});
}

TEST(SetupRules, RtfLicenceBecomesItsText)
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
                           "{\\*\\generator Writer;}\\f0\\fs20 {\\b Licence}\\par "
                           "Gr\\'fc\\'dfe\\tab und \\u8364? Euro\\line Ende \\{x\\}}";
    EXPECT_EQ(RtfToPlainText(rtf), QString::fromUtf8("Licence\nGrüße\tund € Euro\nEnde {x}"));
}

// Each test gets a kit whose payload holds one small program file, and at most one window at a
// time kept in the form member. Tests call setupIni, and languageFile where needed, before open(),
// because the constructor already reads them.
class SetupWindow : public InstallerWorld {
protected:
    void SetUp() override
    {
        InstallerWorld::SetUp();
        // The warning about parentheses is shown once per process, so without this reset a test's
        // result would depend on the tests run before it.
        TSetupForm::ResetPathWarning();
        SetSetupProgramFolder(path(QStringLiteral("kit")));
        QDir().mkpath(path(QStringLiteral("kit/payload")));
        dir.write(QStringLiteral("kit/payload/Vantrel"), "#!/bin/sh\n");
    }
    void TearDown() override
    {
        // The window goes first, while the ini and language data it was built from still exist,
        // and the base class comes last, in the reverse order of SetUp.
        form.reset();
        FreeSetupIni();
        FreeLanguageFile();
        SetSetupProgramFolder(QString());
        InstallerWorld::TearDown();
    }
    // The text in top goes before [autosetup] and the text in autosetup after it. For this reason
    // top may also open a section of its own, as the [register] lines of a later test do, and
    // autosetup still lands in the right one.
    void setupIni(const QByteArray& autosetup, const QByteArray& top = QByteArray())
    {
        dir.write(QStringLiteral("kit/setup.ini"), "Application=Vantrel\r\nAppSuffix=4\r\nExename=Vantrel\r\nExeDir=Vantrel\r\n"
                                                   "SetupDir=payload\r\nRequirement=It needs %1 MB\r\nReqMB=25\r\n"
                                                       + top + "\r\n[autosetup]\r\n" + autosetup);
        // Drops the values already loaded. Without it a second call within one test would leave
        // the window reading the previous text.
        FreeSetupIni();
    }
    // Texts of the window are found by form and control name, messages by their "S-" or "WT-" name
    // with the form key "Messages" and no English caption. The file holds single-byte characters,
    // so "\xe4" is the "ä" that the tests expect in the window.
    void languageFile(const QString& name)
    {
        TLanguageFile file;
        file.Description = "Deutsch";
        file.Author = "Quorvex";
        auto add = [&](const QByteArray& key, const QByteArray& id, const QByteArray& kind, const QByteArray& en,
                       const QByteArray& de) {
            TTranslateItem* item = file.Add();
            item->FormKey = key;
            item->Name = id;
            item->Kind = kind;
            item->Caption = en;
            item->TranslatedCaption = de;
        };
        add("SetupForm", "Label1", "Label", "Select destination directory", "Zielordner w\xe4hlen");
        add("Messages", "S-SETUPREQUIREMENT", "Message", "", "Braucht %1 MB");
        add("Messages", "S-SETUPNEXT", "Message", "", "&Weiter >");
        add("Messages", "WT-SELECT DIRECTORY", "Message", "", "Ordner w\xe4hlen");
        ASSERT_TRUE(file.SaveToFile(path(QStringLiteral("kit/") + name)));
    }
    TSetupForm& open()
    {
        // The old window is destroyed only after the new one has been built, and any reference
        // from an earlier open() is dead from then on.
        form = std::make_unique<TSetupForm>();
        form->resize(1024, 768);
        return *form;
    }

    std::unique_ptr<TSetupForm> form;
};

TEST_F(SetupWindow, DefaultFolderComesFromTheEarlierInstallOrAutosetupPath)
{
    // Path from [autosetup] wins over the earlier folder, and the earlier folder wins over the
    // default. The last row is the exception: an earlier folder with "Beta" in it brings back the
    // default even though Path says /srv/V. The second row also shows that a variable in Path is
    // expanded.
    struct Case {
        const char* earlier; // folder of an earlier registration, "" none
        const char* autoPath;
        QString expected;
    } cases[] = {
        {"", "", path(QStringLiteral("prefix/Vantrel 4"))},
        {"", "%HOME%/apps/V", path(QStringLiteral("home")) + QStringLiteral("/apps/V")},
        {"old/place", "", path(QStringLiteral("old/place"))},
        {"old/place", "/srv/V", QStringLiteral("/srv/V")},
        {"old/Beta", "/srv/V", path(QStringLiteral("prefix/Vantrel 4"))},
    };
    // The earlier registration is looked for where this run registers: as
    // root only every user's registrations count.
    const QString registered = plat::isElevated() ? QStringLiteral("common/applications") : QStringLiteral("data/applications");
    for (const Case& c : cases) {
        // Removes the registration of the row before, which would otherwise still be found by a
        // row that has none.
        QFile::remove(path(registered + QStringLiteral("/quorvex-vantrel-4.desktop")));
        if (*c.earlier) {
            const QString program = path(QString::fromUtf8(c.earlier)) + QStringLiteral("/Vantrel");
            QDir().mkpath(path(registered));
            dir.write(registered + QStringLiteral("/quorvex-vantrel-4.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Vantrel 4\nExec=\"" + program.toUtf8() + "\" %f\n");
        }
        setupIni(c.autoPath[0] ? "Path=" + QByteArray(c.autoPath) + "\r\n" : QByteArray());
        // Makes sure that the registration is found exactly when the row wrote one. Otherwise a
        // wrong place for the file would make the rows without an earlier folder pass for no
        // reason.
        ASSERT_EQ(ReadOpenCommand(QStringLiteral("Vantrel 4")).isEmpty(), !*c.earlier) << c.earlier;
        EXPECT_EQ(open().PathEdit->text(), c.expected) << c.earlier << " / " << c.autoPath;
    }
}

// After a user's own installation, an installation as root never proposes
// that user's folder (nor registers it for everybody).
TEST_F(SetupWindow, AnElevatedRunIgnoresAUsersOwnEarlierFolder)
{
    if (!plat::isElevated())
        GTEST_SKIP() << "needs root";
    QDir().mkpath(path(QStringLiteral("data/applications")));
    dir.write(QStringLiteral("data/applications/quorvex-vantrel-4.desktop"),
              "[Desktop Entry]\nType=Application\nName=Vantrel 4\nExec=\"" + path(QStringLiteral("home/.local/opt/V/Vantrel")).toUtf8()
                  + "\" %f\n");
    // A registration for everybody of a folder a user controls counts no more.
    const QString userFolder = path(QStringLiteral("userowned"));
    QDir().mkpath(userFolder);
    // The folder must belong to someone other than root for this case, and giving it away needs
    // root's rights, hence the skip above.
    ASSERT_EQ(chown(QFile::encodeName(userFolder).constData(), 65534, 65534), 0);
    QDir().mkpath(path(QStringLiteral("common/applications")));
    dir.write(QStringLiteral("common/applications/quorvex-vantrel-4.desktop"),
              "[Desktop Entry]\nType=Application\nName=Vantrel 4\nExec=\"" + userFolder.toUtf8() + "/Vantrel\" %f\n");
    setupIni(QByteArray());
    // Both registrations are passed over, the user's own and the one for everybody, so only the
    // default is left.
    EXPECT_EQ(open().PathEdit->text(), path(QStringLiteral("prefix/Vantrel 4")));
}

TEST_F(SetupWindow, ButtonsPageByPage)
{
    // With no language file the language page goes; a single one stays
    // selectable.
    struct Case {
        // The count includes the last page, which shows the progress: 4 pages without a language
        // file, 5 with one.
        bool languageFile;
        int pages;
    } cases[] = {{false, 4}, {true, 5}};
    for (const Case& c : cases) {
        QFile::remove(path(QStringLiteral("kit/xx-German.lang")));
        if (c.languageFile)
            languageFile(QStringLiteral("xx-German.lang"));
        setupIni("LicenseAgreement=FALSE\r\n");
        TSetupForm& f = open();
        ASSERT_EQ(f.PageCount(), c.pages);
        EXPECT_EQ(f.LanguageSheet != nullptr, c.languageFile);
        EXPECT_EQ(f.PageControl->currentIndex(), 0);
        // The loop stops one page early, because leaving the page with "&Finish" would start the
        // installation. With 5 pages it looks at pages 0 to 3 and clicks Next on 0, 1 and 2 only.
        for (int page = 0; page < c.pages - 1; ++page) {
            SCOPED_TRACE(page);
            EXPECT_EQ(f.BackButton->isEnabled(), page > 0);
            EXPECT_FALSE(f.BackButton->isHidden());
            EXPECT_FALSE(f.NextButton->isHidden());
            EXPECT_FALSE(f.CancelButton->isHidden());
            EXPECT_TRUE(f.ProgressBar->isHidden());
            EXPECT_EQ(f.NextButton->text(), page == c.pages - 2 ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
            if (page < c.pages - 2)
                f.NextButtonClick();
        }
        // Goes back from the "&Finish" page, which with 5 pages is from index 3 to 2.
        f.BackButtonClick();
        EXPECT_EQ(f.PageControl->currentIndex(), c.pages - 3);
        EXPECT_EQ(f.ExitCode(), 2) << "nothing installed yet";
    }
}

TEST_F(SetupWindow, ParenthesesInThePathAreWarnedAboutOnce)
{
    setupIni("LicenseAgreement=FALSE\r\n");
    TSetupForm& f = open();
    int boxes = 0;
    // Takes the place of real message boxes, which would wait for a user, and counts them.
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest&) {
        ++boxes;
        return plat::mrOk;
    });
    f.PathEdit->setText(path(QStringLiteral("prefix/Programs (x86)/V")));
    // The first click shows the warning and stays on the folder page, so that the path can still
    // be changed. The second click with the same path goes on without asking again.
    f.NextButtonClick();
    EXPECT_EQ(f.PageControl->currentWidget(), f.TabSheet1);
    f.NextButtonClick();
    EXPECT_EQ(f.PageControl->currentWidget(), f.TabSheet2);
    EXPECT_EQ(boxes, 1);
}

TEST_F(SetupWindow, LicenceIsLookedForByLanguageThenPlainName)
{
    languageFile(QStringLiteral("xx-German.lang"));
    // The letter case differs from the file's name on purpose of the check below: row 1 must be
    // chosen all the same, row 0 being the built-in English.
    setupIni("Language=XX-GERMAN.LANG\r\n");
    // Each row: the files present, and the one whose text shows.
    struct Case {
        QStringList files;
        const char* shown;
    } cases[] = {
        {{"license-German.rtf", "license-German.txt", "license.rtf", "license.txt"}, "license-German.rtf"},
        {{"license-German.txt", "license.rtf", "license.txt"}, "license-German.txt"},
        {{"license.rtf", "license.txt"}, "license.rtf"},
        {{"license.txt"}, "license.txt"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // Clears what the previous row left, as a file with a better name would win over the ones
        // this row is about.
        for (const char* name : {"license-German.rtf", "license-German.txt", "license.rtf", "license.txt"})
            QFile::remove(path(QStringLiteral("kit/payload/") + name));
        for (const QString& name : c.files) {
            // The text of each file is its own name, so the text shown tells which file was
            // picked. An .rtf file needs the wrapping, as it is converted before it is shown.
            const QByteArray text = name.endsWith(".rtf") ? "{\\rtf1 " + name.toUtf8() + "}" : name.toUtf8();
            dir.write(QStringLiteral("kit/payload/") + name, text);
        }
        TSetupForm& f = open();
        // isVisible() is true only for widgets whose window is shown, so the checks of the licence
        // panel need this.
        f.show();
        ASSERT_EQ(f.LanguageListBox->currentRow(), 1) << "the language file is chosen by its full name, any case";
        f.NextButtonClick();
        EXPECT_EQ(f.LicenseEdit->toPlainText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(f.LicensePanel->isVisible(), *c.shown != 0);
        if (*c.shown) {
            EXPECT_EQ(f.PageControl->currentWidget(), f.LanguageSheet) << "the page waits for the answer";
            EXPECT_GE(f.LicensePanel->width(), f.MainPanel->width() + 120);
            // After agreeing, the panel closes but the page stays, and a second Next is needed. In
            // the row without any licence file the first Next has already reached TabSheet1, so
            // both ways meet in the last check.
            f.LicenseAgreeBtnClick();
            EXPECT_TRUE(f.LicenseAccepted);
            EXPECT_FALSE(f.LicensePanel->isVisible());
            f.NextButtonClick();
        }
        EXPECT_EQ(f.PageControl->currentWidget(), f.TabSheet1);
    }
}

TEST_F(SetupWindow, LanguageSwitchTranslatesAndBackToEnglish)
{
    languageFile(QStringLiteral("xx-German.lang"));
    setupIni("LicenseAgreement=FALSE\r\n");
    TSetupForm& f = open();
    ASSERT_EQ(f.LanguageListBox->count(), 2);
    EXPECT_EQ(f.LanguageListBox->item(0)->text(), QStringLiteral("- Default, English -"));
    EXPECT_EQ(f.RequirementLabel->text(), QStringLiteral("It needs 25 MB"));

    // Selecting the row is enough to translate the open window. The message from the language file
    // replaces the Requirement text of setup.ini, and ReqMB is filled in for its %1 again.
    f.LanguageListBox->setCurrentRow(1);
    EXPECT_EQ(f.Label1->text(), QString::fromUtf8("Zielordner wählen"));
    EXPECT_EQ(f.RequirementLabel->text(), QStringLiteral("Braucht 25 MB"));
    EXPECT_EQ(f.NextButton->text(), QStringLiteral("&Weiter >"));
    EXPECT_EQ(f.LanguageInfoLabel->text(), QStringLiteral("Deutsch"));
    EXPECT_EQ(f.LanguageAuthorLabel->text(), QStringLiteral("(by Quorvex) "));

    // Going back has to restore the original texts, including the Requirement line of the kit, and
    // not just leave the German ones standing.
    f.LanguageListBox->setCurrentRow(0);
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Select destination directory"));
    EXPECT_EQ(f.RequirementLabel->text(), QStringLiteral("It needs 25 MB"));
    EXPECT_EQ(f.NextButton->text(), QStringLiteral("&Next >"));
    EXPECT_TRUE(f.LanguageInfoLabel->text().isEmpty());
}

TEST_F(SetupWindow, CaptionsOfTheWindow)
{
    setupIni("", "SetupDescription=Reports for everyone\r\n");
    TSetupForm& f = open();
    // The caption is a blank, the application and another blank, and a suffix adds one more blank
    // before itself. That makes two blanks before the "4" here and a single trailing one in the
    // case without a suffix below.
    EXPECT_EQ(f.CaptionLabel->text(), QStringLiteral(" Vantrel  4"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Vantrel Installation"));
    EXPECT_TRUE(f.SubCaptionLabel->text().startsWith(QStringLiteral("  Reports for everyone")));
    EXPECT_TRUE(f.SpaceLabel->text().startsWith(QStringLiteral("Free space on this system:")));
    EXPECT_TRUE(f.SpaceLabel->text().contains(QStringLiteral(" MB"))) << f.SpaceLabel->text().toStdString();

    // Written directly because setupIni puts an AppSuffix into the file. The loaded values then
    // have to be freed by hand, and open() ends the life of f.
    dir.write(QStringLiteral("kit/setup.ini"), "Application=Vantrel\r\nExename=Vantrel\r\n");
    FreeSetupIni();
    EXPECT_EQ(open().CaptionLabel->text(), QStringLiteral(" Vantrel ")) << "no suffix: one trailing blank";
}

TEST_F(SetupWindow, AbsoluteCreateGroupInDisablesTheMenuChoices)
{
    setupIni("CreateGroupIn=" + path(QStringLiteral("menu")).toUtf8() + "\r\nInstallFor=all\r\n");
    TSetupForm& f = open();
    EXPECT_TRUE(f.AllUsersButton->isChecked());
    // The kit has fixed the menu folder, so the check box and the other user choice are both
    // locked. The folder is kept with a closing slash, as StartMenuRoot shows.
    EXPECT_FALSE(f.StartMenuCheck->isEnabled());
    EXPECT_FALSE(f.CurrentUserButton->isEnabled());
    EXPECT_EQ(f.StartMenuRoot, path(QStringLiteral("menu/")));
}

TEST_F(SetupWindow, SilentStartInstallsOnceHoweverOftenTheWindowIsActivated)
{
    setupIni("Silent=1\r\nPath=" + path(QStringLiteral("prefix/V")).toUtf8() + "\r\n", "AppClass=TReportForm\r\n");
    TSetupForm& f = open();
    // Called directly in place of a real activation, as the window is not shown. The second call
    // must find the installation done, so the log may hold the copying step only once.
    f.FormActivate();
    f.FormActivate();
    EXPECT_EQ(InstallLogText().count(QStringLiteral("Progress: Copying files...")), 1);
    EXPECT_EQ(f.ExitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("prefix/V/Vantrel"))));
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.CancelButton->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(f.ProgressBar->isHidden()) << "after the installation only Close is left";
    EXPECT_TRUE(f.BackButton->isHidden());
    // readString gives no value at all for a missing entry, and that differs from an empty string.
    // The check therefore demands that the entry exists and is empty.
    EXPECT_EQ(plat::Registry::readString(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel\\Preferences\\Appearance"),
                                         QStringLiteral("Language")),
              QString()) << "English kept: the value is written empty";
}

// Two installations of the product in two folders: each keeps its own
// shortcuts and file type, as each has its own uninstall entry.
TEST_F(SetupWindow, ASecondInstallationNamesItsEntriesApart)
{
    // Both runs share the same registry and desktop, so the second meets the names taken by the
    // first and gets "-2".
    for (const char* folder : {"prefix/A", "prefix/B"}) {
        setupIni("Silent=1\r\nInstallFor=current\r\nPath=" + path(QLatin1String(folder)).toUtf8() + "\r\n",
                 "AppClass=TReportForm\r\n\r\n[register]\r\nDescription=Vantrel Report\r\n");
        TSetupForm& f = open();
        f.FormActivate();
        EXPECT_EQ(f.ExitCode(), 0) << folder;
    }
    // The first again: it keeps its name, its group and its handler.
    setupIni("Silent=1\r\nInstallFor=current\r\nPath=" + path(QStringLiteral("prefix/A")).toUtf8() + "\r\n",
             "AppClass=TReportForm\r\n\r\n[register]\r\nDescription=Vantrel Report\r\n");
    // A third run, into the first folder. It must be recognised as the same installation, so the
    // lists below hold two names and no "-3".
    open().FormActivate();
    EXPECT_EQ(form->ExitCode(), 0);
    for (const char* entry : {"home/Desktop/Vantrel 4.desktop", "home/Desktop/Vantrel 4-2.desktop",
                              "data/applications/Vantrel 4/Vantrel 4.desktop", "data/applications/Vantrel 4-2/Vantrel 4-2.desktop"})
        EXPECT_TRUE(QFileInfo::exists(path(QLatin1String(entry)))) << entry;
    // The file type is registered for everybody when the run is root's, while the desktop and menu
    // entries stay with the user in both cases, as InstallFor=current asks.
    const QString types = plat::isElevated() ? QStringLiteral("common/applications/") : QStringLiteral("data/applications/");
    EXPECT_EQ(QDir(path(QStringLiteral("data/applications"))).entryList({QStringLiteral("Vantrel*")}, QDir::Dirs),
              (QStringList{QStringLiteral("Vantrel 4"), QStringLiteral("Vantrel 4-2")}));
    EXPECT_EQ(QDir(path(types)).entryList({QStringLiteral("quorvex-*.desktop")}, QDir::Files),
              (QStringList{QStringLiteral("quorvex-vantrel-4-2.desktop"), QStringLiteral("quorvex-vantrel-4.desktop")}));
    // The uninstall key is the product name plus a checksum of the folder with its closing slash.
    // The same folder therefore leads to the same key, and a path without that slash would not be
    // a match for this lookup.
    const QString key = QLatin1String(UninstallRootKey) + QStringLiteral("\\Vantrel 4 [") + FolderChecksum(path(QStringLiteral("prefix/A/")))
                        + QLatin1Char(']');
    EXPECT_EQ(plat::Registry::readString(HKEY_LOCAL_MACHINE, key, QStringLiteral("DisplayName")), QStringLiteral("Vantrel 4"));
    QStringList entries;
    // The values are numbered from 1 without gaps, so the first missing number ends the list.
    for (int n = 1;; ++n) {
        const auto entry = plat::Registry::readString(HKEY_LOCAL_MACHINE, key + QStringLiteral("\\Setup"), QStringLiteral("Entry%1").arg(n));
        if (!entry)
            break;
        entries << *entry;
    }
    EXPECT_FALSE(entries.isEmpty());
    // A set drops duplicates, so equal sizes mean that installing into A again did not record an
    // entry twice.
    EXPECT_EQ(entries.size(), QSet<QString>(entries.begin(), entries.end()).size()) << entries.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(plat::readDesktopEntryValue(path(types + QStringLiteral("quorvex-vantrel-4.desktop")), QStringLiteral("Exec")),
              path(QStringLiteral("prefix/A/Vantrel")) + QStringLiteral(" %f"));
    EXPECT_EQ(plat::readDesktopEntryValue(path(types + QStringLiteral("quorvex-vantrel-4-2.desktop")), QStringLiteral("Exec")),
              path(QStringLiteral("prefix/B/Vantrel")) + QStringLiteral(" %f"));
}

// "For all users" is offered only where it can work: with root's rights,
// and then without the desktop shortcut, as no desktop is every user's.
TEST_F(SetupWindow, AllUsersIsOfferedOnlyWhereItCanWork)
{
    setupIni("InstallFor=all\r\nLicenseAgreement=FALSE\r\n");
    TSetupForm& f = open();
    EXPECT_EQ(f.AllUsersButton->isEnabled(), plat::isElevated());
    EXPECT_EQ(f.AllUsersButton->isChecked(), plat::isElevated());
    EXPECT_EQ(f.DesktopCheck->isEnabled(), !plat::isElevated());
    // Choosing the current user gives the desktop shortcut back, whatever rights the run has.
    f.CurrentUserButton->click();
    EXPECT_TRUE(f.DesktopCheck->isEnabled());
}

TEST_F(SetupWindow, RefusalsGoBackToTheFirstPageAndFailuresSaySo)
{
    struct Case {
        // Rows that leave out the last two members get the normal kit and an empty alsoHolds,
        // which every text contains.
        QString folder;
        const char* boxText;
        QByteArray top = "Exename=Vantrel\r\nSetupDir=payload\r\n";
        const char* alsoHolds = "";
    } cases[] = {
        {path(QStringLiteral("kit/payload/inside")), "Destination cannot be located within source directory"},
        {path(QStringLiteral("kit/../kit/x")), "The folder "},
        {path(QStringLiteral("home/afile/x")), "Could not create directory:"},
        // The program and the payload are the kit's: a program name that
        // climbs out of the install folder, or a payload folder that is a
        // link out of the kit, is refused before anything is made.
        {path(QStringLiteral("home/new/V")), "The folder ../../usr/bin/sh holds \"..\"",
         "Exename=../../usr/bin/sh\r\nSetupDir=payload\r\n"},
        {path(QStringLiteral("home/new/V")), "The folder ", "Exename=Vantrel\r\nSetupDir=elsewhere\r\n", "lies outside the kit"},
    };
    // A plain file stands where a folder would have to be made, so creating home/afile/x fails in
    // the third row.
    dir.write(QStringLiteral("home/afile"), "a file, not a folder");
    QDir().mkpath(path(QStringLiteral("outsidekit")));
    dir.write(QStringLiteral("outsidekit/Vantrel"), "not the kit's\n");
    QFile::link(path(QStringLiteral("outsidekit")), path(QStringLiteral("kit/elsewhere")));
    for (const Case& c : cases) {
        setupIni("LicenseAgreement=FALSE\r\n");
        QByteArray ini = dir.read(QStringLiteral("kit/setup.ini"));
        // Replaces exactly the lines that setupIni has written. If the text there changes, nothing
        // is found, and the rows with their own program or payload would run with the normal kit
        // instead.
        ini.replace("Exename=Vantrel\r\nExeDir=Vantrel\r\nSetupDir=payload\r\n", "ExeDir=Vantrel\r\n" + c.top);
        dir.write(QStringLiteral("kit/setup.ini"), ini);
        FreeSetupIni();
        TSetupForm& f = open();
        QStringList texts;
        plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
            texts << r.text;
            return plat::mrOk;
        });
        f.PathEdit->setText(c.folder);
        // One click fewer than there are pages: with 4 pages the third click is the one that
        // starts the installation and meets the refusal.
        for (int page = 1; page < f.PageCount(); ++page)
            f.NextButtonClick();
        ASSERT_EQ(texts.size(), 1) << c.folder.toStdString();
        EXPECT_TRUE(texts[0].startsWith(QLatin1String(c.boxText))) << texts[0].toStdString();
        EXPECT_TRUE(texts[0].contains(QLatin1String(c.alsoHolds))) << texts[0].toStdString();
        EXPECT_EQ(f.PageControl->currentIndex(), 0);
        EXPECT_EQ(f.ExitCode(), 2) << "nothing was installed: closing now is a cancel";
        // The refusal must come before any folder is made, so not even the parent of the
        // destination may exist.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("home/new")))) << texts[0].toStdString();
    }
}

// The folder dialog opens where the proposed folder would go, at the
// nearest folder that exists already, under the language's title.
TEST_F(SetupWindow, TheFolderDialogOpensAtTheNearestFolderThatExists)
{
    languageFile(QStringLiteral("xx-German.lang"));
    setupIni("Language=xx-German.lang\r\nLicenseAgreement=FALSE\r\n");
    TSetupForm& f = open();
    f.show();
    QString title, start;
    // BrowseBtnClick does not return while the dialog is open, so the timer is queued beforehand
    // and fires in the dialog's event loop. It picks the dialog by object name among all top-level
    // windows, reads what is needed and closes it.
    QTimer::singleShot(0, &f, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (!dialog || dialog->objectName() != QLatin1String("ShellBrowserDialog"))
                continue;
            title = dialog->windowTitle();
            auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("tvFolders"));
            if (auto* model = tree ? qobject_cast<QFileSystemModel*>(tree->model()) : nullptr)
                start = model->filePath(tree->currentIndex());
            dialog->reject();
        }
    });
    f.PathEdit->setText(path(QStringLiteral("prefix/not/there/yet")));
    f.BrowseBtnClick();
    // None of "not", "there" and "yet" exists, so the search climbs up to prefix.
    EXPECT_EQ(start, path(QStringLiteral("prefix")));
    EXPECT_EQ(title, QString::fromUtf8("Ordner wählen"));
    EXPECT_EQ(f.PathEdit->text(), path(QStringLiteral("prefix/not/there/yet"))) << "cancelled: the folder stays";
}

// The report program's kit has none of the install options: their page is
// left out, and the page before it starts the installation.
TEST_F(SetupWindow, AKitWithoutOptionsLeavesTheirPageOut)
{
    for (const bool reportKit : {true, false}) {
        setupIni("LicenseAgreement=FALSE\r\n", reportKit ? "AppClass=TReportForm\r\n" : "");
        TSetupForm& f = open();
        // The tag 100 marks the options page as left out. The page object itself still exists, so
        // the tests may compare with it.
        EXPECT_EQ(plat::tagOf(f.TabSheet3) == 100, reportKit);
        // Walks to the page whose button says "&Finish" without pressing it. The bound by page
        // count keeps a missing "&Finish" from looping for ever.
        for (int page = 0; page < f.PageCount() && f.NextButton->text() != QStringLiteral("&Finish"); ++page)
            f.NextButtonClick();
        EXPECT_EQ(f.NextButton->text(), QStringLiteral("&Finish"));
        if (reportKit) {
            EXPECT_NE(f.PageControl->currentWidget(), f.TabSheet3) << "the options page is never shown";
        } else {
            EXPECT_EQ(f.PageControl->currentWidget(), f.TabSheet3);
            EXPECT_FALSE(f.CopyTemplatesCheck->isHidden());
        }
    }
}

TEST_F(SetupWindow, CollectingTextsCreatesAWindowThatReadsNothing)
{
    // The flag is static and has to surround just the constructor. Left on, it would make the
    // windows of later tests read no kit either.
    TSetupForm::CollectingTexts = true;
    TSetupForm f;
    TSetupForm::CollectingTexts = false;
    EXPECT_TRUE(f.Application.isEmpty());
    EXPECT_TRUE(InstallLogText().isEmpty());
    EXPECT_EQ(plat::formKey(&f), QStringLiteral("SetupForm"));
    EXPECT_EQ(f.NextButton->objectName(), QStringLiteral("NextButton"));
    EXPECT_EQ(plat::tagOf(f.CaptionLabel), 990);
}

} // namespace

namespace {

// Without the rights to the machine's store, a user-level install keeps its
// uninstall record in the user's own store.
TEST_F(SetupWindow, UserLevelInstallKeepsItsRecordWithTheUser)
{
    // Applies to the whole process, so it is taken back right after the installation and before
    // the checks, one of which can leave the test early.
    plat::Registry::setMachineReadOnlyForTesting(true);
    setupIni("Silent=1\r\nPath=" + path(QStringLiteral("prefix/V")).toUtf8() + "\r\n",
             "AppClass=TReportForm\r\n");
    TSetupForm& f = open();
    f.FormActivate();
    plat::Registry::setMachineReadOnlyForTesting(false);
    EXPECT_EQ(f.ExitCode(), 0);
    const QStringList keys = plat::Registry::subKeyNames(HKEY_CURRENT_USER, QLatin1String(UninstallRootKey));
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(plat::Registry::readString(HKEY_CURRENT_USER, QLatin1String(UninstallRootKey) + '\\' + keys[0],
                                         QStringLiteral("DisplayName")),
              QStringLiteral("Vantrel 4"));
    // Counted in the user's store alone, its names carry the user, so that
    // no installation of the machine counted to the same number shares them.
    const QString user = QStringLiteral("Vantrel 4-u%1").arg(geteuid());
    for (const QString& entry : {QStringLiteral("home/Desktop/") + user + QStringLiteral(".desktop"),
                                 QStringLiteral("data/applications/") + user + QLatin1Char('/') + user + QStringLiteral(".desktop")})
        EXPECT_TRUE(QFileInfo::exists(path(entry))) << entry.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("data/applications/Vantrel 4"))));
}

// An installation that failed after it copied something keeps its record
// (what it copied can be removed) but takes no number: the next one is
// named as if it had not been there.
TEST_F(SetupWindow, AFailedInstallationTakesNoNumber)
{
    dir.write(QStringLiteral("kit/payload/z.txt"), "z\n");
    // A folder that is not empty stands where the payload's z.txt would go, so that copy fails in
    // prefix/A, while prefix/B has nothing in the way.
    QDir().mkpath(path(QStringLiteral("prefix/A/z.txt/in the way")));
    for (const char* folder : {"prefix/A", "prefix/B"}) {
        setupIni("Silent=1\r\nInstallFor=current\r\nPath=" + path(QLatin1String(folder)).toUtf8() + "\r\n");
        // Answers the error box with Abort, which ends the installation into A.
        plat::ScopedMessageBoxPresenter presenter([](const plat::MessageBoxRequest&) { return plat::mrAbort; });
        TSetupForm& f = open();
        f.FormActivate();
        const QString key = QLatin1String(UninstallRootKey) + QStringLiteral("\\Vantrel 4 [") + FolderChecksum(path(QLatin1String(folder) + QLatin1Char('/')))
                            + QLatin1Char(']');
        // The record exists for the failed run as well as for the good one; the exit code is what
        // differs.
        EXPECT_EQ(plat::Registry::readString(HKEY_LOCAL_MACHINE, key, QStringLiteral("DisplayName")), QStringLiteral("Vantrel 4")) << folder;
        EXPECT_EQ(f.ExitCode() != 0, QLatin1String(folder) == QLatin1String("prefix/A")) << folder;
    }
    // B gets the plain name, although A has left a record under the same product name.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("home/Desktop/Vantrel 4.desktop"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("home/Desktop/Vantrel 4-2.desktop"))));
}

// The default preferences the installation rewrites after the copy (fonts
// and language) are recorded with the age they are left with, in the store
// and in uninstall.ini, so that the uninstaller takes them for the
// installation's own and not for a file the user changed.
TEST_F(SetupWindow, TheRewrittenDefaultPreferencesAreRecordedWithTheirNewAge)
{
    QDir().mkpath(path(QStringLiteral("kit/payload/Preferences/Default")));
    const QString shipped = dir.write(QStringLiteral("kit/payload/Preferences/Default/site_default.ini"), "[Preferences]\r\nX=1\r\n");
    // A fixed old date makes the age of the shipped file differ from that of the rewritten copy.
    stampFile(shipped, 2024, 6, 15, 0, 0, 0);
    setupIni("Silent=1\r\nInstallFor=current\r\nPath=" + path(QStringLiteral("prefix/P")).toUtf8() + "\r\n");
    TSetupForm& f = open();
    f.FormActivate();
    ASSERT_EQ(f.ExitCode(), 0);
    const QString file = path(QStringLiteral("prefix/P/Preferences/Default/site_default.ini"));
    const QString entry = file + QStringLiteral(" [%1]").arg(plat::fileDosDateTime(file));
    // Without this difference the checks below would also pass with the age recorded at the copy.
    ASSERT_NE(plat::fileDosDateTime(file), plat::fileDosDateTime(shipped)) << "the installation rewrote it";
    const QString key = QLatin1String(UninstallRootKey) + QStringLiteral("\\Vantrel 4 [") + FolderChecksum(path(QStringLiteral("prefix/P/")))
                        + QStringLiteral("]\\Setup");
    QStringList files;
    for (int n = 1;; ++n) {
        const auto value = plat::Registry::readString(HKEY_LOCAL_MACHINE, key, QStringLiteral("File%1").arg(n));
        if (!value)
            break;
        files << *value;
    }
    EXPECT_TRUE(files.contains(entry)) << files.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dir.read(QStringLiteral("prefix/P/uninstall.ini")).contains(entry.toUtf8() + "\r\n"));
    const QString ini = path(QStringLiteral("prefix/P/uninstall.ini"));
    // uninstall.ini is itself among the recorded files, with the age it has at the end, so its
    // record must match the state after its last change.
    EXPECT_TRUE(files.contains(ini + QStringLiteral(" [%1]").arg(plat::fileDosDateTime(ini)))) << files.join(QLatin1Char('\n')).toStdString();
}

} // namespace
