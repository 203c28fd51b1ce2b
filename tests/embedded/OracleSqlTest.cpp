// The Oracle dialect translator: statements judged by the rows SQLite gives for them.
#include "OraFunctions.h"
#include "OracleSqlTestDb.h"
#include "OracleSqlLexer.h"
#include "Allocations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using qzdb::StmtKind;
using qzdb::translateOracleSql;
using qztest::OracleSqlDb;

namespace {

struct Case {
    const char* oracle;
    const char* rows;
};

class OracleSqlRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* s : {
                 "create table emp (empno number(4) primary key, ename varchar2(10 char), sal number(7,2), "
                 "comm number(7,2), deptno number(2), hired date)",
                 "insert into emp values (1, 'KING', 5000, null, 10, to_date('17-11-1981','dd-mm-yyyy'))",
                 "insert into emp values (2, 'BLAKE', 2850, '', 30, to_date('01-05-1981','dd-mm-yyyy'))",
                 "insert into emp values (3, 'ALLEN', 1600, 300, 30, to_date('20-02-1981','dd-mm-yyyy'))",
                 "insert into emp values (4, 'WARD', 1250, 500, 30, to_date('22-02-1981','dd-mm-yyyy'))",
                 "insert into emp values (5, 'SMITH', 800, null, 20, to_date('17-12-1980','dd-mm-yyyy'))",
                 "insert into emp values (10, 'ADAMS', 1100, 0, null, to_date('23-05-1987','dd-mm-yyyy'))",
                 "create table dept (deptno number(2) primary key, dname varchar2(14))",
                 "insert into dept values (10, 'ACCOUNTING')",
                 "insert into dept values (20, 'RESEARCH')",
                 "insert into dept values (30, 'SALES')",
                 "insert into dept values (40, 'OPERATIONS')",
             })
            ASSERT_EQ(db.run(s), "") << s;
    }
    OracleSqlDb db;
};

