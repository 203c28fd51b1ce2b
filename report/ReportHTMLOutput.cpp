// The result document's file: lines gathered in a buffer and written in
// pieces, counted for the page breaks, and the cell texts escaped for the
// document's encoding on the way.

#include "ReportHTML.h"
#include "ReportHTMLCells.h"

#include "Ansi.h"
#include "DravikCommonHtml.h"
#include "ReportCommon.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

#include <fcntl.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A value's allowed table tags stay inside its cell: a table the value
// opens is closed at its end, and a closing tag or a row or cell without a
// table of the value's own is shown as text, so that the report's own
// table keeps its rows and cells. The text is escaped already: every "<"
// left in it starts an allowed tag.
QString keepTablesInside(const QString& encoded)
{
    static const QRegularExpression tag(QStringLiteral("<(/?)(TABLE|TR|TD)\\b[^>]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString out;
    QStringList open; // the value's own table tags, innermost last
    qsizetype from = 0;
    for (auto it = tag.globalMatch(encoded); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(encoded).mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString name = m.captured(2).toUpper();
        const bool closing = !m.captured(1).isEmpty();
        bool keep = false;
        if (closing) {
            keep = open.contains(name);
            while (keep && open.last() != name)
                out += QStringLiteral("</") + open.takeLast() + QLatin1Char('>');
            if (keep)
                open.removeLast();
        } else {
            keep = name == QLatin1String("TABLE") || (name == QLatin1String("TR") && open.contains(QStringLiteral("TABLE")))
                   || (name == QLatin1String("TD") && open.contains(QStringLiteral("TR")));
            if (keep)
                open.append(name);
        }
        if (keep)
            out += m.captured(0);
        else
            out += QStringLiteral("&lt;") + m.captured(0).mid(1);
    }
    out += QStringView(encoded).mid(from);
    while (!open.isEmpty())
        out += QStringLiteral("</") + open.takeLast() + QLatin1Char('>');
    return out;
}

// Control characters other than TAB and line breaks have no place in a
// document: they are left out.
QString withoutControls(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += c;
    return out;
}

// Text that the display-mode escaping leaves as it is: printable ASCII
// without markup characters, without blanks at the ends or in pairs.
bool plainText(QStringView s, bool allBlanksAsNbsp)
{
    const qsizetype n = s.size();
    if (n == 0)
        return false;
    const QChar* p = s.constData();
    if (p[0] == QLatin1Char(' ') || p[n - 1] == QLatin1Char(' '))
        return false;
    char16_t previous = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        if (u < 0x20 || u >= 0x7F || u == '&' || u == '"' || u == '<' || u == '>')
            return false;
        if (u == ' ' && (allBlanksAsNbsp || previous == ' '))
            return false;
        previous = u;
    }
    return true;
}

// Characters beyond the 8-bit range as numeric references.
QString highAsReferences(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.unicode() <= 255) {
            out += c;
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, s[++i]);
        out += QStringLiteral("&#%1;").arg(uint(code));
    }
    return out;
}

// The ASCII characters a cell takes as they are; the others need an entity,
// a look at their neighbours or the full rules.
struct TPlainAscii {
    bool plain[128] = {};
    constexpr TPlainAscii()
    {
        for (int c = 0x21; c < 0x80; ++c)
            plain[c] = c != '&' && c != '"' && c != '<' && c != '>';
    }
};

constexpr TPlainAscii kPlainAscii;

#if defined(__SSE2__)
// How many of the eight characters at p a cell takes as they are, from the
// first: printable ASCII without markup characters, and a blank only
// alone (with blanks, a blank before a blank needs "&nbsp;"). p[8] is read;
// eight bytes are written at out, of which that many count.
inline int plainOfEight(const char16_t* p, char* out, bool blanks)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i bad = _mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)), _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F)));
    for (char16_t markup : {u'&', u'"', u'<', u'>'})
        bad = _mm_or_si128(bad, _mm_cmpeq_epi16(v, _mm_set1_epi16(short(markup))));
    const __m128i blank = _mm_cmpeq_epi16(v, _mm_set1_epi16(0x20));
    if (blanks) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        bad = _mm_or_si128(bad, _mm_and_si128(blank, _mm_cmpeq_epi16(next, _mm_set1_epi16(0x20))));
    } else {
        bad = _mm_or_si128(bad, blank);
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
    const unsigned mask = unsigned(_mm_movemask_epi8(bad));
    return mask == 0 ? 8 : __builtin_ctz(mask) / 2;
}

