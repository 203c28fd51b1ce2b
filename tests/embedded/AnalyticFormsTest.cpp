// GROUP_ID, NTH_VALUE ... FROM FIRST | LAST with RESPECT | IGNORE NULLS, and KEEP (DENSE_RANK
// FIRST | LAST ...) OVER (PARTITION BY ...), by their entries in the SQL Language Reference:
// GROUP_ID numbers the duplicates of a grouping from 0, NTH_VALUE counts the frame's rows from
// its first or last row, NULLs counted unless IGNORE NULLS, and KEEP's OVER takes only a
// partition, whose rows all get the aggregate of the rows ranked first or last.

#include "OciRows.h"

#include <gtest/gtest.h>

using namespace octest;

namespace {

class AnalyticForms : public ScottRows {
protected:
    void SetUp() override
    {
        ScottRows::SetUp();
        runAll({"create table g3 (r varchar2(1), s varchar2(1), v number)", "insert into g3 values ('E', 'N', 1)",
            "insert into g3 values ('E', 'S', 2)", "insert into g3 values ('W', 'N', 3)",
            "create table nv (k number, x number)", "insert into nv values (1, 10)", "insert into nv values (2, null)",
            "insert into nv values (3, 30)", "insert into nv values (4, 40)",
            "create table kp (d number, sal number, hired number)", "insert into kp values (10, 100, 3)",
            "insert into kp values (10, 200, 1)", "insert into kp values (20, 300, 2)",
            "insert into kp values (20, 50, 2)",
            "create table me (d date, v number)", "insert into me values (date '2021-01-28', 1)",
            "insert into me values (date '2021-01-31', 2)", "insert into me values (date '2021-02-28', 4)",
            "insert into me values (date '2021-03-01', 8)", "insert into me values (date '2021-03-31', 16)",
            "insert into me values (date '2021-04-30', 32)",
            "create table tm (ts date)", "insert into tm values (to_date('2021-01-31 10:00', 'YYYY-MM-DD HH24:MI'))",
            "insert into tm values (to_date('2021-02-28 09:00', 'YYYY-MM-DD HH24:MI'))",
            "insert into tm values (to_date('2021-02-28 11:00', 'YYYY-MM-DD HH24:MI'))", "insert into tm values (null)",
            "create table tn (ts date, v number)", "insert into tn values (to_date('2021-02-28 09:00', 'YYYY-MM-DD HH24:MI'), 2)",
            "insert into tn values (to_date('2021-03-30 10:00', 'YYYY-MM-DD HH24:MI'), 4)",
            "insert into tn values (to_date('2021-03-31 08:00', 'YYYY-MM-DD HH24:MI'), 8)",
            "insert into tn values (date '2021-03-31', 16)"});
    }
};

} // namespace

TEST_F(AnalyticForms, GroupIdNumbersDuplicateGroupings)
{
    check({
        // GROUP BY r, ROLLUP(r, s) groups by (r, s), (r) and (r) again: the second (r) is 1
        {"select r, s, sum(v), group_id() from g3 group by r, rollup(r, s) order by r, s nulls last, 4",
            "E|N|1|0;E|S|2|0;E||3|0;E||3|1;W|N|3|0;W||3|0;W||3|1"},
        {"select r, s, sum(v) from g3 group by r, rollup(r, s) having group_id() < 1 order by r, s nulls last",
            "E|N|1;E|S|2;E||3;W|N|3;W||3"},
        {"select r, group_id() from g3 group by r order by r", "E|0;W|0"},
        {"select r, s, group_id() from g3 group by grouping sets ((r, s), (s, r), r) order by 3, r, s nulls last",
            "E|N|0;E|S|0;E||0;W|N|0;W||0;E|N|1;E|S|1;W|N|1"},
    });
}

