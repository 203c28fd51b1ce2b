#include "VantrelMainUnit.h"
#include "VornManager.h"

#include "CStatusBar.h"
#include "CommonRoutines.h"
#include "DefaultData.h"
#include "DialogBox.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "DravikCommonFiles.h"
#include "DravikCommonGraphics.h"
#include "DravikCommonGrid.h"
#include "DravikCommonHtml.h"
#include "HTMLViewFrame.h"
#include "DravikCommonMessages.h"
#include "DravikCommonText.h"
#include "DravikForm.h"
#include "EditorPreferences.h"
#include "EasyRegistry.h"
#include "Letters.h"
#include "ListButton.h"
#include "ModalResult.h"
#include "Exception.h"
#include "MRU.h"
#include "Messages.h"
#include "OracleLogon.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "PreferenceSets.h"
#include "ReportCommon.h"
#include "ReportExportSink.h"
#include "ReportHTML.h"
#include "ReportHTMLSink.h"
#include "ReportRun.h"
#include "ReportRunner.h"
#include "Screen.h"
#include "StandardIcons.h"
#include "SubstVars.h"
#include "TextEditUnit.h"
#include "Translations.h"
#include "VantrelKeyMap.h"
#include "AnyFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

bool SelectOnlyMode = false;
bool ReadOnlyMode = false;
bool PreferenceSetsExist = false;
QString HTMLCharSet;
bool HTMLCharSetSet = false;
TColor HighlightColor = clWindow;
TColor GridLineColor = 0xC0C0C0;
bool ReportFormStarted = false;

TStringList& KeywordList()
{
    static TStringList list;
    return list;
}

namespace {

constexpr int WM_STARTUP = plat::WM_USER + 100;
const QString kPlacementSection = QStringLiteral("Report Window");

// What a report without a file or a text of its own is called.
QString newReportName()
{
    return QLatin1Char('[') + TranslateMessage(QStringLiteral("S-NEW"), QStringLiteral("New")) + QLatin1Char(']');
}

// What the variables' prompt takes from the main window: its settings for the
// value history, and the common look of its dialogs and grids.
class ReportSubstVarHost : public TSubstVarHost {
public:
    explicit ReportSubstVarHost(TReportForm* form) : form_(form) {}
    TRegistry* Settings() override { return form_->Registry; }
    void PrepareForm(QWidget* form) override
    {
        InitDialogForm(form, false);
        ApplyGridLook(form);
    }

private:
    TReportForm* form_;
};

// The toolbar's gradient: button face at the left to 20 per cent darker at
// the right, drawn only with enough colours.
class TGradientPaintBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (ButtonColorDepth < 16)
            return;
        QPainter painter(this);
        GradientRect(painter, width(), height(), false, BlendColors(clBtnFace, clBlack, 0.2), clBtnFace);
    }
};

QFrame* MakeLED(QWidget* parent, const QString& name)
{
    auto* led = new QFrame(parent);
    led->setObjectName(name);
    led->setFixedSize(10, 10);
    led->setFrameShape(QFrame::Panel);
    led->setFrameShadow(QFrame::Sunken);
    led->setAutoFillBackground(true);
    return led;
}

void SetLEDColor(QFrame* led, TColor color)
{
    if (!led)
        return;
    QPalette palette = led->palette();
    palette.setColor(QPalette::Window, TColorToQColor(color));
    led->setPalette(palette);
}

} // namespace

QString HTMLCharSetOf(const QByteArray& encoding)
{
    // The name goes into the result document's META tag: anything but a
    // plain character-set name could end the tag and add markup.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    const QString text = QString::fromLatin1(encoding.trimmed());
    return plain.match(text).hasMatch() ? text : QString();
}

void UseHTMLCharSet(const QString& charset)
{
    HTMLCharSet = charset;
    HTMLCharSetSet = !charset.isEmpty();
    if (HTMLCharSetSet)
        SetHTMLCharset(charset.toLatin1());
    else
        ClearHTMLCharset();
}

// ---- creation -----------------------------------------------------------------------

