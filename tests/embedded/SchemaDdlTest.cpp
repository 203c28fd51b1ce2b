// A schema as export tools and data modellers write it: tables first, then their keys by
// ALTER TABLE, identity columns, the schema's own name on every object, views of any query.
// The statements, the dictionary rows they make and the errors are Oracle's (SQL Language
// Reference: ALTER TABLE, constraint, CREATE TABLE identity_clause, CREATE VIEW).
#include "OciRows.h"

#include <string>
#include <vector>

using namespace octest;

namespace {

// A statement and the error Oracle gives (0: none).
struct Step {
    const char* sql;
    int error;
};

class SchemaDdl : public ScottRows {
protected:
    void steps(const std::vector<Step>& list)
    {
        for (const Step& st : list) {
            const sword rc = s.exec(st.sql);
            if (st.error == 0)
                EXPECT_EQ(rc, OCI_SUCCESS) << st.sql << ": " << s.errorText();
            else
                EXPECT_EQ(rc == OCI_SUCCESS ? 0 : s.errorCode(), st.error) << st.sql << ": " << s.errorText();
        }
    }
    std::string error(const std::string& sql)
    {
        return s.exec(sql) == OCI_SUCCESS ? std::string("success") : s.errorText();
    }
};

} // namespace

TEST_F(SchemaDdl, KeysAddedAfterTheTablesAreEnforcedAndShownAsDeclared)
{
    steps({
        {"create table dept (deptno number(2), dname varchar2(14), loc varchar2(13))", 0},
        {"create table emp (empno number(4), ename varchar2(10), sal number(7,2), deptno number(2), hiredate date)", 0},
        {"insert into dept values (10, 'ACCOUNTING', 'NEW YORK')", 0},
        {"insert into dept values (20, 'RESEARCH', 'DALLAS')", 0},
        {"insert into emp values (7369, 'SMITH', 800, 20, date '1980-12-17')", 0},
        {"commit", 0},
        {"alter table dept add constraint pk_dept primary key (deptno) using index enable", 0},
        {"alter table emp add (constraint pk_emp primary key (empno), constraint ck_sal check (sal > 0), "
         "constraint uk_ename unique (ename))", 0},
        {"alter table emp add constraint fk_deptno foreign key (deptno) references dept (deptno) on delete cascade", 0},
        // a table has one primary key; a key of the same columns exists once
        {"alter table dept add constraint pk2 primary key (dname)", 2260},
        {"alter table emp add constraint uk_again unique (ename)", 2261},
        {"alter table emp add constraint pk_dept check (sal < 100000)", 2264},
        {"alter table emp add constraint ck_no check (nosuch > 0)", 904},
        {"alter table nosuch add constraint ck_x check (a > 0)", 942},
        // enforced from now on, by name
        {"insert into dept values (10, 'DUP', 'X')", 1},
        {"insert into dept values (null, 'NONE', 'X')", 1400},
        {"insert into emp values (7499, 'ALLEN', -1, 20, sysdate)", 2290},
        {"insert into emp values (7499, 'ALLEN', 1600, 40, sysdate)", 2291},
        {"insert into emp values (7499, 'SMITH', 1600, 20, sysdate)", 1},
        {"insert into emp values (7499, 'ALLEN', 1600, 10, sysdate)", 0},
        {"update dept set deptno = 11 where deptno = 10", 2292},
        {"delete from dept where deptno = 10", 0},
        {"commit", 0},
    });
    EXPECT_EQ(rows(s, "select count(*) from emp"), "1"); // the cascade took ALLEN
    EXPECT_NE(error("insert into dept values (20, 'DUP', 'X')").find("PK_DEPT"), std::string::npos);
    EXPECT_NE(error("insert into emp values (1, 'X', -5, 20, sysdate)").find("(SCOTT.CK_SAL)"), std::string::npos);
    check({
        {"select constraint_name, constraint_type, status, validated, \"DEFERRABLE\", \"DEFERRED\" from user_constraints "
         "where table_name = 'EMP' order by constraint_name",
         "CK_SAL|C|ENABLED|VALIDATED|NOT DEFERRABLE|IMMEDIATE;FK_DEPTNO|R|ENABLED|VALIDATED|NOT DEFERRABLE|IMMEDIATE;"
         "PK_EMP|P|ENABLED|VALIDATED|NOT DEFERRABLE|IMMEDIATE;UK_ENAME|U|ENABLED|VALIDATED|NOT DEFERRABLE|IMMEDIATE"},
        {"select r_constraint_name, delete_rule from user_constraints where constraint_name = 'FK_DEPTNO'",
         "PK_DEPT|CASCADE"},
        {"select search_condition from user_constraints where constraint_name = 'CK_SAL'", "sal > 0"},
        {"select column_name, position from user_cons_columns where constraint_name = 'PK_EMP'", "EMPNO|1"},
        {"select index_name, uniqueness from user_indexes where table_name = 'DEPT'", "PK_DEPT|UNIQUE"},
    });
}

