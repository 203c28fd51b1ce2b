// Desktop shortcuts and start-menu entries as desktop entries.

#include "InstallerFixture.h"
#include "Judges.h"
#include "Shortcuts.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// desktop-file-validate's complaints about a file; empty when it is happy.
QString validate(const QString& file)
{
    // Both output streams are merged, so a warning counts as a complaint even when the exit code
    // is 0. Output x with exit code 1 gives "x (exit 1)".
    QProcess p;
    p.start(QStringLiteral("desktop-file-validate"), {file});
    p.waitForFinished();
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    return p.exitCode() == 0 && out.isEmpty() ? QString() : out + QStringLiteral(" (exit %1)").arg(p.exitCode());
}

class Shortcuts : public InstallerWorld {
protected:
    void SetUp() override
    {
        InstallerWorld::SetUp();
        // The closing slash matters, since the tests append file names directly. The blank in the
        // folder name is what makes quoting in Exec necessary.
        setup.InstallFolder = path(QStringLiteral("prefix/Vantrel 4/"));
        setup.Exename = QStringLiteral("Vantrel");
        setup.AppName = QStringLiteral("Vantrel 4");
        // Two arguments, -q and a b; the inner quotes keep the second one whole.
        setup.ExeArguments = QStringLiteral("-q \"a b\"");
        setup.StartMenuRoot = path(QStringLiteral("data/applications/Vantrel 4/"));
        QDir().mkpath(setup.StartMenuRoot);
        QDir().mkpath(setup.InstallFolder);
        const QString exe = dir.write(QStringLiteral("prefix/Vantrel 4/Vantrel"), "#!/bin/sh\n");
        // Qt spells permissions in hexadecimal, one digit each for owner, current user, group and
        // others: 7, 7, 5, 5 corresponds to Unix mode 0755.
        QFile::setPermissions(exe, QFileDevice::Permissions(0x7755));
    }
    ShortcutSetup setup;
};

