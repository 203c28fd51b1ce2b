// The desktop and system layer under the installer: folders and their
// overrides, canonical containment, free space, DOS time stamps in two
// time zones, the system's release and the invoking user.

#include "InstallerFixture.h"
#include "Component.h"
#include "SetupConfirm.h"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Desktop = InstallerWorld;

TEST_F(Desktop, EveryRootFollowsTheEnvironment)
{
    EXPECT_EQ(plat::homeFolder(), path(QStringLiteral("home/")));
    EXPECT_EQ(plat::userDesktopFolder(), path(QStringLiteral("home/Desktop/")));
    EXPECT_EQ(plat::userApplicationsFolder(), path(QStringLiteral("data/applications/")));
    EXPECT_EQ(plat::commonApplicationsFolder(), path(QStringLiteral("common/applications/")));
    EXPECT_EQ(plat::programFilesFolder(), path(QStringLiteral("prefix/")));
    EXPECT_EQ(plat::systemFolder(), path(QStringLiteral("sys/")));
    EXPECT_EQ(plat::commonDesktopFolder(), QString());

    const struct {
        const char* line;
        QString expected;
    } desktops[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"", path(QStringLiteral("home/Bureau/"))},
        {"XDG_DESKTOP_DIR=\"/srv/desk\"", QStringLiteral("/srv/desk/")},
        {"XDG_DESKTOP_DIR=\"relative\"", path(QStringLiteral("home/Desktop/"))},
        {"# XDG_DESKTOP_DIR=\"/no\"", path(QStringLiteral("home/Desktop/"))},
    };
    for (const auto& d : desktops) {
        dir.write(QStringLiteral("config/user-dirs.dirs"), QByteArray("XDG_MUSIC_DIR=\"$HOME/M\"\n") + d.line + "\n");
        EXPECT_EQ(plat::userDesktopFolder(), d.expected) << d.line;
    }

    // A relative root is ignored and the default takes its place, never a
    // folder below wherever the program was started.
    qztest::ScopedEnv data{"XDG_DATA_HOME", "share"};
    qztest::ScopedEnv common{"QVX_COMMON_DATA", "common"};
    EXPECT_EQ(plat::userApplicationsFolder(), path(QStringLiteral("home/.local/share/applications/")));
    EXPECT_EQ(plat::commonApplicationsFolder(), QStringLiteral("/usr/local/share/applications/"));
}

TEST_F(Desktop, InsideIsJudgedOnCanonicalPaths)
{
    QDir().mkpath(path(QStringLiteral("kit/sub")));
    QFile::link(path(QStringLiteral("kit")), path(QStringLiteral("prefix/link")));
    const struct {
        QString path;
        QString base;
        bool inside;
    } cases[] = {
        {path(QStringLiteral("kit/sub/new/folder")), path(QStringLiteral("kit")), true},
        {path(QStringLiteral("kit")), path(QStringLiteral("kit/")), true},
        {path(QStringLiteral("prefix/link/x")), path(QStringLiteral("kit")), true},   // through a link
        {path(QStringLiteral("prefix/../kit/x")), path(QStringLiteral("kit")), true}, // through ".."
        {path(QStringLiteral("kit/../prefix")), path(QStringLiteral("kit")), false},
        {path(QStringLiteral("kit2")), path(QStringLiteral("kit")), false},          // a prefix of the name only
        {path(QStringLiteral("Kit/x")), path(QStringLiteral("kit")), false},         // case counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::isPathInside(c.path, c.base), c.inside) << c.path.toStdString();
}

TEST_F(Desktop, FreeSpaceIsAskedOfTheNearestExistingFolder)
{
    const int64_t here = plat::freeDiskSpace(dir.path());
    EXPECT_GT(here, 0);
    const int64_t below = plat::freeDiskSpace(path(QStringLiteral("not/yet/made")));
    EXPECT_GT(below, 0);
    EXPECT_LT(std::abs(below - here), int64_t(64) << 20);
}

TEST(DosTime, PackingAndStampsHoldInEveryZone)
{
    EXPECT_EQ(plat::packDosDateTime(2024, 6, 15, 0, 0, 0), 1489960960);
    EXPECT_EQ(plat::packDosDateTime(1979, 12, 31, 0, 0, 0), -1);
    EXPECT_EQ(plat::dosTimeOfDaySeconds(plat::packDosDateTime(2024, 6, 15, 14, 23, 11)), 14 * 3600 + 23 * 60 + 10);
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        ScopedTimeZone tz(zone);
        qztest::TempDir dir;
        const QString file = dir.write(QStringLiteral("f"), "x");
        const struct {
            int y, mo, d, h, mi, s;
        } stamps[] = {{2024, 6, 15, 0, 0, 0}, {2024, 3, 31, 0, 0, 0}, {2024, 10, 27, 23, 0, 0}, {2107, 12, 31, 23, 59, 58}};
        for (const auto& t : stamps) {
            const int32_t dos = plat::packDosDateTime(t.y, t.mo, t.d, t.h, t.mi, t.s);
            ASSERT_TRUE(plat::setFileDosDateTime(file, dos)) << zone;
            EXPECT_EQ(plat::fileDosDateTime(file), dos) << zone << " " << t.y << "-" << t.mo << "-" << t.d;
            EXPECT_EQ(timeOfDay(file).right(8), QString::asprintf("%02d:%02d:%02d", t.h, t.mi, t.s)) << zone;
        }
        EXPECT_EQ(plat::fileDosDateTime(dir.file(QStringLiteral("missing"))), -1);
    }
}