TEST_F(SchemaDdl, RowsThatBreakANewConstraintRefuseIt)
{
    runAll({"create table p (id number, name varchar2(10))", "create table c (id number, pid number, v number)",
            "insert into p values (1, 'A')", "insert into p values (1, 'B')", "insert into p values (null, 'C')",
            "insert into c values (1, 9, -1)", "insert into c values (2, null, null)", "commit"});
    steps({
        {"alter table p add constraint p_pk primary key (id)", 2437},
        {"alter table p add constraint p_uk unique (id)", 2299},
        {"alter table c add constraint c_ck check (v > 0)", 2293},
        {"alter table p modify name not null", 0},
        {"alter table c modify v not null", 2296},
        {"delete from p where name in ('B', 'C')", 0},
        {"alter table p add constraint p_pk primary key (id)", 0},
        {"alter table c add constraint c_fk foreign key (pid) references p", 2298},
        // NOVALIDATE leaves the rows there alone and judges the new ones
        {"alter table c add constraint c_fk foreign key (pid) references p enable novalidate", 0},
        {"insert into c values (3, 8, 1)", 2291},
        {"alter table c add constraint c_ck check (v > 0) novalidate", 0},
        {"insert into c values (3, 1, -4)", 2290},
        {"insert into p values (2, null)", 1400},
        {"alter table p modify name not null", 1442},
    });
    check({{"select constraint_name, status, validated from user_constraints where table_name = 'C' order by 1",
            "C_CK|ENABLED|NOT VALIDATED;C_FK|ENABLED|NOT VALIDATED"},
           {"select count(*) from user_constraints where table_name = 'P' and constraint_type = 'C' and "
            "search_condition = '\"NAME\" IS NOT NULL'",
            "1"}});
    // the rows and their rowids are the ones there were
    EXPECT_EQ(rows(s, "select id, pid, v from c order by id"), "1|9|-1;2||");
}

TEST_F(SchemaDdl, ConstraintsAreDisabledEnabledRenamedAndDropped)
{
    runAll({"create table t (id number, v number)", "alter table t add constraint t_pk primary key (id)",
            "alter table t add constraint t_ck check (v < 10)", "create table k (id number, tid number)",
            "alter table k add constraint k_fk foreign key (tid) references t (id)", "insert into t values (1, 1)",
            "commit"});
    steps({
        {"alter table t disable constraint t_ck", 0},
        {"insert into t values (2, 50)", 0},
        {"alter table t enable constraint t_ck", 2293},
        {"alter table t enable novalidate constraint t_ck", 0},
        {"insert into t values (3, 60)", 2290},
        {"alter table t disable primary key", 2297},
        {"alter table k disable constraint k_fk", 0},
        {"insert into k values (1, 99)", 0},
        {"delete from k", 0},
        {"alter table k enable constraint k_fk", 0},
        {"insert into k values (1, 99)", 2291},
        {"alter table t drop primary key", 2273},
        {"alter table t rename constraint t_ck to t_small", 0},
        {"alter table t rename constraint nosuch to t_x", 2443},
        {"insert into t values (4, 70)", 2290},
        {"alter table t drop constraint t_small", 0},
        {"insert into t values (4, 70)", 0},
        {"alter table t drop constraint t_small", 2443},
        {"alter table t drop primary key cascade", 0},
        {"insert into t values (1, 1)", 0},
        {"insert into k values (2, 99)", 0},
        {"alter table t drop primary key", 2441},
        {"alter table t modify constraint nosuch disable", 2443},
    });
    EXPECT_NE(error("insert into t values (5, 80)").find("success"), std::string::npos);
    check({{"select constraint_name from user_constraints where table_name in ('T', 'K')", ""},
           {"select count(*) from user_indexes where table_name = 'T'", "0"}});
    runAll({"create table d (id number constraint d_pk primary key, v number constraint d_ck check (v > 0) disable)",
            "alter table d enable constraint d_pk"});
    // one declared DISABLE is the engine's to switch on
    steps({{"insert into d values (1, -1)", 0}, {"alter table d enable constraint d_ck", 2293},
           {"delete from d", 0}, {"alter table d enable constraint d_ck", 0}, {"insert into d values (2, -1)", 2290}});
    check({{"select status from user_constraints where constraint_name = 'D_CK'", "ENABLED"}});
}

