// The filter language: parsing (precedence, literals, every error text),
// evaluation by operator and type with the null rules, wildcards, and the
// built-in functions, over a record of a few fake columns.
#include "OracleFilter.h"

#include "FormatSettings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <variant>

namespace {

// A column of the fake record: its type, value and null state.
struct ColumnValue {
    // Selects the alternative of value that Column reads, so the two must agree: etDate and
    // etFloat go with double, etInteger with int32_t. A mismatch makes std::get throw
    // std::bad_variant_access instead of one of the expected error texts.
    TExprType type;
    std::variant<double, int32_t, QString, bool> value;
    // Kept beside the value, not in place of it: COMM is null yet still holds 0.0, so a node that
    // forgot to ask IsNull would quietly compare with zero.
    bool null = false;
};

// A leaf of the tree that stands for one column. Each accessor answers itself only when the column
// has exactly that type and otherwise falls back on TExpression, so the tests also exercise the
// base class's conversions and its errors: STRING([SAL]) gets '1500' from an integer column this
// way.
class Column : public TExpression {
public:
    // Borrows the value without owning it. The pointer goes to an entry of the fixture's columns_;
    // a std::map keeps its entries in place when others are added, but a tree must not be read
    // after its entry or the fixture is gone.
    explicit Column(const ColumnValue* v) : v_(v) {}
    TDateTime AsDate() override { return v_->type == etDate ? std::get<double>(v_->value) : TExpression::AsDate(); }
    QString AsString() override
    {
        return v_->type == etString ? std::get<QString>(v_->value) : TExpression::AsString();
    }
    double AsFloat() override { return v_->type == etFloat ? std::get<double>(v_->value) : TExpression::AsFloat(); }
    int32_t AsInteger() override
    {
        return v_->type == etInteger ? std::get<int32_t>(v_->value) : TExpression::AsInteger();
    }
    bool AsBoolean() override { return v_->type == etBoolean ? std::get<bool>(v_->value) : TExpression::AsBoolean(); }
    // The other accessors pay no attention to this flag, so the null rules have to come from the
    // operator nodes that ask for it.
    bool IsNull() override { return v_->null; }
    TExprType ExprType() override { return v_->type; }

private:
    const ColumnValue* v_;
};

// Parses filter texts against columns_ and turns the outcome into plain text, so a test can be a
// table of inputs and expected strings. The factory passed to the parser also records its last
// call, which lets tests check how a name arrived.
class FilterTest : public ::testing::Test {
protected:
    // Dates such as '12/17/1981' and numbers such as 2.5 are read by the locale in force, so it is
    // pinned here; otherwise results would depend on the machine that runs the tests.
    FilterTest() : settings_(TFormatSettings::english()) {}

    // The callback resolves the names that the parser does not know itself. Returning null for a
    // name that is not in columns_ is what leads to the "Unknown Identifier" text.
    TExpressionPtr parse(const QString& text, TFilterOptions options = 0)
    {
        return ParseFilterExpression(text, options, [this](const QString& name, TParameterListPtr args) {
            lastName_ = name;
            // A name without brackets comes with no list and gives -1, which keeps it apart from a
            // list that is present but empty, with count 0. Both fields are set before the lookup,
            // so they hold even when the name is then refused.
            lastArguments_ = args ? args->Count() : -1;
            // The lookup is case-sensitive on purpose: last_name finds LAST_NAME only because the
            // parser uppercases names without brackets, while [Last Name] has to arrive unchanged.
            const auto it = columns_.find(name);
            return it == columns_.end() ? nullptr : std::make_unique<Column>(&it->second);
        });
    }

    // What a filter gives for the record: "TRUE", "FALSE" or the error text.
    QString filter(const QString& text, TFilterOptions options = 0)
    {
        // Parsing and evaluating share one try, so an expected error may come from either stage.
        // Use parseError where a test has to show that the parser itself refuses the text.
        try {
            TExpressionPtr tree = parse(text, options);
            // Blank text gives no tree at all, so this must come before the first read.
            if (!tree)
                return QStringLiteral("(none)");
            return tree->AsBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } catch (const Exception& e) {
            return e.Message;
        }
    }

