// Whole report queries over the company schema the demo database holds, where joins, groups,
// analytic functions and derived tables meet: each answer is the one Oracle documents, fetched
// as the text a report prints (dates in the session's DD-MON-RR).

#include "DemoRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace octest;

namespace {

struct ReportQueries : DemoReportRows {};

} // namespace

// LAG, LEAD and the other value functions give a DATE of a DATE, and so do a CASE and an NVL2
// of DATEs:
// their first row is NULL, which tells a client nothing of the column's type.
TEST_F(ReportQueries, ValueFunctionsOfDatesAreDates)
{
    check({
        {"select last_name, lag(hire_date) over (order by hire_date) prev_hire, "
         "hire_date - lag(hire_date) over (order by hire_date) gap from employees where dept_id = 40 order by hire_date",
         "Kierkegaard||;Haddad|22-SEP-14|812;L'Écuyer|12-DEC-16|903;Smith|03-JUN-19|1680"},
        {"select lag(hire_date, 2) over (order by emp_id) from employees where dept_id = 50 order by emp_id",
         ";;02-FEB-15"},
        {"select lead(hire_date) over (order by hire_date desc) from employees where dept_id = 50 order by hire_date",
         ";02-FEB-15;20-MAR-17"},
        {"select nth_value(hire_date, 2) over (order by hire_date) from employees where dept_id = 40 order by hire_date",
         ";12-DEC-16;12-DEC-16;12-DEC-16"},
        {"select case when commission_pct is null then null else hire_date end from employees where dept_id = 20 "
         "order by emp_id",
         ";11-APR-16;30-AUG-17;04-NOV-19;18-JAN-21"},
        {"select nvl2(commission_pct, hire_date, null) from employees where dept_id = 20 order by emp_id",
         ";11-APR-16;30-AUG-17;04-NOV-19;18-JAN-21"},
        // over an inline view and a WITH query, whose columns are the table's
        {"select n, lag(h) over (order by h) from (select last_name n, hire_date h from employees where dept_id = 40) "
         "order by h",
         "Kierkegaard|;Haddad|22-SEP-14;L'Écuyer|12-DEC-16;Smith|03-JUN-19"},
        {"with staff40 as (select last_name, hire_date from employees where dept_id = 40) "
         "select lag(hire_date) over (order by hire_date) from staff40 order by hire_date",
         ";22-SEP-14;12-DEC-16;03-JUN-19"},
        // a number stays a number
        {"select lag(commission_pct) over (order by emp_id) from employees where dept_id = 20 order by emp_id",
         ";;.1;.12;.15"},
    });
}

// A column of an inline view or of a WITH query has the type of what it selects, so text
// compared with it converts as it would compared with the table's column.
TEST_F(ReportQueries, DerivedColumnsKeepTheirTypes)
{
    check({
        {"select count(*) from (select hire_date h from employees) where h between '01-JAN-15' and '31-DEC-20'", "9"},
        {"select count(*) from (select hire_date from employees) where hire_date in ('01-MAR-10', '15-JUN-12')", "2"},
        {"with h as (select hire_date d from employees) select count(*) from h where d between '01-JAN-15' and "
         "'31-DEC-20'",
         "9"},
        {"select length(h), substr(h, 4, 3) from (select hire_date h from employees where emp_id = 100)", "9|MAR"},
        {"select substr(m, 1, 3) from (select max(hire_date) m from employees)", "08-"},
        // a count compared with text compares as numbers, through two WITH queries
        {"with a as (select dept_id, count(*) n from employees group by dept_id), b as (select * from a where n > 3) "
         "select dept_id from b where n = '4'",
         "40"},
        {"select count(*) from (select salary s from employees) where s > '5000'", "9"},
        // a text compared with a number converts to a number
        {"select count(*) from (select to_char(hire_date, 'YYYY') y from employees) where y = 2021", "2"},
        {"with q as (select to_char(hire_date, 'MM') m from employees) select count(*) from q where m in (3, 4)", "4"},
        // the columns of `*` and `item.*` keep their tables' types, through any depth
        {"select count(*) from (select * from employees) where hire_date between '01-JAN-15' and '31-DEC-20'", "9"},
        {"select count(*) from (select e.* from employees e) where hire_date between '01-JAN-15' and '31-DEC-20'", "9"},
        {"with h as (select * from employees) select count(*) from h where hire_date between '01-JAN-15' and "
         "'31-DEC-20'",
         "9"},
        {"select length(hire_date), substr(hire_date, 4, 3) from (select * from (select * from employees) where "
         "emp_id = 100)",
         "9|MAR"},
        {"select count(*) from (select * from employees order by hire_date) where salary > '5000'", "9"},
        {"select count(*) from (select e.*, rownum rn from (select * from employees order by hire_date) e) "
         "where hire_date between '01-JAN-15' and '31-DEC-20' and rn > 0",
         "9"},
        // and the expressions beside them have theirs
        {"select count(*) from (select e.*, hire_date + 0 h from employees e) where h between '01-JAN-15' and "
         "'31-DEC-20'",
         "9"},
        {"with q as (select e.*, to_char(hire_date, 'YYYY') y from employees e) select count(*) from q where y = 2021",
         "2"},
        {"select length(h) from (select e.*, hire_date + 1 h from employees e where emp_id = 100)", "9"},
    });
}

