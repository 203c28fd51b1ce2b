// Rowids of new rows that no other session of the database was given (RowidAllocation.cpp).
#pragma once

#include <string>

namespace qzdb {

class Connection;

// qz_rowid(db, table) on the connection's database.
void registerRowidFunction(Connection& conn);

// An INSERT of SQLite's text with each new row's rowid given by qz_rowid, for tables whose rowid
// is no column of theirs (not INTEGER PRIMARY KEY, not WITHOUT ROWID, not temporary); any other
// text unchanged.
std::string withNewRowids(Connection& conn, const std::string& sql);

} // namespace qzdb
