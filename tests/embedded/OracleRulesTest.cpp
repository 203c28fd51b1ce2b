// Families of Oracle's rules that a report writer's statements meet, each as a table of
// statements with the answers Oracle's documentation gives for them: hierarchies deep and
// looping, conversions between text and numbers or dates, windows over dates, intervals as
// values, constraints declared DISABLE, and GROUP BY lists the translator must refuse.

#include "OciRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace octest;

namespace {

using OracleRules = ScottRows;

} // namespace

// A loop is a child that is also an ancestor of its row: ORA-01436 unless NOCYCLE, which
// leaves the child out and marks the row that has it with CONNECT_BY_ISCYCLE.
TEST_F(OracleRules, ConnectByLoops)
{
    runAll({"create table staff (id number primary key, boss number, name varchar2(10))",
            "insert into staff values (1, 3, 'KING')", "insert into staff values (2, 1, 'JONES')",
            "insert into staff values (3, 2, 'SCOTT')", "insert into staff values (4, 1, 'BLAKE')",
            "insert into staff values (5, 4, 'WARD')"});
    check({
        {"select name from staff start with id = 1 connect by prior id = boss", "ORA-01436"},
        {"select count(*) from staff start with id = 4 connect by prior id = boss", "2"},
        {"select name from staff start with id = 2 connect by prior id = boss and level <= 10", "ORA-01436"},
        {"select name, level, connect_by_iscycle from staff start with id = 1 "
         "connect by nocycle prior id = boss order siblings by name",
         "KING|1|0;BLAKE|2|0;WARD|3|0;JONES|2|0;SCOTT|3|1"},
        {"select name from staff where connect_by_iscycle = 1 start with id = 2 connect by nocycle prior id = boss",
         "KING"},
        {"select sys_connect_by_path(name, '/') from staff start with id = 3 "
         "connect by nocycle prior id = boss order siblings by name",
         "/SCOTT;/SCOTT/KING;/SCOTT/KING/BLAKE;/SCOTT/KING/BLAKE/WARD;/SCOTT/KING/JONES"},
        // the pseudocolumn needs the keyword
        {"select connect_by_iscycle from staff start with id = 1 connect by prior id = boss", "ORA-30930"},
        // a row reached twice on different paths is no loop
        {"select count(*) from staff start with id in (1, 4) connect by nocycle prior id = boss", "7"},
        // without PRIOR there is nothing to repeat: the rows of every level
        {"select count(*) from dual connect by level <= 5", "5"},
    });
}

// A hierarchy a million levels deep, and a chain of rows as deep as the table: each row
// costs the same at any depth.
TEST_F(OracleRules, ConnectByDepth)
{
    check({
        {"select count(*), max(level), min(level) from dual connect by level <= 1000000", "1000000|1000000|1"},
    });
    runAll({"create table chain (id number primary key, parent number)", "create index chain_parent on chain (parent)",
            "insert into chain select level, level - 1 from dual connect by level <= 5000"});
    check({
        {"select count(*), max(level) from chain start with id = 1 connect by prior id = parent", "5000|5000"},
        {"select id from chain where connect_by_isleaf = 1 start with id = 1 connect by prior id = parent", "5000"},
        {"select max(level) from chain start with id = 4990 connect by nocycle prior id = parent", "11"},
    });
    // a value beyond what SQLite holds names that cause, not a concatenation
    check({{"select length(zeroblob(1500000000)) from dual", "ORA-04030"}});
}

// A GROUP BY list with an element left empty or words after a ROLLUP, CUBE or GROUPING SETS
// is refused before the grouping sets are made (the first of these never ended).
TEST_F(OracleRules, MalformedGroupingListsAreRefused)
{
    runAll({"create table t (a number, b number)", "insert into t values (1, 2)"});
    check({
        {"select a from t group by rollup(a) x,,", "ORA-00933"},
        {"select a from t group by cube(a) x,,", "ORA-00933"},
        {"select a from t group by grouping sets (a) b", "ORA-00933"},
        {"select a from t group by rollup(a),,", "ORA-00936"},
        {"select a from t group by rollup(a,,b)", "ORA-00936"},
        {"select a from t group by a, rollup((a,,b))", "ORA-00936"},
        {"select a from t group by grouping sets (a,,b)", "ORA-00936"},
        {"select a from t group by grouping sets (a, rollup(b),)", "ORA-00936"},
        {"select a, b, count(*) from t group by grouping sets ((), a, (a, b)) order by 1, 2", "1|2|1;1||1;||1"},
    });
}


