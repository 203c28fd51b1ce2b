// DML through views, by the rules of CREATE VIEW's "Notes on Updatable Views": a view of one
// table without DISTINCT, GROUP BY, aggregates, set operators, CONNECT BY or ROWNUM takes
// INSERT, UPDATE and DELETE, which change the table's rows; a column that is an expression
// may not be set (ORA-01733); WITH READ ONLY refuses every DML (ORA-42399); other views keep
// ORA-01732.

#include "OciRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace octest;

namespace {

using ViewDml = ScottRows;

struct DmlCase {
    const char* sql;
    const char* expected; // rows changed, or "ORA-nnnnn"
};

std::string changed(Session& s, const std::string& sql)
{
    Stmt st(s, sql);
    if (const sword rc = st.execute(1); rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO) {
        char code[16];
        std::snprintf(code, sizeof code, "ORA-%05d", s.errorCode());
        return code;
    }
    return std::to_string(st.attrUb4(OCI_ATTR_ROW_COUNT));
}

} // namespace

TEST_F(ViewDml, KeyPreservedViewsChangeTheirTable)
{
    runAll({"create table emp_t (id number primary key, name varchar2(10) not null, sal number(7,2), "
            "dept number default 10, note varchar2(10) default 'NEW')",
            "insert into emp_t values (1, 'A', 100, 10, null)", "insert into emp_t values (2, 'B', 200, 20, null)",
            "insert into emp_t values (3, 'C', 300, 10, null)",
            "create view v10 as select id, name nm, sal, sal * 12 annual from emp_t where dept = 10",
            "create view vall as select * from emp_t", "create view vcols (k, n) as select e.id, e.name from emp_t e",
            "create view vv as select id, nm from v10"});
    const std::vector<DmlCase> dml = {
        // UPDATE and DELETE see only the view's rows; the count is the table rows changed
        {"update v10 set sal = sal + 1", "2"},
        {"update v10 set nm = 'X' where id = 2", "0"},
        {"update v10 x set x.nm = lower(x.nm) where x.annual > 1300", "1"},
        {"delete from v10 where nm = 'c'", "1"},
        // INSERT names view columns; the columns left out take the table's defaults
        {"insert into v10 (id, nm, sal) values (4, 'D', 400)", "1"},
        {"insert into vcols values (5, 'E')", "1"},
        {"insert into vall select id + 10, name, sal, dept, note from emp_t where id = 1", "1"},
        {"update vcols set n = 'EE' where k = 5", "1"},
        {"update vv set nm = 'DD' where id = 4", "ORA-03001"},
        // an expression column may not be set or given
        {"update v10 set annual = 0", "ORA-01733"},
        {"insert into v10 (id, nm, annual) values (6, 'F', 1)", "ORA-01733"},
        {"insert into v10 values (6, 'F', 1, 12)", "ORA-01733"},
        // the table's own rules hold
        {"insert into v10 (id, nm) values (1, 'Z')", "ORA-00001"},
        {"insert into vcols (k) values (7)", "ORA-01400"},
        {"update v10 set nosuch = 1", "ORA-00904"},
    };
    for (const DmlCase& c : dml)
        EXPECT_EQ(changed(s, c.sql), c.expected) << c.sql;
    check({{"select id, name, sal, dept, note from emp_t order by id",
            "1|A|101|10|;2|B|200|20|;4|D|400|10|NEW;5|EE||10|NEW;11|A|101|10|"}});
    // a rollback takes back what went through a view as what went to the table
    runAll({"commit", "delete from vall", "rollback"});
    check({{"select count(*) from emp_t", "5"}});
    // SQL%ROWCOUNT counts the table's rows; the view's record is no object of the user's
    runAll({"create table ids (id number generated always as identity, txt varchar2(5))",
            "create view vids as select id, txt from ids",
            "begin insert into vids (txt) values ('a'); insert into vids (txt) values ('b'); "
            "update vids set txt = txt || sql%rowcount; end;"});
    check({{"select id, txt from ids order by id", "1|a1;2|b1"},
           {"select count(*) from user_objects where object_name like 'QZ%' or object_name like 'qz%'", "0"},
           {"select count(*) from user_tables where table_name like 'qz%'", "0"}});
    // PL/SQL variables are binds of the statement on the table
    runAll({"declare k number := 2; begin update vids set txt = 'k' || k where id = k; delete from vids where id = k - 1; "
            "end;"});
    check({{"select id, txt from ids order by id", "2|k2"}});
    runAll({"declare n number; begin delete from vids returning id into n; insert into vids (txt) values ('n' || n); "
            "end;"});
    check({{"select txt from ids", "n2"}});
    EXPECT_EQ(changed(s, "delete from vids returning id into :n"), "ORA-03001");
    // a statement run before keeps no answer once the view is replaced
    EXPECT_EQ(changed(s, "delete from vids where id = 99"), "0");
    runAll({"create or replace view vids as select id, txt from ids with read only"});
    EXPECT_EQ(changed(s, "delete from vids where id = 99"), "ORA-42399");
}

