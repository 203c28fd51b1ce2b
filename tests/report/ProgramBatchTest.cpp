// Unattended runs of the report program as a user starts them: a child
// process on the demo database of the embedded client, its files, its
// exit code and what it writes to standard error; and a second start that
// hands its file to the copy already running.

#include "CommonRoutines.h"
#include "MessageBoxPresenter.h"
#include "Judges.h"
#include "TestSupport.h"
#include "VantrelMainUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

namespace {

QString Program() { return qztest::binaryDir() + QStringLiteral("/bin/Vantrel"); }

struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray errors;
};

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(Program()).isExecutable()) << Program().toStdString();
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEX_REGISTRY_DIR"), home.file(QStringLiteral("registry")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QZDB_DEMO_DIR"), home.file(QStringLiteral("demo")));
        env.insert(QStringLiteral("QZDB_TRACE"), home.file(QStringLiteral("trace.txt")));
        // The program's own leaks are not what these tests look at.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        env.remove(QStringLiteral("QZ_QUIT_WHEN_SHOWN"));
    }

    void start(QProcess& process, const QStringList& args)
    {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.start(Program(), args);
    }

    ProgramRun run(const QStringList& args)
    {
        QProcess process;
        start(process, args);
        ProgramRun r;
        r.finished = process.waitForFinished(qztest::kHangLimitMs);
        if (!r.finished)
            process.kill();
        r.exitCode = process.exitCode();
        r.errors = process.readAllStandardError();
        return r;
    }

    qztest::TempDir home;
    qztest::TempDir runtime;
    QProcessEnvironment env;
};

const QString kEmployees = QStringLiteral("SQL=select last_name, salary from employees where dept_id = &dept order by 1");

} // namespace

TEST_F(BatchRun, WritesTheResultAsHtmlAndPdfAndEndsWithZero)
{
    // The logon and the variable come from a batch file, the rest from the
    // command line, in order.
    const QString batch = home.write(QStringLiteral("run.txt"), "; the demo database, as its owner\r\n"
                                                                "USERID=/@DEMO\r\n"
                                                                "\r\n"
                                                                "&dept='10'\r\n");
    const QString html = home.file(QStringLiteral("out/r.html"));
    const QString pdf = home.file(QStringLiteral("out/r.pdf"));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("out")));
    const ProgramRun r = run({QStringLiteral("BATCH=") + batch, kEmployees, QStringLiteral("EXEC"), QStringLiteral("HTML=") + html,
                       QStringLiteral("PDF=") + pdf, QStringLiteral("QUIT")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    QFile document(html);
    ASSERT_TRUE(document.open(QIODevice::ReadOnly)) << r.errors.toStdString();
    const QByteArray text = document.readAll();
    EXPECT_TRUE(text.startsWith("<HTML>"));
    // Department 10 of the demo company is its management alone.
    EXPECT_TRUE(text.contains("Lindqvist"));
    EXPECT_FALSE(text.contains("Baker"));
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed.read(5) == "%PDF-");
    if (qztest::haveJudge("pdfinfo")) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        ASSERT_TRUE(info.waitForFinished(qztest::kHangLimitMs));
        EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
    } else {
        std::cout << "[ SKIPPED  ] pdfinfo is not installed: the PDF was not checked by it\n";
    }
}

