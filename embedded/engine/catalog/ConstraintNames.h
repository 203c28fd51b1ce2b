// The constraint behind one of SQLite's constraint errors, as the DDL declared it.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace qzdb {

// "OWNER.NAME" of the primary key, unique constraint or unique index of `table` on exactly
// `columns` (SQLite's list "T.A, T.B"), or "" when none is known. `schema` owns `main`.
std::string uniqueConstraintName(sqlite3* db, std::string_view columns, std::string_view schema);

// "OWNER.NAME" of the check constraint SQLite reports as `what` (its name, or the text of
// an unnamed condition), or "" when none is known.
std::string checkConstraintName(sqlite3* db, std::string_view what, std::string_view schema);

} // namespace qzdb
