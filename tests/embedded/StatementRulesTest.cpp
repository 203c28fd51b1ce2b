// Statements a report writer types that Oracle refuses or answers in its own way, each family
// as a table of statements with the answers Oracle's documentation gives: texts the server
// cannot read, statements of any length, statements Oracle rejects, and text compared with,
// or given in place of, a number or a date.

#include "OciRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace octest;

namespace {

using StatementRules = ScottRows;

std::string repeated(const std::string& head, const std::string& item, const std::string& sep, size_t n,
                     const std::string& tail)
{
    std::string out = head;
    for (size_t i = 0; i < n; ++i)
        out += (i ? sep : "") + item;
    return out + tail;
}

} // namespace

// A NUL byte ends the text as the server reads it: a literal is left open, a name holds an
// invalid character; neither is an internal error.
TEST_F(StatementRules, NulBytesInTheText)
{
    using namespace std::string_literals;
    const struct {
        std::string sql;
        const char* expected;
    } cases[] = {
        {"select 'a\0b' from dual"s, "ORA-01756"},
        {"select q'[a\0b]' from dual"s, "ORA-01756"},
        {"select n'\0' from dual"s, "ORA-01756"},
        {"select 1 \"a\0b\" from dual"s, "ORA-00911"},
        {"select 1 from dual where\0 1 = 1"s, "ORA-00911"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(s, c.sql), c.expected) << c.sql.size();
}

// A condition of any number of ANDs and ORs runs.
TEST_F(StatementRules, ConditionsOfAnyLength)
{
    runAll({"create table lc (n number, m number)", "insert into lc values (1, 2)", "insert into lc values (3, 4)"});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {repeated("select count(*) from lc where ", "n > 0", " and ", 5000, ""), "2"},
        {repeated("select count(*) from lc where ", "n = 7", " or ", 3000, " or n = 3"), "1"},
        // AND before OR, and the AND of BETWEEN, inside a long chain
        {repeated("select count(*) from lc where m between 1 and 2 and ", "n < 9", " and ", 1200, " or n = 3"), "2"},
        {repeated("select n from lc where ", "(n = 1 or m = 1)", " and ", 1500, " and m between 2 and 2"), "1"},
        {repeated("select sum(case when ", "n > 0", " and ", 2000, " then 1 else 0 end) from lc"), "2"},
        {repeated("select count(*) from lc l join lc r on ", "l.n = r.n", " and ", 1100, ""), "2"},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(rows(s, sql), expected) << sql.substr(0, 120);
    const std::string del = repeated("delete from lc where ", "n = 1", " and ", 1100, "");
    EXPECT_EQ(s.exec(del), OCI_SUCCESS) << s.errorText();
    check({{"select count(*) from lc", "1"}});
}

// Statements Oracle refuses: an alias inside an ORDER BY expression or in GROUP BY, ORDER BY
// of a DISTINCT query on what it does not select, a position past the select list, set
// operations and CASE over text and numbers, a qualified USING column, (+) under OR or IN.
TEST_F(StatementRules, StatementsOracleRefuses)
{
    runAll({"create table emp (empno number(4), ename varchar2(10), sal number(7,2), deptno number(2), hired date)",
            "create table dept (deptno number(2), dname varchar2(14))",
            "insert into emp values (1, 'KING', 5000, 10, date '1981-11-17')",
            "insert into emp values (2, 'WARD', 1250, 30, date '1981-02-22')",
            "insert into dept values (10, 'ACCOUNTING')", "insert into dept values (30, 'SALES')",
            "insert into dept values (40, 'OPERATIONS')"});
    check({
        {"select ename, sal * 2 as s2 from emp order by s2 + 1", "ORA-00904"},
        {"select ename, sal s from emp order by -s", "ORA-00904"},
        {"select ename, sal s from emp order by s desc", "KING|5000;WARD|1250"},
        {"select ename, sal sal from emp order by sal + 1", "WARD|1250;KING|5000"},
        {"select ename e from emp order by lower(e)", "ORA-00904"},
        {"select distinct deptno from emp order by sal", "ORA-01791"},
        {"select distinct deptno from emp order by upper(ename)", "ORA-01791"},
        {"select distinct deptno d from emp order by d desc", "30;10"},
        {"select distinct e.deptno from emp e order by deptno", "10;30"},
        {"select distinct deptno, sal from emp order by 2", "30|1250;10|5000"},
        {"select ename from emp order by 3", "ORA-01785"},
        {"select ename from emp order by 0", "ORA-01785"},
        {"select * from emp order by 9", "ORA-01785"},
        {"select ename from emp union select dname from dept order by 2", "ORA-01785"},
        {"select empno from emp union select ename from emp", "ORA-01790"},
        {"select 1 from dual union all select 'a' from dual", "ORA-01790"},
        {"select hired from emp union select dname from dept", "ORA-01790"},
        {"select ename, sal from emp minus select dname, deptno from dept", "KING|5000;WARD|1250"},
        {"select null from dual union all select 1 from dual", ";1"},
        {"select empno, ename from emp union select deptno from dept", "ORA-01789"},
        {"select e.deptno from emp e join dept d using (deptno)", "ORA-25154"},
        {"select dname from emp e join dept d using (deptno) where d.deptno = 10", "ORA-25154"},
        {"select deptno, dname from emp join dept using (deptno) order by deptno", "10|ACCOUNTING;30|SALES"},
        {"select deptno d, count(*) from emp group by d", "ORA-00904"},
        {"select sal * 2 x, count(*) from emp group by x", "ORA-00904"},
        {"select deptno deptno, count(*) from emp group by deptno order by 1", "10|1;30|1"},
        {"select case when sal > 2000 then 'high' else 0 end from emp", "ORA-00932"},
        {"select case deptno when 10 then ename else sal end from emp", "ORA-00932"},
        {"select case when sal > 2000 then hired else 1 end from emp", "ORA-00932"},
        {"select case when sal > 2000 then 'high' else null end from emp order by empno", "high;"},
        {"select case when sal > 2000 then to_char(sal) else ename end from emp order by empno", "5000;WARD"},
        {"select e.ename from emp e, dept d where e.deptno = d.deptno(+) or e.sal > 1", "ORA-01719"},
        {"select count(*) from emp e, dept d where e.deptno = d.deptno(+) and (d.dname(+) = 'X' or e.sal > 0)",
         "ORA-01719"},
        {"select count(*) from emp e, dept d where d.deptno(+) in (10, 20) and e.deptno = d.deptno(+)", "ORA-01719"},
        {"select count(*) from emp e, dept d where e.deptno = d.deptno(+) and (e.sal > 0 or e.sal < 0)", "2"},
    });
    Stmt st(s, "select case when sal > 2000 then 'high' else 0 end from emp");
    EXPECT_NE(st.execute(0), OCI_SUCCESS);
    EXPECT_NE(s.errorText().find("ORA-00932: inconsistent datatypes: expected CHAR got NUMBER"), std::string::npos)
        << s.errorText();
}

// Text meets a number as Oracle converts it: the text compared with a NUMBER column, or
// given as NVL's second argument after one, becomes a number (ORA-01722 when it is none); a
// character column compared with a number becomes a number itself, its text that is no
// number ORA-01722.
TEST_F(StatementRules, TextAndNumbersConvertToNumbers)
{
    runAll({"create table cv (n number, c varchar2(10), k char(4))",
            "insert into cv values (1, '1.0', '1')", "insert into cv values (2, 'abc', 'x')",
            "insert into cv values (null, '02', ' 3')", "create table ct (c varchar2(10), k char(5))",
            "insert into ct values ('1.0', ' 1')", "insert into ct values ('02', '2')", "insert into ct values (' 3', '03')"});
    check({
        {"select count(*) from cv where n = 'N/A'", "ORA-01722"},
        {"select count(*) from cv where 'N/A' <> n", "ORA-01722"},
        {"select count(*) from cv where n in ('1', 'x')", "ORA-01722"},
        {"select count(*) from cv where n not in (1, 'none')", "ORA-01722"},
        {"select count(*) from cv where n between '1' and 'two'", "ORA-01722"},
        {"select count(*) from cv where n between ' 1' and '2.0'", "2"},
        {"select count(*) from cv where n = '1e0'", "1"},
        {"select count(*) from cv where c = 1", "ORA-01722"},
        {"select count(*) from cv where k = 1", "ORA-01722"},
        {"select count(*) from cv where 2 < c", "ORA-01722"},
        {"select count(*) from ct where c = 1", "1"},
        {"select count(*) from ct t where t.c = 2", "1"},
        {"select count(*) from ct where c in (1, 3)", "2"},
        {"select count(*) from ct where c between 1 and 2", "2"},
        {"select count(*) from ct where k = 3", "1"},
        {"select count(*) from ct where 1 = k", "1"},
        // text with text compares as text
        {"select count(*) from ct where c = '1'", "0"},
        {"select count(*) from ct where exists (select 1 from cv where cv.c = 2)", "ORA-01722"},
        {"select nvl(n, 'none') from cv", "ORA-01722"},
        {"select nvl(n, '5') + 1 from cv order by 1", "2;3;6"},
        {"select nvl(c, 0) || '!' from cv where n = 1", "1.0!"},
    });
    runAll({"update cv set c = null where n = 1"});
    check({{"select nvl(c, 0) || '!' from cv where n = 1", "0!"}});
}

// A bind compared with a NUMBER, DATE or TIMESTAMP column takes the column's type as the
// statement runs: a VARCHAR2 value is read as TO_NUMBER reads it (blanks around, exponents),
// or in the session's date format, or is that conversion's error.
TEST_F(StatementRules, TextBindsConvertToTheColumnsType)
{
    runAll({"create table bv (n number, d date, t timestamp, c varchar2(10))",
            "insert into bv values (10, date '2024-01-31', timestamp '2024-01-31 10:00:00', '10')",
            "insert into bv values (2, date '2024-02-01', timestamp '2024-02-01 00:00:00', 'x')",
            "create index bv_n on bv (n)"});
    const struct {
        const char* sql;
        std::vector<std::string> binds;
        const char* expected;
    } cases[] = {
        {"select count(*) from bv where n = :v1", {"N/A"}, "ORA-01722"},
        {"select count(*) from bv where :v1 <> n", {"N/A"}, "ORA-01722"},
        {"select count(*) from bv where n = :v1", {"10x"}, "ORA-01722"},
        {"select count(*) from bv where n = :v1", {"10"}, "1"},
        {"select count(*) from bv where n = :v1", {" 10 "}, "1"},
        {"select count(*) from bv where n = :v1", {"1e1"}, "1"},
        {"select count(*) from bv where n < :v1", {"9"}, "1"},
        {"select count(*) from bv where n in (:v1, :v2)", {"2", "abc"}, "ORA-01722"},
        {"select count(*) from bv where n in (:v1, 10)", {"2.0"}, "2"},
        {"select count(*) from bv where n between :v1 and :v2", {"3", "10"}, "1"},
        {"select count(*) from bv where n not between :v1 and :v2", {"x", "10"}, "ORA-01722"},
        {"select count(*) from bv where d = :v1", {"31-JAN-24"}, "1"},
        {"select count(*) from bv where :v1 > d", {"01-FEB-24"}, "1"},
        {"select count(*) from bv where d = :v1", {"N/A"}, "ORA-01858"},
        {"select count(*) from bv where d in (:v1, :v2)", {"01-FEB-24", "31-XYZ-24"}, "ORA-01843"},
        {"select count(*) from bv where t = :v1", {"31-JAN-24 10.00.00.000000 AM"}, "1"},
        {"select count(*) from bv where t >= :v1", {"01-FEB-24"}, "1"},
        // text with text compares as text
        {"select count(*) from bv where c = :v1", {"10.0"}, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(s, c.sql, c.binds), c.expected) << c.sql << " with " << c.binds[0];
    runAll({"alter session set nls_date_format = 'YYYY-MM-DD'"});
    EXPECT_EQ(rows(s, "select n from bv where d = :v1", {"2024-02-01"}), "2");
}

// NVL, NVL2, COALESCE and DECODE take their arguments in the types Oracle gives them: NVL's
// second in the first's, NVL2's third in the second's, COALESCE none (its arguments must be of
// one kind), DECODE's expression and searches in the first search's and its results in the
// first result's, text where that is NULL; a number and a date never convert.
TEST_F(StatementRules, FunctionArgumentsTakeOneType)
{
    runAll({"create table fv (n number, c varchar2(10), d date)",
            "insert into fv values (1, 'a', date '2024-01-31')", "insert into fv values (null, null, null)",
            "insert into fv values (10, '9', null)", "insert into fv values (9, null, null)"});
    check({
        {"select decode(n, '1', 'one', 'other') from fv where n in (1, 10) order by n", "one;other"},
        {"select decode('1.0', 1, 'one', 'other') from dual", "one"},
        {"select decode('x', 1, 'one', 'other') from dual", "ORA-01722"},
        {"select decode(c, 9, 'nine', 'other') from fv where n = 10", "nine"},
        {"select decode(d, '31-JAN-24', 'last', 'other') from fv where n = 1", "last"},
        {"select decode(n, 10, 1, '20') + 1 from fv where n = 1", "21"},
        {"select decode(n, 10, 1, 'none') from fv where n = 10", "1"},
        {"select decode(n, 10, 1, 'none') from fv where n = 1", "ORA-01722"},
        {"select decode(n, 10, 1, d) from fv", "ORA-00932"},
        {"select decode(n, 0, 'zero', n) v from fv where n is not null order by v", "1;10;9"},
        {"select decode(n, 0, null, n) v from fv where n is not null order by v", "1;10;9"},
        {"select nvl2(n, 1, 'x') from fv where n is null", "ORA-01722"},
        {"select nvl2(n, 1, '5') + 1 from fv where n is null", "6"},
        {"select nvl2(n, 'has', 0.5) || '!' from fv where n is null", ".5!"},
        {"select nvl2(n, d, 'x') from fv where n is null", "ORA-01858"},
        {"select coalesce(n, 'none') from fv", "ORA-00932"},
        {"select coalesce(c, 0) from fv", "ORA-00932"},
        {"select coalesce(null, d, '01-JAN-24') from fv", "ORA-00932"},
        {"select coalesce(null, n, 0) from fv order by 1", "0;1;9;10"},
        {"select to_char(nvl(d, '15-MAR-24'), 'YYYY-MM-DD') from fv where n = 10", "2024-03-15"},
        {"select nvl(d, 'soon') from fv where n = 10", "ORA-01858"},
        {"select nvl(d, 5) from fv", "ORA-00932"},
        {"select nvl(n, sysdate) from fv", "ORA-00932"},
    });
    ASSERT_NE(s.exec("select coalesce(n, 'none') from fv"), OCI_SUCCESS);
    EXPECT_NE(s.errorText().find("inconsistent datatypes: expected NUMBER got CHAR"), std::string::npos)
        << s.errorText();
}

// Names resolve in the logon user's schema only: a current schema of another user is refused
// (and the statement's other settings with it) rather than accepted without effect.
TEST_F(StatementRules, CurrentSchemaOfAnotherUserIsRefused)
{
    runAll({"create table own (n number)", "insert into own values (7)"});
    EXPECT_NE(s.exec("alter session set nls_date_format = 'YYYY' current_schema = system"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 3001);
    EXPECT_NE(s.errorText().find("CURRENT_SCHEMA"), std::string::npos) << s.errorText();
    EXPECT_EQ(s.exec("alter session set current_schema = scott"), OCI_SUCCESS) << s.errorText();
    check({{"select n, to_char(date '2024-05-06') from own", "7|06-MAY-24"}});
}
