// Oracle's rules decided by the datatypes of expressions, as tables of statements with the
// answers the SQL Language Reference gives: number format models round the decimal value,
// dates meet character functions as their text in NLS_DATE_FORMAT, CHAR compares
// blank-padded only with CHAR, the result types of CAST, NVL, COALESCE and CASE, and the
// column types CREATE TABLE ... AS SELECT gives.

#include "OciRows.h"

#include <gtest/gtest.h>

using namespace octest;

namespace {

class TypeRules : public ScottRows {
protected:
    void SetUp() override
    {
        ScottRows::SetUp();
        runAll({"create table ct (c char(5), v varchar2(5), n number(7,2), d date, ts timestamp)",
                "insert into ct values ('ab', 'ab', 2.675, date '1981-11-17', timestamp '1981-11-17 10:20:30.5')",
                "insert into ct values ('cd', 'cd   ', 1.005, date '2024-02-29', null)"});
    }
};

} // namespace

// Every number format model rounds the value's decimal digits half away from zero: the
// double nearest 1.005 lies below it, the NUMBER does not.
TEST_F(TypeRules, NumberFormatsRoundTheDecimalValue)
{
    check({
        {"select to_char(1.005, 'FM9.99') from dual", "1.01"},
        {"select to_char(2.675, 'FM9.99') from dual", "2.68"},
        {"select to_char(2.5, 'FM9') from dual", "3"},
        {"select to_char(-2.5, 'FM9') from dual", "-3"},
        {"select to_char(0.125, 'FM0.00') from dual", "0.13"},
        {"select to_char(0, 'FM99.99') from dual", "0."},
        {"select to_char(0.001, '99.99') from dual", "   .00"},
        {"select to_char(1.005, '9.99') from dual", " 1.01"},
        {"select to_char(1234.565, 'FM9G999D99') from dual", "1,234.57"},
        {"select to_char(1234.565, 'FM9,999.99') from dual", "1,234.57"},
        {"select to_char(2.675, 'FML9.99') from dual", "$2.68"},
        {"select to_char(1.235, '9.99EEEE') from dual", " 1.24E+00"},
        {"select to_char(-123456, 'FM9.9EEEE') from dual", "-1.2E+05"},
        {"select to_char(to_number('1.005'), 'FM9.99') from dual", "1.01"},
        {"select to_char(n, 'FM990.99') from ct order by c", "2.68;1.01"},
        {"select to_char(1.005 * 1, 'FM9.99') from dual", "1.01"},
        // V multiplies by ten to the number of digits after it, rounding the result
        {"select to_char(12, '99V99') from dual", " 1200"},
        {"select to_char(1.005, 'FM999V99') from dual", "101"},
        // RN: roman numerals in the element's case, 15 characters wide without FM
        {"select to_char(1994, 'RN') from dual", "        MCMXCIV"},
        {"select to_char(1994, 'FMRN') from dual", "MCMXCIV"},
        {"select to_char(14, 'FMrn') from dual", "xiv"},
        {"select to_char(4000, 'FMRN') from dual", "###############"},
        // C: the ISO currency symbol
        {"select to_char(2.675, 'FMC9.99') from dual", "USD2.68"},
        // X: the value rounded to a whole number
        {"select to_char(10.5, 'FMXX') from dual", "B"},
        {"select to_char(255, 'XX') from dual", " FF"},
    });
}

// A DATE given where text is wanted is its text in the session's NLS_DATE_FORMAT.
TEST_F(TypeRules, DatesInCharacterFunctionsAreTheirFormattedText)
{
    check({
        {"select length(d) from ct where c = 'ab'", "9"},
        {"select substr(d, 1, 6) from ct where c = 'ab'", "17-NOV"},
        {"select instr(d, 'NOV') from ct where c = 'ab'", "4"},
        {"select lower(d) from ct where c = 'ab'", "17-nov-81"},
        {"select replace(d, '-', '/') from ct where c = 'ab'", "17/NOV/81"},
        {"select lpad(d, 11, '*') from ct where c = 'ab'", "**17-NOV-81"},
        {"select rpad(d, 10, '.') from ct where c = 'ab'", "17-NOV-81."},
        {"select trim(d) from ct where c = 'ab'", "17-NOV-81"},
        {"select count(*) from ct where d like '%NOV%'", "1"},
        {"select count(*) from ct where d not like '%NOV%'", "1"},
        {"select length(sysdate) from dual", "9"},
        {"select substr(to_date('05-03-2024', 'DD-MM-YYYY'), 4, 3) from dual", "MAR"},
        {"select length(trunc(d)) from ct where c = 'ab'", "9"},
        // a TIMESTAMP is its text in the timestamp format DD-MON-RR HH.MI.SSXFF AM
        {"select substr(ts, 11, 11) from ct where c = 'ab'", "10.20.30.50"},
        {"select length(ts) from ct where c = 'ab'", "28"},
    });
    runAll({"alter session set nls_date_format = 'YYYY/MM/DD'"});
    check({
        {"select substr(d, 1, 7) from ct where c = 'cd'", "2024/02"},
        {"select length(d) from ct where c = 'cd'", "10"},
        {"select count(*) from ct where d like '2024/%'", "1"},
    });
}