TReportForm::TReportForm(QWidget* parent)
    : QMainWindow(parent), run_(std::make_unique<TReportRunner>()), StopFlag(run_->StopFlag),
      ColumnItemCount(run_->ColumnItemCount)
{
    // Qt's raster engine splits the fills of a large area over the global
    // thread pool, which starts a thread per processor for the window's
    // first paint. A run that ends by itself paints the window about once:
    // one helper thread does, and the pixels are the same.
    if (IsSwitchSet(QStringLiteral("HIDE")) || IsSwitchSet(QStringLiteral("QUIT")))
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    // A hidden run's window stands beyond the screen's right edge, where
    // nobody sees it: it is shown, and takes its events, without being put
    // on the screen, and nothing of it is painted.
    if (IsSwitchSet(QStringLiteral("HIDE"))) {
        setAttribute(Qt::WA_DontShowOnScreen);
        setUpdatesEnabled(false);
    }
    setObjectName(QStringLiteral("ReportForm"));
    setProperty("mainForm", true);
    setWindowTitle(QStringLiteral("Vantrel"));

    createSession();
    connectRunner();
    ReportLogon = new TOracleLogon(this);
    ReportLogon->setObjectName(QStringLiteral("ReportLogon"));
    ReportLogon->SetSession(Session);
    ReportLogon->Options = ldDatabase | ldDatabaseList | ldLogonHistory | ldConnectAs;
    ReportLogon->HistoryRegSection = QStringLiteral("Software\\Quorvex\\Vantrel\\History");
    Registry = new TRegistry(this);
    Registry->setObjectName(QStringLiteral("Registry"));
    Registry->SetRoot(hkCurrentUser);
    Registry->SetRootSection(QStringLiteral("software"));
    Registry->SetCompanyName(QStringLiteral("Quorvex"));
    Registry->SetProductName(QStringLiteral("Vantrel"));
    ReportOpen = new TOpenDialog(this);
    ReportOpen->setObjectName(QStringLiteral("ReportOpen"));
    ReportOpen->Options = ofHideReadOnly | ofNoChangeDir | ofPathMustExist | ofFileMustExist;
    ReportSave = new TSaveDialog(this);
    ReportSave->setObjectName(QStringLiteral("ReportSave"));
    ReportSave->Options = ofNoChangeDir | ofPathMustExist;
    InitOpenRequests();

    // One main window per process: its start-up message is its own.
    ReportFormStarted = false;
    buildControls();
    FormCreate();
}

TSyntAnalyzer* TReportForm::SyntaxAnalyzer(const QString& lexerName) const
{
    // An analyser and its lexer are made when a text of its language is
    // first shown: a run from the command line needs the SQL one alone.
    static const char* const kLanguages[] = {"SQL", "PL/SQL", "COMMAND", "JAVA", "XML", "HTML", "NONE"};
    for (const char* language : kLanguages) {
        const QString name = QString::fromLatin1(language);
        if (name.compare(lexerName, Qt::CaseInsensitive) != 0)
            continue;
        TSyntAnalyzer*& analyzer = analyzers_[name];
        if (!analyzer) {
            analyzer = new TSyntAnalyzer(name, const_cast<TReportForm*>(this));
            ExpandKeywordSections(analyzer, KeywordList());
            ApplySyntaxStyles(analyzer, Preferences());
        }
        return analyzer;
    }
    return nullptr;
}

QIcon TReportForm::standardIcon(int kind, QSize shown)
{
    const QPair<int, int> key(kind, std::max(shown.width(), shown.height()));
    auto known = standardIcons_.constFind(key);
    if (known == standardIcons_.cend())
        known = standardIcons_.insert(key, ShownStandardIcon(this, QStyle::StandardPixmap(kind), shown));
    return *known;
}

QToolButton* TReportForm::addToolButton(const QString& name, const QString& hint, int standardIcon)
{
    auto* button = new QToolButton(ToolbarPanel);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setIcon(this->standardIcon(standardIcon));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(30, 30);
    ToolbarPanel->layout()->addWidget(button);
    return button;
}

