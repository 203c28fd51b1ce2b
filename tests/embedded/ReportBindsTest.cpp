// Report queries whose parameters come as binds of the client's own types: numbers, whole
// numbers, dates and texts, each converted by the type of what it meets, as a literal of that
// type would be.

#include "DemoRows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace octest;

namespace {

// A bind of the query: its name, the client type it comes as ('n' NUMBER, 'i' a whole number,
// 'd' DATE as YYYY-MM-DD, 's' text) and its value ("" with 'n', 'i' or 'd' is NULL).
struct BindValue {
    const char* name;
    char kind;
    const char* value;
};

struct BoundCase {
    const char* sql;
    std::vector<BindValue> binds;
    const char* expected;
};

struct ReportBinds : DemoReportRows {
    std::string bound(const BoundCase& c)
    {
        Stmt st(s, c.sql);
        // the buffers stay in place until the statement has run
        std::vector<OCINumber> numbers(c.binds.size());
        std::vector<sb4> ints(c.binds.size());
        std::vector<std::vector<ub1>> dates(c.binds.size(), std::vector<ub1>(7));
        std::vector<std::string> texts(c.binds.size());
        std::vector<sb2> inds(c.binds.size());
        for (size_t i = 0; i < c.binds.size(); ++i) {
            const BindValue& b = c.binds[i];
            const std::string v = b.value;
            inds[i] = v.empty() && b.kind != 's' ? -1 : 0;
            void* p = nullptr;
            sb4 size = 0;
            ub2 dty = 0;
            switch (b.kind) {
            case 'n':
                if (!v.empty())
                    api().OCINumberFromText(s.err, reinterpret_cast<const OraText*>(v.c_str()),
                        static_cast<ub4>(v.size()), nullptr, 0, nullptr, 0, &numbers[i]);
                p = &numbers[i];
                size = sizeof(OCINumber);
                dty = SQLT_VNU;
                break;
            case 'i':
                ints[i] = v.empty() ? 0 : std::atoi(v.c_str());
                p = &ints[i];
                size = sizeof(sb4);
                dty = SQLT_INT;
                break;
            case 'd':
                if (!v.empty()) {
                    const int y = std::atoi(v.substr(0, 4).c_str());
                    dates[i] = {static_cast<ub1>(y / 100 + 100), static_cast<ub1>(y % 100 + 100),
                        static_cast<ub1>(std::atoi(v.substr(5, 2).c_str())),
                        static_cast<ub1>(std::atoi(v.substr(8, 2).c_str())), 1, 1, 1};
                }
                p = dates[i].data();
                size = 7;
                dty = SQLT_DAT;
                break;
            default:
                texts[i] = v;
                p = texts[i].data();
                size = static_cast<sb4>(texts[i].size() + 1);
                dty = SQLT_STR;
            }
            OCIBind* h = nullptr;
            if (api().OCIBindByName(st.h, &h, s.err, reinterpret_cast<const OraText*>(b.name), -1, p, size, dty,
                    &inds[i], nullptr, nullptr, 0, nullptr, OCI_DEFAULT)
                != OCI_SUCCESS)
                return std::string("bind ") + b.name + " refused";
        }
        return rows(st);
    }

    void checkBound(const std::vector<BoundCase>& cases)
    {
        for (const BoundCase& c : cases)
            EXPECT_EQ(bound(c), c.expected) << c.sql;
    }
};

} // namespace

// A DATE bind is a date in every date function and in arithmetic, as a DATE column is; a NULL
// one is NULL.
TEST_F(ReportBinds, DatesAsDates)
{
    checkBound({
        {"select count(*) from employees where hire_date >= :d and hire_date < add_months(:d, 12)",
            {{":d", 'd', "2021-01-01"}}, "2"},
        {"select trunc(:d, 'MM'), last_day(:d), to_char(:d, 'YYYY-\"Q\"Q'), trunc(:d, 'IW') from dual",
            {{":d", 'd', "2024-05-15"}}, "01-MAY-24|31-MAY-24|2024-Q2|13-MAY-24"},
        {"select :d, :d + 1, :d - date '2024-01-01' from dual", {{":d", 'd', "2024-03-01"}}, "01-MAR-24|02-MAR-24|60"},
        {"select last_name, trunc(months_between(:d, hire_date) / 12) from employees where dept_id = 50 order by "
         "emp_id",
            {{":d", 'd', "2024-12-31"}}, "Dubois|9;Žukauskienė|7;Ivanov|3"},
        {"select count(*) from employees where hire_date between :a and :b",
            {{":a", 'd', "2016-01-01"}, {":b", 'd', "2016-12-31"}}, "2"},
        {"select to_char(:d, 'DD.MM.YYYY'), months_between(:d, date '2024-01-31') from dual",
            {{":d", 'd', "2024-02-29"}}, "29.02.2024|1"},
        {"select case when :d is null then 'open' else to_char(:d, 'YYYY') end from dual", {{":d", 'd', ""}}, "open"},
        {"select greatest(:d, date '2024-01-01'), least(:n, 5) from dual",
            {{":d", 'd', "2023-05-05"}, {":n", 'n', "7"}}, "01-JAN-24|5"},
    });
}

