// A prepared SQLite statement that finalizes itself: the one way the engine runs its own SQL.
//
// The constructor prepares and throws the mapped ORA error when SQLite refuses the text;
// `prepare` does not throw, for the places that treat a refused text as an answer (a schema
// without a catalogue table, a name that is no table). Steps that fail throw the mapped error,
// read with the verb and schema given by `errorsAs` (constraint messages name them).
#pragma once

#include "OraError.h"
#include "StatementTime.h"

#include <atomic>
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

// A copy of a SQLite value that owns it; empty for NULL. An integer may be held as itself
// (`integer`, `column`): the code that reads it as a number needs no value of SQLite, and
// SQLite's value of it is made only when `get` is first asked for it (once, even when threads
// ask at the same time). One word either way: a value of SQLite's (an even address) or an
// integer of 63 bits shifted left by one with the lowest bit set.
class SqlValue {
public:
    SqlValue() = default;
    explicit SqlValue(const sqlite3_value* v) : bits_(address(dup(v))) {}
    static SqlValue integer(int64_t i);
    // A column's value as a copy, an integer held as itself.
    static SqlValue column(sqlite3_value* v);
    SqlValue(const SqlValue& o)
    {
        const uintptr_t b = o.bits_.load(std::memory_order_acquire);
        bits_.store(held(b) ? b : address(dup(pointer(b))), std::memory_order_relaxed);
    }
    SqlValue(SqlValue&& o) noexcept : bits_(o.bits_.exchange(0, std::memory_order_relaxed)) {}
    SqlValue& operator=(SqlValue o) noexcept
    {
        const uintptr_t mine = bits_.load(std::memory_order_relaxed);
        bits_.store(o.bits_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        o.bits_.store(mine, std::memory_order_relaxed);
        return *this;
    }
    ~SqlValue();
    sqlite3_value* get() const
    {
        const uintptr_t b = bits_.load(std::memory_order_acquire);
        return held(b) ? made(b) : pointer(b);
    }
    bool isNull() const { return bits_.load(std::memory_order_relaxed) == 0; }
    int type() const
    {
        const uintptr_t b = bits_.load(std::memory_order_acquire);
        return held(b) ? kInteger : storedType(pointer(b));
    }
    // The value as SQLite reads it as an integer and as a double (0 for NULL).
    int64_t int64() const
    {
        const uintptr_t b = bits_.load(std::memory_order_acquire);
        return held(b) ? heldValue(b) : storedInt64(pointer(b));
    }
    double real() const;
    // Binds the value (NULL when null) to parameter k.
    void bindTo(sqlite3_stmt* st, int k) const;
    std::string text() const;
    std::string bytes() const;
    // The same type and the same bytes (NULL equals NULL).
    bool same(const SqlValue& o) const;

private:
    static constexpr int kInteger = 1; // SQLITE_INTEGER, which this header does not see
    static bool held(uintptr_t b) { return (b & 1) != 0; }
    static int64_t heldValue(uintptr_t b) { return static_cast<int64_t>(b) >> 1; }
    static sqlite3_value* pointer(uintptr_t b) { return reinterpret_cast<sqlite3_value*>(b); }
    static uintptr_t address(sqlite3_value* v) { return reinterpret_cast<uintptr_t>(v); }
    static sqlite3_value* dup(const sqlite3_value* v);
    static int storedType(sqlite3_value* v);
    static int64_t storedInt64(sqlite3_value* v);
    sqlite3_value* made(uintptr_t held) const;

    mutable std::atomic<uintptr_t> bits_{0};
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
// The text of the statement being stepped on this thread; empty outside a step. SQLite
// compiles a statement again by itself within its step after a change of the schema or of the
// authorizer, and tells the authorizer no text then: this is the text it compiles.
std::string_view steppingText();
// sqlite3_step, with the statement's text as `steppingText` meanwhile.
int stepStatement(sqlite3_stmt* st);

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

    // The time of the statement's run, for the callers that run it as a statement of its own
    // (see StatementTime.h).
    StatementTime& runTime() { return runTime_; }

private:
    [[noreturn]] void fail(int rc) const;

    sqlite3_stmt* st_ = nullptr;
    SqlVerb verb_ = SqlVerb::Other;
    std::string schema_;
    StatementTime runTime_;
};

// The first n columns of every row of sql as texts ("" for NULL), with args bound as texts in
// their order; no row when the statement cannot be prepared (a schema without the catalogue
// tables it reads).
std::vector<std::vector<std::string>> textRowsOrNone(sqlite3* db, const std::string& sql, int n,
                                                     const std::vector<std::string>& args = {});

} // namespace qzdb
