// Two sessions of one database as Oracle has them: readers see committed rows only and never
// wait; writers lock only the rows they change or select FOR UPDATE; NOWAIT answers ORA-00054
// at once; locks end at commit, rollback and rollback to a savepoint taken before them; two
// sessions change different rows of one table at the same time; NEXTVAL is never rolled back.
#include "OciClient.h"
#include "OtherProcess.h"
#include "OciRows.h"

#include "RowLocks.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace octest;

namespace {

struct RowLocks : ::testing::Test {
    TestDb db;
    Session a, b;
    void SetUp() override
    {
        setenv("QZDB_LOCK_TIMEOUT_MS", "300", 1);
        ASSERT_EQ(a.logon("scott", "tiger", db.path()), OCI_SUCCESS) << a.errorText();
        ASSERT_EQ(b.logon("scott", "tiger", db.path()), OCI_SUCCESS) << b.errorText();
        unsetenv("QZDB_LOCK_TIMEOUT_MS");
        a.run("create table t (id number primary key, name varchar2(20), n number)");
        a.run("insert into t values (1, 'one', 10)");
        a.run("insert into t values (2, 'two', 20)");
        a.run("create table u (id number)");
        a.run("commit");
    }

    // Runs a statement with text binds; "ok" or "ORA-nnnnn", and the binds as they are after it.
    std::string exec(Session& s, const std::string& sql, std::map<std::string, std::string>& binds)
    {
        Stmt st(s, sql);
        struct Buf {
            char data[200] = {};
            sb2 ind = 0;
        };
        std::map<std::string, Buf> bufs;
        for (auto& [name, value] : binds) {
            Buf& buf = bufs[name];
            std::snprintf(buf.data, sizeof buf.data, "%s", value.c_str());
            buf.ind = value.empty() ? -1 : 0;
            OCIBind* h = nullptr;
            api().OCIBindByName(st.h, &h, s.err, reinterpret_cast<const OraText*>(name.c_str()), -1, buf.data,
                                sizeof buf.data, SQLT_STR, &buf.ind, nullptr, nullptr, 0, nullptr, 0);
        }
        const sword rc = st.execute(st.attrUb2(OCI_ATTR_STMT_TYPE) == OCI_STMT_SELECT ? 0 : 1);
        for (auto& [name, value] : binds)
            value = bufs[name].ind == -1 ? std::string() : std::string(bufs[name].data);
        if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
            return code(s);
        return "ok";
    }
    std::string exec(Session& s, const std::string& sql)
    {
        std::map<std::string, std::string> none;
        return exec(s, sql, none);
    }
    static std::string code(Session& s)
    {
        char c[16];
        std::snprintf(c, sizeof c, "ORA-%05d", s.errorCode());
        return c;
    }
};

const char* const kLockRow1 = "select * from t where id = 1 for update nowait";

} // namespace

TEST_F(RowLocks, ForUpdateNowaitMeetsAnotherSessionsLockAtOnce)
{
    ASSERT_EQ(exec(a, "select name from t where id = 1 for update"), "ok");
    // a keeps its transaction open while b asks: the answer comes without a's help
    EXPECT_EQ(exec(b, kLockRow1), "ORA-00054");
    EXPECT_NE(b.errorText().find("resource busy and acquire with NOWAIT specified"), std::string::npos);
    EXPECT_EQ(exec(b, "select * from t where id = 1 for update wait 0"), "ORA-30006");
    EXPECT_EQ(exec(b, "select * from t where id = 2 for update nowait"), "ok");
    // readers never wait
    EXPECT_EQ(rows(b, "select name from t order by id"), "one;two");
    // the shapes the data set sends: by rowid, and with the columns of OF
    std::map<std::string, std::string> r{{":r", ""}};
    ASSERT_EQ(exec(a, "begin select rowid into :r from t where id = 1; end;", r), "ok");
    std::map<std::string, std::string> byRowid{{":norq__rowid", r[":r"]}};
    EXPECT_EQ(exec(b, "select * from t where rowid = :norq__rowid\nfor update nowait", byRowid), "ORA-00054");
    EXPECT_EQ(exec(b, "select t.id, t.name from t\nwhere (t.n > 0)\nand\n(t.rowid = :norq__rowid)\n"
                      "for update of t.name nowait",
                   byRowid),
              "ORA-00054");
    // the columns of the result are the query's own
    EXPECT_EQ(rows(a, "select id, name from t where id = 1 for update nowait"), "1|one");
    EXPECT_EQ(columnNames(a, "select * from t where id = 1 for update"), "ID|NAME|N");
    a.run("commit");
    EXPECT_EQ(exec(b, kLockRow1), "ok");
}

