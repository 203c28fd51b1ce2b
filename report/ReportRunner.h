#pragma once
// The run of a report and its outputs, without a window: TReportRunner
// executes a query on the run thread (TSQLThread), describes its columns,
// makes the texts and values of their cells, and hands the rows to its row
// sink: the result document (THTMLDocumentSink), an exporter
// (TExportRowSink) or any other. The main window drives it: it connects,
// substitutes the variables, starts the run and shows its end; a program or
// test without a window sets the query and starts it just the same.
//
// Everything but the run thread's own work happens on the thread that made
// the runner (the GUI thread of the program). The end of a run reaches the
// runner as the posted WM_RUNFINISHED; with OnRunFinished set it goes on to
// the driver, which calls EndRun, else the runner ends the run itself.

#include "ReportRun.h"
#include "Variant.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TExportRowSink;
class TGridColumns;
class THTMLDocumentSink;
class TOracleQuery;
class TOracleSession;
class TReport;
class TRowExporter;
class TSubstVars;
struct TGridColumnItem;
struct TReportDocumentInfo;

class TReportRunner : public QObject {
    Q_OBJECT
public:
    explicit TReportRunner(QObject* parent = nullptr);
    ~TReportRunner() override;

    // What a run reads (not owned): the query executed, its session, the
    // report whose field styles and layout the outputs follow, and the
    // variables of its text. Set before Start.
    TOracleQuery* Query = nullptr;
    TOracleSession* Session = nullptr;
    TReport* Report = nullptr;
    TSubstVars* Variables = nullptr;

    // Written by the driver, read by the run thread between rows: the fetch
    // ends after the current row.
    std::atomic<bool> StopFlag{false};

    // ---- what the driver hears of a run (each may be empty)
    // The status line: a message id, its English text and arguments.
    std::function<void(const QString& id, const QString& english, const QList<Variant>& args)> OnStatus;
    // A message box with a finished text; without one it goes to the
    // message-box presenter as an error.
    std::function<void(const QString& text)> OnErrorBox;
    // The translated text of a message id; without one the English text
    // with %1... replaced by the arguments.
    std::function<QString(const QString& id, const QString& english, const QList<Variant>& args)> OnTranslate;
    // A result document is about to be made (the view says so).
    std::function<void()> OnResultComing;
    // The document of the run was created under this name.
    std::function<void(const QString& fileName)> OnDocumentOpened;
    // Fills the labels of the result document (caption, users, database,
    // character set) after the runner filled what it knows.
    std::function<void(TReportDocumentInfo& info)> OnDocumentInfo;
    // The server refused the statement (the automatic refresh stops on it).
    std::function<void()> OnRunError;
    // The run thread posted its end: the driver calls EndRun from here.
    std::function<void()> OnRunFinished;

    // Starts the run of Query; false while a run is under way. StopFlag
    // and the rows written start anew.
    bool Start();
    // Whether a run was started and has not ended yet.
    bool Running() const { return running_; }
    // What EndRun found.
    struct TRunEnd {
        int ErrorCode = 0;
        QString ErrorText;
        // The query reached its last row without an error.
        bool Completed = false;
        // The run wrote the result document.
        bool Document = false;
    };
    // The end of the run: waits for the thread to park, gives the sink its
    // end (the result document's end carries the error when there was
    // one) and forgets the run.
    TRunEnd EndRun();
    // Processes events until the run has ended (a run without a driver's
    // end handler ends itself meanwhile).
    void WaitWhileRunning();
    // The run is given up (an Abort): nothing of it is shown any more.
    void GiveUp() { running_ = false; }

    // The run thread, made on the first run; none before it.
    TSQLThread* RunThread() const { return runThread_.get(); }
    // Takes the run thread away (a run given up inside a client call keeps
    // it, with the query and session it works on).
    std::unique_ptr<TSQLThread> TakeRunThread() { return std::move(runThread_); }
    // Rows handed to the sink in the current (or last) run.
    int RowsWritten() const { return rowsWritten_; }

    // The result columns of the last run; none once they were dropped.
    TGridColumns* GridColumns() const { return gridColumns_.get(); }
    void DropGridColumns();
    // The number of items after the last description.
    int ColumnItemCount = 0;
    // Fills the column list from the executed query (the header call).
    void DescribeColumns();
    // The current row's raw value and text of a column item.
    Variant GetColumnValue(int itemIndex);
    QString GetColumnText(int itemIndex);
    // GetColumnText's text appended to out (the rows of an export).
    void AppendColumnText(int itemIndex, QString& out);
    // The value of an item whose text is made from it alone (a number or
    // date column's value that is not null); false for any other, whose text
    // only AppendColumnText gives. AppendPlainCellText makes the text.
    bool PlainColumnValue(int itemIndex, TPlainCell& cell);
    // The run's header and row calls (inside the run thread's synchronised
    // call).
    void WriteReportHeader();
    void WriteReportRow();

