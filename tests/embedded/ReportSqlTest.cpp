// The SQL a report writer types, run through the client as a program runs it: the regular
// expression functions, REMAINDER, the analytic RATIO_TO_REPORT and LISTAGG. The expected
// answers are Oracle's.

#include "OciRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace octest;

namespace {

// SCOTT with a small table of sales by region and product.
struct ReportSql : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table sales(region varchar2(10), product varchar2(10), amount number(8,2))");
        for (const char* row : {"'N','pen',10", "'N','ink',30", "'S','pen',20", "'S','pad',20", "'S','ink',null"})
            s.run(std::string("insert into sales values(") + row + ")");
    }
    void check(const std::vector<RowsCase>& cases) { checkRows(s, cases); }
};

} // namespace

TEST_F(ReportSql, RegularExpressionFunctions)
{
    check({
        // REGEXP_LIKE as a condition, with the match parameters
        {"select count(*) from dual where regexp_like('Smith', '^s', 'i')", "1"},
        {"select count(*) from dual where regexp_like('Smith', '^s', 'ic')", "0"},
        {"select count(*) from dual where regexp_like('Smith', '^s')", "0"},
        {"select count(*) from dual where regexp_like('a1b', '[[:digit:]]')", "1"},
        {"select count(*) from dual where regexp_like('ab', '\\d')", "0"},
        {"select count(*) from dual where regexp_like('x' || chr(10) || 'y', 'x.y')", "0"},
        {"select count(*) from dual where regexp_like('x' || chr(10) || 'y', 'x.y', 'n')", "1"},
        {"select count(*) from dual where regexp_like('x' || chr(10) || 'y', '^y$')", "0"},
        {"select count(*) from dual where regexp_like('x' || chr(10) || 'y', '^y$', 'm')", "1"},
        {"select count(*) from dual where regexp_like('abc', 'a b c', 'x')", "1"},
        {"select distinct product from sales where regexp_like(product, '^p') order by product", "pad;pen"},
        // REGEXP_SUBSTR: occurrence, position, subexpression; no match is null
        {"select regexp_substr('500 Oracle Parkway, Redwood Shores, CA', ',[^,]+,') from dual", ", Redwood Shores,"},
        {"select regexp_substr('a1b22c333', '\\d+', 1, 2) from dual", "22"},
        {"select regexp_substr('a1b22c333', '\\d+', 5) from dual", "2"},
        {"select regexp_substr('a1b22c333', '\\d+', 1, 4) from dual", ""},
        {"select regexp_substr('1234567890', '(123)(4(56)(78))', 1, 1, 'i', 3) from dual", "56"},
        {"select regexp_substr('Grüße aus Köln', '\\w+$') from dual", "Köln"},
        {"select regexp_substr(null, 'a') from dual", ""},
        // REGEXP_INSTR: start or end of the match, by characters
        {"select regexp_instr('ab12cd', '\\d+') from dual", "3"},
        {"select regexp_instr('ab12cd', '\\d+', 1, 1, 1) from dual", "5"},
        {"select regexp_instr('äb12', '[0-9]') from dual", "3"},
        {"select regexp_instr('abc', 'x') from dual", "0"},
        {"select regexp_instr('1234567890', '(123)(4(56)(78))', 1, 1, 0, 'i', 4) from dual", "7"},
        // REGEXP_COUNT
        {"select regexp_count('123123123', '123') from dual", "3"},
        {"select regexp_count('123123123', '123', 3) from dual", "2"},
        {"select regexp_count('ABCabc', 'a', 1, 'i') from dual", "2"},
        // REGEXP_REPLACE: every occurrence, one occurrence, back references, a removed match
        {"select regexp_replace('500   Oracle     Parkway', '( ){2,}', ' ') from dual", "500 Oracle Parkway"},
        {"select regexp_replace('515.123.4567', '([[:digit:]]{3})\\.([[:digit:]]{3})\\.([[:digit:]]{4})', "
         "'(\\1) \\2-\\3') from dual",
         "(515) 123-4567"},
        {"select regexp_replace('aaa', 'a', 'b', 1, 2) from dual", "aba"},
        {"select regexp_replace('aaa', 'a', 'b', 2) from dual", "abb"},
        {"select regexp_replace('a-b-c', '-') from dual", "abc"},
        {"select regexp_replace('abc', null, 'x') from dual", "abc"},
        {"select regexp_replace('abc', 'x*', '-') from dual", "-a-b-c-"},
        {"select regexp_replace('a\\b', '\\\\', '/') from dual", "a/b"},
    });
}

