/*
 * Builds the query builder's window, keeps it in step with the model behind builder_, and saves
 * its layout. Construction makes the controls, then the menus, then registers the window as the
 * builder's View; with a null builder the browser and the diagram are not made. An edit in a grid
 * goes to the model at once and comes back as a queued refill, while updating_ keeps refills from
 * being read as edits. A timer polls the model for the changed mark and the OK button. OK, Cancel
 * and the close box all end in done(), which can refuse to close.
 */
#include "QueryBuilderForm.h"

#include "QBDiagram.h"
#include "QBEditors.h"
#include "QBObjectBrowser.h"
#include "TableFrame.h"
#include "QBMessageBoxes.h"
#include "QBMessages.h"

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "DravikCommonGraphics.h"
#include "EasyRegistry.h"
#include "OracleSession.h"
#include "Translations.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QUrl>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>
#include <utility>

// While a runner is installed, RunQueryBuilderForm() calls it in place of exec() and returns its
// answer as the dialog result.
plat::ModalHook<int(TQueryBuilderForm&)> QueryBuilderFormRunner;

namespace {

QFrame* panel(const char* name, QWidget* parent)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(name));
    return p;
}

// Installs the layout on w, so w must not have one yet. Later code reaches the same layout through
// w->layout() to add or move widgets.
QVBoxLayout* column(QWidget* w)
{
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

// The parent also lends its style for the icon, so it must not be null.
QToolButton* speedButton(const char* name, const QString& hint, QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setFixedSize(25, 25);
    return b;
}

QLabel* captionPanel(const char* name, const QString& caption, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedHeight(14);
    // Without the filled background, the Window colour that paintCaption() sets would not show.
    l->setAutoFillBackground(true);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Active colours come from the style's standard palette and not from the label's own, which an
// earlier call has already changed. That lets a caption be switched back and forth any number of
// times.
void paintCaption(QLabel* label, bool active)
{
    QPalette pal = label->palette();
    const QPalette app = label->style()->standardPalette();
    pal.setColor(QPalette::Window, active ? app.color(QPalette::Highlight) : QColor(0xbf, 0xcd, 0xdb));
    pal.setColor(QPalette::WindowText, active ? app.color(QPalette::HighlightedText) : QColor(0x43, 0x4e, 0x54));
    label->setPalette(pal);
}

// The syntax style of the builder's editors (colours as BGR values).
struct StyleRow {
    const char* format;
    TColor color;
    bool bold;
    bool italic;
    // Pointer to the switch that turns this format on or off; null means the format is enabled
    // whatever the switches say.
    bool TQBSyntaxSwitches::* enabledBy;
};

// The high byte is blue and the low byte red: 0x800000 is blue at 0x80 with no green or red, a
// dark blue, and 0x0000FF is full red.
constexpr TColor kNavy = 0x800000;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kRed = 0x0000FF;

// The names are passed as they stand to SetSyntaxFormat(), so they must match the format names the
// analyzer knows.
const StyleRow kStyle[] = {
    {"text", kNavy, false, false, nullptr},
    {"default", kNavy, false, false, nullptr},
    {"identifier", kNavy, false, false, nullptr},
    {"string", kBlue, false, false, &TQBSyntaxSwitches::Strings},
    {"number", kBlue, false, false, &TQBSyntaxSwitches::Numbers},
    {"comment", kRed, false, true, &TQBSyntaxSwitches::Comments},
    {"symbol", kNavy, false, false, &TQBSyntaxSwitches::Symbols},
    {"reserved word", kNavy, true, false, &TQBSyntaxSwitches::ReservedWords},
};

} // namespace

// Sets the base font, then each row of kStyle, then the marked block, and calls Apply() last, once
// every format is in place. The same analyzer serves the WHERE and the SQL editor, so one call
// restyles both.
void ApplyQBSyntaxStyle(TSyntAnalyzer* analyzer, const QFont& editorFont, const TQBSyntaxSwitches& switches)
{
    // A font sized in pixels reports a point size of -1; it gets 10 points here.
    const int size = editorFont.pointSize() > 0 ? editorFont.pointSize() : 10;
    SetSyntaxFont(analyzer, editorFont.family(), 1, size, TColor(-1));
    for (const StyleRow& row : kStyle) {
        TSyntFormatStyle style;
        style.FontColor = row.color;
        style.Bold = row.bold;
        style.Italic = row.italic;
        // Reads the switch through the member pointer: for "comment" this is switches.Comments,
        // for "text" it is plain true.
        style.Enabled = row.enabledBy ? switches.*row.enabledBy : true;
        SetSyntaxFormat(analyzer, QString::fromLatin1(row.format), style);
    }
    TSyntFormatStyle marked;
    marked.FontColor = clWhite;
    // Marked text is white on navy. If the window background is itself within 20 of navy, the
    // block would hardly stand out, so 0xF0CAA6 (red A6, green CA, blue F0, a light blue) takes
    // its place.
    marked.BgColor = ColorDistance(kNavy, clWindow) < 20 ? TColor(0xF0CAA6) : kNavy;
    SetSyntaxFormat(analyzer, QStringLiteral("marked block"), marked);
    analyzer->Apply();
}

// ---- construction

TQueryBuilderForm::TQueryBuilderForm(TQueryBuilder* builder, QWidget* owner) : QDialog(owner), builder_(builder)
{
    setObjectName(QStringLiteral("QueryBuilderForm"));
    setWindowTitle(QStringLiteral("QueryBuilder"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(760, 540);
    // The controls come before the menus, because createMenus() hangs the menus on the grids, the
    // WHERE editor, the browser and the diagram. Both come before the translation, which can only
    // reach controls that exist.
    createControls();
    createMenus();

    if (LanguageFile)
        LanguageFile->TranslateForm(this);
    UpdateUndoControls();
    // The part editors were created under the panels of the Parts page without being put in a
    // layout; this call gives them their first place.
    ShowSeparatePages();
    QFont editorFont(QStringLiteral("Courier New"), 10);
    ApplyQBSyntaxStyle(SQLParser, editorFont, TQBSyntaxSwitches());
    for (QLabel* caption : {FieldEditPanel, WhereEditPanel, OrderEditPanel})
        paintCaption(caption, false);

    if (builder_) {
        builder_->View = this;
        // The model's messages show in the builder's boxes while the window
        // is open.
        if (!builder_->Messages) {
            builder_->Messages = &QBMessageBoxes();
            // Remembers that the message handler came from this window, so that the destructor
            // takes back only what was set here and leaves a handler the builder already had.
            gaveMessages_ = true;
        }
        // LoadSettings() ends by choosing the page mode itself, so only the branch without a
        // registry key has to do it here.
        if (!builder_->RegistryKey.isEmpty())
            LoadSettings();
        else
            QBPreferences().PartsOnPage ? ShowSinglePage() : ShowSeparatePages();
        // The timer runs only with a builder, since its handler reads nothing but the model.
        ChangedTimer->start();
    }
}

// Teardown runs in a fixed order: stop the timer, save the layout while the controls still exist,
// detach from the builder, and only then delete the parts that call back into the window. The
// builder must outlive the window, because it is used here.
TQueryBuilderForm::~TQueryBuilderForm()
{
    ChangedTimer->stop();
    FormDestroy();
    // Another window may have registered itself as the View since; its pointer is left alone.
    if (builder_ && builder_->View == this)
        builder_->View = nullptr;
    if (builder_ && gaveMessages_)
        builder_->Messages = nullptr;
    // The parts call the window while their widgets go (a box's grid losing
    // the focus): they go while the window is still whole.
    if (QWidget* focus = focusWidget())
        focus->clearFocus();
    // std::exchange() sets the member to null before the delete starts, so a callback during the
    // deletion finds a null Diagram and methods such as UpdateFrameCaptions() do nothing.
    delete std::exchange(Diagram, nullptr);
    delete std::exchange(ObjectBrowser, nullptr);
}

void TQueryBuilderForm::createControls()
{
    // The steps depend on each other: the editors need the panels that hold them and the analyzer
    // they share, and connectControls() needs all of the controls.
    auto* main = column(this);
    createSpeedBar(main);
    createPanels(main);
    createSyntaxAnalyzer();
    createPartEditors();
    connectControls();
}

// The bar of buttons along the top, with the changed mark and OK and Cancel.
void TQueryBuilderForm::createSpeedBar(QVBoxLayout* main)
{
    SpeedBar = panel("SpeedBar", this);
    SpeedBar->setFixedHeight(28);
    auto* bar = new QHBoxLayout(SpeedBar);
    bar->setContentsMargins(2, 1, 4, 1);
    bar->setSpacing(0);
    NewBtn = speedButton("NewBtn", QStringLiteral("New"), QStyle::SP_FileIcon, SpeedBar);
    LoadBtn = speedButton("LoadBtn", QStringLiteral("Load"), QStyle::SP_DialogOpenButton, SpeedBar);
    SaveBtn = speedButton("SaveBtn", QStringLiteral("Save"), QStyle::SP_DialogSaveButton, SpeedBar);
    ParseBtn = speedButton("ParseBtn", QStringLiteral("Parse"), QStyle::SP_DialogApplyButton, SpeedBar);
    PreferenceBtn = speedButton("PreferenceBtn", QStringLiteral("Preferences"), QStyle::SP_FileDialogDetailedView,
                                SpeedBar);
    UndoBtn = speedButton("UndoBtn", QStringLiteral("Undo"), QStyle::SP_ArrowBack, SpeedBar);
    RedoBtn = speedButton("RedoBtn", QStringLiteral("Redo"), QStyle::SP_ArrowForward, SpeedBar);
    UndoBtn->setVisible(false);
    RedoBtn->setVisible(false);
    Label1 = new QLabel(SpeedBar);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setVisible(false);
    ChangedLabel = new QLabel(SpeedBar);
    ChangedLabel->setObjectName(QStringLiteral("ChangedLabel"));
    ChangedLabel->setToolTip(QStringLiteral("Changed"));
    ChangedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ChangedLabel->setMinimumWidth(16);
    OKBtn = new QPushButton(QStringLiteral("&OK"), SpeedBar);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), SpeedBar);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = new QPushButton(QStringLiteral("&Help"), SpeedBar);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setVisible(false);
    for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn}) {
        // Push buttons in a dialog are auto-default, so Enter pressed in a grid or editor could
        // click one of them. Switching this off keeps Enter for the editing.
        b->setAutoDefault(false);
        b->setFixedHeight(24);
    }
    // The list's type is spelled out because the elements are of different widget classes and no
    // common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{NewBtn, LoadBtn, SaveBtn, ParseBtn, PreferenceBtn, UndoBtn,
                                                      RedoBtn, Label1})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(ChangedLabel);
    bar->addSpacing(4);
    bar->addWidget(OKBtn);
    bar->addSpacing(4);
    bar->addWidget(CancelBtn);
    bar->addSpacing(4);
    bar->addWidget(HelpBtn);
    bar->addSpacing(12);
    main->addWidget(SpeedBar);
}

