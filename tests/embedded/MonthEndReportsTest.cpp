// Month-end and year-to-date report statements over the demo's employees: the text literals
// such reports write for their date ranges, and the old-style outer joins of their lists.

#include "DemoRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace octest;

namespace {

using MonthEndReports = DemoReportRows;

} // namespace

// A text literal where a DATE is wanted is character data, read by NLS_DATE_FORMAT
// (DD-MON-RR) alone, wherever it stands: compared with a column, a DATE literal or a date
// function's result (=, BETWEEN, IN, CASE), or given to a function of dates or a CAST. Text
// written as the engine keeps its dates is no such date (ORA-01843, as TO_DATE with the same
// format answers).
TEST_F(MonthEndReports, TextLiteralsMeetDatesInTheSessionFormat)
{
    check({
        {"select count(*) from employees where hire_date = '29-FEB-20'", "1"},
        {"select count(*) from employees where hire_date = '2020-02-29'", "ORA-01843"},
        {"select count(*) from employees where hire_date in ('29-FEB-20', '31-MAR-23')", "2"},
        {"select count(*) from employees where hire_date in ('2020-02-29')", "ORA-01843"},
        {"select count(*) from employees where hire_date between '01-JAN-2020' and '31-DEC-2020'", "1"},
        {"select count(*) from employees where add_months(hire_date, 12) > '01-JAN-24'", "2"},
        {"select count(*) from dual where date '2024-01-01' < '01-FEB-24'", "1"},
        {"select count(*) from dual where '01-FEB-24' > date '2024-01-01'", "1"},
        {"select count(*) from dual where date '2024-01-01' between '01-DEC-23' and '01-FEB-24'", "1"},
        {"select count(*) from dual where date '2024-01-01' in ('01-JAN-24', '02-JAN-24')", "1"},
        {"select count(*) from dual where date '2024-01-01' = '2024-01-01'", "ORA-01843"},
        {"select count(*) from dual where timestamp '2024-01-01 10:00:00' < '01-FEB-24 10.00.00.000000 AM'", "1"},
        {"select case when date '2024-01-01' < '01-FEB-24' then 'before' else 'after' end from dual", "before"},
        {"select add_months('31-JAN-24', 1), last_day('10-FEB-24'), months_between('31-MAR-24', '29-FEB-24'), "
         "next_day('17-MAY-24', 'MON') from dual",
            "29-FEB-24|29-FEB-24|1|20-MAY-24"},
        {"select cast('31-JAN-24' as date), to_date('29-FEB-24') + 1, to_timestamp('31-JAN-24') from dual",
            "31-JAN-24|01-MAR-24|31-JAN-24 12.00.00.000000000 AM"},
        {"select add_months('2024-01-31', 1) from dual", "ORA-01843"},
        {"select last_day('2024-01-31') from dual", "ORA-01843"},
        {"select months_between(date '2024-03-31', '2024-02-29') from dual", "ORA-01843"},
        {"select to_date('2024-01-31') from dual", "ORA-01843"},
        {"select to_timestamp('2024-01-31') from dual", "ORA-01843"},
        {"select cast('2024-01-31' as date) from dual", "ORA-01843"},
        // a format given reads the text by that format
        {"select to_date('2024-01-31', 'YYYY-MM-DD') from dual", "31-JAN-24"},
        // a character column's text is compared as text
        {"select count(*) from employees where to_char(hire_date) = '29-FEB-20'", "1"},
    });
}

// The outer join operator: on one side of a comparison only (ORA-01468), and never in a query
// block that joins with the JOIN syntax (ORA-25156).
TEST_F(MonthEndReports, OuterJoinOperatorWhereOracleRefusesIt)
{
    check({
        {"select count(*) from departments d, employees e where e.dept_id(+) = d.dept_id(+)", "ORA-01468"},
        {"select count(*) from departments d left join employees e on e.dept_id = d.dept_id where e.salary(+) > 100",
            "ORA-25156"},
        {"select count(*) from departments d join employees e on e.dept_id = d.dept_id, employees m where "
         "m.emp_id(+) = e.manager_id",
            "ORA-25156"},
        {"select d.name, count(e.emp_id) from departments d, employees e where e.dept_id(+) = d.dept_id and "
         "e.salary(+) > 7000 group by d.name order by d.name",
            "Development|1;Finance|1;Management|1;Research|0;Sales|1;Support|0"},
        {"select d.name, e.last_name from departments d, employees e where d.dept_id = e.dept_id(+) and "
         "e.job_title(+) = 'Tester' order by d.dept_id",
            "Management|;Sales|;Development|Ærøe;Support|;Finance|;Research|"},
    });
}

