// The program's parameters, batch files and the open requests of a second
// start of the program.
//
// Every parameter takes effect in its order and is done before the next one
// starts: a run or an export is waited for with the window's messages
// processed. In an unattended run (HIDE, QUIT, BATCH) boxes are printed to
// standard error, and every step that fails is counted, so that the run
// ends with a code other than 0.

#include "VantrelMainUnit.h"

#include "AnyFile.h"
#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "DravikCommonFiles.h"
#include "DravikCommonMessages.h"
#include "Exception.h"
#include "HTMLViewFrame.h"
#include "Letters.h"
#include "LocalDde.h"
#include "MessageBoxPresenter.h"
#include "OracleLogon.h"
#include "OracleSession.h"
#include "OracleText.h"
#include "ReportCommon.h"
#include "ReportRun.h"
#include "ReportRunner.h"
#include "RowExportUnit.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kOpenMark = QStringLiteral("Open(\"");
const QString kCloseMark = QStringLiteral("\")");

// The box the parameter table asks for: no caption of its own, one OK.
void PlainMessage(const QString& text)
{
    plat::MessageBoxRequest request;
    request.title = QCoreApplication::applicationName();
    request.text = text;
    request.kind = plat::MessageKind::Warning;
    plat::showMessageBox(request);
}

// A file's state before a step that is to write it, so that the step can
// tell whether it did.
struct FileStamp {
    explicit FileStamp(const QString& fileName) : info(fileName)
    {
        info.setCaching(false);
        existed = info.exists();
        modified = existed ? info.lastModified() : QDateTime();
        size = existed ? info.size() : -1;
    }
    bool written()
    {
        info.refresh();
        return info.isFile() && (!existed || info.lastModified() != modified || info.size() != size);
    }
    QFileInfo info;
    bool existed = false;
    QDateTime modified;
    qint64 size = -1;
};

} // namespace

// ---- the command line ------------------------------------------------------------------

QString TReportForm::UnquoteParameter(const QString& text)
{
    if (text.size() >= 2) {
        const QChar first = text.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && text.back() == first)
            return text.mid(1, text.size() - 2);
    }
    return text;
}

void TReportForm::ReadCommandLine()
{
    CommandLineVariables.Clear();
    BatchFiles.clear();
    TStringList lines;
    const QStringList args = ProgramArguments().mid(1);
    // A first argument that is no parameter names the report to open (a
    // database file system path as a local one); one that is missing is
    // then reported as missing rather than passed over.
    static const QStringList bareParameters = {QStringLiteral("NOLOGON"), QStringLiteral("EXEC"), QStringLiteral("PRINT"),
                                               QStringLiteral("CLEAR"),   QStringLiteral("GRAPH"), QStringLiteral("HIDE"),
                                               QStringLiteral("QUIT")};
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool parameter = arg.contains(QLatin1Char('=')) || arg.startsWith(QLatin1Char('&'))
                               || arg.startsWith(QLatin1Char(';')) || bareParameters.contains(plat::upperCaseAZ(arg.trimmed()));
        if (i == 0 && (AnyFileExists(arg) || !parameter))
            lines.Add(QStringLiteral("LOAD=") + arg);
        else
            lines.Add(arg);
    }
    // A batch file's steps are carried out unattended; without HIDE or QUIT
    // the window is the user's again afterwards.
    const bool batch = !GetSwitchValue(QStringLiteral("BATCH")).isEmpty();
    const bool ending = IsSwitchSet(QStringLiteral("HIDE")) || IsSwitchSet(QStringLiteral("QUIT"));
    if (batch || ending)
        plat::setUnattended(true);
    ProcessingCommandLine = true;
    ProcessParameters(lines);
    ProcessingCommandLine = false;
    if (batch && !ending) {
        plat::setUnattended(false);
        // The window is the user's again: it shows the last result.
        if (HTMLFrame && HTMLFrame->CurrentLocation().isEmpty() && !TempHTMLFileName.isEmpty())
            HTMLFrame->LoadFile(TempHTMLFileName);
    }
}

