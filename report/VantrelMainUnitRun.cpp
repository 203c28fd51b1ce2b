// The main window's run: the execute, log-on and break commands, the
// connection of a report, the start of a run and its end as the window
// shows them. The run itself is the window's TReportRunner.

#include "VantrelMainUnit.h"

#include "DravikCommonEditor.h"
#include "DravikCommonFiles.h"
#include "DravikCommonMessages.h"
#include "DravikCommonSession.h"
#include "HTMLViewFrame.h"
#include "MessageBoxPresenter.h"
#include "ReportHTMLSink.h"
#include "DravikCommonText.h"
#include "DravikForm.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "OracleLogon.h"
#include "OracleObjects.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleText.h"
#include "ReportCommon.h"
#include "ReportRun.h"
#include "ReportRunner.h"
#include "SubstVars.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <utility>
#include <QToolButton>

void TReportForm::connectRunner()
{
    TReportRunner& run = *run_;
    run.OnStatus = [this](const QString& id, const QString& english, const QList<Variant>& args) {
        SetStatusText(id, english, args);
    };
    run.OnErrorBox = [](const QString& text) { ErrorMessageW(QString(), text); };
    run.OnTranslate = [](const QString& id, const QString& english, const QList<Variant>& args) {
        return TranslateMessageFmt(id, english, args);
    };
    run.OnResultComing = [this] { showResultComing(); };
    run.OnDocumentOpened = [this](const QString& fileName) { TempHTMLFileName = fileName; };
    run.OnDocumentInfo = [this](TReportDocumentInfo& info) {
        info.Caption = windowTitle();
        info.Charset = HTMLCharSetSet ? HTMLCharSet : QString();
        info.ReportFileName = ReportFileName;
        info.DBUser = SessionUserName();
        info.Database = SessionDatabaseName();
    };
    run.OnRunError = [this] { StopRefreshOnError(); };
    run.OnRunFinished = [this] { WMRunFinished(); };
}

TGridColumns* TReportForm::GridColumns() const { return run_->GridColumns(); }
TReportRowSink* TReportForm::RowSink() const { return run_->RowSink(); }
void TReportForm::SetRowSink(TReportRowSink* sink) { run_->SetRowSink(sink); }
TSQLThread* TReportForm::RunThread() const { return run_->RunThread(); }
TExportRowSink* TReportForm::CurrentExport() const { return run_->CurrentExport(); }

void TReportForm::ExecuteBtnClick()
{
    TReport* report = Report();
    const bool connect = report->Connect;
    report->Connect = true;
    bool connected = false;
    try {
        connected = ConnectReport(false);
    } catch (const Exception& e) {
        report->Connect = connect;
        SetStatusText(QString(), e.message());
        ErrorMessageW(QString(), e.message());
        UpdateToolbar();
        return;
    }
    report->Connect = connect;
    if (connected && Session->Connected())
        ExecuteReport();
    UpdateToolbar();
}

void TReportForm::BreakBtnClick()
{
    if (!Running)
        return;
    if (Session->Connected()) {
        // Rows are being fetched: the fetch loop ends after the current row.
        // The statement still executing, or a second press: the server call
        // is broken.
        if ((RunThread() && !RunThread()->IsSelect) || StopFlag)
            TBreakThread::Start(Session);
        else
            StopFlag = true;
        return;
    }
    StopFlag = true;
}

bool TReportForm::ConnectReport(bool logOnRequested)
{
    TReport* report = Report();
    // The logon dialog takes the window's font.
    static QFont logonFont;
    logonFont = font();
    LogonFont = &logonFont;
    if (!logOnRequested && !report->Connect) {
        Query->SetSession(Session);
        if (Session->Connected() && Session->CheckConnection(true) == 2)
            SetSessionAction(Session, windowTitle());
    } else {
        const QString oldUser = Session->LogonUsername();
        const QString oldPassword = Session->LogonPassword();
        const QString oldDatabase = Session->LogonDatabase();
        const TConnectAsOption oldConnectAs = Session->ConnectAs;
        const bool wasConnected = Session->Connected();
        ReportLogon->SetSession(Session);
        Query->SetSession(Session);
        const bool keep = !logOnRequested
            && MatchesConnection(Session, report->Username, report->Password, report->Database, report->ConnectAs);
        if (!keep) {
            Session->LogOff();
            if (!report->Username.isEmpty() || !report->Password.isEmpty() || !report->Database.isEmpty()) {
                Session->SetLogonUsername(report->Username);
                Session->SetLogonPassword(report->Password);
                // "*" is the database the session had.
                Session->SetLogonDatabase(report->Database == QLatin1String("*") ? oldDatabase : report->Database);
                Session->ConnectAs = StringToConnectAs(report->ConnectAs);
            }
        }
        if (!Session->Connected()) {
            if (logOnRequested)
                Session->SetLogonPassword(QString());
            LogonSkipUserIdParam = true;
            ReportLogon->Options |= ldAuto;
            // The dialog's field labels are the Options page's, as translated.
            LogonDialogTexts[3] = UsernameLabel->text();
            LogonDialogTexts[4] = PasswordLabel->text();
            LogonDialogTexts[5] = DatabaseLabel->text();
            LogonDialogTexts[6] = ConnectAsLabel->text();
            bool loggedOn = false;
            try {
                loggedOn = ReportLogon->Execute();
            } catch (const Exception&) {
                loggedOn = false;
            }
            if (!loggedOn) {
                Session->SetLogonUsername(oldUser);
                Session->SetLogonPassword(oldPassword);
                Session->SetLogonDatabase(oldDatabase);
                Session->ConnectAs = oldConnectAs;
                if (wasConnected && !Session->Connected()) {
                    try {
                        Session->LogOn();
                    } catch (const Exception&) {
                        // the old logon comes back only where it still works; else the window stays logged off
                    }
                }
            }
            report->OwnConnectionUsed = Session->Connected() && report->Connect;
            if (Session->Connected())
                SetSessionAction(Session, windowTitle());
        }
    }
    TOracleSession* session = Query->Session();
    if (session && session->Connected())
        session->CheckConnection(true);
    const bool result = session && session->Connected();
    SetReportFileName(ReportFileName);
    return result;
}

