// What report scripts ask of the session and the data dictionary, and the DML they write,
// with the answers and error texts Oracle documents for them.

#include "OciRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace octest;

namespace {

struct ReportScripts : ScottRows {
    void SetUp() override
    {
        ScottRows::SetUp();
        if (HasFatalFailure())
            return;
        runAll({"create table dept (deptno number(2) constraint dept_pk primary key, dname varchar2(14) not null)",
                "create table emp (empno number(4) constraint emp_pk primary key, ename varchar2(10), hired date, "
                "sal number(7,2), deptno number(2) constraint emp_dept_fk references dept (deptno))",
                "comment on table dept is 'Departments'", "comment on column emp.sal is 'Monthly salary'",
                "create view rich as select ename, sal * 12 annual from emp where sal > 3000",
                "insert into dept values (10, 'ACCOUNTING')", "insert into dept values (20, 'RESEARCH')",
                "insert into emp values (7839, 'KING', date '1981-11-17', 5000, 10)",
                "insert into emp values (7566, 'JONES', date '1981-04-02', 2975, 20)",
                "insert into emp values (7788, 'SCOTT', date '1987-04-19', 3000, 20)", "commit"});
    }

    // The rows of a query, or the first line of the error it ends with.
    std::string answer(const std::string& sql)
    {
        if (sql.rfind("select", 0) != 0)
            return s.exec(sql) == OCI_SUCCESS ? std::string() : firstLine(s.errorText());
        const std::string r = rows(s, sql);
        if (r.rfind("ORA-", 0) != 0)
            return r;
        return firstLine(s.errorText());
    }
    static std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
    void expect(const std::vector<RowsCase>& cases)
    {
        for (const RowsCase& c : cases)
            EXPECT_EQ(answer(c.sql), c.expected) << c.sql;
    }
};

} // namespace

// SYS_CONTEXT gives VARCHAR2 answers of the USERENV namespace; an unknown parameter is
// ORA-02003, another namespace no one set is NULL; USERENV and UID are the older forms.
TEST_F(ReportScripts, SessionContext)
{
    expect({
        {"select sys_context('USERENV', 'SESSION_USER') from dual", "SCOTT"},
        {"select sys_context('userenv', 'current_schema') || '/' || sys_context('USERENV', 'CURRENT_USER') from dual",
         "SCOTT/SCOTT"},
        {"select sys_context('USERENV', 'NLS_DATE_FORMAT') from dual", "DD-MON-RR"},
        {"select sys_context('USERENV', 'LANGUAGE'), sys_context('USERENV', 'LANG') from dual",
         "AMERICAN_AMERICA.AL32UTF8|US"},
        {"select sys_context('USERENV', 'NLS_TERRITORY'), sys_context('USERENV', 'NLS_CURRENCY'), "
         "sys_context('USERENV', 'NLS_SORT') from dual",
         "AMERICA|$|BINARY"},
        {"select sys_context('USERENV', 'ISDBA'), userenv('ISDBA') from dual", "FALSE|FALSE"},
        {"select count(*) from dual where sys_context('USERENV', 'SESSIONID') > 0 and "
         "sys_context('USERENV', 'DB_NAME') is not null",
         "1"},
        {"select sys_context('USERENV', 'SESSION_USERID') - uid from dual", "0"},
        {"select count(*) from all_users where user_id = uid and username = user", "1"},
        {"select sys_context('USERENV', 'NO_SUCH_THING') from dual", "ORA-02003: invalid USERENV parameter"},
        {"select userenv('NO_SUCH_THING') from dual", "ORA-02003: invalid USERENV parameter"},
        {"select nvl(sys_context('APP_CTX', 'ANYTHING'), 'unset') from dual", "unset"},
        {"select userenv('LANGUAGE') from dual", "AMERICAN_AMERICA.AL32UTF8"},
        {"select sys_context('USERENV', 'MODULE') from dual",
         "ORA-03001: unimplemented feature (SYS_CONTEXT('USERENV', 'MODULE'))"},
    });
    s.exec("alter session set nls_date_format = 'YYYY-MM-DD'");
    expect({
        {"select sys_context('USERENV', 'NLS_DATE_FORMAT') from dual", "YYYY-MM-DD"},
        {"select value from nls_session_parameters where parameter = 'NLS_DATE_FORMAT'", "YYYY-MM-DD"},
        {"select value from nls_database_parameters where parameter = 'NLS_DATE_FORMAT'", "DD-MON-RR"},
        {"select value from nls_database_parameters where parameter = 'NLS_CHARACTERSET'", "AL32UTF8"},
        {"select value from nls_session_parameters where parameter = 'NLS_NUMERIC_CHARACTERS'", ".,"},
    });
}

