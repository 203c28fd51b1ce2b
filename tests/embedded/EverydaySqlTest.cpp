// Everyday report SQL on the demo company schema, judged through the client: each case is a
// statement and the answer Oracle gives for it (the rows as text, "rows:n" for DML, or the
// error). The test prints the share answered as Oracle does and lists the others; it fails
// only for the cases marked as ones the engine must answer.
#include "OciRows.h"

#include <cstdlib>
#include <iostream>

using namespace octest;

namespace {

// One statement with its expected answer. An aggregate, so that the table below can be written as
// plain brace lists; the order of the fields is the order of the values in each entry, and a new
// field belongs at the end with a default, or the existing entries would change meaning or stop
// compiling.
struct Case {
    // Handed to the client as it stands, so a semicolon at the end is part of the statement: the
    // one case that ends in a semicolon expects ORA-00911 for it.
    const char* sql;
    // Compared as a whole with what answer gives. Columns are joined by '|' and rows by ';', so
    // "10|1;20|5" is two rows of two columns. A null is empty text: the departments ordered by
    // location end in a bare ';' because the sixth row is the null one, and start with it under
    // "nulls first". Thus "" stands both for a single null (nullif(1, 1)) and for a query without
    // rows (the minus case). A lone "rows:" is a marker that the test replaces by a count taken at
    // run time.
    const char* oracle;
    // The default lets an entry leave out its third value: a mismatch there is counted and listed
    // but does not fail the test. Set it when the engine's answer must not be lost again; set on a
    // case that is still answered otherwise, it turns the test red.
    bool must = false;
};

// Short enough to close a table entry without widening it. An entry without it keeps the default
// of Case::must, so there is no counterpart for false.
constexpr bool M = true;

// Formats as Oracle's defaults give them: numbers as the shortest text (".5"), dates DD-MON-RR,
// ascending order with NULLs last, descending with NULLs first.
const Case kCases[] = {
    // plain queries and aggregates
    {"select count(*) from employees", "20"},
    {"select sum(salary) from employees", "114300"},
    {"select max(salary), min(salary) from employees", "12000|3600"},
    {"select avg(salary) from employees", "5715"},
    {"select avg(salary) from employees where dept_id = 20", "5220"},
    {"select dept_id, count(*) from employees group by dept_id order by dept_id", "10|1;20|5;30|6;40|4;50|3;60|1"},
    {"select dept_id, sum(salary) from employees group by dept_id having sum(salary) > 20000 order by 1",
     "20|26100;30|35100"},
    {"select count(commission_pct) from employees", "4"},
    {"select count(distinct job_title) from employees", "12"},
    {"select distinct dept_id from employees where dept_id < 30 order by 1", "10;20"},
    {"select last_name from employees where emp_id = 100", "Lindqvist"},
    {"select emp_id from employees where manager_id is null", "100"},
    {"select count(*) from employees where commission_pct is null", "16"},
    {"select count(*) from employees where dept_id in (10, 60)", "2"},
    {"select count(*) from employees where salary between 4000 and 5000", "7"},
    {"select count(*) from employees where last_name like 'B%'", "2"},
    {"select count(*) from employees e where e.dept_id = 20 and e.commission_pct > .11", "2"},
    {"select to_char(hire_date, 'YYYY') y, count(*) from employees where hire_date < date '2014-01-01' "
     "group by to_char(hire_date, 'YYYY') order by 1",
     "2010|1;2012|1;2013|1"},
    {"select count(*) from employees where hire_date >= date '2020-01-01'", "7"},
    {"select count(*) from products", "16"},
    {"select category, count(*) from products group by category order by 1",
     "Hardware|6;Service|3;Software|4;Supplies|3"},
    {"select max(list_price) from products", "2890"},
    {"select name from products where list_price = (select min(list_price) from products)", "Printer Paper A4"},
    {"select sum(list_price) from products where category = 'Supplies'", "92.48"},
    {"select count(*) from products where category in ('Hardware', 'Service')", "9"},
    {"select count(*) from customers", "24"},
    {"select count(*) from customers where city is null", "1"},
    {"select count(distinct country) from customers", "19"},
    {"select country, count(*) from customers group by country having count(*) > 1 order by 1",
     "Austria|2;France|2;Germany|3;United Kingdom|2"},
    {"select credit_limit from customers where customer_id in (1, 2) order by 1", "3300;4700"},
    {"select to_char(order_date, 'YYYY'), count(*) from orders group by to_char(order_date, 'YYYY') order by 1",
     "2023|80;2024|80"},
    {"select count(*) from orders where status = 'NEW' and order_date < date '2024-11-01'", "0"},
    {"select count(*) from orders where status not in ('NEW', 'SHIPPED', 'INVOICED', 'CANCELLED')", "0"},
    {"select count(*) from orders o where o.customer_id not in (select customer_id from customers)", "0"},
    {"select case when (select count(*) from order_lines) = (select count(*) from order_lines l join products p "
     "on p.product_id = l.product_id) then 'ok' end from dual",
     "ok"},
    {"select count(*) from staff", "20"},

    // text functions
    {"select first_name || ' ' || last_name from employees where emp_id = 101", "Jürgen Weiß"},
    {"select upper(last_name) from employees where emp_id = 103", "KIERKEGAARD"},
    {"select lower(job_title) from employees where emp_id = 100", "president"},
    {"select initcap('hello world') from dual", "Hello World"},
    {"select length(last_name) from employees where emp_id = 103", "11"},
    {"select substr(last_name, 1, 3) from employees where emp_id = 103", "Kie"},
    {"select substr('hello', -3) from dual", "llo"},
    {"select instr('banana', 'an', 1, 2) from dual", "4"},
    {"select instr('hello', 'z') from dual", "0"},
    {"select lpad('7', 3, '0') from dual", "007"},
    {"select rpad('ab', 5, '*') from dual", "ab***"},
    {"select trim('  x  ') from dual", "x"},
    {"select ltrim('xxa', 'x') from dual", "a"},
    {"select replace('a-b-c', '-', '') from dual", "abc"},
    {"select translate('abc', 'ab', 'xy') from dual", "xyc"},
    {"select concat('a', 'b') from dual", "ab"},
    {"select ascii('A'), chr(66) from dual", "65|B"},
    {"select 'a' || null || 'b' from dual", "ab"},
    {"select length('') from dual", ""},
    {"select nvl(commission_pct, 0) from employees where emp_id = 100", "0"},
    {"select nvl2(commission_pct, 'yes', 'no') from employees where emp_id = 110", "yes"},
    {"select decode(dept_id, 10, 'Mgmt', 20, 'Sales', 'Other') from employees where emp_id = 101", "Sales"},
    {"select case when salary > 10000 then 'high' else 'normal' end from employees where emp_id = 100", "high"},
    {"select coalesce(null, null, 3) from dual", "3"},
    {"select nullif(1, 1) from dual", ""},
    {"select listagg(last_name, ',') within group (order by last_name) from employees where dept_id = 50",
     "Dubois,Ivanov,Žukauskienė"},
    {"select count(*) from employees where regexp_like(email, '^EMP1[0-9]{2}@')", "20"},
    {"select regexp_substr('2024-05-17', '[0-9]+', 1, 2) from dual", "05"},

    // numbers
    {"select 1 + 1 from dual", "2"},
    {"select 7 * 6 from dual", "42"},
    {"select -5 + 2 from dual", "-3"},
    {"select 10 / 4 from dual", "2.5"},
    {"select 0.1 + 0.2 from dual", ".3"},
    {"select 2.50 from dual", "2.5"},
    {"select round(1234.5678, 2) from dual", "1234.57"},
    {"select trunc(1234.5678, -2) from dual", "1200"},
    {"select mod(17, 5) from dual", "2"},
    {"select ceil(4.1), floor(4.9) from dual", "5|4"},
    {"select abs(-3), sign(-5) from dual", "3|-1"},
    {"select power(2, 10), sqrt(16) from dual", "1024|4"},
    {"select greatest(3, 7, 5), least(3, 7, 5) from dual", "7|3"},
    {"select to_number('12.5') * 2 from dual", "25"},
    {"select to_char(1234.5, '9,999.99') from dual", " 1,234.50"},
    {"select to_char(0.5, '0.00') from dual", " 0.50"},
    {"select to_char(12, 'FM999') from dual", "12"},
    {"select to_char(5, '000') from dual", " 005"},
    {"select to_char(0.5) from dual", ".5"},
    {"select remainder(11, 4) from dual", "-1"},
    {"select cast(3.14159 as number(5,2)) from dual", "3.14", M},
    {"select cast(2.5 as number(3)) from dual", "3", M},
    {"select cast(-2.5 as number(3)) from dual", "-3", M},
    {"select cast(1234.5 as number(5,-2)) from dual", "1200", M},
    {"select cast(12345.6 as number(4,1)) from dual", "ORA-01438", M},
    {"select cast('42' as number) + 1 from dual", "43"},
    {"select cast(salary as varchar2(10)) from employees where emp_id = 100", "12000"},

    // dates
    {"select hire_date from employees where emp_id = 100", "01-MAR-10"},
    {"select to_char(hire_date, 'YYYY-MM-DD') from employees where emp_id = 100", "2010-03-01"},
    {"select to_char(hire_date, 'DD.MM.YYYY') from employees where emp_id = 122", "29.02.2020"},
    {"select to_char(to_date('2024-01-31', 'YYYY-MM-DD') + 1, 'YYYY-MM-DD') from dual", "2024-02-01"},
    {"select to_char(add_months(date '2024-01-31', 1), 'YYYY-MM-DD') from dual", "2024-02-29"},
    {"select months_between(date '2024-03-01', date '2024-01-01') from dual", "2"},
    {"select to_char(last_day(date '2023-02-10'), 'DD') from dual", "28"},
    {"select extract(year from hire_date) from employees where emp_id = 104", "2015"},
    {"select date '2024-03-01' - date '2024-02-01' from dual", "29"},
    {"select to_char(trunc(date '2024-05-17', 'MM'), 'YYYY-MM-DD') from dual", "2024-05-01"},
    {"select to_char(date '2024-02-29' + 365, 'YYYY-MM-DD') from dual", "2025-02-28"},
    {"select to_char(next_day(date '2024-01-01', 'MONDAY'), 'YYYY-MM-DD') from dual", "2024-01-08"},
    {"select to_char(date '2024-01-01', 'fmDAY') from dual", "MONDAY"},
    {"select to_char(date '2024-01-01', 'Mon DD, YYYY') from dual", "Jan 01, 2024"},
    {"select to_char(date '2024-07-04', 'Q'), to_char(date '2024-12-31', 'DDD') from dual", "3|366"},
    {"select to_char(to_date('2024-03-05 14:07:09', 'YYYY-MM-DD HH24:MI:SS'), 'HH:MI:SS AM') from dual",
     "02:07:09 PM"},
    {"select to_char(trunc(to_date('2024-03-05 14:07', 'YYYY-MM-DD HH24:MI')), 'HH24:MI') from dual", "00:00"},
    {"select to_char(round(date '2024-03-16', 'MM'), 'YYYY-MM-DD') from dual", "2024-04-01"},
    {"select to_char(date '2024-01-31' + interval '1' day, 'YYYY-MM-DD') from dual", "2024-02-01"},
    {"select 'Hired: ' || hire_date from employees where emp_id = 100", "Hired: 01-MAR-10", M},
    {"select cast(date '2024-01-02' as varchar2(20)) from dual", "02-JAN-24", M},
    {"select count(*) from employees where hire_date = '01-MAR-10'", "1", M},

    // joins and subqueries
    {"select d.name from employees e join departments d on d.dept_id = e.dept_id where e.emp_id = 150", "Research"},
    {"select d.name from employees e, departments d where d.dept_id = e.dept_id and e.emp_id = 130", "Support"},
    {"select count(*) from departments d, employees e where e.dept_id(+) = d.dept_id", "20"},
    {"select d.name, count(e.emp_id) from departments d left join employees e on e.dept_id = d.dept_id "
     "group by d.name order by d.name",
     "Development|6;Finance|3;Management|1;Research|1;Sales|5;Support|4"},
    {"select m.last_name from employees e join employees m on m.emp_id = e.manager_id where e.emp_id = 122", "Nowak"},
    {"select last_name from employees where salary = (select max(salary) from employees)", "Lindqvist"},
    {"select count(*) from employees where dept_id in (select dept_id from departments where location = 'Zürich')",
     "4"},
    {"select count(*) from departments d where exists (select 1 from employees e where e.dept_id = d.dept_id "
     "and e.salary > 9000)",
     "2"},
    {"select count(*) from employees e where not exists (select 1 from employees r where r.manager_id = e.emp_id)",
     "14"},
    {"select count(*) from employees e where salary > (select avg(salary) from employees x where x.dept_id = e.dept_id)",
     "5"},
    {"select max(total) from (select dept_id, sum(salary) total from employees group by dept_id)", "35100"},
    {"with t as (select dept_id, count(*) n from employees group by dept_id) select max(n) from t", "6"},
    {"select 1 from dual union select 2 from dual order by 1", "1;2"},
    {"select count(*) from (select dept_id from employees union all select dept_id from departments)", "26"},
    {"select dept_id from departments minus select dept_id from employees", ""},
    {"select count(*) from (select dept_id from departments intersect select dept_id from employees "
     "where salary > 7000)",
     "4"},
    {"select location from departments order by location", "Göteborg;Kraków;München;Zürich;Zürich;"},
    {"select location from departments order by location nulls first", ";Göteborg;Kraków;München;Zürich;Zürich"},
    {"select location from departments order by location desc", ";Zürich;Zürich;München;Kraków;Göteborg"},

    // comparisons with ANY, SOME and ALL of a subquery
    {"select count(*) from employees where salary > any (select salary from employees where dept_id = 40)", "19", M},
    {"select count(*) from employees where salary > all (select salary from employees where dept_id = 20)", "1", M},
    {"select count(*) from employees where salary = some (select salary from employees where dept_id = 50)", "3", M},
    {"select count(*) from employees where salary < all (select salary from employees where dept_id = 30)", "6", M},
    {"select count(*) from employees where salary > all (select salary from employees where dept_id = 99)", "20", M},
    {"select count(*) from employees where salary > any (select salary from employees where dept_id = 99)", "0", M},
    {"select count(*) from employees where dept_id <> all (select dept_id from departments where dept_id > 40)", "16",
     M},
    {"select count(*) from employees where salary >= all (select salary from employees)", "1", M},
    {"select count(*) from employees e where salary >= all (select salary from employees x "
     "where x.dept_id = e.dept_id)",
     "6", M},
    {"select count(*) from employees where salary > all (select commission_pct from employees)", "0", M},
    {"select count(*) from employees where salary > any (select commission_pct from employees)", "20", M},
    {"select count(*) from employees where not (salary < all (select salary from employees where dept_id = 60))",
     "7", M},
    {"select count(*) from employees where dept_id = any (10, 20)", "6"},

    // ROWNUM and row limits
    {"select count(*) from employees where rownum <= 5", "5", M},
    {"select count(*) from employees where rownum < 3", "2", M},
    {"select count(*) from employees where rownum > 1", "0", M},
    {"select count(*) from employees where rownum = 2", "0", M},
    {"select count(*) from employees where rownum >= 1", "20", M},
    {"select count(*) from employees where rownum <> 1", "0", M},
    {"select count(*) from employees where rownum between 2 and 3", "0", M},
    {"select count(*) from employees where 3 > rownum", "2", M},
    {"select count(*) from employees where rownum < 0", "0", M},
    {"select count(*) from employees where rownum <= 2.5", "2", M},
    {"select count(*) from employees where rownum > 0 and rownum < 4", "3", M},
    {"select count(*) from employees where rownum <> 3", "2", M},
    {"select emp_id from (select emp_id from employees order by salary desc) where rownum = 1", "100", M},
    {"select rownum, emp_id from (select emp_id from employees order by emp_id) where rownum <= 2", "1|100;2|101"},
    {"select emp_id from employees order by salary desc fetch first 2 rows only", "100;101"},
    {"select emp_id from employees order by emp_id offset 18 rows", "141;150"},

    // analytic and grouping
    {"select emp_id, rank() over (order by salary desc) from employees where dept_id = 30 order by 2",
     "102|1;120|2;121|3;123|4;122|5;124|6"},
    {"select count(*) from (select row_number() over (partition by dept_id order by salary desc) rn from employees) "
     "where rn = 1",
     "6"},
    {"select sum(salary) over () from employees where emp_id = 100", "12000"},
    {"select lag(salary) over (order by emp_id) from employees where emp_id = 100", ""},
    {"select ratio_to_report(salary) over () from employees where dept_id = 10", "1"},
    {"select dept_id, sum(salary) from employees where dept_id in (10, 60) group by rollup(dept_id) order by dept_id",
     "10|12000;60|6100;|18100"},

    // hierarchies
    {"select count(*) from employees start with emp_id = 102 connect by prior emp_id = manager_id", "6"},
    {"select max(level) from employees start with manager_id is null connect by prior emp_id = manager_id", "4"},
    {"select sys_connect_by_path(emp_id, '/') from employees where emp_id = 122 start with emp_id = 100 "
     "connect by prior emp_id = manager_id",
     "/100/102/120/122"},

    // the demo's views
    {"select full_name from emp_details where emp_id = 100", "Helena Lindqvist", M},
    {"select manager_name, department from emp_details where emp_id = 122", "Łukasz Nowak|Development", M},
    {"select department, count(*) from emp_details group by department order by 1",
     "Development|6;Finance|3;Management|1;Research|1;Sales|5;Support|4", M},
    {"select count(*) from emp_details where commission_pct = 0", "16", M},
    {"select count(*), min(order_id), max(order_id) from order_totals", "160|1001|1160", M},
    {"select count(distinct order_month) from order_totals", "24", M},
    {"select count(*) from order_totals where order_month = to_char(order_date, 'YYYY-MM')", "160", M},
    {"select count(*) from order_totals t where t.total <> (select sum(l.quantity * l.unit_price) from order_lines l "
     "where l.order_id = t.order_id)",
     "0", M},
    {"select substr(min(order_month), 1, 4), substr(max(order_month), 1, 4) from order_totals", "2023|2024", M},
    {"select sum(n) from (select status, count(*) n from order_totals group by status)", "160", M},
    {"select count(*) from (select e.full_name, count(o.order_id) from emp_details e left join orders o "
     "on o.sales_rep_id = e.emp_id where e.job_title = 'Sales Representative' group by e.full_name)",
     "4", M},
    {"select count(*) from (select country, sum(total) from order_totals group by country "
     "order by 2 desc fetch first 3 rows only)",
     "3", M},
    {"select count(*) from emp_details where upper(department) = 'SALES' and hire_date < sysdate", "5", M},

    // SELECT without FROM, quoted identifiers
    {"select 1", "ORA-00923", M},
    {"select sysdate", "ORA-00923", M},
    {"select 1 + 2 where 1 = 1", "ORA-00923", M},
    {"select \"EMP_ID\" from employees where emp_id = 100", "100", M},
    {"select \"emp_id\" from employees where emp_id = 100", "ORA-00904", M},
    {"select count(*) from \"EMPLOYEES\"", "20", M},
    {"select count(*) from \"employees\"", "ORA-00942", M},
    {"select e.\"Salary\" from employees e", "ORA-00904", M},

    // DML (rolled back after each case); table aliases in UPDATE and DELETE
    {"update employees e set e.salary = e.salary + 1 where e.dept_id = 60", "rows:1", M},
    {"update employees e set salary = (select max(salary) from employees x where x.dept_id = e.dept_id) "
     "where e.emp_id = 132",
     "rows:1", M},
    {"delete from order_lines l where l.order_id = 1001 and l.line_no = 1", "rows:1", M},
    {"delete from employees e where e.emp_id = 999", "rows:0", M},
    {"delete order_lines l where l.order_id = 1001", "rows:" /* the lines of order 1001, checked below */},
    {"update employees set salary = salary * 1.1 where dept_id = 40", "rows:4"},
    {"insert into departments (dept_id, name) values (70, 'Legal')", "rows:1"},
    {"insert into departments (dept_id, name) select 80, 'Copy' from dual", "rows:1"},
    {"insert into departments d (d.dept_id, d.name) values (71, 'Aliased')", "rows:1"},
    {"insert into departments d (d.dept_id, name) select 81, 'Copy' from dual", "rows:1"},
    {"insert into departments values (10, 'Dup', null)", "ORA-00001"},
    {"insert into employees (emp_id, last_name, email, hire_date, job_title, salary) "
     "values (999, 'X', 'x@example.com', sysdate, 'T', -1)",
     "ORA-02290"},
    {"insert into orders (order_id, customer_id, order_date) values (9999, 999, sysdate)", "ORA-02291"},
    {"delete from departments where dept_id = 10", "ORA-02292"},
    {"insert into departments (dept_id) values (90)", "ORA-01400"},
    {"insert into departments values (91, 'Few')", "ORA-00947"},
    {"insert into departments (dept_id, name) values (92)", "ORA-00947"},
    {"insert into departments (dept_id) values (93, 'Many')", "ORA-00913"},
    {"insert into departments values (94, 'Many', 'Oslo', 4)", "ORA-00913"},
    {"update departments set name = rpad('x', 31, 'x') where dept_id = 10", "ORA-12899"},

    // the dictionary and the session
    {"select user from dual", "DEMO"},
    {"select count(*) from user_tables", "6"},
    {"select view_name from user_views order by 1", "EMP_DETAILS;ORDER_TOTALS"},
    {"select column_name from user_tab_columns where table_name = 'DEPARTMENTS' order by column_id",
     "DEPT_ID;NAME;LOCATION"},
    {"select sequence_name from user_sequences", "ORDER_SEQ"},
    {"select comments from user_tab_comments where table_name = 'DEPARTMENTS'", "Departments of the company"},
    {"select synonym_name from user_synonyms", "STAFF"},
    {"select constraint_name from user_constraints where table_name = 'DEPARTMENTS' and constraint_type = 'P'",
     "DEPARTMENTS_PK"},
    {"select order_seq.currval from dual", "ORA-08002"},

    // errors a report writer meets
    {"select nosuch from employees", "ORA-00904"},
    {"select * from nosuch", "ORA-00942"},
    {"select count(*) from employees where", "ORA-00936", M},
    {"select emp_id, count(*) from employees", "ORA-00937", M},
    {"select emp_id from employees group by dept_id", "ORA-00979", M},
    {"select to_number('abc') from dual", "ORA-01722"},
    {"select 1 / 0 from dual", "ORA-01476"},
    {"select to_date('2024-13-01', 'YYYY-MM-DD') from dual", "ORA-01843"},
    {"selec 1 from dual", "ORA-00900"},
    {"select (select emp_id from employees) from dual", "ORA-01427", M},
    {"select 'abc from dual", "ORA-01756"},
    {"select sum(last_name) from employees", "ORA-01722", M},
    {"select emp_id from employees where emp_id = 100;", "ORA-00911"},
};

// One answer through the client: rows of a query, the row count of DML, or the error.
std::string answer(Session& s, const std::string& sql)
{
    // Made only to learn what kind of statement this is, and then used to run it if it is not a
    // query. OCI knows the type once a statement is prepared, so nothing has to be executed before
    // the branch below.
    Stmt probe(s, sql);
    // Queries go out here and are run by rows from their text, not through probe. They skip the
    // rollback at the end, having changed no rows. An error case among the queries, such as
    // ORA-00942 for an unknown table, is therefore answered by what rows returns and not by the
    // formatting further down.
    if (probe.attrUb2(OCI_ATTR_STMT_TYPE) == OCI_STMT_SELECT)
        return rows(s, sql);
    // The result is kept, not asserted: for many cases the failure is the expected answer, such as
    // ORA-00001 for the second department 10 or ORA-02292 for deleting a department that still has
    // employees.
    const sword rc = probe.execute(1);
    std::string r;
    // OCI_SUCCESS_WITH_INFO means that the statement did its work and a message came with it.
    // Taken as a failure, it would hide the row count behind an error code.
    if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO) {
        // The count is read from the handle that ran the statement, before the rollback undoes the
        // work. DML that finds no row is still a success: the delete of employee 999 gives
        // "rows:0", not an error.
        r = "rows:" + std::to_string(probe.attrUb4(OCI_ATTR_ROW_COUNT));
    } else {
        // "ORA-" takes 4 characters, the usual code 5 and the closing zero 1, which makes 10. Even
        // the longest 32-bit number, 11 characters with its sign, just fits: 4 + 11 + 1 = 16.
        char code[16];
        // Oracle writes its codes with at least five digits, hence the zero padding: 1 becomes
        // ORA-00001 and 1400 becomes ORA-01400, while 12899 stays as it is. Without it the codes
        // below 10000 would not match the table. The code is fetched before the rollback, because
        // that call reports through the session's error handle too.
        std::snprintf(code, sizeof code, "ORA-%05d", s.errorCode());
        r = code;
    }
    api().OCITransRollback(s.svc, s.err, OCI_DEFAULT);
    return r;
}

} // namespace

