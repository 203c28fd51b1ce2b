// The calendar of the engine's DATE and TIMESTAMP values (days from civil dates and back,
// month lengths, week days) and Oracle's date formats over it: the stored text of a date,
// TO_CHAR(date, format) and TO_DATE(text, format).

#include "OraFunctionsInternal.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qzdb {
namespace ora {

int64_t daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int y, int m)
{
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : d[m - 1];
}
// 0 = Sunday
int weekday(const Date& d) { return static_cast<int>(((daysFromCivil(d.year, d.month, d.day) % 7) + 11) % 7); }
int dayOfYear(const Date& d) { return static_cast<int>(daysFromCivil(d.year, d.month, d.day) - daysFromCivil(d.year, 1, 1)) + 1; }

const char* const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY",
                               "AUGUST", "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char* const kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
const char* const kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

std::string upper(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

namespace {

// Case of a name follows the format element: "MON" -> "JAN", "Mon" -> "Jan", "mon" -> "jan".
std::string cased(std::string name, std::string_view element)
{
    const bool firstUpper = std::isupper(static_cast<unsigned char>(element[0]));
    const bool secondUpper = element.size() > 1 && std::isupper(static_cast<unsigned char>(element[1]));
    for (size_t i = 0; i < name.size(); ++i) {
        const bool up = i == 0 ? firstUpper : (firstUpper && secondUpper);
        name[i] = static_cast<char>(up ? std::toupper(static_cast<unsigned char>(name[i]))
                                       : std::tolower(static_cast<unsigned char>(name[i])));
    }
    return name;
}

// A spelled word follows the element's case word by word: "Ddsp" gives "Twenty-One".
std::string casedWords(std::string words, std::string_view element)
{
    const bool firstUpper = std::isupper(static_cast<unsigned char>(element[0]));
    const bool secondUpper = element.size() > 1 && std::isupper(static_cast<unsigned char>(element[1]));
    bool wordStart = true;
    for (char& ch : words) {
        const bool up = wordStart ? firstUpper : (firstUpper && secondUpper);
        wordStart = ch == ' ' || ch == '-';
        ch = static_cast<char>(up ? std::toupper(static_cast<unsigned char>(ch)) : std::tolower(static_cast<unsigned char>(ch)));
    }
    return words;
}

// A number in English words as dates spell them: "TWO THOUSAND TWENTY-FOUR".
std::string spelled(long v)
{
    static const char* const kOnes[] = {"ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE",
                                        "TEN", "ELEVEN", "TWELVE", "THIRTEEN", "FOURTEEN", "FIFTEEN", "SIXTEEN",
                                        "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
    static const char* const kTens[] = {"", "", "TWENTY", "THIRTY", "FORTY", "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
    if (v < 0)
        return "MINUS " + spelled(-v);
    if (v < 20)
        return kOnes[v];
    if (v < 100)
        return std::string(kTens[v / 10]) + (v % 10 ? std::string("-") + kOnes[v % 10] : std::string());
    struct Scale {
        long size;
        const char* name;
    };
    for (const Scale sc : {Scale{1000000, "MILLION"}, Scale{1000, "THOUSAND"}, Scale{100, "HUNDRED"}})
        if (v >= sc.size)
            return spelled(v / sc.size) + " " + sc.name + (v % sc.size ? " " + spelled(v % sc.size) : std::string());
    return {};
}

// The ordinal of spelled words: the last word becomes "FIRST", "TWELFTH", "TWENTIETH" ...
std::string spelledOrdinal(std::string w)
{
    size_t start = w.find_last_of(" -");
    start = start == std::string::npos ? 0 : start + 1;
    const std::string last = w.substr(start);
    static const std::pair<const char*, const char*> kIrregular[] = {
        {"ONE", "FIRST"}, {"TWO", "SECOND"}, {"THREE", "THIRD"}, {"FIVE", "FIFTH"},
        {"EIGHT", "EIGHTH"}, {"NINE", "NINTH"}, {"TWELVE", "TWELFTH"}};
    for (const auto& [word, ordinal] : kIrregular)
        if (last == word)
            return w.substr(0, start) + ordinal;
    if (last.back() == 'Y')
        return w.substr(0, w.size() - 1) + "IETH";
    return w + "TH";
}

// A year spelled as it is read: "NINETEEN NINETY-EIGHT", "TWO THOUSAND FIVE", "TWENTY TEN".
std::string spelledYear(int year)
{
    const int y = year < 0 ? -year : year;
    const int hi = y / 100, lo = y % 100;
    if (hi == 0 || (hi % 10 == 0 && lo < 10))
        return spelled(y);
    return spelled(hi) + (lo == 0 ? std::string(" HUNDRED") : " " + spelled(lo));
}

// An offset as Oracle writes it: "+02:00", "-05:30".
std::string zoneText(int minutes)
{
    char buf[16];
    const int a = minutes < 0 ? -minutes : minutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", minutes < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}

std::string pad2(int v, bool fm) { return fm ? std::to_string(v) : (v < 10 ? "0" : "") + std::to_string(v); }
std::string padN(long v, int n, bool fm)
{
    std::string s = std::to_string(v < 0 ? -v : v);
    if (!fm && static_cast<int>(s.size()) < n)
        s = std::string(n - s.size(), '0') + s;
    return (v < 0 ? "-" : "") + s;
}

bool startsWithCI(std::string_view s, size_t i, std::string_view w)
{
    if (i + w.size() > s.size())
        return false;
    for (size_t k = 0; k < w.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(s[i + k])) != w[k])
            return false;
    return true;
}

// Date format elements, longest first.
const char* const kDateElements[] = {
    "Y,YYY", "TZH", "TZM", "TZR", "TZD", "SSSSS", "MONTH", "HH24", "HH12", "YYYY", "SYYYY", "RRRR", "IYYY", "A.M.", "P.M.", "A.D.", "B.C.", "YEAR", "DAY", "DDD", "MON", "YYY",
    "FF1", "FF2", "FF3", "FF4", "FF5", "FF6", "FF7", "FF8", "FF9", "IYY", "IW", "IY", "WW", "YY", "RR", "MM", "DD", "DY", "HH", "MI",
    "SS", "AM", "PM", "AD", "BC", "DS", "DL", "FF", "RM", "CC", "TH", "FM", "FX", "SP", "Y", "Q", "D", "J",
    "W", "I", "X"};

// The format element that starts at i (the longest first), or null.
const char* dateElementAt(std::string_view f, size_t i)
{
    if (i >= f.size())
        return nullptr;
    // the first letter settles most elements: TO_DATE of each row of a load reads its format anew
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(f[i])));
    for (const char* e : kDateElements)
        if (e[0] == first && startsWithCI(f, i, e))
            return e;
    return nullptr;
}

} // namespace

int parseZone(std::string_view t, int& minutes)
{
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    const std::string u = upper(t);
    if (u == "UTC" || u == "GMT" || u == "Z" || u == "UCT") {
        minutes = 0;
        return 0;
    }
    if (t.empty())
        return 1857;
    if (std::isalpha(static_cast<unsigned char>(t[0])))
        return 3001;
    const bool signed_ = t[0] == '+' || t[0] == '-';
    size_t i = signed_ ? 1 : 0;
    int h = 0, m = 0, n = 0;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && n < 2; ++i, ++n)
        h = h * 10 + (t[i] - '0');
    if (n == 0)
        return 1857;
    if (i < t.size()) {
        if (t[i] != ':' || t.size() - i - 1 != 2 || !std::isdigit(static_cast<unsigned char>(t[i + 1]))
            || !std::isdigit(static_cast<unsigned char>(t[i + 2])))
            return 1857;
        m = (t[i + 1] - '0') * 10 + (t[i + 2] - '0');
    }
    if (h > 15)
        return 1874;
    if (m > 59)
        return 1875;
    minutes = (t[0] == '-' ? -1 : 1) * (h * 60 + m);
    return 0;
}