// The operands of ||, CONCAT and LIKE are converted by their types: a DATE to its text in the
// session's format, a character value stays the text it is, even where that text looks like
// a stored date. A query's column is named by its item as written.
TEST_F(TypeRules, ConcatenationAndLikeConvertByTheOperandsTypes)
{
    runAll({"create table cs (s varchar2(20), d date)",
            "insert into cs values ('1981-11-17 00:00:00', date '1981-11-17')"});
    check({
        {"select '2020-01-02 10:11:12' || '!' from dual", "2020-01-02 10:11:12!"},
        {"select to_char(date '2020-01-02', 'YYYY-MM-DD HH24:MI:SS') || ' h' from dual", "2020-01-02 00:00:00 h"},
        {"select 'at ' || to_char(to_date('2020-01-02 10:11:12', 'YYYY-MM-DD HH24:MI:SS'), "
         "'YYYY-MM-DD HH24:MI:SS') from dual",
         "at 2020-01-02 10:11:12"},
        {"select concat('2020-01-02 10:11:12', '!') from dual", "2020-01-02 10:11:12!"},
        {"select s || '|' || d from cs", "1981-11-17 00:00:00|17-NOV-81"},
        {"select concat(s, '|') || concat(d, '|') from cs", "1981-11-17 00:00:00|17-NOV-81|"},
        {"select nvl(s, 'none') || '!' from cs", "1981-11-17 00:00:00!"},
        {"select cs.s || (s) from cs", "1981-11-17 00:00:001981-11-17 00:00:00"},
        {"select d || '!', trunc(d) || '!' from cs", "17-NOV-81!|17-NOV-81!"},
        {"select 'x' || 0.5 || 2e0 from dual", "x.52"},
        {"select count(*) from cs where s like '1981-11-17%'", "1"},
        {"select count(*) from cs where cs.s not like '17-NOV%'", "1"},
        {"select count(*) from cs where d like '17-NOV%'", "1"},
    });
    EXPECT_EQ(columnNames(s, "select substr(d, 1, 6), s || 'x', concat(d, 'y') from cs"),
              "SUBSTR(D,1,6)|S||'X'|CONCAT(D,'Y')");
}

// A number stored into a character column is the text TO_CHAR gives it (no leading zero
// before the decimal point, no trailing zeros, no exponent for a whole number).
TEST_F(TypeRules, NumbersStoredIntoCharacterColumnsAreTheirText)
{
    runAll({"create table nt (s varchar2(20), n number, c char(4))", "insert into nt values (1e3, 1e3, 0.5)",
            "insert into nt (c, s) values (2e0, 0.5)", "insert into nt values (-0.25, 2, 'x')",
            "insert into nt (n) values (5)", "update nt set s = 1.50, c = 10 / 4 where n = 5"});
    check({{"select s, n, c from nt order by s", "-.25|2|x   ;.5||2   ;1.5|5|2.5 ;1000|1000|.5  "}});
}

// CHAR meets VARCHAR2 without padding; two CHAR values (a CHAR column and a text literal)
// compare blank-padded. CAST to CHAR(n) pads to n.
TEST_F(TypeRules, CharComparisonAndCast)
{
    check({
        {"select count(*) from ct where c = 'ab'", "1"},
        {"select count(*) from ct where c = 'ab   '", "1"},
        // 'ab   ' (CHAR) against 'ab' (VARCHAR2) differ; 'cd   ' and 'cd   ' do not
        {"select c from ct where c = v", "cd   "},
        {"select c from ct where v = c", "cd   "},
        {"select count(*) from ct where c <> v", "1"},
        {"select length(cast('ab' as char(5))) from dual", "5"},
        {"select '[' || cast('ab' as char(4)) || ']' from dual", "[ab  ]"},
        {"select '[' || cast(12 as char(4)) || ']' from dual", "[12  ]"},
        {"select '[' || cast('ab' as nchar(4)) || ']', length(cast(N'ab' as nchar(3))) from dual", "[ab  ]|3"},
    });
}

// A column of an inline view or WITH query has the type of its expression: UPPER, LOWER and
// INITCAP of a CHAR, a concatenation of CHARs and a CAST to CHAR are CHAR, and compare with a
// literal blank-padded; the trim functions, SUBSTR and RPAD give VARCHAR2, which does not pad.
TEST_F(TypeRules, CharExpressionsOfInlineViews)
{
    check({
        {"select count(*) from (select upper(c) u from ct) where u = 'AB'", "1"},
        {"select count(*) from (select lower(c) u from ct) where u = 'ab'", "1"},
        {"select count(*) from (select initcap(c) u from ct) where u = 'Cd'", "1"},
        {"with w as (select upper(c) u from ct) select count(*) from w where u = 'AB'", "1"},
        {"select count(*) from ct, (select upper(c) u from ct) x where x.u = 'CD'", "2"},
        {"select count(*) from (select c || c u from ct) where u = 'ab   ab'", "1"},
        {"select count(*) from (select cast(v as char(6)) u from ct) where u = 'ab'", "1"},
        {"select count(*) from (select upper(c) u from ct) where u in ('AB', 'CD')", "2"},
        {"select count(*) from (select rtrim(c) u from ct) where u = 'ab'", "1"},
        {"select count(*) from (select substr(c, 1, 5) u from ct) where u = 'ab'", "0"},
        {"select count(*) from (select rpad(c, 5) u from ct) where u = 'ab'", "0"},
        {"select count(*) from (select upper(v) u from ct) where u = 'AB   '", "0"},
        // CHAR against VARCHAR2 compares unpadded, and LIKE never pads
        {"select count(*) from (select upper(c) u, upper(v) w from ct) where u = w", "1"},
        {"select count(*) from (select lower(c) u from ct) where u like 'ab'", "0"},
        {"select length(u) from (select upper(c) u from ct) where rownum = 1", "5"},
    });
    // a stored view's columns, as an inline view's
    ASSERT_EQ(s.exec("create view ctv as select upper(c) u, rtrim(c) r from ct"), OCI_SUCCESS) << s.errorText();
    check({
        {"select count(*) from ctv where u = 'AB'", "1"},
        {"select count(*) from ctv where r = 'ab   '", "0"},
    });
}

