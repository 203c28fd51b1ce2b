// The Layout and Options pages of the main window: what moves between them
// and the current report, the field-style grid with its custom styles and
// the "Edit Report" lock.

#include "VantrelMainUnit.h"

#include "Ansi.h"
#include "CSSLibrary.h"
#include "ColorPickerButton.h"
#include "CommonRoutines.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "DravikCommonFiles.h"
#include "DravikCommonGrid.h"
#include "DravikCommonMessages.h"
#include "DravikForm.h"
#include "EasyRegistry.h"
#include "EllipseEdit.h"
#include "Exception.h"
#include "HTMLViewFrame.h"
#include "MRU.h"
#include "DravikCommonFiles.h"
#include "INIStringListUnit.h"
#include "Letters.h"
#include "OracleQuery.h"
#include "OracleSession.h"
#include "OracleText.h"
#include "PasswordUnit.h"
#include "ReportCommon.h"
#include "ReportHTML.h"
#include "SubstVars.h"
#include "TextEditUnit.h"
#include "Translations.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kCustom = QStringLiteral("Custom...");
constexpr int kFixedRole = Qt::UserRole + 40;
constexpr int kFixedRows = 5;

enum StyleColumn { colEnabled = 1, colItem, colDescription, colStyle, colHeader, colAlign, colFormat, colBreak, colSum };

QStringList ComboItems(int col)
{
    QStringList items;
    switch (col) {
    case colAlign:
        for (int v = 0; v <= 4; ++v)
            items << AlignText(v, false);
        break;
    case colFormat:
        items << QStringLiteral("0") << QStringLiteral("0D00") << QStringLiteral("9G990D") << QStringLiteral("9G990D00")
              << QStringLiteral("0D000E+00");
        break;
    case colBreak:
        for (int v = 0; v <= 3; ++v)
            items << BreakText(v, false);
        break;
    case colSum:
        for (int v = 0; v <= 3; ++v)
            items << FunctionText(v, false);
        break;
    default:
        break;
    }
    return items;
}

// Of the five fixed items only the title and the variables can be switched
// off and described, only the default field has a header style, and only
// fields have a format, a break and a sum; a field's name is not edited.
bool FixedByRule(int col, int row)
{
    if (row > kFixedRows)
        return col == colItem;
    static const struct {
        int col, firstRow, lastRow;
    } fixedCells[] = {{1, 3, 5}, {2, 1, 5}, {3, 3, 5}, {5, 1, 4}, {7, 1, 5}, {8, 1, 5}, {9, 1, 5}};
    for (const auto& f : fixedCells)
        if (f.col == col && row >= f.firstRow && row <= f.lastRow)
            return true;
    return false;
}

// A cell's text as the style grid shows the report (1-based column and row):
// the item's name, empty in the other fixed cells, else the style's value.
QString ReportCellText(const TReport& report, int col, int row)
{
    const TReportItemStyle* fixed[] = {report.Title.get(), report.Variables.get(), report.TabularTables.get(),
                                       report.FormTables.get(), report.DefaultField.get()};
    const TReportItemStyle* style = nullptr;
    if (row >= 1 && row <= kFixedRows)
        style = fixed[row - 1];
    else if (row > kFixedRows && row - kFixedRows <= int(report.FieldStyles.size()))
        style = report.FieldStyles[size_t(row - kFixedRows - 1)].get();
    if (!style || col < 1 || col > 9)
        return QString();
    if (col == colItem)
        return style->Name;
    if (FixedByRule(col, row))
        return QString();
    switch (col) {
    case colEnabled:
        return style->Enabled ? QStringLiteral("Y") : QStringLiteral("N");
    case colDescription:
        return style->Description;
    case colStyle:
        return style->Style;
    case colHeader:
        return style->HeaderStyle;
    case colAlign:
        return AlignText(style->Align, true);
    case colFormat:
        return style->Format;
    case colBreak:
        return BreakText(style->Break, true);
    default:
        return FunctionText(style->Function, true);
    }
}

// The widths above were measured in a narrower font than this system's:
// a list column is at least as wide as its drop-down with the longest
// choice, so that no choice ("Break + Header") is cut; 0 for other columns.
int DropDownWidth(const QWidget* grid, int col)
{
    const QStringList items = ComboItems(col);
    if (items.isEmpty() || col == colFormat)
        return 0;
    QComboBox probe;
    probe.setFont(grid->font());
    probe.addItems(items);
    return probe.sizeHint().width();
}

// The grid form of a chosen list item (the first value shows empty).
QString GridFormOf(int col, const QString& text)
{
    switch (col) {
    case colAlign:
        return AlignText(AlignFromText(text), true);
    case colBreak:
        return BreakText(BreakFromText(text), true);
    case colSum:
        return FunctionText(FunctionFromText(text), true);
    default:
        return text;
    }
}

