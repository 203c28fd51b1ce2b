// The conversion and comparison functions of the Oracle dialect: NVL, NVL2, DECODE, GREATEST
// and LEAST, TO_CHAR, TO_DATE, TO_TIMESTAMP, TO_NUMBER, the order keys of hierarchical
// queries and the empty LOBs; RAW values (HEXTORAW, RAWTOHEX, the basics of UTL_RAW) and
// WIDTH_BUCKET.

#include "OraDecimal.h"
#include "OraFunctionsInternal.h"
#include "OraValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace qzdb {
namespace orafn {

void fnNvl(sqlite3_context* c, int, sqlite3_value** argv)
{
    sqlite3_result_value(c, isNull(argv[0]) ? argv[1] : argv[0]);
}
void fnNvl2(sqlite3_context* c, int, sqlite3_value** argv)
{
    sqlite3_result_value(c, isNull(argv[0]) ? argv[2] : argv[1]);
}

namespace {

// Compares as Oracle does after converting b to the type of a.
int compareOracle(sqlite3_context* c, sqlite3_value* a, sqlite3_value* b, bool& ok)
{
    ok = true;
    const int ta = sqlite3_value_type(a);
    if (ta == SQLITE_INTEGER || ta == SQLITE_FLOAT) {
        const double x = sqlite3_value_double(a);
        double y;
        bool isInt;
        int64_t iv;
        if (sqlite3_value_type(b) == SQLITE_INTEGER || sqlite3_value_type(b) == SQLITE_FLOAT)
            y = sqlite3_value_double(b);
        else if (!parseNumber(sessionNumberText(c, textOf(b)), y, isInt, iv)) {
            ok = false;
            return 0;
        }
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const std::string x = textOf(a), y = textOf(b);
    return x.compare(y) < 0 ? -1 : x == y ? 0 : 1;
}

} // namespace

void fnDecode(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    int k = 1;
    for (; k + 1 < argc; k += 2) {
        bool ok = true;
        const bool match = (isNull(argv[0]) && isNull(argv[k]))
            || (!isNull(argv[0]) && !isNull(argv[k]) && compareOracle(c, argv[0], argv[k], ok) == 0 && ok);
        if (match)
            return sqlite3_result_value(c, argv[k + 1]);
    }
    if (k < argc)
        return sqlite3_result_value(c, argv[k]);
    sqlite3_result_null(c);
}

// DECODE's comparison: NULL matches NULL, the search value is converted to the
// expression's type.
void fnDecodeMatch(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_int(c, isNull(argv[0]) && isNull(argv[1]));
    bool ok = true;
    const int cmp = compareOracle(c, argv[0], argv[1], ok);
    if (!ok)
        return raiseOra(c, 1722);
    sqlite3_result_int(c, cmp == 0);
}

void fnGreatest(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    const bool greatest = sqlite3_user_data(c) != nullptr;
    if (argc == 0)
        return raiseOra(c, 938);
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i]))
            return sqlite3_result_null(c);
    int best = 0;
    for (int i = 1; i < argc; ++i) {
        bool ok = true;
        const int cmp = compareOracle(c, argv[0], argv[i], ok);
        (void)cmp;
        if (!ok)
            return raiseOra(c, 1722);
        const int vs = compareOracle(c, argv[best], argv[i], ok);
        if (!ok)
            return raiseOra(c, 1722);
        if (greatest ? vs < 0 : vs > 0)
            best = i;
    }
    const int ta = sqlite3_value_type(argv[0]);
    if ((ta == SQLITE_INTEGER || ta == SQLITE_FLOAT) && sqlite3_value_type(argv[best]) == SQLITE_TEXT) {
        double v;
        numberOf(c, argv[best], v);
        return resultNumber(c, v);
    }
    if (ta == SQLITE_TEXT && sqlite3_value_type(argv[best]) != SQLITE_TEXT)
        return resultText(c, textOf(argv[best]));
    sqlite3_result_value(c, argv[best]);
}

