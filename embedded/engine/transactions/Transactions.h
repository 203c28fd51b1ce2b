// What a session's transaction is made of (see Connection.h and Transactions.cpp): the images
// of the rows it changed, its savepoints and row locks, and the state of the open unit.
#pragma once

#include "OraError.h"
#include "SharedState.h"
#include "SqliteStatement.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qzdb {

// An image of one row.
struct RowImage {
    RowKey key;                     // schema "temp" for the session's temporary tables
    bool engineTable = false;       // qz_* tables: replayed by their primary key, never locked
    bool gone = false;
    std::vector<SqlValue> values;   // all columns, when not gone
    std::vector<SqlValue> before;   // engine tables: the values before, whose key a delete needs
};

struct Segment {
    std::vector<RowImage> rows;
    // The row of each key, made by the first put: the rows a flush reads have keys of their
    // own, and only the segment others join is put into.
    std::unordered_map<RowKey, size_t, RowKeyHash> index;
    bool indexed = false;
    // a row whose key the segment does not hold
    void add(RowImage r)
    {
        if (indexed)
            index.emplace(r.key, rows.size());
        rows.push_back(std::move(r));
    }
    void put(RowImage r)
    {
        if (!indexed) {
            index.reserve(rows.size() * 2);
            for (size_t i = 0; i < rows.size(); ++i)
                index.emplace(rows[i].key, i);
            indexed = true;
        }
        // one hash of the key whether the row is new to the segment or not
        if (auto [it, added] = index.try_emplace(r.key, rows.size()); !added) {
            rows[it->second] = std::move(r);
            return;
        }
        rows.push_back(std::move(r));
    }
};

struct SavepointMark {
    std::string name;
    size_t segments = 0;
    uint64_t epoch = 0;
};

struct Touched {
    RowKey key;
    bool engineTable = false;
    std::vector<SqlValue> before;
};

// The columns of a table (in its order) and the positions of its primary key's columns.
struct Columns {
    std::vector<std::string> names;
    std::vector<size_t> key;
};

// What reads and writes a table's rows by rowid, for the replay and the flush.
struct TableStatements {
    Columns columns;
    SqliteStatement select, update, insert, del;
    SqliteStatement range; // the rowid and the columns of the rows from rowid ?1 to ?2, in order
};

// The largest rowid of a table in the view of SQLite's transaction: read once by qz_rowid, raised
// by each row inserted since, forgotten when the transaction ends (rows of other sessions may
// be seen then).
struct LargestRowid {
    std::string dbName, table;
    int64_t rowid = 0;
};

struct Work {
    std::map<std::string, TableStatements> tables; // "DB.TABLE"
    std::vector<LargestRowid> largestRowids;
    SqliteStatement statementSavepoint, statementRelease; // of runChanging
    std::vector<Segment> pending;
    // the tables ("SCHEMA.TABLE") and the bare names ("TABLE") that have images in `pending`
    std::set<std::string> pendingTables, pendingNames;
    std::vector<SavepointMark> savepoints;
    std::map<RowKey, uint64_t> locks; // this session's, with the epoch they were taken in
    uint64_t epoch = 0;
    std::set<std::pair<std::string, std::string>> sequences; // (dbName, name) moved by NEXTVAL

    // the open unit
    bool unit = false;
    bool capturing = false;
    size_t unitSegments = 0, unitSavepoints = 0;
    uint64_t unitEpoch = 0;
    std::vector<Touched> touched;
    std::unordered_map<RowKey, size_t, RowKeyHash> touchedIndex;
    bool writer = false; // this session holds its process's turn at the database's writer
    // SQLite's write transaction stays open between statements, with every pending image in it
    // (see Connection::keepWriter); another session that wants the writer rolls it back, and
    // clears this after its rollback, from its own thread.
    std::atomic<bool> kept{false};

    // the statement running in runChanging
    std::optional<std::pair<RowKey, int64_t>> conflict; // the row and the session that holds it
    std::optional<OraError> hookError;
    // the rows the pre-update hook was told of while capturing: a row of an array INSERT run
    // without its triggers must have changed one only (a function it calls may write)
    uint64_t changes = 0;
};

} // namespace qzdb
