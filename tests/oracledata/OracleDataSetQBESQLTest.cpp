// Criteria of the fields added to an open data set's statement, run
// against the embedded database, and the statement put back.

#include "DataSetTestDb.h"

#include "OracleQBE.h"

#include "Fields.h"

using datasettest::DataSetDb;

namespace {

// The statement is awkward on purpose: a line comment, a where clause with a variable of its own
// and a descending order. Added conditions must stay clear of the comment, combine with n < :top
// and come before the order by.
class DataSetQBESQL : public DataSetDb {
protected:
    void SetUp() override
    {
        DataSetDb::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it touches the database.
        if (IsSkipped())
            return;
        rows(9);
        // With :top at 8 the nine rows come down to 7, 6, 5, 4, 3, 2, 1, the list that the tests
        // compare with.
        ds_->DeclareVariable(QStringLiteral("top"), 3);
        ds_->SetVariable(QStringLiteral("top"), Variant(8));
        open(QStringLiteral("select n, name from t -- the first rows\nwhere n < :top order by n desc"));
    }

    TQBEField& qbe(const char* field) { return *ds_->QBEDefinition().FieldByName(QString::fromLatin1(field)); }

    // The N of every record, in order, after the query ran again.
    QList<int> requery()
    {
        ds_->Refresh();
        QList<int> out;
        for (ds_->First(); !ds_->Eof(); ds_->Next())
            out << ds_->FieldByName(QStringLiteral("N"))->AsInteger();
        return out;
    }

