// The main window's own keys, its small commands (printing, the editing
// menu, help, about, the translation tool) and the wiring of the page and
// result commands to their controls.

#include "VantrelMainUnit.h"

#include "AboutUnit.h"
#include "CSSEditForm.h"
#include "ColorPickerButton.h"
#include "CommonRoutines.h"
#include "DefaultData.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "DravikCommonGrid.h"
#include "DravikCommonMessages.h"
#include "ListButton.h"
#include "DravikCommonSession.h"
#include "DravikForm.h"
#include "EllipseEdit.h"
#include "GraphWizardUnit.h"
#include "Exception.h"
#include "HTMLViewFrame.h"
#include "MRU.h"
#include "DravikCommonFiles.h"
#include "OracleSession.h"
#include "PasswordUnit.h"
#include "QBForeignKeyDialog.h"
#include "QBPreferencesDialog.h"
#include "QBPropertyDialog.h"
#include "QueryBuilderForm.h"
#include "ReportCommon.h"
#include "SetupConfirm.h"
#include "SetupUnit.h"
#include "Screen.h"
#include "SubstVarForm.h"
#include "SubstVars.h"
#include "TextEditUnit.h"
#include "Translations.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

// ---- wiring ----------------------------------------------------------------------------

void TReportForm::connectPageCommands()
{
    const auto changed = [this](QObject* sender) { return [this, sender] { OptionsChange(sender); }; };
    connect(ConnectCheck, &QCheckBox::clicked, this, changed(ConnectCheck));
    for (QLineEdit* edit : {UsernameEdit.get(), PasswordEdit.get(), DatabaseEdit.get(), LockEdit.get(), static_cast<QLineEdit*>(BkgImageEdit)})
        connect(edit, &QLineEdit::textChanged, this, changed(edit));
    connect(ConnectAsList, &QComboBox::currentIndexChanged, this, changed(ConnectAsList));
    connect(LockGroup, &QButtonGroup::idClicked, this, changed(LockGroup));
    for (QSpinBox* spin : {LeftMarginEdit, TopMarginEdit, PageBreakEdit})
        connect(spin, &QSpinBox::valueChanged, this, changed(spin));
    for (QCheckBox* check : {FormLayoutCheck, OnlyNBSPCheck, AddSQLCheck})
        connect(check, &QCheckBox::clicked, this, changed(check));
    BkgColorPicker->OnChange = [this](QObject*) { OptionsChange(BkgColorPicker); };
    BkgColorPicker->OnDefaultSelect = [this](QObject*) { BkgColorPickerDefaultSelect(); };
    BkgImageEdit->OnEllipsisClick = [this](QObject*) { BkgImageEditEllipsisClick(); };

    connect(RefreshBtn, &QToolButton::clicked, this, &TReportForm::RefreshBtnClick);
    connect(EditBtn, &QToolButton::clicked, this, &TReportForm::EditBtnClick);
    connect(RefreshFieldsMenu, &QAction::triggered, RefreshBtn, &QToolButton::click);
    connect(StyleLibraryMenu, &QAction::triggered, EditBtn, &QToolButton::click);
    connect(DeleteAllFieldsMenu, &QAction::triggered, this, &TReportForm::DeleteAllFieldsMenuClick);
    connect(DeleteFieldMenu, &QAction::triggered, this, &TReportForm::DeleteFieldMenuClick);
    connect(StyleGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = StyleGrid->indexAt(pos);
        if (index.isValid())
            StyleGrid->setCurrentCell(index.row(), index.column());
        GridPopupMenuPopup();
        GridPopupMenu->popup(StyleGrid->viewport()->mapToGlobal(pos));
    });
    connect(StyleGrid, &QTableWidget::itemChanged, this, [this] { StyleGridEndCellEdit(); });
    connect(StyleGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { FitLastGridColumn(StyleGrid); });
}

