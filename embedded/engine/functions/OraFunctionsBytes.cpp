// The character functions that count bytes (SUBSTRB, INSTRB; LENGTHB is with LENGTH), the
// escapes of ASCIISTR and UNISTR, and NLS_UPPER, NLS_LOWER and NLS_INITCAP with their
// NLS_SORT argument. Text is UTF-8 (AL32UTF8): a character is one to four bytes.

#include "OraFunctionsInternal.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace qzdb {
namespace orafn {

namespace {

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// SUBSTRB(s, position[, length]): bytes; a character cut by either end becomes blanks, one
// for each of its bytes taken.
void fnSubstrb(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i]))
            return sqlite3_result_null(c);
    const std::string s = textOf(argv[0]);
    double pd, ld = 0;
    if (!numberOf(c, argv[1], pd) || (argc > 2 && !numberOf(c, argv[2], ld)))
        return;
    const long n = static_cast<long>(s.size());
    long pos = wholeArg(pd);
    if (pos == 0)
        pos = 1;
    if (pos < 0)
        pos = n + pos + 1;
    if (pos < 1 || pos > n)
        return sqlite3_result_null(c);
    const long len = argc > 2 ? wholeArg(ld) : n;
    if (len < 1)
        return sqlite3_result_null(c);
    const size_t b = static_cast<size_t>(pos - 1), e = static_cast<size_t>(std::min(n, pos - 1 + len));
    std::string r = s.substr(b, e - b);
    // the bytes of a character begun before the start
    for (size_t k = 0; k < r.size() && continuation(static_cast<unsigned char>(r[k])); ++k)
        r[k] = ' ';
    // a character the end cuts
    if (e < s.size() && continuation(static_cast<unsigned char>(s[e]))) {
        size_t k = r.size();
        while (k > 0 && continuation(static_cast<unsigned char>(r[k - 1])))
            --k;
        if (k > 0 && static_cast<unsigned char>(r[k - 1]) >= 0xC0)
            --k;
        for (; k < r.size(); ++k)
            r[k] = ' ';
    }
    resultText(c, r);
}

// INSTRB(s, sub[, position[, occurrence]]): the byte position of the occurrence, 0 for none.
void fnInstrb(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i]))
            return sqlite3_result_null(c);
    const std::string s = textOf(argv[0]), sub = textOf(argv[1]);
    double pd = 1, od = 1;
    if ((argc > 2 && !numberOf(c, argv[2], pd)) || (argc > 3 && !numberOf(c, argv[3], od)))
        return;
    const long pos = wholeArg(pd), occ = wholeArg(od);
    if (pos == 0 || occ < 1)
        return raiseOra(c, 1428, "argument '" + std::to_string(pos == 0 ? pos : occ) + "' is out of range");
    const long n = static_cast<long>(s.size()), m = static_cast<long>(sub.size());
    long found = 0;
    size_t work = 0;
    if (pos > 0) {
        for (size_t at = static_cast<size_t>(pos - 1); at < s.size(); ++at) {
            at = s.find(sub, at);
            if (at == std::string::npos)
                break;
            if (++found == occ)
                return sqlite3_result_int64(c, static_cast<sqlite3_int64>(at) + 1);
            if (brokenOff(c, work, static_cast<size_t>(m) + 1))
                return;
        }
    } else {
        for (long k = n + pos; k >= 0; --k) {
            if (k + m <= n && s.compare(static_cast<size_t>(k), static_cast<size_t>(m), sub) == 0 && ++found == occ)
                return sqlite3_result_int64(c, k + 1);
            if (brokenOff(c, work, static_cast<size_t>(m) + 1))
                return;
        }
    }
    sqlite3_result_int64(c, 0);
}