namespace {

// The same instant's fields `minutes` later on the clock.
Date shiftedClock(const Date& d, int minutes)
{
    int64_t secs = daysFromCivil(d.year, d.month, d.day) * 86400 + d.hour * 3600 + d.minute * 60 + d.second
        + int64_t{minutes} * 60;
    const int64_t day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    secs -= day * 86400;
    Date r = d;
    civilFromDays(day, r.year, r.month, r.day);
    r.hour = static_cast<int>(secs / 3600);
    r.minute = static_cast<int>(secs / 60 % 60);
    r.second = static_cast<int>(secs % 60);
    return r;
}

} // namespace

Date atUtc(const Date& d)
{
    if (!d.hasZone || d.zoneMinutes == 0)
        return d;
    Date r = shiftedClock(d, -d.zoneMinutes);
    r.zoneMinutes = 0;
    return r;
}

Date inZone(const Date& d, int minutes)
{
    Date r = shiftedClock(atUtc(d), minutes);
    r.hasFraction = true;
    r.hasZone = true;
    r.zoneMinutes = minutes;
    return r;
}

bool parseStoredDate(std::string_view t, Date& out)
{
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    // the offset of a timestamp with a time zone: " +HH:MM" at the end
    bool zoned = false;
    int zone = 0;
    if (t.size() >= 26 && t[t.size() - 7] == ' ' && (t[t.size() - 6] == '+' || t[t.size() - 6] == '-')
        && t[t.size() - 3] == ':') {
        const std::string_view z = t.substr(t.size() - 6);
        if (!std::isdigit(static_cast<unsigned char>(z[1])) || !std::isdigit(static_cast<unsigned char>(z[2]))
            || !std::isdigit(static_cast<unsigned char>(z[4])) || !std::isdigit(static_cast<unsigned char>(z[5]))
            || parseZone(z, zone) != 0)
            return false;
        zoned = true;
        t.remove_suffix(7);
    }
    auto digits = [&](size_t at, size_t n, int& v) {
        if (at + n > t.size())
            return false;
        v = 0;
        for (size_t k = 0; k < n; ++k) {
            if (!std::isdigit(static_cast<unsigned char>(t[at + k])))
                return false;
            v = v * 10 + (t[at + k] - '0');
        }
        return true;
    };
    Date d;
    if (t.size() < 10 || t[4] != '-' || t[7] != '-' || !digits(0, 4, d.year) || !digits(5, 2, d.month) || !digits(8, 2, d.day))
        return false;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month))
        return false;
    if (t.size() > 10) {
        if ((t[10] != ' ' && t[10] != 'T') || t.size() < 19 || t[13] != ':' || t[16] != ':' || !digits(11, 2, d.hour)
            || !digits(14, 2, d.minute) || !digits(17, 2, d.second))
            return false;
        if (d.hour > 23 || d.minute > 59 || d.second > 59)
            return false;
        if (t.size() > 19) {
            if (t[19] != '.')
                return false;
            std::string_view f = t.substr(20);
            if (f.empty() || f.size() > 9)
                return false;
            int v = 0;
            for (char c : f) {
                if (!std::isdigit(static_cast<unsigned char>(c)))
                    return false;
            }
            if (f.find_first_not_of('0', 6) != std::string_view::npos)
                return false; // of more digits than a value keeps
            std::string six(f.substr(0, std::min<size_t>(6, f.size())));
            six.resize(6, '0');
            v = std::atoi(six.c_str());
            d.micros = v;
            d.hasFraction = true;
        }
    }
    if (zoned && !d.hasFraction)
        return false;
    // a value with a zone is kept as its time at UTC, so that its text sorts by the instant
    if (zoned && zone != 0)
        d = shiftedClock(d, zone);
    d.hasZone = zoned;
    d.zoneMinutes = zone;
    out = d;
    return true;
}

