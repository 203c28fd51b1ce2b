// Unattended runs of the report program as a user starts them: a child
// process on the demo database of the embedded client, its files, its
// exit code and what it writes to standard error; and a second start that
// hands its file to the copy already running.

#include "Catalog.h"
#include "CommonRoutines.h"
#include "MessageBoxPresenter.h"
#include "Judges.h"
#include "Locales.h"
#include "TestSupport.h"
#include "VantrelMainUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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
    ASSERT_TRUE(qztest::haveJudge("pdfinfo"));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(qztest::kHangLimitMs));
    EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
}

// Each HTML= step leaves a file of its own: an old target is replaced and
// keeps its permissions, a new one gets the usual ones, and two targets of
// one result never share their bytes, so that changing one leaves the
// other.
TEST_F(BatchRun, EachSavedDocumentIsAFileOfItsOwn)
{
    const QString kept = home.write(QStringLiteral("kept.html"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    const QString fresh = home.file(QStringLiteral("fresh.html"));
    const ProgramRun r = run({QStringLiteral("USERID=/@DEMO"), QStringLiteral("SQL=select last_name from employees order by 1"),
                              QStringLiteral("EXEC"), QStringLiteral("HTML=") + kept, QStringLiteral("HTML=") + fresh,
                              QStringLiteral("QUIT")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QByteArray text = home.read(QStringLiteral("kept.html"));
    EXPECT_TRUE(text.contains("Lindqvist")) << text.left(200).toStdString();
    EXPECT_EQ(home.read(QStringLiteral("fresh.html")), text);
    struct stat a {}, b {};
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &b), 0);
    EXPECT_EQ(a.st_mode & 07777, 0640u);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(b.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(a.st_nlink + b.st_nlink, 2u);
    EXPECT_NE(a.st_ino, b.st_ino);
    // No file of the save is left beside the targets.
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("*.html*")}, QDir::Files).size(), 2)
        << QDir(home.path()).entryList(QDir::Files).join(u' ').toStdString();
}

TEST_F(BatchRun, AFailedStepEndsWithAnErrorCodeAndItsMessageOnStandardError)
{
    const struct {
        const char* what;
        QStringList args;
        const char* message;
        int lines = 1; // what standard error holds: one line per failure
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
        {"a report file that is missing",
         {home.file(QStringLiteral("missing.rep")), QStringLiteral("USERID=/@DEMO"), QStringLiteral("EXEC"), QStringLiteral("QUIT")},
         "missing.rep\". No such file or directory", 2}, // the file's failure, then the run's
        {"a batch file that names itself",
         {QStringLiteral("NOLOGON"), QStringLiteral("BATCH=") + home.write(QStringLiteral("self.txt"), "BATCH=self.txt\n"),
          QStringLiteral("QUIT")},
         "is being carried out already"},
        {"an alias whose database folder is missing",
         {QStringLiteral("USERID=scott/S3cretWord@GONE"), QStringLiteral("QUIT")},
         "ORA-01034: ORACLE not available (the database folder "},
        {"an export that cannot write its file",
         {QStringLiteral("USERID=/@DEMO"), QStringLiteral("SQL=select last_name from employees"), QStringLiteral("EXEC"),
          QStringLiteral("CSV=") + home.file(QStringLiteral("no/such/folder/out.csv")), QStringLiteral("QUIT")},
         "out.csv"},
        {"a workbook whose run fails",
         {QStringLiteral("USERID=/@DEMO"), QStringLiteral("SQL=select nosuch from employees"),
          QStringLiteral("EXCEL=") + home.file(QStringLiteral("no/such/folder/out.xls")), QStringLiteral("QUIT")},
         "out.xls", 2}, // the run's error, then that the workbook was not written
    };
    env.insert(QStringLiteral("TNS_ADMIN"), home.path());
    home.write(QStringLiteral("tnsnames.ora"), ("GONE = " + home.file(QStringLiteral("gone")).toUtf8() + "\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun r = run(c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_NE(r.exitCode, 0);
        // Said once: a second line of the same failure reads as a second failure.
        EXPECT_EQ(r.errors.count(c.message), 1) << r.errors.toStdString();
        // One failure is one line: no second line repeats it in other words.
        QList<QByteArray> lines;
        for (const QByteArray& line : r.errors.split('\n'))
            if (!line.trimmed().isEmpty() && !line.contains("propagateSizeHints"))
                lines << line;
        EXPECT_EQ(lines.size(), c.lines) << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains("no logon in an unattended run")) << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains("ORA-00900")) << r.errors.toStdString();
        // Every line says something after the title of what printed it.
        for (const QByteArray& line : r.errors.split('\n'))
            EXPECT_FALSE(line.endsWith(": ")) << line.toStdString();
        // Passwords appear neither in messages nor in the client's trace.
        EXPECT_FALSE(r.errors.contains("S3cretWord"));
        EXPECT_FALSE(home.read(QStringLiteral("trace.txt")).contains("S3cretWord"));
    }
}

