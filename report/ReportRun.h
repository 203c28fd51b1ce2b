#pragma once
// The report run's threads and the receiver of its rows.
//
// A run executes the main window's query on TSQLThread, a thread made once
// and parked between runs. The rows reach the GUI thread through the
// thread's synchronised call: the header once before the first row of a
// SELECT, then every row in fetch order. Rows that the query already holds
// in its fetch buffer are handed over in one synchronised call, each with
// its own row call followed by its own Next, so the order of the calls per
// row is that of one call per row; only the fetches themselves run on the
// thread. Each sink says once, after the header, which of the paths of
// TRowPath its rows take. The end of a run is the posted WM_RUNFINISHED,
// after the last rows were written.
//
// What becomes of the rows is up to the runner's row sink: the HTML
// document, an exporter, or a recording for tests and benchmarks.

#include "Messages.h"
#include "Thread.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TGridColumns;
class TOracleQuery;
enum class TFieldValueKind : uint8_t;
class TOracleSession;
class TReportRunner;

// Select-only mode from the defaults file: a run executes SELECT statements
// only.
extern bool SelectOnlyMode;

// WM_RUNFINISHED: posted by the run thread to its runner, both parameters 0.
constexpr int WM_RUNFINISHED = plat::WM_USER + 1;

// Statement kinds a run tells apart (TOracleQuery::FunctionType).
enum TRunStatementKind : int { rkInsert = 3, rkSelect = 4, rkUpdate = 5, rkDelete = 9 };

// The records of a run read on the run thread itself (TRowPath::Records). Read is called for every record the query
// stands on, Finish once after the last one read (also after an error or a
// stop) and before the run's end is posted: it returns when every record
// read has been written.
class TReportRecordReader {
public:
    virtual ~TReportRecordReader() = default;
    virtual void Read(const TOracleQuery& query) = 0;
    virtual void Finish() = 0;
};

// Rows a sink prepares on the run thread and writes on the GUI thread
// (TRowPath::Prepared): the run thread reads the rows of a fetch
// buffer into a batch and goes on fetching while the GUI thread writes it.
// A written batch is emptied and filled again, so that memory stays flat.
class TReportRowBatch {
public:
    virtual ~TReportRowBatch() = default;
    // On the run thread: the runner's current row.
    virtual void Read(TReportRunner& run) = 0;
    // Forgets the rows read, keeping the room.
    virtual void Clear() = 0;
    // An empty batch of the same kind (on the run thread).
    virtual std::unique_ptr<TReportRowBatch> Another() const = 0;
};

// The ways the rows of a run reach a sink. Each output takes one of them,
// by what it writes, and says which in its Path:
enum class TRowPath : uint8_t {
    // One Row call per row on the GUI thread while the run thread waits:
    // the result document of a run in a window, the .xlsx workbook, the
    // rows of a chart, a recording.
    Rows,
    // The texts of TextItems' columns a fetch buffer at a time (TextRows):
    // the run thread reads the values and fetches on while the GUI thread
    // writes them, making the texts of the numbers, dates and plain UTF-8
    // texts itself, so that the two threads share a row's work. The text
    // exports: CSV, TSV, XML, SQL and the HTML table.
    Texts,
    // Batches the run thread prepares itself (RowBatch, WriteRowBatch on
    // the GUI thread): the .xls workbook.
    Prepared,
    // Every record read and written on the run thread (RecordReader); the
    // GUI thread takes no part in the rows: the result document of an
    // unattended run.
    Records,
};

