// The text helpers, one table per routine.
#include "DravikCommonText.h"
#include "WideUtils.h"

#include "FormatSettings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
// Texts in the tables are UTF-8 bytes, so "\xC3\xA4" is one character after the conversion.
QString W(const char* utf8) { return QString::fromUtf8(utf8); }
} // namespace

TEST(TextHelpers, BlankComments)
{
    struct Row {
        const char* text;
        bool literals;
        const char* result;
    };
    // Each character of a comment becomes one blank: "-- b" gives four, which with the blank
    // before it makes five after "a". With the literals flag, closed string literals are blanked
    // as well, quotes included, and a doubled quote does not end one.
    const Row rows[] = {
        {"a -- b\r\nc", false, "a     \r\nc"},
        {"x 'it''s' y", true, "x         y"},
        {"x 'it''s' y", false, "x 'it''s' y"},
        {"a /* b */ c", false, "a         c"},
        {"a /*/ b", false, "a     b"},              // slash, star, slash is a whole comment
        {"a --x\ry\nz", false, "a    \r \nz"},        // a CR alone does not end a line comment
        {"s := '-- no comment'", false, "s := '-- no comment'"},
        {"s := 'open -- x", false, "s := 'open -- x"}, // an unterminated literal stays
        {"s := 'open", true, "s := 'open"},
        {"\"a--b\" x", false, "\"a      "},            // double quotes are ordinary text
        {"/* a\r\n\tb */", false, "    \r\n     "},  // line breaks stay, tabs are blanked
    };
    for (const Row& r : rows) {
        const QString out = BlankComments(W(r.text), r.literals);
        EXPECT_EQ(out, W(r.result)) << r.text;
        // Equal length means that a position found in the blanked text is also valid in the
        // original.
        EXPECT_EQ(out.size(), W(r.text).size()) << r.text;
    }
}

