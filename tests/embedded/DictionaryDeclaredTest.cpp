// The data dictionary shows what the DDL declared (names, conditions, defaults) and the
// constraint errors name the constraint, judged through the client interface.
#include "OciRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

using namespace octest;

namespace {

// One dictionary query and the text that rows() must give for it. Columns are joined by '|' and
// rows by ';', and a NULL column is an empty field, so "COMM|;SAL|" is two rows whose second
// column is NULL.
struct Case {
    const char* sql;
    const char* expected;
};

// Gives each test its own database with the same two tables, created by SCOTT. The expected texts
// below hold the system names that come from the order of the unnamed constraints here, so adding,
// removing or moving an unnamed constraint shifts the SYS_C numbers in many tests.
struct DeclaredFixture : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a failed logon is reported
        // once here and not as a row of failing queries.
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        // The primary key is named, so the unnamed NOT NULL on dname takes SYS_C0000001 and the
        // unnamed UNIQUE on loc takes SYS_C0000002. dept has to exist before emp, whose foreign
        // key refers to it.
        s.run("create table dept (deptno number(2) constraint pk_dept primary key, "
              "dname varchar2(14) not null, loc varchar2(13) default 'BOSTON' unique)");
        // The count goes on from dept: the key on empno is SYS_C0000003, the check on sal
        // SYS_C0000004 and the foreign key on mgr SYS_C0000005. The named constraints in between
        // use up no number. "references dept" names no column and so means the primary key of
        // dept, and "Sal" is in mixed case so that a test can tell whether the condition text is
        // kept as typed.
        s.run("create table emp (empno number(4) primary key, ename varchar2(10) constraint emp_ename_nn not null, "
              "sal number(7,2) check (sal > 0), comm number(7,2), "
              "deptno number(2) constraint fk_deptno references dept on delete cascade, "
              "mgr number(4) references emp (empno), "
              "constraint emp_comm_ck check (comm <= Sal * 2), constraint emp_name_uk unique (ename, deptno))");
    }
};

} // namespace

TEST_F(DeclaredFixture, ConstraintsKeepTheirDeclaredNamesAndConditions)
{
    // Names written in lower case in the DDL are looked up and expected in upper case. A written
    // check condition comes back letter for letter, while a NOT NULL comes back as a condition on
    // the quoted upper-case column name.
    const Case cases[] = {
        // Named ones as written, unnamed ones with system names in declaration order.
        {"select constraint_name, constraint_type, generated from user_constraints where table_name = 'DEPT' "
         "order by constraint_type, constraint_name",
         "SYS_C0000001|C|GENERATED NAME;PK_DEPT|P|USER NAME;SYS_C0000002|U|GENERATED NAME"},
        {"select search_condition from user_constraints where table_name = 'DEPT' and constraint_type = 'C'",
         "\"DNAME\" IS NOT NULL"},
        {"select constraint_name, search_condition from user_constraints where table_name = 'EMP' and "
         "constraint_type = 'C' order by constraint_name",
         "EMP_COMM_CK|comm <= Sal * 2;EMP_ENAME_NN|\"ENAME\" IS NOT NULL;SYS_C0000004|sal > 0"},
        {"select r_owner, r_constraint_name, delete_rule from all_constraints where owner = 'SCOTT' and "
         "constraint_name = 'FK_DEPTNO'",
         "SCOTT|PK_DEPT|CASCADE"},
        // A foreign key of the table to itself finds the table's own key.
        {"select k.constraint_type from user_constraints r, user_constraints k where r.table_name = 'EMP' and "
         "r.constraint_type = 'R' and r.constraint_name <> 'FK_DEPTNO' and k.constraint_name = r.r_constraint_name",
         "P"},
        {"select r.delete_rule from user_constraints r where r.table_name = 'EMP' and r.constraint_type = 'R' "
         "and r.constraint_name <> 'FK_DEPTNO'",
         "NO ACTION"},
        {"select column_name, position from user_cons_columns where constraint_name = 'EMP_NAME_UK' order by position",
         "ENAME|1;DEPTNO|2"},
        // Columns of a check have no position.
        {"select column_name, position from user_cons_columns where constraint_name = 'EMP_COMM_CK' "
         "order by column_name",
         "COMM|;SAL|"},
        {"select index_name from user_constraints where constraint_name = 'PK_DEPT'", "PK_DEPT"},
        {"select status, validated from sys.all_constraints where constraint_name = 'PK_DEPT'",
         "ENABLED|VALIDATED"},
    };
    // EXPECT rather than ASSERT lets the remaining queries run after a mismatch, and the SQL in
    // the message tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(rows(s, c.sql), c.expected) << c.sql;
}

