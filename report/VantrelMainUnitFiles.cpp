// Report files: reading and writing the file format, opening, saving, the
// recently-used list, the report menu and files dropped on the window.
//
// Every path goes through the any-file routines, so that a report may live
// on a local disk or in the database file system alike.

#include "VantrelMainUnit.h"

#include "Ansi.h"
#include "Component.h"
#include "CommonRoutines.h"
#include "DateTime.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "DravikCommonFiles.h"
#include "DravikCommonMessages.h"
#include "EasyRegistry.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "HTMLViewFrame.h"
#include "INIStringListUnit.h"
#include "Letters.h"
#include "ListButton.h"
#include "MRU.h"
#include "MessageBoxPresenter.h"
#include "OracleSession.h"
#include "OracleVisual.h"
#include "ReportCommon.h"
#include "SafeFile.h"
#include "Screen.h"
#include "SubstVars.h"
#include "VornDialog.h"
#include "AnyFile.h"
#include "VornManager.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

namespace {

const QString kFilesSection = QStringLiteral("Files");
const QString kReportFilesValue = QStringLiteral("Report files");


// "&" doubled, so that a menu shows it instead of taking it for a key mark;
// a doubled one counts as one first.
QString menuCaption(const QString& name)
{
    QString caption = name;
    caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
    caption.replace(QStringLiteral("&"), QStringLiteral("&&"));
    return caption;
}

// The folder the report dialogs last used, as the settings keep it.
QString rememberedReportFolder(TRegistry& settings)
{
    try {
        settings.SetSection(kFilesSection);
        return settings.ReadValue(kReportFilesValue, QString()).toString();
    } catch (const Exception&) {
        return QString();
    }
}

void rememberReportFolder(TRegistry& settings, const QString& folder)
{
    try {
        settings.SetSection(kFilesSection);
        settings.WriteValue(kReportFilesValue, folder);
    } catch (const Exception&) {
        // The folder is only a convenience for the next dialog.
    }
}

// Byte lines of a text that ends each line with CR LF, so that joining them
// again gives exactly these bytes.
TAnsiStringList byteLines(const QByteArray& bytes)
{
    TAnsiStringList lines;
    QList<QByteArray> parts = bytes.split('\n');
    if (!parts.isEmpty() && parts.back().isEmpty())
        parts.removeLast();
    for (QByteArray& part : parts) {
        if (part.endsWith('\r'))
            part.chop(1);
        lines.Add(part);
    }
    return lines;
}

} // namespace

// ---- reading and writing the file format ---------------------------------------

void TReportForm::LoadReportText(const TAnsiStringList& lines)
{
    QString sql;
    TStringList rest;
    ReadReportFile(lines, EditorLineBreak(*SQLEdit), sql, rest);
    const bool loading = Loading;
    Loading = true;
    SQLEdit->setText(sql);
    Loading = loading;
    Report()->LoadFromText(rest);
    ShowReport();
    Modified = false;
}

QByteArray TReportForm::GetReportText() const { return WriteReportFile(SQLEdit->text(), *Report()); }

// ---- opening -------------------------------------------------------------------

void TReportForm::OpenReport(const QString& fileName)
{
    update();
    {
        const plat::BusyCursor wait;
        try {
            QString name = fileName;
            if (!AnyFileExists(name) && IsLocalPath(name) && QFileInfo(name).isRelative()) {
                const QString shipped = GetProgramFolder() + QStringLiteral("Reports/") + name;
                if (AnyFileExists(shipped))
                    name = shipped;
            }
            if (IsLocalPath(name) && !name.isEmpty())
                name = QFileInfo(name).absoluteFilePath();
            TAnsiStringList lines;
            LoadStringsFromAnyFile(lines, name);
            try {
                LoadReportText(lines);
            } catch (EFileError& e) {
                e.setMessage(QStringLiteral("Cannot open file \"%1\". %2").arg(name, e.message()));
                throw;
            }
            SetReportFileName(name);
            if (MRUList())
                MRUList()->Add(name, QString(), 0);
            ReportFileAge = AnyFileAge(name);
        } catch (const std::exception& e) {
            ErrorMessageW(QString(), QString::fromUtf8(e.what()));
        }
    }
    UpdateLEDs();
}

