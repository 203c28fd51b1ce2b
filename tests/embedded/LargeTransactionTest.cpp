// A statement of a large transaction costs what the statement itself does: the session's
// earlier changes are not written into the database again for every statement.
#include "OciClient.h"

#include "Connection.h"

#include <sqlite3.h>

#include <mutex>
#include <string>

using namespace octest;

TEST(LargeTransaction, AStatementWritesOnlyTheRowsItChanges)
{
    TestDb db;
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
    s.run("create table t (id number primary key, n number)");
    for (int i = 1; i <= 40; ++i)
        s.run("insert into t values (" + std::to_string(i) + ", 0)");
    s.run("commit");
    {
        qzdb::Connection conn(db.path(), "SCOTT");
        // one long call: nothing else takes the session's write transaction meanwhile
        std::lock_guard<std::recursive_mutex> call(conn.callMutex());
        for (int i = 1; i <= 40; ++i) {
            const int before = sqlite3_total_changes(conn.db());
            conn.savepoint("EDIT"); // as a data set posts: a savepoint and an update a cycle
            conn.changing([&] { conn.execUser("UPDATE T SET N = N + 1 WHERE ID = " + std::to_string(i)); });
            EXPECT_EQ(sqlite3_total_changes(conn.db()) - before, 1) << "statement " << i;
        }
        // a rollback to the savepoint undoes the last change only
        conn.rollbackTo("EDIT");
        conn.changing([&] { conn.execUser("UPDATE T SET N = 5 WHERE ID = 1"); });
        conn.commit();
    }
    EXPECT_EQ(s.scalar("select sum(n) from t"), "43");
    EXPECT_EQ(s.scalar("select n from t where id = 40"), "0");
}