std::string storedDateText(const Date& local)
{
    const Date d = atUtc(local);
    char buf[48];
    std::string r;
    const auto digits = [](char* at, int v, int n) {
        for (int k = n - 1; k >= 0; --k, v /= 10)
            at[k] = static_cast<char>('0' + v % 10);
    };
    const auto twoDigits = [](int v) { return v >= 0 && v <= 99; };
    if (d.year >= 0 && d.year <= 9999 && twoDigits(d.month) && twoDigits(d.day) && twoDigits(d.hour) &&
        twoDigits(d.minute) && twoDigits(d.second)) {
        // (every row a load writes comes here: no formatted printing for the common case)
        char t[] = "0000-00-00 00:00:00";
        digits(t, d.year, 4);
        digits(t + 5, d.month, 2);
        digits(t + 8, d.day, 2);
        digits(t + 11, d.hour, 2);
        digits(t + 14, d.minute, 2);
        digits(t + 17, d.second, 2);
        r.assign(t, sizeof t - 1);
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                      d.second);
        r = buf;
    }
    if (d.hasFraction) {
        std::snprintf(buf, sizeof buf, ".%06d", d.micros);
        r += buf;
    }
    if (d.hasZone)
        r += " " + zoneText(local.zoneMinutes);
    return r;
}

double toDays(const Date& d)
{
    return static_cast<double>(daysFromCivil(d.year, d.month, d.day))
        + (d.hour * 3600.0 + d.minute * 60.0 + d.second + d.micros / 1e6) / 86400.0;
}

Date fromDays(double days)
{
    // Far beyond the years a date may have (the caller refuses those), and no overflow below.
    if (!(days > -1e9))
        days = -1e9;
    else if (days > 1e9)
        days = 1e9;
    const double secsTotal = std::round(days * 86400.0);
    int64_t secs = static_cast<int64_t>(secsTotal);
    int64_t day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rem = secs - day * 86400;
    Date d;
    civilFromDays(day, d.year, d.month, d.day);
    d.hour = static_cast<int>(rem / 3600);
    d.minute = static_cast<int>(rem / 60 % 60);
    d.second = static_cast<int>(rem % 60);
    return d;
}