// NVL evaluates both its arguments, COALESCE stops at the first that is not null; a simple
// CASE compares its operand with values of its own type group; DECODE compares in the type
// of its first search and answers in the type of its first result.
TEST_F(TypeRules, ResultTypesOfNvlCoalesceCaseDecode)
{
    check({
        {"select nvl(1, 1 / 0) from dual", "ORA-01476"},
        {"select nvl(n, 1 / 0) from ct where c = 'ab'", "ORA-01476"},
        {"select coalesce(1, 1 / 0) from dual", "1"},
        {"select nvl(null, 2) from dual", "2"},
        {"select case 1 when 'a' then 1 end from dual", "ORA-00932"},
        {"select case 'a' when 1 then 'x' end from dual", "ORA-00932"},
        {"select case n when 2.68 then 'x' when 'y' then 'z' end from ct", "ORA-00932"},
        {"select case d when sysdate then 1 when 2 then 2 end from ct", "ORA-00932"},
        {"select case n when 2.68 then 'x' else 'y' end from ct order by c", "x;y"},
        {"select decode(1, '1', 'one', 'other') from dual", "one"},
        {"select decode(null, null, 'null', 'other') from dual", "null"},
        {"select decode(1, '01', 'a', 'b') from dual", "b"},
        {"select decode('01', 1, 'a', 'b') from dual", "a"},
        {"select decode(2, 1, 5, 'x') from dual", "ORA-01722"},
    });
}

// A character expression is described as long as the longest text it can give: CASE and
// COALESCE of their longest result (CHAR when every result is CHAR), DECODE, NVL and NVL2 a
// VARCHAR2 of theirs, TO_CHAR of character data the data's length, of a number 40, or what its
// model writes with the sign's place.
TEST_F(TypeRules, CharacterResultsHaveTheirLongestOperandsLength)
{
    const std::pair<const char*, const char*> cases[] = {
        {"case when n > 2 then c else v end", "1/5"},
        {"case when n > 2 then 'a' else 'abc' end", "96/3"},
        {"case n when 1 then 'abcdefg' end", "96/7"},
        {"decode(n, 1, 'ab', 'abcdefg')", "1/7"},
        {"decode(n, 1, null, c)", "1/5"},
        {"coalesce(v, 'abcdefg')", "1/7"},
        {"nvl(c, 'abcdefgh')", "1/8"},
        {"nvl2(n, v, 'abcdefg')", "1/7"},
        {"to_char(c)", "1/5"},
        {"to_char(n)", "1/40"},
        {"to_char(n, '9990.99')", "1/8"},
        {"to_char(n, 'FM9990.99')", "1/8"},
        {"to_char(n, '9990.99PR')", "1/9"},
        {"upper(nvl(v, 'abcdefg'))", "1/7"},
        {"c || case when n > 2 then 'x' else 'yy' end", "96/7"},
    };
    for (const auto& [expr, type] : cases)
        EXPECT_EQ(describedFirstColumn(s, std::string("select ") + expr + " from ct"), type) << expr;
    runAll({"create table cl as select case when n > 2 then c else v end a, decode(n, 1, 'ab', 'abcdefg') b, "
            "to_char(n) t, case when n > 2 then 'a' else 'abc' end k from ct"});
    check({{"select column_name || ' ' || data_type || ' ' || data_length from user_tab_columns "
            "where table_name = 'CL' order by column_id",
        "A VARCHAR2 5;B VARCHAR2 7;T VARCHAR2 40;K CHAR 3"}});
}

