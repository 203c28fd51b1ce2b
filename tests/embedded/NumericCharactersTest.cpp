// The session's NLS_NUMERIC_CHARACTERS as Oracle documents it: D and G of a number format take
// the session's decimal character and group separator while '.' and ',' stay as written, the
// implicit conversions between numbers and text in SQL and PL/SQL use the decimal character,
// a conversion may name its own characters, and only two distinct characters that are no
// digit nor + - < > are a value. The expected texts are those of the SQL Language Reference.
#include "OciClient.h"

#include <string>

using namespace octest;

namespace {

struct NumericCharacters : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table amounts (id number(4), n number, p number(6,2), t varchar2(20))");
    }

    void expectAnswers(std::initializer_list<Answer> cases) { octest::expectAnswers(s, cases); }
    void expectRefusals(std::initializer_list<Refusal> cases) { octest::expectRefusals(s, cases); }
    std::string setting()
    {
        return s.scalar("select value from nls_session_parameters where parameter = 'NLS_NUMERIC_CHARACTERS'");
    }
};

} // namespace

TEST_F(NumericCharacters, DefaultsAreThoseOfAmerica)
{
    EXPECT_EQ(setting(), ".,");
    expectAnswers({
        {"select to_char(4000, 'FM9G999D00') from dual", "4,000.00"},
        {"select 'x' || 1.5 from dual", "x1.5"},
        {"select ('1.5' + 1) * 10 from dual", "25"},
        {"select value from nls_session_parameters where parameter = 'NLS_TERRITORY'", "AMERICA"},
        {"select value from nls_session_parameters where parameter = 'NLS_DATE_FORMAT'", "DD-MON-RR"},
    });
    expectRefusals({{"select to_number('1,5') from dual", 1722}});
}

TEST_F(NumericCharacters, FormatsAndConversionsUseTheSessionsCharacters)
{
    s.run("alter session set nls_numeric_characters = ',.'");
    EXPECT_EQ(setting(), ",.");
    expectAnswers({
        // D and G are the session's; '.' and ',' are literal
        {"select to_char(4000, 'FM9G999D00') from dual", "4.000,00"},
        {"select to_char(4000, '9G999D99') from dual", " 4.000,00"},
        {"select to_char(1234.5, 'FM9,999.99') from dual", "1,234.5"},
        {"select to_char(0.5, 'FM0D0') from dual", "0,5"},
        {"select to_char(12345.678, 'FM9.9EEEE') from dual", "1.2E+04"},
        {"select to_char(12345.678, 'FM9D9EEEE') from dual", "1,2E+04"},
        // a conversion's own parameter wins over the session's
        {"select to_char(4000, 'FM9G999D00', 'NLS_NUMERIC_CHARACTERS = ''.,''') from dual", "4,000.00"},
        {"select to_number('1 234,5', '9G999D9', 'NLS_NUMERIC_CHARACTERS = '', ''') * 10 from dual", "12345"},
        {"select to_number('1.234,5', '9G999D9') * 10 from dual", "12345"},
        {"select to_number('1,234.5', '9,999.9') * 10 from dual", "12345"},
        // implicit conversion: number to text and text to number with the decimal character
        {"select to_char(1.5) from dual", "1,5"},
        {"select 'x' || 1.5 from dual", "x1,5"},
        {"select substr(1.25, 1, 3) from dual", "1,2"},
        {"select regexp_substr(1.25, '[^0-9]') from dual", ","},
        {"select listagg(x, ';') within group (order by x) from (select 1.5 x from dual union all select 2.5 from dual)",
         "1,5;2,5"},
        {"select cast(2.5 as varchar2(5)) from dual", "2,5"},
        {"select ('1,5' + 1) * 10 from dual", "25"},
        {"select to_number('-1,5') * 10 from dual", "-15"},
        {"select cast('2,5' as number) * 10 from dual", "25"},
        {"select decode(1.5, '1,5', 'same', 'other') from dual", "same"},
        // a whole number has no decimal character
        {"select 'n' || 42 from dual", "n42"},
    });
    expectRefusals({
        // the session's characters and the literal ones do not mix in one model
        {"select to_char(12345.678, '99G990.0') from dual", 1481},
        {"select to_char(12345.678, '99,990D0') from dual", 1481},
        {"select to_number('12.345,6', '99G999.9') from dual", 1481},
        // a '.' is no decimal character in this session
        {"select to_number('1.5') from dual", 1722},
        {"select '1.5' + 1 from dual", 1722},
        {"select to_char(1, '9D9', 'NLS_NUMERIC_CHARACTERS = ''..''') from dual", 12702},
    });
}

