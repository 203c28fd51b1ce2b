// Aggregates, groupings, analytic windows, hierarchies and row limits over the classic
// employees table, with the answers the SQL Language Reference documents: ROWNUM numbers the
// rows as they are read, before ORDER BY sorts them; an aggregate of an aggregate takes the
// groups' values as its rows; ROLLUP's grand total and GROUP BY () are one row; a NUMBER result
// or LEVEL compared with a text or a bind compares as numbers; MEDIAN and the percentiles of
// dates are dates, while the numeric aggregates refuse them; the ranking functions need their
// window's ORDER BY; a row-limiting count keeps its whole part; and a view may hold a
// hierarchical query.

#include "OciRows.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace octest;

namespace {

class ReportGroups : public ScottRows {
protected:
    void SetUp() override
    {
        ScottRows::SetUp();
        runAll({"create table dept (deptno number(2), dname varchar2(14), loc varchar2(13))",
            "insert into dept values (10, 'ACCOUNTING', 'NEW YORK')", "insert into dept values (20, 'RESEARCH', 'DALLAS')",
            "insert into dept values (30, 'SALES', 'CHICAGO')", "insert into dept values (40, 'OPERATIONS', 'BOSTON')",
            "create table emp (empno number(4), ename varchar2(10), job varchar2(9), mgr number(4), hiredate date, "
            "sal number(7,2), comm number(7,2), deptno number(2))",
            "insert into emp values (7369, 'SMITH', 'CLERK', 7902, date '1980-12-17', 800, null, 20)",
            "insert into emp values (7499, 'ALLEN', 'SALESMAN', 7698, date '1981-02-20', 1600, 300, 30)",
            "insert into emp values (7521, 'WARD', 'SALESMAN', 7698, date '1981-02-22', 1250, 500, 30)",
            "insert into emp values (7566, 'JONES', 'MANAGER', 7839, date '1981-04-02', 2975, null, 20)",
            "insert into emp values (7654, 'MARTIN', 'SALESMAN', 7698, date '1981-09-28', 1250, 1400, 30)",
            "insert into emp values (7698, 'BLAKE', 'MANAGER', 7839, date '1981-05-01', 2850, null, 30)",
            "insert into emp values (7782, 'CLARK', 'MANAGER', 7839, date '1981-06-09', 2450, null, 10)",
            "insert into emp values (7788, 'SCOTT', 'ANALYST', 7566, date '1987-04-19', 3000, null, 20)",
            "insert into emp values (7839, 'KING', 'PRESIDENT', null, date '1981-11-17', 5000, null, 10)",
            "insert into emp values (7844, 'TURNER', 'SALESMAN', 7698, date '1981-09-08', 1500, 0, 30)",
            "insert into emp values (7876, 'ADAMS', 'CLERK', 7788, date '1987-05-23', 1100, null, 20)",
            "insert into emp values (7900, 'JAMES', 'CLERK', 7698, date '1981-12-03', 950, null, 30)",
            "insert into emp values (7902, 'FORD', 'ANALYST', 7566, date '1981-12-03', 3000, null, 20)",
            "insert into emp values (7934, 'MILLER', 'CLERK', 7782, date '1982-01-23', 1300, null, 10)"});
    }

    void checkBinds(const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>>& cases)
    {
        for (const auto& [sql, binds, expected] : cases)
            EXPECT_EQ(rows(s, sql, binds), expected) << sql;
    }
};

} // namespace

