// The kit end to end: setup starts Gorlan, which goes through a stub
// elevator and installs silently into a temporary prefix; then the same
// kit again over it, keeping the file the user changed.

#include "InstallerFixture.h"
#include "Judges.h"
#include "Registry.h"
#include "Translations.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {

class GorlanProgram : public InstallerWorld {
protected:
    void SetUp() override
    {
        InstallerWorld::SetUp();
        for (const char* program : {"setup", "Gorlan"}) {
            const QString built = qztest::binaryDir() + QStringLiteral("/bin/") + QLatin1String(program);
            ASSERT_TRUE(QFileInfo(built).isExecutable()) << built.toStdString();
            ASSERT_TRUE(QFile::copy(built, path(QStringLiteral("kit/")) + QLatin1String(program)));
        }
        dir.write(QStringLiteral("kit/setup.ini"),
                  "Application=Vantrel\r\nAppSuffix=4\r\nExename=Vantrel\r\nExeDir=Vantrel\r\nAppClass=TReportForm\r\n"
                  "SetupDir=payload\r\n\r\n[autosetup]\r\nSilent=1\r\nLanguage=xx-German.lang\r\nOverwriteFiles=FALSE\r\n\r\n"
                  "[register]\r\nDescription=Vantrel Report\r\n");
        TLanguageFile lang;
        lang.Description = "Deutsch";
        ASSERT_TRUE(lang.SaveToFile(path(QStringLiteral("kit/xx-German.lang"))));
        payload(QStringLiteral("Vantrel"), "#!/bin/sh\necho build 1\n", true);
        payload(QStringLiteral("a.ini"), "[a]\r\nv=1\r\n");
        payload(QStringLiteral("readme.txt"), "read me\n");
        dir.write(QStringLiteral("elevator"), "#!/bin/sh\necho \"$@\" >> '" + path(QStringLiteral("elevated.txt")).toUtf8()
                                                  + "'\nexec \"$@\"\n");
        QFile::setPermissions(path(QStringLiteral("elevator")), QFileDevice::Permissions(0x7755));
        QDir().mkpath(path(QStringLiteral("tmp")));
        // As root the programs run as an ordinary user, as a user starts a
        // kit, so that the elevator is asked for.
        asUser = geteuid() == 0;
        if (asUser) {
            if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
                GTEST_SKIP() << "setpriv is missing: the kit cannot be started as an ordinary user";
            chownAll();
        }
    }
    void payload(const QString& rel, const QByteArray& bytes, bool program = false)
    {
        QDir().mkpath(QFileInfo(path(QStringLiteral("kit/payload/") + rel)).path());
        const QString file = dir.write(QStringLiteral("kit/payload/") + rel, bytes);
        if (program)
            QFile::setPermissions(file, QFileDevice::Permissions(0x7755));
        stampFile(file, 2024, 6, 15, 13, 45, 0);
    }
    void chownAll()
    {
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), dir.path()});
        chmod(QFile::encodeName(dir.path()).constData(), 0755);
    }
    // Runs the kit's setup; userEnv's NAME=value entries are set in the
    // user's environment after the test's own, a bare NAME removes one.
    int runSetup(const QStringList& userEnv = {})
    {
        plat::Registry::dropCache();
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& entry : userEnv) {
            if (entry.contains(QLatin1Char('=')))
                env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
            else
                env.remove(entry);
        }
        env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        env.insert(QStringLiteral("QVX_ELEVATE_CMD"), path(QStringLiteral("elevator")));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("tmp")));
        env.remove(QStringLiteral("PKEXEC_UID"));
        env.remove(QStringLiteral("SUDO_UID"));
        run.setProcessEnvironment(env);
        const QString setup = path(QStringLiteral("kit/setup"));
        if (asUser)
            run.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                  QStringLiteral("--clear-groups"), setup});
        else
            run.start(setup, {});
        if (!run.waitForFinished(qztest::kHangLimitMs)) {
            run.kill();
            run.waitForFinished();
            return -1;
        }
        errors = QString::fromLocal8Bit(run.readAllStandardError());
        return run.exitCode();
    }
    QString keyOf() const
    {
        const QStringList keys = plat::Registry::subKeyNames(HKEY_LOCAL_MACHINE, QLatin1String(UninstallRootKey));
        return keys.size() == 1 ? QLatin1String(UninstallRootKey) + QLatin1Char('\\') + keys.first() : QString();
    }

    bool asUser = false;
    QString errors;
};

