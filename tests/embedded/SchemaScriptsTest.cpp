// Three schema scripts as their tools write them (a data modeller's, a metadata export's and a
// population script), loaded by qzdb sql on a fresh database, statement by statement as they
// stand. The dictionary rows expected are those Oracle's dictionary gives for these scripts
// (Database Reference: USER_CONSTRAINTS, USER_CONS_COLUMNS, USER_INDEXES, USER_TAB_COLS,
// USER_TAB_IDENTITY_COLS, USER_SEQUENCES, USER_TRIGGERS, USER_VIEWS, USER_TAB_COMMENTS,
// USER_COL_COMMENTS); the rules of DEFAULT ON NULL, virtual columns and identity columns are
// those of the SQL Language Reference (CREATE TABLE).
#include "OciClient.h"
#include "OciRows.h"
#include "QzdbRun.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace octest;

namespace {

QString fixture(const char* name)
{
    return qztest::sourceDir() + QStringLiteral("/tests/fixtures/schemas/") + QLatin1String(name);
}

struct Check {
    const char* query;
    const char* answer;
};

class SchemaScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        db = new QString(dir->filePath("db"));
        ASSERT_EQ(qzdb({"create", *db}).code, 0);
        for (const char* user : {"sales", "hr", "reporter"})
            ASSERT_EQ(qzdb({"user", "add", *db, user}, "pw\n").code, 0);
        modeller = new ToolRun(qzdb({"sql", *db, "sales", fixture("modeller.sql")}, "pw\n"));
        exported = new ToolRun(qzdb({"sql", *db, "hr", fixture("export.sql")}, "pw\n"));
        populated = new ToolRun(qzdb({"sql", *db, "hr", fixture("populate.sql")}, "pw\n"));
    }
    static void TearDownTestSuite()
    {
        delete modeller;
        delete exported;
        delete populated;
        delete db;
        delete dir;
    }
    static void expectAll(const char* user, const Check* checks, size_t n)
    {
        Session s;
        ASSERT_EQ(s.logon(user, "pw", db->toStdString()), OCI_SUCCESS) << s.errorText();
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(s.scalar(checks[i].query), checks[i].answer) << checks[i].query;
    }
    static QTemporaryDir* dir;
    static QString* db;
    static ToolRun *modeller, *exported, *populated;
};

QTemporaryDir* SchemaScripts::dir = nullptr;
QString* SchemaScripts::db = nullptr;
ToolRun* SchemaScripts::modeller = nullptr;
ToolRun* SchemaScripts::exported = nullptr;
ToolRun* SchemaScripts::populated = nullptr;

} // namespace

