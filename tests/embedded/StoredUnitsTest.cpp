// Stored procedures and functions: CREATE, calls from blocks and SQL, parameters of each mode,
// errors and their line stack, as the PL/SQL Language Reference describes them.
#include "OciClient.h"

#include <cstring>
#include <map>
#include <string>

using namespace octest;

namespace {

struct StoredUnits : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        logonWithSmallEmp(s, db);
        if (HasFatalFailure())
            return;
        create("create or replace procedure raise_salary(p_empno in number, p_amount in number default 100) is\n"
               "begin\n"
               "  update emp set sal = sal + p_amount where empno = p_empno;\n"
               "end raise_salary;");
        create("create procedure get_emp(p_empno number, p_name out varchar2, p_count in out nocopy number) as\n"
               "begin\n"
               "  select ename into p_name from emp where empno = p_empno;\n"
               "  p_count := p_count + 1;\n"
               "end;");
        create("create or replace editionable function net_sal(p_sal number, p_rate number := 0.1) return number\n"
               "deterministic authid definer is\n"
               "  v number;\n"
               "begin\n"
               "  v := p_sal * (1 - p_rate);\n"
               "  return round(v, 2);\n"
               "end;");
        create("create function dept_names(p_dept number) return varchar2 is\n"
               "  s varchar2(200);\n"
               "begin\n"
               "  for r in (select ename from emp where deptno = p_dept order by ename) loop\n"
               "    s := s || r.ename || ' ';\n"
               "  end loop;\n"
               "  return rtrim(s);\n"
               "end;");
        create("create function bump(n number) return number is begin update emp set sal = sal + n; return n; end;");
        create("create procedure fail_it is\n"
               "begin\n"
               "  null;\n"
               "  raise_application_error(-20001, 'failed here');\n"
               "end;");
        create("create procedure twice(p_empno number) is begin raise_salary(p_empno); raise_salary(p_empno, 1); end;");
    }

    void create(const std::string& sql) { ASSERT_EQ(s.exec(sql), OCI_SUCCESS) << sql << ": " << s.errorText(); }

    // Runs a block with string binds (NULL where the value is null); their values after, or the error.
    std::string run(const std::string& sql, std::map<std::string, const char*> in = {{":r", nullptr}})
    {
        struct Buf {
            char data[512] = {};
            sb2 ind = -1;
        };
        std::map<std::string, Buf> bufs;
        Stmt st(s, sql);
        for (auto& [name, value] : in) {
            Buf& b = bufs[name];
            if (value) {
                std::strncpy(b.data, value, sizeof b.data - 1);
                b.ind = 0;
            }
            OCIBind* h = nullptr;
            EXPECT_EQ(api().OCIBindByName(st.h, &h, s.err, reinterpret_cast<const OraText*>(name.c_str()), -1, b.data,
                                          sizeof b.data, SQLT_STR, &b.ind, nullptr, nullptr, 0, nullptr, 0),
                      OCI_SUCCESS);
        }
        if (st.execute(1) != OCI_SUCCESS)
            return "error " + s.errorText();
        std::string out;
        for (auto& [name, b] : bufs)
            out += (out.empty() ? "" : ",") + (b.ind == -1 ? std::string("<null>") : std::string(b.data));
        return out;
    }
};

TEST_F(StoredUnits, ProceduresCalledFromBlocks)
{
    // positional, defaults, named notation in any order
    EXPECT_EQ(run("begin raise_salary(7369); raise_salary(p_amount => 50, p_empno => 7499); end;"), "<null>");
    EXPECT_EQ(s.scalar("select sal from emp where empno = 7369"), "900");
    EXPECT_EQ(s.scalar("select sal from emp where empno = 7499"), "1650");
    // a procedure's changes are the session's: undone by its rollback
    s.run("rollback");
    EXPECT_EQ(s.scalar("select sal from emp where empno = 7369"), "800");
    // OUT and IN OUT parameters into variables and binds
    EXPECT_EQ(run("declare n varchar2(10); c number := 5; begin get_emp(7521, n, c); :r := n || c; end;"), "WARD6");
    EXPECT_EQ(run("begin get_emp(7369, :r, :c); end;", {{":r", nullptr}, {":c", "41"}}), "42,SMITH");
    EXPECT_EQ(run("begin scott.twice(7369); select sal into :r from emp where empno = 7369; rollback; end;"), "901");
}

// The name after END may be written in double quotes, as exported units name themselves, and
// so may a loop's label (PL/SQL Language Reference: the END of a unit, a block and a loop).
TEST_F(StoredUnits, EndNamesInDoubleQuotes)
{
    create("create or replace package \"PAY\" authid definer as\n"
           "  function doubled(p number) return number;\n"
           "end \"PAY\";");
    create("create or replace package body \"PAY\" as\n"
           "  function doubled(p number) return number is\n"
           "    n number := 0;\n"
           "  begin\n"
           "    <<\"twice\">> for i in 1 .. 2 loop n := n + p; end loop \"twice\";\n"
           "    return n;\n"
           "  end \"DOUBLED\";\n"
           "end \"PAY\";");
    create("create or replace function \"HALF\"(p number) return number is begin return p / 2; end \"HALF\";");
    EXPECT_EQ(s.scalar("select pay.doubled(4) || ':' || half(9) from dual"), "8:4.5");
    EXPECT_EQ(s.scalar("select count(*) from user_errors"), "0");
}

