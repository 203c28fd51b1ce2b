#include "SharedState.h"

#include "Catalog.h"
#include "OraError.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <signal.h>
#include <sstream>
#include <unistd.h>

namespace qzdb {

namespace {

constexpr const char* kSharedFile = "qzdb_shared.db";
constexpr int64_t kRowidBlock = 32;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, pid INTEGER NOT NULL, "
    "started TEXT NOT NULL, waits_for INTEGER);"
    "CREATE TABLE IF NOT EXISTS locks (schema TEXT NOT NULL, tbl TEXT NOT NULL, row INTEGER NOT NULL, "
    "owner INTEGER NOT NULL, epoch INTEGER NOT NULL, PRIMARY KEY (schema, tbl, row)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS locks_owner ON locks (owner, epoch);"
    "CREATE TABLE IF NOT EXISTS rowids (schema TEXT NOT NULL, tbl TEXT NOT NULL, next INTEGER NOT NULL, "
    "PRIMARY KEY (schema, tbl)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS sequences (schema TEXT NOT NULL, name TEXT NOT NULL, last INTEGER NOT NULL, "
    "PRIMARY KEY (schema, name)) WITHOUT ROWID;";

// The sessions of this process that are open: a session of this process that is not among them
// is gone, whatever its process.
std::mutex& liveMutex()
{
    static std::mutex m;
    return m;
}
std::set<std::pair<std::string, int64_t>>& liveSessions()
{
    static std::set<std::pair<std::string, int64_t>> s;
    return s;
}

// The start time of a process (field 22 of its stat file), "" when there is no such process.
std::string processStart(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        // Without /proc, a process that can be signalled counts as alive.
        return ::kill(static_cast<pid_t>(pid), 0) == 0 ? std::string("?") : std::string();
    }
    // The name (field 2) is in parentheses and may hold blanks: count from its end.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(line.substr(close + 2));
    std::string f;
    for (int i = 3; i <= 22 && fields >> f; ++i) {
    }
    return f;
}

} // namespace

SharedState::SharedState(const std::string& folderIn)
{
    // One name for the folder, however it was reached: it tells this process's sessions apart.
    char real[PATH_MAX];
    const std::string folder = ::realpath(folderIn.c_str(), real) ? std::string(real) : folderIn;
    const std::string path = folder + "/" + kSharedFile;
    try {
        createPrivateFile(path);
    } catch (const std::exception& e) {
        raise(12546, e.what());
    }
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        const std::string m = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        raise(12546, path + ": " + m);
    }
    sqlite3_busy_timeout(db_, 10000);
    try {
        // What is here lives only as long as the sessions (locks) or is written again at the
        // sessions' commits (sequences): a commit needs no flush to the disk.
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
        exec(kSchema);
        SqliteStatement in(db_, "INSERT INTO sessions (pid, started) VALUES (?1, ?2)");
        in.bind(1, static_cast<int64_t>(::getpid())).bind(2, processStart(::getpid())).run();
        id_ = sqlite3_last_insert_rowid(db_);
    } catch (...) {
        sqlite3_close_v2(db_);
        throw;
    }
    std::lock_guard lock(liveMutex());
    liveSessions().emplace(folder, id_);
    folder_ = folder;
}

SharedState::~SharedState()
{
    {
        std::lock_guard lock(liveMutex());
        liveSessions().erase({folder_, id_});
    }
    try {
        forgetSession(id_);
    } catch (const OraException&) {
        // the locks of a session that is gone are freed by the next session that meets them
    }
    statements_.clear();
    sqlite3_close_v2(db_);
}

void SharedState::exec(const char* sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        throw OraException(mapSqliteError(db_, rc, SqlVerb::Other, {}));
}

void SharedState::begin() { exec("BEGIN IMMEDIATE"); }
void SharedState::commit() { exec("COMMIT"); }
void SharedState::rollback()
{
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

SqliteStatement& SharedState::statement(const char* sql)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(sql, SqliteStatement(db_, sql)).first;
    SqliteStatement& st = it->second;
    st.reset();
    return st;
}

void SharedState::forgetSession(int64_t session)
{
    statement("DELETE FROM locks WHERE owner = ?1").bind(1, session).run();
    statement("DELETE FROM sessions WHERE id = ?1").bind(1, session).run();
}

bool SharedState::alive(int64_t session)
{
    SqliteStatement& st = statement("SELECT pid, started FROM sessions WHERE id = ?1");
    if (!st.bind(1, session).row())
        return false;
    const int64_t pid = st.int64(0);
    const std::string started = st.text(1);
    st.reset();
    if (pid == ::getpid()) {
        std::lock_guard lock(liveMutex());
        return liveSessions().count({folder_, session}) > 0;
    }
    const std::string now = processStart(static_cast<long>(pid));
    return !now.empty() && (now == started || now == "?");
}