void TReportForm::connectCommands()
{
    connect(LockBtn, &QToolButton::clicked, this, [this] { LockBtnClick(); });
    connect(CopyBtn, &QToolButton::clicked, this, &TReportForm::CopyBtnClick);
    connect(SaveBtn, &QToolButton::clicked, this, &TReportForm::SaveBtnClick);
    connect(SavePDFBtn, &QToolButton::clicked, this, &TReportForm::SavePDFBtnClick);
    connect(PrintPortraitBtn, &QToolButton::clicked, this, [this] { PrintPortraitBtnClick(PrintPortraitBtn); });
    connect(PrintLandscapeBtn, &QToolButton::clicked, this, [this] { PrintLandscapeBtnClick(PrintLandscapeBtn); });
    connect(HelpBtn, &QToolButton::clicked, this, &TReportForm::HelpBtnClick);
    connect(InfoBtn, &QToolButton::clicked, this, &TReportForm::InfoBtnClick);
    connect(TranslateBtn, &QToolButton::clicked, this, &TReportForm::TranslateBtnClick);
    connect(VSplitter, &QSplitter::splitterMoved, this, [this](int pos) {
        const int allowed = VSplitterCanResize(pos);
        if (allowed != pos)
            VSplitter->setSizes({allowed, qMax(1, VSplitter->height() - allowed)});
    });

    // The SQL editor's menu: the editing items, then the report's.
    CutMenu = ExtraPopupMenu->addAction(QStringLiteral("Cut"), this, &TReportForm::CutMenuClick);
    CutMenu->setObjectName(QStringLiteral("CutMenu"));
    CopyMenu = ExtraPopupMenu->addAction(QStringLiteral("Copy"), this, &TReportForm::CopyMenuClick);
    CopyMenu->setObjectName(QStringLiteral("CopyMenu"));
    PasteMenu = ExtraPopupMenu->addAction(QStringLiteral("Paste"), this, &TReportForm::PasteMenuClick);
    PasteMenu->setObjectName(QStringLiteral("PasteMenu"));
    ExtraPopupMenu->addSeparator();
    ReportClearItem = ExtraPopupMenu->addAction(QStringLiteral("&Clear"), this, [this] { ReportClearItemClick(ReportClearItem); });
    ReportClearItem->setObjectName(QStringLiteral("ReportClearItem"));
    ReportLoadItem = ExtraPopupMenu->addAction(QStringLiteral("&Load..."), this, &TReportForm::ReportLoadItemClick);
    ReportLoadItem->setObjectName(QStringLiteral("ReportLoadItem"));
    connect(ExtraPopupMenu, &QMenu::aboutToShow, this, &TReportForm::ExtraPopupMenuPopup);
    SQLEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SQLEdit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ExtraPopupMenu->popup(SQLEdit->mapToGlobal(pos)); });

    // The result view's menu gets the report's commands.
    if (HTMLFrame && HTMLFrame->HTMLPopupMenu) {
        QMenu* menu = HTMLFrame->HTMLPopupMenu;
        menu->addSeparator();
        HTMLClearItem = menu->addAction(QStringLiteral("Clear"), this, [this] { ReportClearItemClick(HTMLClearItem); });
        HTMLClearItem->setObjectName(QStringLiteral("HTMLClearItem"));
        HTMLLoadItem = menu->addAction(QStringLiteral("Load..."), this, &TReportForm::ReportLoadItemClick);
        HTMLLoadItem->setObjectName(QStringLiteral("HTMLLoadItem"));
        HTMLClearResultsItem = menu->addAction(QStringLiteral("Clear Results"), this, &TReportForm::HTMLClearResultsItemClick);
        HTMLClearResultsItem->setObjectName(QStringLiteral("HTMLClearResultsItem"));
    }
    if (HTMLFrame && HTMLFrame->FrameViewer)
        HTMLFrame->FrameViewer->installEventFilter(this);

    // The window sees every key of its controls first.
    qApp->installEventFilter(this);
}

bool TReportForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers modifiers =
                key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
            if (HTMLFrame && watched == HTMLFrame->FrameViewer && key->key() == Qt::Key_C
                && modifiers == Qt::ControlModifier) {
                HTMLFrame->HTMLCopyMenuClick();
                return true;
            }
            if (FormKeyDown(key->key(), modifiers))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- keys ---------------------------------------------------------------------------------

