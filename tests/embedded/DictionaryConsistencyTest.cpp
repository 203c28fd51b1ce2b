// The dictionary views agree with what exists and show it as Oracle's do
// (Database Reference: ALL_TAB_COLUMNS, ALL_SEQUENCES, ALL_OBJECTS, ALL_CONSTRAINTS, ...;
// SQL Language Reference: CREATE SEQUENCE "MAXVALUE", CREATE VIEW, Datetime Datatypes).
#include "OciRows.h"

#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace octest;

namespace {

struct DictionaryFixture : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table dept (deptno number(2) constraint dept_pk primary key, dname varchar2(14))");
        s.run("create table emp (empno number(4) primary key, ename varchar2(10) not null, hired timestamp, "
              "deptno number(2) constraint emp_dept_fk references dept)");
        s.run("create index emp_name_ix on emp (ename)");
        s.run("create sequence emp_seq");
        s.run("create synonym staff for emp");
        s.run("create view dept_sales as select d.deptno, count(*) total_sales, count(*) \"Mixed\" from dept d, emp "
              "e where e.deptno = d.deptno group by d.deptno");
    }

    // The external type a column of the query is described with, before any row is fetched.
    ub2 describedType(const std::string& sql, ub4 position)
    {
        Stmt st(s, sql);
        EXPECT_EQ(st.execute(0, 0, OCI_DESCRIBE_ONLY), OCI_SUCCESS) << s.errorText();
        OCIParam* p = nullptr;
        if (api().OCIParamGet(st.h, OCI_HTYPE_STMT, s.err, reinterpret_cast<void**>(&p), position) != OCI_SUCCESS)
            return 0;
        ub2 type = 0;
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
        return type;
    }
};

} // namespace

// Numeric columns of the dictionary are NUMBER, whatever their first row holds (and with none).
TEST_F(DictionaryFixture, NumericColumnsAreNumbers)
{
    const struct {
        const char* view;
        const char* column;
    } numbers[] = {
        {"user_tab_columns", "data_length"},    {"user_tab_columns", "data_precision"},
        {"user_tab_columns", "data_scale"},     {"all_tab_columns", "column_id"},
        {"user_tab_columns", "default_length"}, {"user_tab_columns", "char_length"},
        {"user_cons_columns", "position"},      {"all_ind_columns", "column_position"},
        {"all_users", "user_id"},               {"user_views", "text_length"},
        {"user_sequences", "max_value"},        {"user_sequences", "last_number"},
        {"user_objects", "object_id"},          {"all_objects", "data_object_id"},
        {"all_objects", "object_id"},
    };
    for (const auto& n : numbers) {
        for (const char* where : {" where 1 = 0", ""}) {
            const std::string sql = std::string("select ") + n.column + " from " + n.view + where;
            EXPECT_EQ(describedType(sql, 1), SQLT_NUM) << sql;
        }
    }
    EXPECT_EQ(describedType("select table_name from user_tables where 1 = 0", 1), SQLT_CHR);
    EXPECT_EQ(rows(s, "select column_id, data_length from user_tab_columns where table_name = 'DEPT' and "
                      "column_name = 'DNAME'"),
              "2|14");
}

TEST_F(DictionaryFixture, ColumnsAndSequencesAsOracleShowsThem)
{
    checkRows(s, {
        // TIMESTAMP is TIMESTAMP(6): six digits of fractional seconds unless declared
        {"select data_type, data_scale from user_tab_columns where table_name = 'EMP' and column_name = 'HIRED'",
         "TIMESTAMP(6)|6"},
        // the default MAXVALUE of an ascending sequence is 28 nines
        {"select to_char(max_value), min_value, increment_by from user_sequences where sequence_name = 'EMP_SEQ'",
         "9999999999999999999999999999|1|1"},
        // a view's column names are stored upper-case unless quoted
        {"select listagg(column_name, ',') within group (order by column_id) from user_tab_columns where "
         "table_name = 'DEPT_SALES'",
         "DEPTNO,TOTAL_SALES,Mixed"},
        {"select count(total_sales), count(\"TOTAL_SALES\"), count(\"Mixed\") from dept_sales", "0|0|0"},
    });
}

