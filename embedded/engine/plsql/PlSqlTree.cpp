#include "PlSqlTree.h"

#include "OraError.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

namespace qzdb::plsql {

namespace {

// A value made by SQLite from a C++ one. A value owns its bytes and belongs to no connection,
// so one statement of a private database of the thread makes them all: a loop or a function
// called per row makes values at the cost of a step, not of a compile.
class ValueMaker {
public:
    ValueMaker()
    {
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
            st_ = SqliteStatement::prepare(db_, "SELECT ?1");
    }
    ~ValueMaker()
    {
        st_ = SqliteStatement();
        sqlite3_close(db_);
    }
    ValueMaker(const ValueMaker&) = delete;
    ValueMaker& operator=(const ValueMaker&) = delete;
    SqliteStatement* statement() { return st_ ? &st_ : nullptr; }

private:
    sqlite3* db_ = nullptr;
    SqliteStatement st_;
};

Val makeVal(sqlite3* db, const std::string& text, bool blob)
{
    thread_local ValueMaker maker;
    SqliteStatement own;
    SqliteStatement* st = maker.statement();
    if (!st) {
        own = SqliteStatement::prepare(db, "SELECT ?1");
        if (!own)
            return Val();
        st = &own;
    }
    if (blob)
        st->bindBlob(1, text);
    else
        st->bind(1, text);
    Val v = st->step() == SQLITE_ROW ? Val(st->value(0)) : Val();
    sqlite3_reset(st->get()); // the next value binds over this one
    return v;
}

} // namespace

Val textVal(sqlite3* db, const std::string& s) { return s.empty() ? Val() : makeVal(db, s, false); }
Val rawTextVal(sqlite3* db, const std::string& s) { return makeVal(db, s, false); }
// an integer needs no value of SQLite until one is asked for
Val intVal(sqlite3* db, int64_t i)
{
    (void)db;
    return Val::integer(i);
}
Val blobVal(sqlite3* db, const std::string& bytes) { return makeVal(db, bytes, true); }

const std::map<std::string, int>& predefinedExceptions()
{
    static const std::map<std::string, int> m = {
        {"ACCESS_INTO_NULL", 6530},   {"CASE_NOT_FOUND", 6592},          {"COLLECTION_IS_NULL", 6531},
        {"CURSOR_ALREADY_OPEN", 6511}, {"DUP_VAL_ON_INDEX", 1},          {"INVALID_CURSOR", 1001},
        {"INVALID_NUMBER", 1722},     {"LOGIN_DENIED", 1017},            {"NO_DATA_FOUND", 1403},
        {"NOT_LOGGED_ON", 1012},      {"PROGRAM_ERROR", 6501},           {"ROWTYPE_MISMATCH", 6504},
        {"SELF_IS_NULL", 30625},      {"STORAGE_ERROR", 6500},           {"SUBSCRIPT_BEYOND_COUNT", 6533},
        {"SUBSCRIPT_OUTSIDE_LIMIT", 6532}, {"SYS_INVALID_ROWID", 1410},  {"TIMEOUT_ON_RESOURCE", 51},
        {"TOO_MANY_ROWS", 1422},      {"VALUE_ERROR", 6502},             {"ZERO_DIVIDE", 1476},
    };
    return m;
}

} // namespace qzdb::plsql