// NUMBER and whole-number binds serve row limits, windows' offsets, ROUND's digits and number
// formats, as the literals they stand for.
TEST_F(ReportBinds, NumbersAsNumbers)
{
    checkBound({
        {"select last_name from employees order by salary desc fetch first :n rows only", {{":n", 'i', "2"}},
            "Lindqvist;Weiß"},
        {"select last_name from employees order by salary desc offset :o rows fetch next :n rows only",
            {{":o", 'n', "2"}, {":n", 'n', "2"}}, "Gonçalves;Dubois"},
        {"select round(salary * :p, 2), to_char(salary * :p, 'FM999G990D00') from employees where emp_id = 110",
            {{":p", 'n', "0.125"}}, "525|525.00"},
        {"select to_char(:n, 'FM999G999D00'), to_char(:n, 'FML9G999D00'), to_char(:n, 'FM0XXX') from dual",
            {{":n", 'n', "1234.5"}}, "1,234.50|$1,234.50|04D3"},
        {"select :n + 1, :n || 'x', length(:n) from dual", {{":n", 'n', "0.5"}}, "1.5|.5x|2"},
        {"select :i * 2, :i / 4, to_char(:i, 'FM0000') from dual", {{":i", 'i', "7"}}, "14|1.75|0007"},
        {"select count(*) from employees where dept_id in (:a, :b)", {{":a", 'n', "40"}, {":b", 'i', "50"}}, "7"},
        {"select nvl(:n, 0) + 1, nvl2(:n, 'set', 'unset'), coalesce(:n, :m, 3) from dual",
            {{":n", 'n', ""}, {":m", 'n', "2"}}, "1|unset|2"},
        {"select last_name, lag(salary, :k) over (order by emp_id) from employees where dept_id = 50 order by emp_id",
            {{":k", 'i', "2"}}, "Dubois|;Žukauskienė|;Ivanov|7500"},
        {"select dept_id, round(100 * sum(salary) / sum(sum(salary)) over (), :p) from employees where dept_id in (10, "
         "60) group by dept_id order by 1",
            {{":p", 'i', "1"}}, "10|66.3;60|33.7"},
        {"select ntile(:n) over (order by salary) from employees where dept_id = 40 order by salary",
            {{":n", 'i', "2"}}, "1;1;2;2"},
        {"select * from (select dept_id, salary from employees where dept_id in (40, 50)) pivot (sum(salary) for "
         "dept_id in (40 as s, 50 as f)) where s > :n",
            {{":n", 'n', "1000"}}, "18100|16900"},
    });
}

// A text bind met by a NUMBER or a DATE is read as one (NLS_DATE_FORMAT for dates); an empty
// text is NULL.
TEST_F(ReportBinds, TextsConvertByWhatTheyMeet)
{
    checkBound({
        {"select count(*) from employees where dept_id = :t", {{":t", 's', "20"}}, "5"},
        {"select count(*) from employees where hire_date > :t", {{":t", 's', "01-JAN-20"}}, "7"},
        {"select count(*) from employees where (:t is null or job_title = :t)", {{":t", 's', ""}}, "20"},
        {"select count(*) from employees where (:t is null or job_title = :t)", {{":t", 's', "Developer"}}, "3"},
        {"select decode(:t, 'A', 'first', 'B', 'second', 'other') from dual", {{":t", 's', "B"}}, "second"},
        {"select count(*) from employees where salary between :lo and :hi",
            {{":lo", 's', "4000"}, {":hi", 's', "5000"}}, "7"},
    });
}
