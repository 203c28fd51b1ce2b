#pragma once
// Text pieces of the workbook's XML: escaped UTF-8 from Qt text, numbers in
// their shortest exact form, and the table of shared strings.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

// Appends the text as UTF-8 escaped for XML: "&", "<" and ">" (and the
// double quote in an attribute) as entity references, CR as "&#13;" so
// that a reader's line-end normalisation keeps it. Characters that XML does
// not allow (controls other than TAB, LF and CR, U+FFFE, U+FFFF and
// surrogates without their pair) are dropped.
void appendEscaped(std::string& out, const QString& text, bool attribute = false);
std::string escaped(const QString& text, bool attribute = false);

// True when an escaped text begins or ends with white space, which a
// spreadsheet trims unless the element asks to keep it.
bool hasOuterBlanks(std::string_view escapedText);

// The shortest decimal text that reads back as the same double, whatever
// the locale ("0.1", "-2.5e-07", "1e+22"); to_chars' own format. Finite
// values only. At most 32 characters.
char* writeNumber(char* out, double value);
char* writeNumber(char* out, float value);
char* writeInteger(char* out, int64_t value);
char* writeUnsigned(char* out, uint64_t value);
inline char* writeText(char* out, std::string_view text)
{
    for (char c : text)
        *out++ = c;
    return out;
}

// Every distinct escaped text once, numbered in order of first use. The
// texts lie end to end in blocks, in that order, so that writing the table
// is one pass over them; a hash table of their numbers finds a text again.
class SharedStrings {
public:
    SharedStrings();
    ~SharedStrings();
    SharedStrings(const SharedStrings&) = delete;
    SharedStrings& operator=(const SharedStrings&) = delete;

    static constexpr uint32_t npos = UINT32_MAX;
    // The number of the text; a new text gets the current count.
    uint32_t add(std::string_view text);
    // The number of the text, npos when the table does not hold it.
    uint32_t find(std::string_view text) const;
    uint32_t count() const { return count_; }
    std::string_view at(uint32_t index) const
    {
        const Item& item = item_(index);
        return {item.data, item.size};
    }
    // Bytes held for the texts and the tables.
    size_t memoryUsed() const;
    void clear();

private:
    struct Item {
        const char* data;
        size_t size;
    };
    static constexpr unsigned pageBits = 16;
    const Item& item_(uint32_t index) const { return pages_[index >> pageBits][index & ((1u << pageBits) - 1)]; }
    const char* store(std::string_view text);
    void grow();
    // The text's number, or npos with at the free slot where it would go.
    uint32_t lookup(std::string_view text, uint32_t hash, size_t& at) const;

    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t blockUsed_ = 0;
    size_t blockSize_ = 0;
    // Items in pages, so that a growing table is never copied whole.
    std::vector<std::unique_ptr<Item[]>> pages_;
    uint32_t count_ = 0;
    // Open addressing: item number + 1 in the low half, 0 for a free slot;
    // the text's hash in the high half, so that a probe reads the item only
    // when the hash matches.
    std::vector<uint64_t> slots_;
    size_t bytes_ = 0;
};

} // namespace xlsx