// The same for sixteen UTF-8 bytes at p: a byte from 0x80 up, part of a
// character beyond ASCII, is not taken. p[16] is read; sixteen bytes are
// written at out.
inline int plainOfSixteen(const char* p, char* out, bool blanks)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed bytes, those from 0x80 up are below 0x20 too.
    __m128i bad = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    for (char markup : {'&', '"', '<', '>'})
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(v, _mm_set1_epi8(markup)));
    const __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    if (blanks) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        bad = _mm_or_si128(bad, _mm_and_si128(blank, _mm_cmpeq_epi8(next, _mm_set1_epi8(' '))));
    } else {
        bad = _mm_or_si128(bad, blank);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const unsigned mask = unsigned(_mm_movemask_epi8(bad));
    return mask == 0 ? 16 : __builtin_ctz(mask);
}
#endif

// The length of the well-formed UTF-8 sequence at p (of at most n bytes)
// and its character, or 0 for one that is not: cut off, overlong, a
// surrogate, beyond U+10FFFF, or a noncharacter (decoders differ on those).
int utf8Sequence(const unsigned char* p, qsizetype n, char32_t& code)
{
    const unsigned char b = p[0];
    int length = 0;
    char32_t least = 0;
    if (b >= 0xC2 && b <= 0xDF)
        length = 2, code = b & 0x1F, least = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        length = 3, code = b & 0x0F, least = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        length = 4, code = b & 0x07, least = 0x10000;
    if (length == 0 || length > n)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[k] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || (code >= 0xFDD0 && code <= 0xFDEF)
        || (code & 0xFFFE) == 0xFFFE)
        return 0;
    return length;
}

// "&#N;" at out; the end of what was written.
char* putReference(char* out, char32_t code)
{
    char digits[8];
    int k = 0;
    do {
        digits[k++] = char('0' + code % 10);
        code /= 10;
    } while (code);
    *out++ = '&';
    *out++ = '#';
    while (k)
        *out++ = digits[--k];
    *out++ = ';';
    return out;
}

// The document goes to the file in pieces of about this size.
constexpr qsizetype kFlushSize = 1024 * 1024;

} // namespace

bool TReportHTMLWriter::Open(const QString& fileName)
{
    Close();
    file_.setFileName(fileName);
    return file_.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

void TReportHTMLWriter::Close()
{
    if (!file_.isOpen())
        return;
    flush();
    file_.close();
}

void TReportHTMLWriter::flush()
{
    if (file_.isOpen() && buffer_.size() > 0) {
        const qint64 at = file_.pos();
        if (file_.write(buffer_.data(), buffer_.size()) == buffer_.size() && file_.flush()) {
            // A saved document is synced to the disk before it replaces its
            // target; the disk takes each piece while the next is made, so
            // that the save does not wait for all of it at the end.
            ::sync_file_range(file_.handle(), at, buffer_.size(), SYNC_FILE_RANGE_WRITE);
        }
    }
    buffer_.clear();
}

// The page-break count of a line: one for a "</P>", one for a "</TR>",
// one per "<BR>".
static int countedLines(const QString& line)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(line.constData());
    const qsizetype n = line.size();
    bool paragraph = false, row = false;
    int breaks = 0;
    for (qsizetype i = 0; i + 3 < n; ++i) {
        if (p[i] != '<')
            continue;
        if (p[i + 1] == 'B' && p[i + 2] == 'R' && p[i + 3] == '>')
            ++breaks;
        else if (p[i + 1] == '/' && p[i + 2] == 'P' && p[i + 3] == '>')
            paragraph = true;
        else if (i + 4 < n && p[i + 1] == '/' && p[i + 2] == 'T' && p[i + 3] == 'R' && p[i + 4] == '>')
            row = true;
    }
    return breaks + (paragraph ? 1 : 0) + (row ? 1 : 0);
}

void TReportHTMLWriter::appendText(plat::ByteBuffer& out, const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    if (i == n) {
        char* to = out.room(n);
        for (qsizetype k = 0; k < n; ++k)
            to[k] = char(p[k]);
        out.commit(to + n);
        return;
    }
    if (utf8_) {
        out.append(text.toUtf8());
        return;
    }
    bool lossless = true;
    const QByteArray bytes = plat::ansi::encode(text, &lossless);
    out.append(lossless ? bytes : plat::ansi::encode(highAsReferences(text)));
}

