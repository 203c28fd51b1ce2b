// Values as the engine stores them in SQLite and as Oracle exchanges them.
//
// Storage in the schema files (readable with the sqlite3 tool):
//   NUMBER     INTEGER when whole and within 64 bits, else REAL (or TEXT of digits
//              for values a double cannot hold)
//   VARCHAR2, CHAR, LONG, CLOB   TEXT (UTF-8); the empty string is stored as NULL
//   DATE       TEXT "YYYY-MM-DD HH:MM:SS"
//   TIMESTAMP  TEXT "YYYY-MM-DD HH:MM:SS.FFFFFF" (fraction as given, up to 9 digits)
//   RAW, LONG RAW, BLOB  BLOB
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qzdb {

// A decimal number: value = (neg ? -1 : 1) * 0.digits * 10^exp10; digits has no
// leading or trailing zeros; zero has empty digits.
struct Decimal {
    bool neg = false;
    std::string digits;
    int exp10 = 0;
};

Decimal decimalFromInt(int64_t v);
Decimal decimalFromDouble(double v);      // 15 significant digits, as Oracle shows doubles
// Oracle's number literal syntax with blanks around: [+-]digits[.digits][E[+-]digits].
bool decimalFromText(std::string_view text, Decimal& out);

// Oracle's default text of a number (TO_CHAR without format, the TM9 format): "0.5" is
// ".5", fixed notation while the text fits in 64 characters, else scientific "1.5E+70".
std::string decimalText(const Decimal& d);
// The scientific form of that text ("1.5E+70"), which the format TME gives.
std::string decimalScientificText(const Decimal& d);
std::string numberText(int64_t v);
std::string numberText(double v);

bool decimalToInt(const Decimal& d, int64_t& out);   // false on fraction or overflow
double decimalToDouble(const Decimal& d);

// Oracle's internal NUMBER format (exponent byte and base-100 digits): up to 21 bytes.
// Returns the length written (1 for zero).
int encodeOraNumber(const Decimal& d, unsigned char out[22]);
// Decodes `len` bytes; false when they are not a valid NUMBER.
bool decodeOraNumber(const unsigned char* p, int len, Decimal& out);

struct DateTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int nanos = 0;
    int fracDigits = 0; // digits of the fraction as written (0 for a DATE)
};

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" and "YYYY-MM-DD HH:MM:SS.fffffffff" (also with
// "T" between date and time). Checks the ranges of the fields.
bool parseDateTime(std::string_view text, DateTime& out);
std::string formatDate(const DateTime& d);                   // "YYYY-MM-DD HH:MM:SS"
std::string formatTimestamp(const DateTime& d, int fsprec);  // with fsprec fraction digits
bool validDate(int year, int month, int day);

// The 7-byte Oracle DATE: century+100, year+100, month, day, hour+1, minute+1, second+1.
void encodeOraDate(const DateTime& d, unsigned char out[7]);
bool decodeOraDate(const unsigned char in[7], DateTime& out);

// Upper-case hexadecimal text of bytes (RAW as text) and back.
std::string hexText(const void* data, size_t n);
bool hexToBytes(std::string_view hex, std::string& out);

} // namespace qzdb