// The editors of the style grid's cells: a text with a button for the
// description and the two style columns, lists for the others.
class StyleGridDelegate : public QStyledItemDelegate {
public:
    StyleGridDelegate(TReportForm* form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        if (col == colDescription || col == colStyle || col == colHeader) {
            auto* box = new QWidget(parent);
            box->setAutoFillBackground(true);
            auto* layout = new QHBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto* edit = new QLineEdit(box);
            edit->setObjectName(QStringLiteral("CellEdit"));
            edit->setFrame(false);
            auto* button = new QToolButton(box);
            button->setObjectName(QStringLiteral("CellButton"));
            button->setText(QStringLiteral("..."));
            button->setFixedWidth(18);
            layout->addWidget(edit, 1);
            layout->addWidget(button);
            box->setFocusProxy(edit);
            auto* self = const_cast<StyleGridDelegate*>(this);
            TReportForm* form = form_;
            QObject::connect(button, &QToolButton::clicked, box, [self, box, form, col, row] {
                emit self->commitData(box);
                emit self->closeEditor(box);
                QTimer::singleShot(0, form, [form, col, row] { form->StyleGridButtonClick(col, row); });
            });
            return box;
        }
        if (col >= colAlign) {
            auto* combo = new QComboBox(parent);
            combo->setObjectName(QStringLiteral("CellCombo"));
            combo->addItems(ComboItems(col));
            combo->setEditable(col == colFormat);
            combo->setMaxVisibleItems(8);
            combo->view()->setMinimumWidth(form_->StyleGrid->ColWidth(col));
            return combo;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("CellEdit"))) {
            edit->setText(text);
            return;
        }
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const int col = index.column() + 1;
            if (combo->isEditable()) {
                combo->setCurrentText(text);
                return;
            }
            const QStringList items = ComboItems(col);
            for (int i = 0; i < items.size(); ++i)
                if (GridFormOf(col, items[i]) == text)
                    combo->setCurrentIndex(i);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("CellEdit"))) {
            model->setData(index, edit->text());
            return;
        }
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, GridFormOf(index.column() + 1, combo->currentText()));
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TReportForm* form_;
};

// A label of the Options page with its own name, so that the language file
// translates it (the logon dialog takes the connection labels' texts).
QLabel* optionLabel(const char* name, const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel* UnitLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString());
    return label;
}

QSpinBox* MarginEdit(const QString& name, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(0, 1000);
    spin->setMinimumWidth(70);
    return spin;
}

} // namespace

// ---- building the pages ------------------------------------------------------------------

void BuildReportPages(TReportForm* form)
{
    form->BuildPages();
}

void TReportForm::BuildPages()
{
    if (pagesBuilt_)
        return;
    pagesBuilt_ = true;
    buildOptionsControls(LayoutSheet, OptionsSheet);
    if (LanguageFile && languageApplied_) {
        LanguageFile->TranslateComponents(this, LayoutSheet);
        LanguageFile->TranslateComponents(this, OptionsSheet);
        LanguageFile->TranslateComponents(this, GridPopupMenu);
    }
    TranslateGridHeadings(StyleGrid, QStringLiteral("GH-"), false);
    if (pagesGridLook_)
        pagesGridLook_(LayoutSheet);
    RefreshBtn->setEnabled(refreshEnabled_);
    StyleGrid->SetRows(9);
    for (int row = 1; row <= kFixedRows; ++row)
        for (int col = 1; col <= 9; ++col)
            if (FixedByRule(col, row))
                SetFixedCell(col, row);
    if (report_) {
        const bool loading = Loading;
        Loading = true;
        showReportInPages();
        Loading = loading;
    }
    connectPageCommands();
}

void TReportForm::setRefreshEnabled(bool on)
{
    refreshEnabled_ = on;
    if (QToolButton* button = RefreshBtn.built())
        button->setEnabled(on);
}

bool TReportForm::autoUpdateTicked() const
{
    if (autoUpdateForced_)
        return true;
    const QCheckBox* check = AutoUpdateCheck.built();
    return check && check->isChecked();
}