// Every object the schema holds is in USER_OBJECTS, and the constraint, index and column
// views name the same things.
TEST_F(DictionaryFixture, ObjectsConstraintsAndIndexesAgree)
{
    checkRows(s, {
        {"select object_type || ':' || object_name from user_objects order by object_type, object_name",
         "INDEX:DEPT_PK;INDEX:EMP_NAME_IX;INDEX:SYS_C0000001;SEQUENCE:EMP_SEQ;SYNONYM:STAFF;TABLE:DEPT;TABLE:EMP;"
         "VIEW:DEPT_SALES"},
        // each key's index is in USER_INDEXES under the key's name, with its columns
        {"select c.constraint_name || ':' || i.uniqueness from user_constraints c join user_indexes i on "
         "i.index_name = c.index_name where c.constraint_type in ('P', 'U') order by 1",
         "DEPT_PK:UNIQUE;SYS_C0000001:UNIQUE"},
        {"select c.constraint_name || ':' || ic.column_name from user_constraints c join user_ind_columns ic on "
         "ic.index_name = c.index_name order by 1",
         "DEPT_PK:DEPTNO;SYS_C0000001:EMPNO"},
        // a foreign key names its key and that key's owner
        {"select r_owner || '.' || r_constraint_name || ':' || delete_rule || ':' || status || ':' || validated || ':' "
         "|| \"DEFERRABLE\" from user_constraints where constraint_name = 'EMP_DEPT_FK'",
         "SCOTT.DEPT_PK:NO ACTION:ENABLED:VALIDATED:NOT DEFERRABLE"},
        {"select count(*) from user_cons_columns c where not exists (select 1 from user_tab_columns t where "
         "t.table_name = c.table_name and t.column_name = c.column_name)",
         "0"},
        {"select count(*) from all_objects where owner = 'SCOTT'", "8"},
        // TAB_COLS holds what TAB_COLUMNS holds
        {"select count(*) from user_tab_cols", "9"},
        {"select count(*) from (select table_name, column_name, column_id from user_tab_columns minus select "
         "table_name, column_name, internal_column_id from user_tab_cols where hidden_column = 'NO')",
         "0"},
        {"select count(*) from all_tab_cols where owner = 'SCOTT' and table_name = 'EMP'", "4"},
    });
}

