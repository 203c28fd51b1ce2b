#pragma once
// Text pieces of the workbook's XML: escaped UTF-8 from Qt text, and numbers
// in their shortest exact form.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xlsx {

// Appends the text as UTF-8 escaped for XML: "&", "<" and ">" (and the
// double quote in an attribute) as entity references, CR as "&#13;" so
// that a reader's line-end normalisation keeps it. Characters that XML does
// not allow (controls other than TAB, LF and CR, U+FFFE, U+FFFF and
// surrogates without their pair) are dropped.
void appendEscaped(std::string& out, const QString& text, bool attribute = false);
std::string escaped(const QString& text, bool attribute = false);

// True when an escaped text begins or ends with white space, which a
// spreadsheet trims unless the element asks to keep it.
bool hasOuterBlanks(std::string_view escapedText);

// The shortest decimal text that reads back as the same double, whatever
// the locale ("0.1", "-2.5e-07", "1e+22"); to_chars' own format. Finite
// values only. At most 32 characters.
char* writeNumber(char* out, double value);
char* writeNumber(char* out, float value);
char* writeInteger(char* out, int64_t value);
char* writeUnsigned(char* out, uint64_t value);
inline char* writeText(char* out, std::string_view text)
{
    for (char c : text)
        *out++ = c;
    return out;
}

} // namespace xlsx