void TReportForm::buildOptionsControls(QWidget* layoutSheet, QWidget* optionsSheet)
{
    // The Layout page: the field list's commands above the style grid.
    auto* layoutLayout = new QVBoxLayout(layoutSheet);
    layoutLayout->setContentsMargins(4, 4, 4, 4);
    layoutLayout->setSpacing(4);
    auto* layoutTop = new QHBoxLayout;
    RefreshBtn = new QToolButton(layoutSheet);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    RefreshBtn->setToolTip(QStringLiteral("Refresh Fieldlist"));
    RefreshBtn->setIcon(standardIcon(QStyle::SP_BrowserReload, RefreshBtn->iconSize()));
    RefreshBtn->setAutoRaise(true);
    layoutTop->addWidget(RefreshBtn);
    EditBtn = new QToolButton(layoutSheet);
    EditBtn->setObjectName(QStringLiteral("EditBtn"));
    EditBtn->setToolTip(QStringLiteral("Style Library..."));
    EditBtn->setIcon(standardIcon(QStyle::SP_FileDialogDetailedView, EditBtn->iconSize()));
    EditBtn->setAutoRaise(true);
    layoutTop->addWidget(EditBtn);
    layoutTop->addSpacing(8);
    AutoUpdateCheck = new QCheckBox(QStringLiteral("Auto Update"), layoutSheet);
    AutoUpdateCheck->setObjectName(QStringLiteral("AutoUpdateCheck"));
    layoutTop->addWidget(AutoUpdateCheck);
    layoutTop->addStretch(1);
    layoutLayout->addLayout(layoutTop);

    StyleGrid = new TtsGrid(layoutSheet);
    StyleGrid->setObjectName(QStringLiteral("StyleGrid"));
    StyleGrid->SetCols(9);
    StyleGrid->SetRowBarOn(false);
    StyleGrid->setSelectionMode(QAbstractItemView::NoSelection);
    StyleGrid->horizontalHeader()->setSectionsMovable(false);
    StyleGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StyleGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                               | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    StyleGrid->setItemDelegate(new StyleGridDelegate(this, StyleGrid));
    static const struct {
        const char* heading;
        int width;
    } columns[] = {{"", 24},      {"Item", 100},  {"Description", 150}, {"Style", 80}, {"Header", 80},
                   {"Align", 80}, {"Format", 80}, {"Break", 100},       {"Sum", 80}};
    for (int c = 0; c < 9; ++c) {
        StyleGrid->SetHeading(c + 1, QString::fromLatin1(columns[c].heading));
        StyleGrid->SetColWidth(c + 1, std::max(columns[c].width, DropDownWidth(StyleGrid, c + 1)));
    }
    StyleGrid->horizontalHeader()->setStretchLastSection(true);
    StyleGrid->SetDefaultRowHeight(17);
    StyleGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    layoutLayout->addWidget(StyleGrid, 1);
    GridPopupMenu = new TPopupMenu(this);
    GridPopupMenu->setObjectName(QStringLiteral("GridPopupMenu"));
    StyleLibraryMenu = GridPopupMenu->addAction(QStringLiteral("Style Library..."));
    StyleLibraryMenu->setObjectName(QStringLiteral("StyleLibraryMenu"));
    GridPopupMenu->addSeparator();
    RefreshFieldsMenu = GridPopupMenu->addAction(QStringLiteral("Refresh Fields"));
    RefreshFieldsMenu->setObjectName(QStringLiteral("RefreshFieldsMenu"));
    DeleteAllFieldsMenu = GridPopupMenu->addAction(QStringLiteral("Delete all Fields"));
    DeleteAllFieldsMenu->setObjectName(QStringLiteral("DeleteAllFieldsMenu"));
    DeleteFieldMenu = GridPopupMenu->addAction(QStringLiteral("Delete Field"));
    DeleteFieldMenu->setObjectName(QStringLiteral("DeleteFieldMenu"));

    // The Options page, in a scroll box: connection, security, background
    // and page layout side by side.
    auto* optionsLayout = new QVBoxLayout(optionsSheet);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(optionsSheet);
    scroll->setObjectName(QStringLiteral("OptionsScrollBox"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    optionsLayout->addWidget(scroll);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("OptionsPanel"));
    scroll->setWidget(inner);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(8);

    auto* connectBox = new QGroupBox(QStringLiteral("Connect Parameters"), inner);
    connectBox->setObjectName(QStringLiteral("ConnectGroupBox"));
    auto* connectForm = new QFormLayout(connectBox);
    ConnectCheck = new QCheckBox(QStringLiteral("Use this connection"), connectBox);
    ConnectCheck->setObjectName(QStringLiteral("ConnectCheck"));
    connectForm->addRow(ConnectCheck);
    UsernameEdit = new QLineEdit(connectBox);
    UsernameEdit->setObjectName(QStringLiteral("UsernameEdit"));
    connectForm->addRow(UsernameLabel = optionLabel("UsernameLabel", "Username", connectBox), UsernameEdit);
    PasswordEdit = new QLineEdit(connectBox);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    // Only a password typed here is saved with the report, in a form that
    // can be read back: the hint says so.
    PasswordEdit->setToolTip(QStringLiteral("Saved with the report only when entered here; anyone who can read "
                                            "the report file can recover it"));
    connectForm->addRow(PasswordLabel = optionLabel("PasswordLabel", "Password", connectBox), PasswordEdit);
    DatabaseEdit = new QLineEdit(connectBox);
    DatabaseEdit->setObjectName(QStringLiteral("DatabaseEdit"));
    connectForm->addRow(DatabaseLabel = optionLabel("DatabaseLabel", "Database", connectBox), DatabaseEdit);
    ConnectAsList = new QComboBox(connectBox);
    ConnectAsList->setObjectName(QStringLiteral("ConnectAsList"));
    ConnectAsList->addItems({QStringLiteral("Normal"), QStringLiteral("SYSDBA"), QStringLiteral("SYSOPER")});
    connectForm->addRow(ConnectAsLabel = optionLabel("ConnectAsLabel", "Connect as", connectBox), ConnectAsList);
    row->addWidget(connectBox, 0, Qt::AlignTop);

    LockGroupBox = new QGroupBox(QStringLiteral("Security"), inner);
    LockGroupBox->setObjectName(QStringLiteral("LockGroupBox"));
    // The lock keeps others from changing a report by mistake; it is no
    // protection of the file.
    LockGroupBox->setToolTip(QStringLiteral("An advisory lock against accidental edits, not a protection"));
    auto* lockLayout = new QVBoxLayout(LockGroupBox);
    LockGroup = new QButtonGroup(LockGroupBox);
    LockGroup->setObjectName(QStringLiteral("LockGroup"));
    const char* lockTexts[] = {"Unlocked", "Locked for other users", "Locked for all users"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(lockTexts[i]), LockGroupBox);
        radio->setObjectName(QStringLiteral("LockGroup%1").arg(i));
        LockGroup->addButton(radio, i);
        lockLayout->addWidget(radio);
    }
    auto* lockForm = new QFormLayout;
    LockEdit = new QLineEdit(LockGroupBox);
    LockEdit->setObjectName(QStringLiteral("LockEdit"));
    LockEdit->setEchoMode(QLineEdit::Password);
    lockForm->addRow(QStringLiteral("Password"), LockEdit);
    lockLayout->addLayout(lockForm);
    lockLayout->addStretch(1);
    row->addWidget(LockGroupBox, 0, Qt::AlignTop);

    LayoutGroupBox = new QGroupBox(QStringLiteral("Layout"), inner);
    LayoutGroupBox->setObjectName(QStringLiteral("LayoutGroupBox"));
    // Two columns keep the group as low as the other two.
    auto* layoutGrid = new QGridLayout(LayoutGroupBox);
    layoutGrid->setHorizontalSpacing(8);
    const auto label = [&](const char* text) { return UnitLabel(QString::fromLatin1(text), LayoutGroupBox); };
    BkgImageEdit = new TEllipseEdit(LayoutGroupBox);
    BkgImageEdit->setObjectName(QStringLiteral("BkgImageEdit"));
    BkgImageEdit->SetButtonHint(QStringLiteral("Select file"));
    BkgImageEdit->setMinimumWidth(180);
    layoutGrid->addWidget(label("Background Image"), 0, 0);
    layoutGrid->addWidget(BkgImageEdit, 0, 1, 1, 4);
    BkgColorPicker = new TColorPickerButton(LayoutGroupBox);
    BkgColorPicker->setObjectName(QStringLiteral("BkgColorPicker"));
    BkgColorPicker->SetShowSystemColors(true);
    BkgColorPicker->SetDefaultText(QStringLiteral("Default color"));
    BkgColorPicker->SetCustomText(QStringLiteral("Custom colors"));
    BkgColorPicker->setFixedSize(60, 22);
    layoutGrid->addWidget(label("Background Color"), 1, 0);
    layoutGrid->addWidget(BkgColorPicker, 1, 1, 1, 2, Qt::AlignLeft);
    const auto spinRow = [&](TPageComponent<QSpinBox>& spin, const char* name, const char* text, const char* unit, int line) {
        spin = MarginEdit(QString::fromLatin1(name), LayoutGroupBox);
        layoutGrid->addWidget(label(text), line, 0);
        layoutGrid->addWidget(spin, line, 1);
        layoutGrid->addWidget(label(unit), line, 2);
    };
    spinRow(LeftMarginEdit, "LeftMarginEdit", "Left margin", "Pixels", 2);
    spinRow(TopMarginEdit, "TopMarginEdit", "Top margin", "Pixels", 3);
    spinRow(PageBreakEdit, "PageBreakEdit", "Page break", "Lines", 4);
    FormLayoutCheck = new QCheckBox(QStringLiteral("Form layout"), LayoutGroupBox);
    FormLayoutCheck->setObjectName(QStringLiteral("FormLayoutCheck"));
    OnlyNBSPCheck = new QCheckBox(QStringLiteral("Only NBSP"), LayoutGroupBox);
    OnlyNBSPCheck->setObjectName(QStringLiteral("OnlyNBSPCheck"));
    OnlyNBSPCheck->setToolTip(QStringLiteral("Only use Non-Breaking Spaces"));
    AddSQLCheck = new QCheckBox(QStringLiteral("Include SQL"), LayoutGroupBox);
    AddSQLCheck->setObjectName(QStringLiteral("AddSQLCheck"));
    AddSQLCheck->setToolTip(QStringLiteral("Show query in report"));
    layoutGrid->setColumnMinimumWidth(3, 12);
    layoutGrid->addWidget(FormLayoutCheck, 2, 4);
    layoutGrid->addWidget(OnlyNBSPCheck, 3, 4);
    layoutGrid->addWidget(AddSQLCheck, 4, 4);
    row->addWidget(LayoutGroupBox, 0, Qt::AlignTop);
    row->addStretch(1);
}