namespace {

// The NLS parameters a conversion may name for itself, as in
// NLS_NUMERIC_CHARACTERS = ',.' NLS_CURRENCY = 'EUR' (the values quoted or bare): the decimal
// and group characters, the local currency and the dual one (U), both "$" in AMERICA.
struct NlsParams {
    char decimal = '.', group = ',';
    std::string currency = "$";
    std::string dualCurrency = "$";
};

// Languages of Oracle's whose names of months and days the engine does not have.
bool otherDateLanguage(const std::string& lang)
{
    static const std::set<std::string> names = {
        "GERMAN", "FRENCH", "CANADIAN FRENCH", "SPANISH", "LATIN AMERICAN SPANISH", "MEXICAN SPANISH", "ITALIAN",
        "DUTCH", "PORTUGUESE", "BRAZILIAN PORTUGUESE", "SWEDISH", "DANISH", "NORWEGIAN", "FINNISH", "POLISH",
        "CZECH", "SLOVAK", "HUNGARIAN", "ROMANIAN", "GREEK", "TURKISH", "RUSSIAN", "UKRAINIAN", "JAPANESE",
        "KOREAN", "SIMPLIFIED CHINESE", "TRADITIONAL CHINESE", "ARABIC", "HEBREW", "THAI", "GERMAN DIN",
        "ICELANDIC", "CATALAN", "CROATIAN", "SLOVENIAN", "BULGARIAN", "LITHUANIAN", "LATVIAN", "ESTONIAN"};
    return names.count(lang) != 0;
}

// false: a parameter that is not one of these, or a value they cannot take (ORA-12702, or
// ORA-03001 in `unserved` for a date language of Oracle's the engine has no names for).
bool parseNlsParams(std::string_view t, bool dates, NlsParams& out, std::string* unserved = nullptr)
{
    size_t p = 0;
    auto blanks = [&] {
        while (p < t.size() && (t[p] == ' ' || t[p] == '\t'))
            ++p;
    };
    blanks();
    if (p == t.size())
        return false;
    while (p < t.size()) {
        const size_t start = p;
        while (p < t.size() && (std::isalpha(static_cast<unsigned char>(t[p])) || t[p] == '_'))
            ++p;
        const std::string name = ora::upper(t.substr(start, p - start));
        blanks();
        if (name.empty() || p >= t.size() || t[p] != '=')
            return false;
        ++p;
        blanks();
        std::string value;
        if (p < t.size() && t[p] == '\'') {
            for (++p;; ++p) {
                if (p >= t.size())
                    return false;
                if (t[p] == '\'') {
                    if (p + 1 < t.size() && t[p + 1] == '\'') {
                        value += '\'';
                        ++p;
                        continue;
                    }
                    ++p;
                    break;
                }
                value += t[p];
            }
        } else {
            while (p < t.size() && t[p] != ' ' && t[p] != '\t')
                value += t[p++];
        }
        if (dates) {
            // the names of months and days are the engine's American ones only
            const std::string lang = ora::upper(value);
            if (name == "NLS_DATE_LANGUAGE" && unserved && otherDateLanguage(lang)) {
                *unserved = "NLS_DATE_LANGUAGE " + lang;
                return false;
            }
            if (name != "NLS_DATE_LANGUAGE" || (lang != "AMERICAN" && lang != "ENGLISH"))
                return false;
        } else if (name == "NLS_NUMERIC_CHARACTERS") {
            if (!ora::validNumericCharacters(value))
                return false;
            out.decimal = value[0];
            out.group = value[1];
        } else if (name == "NLS_CURRENCY" || name == "NLS_DUAL_CURRENCY") {
            if (value.empty() || value.size() > 10)
                return false;
            (name == "NLS_CURRENCY" ? out.currency : out.dualCurrency) = value;
        } else if (name == "NLS_ISO_CURRENCY") {
            // C gives the territory's ISO symbol: the engine knows AMERICA's (USD) only
            const std::string territory = ora::upper(value);
            if (territory != "AMERICA") {
                if (unserved)
                    *unserved = "NLS_ISO_CURRENCY " + territory;
                return false;
            }
        } else {
            return false;
        }
        blanks();
    }
    return true;
}

// A number formatted with the model's D, G and L in the characters of the parameters.
int formatNumberNls(const Decimal& v, const std::string& format, const NlsParams& nls, std::string& out)
{
    const int rc = ora::formatNumber(v, format, out, nls.decimal, nls.group);
    if (rc || out.find('#') != std::string::npos)
        return rc;
    const std::string model = ora::upper(format);
    const std::string& symbol = model.find('L') != std::string::npos ? nls.currency
        : model.find('U') != std::string::npos                      ? nls.dualCurrency
                                                                     : std::string();
    if (symbol.empty())
        return 0;
    if (const size_t at = out.find('$'); at != std::string::npos)
        out.replace(at, 1, symbol);
    return 0;
}

// The session's NLS_NUMERIC_CHARACTERS, which the conversion's own parameters may override.
NlsParams sessionNls(sqlite3_context* c)
{
    NlsParams nls;
    const std::string chars = sessionNumericChars(c);
    nls.decimal = chars[0];
    nls.group = chars[1];
    return nls;
}

} // namespace

