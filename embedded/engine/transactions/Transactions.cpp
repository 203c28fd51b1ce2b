// A session's transaction on SQLite (see Connection.h).
//
// The session keeps what it changed as images of rows: for each row of a table (by schema,
// table and rowid) its values now, or that it is gone. A unit begins SQLite's write transaction
// (BEGIN IMMEDIATE), replays the images with triggers off and foreign keys deferred (the
// changes the triggers made are images too), and records through SQLite's pre-update hook which
// rows the statements touch; at its end it reads those rows again, adds their images to the
// session's, and rolls back. Row locks are taken as the rows change (UPDATE, DELETE) or are
// selected FOR UPDATE, in the shared state of the database; inserted rows need none, since no
// other session sees them, and get rowids no other session was given (SqlGate's rewrite of
// INSERT calls qz_rowid).
//
// Savepoints mark a place in the list of images; ROLLBACK TO cuts the list there and frees the
// locks taken after it.
//
// One file, for these are the steps of one protocol: the images, the units that replay them,
// the writer's turn and the row locks are each taken, read and given back by the others at
// every step, and read apart they lose the order that makes them safe. The table of row locks
// (RowLocks.cpp), the sequences (Sequences.cpp) and the state shared by the sessions of a
// database (SharedState.cpp) are files of their own.

// SQLite's pre-update hook is built into the library the engine uses; its header declares it
// only when asked.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#define SQLITE_ENABLE_COLUMN_METADATA 1

#include "Connection.h"

#include "Catalog.h"
#include "ConstraintEnforcement.h"
#include "KeyedUpdate.h"
#include "Diagnostics.h"
#include "OraError.h"
#include "OracleSql.h"
#include "OracleSqlLexer.h"
#include "RowLocks.h"
#include "Sequences.h"
#include "SharedState.h"
#include "SqliteStatement.h"
#include "TemporaryTables.h"
#include "TranslationCache.h"
#include "Transactions.h"
#include "Triggers.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace qzdb {

namespace {

std::string tableKey(const std::string& schema, const std::string& table) { return schema + "." + table; }

// How long a write transaction stays open with no statement in it before it is rolled back for
// a writer of another process that waits for it (the sessions of this process take it at once),
// and how often a transaction kept idle looks for such a writer.
constexpr auto kKeepIdle = std::chrono::milliseconds(20);

// The file of a database folder on whose first byte each process with a session waiting for
// SQLite's writer holds a shared record lock while it waits. The kernel answers whether another
// process holds it in one call, and frees it with a process however it ends.
constexpr const char* kWriterWaitsFile = "/qzdb_writer";

Columns columnsOf(sqlite3* db, const std::string& dbName, const std::string& table)
{
    Columns c;
    SqliteStatement st = SqliteStatement::prepare(db, "SELECT name, pk FROM pragma_table_info(?1, ?2) ORDER BY cid");
    if (!st)
        return c;
    st.bind(1, table).bind(2, dbName);
    std::vector<std::pair<int, size_t>> pk;
    while (st.step() == SQLITE_ROW) {
        if (st.integer(1) > 0)
            pk.emplace_back(st.integer(1), c.names.size());
        c.names.push_back(st.text(0));
    }
    std::sort(pk.begin(), pk.end());
    for (const auto& [n, i] : pk)
        c.key.push_back(i);
    return c;
}

// The savepoint around each statement of a unit, compiled once for the transaction (into `st`):
// each row of an array DML is a statement of its own.
void runKept(Connection& conn, SqliteStatement& st, const char* text)
{
    Connection::TrustedScope trust(conn);
    if (!st)
        st = SqliteStatement(conn.db(), text);
    const int rc = sqlite3_step(st.get());
    sqlite3_reset(st.get());
    if (rc != SQLITE_DONE)
        throw OraException(mapSqliteError(conn.db(), rc, SqlVerb::Other, conn.currentSchema()));
}

} // namespace

// The sessions of one process take turns at a database's writer here rather than in SQLite's
// busy loop, which would sleep far longer than a statement takes.
struct WriterTurn {
    std::mutex m;
    std::condition_variable cv;
    Connection* holder = nullptr;
    bool idle = false; // the holder is between statements, its write transaction kept
    std::chrono::steady_clock::time_point idleSince;

    explicit WriterTurn(const std::string& folder)
    {
        const std::string path = folder + kWriterWaitsFile;
        try {
            createPrivateFile(path);
            waitsFd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        } catch (const std::exception&) {
            waitsFd = -1; // then a kept transaction is given up whenever it idles, as if one waited
        }
    }

    // A session of this process waits for SQLite's writer, or has stopped waiting. The record
    // lock is the process's: it is taken for the first waiter and freed after the last.
    void waiting(bool starts)
    {
        std::lock_guard lock(waitsM);
        if (waitsFd < 0 || (starts ? waiters++ > 0 : --waiters > 0))
            return;
        struct flock fl {};
        fl.l_type = starts ? F_RDLCK : F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 1;
        ::fcntl(waitsFd, F_SETLK, &fl);
    }

    // Whether another session waits for SQLite's writer: one of this process that does not
    // take turns (DDL begins its own transaction), or one of another process (the kernel leaves
    // this process's own lock out).
    bool othersWait()
    {
        std::lock_guard lock(waitsM);
        if (waitsFd < 0 || waiters > 0)
            return true;
        struct flock who {};
        who.l_type = F_WRLCK;
        who.l_whence = SEEK_SET;
        who.l_start = 0;
        who.l_len = 1;
        return ::fcntl(waitsFd, F_GETLK, &who) != 0 || who.l_type != F_UNLCK;
    }

private:
    std::mutex waitsM;
    int waitsFd = -1; // kept open to the end of the process: closing it would free the lock
    int waiters = 0;
};

