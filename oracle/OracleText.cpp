#include "OracleText.h"

#include "Ansi.h"
#include "DateTime.h"
#include "Exception.h"
#include "OracleCI.h"

#include <cmath>
#include <mutex>

std::atomic<bool> UTFConversionFailed[2] = {false, false};

namespace {

// Trims like the class library: everything up to and including a blank goes,
// control characters too.
QString trimBlanks(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= ' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

// Characters that continue a bind-variable name.
bool isNameChar(char16_t c)
{
    return c == '#' || c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
           || (c >= 'a' && c <= 'z') || c >= 128;
}

// The closing delimiter of a q-quoted literal that opens with d.
char16_t closingQuoteDelimiter(char16_t d)
{
    switch (d) {
    case '[': return ']';
    case '(': return ')';
    case '{': return '}';
    case '<': return '>';
    default: return d;
    }
}

// Whether a q-quoted literal (q'[...]', also nq'...') opens at t[i], the q: only where a word
// starts, so that a name ending in q before a literal is not taken for one. Gives the delimiter
// that, followed by "'", ends it, and how many characters open it.
bool opensQLiteral(const QString& t, qsizetype i, QString& closing, qsizetype& opening)
{
    const qsizetype n = t.size();
    auto at = [&](qsizetype k) -> char16_t { return k < n ? t[k].unicode() : u'\0'; };
    const char16_t c = at(i);
    if ((c != 'q' && c != 'Q') || at(i + 1) != '\'' || i + 2 >= n || at(i + 2) <= ' ')
        return false;
    qsizetype start = i;
    if (start > 0 && (at(start - 1) == 'n' || at(start - 1) == 'N'))
        --start;
    if (start > 0 && isNameChar(at(start - 1)))
        return false;
    const char16_t d = at(i + 2);
    if (QChar::isHighSurrogate(d) && QChar::isLowSurrogate(at(i + 3)))
        closing = t.mid(i + 2, 2);
    else
        closing = QString(QChar(closingQuoteDelimiter(d)));
    opening = 2 + closing.size(); // q, quote and delimiter
    return true;
}

} // namespace

// ---- SQL text ------------------------------------------------------------------

// One pass over the text, in one of five states. The text gets CR LF appended
// so that a name at the very end is closed like any other.
std::unique_ptr<TStringList> FindVariables(const QString& sql, bool includeRepeats)
{
    enum State { Statement, Name, Literal, QLiteral, BlockComment, LineComment };

    auto result = std::make_unique<TStringList>();
    const QString t = sql + QStringLiteral("\r\n");
    const qsizetype n = t.size();
    auto at = [&](qsizetype i) -> char16_t { return i < n ? t[i].unicode() : u'\0'; };

    State state = Statement;
    char16_t closing = 0;    // Literal: the quote that ends it
    QString qClosing;        // QLiteral: the delimiter that, followed by "'", ends it
    qsizetype colon = 0;     // Name: 1-based position of its colon
    QString name;

    qsizetype i = 0;
    while (i < n) {
        const char16_t c = at(i);
        switch (state) {
        case Statement:
            if (c == ':') {
                colon = i + 1;
                name.clear();
                state = Name;
            } else if (qsizetype opening = 0; opensQLiteral(t, i, qClosing, opening)) {
                i += opening;
                state = QLiteral;
                continue;
            } else if (c == '\'' || c == '"') {
                closing = c;
                state = Literal;
            } else if (c == '/' && at(i + 1) == '*') {
                state = BlockComment;
                ++i; // the asterisk opens, it cannot also close: "/*/" is no comment
            } else if (c == '-' && at(i + 1) == '-') {
                state = LineComment;
                ++i;
            }
            break;
        case Name:
            if (isNameChar(c)) {
                name += QChar(c);
                break;
            }
            {
                const QString upper = UpperCaseWide(name);
                if (!upper.isEmpty()) {
                    bool present = false;
                    if (!includeRepeats) {
                        for (int k = 0; k < result->Count() && !present; ++k)
                            present = result->Strings(k) == upper;
                    }
                    if (!present)
                        result->AddObject(upper, reinterpret_cast<void*>(static_cast<intptr_t>(colon)));
                }
            }
            // The character that ended the name is read again as statement
            // text: it may open a literal or a comment, or be the next colon.
            state = Statement;
            continue;
        case Literal:
            if (c == closing)
                state = Statement;
            break;
        case QLiteral:
            if (t.mid(i, qClosing.size()) == qClosing && at(i + qClosing.size()) == '\'') {
                i += qClosing.size() + 1;
                state = Statement;
                continue;
            }
            break;
        case BlockComment:
            if (c == '*' && at(i + 1) == '/') {
                ++i;
                state = Statement;
            }
            break;
        case LineComment:
            if (c == '\n')
                state = Statement;
            break;
        }
        ++i;
    }
    return result;
}

QString LineBreaksAsSent(const QString& sql)
{
    enum State { Statement, Literal, QLiteral, BlockComment, LineComment };
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    auto at = [&](qsizetype i) -> char16_t { return i < n ? sql[i].unicode() : u'\0'; };
    State state = Statement;
    char16_t closing = 0;
    QString qClosing;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = at(i);
        if (c == '\r' && state != Literal && state != QLiteral) {
            // a line break: CR LF and a lone CR become the LF the server wants
            if (at(i + 1) != '\n')
                out += QLatin1Char('\n');
            if (state == LineComment)
                state = Statement;
            continue;
        }
        switch (state) {
        case Statement:
            if (qsizetype opening = 0; opensQLiteral(sql, i, qClosing, opening)) {
                out += sql.mid(i, opening);
                i += opening - 1;
                state = QLiteral;
                continue;
            }
            if (c == '\'' || c == '"') {
                closing = c;
                state = Literal;
            } else if (c == '/' && at(i + 1) == '*') {
                out += QLatin1Char('/');
                ++i;
                state = BlockComment;
            } else if (c == '-' && at(i + 1) == '-') {
                state = LineComment;
            }
            break;
        case Literal:
            if (c == closing)
                state = Statement;
            break;
        case QLiteral:
            if (sql.mid(i, qClosing.size()) == qClosing && at(i + qClosing.size()) == '\'') {
                out += qClosing + QLatin1Char('\'');
                i += qClosing.size();
                state = Statement;
                continue;
            }
            break;
        case BlockComment:
            if (c == '*' && at(i + 1) == '/') {
                out += QLatin1Char('*');
                ++i;
                state = Statement;
            }
            break;
        case LineComment:
            if (c == '\n')
                state = Statement;
            break;
        }
        out += sql[i];
    }
    return out;
}