TEST_F(ViewDml, ViewsOracleKeepsFromDml)
{
    runAll({"create table t (id number primary key, g number, v varchar2(5))", "insert into t values (1, 1, 'a')",
            "insert into t values (2, 1, 'b')", "create table u (id number, w number)",
            "create view ro as select id, v from t with read only",
            "create view dis as select distinct g from t", "create view grp as select g, count(*) n from t group by g",
            "create view agg as select max(id) m from t", "create view jn as select t.id, u.w from t, u where t.id = u.id",
            "create view un as select id from t union select id from u",
            "create view rn as select id, rownum r from t",
            "create view cb as select id from t start with id = 1 connect by prior id = g",
            "create view sub as select id, v from t where id >= (select max(id) from t)"});
    const std::vector<DmlCase> dml = {
        {"update ro set v = 'x'", "ORA-42399"},
        {"delete from ro", "ORA-42399"},
        {"insert into ro values (3, 'c')", "ORA-42399"},
        {"delete from dis", "ORA-01732"},
        {"update grp set g = 2", "ORA-01732"},
        {"delete from agg", "ORA-01732"},
        {"delete from un", "ORA-01732"},
        {"update rn set id = 3", "ORA-01732"},
        {"delete from cb", "ORA-01732"},
        // an aggregate of a subquery in the WHERE clause keeps the view's rows the table's
        {"update sub set v = 'z'", "1"},
    };
    for (const DmlCase& c : dml)
        EXPECT_EQ(changed(s, c.sql), c.expected) << c.sql;
    check({{"select id, v from t order by id", "1|a;2|z"}});
}

// WITH CHECK OPTION: a row the INSERT or UPDATE makes must be one the view shows.
TEST_F(ViewDml, CheckOptionKeepsRowsInTheView)
{
    runAll({"create table acct (id number primary key, kind varchar2(1), amt number)",
            "insert into acct values (1, 'A', 10)", "insert into acct values (2, 'B', 20)",
            "create view a_only as select id, amt from acct where kind = 'A' with check option",
            "create view small as select id, kind, amt from acct where amt < 100 with check option",
            "create table acct2 (id number, kind varchar2(1) default 'A', amt number)",
            "create view a_dflt as select id, amt from acct2 where kind = 'A' with check option",
            "create view loose as select id, kind, amt from acct where amt < 100"});
    const std::vector<DmlCase> dml = {
        {"update small set amt = 50", "2"},
        {"update small set amt = 500 where id = 1", "ORA-01402"},
        {"update small set kind = 'C', amt = amt + 1 where id = 2", "1"},
        {"insert into small values (3, 'A', 99)", "1"},
        {"insert into small values (4, 'A', 100)", "ORA-01402"},
        // a column the view does not show has its default in the new row, else NULL
        {"insert into a_only values (5, 1)", "ORA-01402"},
        {"insert into a_dflt values (6, 1)", "1"},
        {"update a_only set amt = 11", "2"},
        // without the clause the row may leave the view
        {"update loose set amt = 1000 where id = 3", "1"},
    };
    for (const DmlCase& c : dml)
        EXPECT_EQ(changed(s, c.sql), c.expected) << c.sql;
    check({{"select id, kind, amt from acct order by id", "1|A|11;2|C|51;3|A|1000"}});
}
