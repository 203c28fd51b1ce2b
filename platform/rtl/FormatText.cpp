// Date and number formatting with the class library's format strings, and the
// parsing of dates typed by users. The rules follow the class library closely
// because saved reports and language files carry these format strings.
#include "FormatSettings.h"

#include "CompiledDateFormat.h"
#include "Exception.h"
#include "Letters.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// FormatDateTime

QString FormatDateTime(const QString& format, TDateTime value)
{
    return FormatDateTime(format, value, FormatSettings());
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs)
{
    // The format is compiled anew on each call, with the settings given here.
    return TCompiledDateFormat::compile(format, fs).text(value);
}

// These shortcuts differ only in the specifier they pass on, so their layout comes entirely from
// the settings.
QString DateTimeToStr(TDateTime value) { return FormatDateTime(QStringLiteral("c"), value); }
QString DateToStr(TDateTime value) { return FormatDateTime(QStringLiteral("ddddd"), value); }
QString TimeToStr(TDateTime value) { return FormatDateTime(QStringLiteral("tt"), value); }

QString DateTimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(QStringLiteral("c"), value, fs); }
QString DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(QStringLiteral("ddddd"), value, fs); }
QString TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(QStringLiteral("tt"), value, fs); }

// ---------------------------------------------------------------------------
// Parsing dates and times

namespace {

// Tells which of the typed numbers is the month, the day and the year.
enum class DateOrder { MDY, DMY, YMD };

// The first year, month or day letter of the format decides: "dd.mm.yyyy" is DMY at its first
// letter. Case is ignored because the default formats write the month as "M" and the converted
// ones as "m". A format with none of the letters counts as MDY.
DateOrder dateOrder(const QString& shortDateFormat)
{
    for (QChar c : shortDateFormat) {
        switch (plat::upperAZ(c).unicode()) {
        case 'Y': case 'E': return DateOrder::YMD;
        case 'M': return DateOrder::MDY;
        case 'D': return DateOrder::DMY;
        default: break;
        }
    }
    return DateOrder::MDY;
}

// A cursor over the typed text. Each reading method skips blanks first and moves past a token only
// when it matches, so callers can try one alternative after another. The text is held by reference
// and must outlive the scanner.
class Scanner {
public:
    explicit Scanner(const QString& s) : s_(s) {}