void TReportForm::buildResultButtons(QVBoxLayout* buttonLayout)
{
    const auto button = [&](QToolButton*& b, const char* name, const char* hint, QStyle::StandardPixmap icon) {
        b = new QToolButton(ButtonPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(hint));
        b->setIcon(standardIcon(icon));
        b->setIconSize(QSize(20, 20));
        b->setFixedSize(30, 30);
        b->setAutoRaise(true);
        buttonLayout->addWidget(b);
    };
    button(SaveBtn, "SaveBtn", "Save as HTML ...", QStyle::SP_DialogSaveButton);
    button(CopyBtn, "CopyBtn", "Copy as HTML", QStyle::SP_FileLinkIcon);
    button(LockBtn, "LockBtn", "Edit Report", QStyle::SP_FileDialogInfoView);
    LockBtn->setCheckable(true);
    LockBtn->setChecked(true);
    button(SavePDFBtn, "SavePDFBtn", "Save as PDF...", QStyle::SP_FileDialogContentsView);
    setResultButtonsEnabled(false);
}

void TReportForm::setResultButtonsEnabled(bool on)
{
    for (QToolButton* b : {CopyBtn, SaveBtn, SavePDFBtn})
        if (b)
            b->setEnabled(on);
    for (const char* name : {"ExportBtn", "GraphBtn"})
        if (auto* b = findChild<QToolButton*>(QString::fromLatin1(name)))
            b->setEnabled(on);
}

