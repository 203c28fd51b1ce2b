// The run and its outputs without a window: TReportRunner driven as a
// program without a window would, against the embedded client: exports and
// the result document written through their one path each, and no widget
// made on the way.

#include "EmbeddedDb.h"

#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "ReportCommon.h"
#include "ReportExportSink.h"
#include "ReportHTMLSink.h"
#include "ReportRunner.h"
#include "RowExportUnit.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <memory>
#include <string>

namespace {

QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The first line where two texts differ, for a failure's message.
std::string firstDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> la = a.split('\n');
    const QList<QByteArray> lb = b.split('\n');
    for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i)
        if (la.value(i) != lb.value(i))
            return "line " + std::to_string(i + 1) + ": " + la.value(i).toStdString() + " | " + lb.value(i).toStdString();
    return "none";
}

class ReportRunner : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        session_ = connected();
        session_->ExecSQL(QStringLiteral("create table t (id number(6), name varchar2(20), amount number(10,2), "
                                         "day date)"),
                          false);
        session_->ExecSQL(QStringLiteral("insert into t select level, 'n\"' || level, level + 0.5, "
                                         "date '2001-01-01' + level from dual connect by level <= 2100"),
                          false);
        session_->ExecSQL(QStringLiteral("commit"), false);
        query_ = std::make_unique<TOracleQuery>();
        query_->SetSession(session_.get());
        run.Query = query_.get();
        run.Session = session_.get();
        run.Report = &report_;
        run.OnErrorBox = [this](const QString& text) { boxes << text; };
    }

    // Runs the statement with the fetch buffer the window gives an export,
    // and waits for its end.
    bool execute(const QString& sql, int readBuffer = 1000)
    {
        query_->SetReadBuffer(readBuffer);
        query_->Clear();
        query_->SetWideSQL(sql);
        if (!run.Start())
            return false;
        run.WaitWhileRunning();
        return true;
    }

    // A registered text exporter writing to the file, made ready as the
    // window makes it.
    std::unique_ptr<TRowExporter> exporter(const QString& name, const QString& fileName)
    {
        std::unique_ptr<TRowExporter> e = RowExporters().FindByName(name)->Clone();
        e->FileName = fileName;
        e->GridColumns = run.GridColumns();
        return e->Prepare() ? std::move(e) : nullptr;
    }

    ScopedFormatSettings fs_{TFormatSettings::english()};
    std::unique_ptr<TOracleSession> session_;
    std::unique_ptr<TOracleQuery> query_;
    TReport report_;
    qztest::TempDir out;
    QStringList boxes;
    TReportRunner run;
};

// A CSV export as a batch run makes it (by the exporter's name), with
// nothing but the runner: the rows of three fetch buffers reach the file in
// order, each written once, and the runner's sink is the document again
// afterwards. No widget is made.
TEST_F(ReportRunner, ACsvExportRunsAndWritesItsFileWithoutAWindow)
{
    ASSERT_TRUE(QApplication::allWidgets().isEmpty());
    const QString csv = out.file(QStringLiteral("t.csv"));
    query_->SetReadBuffer(1000);
    query_->SetWideSQL(QStringLiteral("select id, name, amount, day from t order by id"));
    const TReportRunner::TExportOutcome outcome = run.ExportToFile(QStringLiteral("CSV File"), csv);
    EXPECT_FALSE(outcome.Failed) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(run.RowsWritten(), 2100);
    EXPECT_EQ(run.RowSink(), &run.Document());
    QByteArray expected = "\xEF\xBB\xBF\"ID\",\"NAME\",\"AMOUNT\",\"DAY\"\r\n";
    for (int i = 1; i <= 2100; ++i) {
        const QDate day = QDate(2001, 1, 1).addDays(i);
        expected += QStringLiteral("\"%1\",\"n\"\"%1\",\"%1.50\",\"%2\"\r\n")
                        .arg(i)
                        .arg(day.toString(QStringLiteral("M/d/yyyy")))
                        .toUtf8();
    }
    const QByteArray written = readAll(csv);
    EXPECT_TRUE(written == expected) << firstDifference(written, expected);
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}

