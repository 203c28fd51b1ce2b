// The statistics aggregates, each also an analytic function (a window function of SQLite, which
// takes rows out of a moving frame again): STDDEV, VARIANCE and their _POP and _SAMP forms,
// COVAR_POP/SAMP, CORR and the REGR_ family over the pairs where neither value is NULL, and
// MEDIAN and PERCENTILE_CONT/PERCENTILE_DISC (ora_percentile_cont/disc(p, value, desc), made
// of their WITHIN GROUP (ORDER BY ...) form by the translation), by the definitions of the SQL
// Language Reference.

#include "OraFunctionsInternal.h"
#include "OraDecimal.h"

#include <cmath>
#include <iterator>
#include <set>

namespace qzdb {
namespace orafn {

namespace {

enum Stat {
    StddevAny, Variance, StddevPop, StddevSamp, VarPop, VarSamp, CovarPop, CovarSamp, Corr, RegrSlope,
    RegrIntercept, RegrCount, RegrR2, RegrAvgx, RegrAvgy, RegrSxx, RegrSyy, RegrSxy
};

// doubles, not long doubles: SQLite aligns an aggregate's context to 8 bytes
struct Sums {
    long long n = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
};

Sums* sumsOf(sqlite3_context* c, bool make)
{
    return static_cast<Sums*>(sqlite3_aggregate_context(c, make ? static_cast<int>(sizeof(Sums)) : 0));
}

// One value (argc 1: x) or a pair (argc 2: y, x as the REGR_ functions take them).
void statAdd(sqlite3_context* c, int argc, sqlite3_value** argv, int sign)
{
    for (int k = 0; k < argc; ++k)
        if (sqlite3_value_type(argv[k]) == SQLITE_NULL)
            return;
    Sums* s = sumsOf(c, true);
    if (!s)
        return sqlite3_result_error_nomem(c);
    const double x = sqlite3_value_double(argv[argc - 1]);
    const double y = argc > 1 ? sqlite3_value_double(argv[0]) : 0;
    s->n += sign;
    s->sx += sign * x;
    s->sxx += sign * x * x;
    s->sy += sign * y;
    s->syy += sign * y * y;
    s->sxy += sign * x * y;
}

void statStep(sqlite3_context* c, int argc, sqlite3_value** argv) { statAdd(c, argc, argv, 1); }
void statInverse(sqlite3_context* c, int argc, sqlite3_value** argv) { statAdd(c, argc, argv, -1); }

void statResult(sqlite3_context* c)
{
    const Stat which = static_cast<Stat>(reinterpret_cast<intptr_t>(sqlite3_user_data(c)));
    const Sums* p = sumsOf(c, false);
    const Sums s = p ? *p : Sums{};
    if (which == RegrCount)
        return sqlite3_result_int64(c, s.n);
    if (s.n <= 0)
        return sqlite3_result_null(c);
    const long double n = static_cast<long double>(s.n);
    const long double sx = s.sx, sy = s.sy;
    const long double sxx = std::max<long double>(0, s.sxx - sx * sx / n); // n * VAR_POP(x)
    const long double syy = std::max<long double>(0, s.syy - sy * sy / n);
    const long double sxy = s.sxy - sx * sy / n;
    auto result = [&](long double v) { sqlite3_result_double(c, static_cast<double>(v)); };
    switch (which) {
    case StddevAny: return result(s.n == 1 ? 0 : std::sqrt(sxx / (n - 1)));
    case Variance: return result(s.n == 1 ? 0 : sxx / (n - 1));
    case StddevPop: return result(std::sqrt(sxx / n));
    case VarPop: return result(sxx / n);
    case StddevSamp: return s.n == 1 ? sqlite3_result_null(c) : result(std::sqrt(sxx / (n - 1)));
    case VarSamp: return s.n == 1 ? sqlite3_result_null(c) : result(sxx / (n - 1));
    case CovarPop: return result(sxy / n);
    case CovarSamp: return s.n == 1 ? sqlite3_result_null(c) : result(sxy / (n - 1));
    case Corr: return sxx == 0 || syy == 0 ? sqlite3_result_null(c) : result(sxy / std::sqrt(sxx * syy));
    case RegrSlope: return sxx == 0 ? sqlite3_result_null(c) : result(sxy / sxx);
    case RegrIntercept: return sxx == 0 ? sqlite3_result_null(c) : result(sy / n - sxy / sxx * sx / n);
    case RegrR2:
        if (sxx == 0)
            return sqlite3_result_null(c);
        return result(syy == 0 ? 1 : sxy * sxy / (sxx * syy));
    case RegrAvgx: return result(sx / n);
    case RegrAvgy: return result(sy / n);
    case RegrSxx: return result(sxx);
    case RegrSyy: return result(syy);
    case RegrSxy: return result(sxy);
    case RegrCount: break;
    }
}

void statValue(sqlite3_context* c) { statResult(c); }
void statFinal(sqlite3_context* c) { statResult(c); }

// The values of MEDIAN and PERCENTILE_*, sorted by their doubles (which keep the order of
// the exact values they stand for), each with its exact value: a NUMBER's percentile is
// interpolated in decimal. While one value is a double that is no NUMBER's digits (a
// BINARY_DOUBLE, a date's day number), the percentile is one of doubles. The aggregate
// context holds a pointer to them.
struct Entry {
    long double key;
    Decimal exact;
};
struct ByKey {
    bool operator()(const Entry& a, const Entry& b) const { return a.key < b.key; }
};
struct Sorted {
    std::multiset<Entry, ByKey> values;
    Decimal p = decimalOfHalf();
    long long approximate = 0; // values that are no NUMBER's digits
    bool desc = false;