// The constraints a CREATE TABLE declares, inline or out of line, change as those ALTER TABLE
// adds do; the table keeps its rows, rowids, indexes, views, triggers and comments.
TEST_F(SchemaDdl, ConstraintsOfCreateTableAreDroppedDisabledAndEnabled)
{
    runAll({"create table p (id number(4) constraint p_pk primary key, code varchar2(5) not null constraint p_code unique, "
            "lim number default 5 constraint p_lim check (lim between 0 and 9))",
            "create table c (id number primary key, pid number(4) constraint c_fk references p on delete cascade, "
            "qty number, tag varchar2(3) default 'n', constraint c_qty check (qty > 0), constraint c_uk unique (pid, tag))",
            "create index c_qty_ix on c (qty)", "create view cv as select c.id, p.code from c join p on p.id = c.pid",
            "comment on table c is 'kids'",
            "create trigger c_bi before insert on c for each row begin :new.tag := upper(:new.tag); end;",
            "insert into p values (1, 'A', 1)", "insert into p values (2, 'B', 2)", "insert into c values (10, 1, 3, 'x')",
            "insert into c (id, pid, qty) values (11, 2, 4)", "commit"});
    const std::string rowid = rows(s, "select rowid from c where id = 10");
    steps({
        {"alter table c drop constraint c_qty", 0},
        {"insert into c values (12, 1, -1, 'y')", 0},
        {"alter table c add constraint c_qty check (qty > 0)", 2293},
        {"alter table c add constraint c_qty check (qty > 0) novalidate", 0},
        {"insert into c values (13, 1, -2, 'z')", 2290},
        // the parent's key: the foreign key still refers to it, and enforces it
        {"alter table p drop primary key", 2273},
        {"alter table p disable constraint p_pk", 2297},
        {"insert into c values (13, 7, 1, 'z')", 2291},
        {"delete from p where id = 2", 0}, // ON DELETE CASCADE of the kept foreign key
        {"alter table p disable constraint p_pk cascade", 0},
        {"insert into p values (1, 'C', 3)", 0},
        {"insert into c values (14, 9, 1, 'w')", 0},
        {"alter table p enable constraint p_pk", 2437},
        {"delete from p where code = 'C'", 0},
        {"alter table p enable constraint p_pk", 0},
        {"insert into p values (1, 'D', 3)", 1},
        {"alter table c enable constraint c_fk", 2298},
        {"delete from c where id = 14", 0},
        {"alter table c enable novalidate constraint c_fk", 0},
        {"insert into c values (15, 9, 1, 'v')", 2291},
        // inline NOT NULL, UNIQUE (cols), PRIMARY KEY, renamed, by MODIFY
        {"insert into p values (3, null, 1)", 1400},
        {"alter table p modify (code null)", 0},
        {"insert into p values (3, null, 1)", 0},
        {"alter table p modify (code null)", 1451},
        {"alter table p drop unique (code)", 0},
        {"insert into p values (4, 'A', 1)", 0},
        {"alter table p rename constraint p_lim to p_limit", 0},
        {"insert into p values (5, 'E', 10)", 2290},
        {"alter table p modify constraint p_limit disable", 0},
        {"insert into p values (5, 'E', 10)", 0},
        {"alter table c drop unique (pid, tag)", 0},
        {"alter table p drop primary key cascade", 0},
        {"insert into p values (1, 'F', 1)", 0},
        {"insert into c values (16, 99, 2, 'u')", 0},
        {"commit", 0},
    });
    EXPECT_NE(error("insert into p values (6, 'G', 11)").find("success"), std::string::npos);
    EXPECT_NE(error("alter table c enable constraint c_qty").find("ORA-02293: cannot validate (SCOTT.C_QTY)"),
              std::string::npos);
    check({
        {"select constraint_name, constraint_type, status, validated from user_constraints where table_name in ('P', 'C') "
         "order by 1",
         "C_QTY|C|ENABLED|NOT VALIDATED;P_LIMIT|C|DISABLED|NOT VALIDATED;SYS_C0000002|P|ENABLED|VALIDATED"},
        {"select index_name from user_indexes where table_name = 'C' order by 1", "C_QTY_IX;SYS_C0000002"},
        {"select c.id, c.tag, p.code from c left join p on p.id = c.pid and p.code = 'A' where c.id < 12", "10|X|A"},
        {"select count(*) from cv", "4"},
        {"select comments from user_tab_comments where table_name = 'C'", "kids"},
        {"select data_default from user_tab_columns where table_name = 'C' and column_name = 'TAG'", "'n'"},
    });
    // the rows that were there keep their rowids; the user's trigger still fires
    EXPECT_EQ(rows(s, "select rowid from c where id = 10"), rowid);
    EXPECT_EQ(rows(s, "select tag from c where id = 16"), "U");
}

// DROP of a key with CASCADE drops the foreign keys of other tables that CREATE TABLE declared
// to refer to it (SQL Language Reference: ALTER TABLE, drop_constraint_clause); the rows stay.
TEST_F(SchemaDdl, DroppedKeysTakeTheForeignKeysDeclaredOnThem)
{
    runAll({"create table p (id number(4) constraint p_pk primary key, code varchar2(3) constraint p_code unique)",
            "create table c (id number primary key, pid number(4) constraint c_fk references p)",
            "create table d (id number primary key, code varchar2(3) constraint d_fk references p (code))",
            "insert into p values (1, 'A')", "insert into c values (1, 1)", "insert into d values (1, 'A')", "commit"});
    steps({
        {"alter table p drop primary key", 2273},
        {"alter table p drop unique (code)", 2273},
        {"insert into c values (2, 9)", 2291},
        {"alter table p drop constraint p_pk cascade", 0},
        {"insert into c values (2, 9)", 0},
        {"insert into p values (1, 'B')", 0},
        {"insert into d values (2, 'Z')", 2291},
        {"alter table p drop unique (code) cascade", 0},
        {"insert into d values (2, 'Z')", 0},
        {"insert into p values (2, 'A')", 0},
        {"commit", 0},
    });
    check({{"select table_name || '.' || constraint_type from user_constraints where table_name in ('P', 'C', 'D') "
            "order by 1",
            "C.P;D.P"},
           {"select c.id || ':' || d.id from c join d on d.id = c.id order by 1", "1:1;2:2"}});
}

