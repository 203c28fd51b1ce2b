// SUM and AVG of NUMBER values in decimal, as aggregates and as window functions: a sum
// of exact values is exact, an average has the digits of a quotient.

#include "OraDecimal.h"
#include "OraFunctionsInternal.h"
#include "OraInterval.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qzdb {

namespace {

constexpr int kScale = 6;
constexpr double kPow10[kScale + 1] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};

// Integers and doubles of up to six decimals (what money, quantities and rates are) add
// up as 128-bit integers of millionths; other values in decimal.
struct SumState {
    __int128 millionths = 0;
    Decimal rest;
    int64_t count = 0;
    bool approximate = false;
    // intervals add up as intervals: the kind of the first (0 numbers, 1 YEAR TO MONTH,
    // 2 DAY TO SECOND), the total and the widest fraction
    int intervalKind = 0;
    ora::Interval interval;
};

// The millionths of a double that is the NUMBER of at most 15 digits and six decimals
// (never one that stands for an exact value of more digits).
bool millionthsOf(double x, __int128& out)
{
    for (int s = 0; s <= kScale; ++s) {
        const double r = std::nearbyint(x * kPow10[s]);
        if (std::fabs(r) >= 1e15)
            return false;
        if (r / kPow10[s] == x) {
            out = static_cast<__int128>(static_cast<int64_t>(r));
            for (int k = s; k < kScale; ++k)
                out *= 10;
            return true;
        }
    }
    return false;
}

Decimal decimalOfMillionths(__int128 v)
{
    const bool neg = v < 0;
    unsigned __int128 u = neg ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(v)
                              : static_cast<unsigned __int128>(v);
    std::string digits;
    while (u) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    Decimal d;
    if (digits.empty())
        return d;
    d.neg = neg;
    d.exp10 = static_cast<int>(digits.size()) - kScale;
    while (digits.back() == '0')
        digits.pop_back();
    d.digits = std::move(digits);
    return d;
}

SumState* stateOf(sqlite3_context* c, bool create)
{
    auto** slot = static_cast<SumState**>(sqlite3_aggregate_context(c, create ? sizeof(SumState*) : 0));
    if (!slot)
        return nullptr;
    if (!*slot && create)
        *slot = new (std::nothrow) SumState;
    return *slot;
}

void addValue(sqlite3_context* c, sqlite3_value* v, int sign)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return;
    SumState* st = stateOf(c, true);
    if (!st)
        return sqlite3_result_error_nomem(c);
    __int128 m;
    ora::Interval iv;
    const auto* text = sqlite3_value_type(v) == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(v)) : nullptr;
    const bool isInterval = text && (text[0] == '+' || text[0] == '-')
        && ora::parseStoredInterval(std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(v))), iv);
    if (isInterval || st->intervalKind) {
        const int kind = isInterval ? (iv.yearMonth ? 1 : 2) : 0;
        if (kind != st->intervalKind && (st->count != 0 || st->intervalKind != 0))
            return orafn::raiseOra(c, 932, std::string("inconsistent datatypes: expected ")
                                               + (st->intervalKind == 1   ? "INTERVAL YEAR TO MONTH"
                                                  : st->intervalKind == 2 ? "INTERVAL DAY TO SECOND"
                                                                          : "NUMBER"));
        st->intervalKind = kind;
        st->interval.yearMonth = iv.yearMonth;
        st->interval.months += sign * iv.months;
        st->interval.nanos += sign * iv.nanos;
        st->interval.fraction = st->count == 0 ? iv.fraction : std::max(st->interval.fraction, iv.fraction);
        st->count += sign;
        return;
    }
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
        st->millionths += sign * static_cast<__int128>(sqlite3_value_int64(v)) * 1000000;
    } else if (sqlite3_value_type(v) == SQLITE_FLOAT && millionthsOf(sqlite3_value_double(v), m)) {
        st->millionths += sign * m;
    } else {
        Decimal d;
        if (!decimalArg(c, v, d, &st->approximate))
            return;
        st->rest = decimalAdd(st->rest, sign > 0 ? d : decimalNegate(std::move(d)));
    }
    st->count += sign;
}

void sumStep(sqlite3_context* c, int, sqlite3_value** argv) { addValue(c, argv[0], 1); }
void sumInverse(sqlite3_context* c, int, sqlite3_value** argv) { addValue(c, argv[0], -1); }

void result(sqlite3_context* c, const SumState* st)
{
    const bool avg = sqlite3_user_data(c) != nullptr;
    if (!st || st->count == 0)
        return sqlite3_result_null(c);
    if (st->intervalKind) {
        ora::Interval total = st->interval;
        if (avg) {
            // the mean of months keeps whole months, of days to seconds whole nanoseconds
            total.months /= st->count;
            const __int128 n = st->count, half = n / 2;
            total.nanos = (total.nanos >= 0 ? total.nanos + half : total.nanos - half) / n;
        }
        total.leading = ora::kMaxIntervalLeading;
        const std::string text = ora::storedIntervalText(total);
        return sqlite3_result_text(c, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    Decimal total = decimalAdd(decimalOfMillionths(st->millionths), st->rest);
    if (avg)
        total = decimalDiv(total, decimalFromInt(st->count));
    resultDecimal(c, std::move(total), st->approximate);
}

void sumValue(sqlite3_context* c) { result(c, stateOf(c, false)); }

void sumFinal(sqlite3_context* c)
{
    SumState* st = stateOf(c, false);
    result(c, st);
    delete st;
}

} // namespace

void registerDecimalAggregates(sqlite3* db)
{
    dropExactNumbers(db);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_window_function(db, "sum", 1, flags, nullptr, sumStep, sumFinal, sumValue, sumInverse, nullptr);
    sqlite3_create_window_function(db, "avg", 1, flags, reinterpret_cast<void*>(1), sumStep, sumFinal, sumValue,
                                   sumInverse, nullptr);
}

} // namespace qzdb