// The turns of this process by folder, and the thread that rolls back write transactions kept
// idle too long. Never freed: the thread outlives every session, to the end of the process. A
// child of fork() has no such thread, and its parent's sessions are not its own: it starts
// afresh, without touching the parent's mutexes, which a thread of the parent may have held.
struct WriterTurns {
    std::mutex m;
    std::condition_variable cv;
    std::map<std::string, WriterTurn*> byFolder;
    bool releaser = false;
    bool idleReleaser = false; // it waits with no deadline
    WriterTurns* parent = nullptr;

    static WriterTurns& get()
    {
        static std::atomic<WriterTurns*> current{nullptr};
        static std::atomic<pid_t> madeIn{0};
        static std::mutex made;
        const pid_t pid = ::getpid();
        if (madeIn.load() == pid)
            return *current.load();
        std::lock_guard lock(made);
        if (madeIn.load() != pid) {
            auto* t = new WriterTurns;
            t->parent = current.load();
            current = t;
            madeIn = pid;
        }
        return *current.load();
    }

    // One turn for each folder however it is spelt: the record locks of its waits are the
    // process's, one for each file.
    WriterTurn* of(const std::string& folderIn)
    {
        char real[PATH_MAX];
        const std::string folder = ::realpath(folderIn.c_str(), real) ? std::string(real) : folderIn;
        std::lock_guard lock(m);
        WriterTurn*& t = byFolder[folder];
        if (!t)
            t = new WriterTurn(folder);
        return t;
    }

    // A write transaction was kept: the releaser watches it. Woken only when it watches none
    // (it looks again at its next deadline anyway), so that a run of statements costs no
    // thread switches.
    void kept()
    {
        std::lock_guard lock(m);
        if (!releaser) {
            releaser = true;
            std::thread([this] { release(); }).detach();
        } else if (idleReleaser) {
            cv.notify_all();
        }
    }

    void release()
    {
        std::unique_lock lock(m);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            auto next = now + std::chrono::hours(1);
            for (auto& [folder, t] : byFolder) {
                std::lock_guard turn(t->m);
                if (!t->holder || !t->idle)
                    continue;
                auto due = t->idleSince + kKeepIdle;
                if (now >= due && !t->othersWait()) {
                    due = now + kKeepIdle; // no one to give it to: kept, with nothing to replay
                } else if (now >= due) {
                    if (t->holder->yieldKeptWriter()) {
                        t->holder = nullptr;
                        t->idle = false;
                        t->cv.notify_all();
                        continue;
                    }
                    due = now + std::chrono::milliseconds(2); // the session is in a call
                }
                next = std::min(next, due);
            }
            idleReleaser = next - now > std::chrono::minutes(1);
            cv.wait_until(lock, next);
            idleReleaser = false;
        }
    }
};

// ---- the pre-update hook: which rows the statements touch --------------------------------

void Connection::preupdate(void* self, sqlite3*, int op, const char* dbName, const char* table, long long key1,
                           long long key2)
{
    static_cast<Connection*>(self)->onChange(op, dbName, table, key1, key2);
}

namespace {

// Any end of SQLite's transaction (a commit, a rollback, a statement of its own): the next one
// may see rows other sessions committed meanwhile.
int forgetLargestRowids(void* work)
{
    static_cast<Work*>(work)->largestRowids.clear();
    return 0;
}

void forgetLargestRowidsOnRollback(void* work) { forgetLargestRowids(work); }

} // namespace

void Connection::installChangeHook()
{
    work_ = std::make_unique<Work>();
    sqlite3_preupdate_hook(db_, &Connection::preupdate, this);
    sqlite3_commit_hook(db_, forgetLargestRowids, work_.get());
    sqlite3_rollback_hook(db_, forgetLargestRowidsOnRollback, work_.get());
}

std::optional<int64_t> Connection::knownLargestRowid(std::string_view dbName, std::string_view table) const
{
    for (const LargestRowid& l : work_->largestRowids)
        if (l.table == table && l.dbName == dbName)
            return l.rowid;
    return std::nullopt;
}

void Connection::setLargestRowid(std::string_view dbName, std::string_view table, int64_t rowid)
{
    for (LargestRowid& l : work_->largestRowids)
        if (l.table == table && l.dbName == dbName) {
            l.rowid = rowid;
            return;
        }
    work_->largestRowids.push_back({std::string(dbName), std::string(table), rowid});
}

void Connection::onChange(int op, const char* dbName, const char* tableName, int64_t key1, int64_t key2)
{
    Work& w = *work_;
    // every row that enters a table (the replay's too) keeps its largest rowid true
    if (op == SQLITE_INSERT || (op == SQLITE_UPDATE && key2 != key1))
        for (LargestRowid& l : w.largestRowids)
            if (l.rowid < key2 && l.table == tableName && l.dbName == dbName)
                l.rowid = key2;
    if (!w.capturing)
        return;
    ++w.changes;
    const std::string table = tableName;
    if (table.rfind("sqlite_", 0) == 0)
        return;
    const bool temp = std::strcmp(dbName, "temp") == 0;
    const bool engine = table.rfind("qz_", 0) == 0;
    if (temp && engine)
        return; // the engine's temporary tables live within one statement
    const std::string schema = temp ? std::string("temp") : schemaOf(dbName);
    auto touch = [&](int64_t rowid, bool before) {
        RowKey k{schema, table, rowid};
        // one hash of the key, whether the unit touched the row before or not
        if (!w.touchedIndex.try_emplace(k, w.touched.size()).second)
            return;
        Touched t{std::move(k), engine, {}};
        if (engine && before) {
            const int n = sqlite3_preupdate_count(db_);
            for (int i = 0; i < n; ++i) {
                sqlite3_value* v = nullptr;
                sqlite3_preupdate_old(db_, i, &v);
                t.before.emplace_back(v);
            }
        }
        w.touched.push_back(std::move(t));
    };
    auto lock = [&](int64_t rowid) {
        if (temp || engine || w.conflict || w.hookError)
            return;
        RowKey k{schema, table, rowid};
        if (w.locks.count(k))
            return;
        try {
            int64_t owner = 0;
            if (rowLocks().lock(k, lockSession_, owner))
                w.locks.emplace(k, w.epoch);
            else
                w.conflict.emplace(k, owner);
        } catch (const OraException& e) {
            w.hookError = e.error(); // no exception may cross SQLite's frames
        }
    };
    switch (op) {
    case SQLITE_INSERT: touch(key2, false); break;
    case SQLITE_DELETE:
        touch(key1, true);
        lock(key1);
        break;
    case SQLITE_UPDATE:
        touch(key1, true);
        if (key2 != key1)
            touch(key2, false);
        lock(key1);
        break;
    default: break;
    }
}

