// Query by example: criteria typed into fields become conditions whose typed
// values are quoted, bound or rebuilt, never pasted; the statement takes them
// where SQL allows.
#include "OracleQBE.h"

#include "EmbeddedDb.h"

#include "Exception.h"
#include "FormatSettings.h"
#include "OracleQuery.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Remembers what was bound, by upper-case name without the colon.
class RecordingSink : public IQBEBindSink {
public:
    // Type holds the code the builder chose for the value. In the rows below whole numbers arrive
    // as 3, fractions and large numbers as 4, text as 5, and text for a CHAR column as 97.
    struct Bind {
        int Type;
        Variant Value;
        int Form;
    };
    // An unknown name returns false and leaves value as it was, so a caller has to test the result
    // before reading it.
    bool FindVariable(const QString& name, Variant& value) override
    {
        const auto it = binds.find(key(name));
        if (it == binds.end())
            return false;
        value = it->second.Value;
        return true;
    }
    // The unnamed last argument is dropped, so nothing here can check it.
    void BindVariable(const QString& name, int oracleType, const Variant& value, int charsetForm, int) override
    {
        // Binding a name a second time replaces the first entry; two criteria with the same
        // InfoIndex therefore leave one bind.
        binds[key(name)] = {oracleType, value, charsetForm};
    }
    // "NAME=type:value" per variable, in name order.
    QString dump() const
    {
        QStringList out;
        for (const auto& [name, b] : binds)
            out << QStringLiteral("%1=%2:%3").arg(name).arg(b.Type).arg(b.Value.toString());
        return out.join(QLatin1Char(' '));
    }
    // The ordered map gives dump() a fixed order the expected strings can rely on. The order is by
    // text, so a suffix _10 would come before _2.
    std::map<QString, Bind> binds;

private:
    // Drops one leading colon and ignores case, so ":norq__qbe3" and "NORQ__QBE3" reach the same
    // entry.
    static QString key(const QString& name) { return (name.startsWith(QLatin1Char(':')) ? name.mid(1) : name).toUpper(); }
};

// InfoIndex counts from zero while variable names count from one: the default 2 gives :norq__qbe3,
// and 4 gives :norq__qbe5.
TQBEFieldCriterion fieldOf(plat::TFieldType type, const char* column, int index = 2)
{
    TQBEFieldCriterion f;
    f.DataType = type;
    f.ColumnExpression = QString::fromLatin1(column);
    f.ColumnName = QString::fromLatin1(column);
    f.InfoIndex = index;
    return f;
}

// The column as the condition left it, the condition, and "not " in front
// for a negated criterion.
QString conditionOf(TQBEFieldCriterion f, const QString& criterion, IQBEBindSink& sink,
                    TQBESettings settings = {true, true})
{
    // The field came in by value, so the caller can use the same one for many criteria.
    f.Criterion = criterion;
    // The builder may rewrite this copy: "1%" on SAL turns it into "to_char(SAL)". For several
    // alternatives it stands before the first one; the condition text repeats it for the others.
    QString column = f.ColumnExpression;
    bool negated = false;
    const QString c = BuildQBECondition(f, settings, sink, column, negated);
    // A blank criterion gives no condition. Without this return the column name would come back
    // alone.
    if (c.isEmpty())
        return {};
    // Negation is reported beside the condition, not inside it, so that the statement rewrite can
    // place it around the whole criterion. "not a" sets the flag, while "<>null" yields "is not
    // null" and leaves it clear.
    return (negated ? QStringLiteral("not ") : QString()) + column + QLatin1Char(' ') + c;
}

struct Row {
    const char* criterion;
    const char* condition;
    // The empty default is an expectation too: a row without binds fails if the builder binds
    // anything.
    const char* binds = "";
};

// Checks condition and binds for each row. The EXPECT macros let the remaining rows run after a
// mismatch, and the criterion is printed to tell which one failed.
void checkRows(const TQBEFieldCriterion& field, std::initializer_list<Row> rows, TQBESettings settings = {true, true})
{
    for (const Row& r : rows) {
        // A fresh sink per row, or the binds of earlier rows would show up in dump().
        RecordingSink sink;
        EXPECT_EQ(conditionOf(field, QString::fromUtf8(r.criterion), sink, settings), QString::fromUtf8(r.condition))
            << r.criterion;
        EXPECT_EQ(sink.dump(), QString::fromUtf8(r.binds)) << r.criterion;
    }
}

class QBECondition : public ::testing::Test {
protected:
    // The date rows depend on the English month-first order: 3/15/2020 has to be read as 15 March.
    ScopedFormatSettings settings_{TFormatSettings::english()};
};

} // namespace

