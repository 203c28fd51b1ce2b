/*
 * Scans and rewrites SQL text, names and lists character by character, without parsing the SQL.
 * For keyword searches BlankComments removes comments at unchanged positions, and
 * NormalizeSourceLine or FindWord then sets words apart with blanks, so that a plain substring
 * search hits whole words only. Where a function has an 8-bit and a wide form, one form converts
 * through the ANSI code page and calls the other. Nothing is remembered between calls; AddListItem
 * depends on the format settings through GetListSeparator.
 */
#include "DravikCommonText.h"

#include "Ansi.h"
#include "FormatSettings.h"
#include "WideUtils.h"

namespace {

// These characters survive blanking, which keeps the line structure; a tab in a comment becomes a
// blank.
bool isCrLfBlank(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(' '); }

// "#$0-9A-Z_a-z": the word characters of WideReplace (no codes from 128 up).
bool isNarrowWordChar(QChar ch)
{
    const char16_t c = ch.unicode();
    return c == '#' || c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
        || (c >= 'a' && c <= 'z');
}

} // namespace

// One pass with a state. Each state looks only for its own end, so a quote inside a comment and
// "--" inside a literal have no effect. Decisions read the unchanged text and only the copy is
// written: "a--b" becomes "a" and three blanks.
QString BlankComments(const QString& text, bool BlankLiterals)
{
    enum { Normal, Literal, Block, Line } state = Normal;
    QString out = text;
    const qsizetype n = text.size();
    qsizetype literalStart = 0;
    auto blank = [&](qsizetype i) {
        if (!isCrLfBlank(out.at(i)))
            out[i] = QLatin1Char(' ');
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        switch (state) {
        case Literal:
            if (c == QLatin1Char('\'')) {
                // Blanked only at the closing quote, because until then the literal may turn out
                // to have no end. A doubled quote closes one literal and opens the next at once,
                // which gives the same result.
                if (BlankLiterals)
                    for (qsizetype k = literalStart; k <= i; ++k)
                        blank(k);
                state = Normal;
            }
            ++i;
            break;
        case Normal:
            if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                // The star is scanned again in the block state, so that
                // "/*/" is a complete comment.
                state = Block;
                blank(i);
            } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                state = Line;
                // Blanks the first dash only; the second is blanked as part of the line comment.
                blank(i);
            } else if (c == QLatin1Char('\'')) {
                state = Literal;
                literalStart = i;
            }
            ++i;
            break;
        case Block:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                blank(i);
                blank(i + 1);
                state = Normal;
                i += 2;
            } else {
                blank(i);
                ++i;
            }
            break;
        case Line:
            // A CR without LF does not end the comment, but it is kept like the other line break
            // characters.
            if (c == QLatin1Char('\r') && next == QLatin1Char('\n')) {
                state = Normal;
                i += 2;
            } else if (c == QLatin1Char('\n')) {
                state = Normal;
                ++i;
            } else {
                blank(i);
                ++i;
            }
            break;
        }
    }
    return out;
}

