#include "ColumnFit.h"

#include "Catalog.h"
#include "KeyTriggers.h"
#include "OraError.h"
#include "OraFunctions.h"
#include "OracleSqlLexer.h"
#include "OraInterval.h"
#include "OraValues.h"
#include "OracleSql.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace qzdb {

namespace {

void fail(sqlite3_context* c, int code, const std::string& text)
{
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    sqlite3_result_error(c, (head + text).c_str(), -1);
}

std::string argText(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_value_bytes(v))) : "";
}

size_t codePoints(std::string_view s)
{
    size_t n = 0;
    for (unsigned char ch : s)
        n += (ch & 0xC0) != 0x80;
    return n;
}

// UTF-16 code units: the national character set counts a character outside
// the basic plane twice.
size_t utf16Units(std::string_view s)
{
    size_t n = 0;
    for (unsigned char ch : s)
        n += ((ch & 0xC0) != 0x80) + (ch >= 0xF0);
    return n;
}

void tooLarge(sqlite3_context* c, sqlite3_value** argv, size_t actual, size_t maximum)
{
    fail(c, 12899,
         "value too large for column \"" + argText(argv[2]) + "\".\"" + argText(argv[3]) + "\".\"" +
             argText(argv[4]) + "\" (actual: " + std::to_string(actual) + ", maximum: " + std::to_string(maximum) +
             ")");
}

// Rounds half away from zero to `scale` digits after the decimal point.
Decimal roundTo(Decimal d, int scale)
{
    const int keep = d.exp10 + scale; // digits that stay
    if (keep >= static_cast<int>(d.digits.size()))
        return d;
    if (keep < 0)
        return Decimal{};
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        for (; i >= 0 && d.digits[static_cast<size_t>(i)] == '9'; --i)
            d.digits[static_cast<size_t>(i)] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exp10;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        return Decimal{};
    return d;
}

void fitText(sqlite3_context* c, sqlite3_value** argv, const OracleColumnType& t)
{
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_BLOB) {
        sqlite3_result_value(c, v);
        return;
    }
    const unsigned char* bytes = sqlite3_value_text(v);
    const std::string_view s = bytes ? std::string_view(reinterpret_cast<const char*>(bytes),
                                                        static_cast<size_t>(sqlite3_value_bytes(v)))
                                     : std::string_view();
    // NVARCHAR2 and NCHAR count characters of the national set, CHAR semantics
    // characters, BYTE semantics the bytes of the database set.
    const size_t length = t.national ? utf16Units(s) : t.charSemantics ? codePoints(s) : s.size();
    const size_t maximum = t.national || t.charSemantics ? static_cast<size_t>(t.charLength)
                                                         : static_cast<size_t>(t.size);
    if (length > maximum)
        return tooLarge(c, argv, length, maximum);
    if (t.sqlt == 96 && length < maximum) {
        std::string padded(s);
        padded.append(maximum - length, ' ');
        sqlite3_result_text(c, padded.data(), static_cast<int>(padded.size()), SQLITE_TRANSIENT);
        return;
    }
    sqlite3_result_value(c, v);
}

// Whether a double that is no integer already has at most `scale` decimals and fits `precision`
// digits, so that the fit keeps it as it is. Its fifteen digits are the decimal its scaled
// integer stands for exactly when that integer, scaled back, is the same double (fifteen
// digits survive the round trip through a double).
bool keepsDouble(double x, int precision, int scale)
{
    static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (scale < 0 || precision > 15 || scale > precision || x == std::trunc(x))
        return false;
    const double scaled = std::nearbyint(x * kTens[scale]);
    return std::fabs(scaled) < kTens[precision] && scaled / kTens[scale] == x;
}

