#pragma once
// Routines the whole library and the programs share: the bind variables of an
// SQL text, the parts of a connect string, the client's character set, UTF-8
// and wide text, Oracle's 7-byte DATE, and a few small texts.
//
// Nothing here calls the Oracle client. The only state is the cached NLS_LANG
// text (cleared whenever the client library is unloaded) and the two
// conversion-failure flags.

#include "StringList.h"
#include "Variant.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>

// ---- SQL text ------------------------------------------------------------------

// The bind variables of an SQL text or PL/SQL block, in order of appearance:
// each name upper-cased and without its colon, with the 1-based position of
// its colon (in UTF-16 units of the text) as the entry's object (read it with
// VariablePosition). With includeRepeats false a name is listed once, at its
// first appearance.
//
// Colons inside literals, quoted identifiers, q-quoted literals and comments
// are not variables; a line comment ends at the next line feed (SQL text is
// joined with LF here, and the server drops carriage returns before it
// parses, so a bare CR does not end a comment there either).
std::unique_ptr<TStringList> FindVariables(const QString& sql, bool includeRepeats);
// The text as it goes to the server, which wants its lines ended by LF: a CR LF or a lone CR
// outside literals becomes LF. A carriage return inside a literal or a quoted identifier is a
// character of the value and stays.
QString LineBreaksAsSent(const QString& sql);
// The colon position stored with entry index of a FindVariables list.
int VariablePosition(const TStringList& variables, int index);

// The text without its comments, trimmed. Literals in single quotes keep
// what looks like a comment; double quotes do not protect. A line comment
// ends at a line break (CR LF, LF or CR), which goes with it; a block comment
// ends at the first "*/" after its opening "/*". A removed comment leaves a
// blank unless one stands before it, so that the words on either side never
// run together. With keepHints a comment whose opening is followed by "+" (an
// optimizer hint) stays as it is.
QString StripSQLComments(const QString& sql, bool keepHints);

// ---- connect strings -----------------------------------------------------------------

enum TConnectAsOption { caNormal, caSYSDBA, caSYSOPER };

// Splits "usr@db as sysdba" into "usr@db" and the mode "SYSDBA": the first
// " AS " (any case; a tab counts as a blank) starts the mode, which is the
// upper-cased rest, trimmed. Without one the text stays and the mode is empty.
void SplitConnectAs(QString& connect, QString& mode);

QString ConnectAsToString(TConnectAsOption option);
// "SYSDBA" and "SYSOPER" in any case; anything else is caNormal.
TConnectAsOption StringToConnectAs(const QString& text);

// Takes "user/password@database as mode" apart. An empty text is first built
// from the parts passed in. Double quotes protect "/" and "@" and stay in the
// part. Returns false for a text that names a user only (no password, no
// database, no mode), unless the text is exactly "/" (external credentials).
bool ParseConnectString(QString text, QString& user, QString& password, QString& mode,
                        QString& database);

// ---- client character set -----------------------------------------------------------

// NLS_LANG upper-cased: the environment variable, else the value under the
// Oracle home key of the last client discovery. Read once, cached until the
// client library is unloaded.
QString GetNLSLang();
// NLS_LANG names a UTF-8 character set.
bool IsUTF8Client();
// Text from the client: UTF-8 for a UTF-8 client, else the ANSI code page.
QString ClientStringToWide(const QByteArray& text);
// Forgets the cached NLS_LANG (done by every unload of the client).
void ResetNLSLang();

// ---- UTF-8 -----------------------------------------------------------------------------

// The two conversion-failure flags. The library only ever sets them; a caller
// clears the one it cares about before a conversion and tests it after.
enum TUTFConversion { utfDecode = 0, utfEncode = 1 };
extern std::atomic<bool> UTFConversionFailed[2];

// Decodes UTF-8. Sequences of one to four bytes are accepted; a four-byte
// sequence becomes a surrogate pair. Anything that is not well-formed UTF-8
// (a stray or missing continuation byte, an overlong form, an encoded
// surrogate, a value above U+10FFFF) makes the whole text invalid: the decode
// flag is set and the text is read through the ANSI code page instead, never
// half-decoded.
QString UTF8ToWideString(const QByteArray& text);
// Encodes as UTF-8; a surrogate pair becomes one four-byte sequence. A
// surrogate half without its partner cannot be encoded: it is written as
// U+FFFD and the encode flag is set.
QByteArray WideStringToUTF8(const QString& text);
// The same for text of a given Oracle character set. Oracle's "UTF8" set
// (871) writes a character above U+FFFF as its two surrogate halves, each in
// three bytes: such a pair is accepted when decoding (four-byte sequences
// too) and written when encoding. Every other set is handled as above.
QString UTF8ToWideString(const QByteArray& text, uint16_t charSetId);
QByteArray WideStringToUTF8(const QString& text, uint16_t charSetId);

// Upper case character by character; the length never changes (a letter
// whose capital is longer, such as "ß", stays as it is).
QString UpperCaseWide(const QString& text);

// A set of 8-bit characters.
using TAnsiCharSet = std::bitset<256>;
TAnsiCharSet AnsiCharSet(const char* members);
// For a character up to 255, whether it is in the set; for any other,
// whether character 255 is.
bool WideCharInSet(QChar c, const TAnsiCharSet& set);
// A set of 8-bit character codes as eight 32-bit words: code c is bit
// (c mod 32) of word (c div 32).
using TCharCodeSet = std::array<uint32_t, 8>;
bool CharCodeInSet(uint8_t code, const TCharCodeSet& set);

// ---- Oracle DATE ---------------------------------------------------------------------------

// century + 100, year of century + 100, month, day, hour + 1, minute + 1,
// second + 1.
using TOracleDateBytes = std::array<uint8_t, 7>;

// Milliseconds are dropped. EConvertError for a value outside the years 1 to
// 9999.
TOracleDateBytes DateTimeToOracleDate(TDateTime value);
void DateTimeToOracleDate(TDateTime value, uint8_t* bytes);
// An impossible date (year 0 or before, an invalid month or day) gives
// -693594, the day before 1 January of year 1; an impossible time gives
// 00:00:00.
TDateTime OracleDateToDateTime(const uint8_t* bytes);
TDateTime OracleDateToDateTime(const TOracleDateBytes& bytes);
// The same rule from separate parts (year, month and day as written,
// hour, minute and second from 0).
TDateTime OracleDatePartsToDateTime(int year, int month, int day, int hour, int minute, int second);

// ---- small texts -----------------------------------------------------------------------------

// The bytes of a one-dimensional byte array as 8-bit text; empty for any other
// value.
QByteArray ByteArrayToString(const Variant& value);
// "1 row", "2 rows", "0 rows".
QString PluralText(int count, const QString& noun);