bool TReportForm::CanOpenOtherReport()
{
    if (Running) {
        // The run writes with the report's styles: they must not change
        // under it.
        ErrorMessage(QStringLiteral("M-OPENRUNNING"), "Another report cannot be opened while a report is executing");
        return false;
    }
    return FormCloseQuery();
}

void TReportForm::ReportClearItemClick(QObject* sender)
{
    if (sender && !FormCloseQuery())
        return;
    TReport* report = Report();
    if (report->OwnConnectionUsed) {
        try {
            Session->LogOff();
        } catch (const std::exception&) {
            // the report's own connection is given up all the same; a failed logoff leaves nothing to do
        }
        report->OwnConnectionUsed = false;
    }
    // The logon of a session still connected is the user's own: the new
    // report runs on it, and the caption keeps naming it.
    if (!Session->Connected()) {
        Session->SetLogonUsername(QString());
        Session->SetLogonPassword(QString());
        Session->SetLogonDatabase(QString());
        Session->ConnectAs = caNormal;
    }
    const bool loading = Loading;
    Loading = true;
    SQLEdit->setText(QString());
    Loading = loading;
    PageControl->setCurrentWidget(SQLEditSheet);
    if (HTMLFrame) {
        HTMLFrame->LoadText(QString(), true);
        HTMLFrame->repaint();
    }
    report->LoadFromText(TStringList());
    ShowReport();
    if (SubstVars())
        SubstVars()->Clear();
    SetReportFileName(QString());
    Modified = false;
    HasResults = false;
    SetStatusText();
    setResultButtonsEnabled(false);
    UpdateToolbar();
}

void TReportForm::OpenBtnLeftClick()
{
    if (!FormCloseQuery())
        return;
    ReportOpen->FileName.clear();
    if (ReportOpen->InitialDir.isEmpty())
        ReportOpen->InitialDir = rememberedReportFolder(*Registry);
    if (ExecuteOpenDialog(*ReportOpen)) {
        const QString fileName = ReportOpen->FileName;
        ReportClearItemClick();
        ReportOpen->InitialDir = QFileInfo(fileName).absolutePath();
        rememberReportFolder(*Registry, ReportOpen->InitialDir);
        OpenReport(fileName);
    }
    UpdateToolbar();
}

void TReportForm::ReOpenPopupPopup(QObject* sender)
{
    QString prefix, fileName;
    int tag = 0;
    if (MRUList() && MRUList()->GetEntry(plat::tagOf(sender), prefix, tag, fileName) && !fileName.isEmpty()) {
        if (AnyFileExists(fileName)) {
            ReportClearItemClick(sender);
            if (!Modified)
                OpenReport(fileName);
        } else {
            ErrorMessageW(QString(), QStringLiteral("File not found: ") + fileName);
        }
    }
    UpdateToolbar();
}

// ---- saving ----------------------------------------------------------------------

bool TReportForm::CheckFileTimestamp(bool /*quiet*/) const
{
    // The packed value is unsigned: dates from 2044 on have the top bit set.
    if (ReportFileName.isEmpty() || ReportFileAge == 0 || ReportFileAge == -1)
        return true;
    const int32_t age = AnyFileAge(ReportFileName);
    if (age == 0 || age == -1)
        return true;
    return uint32_t(age) <= uint32_t(ReportFileAge);
}

