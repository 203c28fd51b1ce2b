// Session pools against the embedded client: reuse of pooled connections,
// the slot limit and its wait, who may borrow which connection, the idle
// sweep, failed reservations, homogeneous client pools, and pools that go
// away while lent out.

#include "OracleSessionPool.h"
#include "EmbeddedDb.h"

#include <atomic>
#include <chrono>
#include <thread>

using qztest::EmbeddedDb;

namespace {

// Fixture for the pool tests. The clock and the wait limit are set through free functions rather
// than on a pool, so a test that changes them affects the pools of later tests until TearDown puts
// them back.
class PoolDb : public EmbeddedDb {
protected:
    void TearDown() override
    {
        // The manual clock captures this fixture. Left installed, it would read clock_ after the
        // fixture is destroyed.
        SetSessionPoolClockForTesting(nullptr);
        SetSessionPoolWaitLimitForTesting(60000);
    }

    // Returns a session that is tied to the pool but not yet logged on. It keeps only a pointer to
    // the pool, so tests declare the pool first and the borrowers are destroyed before it.
    std::unique_ptr<TOracleSession> borrower(TOracleSessionPool& pool, const QString& user = QStringLiteral("scott"),
                                             const QString& password = QStringLiteral("tiger"))
    {
        auto s = session(user, password);
        s->SetPool(&pool);
        return s;
    }

    // Asks the server instead of reading the session's logon name, so the answer shows whose
    // connection was really lent. The session must be logged on.
    static QString currentUser(TOracleSession& s)
    {
        TOracleQuery q;
        q.SetSession(&s);
        q.SQL().Add(QStringLiteral("select user from dual"));
        q.Execute();
        return q.FieldAsString(0);
    }

    // A clock the test moves by hand.
    void useManualClock()
    {
        SetSessionPoolClockForTesting([this] { return clock_.load(); });
    }
    // Atomic because the thread test moves it from two workers while the pool reads it.
    std::atomic<double> clock_{1000};
};

const char* typeName(TSessionPoolType t) { return t == ptOracle ? "ptOracle" : "ptDefault"; }

} // namespace

TEST_F(PoolDb, ReleasedConnectionIsLentAgainWithItsWork)
{
    struct Case {
        TSessionPoolType type;
        bool statementCache;
    } cases[] = {{ptDefault, false}, {ptOracle, false}, {ptOracle, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(typeName(c.type));
        TOracleSessionPool pool;
        pool.PoolType = c.type;
        pool.StatementCache = c.statementCache;
        pool.LogonUsername = QStringLiteral("scott");
        pool.LogonPassword = QStringLiteral("tiger");
        pool.LogonDatabase = path_;
        QStringList events;
        int opened = 0;
        pool.OnOpen = [&](TOracleSessionPool*) { ++opened; };
        pool.AfterReserve = [&](TOracleSessionPool*, TOracleSession*) { events << QStringLiteral("reserve"); };
        pool.AfterConnect = [&](TOracleSessionPool*, TOracleSession*) { events << QStringLiteral("connect"); };
        pool.BeforeRelease = [&](TOracleSessionPool*, TOracleSession*) { events << QStringLiteral("release"); };

        auto first = borrower(pool);
        // Setting a pool is enough to switch the session to internal pooling.
        EXPECT_EQ(first->Pooling(), spInternal);
        first->LogOn();
        ASSERT_TRUE(first->Connected());
        EXPECT_TRUE(first->Shared());
        EXPECT_EQ(first->StatementCacheInUse(), c.statementCache);
        EXPECT_EQ(opened, 1);
        // Both sides are bools: the name must be empty for ptDefault and filled for ptOracle.
        EXPECT_EQ(pool.PoolName().isEmpty(), c.type != ptOracle);
        // The index comes from the address of c, so the loop variable has to stay a reference. All
        // cases share one database, and the names w0, w1 and w2 keep their tables apart.
        const QString table = QStringLiteral("w%1").arg(int(&c - cases));
        first->ExecSQL(QStringLiteral("create table %1 (n number)").arg(table), false);
        first->ExecSQL(QStringLiteral("insert into %1 values (7)").arg(table), false);
        first->LogOff();
        EXPECT_FALSE(first->Connected());
        EXPECT_FALSE(first->Shared());
        EXPECT_EQ(pool.EntryCount(), 1);
        EXPECT_EQ(pool.ReservedCount(), 0);

        // The second borrower gets the same connection: the uncommitted row
        // of the first is there.
        auto second = borrower(pool);
        second->LogOn();
        TOracleQuery q;
        q.SetSession(second.get());
        q.SQL().Add(QStringLiteral("select n from ") + table);
        q.Execute();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.FieldAsInteger(0), 7);
        EXPECT_EQ(pool.EntryCount(), 1);
        second->LogOff();
        // The second logon adds a reserve but no connect, because AfterConnect fires only when a
        // connection is really made.
        EXPECT_EQ(events, (QStringList{"reserve", "connect", "release", "reserve", "release"}));
        EXPECT_EQ(opened, 1);
    }
}