// ---- units --------------------------------------------------------------------------------

bool Connection::inUnit() const { return work_->unit; }

bool Connection::hasPendingChanges() const
{
    for (const Segment& s : work_->pending)
        if (!s.rows.empty())
            return true;
    return work_->unit && !work_->touched.empty();
}

bool Connection::hasTransaction() const { return hasPendingChanges() || !work_->locks.empty(); }

bool Connection::pendingIn(const std::set<std::string>& tables) const
{
    if (tables.count("*.*"))
        return hasPendingChanges();
    const Work& w = *work_;
    for (const std::string& t : tables) {
        if (t.rfind("*.", 0) == 0 ? w.pendingNames.count(t.substr(2)) > 0 : w.pendingTables.count(t) > 0)
            return true;
    }
    return false;
}

void Connection::notePendingTables(const Segment& s)
{
    Work& w = *work_;
    const RowKey* last = nullptr; // a segment's rows come table by table, mostly
    for (const RowImage& r : s.rows) {
        if (last && last->table == r.key.table && last->schema == r.key.schema)
            continue;
        last = &r.key;
        std::string name = upperAscii(r.key.table);
        w.pendingTables.insert(tableKey(r.key.schema, name));
        w.pendingNames.insert(std::move(name));
    }
}

void Connection::cutPending(size_t segments)
{
    Work& w = *work_;
    if (segments >= w.pending.size())
        return;
    w.pending.resize(segments);
    w.pendingTables.clear();
    w.pendingNames.clear();
    for (const Segment& s : w.pending)
        notePendingTables(s);
}

std::string Connection::schemaOf(const std::string& dbName) const
{
    if (dbName == "main")
        return user_;
    return dbName;
}

SharedState& Connection::shared()
{
    if (!shared_)
        shared_ = std::make_unique<SharedState>(folder_);
    return *shared_;
}

RowLocks& Connection::rowLocks()
{
    if (!rowLocks_) {
        rowLocks_ = RowLocks::of(folder_);
        lockSession_ = rowLocks_->newSession();
    }
    return *rowLocks_;
}

void Connection::unlockWhere(const std::function<bool(uint64_t epoch)>& which)
{
    Work& w = *work_;
    for (auto it = w.locks.begin(); it != w.locks.end();) {
        if (which(it->second)) {
            rowLocks().unlock(it->first, lockSession_);
            it = w.locks.erase(it);
        } else {
            ++it;
        }
    }
}

void Connection::sequenceUsed(const std::string& dbName, const std::string& name)
{
    work_->sequences.emplace(dbName, name);
}

Connection::Unit::Unit(Connection& c) : c_(c)
{
    if (c_.work_->unit || c_.inTransaction())
        return;
    c_.beginUnit();
    began_ = true;
}

Connection::Unit::~Unit()
{
    if (!began_)
        return;
    try {
        c_.endUnit(false);
    } catch (const OraException&) {
        // a destructor may not throw; the rollback of stopWriting() undid the unit in SQLite
    }
}

void Connection::Unit::keep()
{
    if (!began_)
        return;
    began_ = false;
    c_.endUnit(true);
}

void Connection::startWriting()
{
    Work& w = *work_;
    if (beforeTransaction_)
        beforeTransaction_();
    if (!turn_)
        turn_ = WriterTurns::get().of(folder_);
    WriterTurn& turn = *turn_;
    {
        // what another session does to a kept transaction, it does under this lock
        std::unique_lock lock(turn.m);
        if (w.writer && w.kept) {
            turn.idle = false;
            w.kept = false;
            w.capturing = true;
            return; // the transaction is open with every pending change in it
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockTimeoutMs_);
        while (!w.writer) {
            if (!turn.holder) {
                turn.holder = this;
                turn.idle = false;
                w.writer = true;
                break;
            }
            // a session between statements gives its kept transaction up at once
            if (turn.idle && turn.holder->yieldKeptWriter()) {
                turn.holder = nullptr;
                turn.idle = false;
                continue;
            }
            checkBreak();
            if (std::chrono::steady_clock::now() >= until)
                raise(54);
            turn.cv.wait_for(lock, std::chrono::milliseconds(turn.idle ? 2 : 20));
        }
    }
    try {
        execTrusted("BEGIN IMMEDIATE");
        replay();
    } catch (...) {
        if (inTransaction())
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        letGoOfTurn();
        throw;
    }
    w.capturing = true;
}

void Connection::letGoOfTurn()
{
    Work& w = *work_;
    if (!turn_)
        return;
    std::lock_guard lock(turn_->m);
    if (!w.writer)
        return;
    w.writer = false;
    w.kept = false;
    if (turn_->holder == this) {
        turn_->holder = nullptr;
        turn_->idle = false;
    }
    turn_->cv.notify_all();
}

void Connection::stopWriting()
{
    Work& w = *work_;
    w.capturing = false;
    if (db_ && sqlite3_get_autocommit(db_) == 0)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    letGoOfTurn();
}

