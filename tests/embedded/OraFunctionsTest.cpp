// Oracle's built-in functions as the embedded engine runs them: each expression is
// translated and evaluated on an in-memory database.
#include "OraFunctions.h"
#include "OracleSqlTestDb.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using qztest::OracleSqlDb;

namespace {

struct Case {
    const char* expr;
    const char* result;
};

void expectAll(std::initializer_list<Case> cases)
{
    OracleSqlDb db;
    for (const Case& c : cases) {
        const std::string sql = std::string("select ") + c.expr + " from dual";
        EXPECT_EQ(db.run(sql), c.result) << c.expr << "\n-> " << qzdb::translateOracleSql(sql).sql;
    }
}

TEST(OraFunctions, Substr)
{
    expectAll({
        {"substr('ABCDEFG', 3, 4)", "CDEF"},
        {"substr('ABCDEFG', 0, 2)", "AB"},
        {"substr('ABCDEFG', 1, 2)", "AB"},
        {"substr('ABCDEFG', -3, 2)", "EF"},
        {"substr('ABCDEFG', -3)", "EFG"},
        {"substr('ABCDEFG', -8)", "~"},
        {"substr('ABCDEFG', 8)", "~"},
        {"substr('ABCDEFG', 2, 0)", "~"},
        {"substr('ABCDEFG', 2, -1)", "~"},
        {"substr('ABCDEFG', 2.9, 1.9)", "B"},
        {"substr('Müller', 2, 2)", "ül"},
        {"substr(12345, 2, 2)", "23"},
        {"substr(null, 1)", "~"},
        {"substr('abc', null)", "~"},
    });
}

TEST(OraFunctions, InstrAndLength)
{
    expectAll({
        {"instr('CORPORATE FLOOR', 'OR')", "2"},
        {"instr('CORPORATE FLOOR', 'OR', 3)", "5"},
        {"instr('CORPORATE FLOOR', 'OR', 3, 2)", "14"},
        {"instr('CORPORATE FLOOR', 'OR', -3, 2)", "2"},
        {"instr('CORPORATE FLOOR', 'OR', -1)", "14"},
        {"instr('CORPORATE FLOOR', 'XX')", "0"},
        {"instr('CORPORATE FLOOR', 'OR', 1, 0)", "ORA-01428"},
        {"instr('äbä', 'ä', 2)", "3"},
        {"instr(null, 'a')", "~"},
        {"length('Grüße')", "5"},
        {"lengthb('Grüße')", "7"},
        {"length('')", "~"},
        {"length(12.5)", "4"},
        {"length(0.5)", "2"},
    });
}

TEST(OraFunctions, NullAndEmptyString)
{
    expectAll({
        {"nvl(null, 'x')", "x"},
        {"nvl('', 'x')", "x"},
        {"nvl('a', 'x')", "a"},
        {"nvl2('', 1, 2)", "2"},
        {"coalesce(null, '', 'z')", "z"},
        {"'a' || null", "a"},
        {"null || ''", "~"},
        {"'' || 1 || 2", "12"},
        {"concat('a', null)", "a"},
        {"concat(null, null)", "~"},
        {"replace('banana', 'an')", "ba"},
        {"replace('banana', 'an', '')", "ba"},
        {"replace('banana', null, 'x')", "banana"},
        {"replace('aa', 'a', 'bb')", "bbbb"},
        {"trim('   ')", "~"},
        {"rtrim('xaxx', 'x')", "xa"},
        {"ltrim('  a ')", "a "},
        {"translate('a-b-c', '-', '')", "~"},
        {"translate('a-b-c', 'a-', 'A')", "Abc"},
        {"decode(null, null, 'null matches', 'no')", "null matches"},
        {"decode('', null, 'empty is null', 'no')", "empty is null"},
        {"decode(1, '1', 'converted', 'no')", "converted"},
        {"decode(3, 1, 'a', 2, 'b')", "~"},
        {"decode(0, 0, 0, 1 / 0)", "0"},
        {"greatest(1, 3, 2)", "3"},
        {"greatest(2, '10')", "10"},
        {"greatest('2', '10')", "2"},
        {"least(1, null, 2)", "~"},
        {"least('b', 'a', 'c')", "a"},
    });
}

TEST(OraFunctions, CaseAndPadding)
{
    expectAll({
        {"upper('straße Ölçü')", "STRAßE ÖLÇÜ"},
        {"lower('ÀÉÎ Ωmega')", "àéî ωmega"},
        {"initcap('the sOUTH-west o''neil')", "The South-West O'Neil"},
        {"initcap('élan vital')", "Élan Vital"},
        {"lpad('7', 3, '0')", "007"},
        {"lpad('abc', 2)", "ab"},
        {"lpad('abc', 6, 'xy')", "xyxabc"},
        {"rpad('ab', 5, '.')", "ab..."},
        {"rpad('ab', 0)", "~"},
        {"rpad('é', 3, 'ü')", "éüü"},
        {"lpad('a', 3, null)", "~"},
        {"chr(65) || chr(50089)", "Aé"},
        {"ascii('A')", "65"},
        {"length(nchr(233))", "1"},
        {"lengthb(nchr(233))", "2"},
        {"lengthb(chr(50089))", "2"},
    });
}

TEST(OraFunctions, NumbersAndArithmetic)
{
    expectAll({
        {"round(2.5)", "3"},
        {"round(-2.5)", "-3"},
        {"round(2.675, 2)", "2.68"},
        {"round(1234.5678, -2)", "1200"},
        {"trunc(2.99)", "2"},
        {"trunc(-2.99)", "-2"},
        {"trunc(1234.5678, 2)", "1234.56"},
        {"trunc(1234.5678, -2)", "1200"},
        {"mod(11, 4)", "3"},
        {"mod(-11, 4)", "-3"},
        {"mod(11, 0)", "11"},
        {"mod(7.5, 2)", "1.5"},
        {"ceil(1.2)", "2"},
        {"floor(-1.2)", "-2"},
        {"sign(-5)", "-1"},
        {"power(2, 10)", "1024"},
        {"abs(-3)", "3"},
        {"sqrt(-1)", "ORA-01428"},
        {"to_number('1,234.50', '9,999.99')", "1234.5"},
        {"to_number(' 42 ')", "42"},
        {"to_number('4x2')", "ORA-01722"},
        {"to_number('-1.5e2')", "-150"},
        {"0.1 + 0.2", "0.3"},
        {"9223372036854775807 + 1", "9.223372037e+18"},
        {"3 * '4'", "12"},
        {"10 / 4", "2.5"},
        {"10 / '0'", "ORA-01476"},
        {"null / 0", "~"},
        {"bitand(12, 10)", "8"},
    });
}

TEST(OraFunctions, ToCharNumberModels)
{
    expectAll({
        {"to_char(1234.5, '9999.99')", " 1234.50"},
        {"to_char(1234.5, 'FM9999.99')", "1234.5"},
        {"to_char(1234.5, 'FM9,999.00')", "1,234.50"},
        {"to_char(1234567, '9G999G999')", " 1,234,567"},
        {"to_char(12, '9,999')", "    12"},
        {"to_char(-12.3, '999.9')", " -12.3"},
        {"to_char(-12.3, 'FM999.9')", "-12.3"},
        {"to_char(0.5, '999.99')", "    .50"},
        {"to_char(0.5, '990.99')", "   0.50"},
        {"to_char(0, '999')", "   0"},
        {"to_char(7, '000')", " 007"},
        {"to_char(7, 'FM000')", "007"},
        {"to_char(1234, '999')", "####"},
        {"to_char(12.345, '99D99')", " 12.35"},
        {"to_char(1234.5, '$9,999.99')", " $1,234.50"},
        {"to_char(-5, 'FM999MI')", "5-"},
        {"to_char(5, 'S999')", "  +5"},
        {"to_char(255, 'XX')", " FF"}, {"to_char(10, 'FM0XX')", "00A"},
        {"to_char(1234.5)", "1234.5"},
        {"to_char(0.25)", ".25"},
        {"to_char(12, 'abc')", "ORA-01481"},
    });
}

TEST(OraFunctions, ToCharAndToDateModels)
{
    expectAll({
        {"to_char(to_date('2024-02-29 13:05:09', 'yyyy-mm-dd hh24:mi:ss'), 'DD.MM.YYYY HH24:MI:SS')", "29.02.2024 13:05:09"},
        {"to_char(date '2024-02-29', 'Day, DD Month YYYY')", "Thursday , 29 February  2024"},
        {"to_char(date '2024-02-29', 'FMDay, DD Month YYYY')", "Thursday, 29 February 2024"},
        {"to_char(date '2024-02-29', 'DY dy Mon MON mon')", "THU thu Feb FEB feb"},
        {"to_char(date '2024-03-05', 'FMDD/MM/YY')", "5/3/24"},
        {"to_char(to_date('05-03-2024 00:30', 'dd-mm-yyyy hh24:mi'), 'HH12:MI AM')", "12:30 AM"},
        {"to_char(to_date('05-03-2024 15:30', 'dd-mm-yyyy hh24:mi'), 'HH:MI pm')", "03:30 pm"},
        {"to_char(date '2024-03-05', 'Q DDD D J')", "1 065 3 2460375"},
        {"to_char(date '2021-01-03', 'IW WW')", "53 01"},
        {"to_char(date '2024-03-05', '\"Year\" YYYY')", "Year 2024"},
        {"to_char(date '2024-03-01', 'DDTH ddth')", "01ST 01st"},
        {"to_char(date '2024-03-05')", "05-MAR-24"},
        {"to_date('31-JAN-2024', 'DD-MON-YYYY')", "2024-01-31 00:00:00"},
        {"to_date('31 january 2024', 'DD MONTH YYYY')", "2024-01-31 00:00:00"},
        {"to_date('1.2.24', 'DD.MM.YY')", "2024-02-01 00:00:00"},
        {"to_date('01-02-99', 'DD-MM-RR')", "1999-02-01 00:00:00"},
        {"to_date('01-02-49', 'DD-MM-RR')", "2049-02-01 00:00:00"},
        {"to_date('2024/02/01 11:15:00 PM', 'YYYY/MM/DD HH:MI:SS AM')", "2024-02-01 23:15:00"},
        {"to_date('12-JAN-99')", "1999-01-12 00:00:00"},
        {"to_date('2460375', 'J')", "2024-03-05 00:00:00"},
        {"to_date('30-02-2024', 'DD-MM-YYYY')", "ORA-01839"},
        {"to_date('32-01-2024', 'DD-MM-YYYY')", "ORA-01847"},
        {"to_date('01-13-2024', 'DD-MM-YYYY')", "ORA-01843"},
        {"to_date('01-01-2024 25', 'DD-MM-YYYY HH24')", "ORA-01850"},
        {"to_date('01-01-2024x', 'DD-MM-YYYY')", "ORA-01830"},
        {"to_date('aa-01-2024', 'DD-MM-YYYY')", "ORA-01858"},
        {"to_date('01-01-2024', 'DD-MM-YYYY QQQ')", "ORA-01821"},
        {"to_timestamp('2024-01-02 03:04:05.25', 'YYYY-MM-DD HH24:MI:SS.FF')", "2024-01-02 03:04:05.250000"},
        {"to_char(to_timestamp('2024-01-02 03:04:05.25', 'YYYY-MM-DD HH24:MI:SS.FF'), 'SS.FF3')", "05.250"},
    });
}

TEST(OraFunctions, DateArithmetic)
{
    expectAll({
        {"add_months(date '2024-01-31', 1)", "2024-02-29 00:00:00"},
        {"add_months(date '2023-01-31', 1)", "2023-02-28 00:00:00"},
        {"add_months(date '2024-02-29', 12)", "2025-02-28 00:00:00"},
        {"add_months(date '2023-02-28', 1)", "2023-03-31 00:00:00"},
        {"add_months(date '2024-03-15', -3)", "2023-12-15 00:00:00"},
        {"add_months(to_date('2024-01-15 10:20:30', 'yyyy-mm-dd hh24:mi:ss'), 1.9)", "2024-02-15 10:20:30"},
        {"months_between(date '2024-03-31', date '2024-02-29')", "1"},
        {"months_between(date '2024-03-15', date '2024-01-15')", "2"},
        {"round(months_between(date '2024-02-01', date '2024-01-16'), 6)", "0.516129"},
        {"months_between(date '2024-01-15', date '2024-03-15')", "-2"},
        {"last_day(date '2024-02-10')", "2024-02-29 00:00:00"},
        {"last_day(date '2100-02-10')", "2100-02-28 00:00:00"},
        {"last_day(date '2000-02-10')", "2000-02-29 00:00:00"},
        {"next_day(date '2024-03-05', 'FRIDAY')", "2024-03-08 00:00:00"},
        {"next_day(date '2024-03-08', 'fri')", "2024-03-15 00:00:00"},
        {"date '2024-02-28' + 1", "2024-02-29 00:00:00"},
        {"date '2023-02-28' + 1", "2023-03-01 00:00:00"},
        {"date '2024-12-31' + 1", "2025-01-01 00:00:00"},
        {"1 + date '2024-12-31'", "2025-01-01 00:00:00"},
        {"date '2024-03-01' - 1", "2024-02-29 00:00:00"},
        {"date '2024-01-01' + 1.5", "2024-01-02 12:00:00"},
        {"date '2024-01-01' + 1/24", "2024-01-01 01:00:00"},
        {"date '2025-01-01' - date '2024-01-01'", "366"},
        {"date '2024-01-01' - to_date('2023-12-31 18:00', 'yyyy-mm-dd hh24:mi')", "0.25"},
        {"date '2024-01-01' + date '2024-01-01'", "ORA-00975"},
        {"trunc(to_date('2024-05-17 15:45:10', 'yyyy-mm-dd hh24:mi:ss'))", "2024-05-17 00:00:00"},
        {"trunc(to_date('2024-05-17 15:45:10', 'yyyy-mm-dd hh24:mi:ss'), 'MM')", "2024-05-01 00:00:00"},
        {"trunc(date '2024-05-17', 'YYYY')", "2024-01-01 00:00:00"},
        {"trunc(date '2024-05-17', 'Q')", "2024-04-01 00:00:00"},
        {"trunc(date '2024-05-17', 'IW')", "2024-05-13 00:00:00"},
        {"trunc(date '2024-05-17', 'D')", "2024-05-12 00:00:00"},
        {"trunc(to_date('2024-05-17 15:45:10', 'yyyy-mm-dd hh24:mi:ss'), 'HH24')", "2024-05-17 15:00:00"},
        {"trunc(to_date('2024-05-17 15:45:10', 'yyyy-mm-dd hh24:mi:ss'), 'MI')", "2024-05-17 15:45:00"},
        {"round(to_date('2024-05-17 12:00:00', 'yyyy-mm-dd hh24:mi:ss'))", "2024-05-18 00:00:00"},
        {"round(date '2024-05-16', 'MM')", "2024-06-01 00:00:00"},
        {"round(date '2024-07-01', 'YYYY')", "2025-01-01 00:00:00"},
        {"trunc(date '2024-05-17', 'XX')", "ORA-01821"},
        {"extract(day from date '2024-02-29')", "29"},
        {"length(to_char(sysdate, 'YYYY-MM-DD HH24:MI:SS'))", "19"},
        {"case when sysdate > date '2020-01-01' then 1 end", "1"},
        {"trunc(sysdate) - trunc(sysdate - 3)", "3"},
        // a timestamp given to a character function is its text in DD-MON-RR HH.MI.SSXFF AM
        {"length(systimestamp)", "28"},
    });
}

// Values from other rows or users (an empty RAW as the pad) and huge arguments: every
// function ends soon with a bounded result or Oracle's error, and never takes the process.
TEST(OraFunctions, ResultsAndArgumentsAreBounded)
{
    expectAll({
        {"rpad('x', 3, zeroblob(0))", "~"},
        {"lpad('x', 3, char())", "~"},
        {"length(rpad('x', 1e8))", "32767"},
        {"length(lpad('x', 1e125, 'é'))", "16384"},
        {"length(rpad(rpad('x', 30000, 'x'), 40000, 'y'))", "32767"},
        {"length(rpad('x', 40000, 'x') || '')", "32767"},
        {"length(rpad('x', 4000, 'x') || rpad('y', 32767, 'y'))", "ORA-01489"},
        {"length(replace(rpad('x', 20000, 'x'), 'x', 'yy'))", "ORA-01489"},
        {"length(replace(rpad('x', 2000, 'x'), 'x', 'yy'))", "4000"},
        {"add_months(date '2024-01-31', 1e12)", "ORA-01841"},
        {"add_months(date '2024-01-31', -1e125)", "ORA-01841"},
        {"add_months(date '9999-12-01', 1)", "ORA-01841"},
        {"add_months(date '9999-11-30', 1)", "9999-12-31 00:00:00"},
        {"date '2024-01-01' + 1e125", "ORA-01841"},
        {"date '2024-01-01' - 1e18", "ORA-01841"},
        {"substr('abc', 1e125)", "~"},
        {"substr('abc', -1e125, 1e125)", "~"},
        {"substr('abc', 2, 1e125)", "bc"},
        {"instr('abc', 'c', 1, 1e125)", "0"},
        {"instr('abc', 'c', -1e125)", "0"},
        {"trunc(12.5, 1e125)", "12.5"},
        // beyond NUMBER's range a literal is no number at all
        {"trunc(12.5, 1e300)", "ORA-01426"},
    });
}

} // namespace