int formatDate(const Date& d, std::string_view f, std::string& out)
{
    out.clear();
    bool fm = false;
    size_t i = 0;
    std::string last; // last element, for TH
    while (i < f.size()) {
        const char c = f[i];
        if (c == '"') {
            const size_t close = f.find('"', i + 1);
            if (close == std::string_view::npos)
                return 1821;
            out += f.substr(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            out += c;
            ++i;
            continue;
        }
        const char* el = dateElementAt(f, i);
        if (!el)
            return 1821;
        const std::string_view written = f.substr(i, std::strlen(el));
        const std::string e = el;
        i += e.size();
        const int h12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
        if (e == "FM") { fm = !fm; continue; }
        if (e == "FX" || e == "SP") continue;
        if (e == "TH") {
            // ordinal suffix of the number just written
            long v = 0;
            size_t k = out.size();
            while (k > 0 && std::isdigit(static_cast<unsigned char>(out[k - 1])))
                --k;
            v = std::atol(out.c_str() + k);
            const char* suf = (v % 100 >= 11 && v % 100 <= 13) ? "th" : v % 10 == 1 ? "st" : v % 10 == 2 ? "nd" : v % 10 == 3 ? "rd" : "th";
            out += std::isupper(static_cast<unsigned char>(written[0])) ? upper(suf) : std::string(suf);
            continue;
        }
        // the radix character stands between the seconds and their fraction only
        if (e == "X" && last != "SS")
            return 1821;
        last = e;
        const size_t start = out.size();
        if (e == "IYYY" || e == "IYY" || e == "IY" || e == "I") {
            // the ISO year: the year of the Thursday of the date's ISO week
            const int64_t thursday = daysFromCivil(d.year, d.month, d.day) - (weekday(d) + 6) % 7 + 3;
            int iy, im, id;
            civilFromDays(thursday, iy, im, id);
            const int n = static_cast<int>(e.size());
            out += n == 4 ? padN(iy, 4, fm) : padN(iy % (n == 3 ? 1000 : n == 2 ? 100 : 10), n, fm);
        } else if (e == "X") out += '.';
        else if (e == "YYYY" || e == "SYYYY" || e == "RRRR") out += padN(d.year, 4, fm);
        else if (e == "Y,YYY") out += std::to_string(d.year / 1000) + "," + padN(d.year % 1000, 3, false);
        else if (e == "YYY") out += padN(d.year % 1000, 3, fm);
        else if (e == "YY" || e == "RR") out += padN(d.year % 100, 2, fm);
        else if (e == "Y") out += std::to_string(d.year % 10);
        else if (e == "YEAR") out += casedWords(spelledYear(d.year), written);
        else if (e == "CC") out += padN((d.year + 99) / 100, 2, fm);
        else if (e == "Q") out += std::to_string((d.month - 1) / 3 + 1);
        else if (e == "MM") out += pad2(d.month, fm);
        else if (e == "MON") out += cased(std::string(kMonths[d.month - 1]).substr(0, 3), written);
        else if (e == "MONTH") {
            std::string m = cased(kMonths[d.month - 1], written);
            if (!fm)
                m.resize(9, ' ');
            out += m;
        } else if (e == "RM") {
            std::string m = kRoman[d.month - 1];
            if (!fm)
                m.resize(4, ' ');
            out += std::islower(static_cast<unsigned char>(written[0])) ? cased(m, "rm") : m;
        } else if (e == "DD") out += pad2(d.day, fm);
        else if (e == "DDD") out += padN(dayOfYear(d), 3, fm);
        else if (e == "D") out += std::to_string(weekday(d) + 1);
        else if (e == "DY") out += cased(std::string(kDays[weekday(d)]).substr(0, 3), written);
        else if (e == "DAY") {
            std::string n = cased(kDays[weekday(d)], written);
            if (!fm)
                n.resize(9, ' ');
            out += n;
        } else if (e == "J") out += std::to_string(daysFromCivil(d.year, d.month, d.day) + 2440588);
        else if (e == "W") out += std::to_string((d.day - 1) / 7 + 1);
        else if (e == "WW") out += pad2((dayOfYear(d) - 1) / 7 + 1, fm);
        else if (e == "IW") {
            // ISO week: the week with the year's first Thursday is week 1
            const int wd = (weekday(d) + 6) % 7; // Monday 0
            const int64_t thursday = daysFromCivil(d.year, d.month, d.day) - wd + 3;
            int ty, tm, td;
            civilFromDays(thursday, ty, tm, td);
            out += pad2(static_cast<int>((thursday - daysFromCivil(ty, 1, 1)) / 7 + 1), fm);
        } else if (e == "HH" || e == "HH12") out += pad2(h12, fm);
        else if (e == "HH24") out += pad2(d.hour, fm);
        else if (e == "MI") out += pad2(d.minute, fm);
        else if (e == "SS") out += pad2(d.second, fm);
        else if (e == "SSSSS") out += padN(d.hour * 3600 + d.minute * 60 + d.second, 5, fm);
        else if (e.rfind("FF", 0) == 0) {
            const int n = e.size() == 3 ? e[2] - '0' : 6;
            char buf[16];
            std::snprintf(buf, sizeof buf, "%06d", d.micros);
            std::string frac = buf;
            frac.resize(static_cast<size_t>(n), '0');
            out += frac;
        } else if (e == "AM" || e == "PM") out += cased(d.hour < 12 ? "AM" : "PM", written);
        else if (e == "A.M." || e == "P.M.") out += cased(d.hour < 12 ? "A.M." : "P.M.", written);
        else if (e == "AD" || e == "BC") out += cased(d.year > 0 ? "AD" : "BC", written);
        else if (e == "A.D." || e == "B.C.") out += cased(d.year > 0 ? "A.D." : "B.C.", written);
        else if (e == "DS" || e == "DL") {
            // the short and the long date of the territory (AMERICA)
            std::string part;
            const char* model = e == "DS" ? "MM/DD/RRRR" : "fmDay, Month dd, yyyy";
            if (const int rc = formatDate(d, model, part))
                return rc;
            out += part;
        } else if (e == "TZH" || e == "TZM" || e == "TZR") {
            // only a value with a time zone has these fields
            if (!d.hasZone)
                return 1821;
            const std::string z = zoneText(d.zoneMinutes);
            out += e == "TZR" ? z : e == "TZH" ? z.substr(0, 3) : z.substr(4);
        } else if (e == "TZD") {
            // the abbreviation of a region's standard or daylight time: a zone given as an
            // offset, as every zone here is, names no region and so has none
            if (!d.hasZone)
                return 1821;
        } else return 1821;
        // SP spells the number just written, SPTH and THSP as an ordinal; the case of the
        // words follows the element with its suffix ("Ddspth": "Twenty-First")
        const bool ordinal = startsWithCI(f, i, "SPTH") || startsWithCI(f, i, "THSP");
        if (ordinal || startsWithCI(f, i, "SP")) {
            const std::string_view number = std::string_view(out).substr(start);
            if (number.empty() || number.find_first_not_of("-0123456789") != std::string_view::npos)
                return 1821;
            const size_t suffix = ordinal ? 4 : 2;
            std::string words = spelled(std::atol(out.c_str() + start));
            if (ordinal)
                words = spelledOrdinal(words);
            out.resize(start);
            out += casedWords(words, std::string(written) + std::string(f.substr(i, suffix)));
            i += suffix;
        }
    }
    return 0;
}

size_t longestDateText(std::string_view f)
{
    // each element's widest text as formatDate writes it: names padded to the longest
    // ("SEPTEMBER", "WEDNESDAY"), which FM only shortens
    static const std::map<std::string, size_t, std::less<>> kWidest = {
        {"Y,YYY", 5}, {"SSSSS", 5}, {"MONTH", 9}, {"HH24", 2}, {"HH12", 2}, {"YYYY", 4}, {"SYYYY", 5},
        {"RRRR", 4}, {"IYYY", 4}, {"A.M.", 4}, {"P.M.", 4}, {"A.D.", 4}, {"B.C.", 4}, {"DAY", 9},
        {"DDD", 3}, {"MON", 3}, {"YYY", 3}, {"IYY", 3}, {"IW", 2}, {"IY", 2}, {"WW", 2}, {"YY", 2},
        {"RR", 2}, {"MM", 2}, {"DD", 2}, {"DY", 3}, {"HH", 2}, {"MI", 2}, {"SS", 2}, {"AM", 2},
        {"PM", 2}, {"AD", 2}, {"BC", 2}, {"DS", 10}, {"DL", 29}, {"RM", 4}, {"CC", 3}, {"TH", 2},
        {"FM", 0}, {"FX", 0}, {"Y", 1}, {"Q", 1}, {"D", 1}, {"J", 7}, {"W", 1}, {"I", 1}, {"X", 1}};
    size_t total = 0, i = 0;
    while (i < f.size()) {
        if (f[i] == '"') {
            const size_t close = f.find('"', i + 1);
            if (close == std::string_view::npos)
                return 0;
            total += close - i - 1;
            i = close + 1;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(f[i]))) {
            ++total;
            ++i;
            continue;
        }
        const char* el = dateElementAt(f, i);
        if (!el)
            return 0;
        i += std::strlen(el);
        const auto it = kWidest.find(std::string_view(el));
        if (it == kWidest.end() || startsWithCI(f, i, "SP"))
            return 0;
        total += it->second;
    }
    return total;
}