// Outside quotes "or" separates alternatives, and so does "and" when there is no "between": "a b
// OR c and d" gives three values, as spaces do not split. After an opening quote the words are
// plain text, which is why "x' or '1'='1" remains one value whose quotes are doubled.
TEST_F(QBECondition, TextValuesAreQuotedWhateverTheyHold)
{
    // Incomplete forms still get a meaning: "in ()" becomes "is null", and "between a" with no
    // upper bound becomes an equality. An explicit "like" appends % to a value without wildcards,
    // so "like a or b%" gives 'a%' and 'b%'.
    checkRows(fieldOf(plat::ftString, "ENAME"),
              {
                  {"null", "ENAME is null"},
                  {"NULL", "ENAME is null"},
                  {"not null", "not ENAME is null"},
                  {" is not null ", "not ENAME is null"},
                  {"Smith", "ENAME = 'Smith'"},
                  {"John Smith", "ENAME = 'John Smith'"},
                  {"a, b", "ENAME = 'a, b'"},
                  {"a or b", "ENAME = 'a' or ENAME = 'b'"},
                  {"a b OR c and d", "ENAME = 'a b' or ENAME = 'c' or ENAME = 'd'"},
                  {"O'Brien", "ENAME = 'O''Brien'"},
                  {"'O''Brien'", "ENAME = 'O''Brien'"},
                  {"x' or '1'='1", "ENAME = 'x'' or ''1''=''1'"},
                  {"a') or 1=1 --", "ENAME = 'a'') or 1=1 --'"},
                  {"a*", "ENAME like 'a%'"},
                  {"a?c", "ENAME like 'a_c'"},
                  {"like ab", "ENAME like 'ab%'"},
                  {"like a or b%", "ENAME like 'a%' or ENAME like 'b%'"},
                  {"in (a, 'b c', 'd''e')", "ENAME in ('a','b c','d''e')"},
                  {"in ()", "ENAME is null"},
                  {"between a and c", "ENAME between 'a' and 'c'"},
                  {"between a", "ENAME = 'a'"},
                  {"not a", "not ENAME = 'a'"},
                  {"not <> a", "not ENAME <> 'a'"},
                  {">= M", "ENAME >= 'M'"},
                  {"<>x", "ENAME <> 'x'"},
                  {"!= x", "ENAME != 'x'"},
                  {"=a%", "ENAME like 'a%'"},
                  {"=null", "ENAME is null"},
                  {"<>null", "ENAME is not null"},
                  {"sounds like smith", "soundex(ENAME) = soundex('smith')"},
                  {"sounds smith or jones", "soundex(ENAME) = soundex('smith') or soundex(ENAME) = soundex('jones')"},
                  {"   ", ""},
              });
}

TEST_F(QBECondition, OperatorsOutsideSQLsComparisonsAreRefused)
{
    // The operator characters are judged as a whole run: "=<5" is not read as "=" followed by a
    // value "<5", nor is it turned round into "<=".
    for (const char* criterion : {"=> 5", "=<5", "<< 1", "!< 2", "== 3", "><4", "!!"}) {
        RecordingSink sink;
        EXPECT_THROW(conditionOf(fieldOf(plat::ftInteger, "SAL"), QString::fromLatin1(criterion), sink), Exception)
            << criterion;
        // The refusal comes before anything is bound, so a rejected criterion leaves no variable
        // behind.
        EXPECT_TRUE(sink.binds.empty()) << criterion;
    }
}

TEST_F(QBECondition, FieldOptionsShapeTextComparisons)
{
    // PartialMatch appends % only to a value without wildcards of its own: "ab" becomes 'ab%', but
    // "a_b" is kept as typed.
    TQBEFieldCriterion partial = fieldOf(plat::ftString, "ENAME");
    partial.PartialMatch = true;
    checkRows(partial, {
                           {"ab", "ENAME like 'ab%'"},
                           {"ab%", "ENAME like 'ab%'"},
                           {"a_b", "ENAME like 'a_b'"},
                           {"= ab", "ENAME = 'ab'"}, // the operator form is exact
                       });
    // MatchAnywhere puts % on both sides, again only if the value has no wildcard: "%ab" does not
    // gain a trailing one.
    TQBEFieldCriterion anywhere = fieldOf(plat::ftString, "ENAME");
    anywhere.MatchAnywhere = true;
    checkRows(anywhere, {{"ab", "ENAME like '%ab%'"}, {"%ab", "ENAME like '%ab'"}});
    // The column and the value are both wrapped in upper( ), and this has to be repeated for each
    // alternative, not just the first.
    TQBEFieldCriterion upper = fieldOf(plat::ftString, "ENAME");
    upper.CaseInsensitive = true;
    checkRows(upper, {{"a or b or c", "upper(ENAME) = upper('a') or upper(ENAME) = upper('b') or "
                                      "upper(ENAME) = upper('c')"}});
    // A soundex comparison has no pattern, so % stays an ordinary character and does not turn the
    // operator into "like".
    TQBEFieldCriterion sound = fieldOf(plat::ftString, "ENAME");
    sound.SoundsLike = true;
    checkRows(sound, {{"smyth%", "soundex(ENAME) = soundex('smyth%')"}});
}

