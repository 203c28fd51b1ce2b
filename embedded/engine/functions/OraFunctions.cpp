// The registration of the Oracle built-in functions on a connection, the state each
// connection keeps for them (session user, date format, sequence values) and the functions
// that read that state: USER, the sequences' NEXTVAL and CURRVAL, and the raising of errors.
// The functions themselves live in the OraFunctions*.cpp files of their families.

#include "OraDecimal.h"
#include "CursorValue.h"
#include "OraFunctionsInternal.h"
#include "SqliteStatement.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace qzdb {

namespace orafn {

std::mutex gStatesMutex;
std::map<sqlite3*, ConnState*> gStates;

} // namespace orafn

namespace {

using namespace orafn;

// A BINARY_DOUBLE (bits 64) or BINARY_FLOAT (bits 32) as text without a format: the fewest
// significant digits that give the value back, in scientific form with one digit before the
// point, at least one after it and an exponent of three digits (1.0E+003, 5.0E-001).
void fnBinaryText(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(c);
        return;
    }
    const bool single = sqlite3_value_int(argv[1]) == 32;
    const double v = single ? static_cast<double>(static_cast<float>(sqlite3_value_double(argv[0])))
                            : sqlite3_value_double(argv[0]);
    if (std::isnan(v)) {
        resultText(c, "Nan");
        return;
    }
    if (std::isinf(v)) {
        resultText(c, v < 0 ? "-Inf" : "Inf");
        return;
    }
    if (v == 0) {
        resultText(c, "0");
        return;
    }
    char buf[64];
    const std::to_chars_result r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific)
                                          : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string digits(buf, r.ptr);
    const size_t e = digits.find('e');
    std::string mantissa = digits.substr(0, e);
    if (mantissa.find('.') == std::string::npos)
        mantissa += ".0";
    const char sign = digits[e + 1];
    std::string exponent = digits.substr(e + 2);
    while (exponent.size() < 3)
        exponent.insert(exponent.begin(), '0');
    resultText(c, mantissa + "E" + sign + exponent);
}

// ROUND of a binary floating-point value: a half goes to the even neighbour (2.5 to 2).
void fnRoundEven(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(c);
        return;
    }
    const double r = std::nearbyint(sqlite3_value_double(argv[0]));
    if (std::fabs(r) < 9.0e15)
        sqlite3_result_int64(c, static_cast<sqlite3_int64>(r));
    else
        sqlite3_result_double(c, r);
}

// SYS_GUID(): a globally unique identifier, a RAW of 16 bytes, new at each call (SQL
// Language Reference, SYS_GUID).
void fnSysGuid(sqlite3_context* c, int, sqlite3_value**)
{
    unsigned char guid[16];
    sqlite3_randomness(sizeof guid, guid);
    sqlite3_result_blob(c, guid, sizeof guid, SQLITE_TRANSIENT);
}

void fnUser(sqlite3_context* c, int, sqlite3_value**)
{
    auto* st = static_cast<ConnState*>(sqlite3_user_data(c));
    resultText(c, st->user);
}

// ora_nls_parameter(name): the session's value of an NLS parameter it keeps (NULL for others).
void fnNlsParameter(sqlite3_context* c, int, sqlite3_value** argv)
{
    auto* st = static_cast<ConnState*>(sqlite3_user_data(c));
    const std::string name = textOf(argv[0]);
    std::lock_guard<std::mutex> lock(gStatesMutex);
    if (name == "NLS_DATE_FORMAT")
        return resultText(c, st->dateFormat);
    if (name == "NLS_NUMERIC_CHARACTERS")
        return resultText(c, st->numericChars);
    sqlite3_result_null(c);
}

// ora_sqlerrm(n): SQLERRM(n) of a block.
void fnSqlerrm(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (isNull(argv[0]))
        return sqlite3_result_null(c);
    resultText(c, sqlerrmText(sqlite3_value_int64(argv[0])));
}