int VariablePosition(const TStringList& variables, int index)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(variables.Objects(index)));
}

QString StripSQLComments(const QString& sql, bool keepHints)
{
    enum { Normal, Quoted, Block, Line } state = Normal;
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    const auto at = [&](qsizetype i) { return i < n ? sql.at(i).unicode() : char16_t(0); };
    // What stands on either side of a removed comment must not become one word.
    const auto separate = [&] {
        if (!out.isEmpty() && out.back().unicode() > ' ')
            out += QLatin1Char(' ');
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = at(i), d = at(i + 1);
        switch (state) {
        case Quoted:
            if (c == '\'')
                state = Normal;
            out += QChar(c);
            break;
        case Normal:
            if (c == '\'') {
                state = Quoted;
            } else if ((c == '/' && d == '*') || (c == '-' && d == '-')) {
                if (!(keepHints && at(i + 2) == '+')) {
                    state = c == '/' ? Block : Line;
                    ++i; // the comment's end is sought after its opening
                    break;
                }
            }
            out += QChar(c);
            break;
        case Block:
            if (c == '*' && d == '/') {
                ++i;
                state = Normal;
                separate();
            }
            break;
        case Line:
            if (c == '\r' || c == '\n') {
                if (c == '\r' && d == '\n')
                    ++i;
                state = Normal;
                separate();
            }
            break;
        }
    }
    return trimBlanks(out);
}