TEST_F(QBECondition, BoundTextTakesItsOperatorFromTheValueAndItsTypeFromTheColumn)
{
    // The variable's name and upper( ) hold "_" of their own: only the
    // value's wildcards make a "like". A value compared with a CHAR column
    // is bound as CHAR, so that it compares blank-padded as the column does.
    struct Case {
        bool charColumn, caseInsensitive, partial;
        const char* criterion;
        const char* condition;
        const char* binds;
    };
    // A single value takes the bare name, several take the suffixes _1, _2 and so on. With
    // PartialMatch "sc" is extended to "sc%" before the operator is chosen, so it is bound with
    // its wildcard and compared with "like".
    const Case cases[] = {
        {false, false, false, "scott", "NAME = :norq__qbe5", "NORQ__QBE5=5:scott"},
        {false, true, false, "scott", "upper(NAME) = upper(:norq__qbe5)", "NORQ__QBE5=5:scott"},
        {true, true, false, "scott", "upper(NAME) = upper(:norq__qbe5)", "NORQ__QBE5=97:scott"},
        {true, false, false, "scott", "NAME = :norq__qbe5", "NORQ__QBE5=97:scott"},
        {true, true, false, "sc_tt", "upper(NAME) like upper(:norq__qbe5)", "NORQ__QBE5=97:sc_tt"},
        {true, true, true, "sc", "upper(NAME) like upper(:norq__qbe5)", "NORQ__QBE5=97:sc%"},
        {true, false, false, "in (a, b)", "NAME in (:norq__qbe5_1,:norq__qbe5_2)",
         "NORQ__QBE5_1=97:a NORQ__QBE5_2=97:b"},
        {true, true, false, "= scott", "upper(NAME) = upper(:norq__qbe5)", "NORQ__QBE5=97:scott"},
        {true, true, false, "a or b%", "upper(NAME) = upper(:norq__qbe5_1) or upper(NAME) like upper(:norq__qbe5_2)",
         "NORQ__QBE5_1=97:a NORQ__QBE5_2=97:b%"},
    };
    for (const Case& c : cases) {
        // A wide text field is bound where the plain ftString column got a quoted literal. Index 4
        // explains the 5 in the names.
        TQBEFieldCriterion f = fieldOf(plat::ftWideString, "NAME", 4);
        f.Wide = true;
        f.CharColumn = c.charColumn;
        f.CaseInsensitive = c.caseInsensitive;
        f.PartialMatch = c.partial;
        checkRows(f, {{c.criterion, c.condition, c.binds}});
    }
}

// The first setting switches the operators, the second the file wildcards * and ?.
TEST_F(QBECondition, WithoutOperatorsTheWholeCriterionIsOneValue)
{
    // With operators off "null" is the four-letter text, not a null test. One pair of enclosing
    // quotes is still removed before the value is quoted again, so "'quoted'" and "quoted" mean
    // the same.
    checkRows(fieldOf(plat::ftString, "ENAME"),
              {
                  {"> 5 or x", "ENAME = '> 5 or x'"},
                  {"null", "ENAME = 'null'"},
                  {"'quoted'", "ENAME = 'quoted'"},
                  {"it's", "ENAME = 'it''s'"},
              },
              {false, true});
    // The column type still counts without operators: 42 is bound as a number, not as text.
    checkRows(fieldOf(plat::ftInteger, "SAL"), {{"42", "SAL = :norq__qbe3", "NORQ__QBE3=3:42"}}, {false, true});
    // File wildcards stay literal characters when they are not allowed.
    checkRows(fieldOf(plat::ftString, "ENAME"), {{"a*", "ENAME = 'a*'"}}, {true, false});
}

TEST_F(QBECondition, WideTextIsBoundWithTheColumnsCharacterSet)
{
    TQBEFieldCriterion wide = fieldOf(plat::ftWideString, "NAME", 4);
    wide.Wide = true;
    wide.CharsetForm = 2;
    wide.CharsetId = 2000;
    // This test reads the sink itself, because dump() leaves out the character set form.
    RecordingSink sink;
    EXPECT_EQ(conditionOf(wide, QStringLiteral("Äbc or dé%"), sink),
              QStringLiteral("NAME = :norq__qbe5_1 or NAME like :norq__qbe5_2"));
    // Stops the test on a wrong count, since at() below throws for a missing name.
    ASSERT_EQ(sink.binds.size(), 2u);
    EXPECT_EQ(sink.binds.at(QStringLiteral("NORQ__QBE5_1")).Value.toString(), QStringLiteral("Äbc"));
    EXPECT_EQ(sink.binds.at(QStringLiteral("NORQ__QBE5_2")).Value.toString(), QStringLiteral("dé%"));
    EXPECT_EQ(sink.binds.at(QStringLiteral("NORQ__QBE5_1")).Form, 2);
    EXPECT_EQ(sink.binds.at(QStringLiteral("NORQ__QBE5_1")).Type, 5);
}