// An object's OBJECT_ID is unique in the database and kept while the object lives; only
// objects with a segment (tables, indexes) have a DATA_OBJECT_ID (Database Reference:
// ALL_OBJECTS).
TEST_F(DictionaryFixture, ObjectNumbersAreUniqueAndKept)
{
    s.run("create procedure raise_pay (pct number) is begin null; end;");
    s.run("create package payroll is procedure run (day date); end;");
    s.run("create global temporary table scratch (n number)");
    const std::string ids = "select object_type || ':' || object_name || ':' || object_id from user_objects order by 1";
    const std::string before = rows(s, ids);
    checkRows(s, {
        {"select count(*) - count(distinct object_id) from user_objects", "0"},
        {"select count(*) from user_objects where object_id is null", "0"},
        {"select object_type || ':' || nvl2(data_object_id, decode(data_object_id, object_id, 'same', 'other'), "
         "'none') from user_objects order by object_type, object_name",
         "INDEX:same;INDEX:same;INDEX:same;PACKAGE:none;PROCEDURE:none;SEQUENCE:none;SYNONYM:none;TABLE:same;"
         "TABLE:same;TABLE:none;VIEW:none"},
        // a unit's subprograms and arguments carry the unit's number
        {"select count(*) from user_procedures p join user_objects o on o.object_id = p.object_id and "
         "o.object_name = p.object_name and o.object_type in ('PACKAGE', 'PROCEDURE')",
         "3"},
        {"select a.argument_name || ':' || o.object_name from user_arguments a join user_objects o on "
         "o.object_id = a.object_id order by 1",
         "DAY:PAYROLL;PCT:RAISE_PAY"},
    });

    // another user's objects of the same names have numbers of their own
    db.addUser("ALICE", "a");
    Session alice;
    ASSERT_EQ(alice.logon("alice", "a", db.path()), OCI_SUCCESS) << alice.errorText();
    alice.run("create table dept (deptno number(2) primary key)");
    alice.run("create sequence emp_seq");
    alice.run("create synonym staff for dept");
    alice.run("create public synonym everyone for dept");
    auto numbers = [](Session& in, const std::string& sql) {
        std::set<std::string> r;
        std::stringstream all(rows(in, sql));
        for (std::string id; std::getline(all, id, ';');)
            r.insert(id);
        return r;
    };
    std::set<std::string> seen = numbers(s, "select object_id from user_objects");
    const size_t scotts = seen.size();
    seen.merge(numbers(alice, "select object_id from user_objects union all select object_id from all_objects where "
                              "owner = 'PUBLIC'"));
    EXPECT_EQ(seen.size(), scotts + 5);
    EXPECT_EQ(rows(alice, "select count(*) - count(distinct object_id) from all_objects where owner in ('SCOTT', "
                          "'ALICE', 'PUBLIC')"),
              "0");

    // the numbers hold in another session, after other DDL and after the database is opened again
    s.run("create table bonus (ename varchar2(10))");
    s.run("drop sequence emp_seq");
    s.run("create sequence emp_seq");
    Session again;
    ASSERT_EQ(again.logon("scott", "tiger", db.path()), OCI_SUCCESS) << again.errorText();
    const std::string after = rows(again, ids);
    EXPECT_EQ(rows(again, "select count(*) - count(distinct object_id) from user_objects"), "0");
    for (const char* kept :
         {"INDEX:EMP_NAME_IX:", "PACKAGE:PAYROLL:", "SYNONYM:STAFF:", "TABLE:EMP:", "TABLE:SCRATCH:", "VIEW:DEPT_SALES:"}) {
        const auto at = before.find(kept);
        ASSERT_NE(at, std::string::npos) << kept;
        EXPECT_NE(after.find(before.substr(at, before.find(';', at) - at)), std::string::npos) << kept << " in " << after;
    }
}

// Columns of the dictionary that say what a column is: identity, national (counted in
// characters), the lengths of an indexed column and a condition as VARCHAR2 (Database
// Reference: ALL_TAB_COLUMNS, ALL_IND_COLUMNS, ALL_CONSTRAINTS).
TEST_F(DictionaryFixture, ColumnKindsAndLengthsAsTheViewsDescribeThem)
{
    s.run("create table badge (id number generated by default as identity, code nvarchar2(10), nick nchar(3), "
          "title varchar2(20 char), born date)");
    s.run("create index emp_name_hired_ix on emp (ename, hired)");
    s.run("create index emp_upper_ix on emp (upper(ename), empno * 2, deptno)");
    s.run("alter table emp add constraint emp_no_ck check (empno > 0)");
    checkRows(s, {
        {"select column_name || ':' || identity_column || ':' || char_used || ':' || char_length || ':' || data_length "
         "from user_tab_columns where table_name = 'BADGE' order by column_id",
         "ID:YES::0:22;CODE:NO:C:10:20;NICK:NO:C:3:6;TITLE:NO:C:20:80;BORN:NO::0:7"},
        {"select count(*) from user_tab_columns where table_name = 'EMP' and identity_column = 'NO'", "4"},
        {"select column_name || ':' || column_length || ':' || char_length from user_ind_columns where index_name in "
         "('EMP_NAME_HIRED_IX', 'DEPT_PK') order by index_name, column_position",
         "DEPTNO:22:0;ENAME:10:10;HIRED:11:0"},
        // an expression's hidden column is as long as the expression's type
        {"select column_name || ':' || column_length || ':' || char_length from user_ind_columns where index_name = "
         "'EMP_UPPER_IX' order by column_position",
         "SYS_NC00005$:10:10;SYS_NC00006$:22:0;DEPTNO:22:0"},
        {"select constraint_name || ':' || search_condition_vc from user_constraints where table_name = 'EMP' and "
         "constraint_type = 'C' order by 1",
         "EMP_NO_CK:empno > 0;SYS_C0000002:\"ENAME\" IS NOT NULL"},
        {"select count(*) from user_constraints where constraint_type in ('P', 'R') and search_condition_vc is null",
         "3"},
    });
    // an identity column's default is its sequence's next value
    const std::string dflt = rows(s, "select c.data_default, '\"SCOTT\".\"' || i.sequence_name || '\".nextval' from "
                                     "user_tab_columns c join user_tab_identity_cols i on i.table_name = c.table_name "
                                     "and i.column_name = c.column_name");
    const auto bar = dflt.find('|');
    ASSERT_NE(bar, std::string::npos) << dflt;
    EXPECT_EQ(dflt.substr(0, bar), dflt.substr(bar + 1));
}

