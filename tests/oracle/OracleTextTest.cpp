// Bind-variable scanning, connect strings, UTF-8 and Oracle DATE bytes.

#include "OracleText.h"

#include "Ansi.h"
#include "DateTime.h"
#include "Exception.h"
#include "OracleCI.h"
#include "Registry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One variable as scan() reports it. The comparison lets EXPECT_EQ check whole vectors, so a
// missing, extra or reordered variable fails the row too.
struct Found {
    QString name;
    int position;
    bool operator==(const Found& o) const { return name == o.name && position == o.position; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Found. A
// failed row then prints entries such as A@8 instead of raw bytes.
void PrintTo(const Found& f, std::ostream* os) { *os << f.name.toStdString() << '@' << f.position; }

// Turns the list into name and position pairs, in list order. The position belongs to the colon
// and counts from 1: in "select :a" seven characters stand before the colon, so it is 8.
std::vector<Found> scan(const QString& sql, bool repeats)
{
    const auto list = FindVariables(sql, repeats);
    std::vector<Found> out;
    for (int i = 0; i < list->Count(); ++i)
        out.push_back({list->Strings(i), VariablePosition(*list, i)});
    return out;
}

// With repeats false, a name that occurs again, in whatever case, adds no entry; expected then
// holds the first position only.
struct FindCase {
    const char* what;
    QString sql;
    bool repeats;
    std::vector<Found> expected;
};

TEST(FindVariablesTest, Table)
{
    // The :c stands in a literal and the :d in a line comment, so neither is found. The :A at 16
    // repeats the :a at 8 and appears only when repeats are asked for.
    const QString sample = QStringLiteral("select :a, :b, :A from t where x = ':c' -- :d");
    // The rows fix what the scanner must step over. In "begin x:=:y; end;" the colon at 8 belongs
    // to the assignment and the one at 10 starts Y. In "q'(a)b :c)' :d" the bracket at 5 is
    // followed by b and closes nothing; the bracket and quote at 10 and 11 do, so only D at 13 is
    // found. An open literal or comment hides the rest of the text.
    const std::vector<FindCase> cases = {
        {"first occurrence only", sample, false, {{"A", 8}, {"B", 12}}},
        {"with repeats", sample, true, {{"A", 8}, {"B", 12}, {"A", 16}}},
        {"assignment is no variable", QStringLiteral("begin x := :y; end;"), false, {{"Y", 12}}},
        {"assignment without blanks", QStringLiteral("begin x:=:y; end;"), false, {{"Y", 10}}},
        {"digit name", QStringLiteral("select :1 from dual"), false, {{"1", 8}}},
        {"hash name", QStringLiteral("select :#x from dual"), false, {{"#X", 8}}},
        {"name characters", QStringLiteral(":a$_9#"), false, {{"A$_9#", 1}}},
        {"colon and blank", QStringLiteral("select : a from dual"), false, {}},
        {"empty text", QString(), false, {}},
        {"name at the very end", QStringLiteral("x=:last"), false, {{"LAST", 3}}},
        {"doubled quote stays in the literal", QStringLiteral("'it''s :x' || :y"), false, {{"Y", 15}}},
        {"unterminated literal", QStringLiteral("select 'abc :x"), false, {}},
        {"block comment", QStringLiteral("/* :a */ :b"), false, {{"B", 10}}},
        {"comments back to back", QStringLiteral("/* :a *//* :b */:c"), false, {{"C", 17}}},
        {"8-bit letters belong to names", QStringLiteral(":\u00e4b"), false, {{QStringLiteral("\u00c4B"), 1}}},
        {"wide letters belong to names", QStringLiteral(":\u65e5\u672c x"), false,
         {{QStringLiteral("\u65e5\u672c"), 1}}},
        // A line comment ends at a line feed: SQL text is joined with LF.
        {"line comment ends at LF", QStringLiteral("select :a -- :x\n, :b from dual"), false,
         {{"A", 8}, {"B", 19}}},
        {"line comment ends at CR LF", QStringLiteral("select :a -- :x\r\n, :b from dual"), false,
         {{"A", 8}, {"B", 20}}},
        // The server drops CRs before parsing, so a bare CR continues it.
        {"bare CR does not end a line comment", QStringLiteral("-- c\r:b"), false, {}},
        // Quoted identifiers and q-quoted literals are skipped.
        {"quoted identifier", QStringLiteral("select \"a:b\" from t where c = :c"), false, {{"C", 31}}},
        {"q literal with brackets", QStringLiteral("select q'[it's :x]', :y from dual"), false, {{"Y", 22}}},
        {"q literal with braces", QStringLiteral("x = Q'{:a}' and :b"), false, {{"B", 17}}},
        {"q literal with its own delimiter", QStringLiteral("x = q'!don't :a!' + :b"), false, {{"B", 21}}},
        {"national q literal", QStringLiteral("x = nq'<:a>' || :b"), false, {{"B", 17}}},
        {"q literal closes only at delimiter and quote", QStringLiteral("q'(a)b :c)' :d"), false, {{"D", 13}}},
        {"name ending in q before a literal", QStringLiteral("select :aq || 'x :b'"), false, {{"AQ", 8}}},
        // The character that ends a name is read again.
        {"comment right after a name", QStringLiteral("x = :a--:b\n + :c"), false, {{"A", 5}, {"C", 15}}},
        {"block comment right after a name", QStringLiteral("x = :a/*:b*/"), false, {{"A", 5}}},
        {"colon right after a name", QStringLiteral(":a:b"), false, {{"A", 1}, {"B", 3}}},
        {"literal right after a name", QStringLiteral(":a':b'"), false, {{"A", 1}}},
        // "/*/" opens a comment; it does not close one.
        {"slash asterisk slash", QStringLiteral("/*/ :a */ :b"), false, {{"B", 11}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scan(c.sql, c.repeats), c.expected) << c.what;
}

TEST(FindVariablesTest, ListIsOwnedAndUpperCased)
{
    const auto list = FindVariables(QStringLiteral("select :emp_no, :Emp_No from emp"), false);
    // Asserted, because reading entry 0 of an empty list would be out of range.
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Strings(0), QStringLiteral("EMP_NO"));
}

// ---- connect strings -------------------------------------------------------------------------

TEST(LineBreaksAsSentTest, Table)
{
    // Outside quotes, CR LF and a lone CR both become one LF; inside literals, quoted identifiers
    // and q literals the bytes stay, since they are data. The function therefore has to follow
    // comments as well: taking the apostrophe of "don't" for a quote would turn the rest inside
    // out. A lone CR ends a line comment here, while FindVariables reads on past it. A literal
    // that is never closed keeps its CR up to the end.
    const struct {
        const char* text;
        const char* sent;
    } cases[] = {
        {"select 1\r\nfrom dual\r\n", "select 1\nfrom dual\n"},
        {"select 1\rfrom dual", "select 1\nfrom dual"},
        {"values ('a\r\nb\rc', 'it''s\r')\r\n", "values ('a\r\nb\rc', 'it''s\r')\n"},
        {"select \"A\rB\" from t", "select \"A\rB\" from t"},
        {"select q'[it's\r]', nq'!x\r!' from t\r\n", "select q'[it's\r]', nq'!x\r!' from t\n"},
        // quotes in comments open no literal; a lone CR ends a line comment
        {"-- don't\r\nselect 'a\rb'", "-- don't\nselect 'a\rb'"},
        {"-- don't\rselect '\r'", "-- don't\nselect '\r'"},
        {"/* it's\r\n */ select '\r'", "/* it's\n */ select '\r'"},
        // a name ending in q before a literal is no q-quote
        {"select aq'x\r' from t", "select aq'x\r' from t"},
        {"select 'open\r", "select 'open\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineBreaksAsSent(QString::fromUtf8(c.text)), QString::fromUtf8(c.sent)) << c.text;
}

TEST(ConnectStringTest, SplitConnectAs)
{
    struct Case {
        QString in, text, mode;
    };
    // The split is at the first "as" with blanks around it, so "x as y as z" gives x and "Y AS Z".
    // Something must stand on both sides: "as sysdba" and "alias as" stay whole. After a split
    // both parts are trimmed and the mode is in upper case, while the case of the text is kept.
    const std::vector<Case> cases = {
        {"usr@db as sysdba", "usr@db", "SYSDBA"},
        {"usr@db\tas sysdba", "usr@db", "SYSDBA"},
        {"x as y as z", "x", "Y AS Z"},
        {"a AS  sysoper  ", "a", "SYSOPER"},
        {"scott/tiger@db", "scott/tiger@db", ""},
        {"as sysdba", "as sysdba", ""},
        {"alias as", "alias as", ""},
        {"  Mixed/Case  as sysdba", "Mixed/Case", "SYSDBA"},
    };
    for (const auto& c : cases) {
        QString text = c.in;
        // Starts with a wrong value, so that the rows without a mode prove that SplitConnectAs
        // empties it rather than leaving it alone.
        QString mode = QStringLiteral("stale");
        SplitConnectAs(text, mode);
        EXPECT_EQ(text, c.text) << c.in.toStdString();
        EXPECT_EQ(mode, c.mode) << c.in.toStdString();
    }
}

TEST(ConnectStringTest, ConnectAsTexts)
{
    EXPECT_EQ(ConnectAsToString(caNormal), QString());
    EXPECT_EQ(ConnectAsToString(caSYSDBA), QStringLiteral("SYSDBA"));
    EXPECT_EQ(ConnectAsToString(caSYSOPER), QStringLiteral("SYSOPER"));
    EXPECT_EQ(StringToConnectAs(QStringLiteral("sysdba")), caSYSDBA);
    EXPECT_EQ(StringToConnectAs(QStringLiteral("SysOper")), caSYSOPER);
    // Case is ignored but blanks are not: "sysdba " matches nothing and, like the empty text,
    // quietly becomes caNormal. Text must be trimmed before it gets here, as SplitConnectAs does,
    // or the mode is lost without an error.
    EXPECT_EQ(StringToConnectAs(QStringLiteral("sysdba ")), caNormal);
    EXPECT_EQ(StringToConnectAs(QString()), caNormal);
}

TEST(ConnectStringTest, ParseConnectString)
{
    // The fields ending in 0 are what the caller's variables hold before the call; user, password,
    // mode and database are what they must hold afterwards.
    struct Case {
        QString text, user0, password0, mode0, database0;
        bool result;
        QString user, password, mode, database;
    };
    // The first "@" outside double quotes starts the database, and the first "/" before it starts
    // the password: "scott/ti/ger@db@x" gives ti/ger and db@x, and in "scott@db/x" the slash
    // belongs to the database. Quoted parts keep their quotes. The result is false for a bare user
    // name, and true as soon as a "/" or "@" is present, even if the user stays empty.
    const std::vector<Case> cases = {
        {"scott/tiger@orcl", "", "", "", "", true, "scott", "tiger", "", "orcl"},
        {"scott/tiger@orcl as sysdba", "", "", "", "", true, "scott", "tiger", "SYSDBA", "orcl"},
        {"\"a/b@c\"/pw@db", "", "", "", "", true, "\"a/b@c\"", "pw", "", "db"},
        {"u/\"p@w/x\"@db", "", "", "", "", true, "u", "\"p@w/x\"", "", "db"},
        {"/", "", "", "", "", true, "", "", "", ""},
        {"/ as sysdba", "", "", "", "", true, "", "", "SYSDBA", ""},
        {"scott", "", "", "", "", false, "scott", "", "", ""},
        {"@db", "", "", "", "", true, "", "", "", "db"},
        {"scott/ti/ger@db@x", "", "", "", "", true, "scott", "ti/ger", "", "db@x"},
        {"scott@db/x", "", "", "", "", true, "scott", "", "", "db/x"},
        // An empty text is built from the parts first.
        {"", "scott", "tiger", "sysdba", "db", true, "scott", "tiger", "SYSDBA", "db"},
        {"", "scott", "", "", "", false, "scott", "", "", ""},
        {"", "/", "", "", "", true, "", "", "", ""},
    };
    for (const auto& c : cases) {
        // Copies, because ParseConnectString both reads and overwrites these four.
        QString u = c.user0, w = c.password0, m = c.mode0, d = c.database0;
        const bool r = ParseConnectString(c.text, u, w, m, d);
        const std::string what = c.text.toStdString() + " | " + c.user0.toStdString();
        EXPECT_EQ(r, c.result) << what;
        EXPECT_EQ(u, c.user) << what;
        EXPECT_EQ(w, c.password) << what;
        EXPECT_EQ(m, c.mode) << what;
        EXPECT_EQ(d, c.database) << what;
    }
}

// ---- UTF-8 ------------------------------------------------------------------------------------

TEST(Utf8Test, DecodeTable)
{
    struct Case {
        const char* what;
        QByteArray in;
        bool valid;
        QString out; // for valid input
    };
    // A valid sequence joins the payload bits of its bytes: C3 A4 gives 3 * 64 + 36 = 228, which
    // is U+00E4. Refused are forms longer than needed, encoded surrogates, truncated sequences and
    // values past the end of Unicode, such as F4 90 80 80 for U+110000. The row with a zero byte
    // passes its length, as a C string would end there.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), true, QString()},
        {"ASCII", "abc", true, "abc"},
        {"two bytes", "\xC3\xA4", true, QStringLiteral("\u00e4")},
        {"three bytes", "\xE2\x82\xAC", true, QStringLiteral("\u20ac")},
        {"largest two-byte", "\xDF\xBF", true, QStringLiteral("\u07ff")},
        {"smallest three-byte", "\xE0\xA0\x80", true, QStringLiteral("\u0800")},
        {"four bytes give a surrogate pair", "\xF0\x9F\x98\x80", true, QStringLiteral("\U0001F600")},
        {"largest code point", "\xF4\x8F\xBF\xBF", true, QStringLiteral("\U0010FFFF")},
        {"zero byte", QByteArray("a\0b", 3), true, QString::fromUtf16(u"a\0b", 3)},
        {"last byte starts a two-byte sequence", "a\xC3", false, {}},
        {"truncated three-byte", "\xE2\x82", false, {}},
        {"truncated four-byte", "\xF0\x9F\x98", false, {}},
        {"lone continuation byte", "\x80", false, {}},
        {"overlong two-byte", "\xC0\xAF", false, {}},
        {"overlong C1", "\xC1\xBF", false, {}},
        {"overlong three-byte", "\xE0\x80\xAF", false, {}},
        {"overlong four-byte", "\xF0\x80\x80\xAF", false, {}},
        {"encoded surrogate", "\xED\xA0\x80", false, {}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, {}},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false, {}},
        {"continuation replaced by ASCII", "\xC3x", false, {}},
        {"valid text with one bad byte", "gr\xC3\xBC\xDF", false, {}},
    };
    for (const auto& c : cases) {
        // The flag is shared by the whole program and stays set after a failure, so it is cleared
        // before each row; otherwise one bad row would mark the following good ones.
        UTFConversionFailed[utfDecode] = false;
        const QString got = UTF8ToWideString(c.in);
        EXPECT_EQ(bool(UTFConversionFailed[utfDecode]), !c.valid) << c.what;
        // Invalid text is read through the ANSI code page as a whole.
        EXPECT_EQ(got, c.valid ? c.out : plat::ansi::decode(c.in)) << c.what;
    }
    // The last row is invalid and leaves the flag set; later tests must not see that.
    UTFConversionFailed[utfDecode] = false;
}

TEST(Utf8Test, EncodeTable)
{
    struct Case {
        const char* what;
        QString in;
        QByteArray out;
        bool lost;
    };
    // Half of a surrogate pair on its own cannot be encoded. Each such half becomes U+FFFD, the
    // bytes EF BF BD, and sets the flag. Two halves in the wrong order therefore give two
    // replacements, not one, and the text around a lone half is kept.
    const std::vector<Case> cases = {
        {"empty", QString(), QByteArray(), false},
        {"ASCII", "abc", "abc", false},
        {"two bytes", QStringLiteral("\u00e4"), "\xC3\xA4", false},
        {"largest two-byte", QStringLiteral("\u07ff"), "\xDF\xBF", false},
        {"three bytes", QStringLiteral("\u20ac"), "\xE2\x82\xAC", false},
        {"pair gives four bytes", QStringLiteral("\U0001F600"), "\xF0\x9F\x98\x80", false},
        {"lone high half", QString(QChar(0xD83D)) + "x", "\xEF\xBF\xBDx", true},
        {"lone low half", QString(QChar(0xDE00)), "\xEF\xBF\xBD", true},
        {"halves in the wrong order", QString(QChar(0xDE00)) + QChar(0xD83D), "\xEF\xBF\xBD\xEF\xBF\xBD", true},
    };
    for (const auto& c : cases) {
        UTFConversionFailed[utfEncode] = false;
        // The conversion has to run before the flag is read, as the flag tells about the latest
        // failure only because it was cleared just above.
        EXPECT_EQ(WideStringToUTF8(c.in), c.out) << c.what;
        EXPECT_EQ(bool(UTFConversionFailed[utfEncode]), c.lost) << c.what;
    }
    UTFConversionFailed[utfEncode] = false;
}

TEST(Utf8Test, SurrogateHalvesOfTheUTF8CharacterSet)
{
    // Set 871 writes a character above U+FFFF as two three-byte halves;
    // 873 (and no set) stays strict.
    const QByteArray halves("a\xED\xA0\xBD\xED\xB8\x80z");
    const QByteArray fourBytes("a\xF0\x9F\x98\x80z");
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits are 0x3D and its lower ten 0x200, which
    // gives the halves D83D and DE00; written as three bytes each, they are ED A0 BD and ED B8 80.
    const QString emoji = QStringLiteral("a\U0001F600z");
    // No expected text is needed in a row: the valid ones all decode to the same emoji string, and
    // the others fall back to the ANSI reading of the whole input. Even set 871 takes the halves
    // only as a high one directly followed by a low one.
    struct Case {
        const char* what;
        uint16_t set;
        QByteArray in;
        bool valid;
    } cases[] = {
        {"871 pair of halves", 871, halves, true},
        {"871 four bytes", 871, fourBytes, true},
        {"871 lone high half", 871, "\xED\xA0\xBDz", false},
        {"871 lone low half", 871, "\xED\xB8\x80", false},
        {"871 halves in the wrong order", 871, "\xED\xB8\x80\xED\xA0\xBD", false},
        {"871 high half before a three-byte character", 871, "\xED\xA0\xBD\xE2\x82\xAC", false},
        {"873 pair of halves", 873, halves, false},
        {"873 four bytes", 873, fourBytes, true},
        {"no set, pair of halves", 0, halves, false},
    };
    for (const Case& c : cases) {
        UTFConversionFailed[utfDecode] = false;
        const QString got = UTF8ToWideString(c.in, c.set);
        EXPECT_EQ(bool(UTFConversionFailed[utfDecode]), !c.valid) << c.what;
        EXPECT_EQ(got, c.valid ? emoji : plat::ansi::decode(c.in)) << c.what;
    }
    UTFConversionFailed[utfDecode] = false;

    // Writing follows the set too: the same character takes six bytes in 871 and four in 873.
    // Characters up to U+FFFF, as in the third check, are encoded the same way in both.
    EXPECT_EQ(WideStringToUTF8(emoji, 871), halves);
    EXPECT_EQ(WideStringToUTF8(emoji, 873), fourBytes);
    EXPECT_EQ(WideStringToUTF8(QStringLiteral("\u20ac\u00e4"), 871), QByteArray("\xE2\x82\xAC\xC3\xA4"));
    // The last and the first character that need a pair, so the arithmetic of the halves is
    // checked at both ends of its range.
    EXPECT_EQ(UTF8ToWideString(WideStringToUTF8(QStringLiteral("\U0010FFFF\U00010000"), 871), 871),
              QStringLiteral("\U0010FFFF\U00010000"));
    EXPECT_FALSE(UTFConversionFailed[utfDecode]);
}

TEST(Utf8Test, EveryCodePointRoundTripsAndMatchesQt)
{
    QString all;
    // Takes every code point from 1 to U+0800 and then one in 37, which keeps the text short while
    // still reaching the three-byte and four-byte forms.
    for (char32_t cp = 1; cp <= 0x10FFFF; cp += (cp < 0x800 ? 1 : 37)) {
        // Surrogates are no characters of their own, and strict UTF-8 has no form for them; one in
        // the text would be replaced and spoil the round trip.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        all += QString::fromUcs4(&cp, 1);
    }
    UTFConversionFailed[utfDecode] = false;
    UTFConversionFailed[utfEncode] = false;
    const QByteArray bytes = WideStringToUTF8(all);
    // Qt's encoder serves as the independent reference. A round trip alone would not notice an
    // error that the encoder and the decoder share.
    EXPECT_EQ(bytes, all.toUtf8());
    EXPECT_EQ(UTF8ToWideString(bytes), all);
    EXPECT_FALSE(UTFConversionFailed[utfDecode]);
    EXPECT_FALSE(UTFConversionFailed[utfEncode]);
}

TEST(TextTest, UpperCaseWideKeepsLength)
{
    // The length must not change. The sharp s stays as it is, since its full upper case is the two
    // letters SS. A surrogate pair is converted as one character, U+10428 to U+10400, and a lone
    // half passes through unchanged.
    EXPECT_EQ(UpperCaseWide(QStringLiteral("abc\u00e4")), QStringLiteral("ABC\u00c4"));
    EXPECT_EQ(UpperCaseWide(QStringLiteral("stra\u00dfe")), QStringLiteral("STRA\u00dfE"));
    EXPECT_EQ(UpperCaseWide(QStringLiteral("\U00010428")), QStringLiteral("\U00010400"));
    EXPECT_EQ(UpperCaseWide(QString(QChar(0xD801))), QString(QChar(0xD801)));
}

TEST(TextTest, WideCharInSet)
{
    const TAnsiCharSet letters = AnsiCharSet("ab");
    TAnsiCharSet withFF = letters;
    // U+0100 is beyond the byte range of the set and is looked up as 255. It is therefore refused
    // by the plain letters but accepted once 255 is a member, so putting 255 into a set lets in
    // more than U+00FF.
    withFF.set(255);
    EXPECT_TRUE(WideCharInSet(QChar('a'), letters));
    EXPECT_FALSE(WideCharInSet(QChar('c'), letters));
    EXPECT_FALSE(WideCharInSet(QChar(0x0100), letters));
    EXPECT_TRUE(WideCharInSet(QChar(0x0100), withFF));
    EXPECT_TRUE(WideCharInSet(QChar(0x00FF), withFF));
}

TEST(TextTest, ByteArrayToStringAndPluralText)
{
    // Only a byte array gives its bytes, zero bytes included. Text, null and an array of other
    // values give an empty result and no exception, so a caller cannot tell them from an empty
    // byte array.
    EXPECT_EQ(ByteArrayToString(Variant::fromBytes(QByteArray("ab\0c", 4))), QByteArray("ab\0c", 4));
    EXPECT_EQ(ByteArrayToString(Variant("ab")), QByteArray());
    EXPECT_EQ(ByteArrayToString(Variant::Null()), QByteArray());
    EXPECT_EQ(ByteArrayToString(Variant::array({Variant(1), Variant(2)})), QByteArray());

    EXPECT_EQ(PluralText(1, QStringLiteral("row")), QStringLiteral("1 row"));
    EXPECT_EQ(PluralText(0, QStringLiteral("row")), QStringLiteral("0 rows"));
    EXPECT_EQ(PluralText(2, QStringLiteral("file")), QStringLiteral("2 files"));
    // Only exactly 1 takes the singular; 0 and -1 are plural.
    EXPECT_EQ(PluralText(-1, QStringLiteral("row")), QStringLiteral("-1 rows"));
}

TEST(TextTest, NLSLangFromTheEnvironment)
{
    {
        qztest::ScopedEnv env("NLS_LANG", "american_america.al32utf8");
        // The variable must be set before the reset: the value is read on the next request and
        // then kept.
        ResetNLSLang();
        EXPECT_EQ(GetNLSLang(), QStringLiteral("AMERICAN_AMERICA.AL32UTF8"));
        EXPECT_TRUE(IsUTF8Client());
        EXPECT_EQ(ClientStringToWide("\xC3\xA4"), QStringLiteral("\u00e4"));
    }
    {
        qztest::ScopedEnv env("NLS_LANG", "GERMAN_GERMANY.WE8MSWIN1252");
        // Cached until reset (an unload of the client resets it).
        EXPECT_TRUE(IsUTF8Client());
        ResetNLSLang();
        EXPECT_FALSE(IsUTF8Client());
        // The two bytes that made one letter under UTF-8 are now two characters, as the client set
        // has one byte per character.
        EXPECT_EQ(ClientStringToWide("\xC3\xA4"), QStringLiteral("\u00c3\u00a4"));
    }
    // Runs after both variables have been restored, so the next request reads the real environment
    // again.
    ResetNLSLang();
}

TEST(TextTest, NLSLangFromTheOracleHomeKeyUntilUnload)
{
    // Both variables are blanked so that the registry is the only source left.
    qztest::ScopedEnv env("NLS_LANG", "");
    qztest::ScopedEnv home("ORACLE_HOME", "");
    qztest::TempDir folder;
    // Writes the home folder and the language into the registry key. The ASSERT macros return from
    // the function they stand in, so a failure here leaves only the lambda and the test goes on.
    auto setRoot = [&](const QString& nls) {
        plat::RegistryKey k;
        ASSERT_EQ(plat::RegistryKey::create(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\ORACLE"), KEY_ALL_ACCESS, k),
                  plat::RegStatus::Ok);
        ASSERT_EQ(k.setString(QStringLiteral("ORACLE_HOME"), folder.path()), plat::RegStatus::Ok);
        ASSERT_EQ(k.setString(QStringLiteral("NLS_LANG"), nls), plat::RegStatus::Ok);
    };
    // A global that other tests use as well; it is put back after the last load.
    const QString oldDll = OCIDLLName;
    auto load = [] {
        OCIDLLName = QString::fromUtf8(QZ_OCISTUB_FULL);
        InitOCI();
    };
    UnloadClientLibrary();
    setRoot(QStringLiteral("american_america.al32utf8"));
    // No client loaded yet: no home to read from.
    ResetNLSLang();
    // The registry already holds a language, yet the answer is empty. The next line shows that
    // asking for the language does not load the client by itself.
    EXPECT_EQ(GetNLSLang(), QString());
    EXPECT_FALSE(IsClientLoaded());
    // Without this reset the empty answer could be kept and returned after the load.
    ResetNLSLang();
    load();
    EXPECT_EQ(GetNLSLang(), QStringLiteral("AMERICAN_AMERICA.AL32UTF8"));
    EXPECT_TRUE(IsUTF8Client());
    // Kept until the client is unloaded.
    setRoot(QStringLiteral("german_germany.we8iso8859p1"));
    EXPECT_TRUE(IsUTF8Client());
    // No ResetNLSLang here on purpose: the unload alone has to drop the kept value, so that the
    // next load reads the German one.
    UnloadClientLibrary();
    load();
    EXPECT_EQ(GetNLSLang(), QStringLiteral("GERMAN_GERMANY.WE8ISO8859P1"));
    EXPECT_FALSE(IsUTF8Client());
    OCIDLLName = oldDll;

    // Removes the key that setRoot wrote. The unload and the reset after it drop what was read
    // from that key, so nothing of it reaches later tests.
    plat::RegistryKey software;
    if (plat::RegistryKey::open(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE"), KEY_ALL_ACCESS, software)
        == plat::RegStatus::Ok)
        software.deleteSubKey(QStringLiteral("ORACLE"));
    UnloadClientLibrary();
    ResetNLSLang();
}

// ---- Oracle DATE -------------------------------------------------------------------------------

TEST(OracleDateTest, ToBytes)
{
    // Seven bytes: century and year of the century, each plus 100, then month and day as they are,
    // then hour, minute and second, each plus 1. 13:45:30 on 29 February 2024 becomes 120, 124, 2,
    // 29, 14, 46, 31.
    struct Case {
        TDateTime value;
        TOracleDateBytes bytes;
    };
    // Day 0 is 30 December 1899, and the fraction counts forward even when the value is negative:
    // -1.25 is 29 December at 06:00, so the hour byte is 7. Rounding can carry into the next day:
    // -2.0 + 1e-10 has the whole part -1, 29 December, and a fraction of almost a full day, which
    // gives midnight of the 30th. Plain truncation would turn 49530 seconds less 1e-10 day into
    // 13:45:29 instead of 13:45:30.
    const std::vector<Case> cases = {
        {EncodeDate(2000, 1, 1), {120, 100, 1, 1, 1, 1, 1}},
        {EncodeDateTime(2024, 2, 29, 13, 45, 30, 750), {120, 124, 2, 29, 14, 46, 31}},
        {0.0, {118, 199, 12, 30, 1, 1, 1}},
        {-1.25, {118, 199, 12, 29, 7, 1, 1}},
        {EncodeDateTime(1, 1, 1, 0, 0, 0, 0), {100, 101, 1, 1, 1, 1, 1}},
        {EncodeDateTime(9999, 12, 31, 23, 59, 59, 0), {199, 199, 12, 31, 24, 60, 60}},
        // Rounded to the millisecond before the milliseconds are dropped.
        {EncodeDate(2000, 1, 1) + 49530.0 / SecsPerDay - 1e-10, {120, 100, 1, 1, 14, 46, 31}},
        {EncodeDate(2000, 1, 2) - 1e-10, {120, 100, 1, 2, 1, 1, 1}},
        {-2.0 + 1e-10, {118, 199, 12, 30, 1, 1, 1}},
        {-1.0 - 1e-10, {118, 199, 12, 29, 1, 1, 1}},
        {-0.5, {118, 199, 12, 30, 13, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeToOracleDate(c.value), c.bytes) << c.value;
    // The bytes are produced for the years 1 to 9999; one day beyond either end throws instead of
    // giving bytes for another date.
    EXPECT_THROW(DateTimeToOracleDate(EncodeDate(1, 1, 1) - 1), EConvertError);
    EXPECT_THROW(DateTimeToOracleDate(EncodeDate(9999, 12, 31) + 1), EConvertError);
}

TEST(OracleDateTest, FromBytes)
{
    // One day below 1 January of year 1, which is -693593. Dates that cannot be represented all
    // come back as this value.
    const TDateTime before = -693594;
    struct Case {
        const char* what;
        TOracleDateBytes bytes;
        TDateTime value;
    };
    // A bad date and a bad time are treated apart. An invalid time becomes midnight and the date
    // is kept; an invalid date becomes the value above and the time is kept. For days before 30
    // December 1899 the time is subtracted: hour byte 13 is 12:00, half a day, so year 0 at noon
    // gives before - 0.5.
    const std::vector<Case> cases = {
        {"2000-01-01", {120, 100, 1, 1, 1, 1, 1}, EncodeDate(2000, 1, 1)},
        {"with time", {120, 124, 2, 29, 14, 46, 31}, EncodeDateTime(2024, 2, 29, 13, 45, 30, 0)},
        {"year 0", {100, 100, 1, 1, 1, 1, 1}, before},
        {"before Christ", {99, 99, 1, 1, 1, 1, 1}, before},
        {"invalid day", {120, 100, 2, 30, 1, 1, 1}, before},
        {"invalid month", {120, 100, 13, 1, 1, 1, 1}, before},
        {"invalid time counts as midnight", {120, 100, 1, 1, 25, 1, 1}, EncodeDate(2000, 1, 1)},
        {"zero hour byte", {120, 100, 1, 1, 0, 1, 1}, EncodeDate(2000, 1, 1)},
        {"time before 1899-12-30 is subtracted", {118, 199, 12, 29, 7, 1, 1}, -1.25},
        {"invalid date keeps its time", {100, 100, 1, 1, 13, 1, 1}, before - 0.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(OracleDateToDateTime(c.bytes), c.value) << c.what;
}

TEST(OracleDateTest, RoundTripToTheSecond)
{
    // The values include negative days with a time and both ends of the year range. 36526.999988
    // is 23:59:58.963 on 1 January 2000 and must come back as 23:59:58, not rounded up to the next
    // second.
    for (TDateTime v : {0.0, 1.5, -1.75, 36526.999988, 45000.123456, -693593.0, 2958465.5}) {
        int y, m, d, h, n, s, z;
        DecodeDateTime(v, y, m, d, h, n, s, z);
        // Rebuilt with 0 milliseconds, because the seven bytes hold nothing finer than a second.
        const TDateTime expected = EncodeDateTime(y, m, d, h, n, s, 0);
        EXPECT_DOUBLE_EQ(OracleDateToDateTime(DateTimeToOracleDate(v)), expected) << v;
    }
}

} // namespace