TEST_F(OracleSqlRows, StatementsGiveOraclesRows)
{
    const Case cases[] = {
        // DUAL, pseudo-columns, literals
        {"select 'x' from dual", "x"},
        {"select dummy from dual", "X"},
        {"select 1 from sys.dual d", "1"},
        {"select count(*) from dual, dept", "4"},
        {"select null from dual", "~"},
        {"select '' from dual", "~"},
        {"select case when '' is null then 'null' else 'not null' end from dual", "null"},
        {"select q'[it's]', n'ab', 'a''b' from dual", "it's|ab|a'b"},
        {"select date '2024-02-29' + 1 from dual", "2024-03-01 00:00:00"},
        // NUMBER columns compare and sort numerically, NULLs sort high
        {"select empno from emp where empno > 4 order by empno", "5;10"},
        {"select ename from emp where deptno = '30' order by sal", "WARD;ALLEN;BLAKE"},
        {"select ename from emp order by deptno desc, ename", "ADAMS;ALLEN;BLAKE;WARD;SMITH;KING"},
        {"select ename from emp order by comm, ename", "ADAMS;ALLEN;WARD;BLAKE;KING;SMITH"},
        {"select ename from emp order by comm nulls first, ename", "BLAKE;KING;SMITH;ADAMS;ALLEN;WARD"},
        // ROWNUM
        // ROWNUM numbers the rows as they are read, before ORDER BY sorts them
        {"select ename from emp where rownum <= 2 order by ename", "BLAKE;KING"},
        {"select ename from emp where deptno = 30 and rownum < 3 order by ename", "ALLEN;BLAKE"},
        {"select ename from emp where rownum = 1 and deptno = 20", "SMITH"},
        {"select ename from emp where 2 >= rownum and (deptno = 30) order by ename", "ALLEN;BLAKE"},
        {"select count(*) from emp where rownum = 1", "1"},
        {"select count(*) from emp e where e.deptno = 30 and rownum <= 2", "2"},
        {"select count(*) from emp where rownum < 2.5", "2"},
        {"select * from (select ename from emp order by sal desc) where rownum <= 3", "KING;BLAKE;ALLEN"},
        {"select rownum, ename from (select ename from emp order by ename) where rownum < 3", "1|ADAMS;2|ALLEN"},
        {"select ename from emp where deptno = 20 and rownum <= 1 union all select dname from dept where rownum = 1",
         "SMITH;ACCOUNTING"},
        {"select ename from emp order by sal desc fetch first 2 rows only", "KING;BLAKE"},
        {"select ename from emp order by sal desc offset 1 rows fetch next 2 rows only", "BLAKE;ALLEN"},
        {"select ename from emp order by sal desc offset 4 rows", "ADAMS;SMITH"},
        {"select ename from emp order by sal desc fetch first row only", "KING"},
        // NVL, NVL2, DECODE (NULL matches NULL)
        {"select nvl(comm, -1) from emp where empno = 2", "-1"},
        {"select nvl2(comm, 'y', 'n'), nvl2(sal, 'y', 'n') from emp where empno = 1", "n|y"},
        {"select decode(deptno, 10, 'A', 20, 'R', 'other') from emp order by empno", "A;other;other;other;R;other"},
        {"select decode(deptno, null, 'none', 'some') from emp where empno in (1, 10) order by empno", "some;none"},
        {"select decode(comm, null, 'none') from emp where empno = 3", "~"},
        {"select decode(1, 1, decode(2, 2, 'in', 'x'), 'out') from dual", "in"},
        // arithmetic with Oracle's NULL and date rules, || ignoring NULL
        {"select sal + comm from emp where empno in (1, 3) order by empno", "~;1900"},
        {"select ename || ' ' || comm || '!' from emp where empno = 1", "KING !"},
        {"select 'a' || null || 'b', null || null from dual", "ab|~"},
        {"select 7 / 2, 6 / 3, -7 / 2 from dual", "3.5|2|-3.5"},
        {"select 1 / 0 from dual", "ORA-01476"},
        {"select 2 + 3 * 4 - 1, (2 + 3) * 4, 2 * 3 || 'x' from dual", "13|20|6x"},
        {"select 10 - - 2, - 3 + 1 from dual", "12|-2"},
        {"select hired + 30 from emp where empno = 1", "1981-12-17 00:00:00"},
        {"select hired - 1 from emp where empno = 5", "1980-12-16 00:00:00"},
        {"select to_date('2024-03-01','yyyy-mm-dd') - to_date('2024-02-01','yyyy-mm-dd') from dual", "29"},
        {"select (to_date('2024-01-01 18:00','yyyy-mm-dd hh24:mi') - date '2024-01-01') * 24 from dual", "18"},
        {"select 'x' + 1 from dual", "ORA-01722"},
        {"select '5' + 1 from dual", "6"},
        // MINUS, joins, subqueries, functions in the select list
        {"select deptno from dept minus select deptno from emp order by 1", "40"},
        {"select d.dname, count(e.empno) from dept d left join emp e on e.deptno = d.deptno group by d.dname order by 1",
         "ACCOUNTING|1;OPERATIONS|0;RESEARCH|1;SALES|3"},
        {"select upper(substr(ename, 2, 3)) || lower(ename) from emp where empno = 1", "INGking"},
        {"select trim(leading '0' from '0012300'), trim(trailing '0' from '0012300'), trim('  a  ') from dual",
         "12300|00123|a"},
        {"select extract(year from hired), extract(month from hired) from emp where empno = 1", "1981|11"},
        {"select ename from emp where hired between date '1981-01-01' and date '1981-03-01' order by 1", "ALLEN;WARD"},
        // FOR UPDATE: the rowid of each locked row follows the select list (the engine hides it)
        {"select ename from emp where empno = 1 for update nowait", "KING|1"},
        {"select user from dual", "~"},
        {"with t as (select 1 a from dual) select a + 1 from t", "2"},
        // intervals, Oracle's operators, LIKE as Oracle matches
        {"select date '2024-01-01' + interval '36' hour, date '2024-01-01' - interval '1 12:00' day to minute from dual",
         "2024-01-02 12:00:00|2023-12-30 12:00:00"},
        {"select count(*) from emp where deptno ^= 30 and deptno ~= 20", "1"},
        {"select ename from emp where ename like '_A%' order by 1", "WARD"},
        {"select count(*) from emp where ename like 'k%'", "0"},
        {"select count(*) from emp where ename like 'K%'", "1"},
        {"select count(*) from dual where '50%' like '50\\%' escape '\\' and 'x_y' like 'x#_y' escape '#' "
         "and 'xzy' not like 'x#_y' escape '#'",
         "1"},
        {"select count(*) from dual where 'äöü' like '_ö_'", "1"},
        {"select timestamp '2024-01-02 03:04:05.5' from dual", "2024-01-02 03:04:05.500000"},
        {"select date '2024-02-30' from dual", "ORA-01861"},
        // outer joins written with (+)
        {"select d.dname, e.ename from dept d, emp e where e.deptno (+) = d.deptno and d.deptno >= 20 order by 1, 2",
         "OPERATIONS|~;RESEARCH|SMITH;SALES|ALLEN;SALES|BLAKE;SALES|WARD"},
        {"select d.dname, count(e.empno) from emp e, dept d where d.deptno = e.deptno(+) and e.sal(+) > 2000 "
         "group by d.dname order by 1",
         "ACCOUNTING|1;OPERATIONS|0;RESEARCH|0;SALES|1"},
        {"select e.ename, m.ename from emp e, emp m, dept d where m.empno (+) = e.empno - 1 and d.deptno = e.deptno "
         "and e.deptno = 30 order by 1",
         "ALLEN|BLAKE;BLAKE|KING;WARD|ALLEN"},
        {"select count(*) from dept d, (select deptno from emp where sal > 4000) x where x.deptno(+) = d.deptno", "4"},
        // the probes of the Oracle access library
        {"select length(chr(2000000000)) l4, length(chr(2000000)) l3,  length(chr(20000)) l2, 'c' c1 from dual", "4|3|2|c"},
        {"select lengthb(nchr(20)) from dual", "2"},
        {"select to_char(to_date('10-3-1999 10:10:10', 'dd-mm-yyyy hh24:mi:ss')) from dual\nunion all\n"
         "select to_char(to_date('10-12-1999 10:10:10', 'dd-mm-yyyy hh24:mi:ss')) from dual",
         "10-MAR-99;10-DEC-99"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db.run(c.oracle), c.rows) << c.oracle << "\n-> " << translateOracleSql(c.oracle).sql;
}

TEST_F(OracleSqlRows, UserIsTheContextSchema)
{
    qzdb::TranslateContext ctx;
    ctx.currentSchema = "SCOTT";
    EXPECT_EQ(db.run("select user, t.user from dual, (select 'col' as user from dual) t", {}, ctx), "SCOTT|col");
    qzdb::setOracleSessionUser(db.db(), "HR");
    EXPECT_EQ(db.run("select user from dual"), "HR");
}

TEST_F(OracleSqlRows, TableReferencesGoThroughTheResolver)
{
    qzdb::TranslateContext ctx;
    std::vector<std::string> asked;
    ctx.resolveTable = [&](const std::string& schema, const std::string& name) -> std::string {
        asked.push_back(schema + "." + name);
        if (name == "STAFF")
            return "\"EMP\"";
        if (schema == "SYS" && name == "ALL_DEPTS")
            return "main.\"DEPT\"";
        return "";
    };
    EXPECT_EQ(db.run("select staff.ename, d.dname from staff, sys.all_depts d where staff.deptno = d.deptno "
                     "and staff.empno = 1",
                     {}, ctx),
              "KING|ACCOUNTING");
    EXPECT_EQ(db.run("select count(*) from staff s join sys.all_depts on s.deptno = all_depts.deptno", {}, ctx), "5");
    EXPECT_EQ(db.run("update staff set sal = sal + 1 where empno = 1", {}, ctx), "");
    EXPECT_EQ(db.run("select sal from emp where empno = (select max(empno) from staff where ename = 'KING')", {}, ctx),
              "5001");
    EXPECT_EQ(db.run("select extract(year from hired) from staff where empno = 1", {}, ctx), "1981");
    EXPECT_EQ(std::count(asked.begin(), asked.end(), ".HIRED"), 0);
    EXPECT_EQ(db.run("select x from dual, table(sys.odcinumberlist(1)) t", {}, ctx).substr(0, 6), "SQLITE");
}

TEST_F(OracleSqlRows, HierarchicalQueries)
{
    ASSERT_EQ(db.run("create table staff (id number primary key, name varchar2(10), boss number)"), "");
    for (const char* s : {"insert into staff values (1, 'Root', null)", "insert into staff values (2, 'Bea', 1)",
                          "insert into staff values (3, 'Al', 1)", "insert into staff values (4, 'Cy', 3)",
                          "insert into staff values (5, 'Di', 2)", "insert into staff values (6, 'Ed', 3)"})
        ASSERT_EQ(db.run(s), "");
    const Case cases[] = {
        {"select lpad(' ', level * 2 - 2) || name, level from staff start with boss is null connect by prior id = boss",
         "Root|1;  Bea|2;    Di|3;  Al|2;    Cy|3;    Ed|3"},
        {"select name from staff s start with s.id = 1 connect by prior s.id = s.boss order siblings by s.name",
         "Root;Al;Cy;Ed;Bea;Di"},
        {"select name from staff start with id = 1 connect by prior id = boss order siblings by name desc",
         "Root;Bea;Di;Al;Ed;Cy"},
        {"select sys_connect_by_path(name, '/') from staff where level = 3 start with id = 1 "
         "connect by prior id = boss order by 1",
         "/Root/Al/Cy;/Root/Al/Ed;/Root/Bea/Di"},
        {"select count(*) from staff start with id = 3 connect by prior id = boss", "3"},
        {"select name from staff where id > 4 connect by prior id = boss order by name", "Di;Di;Di;Ed;Ed;Ed"},
        {"select level from dual connect by level <= 4", "1;2;3;4"},
        {"select x from (select level x from dual connect by level <= 3) union all select 9 from dual", "1;2;3;9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db.run(c.oracle), c.rows) << c.oracle << "\n-> " << translateOracleSql(c.oracle).sql;
    // a cycle in the data is an error, or with NOCYCLE ends where a row would repeat
    ASSERT_EQ(db.run("update staff set boss = 4 where id = 1"), "");
    EXPECT_EQ(db.run("select count(*) from staff start with id = 1 connect by prior id = boss"), "ORA-01436");
    EXPECT_EQ(db.run("select count(*) from staff start with id = 1 connect by nocycle prior id = boss"), "6");
}

TEST_F(OracleSqlRows, SelectIntoHandsBackItsTargets)
{
    const auto t = translateOracleSql("select ename, sal into :name, v_sal from emp where empno = :id and rownum = 1");
    EXPECT_EQ(t.intoTargets, (std::vector<std::string>{":NAME", "V_SAL"}));
    EXPECT_EQ(t.bindNames, (std::vector<std::string>{"NAME", "ID"}));
    EXPECT_EQ(db.exec(t.sql, {"", "1"}), "KING|5000");
}

TEST_F(OracleSqlRows, AlterSessionSettings)
{
    const auto t = translateOracleSql("alter session set nls_date_format = 'YYYY-MM-DD' isolation_level = read committed");
    EXPECT_EQ(t.errorCode, 0);
    EXPECT_TRUE(t.sql.empty());
    EXPECT_EQ(t.sessionSettings, (std::vector<std::pair<std::string, std::string>>{
                                     {"NLS_DATE_FORMAT", "YYYY-MM-DD"}, {"ISOLATION_LEVEL", "read committed"}}));
    EXPECT_EQ(translateOracleSql("alter session set nls_date_format = 'XX-MM'").errorCode, 1821);
    EXPECT_EQ(translateOracleSql("alter session set = 1").errorCode, 922);
    qzdb::setOracleDateFormat(db.db(), "YYYY-MM-DD");
    EXPECT_EQ(db.run("select to_char(hired), to_date('1999-12-31') from emp where empno = 1"), "1981-11-17|1999-12-31 00:00:00");
    EXPECT_EQ(db.run("select add_months('2024-01-31', 1) from dual"), "2024-02-29 00:00:00");
}

TEST_F(OracleSqlRows, BindsAreNumberedByFirstUse)
{
    const auto t = translateOracleSql("select ename from emp where deptno = :dept and sal > :1 or deptno = :DEPT");
    EXPECT_EQ(t.bindNames, (std::vector<std::string>{"DEPT", "1"}));
    EXPECT_EQ(db.run("select ename from emp where deptno = :d and sal > :min order by ename", {"30", "1500"}), "ALLEN;BLAKE");
    EXPECT_EQ(db.run("select ename from emp where rownum <= :n order by 1", {"2"}), "BLAKE;KING");
    const auto q = translateOracleSql("select :\"MiXed\", :x$1 from dual where ':nobind' = '--'");
    EXPECT_EQ(q.bindNames, (std::vector<std::string>{"MiXed", "X$1"}));
}

TEST_F(OracleSqlRows, DmlAndDdl)
{
    EXPECT_EQ(db.run("update emp set comm = nvl(comm, 0) + 100 where deptno = 30"), "");
    EXPECT_EQ(db.run("select sum(comm) from emp where deptno = 30"), "1100");
    EXPECT_EQ(db.run("delete emp where empno = 10"), "");
    EXPECT_EQ(db.run("select count(*) from emp"), "5");
    EXPECT_EQ(db.run("truncate table dept"), "");
    EXPECT_EQ(db.run("select count(*) from dept"), "0");
    // Oracle's primary keys refuse NULL
    EXPECT_EQ(db.run("insert into dept (deptno, dname) values (null, 'X')").substr(0, 6), "SQLITE");
    EXPECT_EQ(db.run("insert into dept (deptno, dname) values ('', 'X')").substr(0, 6), "SQLITE");
    EXPECT_EQ(db.run("create table t (id integer primary key, d date default sysdate not null, "
                     "c varchar2(5 byte) constraint t_c check (c in ('a', 'b')) enable, n number(*,0), "
                     "l long, r raw(16), ts timestamp(3) with local time zone, iv interval day(3) to second(2)) "
                     "tablespace users pctfree 10"),
              "");
    EXPECT_EQ(db.run("insert into t (id, c) values (1, 'a')"), "");
    EXPECT_EQ(db.run("select count(*) from t where d is not null"), "1");
    EXPECT_EQ(db.run("insert into t (id, c) values (2, 'z')").substr(0, 6), "SQLITE");
    EXPECT_EQ(db.run("insert into t (id, c, l) values (3, 'b', '00123')"), "");
    EXPECT_EQ(db.run("select l from t where id = 3"), "00123");
    EXPECT_EQ(db.run("alter table t add (extra varchar2(10) default 'e', more number)"), "");
    EXPECT_EQ(db.run("select extra, more from t where id = 1"), "e|~");
    EXPECT_EQ(db.run("create or replace view v_t as select id, c from t with read only"), "");
    EXPECT_EQ(db.run("create or replace view v_t (a, b) as select id, c from t"), "");
    EXPECT_EQ(db.run("select a, b from v_t order by a"), "1|a;3|b");
    qzdb::TranslateContext ctx;
    ctx.currentSchema = "SCOTT";
    EXPECT_EQ(db.run("comment on table t is 'Test table'", {}, ctx), "");
    EXPECT_EQ(db.run("comment on column t.c is 'Code'", {}, ctx), "");
    EXPECT_EQ(db.run("comment on column t.c is 'Code 2'", {}, ctx), "");
    EXPECT_EQ(db.exec("select owner, table_name, column_name, comments from qz_comments order by 3", {}),
              "SCOTT|T||Test table;SCOTT|T|C|Code 2");
    EXPECT_EQ(db.run("drop table t cascade constraints purge"), "");
    EXPECT_EQ(db.run("alter session set nls_date_format = 'YYYY-MM-DD'"), "");
}

TEST(OracleSqlTranslate, DeclaredTypesKeepOraclesText)
{
    OracleSqlDb db;
    ASSERT_EQ(db.run("create table ty (a varchar2(30 char), b nvarchar2(10), c number(10,2), d integer, e date, "
                     "f clob, g blob, h raw(16), i long raw, j timestamp, k char(3), l float, m number)"),
              "");
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db(), "select * from ty", -1, &st, nullptr), SQLITE_OK);
    struct Expect {
        int sqlt, size, precision, scale;
        bool charSemantics;
    };
    const Expect expected[] = {{1, 120, 0, 0, true}, {1, 20, 0, 0, false}, {2, 22, 10, 2, false}, {2, 22, 38, 0, false},
                               {12, 7, 0, 0, false}, {112, 4000, 0, 0, false}, {113, 4000, 0, 0, false},
                               {23, 16, 0, 0, false}, {24, 0, 0, 0, false}, {187, 11, 6, 0, false},
                               {96, 3, 0, 0, false}, {2, 22, 126, -127, false}, {2, 22, 0, -127, false}};
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const auto t = qzdb::parseOracleDeclType(sqlite3_column_decltype(st, c));
        EXPECT_EQ(t.sqlt, expected[c].sqlt) << c << " " << sqlite3_column_decltype(st, c);
        EXPECT_EQ(t.size, expected[c].size) << c;
        EXPECT_EQ(t.precision, expected[c].precision) << c;
        EXPECT_EQ(t.scale, expected[c].scale) << c;
        EXPECT_EQ(t.charSemantics, expected[c].charSemantics) << c;
    }
    sqlite3_finalize(st);
    EXPECT_TRUE(qzdb::parseOracleDeclType("NVARCHAR2(10)").national);
    EXPECT_FALSE(qzdb::parseOracleDeclType("").known);
}

