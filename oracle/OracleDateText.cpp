// A DATE column of a result is shown through this on every row: interpreting
// the two locale formats per value cost more than the fetch itself.

#include "OracleDateText.h"

#include "FormatSettings.h"

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace {

enum class Part { Text, Day, Month, Year2, Year4, Hour, Minute, Second, AmPm };

struct Token {
    Token(Part p, int d, bool twelve = false, QString t = QString(), QString after = QString())
        : part(p), digits(d), twelveHour(twelve), text(std::move(t)), afternoon(std::move(after))
    {
    }
    Part part = Part::Text;
    int digits = 0;
    bool twelveHour = false;
    QString text;      // Text; for AmPm the morning text
    QString afternoon; // AmPm
};

bool startsWithCI(const QString& f, qsizetype p, QLatin1StringView what)
{
    return f.mid(p, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// The tokens of one format with FormatDateTime's rules; false when the format
// uses a specifier this writer leaves to FormatDateTime.
bool compile(const QString& f, const TFormatSettings& fs, std::vector<Token>& out)
{
    QChar lastToken = QLatin1Char(' ');
    bool use12Hour = false;
    const qsizetype n = f.size();
    qsizetype i = 0;
    auto literal = [&](const QString& s) {
        if (!out.empty() && out.back().part == Part::Text)
            out.back().text += s;
        else
            out.push_back(Token{Part::Text, 0, false, s, {}});
    };
    while (i < n) {
        const QChar starter = f.at(i++);
        QChar token = starter.toLatin1() >= 'a' && starter.toLatin1() <= 'z' ? QChar(starter.unicode() - 32) : starter;
        if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
            if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                token = QLatin1Char('N');
            lastToken = token;
        }
        auto count = [&] {
            int c = 1;
            while (i < n && f.at(i) == starter)
                ++i, ++c;
            return c;
        };
        switch (token.unicode()) {
        case 'C': case 'T': case 'Z':
            return false;
        case 'D': {
            const int c = count();
            if (c > 2)
                return false;
            out.push_back(Token{Part::Day, c});
            break;
        }
        case 'Y':
            out.push_back(Token{count() <= 2 ? Part::Year2 : Part::Year4, 0});
            break;
        case 'M': {
            const int c = count();
            if (c > 2)
                return false;
            out.push_back(Token{Part::Month, c});
            break;
        }
        case 'H': {
            const int c = count();
            bool quoted = false;
            for (qsizetype p = i; p < n; ++p) {
                const QChar ch = f.at(p);
                if (ch == QLatin1Char('\'') || ch == QLatin1Char('"'))
                    quoted = !quoted;
                else if (!quoted && (ch == QLatin1Char('h') || ch == QLatin1Char('H')))
                    break;
                else if (!quoted && (ch == QLatin1Char('a') || ch == QLatin1Char('A'))) {
                    if (startsWithCI(f, p, QLatin1StringView("am/pm")) || startsWithCI(f, p, QLatin1StringView("a/p"))
                        || startsWithCI(f, p, QLatin1StringView("ampm")))
                        use12Hour = true;
                    break;
                }
            }
            out.push_back(Token{Part::Hour, std::min(c, 2), use12Hour});
            break;
        }
        case 'N':
            out.push_back(Token{Part::Minute, std::min(count(), 2)});
            break;
        case 'S':
            out.push_back(Token{Part::Second, std::min(count(), 2)});
            break;
        case 'A': {
            const qsizetype p = i - 1;
            if (startsWithCI(f, p, QLatin1StringView("am/pm"))) {
                out.push_back(Token{Part::AmPm, 0, false, f.mid(p, 2), f.mid(p + 3, 2)});
                i = p + 5;
                use12Hour = true;
            } else if (startsWithCI(f, p, QLatin1StringView("a/p"))) {
                out.push_back(Token{Part::AmPm, 0, false, QString(f.at(p)), QString(f.at(p + 2))});
                i = p + 3;
                use12Hour = true;
            } else if (startsWithCI(f, p, QLatin1StringView("ampm"))) {
                out.push_back(Token{Part::AmPm, 0, false, fs.TimeAMString, fs.TimePMString});
                i = p + 4;
                use12Hour = true;
            } else if (startsWithCI(f, p, QLatin1StringView("aaa"))) {
                return false;
            } else {
                literal(QString(starter));
            }
            break;
        }
        case '/':
            if (!fs.DateSeparator.isNull())
                literal(QString(fs.DateSeparator));
            break;
        case ':':
            if (!fs.TimeSeparator.isNull())
                literal(QString(fs.TimeSeparator));
            break;
        case '\'':
        case '"': {
            const qsizetype close = f.indexOf(starter, i);
            const qsizetype end = close < 0 ? n : close;
            literal(f.mid(i, end - i));
            i = close < 0 ? n : close + 1;
            break;
        }
        default:
            literal(QString(starter));
            break;
        }
    }
    return true;
}

struct Plan {
    QString shortDate, longTime, am, pm;
    QChar dateSeparator, timeSeparator;
    bool usable = false;
    std::vector<Token> date, time;
};

void number(QString& out, int v, int digits)
{
    char16_t buf[12];
    int n = 0;
    unsigned u = unsigned(std::abs(v));
    do {
        buf[n++] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        buf[n++] = u'-';
    for (int k = n; k < digits; ++k)
        out += QLatin1Char('0');
    while (n)
        out += QChar(buf[--n]);
}

void write(QString& out, const std::vector<Token>& tokens, int y, int mo, int d, int h, int mi, int s)
{
    for (const Token& t : tokens) {
        switch (t.part) {
        case Part::Text: out += t.text; break;
        case Part::Day: number(out, d, t.digits); break;
        case Part::Month: number(out, mo, t.digits); break;
        case Part::Year2: number(out, y % 100, 2); break;
        case Part::Year4: number(out, y, 4); break;
        case Part::Hour: {
            int hour = h;
            if (t.twelveHour)
                hour = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
            number(out, hour, t.digits);
            break;
        }
        case Part::Minute: number(out, mi, t.digits); break;
        case Part::Second: number(out, s, t.digits); break;
        case Part::AmPm: out += h >= 12 ? t.afternoon : t.text; break;
        }
    }
}

} // namespace

QString FastDateText(TDateTime value)
{
    const bool hasTime = value != std::floor(value);
    const TFormatSettings& fs = FormatSettings();
    // One plan per thread, renewed when the locale's formats change.
    thread_local Plan plan;
    if (plan.shortDate != fs.ShortDateFormat || plan.longTime != fs.LongTimeFormat || plan.am != fs.TimeAMString
        || plan.pm != fs.TimePMString || plan.dateSeparator != fs.DateSeparator
        || plan.timeSeparator != fs.TimeSeparator) {
        plan = Plan{fs.ShortDateFormat, fs.LongTimeFormat, fs.TimeAMString, fs.TimePMString, fs.DateSeparator,
                    fs.TimeSeparator, false, {}, {}};
        plan.usable = !fs.ShortDateFormat.isEmpty() && !fs.LongTimeFormat.isEmpty()
                      && compile(fs.ShortDateFormat, fs, plan.date) && compile(fs.LongTimeFormat, fs, plan.time);
    }
    if (!plan.usable)
        return FormatDateTime(hasTime ? QStringLiteral("ddddd tt") : QStringLiteral("ddddd"), value);
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    QString out;
    out.reserve(24);
    write(out, plan.date, y, mo, d, h, mi, s);
    if (hasTime) {
        out += QLatin1Char(' ');
        write(out, plan.time, y, mo, d, h, mi, s);
    }
    return out;
}
