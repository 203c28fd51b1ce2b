#include "DravikCommonHtml.h"

#include "Ansi.h"
#include "DravikCommonText.h"
#include "WideUtils.h"

#include <QList>

#include <algorithm>

namespace {

QByteArray g_charset;
bool g_charsetSet = false;

const char* const kAllowedTags[] = {"B", "I",    "U",    "HR",    "BR", "P",  "PRE", "A",
                                    "FONT", "CODE", "UL", "LI", "TABLE", "TD", "TR", "IMG"};

// Attributes kept per tag; CLASS and TITLE are kept on every tag.
struct TagAttributes {
    const char* tag;
    const char* attrs; // blank-separated, upper case
};
const TagAttributes kAttributes[] = {
    {"A", "HREF NAME TARGET"},
    {"FONT", "COLOR FACE SIZE"},
    {"IMG", "SRC ALT WIDTH HEIGHT BORDER ALIGN HSPACE VSPACE"},
    {"TABLE", "BORDER CELLPADDING CELLSPACING WIDTH ALIGN BGCOLOR"},
    {"TR", "ALIGN VALIGN BGCOLOR"},
    {"TD", "ALIGN VALIGN WIDTH HEIGHT BGCOLOR COLSPAN ROWSPAN NOWRAP"},
    {"P", "ALIGN"},
    {"HR", "WIDTH SIZE ALIGN NOSHADE COLOR"},
    {"BR", "CLEAR"},
    {"UL", "TYPE"},
    {"LI", "TYPE VALUE"},
};

bool attributeAllowed(const QString& tag, const QString& attr)
{
    if (attr == QLatin1String("CLASS") || attr == QLatin1String("TITLE"))
        return true;
    for (const auto& t : kAttributes)
        if (tag == QLatin1String(t.tag))
            return QString::fromLatin1(t.attrs).split(QLatin1Char(' ')).contains(attr);
    return false;
}

// The tag name of the text between "<" and ">" by the recognition rule:
// upper-cased, trimmed, without a leading "/", cut before its first blank and
// then before its first "=".
QString tagNameOf(const QString& inner)
{
    QString s = WTrim(WUpperCase(inner));
    if (s.startsWith(QLatin1Char('/')))
        s.remove(0, 1);
    qsizetype p = s.indexOf(QLatin1Char(' '));
    if (p >= 0)
        s.truncate(p);
    p = s.indexOf(QLatin1Char('='));
    if (p >= 0)
        s.truncate(p);
    return s;
}

// A real tag has its name right after "<" (or "</"): "a < b > c" is
// text that only looks like one, and must not become markup.
bool startsWithName(const QString& inner)
{
    const qsizetype at = inner.startsWith(QLatin1Char('/')) ? 1 : 0;
    if (at >= inner.size())
        return false;
    const char16_t c = inner.at(at).unicode();
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAllowedTag(const QString& name)
{
    for (const char* t : kAllowedTags)
        if (name == QLatin1String(t))
            return true;
    return false;
}

// The code of the numeric character reference whose digits start at j
// (after "&#"), read as an HTML5 parser reads it: hex after "x", decimal
// otherwise, the ";" optional, a code out of range the replacement
// character. j moves past the reference; false when no digit follows.
bool numericReference(const QString& value, qsizetype& j, char32_t& code)
{
    const bool hex = j < value.size() && (value.at(j) == QLatin1Char('x') || value.at(j) == QLatin1Char('X'));
    qsizetype k = hex ? j + 1 : j;
    const int base = hex ? 16 : 10;
    char32_t n = 0;
    bool any = false;
    bool tooBig = false;
    for (; k < value.size(); ++k) {
        const char16_t c = value.at(k).unicode();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        any = true;
        if (!tooBig) {
            n = n * char32_t(base) + char32_t(digit);
            tooBig = n > 0x10FFFF;
        }
    }
    if (!any)
        return false;
    if (k < value.size() && value.at(k) == QLatin1Char(';'))
        ++k;
    j = k;
    code = tooBig || n == 0 || (n >= 0xD800 && n <= 0xDFFF) ? char32_t(QChar::ReplacementCharacter) : n;
    return true;
}

// The text of an attribute value as a browser reads it for its scheme:
// character references decoded (a browser takes a numeric one without its
// ";" too), blanks and control characters dropped, lower-cased.
QString schemeText(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        char32_t c = value.at(i).unicode();
        if (c == '&') {
            qsizetype j = i + 1;
            char32_t code = 0;
            bool ok = false;
            if (j < value.size() && value.at(j) == QLatin1Char('#')) {
                ++j;
                ok = numericReference(value, j, code);
            } else {
                const qsizetype start = j;
                while (j < value.size() && value.at(j).isLetter())
                    ++j;
                const QString name = value.mid(start, j - start).toLower();
                if (name == QLatin1String("colon")) { code = ':'; ok = true; }
                else if (name == QLatin1String("tab")) { code = '\t'; ok = true; }
                else if (name == QLatin1String("newline")) { code = '\n'; ok = true; }
                if (ok && j < value.size() && value.at(j) == QLatin1Char(';'))
                    ++j;
            }
            if (ok) {
                i = j - 1;
                c = code;
            }
        }
        if (c > ' ' && c != 0x7F)
            out += QString::fromUcs4(&c, 1).toLower();
    }
    return out;
}

bool safeAddress(const QString& value)
{
    const QString s = schemeText(value);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return true; // no scheme: a relative address
        if (c == QLatin1Char(':')) {
            const QString scheme = s.left(i);
            return scheme == QLatin1String("http") || scheme == QLatin1String("https")
                || scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto");
        }
    }
    return true;
}

bool isAttrNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char(':');
}