    static Decimal decimalOfHalf()
    {
        Decimal half;
        half.digits = "5";
        return half;
    }
};

Sorted** sortedOf(sqlite3_context* c, bool make)
{
    return static_cast<Sorted**>(sqlite3_aggregate_context(c, make ? static_cast<int>(sizeof(Sorted*)) : 0));
}

// argv: (value) for MEDIAN, (p, value, desc) for the percentiles.
void percentileAdd(sqlite3_context* c, int argc, sqlite3_value** argv, bool add)
{
    sqlite3_value* v = argv[argc == 1 ? 0 : 1];
    Sorted** slot = sortedOf(c, true);
    if (!slot)
        return sqlite3_result_error_nomem(c);
    if (!*slot)
        *slot = new Sorted;
    Sorted& s = **slot;
    if (argc == 3) {
        const double p = sqlite3_value_double(argv[0]);
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL || p < 0 || p > 1)
            return raiseOra(c, 30493);
        if (!decimalArg(c, argv[0], s.p))
            return;
        s.desc = sqlite3_value_int(argv[2]) != 0;
    }
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return;
    Entry e{static_cast<long double>(sqlite3_value_double(v)), {}};
    bool approximate = false;
    if (!decimalArg(c, v, e.exact, &approximate))
        return;
    if (add) {
        s.values.insert(std::move(e));
        s.approximate += approximate;
    } else if (auto it = s.values.find(e); it != s.values.end()) {
        s.values.erase(it);
        s.approximate -= approximate;
    }
}

void percentileStep(sqlite3_context* c, int argc, sqlite3_value** argv) { percentileAdd(c, argc, argv, true); }
void percentileInverse(sqlite3_context* c, int argc, sqlite3_value** argv) { percentileAdd(c, argc, argv, false); }

// The value at 0-based position k of the order the WITHIN GROUP clause gives.
const Entry& at(const Sorted& s, size_t k)
{
    const size_t n = s.values.size();
    const size_t ascending = s.desc ? n - 1 - k : k;
    if (ascending < n / 2)
        return *std::next(s.values.begin(), static_cast<long>(ascending));
    return *std::prev(s.values.end(), static_cast<long>(n - ascending));
}

void percentileResult(sqlite3_context* c, bool final)
{
    const bool discrete = sqlite3_user_data(c) != nullptr;
    Sorted** slot = sortedOf(c, false);
    Sorted* s = slot ? *slot : nullptr;
    if (!s || s->values.empty()) {
        sqlite3_result_null(c);
    } else if (discrete) {
        // The first value whose cumulative distribution k/n reaches p. p is a decimal number
        // held as its nearest double, so p * n may land past a whole k it equals (0.9 * 20):
        // k/n is compared with p as the double it is, which rounding keeps in order.
        const size_t n = s->values.size();
        const double p = decimalToDouble(s->p);
        size_t k = static_cast<size_t>(std::ceil(p * static_cast<double>(n)));
        while (k > 1 && static_cast<double>(k - 1) / static_cast<double>(n) >= p)
            --k;
        while (k < n && static_cast<double>(k) / static_cast<double>(n) < p)
            ++k;
        k = k == 0 ? 0 : k - 1;
        const Entry& e = at(*s, std::min(k, n - 1));
        if (s->approximate)
            sqlite3_result_double(c, static_cast<double>(e.key));
        else
            resultDecimal(c, e.exact);
    } else if (s->approximate) {
        // RN = 1 + p (N - 1), between the rows FLOOR(RN) and CEIL(RN)
        const long double rn = static_cast<long double>(decimalToDouble(s->p)) * static_cast<long double>(s->values.size() - 1);
        const auto lo = static_cast<size_t>(std::floor(rn)), hi = static_cast<size_t>(std::ceil(rn));
        const long double v = lo == hi ? at(*s, lo).key : (hi - rn) * at(*s, lo).key + (rn - lo) * at(*s, hi).key;
        sqlite3_result_double(c, static_cast<double>(v));
    } else {
        // the same in decimal: (CRN - RN) * value(FRN) + (RN - FRN) * value(CRN)
        const Decimal rn = decimalMul(s->p, decimalFromInt(static_cast<int64_t>(s->values.size() - 1)));
        const Decimal frn = decimalAtPlaces(rn, 0, false);
        int64_t lo = 0;
        decimalToInt(frn, lo);
        const Decimal fraction = decimalAdd(rn, decimalNegate(frn));
        if (fraction.digits.empty()) {
            resultDecimal(c, at(*s, static_cast<size_t>(lo)).exact);
        } else {
            const Decimal crn = decimalAdd(frn, decimalFromInt(1));
            const Decimal low = decimalMul(decimalAdd(crn, decimalNegate(rn)), at(*s, static_cast<size_t>(lo)).exact);
            const Decimal high = decimalMul(fraction, at(*s, static_cast<size_t>(lo) + 1).exact);
            resultDecimal(c, decimalAdd(low, high));
        }
    }
    if (final && slot) {
        delete *slot;
        *slot = nullptr;
    }
}

void percentileValue(sqlite3_context* c) { percentileResult(c, false); }
void percentileFinal(sqlite3_context* c) { percentileResult(c, true); }

} // namespace

void registerStatisticsFunctions(sqlite3* db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    struct S {
        const char* name;
        int argc;
        Stat which;
    };
    static const S stats[] = {
        {"stddev", 1, StddevAny},      {"variance", 1, Variance},        {"stddev_pop", 1, StddevPop},
        {"stddev_samp", 1, StddevSamp}, {"var_pop", 1, VarPop},          {"var_samp", 1, VarSamp},
        {"covar_pop", 2, CovarPop},    {"covar_samp", 2, CovarSamp},     {"corr", 2, Corr},
        {"regr_slope", 2, RegrSlope},  {"regr_intercept", 2, RegrIntercept}, {"regr_count", 2, RegrCount},
        {"regr_r2", 2, RegrR2},        {"regr_avgx", 2, RegrAvgx},       {"regr_avgy", 2, RegrAvgy},
        {"regr_sxx", 2, RegrSxx},      {"regr_syy", 2, RegrSyy},         {"regr_sxy", 2, RegrSxy},
    };
    for (const S& s : stats)
        sqlite3_create_window_function(db, s.name, s.argc, flags, reinterpret_cast<void*>(static_cast<intptr_t>(s.which)),
                                       statStep, statFinal, statValue, statInverse, nullptr);
    sqlite3_create_window_function(db, "median", 1, flags, nullptr, percentileStep, percentileFinal, percentileValue,
                                   percentileInverse, nullptr);
    sqlite3_create_window_function(db, "ora_percentile_cont", 3, flags, nullptr, percentileStep, percentileFinal,
                                   percentileValue, percentileInverse, nullptr);
    static int discrete = 1;
    sqlite3_create_window_function(db, "ora_percentile_disc", 3, flags, &discrete, percentileStep, percentileFinal,
                                   percentileValue, percentileInverse, nullptr);
}

} // namespace orafn
} // namespace qzdb