// The browser beside the diagram over the pages of the query's parts, and
// the editor panels of the Parts page.
void TQueryBuilderForm::createPanels(QVBoxLayout* main)
{
    LeftSplitter = new QSplitter(Qt::Horizontal, this);
    LeftSplitter->setObjectName(QStringLiteral("LeftSplitter"));
    LeftSplitter->setHandleWidth(4);
    // Stops the user from dragging a pane shut. A remembered width of 0 would mean "never sized"
    // to paneWidth().
    LeftSplitter->setChildrenCollapsible(false);
    main->addWidget(LeftSplitter, 1);

    LeftPanel = panel("LeftPanel", LeftSplitter);
    // An explicit minimum of 1 overrides the one the layout would work out from the filter box and
    // the tree, so the pane can be dragged narrow.
    LeftPanel->setMinimumWidth(1);
    auto* left = column(LeftPanel);
    FilterPanel = panel("FilterPanel", LeftPanel);
    auto* filter = column(FilterPanel);
    filter->setContentsMargins(0, 0, 0, 2);
    FilterListBox = new QComboBox(FilterPanel);
    FilterListBox->setObjectName(QStringLiteral("FilterListBox"));
    // The panel's width is the user's: long filter names do not widen it.
    FilterListBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FilterListBox->setMinimumContentsLength(4);
    filter->addWidget(FilterListBox);
    left->addWidget(FilterPanel);
    Browser = new QTreeWidget(LeftPanel);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setProperty("tag", 2);
    Browser->setHeaderHidden(true);
    Browser->setIndentation(19);
    Browser->setDragEnabled(true);
    Browser->setDragDropMode(QAbstractItemView::DragOnly);
    Browser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Browser->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(Browser, 1);
    if (builder_)
        ObjectBrowser = new TQBObjectBrowser(this, Browser, FilterListBox, this);

    Splitter1 = new QSplitter(Qt::Vertical, LeftSplitter);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);
    TopPanel = panel("TopPanel", Splitter1);
    TopPanel->setFrameShape(QFrame::StyledPanel);
    TopPanel->setFrameShadow(QFrame::Sunken);
    column(TopPanel);
    // The diagram exists only with a builder, as does the object browser; code that can run
    // without one checks the pointer first.
    if (builder_) {
        Diagram = new TQBDiagram(this, TopPanel);
        Diagram->setObjectName(QStringLiteral("ScrollBox"));
        TopPanel->layout()->addWidget(Diagram);
    }
    BottomPanel = panel("BottomPanel", Splitter1);
    auto* bottom = column(BottomPanel);
    PageControl = new QTabWidget(BottomPanel);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    bottom->addWidget(PageControl);
    // When the window grows, the browser keeps its width and the right side takes the extra room.
    // In Splitter1 below, the diagram grows and the pages keep their height.
    LeftSplitter->setStretchFactor(0, 0);
    LeftSplitter->setStretchFactor(1, 1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);

    auto sheet = [this](const char* name, const QString& caption) {
        auto* w = new QWidget(PageControl);
        w->setObjectName(QString::fromLatin1(name));
        column(w);
        PageControl->addTab(w, caption);
        return w;
    };
    // The tab index follows the order of these calls: 0 to 2 are the separate parts, 3 the
    // combined page, 4 the SQL. ShowSeparatePages() and ShowSinglePage() use these numbers, so a
    // new sheet must not shift them.
    FieldSheet = sheet("FieldSheet", QStringLiteral("Fields"));
    WhereSheet = sheet("WhereSheet", QStringLiteral("Where"));
    OrderBySheet = sheet("OrderBySheet", QStringLiteral("Order By"));
    AllSheet = sheet("AllSheet", QStringLiteral("Parts"));
    SQLSheet = sheet("SQLSheet", QStringLiteral("SQL"));

    Splitter2 = new QSplitter(Qt::Horizontal, AllSheet);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(4);
    Splitter2->setChildrenCollapsible(false);
    AllSheet->layout()->addWidget(Splitter2);
    // The order in which the three panels are created is their order in the splitter, and the size
    // lists given to Splitter2 (fields, where, rest) rely on it.
    AllFieldsPanel = panel("AllFieldsPanel", Splitter2);
    AllWherePanel = panel("AllWherePanel", Splitter2);
    AllOrderByPanel = panel("AllOrderByPanel", Splitter2);
    Splitter2->setStretchFactor(2, 1);
    FieldEditPanel = captionPanel("FieldEditPanel", QStringLiteral(" Fields"), AllFieldsPanel);
    WhereEditPanel = captionPanel("WhereEditPanel", QStringLiteral(" Where"), AllWherePanel);
    OrderEditPanel = captionPanel("OrderEditPanel", QStringLiteral(" Order By"), AllOrderByPanel);
    // The caption goes into the column first, so the editor panel that ShowSinglePage() adds later
    // lands under it.
    column(AllFieldsPanel)->addWidget(FieldEditPanel);
    column(AllWherePanel)->addWidget(WhereEditPanel);
    column(AllOrderByPanel)->addWidget(OrderEditPanel);
}