// An allowed tag written again with its safe attributes only; the tag name
// and the attribute names keep the case they were written in.
QString safeTag(const QString& inner, const QString& tagName)
{
    qsizetype i = 0;
    const qsizetype n = inner.size();
    while (i < n && inner.at(i).unicode() <= ' ')
        ++i;
    QString out = QStringLiteral("<");
    if (i < n && inner.at(i) == QLatin1Char('/')) {
        // A closing tag carries no attributes.
        out += QLatin1Char('/');
        ++i;
        return out + inner.mid(i, tagName.size()) + QLatin1Char('>');
    }
    out += inner.mid(i, tagName.size());
    i += tagName.size();
    while (i < n) {
        if (!isAttrNameChar(inner.at(i))) {
            ++i;
            continue;
        }
        const qsizetype nameStart = i;
        while (i < n && isAttrNameChar(inner.at(i)))
            ++i;
        const QString name = inner.mid(nameStart, i - nameStart);
        qsizetype j = i;
        while (j < n && inner.at(j).unicode() <= ' ')
            ++j;
        bool hasValue = false;
        QString value;
        if (j < n && inner.at(j) == QLatin1Char('=')) {
            hasValue = true;
            ++j;
            while (j < n && inner.at(j).unicode() <= ' ')
                ++j;
            if (j < n && (inner.at(j) == QLatin1Char('"') || inner.at(j) == QLatin1Char('\''))) {
                const QChar q = inner.at(j++);
                const qsizetype vs = j;
                while (j < n && inner.at(j) != q)
                    ++j;
                value = inner.mid(vs, j - vs);
                if (j < n)
                    ++j;
            } else {
                const qsizetype vs = j;
                while (j < n && inner.at(j).unicode() > ' ')
                    ++j;
                value = inner.mid(vs, j - vs);
            }
            i = j;
        }
        const QString upper = WUpperCase(name);
        if (!attributeAllowed(tagName, upper))
            continue;
        if ((upper == QLatin1String("HREF") || upper == QLatin1String("SRC")) && !safeAddress(value))
            continue;
        out += QLatin1Char(' ') + name;
        if (hasValue) {
            value.replace(QLatin1Char('"'), QLatin1String("&quot;"));
            out += QLatin1String("=\"") + value + QLatin1Char('"');
        }
    }
    return out + QLatin1Char('>');
}

// The rules of both entry points; HighFrom is the first code treated like
// 192 to 255 (192), and HighTo the last (255 for wide text, no limit for the
// 8-bit entry point).
QString encode(const QString& text, bool displayMode, bool allBlanks, bool allowTags, uint highTo)
{
    const qsizetype n = text.size();
    const bool keepHigh = displayMode && !GetHTMLCharset().isEmpty();
    QList<QString> pieces; // from the last character to the first
    pieces.reserve(n);
    // The character after each position once line feeds are removed.
    QChar next;
    for (qsizetype i = n - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        QString piece;
        if (u == '>' && allowTags) {
            qsizetype lt = i - 1;
            while (lt >= 0 && text.at(lt) != QLatin1Char('<') && text.at(lt) != QLatin1Char('>'))
                --lt;
            if (lt >= 0 && text.at(lt) == QLatin1Char('<')) {
                const QString inner = text.mid(lt + 1, i - lt - 1);
                const QString name = tagNameOf(inner);
                if (isAllowedTag(name) && startsWithName(inner)) {
                    pieces.append(safeTag(inner, name));
                    i = lt;
                    next = QLatin1Char('<');
                    continue;
                }
            }
            piece = QStringLiteral("&gt;");
        } else if (u == '&') {
            piece = QStringLiteral("&amp;");
        } else if (u == '"') {
            piece = QStringLiteral("&quot;");
        } else if (u == '<') {
            piece = QStringLiteral("&lt;");
        } else if (u == '>') {
            piece = QStringLiteral("&gt;");
        } else if (u == '\r' && displayMode) {
            piece = QStringLiteral("<BR>");
        } else if (u == '\n' && displayMode) {
            pieces.append(QString());
            continue; // removed, and not "the next character" of anything
        } else if (u == ' ' && displayMode) {
            const bool nbsp = i == 0 || i == n - 1 || next == QLatin1Char(' ') || allBlanks;
            piece = nbsp ? QStringLiteral("&nbsp;") : QStringLiteral(" ");
        } else if (u >= 192 && u <= highTo) {
            piece = keepHigh ? QString(c) : QStringLiteral("&#%1;").arg(uint(u));
        } else {
            piece = QString(c);
        }
        if (u != '\n')
            next = c;
        pieces.append(piece);
    }
    QString out;
    out.reserve(n + 16);
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it)
        out += *it;
    if (displayMode && WTrim(out).isEmpty())
        out = QStringLiteral("&nbsp;");
    return out;
}

} // namespace

void SetHTMLCharset(const QByteArray& charset)
{
    g_charset = charset;
    g_charsetSet = true;
}

void ClearHTMLCharset()
{
    g_charset.clear();
    g_charsetSet = false;
}

bool HTMLCharsetIsSet() { return g_charsetSet; }

QByteArray GetHTMLCharset() { return g_charsetSet ? RemoveParenthesized(g_charset) : QByteArray(); }

QByteArray GetXMLCharset() { return QByteArray(); }

QString HTMLEncodeW(const QString& text, bool displayMode, bool allBlanksAsNbsp, bool allowTags)
{
    return encode(text, displayMode, allBlanksAsNbsp, allowTags, 255);
}

QByteArray HTMLEncode(const QByteArray& text, bool displayMode, bool allBlanksAsNbsp, bool allowTags)
{
    return plat::ansi::encode(encode(plat::ansi::decode(text), displayMode, allBlanksAsNbsp, allowTags, 0xFFFF));
}
