#include "ReportHTMLSink.h"

#include "CommonRoutines.h"
#include "DravikCommonFiles.h"
#include "DravikCommonMessages.h"
#include "HTMLViewFrame.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "VantrelMainUnit.h"

#include "MessageBoxPresenter.h"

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

void THTMLDocumentSink::Header(TReportForm& form)
{
    TReport* report = form.Report();
    if (!report || !form.Query)
        return;
    // The view says that the result is coming while the document is made.
    form.showResultComing();
    Discard();
    fileName_ = NewFileName ? NewFileName() : defaultFileName();
    writer_ = std::make_unique<TReportHTMLWriter>(*report);
    if (fileName_.isEmpty() || !writer_->Open(fileName_))
        fileName_.clear();
    form.TempHTMLFileName = fileName_;
    TReportForm* window = &form;
    auto showProgress = [window](int rows) {
        window->SetStatusText(QString(), TranslateMessage(QStringLiteral("S-EXECUTING"), QStringLiteral("Executing..."))
                                             + QStringLiteral(" (") + QString::number(rows) + QLatin1Char(')'));
    };
    const bool onRunThread = WritesOnRunThread.value_or(plat::isUnattended()) && writer_->IsOpen();
    if (!onRunThread) {
        writer_->OnProgress = showProgress;
    } else {
        // From the run thread the count goes to the window now and
        // then: a repaint per hundred rows would cost the GUI thread more
        // than the rows themselves.
        // A call posted to a window that is gone is dropped with it.
        writer_->OnProgress = [window, showProgress, last = std::chrono::steady_clock::time_point()](int rows) mutable {
            const auto now = std::chrono::steady_clock::now();
            if (now - last < std::chrono::milliseconds(250))
                return;
            last = now;
            QMetaObject::invokeMethod(window, [showProgress, rows] { showProgress(rows); }, Qt::QueuedConnection);
        };
    }

    TReportDocumentInfo info;
    info.Caption = form.windowTitle();
    try {
        info.ServerVersion = form.Session ? form.Session->GetServerVersion() : QString();
    } catch (const std::exception&) {
        // the version only labels the document; a session that cannot give it leaves it empty
    }
    info.SQL = form.Query->SQLText();
    info.Charset = HTMLCharSetSet ? HTMLCharSet : QString();
    info.ReportFileName = form.ReportFileName;
    info.OSUser = GetWindowsUserName();
    info.DBUser = SessionUserName();
    info.Database = SessionDatabaseName();
    info.Variables = form.SubstVars();
    info.NumberLayoutStyle = Preferences().NumberLayoutStyle;
    writer_->WriteReportHeader(*form.Query, info);
    if (onRunThread)
        reader_ = std::make_unique<RecordWriter>(*writer_);
}

TReportRecordReader* THTMLDocumentSink::RecordReader() { return reader_.get(); }

void THTMLDocumentSink::Row(TReportForm& form)
{
    if (writer_ && form.Query)
        writer_->WriteReportRow(*form.Query);
}

void THTMLDocumentSink::End(TReportForm& form, bool completed)
{
    (void)form;
    (void)completed;
    // Every record read was written when the run's end was posted.
    reader_.reset();
    if (!writer_ || !writer_->IsOpen())
        return;
    writer_->WriteDocumentEnd(ErrorNote);
    writer_->Close();
}
