#pragma once
// HTML escaping of result values and the character set HTML output names.
//
// Escaping (HTMLEncodeW): "&" and the double quote always become entities;
// "<" and ">" too, except around an allowed tag when AllowTags is set. The
// allowed tags are B, I, U, HR, BR, P, PRE, A, FONT, CODE, UL, LI, TABLE, TD,
// TR and IMG; an allowed tag is written again with only the attributes that
// cannot run anything: a fixed list per tag (no event handlers, no style),
// and a link or image address only when it is relative or its scheme is
// http, https, ftp or mailto. Everything else of the text is data and never
// markup. In display mode CR becomes "<BR>", LF is dropped, blanks that a
// browser would fold become "&nbsp;" and an empty text "&nbsp;".

#include <QByteArray>
#include <QString>

// The character set named by the language file's "encoding" setting or the
// ENCODING parameter. Set by the main window; empty and unset at start.
void SetHTMLCharset(const QByteArray& charset);
void ClearHTMLCharset();
bool HTMLCharsetIsSet();
// RemoveParenthesized of the setting when it is set, else empty.
QByteArray GetHTMLCharset();
// The character set of XML output: always empty in this program.
QByteArray GetXMLCharset();

QString HTMLEncodeW(const QString& text, bool displayMode, bool allBlanksAsNbsp, bool allowTags);
// The same rules over 8-bit text (every character from code 192 up, the
// code page's characters above 255 included, is treated like 192 to 255).
QByteArray HTMLEncode(const QByteArray& text, bool displayMode, bool allBlanksAsNbsp, bool allowTags);
