// Constraints judged at the end of each statement, as Oracle judges a constraint that is not
// deferrable (Concepts, "Nondeferrable Constraints"; SQL Language Reference, "Constraint"):
// a statement that shifts or swaps the values of a unique key succeeds when no two rows hold
// the same key once it has run, whatever order it meets the rows in, and fails with the
// constraint's error when its result breaks one.

#include "OciRows.h"

#include <gtest/gtest.h>

using namespace octest;

namespace {

class StatementEnd : public ScottRows {
protected:
    void SetUp() override
    {
        ScottRows::SetUp();
        runAll({"create table k (id number(4) constraint k_pk primary key, name varchar2(5) constraint k_name unique, "
                "v number constraint k_v check (v > 0))",
            "insert into k values (1, 'a', 1)", "insert into k values (2, 'b', 2)", "insert into k values (3, 'c', 3)",
            "commit"});
    }

    // The rows processed by one statement.
    std::string changed(const std::string& sql)
    {
        Stmt st(s, sql);
        if (st.execute(1) != OCI_SUCCESS) {
            char code[16];
            std::snprintf(code, sizeof code, "ORA-%05d", s.errorCode());
            return code;
        }
        return std::to_string(st.attrUb4(OCI_ATTR_ROW_COUNT));
    }
    // Each statement of the table processes the rows given ("ORA-nnnnn": fails so), and a
    // query gives its rows.
    void changes(const std::vector<RowsCase>& cases)
    {
        for (const RowsCase& c : cases)
            EXPECT_EQ(std::string(c.sql).rfind("select", 0) == 0 ? rows(s, c.sql) : changed(c.sql), c.expected)
                << c.sql;
    }
};

} // namespace

TEST_F(StatementEnd, KeysMayMoveWithinOneStatement)
{
    EXPECT_EQ(changed("update k set id = id + 1"), "3");
    check({{"select id, name from k order by id", "2|a;3|b;4|c"}});
    EXPECT_EQ(changed("update k set id = id - 1"), "3");
    EXPECT_EQ(changed("update k set id = case id when 1 then 2 when 2 then 1 else id end"), "3");
    check({{"select id, name from k order by id", "1|b;2|a;3|c"}});
    // a unique key of text, and two keys at once
    EXPECT_EQ(changed("update k set name = decode(name, 'a', 'b', 'b', 'a', name)"), "3");
    EXPECT_EQ(changed("update k set id = id + 1, name = decode(name, 'a', 'b', 'b', 'c', 'a')"), "3");
    check({{"select id, name from k order by id", "2|b;3|c;4|a"}});
    // a bind in the moved key's value
    runAll({"rollback"});
    {
        Stmt st(s, "update k set id = id + :v1");
        std::string one = "1";
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":v1"), -1, one.data(),
                      static_cast<sb4>(one.size() + 1), SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(st.attrUb4(OCI_ATTR_ROW_COUNT), 3u);
    }
    check({{"select listagg(id, ',') within group (order by id) from k", "2,3,4"}});
    // an alias, a subquery of the table itself (which sees the rows as the statement found
    // them), and a view of the table
    EXPECT_EQ(changed("update k x set x.id = x.id + 1 where x.id in (select id from k where id > 2)"), "2");
    EXPECT_EQ(changed("update k set id = (select max(id) from k) - id + 1"), "3");
    check({{"select listagg(id, ',') within group (order by id) from k", "1,2,4"}});
    runAll({"create view kv as select id, name from k"});
    EXPECT_EQ(changed("update kv set id = id + 1"), "3");
    check({{"select listagg(id, ',') within group (order by id) from k", "2,3,5"}});
    runAll({"update k set id = 4 where id = 5"});
        // through PL/SQL, with SQL%ROWCOUNT
    runAll({"begin update k set id = id - 1; insert into k values (sql%rowcount + 10, 'z', 1); end;"});
    check({{"select listagg(id, ',') within group (order by id) from k", "1,2,3,13"}});
    runAll({"commit"});
    check({{"select listagg(id, ',') within group (order by id) from k", "1,2,3,13"}});
}