void TReportForm::buildControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientPanel"));
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    setCentralWidget(central);

    ToolbarPanel = new QFrame(central);
    ToolbarPanel->setObjectName(QStringLiteral("ToolbarPanel"));
    auto* toolbarLayout = new QHBoxLayout(ToolbarPanel);
    toolbarLayout->setContentsMargins(2, 2, 4, 2);
    toolbarLayout->setSpacing(1);
    ClearBtn = addToolButton(QStringLiteral("ClearBtn"), QStringLiteral("New"), QStyle::SP_FileIcon);
    // Open clicks on its left part; its arrow drops down the reopen list.
    OpenBtn = new TListButton(ToolbarPanel);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    OpenBtn->setToolTip(QStringLiteral("Open (Ctrl+O)"));
    OpenBtn->SetGlyph(standardIcon(QStyle::SP_DialogOpenButton).pixmap(QSize(20, 20)));
    OpenBtn->setFixedSize(42, 30);
    OpenBtn->SetPopupMenu(ReOpenPopup = new TPopupMenu(this));
    ReOpenPopup->setObjectName(QStringLiteral("ReOpenPopup"));
    ToolbarPanel->layout()->addWidget(OpenBtn);
    VORNOpenBtn = addToolButton(QStringLiteral("VORNOpenBtn"), QStringLiteral("VORN Open (Ctrl+Shift+O)"),
                                QStyle::SP_DriveNetIcon);
    SaveReportBtn = addToolButton(QStringLiteral("SaveReportBtn"), QStringLiteral("Save (Ctrl+S)"),
                                  QStyle::SP_DialogSaveButton);
    SaveAsBtn = addToolButton(QStringLiteral("SaveAsBtn"), QStringLiteral("Save as (Ctrl+A)"), QStyle::SP_DriveFDIcon);
    VORNSaveAsBtn = addToolButton(QStringLiteral("VORNSaveAsBtn"), QStringLiteral("VORN Save as (Ctrl+Shift+A)"),
                                  QStyle::SP_DriveNetIcon);
    toolbarLayout->addSpacing(8);
    ExecuteBtn = addToolButton(QStringLiteral("ExecuteBtn"), QStringLiteral("Execute (F8)"), QStyle::SP_MediaPlay);
    BreakBtn = addToolButton(QStringLiteral("BreakBtn"), QStringLiteral("Break (Shift+Esc)"), QStyle::SP_BrowserStop);
    ConnectBtn = addToolButton(QStringLiteral("ConnectBtn"), QStringLiteral("Log on  (Ctrl+L)"), QStyle::SP_ComputerIcon);
    QueryBuilderBtn = addToolButton(QStringLiteral("QueryBuilderBtn"), QStringLiteral("Query Builder"),
                                    QStyle::SP_FileDialogDetailedView);
    toolbarLayout->addSpacing(8);
    PrintPortraitBtn = addToolButton(QStringLiteral("PrintPortraitBtn"), QStringLiteral("Print portrait"),
                                     QStyle::SP_FileDialogContentsView);
    PrintLandscapeBtn = addToolButton(QStringLiteral("PrintLandscapeBtn"), QStringLiteral("Print landscape"),
                                      QStyle::SP_FileDialogListView);
    TranslateBtn = addToolButton(QStringLiteral("TranslateBtn"), QStringLiteral("Translate"), QStyle::SP_BrowserReload);
    toolbarLayout->addSpacing(8);
    GradientPaintBox = new TGradientPaintBox(ToolbarPanel);
    GradientPaintBox->setObjectName(QStringLiteral("GradientPaintBox"));
    GradientPaintBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbarLayout->addWidget(GradientPaintBox, 1);
    InfoBtn = addToolButton(QStringLiteral("InfoBtn"), QStringLiteral("Info..."), QStyle::SP_MessageBoxInformation);
    HelpBtn = addToolButton(QStringLiteral("HelpBtn"), QStringLiteral("Help (F1)"), QStyle::SP_DialogHelpButton);
    centralLayout->addWidget(ToolbarPanel);

    VSplitter = new QSplitter(Qt::Vertical, central);
    VSplitter->setObjectName(QStringLiteral("VSplitter"));
    VSplitter->setChildrenCollapsible(false);
    VSplitter->setHandleWidth(5);
    centralLayout->addWidget(VSplitter, 1);

    TopPanel = new QWidget(VSplitter);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setMinimumHeight(1);
    auto* topLayout = new QVBoxLayout(TopPanel);
    topLayout->setContentsMargins(2, 0, 2, 0);
    PageControl = new QTabWidget(TopPanel);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setDocumentMode(false);
    topLayout->addWidget(PageControl);

    SQLEditSheet = new QWidget;
    SQLEditSheet->setObjectName(QStringLiteral("SQLEditSheet"));
    auto* sqlLayout = new QVBoxLayout(SQLEditSheet);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    SQLEdit = new TSyntaxMemo(SQLEditSheet);
    SQLEdit->setObjectName(QStringLiteral("SQLEdit"));
    // A run from the command line may end without the editor ever painted.
    SQLEdit->LetLookWaitForUse();
    SQLEdit->setMarginWidth(1, 0);
    // The horizontal scroll bar follows the longest line instead of a fixed
    // width of 2000 pixels.
    SQLEdit->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    SQLEdit->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
    ExtraPopupMenu = new TPopupMenu(this);
    ExtraPopupMenu->setObjectName(QStringLiteral("ExtraPopupMenu"));
    sqlLayout->addWidget(SQLEdit);
    PageControl->addTab(SQLEditSheet, QStringLiteral("SQL"));

    LayoutSheet = new QWidget;
    LayoutSheet->setObjectName(QStringLiteral("LayoutSheet"));
    OptionsSheet = new QWidget;
    OptionsSheet->setObjectName(QStringLiteral("OptionsSheet"));
    PageControl->addTab(LayoutSheet, QStringLiteral("Layout"));
    PageControl->addTab(OptionsSheet, QStringLiteral("Options"));

    auto* resultPanel = new QWidget(VSplitter);
    resultPanel->setObjectName(QStringLiteral("ResultPanel"));
    auto* resultLayout = new QHBoxLayout(resultPanel);
    resultLayout->setContentsMargins(2, 0, 2, 2);
    resultLayout->setSpacing(2);
    HTMLFrame = new THTMLViewFrame(resultPanel);
    HTMLFrame->setObjectName(QStringLiteral("HTMLFrame"));
    HTMLFrame->setFrameShape(QFrame::StyledPanel);
    HTMLFrame->setFrameShadow(QFrame::Sunken);
    HTMLFrame->setAutoFillBackground(true);
    {
        QPalette palette = HTMLFrame->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Base));
        HTMLFrame->setPalette(palette);
    }
    HTMLFrame->Init();
    // Print jobs and PDF files are named after the report, which the
    // document's title (the caption at the run) need not be any longer.
    // A report without a file or a title is named by the start of its query,
    // as its caption is: "[New]" would tell the reader of the PDF nothing.
    HTMLFrame->DocumentName = [this] {
        const QString name = ReportName();
        return name.isEmpty() ? GetUntitledCaption() : name;
    };
    // The window shows one result at a time: the view's navigation panel
    // (Back, Forward, Cancel, Home) stays hidden.
    HTMLFrame->BrowserToolPanel->hide();
    resultLayout->addWidget(HTMLFrame, 1);
    ButtonPanel = new QWidget(resultPanel);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    auto* buttonLayout = new QVBoxLayout(ButtonPanel);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buildResultButtons(buttonLayout);
    buildExportButton(buttonLayout);
    buildGraphButton(buttonLayout);
    buttonLayout->addStretch(1);
    resultLayout->addWidget(ButtonPanel);
    VSplitter->setStretchFactor(0, 0);
    VSplitter->setStretchFactor(1, 1);

    StatusBar = new TControlStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);
    CaretPanel = new QLabel(StatusBar);
    CaretPanel->setObjectName(QStringLiteral("CaretPanel"));
    CaretPanel->setMinimumWidth(50);
    CaretPanel->setAlignment(Qt::AlignCenter);
    StatusBar->addWidget(CaretPanel);
    MessagePanel = new QLabel(StatusBar);
    MessagePanel->setObjectName(QStringLiteral("MessagePanel"));
    // Error texts come from the database: they are shown as written, never
    // read as markup.
    MessagePanel->setTextFormat(Qt::PlainText);
    StatusBar->addWidget(MessagePanel, 1);
    LEDFrame = new QWidget(StatusBar);
    LEDFrame->setObjectName(QStringLiteral("LEDFrame"));
    auto* ledLayout = new QHBoxLayout(LEDFrame);
    ledLayout->setContentsMargins(4, 0, 4, 0);
    ledLayout->setSpacing(4);
    SaveLED = MakeLED(LEDFrame, QStringLiteral("SaveLED"));
    SaveLED->setToolTip(QStringLiteral("Saved?"));
    CompileLED = MakeLED(LEDFrame, QStringLiteral("CompileLED"));
    CompileLED->setToolTip(QStringLiteral("Executing?"));
    ledLayout->addWidget(SaveLED);
    ledLayout->addWidget(CompileLED);
    SetupRefreshTimer();

    connect(ExecuteBtn, &QToolButton::clicked, this, &TReportForm::ExecuteBtnClick);
    connect(BreakBtn, &QToolButton::clicked, this, &TReportForm::BreakBtnClick);
    connect(ConnectBtn, &QToolButton::clicked, this, &TReportForm::ConnectBtnClick);
    connect(QueryBuilderBtn, &QToolButton::clicked, this, &TReportForm::QueryBuilderBtnClick);
    connect(SQLEdit, &QsciScintilla::cursorPositionChanged, this, [this] { ShowCaretPosition(); });
    connect(SQLEdit, &QsciScintilla::textChanged, this, [this] {
        if (Loading)
            return;
        Modified = true;
        StopRefreshOnEdit();
        if (clearStatusOnEdit_)
            SetStatusText();
        UpdateLEDs();
        UpdateToolbar();
    });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        QWidget* page = PageControl->currentWidget();
        if (!pagesBuilt_ && page && (page == LayoutSheet || page == OptionsSheet)) {
            BuildPages();
            // The page is on the screen already: what it was given joins it.
            for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                    child->show();
        }
        UpdateToolbar();
    });
    connectFileCommands();
    connectCommands();
}