namespace {

// Whether a statement in progress reads a table in SQLite's transaction. The cursors that took
// their rows hand them out through a statement of bound values only ("SELECT ?1, ?2"), which
// reads none.
bool readingTables(sqlite3* db)
{
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        if (!sqlite3_stmt_busy(s))
            continue;
        const char* sql = sqlite3_sql(s);
        if (!sql || std::strncmp(sql, "SELECT ?", 8) != 0)
            return true;
        for (const char* p = sql + 7; *p; ++p)
            if (*p != '?' && *p != ',' && *p != ' ' && (*p < '0' || *p > '9'))
                return true;
    }
    return false;
}

} // namespace

// The changes of the unit that ends stay in SQLite's write transaction, for the next unit. A
// statement still reading in it (a cursor a block opened) would lose its rows when another
// session takes the writer: then it ends as before.
void Connection::keepWriter()
{
    Work& w = *work_;
    if (!w.writer || !inTransaction() || !hasPendingChanges() || readingTables(db_)) {
        stopWriting();
        return;
    }
    w.capturing = false;
    {
        std::lock_guard lock(turn_->m);
        w.kept = true;
        turn_->idle = true;
        turn_->idleSince = std::chrono::steady_clock::now();
        turn_->cv.notify_all();
    }
    WriterTurns::get().kept();
}

bool Connection::yieldKeptWriter()
{
    std::unique_lock call(callMutex_, std::try_to_lock);
    if (!call.owns_lock() || !work_->kept)
        return false;
    // The session's own thread may still finalize a statement outside a call (a handle freed):
    // the connection's mutex keeps the statement list whole while it is read and until the
    // rollback is done.
    sqlite3_mutex* dbMutex = sqlite3_db_mutex(db_);
    if (dbMutex)
        sqlite3_mutex_enter(dbMutex);
    const bool reading = readingTables(db_);
    if (!reading)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (dbMutex)
        sqlite3_mutex_leave(dbMutex);
    if (reading)
        return false;
    work_->kept = false;
    work_->writer = false;
    return true;
}

bool Connection::writerKept() const { return work_->kept; }

void Connection::waitingForWriter(bool waits)
{
    if (waits == waitingForWriter_)
        return;
    if (!turn_)
        turn_ = WriterTurns::get().of(folder_);
    waitingForWriter_ = waits;
    turn_->waiting(waits);
}

void Connection::releaseKeptWriter()
{
    if (work_->kept)
        stopWriting();
}

void Connection::beginUnit()
{
    Work& w = *work_;
    startWriting();
    w.unit = true;
    w.unitSegments = w.pending.size();
    w.unitSavepoints = w.savepoints.size();
    w.unitEpoch = w.epoch;
    w.touched.clear();
    w.touchedIndex.clear();
}

void Connection::endUnit(bool keep)
{
    Work& w = *work_;
    if (!w.unit)
        return;
    try {
        if (keep && inTransaction()) {
            if (w.conflict) // a change outside runChanging met another session's lock
                raise(54);
            flush();
            if (int f = faultAt("Unit::keep")) // the unit's rows are among the images now
                raise(f);
            // segments join the one before them where no savepoint lies between them
            for (size_t i = w.pending.size(); i-- > std::max<size_t>(w.unitSegments, 1);) {
                bool marked = false;
                for (const SavepointMark& m : w.savepoints)
                    marked = marked || m.segments == i;
                if (marked)
                    continue;
                for (RowImage& r : w.pending[i].rows)
                    w.pending[i - 1].put(std::move(r));
                w.pending.erase(w.pending.begin() + static_cast<std::ptrdiff_t>(i));
                for (SavepointMark& m : w.savepoints)
                    if (m.segments > i)
                        --m.segments;
            }
        } else {
            // undone: what the unit added goes, and so do the locks it took
            cutPending(w.unitSegments);
            w.savepoints.resize(std::min(w.savepoints.size(), w.unitSavepoints));
            releaseLocks(w.unitEpoch);
        }
    } catch (...) {
        // A unit that cannot be kept is undone whole, as one never kept: no change of it may come
        // back with the next replay of the session's images, and no lock of it outlives it.
        if (keep) {
            cutPending(w.unitSegments);
            w.savepoints.resize(std::min(w.savepoints.size(), w.unitSavepoints));
        }
        w.touched.clear();
        w.touchedIndex.clear();
        w.unit = false;
        w.conflict.reset();
        stopWriting();
        if (keep)
            releaseLocks(w.unitEpoch);
        throw;
    }
    w.touched.clear();
    w.touchedIndex.clear();
    w.unit = false;
    w.conflict.reset();
    if (keep)
        keepWriter();
    else
        stopWriting();
}

std::string Connection::dbNameOf(const std::string& schema) const
{
    return schema == "temp" ? std::string("temp") : schema == user_ ? std::string("main") : schema;
}