// Check constraints that name a renamed column stay valid and go on being judged (SQL
// Language Reference: ALTER TABLE, rename_column_clause), whether CREATE TABLE or ALTER TABLE
// declared them.
TEST_F(SchemaDdl, RenamedColumnsKeepTheirChecks)
{
    runAll({"create table rc (a number, b number constraint rc_low check (b > 0), c varchar2(3) check (c in ('x', 'b')))",
            "alter table rc add constraint rc_high check (b < 100 and a is not null)"});
    steps({
        {"alter table rc rename column b to bb", 0},
        {"insert into rc values (1, -1, 'x')", 2290},
        {"insert into rc values (1, 200, 'x')", 2290},
        {"insert into rc values (null, 5, 'x')", 2290},
        {"insert into rc values (1, 5, 'q')", 2290},
        {"insert into rc values (1, 5, 'b')", 0},
        {"alter table rc rename column a to \"Aa\"", 0},
        {"insert into rc values (null, 5, 'x')", 2290},
        {"insert into rc values (2, 6, 'x')", 0},
    });
    check({{"select \"Aa\" || ':' || bb || ':' || c from rc order by 1", "1:5:b;2:6:x"},
           {"select constraint_name from user_constraints where table_name = 'RC' and constraint_type = 'C' and "
            "(search_condition like '%\"BB\"%' or search_condition like '%\"Aa\"%') order by 1",
            "RC_HIGH;RC_LOW"}});
}

// An index or generated column over a stored function is refused by name, not as an internal
// error, and leaves nothing behind.
TEST_F(SchemaDdl, IndexesOnStoredFunctionsAreRefusedByName)
{
    runAll({"create table fi (a number, d date)",
            "create or replace function f_double (x number) return number deterministic is begin return x * 2; end;"});
    steps({
        {"create index fi_f on fi (f_double(a))", 3001},
        {"create table fi2 (a number, b number generated always as (f_double(a)) virtual)", 3001},
        {"create index fi_u on fi (upper(d))", 0},
    });
    check({{"select index_name from user_indexes where table_name = 'FI'", "FI_U"},
           {"select index_name from user_ind_expressions", "FI_U"}});
}

// CREATE TABLE ... AS takes the physical and storage clauses before AS, and a query in
// parentheses (SQL Language Reference: CREATE TABLE, physical_properties, AS subquery).
TEST_F(SchemaDdl, CreateTableAsSelectTakesPhysicalClauses)
{
    runAll({"create table src (a number(3), b varchar2(5))", "insert into src values (1, 'x')"});
    steps({
        {"create table c1 nologging parallel 4 as select * from src", 0},
        {"create table c2 tablespace users pctfree 0 storage (initial 64k) as select a from src where 1 = 0", 0},
        {"create table c3 (x, y) nologging compress as select a, b from src", 0},
        {"create table c4 segment creation immediate as (select b from src)", 0},
        {"create table c5 as (with w as (select a from src) select a * 2 a2 from w)", 0},
        {"create table c6 (x number, y clob) lob (y) store as (tablespace users) nologging", 0},
        {"create table c7 nologging", 906},
    });
    check({{"select table_name || '.' || column_name || ':' || data_type from user_tab_columns where table_name in "
            "('C1', 'C2', 'C3', 'C4', 'C5') order by table_name, column_id",
            "C1.A:NUMBER;C1.B:VARCHAR2;C2.A:NUMBER;C3.X:NUMBER;C3.Y:VARCHAR2;C4.B:VARCHAR2;C5.A2:NUMBER"},
           {"select c1.b || c3.y || c4.b || c5.a2 from c1, c3, c4, c5", "xxx2"}});
}

// A virtual column with its data type, as export tools write it, is served; one without it
// (whose type Oracle takes from the expression) is refused by name.
TEST_F(SchemaDdl, VirtualColumnsNeedTheirDataType)
{
    steps({
        {"create table vc (a number, b number, c number generated always as (a + b) virtual, d number as (a * 2))", 0},
        {"create table vc2 (a number, c as (a + 1))", 3001},
        {"create table vc3 (a number, c generated always as (a + 1) virtual)", 3001},
        {"insert into vc (a, b) values (1, 2)", 0},
    });
    check({{"select c || ':' || d from vc", "3:2"}});
}

// DDL as exports of recent releases write it: collations that compare as the session does by
// default, BEQUEATH DEFINER, the sequence options of the numbers every sequence gives; the
// forms that would change a result are refused by name.
TEST_F(SchemaDdl, CollationsAndOptionsOfRecentExports)
{
    steps({
        {"CREATE TABLE \"T19\" (\"ID\" NUMBER(*,0) NOT NULL ENABLE, \"NAME\" VARCHAR2(30 BYTE) COLLATE \"USING_NLS_COMP\", "
         "\"CODE\" CHAR(2) COLLATE BINARY) DEFAULT COLLATION \"USING_NLS_COMP\" SEGMENT CREATION IMMEDIATE TABLESPACE \"USERS\"",
         0},
        {"ALTER TABLE t19 ADD (note VARCHAR2(10) COLLATE \"USING_NLS_SORT\")", 0},
        {"CREATE TABLE t19b (name VARCHAR2(5) COLLATE BINARY_CI)", 3001},
        {"CREATE OR REPLACE FORCE EDITIONABLE VIEW \"V19\" (\"ID\", \"NAME\") DEFAULT COLLATION \"USING_NLS_COMP\" AS "
         "SELECT id, name FROM t19",
         0},
        {"CREATE OR REPLACE VIEW v19b BEQUEATH DEFINER AS SELECT id FROM t19", 0},
        {"CREATE OR REPLACE VIEW v19c BEQUEATH CURRENT_USER AS SELECT id FROM t19", 3001},
        {"CREATE SEQUENCE \"S19\" MINVALUE 1 MAXVALUE 9999999999999999999999999999 INCREMENT BY 1 START WITH 21 CACHE 20 "
         "NOORDER NOCYCLE NOKEEP NOSCALE GLOBAL",
         0},
        {"ALTER SEQUENCE s19 NOKEEP", 0},
        {"CREATE SEQUENCE s19b SCALE", 3001},
        {"INSERT INTO t19 (id, name, code) VALUES (s19.NEXTVAL, 'b', 'x')", 0},
        {"INSERT INTO t19 (id, name, code) VALUES (1, 'A', 'y')", 0},
    });
    check({{"select id || name from v19 order by name", "1A;21b"},
           {"select count(*) from v19b", "2"}});
}

