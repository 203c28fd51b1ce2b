// What the units of object SQL share (ObjectSqlFunctions.cpp, ObjectSqlRewrite.cpp, ObjectRows.cpp):
// the names of tokens, where a schema's tables are, and one value converted into an attribute.
#pragma once

#include "ObjectSql.h"
#include "OracleSqlLexer.h"

#include <cstdint>
#include <string>

struct sqlite3_value;

namespace qzdb {

class Connection;

namespace objsql {

constexpr int kTypecodeCollection = 122;

inline bool isName(const sql::Token& t) { return t.kind == sql::Tok::Word || t.kind == sql::Tok::QuotedIdent; }
inline std::string nameOf(const sql::Token& t) { return t.kind == sql::Tok::QuotedIdent ? t.value : t.upper; }

// The SQLite database of a schema ("main" for the session's own), attached when needed; ""
// when there is no such schema.
std::string dbOf(Connection& conn, const std::string& owner);
// The schema a SQLite database holds.
std::string ownerOfDb(Connection& conn, const std::string& dbName);

// The declared column type that names a type of `owner`.`name` for a table of `tableOwner`.
bool plainName(const std::string& s);
std::string declOfNamed(const std::string& owner, const std::string& name, const std::string& tableOwner, bool ref);

// Converts one SQL value into the field of attribute `a`; 0 or the ORA number of the fault
// (with its text in `why`).
int fieldOf(Connection& conn, const TypeAttr& a, sqlite3_value* v, ObjField& f, std::string& why);

// The object id row `rowid` of the object table got when it was inserted; 0 when none.
int64_t objectId(Connection& conn, const std::string& owner, const std::string& table, int64_t rowid);

} // namespace objsql
} // namespace qzdb
