// The property dialog and a table's properties: values written back on OK,
// the alias checked for clashes, and a new alias rewriting its qualifiers.

#include "QBForeignKeyDialog.h"
#include "QBPropertyDialog.h"
#include "QBTestSupport.h"
#include "QBWindowStandIn.h"

#include "Translations.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using qbtest::StandInWindow;

// A ScopedPropFormRunner stands in for the user: while it lives, its callback receives each
// property form, edits the grid and returns the dialog result. Grid rows follow the order of the
// property list, and column 1 holds the values. One test calls EditProperties directly and another
// only builds the dialogs to read their captions. The fixture tests open the dialog from a table
// box of the diagram and then compare the builder's parts, so a new alias is followed from the
// grid into the clauses.
TEST(QBPropertyDialog, OnlyChangedEditableValuesAreWrittenBack)
{
    TPropertyList props;
    AddProperty(props, QStringLiteral("Alias"), true, QStringLiteral("e"));
    // Added second and with false, so it becomes row 1 of the grid and is read-only.
    AddProperty(props, QStringLiteral("Name"), false, QStringLiteral("emp"));
    {
        ScopedPropFormRunner runner([](TPropForm& form) {
            // The read-only row is shaded and cannot be edited.
            EXPECT_FALSE(form.Grid->item(1, 1)->flags() & Qt::ItemIsEditable);
            EXPECT_TRUE(form.Grid->item(0, 1)->flags() & Qt::ItemIsEditable);
            EXPECT_NE(form.Grid->item(1, 1)->background(), form.Grid->item(0, 1)->background());
            form.Grid->item(0, 1)->setText(QStringLiteral("x"));
            // Setting the text from code works despite the missing editable flag, so the cell
            // really holds "other" and the values checked afterwards show that it was not written
            // back.
            form.Grid->item(1, 1)->setText(QStringLiteral("other"));
            return int(QDialog::Accepted);
        });
        EXPECT_TRUE(EditProperties(props, nullptr, QStringLiteral("emp")));
    }
    EXPECT_TRUE(PropertiesChanged());
    EXPECT_EQ(props.Values, (QStringList{"x", "emp"}));
    {
        ScopedPropFormRunner runner([](TPropForm& form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Properties"));
            form.Grid->item(0, 1)->setText(QStringLiteral("y"));
            return int(QDialog::Rejected);
        });
        // With no name passed the window title is plain "Properties".
        EXPECT_FALSE(EditProperties(props, nullptr, QString()));
    }
    // The flag describes the latest run: the accepted edit had set it to true, and this rejected
    // one leaves it false.
    EXPECT_FALSE(PropertiesChanged());
    EXPECT_EQ(props.Values, (QStringList{"x", "emp"}));
}

TEST(QBPropertyDialog, TheKeyAndPropertyDialogsTranslateTheirButtons)
{
    // Declared before the dialogs, so it is destroyed after them and the language file outlives
    // both.
    struct LanguageGuard {
        LanguageGuard() { CreateLanguageFile(); }
        ~LanguageGuard() { FreeLanguageFile(); }
    } language;
    // Has to run before the dialogs are built, because their captions are checked straight after
    // construction.
    auto translate = [](const char* form, const char* name, const char* english, const char* translated) {
        TTranslateItem* item = LanguageFile->Add();
        item->FormKey = form;
        item->Name = name;
        item->Kind = "Button";
        item->Caption = english;
        item->TranslatedCaption = translated;
    };
    translate("QBKeyForm", "OKBtn", "&OK", "&Gut");
    translate("QBKeyForm", "CancelBtn", "&Cancel", "&Abbrechen");
    // Both forms have the English caption "&OK" but get different translations, so the form has to
    // count in the lookup and not just the caption. The button names differ too: OKBtn there,
    // OKButton here.
    translate("PropForm", "OKButton", "&OK", "&Annehmen");
    translate("PropForm", "CancelBtn", "&Cancel", "A&bbruch");

    TQBKeyForm keys;
    EXPECT_EQ(keys.OKBtn->text(), QStringLiteral("&Gut"));
    EXPECT_EQ(keys.CancelBtn->text(), QStringLiteral("&Abbrechen"));
    TPropForm props;
    EXPECT_EQ(props.OKButton->text(), QStringLiteral("&Annehmen"));
    EXPECT_EQ(props.CancelBtn->text(), QStringLiteral("A&bbruch"));
}