void fitNumber(sqlite3_context* c, sqlite3_value* v, int precision, int scale)
{
    Decimal d;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: d = decimalFromInt(sqlite3_value_int64(v)); break;
    case SQLITE_FLOAT:
        if (!std::isfinite(sqlite3_value_double(v)))
            return fail(c, 1426, "numeric overflow");
        if (keepsDouble(sqlite3_value_double(v), precision, scale))
            return sqlite3_result_value(c, v);
        d = decimalFromDouble(sqlite3_value_double(v));
        break;
    case SQLITE_TEXT:
        if (!decimalFromText(sessionNumberText(sqlite3_context_db_handle(c), argText(v)), d))
            return fail(c, 1722, "invalid number");
        break;
    default: sqlite3_result_value(c, v); return;
    }
    const Decimal r = roundTo(d, scale);
    if (!r.digits.empty() && r.exp10 > precision - scale)
        return fail(c, 1438, "value larger than specified precision allowed for this column");
    int64_t i = 0;
    if (decimalToInt(r, i)) {
        if (sqlite3_value_type(v) == SQLITE_INTEGER && sqlite3_value_int64(v) == i)
            sqlite3_result_value(c, v);
        else
            sqlite3_result_int64(c, i);
    } else if (r.digits == d.digits && r.exp10 == d.exp10 && sqlite3_value_type(v) != SQLITE_TEXT) {
        sqlite3_result_value(c, v);
    } else if (r.digits.size() <= 15) {
        sqlite3_result_double(c, decimalToDouble(r));
    } else {
        const std::string text = decimalText(r);
        sqlite3_result_text(c, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
}

void fitIntervalValue(sqlite3_context* c, sqlite3_value* v, const OracleColumnType& t)
{
    const bool yearMonth = t.sqlt == 189;
    std::string out;
    const int rc = sqlite3_value_type(v) == SQLITE_TEXT
        ? ora::fitInterval(argText(v), yearMonth, t.precision, yearMonth ? 0 : t.scale, out)
        : 932;
    if (rc == 932 && out.empty())
        out = std::string("inconsistent datatypes: expected ")
            + (yearMonth ? "INTERVAL YEAR TO MONTH" : "INTERVAL DAY TO SECOND") + " got NUMBER";
    if (rc)
        return fail(c, rc, out.empty() ? oraMessage(rc) : out);
    sqlite3_result_text(c, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// A value of a BINARY_FLOAT is the single-precision number nearest it (0.1 is
// 0.100000001490116...). SQLite keeps no infinity, which a value beyond a float's range
// would become.
void resultSingle(sqlite3_context* c, double x)
{
    const float f = static_cast<float>(x);
    if (std::isinf(f))
        return fail(c, 3001, "unimplemented feature (a BINARY_FLOAT infinity)");
    sqlite3_result_double(c, static_cast<double>(f));
}

// Text stored into a NUMBER (without precision), FLOAT or BINARY_FLOAT/DOUBLE column is
// converted as TO_NUMBER converts it, or is ORA-01722: the column holds numbers only.
void fitPlainNumber(sqlite3_context* c, sqlite3_value* v, bool single)
{
    if (sqlite3_value_type(v) == SQLITE_FLOAT && !std::isfinite(sqlite3_value_double(v)))
        return fail(c, 1426, "numeric overflow");
    if (sqlite3_value_type(v) == SQLITE_BLOB)
        return fail(c, 932, "inconsistent datatypes: expected NUMBER got BINARY");
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return single ? resultSingle(c, sqlite3_value_double(v)) : sqlite3_result_value(c, v);
    Decimal d;
    if (!decimalFromText(sessionNumberText(sqlite3_context_db_handle(c), argText(v)), d))
        return fail(c, 1722, "invalid number");
    if (single)
        return resultSingle(c, decimalToDouble(d));
    int64_t i = 0;
    if (decimalToInt(d, i))
        return sqlite3_result_int64(c, i);
    sqlite3_result_double(c, decimalToDouble(d));
}

// Text stored into a DATE or TIMESTAMP column: the stored form as it is (a DATE without the
// fraction, a TIMESTAMP with one), other text as Oracle converts it, in the session's date
// format (timestamps in Oracle's default timestamp format), or that conversion's error.
// Numbers and bytes are no dates (ORA-00932).
void fitDate(sqlite3_context* c, sqlite3_value* v, bool timestamp, int digits)
{
    const char* kind = timestamp ? "TIMESTAMP" : "DATE";
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return fail(c, 932, std::string("inconsistent datatypes: expected ") + kind + " got "
                                + (sqlite3_value_type(v) == SQLITE_BLOB ? "BINARY" : "NUMBER"));
    const std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                static_cast<size_t>(sqlite3_value_bytes(v)));
    ora::Date d;
    if (const int rc = ora::dateFromText(sqlite3_context_db_handle(c), text, timestamp, d))
        return fail(c, rc, oraMessage(rc));
    if (!timestamp)
        d.micros = 0;
    if (timestamp && digits >= 0 && digits < 6) {
        // a TIMESTAMP(n) keeps n digits of the fraction, rounded
        int unit = 1;
        for (int k = digits; k < 6; ++k)
            unit *= 10;
        const int rounded = (d.micros + unit / 2) / unit * unit;
        if (rounded >= 1000000) {
            const int seconds = d.hour * 3600 + d.minute * 60 + d.second;
            d.micros = 0;
            d.hour = d.minute = d.second = 0;
            d = ora::fromDays(ora::toDays(d) + (seconds + 1) / 86400.0);
        } else {
            d.micros = rounded;
        }
    }
    d.hasFraction = timestamp;
    // a DATE or TIMESTAMP keeps the local time of a value with a zone, not the zone
    d.hasZone = false;
    const std::string stored = ora::storedDateText(d);
    if (stored == text)
        return sqlite3_result_value(c, v);
    sqlite3_result_text(c, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
}

void fitValue(sqlite3_context* c, sqlite3_value** argv, const std::string& decl, const OracleColumnType& t)
{
    sqlite3_value* v = argv[0];
    if (t.sqlt == 1 || t.sqlt == 96) {
        fitText(c, argv, t);
    } else if (t.sqlt == 23 && sqlite3_value_type(v) == SQLITE_BLOB && sqlite3_value_bytes(v) > t.size) {
        tooLarge(c, argv, static_cast<size_t>(sqlite3_value_bytes(v)), static_cast<size_t>(t.size));
    } else if (t.sqlt == 2 && t.typeName == "NUMBER" && t.precision > 0 && t.scale != -127) {
        // NUMBER(*,s) has the full precision.
        const bool star = decl.find('*') != std::string::npos;
        fitNumber(c, v, star ? 38 : t.precision, star ? t.precision : t.scale);
    } else if (t.sqlt == 189 || t.sqlt == 190) {
        fitIntervalValue(c, v, t);
    } else if (t.sqlt == 2 || t.sqlt == 100 || t.sqlt == 101) {
        fitPlainNumber(c, v, t.sqlt == 100);
    } else if (t.sqlt == 12 || t.sqlt == 187) {
        fitDate(c, v, t.sqlt == 187, t.sqlt == 187 ? t.precision : 6);
    } else {
        sqlite3_result_value(c, v);
    }
}

// qz_fit(value, declared type, owner, table, column)
void fnFit(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(c);
        return;
    }
    // The declared type is a constant of the trigger. SQLite drops a function's auxiliary data
    // when the statement is reset, which each row of an array DML does: the parsed types are
    // kept by the thread instead, for every statement alike. (No reference to one outlives the
    // call, so the few kept may go at any time.)
    thread_local std::map<std::string, OracleColumnType, std::less<>> parsed;
    const unsigned char* t = sqlite3_value_text(argv[1]);
    const std::string_view text = t ? std::string_view(reinterpret_cast<const char*>(t),
                                                       static_cast<size_t>(sqlite3_value_bytes(argv[1])))
                                    : std::string_view();
    auto it = parsed.find(text);
    if (it == parsed.end()) {
        if (parsed.size() >= 256)
            parsed.clear();
        it = parsed.emplace(std::string(text), parseOracleDeclType(std::string(text))).first;
    }
    fitValue(c, argv, it->first, it->second);
}

// Whether values of a declared type are checked or changed by qz_fit.
bool needsFit(const std::string& decl)
{
    const OracleColumnType t = parseOracleDeclType(decl);
    if (!t.known)
        return false;
    if (t.sqlt == 1 || t.sqlt == 96)
        return decl.find('(') != std::string::npos || t.sqlt == 96;
    return t.sqlt == 23 || t.sqlt == 189 || t.sqlt == 190 || t.sqlt == 2 || t.sqlt == 100 || t.sqlt == 101
        || t.sqlt == 12 || t.sqlt == 187;
}

std::vector<std::string> column(sqlite3_stmt* st, int n)
{
    std::vector<std::string> row;
    for (int i = 0; i < n; ++i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    return row;
}

std::vector<std::vector<std::string>> rows(sqlite3* db, const std::string& sql, int n)
{
    std::vector<std::vector<std::string>> out;
    SqliteStatement st(db, sql);
    while (st.step() == SQLITE_ROW)
        out.push_back(column(st.get(), n));
    return out;
}

void exec(sqlite3* db, const std::string& sql)
{
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw OraException(mapSqliteError(db, rc, SqlVerb::Other, {}));
}

} // namespace

void registerColumnFit(sqlite3* db)
{
    // Innocuous: the triggers of the schema files call it.
    sqlite3_create_function(db, "qz_fit", 5, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, fnFit,
                            nullptr, nullptr);
}

namespace {

// What the fit of a row of table `name` (of SQLite database `d`, quoted) is made of: the SET
// items that give each column needing one its fitted value, the condition that one differs,
// and those columns; `row` is what names the row's values ("NEW." in a trigger). Empty when no
// column needs a fit.
struct FitItems {
    std::string sets, changed, cols;
};

FitItems fitItems(sqlite3* db, const std::string& d, const std::string& name, const std::string& owner,
                  const std::string& row)
{
    FitItems f;
    // an ALWAYS identity column takes only its sequence's integers, and an UPDATE naming it
    // is refused
    std::set<std::string> always;
    if (!rows(db, "SELECT 1 FROM " + d + ".sqlite_master WHERE name = 'qz_identity_cols'", 1).empty())
        for (const auto& c : rows(db, "SELECT column_name FROM " + d + ".qz_identity_cols WHERE table_name = "
                                      + sql::quoteString(name) + " AND generation_type = 'ALWAYS'", 1))
            always.insert(c[0]);
    for (const auto& col : rows(db, "PRAGMA " + d + ".table_info(" + sql::quoteIdent(name) + ")", 3)) {
        const std::string& cname = col[1];
        const std::string& decl = col[2];
        if (!needsFit(decl) || always.count(cname))
            continue;
        const std::string value = row + sql::quoteIdent(cname);
        const std::string fit = "qz_fit(" + value + ", " + sql::quoteString(decl) + ", " + sql::quoteString(owner) +
                                ", " + sql::quoteString(name) + ", " + sql::quoteString(cname) + ")";
        f.sets += (f.sets.empty() ? "" : ", ") + sql::quoteIdent(cname) + " = " + fit;
        // Binary: a CHAR column's own collation would not tell its padding.
        f.changed += (f.changed.empty() ? "" : " OR ") + fit + " IS NOT " + value + " COLLATE BINARY";
        f.cols += (f.cols.empty() ? "" : ", ") + sql::quoteIdent(cname);
    }
    return f;
}

} // namespace

void refreshColumnFit(sqlite3* db, const std::string& dbName, const std::string& owner)
{
    const std::string d = sql::quoteIdent(dbName);
    // The trigger texts from "AFTER" on, by name: what each table needs.
    std::map<std::string, std::string> wanted;
    for (const auto& table : rows(db,
                                  "SELECT name, sql FROM " + d + ".sqlite_master WHERE type = 'table' AND name NOT "
                                  "LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT LIKE 'qz\\_%' ESCAPE '\\'",
                                  2)) {
        const std::string& name = table[0];
        if (upperAscii(table[1]).find("WITHOUT ROWID") != std::string::npos)
            continue;
        const FitItems f = fitItems(db, d, name, owner, "NEW.");
        if (f.sets.empty())
            continue;
        const std::string body = " ON " + sql::quoteIdent(name) + " BEGIN UPDATE " + sql::quoteIdent(name) + " SET " +
                                 f.sets + " WHERE rowid = NEW.rowid AND (" + f.changed + "); END";
        wanted["qz_fit_i_" + name] = "AFTER INSERT" + body;
        wanted["qz_fit_u_" + name] = "AFTER UPDATE OF " + f.cols + body;
    }
    syncTriggerFamily(db, d, "qz_fit_", "AFTER ", wanted);
    refreshKeyTriggers(db, dbName, owner);
}

StoredRowsFit fitOfStoredRows(sqlite3* db, const std::string& dbName, const std::string& table,
                             const std::string& owner)
{
    const std::string d = sql::quoteIdent(dbName);
    const auto found = rows(db, "SELECT name FROM " + d + ".sqlite_master WHERE type = 'table' AND name = " +
                                    sql::quoteString(table) + " COLLATE NOCASE",
                            1);
    if (found.size() != 1)
        return {};
    const std::string& name = found[0][0];
    // the triggers on the table are its fit triggers, and nothing else
    std::set<std::string> triggers;
    for (const auto& t : rows(db, "SELECT name FROM " + d + ".sqlite_master WHERE type = 'trigger' AND tbl_name = " +
                                      sql::quoteString(name),
                              1))
        triggers.insert(t[0]);
    if (triggers != std::set<std::string>{"qz_fit_i_" + name, "qz_fit_u_" + name})
        return {};
    if (!rows(db, "SELECT 1 FROM pragma_foreign_key_list(" + sql::quoteString(name) + ", " + sql::quoteString(dbName) + ")",
              1)
             .empty())
        return {};
    // the items of the triggers as they stand, else the table keeps its triggers' way
    const auto trigger = rows(db, "SELECT sql FROM " + d + ".sqlite_master WHERE name = " +
                                      sql::quoteString("qz_fit_i_" + name),
                              1);
    const FitItems f = fitItems(db, d, name, owner, "");
    const FitItems inTrigger = fitItems(db, d, name, owner, "NEW.");
    if (f.sets.empty() || trigger.size() != 1 ||
        trigger[0][0].find(" SET " + inTrigger.sets + " WHERE rowid = NEW.rowid AND (" + inTrigger.changed + ");") ==
            std::string::npos)
        return {};
    const std::string target = d + "." + sql::quoteIdent(name);
    const std::string which = " WHERE rowid BETWEEN ?1 AND ?2 AND (" + f.changed + ")";
    return {"SELECT 1 FROM " + target + which + " LIMIT 1", "UPDATE " + target + " SET " + f.sets + which};
}

void refreshAllColumnFit(sqlite3* db, const std::string& owner)
{
    refreshColumnFit(db, "main", owner);
    for (const auto& row : rows(db, "PRAGMA database_list", 2)) {
        if (row[1] == "main" || row[1] == "temp")
            continue;
        // All of a schema's triggers change or none.
        exec(db, "SAVEPOINT qz_fit");
        try {
            refreshColumnFit(db, row[1], upperAscii(row[1]));
        } catch (const OraException&) {
            exec(db, "ROLLBACK TO qz_fit");
        }
        exec(db, "RELEASE qz_fit");
    }
}

} // namespace qzdb