TEST_F(GorlanProgram, SilentKitInstallsAndInstallsAgainKeepingTheUsersChange)
{
    ASSERT_EQ(runSetup(), 0) << errors.toStdString();
    const QString folder = path(QStringLiteral("prefix/Vantrel 4/"));
    EXPECT_EQ(dir.read(QStringLiteral("prefix/Vantrel 4/Vantrel")), QByteArray("#!/bin/sh\necho build 1\n"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("Vantrel")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("uninstall.ini")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("setup.ini"))) << "setup.ini stays in the kit";
    EXPECT_TRUE(dir.read(QStringLiteral("elevated.txt")).contains("QVX_ELEVATED=1")) << "Gorlan asked the elevator";
    EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).entryList({QStringLiteral("qzsetup-*")}, QDir::Dirs).isEmpty())
        << "the user file is removed after the wait";

    // Desktop and menu entries, checked by the desktop's own tool (a missing one fails the test).
    const QString desktopEntry = path(QStringLiteral("home/Desktop/Vantrel 4.desktop"));
    const QString menuEntry = path(QStringLiteral("data/applications/Vantrel 4/Vantrel 4.desktop"));
    for (const QString& entry : {desktopEntry, menuEntry, path(QStringLiteral("data/applications/Vantrel 4/Read Me.desktop"))})
        EXPECT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();
    EXPECT_EQ(plat::readDesktopEntryValue(menuEntry, QStringLiteral("Exec")),
              QStringLiteral("\"") + folder + QStringLiteral("Vantrel\""));
    if (qztest::haveJudge("desktop-file-validate")) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {desktopEntry, menuEntry});
        ASSERT_TRUE(validate.waitForFinished());
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }

    // The file type, for the user or for everyone, as the run's rights allow.
    const bool usersType = asUser || geteuid() != 0;
    const QString mimeRoot = usersType ? path(QStringLiteral("data/mime/")) : path(QStringLiteral("common/mime/"));
    const QString package = QStringLiteral("packages/quorvex-vantrel-4") + (usersType ? QStringLiteral("-u%1").arg(asUser ? 65534 : geteuid()) : QString()) + QStringLiteral(".xml");
    EXPECT_TRUE(dir.read(mimeRoot.mid(dir.path().size() + 1) + package).contains("*.rep"));

    // The uninstall record and the user's language.
    const QString key = keyOf();
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(plat::Registry::readString(HKEY_LOCAL_MACHINE, key, QStringLiteral("DisplayName")), QStringLiteral("Vantrel 4"));
    EXPECT_EQ(plat::Registry::readString(HKEY_CURRENT_USER, QStringLiteral("Software\\Quorvex\\Vantrel\\Preferences\\Appearance"),
                                         QStringLiteral("Language")),
              QStringLiteral("xx-German.lang"));

    // The user edits a.ini; the next kit brings a new a.ini and a new program.
    dir.write(QStringLiteral("prefix/Vantrel 4/a.ini"), "[a]\r\nv=mine\r\n");
    stampFile(folder + QStringLiteral("a.ini"), 2024, 7, 1, 14, 23, 10);
    payload(QStringLiteral("a.ini"), "[a]\r\nv=2\r\n");
    payload(QStringLiteral("Vantrel"), "#!/bin/sh\necho build 2\n", true);
    if (asUser)
        chownAll();
    ASSERT_EQ(runSetup(), 0) << errors.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("prefix/Vantrel 4/a.ini")), QByteArray("[a]\r\nv=mine\r\n"));
    EXPECT_EQ(dir.read(QStringLiteral("prefix/Vantrel 4/Vantrel")), QByteArray("#!/bin/sh\necho build 2\n"));
    EXPECT_EQ(keyOf(), key) << "the same folder keeps its one uninstall entry";
}