QString TReportForm::GetStatementText(bool substitute)
{
    QString text = SQLEdit->text();
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    if (substitute)
        SubstVars()->Substitute(text, Session, true);
    return text;
}

bool TReportForm::ExecuteReport()
{
    // Pages being printed are read from the last run's document.
    if (Running || MakingOutput)
        return false;
    endGridEdit();
    if (Exporting) {
        setExportButtonsEnabled(false);
    } else {
        // The last result goes: a run that writes no document (an UPDATE, a
        // statement that fails) must not leave it to pass for its own. It
        // leaves the screen too, and the commands on it wait for the next.
        run_->Document().Discard();
        TempHTMLFileName.clear();
        ResultIncomplete = false;
        ResultHasRows = false;
        HasResults = false;
        setResultButtonsEnabled(false);
        showResultComing();
    }
    setRefreshEnabled(false);
    // The document's head carries the library rules the report names.
    PruneReportStyleSheet();
    SetStatusText(QStringLiteral("S-INITIALIZING"), QStringLiteral("Initializing..."));
    bool connected = false;
    try {
        connected = ConnectReport(false);
    } catch (const Exception& e) {
        SetStatusText(QString(), e.message());
        ErrorMessageW(QString(), e.message());
        Running = false;
        setRefreshEnabled(true);
        if (!Exporting)
            endRunDocument();
        return false;
    }
    if (!connected) {
        SetStatusText(QStringLiteral("M-NOTCONNECTED"), QStringLiteral("Not connected"));
        ErrorMessage(QStringLiteral("M-NOTCONNECTED"), "Not connected");
        Running = false;
        setRefreshEnabled(true);
        if (!Exporting)
            endRunDocument();
        return false;
    }
    // An export shows nothing while it runs: larger fetches mean fewer
    // hand-overs between the run thread and the window.
    Query->SetReadBuffer(Exporting ? 1000 : 100);
    Query->Clear();
    QString s = GetStatementText(false);
    if (s.endsWith(QLatin1Char(';')))
        s.chop(1);

    // The variables: values of the command line first, then the prompt
    // unless everything was given. A value that fails its type stops the
    // run on every path, with the prompt's message.
    TSubstVars* vars = SubstVars();
    QString copy = s;
    bool allGiven = vars->Substitute(copy, Session, true);
    for (int i = 0; i < vars->Count(); ++i) {
        TSubstVar* item = vars->Item(i);
        const int index = CommandLineVariables.IndexOfName(QLatin1Char('&') + item->Name);
        if (index >= 0)
            item->Value = CommandLineVariables.ValueFromIndex(index);
        else
            allGiven = false;
    }
    bool substituted;
    if (allGiven)
        substituted = vars->Substitute(s, Session, ProcessingCommandLine);
    else
        substituted = vars->Substitute(s, Session, (AutoRefreshRun && autoUpdateTicked()) || Exporting);
    if (!substituted) {
        SetStatusText();
        Running = false;
        setRefreshEnabled(true);
        if (!Exporting)
            endRunDocument();
        return false;
    }
    Query->SetWideSQL(s);

    Running = true;
    StopFlag = false;
    setBusyCursor(true);
    UpdateToolbar();
    UpdateLEDs();
    SetStatusText(QStringLiteral("S-EXECUTING"), QStringLiteral("Executing..."));
    if (!SQLEdit->text().trimmed().isEmpty())
        SetReportFileName(ReportFileName);
    run_->Query = Query;
    run_->Session = Session;
    run_->Report = Report();
    run_->Variables = SubstVars();
    run_->Start();
    return true;
}