// ---- connect strings -----------------------------------------------------------------

void SplitConnectAs(QString& connect, QString& mode)
{
    mode.clear();
    QString upper = UpperCaseWide(connect);
    upper.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const qsizetype p = upper.indexOf(QLatin1String(" AS "));
    if (p < 0)
        return;
    mode = trimBlanks(upper.mid(p + 4));
    connect = trimBlanks(connect.left(p + 1));
}

QString ConnectAsToString(TConnectAsOption option)
{
    switch (option) {
    case caSYSDBA: return QStringLiteral("SYSDBA");
    case caSYSOPER: return QStringLiteral("SYSOPER");
    case caNormal: break;
    }
    return QString();
}

TConnectAsOption StringToConnectAs(const QString& text)
{
    if (text.compare(QLatin1String("SYSOPER"), Qt::CaseInsensitive) == 0)
        return caSYSOPER;
    if (text.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0)
        return caSYSDBA;
    return caNormal;
}

bool ParseConnectString(QString text, QString& user, QString& password, QString& mode,
                        QString& database)
{
    if (text.isEmpty()) {
        text = user;
        if (!password.isEmpty())
            text += QLatin1Char('/') + password;
        if (!database.isEmpty())
            text += QLatin1Char('@') + database;
        if (!mode.isEmpty())
            text += QLatin1String(" as ") + mode;
    }
    const bool externalCredentials = text == QLatin1String("/");

    user.clear();
    password.clear();
    database.clear();
    QString rest = text;
    SplitConnectAs(rest, mode);

    enum Part { UserPart, PasswordPart, DatabasePart } part = UserPart;
    bool quoted = false;
    for (const QChar ch : std::as_const(rest)) {
        if (ch == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && ch == QLatin1Char('/') && part == UserPart) {
            part = PasswordPart;
            continue;
        } else if (!quoted && ch == QLatin1Char('@') && part != DatabasePart) {
            part = DatabasePart;
            continue;
        }
        (part == UserPart ? user : part == PasswordPart ? password : database) += ch;
    }
    if (password.isEmpty() && database.isEmpty() && mode.isEmpty())
        return externalCredentials;
    return true;
}

// ---- client character set -----------------------------------------------------------

namespace {

struct NlsCache {
    std::mutex lock;
    bool read = false;
    QString text;
    bool utf8 = false;
};

NlsCache& nlsCache()
{
    static NlsCache cache;
    return cache;
}

} // namespace

QString GetNLSLang()
{
    static std::once_flag registered;
    std::call_once(registered, [] { AddClientUnloadHandler(ResetNLSLang); });

    NlsCache& c = nlsCache();
    {
        std::lock_guard guard(c.lock);
        if (c.read)
            return c.text;
    }
    // Read without holding the cache lock: the registry lookup takes the
    // client lock, under which an unload clears this cache.
    QString value = QString::fromLocal8Bit(qgetenv("NLS_LANG")).left(1000);
    // Before a client is loaded there is no home of the last discovery to
    // read from; looking for one here would start a discovery of its own.
    if (value.isEmpty() && IsClientLoaded()) {
        const QString key = GetOracleHomeKey();
        if (!key.isEmpty())
            value = ReadRegistryString(TRegRoot::LocalMachine, key, QStringLiteral("NLS_LANG"));
    }
    std::lock_guard guard(c.lock);
    if (!c.read) {
        c.text = UpperCaseWide(value);
        c.utf8 = c.text.contains(QLatin1String("UTF8"));
        c.read = true;
    }
    return c.text;
}

bool IsUTF8Client()
{
    GetNLSLang();
    NlsCache& c = nlsCache();
    std::lock_guard guard(c.lock);
    return c.utf8;
}

void ResetNLSLang()
{
    NlsCache& c = nlsCache();
    std::lock_guard guard(c.lock);
    c.read = false;
    c.text.clear();
    c.utf8 = false;
}