QString CompressWhiteSpace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Null means outside quotes. Inside, everything is copied until the same quote character
    // returns, so an apostrophe within a double-quoted name ends nothing.
    QChar quote;
    bool inRun = false;
    for (QChar c : text) {
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // The first white space of a run writes the blank, the rest nothing; with an empty
            // result so far the run is at the start and is dropped.
            if (!inRun && !out.isEmpty())
                out += QLatin1Char(' ');
            inRun = true;
            continue;
        }
        inRun = false;
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            quote = c;
        out += c;
    }
    if (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

QString FirstLine(const QString& text)
{
    const qsizetype p = text.indexOf(QLatin1Char('\n'));
    return p < 0 ? text : text.left(p + 1);
}

bool IsIdentChar(QChar ch, const QString& extra)
{
    const char16_t c = ch.unicode();
    if (c >= 128 || isNarrowWordChar(ch))
        return true;
    return !extra.isEmpty() && extra.contains(ch);
}

// The blank in front and those at the end let the first and last word match " WORD " too. "a(b)"
// gives " a b" and three blanks. Positions in the result are not those of the line, since runs
// shrink.
QString NormalizeSourceLine(const QString& line)
{
    QString out(QLatin1Char(' '));
    out.reserve(line.size() + 3);
    for (QChar c : line) {
        if (IsIdentChar(c, QStringLiteral(".\"%")))
            out += c;
        else if (!out.endsWith(QLatin1Char(' ')))
            out += QLatin1Char(' ');
    }
    out += QLatin1String("  ");
    return out;
}

QByteArray NormalizeSourceLine(const QByteArray& line)
{
    return plat::ansi::encode(NormalizeSourceLine(plat::ansi::decode(line)));
}

int FindWord(const QString& word, const QString& text, int start)
{
    // With one blank in front, index i in padded is the 1-based position i in the text.
    QString padded = QLatin1Char(' ') + WUpperCase(text) + QLatin1Char(' ');
    // Blanks all before start and every character that is no identifier character, the dot
    // included. "x.as" therefore contains the word AS, while a search word with a dot in it is
    // never found.
    for (qsizetype i = 1; i + 1 < padded.size(); ++i)
        if (i < start || !IsIdentChar(padded.at(i)))
            padded[i] = QLatin1Char(' ');
    const qsizetype p = padded.indexOf(QLatin1Char(' ') + WUpperCase(word) + QLatin1Char(' '));
    // p is the blank before the word, so p + 1 is its 1-based position: AS in "x as y" has p = 2
    // and gives 3.
    return p < 0 ? 0 : int(p + 1);
}

QString WideReplace(const QString& text, const QString& oldText, const QString& newText,
                    bool wholeWord, int flags)
{
    // An empty search text would match at every position without moving on, and replacing all
    // would never end.
    if (oldText.isEmpty())
        return text;
    const bool ignoreCase = flags & wrIgnoreCase;
    // Positions found in the upper-cased copy are used on the text itself, which needs WUpperCase
    // to keep the length.
    const QString hay = ignoreCase ? WUpperCase(text) : text;
    const QString needle = ignoreCase ? WUpperCase(oldText) : oldText;
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype p = hay.indexOf(needle, from);
        if (p < 0)
            break;
        const qsizetype end = p + needle.size();
        bool counts = true;
        if (wholeWord) {
            if (p > 0 && isNarrowWordChar(text.at(p - 1)))
                counts = false;
            if (end < text.size() && isNarrowWordChar(text.at(end)))
                counts = false;
        }
        out += text.mid(from, p - from);
        // A hit inside a longer word is copied as it is and does not use up the single
        // replacement: EMP to X in "EMP_ID EMP" gives "EMP_ID X" with whole words.
        if (!counts) {
            out += text.mid(p, needle.size());
            from = end;
            continue;
        }
        out += newText;
        from = end;
        if (!(flags & wrReplaceAll))
            break;
    }
    out += text.mid(from);
    return out;
}

bool ContainsQuotedName(const QString& name, const QString& list)
{
    // The quotes are part of the search, so EMP is not found in a list that holds only "EMPLOYEE".
    return WUpperCase(list).contains(QLatin1Char('"') + WUpperCase(name) + QLatin1Char('"'));
}

QByteArray StripBlanksUpper(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            out += c;
    return UpperCaseAZ(out);
}

QString StripBlanksUpperW(const QString& text)
{
    return plat::ansi::decode(StripBlanksUpper(plat::ansi::encode(text)));
}

QString RemoveCR(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char('\r'));
    return out;
}

QString CRToCRLF(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text.at(i);
        if (text.at(i) == QLatin1Char('\r') && (i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('\n')))
            out += QLatin1Char('\n');
    }
    return out;
}

QString UnquoteW(const QString& text)
{
    if (text.isEmpty() || (text.at(0) != QLatin1Char('"') && text.at(0) != QLatin1Char('\'')))
        return text;
    const QChar q = text.at(0);
    QString out;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text.at(i) == q) {
            // Two quotes in a row give one and the scan goes on; a single one ends the text.
            // Without a closing quote the whole rest is taken.
            if (i + 1 < text.size() && text.at(i + 1) == q) {
                out += q;
                ++i;
                continue;
            }
            break;
        }
        out += text.at(i);
    }
    return out;
}

