// The arithmetic of the Oracle dialect: addition, subtraction and division over numbers and
// dates, TRUNC and ROUND of numbers (and of dates, through their units), MOD and the
// mathematical functions.

#include "OraDecimal.h"
#include "OraFunctionsInternal.h"

#include <cmath>
#include <string_view>

namespace qzdb {
namespace orafn {

namespace {

// A DATE or TIMESTAMP plus a number of days is a DATE: a timestamp is a DATE first, its
// fraction of a second dropped, as Oracle converts it for the arithmetic.
void addDays(sqlite3_context* c, Date d, double days)
{
    if (d.hasFraction) {
        d.micros = 0;
        d.hasFraction = false;
        d.hasZone = false;
    }
    resultDate(c, ora::fromDays(ora::toDays(d) + days));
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

// Arithmetic of BINARY_DOUBLE values (and of BINARY_FLOAT values, which a double holds
// exactly): the IEEE operation, not a decimal one. The operator is the third argument.
// SQLite keeps no infinity or NaN, which an overflow or a division by zero gives.
void fnBinaryArithmetic(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    double x = 0, y = 0;
    if (!numberOf(c, argv[0], x) || !numberOf(c, argv[1], y))
        return;
    const unsigned char* o = sqlite3_value_text(argv[2]);
    const char op = o ? static_cast<char>(o[0]) : 0;
    const double r = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : x / y;
    if (!std::isfinite(r))
        return raiseOra(c, 3001, "unimplemented feature (a binary floating-point infinity or NaN)");
    sqlite3_result_double(c, r);
}

// SQRT, EXP, LN, LOG and POWER of a binary floating-point argument, in doubles (argv[0] names
// the function): Oracle gives NaN or an infinity where a NUMBER's would be out of range, and
// SQLite keeps neither.
void fnBinaryMath(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    for (int i = 1; i < argc; ++i)
        if (isNull(argv[i]))
            return sqlite3_result_null(c);
    double x = 0, y = 0;
    if (argc < 2 || !numberOf(c, argv[1], x) || (argc > 2 && !numberOf(c, argv[2], y)))
        return;
    const unsigned char* name = sqlite3_value_text(argv[0]);
    const std::string_view fn = name ? reinterpret_cast<const char*>(name) : "";
    // LOG(m, n) and POWER(m, n) take the base first
    const double r = fn == "SQRT" ? std::sqrt(x)
        : fn == "EXP"             ? std::exp(x)
        : fn == "LN"              ? std::log(x)
        : fn == "LOG"             ? std::log(y) / std::log(x)
                                  : std::pow(x, y);
    if (!std::isfinite(r))
        return raiseOra(c, 3001, "unimplemented feature (a binary floating-point infinity or NaN)");
    sqlite3_result_double(c, r);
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
    double n = 0;
    Decimal v;
    bool approximate = false;
    if (!decimalArg(c, argv[0], v, &approximate) || (argc > 1 && !numberOf(c, argv[1], n)))
        return;
    const long places = std::clamp(wholeArg(n), -200L, 200L);
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && places >= 0)
        return sqlite3_result_int64(c, sqlite3_value_int64(argv[0])); // no digit to cut
    resultDecimal(c, decimalAtPlaces(std::move(v), places, round), approximate);
}

void fnMod(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    int64_t a, b;
    if (isIntValue(argv[0], a) && isIntValue(argv[1], b))
        return sqlite3_result_int64(c, b == 0 ? a : (b == -1 ? 0 : a % b));
    Decimal x, y;
    bool approximate = false;
    if (!decimalArg(c, argv[0], x, &approximate) || !decimalArg(c, argv[1], y, &approximate))
        return;
    if (y.digits.empty())
        return resultDecimal(c, std::move(x), approximate);
    // the remainder keeps the dividend's sign: x - y * TRUNC(x / y)
    const Decimal whole = decimalAtPlaces(decimalDiv(x, y), 0, false);
    resultDecimal(c, decimalAdd(x, decimalNegate(decimalMul(y, whole))), approximate);
}

namespace {

// CEIL, FLOOR, SIGN, ABS and POWER with a whole exponent of a NUMBER are exact; false:
// the function is none of them, or the exponent is no whole number of a few digits.
bool exactMath(sqlite3_context* c, int which, sqlite3_value** argv)
{
    if (which != 0 && which != 1 && which != 2 && which != 3 && which != 8)
        return false;
    int64_t exponent = 0;
    if (which == 3 && !(isIntValue(argv[1], exponent) && exponent >= -4096 && exponent <= 4096))
        return false;
    Decimal x;
    bool approximate = false;
    if (!decimalArg(c, argv[0], x, &approximate))
        return true;
    switch (which) {
    case 0:
    case 1: {
        Decimal whole = decimalAtPlaces(x, 0, false);
        const bool fraction = whole.digits != x.digits || whole.exp10 != x.exp10;
        Decimal one = decimalFromInt(which == 0 ? 1 : -1);
        if (fraction && x.neg == (which == 1))
            whole = decimalAdd(whole, one);
        resultDecimal(c, std::move(whole), approximate);
        return true;
    }
    case 2: sqlite3_result_int64(c, x.digits.empty() ? 0 : (x.neg ? -1 : 1)); return true;
    case 8:
        x.neg = false;
        resultDecimal(c, std::move(x), approximate);
        return true;
    default: break;
    }
    // POWER by squaring, each product rounded to a NUMBER's digits as Oracle keeps them
    Decimal result = decimalFromInt(1), base = x;
    for (uint64_t e = static_cast<uint64_t>(exponent < 0 ? -exponent : exponent); e; e >>= 1) {
        if (e & 1)
            result = decimalToNumber(decimalMul(result, base));
        if (e > 1)
            base = decimalToNumber(decimalMul(base, base));
        if (!result.digits.empty() && (result.exp10 > 130 || result.exp10 < -135))
            break; // past NUMBER's range either way: resultDecimal tells which
    }
    if (exponent < 0) {
        if (result.digits.empty()) {
            raiseOra(c, 1476);
            return true;
        }
        result = decimalDiv(decimalFromInt(1), result);
    }
    resultDecimal(c, std::move(result), approximate);
    return true;
}

} // namespace

void fnMath(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i]))
            return sqlite3_result_null(c);
    const int which = static_cast<int>(reinterpret_cast<intptr_t>(sqlite3_user_data(c)));
    if (exactMath(c, which, argv))
        return;
    if (which >= 4 && which <= 7) {
        // SQRT, EXP, LN and LOG to a NUMBER's digits
        Decimal v, base;
        bool approximate = false;
        if (!decimalArg(c, argv[0], v, &approximate) || (which == 7 && !decimalArg(c, argv[1], base, &approximate)))
            return;
        auto outOfRange = [&](const Decimal& arg) {
            raiseOra(c, 1428, "argument '" + decimalText(arg) + "' is out of range");
        };
        switch (which) {
        case 4:
            if (v.neg)
                return outOfRange(v);
            return resultDecimal(c, decimalSqrt(v), approximate);
        case 5:
            if (v.exp10 > 3) // beyond NUMBER's range of results, or nothing of it
                return v.neg ? sqlite3_result_int64(c, 0) : raiseOra(c, 1426);
            return resultDecimal(c, decimalExp(v), approximate);
        case 6:
            if (v.neg || v.digits.empty())
                return outOfRange(v);
            return resultDecimal(c, decimalLn(v), approximate);
        default: {
            // LOG(m, n): the base m first
            if (v.neg || v.digits.empty())
                return outOfRange(v);
            if (base.neg || base.digits.empty())
                return outOfRange(base);
            if (v.digits == "1" && v.exp10 == 1)
                return outOfRange(v); // the base 1 has no logarithms
            return resultDecimal(c, decimalLog(v, base), approximate);
        }
        }
    }
    double x, y = 0;
    if (!numberOf(c, argv[0], x) || (argc > 1 && !numberOf(c, argv[1], y)))
        return;
    switch (which) {
    case 0: return resultNumber(c, std::ceil(x));
    case 1: return resultNumber(c, std::floor(x));
    case 2: return resultNumber(c, x > 0 ? 1 : x < 0 ? -1 : 0);
    case 3:
        if (x < 0 && y != std::trunc(y))
            return raiseOra(c, 1428, "argument '" + numberText(x) + "' is out of range");
        return resultNumber(c, std::pow(x, y));
    case 8: return resultNumber(c, std::fabs(x));
    case 9: return sqlite3_result_int64(c, static_cast<int64_t>(x) & static_cast<int64_t>(y));
    default: break;
    }
}

} // namespace orafn
} // namespace qzdb
