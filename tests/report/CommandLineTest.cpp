// The report program's parameters in the main window: the parameter table,
// batch files, the logon of USERID, runs with their HTML and PDF copies, and
// the open requests of a second start. Offscreen, against the embedded
// client; boxes are recorded through the presenter.

#include "ReportWindowTestDb.h"

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "HTMLViewFrame.h"
#include "LocalDde.h"
#include "MessageBoxPresenter.h"
#include "OracleLogon.h"
#include "PasswordUnit.h"
#include "ReportCommon.h"
#include "TestSupport.h"
#include "VantrelMainUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TStringList Lines(const QStringList& lines)
{
    TStringList list;
    for (const QString& line : lines)
        list.Add(line);
    return list;
}

// Records every box; the logon dialog gets the password the test gives (or
// is cancelled), a save question the answer the test gives.
struct Boxes {
    QStringList texts;
    int logonDialogs = 0;
    QString logonPassword; // typed into the dialog; empty cancels it
    plat::ModalResult saveAnswer = plat::mrNo;

    plat::ModalResult answer(const plat::MessageBoxRequest& request)
    {
        if (auto* logon = qobject_cast<TLogOnForm*>(request.dialog)) {
            ++logonDialogs;
            if (logonPassword.isEmpty())
                return plat::mrCancel;
            logon->PasswordEdit->setText(logonPassword);
            return plat::mrOk;
        }
        texts << request.text;
        if (request.text.startsWith(QStringLiteral("Save changes to")))
            return saveAnswer;
        return request.defaultButton;
    }
    QString all() const { return texts.join(QStringLiteral(" | ")); }
};

class CommandLine : public reporttest::ReportWindowDb {
protected:
    void SetUp() override
    {
        ReportWindowDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The switch kept the window from logging on; what the parameters
        // do to the flag is seen from here.
        form->NoAutoLogon = false;
    }

    void TearDown() override
    {
        plat::setUnattended(false);
        ReportFormStarted = false;
        ReportWindowDb::TearDown();
    }

    void logOn()
    {
        ReportWindowDb::logOn();
        run(*form->Session, {"create table t (id number(6), name varchar2(20))", "insert into t values (1, 'one')",
                             "insert into t values (2, 'two')", "commit"});
    }

    // As the command line carries them out.
    void process(const QStringList& lines)
    {
        form->ProcessingCommandLine = true;
        form->ProcessParameters(Lines(lines));
        form->ProcessingCommandLine = false;
    }

    Boxes boxes;
    plat::ScopedMessageBoxPresenter presenter_{
        [this](const plat::MessageBoxRequest& r) { return boxes.answer(r); }};
    qztest::TempDir files;
};

} // namespace

