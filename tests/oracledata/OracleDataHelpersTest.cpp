// The small routines the data set's statement builders and comparisons share.
#include "OracleData.h"
#include "OracleDataSetInternal.h"

#include "Fields.h"
#include "MemDataSet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// Positions count from 1 and 0 means not found: "select * from t " fills 16 characters, so "where"
// starts at 17, and a CR LF pair instead of the blank makes it 18. A parenthesis ends a word, but
// a dot does not, so "t.where" gives 0. Case is ignored on both sides.
TEST(DataSetHelpers, WordPositionFindsWholeWordsOnly)
{
    const struct {
        const char* word;
        const char* text;
        int position;
    } rows[] = {
        {"WHERE", "select * from t where x = 1", 17},
        {"where", "select * from t\nwhere x = 1", 17}, // a line break separates
        {"where", "select * from t\r\nwhere x = 1", 18},
        {"WHERE", "where x", 1},
        {"WHERE", "select * from t.where", 0},
        {"WHERE", "select * from nowhere", 0},
        {"WHERE", "select \"where\" from t", 0}, // the double quote belongs to the word
        {"FROM", "select a,b from(t)", 12},
        {"ORDER", "x order", 3},
        {"X", "", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(WordPosition(QLatin1String(r.word), QLatin1String(r.text)), r.position) << r.text;
    // Upper-casing keeps every character in its place.
    EXPECT_EQ(WordPosition(QStringLiteral("WHERE"), QStringLiteral("select 'ß' from t where")), 19);
}

// FirstWord stops at a blank, tab or line break and keeps a dot, so an owner prefix stays with its
// table name.
TEST(DataSetHelpers, FirstWordCommaListAndFloatComparison)
{
    EXPECT_EQ(FirstWord(QStringLiteral("EMP e")), QStringLiteral("EMP"));
    EXPECT_EQ(FirstWord(QStringLiteral("EMP\te")), QStringLiteral("EMP"));
    EXPECT_EQ(FirstWord(QStringLiteral("EMP\r\nwhere")), QStringLiteral("EMP"));
    EXPECT_EQ(FirstWord(QStringLiteral("SCOTT.EMP")), QStringLiteral("SCOTT.EMP"));
    EXPECT_EQ(FirstWord(QString()), QString());

    // The separator goes in front of the new item and only when the list already has text. The
    // flag of the call that adds the item decides whether a blank follows the comma, hence "A,
    // B,C". An empty item adds neither text nor comma.
    QString list;
    AddToCommaList(QString(), list, true);
    EXPECT_EQ(list, QString());
    AddToCommaList(QStringLiteral("A"), list, true);
    AddToCommaList(QStringLiteral("B"), list, true);
    AddToCommaList(QStringLiteral("C"), list, false);
    AddToCommaList(QString(), list, false);
    EXPECT_EQ(list, QStringLiteral("A, B,C"));

    // The allowed difference grows with the values: 1e9 apart at 1e20 is a ratio of 1e-11 and
    // passes, while 1e-9 apart at 1 fails. Against zero a ratio would be useless, so a small
    // absolute difference has to pass there.
    EXPECT_TRUE(SameFloatValue(0, 1e-11));
    EXPECT_FALSE(SameFloatValue(0, 1e-9));
    EXPECT_FALSE(SameFloatValue(1, 1 + 1e-9));
    EXPECT_TRUE(SameFloatValue(1e20, 1e20 + 1e9));
    EXPECT_TRUE(SameFloatValue(-3.5, -3.5));
    EXPECT_FALSE(SameFloatValue(2, -2));
}

TEST(DataSetHelpers, FieldIsEmptyForNullAndEmptyTexts)
{
    plat::TMemDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("N"), plat::ftInteger);
    ds.FieldDefs().Add(QStringLiteral("S"), plat::ftString, 10);
    ds.FieldDefs().Add(QStringLiteral("W"), plat::ftWideString, 10);
    ds.FieldDefs().Add(QStringLiteral("M"), plat::ftMemo);
    // Each column is empty in one row and filled in the other, so every field type is checked both
    // ways.
    ds.LoadRows({{Variant(0), Variant(QString()), Variant(QStringLiteral("x")), Variant(QString())},
                 {Variant::Null(), Variant(QStringLiteral(" ")), Variant(QString()), Variant(QStringLiteral("m"))}});
    ds.Open();
    const auto empty = [&](const char* name) { return FieldIsEmpty(*ds.FieldByName(QLatin1String(name))); };
    EXPECT_FALSE(empty("N")); // 0 is a value
    EXPECT_TRUE(empty("S"));
    EXPECT_FALSE(empty("W"));
    EXPECT_TRUE(empty("M"));
    ds.Next();
    EXPECT_TRUE(empty("N"));
    EXPECT_FALSE(empty("S")); // a blank is text
    EXPECT_TRUE(empty("W"));
    EXPECT_FALSE(empty("M"));
}

TEST(DataSetHelpers, AFlagScopeNestedInAnotherLeavesTheOuterMark)
{
    bool inside = false;
    {
        oracledata::FlagScope outer(inside);
        {
            oracledata::FlagScope inner(inside);
            EXPECT_TRUE(inside);
        }
        // The inner scope has to put back the value it found, not simply clear the flag, or code
        // still running under the outer scope would see itself as outside.
        EXPECT_TRUE(inside) << "the inner scope ended the outer one";
    }
    EXPECT_FALSE(inside);
}