// Each value is converted before it is bound, and the bind type follows the value, not the column:
// 99999999999 does not fit 32 bits and goes as 4 even for an integer column, while 2e3 on a float
// column is whole and goes as 3.
TEST_F(QBECondition, NumbersAreBoundAndMalformedOnesRefused)
{
    // A range needs spaces around its ".." or "-"; "-5" is a negative number. A wildcard compares
    // the number as text, so the column becomes to_char(SAL). That wrapping covers the whole
    // criterion: in "1_ or 2" the 2 is compared with to_char(SAL) as well, though it is still
    // bound as a number.
    checkRows(fieldOf(plat::ftInteger, "SAL"),
              {
                  {"5", "SAL = :norq__qbe3", "NORQ__QBE3=3:5"},
                  {"-5", "SAL = :norq__qbe3", "NORQ__QBE3=3:-5"},
                  {"not 5", "not SAL = :norq__qbe3", "NORQ__QBE3=3:5"},
                  {"> 10", "SAL > :norq__qbe3", "NORQ__QBE3=3:10"},
                  {"1 .. 5", "SAL between :norq__qbe3_1 and :norq__qbe3_2", "NORQ__QBE3_1=3:1 NORQ__QBE3_2=3:5"},
                  {"1 - 5", "SAL between :norq__qbe3_1 and :norq__qbe3_2", "NORQ__QBE3_1=3:1 NORQ__QBE3_2=3:5"},
                  {"1..5", "SAL = :norq__qbe3", "NORQ__QBE3=3:15"}, // one value: only its digits count
                  {"1 or 2", "SAL = :norq__qbe3_1 or SAL = :norq__qbe3_2", "NORQ__QBE3_1=3:1 NORQ__QBE3_2=3:2"},
                  {"in (1,2)", "SAL in (:norq__qbe3_1,:norq__qbe3_2)", "NORQ__QBE3_1=3:1 NORQ__QBE3_2=3:2"},
                  {"1%", "to_char(SAL) like :norq__qbe3", "NORQ__QBE3=5:1%"},
                  {"1_ or 2", "to_char(SAL) like :norq__qbe3_1 or to_char(SAL) = :norq__qbe3_2",
                   "NORQ__QBE3_1=5:1_ NORQ__QBE3_2=3:2"},
                  {"99999999999", "SAL = :norq__qbe3", "NORQ__QBE3=4:99999999999"},
              });
    // What would change the statement if pasted: a comment, arithmetic, a
    // second condition.
    for (const char* criterion : {"1--", "1-1", "1+1", "5 -- drop", "--1"}) {
        RecordingSink sink;
        EXPECT_THROW(conditionOf(fieldOf(plat::ftInteger, "SAL"), QString::fromLatin1(criterion), sink),
                     EConvertError)
            << criterion;
    }
    // Point and comma both serve as decimal separator, whatever the format settings say. When both
    // occur the last one is the decimal separator and the other is dropped: "1.234,5" is 1234.5.
    checkRows(fieldOf(plat::ftFloat, "COMM"),
              {
                  {"1.5", "COMM = :norq__qbe3", "NORQ__QBE3=4:1.5"},
                  {"1,5", "COMM = :norq__qbe3", "NORQ__QBE3=4:1.5"},
                  {"1.234,5", "COMM = :norq__qbe3", "NORQ__QBE3=4:1234.5"},
                  {"2e3", "COMM = :norq__qbe3", "NORQ__QBE3=3:2000"},
                  {"< -0.25", "COMM < :norq__qbe3", "NORQ__QBE3=4:-0.25"},
                  {"1.5%", "to_char(COMM) like :norq__qbe3", "NORQ__QBE3=5:1.5%"},
              });
    // 1e400 is beyond the range of a double. "e" has no digits, yet on a float column it is
    // refused, unlike "abc" on the integer column below.
    for (const char* criterion : {"1e400", "1.5-2", "e", "1 --"}) {
        RecordingSink sink;
        EXPECT_THROW(conditionOf(fieldOf(plat::ftFloat, "COMM"), QString::fromLatin1(criterion), sink),
                     EConvertError)
            << criterion;
    }
    // No digits at all: the text is bound as a string and the server judges it.
    checkRows(fieldOf(plat::ftInteger, "SAL"), {{"abc", "SAL = :norq__qbe3", "NORQ__QBE3=5:abc"}});
}

