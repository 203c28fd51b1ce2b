// MERGE through the client as a program sends it. The expected answers are Oracle's: the rows
// processed are the rows updated and inserted (a deleted row was updated first), the matches
// are judged on the rows as they were before the statement, and a failure undoes all of it.

#include "OciClient.h"
#include "OciRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace octest;

namespace {

struct MergeFixture : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table tgt(id number primary key, name varchar2(5), qty number(3) check (qty >= 0))");
        s.run("create table src(id number, name varchar2(10), qty number)");
        s.run("create view src_v as select id, name from src where id > 3");
    }
    // tgt 1 a 10, 2 b 20, 3 c 30; src 1 A 11, 2 B 0, 4 D 40, 5 E 50
    void reset()
    {
        s.run("delete from tgt");
        s.run("delete from src");
        for (const char* row : {"1, 'a', 10", "2, 'b', 20", "3, 'c', 30"})
            s.run(std::string("insert into tgt values (") + row + ")");
        for (const char* row : {"1, 'A', 11", "2, 'B', 0", "4, 'D', 40", "5, 'E', 50"})
            s.run(std::string("insert into src values (") + row + ")");
        s.run("commit");
    }
    std::string target() { return rows(s, "select id, name, qty from tgt order by id"); }
};

} // namespace

TEST_F(MergeFixture, MergesAsOracleCounts)
{
    struct Case {
        const char* sql;
        ub4 rows;            // rows processed
        const char* target;  // tgt afterwards
    };
    const Case cases[] = {
        {"merge into tgt t using src s on (t.id = s.id) "
         "when matched then update set t.name = s.name, t.qty = s.qty "
         "when not matched then insert (id, name, qty) values (s.id, s.name, s.qty)",
         4, "1|A|11;2|B|0;3|c|30;4|D|40;5|E|50"},
        // the update's WHERE picks the rows; DELETE WHERE judges them by their new values
        {"merge into tgt t using src s on (t.id = s.id) "
         "when matched then update set t.qty = s.qty where s.qty < 20 delete where t.qty = 0",
         2, "1|a|11;3|c|30"},
        // a row the update deletes was matched: its source row is not inserted
        {"merge into tgt t using src s on (t.id = s.id) "
         "when matched then update set t.qty = s.qty delete where t.qty = 0 "
         "when not matched then insert values (s.id, s.name, s.qty)",
         4, "1|a|11;3|c|30;4|D|40;5|E|50"},
        // only updated rows are deleted, even where the DELETE condition holds for others
        {"merge into tgt t using src s on (t.id = s.id) "
         "when matched then update set t.qty = t.qty + 1 where t.id = 1 delete where t.qty > 0",
         1, "2|b|20;3|c|30"},
        // no aliases, an INSERT with its own WHERE
        {"merge into tgt using src on (tgt.id = src.id) "
         "when not matched then insert (id, qty) values (src.id, src.qty) where src.qty > 45",
         1, "1|a|10;2|b|20;3|c|30;5||50"},
        // a subquery as the source, a SET target without alias, a hint
        {"merge /*+ index(t) */ into tgt t using (select id, sum(qty) q from src group by id) s on (t.id = s.id) "
         "when matched then update set qty = s.q * 2",
         2, "1|a|22;2|b|0;3|c|30"},
        // a view as the source; functions in the values
        {"merge into tgt t using src_v v on (t.id = v.id) "
         "when not matched then insert (id, name) values (v.id, lower(v.name) || '!')",
         2, "1|a|10;2|b|20;3|c|30;4|d!|;5|e!|"},
        // the target as its own source: every row reads the values from before the statement
        {"merge into tgt t using tgt s on (t.id = s.id + 1) when matched then update set t.qty = s.qty",
         2, "1|a|10;2|b|10;3|c|20"},
        // the WHEN of a CASE is no clause
        {"merge into tgt t using src s on (t.id = s.id) "
         "when matched then update set t.name = case when s.qty > 5 then 'big' else 'small' end",
         2, "1|big|10;2|small|20;3|c|30"},
        // the NOT MATCHED clause may stand alone; nothing left to insert
        {"merge into tgt t using (select id from src where id < 3) s on (t.id = s.id) "
         "when not matched then insert (id) values (s.id)",
         0, "1|a|10;2|b|20;3|c|30"},
    };
    for (const Case& c : cases) {
        reset();
        Stmt st(s, c.sql);
        EXPECT_EQ(st.attrUb2(OCI_ATTR_STMT_TYPE), OCI_STMT_MERGE) << c.sql;
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << c.sql << ": " << s.errorText();
        EXPECT_EQ(st.attrUb4(OCI_ATTR_ROW_COUNT), c.rows) << c.sql;
        EXPECT_EQ(target(), c.target) << c.sql;
    }
}

