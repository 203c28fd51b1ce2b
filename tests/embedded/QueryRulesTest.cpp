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

// Conditions of any length: SQLite nests one level per AND, so long chains are grouped; a
// condition beyond what the engine takes is a user's error, never a crash.
TEST_F(QueryRules, LongConditionChains)
{
    runAll({"create table c (a number)", "insert into c values (1)"});
    for (int n : {1000, 20000}) {
        const std::string sql = "select count(*) from c where " + chain("a = 1", " and ", n);
        EXPECT_EQ(rows(s, sql), "1") << n;
        const std::string mixed = "select count(*) from c where " + chain("a = 1 and a = 1 or a = 2", " and ", n / 2);
        EXPECT_EQ(rows(s, mixed), "1") << n;
    }
    {
        const std::string sql = "select count(*) from c where (" + chain("a = 1", " and ", 2000) + ") and (" +
                                chain("a = 2", " or ", 2000) + ")";
        EXPECT_EQ(rows(s, sql), "0");
    }
    const std::string huge = "select count(*) from c where " + chain("a = 1", " and ", 300000);
    const std::string r = rows(s, huge);
    EXPECT_TRUE(r == "1" || r.rfind("ORA-", 0) == 0) << r;
    EXPECT_NE(r, "ORA-00600");
    EXPECT_EQ(rows(s, "select count(*) from c"), "1");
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
