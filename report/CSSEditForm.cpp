#include "CSSEditForm.h"

#include "DravikCommonMessages.h"
#include "DravikForm.h"
#include "MessageBoxPresenter.h"
#include "Translations.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFixedRows = kCSSPropertyCount;

struct NamedColor {
    const char* ident;
    TColor value;
};

// The colour identifiers offered in the drop-downs: the named colours, then
// the system colours, which resolve to the current palette.
const NamedColor kColorIdents[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},    {"clGreen", 0x008000},
    {"clOlive", 0x008080},      {"clNavy", 0x800000},      {"clPurple", 0x800080},
    {"clTeal", 0x808000},       {"clGray", 0x808080},      {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},        {"clLime", 0x00FF00},      {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},   {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},      {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},      {"clMedGray", 0xA4A0A0},
    {"clActiveCaption", clActiveCaption}, {"clBtnFace", clBtnFace}, {"clBtnText", clBtnText},
    {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText}, {"clWindow", clWindow},
    {"clWindowText", clWindowText}, {"clGrayText", clGrayText},
};

// Drop-downs with the row's choices for the value cells of the fixed rows.
class ValueDelegate : public QStyledItemDelegate {
public:
    explicit ValueDelegate(TCSSEditForm* form) : QStyledItemDelegate(form), form_(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        if (index.column() != 1 || index.row() >= kFixedRows)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("GridCombo"));
        box->setEditable(true);
        box->addItems(form_->RowChoices(index.row()));
        box->setMaxVisibleItems(10);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->completer()->setCompletionMode(QCompleter::InlineCompletion);
        box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setEditText(index.data().toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TCSSEditForm* form_;
};

QToolButton* makeSpeedButton(QWidget* parent, const char* name, const char* hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QLatin1String(hint));
    b->setText(QLatin1String(hint));
    b->setAutoRaise(true);
    return b;
}

QString normalName(const QString& name)
{
    QString s = name.toLower();
    s.replace(QLatin1Char('-'), QLatin1Char(' '));
    return s.trimmed();
}

} // namespace

TCSSEditForm::TCSSEditForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CSSEditForm"));
    setWindowTitle(QStringLiteral("Style Editor"));
    resize(331, 550);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    ListBox = new QListWidget(top);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    NameEdit = new QLineEdit(top);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    AddBtn = makeSpeedButton(top, "AddBtn", "Add item");
    DeleteBtn = makeSpeedButton(top, "DeleteBtn", "Delete item");
    CopyBtn = makeSpeedButton(top, "CopyBtn", "Copy");
    PasteBtn = makeSpeedButton(top, "PasteBtn", "Paste");
    Bevel = new QFrame(top);
    Bevel->setObjectName(QStringLiteral("Bevel"));
    Bevel->setFrameShape(QFrame::VLine);
    Bevel->setFrameShadow(QFrame::Sunken);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(ListBox, 1);
    left->addWidget(NameEdit);
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QToolButton* b : {AddBtn, DeleteBtn, CopyBtn, PasteBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 4, 4, 4);
    topLayout->setSpacing(4);
    topLayout->addLayout(left, 1);
    topLayout->addSpacing(4);
    topLayout->addWidget(Bevel);
    topLayout->addLayout(buttons);

    Grid = new QTableWidget(kFixedRows, 2, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    Grid->verticalHeader()->hide();
    // Compact rows, so that the twelve properties show without scrolling.
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    Grid->setItemDelegate(new ValueDelegate(this));

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("ButtonPanel"));
    OKButton = new QPushButton(QStringLiteral("&OK"), bottom);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), bottom);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    HelpBtn = new QPushButton(QStringLiteral("&Help"), bottom);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 8, 4, 8);
    bottomLayout->addStretch();
    bottomLayout->addWidget(OKButton);
    bottomLayout->addWidget(CancelButton);
    bottomLayout->addWidget(HelpBtn);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(top, 2);
    main->addWidget(Grid, 3);
    main->addWidget(bottom);

    connect(OKButton, &QPushButton::clicked, this, [this] { done(plat::mrOk); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(plat::mrCancel); });
    connect(ListBox, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(); });
    connect(NameEdit, &QLineEdit::textEdited, this, [this] { NameEditChange(); });
    connect(AddBtn, &QToolButton::clicked, this, [this] { AddBtnClick(); });
    connect(DeleteBtn, &QToolButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(CopyBtn, &QToolButton::clicked, this, [this] { CopyBtnClick(); });
    connect(PasteBtn, &QToolButton::clicked, this, [this] { PasteBtnClick(); });
    connect(Grid, &QTableWidget::itemChanged, this, [this] {
        if (!showing_)
            GridCellEdit();
    });
    Grid->installEventFilter(this);
    connect(Grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        if (section == 0)
            FitLastColumn();
    });

    FormCreate();
}

