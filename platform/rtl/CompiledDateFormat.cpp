/*
 * Parses a date format once into a flat list of parts and replays that list for each value.
 * compile() runs add(), which calls itself for nested formats, and then numberPieces() gives the
 * fixed texts their indexes in pieces_. walk() decodes a value and hands numbers and texts to a
 * sink; appendText() and shapeOf() differ only in the sink they pass. The digit counts in
 * putNumber(), shapeOf() and partRanges() therefore have to agree.
 */
#include "CompiledDateFormat.h"

#include "FormatSettings.h"
#include "Letters.h"

#include <algorithm>
#include <iterator>

namespace {

// Near the end of s, mid() returns fewer characters and the comparison fails, so callers need not
// check the length.
bool startsWithCI(const QString& s, qsizetype at, QLatin1StringView what)
{
    return s.mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Writes the sign, the leading zeros and the digits at to (at most 32
// units); the units written.
int putNumber(char16_t* to, int value, int digits)
{
    // Days, months and the parts of a time, on every date of a result.
    if (value >= 0 && value < 100 && digits <= 2) {
        // With digits 1, 7 gives "7" and 12 still gives "12"; with digits 2, 7 gives "07".
        if (value < 10 && digits < 2) {
            to[0] = char16_t(u'0' + value);
            return 1;
        }
        to[0] = char16_t(u'0' + value / 10);
        to[1] = char16_t(u'0' + value % 10);
        return 2;
    }
    char16_t reversed[12];
    int n = 0;
    unsigned v = unsigned(value < 0 ? -value : value);
    do {
        reversed[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v);
    int o = 0;
    if (value < 0)
        to[o++] = u'-';
    // Padding counts the digits without the sign: 45 with digits 4 has n = 2 and gets two zeros,
    // "0045".
    for (int i = n; i < digits && o < 20; ++i)
        to[o++] = u'0';
    while (n > 0)
        to[o++] = reversed[--n];
    return o;
}

} // namespace

TCompiledDateFormat TCompiledDateFormat::compile(const QString& format, const TFormatSettings& fs)
{
    TCompiledDateFormat c;
    c.add(format.isEmpty() ? QStringLiteral("c") : format, fs, 0);
    // Numbering waits until the list is complete, because literal() may still lengthen the last
    // literal while add() runs.
    c.numberPieces();
    return c;
}

// Texts of one part lie side by side in pieces_: AM then PM, or the names in list order. walk()
// relies on this when it adds 1 or the name's index to p.piece.
void TCompiledDateFormat::numberPieces()
{
    for (Part& p : parts_) {
        switch (p.kind) {
        case Kind::Literal:
            p.piece = int(pieces_.size());
            pieces_.push_back(p.literal);
            break;
        case Kind::AmPm:
            p.piece = int(pieces_.size());
            pieces_.push_back(p.literal);
            pieces_.push_back(p.pm);
            break;
        case Kind::DayName:
        case Kind::MonthName:
            p.piece = int(pieces_.size());
            pieces_.insert(pieces_.end(), p.names.begin(), p.names.end());
            break;
        default: break;
        }
    }
}

void TCompiledDateFormat::literal(const QString& text)
{
    if (text.isEmpty())
        return;
    // Without the joinFrom_ test, text after a "c" could join the last literal of the time and
    // vanish with it when the value has no time.
    if (parts_.size() > joinFrom_ && parts_.back().kind == Kind::Literal)
        parts_.back().literal += text;
    else
        parts_.push_back({Kind::Literal, 0, false, text});
}

void TCompiledDateFormat::add(const QString& f, const TFormatSettings& fs, int level)
{
    // The outer format is level 0 and the formats it names are level 1; anything named from there
    // adds nothing.
    if (level >= 2)
        return;
    // Both variables belong to this call, so a nested format neither sees nor changes the state of
    // the one around it.
    QChar lastToken = QLatin1Char(' ');
    bool use12Hour = false;
    const qsizetype n = f.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar starter = f.at(i++);
        QChar token = plat::upperAZ(starter);
        // Only letters are remembered, so the colon in "hh:mm" leaves H in place. The minutes are
        // then remembered as N, and a further "mm" is a month again.
        if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
            // "m" right after an hour means minutes ("hh:mm").
            if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                token = QLatin1Char('N');
            lastToken = token;
        }
        // Moves i past the rest of the run and returns its length. The starter has already been
        // taken, hence k = 1.
        const auto count = [&] {
            int k = 1;
            while (i < n && f.at(i) == starter)
                ++i, ++k;
            return k;
        };
        switch (token.unicode()) {
        case 'C': {
            // The length does not matter here, but the call moves i past the run, so "ccc" counts
            // as one specifier.
            count();
            add(fs.ShortDateFormat, fs, level + 1);
            // An index, since later push_backs may move the parts. With a date of 5 parts, the
            // condition is part 5, the blank 6 and a time of 5 parts 7 to 11, so skip becomes 12.
            const size_t condition = parts_.size();
            parts_.push_back({Kind::IfTime});
            // The blank belongs to the time: a part of its own, so that a
            // literal before it is not joined with it.
            parts_.push_back({Kind::Literal, 0, false, QStringLiteral(" ")});
            add(fs.LongTimeFormat, fs, level + 1);
            parts_[condition].skip = parts_.size();
            joinFrom_ = parts_.size();
            break;
        }
        case 'D':
            switch (const int k = count()) {
            case 1:
            case 2: parts_.push_back({Kind::Day, k}); break;
            case 3: parts_.push_back({Kind::DayName, 0, false, {}, {}, fs.ShortDayNames}); break;
            case 4: parts_.push_back({Kind::DayName, 0, false, {}, {}, fs.LongDayNames}); break;
            case 5: add(fs.ShortDateFormat, fs, level + 1); break;
            default: add(fs.LongDateFormat, fs, level + 1); break;
            }
            break;
        // No digits are stored for a year; walk() writes 2 or 4 by the kind. "yyy" counts as four
        // digits.
        case 'Y': parts_.push_back({count() <= 2 ? Kind::Year2 : Kind::Year4}); break;
        case 'M':
            switch (const int k = count()) {
            case 1:
            case 2: parts_.push_back({Kind::Month, k}); break;
            case 3: parts_.push_back({Kind::MonthName, 0, false, {}, {}, fs.ShortMonthNames}); break;
            default: parts_.push_back({Kind::MonthName, 0, false, {}, {}, fs.LongMonthNames}); break;
            }
            break;
        case 'H': {
            const int k = count();
            // The 12-hour clock applies when the next "a" (outside quotes)
            // before another hour starts an AM/PM specifier.
            bool quoted = false;
            // The search starts behind the hour's own letters, which would otherwise end it at
            // once. In "hh 'a' am/pm" the quoted a is passed over and the specifier found.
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
            // A longer run is consumed whole but pads to two digits only, so "hhh" acts as "hh".
            parts_.push_back({Kind::Hour, std::min(k, 2), use12Hour});
            break;
        }
        case 'N': parts_.push_back({Kind::Minute, std::min(count(), 2)}); break;
        case 'S': parts_.push_back({Kind::Second, std::min(count(), 2)}); break;
        case 'Z': parts_.push_back({Kind::Msec, std::min(count(), 3)}); break;
        case 'T': add(count() == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, fs, level + 1); break;
        case 'A': {
            // i already stands behind the letter, so the specifiers are compared from one place
            // back. "aaaa" has to be tried before "aaa", which would match it too and leave an "a"
            // over.
            const qsizetype p = i - 1;
            if (startsWithCI(f, p, QLatin1StringView("am/pm"))) {
                // The letters as written: "am/pm" gives "pm", "AM/PM" "PM".
                parts_.push_back({Kind::AmPm, 0, false, f.mid(p, 2), f.mid(p + 3, 2)});
                i = p + 5;
                // Nothing in this call sets the flag back, so hours further on use the 12-hour
                // clock too, as in "am/pm hh".
                use12Hour = true;
            } else if (startsWithCI(f, p, QLatin1StringView("a/p"))) {
                parts_.push_back({Kind::AmPm, 0, false, f.mid(p, 1), f.mid(p + 2, 1)});
                i = p + 3;
                use12Hour = true;
            } else if (startsWithCI(f, p, QLatin1StringView("ampm"))) {
                parts_.push_back({Kind::AmPm, 0, false, fs.TimeAMString, fs.TimePMString});
                i = p + 4;
                use12Hour = true;
            } else if (startsWithCI(f, p, QLatin1StringView("aaaa"))) {
                parts_.push_back({Kind::DayName, 0, false, {}, {}, fs.LongDayNames});
                i = p + 4;
            } else if (startsWithCI(f, p, QLatin1StringView("aaa"))) {
                parts_.push_back({Kind::DayName, 0, false, {}, {}, fs.ShortDayNames});
                i = p + 3;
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
            // Only the same kind of quote closes the text, so the other kind can stand inside it.
            // Without a closing quote, the rest of the format is literal.
            const qsizetype close = f.indexOf(starter, i);
            const qsizetype end = close < 0 ? n : close;
            literal(f.mid(i, end - i));
            i = close < 0 ? n : close + 1;
            break;
        }
        default: literal(QString(starter)); break;
        }
    }
}

QString TCompiledDateFormat::text(TDateTime value) const
{
    QString out;
    out.reserve(32);
    appendText(value, out);
    return out;
}

// Decodes the value once and sends its parts to out in text order. The sink decides whether they
// are written or counted.
template <class Out>
void TCompiledDateFormat::walk(TDateTime value, Out& out) const
{
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    // Names were taken from the settings when the format was compiled; one
    // out of range is no text.
    const auto name = [&](const Part& p, int index) {
        if (index >= 0 && index < p.names.size())
            out.text(p.names.at(index), p.piece + index);
    };
    for (size_t k = 0; k < parts_.size(); ++k) {
        const Part& p = parts_[k];
        switch (p.kind) {
        case Kind::Literal: out.text(p.literal, p.piece); break;
        case Kind::Day: out.number(day, p.digits); break;
        case Kind::Month: out.number(month, p.digits); break;
        case Kind::Year2: out.number(year % 100, 2); break;
        case Kind::Year4: out.number(year, 4); break;
        case Kind::Hour:
            // Hour 0 becomes 12, 12 stays and 13 becomes 1.
            out.number(p.twelve ? (hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour)) : hour, p.digits);
            break;
        case Kind::Minute: out.number(minute, p.digits); break;
        case Kind::Second: out.number(second, p.digits); break;
        case Kind::Msec: out.number(msec, p.digits); break;
        case Kind::AmPm:
            if (hour >= 12)
                out.text(p.pm, p.piece + 1);
            else
                out.text(p.literal, p.piece);
            break;
        case Kind::DayName: name(p, DayOfWeek(value) - 1); break;
        // A value before 0001-01-01 decodes to month 0, so the index is -1 and no name appears.
        case Kind::MonthName: name(p, month - 1); break;
        case Kind::IfTime:
            // Tests the decoded time, so a fraction that rounds to 0 ms counts as no time. The
            // loop's ++k follows, hence skip - 1: a skip of 12 sets k to 11 and goes on at part
            // 12.
            if (!(hour || minute || second || msec))
                k = p.skip - 1;
            break;
        }
    }
}

void TCompiledDateFormat::appendText(TDateTime value, QString& out) const
{
    // The pieces are put together here and appended at once: an append per
    // piece cost more than the rest of the date's text.
    struct Append {
        explicit Append(QString& to) : out(to) {}
        QString& out;
        char16_t units[96];
        int n = 0;
        void flush()
        {
            out.append(reinterpret_cast<const QChar*>(units), n);
            n = 0;
        }
        void number(int v, int digits)
        {
            // putNumber() may need up to 32 units, so the buffer is emptied once more than 64 of
            // its 96 are in use.
            if (n > int(std::size(units)) - 32)
                flush();
            n += putNumber(units + n, v, digits);
        }
        void text(const QString& t, int)
        {
            // A text that does not fit goes straight to out, after a flush that keeps the earlier
            // units in front of it.
            if (t.size() > qsizetype(std::size(units)) - n) {
                flush();
                out += t;
                return;
            }
            std::copy_n(reinterpret_cast<const char16_t*>(t.constData()), t.size(), units + n);
            n += int(t.size());
        }
    } append(out);
    walk(value, append);
    // Whatever is still in units reaches out only through this last flush.
    append.flush();
}

std::vector<TCompiledDateFormat::PartRange> TCompiledDateFormat::partRanges() const
{
    std::vector<PartRange> ranges;
    for (const Part& p : parts_) {
        switch (p.kind) {
        case Kind::Literal:
            if (!p.literal.isEmpty())
                ranges.push_back({0, 0, p.piece, 1});
            break;
        // Days, months, hours, minutes and seconds take two digits at the
        // most, milliseconds three, and a year before 10000 four; a year 0
        // (before the first day) is written 0000.
        case Kind::Day:
        case Kind::Month:
        case Kind::Hour:
        case Kind::Minute:
        // The stored digits are the minimum: "d" may take 1 or 2 digits, "dd" takes 2.
        case Kind::Second: ranges.push_back({p.digits, 2}); break;
        case Kind::Msec: ranges.push_back({p.digits, 3}); break;
        case Kind::Year2: ranges.push_back({2, 2}); break;
        case Kind::Year4: ranges.push_back({4, 4}); break;
        case Kind::AmPm: ranges.push_back({0, 0, p.piece, 2}); break;
        case Kind::DayName:
        case Kind::MonthName:
            if (!p.names.isEmpty())
                ranges.push_back({0, 0, p.piece, int(p.names.size())});
            break;
        // Whether the time shows depends on the value, so the ranges gathered so far are dropped
        // as well.
        case Kind::IfTime: return {};
        }
    }
    return ranges;
}

void TCompiledDateFormat::shapeOf(TDateTime value, Shape& shape) const
{
    // The caller may pass the same shape again, so the counts start from zero on each call.
    shape.digits = 0;
    shape.minus = 0;
    shape.pieces.clear();
    struct Count {
        Shape& shape;
        void number(int v, int digits)
        {
            // As putNumber writes it.
            int n = 1;
            // Counts digits by dividing: 365, 36, 3 gives n = 3. A 7 with digits 2 counts as 2,
            // because of its leading zero.
            for (unsigned u = unsigned(v < 0 ? -v : v); u >= 10; u /= 10)
                ++n;
            shape.digits += std::max(n, digits);
            shape.minus += v < 0 ? 1 : 0;
        }
        void text(const QString& t, int piece)
        {
            // A piece that occurs twice in the text is listed twice, so that its width is added
            // twice.
            if (!t.isEmpty())
                shape.pieces.push_back(piece);
        }
    } count{shape};
    walk(value, count);
}