// A stored view's expression columns have the types of what they select, as an inline view's:
// SQLite gives a view's expressions no type, so the view keeps them when it is created.
TEST_F(ReportQueries, StoredViewColumnsKeepTheirTypes)
{
    runAll({"create view hires as select to_char(hire_date, 'YYYY') y, hire_date + 0 h, salary * 1 s from employees"});
    check({
        {"select count(*) from hires where y = 2021", "2"},
        {"select count(*) from hires where h between '01-JAN-15' and '31-DEC-20'", "9"},
        {"select length(h), substr(h, 4, 3) from hires where h = (select hire_date from employees where emp_id = 100)",
         "9|MAR"},
        {"select count(*) from hires where s > '5000'", "9"},
        {"select count(*) from (select y from hires) where y = 2021", "2"},
    });
}

// Under ROLLUP, CUBE and GROUPING SETS a select-list column must be one the clause groups by,
// as under a plain GROUP BY.
TEST_F(ReportQueries, GroupingSetsNameTheirColumns)
{
    check({
        {"select category, to_char(introduced, 'YYYY'), count(*) from products group by rollup(category)", "ORA-00979"},
        {"select category, name, count(*) from products group by grouping sets ((category), ())", "ORA-00979"},
        {"select category, introduced, count(*) from products group by cube(category)", "ORA-00979"},
        {"select category, name, count(*) from products group by category, rollup(list_price)", "ORA-00979"},
        {"select decode(grouping(category), 1, 'All', category), count(*) from products "
         "group by grouping sets ((category), ()) order by grouping(category), category",
         "Hardware|6;Service|3;Software|4;Supplies|3;All|16"},
        {"select category, to_char(introduced, 'YYYY') y, count(*) from products where category = 'Service' "
         "group by grouping sets ((category, to_char(introduced, 'YYYY')), ()) order by 1, 2",
         "Service|2019|1;Service|2020|1;Service|2021|1;||3"},
        {"select d.name, e.job_title, count(*) from employees e join departments d on d.dept_id = e.dept_id "
         "where d.dept_id = 50 group by rollup(d.name, e.job_title) order by 1, 2",
         "Finance|Accountant|2;Finance|Controller|1;Finance||3;||3"},
    });
}

// PERCENTILE_DISC is the first value whose cumulative distribution k/n reaches p, also when
// p * n is a whole number its double misses (0.9 of 20 rows is the 18th).
TEST_F(ReportQueries, DiscretePercentilesReachTheirRowExactly)
{
    check({
        {"select percentile_disc(0.9) within group (order by salary), "
         "percentile_disc(0.9) within group (order by salary desc) from employees",
         "9000|3800"},
        {"select percentile_disc(0.05) within group (order by salary), percentile_disc(0) within group (order by salary), "
         "percentile_disc(1) within group (order by salary) from employees",
         "3600|3600|12000"},
        {"select percentile_disc(0.7) within group (order by salary), percentile_disc(0.3) within group (order by salary) "
         "from employees",
         "6100|4200"},
        {"select distinct dept_id, percentile_disc(0.6) within group (order by salary) over (partition by dept_id) "
         "from employees where dept_id in (30, 40) order by 1",
         "30|5200;40|3800"},
    });
}