constexpr const char* kDefaultArgument = "qz#default";
void fnDefault(sqlite3_context* c, int, sqlite3_value**)
{
    static char marker;
    sqlite3_result_pointer(c, &marker, kDefaultArgument, nullptr);
}

void fnRaise(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    const int code = sqlite3_value_int(argv[0]);
    raiseOra(c, code, argc > 1 ? textOf(argv[1]) : std::string());
}

// --- sequences -------------------------------------------------------------

std::string seqKey(const std::string& db, const std::string& name) { return db + "." + name; }

void fnNextval(sqlite3_context* c, int, sqlite3_value** argv)
{
    auto* st = static_cast<ConnState*>(sqlite3_user_data(c));
    sqlite3* db = sqlite3_context_db_handle(c);
    const std::string dbName = textOf(argv[0]);
    const std::string name = textOf(argv[1]);
    const std::string table = (dbName.empty() ? std::string() : "\"" + dbName + "\".") + "qz_sequences";
    // The database name came from an identifier of the statement; quote it for SQL.
    std::string qTable;
    if (!dbName.empty()) {
        qTable = "\"";
        for (char ch : dbName) {
            if (ch == '"')
                qTable += '"';
            qTable += ch;
        }
        qTable += "\".qz_sequences";
    } else {
        qTable = "qz_sequences";
    }
    (void)table;
    SqliteStatement sel = SqliteStatement::prepare(
        db, "SELECT min_value, max_value, increment_by, cycle_flag, last_number FROM " + qTable +
                " WHERE sequence_name = ?1");
    if (!sel || sel.bind(1, name).step() != SQLITE_ROW)
        return raiseOra(c, 2289);
    const int64_t minv = sel.int64(0), maxv = sel.int64(1), inc = sel.int64(2);
    const bool cycle = sel.text(3).rfind('Y', 0) == 0;
    int64_t value = sel.int64(4);
    sel = SqliteStatement();
    if ((inc > 0 && value > maxv) || (inc < 0 && value < minv)) {
        if (!cycle)
            return raiseOra(c, 8004, "sequence " + name + ".NEXTVAL exceeds " + (inc > 0 ? "MAXVALUE" : "MINVALUE")
                                         + " and cannot be instantiated");
        value = inc > 0 ? minv : maxv;
    }
    int64_t next;
    if (__builtin_add_overflow(value, inc, &next))
        next = inc > 0 ? INT64_MAX : INT64_MIN;
    SqliteStatement upd =
        SqliteStatement::prepare(db, "UPDATE " + qTable + " SET last_number = ?1 WHERE sequence_name = ?2");
    if (!upd)
        return raiseOra(c, 2289);
    if (upd.bind(1, next).bind(2, name).step() != SQLITE_DONE) {
        const std::string msg = sqlite3_errmsg(db);
        return sqlite3_result_error(c, msg.c_str(), -1);
    }
    st->currval[seqKey(dbName, name)] = value;
    sqlite3_result_int64(c, value);
}

void fnCurrval(sqlite3_context* c, int, sqlite3_value** argv)
{
    auto* st = static_cast<ConnState*>(sqlite3_user_data(c));
    const std::string dbName = textOf(argv[0]);
    const std::string name = textOf(argv[1]);
    auto it = st->currval.find(seqKey(dbName, name));
    if (it == st->currval.end())
        return raiseOra(c, 8002, "sequence " + name + ".CURRVAL is not yet defined in this session");
    sqlite3_result_int64(c, it->second);
}

void destroyState(void* p)
{
    auto* st = static_cast<ConnState*>(p);
    {
        std::lock_guard<std::mutex> lock(gStatesMutex);
        for (auto it = gStates.begin(); it != gStates.end();) {
            if (it->second == st)
                it = gStates.erase(it);
            else
                ++it;
        }
    }
    delete st;
}

} // namespace