void fnToChar(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0]) || (argc > 1 && isNull(argv[1])))
        return sqlite3_result_null(c);
    const int t = sqlite3_value_type(argv[0]);
    std::string out;
    Date d;
    const bool isDate = t == SQLITE_TEXT && dateOf(argv[0], d);
    NlsParams nls = sessionNls(c);
    std::string unserved;
    if (argc > 2 && !isNull(argv[2]) && !parseNlsParams(textOf(argv[2]), isDate, nls, &unserved))
        return unserved.empty() ? raiseOra(c, 12702) : raiseOra(c, 3001, "unimplemented feature (" + unserved + ")");
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        // An overflowed product or sum of SQLite's own: no NUMBER has a text for it.
        if (t == SQLITE_FLOAT && !std::isfinite(sqlite3_value_double(argv[0])))
            return raiseOra(c, 1426, "numeric overflow");
        if (argc == 1)
            return resultText(c, ora::withDecimalCharacter(textOf(argv[0]), nls.decimal));
        // the text-minimum formats: TM and TM9 the default text, TME its scientific form
        const std::string tm = ora::upper(textOf(argv[1]));
        if (tm == "TM" || tm == "TM9")
            return resultText(c, ora::withDecimalCharacter(textOf(argv[0]), nls.decimal));
        if (tm == "TME") {
            Decimal d;
            decimalFromText(textOf(argv[0]), d);
            return resultText(c, ora::withDecimalCharacter(decimalScientificText(d), nls.decimal));
        }
        Decimal v;
        if (!decimalArg(c, argv[0], v))
            return;
        const int rc = formatNumberNls(v, textOf(argv[1]), nls, out);
        if (rc)
            return raiseOra(c, rc);
        return resultText(c, out);
    }
    if (isDate) {
        // a timestamp with a time zone has its own default format (NLS_TIMESTAMP_TZ_FORMAT)
        const std::string format = argc > 1 ? textOf(argv[1])
            : d.hasZone                      ? std::string("DD-MON-RR HH.MI.SSXFF AM TZR")
            : d.hasFraction                  ? std::string("DD-MON-RR HH.MI.SSXFF AM") // NLS_TIMESTAMP_FORMAT
                                             : sessionDateFormat(c);
        const int rc = ora::formatDate(d, format, out);
        if (rc)
            return raiseOra(c, rc);
        return resultText(c, out);
    }
    if (argc == 1)
        return resultText(c, textOf(argv[0]));
    Decimal v;
    if (!decimalArg(c, argv[0], v))
        return;
    const int rc = formatNumberNls(v, textOf(argv[1]), nls, out);
    if (rc)
        return raiseOra(c, rc);
    resultText(c, out);
}

void fnToDate(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0]) || (argc > 1 && isNull(argv[1])))
        return sqlite3_result_null(c);
    // user data: 0 TO_DATE, 1 TO_TIMESTAMP, 2 TO_TIMESTAMP_TZ
    const intptr_t kind = reinterpret_cast<intptr_t>(sqlite3_user_data(c));
    const bool timestamp = kind != 0;
    Date d;
    NlsParams nls;
    std::string unserved;
    if (argc > 2 && !isNull(argv[2]) && !parseNlsParams(textOf(argv[2]), true, nls, &unserved))
        return unserved.empty() ? raiseOra(c, 12702) : raiseOra(c, 3001, "unimplemented feature (" + unserved + ")");
    const std::string s = textOf(argv[0]);
    // only TO_TIMESTAMP_TZ keeps a zone; without one in the text it is the session's (UTC)
    auto finish = [&] {
        d.hasFraction = timestamp;
        d.hasZone = d.hasZone && kind == 2;
        if (kind == 2 && !d.hasZone)
            d = ora::inZone(d, 0);
        resultDate(c, d);
    };
    if (argc == 1 && ora::parseStoredDate(s, d))
        return finish();
    const std::string f = argc > 1 ? textOf(argv[1])
        : kind == 2                  ? std::string("DD-MON-RR HH.MI.SSXFF AM TZR")
        : kind == 1                  ? std::string("DD-MON-RR HH.MI.SSXFF AM") // NLS_TIMESTAMP_FORMAT
                                     : sessionDateFormat(c);
    const int rc = ora::parseDate(s, f, d);
    if (rc)
        return raiseOra(c, rc);
    finish();
}

