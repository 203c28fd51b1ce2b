/*
 * Builds the preferences dialog in code and moves option values between a preferences struct, the
 * controls and the settings store. The constructor creates the controls, lays them out and
 * translates them last. A caller fills them with LoadPreferences, runs the form through
 * RunQBPrefForm and, if it was accepted, reads them back with SavePreferences. Choices travel as
 * radio button positions, so the order of the captions in the constructor is part of the stored
 * format. WriteQBPreferences works from the struct alone and needs no dialog.
 */
#include "QBPreferencesDialog.h"

#include "QueryBuilderForm.h"

#include "DravikCommonMessages.h"
#include "EasyRegistry.h"
#include "Translations.h"
#include "WideUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// While a runner is set here it takes the place of exec() in RunQBPrefForm, so the form can be
// worked without a modal loop.
plat::ModalHook<int(TQBPrefForm&)> QBPrefFormRunner;

namespace {

// Builds a framed set of radio buttons whose ids are the positions in items. The second of three
// captions gets id 1, and in KeywordCaseGroup its object name is KeywordCaseGroup1.
QGroupBox* radioGroup(const char* name, const QString& caption, const QStringList& items, QWidget* parent)
{
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(group);
    // The button group is made a child of the box because ItemIndex and SetItemIndex are handed
    // only the box and find the group with findChild. With another parent they would get null, and
    // the choice would read as -1.
    auto* buttons = new QButtonGroup(group);
    buttons->setObjectName(QString::fromLatin1(name) + QStringLiteral("Buttons"));
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], group);
        radio->setObjectName(QString::fromLatin1(name) + QString::number(i));
        buttons->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch(1);
    return group;
}

