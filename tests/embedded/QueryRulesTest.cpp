// Query forms whose rules Oracle's SQL Language Reference states, each as a table of
// statements with the answers it gives: recursive WITH (its cycles, CYCLE and SEARCH clauses,
// and the forms it refuses), conditions of any length, sequences in a row, and the statements
// Oracle refuses with an error of their own.

#include "OciRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace octest;

namespace {

using QueryRules = ScottRows;

// "a AND a AND ... a" of n terms.
std::string chain(const char* term, const char* joiner, int n)
{
    std::string s;
    for (int k = 0; k < n; ++k) {
        if (k)
            s += joiner;
        s += term;
    }
    return s;
}

} // namespace

// A row that gives the columns the values of one of its ancestors is a cycle: ORA-32044 at
// once, unless the CYCLE clause marks it, gives it out and follows it no further. A row reached
// twice on different paths is no cycle.
TEST_F(QueryRules, RecursiveWithCycles)
{
    runAll({"create table edges (src number, dst number)", "insert into edges values (1, 2)",
            "insert into edges values (2, 3)", "insert into edges values (3, 1)", "insert into edges values (3, 4)",
            "create table dag (src number, dst number)", "insert into dag values (1, 2)",
            "insert into dag values (1, 3)", "insert into dag values (2, 4)", "insert into dag values (3, 4)"});
    check({
        {"with t (n) as (select 1 from dual union all select n from t) select n from t", "ORA-32044"},
        {"with t (n) as (select 1 from dual union all select mod(n + 1, 3) from t) select count(*) from t",
         "ORA-32044"},
        {"with walk (node) as (select 1 from dual union all select e.dst from walk w join edges e on e.src = w.node) "
         "select count(*) from walk",
         "ORA-32044"},
        {"with walk (node) as (select 1 from dual union all select e.dst from walk w, edges e where e.src = w.node) "
         "cycle node set cyc to 'Y' default 'N' select node, cyc from walk order by node, cyc",
         "1|N;1|Y;2|N;3|N;4|N"},
        {"with walk (node, lvl) as (select 1, 1 from dual union all "
         "select e.dst, w.lvl + 1 from walk w, edges e where e.src = w.node) "
         "cycle node set cyc to 1 default 0 select node, lvl, cyc from walk where cyc = 1",
         "1|4|1"},
        // a level in the columns makes every row new: the cycle columns decide
        {"with walk (node, lvl) as (select 1, 1 from dual union all "
         "select e.dst, w.lvl + 1 from walk w, edges e where e.src = w.node and w.lvl < 20) "
         "select count(*) from walk",
         "26"},
        {"with walk (node) as (select 1 from dual union all select d.dst from walk w, dag d where d.src = w.node) "
         "select node from walk order by node",
         "1;2;3;4;4"},
        {"with t (n) as (select 1 from dual union all select n + 1 from t where n < 10000) "
         "select count(*), max(n) from t",
         "10000|10000"},
        // the mark column follows the query's columns
        {"with w (node) as (select 1 from dual union all select e.dst from w, edges e where e.src = w.node) "
         "cycle node set c to 'Y' default 'N' select * from w where node = 4",
         "4|N"},
    });
}

