// A prepared SQLite statement that finalizes itself: the one way the engine runs its own SQL.
//
// The constructor prepares and throws the mapped ORA error when SQLite refuses the text;
// `prepare` does not throw, for the places that treat a refused text as an answer (a schema
// without a catalogue table, a name that is no table). Steps that fail throw the mapped error,
// read with the verb and schema given by `errorsAs` (constraint messages name them).
#pragma once

#include "OraError.h"

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace qzdb {

// Settings of the SQLite library for the whole process, made before its first connection opens
// (once; when something else in the process started SQLite first, they stay as it left them).
// SQLite counts every allocation under a mutex of the process for statistics the engine never
// reads: a statement allocates a few dozen times.
void configureSqliteLibrary();

// A copy of a SQLite value that owns it; empty for NULL.
class SqlValue {
public:
    SqlValue() = default;
    explicit SqlValue(const sqlite3_value* v);
    SqlValue(const SqlValue& o) : SqlValue(o.v_) {}
    SqlValue(SqlValue&& o) noexcept : v_(o.v_) { o.v_ = nullptr; }
    SqlValue& operator=(SqlValue o) noexcept
    {
        std::swap(v_, o.v_);
        return *this;
    }
    ~SqlValue();
    sqlite3_value* get() const { return v_; }
    bool isNull() const { return !v_; }
    int type() const;
    std::string text() const;
    std::string bytes() const;
    // The same type and the same bytes (NULL equals NULL).
    bool same(const SqlValue& o) const;

private:
    sqlite3_value* v_ = nullptr;
};

// The text being prepared on this thread (for SQLite's authorizer, which is not told it);
// empty outside a prepare.
std::string_view preparingText();
// While alive, `preparingText` gives `sql`.
struct PreparingScope {
    explicit PreparingScope(std::string_view sql);
    ~PreparingScope();
    std::string_view was_;
};

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& o) noexcept;
    SqliteStatement& operator=(SqliteStatement&& o) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Prepares without throwing; the SQLite result code (SQLITE_OK with no statement for
    // a text of white space only). `tail` receives the text after the first statement.
    static SqliteStatement prepare(sqlite3* db, std::string_view sql, int* rc = nullptr, const char** tail = nullptr,
                                   unsigned flags = 0);

    explicit operator bool() const { return st_ != nullptr; }
    sqlite3_stmt* get() const { return st_; }
    // Gives up ownership: the caller finalizes.
    sqlite3_stmt* release();
    void reset();

    SqliteStatement& errorsAs(SqlVerb verb, std::string schema);

    SqliteStatement& bind(int k, std::string_view text);
    SqliteStatement& bindBlob(int k, std::string_view bytes);
    SqliteStatement& bind(int k, int64_t v);
    SqliteStatement& bind(int k, int v) { return bind(k, static_cast<int64_t>(v)); }
    SqliteStatement& bindNull(int k);
    // NULL for the empty text, as Oracle keeps it.
    SqliteStatement& bindOrNull(int k, std::string_view text);
    SqliteStatement& bindValue(int k, const sqlite3_value* v);

    // Steps once: true for a row, false when done; throws the mapped error otherwise.
    bool row();
    // Steps to the end.
    void run();
    // The raw result code of one step, for callers that map it themselves.
    int step();

    bool isNull(int i) const;
    std::string text(int i) const;  // "" for NULL
    std::string bytes(int i) const; // the value's bytes, "" for NULL
    int64_t int64(int i) const;
    int integer(int i) const;
    sqlite3_value* value(int i) const;
    int columnCount() const;

private:
    [[noreturn]] void fail(int rc) const;

    sqlite3_stmt* st_ = nullptr;
    SqlVerb verb_ = SqlVerb::Other;
    std::string schema_;
};

// The first n columns of every row of sql as texts ("" for NULL), with args bound as texts in
// their order; no row when the statement cannot be prepared (a schema without the catalogue
// tables it reads).
std::vector<std::vector<std::string>> textRowsOrNone(sqlite3* db, const std::string& sql, int n,
                                                     const std::vector<std::string>& args = {});

} // namespace qzdb
