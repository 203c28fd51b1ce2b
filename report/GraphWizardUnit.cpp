/*
 * Builds and runs the dialog in which the user sets up a chart. The constructor makes three
 * stacked pages in a fixed order, which later code relies on when it asks for a page by number. A
 * caller fills both lists with SetFields, shows the dialog through RunGraphWizard and reads the
 * answers with SelectedXName, CheckedFields and KindText. Those answers are worked out from the
 * widgets at the moment of the call, with no copy kept beside them. Moving on from the first page
 * also adjusts the Y fields and the legend option.
 */
#include "GraphWizardUnit.h"

#include "DravikForm.h"
#include "MessageBoxPresenter.h"
#include "ModalResult.h"
#include "VantrelMainUnit.h"

#include <QButtonGroup>
#include <algorithm>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// When set, it takes the place of the modal loop in RunGraphWizard: it gets the form and its
// return value becomes the modal result.
plat::ModalHook<int(TGraphWizardForm&)> GraphWizardRunner;

namespace {

// An entry's position here is the button's position in KindButtons: the constructor labels button
// i from kButtonTexts[i], and KindText turns checked button i into kButtonKinds[i]. Both tables
// must keep the same order, and their length must match the constructor's loop over eight buttons.
constexpr TGraphKind kButtonKinds[] = {TGraphKind::Bar,      TGraphKind::Line,      TGraphKind::Area,
                                       TGraphKind::Pie,      TGraphKind::Point,     TGraphKind::HorizBar,
                                       TGraphKind::HorizLine, TGraphKind::HorizArea};
const char* const kButtonTexts[] = {"Bar",   "Line",           "Area",            "Pie",
                                    "Point", "Horizontal bar", "Horizontal line", "Horizontal area"};

// Adds a page with a bold heading and hands its layout back through the reference for the caller
// to fill. Pages are numbered by the order of the calls, so a page put between the others would
// shift the widget(0), widget(1) and widget(2) lookups. The owner becomes the sheet's parent and
// deletes it.
QWidget* page(QStackedWidget* owner, const char* name, const char* heading, QVBoxLayout*& layout)
{
    auto* sheet = new QWidget(owner);
    sheet->setObjectName(QString::fromLatin1(name));
    layout = new QVBoxLayout(sheet);
    auto* label = new QLabel(QString::fromLatin1(heading), sheet);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    layout->addWidget(label);
    owner->addWidget(sheet);
    return sheet;
}

} // namespace

