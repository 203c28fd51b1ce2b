#include "ReportHTMLSink.h"

#include "CommonRoutines.h"
#include "DravikCommonFiles.h"
#include "IdeSettings.h"
#include "MessageBoxPresenter.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "ReportRunner.h"

#include <QFile>
#include <QMetaObject>

#include <chrono>

// Records written on the run thread as it reads them. A writing thread of
// its own cost more than it saved: each record's texts had to cross from one
// processor's cache to the other's, and the two threads woke each other
// thousands of times a run, while the fetch was the larger half anyway and
// did not get faster.
class THTMLDocumentSink::RecordWriter final : public TReportRecordReader {
public:
    explicit RecordWriter(TReportHTMLWriter& writer) : writer_(writer) {}
    void Read(const TOracleQuery& query) override { writer_.WriteReportRow(query); }
    void Finish() override {}

private:
    TReportHTMLWriter& writer_;
};

THTMLDocumentSink::THTMLDocumentSink() = default;

THTMLDocumentSink::~THTMLDocumentSink()
{
    reader_.reset();
    writer_.reset();
    if (!fileName_.isEmpty())
        QFile::remove(fileName_);
}

QString THTMLDocumentSink::defaultFileName()
{
    if (!folder_)
        // In the user's private folder, and removed at the next start when
        // a killed run leaves it behind.
        folder_ = std::make_unique<plat::OwnTempFolder>(GetTempFolder(), QStringLiteral("result-"));
    if (!folder_->isValid())
        return QString();
    counter_ = counter_ % 99999 + 1;
    return folder_->filePath(QStringLiteral("tmp%1.html").arg(counter_, 5, 10, QLatin1Char('0')));
}

void THTMLDocumentSink::Discard()
{
    // Only the file this sink made is deleted.
    reader_.reset();
    writer_.reset();
    if (!fileName_.isEmpty())
        QFile::remove(fileName_);
    fileName_.clear();
}

void THTMLDocumentSink::Header(TReportRunner& run)
{
    TReport* report = run.Report;
    if (!report || !run.Query)
        return;
    // The view says that the result is coming while the document is made.
    if (run.OnResultComing)
        run.OnResultComing();
    Discard();
    fileName_ = NewFileName ? NewFileName() : defaultFileName();
    writer_ = std::make_unique<TReportHTMLWriter>(*report);
    if (fileName_.isEmpty() || !writer_->Open(fileName_))
        fileName_.clear();
    if (run.OnDocumentOpened)
        run.OnDocumentOpened(fileName_);
    TReportRunner* runner = &run;
    auto showProgress = [runner](int rows) {
        runner->Status(QString(), runner->Text(QStringLiteral("S-EXECUTING"), QStringLiteral("Executing..."))
                                      + QStringLiteral(" (") + QString::number(rows) + QLatin1Char(')'));
    };
    const bool onRunThread = WritesOnRunThread.value_or(plat::isUnattended()) && writer_->IsOpen();
    if (!onRunThread) {
        writer_->OnProgress = showProgress;
    } else {
        // From the run thread the count goes to the window now and
        // then: a repaint per hundred rows would cost the GUI thread more
        // than the rows themselves.
        // A call posted to a runner that is gone is dropped with it.
        writer_->OnProgress = [runner, showProgress, last = std::chrono::steady_clock::time_point()](int rows) mutable {
            const auto now = std::chrono::steady_clock::now();
            if (now - last < std::chrono::milliseconds(250))
                return;
            last = now;
            QMetaObject::invokeMethod(runner, [showProgress, rows] { showProgress(rows); }, Qt::QueuedConnection);
        };
    }

    TReportDocumentInfo info;
    try {
        info.ServerVersion = run.Session ? run.Session->GetServerVersion() : QString();
    } catch (const std::exception&) {
        // the version only labels the document; a session that cannot give it leaves it empty
    }
    info.SQL = run.Query->SQLText();
    info.OSUser = GetWindowsUserName();
    // The run's own session, unless the driver names the program's main one.
    if (run.Session && run.Session->Connected()) {
        info.DBUser = run.Session->LogonUsername();
        info.Database = run.Session->LogonDatabase();
    }
    info.Variables = run.Variables;
    info.NumberLayoutStyle = Preferences().NumberLayoutStyle;
    if (run.OnDocumentInfo)
        run.OnDocumentInfo(info);
    writer_->WriteReportHeader(*run.Query, info);
    if (onRunThread)
        reader_ = std::make_unique<RecordWriter>(*writer_);
}

TRowPath THTMLDocumentSink::Path() const { return reader_ ? TRowPath::Records : TRowPath::Rows; }

TReportRecordReader* THTMLDocumentSink::RecordReader() { return reader_.get(); }

void THTMLDocumentSink::Row(TReportRunner& run)
{
    if (writer_ && run.Query)
        writer_->WriteReportRow(*run.Query);
}

void THTMLDocumentSink::End(TReportRunner& run, bool completed)
{
    (void)run;
    (void)completed;
    // Every record read was written when the run's end was posted.
    reader_.reset();
    if (!writer_ || !writer_->IsOpen())
        return;
    writer_->WriteDocumentEnd(ErrorNote);
    writer_->Close();
}
