// The regular expression functions (REGEXP_LIKE, REGEXP_COUNT, REGEXP_INSTR, REGEXP_SUBSTR,
// REGEXP_REPLACE) and REMAINDER.
//
// Patterns are POSIX extended expressions as Oracle reads them (RegexpMatcher.h), at most 512
// bytes as Oracle allows. Texts are matched by characters (UTF-8 decoded). The matcher counts
// its work in steps of its automaton and asks for a break every 65,536 steps, so that a break
// is answered within a bound of work however the pattern and the text are made.

#include "OraFunctions.h"
#include "OraFunctionsInternal.h"
#include "RegexpMatcher.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>

namespace qzdb {
namespace orafn {

namespace {

constexpr size_t kMaxPatternBytes = 512;

// UTF-8 to code points; a byte that starts no character is kept as U+DC00 + byte, so that the
// text comes back unchanged.
std::wstring decode(const std::string& s)
{
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? b & 0x1f : len == 3 ? b & 0x0f : b & 0x07;
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            ok = (cb & 0xc0) == 0x80;
            cp = (cp << 6) | (cb & 0x3f);
        }
        if (!ok) {
            out.push_back(static_cast<wchar_t>(0xDC00 + b));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += static_cast<size_t>(len);
    }
    return out;
}

void encode(std::wstring_view w, std::string& out)
{
    for (wchar_t wc : w) {
        const auto cp = static_cast<char32_t>(wc);
        if (cp >= 0xDC80 && cp <= 0xDCFF) {
            out.push_back(static_cast<char>(cp - 0xDC00));
        } else if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }
}

// The match parameter: the last of 'i' and 'c' decides; anything else is ORA-01760.
bool readOptions(const std::string& p, regex::Options& o)
{
    for (char ch : p) {
        switch (ch) {
        case 'i': o.icase = true; break;
        case 'c': o.icase = false; break;
        case 'n': o.dotAll = true; break;
        case 'm': o.multiline = true; break;
        case 'x': o.extended = true; break;
        default: return false;
        }
    }
    return true;
}

// A compiled pattern, or the ORA error that refused it.
struct Pattern {
    std::shared_ptr<const regex::Program> program;
    int error = 0;
    std::string detail;
};

Pattern compile(const std::string& pattern, const std::string& params)
{
    Pattern r;
    regex::Options opts;
    if (!readOptions(params, opts)) {
        r.error = 1760;
        r.detail = "illegal argument for function";
        return r;
    }
    if (pattern.size() > kMaxPatternBytes) {
        r.error = 12733;
        r.detail = "regular expression is too long";
        return r;
    }
    regex::Compiled c = regex::compile(decode(pattern), opts);
    switch (c.fault) {
    case regex::Fault::None: r.program = std::move(c.program); break;
    case regex::Fault::Paren: r.error = 12725; r.detail = "unmatched parentheses in regular expression"; break;
    case regex::Fault::Bracket: r.error = 12726; r.detail = "unmatched bracket in regular expression"; break;
    case regex::Fault::Range: r.error = 12728; r.detail = "invalid range in regular expression"; break;
    case regex::Fault::Class: r.error = 12729; r.detail = "invalid character class in regular expression"; break;
    case regex::Fault::TooLarge: r.error = 12733; r.detail = "regular expression is too long"; break;
    case regex::Fault::BackRef: r.error = 12727; r.detail = "invalid back reference in regular expression"; break;
    }
    return r;
}

// The work of one function call: a break of the call stops it.
regex::Budget callBudget()
{
    return regex::Budget([] {
        const std::atomic<bool>* brk = oracleCallBreak();
        return brk && brk->load();
    });
}

// The first match at or after `from`; false when there is none, or when the break came
// (ORA-01013 raised: `broken` tells). A backtracking search that went past its own bound of
// steps ends the same way: its work has no bound a caller could wait for.
bool findFrom(sqlite3_context* c, regex::Searcher& searcher, regex::Budget& budget, size_t from, regex::Match& m,
              bool& broken)
{
    if (searcher.next(from, m))
        return true;
    if (budget.stopped()) {
        broken = true;
        raiseOra(c, 1013);
    }
    return false;
}

// The occurrence-th match from `from`; each search after a match starts where it ended (one
// further for an empty match).
bool findOccurrence(sqlite3_context* c, const Pattern& p, const std::wstring& text, size_t from, long occurrence,
                    regex::Match& m, bool& broken)
{
    regex::Budget budget = callBudget();
    regex::Searcher searcher(*p.program, text, budget);
    size_t pos = from;
    for (long n = 0; n < occurrence; ++n) {
        if (pos > text.size() || !findFrom(c, searcher, budget, pos, m, broken))
            return false;
        pos = m.end > m.begin ? m.end : m.end + 1;
    }
    return true;
}

// Reads the arguments the functions share; false when the result is already set.
struct Args {
    std::wstring text;
    Pattern pattern;
};

bool wholeNumber(sqlite3_context* c, sqlite3_value* v, long& out)
{
    double d;
    if (!numberOf(c, v, d))
        return false;
    out = wholeArg(d);
    return true;
}

bool outOfRange(sqlite3_context* c, long v, long min)
{
    if (v >= min)
        return false;
    raiseOra(c, 1428, "argument '" + numberText(static_cast<int64_t>(v)) + "' is out of range");
    return true;
}

bool prepare(sqlite3_context* c, sqlite3_value* text, sqlite3_value* pattern, sqlite3_value* params, Args& a)
{
    if (isNull(text) || isNull(pattern)) {
        sqlite3_result_null(c);
        return false;
    }
    a.pattern = compile(sessionTextOf(c, pattern), params && !isNull(params) ? textOf(params) : std::string());
    if (a.pattern.error) {
        raiseOra(c, a.pattern.error, a.pattern.detail);
        return false;
    }
    a.text = decode(sessionTextOf(c, text));
    return true;
}

// REGEXP_LIKE(source, pattern [, params]): 1 or 0.
void fnRegexpLike(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    Args a;
    if (!prepare(c, argv[0], argv[1], argc > 2 ? argv[2] : nullptr, a))
        return;
    regex::Match m;
    bool broken = false;
    const bool found = findOccurrence(c, a.pattern, a.text, 0, 1, m, broken);
    if (!broken)
        sqlite3_result_int(c, found ? 1 : 0);
}

// REGEXP_COUNT(source, pattern [, position [, params]])
void fnRegexpCount(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    long position = 1;
    if (argc > 2 && !isNull(argv[2]) && (!wholeNumber(c, argv[2], position) || outOfRange(c, position, 1)))
        return;
    Args a;
    if (!prepare(c, argv[0], argv[1], argc > 3 ? argv[3] : nullptr, a))
        return;
    size_t pos = static_cast<size_t>(position - 1);
    int64_t count = 0;
    regex::Match m;
    bool broken = false;
    regex::Budget budget = callBudget();
    regex::Searcher searcher(*a.pattern.program, a.text, budget);
    while (pos <= a.text.size() && findFrom(c, searcher, budget, pos, m, broken)) {
        ++count;
        pos = m.end > m.begin ? m.end : m.end + 1;
    }
    if (!broken)
        sqlite3_result_int64(c, count);
}

// REGEXP_INSTR(source, pattern [, position [, occurrence [, return_option [, params [, subexpr]]]]])
void fnRegexpInstr(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    long position = 1, occurrence = 1, option = 0, sub = 0;
    if ((argc > 2 && !isNull(argv[2]) && (!wholeNumber(c, argv[2], position) || outOfRange(c, position, 1)))
        || (argc > 3 && !isNull(argv[3]) && (!wholeNumber(c, argv[3], occurrence) || outOfRange(c, occurrence, 1)))
        || (argc > 4 && !isNull(argv[4]) && (!wholeNumber(c, argv[4], option) || outOfRange(c, option, 0)))
        || (argc > 6 && !isNull(argv[6]) && (!wholeNumber(c, argv[6], sub) || outOfRange(c, sub, 0))))
        return;
    Args a;
    if (!prepare(c, argv[0], argv[1], argc > 5 ? argv[5] : nullptr, a))
        return;
    regex::Match m;
    bool broken = false;
    if (!findOccurrence(c, a.pattern, a.text, static_cast<size_t>(position - 1), occurrence, m, broken)) {
        if (!broken)
            sqlite3_result_int(c, 0);
        return;
    }
    if (!m.matched(static_cast<size_t>(sub)))
        return sqlite3_result_int(c, 0);
    const size_t b = m.begin_(static_cast<size_t>(sub)), e = m.end_(static_cast<size_t>(sub));
    sqlite3_result_int64(c, static_cast<int64_t>(option == 0 ? b + 1 : e + 1));
}

// REGEXP_SUBSTR(source, pattern [, position [, occurrence [, params [, subexpr]]]])
void fnRegexpSubstr(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    long position = 1, occurrence = 1, sub = 0;
    if ((argc > 2 && !isNull(argv[2]) && (!wholeNumber(c, argv[2], position) || outOfRange(c, position, 1)))
        || (argc > 3 && !isNull(argv[3]) && (!wholeNumber(c, argv[3], occurrence) || outOfRange(c, occurrence, 1)))
        || (argc > 5 && !isNull(argv[5]) && (!wholeNumber(c, argv[5], sub) || outOfRange(c, sub, 0))))
        return;
    Args a;
    if (!prepare(c, argv[0], argv[1], argc > 4 ? argv[4] : nullptr, a))
        return;
    regex::Match m;
    bool broken = false;
    if (!findOccurrence(c, a.pattern, a.text, static_cast<size_t>(position - 1), occurrence, m, broken)) {
        if (!broken)
            sqlite3_result_null(c);
        return;
    }
    const auto g = static_cast<size_t>(sub);
    if (!m.matched(g))
        return sqlite3_result_null(c);
    std::string out;
    encode(std::wstring_view(a.text).substr(m.begin_(g), m.end_(g) - m.begin_(g)), out);
    resultText(c, out);
}

// The replacement text of one match: \1 to \9 are its groups, \\ is a backslash.
void appendReplacement(const std::wstring& repl, const std::wstring& text, const regex::Match& g, std::wstring& out)
{
    for (size_t i = 0; i < repl.size(); ++i) {
        if (repl[i] == L'\\' && i + 1 < repl.size()) {
            const wchar_t n = repl[i + 1];
            if (n >= L'1' && n <= L'9') {
                const auto k = static_cast<size_t>(n - L'0');
                if (g.matched(k))
                    out.append(text, g.begin_(k), g.end_(k) - g.begin_(k));
                ++i;
                continue;
            }
            if (n == L'\\') {
                out += L'\\';
                ++i;
                continue;
            }
        }
        out += repl[i];
    }
}

// REGEXP_REPLACE(source, pattern [, replacement [, position [, occurrence [, params]]]])
void fnRegexpReplace(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    long position = 1, occurrence = 0;
    if ((argc > 3 && !isNull(argv[3]) && (!wholeNumber(c, argv[3], position) || outOfRange(c, position, 1)))
        || (argc > 4 && !isNull(argv[4]) && (!wholeNumber(c, argv[4], occurrence) || outOfRange(c, occurrence, 0))))
        return;
    if (isNull(argv[0]))
        return sqlite3_result_null(c);
    if (isNull(argv[1])) // no pattern: the source as it is
        return resultText(c, sessionTextOf(c, argv[0]));
    Args a;
    if (!prepare(c, argv[0], argv[1], argc > 5 ? argv[5] : nullptr, a))
        return;
    const std::wstring repl = argc > 2 && !isNull(argv[2]) ? decode(sessionTextOf(c, argv[2])) : std::wstring();
    std::wstring out;
    size_t pos = static_cast<size_t>(position - 1), copied = 0;
    long n = 0;
    regex::Match m;
    bool broken = false;
    regex::Budget budget = callBudget();
    regex::Searcher searcher(*a.pattern.program, a.text, budget);
    while (pos <= a.text.size() && findFrom(c, searcher, budget, pos, m, broken)) {
        ++n;
        if (occurrence == 0 || n == occurrence) {
            out.append(a.text, copied, m.begin - copied);
            appendReplacement(repl, a.text, m, out);
            copied = m.end;
            if (out.size() > kMaxTextBytes)
                return raiseOra(c, 1489);
            if (occurrence != 0)
                break;
        }
        if (m.end == m.begin) {
            // an empty match: the character after it is kept and the search goes on past it
            if (m.end < a.text.size() && (occurrence == 0 || n < occurrence)) {
                out.append(a.text, copied, m.end + 1 - copied);
                copied = m.end + 1;
            }
            pos = m.end + 1;
        } else {
            pos = m.end;
        }
    }
    if (broken)
        return;
    if (copied < a.text.size())
        out.append(a.text, copied, std::wstring::npos);
    std::string bytes;
    encode(out, bytes);
    if (bytes.size() > kMaxTextBytes)
        return raiseOra(c, 1489);
    resultText(c, bytes);
}

// REMAINDER(n2, n1): n2 - n1 * N with N the integer nearest n2 / n1 (an even one at .5).
void fnRemainder(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(c);
    int64_t a, b;
    if (isIntValue(argv[0], a) && isIntValue(argv[1], b)) {
        if (b == 0)
            return raiseOra(c, 1476);
        if (b == -1)
            return sqlite3_result_int64(c, 0);
        int64_t r = a % b; // the sign of a, |r| < |b|
        const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
        const uint64_t ur = r < 0 ? 0 - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
        const int64_t q = a / b;
        if (ur > ub - ur || (ur == ub - ur && q % 2 != 0)) {
            // step to the other multiple of b, the nearer one (or the even quotient at .5)
            r += (r < 0) == (b < 0) ? -b : b;
        }
        return sqlite3_result_int64(c, r);
    }
    double x, y;
    if (!numberOf(c, argv[0], x) || !numberOf(c, argv[1], y))
        return;
    if (y == 0 || std::isinf(x))
        return raiseOra(c, 1476);
    const double r = std::remainder(x, y);
    resultNumber(c, r == 0 ? 0.0 : r);
}

} // namespace

void registerRegexpFunctions(sqlite3* db)
{
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    struct F {
        const char* name;
        int minArgs, maxArgs;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    const F fns[] = {
        {"regexp_like", 2, 3, fnRegexpLike},
        {"regexp_count", 2, 4, fnRegexpCount},
        {"regexp_instr", 2, 7, fnRegexpInstr},
        {"regexp_substr", 2, 6, fnRegexpSubstr},
        {"regexp_replace", 2, 6, fnRegexpReplace},
        {"remainder", 2, 2, fnRemainder},
    };
    for (const F& f : fns)
        for (int n = f.minArgs; n <= f.maxArgs; ++n)
            sqlite3_create_function_v2(db, f.name, n, det, nullptr, f.fn, nullptr, nullptr, nullptr);
}

} // namespace orafn
} // namespace qzdb