TEST(CommandLineParameters, UnquoteTakesOffOnePairOfEqualQuotes)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\"a b\"", "a b"}, {"'10'", "10"},     {"\"x'", "\"x'"},     {"'x\"", "'x\""},
        {"\"\"", ""},       {"\"", "\""},       {"'", "'"},           {"\"\"x\"\"", "\"x\""},
        {"x", "x"},         {"", ""},           {" \"x\"", " \"x\""}, {"\"a\"b\"", "a\"b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TReportForm::UnquoteParameter(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(CommandLine, UnknownKeysWithAValueAreNamedAndEverythingElseIsQuiet)
{
    const struct {
        const char* line;
        const char* box; // empty: none
    } cases[] = {
        {"FOO=1", "Unknown parameter: FOO="},
        {"foo=secret value", "Unknown parameter: FOO="},
        {"  bar = 2  ", "Unknown parameter: BAR ="},
        {"FOO", ""},
        {"FOO=", ""},
        {"FOO=''", ""},
        {"OPEN", ""},
        {"OPEN=", ""},
        {"LOAD=\"\"", ""},
        {"HTML=", ""},
        {"CSV=", ""},
        {"; FOO=1", ""},
        {"   ;BATCH=x", ""},
        {"", ""},
        {"   ", ""},
        {"HIDE", ""},
        {"TRANSLATE", ""},
        {"VIEWER=IE", ""},
        {"language=de", ""},
        {"OCIDLL=/x/libclntsh.so", ""},
        {"PREFPATH=/no/such/folder", ""},
        {"BATCH=/no/such/batch.txt", "Unknown parameter: BATCH="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        boxes.texts.clear();
        form->CommandLineFailures = 0;
        process({QString::fromUtf8(c.line)});
        const QString expected = QString::fromUtf8(c.box);
        EXPECT_EQ(boxes.texts, expected.isEmpty() ? QStringList() : QStringList{expected});
        EXPECT_EQ(form->CommandLineFailures, expected.isEmpty() ? 0 : 1);
    }
    EXPECT_FALSE(form->NoAutoLogon) << "OPEN without a file does nothing";
}

TEST_F(CommandLine, VariablesAreStoredUnderTheirUpperCasedNamesRemovedAndCleared)
{
    form->Modified = true;
    process({QStringLiteral("&Dept='10'"), QStringLiteral("&x=1"), QStringLiteral("&name=\"a b\""),
             QStringLiteral("&x=")});
    EXPECT_EQ(form->CommandLineVariables.toList(), (QStringList{QStringLiteral("&DEPT=10"), QStringLiteral("&NAME=a b")}));
    EXPECT_EQ(form->CommandLineVariables.Values(QStringLiteral("&dept")), QStringLiteral("10"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.all().toStdString();

    process({QStringLiteral("CLEAR")});
    EXPECT_EQ(form->CommandLineVariables.Count(), 0);
    EXPECT_FALSE(form->Modified);
    EXPECT_TRUE(boxes.texts.isEmpty()) << "CLEAR asks no save question";
}

TEST_F(CommandLine, SqlEditNologonAndEncodingTakeTheirValues)
{
    form->Modified = true;
    process({QStringLiteral("SQL=\"select 1 from dual\"")});
    EXPECT_EQ(form->SQLEdit->text(), QStringLiteral("select 1 from dual"));
    EXPECT_FALSE(form->Modified);

    const struct {
        const char* value;
        bool editing;
        int lockMode;
    } edits[] = {{"1", true, 0}, {"ON", true, 0}, {"on", true, 0}, {"0", false, 0},
                 {"On", true, 0}, {"yes", false, 0}, {"locked", false, 1}, {"", false, 0}};
    for (const auto& c : edits) {
        SCOPED_TRACE(c.value);
        form->Report()->LockMode = 0;
        form->LockBtn->setChecked(!c.editing);
        process({QStringLiteral("EDIT=") + QString::fromUtf8(c.value)});
        EXPECT_EQ(form->LockBtn->isChecked(), c.editing);
        EXPECT_EQ(form->Report()->LockMode, c.lockMode);
    }

    EXPECT_FALSE(form->NoAutoLogon);
    process({QStringLiteral("NOLOGON")});
    EXPECT_TRUE(form->NoAutoLogon);

    // The character set goes into the document's META tag: only a plain
    // name is taken, and an empty one goes back to the language file's.
    process({QStringLiteral("ENCODING= iso-8859-1 ")});
    EXPECT_TRUE(HTMLCharSetSet);
    EXPECT_EQ(HTMLCharSet, QStringLiteral("iso-8859-1"));
    process({QStringLiteral("ENCODING=utf-8\"><script>")});
    EXPECT_EQ(HTMLCharSet, QStringLiteral("iso-8859-1"));
    EXPECT_EQ(form->CommandLineFailures, 1);
    process({QStringLiteral("ENCODING=")});
    EXPECT_FALSE(HTMLCharSetSet);
    EXPECT_TRUE(HTMLCharSet.isEmpty());
    EXPECT_EQ(boxes.texts.size(), 1) << boxes.all().toStdString();
}

TEST_F(CommandLine, EditOnALockedReportAsksItsPasswordAndOpensThePanelOnlyWithIt)
{
    TReport locked;
    locked.LockMode = 2;
    locked.LockedPassword = QStringLiteral("Key");
    const QString file = files.write(QStringLiteral("locked.rep"), WriteReportFile(QStringLiteral("select 1 from dual"), locked));
    const struct {
        const char* answer;
        bool opens;
    } cases[] = {{"kez", false}, {"KEY", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        int prompts = 0;
        ScopedPasswordFormRunner runner([&](TPasswordForm& f) {
            ++prompts;
            f.PasswordEdit->setText(QString::fromUtf8(c.answer));
            return int(plat::mrOk);
        });
        process({QStringLiteral("LOAD=") + file});
        ASSERT_TRUE(form->Report()->IsLocked());
        EXPECT_FALSE(form->PageControl->isEnabled());
        process({QStringLiteral("EDIT=1")});
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(form->LockBtn->isChecked(), c.opens);
        EXPECT_EQ(form->PageControl->isEnabled(), c.opens);
        EXPECT_EQ(form->VSplitterCanResize(200), c.opens ? 200 : 1);
        // Off again closes the panel without a question.
        process({QStringLiteral("EDIT=0")});
        EXPECT_EQ(prompts, 1);
        EXPECT_FALSE(form->PageControl->isEnabled());
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.all().toStdString();
}

TEST_F(CommandLine, AFirstParameterNamingAFileOpensItAndTheVariableListStartsEmpty)
{
    const QString report = files.write(QStringLiteral("r.rep"), "Dravik Report\r\n\r\n[SQL]\r\nselect 1 from dual\r\n\r\n"
                                                                  "[Options]\r\nConnect=False\r\n");
    const struct {
        QStringList args;
        bool noAutoLogon;
        const char* box;
    } cases[] = {
        // The file opens (as LOAD=), which switches the automatic logon off.
        {{report}, true, ""},
        // Only the first parameter is taken for a file.
        {{QStringLiteral("FOO=x"), report}, false, "Unknown parameter: FOO="},
        // A first parameter that is no parameter is a report to open: a
        // missing one says so.
        {{files.file(QStringLiteral("missing.rep"))}, true, "Cannot open file \""},
        {{files.path()}, true, "Cannot open file \""},
        {{QStringLiteral("&A=1")}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        SetProgramArguments(QStringList{QStringLiteral("Vantrel")} + c.args);
        boxes.texts.clear();
        form->NoAutoLogon = false;
        form->CommandLineVariables.Clear();
        form->CommandLineVariables.Add(QStringLiteral("&OLD=1"));
        form->ReadCommandLine();
        EXPECT_FALSE(form->ProcessingCommandLine);
        EXPECT_EQ(form->NoAutoLogon, c.noAutoLogon);
        EXPECT_EQ(form->CommandLineVariables.IndexOfName(QStringLiteral("&OLD")), -1);
        const QString box = QString::fromUtf8(c.box);
        if (box.startsWith(QLatin1String("Cannot open"))) {
            ASSERT_EQ(boxes.texts.size(), 1);
            EXPECT_TRUE(boxes.texts[0].startsWith(box + c.args[0])) << boxes.all().toStdString();
        } else {
            EXPECT_EQ(boxes.texts, box.isEmpty() ? QStringList() : QStringList{box});
        }
    }
}

TEST_F(CommandLine, BatchFilesNestButNeverRepeatThemselvesOrGoTooDeep)
{
    // a names b, b names a again: the second a is refused, the rest of both
    // is carried out in order.
    const QString a = files.file(QStringLiteral("a.txt"));
    const QString b = files.file(QStringLiteral("b.txt"));
    files.write(QStringLiteral("a.txt"), ("&A=1\r\nBATCH=" + b.toUtf8() + "\r\n&C=3\r\n&ORDER=a\r\n"));
    files.write(QStringLiteral("b.txt"), ("; comment &B=0\n\n   &B=2\nBATCH='" + a.toUtf8() + "'\n&ORDER=b\n"));
    process({QStringLiteral("BATCH=") + a});
    EXPECT_EQ(form->CommandLineVariables.toList(), (QStringList{QStringLiteral("&A=1"), QStringLiteral("&B=2"),
                                                               QStringLiteral("&ORDER=a"), QStringLiteral("&C=3")}));
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.all().toStdString();
    EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("The batch file ") + a)) << boxes.all().toStdString();
    EXPECT_EQ(form->CommandLineFailures, 1);
    EXPECT_TRUE(form->BatchFiles.isEmpty());

    // A file naming itself is refused once, and may be carried out again
    // after it has ended.
    boxes.texts.clear();
    const QString self = files.file(QStringLiteral("self.txt"));
    files.write(QStringLiteral("self.txt"), "&S=1\nBATCH=" + self.toUtf8() + "\n");
    process({QStringLiteral("BATCH=") + self, QStringLiteral("BATCH=") + self});
    EXPECT_EQ(boxes.texts.size(), 2) << boxes.all().toStdString();

    // A chain of distinct files ends at the depth limit.
    boxes.texts.clear();
    form->CommandLineVariables.Clear();
    const int chain = TReportForm::MaxBatchDepth + 4;
    for (int i = 0; i < chain; ++i) {
        const QByteArray next = files.file(QStringLiteral("c%1.txt").arg(i + 1)).toUtf8();
        files.write(QStringLiteral("c%1.txt").arg(i), "&V" + QByteArray::number(i) + "=1\nBATCH=" + next + "\n");
    }
    process({QStringLiteral("BATCH=") + files.file(QStringLiteral("c0.txt"))});
    EXPECT_EQ(form->CommandLineVariables.Count(), TReportForm::MaxBatchDepth);
    EXPECT_EQ(boxes.texts.size(), 1) << boxes.all().toStdString();
}

TEST_F(CommandLine, UserIdIsTakenApartAsAConnectString)
{
    const struct {
        const char* text;
        const char* user;
        const char* password; // the session had "stale" before
        const char* database; // and "old"
        TConnectAsOption mode;
        bool osLogon;
    } cases[] = {
        // A bare user name is kept as it is, password and all.
        {"scott", "scott", "stale", "old", caNormal, false},
        {"scott/tiger", "scott", "tiger", "old", caNormal, false},
        {"scott/tiger@db", "scott", "tiger", "db", caNormal, false},
        {"scott/tiger@db AS SysDBA", "scott", "tiger", "db", caSYSDBA, false},
        {"scott@db as sysoper", "scott", "", "db", caSYSOPER, false},
        {"scott@db", "scott", "", "db", caNormal, false},
        {"/", "", "", "old", caNormal, true},
        {"/@db", "", "", "db", caNormal, true},
        {"/ as sysdba", "", "", "old", caSYSDBA, true},
        {"@db", "", "", "db", caNormal, false},
        {"\"a/b@c\"/p/w@d/e", "\"a/b@c\"", "p/w", "d/e", caNormal, false},
        {"u/\"p@w\"@db", "u", "\"p@w\"", "db", caNormal, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TOracleSession session;
        session.SetLogonDatabase(QStringLiteral("old"));
        session.SetLogonPassword(QStringLiteral("stale"));
        session.SetLogonUsername(QString::fromUtf8(c.text));
        form->OSLogon = !c.osLogon;
        form->SetSessionFromUserId(&session);
        EXPECT_EQ(session.LogonUsername(), QString::fromUtf8(c.user));
        EXPECT_EQ(session.LogonPassword(), QString::fromUtf8(c.password));
        EXPECT_EQ(session.LogonDatabase(), QString::fromUtf8(c.database));
        EXPECT_EQ(session.ConnectAs, c.mode);
        EXPECT_EQ(form->OSLogon, c.osLogon);
    }
}

TEST_F(CommandLine, UserIdLogsOnAtOnceOrAsksForThePasswordAndNeverShowsIt)
{
    const QString db = QStringLiteral("@") + path_;
    // With a password: at once, no dialog.
    process({QStringLiteral("USERID=scott/tiger") + db});
    EXPECT_TRUE(form->Session->Connected());
    EXPECT_EQ(form->Session->LogonUsername(), QStringLiteral("scott"));
    EXPECT_EQ(boxes.logonDialogs, 0);
    EXPECT_TRUE(form->NoAutoLogon);
    EXPECT_EQ(form->CommandLineFailures, 0);

    // A wrong password: the error in a box, never the password.
    process({QStringLiteral("USERID=scott/Wr0ngSecret") + db});
    EXPECT_FALSE(form->Session->Connected());
    EXPECT_TRUE(boxes.all().contains(QStringLiteral("ORA-01017"))) << boxes.all().toStdString();
    EXPECT_FALSE(boxes.all().contains(QStringLiteral("Wr0ngSecret")));
    EXPECT_FALSE(form->windowTitle().contains(QStringLiteral("Wr0ngSecret")));
    EXPECT_EQ(form->CommandLineFailures, 1);

    // Without a password the window asks for it.
    boxes.logonPassword = QStringLiteral("tiger");
    const int dialogs = boxes.logonDialogs;
    process({QStringLiteral("USERID=scott") + db});
    EXPECT_EQ(boxes.logonDialogs, dialogs + 1);
    EXPECT_TRUE(form->Session->Connected());

    // Unattended, nobody can: the step fails without a dialog.
    form->Session->LogOff();
    boxes.texts.clear();
    plat::setUnattended(true);
    process({QStringLiteral("USERID=scott") + db});
    EXPECT_EQ(boxes.logonDialogs, dialogs + 1);
    EXPECT_FALSE(form->Session->Connected());
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("No password was given to log on as scott") + db});
    EXPECT_EQ(form->CommandLineFailures, 2);
}

// An unattended run takes the password the command line leaves out from a
// file of the user's alone; a file others may read, or one that is not
// there, is named with the reason and the step fails without a logon.
TEST_F(CommandLine, APasswordFileOfTheUsersAloneGivesTheMissingPassword)
{
    const QString db = QStringLiteral("@") + path_;
    const QString own = files.write(QStringLiteral("pw"), "tiger\nrest\n");
    const QString open = files.write(QStringLiteral("open-pw"), "tiger\n");
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0644), 0);
    // A link to the user's own file (another user may have planted it) is
    // not followed.
    const QString link = files.file(QStringLiteral("link-pw"));
    ASSERT_TRUE(QFile::link(own, link));
    plat::setUnattended(true);
    const struct {
        QString file;
        bool connected;
        const char* reason;
    } cases[] = {
        {own, true, ""},
        {open, false, "other users may read or change it"},
        {link, false, "it is a symbolic link"},
        {files.file(QStringLiteral("missing")), false, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        form->Session->LogOff();
        boxes.texts.clear();
        form->CommandLineFailures = 0;
        SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("PASSWORDFILE=") + c.file,
                             QStringLiteral("USERID=scott") + db});
        process({QStringLiteral("PASSWORDFILE=") + c.file, QStringLiteral("USERID=scott") + db});
        ResetProgramArguments();
        EXPECT_EQ(form->Session->Connected(), c.connected) << boxes.all().toStdString();
        EXPECT_EQ(form->CommandLineFailures, c.connected ? 0 : 1);
        if (!c.connected) {
            EXPECT_TRUE(boxes.all().contains(c.file)) << boxes.all().toStdString();
            EXPECT_TRUE(boxes.all().contains(QString::fromUtf8(c.reason))) << boxes.all().toStdString();
        }
        EXPECT_FALSE(boxes.all().contains(QStringLiteral("tiger")));
    }
    // A password on the command line itself counts over the file.
    form->Session->LogOff();
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("PASSWORDFILE=") + open});
    process({QStringLiteral("USERID=scott/tiger") + db});
    ResetProgramArguments();
    EXPECT_TRUE(form->Session->Connected()) << boxes.all().toStdString();
}