TEST_F(ReportGroups, RownumIsGivenBeforeOrderBySorts)
{
    check({
        // the first three rows read (SMITH, ALLEN, WARD), then sorted
        {"select ename from emp where rownum <= 3 order by ename", "ALLEN;SMITH;WARD"},
        {"select ename from emp where deptno = 30 and rownum < 3 order by sal desc", "ALLEN;WARD"},
        {"select e.ename from emp e join dept d on d.deptno = e.deptno where rownum <= 2 order by e.ename desc",
            "SMITH;ALLEN"},
        {"select deptno, count(*) from emp where rownum <= 5 group by deptno order by 1", "20|2;30|3"},
        // top-N: sorted in a subquery, then numbered
        {"select ename from (select ename from emp order by sal desc, ename) where rownum <= 3", "KING;FORD;SCOTT"},
        {"select rownum, ename from emp where deptno = 10 order by sal", "3|MILLER;1|CLARK;2|KING"},
    });
    checkBinds({{"select ename from emp where rownum <= :v1 order by ename desc", {"2"}, "SMITH;ALLEN"}});
}

TEST_F(ReportGroups, LimitedQueriesKeepTheirRowsWhenSortedAgain)
{
    runAll({"create view top3 as select * from (select ename, sal from emp order by sal desc, ename) where rownum <= 3",
        "create view first3 as select ename, sal from emp order by sal desc, ename fetch first 3 rows only",
        "create view ties2 as select ename, sal from emp order by sal desc fetch first 2 rows with ties"});
    check({
        {"select ename from top3 order by ename", "FORD;KING;SCOTT"},
        {"select ename from first3 order by ename", "FORD;KING;SCOTT"},
        {"select ename from ties2 order by ename", "FORD;KING;SCOTT"},
        {"select ename from (select ename from emp order by sal fetch first 2 rows only) order by ename desc",
            "SMITH;JAMES"},
        {"with t as (select ename, sal from emp order by sal) select ename from t where rownum <= 2 order by ename",
            "JAMES;SMITH"},
    });
}

TEST_F(ReportGroups, NestedAggregatesTakeTheGroupsValues)
{
    check({
        {"select max(count(*)) from emp group by deptno", "6"},
        {"select avg(sum(sal)), min(sum(sal)), sum(count(*)) from emp group by deptno", "9675|8750|14"},
        {"select count(distinct max(sal)) from emp group by job", "5"},
        {"select max(avg(sal)) from emp where job <> 'PRESIDENT' group by deptno having count(*) > 3", "2175"},
        {"select max(count(*)) from emp", "ORA-00978"},
        {"select count(*), max(count(*)) from emp group by deptno", "ORA-00937"},
        // an aggregate over an aggregate's window is no nesting
        {"select deptno, sum(sum(sal)) over () from emp group by deptno order by 1", "10|29025;20|29025;30|29025"},
    });
}

TEST_F(ReportGroups, GrandTotalsAreOneRow)
{
    check({
        // 9 (deptno, job) + 3 deptno + 5 job + 1 grand total, with no aggregate in the list
        {"select count(*) from (select deptno, job from emp group by cube(deptno, job))", "18"},
        {"select deptno from emp group by rollup(deptno) order by 1", "10;20;30;"},
        {"select sum(sal) from emp group by ()", "29025"},
        // a number in GROUP BY is a constant, no position in the select list
        {"select count(*) from emp group by 1", "14"},
        {"select deptno, count(*) from emp group by 1", "ORA-00979"},
        {"select count(*), sum(sal) from emp where deptno = 10 group by ()", "3|8750"},
        // under a plain GROUP BY every row belongs to its group
        {"select deptno, grouping(deptno), grouping_id(deptno) from emp group by deptno order by 1",
            "10|0|0;20|0|0;30|0|0"},
    });
}

TEST_F(ReportGroups, NumberResultsCompareWithTextsAsNumbers)
{
    check({
        {"select deptno from emp group by deptno having sum(sal) > '9000' order by 1", "20;30"},
        {"select deptno from emp group by deptno having '4' < count(*) order by 1", "20;30"},
        {"select ename from emp where length(ename) = '6' order by 1", "MARTIN;MILLER;TURNER"},
    });
    checkBinds({
        {"select deptno, sum(sal) from emp group by deptno having sum(sal) > :v1 order by 1", {"9000"},
            "20|10875;30|9400"},
        {"select count(*) from emp having count(*) >= :v1", {"14"}, "14"},
        {"select level from dual connect by level <= :v1", {"3"}, "1;2;3"},
        {"select ename from emp start with ename = :v1 connect by prior empno = mgr and level <= :v2 "
         "order siblings by ename",
            {"JONES", "2"}, "JONES;FORD;SCOTT"},
    });
}

