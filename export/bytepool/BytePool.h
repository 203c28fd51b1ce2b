#pragma once
// Distinct byte strings numbered in the order first seen: the storage of a
// workbook's shared string table, whatever bytes its format keeps per text.

#include "LargeMemory.h"

#include <QtGlobal>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The strings lie end to end in blocks that never move, in the order they
// came, so that writing the table is one pass over them; an open-addressing
// table of their numbers finds a string again. A large sheet's table costs
// no allocation per string, and its bytes come in whole large pages.
class TBytePool {
public:
    // How the blocks grow. The table of a sheet of many texts is large, and
    // is best in large pages from its first megabytes on; a table that stays
    // within a megabyte or two (most texts written in place instead) is best
    // in small blocks until its texts would fill a large page, as a large
    // page it would hardly use is taken whole.
    enum class Growth { LargePages, SmallFirst };
    explicit TBytePool(Growth growth = Growth::LargePages);
    void reserve(size_t entries);
    // The number of an equal string, or of the new one appended.
    int addOrFind(const char* data, qsizetype length) { return addOrFind(data, length, hashOf(data, length)); }
    int addOrFind(std::string_view text) { return addOrFind(text.data(), qsizetype(text.size())); }
    // The same with the string's hashOf, which a caller working through a
    // batch has at hand, and whose slot it may prefetch ahead.
    int addOrFind(const char* data, qsizetype length, uint32_t hash);
    // The number of an equal string, -1 when the pool holds none.
    int find(const char* data, qsizetype length) const;
    int find(std::string_view text) const { return find(text.data(), qsizetype(text.size())); }
    static uint32_t hashOf(const char* data, qsizetype length);
    void prefetch(uint32_t hash) const
    {
        if (!slots_.empty())
            __builtin_prefetch(slots_.data() + home(hash));
    }
    int count() const { return count_; }
    // The bytes of the strings themselves.
    qsizetype bytes() const { return bytes_; }
    // The memory held for the strings and the tables that find them.
    size_t memoryUsed() const;
    const char* data(int index) const { return entry(index).Start; }
    qsizetype size(int index) const { return qsizetype(entry(index).Size); }
    std::string_view view(int index) const
    {
        const Entry& e = entry(index);
        return {e.Start, e.Size};
    }

private:
    // A slot is four bytes, so that the table of a large sheet stays in
    // cache: the entry's number + 1 (0 is free) in its low bits_ bits, which
    // always suffice as the table is kept at most 70 % full, and hash bits
    // above them, to tell most strangers apart without reading their bytes.
    void rehash(size_t slotCount);
    size_t home(uint32_t hash) const { return size_t(hash >> (32 - bits_)); }
    uint32_t tagOf(uint32_t hash) const { return uint32_t(uint64_t(hash) << bits_); }
    uint32_t entryMask() const { return uint32_t((uint64_t(1) << bits_) - 1); }
    // The slot of an equal string, or of the free slot where it would go.
    size_t probe(const char* data, qsizetype length, uint32_t hash) const;
    // The bytes, and the entries that describe them, in blocks that never
    // move: a growing table copies neither. The first blocks are small, so
    // that a small table stays small, and the further ones fill whole large
    // pages.
    struct Entry {
        const char* Start;
        uint32_t Size;
        uint32_t Hash;
    };
    // Entries in blocks of firstEntries << b for b < smallBlocks_, then in
    // blocks of 1 << entryShift.
    static constexpr size_t firstEntries = size_t(1) << 12;
    static constexpr int maxSmallBlocks = 4;
    static constexpr int entryShift = 17;
    static_assert(firstEntries << (maxSmallBlocks - 1) < plat::LargeMemoryThreshold / sizeof(Entry)
        && (size_t(1) << entryShift) * sizeof(Entry) == plat::LargePageBytes);
    const Entry& entry(int index) const
    {
        size_t at = size_t(index);
        if (at < smallEntries_) {
            const int block = std::bit_width(at / firstEntries + 1) - 1;
            return reinterpret_cast<const Entry*>(
                entries_[size_t(block)].data())[at - firstEntries * ((size_t(1) << block) - 1)];
        }
        at -= smallEntries_;
        return reinterpret_cast<const Entry*>(
            entries_[size_t(smallBlocks_) + (at >> entryShift)].data())[at & ((size_t(1) << entryShift) - 1)];
    }
    bool smallFirst_;
    int smallBlocks_;
    size_t smallEntries_;
    std::vector<plat::LargeBlock> blocks_;
    size_t used_ = 0;
    size_t room_ = 0;
    size_t blockBytes_ = 0;
    qsizetype bytes_ = 0;
    std::vector<plat::LargeBlock> entries_;
    int count_ = 0;
    plat::LargeVector<uint32_t> slots_;
    int bits_ = 0;
};