TEST_F(ReportSql, RegularExpressionErrors)
{
    check({
        {"select regexp_substr('abc', '(a') from dual", "ORA-12725"},
        {"select regexp_substr('abc', '[a') from dual", "ORA-12726"},
        {"select regexp_substr('abc', '[[:nope:]]') from dual", "ORA-12729"},
        {"select regexp_substr('abc', 'a', 1, 1, 'q') from dual", "ORA-01760"},
        {"select regexp_substr('abc', 'a', 0) from dual", "ORA-01428"},
        {"select regexp_substr('abc', 'a', 1, 0) from dual", "ORA-01428"},
        {"select regexp_replace('abc', 'a', 'b', 1, -1) from dual", "ORA-01428"},
        {"select regexp_substr('abc', rpad('a', 513, 'a')) from dual", "ORA-12733"},
        // repetitions are copies of their part: a few bytes must not make millions of them
        {"select regexp_substr('abc', 'a{256}') from dual", "ORA-12733"},
        {"select regexp_substr('abc', '((a{200}){200}){200}') from dual", "ORA-12733"},
        {"select regexp_substr('abc', '-z]{111111111111111111111,3}') from dual", "ORA-12733"},
        {"select regexp_substr('abc', 'a{0111111111111111111111') from dual", "ORA-12733"},
        {"select regexp_substr('aaaa', 'a{2,3}') || regexp_substr('aaaa', '(a){1,}') from dual", "aaaaaaa"},
        {"select regexp_substr('abab', '(ab)\\1') from dual", "abab"},
        {"select regexp_substr('aaa', 'a+?') from dual", "a"},
    });
}

TEST_F(ReportSql, RegularExpressionsOnLongTextsStayBounded)
{
    // The matcher's stack follows the pattern, not the text: 30,000 characters of a repeated
    // group do not overflow it (its work is bounded by the text times the pattern, which the
    // matcher's own tests count).
    EXPECT_EQ(rows(s, "select regexp_count(rpad('ab', 30000, 'ab'), '(a|b)+') from dual"), "1");
    EXPECT_EQ(rows(s, "select length(regexp_replace(rpad('x', 30000, 'x'), '(x|y)', 'z')) from dual"), "30000");
    EXPECT_EQ(rows(s, "select regexp_instr(rpad('a', 20000, 'a') || 'b', 'a*b') from dual"), "1");
    EXPECT_EQ(rows(s, "select regexp_count(rpad('ab', 30000, 'ab'), 'b$|b', 1, 'm') from dual"), "15000");
    EXPECT_EQ(rows(s, "select regexp_count(rpad('a', 32000, 'a'), 'a*b') from dual"), "0");
}

TEST_F(ReportSql, Remainder)
{
    check({
        {"select remainder(18, 7) from dual", "-3"},
        {"select remainder(17, 7) from dual", "3"},
        {"select remainder(-18, 7) from dual", "3"},
        {"select remainder(15, 6) from dual", "3"},   // 2.5: the even quotient 2
        {"select remainder(21, 6) from dual", "-3"},  // 3.5: the even quotient 4
        {"select remainder(18, -7) from dual", "-3"},
        {"select remainder(5.5, 2) from dual", "-.5"},
        {"select remainder(9223372036854775807, 2) from dual", "-1"},
        {"select remainder(null, 2) from dual", ""},
        {"select remainder(5, 0) from dual", "ORA-01476"},
    });
}

TEST_F(ReportSql, RatioToReport)
{
    check({
        {"select product, ratio_to_report(amount) over () from sales where region = 'N' order by product",
         "ink|.75;pen|.25"},
        {"select region, product, ratio_to_report(amount) over (partition by region) from sales "
         "order by region, product",
         "N|ink|.75;N|pen|.25;S|ink|;S|pad|.5;S|pen|.5"},
        // a partition whose sum is zero has no shares
        {"select ratio_to_report(amount - amount) over () from sales where region = 'N'", ";"},
        {"select region, ratio_to_report(sum(amount)) over () from sales group by region order by region",
         "N|.5;S|.5"},
    });
}