// The steps build on each other: emp goes first, then dept, and each freed name is used again
// further down. Moving a step changes what the later ones prove.
TEST_F(DeclaredFixture, ConstraintNamesFollowTheTableThroughDropAndAreUniquePerSchema)
{
    // With no row in dept, the delete below would have no parent key to check and would pass
    // without proving anything.
    s.run("insert into dept values (10, 'ACCOUNTING', 'NEW YORK')");
    s.run("drop table emp");
    // Nothing of the dropped child still guards its parent.
    EXPECT_EQ(s.exec("delete from dept"), OCI_SUCCESS) << s.errorText();
    // Both views are asked because the constraint and its columns are separate entries; a drop
    // that cleared just one of them would show here.
    EXPECT_EQ(rows(s, "select count(*) from user_cons_columns where table_name = 'EMP'"), "0");
    EXPECT_EQ(rows(s, "select count(*) from user_constraints where table_name = 'EMP'"), "0");
    // A name in use refuses the table, and nothing of it stays.
    EXPECT_EQ(s.exec("create table t (a number constraint pk_dept primary key)"), OCI_ERROR);
    // 2264 is Oracle's code for a constraint name that is already in use. PK_DEPT belongs to dept,
    // a different table, so the name must be unique across the schema and not just within one
    // table.
    EXPECT_EQ(s.errorCode(), 2264) << s.errorText();
    // The refusal must leave neither the table nor a record of its constraint, otherwise the later
    // statements that create t would run into the remains.
    EXPECT_EQ(rows(s, "select count(*) from user_tables where table_name = 'T'"), "0");
    EXPECT_EQ(rows(s, "select count(*) from user_constraints where table_name = 'T'"), "0");
    // A foreign key needs a key of the table it refers to.
    EXPECT_EQ(s.exec("create table t (a varchar2(14) references dept (dname))"), OCI_ERROR);
    // 2270 says that the referenced columns are no primary or unique key. In dept those are deptno
    // and loc; dname is merely NOT NULL.
    EXPECT_EQ(s.errorCode(), 2270) << s.errorText();
    // Checks that the constraint state words after the condition are accepted. The drop that
    // follows frees the name t, and its constraint T_CK must not turn up when t is created again
    // at the end.
    s.run("create table t (a number constraint t_ck check (a > 0) enable validate)");
    s.run("drop table t");
    // A table dropped by other means frees its constraint names.
    {
        // The session logs off before the file is changed behind its back, and the new logon below
        // has to cope with what it then finds.
        s.logoff();
        sqlite3* raw = nullptr;
        // The schema's tables are in a SQLite file named after the schema in upper case, in the
        // directory of the test database.
        ASSERT_EQ(sqlite3_open((db.path() + "/SCOTT.db").c_str(), &raw), SQLITE_OK);
        // A plain SQLite DROP TABLE removes the table but not what other tables in the file record
        // about it, so PK_DEPT can be left there without a table. The statement works without
        // regard to emp, which is already gone by now.
        ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE dept", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
    }
    // This is the same constraint name that was refused above with 2264. It can be used now
    // because its table no longer exists, even though no DROP TABLE went through the session.
    s.run("create table dept2 (deptno number constraint pk_dept primary key)");
    // A table made again gets its constraints anew.
    s.run("create table t (a number constraint t_pk primary key)");
    // Exactly one row is expected: T_PK from this creation, without T_CK from the table t dropped
    // earlier.
    EXPECT_EQ(rows(s, "select constraint_name from user_constraints where table_name = 'T'"), "T_PK");
}

// Each statement in the list breaks exactly one constraint, so the name in the message is settled
// by the data and not by the order in which constraints are checked. Keep that in mind when
// changing the rows set up here.
TEST_F(DeclaredFixture, ConstraintErrorsNameTheDeclaredConstraint)
{
    s.run("insert into dept values (10, 'ACCOUNTING', 'NEW YORK')");
    // comm and mgr stay NULL. A check that works out to unknown is not violated, so "sal = -1"
    // below breaks just "sal > 0" and not also "comm <= Sal * 2".
    s.run("insert into emp (empno, ename, sal, deptno) values (7839, 'KING', 5000, 10)");
    // A unique index that belongs to no constraint. A duplicate in it is still reported as
    // ORA-00001, with the index name in the place of the constraint name.
    s.run("create unique index emp_sal_ux on emp (sal)");
    s.run("create table emp_detail (id number primary key, empno number(4))");
    // The foreign key again names no column and so refers to the primary key of emp_detail. The
    // check is named in double quotes, which keeps its lower case: the message must say
    // SCOTT.note_ck while the unquoted names appear in upper case.
    s.run("create table emp_note (detail_id number constraint detail_emp_fk references emp_detail, "
          "n number, constraint \"note_ck\" check (n > 0))");
    s.run("insert into emp_detail values (1, 7839)");
    // This child row is what makes "delete from emp_detail" fail, and its n gives the update to -1
    // a row to break the check on.
    s.run("insert into emp_note values (1, 1)");
    // Fixes the starting data, so that the rollback after each case returns to these rows and does
    // not remove them.
    s.run("commit");
    // The data decides each case. A NULL loc leaves just the key 10 as a duplicate, and key 20
    // with 'NEW YORK' just the loc. 'FORD' is a new name but 5000 a salary already present. No
    // dept 40 and no employee 1234 exist. Changing dept 10 to 11 would leave KING without a
    // parent, since the cascade covers deletes and not updates. A comm of 100000 is above 5000 * 2
    // = 10000.
    const struct {
        const char* sql;
        int code;
        const char* message;
    } cases[] = {
        {"insert into dept values (10, 'X', NULL)", 1, "ORA-00001: unique constraint (SCOTT.PK_DEPT) violated\n"},
        {"insert into dept values (20, 'X', 'NEW YORK')", 1,
         "ORA-00001: unique constraint (SCOTT.SYS_C0000002) violated\n"},
        {"insert into emp (empno, ename, sal, deptno) values (1, 'KING', 1, 10)", 1,
         "ORA-00001: unique constraint (SCOTT.EMP_NAME_UK) violated\n"},
        {"insert into emp (empno, ename, sal, deptno) values (2, 'FORD', 5000, 10)", 1,
         "ORA-00001: unique constraint (SCOTT.EMP_SAL_UX) violated\n"},
        {"insert into emp (empno, ename, deptno) values (3, 'FORD', 40)", 2291,
         "ORA-02291: integrity constraint (SCOTT.FK_DEPTNO) violated - parent key not found\n"},
        {"update emp set mgr = 1234", 2291,
         "ORA-02291: integrity constraint (SCOTT.SYS_C0000005) violated - parent key not found\n"},
        {"update dept set deptno = 11", 2292,
         "ORA-02292: integrity constraint (SCOTT.FK_DEPTNO) violated - child record found\n"},
        {"delete from emp_detail", 2292,
         "ORA-02292: integrity constraint (SCOTT.DETAIL_EMP_FK) violated - child record found\n"},
        {"update emp set sal = -1", 2290, "ORA-02290: check constraint (SCOTT.SYS_C0000004) violated\n"},
        {"update emp set comm = 100000", 2290, "ORA-02290: check constraint (SCOTT.EMP_COMM_CK) violated\n"},
        {"update emp_note set n = -1", 2290, "ORA-02290: check constraint (SCOTT.note_ck) violated\n"},
    };
    for (const auto& c : cases) {
        // The status is checked first, then the code and the text, and all three before the
        // rollback, which is the next call on the same session. The expected texts include the
        // line feed that ends an Oracle message.
        EXPECT_EQ(s.exec(c.sql), OCI_ERROR) << c.sql;
        EXPECT_EQ(s.errorCode(), c.code) << c.sql;
        EXPECT_EQ(s.errorText(), c.message) << c.sql;
        // Returns to the committed rows in case a statement wrongly succeeded, so that one failure
        // does not spoil the cases after it.
        s.run("rollback");
    }
}