bool TReportForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct KeyCommand {
        int key;
        Qt::KeyboardModifiers modifiers;
        // The key does what a click on the button does, when it may.
        QWidget* button;
        void (TReportForm::*click)();
    };
    const KeyCommand table[] = {
        {Qt::Key_F8, none, ExecuteBtn, &TReportForm::ExecuteBtnClick},
        {Qt::Key_Escape, Qt::ShiftModifier, BreakBtn, &TReportForm::BreakBtnClick},
        {Qt::Key_O, ctrl, OpenBtn, &TReportForm::OpenBtnLeftClick},
        {Qt::Key_O, ctrlShift, VORNOpenBtn, &TReportForm::VORNOpenBtnClick},
        {Qt::Key_S, ctrl, SaveReportBtn, &TReportForm::SaveReportBtnClick},
        {Qt::Key_A, ctrl, SaveAsBtn, &TReportForm::SaveAsBtnClick},
        {Qt::Key_A, ctrlShift, VORNSaveAsBtn, &TReportForm::VORNSaveAsBtnClick},
        {Qt::Key_L, ctrl, ConnectBtn, &TReportForm::ConnectBtnClick},
    };
    if (key == Qt::Key_F5 && modifiers == none) {
        if (ExecuteBtn->isEnabled() && GlobalSession() && GlobalSession()->Connected()) {
            // The Layout page's refresh, whether or not it is ticked.
            autoUpdateForced_ = true;
            AutoUpdate();
            autoUpdateForced_ = false;
        }
        return true;
    }
    for (const KeyCommand& command : table) {
        if (command.key != key || command.modifiers != modifiers)
            continue;
        if (command.button && command.button->isEnabled())
            (this->*command.click)();
        return true;
    }
    return false;
}

// ---- printing ------------------------------------------------------------------------------

void TReportForm::printWithOrientation(QObject* sender, int orientation)
{
    const QPageLayout::Orientation saved = HTMLFrame->PrintOrientation();
    HTMLFrame->SetPrintOrientation(QPageLayout::Orientation(orientation));
    try {
        PrintResult(sender != nullptr);
    } catch (...) {
        HTMLFrame->SetPrintOrientation(saved);
        throw;
    }
    HTMLFrame->SetPrintOrientation(saved);
}

void TReportForm::PrintPortraitBtnClick(QObject* sender)
{
    printWithOrientation(sender, QPageLayout::Portrait);
}

void TReportForm::PrintLandscapeBtnClick(QObject* sender)
{
    printWithOrientation(sender, QPageLayout::Landscape);
}

bool TReportForm::PrintResult(bool withDialog)
{
    if (!HTMLFrame || MakingOutput)
        return false;
    bool printed = false;
    withOutputProgress(QStringLiteral("S-PRINTINGPAGES"), "Printing... %d pages",
                       [&] { printed = HTMLFrame->Print(withDialog); });
    return printed;
}

// ---- splitter, cursor, editor and session ------------------------------------------------------

int TReportForm::VSplitterCanResize(int newSize) const
{
    if (newSize <= 0 || !LockBtn->isChecked())
        return 1;
    return newSize;
}

void TReportForm::SetBusyCursor(bool busy)
{
    plat::Screen::setCursor(busy ? plat::crSQLWait : plat::crDefault);
    const auto apply = [busy](QWidget* widget) {
        const Qt::CursorShape shape = widget->cursor().shape();
        if (shape == Qt::SplitHCursor || shape == Qt::SplitVCursor || qobject_cast<QSplitterHandle*>(widget))
            return;
        if (busy)
            widget->setCursor(Qt::WaitCursor);
        else
            widget->unsetCursor();
    };
    apply(this);
    for (QWidget* child : findChildren<QWidget*>())
        apply(child);
}

TSyntaxMemo* TReportForm::ActiveEditor() const
{
    return SQLEdit && SQLEdit->isVisible() && SQLEdit->isEnabled() ? SQLEdit : nullptr;
}