TEST(OracleSqlTranslate, KindsAndCodes)
{
    struct K {
        const char* sql;
        StmtKind kind;
        int stmtType, fn;
        bool ddl, pass;
    };
    const K cases[] = {
        {"select 1 from dual", StmtKind::Select, 1, 4, false, false},
        {"WITH a AS (select 1 x from dual) select * from a", StmtKind::Select, 1, 4, false, false},
        {"(select 1 from dual)", StmtKind::Select, 1, 4, false, false},
        {"insert into t values (1)", StmtKind::Insert, 4, 3, false, false},
        {"update t set a = 1", StmtKind::Update, 2, 5, false, false},
        {"delete from t", StmtKind::Delete, 3, 9, false, false},
        {"begin null; end;", StmtKind::PlsqlBlock, 8, 34, false, true},
        {"declare x number; begin x := 1; end;", StmtKind::PlsqlBlock, 9, 34, false, true},
        {"create table t (a number)", StmtKind::Create, 5, 1, true, false},
        {"create or replace view v as select 1 a from dual", StmtKind::Create, 5, 10, true, false},
        {"create sequence s", StmtKind::Create, 5, 13, true, false},
        {"create or replace procedure p is begin null; end;", StmtKind::Create, 5, 24, true, true},
        {"drop table t", StmtKind::Drop, 6, 8, true, false},
        {"alter table t add (b number)", StmtKind::Alter, 7, 26, true, false},
        {"alter session set sql_trace = true", StmtKind::AlterSession, 7, 52, false, false},
        {"alter user u identified by p", StmtKind::Alter, 7, 53, true, true},
        {"commit work", StmtKind::Commit, 0, 54, false, false},
        {"rollback", StmtKind::Rollback, 0, 55, false, false},
        {"savepoint NORQ__LOCKPOINT", StmtKind::Savepoint, 0, 56, false, false},
        {"grant select on t to u", StmtKind::Grant, 0, 28, true, false},
        {"call p(1)", StmtKind::Call, 10, 170, false, true},
    };
    for (const K& k : cases) {
        const auto t = translateOracleSql(k.sql);
        EXPECT_EQ(t.kind, k.kind) << k.sql;
        EXPECT_EQ(t.stmtType, k.stmtType) << k.sql;
        EXPECT_EQ(t.sqlFunctionCode, k.fn) << k.sql;
        EXPECT_EQ(t.isDdl, k.ddl) << k.sql;
        EXPECT_EQ(t.passThrough, k.pass) << k.sql;
        EXPECT_EQ(t.errorCode, 0) << k.sql << " " << t.errorText;
    }
    const auto sp = translateOracleSql("rollback to savepoint NORQ__LOCKPOINT");
    EXPECT_EQ(sp.savepointName, "NORQ__LOCKPOINT");
    EXPECT_EQ(sp.sql, "ROLLBACK TO SAVEPOINT \"NORQ__LOCKPOINT\"");
    EXPECT_EQ(translateOracleSql("begin x := ';'; end;").sql, "begin x := ';'; end;");
}

