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
        // a month back and a day forward: 30 and 31 March reach from 29 February to the day after
        {"select listagg(id || ':' || n, ' ') within group (order by hired, id) from (select id, hired, count(*) "
         "over (order by hired range between interval '1' month preceding and interval '1' day following) n from hires)",
         "3:1 4:1 6:3 5:3 1:1 7:1 2:1"},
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
        // two references in one row, in the WHERE clause and the select list, and in the
        // aggregates over many rows: one time for the whole statement
        {"select sysdate - sysdate from dual", "0"},
        {"select systimestamp - systimestamp from dual", "+000000000 00:00:00.000000"},
        {"select case when systimestamp = systimestamp then 'same' end from dual", "same"},
        {"select count(*) from (select level from dual connect by level <= 3000) "
         "where to_char(systimestamp, 'HH24MISSFF6') = to_char(systimestamp, 'HH24MISSFF6')",
         "3000"},
        {"select count(*) from (select to_char(systimestamp, 'HH24MISSFF6') t from dual connect by level <= 3000) "
         "where t = to_char(systimestamp, 'HH24MISSFF6')",
         "3000"},
        {"select extract(second from max(systimestamp) - min(systimestamp)) "
         "from (select level from dual connect by level <= 3000)",
         "0"},
        {"select count(distinct to_char(systimestamp, 'HH24MISSFF6') || to_char(current_timestamp, 'HH24MISSFF6')"
         " || to_char(localtimestamp, 'HH24MISSFF6')) from (select level from dual connect by level <= 3000)",
         "1"},
    });
}

// Each statement a PL/SQL block runs reads the clock when it starts, and a cursor's rows keep
// the time of its OPEN while the loop runs other statements between its fetches.
TEST_F(NumberDateRules, EachStatementOfABlockHasItsOwnTime)
{
    s.run("create table marks (k number, t timestamp)");
    s.run("begin "
          "  insert into marks select level, systimestamp from dual connect by level <= 2000; "
          "  for r in (select level l, systimestamp t from dual connect by level <= 300) loop "
          "    insert into marks values (10000 + r.l, r.t); "
          "    insert into marks values (20000 + r.l, systimestamp); "
          "  end loop; "
          "end;");
    // a function a query calls runs statements of its own; the query's time stays its own
    s.run("create function inner_time return varchar2 is t timestamp; "
          "begin select systimestamp into t from dual; return to_char(t, 'HH24MISSFF6'); end;");
    expectAnswers({
        {"select count(distinct to_char(t, 'HH24MISSFF6')) || ' ' || case when count(distinct x) > 1 then 'differ' end "
         "from (select inner_time() x, systimestamp t from dual connect by level <= 300)",
         "1 differ"},
        {"select count(distinct t) from marks where k <= 2000", "1"},
        {"select count(distinct t) from marks where k between 10001 and 10300", "1"},
        {"select case when count(distinct t) > 1 then 'differ' end from marks where k > 20000", "differ"},
        {"select count(*) from marks where k > 20000 and t >= (select max(t) from marks where k <= 10300)", "300"},
    });
}

