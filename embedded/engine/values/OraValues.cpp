#include "OraValues.h"

#include "CNumbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qzdb {

namespace {

void normalise(Decimal& d)
{
    size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0')
        ++lead;
    d.digits.erase(0, lead);
    d.exp10 -= static_cast<int>(lead);
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty()) {
        d.neg = false;
        d.exp10 = 0;
    }
}

} // namespace

Decimal decimalFromInt(int64_t v)
{
    Decimal d;
    d.neg = v < 0;
    uint64_t u = d.neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    d.digits = std::to_string(u);
    d.exp10 = static_cast<int>(d.digits.size());
    normalise(d);
    return d;
}

Decimal decimalFromDouble(double v)
{
    Decimal d;
    if (v == 0 || !std::isfinite(v))
        return d;
    const std::string text = cScientific(v, 14); // 15 significant digits
    const char* p = text.c_str();
    if (*p == '-') {
        d.neg = true;
        ++p;
    }
    d.digits.push_back(*p++);
    if (*p == '.')
        ++p;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        d.digits.push_back(*p++);
    int e = 0;
    if (*p == 'e' || *p == 'E')
        e = std::atoi(p + 1);
    d.exp10 = e + 1;
    normalise(d);
    return d;
}

bool decimalFromText(std::string_view t, Decimal& out)
{
    size_t i = 0, n = t.size();
    while (i < n && std::isspace(static_cast<unsigned char>(t[i])))
        ++i;
    while (n > i && std::isspace(static_cast<unsigned char>(t[n - 1])))
        --n;
    Decimal d;
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        d.neg = t[i] == '-';
        ++i;
    }
    int intDigits = 0;
    bool any = false;
    for (; i < n && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
        d.digits.push_back(t[i]);
        ++intDigits;
        any = true;
    }
    if (i < n && t[i] == '.') {
        ++i;
        for (; i < n && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
            d.digits.push_back(t[i]);
            any = true;
        }
    }
    if (!any)
        return false;
    long e = 0;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            eneg = t[i] == '-';
            ++i;
        }
        if (i >= n || !std::isdigit(static_cast<unsigned char>(t[i])))
            return false;
        for (; i < n && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
            e = e * 10 + (t[i] - '0');
            if (e > 100000)
                return false;
        }
        if (eneg)
            e = -e;
    }
    if (i != n)
        return false;
    d.exp10 = intDigits + static_cast<int>(e);
    normalise(d);
    out = d;
    return true;
}

