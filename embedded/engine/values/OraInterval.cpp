// The values of the two interval types: their stored text, the text of literals, and the
// arithmetic of dates and timestamps with them.

#include "OraInterval.h"
#include "OraFunctionsInternal.h"

#include <cctype>
#include <cstdio>

namespace qzdb {
namespace ora {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

int digitCount(uint64_t v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Digits at p (at most maxDigits; more is a failure of the caller's choosing); their count
// in `n`, 0 when none.
uint64_t readDigits(std::string_view t, size_t& p, int& n)
{
    uint64_t v = 0;
    n = 0;
    while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) {
        if (n < 19)
            v = v * 10 + static_cast<uint64_t>(t[p] - '0');
        ++n;
        ++p;
    }
    return v;
}

// Nanoseconds of a fraction's digits, rounded to `keep` digits.
int64_t fractionNanos(std::string_view digits, int keep)
{
    std::string d(digits.substr(0, std::min<size_t>(digits.size(), 10)));
    d.resize(10, '0');
    int64_t nanos = std::atoll(d.substr(0, 9).c_str());
    const int64_t unit = [&] {
        int64_t u = 1;
        for (int k = keep; k < 9; ++k)
            u *= 10;
        return u;
    }();
    // the first digit past the kept ones decides the rounding
    const int64_t next = keep < 9 ? (nanos / (unit / 10)) % 10 : d[9] - '0';
    nanos = nanos / unit * unit;
    if (next >= 5)
        nanos += unit;
    return nanos;
}

int fieldIndex(std::string_view unit)
{
    static const char* const names[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
    for (int k = 0; k < 6; ++k)
        if (unit == names[k])
            return k;
    return -1;
}

} // namespace

bool parseStoredInterval(std::string_view t, Interval& out)
{
    if (t.size() < 4 || (t[0] != '+' && t[0] != '-'))
        return false;
    const bool neg = t[0] == '-';
    size_t p = 1;
    int n = 0;
    const uint64_t lead = readDigits(t, p, n);
    if (n == 0 || n > kMaxIntervalLeading || p >= t.size())
        return false;
    Interval v;
    v.leading = n;
    if (t[p] == '-') {
        ++p;
        int mn = 0;
        const uint64_t months = readDigits(t, p, mn);
        if (mn != 2 || months > 11 || p != t.size())
            return false;
        v.yearMonth = true;
        v.months = static_cast<int64_t>(lead * 12 + months);
        if (neg)
            v.months = -v.months;
        out = v;
        return true;
    }
    if (t[p] != ' ' || t.size() < p + 9 || t[p + 3] != ':' || t[p + 6] != ':')
        return false;
    int hh = 0, mi = 0, ss = 0, k = 0;
    size_t q = p + 1;
    hh = static_cast<int>(readDigits(t, q, k));
    if (k != 2 || hh > 23)
        return false;
    ++q;
    mi = static_cast<int>(readDigits(t, q, k));
    if (k != 2 || mi > 59)
        return false;
    ++q;
    ss = static_cast<int>(readDigits(t, q, k));
    if (k != 2 || ss > 59)
        return false;
    int64_t nanos = 0;
    v.fraction = 0;
    if (q < t.size()) {
        if (t[q] != '.')
            return false;
        ++q;
        const size_t start = q;
        readDigits(t, q, k);
        if (k == 0 || k > 9 || q != t.size())
            return false;
        v.fraction = k;
        nanos = fractionNanos(t.substr(start, static_cast<size_t>(k)), k);
    }
    v.nanos = static_cast<__int128>(lead) * kNanosPerDay
        + static_cast<__int128>(hh * 3600 + mi * 60 + ss) * kNanosPerSecond + nanos;
    if (neg)
        v.nanos = -v.nanos;
    out = v;
    return true;
}

// No count of years or days has more digits than the largest 64-bit number: a leading precision
// above that adds no digit, and the text always fits the buffer.
constexpr int kMaxLeadingDigits = 20;

std::string storedIntervalText(const Interval& v)
{
    char buf[64];
    if (v.yearMonth) {
        const uint64_t m = static_cast<uint64_t>(v.months < 0 ? -v.months : v.months);
        const int width = std::min(std::max(v.leading, digitCount(m / 12)), kMaxLeadingDigits);
        std::snprintf(buf, sizeof buf, "%c%0*llu-%02llu", v.months < 0 ? '-' : '+', width,
                      static_cast<unsigned long long>(m / 12), static_cast<unsigned long long>(m % 12));
        return buf;
    }
    const __int128 a = v.nanos < 0 ? -v.nanos : v.nanos;
    const uint64_t days = static_cast<uint64_t>(a / kNanosPerDay);
    const int64_t rest = static_cast<int64_t>(a % kNanosPerDay);
    const int64_t secs = rest / kNanosPerSecond, nanos = rest % kNanosPerSecond;
    const int width = std::min(std::max(v.leading, digitCount(days)), kMaxLeadingDigits);
    std::snprintf(buf, sizeof buf, "%c%0*llu %02lld:%02lld:%02lld", v.nanos < 0 ? '-' : '+', width,
                  static_cast<unsigned long long>(days), static_cast<long long>(secs / 3600),
                  static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
    std::string r = buf;
    if (v.fraction > 0) {
        std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(nanos));
        r.append(buf, static_cast<size_t>(v.fraction) + 1);
    }
    return r;
}

int parseIntervalLiteral(std::string_view text, std::string_view firstUnit, std::string_view lastUnit, int leading,
                         int fraction, Interval& out)
{
    const int first = fieldIndex(firstUnit), last = fieldIndex(lastUnit);
    if (first < 0 || last < first || (first <= 1 && last > 1) || (first == last && firstUnit != lastUnit))
        return 1867;
    if (leading > kMaxIntervalLeading || fraction > 9)
        return 1867;
    Interval v;
    v.yearMonth = first <= 1;
    v.leading = leading < 0 ? 2 : leading;
    v.fraction = v.yearMonth ? 0 : (fraction < 0 ? 6 : fraction); // every DAY TO x literal has seconds
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    bool neg = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    // the separator before each field after the first
    static const char seps[] = {0, '-', 0, ' ', ':', ':'};
    int64_t values[6] = {0, 0, 0, 0, 0, 0};
    std::string_view fractionDigits;
    size_t p = 0;
    for (int f = first; f <= last; ++f) {
        if (f > first) {
            if (p >= t.size() || t[p] != seps[f])
                return 1867;
            ++p;
        }
        int n = 0;
        const uint64_t value = readDigits(t, p, n);
        if (n == 0)
            return 1867;
        if (f == first) {
            if (n > v.leading)
                return 1873;
        } else if (n > 2) {
            return 1867;
        }
        values[f] = static_cast<int64_t>(value);
        if (f == 5 && p < t.size() && t[p] == '.') {
            const size_t start = ++p;
            readDigits(t, p, n);
            if (n == 0)
                return 1867;
            fractionDigits = t.substr(start, p - start);
        }
    }
    if (p != t.size())
        return 1867;
    static const int limits[] = {0, 11, 0, 23, 59, 59};
    static const int errors[] = {0, 1843, 0, 1850, 1851, 1852};
    for (int f = first + 1; f <= last; ++f)
        if (values[f] > limits[f])
            return errors[f];
    if (v.yearMonth) {
        v.months = values[0] * 12 + values[1];
        if (neg)
            v.months = -v.months;
    } else {
        const int64_t fracNanos = fractionNanos(fractionDigits, v.fraction);
        v.nanos = static_cast<__int128>(values[2]) * kNanosPerDay
            + (static_cast<__int128>(values[3]) * 3600 + values[4] * 60 + values[5]) * kNanosPerSecond + fracNanos;
        if (neg)
            v.nanos = -v.nanos;
    }
    out = v;
    return 0;
}

int addInterval(const Date& d, const Interval& v, int sign, Date& out)
{
    Date r = d;
    if (v.yearMonth) {
        const int64_t total = d.year * int64_t{12} + (d.month - 1) + sign * v.months;
        const int64_t year = total >= 0 ? total / 12 : (total - 11) / 12;
        if (year < -4712 || year > 9999)
            return 1841;
        r.year = static_cast<int>(year);
        r.month = static_cast<int>(total - year * 12) + 1;
        if (r.day > daysInMonth(r.year, r.month))
            return 1839;
        out = r;
        return 0;
    }
    const __int128 at = static_cast<__int128>(daysFromCivil(d.year, d.month, d.day)) * kNanosPerDay
        + static_cast<__int128>(d.hour * 3600 + d.minute * 60 + d.second) * kNanosPerSecond
        + static_cast<__int128>(d.micros) * 1000;
    const __int128 moved = at + (sign < 0 ? -v.nanos : v.nanos);
    // a DATE keeps whole seconds, a TIMESTAMP microseconds; both round down as Oracle truncates
    __int128 day = moved / kNanosPerDay;
    __int128 rest = moved % kNanosPerDay;
    if (rest < 0) {
        rest += kNanosPerDay;
        --day;
    }
    if (day < -3000000 || day > 3000000)
        return 1841;
    civilFromDays(static_cast<int64_t>(day), r.year, r.month, r.day);
    if (r.year < -4712 || r.year > 9999)
        return 1841;
    const int64_t secs = static_cast<int64_t>(rest / kNanosPerSecond);
    r.hour = static_cast<int>(secs / 3600);
    r.minute = static_cast<int>(secs / 60 % 60);
    r.second = static_cast<int>(secs % 60);
    r.micros = d.hasFraction ? static_cast<int>(rest % kNanosPerSecond / 1000) : 0;
    out = r;
    return 0;
}

Interval timestampDifference(const Date& later, const Date& earlier)
{
    auto nanosOf = [](const Date& x) {
        return static_cast<__int128>(daysFromCivil(x.year, x.month, x.day)) * kNanosPerDay
            + static_cast<__int128>(x.hour * 3600 + x.minute * 60 + x.second) * kNanosPerSecond
            + static_cast<__int128>(x.micros) * 1000;
    };
    Interval v;
    v.leading = 9;
    v.fraction = 6;
    // values in different zones are apart by their instants
    v.nanos = nanosOf(atUtc(later)) - nanosOf(atUtc(earlier));
    return v;
}

int fitInterval(std::string_view text, bool yearMonth, int leading, int fraction, std::string& out)
{
    const char* kinds[] = {"INTERVAL DAY TO SECOND", "INTERVAL YEAR TO MONTH"};
    Interval v;
    if (!parseStoredInterval(text, v)) {
        const int rc = yearMonth ? parseIntervalLiteral(text, "YEAR", "MONTH", kMaxIntervalLeading, -1, v)
                                 : parseIntervalLiteral(text, "DAY", "SECOND", kMaxIntervalLeading, 9, v);
        if (rc)
            return rc;
    }
    if (v.yearMonth != yearMonth) {
        out = std::string("inconsistent datatypes: expected ") + kinds[yearMonth] + " got " + kinds[v.yearMonth];
        return 932;
    }
    v.leading = leading;
    if (!yearMonth) {
        v.fraction = fraction;
        __int128 unit = 1;
        for (int k = fraction; k < 9; ++k)
            unit *= 10;
        const __int128 a = v.nanos < 0 ? -v.nanos : v.nanos;
        const __int128 rounded = (a + unit / 2) / unit * unit;
        v.nanos = v.nanos < 0 ? -rounded : rounded;
    }
    __int128 limit = 1;
    for (int k = 0; k < leading; ++k)
        limit *= 10;
    const __int128 lead = yearMonth ? (v.months < 0 ? -v.months : v.months) / 12
                                    : (v.nanos < 0 ? -v.nanos : v.nanos) / kNanosPerDay;
    if (lead >= limit)
        return 1873;
    out = storedIntervalText(v);
    return 0;
}

} // namespace ora
} // namespace qzdb