    void blanks()
    {
        while (pos_ < s_.size() && s_.at(pos_).isSpace())
            ++pos_;
    }
    bool atEnd()
    {
        blanks();
        return pos_ >= s_.size();
    }
    bool number(int& value, int& digits)
    {
        blanks();
        qsizetype p = pos_;
        int64_t v = 0;
        // Stopping after nine digits keeps the value within an int. The rest of a longer run stays
        // unread and has to fit whatever the caller expects next.
        while (p < s_.size() && s_.at(p) >= QLatin1Char('0') && s_.at(p) <= QLatin1Char('9') && p - pos_ < 9)
            v = v * 10 + (s_.at(p++).unicode() - '0');
        // The length counts leading zeros, so "05" gives value 5 and length 2; expandYear and the
        // milliseconds depend on it. Without a digit, the value stays as it was.
        digits = int(p - pos_);
        if (digits == 0)
            return false;
        pos_ = p;
        value = int(v);
        return true;
    }
    bool ch(QChar c)
    {
        blanks();
        if (pos_ < s_.size() && s_.at(pos_) == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool word(const QString& w)
    {
        blanks();
        // An empty word must not match, or a locale without AM/PM texts would find its AM marker
        // in front of any text.
        if (w.isEmpty() || s_.mid(pos_, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        pos_ += w.size();
        return true;
    }
    qsizetype pos() const { return pos_; }
    void setPos(qsizetype p) { pos_ = p; }

private:
    const QString& s_;
    qsizetype pos_ = 0;
};

// The number of digits typed decides, not the value: "0050" stays the year 50, while "50" is moved
// into a century. With a window of zero or less that is the current century.
int expandYear(int year, int digits, const TFormatSettings& fs)
{
    if (digits > 2 || fs.TwoDigitYearCenturyWindow <= 0)
        return digits > 2 ? year : year + QDate::currentDate().year() / 100 * 100;
    // The class library's window: a two-digit year lands within the
    // window's span of years that ends "window" years before now.
    const int pivot = QDate::currentDate().year() - fs.TwoDigitYearCenturyWindow;
    // The pivot is the first year of the 100-year span. With 2025 as the current year and a window
    // of 50 it is 1975: 80 becomes 1980, while 30 first becomes 1930, lies before the pivot and
    // moves on to 2030.
    int y = year + pivot / 100 * 100;
    if (y < pivot)
        y += 100;
    return y;
}

// Reads two or three numbers and leaves the scanner behind them, so the caller decides what may
// follow. No month or day range is checked here; the result of TryEncodeDate is passed on.
bool scanDate(Scanner& sc, const TFormatSettings& fs, TDateTime& date)
{
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    if (!sc.number(n1, l1) || !sc.ch(fs.DateSeparator) || !sc.number(n2, l2))
        return false;
    const bool three = sc.ch(fs.DateSeparator);
    // Once a second separator has been read, a third number must follow: "3/4/" is not a date.
    if (three && !sc.number(n3, l3))
        return false;
    DateOrder order = dateOrder(fs.ShortDateFormat);
    int y, m, d;
    if (!three) {
        y = QDate::currentDate().year();
        // Without a year, the year-first order reads month then day, like MDY, so "3/4" is the
        // fourth of March in both.
        if (order == DateOrder::DMY)
            d = n1, m = n2;
        else
            m = n1, d = n2;
    } else {
        // A four-digit first number can only be a year.
        if (l1 > 2 && order != DateOrder::YMD)
            order = DateOrder::YMD;
        // With the M/d/yyyy order, "2024/3/5" arrives here as YMD and is read as 5 March 2024.
        switch (order) {
        case DateOrder::MDY: m = n1, d = n2, y = expandYear(n3, l3, fs); break;
        case DateOrder::DMY: d = n1, m = n2, y = expandYear(n3, l3, fs); break;
        default: y = expandYear(n1, l1, fs), m = n2, d = n3; break;
        }
    }
    return TryEncodeDate(y, m, d, date);
}

// Sets the hours to add for the half of the day. Without a marker baseHour is left alone, which
// scanTime relies on to tell "none" from AM.
bool scanAmPm(Scanner& sc, const TFormatSettings& fs, int& baseHour)
{
    if (sc.word(fs.TimeAMString) || sc.word(QStringLiteral("AM")))
        baseHour = 0;
    else if (sc.word(fs.TimePMString) || sc.word(QStringLiteral("PM")))
        baseHour = 12;
    else
        return false;
    return true;
}

bool scanTime(Scanner& sc, const TFormatSettings& fs, TDateTime& time)
{
    auto timeSep = [&] { return sc.ch(fs.TimeSeparator) || sc.ch(QLatin1Char(':')); };
    // -1 stands for no marker seen. The marker is tried before the hour and, failing that, after
    // the time, so "PM 5:30" and "5:30 PM" are the same.
    int baseHour = -1;
    scanAmPm(sc, fs, baseHour);
    int h, n = 0, s = 0, z = 0, len;
    if (!sc.number(h, len))
        return false;
    bool hasMinutes = false;
    if (timeSep()) {
        if (!sc.number(n, len))
            return false;
        hasMinutes = true;
        if (timeSep()) {
            if (!sc.number(s, len))
                return false;
            if (sc.ch(fs.DecimalSeparator) || sc.ch(QLatin1Char('.'))) {
                // The fraction is read as a whole number, so its length gives its weight: ".5" is
                // 500 ms, ".25" is 250 and ".007" is 7. More than three digits are refused.
                if (!sc.number(z, len) || len > 3)
                    return false;
                z *= len == 1 ? 100 : len == 2 ? 10 : 1;
            }
        }
    }
    if (baseHour < 0)
        scanAmPm(sc, fs, baseHour);
    // A lone number is no time; "5 PM" is.
    if (!hasMinutes && baseHour < 0)
        return false;
    // With a marker the hour must be 1 to 12, and 12 counts as 0 before the half day is added: 12
    // AM gives 0, 12 PM gives 12 and 5 PM gives 17.
    if (baseHour >= 0) {
        if (h == 0 || h > 12)
            return false;
        h = (h == 12 ? 0 : h) + baseHour;
    }
    return TryEncodeTime(h, n, s, z, time);
}

// For a date below zero the time of day goes on with the date's sign: -2 and 0.25 combine to
// -2.25, so the whole part stays the date and the fraction's size stays the time.
TDateTime combine(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

bool parseIso(const QString& text, TDateTime& value)
{
    // Built once and anchored at both ends, so other text around the date makes it fail. Groups 1
    // to 3 hold the date and 4 to 7 the optional time.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:(?:T|\\s+)(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:[.,](\\d{1,3}))?)?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    TDateTime date, time = 0;
    if (!TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), date))
        return false;
    // Seconds that were not typed are captured as an empty string, which toInt turns into 0.
    if (m.hasCaptured(4)) {
        QString ms = m.captured(7);
        // Padding with zeros and cutting to three digits scales the fraction: "5" becomes "500"
        // and "25" becomes "250".
        const int z = ms.isEmpty() ? 0 : (ms + QStringLiteral("00")).left(3).toInt();
        if (!TryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), z, time))
            return false;
    }
    value = combine(date, time);
    return true;
}

} // namespace

// Tries the ISO form, then a date with an optional time, then a time alone. The order matters when
// the date and time separators are the same character: text that reads as a valid date is taken as
// one.
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    if (parseIso(text, value))
        return true;
    Scanner sc(text);
    TDateTime date = 0, time = 0;
    if (scanDate(sc, fs, date)) {
        if (sc.atEnd() || (scanTime(sc, fs, time) && sc.atEnd())) {
            value = combine(date, time);
            return true;
        }
    }
    // Starts over from the beginning of the text with a new scanner, whatever the date attempt has
    // consumed.
    return TryStrToTime(text, value, fs);
}

