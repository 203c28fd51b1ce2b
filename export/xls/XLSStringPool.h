#pragma once
// The shared string table's storage: distinct byte strings numbered in the
// order first seen, and the bytes of one table entry.

#include "LargeMemory.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Distinct byte strings kept end to end in one buffer and found again
// through an open-addressing table of their numbers: the shared string
// table of a large sheet costs no allocation per string.
class TBytePool {
public:
    void reserve(size_t entries);
    // The number of an equal string, or of the new one appended.
    int addOrFind(const char* data, qsizetype length) { return addOrFind(data, length, hashOf(data, length)); }
    // The same with the string's hashOf, and a hint to fetch its slot
    // ahead of the lookup.
    int addOrFind(const char* data, qsizetype length, uint32_t hash);
    static uint32_t hashOf(const char* data, qsizetype length);
    void prefetch(uint32_t hash) const
    {
        if (!slots_.empty())
            __builtin_prefetch(slots_.data() + home(hash));
    }
    int count() const { return count_; }
    qsizetype bytes() const { return bytes_; }
    const char* data(int index) const { return entry(index).Start; }
    qsizetype size(int index) const { return qsizetype(entry(index).Size); }

private:
    // A slot is four bytes, so that the table of a large sheet stays in
    // cache: the entry's number + 1 (0 is free) in its low bits_ bits, which
    // always suffice as the table is kept at most 70 % full, and hash bits
    // above them, to tell most strangers apart without reading their bytes.
    void rehash(size_t slotCount);
    size_t home(uint32_t hash) const { return size_t(hash >> (32 - bits_)); }
    uint32_t tagOf(uint32_t hash) const { return uint32_t(uint64_t(hash) << bits_); }
    uint32_t entryMask() const { return uint32_t((uint64_t(1) << bits_) - 1); }
    // The bytes, and the entries that describe them, in blocks that never
    // move: a growing table copies neither. The first block of each is
    // small, so that a small table stays small, and the further ones fill
    // whole large pages.
    struct Entry {
        const char* Start;
        uint32_t Size;
        uint32_t Hash;
    };
    static constexpr size_t firstEntries = size_t(1) << 12;
    static constexpr int entryShift = 17;
    const Entry& entry(int index) const
    {
        size_t at = size_t(index);
        if (at < firstEntries)
            return reinterpret_cast<const Entry*>(entries_.front().data())[at];
        at -= firstEntries;
        const char* block = entries_[1 + (at >> entryShift)].data();
        return reinterpret_cast<const Entry*>(block)[at & ((size_t(1) << entryShift) - 1)];
    }
    std::vector<plat::LargeBlock> blocks_;
    size_t used_ = 0;
    size_t room_ = 0;
    qsizetype bytes_ = 0;
    std::vector<plat::LargeBlock> entries_;
    int count_ = 0;
    plat::LargeVector<uint32_t> slots_;
    int bits_ = 0;
};

// The bytes of one shared string table entry, into a buffer used again for
// every string: count, options, run count, characters, runs. Characters
// that all fit in 8 bits are stored one byte each, whichever kind of text
// held them: the file shows the same text, in half the bytes.
void SSTEntryOf(QByteArray& out, const QString& text, const QByteArray& runs = {});
// The text of an entry made by SSTEntryOf, into a buffer used again.
void SSTEntryText(const char* entry, QString& text);