// A RAW(16) key whose default is SYS_GUID() gets a new 16-byte value for each row (SQL
// Language Reference, SYS_GUID).
TEST_F(SchemaDdl, KeysDefaultToGuids)
{
    runAll({"create table g (id raw(16) default sys_guid() primary key, v number)"});
    steps({
        {"insert into g (v) values (1)", 0},
        {"insert into g (v) values (2)", 0},
    });
    check({{"select count(distinct id) || ':' || min(length(rawtohex(id))) from g", "2:32"},
           {"select length(rawtohex(sys_guid())) from dual", "32"}});
}

// ANALYZE of statistics changes no result: the table or index must be there (ORA-00942,
// ORA-01418), the index of a key by the name it has; its other forms are not served.
TEST_F(SchemaDdl, AnalyzeOfStatisticsNeedsItsObjectOnly)
{
    runAll({"create table an (id number constraint an_pk primary key, v varchar2(5))", "create index an_v_ix on an (v)",
            "insert into an values (1, 'a')"});
    steps({
        {"analyze table an compute statistics", 0},
        {"analyze table an estimate statistics sample 10 percent", 0},
        {"analyze table an compute statistics for table for all indexes for all indexed columns size 254", 0},
        {"analyze table an delete statistics", 0},
        {"analyze index an_v_ix compute statistics", 0},
        {"analyze index an_pk estimate statistics", 0},
        {"analyze table nosuch compute statistics", 942},
        {"analyze index nosuch compute statistics", 1418},
        {"alter table an rename constraint an_pk to an_key", 0},
        {"analyze index an_pk compute statistics", 0},
        {"analyze index an_key compute statistics", 1418},
        {"analyze table an validate structure", 3001},
        {"analyze cluster an_c compute statistics", 3001},
    });
    check({{"select id || v from an", "1a"}});
}

// MODIFY of a column's type or default over the rows a table holds: a longer text or number
// always, a shorter one while every value fits, another type over NULLs only; the rows keep
// their values and rowids.
TEST_F(SchemaDdl, ColumnsTakeAnotherTypeOrDefaultAsTheirValuesAllow)
{
    runAll({"create table m (id number(4) primary key, name varchar2(10) not null, amt number(6,2), code char(3), "
            "d date, e varchar2(5), f number)",
            "insert into m values (1, 'alpha', 1234.5, 'ab', date '2020-01-02', null, 3)", "commit"});
    const std::string rowid = rows(s, "select rowid from m");
    steps({
        {"alter table m modify (name varchar2(20))", 0},
        {"alter table m modify (name varchar2(3))", 1441},
        {"alter table m modify (name varchar2(5))", 0},
        {"insert into m (id, name) values (2, 'toolong')", 12899},
        {"alter table m modify (amt number(8,2))", 0},
        {"alter table m modify (amt number(5,2))", 1440},
        {"alter table m modify (amt number(8,1))", 1440},
        {"alter table m modify (f number(3))", 1440}, // NUMBER holds any digits
        {"alter table m modify (code varchar2(3))", 0},
        {"alter table m modify (code char(2))", 1441},
        {"alter table m modify (e number)", 0}, // NULLs only
        {"alter table m modify (d varchar2(20))", 1439},
        {"alter table m modify (f varchar2(10))", 1439},
        {"alter table m modify (amt default 7)", 0},
        {"alter table m modify (d default sysdate)", 0},
        {"alter table m modify code varchar2(3)", 0}, // as it is
        {"alter table m modify (e varchar2(5) default 'z' not null)", 2296}, // all of it or nothing
        {"insert into m (id, name) values (2, 'b')", 0},
        {"insert into m (id, name) values (1, 'dup')", 1},
        {"alter table m modify (amt default null)", 0},
        {"insert into m (id, name) values (3, 'c')", 0},
        {"commit", 0},
    });
    check({
        {"select id, name, amt, code || '|', nvl(to_char(e), 'null'), case when trunc(d) = trunc(sysdate) then 'today' "
         "else to_char(d, 'yyyy-mm-dd') end from m order by id",
         "1|alpha|1234.5|ab ||null|2020-01-02;2|b|7|||null|today;3|c||||null|today"},
        {"select column_name, data_type, data_length, data_precision, data_scale, nullable, data_default from "
         "user_tab_columns where table_name = 'M' order by column_id",
         "ID|NUMBER|22|4|0|N|;NAME|VARCHAR2|5|||N|;AMT|NUMBER|22|8|2|Y|null;CODE|VARCHAR2|3|||Y|;D|DATE|7|||Y|sysdate;"
         "E|NUMBER|22|||Y|;F|NUMBER|22|||Y|"},
    });
    EXPECT_EQ(rows(s, "select rowid from m where id = 1"), rowid);
}