// The statements that read and write a table's rows by rowid, prepared once (with triggers off,
// as the replay runs them) and kept until the session's transaction ends.
TableStatements& Connection::tableStatements(const std::string& dbName, const std::string& table)
{
    Work& w = *work_;
    auto it = w.tables.find(tableKey(dbName, table));
    if (it != w.tables.end())
        return it->second;
    TableStatements& ts = w.tables[tableKey(dbName, table)];
    ts.columns = columnsOf(db_, dbName, table);
    if (ts.columns.names.empty())
        return ts;
    TrustedScope trust(*this);
    int triggers = 1;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggers);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    const std::string target = sql::quoteIdent(dbName) + "." + sql::quoteIdent(table);
    const std::string n = std::to_string(ts.columns.names.size() + 1);
    std::string sets, cols, marks;
    for (size_t k = 0; k < ts.columns.names.size(); ++k) {
        sets += (k ? ", " : "") + sql::quoteIdent(ts.columns.names[k]) + " = ?" + std::to_string(k + 1);
        cols += ", " + sql::quoteIdent(ts.columns.names[k]);
        marks += ", ?" + std::to_string(k + 1);
    }
    // the stored columns by name: "*" would also give the generated (virtual) ones
    ts.select = SqliteStatement::prepare(db_, "SELECT " + cols.substr(2) + " FROM " + target + " WHERE rowid = ?1");
    ts.range = SqliteStatement::prepare(db_, "SELECT rowid" + cols + " FROM " + target +
                                                 " WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid");
    ts.update = SqliteStatement::prepare(db_, "UPDATE " + target + " SET " + sets + " WHERE rowid = ?" + n);
    ts.insert = SqliteStatement::prepare(db_, "INSERT INTO " + target + " (rowid" + cols + ") VALUES (?" + n + marks + ")");
    ts.del = SqliteStatement::prepare(db_, "DELETE FROM " + target + " WHERE rowid = ?1");
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, triggers, nullptr);
    return ts;
}

// The images of the session, written into SQLite's write transaction as they are.
void Connection::replay()
{
    Work& w = *work_;
    bool any = false;
    for (const Segment& s : w.pending)
        any = any || !s.rows.empty();
    if (!any)
        return;
    TrustedScope trust(*this);
    w.capturing = false;
    int triggers = 1;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &triggers);
    struct Restore {
        sqlite3* db;
        ~Restore() { sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr); }
    } restore{db_};
    execTrusted("PRAGMA defer_foreign_keys = ON");
    // A unique key the session moved from row to row (a shift, a swap) meets, row by row, a
    // row that does not hold its new value yet: such images are written again with the rows
    // gone first and the keys of the others moved aside.
    execTrusted("SAVEPOINT qz_replay");
    try {
        replayImages(false);
    } catch (const OraException& e) {
        if (e.error().code != 1)
            throw;
        execTrusted("ROLLBACK TO qz_replay");
        replayImages(true);
    }
    execTrusted("RELEASE qz_replay");
    execTrusted("PRAGMA defer_foreign_keys = OFF");
}

void Connection::replayImages(bool keysAside)
{
    Work& w = *work_;
    if (keysAside) {
        std::map<std::pair<std::string, std::string>, std::vector<int64_t>> kept;
        for (const Segment& s : w.pending)
            for (const RowImage& r : s.rows) {
                if (r.engineTable)
                    continue;
                const std::string dbName = dbNameOf(r.key.schema);
                TableStatements& ts = tableStatements(dbName, r.key.table);
                if (ts.columns.names.empty())
                    continue;
                if (r.gone) {
                    ts.del.reset();
                    ts.del.bind(1, r.key.rowid).run();
                } else {
                    kept[{dbName, r.key.table}].push_back(r.key.rowid);
                }
            }
        for (const auto& [table, rowids] : kept)
            moveKeysAside(db_, table.first, table.second, rowids);
    }
    for (const Segment& s : w.pending) {
        for (const RowImage& r : s.rows) {
            const std::string dbName = dbNameOf(r.key.schema);
            const Columns& c = tableStatements(dbName, r.key.table).columns;
            if (c.names.empty())
                continue; // the table is gone
            const std::string target = sql::quoteIdent(dbName) + "." + sql::quoteIdent(r.key.table);
            if (r.engineTable) {
                if (r.gone) {
                    if (c.key.empty() || r.before.size() != c.names.size())
                        continue;
                    std::string where;
                    for (size_t k = 0; k < c.key.size(); ++k)
                        where += (k ? " AND " : "") + sql::quoteIdent(c.names[c.key[k]]) + " = ?" + std::to_string(k + 1);
                    SqliteStatement del(db_, "DELETE FROM " + target + " WHERE " + where);
                    for (size_t k = 0; k < c.key.size(); ++k)
                        del.bindValue(static_cast<int>(k + 1), r.before[c.key[k]].get());
                    del.run();
                } else {
                    std::string cols, marks;
                    for (size_t k = 0; k < c.names.size(); ++k) {
                        cols += (k ? ", " : "") + sql::quoteIdent(c.names[k]);
                        marks += (k ? ", ?" : "?") + std::to_string(k + 1);
                    }
                    SqliteStatement ins(db_, "INSERT OR REPLACE INTO " + target + " (" + cols + ") VALUES (" + marks + ")");
                    for (size_t k = 0; k < c.names.size() && k < r.values.size(); ++k)
                        ins.bindValue(static_cast<int>(k + 1), r.values[k].get());
                    ins.run();
                }
                continue;
            }
            TableStatements& ts = tableStatements(dbName, r.key.table);
            if (r.gone) {
                ts.del.reset();
                ts.del.bind(1, r.key.rowid).run();
                continue;
            }
            const int n = static_cast<int>(c.names.size());
            ts.update.reset();
            for (int k = 0; k < n && k < static_cast<int>(r.values.size()); ++k)
                ts.update.bindValue(k + 1, r.values[static_cast<size_t>(k)].get());
            ts.update.bind(n + 1, r.key.rowid).run();
            if (sqlite3_changes(db_) > 0)
                continue;
            ts.insert.reset();
            for (int k = 0; k < n && k < static_cast<int>(r.values.size()); ++k)
                ts.insert.bindValue(k + 1, r.values[static_cast<size_t>(k)].get());
            ts.insert.bind(n + 1, r.key.rowid).run();
        }
    }
}