// Intervals are values: equal lengths are equal whatever their precisions or where they come
// from, and they sort, take MIN and MAX and add up by length.
TEST_F(OracleRules, IntervalsAreValues)
{
    runAll({"create table iv (id number, d interval day to second, y interval year to month)",
            "insert into iv values (1, interval '2' day, interval '1-2' year to month)",
            "insert into iv values (2, interval '-3' hour, interval '-1' year)",
            "insert into iv values (3, interval '10' minute, interval '11' month)",
            "insert into iv values (4, interval '0 00:10:00.000' day to second(3), interval '0-11' year to month)"});
    check({
        {"select case when timestamp '2024-01-02 02:03:04' - timestamp '2024-01-01 00:00:00' "
         "= interval '1 02:03:04' day to second then 'eq' else 'ne' end from dual",
         "eq"},
        {"select case when numtodsinterval(1, 'DAY') = interval '1' day then 'eq' else 'ne' end from dual", "eq"},
        {"select case when numtoyminterval(18, 'MONTH') = interval '1-6' year to month then 'eq' end from dual", "eq"},
        {"select count(*) from dual where interval '90' minute > interval '1' hour", "1"},
        {"select count(*) from dual where numtodsinterval(36, 'HOUR') < interval '2' day", "1"},
        {"select count(*) from dual where interval '1' day + interval '12' hour = numtodsinterval(1.5, 'DAY')", "1"},
        {"select id from iv order by d, id", "2;3;4;1"},
        {"select id from iv order by y desc, id", "1;3;4;2"},
        {"select id from iv where d > interval '5' minute order by id", "1;3;4"},
        {"select id from iv where d = interval '600' second(3) order by id", "3;4"},
        {"select count(distinct d), count(distinct y) from iv", "3|3"},
        {"select a.id from iv a, iv b where a.d < b.d and b.id = 3", "2"},
        {"select case when max(d) = interval '2' day and min(d) = interval '-3' hour then 'ok' end from iv", "ok"},
        {"select case when max(y) = interval '14' month and min(y) = interval '-1' year then 'ok' end from iv", "ok"},
        {"select case when sum(d) = interval '1 21:20:00' day to second then 'ok' end from iv", "ok"},
        {"select case when sum(y) = interval '2' year then 'ok' end from iv", "ok"},
        {"select case when avg(d) = interval '0 11:20:00' day to second then 'ok' end from iv", "ok"},
        {"select id, case when sum(d) over (order by id) > interval '1 21:05:00' day to second then 1 else 0 end "
         "from iv order by id",
         "1|1;2|0;3|1;4|1"},
        {"select count(*) from (select d from iv group by d)", "3"},
        {"select count(*) from iv where d > interval '1' month", "ORA-00932"},
    });
}

// RANGE windows over a DATE or TIMESTAMP key reach back and forth by days (a number) or by
// an INTERVAL DAY TO SECOND, on both sort directions.
TEST_F(OracleRules, RangeWindowsOverDates)
{
    runAll({"create table takings (d date, t timestamp, amt number)"});
    for (const char* row : {"2024-01-01 00:00", "2024-01-03 00:00", "2024-01-06 00:00", "2024-01-10 00:00", "2024-01-10 12:00"})
        runAll({std::string("insert into takings values (to_date('") + row + "', 'YYYY-MM-DD HH24:MI'), to_timestamp('" + row
                + "', 'YYYY-MM-DD HH24:MI'), power(2, (select count(*) from takings)) * 10)"});
    check({
        {"select sum(amt) over (order by d range between 5 preceding and current row) from takings order by d",
         "10;30;70;120;280"},
        {"select sum(amt) over (order by t range between 5 preceding and current row) from takings order by t",
         "10;30;70;120;280"},
        {"select sum(amt) over (order by d range interval '2' day preceding) from takings order by d", "10;30;40;80;240"},
        {"select sum(amt) over (order by t range between interval '12' hour preceding and interval '12' hour following) "
         "from takings order by t",
         "10;20;40;240;240"},
        {"select sum(amt) over (order by d range numtodsinterval(36, 'HOUR') preceding) from takings order by d",
         "10;20;40;80;240"},
        {"select count(*) over (order by d desc range between 3 preceding and current row) from takings order by d",
         "2;2;1;2;1"},
        {"select sum(amt) over (order by d range between 0.5 preceding and 0.5 following) from takings order by d",
         "10;20;40;240;240"},
        // a number key keeps its numbers
        {"select sum(amt) over (order by amt range between 20 preceding and current row) from takings order by amt",
         "10;30;60;80;160"},
        // a month back by ADD_MONTHS, the time of day kept
        {"select sum(amt) over (order by d range interval '1' month preceding) from takings order by d", "10;30;70;150;310"},
    });
}

