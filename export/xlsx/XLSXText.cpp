#include "XLSXText.h"

#include <charconv>
#include <cstring>
#include <functional>

namespace xlsx {

namespace {

// Room the escaped form of n UTF-16 units may take: "&quot;" is the longest.
constexpr size_t maxBytesPerUnit = 6;

char* put(char* out, const char* text, size_t size)
{
    std::memcpy(out, text, size);
    return out + size;
}

char* writeEscapedUnits(char* out, const char16_t* p, size_t n, bool attribute)
{
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c >= 0x20) {
                switch (c) {
                case u'&': out = put(out, "&amp;", 5); break;
                case u'<': out = put(out, "&lt;", 4); break;
                case u'>': out = put(out, "&gt;", 4); break;
                case u'"':
                    if (attribute)
                        out = put(out, "&quot;", 6);
                    else
                        *out++ = '"';
                    break;
                default: *out++ = char(c);
                }
            } else if (c == u'\r') {
                out = put(out, "&#13;", 5);
            } else if (c == u'\t' || c == u'\n') {
                // An attribute value turns TAB and LF into blanks unless they
                // are references.
                if (attribute)
                    out = put(out, c == u'\t' ? "&#9;" : "&#10;", c == u'\t' ? 4 : 5);
                else
                    *out++ = char(c);
            }
            // Every other control character is not allowed in XML.
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
                const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(p[i + 1]) - 0xDC00);
                ++i;
                *out++ = char(0xF0 | (cp >> 18));
                *out++ = char(0x80 | ((cp >> 12) & 0x3F));
                *out++ = char(0x80 | ((cp >> 6) & 0x3F));
                *out++ = char(0x80 | (cp & 0x3F));
            }
            // A surrogate without its pair is no character.
        } else if (c != 0xFFFE && c != 0xFFFF) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

void appendEscaped(std::string& out, const QString& text, bool attribute)
{
    const size_t old = out.size();
    const size_t n = size_t(text.size());
    out.resize(old + n * maxBytesPerUnit);
    char* begin = out.data() + old;
    char* end = writeEscapedUnits(begin, reinterpret_cast<const char16_t*>(text.utf16()), n, attribute);
    out.resize(old + size_t(end - begin));
}

std::string escaped(const QString& text, bool attribute)
{
    std::string out;
    appendEscaped(out, text, attribute);
    return out;
}

bool hasOuterBlanks(std::string_view t)
{
    if (t.empty())
        return false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    return blank(t.front()) || blank(t.back()) || t.starts_with("&#13;") || t.ends_with("&#13;");
}

char* writeNumber(char* out, double value) { return std::to_chars(out, out + 32, value).ptr; }
char* writeNumber(char* out, float value) { return std::to_chars(out, out + 32, value).ptr; }
char* writeInteger(char* out, int64_t value) { return std::to_chars(out, out + 24, value).ptr; }
char* writeUnsigned(char* out, uint64_t value) { return std::to_chars(out, out + 24, value).ptr; }

// --- shared strings ---------------------------------------------------------

namespace {
constexpr size_t minBlock = size_t(1) << 20;
constexpr size_t maxBlock = size_t(16) << 20;
} // namespace

SharedStrings::SharedStrings() { clear(); }

SharedStrings::~SharedStrings() = default;

void SharedStrings::clear()
{
    blocks_.clear();
    blockUsed_ = blockSize_ = 0;
    pages_.clear();
    count_ = 0;
    slots_.assign(1024, 0);
    bytes_ = 0;
}

size_t SharedStrings::memoryUsed() const
{
    return bytes_ + pages_.size() * (sizeof(Item) << pageBits) + slots_.size() * sizeof(uint64_t);
}

const char* SharedStrings::store(std::string_view text)
{
    if (text.empty())
        return "";
    if (text.size() > blockSize_ - blockUsed_) {
        // Blocks grow with the table, so that a few large ones hold most of
        // the texts; a text longer than a block gets a block of its own.
        const size_t size = std::max(text.size(), std::min(maxBlock, std::max(minBlock, bytes_ / 4)));
        blocks_.emplace_back(new char[size]);
        blockSize_ = size;
        blockUsed_ = 0;
        bytes_ += size;
    }
    char* at = blocks_.back().get() + blockUsed_;
    std::memcpy(at, text.data(), text.size());
    blockUsed_ += text.size();
    return at;
}

void SharedStrings::grow()
{
    std::vector<uint64_t> table(slots_.size() * 2, 0);
    const size_t mask = table.size() - 1;
    for (uint64_t slot : slots_) {
        if (slot == 0)
            continue;
        size_t i = size_t(slot >> 32) & mask;
        while (table[i] != 0)
            i = (i + 1) & mask;
        table[i] = slot;
    }
    slots_.swap(table);
}

uint32_t SharedStrings::lookup(std::string_view text, uint32_t hash, size_t& at) const
{
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (const uint64_t slot = slots_[i]) {
        if (uint32_t(slot >> 32) == hash) {
            const uint32_t n = uint32_t(slot);
            const Item& item = item_(n - 1);
            if (item.size == text.size() && std::memcmp(item.data, text.data(), text.size()) == 0)
                return n - 1;
        }
        i = (i + 1) & mask;
    }
    at = i;
    return npos;
}

uint32_t SharedStrings::find(std::string_view text) const
{
    size_t at = 0;
    return lookup(text, uint32_t(std::hash<std::string_view>{}(text)), at);
}

uint32_t SharedStrings::add(std::string_view text)
{
    const uint32_t hash = uint32_t(std::hash<std::string_view>{}(text));
    size_t i = 0;
    if (const uint32_t found = lookup(text, hash, i); found != npos)
        return found;
    const uint32_t index = count_;
    if ((index >> pageBits) >= pages_.size())
        pages_.emplace_back(new Item[size_t(1) << pageBits]);
    pages_[index >> pageBits][index & ((1u << pageBits) - 1)] = Item{store(text), text.size()};
    ++count_;
    slots_[i] = (uint64_t(hash) << 32) | (index + 1);
    // At most seven of ten slots taken, so that probes stay short.
    if (size_t(count_) * 10 > slots_.size() * 7)
        grow();
    return index;
}

} // namespace xlsx
