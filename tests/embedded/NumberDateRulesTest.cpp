// Numbers, dates and their conversions by Oracle's rules as a report writer's statements
// meet them: NUMBER's 38 digits through every function and chain of operators, character
// values compared with numbers, the types of datetime literals, CAST between type groups,
// date format elements, and RANGE windows that reach back by months.
#include "OciClient.h"

#include <string>

using namespace octest;

namespace {

struct NumberDateRules : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table hires (id number(4) primary key, hired date, pay number(8,2))");
        s.run("insert into hires values (1, date '2021-01-18', 4100)");
        s.run("insert into hires values (2, date '2021-09-09', 4600)");
        s.run("insert into hires values (3, date '2019-11-04', 3900)");
        s.run("insert into hires values (4, date '2020-02-29', 5000)");
        s.run("insert into hires values (5, date '2020-03-31', 4300)");
        s.run("insert into hires values (6, date '2020-03-30', 4400)");
        s.run("insert into hires values (7, date '2021-02-28', 3600)");
    }

    void expectAnswers(std::initializer_list<Answer> cases) { octest::expectAnswers(s, cases); }
    void expectRefusals(std::initializer_list<Refusal> cases) { octest::expectRefusals(s, cases); }
};

} // namespace

TEST_F(NumberDateRules, NumbersKeepTheirDigitsThroughFunctionsAndChains)
{
    expectAnswers({
        // results past 64 bits whose nearest double is the same one
        {"select 4611686018427387904 * 2 + 1 from dual", "9223372036854775809"},
        {"select (9223372036854775807 + 1) + 1 from dual", "9223372036854775809"},
        {"select 9223372036854775807 * 3 - 1 from dual", "27670116110564327420"},
        {"select abs(-9223372036854775808) + 1 from dual", "9223372036854775809"},
        {"select mod(9223372036854775809, 10) from dual", "9"},
        {"select mod(-7.5, 2) from dual", "-1.5"},
        {"select trunc(9223372036854775809 / 10) from dual", "922337203685477580"},
        {"select round(123456789012345678.55, 1) from dual", "123456789012345678.6"},
        {"select trunc(-7.89, 1) from dual", "-7.8"},
        {"select round(0.05, 1) || ' ' || round(0.04, 1) || ' ' || round(-0.5) from dual", ".1 0 -1"},
        {"select ceil(12345678901234567890.1) from dual", "12345678901234567891"},
        {"select floor(-12345678901234567890.1) from dual", "-12345678901234567891"},
        {"select sign(-0.000000000000000000001) from dual", "-1"},
        {"select power(3, 40) from dual", "12157665459056928801"},
        {"select power(2, -3) from dual", ".125"},
        {"select sqrt(2) from dual", "1.41421356237309504880168872420969807857"},
        {"select sqrt(16) from dual", "4"},
        {"select exp(1) from dual", "2.71828182845904523536028747135266249776"},
        {"select ln(2) from dual", ".6931471805599453094172321214581765680755"},
        {"select log(10, 2) from dual", ".3010299956639811952137388947244930267682"},
        {"select log(2, 8) || ' ' || log(10, 1000) || ' ' || ln(1) || ' ' || exp(0) from dual", "3 3 0 1"},
        {"select to_number('12345678901234567890.5') + 1 from dual", "12345678901234567891.5"},
    });
    expectRefusals({
        {"select power(-8, 1 / 3) from dual", 1428},
        {"select sqrt(-1) from dual", 1428},
        {"select ln(0) from dual", 1428},
        {"select log(1, 5) from dual", 1428},
        {"select exp(291) from dual", 1426},
        // a date or an interval is no number
        {"select abs(date '2024-01-01') from dual", 932},
        {"select round(interval '3' day) from dual", 932},
        {"select hired * 2 from hires where id = 1", 932},
        {"select to_number('1e130') from dual", 1426},
        {"select to_number('1e400') from dual", 1426},
        {"select 1e309 from dual", 1426},
    });
}