TEST_F(BatchRun, AReportFileIsOpenedRunAndSaved)
{
    const QString report = home.write(QStringLiteral("emp.rep"),
                                      "Dravik Report\r\n\r\n[SQL]\r\nselect last_name from employees\r\n\r\n"
                                      "[Options]\r\nConnect=False\r\n");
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

// A fetch that fails after the first rows leaves a document that says it is
// incomplete; the step says so and the run does not pass.
TEST_F(BatchRun, AFetchThatFailsMidRunLeavesADocumentThatSaysItIsIncomplete)
{
    // The last employee's rows fail to convert, long after the first fetch.
    const QString sql = QStringLiteral("SQL=select a.emp_id, to_number(case when a.emp_id < (select max(emp_id) from "
                                       "employees) then '1' else 'x' end) n from employees a, employees b, employees c");
    const QString html = home.file(QStringLiteral("cut.html"));
    const ProgramRun r =
        run({QStringLiteral("USERID=/@DEMO"), sql, QStringLiteral("EXEC"), QStringLiteral("HTML=") + html, QStringLiteral("QUIT")});
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.errors.contains("ORA-01722")) << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(html.toUtf8() + " holds an incomplete result")) << r.errors.toStdString();
    const QByteArray text = home.read(QStringLiteral("cut.html"));
    EXPECT_GT(text.count("<TR"), 200);
    EXPECT_TRUE(text.contains("this result is incomplete.")) << text.right(400).toStdString();
    EXPECT_TRUE(text.endsWith("</HTML>\r\n"));
}

// Outputs named in a shared sticky folder (as /tmp is) do not write through
// a link another user planted there: the file it points at keeps its bytes.
TEST_F(BatchRun, OutputsDoNotFollowALinkAnotherUserPlantedInASharedFolder)
{
    const QString shared = home.file(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString victim = home.write(QStringLiteral("victim.txt"), "kept");
    const QStringList outputs = {QStringLiteral("HTML"), QStringLiteral("PDF"), QStringLiteral("CSV"), QStringLiteral("EXCEL"),
                                 QStringLiteral("EXCEL2007")};
    const QStringList names = {QStringLiteral("r.html"), QStringLiteral("r.pdf"), QStringLiteral("r.csv"),
                               QStringLiteral("r.xls"), QStringLiteral("r.xlsx")};
    QStringList args = {QStringLiteral("USERID=/@DEMO"), kEmployees, QStringLiteral("&dept='10'"), QStringLiteral("EXEC")};
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const QString link = shared + QLatin1Char('/') + names[i];
        ASSERT_TRUE(QFile::link(victim, link));
        if (::lchown(QFile::encodeName(link).constData(), 65534, 65534) != 0)
            GTEST_SKIP() << "skipped: links of another user cannot be made here";
        args << outputs[i] + QLatin1Char('=') + link;
    }
    args << QStringLiteral("QUIT");
    const ProgramRun r = run(args);
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(home.read(QStringLiteral("victim.txt")), QByteArray("kept"));
    EXPECT_EQ(r.errors.count("it is not followed"), outputs.size()) << r.errors.toStdString();
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo(shared + QLatin1Char('/') + name).isSymLink()) << name.toStdString();
}

