// One session of the embedded engine: a SQLite connection whose main database
// is the logged-on user's schema file, with the other schemas attached under
// their names (so that owner.object resolves), the Oracle functions registered,
// the system views (DUAL, V$VERSION) in place and the authorizer watching user SQL.
//
// Threads: one thread at a time calls into a connection (callers hold
// callMutex()); requestBreak() may come from any other thread.
#pragma once

#include "OraError.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qzdb {

struct ObjectType;
class SharedState;
class RowLocks;
struct RowKey;
struct Work;
struct TableStatements;
struct WriterTurn;
struct Segment;
struct WriterTurns;
class TranslationCache;
struct PrivilegeState;

// The banner of the engine, the first row of V$VERSION and what OCIServerVersion
// gives. Its release number is the Oracle release whose behaviour the engine
// imitates; the access library reads the major number from it.
std::string engineBanner();

class Connection {
public:
    // Opens the schema of `user` in the database `folder` (checked by the caller).
    Connection(std::string folder, std::string user);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }
    const std::string& folder() const { return folder_; }
    const std::string& user() const { return user_; }
    const std::string& currentSchema() const { return schema_; }
    void setCurrentSchema(std::string s) { schema_ = std::move(s); }
    std::recursive_mutex& callMutex() { return callMutex_; }

    // ---- transactions (Transactions.cpp) ----
    //
    // A session's transaction is what it changed and did not commit yet, kept by the session
    // (`pending`), and the rows it has locked, kept in the database's shared state. SQLite's
    // single writer is held only while one statement (or one block, or one commit) runs: a Unit
    // begins a write transaction of SQLite, replays the session's pending changes in it, records
    // what the statements change, and rolls back, so that other sessions never read uncommitted
    // rows and write other rows meanwhile. COMMIT replays the changes once more and commits them.
    //
    // Replaying costs as much as the transaction holds, so a unit that ends with changes keeps
    // SQLite's write transaction open (with every pending change in it) until the session's
    // next statement reuses it, or another session of the process wants the writer, or it has
    // been idle for a moment (for the sessions of other processes): then it is rolled back, and
    // the next unit replays. Readers are not held up, as WAL lets them read the last commit.

    // Whether SQLite's write transaction is open (a unit, or a direct transaction of DDL).
    bool inTransaction() const;
    // The largest rowid of table `table` of SQLite database `dbName` that SQLite's transaction
    // sees, as far as the session knows it: set by the one who read it, kept up by the rows the
    // session inserts, forgotten as the transaction ends.
    std::optional<int64_t> knownLargestRowid(std::string_view dbName, std::string_view table) const;
    void setLargestRowid(std::string_view dbName, std::string_view table, int64_t rowid);
    // Whether the session has a transaction in Oracle's sense: changes or row locks.
    bool hasTransaction() const;
    bool hasPendingChanges() const;
    // Whether any of these tables ("SCHEMA.TABLE", "temp.TABLE", "*.TABLE" of any schema) has
    // pending changes: a query
    // over them needs a unit, to see them.
    bool pendingIn(const std::set<std::string>& tables) const;

    // A direct write transaction of SQLite for DDL and the engine's own catalogue: the session's
    // work is committed first, as Oracle commits before DDL; nothing is recorded.
    void beginTransaction();
    // Runs before SQLite's write transaction begins. A cursor still fetching holds the
    // connection's read snapshot, and a write on a snapshot older than another session's commit
    // fails: the client takes the rest of such cursors' rows here.
    void setBeforeTransaction(std::function<void()> f) { beforeTransaction_ = std::move(f); }
    void commit();
    void rollback();
    void savepoint(const std::string& name);
    void rollbackTo(const std::string& name);

    // While alive, the session's changes are replayed and its statements' changes recorded; a
    // unit already open (or a direct transaction) makes a nested one do nothing. keep() ends it
    // with what it did added to the session's transaction; without keep() it is undone.
    class Unit {
    public:
        explicit Unit(Connection& c);
        ~Unit();
        Unit(const Unit&) = delete;
        Unit& operator=(const Unit&) = delete;
        void keep();
        bool began() const { return began_; }

    private:
        Connection& c_;
        bool began_ = false;
    };
    bool inUnit() const;
    // Whether SQLite's write transaction is kept open between statements, and letting go of it.
    // A query that goes on reading after its call lets go first: another session could not take
    // the writer from under it.
    bool writerKept() const;
    void releaseKeptWriter();

    // How a statement meets a row another session has locked.
    enum class LockWait { Wait, NoWait, Seconds };
    // Runs one statement that may change rows, inside the open unit: each row it changes is
    // locked as it changes. When another session holds the lock, the statement is undone and,
    // unless NOWAIT, run again once the lock is free (the unit lets SQLite's writer go meanwhile):
    // after $QZDB_LOCK_TIMEOUT_MS ORA-00054 (or after `seconds` ORA-30006), ORA-00060 when two
    // sessions wait for each other, ORA-01013 on a break. Without a unit it just runs.
    void runChanging(const std::function<void()>& fn, LockWait wait = LockWait::Wait, int seconds = 0);
    // runChanging of row(i) for each i of [first, end), for statements of one row each whose
    // failure SQLite undoes by itself (an INSERT of one row of VALUES, which runs nothing of the
    // engine's after SQLite's statement): one savepoint of SQLite holds a few of them at a time.
    // When one meets another session's lock or a fault of the change hook, those of its
    // savepoint are undone and they and the rest run one by one by runChanging. A failing row's
    // error is thrown with `failedRow` set to it (the number of rows for a break); the rows
    // before it stay done.
    // With `unchecked` set, row(i) leaves a check of its row out, which check(from, to) makes
    // of the rows [from, to) of each savepoint before it is kept (false when one fails it): a
    // failed check, or a failing row, undoes the savepoint's rows, and they and the rest run
    // one by one with `unchecked` cleared, so that each meets its own fault.
    void runChangingRows(size_t first, size_t end, const std::function<void(size_t)>& row, size_t& failedRow,
                         bool* unchecked = nullptr, const std::function<bool(size_t, size_t)>& check = {});
    // A unit of its own (or the open one) around one changing statement.
    void changing(const std::function<void()>& fn);
    // Locks rows a query selected FOR UPDATE. False when another session held one and the
    // session waited for it: the query must be run again (the row may have changed).
    bool lockRows(const std::vector<RowKey>& rows, LockWait wait, int seconds);
    // The table (schema, table) of each of the last `count` columns of a query, which hold
    // rowids (the rowid columns of FOR UPDATE).
    std::vector<std::pair<std::string, std::string>> rowidTables(sqlite3_stmt* st, size_t count) const;
    // Whether another session holds a row (SKIP LOCKED).
    bool lockedByOther(const RowKey& row);
    // The tables the statements prepared while it is alive read ("SCHEMA.TABLE").
    struct ReadsScope {
        ReadsScope(Connection& c, std::set<std::string>* into);
        ~ReadsScope();
        Connection& c_;
        std::set<std::string>* was_;
    };
    // The schema a SQLite database name stands for ("main" is the session's own).
    std::string schemaOf(const std::string& dbName) const;
    // The shared state of the database (rowids, sequences) and its row locks.
    SharedState& shared();
    RowLocks& rowLocks();
    // Sequences whose value this session moved: their catalogue rows are brought up to date at
    // its commit.
    void sequenceUsed(const std::string& dbName, const std::string& name);

    // The translation's table resolver: SQLite text for an Oracle table reference
    // (own schema as "main", synonyms of the schema and PUBLIC ones followed), or ""
    // to keep the name as written. Attaches the schema named when it can.
    std::string resolveTable(const std::string& schema, const std::string& name);
    // The columns of the table or view such a reference names, with their declared types, in
    // the table's order; empty when there is none.
    std::vector<std::pair<std::string, std::string>> tableColumns(const std::string& schema, const std::string& name);
    // What CREATE VIEW recorded for DML through the view of that name (ViewDml.cpp): CLAUSE,
    // UPDATABLE, TABLE_NAME, COLUMNS, KEYED; empty when the name is no such view.
    std::vector<std::string> viewDml(const std::string& schema, const std::string& name);
    // The DEFAULT of each column of the table that has one, as written.
    std::vector<std::pair<std::string, std::string>> columnDefaults(const std::string& schema, const std::string& name);
    // The columns of a table with an enabled NOT NULL constraint of their own (ViewDml.cpp).
    std::vector<std::string> notNullColumns(const std::string& schema, const std::string& name);

    // Whether a table, view or column of that name, with exactly that case, is in one of the
    // session's schemas.
    bool hasExactName(const std::string& name, bool tableOnly);

    // Makes the data dictionary views (Dictionary.h) when they are not there. They are made
    // when a statement first names one, not at logon: most sessions never read them, and
    // making them is some sixty statements. A rollback takes views made inside SQLite's
    // write transaction with it, so whether they are there is asked each time, and they are
    // made outside the transaction where that can be: a kept writer is let go first.
    void ensureDictionary();
    // How many statements' table references named a dictionary view: the translation of
    // such a statement is not kept, so that its next run makes sure of the views again.
    uint64_t dictionaryReferences() const { return dictionaryReferences_; }

    // Attaches a schema's file under its name when it exists and is not attached
    // yet; false when there is no such schema or it cannot be attached now.
    bool attachSchema(const std::string& name);
    const std::set<std::string>& attachedSchemas() const { return attached_; }

    // Runs SQL of the engine itself, past the authorizer; throws OraException.
    void execTrusted(const char* sql);
    // Runs translated SQL without binds under the authorizer; throws OraException.
    void execUser(const std::string& sql, SqlVerb verb = SqlVerb::Other);
    // While alive, the authorizer lets the engine's own statements through.
    struct TrustedScope {
        explicit TrustedScope(Connection& c) : c_(c), was_(c.trusted_) { c_.trusted_ = true; }
        ~TrustedScope() { c_.trusted_ = was_; }
        Connection& c_;
        bool was_;
    };

    // Call bracketing for breaks: a break that arrives while a call is in
    // progress interrupts it (ORA-01013); a break outside a call does nothing.
    struct CallScope {
        explicit CallScope(Connection& c);
        ~CallScope();
        Connection& c_;
        const std::atomic<bool>* outerBreak_;
    };
    void requestBreak();
    bool breakRequested() const { return breakRequested_.load(); }
    void checkBreak() const; // throws ORA-01013 when a break was requested
    // Sleeps up to ms milliseconds, ending early with ORA-01013 on a break.
    void sleepInterruptible(int ms) const;

    int lockTimeoutMs() const { return lockTimeoutMs_; }

    // Object types read by this session, by "OWNER.NAME", with the data version of the owner's
    // schema file they were read at (a commit of any session changes it).
    struct CachedType {
        std::shared_ptr<const ObjectType> type;
        std::string dbName;
        unsigned version = 0;
    };
    std::map<std::string, CachedType>& objectTypes() { return objectTypes_; }

    // The translations of statement texts this session made (TranslationCache.h), and the count
    // of the changes of its catalogue it made itself (DDL, a write to the engine's catalogue
    // tables, a schema attached), which end them.
    TranslationCache& translations() { return *translations_; }
    uint64_t catalogGeneration() const { return catalogGeneration_; }
    // The epoch of those translations at which the session last looked up the triggers of a
    // table (Triggers.h): a change of the files since, another process's trigger DDL among
    // them, has the triggers read again.
    uint64_t& triggersReadAt() { return triggersReadAt_; }

    // Object privileges on other schemas (Privileges.h): what was granted to the session's user
    // and PUBLIC, read again before a statement is translated when a schema file changed. The
    // session of the database's owner ("/") and a SYSDBA session hold every privilege.
    PrivilegeState& privilegeState() { return *privileges_; }
    const PrivilegeState& privilegeState() const { return *privileges_; }
    void refreshPrivileges();
    bool allPrivileges() const { return allPrivileges_; }
    // Makes every prepared statement of the session compile again (and so ask the authorizer
    // again) before its next run: a privilege revoked ends also for the texts it keeps.
    void expireStatements();
    void setAllPrivileges(bool all) { allPrivileges_ = all; }

