#include "WideUtils.h"

#include "Ansi.h"
#include "Letters.h"

TAnsiCharSet MakeCharSet(const char* chars)
{
    TAnsiCharSet set;
    for (const char* p = chars; *p; ++p)
        set.set(static_cast<unsigned char>(*p));
    return set;
}

TAnsiCharSet MakeCharSet(std::initializer_list<std::pair<unsigned char, unsigned char>> ranges,
                         const char* chars)
{
    TAnsiCharSet set = MakeCharSet(chars);
    for (const auto& r : ranges)
        for (int c = r.first; c <= r.second; ++c)
            set.set(static_cast<size_t>(c));
    return set;
}

QString WQuotedStr(const QString& text, QChar quote)
{
    QString out;
    out.reserve(text.size() + 2);
    out += quote;
    for (QChar c : text) {
        if (c == quote)
            out += quote;
        out += c;
    }
    out += quote;
    return out;
}

// Character by character, so that the length never changes ("ß" stays):
// positions found in an upper-cased copy are positions in the text.
QString WUpperCase(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = c.toUpper();
    return out;
}

QString WLowerCase(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = c.toLower();
    return out;
}

QByteArray AnsiUpperCase(const QByteArray& text)
{
    QString wide = plat::ansi::decode(text);
    for (qsizetype i = 0; i < wide.size(); ++i) {
        const QChar up = wide.at(i).toUpper();
        // Only a mapping to one character of the code page counts; "ß" or
        // "µ" have none and stay.
        if (up != wide.at(i) && plat::ansi::byteOf(up.unicode()) >= 0)
            wide[i] = up;
    }
    return plat::ansi::encode(wide);
}

QByteArray UpperCaseAZ(const QByteArray& text) { return plat::upperCaseAZ(text); }

QString UpperCaseAZ(const QString& text) { return plat::upperCaseAZ(text); }

namespace {

bool isWide(const Variant& v) { return v.type() == varOleStr || v.type() == varUString; }

QString trimmed(const QString& s, bool left, bool right)
{
    qsizetype b = 0, e = s.size();
    if (left)
        while (b < e && s.at(b).unicode() <= ' ')
            ++b;
    if (right)
        while (e > b && s.at(e - 1).unicode() <= ' ')
            --e;
    return s.mid(b, e - b);
}

QByteArray trimmedBytes(const QByteArray& s, bool left, bool right)
{
    qsizetype b = 0, e = s.size();
    if (left)
        while (b < e && static_cast<unsigned char>(s.at(b)) <= ' ')
            ++b;
    if (right)
        while (e > b && static_cast<unsigned char>(s.at(e - 1)) <= ' ')
            --e;
    return s.mid(b, e - b);
}

Variant varTrimmed(const Variant& v, bool left, bool right)
{
    if (isWide(v))
        return Variant(trimmed(v.toString(), left, right));
    return Variant::fromAnsi(trimmedBytes(v.toAnsi(), left, right));
}

} // namespace

Variant VarUpperCase(const Variant& value)
{
    if (isWide(value))
        return Variant(WUpperCase(value.toString()));
    return Variant(plat::ansi::decode(AnsiUpperCase(value.toAnsi())));
}

Variant VarTrim(const Variant& value) { return varTrimmed(value, true, true); }
Variant VarTrimLeft(const Variant& value) { return varTrimmed(value, true, false); }
Variant VarTrimRight(const Variant& value) { return varTrimmed(value, false, true); }

bool WCharInSet(QChar ch, const TAnsiCharSet& set)
{
    const char16_t c = ch.unicode();
    return c <= 255 ? set.test(c) : set.test(255);
}

void WPadToLength(QString& text, int count)
{
    if (count < 0)
        count = 0;
    if (text.size() > count)
        text.truncate(count);
    else
        text += QString(count - text.size(), QLatin1Char(' '));
}

QString WTrim(const QString& text) { return trimmed(text, true, true); }
QString WTrimLeft(const QString& text) { return trimmed(text, true, false); }
QString WTrimRight(const QString& text) { return trimmed(text, false, true); }
QByteArray AnsiTrim(const QByteArray& text) { return trimmedBytes(text, true, true); }
QByteArray AnsiTrimLeft(const QByteArray& text) { return trimmedBytes(text, true, false); }
QByteArray AnsiTrimRight(const QByteArray& text) { return trimmedBytes(text, false, true); }