TEST_F(MergeFixture, AFailureUndoesTheWholeStatementOnly)
{
    struct Case {
        const char* sql;
        int error;
    };
    const Case cases[] = {
        // a target row with two source rows
        {"merge into tgt t using (select 1 id, 5 qty from dual union all select 1, 6 from dual) s "
         "on (t.id = s.id) when matched then update set t.qty = s.qty",
         30926},
        // the update ran before the insert failed its check
        {"merge into tgt t using src s on (t.id = s.id) when matched then update set t.qty = s.qty "
         "when not matched then insert values (s.id, s.name, -5)",
         2290},
        {"merge into tgt t using src s on (t.id = s.id) when matched then update set t.qty = -1", 2290},
        {"merge into tgt t using src s on (t.id = s.id) when matched then update set t.name = s.name || 'xxxxx'",
         12899},
        {"merge into tgt t using src s on (t.id = s.id) when matched then update set t.qty = 1000", 1438},
        {"merge into tgt t using (select 7 id from dual union all select 7 from dual) s on (t.id = s.id) "
         "when not matched then insert (id) values (s.id)",
         1},
        {"merge into tgt t using src s on (t.id = s.id) when not matched then insert (name) values (s.name)", 1400},
        {"merge into tgt t using src s on (t.id = s.id) when matched then update set t.qty = s.nope", 904},
        {"merge into tgt t using no_such s on (t.id = s.id) when matched then update set t.qty = 1", 942},
        {"merge into tgt t using src s on (t.id = s.id) when matched then update set t.name = 'x', t.id = s.id + 1",
         38104},
        {"merge into tgt using src on ((tgt.id) = src.id) when matched then update set id = 1", 38104},
        {"merge into tgt t using (select 1 id from src where qty > (select 0)) s on (t.id = s.id) "
         "when matched then update set t.qty = 1",
         923},
        {"merge into tgt t using src s when matched then update set t.qty = 1", 969},
        {"merge tgt t using src s on (t.id = s.id) when matched then update set t.qty = 1", 925},
        {"merge into tgt t using src s on (t.id = s.id) when matched then update t.qty = 1", 905},
        {"merge into tgt t using src s on (t.id = s.id) when not matched then insert (id) (s.id)", 926},
    };
    for (const Case& c : cases) {
        reset();
        s.run("insert into tgt values (9, 'kept', 1)"); // open work before the statement stays
        EXPECT_EQ(s.exec(c.sql), OCI_ERROR) << c.sql;
        EXPECT_EQ(s.errorCode(), c.error) << c.sql << ": " << s.errorText();
        EXPECT_EQ(target(), "1|a|10;2|b|20;3|c|30;9|kept|1") << c.sql;
    }
    reset();
    s.exec(cases[0].sql);
    EXPECT_EQ(s.errorText().rfind("ORA-30926: unable to get a stable set of rows in the source tables", 0), 0u)
        << s.errorText();
    // a later MERGE is not hindered by the one that failed
    s.run("merge into tgt t using src s on (t.id = s.id) when matched then update set t.qty = 5");
    EXPECT_EQ(target(), "1|a|5;2|b|5;3|c|30");
}