// The syntax analyzer the editors share, with the keywords of default.kwf
// in the program folder when there is one.
void TQueryBuilderForm::createSyntaxAnalyzer()
{
    SQLParser = new TSyntAnalyzer(this);
    SQLParser->setObjectName(QStringLiteral("SQLParser"));
    // The file name is joined on without a separator, so the folder has to end with one.
    const QString kwf = GetProgramFolder() + QStringLiteral("default.kwf");
    if (QFileInfo::exists(kwf)) {
        TStringList keywords;
        keywords.LoadFromFile(kwf);
        ExpandKeywordSections(SQLParser, keywords);
    }
}

// The editors of the fields, the where clause, the order and the SQL text.
void TQueryBuilderForm::createPartEditors()
{
    // FieldsPanel, WherePanel and OrderByPanel move as whole units between their own sheet and the
    // Parts page, so each editor exists once and keeps its contents whichever page mode is shown.
    FieldsPanel = panel("FieldsPanel", AllFieldsPanel);
    auto* fields = column(FieldsPanel);
    FieldOptionsPanel = panel("FieldOptionsPanel", FieldsPanel);
    FieldOptionsPanel->setFixedHeight(17);
    auto* options = new QHBoxLayout(FieldOptionsPanel);
    options->setContentsMargins(2, 0, 2, 0);
    DistinctCheck = new QCheckBox(QStringLiteral("Distinct"), FieldOptionsPanel);
    DistinctCheck->setObjectName(QStringLiteral("DistinctCheck"));
    InToCheck = new QCheckBox(QStringLiteral("Into"), FieldOptionsPanel);
    InToCheck->setObjectName(QStringLiteral("InToCheck"));
    InToCheck->setChecked(true);
    options->addWidget(DistinctCheck);
    options->addStretch(1);
    options->addWidget(InToCheck);
    fields->addWidget(FieldOptionsPanel);
    FieldGrid = new TQBFieldGrid(FieldsPanel);
    // The grid gets a function and not a copy of the list, so each call returns the builder's
    // variables as they are at that moment.
    FieldGrid->Variables = [this] { return builder_ ? builder_->Variables : QStringList(); };
    fields->addWidget(FieldGrid, 1);

    WherePanel = panel("WherePanel", AllWherePanel);
    WhereEdit = new TQBWhereEdit(WherePanel);
    WhereEdit->SetSyntAnalyzer(SQLParser);
    WhereEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    column(WherePanel)->addWidget(WhereEdit);

    OrderByPanel = panel("OrderByPanel", AllOrderByPanel);
    OrderByGrid = new TQBOrderByGrid(OrderByPanel);
    column(OrderByPanel)->addWidget(OrderByGrid);

    SQLEdit = new TSyntaxMemo(SQLSheet);
    SQLEdit->setObjectName(QStringLiteral("SQLEdit"));
    SQLEdit->SetSyntAnalyzer(SQLParser);
    // The text here is produced from the model and replaced at each page change, so typing into it
    // would be lost.
    SQLEdit->setReadOnly(true);
    SQLSheet->layout()->addWidget(SQLEdit);
    // Neither editor shows line numbers or markers: a narrow text margin only.
    for (TSyntaxMemo* editor : {static_cast<TSyntaxMemo*>(WhereEdit), SQLEdit}) {
        for (int margin = 0; margin < 3; ++margin)
            editor->setMarginWidth(margin, 0);
        // Margin 1 is set again after the loop cleared margins 0 to 2: its 4 pixels are the gap
        // left of the text.
        editor->setMarginWidth(1, 4);
    }

    ChangedTimer = new QTimer(this);
    ChangedTimer->setObjectName(QStringLiteral("ChangedTimer"));
    // Only the interval is set here; the constructor starts the timer once the builder is
    // attached.
    ChangedTimer->setInterval(100);
}

