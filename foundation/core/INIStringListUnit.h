#pragma once
// Helpers for INI-style text that is not held in a TINIStringList: report
// files are read as wide string lists and parsed with these routines, in one
// attempt. The number parsers are shared with TINIStringList's typed reads.

#include "StringList.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

// "True" or "False".
QString BoolToIniText(bool value);
// True when the text, upper-cased, is "TRUE" or "YES"; no trimming.
bool IniTextToBool(const QString& text);
// The text as a whole integer number (32 bits), or Default when it is not one.
int32_t StrToIntDefault(const QString& text, int32_t Default);

// The lines under every header of that section (compared ignoring case, as
// 8-bit text), in order; header lines are never returned, empty and ";" lines
// are. The caller owns the result.
std::unique_ptr<TStringList> GetWideSectionLines(const TStringList& Lines, const QString& Section);

// An open-file dialog started at FileName's folder with its name preselected;
// Filter is in the "description|*.a;*.b|..." form. On OK, FileName becomes
// the chosen file and the result is true.
bool BrowseForOpenFile(QString& FileName, const QString& Filter, const QString& Title);

namespace qzini {

// The parsers behind the typed reads. Both are independent of the locale.
//
// A whole integer: leading blanks, an optional sign, decimal digits, nothing
// after them. False when the text is not one or does not fit 64 bits.
bool parseWholeInteger(QStringView text, int64_t& value);
// A floating-point number with "." as the decimal separator: blanks around
// it, an optional sign, digits with an optional "." (at least one digit in
// all), an optional exponent "e"/"E" with optional sign and digits. False
// when the text is not one or is out of the double range.
bool parseDotFloat(QStringView text, double& value);

// The filter text of our dialogs, "desc|*.a;*.b|desc2|*.c" as Qt name filters
// ("desc (*.a *.b)", "desc2 (*.c)"); empty patterns are dropped.
QStringList dialogFilterToNameFilters(const QString& filter);

} // namespace qzini