TEST_F(CommandLine, UserIdSlashLogsOnWithTheOwnersExternalCredentials)
{
    const std::string os = qzdb::Catalog(path_.toStdString()).externalOsUser();
    ASSERT_FALSE(os.empty());
    std::string name;
    for (char ch : os)
        name += char(std::toupper(static_cast<unsigned char>(ch)));
    addUser(name, "", true);
    process({QStringLiteral("USERID=/@") + path_});
    EXPECT_TRUE(form->OSLogon);
    EXPECT_TRUE(form->Session->Connected()) << boxes.all().toStdString();
    EXPECT_EQ(boxes.logonDialogs, 0);
    EXPECT_EQ(form->CommandLineFailures, 0);
}

TEST_F(CommandLine, ExecRunsWithTheVariablesAndTheResultIsCopiedAsHtmlAndPdf)
{
    logOn();
    const QString html = files.file(QStringLiteral("out.html"));
    const QString pdf = files.file(QStringLiteral("out.pdf"));
    // The copy replaces an older file whole.
    files.write(QStringLiteral("out.html"), QByteArray(100000, 'x'));
    process({QStringLiteral("&ID=2"), QStringLiteral("SQL=select id, name from t where id = &<name=id type=integer>"),
             QStringLiteral("EXEC"), QStringLiteral("HTML=") + html, QStringLiteral("PDF=") + pdf,
             QStringLiteral("CSV=") + files.file(QStringLiteral("out.csv"))});
    EXPECT_FALSE(form->Running);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.all().toStdString();
    EXPECT_EQ(form->CommandLineFailures, 0);
    const QByteArray document = files.read(QStringLiteral("out.html"));
    EXPECT_TRUE(document.startsWith("<HTML>")) << document.left(40).toStdString();
    EXPECT_TRUE(document.contains("two"));
    EXPECT_FALSE(document.contains(">one<"));
    EXPECT_TRUE(files.read(QStringLiteral("out.pdf")).startsWith("%PDF-"));
    // The export runs the report again, with the same value.
    EXPECT_TRUE(files.read(QStringLiteral("out.csv")).contains("two"));
    EXPECT_FALSE(files.read(QStringLiteral("out.csv")).contains("one"));
}