namespace {

// Reads a text by a date format model, one stage at a time: the format's literals and
// punctuation against the text, each element into its field, and at the end the fields
// into a date (checked as a whole: the day against its month, the day of the year against
// its year).
class DateReader {
public:
    explicit DateReader(std::string_view text) : s(text)
    {
        // the local calendar of this second, read once a second by each thread: every row of a
        // load reads a date
        thread_local std::time_t calendarOf = -1;
        thread_local std::tm calendar{};
        const std::time_t now = std::time(nullptr);
        if (now != calendarOf) {
            localtime_r(&now, &calendar);
            calendarOf = now;
        }
        tmNow = calendar;
        year = tmNow.tm_year + 1900;
        month = tmNow.tm_mon + 1;
    }

    // A quoted literal or a punctuation character of the format at f[i]; i moves past it.
    int literal(std::string_view f, size_t& i)
    {
        const char c = f[i];
        if (c == '"') {
            const size_t close = f.find('"', i + 1);
            if (close == std::string_view::npos)
                return 1821;
            const std::string_view lit = f.substr(i + 1, close - i - 1);
            if (s.substr(p, lit.size()) != lit)
                return 1861;
            p += lit.size();
            i = close + 1;
            return 0;
        }
        ++i;
        if (fx) {
            if (p >= s.size() || s[p] != c)
                return 1861;
            ++p;
            return 0;
        }
        // blanks around are ignored, and a punctuation character of the format matches
        // one punctuation character of the text, or none
        skipBlanks();
        if (c != ' ' && p < s.size() && !std::isalnum(static_cast<unsigned char>(s[p])))
            ++p;
        skipBlanks();
        return 0;
    }

