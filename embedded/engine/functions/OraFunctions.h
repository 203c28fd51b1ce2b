// Oracle built-in functions as SQLite user functions (registered by
// registerOracleFunctions, declared in OracleSql.h), and the date and number
// formatting they share with the rest of the engine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_value;

namespace qzdb {

struct Decimal;

void registerOracleFunctions(sqlite3* db);
void setOracleSessionUser(sqlite3* db, std::string_view user);
void setOracleDateFormat(sqlite3* db, std::string_view format);
// The NLS_DATE_FORMAT set on this connection (the default when none was set).
std::string oracleDateFormat(sqlite3* db);
// NLS_NUMERIC_CHARACTERS on this connection: the decimal character and the group separator
// that D and G of a number format and the implicit conversions between numbers and text use.
void setOracleNumericCharacters(sqlite3* db, std::string_view chars);
std::string oracleNumericCharacters(sqlite3* db);
// Text to be read as a number on this connection, as Oracle reads it implicitly: the session's
// decimal character made '.'; a text with a '.' that is no decimal point here made one that
// reads as no number (but for the engine's own stored form of a number too long for a double).
std::string sessionNumberText(sqlite3* db, std::string text);
// The break flag of the call running on this thread (nullptr outside a call): functions that
// loop over big values look at it and end with ORA-01013.
void setOracleCallBreak(const std::atomic<bool>* flag);
const std::atomic<bool>* oracleCallBreak();

// ora_default(): the argument of a stored function's call left out in named notation before one
// given, which the call gives the parameter's default for. Reads as NULL anywhere else.
bool isDefaultArgument(sqlite3_value* v);

namespace ora {

// A DATE or TIMESTAMP value as the engine stores it (text "YYYY-MM-DD HH24:MI:SS[.FFFFFF]",
// a TIMESTAMP WITH TIME ZONE followed by its offset " +HH:MM"). The fields of a value with a
// zone are its local time there.
struct Date {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int micros = 0;
    bool hasFraction = false;
    bool hasZone = false;
    int zoneMinutes = 0; // east of UTC
};

bool parseStoredDate(std::string_view text, Date& out);
std::string storedDateText(const Date& d);   // "YYYY-MM-DD HH24:MI:SS" (with ".FFFFFF" when hasFraction)
// A time zone as a literal or TO_TIMESTAMP_TZ writes it: "+02:00", "-5:30", "UTC", "GMT".
// Returns 0, or the ORA number of the fault (3001 for a region name, which needs the
// zone rules the engine does not keep).
int parseZone(std::string_view text, int& minutes);
// The value at UTC, with the offset +00:00 (a value without a zone stays as it is).
Date atUtc(const Date& d);
// The same instant as the local time of the offset (a value without a zone counts as UTC).
Date inZone(const Date& d, int minutes);

// Days since 1970-01-01 with the time as the fraction, and back (rounded to the second).
double toDays(const Date& d);
Date fromDays(double days);

// Oracle's TO_CHAR(date, format) and TO_DATE(text, format). On failure they return the ORA
// number of the fault (0 on success).
int formatDate(const Date& d, std::string_view format, std::string& out);
int parseDate(std::string_view text, std::string_view format, Date& out);
// The length of the longest text TO_CHAR(date, format) gives a DATE (names of the longest,
// the year of four digits); 0 where the format holds an element whose text has no such bound
// here (a spelled number, a year in words, a time zone or fraction a DATE has not).
size_t longestDateText(std::string_view format);

// Oracle's TO_CHAR(number, format) of a decimal value; 1481 for a bad format. An overflow
// gives '#' characters. D and G write the decimal character and the group separator given;
// '.' and ',' are written as they are.
int formatNumber(const Decimal& value, std::string_view format, std::string& out, char decimal = '.',
                 char group = ',');
// Oracle's TO_NUMBER(text, format) with the decimal and group characters of D and G and the
// currency of L; false when the text does not fit the model (ORA-01722).
bool parseNumberModel(std::string_view text, std::string_view format, char decimal, char group,
                      std::string_view currency, Decimal& out);
// Whether a number format model mixes D or G with a literal '.' or ',' (ORA-01481).
bool mixesNumericCharacters(std::string_view format);

// Text given as a DATE or TIMESTAMP value, as Oracle converts it: the stored form as it is,
// other text in the session's date format (a TIMESTAMP in Oracle's default timestamp format,
// or else the date format). Returns 0, or the ORA number of the conversion's fault.
int dateFromText(sqlite3* db, std::string_view text, bool timestamp, Date& out);

// The default date format of the sessions (NLS_DATE_FORMAT of an American database).
constexpr const char* kDefaultDateFormat = "DD-MON-RR";
// NLS_NUMERIC_CHARACTERS of an American database.
constexpr const char* kDefaultNumericCharacters = ".,";
// Whether a value can be NLS_NUMERIC_CHARACTERS: two distinct single-byte characters, neither a
// digit nor one of + - < >.
bool validNumericCharacters(std::string_view chars);
// A number's text with '.' as its decimal point given the session's decimal character.
std::string withDecimalCharacter(std::string text, char decimal);

} // namespace ora
} // namespace qzdb
