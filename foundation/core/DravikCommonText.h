#pragma once
// Text and SQL-text helpers of the common unit: comment blanking and
// whole-word search in SQL text, replacement and list helpers, the choice
// between ANSI and UTF-8. Pure functions of their arguments, except
// GetListSeparator (the format settings).
//
// Identifier characters: "#", "$", "0" to "9", "A" to "Z", "_", "a" to "z"
// and every code from 128 up.

#include "DateTime.h"

#include <QByteArray>
#include <QChar>
#include <QString>

// A text of the same length in which every character of "/* */" and "--"
// comments other than CR, LF and blanks is a blank; with BlankLiterals the
// '...' literals too, their quotes included. Double-quoted names are
// ordinary text. A literal without its closing quote is kept; a comment
// without its end is blanked to the end.
QString BlankComments(const QString& text, bool BlankLiterals);
// Runs of white space outside quotes become one blank; white space at the
// start and one blank at the end are dropped.
QString CompressWhiteSpace(const QString& text);
// The text up to and including its first LF; the whole text without one.
QString FirstLine(const QString& text);
// An identifier character, or one of the extra characters.
bool IsIdentChar(QChar ch, const QString& extra = QString());
// One blank, the line with every run of characters that are neither
// identifier characters nor ".", double quote or "%" turned into one blank,
// and two blanks: words are then found by searching " " + WORD + " ".
QString NormalizeSourceLine(const QString& line);
QByteArray NormalizeSourceLine(const QByteArray& line);
// 1-based position of the first whole-word occurrence of Word in Text,
// ignoring case, from position Start on; 0 when there is none.
int FindWord(const QString& word, const QString& text, int start = 1);

// Flags of WideReplace.
enum : int { wrReplaceAll = 1, wrIgnoreCase = 2 };
// Replaces the first (wrReplaceAll: every) occurrence of OldText; with
// WholeWord only occurrences whose neighbours are not one of "#$0-9A-Z_a-z".
QString WideReplace(const QString& text, const QString& oldText, const QString& newText,
                    bool wholeWord, int flags);
// True when the name in double quotes occurs in the comma-separated list of
// double-quoted names, both upper-cased.
bool ContainsQuotedName(const QString& name, const QString& list);
// All blanks removed and the letters a to z upper-cased.
QByteArray StripBlanksUpper(const QByteArray& text);
// The same for wide text, each character taken through the ANSI code page
// (one outside it becomes "?").
QString StripBlanksUpperW(const QString& text);
QString RemoveCR(const QString& text);
// Every CR that is not followed by LF gets an LF after it.
QString CRToCRLF(const QString& text);
// A text that begins with a double or single quote: the quoted part with
// doubled quotes read as one, anything after the closing quote dropped.
// Any other text unchanged.
QString UnquoteW(const QString& text);
// "null", to_date('dd-mm-yyyy', 'dd-mm-yyyy') or, with a time of day,
// to_date('dd-mm-yyyy hh:mm:ss', 'dd-mm-yyyy hh24:mi:ss').
QByteArray DateToSQL(TDateTime value);
// Case-sensitive match of the whole text: "?" one character, "*" any run.
bool MatchesWildcard(const QString& pattern, const QString& text);
// EMPLOYEE_NAME gives Employee_Name, or Employee Name with Blanks.
QString NameToCaption(const QString& identifier, bool blanks);
// Blanks and # $ ( ) * + , - / : < = > @ | become "_".
QByteArray XMLName(const QByteArray& text);
// The list separator of the user's locale: ";" where the decimal separator
// is ",", else ",".
QChar GetListSeparator();
// Appends an item to a list separated by GetListSeparator.
void AddListItem(const QString& item, QString& list, bool blankAfterSeparator, bool skipEmpty);
// True when the text survives the trip through the ANSI code page.
bool IsAnsiText(const QString& text);
// The ANSI text when it fits, else EF BB BF and the UTF-8 text.
QByteArray WideToAnsiOrUTF8(const QString& text);
// When the first "(" stands before the first ")": the characters from the
// one before "(" up to ")" removed; then trimmed. "utf-8 (Unicode)" gives
// "utf-8".
QByteArray RemoveParenthesized(const QByteArray& text);