TEST_F(RowLocks, LocksEndAtCommitRollbackAndRollbackToAnEarlierSavepoint)
{
    struct Case {
        const char* what;
        std::vector<const char*> steps; // of session a, after which b asks for row 1
        const char* answer;
    } cases[] = {
        {"commit", {"update t set n = 11 where id = 1", "commit"}, "ok"},
        {"rollback", {"select * from t where id = 1 for update", "rollback"}, "ok"},
        {"savepoint before", {"savepoint s1", "update t set n = 12 where id = 1", "rollback to savepoint s1"}, "ok"},
        {"savepoint after",
         {"update t set n = 12 where id = 1", "savepoint s2", "update t set n = 13 where id = 2",
          "rollback to s2"},
         "ORA-00054"},
        {"a block's savepoint",
         {"begin savepoint s3; update t set n = 14 where id = 1; end;", "begin rollback to s3; end;"},
         "ok"},
        {"a failed statement", {"update t set id = 2 where id = 1"}, "ok"},
    };
    for (const Case& c : cases) {
        for (const char* step : c.steps)
            exec(a, step);
        EXPECT_EQ(exec(b, kLockRow1), c.answer) << c.what;
        // what is rolled back is gone, what is committed stays
        b.run("rollback");
        a.run("rollback");
    }
    EXPECT_EQ(rows(b, "select n from t order by id"), "11;20");
}

TEST_F(RowLocks, WritersLockTheRowsTheyChangeAndNoOthers)
{
    a.run("update t set n = n + 1 where id = 1");
    // b changes another row, another table and inserts, all at once
    EXPECT_EQ(exec(b, "update t set n = n + 1 where id = 2"), "ok");
    EXPECT_EQ(exec(b, "insert into t values (3, 'three', 30)"), "ok");
    EXPECT_EQ(exec(b, "insert into u values (1)"), "ok");
    EXPECT_EQ(exec(a, "insert into t values (4, 'four', 40)"), "ok");
    // the same row waits for a, and gives up after the lock timeout
    EXPECT_EQ(exec(b, "update t set n = 0 where id = 1"), "ORA-00054");
    EXPECT_EQ(exec(b, "delete from t where id = 1"), "ORA-00054");
    EXPECT_EQ(exec(b, "begin update t set name = 'x' where n = 11; end;"), "ok"); // b sees n = 10 there
    // neither sees the other's work before it is committed
    EXPECT_EQ(rows(a, "select id, n from t order by id"), "1|11;2|20;4|40");
    EXPECT_EQ(rows(b, "select id, n from t order by id"), "1|10;2|21;3|30");
    EXPECT_EQ(rows(a, "select count(*) from u"), "0");
    a.run("commit");
    b.run("commit");
    EXPECT_EQ(rows(a, "select id, n from t order by id"), "1|11;2|21;3|30;4|40");
    // new rows got rowids of their own
    EXPECT_EQ(rows(a, "select count(distinct rowid) from t"), "4");
}