// The rows the unit touched, as they are now, become a segment of the session's images.
void Connection::flush()
{
    Work& w = *work_;
    if (w.touched.empty())
        return;
    TrustedScope trust(*this);
    const bool was = w.capturing;
    w.capturing = false;
    Segment seg;
    seg.rows.reserve(w.touched.size());
    // a unit's rows come table by table, mostly: the table of the row before is looked up once
    const RowKey* lastKey = nullptr;
    TableStatements* lastTable = nullptr;
    auto image = [&seg](Touched& t, SqliteStatement* st, int first) {
        RowImage r;
        r.key = t.key;
        r.engineTable = t.engineTable;
        r.before = std::move(t.before);
        if (st) {
            r.values.reserve(static_cast<size_t>(st->columnCount() - first));
            for (int i = first; i < st->columnCount(); ++i)
                r.values.push_back(SqlValue::column(st->value(i))); // an integer held as itself
        } else {
            r.gone = true;
            if (r.engineTable && r.before.empty())
                return; // made and removed again in the unit
        }
        seg.add(std::move(r)); // the unit touched each row once
    };
    for (size_t k = 0; k < w.touched.size(); ++k) {
        Touched& t = w.touched[k];
        if (!lastKey || lastKey->table != t.key.table || lastKey->schema != t.key.schema)
            lastTable = &tableStatements(dbNameOf(t.key.schema), t.key.table);
        lastKey = &t.key;
        TableStatements& ts = *lastTable;
        if (!ts.select)
            continue; // a table made and dropped again in the unit
        // rows of the table one after another by rowid (an array's inserts) are read by one query
        size_t end = k + 1;
        while (end < w.touched.size() && w.touched[end].key.rowid == w.touched[end - 1].key.rowid + 1
               && w.touched[end].key.table == t.key.table && w.touched[end].key.schema == t.key.schema)
            ++end;
        if (end - k > 1 && ts.range) {
            struct ResetAfter {
                SqliteStatement& s;
                ~ResetAfter() { s.reset(); }
            } resetAfter{ts.range};
            ts.range.bind(1, t.key.rowid);
            ts.range.bind(2, w.touched[end - 1].key.rowid);
            bool more = ts.range.row();
            for (; k < end; ++k) {
                Touched& u = w.touched[k];
                while (more && sqlite3_column_int64(ts.range.get(), 0) < u.key.rowid)
                    more = ts.range.row();
                image(u, more && sqlite3_column_int64(ts.range.get(), 0) == u.key.rowid ? &ts.range : nullptr, 1);
            }
            --k;
            continue;
        }
        SqliteStatement& st = ts.select;
        // reset once the row is read, whatever happens: no read of the table stays open
        struct ResetAfter {
            SqliteStatement& s;
            ~ResetAfter() { s.reset(); }
        } resetAfter{st};
        st.bind(1, t.key.rowid);
        image(t, st.row() ? &st : nullptr, 0);
    }
    w.touched.clear();
    w.touchedIndex.clear();
    if (!seg.rows.empty()) {
        notePendingTables(seg);
        w.pending.push_back(std::move(seg));
    }
    w.capturing = was;
}

// ---- statements that change rows --------------------------------------------------------

void Connection::undoStatement(uint64_t epoch, size_t touchedBefore)
{
    Work& w = *work_;
    if (inTransaction()) {
        sqlite3_exec(db_, "ROLLBACK TO qz_statement; RELEASE qz_statement", nullptr, nullptr, nullptr);
    } else if (w.unit) {
        // SQLite rolled the whole transaction back (a break): the unit starts again from the
        // session's images; what it did since its last flush is gone with it.
        w.touched.clear();
        w.touchedIndex.clear();
        try {
            stopWriting();
            startWriting();
        } catch (const OraException&) {
            // the statement's own failure is the one reported; stopWriting() above rolled SQLite back
        }
    }
    while (w.touched.size() > touchedBefore) {
        w.touchedIndex.erase(w.touched.back().key);
        w.touched.pop_back();
    }
    unlockWhere([epoch](uint64_t e) { return e == epoch; });
    w.conflict.reset();
    w.hookError.reset();
}

void Connection::runChanging(const std::function<void()>& fn, LockWait wait, int seconds)
{
    Work& w = *work_;
    // A trigger's statement is part of the statement that fired it, which SQLite is running
    // (and which undoes it too): SQLite opens no savepoint while a statement writes.
    // A unit whose write transaction is gone (a break made SQLite roll it back, or a failed
    // commit, and starting again failed then) starts writing again before the statement, or
    // the statement fails: it never writes outside the session's transaction.
    if (w.unit && !inTransaction() && !w.kept && !plsql::firingTriggers())
        startWriting();
    if (!w.unit || !inTransaction() || plsql::firingTriggers()) {
        fn();
        return;
    }
    for (;;) {
        const uint64_t epoch = ++w.epoch;
        const size_t touchedBefore = w.touched.size();
        w.conflict.reset();
        w.hookError.reset();
        runKept(*this, w.statementSavepoint, "SAVEPOINT qz_statement");
        try {
            fn();
        } catch (...) {
            undoStatement(epoch, touchedBefore);
            throw;
        }
        if (w.hookError) {
            const OraError e = *w.hookError;
            undoStatement(epoch, touchedBefore);
            throw OraException(e);
        }
        if (!w.conflict) {
            runKept(*this, w.statementRelease, "RELEASE qz_statement");
            return;
        }
        const auto [row, owner] = *w.conflict;
        undoStatement(epoch, touchedBefore);
        waitForRow(row, owner, wait, seconds);
    }
}