TEST(TextHelpers, CompressWhiteSpace)
{
    // Runs of blanks, tabs and line breaks shrink to one blank outside single or double quotes,
    // and a blank at the start is removed. A text of blanks alone ends up empty.
    const std::pair<const char*, const char*> rows[] = {
        {"  select   *\r\n\tfrom  dual ", "select * from dual"},
        {"a 'x   y'  b", "a 'x   y' b"},
        {"a \"q  q\"", "a \"q  q\""},
        {"'open  ", "'open "}, // one blank at the end goes, even inside an open quote
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(CompressWhiteSpace(W(in)), W(out)) << in;
}

TEST(TextHelpers, LinesAndSourceNormalizing)
{
    // The line break belongs to the first line, so the returned size is also where the second line
    // begins.
    EXPECT_EQ(FirstLine(W("one\r\ntwo")), W("one\r\n"));
    EXPECT_EQ(FirstLine(W("one")), W("one"));
    // One blank is put in front and two behind, so even an empty line gives three. Runs of other
    // characters shrink to one blank: "f(a, " becomes "f a ". Dots, double quotes and "%" are
    // kept, so "x.y" stays one piece.
    const std::pair<const char*, const char*> rows[] = {
        {"", "   "},
        {"ab", " ab  "},
        {"create or replace package body x.y is", " create or replace package body x.y is  "},
        {"f(a, \"B\"%type);  -- c", " f a \"B\"%type c  "},
        {"\xC3\xA4\xC3\xB6+1", " \xC3\xA4\xC3\xB6 1  "}, // codes from 128 up are identifier characters
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(NormalizeSourceLine(W(in)), W(out)) << in;
    // The byte form follows the same rule, with E4 kept as part of the name and "(" turned into a
    // blank.
    EXPECT_EQ(NormalizeSourceLine(QByteArray("x\xE4(y")), QByteArray(" x\xE4 y  "));
}

TEST(TextHelpers, FindWord)
{
    struct Row {
        const char* word;
        const char* text;
        int start;
        int pos;
    };
    // Positions count from 1 and 0 means not found. In "a as b as" a search from 4 starts inside
    // the first "as", so the answer is 8. Case is ignored, and "_" or a letter from 128 up next to
    // the word makes it part of a longer one, unlike in WideReplace.
    const Row rows[] = {
        {"AS", "a AS b", 1, 3},  {"AS", "alias", 1, 0},   {"as", "x As", 1, 3},  {"AS", "AS", 1, 1},
        {"AS", "a as b as", 4, 8}, {"AS", "x(as)", 1, 3}, {"AS", "x_as", 1, 0}, {"AS", "\xC3\xA4""as", 1, 0},
        {"SELECT", "select", 2, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FindWord(W(r.word), W(r.text), r.start), r.pos) << r.word << " in " << r.text;
}

TEST(TextHelpers, WideReplace)
{
    struct Row {
        const char* text;
        const char* from;
        const char* to;
        bool whole;
        int flags;
        const char* result;
    };
    // Without wrReplaceAll only the first occurrence that counts is replaced. With whole set,
    // "emp" inside "empno" is passed over and the search goes on behind it. An empty search text
    // leaves the input as it is.
    const Row rows[] = {
        {"a.b a.b", "a", "x", false, 0, "x.b a.b"},
        {"a.b a.b", "a", "x", false, wrReplaceAll, "x.b x.b"},
        {"emp e empno", "emp", "t", true, wrReplaceAll, "t e empno"},
        {"empno emp", "emp", "t", true, 0, "empno t"}, // an occurrence that does not count is skipped
        {"EMP emp", "emp", "t", false, wrReplaceAll | wrIgnoreCase, "t t"},
        {"EMP", "emp", "t", false, wrReplaceAll, "EMP"},
        {"x\xC3\xA4" "emp", "emp", "t", true, 0, "x\xC3\xA4t"}, // codes from 128 up separate words here
        {"abc", "", "t", false, 1, "abc"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(WideReplace(W(r.text), W(r.from), W(r.to), r.whole, r.flags), W(r.result)) << r.text;
}

TEST(TextHelpers, SmallTextRoutines)
{
    // The name is compared together with its quotes and without regard to case, so "em" does not
    // match the start of "EMP".
    EXPECT_TRUE(ContainsQuotedName(W("emp"), W("\"DEPT\",\"EMP\"")));
    EXPECT_FALSE(ContainsQuotedName(W("em"), W("\"DEPT\",\"EMP\"")));
    // The byte form raises ASCII letters only; byte E4 comes through unchanged.
    EXPECT_EQ(StripBlanksUpper("a b\xE4 c"), QByteArray("AB\xE4" "C"));
    EXPECT_EQ(StripBlanksUpperW(W("a \xE2\x82\xAC \xCE\xA9x")), W("A\xE2\x82\xAC?X")); // euro is ANSI, omega is not
    EXPECT_EQ(RemoveCR(W("a\r\nb\r")), W("a\nb"));
    // A lone CR gets its LF, while an existing CR LF pair is not doubled.
    EXPECT_EQ(CRToCRLF(W("a\rb\r\nc\r")), W("a\r\nb\r\nc\r\n"));

    // Only a quote at the very start counts. Doubled quotes inside become one, text after the
    // closing quote is dropped, and a missing closing quote is tolerated.
    const std::pair<const char*, const char*> unquote[] = {
        {"\"ab\"\"c\" rest", "ab\"c"}, {"'it''s'x", "it's"}, {"'open", "open"}, {"plain \"x\"", "plain \"x\""}, {"", ""}};
    for (const auto& [in, out] : unquote)
        EXPECT_EQ(UnquoteW(W(in)), W(out)) << in;

    // Each part between underscores gets a capital first letter, but a part of one letter stays
    // small, as in "a_b".
    const std::pair<const char*, const char*> captions[] = {
        {"EMPLOYEE_NAME", "Employee_Name"}, {"A_B", "a_b"}, {"X", "x"}, {"order__no", "Order__No"}, {"", ""}};
    for (const auto& [in, out] : captions)
        EXPECT_EQ(NameToCaption(W(in), false), W(out)) << in;
    // With true the underscore between longer parts becomes a blank; between the one-letter parts
    // of the next case it stays.
    EXPECT_EQ(NameToCaption(W("EMPLOYEE_NAME"), true), W("Employee Name"));
    EXPECT_EQ(NameToCaption(W("A_B_C"), true), W("a_b_c"));

    // Each replaced character gives its own underscore, so the blank, "#" and "(" after "Order"
    // make three.
    EXPECT_EQ(XMLName("Order #(1)/x@y|z=w"), QByteArray("Order___1__x_y_z_w"));
    EXPECT_EQ(RemoveParenthesized(" iso-8859-1 (Western) "), QByteArray("iso-8859-1"));
    // Only parentheses at the end are removed. Here they lead, so just the outer blank goes, and
    // the unmatched pair below is left alone.
    EXPECT_EQ(RemoveParenthesized("(x) utf-8 "), QByteArray("(x) utf-8"));
    EXPECT_EQ(RemoveParenthesized("a) (b"), QByteArray("a) (b"));
    EXPECT_TRUE(IsAnsiText(W("caf\xC3\xA9 \xE2\x82\xAC")));
    EXPECT_FALSE(IsAnsiText(W("\xCE\xA9")));
    EXPECT_EQ(WideToAnsiOrUTF8(W("caf\xC3\xA9")), QByteArray("caf\xE9"));
    // Text that the ANSI code page can't hold is written as UTF-8 with a byte order mark in front,
    // which lets a reader tell the two forms apart.
    EXPECT_EQ(WideToAnsiOrUTF8(W("\xCE\xA9")), QByteArray("\xEF\xBB\xBF\xCE\xA9"));
}

TEST(TextHelpers, MatchesWildcard)
{
    struct Row {
        const char* pattern;
        const char* text;
        bool match;
    };
    // The pattern must cover the whole text, so "*.rep" fails on "x.rep.bak". "*" may stand for
    // nothing, "?" needs exactly one character, and case matters.
    const Row rows[] = {
        {"a*b", "ab", true},  {"*a", "", false}, {"?", "", false},  {"*", "", true},    {"a?c", "abc", true},
        {"a?c", "ac", false}, {"A*", "abc", false}, {"*.rep", "x.rep", true}, {"*.rep", "x.rep.bak", false},
        {"a*b*c", "aXbYbZc", true}, {"a*", "a", true}, {"", "", true}, {"", "x", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MatchesWildcard(W(r.pattern), W(r.text)), r.match) << r.pattern << " ~ " << r.text;
}

TEST(TextHelpers, DatesAndLists)
{
    TFormatSettings fs = TFormatSettings::english();
    // The separator and date results must not depend on the machine's locale, so English settings
    // are put in force first.
    ScopedFormatSettings pin(fs);
    EXPECT_EQ(DateToSQL(0), QByteArray("null"));
    // At midnight only the date is written; any other time of day adds the time and its format, as
    // in the next check. Zero stands for no date and gives null.
    EXPECT_EQ(DateToSQL(EncodeDate(2024, 3, 7)), QByteArray("to_date('07-03-2024', 'dd-mm-yyyy')"));
    EXPECT_EQ(DateToSQL(EncodeDateTime(2024, 3, 7, 13, 5, 9, 0)),
              QByteArray("to_date('07-03-2024 13:05:09', 'dd-mm-yyyy hh24:mi:ss')"));

    EXPECT_EQ(GetListSeparator(), QLatin1Char(','));
    struct Row {
        const char* list;
        const char* item;
        bool blank, skip;
        const char* result;
    };
    // An empty item added to an empty list leaves a single blank, which marks a list whose first
    // item is empty. Adding "b" to that gives ",b", whereas a truly empty list would give just
    // "b". The skip flag leaves the list alone for an empty item, and blank adds a space after the
    // separator.
    const Row rows[] = {
        {"", "a", false, false, "a"},    {"", "", false, false, " "},       {" ", "b", false, false, ",b"},
        {"a", "b", true, false, "a, b"}, {"a", "", false, true, "a"},       {"a", "", false, false, "a,"},
    };
    for (const Row& r : rows) {
        QString list = W(r.list);
        AddListItem(W(r.item), list, r.blank, r.skip);
        EXPECT_EQ(list, W(r.result)) << r.list << " + " << r.item;
    }
    fs.DecimalSeparator = QLatin1Char(',');
    ScopedFormatSettings german(fs);
    // With a decimal comma the separator changes to ";", so numbers in a list stay readable.
    EXPECT_EQ(GetListSeparator(), QLatin1Char(';'));
}

TEST(TextHelpers, WideAndVariantHelpers)
{
    EXPECT_EQ(WQuotedStr(W("it's"), QLatin1Char('\'')), W("'it''s'"));
    EXPECT_EQ(WUpperCase(W("stra\xC3\x9F" "e \xC3\xA4")), W("STRA\xC3\x9F" "E \xC3\x84")); // one for one
    EXPECT_EQ(WLowerCase(W("\xC3\x84X")), W("\xC3\xA4x"));
    EXPECT_EQ(VarUpperCase(Variant(W("\xCE\xB1x"))).toString(), W("\xCE\x91X"));
    // The micro sign stays, as its Unicode capital is a Greek letter outside the Western code
    // page.
    EXPECT_EQ(VarUpperCase(Variant::fromAnsi("\xE4x\xB5")).toString(), W("\xC3\x84X\xC2\xB5"));
    EXPECT_EQ(VarUpperCase(Variant(int32_t(12))).toString(), W("12"));
    EXPECT_EQ(VarTrim(Variant(W("\t a \r\n"))).toString(), W("a"));
    EXPECT_EQ(VarTrimLeft(Variant(W(" a "))).toString(), W("a "));
    // Trimming takes control characters as well as blanks, so both the 01 byte and the blank
    // before it go.
    EXPECT_EQ(VarTrimRight(Variant::fromAnsi(" a \x01")).toAnsi(), QByteArray(" a"));
    // A byte string stays a byte string after trimming and is not widened.
    EXPECT_EQ(VarTrimRight(Variant::fromAnsi(" a ")).type(), varString);

    // A set is built from inclusive ranges plus an optional list of single characters.
    const TAnsiCharSet idents = MakeCharSet({{'0', '9'}, {'A', 'Z'}}, "_");
    const TAnsiCharSet withHigh = MakeCharSet({{128, 255}});
    EXPECT_TRUE(WCharInSet(QLatin1Char('Q'), idents));
    EXPECT_FALSE(WCharInSet(QLatin1Char('q'), idents));
    // Code 255 is not in idents, so a character above 255 is refused; withHigh contains it and
    // accepts the same one.
    EXPECT_FALSE(WCharInSet(QChar(0x3A9), idents));
    EXPECT_TRUE(WCharInSet(QChar(0x3A9), withHigh)); // above 255: code 255 decides
    QString s = W("abc");
    WPadToLength(s, 5);
    EXPECT_EQ(s, W("abc  "));
    // A shorter length cuts the text, so the result has exactly the length asked for in both
    // directions.
    WPadToLength(s, 2);
    EXPECT_EQ(s, W("ab"));
}
