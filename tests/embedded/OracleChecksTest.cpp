// The faults Oracle finds in a query that SQLite would run all the same, judged through the
// client: columns of a grouped query that are not grouped, a clause without its condition,
// scalar subqueries of several rows, and sums of texts that are no numbers. Beside each fault
// stand the good queries of the same shape, which must keep running.

#include "OciRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace octest;

namespace {

// SCOTT with sales by region and product, and a table of numbers kept as text.
struct OracleChecks : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table sales(region varchar2(10), product varchar2(10), amount number(8,2))");
        for (const char* row : {"'N','pen',10", "'N','ink',30", "'S','pen',20", "'S','pad',20", "'S','ink',null"})
            s.run(std::string("insert into sales values(") + row + ")");
        s.run("create table notes(k number, txt varchar2(10))");
        for (const char* row : {"1,'1'", "1,' 2.5 '", "1,null", "2,'4'", "2,'four'"})
            s.run(std::string("insert into notes values(") + row + ")");
    }
    void check(const std::vector<RowsCase>& cases) { checkRows(s, cases); }
};

} // namespace

TEST_F(OracleChecks, UngroupedColumnsAreRefused)
{
    check({
        {"select region, count(*) from sales", "ORA-00937"},
        {"select max(amount), product from sales", "ORA-00937"},
        {"select amount + 1, max(amount) from sales", "ORA-00937"},
        {"select product, sum(amount) from sales group by region", "ORA-00979"},
        {"select region, amount from sales group by region", "ORA-00979"},
        {"select upper(product), count(*) from sales group by region", "ORA-00979"},
        {"select s.product, count(*) from sales s group by s.region", "ORA-00979"},
        {"select case when amount > 10 then 'big' end, count(*) from sales group by region", "ORA-00979"},
        {"select n from (select region, amount n, count(*) c from sales group by region)", "ORA-00979"},
        {"select region, count(*) from sales group by region union all select product, count(*) from sales",
         "ORA-00937"},
    });
}

TEST_F(OracleChecks, GroupedQueriesOfEveryShapeStillRun)
{
    check({
        {"select region, sum(amount) from sales group by region order by 1", "N|40;S|40"},
        {"select upper(region) || '!', count(*) from sales group by region order by 1", "N!|2;S!|3"},
        {"select s.region, count(*) from sales s group by region order by 1", "N|2;S|3"},
        {"select region r, count(*) c from sales group by region having count(*) > 2", "S|3"},
        {"select substr(product, 1, 1), count(*) from sales group by substr(product, 1, 1) order by 1", "i|2;p|3"},
        {"select 'x', 1, rownum, count(*) from sales", "x|1|1|5"},
        {"select max(amount) - min(amount), cast(sum(amount) as number(10,2)) from sales", "20|80"},
        {"select count(distinct product), sum(nvl(amount, 0)) from sales", "3|80"},
        // correlated subqueries, outer names in a grouped subquery, analytic functions
        {"select region, (select count(*) from sales x where x.region = s.region) from sales s group by region "
         "order by 1",
         "N|2;S|3"},
        {"select product, (select max(x.amount) - s.amount from sales x) from sales s where amount = 10", "pen|20"},
        {"select region, sum(amount), rank() over (order by count(*) desc) from sales group by region order by 1",
         "N|40|2;S|40|1"},
        {"select product, rank() over (order by amount) from sales where region = 'N' order by 2", "pen|1;ink|2"},
        {"select count(*) from (select region, count(*) n from sales group by region) where n > 1", "2"},
        {"select region, count(*) from sales group by rollup(region) order by 1", "N|2;S|3;|5"},
    });
}