// A materialized view is a table filled by its query when made and again by DBMS_MVIEW.REFRESH
// (a complete refresh); the dictionary shows its table and the view itself (SQL Language
// Reference: CREATE MATERIALIZED VIEW; PL/SQL Packages: DBMS_MVIEW; Database Reference:
// ALL_MVIEWS).
TEST_F(SchemaDdl, MaterializedViewsAreRefreshedByTheirQuery)
{
    runAll({"create table sales (region varchar2(5), amount number)", "insert into sales values ('N', 10)",
            "insert into sales values ('N', 5)", "commit",
            "create materialized view region_mv (region, total) build immediate refresh complete on demand as "
            "select region, sum(amount) from sales group by region",
            "create materialized view frozen_mv never refresh as select * from sales",
            "insert into sales values ('S', 7)", "commit"});
    // the rows of when it was made, until refreshed
    check({{"select region, total from region_mv order by 1", "N|15"}});
    steps({
        {"begin dbms_mview.refresh('REGION_MV'); end;", 0},
        {"begin dbms_mview.refresh(list => 'scott.region_mv, \"FROZEN_MV\"', method => 'CC', atomic_refresh => false); end;",
         23538},
        {"begin dbms_mview.refresh('region_mv', 'F'); end;", 3001},
        {"begin dbms_mview.refresh('region_mv', 'X'); end;", 12010},
        {"begin dbms_mview.refresh('nosuch'); end;", 23401},
        {"create materialized view fast_mv refresh fast as select * from sales", 3001},
        {"create materialized view commit_mv refresh complete on commit as select * from sales", 3001},
        {"create materialized view later_mv build deferred as select * from sales", 3001},
    });
    check({
        {"select region, total from region_mv order by 1", "N|15;S|7"},
        {"select count(*) from frozen_mv", "2"},
        {"select object_type from user_objects where object_name = 'REGION_MV' order by 1", "MATERIALIZED VIEW;TABLE"},
        {"select owner, mview_name, container_name, query, refresh_mode, refresh_method, build_mode, last_refresh_type, "
         "nvl2(last_refresh_date, 'dated', 'none') from user_mviews order by 2",
         "SCOTT|FROZEN_MV|FROZEN_MV|select * from sales|NEVER|NEVER|IMMEDIATE|COMPLETE|dated;"
         "SCOTT|REGION_MV|REGION_MV|select region, sum(amount) from sales group by region|DEMAND|COMPLETE|IMMEDIATE|"
         "COMPLETE|dated"},
    });
    runAll({"drop materialized view region_mv"});
    check({{"select count(*) from all_mviews where mview_name = 'REGION_MV'", "0"},
           {"select count(*) from user_objects where object_name = 'REGION_MV'", "0"}});
}

TEST_F(SchemaDdl, DeferrableStatesAreKept)
{
    runAll({"create table t (id number)",
            "alter table t add constraint t_pk primary key (id) deferrable initially immediate"});
    check({{"select \"DEFERRABLE\", \"DEFERRED\" from user_constraints where constraint_name = 'T_PK'",
            "DEFERRABLE|IMMEDIATE"}});
    steps({{"insert into t values (1)", 0}, {"insert into t values (1)", 1},
           {"alter table t add constraint t_ck check (id > 0) initially deferred", 2447}});
    // the states written in CREATE TABLE count as those of ALTER TABLE: a deferred foreign
    // key is judged at commit, which then fails as a rollback
    steps({{"create table p (id number constraint p_pk primary key deferrable)", 0},
           {"create table c (pid number constraint c_p references p deferrable initially deferred, "
            "q number constraint c_q references p not deferrable)", 0},
           {"create table bad (id number constraint bad_ck check (id > 0) initially deferred)", 2447},
           {"create table badk (id number constraint badk_pk primary key deferrable initially deferred)", 3001},
           {"insert into c values (9, null)", 0},
           {"insert into c values (null, 9)", 2291},
           {"commit", 2091}});
    check({{"select constraint_name, \"DEFERRABLE\", \"DEFERRED\" from user_constraints where table_name in ('P', "
            "'C') order by 1",
            "C_P|DEFERRABLE|DEFERRED;C_Q|NOT DEFERRABLE|IMMEDIATE;P_PK|DEFERRABLE|IMMEDIATE"},
           {"select count(*) from c", "0"}});
}