TEST_F(ReportGroups, MedianOfDatesIsADate)
{
    check({
        {"select median(hiredate) from emp where deptno = 10", "17-NOV-81"},
        // the middle of two dates: 09-JUN-81 and 17-NOV-81 are 161 days apart
        {"select to_char(median(hiredate), 'DD-MON-YY HH24:MI') from emp where ename in ('CLARK', 'KING')",
            "28-AUG-81 12:00"},
        {"select distinct deptno, median(hiredate) over (partition by deptno) from emp order by 1",
            "10|17-NOV-81;20|03-DEC-81;30|05-JUL-81"},
        {"select percentile_cont(0.5) within group (order by hiredate), "
         "percentile_disc(0.5) within group (order by hiredate desc) from emp where deptno = 10",
            "17-NOV-81|17-NOV-81"},
        // six dates: the middle of the third and fourth, and the third
        {"select distinct percentile_cont(0.5) within group (order by hiredate) over (partition by deptno), "
         "percentile_disc(0.5) within group (order by hiredate) over (partition by deptno) from emp where deptno = 30",
            "05-JUL-81|01-MAY-81"},
        {"select avg(hiredate) from emp", "ORA-00932"},
        {"select sum(hiredate) from emp", "ORA-00932"},
        {"select stddev(hiredate) from emp", "ORA-00932"},
        {"select max(hiredate) - min(hiredate) from emp", "2348"},
    });
}

TEST_F(ReportGroups, RankingNeedsItsWindowsOrder)
{
    check({
        {"select rank() over () from emp", "ORA-30485"},
        {"select dense_rank() over (partition by deptno) from emp", "ORA-30485"},
        {"select lag(sal) over (partition by deptno) from emp", "ORA-30485"},
        {"select ntile(2) over () from emp", "ORA-30485"},
        {"select row_number() over (partition by deptno) from emp", "ORA-30485"},
        {"select count(*) over (), row_number() over (order by empno) from emp where deptno = 10", "3|1;3|2;3|3"},
    });
}

TEST_F(ReportGroups, RowLimitsKeepTheWholeCount)
{
    check({
        {"select ename from emp order by ename fetch first 2.5 rows only", "ADAMS;ALLEN"},
        {"select ename from emp order by ename offset 1.9 rows fetch next 1 row only", "ALLEN"},
        {"select ename from emp order by ename fetch first -1 rows only", ""},
        {"select ename from emp order by ename offset -3 rows fetch next 1 row only", "ADAMS"},
        {"select ename from emp order by sal fetch first 20 percent rows only", "SMITH;JAMES;ADAMS"},
    });
    checkBinds({{"select ename from emp order by ename fetch first :v1 rows only", {"2"}, "ADAMS;ALLEN"}});
}