TEST_F(OracleChecks, ClauseWithoutItsConditionIsMissingAnExpression)
{
    check({
        {"select * from sales where", "ORA-00936"},
        {"select * from sales where order by 1", "ORA-00936"},
        {"select region from sales group by region having", "ORA-00936"},
        {"select count(*) from (select * from sales where)", "ORA-00936"},
    });
    EXPECT_EQ(s.exec("delete from sales where"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 936);
    EXPECT_EQ(s.exec("update sales set amount = 1 where"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 936);
    EXPECT_EQ(rows(s, "select count(*) from sales"), "5");
}

TEST_F(OracleChecks, ConditionsStandOnlyWhereAConditionIsAsked)
{
    check({
        // a searched CASE compares, an IN list holds an expression
        {"select case when 1 then 'x' end from dual", "ORA-00920"},
        {"select case when region then 'x' end from sales", "ORA-00920"},
        {"select count(case when 'N' then 1 end) from sales", "ORA-00920"},
        {"select * from sales where region in ()", "ORA-00936"},
        {"select * from sales where amount not in ()", "ORA-00936"},
        // a condition is no select-list expression
        {"select region = 'N' from sales", "ORA-00923"},
        {"select amount is null from sales", "ORA-00923"},
        {"select amount > 0, region from sales", "ORA-00923"},
        {"select product like 'p%' from sales", "ORA-00923"},
        {"select amount between 1 and 20 from sales", "ORA-00923"},
        {"select region in ('N') from sales", "ORA-00923"},
        {"select regexp_like(product, 'p') from sales", "ORA-00904"},
        {"select (select count(*) from sales where amount = 10) from dual", "1"},
        {"select case when region = 'N' then 'n' when amount is null then '-' end, count(case when amount "
         "between 1 and 20 then 1 end) over () from sales where product = 'ink' order by 1",
         "-|0;n|0"},
        {"select case when (amount > 10) then 'big' else 'small' end from sales where product = 'pad'", "big"},
        {"select case region when 'N' then 1 else 2 end from sales where product = 'pad'", "2"},
        // "t.*" names an item of its own FROM clause
        {"select x.* from sales s where rownum = 1", "ORA-00904"},
        {"select s.*, n.* from sales s, notes n where 1 = 0", ""},
        {"select count(*) from (select v.* from (select 1 a from dual) v)", "1"},
        {"select s.region from (sales s join notes n on n.k = 1) where s.product = 'pad'", "S;S;S"},
    });
}

// The aggregate stays in the grouped query; the subquery's rows are compared with it as a
// comparison of each row would be (an empty subquery passes ALL, a NULL leaves it unknown).
TEST_F(OracleChecks, AggregatesComparedWithQuantifiedSubqueries)
{
    s.run("create table lim (x number)");
    for (const char* v : {"2", "3"})
        s.run(std::string("insert into lim values (") + v + ")");
    check({
        {"select region from sales group by region having count(*) > any (select x from lim) order by 1", "S"},
        {"select region from sales group by region having count(*) >= all (select x from lim) order by 1", "S"},
        {"select region from sales group by region having count(*) < all (select x from lim where x > 9) "
         "order by 1",
         "N;S"},
        {"select region from sales group by region having count(*) = any (select x from lim) order by 1", "N;S"},
        {"select region from sales group by region having count(*) <> all (select x from lim) order by 1", ""},
        {"select region from sales group by region having not (max(amount) > any (select x * 10 from lim)) "
         "order by 1",
         "S"},
        {"select region, count(*) from sales group by region having sum(amount) <= all (select x * 20 from lim) "
         "order by 1",
         "N|2;S|3"},
    });
    s.run("insert into lim values (null)");
    check({
        {"select count(*) from (select region from sales group by region having count(*) > all (select x from "
         "lim where x < 3 or x is null))",
         "0"},
        {"select region from sales group by region having count(*) > any (select x from lim) order by 1", "S"},
    });
}

TEST_F(OracleChecks, ScalarSubqueryOfSeveralRowsFails)
{
    check({
        {"select (select product from sales where amount = 30) from dual", "ink"},
        {"select (select product from sales where amount = 99) from dual", ""},
        {"select (select product from sales where amount = 20) from dual", "ORA-01427"},
        {"select count(*) from sales where amount = (select amount from sales where product = 'pen')", "ORA-01427"},
        {"select count(*) from sales where amount = (select max(amount) from sales where product = 'pen')", "2"},
        {"select count(*) from sales where (select region from sales where product = 'pen') = 'N'", "ORA-01427"},
        {"select case when (select count(*) from sales) > 3 then 'many' end from dual", "many"},
        {"select product from sales where amount in (select amount from sales where region = 'S') order by 1",
         "pad;pen"},
        {"select (select x.product from sales x where x.amount = s.amount + 20) from sales s where s.amount = 10",
         "ink"},
        {"select (select product from sales where region = 'N' and rownum = 1) from dual", "pen"},
    });
}

TEST_F(OracleChecks, UpdateFromScalarSubqueryOfSeveralRowsFails)
{
    EXPECT_EQ(s.exec("update sales set amount = (select amount from sales where product = 'pen') "
                     "where product = 'pad'"),
              OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1427);
    s.run("update sales set amount = (select amount from sales where product = 'ink' and region = 'N') "
          "where product = 'pad'");
    EXPECT_EQ(rows(s, "select amount from sales where product = 'pad'"), "30");
}

// Oracle finds the second row when the subquery runs for the row that has it: the rows
// before it are fetched.
TEST_F(OracleChecks, SecondRowOfScalarSubqueryFailsAtItsFetch)
{
    Stmt st(s, "select k, (select product from sales where amount = k * 10) from (select 1 k from dual union all "
               "select 2 from dual)");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    char k[8] = {}, product[16] = {};
    sb2 ind = 0;
    OCIDefine* d1 = nullptr;
    OCIDefine* d2 = nullptr;
    api().OCIDefineByPos(st.h, &d1, s.err, 1, k, sizeof k, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    api().OCIDefineByPos(st.h, &d2, s.err, 2, product, sizeof product, SQLT_STR, &ind, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    EXPECT_STREQ(k, "1");
    EXPECT_STREQ(product, "pen");
    EXPECT_EQ(st.fetch(1), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1427);
    EXPECT_NE(s.errorText().find("single-row subquery returns more than one row"), std::string::npos);
}

TEST_F(OracleChecks, SumOfTextsThatAreNoNumbersFails)
{
    check({
        {"select sum(txt), avg(txt), count(txt) from notes where k = 1", "3.5|1.75|2"},
        {"select sum(distinct txt) from notes where k = 1", "3.5"},
        {"select sum(txt) from notes where k = 2", "ORA-01722"},
        {"select avg(txt) from notes", "ORA-01722"},
        {"select k, sum(txt) from notes group by k order by k", "ORA-01722"},
        {"select sum(txt) over () from notes where k = 2", "ORA-01722"},
        {"select sum(txt) from notes where k = 3", ""},
        {"select max(txt), min(txt) from notes where k = 2", "four|4"},
        // whole numbers still add up exactly
        {"select sum(amount), sum(k * 1000000000000) from sales, notes where k = 1 and region = 'N'",
         "120|6000000000000"},
    });
}

// A DATE column compared with a text takes the text as a date in the session's format, as
// Oracle converts it to the column's type; text columns compare as text.
TEST_F(OracleChecks, TextComparedWithDateColumnIsTakenAsDate)
{
    s.run("create table hires(name varchar2(10), hired date, code varchar2(12))");
    s.run("insert into hires values('a', date '2010-03-01', '01-MAR-10')");
    s.run("insert into hires values('b', to_date('2010-03-01 09:30', 'YYYY-MM-DD HH24:MI'), '2010-03-01')");
    s.run("insert into hires values('c', date '2024-12-31', null)");
    check({
        {"select name from hires where hired = '01-MAR-10'", "a"},
        {"select name from hires where hired = '01-mar-2010'", "a"},
        {"select name from hires h where h.hired > '01-MAR-10' order by 1", "b;c"},
        {"select name from hires where '31-DEC-24' = hired", "c"},
        {"select name from hires where hired <= '01-JAN-20' and name <> 'b'", "a"},
        // a text literal is character data: one written as ISO dates are is no DD-MON-RR date
        {"select count(*) from hires where hired = '2010-03-01'", "ORA-01843"},
        {"select name from hires where code = '01-MAR-10'", "a"},
        {"select name from hires where code = '2010-03-01'", "b"},
        {"select name from hires where hired = '31-FEB-24'", "ORA-01839"},
        {"select name from hires where hired = '1 soon'", "ORA-01843"},
        // LIKE matches a DATE as its text in NLS_DATE_FORMAT, other columns as they are
        {"select name from hires where hired like '%-10' order by 1", "a;b"},
        {"select name from hires h where h.hired not like '01-MAR%'", "c"},
        {"select name from hires where code like '2010%'", "b"},
        // two CHAR literals compare blank-padded; a literal and a VARCHAR2 column do not
        {"select count(*) from dual where 'AC  ' = 'AC'", "1"},
        {"select count(*) from dual where 'AC' < 'AC '", "0"},
        {"select count(*) from dual where 'AC ' <> 'AC' or ' ' = '  '", "1"},
        {"select count(*) from hires where name = 'a '", "0"},
    });
    s.run("alter session set nls_date_format = 'DD.MM.YYYY'");
    check({
        {"select name from hires where hired like '%.2024'", "c"},
        {"select name from hires where hired = '31.12.2024'", "c"},
        {"select count(*) from hires where hired = '01-MAR-10'", "ORA-01858"},
    });
    Stmt st(s, "select name from hires where hired = :d");
    OCIBind* b = nullptr;
    char d[] = "01.03.2010";
    ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":d"), -1, d, sizeof d,
                                  SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    char name[12] = {};
    OCIDefine* def = nullptr;
    api().OCIDefineByPos(st.h, &def, s.err, 1, name, sizeof name, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    EXPECT_STREQ(name, "a");
    EXPECT_EQ(st.fetch(1), OCI_NO_DATA);
}