QCheckBox* check(const char* name, const QString& caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

TQBPrefForm::TQBPrefForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("QBPrefForm"));
    setWindowTitle(QStringLiteral("Preferences"));
    auto* main = new QVBoxLayout(this);

    // The page added first becomes the current one, so the dialog opens on General even though the
    // tab bar is hidden.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->tabBar()->hide();
    GeneralSheet = new QWidget(PageControl);
    GeneralSheet->setObjectName(QStringLiteral("GeneralSheet"));
    SQLSyntaxSheet = new QWidget(PageControl);
    SQLSyntaxSheet->setObjectName(QStringLiteral("SQLSyntaxSheet"));
    PageControl->addTab(GeneralSheet, QStringLiteral("General"));
    PageControl->addTab(SQLSyntaxSheet, QStringLiteral("SQL Style"));
    main->addWidget(PageControl, 1);

    // The position of a caption is the number kept in the preferences: Lowercase 0, Uppercase 1,
    // Init Caps 2. Reordering this list, or the two-item lists below, would change the meaning of
    // values already saved.
    const QStringList cases{QStringLiteral("Lowercase"), QStringLiteral("Uppercase"), QStringLiteral("Init Caps")};
    KeywordCaseGroup = radioGroup("KeywordCaseGroup", QStringLiteral("Keyword case"), cases, GeneralSheet);
    ItemCaseGroup = radioGroup("ItemCaseGroup", QStringLiteral("Item case"), cases, GeneralSheet);
    KeywordGroup = radioGroup("KeywordGroup", QStringLiteral("Keyword alignment"),
                              {QStringLiteral("Left"), QStringLiteral("Right")}, GeneralSheet);
    CommaGroup = radioGroup("CommaGroup", QStringLiteral("Comma separator"),
                            {QStringLiteral("Before item"), QStringLiteral("After item")}, GeneralSheet);
    AndGroup = radioGroup("AndGroup", QStringLiteral("'AND' separator"),
                          {QStringLiteral("Before item"), QStringLiteral("After Item")}, GeneralSheet);
    TablePrefixCheck = check("TablePrefixCheck", QStringLiteral("Always prefix table with owner"), GeneralSheet);
    KeywordLineCheck = check("KeywordLineCheck", QStringLiteral("Keywords on separate line"), GeneralSheet);
    ItemLineCheck = check("ItemLineCheck", QStringLiteral("Single item per line"), GeneralSheet);
    AlwaysTablePropsCheck = check("AlwaysTablePropsCheck", QStringLiteral("Always show table property editor"),
                                  GeneralSheet);
    PartsOnPageCheck = check("PartsOnPageCheck", QStringLiteral("Display SQL parts on a single page"), GeneralSheet);
    ExternalBeautifierCheck = check("ExternalBeautifierCheck", QStringLiteral("Use external beautifier"), GeneralSheet);
    // No external beautifier is attached to this builder: the preference is
    // only carried along.
    ExternalBeautifierCheck->setVisible(false);
    Label1 = new QLabel(QStringLiteral("Right margin"), GeneralSheet);
    Label1->setObjectName(QStringLiteral("Label1"));
    MarginEdit = new QSpinBox(GeneralSheet);
    MarginEdit->setObjectName(QStringLiteral("MarginEdit"));
    // The spin box clamps what it is given, so a stored margin of 300 shows as 250 and is saved
    // back as 250.
    MarginEdit->setRange(0, 250);
    Label1->setBuddy(MarginEdit);

    // The controls already belong to GeneralSheet; the layouts only place them in three columns.
    // The column layouts are created without a parent and pass to the grid when they are added to
    // it.
    auto* grid = new QGridLayout(GeneralSheet);
    auto* left = new QVBoxLayout;
    left->addWidget(KeywordCaseGroup);
    left->addWidget(ItemCaseGroup);
    left->addWidget(ExternalBeautifierCheck);
    auto* middle = new QVBoxLayout;
    middle->addWidget(KeywordGroup);
    middle->addWidget(CommaGroup);
    middle->addWidget(AndGroup);
    auto* right = new QVBoxLayout;
    right->addWidget(TablePrefixCheck);
    right->addWidget(KeywordLineCheck);
    right->addWidget(ItemLineCheck);
    auto* margin = new QHBoxLayout;
    margin->addWidget(Label1);
    margin->addWidget(MarginEdit);
    margin->addStretch(1);
    right->addLayout(margin);
    right->addSpacing(12);
    right->addWidget(AlwaysTablePropsCheck);
    right->addWidget(PartsOnPageCheck);
    right->addStretch(1);
    grid->addLayout(left, 0, 0);
    grid->addLayout(middle, 0, 1);
    grid->addLayout(right, 0, 2);

    auto* buttonPanel = new QWidget(this);
    buttonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    auto* buttons = new QHBoxLayout(buttonPanel);
    OKButton = new QPushButton(QStringLiteral("&OK"), buttonPanel);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), buttonPanel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    HelpBtn = new QPushButton(QStringLiteral("&Help"), buttonPanel);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    // Stays hidden until SetPrefHelp supplies a help file and keyword, since HelpBtnClick has
    // nothing to open before that.
    HelpBtn->setVisible(false);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addSpacing(24);
    buttons->addWidget(HelpBtn);
    main->addWidget(buttonPanel);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, &TQBPrefForm::HelpBtnClick);

    // Translation comes after all controls exist, because the form is handed over as a whole. The
    // title is looked up separately under a key made from its capitals, WT-PREFERENCES for the
    // text set above, with the current title passed as the second argument.
    if (LanguageFile) {
        LanguageFile->TranslateForm(this);
        setWindowTitle(TranslateMessage(QStringLiteral("WT-") + UpperCaseAZ(windowTitle()), windowTitle()));
    }
    resize(749, 306);
}

// Gives the id of the checked button, which is its position in the group, or -1 when none is
// checked or the box holds no button group.
int TQBPrefForm::ItemIndex(QGroupBox* group)
{
    auto* buttons = group->findChild<QButtonGroup*>();
    return buttons ? buttons->checkedId() : -1;
}

// Checks the button whose id is index. Any other number, such as -1 or 2 in a two-item group,
// clears the whole group, and ItemIndex then returns -1.
void TQBPrefForm::SetItemIndex(QGroupBox* group, int index)
{
    auto* buttons = group->findChild<QButtonGroup*>();
    if (!buttons)
        return;
    if (QAbstractButton* button = buttons->button(index)) {
        button->setChecked(true);
        return;
    }
    // An index outside the items leaves none chosen.
    buttons->setExclusive(false);
    // An exclusive group refuses to uncheck its checked button, so exclusivity is switched off
    // around this loop and must be restored afterwards, or several items could be chosen at once.
    for (QAbstractButton* b : buttons->buttons())
        b->setChecked(false);
    buttons->setExclusive(true);
}