namespace {

// One parameter line being carried out: its key (upper-cased) and value
// (unquoted), and whether a key of the table took it.
struct TParameterStep {
    TReportForm& Form;
    QString Key;
    QString Value;
    bool Known = true;
};

// A step that failed names itself; the next line is carried out all the
// same.
void failStep(TReportForm& form, const QString& id, const QString& english, const QList<Variant>& args = {})
{
    ++form.CommandLineFailures;
    ErrorMessageW(id, english, args);
}

void checkWritten(TReportForm& form, FileStamp& stamp, const QString& fileName)
{
    if (!stamp.written())
        failStep(form, QStringLiteral("M-NOTWRITTEN"), QStringLiteral("%1 was not written"), {Variant(fileName)});
}

// A result written before an error: the file says it is incomplete, and the
// step does not pass for a whole one.
void checkComplete(TReportForm& form, const QString& fileName)
{
    if (form.ResultIncomplete)
        failStep(form, QStringLiteral("M-INCOMPLETERESULT"),
                 QStringLiteral("%1 holds an incomplete result: the run ended with an error"), {Variant(fileName)});
}

// An export names its own failure and what its file leaves out; a name
// that matches no exporter writes nothing and says nothing, which is a
// failure here too.
void exportStep(TReportForm& form, const QString& exporterName, const QString& fileName)
{
    // The file as the exporter names it: with its extension added.
    QString target = fileName;
    if (const TRowExporter* registered = RowExporters().FindByName(exporterName); registered && !target.isEmpty())
        AddDefaultExt(target, registered->Extension);
    FileStamp stamp(target);
    form.ExportToFile(exporterName, fileName);
    if (form.LastExportPartial || (form.LastExportFailed && form.LastExportTold))
        ++form.CommandLineFailures; // the export's own box said what it left out or why it failed
    else if (form.LastExportFailed)
        failStep(form, QStringLiteral("M-NOTWRITTEN"), QStringLiteral("%1 was not written"),
                 {Variant(fileName.isEmpty() ? exporterName : target)});
    else if (!fileName.isEmpty())
        checkWritten(form, stamp, target);
}

bool hasResultFor(TParameterStep& step)
{
    TReportForm& form = step.Form;
    if (!form.TempHTMLFileName.isEmpty() && QFileInfo(form.TempHTMLFileName).isFile())
        return true;
    failStep(form, QStringLiteral("M-NORESULT"), QStringLiteral("There is no result to save as %1"), {Variant(step.Value)});
    return false;
}

void batchStep(TParameterStep& step)
{
    TReportForm& form = step.Form;
    step.Known = false;
    const QFileInfo info(step.Value);
    const QString path = info.canonicalFilePath();
    if (step.Value.isEmpty() || !info.isFile() || !info.isReadable())
        return; // not read: the unknown-parameter message names it
    if (form.BatchFiles.contains(path) || form.BatchFiles.size() >= TReportForm::MaxBatchDepth) {
        // A file that names itself, directly or through others, would be
        // carried out without end.
        step.Known = true;
        failStep(form, QStringLiteral("M-BATCHNESTED"),
                 QStringLiteral("The batch file %1 is not carried out: it is being carried out already, or "
                                "batch files are nested too deeply"),
                 {Variant(step.Value)});
        return;
    }
    TStringList batch;
    try {
        batch.LoadFromFile(path);
        step.Known = true;
    } catch (const Exception&) {
        // an unreadable batch file leaves the step unknown: it is counted and reported as a failed parameter
    }
    if (step.Known) {
        form.BatchFiles.append(path);
        form.ProcessParameters(batch);
        form.BatchFiles.removeLast();
    }
}

void encodingStep(TParameterStep& step)
{
    const QString name = step.Value.trimmed();
    if (name.isEmpty()) {
        // Back to the language file's character set.
        UseHTMLCharSet(LanguageFile ? HTMLCharSetOf(LanguageFile->GetSetting("encoding")) : QString());
    } else if (HTMLCharSetOf(name.toLatin1()) == name) {
        UseHTMLCharSet(name);
    } else {
        // The name goes into the document's META tag.
        failStep(step.Form, QStringLiteral("M-BADENCODING"), QStringLiteral("%1 is not the name of a character set"),
                 {Variant(name)});
    }
}

void userIdStep(TParameterStep& step)
{
    TReportForm& form = step.Form;
    TOracleSession* session = form.Session;
    form.NoAutoLogon = true;
    const TReportRunner::TUserIdLogon logon = form.Runner().PrepareUserIdLogon(
        step.Value, GetSwitchValue(QStringLiteral("PASSWORDFILE")), plat::isUnattended());
    form.OSLogon = logon.OSLogon;
    if (logon.Judged && logon.Automatic)
        form.ReportLogon->Options |= ldAuto;
    else if (logon.Judged)
        form.ReportLogon->Options &= ~ldAuto;
    if (!logon.FailId.isEmpty()) {
        failStep(form, logon.FailId, logon.FailEnglish, logon.FailArgs);
        return;
    }
    // The value given here counts, not the one of the command line.
    LogonSkipUserIdParam = true;
    // Nobody is there to try again: the logon's error is the step's one
    // message, not followed by a dialog that is answered with Cancel.
    const uint16_t retries = form.ReportLogon->Retries;
    if (plat::isUnattended())
        form.ReportLogon->Retries = 0;
    try {
        if (form.OSLogon)
            session->LogOn();
        else
            form.ReportLogon->Execute();
    } catch (const Exception& e) {
        PlainMessage(e.message());
    } catch (const std::exception& e) {
        PlainMessage(QString::fromUtf8(e.what()));
    }
    form.ReportLogon->Retries = retries;
    if (!session->Connected())
        ++form.CommandLineFailures;
    form.SetReportFileName(form.ReportFileName);
}

void editStep(TParameterStep& step)
{
    TReportForm& form = step.Form;
    const QString mode = plat::upperCaseAZ(step.Value);
    {
        const QSignalBlocker block(form.LockBtn);
        form.LockBtn->setChecked(mode == QLatin1String("1") || mode == QLatin1String("ON"));
    }
    // As the button's own click: a locked report asks for its password,
    // and the editing panel opens or closes.
    form.LockBtnClick();
    if (mode == QLatin1String("LOCKED"))
        form.Report()->LockMode = 1;
    form.UpdateToolbar();
}

void execStep(TParameterStep& step)
{
    TReportForm& form = step.Form;
    form.NoAutoLogon = true;
    if (!step.Value.isEmpty())
        form.OpenReport(step.Value);
    form.UpdateToolbar();
    if (form.SQLEdit->text().trimmed().isEmpty()) {
        // Nothing to run (a report that could not be opened said why): the
        // server's answer to an empty statement would only hide that.
        failStep(form, QStringLiteral("M-NOTRUN"), QStringLiteral("The report was not run"));
        return;
    }
    const TReportRunner::TRunOutcome outcome = form.Runner().RunToEnd([&form] {
        form.ExecuteBtnClick();
        return form.Running;
    });
    // The window's end of the run follows the runner's in the same message.
    form.WaitWhileRunning();
    if (outcome == TReportRunner::TRunOutcome::NotStarted) {
        // The reason was given already where there was someone to see it.
        ++form.CommandLineFailures;
        if (plat::isUnattended())
            ErrorMessage(QStringLiteral("M-NOTRUN"), "The report was not run");
    } else if (outcome == TReportRunner::TRunOutcome::Failed) {
        ++form.CommandLineFailures;
    }
}

void printStep(TParameterStep& step)
{
    TReportForm& form = step.Form;
    form.Printed = true;
    THTMLViewFrame* view = form.HTMLFrame;
    // An unattended run leaves its document out of the view until a step
    // needs it there.
    if (view && view->CurrentLocation().isEmpty() && !form.TempHTMLFileName.isEmpty())
        view->LoadFile(form.TempHTMLFileName);
    if (!view || view->CurrentLocation().isEmpty()) {
        failStep(form, QStringLiteral("M-NOTHINGTOPRINT"), QStringLiteral("There is no result to print"));
    } else if (QPrinterInfo::availablePrinters().isEmpty()) {
        failStep(form, QStringLiteral("M-NOPRINTER"), QStringLiteral("No printer is installed"));
    } else {
        const QPageLayout::Orientation before = view->PrintOrientation();
        view->SetPrintOrientation(plat::upperCaseAZ(step.Value) == QLatin1String("LANDSCAPE") ? QPageLayout::Landscape
                                                                                              : QPageLayout::Portrait);
        const bool printed = view->Print(false);
        view->SetPrintOrientation(before);
        if (!printed)
            failStep(form, QStringLiteral("M-NOTPRINTED"), QStringLiteral("The result was not printed"));
    }
}

void htmlStep(TParameterStep& step)
{
    if (step.Value.isEmpty() || !hasResultFor(step))
        return;
    QString error;
    if (!step.Form.Runner().SaveDocumentAs(step.Value, error))
        failStep(step.Form, QStringLiteral("M-CANTWRITE"), QStringLiteral("Cannot write %1: %2"),
                 {Variant(step.Value), Variant(error)});
    else
        checkComplete(step.Form, step.Value);
}

void pdfStep(TParameterStep& step)
{
    if (step.Value.isEmpty() || !hasResultFor(step))
        return;
    TReportForm& form = step.Form;
    FileStamp stamp(step.Value);
    try {
        form.HTMLFrame->SaveAsPDF(step.Value, form.TempHTMLFileName);
        checkWritten(form, stamp, step.Value);
        checkComplete(form, step.Value);
    } catch (const Exception& e) {
        failStep(form, QString(), e.message());
    }
}

void libraryStep(TParameterStep& step)
{
    if (step.Value.isEmpty())
        return;
    const QString fileName = step.Value.contains(QLatin1Char('/')) ? step.Value : GetProgramFolder() + step.Value;
    if (!LoadStyleLibrary(fileName))
        failStep(step.Form, QStringLiteral("M-NOLIBRARY"), QStringLiteral("The style library %1 cannot be read"),
                 {Variant(fileName)});
}

using TParameterHandler = void (*)(TParameterStep&);

// The parameter keys in the order they are checked, each with what it does.
// A key that begins with "&" is a variable's value and comes first.
const struct {
    const char* Keys; // "|" between the names of one entry
    TParameterHandler Handler;
} kParameterTable[] = {
    {"BATCH", batchStep},
    {"ENCODING", encodingStep},
    {"NOLOGON", [](TParameterStep& s) { s.Form.NoAutoLogon = true; }},
    {"USERID", userIdStep},
    // Read from the command line where they are used.
    {"OCIDLL|ORACLEHOME|VIEWER|LANGUAGE|PREFPATH|APPDATA|PASSWORDFILE", [](TParameterStep&) {}},
    {"SQL",
     [](TParameterStep& s) {
         s.Form.SQLEdit->setText(s.Value);
         s.Form.Modified = false;
         s.Form.UpdateToolbar();
     }},
    {"EDIT", editStep},
    {"OPEN|LOAD",
     [](TParameterStep& s) {
         if (s.Value.isEmpty())
             return;
         s.Form.NoAutoLogon = true;
         s.Form.OpenReport(s.Value);
         s.Form.UpdateToolbar();
     }},
    {"EXEC", execStep},
    {"EXCEL", [](TParameterStep& s) { exportStep(s.Form, QStringLiteral("Excel"), s.Value); }},
    {"EXCEL2007", [](TParameterStep& s) { exportStep(s.Form, QStringLiteral("Excel2007"), s.Value); }},
    {"PRINT", printStep},
    {"HTML", htmlStep},
    {"PDF", pdfStep},
    {"XML|CSV|TSV",
     [](TParameterStep& s) {
         if (!s.Value.isEmpty())
             exportStep(s.Form, s.Key + QStringLiteral(" File"), s.Value);
     }},
    {"CLEAR",
     [](TParameterStep& s) {
         s.Form.Modified = false;
         s.Form.ReportClearItemClick();
         s.Form.CommandLineVariables.Clear();
     }},
    {"LIBRARY", libraryStep},
    {"MENU",
     [](TParameterStep& s) {
         if (!s.Value.isEmpty())
             s.Form.BuildReportMenu(nullptr, s.Value);
     }},
    // With a value the wizard asks how to draw; without one the chart comes
    // from a template.
    {"GRAPH",
     [](TParameterStep& s) {
         if (s.Value.isEmpty())
             s.Form.GraphTemplateMenuClick();
         else
             s.Form.GraphWizardMenuClick();
     }},
};

TParameterHandler parameterHandler(const QString& key)
{
    for (const auto& entry : kParameterTable)
        for (const QString& name : QString::fromLatin1(entry.Keys).split(QLatin1Char('|')))
            if (key == name)
                return entry.Handler;
    return nullptr;
}

} // namespace