TEST_F(AnalyticForms, NthValueCountsFromEitherEnd)
{
    const char* all = " over (order by k rows between unbounded preceding and unbounded following)";
    check({
        {(std::string("select k, nth_value(x, 2) from last") + all + " from nv order by k").c_str(),
            "1|30;2|30;3|30;4|30"},
        {(std::string("select k, nth_value(x, 3) from last respect nulls") + all + " from nv order by k").c_str(),
            "1|;2|;3|;4|"},
        {(std::string("select k, nth_value(x, 3) from last ignore nulls") + all + " from nv order by k").c_str(),
            "1|10;2|10;3|10;4|10"},
        {"select k, nth_value(x, 2) from first ignore nulls over (order by k) from nv order by k", "1|;2|;3|30;4|30"},
        {"select k, nth_value(x, 2) from first respect nulls over (order by k) from nv order by k", "1|;2|;3|;4|"},
        {"select k, nth_value(x, 1) from last over (order by k) from nv order by k", "1|10;2|;3|30;4|40"},
        {"select nth_value(x, 2) from last from nv", "ORA-30484"},
    });
}

TEST_F(AnalyticForms, KeepOverAPartition)
{
    check({
        {"select d, sal, min(sal) keep (dense_rank first order by hired) over (partition by d) from kp order by d, sal",
            "10|100|200;10|200|200;20|50|50;20|300|50"},
        {"select d, max(sal) keep (dense_rank last order by hired) over () from kp order by d, sal",
            "10|100;10|100;20|100;20|100"},
        {"select count(*) keep (dense_rank last order by hired) over (partition by d) from kp order by d, sal",
            "1;1;2;2"},
        {"select min(sal) keep (dense_rank first order by hired) over (order by d) from kp", "ORA-03001"},
    });
}

// A RANGE window of months holds the rows whose key lies between the current key moved by its
// offsets under ADD_MONTHS's rules (a month's last day to the other month's last day, a day
// past the other month's end to that end), peers included, in the direction of its ORDER BY.
TEST_F(AnalyticForms, MonthWindowsEitherWay)
{
    check({
        // 28 January and 31 January both reach 28 February; 28 February reaches 31 March
        {"select sum(v) over (order by d range between current row and interval '1' month following) from me order by d",
            "7;6;28;24;48;32"},
        {"select sum(v) over (order by d desc range between interval '1' month preceding and current row) from me order by d",
            "7;6;28;24;48;32"},
        // a window that ends before the current row: 31 March reaches back to 28 February
        {"select sum(v) over (order by d range between interval '2' month preceding and interval '1' month preceding) "
         "from me order by d",
            ";;3;3;6;28"},
        {"select count(*) over (order by d range between interval '1' month preceding and interval '1' month following) "
         "from me order by d",
            "3;3;4;3;4;2"},
        // the time of day moves with the date; a NULL key's window is the NULL keys
        {"select to_char(ts, 'MM-DD HH24'), count(*) over (order by ts range between current row and interval '1' month "
         "following) from tm order by ts",
            "01-31 10|2;02-28 09|2;02-28 11|1;|1"},
        // back a month from 30 March 10:00 is 28 February 10:00, after 28 February 09:00
        {"select sum(v) over (order by ts range interval '1' month preceding) from tn order by ts", "2;4;22;30"},
        {"select sum(v) over (order by ts range between interval '1' month preceding and current row) from tn order by ts",
            "2;4;22;30"},
        {"select nth_value(v, 1) over (order by ts range interval '1' month preceding) from tn order by ts", "2;4;2;2"},
        {"select nth_value(v, 2) over (order by ts range interval '1' month preceding) from tn order by ts", ";;4;4"},
        // the first and the last row of such a window, in its order
        {"select first_value(v) over (order by d range between current row and interval '1' month following) || '-' || "
         "last_value(v) over (order by d range between current row and interval '1' month following) from me order by d",
            "1-4;2-4;4-16;8-16;16-32;32-32"},
        {"select last_value(v) over (order by d desc range between interval '1' month preceding and current row) from me order by d",
            "1;2;4;8;16;32"},
        {"select round(stddev(v) over (order by d range between current row and interval '1' month following), 3) from me "
         "order by d",
            "1.528;1.414;6.11;5.657;11.314;0"},
        {"select nth_value(v, 2) over (order by d range between current row and interval '1' month following) from me "
         "order by d",
            "2;4;8;16;32;"},
        {"select nth_value(v, 1) from last over (order by d range between current row and interval '1' month following) "
         "from me order by d",
            "4;4;16;16;32;32"},
        // a bound of days beside one of months: a number of days from the current row's key
        {"select sum(v) over (order by d range between interval '1' month preceding and 1 following) from me order by d",
            "1;3;14;12;28;48"},
        {"select sum(v) over (order by d range between interval '2' day preceding and interval '1' month following) "
         "from me order by d",
            "7;6;28;28;48;32"},
        {"select sum(v) over (order by d desc range between interval '1' month preceding and interval '2' day following) "
         "from me order by d",
            "7;6;28;28;48;32"},
        // the aggregates of two arguments: {1, 2, 4}, {2, 4}, {4, 8, 16}, {8, 16}, {16, 32}, {32}
        {"select round(covar_pop(v, v) over (order by d range between current row and interval '1' month following), 3) "
         "from me order by d",
            "1.556;1;24.889;16;64;0"},
        {"select regr_count(v, v) over (order by d range between current row and interval '1' month following) from me "
         "order by d",
            "3;2;3;2;2;1"},
        {"select round(covar_pop(v, v) over (order by d range interval '1' month preceding), 3) from me order by d",
            "0;.25;1;4;24.889;64"},
    });
}