TEST_F(CommandLine, FailedStepsAreCountedAndNamed)
{
    logOn();
    const QString missingFolder = files.file(QStringLiteral("no/such/folder/out.html"));
    struct Case {
        QStringList lines;
        const char* box; // the start of the one box the steps show
    };
    const Case cases[] = {
        // Nothing has run yet: there is no result to copy.
        {{QStringLiteral("HTML=") + files.file(QStringLiteral("early.html"))}, "There is no result to save as"},
        {{QStringLiteral("PDF=") + files.file(QStringLiteral("early.pdf"))}, "There is no result to save as"},
        {{QStringLiteral("PRINT=landscape")}, "There is no result to print"},
        {{QStringLiteral("SQL=select nosuch from t"), QStringLiteral("EXEC")}, "ORA-00904"},
        {{QStringLiteral("SQL=select id from t"), QStringLiteral("EXEC"), QStringLiteral("HTML=") + missingFolder},
         "Cannot write"},
        {{QStringLiteral("LIBRARY=") + files.file(QStringLiteral("none.lib"))}, "The style library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(QLatin1Char(' ')).toStdString());
        boxes.texts.clear();
        form->CommandLineFailures = 0;
        process(c.lines);
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.all().toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(QString::fromUtf8(c.box))) << boxes.all().toStdString();
        EXPECT_EQ(form->CommandLineFailures, 1);
        EXPECT_TRUE(form->CommandLineFailed());
    }
    EXPECT_FALSE(QFile::exists(missingFolder));

    // An export that cannot write its file fails its step too, with the
    // export's own box and no second one saying the same.
    boxes.texts.clear();
    form->CommandLineFailures = 0;
    process({QStringLiteral("CSV=") + files.file(QStringLiteral("no/such/folder/out.csv"))});
    EXPECT_GE(form->CommandLineFailures, 1);
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.all().toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("out.csv"))) << boxes.all().toStdString();
    // Something was asked to print: an ending run waits for the printer.
    EXPECT_TRUE(form->Printed);
    EXPECT_EQ(form->HTMLFrame->PrintOrientation(), QPageLayout::Portrait);
}