void TReportHTMLWriter::appendTextTo(QByteArray& out, const QString& text)
{
    plat::ByteBuffer bytes;
    appendText(bytes, text);
    out.append(bytes.data(), bytes.size());
}

void TReportHTMLWriter::WriteHTMLLine(const QString& line)
{
    lineCount_ += countedLines(line);
    if (!file_.isOpen())
        return;
    appendText(buffer_, line);
    buffer_.append("\r\n", 2);
    if (buffer_.size() >= kFlushSize)
        flush();
}

// A cell line of the tabular table: its tag (in the output's bytes), the
// text, the end tag; counted as WriteHTMLLine counts it.
void TReportHTMLWriter::writeCellLine(const QByteArray& tag, const QString& text)
{
    if (text.contains(QLatin1Char('<')))
        lineCount_ += countedLines(text);
    if (!file_.isOpen())
        return;
    buffer_.append(tag);
    appendText(buffer_, text);
    buffer_.append("</TD>\r\n", 7);
    if (buffer_.size() >= kFlushSize)
        flush();
}

namespace {

// Runs of plain characters stored at once: eight UTF-16 units, or sixteen
// UTF-8 bytes.
#if defined(__SSE2__)
inline int plainRun(const char16_t* p, char* out, bool blanks) { return plainOfEight(p, out, blanks); }
inline int plainRun(const unsigned char* p, char* out, bool blanks)
{
    return plainOfSixteen(reinterpret_cast<const char*>(p), out, blanks);
}
#endif

// A cell's value of n UTF-16 units or UTF-8 bytes escaped at o. The
// escaping itself goes into the writer's cell calls: one call per cell less
// is felt over millions of cells.
template <typename Unit>
[[gnu::always_inline]] inline char* escapeCell(TCellEscaping rules, const Unit* p, qsizetype n, char* o)
{
    constexpr bool bytes = sizeof(Unit) == 1;
    constexpr qsizetype run = bytes ? 16 : 8;
    auto put = [&o](const char* s, size_t length) {
        std::memcpy(o, s, length);
        o += length;
    };
    const bool handleTags = rules.HandleTags;
    const bool onlyNbsp = rules.OnlyNBSP;
    bool ok = true;
    if (n == 0)
        put("&nbsp;", 6);
    for (qsizetype i = 0; i < n && ok; ++i) {
#if defined(__SSE2__)
        // A blank at either end of the text is left to the rules below.
        while (i + run < n && (i > 0 || p[0] != ' ')) {
            const int plain = plainRun(p + i, o, !onlyNbsp);
            o += plain;
            i += plain;
            if (plain < run)
                break;
        }
        if (i >= n)
            break;
#endif
        const auto u = p[i];
        if (u < 0x80) {
            if (kPlainAscii.plain[u]) {
                *o++ = char(u);
                continue;
            }
            switch (u) {
            case '&': put("&amp;", 5); break;
            case '"': put("&quot;", 6); break;
            case '<': put("&lt;", 4); break;
            case '>':
                if (handleTags)
                    ok = false;
                else
                    put("&gt;", 4);
                break;
            case ' ':
                // A browser folds blanks at the ends and in runs.
                if (i == 0 || i == n - 1 || onlyNbsp || p[i + 1] == ' ')
                    put("&nbsp;", 6);
                else
                    *o++ = ' ';
                break;
            default: ok = false;
            }
            continue;
        }
        if constexpr (bytes) {
            char32_t code = 0;
            const int length = utf8Sequence(p + i, n - i, code);
            if (length == 0 || (code == 0xFEFF && i == 0)) {
                ok = false;
                break;
            }
            if (code >= 192 && code <= 255 && !rules.KeepHigh)
                o = putReference(o, code);
            else
                put(reinterpret_cast<const char*>(p + i), size_t(length));
            i += length - 1;
        } else {
            if (u >= 192 && u <= 255) {
                if (!rules.KeepHigh) {
                    o = putReference(o, u);
                } else if (rules.UTF8) {
                    *o++ = char(0xC0 | (u >> 6));
                    *o++ = char(0x80 | (u & 0x3F));
                } else {
                    *o++ = char(u);
                }
                continue;
            }
            if (!rules.UTF8) {
                if (u > 255 && !rules.KeepHigh) {
                    char32_t code = u;
                    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
                        code = QChar::surrogateToUcs4(u, p[++i]);
                    o = putReference(o, code);
                    continue;
                }
                const int byte = plat::ansi::byteOf(u);
                if (byte < 0)
                    ok = false;
                else
                    *o++ = char(byte);
                continue;
            }
            if (u < 0x800) {
                *o++ = char(0xC0 | (u >> 6));
                *o++ = char(0x80 | (u & 0x3F));
            } else if (!QChar::isSurrogate(u)) {
                *o++ = char(0xE0 | (u >> 12));
                *o++ = char(0x80 | ((u >> 6) & 0x3F));
                *o++ = char(0x80 | (u & 0x3F));
            } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                const char32_t code = QChar::surrogateToUcs4(u, p[++i]);
                *o++ = char(0xF0 | (code >> 18));
                *o++ = char(0x80 | ((code >> 12) & 0x3F));
                *o++ = char(0x80 | ((code >> 6) & 0x3F));
                *o++ = char(0x80 | (code & 0x3F));
            } else {
                ok = false;
            }
        }
    }
    return ok ? o : nullptr;
}

} // namespace