// PERCENT_RANK is (rank - 1) / (rows - 1) of the partition, 0 for one row, and CUME_DIST the
// rows up to the row and its peers over the partition's rows: NUMBERs, not binary doubles.
TEST_F(AnalyticForms, RankRatiosAreNumbers)
{
    check({
        {"select k, percent_rank() over (order by k) from nv order by k", "1|0;2|.3333333333333333333333333333333333333333;3|.6666666666666666666666666666666666666667;4|1"},
        {"select v, cume_dist() over (order by v) from g3 order by v", "1|.3333333333333333333333333333333333333333;2|.6666666666666666666666666666666666666667;3|1"},
        // peers share the last of their rows; a partition of one row ranks 0
        {"select r, cume_dist() over (order by r) from g3 order by v", "E|.6666666666666666666666666666666666666667;E|.6666666666666666666666666666666666666667;W|1"},
        {"select r, v, percent_rank() over (partition by r order by v desc) from g3 order by v", "E|1|1;E|2|0;W|3|0"},
        {"select d, hired, cume_dist() over (partition by d order by hired nulls first) from kp order by d, hired, sal",
            "10|1|.5;10|3|1;20|2|1;20|2|1"},
        // a NULL sorts last ascending, as the window's ORDER BY says
        {"select k, cume_dist() over (order by x) from nv order by k", "1|.25;2|1;3|.5;4|.75"},
    });
}

// Ranking and grouping functions are NUMBERs, and LEVEL, CONNECT_BY_ISLEAF, a value function
// the type of its value, in the columns a table made of a query takes.
TEST_F(AnalyticForms, RankingAndGroupingColumnsAreNumbers)
{
    runAll({"create table gt as select r, grouping(r) g, grouping_id(r, s) gi, count(*) n from g3 "
            "group by rollup(r, s)",
        "create table rt as select k, ntile(2) over (order by k) nt, lag(x) over (order by k) lg, "
        "max(x) keep (dense_rank first order by k) over () kx from nv",
        "create table ht as select level lv, connect_by_isleaf lf, connect_by_root k rt from nv "
        "start with k = 1 connect by prior k + 1 = k"});
    const char* types = "select listagg(data_type, ',') within group (order by column_id) from user_tab_columns "
                        "where table_name = ";
    check({
        {(std::string(types) + "'GT'").c_str(), "VARCHAR2,NUMBER,NUMBER,NUMBER"},
        {(std::string(types) + "'RT'").c_str(), "NUMBER,NUMBER,NUMBER,NUMBER"},
        {(std::string(types) + "'HT'").c_str(), "NUMBER,NUMBER,NUMBER"},
        {"select sum(gi) from gt", "5"},
    });
    // a query's describe says the same, where the first value is NULL too
    for (const char* sql : {"select lag(x) over (order by k) from nv", "select level from dual connect by level < 3",
             "select max(x) keep (dense_rank first order by k) from nv", "select ntile(2) over (order by k) from nv",
             "select cume_dist() over (order by k) from nv"})
        EXPECT_EQ(describedFirstColumn(s, sql), "2/22") << sql;
}