void TReportForm::WriteReportHeader() { run_->WriteReportHeader(); }

void TReportForm::WriteReportRow() { run_->WriteReportRow(); }

void TReportForm::WMRunFinished()
{
    // After an Abort the run was given up: nothing of it is shown.
    if (!RunThread() || !Running)
        return;
    const TReportRunner::TRunEnd end = run_->EndRun();
    const int errorCode = end.ErrorCode;
    const QString errorText = end.ErrorText;
    if (end.Document) {
        // The rows written before an error stay, marked as not the whole
        // result.
        ResultIncomplete = errorCode != 0 && !run_->Document().FileName().isEmpty();
        endRunDocument();
    }
    Running = false;
    StopFlag = false;
    UpdateLEDs();
    setBusyCursor(false);
    if (errorCode != 0) {
        ErrorMessageW(QString(), errorText);
        if (Query->ErrorLine() > 0) {
            int column = Query->ErrorPosition() - 1;
            int line = Query->ErrorLine() - 1;
            SubstVars()->MapErrorPosition(column, line);
            SetMemoCaretPos(SQLEdit, column, line, false);
        }
        SetStatusText(QString(), FirstLine(errorText));
    } else {
        // A stopped fetch counts the rows the result shows, not the row the
        // query had moved on to.
        const int rows = RunThread()->IsSelect && !Query->Eof() ? run_->RowsWritten() : Query->RowCount();
        const TRunFinishedText t = RunFinishedText(rows, Query->FunctionType());
        const QString action = t.ActionId.isEmpty() ? t.Action : TranslateMessage(t.ActionId, t.Action);
        SetStatusText(t.Id, t.English,
                      {Variant(int32_t(rows)), Variant(action), Variant(ElapsedSecondsText(RunThread()->ElapsedMs))});
    }
    UpdateToolbar();
    setRefreshEnabled(true);
    HasResults = true;
    UpdateToolbar();
    Exporting = false;
    setExportButtonsEnabled(true);
}

void TReportForm::endRunDocument()
{
    // The document is shown when the run left one, else the view is
    // cleared. An unattended run shows nothing: its steps copy or render
    // the file, and a view of a long result would hold all of it.
    const QString fileName = run_->Document().FileName();
    const bool exists = !fileName.isEmpty() && QFileInfo(fileName).isFile();
    TempHTMLFileName = exists ? fileName : QString();
    if (HTMLFrame) {
        if (!exists)
            HTMLFrame->LoadFile(QString());
        else if (!plat::isUnattended())
            HTMLFrame->LoadFile(fileName);
        else
            HTMLFrame->LoadFile(QString());
    }
    // Copy, Save as HTML and Save as PDF need a row to give.
    ResultHasRows = exists && run_->Document().RowCount() > 0;
    for (QToolButton* b : {CopyBtn, SaveBtn, SavePDFBtn})
        if (b)
            b->setEnabled(ResultHasRows);
}

void TReportForm::showResultComing()
{
    if (!HTMLFrame)
        return;
    try {
        HTMLFrame->SetTempFile(GetTempHTMLFileName(true));
        HTMLFrame->LoadText(TranslateMessageFmt(QStringLiteral("S-ONEMOMENT"), QStringLiteral("One moment..."), {}), true);
        HTMLFrame->repaint();
    } catch (const std::exception&) {
        // Without the page the run goes on all the same.
    }
}

void TReportForm::setExportButtonsEnabled(bool on)
{
    for (QToolButton* b : {ExportBtn, GraphBtn})
        if (b)
            b->setEnabled(on);
}

// ---- the column list (the runner's) -------------------------------------------------------

void TReportForm::DescribeColumns() { run_->DescribeColumns(); }
Variant TReportForm::GetColumnValue(int itemIndex) { return run_->GetColumnValue(itemIndex); }
QString TReportForm::GetColumnText(int itemIndex) { return run_->GetColumnText(itemIndex); }
void TReportForm::AppendColumnText(int itemIndex, QString& out) { run_->AppendColumnText(itemIndex, out); }
bool TReportForm::PlainColumnValue(int itemIndex, TPlainCell& cell) { return run_->PlainColumnValue(itemIndex, cell); }

void TReportForm::abandonRunThread()
{
    // The thread is inside a client call that did not return to a break: it
    // keeps the query and session it works on, which are never freed or
    // logged off, so that its return touches nothing that is gone.
    Query->setParent(nullptr);
    Session->setParent(nullptr);
    if (GlobalSession() == Session)
        GlobalSession() = nullptr;
    (void)run_->TakeRunThread().release();
}
