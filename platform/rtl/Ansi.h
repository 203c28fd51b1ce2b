#pragma once
// "The ANSI code page": Windows-1252, by one table used everywhere.
//
// Decoding never fails: the five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same
// value, as the Windows conversion does. Encoding replaces a character that
// has no byte with "?".

#include <QByteArray>
#include <QString>

namespace plat::ansi {

QString decode(const QByteArray& bytes);
QString decode(const char* data, qsizetype length);
QByteArray encode(const QString& text);
// Encoding that reports whether every character had a byte.
QByteArray encode(const QString& text, bool* lossless);
// True when every character of the text has a byte in the code page.
bool fits(const QString& text);
// The byte of one character, or -1 when it has none.
int byteOf(char16_t ch);
// The character of one byte.
char16_t charOf(unsigned char byte);

} // namespace plat::ansi