// What the controls do: the buttons, the editors' changes and drops, and the
// focus that decides where a double-clicked field goes.
void TQueryBuilderForm::connectControls()
{
    connect(OKBtn, &QPushButton::clicked, this, &TQueryBuilderForm::OKBtnClick);
    // Cancel goes to reject(), which calls the overridden done(), so it passes the same close
    // check as OK.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, &TQueryBuilderForm::HelpBtnClick);
    connect(NewBtn, &QToolButton::clicked, this, &TQueryBuilderForm::ClearQueryItemClick);
    connect(LoadBtn, &QToolButton::clicked, this, &TQueryBuilderForm::LoadBtnClick);
    connect(SaveBtn, &QToolButton::clicked, this, &TQueryBuilderForm::SaveBtnClick);
    connect(ParseBtn, &QToolButton::clicked, this, &TQueryBuilderForm::ParseBtnClick);
    connect(PreferenceBtn, &QToolButton::clicked, this, &TQueryBuilderForm::PreferenceBtnClick);
    connect(UndoBtn, &QToolButton::clicked, this, &TQueryBuilderForm::UndoBtnClick);
    connect(RedoBtn, &QToolButton::clicked, this, &TQueryBuilderForm::RedoBtnClick);
    connect(ChangedTimer, &QTimer::timeout, this, &TQueryBuilderForm::ChangedTimerTimer);
    connect(PageControl, &QTabWidget::currentChanged, this, &TQueryBuilderForm::PageControlChanging);
    // clicked() fires for the user's clicks and not for setChecked() from code, so showing the
    // model's state in the box neither writes to the model nor moves the focus. The same holds for
    // the Into box.
    connect(DistinctCheck, &QCheckBox::clicked, this, [this](bool checked) {
        if (builder_)
            builder_->Parts.Distinct = checked;
        FieldGrid->setFocus();
    });
    connect(InToCheck, &QCheckBox::clicked, this, [this](bool checked) {
        SetIntoColumn(checked);
        FieldGrid->setFocus();
    });
    connect(WhereEdit, &QsciScintilla::textChanged, this, &TQueryBuilderForm::WhereEditChange);
    connect(LeftSplitter, &QSplitter::splitterMoved, this, &TQueryBuilderForm::rememberPanelSizes);
    connect(Splitter1, &QSplitter::splitterMoved, this, &TQueryBuilderForm::rememberPanelSizes);
    connect(Splitter2, &QSplitter::splitterMoved, this, &TQueryBuilderForm::rememberPanelSizes);
    connect(FieldGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        // Only the user-sized first column triggers a new fit. Without this test, any change
        // FitGridColumns() makes to the other columns would call it again.
        if (section == 0)
            FitGridColumns(FieldGrid);
    });

    // The model takes an edit at once; the grid is refilled once the grid
    // has finished the event that changed it (its items go in a refill).
    FieldGrid->OnChanged = [this] {
        // While the model refills the grid, the changes are its own; reading them back would treat
        // a half-filled grid as the user's edit.
        if (updating_ || !builder_)
            return;
        ReadFieldGrid();
        QMetaObject::invokeMethod(
            this, [self = QPointer(this)] {
                // The call runs later from the event loop, so both the window and its builder are
                // checked again at that time.
                if (self && self->builder_)
                    self->builder_->FillFieldGrid();
            },
            Qt::QueuedConnection);
    };
    OrderByGrid->OnChanged = [this] {
        if (updating_ || !builder_)
            return;
        ReadOrderByGrid();
        QMetaObject::invokeMethod(
            this, [self = QPointer(this)] {
                if (self && self->builder_)
                    self->builder_->FillOrderByGrid();
            },
            Qt::QueuedConnection);
    };
    FieldGrid->OnResize = [this] { FitGridColumns(FieldGrid); };
    OrderByGrid->OnResize = [this] { FitGridColumns(OrderByGrid); };
    // One pair of drop hooks serves both grids; each lambda captures its own grid pointer, which
    // tells AcceptsDrag() and GridDragDrop() where the drop landed.
    for (TQBGrid* grid : {static_cast<TQBGrid*>(FieldGrid), static_cast<TQBGrid*>(OrderByGrid)}) {
        grid->DropHooks.Accepts = [this, grid](const QMimeData* data) { return AcceptsDrag(grid, data); };
        grid->DropHooks.Drop = [this, grid](const QMimeData* data, QPoint p) {
            // The storage is a local of the handler, so whatever DropSourceOf() puts there stays
            // valid until GridDragDrop() has returned. The WHERE editor's drop does the same.
            TBrowserDrag storage;
            GridDragDrop(grid, DropSourceOf(data, storage), p.x(), p.y());
        };
    }
    WhereEdit->DropHooks.Accepts = [this](const QMimeData* data) { return AcceptsDrag(WhereEdit, data); };
    WhereEdit->DropHooks.Hover = [this] {
        WhereEdit->setFocus();
        // Set directly as well, because setFocus() delivers no FocusIn while the window is not the
        // active one, as can happen during a drag, and eventFilter() would then not see the
        // change.
        SetActivePart(3);
    };
    WhereEdit->DropHooks.Drop = [this](const QMimeData* data, QPoint) {
        TBrowserDrag storage;
        WhereEditDragDrop(DropSourceOf(data, storage));
    };

    // The focus decides where a double-clicked field goes.
    for (QWidget* w : std::initializer_list<QWidget*>{FieldGrid, WhereEdit, OrderByGrid, SQLEdit})
        w->installEventFilter(this);
    // These captions and the options bar cannot be edited; eventFilter() turns a click on them
    // into focus for the editor they belong to.
    for (QWidget* w : std::initializer_list<QWidget*>{FieldEditPanel, WhereEditPanel, OrderEditPanel, FieldOptionsPanel})
        w->installEventFilter(this);
}