TEST(OracleSqlTranslate, ErrorsHaveOraclesNumbersAndOffsets)
{
    struct E {
        const char* sql;
        int code, offset;
    };
    const E cases[] = {
        {"select 1 from dual;", 911, 18},
        {"select 1 from dual; drop table t", 933, 18},
        {"select 'abc from dual", 1756, 7},
        {"select q'[abc' from dual", 1756, 7},
        {"select \"abc from dual", 1740, 7},
        {"select 1 # 2 from dual", 911, 9},
        {"select (1 from dual", 907, 19},
        {"select 1) from dual", 933, 8},
        {"frobnicate the table", 900, 0},
        {"", 900, 0},
        {"  -- only a comment", 900, 0},
        {"select decode(a, 1) from t", 938, 13},
        {"explain plan for select 1 from dual", 3001, 0},
        {"merge into t using s when matched then update set a = 1", 969, 21},
        {"create sequence s increment by 0", 4001, 18},
    };
    for (const E& e : cases) {
        const auto t = translateOracleSql(e.sql);
        EXPECT_EQ(t.errorCode, e.code) << e.sql;
        EXPECT_EQ(t.errorOffset, e.offset) << e.sql;
        EXPECT_FALSE(t.errorText.empty()) << e.sql;
        EXPECT_TRUE(t.sql.empty()) << e.sql;
    }
    EXPECT_EQ(translateOracleSql("select 1 from dual;").errorText, "invalid character");
}