// A view's columns that are expressions have the types of their expressions (Database
// Reference: ALL_TAB_COLUMNS; SQL Language Reference: Literals, CAST, UPPER, SYSDATE).
TEST_F(DictionaryFixture, ViewExpressionColumnsHaveTheirTypes)
{
    s.run("create view pay as select empno * 2 twice, 'ab' tag, sysdate today, upper(ename) big, "
          "cast(empno as number(6, 2)) money, count(*) over () n, ename from emp");
    checkRows(s, {
        {"select column_name || ':' || data_type || ':' || data_length || ':' || data_precision || ':' || data_scale "
         "from user_tab_columns where table_name = 'PAY' order by column_id",
         "TWICE:NUMBER:22::;TAG:CHAR:2::;TODAY:DATE:7::;BIG:VARCHAR2:10::;MONEY:NUMBER:22:6:2;N:NUMBER:22::;"
         "ENAME:VARCHAR2:10::"},
    });
    // CREATE OR REPLACE gives the new query's types
    s.run("create or replace view pay as select ename twice, 1 tag from emp");
    EXPECT_EQ(rows(s, "select listagg(data_type, ',') within group (order by column_id) from user_tab_columns where "
                      "table_name = 'PAY'"),
              "VARCHAR2,NUMBER");
}

// Comments, a NOT NULL's condition, an expression index and the grants stay with a column or
// a table that is renamed; a dropped column's comment goes with it (SQL Language Reference:
// ALTER TABLE "RENAME COLUMN", RENAME: "grants on the old object are transferred").
TEST_F(DictionaryFixture, RenamedColumnsAndTablesKeepWhatTheDictionaryTellsOfThem)
{
    db.addUser("ALICE", "a");
    s.run("comment on table emp is 'Staff'");
    s.run("comment on column emp.ename is 'Name'");
    s.run("comment on column dept.dname is 'Department'");
    s.run("create index emp_upper_ix on emp (upper(ename))");
    s.run("alter table emp modify (hired not null)");
    s.run("grant select on emp to alice");
    s.run("alter table emp rename column ename to full_name");
    s.run("alter table emp rename column hired to hired_on");
    checkRows(s, {
        {"select column_name || ':' || comments from user_col_comments where comments is not null and table_name = "
         "'EMP'",
         "FULL_NAME:Name"},
        {"select column_expression from user_ind_expressions where index_name = 'EMP_UPPER_IX'", "UPPER(\"FULL_NAME\")"},
        {"select nullable from user_tab_columns where table_name = 'EMP' and column_name = 'HIRED_ON'", "N"},
        {"select search_condition_vc from user_constraints where table_name = 'EMP' and constraint_type = 'C' order by 1",
         "\"FULL_NAME\" IS NOT NULL;\"HIRED_ON\" IS NOT NULL"},
    });
    s.run("alter table emp rename to workers");
    s.run("rename workers to people");
    checkRows(s, {
        {"select table_name || ':' || comments from user_tab_comments where comments is not null", "PEOPLE:Staff"},
        {"select table_name || '.' || column_name from user_col_comments where comments = 'Name'", "PEOPLE.FULL_NAME"},
        {"select table_name from user_ind_expressions", "PEOPLE"},
        {"select grantee || ':' || table_name || ':' || privilege from user_tab_privs", "ALICE:PEOPLE:SELECT"},
    });
    Session alice;
    ASSERT_EQ(alice.logon("alice", "a", db.path()), OCI_SUCCESS) << alice.errorText();
    EXPECT_EQ(rows(alice, "select count(*) from scott.people"), "0");

    s.run("alter table dept drop column dname");
    s.run("alter table dept add (dname varchar2(20))");
    EXPECT_EQ(rows(s, "select count(*) || ':' || count(comments) from user_col_comments where table_name = 'DEPT'"),
              "2:0");
}