namespace {

// Executes a statement with one text bind :r; the status.
sword execWith(Session& s, Stmt& st, const std::string& value)
{
    // The caller supplies no bind handle: it starts as null, OCI fills it in, and it lives as long
    // as the statement.
    OCIBind* b = nullptr;
    // The 2 is the length of ":r" with its colon. SQLT_STR means text ended by a NUL, so the size
    // counts that byte too. OCI keeps the address and reads the value at execution, which is why
    // the string must still exist when execute is called; the cast is needed because the same call
    // also serves output binds.
    api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":r"), 2,
                        const_cast<char*>(value.c_str()), static_cast<sb4>(value.size() + 1), SQLT_STR, nullptr,
                        nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    // One iteration does an update or a delete once. For a query it also asks for the first row,
    // so the row count afterwards is 1 or 0 and a query without a match can return OCI_NO_DATA.
    return st.execute(1);
}

} // namespace

// First checks how the column is described to a client, then the text of the value, then that this
// text finds the same row as a literal, in an expression, in a subquery and as a bind.
TEST_F(DeclaredFixture, RowidIsAnOracleRowidThatFindsItsRowAgain)
{
    s.run("insert into dept values (10, 'ACCOUNTING', 'NEW YORK')");
    s.run("insert into dept values (20, 'RESEARCH', 'DALLAS')");
    {
        // Zero iterations execute the query without fetching, which is enough to describe its
        // columns. The second column asks for the rowid through the table alias and under another
        // name.
        Stmt st(s, "select rowid, d.rowid as r2 from dept d where deptno = 20");
        ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
        OCIParam* p = nullptr;
        // Column positions start at 1, so this is the plain rowid column. Without the parameter
        // handle the attribute calls below would have nothing to read, hence the ASSERT.
        ASSERT_EQ(api().OCIParamGet(st.h, OCI_HTYPE_STMT, s.err, reinterpret_cast<void**>(&p), 1), OCI_SUCCESS);
        ub2 type = 0;
        char* name = nullptr;
        // OCI hands out a pointer to the name and its length, so the string has to be built from
        // both and not read up to a NUL.
        ub4 nameLen = 0;
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &nameLen, OCI_ATTR_NAME, s.err);
        // The column must be described as a rowid and not as text, although the queries below read
        // it as text.
        EXPECT_EQ(type, SQLT_RDD);
        EXPECT_EQ(std::string(name, nameLen), "ROWID");
    }
    // The text form of the rowid of dept 20, used from here to the end of the test. It stays valid
    // because nothing moves or removes the row until the delete in the list below.
    const std::string r = rows(s, "select rowid from dept where deptno = 20");
    // Oracle's extended rowid is 18 characters of base 64. The length has to be right before the
    // rest makes sense, as substr below splits the text after 7 characters.
    ASSERT_EQ(r.size(), 18u) << r;
    EXPECT_EQ(r.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
              std::string::npos)
        << r;
    // Two rows of one table must differ, otherwise a constant text would pass the checks on length
    // and characters.
    EXPECT_NE(r, rows(s, "select rowid from dept where deptno = 10"));
    EXPECT_EQ(rows(s, "select d.deptno from dept d where d.rowid = '" + r + "'"), "20");
    EXPECT_EQ(rows(s, "select deptno from dept where '" + r + "' = rowid"), "20");
    // The comparison takes the whole operand on either side.
    EXPECT_EQ(rows(s, "select deptno from dept where '" + r.substr(0, 7) + "' || '" + r.substr(7) + "' = rowid"),
              "20");
    // Here the rowids come from a subquery and not from a text. Both departments, 10 and 20, are
    // below 30, hence 2.
    EXPECT_EQ(rows(s, "select count(*) from dept where rowid in (select rowid from dept where deptno < 30)"), "2");
    // Ordered by rowid, rows come in the order they were stored, whatever their texts.
    s.run("create table seq_t (n number)");
    // Base 64 does not sort as text does: it counts A to Z, a to z and then 0 to 9, so the value
    // 52 is '0', which as text sorts before 'A'. Seventy rows are also more than the 64 values one
    // character can hold.
    std::string stored;
    for (int n = 1; n <= 70; ++n) {
        s.run("insert into seq_t values (" + std::to_string(n) + ")");
        // Builds the expected answer "1;2;3" and so on up to 70 in the form rows() gives, with a
        // separator before each number but the first.
        stored += (n > 1 ? ";" : "") + std::to_string(n);
    }
    EXPECT_EQ(rows(s, "select n from seq_t order by rowid"), stored);

    // The order matters, since all four use the same rowid: the row is changed, still found,
    // deleted, and then no longer found. The new loc 'BOSTON' is free, so the unique constraint on
    // loc does not interfere.
    const struct {
        const char* sql;
        ub4 rowsDone;
    } byRowid[] = {
        {"update dept set loc = 'BOSTON' where rowid = :r", 1},
        {"select dname from dept where rowid = :r", 1},
        {"delete from dept where rowid = :r", 1},
        {"select dname from dept where rowid = :r", 0},
    };
    for (const auto& c : byRowid) {
        Stmt st(s, c.sql);
        const sword rc = execWith(s, st, r);
        // The last query finds no row, so OCI_NO_DATA is as good an outcome as success here; the
        // row count below tells the two apart.
        EXPECT_TRUE(rc == OCI_SUCCESS || rc == OCI_NO_DATA) << c.sql << ": " << s.errorText();
        EXPECT_EQ(st.attrUb4(OCI_ATTR_ROW_COUNT), c.rowsDone) << c.sql;
    }
    // A text that is no rowid is refused as Oracle refuses it.
    Stmt st(s, "select dname from dept where rowid = :r");
    // 1410 is Oracle's code for an invalid rowid. A malformed text has to give this error and not
    // just an empty result, which would look like a row that was deleted.
    EXPECT_EQ(execWith(s, st, "not a rowid"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1410) << s.errorText();
}

