#include "SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

namespace qzdb {

void configureSqliteLibrary()
{
    static const bool configured = [] {
        return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    }();
    (void)configured;
}

sqlite3_value* SqlValue::dup(const sqlite3_value* v)
{
    return v && sqlite3_value_type(const_cast<sqlite3_value*>(v)) != SQLITE_NULL ? sqlite3_value_dup(v) : nullptr;
}

namespace {

constexpr int64_t kHeldMin = -(int64_t{1} << 62), kHeldMax = (int64_t{1} << 62) - 1;

// SQLite makes a value only as a statement's result: one statement of a private database of
// the thread makes those of integers (a value owns its bytes and belongs to no connection).
class IntegerMaker {
public:
    IntegerMaker()
    {
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX, nullptr)
            == SQLITE_OK)
            sqlite3_prepare_v2(db_, "SELECT ?1", -1, &st_, nullptr);
    }
    ~IntegerMaker()
    {
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    IntegerMaker(const IntegerMaker&) = delete;
    IntegerMaker& operator=(const IntegerMaker&) = delete;
    sqlite3_value* make(int64_t i)
    {
        if (!st_)
            raise(4030, "out of process memory");
        sqlite3_bind_int64(st_, 1, i);
        sqlite3_value* v = sqlite3_step(st_) == SQLITE_ROW ? sqlite3_value_dup(sqlite3_column_value(st_, 0)) : nullptr;
        sqlite3_reset(st_);
        if (!v)
            raise(4030, "out of process memory");
        return v;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

sqlite3_value* makeInteger(int64_t i)
{
    thread_local IntegerMaker maker;
    return maker.make(i);
}

} // namespace

SqlValue SqlValue::integer(int64_t i)
{
    SqlValue v;
    const uintptr_t b = i >= kHeldMin && i <= kHeldMax ? (static_cast<uintptr_t>(i) << 1) | 1 : address(makeInteger(i));
    v.bits_.store(b, std::memory_order_relaxed);
    return v;
}

SqlValue SqlValue::column(sqlite3_value* v)
{
    if (v && sqlite3_value_type(v) == SQLITE_INTEGER) {
        const int64_t i = sqlite3_value_int64(v);
        if (i >= kHeldMin && i <= kHeldMax)
            return integer(i);
    }
    return SqlValue(v);
}

sqlite3_value* SqlValue::made(uintptr_t held) const
{
    sqlite3_value* v = makeInteger(heldValue(held));
    uintptr_t seen = held;
    if (!bits_.compare_exchange_strong(seen, address(v), std::memory_order_acq_rel)) {
        sqlite3_value_free(v); // another thread made it first
        return pointer(seen);
    }
    return v;
}

SqlValue::~SqlValue()
{
    const uintptr_t b = bits_.load(std::memory_order_relaxed);
    if (!held(b))
        sqlite3_value_free(pointer(b));
}

int SqlValue::storedType(sqlite3_value* v)
{
    static_assert(kInteger == SQLITE_INTEGER);
    return v ? sqlite3_value_type(v) : SQLITE_NULL;
}

int64_t SqlValue::storedInt64(sqlite3_value* v) { return v ? sqlite3_value_int64(v) : 0; }

double SqlValue::real() const
{
    const uintptr_t b = bits_.load(std::memory_order_acquire);
    if (held(b))
        return static_cast<double>(heldValue(b));
    return b ? sqlite3_value_double(pointer(b)) : 0.0;
}

void SqlValue::bindTo(sqlite3_stmt* st, int k) const
{
    const uintptr_t b = bits_.load(std::memory_order_acquire);
    if (held(b))
        sqlite3_bind_int64(st, k, heldValue(b));
    else if (b)
        sqlite3_bind_value(st, k, pointer(b));
    else
        sqlite3_bind_null(st, k);
}

std::string SqlValue::text() const
{
    const uintptr_t b = bits_.load(std::memory_order_acquire);
    if (held(b))
        return std::to_string(heldValue(b));
    if (!b)
        return {};
    const unsigned char* p = sqlite3_value_text(pointer(b));
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(pointer(b))));
}

std::string SqlValue::bytes() const
{
    const uintptr_t b = bits_.load(std::memory_order_acquire);
    if (held(b))
        return std::to_string(heldValue(b));
    if (!b)
        return {};
    const void* p = sqlite3_value_blob(pointer(b));
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(pointer(b)))) : std::string();
}

bool SqlValue::same(const SqlValue& o) const
{
    if (type() != o.type())
        return false;
    switch (type()) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER: return int64() == o.int64();
    case SQLITE_FLOAT: return real() == o.real();
    default: return bytes() == o.bytes();
    }
}

namespace {
thread_local std::string_view t_preparing;
}

std::string_view preparingText()
{
    return t_preparing;
}