// ---- open requests ------------------------------------------------------------------------

TEST(OpenRequests, TheFileIsTheTextBetweenTheMarks)
{
    const struct {
        const char* text;
        const char* file; // null: none
    } cases[] = {
        {"[Open(\"/home/me/r.rep\")]", "/home/me/r.rep"},
        {"[Open(\"a b.rep\")][Open(\"c.rep\")]", "a b.rep"},
        {"\")[Open(\"x.rep\")]", "x.rep"},
        {"[Open(\"\")]", ""},
        {"[open(\"x.rep\")]", nullptr},
        {"[Open(\"x.rep)]", nullptr},
        {"[Open(x.rep)]", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const QString file = TReportForm::OpenMacroFileName(QString::fromUtf8(c.text));
        EXPECT_EQ(file.isNull(), c.file == nullptr) << c.text;
        if (c.file) {
            EXPECT_EQ(file, QString::fromUtf8(c.file)) << c.text;
        }
    }
}

namespace {

// A server in this process and a client in a thread of it: the client's
// calls block while the event loop here serves it.
plat::DdeAnswer Send(const QString& service, const QString& topic, const QString& command)
{
    auto answer = std::async(std::launch::async, [=] { return plat::ddeExecute(service, topic, command, 5000); });
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return answer.get();
}

} // namespace

TEST_F(CommandLine, AnOpenRequestAsksToSaveAndIsRefusedDuringARun)
{
    qztest::TempDir runtime;
    qztest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ASSERT_TRUE(form->ListenForOpenRequests());
    const QString service = form->System->service();
    const QString request = QStringLiteral("[Open(\"") + files.file(QStringLiteral("r.rep")) + QStringLiteral("\")]");
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };

    // Before the window was first activated a request only switches the
    // automatic logon off.
    ReportFormStarted = false;
    form->Modified = true;
    EXPECT_EQ(Send(service, QStringLiteral("System"), request), plat::DdeAnswer::Accepted);
    settle();
    EXPECT_TRUE(form->NoAutoLogon);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.all().toStdString();

    // A macro without a file is refused.
    EXPECT_EQ(Send(service, QStringLiteral("System"), QStringLiteral("[Close()]")), plat::DdeAnswer::Refused);

    // Afterwards unsaved changes are asked about first...
    ReportFormStarted = true;
    boxes.saveAnswer = plat::mrCancel;
    EXPECT_EQ(Send(service, QStringLiteral("System"), request), plat::DdeAnswer::Accepted);
    settle();
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.all().startsWith(QStringLiteral("Save changes to"))) << boxes.all().toStdString();
    EXPECT_TRUE(form->Modified);

    // ...and nothing is opened while a report runs.
    boxes.texts.clear();
    form->Running = true;
    EXPECT_EQ(Send(service, QStringLiteral("System"), request), plat::DdeAnswer::Accepted);
    settle();
    form->Running = false;
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.all().contains(QStringLiteral("while a report is executing"))) << boxes.all().toStdString();
}

