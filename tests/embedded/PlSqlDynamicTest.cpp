// EXECUTE IMMEDIATE as the PL/SQL Language Reference describes it: queries INTO variables, DML
// with USING binds taken by position, RETURNING INTO, dynamic blocks whose binds go by name
// (IN, OUT, IN OUT), DDL that commits, and the errors of each.
#include "OciClient.h"

#include <string>

using namespace octest;

namespace {

struct PlSqlDynamic : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override { logonWithSmallEmp(s, db); }
};

TEST_F(PlSqlDynamic, StatementsAndTheirBinds)
{
    const struct {
        const char* block;
        const char* result;
    } cases[] = {
        {"declare n number; begin execute immediate 'select count(*) from emp' into n; :r := n; end;", "3"},
        // binds by position, whatever their names; a name used twice takes two arguments
        {"declare n varchar2(10); s number; begin\n"
         "  execute immediate 'select ename, sal from emp where empno = :id' into n, s using 7499;\n"
         "  :r := n || ' ' || s; end;", "ALLEN 1600"},
        {"declare n number; begin\n"
         "  execute immediate 'select count(*) from emp where sal > :x and sal < :x' into n using 1000, 1500;\n"
         "  :r := n; end;", "1"},
        // DML: SQL%ROWCOUNT counts its rows; RETURNING INTO
        {"begin execute immediate 'update emp set sal = sal + :a where deptno = :d' using 1, 30;\n"
         "  :r := sql%rowcount; rollback; end;", "2"},
        {"declare v number; begin\n"
         "  execute immediate 'update emp set sal = sal * 2 where empno = :e returning sal into :s' using 7369\n"
         "    returning into v;\n"
         "  :r := v; rollback; end;", "1600"},
        // a dynamic block: binds by name, each name once; OUT and IN OUT come back
        {"declare a number := 2; b number; begin\n"
         "  execute immediate 'begin :x := :x * 10; :y := :x + :z; end;' using in out a, out b, 5;\n"
         "  :r := a || ' ' || b; end;", "20 25"},
        // the text is any expression, evaluated when the statement runs
        {"declare t varchar2(30) := 'emp'; n number; begin\n"
         "  execute immediate 'select max(empno) from ' || t into n; :r := n; end;", "7521"},
        // a query without rows raises NO_DATA_FOUND, which the block handles
        {"declare n number; begin execute immediate 'select sal from emp where empno = 1' into n;\n"
         "exception when no_data_found then :r := 'none'; end;", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blockResult(s, c.block), c.result) << c.block;
    EXPECT_EQ(s.scalar("select sum(sal) from emp"), "3650");
}

TEST_F(PlSqlDynamic, DdlCommitsAndLaterStatementsSeeIt)
{
    EXPECT_EQ(blockResult(s, "declare n number; begin\n"
                             "  insert into emp values (1, 'KEPT', 1, 1);\n"
                             "  execute immediate 'create table dyn_t (a number, b varchar2(5))';\n"
                             "  execute immediate 'insert into dyn_t values (:1, :2)' using 42, 'x';\n"
                             "  execute immediate 'select a || b from dyn_t' into :r;\n"
                             "  rollback;\n"
                             "end;"),
              "42x");
    // the DDL committed the row before it; the rollback undid the one after
    EXPECT_EQ(s.scalar("select ename from emp where empno = 1"), "KEPT");
    EXPECT_EQ(s.scalar("select count(*) from dyn_t"), "0");
    EXPECT_EQ(s.scalar("select count(*) from user_tables where table_name = 'DYN_T'"), "1");
    // stored units and triggers too
    EXPECT_EQ(blockResult(s, "begin\n"
                             "  execute immediate 'create or replace function twice(n number) return number is\n"
                             "    begin return n * 2; end;';\n"
                             "  execute immediate 'begin :x := twice(21); end;' using out :r;\n"
                             "end;"),
              "42");
    EXPECT_EQ(blockResult(s, "begin execute immediate 'drop table dyn_t'; :r := 'dropped'; end;"), "dropped");
    // ALTER SESSION is no DDL: it commits nothing
    EXPECT_EQ(blockResult(s, "begin delete from emp where empno = 1;\n"
                             "  execute immediate 'alter session set nls_date_format = ''DD.MM.YYYY''';\n"
                             "  :r := to_char(to_date('2024-03-01', 'YYYY-MM-DD')); rollback; end;"),
              "01.03.2024");
    EXPECT_EQ(s.scalar("select ename from emp where empno = 1"), "KEPT");
    EXPECT_EQ(s.scalar("select count(*) from user_tables where table_name = 'DYN_T'"), "0");
}

// OPEN :c FOR a text: the client fetches the rows of the query, its placeholders taking the
// USING arguments by position, as they are when the cursor opens.
TEST_F(PlSqlDynamic, OpenForText)
{
    OCIStmt* cur = nullptr;
    ASSERT_EQ(api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&cur), OCI_HTYPE_STMT, 0, nullptr), OCI_SUCCESS);
    {
        Stmt st(s, "declare d number := 30; q varchar2(100) := 'select ename from emp where deptno = :d';\n"
                   "begin open :c for q || ' and sal > :s order by ename' using d, 1000; d := 0; end;");
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":c"), -1, &cur, 0, SQLT_RSET,
                                      nullptr, nullptr, nullptr, 0, nullptr, 0),
                  OCI_SUCCESS);
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    }
    char name[11] = {};
    OCIDefine* d = nullptr;
    api().OCIDefineByPos(cur, &d, s.err, 1, name, sizeof name, SQLT_STR, nullptr, nullptr, nullptr, 0);
    std::string rows;
    while (api().OCIStmtFetch2(cur, s.err, 1, OCI_FETCH_NEXT, 0, 0) == OCI_SUCCESS)
        rows += std::string(rows.empty() ? "" : ",") + name;
    EXPECT_EQ(rows, "ALLEN,WARD");
    api().OCIHandleFree(cur, OCI_HTYPE_STMT);
}