    // The text's part that the format element e reads, into its field.
    int element(const std::string& e)
    {
        if (e == "FX" || e == "FM") {
            (e == "FX" ? fx : fm) = true;
            return 0;
        }
        if (e == "TH" || e == "SP")
            return 0;
        if (const int rc = yearElement(e); rc >= 0)
            return rc;
        if (const int rc = dayElement(e); rc >= 0)
            return rc;
        if (const int rc = timeElement(e); rc >= 0)
            return rc;
        if (const int rc = zoneElement(e); rc >= 0)
            return rc;
        return 1821;
    }

    // The fields read, as a date: the text must be read whole.
    int finish(Date& out)
    {
        skipBlanks();
        if (p < s.size())
            return 1830;
        // without an offset beside it, an abbreviation would need the zone rules, which the
        // engine does not keep
        if (abbreviated && !zoned)
            return 3001;
        if (h12 || hasMeridian) {
            if (hour == 12)
                hour = 0;
            if (pm)
                hour += 12;
        }
        Date d;
        if (julian >= 0) {
            civilFromDays(julian - 2440588, d.year, d.month, d.day);
        } else if (dayOfYearValue >= 0) {
            if (dayOfYearValue < 1 || dayOfYearValue > (leap(year) ? 366 : 365))
                return 1848;
            civilFromDays(daysFromCivil(year, 1, 1) + dayOfYearValue - 1, d.year, d.month, d.day);
        } else {
            if (day > daysInMonth(year, month))
                return 1839;
            d.year = year;
            d.month = month;
            d.day = day;
        }
        d.hour = hour;
        d.minute = minute;
        d.second = second;
        d.micros = micros;
        d.hasZone = zoned;
        d.zoneMinutes = zoneMinutes;
        out = d;
        return 0;
    }

private:
    void skipBlanks()
    {
        while (!fx && p < s.size() && s[p] == ' ')
            ++p;
    }