// A text bind compared with a date that a function gives (TRUNC, ADD_MONTHS, LAST_DAY), on
// either side or as a bound of BETWEEN, is read as a date in NLS_DATE_FORMAT, as one compared
// with a DATE column is.
TEST_F(MonthEndReports, TextBindsMeetDatesOfFunctions)
{
    const struct {
        const char* sql;
        std::vector<std::string> binds;
        const char* expected;
    } cases[] = {
        {"select count(*) from employees where trunc(hire_date, 'YYYY') = :v1", {"01-JAN-21"}, "2"},
        {"select count(*) from employees where add_months(hire_date, 12) > :v1", {"01-JAN-24"}, "2"},
        {"select count(*) from employees where :v1 > trunc(hire_date, 'YYYY')", {"01-JAN-13"}, "2"},
        {"select count(*) from employees where trunc(hire_date, 'Q') between :v1 and :v2", {"01-JAN-21", "01-JUL-21"},
            "2"},
        {"select count(*) from employees where :v1 between trunc(hire_date, 'MM') and last_day(hire_date)",
            {"15-FEB-20"}, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(s, c.sql, c.binds), c.expected) << c.sql;
}

// The default of LAG and LEAD is of the type of their value: a text default of a NUMBER is
// converted to one (ORA-01722 when it is none), of a DATE read in NLS_DATE_FORMAT; a number
// default of a text is its text.
TEST_F(MonthEndReports, LagAndLeadDefaultsTakeTheValuesType)
{
    check({
        {"select lag(salary, 1, 'none') over (order by emp_id) from employees where dept_id = 50", "ORA-01722"},
        {"select lag(salary, 1, '0') over (order by emp_id) + 1 from employees where dept_id = 50 order by emp_id",
            "1;7501;4801"},
        {"select to_char(lead(hire_date, 1, '31-DEC-99') over (order by hire_date), 'YYYY-MM-DD') from employees "
         "where dept_id = 50 order by hire_date",
            "2017-03-20;2021-09-09;1999-12-31"},
        {"select lead(hire_date, 1, '2099-12-31') over (order by hire_date) from employees where dept_id = 50",
            "ORA-01843"},
        {"select lag(last_name, 1, 0) over (order by emp_id) || '|' from employees where emp_id = 100", "0|"},
    });
}

// RATIO_TO_REPORT and LISTAGG take only a partition in OVER: an ORDER BY or a window there is
// ORA-30487, not a running value.
TEST_F(MonthEndReports, PartitionOnlyAnalyticsRefuseAnOrder)
{
    check({
        {"select ratio_to_report(salary) over (order by emp_id) from employees", "ORA-30487"},
        {"select listagg(last_name, ',') within group (order by last_name) over (order by emp_id) from employees",
            "ORA-30487"},
        {"select listagg(last_name, ',') within group (order by last_name) over (partition by dept_id rows "
         "unbounded preceding) from employees",
            "ORA-30487"},
        {"select emp_id, round(ratio_to_report(salary) over (partition by dept_id), 3), listagg(emp_id, ',') within "
         "group (order by emp_id) over (partition by dept_id) from employees where dept_id = 50 order by emp_id",
            "104|.444|104,140,141;140|.284|104,140,141;141|.272|104,140,141"},
    });
}

// CHAR keys of different lengths join blank-padded (both are CHAR) in either outer join
// syntax, the (+) on either side; a key trimmed to VARCHAR2 joins unpadded.
TEST_F(MonthEndReports, CharKeysOfOuterJoinsArePaddedInBothSyntaxes)
{
    runAll({
        "create table stock (code char(6), item varchar2(20))",
        "insert into stock values ('A1', 'bolt')",
        "insert into stock values ('A2', 'nut')",
        "insert into stock values ('C10', 'spring')",
        "create table bins (bin_code char(4), label varchar2(10))",
        "insert into bins values ('A1', 'aisle one')",
        "insert into bins values ('C10', 'cold')",
    });
    check({
        {"select s.item, nvl(b.label, '-') from stock s, bins b where s.code = b.bin_code(+) order by s.code",
            "bolt|aisle one;nut|-;spring|cold"},
        {"select s.item, nvl(b.label, '-') from stock s, bins b where b.bin_code(+) = s.code order by s.code",
            "bolt|aisle one;nut|-;spring|cold"},
        {"select s.item, nvl(b.label, '-') from stock s left join bins b on b.bin_code = s.code order by s.code",
            "bolt|aisle one;nut|-;spring|cold"},
        {"select count(b.label) from stock s, bins b where rtrim(s.code) = b.bin_code(+)", "0"},
        // a CHAR literal meets the outer-joined CHAR column blank-padded too
        {"select s.item, b.label from stock s, bins b where s.code = b.bin_code(+) and b.bin_code(+) = 'A1' "
         "order by s.code",
            "bolt|aisle one;nut|;spring|"},
    });
}

// A column marked with the outer join operator meets a text literal or bind as the column
// alone does: a DATE column reads it in NLS_DATE_FORMAT, in a comparison or BETWEEN. The
// marked column may stand in a function's arguments.
TEST_F(MonthEndReports, OuterJoinedColumnsConvertWhatTheyMeet)
{
    check({
        {"select d.name, e.last_name from departments d, employees e where d.dept_id = e.dept_id(+) and "
         "e.hire_date(+) >= '01-JAN-23' order by d.dept_id, e.last_name",
            "Management|;Sales|;Development|Ærøe;Support|Smith;Finance|;Research|"},
        {"select d.name, count(e.emp_id) from departments d, employees e where e.dept_id(+) = d.dept_id and "
         "e.hire_date(+) between '01-JAN-20' and '31-DEC-21' group by d.name order by d.name",
            "Development|1;Finance|1;Management|0;Research|0;Sales|1;Support|0"},
        {"select count(*) from departments d, employees e where e.dept_id(+) = d.dept_id and e.hire_date(+) = "
         "'2020-02-29'",
            "ORA-01843"},
        {"select d.name, count(e.emp_id) from departments d, employees e where e.dept_id(+) = d.dept_id and "
         "nvl(e.commission_pct(+), 0) > 0.11 group by d.name order by d.name",
            "Development|0;Finance|0;Management|0;Research|0;Sales|2;Support|0"},
        {"select d.name, count(e.emp_id) from departments d, employees e where e.dept_id(+) = d.dept_id and "
         "trunc(e.hire_date(+), 'YYYY') = date '2021-01-01' group by d.name order by d.name",
            "Development|0;Finance|1;Management|0;Research|0;Sales|1;Support|0"},
    });
    EXPECT_EQ(rows(s,
                  "select d.name, count(e.emp_id) from departments d, employees e where e.dept_id(+) = d.dept_id "
                  "and e.hire_date(+) > :v1 group by d.name order by d.name",
                  {"01-JAN-23"}),
        "Development|1;Finance|0;Management|0;Research|0;Sales|0;Support|1");
}

// The currency elements C, L and U print where the model puts them: at the end of a model
// that ends with one, after the digits and before a trailing sign.
TEST_F(MonthEndReports, CurrencyElementsPrintWhereTheyStand)
{
    check({
        {"select to_char(1234.5, 'FM9G999G999D00L'), to_char(1234.5, 'FML9G999D00'), to_char(-12, 'FM99C'), "
         "to_char(5, 'FM9U') from dual",
            "1,234.50$|$1,234.50|-12USD|5$"},
        {"select to_char(-1234.5, 'FM9G999D00LMI'), to_char(1234.5, 'FM9G999D00L', 'NLS_CURRENCY=''EUR''') from dual",
            "1,234.50$-|1,234.50EUR"},
    });
}