TEST_F(Shortcuts, ShortcutFileNamesGoOnTheDesktopUnlessAbsolute)
{
    // A bare name gets the desktop folder in front and .desktop behind, and a leading backslash is
    // dropped. An absolute path stays untouched, capital suffix included. In my.desktopfile the
    // suffix is only the start of a longer word, so .desktop is still added.
    const QString desktop = path(QStringLiteral("home/Desktop/"));
    const struct {
        const char* name;
        bool allUsers;
        QString expected;
    } cases[] = {
        {"Vantrel", false, desktop + "Vantrel.desktop"},
        {"\\Vantrel", false, desktop + "Vantrel.desktop"},
        {"/menu/Vantrel.desktop", false, "/menu/Vantrel.desktop"},
        {"/menu/Vantrel.DESKTOP", false, "/menu/Vantrel.DESKTOP"},
        {"my.desktopfile", false, desktop + "my.desktopfile.desktop"},
        {"Vantrel", true, ""}, // no desktop shared by all users: no relative path either
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutFileName(setup, QLatin1String(c.name), c.allUsers), c.expected) << c.name;

    // The setting changes between calls in one test, so the answer has to follow the file as it is
    // now. $HOME stands for the test's home.
    dir.write(QStringLiteral("config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(ShortcutFileName(setup, QStringLiteral("V"), false), path(QStringLiteral("home/Schreibtisch/V.desktop")));
    // Desktop from the user information outranks user-dirs.dirs, while AllUserDesktop has no
    // effect.
    setup.UserInfo.Add(QStringLiteral("Desktop=/home/alice/Desktop/"));
    setup.UserInfo.Add(QStringLiteral("AllUserDesktop=/srv/desk/"));
    EXPECT_EQ(ShortcutFileName(setup, QStringLiteral("V"), false), QStringLiteral("/home/alice/Desktop/V.desktop"));
    EXPECT_EQ(ShortcutFileName(setup, QStringLiteral("V"), true), QString()) << "every user's desktop is never the file's";
    // AllUserPrograms is ignored in the same way: the shared menu folder stays the one under
    // common.
    setup.UserInfo.Add(QStringLiteral("AllUserPrograms=/srv/menu/"));
    EXPECT_EQ(GetAllUsersProgramsFolder(setup), path(QStringLiteral("common/applications/")));
}

TEST_F(Shortcuts, TheProductShortcutIsAValidLauncherWithItsArguments)
{
    ASSERT_TRUE(MakeShortCut(setup, QStringLiteral("Vantrel 4"), false));
    const QString file = path(QStringLiteral("home/Desktop/Vantrel 4.desktop"));
    EXPECT_TRUE(QFileInfo(file).isExecutable()) << "desktops launch only executable entries";
    QStringList arguments;
    // The value is split back into arguments before comparing, so the test checks what would be
    // started and not one way of quoting. The program path contains blanks and must still come out
    // as a single item.
    ASSERT_TRUE(plat::splitExecValue(plat::readDesktopEntryValue(file, QStringLiteral("Exec")), arguments));
    EXPECT_EQ(arguments, (QStringList{setup.InstallFolder + "Vantrel", "-q", "a b"}));
    EXPECT_EQ(plat::readDesktopEntryValue(file, QStringLiteral("Path")), path(QStringLiteral("prefix/Vantrel 4")));
    EXPECT_EQ(plat::readDesktopEntryValue(file, QStringLiteral("Categories")), QStringLiteral("Office;Database;"));
    EXPECT_EQ(plat::readDesktopEntryValue(file, QStringLiteral("Icon")), QString()) << "no icon in the installation";
    dir.write(QStringLiteral("prefix/Vantrel 4/Vantrel.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // The second call writes the same file again, now with the picture in place, so Icon has to
    // reflect the folder at the time of the call.
    ASSERT_TRUE(MakeShortCut(setup, QStringLiteral("Vantrel 4"), false));
    EXPECT_EQ(plat::readDesktopEntryValue(file, QStringLiteral("Icon")), path(QStringLiteral("prefix/Vantrel 4/Vantrel.svg")));
    EXPECT_TRUE(InstallLogText().contains(QStringLiteral("MakeShortCut(Vantrel 4)\r\nMakeShortCut: OK\r\n")));
    if (!qztest::haveJudge("desktop-file-validate"))
        return;
    EXPECT_EQ(validate(file), QString());
}

TEST_F(Shortcuts, StartMenuEntriesSplitTheUninstallCommandAndSkipMissingTargets)
{
    const QString remover = dir.write(QStringLiteral("sys/QzRemove"), "#!/bin/sh\n");
    QFile::setPermissions(remover, QFileDevice::Permissions(0x7755));
    const QString manual = dir.write(QStringLiteral("prefix/Vantrel 4/Manual.pdf"), "%PDF");
    // setup keeps a plain pointer to this local object, so the pointer is set back to null further
    // down.
    TInstaller record(setup.AppName, setup.InstallFolder);
    setup.Installer = &record;

    AddToStartMenu(setup, UninstallCommand(setup.InstallFolder, setup.AppName), QStringLiteral("Uninstall"), false);
    AddToStartMenu(setup, manual, QStringLiteral("Manual"), false);
    AddToStartMenu(setup, path(QStringLiteral("prefix/Vantrel 4/Missing.txt")), QStringLiteral("Missing"), false);

    const QString uninstall = setup.StartMenuRoot + QStringLiteral("Uninstall.desktop");
    QStringList arguments;
    ASSERT_TRUE(plat::splitExecValue(plat::readDesktopEntryValue(uninstall, QStringLiteral("Exec")), arguments));
    // Product name and checksum form one argument, blanks and brackets included, so splitting
    // gives two items and not four.
    EXPECT_EQ(arguments, (QStringList{remover, QStringLiteral("Vantrel 4 [") + FolderChecksum(setup.InstallFolder) + "]"}));
    const QString link = setup.StartMenuRoot + QStringLiteral("Manual.desktop");
    EXPECT_EQ(plat::readDesktopEntryValue(link, QStringLiteral("Type")), QStringLiteral("Link"));
    EXPECT_FALSE(QFileInfo::exists(setup.StartMenuRoot + QStringLiteral("Missing.desktop")));
    // Uninstall and Manual are recorded; the missing target adds nothing, hence 2.
    EXPECT_EQ(record.Files.size(), 2);
    record.Changed = false;

    // An unknown menu root writes nothing rather than a relative path.
    setup.StartMenuRoot.clear();
    setup.Installer = nullptr;
    AddToStartMenu(setup, manual, QStringLiteral("Nowhere"), false);
    // With the root empty, root plus name would be just Nowhere.desktop, a file in the current
    // working directory.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Nowhere.desktop")));

    if (!qztest::haveJudge("desktop-file-validate"))
        return;
    EXPECT_EQ(validate(uninstall), QString());
    EXPECT_EQ(validate(link), QString());
}

} // namespace