void TQueryBuilderForm::createMenus()
{
    auto menu = [this](const char* name) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto item = [](QMenu* m, const char* name, const QString& caption, auto handler, QObject* context) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // An item may be given nullptr as its handler, as Field Properties is. The test is made at
        // compile time because a connect() to nullptr would not compile.
        if constexpr (!std::is_same_v<decltype(handler), std::nullptr_t>)
            QObject::connect(a, &QAction::triggered, context, handler);
        return a;
    };
    MainPopupMenu = menu("MainPopupMenu");
    MainPopupMenu->addSeparator();
    item(MainPopupMenu, "ClearQueryItem", QStringLiteral("Clear Query"), [this] { ClearQueryItemClick(); }, this);
    item(MainPopupMenu, "SaveItem", QStringLiteral("Save"), [this] { SaveBtnClick(); }, this);
    item(MainPopupMenu, "LoadItem", QStringLiteral("Load"), [this] { LoadBtnClick(); }, this);
    MainPopupMenu->addSeparator();
    item(MainPopupMenu, "PreferencesItem", QStringLiteral("Preferences..."), [this] { PreferenceBtnClick(); }, this);

    GridPopupMenu = menu("GridPopupMenu");
    item(GridPopupMenu, "DeleteItemsItem", QStringLiteral("Delete selected items"), [this] { DeleteItemsItemClick(); },
         this);

    // The table menu's commands act on the box whose menu was opened.
    TablePopupMenuControl = menu("TablePopupMenu");
    TablePopupMenuControl->addSeparator();
    item(TablePopupMenuControl, "TablePropertiesItem", QStringLiteral("Table Properties"),
         [this] { Diagram->TablePropertiesItemClick(); }, this);
    item(TablePopupMenuControl, "DeleteTableItem", QStringLiteral("Delete Table"),
         [this] { Diagram->DeleteTableItemClick(); }, this);
    item(TablePopupMenuControl, "SelectAllFieldsItem", QStringLiteral("Select all fields"),
         [this] { Diagram->SelectAllFieldsItemClick(); }, this);
    item(TablePopupMenuControl, "ForeignKeysItem", QStringLiteral("Foreign Keys..."),
         [this] { Diagram->ForeignKeysItemClick(); }, this);

    FieldPopupMenuControl = menu("FieldPopupMenu");
    item(FieldPopupMenuControl, "FieldPropertiesItem", QStringLiteral("Field Properties"), nullptr, this)
        ->setVisible(false);
    item(FieldPopupMenuControl, "AddToFieldListItem", QStringLiteral("Add to Fieldlist"),
         [this] { AddToFieldListItemClick(); }, this);
    item(FieldPopupMenuControl, "AddToOrderByItem", QStringLiteral("Add to Order By"),
         [this] { AddToOrderByItemClick(); }, this);

    // The copies share the actions of the menu they copy: one caption and one
    // handler, shown in several menus.
    const QList<QAction*> mainItems = MainPopupMenu->actions();
    GridPopupMenu->addActions(mainItems);
    // The order of these copies matters: the table menu gets the main items first, so the field
    // menu, which copies the table menu next, ends up with its own items, the table commands and
    // the main items.
    TablePopupMenuControl->addActions(mainItems);
    FieldPopupMenuControl->addActions(TablePopupMenuControl->actions());
    // Without a builder there is no diagram and so no menu of its own to extend.
    if (QMenu* paintBoxMenu = Diagram ? Diagram->PaintBoxPopupMenu() : nullptr)
        paintBoxMenu->addActions(mainItems);

    auto popupOn = [this](QWidget* w, QMenu* m) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w, m](const QPoint& p) {
            // Stored before the menu opens, since popup() returns at once and the chosen command
            // runs later. One menu serves several widgets, and this property records which of them
            // opened it.
            SetPopupComponent(m, w);
            m->popup(w->mapToGlobal(p));
        });
    };
    popupOn(FieldGrid, GridPopupMenu);
    popupOn(OrderByGrid, GridPopupMenu);
    popupOn(WhereEdit, MainPopupMenu);
    popupOn(Browser, MainPopupMenu);
}