void TReportForm::createSession()
{
    Session = new TOracleSession(this);
    Session->setObjectName(QStringLiteral("Session"));
    Session->Cursor = plat::crSQLWait;
    Session->SetBytesPerCharacter(bcAutoDetect);
    Query = new TOracleQuery(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->SetSession(Session);
    Query->SetReadBuffer(100);
    Query->SetOptimize(false);
    run_->Query = Query;
    run_->Session = Session;
}

void TReportForm::giveUpRun()
{
    // The run is still inside a call that did not return to the break. Its
    // thread keeps the query and session it works on, and is told to end
    // without a word when the call comes back; the window goes on with a
    // session of its own, not logged on, with the same logon.
    TOracleSession* old = Session;
    run_->RunThread()->Terminate();
    run_->GiveUp();
    Query->setParent(nullptr);
    Session->setParent(nullptr);
    abandonedRuns_.push_back({run_->TakeRunThread(), Query, Session});
    createSession();
    Session->SetLogonUsername(old->LogonUsername());
    Session->SetLogonPassword(old->LogonPassword());
    Session->SetLogonDatabase(old->LogonDatabase());
    Session->ConnectAs = old->ConnectAs;
    ReportLogon->SetSession(Session);
    if (GlobalSession() == old)
        GlobalSession() = Session;
    if (VornMainSession() == old)
        VornMainSession() = Session;
    if (TVORNManager* manager = VornManager(); manager && manager->MainSession == old)
        manager->MainSession = Session;
    SessionAbandoned = true;
    SetReportFileName(ReportFileName);
}

void TReportForm::loadLanguage()
{
    Registry->SetSection(QStringLiteral("Preferences\\Appearance"));
    QString language;
    try {
        language = Registry->ReadValue(QStringLiteral("Language"), QString()).toString();
    } catch (const Exception&) {
        language.clear();
    }
    const QString file = TLanguageFile::FindLanguageFile(QStringLiteral("vl-*.lang"), language);
    if (file.isEmpty() || !LanguageFile->LoadFromFile(file))
        return;
    UseHTMLCharSet(HTMLCharSetOf(LanguageFile->GetSetting("encoding")));
    ApplyFormFontText(this, LanguageFile->MainFont);
    LanguageFile->TranslateForm(this);
    languageApplied_ = true;
    static const struct {
        int index;
        const char* id;
        const char* english;
    } logonTexts[] = {{0, "S-LOGONTITLE", "Oracle Logon"}, {3, "S-USERNAME", "Username"},
                      {4, "S-PASSWORD", "Password"},       {5, "S-DATABASE", "Database"},
                      {6, "S-CONNECTAS", "Connect as"},    {13, "S-OKBUTTON", "OK"},
                      {14, "S-CANCELBUTTON", "Cancel"},    {15, "S-HISTORYHINT", "Logon history"}};
    for (const auto& text : logonTexts)
        LogonDialogTexts[size_t(text.index)] =
            TranslateMessage(QString::fromLatin1(text.id), QString::fromLatin1(text.english));
    TranslateDialogButtons();
    DontShowAgainCaption = TranslateMessage(QStringLiteral("S-DSA"), QStringLiteral("&Don't show this message again"));
}

void TReportForm::FormCreate()
{
    Loading = true;
    // The defaults file.
    LoadDefaultData(QString());
    // The preference sets, ranked for a logon that has not happened yet.
    InitPreferenceSets(*Registry);
    DisableQueryOptimize = false;
    // Modes of the defaults file.
    SelectOnlyMode = ReadDefaultBool(QStringLiteral("SelectOnly"), false);
    ReadOnlyMode = ReadDefaultBool(QStringLiteral("ReadOnly"), false);
    if (ReadOnlyMode)
        SQLEdit->setReadOnly(true);
    TranslateBtn->setVisible(IsSwitchSet(QStringLiteral("TRANSLATE")));
    // The language.
    CreateLanguageFile();
    TranslateDialogButtons();
    if (!IsSwitchSet(QStringLiteral("TRANSLATE")))
        loadLanguage();
    HelpBtn->setVisible(!FindHelpFile().isEmpty());
    NoAutoLogon = IsSwitchSet(QStringLiteral("NOLOGON"));
    // The host object.
    DravikForm().MainFont = font();
    // The preferences, from the IDE's settings.
    ReadPreferences();
    // The recently-used list; an invisible run leaves the stored list alone.
    mru_ = std::make_unique<TMRUList>(ReOpenPopup,
                                      IsSwitchSet(QStringLiteral("HIDE")) ? QString()
                                                                          : QStringLiteral("Software\\Quorvex\\Vantrel\\MRU"),
                                      10);
    ReportOpen->DefaultExt = DefaultReportExtension();
    ReportOpen->Filter = ReportFileFilter();
    ReportSave->Filter = ReportFileFilter();
    GlobalSession() = Session;
    // Database file system locations on the window's database borrow its logon.
    VornMainSession() = Session;
    CheckBuildFlags(BuildFlag(2));
    // Colour depth of the buttons.
    ButtonColorDepth = 0;
    for (const QString& arg : ProgramArguments().mid(1)) {
        // The later of the two switches wins.
        QString word = arg;
        if (word.startsWith(QLatin1Char('/')))
            word.remove(0, 1);
        if (word.compare(QStringLiteral("NORMALBUTTONS"), Qt::CaseInsensitive) == 0)
            ButtonColorDepth = 8;
        else if (word.compare(QStringLiteral("SPECIALBUTTONS"), Qt::CaseInsensitive) == 0)
            ButtonColorDepth = 32;
    }
    if (ButtonColorDepth == 0)
        ButtonColorDepth = screen() ? screen()->depth() : 32;
    // Highlight and grid line colours.
    HighlightColor = ColorToRGB(BlendColors(cl3DLight, clWindow, 0.45));
    if ((HighlightColor & 0xFFFFFF) == (ColorToRGB(GridLineColor) & 0xFFFFFF))
        GridLineColor = 0x808080;
    MakeDisabledGlyphs(ToolbarPanel);
    const QString viewer = plat::upperCaseAZ(GetSwitchValue(QStringLiteral("VIEWER")));
    if (viewer == QLatin1String("IE"))
        Preferences().InternalHTML = false;
    else if (viewer == QLatin1String("INTERNAL"))
        Preferences().InternalHTML = true;
    // The keyword list.
    KeywordList().Clear();
    try {
        const QString kwf = GetProgramFolder() + QStringLiteral("default.kwf");
        if (!QFileInfo(kwf).isFile())
            throw EFileError(QStringLiteral("default.kwf not found"));
        KeywordList().LoadFromFile(kwf);
    } catch (const Exception&) {
        KeywordList().Clear();
        DebugLog("default.kwf not found");
    }
    // The editor's analyser with its keywords and syntax styles, made when
    // the editor is first shown or its language asked for, as the others.
    const TIdePreferences& prefs = Preferences();
    SQLEdit->SetSyntAnalyzerSource([this] { return SyntaxAnalyzer(QStringLiteral("SQL")); });
    SetupEditor(SQLEdit, prefs);
    // The host object's fields, and the preferences the shared units read.
    TDravikForm& host = DravikForm();
    host.Registry = Registry;
    host.OpenDialog = ReportOpen;
    host.SaveDialog = ReportSave;
    host.MRUList = mru_.get();
    // The text editor windows keep their folder in the same settings, and
    // the command buttons follow when one has closed.
    SetTextEditorSettings(Registry);
    SetTextEditorClosedHandler([this] { UpdateToolbar(); });
    host.Editor.FontName = prefs.EditorFontName;
    host.Editor.Charset = prefs.EditorFontCharset;
    host.Editor.FontSize = prefs.EditorFontSize;
    host.Editor.HighlightReserved = prefs.KeywordsEnabled;
    host.Editor.HighlightComments = prefs.CommentEnabled;
    host.Editor.HighlightStrings = prefs.StringsEnabled;
    host.Editor.HighlightNumbers = prefs.NumbersEnabled;
    host.Editor.HighlightSymbols = prefs.SymbolsEnabled;
    host.GridFont.Name = prefs.GridFontName;
    host.GridFont.Size = prefs.GridFontSize;
    host.ReadOnlyCellColor = TColorToQColor(HighlightColor);
    host.ReadOnlyLineColor = TColorToQColor(GridLineColor);
    host.HelpFile = HelpFileName;
    // The database file system needs its location file, where the manager
    // looks for it.
    VornRegisteredFolder() = RegisteredIdeFolder(*Registry);
    vornLocationFound_ = !FindVornLocationFile(VornRegisteredFolder()).isEmpty();
    if (!vornLocationFound_) {
        VORNOpenBtn->setEnabled(false);
        VORNSaveAsBtn->setEnabled(false);
    }
    UpdateToolbar();
    Loading = false;
    AutoRefreshRun = false;
    // The current report.
    report_ = std::make_unique<TReport>(this);
    // The style library.
    QString library = GetSwitchValue(QStringLiteral("LIBRARY"));
    if (library.isEmpty())
        library = QStringLiteral("ReportStyles.lib");
    if (!library.contains(QLatin1Char('/')))
        library = GetProgramFolder() + library;
    LoadStyleLibrary(library);
    // (The HTML view comes with the run.)
    // The editor's set-up and key map.
    {
        QFont editorFont(prefs.EditorFontName, prefs.EditorFontSize);
        editorFont.setStyleHint(QFont::TypeWriter);
        SQLEdit->SetPlainLook(editorFont, TColorToQColor(prefs.EditorFontColor), TColorToQColor(prefs.EditorBkg));
        SQLEdit->setTabWidth(prefs.TabPosition);
        SQLEdit->setIndentationsUseTabs(prefs.UseTab);
        SQLEdit->setAutoIndent(prefs.AutoIndent);
        SQLEdit->setWrapMode(QsciScintilla::WrapNone);
        if (prefs.RightMargin > 0) {
            SQLEdit->setEdgeMode(QsciScintilla::EdgeLine);
            SQLEdit->setEdgeColumn(prefs.RightMargin);
        } else {
            SQLEdit->setEdgeMode(QsciScintilla::EdgeNone);
        }
        TSyntKeyMapping map = EditorDefaultKeyMapping();
        InitEditorKeyMapping(map);
        ApplyKeyMapping(SQLEdit, map);
    }
    SetReportFileName(QString());
    substVarHost_ = std::make_unique<ReportSubstVarHost>(this);
    SetSubstVarHost(substVarHost_.get());
    substVars_ = std::make_unique<TSubstVars>();
    MakeDisabledGlyphs(ButtonPanel);
    ShowCaretPosition();
    SetStatusText();
    ApplyGridLookWhenShown(this);
    pagesGridLook_ = GridLookForLater();
    setRefreshEnabled(GlobalSession() && GlobalSession()->Connected());
    restorePlacement();
    Modified = false;
    ShowReport();
    Modified = false;
    PageControl->setCurrentWidget(SQLEditSheet);
    StatusBar->addPermanentWidget(LEDFrame);
    UpdateLEDs();
}

void TReportForm::restorePlacement()
{
    Registry->SetSection(kPlacementSection);
    const auto read = [this](const char* name, int current) {
        try {
            return Registry->ReadValue(QString::fromLatin1(name), int32_t(current)).toInt();
        } catch (const Exception&) {
            return current;
        }
    };
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // A first start gets a window of a good size in the middle of the screen.
    resize(qMin(960, available.width() * 9 / 10), qMin(700, available.height() * 9 / 10));
    move(available.x() + (available.width() - width()) / 2, available.y() + (available.height() - height()) / 2);
    int left = x(), top = y();
    if (IsSwitchSet(QStringLiteral("HIDE"))) {
        left = (screen() ? screen()->geometry().width() : 1024) + 10;
    } else {
        top = read("Top", top);
        left = read("Left", left);
    }
    const int defaultSplitter = height() / 3;
    const int w = read("Width", width());
    const int h = read("Height", height());
    move(left, top);
    resize(qMax(w, 200), qMax(h, 150));
    pendingSplitter_ = qMax(1, read("Splitter", defaultSplitter));
    splitterApplied_ = false;
}

// ---- activation and the start-up message ----------------------------------------------

bool TReportForm::event(QEvent* event)
{
    if (event->type() == plat::userEventType(WM_STARTUP)) {
        WMStartup();
        return true;
    }
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(event);
}

void TReportForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!splitterApplied_ && pendingSplitter_ > 0) {
        splitterApplied_ = true;
        const int total = VSplitter->height();
        // A report opened locked before the first showing stays closed.
        const int top = VSplitterCanResize(pendingSplitter_);
        VSplitter->setSizes({top, qMax(1, total - top)});
    }
    // A window that is never activated (no window manager, a hidden run)
    // still gets its start-up message.
    QTimer::singleShot(0, this, [this] {
        if (!ReportFormStarted)
            FormActivate();
        // A run that ends by itself takes its start-up message before the
        // window's first paint, which then shows the command line's text
        // and the run's state once instead of the empty window first.
        if (IsSwitchSet(QStringLiteral("HIDE")) || IsSwitchSet(QStringLiteral("QUIT")))
            QCoreApplication::sendPostedEvents(this, plat::userEventType(WM_STARTUP));
    });
    if (qEnvironmentVariableIsSet("QZ_QUIT_WHEN_SHOWN"))
        // Start-up timing: the window has been laid out and painted once
        // when the event loop comes back here.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

void TReportForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutToolbar();
}

void TReportForm::layoutToolbar()
{
    // The layout keeps Help at the right edge with Info beside it; both hide
    // when the window is too narrow to show them right of the gradient.
    if (!GradientPaintBox || !HelpBtn)
        return;
    const bool room = width() > 560;
    InfoBtn->setVisible(room);
    HelpBtn->setVisible(room && !HelpFileName.isEmpty());
}

void TReportForm::FormActivate()
{
    // The version greets the first activation only: a later one (a dialog
    // closed, a switch back from another program) leaves what the status
    // bar says, an error or a saved report, as it was.
    if (!ReportFormStarted) {
        QString text = QStringLiteral("Vantrel version ") + GetProductVersionText();
        if (ReadOnlyMode)
            text += QStringLiteral(" - Read-only");
        MessagePanel->setText(text);
    }
    layoutToolbar();
    if (!ReportFormStarted) {
        plat::postMessage(this, WM_STARTUP);
        ReportFormStarted = true;
    }
}

void TReportForm::WMStartup()
{
    ++StartupCount;
    // A run that ends by itself leaves out the refresh: its window was
    // painted when it was shown and has not changed since, and every step
    // that changes it asks for its own paint.
    const bool ending = IsSwitchSet(QStringLiteral("HIDE")) || IsSwitchSet(QStringLiteral("QUIT"));
    if (!ending)
        update();
    ReadCommandLine();
    UpdateToolbar();
    SetReportFileName(ReportFileName);
    if (ending) {
        EndCommandLineRun();
        return;
    }
    if (!NoAutoLogon && !Session->Connected())
        ConnectBtnClick();
}