// CREATE TABLE ... AS SELECT gives each column the type of its select-list expression, and
// the rows it copies fetch as those types.
TEST_F(TypeRules, CreateTableAsSelectKeepsTheTypes)
{
    runAll({"create table ct2 as select c, v, n, d, n * 2 as n2, 'xyz' as lit, to_char(d, 'YYYY') y, "
            "ts, sysdate - d as days from ct",
            "create table ct3 as select * from ct where 1 = 0", "create table ct4 as select e.c k, e.d from ct e"});
    check({
        {"select column_name || ' ' || data_type || ' ' || data_precision || ' ' || data_scale from user_tab_columns "
         "where table_name = 'CT2' and column_name <> 'TS' order by column_id",
         "C CHAR  ;V VARCHAR2  ;N NUMBER 7 2;D DATE  ;N2 NUMBER  ;LIT CHAR  ;Y VARCHAR2  ;DAYS NUMBER  "},
        {"select column_name || ' ' || data_length from user_tab_columns where table_name = 'CT2' "
         "and column_name in ('C', 'V', 'LIT') order by column_id",
         "C 5;V 5;LIT 3"},
        {"select column_name || ' ' || data_type from user_tab_columns where table_name = 'CT3' "
         "and column_name <> 'TS' order by column_id",
         "C CHAR;V VARCHAR2;N NUMBER;D DATE"},
        // a timestamp column's copy is of the type of the column copied
        {"select count(distinct data_type || data_scale) from user_tab_columns where column_name = 'TS' "
         "and table_name in ('CT', 'CT2', 'CT3')",
         "1"},
        {"select column_name || ' ' || data_type from user_tab_columns where table_name = 'CT4' order by column_id",
         "K CHAR;D DATE"},
        {"select c, n, d, n2, lit, y from ct2 order by c", "ab   |2.68|17-NOV-81|5.36|xyz|1981;cd   |1.01|29-FEB-24|2.02|xyz|2024"},
        {"select count(*) from ct3", "0"},
        {"select k, d from ct4 order by k", "ab   |17-NOV-81;cd   |29-FEB-24"},
        {"select count(*) from ct2 where c = v", "1"},
        {"select count(*) from ct2 where d = date '1981-11-17'", "1"},
    });
    // the copy keeps the column's rules: a value too long, a number beyond the precision
    EXPECT_NE(s.exec("insert into ct2 (c) values ('abcdef')"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 12899);
    EXPECT_NE(s.exec("insert into ct2 (n) values (123456)"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 1438);
}

// Format models read and written element by element: Y,YYY, TO_NUMBER refusing a text its
// model does not describe, V, X, S, MI, PR and EEEE in TO_NUMBER, the ISO year as a unit of
// TRUNC and ROUND, and TRIM's single trim character.
TEST_F(TypeRules, FormatModelElements)
{
    check({
        {"select to_char(date '2024-03-05', 'Y,YYY') from dual", "2,024"},
        {"select to_char(to_date('2,024-03-05', 'Y,YYY-MM-DD'), 'YYYY-MM-DD') from dual", "2024-03-05"},
        {"select to_number('1,234.50', '9,999.99') from dual", "1234.5"},
        {"select to_number('12345', '999') from dual", "ORA-01722"},
        {"select to_number('1.234', '9.99') from dual", "ORA-01722"},
        {"select to_number('12a', '999') from dual", "ORA-01722"},
        {"select to_number('$12.50', '$99.99') from dual", "12.5"},
        {"select to_number('-12', 'S99') from dual", "-12"},
        {"select to_number('12-', '99MI') from dual", "-12"},
        {"select to_number('<12>', '99PR') from dual", "-12"},
        {"select to_number('FF', 'XX') from dual", "255"},
        {"select to_number('1FF', 'XX') from dual", "ORA-01722"},
        {"select to_number('1.2E+03', '9.9EEEE') from dual", "1200"},
        {"select to_number('123', '99V9') from dual", "12.3"},
        {"select to_number('1.234,5', '9G999D9', 'NLS_NUMERIC_CHARACTERS = '',.''') from dual", "1234.5"},
        {"select trunc(date '2021-01-02', 'IYYY') from dual", "30-DEC-19"},
        {"select trunc(date '2026-02-10', 'IYYY') from dual", "29-DEC-25"},
        {"select trunc(date '2024-06-15', 'IYYY') from dual", "01-JAN-24"},
        {"select round(date '2024-08-15', 'IYYY') from dual", "30-DEC-24"},
        {"select round(date '2024-03-15', 'IYYY') from dual", "01-JAN-24"},
        {"select trim('xy' from 'xyax') from dual", "ORA-30001"},
        {"select trim(leading 'xy' from 'xyax') from dual", "ORA-30001"},
        {"select trim('x' from 'xxaxx') from dual", "a"},
        {"select ltrim('xyxa', 'xy') from dual", "a"},
    });
}

// The byte-counting forms of the character functions (AL32UTF8: 'é' is two bytes), the
// escapes of ASCIISTR and UNISTR, and the NLS_SORT argument of the NLS case functions.
TEST_F(TypeRules, BytesEscapesAndLinguisticCase)
{
    check({
        {"select lengthb('héllo') from dual", "6"},
        {"select substrb('abcdef', 2, 3) from dual", "bcd"},
        {"select substrb('abcdef', -2) from dual", "ef"},
        {"select '[' || substrb('aéb', 1, 2) || ']' from dual", "[a ]"},
        {"select substrb('aéb', 2, 2) from dual", "é"},
        {"select instrb('aébé', 'b') from dual", "4"},
        {"select instrb('abcabc', 'c', 1, 2) from dual", "6"},
        {"select instrb('abcabc', 'a', -1) from dual", "4"},
        {"select asciistr('AB\xC3\x84\x43\xC3\xA9') from dual", "AB\\00C4C\\00E9"},
        {"select asciistr('a\\b') from dual", "a\\005Cb"},
        {"select unistr('abc\\00e5\\00f1\\00f6') from dual", "abc\xC3\xA5\xC3\xB1\xC3\xB6"},
        {"select unistr('a\\\\b') from dual", "a\\b"},
        {"select unistr('a\\x') from dual", "ORA-30186"},
        {"select nls_upper('gro\xC3\x9F', 'NLS_SORT = XGERMAN') from dual", "GRO\xC3\x9F"},
        {"select nls_lower('ABC', 'NLS_SORT = BINARY') from dual", "abc"},
        {"select nls_initcap('the soap') from dual", "The Soap"},
        {"select nls_initcap('the soap', 'NLS_SORT = XDUTCH') from dual", "The Soap"},
        {"select nls_upper('abc', 'NLS_LANG = X') from dual", "ORA-12702"},
    });
}

// UPDATE takes ROWNUM as the row's number in the statement, and VALUES takes DEFAULT for a
// column's default.
TEST_F(TypeRules, RownumInSetAndDefaultInValues)
{
    runAll({"create table seqd (id number, n number default 7, s varchar2(5) default 'x')",
            "insert into seqd values (1, default, default)", "insert into seqd (id, n) values (2, default)",
            "insert into seqd values (3, 5, 'y')"});
    check({{"select id, n, s from seqd order by id", "1|7|x;2|7|x;3|5|y"}});
    runAll({"update seqd set n = rownum"});
    check({{"select sum(n), count(distinct n), max(n) from seqd", "6|3|3"}});
    runAll({"update seqd s set n = rownum * 10 where s.id > 1", "insert into seqd (n, id) values (default, default)"});
    check({
        {"select sum(n), min(n) from seqd where id > 1", "30|10"},
        {"select n from seqd where id is null", "7"},
        {"select count(*) from seqd", "4"},
    });
}

// A set operation over CHAR values of different lengths gives VARCHAR2 of the longest; of
// equal lengths it stays CHAR.
TEST_F(TypeRules, SetOperationsOfCharColumns)
{
    runAll({"create table c2 (k char(2))", "create table c8 (k char(8))", "insert into c2 values ('a')",
            "insert into c8 values ('b')", "create table c3 (k char(3))", "insert into c3 values ('a')"});
    auto typeOf = [&](const std::string& sql) { return describedFirstColumn(s, sql); };
    EXPECT_EQ(typeOf("select k from c2 union all select k from c8"), "1/8");
    EXPECT_EQ(typeOf("select k from c2 union select k from c2"), "96/2");
    EXPECT_EQ(typeOf("select k x from c8 union all select k from c2 union all select 'abc' from dual"), "1/8");
    check({
        {"select k from c2 union all select k from c8 order by 1", "a ;b       "},
        {"select x from (select k x from c2 union all select k from c8) order by x", "a ;b       "},
        // VARCHAR2 values compare unpadded: in UNION's and INTERSECT's matching of rows too
        {"select count(*) from (select k from c2 union select k from c3)", "2"},
        {"select count(*) from (select k from c2 intersect select k from c3)", "0"},
        {"select count(*) from (select k x from c2 union select k from c3) where x in ('a ', 'q')", "1"},
        {"select count(*) from (select k x from c2 union select k from c3) where x = 'a'", "0"},
        {"select count(*) from (select k x from c2 union all select k from c2) where x = 'a'", "2"},
        {"select count(*) from (select k from c3 union select k from c3)", "1"},
    });
    EXPECT_EQ(columnNames(s, "select k from c2 union all select k from c8"), "K");
}

// A lazy quantifier takes as few repetitions as let the rest of the pattern match; a greedy
// one beside it keeps taking as many as it can.
TEST_F(TypeRules, LazyQuantifiers)
{
    check({
        {"select regexp_substr('aaa', 'a+?') from dual", "a"},
        {"select regexp_substr('<b>x</b><b>y</b>', '<b>.*?</b>') from dual", "<b>x</b>"},
        {"select regexp_substr('<b>x</b><b>y</b>', '<b>.*</b>') from dual", "<b>x</b><b>y</b>"},
        {"select regexp_substr('abcabc', 'a.*?c') from dual", "abc"},
        {"select regexp_substr('xaaay', 'a{2,3}?') from dual", "aa"},
        {"select regexp_substr('xaaay', 'a??y') from dual", "ay"},
        {"select regexp_count('aXbXc', '.+?X') from dual", "2"},
        {"select regexp_instr('xaay', 'a+?', 1, 1, 1) from dual", "3"},
        {"select regexp_replace('aaa', 'a*?', 'X', 1, 1) from dual", "Xaaa"},
        {"select regexp_substr('key=val;k2=v2', '=(.*?);', 1, 1, null, 1) from dual", "val"},
        // with a back reference: the fewest repetitions that the reference then matches again
        {"select regexp_substr('aaaa', '(a+?)\\1') from dual", "aa"},
    });
}

// RAW meets character data as its hexadecimal digits: a text compared with a RAW column is
// HEXTORAW of it, a RAW given to a character function or to || is RAWTOHEX of it.
TEST_F(TypeRules, RawMeetsTextAsItsHexDigits)
{
    runAll({"create table rw (id number, r raw(4))", "insert into rw values (1, hextoraw('0A0B'))",
            "insert into rw values (2, hextoraw('FF'))"});
    check({
        {"select id from rw where r = '0A0B'", "1"},
        {"select id from rw where r = '0a0b'", "1"},
        {"select id from rw where 'FF' = r", "2"},
        {"select count(*) from rw where r in ('FF', '00')", "1"},
        {"select count(*) from rw where r > hextoraw('0A')", "2"},
        {"select r || '|' from rw where id = 2", "FF|"},
        {"select length(r) from rw where id = 1", "4"},
        {"select lower(r) from rw where id = 1", "0a0b"},
    });
}

// BINARY_DOUBLE and BINARY_FLOAT values become text without a format in scientific form,
// with the fewest digits that give the value back; fetched, they stay numbers. ROUND takes
// a half to the even neighbour.
TEST_F(TypeRules, BinaryFloatingPointAsText)
{
    runAll({"create table bf (id number, d binary_double, f binary_float)",
            "insert into bf values (1, 1000, 1.5)", "insert into bf values (2, 0.1, 0.1)"});
    check({
        {"select to_char(1000d), to_char(0.5d), to_char(1.5f), to_char(-2.5d) from dual",
         "1.0E+003|5.0E-001|1.5E+000|-2.5E+000"},
        {"select to_char(123456789012d), to_char(1e-10d), to_char(1e100d) from dual",
         "1.23456789012E+011|1.0E-010|1.0E+100"},
        {"select to_char(d), to_char(f) from bf order by id", "1.0E+003|1.5E+000;1.0E-001|1.0E-001"},
        {"select d || '/' || f from bf where id = 1", "1.0E+003/1.5E+000"},
        {"select 'x' || 0.5d from dual", "x5.0E-001"},
        {"select to_char(cast(id as binary_double)) from bf where id = 2", "2.0E+000"},
        // a format, or a NUMBER, keeps the number's text
        {"select to_char(d, 'FM9999.9'), to_char(1000) from bf where id = 1", "1000.|1000"},
        {"select d, f from bf where id = 1", "1000|1.5"},
        // ROUND of one goes half to even, of a NUMBER half away from zero
        {"select round(2.5d), round(3.5d), round(-2.5d), round(2.5f), round(2.5), round(2.6d) from dual",
         "2|4|-2|2|3|3"},
        {"select round(f) from bf where id = 1", "2"},
        // SQLite keeps no NaN: the special values are refused, never given as NULL
        {"select count(*) from bf where d is nan", "ORA-03001"},
        {"select count(*) from bf where d is not infinite", "ORA-03001"},
        {"select to_char(binary_double_infinity) from dual", "ORA-03001"},
        {"select binary_float_nan from dual", "ORA-03001"},
    });
}

// A BINARY_FLOAT holds a float: its 0.1 is not the double 0.1, and a NUMBER or a text it is
// compared with becomes a BINARY_FLOAT (numeric precedence), so it meets its own value again.
TEST_F(TypeRules, BinaryFloatHasAFloatsPrecision)
{
    runAll({"create table bf (id number, d binary_double, f binary_float)",
            "insert into bf values (1, 1000, 1.5)", "insert into bf values (2, 0.1, 0.1)"});
    check({
        {"select case when cast(0.1 as binary_float) = cast(0.1 as binary_double) then 'T' else 'F' end from dual", "F"},
        {"select case when 0.1f = 0.1d then 'T' else 'F' end, case when 0.1f = 0.1 then 'T' else 'F' end from dual",
         "F|T"},
        {"select case when cast(0.1 as binary_float) = 0.1 then 'T' else 'F' end from dual", "T"},
        {"select id from bf where f = 0.1", "2"},
        {"select id from bf where 0.1 = f", "2"},
        {"select id from bf where f = '0.1'", "2"},
        {"select id from bf where f = 0.1f", "2"},
        {"select count(*) from bf where f = d", "0"},
        {"select count(*) from bf where f > 0.1", "1"},
        {"select count(*) from bf where d = 0.1", "1"},
        {"select f from bf order by id", "1.5;.1"},
        {"select -0.1f, 1 - 0.5f, to_char(-0.1f) from dual", "-.1|.5|-1.0E-001"},
        // beyond a float's range the value would be an infinity, which is not kept
        {"select cast(1e39 as binary_float) from dual", "ORA-03001"},
    });
}

// Arithmetic with a BINARY_FLOAT operand is BINARY_FLOAT (with a BINARY_DOUBLE one
// BINARY_DOUBLE): the other operands become floats and each operation is rounded to one.
// Functions whose result has their argument's type, or the highest numeric precedence among
// their arguments, are described so; sums of floats, which would not add as floats, are refused.
TEST_F(TypeRules, BinaryFloatArithmeticIsFloatArithmetic)
{
    runAll({"create table bf (id number, d binary_double, f binary_float, n number)",
            "insert into bf values (1, 1000, 1.5, 2)", "insert into bf values (2, 0.1, 0.1, 3)"});
    check({
        {"select cast(0.1 as binary_float) * 3 from dual", ".3"},
        {"select case when cast(0.1 as binary_float) * 3 = cast(0.3 as binary_float) then 'T' else 'F' end, "
         "case when cast(0.1 as binary_double) * 3 = cast(0.3 as binary_double) then 'T' else 'F' end from dual",
         "T|F"},
        {"select case when 0.1f + 0.2f = 0.3f then 'T' else 'F' end, case when 0.1d + 0.2d = 0.3d then 'T' else 'F' end "
         "from dual",
         "T|F"},
        {"select f + n, f * 2 + 1, (f + 1) * 2, -f * 2, 1 - f from bf where id = 2", "3.1|1.2|2.2|-.2|.9"},
        {"select f / 3 from bf where id = 2", ".033333335"},
        // a float meets a double as the double it is
        {"select case when f + 0.5d < 0.60000001d then 'T' else 'F' end, "
         "case when f + 0.5f < 0.60000001d then 'T' else 'F' end from bf where id = 2",
         "T|F"},
        {"select count(*) from bf where f * 3 = 0.3", "1"},
        {"select abs(-f), abs(f) * 3, nvl(f, 1) + 1, max(f) from bf where id = 2 group by f", ".1|.3|1.1|.1"},
        {"select case when nvl(cast(null as binary_float), 0.1) = 0.1d then 'T' else 'F' end from dual", "F"},
        {"select f * 3 || 'x', to_char(f * 3), round(f * 5) from bf where id = 2", "3.0E-001x|3.0E-001|0"},
        {"select case when id = 2 then 0.1 else f end from bf order by id", "1.5;.1"},
        {"select count(*) from bf where case when id = 2 then 0.1 else f end = f", "2"},
        {"select sum(d) * 2, avg(d) from bf where id = 1", "2000|1000"},
        {"select sum(f) from bf", "ORA-03001"},
        {"select avg(f) over (order by id) from bf", "ORA-03001"},
    });
    auto typeOf = [&](const std::string& sql) { return describedFirstColumn(s, sql); };
    for (const char* sql : {"select f * 3 from bf", "select n - f from bf", "select 2 * 0.5f from dual",
                            "select abs(f) from bf", "select max(f) from bf", "select nvl(f, 0) from bf",
                            "select coalesce(n, f) from bf", "select round(f) from bf",
                            "select case when id = 1 then f else 0 end from bf"})
        EXPECT_EQ(typeOf(sql), "100/4") << sql;
    for (const char* sql : {"select f * d from bf", "select d + 1 from bf", "select sum(d) from bf"})
        EXPECT_EQ(typeOf(sql), "101/8") << sql;
    EXPECT_EQ(typeOf("select n * 2 from bf"), "2/22");
    runAll({"create table bfc as select f * 3 x, f + d y, abs(f) z, n * 2 w from bf"});
    check({{"select column_name || ' ' || data_type from user_tab_columns where table_name = 'BFC' order by column_id",
            "X BINARY_FLOAT;Y BINARY_DOUBLE;Z BINARY_FLOAT;W NUMBER"},
           {"select x from bfc order by x", ".3;4.5"}});
    // a column of an inline view made by such an expression keeps the type
    check({{"select count(*) from (select f * 3 x, abs(f) y from bf) where x = 0.3 and y = 0.1", "1"},
           {"select x from (select f * 3 x from bf) where x < 1", ".3"}});
}

// The functions of binary values give the types their descriptions name: SQRT, EXP, LN and
// MIN/MAX (also as analytic functions) the argument's, MOD, NVL2 and DECODE of numbers the
// highest numeric precedence among their values, POWER and LOG a BINARY_DOUBLE, SIGN and
// ROUND with places a NUMBER. A scalar subquery is an operand of its item's type, and after
// || a product is one operand. NaN, which SQLite does not keep, is refused.
TEST_F(TypeRules, FunctionsOfBinaryValuesKeepTheirTypes)
{
    runAll({"create table bf (id number, d binary_double, f binary_float, n number)",
        "insert into bf values (1, 1000, 1.5, 2)", "insert into bf values (2, 0.1, 0.1, 3)"});
    const std::pair<const char*, const char*> types[] = {
        {"sqrt(f)", "100/4"},
        {"exp(f)", "100/4"},
        {"ln(f)", "100/4"},
        {"mod(f, 2)", "100/4"},
        {"nvl2(n, f, 0)", "100/4"},
        {"decode(id, 1, f, 0)", "100/4"},
        {"max(f) over (order by id)", "100/4"},
        {"f + (select f from bf where id = 2)", "100/4"},
        {"sqrt(d)", "101/8"},
        {"power(f, 2)", "101/8"},
        {"log(2, f)", "101/8"},
        {"mod(n, d)", "101/8"},
        {"sign(f)", "2/22"},
        {"round(f, 1)", "2/22"},
    };
    for (const auto& [expr, type] : types)
        EXPECT_EQ(describedFirstColumn(s, std::string("select ") + expr + " from bf"), type) << expr;
    check({
        // the float 0.1 is no NUMBER 0.1: each answer is the float's
        {"select mod(f, 1), decode(id, 2, f, 0), nvl2(n, f, 0), min(f) over () from bf where id = 2", ".1|.1|.1|.1"},
        {"select f + (select f from bf where id = 2), 'x' || f * 3 from bf where id = 2", ".2|x3.0E-001"},
        {"select case when (select f from bf where id = 2) * 3 = 0.3f then 'T' else 'F' end from dual", "T"},
        // DECODE's search is converted to the float it is compared with
        {"select decode(f, 0.1, 1, 2) from bf where id = 2", "1"},
        {"select sqrt(2.25f), power(2f, 3), sign(-f) from bf where id = 2", "1.5|8|-1"},
        {"select sqrt(-1f) from dual", "ORA-03001"},
        {"select ln(-f) from bf", "ORA-03001"},
    });
}

// A TIMESTAMP keeps microseconds: a fraction of more digits that are not zeros (a literal,
// TO_TIMESTAMP's FF9, a bound descriptor) is refused rather than cut; zeros past the sixth
// digit are the value it keeps.
TEST_F(TypeRules, TimestampFractionsBeyondMicrosecondsAreRefused)
{
    runAll({"create table t9 (id number, ts timestamp(9))",
        "insert into t9 values (1, timestamp '2020-01-01 10:00:00.123456000')"});
    check({
        {"select to_char(ts, 'FF9') from t9", "123456000"},
        {"select to_char(to_timestamp('10:00:00.5', 'HH24:MI:SS.FF'), 'FF3') from dual", "500"},
        {"select timestamp '2020-01-01 10:00:00.123456789' from dual", "ORA-03001"},
        {"select to_timestamp('2020-01-01 10:00:00.123456789', 'YYYY-MM-DD HH24:MI:SS.FF9') from dual", "ORA-03001"},
        {"insert into t9 values (2, timestamp '2020-01-01 10:00:00.0000001')", "ORA-03001"},
    });
    OCIDateTime* ts = nullptr;
    ASSERT_EQ(
        api().OCIDescriptorAlloc(s.env, reinterpret_cast<void**>(&ts), OCI_DTYPE_TIMESTAMP, 0, nullptr), OCI_SUCCESS);
    for (const ub4 fsec : {123456000u, 123456789u}) {
        ASSERT_EQ(api().OCIDateTimeConstruct(s.env, s.err, ts, 2020, 1, 1, 10, 0, 0, fsec, nullptr, 0), OCI_SUCCESS);
        Stmt st(s, "insert into t9 values (3, :ts)");
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":ts"), -1, &ts, sizeof ts,
                      SQLT_TIMESTAMP, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
        const sword rc = st.execute(1);
        EXPECT_EQ(rc == OCI_SUCCESS ? 0 : s.errorCode(), fsec == 123456000u ? 0 : 3001) << fsec;
    }
    api().OCIDescriptorFree(ts, OCI_DTYPE_TIMESTAMP);
    check({{"select count(*) from t9 where id = 3", "1"}});
}

// BETWEEN and IN with a BINARY_FLOAT operand compare as its comparisons do: the NUMBER or text
// bounds and items become floats.
TEST_F(TypeRules, BinaryFloatInBetweenAndInLists)
{
    runAll({"create table bf (id number, f binary_float)", "insert into bf values (1, 1.5)",
            "insert into bf values (2, 0.1)"});
    check({
        {"select id from bf where f in (0.1, 2)", "2"},
        {"select id from bf where f not in (0.1, 2)", "1"},
        {"select id from bf where f in ('0.1')", "2"},
        {"select id from bf where f between 0 and 0.1", "2"},
        {"select id from bf where f between 0.1 and 0.1", "2"},
        {"select id from bf where f not between '0.1' and 1 order by id", "1"},
        {"select id from bf where f * 3 in (0.3)", "2"},
    });
}

// A literal compared with a list of columns converts as it would meet each: a text among
// NUMBER columns is a number.
TEST_F(TypeRules, LiteralsInListsOfColumns)
{
    check({
        {"select count(*) from ct where '2.68' in (n, 0)", "1"},
        {"select count(*) from ct where 'ab' in (v, c)", "1"},
        {"select count(*) from ct where '1.01' not in (n, 0)", "1"},
    });
}

// The documented result types through grouping, hierarchy and value functions: GROUPING and
// GROUPING_ID are numbers under ROLLUP and CUBE, CONNECT_BY_ROOT is of its column's type, a
// value function keeps a length in characters, SYS_GUID is a RAW(16), and a RAW given to a
// character function is the text of its hexadecimal digits.
TEST_F(TypeRules, ResultTypesOfGroupingHierarchyAndRaw)
{
    runAll({"create table hr (id number(6), mgr number(6), nm varchar2(25 char), dept number(2))",
            "insert into hr values (1, null, 'Ann', 10)", "insert into hr values (2, 1, 'Bo', 20)"});
    const std::pair<const char*, const char*> described[] = {
        {"select grouping(dept) from hr group by rollup(dept)", "2/22"},
        {"select grouping_id(dept, mgr) g from hr group by cube(dept, mgr)", "2/22"},
        {"select grouping(dept) g, dept from hr group by rollup(dept) order by dept", "2/22"},
        {"select grouping(dept) + 1, sum(id) from hr group by grouping sets ((dept), ())", "2/22"},
        {"select sys_guid() from hr order by id fetch first 1 rows only", "23/16"},
        {"select connect_by_root id from hr start with mgr is null connect by prior id = mgr", "2/22"},
        {"select sys_guid() from dual", "23/16"},
        {"select max(nm) from hr", "1/100"},
    };
    for (const auto& [sql, type] : described)
        EXPECT_EQ(describedFirstColumn(s, sql), type) << sql;
    runAll({"create table hc as select connect_by_root id r, connect_by_root nm rn, lag(nm) over (order by id) l, "
            "upper(nm) u, nvl(nm, 'x') n, sys_guid() g from hr start with mgr is null connect by prior id = mgr",
            "create view hv as select min(nm) mn, max(nm) mx, dept from hr group by dept",
            "create table hg as select dept, grouping(dept) g, grouping_id(dept) gi from hr group by rollup(dept)"});
    check({
        {"select column_name || ' ' || data_type || ' ' || data_precision || ' ' || data_scale || ' ' || char_length "
         "|| char_used from user_tab_columns where table_name = 'HC' order by column_id",
         "R NUMBER 6 0 0;RN VARCHAR2   25C;L VARCHAR2   25C;U VARCHAR2   25C;N VARCHAR2   25C;G RAW   0"},
        {"select column_name || ' ' || char_length || char_used from user_tab_columns where table_name = 'HV' "
         "and data_type = 'VARCHAR2' order by column_id",
         "MN 25C;MX 25C"},
        {"select listagg(data_type, ',') within group (order by column_id) from user_tab_columns "
         "where table_name = 'HG'",
         "NUMBER,NUMBER,NUMBER"},
        {"select data_length from user_tab_columns where table_name = 'HC' and column_name = 'G'", "16"},
        {"select length(sys_guid()), length(g) from hc where r = 1 and rownum = 1", "32|32"},
        {"select length(hextoraw('AB01')), hextoraw('ab') || 'x', lower(hextoraw('0A0B')) from dual", "4|ABx|0a0b"},
        {"select count(*) from dual where hextoraw('0A') = '0a' and '0B' > hextoraw('0A')", "1"},
        {"select count(*) from hc where length(rawtohex(g)) = 32 and regexp_like(g, '^[0-9A-F]{32}$')", "2"},
    });
}
