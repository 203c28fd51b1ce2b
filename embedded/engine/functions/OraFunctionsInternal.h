// What the files of the Oracle built-in functions share among themselves and with no one
// else: the calendar under the date formats, the state a connection keeps for its functions,
// the conversion of arguments and results, and the SQLite functions that
// registerOracleFunctions installs.
#pragma once

#include "OraFunctions.h"
#include "OraInterval.h"
#include "OracleSql.h"

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qzdb {
namespace ora {

int64_t daysFromCivil(int y, int m, int d);
void civilFromDays(int64_t z, int& y, int& m, int& d);
bool leap(int y);
int daysInMonth(int y, int m);
int weekday(const Date& d);
int dayOfYear(const Date& d);
extern const char* const kMonths[12];
extern const char* const kDays[7];
extern const char* const kRoman[12];
std::string upper(std::string_view s);

} // namespace ora

namespace orafn {

using namespace ora;
using ora::Date;

struct ConnState {
    std::string user;
    std::string dateFormat = ora::kDefaultDateFormat;
    // NLS_NUMERIC_CHARACTERS: the decimal character, then the group separator
    std::string numericChars = ora::kDefaultNumericCharacters;
    std::map<std::string, int64_t> currval; // "DB.NAME" -> value
};

extern std::mutex gStatesMutex;
extern std::map<sqlite3*, ConnState*> gStates;

// The longest text a function builds from shorter values (the VARCHAR2 of PL/SQL, and of SQL
// with extended string sizes), so that no row makes megabytes out of a few bytes of SQL.
constexpr size_t kMaxTextBytes = 32767;

void raiseOra(sqlite3_context* c, int code, const std::string& detail = {});
long wholeArg(double v);
bool brokenOff(sqlite3_context* c, size_t& work, size_t steps = 1);
std::string numberText(int64_t v);
std::string numberText(double v);
bool parseNumber(std::string_view t, double& out, bool& isInt, int64_t& intValue);
bool isNull(sqlite3_value* v);
std::string sessionDateFormat(sqlite3_context* c);
// NLS_NUMERIC_CHARACTERS of the connection the function runs on (two characters).
std::string sessionNumericChars(sqlite3_context* c);
// Text to be read as a number in this session (qzdb::sessionNumberText of its connection).
std::string sessionNumberText(sqlite3_context* c, std::string text);
// A value as text the way Oracle converts it implicitly in this session: a number with the
// session's decimal character, anything else as textOf gives it.
std::string sessionTextOf(sqlite3_context* c, sqlite3_value* v);
std::string textOf(sqlite3_value* v);
void resultText(sqlite3_context* c, const std::string& s);
void resultNumber(sqlite3_context* c, double v);
bool numberOf(sqlite3_context* c, sqlite3_value* v, double& out);
bool isIntValue(sqlite3_value* v, int64_t& out);
bool dateOf(sqlite3_value* v, Date& d);
bool requireDate(sqlite3_context* c, sqlite3_value* v, Date& d);
void resultDate(sqlite3_context* c, const Date& d);

bool dateUnit(const Date& in, const std::string& unitIn, bool round, Date& out);

// Intervals among the other values: a value in the stored interval form, the arithmetic
// ('+', '-', '*', '/') when an argument is one (false: neither is), EXTRACT of its fields.
bool intervalOf(sqlite3_value* v, ora::Interval& out);
bool intervalArithmetic(sqlite3_context* c, char op, sqlite3_value** argv);
bool extractInterval(sqlite3_context* c, const std::string& field, sqlite3_value* v);


// The SQLite functions that registerOracleFunctions installs.
void fnAdd(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnBinaryArithmetic(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnBinaryMath(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnAddMonths(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnAscii(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnCase(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnChr(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnConcat(sqlite3_context* c, int argc, sqlite3_value** argv);
// ora_text(value): the value marked as character data, whatever its text looks like, for the
// functions that would judge a value of no known type by its text (the concatenation, LIKE).
void fnText(sqlite3_context* c, int argc, sqlite3_value** argv);
constexpr unsigned kCharacterValue = 'T';
// The trim character of TRIM(c FROM s): one character, else ORA-30001.
void fnTrimChar(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnDaySecondOf(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnDecode(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnDecodeMatch(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnDiv(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnEmptyLob(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnExtract(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnGreatest(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnHkey(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnInstr(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnInterval(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnIntervalCompare(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnLastDay(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnLength(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnLengthb(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnLike(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnMath(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnMod(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnMul(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnMonthsBetween(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnNchr(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnNextDay(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnNumToInterval(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnNvl(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnNvl2(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnPad(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnReplace(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnSub(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnSubstr(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnSysdate(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnToChar(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnFromTz(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnAtTimeZone(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnHexToRaw(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnRawToHex(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnUtlRawCastToRaw(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnUtlRawCastToVarchar2(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnUtlRawLength(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnUtlRawConcat(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnUtlRawSubstr(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnWidthBucket(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnSysExtractUtc(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnToDate(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnToNumber(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnToInterval(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnTranslate(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnSoundex(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnTrim(sqlite3_context* c, int argc, sqlite3_value** argv);
void fnTruncRound(sqlite3_context* c, int argc, sqlite3_value** argv);

// The regular expression functions and REMAINDER, registered by registerOracleFunctions.
void registerRegexpFunctions(sqlite3* db);
// SUBSTRB, INSTRB, ASCIISTR, UNISTR and the NLS_SORT forms of NLS_UPPER, NLS_LOWER, NLS_INITCAP.
void registerByteFunctions(sqlite3* db);
// LISTAGG's aggregate, registered by registerOracleFunctions.
void registerAggregateFunctions(sqlite3* db);
// The value checks of the translation (single-row subqueries, numbers of SUM and AVG).
void registerCheckFunctions(sqlite3* db);
// The node numbers and the loop check of hierarchical queries.
void registerHierarchyFunctions(sqlite3* db);
// NEXTVAL of four arguments, once a row (OraFunctionsSequenceRows.cpp).
void registerSequenceRowFunctions(sqlite3* db);
// The statistics aggregates and their analytic forms (OraFunctionsStatistics.cpp).
void registerStatisticsFunctions(sqlite3* db);
// QZ_INTERVAL, the collation of INTERVAL columns.
void registerIntervalCollation(sqlite3* db);
// The sort key of RANGE windows over dates.
void registerWindowFunctions(sqlite3* db);

} // namespace orafn
} // namespace qzdb