inline bool TReportHTMLWriter::closeCell(char* end)
{
    if (!end)
        return false;
    std::memcpy(end, "</TD>\r\n", 7);
    buffer_.commit(end + 7);
    if (buffer_.size() >= kFlushSize)
        flush();
    return true;
}

// A cell line of the tabular table with the value escaped straight into
// the buffer, by the rules of cellText for the document's encoding. A value
// those quick rules do not cover (control characters and line breaks, a
// ">" where the report lets tags through, a character the code page has no
// byte for) leaves the buffer as it was and gives false.
bool TReportHTMLWriter::appendCell(const QByteArray& tag, QStringView text)
{
    char* o = buffer_.room(tag.size() + CellTextRoom(text.size()));
    std::memcpy(o, tag.constData(), size_t(tag.size()));
    const TCellEscaping rules{utf8_, keepHigh_, report_.HandleTags, report_.OnlyNBSP};
    return closeCell(escapeCell(rules, reinterpret_cast<const char16_t*>(text.constData()), text.size(), o + tag.size()));
}

// appendCell for a value in its UTF-8 bytes, as the fetch buffer holds it,
// in a UTF-8 document: the bytes go into the document undecoded, and the
// cell is the one appendCell writes for their text. Bytes that are not
// well-formed UTF-8 and a byte-order mark that opens the value (decoding
// drops it) give false as well, and the caller decodes the value.
bool TReportHTMLWriter::appendCellUTF8(const QByteArray& tag, const char* text, qsizetype n)
{
    if (!utf8_)
        return false;
    char* o = buffer_.room(tag.size() + CellBytesRoom(n));
    std::memcpy(o, tag.constData(), size_t(tag.size()));
    const TCellEscaping rules{utf8_, keepHigh_, report_.HandleTags, report_.OnlyNBSP};
    return closeCell(escapeCell(rules, reinterpret_cast<const unsigned char*>(text), n, o + tag.size()));
}

char* EscapeCellText(TCellEscaping rules, QStringView text, char* out)
{
    return escapeCell(rules, reinterpret_cast<const char16_t*>(text.constData()), text.size(), out);
}

char* EscapeCellBytes(TCellEscaping rules, const char* text, qsizetype length, char* out)
{
    return rules.UTF8 ? escapeCell(rules, reinterpret_cast<const unsigned char*>(text), length, out) : nullptr;
}

// A line of markup only, with the lines it counts for the page breaks.
void TReportHTMLWriter::writeMarkupLine(const char* line, int counted)
{
    lineCount_ += counted;
    if (!file_.isOpen())
        return;
    // Written on every record: the line and its end in one go.
    const size_t length = std::strlen(line);
    char* out = buffer_.room(qsizetype(length) + 2);
    std::memcpy(out, line, length);
    std::memcpy(out + length, "\r\n", 2);
    buffer_.commit(out + length + 2);
    if (buffer_.size() >= kFlushSize)
        flush();
}

QString TReportHTMLWriter::escapedCellText(QStringView text) const
{
    const bool onlyNbsp = report_.OnlyNBSP;
    if (plainText(text, onlyNbsp))
        return text.toString();
    QString encoded = HTMLEncodeW(withoutControls(text), true, onlyNbsp, report_.HandleTags);
    if (report_.HandleTags)
        encoded = keepTablesInside(encoded);
    // The 8-bit rules write every character from 192 up as a reference
    // (unless a charset is named), those outside the code page included.
    return utf8_ || keepHigh_ ? encoded : highAsReferences(encoded);
}