void registerOracleFunctions(sqlite3* db)
{
    registerCursorFunctions(db);
    // Views, defaults, CHECK constraints and function-based indexes may call the Oracle
    // functions: they read nothing but their arguments and the session's settings, so they
    // are innocuous even with the schema untrusted. The sequence functions change the
    // catalogue and stay out of schema objects, as Oracle keeps NEXTVAL out of views.
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    const int nondet = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    const int sideEffects = SQLITE_UTF8;
    struct F {
        const char* name;
        int argc;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        intptr_t data;
        bool deterministic;
    };
    const F fns[] = {
        {"ora_sysdate", 0, fnSysdate, 0, false},
        {"ora_systimestamp", 0, fnSysdate, 1, false},
        {"ora_sysdate", 1, fnSysdate, 0, false},
        {"ora_systimestamp", 1, fnSysdate, 1, false},
        {"sysdate", 0, fnSysdate, 0, false},
        {"sys_guid", 0, fnSysGuid, 0, false},
        {"ora_raise", 1, fnRaise, 0, true},
        {"ora_sqlerrm", 1, fnSqlerrm, 0, true},
        {"ora_default", 0, fnDefault, 0, true},
        {"ora_raise", 2, fnRaise, 0, true},
        {"ora_trim_char", 1, fnTrimChar, 0, true},
        {"ora_add", 2, fnAdd, 0, true},
        {"ora_sub", 2, fnSub, 0, true},
        {"ora_div", 2, fnDiv, 0, true},
        {"ora_mul", 2, fnMul, 0, true},
        {"ora_binary_arith", 3, fnBinaryArithmetic, 0, true},
        {"ora_binary_math", -1, fnBinaryMath, 0, true},
        {"ora_interval", 1, fnInterval, 0, true},
        {"ora_icmp", 2, fnIntervalCompare, 0, true},
        {"ora_ds_of", 3, fnDaySecondOf, 0, true},
        {"numtodsinterval", 2, fnNumToInterval, 0, true},
        {"numtoyminterval", 2, fnNumToInterval, 1, true},
        {"to_dsinterval", 1, fnToInterval, 0, true},
        {"to_yminterval", 1, fnToInterval, 1, true},
        {"substr", 2, fnSubstr, 0, true},
        {"substr", 3, fnSubstr, 0, true},
        {"instr", 2, fnInstr, 0, true},
        {"instr", 3, fnInstr, 0, true},
        {"instr", 4, fnInstr, 0, true},
        {"length", 1, fnLength, 0, true},
        {"lengthb", 1, fnLengthb, 0, true},
        {"chr", 1, fnChr, 0, true},
        {"nchr", 1, fnNchr, 0, true},
        {"ascii", 1, fnAscii, 0, true},
        {"upper", 1, fnCase, 0, true},
        {"lower", 1, fnCase, 1, true},
        {"initcap", 1, fnCase, 2, true},
        {"nls_upper", 1, fnCase, 0, true},
        {"nls_lower", 1, fnCase, 1, true},
        {"lpad", 2, fnPad, 1, true},
        {"lpad", 3, fnPad, 1, true},
        {"rpad", 2, fnPad, 0, true},
        {"rpad", 3, fnPad, 0, true},
        {"ltrim", 1, fnTrim, 1, true},
        {"ltrim", 2, fnTrim, 1, true},
        {"rtrim", 1, fnTrim, 2, true},
        {"rtrim", 2, fnTrim, 2, true},
        {"trim", 1, fnTrim, 3, true},
        {"trim", 2, fnTrim, 3, true},
        {"replace", 2, fnReplace, 0, true},
        {"replace", 3, fnReplace, 0, true},
        {"translate", 3, fnTranslate, 0, true},
        {"soundex", 1, fnSoundex, 0, true},
        {"nvl", 2, fnNvl, 0, true},
        {"nvl2", 3, fnNvl2, 0, true},
        {"decode", -1, fnDecode, 0, true},
        {"ora_decode_match", 2, fnDecodeMatch, 0, true},
        {"greatest", -1, fnGreatest, 1, true},
        {"least", -1, fnGreatest, 0, true},
        {"to_char", 1, fnToChar, 0, true},
        {"to_char", 2, fnToChar, 0, true},
        {"to_char", 3, fnToChar, 0, true},
        {"to_nchar", 1, fnToChar, 0, true},
        {"to_nchar", 2, fnToChar, 0, true},
        {"to_date", 1, fnToDate, 0, true},
        {"to_date", 2, fnToDate, 0, true},
        {"to_date", 3, fnToDate, 0, true},
        {"to_timestamp", 1, fnToDate, 1, true},
        {"to_timestamp", 2, fnToDate, 1, true},
        {"to_timestamp", 3, fnToDate, 1, true},
        {"to_timestamp_tz", 1, fnToDate, 2, true},
        {"to_timestamp_tz", 2, fnToDate, 2, true},
        {"to_timestamp_tz", 3, fnToDate, 2, true},
        {"to_number", 1, fnToNumber, 0, true},
        {"to_number", 2, fnToNumber, 0, true},
        {"to_number", 3, fnToNumber, 0, true},
        {"trunc", 1, fnTruncRound, 0, true},
        {"trunc", 2, fnTruncRound, 0, true},
        {"round", 1, fnTruncRound, 1, true},
        {"round", 2, fnTruncRound, 1, true},
        {"add_months", 2, fnAddMonths, 0, true},
        {"months_between", 2, fnMonthsBetween, 0, true},
        {"last_day", 1, fnLastDay, 0, true},
        {"next_day", 2, fnNextDay, 0, true},
        {"ora_extract", 2, fnExtract, 0, true},
        {"from_tz", 2, fnFromTz, 0, true},
        {"ora_at_time_zone", 2, fnAtTimeZone, 0, true},
        {"sys_extract_utc", 1, fnSysExtractUtc, 0, true},
        {"hextoraw", 1, fnHexToRaw, 0, true},
        {"rawtohex", 1, fnRawToHex, 0, true},
        {"qz_utl_raw_cast_to_raw", 1, fnUtlRawCastToRaw, 0, true},
        {"qz_utl_raw_cast_to_varchar2", 1, fnUtlRawCastToVarchar2, 0, true},
        {"qz_utl_raw_length", 1, fnUtlRawLength, 0, true},
        {"qz_utl_raw_concat", -1, fnUtlRawConcat, 0, true},
        {"qz_utl_raw_substr", 2, fnUtlRawSubstr, 0, true},
        {"qz_utl_raw_substr", 3, fnUtlRawSubstr, 0, true},
        {"width_bucket", 4, fnWidthBucket, 0, true},
        {"mod", 2, fnMod, 0, true},
        {"ceil", 1, fnMath, 0, true},
        {"floor", 1, fnMath, 1, true},
        {"sign", 1, fnMath, 2, true},
        {"power", 2, fnMath, 3, true},
        {"sqrt", 1, fnMath, 4, true},
        {"exp", 1, fnMath, 5, true},
        {"ln", 1, fnMath, 6, true},
        {"log", 2, fnMath, 7, true},
        {"abs", 1, fnMath, 8, true},
        {"bitand", 2, fnMath, 9, true},
        {"ora_hkey", 1, fnHkey, 0, true},
        {"ora_hkey_desc", 1, fnHkey, 1, true},
        {"like", 2, fnLike, 0, true},
        {"like", 3, fnLike, 0, true},
        {"empty_clob", 0, fnEmptyLob, 0, true},
        {"empty_blob", 0, fnEmptyLob, 1, true},
        {"ora_binary_text", 2, fnBinaryText, 0, true},
        {"ora_round_even", 1, fnRoundEven, 0, true},
    };
    for (const F& f : fns)
        sqlite3_create_function_v2(db, f.name, f.argc, f.deterministic ? det : nondet,
                                   reinterpret_cast<void*>(f.data), f.fn, nullptr, nullptr, nullptr);
    // A value the translation knows to be character data is marked by ora_text, and the
    // concatenation reads the mark: SQLite must keep it between the two.
#ifdef SQLITE_RESULT_SUBTYPE
    sqlite3_create_function_v2(db, "ora_text", 1, det | SQLITE_RESULT_SUBTYPE, nullptr, fnText, nullptr, nullptr, nullptr);
#else
    sqlite3_create_function_v2(db, "ora_text", 1, det, nullptr, fnText, nullptr, nullptr, nullptr);
#endif
    sqlite3_create_function_v2(db, "ora_concat", -1, det | SQLITE_SUBTYPE, nullptr, fnConcat, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "concat", 2, det | SQLITE_SUBTYPE, nullptr, fnConcat, nullptr, nullptr, nullptr);
    registerRegexpFunctions(db);
    registerByteFunctions(db);
    registerAggregateFunctions(db);
    registerCheckFunctions(db);
    registerHierarchyFunctions(db);
    registerSequenceRowFunctions(db);
    registerStatisticsFunctions(db);
    registerIntervalCollation(db);
    registerWindowFunctions(db);

    auto* st = new ConnState;
    {
        std::lock_guard<std::mutex> lock(gStatesMutex);
        gStates[db] = st;
    }
    // The state lives as long as the connection (or until registered again); a session's
    // connection puts sequence functions of its own in place of these two.
    sqlite3_create_function_v2(db, "ora_nextval", 2, sideEffects, st, fnNextval, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ora_currval", 2, sideEffects, st, fnCurrval, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ora_user", 0, nondet, st, fnUser, nullptr, nullptr, destroyState);
    sqlite3_create_function_v2(db, "ora_nls_parameter", 1, nondet, st, fnNlsParameter, nullptr, nullptr, nullptr);
    registerDecimalAggregates(db);
}

