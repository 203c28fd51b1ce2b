// Anonymous PL/SQL blocks: a small interpreter of our own.
//
// The text is parsed once into a tree of statements (linear in the text, with
// a nesting limit, so no text can exhaust the stack); expressions and SQL are
// not parsed here but handed to the dialect translation and SQLite, with the
// block's variables bound as values. What the interpreter does not know is
// refused before anything runs, with ORA-03001.
//
// The values of the client's binds live in the client's buffers: the host
// reads and writes them, and opens cursor variables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;
struct sqlite3_value;

namespace qzdb {

class Connection;
class OraException;
class SqlValue;

namespace plsql {

class Host {
public:
    virtual ~Host() = default;
    // Binds the current value of the client's bind `name` (upper-cased, without
    // ':'; "1" for :1) to parameter k of a SQLite statement.
    virtual void bindIn(sqlite3_stmt* st, int k, const std::string& name) = 0;
    // Writes a value (null for NULL) into the client's bind.
    virtual void assignOut(const std::string& name, sqlite3_value* v) = 0;
    // The same for a value the block computed: a host that keeps it as it is makes no value of
    // SQLite's for an integer held as itself.
    virtual void assignOutValue(const std::string& name, const SqlValue& v);
    // Writes element `index` of an array bind and, with `count`, its element count.
    virtual void assignOutElement(const std::string& name, unsigned index, sqlite3_value* v) = 0;
    virtual void setElementCount(const std::string& name, unsigned count) = 0;
    virtual unsigned elementCapacity(const std::string& name) = 0;
    // Whether the client's bind `name` receives a plain value (no LOB locator, object, REF or
    // cursor, no array): what assignOut writes into it needs nothing of the statement.
    virtual bool takesPlainValue(const std::string& name)
    {
        (void)name;
        return false;
    }
    // Whether the bind `name` takes every row of a query whole (SELECT ... BULK COLLECT INTO
    // it), each value as assignRowValue gives it (rows and columns from 0).
    virtual bool takesRows(const std::string& name)
    {
        (void)name;
        return false;
    }
    virtual void assignRowValue(const std::string& name, size_t row, size_t column, sqlite3_value* v)
    {
        (void)name, (void)row, (void)column, (void)v;
    }
    // The value of a LOB locator bound as `name`, and its replacement.
    virtual std::string lobValue(const std::string& name) = 0;
    virtual void setLobValue(const std::string& name, const std::string& value) = 0;
    // The LOB bind `name` received by RETURNING the value of `column` of one row of `table`
    // (as the statement names it), whose ROWID is `rowid`: a locator there writes that row.
    virtual void returnedLob(const std::string& name, const std::string& table, const std::string& column,
                             const std::string& rowid)
    {
        (void)name, (void)table, (void)column, (void)rowid;
    }
    // Opens the statement handle bound as the cursor variable `name` on a query,
    // whose values were fixed when it was opened.
    virtual void openCursor(const std::string& name, const std::string& oracleSelect) = 0;
};

// Runs one block on a connection; errors propagate as OraException, the way
// the server reports a block's unhandled error.
void runBlock(Connection& conn, std::string_view text, Host& host);

// A block parsed once and run again and again (a trigger's body, for each row it fires for);
// prepareBlock raises what runBlock would raise before anything runs.
struct PreparedBlock;
std::shared_ptr<const PreparedBlock> prepareBlock(Connection& conn, std::string text);
// What the runs of blocks for the rows of one statement share: the catalogue they translate on,
// which stays while the statement runs but for the session's own DDL (0: not looked at yet).
struct StatementRuns {
    uint64_t epoch = 0, generation = 0;
};
void runPreparedBlock(Connection& conn, const PreparedBlock& block, Host& host, StatementRuns* statement = nullptr);

// Forgets the state of packages a session that ends kept.
void forgetSessionPackages(const Connection* conn);

// The error of a statement the engine ran in a block of its own around it, as the statement's
// own: its compile error ("PL/SQL: ORA-nnnnn: text") is that error, without the block's frame.
OraException asStatement(const OraException& e);

// Whether an INSERT, UPDATE or DELETE ends with RETURNING ... INTO binds.
bool hasReturningInto(std::string_view sql);

// Runs such a statement as the block runner runs it; the rows it changed. A statement on one
// table whose RETURNING list is plain expressions into plain binds runs as itself, without a
// block around it.
unsigned runReturningDml(Connection& conn, std::string_view sql, Host& host);

} // namespace plsql
} // namespace qzdb