TEST_F(ReportGroups, HierarchiesTakeRowLimits)
{
    const char* tree = " start with mgr is null connect by prior empno = mgr order siblings by ename";
    auto q = [&](const char* head, const char* tail = "") { return std::string(head) + tree + tail; };
    const std::vector<std::pair<std::string, std::string>> cases = {
        // the rows in the hierarchy's order: KING, BLAKE, ALLEN, JAMES, ...
        {q("select ename, level from emp", " fetch first 3 rows only"), "KING|1;BLAKE|2;ALLEN|3"},
        {q("select ename from emp", " offset 12 rows"), "SCOTT;ADAMS"},
        {q("select ename from emp where rownum <= 3"), "KING;BLAKE;ALLEN"},
        {q("select rownum, ename from emp where job = 'CLERK' and rownum <= 2"), "1|JAMES;2|MILLER"},
        {q("select ename from emp where sal between 1000 and 2000 and rownum <= 2"), "ALLEN;MARTIN"},
        {"select level from dual connect by level <= 10 fetch first 2 rows only", "1;2"},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(rows(s, sql), expected) << sql;
}

TEST_F(ReportGroups, ViewsHoldHierarchies)
{
    runAll({"create view org as select ename, level lvl, sys_connect_by_path(ename, '/') path from emp "
            "start with mgr is null connect by prior empno = mgr",
        "create view tree (empno, ename) as with r (empno, ename) as (select empno, ename from emp where mgr is null "
        "union all select e.empno, e.ename from emp e join r on e.mgr = r.empno) search depth first by ename set ord "
        "select empno, ename from r order by ord"});
    check({
        {"select path from org where lvl = 4 order by path", "/KING/JONES/FORD/SMITH;/KING/JONES/SCOTT/ADAMS"},
        {"select lvl, count(*) from org group by lvl order by lvl", "1|1;2|3;3|8;4|2"},
        {"select ename from tree where rownum <= 4", "KING;BLAKE;ALLEN;JAMES"},
    });
}

TEST_F(ReportGroups, HypotheticalRanksAndDistinctCountsOverPartitions)
{
    check({
        // 7 salaries are 1500 or less, 6 below it, 5 distinct below it
        {"select rank(1500) within group (order by sal), dense_rank(1500) within group (order by sal), "
         "round(percent_rank(1500) within group (order by sal), 4) from emp",
            "7|6|.4286"},
        {"select cume_dist(1500) within group (order by sal) from emp", ".5333333333333333333333333333333333333333"},
        {"select rank(1250) within group (order by sal desc), dense_rank(1250) within group (order by sal desc) from emp",
            "10|9"},
        // DESC puts the ten missing commissions first, one value for DENSE_RANK
        {"select rank(500) within group (order by comm desc), dense_rank(500) within group (order by comm desc) from emp",
            "12|3"},
        {"select deptno, rank(2000) within group (order by sal) from emp group by deptno order by 1", "10|2;20|3;30|6"},
        {"select distinct deptno, count(distinct job) over (partition by deptno) from emp order by 1", "10|3;20|3;30|3"},
        {"select distinct deptno, count(distinct comm) over (partition by deptno) from emp order by 1", "10|0;20|0;30|4"},
        {"select count(distinct job) over (order by job) from emp", "ORA-30487"},
        // the analytic function counts only the rows ROWNUM lets through
        {"select ename, count(*) over () from emp where rownum <= 2", "SMITH|2;ALLEN|2"},
    });
}

// An analytic function of a grouped query runs last, over the grouped rows: under ROLLUP, CUBE
// and GROUPING SETS the subtotal rows are rows of its window like any other.
TEST_F(ReportGroups, AnalyticsRunOverTheSubtotalRowsToo)
{
    check({
        // the grand total (29025) ranks first; rows in the grouping's order, the total last
        {"select deptno, sum(sal), rank() over (order by sum(sal) desc) from emp group by rollup(deptno)",
            "10|8750|4;20|10875|2;30|9400|3;|29025|1"},
        {"select deptno, sum(sal) s, rank() over (order by sum(sal) desc) r from emp group by rollup(deptno) order by r",
            "|29025|1;20|10875|2;30|9400|3;10|8750|4"},
        // the sum of the grouped rows counts the total once more
        {"select deptno, sum(sum(sal)) over () from emp group by rollup(deptno) order by deptno", "10|58050;20|58050;30|58050;|58050"},
        {"select deptno, round(ratio_to_report(sum(sal)) over (partition by grouping(deptno)), 4) from emp "
         "group by rollup(deptno)",
            "10|.3015;20|.3747;30|.3239;|1"},
        {"select deptno, job, count(*), row_number() over (partition by grouping_id(deptno, job) order by count(*) desc, deptno, job) rn "
         "from emp where deptno = 10 group by cube(deptno, job) order by grouping_id(deptno, job), rn",
            "10|CLERK|1|1;10|MANAGER|1|2;10|PRESIDENT|1|3;10||3|1;|CLERK|1|1;|MANAGER|1|2;|PRESIDENT|1|3;||3|1"},
        {"select deptno, count(*), lag(count(*), 1, 0) over (order by deptno nulls first) from emp "
         "group by grouping sets ((deptno), ())",
            "10|3|14;20|5|3;30|6|5;|14|0"},
        // ORDER BY an analytic function of the groups
        {"select deptno, sum(sal) from emp group by rollup(deptno) order by rank() over (order by sum(sal))",
            "10|8750;30|9400;20|10875;|29025"},
        // DISTINCT after the analytic functions
        {"select distinct grouping(deptno), count(*) over (partition by grouping(deptno)) from emp group by rollup(deptno) order by 1",
            "0|3;1|1"},
    });
}

// A hierarchical query over a join: the join first, the hierarchy over the joined rows, then
// the WHERE conditions that join no tables.
TEST_F(ReportGroups, HierarchiesOverJoinedRows)
{
    runAll({"create view staff as select empno, ename, mgr, deptno from emp",
            "create table locs (loc varchar2(13), region varchar2(10))", "insert into locs values ('DALLAS', 'SOUTH')",
            "insert into locs values ('NEW YORK', 'EAST')", "insert into locs values ('CHICAGO', 'MIDWEST')"});
    check({
        {"select level, e.ename, d.dname from emp e join dept d on d.deptno = e.deptno start with e.mgr is null "
         "connect by prior e.empno = e.mgr order siblings by e.ename",
            "1|KING|ACCOUNTING;2|BLAKE|SALES;3|ALLEN|SALES;3|JAMES|SALES;3|MARTIN|SALES;3|TURNER|SALES;3|WARD|SALES;"
            "2|CLARK|ACCOUNTING;3|MILLER|ACCOUNTING;2|JONES|RESEARCH;3|FORD|RESEARCH;4|SMITH|RESEARCH;3|SCOTT|RESEARCH;"
            "4|ADAMS|RESEARCH"},
        // the location is tested after the hierarchy: KING, not in DALLAS, still starts it
        {"select e.ename, level from emp e, dept d where e.deptno = d.deptno and d.loc = 'DALLAS' start with e.ename = 'KING' "
         "connect by prior e.empno = e.mgr order siblings by e.ename",
            "JONES|2;FORD|3;SMITH|4;SCOTT|3;ADAMS|4"},
        // a row the join drops takes its subtree with it
        {"select e.ename from emp e join dept d on d.deptno = e.deptno and d.deptno <> 30 start with e.ename = 'KING' "
         "connect by prior e.empno = e.mgr order siblings by e.ename",
            "KING;CLARK;MILLER;JONES;FORD;SMITH;SCOTT;ADAMS"},
        {"select sys_connect_by_path(d.dname, '/'), connect_by_root e.ename, prior e.ename, connect_by_isleaf from emp e "
         "join dept d on d.deptno = e.deptno where e.ename = 'ADAMS' start with e.mgr is null connect by prior e.empno = e.mgr",
            "/ACCOUNTING/RESEARCH/RESEARCH/RESEARCH|KING|SCOTT|1"},
        {"select d.dname, count(*), max(level) from emp e left join dept d on d.deptno = e.deptno start with e.ename = 'JONES' "
         "connect by prior empno = mgr group by d.dname",
            "RESEARCH|5|3"},
        // a subquery keeps its own names
        {"select count(*) from emp start with empno = (select empno from emp where ename = 'JONES') "
         "connect by prior empno = mgr",
            "5"},
        {"select count(*) from emp e join dept d on d.deptno = e.deptno "
         "start with e.empno = (select empno from emp where ename = 'JONES') connect by prior e.empno = e.mgr",
            "5"},
        // USING and NATURAL: the merged column is one, before and after the hierarchy
        {"select ename, deptno, dname from emp e join dept d using (deptno) where deptno = 20 start with mgr is null "
         "connect by prior empno = mgr order siblings by ename",
            "JONES|20|RESEARCH;FORD|20|RESEARCH;SMITH|20|RESEARCH;SCOTT|20|RESEARCH;ADAMS|20|RESEARCH"},
        {"select level, ename, dname from emp natural join dept start with ename = 'JONES' connect by prior empno = mgr "
         "order siblings by ename",
            "1|JONES|RESEARCH;2|FORD|RESEARCH;3|SMITH|RESEARCH;2|SCOTT|RESEARCH;3|ADAMS|RESEARCH"},
        // (+) marks the outer join, a condition on one table included
        {"select e.ename, d.dname from emp e, dept d where e.deptno = d.deptno(+) and d.loc(+) = 'DALLAS' "
         "start with e.mgr is null connect by prior e.empno = e.mgr order siblings by e.ename",
            "KING|;BLAKE|;ALLEN|;JAMES|;MARTIN|;TURNER|;WARD|;CLARK|;MILLER|;JONES|RESEARCH;FORD|RESEARCH;"
            "SMITH|RESEARCH;SCOTT|RESEARCH;ADAMS|RESEARCH"},
        {"select * from emp e join dept d using (deptno) where empno = 7839 start with mgr is null "
         "connect by prior empno = mgr",
            "10|7839|KING|PRESIDENT||17-NOV-81|5000||ACCOUNTING|NEW YORK"},
        // PRIOR of the merged column is the kept side's column: a loop over it is one
        {"select ename from emp join dept using (deptno) start with mgr is null connect by prior deptno = deptno",
            "ORA-01436"},
        {"select ename, prior deptno p, connect_by_root deptno r from emp join dept using (deptno) "
         "where deptno = 20 start with ename = 'JONES' connect by prior empno = mgr and prior deptno = deptno "
         "order siblings by ename",
            "JONES||20;FORD|20|20;SMITH|20|20;SCOTT|20|20;ADAMS|20|20"},
        {"select ename, prior deptno from emp full join dept using (deptno) start with mgr is null "
         "connect by prior empno = mgr",
            "ORA-03001"},
        // USING over three items: each merged column the one of the items that have it
        {"select ename, loc, region, prior loc from emp join dept using (deptno) join locs using (loc) "
         "start with ename = 'JONES' connect by prior empno = mgr order siblings by ename",
            "JONES|DALLAS|SOUTH|;FORD|DALLAS|SOUTH|DALLAS;SMITH|DALLAS|SOUTH|DALLAS;SCOTT|DALLAS|SOUTH|DALLAS;"
            "ADAMS|DALLAS|SOUTH|DALLAS"},
        {"select * from emp join dept using (deptno) join locs using (loc) where ename = 'FORD' "
         "start with ename = 'JONES' connect by prior empno = mgr",
            "DALLAS|20|7902|FORD|ANALYST|7566|03-DEC-81|3000||RESEARCH|SOUTH"},
        {"select ename from emp join dept using (deptno) join locs using (dname) start with mgr is null "
         "connect by prior empno = mgr",
            "ORA-00904"},
        // views and subqueries, which have no rowid, joined or alone
        {"select e.ename, d.dname from staff e join dept d on d.deptno = e.deptno where level = 4 start with e.mgr is null "
         "connect by prior e.empno = e.mgr order by 1",
            "ADAMS|RESEARCH;SMITH|RESEARCH"},
        {"select e.ename, level from (select * from emp where deptno <> 30) e join dept d on d.deptno = e.deptno "
         "where level > 2 start with e.mgr is null connect by prior e.empno = e.mgr order by 1",
            "ADAMS|4;FORD|3;MILLER|3;SCOTT|3;SMITH|4"},
        {"select ename, level from (select ename, empno, mgr from emp where deptno = 20) start with mgr = 7839 "
         "connect by prior empno = mgr order siblings by ename",
            "JONES|1;FORD|2;SMITH|3;SCOTT|2;ADAMS|3"},
        // "*" is the rows' columns, not what the hierarchy carries beside them
        {"select * from emp where ename = 'KING' start with mgr is null connect by prior empno = mgr",
            "7839|KING|PRESIDENT||17-NOV-81|5000||10"},
        {"select d.*, e.ename, level from emp e join dept d on d.deptno = e.deptno where e.ename = 'CLARK' "
         "start with e.mgr is null connect by prior e.empno = e.mgr",
            "10|ACCOUNTING|NEW YORK|CLARK|2"},
        {"select * from staff e join dept d on d.deptno = e.deptno where e.ename = 'KING' start with e.mgr is null "
         "connect by prior e.empno = e.mgr",
            "7839|KING||10|10|ACCOUNTING|NEW YORK"},
    });
}

// Month windows within partitions and over grouped rows (the rules in AnalyticFormsTest).
TEST_F(ReportGroups, MonthWindowsOverPartitionsAndGroups)
{
    check({
        {"select ename, sum(sal) over (partition by deptno order by hiredate desc range between interval '3' month preceding "
         "and current row) from emp where deptno = 30 order by hiredate",
            "ALLEN|5700;WARD|4100;BLAKE|2850;TURNER|3700;MARTIN|2200;JAMES|950"},
        {"select ename from (select ename, deptno, min(sal) over (partition by deptno order by hiredate "
         "range between current row and interval '3' month following) m from emp) where m = 950 order by ename",
            "JAMES;MARTIN;TURNER"},
        // over grouped rows, by years
        {"select to_char(trunc(hiredate, 'YYYY'), 'YYYY'), count(*), sum(count(*)) over (order by trunc(hiredate, 'YYYY') "
         "range between current row and interval '1' year following) from emp group by trunc(hiredate, 'YYYY') order by 1",
            "1980|1|11;1981|10|11;1982|1|1;1987|2|2"},
    });
    // the block's rows, binds and all, a second time for the window
    checkBinds({{"select ename, count(*) over (order by hiredate range between current row and interval '2' month following) "
                 "from emp where deptno = :v1 order by hiredate",
        {"30"}, "ALLEN|2;WARD|1;BLAKE|1;TURNER|2;MARTIN|1;JAMES|1"}});
}

// Analytic functions are computed last, over the rows every other clause made: in the select
// list and ORDER BY only (ORA-30483 elsewhere), and a subquery holds its own.
TEST_F(ReportGroups, AnalyticFunctionsComeLast)
{
    check({
        {"select ename from emp where row_number() over (order by sal) = 1", "ORA-30483"},
        {"select deptno from emp group by deptno having max(sal) > sum(min(sal)) over ()", "ORA-30483"},
        {"select count(*) from emp group by rank() over (order by sal)", "ORA-30483"},
        {"select sum(rank() over (order by sal)) over () from emp", "ORA-30483"},
        {"select lag(sal, 1, count(*) over ()) over (order by sal) from emp", "ORA-30483"},
        {"select ename from emp start with rank() over (order by sal) = 1 connect by prior empno = mgr", "ORA-30483"},
        {"select ename from emp where empno in (select empno from (select empno, rank() over (order by sal desc) r "
         "from emp) where r = 1)",
            "KING"},
        {"select ename from emp where deptno = 10 order by rank() over (order by sal)", "MILLER;CLARK;KING"},
        // DUAL's one column in its own hierarchy: the child gives PRIOR its parent's value
        {"select level from dual connect by prior dummy = dummy", "ORA-01436"},
        {"select count(*) from dual connect by nocycle prior dummy = dummy", "1"},
    });
}

TEST_F(ReportGroups, UnservedFormsAreNamed)
{
    check({
        {"select sum(distinct sal) over (partition by deptno) from emp", "ORA-03001"},
        {"select rank(1500, 0) within group (order by sal, comm) from emp", "ORA-03001"},
        {"select rownum from dual connect by rownum <= 3", "ORA-03001"},
        {"select e.ename, count(*) over () from emp e join dept d on d.deptno = e.deptno where rownum <= 2",
            "ORA-03001"},
    });
}
