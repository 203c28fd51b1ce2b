#pragma once
// The quick escaping of a tabular cell's value straight into the result
// document's bytes, by the rules the display-mode escaping follows for the
// document's encoding. A value these rules do not cover (control characters
// and line breaks, a ">" where the report lets tags through, a character
// the code page has no byte for) gives nullptr, and the writer escapes it
// the long way.

#include <QStringView>

struct TCellEscaping {
    bool UTF8 = false;       // a UTF-8 document, else one in the ANSI code page
    bool KeepHigh = false;   // a character set is named: characters from 192 up stay characters
    bool HandleTags = false; // the report lets tags through
    bool OnlyNBSP = false;   // every blank is "&nbsp;"
};

// The room the escaped value may take at out: no character takes more than
// eight bytes ("&#65535;"), and runs are stored eight characters at a time.
constexpr qsizetype CellTextRoom(qsizetype characters) { return 8 * characters + 16; }
// The same for a value's UTF-8 bytes: no byte takes more than six
// ("&quot;", "&#255;" for two), and runs are stored sixteen bytes at a time.
constexpr qsizetype CellBytesRoom(qsizetype bytes) { return 6 * bytes + 32; }

// The text escaped at out; the end of what was written, or nullptr.
char* EscapeCellText(TCellEscaping rules, QStringView text, char* out);
// A value given in its UTF-8 bytes, in a UTF-8 document (nullptr in any
// other), undecoded: the bytes the text of their decoding gives. Bytes
// that are not well-formed UTF-8, and a byte-order mark that opens the
// value (decoding drops it), give nullptr as well.
char* EscapeCellBytes(TCellEscaping rules, const char* text, qsizetype length, char* out);
