// What the sessions of one database share while they run, whichever process they live in: the
// sessions themselves (with the process that holds each, so that a session whose process died is
// known to be gone), the rows each has locked, the rowids handed out to new rows, and the values
// of the sequences. It is the file qzdb_shared.db of the database folder (mode 0600), written
// in short transactions of its own, never inside a session's transaction on its schema files, so
// that what is written here is never rolled back with the session's work.
//
//   sessions(id, pid, started, waits_for)   started: the process's start time, so that a pid
//                                            used again by another process is not taken for it
//   locks(schema, tbl, row, owner, epoch)    one row per locked row
//   rowids(schema, tbl, next)                the next rowid no session has been given
//   sequences(schema, name, last)            the last value NEXTVAL gave
#pragma once

#include "SqliteStatement.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

struct sqlite3;

namespace qzdb {

// A row of a table of a schema.
struct RowKey {
    std::string schema, table;
    int64_t rowid = 0;
    bool operator<(const RowKey& o) const
    {
        return std::tie(schema, table, rowid) < std::tie(o.schema, o.table, o.rowid);
    }
    bool operator==(const RowKey& o) const { return schema == o.schema && table == o.table && rowid == o.rowid; }
};

class SharedState {
public:
    // Opens (and makes, when it is missing) the shared file of the database folder and registers
    // a session; throws OraException when the file cannot be used.
    explicit SharedState(const std::string& folder);
    // Frees the session's locks and forgets the session.
    ~SharedState();
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;

    int64_t session() const { return id_; }

    // Takes the lock of a row for this session. When another live session holds it, false with
    // that session in `owner`; the locks of sessions that are gone are freed on the way.
    bool lock(const RowKey& k, uint64_t epoch, int64_t& owner);
    // Frees this session's locks: all, or those taken after `epoch`, or those of one epoch.
    void unlockAll();
    void unlockAfter(uint64_t epoch);
    void unlockEpoch(uint64_t epoch);
    // The live session holding a row's lock, if any.
    std::optional<int64_t> holder(const RowKey& k);
    bool alive(int64_t session);

    // While this session waits for `owner`: true when that would close a circle of sessions
    // waiting for each other (a deadlock).
    bool wait(int64_t owner);
    void stopWaiting();

    // A rowid for a new row of a table that no session has been given before, above `visibleMax`
    // (the largest rowid the caller's session sees in the table).
    int64_t newRowid(const std::string& schema, const std::string& table, int64_t visibleMax);

    // The last value NEXTVAL gave for a sequence, or none (then the catalogue's next value holds).
    // `next` computes the new value from it; its result is stored and returned. Atomic across
    // sessions.
    template <class F>
    int64_t advanceSequence(const std::string& schema, const std::string& name, F next);
    std::optional<int64_t> sequenceLast(const std::string& schema, const std::string& name)
    {
        return readSequence(schema, name);
    }
    // Forgets a sequence's value (it was made again, or dropped).
    void forgetSequence(const std::string& schema, const std::string& name);

private:
    void exec(const char* sql);
    void begin();
    void commit();
    void rollback();
    std::optional<int64_t> readSequence(const std::string& schema, const std::string& name);
    void writeSequence(const std::string& schema, const std::string& name, int64_t last);
    void forgetSession(int64_t session);
    // A statement of this file, prepared once and reset for each use.
    SqliteStatement& statement(const char* sql);

    sqlite3* db_ = nullptr;
    std::string folder_;
    int64_t id_ = 0;
    std::map<const char*, SqliteStatement> statements_;
    // rowids handed out to this session and not used yet, per "SCHEMA.TABLE": [next, end)
    std::map<std::string, std::pair<int64_t, int64_t>> rowidBlocks_;
};

template <class F>
int64_t SharedState::advanceSequence(const std::string& schema, const std::string& name, F next)
{
    begin();
    try {
        const int64_t v = next(readSequence(schema, name));
        writeSequence(schema, name, v);
        commit();
        return v;
    } catch (...) {
        rollback();
        throw;
    }
}

} // namespace qzdb
