// The hand-over between the start-up program and the installer: the
// private user information file, who the installer trusts with it, the
// start-up program against a stub installer, and the elevator's command.

#include "InstallerFixture.h"
#include "Installer.h"
#include "UserHandover.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat looks at the path itself, so a link is not followed to its target. The mask drops the file
// type and keeps the permission bits, and a failed call gives 0, which matches neither 0700 nor
// 0600.
mode_t modeOf(const QString& path)
{
    struct stat st{};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class Handover : public InstallerWorld {};

TEST_F(Handover, UserInfoGoesIntoAFreshPrivateFolder)
{
    const QString tmp = path(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    // The desktop goes in without a closing slash and the menu folder with one; the text compared
    // below has exactly one on both.
    const QString first = WriteUserInfoFile(tmp, QStringLiteral("ann"), path(QStringLiteral("home/My Desktop")),
                                            path(QStringLiteral("data/applications/")));
    const QString second = WriteUserInfoFile(tmp, QStringLiteral("ann"), QString(), QString());
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(QFileInfo(first).path(), QFileInfo(second).path()) << "every run gets its own folder";
    EXPECT_EQ(modeOf(QFileInfo(first).path()), mode_t(0700));
    EXPECT_EQ(modeOf(first), mode_t(0600));
    EXPECT_EQ(dir.read(QStringLiteral("tmp/") + QFileInfo(first).dir().dirName() + QStringLiteral("/userinfo.ini")),
              "User=ann\r\nDesktop=" + path(QStringLiteral("home/My Desktop/")).toUtf8() + "\r\nPrograms="
                  + path(QStringLiteral("data/applications/")).toUtf8() + "\r\n");
    RemoveUserInfoFile(first);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(first).path()));
    EXPECT_TRUE(WriteUserInfoFile(path(QStringLiteral("missing")), QStringLiteral("ann"), QString(), QString()).isEmpty());
}

TEST_F(Handover, InstallerTrustsOnlyTheInvokingUsersOwnFile)
{
    const QString desktop = path(QStringLiteral("home/Desktop/"));
    const QString programs = path(QStringLiteral("data/applications/"));
    struct Case {
        const char* what;
        // Damages one property of a freshly written file, so a refusal can be traced to that
        // property alone.
        std::function<void(const QString& file)> spoil;
        bool trusted;
    } cases[] = {
        {"as written", [](const QString&) {}, true},
        {"writable by others", [](const QString& f) { chmod(QFile::encodeName(f).constData(), 0666); }, false},
        {"folder open to others",
         [](const QString& f) { chmod(QFile::encodeName(QFileInfo(f).path()).constData(), 0777); }, false},
        {"a link to the file",
         [](const QString& f) {
             const QString real = QFileInfo(f).path() + QStringLiteral("/real.ini");
             QFile::rename(f, real);
             QFile::link(real, f);
         },
         false},
        {"another owner",
         [](const QString& f) {
             // Only root can give a file away. Other users leave the file alone and change the
             // expected owner instead, by naming uid 65534 as the one who called pkexec.
             if (geteuid() == 0)
                 (void)!chown(QFile::encodeName(f).constData(), 65534, 65534);
             else
                 qputenv("PKEXEC_UID", "65534");
         },
         false},
    };
    for (const Case& c : cases) {
        const QString file = WriteUserInfoFile(dir.path(), QStringLiteral("ann"), desktop, programs);
        ASSERT_FALSE(file.isEmpty());
        c.spoil(file);
        QString why;
        const TStringList info = LoadTrustedUserInfo(file, &why);
        // Reset straight after the load, before the checks, so that the made-up uid does not reach
        // later tests in this process.
        qputenv("PKEXEC_UID", QByteArray());
        EXPECT_EQ(info.Values(QStringLiteral("Desktop")), c.trusted ? desktop : QString()) << c.what;
        EXPECT_EQ(info.Values(QStringLiteral("User")), c.trusted ? QStringLiteral("ann") : QString()) << c.what;
        EXPECT_EQ(why.isEmpty(), c.trusted) << c.what << ": " << why.toStdString();
    }
}