void fnToNumber(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(c);
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
        return sqlite3_result_value(c, argv[0]);
    std::string s = textOf(argv[0]);
    NlsParams nls = sessionNls(c);
    std::string unserved;
    if (argc > 2 && !isNull(argv[2]) && !parseNlsParams(textOf(argv[2]), false, nls, &unserved))
        return unserved.empty() ? raiseOra(c, 12702) : raiseOra(c, 3001, "unimplemented feature (" + unserved + ")");
    if (argc > 1) {
        // read by the model: a text that does not fit it is no number
        if (isNull(argv[1]))
            return sqlite3_result_null(c);
        Decimal d;
        const std::string model = textOf(argv[1]);
        if (ora::mixesNumericCharacters(model))
            return raiseOra(c, 1481);
        if (!ora::parseNumberModel(s, model, nls.decimal, nls.group, nls.currency, d))
            return raiseOra(c, 1722);
        return resultDecimal(c, d);
    }
    // by its decimal digits: NUMBER's range and precision, not a double's, decide
    Decimal d;
    if (!decimalFromText(sessionNumberText(c, s), d))
        return raiseOra(c, 1722);
    resultDecimal(c, d);
}

// An order-preserving text key of a value (hexadecimal digits), for the sibling order of
// hierarchical queries: numbers before text, NULL last; the _desc form reverses the order.
void fnHkey(sqlite3_context* c, int, sqlite3_value** argv)
{
    const bool desc = sqlite3_user_data(c) != nullptr;
    static const char* hex = "0123456789ABCDEF";
    std::string key;
    auto putByte = [&](unsigned b) {
        key += hex[b >> 4];
        key += hex[b & 15];
    };
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: key = "3"; break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        double v = sqlite3_value_double(argv[0]);
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        bits = (bits >> 63) ? ~bits : bits | (1ULL << 63);
        key = "1";
        for (int k = 7; k >= 0; --k)
            putByte(static_cast<unsigned>((bits >> (k * 8)) & 0xFF));
        break;
    }
    default: {
        key = "2";
        const std::string t = textOf(argv[0]);
        for (unsigned char b : t)
            putByte(b);
        key += "00";
    }
    }
    if (desc)
        for (char& ch : key)
            ch = hex[15 - (ch <= '9' ? ch - '0' : ch - 'A' + 10)];
    sqlite3_result_text(c, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

void fnEmptyLob(sqlite3_context* c, int, sqlite3_value**)
{
    if (sqlite3_user_data(c))
        sqlite3_result_zeroblob(c, 0);
    else
        sqlite3_result_text(c, "", 0, SQLITE_STATIC);
}

} // namespace orafn
} // namespace qzdb