bool TryStrToDateTime(const QString& text, TDateTime& value) { return TryStrToDateTime(text, value, FormatSettings()); }

TDateTime StrToDateTime(const QString& text)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return v;
}

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    TDateTime v;
    // An ISO text with a time other than midnight is not accepted as a date. The result goes to a
    // local first, because parseIso may succeed and still be turned down here.
    if (parseIso(text, v) && v == std::trunc(v)) {
        value = v;
        return true;
    }
    Scanner sc(text);
    TDateTime date = 0;
    // Only blanks may follow the date, so a date with a time after it fails.
    if (!scanDate(sc, fs, date) || !sc.atEnd())
        return false;
    value = date;
    return true;
}

bool TryStrToDate(const QString& text, TDateTime& value) { return TryStrToDate(text, value, FormatSettings()); }

TDateTime StrToDate(const QString& text)
{
    TDateTime v = 0;
    if (!TryStrToDate(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return v;
}

// The ISO date form is not tried here. TryStrToDateTime uses this as its last attempt, so calling
// back to it would never end.
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    Scanner sc(text);
    TDateTime time = 0;
    if (!scanTime(sc, fs, time) || !sc.atEnd())
        return false;
    value = time;
    return true;
}

bool TryStrToTime(const QString& text, TDateTime& value) { return TryStrToTime(text, value, FormatSettings()); }

TDateTime StrToTime(const QString& text)
{
    TDateTime v = 0;
    if (!TryStrToTime(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return v;
}

// ---------------------------------------------------------------------------
// FormatFloat

namespace {

// A magnitude as significant decimal digits: value = 0.digits * 10^exponent.
// No digits means zero.
struct Decimal {
    // 1234.5 is "12345" with exponent 4, and 0.00125 is "125" with exponent -2. The functions
    // below keep the digits free of trailing zeros and zero at exponent 0, so an empty array is a
    // sufficient test for zero.
    QByteArray digits;
    int exponent = 0;
};

// The digits of |value| at 15 significant digits (what a double holds
// reliably), trailing zeros dropped.
Decimal significantDigits(double value)
{
    // The sign is dropped here and FormatFloat puts it back. The value must be finite: infinity
    // and NaN have no exponent part to search for, and FormatFloat returns before this for both.
    Decimal d;
    value = std::fabs(value);
    if (value == 0)
        return d;
    // Fixed precision: the same correctly rounded digits as
    // "%.14e", without the cost of the printf machinery, which dominates
    // when every cell of a large sheet is formatted.
    char buf[40];
    const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14).ptr;
    const char* e = std::find(static_cast<const char*>(buf), end, 'e');
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
    // The text has one digit before the point and Decimal has none, hence the extra one: 12.5 is
    // written as 1.25e+01 and gets exponent 2.
    d.exponent = exponent + 1;
    d.digits = QByteArray(buf, 1) + QByteArray(buf + 2, int(e - buf - 2));
    while (!d.digits.isEmpty() && d.digits.endsWith('0'))
        d.digits.chop(1);
    if (d.digits.isEmpty())
        d.exponent = 0;
    return d;
}

// The 15 digits rounded half away from zero to keep "keep" digits counted
// from the first one. Rounding the 15-digit text, not the binary value, is
// why 1.005 shows as "1.01" with "0.00".
Decimal roundDigits(Decimal d, int keep)
{
    if (keep < d.digits.size()) {
        // The value lies more than one place below the last kept one, so it cannot round up:
        // 0.0001 with two decimals has exponent -3 and keeps -1 digits.
        if (keep < 0) {
            d.digits.clear();
        } else {
            const bool up = d.digits.at(keep) >= '5';
            d.digits.truncate(keep);
            if (up) {
                // The carry turns nines into zeros until a digit can take it. If none can, a new
                // leading 1 raises the exponent: 9.99 kept to two digits becomes "100" with
                // exponent 2, which is 10. With nothing kept the same branch applies, so 0.005 at
                // two decimals becomes 0.01.
                int i = keep - 1;
                while (i >= 0 && d.digits.at(i) == '9')
                    d.digits[i--] = '0';
                if (i >= 0)
                    d.digits[i] = char(d.digits.at(i) + 1);
                else {
                    d.digits.prepend('1');
                    ++d.exponent;
                }
            }
        }
    }
    while (!d.digits.isEmpty() && d.digits.endsWith('0'))
        d.digits.chop(1);
    if (d.digits.isEmpty())
        d.exponent = 0;
    return d;
}

// Returns one to three sections, so the first can be read without a check. A semicolon inside
// quotes does not split, and after two splits further ones are ordinary text. Quotes stay in the
// sections because scanSection and renderSection look for them again.
QStringList splitSections(const QString& format)
{
    QStringList sections;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';') && sections.size() < 2) {
            sections << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    sections << cur;
    return sections;
}

// An "E" without a sign after it is literal text, not an exponent.
bool isExponentAt(const QString& f, qsizetype i)
{
    return (f.at(i) == QLatin1Char('E') || f.at(i) == QLatin1Char('e')) && i + 1 < f.size()
           && (f.at(i + 1) == QLatin1Char('+') || f.at(i + 1) == QLatin1Char('-'));
}

// What a section asks for: its digit placeholders and where the point is.
struct SectionShape {
    int digitCount = 0;    // "0" and "#" before the exponent
    // -1 only while scanSection has met no point; afterwards a section without one has the full
    // digit count here, which makes decimals() zero.
    int decimalIndex = -1; // placeholders before the point
    int minInt = 0;        // integer places that always show (from the first "0")
    int minDecimals = 0;   // decimal places that always show (to the last "0")
    bool thousands = false;
    bool scientific = false;

    int decimals() const { return digitCount - decimalIndex; }
};

SectionShape scanSection(const QString& f)
{
    SectionShape s;
    // The starting values stand for "no zero seen" and bring both minimums out at zero or less,
    // which qMax then cuts to 0.
    int firstZero = INT_MAX, lastZeroEnd = 0;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (c == QLatin1Char('#')) {
            ++s.digitCount;
        } else if (c == QLatin1Char('0')) {
            firstZero = qMin(firstZero, s.digitCount);
            ++s.digitCount;
            lastZeroEnd = s.digitCount;
        } else if (c == QLatin1Char('.')) {
            // Only the first point counts; later ones are ignored.
            if (s.decimalIndex < 0)
                s.decimalIndex = s.digitCount;
        } else if (c == QLatin1Char(',')) {
            s.thousands = true;
        } else if (isExponentAt(f, i)) {
            s.scientific = true;
            // The zeros of the exponent are consumed here so that they do not count as digit
            // placeholders.
            i += 1;
            while (i + 1 < f.size() && f.at(i + 1) == QLatin1Char('0'))
                ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = f.indexOf(c, i + 1);
            // An unclosed quote runs to the end of the section.
            i = close < 0 ? f.size() : close;
        }
    }
    if (s.decimalIndex < 0)
        s.decimalIndex = s.digitCount;
    // "#,##0.00#" has seven placeholders with the point after four. Its first "0" is at index 3
    // and its last one ends at 6, so one integer place and two decimals always show, and a third
    // decimal shows if needed.
    s.minInt = qMax(0, s.decimalIndex - firstZero);
    s.minDecimals = qMax(0, lastZeroEnd - s.decimalIndex);
    return s;
}

// 1234.567 with "0.00" keeps 4 + 2 digits and becomes 1234.57. With an exponent, the count is held
// between 1 and 15: even a section without placeholders keeps a digit, and there are no more than
// 15 to keep.
Decimal roundFor(const SectionShape& s, const Decimal& digits)
{
    if (s.scientific)
        return roundDigits(digits, qBound(1, s.digitCount, 15));
    // Digits to keep: the integer digits plus the section's decimals.
    return roundDigits(digits, digits.exponent + s.decimals());
}

// Walks the section once more and writes each placeholder from the digits, which must already be
// rounded for this same shape by roundFor. The sign is the caller's business.
QString renderSection(const QString& f, const SectionShape& s, const Decimal& d, const TFormatSettings& fs)
{
    // With an exponent the mantissa has exactly as many integer digits as
    // the section has integer placeholders.
    const int intDigits = s.scientific ? s.decimalIndex : d.exponent;
    // 12345 with "0.00E+00" arrives as "123" with exponent 5; one integer place is taken off,
    // which leaves 1.23E+04. Zero always shows exponent 0.
    const int exponent = s.scientific && !d.digits.isEmpty() ? d.exponent - s.decimalIndex : 0;
    // A decimal shows if a "0" demands it or a digit is left for it: 1.5 with "0.00#" shows two
    // decimals. For 0.05 the integer digit count is -1, which adds the zero after the point.
    const int shownDecimals = qMax(s.minDecimals, int(d.digits.size()) - intDigits);
    const bool groups = s.thousands && !fs.ThousandSeparator.isNull();

    auto digitAt = [&](int place) { // place 1 = units, 0 = first decimal
        const int idx = intDigits - place;
        // Places outside the stored digits read as "0": these are the trailing zeros that rounding
        // dropped and the zeros between the point and the first digit.
        return idx >= 0 && idx < d.digits.size() ? QChar::fromLatin1(d.digits.at(idx)) : QLatin1Char('0');
    };
    QString out;
    auto putInt = [&](int place) {
        out += digitAt(place);
        // The separator follows places 4, 7, 10 and so on, so it always has three more integer
        // digits behind it.
        if (groups && place > 1 && (place - 1) % 3 == 0)
            out += fs.ThousandSeparator;
    };

    int k = 0; // placeholder index
    bool pointShown = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            // Placeholders are numbered from the left and places from the point: in "0.00" the
            // indexes 0, 1 and 2 are the places 1, 0 and -1.
            const int place = s.decimalIndex - k;
            // A number longer than its section is never cut: 1234 with "0.00" writes 1, 2 and 3
            // before the only integer placeholder writes 4. This also works when the first
            // placeholder is a decimal, as in ".00".
            if (k == 0)
                for (int p = intDigits; p > s.decimalIndex; --p)
                    putInt(p); // digits the section has no places for
            if (place >= 1) {
                // A place shows if the number reaches it or a "0" at or before it demands it: 5
                // with "000" gives "005", and 0 with "#" gives nothing.
                if (place <= intDigits || place <= s.minInt)
                    putInt(place);
            } else if (1 - place <= shownDecimals) {
                if (!pointShown) {
                    out += fs.DecimalSeparator;
                    pointShown = true;
                }
                out += digitAt(place);
            }
            ++k;
        } else if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            // The point shows with the first decimal; commas only switch
            // grouping on.
        } else if (isExponentAt(f, i)) {
            out += c;
            const bool plus = f.at(i + 1) == QLatin1Char('+');
            i += 1;
            int zeros = 0;
            while (i + 1 < f.size() && f.at(i + 1) == QLatin1Char('0'))
                ++i, ++zeros;
            // "E+" shows either sign, while "E-" shows only a minus.
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (plus)
                out += QLatin1Char('+');
            // The zeros give a minimum width, counted up to four; a longer exponent is written in
            // full.
            out += QStringLiteral("%1").arg(std::abs(exponent), qMin(zeros, 4), 10, QLatin1Char('0'));
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = f.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? f.size() : close;
            out += f.mid(i + 1, end - i - 1);
            i = end;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString FormatFloat(const QString& format, double value) { return FormatFloat(format, value, FormatSettings()); }

QString FormatFloat(const QString& format, double value, const TFormatSettings& fs)
{
    if (std::isnan(value) || std::isinf(value))
        return FloatToStr(value, fs);
    const QStringList sections = splitSections(format);
    if (sections.at(0).isEmpty())
        return FloatToStr(value, fs);

    // The first section's rounding decides whether the value counts as zero:
    // -0.001 with "0.00;(0.00);nil" is "nil".
    const Decimal digits = significantDigits(value);
    const SectionShape first = scanSection(sections.at(0));
    Decimal rounded = roundFor(first, digits);
    const bool zero = rounded.digits.isEmpty();
    const bool negative = value < 0 && !zero;
    // The index of the section: 0 for positive, 1 for negative, 2 for zero.
    int chosen = zero ? 2 : negative ? 1 : 0;
    if (chosen >= sections.size() || sections.at(chosen).isEmpty())
        chosen = 0;
    const QString& f = sections.at(chosen);
    const SectionShape shape = chosen == 0 ? first : scanSection(f);
    // Rounding starts again from the unrounded digits, since the chosen section may have more
    // decimals: -1.256 with "0;(0.00)" gives "(1.26)", though the first section alone would have
    // kept only the 1.
    if (chosen != 0)
        rounded = roundFor(shape, digits);
    QString out = renderSection(f, shape, rounded, fs);
    // The negative section is expected to show the sign in its own way, such as with brackets, so
    // the minus is added only when the first section stands in for it.
    if (negative && chosen == 0)
        out.prepend(QLatin1Char('-'));
    return out;
}