TEST_F(Handover, FoldersOutsideTheUsersHomeAreDropped)
{
    // The second path begins with the home folder as text but resolves to data/applications beside
    // it, so comparing prefixes alone would let it through. Both lines go, yet the file itself
    // stays accepted and User survives.
    const QString file = WriteUserInfoFile(dir.path(), QStringLiteral("ann"), QStringLiteral("/etc/xdg/autostart"),
                                           path(QStringLiteral("home/../data/applications")));
    const TStringList info = LoadTrustedUserInfo(file);
    EXPECT_EQ(info.Values(QStringLiteral("User")), QStringLiteral("ann"));
    EXPECT_TRUE(info.Values(QStringLiteral("Desktop")).isEmpty());
    EXPECT_TRUE(info.Values(QStringLiteral("Programs")).isEmpty()) << "\"..\" leads out of the home";
}

// What the installer does not take from the file it says: a file too large
// for its three lines is refused for its size, and every line left out is
// named in the install log.
TEST_F(Handover, RefusedFilesAndDroppedLinesSayWhy)
{
    const QString large = WriteUserInfoFile(dir.path(), QStringLiteral("ann"), QString(), QString());
    QFile grow(large);
    ASSERT_TRUE(grow.open(QIODevice::Append));
    // Adds 71680 bytes to a file that is otherwise in order, with owner and mode unchanged, so
    // size is the only ground for refusal. The intact User line is lost too.
    grow.write(QByteArray(70 * 1024, 'x'));
    grow.close();
    QString why;
    EXPECT_TRUE(LoadTrustedUserInfo(large, &why).Text().isEmpty());
    EXPECT_TRUE(why.contains(QStringLiteral("larger than"))) << why.toStdString();

    // One folder outside the home and one relative path; the two lines added below are dropped as
    // well, though AllUserDesktop points into the home.
    const QString file = WriteUserInfoFile(dir.path(), QStringLiteral("ann"), QStringLiteral("/etc/xdg/autostart"),
                                           QStringLiteral("relative/apps"));
    QFile more(file);
    ASSERT_TRUE(more.open(QIODevice::Append));
    more.write("AllUserDesktop=" + path(QStringLiteral("home/d/")).toUtf8() + "\r\nAllUserPrograms=/tmp/p/\r\n");
    more.close();
    // The log is emptied and the reason reset, so that the checks below see this load only.
    ClearInstallLog();
    why.clear();
    const TStringList info = LoadTrustedUserInfo(file, &why);
    // Dropped lines do not count as a refusal: they appear in the log while the reason stays
    // empty.
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    EXPECT_EQ(info.Values(QStringLiteral("User")), QStringLiteral("ann"));
    for (const char* name : {"Desktop", "Programs", "AllUserDesktop", "AllUserPrograms"}) {
        EXPECT_TRUE(info.Values(QLatin1String(name)).isEmpty()) << name;
        // The blank after the name ends it, so a longer name with the same beginning cannot match.
        EXPECT_TRUE(InstallLogText().contains(QStringLiteral("UserDatafile: line dropped: ") + QLatin1String(name) + QStringLiteral(" ")))
            << name << ": " << InstallLogText().toStdString();
    }
}

TEST_F(Handover, ElevatedCommandLineHandsOnTheSession)
{
    qztest::ScopedEnv elevator("QVX_ELEVATE_CMD", "/opt/stub --keep");
    qztest::ScopedEnv display("DISPLAY", ":42");
    const QStringList line = ElevatedCommandLine(QStringLiteral("/kit/Gorlan"), {QStringLiteral("file=/t/u i.ini")});
    ASSERT_GE(line.size(), 6);
    EXPECT_EQ(line.mid(0, 4), (QStringList{QStringLiteral("/opt/stub"), QStringLiteral("--keep"), QStringLiteral("/usr/bin/env"),
                                           QStringLiteral("QVX_ELEVATED=1")}));
    EXPECT_TRUE(line.contains(QStringLiteral("DISPLAY=:42")));
    // Nothing that chooses where root works goes along: not the user's
    // folders, stores or roots, nor the window system's platform.
    qztest::ScopedEnv platform("QT_QPA_PLATFORM", "vnc:port=5900");
    const QStringList again = ElevatedCommandLine(QStringLiteral("/kit/Gorlan"), {});
    // Matching from the start and up to the equals sign tests whole names: HOME= does not hit an
    // entry such as XDG_CONFIG_HOME=/x.
    for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=", "QUORVEX_REGISTRY_DIR=",
                             "QVX_PROGRAM_FILES=", "QVX_COMMON_DATA=", "QT_QPA_PLATFORM="})
        EXPECT_FALSE(std::any_of(again.begin(), again.end(), [&](const QString& a) { return a.startsWith(QLatin1String(name)); }))
            << name;
    // env takes NAME=value words as settings until it meets the command. The program must
    // therefore come before the file= argument, or env would swallow it.
    EXPECT_EQ(line.mid(line.size() - 2), (QStringList{QStringLiteral("/kit/Gorlan"), QStringLiteral("file=/t/u i.ini")}));
    // The marker that env sets in the line above is what stops a second round.
    qztest::ScopedEnv elevated("QVX_ELEVATED", "1");
    EXPECT_FALSE(ShouldElevate()) << "an elevator that gave no root rights never starts another round";
}