void TCSSEditForm::FormCreate()
{
    setFont(DravikForm().MainFont);
    if (LanguageFile) {
        LanguageFile->TranslateForm(this);
        Grid->setHorizontalHeaderLabels({TranslateMessage(QStringLiteral("GH-PROPERTY"), QStringLiteral("Property")),
                                         TranslateMessage(QStringLiteral("GH-VALUE"), QStringLiteral("Value"))});
        setWindowTitle(TranslateMessage(QStringLiteral("WT-STYLE EDITOR"), QStringLiteral("Style Editor")));
    }
    showing_ = true;
    for (int row = 0; row < kFixedRows; ++row) {
        auto* name = new QTableWidgetItem(QLatin1String(CSSProperties[row].Name));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        Grid->setItem(row, 0, name);
        Grid->setItem(row, 1, new QTableWidgetItem);
    }
    showing_ = false;
    ClearGrid();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TCSSEditForm::FormActivate()
{
    if (!DravikForm().HelpFile.isEmpty())
        setMinimumWidth(4 * OKButton->width());
    HelpBtn->setVisible(true);
}

void TCSSEditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
    FitLastColumn();
}

void TCSSEditForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FitLastColumn();
}

bool TCSSEditForm::eventFilter(QObject* watched, QEvent* event)
{
    // Down on the last row inserts a row for a further property.
    if (watched == Grid && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && Grid->currentRow() == Grid->rowCount() - 1) {
        TCSSItem* rule = SelectedRule();
        if (rule && !IsReadOnly(rule)) {
            const int row = Grid->rowCount();
            SetGridValue(row, QString(), QString());
            Grid->setCurrentCell(row, 0);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TCSSEditForm::FitLastColumn()
{
    const int rest = Grid->viewport()->width() - Grid->columnWidth(0);
    if (rest > 20)
        Grid->setColumnWidth(1, rest);
}

void TCSSEditForm::ClearGrid()
{
    const bool was = showing_;
    showing_ = true;
    Grid->setRowCount(kFixedRows);
    for (int row = 0; row < kFixedRows; ++row)
        Grid->item(row, 1)->setText(QString());
    Grid->setCurrentCell(0, 1);
    showing_ = was;
}

void TCSSEditForm::SetSheet(TCSSLibrary* sheet, bool selectMode)
{
    sheet_ = sheet;
    selectMode_ = selectMode;
    NameEdit->setVisible(!selectMode);
    ListBox->clear();
    if (sheet_)
        for (int i = 0; i < sheet_->Count(); ++i)
            ListBox->addItem(sheet_->Items(i)->Name);
    UpdateControls();
}

TCSSItem* TCSSEditForm::SelectedRule() const
{
    return sheet_ ? sheet_->Items(ListBox->currentRow()) : nullptr;
}

bool TCSSEditForm::IsReadOnly(const TCSSItem* rule) const
{
    return selectMode_ && rule && rule->Name != QLatin1String("Custom...");
}

void TCSSEditForm::SelectRule(int index)
{
    if (ListBox->currentRow() == index)
        ListBoxClick();
    else
        ListBox->setCurrentRow(index);
}

void TCSSEditForm::ListBoxClick()
{
    ShowRule(SelectedRule());
}

void TCSSEditForm::ShowRule(TCSSItem* rule)
{
    showing_ = true;
    ClearGrid();
    NameEdit->setText(rule ? rule->Name : QString());
    if (rule) {
        for (int i = 0; i < rule->Lines.Count(); ++i) {
            const QString& line = rule->Lines[i];
            const auto colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString name = line.left(colon).trimmed();
            const QString value = line.mid(colon + 1).trimmed();
            int row = -1;
            for (int r = 0; r < Grid->rowCount(); ++r)
                if (normalName(Grid->item(r, 0)->text()) == normalName(name)) {
                    row = r;
                    break;
                }
            if (row < 0) {
                row = Grid->rowCount();
                Grid->setRowCount(row + 1);
                QString shown = name;
                shown.replace(QLatin1Char('-'), QLatin1Char(' '));
                Grid->setItem(row, 0, new QTableWidgetItem(shown));
                Grid->setItem(row, 1, new QTableWidgetItem);
            }
            Grid->item(row, 1)->setText(CSSValueToGrid(value));
        }
    }
    const bool readOnly = IsReadOnly(rule);
    Grid->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
    QPalette pal = Grid->palette();
    pal.setColor(QPalette::Base, readOnly ? DravikForm().ReadOnlyCellColor : palette().color(QPalette::Base));
    Grid->setPalette(pal);
    Grid->setStyleSheet(readOnly ? QStringLiteral("QTableWidget { gridline-color: %1; }")
                                       .arg(DravikForm().ReadOnlyLineColor.name())
                                 : QStringLiteral("QTableWidget { gridline-color: black; }"));
    showing_ = false;
    UpdateControls();
}

void TCSSEditForm::UpdateControls()
{
    TCSSItem* rule = SelectedRule();
    const bool editable = rule && !IsReadOnly(rule);
    NameEdit->setReadOnly(!editable || selectMode_);
    Grid->setEnabled(rule != nullptr);
    AddBtn->setEnabled(!selectMode_);
    DeleteBtn->setEnabled(editable && !selectMode_);
    CopyBtn->setEnabled(rule != nullptr);
    PasteBtn->setEnabled(editable);
}

void TCSSEditForm::NameEditChange()
{
    if (showing_)
        return;
    TCSSItem* rule = SelectedRule();
    if (!rule || IsReadOnly(rule))
        return;
    rule->Name = NameEdit->text();
    ListBox->currentItem()->setText(rule->Name);
}

void TCSSEditForm::AddBtnClick()
{
    if (!sheet_ || selectMode_)
        return;
    sheet_->Add(QStringLiteral("new"));
    ListBox->addItem(QStringLiteral("new"));
    SelectRule(ListBox->count() - 1);
}

void TCSSEditForm::DeleteBtnClick()
{
    TCSSItem* rule = SelectedRule();
    if (!rule || selectMode_ || IsReadOnly(rule))
        return;
    const int index = ListBox->currentRow();
    showing_ = true;
    sheet_->Delete(index);
    delete ListBox->takeItem(index);
    showing_ = false;
    SelectRule(std::min(index, ListBox->count() - 1));
}

void TCSSEditForm::CopyBtnClick()
{
    if (TCSSItem* rule = SelectedRule())
        QApplication::clipboard()->setText(rule->GetBodyText());
}

void TCSSEditForm::PasteBtnClick()
{
    TCSSItem* rule = SelectedRule();
    const QString text = QApplication::clipboard()->text().trimmed();
    if (!rule || IsReadOnly(rule) || text.isEmpty())
        return;
    if (rule->SetBodyText(text))
        ShowRule(rule);
}

void TCSSEditForm::GridCellEdit()
{
    TCSSItem* rule = SelectedRule();
    if (!rule || IsReadOnly(rule))
        return;
    rule->Lines.Clear();
    for (int row = 0; row < Grid->rowCount(); ++row) {
        const QTableWidgetItem* nameItem = Grid->item(row, 0);
        const QTableWidgetItem* valueItem = Grid->item(row, 1);
        if (!nameItem || !valueItem)
            continue;
        QString name = nameItem->text().trimmed();
        const QString value = valueItem->text().trimmed();
        if (name.isEmpty() || value.isEmpty())
            continue;
        name.replace(QLatin1Char(' '), QLatin1Char('-'));
        rule->Lines.Add(name + QStringLiteral(": ") + GridValueToCSS(value) + QLatin1Char(';'));
    }
}

void TCSSEditForm::SetGridValue(int row, const QString& name, const QString& value)
{
    if (row >= Grid->rowCount()) {
        showing_ = true;
        const int from = Grid->rowCount();
        Grid->setRowCount(row + 1);
        for (int r = from; r <= row; ++r) {
            Grid->setItem(r, 0, new QTableWidgetItem);
            Grid->setItem(r, 1, new QTableWidgetItem);
        }
        showing_ = false;
    }
    // Names of the fixed rows are not the user's to change.
    if (row >= kFixedRows && !name.isNull())
        Grid->item(row, 0)->setText(name);
    Grid->item(row, 1)->setText(value);
}

QStringList TCSSEditForm::RowChoices(int row)
{
    if (row < 0 || row >= kFixedRows)
        return {};
    const QString choices = QLatin1String(CSSProperties[row].Choices);
    if (choices == QLatin1String("C"))
        return ColorList();
    if (choices == QLatin1String("F"))
        return FontList();
    return choices.split(QLatin1Char(','));
}

const QStringList& TCSSEditForm::ColorList()
{
    if (colorList_.isEmpty())
        for (const NamedColor& c : kColorIdents) {
            QString ident = QLatin1String(c.ident);
            if (ident.startsWith(QLatin1String("cl")))
                ident = ident.mid(2);
            colorList_.append(ColorToHTML(c.value) + QStringLiteral("  ") + ident);
        }
    return colorList_;
}

const QStringList& TCSSEditForm::FontList()
{
    if (fontList_.isEmpty())
        fontList_ = QFontDatabase::families();
    return fontList_;
}

// --- TCSSLibrary::Edit ---

bool TCSSLibrary::EditLibrary()
{
    QString name;
    return Edit(name, false);
}

bool TCSSLibrary::Edit(QString& name, bool selectMode)
{
    TCSSLibrary copy;
    copy.CopyFrom(*this, false);
    auto form = std::make_unique<TCSSEditForm>();
    form->SetSheet(&copy, selectMode);

    int selected = -1;
    for (int i = 0; i < copy.Count(); ++i)
        if (copy.Items(i)->Name == LastShownCSSName())
            selected = i;
    if (const TCSSItem* given = copy.Find(name))
        selected = copy.IndexOf(given);
    form->SelectRule(selected);

    plat::MessageBoxRequest request;
    request.title = form->windowTitle();
    request.kind = plat::MessageKind::Custom;
    request.buttons = {plat::mrOk, plat::mrCancel};
    request.defaultButton = plat::mrCancel;
    request.cancelButton = plat::mrCancel;
    request.dialog = form.get();
    const bool ok = plat::showMessageBox(request) == plat::mrOk;
    if (ok) {
        name = form->NameEdit->text();
        CopyFrom(copy, false);
    }
    LastShownCSSName() = form->NameEdit->text();
    return ok;
}