PreparingScope::PreparingScope(std::string_view sql) : was_(t_preparing)
{
    t_preparing = sql;
}

PreparingScope::~PreparingScope()
{
    t_preparing = was_;
}

namespace {
thread_local sqlite3_stmt* t_stepping = nullptr;
}

std::string_view steppingText()
{
    const char* text = t_stepping ? sqlite3_sql(t_stepping) : nullptr;
    return text ? std::string_view(text) : std::string_view();
}

int stepStatement(sqlite3_stmt* st)
{
    sqlite3_stmt* const was = t_stepping;
    t_stepping = st;
    const int rc = sqlite3_step(st);
    t_stepping = was;
    return rc;
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql)
{
    PreparingScope preparing(sql);
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st_);
        st_ = nullptr;
        throw OraException(mapSqliteError(db, rc, SqlVerb::Other, {}));
    }
}

SqliteStatement SqliteStatement::prepare(sqlite3* db, std::string_view sql, int* rcOut, const char** tail,
                                         unsigned flags)
{
    SqliteStatement s;
    PreparingScope preparing(sql);
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &s.st_, tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s.st_);
        s.st_ = nullptr;
    }
    if (rcOut)
        *rcOut = rc;
    return s;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(st_); }

SqliteStatement::SqliteStatement(SqliteStatement&& o) noexcept
    : st_(std::exchange(o.st_, nullptr)), verb_(o.verb_), schema_(std::move(o.schema_)), runTime_(o.runTime_)
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& o) noexcept
{
    if (this != &o) {
        sqlite3_finalize(st_);
        st_ = std::exchange(o.st_, nullptr);
        verb_ = o.verb_;
        schema_ = std::move(o.schema_);
        runTime_ = o.runTime_;
    }
    return *this;
}

sqlite3_stmt* SqliteStatement::release() { return std::exchange(st_, nullptr); }

void SqliteStatement::reset()
{
    if (st_) {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
}

SqliteStatement& SqliteStatement::errorsAs(SqlVerb verb, std::string schema)
{
    verb_ = verb;
    schema_ = std::move(schema);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int k, std::string_view text)
{
    sqlite3_bind_text64(st_, k, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int k, std::string_view bytes)
{
    sqlite3_bind_blob64(st_, k, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int k, int64_t v)
{
    sqlite3_bind_int64(st_, k, v);
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int k)
{
    sqlite3_bind_null(st_, k);
    return *this;
}

SqliteStatement& SqliteStatement::bindOrNull(int k, std::string_view text)
{
    return text.empty() ? bindNull(k) : bind(k, text);
}

SqliteStatement& SqliteStatement::bindValue(int k, const sqlite3_value* v)
{
    if (v)
        sqlite3_bind_value(st_, k, v);
    else
        sqlite3_bind_null(st_, k);
    return *this;
}

int SqliteStatement::step() { return st_ ? stepStatement(st_) : SQLITE_MISUSE; }

bool SqliteStatement::row()
{
    const int rc = step();
    if (rc == SQLITE_ROW)
        return true;
    // The codes are extended ones (SQLITE_BUSY_SNAPSHOT ...): the engine's mapping knows them.
    if (rc != SQLITE_DONE)
        fail(rc);
    return false;
}

void SqliteStatement::run()
{
    while (row()) {
    }
}

void SqliteStatement::fail(int rc) const
{
    throw OraException(mapSqliteError(st_ ? sqlite3_db_handle(st_) : nullptr, rc, verb_, schema_));
}

bool SqliteStatement::isNull(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }

std::string SqliteStatement::text(int i) const
{
    const unsigned char* p = sqlite3_column_text(st_, i);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st_, i)))
             : std::string();
}

std::string SqliteStatement::bytes(int i) const
{
    const void* p = sqlite3_column_blob(st_, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st_, i)))
             : std::string();
}

int64_t SqliteStatement::int64(int i) const { return sqlite3_column_int64(st_, i); }
int SqliteStatement::integer(int i) const { return sqlite3_column_int(st_, i); }
sqlite3_value* SqliteStatement::value(int i) const { return sqlite3_column_value(st_, i); }
int SqliteStatement::columnCount() const { return st_ ? sqlite3_column_count(st_) : 0; }

std::vector<std::vector<std::string>> textRowsOrNone(sqlite3* db, const std::string& sql, int n,
                                                     const std::vector<std::string>& args)
{
    std::vector<std::vector<std::string>> out;
    SqliteStatement st = SqliteStatement::prepare(db, sql);
    if (!st)
        return out;
    for (size_t i = 0; i < args.size(); ++i)
        st.bind(static_cast<int>(i + 1), args[i]);
    while (st.step() == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < n; ++i)
            row.push_back(st.text(i));
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace qzdb