// Logs on to a demo database in a new temporary folder, then sends the table through answer in one
// session. The steps before the loop have an order: the folder's variable must be set before the
// logon, and the lines of order 1001 must be counted before the cases run, since their number is
// the expected answer of one of them. The loop only collects; the share and the list are printed
// once it has ended.
TEST(EverydaySql, AnsweredAsOracleDoes)
{
    // Declared before the session on purpose of lifetime: locals are destroyed in reverse order,
    // so the session goes first and the folder with the database is removed after it. Swapping the
    // two would take the files away under a live session.
    QTemporaryDir dir;
    // A path inside the new, still empty temporary folder, so it does not exist yet at this point.
    // The test does not create it, and no demo data left by an earlier run can be found there.
    const std::string folder = dir.path().toStdString() + "/demo-db";
    // The last argument makes it replace a value the environment already has, so a demo folder set
    // by whoever runs the tests is neither read nor changed. setenv copies the string. The
    // variable belongs to the whole process, which is why it is set only for the logon.
    setenv("QZDB_DEMO_DIR", folder.c_str(), 1);
    Session s;
    // The third argument is the name DEMO, where a test with its own database passes a path. The
    // user matters to the table as well: "select user from dual" expects DEMO, and the user_ views
    // are expected to list the demo's objects. The result is held in rc so that the environment
    // can be put in order before it is judged.
    const sword rc = s.logon("demo", "secret", "DEMO");
    // Must come before the assertion below: a failed ASSERT_EQ returns from the test at once, and
    // the variable would stay set for the tests that run later in the same process.
    unsetenv("QZDB_DEMO_DIR");
    // Fatal, unlike the checks in the loop: without a session no case could be answered, and the
    // report would be a long list of the same failure.
    ASSERT_EQ(rc, OCI_SUCCESS) << s.errorText();
    // the one case whose count depends on the generated lines
    const std::string linesOf1001 = "rows:" + s.scalar("select count(*) from order_lines where order_id = 1001");
    // the demo's tables keep their values to their types like any other
    EXPECT_EQ(answer(s, "update departments set name = rpad('x', 31, 'x')"), "ORA-12899");

    // Counts the matches of marked and unmarked cases alike, so the printed share speaks for the
    // whole table and not just for the cases that can fail the test.
    size_t same = 0;
    std::string others;
    // The cases share one session and run in table order. Rows are restored after each DML, but
    // other session state is not: order_seq.currval expects ORA-08002, which holds only while no
    // case before it has called nextval. A new case that draws from the sequence belongs after
    // that one.
    for (const Case& c : kCases) {
        // The marker is matched as a whole, so "rows:1" and "rows:0" are left alone and only the
        // bare "rows:" is replaced. If order 1001 had 3 lines, "rows:3" would be expected. The
        // first std::string is needed: comparing the char pointer with the literal would compare
        // addresses, not text.
        const std::string oracle = std::string(c.oracle) == "rows:" ? linesOf1001 : std::string(c.oracle);
        const std::string got = answer(s, c.sql);
        // An exact comparison, byte for byte: spaces count (to_char(5, '000') gives " 005" with
        // room for the sign), accented names must arrive in the encoding of this source, and rows
        // must come in the listed order. A case that expects several rows therefore needs an order
        // by, in the statement or in the subquery it reads from.
        if (got == oracle) {
            ++same;
            continue;
        }
        // Marked and unmarked mismatches go into the same list, with the statement and both
        // answers, so that the printed report is complete without the failure messages.
        others += std::string(c.must ? "  [must] " : "  ") + c.sql + "\n      Oracle: " + oracle + "\n      here:   "
                  + got + "\n";
        // Reached only after a mismatch, so asking that must be false fails the test for marked
        // cases and passes quietly for the others. EXPECT rather than ASSERT lets the loop go on:
        // one wrong answer does not hide those after it.
        EXPECT_FALSE(c.must) << c.sql << "\n  Oracle: " << oracle << "\n  here:   " << got;
    }
    // Taken from the array itself, so cases can be added or removed without keeping a number in
    // step. The table is not empty, hence the division below has a divisor.
    const size_t total = std::size(kCases);
    // Whole tenths of a percent are worked out in integers, then divided by 10.0 for the one
    // decimal. For 299 of 300, 299 * 1000 / 300 is 996, printed as 99.6. The multiplication has to
    // come first, as 299 / 300 would be 0. The cut goes downwards, so 100 appears only when every
    // case matched.
    std::cout << "Everyday SQL answered as Oracle does: " << same << " of " << total << " ("
              << (same * 1000 / total) / 10.0 << " %)\n";
    // When everything matched there is nothing to list, and the heading is left out too. The list
    // goes to the standard output, so unmarked cases show up there even though the test passes.
    if (!others.empty())
        std::cout << "Answered otherwise:\n" << others;
}