// A query in parentheses stands wherever a query does: the branches of a compound (MINUS too),
// a statement of its own with its ORDER BY, the query after a WITH clause, a derived table
// made of parenthesised branches.
TEST_F(ReportQueries, QueriesInParentheses)
{
    check({
        {"(select last_name, salary from employees where salary >= 9000) union all "
         "(select last_name, salary from employees where salary < 3800) order by salary desc",
         "Lindqvist|12000;Weiß|9500;Gonçalves|9000;L'Écuyer|3700;Smith|3600"},
        {"(select dept_id from departments) minus (select dept_id from employees where dept_id > 20) order by 1",
         "10;20"},
        {"select dept_id from departments minus (select dept_id from employees where dept_id > 20) order by 1", "10;20"},
        {"(select dept_id from departments where dept_id < 30) intersect select dept_id from employees order by 1",
         "10;20"},
        {"select 1 from dual union all ((select 2 from dual) union (select 3 from dual)) order by 1", "1;2;3"},
        {"with x as (select 1 a from dual), y as (select 5 b from dual) (select a from x union select b from y) "
         "order by 1 desc",
         "5;1"},
        {"(select last_name from employees where emp_id = 100)", "Lindqvist"},
        {"((select name from departments where dept_id = 60))", "Research"},
        {"select count(*) from ((select dept_id from employees) union (select dept_id from departments))", "6"},
        {"select name from departments where dept_id in ((select 10 from dual) union (select 60 from dual)) "
         "order by 1",
         "Management;Research"},
        {"(select hire_date from employees where emp_id = 100) union (select hire_date from employees where emp_id = 101) "
         "order by 1",
         "01-MAR-10;15-JUN-12"},
        // a scalar subquery in parentheses stays one
        {"select ((select max(salary) from employees)) from dual", "12000"},
    });
}

// FETCH FIRST p PERCENT ROWS WITH TIES: CEIL(p / 100 of the rows), and the rows after them that
// sort equal to the last of them; ties of an ORDER BY by position or alias; both over a
// compound query, whose rows they count.
TEST_F(ReportQueries, RowLimitsWithTiesAndShares)
{
    check({
        {"select dept_id from employees order by 1 fetch first 2 rows with ties", "10;20;20;20;20;20"},
        {"select dept_id d from employees order by d fetch first 2 rows with ties", "10;20;20;20;20;20"},
        {"select name from departments union all select last_name from employees order by 1 "
         "fetch first 2 rows with ties",
         "Baker;Bergström"},
        {"select count(*) from (select dept_id, count(*) n from employees group by dept_id union all "
         "select 99, 6 from dual order by 2 desc fetch first 1 rows with ties)",
         "2"},
        {"(select name from departments) union all (select last_name from employees) order by 1 desc "
         "fetch first 10 percent rows only",
         "Žukauskienė;Ó Briain;Ærøe"},
        {"select 1 + 1 from dual union all select 2 from dual order by 1 fetch first 1 rows with ties", "ORA-03001"},
        {"select name from products order by list_price desc fetch first 20 percent rows with ties",
         "Database Server Licence;Laptop Pro 14;Laptop Air 13;Support Contract (1 year)"},
        {"select job_title from employees order by job_title fetch first 10 percent rows with ties",
         "Accountant;Accountant"},
        {"select job_title from employees order by job_title fetch first 11 percent rows with ties",
         "Accountant;Accountant;Controller"},
        {"select count(*) from (select job_title from employees order by job_title fetch first 55 percent rows with ties)",
         "14"},
    });
}

// MONTHS_BETWEEN is a NUMBER: its fraction of a 31-day month has a NUMBER's digits, as a
// report's tenure column prints it.
TEST_F(ReportQueries, MonthsBetweenKeepsANumbersDigits)
{
    check({
        {"select months_between(date '2024-01-01', introduced) from products where product_id = 14",
         "21.5483870967741935483870967741935483871"},
        {"select months_between(introduced, date '2024-01-01') from products where product_id = 14",
         "-21.5483870967741935483870967741935483871"},
        {"select months_between(to_date('2024-01-02 12:00', 'YYYY-MM-DD HH24:MI'), date '2024-01-01') from dual",
         ".0483870967741935483870967741935483870968"},
        {"select months_between(date '2024-02-29', hire_date), round(months_between(date '2024-03-15', date '2024-01-31'), 4) "
         "from employees where emp_id = 122",
         "48|1.4839"},
    });
}