    // The error text of a parse, or "parsed".
    QString parseError(const QString& text)
    {
        // The tree is dropped without being read, so a text returned here was raised by the parse.
        // An exception that is not an EExpression escapes and fails the test.
        try {
            parse(text);
            return QStringLiteral("parsed");
        } catch (const EExpression& e) {
            return e.Message;
        }
    }

    ScopedFormatSettings settings_;
    // One column for each type but boolean, plus a null one and two whose names test spelling.
    // "Last Name" can be reached only through brackets because of its blank and its small letters.
    std::map<QString, ColumnValue> columns_ = {
        {QStringLiteral("SAL"), {etInteger, int32_t(1500)}},
        {QStringLiteral("NAME"), {etString, QStringLiteral("SMITH")}},
        {QStringLiteral("HIREDATE"), {etDate, EncodeDate(1981, 12, 17)}},
        {QStringLiteral("COMM"), {etFloat, 0.0, true}},
        {QStringLiteral("RATE"), {etFloat, 2.5}},
        {QStringLiteral("Last Name"), {etString, QStringLiteral("O'Brien")}},
        {QStringLiteral("LAST_NAME"), {etString, QStringLiteral("x")}},
    };
    QString lastName_;
    // Starts at a value the factory cannot store, so "never called" differs from "called without a
    // list" (-1).
    int lastArguments_ = -2;
};

// One row of a table: the filter text and exactly what filter or parseError must return for it, be
// it a result or an error message.
struct Case {
    const char* text;
    const char* expected;
};

} // namespace