TEST_F(StatementEnd, TheResultOfAStatementIsJudged)
{
    changes({
        // two rows end with one key: the constraint is named, the statement undone
        {"update k set id = 5 where id in (1, 2)", "ORA-00001"},
        {"update k set id = id + 1 where id < 3", "ORA-00001"},
        {"update k set name = 'c' where id = 1", "ORA-00001"},
        {"select listagg(id || name, ',') within group (order by id) from k", "1a,2b,3c"},
        // the other constraints judge the rows' new values
        {"update k set id = id + 1, v = v - 2", "ORA-02290"},
        {"update k set name = 'abcdef' where id = 1", "ORA-12899"},
        {"update k set id = id + 1, name = name || 'bcdef'", "ORA-12899"},
        {"update k set id = id + 1, name = null", "3"},
    });
    // the check's error names it
    Stmt st(s, "update k set id = case id when 3 then 1 else id + 1 end, v = 0");
    EXPECT_NE(st.execute(1), OCI_SUCCESS);
    EXPECT_NE(s.errorText().find("SCOTT.K_V"), std::string::npos) << s.errorText();
    Stmt dup(s, "update k set id = case id when 1 then 2 when 2 then 1 else 2 end");
    EXPECT_NE(dup.execute(1), OCI_SUCCESS);
    EXPECT_NE(s.errorText().find("ORA-00001: unique constraint (SCOTT.K_PK) violated"), std::string::npos)
        << s.errorText();
}

// A table with a trigger of its own: the trigger would see the keys moved aside as the rows'
// old values, so the shift is refused as not served, and nothing changes.
TEST_F(StatementEnd, AShiftOnATableWithATriggerIsRefusedAndUndone)
{
    runAll({"create table klog (old_id number, new_id number)",
        "create trigger k_au after update on k for each row begin insert into klog values (:old.id, :new.id); end;"});
    changes({
        {"update k set id = id + 1", "ORA-03001"},
        {"select listagg(id, ',') within group (order by id) from k", "1,2,3"},
        {"select count(*) from klog", "0"},
        {"update k set id = id + 10", "3"},
        {"select listagg(old_id || '>' || new_id, ',') within group (order by old_id) from klog", "1>11,2>12,3>13"},
    });
}

// The parent's side of a foreign key is judged at the end too: a key its children use may
// move to another row, and may not go away.
TEST_F(StatementEnd, ParentKeysMoveWhileChildrenKeepThem)
{
    runAll({"create table kch (n number, kid number constraint kch_k references k)", "insert into kch values (1, 1)",
        "insert into kch values (2, 2)"});
    changes({
        {"update k set id = case id when 1 then 2 when 2 then 1 else id end", "3"},
        {"select count(*) from kch c join k on k.id = c.kid", "2"},
        {"update k set id = id + 1", "ORA-02292"},
        {"update k set id = case id when 1 then 3 when 3 then 1 else id end where id <> 2", "2"},
    });
    runAll({"commit"});
    check({{"select listagg(id || name, ',') within group (order by id) from k", "1c,2a,3b"}});
}

// A table that refers to itself: its rows' keys and references move together, and a key a
// row still refers to may not go away.
TEST_F(StatementEnd, ReferencesWithinOneTableMoveWithTheirKeys)
{
    runAll({"create table m (id number constraint m_pk primary key, boss number constraint m_boss references m)",
        "insert into m values (1, null)", "insert into m values (2, 1)", "insert into m values (3, 2)", "commit"});
    changes({
        {"update m set id = id + 1", "ORA-02292"},
        {"update m set id = id + 10, boss = boss + 10", "3"},
        {"select listagg(id || ':' || boss, ',') within group (order by id) from m", "11:,12:11,13:12"},
        {"update m set boss = 14 where id = 13", "ORA-02291"},
        {"update m set id = 25 - id, boss = decode(boss, 12, 13, 13, 12, boss) where id > 11", "2"},
        {"select listagg(id || ':' || boss, ',') within group (order by id) from m", "11:,12:13,13:11"},
    });
}
