// TO_NUMBER(text, format): the text read by the format model, element by element, as Oracle
// reads it; a text that does not fit the model (more digits than its positions, a
// character it has no element for) is no number.

#include "OraDecimal.h"
#include "OraFunctions.h"
#include "OraValues.h"

#include <cctype>
#include <cstring>
#include <string>

namespace qzdb {
namespace ora {

namespace {

std::string upperText(std::string_view s)
{
    std::string r(s);
    for (char& ch : r)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return r;
}

// The Roman numeral of 1 to 3999 in upper case, as RN writes it.
std::string romanOf(int v)
{
    static const int values[] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
    static const char* const digits[] = {"M", "CM", "D", "CD", "C", "XC", "L", "XL", "X", "IX", "V", "IV", "I"};
    std::string r;
    for (int k = 0; k < 13; ++k)
        while (v >= values[k]) {
            r += digits[k];
            v -= values[k];
        }
    return r;
}

} // namespace

bool parseNumberModel(std::string_view textIn, std::string_view formatIn, char decimal, char group,
                      std::string_view currency, Decimal& out)
{
    std::string f = upperText(formatIn);
    if (f.rfind("FM", 0) == 0)
        f.erase(0, 2);
    std::string t(textIn);
    while (!t.empty() && t.front() == ' ')
        t.erase(0, 1);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    if (t.empty() || f.empty())
        return false;
    // hexadecimal: X (and leading 0) positions only
    if (f.find_first_not_of("X0") == std::string::npos && f.find('X') != std::string::npos) {
        if (t.size() > f.size())
            return false;
        uint64_t v = 0;
        for (char ch : t) {
            const int d = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                          : std::isxdigit(static_cast<unsigned char>(ch)) ? std::toupper(static_cast<unsigned char>(ch)) - 'A' + 10
                                                                          : -1;
            if (d < 0 || v > (UINT64_MAX >> 4))
                return false;
            v = v * 16 + static_cast<uint64_t>(d);
        }
        return decimalFromText(std::to_string(v), out);
    }
    // RN: a Roman numeral of 1 to 3999, of either case, written as RN writes it
    if (f == "RN") {
        const std::string u = upperText(t);
        int v = 0;
        for (size_t k = 0; k < u.size(); ++k) {
            const char* const letters = "IVXLCDM";
            static const int worth[] = {1, 5, 10, 50, 100, 500, 1000};
            const char* at = std::strchr(letters, u[k]);
            const char* next = k + 1 < u.size() ? std::strchr(letters, u[k + 1]) : nullptr;
            if (!at || !*at)
                return false;
            const int w = worth[at - letters];
            v += next && *next && worth[next - letters] > w ? -w : w;
        }
        if (v < 1 || v > 3999 || romanOf(v) != u)
            return false;
        return decimalFromText(std::to_string(v), out);
    }
    bool leadingSign = false, trailingSign = false, mi = false, pr = false, sci = false, money = false;
    if (f[0] == 'S') { leadingSign = true; f.erase(0, 1); }
    if (f.size() >= 2 && f.compare(f.size() - 2, 2, "MI") == 0) { mi = true; f.resize(f.size() - 2); }
    if (f.size() >= 2 && f.compare(f.size() - 2, 2, "PR") == 0) { pr = true; f.resize(f.size() - 2); }
    if (!f.empty() && f.back() == 'S') { trailingSign = true; f.pop_back(); }
    if (f.size() >= 4 && f.compare(f.size() - 4, 4, "EEEE") == 0) { sci = true; f.resize(f.size() - 4); }
    int intDigits = 0, fracDigits = 0, vDigits = 0;
    bool seenDot = false, seenV = false, groups = false;
    char point = '.';
    for (char c : f) {
        if (c == '9' || c == '0') {
            (seenDot ? fracDigits : intDigits) += 1;
            if (seenV)
                ++vDigits;
        } else if (c == '.' || c == 'D') {
            if (seenDot || seenV)
                return false;
            seenDot = true;
            point = c == 'D' ? decimal : '.';
        } else if (c == ',' || c == 'G') {
            groups = true;
        } else if (c == 'V') {
            seenV = true;
        } else if (c == '$' || c == 'L' || c == 'C' || c == 'U') {
            money = true;
        } else if (c != 'B') {
            return false;
        }
    }
    // the sign
    bool neg = false;
    if (pr) {
        if (t.size() >= 2 && t.front() == '<' && t.back() == '>') {
            neg = true;
            t = t.substr(1, t.size() - 2);
        }
    } else if (mi || trailingSign) {
        if (!t.empty() && (t.back() == '-' || (trailingSign && t.back() == '+'))) {
            neg = t.back() == '-';
            t.pop_back();
        } else if (trailingSign) {
            return false;
        }
    } else if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        neg = t.front() == '-';
        t.erase(0, 1);
    } else if (leadingSign) {
        return false;
    }
    // the currency symbol, where the model has one
    if (money) {
        for (std::string_view sym : {currency, std::string_view("$"), std::string_view("USD")})
            if (!sym.empty() && t.rfind(sym, 0) == 0) {
                t.erase(0, sym.size());
                break;
            }
    }
    std::string digits;
    int before = 0, after = 0;
    size_t k = 0;
    for (; k < t.size(); ++k) {
        const char ch = t[k];
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            digits += ch;
            ++before;
        } else if (ch == (f.find('G') != std::string::npos ? group : ',') && groups && before > 0) {
            continue;
        } else {
            break;
        }
    }
    if (k < t.size() && t[k] == point) {
        if (!seenDot)
            return false;
        digits += '.';
        for (++k; k < t.size() && std::isdigit(static_cast<unsigned char>(t[k])); ++k) {
            digits += t[k];
            ++after;
        }
    }
    if (sci && k < t.size() && (t[k] == 'E' || t[k] == 'e')) {
        digits += t.substr(k);
        k = t.size();
    }
    if (k != t.size() || before + after == 0 || before > intDigits || after > fracDigits)
        return false;
    if (!decimalFromText((neg ? "-" : "") + digits, out))
        return false;
    if (!out.digits.empty())
        out.exp10 -= vDigits; // V: the text holds the value times ten to the digits after it
    return true;
}

} // namespace ora
} // namespace qzdb
