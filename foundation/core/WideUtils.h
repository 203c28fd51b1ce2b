#pragma once
// Wide-string and Variant helpers shared by the report program, the query
// builder and the exporters. Pure functions of their arguments.
//
// "8-bit" text is the ANSI code page (plat::ansi); wide text is QString.

#include "Variant.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <bitset>
#include <initializer_list>

// A set of 8-bit characters, as the class library's "set of AnsiChar".
using TAnsiCharSet = std::bitset<256>;

// Builds a set from single characters and inclusive ranges: MakeCharSet("#$_")
// and MakeCharSet({{'0', '9'}, {'A', 'Z'}}).
TAnsiCharSet MakeCharSet(const char* chars);
TAnsiCharSet MakeCharSet(std::initializer_list<std::pair<unsigned char, unsigned char>> ranges,
                         const char* chars = "");

// The quote, the text with each quote character doubled, the quote.
QString WQuotedStr(const QString& text, QChar quote);

// Unicode case mapping of the platform, one character for one, so that the
// length never changes.
QString WUpperCase(const QString& text);
QString WLowerCase(const QString& text);

// Upper-casing of 8-bit text by the ANSI code page's rules: every character
// whose upper-case form is one character of the code page changes.
QByteArray AnsiUpperCase(const QByteArray& text);
// Upper-casing that changes only the letters a to z (8-bit and wide).
QByteArray UpperCaseAZ(const QByteArray& text);
QString UpperCaseAZ(const QString& text);

// A wide-string Variant upper-cased as wide text; any other Variant turned
// into 8-bit text, upper-cased by the ANSI code page's rules and returned as
// wide text.
Variant VarUpperCase(const Variant& value);
// The Variant's text without blanks and control characters at both ends,
// the left end or the right end. A wide-string Variant gives wide text; any
// other Variant is turned into 8-bit text first and gives 8-bit text.
Variant VarTrim(const Variant& value);
Variant VarTrimLeft(const Variant& value);
Variant VarTrimRight(const Variant& value);

// Codes up to 255: membership; codes above 255: True exactly when the set
// holds code 255.
bool WCharInSet(QChar ch, const TAnsiCharSet& set);

// The text cut to Count characters, or padded on the right with blanks.
void WPadToLength(QString& text, int count);

// Text without blanks and control characters (codes up to 32) at the ends.
QString WTrim(const QString& text);
QString WTrimLeft(const QString& text);
QString WTrimRight(const QString& text);
QByteArray AnsiTrim(const QByteArray& text);
QByteArray AnsiTrimLeft(const QByteArray& text);
QByteArray AnsiTrimRight(const QByteArray& text);
