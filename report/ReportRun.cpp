#include "ReportRun.h"

#include "DravikCommonFiles.h"
#include "DravikCommonText.h"
#include "DravikForm.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "Messages.h"
#include "OracleErrors.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "ReportRunner.h"
#include "IdeSettings.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint32_t TickCount()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Whether the bytes are all ASCII, sixteen at a time where the machine has
// the registers.
bool isAscii(const char* bytes, qsizetype length)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // The last sixteen (or eight) are those that end the text.
    const auto high16 = [&](qsizetype at) {
        return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at))) != 0;
    };
    const auto high8 = [&](qsizetype at) {
        return _mm_movemask_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at))) != 0;
    };
    if (length >= 16) {
        for (; i + 16 <= length; i += 16)
            if (high16(i))
                return false;
        return i == length || !high16(length - 16);
    }
    if (length >= 8)
        return !high8(0) && !high8(length - 8);
#endif
    for (; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

int TReportRowSink::TextRows(TReportRunner&, const QAnyStringView*, int) { return 0; }

int TReportRowSink::WriteRowBatch(TReportRunner&, TReportRowBatch&) { return 0; }

// ---- the recording sink ---------------------------------------------------------------

void TRecordingRowSink::Header(TReportRunner& run)
{
    ++Headers;
    Columns.clear();
    if (TGridColumns* columns = run.GridColumns())
        for (int i = 0; i < columns->Count(); ++i)
            Columns << columns->GetItem(i)->DisplayName;
}

void TRecordingRowSink::Row(TReportRunner& run)
{
    ++RowCount;
    const int count = run.GridColumns() ? run.GridColumns()->Count() : 0;
    if (CountOnly) {
        for (int i = 0; i < count; ++i)
            Characters += run.GetColumnText(i).size();
    } else {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts << run.GetColumnText(i);
        Rows.push_back(texts);
    }
    if (OnRow)
        OnRow(int(RowCount));
}

void TRecordingRowSink::End(TReportRunner&, bool completed)
{
    ++Ends;
    Completed = completed;
}

void TRecordingRowSink::Clear()
{
    Headers = Ends = 0;
    Completed = false;
    Columns.clear();
    Rows.clear();
    RowCount = Characters = 0;
}

// ---- the run thread ---------------------------------------------------------------------

TSQLThread::TSQLThread(TOracleQuery* query, TReportRunner* runner) : Query(query), Runner(runner) {}

TSQLThread::~TSQLThread()
{
    TerminateAndWait();
    Busy = false;
}

bool TSQLThread::stopRequested() const { return Terminated() || Runner->StopFlag; }

void TSQLThread::stopRefreshOnError()
{
    // The refresh frame belongs to the GUI thread; a terminated run's window
    // may be gone.
    if (!Terminated())
        QMetaObject::invokeMethod(Runner, [told = OnRunError] {
            if (told)
                told();
        }, Qt::QueuedConnection);
}

void TSQLThread::Execute()
{
    Busy = true;
    DebugLog(Runner->metaObject()->className() + QByteArrayLiteral(" SQLThread.Execute"));
    runOnce();
    if (Terminated()) {
        Busy = false;
        return;
    }
    DebugLog(Runner->metaObject()->className() + QByteArrayLiteral(" SQLThread Postmessage"));
    plat::postMessage(Runner, WM_RUNFINISHED);
    DebugLog(Runner->metaObject()->className() + QByteArrayLiteral(" SQLThread Suspend"));
    // Busy goes off before the thread parks: the end handler waits for
    // either, so a new run never resumes a thread that is still busy.
    Busy = false;
    Suspend();
}

void TSQLThread::runOnce()
{
    ErrorCode = 0;
    ErrorText.clear();
    IsSelect = false;
    RowsDelivered = 0;
    ByReader = false;
    Attempts = 0;
    int tries = 2;
    do {
        StartTick = TickCount();
        try {
            if (SelectOnlyMode) {
                Query->Describe();
                const int kind = SelectOnlyKind(Query->FunctionType(), Query->SQLText());
                DebugLog("Query.Describe: " + QByteArray::number(Query->FunctionType()));
                if (kind != rkSelect) {
                    ErrorText = QStringLiteral("Statement not allowed");
                    ErrorCode = -1;
                    stopRefreshOnError();
                    break;
                }
            }
            ++Attempts;
            Query->Execute();
            ErrorCode = 0;
            ErrorText.clear();
            if (Query->FunctionType() == rkSelect) {
                IsSelect = true;
                std::vector<int> textItems;
                std::unique_ptr<TReportRowBatch> firstBatch;
                bool byTexts = false;
                if (!Terminated())
                    Synchronize([&] {
                        if (OnHeader)
                            OnHeader();
                        // The sink's one path for the rows of this run.
                        TReportRowSink* sink = Sink ? Sink() : nullptr;
                        switch (sink ? sink->Path() : TRowPath::Rows) {
                        case TRowPath::Rows: break;
                        case TRowPath::Records: reader_ = sink->RecordReader(); break;
                        case TRowPath::Prepared:
                            firstBatch = sink->RowBatch();
                            byTexts = firstBatch != nullptr;
                            break;
                        case TRowPath::Texts:
                            if (const std::vector<int>* items = sink->TextItems()) {
                                textItems = *items;
                                byTexts = true;
                            }
                            break;
                        }
                    });
                ByReader = reader_ != nullptr;
                if (reader_)
                    readRecords(*reader_);
                else if (byTexts)
                    deliverTextBatches(textItems, firstBatch.get());
                while (!reader_ && !byTexts && !Query->Eof() && !stopRequested()) {
                    bool fetchNext = false;
                    Synchronize([&] { fetchNext = deliverRows(); });
                    if (fetchNext)
                        Query->Next();
                }
            }
        } catch (const EOracleError& e) {
            ErrorCode = e.ErrorCode;
            ErrorText = e.message();
            if (e.ErrorCode == 4068 || e.ErrorCode == 29549)
                --tries;
            else
                tries = 0;
            stopRefreshOnError();
        } catch (const Exception& e) {
            ErrorCode = -1;
            ErrorText = e.message();
            tries = 0;
        } catch (const std::exception& e) {
            ErrorCode = -1;
            ErrorText = QString::fromLocal8Bit(e.what());
            tries = 0;
        }
        // The end of the run is posted after the last rows are written,
        // also when an error cut the fetch short.
        finishReader();
        waitForBatches();
    } while (ErrorCode != 0 && tries > 0);
    ElapsedMs = TickCount() - StartTick;
}

void TSQLThread::deliverTextBatches(const std::vector<int>& items, const TReportRowBatch* first)
{
    qsizetype charsPerBatch = 0;
    while (!Query->Eof() && !stopRequested()) {
        // The rows of the fetch buffer become texts here; the next fetch
        // goes on while the GUI thread writes them. A batch the GUI thread
        // has written comes back with its room, so that no row's texts need
        // memory of their own.
        TextBatch batch = spareBatch();
        if (first && !batch.Prepared)
            batch.Prepared = first->Another();
        if (!first) {
            batch.Ends.reserve(items.size() * size_t(std::max(1, Query->RowsProcessed() - Query->RowCount() + 1)));
            batch.Chars.reserve(charsPerBatch + charsPerBatch / 8);
        }
        for (;;) {
            // A sink's own batches take the row whole (there are no items).
            if (first)
                batch.Prepared->Read(*Runner);
            for (int item : items) {
                if (TPlainCell cell; Runner->PlainColumnValue(item, cell)) {
                    TPlainEntry entry;
                    entry.Place = uint32_t(batch.Ends.size());
                    entry.Kind = cell.Kind;
                    entry.Scale = int16_t(cell.Scale);
                    if (cell.Kind == TFieldValueKind::None) {
                        // The fetch buffer is overwritten by the next fetch.
                        entry.Text[0] = uint32_t(batch.Bytes.size());
                        entry.Text[1] = uint32_t(cell.Length);
                        batch.Bytes.append(cell.Text, size_t(cell.Length));
                    } else {
                        entry.Value = cell.Value;
                    }
                    batch.Plain.push_back(entry);
                } else
                    Runner->AppendColumnText(item, batch.Chars);
                batch.Ends.push_back(batch.Chars.size());
            }
            ++batch.Rows;
            if (Query->RowsProcessed() - Query->RowCount() <= 0 || stopRequested())
                break;
            Query->Next();
            // A run given up meanwhile reads no more texts: the window's
            // column texts are no longer of its query.
            if (Query->Eof() || Terminated())
                break;
        }
        RowsDelivered += batch.Rows;
        charsPerBatch = std::max(charsPerBatch, batch.Chars.size());
        const bool lastOfBuffer = !Query->Eof() && Query->RowsProcessed() - Query->RowCount() <= 0;
        handOver(std::move(batch));
        if (!lastOfBuffer || stopRequested())
            break;
        Query->Next();
    }
}

TSQLThread::TextBatch TSQLThread::spareBatch()
{
    std::lock_guard<std::mutex> lock(batchLock_);
    if (spare_.empty())
        return TextBatch();
    TextBatch batch = std::move(spare_.back());
    spare_.pop_back();
    return batch;
}

void TSQLThread::readRecords(TReportRecordReader& reader)
{
    while (!Query->Eof() && !stopRequested()) {
        reader.Read(*Query);
        ++RowsDelivered;
        Query->Next();
    }
}

void TSQLThread::finishReader()
{
    // A run given up meanwhile leaves the reader alone: its window may have
    // started another run with a reader of its own.
    if (TReportRecordReader* reader = std::exchange(reader_, nullptr); reader && !Terminated())
        reader->Finish();
}

void TSQLThread::handOver(TextBatch&& batch)
{
    {
        std::unique_lock<std::mutex> lock(batchLock_);
        // A window that goes away terminates the thread; its batches are
        // never taken.
        while (batchesOut_ >= 2 && !Terminated())
            batchTaken_.wait_for(lock, std::chrono::milliseconds(20));
        if (Terminated())
            return;
        batches_.push_back(std::move(batch));
        ++batchesOut_;
    }
    QMetaObject::invokeMethod(Runner, [this] { takeBatch(); }, Qt::QueuedConnection);
}

void TSQLThread::takeBatch()
{
    TextBatch batch;
    {
        std::lock_guard<std::mutex> lock(batchLock_);
        if (batches_.empty())
            return;
        batch = std::move(batches_.front());
        batches_.pop_front();
    }
    TReportRowSink* sink = !Terminated() && Sink ? Sink() : nullptr;
    if (batch.Prepared) {
        if (sink && OnRowsWritten)
            OnRowsWritten(sink->WriteRowBatch(*Runner, *batch.Prepared));
        batch.Prepared->Clear();
    } else if (sink && OnRowsWritten) {
        // The plain cells' texts first, so that their views stay put. A
        // text cell of ASCII bytes stays in the batch's bytes (its end is
        // marked -1): ASCII reads the same in Latin-1, and most texts are.
        plainChars_.resize(0);
        plainEnds_.clear();
        // The batch itself is only read here: the run thread fills it again
        // next, and a line this thread had written would have to come back
        // from this processor's cache.
        for (const TPlainEntry& entry : batch.Plain) {
            TPlainCell cell;
            cell.Kind = entry.Kind;
            cell.Scale = entry.Scale;
            if (entry.Kind == TFieldValueKind::None) {
                cell.Text = batch.Bytes.data() + entry.Text[0];
                cell.Length = entry.Text[1];
                if (isAscii(cell.Text, cell.Length)) {
                    plainEnds_.push_back(-1);
                    continue;
                }
            } else {
                cell.Value = entry.Value;
            }
            AppendPlainCellText(cell, plainChars_);
            plainEnds_.push_back(plainChars_.size());
        }
        views_.clear();
        views_.reserve(batch.Ends.size());
        qsizetype start = 0;
        qsizetype from = 0;
        size_t plain = 0;
        for (size_t i = 0; i < batch.Ends.size(); ++i) {
            const qsizetype end = batch.Ends[i];
            if (plain < batch.Plain.size() && batch.Plain[plain].Place == i) {
                if (const qsizetype plainEnd = plainEnds_[plain]; plainEnd < 0) {
                    const TPlainEntry& entry = batch.Plain[plain];
                    views_.emplace_back(QLatin1StringView(batch.Bytes.data() + entry.Text[0], qsizetype(entry.Text[1])));
                } else {
                    views_.emplace_back(QStringView(plainChars_.constData() + from, plainEnd - from));
                    from = plainEnd;
                }
                ++plain;
            } else {
                views_.emplace_back(QStringView(batch.Chars.constData() + start, end - start));
            }
            start = end;
        }
        OnRowsWritten(sink->TextRows(*Runner, views_.data(), batch.Rows));
    }
    // The texts go (the batch keeps its room for the thread's next one)
    // before the thread may make the next batch.
    batch.Chars.resize(0);
    batch.Ends.clear();
    batch.Plain.clear();
    batch.Bytes.clear();
    batch.Rows = 0;
    {
        std::lock_guard<std::mutex> lock(batchLock_);
        spare_.push_back(std::move(batch));
        --batchesOut_;
    }
    batchTaken_.notify_all();
}

void TSQLThread::waitForBatches()
{
    std::unique_lock<std::mutex> lock(batchLock_);
    while (batchesOut_ > 0 && !Terminated())
        batchTaken_.wait_for(lock, std::chrono::milliseconds(20));
    // A parked thread holds no texts.
    if (batchesOut_ == 0)
        spare_.clear();
}

bool TSQLThread::deliverRows()
{
    // The rows already in the query's fetch buffer are handed over here,
    // each with its row call and then its Next, as the thread would; the
    // fetch of the next buffer stays on the thread so the GUI never waits
    // for the server.
    for (;;) {
        if (OnRow)
            OnRow();
        ++RowsDelivered;
        if (Query->RowsProcessed() - Query->RowCount() <= 0)
            return true;
        Query->Next();
        if (Query->Eof() || stopRequested())
            return false;
    }
}

// ---- the break thread ---------------------------------------------------------------------

TBreakThread::TBreakThread(TOracleSession* session) : Session(session) {}

TBreakThread::~TBreakThread() { TerminateAndWait(); }

void TBreakThread::Execute()
{
    try {
        Session->BreakExecution();
    } catch (const Exception&) {
        // The running call reports the break; a failed break leaves it running.
    }
}

void TBreakThread::Start(TOracleSession* session)
{
    auto* thread = new TBreakThread(session);
    // The thread cannot delete itself from its own run: the deletion is
    // posted to the GUI thread once the break has been sent.
    thread->OnTerminate = [](plat::TThread& t) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&t] { delete &t; }, Qt::QueuedConnection);
    };
    thread->Resume();
}

