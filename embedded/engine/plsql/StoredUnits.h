// Stored procedures and functions: CREATE, DROP and ALTER ... COMPILE of them, the schema's
// table that keeps their source and status, and the compiled units the block runner calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qzdb {

class Connection;
enum class SqlVerb;

namespace sql {
struct Token;
}

namespace plsql {

// Whether the text is CREATE [OR REPLACE] [EDITIONABLE | NONEDITIONABLE] PROCEDURE / FUNCTION,
// DROP PROCEDURE / FUNCTION or ALTER PROCEDURE / FUNCTION ... COMPILE.
bool isStoredUnitStatement(std::string_view text);

// CREATE [OR REPLACE] [EDITIONABLE | NONEDITIONABLE] kind, DROP kind or ALTER kind: which of
// them, and the place of the kind's word (not judged here); false for another statement.
struct DdlHead {
    bool create = false, drop = false, alter = false, orReplace = false;
    size_t kindTok = 0;
};
bool readDdlHead(const std::vector<sql::Token>& t, DdlHead& h);

// Runs it. A unit that does not compile is stored INVALID with its errors: the result is then
// true, and the client answers ORA-24344 as a warning.
bool runStoredUnitStatement(Connection& conn, std::string_view text);

// After DROP / ALTER TABLE or VIEW, RENAME and CREATE OR REPLACE VIEW: the units that depend on
// the object become INVALID, and are compiled again at their next call.
void afterTableDdl(Connection& conn, std::string_view text);

// Changes with every unit forgotten (its DDL, or DDL of a table): what holds compiled units
// found earlier finds them again.
uint64_t unitsGeneration();

// Keeps a unit's compile errors in USER_ERRORS: the first at line and column, each further one
// where its "ORA-06550: line L, column C:" in the text says.
void storeErrors(Connection& conn, const std::string& name, const std::string& type, int line, int column,
                 const std::string& text);

// A compile error as the block parser raises it ("line L, column C:\nPLS-nnnnn: ..."): its
// line, column and the text after the place.
void readCompileError(const std::string& message, int& line, int& column, std::string& text);

// Writes what a compile at a call or a firing found into the dictionary, by `store`, in a
// transaction of its own, so that the session's uncommitted changes stay uncommitted. False
// when SQLite's transaction is a block's or a statement's in progress (a later call records
// it) or the write failed (busy, or a cursor's older snapshot).
bool recordInOwnTransaction(Connection& conn, const std::function<void()>& store);

// For a statement that names a function SQLite does not know: makes the stored function
// `name` of the connection's schema callable from SQL; false when there is none.
bool registerStoredFunction(Connection& conn, const std::string& name);

// For a statement SQLite cannot parse: rewrites each call `package.function(` of a stored
// package's public function in the SQLite text into a call SQLite knows, and makes those
// functions known; false when the text calls none. A call of a unit of another schema
// (OWNER.FUNCTION(, OWNER.PACKAGE.FUNCTION() is ORA-00904 when the session does not reach it,
// else ORA-03001.
bool callsPackageFunctions(Connection& conn, std::string& sqliteText);

// Runs `sql` as the user's statement, making known the stored functions and package
// functions it calls, as a compiled statement's text does.
void execWithStoredFunctions(Connection& conn, std::string sql, SqlVerb verb);

// Whether `name` is the schema of another user, whose units are not served.
bool isOtherSchema(Connection& conn, const std::string& name);

// Whether the session reaches the unit `object` (a procedure, function or package) of another
// user's schema `owner`: it exists and the session holds EXECUTE on it. A unit it does not
// reach is, to the session, a name that is declared nowhere. True where it cannot tell (the
// schema cannot be attached inside a transaction).
bool reachesOtherUnit(Connection& conn, const std::string& owner, const std::string& object);

} // namespace plsql
} // namespace qzdb
