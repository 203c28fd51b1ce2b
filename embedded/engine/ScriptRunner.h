// Runs Oracle-dialect statements without binds on an engine connection, with
// the transaction rules of the client (DDL commits before and after, DML opens
// a transaction). Used by the qzdb tool to build databases.
#pragma once

#include <string_view>

namespace qzdb {

class Connection;

struct Translation;

// ALTER SESSION: NLS_DATE_FORMAT and CURRENT_SCHEMA take effect; the rest is accepted.
void applySessionSettings(Connection& conn, const Translation& t);

// Runs one statement, as one call of the connection (under its call lock); throws
// OraException on failure.
void runStatement(Connection& conn, std::string_view oracleSql);

} // namespace qzdb