TGraphWizardForm::TGraphWizardForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GraphWizardForm"));
    setWindowTitle(QStringLiteral("Graph Wizard"));
    resize(420, 380);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    QVBoxLayout* xLayout = nullptr;
    page(PageControl, "XSheet", "Select field for the X axis", xLayout);
    XListBox = new QListWidget(PageControl->widget(0));
    XListBox->setObjectName(QStringLiteral("XListBox"));
    xLayout->addWidget(XListBox, 1);

    QVBoxLayout* yLayout = nullptr;
    page(PageControl, "YSheet", "Select data fields for the Y axis", yLayout);
    FieldListBox = new QListWidget(PageControl->widget(1));
    FieldListBox->setObjectName(QStringLiteral("FieldListBox"));
    yLayout->addWidget(FieldListBox, 1);

    QVBoxLayout* kindLayout = nullptr;
    QWidget* kindSheet = page(PageControl, "KindSheet", "Select graph type", kindLayout);
    auto* kinds = new QGridLayout;
    auto* group = new QButtonGroup(this);
    // Checking one kind unchecks the one before, and a click on the checked button cannot leave
    // the group empty. KindText relies on this when it stops at the first checked button.
    group->setExclusive(true);
    for (int i = 0; i < 8; ++i) {
        auto* b = new QToolButton(kindSheet);
        b->setObjectName(QStringLiteral("KindBtn%1").arg(i + 1));
        b->setText(QString::fromLatin1(kButtonTexts[i]));
        b->setToolTip(b->text());
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(b, i);
        // Four buttons to a row: i = 5, the horizontal bar, goes to row 5 / 4 = 1 and column 5 % 4
        // = 1.
        kinds->addWidget(b, i / 4, i % 4);
        KindButtons << b;
    }
    for (int column = 0; column < 4; ++column)
        kinds->setColumnStretch(column, 1);
    // A kind is checked from the start, so KindText has an answer even when the user finishes
    // without opening the third page.
    KindButtons[0]->setChecked(true);
    kindLayout->addLayout(kinds);
    auto* titleRow = new QHBoxLayout;
    auto* titleLabel = new QLabel(QStringLiteral("&Title"), kindSheet);
    TitleEdit = new QLineEdit(kindSheet);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    titleLabel->setBuddy(TitleEdit);
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(TitleEdit, 1);
    kindLayout->addLayout(titleRow);
    auto check = [&](const char* name, const char* text, bool on) {
        auto* c = new QCheckBox(QString::fromLatin1(text), kindSheet);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(on);
        kindLayout->addWidget(c);
        return c;
    };
    View3DCheck = check("View3DCheck", "&3D", true);
    LegendCheck = check("LegendCheck", "Show &legend", true);
    TemplateCheck = check("TemplateCheck", "Use template if available", true);
    InvertXCheck = check("InvertXCheck", "Invert X axis", false);
    auto* pointsRow = new QHBoxLayout;
    auto* pointsLabel = new QLabel(QStringLiteral("Points per page"), kindSheet);
    PointsEdit = new QSpinBox(kindSheet);
    PointsEdit->setObjectName(QStringLiteral("PointsEdit"));
    PointsEdit->setRange(0, 1000);
    pointsLabel->setBuddy(PointsEdit);
    pointsRow->addWidget(pointsLabel);
    pointsRow->addWidget(PointsEdit);
    pointsRow->addStretch(1);
    kindLayout->addLayout(pointsRow);
    kindLayout->addStretch(1);

    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto* buttons = new QHBoxLayout(BottomPanel);
    buttons->setContentsMargins(0, 6, 0, 0);
    auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), BottomPanel);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and the focused one
        // would then take over the Enter key. Turning this off leaves Enter to Finish, the default
        // button.
        b->setAutoDefault(false);
        return b;
    };
    PrevBtn = button("PrevBtn", "< &Previous");
    NextBtn = button("NextBtn", "&Next >");
    FinishBtn = button("FinishBtn", "&Finish");
    FinishBtn->setDefault(true);
    CancelBtn = button("CancelBtn", "&Cancel");
    buttons->addStretch(1);
    for (QPushButton* b : {PrevBtn, NextBtn, FinishBtn, CancelBtn})
        buttons->addWidget(b);
    layout->addWidget(BottomPanel);

    connect(PrevBtn, &QPushButton::clicked, this, &TGraphWizardForm::PrevBtnClick);
    connect(NextBtn, &QPushButton::clicked, this, &TGraphWizardForm::NextBtnClick);
    // The value given to done() becomes the result of exec(). Finish can be pressed on any page,
    // since updateButtons switches only Previous and Next.
    connect(FinishBtn, &QPushButton::clicked, this, [this] { done(plat::mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(plat::mrCancel); });
    connect(FieldListBox, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { FieldListBoxDblClick(FieldListBox->row(item)); });
    // Must come last: it uses the pages and buttons made above.
    FormCreate();
}

TGraphWizardForm::~TGraphWizardForm() = default;

void TGraphWizardForm::FormCreate()
{
    InitDialogForm(this, false);
    ApplyMainFont(this);
    PageControl->setCurrentIndex(0);
    updateButtons();
}

void TGraphWizardForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const int frame = frameGeometry().height() - geometry().height();
    const QWidget* kindSheet = PageControl->widget(2);
    setMinimumHeight(TemplateCheck->mapTo(kindSheet, QPoint(0, TemplateCheck->height())).y()
                     + BottomPanel->height() + frame + 20);
    setMinimumWidth(PointsEdit->mapTo(kindSheet, QPoint(0, 0)).x() + 2 * PointsEdit->width());
}