// Each row goes through parseError, so none of these errors may wait until the tree is read. The
// messages are compared whole, down to the leading blank in " ) expected".
TEST_F(FilterTest, ParseErrorsHaveTheirTexts)
{
    // One character over the limit of 256, for both field names and strings; left(256) below gives
    // the longest text still allowed.
    const QString longName = QString(257, QLatin1Char('x'));
    // Some rows differ from valid text by very little. An exponent takes a minus but no plus, so
    // 1E+3 fails where 1E-3 is a number. "[SAL] < = 1" fails because the blank splits the
    // operator, and "=>" is read as one unknown operator rather than as "=" followed by ">".
    const Case cases[] = {
        {"SAL = 1 AND SAL = 2", "Syntax error"},         // AND binds tighter than "="
        {"[SAL] = 1 = 2", "Syntax error"},
        {"[SAL] < = 1", "Syntax error"},
        {"[SAL] => 1", "=> not a valid operator"},
        {"[SAL] << 1", "<< not a valid operator"},
        {"[SAL] = 1)", ") not appropriate"},
        {"()", "invalid sub-expression"},
        {"([SAL] = 1", " ) expected"},
        {"1 +", "Unexpected end of factor"},
        {"[SAL] AND", "Unexpected end of factor"},
        {"UPPER([NAME]", "Incorrectly formed parameters"},
        {"UPPER([NAME] [SAL])", "char [ in input stream"},
        {"1 TRUE", "Boolean literal not allowed here"},
        {"1 B", "Identifier B not allowed here"},
        {"AND 1", "opAnd not allowed here"},
        {"= 1", "Syntax error"},
        {"nosuch = 1", "Unknown Identifier NOSUCH"},
        {"NoSuch(1, 2) = 1", "Unknown Identifier NOSUCH"},
        {"[No Such] = 1", "Unknown Identifier No Such"},
        {"[SAL", "Unterminated fieldname"},
        {"'abc", "Unterminated string"},
        {"[SAL] = 1E+3", "Bad numeric format"},
        {"[SAL] = 1E", "Bad numeric format"},
        {"[SAL] = 1E-", "Bad numeric format"},
        {"[SAL] = 1.2.3", "Bad numeric format"},
        {"[SAL] = 1E5.2", "Bad numeric format"},
        {"[SAL] = 1E5E2", "Bad numeric format"},
        {"[SAL] = 12345678901234567890123456789", "Bad numeric format"}, // 29 characters
        {"[SAL] = 1 #", "char # in input stream"},
        // Under another operator node an ill-typed operand is found while parsing.
        {"'a' * 2 + 1 = 1", "Operator opMult incompatible with String"},
        // Text that would silently replace what stands before it is refused.
        {"[SAL] NOT [SAL]", "N not appropriate"},
        {"([SAL] = 1) NOT ([SAL] = 2)", "N not appropriate"},
        // Empty arguments and casts without one have nothing to read.
        {"COPY('abc',,1) = 'a'", "Missing parameter to COPY"},
        {"UPPER([NAME],) = 'a'", "Missing parameter to UPPER"},
        {"POS(, 'a') = 1", "Missing parameter to POS"},
        {"DATE = 1", "Missing parameter to DATE"},
        {"STRING() = 'a'", "Missing parameter to STRING"},
    };
    // The filter text is added to the failure message, since the line number is the same for every
    // row.
    for (const Case& c : cases)
        EXPECT_EQ(parseError(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    // Nesting and chains deep enough to exhaust the stack when read are refused.
    const auto repeated = [](const char* part, int n) { return QString::fromLatin1(part).repeated(n); };
    const QString tooComplex = QStringLiteral("Expression too complex");
    // Four shapes are tried, because each can reach a great depth by its own route: brackets, a
    // chain of operators, a prefix operator and nested calls. A limit that covered only brackets
    // would let the others through.
    EXPECT_EQ(parseError(repeated("(", 5000) + QLatin1Char('1') + repeated(")", 5000)), tooComplex);
    // Flat as text, but not as a tree: operators group to the left, so every sum becomes the left
    // operand of the next one, and reading the last would recurse through all 5000.
    EXPECT_EQ(parseError(QLatin1Char('1') + repeated("+1", 5000)), tooComplex);
    EXPECT_EQ(parseError(repeated("NOT ", 5000) + QStringLiteral("TRUE")), tooComplex);
    EXPECT_EQ(parseError(repeated("UPPER(", 5000) + QStringLiteral("'a'") + repeated(")", 5000)), tooComplex);
    // The other side of the limit: 400 levels must still parse and also evaluate, so the limit may
    // move only between 400 and 5000. In the chain below, 1 plus 400 ones makes 401.
    EXPECT_EQ(filter(repeated("(", 400) + QStringLiteral("1 = 1") + repeated(")", 400)), QStringLiteral("TRUE"));
    EXPECT_EQ(filter(QLatin1Char('1') + repeated("+1", 400) + QStringLiteral(" = 401")), QStringLiteral("TRUE"));
    // The brackets and quotes are not part of the length; the 257 characters between them are what
    // exceeds the limit.
    EXPECT_EQ(parseError(QLatin1Char('[') + longName + QLatin1Char(']')), QStringLiteral("Fieldname too long"));
    EXPECT_EQ(parseError(QLatin1Char('\'') + longName + QLatin1Char('\'')), QStringLiteral("String too long"));
    // 256 characters are allowed.
    EXPECT_EQ(parseError(QLatin1Char('\'') + longName.left(256) + QStringLiteral("' = 'x'")), QStringLiteral("parsed"));
}

TEST_F(FilterTest, TextsAndNamesReachTheTreeAsWritten)
{
    // Empty and blank texts are no error: the result is a null tree, which callers must check
    // before reading it.
    EXPECT_EQ(parse(QString()), nullptr);
    EXPECT_EQ(parse(QStringLiteral(" \t\r\n ")), nullptr);
    // The text ends at a zero character, as the filter text always did.
    EXPECT_EQ(filter(QStringLiteral("[SAL] = 1500") + QChar(0) + QStringLiteral("garbage")), QStringLiteral("TRUE"));

    // The doubled quote stands for a single one, so the literal equals the column's O'Brien. The
    // lines below check that the bracketed name kept its case and its blank and came without an
    // argument list.
    EXPECT_EQ(filter(QStringLiteral("[Last Name] = 'O''Brien'")), QStringLiteral("TRUE"));
    EXPECT_EQ(lastName_, QStringLiteral("Last Name"));
    EXPECT_EQ(lastArguments_, -1);
    EXPECT_EQ(filter(QStringLiteral("last_name = 'x'")), QStringLiteral("TRUE"));
    EXPECT_EQ(lastName_, QStringLiteral("LAST_NAME"));
    // An unknown name with brackets hands its arguments to the factory.
    parseError(QStringLiteral("mine(1, 2) = 1"));
    // MINE is not in columns_, so the parse fails, and its error text is ignored here. What counts
    // is what the factory had recorded by then: the uppercased name and both arguments.
    EXPECT_EQ(lastName_, QStringLiteral("MINE"));
    EXPECT_EQ(lastArguments_, 2);
    // Keywords and function names are case-insensitive.
    EXPECT_EQ(filter(QStringLiteral("(sal = 1500) and not (upper('a') = 'B')")), QStringLiteral("TRUE"));
}

TEST_F(FilterTest, NumbersAreIntegersUntilTheyNeedAFloat)
{
    // The largest 32-bit signed integer. One more, 2147483648, no longer fits and must become a
    // float instead of wrapping to a negative number.
    TExpressionPtr i = parse(QStringLiteral("2147483647"));
    EXPECT_EQ(i->ExprType(), etInteger);
    EXPECT_EQ(i->AsInteger(), 2147483647);
    TExpressionPtr f = parse(QStringLiteral("2147483648"));
    EXPECT_EQ(f->ExprType(), etFloat);
    EXPECT_EQ(f->AsFloat(), 2147483648.0);
    // An exponent gives a float, here compared exactly and not within a tolerance, so the
    // conversion has to yield the same double as the C++ literal.
    EXPECT_EQ(parse(QStringLiteral("1E-3"))->AsFloat(), 0.001);
    EXPECT_EQ(parse(QStringLiteral("1.5E2"))->AsFloat(), 150.0);
    EXPECT_EQ(parse(QStringLiteral("007"))->AsInteger(), 7);
    // Leading zeros count for nothing: the value still fits an integer.
    TExpressionPtr zeros = parse(QStringLiteral("00000000005"));
    // Eleven digits, but the value is 5. Judging by length would make it a float, and DIV refuses
    // floats; the next check, 5 DIV 2 = 2, would then give an error text.
    EXPECT_EQ(zeros->ExprType(), etInteger);
    EXPECT_EQ(filter(QStringLiteral("00000000005 DIV 2 = 2")), QStringLiteral("TRUE"));
    // Leading zeros do not hide a value that is too large: without them this is 2147483648, one
    // past the integer range.
    EXPECT_EQ(parse(QStringLiteral("0000000002147483648"))->ExprType(), etFloat);
    EXPECT_EQ(parse(QStringLiteral("-7"))->AsInteger(), -7); // a sign is the unary minus

    // The separator is the locale's: with a comma, "1.5" ends before the point.
    TFormatSettings comma = TFormatSettings::english();
    comma.DecimalSeparator = QLatin1Char(',');
    // In force until the test ends, so every text that needs a decimal point has to be parsed
    // above this line.
    ScopedFormatSettings german(comma);
    // The number ends after the 1, and the point left over starts no token, hence the complaint
    // about a character and not about the numeric format.
    EXPECT_EQ(parseError(QStringLiteral("[SAL] = 1.5")), QStringLiteral("char . in input stream"));
    EXPECT_EQ(parse(QStringLiteral("1,5"))->AsFloat(), 1.5);
}

// Each row is parsed and then read as a boolean, so arithmetic is checked by comparing it with its
// result. A row without a comparison, such as [SAL] + 1, shows the error for a root that is no
// boolean.
TEST_F(FilterTest, OperatorsFollowTheirTypesAndTheNullRules)
{
    // Integers are 32 bits wide. A shift count is taken modulo 32, so 1 SHL 33 shifts by 1 and
    // gives 2; SHR fills with zeros, so -1 SHR 28 leaves the top four bits, 15. The bitwise row
    // adds 2 + 7 + 5 = 14. DIV rounds towards zero, so -7 DIV 2 is -3 and the remainder is -1. The
    // smallest integer divided by -1 has no 32-bit result and must wrap, as the plain machine
    // division would trap.
    const Case cases[] = {
        // precedence and associativity
        {"2 + 3 * 4 = 14", "TRUE"},
        {"(2 + 3) * 4 = 20", "TRUE"},
        {"2 - 3 - 4 = -5", "TRUE"},
        {"16 DIV 4 DIV 2 = 2", "TRUE"},
        {"NOT 0 = -1", "TRUE"}, // NOT applies to 0, then the comparison
        {"NOT (1 = 2)", "TRUE"},
        {"NOT(1 = 2)", "TRUE"},
        // integer and float arithmetic
        {"10 / 4 = 2.5", "TRUE"},
        {"10 DIV 4 = 2", "TRUE"},
        {"-7 DIV 2 = -3", "TRUE"},
        {"-7 MOD 2 = -1", "TRUE"},
        {"1 SHL 33 = 2", "TRUE"},
        {"-1 SHR 28 = 15", "TRUE"},
        {"(6 AND 3) + (6 OR 3) + (6 XOR 3) = 14", "TRUE"},
        {"2147483647 + 1 = -2147483647 - 1", "TRUE"}, // wraps
        {"65536 * 65536 = 0", "TRUE"},
        {"(-2147483647 - 1) DIV -1 = -2147483647 - 1", "TRUE"},
        {"(-2147483647 - 1) MOD -1 = 0", "TRUE"},
        {"1.5 + 1 = 2.5", "TRUE"},
        {"2147483648 = 2147483648.0", "TRUE"},
        // errors of arithmetic are errors, never a trap
        {"1 DIV 0 = 1", "Division by zero"},
        {"1 MOD 0 = 1", "Division by zero"},
        {"1 / 0 = 1", "Floating point division by zero"},
        {"0 / 0 = 1", "Invalid floating point operation"},
        {"1E308 * 10 > 1", "Floating point overflow"},
        // types
        {"[SAL] + 1", "Internal parser error. Code 13"},
        {"'a' * 2 = 1", "Operator opMult incompatible with String"},
        {"TRUE < FALSE", "cannot apply opLT to boolean operands"},
        {"TRUE = (1 = 1)", "TRUE"},
        {"TRUE XOR FALSE", "TRUE"},
        {"'abc' = 5", "FALSE"},
        {"'5' = 5", "TRUE"}, // compared as texts
        {"'a' + 1 = 'a1'", "TRUE"},
        {"+'a' = 'a'", "Cannot read String as String"},
        {"[RATE] * 2 = 5", "TRUE"},
        {"[SAL] DIV [RATE] = 1", "Operator opDiv incompatible with Float"},
        // short circuit: the right side is not read
        {"(1 = 2) AND (1 DIV 0 = 1)", "FALSE"},
        {"(1 = 1) OR (1 DIV 0 = 1)", "TRUE"},
        {"(1 = 1) AND (1 DIV 0 = 1)", "Division by zero"},
        // strings
        {"[NAME] < 'SMITHS'", "TRUE"}, // a prefix is smaller
        {"[NAME] > 'SMIT'", "TRUE"},
        {"[NAME] >= 'SMITH'", "TRUE"},
        {"[NAME] = 'SM*'", "TRUE"},
        {"[NAME] <> 'SM*'", "FALSE"},
        {"[NAME] = 'sm*'", "FALSE"},
        {"[NAME] = 'SM?TH'", "TRUE"},
        // dates: a text compared with a date is read by the locale
        {"[HIREDATE] = '12/17/1981'", "TRUE"},
        {"[HIREDATE] > '1/1/1981'", "TRUE"},
        {"[HIREDATE] + 1 > [HIREDATE]", "TRUE"},
        {"[HIREDATE] - 17 = '11/30/1981'", "TRUE"},
        {"[HIREDATE] = 'no date'", "'no date' is not a valid date and time"},
        // nulls
        {"[COMM] = [COMM]", "TRUE"},
        {"[COMM] <> [COMM]", "FALSE"},
        {"[COMM] = 5", "FALSE"},
        {"[COMM] <> 5", "TRUE"},
        {"[COMM] < 5", "FALSE"},
        {"5 >= [COMM]", "FALSE"},
        // casts change the type a parent compares under
        {"STRING(10) < STRING(9)", "TRUE"},
        {"10 < 9", "FALSE"},
        {"STRING([SAL]) = '1500'", "TRUE"},
    };
    // No options are passed, so wildcards work and case counts: 'SM*' matches SMITH and 'sm*' does
    // not. Two nulls are equal, a null differs from any value under <>, and the ordering rows with
    // one null give FALSE. STRING(10) < STRING(9) holds because texts compare character by
    // character and '1' comes before '9'.
    for (const Case& c : cases)
        EXPECT_EQ(filter(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

// Runs the same column against patterns that give another result without the option, so an option
// that was ignored would show.
TEST_F(FilterTest, OptionsDecideCaseAndWildcards)
{
    EXPECT_EQ(filter(QStringLiteral("[NAME] = 'sm*'"), foCaseInsensitive), QStringLiteral("TRUE"));
    EXPECT_EQ(filter(QStringLiteral("[NAME] > 'sma'"), foCaseInsensitive), QStringLiteral("TRUE"));
    // With this option the star is an ordinary character, so it no longer matches ITH; the next
    // line shows that it still equals another star.
    EXPECT_EQ(filter(QStringLiteral("[NAME] = 'SM*'"), foNoPartialCompare), QStringLiteral("FALSE"));
    EXPECT_EQ(filter(QStringLiteral("'A*' = 'A*'"), foNoPartialCompare), QStringLiteral("TRUE"));
    // Options are bits and combine with "|". There is no wildcard in this text, so only the
    // folding of case makes it match.
    EXPECT_EQ(filter(QStringLiteral("[NAME] = 'smith'"), foCaseInsensitive | foNoPartialCompare),
              QStringLiteral("TRUE"));
}

// Calls the matcher directly, without a tree. The pattern must cover the text from end to end; "*"
// stands for any run, even an empty one, and "?" for exactly one character.
TEST(FilterWildcards, MatchTheWholeText)
{
    // Several rows need a star to grow after a false start. For "abxbc" and "a*bc" the first b is
    // followed by x, so the star has to take in "bx" before "bc" fits. In "mississippi" the first
    // star of "m*iss*ppi" stays empty and the second takes "issi".
    struct Row {
        const char* text;
        const char* pattern;
        bool match;
    } rows[] = {
        {"A", "A*", true},      {"ABC", "A*", true},      {"AB", "A?", true},       {"A", "A?", false},
        {"ABC", "A?", false},   {"", "*", true},          {"", "**", true},         {"a", "a**", true},
        {"ab", "a**", true},    {"abc", "abc", true},     {"abd", "abc", false},    {"abcd", "abc", false},
        {"", "", true},         {"x", "", false},         {"", "?", false},         {"abc", "a*c", true},
        {"abxbc", "a*bc", true}, {"abxbyd", "a*b?d", true}, {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*ppx", false}, {"xay", "*a*", true}, {"aaa", "*a", true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MatchWildcards(QLatin1String(r.text), QLatin1String(r.pattern)), r.match)
            << r.text << " ~ " << r.pattern;
    // A pattern that makes a recursive matcher try every split of the text.
    const QString text(20000, QLatin1Char('a'));
    // The missing b is noticed only at the end of the text. Going back over all earlier stars
    // would try an astronomical number of splits, so the matcher must not do that; with a b
    // appended, the same pattern has to match.
    EXPECT_FALSE(MatchWildcards(text, QStringLiteral("*a*a*a*a*a*a*a*a*a*a*b")));
    EXPECT_TRUE(MatchWildcards(text + QLatin1Char('b'), QStringLiteral("*a*a*a*a*a*a*a*a*a*a*b")));
}

// Every row names the accessor to read with, because a function can answer differently by type:
// ABS(-2.5) is 2.5 as a float and an error as an integer.
TEST_F(FilterTest, FunctionsComputeAndCheckTheirArguments)
{
    struct Row {
        const char* text;
        char read;            // f float, i integer, s string, d date, b boolean
        // Ignored when the row expects an error; the 0 there is only a filler.
        double number;        // for f, i, d
        // In f, i and d rows a text here means that an error must be raised. In s and b rows it
        // may be the value or the error, and both are compared with it.
        const char* expected; // for s and b, or the error text
    } rows[] = {
        {"ROUND(2.5)", 'i', 2, nullptr},
        {"ROUND(3.5)", 'i', 4, nullptr},
        {"ROUND(-2.5)", 'i', -2, nullptr},
        {"ROUND(2.5)", 'f', 2, nullptr},
        {"TRUNC(-2.7)", 'i', -2, nullptr},
        {"TRUNC(TRUE)", 'i', 1, nullptr},
        {"TRUNC(4294967301.5)", 'i', 5, nullptr}, // the low 32 bits
        {"TRUNC(1E19)", 's', 0, "Invalid floating point operation"},
        {"ROUND(0 / 0)", 's', 0, "Invalid floating point operation"},
        {"INT(-2.7)", 'f', -2, nullptr},
        {"FRAC(-2.7)", 'f', -0.7, nullptr},
        {"ABS(-3)", 'i', 3, nullptr},
        {"ABS(-2.5)", 'f', 2.5, nullptr},
        {"ABS(-2.5)", 'i', 0, "Cannot read Float as integer"},
        {"ARCTAN(1)", 'f', 0.7853981633974483, nullptr},
        {"COS(0)", 'f', 1, nullptr},
        {"SIN(0)", 'f', 0, nullptr},
        {"EXP(0)", 'f', 1, nullptr},
        {"EXP(1000)", 'f', 0, "Floating point overflow"},
        {"LN(1)", 'f', 0, nullptr},
        {"LN(0)", 'f', 0, "Floating point division by zero"},
        {"LN(-1)", 'f', 0, "Invalid floating point operation"},
        {"PI()", 'f', 3.141592653589793, nullptr},
        {"PI", 'f', 3.141592653589793, nullptr},
        {"SQR(3)", 'f', 9, nullptr},
        {"SQRT(16)", 'f', 4, nullptr},
        {"SQRT(-1)", 'f', 0, "Invalid floating point operation"},
        {"SQRT('4')", 'f', 0, "Invalid parameter to SQRT"},
        {"SQRT(1, 2)", 'f', 0, "Invalid parameter to SQRT"},
        {"POWER(2, 10)", 'f', 1024, nullptr},
        {"POWER(0, 1)", 'f', 0, "Floating point division by zero"},
        {"POWER(2)", 'f', 0, "Invalid parameter to POWER"},
        {"UPPER('élan')", 's', 0, "éLAN"},
        {"UPPER('abc')", 's', 0, "ABC"},
        {"UPPER(5)", 's', 0, "5"},
        {"LOWER('AbC')", 's', 0, "abc"},
        {"UPPER()", 's', 0, "Invalid parameter to UPPER"},
        {"UPPER([HIREDATE])", 's', 0, "Invalid parameter to UPPER"},
        {"UPPER('a')", 'i', 0, "Cannot read String as integer"},
        {"LENGTH('')", 'i', 0, nullptr},
        {"LENGTH(12345)", 'i', 5, nullptr},
        {"LENGTH('abc')", 's', 0, "3"},
        {"COPY('abcdef', 0, 2)", 's', 0, "ab"},
        {"COPY('abcdef', 5, 10)", 's', 0, "ef"},
        {"COPY('abc', 4, 1)", 's', 0, ""},
        {"COPY('abc', 2, -1)", 's', 0, ""},
        {"COPY('abc', 2, TRUE)", 's', 0, "b"},
        {"COPY('abc', '1', 2)", 's', 0, "Invalid parameter to COPY"},
        {"POS('c', 'abc')", 'i', 3, nullptr},
        {"POS('', 'abc')", 'i', 0, nullptr},
        {"POS('z', 'abc')", 'i', 0, nullptr},
        {"IF([SAL] > 0, 'pos', 'neg') = 'pos'", 'b', 0, "TRUE"},
        {"IF([SAL] < 0, 'pos', 'neg')", 's', 0, "neg"},
        {"IF(1, 2, 3)", 'i', 0, "Invalid parameters to If"},
        {"IF(TRUE, 1)", 'i', 0, "Invalid parameters to If"},
        {"IF(TRUE, [HIREDATE], [HIREDATE])", 'd', EncodeDate(1981, 12, 17), nullptr},
        {"DATE([HIREDATE])", 'd', EncodeDate(1981, 12, 17), nullptr},
        {"FLOAT(1) = 1.0", 'b', 0, "TRUE"},
        {"INTEGER('12')", 'i', 0, "Cannot read String as integer"},
        {"BOOLEAN(1)", 'b', 0, "Cannot read Integer as boolean"},
        {"STRING(1.5)", 's', 0, "1.5"},
        // NOT read as an integer over a type it cannot complement.
        {"INTEGER(NOT 'x')", 'i', 0, "Internal parser error. Code 6"},
    };
    // Some numbers worth tracing: ROUND takes halves to the even neighbour, so 2.5 gives 2 and 3.5
    // gives 4. TRUNC(4294967301.5) is 2^32 + 5, of which the low 32 bits are 5. COPY counts from 1
    // and cuts a length that runs past the end, so COPY('abcdef', 5, 10) is "ef".
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // The s and b rows need no flag: if the error failed to come, the value read would be
        // compared with the error text and differ.
        const bool expectError = r.expected && r.read != 's' && r.read != 'b';
        try {
            // Inside the try because some rows are refused here, such as SQRT(1, 2) or UPPER() if
            // their arguments are checked early, and others only when read; the table does not
            // distinguish the two.
            TExpressionPtr tree = parse(QString::fromUtf8(r.text));
            // Guards the reads below from a null tree. A failed ASSERT returns from the test
            // function, so the remaining rows are not run.
            ASSERT_TRUE(tree);
            switch (r.read) {
            // A tolerance is needed because results such as FRAC(-2.7) are not the exact double
            // written in the table.
            case 'f': EXPECT_NEAR(tree->AsFloat(), r.number, 1e-12); break;
            case 'i': EXPECT_EQ(tree->AsInteger(), int32_t(r.number)); break;
            case 'd': EXPECT_EQ(tree->AsDate(), r.number); break;
            case 's': EXPECT_EQ(tree->AsString(), QString::fromUtf8(r.expected)); break;
            // Wrapping the expected text in std::string compares contents; two const char pointers
            // would be compared by address.
            case 'b': EXPECT_EQ(tree->AsBoolean() ? "TRUE" : "FALSE", std::string(r.expected)); break;
            }
            // Reached only when nothing was thrown, so it reports f, i and d rows whose error
            // never came.
            EXPECT_FALSE(expectError) << "no error raised";
        } catch (const EExpression& e) {
            // For a row that expected no error, the placeholder cannot equal the message, so the
            // check fails and prints what was raised.
            EXPECT_EQ(e.Message, QString::fromUtf8(r.expected ? r.expected : "(no error)"));
        }
    }
}

TEST_F(FilterTest, NodesKeepTheOptionsOfTheirParse)
{
    // Both trees are built before either is read. If the options lived in shared state, the second
    // parse would overwrite those of the first and this tree would no longer match SMITH.
    TExpressionPtr insensitive = parse(QStringLiteral("[NAME] = 'smith'"), foCaseInsensitive);
    TExpressionPtr sensitive = parse(QStringLiteral("[NAME] = 'smith'"));
    EXPECT_TRUE(insensitive->AsBoolean());
    EXPECT_FALSE(sensitive->AsBoolean());

    // The constructors refuse operators of another kind.
    const auto message = [](const std::function<void()>& f) {
        // An empty result means that nothing was thrown, so a constructor that accepts the wrong
        // operator fails the comparison.
        try {
            f();
        } catch (const EExpression& e) {
            return e.Message;
        }
        return QString();
    };
    // Makes a new node on every call, since each operand is handed over as a unique_ptr and cannot
    // be used twice.
    const auto one = [] { return std::make_unique<TIntegerLiteral>(1); };
    // Each constructor gets an operator that belongs to one of the other node classes. The parser
    // is bypassed, so the check has to be in the constructor itself.
    EXPECT_EQ(message([&] { TUnaryOp(opMult, one()); }), QStringLiteral("opMult is not simple unary operator"));
    EXPECT_EQ(message([&] { TBinaryOp(opEq, one(), one()); }), QStringLiteral("opEq is not a simple binary operator"));
    EXPECT_EQ(message([&] { TRelationalOp(opPlus, one(), one()); }), QStringLiteral("opPlus is not relational operator"));
    // A cast made without arguments reads as an error, not through a missing node.
    TTypeCast bare(nullptr, etInteger);
    // Building the cast without an argument succeeds; the error comes only on reading. The parser
    // refuses INTEGER-like casts without arguments beforehand, as STRING() shows above, so the
    // node is made by hand.
    EXPECT_EQ(message([&] { bare.AsInteger(); }), QStringLiteral("Invalid parameter to INTEGER"));
}