TEST_F(StoredUnits, FunctionsInSqlAndInBlocks)
{
    EXPECT_EQ(s.scalar("select net_sal(sal) from emp where empno = 7369"), "720");
    EXPECT_EQ(s.scalar("select count(*) from emp where net_sal(sal, 0.5) > 700"), "1");
    EXPECT_EQ(s.scalar("select ename from emp order by net_sal(sal) desc fetch first 1 row only"), "ALLEN");
    EXPECT_EQ(s.scalar("select dept_names(30) from dual"), "ALLEN WARD");
    s.run("create view dept_list as select deptno, dept_names(deptno) names from (select distinct deptno from emp)");
    EXPECT_EQ(s.scalar("select names from dept_list where deptno = 20"), "SMITH");
    // called by PL/SQL as the access library binds it
    EXPECT_EQ(run("begin :r := net_sal(:a); end;", {{":r", nullptr}, {":a", "1000"}}), "1000,900");
    EXPECT_EQ(run("begin :r := net_sal(1000, 0.2) + 1; end;"), "801");
    // a function that changes rows may be called by PL/SQL, not by a query
    EXPECT_EQ(run("declare x number; begin x := bump(1); :r := x; end;"), "1");
    EXPECT_EQ(s.scalar("select sal from emp where empno = 7369"), "801");
    s.run("rollback");
    EXPECT_NE(s.exec("select bump(1) from dual"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 14551) << s.errorText();
}

TEST_F(StoredUnits, ErrorsAndTheirLineStack)
{
    EXPECT_EQ(run("begin\n  fail_it;\nend;"),
              "error ORA-20001: failed here\nORA-06512: at \"SCOTT.FAIL_IT\", line 4\nORA-06512: at line 2\n");
    // a handler in the caller takes the unit's error
    EXPECT_EQ(run("begin fail_it; exception when others then :r := sqlcode || ' ' || sqlerrm; end;"),
              "-20001 ORA-20001: failed here");
    EXPECT_EQ(run("begin fail_it; exception when others then :r := sqlerrm(sqlcode); end;"), "ORA-20001: ");
    const struct {
        const char* sql;
        const char* part;
    } cases[] = {
        {"begin nosuch(1); end;", "PLS-00201: identifier 'NOSUCH' must be declared"},
        {"begin raise_salary(); end;", "PLS-00306: wrong number or types of arguments in call to 'RAISE_SALARY'"},
        {"begin raise_salary(1, p_nope => 2); end;", "PLS-00306"},
        {"begin get_emp(7369, 'x', 1); end;", "PLS-00363"},
        {"begin :r := raise_salary(1); end;", "ORA-"},
        {"begin net_sal(1); end;", "PLS-00221"},
    };
    for (const auto& c : cases) {
        const std::string r = run(c.sql);
        EXPECT_NE(r.find(c.part), std::string::npos) << c.sql << "\n" << r;
    }
    // a stored function that calls itself without end
    create("create function endless(n number) return number is begin return endless(n + 1); end;");
    EXPECT_NE(run("begin :r := endless(1); end;").find("ORA-06500"), std::string::npos);
    // a function that ends without RETURN
    create("create function no_return return number is begin null; end;");
    EXPECT_NE(run("begin :r := no_return(); end;").find("ORA-06503: PL/SQL: Function returned without value"),
              std::string::npos);
}

TEST_F(StoredUnits, CreateDropAndCompileErrors)
{
    EXPECT_NE(s.exec("create procedure fail_it is begin null; end;"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 955);
    // a unit with errors is stored, and its CREATE succeeds with information
    EXPECT_EQ(s.exec("create procedure broken is\nbegin\n  x := 1;\nend;"), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(s.errorCode(), 24344);
    EXPECT_NE(s.errorText().find("ORA-24344: success with compilation error"), std::string::npos) << s.errorText();
    EXPECT_NE(run("begin broken; end;").find("PLS-00905: object SCOTT.BROKEN is invalid"), std::string::npos);
    // replaced by a correct text, it runs
    create("create or replace procedure broken is begin null; end;");
    EXPECT_EQ(run("begin broken; end;"), "<null>");
    // what the engine does not serve is refused, not stored
    EXPECT_NE(s.exec("create procedure auto is pragma autonomous_transaction; begin null; end;"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 3001);
    EXPECT_NE(s.errorText().find("AUTONOMOUS_TRANSACTION"), std::string::npos);
    EXPECT_NE(run("begin auto; end;").find("PLS-00201"), std::string::npos);
    // DROP
    ASSERT_EQ(s.exec("drop procedure broken"), OCI_SUCCESS) << s.errorText();
    EXPECT_NE(run("begin broken; end;").find("PLS-00201"), std::string::npos);
    EXPECT_NE(s.exec("drop procedure broken"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 4043);
    ASSERT_EQ(s.exec("drop function net_sal"), OCI_SUCCESS) << s.errorText();
    EXPECT_NE(s.exec("select net_sal(1) from dual"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 904) << s.errorText();
    // ALTER ... COMPILE
    EXPECT_EQ(s.exec("alter procedure fail_it compile"), OCI_SUCCESS) << s.errorText();
}

// References are resolved when a unit compiles: a table that does not exist is a compile error
// of the unit, which is stored INVALID with the errors the server lists.
TEST_F(StoredUnits, MissingTablesAreCompileErrors)
{
    EXPECT_EQ(s.exec("create procedure purge_old is\nbegin\n  delete from old_rows where n < 0;\nend;"),
              OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(s.errorCode(), 24344);
    EXPECT_EQ(s.scalar("select listagg(line || ',' || position || ' ' || text, '; ') within group (order by sequence) "
                       "from user_errors where name = 'PURGE_OLD'"),
              "3,15 PL/SQL: ORA-00942: table or view does not exist; 3,3 PL/SQL: SQL Statement ignored");
    EXPECT_EQ(s.scalar("select status from user_objects where object_name = 'PURGE_OLD'"), "INVALID");
    // once the table exists, the next call compiles it again
    s.run("create table old_rows (n number)");
    EXPECT_EQ(run("begin purge_old; end;"), "<null>");
    EXPECT_EQ(s.scalar("select status from user_objects where object_name = 'PURGE_OLD'"), "VALID");
    EXPECT_EQ(s.scalar("select count(*) from user_errors where name = 'PURGE_OLD'"), "0");
}

// Calls and names are resolved when a unit compiles: a function, procedure or variable that does
// not exist is a compile error (PLS-00201 in PL/SQL, ORA-00904 in the unit's SQL), the unit is stored INVALID
// and its CREATE ends with ORA-24344. Built-in functions, the engine's server packages, stored
// units and the unit itself are no error.
TEST_F(StoredUnits, MissingCalledUnitsAreCompileErrors)
{
    create("create package tools as function one return number; end;");
    create("create package body tools as function one return number is begin return 1; end; end;");
    create("create function one_more return number is begin return 1; end;");
    const struct {
        const char* body; // the statements of a procedure, on its line 4 from column 3
        const char* error; // the first line of USER_ERRORS: "line,position text"; "" when it compiles
    } cases[] = {
        {"x := no_such_fn(1);", "4,8 PLS-00201: identifier 'NO_SUCH_FN' must be declared"},
        {"x := nvl(no_such_fn(1), 0) + 1;", "4,12 PLS-00201: identifier 'NO_SUCH_FN' must be declared"},
        {"if no_such_fn(1) > 0 then null; end if;", "4,6 PLS-00201: identifier 'NO_SUCH_FN' must be declared"},
        {"x := no_pkg.f(1);", "4,8 PLS-00201: identifier 'NO_PKG.F' must be declared"},
        {"x := no_such_var + 1;", "4,8 PLS-00201: identifier 'NO_SUCH_VAR' must be declared"},
        {"while x < no_such_var loop x := x + 1; end loop;", "4,13 PLS-00201: identifier 'NO_SUCH_VAR' must be declared"},
        {"x := x + sqlcode + (sysdate - sysdate) + one_more;", ""},
        {"no_such_proc(1);", "4,3 PLS-00201: identifier 'NO_SUCH_PROC' must be declared"},
        {"no_pkg.p(1);", "4,3 PLS-00201: identifier 'NO_PKG.P' must be declared"},
        {"select no_such_fn(1) into x from dual;", "4,10 PL/SQL: ORA-00904: \"NO_SUCH_FN\": invalid identifier"},
        {"update emp set sal = no_such_fn(sal);", "4,24 PL/SQL: ORA-00904: \"NO_SUCH_FN\": invalid identifier"},
        {"x := net_sal(100) + length(upper('a')) + nvl(to_number('1'), 0) + round(1.5) + tools.one() + scott.net_sal(1);", ""},
        {"x := coalesce(x, 1) + greatest(x, 2) + abs(-1) + mod(5, 2) + instr('abc', 'b') + months_between(sysdate, sysdate);", ""},
        {"x := sqlcode; x := length(sqlerrm(-1476)); x := dbms_lob.getlength(to_clob('abc'));", ""},
        {"select net_sal(sal) into x from emp where empno = 7369 and scott.net_sal(sal) > tools.one();", ""},
        {"dbms_output.put_line(to_char(x)); raise_salary(7369); if regexp_like('a', 'a') then probe; end if;", ""},
    };
    for (const auto& c : cases) {
        const std::string sql = std::string("create or replace procedure probe is\n  x number;\nbegin\n  ") + c.body + "\nend;";
        const sword rc = s.exec(sql);
        EXPECT_EQ(rc, *c.error ? OCI_SUCCESS_WITH_INFO : OCI_SUCCESS) << c.body << ": " << s.errorText();
        if (rc == OCI_SUCCESS_WITH_INFO) {
            EXPECT_EQ(s.errorCode(), 24344) << c.body;
        }
        EXPECT_EQ(s.scalar("select nvl(max(line || ',' || position || ' ' || text), 'none') from user_errors where "
                           "name = 'PROBE' and sequence = 1"),
                  *c.error ? c.error : "none")
            << c.body;
        EXPECT_EQ(s.scalar("select status from user_objects where object_name = 'PROBE'"), *c.error ? "INVALID" : "VALID")
            << c.body;
    }
    // once the function exists, the next call compiles the unit again
    EXPECT_EQ(s.exec("create or replace procedure probe is x number; begin x := no_such_fn(1); end;"), OCI_SUCCESS_WITH_INFO);
    create("create function no_such_fn(n number) return number is begin return n; end;");
    EXPECT_EQ(run("begin probe; end;"), "<null>");
    EXPECT_EQ(s.scalar("select status from user_objects where object_name = 'PROBE'"), "VALID");
}

// The columns a unit's SQL names are resolved when it compiles: one its table does not have is
// PL/SQL: ORA-00904 at the name (qualified as written), and the statement is ignored. A unit it
// calls that does not compile is PLS-00905, and the statement or declaration around the call is
// ignored. USER_ERRORS lists each error's row as the server does.
TEST_F(StoredUnits, MissingColumnsAndInvalidCalleesAreCompileErrors)
{
    ASSERT_EQ(s.exec("create procedure invalid_p(n number) is begin y := n; end;"), OCI_SUCCESS_WITH_INFO);
    ASSERT_EQ(s.exec("create function broken_f(n number) return number is begin y := n; return n; end;"),
              OCI_SUCCESS_WITH_INFO);
    const struct {
        const char* body; // the statements of a procedure, on its line 4 from column 3
        const char* errors; // USER_ERRORS as "line,position text; ..."; "" when it compiles
    } cases[] = {
        {"select nocol into x from emp;",
         "4,10 PL/SQL: ORA-00904: \"NOCOL\": invalid identifier; 4,3 PL/SQL: SQL Statement ignored"},
        {"select e.nocol into x from emp e;",
         "4,10 PL/SQL: ORA-00904: \"E\".\"NOCOL\": invalid identifier; 4,3 PL/SQL: SQL Statement ignored"},
        {"update emp set bonus = 1 where empno = x;",
         "4,18 PL/SQL: ORA-00904: \"BONUS\": invalid identifier; 4,3 PL/SQL: SQL Statement ignored"},
        {"insert into emp (empno, bonus) values (x, 1);",
         "4,27 PL/SQL: ORA-00904: \"BONUS\": invalid identifier; 4,3 PL/SQL: SQL Statement ignored"},
        {"if x > 0 then delete from emp where nocol = x; end if;",
         "4,39 PL/SQL: ORA-00904: \"NOCOL\": invalid identifier; 4,17 PL/SQL: SQL Statement ignored"},
        {"for r in (select nocol from emp) loop null; end loop;",
         "4,20 PL/SQL: ORA-00904: \"NOCOL\": invalid identifier; 4,13 PL/SQL: SQL Statement ignored"},
        {"invalid_p(1);", "4,3 PLS-00905: object SCOTT.INVALID_P is invalid; 4,3 PL/SQL: Statement ignored"},
        {"x := 1 + broken_f(2);", "4,12 PLS-00905: object SCOTT.BROKEN_F is invalid; 4,3 PL/SQL: Statement ignored"},
        {"declare v number := broken_f(1); begin null; end;",
         "4,23 PLS-00905: object SCOTT.BROKEN_F is invalid; 4,11 PL/SQL: Item ignored"},
        // names that are no column of the table: the unit's own variables, a record's fields,
        // an outer query's columns, pseudocolumns and the cursor attributes of SQL
        {"select count(*) into x from emp e where e.sal > x and exists (select 1 from emp d where d.deptno = e.deptno) "
         "and rownum = 1;", ""},
        {"update emp set sal = sal + sql%rowcount where ename = user;", ""},
        {"for r in (select ename from emp) loop update emp set sal = sal where ename = r.ename; end loop;", ""},
    };
    for (const auto& c : cases) {
        const std::string sql = std::string("create or replace procedure probe is\n  x number;\nbegin\n  ") + c.body + "\nend;";
        EXPECT_EQ(s.exec(sql), *c.errors ? OCI_SUCCESS_WITH_INFO : OCI_SUCCESS) << c.body << ": " << s.errorText();
        EXPECT_EQ(s.scalar("select listagg(line || ',' || position || ' ' || text, '; ') within group (order by sequence) "
                           "from user_errors where name = 'PROBE'"),
                  c.errors)
            << c.body;
    }
    // a block's call of a unit that does not compile
    EXPECT_NE(run("begin\n  invalid_p(1);\nend;").find("ORA-06550: line 2, column 3:\nPLS-00905: object SCOTT.INVALID_P is "
                                                       "invalid\nORA-06550: line 2, column 3:\nPL/SQL: Statement ignored"),
              std::string::npos);
}

// A package compiled again at its call that does not compile keeps its errors in USER_ERRORS
// and its status in USER_OBJECTS, as ALTER PACKAGE ... COMPILE would.
TEST_F(StoredUnits, PackagesCompiledAtTheCallRecordTheirErrors)
{
    s.run("alter table emp add (bonus number)");
    create("create package pay as procedure grant_bonus; end;");
    create("create package body pay as\n  procedure grant_bonus is\n  begin\n    update emp set bonus = 1;\n  end;\nend;");
    s.run("alter table emp drop column bonus");
    EXPECT_NE(run("begin pay.grant_bonus; end;").find("ORA-"), std::string::npos);
    EXPECT_EQ(s.scalar("select listagg(type || ' ' || line || ',' || position || ' ' || text, '; ') within group "
                       "(order by type, sequence) from user_errors where name = 'PAY'"),
              "PACKAGE BODY 4,20 PL/SQL: ORA-00904: \"BONUS\": invalid identifier; "
              "PACKAGE BODY 4,5 PL/SQL: SQL Statement ignored");
    EXPECT_EQ(s.scalar("select listagg(object_type || ' ' || status, ', ') within group (order by object_type) from "
                       "user_objects where object_name = 'PAY'"),
              "PACKAGE VALID, PACKAGE BODY INVALID");
    // mended, the next call compiles it and clears them
    s.run("alter table emp add (bonus number)");
    EXPECT_EQ(run("begin pay.grant_bonus; end;"), "<null>");
    EXPECT_EQ(s.scalar("select count(*) from user_errors where name = 'PAY'"), "0");
}

// Callers compile against a package's declarations alone: a body with errors fails their run,
// not their compile, and a body replaced is the one the next call runs.
TEST_F(StoredUnits, PackageBodiesWithErrorsFailTheirCallersRun)
{
    create("create package fees as limit_amt number := 5; function fee(n number) return number; end;");
    s.exec("create package body fees as function fee(n number) return number is begin return nosuch(n); end; end;");
    create("create procedure charge(p_out out number) is begin p_out := fees.fee(2); end;");
    EXPECT_EQ(s.scalar("select status from user_objects where object_name = 'CHARGE'"), "VALID");
    const std::string failed = "error ORA-04063: package body \"SCOTT.FEES\" has errors\n"
                               "ORA-06508: PL/SQL: could not find program unit being called: \"SCOTT.FEES\"\n";
    const struct {
        const char* block;
        std::string result;
    } broken[] = {
        {"begin :r := fees.fee(1); end;", failed + "ORA-06512: at line 1\n"},
        {"begin :r := fees.limit_amt; end;", failed + "ORA-06512: at line 1\n"},
        {"begin charge(:r); end;", failed + "ORA-06512: at \"SCOTT.CHARGE\", line 1\nORA-06512: at line 1\n"},
    };
    for (const auto& c : broken)
        EXPECT_EQ(run(c.block), c.result) << c.block;
    create("create or replace package body fees as function fee(n number) return number is begin return n * 10; end; end;");
    EXPECT_EQ(run("begin charge(:r); end;"), "20");
    s.exec("create or replace package body fees as function fee(n number) return number is begin return nosuch(n); end; end;");
    EXPECT_EQ(run("begin charge(:r); end;"), broken[2].result);
}

// USER_DEPENDENCIES lists what each unit names; a unit whose table is dropped or changed, or
// whose callee is, becomes INVALID and compiles again at its next call.
TEST_F(StoredUnits, DependenciesAndInvalidation)
{
    s.run("create table log_t (n number)");
    s.run("create view emp_v as select empno, ename from emp");
    create("create procedure add_log(p number) is begin insert into log_t values (p); end;");
    create("create procedure log_twice(p number) is\n"
           "  v varchar2(10);\n"
           "begin\n"
           "  add_log(p);\n"
           "  add_log(p * 2);\n"
           "  select max(ename) into v from emp_v;\n"
           "end;");
    EXPECT_EQ(s.scalar("select listagg(name || ' ' || type || ' ' || referenced_owner || '.' || referenced_name || ' ' "
                       "|| referenced_type || ' ' || dependency_type, '; ') within group (order by name, referenced_name) "
                       "from user_dependencies where name in ('ADD_LOG', 'LOG_TWICE', 'RAISE_SALARY')"),
              "ADD_LOG PROCEDURE SCOTT.LOG_T TABLE HARD; LOG_TWICE PROCEDURE SCOTT.ADD_LOG PROCEDURE HARD; "
              "LOG_TWICE PROCEDURE SCOTT.EMP_V VIEW HARD; RAISE_SALARY PROCEDURE SCOTT.EMP TABLE HARD");
    auto statuses = [&] {
        return s.scalar("select listagg(object_name || ' ' || status, ', ') within group (order by object_name) from "
                        "user_objects where object_name in ('ADD_LOG', 'LOG_TWICE', 'RAISE_SALARY')");
    };
    s.run("drop table log_t");
    EXPECT_EQ(statuses(), "ADD_LOG INVALID, LOG_TWICE INVALID, RAISE_SALARY VALID");
    EXPECT_NE(run("begin log_twice(1); end;").find("PLS-00905: object SCOTT.LOG_TWICE is invalid"), std::string::npos);
    s.run("create table log_t (n number)");
    EXPECT_EQ(run("begin log_twice(1); end;"), "<null>");
    EXPECT_EQ(s.scalar("select sum(n) from log_t"), "3");
    EXPECT_EQ(statuses(), "ADD_LOG VALID, LOG_TWICE VALID, RAISE_SALARY VALID");
    // a changed table or view, a replaced callee
    s.run("alter table emp add (bonus number)");
    s.run("create or replace view emp_v as select empno, ename, sal from emp");
    EXPECT_EQ(statuses(), "ADD_LOG VALID, LOG_TWICE INVALID, RAISE_SALARY INVALID");
    EXPECT_EQ(run("begin raise_salary(7369); end;"), "<null>");
    create("create or replace procedure add_log(p number) is begin insert into log_t values (p + 1); end;");
    EXPECT_EQ(statuses(), "ADD_LOG VALID, LOG_TWICE INVALID, RAISE_SALARY VALID");
    // dropping a unit drops its rows
    s.run("drop procedure log_twice");
    EXPECT_EQ(s.scalar("select count(*) from user_dependencies where name = 'LOG_TWICE'"), "0");
    // the sequences and the functions its SQL calls, of the schema and of its packages
    s.run("create sequence log_seq");
    create("create function twice_of(n number) return number is begin return n * 2; end;");
    create("create function least_of(n number) return number is begin return n - 1; end;");
    create("create package units as function one return number; end;");
    create("create package body units as function one return number is begin return 1; end; end;");
    create("create procedure log_drawn(p number) is\n"
           "  cnt number;\n"
           "  cursor big is select n from log_t where n > least_of(p);\n"
           "begin\n"
           "  insert into log_t values (log_seq.nextval + twice_of(p) + units.one());\n"
           "  select count(*) into cnt from log_t where n > scott.log_seq.currval;\n"
           "end;");
    EXPECT_EQ(s.scalar("select listagg(referenced_name || ' ' || referenced_type, '; ') within group (order by referenced_name) "
                       "from user_dependencies where name = 'LOG_DRAWN'"),
              "LEAST_OF FUNCTION; LOG_SEQ SEQUENCE; LOG_T TABLE; TWICE_OF FUNCTION; UNITS PACKAGE");
    auto drawn = [&] { return s.scalar("select status from user_objects where object_name = 'LOG_DRAWN'"); };
    const struct {
        const char* ddl;
        const char* status;
    } changes[] = {
        {"create or replace function twice_of(n number) return number is begin return n + n; end;", "INVALID"},
        {"alter sequence log_seq increment by 2", "INVALID"},
        {"drop function twice_of", "INVALID"},
    };
    for (const auto& c : changes) {
        create("alter procedure log_drawn compile");
        ASSERT_EQ(drawn(), "VALID") << c.ddl;
        create(c.ddl);
        EXPECT_EQ(drawn(), c.status) << c.ddl;
    }
    // a cursor FOR loop's query and a FORALL's statement are SQL of the unit as any other
    create("create procedure loop_drawn is begin for r in (select least_of(n) m from log_t) loop null; end loop; end;");
    EXPECT_EQ(s.scalar("select listagg(referenced_name, ',') within group (order by referenced_name) from "
                       "user_dependencies where name = 'LOOP_DRAWN'"),
              "LEAST_OF,LOG_T");
    EXPECT_EQ(s.exec("create procedure forall_lost is\n"
                     "  type nums is table of number;\n"
                     "  v nums := nums(1, 2);\n"
                     "begin\n"
                     "  forall i in 1 .. v.count insert into no_such_table values (v(i));\n"
                     "end;"),
              OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(s.scalar("select status from user_objects where object_name = 'FORALL_LOST'"), "INVALID");
}

// A unit compiled again at its call: its status and errors are those of that compile, and the
// session's uncommitted changes stay uncommitted (a ROLLBACK after the call takes them back).
TEST_F(StoredUnits, CompiledAgainAtTheCallKeepsTheTransaction)
{
    s.run("create table log_t (n number)");
    create("create procedure add_log(p number) is begin insert into log_t values (p); end;");
    auto state = [&] {
        return s.scalar("select status from user_objects where object_name = 'ADD_LOG'") + " " +
               s.scalar("select listagg(line || ' ' || text, '; ') within group (order by sequence) from user_errors "
                        "where name = 'ADD_LOG' and text not like '%Statement ignored'");
    };
    const struct {
        const char* statement;
        bool fails;
        const char* state; // status and errors of ADD_LOG after it
    } steps[] = {
        {"drop table log_t", false, "INVALID "},
        {"begin add_log(1); end;", true, "INVALID 1 PL/SQL: ORA-00942: table or view does not exist"},
        {"create table log_t (n number)", false, "INVALID 1 PL/SQL: ORA-00942: table or view does not exist"},
        {"insert into emp (empno) values (1)", false, "INVALID 1 PL/SQL: ORA-00942: table or view does not exist"},
        {"begin add_log(2); end;", false, "VALID "},
        {"rollback", false, "VALID "},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(s.exec(step.statement) != OCI_SUCCESS, step.fails) << step.statement << ": " << s.errorText();
        EXPECT_EQ(state(), step.state) << step.statement;
    }
    EXPECT_EQ(s.scalar("select count(*) from log_t") + " " + s.scalar("select count(*) from emp where empno = 1"), "0 0");
}

TEST_F(StoredUnits, Dictionary)
{
    EXPECT_EQ(s.exec("create procedure broken is\nbegin\n  x := 1;\nend;"), OCI_SUCCESS_WITH_INFO);
    create("create package pk as function f(a number, b varchar2 default 'x') return date; procedure p; end;");
    EXPECT_EQ(s.scalar("select object_type || ':' || status from user_objects where object_name = 'BROKEN'"), "PROCEDURE:INVALID");
    EXPECT_EQ(s.scalar("select status from user_objects where object_name = 'NET_SAL' and object_type = 'FUNCTION'"), "VALID");
    EXPECT_EQ(s.scalar("select count(*) from user_objects where object_type in ('PROCEDURE', 'FUNCTION', 'PACKAGE')"), "9");
    // the source by line, each with its line feed
    EXPECT_EQ(s.scalar("select count(*) || ':' || max(line) from user_source where name = 'FAIL_IT' and type = 'PROCEDURE'"), "5:5");
    EXPECT_EQ(s.scalar("select text from user_source where name = 'FAIL_IT' and line = 4"),
              "  raise_application_error(-20001, 'failed here');\n");
    EXPECT_EQ(s.scalar("select text from all_source where owner = 'SCOTT' and name = 'FAIL_IT' and line = 1"),
              "procedure fail_it is\n");
    EXPECT_EQ(s.scalar("select line || ',' || position || ',' || text from user_errors where name = 'BROKEN'"),
              "3,3,PLS-00201: identifier 'X' must be declared");
    EXPECT_EQ(s.scalar("select count(*) from user_procedures where object_name = 'PK'"), "3");
    EXPECT_EQ(s.scalar("select listagg(nvl(argument_name, '(result)') || ' ' || data_type || ' ' || in_out || ' ' || defaulted, '; ') "
                       "within group (order by position) from user_arguments where package_name = 'PK' and object_name = 'F'"),
              "(result) DATE OUT N; A NUMBER IN N; B VARCHAR2 IN Y");
    EXPECT_EQ(s.scalar("select listagg(argument_name || ' ' || in_out, ',') within group (order by position) from "
                       "user_arguments where object_name = 'GET_EMP'"), "P_EMPNO IN,P_NAME OUT,P_COUNT IN/OUT");
}

TEST_F(StoredUnits, OtherSessionsSeeTheUnits)
{
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    EXPECT_EQ(other.scalar("select net_sal(100) from dual"), "90");
    create("create or replace function net_sal(p_sal number) return number is begin return p_sal - 1; end;");
    EXPECT_EQ(other.scalar("select net_sal(100) from dual"), "99");
}

TEST_F(StoredUnits, LocalSubprograms)
{
    const struct {
        const char* block;
        const char* expected;
    } cases[] = {
        {"declare function sq(n number) return number is begin return n * n; end;\n"
         "procedure add(a in number, b in out number) is begin b := b + a; end;\n"
         "x number := 1; begin add(sq(3), x); :r := x || ',' || sq(x); end;", "10,100"},
        // a function that calls itself keeps the variables of each call apart
        {"declare function fact(n pls_integer) return number is r number; begin\n"
         "if n <= 1 then return 1; end if; r := n * fact(n - 1); return r; end;\n"
         "begin :r := fact(10); end;", "3628800"},
        // a forward declaration, defaults, named notation
        {"declare procedure b(s in out varchar2, t varchar2 default 'b'); procedure a(s in out varchar2) is begin s := s || 'a'; "
         "b(t => 'B', s => s); end; procedure b(s in out varchar2, t varchar2 default 'b') is begin s := s || t; end;\n"
         "v varchar2(10); begin a(v); b(v); :r := v; end;", "aBb"},
        // overloads by the number of arguments
        {"declare function f(a number) return varchar2 is begin return 'one'; end;\n"
         "function f(a number, b number) return varchar2 is begin return 'two'; end;\n"
         "begin :r := f(1) || f(1, 2); end;", "onetwo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.block), c.expected) << c.block;
    // a call of itself without end ends with the server's storage error, not with the process
    EXPECT_NE(run("declare procedure a; procedure a is begin a; end; begin a; end;").find("ORA-06500"), std::string::npos);
    EXPECT_NE(run("declare function f(n number) return number is begin return f(n + 1); end; begin :r := f(1); end;")
                  .find("ORA-06500"),
              std::string::npos);
}

// Overloads told apart by the types of their parameters: the argument's type family decides
// (number, character, date); where it leaves more than one, PLS-00307.
TEST_F(StoredUnits, OverloadsByParameterTypes)
{
    create("create or replace package show as\n"
           "  function it(v number) return varchar2;\n"
           "  function it(v varchar2) return varchar2;\n"
           "  function it(v date) return varchar2;\n"
           "  procedure put(v number, r out varchar2);\n"
           "  procedure put(v varchar2, r out varchar2);\n"
           "end;");
    create("create or replace package body show as\n"
           "  function it(v number) return varchar2 is begin return 'number ' || v; end;\n"
           "  function it(v varchar2) return varchar2 is begin return 'text ' || v; end;\n"
           "  function it(v date) return varchar2 is begin return 'date ' || to_char(v, 'YYYY-MM-DD'); end;\n"
           "  procedure put(v number, r out varchar2) is begin r := 'n'; end;\n"
           "  procedure put(v varchar2, r out varchar2) is begin r := 'c'; end;\n"
           "end;");
    const struct {
        const char* block;
        const char* expected;
    } cases[] = {
        {"begin :r := show.it(42); end;", "number 42"},
        {"begin :r := show.it('x'); end;", "text x"},
        {"begin :r := show.it(date '2024-02-29'); end;", "date 2024-02-29"},
        {"begin :r := show.it(to_date('01.03.2024', 'DD.MM.YYYY')); end;", "date 2024-03-01"},
        {"declare n number := 7; begin :r := show.it(n); end;", "number 7"},
        {"declare c varchar2(5) := 'ab'; begin :r := show.it(c || 'c'); end;", "text abc"},
        {"declare d date := date '2000-01-01'; begin :r := show.it(v => d); end;", "date 2000-01-01"},
        {"declare o varchar2(1); begin show.put(1, o); :r := o; show.put('1', o); :r := :r || o; end;", "nc"},
        // a block's own overloads, by type too
        {"declare function f(a number) return varchar2 is begin return 'N'; end;\n"
         "function f(a varchar2) return varchar2 is begin return 'C'; end;\n"
         "begin :r := f(1) || f('1'); end;", "NC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.block), c.expected) << c.block;
    // an argument whose type does not tell one overload from another
    EXPECT_NE(run("begin :r := show.it(null); end;").find("PLS-00307: too many declarations of 'IT' match this call"),
              std::string::npos);
    // an argument that no overload takes
    EXPECT_NE(run("begin :r := show.it(true); end;").find("PLS-00306: wrong number or types of arguments in call to 'IT'"),
              std::string::npos);
    // called from SQL, the same function is told apart by the types of its arguments
    create("create table stamps (id number, label varchar2(20), at date)");
    create("insert into stamps values (1, 'first', date '2024-05-06')");
    const struct {
        const char* query;
        const char* expected;
    } fromSql[] = {
        {"select show.it(42) from dual", "number 42"},
        {"select show.it('x') from dual", "text x"},
        {"select show.it(id) from stamps", "number 1"},
        {"select show.it(label) from stamps", "text first"},
        {"select show.it(at) from stamps", "date 2024-05-06"},
        {"select show.it(s.at) || ' ' || show.it(id * 2) from stamps s", "date 2024-05-06 number 2"},
        {"select count(*) from stamps where show.it(label) = 'text first'", "1"},
        {"select show.it(:x) from stamps", "error: ORA-01008"},
        {"select show.it(null) from dual", "error: ORA-06553: PLS-307: too many declarations of 'IT' match this call"},
        // a date the text does not show as one is refused, not taken for text
        {"select show.it(date '2024-02-29') from dual", "error: ORA-03001"},
        {"select show.it(at + 1) from stamps", "error: ORA-03001"},
        {"select show.it(1, 2) from dual", "error: ORA-06553: PLS-306: wrong number or types of arguments in call to 'IT'"},
        {"select show.nosuch(1) from dual", "error: ORA-00904: \"SHOW\".\"NOSUCH\": invalid identifier"},
        // the name the engine gives the call is no name of the user's
        {"select \"SHOW.IT\"() from dual", "error: ORA-00904"},
        {"select \"SHOW.IT\"(1) from dual", "error: ORA-00904"},
        // a procedure of the name is no function of SQL
        {"select show.put(1) from dual", "error: ORA-06553: PLS-306: wrong number or types of arguments in call to 'PUT'"},
    };
    for (const auto& c : fromSql)
        EXPECT_EQ(s.scalar(c.query).substr(0, std::strlen(c.expected)), c.expected) << c.query;
    // the SQL of a block, whose variables are placeholders of the statement
    const struct {
        const char* block;
        const char* expected;
    } inBlocks[] = {
        {"declare n number := 5; begin select show.it(n) into :r from dual; end;", "number 5"},
        {"declare c varchar2(5) := 'ab'; begin select show.it(c) into :r from stamps where id = 1; end;", "text ab"},
        {"declare n number := 2; begin insert into stamps (id, label) values (n, show.it(n)); "
         "select label into :r from stamps where id = n; rollback; end;", "number 2"},
    };
    for (const auto& c : inBlocks)
        EXPECT_EQ(run(c.block), c.expected) << c.block;
}

TEST_F(StoredUnits, Packages)
{
    create("create or replace package emp_pkg authid definer as\n"
           "  g_calls number := 0;\n"
           "  c_bonus constant number := 10;\n"
           "  procedure hire(p_empno number, p_name varchar2, p_dept number default 10);\n"
           "  function count_in(p_dept number) return number;\n"
           "  function label(p_empno number) return varchar2;\n"
           "  function label(p_empno number, p_prefix varchar2) return varchar2;\n"
           "end emp_pkg;");
    create("create or replace package body emp_pkg as\n"
           "  g_private number := 100;\n"
           "  procedure count_call is begin g_calls := g_calls + 1; end;\n"
           "  procedure hire(p_empno number, p_name varchar2, p_dept number default 10) is\n"
           "  begin\n"
           "    count_call;\n"
           "    insert into emp (empno, ename, sal, deptno) values (p_empno, p_name, g_private + c_bonus, p_dept);\n"
           "  end;\n"
           "  function count_in(p_dept number) return number is n number;\n"
           "  begin\n"
           "    count_call;\n"
           "    select count(*) into n from emp where deptno = p_dept;\n"
           "    return n;\n"
           "  end;\n"
           "  function label(p_empno number) return varchar2 is begin return label(p_empno, '#'); end;\n"
           "  function label(p_empno number, p_prefix varchar2) return varchar2 is v emp.ename%type;\n"
           "  begin\n"
           "    select ename into v from emp where empno = p_empno;\n"
           "    return p_prefix || v;\n"
           "  end;\n"
           "begin\n"
           "  g_calls := 1000;\n"
           "end emp_pkg;");
    // the initialisation section runs once per session, the state stays between calls
    EXPECT_EQ(run("begin emp_pkg.hire(1, 'NEW', p_dept => 30); :r := emp_pkg.count_in(30) || ',' || emp_pkg.g_calls; end;"),
              "3,1002");
    EXPECT_EQ(run("begin :r := emp_pkg.g_calls || emp_pkg.label(1) || emp_pkg.label(7369, '*'); end;"), "1002#NEW*SMITH");
    EXPECT_EQ(s.scalar("select sal from emp where empno = 1"), "110");
    // the state is the session's own
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    EXPECT_EQ(other.scalar("select count(*) from emp"), "3");
    s.run("commit");
    // a package's functions in SQL, by a query and by a block
    EXPECT_EQ(s.scalar("select emp_pkg.count_in(30) from dual"), "3");
    EXPECT_EQ(s.scalar("select count(*) from emp where emp_pkg.label(empno) like '#%'"), "4");
    EXPECT_EQ(run("declare n number; begin select emp_pkg.count_in(deptno) into n from emp where empno = 7369; :r := n; end;"),
              "1");
    // private names are not reached from outside
    EXPECT_NE(run("begin emp_pkg.count_call; end;").find("PLS-00302: component 'COUNT_CALL' must be declared"),
              std::string::npos);
    EXPECT_NE(run("begin :r := emp_pkg.g_private; end;").find("PLS-00302"), std::string::npos);
    // an error inside names the package's line
    const std::string e = run("begin\n  :r := emp_pkg.label(-1);\nend;");
    EXPECT_NE(e.find("ORA-01403: no data found\nORA-06512: at \"SCOTT.EMP_PKG\", line 18\nORA-06512: at line 2"),
              std::string::npos) << e;
    // a body with errors is stored INVALID; its package cannot be called
    EXPECT_EQ(s.exec("create or replace package body emp_pkg as procedure hire(p_empno number, p_name varchar2, "
                     "p_dept number default 10) is begin nosuch; end; end;"),
              OCI_SUCCESS_WITH_INFO);
    EXPECT_NE(run("begin :r := emp_pkg.count_in(1); end;").find("ORA-04063: package body \"SCOTT.EMP_PKG\" has errors"),
              std::string::npos);
    ASSERT_EQ(s.exec("drop package emp_pkg"), OCI_SUCCESS) << s.errorText();
    EXPECT_NE(run("begin emp_pkg.hire(2, 'X'); end;").find("ORA-"), std::string::npos);
    EXPECT_EQ(s.exec("create package body headless as end;"), OCI_SUCCESS_WITH_INFO);
}

TEST_F(StoredUnits, APackagesTypesAndExceptionsNamedOutsideIt)
{
    create("create or replace package pay as\n"
           "  e_low exception;\n"
           "  pragma exception_init(e_low, -20010);\n"
           "  e_plain exception;\n"
           "  type emp_rec is record (empno number, ename varchar2(10));\n"
           "  type emp_tab is table of emp_rec index by pls_integer;\n"
           "  type num_list is table of number;\n"
           "  procedure check_sal(p_empno number);\n"
           "  procedure load(p_dept number, p_rows out emp_tab);\n"
           "  function total(p_nums num_list) return number;\n"
           "  procedure double_all(p_nums in out num_list);\n"
           "  function tag(p_empno number) return varchar2;\n"
           "end pay;");
    create("create or replace package body pay as\n"
           "  procedure check_sal(p_empno number) is v number;\n"
           "  begin\n"
           "    select sal into v from emp where empno = p_empno;\n"
           "    if v < 1000 then raise e_low; end if;\n"
           "  end;\n"
           "  procedure load(p_dept number, p_rows out emp_tab) is i pls_integer := 0;\n"
           "  begin\n"
           "    for r in (select empno, ename from emp where deptno = p_dept order by empno) loop\n"
           "      i := i + 1;\n"
           "      p_rows(i).empno := r.empno;\n"
           "      p_rows(i).ename := r.ename;\n"
           "    end loop;\n"
           "  end;\n"
           "  function total(p_nums num_list) return number is s number := 0;\n"
           "  begin\n"
           "    for i in 1 .. p_nums.count loop s := s + p_nums(i); end loop;\n"
           "    return s;\n"
           "  end;\n"
           "  procedure double_all(p_nums in out num_list) is\n"
           "  begin\n"
           "    for i in 1 .. p_nums.count loop p_nums(i) := p_nums(i) * 2; end loop;\n"
           "  end;\n"
           "  function tag(p_empno number) return varchar2 is begin return 'E' || p_empno; end;\n"
           "end pay;");
    const struct {
        const char* block;
        const char* result;
    } cases[] = {
        // an exception of the package caught and raised by its name outside it, with its number
        {"begin pay.check_sal(7369); exception when pay.e_low then :r := sqlcode; end;", "-20010"},
        {"begin pay.check_sal(7499); :r := 'ok'; exception when pay.e_low then :r := 'low'; end;", "ok"},
        {"begin raise pay.e_low; exception when others then :r := sqlcode; end;", "-20010"},
        // the package's record and collection types declare the caller's variables
        {"declare r pay.emp_rec; begin r.empno := 1; r.ename := 'X'; :r := r.ename || r.empno; end;", "X1"},
        {"declare t pay.emp_tab; begin pay.load(30, t); :r := t.count || t(1).ename || t(2).ename; end;", "2ALLENWARD"},
        // an OUT associative array starts empty, and the caller gets what the procedure left
        {"declare t pay.emp_tab; begin t(9).ename := 'old'; pay.load(99, t); :r := t.count; end;", "0"},
        // a collection passes by its elements, from a variable or a constructor of the type
        {"declare n pay.num_list := pay.num_list(1, 2, 3); begin :r := pay.total(n); end;", "6"},
        {"begin :r := pay.total(pay.num_list(4, 5)); end;", "9"},
        {"declare n pay.num_list := pay.num_list(1, 2); begin pay.double_all(n); :r := n(1) + n(2); end;", "6"},
        {"declare type nums is table of number; n nums := nums(2, 3);\n"
         "  function sum_of(p nums) return number is s number := 0;\n"
         "  begin for i in 1 .. p.count loop s := s + p(i); end loop; return s; end;\n"
         "begin :r := sum_of(n); end;",
         "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.block), c.result) << c.block;
    EXPECT_NE(run("begin raise pay.e_none; end;").find("PLS-00302: component 'E_NONE' must be declared"), std::string::npos);
    // one without a number is told apart by its package's instance, which the caller does not share
    EXPECT_NE(run("begin null; exception when pay.e_plain then null; end;").find("ORA-03001"), std::string::npos);

    // a view calls a package's function and a standalone one, also for a session that did not create it
    s.run("create view emp_tags as select empno, pay.tag(empno) tag, net_sal(sal) net from emp");
    EXPECT_EQ(s.scalar("select tag || ' ' || net from emp_tags where empno = 7369"), "E7369 720");
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    EXPECT_EQ(other.scalar("select tag || ' ' || net from emp_tags where empno = 7369"), "E7369 720");
}

TEST_F(StoredUnits, NamedNotationInCallsOfFunctions)
{
    // named and mixed notation, from a query and from PL/SQL; a parameter left out takes its
    // default, also before the last one given
    create("create function joined(p_a varchar2, p_b varchar2 default 'b', p_c varchar2 default 'c') return varchar2 is\n"
           "begin return p_a || '-' || p_b || '-' || p_c; end;");
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"net_sal(p_rate => 0.5, p_sal => 1000)", "500"},
        {"net_sal(1000, p_rate => 0.2)", "800"},
        {"net_sal(p_sal => 1000)", "900"},
        {"joined('a', p_c => 'z')", "a-b-z"},
        {"joined(p_c => 'z', p_a => 'a')", "a-b-z"},
        {"joined(p_a => 'a', p_c => joined(p_b => 'y', p_a => 'x'))", "a-b-x-y-c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.scalar(std::string("select ") + c.call + " from dual"), c.result) << c.call;
        EXPECT_EQ(run(std::string("begin :r := ") + c.call + "; end;"), c.result) << c.call;
    }
    EXPECT_EQ(s.scalar("select count(*) from emp where net_sal(p_rate => 0.5, p_sal => sal) > 700"), "1");
    // a name that is no parameter's; one without a default left out
    for (const char* call : {"net_sal(p_none => 1)", "joined(p_b => 'x', p_c => 'y')"}) {
        EXPECT_NE(s.exec(std::string("select ") + call + " from dual"), OCI_SUCCESS) << call;
        EXPECT_EQ(s.errorCode(), 6553) << call << ": " << s.errorText();
    }
}

// A package's function called from SQL in named notation: the names choose the overload and
// place the values; a parameter left out anywhere takes its default.
TEST_F(StoredUnits, NamedNotationInSqlCallsOfPackagesFunctions)
{
    create("create or replace package tags as\n"
           "  function tag(p_empno number, p_prefix varchar2 default 'E', p_suffix varchar2 default '.') return varchar2;\n"
           "  function kind(p_num number) return varchar2;\n"
           "  function kind(p_text varchar2) return varchar2;\n"
           "end;");
    create("create or replace package body tags as\n"
           "  function tag(p_empno number, p_prefix varchar2 default 'E', p_suffix varchar2 default '.') return varchar2 is\n"
           "  begin return p_prefix || p_empno || p_suffix; end;\n"
           "  function kind(p_num number) return varchar2 is begin return 'number'; end;\n"
           "  function kind(p_text varchar2) return varchar2 is begin return 'text'; end;\n"
           "end;");
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"tags.tag(p_empno => 1)", "E1."},
        {"tags.tag(p_suffix => '!', p_empno => 2)", "E2!"},
        {"tags.tag(3, p_suffix => '?')", "E3?"},
        {"tags.tag(4, 'X', p_suffix => '')", "X4"},
        {"tags.tag(p_empno => length(tags.tag(p_empno => 10)))", "E4."},
        // the name, not the value, tells the overload
        {"tags.kind(p_text => 5)", "text"},
        {"tags.kind(p_num => '5')", "number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.scalar(std::string("select ") + c.call + " from dual"), c.result) << c.call;
    EXPECT_EQ(s.scalar("select listagg(tags.tag(p_prefix => 'N', p_empno => empno), ',') within group (order by empno) "
                       "from emp where deptno = 10"),
              s.scalar("select listagg('N' || empno || '.', ',') within group (order by empno) from emp where deptno = 10"));
    const struct {
        const char* call;
        const char* error;
    } wrong[] = {
        {"tags.tag(p_prefix => 'X')", "ORA-06553: PLS-306: wrong number or types of arguments in call to 'TAG'"},
        {"tags.tag(p_empno => 1, p_empno => 2)", "ORA-06553: PLS-703: multiple instances of named argument in list"},
        {"tags.tag(1, p_empno => 2)", "ORA-06553: PLS-703: multiple instances of named argument in list"},
        {"tags.tag(p_empno => 1, 'X')", "ORA-06553: PLS-312: a positional parameter association may not follow a named association"},
        {"tags.kind(p_none => 1)", "ORA-06553: PLS-306: wrong number or types of arguments in call to 'KIND'"},
    };
    for (const auto& c : wrong) {
        EXPECT_NE(s.exec(std::string("select ") + c.call + " from dual"), OCI_SUCCESS) << c.call;
        EXPECT_EQ(s.errorText().substr(0, std::strlen(c.error)), c.error) << c.call;
    }
}

} // namespace