// BULK COLLECT INTO: every row of the query, into a collection for each column or into one
// collection of records; no row is an empty collection, not NO_DATA_FOUND.
TEST_F(PlSqlDynamic, BulkCollectInto)
{
    const struct {
        const char* block;
        const char* result;
    } cases[] = {
        {"declare type nt is table of varchar2(10); n nt; begin\n"
         "  execute immediate 'select ename from emp where deptno = :d order by ename' bulk collect into n using 30;\n"
         "  :r := n.count || ' ' || n(1) || ' ' || n(2) || ' ' || sql%rowcount; end;", "2 ALLEN WARD 2"},
        {"declare type nt is table of number index by pls_integer; e nt; s nt; begin\n"
         "  execute immediate 'select empno, sal from emp order by empno' bulk collect into e, s;\n"
         "  :r := e(3) || ' ' || s(3) || ' ' || s(1); end;", "7521 1250 800"},
        {"declare type rt is record (name varchar2(10), sal number); type tt is table of rt; v tt; begin\n"
         "  execute immediate 'select ename, sal from emp where sal > :x order by sal' bulk collect into v using 1000;\n"
         "  :r := v.count || ' ' || v(1).name || ' ' || v(2).sal; end;", "2 WARD 1600"},
        {"declare type tt is table of emp%rowtype; v tt; begin\n"
         "  execute immediate 'select * from emp where empno = :e' bulk collect into v using 7369;\n"
         "  :r := v(1).ename || ' ' || v(1).deptno; end;", "SMITH 20"},
        // the rows replace what the collection held; none leave it empty
        {"declare type nt is table of varchar2(10); n nt := nt('A', 'B', 'C', 'D'); begin\n"
         "  execute immediate 'select ename from emp where deptno = 30' bulk collect into n;\n"
         "  :r := n.count;\n"
         "  execute immediate 'select ename from emp where deptno = :d' bulk collect into n using 99;\n"
         "  :r := :r || ' ' || n.count || ' ' || sql%rowcount; end;", "2 0 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blockResult(s, c.block), c.result) << c.block;
    const struct {
        const char* block;
        const char* error;
    } errors[] = {
        {"declare n number; begin execute immediate 'select sal from emp' bulk collect into n; end;",
         "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list"},
        {"declare type nt is table of number; n nt; begin\n"
         "  execute immediate 'update emp set sal = sal where deptno = 30 returning sal into :s' returning bulk collect into n; end;",
         "ORA-03001: unimplemented feature (PL/SQL EXECUTE IMMEDIATE ... RETURNING BULK COLLECT)"},
    };
    for (const auto& c : errors)
        EXPECT_NE(blockResult(s, c.block).find(c.error), std::string::npos) << c.block << ": " << blockResult(s, c.block);
}

TEST_F(PlSqlDynamic, Errors)
{
    const struct {
        const char* block;
        const char* error;
    } cases[] = {
        {"begin execute immediate 'select 1 from nosuch' into :r; end;",
         "ORA-00942: table or view does not exist\nORA-06512: at line 1\n"},
        {"declare n number; begin execute immediate 'select sal from emp where empno = :1' into n; end;",
         "ORA-01008: not all variables bound\nORA-06512: at line 1\n"},
        {"begin execute immediate 'delete from emp' using 1; end;",
         "ORA-01006: bind variable does not exist\nORA-06512: at line 1\n"},
        {"declare t varchar2(10); begin execute immediate t; end;",
         "ORA-06535: statement string in EXECUTE IMMEDIATE is NULL or 0 length\nORA-06512: at line 1\n"},
        {"begin execute immediate 'delete from emp;'; end;", "ORA-00911: invalid character\nORA-06512: at line 1\n"},
        {"begin execute immediate 'create table t2 (a number)' using 1; end;",
         "ORA-01027: bind variables not allowed for data definition operations\nORA-06512: at line 1\n"},
        {"declare n number; begin execute immediate 'select sal from emp' into n; end;",
         "ORA-01422: exact fetch returns more than requested number of rows\nORA-06512: at line 1\n"},
        {"begin execute immediate 'create user u2 identified by p'; end;",
         "ORA-03001: unimplemented feature (CREATE USER in EXECUTE IMMEDIATE)\n"},
        // a dynamic block's error carries its own line, then the caller's
        {"begin\n  execute immediate 'begin\n  null;\n  raise_application_error(-20001, ''no''); end;';\nend;",
         "ORA-20001: no\nORA-06512: at line 3\nORA-06512: at line 2\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blockResult(s, c.block), std::string("error ") + c.error) << c.block;
    EXPECT_EQ(s.scalar("select count(*) from emp"), "3");
    // a function a query calls changes no rows, dynamic or not
    ASSERT_EQ(s.exec("create function purge(n number) return number is begin execute immediate 'delete from emp'; return n; end;"),
              OCI_SUCCESS) << s.errorText();
    EXPECT_NE(s.exec("select purge(1) from dual"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 14551) << s.errorText();
    EXPECT_EQ(s.scalar("select count(*) from emp"), "3");
}

} // namespace