    // A number of up to maxDigits digits; under FX it has fxDigits of them (all when 0).
    int number(int maxDigits, int& v, int fxDigits = 0)
    {
        skipBlanks();
        bool neg = false;
        if (p < s.size() && (s[p] == '-' || s[p] == '+') && maxDigits >= 4) {
            neg = s[p] == '-';
            ++p;
        }
        if (p >= s.size())
            return 1840;
        if (!std::isdigit(static_cast<unsigned char>(s[p])))
            return 1858;
        v = 0;
        int n = 0;
        while (p < s.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s[p]))) {
            v = v * 10 + (s[p] - '0');
            ++p;
            ++n;
        }
        if (neg)
            v = -v;
        if (fx && !fm && n != (fxDigits ? fxDigits : maxDigits))
            return 1862;
        return 0;
    }

    // One of the names, whole or by its first minLen letters.
    bool name(const char* const* names, int count, int minLen, int& v)
    {
        skipBlanks();
        for (int k = 0; k < count; ++k) {
            const std::string full = names[k];
            if (startsWithCI(s, p, full)) {
                v = k;
                p += full.size();
                return true;
            }
        }
        for (int k = 0; k < count; ++k) {
            const std::string ab = std::string(names[k]).substr(0, static_cast<size_t>(minLen));
            if (startsWithCI(s, p, ab)) {
                v = k;
                p += ab.size();
                return true;
            }
        }
        return false;
    }

    // A field read as a number that must lie within bounds, with the error past them.
    int bounded(int digits, int low, int high, int error, int& target)
    {
        int v = 0;
        if (const int rc = number(digits, v))
            return rc;
        if (v < low || v > high)
            return error;
        target = v;
        return 0;
    }

    // The elements of the year; -1 for another element.
    int yearElement(const std::string& e)
    {
        int v = 0, rc = 0;
        if (e == "Y,YYY") {
            // the thousands, a comma, and three digits
            int thousands = 0;
            if ((rc = number(1, thousands)))
                return rc;
            if (p < s.size() && s[p] == ',')
                ++p;
            if ((rc = number(3, v)))
                return rc;
            year = thousands * 1000 + v;
            if (year == 0 || year > 9999)
                return 1841;
        } else if (e == "YYYY" || e == "SYYYY" || e == "RRRR" || e == "IYYY") {
            const size_t start = p;
            if ((rc = number(4, v)))
                return rc;
            if (e == "RRRR" && p - start <= 2)
                v = v < 50 ? 2000 + v : 1900 + v;
            if (v == 0 || v < -4712 || v > 9999)
                return 1841;
            year = v;
        } else if (e == "YYY" || e == "YY" || e == "Y") {
            if ((rc = number(static_cast<int>(e.size()), v)))
                return rc;
            const int mod = e == "Y" ? 10 : e == "YY" ? 100 : 1000;
            year = year - year % mod + v;
        } else if (e == "RR") {
            const size_t start = p;
            if ((rc = number(4, v, 2)))
                return rc;
            if (p - start <= 2) {
                const int cur = tmNow.tm_year + 1900;
                const int century = cur / 100 * 100;
                const int curYY = cur % 100;
                if (v < 50)
                    year = curYY < 50 ? century + v : century + 100 + v;
                else
                    year = curYY < 50 ? century - 100 + v : century + v;
            } else {
                year = v;
            }
        } else {
            return -1;
        }
        return 0;
    }

    // The elements of the month and the day; -1 for another element.
    int dayElement(const std::string& e)
    {
        int v = 0, rc = 0;
        if (e == "MM") {
            if ((rc = bounded(2, 1, 12, 1843, month)))
                return rc;
        } else if (e == "MON" || e == "MONTH") {
            if (!name(kMonths, 12, 3, v))
                return 1843;
            month = v + 1;
        } else if (e == "RM") {
            int best = -1;
            skipBlanks();
            for (int k = 11; k >= 0; --k) // longest numerals first where they share a start
                if (startsWithCI(s, p, kRoman[k]) && (best < 0 || std::strlen(kRoman[k]) > std::strlen(kRoman[best])))
                    best = k;
            if (best < 0)
                return 1843;
            p += std::strlen(kRoman[best]);
            month = best + 1;
        } else if (e == "DD") {
            if ((rc = bounded(2, 1, 31, 1847, day)))
                return rc;
        } else if (e == "DDD") {
            if ((rc = number(3, v)))
                return rc;
            dayOfYearValue = v;
        } else if (e == "DY" || e == "DAY") {
            if (!name(kDays, 7, 3, v))
                return 1846;
        } else if (e == "D") {
            if ((rc = number(1, v)))
                return rc;
        } else if (e == "J") {
            if ((rc = number(7, v)))
                return rc;
            julian = v;
        } else {
            return -1;
        }
        return 0;
    }

    // The elements of the time of day; -1 for another element.
    int timeElement(const std::string& e)
    {
        int v = 0, rc = 0;
        if (e == "HH" || e == "HH12") {
            if ((rc = bounded(2, 1, 12, 1849, hour)))
                return rc;
            h12 = true;
        } else if (e == "HH24") {
            if ((rc = bounded(2, 0, 23, 1850, hour)))
                return rc;
        } else if (e == "MI") {
            if ((rc = bounded(2, 0, 59, 1851, minute)))
                return rc;
        } else if (e == "SS") {
            if ((rc = bounded(2, 0, 59, 1852, second)))
                return rc;
        } else if (e == "SSSSS") {
            if ((rc = number(5, v)))
                return rc;
            if (v > 86399)
                return 1853;
            hour = v / 3600;
            minute = v / 60 % 60;
            second = v % 60;
        } else if (e.rfind("FF", 0) == 0) {
            skipBlanks();
            std::string digits;
            while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])) && digits.size() < 9)
                digits += s[p++];
            if (digits.empty())
                return 1858;
            // a value keeps microseconds: a fraction it would cut short is refused
            if (digits.find_first_not_of('0', 6) != std::string::npos)
                return 3001;
            digits.resize(6, '0');
            micros = std::atoi(digits.substr(0, 6).c_str());
        } else if (e == "X") {
            // the radix character before the fraction
            if (p < s.size() && s[p] == '.')
                ++p;
            else if (fx)
                return 1861;
        } else if (e == "AM" || e == "PM" || e == "A.M." || e == "P.M.") {
            skipBlanks();
            hasMeridian = true;
            if (startsWithCI(s, p, "A.M.") || startsWithCI(s, p, "P.M.")) {
                pm = std::toupper(static_cast<unsigned char>(s[p])) == 'P';
                p += 4;
            } else if (startsWithCI(s, p, "AM") || startsWithCI(s, p, "PM")) {
                pm = std::toupper(static_cast<unsigned char>(s[p])) == 'P';
                p += 2;
            } else {
                return 1855;
            }
        } else {
            return -1;
        }
        return 0;
    }

    // The elements of the time zone; -1 for another element.
    int zoneElement(const std::string& e)
    {
        int v = 0, rc = 0;
        if (e == "TZH" || e == "TZM") {
            // the offset's hours with their sign, its minutes
            skipBlanks();
            int sign = 1;
            if (e == "TZH" && p < s.size() && (s[p] == '+' || s[p] == '-'))
                sign = s[p++] == '-' ? -1 : 1;
            if ((rc = number(2, v)))
                return rc;
            if (e == "TZH" && v > 15)
                return 1874;
            if (e == "TZM" && v > 59)
                return 1875;
            if (e == "TZH") {
                zoneSign = sign;
                zoneHours = v;
            } else {
                zoneMins = v;
            }
            zoneMinutes = zoneSign * (zoneHours * 60 + zoneMins);
            zoned = true;
        } else if (e == "TZD") {
            // an abbreviation (PST, CEST) only says which of its region's offsets is meant
            skipBlanks();
            while (p < s.size() && std::isalpha(static_cast<unsigned char>(s[p])))
                ++p;
            abbreviated = true;
        } else if (e == "TZR") {
            skipBlanks();
            const size_t from = p;
            while (p < s.size() && s[p] != ' ')
                ++p;
            if ((rc = parseZone(s.substr(from, p - from), zoneMinutes)))
                return rc;
            zoned = true;
        } else {
            return -1;
        }
        return 0;
    }

    std::string_view s;
    size_t p = 0; // where the text is read
    std::tm tmNow{};
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, micros = 0;
    bool pm = false, hasMeridian = false, h12 = false;
    int julian = -1, dayOfYearValue = -1;
    // FX asks for the text exactly as the format: its punctuation, no extra blanks, and
    // every digit of a number unless FM is on as well
    bool fx = false, fm = false;
    bool zoned = false, abbreviated = false;
    int zoneMinutes = 0, zoneSign = 1, zoneHours = 0, zoneMins = 0;
};

} // namespace