// Replaces the contents of both lists. Y fields are matched by their index and not by name, so of
// two columns with the same name only the one meant is checked. The X field is matched by its
// exact name: the first of several equal names is selected, and an empty or unknown name selects
// nothing.
void TGraphWizardForm::SetFields(const QStringList& names, const QString& xName, const TGraphFields& checked)
{
    XListBox->clear();
    FieldListBox->clear();
    for (int i = 0; i < names.size(); ++i) {
        auto* x = new QListWidgetItem(names[i], XListBox);
        x->setData(Qt::UserRole, i);
        auto* y = new QListWidgetItem(names[i], FieldListBox);
        y->setData(Qt::UserRole, i);
        y->setFlags(y->flags() | Qt::ItemIsUserCheckable);
        const bool on = std::any_of(checked.begin(), checked.end(), [&](const TGraphField& f) { return f.Index == i; });
        y->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    if (!xName.isEmpty()) {
        const QList<QListWidgetItem*> found = XListBox->findItems(xName, Qt::MatchExactly);
        if (!found.isEmpty())
            XListBox->setCurrentItem(found.first());
    }
}

void TGraphWizardForm::NextBtnClick()
{
    if (PageControl->currentIndex() == 0 && XListBox->currentItem() && XListBox->currentItem()->isSelected()) {
        // The X field is seldom a value of its own; a single match is the
        // usual case and then one series needs no legend.
        const QString xName = XListBox->currentItem()->text();
        // Counts the entries with the X field's name, whether or not they were checked. With the
        // columns Month, Sales and Costs and Month as X, the count is 1 and the legend goes off;
        // with no match or several it goes on. Either way this overrides an earlier setting of
        // LegendCheck.
        int unchecked = 0;
        for (int i = 0; i < FieldListBox->count(); ++i)
            if (FieldListBox->item(i)->text() == xName) {
                FieldListBox->item(i)->setCheckState(Qt::Unchecked);
                ++unchecked;
            }
        LegendCheck->setChecked(unchecked != 1);
    }
    // The bound is tested here too, because the method is public and a disabled button stops only
    // clicks.
    if (PageControl->currentIndex() < PageControl->count() - 1)
        PageControl->setCurrentIndex(PageControl->currentIndex() + 1);
    updateButtons();
}

void TGraphWizardForm::PrevBtnClick()
{
    if (PageControl->currentIndex() > 0)
        PageControl->setCurrentIndex(PageControl->currentIndex() - 1);
    updateButtons();
}

// Has to follow each change of page, as nothing listens to PageControl for it.
void TGraphWizardForm::updateButtons()
{
    PrevBtn->setEnabled(PageControl->currentIndex() > 0);
    NextBtn->setEnabled(PageControl->currentIndex() < PageControl->count() - 1);
}

// A row outside the list, such as -1, unchecks everything.
void TGraphWizardForm::FieldListBoxDblClick(int row)
{
    for (int i = 0; i < FieldListBox->count(); ++i)
        FieldListBox->item(i)->setCheckState(i == row ? Qt::Checked : Qt::Unchecked);
}

QString TGraphWizardForm::SelectedXName() const
{
    const QListWidgetItem* item = XListBox->currentItem();
    // An item can be current without being selected, so both are tested; an empty string means
    // that no X field was chosen.
    return item && item->isSelected() ? item->text() : QString();
}

// The fields come in list order, each with the column index that SetFields stored in the entry.
// The result is empty when nothing is checked.
TGraphFields TGraphWizardForm::CheckedFields() const
{
    TGraphFields fields;
    for (int i = 0; i < FieldListBox->count(); ++i) {
        const QListWidgetItem* item = FieldListBox->item(i);
        if (item->checkState() == Qt::Checked)
            fields.push_back({item->text(), item->data(Qt::UserRole).toInt()});
    }
    return fields;
}

QString TGraphWizardForm::KindText() const
{
    for (int i = 0; i < KindButtons.size(); ++i)
        if (KindButtons[i]->isChecked())
            return GraphKindText(kButtonKinds[i]);
    return GraphKindText(TGraphKind::Bar);
}

// The hook is asked before the unattended test, so an installed runner also answers in an
// unattended run.
int RunGraphWizard(TGraphWizardForm& form)
{
    if (GraphWizardRunner)
        return GraphWizardRunner(form);
    // Nobody can answer in an unattended run: it is a Cancel.
    if (plat::isUnattended())
        return plat::mrCancel;
    return form.exec();
}