// ---- caption and status bar ---------------------------------------------------------------

void TReportForm::SetReportFileName(const QString& fileName)
{
    ReportFileName = fileName;
    ReportFileAge = 0;
    QString who;
    if (Session && Session->Connected()) {
        who = Session->LogonUsername();
        if (!who.isEmpty() && !Session->LogonDatabase().isEmpty())
            who += QLatin1Char('@') + Session->LogonDatabase();
    } else {
        who = QLatin1Char('(') + TranslateMessage(QStringLiteral("S-NOTLOGGEDON"), QStringLiteral("Not logged on"))
            + QLatin1Char(')');
    }
    QString prefix = QStringLiteral("Vantrel - ") + who;
    if (!who.isEmpty())
        prefix += QStringLiteral(" - ");
    const QString caption = fileName.isEmpty() ? prefix + GetUntitledCaption() : GetFileCaption(prefix);
    // The main window's caption is the program's title on the desktop too.
    setWindowTitle(caption);
}

QString TReportForm::GetFileCaption(const QString& prefix) const
{
    // A database file system path is a full path already.
    const QString path = IsVornPath(ReportFileName) ? ReportFileName : QFileInfo(ReportFileName).absoluteFilePath();
    return prefix + QLatin1Char('[') + path + QLatin1Char(']');
}