// The dictionary as report writers join it: every table and view in TAB_COMMENTS and every
// column in COL_COMMENTS (commented or not), a view's TEXT as written, the creation times of
// objects, the foreign keys with their parent tables.
TEST_F(ReportScripts, DictionaryAsReportsReadIt)
{
    expect({
        {"select username from user_users", "SCOTT"},
        {"select table_name, table_type, comments from user_tab_comments order by 1",
         "DEPT|TABLE|Departments;EMP|TABLE|;RICH|VIEW|"},
        {"select column_name, comments from user_col_comments where table_name = 'EMP' order by column_name",
         "DEPTNO|;EMPNO|;ENAME|;HIRED|;SAL|Monthly salary"},
        {"select count(*) from user_col_comments where table_name = 'RICH'", "2"},
        {"select text, text_length from user_views where view_name = 'RICH'",
         "select ename, sal * 12 annual from emp where sal > 3000|55"},
        {"select object_type, status from user_objects where object_name = 'RICH'", "VIEW|VALID"},
        {"select count(*) from user_objects where object_name in ('EMP', 'DEPT', 'RICH') and created <= sysdate "
         "and created > sysdate - 1 and last_ddl_time >= created and timestamp = to_char(last_ddl_time, "
         "'YYYY-MM-DD:HH24:MI:SS')",
         "3"},
        {"select c.table_name, cc.column_name, p.table_name, c.delete_rule from user_constraints c "
         "join user_cons_columns cc on cc.constraint_name = c.constraint_name "
         "join user_constraints p on p.constraint_name = c.r_constraint_name where c.constraint_type = 'R'",
         "EMP|DEPTNO|DEPT|NO ACTION"},
    });
    runAll({"create sequence emp_seq"});
    EXPECT_EQ(answer("select count(*) from user_objects where object_name = 'EMP_SEQ' and created is not null"), "1");
    runAll({"drop view rich"});
    EXPECT_EQ(answer("select count(*) from user_tab_comments where table_name = 'RICH'"), "0");
}

// The errors of DML whose column lists do not fit its table, as Oracle words them.
TEST_F(ReportScripts, DmlColumnListErrors)
{
    expect({
        {"insert into dept (deptno, deptno) values (30, 31)", "ORA-00957: duplicate column name"},
        {"insert into dept (deptno, dname, deptno) select 30, 'X', 31 from dual", "ORA-00957: duplicate column name"},
        {"update emp set sal = 1, sal = 2", "ORA-00957: duplicate column name"},
        {"update emp set (sal, ename) = (select 1, 'x' from dual), sal = 3", "ORA-00957: duplicate column name"},
        {"insert into dept (deptno, loc) values (30, 'X')", "ORA-00904: \"LOC\": invalid identifier"},
        {"update emp set (sal, ename) = (select 1 from dual)", "ORA-00947: not enough values"},
        {"update emp set (sal) = (select 1, 2 from dual)", "ORA-00913: too many values"},
        {"merge into emp e using (select 7839 empno from dual) x on (e.empno = x.empno) "
         "when matched then update set e.empno = 1",
         "ORA-38104: Columns referenced in the ON Clause cannot be updated: \"E\".\"EMPNO\""},
        {"select count(*) from dept", "2"},
    });
}

