// Oracle's number formats: TO_CHAR(number, format) with its digits, group and decimal
// characters, signs, currency, scientific and hexadecimal forms.

#include "CNumbers.h"
#include "OraDecimal.h"
#include "OraFunctionsInternal.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qzdb {
namespace ora {

namespace {

// d rounded half away from zero to `scale` digits after the point.
Decimal roundToScale(Decimal d, int scale)
{
    if (d.digits.empty())
        return d;
    const long keep = static_cast<long>(d.exp10) + scale;
    if (keep < 0)
        return Decimal{};
    if (keep == 0) {
        if (d.digits[0] < '5')
            return Decimal{};
        return Decimal{d.neg, "1", 1 - scale};
    }
    d = decimalRound(d, static_cast<size_t>(keep));
    if (d.digits.empty())
        d.neg = false;
    return d;
}

// The digits before the point ("" for none) and `scale` digits after it of a value already
// rounded to that scale.
void fixedParts(const Decimal& d, int scale, std::string& ip, std::string& fp)
{
    ip.clear();
    fp.assign(static_cast<size_t>(scale), '0');
    if (d.digits.empty())
        return;
    if (d.exp10 > 0) {
        const size_t n = static_cast<size_t>(d.exp10);
        ip = n >= d.digits.size() ? d.digits + std::string(n - d.digits.size(), '0') : d.digits.substr(0, n);
    }
    for (int j = 0; j < scale; ++j) {
        const long k = static_cast<long>(d.exp10) + j;
        if (k >= 0 && k < static_cast<long>(d.digits.size()))
            fp[static_cast<size_t>(j)] = d.digits[static_cast<size_t>(k)];
    }
}

// Roman numerals of 1 to 3999.
std::string roman(int v)
{
    static const std::pair<int, const char*> parts[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                        {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                                                        {5, "V"},    {4, "IV"},   {1, "I"}};
    std::string r;
    for (const auto& [n, s] : parts)
        while (v >= n) {
            r += s;
            v -= n;
        }
    return r;
}

} // namespace

// Every format model rounds the value's decimal digits half away from zero, never its
// double: to_char(1.005, 'FM9.99') is 1.01.
int formatNumber(const Decimal& value, std::string_view fmtIn, std::string& out, char decimal, char group)
{
    std::string f = upper(fmtIn);
    bool fm = false;
    if (f.rfind("FM", 0) == 0) {
        fm = true;
        f.erase(0, 2);
    }
    // Roman numerals: the case of the element is that of the letters
    if (f == "RN") {
        const Decimal r = roundToScale(value, 0);
        int64_t n = 0;
        if (r.neg || !decimalToInt(r, n) || n < 1 || n > 3999) {
            out = std::string(15, '#');
            return 0;
        }
        std::string t = roman(static_cast<int>(n));
        if (fmtIn.substr(fm ? 2 : 0, 2) == "rn")
            for (char& ch : t)
                ch = static_cast<char>(ch - 'A' + 'a');
        out = fm ? t : std::string(15 - t.size(), ' ') + t;
        return 0;
    }
    bool dollar = false, leadingSign = false, trailingSign = false, mi = false, pr = false, sci = false;
    std::string currency = "$";
    if (!f.empty() && f[0] == 'S') { leadingSign = true; f.erase(0, 1); }
    if (f.size() >= 2 && f.compare(f.size() - 2, 2, "MI") == 0) { mi = true; f.resize(f.size() - 2); }
    if (f.size() >= 2 && f.compare(f.size() - 2, 2, "PR") == 0) { pr = true; f.resize(f.size() - 2); }
    if (!f.empty() && f.back() == 'S') { trailingSign = true; f.pop_back(); }
    if (f.size() >= 4 && f.compare(f.size() - 4, 4, "EEEE") == 0) { sci = true; f.resize(f.size() - 4); }
    // Hexadecimal: the value rounded to a whole number
    if (!f.empty() && f.find_first_not_of("X0") == std::string::npos && f.find('X') != std::string::npos) {
        const Decimal r = roundToScale(value, 0);
        int64_t n = 0;
        if (r.neg || !decimalToInt(r, n)) {
            out = std::string(f.size() + 1, '#');
            return 0;
        }
        char buf[32];
        // lower-case elements (xx) give lower-case digits, as RN gives lower-case numerals
        const bool lower = fmtIn.find('x') != std::string_view::npos;
        std::snprintf(buf, sizeof buf, lower ? "%llx" : "%llX", static_cast<unsigned long long>(n));
        std::string h = buf;
        if (h.size() > f.size()) {
            out = std::string(f.size() + 1, '#');
            return 0;
        }
        if (f[0] == '0')
            h = std::string(f.size() - h.size(), '0') + h;
        else if (!fm)
            h = std::string(f.size() - h.size() + 1, ' ') + h;
        out = h;
        return 0;
    }
    std::string intPart, fracPart; // the format's positions
    bool seenDot = false, seenV = false;
    // The session's characters (D, G) and the literal ones ('.', ',') do not mix in one model.
    bool nlsChars = false, literalChars = false;
    bool blankZero = false; // B: a zero integer part is blanks, whatever zeros the model has
    int vDigits = 0;
    // C, L and U print where they stand: after the digits when they end the model (9G999D00L)
    bool trailingCurrency = false;
    for (char c : f) {
        if (c == '$' || c == 'L' || c == 'U' || c == 'C') {
            dollar = true;
            trailingCurrency = c != '$' && (!intPart.empty() || seenDot);
            if (c == 'C')
                currency = "USD";
            continue;
        }
        if (c == 'B') {
            blankZero = true;
            continue;
        }
        if (c == 'V') {
            if (seenV || seenDot || sci)
                return 1481;
            seenV = true;
            continue;
        }
        if (c == '.' || c == 'D') {
            if (seenDot || seenV)
                return 1481;
            seenDot = true;
            (c == 'D' ? nlsChars : literalChars) = true;
            continue;
        }
        if (c == ',' || c == 'G') {
            if (seenDot)
                return 1481;
            intPart += ',';
            (c == 'G' ? nlsChars : literalChars) = true;
            continue;
        }
        if (c == '9' || c == '0') {
            (seenDot ? fracPart : intPart) += c;
            if (seenV)
                ++vDigits;
            continue;
        }
        return 1481;
    }
    if (nlsChars && literalChars)
        return 1481;
    const char point = nlsChars ? decimal : '.';
    const char separator = nlsChars ? group : ',';
    const int fracDigits = static_cast<int>(fracPart.size());
    Decimal a = value;
    a.neg = false;
    a.exp10 += vDigits; // V multiplies by ten to the digits after it
    if (sci) {
        // the mantissa's digits rounded half away from zero; the exponent has two digits or three
        Decimal r = decimalRound(a, static_cast<size_t>(fracDigits) + 1);
        const bool neg = value.neg && !r.digits.empty();
        const int exponent = r.digits.empty() ? 0 : r.exp10 - 1;
        std::string mant = r.digits.empty() ? std::string("0") : r.digits;
        mant.resize(static_cast<size_t>(fracDigits) + 1, '0');
        std::string text = mant.substr(0, 1);
        if (fracDigits > 0)
            text += point + mant.substr(1);
        const int ae = exponent < 0 ? -exponent : exponent;
        text += std::string("E") + (exponent < 0 ? "-" : "+") + (ae < 10 ? "0" : "") + std::to_string(ae);
        out = (neg ? "-" : (fm ? "" : " ")) + text;
        return 0;
    }
    const Decimal r = roundToScale(a, fracDigits);
    const bool neg = value.neg && !r.digits.empty();
    std::string ip, fp;
    fixedParts(r, fracDigits, ip, fp);
    int positions = 0;
    for (char c : intPart)
        if (c != ',')
            ++positions;
    const int width = static_cast<int>(f.size()) - (seenV ? 1 : 0);
    if (static_cast<int>(ip.size()) > positions) {
        out = std::string(static_cast<size_t>(width + 1), '#');
        return 0;
    }
    // leading zeros from the first 0 of the format
    const size_t firstZero = intPart.find('0');
    std::string body;
    int di = static_cast<int>(ip.size()) - 1;
    for (int k = static_cast<int>(intPart.size()) - 1; k >= 0; --k) {
        const char c = intPart[static_cast<size_t>(k)];
        if (c == ',') {
            const bool digitLeft = di >= 0 || (firstZero != std::string::npos && static_cast<size_t>(k) > firstZero);
            body.insert(body.begin(), digitLeft ? separator : ' ');
            continue;
        }
        if (di >= 0)
            body.insert(body.begin(), ip[static_cast<size_t>(di--)]);
        else if (firstZero != std::string::npos && static_cast<size_t>(k) >= firstZero)
            body.insert(body.begin(), '0');
        else
            body.insert(body.begin(), ' ');
    }
    if (blankZero && ip.empty())
        body.assign(body.size(), ' ');
    // a zero value with no decimals still shows one digit
    else if (ip.empty() && fracDigits == 0 && positions > 0 && body.back() == ' ')
        body.back() = '0';
    std::string frac;
    if (seenDot) {
        frac = point + fp;
        if (fm) {
            // FM drops trailing zeros that stand in '9' positions
            size_t keep = frac.size();
            while (keep > 1 && frac[keep - 1] == '0' && fracPart[keep - 2] == '9')
                --keep;
            frac.resize(keep);
        }
    }
    // leading blanks are trimmed with FM; the sign and the currency go next to the digits
    size_t firstNonBlank = body.find_first_not_of(' ');
    std::string lead = firstNonBlank == std::string::npos ? body : body.substr(0, firstNonBlank);
    std::string num = firstNonBlank == std::string::npos ? std::string() : body.substr(firstNonBlank);
    num += frac;
    // FM leaves a zero that all its '9' positions drop as "0."
    if (!blankZero && num.find_first_of("0123456789") == std::string::npos)
        num.insert(num.begin(), '0');
    if (dollar)
        num = trailingCurrency ? num + currency : currency + num;
    if (leadingSign)
        num = (neg ? "-" : "+") + num;
    else if (trailingSign)
        num += neg ? "-" : "+";
    else if (mi)
        num += neg ? "-" : (fm ? "" : " ");
    else if (pr)
        num = neg ? "<" + num + ">" : (fm ? num : " " + num + " ");
    else
        num = (neg ? "-" : (fm ? "" : " ")) + num;
    out = fm ? num : lead + num;
    return 0;
}

bool mixesNumericCharacters(std::string_view format)
{
    bool nls = false, literal = false;
    for (char c : format) {
        nls = nls || c == 'D' || c == 'd' || c == 'G' || c == 'g';
        literal = literal || c == '.' || c == ',';
    }
    return nls && literal;
}

bool validNumericCharacters(std::string_view chars)
{
    auto allowed = [](char ch) {
        return static_cast<unsigned char>(ch) < 0x80 && !std::isdigit(static_cast<unsigned char>(ch)) && ch != '+'
            && ch != '-' && ch != '<' && ch != '>';
    };
    return chars.size() == 2 && chars[0] != chars[1] && allowed(chars[0]) && allowed(chars[1]);
}

std::string withDecimalCharacter(std::string text, char decimal)
{
    if (decimal != '.')
        if (const size_t at = text.find('.'); at != std::string::npos)
            text[at] = decimal;
    return text;
}

} // namespace ora
} // namespace qzdb