// A query's later fetches go on with the time of its execute, whatever ran between them.
TEST_F(NumberDateRules, AFetchKeepsTheTimeOfItsExecute)
{
    Stmt q(s, "select to_char(systimestamp, 'HH24MISSFF6') from dual connect by level <= 3");
    char text[32] = {};
    OCIDefine* d = nullptr;
    ASSERT_EQ(api().OCIDefineByPos(q.h, &d, s.err, 1, text, sizeof text, SQLT_STR, nullptr, nullptr, nullptr,
                                   OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(q.execute(0), OCI_SUCCESS) << s.errorText();
    ASSERT_EQ(q.fetch(1), OCI_SUCCESS) << s.errorText();
    const std::string first = text;
    // other statements read the clock of their own meanwhile
    EXPECT_EQ(s.scalar("select count(distinct to_char(systimestamp, 'HH24MISSFF6')) "
                       "from (select level from dual connect by level <= 20000)"),
              "1");
    EXPECT_NE(s.scalar("select to_char(systimestamp, 'HH24MISSFF6') from dual"), first);
    for (int row = 2; row <= 3; ++row) {
        ASSERT_EQ(q.fetch(1), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(std::string(text), first) << "row " << row;
    }
}

// A TIMESTAMP compared with a DATE compares as two TIMESTAMPs, the DATE's fraction zero; a
// TIMESTAMP plus or minus a number of days is a DATE, its fraction dropped.
TEST_F(NumberDateRules, TimestampsMeetDatesAsTimestamps)
{
    s.run("create table stamps (id number, ts timestamp, d date)");
    s.run("insert into stamps values (1, timestamp '2021-01-18 00:00:00', date '2021-01-18')");
    s.run("insert into stamps values (2, timestamp '2021-01-18 10:30:00.25', date '2021-01-18')");
    expectAnswers({
        {"select count(*) from stamps where ts = d", "1"},
        {"select count(*) from stamps where d = ts", "1"},
        {"select count(*) from stamps where ts > date '2021-01-18'", "1"},
        {"select count(*) from stamps where ts <= date '2021-01-18'", "1"},
        {"select count(*) from stamps where ts between d and date '2021-01-18'", "1"},
        {"select count(*) from stamps where d < timestamp '2021-01-18 00:00:00.5'", "2"},
        {"select count(*) from hires h join stamps t on t.ts = h.hired", "1"},
        {"select ts + 1 from stamps where id = 2", "19-JAN-21"},
        {"select timestamp '2021-01-01 00:00:00' - 1 from dual", "31-DEC-20"},
        {"select to_char(ts + 0, 'HH24:MI:SS') from stamps where id = 2", "10:30:00"},
    });
}

// Text that meets a DATE in GREATEST, LEAST or NVL is read by NLS_DATE_FORMAT, as Oracle
// converts it: the session's format is a date, ISO text under DD-MON-RR is none.
TEST_F(NumberDateRules, TextMeetingADateIsReadByTheSessionsFormat)
{
    s.run("insert into hires values (8, null, 100)");
    expectAnswers({
        {"select to_char(greatest(date '2020-01-01', '01-JAN-21'), 'YYYY-MM-DD') from dual", "2021-01-01"},
        {"select to_char(nvl(hired, '05-MAR-21'), 'YYYY-MM-DD') from hires where id = 8", "2021-03-05"},
        {"select greatest(sysdate, '01-JAN-21') - sysdate from dual", "0"},
        // a call of a date result compared with text
        {"select count(*) from hires where add_months(hired, 1) = '18-FEB-21'", "1"},
        {"select count(*) from hires where trunc(hired, 'MM') = '01-MAR-20'", "2"},
        {"select count(*) from hires where '29-FEB-20' = last_day(hired)", "1"},
        // an expression in parentheses is of the type its operators give
        {"select count(*) from hires where (hired - date '2021-01-01') > '10'", "3"},
        {"select count(*) from hires where (pay * 2) = '8200'", "1"},
    });
    expectRefusals({{"select nullif(id, '1') from hires", 932}, {"select nullif(hired, 1) from hires", 932}});
    // refused by the date conversion (the text's digits are read as the day, then no month)
    for (const char* sql : {"select least(sysdate, '2021-01-01') from dual", "select nvl(hired, '2021-01-01') from hires"}) {
        EXPECT_NE(s.exec(sql), OCI_SUCCESS) << sql;
        EXPECT_TRUE(s.errorCode() >= 1800 && s.errorCode() < 1900) << sql << ": " << s.errorText();
    }
    s.run("alter session set nls_date_format = 'YYYY-MM-DD'");
    expectAnswers({{"select least(date '2022-01-01', '2021-01-01') from dual", "2021-01-01"}});
}

// A TIMESTAMP shows as many digits of its fraction as its type's precision, and is described
// with that scale: a TIMESTAMP literal and TO_TIMESTAMP's result nine, a column and a CAST to
// TIMESTAMP six unless they name another; a TIMESTAMP(n) column keeps n digits, rounded.
TEST_F(NumberDateRules, TimestampsShowTheirTypesFractionalDigits)
{
    s.run("create table fractions (id number, t3 timestamp(3), t6 timestamp)");
    s.run("insert into fractions values (1, timestamp '2021-01-01 10:00:00.123456', timestamp '2021-01-01 10:00:00.5')");
    s.run("insert into fractions values (2, timestamp '2021-01-01 10:00:59.9996', null)");
    expectAnswers({
        {"select timestamp '2021-01-01 10:00:00' from dual", "01-JAN-21 10.00.00.000000000 AM"},
        {"select to_timestamp('2021-01-01 10:00:00.5', 'YYYY-MM-DD HH24:MI:SS.FF') from dual",
         "01-JAN-21 10.00.00.500000000 AM"},
        {"select cast(date '2021-01-01' as timestamp) from dual", "01-JAN-21 12.00.00.000000 AM"},
        {"select cast(timestamp '2021-01-01 10:00:00.25' as timestamp(1)) from dual", "01-JAN-21 10.00.00.3 AM"},
        {"select timestamp '2021-01-01 10:00:00 +02:00' from dual", "01-JAN-21 10.00.00.000000000 AM +02:00"},
        {"select t3 from fractions where id = 1", "01-JAN-21 10.00.00.123 AM"},
        {"select t3 from fractions where id = 2", "01-JAN-21 10.01.00.000 AM"},
        {"select t6 from fractions where id = 1", "01-JAN-21 10.00.00.500000 AM"},
        {"select to_char(t3, 'SS.FF6') from fractions where id = 1", "00.123000"},
    });
    Stmt st(s, "select t3, t6, timestamp '2021-01-01 10:00:00', cast(t6 as timestamp(2)) from fractions");
    ASSERT_EQ(st.execute(0, 0, OCI_DESCRIBE_ONLY), OCI_SUCCESS) << s.errorText();
    const sb1 expected[] = {3, 6, 9, 2};
    for (ub4 i = 0; i < 4; ++i) {
        OCIParam* p = nullptr;
        ASSERT_EQ(api().OCIParamGet(st.h, OCI_HTYPE_STMT, s.err, reinterpret_cast<dvoid**>(&p), i + 1), OCI_SUCCESS);
        sb1 scale = -1;
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, s.err);
        EXPECT_EQ(scale, expected[i]) << "item " << i + 1;
    }
}
