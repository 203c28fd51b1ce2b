// The data dictionary views are made when a statement first names one. They must be there for
// every statement that names one, whatever the session's transaction did before and after:
// SQLite's rollback takes views made inside its write transaction with it, and the engine
// keeps that transaction open between statements.
#include "OciRows.h"

#include <string>

using namespace octest;

namespace {

struct DictionaryViews : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table t (n number)");
        s.run("commit");
    }
    // The query through one handle, run, then `between`, then run again: its rows each time.
    std::string twice(const std::string& sql, const std::string& between)
    {
        Stmt st(s, sql);
        const std::string first = rows(st);
        s.run(between);
        return first + " / " + rows(st);
    }
};

} // namespace

// A view first named in a session whose writer is kept (the session changed rows), the
// transaction rolled back, then the view named again: by a new statement, by the same handle
// run again, through SYS.
TEST_F(DictionaryViews, ViewsOutliveTheRollbackOfTheTransactionTheyWereFirstNamedIn)
{
    s.run("insert into t values (1)");
    EXPECT_EQ(s.scalar("select count(*) from user_tables where table_name = 'T'"), "1");
    s.run("rollback");
    EXPECT_EQ(s.scalar("select count(*) from user_tables where table_name = 'T'"), "1");
    EXPECT_EQ(s.scalar("select count(*) from sys.all_tables where table_name = 'T'"), "1");
    s.run("insert into t values (2)");
    EXPECT_EQ(twice("select count(*) from all_tab_columns where table_name = 'T'", "rollback"), "1 / 1");
    EXPECT_EQ(s.scalar("select count(*) from t"), "0");
}

// A block names a view while its own changes hold SQLite's transaction open; the block's work
// is rolled back afterwards, and plain statements name views again.
TEST_F(DictionaryViews, ViewsFirstNamedInsideABlockStayForLaterStatements)
{
    s.run("begin insert into t values (1); insert into t select count(*) from user_tables; end;");
    EXPECT_EQ(s.scalar("select max(n) from t"), "1");
    EXPECT_EQ(twice("select count(*) from user_objects where object_name = 'T'", "rollback"), "1 / 1");
    EXPECT_EQ(s.scalar("select count(*) from t"), "0");
}

// The views first made inside a block's transaction, which is rolled back: the same block, run
// again, finds them, and so do later statements.
TEST_F(DictionaryViews, ABlockRunAgainAfterTheRollbackOfItsFirstRunFindsTheViews)
{
    const std::string block = "begin insert into t values (5); insert into t select count(*) from dba_tables; end;";
    s.run(block);
    s.run("rollback");
    s.run(block);
    EXPECT_EQ(s.scalar("select min(n) || ',' || max(n) from t"), "1,5");
    s.run("rollback");
    EXPECT_EQ(s.scalar("select count(*) from all_objects where object_name = 'T'"), "1");
}