void setOracleDateFormat(sqlite3* db, std::string_view format)
{
    std::lock_guard<std::mutex> lock(gStatesMutex);
    auto it = gStates.find(db);
    if (it != gStates.end())
        it->second->dateFormat = std::string(format);
}

std::string oracleDateFormat(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(gStatesMutex);
    auto it = gStates.find(db);
    return it == gStates.end() ? std::string(ora::kDefaultDateFormat) : it->second->dateFormat;
}

void setOracleNumericCharacters(sqlite3* db, std::string_view chars)
{
    std::lock_guard<std::mutex> lock(gStatesMutex);
    auto it = gStates.find(db);
    if (it != gStates.end())
        it->second->numericChars = std::string(chars);
}

std::string oracleNumericCharacters(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(gStatesMutex);
    auto it = gStates.find(db);
    return it == gStates.end() ? std::string(ora::kDefaultNumericCharacters) : it->second->numericChars;
}

std::string sessionNumberText(sqlite3* db, std::string text)
{
    const char decimal = oracleNumericCharacters(db)[0];
    if (decimal == '.')
        return text;
    if (text.find('.') != std::string::npos) {
        // A NUMBER of more than 15 digits is kept as its text, with '.', whatever the session
        // it was stored in: that form is read as it means.
        Decimal d;
        if (decimalFromText(text, d) && d.digits.size() > 15 && decimalText(d) == text)
            return text;
        return "?";
    }
    for (char& ch : text)
        if (ch == decimal)
            ch = '.';
    return text;
}

void setOracleSessionUser(sqlite3* db, std::string_view user)
{
    std::lock_guard<std::mutex> lock(gStatesMutex);
    auto it = gStates.find(db);
    if (it != gStates.end())
        it->second->user = std::string(user);
}

bool isDefaultArgument(sqlite3_value* v) { return sqlite3_value_pointer(v, kDefaultArgument) != nullptr; }

} // namespace qzdb