void TQueryBuilderForm::ApplyLook(const TQBWindowLook& look)
{
    // The window font also scales the panes: paneWidth() converts design widths with font(), so a
    // pane that was never sized follows a font set before the first show.
    if (look.HasMainFont)
        setFont(look.MainFont);
    // Without an editor font, the same Courier New 10 is used as in the constructor. An empty
    // caption likewise keeps the title that is already set.
    const QFont editorFont = look.HasEditorFont ? look.EditorFont : QFont(QStringLiteral("Courier New"), 10);
    ApplyQBSyntaxStyle(SQLParser, editorFont, look.Highlight);
    if (!look.Caption.isEmpty())
        setWindowTitle(look.Caption);
    if (look.DisabledGlyphs)
        MakeDisabledGlyphs(SpeedBar);
}

QWidget* TQueryBuilderForm::DiagramArea() const
{
    // The sunken panel around the diagram, which exists even when there is no builder and
    // therefore no diagram.
    return TopPanel;
}

// ---- settings

void TQueryBuilderForm::LoadSettings()
{
    // The key is copied so that FormDestroy() writes to the place this was read from, even if the
    // builder's key has changed since. An empty copy means that nothing is saved.
    registryKey_ = builder_ ? builder_->RegistryKey : QString();
    if (!registryKey_.isEmpty()) {
        TRegistry registry;
        registry.SetRootSection(registryKey_);
        registry.SetCompanyName(QString());
        registry.SetProductName(QString());
        registry.SetSection(QStringLiteral("Display"));
        registry.RestoreFormPlacement(this, false);
        // The lowest 32-bit value serves as the default for a missing entry, which tells "never
        // stored" apart from a stored 0 or a negative number.
        constexpr int kNotStored = std::numeric_limits<int32_t>::min();
        auto readInt = [&](const char* name, int current) {
            return registry.ReadValue(QString::fromLatin1(name), Variant(int32_t(current))).toInt();
        };
        // A width that was never stored stays the design width (as does a
        // column width below 0, which a grid cannot take).
        auto readWidth = [&](const char* name, int& width, int smallest) {
            const int stored = readInt(name, kNotStored);
            // A missing entry leaves the member untouched. A stored -5 for FieldColumn is raised
            // to 0, which paneWidth() reads as "never sized" and answers with the design width; a
            // stored 0 for SplitterV becomes 1, a real if tiny width.
            if (stored != kNotStored)
                width = std::max(smallest, stored);
        };
        readWidth("FieldColumn", fieldColumnWidth_, 0);
        readWidth("SplitterV", leftWidth_, 1);
        // The height has no design width to fall back on, so its current value is the default, and
        // it is kept at 1 or more.
        bottomHeight_ = std::max(1, readInt("SplitterH", bottomHeight_));
        readWidth("Splitter1", allFieldsWidth_, 1);
        readWidth("Splitter2", allWhereWidth_, 1);
        FieldGrid->setColumnWidth(0, paneWidth(paFieldColumn));
        applyPanelSizes();
    }
    QBPreferences().PartsOnPage ? ShowSinglePage() : ShowSeparatePages();
}

void TQueryBuilderForm::FormDestroy()
{
    if (!builder_ || registryKey_.isEmpty())
        return;
    // Takes the current sizes if the window is still on screen. Once it is hidden this does
    // nothing, and the sizes remembered last are the ones saved.
    rememberPanelSizes();
    TRegistry registry;
    registry.SetRootSection(registryKey_);
    registry.SetCompanyName(QString());
    registry.SetProductName(QString());
    registry.SetSection(QStringLiteral("Display"));
    registry.SaveFormPlacement(this);
    registry.WriteValue(QStringLiteral("FieldColumn"), Variant(int32_t(FieldGrid->columnWidth(0))));
    // paneWidth() is written and not the raw member, so a pane that was never sized is stored with
    // its actual width and not as 0. From the next load on, that width counts as a chosen one.
    registry.WriteValue(QStringLiteral("SplitterV"), Variant(int32_t(paneWidth(paLeft))));
    registry.WriteValue(QStringLiteral("SplitterH"), Variant(int32_t(bottomHeight_)));
    registry.WriteValue(QStringLiteral("Splitter1"), Variant(int32_t(paneWidth(paAllFields))));
    registry.WriteValue(QStringLiteral("Splitter2"), Variant(int32_t(paneWidth(paAllWhere))));
    registry.SetSection(QStringLiteral("Preferences"));
    registry.WriteValue(QStringLiteral("DefaultPath"), Variant(QBPreferences().DefaultPath));
}

int TQueryBuilderForm::paneWidth(TPane pane) const
{
    // The window was laid out in the design font; a pane the user never
    // sized gives the names in it the same room in this font.
    struct Width {
        // A reference to the member, so the table is built on each call without copying and reads
        // the current width.
        const int& size;
        int design;
    } const widths[] = {{leftWidth_, 124}, {allFieldsWidth_, 180}, {allWhereWidth_, 180}, {fieldColumnWidth_, 100}};
    // The pane value is used directly as the index, so the rows must stand in the order of the
    // TPane values.
    const Width& w = widths[pane];
    // Zero means the user never sized the pane: a leftWidth_ of 0 gives 124 design pixels scaled
    // to the font, while 200 gives exactly 200.
    return w.size != 0 ? w.size : DesignPixels(w.design, font());
}