// ASCIISTR(s): ASCII characters as they are, others (and the backslash) as \xxxx, the
// UTF-16 code units in hexadecimal.
void fnAsciistr(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(c);
    const std::string s = textOf(argv[0]);
    std::string r;
    auto unit = [&](unsigned u) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\%04X", u & 0xFFFF);
        r += buf;
    };
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b == '\\')
                unit('\\');
            else
                r += static_cast<char>(b);
            ++i;
            continue;
        }
        const int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        uint32_t cp = len == 1 ? 0xFFFD : b & (0xFF >> (len + 1));
        for (int k = 1; k < len; ++k)
            cp = i + static_cast<size_t>(k) < s.size() ? (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F) : 0xFFFD;
        i += static_cast<size_t>(len);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    resultText(c, r);
}

void appendUtf8(std::string& r, uint32_t cp)
{
    if (cp < 0x80) {
        r += static_cast<char>(cp);
    } else if (cp < 0x800) {
        r += static_cast<char>(0xC0 | (cp >> 6));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        r += static_cast<char>(0xE0 | (cp >> 12));
        r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        r += static_cast<char>(0xF0 | (cp >> 18));
        r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UNISTR(s): \xxxx (UTF-16 code units in hexadecimal, surrogate pairs joined) and \\ become
// their characters; another backslash is ORA-30186.
void fnUnistr(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(c);
    const std::string s = textOf(argv[0]);
    std::string r;
    auto hex4 = [&](size_t at, uint32_t& u) {
        if (at + 4 > s.size())
            return false;
        u = 0;
        for (size_t k = at; k < at + 4; ++k) {
            const char ch = s[k];
            const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
            if (d < 0)
                return false;
            u = u * 16 + static_cast<uint32_t>(d);
        }
        return true;
    };
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '\\') {
            r += s[i++];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '\\') {
            r += '\\';
            i += 2;
            continue;
        }
        uint32_t u = 0, low = 0;
        if (!hex4(i + 1, u))
            return raiseOra(c, 30186, "'\\' must be followed by four hexadecimal characters or another '\\'");
        i += 5;
        if (u >= 0xD800 && u < 0xDC00 && i < s.size() && s[i] == '\\' && hex4(i + 1, low) && low >= 0xDC00 && low < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 5;
        }
        appendUtf8(r, u);
    }
    resultText(c, r);
}

// NLS_UPPER, NLS_LOWER, NLS_INITCAP with 'NLS_SORT = name': the linguistic sort changes
// nothing the case mapping of the engine does; another parameter is ORA-12702.
void fnNlsCase(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (argc > 1 && !isNull(argv[1])) {
        std::string p = textOf(argv[1]);
        std::string u;
        for (char ch : p)
            if (ch != ' ')
                u += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        if (u.rfind("NLS_SORT=", 0) != 0 || u.size() == 9)
            return raiseOra(c, 12702);
    }
    fnCase(c, 1, argv);
}

} // namespace

void registerByteFunctions(sqlite3* db)
{
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(db, "substrb", 2, det, nullptr, fnSubstrb, nullptr, nullptr);
    sqlite3_create_function(db, "substrb", 3, det, nullptr, fnSubstrb, nullptr, nullptr);
    for (int n = 2; n <= 4; ++n)
        sqlite3_create_function(db, "instrb", n, det, nullptr, fnInstrb, nullptr, nullptr);
    sqlite3_create_function(db, "asciistr", 1, det, nullptr, fnAsciistr, nullptr, nullptr);
    sqlite3_create_function(db, "unistr", 1, det, nullptr, fnUnistr, nullptr, nullptr);
    // the user data is fnCase's mode: 0 upper, 1 lower, 2 initcap
    sqlite3_create_function(db, "nls_upper", 2, det, reinterpret_cast<void*>(0), fnNlsCase, nullptr, nullptr);
    sqlite3_create_function(db, "nls_lower", 2, det, reinterpret_cast<void*>(1), fnNlsCase, nullptr, nullptr);
    sqlite3_create_function(db, "nls_initcap", 1, det, reinterpret_cast<void*>(2), fnNlsCase, nullptr, nullptr);
    sqlite3_create_function(db, "nls_initcap", 2, det, reinterpret_cast<void*>(2), fnNlsCase, nullptr, nullptr);
}

} // namespace orafn
} // namespace qzdb