// SEARCH DEPTH FIRST numbers a row before its children and after its elder siblings'
// descendants; BREADTH FIRST every row of a level before the next level; siblings in the
// order of the BY list.
TEST_F(QueryRules, RecursiveWithSearch)
{
    runAll({"create table tree (id number, parent number, name varchar2(10))",
            "insert into tree values (1, null, 'ROOT')", "insert into tree values (2, 1, 'B')",
            "insert into tree values (3, 1, 'A')", "insert into tree values (4, 2, 'C')",
            "insert into tree values (5, 3, 'D')"});
    const std::string base = "with t (id, name) as (select id, name from tree where parent is null union all "
                             "select c.id, c.name from t join tree c on c.parent = t.id) ";
    check({
        {(base + "search depth first by id set ord select id from t order by ord").c_str(), "1;2;4;3;5"},
        {(base + "search depth first by name set ord select name from t order by ord").c_str(), "ROOT;A;D;B;C"},
        {(base + "search depth first by id desc set ord select id from t order by ord").c_str(), "1;3;5;2;4"},
        {(base + "search breadth first by id set ord select id from t order by ord").c_str(), "1;2;3;4;5"},
        {(base + "search breadth first by name set ord select id, ord from t order by ord").c_str(),
         "1|1;3|2;2|3;4|4;5|5"},
        {(base + "search depth first by id set ord cycle id set cyc to 'Y' default 'N' "
                 "select id, ord, cyc from t order by ord")
             .c_str(),
         "1|1|N;2|2|N;4|3|N;3|4|N;5|5|N"},
        {(base + "search depth first by nosuch set ord select id from t").c_str(), "ORA-00904"},
        {(base + "search depth first by id set x cycle id set x to 'Y' default 'N' select id from t").c_str(),
         "ORA-32482"},
        {(base + "cycle id set cyc to 'Y' default 'Y' select id from t").c_str(), "ORA-32481"},
    });
}

// What Oracle refuses in a recursive WITH.
TEST_F(QueryRules, RecursiveWithForms)
{
    check({
        {"with t as (select 1 n from dual union all select n + 1 from t where n < 3) select * from t", "ORA-32039"},
        {"with t (n) as (select 1 from dual union select n + 1 from t where n < 3) select * from t", "ORA-32040"},
        {"with t (n) as (select 1 from dual) search depth first by n set o select * from t", "ORA-32480"},
        {"with t (n) as (select 1 from dual) cycle n set c to 'Y' default 'N' select * from t", "ORA-32480"},
        {"with t (n, m) as (select 1 from dual union all select n + 1 from t where n < 3) select * from t",
         "ORA-32038"},
        // a recursion that ends and a WITH that is none are served
        {"with t (n) as (select 1 from dual union all select n + 1 from t where n < 3) select n from t order by n",
         "1;2;3"},
        {"with a (x) as (select 2 from dual), t (n) as (select x from a union all select n * 2 from t where n < 16) "
         "select max(n) from t",
         "16"},
    });
}

// Long conditions: SQLite nests one level per AND, so long chains are grouped; beyond the
// number of terms SQLite's planner takes, a user's error naming the form, never a crash.
TEST_F(QueryRules, LongConditionChains)
{
    runAll({"create table c (a number)", "insert into c values (1)"});
    check({
        {("select count(*) from c where " + chain("a = 1", " and ", 1000)).c_str(), "1"},
        {("select count(*) from c where " + chain("a = 1", " and ", 2500)).c_str(), "1"},
        {("select count(*) from c where " + chain("a = 1 and a = 1 or a = 2", " and ", 700)).c_str(), "1"},
        {("select count(*) from c where (" + chain("a = 1", " and ", 1200) + ") and (" + chain("a = 2", " or ", 1200) +
          ")").c_str(),
         "0"},
        {("select count(*) from c where " + chain("a = 1", " and ", 300000)).c_str(), "ORA-03001"},
        {("select count(*) from c where " + chain("(a = 1 or a = 1)", " and ", 9000)).c_str(), "ORA-03001"},
        // other operators nested past SQLite's depth are refused too
        {("select count(*) from c where 'x' = " + chain("'x'", " || ", 1500)).c_str(), "ORA-03001"},
    });
}

