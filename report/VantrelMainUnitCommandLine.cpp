// The program's parameters, batch files and the open requests of a second
// start of the program.
//
// Every parameter takes effect in its order and is done before the next one
// starts: a run or an export is waited for with the window's messages
// processed. In an unattended run (HIDE, QUIT, BATCH) boxes are printed to
// standard error, and every step that fails is counted, so that the run
// ends with a code other than 0.

#include "VantrelMainUnit.h"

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
#include "RowExportUnit.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QSaveFile>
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

// Copies the file through a file beside the target that replaces it only
// when whole, so that a failed copy leaves the old target.
bool CopyFileWhole(const QString& source, const QString& target, QString& error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    QByteArray piece;
    while (!(piece = in.read(1 << 20)).isEmpty())
        if (out.write(piece) != piece.size()) {
            error = out.errorString();
            out.cancelWriting();
            return false;
        }
    if (in.error() != QFileDevice::NoError) {
        error = in.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}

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
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (i == 0 && QFileInfo(args[i]).isFile())
            lines.Add(QStringLiteral("LOAD=") + args[i]);
        else
            lines.Add(args[i]);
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

void TReportForm::ProcessParameters(const TStringList& lines)
{
    // Each step fails on its own: a failure message names it and the next
    // line is carried out all the same.
    const auto fail = [this](const QString& id, const QString& english, const QList<Variant>& args = {}) {
        ++CommandLineFailures;
        ErrorMessageW(id, english, args);
    };
    // A result written before an error: the file says it is incomplete, and
    // the step does not pass for a whole one.
    const auto incomplete = [&](const QString& fileName) {
        fail(QStringLiteral("M-INCOMPLETERESULT"),
             QStringLiteral("%1 holds an incomplete result: the run ended with an error"), {Variant(fileName)});
    };
    const auto checkWritten = [&](FileStamp& stamp, const QString& fileName) {
        if (!stamp.written())
            fail(QStringLiteral("M-NOTWRITTEN"), QStringLiteral("%1 was not written"), {Variant(fileName)});
    };
    // An export names its own failure and what its file leaves out; a name
    // that matches no exporter writes nothing and says nothing, which is a
    // failure here too.
    const auto exportTo = [&](const QString& exporterName, const QString& fileName) {
        // The file as the exporter names it: with its extension added.
        QString target = fileName;
        if (const TRowExporter* registered = RowExporters().FindByName(exporterName); registered && !target.isEmpty())
            AddDefaultExt(target, registered->Extension);
        FileStamp stamp(target);
        ExportToFile(exporterName, fileName);
        if (LastExportPartial)
            ++CommandLineFailures; // written; the box said what it leaves out
        else if (LastExportFailed)
            fail(QStringLiteral("M-NOTWRITTEN"), QStringLiteral("%1 was not written"),
                 {Variant(fileName.isEmpty() ? exporterName : target)});
        else if (!fileName.isEmpty())
            checkWritten(stamp, target);
    };
    for (int n = 0; n < lines.Count(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = plat::upperCaseAZ(equals < 0 ? line : line.left(equals));
        const QString value = UnquoteParameter(equals < 0 ? QString() : line.mid(equals + 1));
        bool known = true;

        if (key.startsWith(QLatin1Char('&'))) {
            CommandLineVariables.SetValues(key, value);
        } else if (key == QLatin1String("BATCH")) {
            known = false;
            const QFileInfo info(value);
            const QString path = info.canonicalFilePath();
            if (value.isEmpty() || !info.isFile() || !info.isReadable()) {
                // Not read: the unknown-parameter message names it.
            } else if (BatchFiles.contains(path) || BatchFiles.size() >= MaxBatchDepth) {
                // A file that names itself, directly or through others,
                // would be carried out without end.
                known = true;
                fail(QStringLiteral("M-BATCHNESTED"),
                     QStringLiteral("The batch file %1 is not carried out: it is being carried out already, or "
                                    "batch files are nested too deeply"),
                     {Variant(value)});
            } else {
                TStringList batch;
                try {
                    batch.LoadFromFile(path);
                    known = true;
                } catch (const Exception&) {
                }
                if (known) {
                    BatchFiles.append(path);
                    ProcessParameters(batch);
                    BatchFiles.removeLast();
                }
            }
        } else if (key == QLatin1String("ENCODING")) {
            const QString name = value.trimmed();
            if (name.isEmpty()) {
                // Back to the language file's character set.
                HTMLCharSet = LanguageFile ? HTMLCharSetOf(LanguageFile->GetSetting("encoding")) : QString();
                HTMLCharSetSet = !HTMLCharSet.isEmpty();
            } else if (HTMLCharSetOf(name.toLatin1()) == name) {
                HTMLCharSet = name;
                HTMLCharSetSet = true;
            } else {
                // The name goes into the document's META tag.
                fail(QStringLiteral("M-BADENCODING"), QStringLiteral("%1 is not the name of a character set"),
                     {Variant(name)});
            }
        } else if (key == QLatin1String("NOLOGON")) {
            NoAutoLogon = true;
        } else if (key == QLatin1String("USERID")) {
            NoAutoLogon = true;
            Session->SetLogonUsername(value);
            SetSessionFromUserId(Session);
            const bool automatic = !Session->LogonPassword().isEmpty() || OSLogon;
            if (automatic)
                ReportLogon->Options |= ldAuto;
            else
                ReportLogon->Options &= ~ldAuto;
            if (!automatic && plat::isUnattended()) {
                // Nobody is there to type the password.
                QString who = Session->LogonUsername();
                if (!Session->LogonDatabase().isEmpty())
                    who += QLatin1Char('@') + Session->LogonDatabase();
                fail(QStringLiteral("M-NOPASSWORD"), QStringLiteral("No password was given to log on as %1"),
                     {Variant(who)});
                continue;
            }
            // The value given here counts, not the one of the command line.
            LogonSkipUserIdParam = true;
            try {
                if (OSLogon)
                    Session->LogOn();
                else
                    ReportLogon->Execute();
            } catch (const Exception& e) {
                PlainMessage(e.message());
            } catch (const std::exception& e) {
                PlainMessage(QString::fromUtf8(e.what()));
            }
            if (!Session->Connected())
                ++CommandLineFailures;
            SetReportFileName(ReportFileName);
        } else if (key == QLatin1String("OCIDLL") || key == QLatin1String("ORACLEHOME") || key == QLatin1String("VIEWER")
                   || key == QLatin1String("LANGUAGE") || key == QLatin1String("PREFPATH")
                   || key == QLatin1String("APPDATA")) {
            // Read from the command line where they are used.
        } else if (key == QLatin1String("SQL")) {
            SQLEdit->setText(value);
            Modified = false;
            UpdateToolbar();
        } else if (key == QLatin1String("EDIT")) {
            const QString mode = plat::upperCaseAZ(value);
            LockBtn->setChecked(mode == QLatin1String("1") || mode == QLatin1String("ON"));
            if (mode == QLatin1String("LOCKED"))
                Report()->LockMode = 1;
            UpdateToolbar();
        } else if (key == QLatin1String("OPEN") || key == QLatin1String("LOAD")) {
            if (!value.isEmpty()) {
                NoAutoLogon = true;
                OpenReport(value);
                UpdateToolbar();
            }
        } else if (key == QLatin1String("EXEC")) {
            NoAutoLogon = true;
            if (!value.isEmpty())
                OpenReport(value);
            UpdateToolbar();
            ExecuteBtnClick();
            const bool started = Running;
            WaitWhileRunning();
            if (!started) {
                // Not connected, or the variables were refused: the reason
                // was given already where there was someone to see it.
                ++CommandLineFailures;
                if (plat::isUnattended())
                    ErrorMessage(QStringLiteral("M-NOTRUN"), "The report was not run");
            } else if (RunThread() && RunThread()->ErrorCode != 0) {
                ++CommandLineFailures;
            }
        } else if (key == QLatin1String("EXCEL") || key == QLatin1String("EXCEL2007")) {
            exportTo(key == QLatin1String("EXCEL") ? QStringLiteral("Excel") : QStringLiteral("Excel2007"), value);
        } else if (key == QLatin1String("PRINT")) {
            Printed = true;
            // An unattended run leaves its document out of the view until
            // a step needs it there.
            if (HTMLFrame && HTMLFrame->CurrentLocation().isEmpty() && !TempHTMLFileName.isEmpty())
                HTMLFrame->LoadFile(TempHTMLFileName);
            if (!HTMLFrame || HTMLFrame->CurrentLocation().isEmpty()) {
                fail(QStringLiteral("M-NOTHINGTOPRINT"), QStringLiteral("There is no result to print"));
            } else if (QPrinterInfo::availablePrinters().isEmpty()) {
                fail(QStringLiteral("M-NOPRINTER"), QStringLiteral("No printer is installed"));
            } else {
                const QPageLayout::Orientation before = HTMLFrame->PrintOrientation();
                HTMLFrame->SetPrintOrientation(plat::upperCaseAZ(value) == QLatin1String("LANDSCAPE")
                                                   ? QPageLayout::Landscape
                                                   : QPageLayout::Portrait);
                const bool printed = HTMLFrame->Print(false);
                HTMLFrame->SetPrintOrientation(before);
                if (!printed)
                    fail(QStringLiteral("M-NOTPRINTED"), QStringLiteral("The result was not printed"));
            }
        } else if (key == QLatin1String("HTML")) {
            if (!value.isEmpty()) {
                QString error;
                if (TempHTMLFileName.isEmpty() || !QFileInfo(TempHTMLFileName).isFile())
                    fail(QStringLiteral("M-NORESULT"), QStringLiteral("There is no result to save as %1"),
                         {Variant(value)});
                else if (!CopyFileWhole(TempHTMLFileName, value, error))
                    fail(QStringLiteral("M-CANTWRITE"), QStringLiteral("Cannot write %1: %2"),
                         {Variant(value), Variant(error)});
                else if (ResultIncomplete)
                    incomplete(value);
            }
        } else if (key == QLatin1String("PDF")) {
            if (!value.isEmpty()) {
                if (TempHTMLFileName.isEmpty() || !QFileInfo(TempHTMLFileName).isFile()) {
                    fail(QStringLiteral("M-NORESULT"), QStringLiteral("There is no result to save as %1"),
                         {Variant(value)});
                } else {
                    FileStamp stamp(value);
                    try {
                        HTMLFrame->SaveAsPDF(value, TempHTMLFileName);
                        checkWritten(stamp, value);
                        if (ResultIncomplete)
                            incomplete(value);
                    } catch (const Exception& e) {
                        fail(QString(), e.message());
                    }
                }
            }
        } else if (key == QLatin1String("XML") || key == QLatin1String("CSV") || key == QLatin1String("TSV")) {
            if (!value.isEmpty())
                exportTo(key + QStringLiteral(" File"), value);
        } else if (key == QLatin1String("CLEAR")) {
            Modified = false;
            ReportClearItemClick();
            CommandLineVariables.Clear();
        } else if (key == QLatin1String("LIBRARY")) {
            if (!value.isEmpty()) {
                const QString fileName = value.contains(QLatin1Char('/')) ? value : GetProgramFolder() + value;
                if (!LoadStyleLibrary(fileName))
                    fail(QStringLiteral("M-NOLIBRARY"), QStringLiteral("The style library %1 cannot be read"),
                         {Variant(fileName)});
            }
        } else if (key == QLatin1String("MENU")) {
            if (!value.isEmpty())
                BuildReportMenu(nullptr, value);
        } else if (key == QLatin1String("GRAPH")) {
            // With a value the wizard asks how to draw; without one the
            // chart comes from a template.
            if (value.isEmpty())
                GraphTemplateMenuClick();
            else
                GraphWizardMenuClick();
        } else {
            known = false;
        }

        if (!known && !value.isEmpty()) {
            ++CommandLineFailures;
            PlainMessage(TranslateMessage(QStringLiteral("M-UNKNOWNPARAM"), QStringLiteral("Unknown parameter: "))
                         + key + QLatin1Char('='));
        }
    }
}

void TReportForm::SetSessionFromUserId(TOracleSession* session)
{
    OSLogon = false;
    const QString text = session->LogonUsername();
    QString user, password, mode, database;
    if (!ParseConnectString(text, user, password, mode, database))
        return;
    OSLogon = user.isEmpty() && password.isEmpty() && text.startsWith(QLatin1Char('/'));
    session->SetLogonUsername(user);
    session->SetLogonPassword(password);
    if (!database.isEmpty())
        session->SetLogonDatabase(database);
    session->ConnectAs = StringToConnectAs(mode);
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
    QTimer::singleShot(0, this, [this, fileName] {
        if (!CanOpenOtherReport())
            return;
        OpenReport(fileName);
        UpdateToolbar();
        raise();
        activateWindow();
    });
    return true;
}

void TReportForm::SystemOpen()
{
    if (isMinimized())
        showNormal();
}