// The receiver of a run's result. Header and Row are called on the GUI
// thread while the run thread waits; the runner's column list describes the
// columns and its GetColumnText gives the current row's values. End is
// called once per run that reached its end, also after an error or a stop;
// completed is set when the query reached its last row.
class TReportRowSink {
public:
    virtual ~TReportRowSink() = default;
    virtual void Header(TReportRunner& run) = 0;
    virtual void Row(TReportRunner& run) = 0;
    virtual void End(TReportRunner& run, bool completed) = 0;
    // The path of the rows, asked once after Header.
    virtual TRowPath Path() const { return TRowPath::Rows; }
    // Texts: the column items whose GetColumnText the sink wants, and rows
    // of their texts, row after row. A row reached with the runner's
    // StopFlag set is not taken, as a row-by-row run would have stopped
    // there; returns the rows taken. A text is in UTF-16, or in Latin-1
    // when it is ASCII bytes of the fetch buffer, which are then not
    // widened on the way.
    virtual const std::vector<int>* TextItems() const { return nullptr; }
    virtual int TextRows(TReportRunner& run, const QAnyStringView* texts, int rows);
    // Records: the reader, on the run thread.
    virtual TReportRecordReader* RecordReader() { return nullptr; }
    // Prepared: an empty batch, and the writer of a filled one; a batch
    // reached with the runner's StopFlag set is not taken, as a row-by-row
    // run would have stopped there. Returns the rows taken.
    virtual std::unique_ptr<TReportRowBatch> RowBatch() { return nullptr; }
    virtual int WriteRowBatch(TReportRunner& run, TReportRowBatch& batch);
};

// A cell whose text is made from its value alone (TReportRunner::PlainColumnValue):
// the run thread reads the value, and the text can be made on the thread that
// writes it. A number or date: Kind and Value, and Scale > 0 when the number
// has that many decimals; a text: its UTF-8 bytes (Kind None).
struct TPlainCell {
    TFieldValueKind Kind{};
    int Scale = 0;
    double Value = 0;
    const char* Text = nullptr;
    qsizetype Length = 0;
};
// The cell's text, as the runner's GetColumnText gives it.
void AppendPlainCellText(const TPlainCell& cell, QString& out);

// Keeps what a run delivered: the column names of the header, every row's
// texts, and the ends.
class TRecordingRowSink : public TReportRowSink {
public:
    void Header(TReportRunner& run) override;
    void Row(TReportRunner& run) override;
    void End(TReportRunner& run, bool completed) override;
    void Clear();

    int Headers = 0;
    int Ends = 0;
    bool Completed = false;
    QStringList Columns;
    std::vector<QStringList> Rows;
    // Called after each row is recorded (tests press Break from here).
    std::function<void(int rowCount)> OnRow;
    // Read every text but keep only the counts of rows and characters
    // (large runs).
    bool CountOnly = false;
    int64_t RowCount = 0;
    int64_t Characters = 0;
};

// The run thread. Its fields are shared with the GUI thread as the run's
// hand-over describes: the results are written before WM_RUNFINISHED is
// posted and read after it arrives; IsSelect and Busy are read at any time.
class TSQLThread : public plat::TThread {
public:
    TSQLThread(TOracleQuery* query, TReportRunner* runner);
    ~TSQLThread() override;

    TOracleQuery* Query;
    TReportRunner* Runner;
    std::atomic<uint32_t> ElapsedMs{0};
    std::atomic<int32_t> ErrorCode{0};
    QString ErrorText;
    std::function<void()> OnHeader;
    std::function<void()> OnRow;
    std::atomic<bool> IsSelect{false};
    std::atomic<bool> Busy{false};
    uint32_t StartTick = 0;
    // Rows handed to OnRow in the current run.
    std::atomic<int> RowsDelivered{0};
    // How many times the statement was executed in the current run.
    int Attempts = 0;
    // The runner's row sink, asked on the GUI thread: after the header for
    // the path of the rows, and for each batch of texts or prepared rows,
    // whose rows taken go to OnRowsWritten.
    std::function<TReportRowSink*()> Sink;
    std::function<void(int rows)> OnRowsWritten;
    // The statement failed on the server (the refresh stops; GUI thread).
    std::function<void()> OnRunError;
    // Whether the current run's records went to a reader (RowsDelivered
    // then counts the records it read).
    std::atomic<bool> ByReader{false};

protected:
    void Execute() override;

private:
    void runOnce();
    // On the GUI thread: the current row and those after it that are already
    // fetched; true when the thread must fetch the next row itself.
    bool deliverRows();
    bool stopRequested() const;
    void stopRefreshOnError();