TEST_F(ReportSql, ListaggWithinGroup)
{
    check({
        {"select listagg(product, ',') within group (order by product) from sales", "ink,ink,pad,pen,pen"},
        {"select region, listagg(product, '; ') within group (order by amount desc, product) from sales "
         "group by region order by region",
         "N|ink; pen;S|ink; pad; pen"},
        {"select region, listagg(product, '-') within group (order by amount nulls first, product desc) "
         "from sales group by region order by region",
         "N|pen-ink;S|ink-pen-pad"},
        // no delimiter; null values are left out; a group of nulls is null
        {"select listagg(amount) within group (order by amount) from sales", "10202030"},
        {"select listagg(null, ',') within group (order by 1) from sales", ""},
        // as an analytic function over a partition
        {"select product, listagg(product, '+') within group (order by product) over (partition by region) "
         "from sales where region = 'N' order by product",
         "ink|ink+pen;pen|ink+pen"},
        {"select listagg(product, ',') within group (product) from sales", "ORA-00924"},
    });
    EXPECT_EQ(rows(s, "select listagg(rpad('x', 4000, 'x'), ',') within group (order by 1) from "
                      "(select 1 from sales, sales, sales)"),
              "ORA-01489");
}

TEST_F(ReportSql, RollupCubeAndGroupingSets)
{
    check({
        // subtotals after their detail rows and the grand total last, as Oracle sorts them
        {"select region, product, sum(amount) from sales group by rollup(region, product)",
         "N|ink|30;N|pen|10;N||40;S|ink|;S|pad|20;S|pen|20;S||40;||80"},
        {"select region, sum(amount), grouping(region) from sales group by rollup(region)", "N|40|0;S|40|0;|80|1"},
        {"select region r, sum(amount) total from sales group by rollup(region)", "N|40;S|40;|80"},
        {"select s.region, count(*) from sales s group by rollup(s.region) order by s.region desc",
         "|5;S|3;N|2"},
        {"select region, product, grouping_id(region, product) g, count(*) from sales where product <> 'ink' "
         "group by cube(region, product) order by g, region, product",
         "N|pen|0|1;S|pad|0|1;S|pen|0|1;N||1|1;S||1|2;|pad|2|1;|pen|2|2;||3|3"},
        {"select region, product, count(*) from sales group by grouping sets ((region), (product), ()) "
         "order by 1, 2",
         "N||2;S||3;|ink|2;|pad|1;|pen|2;||5"},
        // a plain column beside a rollup is in every grouping
        {"select region, product, count(*) from sales group by region, rollup(product) order by 1, 2",
         "N|ink|1;N|pen|1;N||2;S|ink|1;S|pad|1;S|pen|1;S||3"},
        // HAVING is judged in each grouping, GROUPING in it too
        {"select region, sum(amount) from sales group by rollup(region) having grouping(region) = 1", "|80"},
        {"select region, sum(amount) from sales group by rollup(region) having sum(amount) > 40", "|80"},
        {"select region, grouping(product) from sales group by rollup(region)", "ORA-00979"},
        // inside a subquery
        {"select count(*) from (select region, sum(amount) from sales group by rollup(region))", "3"},
        // sorted by keys that are no columns of the result: GROUPING calls and expressions
        {"select region, sum(amount) from sales group by rollup(region) order by grouping(region) desc, region",
         "|80;N|40;S|40"},
        {"select s.region, s.product, sum(s.amount) t from sales s group by rollup(s.region, s.product) "
         "order by grouping(s.region), s.region desc, grouping(product), t nulls first, product",
         "S|ink|;S|pad|20;S|pen|20;S||40;N|pen|10;N|ink|30;N||40;||80"},
        {"select region, count(*) n from sales group by rollup(region) order by grouping_id(region), n desc, 1",
         "S|3;N|2;|5"},
        {"select region from sales group by cube(region) order by sum(amount) desc, region", ";N;S"},
    });
    // Each grouping copies its block: cubes nested in cubes would multiply the statement
    // beyond any size, and are refused instead.
    std::string q = "select region a, product b, amount c, 1 d, 2 e, 3 f, 1 n from sales";
    for (int level = 0; level < 3; ++level)
        q = "select a, b, c, d, e, f, count(n) n from (" + q + ") group by cube(a, b, c, d, e, f)";
    EXPECT_EQ(rows(s, q), "ORA-03001");
}

