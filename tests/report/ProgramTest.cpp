// The report program as a user starts it: from its build folder, with the
// files it reads beside it.

#include "LocalDde.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <utility>

namespace {

QString ProgramPath()
{
    return qztest::binaryDir() + QStringLiteral("/bin/Vantrel");
}

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    QByteArray registry;
    QByteArray errors;
};

ProgramRun RunProgram(const QStringList& args, const qztest::TempDir& home,
                      const QList<std::pair<QString, QString>>& moreEnv = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : moreEnv)
        env.insert(name, value);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVEX_REGISTRY_DIR"), home.file(QStringLiteral("registry")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    env.remove(QStringLiteral("QZ_QUIT_WHEN_SHOWN"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.start(ProgramPath(), args);
    ProgramRun run;
    run.finished = process.waitForFinished(qztest::kHangLimitMs);
    if (!run.finished)
        process.kill();
    run.exitCode = process.exitCode();
    run.errors = process.readAllStandardError();
    QFile hive(home.file(QStringLiteral("registry/user.reg")));
    if (hive.open(QIODevice::ReadOnly))
        run.registry = hive.readAll();
    return run;
}

} // namespace

TEST(VantrelProgram, RunsFromItsBuildFolderAndEndsByItselfWhenHiddenOrQuitting)
{
    ASSERT_TRUE(QFileInfo(ProgramPath()).isExecutable()) << ProgramPath().toStdString();
    for (const char* file : {"default.kwf", "ReportStyles.lib"})
        EXPECT_TRUE(QFileInfo::exists(qztest::binaryDir() + QStringLiteral("/bin/") + QLatin1String(file))) << file;

    const struct {
        const char* arg;
        bool placementWritten;
    } cases[] = {{"HIDE", false}, {"QUIT", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        qztest::TempDir home;
        const ProgramRun run = RunProgram({QString::fromLatin1(c.arg)}, home);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.registry.toLower().contains("\\quorvex\\vantrel\\report window]"), c.placementWritten)
            << run.registry.toStdString();
    }
}

// The chart window's library is loaded on the first chart and takes the
// program's own units from the program: every name it needs must be there.
// Loaded ahead of the program with every name bound at once, a missing one
// stops the start.
TEST(VantrelProgram, TheChartWindowLibraryFindsEveryNameItNeedsInTheProgram)
{
    const QString library = qztest::binaryDir() + QStringLiteral("/bin/libqzreportchart.so");
    ASSERT_TRUE(QFileInfo::exists(library)) << library.toStdString();
    qztest::TempDir home;
    const ProgramRun run = RunProgram({QStringLiteral("NOLOGON"), QStringLiteral("QUIT")}, home,
                                      {{QStringLiteral("LD_PRELOAD"), library}, {QStringLiteral("LD_BIND_NOW"), QStringLiteral("1")}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains("symbol")) << run.errors.toStdString();
}

TEST(VantrelProgram, AFileTheRunningCopyDoesNotTakeOpensInANewWindow)
{
    qztest::TempDir home;
    qztest::TempDir runtime;
    qztest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // A running copy that refuses every request.
    plat::LocalDdeServer running(QStringLiteral("Vantrel"), QStringLiteral("System"));
    int requests = 0;
    running.OnExecuteMacro = [&](const QStringList&) {
        ++requests;
        return false;
    };
    ASSERT_TRUE(running.listen()) << running.errorString().toStdString();
    const QString report = home.write(QStringLiteral("r.rep"), "Dravik Report\r\n\r\n[SQL]\r\nselect 1 from dual\r\n");

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUORVEX_REGISTRY_DIR"), home.file(QStringLiteral("registry")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    // The window ends the program once it has been shown.
    environment.insert(QStringLiteral("QZ_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home.path());
    process.start(ProgramPath(), {report});
    // The refusing copy answers from this event loop.
    // (the loop may see the end itself, after which waitForFinished answers false)
    ASSERT_TRUE(qztest::waitUntil(
        [&] { return process.state() == QProcess::NotRunning || process.waitForFinished(10); }, "the refused copy to end"));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(process.readAllStandardError().contains("opens in a new window"));
}