TEST_F(MergeFixture, BindsAndArraysEachMergeOnce)
{
    reset();
    Stmt st(s, "merge into tgt t using (select :id id, :q qty from dual) s on (t.id = s.id) "
               "when matched then update set t.qty = s.qty + :q "
               "when not matched then insert (id, qty) values (s.id, s.qty) where s.qty > :q - 1");
    sb4 ids[2] = {1, 8};
    sb4 qs[2] = {3, 4};
    OCIBind* b = nullptr;
    api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":id"), -1, ids, sizeof ids[0], SQLT_INT,
                        nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":q"), -1, qs, sizeof qs[0], SQLT_INT,
                        nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    ASSERT_EQ(st.execute(2), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(st.attrUb4(OCI_ATTR_ROW_COUNT), 2u);
    EXPECT_EQ(target(), "1|a|6;2|b|20;3|c|30;8||4");
    // executed again, the statement finds the row it inserted before
    ids[0] = 8;
    qs[0] = 5;
    ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(st.attrUb4(OCI_ATTR_ROW_COUNT), 1u);
    EXPECT_EQ(target(), "1|a|6;2|b|20;3|c|30;8||10");
}

TEST_F(MergeFixture, BlocksMergeThroughTheSameTranslation)
{
    reset();
    s.run("create table cnt(n number)");
    s.run("declare v number := 7; begin "
          "merge into tgt t using src s on (t.id = s.id) "
          "when matched then update set t.qty = v delete where t.id = 2 "
          "when not matched then insert (id, qty) values (s.id, v + 1); "
          "insert into cnt values (sql%rowcount); end;");
    EXPECT_EQ(rows(s, "select n from cnt"), "4");
    EXPECT_EQ(target(), "1|a|7;3|c|30;4||8;5||8");
    // an unhandled failure undoes the block's MERGE; a handler sees the error
    reset();
    EXPECT_EQ(s.exec("begin merge into tgt t using src s on (t.id = s.id) "
                     "when not matched then insert values (s.id, s.name, -1); end;"),
              OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 2290) << s.errorText();
    s.run("begin merge into tgt t using (select 2 id from dual union all select 2 from dual) s on (t.id = s.id) "
          "when matched then update set t.qty = 0; "
          "exception when others then insert into cnt values (sqlcode); end;");
    EXPECT_EQ(rows(s, "select n from cnt order by n"), "-30926;4");
    EXPECT_EQ(target(), "1|a|10;2|b|20;3|c|30");
}

TEST_F(MergeFixture, ALongMergeAnswersABreak)
{
    reset();
    std::atomic<bool> stop{false};
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (!stop) {
            api().OCIBreak(s.svc, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const sword rc = s.exec("merge into tgt t using (select level id from dual connect by level <= 100000000) s "
                            "on (t.id = s.id) when matched then update set t.qty = 0 "
                            "when not matched then insert (id) values (s.id)");
    stop = true;
    breaker.join();
    EXPECT_EQ(rc, OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1013) << s.errorText();
    EXPECT_EQ(target(), "1|a|10;2|b|20;3|c|30");
    s.run("merge into tgt t using src s on (t.id = s.id) when matched then update set t.qty = 1");
    EXPECT_EQ(target(), "1|a|1;2|b|1;3|c|30");
}

// Blocks run the further statements of a translation as the client does: every INTO of INSERT
// ALL, counted together.
TEST_F(MergeFixture, BlocksRunEveryIntoOfInsertAll)
{
    reset();
    s.run("create table cnt(n number)");
    s.run("begin insert all into tgt (id) values (id + 10) into cnt values (id) select id from src where id < 3; "
          "insert into cnt values (sql%rowcount); end;");
    EXPECT_EQ(rows(s, "select n from cnt order by n"), "1;2;4");
    EXPECT_EQ(target(), "1|a|10;2|b|20;3|c|30;11||;12||");
}