TEST_F(NumericCharacters, StoredTextIsReadWithTheDecimalCharacter)
{
    s.run("alter session set nls_numeric_characters = ',.'");
    s.run("insert into amounts (id, n, p, t) values (1, '2,5', '3,25', 7.5)");
    s.run("update amounts set n = n + '0,25' where id = 1");
    expectAnswers({
        {"select n * 100 from amounts", "275"},
        {"select p * 100 from amounts", "325"},
        {"select t from amounts", "7,5"},
        {"select count(*) from amounts where n = '2,75'", "1"},
    });
    expectRefusals({{"update amounts set p = 'x1,5' where id = 1", 1722}});
    // the stored values are numbers: another setting reads them as they are
    s.run("alter session set nls_numeric_characters = '.,'");
    expectAnswers({{"select to_char(n) || ' ' || to_char(p) from amounts", "2.75 3.25"}});
}

TEST_F(NumericCharacters, PlSqlConvertsWithTheDecimalCharacter)
{
    s.run("alter session set nls_numeric_characters = ',.'");
    s.run("declare\n"
          "  v_text varchar2(10) := 1.5;\n"
          "  v_num number := '2,5';\n"
          "begin\n"
          "  insert into amounts (id, n, t) values (1, v_num * 2, v_text);\n"
          "  insert into amounts (id, n, t) values (2, to_number('3,5'), 'x' || v_num);\n"
          "  insert into amounts (id, t) values (3, to_char(v_num, 'FM9D00'));\n"
          "end;");
    expectAnswers({
        {"select t || '/' || (n * 10) from amounts where id = 1", "1,5/50"},
        {"select t || '/' || (n * 10) from amounts where id = 2", "x2,5/35"},
        {"select t from amounts where id = 3", "2,50"},
    });
    // a text with a '.' is no number in this session
    expectRefusals({{"declare n number := '2.5'; begin null; end;", 6502}});
}

TEST_F(NumericCharacters, OnlyTwoDistinctNonNumericCharactersAreAValue)
{
    s.run("alter session set nls_numeric_characters = ', '");
    EXPECT_EQ(setting(), ", ");
    expectAnswers({{"select to_char(1234567.891, 'FM9G999G999D00') from dual", "1 234 567,89"}});
    expectRefusals({
        {"alter session set nls_numeric_characters = '.'", 12705},
        {"alter session set nls_numeric_characters = '.,;'", 12705},
        {"alter session set nls_numeric_characters = '..'", 12705},
        {"alter session set nls_numeric_characters = '1.'", 12705},
        {"alter session set nls_numeric_characters = '+,'", 12705},
        {"alter session set nls_numeric_characters = '.-'", 12705},
        {"alter session set nls_numeric_characters = '<,'", 12705},
        {"alter session set nls_numeric_characters = '.>'", 12705},
    });
    // a refused value leaves the setting as it was
    EXPECT_EQ(setting(), ", ");
}