// A program started after the installation has streams of its own: a
// script that reads the installer's output is not kept waiting by it.
TEST_F(Handover, AStartedProgramGetsItsOwnStreams)
{
    const QString out = path(QStringLiteral("streams.txt"));
    // $$ is the script's own process. The command substitution runs with a pipe as its output, so
    // asking about that process instead would give the wrong answer. The text goes to a .tmp file
    // first and is renamed, so the waiting loop never finds a half-written result.
    const QString script = dir.write(QStringLiteral("probe"), "#!/bin/sh\no=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                                                  "echo \"$o\" > '" + out.toUtf8() + ".tmp'\nmv '" + out.toUtf8() + ".tmp' '" + out.toUtf8() + "'\n");
    QFile::setPermissions(script, QFileDevice::Permissions(0x7755));
    ASSERT_TRUE(StartAsInvokingUser(script, {}));
    for (int i = 0; i < 600 && !QFileInfo::exists(out); ++i)
        QThread::msleep(50);
    EXPECT_EQ(dir.read(QStringLiteral("streams.txt")), QByteArray("/dev/null\n/dev/null\n/dev/null\n")) << "waited for the probe to write";
}

// The start-up program beside a stub installer that records what it got
// and ends with 5.
TEST_F(Handover, SetupHandsTheFileToTheInstallerAndPassesItsExitCodeOn)
{
    const QString setup = qztest::binaryDir() + QStringLiteral("/bin/setup");
    ASSERT_TRUE(QFileInfo(setup).isExecutable()) << setup.toStdString();
    const QString kit = path(QStringLiteral("stubkit"));
    QDir().mkpath(kit);
    QDir().mkpath(path(QStringLiteral("tmp")));
    // The real program is copied beside the stub, because it starts the Gorlan in its own folder.
    ASSERT_TRUE(QFile::copy(setup, kit + QStringLiteral("/setup")));
    const QString out = path(QStringLiteral("out.txt"));
    dir.write(QStringLiteral("stubkit/Gorlan"),
              "#!/bin/sh\n"
              "f=\"${1#file=}\"\n"
              "{ echo \"argc=$#\"; echo \"arg=$1\"; stat -c '%a %u' \"$(dirname \"$f\")\"; cat \"$f\"; } > '"
                  + out.toUtf8() + "'\n"
                                   "sleep 0.3\nexit 5\n");
    QFile::setPermissions(kit + QStringLiteral("/Gorlan"), QFileDevice::Permissions(0x7755));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    // A leak report at exit would replace the exit code that this test compares.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    dir.write(QStringLiteral("config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/My Desk\"\n");
    run.setProcessEnvironment(env);
    run.start(kit + QStringLiteral("/setup"), {});
    ASSERT_TRUE(run.waitForFinished(qztest::kHangLimitMs));
    EXPECT_EQ(run.exitCode(), 5) << run.readAllStandardError().toStdString();
    // Splitting at the newline leaves the carriage return on the lines copied from the file, while
    // the stub's own lines have none.
    const QList<QByteArray> lines = dir.read(QStringLiteral("out.txt")).split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "argc=1");
    EXPECT_TRUE(lines[1].startsWith("arg=file=" + path(QStringLiteral("tmp/qzsetup-")).toUtf8()));
    EXPECT_TRUE(lines[1].endsWith("/userinfo.ini"));
    EXPECT_EQ(lines[2], "700 " + QByteArray::number(geteuid()));
    // The name depends on the account running the test, so only the frame of the line is checked.
    EXPECT_TRUE(lines[3].startsWith("User=") && lines[3].endsWith('\r'));
    EXPECT_EQ(lines[4], "Desktop=" + path(QStringLiteral("home/My Desk/")).toUtf8() + "\r") << "a folder with a blank stays whole";
    EXPECT_EQ(lines[5], "Programs=" + path(QStringLiteral("data/applications/")).toUtf8() + "\r");
    EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty()) << "the file and its folder are gone after the wait";
}

} // namespace