// A constraint declared DISABLE is kept in the catalogue as written, with its state, and is
// not enforced; the others of the table still are.
TEST_F(OracleRules, DisabledConstraintsAreKeptNotEnforced)
{
    runAll({"create table t (a number constraint c_pos check (a > 0) disable, b number, c number not null disable, "
            "d number constraint d_ok check (d > 0), constraint c_b check (b < 10) disable)",
            "create table p (id number constraint p_pk primary key disable, n varchar2(5) constraint p_n unique disable)",
            "create table par (id number primary key)",
            "create table ch (pid number, constraint ch_fk foreign key (pid) references par (id) disable)",
            "insert into t values (-1, 20, null, 1)", "insert into p values (1, 'x')", "insert into p values (1, 'x')",
            "insert into ch values (99)"});
    check({
        {"select count(*) from t where a = -1 and b = 20 and c is null", "1"},
        {"select count(*) from p", "2"},
        {"select count(*) from ch", "1"},
        {"select constraint_name, constraint_type, status, validated, search_condition from user_constraints "
         "where table_name in ('T', 'P', 'CH') and generated = 'USER NAME' order by constraint_name",
         "CH_FK|R|DISABLED|NOT VALIDATED|;C_B|C|DISABLED|NOT VALIDATED|b < 10;C_POS|C|DISABLED|NOT VALIDATED|a > 0;"
         "D_OK|C|ENABLED|VALIDATED|d > 0;P_N|U|DISABLED|NOT VALIDATED|;P_PK|P|DISABLED|NOT VALIDATED|"},
        {"select status, search_condition from user_constraints where table_name = 'T' and generated = 'GENERATED NAME'",
         "DISABLED|\"C\" IS NOT NULL"},
        {"select column_name from user_cons_columns where constraint_name = 'C_POS'", "A"},
    });
    EXPECT_NE(s.exec("insert into t values (1, 1, 1, -1)"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 2290) << s.errorText();
    EXPECT_NE(s.errorText().find("D_OK"), std::string::npos) << s.errorText();
    // dropped with its table: the name is free again
    runAll({"drop table t", "create table t (a number constraint c_pos check (a > 0))"});
    check({{"select status from user_constraints where constraint_name = 'C_POS'", "ENABLED"}});
}

// Text meets a NUMBER, DATE or TIMESTAMP column as Oracle converts it: on INSERT and UPDATE
// (nothing that is no value of the column's type is stored), in CAST, and compared with the
// column; or the conversion's error.
TEST_F(OracleRules, TextConvertsToTheColumnsType)
{
    runAll({"create table cv (n number, f float, d date, ts timestamp, c varchar2(10))",
            "insert into cv (n, f, d, ts, c) values (' 12 ', '1.5e1', '31-JAN-24', '2024-02-01 10:20:30', 'a')",
            "insert into cv (n, d, c) values ('-0.5', '2024-03-01', 'b')"});
    const struct {
        const char* sql;
        int code;
    } refused[] = {
        {"insert into cv (n) values ('x')", 1722},
        {"insert into cv (n) values ('12x')", 1722},
        {"insert into cv (f) values ('1,5')", 1722},
        {"update cv set n = 'N/A' where c = 'a'", 1722},
        {"insert into cv (d) values ('garbage')", 1858},
        {"insert into cv (d) values ('31-FOO-24')", 1843},
        {"insert into cv (d) values ('31-JAN-24 10:00')", 1830},
        {"update cv set d = 'soon' where c = 'a'", 1858},
        {"insert into cv (ts) values ('later')", 1858},
        {"insert into cv (d) values (5)", 932},
    };
    for (const auto& r : refused) {
        EXPECT_NE(s.exec(r.sql), OCI_SUCCESS) << r.sql;
        EXPECT_EQ(s.errorCode(), r.code) << r.sql << ": " << s.errorText();
    }
    check({
        // what was stored is the column's value, and every row stays readable
        {"select n, f, to_char(d, 'YYYY-MM-DD'), to_char(ts, 'YYYY-MM-DD HH24:MI:SS.FF3'), c from cv order by c",
         "12|15|2024-01-31|2024-02-01 10:20:30.000|a;-.5||2024-03-01||b"},
        {"select sum(n), count(*) from cv", "11.5|2"},
        {"select count(*) from cv where n = '12'", "1"},
        {"select count(*) from cv where n > ' -1 '", "2"},
        {"select count(*) from cv where n = '12x'", "ORA-01722"},
        {"select count(*) from cv where d = '31-JAN-24'", "1"},
        {"select cast('12x' as number) from dual", "ORA-01722"},
        {"select cast(' 12 ' as number) + 1 from dual", "13"},
        {"select cast('1e3' as integer) from dual", "1000"},
        {"select cast('abc' as float) from dual", "ORA-01722"},
        {"select '5' + 1 from dual", "6"},
        {"select 'a' + 1 from dual", "ORA-01722"},
    });
}