bool TReportForm::SaveReport()
{
    if (ReportFileName.isEmpty())
        return SaveReportAs();
    bool saved = false;
    try {
        endGridEdit();
        // The file keeps the library rules the report names, and no custom
        // rules of items that are gone.
        PruneReportStyleSheet();
        if (!CheckFileTimestamp(true)) {
            const QString question = GetFileCaption(QString())
                + TranslateMessage(QStringLiteral("M-TIMESTAMP?"),
                                   QStringLiteral(" timestamp has changed.\r\n\r\nOverwrite?"));
            if (!Confirm(QString(), question, {}, QByteArrayLiteral("ReportSaveTimestampChanged")))
                return false;
        }
        MakeBackupFile(ReportFileName);
        // A report that holds a password (scrambled, which anyone can undo)
        // is readable by its owner only.
        if (!Report()->Password.isEmpty() && !IsVornPath(ReportFileName))
            plat::writePrivateFile(ReportFileName, GetReportText());
        else
            SaveStringsToAnyFile(byteLines(GetReportText()), ReportFileName);
        SetReportFileName(ReportFileName);
        SetStatusText(QStringLiteral("S-SAVEDOK1"), QStringLiteral("Report file saved successfully"));
        Modified = false;
        if (MRUList())
            MRUList()->Add(ReportFileName, QString(), 0);
        ReportFileAge = AnyFileAge(ReportFileName);
        saved = true;
    } catch (const std::exception& e) {
        ErrorMessageW(QString(), QString::fromUtf8(e.what()));
    }
    UpdateLEDs();
    return saved;
}

bool TReportForm::SaveReportAs()
{
    TSaveDialog& dialog = *ReportSave;
    QString name = ReportFileName;
    if (name.isEmpty())
        name = TextToFileName(ExpandTitleText(Report()->Title->Description), QStringLiteral("_"));
    if (!AnyFileExists(name))
        name = QFileInfo(name).fileName();
    dialog.FileName = name;
    if (dialog.InitialDir.isEmpty())
        dialog.InitialDir = rememberedReportFolder(*Registry);
    SetDialogDefaultExt(dialog, Preferences().ReportExtensions);
    if (!ExecuteSaveDialog(dialog))
        return false;
    const QString chosen = DialogFileName(dialog);
    if (chosen.isEmpty())
        return false;
    dialog.InitialDir = QFileInfo(chosen).absolutePath();
    rememberReportFolder(*Registry, dialog.InitialDir);
    const QString oldName = ReportFileName;
    const int32_t oldAge = ReportFileAge;
    SetReportFileName(chosen);
    if (SaveReport())
        return true;
    // Not saved under the new name: the report still belongs to its old
    // file.
    SetReportFileName(oldName);
    ReportFileAge = oldAge;
    return false;
}

void TReportForm::SaveReportBtnClick()
{
    SaveReport();
    UpdateToolbar();
}

void TReportForm::SaveAsBtnClick()
{
    SaveReportAs();
    UpdateToolbar();
}

void TReportForm::VORNOpenBtnClick()
{
    if (!FormCloseQuery())
        return;
    QString fileName;
    try {
        if (VornOpenDialog(this, 6, TranslateMessage(QStringLiteral("S-FILE-OPEN"), QStringLiteral("Select a file")),
                           fileName, ReportFileFilter())) {
            ReportClearItemClick();
            OpenReport(fileName);
        }
    } catch (const EAbort&) {
        // The logon to the location was cancelled.
    } catch (const std::exception& e) {
        ErrorMessageW(QString(), QString::fromUtf8(e.what()));
    }
    UpdateToolbar();
}

void TReportForm::VORNSaveAsBtnClick()
{
    QString name = ReportFileName;
    if (name.isEmpty())
        name = TextToFileName(ExpandTitleText(Report()->Title->Description), QStringLiteral("_"));
    else if (!IsVornPath(name))
        name = QFileInfo(name).fileName();
    try {
        if (VornSaveDialog(this, 6, TranslateMessage(QStringLiteral("S-FILE-SAVE"), QStringLiteral("Save file")), name,
                           QLatin1Char('.') + DefaultReportExtension(), ReportFileFilter())) {
            const QString oldName = ReportFileName;
            const int32_t oldAge = ReportFileAge;
            SetReportFileName(name);
            if (!SaveReport()) {
                // Not saved there: the report still belongs to its old file.
                SetReportFileName(oldName);
                ReportFileAge = oldAge;
            }
        }
    } catch (const EAbort&) {
        // the user cancelled: nothing to say
    } catch (const std::exception& e) {
        ErrorMessageW(QString(), QString::fromUtf8(e.what()));
    }
    UpdateToolbar();
}

// ---- the report menu -------------------------------------------------------------