TEST_F(NumberDateRules, CharacterValuesMeetNumbersAsNumbers)
{
    expectAnswers({
        {"select count(*) from hires where to_char(hired, 'YYYY') = 2021", "3"},
        {"select count(*) from hires where 2020 < to_char(hired, 'YYYY')", "3"},
        {"select count(*) from hires where to_char(hired, 'MM') between 2 and 3", "4"},
        {"select count(*) from hires where to_char(hired, 'MM') in (2, 3)", "4"},
        {"select count(*) from hires where to_char(hired, 'MM') not in (2, 3)", "3"},
        {"select count(*) from hires where extract(year from hired) in ('2020', '2021')", "6"},
        {"select count(*) from hires where extract(month from hired) = '2'", "2"},
        {"select case when '10' > 99 then 'y' else 'n' end from dual", "n"},
        {"select case when to_char(5) = 5 then 'y' else 'n' end from dual", "y"},
        {"select case when substr('x100', 2) = 100.0 then 'y' else 'n' end from dual", "y"},
        // both character values: compared as text
        {"select case when to_char(10) > '9' then 'y' else 'n' end from dual", "n"},
        // a subquery's column meets the value as a list's value does
        {"select count(*) from hires where to_char(hired, 'MM') in (select 2 from dual)", "2"},
        {"select count(*) from hires where to_char(hired, 'MM') not in (select 2 m from dual)", "5"},
        {"select count(*) from hires where id in (select to_char(id, '09') from dual)", "7"},
        {"select count(*) from dual where lower('1') in (select 1.0 from dual)", "1"},
        {"select count(*) from hires where to_char(hired, 'MM') = any (select 2 from dual)", "2"},
        {"select count(*) from hires where extract(month from hired) > all (select to_char(2) from dual)", "4"},
        // GREATEST and LEAST compare in their first argument's type
        {"select greatest(1, '3', 2) from dual", "3"},
        {"select least(10, '9') from dual", "9"},
        {"select greatest('10', 9) from dual", "9"},
        {"select to_char(least(date '2021-03-01', '01-FEB-21'), 'YYYY-MM-DD') from dual", "2021-02-01"},
        {"select to_char(greatest(hired, '01-JAN-21'), 'YYYY-MM-DD') from hires where id = 3", "2021-01-01"},
    });
    expectRefusals({{"select count(*) from dual where upper('abc') = 1", 1722},
                    {"select count(*) from dual where 'a' > 1", 1722},
                    {"select greatest(1, 'x') from dual", 1722},
                    {"select greatest(hired, 5) from hires", 932},
                    {"select sum(hired) from hires", 932}});
}

TEST_F(NumberDateRules, DatetimeLiteralsKeepTheirType)
{
    expectAnswers({
        {"select greatest(date '2024-01-01', date '2024-05-07') from dual", "07-MAY-24"},
        {"select least(hired, date '2020-01-01') from hires where id = 3", "04-NOV-19"},
        {"select coalesce(null, date '2024-01-01') from dual", "01-JAN-24"},
        {"select case when 1 = 1 then date '2024-01-01' end from dual", "01-JAN-24"},
        {"select decode(1, 1, date '2024-01-01') from dual", "01-JAN-24"},
        {"select to_char(to_timestamp('07-MAY-24 01.05.09.500000 PM'), 'HH24:MI:SS.FF3') from dual", "13:05:09.500"},
        {"select to_char(cast('07-MAY-24 01.05.09.25 AM' as timestamp), 'HH24:MI:SS.FF2') from dual", "01:05:09.25"},
    });
    // CAST converts neither a number to a date nor a date to a number
    expectRefusals({
        {"select cast(date '2024-05-07' as number) from dual", 932},
        {"select cast(hired as number) from hires", 932},
        {"select cast(5 as date) from dual", 932},
    });
}

TEST_F(NumberDateRules, TimestampResultsFetchInTheTimestampFormat)
{
    s.run("create table stamps (id number, at_ts timestamp)");
    s.run("insert into stamps values (1, timestamp '2024-01-31 10:15:30.25')");
    s.run("insert into stamps values (2, timestamp '2024-02-29 23:59:59')");
    expectAnswers({
        {"select max(at_ts) from stamps", "29-FEB-24 11.59.59.000000 PM"},
        {"select at_ts + interval '1' hour from stamps where id = 1", "31-JAN-24 11.15.30.250000 AM"},
        {"select greatest(at_ts, timestamp '2020-01-01 00:00:00') from stamps where id = 1",
         "31-JAN-24 10.15.30.250000 AM"},
        // text of that shape stays text
        {"select '2024-02-29 23:59:59.000000' from dual", "2024-02-29 23:59:59.000000"},
    });
}