QString TReportForm::ExpandTitleText(const QString& text) const
{
    return ExpandTitleValues(text, {GetWindowsUserName(), SessionUserName(), SessionDatabaseName(), Now(), 1});
}

QString TReportForm::ReportName() const
{
    QString name = QFileInfo(ReportFileName).fileName();
    ReplaceFileExt(name, QString());
    if (name.isEmpty())
        name = TextToFileName(ExpandTitleText(Report()->Title->Description), QString());
    return name;
}

QString TReportForm::GetUntitledCaption() const
{
    QString text = CompressWhiteSpace(SQLEdit ? SQLEdit->text() : QString()).left(41);
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    if (text.size() > 40)
        text = text.left(36) + QStringLiteral(" ...");
    if (text.isEmpty())
        text = newReportName();
    return text;
}

void TReportForm::SetStatusText(const QString& id, const QString& englishText, const QList<Variant>& args,
                                bool clearOnEdit)
{
    const QString text = englishText.isEmpty() && id.isEmpty() ? QString() : TranslateMessageFmt(id, englishText, args);
    DebugLog("ReportForm " + text.toUtf8());
    MessagePanel->setText(text);
    clearStatusOnEdit_ = clearOnEdit;
    // The status bar is painted at once, before the step that follows holds
    // the thread. A run that ends by itself paints it with its next events
    // instead: every step of it waits with the window's messages processed.
    if (IsSwitchSet(QStringLiteral("HIDE")) || IsSwitchSet(QStringLiteral("QUIT")))
        StatusBar->update();
    else
        StatusBar->repaint();
}