// On a disk that fills up every output says why in the system's words and
// keeps the file it would have replaced. The disk is a small memory file
// system of the program's own, where the machine allows one.
TEST_F(BatchRun, AFullDiskIsNamedAndTheOldFilesStay)
{
    if (!qztest::haveTool("unshare") || QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "skipped: no mount namespace of its own can be made here";
    const QString disk = home.file(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString sql = QStringLiteral("select a.last_name, b.first_name, a.salary from employees a, employees b");
    // The old files are made on the small disk, the disk is filled but for
    // one page, the program writes, and the old files are shown before the
    // disk goes away with the namespace.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=256k tmpfs \"$1\" || exit 99; cd \"$1\" || exit 99; shift; "
        "for f in r.html r.pdf r.csv r.xls r.xlsx; do echo old > $f; done; "
        "head -c 4096 /dev/zero > pad; cat /dev/zero > fill 2>/dev/null; rm pad; "
        "\"$@\"; rc=$?; cat r.html r.pdf r.csv r.xls r.xlsx >&2; exit $rc");
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.start(QStringLiteral("unshare"),
                  {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), disk, Program(),
                   QStringLiteral("USERID=/@DEMO"), QStringLiteral("SQL=") + sql, QStringLiteral("EXEC"),
                   QStringLiteral("HTML=r.html"), QStringLiteral("PDF=r.pdf"), QStringLiteral("CSV=r.csv"),
                   QStringLiteral("EXCEL=r.xls"), QStringLiteral("EXCEL2007=r.xlsx"), QStringLiteral("QUIT")});
    ASSERT_TRUE(process.waitForFinished(qztest::kHangLimitMs));
    const QByteArray errors = process.readAllStandardError();
    if (process.exitCode() == 99)
        GTEST_SKIP() << "skipped: no memory file system can be mounted here";
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_FALSE(errors.contains("Unknown error")) << errors.toStdString();
    EXPECT_EQ(errors.count("No space left on device"), 5) << errors.toStdString();
    // Each says which file it could not write.
    for (const char* name : {"r.html", "r.pdf", "r.csv", "r.xls", "r.xlsx"}) {
        bool named = false;
        for (const QByteArray& line : errors.split('\n'))
            named = named || (line.contains(name) && line.contains("No space left on device"));
        EXPECT_TRUE(named) << name << "\n" << errors.toStdString();
    }
    EXPECT_TRUE(errors.endsWith("old\nold\nold\nold\nold\n")) << errors.right(200).toStdString();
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

// Reads the numbers back: the CSV file's second line (separated by the
// separator given), and the cells of the HTML result's first row of data.
const char* const kNumbersScript = R"PY(
import csv, json, sys, html5lib
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, delimiter=sys.argv[3]))
with open(sys.argv[2], 'rb') as f:
    doc = html5lib.parse(f.read(), namespaceHTMLElements=False)
cells = [[''.join(c.itertext()).strip() for c in tr if c.tag == 'td'] for tr in doc.iter('tr')]
print(json.dumps({'csv': rows[1] if len(rows) > 1 else [], 'html': next((r for r in cells if r), [])}))
)PY";

// A user's locale decides how the report writes a number, never what number
// it is: under a decimal comma the C library reads "0.1" as 0 and writes 0.1
// as "0,1", which no conversion of the program may see.
TEST_F(BatchRun, NumbersKeepTheirDigitsUnderEveryLocale)
{
    const QStringList texts = {QStringLiteral("0.1"), QStringLiteral("0.333333333333333"), QStringLiteral("1E125"),
                               QStringLiteral("-9.99E125"), QStringLiteral("0.5")};
    const QString sql = QStringLiteral("SQL=select 0.1 n, 1/3 t, 1E125 b, -9.99E125 c, 0.5 h from dual");
    const QProcessEnvironment base = env;
    for (const char* setting : qztest::kLocaleSettings) {
        SCOPED_TRACE(setting);
        env = base;
        ASSERT_TRUE(qztest::setLocale(env, setting));
        const QString csv = home.file(QStringLiteral("numbers.csv")), html = home.file(QStringLiteral("numbers.html"));
        const ProgramRun r = run({QStringLiteral("USERID=/@DEMO"), sql, QStringLiteral("EXEC"),
                                  QStringLiteral("HTML=") + html, QStringLiteral("CSV=") + csv,
                                  QStringLiteral("QUIT")});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
        // The program's format follows the locale of the user's numbers, as
        // does the separator of a CSV list.
        const bool comma = QByteArray(setting).contains("de_DE");
        const QJsonObject back = qztest::runPythonJudge(
            "html5lib", kNumbersScript, {csv, html, comma ? QStringLiteral(";") : QStringLiteral(",")});
        QStringList expected;
        for (const QString& t : texts)
            expected << QString(t).replace(QLatin1Char('.'), comma ? QLatin1Char(',') : QLatin1Char('.'));
        EXPECT_EQ(back.value(QStringLiteral("csv")).toVariant().toStringList(), expected);
        EXPECT_EQ(back.value(QStringLiteral("html")).toVariant().toStringList(), expected);
    }
}

