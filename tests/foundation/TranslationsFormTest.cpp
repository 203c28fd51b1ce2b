// A fixture form translated from a language file and put back to English,
// harvested into an empty file, and given a font.
#include "Translations.h"

#include "Component.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QString fixturePath(const QString& name)
{
    return qztest::sourceDir() + QStringLiteral("/tests/fixtures/") + name;
}

// One widget of each kind the translation knows, placed by geometry like a
// dialog of fixed layout; its form key is "FixtureForm".
class TFixtureForm : public QWidget {
public:
    TFixtureForm()
    {
        // The class name the language files know the form by.
        setProperty("formClass", QStringLiteral("TFixtureForm"));
        setObjectName(QStringLiteral("FixtureForm"));
        setWindowTitle(QStringLiteral("Fixture"));
        resize(400, 300);
        menuBar = new QMenuBar(this);
        menuBar->setObjectName(QStringLiteral("MainMenu"));
        QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
        file->setObjectName(QStringLiteral("FileMenu"));
        file->addAction(QStringLiteral("&Open"))->setObjectName(QStringLiteral("OpenItem"));
        file->addSeparator()->setObjectName(QStringLiteral("Sep"));
        QMenu* recent = file->addMenu(QStringLiteral("Recent"));
        recent->setObjectName(QStringLiteral("RecentMenu"));
        recent->addAction(QStringLiteral("Last"))->setObjectName(QStringLiteral("LastItem"));
        popup = new QMenu(this);
        popup->setObjectName(QStringLiteral("EditPopup"));
        popup->addAction(QStringLiteral("Copy"))->setObjectName(QStringLiteral("CopyItem"));
        auto* direct = new QAction(QStringLiteral("Direct"), this);
        direct->setObjectName(QStringLiteral("DirectAction"));

        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("NameEdit"));
        edit->setGeometry(120, 40, 150, 30);
        label = new QLabel(QStringLiteral("&Name:"), this);
        label->setObjectName(QStringLiteral("NameLabel"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(100, 10, 15, 10);
        label->setBuddy(edit);
        ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setObjectName(QStringLiteral("OkBtn"));
        ok->setToolTip(QStringLiteral("Accept"));
        kind = new QComboBox(this);
        kind->setObjectName(QStringLiteral("KindCombo"));
        kind->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        kind->setCurrentIndex(1);
        keep = new QComboBox(this);
        keep->setObjectName(QStringLiteral("KeepCombo"));
        keep->addItems({QStringLiteral("Left"), QStringLiteral("Right")});
        plat::setTag(keep, 991);
        frame = new QGroupBox(QStringLiteral("Frame"), this);
        frame->setObjectName(QStringLiteral("Frame"));
        plat::setTag(frame, 990);
        check = new QCheckBox(QStringLiteral("Check"), frame);
        check->setObjectName(QStringLiteral("FrameCheck"));
        check->setGeometry(5, 20, 10, 20);
        dash = new QLabel(QStringLiteral("-"), this);
        dash->setObjectName(QStringLiteral("Dash"));
        pages = new QTabWidget(this);
        pages->setObjectName(QStringLiteral("Pages"));
        auto* general = new QWidget;
        general->setObjectName(QStringLiteral("GeneralPage"));
        pages->addTab(general, QStringLiteral("General"));
        tabs = new QTabBar(this);
        tabs->setObjectName(QStringLiteral("ModeTabs"));
        tabs->addTab(QStringLiteral("A"));
        tabs->addTab(QStringLiteral("B"));
        auto* hidden = new QLabel(QStringLiteral("internal"), this);
        hidden->setObjectName(QStringLiteral("_internal"));
    }

    QMenuBar* menuBar;
    QMenu* popup;
    QLineEdit* edit;
    QLabel* label;
    QPushButton* ok;
    QComboBox* kind;
    QComboBox* keep;
    QGroupBox* frame;
    QCheckBox* check;
    QLabel* dash;
    QTabWidget* pages;
    QTabBar* tabs;

    QAction* action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }
};

QStringList comboItems(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

QStringList tabTexts(QTabBar* t)
{
    QStringList out;
    for (int i = 0; i < t->count(); ++i)
        out << t->tabText(i);
    return out;
}

} // namespace