QString ClientStringToWide(const QByteArray& text)
{
    return IsUTF8Client() ? UTF8ToWideString(text) : plat::ansi::decode(text);
}

// ---- UTF-8 -----------------------------------------------------------------------------

namespace {

// Strict decoding (the well-formed sequences of the Unicode standard, table
// 3-7). Returns false at the first byte that does not fit.
constexpr uint16_t kSurrogatePairCharSet = 871;

// pairedHalves: a surrogate pair written as two three-byte sequences is
// taken as the one character it stands for (a half on its own never is).
bool decodeUtf8(const QByteArray& in, QString& out, bool pairedHalves = false)
{
    const auto* s = reinterpret_cast<const unsigned char*>(in.constData());
    const qsizetype n = in.size();
    out.clear();
    out.reserve(n);
    auto cont = [&](qsizetype i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return i < n && s[i] >= lo && s[i] <= hi;
    };
    qsizetype i = 0;
    while (i < n) {
        const unsigned b = s[i];
        if (b < 0x80) {
            out += QChar(char16_t(b));
            i += 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (!cont(i + 1))
                return false;
            out += QChar(char16_t(((b & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else if (pairedHalves && b == 0xED && cont(i + 1, 0xA0, 0xAF) && cont(i + 2) && i + 3 < n
                   && s[i + 3] == 0xED && cont(i + 4, 0xB0, 0xBF) && cont(i + 5)) {
            out += QChar(char16_t(0xD000 | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            out += QChar(char16_t(0xD000 | ((s[i + 4] & 0x3F) << 6) | (s[i + 5] & 0x3F)));
            i += 6;
        } else if (b >= 0xE0 && b <= 0xEF) {
            // E0 must not be overlong; ED must not encode a surrogate half.
            const unsigned lo = b == 0xE0 ? 0xA0 : 0x80;
            const unsigned hi = b == 0xED ? 0x9F : 0xBF;
            if (!cont(i + 1, lo, hi) || !cont(i + 2))
                return false;
            out += QChar(char16_t(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            // F0 must not be overlong; F4 must stay at or below U+10FFFF.
            const unsigned lo = b == 0xF0 ? 0x90 : 0x80;
            const unsigned hi = b == 0xF4 ? 0x8F : 0xBF;
            if (!cont(i + 1, lo, hi) || !cont(i + 2) || !cont(i + 3))
                return false;
            const char32_t cp = ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6)
                                | (s[i + 3] & 0x3F);
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
            i += 4;
        } else {
            return false; // a continuation byte on its own, C0, C1, F5 to FF
        }
    }
    return true;
}

} // namespace

QString UTF8ToWideString(const QByteArray& text) { return UTF8ToWideString(text, 0); }

QString UTF8ToWideString(const QByteArray& text, uint16_t charSetId)
{
    if (text.isEmpty())
        return QString();
    QString out;
    if (decodeUtf8(text, out, charSetId == kSurrogatePairCharSet))
        return out;
    UTFConversionFailed[utfDecode] = true;
    return plat::ansi::decode(text);
}

QByteArray WideStringToUTF8(const QString& text) { return WideStringToUTF8(text, 0); }

QByteArray WideStringToUTF8(const QString& text, uint16_t charSetId)
{
    const bool pairedHalves = charSetId == kSurrogatePairCharSet;
    QByteArray out;
    if (text.isEmpty())
        return out;
    out.reserve(text.size() * 3);
    const qsizetype n = text.size();
    bool lost = false;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
            lost = true;
        }
        if (pairedHalves && c >= 0x10000) {
            for (const char16_t half : {QChar::highSurrogate(c), QChar::lowSurrogate(c)}) {
                out += char(0xE0 | (half >> 12));
                out += char(0x80 | ((half >> 6) & 0x3F));
                out += char(0x80 | (half & 0x3F));
            }
        } else if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    if (lost)
        UTFConversionFailed[utfEncode] = true;
    return out;
}

QString UpperCaseWide(const QString& text)
{
    QString out = text;
    // One detach for the whole text: the scans of statement text call this
    // for every word they look for.
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i];
        if (c < 128) {
            if (c >= 'a' && c <= 'z')
                d[i] = char16_t(c - 'a' + 'A');
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(d[i + 1])) {
            const char32_t up = QChar::toUpper(QChar::surrogateToUcs4(c, d[i + 1]));
            if (QChar::requiresSurrogates(up)) {
                d[i] = QChar::highSurrogate(up);
                d[i + 1] = QChar::lowSurrogate(up);
            }
            ++i;
            continue;
        }
        const char32_t up = QChar::toUpper(char32_t(c));
        if (!QChar::requiresSurrogates(up))
            d[i] = char16_t(up);
    }
    return out;
}

TAnsiCharSet AnsiCharSet(const char* members)
{
    TAnsiCharSet set;
    for (const char* p = members; p && *p; ++p)
        set.set(static_cast<unsigned char>(*p));
    return set;
}

bool CharCodeInSet(uint8_t code, const TCharCodeSet& set)
{
    return ((set[code >> 5] >> (code & 31u)) & 1u) != 0;
}

bool WideCharInSet(QChar c, const TAnsiCharSet& set)
{
    return c.unicode() <= 255 ? set.test(c.unicode()) : set.test(255);
}

// ---- Oracle DATE ---------------------------------------------------------------------------

void DateTimeToOracleDate(TDateTime value, uint8_t* bytes)
{
    // The time is first rounded to the millisecond, as date values are
    // meant (13:45:30 may be stored as 13:45:29.99999...), then the
    // milliseconds are dropped; a time that rounds up to midnight is the
    // start of the next day.
    if (!std::isfinite(value))
        throw EConvertError(QStringLiteral("Date value out of range for an Oracle date"));
    double day = std::trunc(value);
    int64_t ms = std::llround(std::fabs(value - day) * MSecsPerDay);
    if (ms >= int64_t(MSecsPerDay)) {
        ms = 0;
        day += 1;
    }
    // 0001-01-01 is day -693593, 9999-12-31 is day 2958465.
    if (day < -693593.0 || day > 2958465.0)
        throw EConvertError(QStringLiteral("Date value out of range for an Oracle date"));
    int y, m, d;
    DecodeDate(day, y, m, d);
    const int seconds = int(ms / 1000);
    bytes[0] = uint8_t(y / 100 + 100);
    bytes[1] = uint8_t(y % 100 + 100);
    bytes[2] = uint8_t(m);
    bytes[3] = uint8_t(d);
    bytes[4] = uint8_t(seconds / 3600 + 1);
    bytes[5] = uint8_t(seconds / 60 % 60 + 1);
    bytes[6] = uint8_t(seconds % 60 + 1);
}

TOracleDateBytes DateTimeToOracleDate(TDateTime value)
{
    TOracleDateBytes b{};
    DateTimeToOracleDate(value, b.data());
    return b;
}

TDateTime OracleDatePartsToDateTime(int year, int month, int day, int hour, int minute, int second)
{
    TDateTime date = 0;
    if (year <= 0 || !TryEncodeDate(year, month, day, date))
        date = -double(DateDelta);
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, 0, time))
        time = 0;
    return date >= 0 ? date + time : date - time;
}

TDateTime OracleDateToDateTime(const uint8_t* bytes)
{
    const int year = 100 * bytes[0] + bytes[1] - 10100;
    return OracleDatePartsToDateTime(year, bytes[2], bytes[3], bytes[4] - 1, bytes[5] - 1, bytes[6] - 1);
}

TDateTime OracleDateToDateTime(const TOracleDateBytes& bytes) { return OracleDateToDateTime(bytes.data()); }

// ---- small texts -----------------------------------------------------------------------------

QByteArray ByteArrayToString(const Variant& value)
{
    return value.isByteArray() ? value.toBytes() : QByteArray();
}

QString PluralText(int count, const QString& noun)
{
    QString s = QString::number(count) + QLatin1Char(' ') + noun;
    if (count != 1)
        s += QLatin1Char('s');
    return s;
}