TEST_F(QBECondition, DatesAreRebuiltInOneFixedFormat)
{
    // The typed date is parsed and written again with an explicit mask, so the result does not
    // depend on the session's date format. The time part appears in value and mask when one was
    // typed. A date with a wildcard cannot be parsed and is bound as text for "like".
    checkRows(fieldOf(plat::ftDate, "HIREDATE"),
              {
                  {"3/15/2020", "HIREDATE = to_date('15-03-2020', 'DD-MM-YYYY')"},
                  {"3/15/2020 10:30:05", "HIREDATE = to_date('15-03-2020 10:30:05', 'DD-MM-YYYY HH24:MI:SS')"},
                  {"> 3/15/2020", "HIREDATE > to_date('15-03-2020', 'DD-MM-YYYY')"},
                  {"between 1/1/2020 and 12/31/2020",
                   "HIREDATE between to_date('01-01-2020', 'DD-MM-YYYY') and to_date('31-12-2020', 'DD-MM-YYYY')"},
                  {"%2020", "HIREDATE like :norq__qbe3", "NORQ__QBE3=5:%2020"},
              });
    TQBEFieldCriterion day = fieldOf(plat::ftDateTime, "HIREDATE");
    // WholeDay turns equality with a bare date into the half-open range from that day to the next,
    // so that rows with a time of day match. The next day is computed on the calendar: 29 February
    // 2020 ends at 1 March, 31 December 2020 at 1 January 2021. Other operators and values with a
    // time are left alone.
    day.WholeDay = true;
    checkRows(day, {
                       {"2/29/2020", "HIREDATE >= to_date('29-02-2020', 'DD-MM-YYYY') and HIREDATE < "
                                     "to_date('01-03-2020', 'DD-MM-YYYY')"},
                       {"= 12/31/2020", "HIREDATE >= to_date('31-12-2020', 'DD-MM-YYYY') and HIREDATE < "
                                        "to_date('01-01-2021', 'DD-MM-YYYY')"},
                       {"> 2/29/2020", "HIREDATE > to_date('29-02-2020', 'DD-MM-YYYY')"},
                       {"2/29/2020 10:00:00", "HIREDATE = to_date('29-02-2020 10:00:00', 'DD-MM-YYYY HH24:MI:SS')"},
                   });
    checkRows(fieldOf(plat::ftTime, "T"), {{"10:30:00", "T = to_date('10:30:00', 'HH24:MI:SS')"}});
    // A day that does not exist is an error and is not carried over into March. Text after a valid
    // date makes the whole value invalid; it is not cut off.
    for (const char* criterion : {"2/30/2020", "yesterday", "3/15/2020'); drop table x; --"}) {
        RecordingSink sink;
        EXPECT_THROW(conditionOf(fieldOf(plat::ftDate, "HIREDATE"), QString::fromLatin1(criterion), sink),
                     EConvertError)
            << criterion;
    }
}

TEST_F(QBECondition, AQuerysVariablesTakeTheValues)
{
    // No session is set: taking the values needs just the query's own variables.
    TOracleQuery q;
    TQueryQBEBindSink sink(q);
    // "=", not "like": the sink finds the bound number behind the name.
    EXPECT_EQ(conditionOf(fieldOf(plat::ftInteger, "SAL"), QStringLiteral("5 or 7"), sink),
              QStringLiteral("SAL = :norq__qbe3_1 or SAL = :norq__qbe3_2"));
    Variant v;
    // Bound as :norq__qbe3_2, found in upper case and without the colon.
    ASSERT_TRUE(sink.FindVariable(QStringLiteral("NORQ__QBE3_2"), v));
    EXPECT_EQ(v.toInt(), 7);
    // Index 3 has not been used yet; the next criterion creates this variable.
    EXPECT_FALSE(sink.FindVariable(QStringLiteral(":norq__qbe4"), v));
    EXPECT_EQ(conditionOf(fieldOf(plat::ftInteger, "SAL", 3), QStringLiteral("1%"), sink),
              QStringLiteral("to_char(SAL) like :norq__qbe4"));
    ASSERT_TRUE(sink.FindVariable(QStringLiteral(":norq__qbe4"), v));
    EXPECT_EQ(v.toString(), QStringLiteral("1%"));
}

TEST_F(QBECondition, OtherTypesAreBoundAsText)
{
    checkRows(fieldOf(plat::ftBoolean, "FLAG"), {{"Y", "FLAG = :norq__qbe3", "NORQ__QBE3=5:Y"}});
}

// ---------------------------------------------------------------- the statement