// The splitters share out what room they have; until the window has its size
// the wanted sizes are kept and given to them once it is shown.
void TQueryBuilderForm::applyPanelSizes()
{
    // Gives the fixed panes their sizes and the last entry whatever is left. With a splitter 760
    // wide, one 4-pixel handle and a fixed 124, used is 128 and the result is {124, 632}. If the
    // fixed sizes exceed the room, the rest is 1, never zero or negative.
    auto share = [](QSplitter* s, QList<int> fixed) {
        const int total = s->orientation() == Qt::Horizontal ? s->width() : s->height();
        int used = s->handleWidth() * (s->count() - 1);
        for (int v : fixed)
            used += v;
        fixed << std::max(1, total - used);
        return fixed;
    };
    LeftSplitter->setSizes(share(LeftSplitter, {paneWidth(paLeft)}));
    QList<int> vertical = share(Splitter1, {bottomHeight_});
    // share() puts the remainder last, but here the remainder belongs to the diagram on top, so
    // the two are swapped: at height 500 with a bottom of 150 it returns {150, 346} and the
    // splitter gets {346, 150}.
    Splitter1->setSizes({vertical.at(1), vertical.at(0)});
    Splitter2->setSizes(share(Splitter2, {paneWidth(paAllFields), paneWidth(paAllWhere)}));
}

void TQueryBuilderForm::rememberPanelSizes()
{
    // Before the window is shown, the widgets have only provisional sizes, which would overwrite
    // those loaded from the registry.
    if (!isVisible())
        return;
    leftWidth_ = LeftPanel->width();
    bottomHeight_ = BottomPanel->height();
    // With separate pages the Parts tab is hidden and its panels' widths say nothing about the
    // user's choice, so the earlier values stay.
    if (!separatePages_) {
        allFieldsWidth_ = AllFieldsPanel->width();
        allWhereWidth_ = AllWherePanel->width();
    }
}

// ---- pages and active part

void TQueryBuilderForm::ShowSeparatePages()
{
    // Must come before separatePages_ changes: while it is still false, the widths of the Parts
    // page are recorded before that page is hidden.
    rememberPanelSizes();
    separatePages_ = true;
    // Adding a widget to another layout also gives it a new parent, which takes the panel off the
    // Parts page.
    FieldSheet->layout()->addWidget(FieldsPanel);
    WhereSheet->layout()->addWidget(WherePanel);
    OrderBySheet->layout()->addWidget(OrderByPanel);
    for (int i : {0, 1, 2})
        PageControl->setTabVisible(i, true);
    PageControl->setTabVisible(3, false);
    PageControl->setCurrentIndex(0);
}

void TQueryBuilderForm::ShowSinglePage()
{
    separatePages_ = false;
    AllFieldsPanel->layout()->addWidget(FieldsPanel);
    AllWherePanel->layout()->addWidget(WherePanel);
    AllOrderByPanel->layout()->addWidget(OrderByPanel);
    PageControl->setTabVisible(3, true);
    for (int i : {0, 1, 2})
        PageControl->setTabVisible(i, false);
    // Hiding tabs can move the current page, so the page is chosen after the visibility is
    // settled. A change of page also runs PageControlChanging().
    PageControl->setCurrentIndex(3);
    // In a hidden window the splitter has no final width yet; showEvent() then sets the sizes
    // through applyPanelSizes().
    if (isVisible()) {
        const int fields = paneWidth(paAllFields);
        const int where = paneWidth(paAllWhere);
        Splitter2->setSizes({fields, where, std::max(1, Splitter2->width() - fields - where)});
    }
}

// At most one caption is highlighted: 1, 3 and 4 light their own, and any other value, such as 0
// for the SQL page, leaves all three in the inactive colours.
void TQueryBuilderForm::SetActivePart(int part)
{
    activePart_ = part;
    paintCaption(FieldEditPanel, part == 1);
    paintCaption(WhereEditPanel, part == 3);
    paintCaption(OrderEditPanel, part == 4);
}

bool TQueryBuilderForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == FieldGrid)
            SetActivePart(1);
        else if (watched == WhereEdit)
            SetActivePart(3);
        else if (watched == OrderByGrid)
            SetActivePart(4);
        else if (watched == SQLEdit)
            SetActivePart(0);
    } else if (event->type() == QEvent::MouseButtonPress) {
        // Only the focus is moved here; the FocusIn event that follows comes back through this
        // filter and sets the active part.
        if (watched == FieldEditPanel || watched == FieldOptionsPanel)
            FieldGrid->setFocus();
        else if (watched == WhereEditPanel)
            WhereEdit->setFocus();
        else if (watched == OrderEditPanel)
            OrderByGrid->setFocus();
    }
    // The event is passed on in each case, so the watched widgets still handle their own focus and
    // clicks.
    return QDialog::eventFilter(watched, event);
}

void TQueryBuilderForm::ShowHelp(const QString& keyword)
{
    if (!builder_ || builder_->HelpFile.isEmpty())
        return;
    // An empty keyword falls back to the one the builder holds for the window as a whole.
    ShowQBHelp(builder_->HelpFile, keyword.isEmpty() ? builder_->HelpKeyword : keyword);
}

void TQueryBuilderForm::HelpBtnClick()
{
    ShowHelp(builder_ ? builder_->HelpKeyword : QString());
}

// ---- activation, change mark, closing

void TQueryBuilderForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show applies the stored sizes, since the splitters have their real size by
    // then. Later shows keep what the user has dragged, but still refresh the contents through
    // FormActivate().
    if (!activated_) {
        activated_ = true;
        applyPanelSizes();
        FieldGrid->setColumnWidth(0, paneWidth(paFieldColumn));
    }
    FormActivate();
}

void TQueryBuilderForm::FormActivate()
{
    if (!builder_)
        return;
    if (ObjectBrowser)
        ObjectBrowser->FillFilterBox();
    UpdateFrameCaptions();
    builder_->FillFieldGrid();
    // Rows are as tall as a check box in the current font needs, and at least 18: a hint of 15
    // gives 18, a hint of 22 gives 22.
    const int height = std::max(18, DistinctCheck->sizeHint().height());
    FieldGrid->verticalHeader()->setDefaultSectionSize(height);
    OrderByGrid->verticalHeader()->setDefaultSectionSize(height);
}