// RETURNING ... BULK COLLECT INTO gives every changed row to collections.
TEST_F(ReportScripts, ReturningBulkCollect)
{
    runAll({"create table log_t (n number, s varchar2(100))",
            "declare type nums is table of number; ids nums; sals nums; begin "
            "update emp set sal = sal + 1 where deptno = 20 returning empno, sal bulk collect into ids, sals; "
            "insert into log_t values (ids.count, 'rows'); "
            "for i in 1 .. ids.count loop insert into log_t values (ids(i) + sals(i), 'sum'); end loop; "
            "delete from emp where empno = 9999 returning empno bulk collect into ids; "
            "insert into log_t values (ids.count, 'none'); end;"});
    expect({
        {"select n from log_t where s = 'rows'", "2"},
        {"select sum(n) from log_t where s = 'sum'", "21331"},
        {"select n from log_t where s = 'none'", "0"},
    });
}

// CREATE TABLE ... AS SELECT: an expression of DATE operands gives a DATE column, one of texts
// and numbers a text of their lengths.
TEST_F(ReportScripts, CreateTableAsSelectDates)
{
    runAll({"create table hires as select deptno, max(hired) last_hired, min(hired) - 1 eve, sysdate - min(hired) "
            "days, nvl(max(hired), sysdate) h, count(*) cnt from emp group by deptno",
            "create table firsts as select ename, hired + 30 probation_end, min(hired) over () first_hire from emp"});
    expect({
        {"select column_name, data_type from user_tab_columns where table_name = 'HIRES' order by column_id",
         "DEPTNO|NUMBER;LAST_HIRED|DATE;EVE|DATE;DAYS|NUMBER;H|DATE;CNT|NUMBER"},
        {"select column_name, data_type from user_tab_columns where table_name = 'FIRSTS' order by column_id",
         "ENAME|VARCHAR2;PROBATION_END|DATE;FIRST_HIRE|DATE"},
        {"select to_char(last_hired, 'YYYY-MM-DD'), to_char(eve, 'YYYY-MM-DD') from hires where deptno = 20",
         "1987-04-19|1981-04-01"},
        {"select to_char(probation_end, 'DD-MON-YYYY') from firsts where ename = 'KING'", "17-DEC-1981"},
    });
    // a concatenation is as long as its operands together; CHAR when every one is (literals are)
    runAll({"create table codes (a varchar2(5), b char(3))",
            "create table joined as select a || b ab, a || '-x' ax, b || b bb, '<' || b || '>' lb from codes"});
    expect({{"select column_name, data_type, data_length from user_tab_columns where table_name = 'JOINED' order by "
             "column_id",
             "AB|VARCHAR2|8;AX|VARCHAR2|7;BB|CHAR|6;LB|CHAR|5"}});
    // a NUMBER operand is its TO_CHAR text, a VARCHAR2 of at most 40 (TO_CHAR (number))
    runAll({"create table amounts (n number, i integer, c char(2), v varchar2(3))",
            "insert into amounts values (1.5, 7, 'ab', 'xyz')",
            "create table labels as select 'x' || n xn, n || i ni, c || i ci, v || c || n vcn from amounts"});
    expect({{"select column_name, data_type, data_length from user_tab_columns where table_name = 'LABELS' order by "
             "column_id",
             "XN|VARCHAR2|41;NI|VARCHAR2|80;CI|VARCHAR2|42;VCN|VARCHAR2|45"},
            {"select ni, ci, vcn from labels", "1.57|ab7|xyzab1.5"}});
    // a NUMBER(p,s) is as long as its widest text (sign, digits, decimal point), a number
    // literal as its own text, a DATE as the session's NLS_DATE_FORMAT writes it at its widest
    runAll({"create table measures (p number(5,2), q number(4), r number(3,-2), w number(2,5), d date)",
            "insert into measures values (-999.99, -9999, -99900, -0.00099, date '2020-09-30')",
            "create table shown as select 'x' || p xp, q || 'y' qy, r || 'z' rz, w || '' w, d || '' d, "
            "'n' || 1.50 nl from measures",
            "alter session set nls_date_format = 'fmDay, Month DD, YYYY HH24:MI'",
            "create table shown_long as select d || '!' d from measures"});
    expect({{"select table_name, column_name, data_length from user_tab_columns where table_name like 'SHOWN%' and "
             "data_type = 'VARCHAR2' order by table_name, column_id",
             "SHOWN|XP|8;SHOWN|QY|6;SHOWN|RZ|7;SHOWN|W|7;SHOWN|D|9;SHOWN|NL|4;SHOWN_LONG|D|36"},
            {"select xp, qy, rz, w, d, nl from shown", "x-999.99|-9999y|-99900z|-.00099|30-SEP-20|n1.5"},
            {"select d from shown_long", "Wednesday, September 30, 2020 0:0!"}});
    // texts declared in characters make one counted in characters
    runAll({"create table names_c (first varchar2(50 char), last varchar2(10 char), code char(3 char))",
            "create table names_cat as select first || ' ' || last full_name, code || code codes from names_c"});
    expect({{"select column_name, data_type, data_length, char_length, char_used from user_tab_columns where "
             "table_name = 'NAMES_CAT' order by column_id",
             "FULL_NAME|VARCHAR2|244|61|C;CODES|CHAR|24|6|C"}});
}

