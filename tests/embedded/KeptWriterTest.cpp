// A session keeps SQLite's write transaction between its statements; another session of the
// process that wants the writer takes it from it. It may do so between two statements only: a
// statement that lost the transaction from under it would run outside the session's
// transaction and miss the rows the session added before it.
#include "OciClient.h"
#include "OtherProcess.h"

#include "Connection.h"
#include "OraError.h"
#include "ScriptRunner.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace octest;

// A script the engine runs alone (so the demo database is built) has no caller that holds the
// session's call lock. Another session asks for the writer while a child row's statement of
// the script is under way, its parent in the kept transaction: it waits for the statement (and
// gives up here, where the statement waits for it in turn), and the child meets its parent.
TEST(KeptWriter, AnotherWriterWaitsForAScriptStatementToEnd)
{
    TestDb db;
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
    s.run("create table p (id number primary key)");
    s.run("create table c (pid number not null references p (id), n number not null)");
    s.run("create table other (n number)");
    s.run("create sequence q");
    s.run("commit");

    setenv("QZDB_LOCK_TIMEOUT_MS", "300", 1);
    qzdb::Connection rival(db.path(), "SCOTT");
    unsetenv("QZDB_LOCK_TIMEOUT_MS");
    qzdb::Connection a(db.path(), "SCOTT");
    bool askNow = false;
    std::string rivalAnswer = "not asked";
    a.setBeforeTransaction([&] {
        if (!askNow)
            return;
        askNow = false;
        std::thread([&] {
            try {
                qzdb::runStatement(rival, "INSERT INTO other VALUES (1)");
                rivalAnswer = "ok";
            } catch (const qzdb::OraException& e) {
                rivalAnswer = e.what();
            }
        }).join();
    });
    qzdb::runStatement(a, "INSERT INTO p (id) VALUES (q.NEXTVAL)");
    askNow = true;
    EXPECT_NO_THROW(qzdb::runStatement(a, "INSERT INTO c (pid, n) VALUES (q.CURRVAL, 1)"));
    EXPECT_EQ(rivalAnswer.substr(0, 9), "ORA-00054");
    qzdb::runStatement(a, "COMMIT");
    EXPECT_EQ(s.scalar("select count(*) from p join c on c.pid = p.id"), "1");
}

// A transaction kept idle stays whole while no one else wants the writer, so that the session's
// next statement replays nothing however long it comes after; a writer of another process that
// waits takes the writer from it all the same.
TEST(KeptWriter, AnIdleTransactionIsGivenUpOnlyToAWriterThatWaits)
{
    TestDb db;
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
    s.run("create table t (n number)");
    s.run("commit");

    OtherProcess other(db.path(), {{"insert into t values (2)", "commit"}}, 60000);
    qzdb::Connection a(db.path(), "SCOTT");
    qzdb::runStatement(a, "INSERT INTO t VALUES (1)");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(a.writerKept());

    EXPECT_TRUE(other.step());
    other.finish();
    EXPECT_FALSE(a.writerKept());
    qzdb::runStatement(a, "COMMIT");
    EXPECT_EQ(s.scalar("select listagg(n, ',') within group (order by n) from t"), "1,2");
}

// DDL begins a transaction of SQLite's of its own, outside the turns of the process's sessions:
// another session's transaction kept idle is given up for it too.
TEST(KeptWriter, DdlOfAnotherSessionGetsTheWriter)
{
    TestDb db;
    Session a, b;
    ASSERT_EQ(a.logon("scott", "tiger", db.path()), OCI_SUCCESS) << a.errorText();
    ASSERT_EQ(b.logon("scott", "tiger", db.path()), OCI_SUCCESS) << b.errorText();
    a.run("create table t (n number)");
    a.run("insert into t values (1)");
    EXPECT_EQ(b.exec("create table u (n number)"), OCI_SUCCESS) << b.errorText();
    EXPECT_EQ(b.exec("insert into u values (2)"), OCI_SUCCESS) << b.errorText();
    a.run("commit");
    b.run("commit");
    EXPECT_EQ(b.scalar("select count(*) from t, u where t.n = 1 and u.n = 2"), "1");
}