void TReportForm::CheckSession(bool logOffFirst)
{
    if (logOffFirst) {
        try {
            Session->LogOff();
        } catch (const std::exception&) {
            // a session that fails to log off is given up all the same; the logon below starts anew
        }
    }
    try {
        if (Session->Connected() && Session->CheckConnection(true) == 2)
            SetSessionAction(Session, windowTitle());
    } catch (const std::exception&) {
        // A session that cannot be checked is found out by the run itself.
    }
}

void TReportForm::CutMenuClick()
{
    SQLEdit->cut();
}

void TReportForm::CopyMenuClick()
{
    SQLEdit->copy();
}

void TReportForm::PasteMenuClick()
{
    SQLEdit->paste();
}

// ---- help, about and the translation tool ------------------------------------------------------

void TReportForm::HelpBtnClick()
{
    ShowHelp();
}

void TReportForm::ShowHelp()
{
    QString name = HelpFileName;
    if (LanguageFile && !LanguageFile->HelpFile.isEmpty())
        name = GetLanguageFolder(QString()) + QString::fromLatin1(LanguageFile->HelpFile);
    // The manual as HTML beside the help file is what the desktop can show.
    QString html = name;
    if (!html.isEmpty())
        ReplaceFileExt(html, QStringLiteral(".html"));
    if (!html.isEmpty() && QFileInfo(html).isFile()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(html));
        return;
    }
    if (!name.isEmpty() && QFileInfo(name).isFile()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(name));
        return;
    }
    const QString page = ReadDefaultValue(QStringLiteral("HelpPage"), QString());
    if (page.startsWith(QLatin1String("https://")) || page.startsWith(QLatin1String("http://"))) {
        QDesktopServices::openUrl(QUrl(page));
        return;
    }
    ErrorMessageW(QStringLiteral("M-NOHELPFILE"), QStringLiteral("The help file %1 was not found"),
                  {Variant(name.isEmpty() ? QStringLiteral("Vantrel.html") : name)});
}

void TReportForm::InfoBtnClick()
{
    ShowAboutWindow();
}

namespace {

// Every window the translators see, made without owner for the harvest.
// A new window of the program is added here.
std::vector<std::function<QWidget*()>> HarvestedForms()
{
    return {
        [] { return new TInfoForm; },
        [] {
            static TSubstVars vars;
            return new TSubstVarForm(vars);
        },
        [] { return new TPasswordForm; },
        [] { return new TCSSEditForm; },
        [] { return new TTextEditForm; },
        [] {
            static TQueryBuilder builder;
            return new TQueryBuilderForm(&builder);
        },
        [] { return new TQBPrefForm; },
        [] { return new TQBKeyForm; },
        [] { return new TPropForm; },
        [] { return new TGraphWizardForm; },
        // The installer's windows share the language files.
        [] {
            TSetupForm::CollectingTexts = true;
            auto* form = new TSetupForm;
            TSetupForm::CollectingTexts = false;
            return form;
        },
        [] { return new TSetupConfirmForm; },
    };
}

} // namespace

void TReportForm::TranslateBtnClick()
{
    try {
        const QString fileName = GetMasterLanguageFileName();
        auto master = std::make_unique<TLanguageFile>();
        master->LoadFromFile(fileName);
        const int before = master->Count();
        master->SetUsedFlags(false);
        // Every component's texts, the pages' too.
        BuildPages();
        master->HarvestForm(this, false);
        for (const auto& make : HarvestedForms())
            master->HarvestForm(make(), true);
        for (int i = 0; i < master->Count(); ++i)
            if (master->GetItem(i)->Kind == "Message")
                master->GetItem(i)->Used = true;
        const int unused = master->CountUsed(false);
        if (unused > 0
            && Confirm(QString(), QStringLiteral("%1 items seem to be unused, delete these?"), {Variant(int32_t(unused))}))
            master->DeleteByUsedFlag(false);
        ShowMessageForm(fileName + QStringLiteral(" created or modified\r\n") + QString::number(before)
                            + QStringLiteral(" items to ") + QString::number(master->Count()),
                        QString(), 0, {mbOK});
        master->Sort();
        if (!master->SaveToFile(fileName))
            throw EFileError(master->LastError());
    } catch (const std::exception&) {
        ShowMessageForm(QStringLiteral("Something went wrong!!"), QString(), 0, {mbOK});
    }
}