    // Picks out the variables that criteria brought in by their names. The statement's own "top"
    // is not among them, so an empty list means that the criteria left nothing behind.
    QStringList qbeVariables() const
    {
        QStringList out;
        for (int i = 0; i < ds_->VariableCount(); ++i)
            if (IsQBEVariableName(ds_->VariableName(i)))
                out << ds_->VariableName(i);
        return out;
    }
};

TEST_F(DataSetQBESQL, OperatorCriteriaNarrowTheRowsAndRestoreGivesTheStatementBack)
{
    const QString original = ds_->SQL().Text();
    ds_->QBEDefinition().AllowOperators = true;
    struct Case {
        const char* n;
        const char* name;
        QList<int> rows;
    };
    // The criteria work on top of n < 8. "in (2, 3, 9)" therefore gives 3 and 2, without the 9.
    // "not 3" together with three names gives 7 and 4, since row 3 fails the first condition.
    const Case cases[] = {
        {"> 5", "", {7, 6}},
        {"in (2, 3, 9)", "", {3, 2}},
        {"2 .. 4", "", {4, 3, 2}},
        {"not 3", "row 4 or row 3 or row 7", {7, 4}},
        {"", "row 1*", {1}},
        // Typed text cannot turn into SQL.
        {"", "x' or 'a' = 'a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.n) + " / " + c.name);
        // Both criteria are set in every round, the unused one to an empty text, so that nothing
        // carries over from the case before.
        qbe("N").Criterion = QString::fromLatin1(c.n);
        qbe("NAME").Criterion = QString::fromLatin1(c.name);
        ds_->ApplyQBE();
        EXPECT_TRUE(ds_->ModifiedForQBE());
        EXPECT_EQ(ds_->SQL()[ds_->SQL().Count() - 1], QString::fromLatin1(QBEMarker));
        EXPECT_EQ(requery(), c.rows);
        ds_->RestoreQBESQL();
        EXPECT_FALSE(ds_->ModifiedForQBE());
        EXPECT_EQ(ds_->SQL().Text(), original);
        EXPECT_TRUE(qbeVariables().isEmpty());
        // The one variable left is :top.
        EXPECT_EQ(ds_->VariableCount(), 1);
        EXPECT_EQ(requery(), (QList<int>{7, 6, 5, 4, 3, 2, 1}));
    }
}

TEST_F(DataSetQBESQL, ApplyingAgainReplacesTheFormerCriteria)
{
    ds_->QBEDefinition().AllowOperators = true;
    qbe("N").Criterion = QStringLiteral("in (1, 2, 3)");
    ds_->ApplyQBE();
    // Each value of the list is bound separately, so three values make three variables. The single
    // value 5 below must leave one, not four.
    EXPECT_EQ(qbeVariables().size(), 3);
    qbe("N").Criterion = QStringLiteral("5");
    ds_->ApplyQBE();
    // The statement holds one condition, and only its variable is left.
    EXPECT_EQ(ds_->SQL().Text().count(QStringLiteral("/* Modified for QBE */")), 1);
    EXPECT_EQ(qbeVariables().size(), 1);
    EXPECT_EQ(requery(), QList<int>{5});
}

TEST_F(DataSetQBESQL, WithoutOperatorsTheSavedCriterionIsOneValue)
{
    // Without operators, "or" is part of the text looked for. No row bears the name "row 2 or row
    // 3", so nothing is found, while "row 2" alone finds its row.
    qbe("NAME").SavedCriterion = Variant(QStringLiteral("row 2 or row 3"));
    ds_->ApplyQBE();
    EXPECT_EQ(requery(), QList<int>{});
    qbe("NAME").SavedCriterion = Variant(QStringLiteral("row 2"));
    ds_->ApplyQBE();
    EXPECT_EQ(requery(), QList<int>{2});
}

TEST_F(DataSetQBESQL, WithoutCriteriaTheStatementStaysAsItIs)
{
    const QString original = ds_->SQL().Text();
    ds_->ApplyQBE();
    EXPECT_FALSE(ds_->ModifiedForQBE());
    ds_->RestoreQBESQL();
    EXPECT_EQ(ds_->SQL().Text(), original);
    EXPECT_EQ(requery().size(), 7);
}

TEST_F(DataSetQBESQL, ARefusedCriterionChangesNothing)
{
    const QString original = ds_->SQL().Text();
    ds_->QBEDefinition().AllowOperators = true;
    // An operator SQL does not know; a number that is none, after a value
    // that was already bound.
    for (const char* criterion : {"=> 3", "in (1, 1--)"}) {
        SCOPED_TRACE(criterion);
        qbe("N").Criterion = QString::fromLatin1(criterion);
        // Any error will do here; what counts is the state after it. In the second criterion the
        // first 1 is already bound when "1--" fails, and its variable must be gone as well.
        EXPECT_FALSE(qztest::raised([&] { ds_->ApplyQBE(); }).isEmpty());
        EXPECT_FALSE(ds_->ModifiedForQBE());
        EXPECT_EQ(ds_->SQL().Text(), original);
        EXPECT_TRUE(qbeVariables().isEmpty());
    }
}

// Criteria on a CHAR column find the blank-padded values, however they are
// bound: the value is compared with the column's own semantics.
TEST_F(DataSetQBESQL, CriteriaOnACharColumnFindItsPaddedValues)
{
    // A char(5) column stores 'ab' with three blanks behind it. Compared as varchar2 text, which
    // does not ignore trailing blanks, the criterion "ab" would miss that row.
    run({"create table ch (n number(3), c char(5))", "insert into ch values (1, 'ab')",
         "insert into ch values (2, 'abc')", "insert into ch values (3, 'xy')"});
    // Removes the :top that SetUp declared, as the new statement does not use it.
    ds_->DeleteVariables();
    open(QStringLiteral("select n, c from ch order by n"));
    ds_->QBEDefinition().AllowOperators = true;
    TQBEField& c = *ds_->QBEDefinition().FieldByName(QStringLiteral("C"));
    struct Case {
        const char* criterion;
        bool caseInsensitive, partial;
        QList<int> rows;
    };
    // "ab" must find row 1 but not 'abc', unless a partial match is asked for, which adds row 2.
    // "between ab and abc" includes both of its ends.
    const Case cases[] = {
        {"ab", false, false, {1}},
        {"AB", true, false, {1}},
        {"ab", false, true, {1, 2}},
        {"in (ab, xy)", false, false, {1, 3}},
        {"ab or xy", false, false, {1, 3}},
        {"not ab", false, false, {2, 3}},
        {"<> ab", false, false, {2, 3}},
        {"between ab and abc", false, false, {1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.criterion);
        c.Criterion = QString::fromLatin1(k.criterion);
        // Both switches stay on the field until changed, so each case sets them along with the
        // criterion.
        c.CaseInsensitive = k.caseInsensitive;
        c.PartialMatch = k.partial;
        ds_->ApplyQBE();
        ds_->Refresh();
        QList<int> rows;
        for (ds_->First(); !ds_->Eof(); ds_->Next())
            rows << ds_->FieldByName(QStringLiteral("N"))->AsInteger();
        EXPECT_EQ(rows, k.rows);
        // Puts the plain statement back, so that the next case starts without a condition.
        ds_->RestoreQBESQL();
    }
}

} // namespace
