#include "PlSqlTree.h"

#include "OraError.h"
#include "SqliteStatement.h"

namespace qzdb::plsql {

namespace {

// A value made by SQLite from a C++ one.
Val makeVal(sqlite3* db, const std::string* text, const int64_t* number, bool blob)
{
    SqliteStatement st = SqliteStatement::prepare(db, "SELECT ?1");
    if (!st)
        return Val();
    if (text && blob)
        st.bindBlob(1, *text);
    else if (text)
        st.bind(1, *text);
    else if (number)
        st.bind(1, *number);
    return st.step() == SQLITE_ROW ? Val(st.value(0)) : Val();
}

} // namespace

Val textVal(sqlite3* db, const std::string& s) { return s.empty() ? Val() : makeVal(db, &s, nullptr, false); }
Val rawTextVal(sqlite3* db, const std::string& s) { return makeVal(db, &s, nullptr, false); }
Val intVal(sqlite3* db, int64_t i) { return makeVal(db, nullptr, &i, false); }
Val blobVal(sqlite3* db, const std::string& bytes) { return makeVal(db, &bytes, nullptr, true); }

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