// A window started while another serves the open requests takes them over
// when that one closes: reports opened from outside still reach a window.
TEST_F(CommandLine, ASecondWindowTakesTheOpenRequestsOverWhenTheFirstCloses)
{
    qztest::TempDir runtime;
    qztest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const int check = TReportForm::HandOverCheckMs;
    TReportForm::HandOverCheckMs = 20;
    ASSERT_TRUE(form->ListenForOpenRequests());
    auto second = std::make_unique<TReportForm>();
    EXPECT_FALSE(second->ListenForOpenRequests());
    // While the first serves, the second keeps looking and does not listen.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
        QThread::msleep(10);
    }
    EXPECT_FALSE(second->System->isListening());
    form.reset();
    EXPECT_TRUE(qztest::waitUntil([&] { return second->System->isListening(); }, "the second window to listen"));
    TReportForm::HandOverCheckMs = check;
    const QString report = files.write(QStringLiteral("late.rep"),
                                       "Dravik Report\r\n\r\n[SQL]\r\nselect 5 from dual\r\n\r\n[Options]\r\nConnect=False\r\n");
    ReportFormStarted = true;
    EXPECT_EQ(Send(second->System->service(), QStringLiteral("System"), QStringLiteral("[Open(\"%1\")]").arg(report)),
              plat::DdeAnswer::Accepted);
    EXPECT_TRUE(qztest::waitUntil([&] { return second->ReportFileName == report; }, "the report to open"));
    EXPECT_EQ(second->SQLEdit->text(), QStringLiteral("select 5 from dual"));
}