// An export whose statement fails leaves no file and says so once; the
// runner ends the run itself, and the next run starts.
TEST_F(ReportRunner, AFailedExportRunLeavesNoFileAndTheNextRunStarts)
{
    const QString csv = out.file(QStringLiteral("bad.csv"));
    run.BeginExport(exporter(QStringLiteral("CSV File"), csv));
    ASSERT_TRUE(execute(QStringLiteral("select nosuch from t")));
    EXPECT_FALSE(run.CurrentExport()->Succeeded);
    EXPECT_FALSE(QFile::exists(csv));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("did not complete"))) << boxes[0].toStdString();
    EXPECT_NE(run.RunThread()->ErrorCode, 0);

    const QString tsv = out.file(QStringLiteral("good.tsv"));
    run.BeginExport(exporter(QStringLiteral("TSV File"), tsv));
    ASSERT_TRUE(execute(QStringLiteral("select id from t where id <= 2 order by id")));
    EXPECT_TRUE(run.CurrentExport()->Succeeded);
    EXPECT_EQ(readAll(tsv), QByteArray("ID\r\n1\r\n2\r\n"));
}

// The result document takes one path in a window (row by row on the GUI
// thread) and another in an unattended run (records written on the run
// thread): the same document either way, in one fetch buffer or many.
TEST_F(ReportRunner, TheResultDocumentIsTheSameOnEitherThread)
{
    THTMLDocumentSink& document = run.Document();
    QByteArray texts[2];
    for (int onRunThread = 0; onRunThread < 2; ++onRunThread) {
        document.WritesOnRunThread = onRunThread == 1;
        document.NewFileName = [&, onRunThread] { return out.file(QStringLiteral("doc%1.html").arg(onRunThread)); };
        ASSERT_TRUE(execute(QStringLiteral("select id, name, amount, day from t where id <= 450 order by id"), 100));
        EXPECT_EQ(run.RunThread()->ByReader, onRunThread == 1);
        EXPECT_EQ(run.RowsWritten(), 450);
        EXPECT_EQ(document.RowCount(), 450);
        texts[onRunThread] = readAll(document.FileName());
    }
    EXPECT_TRUE(texts[0].contains("n&quot;450") || texts[0].contains("n\"450")) << texts[0].right(300).toStdString();
    EXPECT_EQ(texts[0], texts[1]);
}

