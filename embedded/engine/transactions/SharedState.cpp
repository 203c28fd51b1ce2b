/*
 * Gives out rowids and keeps the last values of sequences in one small SQLite file per folder, so
 * that sessions with separate views of the data draw from the same numbers. A rowid normally comes
 * from a block held in memory; when the block is spent or overtaken, newRowid reserves the next
 * one in a short write transaction of its own. The sequence methods open no transaction, so a read
 * and the write that follows it are one step only between begin and commit. Statements are
 * prepared once and reused, and must be finalized before the connection closes.
 */
#include "SharedState.h"

#include "Catalog.h"
#include "OraError.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>

namespace qzdb {

namespace {

constexpr const char* kSharedFile = "qzdb_shared.db";
// A session's first block of rowids for a table is small (a gap where it ends with rowids
// unused); each further one doubles, up to the largest, so that a load of many rows writes the
// shared file for a few of them only.
constexpr int64_t kRowidBlock = 32;
constexpr int64_t kLargestRowidBlock = 4096;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS rowids (schema TEXT NOT NULL, tbl TEXT NOT NULL, next INTEGER NOT NULL, "
    "PRIMARY KEY (schema, tbl)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS sequences (schema TEXT NOT NULL, name TEXT NOT NULL, last INTEGER NOT NULL, "
    "PRIMARY KEY (schema, name)) WITHOUT ROWID;";

} // namespace

SharedState::SharedState(const std::string& folder)
{
    const std::string path = folder + "/" + kSharedFile;
    try {
        createPrivateFile(path);
    } catch (const std::exception& e) {
        raise(12546, e.what());
    }
    configureSqliteLibrary();
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        const std::string m = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // A failed open can still leave a handle to close; its message is copied first because it
        // belongs to the handle.
        sqlite3_close(db_);
        db_ = nullptr;
        raise(12546, path + ": " + m);
    }
    sqlite3_busy_timeout(db_, 10000);
    try {
        // A value lost here with the machine (not the process) is no harm: rowids lie above the
        // committed rows anyway, and a sequence never goes below its catalogue's next value.
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF");
        exec(kSchema);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the connection is closed
        // here.
        sqlite3_close_v2(db_);
        throw;
    }
}

SharedState::~SharedState()
{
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

// IMMEDIATE takes the write lock before the first read, so no two sessions can read the same
// `next` and reserve the same rowids; a busy file is waited for up to 10 seconds.
void SharedState::begin() { exec("BEGIN IMMEDIATE"); }
void SharedState::commit() { exec("COMMIT"); }
void SharedState::rollback()
{
    // SQLite ends the transaction itself on some errors, and a ROLLBACK would then fail.
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

SqliteStatement& SharedState::statement(const char* sql)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(sql, SqliteStatement(db_, sql)).first;
    SqliteStatement& st = it->second;
    // The same SQL yields the same statement, so asking for it again ends any read still under way
    // on it.
    st.reset();
    return st;
}

int64_t SharedState::newRowid(const std::string& schema, const std::string& table, int64_t visibleMax)
{
    RowidBlock& block = rowidBlocks_[schema + "." + table];
    // A block is dropped early once the table shows a rowid at or above its next one.
    if (block.next < block.end && block.next > visibleMax)
        return block.next++;
    const int64_t size = block.size ? std::min(block.size * 2, kLargestRowidBlock) : kRowidBlock;
    begin();
    try {
        SqliteStatement& st = statement("SELECT next FROM rowids WHERE schema = ?1 AND tbl = ?2");
        int64_t next = 1;
        if (st.bind(1, schema).bind(2, table).row())
            next = st.int64(0);
        // An unfinished SELECT would hold its read transaction open past the commit.
        st.reset();
        // With `next` 1, `visibleMax` 100 and a first block of 32, `lo` is 101, 133 is stored, and
        // 102 to 132 stay in memory.
        const int64_t lo = std::max(next, visibleMax + 1);
        statement("INSERT INTO rowids (schema, tbl, next) VALUES (?1, ?2, ?3) "
                  "ON CONFLICT (schema, tbl) DO UPDATE SET next = excluded.next")
            .bind(1, schema)
            .bind(2, table)
            .bind(3, lo + size)
            .run();
        commit();
        // Set only after the commit, so a failed reservation leaves no unreserved rowids to give
        // out.
        block = {lo + 1, lo + size, size};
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
