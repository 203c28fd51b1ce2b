// Values kept to their column's declared type, as Oracle keeps them: text and
// RAW longer than the column are refused (ORA-12899), NUMBER(p,s) values are
// rounded to their scale and refused beyond their precision (ORA-01438), and
// CHAR values are blank-padded to their length.
//
// SQLite stores whatever it is given, so every table gets two triggers (named
// qz_fit_*, which the dictionary does not show) that pass each new or changed
// value through the SQL function qz_fit and write back what it makes of it.
#pragma once

#include <string>

struct sqlite3;

namespace qzdb {

// qz_fit(value, declared type, owner, table, column) on a connection.
void registerColumnFit(sqlite3* db);

// (Re)creates the triggers of every table of the attached schema `dbName`
// ("main" for the session's own, owned by `owner`) whose columns need them,
// and drops those of tables whose columns no longer do. Runs as trusted SQL.
void refreshColumnFit(sqlite3* db, const std::string& dbName, const std::string& owner);

// refreshColumnFit for the session's own schema (owned by `owner`) and every
// attached one; a schema another session holds locked keeps its triggers.
void refreshAllColumnFit(sqlite3* db, const std::string& owner);

// The fit the triggers of table `table` of SQLite database `dbName` (owned by `owner`) make of
// a new row, for rows already stored: a query that finds a row of rowids ?1 to ?2 whose values
// it changes, and an UPDATE that gives those rows their fitted values; both fail as the
// triggers would. A statement that inserts rows with triggers off and runs them after it
// stores what the triggers would have stored. Empty when that does not hold: the table has
// other triggers, or foreign keys (judged as a statement ends, on the values it stored), or
// no fit.
struct StoredRowsFit {
    std::string find, update;
};
StoredRowsFit fitOfStoredRows(sqlite3* db, const std::string& dbName, const std::string& table,
                              const std::string& owner);

} // namespace qzdb
