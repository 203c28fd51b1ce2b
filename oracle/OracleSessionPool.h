#pragma once
// A set of connected sessions that TOracleSession objects borrow instead of
// opening a connection of their own. A session whose Pooling is spInternal
// reserves a pooled connection when it logs on (from its Pool, or from the
// library's DefaultSessionPool when it has none) and gives it back when it
// logs off; while reserved it shares the pooled connection's handles.
//
// A pool of type ptDefault holds connections of its own, one session per
// entry, logged on with the borrower's logon data. A pool of type ptOracle
// draws its connections from a client session pool (client level 9.2; an
// older client falls back to ptDefault).
//
// Locks: reservations are serialised by the pool lock, which is held while a
// reservation waits for a free slot; releases take only the entry list's
// lock, so a release on another thread frees the slot the reservation waits
// for. Both are re-entrant, so the pool's own routines nest freely.

#include "OracleCI.h"
#include "ThreadList.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class TOracleSession;
class TOracleSessionPool;

enum TSessionPoolType { ptDefault, ptOracle };

using TSessionPoolEvent = std::function<void(TOracleSessionPool* sender)>;
using TSessionPoolSessionEvent = std::function<void(TOracleSessionPool* sender, TOracleSession* session)>;

// One pooled connection: the pool's own session that holds it, and the
// session that has borrowed it.
class TOracleSessionPoolEntry {
public:
    explicit TOracleSessionPoolEntry(TOracleSessionPool* pool) : Pool(pool) {}
    TOracleSessionPoolEntry(const TOracleSessionPoolEntry&) = delete;
    TOracleSessionPoolEntry& operator=(const TOracleSessionPoolEntry&) = delete;

    TOracleSessionPool* Pool;
    TOracleSession* Session = nullptr;    // owned; holds the connection
    TOracleSession* ReservedBy = nullptr; // the borrower; none when free
    double ReleaseTime = 0;               // seconds on the pool clock
    OCISvcCtx* ClientSession = nullptr;   // ptOracle: the client pool's session
};

class TOracleSessionPool : public QObject {
public:
    explicit TOracleSessionPool(QObject* owner = nullptr);
    ~TOracleSessionPool() override;
    TOracleSessionPool(const TOracleSessionPool&) = delete;
    TOracleSessionPool& operator=(const TOracleSessionPool&) = delete;

    // ---- published properties
    // Most entries reserved at once; below 1 no limit.
    int32_t Max = 0;
    // Entries kept when idle entries are dropped.
    int32_t Min = 0;
    // Seconds an unreserved entry may stay unused; 0 or less: no sweep.
    int32_t TimeOut = 0;
    TSessionPoolType PoolType = ptDefault;
    QString LogonUsername;
    QString LogonPassword;
    QString LogonDatabase;
    // The name the client gave the client session pool.
    QString PoolName() const { return poolName_; }
    bool Homogeneous = false;
    bool StatementCache = false;

    TSessionPoolEvent OnOpen;
    TSessionPoolEvent OnClose;
    TSessionPoolSessionEvent AfterReserve;
    TSessionPoolSessionEvent AfterConnect;
    TSessionPoolSessionEvent BeforeRelease;

    // ---- operations
    // Gives the session a pooled connection; true when a new connection had
    // to be made.
    bool ReserveSession(TOracleSession* session);
    // Returns the connection the session reserved; true when it had one.
    bool ReleaseSession(TOracleSession* session);

    // ---- state
    bool Opened() const { return open_; }
    // The pool type in force: the property until the pool opens, then the
    // one it opened with.
    TSessionPoolType OpenedPoolType() const { return open_ ? openType_ : PoolType; }
    // Whether sessions on this pool prepare through the statement cache.
    bool StatementCacheInUse() const { return open_ ? openStatementCache_ : StatementCache; }
    int EntryCount();
    int ReservedCount();

private:
    void open();
    void close();
    void freeClientHandles();
    TOracleSessionPoolEntry* chooseEntry(TOracleSession* session);
    bool reserveEntry(TOracleSessionPoolEntry* entry, TOracleSession* session);
    void connectEntry(TOracleSessionPoolEntry* entry, TOracleSession* borrower);
    void freeEntry(TOracleSessionPoolEntry* entry);
    void removeEntry(TOracleSessionPoolEntry* entry);
    void sweep();
    void check(sword status);

    bool open_ = false;
    bool closing_ = false;
    TSessionPoolType openType_ = ptDefault;
    bool openHomogeneous_ = false;
    bool openStatementCache_ = false;
    QString poolName_;
    plat::TThreadList<TOracleSessionPoolEntry*> entries_;
    TOracleCriticalSection lock_;
    OCIEnv* envhp_ = nullptr;
    OCIError* errhp_ = nullptr;
    OCISPool* spoolhp_ = nullptr;
    OCIAuthInfo* authhp_ = nullptr;
    QByteArray poolNameBytes_;
};

// The pool of sessions that set Pooling to spInternal without a Pool of
// their own. Made on first use, freed when the program ends (after its
// borrowers have been logged off).
TOracleSessionPool* DefaultSessionPool();

// Test hooks. The clock gives seconds; the default is a steady clock. The
// wait limit bounds how long a reservation waits for a free slot (the
// default is 60 seconds).
void SetSessionPoolClockForTesting(std::function<double()> clock);
void SetSessionPoolWaitLimitForTesting(int32_t milliseconds);