namespace {

// "1.5E+45": the form for numbers that fixed notation cannot show.
std::string scientificText(const Decimal& d)
{
    std::string s = d.neg ? "-" : "";
    s += d.digits.substr(0, 1);
    s += ".";
    s += d.digits.size() > 1 ? d.digits.substr(1) : std::string("0");
    const int e = d.exp10 - 1;
    char eb[16];
    std::snprintf(eb, sizeof eb, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    return s + eb;
}

} // namespace

std::string decimalScientificText(const Decimal& d) { return d.digits.empty() ? "0E+00" : scientificText(d); }

std::string decimalText(const Decimal& d)
{
    if (d.digits.empty())
        return "0";
    // The default format shows every digit in fixed notation while that text, sign and
    // point included, fits in 64 characters; past that only the scientific form is short.
    constexpr size_t kFixedWidth = 64;
    const size_t len = d.digits.size();
    const size_t width = (d.neg ? 1 : 0) + (d.exp10 <= 0 ? 1 + static_cast<size_t>(-d.exp10) + len
                                            : static_cast<size_t>(d.exp10) >= len ? static_cast<size_t>(d.exp10)
                                                                                   : len + 1);
    if (width > kFixedWidth)
        return scientificText(d);
    std::string s;
    s.reserve(width);
    if (d.neg)
        s.push_back('-');
    if (d.exp10 <= 0) {
        s.push_back('.');
        s.append(static_cast<size_t>(-d.exp10), '0');
        s += d.digits;
    } else if (static_cast<size_t>(d.exp10) >= len) {
        s += d.digits;
        s.append(static_cast<size_t>(d.exp10) - len, '0');
    } else {
        s.append(d.digits, 0, static_cast<size_t>(d.exp10));
        s.push_back('.');
        s.append(d.digits, static_cast<size_t>(d.exp10), std::string::npos);
    }
    return s;
}

std::string numberText(int64_t v) { return std::to_string(v); }

std::string numberText(double v)
{
    if (std::isnan(v))
        return "Nan";
    if (std::isinf(v))
        return v < 0 ? "-Inf" : "Inf";
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return std::to_string(static_cast<int64_t>(v));
    const Decimal d = decimalFromDouble(v);
    // A double holds about 15 meaningful digits: where those do not reach the
    // decimal point, fixed notation would fill the rest with zeros the value
    // does not have, so the scientific form shows only what is known.
    if (d.exp10 > static_cast<int>(d.digits.size()) && decimalToDouble(d) != v)
        return scientificText(d);
    return decimalText(d);
}

bool decimalToInt(const Decimal& d, int64_t& out)
{
    if (d.digits.empty()) {
        out = 0;
        return true;
    }
    if (d.exp10 < static_cast<int>(d.digits.size()) || d.exp10 > 19)
        return false;
    std::string s = d.digits + std::string(d.exp10 - d.digits.size(), '0');
    errno = 0;
    char* end = nullptr;
    unsigned long long u = std::strtoull(s.c_str(), &end, 10);
    if (errno)
        return false;
    if (d.neg) {
        if (u > 9223372036854775808ULL)
            return false;
        out = static_cast<int64_t>(0 - u);
    } else {
        if (u > 9223372036854775807ULL)
            return false;
        out = static_cast<int64_t>(u);
    }
    return true;
}

double decimalToDouble(const Decimal& d)
{
    if (d.digits.empty())
        return 0;
    // Up to fifteen digits, scaled by at most 22 powers of ten: both are exact doubles, and the
    // one operation between them rounds once, as reading the text rounds.
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const int n = static_cast<int>(d.digits.size());
    const int e = d.exp10 - n;
    if (n <= 15 && e >= -22 && e <= 22) {
        double m = 0;
        for (char c : d.digits)
            m = m * 10 + (c - '0');
        const double v = e >= 0 ? m * kTens[e] : m / kTens[-e];
        return d.neg ? -v : v;
    }
    std::string s = (d.neg ? "-0." : "0.") + d.digits + "e" + std::to_string(d.exp10);
    return cStrtod(s.c_str());
}

int encodeOraNumber(const Decimal& in, unsigned char out[22])
{
    if (in.digits.empty()) {
        out[0] = 0x80;
        return 1;
    }
    // Align to base 100: an even number of integer digits.
    std::string digits = in.digits;
    int exp10 = in.exp10;
    if (exp10 % 2 != 0) {
        digits.insert(digits.begin(), '0');
        exp10 += 1;
    }
    if (digits.size() % 2)
        digits.push_back('0');
    // At most 20 base-100 digits: round half up at the 21st.
    if (digits.size() > 40) {
        bool up = digits[40] >= '5';
        digits.resize(40);
        for (int i = 39; up && i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                up = false;
            }
        }
        if (up) {
            digits.insert(0, "01");
            digits.resize(40);
            exp10 += 2;
        }
    }
    while (digits.size() >= 2 && digits.compare(digits.size() - 2, 2, "00") == 0)
        digits.resize(digits.size() - 2);
    int e = exp10 / 2 - 1; // base-100 exponent of the first digit pair
    if (e > 62 || e < -65) {
        // Beyond the range of NUMBER: the largest magnitude or zero.
        if (e < -65) {
            out[0] = 0x80;
            return 1;
        }
        e = 62;
        digits = std::string(40, '9');
    }
    int n = static_cast<int>(digits.size() / 2);
    if (!in.neg) {
        out[0] = static_cast<unsigned char>(0xC1 + e);
        for (int i = 0; i < n; ++i)
            out[1 + i] = static_cast<unsigned char>((digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0') + 1);
        return n + 1;
    }
    out[0] = static_cast<unsigned char>(0x3E - e);
    for (int i = 0; i < n; ++i)
        out[1 + i] = static_cast<unsigned char>(101 - ((digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0')));
    if (n < 20) {
        out[n + 1] = 102;
        return n + 2;
    }
    return n + 1;
}

bool decodeOraNumber(const unsigned char* p, int len, Decimal& out)
{
    if (len < 1 || len > 22)
        return false;
    Decimal d;
    if (p[0] == 0x80) {
        out = d;
        return true;
    }
    bool pos = (p[0] & 0x80) != 0;
    int e = pos ? p[0] - 0xC1 : 0x3E - p[0];
    int n = len - 1;
    if (!pos && n > 0 && p[len - 1] == 102)
        --n;
    for (int i = 0; i < n; ++i) {
        int v = pos ? p[1 + i] - 1 : 101 - p[1 + i];
        if (v < 0 || v > 99)
            return false;
        d.digits.push_back(static_cast<char>('0' + v / 10));
        d.digits.push_back(static_cast<char>('0' + v % 10));
    }
    d.neg = !pos;
    d.exp10 = (e + 1) * 2;
    normalise(d);
    out = d;
    return true;
}

bool validDate(int y, int m, int d)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < -4712 || y > 9999 || y == 0 || m < 1 || m > 12 || d < 1)
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool parseDateTime(std::string_view t, DateTime& out)
{
    auto num = [&](size_t& i, int width, int& v) {
        v = 0;
        for (int k = 0; k < width; ++k, ++i) {
            if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i])))
                return false;
            v = v * 10 + (t[i] - '0');
        }
        return true;
    };
    DateTime d;
    size_t i = 0;
    if (!num(i, 4, d.year) || i >= t.size() || t[i++] != '-' || !num(i, 2, d.month) || i >= t.size() ||
        t[i++] != '-' || !num(i, 2, d.day))
        return false;
    if (i < t.size()) {
        if (t[i] != ' ' && t[i] != 'T')
            return false;
        ++i;
        if (!num(i, 2, d.hour) || i >= t.size() || t[i++] != ':' || !num(i, 2, d.minute) || i >= t.size() ||
            t[i++] != ':' || !num(i, 2, d.second))
            return false;
        if (i < t.size()) {
            if (t[i] != '.')
                return false;
            ++i;
            int digits = 0;
            long long frac = 0;
            while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && digits < 9) {
                frac = frac * 10 + (t[i++] - '0');
                ++digits;
            }
            if (i != t.size() || digits == 0)
                return false;
            d.fracDigits = digits;
            for (int k = digits; k < 9; ++k)
                frac *= 10;
            d.nanos = static_cast<int>(frac);
        }
    }
    if (!validDate(d.year, d.month, d.day) || d.hour > 23 || d.minute > 59 || d.second > 59)
        return false;
    out = d;
    return true;
}