void Connection::runChangingRows(size_t first, size_t end, const std::function<void(size_t)>& row, size_t& failedRow,
                                 bool* unchecked, const std::function<bool(size_t, size_t)>& check)
{
    Work& w = *work_;
    auto forget = [&w](size_t touchedBefore) {
        while (w.touched.size() > touchedBefore) {
            w.touchedIndex.erase(w.touched.back().key);
            w.touched.pop_back();
        }
    };
    auto oneByOne = [&](size_t from) {
        for (size_t i = from; i < end; ++i) {
            failedRow = end;
            checkBreak();
            failedRow = i;
            runChanging([&] { row(i); });
        }
    };
    if (w.unit && !inTransaction() && !w.kept && !plsql::firingTriggers())
        startWriting();
    if (!w.unit || !inTransaction() || plsql::firingTriggers()) {
        if (unchecked)
            *unchecked = false;
        return oneByOne(first);
    }
    // A savepoint holds a few rows: SQLite keeps the pages each row's statement changes in a
    // journal of the savepoint, which goes to a file beyond 64 KiB (a few pages a row).
    constexpr size_t kRowsPerSavepoint = 4;
    // Rows that run without their triggers change fewer pages each (no statement journal), and
    // their check runs once for the savepoint.
    constexpr size_t kUncheckedRowsPerSavepoint = 16;
    size_t chunk = first;
    uint64_t chunkEpoch = w.epoch + 1;
    size_t touchedAtChunk = w.touched.size();
    w.conflict.reset();
    w.hookError.reset();
    runKept(*this, w.statementSavepoint, "SAVEPOINT qz_statement");
    // whether the rows of the savepoint passed the check their statements left out
    auto passed = [&](size_t to) {
        if (!unchecked || !*unchecked)
            return true;
        try {
            return check(chunk, to);
        } catch (const OraException&) {
            return false; // they run again one by one, and meet the fault themselves
        }
    };
    // the rows of the savepoint undone: they and the rest run one by one
    auto again = [&] {
        if (unchecked)
            *unchecked = false;
        sqlite3_exec(db_, "ROLLBACK TO qz_statement; RELEASE qz_statement", nullptr, nullptr, nullptr);
        forget(touchedAtChunk);
        unlockWhere([chunkEpoch](uint64_t e) { return e >= chunkEpoch; });
        w.conflict.reset();
        w.hookError.reset();
        oneByOne(chunk);
    };
    for (size_t i = first; i < end; ++i) {
        failedRow = end;
        try {
            checkBreak();
            if (i - chunk == (unchecked && *unchecked ? kUncheckedRowsPerSavepoint : kRowsPerSavepoint)) {
                if (!passed(i))
                    return again();
                runKept(*this, w.statementRelease, "RELEASE qz_statement");
                chunk = i;
                chunkEpoch = w.epoch + 1;
                touchedAtChunk = w.touched.size();
                runKept(*this, w.statementSavepoint, "SAVEPOINT qz_statement");
            }
        } catch (...) {
            if (inTransaction())
                sqlite3_exec(db_, "RELEASE qz_statement", nullptr, nullptr, nullptr); // what the unit undoes
            throw;
        }
        failedRow = i;
        const uint64_t epoch = ++w.epoch;
        const size_t touchedBefore = w.touched.size();
        const uint64_t changesBefore = w.changes;
        try {
            row(i);
        } catch (...) {
            if (!inTransaction()) {
                undoStatement(epoch, touchedBefore); // SQLite rolled the whole transaction back
                throw;
            }
            if (w.conflict || w.hookError || (unchecked && *unchecked))
                return again();
            // SQLite undid the failing statement itself; the rows before it stay
            forget(touchedBefore);
            unlockWhere([epoch](uint64_t e) { return e == epoch; });
            runKept(*this, w.statementRelease, "RELEASE qz_statement");
            throw;
        }
        if (w.conflict || w.hookError || (unchecked && *unchecked && w.changes != changesBefore + 1))
            return again();
    }
    if (!passed(end))
        return again();
    runKept(*this, w.statementRelease, "RELEASE qz_statement");
}

void Connection::changing(const std::function<void()>& fn)
{
    Unit unit(*this);
    runChanging(fn);
    unit.keep();
}

