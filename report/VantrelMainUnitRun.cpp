// The main window's run: the execute, log-on and break commands, the
// connection of a report, the start of a run and its end.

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

namespace {

// How long the end handler waits for the run thread to park. The thread has
// posted its message and has nothing left but to park, so this is reached
// only when it is stuck; the next run's resume is kept in any case.
constexpr int kParkWaitMs = 2000;

} // namespace

QString FixedDecimalText(const QString& oracleText, int scale, const std::function<double()>& value)
{
    QString text;
    AppendFixedDecimalText(oracleText, scale, value, text);
    return text;
}

void AppendFixedDecimalText(QStringView oracleText, int scale, const std::function<double()>& value, QString& out)
{
    // The server's decimal text is rounded on its digits, so large numbers
    // keep every digit a double would lose. Only a text in exponent form
    // goes through the floating-point value. Every such cell of a result
    // passes here: the digits are put together in one buffer.
    const QChar separator = FormatSettings().DecimalSeparator;
    QStringView text = oracleText.trimmed();
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text = text.mid(1);
    }
    qsizetype point = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit())
            continue;
        if (point < 0 && (c == u'.' || c == u',')) {
            point = i;
            continue;
        }
        QString fixed = QString::number(value(), 'f', scale);
        out += fixed.replace(QLatin1Char('.'), separator);
        return;
    }
    const QStringView whole = point < 0 ? text : text.left(point);
    const QStringView fraction = point < 0 ? QStringView() : text.mid(point + 1);
    const qsizetype kept = std::min<qsizetype>(fraction.size(), scale);
    // The sign's place, the whole digits ("0" when there are none) and the
    // fraction cut or padded to the scale.
    QVarLengthArray<QChar, 64> digits;
    digits.reserve(whole.size() + scale + 3);
    digits.append(u' ');
    if (whole.isEmpty())
        digits.append(u'0');
    else
        digits.append(whole.data(), whole.size());
    digits.append(fraction.data(), kept);
    for (qsizetype i = kept; i < scale; ++i)
        digits.append(u'0');
    if (fraction.size() > scale && fraction.at(scale) >= u'5') {
        // Carry through the kept digits into the whole part; a carry out of
        // the first digit takes the sign's place.
        qsizetype i = digits.size() - 1;
        for (; i >= 1; --i) {
            if (digits[i] == u'9') {
                digits[i] = u'0';
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        if (i < 1)
            digits[0] = u'1';
    }
    bool zero = digits[0] != u'1';
    for (qsizetype i = 1; i < digits.size() && zero; ++i)
        zero = digits[i] == u'0';
    const qsizetype first = digits[0] == u'1' ? 0 : 1;
    const QStringView all(digits.constData(), digits.size());
    if (negative && !zero)
        out.append(u'-');
    out.append(all.mid(first, all.size() - scale - first));
    out.append(separator);
    out.append(all.right(scale));
}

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
        if ((runThread_ && !runThread_->IsSelect) || StopFlag)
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
        documentSink_->Discard();
        TempHTMLFileName.clear();
        ResultIncomplete = false;
        ResultHasRows = false;
        HasResults = false;
        setResultButtonsEnabled(false);
        showResultComing();
    }
    RefreshBtn->setEnabled(false);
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
        RefreshBtn->setEnabled(true);
        if (!Exporting)
            endRunDocument();
        return false;
    }
    if (!connected) {
        SetStatusText(QStringLiteral("M-NOTCONNECTED"), QStringLiteral("Not connected"));
        ErrorMessage(QStringLiteral("M-NOTCONNECTED"), "Not connected");
        Running = false;
        RefreshBtn->setEnabled(true);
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
        substituted = vars->Substitute(s, Session, (AutoRefreshRun && AutoUpdateCheck->isChecked()) || Exporting);
    if (!substituted) {
        SetStatusText();
        Running = false;
        RefreshBtn->setEnabled(true);
        if (!Exporting)
            endRunDocument();
        return false;
    }
    Query->SetWideSQL(s);

    Running = true;
    StopFlag = false;
    rowsWritten_ = 0;
    setBusyCursor(true);
    UpdateToolbar();
    UpdateLEDs();
    SetStatusText(QStringLiteral("S-EXECUTING"), QStringLiteral("Executing..."));
    if (!SQLEdit->text().trimmed().isEmpty())
        SetReportFileName(ReportFileName);
    if (!runThread_) {
        runThread_ = std::make_unique<TSQLThread>(Query, this);
        runThread_->OnHeader = [this] { WriteReportHeader(); };
        runThread_->OnRow = [this] { WriteReportRow(); };
        runThread_->TextItems = [this] { return rowSink_ ? rowSink_->TextItems() : nullptr; };
        runThread_->RecordReader = [this] { return rowSink_ ? rowSink_->RecordReader() : nullptr; };
        runThread_->OnTextRows = [this](const QAnyStringView* texts, int rows) {
            if (rowSink_)
                rowsWritten_ += rowSink_->TextRows(*this, texts, rows);
        };
        runThread_->RowBatch = [this] { return rowSink_ ? rowSink_->RowBatch() : nullptr; };
        runThread_->OnRowBatch = [this](TReportRowBatch& batch) {
            if (rowSink_)
                rowsWritten_ += rowSink_->WriteRowBatch(*this, batch);
        };
    }
    runThread_->Resume();
    return true;
}

