#include "XLSStringPool.h"

#include <cstring>

void SSTEntryOf(QByteArray& out, const QString& text, const QByteArray& runs)
{
    qsizetype count = text.size();
    // unicode(), not utf16(): a view of pooled text must not be copied.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.unicode());
    bool wide = false;
    for (qsizetype i = 0; i < count; ++i)
        if (units[i] > 0xFF) {
            wide = true;
            break;
        }
    if (wide) {
        // A text in UTF-16 ends at its first zero unit.
        for (qsizetype i = 0; i < count; ++i)
            if (units[i] == 0) {
                count = i;
                break;
            }
    }
    const qsizetype header = runs.isEmpty() ? 3 : 5;
    out.resize(header + count * (wide ? 2 : 1) + runs.size());
    char* p = out.data();
    *p++ = char(count & 0xFF);
    *p++ = char(count >> 8 & 0xFF);
    *p++ = char((wide ? 0x01 : 0) | (runs.isEmpty() ? 0 : 0x08));
    if (!runs.isEmpty()) {
        const qsizetype n = runs.size() / 4;
        *p++ = char(n & 0xFF);
        *p++ = char(n >> 8 & 0xFF);
    }
    if (wide) {
        for (qsizetype i = 0; i < count; ++i) {
            *p++ = char(units[i] & 0xFF);
            *p++ = char(units[i] >> 8);
        }
    } else {
        for (qsizetype i = 0; i < count; ++i)
            *p++ = char(units[i]);
    }
    if (!runs.isEmpty())
        std::memcpy(p, runs.constData(), size_t(runs.size()));
}

void SSTEntryText(const char* entry, QString& text)
{
    const qsizetype count = uint8_t(entry[0]) | uint8_t(entry[1]) << 8;
    const uint8_t options = uint8_t(entry[2]);
    const char* chars = entry + ((options & 0x08) ? 5 : 3);
    text.resize(count);
    char16_t* units = reinterpret_cast<char16_t*>(text.data());
    if (options & 0x01) {
        for (qsizetype i = 0; i < count; ++i)
            units[i] = char16_t(uint8_t(chars[2 * i]) | uint8_t(chars[2 * i + 1]) << 8);
    } else {
        for (qsizetype i = 0; i < count; ++i)
            units[i] = uint8_t(chars[i]);
    }
}