// Waits until another session lets go of a row, with SQLite's writer free meanwhile.
void Connection::waitForRow(const RowKey& row, int64_t owner, LockWait wait, int seconds)
{
    Work& w = *work_;
    if (wait == LockWait::NoWait)
        raise(54, oraMessage(54));
    const bool writing = w.unit && inTransaction();
    if (writing) {
        flush();
        stopWriting();
    }
    auto resume = [&] {
        rowLocks().stopWaiting(lockSession_);
        if (writing)
            startWriting();
    };
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(wait == LockWait::Seconds ? seconds * 1000 : lockTimeoutMs_);
    try {
        for (int round = 0;; ++round) {
            if (rowLocks().wait(lockSession_, owner))
                raise(60, "deadlock detected while waiting for resource");
            const std::optional<int64_t> holder = rowLocks().holder(row, lockSession_);
            if (!holder)
                break;
            owner = *holder;
            checkBreak();
            if (std::chrono::steady_clock::now() >= until) {
                if (wait == LockWait::Seconds)
                    raise(30006, "resource busy; acquire with WAIT timeout expired");
                raise(54, oraMessage(54));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } catch (...) {
        resume();
        throw;
    }
    resume();
}

bool Connection::lockRows(const std::vector<RowKey>& rows, LockWait wait, int seconds)
{
    Work& w = *work_;
    const uint64_t epoch = ++w.epoch;
    for (const RowKey& k : rows) {
        if (w.locks.count(k))
            continue;
        int64_t owner = 0;
        if (rowLocks().lock(k, lockSession_, owner)) {
            w.locks.emplace(k, epoch);
            continue;
        }
        unlockWhere([epoch](uint64_t e) { return e == epoch; });
        waitForRow(k, owner, wait, seconds);
        return false;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> Connection::rowidTables(sqlite3_stmt* st, size_t count) const
{
    std::vector<std::pair<std::string, std::string>> out;
    const int n = sqlite3_column_count(st);
    for (int i = n - static_cast<int>(count); i < n; ++i) {
        const char* db = i >= 0 ? sqlite3_column_database_name(st, i) : nullptr;
        const char* table = i >= 0 ? sqlite3_column_table_name(st, i) : nullptr;
        out.emplace_back(db ? (std::strcmp(db, "temp") == 0 ? std::string("temp") : schemaOf(db)) : std::string(),
                         table ? table : "");
    }
    return out;
}

bool Connection::lockedByOther(const RowKey& row)
{
    if (work_->locks.count(row))
        return false;
    return rowLocks().holder(row, lockSession_).has_value();
}

// ---- the end of transactions ------------------------------------------------------------

void Connection::releaseLocks(uint64_t afterEpoch)
{
    unlockWhere([afterEpoch](uint64_t e) { return e > afterEpoch; });
}

void Connection::clearWork()
{
    Work& w = *work_;
    w.tables.clear(); // the next transaction may meet tables of other columns (DDL comes between)
    w.statementSavepoint = {};
    w.statementRelease = {};
    w.pending.clear();
    w.pendingTables.clear();
    w.pendingNames.clear();
    w.savepoints.clear();
    w.sequences.clear();
    w.touched.clear();
    w.touchedIndex.clear();
    if (!w.locks.empty()) {
        w.locks.clear();
        rowLocks().unlockAll(lockSession_);
    }
}

// The catalogue's next value of each sequence this session moved, from the shared state, in
// the transaction that commits.
void Connection::writeBackSequences()
{
    Work& w = *work_;
    if (w.sequences.empty() || !shared_)
        return;
    TrustedScope trust(*this);
    const bool was = w.capturing;
    w.capturing = false;
    for (const auto& [dbName, name] : w.sequences)
        syncSequence(*this, dbName, name);
    w.capturing = was;
}

// A kept transaction is given up by another thread, which rolls it back before it clears
// `kept`: read in this order, the two never tell of a transaction that is gone meanwhile.
bool Connection::inTransaction() const { return db_ && !work_->kept && sqlite3_get_autocommit(db_) == 0; }

void Connection::beginTransaction()
{
    if (inTransaction())
        return;
    commit();
    if (beforeTransaction_)
        beforeTransaction_();
    execTrusted("BEGIN IMMEDIATE");
}

void Connection::commit()
{
    Work& w = *work_;
    if (w.unit) {
        // everything the session did is in the unit's transaction: committing it is the commit
        w.capturing = false;
        try {
            {
                TrustedScope trust(*this);
                checkDeferredConstraints(db_, user_);
            }
            deleteTransactionRows(*this);
            writeBackSequences();
            execTrusted("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            clearWork();
            try {
                if (int f = faultAt("Connection::commit:begin"))
                    raise(f);
                execTrusted("BEGIN IMMEDIATE");
            } catch (const OraException&) {
                // the commit's failure is the one reported; the unit's work is undone above, and
                // its next change starts writing again (runChanging)
            }
            w.capturing = true;
            w.unitSegments = w.unitSavepoints = 0;
            w.unitEpoch = w.epoch;
            throw;
        }
        clearWork();
        execTrusted("BEGIN IMMEDIATE");
        w.capturing = true;
        w.unitSegments = w.unitSavepoints = 0;
        w.unitEpoch = w.epoch;
        return;
    }
    if (inTransaction()) {
        execTrusted("COMMIT");
        return;
    }
    if (hasPendingChanges() || !w.sequences.empty()) {
        try {
            startWriting();
            w.capturing = false;
            {
                TrustedScope trust(*this);
                checkDeferredConstraints(db_, user_);
            }
            deleteTransactionRows(*this);
            writeBackSequences();
            execTrusted("COMMIT");
        } catch (...) {
            // a commit that fails (a deferred constraint) ends the transaction as a rollback
            stopWriting();
            clearWork();
            throw;
        }
        stopWriting();
    }
    clearWork();
}

void Connection::rollback()
{
    Work& w = *work_;
    if (w.unit) {
        w.capturing = false;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        clearWork();
        execTrusted("BEGIN IMMEDIATE");
        w.capturing = true;
        w.unitSegments = w.unitSavepoints = 0;
        w.unitEpoch = w.epoch;
        return;
    }
    releaseKeptWriter();
    if (inTransaction())
        execTrusted("ROLLBACK");
    clearWork();
}

void Connection::savepoint(const std::string& name)
{
    Work& w = *work_;
    if (w.unit)
        flush();
    for (auto it = w.savepoints.begin(); it != w.savepoints.end();)
        it = it->name == name ? w.savepoints.erase(it) : std::next(it);
    w.savepoints.push_back(SavepointMark{name, w.pending.size(), ++w.epoch});
}

void Connection::rollbackTo(const std::string& name)
{
    Work& w = *work_;
    auto it = std::find_if(w.savepoints.rbegin(), w.savepoints.rend(),
                           [&](const SavepointMark& m) { return m.name == name; });
    if (it == w.savepoints.rend())
        raise(1086, "savepoint '" + name + "' never established in this session or is invalid");
    const SavepointMark mark = *it;
    w.savepoints.erase(it.base(), w.savepoints.end());
    if (!w.unit)
        releaseKeptWriter(); // it holds what is cut here
    cutPending(mark.segments);
    releaseLocks(mark.epoch);
    if (w.unit) {
        w.touched.clear();
        w.touchedIndex.clear();
        w.unitSegments = std::min(w.unitSegments, w.pending.size());
        w.unitSavepoints = std::min(w.unitSavepoints, w.savepoints.size());
        w.capturing = false;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        execTrusted("BEGIN IMMEDIATE");
        replay();
        w.capturing = true;
    }
}

// ---- the tables queries read ------------------------------------------------------------

Connection::ReadsScope::ReadsScope(Connection& c, std::set<std::string>* into) : c_(c), was_(c.reads_)
{
    c_.reads_ = into;
}

Connection::ReadsScope::~ReadsScope() { c_.reads_ = was_; }

} // namespace qzdb