void TReportForm::ProcessParameters(const TStringList& lines)
{
    for (int n = 0; n < lines.Count(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        TParameterStep step{*this, plat::upperCaseAZ(equals < 0 ? line : line.left(equals)),
                            UnquoteParameter(equals < 0 ? QString() : line.mid(equals + 1))};
        if (step.Key.startsWith(QLatin1Char('&'))) {
            CommandLineVariables.SetValues(step.Key, step.Value);
        } else if (const TParameterHandler handler = parameterHandler(step.Key)) {
            handler(step);
        } else {
            step.Known = false;
        }
        if (!step.Known && !step.Value.isEmpty()) {
            ++CommandLineFailures;
            PlainMessage(TranslateMessage(QStringLiteral("M-UNKNOWNPARAM"), QStringLiteral("Unknown parameter: "))
                         + step.Key + QLatin1Char('='));
        }
    }
}

void TReportForm::SetSessionFromUserId(TOracleSession* session)
{
    OSLogon = TReportRunner::SetSessionFromUserId(session);
}

bool TReportForm::CommandLineFailed() const
{
    return CommandLineFailures > 0 || plat::unattendedErrorCount() > 0;
}

void TReportForm::WaitWhileRunning()
{
    // The timer wakes the wait now and then, so that a run that ended
    // without a message still ends it.
    QTimer tick;
    tick.start(10);
    while (Running)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TReportForm::EndCommandLineRun()
{
    if (Printed) {
        // The print job goes to the spooler from the event loop.
        for (int i = 0; i <= 100; ++i) {
            QThread::msleep(1);
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::exit(CommandLineFailed() ? 1 : 0);
}

// ---- open requests ----------------------------------------------------------------------

void TReportForm::InitOpenRequests()
{
    const QString service = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    System = new plat::LocalDdeServer(service.isEmpty() ? QStringLiteral("Vantrel") : service,
                                      QStringLiteral("System"), this);
    System->setObjectName(QStringLiteral("System"));
    System->OnOpen = [this] { SystemOpen(); };
    System->OnExecuteMacro = [this](const QStringList& lines) { return SystemExecuteMacro(lines); };
}

bool TReportForm::ListenForOpenRequests()
{
    if (System->listen())
        return true;
    DebugLog("ReportForm open requests: " + System->errorString().toUtf8());
    // Reports opened from outside go to the copy that serves them; when it
    // ends, to this one.
    auto* watch = findChild<QTimer*>(QStringLiteral("HandOverTimer"), Qt::FindDirectChildrenOnly);
    if (!watch) {
        watch = new QTimer(this);
        watch->setObjectName(QStringLiteral("HandOverTimer"));
        connect(watch, &QTimer::timeout, this, [this, watch] {
            if (System->isListening() || System->listen())
                watch->stop();
        });
    }
    watch->start(HandOverCheckMs);
    return false;
}

QString TReportForm::OpenMacroFileName(const QString& text)
{
    const qsizetype open = text.indexOf(kOpenMark);
    if (open < 0)
        return QString();
    const qsizetype start = open + kOpenMark.size();
    const qsizetype close = text.indexOf(kCloseMark, start);
    if (close < 0)
        return QString();
    return text.mid(start, close - start);
}

bool TReportForm::SystemExecuteMacro(const QStringList& lines)
{
    const QString fileName = OpenMacroFileName(lines.join(QString()));
    if (fileName.isEmpty())
        return false;
    NoAutoLogon = true;
    if (!ReportFormStarted)
        return true;
    // The request is answered at once; the save question and the open
    // follow from the event loop.
    QTimer::singleShot(0, this, [this, fileName] { OpenRequestedReport(fileName); });
    return true;
}

void TReportForm::OpenRequestedReport(const QString& fileName)
{
    // One request at a time: a request that comes while the save question
    // of another is open waits for it, so that every question is about
    // the report it saves.
    pendingOpens_.append(fileName);
    if (openingRequested_)
        return;
    openingRequested_ = true;
    while (!pendingOpens_.isEmpty()) {
        const QString next = pendingOpens_.takeFirst();
        if (!CanOpenOtherReport())
            continue;
        // As the Open command: the last report's result goes with it.
        ReportClearItemClick();
        OpenReport(next);
        UpdateToolbar();
        raise();
        activateWindow();
    }
    openingRequested_ = false;
}

void TReportForm::SystemOpen()
{
    if (isMinimized())
        showNormal();
}