TEST_F(NumericCharacters, TheSettingBelongsToItsSession)
{
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    s.run("alter session set nls_numeric_characters = ',.'");
    EXPECT_EQ(s.scalar("select to_char(1.5) from dual"), "1,5");
    EXPECT_EQ(other.scalar("select to_char(1.5) from dual"), "1.5");
    EXPECT_EQ(other.scalar("select value from nls_session_parameters where parameter = 'NLS_NUMERIC_CHARACTERS'"), ".,");
}

TEST_F(NumericCharacters, TerritoryAndLanguageAreAmericanOnly)
{
    s.run("alter session set nls_numeric_characters = ',.'");
    s.run("alter session set nls_date_format = 'YYYY-MM-DD'");
    // the engine has no other territory's conventions nor another language's names
    expectRefusals({
        {"alter session set nls_territory = germany", 3001},
        {"alter session set nls_language = german", 3001},
        {"alter session set nls_date_language = french", 3001},
    });
    EXPECT_EQ(setting(), ",.");
    s.run("alter session set nls_date_language = american");
    EXPECT_EQ(setting(), ",.");
    // setting the territory sets the conventions it derives
    s.run("alter session set nls_territory = america");
    EXPECT_EQ(setting(), ".,");
    EXPECT_EQ(s.scalar("select value from nls_session_parameters where parameter = 'NLS_DATE_FORMAT'"), "DD-MON-RR");
}

// Text stored into a NUMBER column is a number as TO_NUMBER reads it with the session's
// decimal character, whatever puts it there: INSERT ... VALUES, INSERT ... SELECT, UPDATE
// ... SET and a bind given as text.
TEST_F(NumericCharacters, TextStoredIntoNumbersReadsTheDecimalCharacter)
{
    s.run("alter session set nls_numeric_characters = ',.'");
    s.run("insert into amounts (id, n, t) values (1, '1,5', '2,5')");
    s.run("insert into amounts (id, n) select 2, t from amounts where id = 1");
    s.run("insert into amounts (id, p) select 3, '4,25' from dual");
    s.run("update amounts set p = '3,75' where id = 1");
    {
        Stmt st(s, "insert into amounts (id, n) values (4, :v)");
        char text[] = "6,5";
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":v"), -1, text,
                                      sizeof text, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    }
    expectAnswers({
        {"select n * 10 from amounts where id = 1", "15"},
        {"select p * 100 from amounts where id = 1", "375"},
        {"select n * 10 from amounts where id = 2", "25"},
        {"select p * 100 from amounts where id = 3", "425"},
        {"select n * 10 from amounts where id = 4", "65"},
    });
    expectRefusals({
        {"insert into amounts (id, n) values (5, '1.5')", 1722},
        {"insert into amounts (id, p) values (5, '2.25')", 1722},
        {"insert into amounts (id, n) select 5, '8.5' from dual", 1722},
        {"update amounts set n = '7.5' where id = 1", 1722},
    });
    {
        Stmt st(s, "insert into amounts (id, n) values (6, :v)");
        char text[] = "6.5";
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":v"), -1, text,
                                      sizeof text, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        EXPECT_NE(st.execute(1), OCI_SUCCESS);
        EXPECT_EQ(s.errorCode(), 1722) << s.errorText();
    }
}

// A number fetched into a character buffer is converted as TO_CHAR converts it: with the
// session's decimal character, a value of more digits than a double's too.
TEST_F(NumericCharacters, NumbersFetchedAsTextShowTheDecimalCharacter)
{
    s.run("insert into amounts (id, p) values (1, 2.5)");
    s.run("alter session set nls_numeric_characters = ',.'");
    expectAnswers({
        {"select 2.5 from dual", "2,5"},
        {"select -0.5 from dual", "-,5"},
        {"select p from amounts", "2,5"},
        {"select p / 4 from amounts", ",625"},
        {"select 1234567890.123456789 from dual", "1234567890,123456789"},
        {"select 42 from dual", "42"},
    });
    s.run("alter session set nls_numeric_characters = '.,'");
    expectAnswers({{"select p from amounts", "2.5"}});
}