// The grand total of ROLLUP, CUBE and GROUPING SETS aggregates all rows, also where the select
// list holds no aggregate: a HAVING filters it as it filters the other groups, and an empty
// source still gives its one row.
TEST_F(ReportQueries, GrandTotalsTakeHaving)
{
    check({
        {"select dept_id, job_title, grouping_id(dept_id, job_title) from employees where dept_id = 60 "
         "group by cube(dept_id, job_title) having grouping_id(dept_id, job_title) in (1, 2) order by 3",
         "60||1;|Researcher|2"},
        {"select dept_id from employees group by rollup(dept_id) having count(*) in (1, 2) order by 1", "10;60"},
        {"select job_title from employees group by grouping sets ((), job_title) having count(*) >= 4 "
         "order by 1 nulls first",
         ";Sales Representative"},
        {"select decode(grouping(dept_id), 1, 'All', to_char(dept_id)) from employees where salary > 9000 "
         "group by rollup(dept_id) having max(salary) > 10000 order by 1",
         "10;All"},
        // over no rows: the total's one row, which a HAVING may keep
        {"select nvl(to_char(dept_id), 'all') from employees where 1 = 0 group by rollup(dept_id)", "all"},
        {"select dept_id, count(*) from employees where 1 = 0 group by rollup(dept_id) having count(*) = 0", "|0"},
    });
}

// A subquery in a grouped query's select list or HAVING sees the grouping columns of each
// row: in a subtotal or the grand total, a column the grouping leaves out is NULL there too. A
// name of the subquery's own FROM is its own.
TEST_F(ReportQueries, SubqueriesSeeTheSubtotalsColumns)
{
    check({
        {"select dept_id, (select name from departments d where d.dept_id = e.dept_id) n, count(*) from employees e "
         "where dept_id in (10, 60) group by rollup(dept_id) order by 1",
         "10|Management|1;60|Research|1;||2"},
        {"select dept_id, (select name from departments d where d.dept_id = employees.dept_id) from employees "
         "where dept_id in (10, 60) group by rollup(dept_id) order by 1",
         "10|Management;60|Research;|"},
        {"select e.dept_id, e.job_title, (select max(x.salary) from employees x where x.dept_id = e.dept_id "
         "and x.job_title = e.job_title) from employees e where dept_id = 50 group by rollup(e.dept_id, e.job_title) "
         "order by 1, 2",
         "50|Accountant|4800;50|Controller|7500;50||;||"},
        {"select dept_id, count(*) from employees e where dept_id in (10, 60) group by rollup(dept_id) "
         "having (select count(*) from departments d where d.dept_id = e.dept_id) = 1 order by 1",
         "10|1;60|1"},
        // the subquery's own e
        {"select e.dept_id, (select count(*) from employees e where e.dept_id = 10) from employees e "
         "where dept_id in (10, 60) group by rollup(e.dept_id) order by 1",
         "10|1;60|1;|1"},
    });
}

// A subquery in a grouped query's select list may name the query's columns only where the GROUP
// BY lists them, as any select-list expression: another is ORA-00979 (ORA-00937 with no GROUP
// BY), not the value of some row of the group. Its own tables' columns are its own.
TEST_F(ReportQueries, SubqueriesOfGroupedRowsNameGroupedColumns)
{
    check({
        {"select dept_id, (select count(*) from departments d where d.name = e.job_title) from employees e "
         "group by dept_id",
         "ORA-00979"},
        {"select trunc(hire_date, 'YYYY'), (select count(*) from employees x where x.hire_date = e.hire_date) "
         "from employees e group by trunc(hire_date, 'YYYY')",
         "ORA-00979"},
        {"select count(*), (select d.name from departments d where d.dept_id = e.dept_id) from employees e", "ORA-00937"},
        {"select dept_id, (select name from departments d where d.dept_id = e.dept_id) from employees e "
         "where dept_id < 30 group by dept_id order by 1",
         "10|Management;20|Sales"},
        {"select e.dept_id, (select count(*) from employees e where e.salary > 9000) from employees e "
         "where dept_id < 30 group by e.dept_id order by 1",
         "10|2;20|2"},
    });
}