    // Who receives the rows of a run; none writes nothing (not owned).
    TReportRowSink* RowSink() const { return rowSink_; }
    void SetRowSink(TReportRowSink* sink) { rowSink_ = sink; }
    // The result document, the sink of a run unless another was set.
    THTMLDocumentSink& Document() const { return *documentSink_; }

    // The result document's file written to the target whole (a database
    // file system location too), or the old target left; false with the
    // reason.
    bool SaveDocumentAs(const QString& target, QString& error) const;

    // ---- exports
    // The export under way or last run; none before the first.
    TExportRowSink* CurrentExport() const { return exportSink_.get(); }
    // Makes the exporter's sink the row sink; the previous one comes back at
    // the export's end.
    void BeginExport(std::unique_ptr<TRowExporter> exporter);
    // Undoes BeginExport for an export whose run never started: nothing is
    // written.
    void CancelExport();
    // Forgets the last export (a run given up before its end never gave
    // the sink back).
    void ReleaseExport();
    // How an export to a file went.
    struct TExportOutcome {
        // The file was not written whole (an exporter name without its
        // exporter counts; an unknown name does not).
        bool Failed = false;
        // The file was written but holds less than the result (a box said
        // what it leaves out).
        bool Partial = false;
        // A box of the export said why it failed.
        bool Told = false;
    };
    // Runs the report into a file through the named exporter (a registered
    // one by name, or "Excel" / "Excel2007", the .xlsx one also for an
    // "Excel" file named .xlsx) and waits for the run to end. start starts
    // the run once the export is ready, false when it did not (the
    // window's connects and substitutes first); empty: Start.
    TExportOutcome ExportToFile(const QString& exporterName, const QString& fileName,
                                const std::function<bool()>& start = {});

    // ---- the command line's logon and run (USERID, EXEC)
    // What a USERID value makes of Session's logon.
    struct TUserIdLogon {
        // External credentials ("/" or "/@database").
        bool OSLogon = false;
        // Whether the logon needs a dialog was judged: not when the password
        // file was refused.
        bool Judged = false;
        // The logon needs no dialog: a password was given, or external
        // credentials.
        bool Automatic = false;
        // Why the logon is not to be tried: a message id, its English text
        // and arguments; an empty id when it is.
        QString FailId;
        QString FailEnglish;
        QList<Variant> FailArgs;
    };
    // Sets Session's user, password, database and connect-as from a
    // connect string; a password it leaves out may come from passwordFile
    // (the user's own file, may be empty). Unattended, a logon that would
    // have to ask for its password is not to be tried.
    TUserIdLogon PrepareUserIdLogon(const QString& userId, const QString& passwordFile, bool unattended);
    // Takes the session's LogonUsername apart as a connect string into its
    // parts; true for external credentials. A text that is no connect
    // string leaves the session as it is.
    static bool SetSessionFromUserId(TOracleSession* session);
    // The first line of a file that only its owner, this user, may read or
    // change: a password given without it showing in the process list.
    // False with the reason otherwise.
    static bool ReadPasswordFile(const QString& fileName, QString& password, QString& error);
    // How a run of the command line went.
    enum class TRunOutcome {
        // Not started: not connected, or its variables were refused.
        NotStarted,
        // The server refused the statement or a fetch.
        Failed,
        Done,
    };
    // Starts a run (start is the driver's start, true when it started;
    // empty: Start), waits for its end and says how it went.
    TRunOutcome RunToEnd(const std::function<bool()>& start = {});

    // Shows a finished text as an error box / a message id's text (see
    // OnErrorBox, OnTranslate, OnStatus).
    void ErrorBox(const QString& text);
    QString Text(const QString& id, const QString& english, const QList<Variant>& args = {}) const;
    void Status(const QString& id, const QString& english, const QList<Variant>& args = {});

protected:
    bool event(QEvent* event) override;

private:
    QString attributeText(const TGridColumnItem& item);
    bool running_ = false;
    int rowsWritten_ = 0;
    std::unique_ptr<TGridColumns> gridColumns_;
    std::unique_ptr<TSQLThread> runThread_;
    TReportRowSink* rowSink_ = nullptr;
    std::unique_ptr<THTMLDocumentSink> documentSink_;
    std::unique_ptr<TExportRowSink> exportSink_;
};