// A password on the command line is gone from the process's own argument
// area (which every user of the machine may read) while the run goes on,
// and the logon still had it.
TEST_F(BatchRun, ThePasswordLeavesTheArgumentAreaOnceRead)
{
    const QString db = home.file(QStringLiteral("db"));
    qzdb::Catalog::create(db.toStdString());
    qzdb::Catalog(db.toStdString()).addUser("SCOTT", "Tiger#1", false);
    const QString html = home.file(QStringLiteral("who.html"));
    QProcess program;
    // No QUIT: the window stays, so that its arguments can be read after
    // the run.
    start(program, {QStringLiteral("USERID=scott/Tiger#1@") + db, QStringLiteral("SQL=select 'on as ' || user w from dual"),
                    QStringLiteral("EXEC"), QStringLiteral("HTML=") + html});
    ASSERT_TRUE(program.waitForStarted(qztest::kHangLimitMs));
    ASSERT_TRUE(qztest::waitUntil([&] { return QFileInfo::exists(html) || program.state() != QProcess::Running; },
                                  "the run's document"));
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(program.processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    QList<QByteArray> args = cmdline.readAll().split('\0');
    args.removeAll(QByteArray());
    program.kill();
    program.waitForFinished(qztest::kHangLimitMs);
    EXPECT_TRUE(home.read(QStringLiteral("who.html")).contains("on as SCOTT")) << program.readAllStandardError().toStdString();
    ASSERT_EQ(args.size(), 5) << args.join(' ').toStdString();
    EXPECT_EQ(args[1], (QStringLiteral("USERID=scott/***@") + db).toLocal8Bit());
    EXPECT_FALSE(args.join(' ').contains("Tiger#1"));
    EXPECT_EQ(args[4], (QStringLiteral("HTML=") + html).toLocal8Bit());
}

// The password is gone before the toolkit starts: here the toolkit's
// display never answers, so the program waits in the toolkit's start while
// its argument area is read.
TEST_F(BatchRun, ThePasswordIsGoneBeforeTheToolkitStarts)
{
    // A display on a local port that takes the connection and says nothing.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    int display = -1;
    for (int n = 60; n < 200 && display < 0; ++n) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(6000 + n));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            display = n;
    }
    ASSERT_GE(display, 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral("127.0.0.1:%1").arg(display));
    env.insert(QStringLiteral("XAUTHORITY"), home.file(QStringLiteral("no-xauthority")));
    QProcess program;
    start(program, {QStringLiteral("USERID=scott/Tiger#1@db"), QStringLiteral("QUIT")});
    ASSERT_TRUE(program.waitForStarted(qztest::kHangLimitMs));
    EXPECT_TRUE(qztest::waitUntil(
        [&] {
            pollfd p{listener, POLLIN, 0};
            return ::poll(&p, 1, 0) == 1 || program.state() != QProcess::Running;
        },
        "the program to reach its display"));
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(program.processId()));
    const bool opened = cmdline.open(QIODevice::ReadOnly);
    const QByteArray args = cmdline.readAll();
    // Nor does a core file of the run hold it.
    QFile limits(QStringLiteral("/proc/%1/limits").arg(program.processId()));
    const QByteArray coreLimit = limits.open(QIODevice::ReadOnly) ? limits.readAll() : QByteArray();
    program.kill();
    program.waitForFinished(qztest::kHangLimitMs);
    ::close(listener);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(args.contains("USERID=scott/***@db")) << args.toStdString();
    EXPECT_FALSE(args.contains("Tiger#1"));
    EXPECT_TRUE(QString::fromLatin1(coreLimit).contains(QRegularExpression(QStringLiteral("Max core file size +0 +0 "))))
        << coreLimit.toStdString();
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