    // Rows as texts: the thread reads the texts of each fetch buffer into a
    // batch and hands it to the GUI thread. At most two batches are out at
    // a time, so that memory stays flat whatever the number of rows.
    // The texts of a batch lie one after the other in Chars, each ending
    // at its entry of Ends: the cells' own strings never leave the thread.
    // Cells of plain values (numbers, dates) take no room in Chars: their
    // values wait in Plain, by the cell's place in the batch, and their
    // texts are made on the GUI thread, so that the two threads share the
    // work of a row.
    // The bytes of plain texts are copied into Bytes and decoded on the GUI
    // thread too; a string's append costs a fraction of a byte array's, for
    // every text of a run.
    // Rows a sink prepares itself go into Prepared instead, made from the
    // sink's first batch.
    // A plain cell as a batch keeps it: its place among the batch's cells,
    // and its value, or for a text the place of its bytes in Bytes and
    // their length. The run thread writes these anew for every batch, each
    // line fetched back from the processor of the GUI thread, which read
    // it: small entries keep that traffic down.
    struct TPlainEntry {
        uint32_t Place = 0;
        TFieldValueKind Kind{};
        int16_t Scale = 0;
        union {
            double Value;
            uint32_t Text[2];
        };
    };
    struct TextBatch {
        QString Chars;
        std::vector<qsizetype> Ends;
        std::vector<TPlainEntry> Plain;
        std::string Bytes;
        std::unique_ptr<TReportRowBatch> Prepared;
        int Rows = 0;
    };
    // Rows as texts of the items, or else prepared by batches like first.
    void deliverTextBatches(const std::vector<int>& items, const TReportRowBatch* first);
    // A written batch, emptied, or a new one.
    TextBatch spareBatch();
    // Every record to the reader, on this thread.
    void readRecords(TReportRecordReader& reader);
    // Finishes the reader of the current run, if any.
    void finishReader();
    TReportRecordReader* reader_ = nullptr;
    void handOver(TextBatch&& batch);
    // On the GUI thread: writes the oldest batch.
    void takeBatch();
    // Until every batch handed over is written (or the thread terminates).
    void waitForBatches();
    std::mutex batchLock_;
    std::condition_variable batchTaken_;
    std::deque<TextBatch> batches_;
    std::vector<TextBatch> spare_;
    int batchesOut_ = 0;
    // The views of the batch being written and the texts of its plain
    // cells (GUI thread).
    std::vector<QAnyStringView> views_;
    QString plainChars_;
    std::vector<qsizetype> plainEnds_;
};

// Breaks the session's running call, then ends; it deletes itself once it
// has ended.
class TBreakThread : public plat::TThread {
public:
    explicit TBreakThread(TOracleSession* session);
    ~TBreakThread() override;
    TOracleSession* Session;
    // Starts a break thread for the session; it frees itself when done.
    static void Start(TOracleSession* session);

protected:
    void Execute() override;
};

// The statement kind as the select-only check counts it: a kind the
// description did not give (negative) is a SELECT when the text, without
// its comments, starts with "SELECT".
int SelectOnlyKind(int describedKind, const QString& sqlText);

// The finished message's id, English text and arguments for a run that
// ended without an error.
struct TRunFinishedText {
    QString Id;
    QString English;
    // The action word's message id (empty for "Done") and English text.
    QString ActionId;
    QString Action;
};
TRunFinishedText RunFinishedText(int rowCount, int statementKind);
// A NUMBER's text with exactly scale decimals (rounded half away from zero)
// and the locale's decimal separator; value gives the number when the text
// is in exponent form.
QString FixedDecimalText(const QString& oracleText, int scale, const std::function<double()>& value);
// The same text appended to out.
void AppendFixedDecimalText(QStringView oracleText, int scale, const std::function<double()>& value, QString& out);
// ElapsedMs / 1000 in general number format.
QString ElapsedSecondsText(uint32_t elapsedMs);