namespace {

// A format model read into its steps once: the literals (by their place in the format) and
// the elements in their order, and whether an unknown element ends it.
struct FormatSteps {
    struct Step {
        const char* element; // nullptr: the literal at `at`
        size_t at;
    };
    std::vector<Step> steps;
    bool unknownAtEnd = false;
};

FormatSteps formatSteps(std::string_view f)
{
    FormatSteps out;
    size_t i = 0;
    while (i < f.size()) {
        if (f[i] == '"' || !std::isalpha(static_cast<unsigned char>(f[i]))) {
            out.steps.push_back({nullptr, i});
            if (f[i] != '"') {
                ++i;
                continue;
            }
            const size_t close = f.find('"', i + 1);
            if (close == std::string_view::npos)
                break; // the literal's reading answers ORA-01821
            i = close + 1;
            continue;
        }
        const char* el = dateElementAt(f, i);
        if (!el) {
            out.unknownAtEnd = true;
            break;
        }
        out.steps.push_back({el, i});
        i += std::strlen(el);
    }
    return out;
}

} // namespace

int parseDate(std::string_view s, std::string_view f, Date& out)
{
    // every row of a load reads its dates by the same few formats
    thread_local std::map<std::string, FormatSteps, std::less<>> known;
    auto it = known.find(f);
    if (it == known.end()) {
        if (known.size() >= 64)
            known.clear();
        it = known.emplace(std::string(f), formatSteps(f)).first;
    }
    const FormatSteps& model = it->second;
    DateReader reader(s);
    std::string e;
    for (const FormatSteps::Step& step : model.steps) {
        if (!step.element) {
            size_t i = step.at;
            if (const int rc = reader.literal(f, i))
                return rc;
            continue;
        }
        e = step.element;
        if (const int rc = reader.element(e))
            return rc;
    }
    if (model.unknownAtEnd)
        return 1821;
    return reader.finish(out);
}

} // namespace ora
} // namespace qzdb