// Covers what the column and table views report, and then that renaming and dropping leave the
// records of what remains in step with the table.
TEST_F(DeclaredFixture, TablesAndColumnsShowWhatWasDeclared)
{
    // The defaults are chosen to be hard to cut out of the DDL: a string, a function without
    // parentheses, a negative number, an explicit null, and a call with a comma inside its
    // parentheses that is followed by a constraint. Three constraints result: the key, the NOT
    // NULL and the named check.
    s.run("create table orders (id number(6) primary key, status varchar2(10) default 'NEW' not null, "
          "placed date default sysdate, qty number default -1, note varchar2(20) default null, "
          "total number(9,2) default round(1 / 3, 2) constraint orders_total_ck check (total >= 0))");
    // A column added later must show its default in the same way as those from CREATE TABLE, and
    // come last in column order.
    s.run("alter table orders add (region varchar2(5) default 'NORTH')");
    // Columns a and b give their precisions; c and d leave them out and must report Oracle's
    // defaults, 2 digits for the leading field and 6 for fractional seconds.
    s.run("create table spans (a interval day(3) to second(2), b interval year(4) to month, c interval day to second, "
          "d interval year to month)");
    // Sets the ways to write a whole number side by side. number(38) declares a precision and so
    // reports 38 and 0, while the integer types and number(*,0) report a scale of 0 with no
    // precision, and number(*) reports neither.
    s.run("create table whole (i integer primary key, j int, k smallint, a number(*,0), b number(*), c number(38), "
          "d number(5,-2))");
    // data_default is the text as typed: "default null" shows the word null and is not left out by
    // "is not null", and default_length is 5 for 'NEW' because the quotes count. The filter on
    // USER NAME leaves out the unnamed NOT NULL, which is also of type C.
    const Case cases[] = {
        // the integer types are NUMBERs of scale 0 and no declared precision; NUMBER(*) is NUMBER
        {"select column_name, data_type, data_precision, data_scale from user_tab_columns where table_name = 'WHOLE' "
         "order by column_id",
         "I|NUMBER||0;J|NUMBER||0;K|NUMBER||0;A|NUMBER||0;B|NUMBER||;C|NUMBER|38|0;D|NUMBER|5|-2"},
        // an interval's leading field precision and its fractional seconds
        {"select column_name, data_precision, data_scale from user_tab_columns where table_name = 'SPANS' order by "
         "column_id",
         "A|3|2;B|4|0;C|2|6;D|2|0"},
        {"select column_name, data_default from user_tab_columns where table_name = 'ORDERS' and data_default is "
         "not null order by column_id",
         "STATUS|'NEW';PLACED|sysdate;QTY|-1;NOTE|null;TOTAL|round(1 / 3, 2);REGION|'NORTH'"},
        {"select data_type, data_type_mod, data_type_owner, default_length from all_tab_columns where owner = "
         "'SCOTT' and table_name = 'ORDERS' and column_name = 'STATUS'",
         "VARCHAR2|||5"},
        {"select tablespace_name, to_char(pct_free) pct_free, to_char(ini_trans) ini_trans, to_char(max_trans) "
         "max_trans, to_char(initial_extent) initial_extent, cluster_name from sys.all_tables where owner = "
         "'SCOTT' and table_name = 'ORDERS'",
         "USERS|10|1|255|65536|"},
        {"select count(*) from sys.all_object_tables", "0"},
        {"select count(*) from sys.all_types where typecode in ('COLLECTION', 'OBJECT')", "0"},
        {"select count(*) from sys.dba_clu_columns", "0"},
        {"select count(*) from dba_tables where table_name = 'ORDERS'", "1"},
        {"select constraint_name from dba_constraints where table_name = 'ORDERS' and constraint_type = 'C' and "
         "generated = 'USER NAME'",
         "ORDERS_TOTAL_CK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows(s, c.sql), c.expected) << c.sql;

    // Renamed tables and columns keep their declared constraints and defaults.
    s.run("alter table orders rename column status to state");
    // The table is renamed after one of its columns was, so the records have to follow both
    // changes. The column is then dropped under the new table name.
    s.run("alter table orders rename to purchases");
    s.run("alter table purchases drop column placed");
    // The first query asks for the dropped column too and must get just STATE. The count stays at
    // 3, the key, the NOT NULL and the check, as placed had a default but no constraint.
    const Case renamed[] = {
        {"select column_name, data_default from user_tab_columns where table_name = 'PURCHASES' and column_name "
         "in ('STATE', 'PLACED')",
         "STATE|'NEW'"},
        {"select c.column_name from user_constraints k, user_cons_columns c where k.table_name = 'PURCHASES' and "
         "k.constraint_type = 'C' and k.search_condition like '%NOT NULL' and c.constraint_name = k.constraint_name",
         "STATE"},
        {"select count(*) from user_constraints where table_name = 'PURCHASES'", "3"},
    };
    for (const Case& c : renamed)
        EXPECT_EQ(rows(s, c.sql), c.expected) << c.sql;
    // The key was declared without a name, so its system name is read from the dictionary. That
    // also ties the two together: the error below must give the same name the view shows for the
    // renamed table.
    const std::string key =
        rows(s, "select constraint_name from user_constraints where table_name = 'PURCHASES' and constraint_type = 'P'");
    // state is left out although it is NOT NULL, so this insert can succeed only if the default
    // 'NEW' still works after the renames. The same statement again then repeats the key 1.
    ASSERT_EQ(s.exec("insert into purchases (id, total) values (1, 5)"), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(s.exec("insert into purchases (id, total) values (1, 5)"), OCI_ERROR);
    EXPECT_EQ(s.errorText(), "ORA-00001: unique constraint (SCOTT." + key + ") violated\n");
}

// An index shows up in three views: its kind, its columns, and the expressions behind columns that
// are not plain ones.
TEST_F(DeclaredFixture, IndexesShowKeysDescendingColumnsAndExpressions)
{
    // A descending column is treated as an expression, as in Oracle. The index therefore becomes
    // FUNCTION-BASED NORMAL, and its second column has a generated name, while the real column
    // "SAL" is found in the expressions view.
    s.run("create index emp_sal_ix on emp (deptno, sal desc)");
    // Despite its name this index is on a calculation with sal, not on ename. It has one
    // expression and no descending column.
    s.run("create index emp_name_ix on emp (sal * 12)");
    // In LIKE an underscore stands for any character, so it is escaped, and the backslashes are
    // doubled for C++. In the expressions query EMP_NAME_IX comes first with its expression at
    // position 1, then EMP_SAL_IX at position 2; deptno is a plain ascending column and has no
    // entry.
    const Case cases[] = {
        // The indexes of keys are named after their constraints.
        {"select index_name, uniqueness from user_indexes where table_name = 'DEPT' order by index_name",
         "PK_DEPT|UNIQUE;SYS_C0000002|UNIQUE"},
        {"select index_name, index_type from sys.all_indexes where table_owner = 'SCOTT' and table_name = 'EMP' "
         "and index_name like 'EMP\\_%' escape '\\' order by index_name",
         "EMP_NAME_IX|FUNCTION-BASED NORMAL;EMP_NAME_UK|NORMAL;EMP_SAL_IX|FUNCTION-BASED NORMAL"},
        {"select column_name, column_position, descend from sys.all_ind_columns where index_owner = 'SCOTT' and "
         "index_name = 'EMP_SAL_IX' order by column_position",
         "DEPTNO|1|ASC;SYS_NC00008$|2|DESC"},
        {"select column_expression, column_position from sys.all_ind_expressions where index_owner = 'SCOTT' and "
         "index_name in ('EMP_SAL_IX', 'EMP_NAME_IX') order by index_name",
         "\"SAL\" * 12|1;\"SAL\"|2"},
        {"select descend from user_ind_columns where index_name = 'EMP_NAME_IX'", "ASC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows(s, c.sql), c.expected) << c.sql;
    s.run("drop index emp_sal_ix");
    // The expression of the dropped index must go with it, which leaves the one of EMP_NAME_IX.
    EXPECT_EQ(rows(s, "select count(*) from user_ind_expressions"), "1");
}

namespace {

using Binds = std::vector<std::pair<std::string, std::string>>;

// The number of rows and the rows ("n:a|b;c|d") of a query with text binds, of the
// columns named in `pick` (all when empty), as a client reading columns by name gets them.
std::string answer(Session& s, const std::string& sql, const Binds& binds, const std::vector<std::string>& pick)
{
    Stmt st(s, sql);
    // OCI wants writable memory for a bind, and the values arrive as const, so they are copied.
    // The copies must last until the statement is executed.
    std::vector<std::string> values;
    // All copies are made before any address is taken. A push_back can move the strings, and with
    // them the characters of short ones, so binding inside this loop could leave OCI with dead
    // addresses.
    for (const auto& [name, value] : binds)
        values.push_back(value);
    // Binding is by name, colon included. A name that occurs more than once in the SQL, such as
    // :part1 in one of the queries below, is bound once and serves each occurrence.
    for (size_t i = 0; i < binds.size(); ++i) {
        OCIBind* b = nullptr;
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(binds[i].first.c_str()),
                            static_cast<sb4>(binds[i].first.size()), values[i].data(),
                            static_cast<sb4>(values[i].size() + 1), SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr,
                            OCI_DEFAULT);
    }
    // Executing with zero iterations fetches nothing yet, so the columns can be described and
    // given their buffers before the first row arrives. An error is returned as text, so it shows
    // up in the failed comparison together with its message.
    if (st.execute(0) != OCI_SUCCESS)
        return "error: " + s.errorText();
    ub4 cols = 0;
    api().OCIAttrGet(st.h, OCI_HTYPE_STMT, &cols, nullptr, OCI_ATTR_PARAM_COUNT, s.err);
    // The vectors get their final size here, because the define calls below keep addresses into
    // them and a later resize would invalidate those. 1001 bytes are 1000 characters and the NUL
    // that SQLT_STR adds.
    std::vector<std::array<char, 1001>> bufs(cols);
    std::vector<sb2> inds(cols);
    std::vector<std::string> names(cols);
    // The loop counts from 0 for the vectors, but OCI numbers columns from 1, hence c + 1 in both
    // calls. Every column is defined, even those not in `pick`.
    for (ub4 c = 0; c < cols; ++c) {
        OCIParam* p = nullptr;
        api().OCIParamGet(st.h, OCI_HTYPE_STMT, s.err, reinterpret_cast<void**>(&p), c + 1);
        char* n = nullptr;
        ub4 len = 0;
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &n, &len, OCI_ATTR_NAME, s.err);
        // The name comes with a length and is copied, so it does not depend on the memory of the
        // parameter handle.
        names[c].assign(n, len);
        OCIDefine* d = nullptr;
        api().OCIDefineByPos(st.h, &d, s.err, c + 1, bufs[c].data(), 1001, SQLT_STR, &inds[c], nullptr, nullptr,
                             OCI_DEFAULT);
    }
    // Positions of the columns to print, in the order of `pick` and not of the query. With
    // {"COLUMN_NAME", "DESCEND"} the output has these two, wherever "select *" puts them.
    std::vector<ub4> shown;
    for (const std::string& want : pick) {
        // The comparison is exact, so `pick` must use the upper-case names the dictionary reports.
        // If a name occurs twice, the first column is taken.
        auto it = std::find(names.begin(), names.end(), want);
        if (it == names.end())
            return "no column " + want;
        shown.push_back(static_cast<ub4>(it - names.begin()));
    }
    if (pick.empty())
        for (ub4 c = 0; c < cols; ++c)
            shown.push_back(c);
    std::string out;
    int count = 0;
    for (;;) {
        // One row per fetch, as the buffers hold just one; each fetch overwrites the row before,
        // so it is added to the text at once.
        sword rc = st.fetch(1);
        if (rc == OCI_NO_DATA)
            break;
        // Rows read so far are kept in front of the error, which shows how far the query got.
        if (rc != OCI_SUCCESS)
            return out + "error: " + s.errorText();
        // count is tested before it is raised, so the first row gets no separator and each later
        // one does.
        out += count++ ? ";" : "";
        // An indicator of -1 means NULL, and the buffer then holds nothing to rely on, so an empty
        // string is printed. A row of 'C', NULL, NULL, 'sal > 0' becomes "C|||sal > 0".
        for (size_t k = 0; k < shown.size(); ++k)
            out += (k ? "|" : "") + (inds[shown[k]] == -1 ? std::string() : std::string(bufs[shown[k]].data()));
    }
    // The count tells an empty result from a row whose only column is NULL: "0:" is no row, "1:"
    // is one. The query on all_views with "select null" depends on this.
    return std::to_string(count) + ":" + out;
}

} // namespace

// The dictionary queries the programs send, each with the answer Oracle gives for the
// fixture's declarations.
TEST_F(DeclaredFixture, TheProgramsDictionaryQueriesGetTheDeclaredAnswers)
{
    // One comment on the table and one on a single column, so that the outer join to
    // all_col_comments meets columns both with and without a comment.
    s.run("comment on table dept is 'the departments'");
    s.run("comment on column dept.deptno is 'the number'");
    s.run("create view emp_v as select empno, ename from emp");
    // A private and a public synonym: the first is owned by SCOTT, the second by PUBLIC, and the
    // synonym queries below must tell them apart.
    s.run("create synonym staff for emp");
    s.run("create public synonym pdept for dept");
    // Adds an index that is neither unique nor made by a constraint, so that queries on
    // all_indexes have to return both kinds.
    s.run("create index emp_sal_ix on emp (deptno, sal desc)");
    const Binds empTable = {{":owner", "SCOTT"}, {":table_name", "EMP"}};
    const Binds empObject = {{":object_owner", "SCOTT"}, {":object_name", "EMP"}};
    // Only the select list; the cases that use it add their own FROM and WHERE, one for all_tables
    // and one for all_object_tables with two more columns.
    const std::string storage = "select tablespace_name, to_char(pct_free) pct_free, to_char(pct_used) pct_used,\n"
                                "       to_char(ini_trans) ini_trans, to_char(max_trans) max_trans,\n"
                                "       to_char(initial_extent) initial_extent, to_char(next_extent) next_extent,\n"
                                "       to_char(pct_increase) pct_increase,\n"
                                "       to_char(min_extents) min_extents, to_char(max_extents) max_extents,\n"
                                "       cluster_name\n";
    // The SQL keeps its line breaks, odd spacing, hints and mixed case, since these are part of
    // what has to be understood. In the first case :Owner and :owner are the same bind, and the
    // (+) join must keep DNAME and LOC, which have no comment. EMP has seven constraints in all,
    // and where `decode` orders them the key comes first and the checks last.
    const struct {
        std::string sql;
        Binds binds;
        // Names the columns to compare where the query selects everything, so that the expected
        // text does not depend on how many other columns a view has.
        std::vector<std::string> pick;
        const char* expected;
    } cases[] = {
        {"select col.*, com.Comments\nfrom sys.all_tab_columns col,\n     sys.all_col_comments com\n"
         "where col.owner = :owner\nand col.table_name = :table_name\nand com.Owner (+) = :Owner\n"
         "and com.Table_Name (+) = :table_name\nand com.Column_Name (+) = col.Column_Name\norder by col.column_id",
         {{":owner", "SCOTT"}, {":table_name", "DEPT"}},
         {"COLUMN_NAME", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE", "NULLABLE", "DATA_DEFAULT",
          "COMMENTS"},
         "3:DEPTNO|NUMBER|22|2|0|N||the number;DNAME|VARCHAR2|14|||N||;LOC|VARCHAR2|13|||Y|'BOSTON'|"},
        {"select ic.column_name, tc.data_type\nfrom sys.all_ind_columns ic,\n     sys.all_tab_columns tc\n"
         "where ic.table_owner = :table_owner\nand ic.table_name = :table_name\nand ic.index_owner = :index_owner\n"
         "and ic.index_name = :index_name\nand tc.table_name = ic.table_name\nand tc.owner = ic.table_owner\n"
         "and tc.column_name = ic.column_name\norder by column_position",
         {{":table_owner", "SCOTT"}, {":table_name", "EMP"}, {":index_owner", "SCOTT"}, {":index_name", "EMP_NAME_UK"}},
         {},
         "2:ENAME|VARCHAR2;DEPTNO|NUMBER"},
        {"select cc.column_name, tc.data_type\nfrom sys.all_cons_columns cc,\n     sys.all_tab_columns tc\n"
         "where cc.owner = :owner\nand cc.table_name = :table_name\nand cc.constraint_name = :constraint_name\n"
         "and tc.table_name = cc.table_name\nand tc.owner = cc.owner\nand tc.column_name = cc.column_name\n"
         "order by position",
         {{":owner", "SCOTT"}, {":table_name", "EMP"}, {":constraint_name", "EMP_NAME_UK"}},
         {},
         "2:ENAME|VARCHAR2;DEPTNO|NUMBER"},
        {"select constraint_name, status\nfrom sys.all_constraints\nwhere table_name = :table_name\n"
         "and owner = :owner\nand constraint_type = :constraint_type\norder by constraint_name",
         {{":table_name", "EMP"}, {":owner", "SCOTT"}, {":constraint_type", "R"}},
         {},
         "2:FK_DEPTNO|ENABLED;SYS_C0000005|ENABLED"},
        {"select c2.table_name r_table_name, c1.constraint_name, c1.status\nfrom sys.all_constraints c1, \n"
         "     sys.all_constraints c2\nwhere c1.table_name = :table_name\nand c1.owner = :owner\n"
         "and c1.constraint_type = :constraint_type\nand c2.owner = c1.r_owner\n"
         "and c2.constraint_name = c1.r_constraint_name\nand c2.constraint_type in ('P', 'U')\n"
         "order by c2.table_name, c1.constraint_name",
         {{":table_name", "EMP"}, {":owner", "SCOTT"}, {":constraint_type", "R"}},
         {},
         "2:DEPT|FK_DEPTNO|ENABLED;EMP|SYS_C0000005|ENABLED"},
        {"select owner, index_name\nfrom sys.all_indexes\nwhere table_name = :table_name\n"
         "and table_owner = :table_owner\norder by index_name",
         {{":table_name", "EMP"}, {":table_owner", "SCOTT"}},
         {},
         "3:SCOTT|EMP_NAME_UK;SCOTT|EMP_SAL_IX;SCOTT|SYS_C0000003"},
        {"select table_name, constraint_name, status\nfrom sys.all_constraints\nwhere r_owner = :r_owner\n"
         "and constraint_type = 'R'\nand r_constraint_name in\n (\n   select constraint_name from all_constraints\n"
         "   where constraint_type in ('P', 'U')\n   and table_name = :r_table_name\n   and owner = :r_owner\n )\n"
         "order by table_name, constraint_name",
         {{":r_owner", "SCOTT"}, {":r_table_name", "DEPT"}},
         {},
         "1:EMP|FK_DEPTNO|ENABLED"},
        {"select s.table_owner target_owner,\n       s.table_name  target_name,\n       r.object_type target_type\n"
         "from sys.all_objects r,\n     sys.all_synonyms s\nwhere s.owner = :object_owner\n"
         "and s.synonym_name = :object_name\nand r.owner = s.table_owner\nand r.object_name = s.table_name\n"
         "and r.object_type in ('TABLE', 'VIEW')",
         {{":object_owner", "SCOTT"}, {":object_name", "STAFF"}},
         {},
         "1:SCOTT|EMP|TABLE"},
        {"select /*+RULE*/ object_name, owner object_owner, status, object_type, created, last_ddl_time\n"
         "from sys.all_objects o1\nwhere object_type = :object_type\nand (object_type != 'SYNONYM' or\n    (\n"
         "     (owner = user or owner = 'PUBLIC') and\n     exists (select * from sys.all_objects o2,\n"
         "                           sys.all_synonyms s2\n             where s2.owner = o1.owner\n"
         "               and s2.synonym_name = o1.object_name\n               and o2.owner = s2.table_owner\n"
         "               and o2.object_name = s2.table_name\n"
         "               and o2.object_type in ('TABLE', 'VIEW')))\n    )\norder by object_name",
         {{":object_type", "SYNONYM"}},
         {"OBJECT_NAME", "OBJECT_OWNER", "STATUS"},
         "2:PDEPT|PUBLIC|VALID;STAFF|SCOTT|VALID"},
        {storage + "from sys.all_tables\nwhere owner = :object_owner\nand table_name = :object_name", empObject, {},
         "1:USERS|10||1|255|65536|1048576||1|2147483645|"},
        {storage + " ,table_type, table_type_owner from sys.all_object_tables\nwhere owner = :object_owner\n"
                   "and table_name = :object_name",
         empObject, {}, "0:"},
        {"select comments from sys.all_tab_comments\nwhere owner = :object_owner\nand table_name = :object_name",
         {{":object_owner", "SCOTT"}, {":object_name", "DEPT"}},
         {},
         "1:the departments"},
        {"select null from sys.all_views\nwhere owner = :object_owner\nand view_name = :object_name",
         {{":object_owner", "SCOTT"}, {":object_name", "EMP_V"}},
         {},
         "1:"},
        {"select * from sys.all_constraints\nwhere table_name = :object_name\nand owner = :object_owner\n"
         "and constraint_type in ('P', 'U', 'R', 'C')\n"
         "order by decode(constraint_type, 'P', 0, 'U', 1, 'R', 2, 3), constraint_name",
         empObject,
         {"CONSTRAINT_NAME", "CONSTRAINT_TYPE", "SEARCH_CONDITION", "R_OWNER", "R_CONSTRAINT_NAME", "DELETE_RULE",
          "STATUS", "DEFERRABLE", "DEFERRED", "VALIDATED", "GENERATED"},
         "7:SYS_C0000003|P|||||ENABLED|NOT DEFERRABLE|IMMEDIATE|VALIDATED|GENERATED NAME;"
         "EMP_NAME_UK|U|||||ENABLED|NOT DEFERRABLE|IMMEDIATE|VALIDATED|USER NAME;"
         "FK_DEPTNO|R||SCOTT|PK_DEPT|CASCADE|ENABLED|NOT DEFERRABLE|IMMEDIATE|VALIDATED|USER NAME;"
         "SYS_C0000005|R||SCOTT|SYS_C0000003|NO ACTION|ENABLED|NOT DEFERRABLE|IMMEDIATE|VALIDATED|GENERATED NAME;"
         "EMP_COMM_CK|C|comm <= Sal * 2||||ENABLED|NOT DEFERRABLE|IMMEDIATE|VALIDATED|USER NAME;"
         "EMP_ENAME_NN|C|\"ENAME\" IS NOT NULL||||ENABLED|NOT DEFERRABLE|IMMEDIATE|VALIDATED|USER NAME;"
         "SYS_C0000004|C|sal > 0||||ENABLED|NOT DEFERRABLE|IMMEDIATE|VALIDATED|GENERATED NAME"},
        {"select table_name from sys.all_constraints\nwhere constraint_name = :r_constraint_name\n"
         "and owner = :r_owner\nand constraint_type in ('P', 'U')",
         {{":r_constraint_name", "PK_DEPT"}, {":r_owner", "SCOTT"}},
         {},
         "1:DEPT"},
        {"select column_name from sys.all_cons_columns\nwhere owner = :owner\nand table_name = :table_name\n"
         "and constraint_name = :constraint_name\norder by position",
         {{":owner", "SCOTT"}, {":table_name", "EMP"}, {":constraint_name", "EMP_NAME_UK"}},
         {},
         "2:ENAME;DEPTNO"},
        {"select * from sys.all_indexes\nwhere table_name = :object_name\nand table_owner = :object_owner\n"
         "order by index_name",
         empObject,
         {"OWNER", "INDEX_NAME", "INDEX_TYPE", "UNIQUENESS"},
         "3:SCOTT|EMP_NAME_UK|NORMAL|UNIQUE;SCOTT|EMP_SAL_IX|FUNCTION-BASED NORMAL|NONUNIQUE;"
         "SCOTT|SYS_C0000003|NORMAL|UNIQUE"},
        {"select * from sys.all_ind_columns\nwhere index_owner = :index_owner\nand index_name = :index_name\n"
         "order by column_position",
         {{":index_owner", "SCOTT"}, {":index_name", "EMP_SAL_IX"}},
         {"COLUMN_NAME", "DESCEND"},
         "2:DEPTNO|ASC;SYS_NC00008$|DESC"},
        {"select column_expression, column_position from sys.all_ind_expressions\n"
         "where index_owner = :index_owner\nand index_name = :index_name",
         {{":index_owner", "SCOTT"}, {":index_name", "EMP_SAL_IX"}},
         {},
         "1:\"SAL\"|2"},
        {"select tab_column_name\nfrom sys.dba_clu_columns\nwhere owner = :object_owner\n"
         "and cluster_name = :cluster_name\nand table_name = :object_name",
         {{":object_owner", "SCOTT"}, {":cluster_name", "C"}, {":object_name", "EMP"}},
         {},
         "0:"},
        {"select constraint_name, column_name from sys.all_cons_columns\n"
         "where owner = :owner and table_name = :table_name\nand constraint_name not like 'SYS_C%'\n"
         "order by constraint_name, position",
         empTable,
         {},
         "6:EMP_COMM_CK|COMM;EMP_COMM_CK|SAL;EMP_ENAME_NN|ENAME;EMP_NAME_UK|ENAME;EMP_NAME_UK|DEPTNO;FK_DEPTNO|DEPTNO"},
        {"select column_name, data_default from sys.all_tab_columns\n"
         "where owner = :owner and table_name = :table_name\nand data_default is not null",
         {{":owner", "SCOTT"}, {":table_name", "DEPT"}},
         {},
         "1:LOC|'BOSTON'"},
        {"select constraint_type, r_constraint_name, r_owner, search_condition\n  from sys.all_constraints\n"
         " where constraint_name = :constraint_name and owner = :owner\n   and status = 'ENABLED'",
         {{":constraint_name", "SYS_C0000004"}, {":owner", "SCOTT"}},
         {},
         "1:C|||sal > 0"},
        {"select table_name, column_name from sys.all_cons_columns\n"
         " where owner = :owner and constraint_name = :constraint_name\n order by position",
         {{":owner", "SCOTT"}, {":constraint_name", "PK_DEPT"}},
         {},
         "1:DEPT|DEPTNO"},
        {"select fk.constraint_name fkname, pk.constraint_name pkname\n"
         "  from sys.all_constraints fk, sys.all_constraints pk\n where fk.constraint_type = 'R'\n"
         "   and fk.owner = :fk_owner and fk.table_name = :fk_table_name\n"
         "   and pk.constraint_name = fk.r_constraint_name\n"
         "   and pk.owner = :pk_owner and pk.table_name = :pk_table_name",
         {{":fk_owner", "SCOTT"}, {":fk_table_name", "EMP"}, {":pk_owner", "SCOTT"}, {":pk_table_name", "DEPT"}},
         {},
         "1:FK_DEPTNO|PK_DEPT"},
        {"select c.data_type_owner, c.data_type, c.column_name, t.typecode\nfrom sys.all_tab_columns c,\n"
         "     sys.all_types t\nwhere c.owner = :owner\nand c.table_name = :table_name\n"
         "and c.data_type is not null\nand c.data_type_owner is not null\nand c.data_type_mod is null\n"
         "and t.owner = c.data_type_owner\nand t.type_name = c.data_type\n"
         "and t.typecode in ('COLLECTION', 'OBJECT')\norder by c.column_id",
         empTable,
         {},
         "0:"},
        {"select owner, table_name from all_tables\nwhere owner = user and table_name = :name", {{":name", "EMP"}},
         {}, "1:SCOTT|EMP"},
        {"select constraint_name from all_constraints\nwhere owner = :owner and table_name = :table_name\n"
         "and constraint_type in ('P', 'U')\norder by constraint_type",
         empTable,
         {},
         "2:SYS_C0000003;EMP_NAME_UK"},
        {"select column_name from all_cons_columns\nwhere owner = :owner and table_name = :table_name\n"
         "and constraint_name = :constraint_name\norder by position",
         {{":owner", "SCOTT"}, {":table_name", "EMP"}, {":constraint_name", "SYS_C0000003"}},
         {},
         "1:EMPNO"},
        {"select user, table_name from sys.user_tables where table_name = :name", {{":name", "EMP"}}, {},
         "1:SCOTT|EMP"},
        {"select user, view_name from sys.user_views where view_name = :name", {{":name", "EMP_V"}}, {},
         "1:SCOTT|EMP_V"},
        {"select table_owner, table_name from sys.user_synonyms where synonym_name = :name", {{":name", "STAFF"}},
         {}, "1:SCOTT|EMP"},
        {"select table_owner, table_name from sys.all_synonyms where owner = 'PUBLIC' and synonym_name = :name",
         {{":name", "PDEPT"}},
         {},
         "1:SCOTT|DEPT"},
        {"select object_type, user, :part1 from sys.all_objects where owner = user and object_name = :part1 "
         "and object_type in ('TABLE', 'VIEW', 'SYNONYM') and rownum = 1",
         {{":part1", "STAFF"}},
         {},
         "1:SYNONYM|SCOTT|STAFF"},
        {"select o.object_type, o.owner, o.object_name from sys.all_objects o where o.owner = :part1 "
         "and o.object_name = :part2 and object_type in ('TABLE', 'VIEW') and rownum = 1",
         {{":part1", "SCOTT"}, {":part2", "EMP_V"}},
         {},
         "1:VIEW|SCOTT|EMP_V"},
    };
    // The comparison covers the row count, the values and the order of the rows, and an error text
    // fails it as well.
    for (const auto& c : cases)
        EXPECT_EQ(answer(s, c.sql, c.binds, c.pick), c.expected) << c.sql;
}

// Creates a table in HR's schema from a session of another user, when HR's file has no place yet
// for declared names and defaults.
TEST(DictionaryDeclared, TablesOfAnotherSchemaKeepTheirDeclarationsEvenInOlderSchemaFiles)
{
    TestDb db;
    db.addUser("HR", "hr");
    {
        // An HR schema file from before the engine kept declarations.
        Session hr;
        // A logon as HR and one table make sure that HR's schema file exists with content. The
        // block ends the session before the file is opened directly.
        ASSERT_EQ(hr.logon("hr", "hr", db.path()), OCI_SUCCESS) << hr.errorText();
        hr.run("create table keep (a number)");
    }
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((db.path() + "/HR.db").c_str(), &raw), SQLITE_OK);
        // Takes out the three tables that hold the declarations. SQLite's DROP TABLE without IF
        // EXISTS fails on a missing table, so the ASSERT also shows that all three were there; if
        // they are renamed in the engine, this line has to change too.
        ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE qz_constraints; DROP TABLE qz_cons_columns; DROP TABLE qz_defaults",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    // (a SYSDBA user may create tables in another schema)
    db.addUser("ADMIN", "admin", false, true);
    // The session opens after the file was cut down, so it meets HR's file in that state.
    Session s;
    ASSERT_EQ(s.logon("admin", "admin", db.path(), OCI_SYSDBA), OCI_SUCCESS) << s.errorText();
    // The schema prefix sends the table to HR, so its declarations have to be recorded for HR and
    // not for the user who is logged on. The tables dropped above must be made again for this to
    // work.
    s.run("create table hr.jobs (job_id varchar2(10) constraint job_pk primary key, title varchar2(20) default 'X')");
    // The owner column shows that the constraint went to HR. The all_ view is needed, as the user_
    // view would show just the tables of ADMIN.
    EXPECT_EQ(rows(s, "select owner, constraint_name from all_constraints where table_name = 'JOBS'"), "HR|JOB_PK");
    // Defaults and constraints were kept in different tables of the file, so the default is
    // checked separately.
    EXPECT_EQ(rows(s, "select data_default from all_tab_columns where table_name = 'JOBS' and data_default is not null"),
              "'X'");
}
