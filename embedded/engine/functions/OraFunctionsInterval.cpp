// Intervals in expressions: literals, NUMTODSINTERVAL and its kin, the arithmetic of
// dates, timestamps and intervals, and EXTRACT of an interval's fields.

#include "OraDecimal.h"
#include "OraFunctionsInternal.h"
#include "OraInterval.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qzdb {
namespace orafn {

namespace {

void resultInterval(sqlite3_context* c, const ora::Interval& v)
{
    const std::string s = ora::storedIntervalText(v);
    sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void mixedIntervals(sqlite3_context* c, const ora::Interval& expected)
{
    raiseOra(c, 932, std::string("inconsistent datatypes: expected ")
                         + (expected.yearMonth ? "INTERVAL YEAR TO MONTH got INTERVAL DAY TO SECOND"
                                               : "INTERVAL DAY TO SECOND got INTERVAL YEAR TO MONTH"));
}

// An interval scaled by a number: YEAR TO MONTH keeps whole months (truncated), DAY TO
// SECOND whole nanoseconds.
bool scaleInterval(sqlite3_context* c, ora::Interval v, double factor, bool divide, ora::Interval& out)
{
    if (divide && factor == 0) {
        raiseOra(c, 1476);
        return false;
    }
    const long double f = divide ? 1.0L / factor : factor;
    if (v.yearMonth) {
        const long double m = std::trunc(static_cast<long double>(v.months) * f);
        if (!(std::fabs(m) < 1e9L * 12)) {
            raiseOra(c, 1873);
            return false;
        }
        v.months = static_cast<int64_t>(m);
    } else {
        const long double n = std::round(static_cast<long double>(v.nanos) * f);
        if (!(std::fabs(n) < 1e9L * 86400e9L)) {
            raiseOra(c, 1873);
            return false;
        }
        v.nanos = static_cast<__int128>(n);
    }
    out = v;
    return true;
}

} // namespace

bool intervalOf(sqlite3_value* v, ora::Interval& out)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    const unsigned char* t = sqlite3_value_text(v);
    if (!t || (t[0] != '+' && t[0] != '-'))
        return false;
    return ora::parseStoredInterval(std::string_view(reinterpret_cast<const char*>(t),
                                                     static_cast<size_t>(sqlite3_value_bytes(v))),
                                    out);
}

bool intervalArithmetic(sqlite3_context* c, char op, sqlite3_value** argv)
{
    ora::Interval a, b;
    const bool ia = intervalOf(argv[0], a), ib = intervalOf(argv[1], b);
    if (!ia && !ib)
        return false;
    if (op == '*' || op == '/') {
        if (ia && ib)
            return raiseOra(c, 30081), true;
        if (op == '/' && ib)
            return raiseOra(c, 30081), true;
        double f;
        Date d;
        if (dateOf(argv[ia ? 1 : 0], d))
            return raiseOra(c, 30081), true;
        if (!numberOf(c, argv[ia ? 1 : 0], f))
            return true;
        ora::Interval r;
        if (scaleInterval(c, ia ? a : b, f, op == '/', r))
            resultInterval(c, r);
        return true;
    }
    if (ia && ib) {
        if (a.yearMonth != b.yearMonth)
            return mixedIntervals(c, a), true;
        ora::Interval r = a;
        r.leading = std::max(a.leading, b.leading);
        r.fraction = std::max(a.fraction, b.fraction);
        if (a.yearMonth)
            r.months = op == '+' ? a.months + b.months : a.months - b.months;
        else
            r.nanos = op == '+' ? a.nanos + b.nanos : a.nanos - b.nanos;
        resultInterval(c, r);
        return true;
    }
    Date d;
    const bool dateSide = dateOf(argv[ia ? 1 : 0], d);
    // interval - date has no meaning; interval and number neither
    if (!dateSide || (op == '-' && ia))
        return raiseOra(c, 30081), true;
    Date r;
    if (const int rc = ora::addInterval(d, ia ? a : b, op == '-' ? -1 : 1, r))
        return raiseOra(c, rc), true;
    resultDate(c, r);
    return true;
}

bool extractInterval(sqlite3_context* c, const std::string& field, sqlite3_value* v)
{
    ora::Interval iv;
    if (!intervalOf(v, iv))
        return false;
    if (iv.yearMonth) {
        if (field == "YEAR")
            return sqlite3_result_int64(c, iv.months / 12), true;
        if (field == "MONTH")
            return sqlite3_result_int64(c, iv.months % 12), true;
        return raiseOra(c, 30076, "invalid extract field for extract source"), true;
    }
    const __int128 perSecond = 1000000000;
    const int64_t days = static_cast<int64_t>(iv.nanos / ora::kNanosPerDay);
    const __int128 rest = iv.nanos % ora::kNanosPerDay; // keeps the sign of the whole
    if (field == "DAY")
        return sqlite3_result_int64(c, days), true;
    if (field == "HOUR")
        return sqlite3_result_int64(c, static_cast<int64_t>(rest / (perSecond * 3600))), true;
    if (field == "MINUTE")
        return sqlite3_result_int64(c, static_cast<int64_t>(rest / (perSecond * 60) % 60)), true;
    if (field == "SECOND") {
        const __int128 ns = rest % (perSecond * 60);
        if (ns % perSecond == 0)
            return sqlite3_result_int64(c, static_cast<int64_t>(ns / perSecond)), true;
        return resultNumber(c, static_cast<double>(static_cast<int64_t>(ns)) / 1e9), true;
    }
    return raiseOra(c, 30076, "invalid extract field for extract source"), true;
}

void fnMul(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    int64_t i1, i2, r;
    if (isIntValue(argv[0], i1) && isIntValue(argv[1], i2) && !__builtin_mul_overflow(i1, i2, &r))
        return sqlite3_result_int64(c, r);
    if (intervalArithmetic(c, '*', argv))
        return;
    if (quickArithmetic(c, '*', argv))
        return;
    Decimal p, q;
    bool approximate = false;
    if (!decimalArg(c, argv[0], p, &approximate) || !decimalArg(c, argv[1], q, &approximate))
        return;
    resultDecimal(c, decimalMul(p, q), approximate);
}

// The value of an INTERVAL literal, checked when the statement was translated.
void fnInterval(sqlite3_context* c, int, sqlite3_value** argv)
{
    sqlite3_result_value(c, argv[0]);
}

// NUMTODSINTERVAL(n, unit) and NUMTOYMINTERVAL(n, unit).
void fnNumToInterval(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    const bool yearMonth = sqlite3_user_data(c) != nullptr;
    double n;
    if (!numberOf(c, argv[0], n))
        return;
    std::string unit = ora::upper(textOf(argv[1]));
    while (!unit.empty() && unit.back() == ' ')
        unit.pop_back();
    while (!unit.empty() && unit.front() == ' ')
        unit.erase(unit.begin());
    ora::Interval v;
    v.yearMonth = yearMonth;
    v.leading = 9;
    v.fraction = 9;
    long double scale = 0;
    if (yearMonth)
        scale = unit == "YEAR" ? 12 : unit == "MONTH" ? 1 : 0;
    else
        scale = unit == "DAY" ? 86400e9L : unit == "HOUR" ? 3600e9L : unit == "MINUTE" ? 60e9L : unit == "SECOND" ? 1e9L : 0;
    if (scale == 0)
        return raiseOra(c, 1760, "illegal argument for function");
    const long double total = static_cast<long double>(n) * scale;
    const long double limit = yearMonth ? 1e9L * 12 : 1e9L * 86400e9L;
    if (!(std::fabs(total) < limit))
        return raiseOra(c, 1873);
    if (yearMonth)
        v.months = static_cast<int64_t>(std::trunc(total));
    else
        v.nanos = static_cast<__int128>(std::round(total));
    resultInterval(c, v);
}

// TO_DSINTERVAL('d hh:mi:ss[.f]') and TO_YMINTERVAL('y-m').
void fnToInterval(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(c);
    const bool yearMonth = sqlite3_user_data(c) != nullptr;
    ora::Interval v;
    const int rc = yearMonth ? ora::parseIntervalLiteral(textOf(argv[0]), "YEAR", "MONTH", 9, -1, v)
                             : ora::parseIntervalLiteral(textOf(argv[0]), "DAY", "SECOND", 9, 9, v);
    if (rc)
        return raiseOra(c, rc);
    resultInterval(c, v);
}

// (expression) DAY(p) TO SECOND(f): a number of days or an interval of days and seconds, kept
// to the precisions.
void fnDaySecondOf(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(c);
    const int leading = sqlite3_value_int(argv[1]), fraction = sqlite3_value_int(argv[2]);
    ora::Interval v;
    if (!intervalOf(argv[0], v)) {
        double days;
        if (sqlite3_value_type(argv[0]) == SQLITE_TEXT || !numberOf(c, argv[0], days))
            return raiseOra(c, 30081);
        const long double n = std::round(static_cast<long double>(days) * 86400e9L);
        if (!(std::fabs(n) < 1e9L * 86400e9L))
            return raiseOra(c, 1873);
        v.nanos = static_cast<__int128>(n);
        v.fraction = 9;
    }
    std::string out;
    if (const int rc = ora::fitInterval(ora::storedIntervalText(v), false, leading, fraction, out))
        return rc == 932 ? raiseOra(c, rc, out) : raiseOra(c, rc);
    resultText(c, out);
}

// The order of two intervals of one kind (-1, 0, 1), for comparisons the text would get wrong.
namespace {

// Two values neither of which is an interval, as SQLite compares values without affinity:
// numbers by value before texts, texts and bytes by their bytes.
int plainCompare(sqlite3_value* x, sqlite3_value* y)
{
    auto rank = [](sqlite3_value* v) {
        const int t = sqlite3_value_type(v);
        return t == SQLITE_INTEGER || t == SQLITE_FLOAT ? 0 : t == SQLITE_TEXT ? 1 : 2;
    };
    const int rx = rank(x), ry = rank(y);
    if (rx != ry)
        return rx < ry ? -1 : 1;
    if (rx == 0) {
        if (sqlite3_value_type(x) == SQLITE_INTEGER && sqlite3_value_type(y) == SQLITE_INTEGER) {
            const sqlite3_int64 a = sqlite3_value_int64(x), b = sqlite3_value_int64(y);
            return a < b ? -1 : a > b ? 1 : 0;
        }
        const double a = sqlite3_value_double(x), b = sqlite3_value_double(y);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    const int nx = sqlite3_value_bytes(x), ny = sqlite3_value_bytes(y);
    const void* px = rx == 1 ? static_cast<const void*>(sqlite3_value_text(x)) : sqlite3_value_blob(x);
    const void* py = rx == 1 ? static_cast<const void*>(sqlite3_value_text(y)) : sqlite3_value_blob(y);
    const int k = std::memcmp(px ? px : "", py ? py : "", static_cast<size_t>(std::min(nx, ny)));
    return k ? (k < 0 ? -1 : 1) : nx < ny ? -1 : nx > ny ? 1 : 0;
}

bool storedInterval(int n, const void* p, ora::Interval& out)
{
    const auto* t = static_cast<const char*>(p);
    return n > 0 && (t[0] == '+' || t[0] == '-') && ora::parseStoredInterval(std::string_view(t, static_cast<size_t>(n)), out);
}

// The collation of INTERVAL columns: intervals by their length (YEAR TO MONTH before DAY TO
// SECOND), before any other text, which keeps its byte order; equal lengths are equal
// whatever their precisions, so that comparisons, ORDER BY, MIN, MAX, DISTINCT and GROUP BY
// take intervals as values.
int intervalCollation(void*, int n1, const void* p1, int n2, const void* p2)
{
    ora::Interval a, b;
    const bool ia = storedInterval(n1, p1, a), ib = storedInterval(n2, p2, b);
    if (ia && ib) {
        if (a.yearMonth != b.yearMonth)
            return a.yearMonth ? -1 : 1;
        if (a.yearMonth)
            return a.months < b.months ? -1 : a.months > b.months ? 1 : 0;
        return a.nanos < b.nanos ? -1 : a.nanos > b.nanos ? 1 : 0;
    }
    if (ia != ib)
        return ia ? -1 : 1;
    const int k = std::memcmp(p1, p2, static_cast<size_t>(std::min(n1, n2)));
    return k ? k : n1 - n2;
}

// The length of a stored timestamp's text without its zone (" +HH:MM"): the text of its
// instant at UTC.
int instantLength(int n, const void* p)
{
    const char* t = static_cast<const char*>(p);
    return n >= 33 && t[n - 7] == ' ' && (t[n - 6] == '+' || t[n - 6] == '-') && t[n - 3] == ':' ? n - 7 : n;
}

// The collation of TIMESTAMP WITH TIME ZONE columns: values by their instant, whatever their
// zones, so that the same instant in two zones is one value for comparisons, DISTINCT and
// GROUP BY, as Oracle takes them.
int zonedCollation(void*, int n1, const void* p1, int n2, const void* p2)
{
    const int l1 = instantLength(n1, p1), l2 = instantLength(n2, p2);
    const int k = std::memcmp(p1, p2, static_cast<size_t>(std::min(l1, l2)));
    return k ? k : l1 - l2;
}

} // namespace

void registerIntervalCollation(sqlite3* db)
{
    sqlite3_create_collation_v2(db, "QZ_INTERVAL", SQLITE_UTF8, nullptr, intervalCollation, nullptr);
    sqlite3_create_collation_v2(db, "QZ_TSTZ", SQLITE_UTF8, nullptr, zonedCollation, nullptr);
    // A VARCHAR2 bind compares with a CHAR value as it is, without the blank padding of CHAR
    // columns; an interval's text still compares as its value.
    sqlite3_create_collation_v2(db, "QZ_NONPADDED", SQLITE_UTF8, nullptr, intervalCollation, nullptr);
}

void fnIntervalCompare(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    ora::Interval a, b;
    const bool ia = intervalOf(argv[0], a), ib = intervalOf(argv[1], b);
    if (!ia && !ib) {
        // timestamps with a time zone compare by their instants
        Date da, db;
        if (dateOf(argv[0], da) && dateOf(argv[1], db) && (da.hasZone || db.hasZone)) {
            const ora::Interval apart = ora::timestampDifference(da, db);
            return sqlite3_result_int(c, apart.nanos < 0 ? -1 : apart.nanos > 0 ? 1 : 0);
        }
        return sqlite3_result_int(c, plainCompare(argv[0], argv[1]));
    }
    if (!ia || !ib) {
        const ora::Interval& known = ia ? a : b;
        return raiseOra(c, 932, std::string("inconsistent datatypes: expected ")
                                    + (known.yearMonth ? "INTERVAL YEAR TO MONTH" : "INTERVAL DAY TO SECOND"));
    }
    if (a.yearMonth != b.yearMonth)
        return mixedIntervals(c, a);
    const bool less = a.yearMonth ? a.months < b.months : a.nanos < b.nanos;
    const bool more = a.yearMonth ? a.months > b.months : a.nanos > b.nanos;
    sqlite3_result_int(c, less ? -1 : more ? 1 : 0);
}

} // namespace orafn
} // namespace qzdb