// Number formats a finance report uses: B shows a zero integer part as blanks whatever zeros
// the model has; C is the ISO currency of the territory NLS_ISO_CURRENCY names, U the dual
// currency, each of the conversion's own parameters where it gives them.
TEST_F(ReportQueries, BlankZerosAndCurrencyParameters)
{
    check({
        {"select to_char(0, 'B9999'), to_char(0.5, 'B0.99'), to_char(0, 'B990D00'), to_char(12, 'B999') from dual",
         "     |  .50|    .00|  12"},
        {"select to_char(nvl(commission_pct, 0) * salary, 'B99990') from employees where dept_id = 20 order by emp_id",
         "      ;   420;   528;   585;   410"},
        {"select to_char(1234.5, 'FMC9G999D00', 'NLS_ISO_CURRENCY = AMERICA'), "
         "to_char(12.5, 'FMU99D00', 'NLS_DUAL_CURRENCY = ''EUR''') from dual",
         "USD1,234.50|EUR12.50"},
        {"select to_char(12.5, 'FMU99D00'), to_char(12.5, 'FML99D00', 'NLS_DUAL_CURRENCY = ''EUR''') from dual",
         "$12.50|$12.50"},
        // the ISO symbols of other territories are not the engine's
        {"select to_char(salary, 'C99G999D00', 'NLS_ISO_CURRENCY = GERMANY') from employees where emp_id = 100",
         "ORA-03001"},
        {"select to_number('1234.50', '9999D99', 'NLS_ISO_CURRENCY = FRANCE') from dual", "ORA-03001"},
    });
}

namespace {

// A small staff schema of a report writer's own: NUMBER with precision and scale, CHAR grades,
// dates with times of day, a timestamp, NULLs and an empty string among the values.
struct HrReports : ScottRows {
    void SetUp() override
    {
        ScottRows::SetUp();
        if (HasFatalFailure())
            return;
        runAll({
            "create table dept_t (dept_no number(4) primary key, dname varchar2(20) not null, region char(4))",
            "create table staff (id number(6) primary key, full_name varchar2(40), email varchar2(60), "
            "phone varchar2(20), grade char(3), dept_no number(4), salary number(9,2), bonus number(5,2), "
            "hired date, last_login timestamp)",
            "create table sales_t (sale_id number, staff_id number(6), sold_on date, amount number(10,2))",
            "insert into dept_t values (10, 'Sales', 'EU')",
            "insert into dept_t values (20, 'Ops', 'US')",
            "insert into dept_t values (40, 'Empty', null)",
            "insert into staff values (1, 'smith, john', 'john.smith@acme.com', '555-123-4567', 'A1', 10, 5200.5, 0.5, "
            "to_date('2024-01-15 09:30:00', 'YYYY-MM-DD HH24:MI:SS'), timestamp '2024-03-01 08:15:30.25')",
            "insert into staff values (2, 'DOE, jane', 'jane.doe@acme', '5551234567', 'B', 10, 4100, null, "
            "to_date('2024-02-29 17:45:00', 'YYYY-MM-DD HH24:MI:SS'), timestamp '2024-03-02 23:59:59')",
            "insert into staff values (3, 'o''brien, pat', null, '(555) 987-6543', 'A1', 20, -150.75, 12.345, "
            "to_date('2024-03-01', 'YYYY-MM-DD'), timestamp '2024-02-15 12:00:00')",
            "insert into staff values (4, '  lee, kim ', '', 'n/a', null, 30, 0.5, 0, "
            "to_date('2023-03-31', 'YYYY-MM-DD'), null)",
            "insert into staff values (5, 'smith, john', 'JOHN.SMITH@ACME.COM', '555-123-4567', 'C', null, 98765.43, "
            "null, to_date('2023-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS'), timestamp '2023-12-31 23:59:59.999')",
            "insert into sales_t values (1, 1, date '2023-01-10', 100)",
            "insert into sales_t values (2, 1, date '2023-02-11', 250.5)",
            "insert into sales_t values (3, 2, date '2024-01-05', 300)",
            "insert into sales_t values (4, 2, date '2024-02-20', -20)",
            "insert into sales_t values (5, 3, date '2024-02-28', 75.25)",
            "insert into sales_t values (6, 9, date '2024-03-03', 10)",
            "insert into sales_t values (7, 1, date '2024-01-31', 40)",
            "commit",
        });
    }
};

} // namespace