// The result document saved as the HTML step saves it, without a window:
// each target holds the document's bytes and none shares them with another
// (the first may take the document's file itself); a target that cannot be
// written says why and leaves nothing.
TEST_F(ReportRunner, TheResultDocumentIsSavedWholeToEachTarget)
{
    run.Document().NewFileName = [this] { return out.file(QStringLiteral("doc.html")); };
    ASSERT_TRUE(execute(QStringLiteral("select id, name from t where id <= 3 order by id")));
    const QByteArray document = readAll(run.Document().FileName());
    ASSERT_TRUE(document.contains("</HTML>")) << document.right(200).toStdString();

    const QString first = out.file(QStringLiteral("first.html"));
    const QString second = out.file(QStringLiteral("second.html"));
    QString error;
    ASSERT_TRUE(run.SaveDocumentAs(first, error)) << error.toStdString();
    ASSERT_TRUE(run.SaveDocumentAs(second, error)) << error.toStdString();
    EXPECT_EQ(readAll(first), document);
    EXPECT_EQ(readAll(second), document);
    {
        QFile changed(first);
        ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        changed.write("changed");
    }
    EXPECT_EQ(readAll(second), document);

    const QString nowhere = out.file(QStringLiteral("no/such/folder/doc.html"));
    error.clear();
    EXPECT_FALSE(run.SaveDocumentAs(nowhere, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(nowhere));
}

// The USERID step without a window: the connect string and the password
// file set the session's logon, and an unattended logon that would have to
// ask for its password is not tried. Each logon the step may try logs on
// and exports the report's row as the batch run does, with no widget made.
TEST_F(ReportRunner, AUserIdSetsTheLogonAndABatchRunExportsWithoutAWindow)
{
    const QString owned = out.write(QStringLiteral("owned"), "tiger\nnext line\n");
    ASSERT_TRUE(QFile::setPermissions(owned, QFile::ReadOwner | QFile::WriteOwner));
    const QString shared = out.write(QStringLiteral("shared"), "tiger\n");
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QString db = QLatin1Char('@') + path_;
    const struct {
        QString userId;
        QString passwordFile;
        bool unattended;
        const char* failId; // empty: the logon may be tried
        bool automatic;
        bool osLogon;
        const char* password;
        bool logsOn; // the logon is tried and succeeds
    } cases[] = {
        {"scott/tiger" + db, {}, true, "", true, false, "tiger", true},
        {"scott" + db, {}, true, "M-NOPASSWORD", false, false, "", false},
        {"scott" + db, {}, false, "", false, false, "", false},
        {"scott" + db, owned, true, "", true, false, "tiger", true},
        {"scott" + db, shared, true, "M-PASSWORDFILE", false, false, "", false},
        {"scott/given" + db, shared, true, "", true, false, "given", false},
        {"/" + db, owned, true, "", true, true, "", false},
    };
    const std::unique_ptr<TOracleSession> batch = session();
    query_->SetSession(batch.get());
    run.Session = batch.get();
    for (const auto& c : cases) {
        const std::string what = (c.userId + QLatin1Char(' ') + c.passwordFile).toStdString();
        batch->SetLogonPassword(QString());
        batch->SetLogonDatabase(QString());
        const TReportRunner::TUserIdLogon logon = run.PrepareUserIdLogon(c.userId, c.passwordFile, c.unattended);
        EXPECT_EQ(logon.FailId, QLatin1String(c.failId)) << what;
        EXPECT_EQ(logon.Judged, logon.FailId != QLatin1String("M-PASSWORDFILE")) << what;
        EXPECT_EQ(logon.Automatic, c.automatic) << what;
        EXPECT_EQ(logon.OSLogon, c.osLogon) << what;
        EXPECT_EQ(batch->LogonPassword(), QLatin1String(c.password)) << what;
        EXPECT_EQ(batch->LogonDatabase(), path_) << what;
        if (logon.FailId == QLatin1String("M-NOPASSWORD")) {
            EXPECT_EQ(logon.FailArgs.value(0).toString(), "scott" + db) << what;
        }
        if (!c.logsOn)
            continue;
        batch->LogOn();
        ASSERT_TRUE(batch->Connected()) << what;
        const QString csv = out.file(QStringLiteral("batch.csv"));
        query_->SetWideSQL(QStringLiteral("select id, name from t where id = 7"));
        EXPECT_FALSE(run.ExportToFile(QStringLiteral("CSV File"), csv).Failed) << what;
        EXPECT_EQ(readAll(csv), QByteArray("\xEF\xBB\xBF\"ID\",\"NAME\"\r\n\"7\",\"n\"\"7\"\r\n")) << what;
        batch->LogOff();
    }
    query_->SetSession(session_.get());
    run.Session = session_.get();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}

// The EXEC step's judgement without a window: a run the driver does not
// start, one the server refuses and one that reaches its end.
TEST_F(ReportRunner, ARunToItsEndSaysHowItWent)
{
    using Outcome = TReportRunner::TRunOutcome;
    run.Document().NewFileName = [this] { return out.file(QStringLiteral("doc.html")); };
    query_->SetWideSQL(QStringLiteral("select id from t where id <= 2"));
    EXPECT_EQ(run.RunToEnd([] { return false; }), Outcome::NotStarted);
    EXPECT_EQ(run.RunToEnd(), Outcome::Done);
    EXPECT_EQ(run.RowsWritten(), 2);
    query_->SetWideSQL(QStringLiteral("select nosuch from t"));
    EXPECT_EQ(run.RunToEnd(), Outcome::Failed);
    EXPECT_FALSE(run.Running());
}

} // namespace
