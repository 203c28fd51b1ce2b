#include "BytePool.h"

#include <algorithm>
#include <cstring>

// A fast hash of short byte strings, eight bytes at a time; the top 32 bits
// of the last multiply, which every input bit reaches.
uint32_t TBytePool::hashOf(const char* bytes, qsizetype length)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ uint64_t(length);
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    // The empty string may come without any bytes at all.
    if (i < length)
        std::memcpy(&tail, bytes + i, size_t(length - i));
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return uint32_t(h >> 32);
}

namespace {

// The bytes a table that outgrows current bytes takes when it grows small
// first: twice as many on the heap, and from the large-page threshold on
// whole large pages.
size_t grownSmallFirst(size_t current)
{
    return current * 2 < plat::LargeMemoryThreshold ? current * 2
                                                    : plat::largeGrowth(current, plat::LargeMemoryThreshold);
}

} // namespace

TBytePool::TBytePool(Growth growth)
    : smallFirst_(growth == Growth::SmallFirst), smallBlocks_(smallFirst_ ? maxSmallBlocks : 1),
      smallEntries_(firstEntries * ((size_t(1) << smallBlocks_) - 1))
{}

void TBytePool::reserve(size_t entries)
{
    size_t slotCount = 16;
    while (slotCount * 7 < entries * 10)
        slotCount *= 2;
    if (slotCount > slots_.size())
        rehash(slotCount);
}

size_t TBytePool::memoryUsed() const
{
    size_t total = slots_.capacity() * sizeof(uint32_t);
    total += blockBytes_;
    for (const plat::LargeBlock& block : entries_)
        total += block.size();
    return total;
}

void TBytePool::rehash(size_t slotCount)
{
    slots_.assign(slotCount, 0);
    bits_ = 0;
    while ((size_t(1) << bits_) < slotCount)
        ++bits_;
    const size_t mask = slotCount - 1;
    for (int e = 0; e < count_; ++e) {
        const uint32_t hash = entry(e).Hash;
        size_t at = home(hash);
        while (slots_[at] != 0)
            at = (at + 1) & mask;
        slots_[at] = tagOf(hash) | uint32_t(e + 1);
    }
}

inline size_t TBytePool::probe(const char* bytes, qsizetype length, uint32_t hash) const
{
    const size_t mask = slots_.size() - 1;
    const uint32_t entries = entryMask();
    const uint32_t tag = tagOf(hash);
    size_t at = home(hash);
    for (uint32_t slot = slots_[at]; slot != 0; slot = slots_[at]) {
        if ((slot & ~entries) == tag) {
            const int e = int(slot & entries) - 1;
            if (size(e) == length && (length == 0 || std::memcmp(data(e), bytes, size_t(length)) == 0))
                return at;
        }
        at = (at + 1) & mask;
    }
    return at;
}

int TBytePool::find(const char* bytes, qsizetype length) const
{
    if (slots_.empty())
        return -1;
    const uint32_t slot = slots_[probe(bytes, length, hashOf(bytes, length))];
    return slot == 0 ? -1 : int(slot & entryMask()) - 1;
}

int TBytePool::addOrFind(const char* bytes, qsizetype length, uint32_t hash)
{
    if ((size_t(count_) + 1) * 10 > slots_.size() * 7)
        rehash((smallFirst_ && !slots_.empty()
                       ? grownSmallFirst(slots_.size() * sizeof(uint32_t))
                       : plat::largeGrowth(slots_.size() * sizeof(uint32_t), 16 * sizeof(uint32_t)))
            / sizeof(uint32_t));
    const size_t at = probe(bytes, length, hash);
    if (slots_[at] != 0)
        return int(slots_[at] & entryMask()) - 1;
    if (blocks_.empty() || size_t(length) > room_ - used_) {
        constexpr size_t firstBlockBytes = size_t(64) << 10, lastBlockBytes = size_t(4) << 20;
        const size_t want = blocks_.empty()                     ? firstBlockBytes
            : smallFirst_ && blockBytes_ < plat::LargePageBytes ? std::min(room_ * 2, plat::LargeMemoryThreshold / 2)
                                                                : std::min(plat::largeGrowth(room_, 0), lastBlockBytes);
        blocks_.emplace_back(std::max(size_t(length), want));
        room_ = blocks_.back().size();
        blockBytes_ += room_;
        used_ = 0;
    }
    char* copy = blocks_.back().data() + used_;
    if (length > 0)
        std::memcpy(copy, bytes, size_t(length));
    used_ += size_t(length);
    bytes_ += length;
    // A new entry block when the entries held fill all the blocks.
    const size_t blocks = entries_.size();
    const size_t small = size_t(smallBlocks_);
    const size_t room = blocks <= small ? firstEntries * ((size_t(1) << blocks) - 1)
                                        : smallEntries_ + ((blocks - small) << entryShift);
    if (size_t(count_) == room)
        entries_.emplace_back((blocks < small ? firstEntries << blocks : size_t(1) << entryShift) * sizeof(Entry));
    const_cast<Entry&>(entry(count_)) = {copy, uint32_t(length), hash};
    slots_[at] = tagOf(hash) | uint32_t(++count_);
    return count_ - 1;
}