namespace {

// Joins the rewritten lines for comparison. The marker is removed here because another test checks
// it. An empty list, the answer when no field has a criterion, becomes an empty string.
QString applied(const QString& sql, std::vector<TQBEFieldCriterion> fields)
{
    RecordingSink sink;
    QStringList lines = ApplyQBEToSQL(sql, fields, TQBESettings{true, true}, sink);
    if (!lines.isEmpty() && lines.last() == QLatin1String(QBEMarker))
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

TQBEFieldCriterion criterionOn(const char* column, const char* criterion, plat::TFieldType type = plat::ftString,
                               const char* name = nullptr)
{
    // These fields share the default InfoIndex, so two bound criteria in one row both read
    // :norq__qbe3. That is enough to compare text; a statement that is to run needs a different
    // index for each field.
    TQBEFieldCriterion f = fieldOf(type, column);
    f.Criterion = QString::fromUtf8(criterion);
    // ColumnName differs from the expression where a compound statement is wrapped: outside the
    // view "e.ENAME" is unknown and the output name ENAME has to be used.
    if (name)
        f.ColumnName = QString::fromLatin1(name);
    return f;
}

} // namespace

TEST_F(QBECondition, StatementsTakeTheConditionWhereSQLAllowsIt)
{
    const struct {
        const char* sql;
        std::vector<TQBEFieldCriterion> fields;
        // An existing condition is put in parentheses before "and" follows, so an "or" inside it
        // cannot let rows past the criteria. A negated comparison gets "or SAL is null", since
        // "not (null = 5)" is not true in SQL and would lose those rows; a negated "is null" needs
        // no such addition. An empty text means there was nothing to add.
        const char* expected;
    } rows[] = {
        {"select * from emp", {criterionOn("ENAME", "x")}, "select * from emp\nwhere (ENAME = 'x')"},
        {"select * from emp -- all\nwhere deptno = 10 /* c */ order by ename",
         {criterionOn("ENAME", "x"), criterionOn("JOB", "null")},
         "select * from emp\nwhere (deptno = 10)\nand\n((ENAME = 'x')\nand (JOB is null))\norder by ename"},
        {"select * from emp for update", {criterionOn("SAL", "not 5", plat::ftInteger)},
         "select * from emp\nwhere (not (SAL = :norq__qbe3) or SAL is null)\nfor update"},
        {"select * from emp", {criterionOn("ENAME", "not null")}, "select * from emp\nwhere (not (ENAME is null))"},
        // A grouped query filters its rows before grouping; only a condition on
        // an aggregate waits for HAVING.
        {"select deptno, count(*) from emp group by deptno order by 1",
         {criterionOn("DEPTNO", "10", plat::ftInteger)},
         "select deptno, count(*) from emp\nwhere (DEPTNO = :norq__qbe3)\ngroup by deptno\norder by 1"},
        {"select deptno, count(*) from emp where sal > 0 group by deptno having count(*) > 1",
         {criterionOn("count(*)", "> 2", plat::ftInteger), criterionOn("DEPTNO", "10", plat::ftInteger)},
         "select deptno, count(*) from emp\nwhere (sal > 0)\nand\n((DEPTNO = :norq__qbe3))\ngroup by deptno\n"
         "having (count(*) > 1)\nand\n((count(*) > :norq__qbe3))"},
        {"select deptno, sum(sal) from emp group by deptno", {criterionOn("sum(sal)", "> 2", plat::ftInteger)},
         "select deptno, sum(sal) from emp\ngroup by deptno\nhaving (sum(sal) > :norq__qbe3)"},
        // A hierarchical query filters before START WITH.
        {"select * from emp start with mgr is null connect by prior empno = mgr",
         {criterionOn("ENAME", "x")},
         "select * from emp\nwhere (ENAME = 'x')\nstart with mgr is null\nconnect by prior empno = mgr"},
        // A compound statement becomes an inline view named by its columns.
        {"select ename from emp union select dname from dept order by 1",
         {criterionOn("e.ENAME", "x", plat::ftString, "ENAME")},
         "select * from (\nselect ename from emp union select dname from dept\n)\nwhere (ENAME = 'x')\norder by 1"},
        // Words in literals and subqueries are no clauses.
        {"select 'where' w, (select max(x) from t group by y) from emp where a = 'order'",
         {criterionOn("ENAME", "x")},
         "select 'where' w, (select max(x) from t group by y) from emp\nwhere (a = 'order')\nand\n((ENAME = 'x'))"},
        {"select * from emp", {criterionOn("ENAME", ""), criterionOn("JOB", "  ")}, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(applied(QString::fromUtf8(r.sql), r.fields), QString::fromUtf8(r.expected)) << r.sql;
}

TEST_F(QBECondition, TheRewriteIsMarkedAndItsVariablesKnown)
{
    RecordingSink sink;
    const QStringList lines =
        ApplyQBEToSQL(QStringLiteral("select * from emp"), {criterionOn("ENAME", "x")}, TQBESettings{true, true}, sink);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QLatin1String(QBEMarker));
    EXPECT_TRUE(IsModifiedForQBE(lines));
    // Blank lines after the marker do not hide it.
    EXPECT_TRUE(IsModifiedForQBE(lines + QStringList{QString(), QStringLiteral("  ")}));
    EXPECT_FALSE(IsModifiedForQBE({QStringLiteral("select 1 from dual")}));
    EXPECT_FALSE(IsModifiedForQBE({}));

    // The first argument is the zero-based field index, the second the number of the value; zero
    // means a single value and adds no suffix. So (11, 3) gives 12_3.
    EXPECT_EQ(QBEVariableName(0, 0), QStringLiteral(":norq__qbe1"));
    EXPECT_EQ(QBEVariableName(11, 3), QStringLiteral(":norq__qbe12_3"));
    // Recognised in either case and with or without the colon.
    EXPECT_TRUE(IsQBEVariableName(QStringLiteral(":NORQ__QBE12_3")));
    EXPECT_TRUE(IsQBEVariableName(QStringLiteral("norq__qbe1")));
    EXPECT_FALSE(IsQBEVariableName(QStringLiteral(":deptno")));

    // A given expression wins and is merely trimmed; its alias is not added twice.
    EXPECT_EQ(QBEColumnExpression(QStringLiteral("e.ENAME  "), QStringLiteral("X"), false, QStringLiteral("e")),
              QStringLiteral("e.ENAME"));
    // Without an expression the name is used, here with the alias in front: Oracle reaches an
    // object's attributes in a query through a table alias.
    EXPECT_EQ(QBEColumnExpression(QString(), QStringLiteral(" ADDR.CITY "), true, QStringLiteral("e")),
              QStringLiteral("e.ADDR.CITY"));
    EXPECT_EQ(QBEColumnExpression(QString(), QStringLiteral("ENAME"), false, QStringLiteral("e")),
              QStringLiteral("ENAME"));
}

TEST(QBEText, SmallRules)
{
    EXPECT_TRUE(HasWildcards(QStringLiteral("a%")));
    EXPECT_TRUE(HasWildcards(QStringLiteral("a_b")));
    // The underscore in to_date belongs to a function name and must not turn a comparison into
    // "like".
    EXPECT_FALSE(HasWildcards(QStringLiteral("to_date('1-1-2000')")));
    EXPECT_FALSE(HasWildcards(QStringLiteral("abc")));
    EXPECT_EQ(UnquoteQBEValue(QStringLiteral("'a''b'")), QStringLiteral("a'b"));
    EXPECT_EQ(UnquoteQBEValue(QStringLiteral("\"a\"\"b\"")), QStringLiteral("a\"b"));
    // An empty pair of quotes comes back unchanged, as does a value whose closing quote is absent.
    EXPECT_EQ(UnquoteQBEValue(QStringLiteral("''")), QStringLiteral("''"));
    EXPECT_EQ(UnquoteQBEValue(QStringLiteral("'a")), QStringLiteral("'a"));
    EXPECT_EQ(QuoteSQLString(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(FileWildcardsToSQL(QStringLiteral("a*b?")), QStringLiteral("a%b_"));
}

// ---------------------------------------------------------------- against the embedded database

namespace {

class QBEOnDatabase : public qztest::EmbeddedDb {
protected:
    // The rows are chosen for the edge cases: SMITH has a time of day in his date, O'NEIL has a
    // quote in the name and neither salary nor date, and departments 10 and 30 hold two rows each,
    // department 20 one.
    void SetUp() override
    {
        qztest::EmbeddedDb::SetUp();
        // A skip in the base SetUp ends just that function, so this one has to check before it
        // uses a connection.
        if (IsSkipped())
            return;
        session_ = connected();
        run(*session_, {"create table emp (empno number(4), ename varchar2(20), sal number(7,2), "
                        "deptno number(2), hired date)",
                        "insert into emp values (1, 'SMITH', 800, 10, to_date('17-12-1980 10:30:00', "
                        "'DD-MM-YYYY HH24:MI:SS'))",
                        "insert into emp values (2, 'ALLEN', 1600, 30, to_date('20-02-1981', 'DD-MM-YYYY'))",
                        "insert into emp values (3, 'WARD', 1250, 30, to_date('22-02-1981', 'DD-MM-YYYY'))",
                        "insert into emp values (4, 'O''NEIL', null, 10, null)",
                        "insert into emp values (5, 'JONES', 2975, 20, to_date('02-04-1981', 'DD-MM-YYYY'))"});
        session_->Commit();
    }

    // The rows the statement gives with the criteria added, through the
    // query's own variables.
    int rowsWith(const QString& sql, std::vector<TQBEFieldCriterion> fields)
    {
        // A new query for each call, so that variables from an earlier criterion cannot linger. It
        // is destroyed before the session it points to.
        TOracleQuery q;
        q.SetSession(session_.get());
        TQueryQBEBindSink sink(q);
        // The sink declares and fills the variables in q while the text is built, so they exist
        // before Execute.
        const QStringList lines = ApplyQBEToSQL(sql, fields, TQBESettings{true, true}, sink);
        // With no criteria the list is empty and the original statement runs. Otherwise the marker
        // line is sent along with the rest, so it must be text that Oracle accepts within a
        // statement.
        for (const QString& line : lines.isEmpty() ? QStringList{sql} : lines)
            q.SQL().Add(line);
        q.Execute();
        int n = 0;
        for (; !q.Eof(); q.Next())
            ++n;
        return n;
    }

    // The index is passed explicitly because fields combined in one statement need variables of
    // their own, as DEPTNO and SAL do below.
    TQBEFieldCriterion on(const char* column, plat::TFieldType type, int index, const char* criterion)
    {
        TQBEFieldCriterion f = fieldOf(type, column, index);
        f.Criterion = QString::fromUtf8(criterion);
        return f;
    }

    ScopedFormatSettings settings_{TFormatSettings::english()};
    std::unique_ptr<TOracleSession> session_;
};

} // namespace

TEST_F(QBEOnDatabase, RewrittenStatementsRunAndFindTheRows)
{
    QZ_REQUIRE_OCI8_MODE();
    // Has both a WHERE and an ORDER BY, so each criterion must be inserted between them.
    const QString all = QStringLiteral("select * from emp where empno > 0 order by empno");
    const struct {
        std::vector<TQBEFieldCriterion> fields;
        // The counts follow from the five rows. "jones" finds nothing because the comparison is
        // case-sensitive, which leaves SMITH and WARD; "*O*" finds O'NEIL and JONES; "1%" finds
        // the salaries 1600 and 1250.
        int rows;
    } cases[] = {
        {{on("ENAME", plat::ftString, 1, "SMITH or jones or WARD")}, 2},
        {{on("ENAME", plat::ftString, 1, "O'NEIL")}, 1},
        {{on("ENAME", plat::ftString, 1, "x') or 1=1 --")}, 0},
        {{on("ENAME", plat::ftString, 1, "*O*")}, 2},
        {{on("SAL", plat::ftFloat, 2, "> 1000")}, 3},
        {{on("SAL", plat::ftFloat, 2, "1000 .. 2000")}, 2},
        {{on("SAL", plat::ftFloat, 2, "not 800")}, 4}, // the null salary passes a negated criterion
        {{on("SAL", plat::ftFloat, 2, "null")}, 1},
        {{on("SAL", plat::ftFloat, 2, "1%")}, 2},
        {{on("DEPTNO", plat::ftInteger, 3, "in (10, 20)")}, 3},
        {{on("DEPTNO", plat::ftInteger, 3, "30"), on("SAL", plat::ftFloat, 2, "< 1500")}, 1},
        {{on("HIRED", plat::ftDateTime, 4, "between 2/1/1981 and 2/28/1981")}, 2},
        {{on("HIRED", plat::ftDateTime, 4, "12/17/1980 10:30:00")}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowsWith(all, c.fields), c.rows) << c.fields.front().Criterion.toStdString();

    TQBEFieldCriterion day = on("HIRED", plat::ftDateTime, 4, "12/17/1980");
    EXPECT_EQ(rowsWith(all, {day}), 0); // the time of day makes it another value
    day.WholeDay = true;
    EXPECT_EQ(rowsWith(all, {day}), 1);

    // Wide text is bound with the column's character set.
    run(*session_, {"create table people (name nvarchar2(30))", "insert into people values (n'Åsa Öberg')",
                    "insert into people values (n'Zoë')", "insert into people values (n'zoe')"});
    session_->Commit();
    // Matches Zoë exactly and Åsa Öberg by its first letter. The plain "zoe" stays out, which
    // would fail if the accents were lost on the way.
    TQBEFieldCriterion wide = on("NAME", plat::ftWideString, 0, "Zoë or Å*");
    wide.Wide = true;
    wide.CharsetForm = 2;
    wide.CharsetId = 2000;
    EXPECT_EQ(rowsWith(QStringLiteral("select * from people"), {wide}), 2);
    // Ignoring case lets "zoë" find Zoë, but upper( ) keeps the diaeresis, so "zoe" is still
    // another name.
    wide.CaseInsensitive = true;
    wide.Criterion = QStringLiteral("zoë");
    EXPECT_EQ(rowsWith(QStringLiteral("select * from people"), {wide}), 1);

    // Grouped: a plain column filters the rows, an aggregate the groups.
    const QString grouped = QStringLiteral("select deptno, count(*) n from emp group by deptno");
    // Departments 20 and 30 remain as groups.
    EXPECT_EQ(rowsWith(grouped, {on("DEPTNO", plat::ftInteger, 1, "> 10")}), 2);
    // Departments 10 and 30 have two rows each. This condition must go to HAVING, as Oracle does
    // not allow an aggregate in WHERE.
    EXPECT_EQ(rowsWith(grouped, {on("count(*)", plat::ftInteger, 2, "2")}), 2);
    // Compound: the view's column.
    TQBEFieldCriterion name = on("ename", plat::ftString, 1, "S*");
    name.ColumnName = QStringLiteral("ENAME");
    // The union gives SMITH, O'NEIL and JONES. The criterion has to apply to the whole result;
    // added to the second branch alone it would let O'NEIL through.
    EXPECT_EQ(rowsWith(QStringLiteral("select ename from emp where deptno = 10 union select ename from emp where "
                                      "deptno = 20"),
                       {name}),
              1);
}