TEST_F(NumberDateRules, FormatElements)
{
    expectAnswers({
        {"select to_char(date '2024-05-07', 'DS') from dual", "05/07/2024"},
        {"select to_char(date '2024-05-07', 'DL') from dual", "Tuesday, May 7, 2024"},
        {"select to_char(date '2024-05-07', 'AD YYYY') from dual", "AD 2024"},
        {"select to_char(date '2024-05-07', 'b.c.') from dual", "a.d."},
        {"select to_char(255, 'xx') || to_char(255, 'XX') from dual", " ff FF"},
        {"select to_char(255, 'FM0xxx') from dual", "00ff"},
    });
    expectRefusals({
        {"select to_char(date '2024-05-07', 'MONTH', 'NLS_DATE_LANGUAGE = GERMAN') from dual", 3001},
        {"select to_date('07 MAI 2024', 'DD MON YYYY', 'NLS_DATE_LANGUAGE = FRENCH') from dual", 3001},
        {"select to_char(date '2024-05-07', 'MONTH', 'NLS_DATE_LANGUAGE = NOSUCH') from dual", 12702},
    });
}

TEST_F(NumberDateRules, RangeWindowsReachBackByMonths)
{
    // the rows within the months before each date, by ADD_MONTHS: a month end reaches the
    // month end before (31 March to 29 February), and 30 March reaches 29 February too
    expectAnswers({
        {"select listagg(id || ':' || n, ' ') within group (order by hired, id) from (select id, hired, count(*) "
         "over (order by hired range between interval '1' month preceding and current row) n from hires)",
         "3:1 4:1 6:2 5:3 1:1 7:1 2:1"},
        {"select listagg(id || ':' || n, ' ') within group (order by hired, id) from (select id, hired, sum(pay) "
         "over (order by hired range numtoyminterval(1, 'year') preceding) n from hires)",
         "3:3900 4:8900 6:13300 5:17600 1:17800 7:21400 2:12300"},
        // a time of day moves with the date
        {"select listagg(id || ':' || n, ' ') within group (order by hired, id) from (select id, hired, count(*) "
         "over (order by hired + 0.5 range interval '1' month preceding) n from hires)",
         "3:1 4:1 6:2 5:3 1:1 7:1 2:1"},
        // forward, and back over a descending key: 29 February reaches 31 March
        {"select listagg(id || ':' || n, ' ') within group (order by hired, id) from (select id, hired, count(*) "
         "over (order by hired range between current row and interval '1' month following) n from hires)",
         "3:1 4:3 6:2 5:1 1:1 7:1 2:1"},
        {"select listagg(id || ':' || n, ' ') within group (order by hired, id) from (select id, hired, count(*) "
         "over (order by hired desc range interval '1' month preceding) n from hires)",
         "3:1 4:3 6:2 5:1 1:1 7:1 2:1"},
    });
    expectRefusals({
        {"select count(*) over (order by hired range between interval '1' month preceding and interval '1' day "
         "following) from hires",
         3001},
    });
}

// Oracle reads the clock once a statement: every row of a long query, and every reference in
// one row, shows the same SYSDATE and SYSTIMESTAMP.
TEST_F(NumberDateRules, TheClockIsReadOnceAStatement)
{
    expectAnswers({
        {"select count(distinct to_char(systimestamp, 'HH24MISSFF6')) from (select level from dual connect by level <= 5000)",
         "1"},
        {"select count(*) from (select level from dual connect by level <= 3000) "
         "where to_char(sysdate, 'SSSSS') = to_char(sysdate, 'SSSSS')",
         "3000"},
        {"select count(distinct to_char(localtimestamp, 'FF6') || to_char(current_timestamp, 'FF6')) "
         "from (select level from dual connect by level <= 3000)",
         "1"},
    });
}