TEST_F(PoolDb, MaxMakesTheNextLogonWaitForARelease)
{
    TOracleSessionPool pool;
    pool.Max = 2;
    auto a = borrower(pool), b = borrower(pool), c = borrower(pool);
    a->LogOn();
    b->LogOn();
    std::atomic<bool> done{false};
    // Both slots are taken, so this logon blocks and needs a thread of its own.
    std::thread third([&] {
        c->LogOn();
        done = true;
    });
    // Gives the thread time to reach the wait. A slow start cannot fail the check below, it only
    // makes it prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(done);
    a->LogOff();
    third.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(c->Connected());
    // The third session took over the entry that the first gave back. A count of 3 would mean the
    // pool had grown past Max.
    EXPECT_EQ(pool.EntryCount(), 2);
    EXPECT_EQ(pool.ReservedCount(), 2);
}

TEST_F(PoolDb, WaitForASlotIsBoundedAndMaxZeroNeverWaits)
{
    // Shortened so that the logon that is bound to fail does so quickly.
    SetSessionPoolWaitLimitForTesting(100);
    TOracleSessionPool pool;
    pool.Max = 1;
    auto a = borrower(pool), b = borrower(pool);
    a->LogOn();
    // Only this thread could free the slot: the logon fails instead of
    // hanging.
    try {
        b->LogOn();
        FAIL() << "logon did not fail";
    } catch (const EOracleError&) {
        // This handler has to stand before the one for Exception, so that a server error is told
        // apart from the pool's own timeout.
        FAIL() << "not an Oracle error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("TOracleSessionPool: no free session within")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(b->Connected());

    // The limit is lifted on a pool in use: the first session still holds its slot, and with the
    // two new ones that makes 3 reserved. The failed logon counts for nothing.
    pool.Max = 0;
    auto c = borrower(pool), d = borrower(pool);
    c->LogOn();
    d->LogOn();
    EXPECT_TRUE(c->Connected() && d->Connected());
    EXPECT_EQ(pool.ReservedCount(), 3);
}

TEST_F(PoolDb, ConnectionsAreLentOnlyForTheSameLogon)
{
    addUser("ADAMS", "secret");
    for (TSessionPoolType type : {ptDefault, ptOracle}) {
        SCOPED_TRACE(typeName(type));
        TOracleSessionPool pool;
        pool.PoolType = type;
        pool.LogonDatabase = path_;
        int connects = 0;
        pool.AfterConnect = [&](TOracleSessionPool*, TOracleSession*) { ++connects; };
        {
            // The block leaves one idle connection of scott behind, which the next two logons
            // could wrongly be given.
            auto scott = borrower(pool);
            scott->LogOn();
            scott->LogOff();
        }
        auto adams = borrower(pool, QStringLiteral("adams"), QStringLiteral("secret"));
        adams->LogOn();
        EXPECT_EQ(currentUser(*adams), QStringLiteral("ADAMS"));
        // One connect for scott and one for adams: the idle entry was passed over although it was
        // free.
        EXPECT_EQ(connects, 2);
        adams->LogOff();

        // The idle connection of scott is not lent for a wrong password.
        auto intruder = borrower(pool, QStringLiteral("scott"), QStringLiteral("wrong"));
        try {
            intruder->LogOn();
            FAIL() << "logon with a wrong password succeeded";
        } catch (const EOracleError& e) {
            // ORA-01017 is the server's answer to an invalid user name or password, so the logon
            // was really tried there.
            EXPECT_EQ(e.ErrorCode, 1017);
        }
        EXPECT_FALSE(intruder->Connected());
        EXPECT_FALSE(intruder->Shared());
        // The failed reservation left no entry behind.
        EXPECT_EQ(pool.EntryCount(), 2);
        EXPECT_EQ(pool.ReservedCount(), 0);
    }
}

TEST_F(PoolDb, IdleEntriesShrinkToMin)
{
    // With Min 1 and two entries idle for 61 against a TimeOut of 60, one remains. After only 30
    // both stay. With TimeOut 0 the surplus entry goes without any time passing.
    struct Case {
        int timeOut;
        double idleFor;
        bool releaseLast; // the sweep at a release rather than a reservation
        int entriesAfter;
    } cases[] = {
        {60, 61, false, 1}, {60, 61, true, 1}, {60, 30, false, 2}, {0, 0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeOut);
        SCOPED_TRACE(c.idleFor);
        useManualClock();
        TOracleSessionPool pool;
        pool.Min = 1;
        pool.TimeOut = c.timeOut;
        auto a = borrower(pool), b = borrower(pool), other = borrower(pool);
        a->LogOn();
        b->LogOn();
        // Has to happen while the other two are still connected. Later it would take one of their
        // idle entries and there would be no third.
        if (c.releaseLast)
            other->LogOn();
        a->LogOff();
        b->LogOff();
        clock_ = clock_ + c.idleFor;
        if (c.releaseLast) {
            other->LogOff();
            // Three entries: the two idle ones go, the fresh one stays.
            EXPECT_EQ(pool.EntryCount(), c.entriesAfter);
        } else {
            // With TimeOut 0 the two releases have already trimmed the pool, so the count is
            // checked without another reservation.
            if (c.timeOut > 0) {
                other->LogOn();
                // The reservation took one idle entry; the other is swept.
                EXPECT_EQ(pool.ReservedCount(), 1);
                other->LogOff();
            }
            EXPECT_EQ(pool.EntryCount(), c.entriesAfter);
        }
    }
}

TEST_F(PoolDb, HomogeneousClientPoolLendsItsOwnUser)
{
    TOracleSessionPool pool;
    pool.PoolType = ptOracle;
    pool.Homogeneous = true;
    pool.LogonUsername = QStringLiteral("scott");
    pool.LogonPassword = QStringLiteral("tiger");
    pool.LogonDatabase = path_;
    auto s = borrower(pool, QString(), QString());
    // Clears the session's own database too, so that user, password and database can only come
    // from the pool.
    s->SetLogonDatabase(QString());
    s->LogOn();
    EXPECT_EQ(s->LogonUsername(), QStringLiteral("scott"));
    EXPECT_EQ(s->LogonDatabase(), path_);
    EXPECT_EQ(currentUser(*s), QStringLiteral("SCOTT"));
}

TEST_F(PoolDb, PoolThatGoesAwayDetachesItsBorrowers)
{
    // Held by pointer so that the pool can be destroyed while its borrower is alive and connected.
    auto pool = std::make_unique<TOracleSessionPool>();
    auto s = borrower(*pool);
    s->LogOn();
    try {
        // The refused change must leave the session on its pool, since the rest of the test needs
        // it still lent out when the pool goes.
        s->SetPool(nullptr);
        FAIL() << "pool changed while connected";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot change Pool property when connected"));
    }
    pool.reset();
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(s->Pool(), nullptr);
    EXPECT_EQ(s->Pooling(), spInternal);
    // The connection itself is closed, not merely taken away from the session.
    EXPECT_EQ(ConnectedSessionCount(), 0);
}

TEST_F(PoolDb, SessionWithoutPoolUsesTheDefaultPool)
{
    // Installed before the logon so that the entry's times and the later sweep are measured on the
    // same clock.
    useManualClock();
    TOracleSessionPool* pool = DefaultSessionPool();
    ASSERT_NE(pool, nullptr);
    // The default pool outlives a single test, so the logon is checked against the count found
    // here.
    const int before = pool->EntryCount();
    auto s = session();
    s->SetPooling(spInternal);
    s->LogOn();
    EXPECT_TRUE(s->Shared());
    EXPECT_EQ(pool->EntryCount(), before + 1);
    s->LogOff();
    // Let the default pool drop what this test made: its database goes with
    // the test.
    pool->TimeOut = 1;
    clock_ = clock_ + 10;
    // The session is already logged off and has nothing to give back. The call is made for its
    // sweep, which finds the entry idle for 10 against a TimeOut of 1.
    pool->ReleaseSession(s.get());
    pool->TimeOut = 0;
    EXPECT_EQ(pool->EntryCount(), 0);
}

TEST_F(PoolDb, ReleaseSessionDetachesTheBorrower)
{
    TOracleSessionPool pool;
    int releases = 0;
    pool.BeforeRelease = [&](TOracleSessionPool*, TOracleSession*) { ++releases; };
    auto s = borrower(pool);
    s->LogOn();
    // The release starts from the pool instead of LogOff, yet the session ends up logged off and
    // BeforeRelease fires once.
    EXPECT_TRUE(pool.ReleaseSession(s.get()));
    EXPECT_FALSE(s->Connected());
    EXPECT_FALSE(s->Shared());
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(pool.ReservedCount(), 0);
    // A session that holds no entry, or a null one, gives false rather than an error.
    EXPECT_FALSE(pool.ReleaseSession(s.get()));
    EXPECT_FALSE(pool.ReleaseSession(nullptr));
    // The entry is lent again.
    s->LogOn();
    EXPECT_EQ(pool.EntryCount(), 1);
    EXPECT_EQ(pool.ReservedCount(), 1);
}

TEST_F(PoolDb, LostPooledConnectionIsReplacedAtTheNextReservation)
{
    for (TSessionPoolType type : {ptDefault, ptOracle}) {
        SCOPED_TRACE(typeName(type));
        TOracleSessionPool pool;
        pool.PoolType = type;
        pool.LogonDatabase = path_;
        int connects = 0;
        pool.AfterConnect = [&](TOracleSessionPool*, TOracleSession*) { ++connects; };
        auto s = borrower(pool);
        s->LogOn();
        s->LogOff();
        {
            // The connection test of the idle entry finds it dead.
            // (A rule that differs from the last one restarts the count.)
            qztest::ScopedEnv fault("QZDB_FAULT", type == ptOracle ? "ORA=3114,NTH=1,CALL=OCIStmtExecute"
                                                                   : "ORA=3113,NTH=1,CALL=OCIStmtExecute");
            // The borrower sees no error: the pool meets the failure in its own test statement and
            // connects anew. The fault is set for this logon only, so the query below runs
            // undisturbed.
            s->LogOn();
        }
        EXPECT_EQ(connects, 2);
        // The new connection takes the place of the dead one instead of adding an entry.
        EXPECT_EQ(pool.EntryCount(), 1);
        EXPECT_EQ(currentUser(*s), QStringLiteral("SCOTT"));
        s->LogOff();
    }
}

TEST_F(PoolDb, ThreadSafeBorrowersTakeTurnsOnOneSlot)
{
    // Releases and sweeps on one thread while the other waits for the slot:
    // the client lock and the pool's locks must not catch each other.
    useManualClock();
    TOracleSessionPool pool;
    pool.Max = 1;
    pool.TimeOut = 1;
    std::atomic<int> failures{0};
    auto worker = [&] {
        auto s = borrower(pool);
        s->SetThreadSafe(true);
        for (int i = 0; i < 15; ++i) {
            // An exception that left the thread function would end the whole program, so failures
            // are counted and checked after the joins.
            try {
                s->LogOn();
                // Moves past the TimeOut of 1 on every round, so sweeps find overdue entries. Max
                // 1 lets only the current holder get here, so the separate read and write lose no
                // step.
                clock_ = clock_ + 2;
                s->LogOff();
            } catch (...) {
                ++failures;
            }
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(pool.ReservedCount(), 0);
    // Zero or one, depending on whether the last sweep took the idle entry.
    EXPECT_LE(pool.EntryCount(), 1);
}