TEST_F(ReportSql, FetchFirstWithTies)
{
    check({
        // NULL sorts first when descending: the second row is the 30, which nothing ties with
        {"select product, amount from sales order by amount desc fetch first 2 rows with ties", "ink|;ink|30"},
        // the 20 of the second row ties with the third
        {"select count(*), sum(amount) from (select amount from sales where amount is not null "
         "order by amount desc fetch first 2 rows with ties)",
         "3|70"},
        {"select product from sales where amount is not null order by amount fetch first 1 row with ties", "pen"},
        {"select listagg(amount, ',') within group (order by amount) from (select amount from sales "
         "where amount is not null order by amount fetch first 2 rows only)",
         "10,20"},
        {"select count(*) from (select amount from sales where amount > 10 order by amount "
         "fetch next 1 rows with ties)",
         "2"},
    });
}

TEST_F(ReportSql, HierarchyColumns)
{
    s.run("create table staff(id number, boss number, name varchar2(10))");
    for (const char* row : {"1,null,'KING'", "2,1,'JONES'", "3,2,'SCOTT'", "4,1,'BLAKE'", "5,4,'ALLEN'", "6,4,'WARD'"})
        s.run(std::string("insert into staff values(") + row + ")");
    check({
        {"select name, prior name, connect_by_isleaf, connect_by_root name from staff "
         "start with boss is null connect by prior id = boss order siblings by name",
         "KING||0|KING;BLAKE|KING|0|KING;ALLEN|BLAKE|1|KING;WARD|BLAKE|1|KING;JONES|KING|0|KING;SCOTT|JONES|1|KING"},
        {"select name, connect_by_root(name) from staff where connect_by_isleaf = 1 "
         "start with id in (2, 4) connect by prior id = boss order by name",
         "ALLEN|BLAKE;SCOTT|JONES;WARD|BLAKE"},
        {"select level, count(*) from staff start with boss is null connect by prior id = boss "
         "group by level order by level",
         "1|1;2|2;3|3"},
        {"select level, count(*) from staff start with boss is null connect by prior id = boss "
         "group by level having count(*) > 1 order by 1 desc",
         "3|3;2|2"},
    });
}