// A timestamp column shows the fractional digits it was declared with, also one with a time
// zone (Database Reference: ALL_TAB_COLUMNS DATA_TYPE, DATA_SCALE).
TEST_F(DictionaryFixture, TimestampsShowTheirFractionalDigits)
{
    s.run("create table tzp (a timestamp (3) with time zone, b timestamp(0) with local time zone, c timestamp (2), "
          "d timestamp with time zone, e timestamp)");
    checkRows(s, {{"select column_name || ':' || data_type || ':' || data_scale from user_tab_columns where table_name = "
                   "'TZP' order by column_id",
                   "A:TIMESTAMP(3) WITH TIME ZONE:3;B:TIMESTAMP(0) WITH LOCAL TIME ZONE:0;C:TIMESTAMP(2):2;"
                   "D:TIMESTAMP(6) WITH TIME ZONE:6;E:TIMESTAMP(6):6"}});
}

// The views joined and ordered, as a tool lists each key with its index's columns, give the
// rows they give unordered (Database Reference: ALL_CONSTRAINTS, ALL_INDEXES, ALL_IND_COLUMNS).
TEST_F(DictionaryFixture, KeysJoinedToTheirIndexColumnsInAnyOrder)
{
    s.run("create table grades (grade number(2), label varchar2(5), constraint grades_pk primary key (grade, label))");
    const std::string joined = "select c.constraint_name || ':' || x.column_name || ':' || i.uniqueness from "
                               "user_constraints c join user_indexes i on i.index_name = c.index_name join "
                               "user_ind_columns x on x.index_name = c.index_name where c.table_name in ('DEPT', "
                               "'GRADES') ";
    const std::vector<std::pair<std::string, std::string>> orders = {
        {"order by c.constraint_name, x.column_position", "DEPT_PK:DEPTNO:UNIQUE;GRADES_PK:GRADE:UNIQUE;GRADES_PK:LABEL:UNIQUE"},
        {"order by 1 desc", "GRADES_PK:LABEL:UNIQUE;GRADES_PK:GRADE:UNIQUE;DEPT_PK:DEPTNO:UNIQUE"},
        {"order by x.column_name", "DEPT_PK:DEPTNO:UNIQUE;GRADES_PK:GRADE:UNIQUE;GRADES_PK:LABEL:UNIQUE"},
    };
    for (const auto& [order, expected] : orders)
        EXPECT_EQ(rows(s, joined + order), expected) << order;
}