TEST_F(GorlanProgram, ACancelledOrFailedRunSaysSoInItsExitCode)
{
    // A kit whose install folder lies inside the kit is refused: failure.
    dir.write(QStringLiteral("kit/setup.ini"), "Application=Vantrel\r\nExename=Vantrel\r\nExeDir=Vantrel\r\nSetupDir=payload\r\n"
                                               "\r\n[autosetup]\r\nSilent=1\r\nPath="
                                                   + path(QStringLiteral("kit/payload/in")).toUtf8() + "\r\n");
    if (asUser)
        chownAll();
    EXPECT_EQ(runSetup(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Destination cannot be located within source directory"))) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("kit/payload/in/Vantrel"))));

    // A licence nobody can accept in a silent run ends it, instead of a
    // panel waiting off screen for ever.
    dir.write(QStringLiteral("kit/setup.ini"), "Application=Vantrel\r\nExename=Vantrel\r\nExeDir=Vantrel\r\nSetupDir=payload\r\n"
                                               "\r\n[autosetup]\r\nSilent=1\r\nLicenseAgreement=TRUE\r\n");
    dir.write(QStringLiteral("kit/payload/license.txt"), "Terms\n");
    if (asUser)
        chownAll();
    EXPECT_EQ(runSetup(), 2) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("LicenseAgreement=FALSE"))) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("prefix/Vantrel/Vantrel"))));
}

// The product started after a silent installation runs where the user
// works, in a window of the user's display, not on the installer's
// offscreen platform.
TEST_F(GorlanProgram, AutoStartRunsTheProgramOnTheUsersDisplay)
{
    const QString seen = path(QStringLiteral("tmp/started.env"));
    payload(QStringLiteral("Vantrel"), "#!/bin/sh\nenv > '" + seen.toUtf8() + ".part'\nmv '" + seen.toUtf8() + ".part' '" + seen.toUtf8() + "'\n",
            true);
    dir.write(QStringLiteral("kit/setup.ini"), "Application=Vantrel\r\nAppSuffix=4\r\nExename=Vantrel\r\nExeDir=Vantrel\r\n"
                                               "SetupDir=payload\r\n\r\n[autosetup]\r\nSilent=1\r\nAutoStart=True\r\n");
    if (asUser)
        chownAll();
    ASSERT_EQ(runSetup({QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("DISPLAY=:97")}), 0) << errors.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(seen); }, qztest::kHangLimitMs)) << "the program was started";
    const QStringList environment = QString::fromLocal8Bit(dir.read(QStringLiteral("tmp/started.env"))).split(QLatin1Char('\n'));
    EXPECT_TRUE(environment.contains(QStringLiteral("DISPLAY=:97")));
    EXPECT_FALSE(std::any_of(environment.begin(), environment.end(),
                             [](const QString& line) { return line.startsWith(QLatin1String("QT_QPA_PLATFORM=")); }))
        << environment.join(' ').toStdString();
}

// A setup.ini value too long to be a name, a folder or a text of the window
// is refused, with the key it belongs to, before anything is done.
TEST_F(GorlanProgram, AHugeSetupValueIsRefusedWithItsKey)
{
    dir.write(QStringLiteral("kit/setup.ini"), "Application=Vantrel\r\nAppSuffix=4\r\nExename=Vantrel\r\nExeDir=Vantrel\r\n"
                                               "SetupDir=payload\r\n\r\n[autosetup]\r\nSilent=1\r\nPath="
                                                   + path(QStringLiteral("prefix/")).toUtf8() + QByteArray(300000, 'x') + "\r\n");
    if (asUser)
        chownAll();
    const auto before = QDir(path(QStringLiteral("prefix"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(runSetup(), 1) << errors.left(400).toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Path"))) << errors.left(400).toStdString();
    EXPECT_LT(errors.size(), 2000) << "the message names the key, not its whole value";
    EXPECT_EQ(QDir(path(QStringLiteral("prefix"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

} // namespace