// ---- texts ----------------------------------------------------------------------------------

int SelectOnlyKind(int describedKind, const QString& sqlText)
{
    if (describedKind >= 0)
        return describedKind;
    const QString text = BlankComments(sqlText, false).trimmed().toUpper();
    return text.startsWith(QLatin1String("SELECT")) ? int(rkSelect) : describedKind;
}

TRunFinishedText RunFinishedText(int rowCount, int statementKind)
{
    TRunFinishedText t;
    if (rowCount == 1) {
        t.Id = QStringLiteral("S-EXECFINISHED1");
        t.English = QStringLiteral("%1 row %2 in %3 seconds");
    } else {
        t.Id = QStringLiteral("S-EXECFINISHED2");
        t.English = QStringLiteral("%1 rows %2 in %3 seconds");
    }
    switch (statementKind) {
    case rkInsert: t.ActionId = QStringLiteral("S-EXECACTION1"), t.Action = QStringLiteral("inserted"); break;
    case rkSelect: t.ActionId = QStringLiteral("S-EXECACTION2"), t.Action = QStringLiteral("selected"); break;
    case rkUpdate: t.ActionId = QStringLiteral("S-EXECACTION3"), t.Action = QStringLiteral("updated"); break;
    case rkDelete: t.ActionId = QStringLiteral("S-EXECACTION4"), t.Action = QStringLiteral("deleted"); break;
    default: t.Action = QStringLiteral("Done"); break;
    }
    return t;
}

QString ElapsedSecondsText(uint32_t elapsedMs) { return FloatToStr(double(elapsedMs) / 1000.0); }