// ---- showing a report and taking edits back ------------------------------------------------

void TReportForm::ShowReport()
{
    TReport& report = *Report();
    const bool loading = Loading;
    Loading = true;
    {
        const QSignalBlocker block(LockBtn);
        LockBtn->setChecked(!report.IsLocked());
    }
    LockBtnClick();
    if (pagesBuilt_)
        showReportInPages();
    Loading = loading;
}

void TReportForm::showReportInPages()
{
    TReport& report = *Report();
    TReportItemStyle* fixed[] = {report.Title.get(), report.Variables.get(), report.TabularTables.get(),
                                 report.FormTables.get(), report.DefaultField.get()};
    fillingGrid_ = true;
    for (int i = 0; i < kFixedRows; ++i)
        FillStyleGridRow(*fixed[i], i + 1);
    fillingGrid_ = false;
    RefreshFieldStyles(nullptr);
    ConnectCheck->setChecked(report.Connect);
    UsernameEdit->setText(report.Username);
    PasswordEdit->setText(report.Password);
    DatabaseEdit->setText(report.Database);
    switch (StringToConnectAs(report.ConnectAs)) {
    case caSYSDBA:
        ConnectAsList->setCurrentIndex(1);
        break;
    case caSYSOPER:
        ConnectAsList->setCurrentIndex(2);
        break;
    default:
        ConnectAsList->setCurrentIndex(0);
        break;
    }
    if (QAbstractButton* b = LockGroup->button(qBound(0, int(report.LockMode), 2)))
        b->setChecked(true);
    LockEdit->setText(report.LockedPassword);
    BkgImageEdit->setText(report.BkgImage);
    BkgColorPicker->SetSelectionColor(report.BkgColor);
    FormLayoutCheck->setChecked(report.FormLayout);
    LeftMarginEdit->setValue(report.LeftMargin);
    TopMarginEdit->setValue(report.TopMargin);
    PageBreakEdit->setValue(report.PageBreak);
    OnlyNBSPCheck->setChecked(report.OnlyNBSP);
    AddSQLCheck->setChecked(report.AddSQL);
}

