// The arithmetic of the Oracle dialect: addition, subtraction and division over numbers and
// dates, TRUNC and ROUND of numbers (and of dates, through their units), MOD and the
// mathematical functions.

#include "OraDecimal.h"
#include "OraFunctionsInternal.h"

#include <cmath>

namespace qzdb {
namespace orafn {

namespace {

void addDays(sqlite3_context* c, const Date& d, double days)
{
    Date r = ora::fromDays(ora::toDays(d) + days);
    if (d.hasFraction) {
        // keep the fraction of a timestamp when whole seconds are added
        const double whole = ora::toDays(d) - d.micros / 86400e6 + days;
        r = ora::fromDays(whole);
        r.micros = d.micros;
        r.hasFraction = true;
    }
    resultDate(c, r);
}

} // namespace

void fnAdd(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    if (intervalArithmetic(c, '+', argv))
        return;
    Date d1, d2;
    const bool a = dateOf(argv[0], d1), b = dateOf(argv[1], d2);
    if (a && b)
        return raiseOra(c, 975);
    double x = 0, y = 0;
    if (a) {
        if (!numberOf(c, argv[1], y))
            return;
        return addDays(c, d1, y);
    }
    if (b) {
        if (!numberOf(c, argv[0], x))
            return;
        return addDays(c, d2, x);
    }
    int64_t i1, i2, r;
    if (isIntValue(argv[0], i1) && isIntValue(argv[1], i2) && !__builtin_add_overflow(i1, i2, &r))
        return sqlite3_result_int64(c, r);
    if (quickArithmetic(c, '+', argv))
        return;
    Decimal p, q;
    bool approximate = false;
    if (!decimalArg(c, argv[0], p, &approximate) || !decimalArg(c, argv[1], q, &approximate))
        return;
    resultDecimal(c, decimalAdd(p, q), approximate);
}

void fnSub(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    if (intervalArithmetic(c, '-', argv))
        return;
    Date d1, d2;
    const bool a = dateOf(argv[0], d1), b = dateOf(argv[1], d2);
    double y = 0;
    // the difference of timestamps is an interval; of two dates a number of days
    if (a && b && (d1.hasFraction || d2.hasFraction)) {
        const std::string t = ora::storedIntervalText(ora::timestampDifference(d1, d2));
        return sqlite3_result_text(c, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    if (a && b) {
        const double diff = ora::toDays(d1) - ora::toDays(d2);
        return resultNumber(c, std::round(diff * 86400e6) / 86400e6);
    }
    if (a) {
        if (!numberOf(c, argv[1], y))
            return;
        return addDays(c, d1, -y);
    }
    if (b)
        return raiseOra(c, 932, "inconsistent datatypes: expected NUMBER got DATE");
    int64_t i1, i2, r;
    if (isIntValue(argv[0], i1) && isIntValue(argv[1], i2) && !__builtin_sub_overflow(i1, i2, &r))
        return sqlite3_result_int64(c, r);
    if (quickArithmetic(c, '-', argv))
        return;
    Decimal p, q;
    bool approximate = false;
    if (!decimalArg(c, argv[0], p, &approximate) || !decimalArg(c, argv[1], q, &approximate))
        return;
    resultDecimal(c, decimalAdd(p, decimalNegate(std::move(q))), approximate);
}

void fnDiv(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    int64_t i1, i2;
    if (isIntValue(argv[0], i1) && isIntValue(argv[1], i2)) {
        if (i2 == 0)
            return raiseOra(c, 1476);
        if (i2 != -1 && i1 % i2 == 0)
            return sqlite3_result_int64(c, i1 / i2);
    }
    if (intervalArithmetic(c, '/', argv))
        return;
    if (quickArithmetic(c, '/', argv))
        return;
    Decimal p, q;
    bool approximate = false;
    if (!decimalArg(c, argv[0], p, &approximate) || !decimalArg(c, argv[1], q, &approximate))
        return;
    if (q.digits.empty())
        return raiseOra(c, 1476);
    resultDecimal(c, decimalDiv(p, q), approximate);
}

namespace {

double roundHalfAway(double v, int places)
{
    const double f = std::pow(10.0, places);
    double x = v * f;
    // correct representation error (2.675 * 100 = 267.49999...)
    x = std::round(x * (1 + 1e-15));
    return x / f;
}

} // namespace

void fnTruncRound(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    const bool round = sqlite3_user_data(c) != nullptr;
    if (isNull(argv[0]) || (argc > 1 && isNull(argv[1])))
        return sqlite3_result_null(c);
    Date d;
    if (dateOf(argv[0], d)) {
        Date out;
        const std::string unit = argc > 1 ? textOf(argv[1]) : std::string("DD");
        if (!dateUnit(d, unit, round, out))
            return raiseOra(c, 1821);
        return resultDate(c, out);
    }
    double v, n = 0;
    if (!numberOf(c, argv[0], v) || (argc > 1 && !numberOf(c, argv[1], n)))
        return;
    const int places = static_cast<int>(std::clamp(wholeArg(n), -308L, 308L));
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && places >= 0)
        return sqlite3_result_int64(c, sqlite3_value_int64(argv[0]));
    double r;
    if (!(std::fabs(v) * std::pow(10.0, places) < 9007199254740992.0))
        r = v; // no digit of the double lies that far right
    else if (round)
        r = roundHalfAway(v, places);
    else {
        const double f = std::pow(10.0, places);
        r = std::trunc(v * f * (1 + 1e-15)) / f;
    }
    resultNumber(c, r);
}

void fnMod(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    int64_t a, b;
    if (isIntValue(argv[0], a) && isIntValue(argv[1], b))
        return sqlite3_result_int64(c, b == 0 ? a : (b == -1 ? 0 : a % b));
    double x, y;
    if (!numberOf(c, argv[0], x) || !numberOf(c, argv[1], y))
        return;
    resultNumber(c, y == 0 ? x : x - y * std::trunc(x / y));
}

void fnMath(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i]))
            return sqlite3_result_null(c);
    const int which = static_cast<int>(reinterpret_cast<intptr_t>(sqlite3_user_data(c)));
    double x, y = 0;
    if (!numberOf(c, argv[0], x) || (argc > 1 && !numberOf(c, argv[1], y)))
        return;
    switch (which) {
    case 0: return resultNumber(c, std::ceil(x));
    case 1: return resultNumber(c, std::floor(x));
    case 2: return resultNumber(c, x > 0 ? 1 : x < 0 ? -1 : 0);
    case 3: return resultNumber(c, std::pow(x, y));
    case 4:
        if (x < 0)
            return raiseOra(c, 1428, "argument '" + numberText(x) + "' is out of range");
        return resultNumber(c, std::sqrt(x));
    case 5: return resultNumber(c, std::exp(x));
    case 6:
        if (x <= 0)
            return raiseOra(c, 1428, "argument '" + numberText(x) + "' is out of range");
        return resultNumber(c, std::log(x));
    case 7:
        if (x <= 0 || y <= 0)
            return raiseOra(c, 1428, "argument '" + numberText(x <= 0 ? x : y) + "' is out of range");
        return resultNumber(c, std::log(y) / std::log(x));
    case 8: return resultNumber(c, std::fabs(x));
    case 9: return sqlite3_result_int64(c, static_cast<int64_t>(x) & static_cast<int64_t>(y));
    default: break;
    }
}

} // namespace orafn
} // namespace qzdb