private:
    friend class Unit;
    static void preupdate(void* self, sqlite3* db, int op, const char* dbName, const char* table, long long key1,
                          long long key2);
    void onChange(int op, const char* dbName, const char* table, int64_t key1, int64_t key2);
    void installChangeHook();
    void beginUnit();
    void endUnit(bool keep);
    void startWriting();           // BEGIN IMMEDIATE and the replay, the unit's own lock held
    void stopWriting();            // ROLLBACK, the unit's own lock let go
    void keepWriter();             // what stopWriting does, but the write transaction stays open
    friend struct WriterTurns;
    // From another thread, which holds the turn's mutex: rolls back the kept write transaction
    // when the session is between calls; false when it is not.
    bool yieldKeptWriter();
    void replay();
    // The images into the write transaction; `keysAside`: the rows gone first, the unique keys of
    // the others moved aside before each row takes its image.
    void replayImages(bool keysAside);
    void flush();
    void undoStatement(uint64_t epoch, size_t touchedBefore);
    void waitForRow(const RowKey& row, int64_t owner, LockWait wait, int seconds);
    void releaseLocks(uint64_t afterEpoch);
    void unlockWhere(const std::function<bool(uint64_t epoch)>& which);
    void clearWork();
    void notePendingTables(const Segment& s);
    void cutPending(size_t segments); // the pending images of the first `segments` segments stay
    void letGoOfTurn();
    // Says to the sessions of other processes that this one waits for SQLite's writer (from
    // the busy handler), or no longer does (once the statement that waited has run).
    void waitingForWriter(bool waits);
    void writeBackSequences();
    std::string dbNameOf(const std::string& schema) const;
    TableStatements& tableStatements(const std::string& dbName, const std::string& table);

    static int authorizer(void* self, int action, const char* a, const char* b, const char* dbName,
                          const char* trigger);
    static int busyHandler(void* self, int count);
    void installSystemViews();
    void refreshDictionary();

    std::string folder_, user_, schema_;
    sqlite3* db_ = nullptr;
    std::set<std::string> attached_;
    bool trusted_ = false;
    bool viewsInstalled_ = false;
    // The dictionary views were made on this connection once (an attached schema remakes them).
    bool dictionaryMade_ = false;
    // They were last made inside SQLite's write transaction: its rollback may take them.
    bool dictionaryInTransaction_ = false;
    uint64_t dictionaryReferences_ = 0;
    std::recursive_mutex callMutex_;
    std::mutex breakMutex_;
    bool inCall_ = false;
    std::atomic<bool> breakRequested_{false};
    int lockTimeoutMs_ = 3000;
    std::map<std::string, CachedType> objectTypes_;
    std::unique_ptr<TranslationCache> translations_;
    uint64_t triggersReadAt_ = 0;
    uint64_t catalogGeneration_ = 0;
    std::function<void()> beforeTransaction_;
    std::unique_ptr<SharedState> shared_;
    std::shared_ptr<RowLocks> rowLocks_;
    int64_t lockSession_ = 0;
    std::unique_ptr<Work> work_;
    WriterTurn* turn_ = nullptr;
    bool waitingForWriter_ = false;
    std::set<std::string>* reads_ = nullptr;
    std::unique_ptr<PrivilegeState> privileges_;
    bool allPrivileges_ = false;
};

} // namespace qzdb