TEST_F(ReportSql, LongRegularExpressionSearchAnswersABreak)
{
    // Each of the 32,000 matches is followed to the end of the text by the other alternative,
    // and the back reference keeps the search from skipping what cannot match: a long call,
    // which the break from another thread ends.
    std::atomic<bool> stop{false};
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (!stop) {
            api().OCIBreak(s.svc, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const std::string r = rows(s, "select regexp_count(rpad('a', 32000, 'a'), '(a)\\1|a[^x]*y') from dual");
    stop = true;
    breaker.join();
    EXPECT_EQ(r, "ORA-01013");
    EXPECT_EQ(rows(s, "select regexp_count('aab', 'a*b') from dual"), "1");
}

TEST_F(ReportSql, KeepDenseRankFirstAndLast)
{
    s.run("insert into sales values('N', 'cap', 30)");
    check({
        // ties all count; a NULL amount sorts last when ascending, so it is the last rank
        {"select region, max(product) keep (dense_rank last order by amount) from sales group by region "
         "order by region",
         "N|ink;S|ink"},
        {"select region, max(product) keep (dense_rank last order by amount nulls first) from sales "
         "group by region order by region",
         "N|ink;S|pen"},
        {"select region, min(product) keep (dense_rank last order by amount), "
         "count(*) keep (dense_rank last order by amount) from sales group by region order by region",
         "N|cap|2;S|ink|1"},
        {"select sum(amount) keep (dense_rank first order by product) from sales", "30"},
        // NULL is the last when ascending, the first when descending
        {"select min(product) keep (dense_rank first order by amount desc) from sales", "ink"},
        {"select avg(amount) keep (dense_rank first order by amount desc nulls last) from sales", "30"},
    });
}

TEST_F(ReportSql, ReportColumnsKeepTheirNames)
{
    // A report's headers are the column names: the rewritten forms give the names the plain
    // query gives.
    auto names = [this](const std::string& sql) { return columnNames(s, sql); };
    const std::string plain = names("select region, product, sum(amount) from sales group by region, product");
    EXPECT_EQ(plain, "REGION|PRODUCT|SUM(AMOUNT)");
    EXPECT_EQ(names("select region, product, sum(amount) from sales group by rollup(region, product)"), plain);
    EXPECT_EQ(names("select region, product, sum(amount) from sales group by grouping sets ((product), (region))"),
              plain);
    EXPECT_EQ(names("select region, product, sum(amount) from sales group by region, product "
                    "order by 3 fetch first 1 rows with ties"),
              plain);
}

TEST_F(ReportSql, InsertAllAndInsertFirst)
{
    s.run("create table big(product varchar2(10), amount number)");
    s.run("create table small(product varchar2(10), amount number)");
    s.run("create table rest(product varchar2(10))");
    struct Multi {
        const char* sql;
        ub4 rows;          // rows processed, as Oracle counts them: every row of every table
        const char* big;   // then the contents of the tables
        const char* small;
        const char* rest;
    };
    const Multi cases[] = {
        {"insert all into big values (product, amount) into small (product) values (product) "
         "select product, amount from sales where region = 'N'",
         4, "ink|30;pen|10", "ink|;pen|", ""},
        // ALL: every WHEN that holds; a NULL condition holds not
        {"insert all when amount >= 20 then into big when amount < 30 then into small else into rest values (product) "
         "select product, amount from sales",
         7, "ink|30;pad|20;pen|20", "pad|20;pen|10;pen|20", "ink"},
        // FIRST: the first WHEN that holds only
        {"insert first when amount >= 20 then into big when amount < 30 then into small else into rest values (product) "
         "select product, amount from sales",
         5, "ink|30;pad|20;pen|20", "pen|10", "ink"},
    };
    for (const Multi& c : cases) {
        for (const char* t : {"big", "small", "rest"})
            s.run(std::string("delete from ") + t);
        Stmt st(s, c.sql);
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << c.sql << ": " << s.errorText();
        EXPECT_EQ(st.attrUb4(OCI_ATTR_ROW_COUNT), c.rows) << c.sql;
        EXPECT_EQ(rows(s, "select * from big order by 1, 2"), c.big) << c.sql;
        EXPECT_EQ(rows(s, "select * from small order by 1, 2"), c.small) << c.sql;
        EXPECT_EQ(rows(s, "select * from rest order by 1"), c.rest) << c.sql;
    }
    // A failing INTO undoes the ones before it, and nothing else of the transaction.
    s.run("delete from big");
    s.run("delete from small");
    s.run("insert into big values ('kept', 1)");
    s.run("create table narrow(product varchar2(2))");
    EXPECT_EQ(s.exec("insert all into big values (product, amount) into narrow values (product) "
                     "select product, amount from sales where product = 'pen'"),
              OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 12899) << s.errorText();
    EXPECT_EQ(rows(s, "select product from big"), "kept");
    // with binds in the subquery and in a VALUES list
    OCIBind* b = nullptr;
    Stmt st(s, "insert all into big values (product, :n) into small values (product, :n) "
               "select product from sales where region = :r");
    char region[] = "N";
    sb4 n = 7;
    api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":r"), -1, region, 2, SQLT_STR, nullptr,
                        nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":n"), -1, &n, sizeof n, SQLT_INT, nullptr,
                        nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(st.attrUb4(OCI_ATTR_ROW_COUNT), 4u);
    EXPECT_EQ(rows(s, "select * from small order by 1"), "ink|7;pen|7");
    // a subquery that reads a table the statement writes is not served
    EXPECT_EQ(s.exec("insert all into big values (product, 1) into small values (product, 2) select product from big"),
              OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 3001);
}