bool SharedState::lock(const RowKey& k, uint64_t epoch, int64_t& owner)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        SqliteStatement& in = statement("INSERT INTO locks (schema, tbl, row, owner, epoch) VALUES (?1, ?2, ?3, ?4, ?5) "
                                        "ON CONFLICT (schema, tbl, row) DO NOTHING");
        in.bind(1, k.schema).bind(2, k.table).bind(3, k.rowid).bind(4, id_).bind(5, static_cast<int64_t>(epoch)).run();
        if (sqlite3_changes(db_) == 1)
            return true;
        SqliteStatement& who = statement("SELECT owner FROM locks WHERE schema = ?1 AND tbl = ?2 AND row = ?3");
        if (!who.bind(1, k.schema).bind(2, k.table).bind(3, k.rowid).row())
            continue; // freed in between
        owner = who.int64(0);
        who.reset();
        if (owner == id_)
            return true;
        if (alive(owner))
            return false;
        forgetSession(owner);
    }
    return false;
}

void SharedState::unlockAll() { statement("DELETE FROM locks WHERE owner = ?1").bind(1, id_).run(); }

void SharedState::unlockAfter(uint64_t epoch)
{
    statement("DELETE FROM locks WHERE owner = ?1 AND epoch > ?2").bind(1, id_).bind(2, static_cast<int64_t>(epoch)).run();
}

void SharedState::unlockEpoch(uint64_t epoch)
{
    statement("DELETE FROM locks WHERE owner = ?1 AND epoch = ?2").bind(1, id_).bind(2, static_cast<int64_t>(epoch)).run();
}

std::optional<int64_t> SharedState::holder(const RowKey& k)
{
    SqliteStatement& who = statement("SELECT owner FROM locks WHERE schema = ?1 AND tbl = ?2 AND row = ?3");
    if (!who.bind(1, k.schema).bind(2, k.table).bind(3, k.rowid).row())
        return std::nullopt;
    const int64_t owner = who.int64(0);
    who.reset();
    if (owner == id_ || alive(owner))
        return owner;
    forgetSession(owner);
    return std::nullopt;
}

bool SharedState::wait(int64_t owner)
{
    statement("UPDATE sessions SET waits_for = ?2 WHERE id = ?1").bind(1, id_).bind(2, owner).run();
    // Follow who waits for whom; a circle back to this session is a deadlock.
    int64_t cur = owner;
    for (int steps = 0; steps < 1000; ++steps) {
        SqliteStatement& st = statement("SELECT waits_for FROM sessions WHERE id = ?1");
        const bool waits = st.bind(1, cur).row() && !st.isNull(0);
        cur = waits ? st.int64(0) : 0;
        st.reset(); // a statement left on a row would keep this connection's snapshot
        if (!waits)
            return false;
        if (cur == id_)
            return true;
    }
    return false;
}

void SharedState::stopWaiting()
{
    statement("UPDATE sessions SET waits_for = NULL WHERE id = ?1").bind(1, id_).run();
}

int64_t SharedState::newRowid(const std::string& schema, const std::string& table, int64_t visibleMax)
{
    auto& block = rowidBlocks_[schema + "." + table];
    if (block.first < block.second && block.first > visibleMax)
        return block.first++;
    begin();
    try {
        SqliteStatement& st = statement("SELECT next FROM rowids WHERE schema = ?1 AND tbl = ?2");
        int64_t next = 1;
        if (st.bind(1, schema).bind(2, table).row())
            next = st.int64(0);
        st.reset();
        const int64_t lo = std::max(next, visibleMax + 1);
        statement("INSERT INTO rowids (schema, tbl, next) VALUES (?1, ?2, ?3) "
                  "ON CONFLICT (schema, tbl) DO UPDATE SET next = excluded.next")
            .bind(1, schema)
            .bind(2, table)
            .bind(3, lo + kRowidBlock)
            .run();
        commit();
        block = {lo + 1, lo + kRowidBlock};
        return lo;
    } catch (...) {
        rollback();
        throw;
    }
}

std::optional<int64_t> SharedState::readSequence(const std::string& schema, const std::string& name)
{
    SqliteStatement& st = statement("SELECT last FROM sequences WHERE schema = ?1 AND name = ?2");
    if (!st.bind(1, schema).bind(2, name).row())
        return std::nullopt;
    const int64_t v = st.int64(0);
    st.reset();
    return v;
}

void SharedState::writeSequence(const std::string& schema, const std::string& name, int64_t last)
{
    statement("INSERT INTO sequences (schema, name, last) VALUES (?1, ?2, ?3) "
              "ON CONFLICT (schema, name) DO UPDATE SET last = excluded.last")
        .bind(1, schema)
        .bind(2, name)
        .bind(3, last)
        .run();
}

void SharedState::forgetSequence(const std::string& schema, const std::string& name)
{
    statement("DELETE FROM sequences WHERE schema = ?1 AND name = ?2").bind(1, schema).bind(2, name).run();
}

} // namespace qzdb