// Tables first, keys by ALTER TABLE after all of them, indexes, sequences, triggers that fill
// keys from them, and views with LISTAGG and GROUPING SETS.
TEST_F(SchemaScripts, ModellerScriptLoadsWithItsKeys)
{
    EXPECT_EQ(modeller->code, 0) << modeller->err;
    EXPECT_NE(modeller->err.find("34 statements run, 0 failed"), std::string::npos) << modeller->err;
    const Check checks[] = {
        {"select listagg(constraint_name || ':' || constraint_type || ':' || table_name || ':' || "
         "nvl(r_constraint_name, '-') || ':' || nvl(delete_rule, '-'), ',') within group (order by constraint_name) "
         "from user_constraints where constraint_name not like 'SYS%'",
         "CUSTOMERS_EMAIL_UN:U:CUSTOMERS:-:-,CUSTOMERS_LIMIT_CK:C:CUSTOMERS:-:-,CUSTOMERS_PK:P:CUSTOMERS:-:-,"
         "ORDERS_CUSTOMERS_FK:R:ORDERS:CUSTOMERS_PK:NO ACTION,ORDERS_PK:P:ORDERS:-:-,ORDERS_STATUS_CK:C:ORDERS:-:-,"
         "ORDER_LINES_ORDERS_FK:R:ORDER_LINES:ORDERS_PK:CASCADE,ORDER_LINES_PK:P:ORDER_LINES:-:-,"
         "ORDER_LINES_PRODUCTS_FK:R:ORDER_LINES:PRODUCTS_PK:NO ACTION,ORDER_LINES_QTY_CK:C:ORDER_LINES:-:-,"
         "PRODUCTS_DISC_CK:C:PRODUCTS:-:-,PRODUCTS_PK:P:PRODUCTS:-:-,PRODUCTS_SKU_UN:U:PRODUCTS:-:-"},
        // the NOT NULL columns of the tables: one system-named check each
        {"select count(*) from user_constraints where constraint_type = 'C' and generated = 'GENERATED NAME'", "17"},
        {"select listagg(column_name || position, ',') within group (order by position) from user_cons_columns "
         "where constraint_name = 'ORDER_LINES_PK'",
         "ORDER_ID1,LINE_NO2"},
        {"select listagg(index_name || ':' || uniqueness || ':' || index_type, ',') within group (order by index_name) "
         "from user_indexes where table_name in ('ORDERS', 'CUSTOMERS')",
         "CUSTOMERS_EMAIL_UN:UNIQUE:NORMAL,CUSTOMERS_NAME_IX:NONUNIQUE:FUNCTION-BASED NORMAL,"
         "CUSTOMERS_PK:UNIQUE:NORMAL,ORDERS_CUSTOMER_IX:NONUNIQUE:NORMAL,ORDERS_DATE_IX:NONUNIQUE:FUNCTION-BASED NORMAL,"
         "ORDERS_PK:UNIQUE:NORMAL"},
        {"select listagg(column_name || ':' || descend, ',') within group (order by column_position) "
         "from user_ind_columns where index_name = 'ORDERS_DATE_IX'",
         "SYS_NC00006$:DESC,STATUS:ASC"},
        {"select listagg(sequence_name || ':' || min_value || ':' || max_value || ':' || cache_size || ':' || order_flag, ',') "
         "within group (order by sequence_name) from user_sequences",
         "CUSTOMERS_SEQ:1:9999999999999999999999999999:0:Y,ORDERS_SEQ:1:9999999999:20:N"},
        {"select listagg(trigger_name || ':' || trigger_type || ':' || table_name || ':' || status, ',') "
         "within group (order by trigger_name) from user_triggers",
         "CUSTOMERS_BI:BEFORE EACH ROW:CUSTOMERS:ENABLED,ORDERS_BI:BEFORE EACH ROW:ORDERS:ENABLED"},
        {"select listagg(view_name, ',') within group (order by view_name) from user_views",
         "CUSTOMER_PRODUCTS,ORDER_TOTALS,SALES_CUBE"},
        {"select listagg(column_name, ',') within group (order by column_id) from user_tab_columns "
         "where table_name = 'ORDER_TOTALS'",
         "ORDER_ID,CUSTOMER_ID,CUSTOMER_NAME,ORDER_DATE,TOTAL_AMOUNT,LINE_COUNT"},
        {"select comments from user_tab_comments where table_name = 'ORDERS'", "Order headers"},
        {"select comments from user_col_comments where table_name = 'CUSTOMERS' and column_name = 'COUNTRY_CODE'",
         "ISO 3166 alpha-2"},
        {"select listagg(object_type || ':' || n, ',') within group (order by object_type) from "
         "(select object_type, count(*) n from user_objects group by object_type)",
         "INDEX:9,SEQUENCE:2,TABLE:4,TRIGGER:2,VIEW:3"},
    };
    expectAll("sales", checks, std::size(checks));

    // the triggers fill the keys from the sequences, and the views read what was written
    Session s;
    ASSERT_EQ(s.logon("sales", "pw", db->toStdString()), OCI_SUCCESS) << s.errorText();
    s.run("insert into customers (name, email) values ('Nordic Tools', 'a@nt.no')");
    s.run("insert into products values (7, 'SKU-7', null, 12.5, 'N')");
    s.run("insert into products values (8, 'SKU-8', null, 4, 'N')");
    s.run("insert into orders (customer_id) values (1)");
    s.run("insert into order_lines values (1000, 1, 8, 2, 4)");
    s.run("insert into order_lines values (1000, 2, 7, 1, 12.5)");
    EXPECT_EQ(s.scalar("select customer_name || ':' || total_amount || ':' || line_count from order_totals"),
              "Nordic Tools:20.5:2");
    EXPECT_EQ(s.scalar("select skus from customer_products"), "SKU-7,SKU-8");
    EXPECT_EQ(s.scalar("select listagg(nvl(status, '-') || ':' || nvl(country_code, '-') || ':' || quantity, ',') "
                       "within group (order by status nulls first, country_code nulls first) from sales_cube"),
              "-:-:3,-:NO:3,NEW:NO:3");
    EXPECT_EQ(s.exec("insert into order_lines values (1000, 3, 9, 1, 1)"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 2291);
    s.run("delete from orders");
    EXPECT_EQ(s.scalar("select count(*) from order_lines"), "0"); // ON DELETE CASCADE
    s.run("rollback");
}

// The shape a metadata export writes: storage clauses, identity options unbracketed, virtual
// columns, DEFAULT ON NULL, LOB storage, partitions, unique indexes made before their keys,
// NOT NULL by ALTER TABLE MODIFY, EDITIONABLE triggers and views, grants of tables and of
// columns, comments and a materialized view.
TEST_F(SchemaScripts, ExportScriptLoadsAsWritten)
{
    EXPECT_EQ(exported->code, 0) << exported->err;
    EXPECT_NE(exported->err.find("36 statements run, 0 failed"), std::string::npos) << exported->err;
    const Check checks[] = {
        {"select listagg(constraint_name || ':' || constraint_type || ':' || nvl(r_constraint_name, '-') || ':' || "
         "nvl(delete_rule, '-'), ',') within group (order by constraint_name) from user_constraints "
         "where constraint_type in ('P', 'U', 'R')",
         "CAL_DAY_PK:P:-:-,DEPT_ID_PK:P:-:-,DEPT_MGR_FK:R:EMP_EMP_ID_PK:NO ACTION,EMP_DEPT_FK:R:DEPT_ID_PK:NO ACTION,"
         "EMP_EMAIL_UK:U:-:-,EMP_EMP_ID_PK:P:-:-,EMP_MANAGER_FK:R:EMP_EMP_ID_PK:NO ACTION,"
         "JHIST_DEPT_FK:R:DEPT_ID_PK:NO ACTION,JHIST_EMP_FK:R:EMP_EMP_ID_PK:CASCADE,SHIFT_DAY_FK:R:CAL_DAY_PK:NO ACTION,"
         "SHIFT_EMP_FK:R:EMP_EMP_ID_PK:NO ACTION"},
        {"select listagg(constraint_name, ',') within group (order by constraint_name) from user_constraints "
         "where constraint_type = 'C' and generated = 'USER NAME'",
         "CAL_HOLIDAY_CK,DEPT_NAME_NN,EMP_HIRE_DATE_NN,EMP_LAST_NAME_NN,EMP_SALARY_MIN,JHIST_DATE_INTERVAL,"
         "JHIST_EMPLOYEE_NN,JHIST_END_DATE_NN,JHIST_START_DATE_NN"},
        {"select listagg(index_name || ':' || uniqueness, ',') within group (order by index_name) from user_indexes",
         "CAL_DAY_PK:UNIQUE,DEPT_ID_PK:UNIQUE,EMP_DEPARTMENT_IX:NONUNIQUE,EMP_EMAIL_UK:UNIQUE,EMP_EMP_ID_PK:UNIQUE,"
         "JHIST_START_IX:NONUNIQUE"},
        {"select listagg(table_name || '.' || column_name || ':' || generation_type, ',') "
         "within group (order by table_name) from user_tab_identity_cols",
         "EMPLOYEES.EMPLOYEE_ID:BY DEFAULT,SHIFTS.SHIFT_ID:ALWAYS"},
        // the identity's own sequence starts where the export said
        {"select min_value || ':' || increment_by || ':' || cache_size from user_sequences where sequence_name = "
         "(select sequence_name from user_tab_identity_cols where table_name = 'EMPLOYEES')",
         "1:1:20"},
        {"select listagg(column_name || ':' || virtual_column || ':' || nullable, ',') within group (order by column_id) "
         "from user_tab_cols where table_name = 'EMPLOYEES' and column_id in (1, 3, 9, 10)",
         "EMPLOYEE_ID:NO:N,LAST_NAME:NO:N,FULL_NAME:YES:Y,RESUME:NO:Y"},
        {"select data_type || ':' || data_default from user_tab_columns where table_name = 'EMPLOYEES' "
         "and column_name = 'FULL_NAME'",
         "VARCHAR2:\"FIRST_NAME\"||' '||\"LAST_NAME\""},
        {"select nullable || ':' || data_default || ':' || default_on_null from user_tab_columns "
         "where table_name = 'DEPARTMENTS' and column_name = 'LOCATION'",
         "N:'HQ':YES"},
        {"select nullable from user_tab_columns where table_name = 'EMPLOYEES' and column_name = 'EMAIL'", "N"},
        {"select trigger_name || ':' || triggering_event || ':' || status from user_triggers",
         "EMP_HIRE_CHECK:INSERT OR UPDATE:ENABLED"},
        {"select listagg(column_name, ',') within group (order by column_id) from user_tab_columns "
         "where table_name = 'EMP_TREE'",
         "EMPLOYEE_ID,LAST_NAME,DEPTH,CHAIN"},
        {"select listagg(column_name || ':' || data_type, ',') within group (order by column_id) from user_tab_columns "
         "where table_name = 'DEPT_SALARY_MV'",
         "DEPARTMENT_ID:NUMBER,TOTAL_SALARY:NUMBER,HEADCOUNT:NUMBER"},
        {"select comments from user_tab_comments where table_name = 'DEPT_SALARY_MV'",
         "snapshot table for snapshot HR.DEPT_SALARY_MV"},
        {"select comments from user_col_comments where table_name = 'EMPLOYEES' and column_name = 'EMAIL'",
         "Email id of the employee"},
        {"select grantee || ':' || table_name || ':' || privilege from user_tab_privs", "REPORTER:EMPLOYEES:SELECT"},
        {"select listagg(grantee || ':' || table_name || '.' || column_name || ':' || privilege || ':' || grantable, ',') "
         "within group (order by column_name) from user_col_privs",
         "REPORTER:DEPARTMENTS.DEPARTMENT_ID:REFERENCES:NO,REPORTER:EMPLOYEES.SALARY:UPDATE:NO"},
    };
    expectAll("hr", checks, std::size(checks));
}

// A grant of UPDATE on a column lets its grantee set that column and no other, one of INSERT
// give values to those columns only; the privilege of the whole table is revoked with its
// columns' (SQL Language Reference: GRANT, REVOKE).
TEST_F(SchemaScripts, ColumnGrantsOfTheExport)
{
    Session reporter;
    ASSERT_EQ(reporter.logon("reporter", "pw", db->toStdString()), OCI_SUCCESS) << reporter.errorText();
    Session hr;
    ASSERT_EQ(hr.logon("hr", "pw", db->toStdString()), OCI_SUCCESS) << hr.errorText();
    const struct {
        Session* who;
        const char* statement;
        int error;
    } cases[] = {
        {&reporter, "update hr.employees set salary = salary + 1 where employee_id = 100", 0},
        {&reporter, "update hr.employees set last_name = 'X' where employee_id = 100", 1031},
        {&reporter, "delete from hr.employees", 1031},
        {&reporter, "select owner || '.' || table_name || '.' || column_name from user_col_privs "
                    "where privilege = 'UPDATE'", 0},
        {&reporter, "rollback", 0},
        {&hr, "grant update (nosuch) on employees to reporter", 904},
        // INSERT (col): values for those columns only, the others take their defaults
        {&hr, "grant insert (day) on calendar_days to reporter", 0},
        {&reporter, "insert into hr.calendar_days (day) values (date '2031-01-01')", 0},
        {&reporter, "insert into hr.calendar_days (\"DAY\") select date '2031-01-02' from dual", 0},
        {&reporter, "insert into hr.calendar_days (day, holiday) values (date '2031-01-03', 'Y')", 1031},
        {&reporter, "insert into hr.calendar_days values (date '2031-01-03', 'Y')", 1031},
        {&reporter, "update hr.calendar_days set day = day", 1031},
        {&hr, "grant insert (holiday) on calendar_days to reporter", 0},
        {&reporter, "insert into hr.calendar_days values (date '2031-01-03', 'Y')", 0},
        {&hr, "revoke insert (day) on calendar_days from reporter", 1750},
        {&reporter, "commit", 0},
        {&hr, "revoke update (salary) on employees from reporter", 1750},
        {&hr, "grant update (salary) on calendar_days to reporter", 904},
        {&hr, "revoke update on employees from reporter", 0},
        {&reporter, "update hr.employees set salary = salary + 1 where employee_id = 100", 1031},
        {&hr, "revoke update on employees from reporter", 1927},
        {&hr, "grant update (\"SALARY\", hours) on shifts to reporter", 904},
        {&hr, "grant update (\"HOURS\", day) on shifts to reporter", 0},
        {&reporter, "update hr.shifts set hours = 1, day = date '2024-01-02'", 0},
        {&reporter, "update hr.shifts set employee_id = 100", 1031},
        {&reporter, "rollback", 0},
        // a key or view over another schema's table would go unchecked or unread: refused
        {&reporter, "create table rt (d number references hr.departments (department_id))", 3001},
        {&reporter, "create table rt (d number)", 0},
        {&reporter, "alter table rt add constraint rt_fk foreign key (d) references hr.departments", 3001},
        {&reporter, "create view rv as select e.last_name from hr.employees e", 3001},
        {&reporter, "drop table rt", 0},
        // the user's own schema named in REFERENCES
        {&hr, "create table own (d number references \"HR\".\"DEPARTMENTS\" (department_id))", 0},
        {&hr, "insert into own values (99)", 2291},
        {&hr, "drop table own", 0},
    };
    for (const auto& c : cases) {
        const sword rc = c.who->exec(c.statement);
        EXPECT_EQ(rc == OCI_SUCCESS ? 0 : c.who->errorCode(), c.error) << c.statement << "\n" << c.who->errorText();
    }
    EXPECT_EQ(reporter.scalar("select listagg(column_name, ',') within group (order by column_name) from all_col_privs "
                              "where table_schema = 'HR' and privilege = 'UPDATE'"),
              "DAY,HOURS");
    EXPECT_EQ(hr.scalar("select listagg(table_name || '.' || column_name || ':' || privilege, ',') within group (order by "
                        "column_name) from user_col_privs where privilege = 'INSERT'"),
              "CALENDAR_DAYS.DAY:INSERT,CALENDAR_DAYS.HOLIDAY:INSERT");
    EXPECT_EQ(hr.scalar("select listagg(holiday, ',') within group (order by day) from calendar_days where day > date "
                        "'2031-01-01' - 1"),
              "N,N,Y");
    // the suite's other tests count the days of the script
    EXPECT_EQ(hr.exec("delete from calendar_days where day > date '2031-01-01' - 1"), OCI_SUCCESS) << hr.errorText();
    EXPECT_EQ(hr.exec("commit"), OCI_SUCCESS);
}

// INSERTs in PL/SQL blocks, SET DEFINE OFF (so that "R&D" stays as written), PROMPT and REM,
// dates by TO_DATE, a statement ended by "/", COMMIT; then a CSV load by array binds of text
// dates into a table whose foreign key is on a DATE.
TEST_F(SchemaScripts, PopulationScriptAndArrayLoad)
{
    EXPECT_EQ(populated->code, 0) << populated->err;
    EXPECT_NE(populated->out.find("Loading EMPLOYEES\n"), std::string::npos) << populated->out;
    const Check checks[] = {
        {"select listagg(department_name || ':' || location || ':' || nvl(to_char(manager_id), '-'), ',') "
         "within group (order by department_id) from departments",
         "Administration:Oslo:100,R&D:HQ:-"}, // DEFAULT ON NULL gives the NULL its default
        {"select listagg(employee_id || ':' || full_name || ':' || to_char(hire_date, 'YYYY-MM-DD HH24:MI'), ',') "
         "within group (order by employee_id) from employees",
         "100:Ada King:2003-06-17 00:00,101:Neil Kochhar:2005-09-21 00:00,207:Lex De Haan:2001-01-13 09:30"},
        {"select count(*) || ':' || sum(case holiday when 'Y' then 1 else 0 end) from calendar_days", "7:1"},
        {"select to_char(end_date, 'YYYY-MM-DD') from job_history", "2009-10-27"},
        {"select listagg(last_name || ':' || depth || ':' || chain, ',') within group (order by depth) from emp_tree",
         "King:1:/King,Kochhar:2:/King/Kochhar,De Haan:3:/King/Kochhar/De Haan"},
    };
    expectAll("hr", checks, std::size(checks));

    Session s;
    ASSERT_EQ(s.logon("hr", "pw", db->toStdString()), OCI_SUCCESS) << s.errorText();
    s.run("alter session set nls_date_format = 'YYYY-MM-DD'");
    Stmt ins(s, "insert into shifts (employee_id, day, hours) values (:1, :2, :3)");
    const char* lines[][3] = {{"100", "2024-01-02", "7.5"}, {"101", "2024-01-02", "8"}, {"207", "2024-01-05", "4.5"}};
    constexpr size_t kRows = std::size(lines), kWidth = 16;
    char cells[3][kRows][kWidth] = {};
    for (size_t r = 0; r < kRows; ++r)
        for (size_t c = 0; c < 3; ++c)
            std::strncpy(cells[c][r], lines[r][c], kWidth - 1);
    for (ub4 c = 0; c < 3; ++c) {
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByPos(ins.h, &b, s.err, c + 1, cells[c], kWidth, SQLT_STR, nullptr, nullptr, nullptr, 0,
                                     nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
    }
    ASSERT_EQ(ins.execute(kRows), OCI_SUCCESS) << s.errorText();
    s.run("commit");
    EXPECT_EQ(s.scalar("select listagg(shift_id || ':' || employee_id || ':' || day || ':' || hours, ',') "
                       "within group (order by shift_id) from shifts"),
              "1:100:2024-01-02:7.5,2:101:2024-01-02:8,3:207:2024-01-05:4.5");
    // a day the calendar does not hold
    EXPECT_EQ(s.exec("insert into shifts (employee_id, day, hours) values (100, '2024-02-01', 1)"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 2291);
}

// The rules of the clauses exported DDL uses, with the errors Oracle gives.
TEST(SchemaScriptRules, DefaultOnNullVirtualAndNamedColumns)
{
    TestDb db;
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
    s.run("create table p (id number generated by default on null as identity start with 5 not null enable, "
          "a number, b number default on null 2, c number generated always as (a + b) virtual, "
          "d varchar2(10) as (upper(to_char(a))))");
    const Check cases[] = {
        {"insert into p (id, a, b) values (null, 1, null)", ""},  // both NULLs take their defaults
        {"insert into p (a) values (3)", ""},
        {"insert into p (a, c) values (1, 2)", "ORA-54013"},
        {"update p set c = 1", "ORA-54017"},
        {"update p set b = null", "ORA-01407"},
        {"create table q (x, y) as select a from p", "ORA-01730"},
        {"create table q (x, y) as select a, c from p", ""},
        {"create or replace noneditionable view pv as select id, c from p", ""},
        {"comment on materialized view nosuch is 'x'", "ORA-00942"},
        // columns set unused are gone as dropped ones are; storage changes leave the table as it is
        {"create table e (x number, y number, z number, w number)", ""},
        {"alter table e set unused column y", ""},
        {"alter table e set unused (z) cascade constraints", ""},
        {"alter table e drop unused columns checkpoint 250", ""},
        {"alter table e drop column w cascade constraints", ""},
        {"alter table e move tablespace users", ""},
        {"alter table e enable row movement", ""},
        {"alter table nosuch move", "ORA-00942"},
        {"begin dbms_stats.gather_table_stats(ownname => user, tabname => 'E', "
         "estimate_percent => dbms_stats.auto_sample_size); end;", ""},
        {"alter table e modify (x default 0)", ""},
        {"alter table e modify (x default on null 0)", "ORA-03001"},
        {"create table g (a number primary key, b number)", ""},
        {"create index g_b on g (b)", ""},
        {"alter table g drop column a", "ORA-03001"},
        {"alter table g drop (b)", "ORA-03001"},
        {"alter table p add (e number default on null 1)", "ORA-03001"},
    };
    for (const Check& c : cases) {
        const sword rc = s.exec(c.query);
        char got[16] = "";
        if (rc != OCI_SUCCESS)
            std::snprintf(got, sizeof got, "ORA-%05d", s.errorCode());
        EXPECT_EQ(std::string(got), c.answer) << c.query << "\n" << s.errorText();
    }
    EXPECT_EQ(s.scalar("select listagg(id || ':' || b || ':' || c || ':' || d, ',') within group (order by id) from p"),
              "5:2:3:1,6:2:5:3");
    EXPECT_EQ(s.scalar("select listagg(x || ':' || y, ',') within group (order by x) from q"), "1:3,3:5");
    // both are NOT NULL by a constraint of the system's naming
    EXPECT_EQ(s.scalar("select listagg(search_condition || ':' || generated, ',') within group (order by search_condition) "
                       "from user_constraints where table_name = 'P'"),
              "\"B\" IS NOT NULL:GENERATED NAME,\"ID\" IS NOT NULL:GENERATED NAME");
    EXPECT_EQ(s.scalar("select listagg(column_name, ',') within group (order by column_id) from user_tab_columns "
                       "where table_name = 'Q'"),
              "X,Y");
    EXPECT_EQ(s.scalar("select listagg(column_name, ',') within group (order by column_id) from user_tab_columns "
                       "where table_name = 'E'"),
              "X");
}