TEST_F(SchemaDdl, CompositeUniqueKeysTakeRowsWithTheSameNullsAsDuplicates)
{
    // Oracle: rows whose non-null key values are equal and whose NULLs are in the same columns
    // are duplicates; rows of NULLs only are never.
    runAll({"create table u (a number, b number, constraint u_ab unique (a, b))",
            "create table w (a number, b number)", "alter table w add constraint w_ab unique (a, b)"});
    for (const char* table : {"u", "w"}) {
        const std::string t = table;
        steps({});
        EXPECT_EQ(s.exec("insert into " + t + " values (1, null)"), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(s.exec("insert into " + t + " values (1, null)"), OCI_ERROR) << t;
        EXPECT_EQ(s.errorCode(), 1) << s.errorText();
        EXPECT_EQ(s.exec("insert into " + t + " values (null, 1)"), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(s.exec("insert into " + t + " values (null, null)"), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(s.exec("insert into " + t + " values (null, null)"), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(s.exec("update " + t + " set a = 1, b = null where b = 1"), OCI_ERROR) << t;
        EXPECT_EQ(s.errorCode(), 1) << s.errorText();
    }
}

TEST_F(SchemaDdl, IdentityColumnsTakeTheirValuesFromTheirSequence)
{
    steps({
        {"create table a (id number generated always as identity, v varchar2(5))", 0},
        {"create table b (id number generated by default as identity (start with 100 increment by 10) primary key, "
         "v varchar2(5))", 0},
        {"create table c (id number generated by default on null as identity, v varchar2(5))", 0},
        {"insert into a (v) values ('x')", 0},
        {"insert into a (v) values ('y')", 0},
        {"insert into a (id, v) values (5, 'z')", 32795},
        {"insert into a values (6, 'z')", 32795},
        {"update a set id = 9", 32796},
        {"insert into b (v) values ('x')", 0},
        {"insert into b (id, v) values (7, 'y')", 0},
        {"insert into b (v) values ('z')", 0},
        {"insert into b (id, v) values (null, 'n')", 1400},
        {"insert into c (v) values ('x')", 0},
        {"insert into c (id, v) values (null, 'y')", 0},
        {"insert into c (id, v) values (50, 'z')", 0},
        {"alter table b modify id generated by default as identity (start with limit value)", 0},
        {"insert into b (v) values ('w')", 0},
        {"alter table a modify v generated always as identity", 30673},
        {"alter table a add (n number generated always as identity)", 3001},
        {"alter table a modify id generated by default as identity", 0},
        {"insert into a (id, v) values (5, 'z')", 0},
    });
    check({
        {"select id, v from a order by v", "1|x;2|y;5|z"},
        {"select id, v from b order by id", "7|y;100|x;110|z;120|w"},
        {"select id, v from c order by v", "1|x;2|y;50|z"},
        {"select table_name, column_name, generation_type from user_tab_identity_cols order by 1",
         "A|ID|BY DEFAULT;B|ID|BY DEFAULT;C|ID|BY DEFAULT"},
        {"select count(*) from user_tab_identity_cols where sequence_name like 'ISEQ$$\\_%' escape '\\'", "3"},
        {"select nullable from user_tab_columns where table_name = 'A' and column_name = 'ID'", "N"},
    });
    runAll({"drop table a"});
    check({{"select count(*) from user_tab_identity_cols", "2"}});
}

TEST_F(SchemaDdl, DefaultSequenceNextvalIsServed)
{
    runAll({"create sequence s start with 10", "create table t (id number default s.nextval, v varchar2(5))",
            "insert into t (v) values ('a')", "insert into t (v) values ('b')", "insert into t values (1, 'c')"});
    check({{"select id, v from t order by v", "10|a;11|b;1|c"}});
}

TEST_F(SchemaDdl, DdlNamesTheUsersOwnSchema)
{
    steps({
        {"create table scott.t (id number, v varchar2(5))", 0},
        {"create table \"SCOTT\".\"U\" (id number)", 0},
        {"create index scott.t_ix on scott.t (v)", 0},
        {"create unique index \"SCOTT\".\"U_IX\" on \"SCOTT\".\"U\" (id)", 0},
        {"create sequence scott.s", 0},
        {"create view scott.v as select id from scott.t", 0},
        {"create synonym scott.tt for scott.t", 0},
        {"comment on table scott.t is 'the table'", 0},
        {"comment on column scott.t.id is 'the key'", 0},
        {"alter table scott.t add constraint t_pk primary key (id)", 0},
        {"alter table \"SCOTT\".\"U\" add constraint u_fk foreign key (id) references scott.t (id)", 0},
        {"insert into scott.t values (scott.s.nextval, 'a')", 0},
        {"alter table scott.t add (w number)", 0},
        {"alter table scott.t rename column w to x", 0},
    });
    check({
        {"select table_name from user_tables order by 1", "T;U"},
        {"select index_name from user_indexes where table_name = 'T' order by 1", "T_IX;T_PK"},
        {"select comments from user_tab_comments where table_name = 'T'", "the table"},
        {"select comments from user_col_comments where table_name = 'T' and column_name = 'ID'", "the key"},
        {"select r_constraint_name from user_constraints where constraint_name = 'U_FK'", "T_PK"},
        {"select count(*) from tt", "1"},
    });
    steps({
        {"drop view scott.v", 0},
        {"drop synonym scott.tt", 0},
        {"drop sequence scott.s", 0},
        {"drop index scott.t_ix", 0},
        {"drop table \"SCOTT\".\"U\"", 0},
        {"drop table scott.t", 0},
    });
    check({{"select count(*) from user_objects", "0"}});
}

TEST_F(SchemaDdl, ForeignKeysOnDatesCompareTheConvertedValue)
{
    runAll({"create table days (d date primary key)", "insert into days values (date '2024-03-15')",
            "create table stamps (t timestamp primary key)", "insert into stamps values (timestamp '2024-03-15 10:00:00')",
            "create table visits (n number, d date references days, t timestamp)",
            "alter table visits add constraint visits_fk foreign key (t) references stamps", "commit"});
    // a text bound for the date is taken in NLS_DATE_FORMAT, as the column takes it
    EXPECT_EQ(rows(s, "select count(*) from days where d = :v1", {"15-MAR-24"}), "1");
    Stmt st(s, "insert into visits (n, d) values (1, :v1)");
    std::string value = "15-MAR-24";
    OCIBind* b = nullptr;
    ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":v1"), -1, value.data(),
                                  static_cast<sb4>(value.size() + 1), SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr,
                                  OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    steps({{"insert into visits (n, d) values (2, '16-MAR-24')", 2291},
           {"insert into visits (n, t) values (3, '15-MAR-24 10.00.00.000000 AM')", 0},
           {"insert into visits (n, t) values (4, '15-MAR-24 11.00.00.000000 AM')", 2291}});
    EXPECT_EQ(rows(s, "select count(*) from visits"), "2");
}

TEST_F(SchemaDdl, ViewsAreCheckedWhenCreatedAndReadWhateverTheyCall)
{
    runAll({"create table e (ename varchar2(10), mgr varchar2(10), deptno number)",
            "insert into e values ('KING', null, 10)", "insert into e values ('JONES', 'KING', 20)",
            "insert into e values ('SCOTT', 'JONES', 20)"});
    steps({
        {"create view v1 as select * from nosuch", 942},
        {"create view v2 as select nosuch from e", 904},
        {"create force view v3 as select * from nosuch", 0},
        // SQLite judges every view of the schema when a column is renamed: said so, no ORA-00600
        {"alter table e rename column deptno to dept", 3001},
        {"comment on table nosuch is 'x'", 942},
        {"comment on column e.nosuch is 'x'", 904},
        {"create view v_list as select deptno, listagg(ename, ',') within group (order by ename) names from e "
         "group by deptno", 0},
        {"create view v_re as select regexp_substr(ename, '[AEIOU]') vowel from e", 0},
        {"create view v_tree as select ename, level lvl from e start with mgr is null connect by prior ename = mgr", 0},
    });
    check({
        {"select deptno, names from v_list order by deptno", "10|KING;20|JONES,SCOTT"},
        {"select vowel from v_re order by vowel", "I;O;O"},
        {"select ename, lvl from v_tree", "KING|1;JONES|2;SCOTT|3"},
    });
}

TEST_F(SchemaDdl, GlobalTemporaryTablesKeepTheirDefinitionAndTheSessionsRows)
{
    runAll({"create global temporary table gt_tx (a number)",
            "create global temporary table gt_s (a number) on commit preserve rows",
            "insert into gt_tx values (1)", "insert into gt_s values (1)"});
    check({{"select count(*) from gt_tx", "1"},
           {"select table_name, temporary from user_tables order by 1", "GT_S|Y;GT_TX|Y"}});
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    // the rows are the session's own
    EXPECT_EQ(rows(other, "select count(*) from gt_s"), "0");
    runAll({"commit"});
    check({{"select count(*) from gt_tx", "0"}, {"select count(*) from gt_s", "1"}});
    // the definition outlives the session
    s.logoff();
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
    check({{"select count(*) from gt_s", "0"}});
    steps({{"create table gt_s (b number)", 955}, {"drop table gt_s", 0}});
    check({{"select table_name from user_tables", "GT_TX"}});
}

TEST_F(SchemaDdl, ExportedFormsAreServedOrRefusedByName)
{
    runAll({"create table g (a number, b number, c number)", "insert into g values (1, 2, 3)"});
    steps({
        {"create table t1 (id number) tablespace users pctfree 10 storage (initial 64k) logging", 0},
        {"create table t2 (id number primary key) organization index", 0},
        {"create bitmap index t1_bx on t1 (id)", 0},
        {"create database link lnk connect to a identified by b using 'x'", 3001},
        {"create table ext (a number) organization external (type oracle_loader default directory d "
         "location ('f.csv'))", 3001},
        {"select * from t1@lnk", 3001},
        {"insert into t1@lnk values (1)", 3001},
        {"create materialized view mv build immediate refresh complete on demand as select a, sum(c) s from g "
         "group by a", 0},
        {"drop materialized view mv", 0},
        {"create materialized view mv as select a from g", 0},
        // a set that leaves out a qualified column keeps the column's name
        {"create view gv as select g.a, g.b, sum(c) s from g group by grouping sets ((g.b), (g.a, g.b))", 0},
    });
    check({{"select count(*) from mv", "1"},
           {"select column_name from user_tab_columns where table_name = 'GV' and column_id = 1", "A"},
           {"select a, b, s from gv order by a nulls first", "|2|3;1|2|3"}});
    EXPECT_NE(error("select * from t1@lnk").find("database links"), std::string::npos);
}

TEST_F(SchemaDdl, DeferredConstraintsAreJudgedAtCommit)
{
    runAll({"create table p (id number)", "alter table p add constraint p_pk primary key (id)",
            "create table c (id number, pid number, v number)",
            "alter table c add constraint c_fk foreign key (pid) references p deferrable initially deferred",
            "alter table c add constraint c_ck check (v > 0) deferrable initially deferred"});
    // the child before its parent, as a load in any order writes them
    steps({{"insert into c values (1, 10, 1)", 0}, {"insert into p values (10)", 0}, {"commit", 0},
           {"insert into c values (2, 20, 1)", 0}, {"commit", 2091},
           {"insert into c values (3, 10, -1)", 0}, {"update c set v = 1 where id = 3", 0}, {"commit", 0},
           {"alter table p add constraint p_uk unique (id) deferrable initially deferred", 3001}});
    EXPECT_EQ(rows(s, "select id from c order by id"), "1;3"); // the failed commit rolled back
    s.exec("insert into c values (4, 30, 1)");
    EXPECT_EQ(s.exec("commit"), OCI_ERROR);
    EXPECT_NE(s.errorText().find("ORA-02291: integrity constraint (SCOTT.C_FK) violated"), std::string::npos)
        << s.errorText();
}
