// ora_range_key(x): the sort key of a RANGE window with an offset, as the number SQLite
// measures the offset on: a number as it is, a DATE or TIMESTAMP its days since 1970-01-01
// with the time of day as the fraction; other text is no such key (ORA-00902).
// ora_range_month_key(d): the key of a window whose offsets are months: 31 units a month,
// a day its day of the month less one and the last day of a month 30, the time of day its
// fraction, so that the rows within m months before a date without a time of day (by
// ADD_MONTHS, whose month ends meet) are those within 31 * m units of its key. A current row
// with a time of day needs ADD_MONTHS's own comparison (ora_range_month_exact tells which):
// with one argument that is ORA-03001, with a second the subquery beside the window serves it.

#include "OraFunctionsInternal.h"

namespace qzdb {
namespace orafn {

namespace {

void fnRangeKey(sqlite3_context* c, int, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_result_value(c, v);
    default: break;
    }
    Date d;
    if (!dateOf(v, d))
        return raiseOra(c, 902);
    const double seconds = d.hour * 3600.0 + d.minute * 60.0 + d.second + d.micros / 1e6;
    sqlite3_result_double(c, static_cast<double>(ora::daysFromCivil(d.year, d.month, d.day)) + seconds / 86400.0);
}

void fnRangeMonthKey(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    sqlite3_value* v = argv[0];
    if (isNull(v))
        return sqlite3_result_null(c);
    Date d;
    if (!dateOf(v, d))
        return raiseOra(c, 902);
    const bool lastDay = d.day == ora::daysInMonth(d.year, d.month);
    const int64_t months = static_cast<int64_t>(d.year) * 12 + (d.month - 1);
    const int64_t units = months * 31 + (lastDay ? 30 : d.day - 1);
    if (!(d.hour || d.minute || d.second || d.micros))
        return sqlite3_result_int64(c, units);
    if (argc < 2) { // no subquery serves the current rows with a time of day
        sqlite3_result_error(c, "ORA-03001: unimplemented feature (RANGE with a month offset over a time of day)", -1);
        return;
    }
    const double seconds = d.hour * 3600.0 + d.minute * 60.0 + d.second + d.micros / 1e6;
    sqlite3_result_double(c, static_cast<double>(units) + seconds / 86400.0);
}

// ora_range_month_exact(d): 1 where the month count keeps ADD_MONTHS's rules for d as the
// current row's key (NULL, or a date without a time of day), else 0.
void fnRangeMonthExact(sqlite3_context* c, int, sqlite3_value** argv)
{
    Date d;
    if (isNull(argv[0]) || !dateOf(argv[0], d))
        return sqlite3_result_int(c, 1);
    sqlite3_result_int(c, d.hour || d.minute || d.second || d.micros ? 0 : 1);
}

} // namespace

void registerWindowFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(db, "ora_range_month_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               fnRangeMonthKey, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ora_range_month_key", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               fnRangeMonthKey, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ora_range_month_exact", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               fnRangeMonthExact, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ora_range_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, fnRangeKey, nullptr,
                               nullptr, nullptr);
}

} // namespace orafn
} // namespace qzdb