TEST_F(CommandLine, OpenRequestsInQuickSuccessionAreAskedAboutOneAtATime)
{
    qztest::TempDir runtime;
    qztest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ASSERT_TRUE(form->ListenForOpenRequests());
    const QString service = form->System->service();
    const auto reportFile = [&](const char* name, const char* sql) {
        return files.write(QString::fromLatin1(name), QByteArray("Dravik Report\r\n\r\n[SQL]\r\n") + sql
                                                          + "\r\n\r\n[Options]\r\nConnect=False\r\n");
    };
    const QString first = reportFile("first.rep", "select 1 from dual");
    const QString second = reportFile("second.rep", "select 2 from dual");
    const QString third = reportFile("third.rep", "select 3 from dual");
    const auto request = [](const QString& file) { return QStringLiteral("[Open(\"%1\")]").arg(file); };
    ReportFormStarted = true;
    form->OpenReport(first);
    form->SQLEdit->setText(QStringLiteral("select 11 from dual"));
    ASSERT_TRUE(form->Modified);

    // While the save question about the first report is open, as a modal
    // box keeps the event loop going, two more starts hand their files over.
    QStringList questions;
    int depth = 0, deepest = 0;
    plat::ScopedMessageBoxPresenter answering([&](const plat::MessageBoxRequest& r) {
        questions << r.text;
        deepest = std::max(deepest, ++depth);
        if (questions.size() == 1) {
            EXPECT_EQ(Send(service, QStringLiteral("System"), request(second)), plat::DdeAnswer::Accepted);
            EXPECT_EQ(Send(service, QStringLiteral("System"), request(third)), plat::DdeAnswer::Accepted);
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
        }
        --depth;
        return plat::mrYes;
    });
    EXPECT_EQ(Send(service, QStringLiteral("System"), request(first)), plat::DdeAnswer::Accepted);
    for (int i = 0; i < 20 && form->ReportFileName != third; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_EQ(deepest, 1) << questions.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(questions.size(), 1) << questions.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(questions[0], QStringLiteral("Save changes to %1?").arg(first));
    // Yes saved the report it named, and the later files opened in turn.
    EXPECT_TRUE(files.read(QStringLiteral("first.rep")).contains("select 11 from dual"));
    EXPECT_TRUE(files.read(QStringLiteral("second.rep")).contains("select 2 from dual"));
    EXPECT_EQ(form->ReportFileName, third);
    EXPECT_EQ(form->SQLEdit->text(), QStringLiteral("select 3 from dual"));
}