namespace qzdb {
namespace orafn {

namespace {

// A RAW argument: bytes as they are, text as hexadecimal (an odd count of digits has a
// leading zero, as Oracle reads it); ORA-01465 for text that is no hexadecimal.
bool rawArg(sqlite3_context* c, sqlite3_value* v, std::string& out)
{
    if (sqlite3_value_type(v) == SQLITE_BLOB) {
        const void* p = sqlite3_value_blob(v);
        out.assign(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_value_bytes(v)));
        return true;
    }
    std::string hex = textOf(v);
    if (hex.size() % 2)
        hex.insert(hex.begin(), '0');
    if (!hexToBytes(hex, out)) {
        raiseOra(c, 1465, "invalid hex number");
        return false;
    }
    return true;
}

// The bytes of a RAW argument; false when it is NULL (the result is NULL then) or no RAW.
bool rawValue(sqlite3_context* c, sqlite3_value* v, std::string& out)
{
    if (isNull(v)) {
        sqlite3_result_null(c);
        return false;
    }
    return rawArg(c, v, out);
}

void resultRaw(sqlite3_context* c, const std::string& bytes)
{
    // an empty RAW is NULL, as an empty text is
    if (bytes.empty())
        return sqlite3_result_null(c);
    sqlite3_result_blob(c, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

} // namespace

void fnHexToRaw(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (std::string bytes; rawValue(c, argv[0], bytes))
        resultRaw(c, bytes);
}

void fnRawToHex(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (std::string bytes; rawValue(c, argv[0], bytes))
        resultText(c, hexText(bytes.data(), bytes.size()));
}

// UTL_RAW.CAST_TO_RAW(text): the bytes of the text; CAST_TO_VARCHAR2(raw) the text of bytes.
void fnUtlRawCastToRaw(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(c);
    resultRaw(c, textOf(argv[0]));
}

void fnUtlRawCastToVarchar2(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (std::string bytes; rawValue(c, argv[0], bytes))
        resultText(c, bytes);
}

void fnUtlRawLength(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (std::string bytes; rawValue(c, argv[0], bytes))
        sqlite3_result_int64(c, static_cast<int64_t>(bytes.size()));
}

// UTL_RAW.CONCAT(r1, ...): NULL arguments add nothing.
void fnUtlRawConcat(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    std::string all, bytes;
    for (int k = 0; k < argc; ++k) {
        if (isNull(argv[k]))
            continue;
        if (!rawArg(c, argv[k], bytes))
            return;
        all += bytes;
    }
    resultRaw(c, all);
}

// UTL_RAW.SUBSTR(r, pos [, len]): a negative position counts from the end; a position or
// length outside the value is ORA-06502.
void fnUtlRawSubstr(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    std::string bytes;
    if (!rawValue(c, argv[0], bytes))
        return;
    double pos = 0, len = 0;
    if (!numberOf(c, argv[1], pos) || (argc > 2 && !isNull(argv[2]) && !numberOf(c, argv[2], len)))
        return;
    const long size = static_cast<long>(bytes.size());
    long start = wholeArg(pos);
    if (start < 0)
        start += size + 1;
    if (start < 1 || start > size)
        return raiseOra(c, 6502, "PL/SQL: numeric or value error");
    const long count = argc > 2 && !isNull(argv[2]) ? wholeArg(len) : size - start + 1;
    if (count < 1 || start - 1 + count > size)
        return raiseOra(c, 6502, "PL/SQL: numeric or value error");
    resultRaw(c, bytes.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

// WIDTH_BUCKET(x, low, high, n): which of n equal buckets between low and high holds x; 0
// below them and n + 1 above (the bounds may run downwards).
void fnWidthBucket(sqlite3_context* c, int, sqlite3_value** argv)
{
    for (int k = 1; k < 4; ++k)
        if (isNull(argv[k]))
            return raiseOra(c, 30494, "The argument [" + std::to_string(k + 1) + "] of WIDTH_BUCKET function is NULL or invalid.");
    if (isNull(argv[0]))
        return sqlite3_result_null(c);
    double x = 0, low = 0, high = 0, n = 0;
    if (!numberOf(c, argv[0], x) || !numberOf(c, argv[1], low) || !numberOf(c, argv[2], high) || !numberOf(c, argv[3], n))
        return;
    if (!(n >= 1) || n != std::floor(n) || n > 2147483647.0)
        return raiseOra(c, 30494, "The argument [4] of WIDTH_BUCKET function is NULL or invalid.");
    if (low == high)
        return raiseOra(c, 30494, "The argument [3] of WIDTH_BUCKET function is NULL or invalid.");
    const bool up = low < high;
    if (up ? x < low : x > low)
        return sqlite3_result_int64(c, 0);
    if (up ? x >= high : x <= high)
        return sqlite3_result_int64(c, static_cast<int64_t>(n) + 1);
    const double bucket = std::floor((x - low) * n / (high - low));
    sqlite3_result_int64(c, static_cast<int64_t>(std::min(bucket, n - 1)) + 1);
}

} // namespace orafn
} // namespace qzdb