TEST(OracleSqlTranslate, SelectListTypesForExpressions)
{
    const auto t = translateOracleSql(
        "select empno, e.ename, 1, 'abc' c1, n'x', null, count(*), sal * 12 annual, sysdate, hired + 1, "
        "sysdate - hired, to_char(sal) as s, nvl(comm, 0), decode(deptno, 10, 'a', 'b'), trunc(hired, 'MM'), "
        "ename || 'x', nchr(20), (select max(sal) from emp), cast(sal as number(10,2)) from emp e");
    EXPECT_EQ(t.selectTypes,
              (std::vector<std::string>{"", "", "NUMBER", "CHAR(3)", "NCHAR(1)", "VARCHAR2(0)", "NUMBER", "NUMBER", "DATE",
                                        "", "", "VARCHAR2(4000)", "NUMBER", "VARCHAR2(1)", "DATE", "VARCHAR2(4000)",
                                        "NVARCHAR2(1)", "", "NUMBER(10,2)"}));
    EXPECT_TRUE(translateOracleSql("select e.*, 1 from emp e").selectTypes.empty());
    EXPECT_EQ(translateOracleSql("select length(chr(2000000000)) l4, 'c' c1 from dual").selectTypes,
              (std::vector<std::string>{"NUMBER", "CHAR(1)"}));
}