// Polling spares the places that edit the model from having to report to the window; the mark and
// the OK button lag behind by about one 100 ms interval.
void TQueryBuilderForm::ChangedTimerTimer()
{
    if (!builder_)
        return;
    ChangedLabel->setText(builder_->Parts.Modified ? QStringLiteral("* ") : QString());
    OKBtn->setEnabled(OKEnabled());
}

bool TQueryBuilderForm::OKEnabled() const
{
    // A query needs at least one field before it can be accepted; without a builder the answer is
    // false.
    return builder_ && builder_->Parts.Fields.Count() > 0;
}

void TQueryBuilderForm::OKBtnClick()
{
    // Checked again because the button's state is only as fresh as the last timer tick: the last
    // field may have gone since, with the button still enabled.
    if (!OKEnabled())
        return;
    // Cleared before accept(), because accept() leads through done() to the builder's CanClose(),
    // which should meet an unmodified query.
    if (builder_)
        builder_->Parts.Modified = false;
    accept();
}

bool TQueryBuilderForm::FormCloseQuery()
{
    return !builder_ || builder_->CanClose();
}

void TQueryBuilderForm::done(int result)
{
    // accept() and reject() both arrive here. Open cell editors are closed first, so that a value
    // still being typed is handed over before the builder is asked whether the window may close.
    FieldGrid->EndEdit();
    OrderByGrid->EndEdit();
    // Returning without calling QDialog::done() leaves the dialog open and its result unset.
    if (!FormCloseQuery())
        return;
    QDialog::done(result);
}

void TQueryBuilderForm::closeEvent(QCloseEvent* event)
{
    // The close box closes as Cancel does, through the close question.
    if (isVisible()) {
        reject();
        // Still visible after reject() means that done() was refused, so the event is ignored and
        // the window stays. A window that is already hidden skips the question and simply accepts
        // the event.
        if (isVisible()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

// Connected to currentChanged, so it runs when the new page is already current. Ending the cell
// edits first lets their values reach the model before the SQL text is made from it.
void TQueryBuilderForm::PageControlChanging()
{
    FieldGrid->EndEdit();
    OrderByGrid->EndEdit();
    if (builder_)
        SetMemoText(SQLEdit, builder_->GetSQL());
}

void TQueryBuilderForm::RefreshItemClick()
{
    RepaintDiagram();
    UpdateFrameCaptions();
    // Repainting and the captions need only the diagram; the steps below work on the model.
    if (!builder_)
        return;
    builder_->SyncTables(0, 0);
    builder_->FillFieldGrid();
    builder_->FillOrderByGrid();
    builder_->BuildRelations();
}

void TQueryBuilderForm::UpdateFrameCaptions()
{
    // Diagram is null without a builder and also while the destructor deletes it.
    if (Diagram)
        Diagram->UpdateFrameCaptions();
}

void TQueryBuilderForm::ScrollBoxResize()
{
    if (Diagram)
        Diagram->ScrollBoxResize();
}

void TQueryBuilderForm::RepaintDiagram()
{
    if (Diagram)
        Diagram->RepaintDiagram();
}

void TQueryBuilderForm::FiltersChanged()
{
    if (ObjectBrowser)
        ObjectBrowser->FiltersChanged();
}

QString TQueryBuilderForm::WhereEditText() const
{
    return WhereEdit->text();
}

void TQueryBuilderForm::SetWhereEditText(const QString& text)
{
    // The earlier value is restored and not simply false: when the model calls this in the middle
    // of a larger refill, the flag has to stay raised until that refill ends.
    const bool was = updating_;
    updating_ = true;
    SetMemoText(WhereEdit, text);
    updating_ = was;
}

void TQueryBuilderForm::SetSQLText(const QString& text)
{
    // The flag is not needed here, since no change handler is connected to the SQL editor.
    SetMemoText(SQLEdit, text);
}

TTableFrame* TQueryBuilderForm::FindFrame(QMenu*) const
{
    // The menu itself does not matter: one table menu is shared by the boxes, and TTableFrame
    // keeps track of the box it was opened on.
    return TTableFrame::PopupFrame();
}

TQueryTable* TQueryBuilderForm::FindQueryTable(TTableFrame* frame) const
{
    // Null for a null frame or when there is no diagram, so callers have to test the result.
    return frame && Diagram ? Diagram->FindQueryTable(frame) : nullptr;
}

void TQueryBuilderForm::SetPopupComponent(QMenu* menu, QWidget* component)
{
    // Kept as a dynamic property under the base type QObject*, so it must be read back as QObject*
    // and then cast.
    menu->setProperty("popupComponent", QVariant::fromValue<QObject*>(component));
}

// ---- runner


int RunQueryBuilderForm(TQueryBuilderForm& form)
{
    if (QueryBuilderFormRunner)
        return QueryBuilderFormRunner(form);
    return form.exec();
}

void ShowQBHelp(const QString& helpFile, const QString&)
{
    if (helpFile.isEmpty())
        return;
    // ReplaceFileExt() changes its argument in place, so it works on a copy and the original name
    // remains as the fallback.
    QString html = helpFile;
    ReplaceFileExt(html, QStringLiteral(".html"));
    // For "query.hlp", "query.html" is tried first and "query.hlp" is used if that does not exist.
    // If neither is a file, nothing is opened and no message appears.
    const QString name = QFileInfo(html).isFile() ? html : helpFile;
    if (QFileInfo(name).isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(name));
}

QString QBDefaultFolder()
{
    const QString path = QBPreferences().DefaultPath;
    // A preference that is empty or no longer names an existing folder gives the home folder. The
    // stored preference is not changed, so it counts again once the folder is back.
    return path.isEmpty() || !QFileInfo(path).isDir() ? QDir::homePath() : path;
}