// A table made from a query keeps the length of a text column that a character function gives
// back no longer: UPPER, LOWER and INITCAP of a CHAR are CHAR, the trim functions and SUBSTR a
// VARCHAR2 of the column's length, NVL of text a VARCHAR2 as long as its longer operand. A
// client sizes its fetch buffers and report columns by these lengths.
TEST_F(HrReports, CharacterFunctionsKeepTheColumnsLength)
{
    runAll({"create table staff_copy as select upper(grade) ug, lower(email) le, initcap(full_name) nf, "
            "trim(grade) tg, ltrim(full_name) lf, rtrim(full_name, ' ') rf, substr(email, 1, 5) se, "
            "upper(trim(full_name)) ut, nvl(email, 'none') ne, nvl(grade, 'X') ng, nvl(grade, 'unknown') nu, "
            "nvl(bonus, 0) nb from staff"});
    // a query's describe says the same
    auto typeOf = [&](const std::string& sql) { return describedFirstColumn(s, sql); };
    for (const auto& [sql, type] : std::vector<std::pair<const char*, const char*>>{
             {"select nvl(email, 'none') from staff", "1/60"},
             {"select nvl(grade, 'unknown') from staff", "1/7"},
             {"select upper(grade) from staff", "96/3"},
             {"select lower(email) from staff", "1/60"},
             {"select trim(full_name) from staff", "1/40"},
         })
        EXPECT_EQ(typeOf(sql), type) << sql;
    check({
        {"select column_name, data_type, data_length from user_tab_columns where table_name = 'STAFF_COPY' "
         "order by column_id",
         "UG|CHAR|3;LE|VARCHAR2|60;NF|VARCHAR2|40;TG|VARCHAR2|3;LF|VARCHAR2|40;RF|VARCHAR2|40;SE|VARCHAR2|60;"
         "UT|VARCHAR2|40;NE|VARCHAR2|60;NG|VARCHAR2|3;NU|VARCHAR2|7;NB|NUMBER|22"},
        // the values are the functions' own
        {"select ug || '#', ne, ng || '#', nu, nb from staff_copy order by se nulls first, ug",
         "A1 #|none|A1 #|A1 |12.35;#|none|X#|unknown|0;C  #|JOHN.SMITH@ACME.COM|C  #|C  |0;"
         "B  #|jane.doe@acme|B  #|B  |0;A1 #|john.smith@acme.com|A1 #|A1 |.5"},
    });
}

// MIN, MAX (also with KEEP or OVER) and the value functions LAG, LEAD, FIRST_VALUE and
// LAST_VALUE give back one of their values: a text column's own type and length.
TEST_F(HrReports, ValueFunctionsKeepTheColumnsType)
{
    runAll({"create table staff_values as select max(grade) over () mg, lag(email, 1, 'none') over (order by id) le, "
            "first_value(full_name) over (order by id) fv, lead(grade) over (order by id) ng from staff",
        "create table staff_keep as select min(email) keep (dense_rank first order by id) ke, max(grade) xg from staff"});
    EXPECT_EQ(describedFirstColumn(s, "select lag(email) over (order by id) from staff"), "1/60");
    check({
        {"select column_name, data_type, data_length from user_tab_columns where table_name = 'STAFF_VALUES' "
         "order by column_id",
            "MG|CHAR|3;LE|VARCHAR2|60;FV|VARCHAR2|40;NG|CHAR|3"},
        {"select column_name, data_type, data_length from user_tab_columns where table_name = 'STAFF_KEEP' "
         "order by column_id",
            "KE|VARCHAR2|60;XG|CHAR|3"},
    });
}
