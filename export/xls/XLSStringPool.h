#pragma once
// The shared string table of a workbook: its pool of distinct entries, and
// the bytes of one entry.

#include "BytePool.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The bytes of one shared string table entry, into a buffer used again for
// every string: count, options, run count, characters, runs. Characters
// that all fit in 8 bits are stored one byte each, whichever kind of text
// held them: the file shows the same text, in half the bytes.
void SSTEntryOf(QByteArray& out, const QString& text, const QByteArray& runs = {});
// The text of an entry made by SSTEntryOf, into a buffer used again.
void SSTEntryText(const char* entry, QString& text);
// The characters of such an entry as it stores them: their count, and
// where they start, one byte each when narrow (all below U+0100), else two
// (low byte first).
struct SSTEntryChars {
    int Count;
    bool Narrow;
    const uint8_t* Chars;
};
inline SSTEntryChars SSTEntryCharsOf(const char* entry)
{
    const uint8_t options = uint8_t(entry[2]);
    return {uint8_t(entry[0]) | uint8_t(entry[1]) << 8, (options & 0x01) == 0,
            reinterpret_cast<const uint8_t*>(entry) + ((options & 0x08) ? 5 : 3)};
}
