/*
 * Turns UTF-16 text into escaped UTF-8 for XML, and numbers into decimal text. appendEscaped grows
 * the caller's string to the worst case, lets writeEscapedUnits fill it through a raw pointer
 * without bounds checks, then cuts it to what was written. hasOuterBlanks reads that escaped form,
 * so it looks for the reference "&#13;" and not for a raw CR. The number writers also write at a
 * pointer and return the new end; they add no terminating zero.
 */
#include "XLSXText.h"

#include <charconv>
#include <cstring>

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
                // Each half of the pair carries 10 bits above 0x10000: D83D DE00 gives 0x10000 +
                // 0xF400 + 0x200 = 0x1F600. The extra ++i then skips the low half, which would
                // otherwise be met again as a lone surrogate.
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
    // "a<b" has 3 units, so 18 bytes are added here and the last resize keeps the 6 of "a&lt;b".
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

// The caller must have 32 characters free at out, and 24 for the integer forms, because the limit
// given to to_chars is assumed and its error code is not looked at.
char* writeNumber(char* out, double value) { return std::to_chars(out, out + 32, value).ptr; }
// A separate overload, since widening to double first would turn 0.1f into "0.10000000149011612".
char* writeNumber(char* out, float value) { return std::to_chars(out, out + 32, value).ptr; }
char* writeInteger(char* out, int64_t value) { return std::to_chars(out, out + 24, value).ptr; }
char* writeUnsigned(char* out, uint64_t value) { return std::to_chars(out, out + 24, value).ptr; }

} // namespace xlsx