namespace {

class TablePropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.show();
        // The qualifier in be.x ends in the letter e. Renaming alias e must leave it alone, which
        // a plain replacement of "e." would not.
        w.setQuery(QStringLiteral("emp e, dept d"), QStringLiteral("(e.deptno = d.deptno) and be.x = 1"));
        w.builder.Parts.AddFields(QStringLiteral("e.ename, d.dname"), QString(), true, -1);
        w.builder.Parts.SetOrderBy(QStringLiteral("e.sal"), -1, true);
        // Box 0 is emp and box 1 is dept, in the order of the FROM list.
        w.setColumns(0, {QStringLiteral("ENAME"), QStringLiteral("DEPTNO"), QStringLiteral("SAL")});
        w.setColumns(1, {QStringLiteral("DEPTNO"), QStringLiteral("DNAME")});
    }

    QStringList fields() const
    {
        QStringList out;
        for (int i = 0; i < w.builder.Parts.Fields.Count(); ++i)
            out << ClauseItemText(*w.builder.Parts.Fields[i], true);
        return out;
    }

    // Declared before the window, so the default preferences are in force when it is built and the
    // saved ones return only after it is gone.
    qbtest::PreferencesGuard preferences;
    StandInWindow w;
};

} // namespace

TEST_F(TablePropertiesTest, ANewAliasRewritesItsQualifiers)
{
    // The cases run in turn on one window, each starting from the alias the last one left: e, then
    // emp, then none, then e again. The first two give the same qualifiers, since the alias emp
    // equals the table's name, and only the caption tells them apart.
    struct Case {
        const char* alias;
        QStringList fields;
        const char* where;
        const char* caption;
    } cases[] = {
        {"emp", {"emp.ename", "d.dname"}, "(emp.deptno = d.deptno) and be.x = 1", "emp emp"},
        // Without an alias the table's name qualifies.
        {"", {"emp.ename", "d.dname"}, "(emp.deptno = d.deptno) and be.x = 1", "emp"},
        {"e", {"e.ename", "d.dname"}, "(e.deptno = d.deptno) and be.x = 1", "emp e"},
    };
    for (const Case& c : cases) {
        ScopedPropFormRunner runner([&](TPropForm& form) {
            EXPECT_FALSE(form.Grid->item(2, 1)->flags() & Qt::ItemIsEditable);
            form.Grid->item(0, 1)->setText(QString::fromUtf8(c.alias));
            return int(QDialog::Accepted);
        });
        w.diagram->TablePropertiesItemClick(w.frame(0));
        EXPECT_EQ(fields(), c.fields) << c.alias;
        EXPECT_EQ(w.builder.Parts.Where.trimmed(), QString::fromUtf8(c.where)) << c.alias;
        EXPECT_EQ(w.frame(0)->CaptionPanel->text(), QString::fromUtf8(c.caption)) << c.alias;
        EXPECT_TRUE(w.builder.Parts.Modified);
        // The join is still drawn between the two boxes.
        EXPECT_EQ(w.builder.RelationCount(), 1) << c.alias;
    }
    // The last case ended with alias e, so the order item must be owned by e, and the renames must
    // not have added or lost an item.
    EXPECT_TRUE(w.builder.Parts.OrderBy.Count() == 1 &&
                w.builder.Parts.OrderBy[0]->Owner == QLatin1String("e"));
}

TEST_F(TablePropertiesTest, AClashingAliasAsksAgainAndCancelLeavesTheQuery)
{
    qbtest::MessageRecorder messages;
    std::vector<QString> seen;
    ScopedPropFormRunner runner([&](TPropForm& form) {
        seen.push_back(form.Grid->item(0, 1)->text());
        // The first showing enters d, which dept already uses. The second showing rejects, which
        // also ends the asking.
        if (seen.size() == 1) {
            form.Grid->item(0, 1)->setText(QStringLiteral("d"));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    const QString whereBefore = w.builder.Parts.Where;
    w.diagram->TablePropertiesItemClick(w.frame(0));
    // The dialog came again with the value as typed.
    EXPECT_EQ(seen, (std::vector<QString>{"e", "d"}));
    // An ASSERT, since the next line reads the first request.
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, QStringLiteral("Can't create d\r\nUse a unique alias!"));
    EXPECT_EQ(qbtest::itemsOf(w.builder.Parts.From), (QStringList{"|emp|e", "|dept|d"}));
    EXPECT_EQ(w.builder.Parts.Where, whereBefore);
    EXPECT_EQ(fields(), (QStringList{"e.ename", "d.dname"}));
}