void TReportForm::WriteReportHeader()
{
    DescribeColumns();
    if (rowSink_)
        rowSink_->Header(*this);
}

void TReportForm::WriteReportRow()
{
    ++rowsWritten_;
    if (rowSink_)
        rowSink_->Row(*this);
}

void TReportForm::WMRunFinished()
{
    // After an Abort the run was given up: nothing of it is shown.
    if (!runThread_ || !Running)
        return;
    if (!runThread_->WaitUntilParked(kParkWaitMs))
        DebugLog("ReportForm run thread not parked");
    if (runThread_->ByReader)
        rowsWritten_ = runThread_->RowsDelivered;
    const int errorCode = runThread_->ErrorCode;
    const QString errorText = runThread_->ErrorText;
    const bool completed = runThread_->IsSelect && Query->Eof() && errorCode == 0;
    // An export's sink gives the window its previous sink back at its end.
    TReportRowSink* sink = rowSink_;
    const bool document = sink == documentSink_.get();
    if (document) {
        // The rows written before an error stay, marked as not the whole
        // result.
        documentSink_->ErrorNote = errorCode != 0 ? errorText : QString();
        ResultIncomplete = errorCode != 0 && !documentSink_->FileName().isEmpty();
    }
    if (sink)
        sink->End(*this, completed);
    if (document)
        endRunDocument();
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
        const int rows = runThread_->IsSelect && !Query->Eof() ? rowsWritten_ : Query->RowCount();
        const TRunFinishedText t = RunFinishedText(rows, Query->FunctionType());
        const QString action = t.ActionId.isEmpty() ? t.Action : TranslateMessage(t.ActionId, t.Action);
        SetStatusText(t.Id, t.English,
                      {Variant(int32_t(rows)), Variant(action), Variant(ElapsedSecondsText(runThread_->ElapsedMs))});
    }
    UpdateToolbar();
    RefreshBtn->setEnabled(true);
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
    const QString fileName = documentSink_->FileName();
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
    ResultHasRows = exists && documentSink_->RowCount() > 0;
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

// ---- the column list -------------------------------------------------------------------

void TReportForm::DescribeColumns()
{
    TGridColumns* columns = GridColumns();
    if (!columns)
        return;
    columns->Describe(*Query, [](const QString& text) { ErrorMessageW(QString(), text); });
    ColumnItemCount = columns->Count();
}