TEST(FormTranslation, TranslatesByFormKeyAndNameAndRestoresTheEnglishTexts)
{
    TLanguageFile file;
    ASSERT_TRUE(file.LoadFromFile(fixturePath(QStringLiteral("lang/fixture-de.txt"))));
    TFixtureForm form;
    EXPECT_EQ(FormKeyOf(&form), "FixtureForm");
    ASSERT_TRUE(file.TranslateForm(&form));

    EXPECT_EQ(form.label->text(), QStringLiteral("&Name (de):"));
    EXPECT_EQ(form.ok->text(), QStringLiteral("Gut"));
    EXPECT_EQ(form.ok->toolTip(), QStringLiteral("Annehmen"));
    EXPECT_EQ(comboItems(form.kind), (QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei")}));
    EXPECT_EQ(form.kind->currentIndex(), 1);
    EXPECT_EQ(comboItems(form.keep), (QStringList{QStringLiteral("Left"), QStringLiteral("Right")})); // Tag 991
    EXPECT_EQ(form.frame->title(), QStringLiteral("Frame"));                                          // Tag 990
    EXPECT_EQ(form.check->text(), QString::fromUtf8("Prüfen"));                                       // ... but not its children
    EXPECT_EQ(form.pages->tabText(0), QStringLiteral("Allgemein"));
    EXPECT_EQ(tabTexts(form.tabs), (QStringList{QStringLiteral("A"), QStringLiteral("B")})); // three lines for two: English
    EXPECT_EQ(form.findChild<QMenu*>(QStringLiteral("FileMenu"))->title(), QStringLiteral("&Datei"));
    EXPECT_EQ(form.action("OpenItem")->text(), QString::fromUtf8("Ö&ffnen"));
    EXPECT_EQ(form.action("LastItem")->text(), QStringLiteral("Letzte")); // FileMenu.RecentMenu.LastItem
    EXPECT_EQ(form.action("CopyItem")->text(), QStringLiteral("Kopieren"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Fixture")); // titles go by "WT-" ids

    file.RestoreOriginalTexts(&form);
    EXPECT_FALSE(ForceOriginalTexts);
    EXPECT_EQ(form.label->text(), QStringLiteral("&Name:"));
    EXPECT_EQ(form.ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(form.ok->toolTip(), QStringLiteral("Accept"));
    EXPECT_EQ(comboItems(form.kind), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_EQ(form.check->text(), QStringLiteral("Check"));
    EXPECT_EQ(form.action("OpenItem")->text(), QStringLiteral("&Open"));
    EXPECT_EQ(form.action("CopyItem")->text(), QStringLiteral("Copy"));
}

// A part of a form built after the form was translated gets the same texts
// as if it had been there; the rest of the form is left alone.
TEST(FormTranslation, APartOfTheFormIsTranslatedAsTheForms)
{
    TLanguageFile file;
    ASSERT_TRUE(file.LoadFromFile(fixturePath(QStringLiteral("lang/fixture-de.txt"))));
    TFixtureForm form;
    ASSERT_TRUE(file.TranslateComponents(&form, form.frame));
    ASSERT_TRUE(file.TranslateComponents(&form, form.popup));
    EXPECT_EQ(form.check->text(), QString::fromUtf8("Prüfen"));
    EXPECT_EQ(form.frame->title(), QStringLiteral("Frame")); // Tag 990
    EXPECT_EQ(form.action("CopyItem")->text(), QStringLiteral("Kopieren"));
    EXPECT_EQ(form.label->text(), QStringLiteral("&Name:"));
    EXPECT_EQ(form.action("OpenItem")->text(), QStringLiteral("&Open"));
    EXPECT_FALSE(file.TranslateComponents(&form, nullptr));
}

TEST(FormTranslation, HarvestCollectsTheFormsTexts)
{
    TLanguageFile file;
    {
        TFixtureForm form;
        ASSERT_TRUE(file.HarvestForm(&form, false));
    }
    struct Row {
        const char* name;
        const char* parent;
        const char* kind;
        const char* caption;
        const char* hint;
        const char* items;
    };
    const Row rows[] = {
        {"", "", "Form", "", "", ""},
        {"FileMenu", "MainMenu", "MenuItem", "&File", "", ""},
        {"FileMenu.OpenItem", "MainMenu", "MenuItem", "&Open", "", ""},
        {"FileMenu.RecentMenu", "MainMenu", "MenuItem", "Recent", "", ""},
        {"FileMenu.RecentMenu.LastItem", "MainMenu", "MenuItem", "Last", "", ""},
        {"CopyItem", "EditPopup", "MenuItem", "Copy", "", ""},
        {"NameLabel", "", "Label", "&Name:", "", ""},
        {"OkBtn", "", "Button", "OK", "Accept", ""},
        {"KindCombo", "", "ComboBox", "", "", "One\r\nTwo\r\n"},
        {"FrameCheck", "Frame", "CheckBox", "Check", "", ""},
        {"GeneralPage", "Pages", "TabSheet", "General", "", ""},
        {"ModeTabs", "", "TabControl", "", "", "A\r\nB\r\n"},
    };
    ASSERT_EQ(file.Count(), int(std::size(rows)));
    for (int i = 0; i < file.Count(); ++i) {
        const TTranslateItem* item = file.GetItem(i);
        const Row& r = rows[i];
        EXPECT_EQ(item->FormKey, "FixtureForm");
        EXPECT_EQ(item->Name, QByteArray(r.name)) << i;
        EXPECT_EQ(item->ParentName, QByteArray(r.parent)) << r.name;
        EXPECT_EQ(item->Kind, QByteArray(r.kind)) << r.name;
        EXPECT_EQ(item->Caption, QByteArray(r.caption)) << r.name;
        EXPECT_EQ(item->Hint, QByteArray(r.hint)) << r.name;
        EXPECT_EQ(item->Items, QByteArray(r.items)) << r.name;
        EXPECT_TRUE(item->Used);
    }
    EXPECT_EQ(file.GetItem(0)->FormCaption, "Fixture");

    // A second harvest refreshes the English texts and keeps translations.
    file.FindItem("FixtureForm", "OkBtn")->TranslatedCaption = "Gut";
    file.SetUsedFlags(false);
    auto* form = new TFixtureForm;
    form->ok->setText(QStringLiteral("Okay"));
    ASSERT_TRUE(file.HarvestForm(form, true)); // frees the form
    EXPECT_EQ(file.Count(), int(std::size(rows)));
    EXPECT_EQ(file.FindItem("FixtureForm", "OkBtn")->Caption, "Okay");
    EXPECT_EQ(file.FindItem("FixtureForm", "OkBtn")->TranslatedCaption, "Gut");
    EXPECT_EQ(file.CountUsed(false), 0);
}

TEST(FormTranslation, ApplyFormFontTranslatesAndWidensFreelyPlacedControls)
{
    CreateLanguageFile();
    ASSERT_TRUE(LanguageFile->LoadFromFile(fixturePath(QStringLiteral("lang/fixture-de.txt"))));
    TFixtureForm form;
    QLabel* centred = new QLabel(QStringLiteral("A centred caption"), &form);
    centred->setAlignment(Qt::AlignHCenter);
    centred->setGeometry(10, 200, 20, 10);
    auto* laidOutHost = new QWidget(&form);
    auto* layout = new QVBoxLayout(laidOutHost);
    QLabel* inLayout = new QLabel(QStringLiteral("A label in a layout"), laidOutHost);
    layout->addWidget(inLayout);
    QLabel* left = new QLabel(QStringLiteral("Left aligned label text"), &form);
    left->setGeometry(10, 230, 20, 5);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    const QRect rightBefore = form.label->geometry();
    ApplyFormFont(&form, font);

    EXPECT_EQ(form.font().pointSize(), 12);
    EXPECT_EQ(form.ok->text(), QStringLiteral("Gut")); // translated first
    const QFontMetrics fm(form.label->font());
    // The right-justified label grows to the left, keeps its right edge and
    // is centred on its buddy.
    EXPECT_EQ(form.label->geometry().right(), rightBefore.right());
    EXPECT_GE(form.label->width(), fm.horizontalAdvance(QStringLiteral("Name (de):")));
    EXPECT_GE(form.label->height(), fm.height());
    EXPECT_EQ(form.label->y(), form.edit->y() + (form.edit->height() - form.label->height()) / 2);
    EXPECT_EQ(centred->width(), 20); // centred labels keep their width
    EXPECT_EQ(left->x(), 10);
    EXPECT_GE(left->width(), QFontMetrics(left->font()).horizontalAdvance(left->text()));
    EXPECT_GE(form.check->width(), QFontMetrics(form.check->font()).horizontalAdvance(QString::fromUtf8(" Prüfen")) + 17);
    Q_UNUSED(inLayout);

    // Tag 99: not centred on the buddy.
    TFixtureForm other;
    plat::setTag(other.label, 99);
    const int top = other.label->y();
    ApplyFormFont(&other, font);
    EXPECT_EQ(other.label->y(), top);
    FreeLanguageFile();
    EXPECT_EQ(LanguageFile, nullptr);
}

TEST(FormTranslation, AFontTextGivesTheFormItsColourAndCharacterSet)
{
    // Red (colour values are blue-green-red), the Greek character set.
    TFixtureForm form;
    QFont own = form.font();
    own.setPointSize(31);
    form.edit->setFont(own); // its own font, of the form's family
    ApplyFormFontText(&form, "\"DejaVu Sans\", 12, 255, 161, \"B\"");
    EXPECT_EQ(form.font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(form.font().pointSize(), 12);
    EXPECT_TRUE(form.font().bold());
    for (QWidget* w : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.label), static_cast<QWidget*>(form.ok)})
        EXPECT_EQ(w->palette().color(QPalette::WindowText), QColor(Qt::red)) << qPrintable(w->objectName());
    EXPECT_EQ(form.edit->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(form.property(kFontCharsetProperty).toInt(), 161);
    EXPECT_EQ(form.edit->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(form.edit->property(kFontCharsetProperty).toInt(), 161);

    // The window text colour leaves the theme's colours alone.
    TFixtureForm plain;
    const QColor themed = plain.palette().color(QPalette::WindowText);
    ApplyFormFontText(&plain, "\"DejaVu Sans\", 9, -16777208, 0, \"\"");
    EXPECT_EQ(plain.palette().color(QPalette::WindowText), themed);
    EXPECT_FALSE(plain.testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(plain.property(kFontCharsetProperty).toInt(), 0);
}