std::string formatDate(const DateTime& d)
{
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return b;
}

std::string formatTimestamp(const DateTime& d, int fsprec)
{
    std::string s = formatDate(d);
    if (fsprec > 0) {
        char f[16];
        std::snprintf(f, sizeof f, "%09d", d.nanos);
        s += ".";
        s.append(f, fsprec > 9 ? 9 : fsprec);
    }
    return s;
}

void encodeOraDate(const DateTime& d, unsigned char out[7])
{
    out[0] = static_cast<unsigned char>(d.year / 100 + 100);
    out[1] = static_cast<unsigned char>(d.year % 100 + 100);
    out[2] = static_cast<unsigned char>(d.month);
    out[3] = static_cast<unsigned char>(d.day);
    out[4] = static_cast<unsigned char>(d.hour + 1);
    out[5] = static_cast<unsigned char>(d.minute + 1);
    out[6] = static_cast<unsigned char>(d.second + 1);
}

bool decodeOraDate(const unsigned char in[7], DateTime& out)
{
    DateTime d;
    d.year = (in[0] - 100) * 100 + (in[1] - 100);
    d.month = in[2];
    d.day = in[3];
    d.hour = in[4] - 1;
    d.minute = in[5] - 1;
    d.second = in[6] - 1;
    if (!validDate(d.year, d.month, d.day) || d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 ||
        d.second < 0 || d.second > 59)
        return false;
    out = d;
    return true;
}

std::string hexText(const void* data, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s(n * 2, '0');
    auto p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        s[2 * i] = digits[p[i] >> 4];
        s[2 * i + 1] = digits[p[i] & 15];
    }
    return s;
}

bool hexToBytes(std::string_view hex, std::string& out)
{
    auto val = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string r;
    size_t i = 0;
    if (hex.size() % 2) {
        int v = val(hex[0]);
        if (v < 0) return false;
        r.push_back(static_cast<char>(v));
        i = 1;
    }
    for (; i < hex.size(); i += 2) {
        int a = val(hex[i]), b = val(hex[i + 1]);
        if (a < 0 || b < 0) return false;
        r.push_back(static_cast<char>(a * 16 + b));
    }
    out = std::move(r);
    return true;
}

} // namespace qzdb
