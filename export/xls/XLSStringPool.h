#pragma once
// The shared string table of a workbook: its pool of distinct entries, and
// the bytes of one entry.

#include "BytePool.h"

#include <QByteArray>
#include <QString>

// The bytes of one shared string table entry, into a buffer used again for
// every string: count, options, run count, characters, runs. Characters
// that all fit in 8 bits are stored one byte each, whichever kind of text
// held them: the file shows the same text, in half the bytes.
void SSTEntryOf(QByteArray& out, const QString& text, const QByteArray& runs = {});
// The text of an entry made by SSTEntryOf, into a buffer used again.
void SSTEntryText(const char* entry, QString& text);