// A view's text expressions keep their lengths in the dictionary, also for a view made after
// the session first read it, and a view over such a view keeps them again.
TEST_F(ReportScripts, ViewsOverViewsKeepTheirTextLengths)
{
    expect({{"select data_type from user_tab_columns where table_name = 'DEPT' and column_name = 'DNAME'", "VARCHAR2"}});
    runAll({"create view labels_v as select ename || '/' || dname label, upper(dname) d from emp join dept using (deptno)",
            "create view labels_vv as select label, d from labels_v"});
    expect({{"select table_name, column_name, data_type, data_length from user_tab_columns where table_name like "
             "'LABELS%' order by table_name, column_id",
             "LABELS_V|LABEL|VARCHAR2|25;LABELS_V|D|VARCHAR2|14;LABELS_VV|LABEL|VARCHAR2|25;LABELS_VV|D|VARCHAR2|14"}});
}

// A view over ROLLUP, CUBE or GROUPING SETS names its columns as the query does (upper case
// unless quoted) and gives them the types of what they select, also a column the first set
// leaves out.
TEST_F(ReportScripts, ViewsOverGroupingSetsNameAndTypeTheirColumns)
{
    runAll({"create view by_dept as select d.dname, e.deptno, sum(e.sal) total from emp e join dept d on d.deptno = "
            "e.deptno group by rollup (d.dname, e.deptno)",
            "create view by_year as select e.deptno, to_char(e.hired, 'YYYY') \"Year\", count(*) n from emp e "
            "group by grouping sets ((to_char(e.hired, 'YYYY')), (e.deptno, to_char(e.hired, 'YYYY')))",
            "create view by_cube as select deptno, ename, max(hired) last_hired from emp group by cube (deptno, ename)"});
    expect({{"select table_name || '.' || column_name || ':' || data_type from user_tab_columns where table_name in "
             "('BY_DEPT', 'BY_YEAR', 'BY_CUBE') order by table_name, column_id",
             "BY_CUBE.DEPTNO:NUMBER;BY_CUBE.ENAME:VARCHAR2;BY_CUBE.LAST_HIRED:DATE;BY_DEPT.DNAME:VARCHAR2;"
             "BY_DEPT.DEPTNO:NUMBER;BY_DEPT.TOTAL:NUMBER;BY_YEAR.DEPTNO:NUMBER;BY_YEAR.Year:VARCHAR2;BY_YEAR.N:NUMBER"},
            {"select data_length from user_tab_columns where table_name = 'BY_DEPT' and column_name = 'DNAME'", "14"},
            {"select dname, deptno, total from by_dept where deptno is not null order by deptno", "ACCOUNTING|10|5000;RESEARCH|20|5975"},
            {"select total from by_dept where dname is null", "10975"},
            {"select \"Year\", n from by_year where deptno is null order by 1", "1981|2;1987|1"}});
}

