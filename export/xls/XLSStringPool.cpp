/*
 * Builds and reads the bytes of shared strings, and keeps each distinct byte string once.
 * TBytePool::addOrFind answers with an entry number, counted from 0 in order of first addition.
 * Its slots are an open-addressed hash table of entry numbers; the bytes and the entry records lie
 * in blocks beside it. Equal bytes must come with equal hashes, or a repeat is stored again.
 */
#include "XLSStringPool.h"

#include <algorithm>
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
    // "AB" takes 3 + 2 = 5 bytes, and with one run 5 + 2 + 4 = 11.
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
    // Only this header bounds what is read, so the pointer must be at the start of a whole entry.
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

// A fast hash of short byte strings, eight bytes at a time; the top 32 bits
// of the last multiply, which every input bit reaches.
uint32_t TBytePool::hashOf(const char* bytes, qsizetype length)
{
    // The length is in the seed because the tail is padded with zeros: "a" and "a" plus a zero
    // byte have the same tail.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ uint64_t(length);
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, size_t(length - i));
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return uint32_t(h >> 32);
}

void TBytePool::reserve(size_t entries)
{
    // At most 7 of 10 slots get used: 100 entries need 256 slots, as 128 * 7 = 896 is below 1000.
    size_t slotCount = 16;
    while (slotCount * 7 < entries * 10)
        slotCount *= 2;
    if (slotCount > slots_.size())
        rehash(slotCount);
}

// The slot count must be a power of two, for the mask. The hash kept in each entry places it again
// without reading its bytes.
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

int TBytePool::addOrFind(const char* bytes, qsizetype length, uint32_t hash)
{
    // Grown before the search, so that a free slot ends the probing and is still the right one for
    // the insertion. With 16 slots and 11 entries stored, 120 > 112 grows the table.
    if ((size_t(count_) + 1) * 10 > slots_.size() * 7)
        rehash(plat::largeGrowth(slots_.size() * sizeof(uint32_t), 16 * sizeof(uint32_t)) / sizeof(uint32_t));
    const size_t mask = slots_.size() - 1;
    const uint32_t entries = entryMask();
    const uint32_t tag = tagOf(hash);
    size_t at = home(hash);
    for (uint32_t slot = slots_[at]; slot != 0; slot = slots_[at]) {
        // A slot joins a tag from the hash with the entry number plus 1, so 0 means free. A
        // different tag rules the entry out before its bytes are compared.
        if ((slot & ~entries) == tag) {
            const int e = int(slot & entries) - 1;
            if (size(e) == length && (length == 0 || std::memcmp(data(e), bytes, size_t(length)) == 0))
                return e;
        }
        at = (at + 1) & mask;
    }
    // An entry never spans two blocks: the rest of the old block stays unused. A length above the
    // usual block size gets a block of its own length.
    if (blocks_.empty() || size_t(length) > room_ - used_) {
        constexpr size_t firstBlockBytes = size_t(64) << 10, lastBlockBytes = size_t(4) << 20;
        const size_t want = blocks_.empty() ? firstBlockBytes : std::min(plat::largeGrowth(room_, 0), lastBlockBytes);
        blocks_.emplace_back(std::max(size_t(length), want));
        room_ = blocks_.back().size();
        used_ = 0;
    }
    char* copy = blocks_.back().data() + used_;
    if (length > 0)
        std::memcpy(copy, bytes, size_t(length));
    used_ += size_t(length);
    bytes_ += length;
    // The first block of records holds firstEntries, each later one 1 << entryShift, so place 0
    // means that a new block is due.
    size_t place = size_t(count_);
    if (place >= firstEntries)
        place = (place - firstEntries) & ((size_t(1) << entryShift) - 1);
    if (place == 0)
        entries_.emplace_back((entries_.empty() ? firstEntries : size_t(1) << entryShift) * sizeof(Entry));
    reinterpret_cast<Entry*>(entries_.back().data())[place] = {copy, uint32_t(length), hash};
    slots_[at] = tag | uint32_t(++count_);
    return count_ - 1;
}
