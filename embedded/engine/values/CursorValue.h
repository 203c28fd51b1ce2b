// CURSOR(subquery) in a select list: the dialect makes each such column one value that holds
// the subquery's rows for the row of the query (SQLite runs the correlated subquery), and the
// client turns that value into a statement handle whose rows are those rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace qzdb {

// The declared type text of a CURSOR(...) column in Translation::selectTypes.
constexpr std::string_view kCursorColumnType = "CURSOR";

// One value of a row: NULL, an integer, a double, text or bytes.
struct CursorCell {
    enum Kind : unsigned char { Null, Integer, Float, Text, Blob } kind = Null;
    std::int64_t i = 0;
    double f = 0;
    std::string s;
};

struct CursorValue {
    std::vector<std::string> names; // as Oracle names the subquery's columns
    std::vector<std::string> types; // declared-type texts as Translation::selectTypes has them
    std::vector<std::vector<CursorCell>> rows;
};

// Whether a value is one a CURSOR column gave (without reading it all).
bool isCursorValue(std::string_view value);
// Reads a value the CURSOR column gave; false for anything else.
bool decodeCursorValue(std::string_view value, CursorValue& out);

// qz_cursor(header, rows) and the aggregate qz_cursor_rows(c1, ..., cn) the dialect calls.
void registerCursorFunctions(sqlite3* db);

} // namespace qzdb