Variant TReportForm::GetColumnValue(int itemIndex)
{
    try {
        const TGridColumnItem* item = GridColumns() ? GridColumns()->GetItem(itemIndex) : nullptr;
        if (!item)
            throw Exception(QStringLiteral("no column"));
        // An attribute item gives its attribute: the whole object would leave every
        // attribute cell of a typed export empty.
        if (item->IsAttribute) {
            const TObjectAttribute* a = TGridColumns::RowAttribute(*Query, *item);
            if (item->DataType == SQLT_REF && !a->IsNull())
                return Variant(Query->FieldAsObject(item->FieldIndex)->RefAttr(a->Name)->AsHexString());
            return a->GetValue();
        }
        return Query->Field(item->FieldIndex);
    } catch (const Exception&) {
        return Variant(QStringLiteral("<Value Error>"));
    }
}

namespace {

// What a cell shows for a value that has no text of its own.
QString placeholderText(const TGridColumnItem& item)
{
    switch (item.DataType) {
    case SQLT_LBI: return QStringLiteral("<Long Raw>");
    case SQLT_BLOB: return QStringLiteral("<BLOB>");
    case SQLT_BFILE: return QStringLiteral("<BFILE>");
    case SQLT_RSET: return QStringLiteral("<Cursor>");
    default:
        return item.IsCollection ? QStringLiteral("<Collection>") : QLatin1Char('<') + item.TypeName + QLatin1Char('>');
    }
}

} // namespace

QString TReportForm::GetColumnText(int itemIndex)
{
    QString text;
    AppendColumnText(itemIndex, text);
    return text;
}

bool TReportForm::PlainColumnValue(int itemIndex, TPlainCell& cell)
{
    try {
        const TGridColumnItem* item = GridColumns() ? GridColumns()->GetItem(itemIndex) : nullptr;
        if (!item || item->IsAttribute)
            return false;
        switch (item->DataType) {
        case SQLT_LBI:
        case SQLT_BLOB:
        case SQLT_BFILE:
        case SQLT_RSET:
        case SQLT_NTY:
        case SQLT_REF: return false;
        case SQLT_FLT: break;
        default:
            // A text column's value as it is in the fetch buffer.
            if (Query->FieldUTF8Bytes(item->FieldIndex, cell.Text, cell.Length)) {
                cell.Kind = TFieldValueKind::None;
                return true;
            }
            break;
        }
        cell.Kind = Query->FieldPlainValue(item->FieldIndex, cell.Value);
        if (cell.Kind == TFieldValueKind::None)
            return false;
        cell.Scale = item->DataType == SQLT_FLT && Preferences().NumberLayoutStyle >= 2 && item->Scale > 0
                         ? item->Scale
                         : 0;
        return true;
    } catch (const Exception&) {
        // AppendColumnText says what the value is.
        return false;
    }
}

namespace {

// The text of a number with scale decimals straight from its value, when
// value x 10^scale rounds to a whole number n below 10^15 and n / 10^scale
// gives the value back: the field's text is then the digits of n with
// trailing zeros of the fraction dropped (the fewest decimals that read back
// as the value; no fewer can, and n over 10^scale is one that does), so n
// padded to the scale is what the field's text padded to the scale gives.
// Values below 10^-5 (which the field writes in exponent form) and any other
// value are left to the field's text: false, nothing appended.
bool appendScaledDigits(double value, int scale, QString& out)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
    const double magnitude = std::abs(value);
    if (scale >= int(std::size(powers)) || !(magnitude >= 1e-5) || !(magnitude < 1e15))
        return false;
    const double n = std::round(magnitude * powers[scale]);
    if (!(n < 1e15) || n / powers[scale] != magnitude)
        return false;
    char digits[24];
    const int length = int(std::to_chars(digits, digits + sizeof digits, static_cast<long long>(n)).ptr - digits);
    char16_t text[48];
    int o = 0;
    if (value < 0)
        text[o++] = u'-';
    const int whole = length - scale;
    for (int i = 0; i < whole; ++i)
        text[o++] = char16_t(digits[i]);
    if (whole <= 0)
        text[o++] = u'0';
    text[o++] = FormatSettings().DecimalSeparator.unicode();
    for (int i = whole; i < 0; ++i)
        text[o++] = u'0';
    for (int i = std::max(whole, 0); i < length; ++i)
        text[o++] = char16_t(digits[i]);
    out.append(reinterpret_cast<const QChar*>(text), o);
    return true;
}

} // namespace

