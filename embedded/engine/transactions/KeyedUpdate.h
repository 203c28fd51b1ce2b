// An UPDATE judged by its result, as Oracle judges a non-deferrable unique key: SQLite checks
// its unique indexes row by row, so a statement that shifts or swaps key values fails there
// (ORA-00001, or ORA-02292 from the parent side of a foreign key) although no two rows hold
// the same key once it has run. Such a failure runs the statement once more: the new values
// of its rows are computed first, the keys of those rows are moved out of the way, and the
// rows then take their new values, with every trigger and check of the table judging them.
// The statement as the user wrote it runs first and alone; only its failure costs more.
#pragma once

#include "OraError.h"
#include "OracleSql.h"

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qzdb {

class Connection;

// Runs `failed` (an UPDATE of the session `conn` whose step failed with `failure`, reset, its binds still set) once
// more with its keys judged at its end. True when it ran: sqlite3_changes() counts its rows.
// Throws the error of a constraint its result breaks. False when the failure is not one of a
// key or the statement not of a shape this serves; the caller then reports `failure`.
bool updateKeysAtStatementEnd(
    Connection& conn, sqlite3_stmt* failed, const Translation& tr, const OraError& failure, const std::string& schema);

// Gives the columns of the unique keys of the rows `rowids` of the table values no row holds,
// unchecked, so that the rows can then take their values one by one whatever their order; for
// the caller to write every one of those rows afterwards. The caller has the triggers off.
void moveKeysAside(
    sqlite3* db, const std::string& dbName, const std::string& table, const std::vector<int64_t>& rowids);

} // namespace qzdb