QByteArray DateToSQL(TDateTime value)
{
    // Zero counts as "no date", so day zero at midnight cannot be written as a date.
    if (value == 0)
        return QByteArrayLiteral("null");
    // Minutes are "nn" for FormatDateTime but "mi" for Oracle; the two masks must describe the
    // same layout.
    if (TimeOf(value) != 0)
        return "to_date('" + plat::ansi::encode(FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn:ss"), value))
             + "', 'dd-mm-yyyy hh24:mi:ss')";
    return "to_date('" + plat::ansi::encode(FormatDateTime(QStringLiteral("dd-mm-yyyy"), value))
         + "', 'dd-mm-yyyy')";
}

// Example: "a*bc" on "abbc" first tries "bc" at index 1 and fails at the second "b"; the star then
// takes one character and "bc" matches from index 2.
bool MatchesWildcard(const QString& pattern, const QString& text)
{
    // Greedy with one backtrack point: the last "*" seen takes one more
    // character whenever the rest fails, which tries the rest of the pattern
    // at every later position of the text.
    qsizetype p = 0, t = 0, star = -1, mark = 0;
    const qsizetype pn = pattern.size(), tn = text.size();
    while (t < tn) {
        if (p < pn && pattern.at(p) == QLatin1Char('*')) {
            star = p++;
            mark = t;
        } else if (p < pn && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == text.at(t))) {
            ++p;
            ++t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest, so "a*" matches "a".
    while (p < pn && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pn;
}

QString NameToCaption(const QString& identifier, bool blanks)
{
    QString out = identifier;
    const qsizetype n = identifier.size();
    for (qsizetype i = 0; i < n; ++i) {
        const bool wordStart = i == 0 || identifier.at(i - 1) == QLatin1Char('_');
        // A word of one letter is not capitalized and keeps the underscore before it: TYPE_A gives
        // Type_a, also with blanks.
        const bool hasNext = i + 1 < n && identifier.at(i + 1) != QLatin1Char('_');
        if (wordStart && hasNext) {
            out[i] = identifier.at(i).toUpper();
            if (blanks && i > 0)
                out[i - 1] = QLatin1Char(' ');
        } else {
            out[i] = identifier.at(i).toLower();
        }
    }
    return out;
}

QByteArray XMLName(const QByteArray& text)
{
    QString wide = plat::ansi::decode(text);
    // One underscore per character, so the length stays, but different names can become equal: "a
    // b" and "a-b" both give "a_b".
    static const QString bad = QStringLiteral(" #$()*+,-/:<=>@|");
    for (QChar& c : wide)
        if (bad.contains(c))
            c = QLatin1Char('_');
    return plat::ansi::encode(wide);
}

QChar GetListSeparator()
{
    return FormatSettings().DecimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
}

void AddListItem(const QString& item, QString& list, bool blankAfterSeparator, bool skipEmpty)
{
    if (skipEmpty && item.isEmpty())
        return;
    if (list.isEmpty()) {
        // An empty first item is held as one blank, so that the list is not empty and the next
        // item gets its separator. The blank goes again below: "" and then "b" gives " ,b" and
        // finally ",b".
        list = item.isEmpty() ? QStringLiteral(" ") : item;
        return;
    }
    list += GetListSeparator();
    if (blankAfterSeparator)
        list += QLatin1Char(' ');
    list += item;
    if (list.startsWith(QLatin1Char(' ')))
        list.remove(0, 1);
}

bool IsAnsiText(const QString& text) { return plat::ansi::fits(text); }

QByteArray WideToAnsiOrUTF8(const QString& text)
{
    if (IsAnsiText(text))
        return plat::ansi::encode(text);
    // The three bytes in front let a reader tell UTF-8 from ANSI text.
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

QByteArray RemoveParenthesized(const QByteArray& text)
{
    QByteArray s = text;
    // For "utf-8 (Unicode)" open is 6 and close 14, so 10 characters from index 5 are cut. The
    // character before "(" goes whatever it is.
    const qsizetype open = s.indexOf('(');
    const qsizetype close = s.indexOf(')');
    // A "(" in the first place has no character before it: nothing is cut.
    if (open > 0 && close > open)
        s.remove(open - 1, close - open + 2);
    return AnsiTrim(s);
}