void AppendPlainCellText(const TPlainCell& cell, QString& out)
{
    if (cell.Kind == TFieldValueKind::None) {
        AppendUTF8Text(cell.Text, cell.Length, out);
        return;
    }
    if (cell.Scale > 0 && cell.Kind == TFieldValueKind::Float && appendScaledDigits(cell.Value, cell.Scale, out))
        return;
    if (cell.Scale <= 0) {
        TOracleQuery::AppendPlainValueText(cell.Kind, cell.Value, out);
        return;
    }
    // A number column's text is the field's text with the column's
    // decimals; it is made in a string kept for the thread.
    thread_local QString number;
    number.resize(0);
    TOracleQuery::AppendPlainValueText(cell.Kind, cell.Value, number);
    AppendFixedDecimalText(number, cell.Scale, [&] { return cell.Value; }, out);
}

void TReportForm::AppendColumnText(int itemIndex, QString& out)
{
    const qsizetype start = out.size();
    if (TPlainCell cell; PlainColumnValue(itemIndex, cell)) {
        AppendPlainCellText(cell, out);
        return;
    }
    try {
        const TGridColumnItem* item = GridColumns() ? GridColumns()->GetItem(itemIndex) : nullptr;
        if (!item)
            throw Exception(QStringLiteral("no column"));
        const int field = item->FieldIndex;
        if (item->IsAttribute) {
            out += attributeText(*item);
            return;
        }
        switch (item->DataType) {
        case SQLT_FLT:
            // A number column's text is FieldAsString's, which is the
            // field's text.
            if (Preferences().NumberLayoutStyle >= 2 && item->Scale > 0 && !Query->FieldIsNull(field)) {
                thread_local QString number;
                number.resize(0);
                Query->AppendFieldText(field, number);
                AppendFixedDecimalText(number, item->Scale, [&] { return Query->FieldAsFloat(field); }, out);
                return;
            }
            Query->AppendFieldText(field, out);
            return;
        case SQLT_LBI:
        case SQLT_BLOB:
        case SQLT_BFILE:
        case SQLT_RSET:
        case SQLT_NTY: out += placeholderText(*item); return;
        case SQLT_REF: out += Query->FieldAsReference(field)->AsHexString(); return;
        default: Query->AppendFieldText(field, out); return;
        }
    } catch (const Exception&) {
        out.truncate(start);
        out += QStringLiteral("<Value Error>");
    }
}

QString TReportForm::attributeText(const TGridColumnItem& item)
{
    const TObjectAttribute* a = TGridColumns::RowAttribute(*Query, item);
    switch (item.DataType) {
    case SQLT_FLT:
        if (Preferences().NumberLayoutStyle >= 2 && item.Scale > 0 && !a->IsNull())
            return FixedDecimalText(a->GetAsString(), item.Scale, [&] { return a->GetValue().toDouble(); });
        return a->GetAsString();
    case SQLT_LNG:
    case SQLT_CLOB: return a->GetValue().toString();
    case SQLT_LBI:
    case SQLT_BLOB:
    case SQLT_BFILE:
    case SQLT_RSET:
    case SQLT_NTY: return placeholderText(item);
    case SQLT_REF:
        return a->IsNull() ? QString() : Query->FieldAsObject(item.FieldIndex)->RefAttr(a->Name)->AsHexString();
    default: return a->GetAsWideString();
    }
}

void TReportForm::abandonRunThread()
{
    // The thread is inside a client call that did not return to a break: it
    // keeps the query and session it works on, which are never freed or
    // logged off, so that its return touches nothing that is gone.
    Query->setParent(nullptr);
    Session->setParent(nullptr);
    if (GlobalSession() == Session)
        GlobalSession() = nullptr;
    (void)runThread_.release();
}