void TReportForm::ShowCaretPosition()
{
    int line = 0, column = 0;
    SQLEdit->getCursorPosition(&line, &column);
    const QString text = QString::number(line + 1) + QLatin1Char(':') + QString::number(column + 1);
    CaretPanel->setText(text);
    const int needed = CaretPanel->fontMetrics().horizontalAdvance(text + QLatin1Char('0')) + 8;
    if (CaretPanel->minimumWidth() < needed)
        CaretPanel->setMinimumWidth(needed);
}

void TReportForm::UpdateLEDs()
{
    SetLEDColor(SaveLED, Modified ? TColor(0xFF0000) : clBlack);
    SetLEDColor(CompileLED, Running ? TColor(0x0000FF) : clBlack);
}

void TReportForm::UpdateToolbar()
{
    const bool connected = GlobalSession() && GlobalSession()->Connected();
    setRefreshEnabled(connected);
    ExecuteBtn->setEnabled(!Running);
    ConnectBtn->setEnabled(!Running);
    BreakBtn->setEnabled(Running);
    // The builder composes the SQL page's statement: it has nothing to work
    // on from the other pages.
    QueryBuilderBtn->setEnabled(connected && LockBtn->isChecked() && !ReadOnlyMode
                                && PageControl->currentWidget() == SQLEditSheet);
    SaveReportBtn->setEnabled(Modified && !ReadOnlyMode);
    SaveAsBtn->setEnabled(!ReadOnlyMode);
    VORNSaveAsBtn->setEnabled(vornLocationFound_ && !ReadOnlyMode);
    PrintPortraitBtn->setEnabled(HasResults);
    PrintLandscapeBtn->setEnabled(HasResults);
    LockBtn->setEnabled(!(ReadOnlyMode && Report() && Report()->IsLocked()));
    // A run that left a document enables the result buttons (Copy, Save and
    // PDF only when it holds a row; export and chart not while an export
    // runs); only a clear disables them again (Clear Results keeps them on
    // the last file).
    if (HasResults && !TempHTMLFileName.isEmpty()) {
        setResultButtonsEnabled(ResultHasRows);
        setExportButtonsEnabled(!Exporting);
    }
    UpdateLEDs();
    UpdateTimerState();
}

// ---- placement, help and logon ----------------------------------------------------------------

void TReportForm::SaveWindowPlacement()
{
    TRegistry* registry = DravikForm().Registry ? DravikForm().Registry : Registry;
    registry->SetSection(kPlacementSection);
    try {
        if (isMinimized())
            return;
        if (isMaximized()) {
            registry->WriteValue(QStringLiteral("WindowState"), QStringLiteral("Max"));
        } else {
            registry->WriteValue(QStringLiteral("WindowState"), QString());
            registry->WriteValue(QStringLiteral("Top"), int32_t(y()));
            registry->WriteValue(QStringLiteral("Left"), int32_t(x()));
            registry->WriteValue(QStringLiteral("Width"), int32_t(width()));
            registry->WriteValue(QStringLiteral("Height"), int32_t(height()));
        }
        registry->WriteValue(QStringLiteral("Splitter"), int32_t(TopPanel->height()));
    } catch (const Exception&) {
        // A placement that cannot be stored must not keep the window open.
    }
}

void TReportForm::ConnectBtnClick()
{
    if (Running) {
        ErrorMessage(QStringLiteral("M-LOGONRUNNING"),
                     "You cannot log on as another user while\r\na report is still executing");
        return;
    }
    // The report's own connection is left alone: the user asked to log on.
    TReport* report = Report();
    const bool connect = report->Connect;
    report->Connect = false;
    try {
        ConnectReport(true);
    } catch (const Exception& e) {
        ErrorMessageW(QString(), e.message());
    }
    report->Connect = connect;
    // Another logon may match other preference sets.
    SortPreferenceSets();
    if (PreferenceSetsExist)
        ReadPreferences();
    UpdateToolbar();
}

TReportForm::~TReportForm()
{
    FormClose();
    FormDestroy();
    // The editor goes before its analysers.
    delete SQLEdit;
    SQLEdit = nullptr;
}
