// Oracle's number formats: TO_CHAR(number, format) with its digits, group and decimal
// characters, signs, currency, scientific and hexadecimal forms.

#include "CNumbers.h"
#include "OraFunctionsInternal.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qzdb {
namespace ora {

int formatNumber(double value, std::string_view fmtIn, std::string& out)
{
    std::string f = upper(fmtIn);
    bool fm = false;
    if (f.rfind("FM", 0) == 0) {
        fm = true;
        f.erase(0, 2);
    }
    bool dollar = false, leadingSign = false, trailingSign = false, mi = false, pr = false, sci = false;
    if (!f.empty() && f[0] == 'S') { leadingSign = true; f.erase(0, 1); }
    if (f.size() >= 2 && f.compare(f.size() - 2, 2, "MI") == 0) { mi = true; f.resize(f.size() - 2); }
    if (f.size() >= 2 && f.compare(f.size() - 2, 2, "PR") == 0) { pr = true; f.resize(f.size() - 2); }
    if (!f.empty() && f.back() == 'S') { trailingSign = true; f.pop_back(); }
    if (f.size() >= 4 && f.compare(f.size() - 4, 4, "EEEE") == 0) { sci = true; f.resize(f.size() - 4); }
    // Hexadecimal
    if (!f.empty() && f.find_first_not_of("X0") == std::string::npos && f.find('X') != std::string::npos) {
        if (value < 0 || value != std::floor(value))
            return 1481; // shown as #### by Oracle; treat as a bad value
        char buf[32];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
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
    bool seenDot = false;
    for (char c : f) {
        if (c == '$' || c == 'L') { dollar = true; continue; }
        if (c == 'B') continue;
        if (c == '.' || c == 'D') {
            if (seenDot)
                return 1481;
            seenDot = true;
            continue;
        }
        if (c == ',' || c == 'G') {
            if (seenDot)
                return 1481;
            intPart += ',';
            continue;
        }
        if (c == '9' || c == '0') {
            (seenDot ? fracPart : intPart) += c;
            continue;
        }
        return 1481;
    }
    const int fracDigits = static_cast<int>(fracPart.size());
    const bool neg = value < 0;
    double a = std::fabs(value);
    if (sci) {
        // C writes E+05; Oracle writes E+05 as well
        std::string r = cScientific(a, fracDigits, true);
        out = (neg ? "-" : (fm ? "" : " ")) + r;
        return 0;
    }
    std::string digits = cFixed(a, fracDigits);
    std::string ip = digits, fp;
    const size_t dot = digits.find('.');
    if (dot != std::string::npos) {
        ip = digits.substr(0, dot);
        fp = digits.substr(dot + 1);
    }
    if (ip == "0")
        ip.clear();
    int positions = 0;
    for (char c : intPart)
        if (c != ',')
            ++positions;
    const int width = static_cast<int>(f.size()) + (dollar ? 0 : 0);
    if (static_cast<int>(ip.size()) > positions) {
        out = std::string(static_cast<size_t>(width + 1), '#');
        return 0;
    }
    // leading zeros from the first 0 of the format
    const size_t firstZero = intPart.find('0');
    std::string body;
    int di = static_cast<int>(ip.size()) - 1;
    int pos = 0; // position index counted from the right
    for (int k = static_cast<int>(intPart.size()) - 1; k >= 0; --k) {
        const char c = intPart[static_cast<size_t>(k)];
        if (c == ',') {
            const bool digitLeft = di >= 0 || (firstZero != std::string::npos && static_cast<size_t>(k) > firstZero);
            body.insert(body.begin(), digitLeft ? ',' : ' ');
            continue;
        }
        if (di >= 0)
            body.insert(body.begin(), ip[static_cast<size_t>(di--)]);
        else if (firstZero != std::string::npos && static_cast<size_t>(k) >= firstZero)
            body.insert(body.begin(), '0');
        else
            body.insert(body.begin(), ' ');
        ++pos;
    }
    // a zero value with no decimals still shows one digit
    if (ip.empty() && fracDigits == 0 && positions > 0 && body.back() == ' ')
        body.back() = '0';
    std::string frac;
    if (seenDot) {
        frac = "." + fp;
        if (fm) {
            // FM drops trailing zeros that stand in '9' positions
            size_t keep = frac.size();
            while (keep > 1 && frac[keep - 1] == '0' && fracPart[keep - 2] == '9')
                --keep;
            frac.resize(keep);
        }
    }
    // leading blanks are trimmed with FM; the sign and the dollar go next to the digits
    size_t firstNonBlank = body.find_first_not_of(' ');
    std::string lead = firstNonBlank == std::string::npos ? body : body.substr(0, firstNonBlank);
    std::string num = firstNonBlank == std::string::npos ? std::string() : body.substr(firstNonBlank);
    num += frac;
    if (dollar)
        num = "$" + num;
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

} // namespace ora
} // namespace qzdb
