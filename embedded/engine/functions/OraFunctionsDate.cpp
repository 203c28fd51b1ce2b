// The date functions of the Oracle dialect: SYSDATE and SYSTIMESTAMP, the units of TRUNC and
// ROUND of a date, ADD_MONTHS, MONTHS_BETWEEN, LAST_DAY, NEXT_DAY and EXTRACT.

#include "OraDecimal.h"
#include "OraFunctionsInternal.h"
#include "StatementTime.h"

#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace qzdb {
namespace orafn {

namespace {

// The clock's reading as a DATE (or, for SYSTIMESTAMP, a TIMESTAMP) in the machine's local time.
void resultClock(sqlite3_context* c, const timeval& tv)
{
    std::tm tm{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    Date d;
    d.year = tm.tm_year + 1900; d.month = tm.tm_mon + 1; d.day = tm.tm_mday;
    d.hour = tm.tm_hour; d.minute = tm.tm_min; d.second = tm.tm_sec;
    if (sqlite3_user_data(c)) {
        d.micros = static_cast<int>(tv.tv_usec);
        d.hasFraction = true;
    }
    resultDate(c, d);
}

} // namespace

// SYSDATE and SYSTIMESTAMP: the time of the statement that runs, which the client and the
// PL/SQL blocks take when a statement starts. The engine's own statements have none: called
// with the constant argument the translation gives them, the first call of a run keeps its
// reading on that argument (SQLite keeps it per call, until the statement is reset).
void fnSysdate(sqlite3_context* c, int argc, sqlite3_value**)
{
    if (const StatementTime* statement = currentStatementTime()) {
        resultClock(c, statement->at);
        return;
    }
    if (argc == 1) {
        if (const auto* kept = static_cast<const timeval*>(sqlite3_get_auxdata(c, 0))) {
            resultClock(c, *kept);
            return;
        }
    }
    timeval tv{};
    gettimeofday(&tv, nullptr);
    if (argc == 1)
        sqlite3_set_auxdata(c, 0, new timeval(tv), [](void* p) { delete static_cast<timeval*>(p); });
    resultClock(c, tv);
}

// TRUNC/ROUND of a date to a format unit.
bool dateUnit(const Date& in, const std::string& unitIn, bool round, Date& out)
{
    const std::string u = ora::upper(unitIn);
    Date d = in;
    d.micros = 0;
    d.hasFraction = false;
    auto startOfDay = [](Date x) { x.hour = x.minute = x.second = 0; x.micros = 0; return x; };
    const int64_t day = daysFromCivil(d.year, d.month, d.day);
    auto fromDay = [](int64_t z) { Date x; civilFromDays(z, x.year, x.month, x.day); return x; };
    if (u == "DD" || u == "DDD" || u == "J") {
        out = startOfDay(d);
        if (round && d.hour >= 12)
            out = fromDay(day + 1);
    } else if (u == "YYYY" || u == "YYY" || u == "YY" || u == "Y" || u == "YEAR" || u == "SYYYY" || u == "SYEAR"
               || u == "RRRR" || u == "RR") {
        out = Date{};
        out.year = round && d.month >= 7 ? d.year + 1 : d.year;
    } else if (u == "IYYY" || u == "IYY" || u == "IY" || u == "I") {
        // the ISO year: it begins on the Monday of the week that holds January 4
        auto isoStart = [](int y) {
            Date jan4;
            jan4.year = y;
            jan4.month = 1;
            jan4.day = 4;
            return daysFromCivil(y, 1, 4) - (weekday(jan4) + 6) % 7;
        };
        int iy = d.year;
        if (day >= isoStart(d.year + 1))
            iy = d.year + 1;
        else if (day < isoStart(d.year))
            iy = d.year - 1;
        // ROUND goes up from July 1 of that year
        if (round && day >= daysFromCivil(iy, 7, 1))
            ++iy;
        out = fromDay(isoStart(iy));
    } else if (u == "MM" || u == "MON" || u == "MONTH" || u == "RM") {
        out = Date{};
        out.year = d.year;
        out.month = d.month;
        if (round && d.day >= 16) {
            out.month = d.month == 12 ? 1 : d.month + 1;
            out.year = d.month == 12 ? d.year + 1 : d.year;
        }
    } else if (u == "Q") {
        out = Date{};
        out.year = d.year;
        out.month = (d.month - 1) / 3 * 3 + 1;
        if (round) {
            const int m = d.month - out.month; // 0..2
            if (m > 1 || (m == 1 && d.day >= 16)) {
                out.month += 3;
                if (out.month > 12) {
                    out.month -= 12;
                    ++out.year;
                }
            }
        }
    } else if (u == "D" || u == "DY" || u == "DAY" || u == "IW" || u == "WW" || u == "W") {
        int64_t first;
        if (u == "IW")
            first = day - (weekday(d) + 6) % 7;
        else if (u == "WW") {
            const int64_t jan1 = daysFromCivil(d.year, 1, 1);
            first = day - (day - jan1) % 7;
        } else if (u == "W") {
            const int64_t first1 = daysFromCivil(d.year, d.month, 1);
            first = day - (day - first1) % 7;
        } else
            first = day - weekday(d);
        const double pos = ora::toDays(d) - static_cast<double>(first);
        out = fromDay(round && pos >= 3.5 ? first + 7 : first);
    } else if (u == "HH" || u == "HH12" || u == "HH24") {
        out = d;
        out.minute = out.second = 0;
        if (round && d.minute >= 30)
            out = ora::fromDays(ora::toDays(out) + 1.0 / 24);
    } else if (u == "MI") {
        out = d;
        out.second = 0;
        if (round && d.second >= 30)
            out = ora::fromDays(ora::toDays(out) + 1.0 / 1440);
    } else if (u == "CC" || u == "SCC") {
        out = Date{};
        out.year = (d.year - 1) / 100 * 100 + 1;
        if (round && d.year % 100 > 50)
            out.year += 100;
    } else {
        return false;
    }
    return true;
}

void fnAddMonths(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    Date d;
    double n;
    if (!requireDate(c, argv[0], d) || !numberOf(c, argv[1], n))
        return;
    // No date is more than 14,712 years from another: anything beyond gives no valid year.
    if (!(std::fabs(n) < 12.0 * 20000))
        return raiseOra(c, 1841);
    const long months = static_cast<long>(std::trunc(n));
    const bool lastDay = d.day == daysInMonth(d.year, d.month);
    long total = d.year * 12L + (d.month - 1) + months;
    Date r = d;
    r.year = static_cast<int>(total >= 0 ? total / 12 : (total - 11) / 12);
    r.month = static_cast<int>(total - r.year * 12L) + 1;
    const int dim = daysInMonth(r.year, r.month);
    r.day = lastDay || d.day > dim ? dim : d.day;
    resultDate(c, r);
}

void fnMonthsBetween(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    Date a, b;
    if (!requireDate(c, argv[0], a) || !requireDate(c, argv[1], b))
        return;
    const double months = (a.year - b.year) * 12.0 + (a.month - b.month);
    const bool aLast = a.day == daysInMonth(a.year, a.month), bLast = b.day == daysInMonth(b.year, b.month);
    if (a.day == b.day || (aLast && bLast))
        return resultNumber(c, months);
    // the fraction of a 31-day month, in decimal: a double would keep 15 of its digits
    auto seconds = [](const Date& d) {
        return static_cast<int64_t>(d.hour) * 3600 + static_cast<int64_t>(d.minute) * 60 + static_cast<int64_t>(d.second);
    };
    const int64_t apart = static_cast<int64_t>(a.day - b.day) * 86400 + seconds(a) - seconds(b);
    const Decimal frac = decimalDiv(decimalFromInt(apart), decimalFromInt(int64_t{31} * 86400));
    resultDecimal(c, decimalAdd(decimalFromInt(static_cast<int64_t>(months)), frac));
}

void fnLastDay(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(c);
    Date d;
    if (!requireDate(c, argv[0], d))
        return;
    d.day = daysInMonth(d.year, d.month);
    resultDate(c, d);
}

void fnNextDay(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    Date d;
    if (!requireDate(c, argv[0], d))
        return;
    const std::string n = ora::upper(textOf(argv[1]));
    int target = -1;
    for (int k = 0; k < 7; ++k)
        if (n.size() >= 2 && std::string(kDays[k]).rfind(n, 0) == 0)
            target = k;
    if (target < 0)
        return raiseOra(c, 1846);
    int delta = (target - weekday(d) + 7) % 7;
    if (delta == 0)
        delta = 7;
    Date r = ora::fromDays(ora::toDays(d) + delta);
    resultDate(c, r);
}

// FROM_TZ(timestamp, zone): the timestamp as the local time of that zone.
void fnFromTz(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    Date d;
    if (!dateOf(argv[0], d) || !d.hasFraction || d.hasZone)
        return raiseOra(c, 932, "inconsistent datatypes: expected TIMESTAMP got " + std::string(d.hasZone ? "TIMESTAMP WITH TIME ZONE" : "DATE"));
    int zone = 0;
    if (const int rc = ora::parseZone(textOf(argv[1]), zone))
        return raiseOra(c, rc);
    d.hasZone = true;
    d.zoneMinutes = zone;
    resultDate(c, d);
}

// SYS_EXTRACT_UTC(timestamp with time zone): the UTC time, as a TIMESTAMP.
void fnSysExtractUtc(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(c);
    Date d;
    if (!dateOf(argv[0], d) || !d.hasZone)
        return raiseOra(c, 932, "inconsistent datatypes: expected TIMESTAMP WITH TIME ZONE got "
                                    + std::string(d.hasFraction ? "TIMESTAMP" : "DATE"));
    d = ora::atUtc(d);
    d.hasZone = false;
    resultDate(c, d);
}

// x AT TIME ZONE zone: the same instant as the local time of the zone (a DATE or TIMESTAMP
// counts as UTC, the time zone of the engine's sessions).
void fnAtTimeZone(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    Date d;
    if (!requireDate(c, argv[0], d))
        return;
    int zone = 0;
    if (const int rc = ora::parseZone(textOf(argv[1]), zone))
        return raiseOra(c, rc);
    resultDate(c, ora::inZone(d, zone));
}

void fnExtract(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[1]))
        return sqlite3_result_null(c);
    const std::string f = ora::upper(textOf(argv[0]));
    if (extractInterval(c, f, argv[1]))
        return;
    Date d;
    if (!requireDate(c, argv[1], d))
        return;
    // a DATE has its time of day only for TO_CHAR: its fields are the calendar's
    if (!d.hasFraction && f != "YEAR" && f != "MONTH" && f != "DAY")
        return raiseOra(c, 30076);
    // the fields of a value with a time zone are those at UTC; only it has zone fields
    if (f == "TIMEZONE_HOUR" || f == "TIMEZONE_MINUTE") {
        if (!d.hasZone)
            return raiseOra(c, 30076);
        return sqlite3_result_int(c, f == "TIMEZONE_HOUR" ? d.zoneMinutes / 60 : d.zoneMinutes % 60);
    }
    d = ora::atUtc(d);
    if (f == "YEAR") return sqlite3_result_int(c, d.year);
    if (f == "MONTH") return sqlite3_result_int(c, d.month);
    if (f == "DAY") return sqlite3_result_int(c, d.day);
    if (f == "HOUR") return sqlite3_result_int(c, d.hour);
    if (f == "MINUTE") return sqlite3_result_int(c, d.minute);
    if (f == "SECOND") return d.hasFraction ? sqlite3_result_double(c, d.second + d.micros / 1e6) : sqlite3_result_int(c, d.second);
    raiseOra(c, 907);
}

} // namespace orafn
} // namespace qzdb