TEST_F(Desktop, TheReleaseFileAndTheInvokingUser)
{
    const QString release = dir.write(QStringLiteral("os-release"),
                                      "# comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVARIANT_ID=server\n"
                                      "PRETTY_NAME='Say \\\"hi\\\"'\nbroken line\n");
    qztest::ScopedEnv file{"QVX_OS_RELEASE", release.toUtf8()};
    const auto values = plat::readOsRelease();
    EXPECT_EQ(values.value(QStringLiteral("NAME")), QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(values.value(QStringLiteral("PRETTY_NAME")), QStringLiteral("Say \"hi\""));
    EXPECT_EQ(plat::osDescription(), QStringLiteral("Debian GNU/Linux 12 (server)"));

    EXPECT_EQ(plat::invokingUid(), getuid());
    {
        qztest::ScopedEnv sudo{"SUDO_UID", "4242"};
        EXPECT_EQ(plat::invokingUid(), uid_t(4242));
        qztest::ScopedEnv pkexec{"PKEXEC_UID", "65534"};
        EXPECT_EQ(plat::invokingUid(), uid_t(65534)) << "pkexec's user comes first";
        if (plat::isElevated()) {
            // As root for somebody else, the user's part runs in a process
            // that has become the user for good, with the user's folders
            // and nothing of root's environment: what it makes is the
            // user's, a folder only root may write stays closed, and there
            // is no way back to root.
            const QString mine = dir.file(QStringLiteral("theirs"));
            QDir().mkpath(mine);
            ASSERT_EQ(chown(QFile::encodeName(mine).constData(), 65534, 65534), 0);
            QDir().mkpath(dir.file(QStringLiteral("roots")));
            chmod(QFile::encodeName(dir.path()).constData(), 0755);
            qztest::ScopedEnv config{"XDG_CONFIG_HOME", "/root/elsewhere"};
            qztest::ScopedEnv fonts{"FONTCONFIG_FILE", "/root/fonts.conf"};
            EXPECT_EQ(plat::xdgConfigHome(), plat::homeFolder() + QStringLiteral(".config/")) << "the account's, not the environment's";
            QByteArray reply;
            EXPECT_TRUE(plat::runAsInvokingUser(
                [&](QByteArray& out) {
                    out = QByteArray::number(geteuid()) + ' ' + QByteArray::number(getegid()) + ' ' + qgetenv("XDG_CONFIG_HOME") + ' '
                          + QByteArray::number(qEnvironmentVariableIsSet("FONTCONFIG_FILE")) + ' '
                          + QByteArray::number(setuid(0) == 0 || seteuid(0) == 0) + ' '
                          + QByteArray::number(QDir().mkpath(mine + QStringLiteral("/a/b"))) + ' '
                          + QByteArray::number(QDir().mkpath(dir.file(QStringLiteral("roots/x"))));
                    return true;
                },
                &reply));
            const passwd* nobody = getpwuid(65534);
            ASSERT_NE(nobody, nullptr);
            EXPECT_EQ(reply, "65534 " + QByteArray::number(nobody->pw_gid) + ' ' + QByteArray(nobody->pw_dir) + "/.config 0 0 1 0");
            EXPECT_EQ(geteuid(), uid_t(0));
            struct stat st {};
            ASSERT_EQ(stat(QFile::encodeName(mine + QStringLiteral("/a")).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, uid_t(65534)) << "every level made belongs to the user";
            EXPECT_FALSE(plat::runAsInvokingUser([](QByteArray&) { return false; })) << "the part's failure comes back";
        }
    }
    EXPECT_EQ(plat::dosErrorCodeOfErrno(ETXTBSY), 32);
    EXPECT_EQ(plat::dosErrorCodeOfErrno(ENOSPC), 101);
}

// The running-copy check asks only about the program an installation
// replaces: the same program file name in another folder runs on unasked.
TEST_F(Desktop, ARunningCopyCountsOnlyInTheFolderBeingReplaced)
{
    QDir().mkpath(dir.file(QStringLiteral("elsewhere")));
    QDir().mkpath(dir.file(QStringLiteral("install")));
    const QString other = dir.file(QStringLiteral("elsewhere/Vantrel"));
    const QString ours = dir.file(QStringLiteral("install/Vantrel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), other));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), ours));
    QProcess running;
    running.start(other, {QStringLiteral("300")});
    ASSERT_TRUE(running.waitForStarted());
    EXPECT_TRUE(plat::isProgramRunning(other));
    EXPECT_FALSE(plat::isProgramRunning(ours));
    EXPECT_FALSE(plat::isProgramRunning(dir.file(QStringLiteral("install/../install/Vantrel"))));
    EXPECT_TRUE(plat::isProgramRunning(dir.file(QStringLiteral("install/../elsewhere/Vantrel"))));
    running.kill();
    running.waitForFinished();
}

TEST_F(Desktop, WhoControlsAFolder)
{
    const QString mine = dir.file(QStringLiteral("mine"));
    const QString open = dir.file(QStringLiteral("open"));
    const QString sticky = dir.file(QStringLiteral("sticky"));
    for (const QString& f : {mine, open, sticky})
        QDir().mkpath(f);
    chmod(QFile::encodeName(open).constData(), 0777);
    chmod(QFile::encodeName(sticky).constData(), 01777);
    QFile::link(mine, dir.file(QStringLiteral("link")));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(QFile::encodeName(mine).constData(), 65534, 65534), 0);
        EXPECT_EQ(plat::controllingUser(mine + QStringLiteral("/not/yet")), uid_t(65534));
        EXPECT_EQ(plat::controllingUser(dir.file(QStringLiteral("link/x"))), uid_t(65534)) << "links are followed";
        EXPECT_EQ(plat::controllingUser(open + QStringLiteral("/x")), uid_t(-1));
        EXPECT_EQ(plat::controllingUser(sticky + QStringLiteral("/x")), uid_t(0));
        EXPECT_EQ(plat::controllingUser(QStringLiteral("/usr/lib/x")), uid_t(0));
        // A user's link is the user's, wherever it leads: its owner is asked
        // before it is followed.
        const QString usersLink = mine + QStringLiteral("/lnk");
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/lib"), usersLink));
        ASSERT_EQ(lchown(QFile::encodeName(usersLink).constData(), 65534, 65534), 0);
        const QString rootsLinkToUsers = dir.file(QStringLiteral("roots-link"));
        ASSERT_TRUE(QFile::link(usersLink, rootsLinkToUsers));
        for (const QString& through : {usersLink, usersLink + QStringLiteral("/x"), rootsLinkToUsers + QStringLiteral("/x")})
            EXPECT_EQ(plat::controllingUser(through), uid_t(65534)) << through.toStdString();
    } else {
        EXPECT_EQ(plat::controllingUser(mine), getuid());
    }
}

// Root's writes go along a path opened one component at a time from "/":
// missing folders are made (and noted), a link or a folder another user
// can change ends the walk before anything is made below it.
TEST_F(Desktop, RootOpensOnlyPathsNoOtherUserCanChange)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "root's walk is tried as root only";
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString roots = dir.file(QStringLiteral("roots"));
    const QString users = dir.file(QStringLiteral("users"));
    const QString open = dir.file(QStringLiteral("open"));
    for (const QString& f : {roots, users, open})
        QDir().mkpath(f);
    ASSERT_EQ(chown(QFile::encodeName(users).constData(), 65534, 65534), 0);
    chmod(QFile::encodeName(open).constData(), 0777);
    const QString usersLink = users + QStringLiteral("/lnk");
    ASSERT_TRUE(QFile::link(roots, usersLink));
    ASSERT_EQ(lchown(QFile::encodeName(usersLink).constData(), 65534, 65534), 0);

    QStringList made;
    QString why;
    const int fd = plat::openTrustedFolder(roots + QStringLiteral("/a/b"), true, &made, &why);
    EXPECT_GE(fd, 0) << why.toStdString();
    if (fd >= 0)
        close(fd);
    EXPECT_EQ(made, (QStringList{roots + QStringLiteral("/a/"), roots + QStringLiteral("/a/b/")}));
    made.clear();
    for (const QString& refused : {usersLink + QStringLiteral("/c"), users + QStringLiteral("/d"), open + QStringLiteral("/e")}) {
        why.clear();
        EXPECT_EQ(plat::openTrustedFolder(refused, true, &made, &why), -1) << refused.toStdString();
        EXPECT_TRUE(why.contains(QStringLiteral("can be changed by users other than root"))) << why.toStdString();
        EXPECT_FALSE(plat::makePath(refused, &made)) << refused.toStdString();
    }
    EXPECT_EQ(made, QStringList());
    EXPECT_FALSE(QFileInfo::exists(roots + QStringLiteral("/c")));
    EXPECT_FALSE(QFileInfo::exists(users + QStringLiteral("/d")));
    EXPECT_EQ(plat::openTrustedFolder(roots + QStringLiteral("/missing"), false, nullptr, &why), -1);
    EXPECT_FALSE(QFileInfo::exists(roots + QStringLiteral("/missing")));
}

// Every file root writes (menu entries, the file type's files, uninstall.ini,
// the uninstaller) goes through a folder root's walk opened: a user's link in
// the path, however late it was planted, leads no write anywhere, and a
// user's link at the name itself is replaced, never written through.
TEST_F(Desktop, RootWritesNoFileThroughALinkOfAUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "root's writes are tried as root only";
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString roots = dir.file(QStringLiteral("roots"));
    const QString users = dir.file(QStringLiteral("users"));
    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    for (const QString& f : {roots, users, elsewhere})
        QDir().mkpath(f);
    ASSERT_EQ(chown(QFile::encodeName(users).constData(), 65534, 65534), 0);
    const auto usersLink = [](const QString& at, const QString& to) {
        QFile::remove(at);
        return QFile::link(to, at) && lchown(QFile::encodeName(at).constData(), 65534, 65534) == 0;
    };
    // The link a user planted in the folder path, and one at the name.
    const QString throughLink = users + QStringLiteral("/lnk");
    ASSERT_TRUE(usersLink(throughLink, elsewhere));
    const QString victim = elsewhere + QStringLiteral("/victim");

    TInstaller record(QStringLiteral("App"), roots + QLatin1Char('/'));
    const QString uninstaller = dir.write(QStringLiteral("kit/QzRemove"), "uninstaller");
    stampFile(uninstaller, 2030, 1, 1, 0, 0, 0);
    const struct {
        const char* writer;
        std::function<bool(const QString& folder, const QString& name)> write;
    } writers[] = {
        {"plat::writeFileWhole", [](const QString& f, const QString& n) { return plat::writeFileWhole(f + n, "x", 0644); }},
        {"menu entry", [](const QString& f, const QString& n) {
             return plat::writeDesktopEntry(f + n, {QStringLiteral("Type=Link"), QStringLiteral("Name=x")}, true);
         }},
        {"uninstall.ini", [&](const QString& f, const QString& n) { return WriteUninstallIni(record, f + n); }},
        {"the uninstaller", [&](const QString& f, const QString& n) {
             qztest::ScopedEnv system{"QVX_SYSTEM_DIR", f.toUtf8()};
             if (n != QLatin1String(UninstallerName))
                 return false;
             record.CopyUninstaller(uninstaller);
             return QFileInfo(f + n).isFile();
         }},
    };
    for (const auto& w : writers) {
        QFile::remove(victim);
        dir.write(QStringLiteral("elsewhere/victim"), "untouched");
        QFile::remove(elsewhere + QLatin1Char('/') + QLatin1String(UninstallerName));
        EXPECT_FALSE(w.write(throughLink + QLatin1Char('/'), QLatin1String(UninstallerName))) << w.writer;
        EXPECT_FALSE(QFileInfo::exists(elsewhere + QLatin1Char('/') + QLatin1String(UninstallerName))) << w.writer;
        const QString planted = roots + QLatin1Char('/') + QLatin1String(UninstallerName);
        ASSERT_TRUE(usersLink(planted, victim));
        EXPECT_TRUE(w.write(roots + QLatin1Char('/'), QLatin1String(UninstallerName))) << w.writer;
        EXPECT_EQ(dir.read(QStringLiteral("elsewhere/victim")), QByteArray("untouched")) << w.writer;
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(planted).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0) << w.writer << ": the link is replaced by root's file";
        QFile::remove(planted);
    }
    EXPECT_EQ(QDir(roots).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
        << "no temporary is left";
}

TEST(SetupConfirmForm, TheDialogFitsItsQuestion)
{
    TSetupConfirmForm form;
    EXPECT_EQ(form.size(), QSize(395, 212));
    const QString question = QStringLiteral("File \"Preferences/a very long name of a changed file.ini\" has changed.\r\n\r\nWhat do you want to do?");
    form.SetQuestion(question);
    EXPECT_EQ(form.width(), form.InfoLabel->x() + form.InfoLabel->width() + 32);
    EXPECT_EQ(plat::tagOf(form.InfoLabel), 990);
    EXPECT_TRUE(form.ContinueButton->isDefault());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Confirm"));
    for (const char* name : {"OverWriteButton", "KeepButton", "DontAskAgainButton", "ContinueButton", "InfoImage", "InfoLabel"})
        EXPECT_NE(form.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
}

} // namespace