TEST_F(RowLocks, AWaitingWriterGoesOnWithTheCommittedRow)
{
    // b waits for row 1 as long as a needs (the timeout of this session is long enough)
    Session c;
    setenv("QZDB_LOCK_TIMEOUT_MS", "60000", 1);
    ASSERT_EQ(c.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    unsetenv("QZDB_LOCK_TIMEOUT_MS");
    a.run("update t set n = n + 5 where id = 1");
    std::atomic<bool> done{false};
    std::string answer;
    std::thread waiter([&] {
        answer = exec(c, "update t set n = n * 2 where id = 1");
        done = true;
    });
    // a goes on working while c waits: c holds no writer of SQLite meanwhile
    EXPECT_EQ(exec(a, "update t set n = n + 1 where id = 2"), "ok");
    EXPECT_FALSE(done);
    a.run("commit");
    waiter.join();
    EXPECT_EQ(answer, "ok");
    c.run("commit");
    EXPECT_EQ(rows(b, "select n from t order by id"), "30;21");
}

TEST_F(RowLocks, TwoSessionsWaitingForEachOtherIsADeadlock)
{
    // two sessions that would wait for a minute: one of them is told of the deadlock at once
    Session c, d;
    setenv("QZDB_LOCK_TIMEOUT_MS", "60000", 1);
    ASSERT_EQ(c.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    ASSERT_EQ(d.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    unsetenv("QZDB_LOCK_TIMEOUT_MS");
    c.run("update t set n = 1 where id = 1");
    d.run("update t set n = 2 where id = 2");
    std::string answers[2];
    auto cross = [&](Session& s, const char* sql, std::string& answer) {
        answer = exec(s, sql);
        // the statement is undone, the transaction not: its end lets the other go on
        s.run(answer == "ok" ? "commit" : "rollback");
    };
    std::thread one([&] { cross(c, "update t set n = 1 where id = 2", answers[0]); });
    std::thread two([&] { cross(d, "update t set n = 2 where id = 1", answers[1]); });
    one.join();
    two.join();
    EXPECT_TRUE((answers[0] == "ok" && answers[1] == "ORA-00060") || (answers[0] == "ORA-00060" && answers[1] == "ok"))
        << answers[0] << " " << answers[1];
    const std::string n = answers[0] == "ok" ? "1;1" : "2;2";
    EXPECT_EQ(rows(b, "select n from t order by id"), n);
}

TEST(RowLockWaits, OnlyTheSessionThatClosesTheCircleIsToldOfTheDeadlock)
{
    TestDb db;
    auto locks = qzdb::RowLocks::of(db.path());
    const int64_t one = locks->newSession(), two = locks->newSession(), three = locks->newSession();
    EXPECT_FALSE(locks->wait(one, two));
    EXPECT_TRUE(locks->wait(two, one));
    // one looks again while two unwinds: it goes on waiting
    EXPECT_FALSE(locks->wait(one, two));
    locks->stopWaiting(two);
    EXPECT_FALSE(locks->wait(one, two));
    // a circle of three
    EXPECT_FALSE(locks->wait(two, three));
    EXPECT_TRUE(locks->wait(three, one));
    EXPECT_FALSE(locks->wait(one, two));
    EXPECT_FALSE(locks->wait(two, three));
}

TEST_F(RowLocks, AnotherProcessHoldsItsLocksUntilItEnds)
{
    // a process that locks a row and is killed while it holds it
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        Session other;
        const char ok = other.logon("scott", "tiger", db.path()) == OCI_SUCCESS &&
                                other.exec("update t set n = 0 where id = 1") == OCI_SUCCESS
                            ? 'y'
                            : 'n';
        if (write(ready[1], &ok, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    EXPECT_EQ(exec(b, kLockRow1), "ORA-00054");
    EXPECT_EQ(exec(b, "select * from t where id = 2 for update nowait"), "ok");
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(exec(b, kLockRow1), "ok");
    EXPECT_EQ(rows(b, "select n from t where id = 1"), "10");
}

TEST_F(RowLocks, AnotherProcessWritesWhileThisOneSitsOnItsChanges)
{
    OtherProcess other(db.path(), {{"update t set n = 22 where id = 2", "commit"}}, 60000);
    // a changes a row and does nothing more; the other process changes another row and commits
    EXPECT_EQ(exec(a, "update t set n = 11 where id = 1"), "ok");
    EXPECT_TRUE(other.step());
    other.finish();
    EXPECT_EQ(rows(b, "select n from t order by id"), "10;22");
    a.run("commit");
    EXPECT_EQ(rows(b, "select n from t order by id"), "11;22");
}

TEST_F(RowLocks, ASessionReadsItsOwnChangesAndItsRowidsStay)
{
    std::map<std::string, std::string> r{{":r", ""}};
    ASSERT_EQ(exec(a, "insert into t values (5, 'five', 50) returning rowid into :r", r), "ok");
    // another session inserts into the table and commits meanwhile
    b.run("insert into t values (6, 'six', 60)");
    b.run("commit");
    std::map<std::string, std::string> byRowid{{":norq__rowid", r[":r"]}};
    Stmt st(a, "select name from t where rowid = :norq__rowid");
    char name[40] = {};
    OCIBind* bind = nullptr;
    api().OCIBindByName(st.h, &bind, a.err, reinterpret_cast<const OraText*>(":norq__rowid"), -1,
                        byRowid[":norq__rowid"].data(), static_cast<sb4>(byRowid[":norq__rowid"].size() + 1), SQLT_STR,
                        nullptr, nullptr, nullptr, 0, nullptr, 0);
    OCIDefine* d = nullptr;
    api().OCIDefineByPos(st.h, &d, a.err, 1, name, sizeof name, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    ASSERT_EQ(st.execute(1), OCI_SUCCESS) << a.errorText();
    EXPECT_STREQ(name, "five");
    // joins, counts and views read the session's changes too (the DDL commits a's row)
    a.run("create view tv as select id, name from t");
    a.run("update t set name = 'ONE' where id = 1");
    a.run("delete from t where id = 2");
    EXPECT_EQ(rows(a, "select count(*) from t"), "3");
    EXPECT_EQ(rows(a, "select name from tv order by id"), "ONE;five;six");
    EXPECT_EQ(rows(a, "select x.name from t x, t y where x.id = y.id and y.id < 3"), "ONE");
    EXPECT_EQ(rows(b, "select name from tv order by id"), "one;two;five;six");
}

TEST_F(RowLocks, NextvalIsNeverRolledBack)
{
    db.addUser("other", "pw");
    a.run("create sequence s");
    a.run("grant select on s to other");
    EXPECT_EQ(rows(a, "select s.currval from dual"), "ORA-08002");
    EXPECT_EQ(rows(a, "select s.nextval from dual"), "1");
    a.run("insert into u values (s.nextval)");
    a.run("rollback");
    EXPECT_EQ(rows(a, "select s.nextval from dual"), "3");
    // another session (and the schema's name before the sequence's) takes the next one
    EXPECT_EQ(rows(b, "select s.currval from dual"), "ORA-08002");
    EXPECT_EQ(rows(b, "select scott.s.nextval from dual"), "4");
    EXPECT_EQ(rows(a, "select s.currval from dual"), "3");
    Session o;
    ASSERT_EQ(o.logon("other", "pw", db.path()), OCI_SUCCESS);
    EXPECT_EQ(rows(o, "select scott.s.nextval from dual"), "5");
    // the dictionary's next value once a session that took one commits
    a.run("commit");
    EXPECT_EQ(rows(b, "select last_number from user_sequences where sequence_name = 'S'"), "6");
    // a sequence made again starts again
    a.run("drop sequence s");
    a.run("create sequence s start with 100");
    EXPECT_EQ(rows(b, "select s.nextval from dual"), "100");
}