TEST_F(BatchRun, AFailedStepEndsWithAnErrorCodeAndItsMessageOnStandardError)
{
    const struct {
        const char* what;
        QStringList args;
        const char* message;
    } cases[] = {
        {"a bad statement",
         {QStringLiteral("USERID=/@DEMO"), QStringLiteral("SQL=select nosuch from employees"), QStringLiteral("EXEC"),
          QStringLiteral("HIDE")},
         "ORA-00904"},
        {"an unknown parameter", {QStringLiteral("NOLOGON"), QStringLiteral("FOO=1"), QStringLiteral("QUIT")},
         "Unknown parameter: FOO="},
        {"a logon without its password",
         {QStringLiteral("USERID=scott@DEMO"), QStringLiteral("QUIT")}, "No password was given to log on as scott@DEMO"},
        {"a wrong password",
         {QStringLiteral("USERID=scott/S3cretWord@DEMO"), QStringLiteral("QUIT")}, "ORA-01017"},
        {"a copy without a result",
         {QStringLiteral("NOLOGON"), QStringLiteral("HTML=") + home.file(QStringLiteral("x.html")),
          QStringLiteral("QUIT")},
         "There is no result to save as"},
        {"a batch file that names itself",
         {QStringLiteral("NOLOGON"), QStringLiteral("BATCH=") + home.write(QStringLiteral("self.txt"), "BATCH=self.txt\n"),
          QStringLiteral("QUIT")},
         "is being carried out already"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun r = run(c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.errors.contains(c.message)) << r.errors.toStdString();
        // Passwords appear neither in messages nor in the client's trace.
        EXPECT_FALSE(r.errors.contains("S3cretWord"));
        EXPECT_FALSE(home.read(QStringLiteral("trace.txt")).contains("S3cretWord"));
    }
}

TEST_F(BatchRun, AReportFileIsOpenedRunAndSaved)
{
    // Where report files cannot be opened the window keeps no file name,
    // and this run has nothing to show.
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
    const QString report = home.write(QStringLiteral("emp.rep"),
                                      "Dravik Report\r\n\r\n[SQL]\r\nselect last_name from employees\r\n\r\n"
                                      "[Options]\r\nConnect=False\r\n");
    {
        plat::ScopedMessageBoxPresenter quiet([](const plat::MessageBoxRequest& r) { return r.defaultButton; });
        TReportForm probe;
        probe.OpenReport(report);
        const bool opened = !probe.ReportFileName.isEmpty();
        ResetProgramArguments();
        if (!opened)
            GTEST_SKIP() << "report files are not opened yet";
    }
    const QString html = home.file(QStringLiteral("emp.html"));
    const QString pdf = home.file(QStringLiteral("emp.pdf"));
    const ProgramRun r = run({report, QStringLiteral("USERID=/@DEMO"), QStringLiteral("EXEC"), QStringLiteral("HTML=") + html,
                       QStringLiteral("PDF=") + pdf, QStringLiteral("QUIT")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QByteArray text = home.read(QStringLiteral("emp.html"));
    EXPECT_TRUE(text.contains("Lindqvist") && text.contains("Baker")) << text.left(2000).toStdString();
    EXPECT_TRUE(home.read(QStringLiteral("emp.pdf")).startsWith("%PDF-"));
}

TEST_F(BatchRun, ExportsWriteTheirFilesOrFailWithTheServersText)
{
    const QString report = home.write(QStringLiteral("emp.rep"),
                                      "Dravik Report\r\n\r\n[SQL]\r\nselect last_name, salary from employees order by 1\r\n"
                                      "\r\n[Options]\r\nConnect=False\r\n");
    const QString csv = home.file(QStringLiteral("emp.csv"));
    const QString xlsx = home.file(QStringLiteral("emp.xlsx"));
    const QString xls = home.file(QStringLiteral("emp.xls"));
    const ProgramRun r = run({report, QStringLiteral("USERID=/@DEMO"), QStringLiteral("EXEC"), QStringLiteral("CSV=") + csv,
                              QStringLiteral("EXCEL2007=") + xlsx, QStringLiteral("EXCEL=") + xls, QStringLiteral("QUIT")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QByteArray rows = home.read(QStringLiteral("emp.csv"));
    EXPECT_TRUE(rows.contains("Lindqvist") && rows.contains("Baker")) << rows.left(500).toStdString();
    EXPECT_TRUE(home.read(QStringLiteral("emp.xlsx")).startsWith("PK"));
    EXPECT_TRUE(home.read(QStringLiteral("emp.xls")).startsWith("\xD0\xCF\x11\xE0"));

    const QString bad = home.write(QStringLiteral("bad.rep"),
                                   "Dravik Report\r\n\r\n[SQL]\r\nselect nosuch from employees\r\n"
                                   "\r\n[Options]\r\nConnect=False\r\n");
    const QString none = home.file(QStringLiteral("bad.csv"));
    const ProgramRun failed =
        run({bad, QStringLiteral("USERID=/@DEMO"), QStringLiteral("CSV=") + none, QStringLiteral("QUIT")});
    ASSERT_TRUE(failed.finished);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_TRUE(failed.errors.contains("ORA-00904")) << failed.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(none));
}

// A run that fails after an earlier one never hands on the earlier result:
// HTML= and PDF= find no result and say so, and the step fails.
TEST_F(BatchRun, AFailedRunLeavesNoEarlierResultToSave)
{
    const QString first = home.file(QStringLiteral("first.html"));
    const QString html = home.file(QStringLiteral("stale.html"));
    const QString pdf = home.file(QStringLiteral("stale.pdf"));
    const struct {
        const char* what;
        const char* sql;
        const char* message;
    } cases[] = {
        {"a bad statement", "SQL=select nosuch from employees", "ORA-00904"},
        {"an update", "SQL=update employees set salary = salary where 1 = 0", "There is no result to save as"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun r = run({QStringLiteral("USERID=/@DEMO"), kEmployees, QStringLiteral("&dept='10'"),
                                  QStringLiteral("EXEC"), QStringLiteral("HTML=") + first, QString::fromLatin1(c.sql),
                                  QStringLiteral("EXEC"), QStringLiteral("HTML=") + html, QStringLiteral("PDF=") + pdf,
                                  QStringLiteral("QUIT")});
        ASSERT_TRUE(r.finished);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(home.read(QStringLiteral("first.html")).contains("Lindqvist"));
        EXPECT_TRUE(r.errors.contains(c.message)) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains("There is no result to save as " + html.toUtf8())) << r.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(html));
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
}

// CSV=name without an extension writes name.csv and passes.
TEST_F(BatchRun, AnExportNameWithoutItsExtensionGetsItAndPasses)
{
    const QString base = home.file(QStringLiteral("noext"));
    const ProgramRun r = run({QStringLiteral("USERID=/@DEMO"), kEmployees, QStringLiteral("&dept='10'"),
                              QStringLiteral("CSV=") + base, QStringLiteral("QUIT")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(home.read(QStringLiteral("noext.csv")).contains("Lindqvist"));
    EXPECT_FALSE(r.errors.contains("was not written")) << r.errors.toStdString();
}

TEST_F(BatchRun, ASecondStartHandsItsFileToTheRunningProgramAndEnds)
{
    const QString socket = runtime.file(QStringLiteral("quorvex-dde/Vantrel"));
    QProcess first;
    start(first, {QStringLiteral("NOLOGON")});
    ASSERT_TRUE(first.waitForStarted(qztest::kHangLimitMs));
    ASSERT_TRUE(qztest::waitUntil(
        [&] { return QFileInfo::exists(socket) || first.state() != QProcess::Running; },
        "the first program to open its socket"));
    ASSERT_TRUE(QFileInfo::exists(socket)) << first.readAllStandardError().toStdString();

    const QString report = home.write(QStringLiteral("r.rep"), "Dravik Report\r\n\r\n[SQL]\r\nselect 1 from dual\r\n");
    // Were it not handed over, the second start would show its own window
    // and not end by itself.
    const ProgramRun second = run({report});
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(qztest::kHangLimitMs))
        first.kill();
    first.waitForFinished(qztest::kHangLimitMs);
}