QAction* TReportForm::AddReportMenuItem(QWidget* parentItem, const QString& caption, const QString& path)
{
    QAction* action = nullptr;
    if (path.isEmpty()) {
        auto* folder = new QMenu(caption, parentItem);
        action = folder->menuAction();
        // Folders go before the report items of their level, in the order
        // they were found.
        QAction* before = nullptr;
        for (QAction* existing : parentItem->actions())
            if (!existing->statusTip().isEmpty()) {
                before = existing;
                break;
            }
        parentItem->insertAction(before, action);
    } else {
        action = new QAction(caption, parentItem);
        action->setStatusTip(path);
        connect(action, &QAction::triggered, this, [this, action] { ReportMenuItemClick(action); });
        parentItem->addAction(action);
    }
    return action;
}

void TReportForm::BuildReportMenu(QMenu* parentItem, const QString& folder)
{
    QStringList visited;
    buildReportMenu(parentItem ? static_cast<QWidget*>(parentItem) : menuBar(), folder, visited);
}

void TReportForm::buildReportMenu(QWidget* parentItem, const QString& folder, QStringList& visited)
{
    // A folder reached again through a link is not read twice, so a link
    // back up the tree cannot make the menu endless.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited << canonical;
    const auto showParent = [parentItem] {
        if (auto* menu = qobject_cast<QMenu*>(parentItem))
            menu->menuAction()->setVisible(true);
        else
            parentItem->setVisible(true);
    };
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        if (entry.isDir()) {
            showParent();
            QAction* item = AddReportMenuItem(parentItem, menuCaption(name), QString());
            item->setVisible(false);
            buildReportMenu(item->menu(), entry.filePath(), visited);
        } else if (entry.suffix().compare(QLatin1String("rep"), Qt::CaseInsensitive) == 0
                   && name.lastIndexOf(QLatin1Char('.')) > 0) {
            AddReportMenuItem(parentItem, menuCaption(entry.completeBaseName()), entry.absoluteFilePath());
            showParent();
        }
    }
}

void TReportForm::ReportMenuItemClick(QObject* sender)
{
    const auto* item = qobject_cast<const QAction*>(sender);
    const QString path = item ? item->statusTip() : QString();
    if (path.isEmpty())
        return;
    if (!AnyFileExists(path)) {
        ErrorMessage(QStringLiteral("M-REPORTNOTFOUND"), "Report file not found");
        return;
    }
    if (!CanOpenOtherReport())
        return;
    OpenReport(path);
    if (ExecuteBtn->isEnabled())
        ExecuteBtnClick();
}

// ---- files dropped on the window -----------------------------------------------

void TReportForm::DropFiles(const QStringList& fileNames)
{
    NoAutoLogon = true;
    if (fileNames.isEmpty() || !CanOpenOtherReport())
        return;
    for (const QString& fileName : fileNames)
        OpenReport(fileName);
    UpdateToolbar();
}

namespace {

QStringList droppedFiles(const QMimeData* data)
{
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

void TReportForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TReportForm::dropEvent(QDropEvent* event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    DropFiles(files);
}

void TReportForm::connectFileCommands()
{
    setAcceptDrops(true);
    // The list's items take the handler as it is when the list is made.
    ReOpenPopup->OnPopup = [this](QObject* sender) { ReOpenPopupPopup(sender); };
    plat::setTag(ReOpenPopup, -1);
    connect(ClearBtn, &QToolButton::clicked, this, [this] { ReportClearItemClick(ClearBtn); });
    OpenBtn->OnLeftClick = [this](QObject*) { OpenBtnLeftClick(); };
    connect(SaveReportBtn, &QToolButton::clicked, this, &TReportForm::SaveReportBtnClick);
    connect(SaveAsBtn, &QToolButton::clicked, this, &TReportForm::SaveAsBtnClick);
    connect(VORNOpenBtn, &QToolButton::clicked, this, &TReportForm::VORNOpenBtnClick);
    connect(VORNSaveAsBtn, &QToolButton::clicked, this, &TReportForm::VORNSaveAsBtnClick);
}
