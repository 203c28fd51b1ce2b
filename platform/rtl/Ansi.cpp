/*
 * Maps between Windows-1252 bytes and UTF-16 units through a single table, so that both directions
 * agree. charOf() and byteOf() handle one unit, and the text functions loop over them, writing
 * exactly one output unit for each input unit.
 */
#include "Ansi.h"

namespace plat::ansi {
namespace {

// 0x80..0x9F of Windows-1252; the rest of the code page equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

char16_t charOf(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return char16_t(byte);
}

int byteOf(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    // Controls from U+0080 to U+009F are looked up too: U+0081 is found at index 1 and gives 0x81,
    // but U+0080 gives -1, as that byte is the euro sign.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch)
            return 0x80 + i;
    return -1;
}

QString decode(const char* data, qsizetype length)
{
    QString out(length, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < length; ++i)
        dst[i] = QChar(charOf(static_cast<unsigned char>(data[i])));
    return out;
}

QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

QByteArray encode(const QString& text, bool* lossless)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    bool ok = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byteOf(text.at(i).unicode());
        if (b < 0) {
            ok = false;
            out[i] = '?';
        } else {
            out[i] = char(b);
        }
    }
    if (lossless)
        *lossless = ok;
    return out;
}

QByteArray encode(const QString& text) { return encode(text, nullptr); }

bool fits(const QString& text)
{
    for (QChar c : text)
        if (byteOf(c.unicode()) < 0)
            return false;
    return true;
}

} // namespace plat::ansi