// NEXTVAL is drawn once a row: every reference in the row gives the same value, and CURRVAL
// after it the same; where Oracle forbids it, ORA-02287.
TEST_F(QueryRules, NextvalOncePerRow)
{
    runAll({"create sequence sq", "create table n (a number, b number)", "create table src (x number)",
            "insert into src values (1)", "insert into src values (2)", "insert into src values (3)"});
    check({
        {"select sq.nextval, sq.nextval from dual", "1|1"},
        {"select sq.nextval, sq.nextval + 1, sq.currval from dual", "2|3|2"},
        {"select sq.nextval a, sq.nextval b from src order by 1", "3|3;4|4;5|5"},
    });
    runAll({"insert into n values (sq.nextval, sq.nextval)", "insert into n select sq.nextval, sq.nextval from src"});
    check({
        {"select count(*), count(distinct a), sum(case when a = b then 1 else 0 end) from n", "4|4|4"},
        {"select sq.nextval from dual union all select 1 from dual", "ORA-02287"},
        {"select 1 from dual union select sq.nextval from dual", "ORA-02287"},
        {"select * from (select sq.nextval from dual)", "ORA-02287"},
        {"select (select sq.nextval from dual) from dual", "ORA-02287"},
        {"select x from src order by sq.nextval", "ORA-02287"},
        {"select distinct sq.nextval from src", "ORA-02287"},
        {"select x from src where x < sq.nextval", "ORA-02287"},
        {"select count(*) from src group by sq.nextval", "ORA-02287"},
    });
    EXPECT_NE(s.exec("create view vn as select sq.nextval v from dual"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 2287);
    EXPECT_EQ(s.exec("update n set b = sq.nextval"), OCI_SUCCESS) << s.errorText();
    check({{"select count(distinct b) from n", "4"}});
}

// Statements Oracle refuses with an error of their own, not with another and not with a value.
TEST_F(QueryRules, RefusedForms)
{
    runAll({"create table e (id number not null, name varchar2(10), mgr number)",
            "insert into e values (1, 'A/B', null)", "insert into e values (2, 'C', 1)"});
    check({
        // the names of a compound query are its first branch's
        {"select id a from e union select mgr b from e order by b", "ORA-00904"},
        {"select id a from e union select mgr b from e order by a", "1;2;"},
        {"select id from e union all select mgr from e order by id desc nulls last", "2;1;1;"},
        {"select sys_connect_by_path(name, '/') from e start with mgr is null connect by prior id = mgr", "ORA-30004"},
        {"select sys_connect_by_path(name, '-') from e start with mgr is null connect by prior id = mgr",
         "-A/B;-A/B-C"},
        {"select id from e order siblings by id", "ORA-30929"},
        {"select id from e order by id union select id from e", "ORA-00933"},
        {"select 1e130 from dual", "ORA-01426"},
        {"select -1e126 from dual", "ORA-01426"},
        {"select 9.99e125 from dual", "9.99E+125"},
        {"select 1e100 * 1e100 from dual", "ORA-01426"},
    });
    // CACHE below CEIL((MAXVALUE - MINVALUE) / ABS(INCREMENT)) for a sequence that cycles
    EXPECT_NE(s.exec("create sequence s1 minvalue 1 maxvalue 10 cycle cache 20"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 4013);
    EXPECT_NE(s.exec("create sequence s2 minvalue 1 maxvalue 10 cycle cache 9"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 4013);
    EXPECT_EQ(s.exec("create sequence s3 minvalue 1 maxvalue 10 cycle cache 5"), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(s.exec("create sequence s4 minvalue 1 maxvalue 10 nocycle cache 20"), OCI_SUCCESS) << s.errorText();
    // a NOT NULL column set to NULL by UPDATE names the column
    EXPECT_NE(s.exec("update e set id = null where id = 2"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 1407);
    EXPECT_NE(s.errorText().find("cannot update (\"SCOTT\".\"E\".\"ID\") to NULL"), std::string::npos)
        << s.errorText();
    EXPECT_NE(s.exec("insert into e (name) values ('X')"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 1400);
}

// The statistics aggregates by their definitions in the SQL Language Reference, as aggregates
// and over windows: x = 1, 2, 4, 10 and y = 2, 4, 5, 1 give Sxx = 48.75, Syy = 10, Sxy = -11
// (numbers as text without a zero before the point, as Oracle converts them).
TEST_F(QueryRules, StatisticsAggregates)
{
    runAll({"create table st (g number, x number, y number)", "insert into st values (1, 1, 2)",
            "insert into st values (1, 2, 4)", "insert into st values (1, 4, 5)", "insert into st values (2, 10, 1)",
            "insert into st values (3, null, 7)"});
    check({
        {"select median(x), variance(x), var_samp(x), var_pop(x), round(stddev(x), 4), round(stddev_samp(x), 4), "
         "round(stddev_pop(x), 4) from st",
         "3|16.25|16.25|12.1875|4.0311|4.0311|3.4911"},
        {"select covar_pop(x, y), round(covar_samp(x, y), 4), round(corr(x, y), 4) from st", "-2.75|-3.6667|-.4982"},
        {"select round(regr_slope(y, x), 4), round(regr_intercept(y, x), 4), regr_count(y, x), round(regr_r2(y, x), 4), "
         "regr_avgx(y, x), regr_avgy(y, x), regr_sxx(y, x), regr_syy(y, x), regr_sxy(y, x) from st",
         "-.2256|3.959|4|.2482|4.25|3|48.75|10|-11"},
        // one row: VARIANCE and STDDEV 0, the _SAMP forms NULL; no row: NULL, REGR_COUNT 0
        {"select g, variance(x), stddev(x), var_samp(x), stddev_samp(x), covar_samp(x, y), regr_count(y, x) "
         "from st where g > 1 group by g order by g",
         "2|0|0||||1;3||||||0"},
        {"select percentile_cont(0.5) within group (order by x), percentile_cont(0.25) within group (order by x), "
         "percentile_cont(0.25) within group (order by x desc), percentile_disc(0.5) within group (order by x), "
         "percentile_disc(0.5) within group (order by x desc) from st",
         "3|1.75|5.5|2|4"},
        {"select percentile_cont(1.5) within group (order by x) from st", "ORA-30493"},
        {"select g, x, median(x) over (partition by g), percentile_disc(0) within group (order by x desc) "
         "over (partition by g) from st where g < 3 order by g, x",
         "1|1|2|4;1|2|2|4;1|4|2|4;2|10|10|10"},
        {"select x, var_pop(x) over (order by x rows between 1 preceding and current row) from st where x is not null "
         "order by x",
         "1|0;2|.25;4|1;10|9"},
        {"select count(*), median(x) from st", "5|3"},
    });
}

// MEDIAN and PERCENTILE_CONT interpolate NUMBER values in decimal, RN = 1 + p (N - 1)
// between the rows FLOOR(RN) and CEIL(RN), with every digit the values have; PERCENTILE_DISC
// gives a value of the set with its own digits.
TEST_F(QueryRules, PercentilesKeepTheDigitsOfNumbers)
{
#define PAIR "(select 0.123456789012345678 x from dual union all select 0.987654321098765432 from dual)"
    check({
        {"select median(x) from " PAIR, ".555555555055555555"},
        {"select percentile_cont(0.25) within group (order by x) from " PAIR, ".3395061720339506165"},
        {"select percentile_cont(0.25) within group (order by x desc) from " PAIR, ".7716049380771604935"},
        {"select percentile_disc(0.5) within group (order by x) from " PAIR, ".123456789012345678"},
        {"select median(x) over (order by x rows between 1 preceding and current row) from " PAIR " order by x",
         ".123456789012345678;.555555555055555555"},
        {"select median(x) from (select 1234567890123456789 x from dual union all select 1234567890123456790 from dual)",
         "1234567890123456789.5"},
        {"select percentile_cont(0.1) within group (order by x) from (select 1 x from dual union all select 2 from dual)",
         "1.1"},
    });
#undef PAIR
}

// Forms the engine does not serve name themselves.
TEST_F(QueryRules, UnservedFormsAreNamed)
{
    runAll({"create table st (g number, x number)", "insert into st values (1, 1)"});
    for (const char* sql : {"select min(x) keep (dense_rank first order by g) over (order by g) from st",
                            "select sum(x) over (order by sysdate range numtoyminterval(0.5, 'MONTH') preceding) from st",
                            "select * from st pivot xml (sum(x) for g in (any))",
                            "select * from st cross apply (select * from dual)"}) {
        EXPECT_EQ(rows(s, sql), "ORA-03001") << sql;
        EXPECT_NE(s.errorText().find("unimplemented feature ("), std::string::npos) << s.errorText();
    }
}
