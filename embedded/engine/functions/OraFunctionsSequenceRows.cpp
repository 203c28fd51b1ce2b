// NEXTVAL once a row: Oracle draws a sequence's next value once for each row the statement
// makes, and every reference to NEXTVAL in that row gives it. The translation numbers the
// statement and each place of a NEXTVAL in it; a place that asks again has gone on to the
// next row, and so draws the next value, which the other places of the row then share.

#include "OraFunctionsInternal.h"
#include "SqliteStatement.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace qzdb {
namespace orafn {

namespace {

struct RowValues {
    struct Entry {
        sqlite3_int64 value = 0;
        uint64_t places = 0; // the places (below 64) that have given the value
    };
    // (statement, "db.sequence") -> the value of the statement's current row
    std::map<std::pair<sqlite3_int64, std::string>, Entry> rows;
};

// ora_nextval(db, sequence, statement, place)
void fnNextvalOfRow(sqlite3_context* c, int, sqlite3_value** argv)
{
    auto* st = static_cast<RowValues*>(sqlite3_user_data(c));
    const std::string db = textOf(argv[0]);
    const std::string name = textOf(argv[1]);
    const sqlite3_int64 statement = sqlite3_value_int64(argv[2]);
    const sqlite3_int64 place = sqlite3_value_int64(argv[3]);
    const uint64_t bit = place >= 0 && place < 64 ? uint64_t{1} << place : 0;
    const auto key = std::make_pair(statement, db + "." + name);
    auto it = st->rows.find(key);
    if (it != st->rows.end() && bit && !(it->second.places & bit)) {
        it->second.places |= bit;
        return sqlite3_result_int64(c, it->second.value);
    }
    sqlite3* h = sqlite3_context_db_handle(c);
    SqliteStatement draw = SqliteStatement::prepare(h, "SELECT ora_nextval(?1, ?2)");
    if (!draw)
        return raiseOra(c, 2289);
    const int rc = draw.bind(1, db).bind(2, name).step();
    if (rc != SQLITE_ROW) {
        const std::string msg = sqlite3_errmsg(h);
        return sqlite3_result_error(c, msg.c_str(), -1);
    }
    const sqlite3_int64 value = draw.int64(0);
    // a statement's rows are few at a time: the values of statements long done go
    if (it == st->rows.end() && st->rows.size() >= 256)
        st->rows.clear();
    RowValues::Entry& e = st->rows[key];
    e.value = value;
    e.places = bit;
    sqlite3_result_int64(c, value);
}

} // namespace

void registerSequenceRowFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(db, "ora_nextval", 4, SQLITE_UTF8, new RowValues, fnNextvalOfRow, nullptr, nullptr,
                               [](void* p) { delete static_cast<RowValues*>(p); });
}

} // namespace orafn
} // namespace qzdb