void TReportForm::SetFixedCell(int col, int row, const std::optional<QString>& text)
{
    const bool filling = fillingGrid_;
    fillingGrid_ = true;
    QTableWidgetItem* item = StyleGrid->item(row - 1, col - 1);
    if (!item) {
        item = new QTableWidgetItem;
        StyleGrid->setItem(row - 1, col - 1, item);
    }
    const bool wasCheck = item->flags().testFlag(Qt::ItemIsUserCheckable);
    if (wasCheck) {
        item->setData(Qt::CheckStateRole, QVariant());
        item->setText(QString());
    }
    if (text)
        item->setText(*text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(TColorToQColor(HighlightColor));
    item->setData(kFixedRole, true);
    fillingGrid_ = filling;
}

bool TReportForm::IsFixedCell(int col, int row) const
{
    if (!StyleGrid.built())
        return FixedByRule(col, row);
    const QTableWidgetItem* item = StyleGrid->item(row - 1, col - 1);
    return item && item->data(kFixedRole).toBool();
}

QString TReportForm::StyleCell(int col, int row) const
{
    if (!StyleGrid.built())
        return ReportCellText(*Report(), col, row);
    const QTableWidgetItem* item = StyleGrid->item(row - 1, col - 1);
    if (!item)
        return QString();
    if (col == colEnabled && item->flags().testFlag(Qt::ItemIsUserCheckable))
        return item->checkState() == Qt::Checked ? QStringLiteral("Y") : QStringLiteral("N");
    return item->text();
}

void TReportForm::SetStyleCell(int col, int row, const QString& text)
{
    const bool filling = fillingGrid_;
    fillingGrid_ = true;
    setStyleCellText(col, row, text);
    fillingGrid_ = filling;
}

void TReportForm::setStyleCellText(int col, int row, const QString& text)
{
    QTableWidgetItem* item = StyleGrid->item(row - 1, col - 1);
    if (!item) {
        item = new QTableWidgetItem;
        StyleGrid->setItem(row - 1, col - 1, item);
    }
    if (col == colEnabled && !item->data(kFixedRole).toBool()) {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(text == QLatin1String("Y") ? Qt::Checked : Qt::Unchecked);
        return;
    }
    item->setText(text);
}

void TReportForm::FillStyleGridRow(const TReportItemStyle& style, int row)
{
    const bool filling = fillingGrid_;
    fillingGrid_ = true;
    SetStyleCell(colItem, row, style.Name);
    const QString values[] = {style.Enabled ? QStringLiteral("Y") : QStringLiteral("N"),
                              QString(),
                              style.Description,
                              style.Style,
                              style.HeaderStyle,
                              AlignText(style.Align, true),
                              style.Format,
                              BreakText(style.Break, true),
                              FunctionText(style.Function, true)};
    for (int col = 1; col <= 9; ++col)
        if (col != colItem && !IsFixedCell(col, row))
            SetStyleCell(col, row, values[col - 1]);
    fillingGrid_ = filling;
}

void TReportForm::GridToReport()
{
    // The grid's values are the report's until it is built.
    if (!StyleGrid.built())
        return;
    TReport& report = *Report();
    const auto take = [this](TReportItemStyle& style, int row) {
        style.Enabled = StyleCell(colEnabled, row) == QLatin1String("Y");
        style.Name = StyleCell(colItem, row);
        style.Description = StyleCell(colDescription, row);
        style.Style = StyleCell(colStyle, row);
        style.HeaderStyle = StyleCell(colHeader, row);
        style.Align = AlignFromText(StyleCell(colAlign, row));
        style.Format = StyleCell(colFormat, row);
        style.Break = BreakFromText(StyleCell(colBreak, row));
        style.Function = FunctionFromText(StyleCell(colSum, row));
    };
    TReportItemStyle* fixed[] = {report.Title.get(), report.Variables.get(), report.TabularTables.get(),
                                 report.FormTables.get(), report.DefaultField.get()};
    for (int i = 0; i < kFixedRows; ++i)
        take(*fixed[i], i + 1);
    for (size_t i = 0; i < report.FieldStyles.size() && int(i) + kFixedRows < StyleGrid->Rows(); ++i)
        take(*report.FieldStyles[i], int(i) + kFixedRows + 1);
}

void TReportForm::OptionsToReport()
{
    if (Loading || !pagesBuilt_)
        return;
    TReport& report = *Report();
    report.Connect = ConnectCheck->isChecked();
    report.Username = UsernameEdit->text();
    report.Password = PasswordEdit->text();
    report.Database = DatabaseEdit->text();
    report.ConnectAs = ConnectAsList->currentText();
    report.LockMode = qMax(0, LockGroup->checkedId());
    report.LockedPassword = LockEdit->text();
    report.BkgImage = BkgImageEdit->text();
    report.BkgColor = BkgColorPicker->SelectionColor();
    report.FormLayout = FormLayoutCheck->isChecked();
    report.LeftMargin = LeftMarginEdit->value();
    report.TopMargin = TopMarginEdit->value();
    report.PageBreak = PageBreakEdit->value();
    report.OnlyNBSP = OnlyNBSPCheck->isChecked();
    report.AddSQL = AddSQLCheck->isChecked();
    report.HandleTags = true;
}

void TReportForm::OptionsChange(QObject* sender)
{
    if (Loading)
        return;
    Modified = true;
    OptionsToReport();
    // The connection and the lock do not change the document.
    const QObject* rerun[] = {BkgImageEdit,   BkgColorPicker, FormLayoutCheck, LeftMarginEdit,
                              TopMarginEdit, PageBreakEdit,  OnlyNBSPCheck,   AddSQLCheck};
    if (std::find(std::begin(rerun), std::end(rerun), sender) != std::end(rerun))
        AutoUpdate();
    UpdateToolbar();
}

void TReportForm::BkgColorPickerDefaultSelect()
{
    BkgColorPicker->SetSelectionColor(clWindow);
    OptionsChange(BkgColorPicker);
}

void TReportForm::BkgImageEditEllipsisClick()
{
    QString fileName = BkgImageEdit->text();
    if (BrowseForOpenFile(fileName, QStringLiteral("Image files|*.gif;*.jpg;*.jpeg|All files|*.*"),
                          TranslateMessage(QStringLiteral("DocForm.ToolButtonImageBtn"), QStringLiteral("Select Image"))))
        BkgImageEdit->setText(fileName);
}

// ---- the field list ------------------------------------------------------------------------

TReportItemStyle* TReportForm::FindFieldStyle(const QString& name, bool create, bool add)
{
    TReport& report = *Report();
    if (TReportItemStyle* style = report.FindStyle(name)) {
        style->New = false;
        return style;
    }
    if (!create)
        return nullptr;
    TReportItemStyle* style = nullptr;
    if (add) {
        style = report.AddFieldStyle();
    } else {
        // A style of its own for a run's column, owned with the run's others.
        report.ColumnStyles.push_back(std::make_unique<TReportItemStyle>(&report));
        style = report.ColumnStyles.back().get();
    }
    style->Name = name;
    style->Enabled = true;
    style->New = true;
    return style;
}

void TReportForm::RefreshFieldStyles(TOracleQuery* query)
{
    TReport& report = *Report();
    if (query) {
        for (auto& style : report.FieldStyles)
            style->New = false;
        for (int i = query->FieldCount() - 1; i >= 0; --i) {
            TReportItemStyle* style = FindFieldStyle(UniqueColumnName(query, i), true, true);
            auto& styles = report.FieldStyles;
            const auto it = std::find_if(styles.begin(), styles.end(), [style](const auto& s) { return s.get() == style; });
            std::rotate(styles.begin(), it, it + 1);
            style->New = true;
        }
        auto& styles = report.FieldStyles;
        styles.erase(std::remove_if(styles.begin(), styles.end(), [](const auto& s) { return !s->New; }), styles.end());
        Modified = true;
    }
    layoutFieldRows();
}

void TReportForm::layoutFieldRows()
{
    if (!StyleGrid.built())
        return;
    TReport& report = *Report();
    const bool filling = fillingGrid_;
    fillingGrid_ = true;
    StyleGrid->SetRows(kFixedRows + int(report.FieldStyles.size()));
    for (size_t i = 0; i < report.FieldStyles.size(); ++i) {
        const int row = kFixedRows + 1 + int(i);
        // A row that held a fixed cell before starts clean.
        for (int col = 1; col <= 9; ++col)
            delete StyleGrid->takeItem(row - 1, col - 1);
        SetFixedCell(colItem, row);
        FillStyleGridRow(*report.FieldStyles[i], row);
    }
    fillingGrid_ = filling;
}

bool TReportForm::AutoUpdate()
{
    if (!autoUpdateTicked() || !GlobalSession() || !GlobalSession()->Connected())
        return false;
    AutoRefreshRun = true;
    ExecuteReport();
    AutoRefreshRun = false;
    return true;
}

void TReportForm::RefreshBtnClick()
{
    try {
        QString s = GetStatementText(false).trimmed();
        if (s.endsWith(QLatin1Char(';')))
            s.chop(1);
        if (SubstVars())
            SubstVars()->Substitute(s, Session, !IsCtrlDown());
        if (!ConnectReport(false))
            return;
        TStringList lines;
        lines.SetText(s);
        Query->SetSQL(lines);
        Query->Describe();
        RefreshFieldStyles(Query);
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        SetStatusText(QString(), message);
        ErrorMessageW(QString(), message);
    }
    AutoUpdate();
}

void TReportForm::DeleteAllFieldsMenuClick()
{
    TReport& report = *Report();
    if (!report.FieldStyles.empty())
        Modified = true;
    report.FieldStyles.clear();
    layoutFieldRows();
    AutoUpdate();
    UpdateToolbar();
}

void TReportForm::DeleteFieldMenuClick()
{
    const int row = StyleGrid->currentRow() + 1;
    TReport& report = *Report();
    if (row <= kFixedRows || row - kFixedRows > int(report.FieldStyles.size()))
        return;
    report.FieldStyles.erase(report.FieldStyles.begin() + (row - kFixedRows - 1));
    // A deletion the flag did not record would be lost at close without a
    // question.
    Modified = true;
    layoutFieldRows();
    AutoUpdate();
}

void TReportForm::GridPopupMenuPopup()
{
    RefreshFieldsMenu->setEnabled(RefreshBtn->isEnabled());
    DeleteAllFieldsMenu->setEnabled(!Report()->FieldStyles.empty());
    DeleteFieldMenu->setEnabled(StyleGrid->currentRow() + 1 > kFixedRows);
}

// ---- grid edits and styles -------------------------------------------------------------------

void TReportForm::StyleGridEndCellEdit()
{
    if (Loading || fillingGrid_)
        return;
    Modified = true;
    GridToReport();
    AutoUpdate();
    UpdateToolbar();
}

QString TReportForm::CustomRuleKey(int col, int row) const
{
    const TReport& report = *Report();
    const TReportItemStyle* style = nullptr;
    const TReportItemStyle* fixed[] = {report.Title.get(), report.Variables.get(), report.TabularTables.get(),
                                       report.FormTables.get(), report.DefaultField.get()};
    if (row >= 1 && row <= kFixedRows)
        style = fixed[row - 1];
    else if (row > kFixedRows && row - kFixedRows <= int(report.FieldStyles.size()))
        style = report.FieldStyles[size_t(row - kFixedRows - 1)].get();
    if (!style)
        return QString();
    return report.CustomRuleName(style, col == colHeader);
}

void TReportForm::StyleGridButtonClick(int col, int row)
{
    if (col == colDescription) {
        QString text = StyleCell(col, row);
        if (!ShowTextEditor(text, IsFixedCell(col, row), true))
            return;
        fillingGrid_ = true;
        SetStyleCell(col, row, text);
        fillingGrid_ = false;
        GridToReport();
        AutoUpdate();
        Modified = true;
        UpdateToolbar();
        return;
    }
    if (col != colStyle && col != colHeader)
        return;
    QString name = StyleCell(col, row);
    const QString key = CustomRuleKey(col, row);
    TReport& report = *Report();
    // The dialog works on a copy of the library headed by the cell's own
    // rule; only that one can change, and the library itself never does.
    TCSSLibrary working;
    working.CopyFrom(StyleLibrary(), false);
    TCSSItem* custom = working.Add(kCustom, true);
    if (const TCSSItem* own = report.StyleSheet.Find(key)) {
        custom->Assign(own);
        custom->Name = kCustom;
    }
    if (!working.Edit(name, true))
        return;
    fillingGrid_ = true;
    SetStyleCell(col, row, name);
    fillingGrid_ = false;
    if (name == kCustom) {
        TCSSItem* edited = working.Items(0);
        if (TCSSItem* existing = report.StyleSheet.Find(key)) {
            existing->Assign(edited);
            existing->Name = key;
        } else {
            report.StyleSheet.AddCopy(*edited)->Name = key;
        }
    }
    GridToReport();
    AutoUpdate();
    Modified = true;
    UpdateToolbar();
}

void TReportForm::EditBtnClick()
{
    if (!StyleLibrary().EditLibrary())
        return;
    Modified = true;
    StyleLibrary().SaveToFile();
    AutoUpdate();
    UpdateToolbar();
}

void TReportForm::PruneReportStyleSheet()
{
    TReport& report = *Report();
    // Items by their grid text, and the fixed items also by the block names
    // their rules are kept under.
    const int rows = StyleGrid.built() ? StyleGrid.built()->Rows() : kFixedRows + int(report.FieldStyles.size());
    QStringList items;
    for (int row = 1; row <= rows; ++row)
        items << StyleCell(colItem, row).toUpper();
    for (const char* block : {"Title", "Param", "Table", "Form", "Field"})
        items << QString::fromLatin1(block).toUpper();
    TCSSLibrary& sheet = report.StyleSheet;
    for (int i = sheet.Count() - 1; i >= 0; --i) {
        const QString name = sheet.Items(i)->Name;
        const int dash = name.indexOf(QLatin1Char('-'));
        const bool keep = name.startsWith(QLatin1Char('*')) && dash >= 0
            && items.contains(plat::upperCaseAZ(name.mid(dash + 1)));
        if (!keep)
            sheet.Delete(i);
    }
    for (int row = 1; row <= rows; ++row)
        for (int col : {colStyle, colHeader}) {
            const QString name = StyleCell(col, row).trimmed();
            if (name.isEmpty() || sheet.Find(name))
                continue;
            if (const TCSSItem* rule = StyleLibrary().Find(name))
                sheet.AddCopy(*rule);
        }
}

// ---- the lock ----------------------------------------------------------------------------------

void TReportForm::LockBtnClick()
{
    TReport& report = *Report();
    if (LockBtn->isChecked()) {
        if (report.IsLocked() && !(report.OwnerMayEdit() && !report.Username.isEmpty())) {
            const QString caption = TranslateMessageFmt(QStringLiteral("S-REPORTLOCKED"), QStringLiteral("Report is locked"), {});
            bool refused = false;
            if (report.LockMode == 1 && report.Connect && report.LockedPassword.isEmpty())
                refused = true;
            else
                refused = !LockPasswordMatches(report.LockedPassword, PasswordDialog(QString(), caption));
            if (refused) {
                const QSignalBlocker block(LockBtn);
                LockBtn->setChecked(false);
                return;
            }
        }
        if (TopPanel->height() <= 1 || VSplitter->sizes().value(0) <= 1) {
            const int open = qMax(2, height() / 3);
            VSplitter->setSizes({open, qMax(1, VSplitter->height() - open)});
        }
    } else {
        VSplitter->setSizes({1, qMax(1, VSplitter->height())});
    }
    const bool open = LockBtn->isChecked();
    if (VSplitter->count() > 1)
        VSplitter->handle(1)->setEnabled(open);
    PageControl->setEnabled(open);
    UpdateToolbar();
}
