// Blocks that loop over rows: cursors, records, collections and the CASE statement, with the
// results and errors the PL/SQL Language Reference gives for them.
#include "OciClient.h"

#include <cstring>
#include <string>

using namespace octest;

namespace {

struct PlSqlCursors : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        logonWithSmallEmp(s, db);
        if (HasFatalFailure())
            return;
    }

    std::string result(const std::string& sql) { return blockResult(s, sql); }
};

struct Case {
    const char* block;
    const char* expected;
};

TEST_F(PlSqlCursors, CursorForLoopsAndExplicitCursors)
{
    const Case cases[] = {
        // implicit cursor FOR loop
        {"begin for r in (select ename from emp where deptno = 30 order by empno) loop :r := :r || r.ename || ','; "
         "end loop; end;", "ALLEN,WARD,"},
        // a declared cursor with parameters, a default, positional and named notation
        {"declare cursor c(d number, m number default 0) is select ename, sal from emp where deptno = d and sal > m "
         "order by sal; s varchar2(100); begin for r in c(30) loop s := s || r.ename; end loop;\n"
         "for r in c(m => 1300, d => 30) loop s := s || '/' || r.ename; end loop; :r := s; end;", "WARDALLEN/ALLEN"},
        // OPEN, FETCH, CLOSE and the attributes
        {"declare cursor c is select ename from emp order by empno; v emp.ename%type; s varchar2(200);\n"
         "begin if not c%isopen then s := 'closed;'; end if; open c;\n"
         "loop fetch c into v; exit when c%notfound; s := s || c%rowcount || v || ';'; end loop;\n"
         "s := s || c%rowcount; close c; if not c%isopen then s := s || ';closed'; end if; :r := s; end;",
         "closed;1SMITH;2ALLEN;3WARD;3;closed"},
        // %FOUND and %NOTFOUND are NULL between OPEN and the first FETCH
        {"declare cursor c is select 1 from dual; begin open c; if c%found is null and c%notfound is null then "
         ":r := 'null'; end if; close c; end;", "null"},
        // the variables of a cursor's query are taken when it opens
        {"declare n number := 30; cursor c is select count(*) k from emp where deptno = n; x number;\n"
         "begin n := 20; open c; n := 30; fetch c into x; close c; :r := x; end;", "1"},
        // its rows are those of the moment it opened
        {"declare cursor c is select ename from emp order by empno; x varchar2(10);\n"
         "begin open c; delete from emp; fetch c into x; close c; :r := x; rollback; end;", "SMITH"},
        // leaving a cursor FOR loop closes its cursor
        {"declare cursor c is select empno from emp; begin for r in c loop exit; end loop;\n"
         "if not c%isopen then :r := 'closed'; end if; end;", "closed"},
        // a record of the loop's query in the query of an inner loop
        {"declare s varchar2(100); begin for d in (select distinct deptno from emp order by deptno) loop\n"
         "s := s || d.deptno || ':'; for e in (select ename from emp where deptno = d.deptno order by empno) loop\n"
         "s := s || e.ename || ' '; end loop; end loop; :r := s; end;", "20:SMITH 30:ALLEN WARD "},
        // a loop with no rows does not run
        {"begin for r in (select * from emp where 1 = 0) loop :r := 'ran'; end loop; end;", "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(result(c.block), c.expected) << c.block;
}

// A cursor FOR loop sees the rows of its open whatever its body does: a body that changes the
// table it reads, or calls what does, loops over the rows that were there; one that only
// computes loops over all of them with NUMBER's exact arithmetic, and leaves its cursor closed
// however it ends.
TEST_F(PlSqlCursors, CursorForLoopsReadTheRowsOfTheirOpen)
{
    s.run("create table nums (n number)");
    for (const char* n : {"9223372036854775807", "1", "0.25", "-3"})
        s.run(std::string("insert into nums values (") + n + ")");
    s.run("commit");
    const Case cases[] = {
        // beyond 64 bits and with a fraction, exact
        {"declare t number := 0; begin for r in (select n from nums) loop t := t + r.n; end loop; :r := t; end;",
         "9223372036854775805.25"},
        {"declare t number := 1; begin for r in (select n from nums where n > 0 and n < 10 order by n) loop\n"
         "t := t * 10 + r.n; end loop; :r := t; end;", "103.5"},
        // a NULL operand makes the sum NULL
        {"declare t number := 0; begin for r in (select n from nums union all select null from dual) loop\n"
         "t := t + r.n; end loop; :r := nvl(to_char(t), 'null'); end;", "null"},
        // integers, texts and conditions in one body
        {"declare k pls_integer := 0; s varchar2(100); begin for r in (select n, to_char(n) c from nums order by n) loop\n"
         "k := k + 1; if r.n < 1 then s := s || r.c || ';'; end if; exit when k = 3; end loop; :r := k || ':' || s; end;",
         "3:-3;.25;"},
        // more rows than one fetch brings: each row once, an EXIT among them, and an error of the
        // query (ZERO_DIVIDE) after the rows before it were looped over
        {"declare k number := 0; begin for r in (select a.n, rownum rn from nums a, nums b, nums c, nums d) loop\n"
         "k := k + r.rn; end loop; :r := k; end;", "32896"},
        {"declare k number := 0; begin for r in (select a.n from nums a, nums b, nums c, nums d) loop k := k + 1;\n"
         "exit when k = 150; end loop; :r := k; end;", "150"},
        {"declare k number := 0; begin for r in (select a.n from nums a, nums b, nums c, nums d union all\n"
         "select 1 / (n - n) from nums where n = 1) loop k := k + 1; end loop;\n"
         "exception when zero_divide then :r := k; end;", "256"},
        // a body that writes the table it reads
        {"declare k number := 0; begin for r in (select n from nums) loop insert into nums values (r.n);\n"
         "update nums set n = 0; k := k + 1; end loop; :r := k; rollback; end;", "4"},
        // ... through a procedure and through a function of an expression
        {"declare k number := 0; procedure wipe is begin delete from nums; end;\n"
         "begin for r in (select n from nums) loop wipe; k := k + 1; end loop; :r := k; rollback; end;", "4"},
        {"declare k number := 0; function wiped return number is begin delete from nums; return 1; end;\n"
         "begin for r in (select n from nums) loop k := k + wiped; end loop; :r := k; rollback; end;", "4"},
        // inner loops that write: each sees what the ones before it wrote, the outer one its four rows
        {"declare k number := 0; begin for a in (select n from nums) loop for b in (select n from nums) loop\n"
         "insert into nums values (1); k := k + 1; end loop; end loop; :r := k; rollback; end;", "60"},
        // left by an exception and opened again; a named cursor left by EXIT is closed
        {"declare k number := 0; cursor c is select n from nums; begin\n"
         "begin for r in c loop if r.n = 1 then raise no_data_found; end if; end loop;\n"
         "exception when no_data_found then for r in c loop k := k + 1; exit when k = 2; end loop; end;\n"
         "if not c%isopen then :r := 'closed ' || k; end if; end;", "closed 2"},
        // what the block changes after a loop is its own, as before it
        {"declare k number := 0; begin for r in (select n from nums) loop k := k + 1; end loop;\n"
         "delete from nums where n < 1; for r in (select n from nums) loop k := k + 1; end loop; :r := k; rollback; end;",
         "6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(result(c.block), c.expected) << c.block;
    EXPECT_EQ(s.scalar("select count(*) from nums"), "4");
}

TEST_F(PlSqlCursors, RecordsAndRowtypes)
{
    const Case cases[] = {
        {"declare e emp%rowtype; begin select * into e from emp where empno = 7499; :r := e.ename || e.sal || e.deptno; end;",
         "ALLEN160030"},
        {"declare cursor c is select ename, sal * 2 dbl from emp where empno = 7369; x c%rowtype;\n"
         "begin open c; fetch c into x; close c; :r := x.ename || x.dbl; end;", "SMITH1600"},
        // fields have the defaults of their type
        {"declare type t is record (a number := 1, b varchar2(5) default 'x'); v t; begin v.a := v.a + 1; :r := v.a || v.b; end;",
         "2x"},
        // a record is copied as a whole
        {"declare type t is record (a number, b varchar2(5)); x t; y t; begin x.a := 5; x.b := 'q'; y := x; x.a := 6;\n"
         ":r := y.a || y.b || x.a; end;", "5q6"},
        // a field keeps its type's constraint
        {"declare type t is record (b varchar2(2)); x t; begin x.b := 'abc'; exception when value_error then :r := 've'; end;",
         "ve"},
        {"declare e emp%rowtype; begin e.empno := 1; e.ename := 'NEW'; insert into emp(empno, ename) values (e.empno, e.ename);\n"
         "select ename into :r from emp where empno = 1; rollback; end;", "NEW"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(result(c.block), c.expected) << c.block;
}

TEST_F(PlSqlCursors, CollectionsBulkCollectAndForall)
{
    const Case cases[] = {
        // nested table: constructor, EXTEND, DELETE leaves a gap that COUNT and NEXT skip
        {"declare type t is table of varchar2(10); v t := t('a', 'b', 'c'); begin v.extend; v(4) := 'd'; v.delete(2);\n"
         ":r := v.count || v.first || v.last || v.next(1) || v.prior(3) || v(4); end;", "31431d"},
        // an associative array by text is in the order of its keys
        {"declare type t is table of number index by varchar2(10); v t; k varchar2(10); s varchar2(100);\n"
         "begin v('b') := 2; v('a') := 1; v('c') := 3; k := v.first;\n"
         "while k is not null loop s := s || k || v(k); k := v.next(k); end loop; :r := s; end;", "a1b2c3"},
        {"declare type t is table of number index by pls_integer; v t; begin v(10) := 1; v(-5) := 2;\n"
         ":r := v.first || ',' || v.last || ',' || v.count || ','; if v.exists(10) and not v.exists(3) then "
         ":r := :r || 'ok'; end if; end;", "-5,10,2,ok"},
        {"declare type t is varray(3) of number; v t := t(1, 2); begin v.extend; v(3) := 3; :r := v.count || v.limit; end;",
         "33"},
        {"declare type t is table of number; v t := t(1, 2, 3); begin v.trim(2); :r := v.count || v.last; end;", "11"},
        {"declare type t is table of number; v t := t(); begin :r := v.count || nvl(to_char(v.first), '-'); end;", "0-"},
        // BULK COLLECT into a collection of scalars and of records
        {"declare type t is table of emp.ename%type; v t; begin select ename bulk collect into v from emp order by empno;\n"
         ":r := v.count || v(1) || v(3); end;", "3SMITHWARD"},
        {"declare type t is table of emp%rowtype; v t; begin select * bulk collect into v from emp order by sal;\n"
         ":r := v(1).ename || v(v.count).sal; end;", "SMITH1600"},
        // no rows is an empty collection, not NO_DATA_FOUND
        {"declare type t is table of number; v t; begin select empno bulk collect into v from emp where 1 = 0; :r := v.count; end;",
         "0"},
        // FETCH ... BULK COLLECT ... LIMIT: %NOTFOUND once a fetch gives fewer rows than asked
        {"declare cursor c is select empno from emp order by empno; type t is table of number; v t; s varchar2(100);\n"
         "begin open c; loop fetch c bulk collect into v limit 2; s := s || v.count || ';'; exit when c%notfound; end loop;\n"
         "s := s || c%rowcount; close c; :r := s; end;", "2;1;3"},
        // FORALL: one statement for each index; SQL%ROWCOUNT is their total
        {"declare type t is table of number; ids t := t(7369, 7521); begin\n"
         "forall i in 1 .. ids.count update emp set sal = sal + 1 where empno = ids(i); :r := sql%rowcount;\n"
         "select :r || sum(sal) into :r from emp; rollback; end;", "23652"},
        // a collection of records
        {"declare type r is record (a number, b varchar2(3)); type t is table of r index by pls_integer; v t;\n"
         "begin v(1).a := 1; v(1).b := 'x'; v(2) := v(1); v(2).a := 2; :r := v(1).a || v(2).a || v(2).b; end;", "12x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(result(c.block), c.expected) << c.block;
}

TEST_F(PlSqlCursors, CaseStatement)
{
    const Case cases[] = {
        {"declare g char(1) := 'B'; begin case g when 'A' then :r := 'Excellent'; when 'B' then :r := 'Very Good';\n"
         "else :r := 'No such grade'; end case; end;", "Very Good"},
        {"declare n number := 7; begin case when n < 5 then :r := 'small'; when n < 10 then :r := 'medium'; end case; end;",
         "medium"},
        // the selector is evaluated once
        {"declare type t is table of number; v t := t(1); begin case v.count when 1 then v.extend; :r := v.count; "
         "when 2 then :r := 'twice'; end case; end;", "2"},
        // without ELSE and with no match: CASE_NOT_FOUND
        {"begin case when 1 = 2 then :r := 'x'; end case; exception when case_not_found then :r := 'cnf'; end;", "cnf"},
        {"declare x number; begin case x when 1 then :r := 'one'; else :r := 'else'; end case; end;", "else"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(result(c.block), c.expected) << c.block;
}

TEST_F(PlSqlCursors, Errors)
{
    const Case cases[] = {
        {"declare cursor c is select 1 from dual; x number; begin fetch c into x; end;", "ORA-01001: invalid cursor"},
        {"declare cursor c is select 1 from dual; begin open c; open c; end;", "ORA-06511: PL/SQL: cursor already open"},
        {"declare cursor c is select 1 from dual; begin close c; end;", "ORA-01001"},
        {"declare cursor c is select 1 from dual; begin if c%found then null; end if; end;", "ORA-01001"},
        {"begin case when 1 = 2 then null; end case; end;",
         "ORA-06592: CASE not found while executing CASE statement\nORA-06512: at line 1"},
        {"declare type t is table of number; v t := t(1); begin :r := v(2); end;", "ORA-06533: Subscript beyond count"},
        {"declare type t is table of number; v t := t(1); begin :r := v(0); end;", "ORA-06532: Subscript outside of limit"},
        {"declare type t is table of number; v t; begin v.extend; end;", "ORA-06531: Reference to uninitialized collection"},
        {"declare type t is varray(2) of number; v t := t(1, 2); begin v.extend; end;", "ORA-06532"},
        {"declare type t is table of number index by pls_integer; v t; begin :r := v(1); end;", "ORA-01403: no data found"},
        {"declare type t is table of number; v t := t(1, 2); begin v.delete(1); :r := v(1); end;", "ORA-01403"},
        {"declare e emp%rowtype; begin :r := e.nosuch; end;", "PLS-00302: component 'NOSUCH' must be declared"},
        {"declare e nosuch%rowtype; begin null; end;", "PLS-00201: identifier 'NOSUCH' must be declared"},
        {"declare cursor c is select * from nosuch; begin null; end;", "ORA-00942"},
        {"declare cursor c is select 1, 2 from dual; x number; begin open c; fetch c into x; end;", "PLS-00394"},
        {"declare cursor c(a number) is select a from dual; begin open c; end;", "PLS-00306"},
        {"declare type t is table of number index by pls_integer; v t; begin v.extend; end;", "PLS-00306"},
        // not served, refused before anything runs
        {"declare type t is table of number; v t := t(1); begin forall i in indices of v delete from emp; end;",
         "ORA-03001"},
    };
    for (const Case& c : cases) {
        const std::string r = result(c.block);
        EXPECT_NE(r.find(c.expected), std::string::npos) << c.block << "\n" << r;
    }
    EXPECT_EQ(s.scalar("select count(*) from emp"), "3");
}

} // namespace