TEST(OracleSqlTranslate, SqliteErrorOffsetsMapBackToTheOriginalText)
{
    OracleSqlDb db;
    const std::string oracle = "select  nvl(1, 2) ,  sysdate,  decode(1, 1, nosuch) from dual";
    const auto t = translateOracleSql(oracle);
    sqlite3_stmt* st = nullptr;
    ASSERT_NE(sqlite3_prepare_v2(db.db(), t.sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    sqlite3_finalize(st);
    const int sqlOffset = sqlite3_error_offset(db.db());
    ASSERT_GE(sqlOffset, 0);
    EXPECT_EQ(t.originalOffset(sqlOffset), static_cast<int>(oracle.find("nosuch")));
    EXPECT_EQ(t.originalOffset(0), 0);
}

TEST(OracleSqlTranslate, NothingInsideLiteralsOrCommentsIsRewritten)
{
    OracleSqlDb db;
    const Case cases[] = {
        {"select 'sysdate || rownum ; decode(a,b)' from dual", "sysdate || rownum ; decode(a,b)"},
        {"select 'a' /* from dual; :x */ from dual -- ; :y", "a"},
        {"select q'{a 'quoted' ; text}' from dual", "a 'quoted' ; text"},
        {"select q'!x!' || Q'<y>' from dual", "xy"},
        {"select \"DUMMY\" from dual", "X"},
        {"select 1 \"from dual\" from dual", "1"},
        {"select '--', '/*' from dual", "--|/*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db.run(c.oracle), c.rows) << c.oracle << "\n-> " << translateOracleSql(c.oracle).sql;
    EXPECT_TRUE(translateOracleSql("select 'a' /* :x */ from dual -- :y").bindNames.empty());
}

TEST(OracleSqlTokenizer, Tokens)
{
    using qzdb::sql::Tok;
    const auto r = qzdb::sql::tokenize("select a.b$#, 1.5e3, .5, :v, 'it''s', n'x', \"Q i\" from t where x<>1||2");
    ASSERT_EQ(r.errorCode, 0);
    std::vector<std::string> texts;
    for (const auto& t : r.tokens)
        texts.push_back(t.kind == Tok::String || t.kind == Tok::QuotedIdent || t.kind == Tok::Bind ? t.value : t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"select", "a", ".", "b$#", ",", "1.5e3", ",", ".5", ",", "V", ",", "it's", ",",
                                               "x", ",", "Q i", "from", "t", "where", "x", "<>", "1", "||", "2"}));
    EXPECT_TRUE(r.tokens[13].national);
    const auto q = qzdb::sql::tokenize("x := :1");
    ASSERT_EQ(q.tokens.size(), 3u);
    EXPECT_EQ(q.tokens[1].upper, ":=");
    EXPECT_EQ(q.tokens[2].kind, Tok::Bind);
}

TEST(OracleSqlSequences, NextvalCurrvalAndErrors)
{
    OracleSqlDb db;
    EXPECT_EQ(db.run("create sequence s1 start with 10 increment by 5"), "");
    EXPECT_EQ(db.run("create sequence s1"), "ORA-00955");
    EXPECT_EQ(db.run("select s1.currval from dual"), "ORA-08002");
    EXPECT_EQ(db.run("select s1.nextval from dual"), "10");
    EXPECT_EQ(db.run("select s1.nextval, s1.currval from dual"), "15|15");
    EXPECT_EQ(db.run("select s1.currval from dual"), "15");
    EXPECT_EQ(db.run("create table t (id number primary key, n varchar2(5))"), "");
    EXPECT_EQ(db.run("insert into t select s1.nextval, dname from (select 'a' dname from dual union all select 'b' from dual)"), "");
    EXPECT_EQ(db.run("select id from t order by id"), "20;25");
    EXPECT_EQ(db.run("select nosuch.nextval from dual"), "ORA-02289");
    // a second session has its own CURRVAL
    {
        OracleSqlDb other;
        EXPECT_EQ(other.run("create sequence s1"), "");
        EXPECT_EQ(other.run("select s1.currval from dual"), "ORA-08002");
    }
    EXPECT_EQ(db.run("create sequence down increment by -1 start with 2 minvalue 1 maxvalue 5"), "");
    EXPECT_EQ(db.run("select down.nextval from dual"), "2");
    EXPECT_EQ(db.run("select down.nextval from dual"), "1");
    EXPECT_EQ(db.run("select down.nextval from dual"), "ORA-08004");
    EXPECT_EQ(db.run("create sequence cyc start with 1 maxvalue 2 cycle nocache"), "");
    // NEXTVAL under a set operator is ORA-02287: one query at a time
    EXPECT_EQ(db.run("select cyc.nextval from dual union all select cyc.nextval from dual"), "ORA-02287");
    EXPECT_EQ(db.run("select cyc.nextval from dual"), "1");
    EXPECT_EQ(db.run("select cyc.nextval from dual"), "2");
    EXPECT_EQ(db.run("select cyc.nextval from dual"), "1");
    EXPECT_EQ(db.run("alter sequence s1 increment by 100"), "");
    EXPECT_EQ(db.run("select s1.nextval from dual"), "30");
    EXPECT_EQ(db.run("select s1.nextval from dual"), "130");
    EXPECT_EQ(db.run("drop sequence s1"), "");
    EXPECT_EQ(db.run("drop sequence s1"), "ORA-02289");
    EXPECT_EQ(db.run("create sequence t"), "ORA-00955"); // a table has the name
}

TEST(OracleSqlSynonyms, CatalogueRows)
{
    OracleSqlDb db;
    qzdb::TranslateContext ctx;
    ctx.currentSchema = "SCOTT";
    EXPECT_EQ(db.run("create public synonym emps for scott.emp", {}, ctx), "");
    EXPECT_EQ(db.run("create synonym e for emp", {}, ctx), "");
    EXPECT_EQ(db.run("create synonym e for dept", {}, ctx), "ORA-00955");
    EXPECT_EQ(db.run("create or replace synonym e for dept@remote.link", {}, ctx), "");
    EXPECT_EQ(db.exec("select owner, synonym_name, table_owner, table_name, db_link from qz_synonyms order by 1", {}),
              "PUBLIC|EMPS|SCOTT|EMP|~;SCOTT|E|SCOTT|DEPT|REMOTE.LINK");
    EXPECT_EQ(db.run("drop synonym e", {}, ctx), "");
    EXPECT_EQ(db.run("drop synonym e", {}, ctx), "ORA-01434");
    EXPECT_EQ(db.run("drop public synonym nothing", {}, ctx), "ORA-01432");
}

} // namespace

namespace {

// Truncated and malformed statements give an Oracle error or SQL for SQLite to refuse;
// under the sanitizers this also proves the rewriter never reads past its tokens.
TEST(OracleSqlTranslate, MalformedTextIsRefusedSafely)
{
    const char* texts[] = {
        "select", "select from", "select (", "select decode(", "select decode(a,", "create", "create table",
        "create table t (", "create table t ()", "create table t (a)", "create table t (a varchar2(", "alter",
        "alter table", "alter table t add", "alter table t add ()", "alter sequence", "alter sequence s", "drop",
        "drop sequence", "drop synonym", "comment", "comment on", "comment on column t is 'x'", "rollback to",
        "savepoint", "savepoint a b", "select a. from t", "select 1 from dual where rownum", "select * from t where",
        "(", ")", "select case", "select case when", "insert", "insert into", "update", "delete", "truncate",
        "truncate table", "rename a", "create sequence s start with", "create sequence s minvalue x",
        "create synonym", "create synonym s for", "select s.nextval", "select x.y.nextval", "select trim(from)",
        "select extract(from)", "select nvl()", "select nvl2(a)", "select 1 - from dual", "select - from dual",
        "select * from a, b where a.x(+) = b.x(+)", "select * from a where a.x(+) = 1 or 1 = 1",
        "select date 'x' from dual", "select interval 'x' day from dual", "select interval '1' month from dual",
        "select rownum from", "select count(*) from t where rownum <= 2 group by", "with", "with a as",
        "create view v", "create view v as", "create or replace view v (a", "create index i on t",
        "select 1 from dual order by", "select 1 from dual order by 1,", "select q'", "select n'", "select :",
        "select :\"", "select 1 from dual for update of", "select a from t connect by", "select a from t start with",
        "select a from t, u connect by prior a = b", "select sys_connect_by_path(a) from t connect by prior a = b",
        "select a from t connect by prior", "select a from connect by prior a = b", "select level connect by 1",
        "select a from t connect by prior a = b group by a", "select a from t order siblings by a connect by prior a = b"};
    const std::string deep = "select " + std::string(100000, '(') + "1" + std::string(100000, ')') + " from dual";
    EXPECT_EQ(translateOracleSql(deep).errorCode, 907);
    const std::string nested = "select " + std::string(100, '(') + "1" + std::string(100, ')') + " from dual";
    EXPECT_EQ(translateOracleSql(nested).errorCode, 0);
    std::string signs = "select ";
    for (int k = 0; k < 50000; ++k)
        signs += "- ";
    EXPECT_EQ(translateOracleSql(signs + "1 from dual").errorCode, 0);
    std::string sum = "select 1";
    for (int k = 0; k < 50000; ++k)
        sum += " + 1";
    EXPECT_EQ(translateOracleSql(sum + " from dual").errorCode, 3001);
    for (const char* t : texts) {
        const auto r = translateOracleSql(t);
        EXPECT_TRUE(r.errorCode != 0 || !r.sql.empty() || r.kind == StmtKind::AlterSession) << t;
        if (r.errorCode) {
            EXPECT_GE(r.errorOffset, 0) << t;
        }
    }
}

} // namespace

namespace {

// Random statements built from the translator's own vocabulary: every one is refused with
// an Oracle error or translated, and none makes the rewriter read outside its tokens.
TEST(OracleSqlTranslate, RandomTokenSoupIsHandled)
{
    const char* vocab[] = {"select", "from", "where", "and", "or", "rownum", "<=", "=", "1", "2", "dual", "sys", ".",
                           ",", "(", ")", "+", "-", "*", "/", "||", "decode", "nvl", "nvl2", "trim", "leading", "extract",
                           "year", "case", "when", "then", "else", "end", "(+)", "t", "u", "a", "b", "order", "by",
                           "desc", "group", "count", "union", "minus", "all", "'x'", "''", ":b", "sysdate", "user",
                           "s.nextval", "date", "'2024-01-01'", "interval", "'1'", "day", "for", "update", "between",
                           "into", "null", "is", "not", "in", "exists", "with", "as", "join", "left", "on", "connect", "by",
                           "start", "prior", "level", "siblings", "sys_connect_by_path", "fetch", "first", "rows", "only",
                           "offset"};
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const size_t n = sizeof vocab / sizeof vocab[0];
    for (int iter = 0; iter < 6000; ++iter) {
        std::string text = iter % 3 == 0 ? "select" : iter % 3 == 1 ? "select a from t where" : "insert into t";
        const int len = static_cast<int>(next() % 25);
        for (int k = 0; k < len; ++k)
            text += std::string(" ") + vocab[next() % n];
        const auto r = translateOracleSql(text);
        EXPECT_TRUE(r.errorCode != 0 || !r.sql.empty()) << text;
    }
}

} // namespace

namespace {

std::string nestedCase(int levels, bool throughElse)
{
    std::string s = "select ";
    for (int k = 0; k < levels; ++k)
        s += throughElse ? "case when 1 = 0 then 0 else " : "case when 1 = 1 then ";
    s += "7";
    for (int k = 0; k < levels; ++k)
        s += " end";
    return s + " from dual";
}

// Nested CASE used to cost cubic time and memory in the type and operand scans: a few
// hundred levels (some KB of text) took seconds and gigabytes.
TEST_F(OracleSqlRows, DeeplyNestedCaseTranslatesQuickly)
{
    for (const bool throughElse : {false, true}) {
        const auto t = translateOracleSql(nestedCase(255, throughElse));
        ASSERT_EQ(t.errorCode, 0) << throughElse;
        EXPECT_EQ(t.selectTypes, std::vector<std::string>{"NUMBER"}) << throughElse;
        EXPECT_TRUE(qztest::growsLinearly(
            [&](int levels) {
                const std::string sql = nestedCase(levels, throughElse);
                return qztest::bytesAllocatedDuring([&] { EXPECT_EQ(translateOracleSql(sql).errorCode, 0); });
            },
            25))
            << throughElse;
        // SQLite's own parser takes only a few levels of the translated text.
        EXPECT_EQ(db.run(nestedCase(8, throughElse)), "7") << throughElse;
        // Deeper than the parentheses may nest is refused at the CASE that goes too deep.
        const std::string deeper = nestedCase(256, throughElse);
        const auto r = translateOracleSql(deeper);
        EXPECT_EQ(r.errorCode, 3001) << throughElse;
        EXPECT_EQ(r.errorOffset, int(deeper.rfind("case when"))) << throughElse;
    }
}

// A long chain of one operator nests its calls as deep as it is long; the
// type scan at every level must not copy what lies below it.
TEST(OracleSqlTranslate, LongOperatorChainsTranslateQuickly)
{
    for (const char* o : {"+", "-", "/", "||"}) {
        std::string sql = "select 1";
        for (int k = 0; k < 400; ++k)
            sql += std::string(" ") + o + " 1";
        sql += " from dual";
        EXPECT_EQ(translateOracleSql(sql).errorCode, 0) << o;
        EXPECT_TRUE(qztest::growsLinearly(
            [&](int length) {
                std::string chain = "select 1";
                for (int k = 0; k < length; ++k)
                    chain += std::string(" ") + o + " 1";
                chain += " from dual";
                return qztest::bytesAllocatedDuring([&] { EXPECT_EQ(translateOracleSql(chain).errorCode, 0); });
            },
            40))
            << o;
    }
}

// A text of megabytes takes seconds to translate; the call's break ends that early.
TEST(OracleSqlTranslate, LongTranslationAnswersABreak)
{
    std::string sql = "select 1 from dual where 1 in (1";
    for (int k = 0; k < 35000; ++k)
        sql += ", 1";
    sql += ")";
    std::atomic<bool> broken{false};
    qzdb::setOracleCallBreak(&broken);
    EXPECT_EQ(translateOracleSql(sql).errorCode, 0);
    broken = true;
    const auto t = translateOracleSql(sql);
    qzdb::setOracleCallBreak(nullptr);
    EXPECT_EQ(t.errorCode, 1013);
    EXPECT_EQ(t.errorOffset, 0);
    EXPECT_EQ(translateOracleSql(sql).errorCode, 0);
}

} // namespace