// A key names the index it uses: a unique index of the user's on its columns, or the one its
// USING INDEX (CREATE INDEX ...) makes (SQL Language Reference: using_index_clause).
TEST_F(DictionaryFixture, AKeyNamesTheIndexItUses)
{
    s.run("create table ui (id number, code varchar2(5))");
    s.run("create unique index ui_id_ix on ui (id)");
    s.run("alter table ui add constraint ui_pk primary key (id) using index ui_id_ix");
    s.run("alter table ui add constraint ui_code_uk unique (code) using index (create unique index ui_code_ix on ui (code))");
    s.run("create table ui3 (id number, constraint ui3_pk primary key (id) using index (create unique index ui3_ix on "
          "ui3 (id)))");
    checkRows(s, {
        {"select c.constraint_name || ':' || c.index_name || ':' || i.uniqueness from user_constraints c join "
         "user_indexes i on i.index_name = c.index_name where c.table_name in ('UI', 'UI3') order by 1",
         "UI3_PK:UI3_IX:UNIQUE;UI_CODE_UK:UI_CODE_IX:UNIQUE;UI_PK:UI_ID_IX:UNIQUE"},
        {"select index_name from user_indexes where table_name in ('UI', 'UI3') order by 1", "UI3_IX;UI_CODE_IX;UI_ID_IX"},
    });
}

// A key's index keeps its name when the key is renamed, and the key still names it (SQL
// Language Reference: ALTER TABLE "RENAME CONSTRAINT"; Database Reference: ALL_CONSTRAINTS
// INDEX_NAME), whether ALTER TABLE or CREATE TABLE declared the key. Disabling the key drops
// its index; the one ENABLE makes has the key's name.
TEST_F(DictionaryFixture, ARenamedKeyNamesTheIndexItHad)
{
    s.run("alter table emp add constraint emp_name_uk unique (ename)");
    s.run("alter table emp rename constraint emp_name_uk to emp_ename_uk");
    s.run("alter table dept rename constraint dept_pk to dept_key");
    s.run("create table grades (grade number(2) constraint grades_pk primary key, label varchar2(5), "
          "constraint grades_uk unique (label))");
    s.run("alter table grades rename constraint grades_uk to grades_label_uk");
    s.run("alter table grades rename constraint grades_pk to grades_key");
    s.run("alter table grades disable constraint grades_key");
    s.run("alter table grades enable constraint grades_key");
    const std::string keys = "select c.constraint_name || ':' || c.index_name || ':' || i.uniqueness || ':' || "
                             "o.object_type || ':' || x.column_name from user_constraints c join user_indexes i on "
                             "i.index_name = c.index_name join user_objects o on o.object_name = c.index_name join "
                             "user_ind_columns x on x.index_name = c.index_name where c.constraint_type in ('P', 'U') "
                             "and c.table_name = ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"'EMP' and c.constraint_type = 'U'", "EMP_ENAME_UK:EMP_NAME_UK:UNIQUE:INDEX:ENAME"},
        {"'DEPT'", "DEPT_KEY:DEPT_PK:UNIQUE:INDEX:DEPTNO"},
        {"'GRADES' and c.constraint_type = 'P'", "GRADES_KEY:GRADES_KEY:UNIQUE:INDEX:GRADE"},
        {"'GRADES' and c.constraint_type = 'U'", "GRADES_LABEL_UK:GRADES_UK:UNIQUE:INDEX:LABEL"},
    };
    for (const auto& [table, expected] : cases)
        EXPECT_EQ(rows(s, keys + table), expected) << table;
    EXPECT_EQ(rows(s, "select column_name from user_cons_columns where constraint_name = 'EMP_ENAME_UK'"), "ENAME");
    // the name goes with the key: a key of that name added again names its own index
    s.run("alter table grades drop constraint grades_label_uk");
    s.run("alter table grades add constraint grades_label_uk unique (label)");
    EXPECT_EQ(rows(s, keys + "'GRADES' and c.constraint_type = 'U'"), "GRADES_LABEL_UK:GRADES_LABEL_UK:UNIQUE:INDEX:LABEL");
}
