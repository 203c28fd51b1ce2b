#include "ReportHTMLSink.h"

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
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Records from the run thread to the writing thread. A batch is filled on
// the run thread and written whole on the other; written batches come back
// to be filled again, so that their texts' buffers are reused.
class THTMLDocumentSink::RecordPipe final : public TReportRecordReader {
public:
    explicit RecordPipe(TReportHTMLWriter& writer) : writer_(writer)
    {
        thread_ = std::thread([this] { writeBatches(); });
    }
    ~RecordPipe() override
    {
        Finish();
        thread_.join();
    }

    void Read(const TOracleQuery& query) override
    {
        writer_.ReadRecord(query, filling_);
        if (filling_.Count == kBatchRows)
            send();
    }

    void Finish() override
    {
        if (filling_.Count > 0)
            send();
        std::unique_lock<std::mutex> lock(lock_);
        finished_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return full_.empty() && !writing_; });
    }

private:
    // Records per batch, and batches that may wait for the writing thread:
    // enough that neither thread waits for the other on every record.
    static constexpr int kBatchRows = 256;
    static constexpr size_t kBatchesOut = 4;

    void send()
    {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [this] { return full_.size() < kBatchesOut; });
        full_.push_back(std::move(filling_));
        filling_ = TReportRecords();
        if (!free_.empty()) {
            filling_ = std::move(free_.back());
            free_.pop_back();
        }
        changed_.notify_all();
    }

    void writeBatches()
    {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            changed_.wait(lock, [this] { return !full_.empty() || finished_; });
            if (full_.empty())
                return;
            TReportRecords batch = std::move(full_.front());
            full_.pop_front();
            writing_ = true;
            lock.unlock();
            for (int r = 0; r < batch.Count; ++r)
                writer_.WriteRecord(batch, r);
            batch.Clear();
            lock.lock();
            writing_ = false;
            free_.push_back(std::move(batch));
            changed_.notify_all();
        }
    }

    TReportHTMLWriter& writer_;
    TReportRecords filling_; // the run thread's
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<TReportRecords> full_;
    std::vector<TReportRecords> free_;
    bool writing_ = false;
    bool finished_ = false;
    std::thread thread_;
};

THTMLDocumentSink::THTMLDocumentSink() = default;

THTMLDocumentSink::~THTMLDocumentSink()
{
    pipe_.reset();
    writer_.reset();
    if (!fileName_.isEmpty())
        QFile::remove(fileName_);
}

QString THTMLDocumentSink::defaultFileName()
{
    if (!folder_)
        folder_ = std::make_unique<QTemporaryDir>();
    if (!folder_->isValid())
        return QString();
    counter_ = counter_ % 99999 + 1;
    return folder_->filePath(QStringLiteral("tmp%1.html").arg(counter_, 5, 10, QLatin1Char('0')));
}

void THTMLDocumentSink::Discard()
{
    // Only the file this sink made is deleted.
    pipe_.reset();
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
    const bool ownThread = OwnWritingThread.value_or(plat::isUnattended()) && writer_->IsOpen();
    if (!ownThread) {
        writer_->OnProgress = showProgress;
    } else {
        // From the writing thread the count goes to the window now and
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
    if (ownThread)
        pipe_ = std::make_unique<RecordPipe>(*writer_);
}

TReportRecordReader* THTMLDocumentSink::RecordReader() { return pipe_.get(); }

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
    pipe_.reset();
    if (!writer_ || !writer_->IsOpen())
        return;
    writer_->WriteDocumentEnd(ErrorNote);
    writer_->Close();
}