// UPDATE ... SET c = DEFAULT gives the column its default as declared, NULL where it has none.
TEST_F(ReportScripts, UpdateSetDefault)
{
    runAll({"create table tasks (id number, state varchar2(10) default 'OPEN', due date default sysdate + 7, "
            "note varchar2(20))",
            "insert into tasks values (1, 'DONE', date '2000-01-01', 'x')",
            "update tasks set state = default, due = default, note = default where id = 1",
            "insert into tasks values (2, 'DONE', null, 'y')",
            "update tasks set (note) = (select 'z' from dual), state = default where id = 2"});
    expect({
        {"select state, nvl(note, '-'), round(due - sysdate) from tasks where id = 1", "OPEN|-|7"},
        {"select state, note from tasks where id = 2", "OPEN|z"},
    });
}

// A table other tables' foreign keys refer to is neither truncated (ORA-02266, while the key is
// enabled) nor dropped without CASCADE CONSTRAINTS (ORA-02449); its rows stay.
TEST_F(ReportScripts, ParentTablesKeepTheirRows)
{
    expect({
        {"truncate table dept", "ORA-02266: unique/primary keys in table referenced by enabled foreign keys"},
        {"drop table dept", "ORA-02449: unique/primary keys in table referenced by foreign keys"},
        {"select count(*) from dept", "2"},
        {"truncate table emp", ""},
        {"select count(*) from emp", "0"},
        {"truncate table dept", "ORA-02266: unique/primary keys in table referenced by enabled foreign keys"},
    });
    runAll({"create table solo (id number primary key)", "create table self (id number primary key, up number "
            "references self (id))", "insert into self values (1, null)", "insert into self values (2, 1)"});
    expect({
        {"truncate table self", ""},
        {"select count(*) from self", "0"},
        {"drop table solo", ""},
    });
}

// DML forms the engine does not serve are refused by name, never run otherwise.
TEST_F(ReportScripts, UnservedDmlFormsAreRefusedByName)
{
    runAll({"create sequence s", "create table a (id number, n number)", "create table b (id number, n number)"});
    expect({
        {"insert all into a values (s.nextval, x) into b values (s.nextval, x) select 1 x from dual",
         "ORA-03001: unimplemented feature (NEXTVAL in a multitable insert)"},
        {"insert into (select empno, ename from emp) values (1, 'X')",
         "ORA-03001: unimplemented feature (INSERT into a subquery)"},
        {"update (select sal from emp where deptno = 20) set sal = 0",
         "ORA-03001: unimplemented feature (UPDATE of a subquery)"},
        {"delete from (select * from emp where deptno = 20)", "ORA-03001: unimplemented feature (DELETE from a subquery)"},
        {"declare v number; begin delete from emp returning sum(sal) into v; end;",
         "ORA-03001: unimplemented feature (aggregate functions in RETURNING)"},
        {"select count(*) from emp", "3"},
        {"select count(*) from a", "0"},
    });
    runAll({"insert all into a values (s.nextval, x) select level x from dual connect by level <= 2"});
    EXPECT_EQ(answer("select listagg(id || ':' || n, ',') within group (order by id) from a"), "1:1,2:2");
}

// CREATE TABLE ... AS SELECT keeps the NOT NULL constraints declared on the columns it selects
// as themselves, not those a primary key implies nor any of an expression.
TEST_F(ReportScripts, CreateTableAsSelectKeepsDeclaredNotNull)
{
    runAll({"create table d2 as select * from dept", "create table d3 as select d.dname, upper(d.dname) u from dept d"});
    expect({
        {"select column_name, nullable from user_tab_columns where table_name = 'D2' order by column_id",
         "DEPTNO|Y;DNAME|N"},
        {"select column_name, nullable from user_tab_columns where table_name = 'D3' order by column_id", "DNAME|N;U|Y"},
        {"insert into d2 values (30, null)", "ORA-01400: cannot insert NULL into (\"SCOTT\".\"D2\".\"DNAME\")"},
        {"insert into d2 values (null, 'X')", ""},
    });
}