void TQBPrefForm::SetPrefHelp(const QString& helpFile, const QString& keyword)
{
    helpFile_ = helpFile;
    helpKeyword_ = keyword;
    HelpBtn->setVisible(true);
}

// Sets each control from its field. Values outside a control's range are not kept: a CommaPosition
// of 5 leaves both buttons off, and SavePreferences would then return -1 for it.
void TQBPrefForm::LoadPreferences(const TQBPreferences& p)
{
    PartsOnPageCheck->setChecked(p.PartsOnPage);
    AlwaysTablePropsCheck->setChecked(p.AlwaysTableProps);
    ExternalBeautifierCheck->setChecked(p.ExternalBeautifier);
    SetItemIndex(KeywordCaseGroup, p.KeywordCase);
    SetItemIndex(ItemCaseGroup, p.ItemCase);
    SetItemIndex(KeywordGroup, p.KeywordAlign);
    SetItemIndex(CommaGroup, p.CommaPosition);
    SetItemIndex(AndGroup, p.AndPosition);
    KeywordLineCheck->setChecked(p.KeywordPerLine);
    ItemLineCheck->setChecked(p.ItemPerLine);
    TablePrefixCheck->setChecked(p.TablePrefix);
    MarginEdit->setValue(p.Margin);
}

// Copies the control states into p without looking at how the dialog ended, so the caller must
// call it only after an accepted run. A group with nothing chosen yields -1. The hidden beautifier
// box is read too, which carries its loaded value through unchanged.
void TQBPrefForm::SavePreferences(TQBPreferences& p) const
{
    p.PartsOnPage = PartsOnPageCheck->isChecked();
    p.AlwaysTableProps = AlwaysTablePropsCheck->isChecked();
    p.ExternalBeautifier = ExternalBeautifierCheck->isChecked();
    p.KeywordCase = ItemIndex(KeywordCaseGroup);
    p.ItemCase = ItemIndex(ItemCaseGroup);
    p.KeywordAlign = ItemIndex(KeywordGroup);
    p.CommaPosition = ItemIndex(CommaGroup);
    p.AndPosition = ItemIndex(AndGroup);
    p.KeywordPerLine = KeywordLineCheck->isChecked();
    p.ItemPerLine = ItemLineCheck->isChecked();
    p.TablePrefix = TablePrefixCheck->isChecked();
    p.Margin = MarginEdit->value();
}

void TQBPrefForm::HelpBtnClick()
{
    ShowQBHelp(helpFile_, helpKeyword_);
}

// Stores each field as its own value under the given key. The root, company, product and section
// are set before the first write because together they determine where the values go.
void WriteQBPreferences(const QString& registryKey, const TQBPreferences& p)
{
    TRegistry registry;
    registry.SetRootSection(registryKey);
    registry.SetCompanyName(QString());
    registry.SetProductName(QString());
    registry.SetSection(QStringLiteral("Preferences"));
    auto writeBool = [&](const char* name, bool value) { registry.WriteValue(QString::fromLatin1(name), Variant(value)); };
    // The cast fixes the stored type at 32 bits. Numbers are written as they stand, without a
    // range check, so a choice of -1 is stored as -1.
    auto writeInt = [&](const char* name, int value) {
        registry.WriteValue(QString::fromLatin1(name), Variant(int32_t(value)));
    };
    writeBool("PartsOnPage", p.PartsOnPage);
    writeBool("AlwaysTableProps", p.AlwaysTableProps);
    writeBool("ExternalBeautifier", p.ExternalBeautifier);
    writeInt("KeywordCase", p.KeywordCase);
    writeInt("ItemCase", p.ItemCase);
    writeInt("KeywordAlign", p.KeywordAlign);
    writeInt("CommaPosition", p.CommaPosition);
    writeInt("AndPosition", p.AndPosition);
    writeBool("KeywordPerLine", p.KeywordPerLine);
    writeBool("ItemPerLine", p.ItemPerLine);
    writeBool("TablePrefix", p.TablePrefix);
    writeInt("Margin", p.Margin);
}

// Returns the dialog code, from the installed runner if there is one and otherwise from exec().
// The form stays with the caller, who can read its controls after this returns.
int RunQBPrefForm(TQBPrefForm& form)
{
    if (QBPrefFormRunner)
        return QBPrefFormRunner(form);
    return form.exec();
}

