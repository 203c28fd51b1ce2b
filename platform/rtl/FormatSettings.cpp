/*
 * Keeps one process-wide set of format settings and converts numbers to and from text by it. The
 * set is built from the system locale on first use, with Qt's date and time patterns rewritten to
 * the class library's letters on the way. Overloads without a settings argument read the global
 * object at the moment of the call, so replacing it affects later conversions only. The parsers
 * are layered: the Try functions do the work and leave the output untouched on failure, and the
 * throwing and default-value forms are built on them.
 */
#include "FormatSettings.h"

#include "Exception.h"

#include <QLocale>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <locale.h>

namespace {

// The C library's locale is the user's (Qt sets it from the environment): the
// text handed to strtod below has the point, whatever the user's separator.
locale_t cLocale()
{
    // Created once, on the first call, and kept for the life of the program, so callers must not
    // free it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The locale is read on the first call only. Nothing that fromSystemLocale calls may come back
// here, because re-entering the initialisation of a function's static is undefined.
TFormatSettings& globalSettings()
{
    static TFormatSettings settings = TFormatSettings::fromSystemLocale();
    return settings;
}

// Converts a QLocale date/time pattern to the class library's letters:
// minutes are "n", AM/PM is "AMPM"; the rest means the same.
QString fromQtPattern(QString p)
{
    // Copies letter by letter, so "dd.MM.yyyy" becomes "dd.mm.yyyy" and "h:mm AP" becomes "h:nn
    // AMPM". Both cases of "m" are decided from the input letter, never from the output, so a
    // converted month is not taken for minutes.
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted; // quoted text means the same in both notations
            out += c;
        } else if (quoted)
            out += c;
        else if (c == QLatin1Char('m'))
            out += QLatin1Char('n');
        else if (c == QLatin1Char('M'))
            out += QLatin1Char('m');
        else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            out += QStringLiteral("AMPM");
            // The "P" of "AP" belongs to the marker just written; without the skip it would follow
            // as a stray letter.
            if (i + 1 < p.size() && (p.at(i + 1) == QLatin1Char('P') || p.at(i + 1) == QLatin1Char('p')))
                ++i;
        } else if (c == QLatin1Char('t'))
            continue; // time zone: not shown
        else
            out += c;
    }
    // Dropping the time zone can leave a blank at the end, as in "HH:mm:ss t".
    return out.trimmed();
}

} // namespace

// Only the name lists are filled here; separators and formats come from the member defaults in the
// struct.
TFormatSettings TFormatSettings::english()
{
    TFormatSettings fs;
    fs.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    fs.LongMonthNames = {"January", "February", "March", "April", "May", "June",
                         "July", "August", "September", "October", "November", "December"};
    fs.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    fs.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return fs;
}

namespace {

// A year of one or two letters becomes four; longer ones stay. Quoted text
// is left alone.
QString withFullYear(const QString& format)
{
    // "M/d/yy" becomes "M/d/yyyy", while a run of four or more keeps its length. The loop header
    // has no increment because a whole run of letters is consumed in one step.
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (quoted || (c != QLatin1Char('y') && c != QLatin1Char('Y'))) {
            out += c;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < format.size() && format.at(i + run).toLower() == QLatin1Char('y'))
            ++run;
        out += QString(run <= 2 ? 4 : int(run), QLatin1Char('y'));
        i += run;
    }
    return out;
}

} // namespace

TFormatSettings TFormatSettings::fromSystemLocale() { return fromLocale(QLocale::system()); }

TFormatSettings TFormatSettings::fromLocale(const QLocale& loc)
{
    // Qt's C locale is not asked for its patterns; it gets the English set with the struct's
    // default formats.
    if (loc.language() == QLocale::C)
        return english();
    TFormatSettings fs;
    // The locale gives its separators as strings but the settings hold one QChar, so the first one
    // is taken, with a fallback when the string is empty.
    fs.DecimalSeparator = loc.decimalPoint().isEmpty() ? QLatin1Char('.') : loc.decimalPoint().at(0);
    fs.ThousandSeparator = loc.groupSeparator().isEmpty() ? QLatin1Char(',') : loc.groupSeparator().at(0);
    fs.ShortDateFormat = withFullYear(fromQtPattern(loc.dateFormat(QLocale::ShortFormat)));
    fs.LongDateFormat = fromQtPattern(loc.dateFormat(QLocale::LongFormat));
    fs.ShortTimeFormat = fromQtPattern(loc.timeFormat(QLocale::ShortFormat));
    fs.LongTimeFormat = fromQtPattern(loc.timeFormat(QLocale::LongFormat));
    // The separator is read off the finished format: "dd.mm.yyyy" gives ".". If the format holds
    // letters only, the default from the struct stays.
    for (QChar c : fs.ShortDateFormat)
        if (!c.isLetter()) {
            fs.DateSeparator = c;
            break;
        }
    // Blanks are passed over so that a format starting with the AM/PM marker, such as "AMPM
    // h:nn:ss", still yields ":".
    for (QChar c : fs.LongTimeFormat)
        if (!c.isLetter() && c != QLatin1Char(' ')) {
            fs.TimeSeparator = c;
            break;
        }
    fs.TimeAMString = loc.amText();
    fs.TimePMString = loc.pmText();
    // The lists start empty and are appended in order, so January ends up at index 0, and Sunday
    // at index 0 of the day lists below.
    for (int m = 1; m <= 12; ++m) {
        fs.ShortMonthNames << loc.monthName(m, QLocale::ShortFormat);
        fs.LongMonthNames << loc.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt counts Monday = 1 .. Sunday = 7
        fs.ShortDayNames << loc.dayName(qtDay, QLocale::ShortFormat);
        fs.LongDayNames << loc.dayName(qtDay, QLocale::LongFormat);
    }
    fs.CurrencyString = loc.currencySymbol();
    return fs;
}

// Returns the live object, not a copy: a change made through the reference takes effect for every
// later call that uses the global settings.
TFormatSettings& FormatSettings() { return globalSettings(); }

void SetFormatSettings(const TFormatSettings& settings) { globalSettings() = settings; }

// The old settings are copied before the body overwrites them. Nested objects must end in reverse
// order of creation, as locals do, for each to restore the right state.
ScopedFormatSettings::ScopedFormatSettings(const TFormatSettings& settings) : saved_(globalSettings())
{
    globalSettings() = settings;
}

// Puts back the whole saved set, which also undoes changes made to the global settings by other
// means meanwhile.
ScopedFormatSettings::~ScopedFormatSettings() { globalSettings() = saved_; }

QString FloatToStr(double value) { return FloatToStr(value, globalSettings()); }

QString FloatToStr(double value, const TFormatSettings& fs)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero compares equal to zero as well, so it shows without a sign.
    if (value == 0)
        return QStringLiteral("0");
    char buf[40];
    // buf: [-]d.dddddddddddddde[+-]xx
    const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14).ptr;
    // Near the largest double, 15 digits round up past it (DBL_MAX would be
    // 1.79769313486232E308, which every reader takes for infinity): the
    // shortest text that reads back as the value is given instead.
    double back = 0;
    // from_chars reports the same error for overflow and underflow; the test for a magnitude above
    // 1 lets only overflow through to the longer text.
    if (std::abs(value) > 1 && std::from_chars(buf, end, back).ec == std::errc::result_out_of_range)
        end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    // Taken apart, 150 arrives as "1.50000000000000e+02" and leaves exponent 2 and the bare digits
    // "15".
    QByteArray s(buf, end - buf);
    const qsizetype e = s.indexOf('e');
    int exponent = s.mid(e + 1).toInt();
    QByteArray mant = s.left(e);
    const bool neg = mant.startsWith('-');
    if (neg)
        mant.remove(0, 1);
    mant.remove(1, 1); // the point
    while (mant.size() > 1 && mant.endsWith('0'))
        mant.chop(1);
    QString out;
    // 1500 has digits "15" and exponent 3 and is padded to "1500"; 12.5 has "125" and 1 and splits
    // into "12" and "5"; 0.00125 has "125" and -3 and gets two zeros after the point. One step
    // below the range, 0.000001 gives "1E-6".
    if (exponent >= -5 && exponent <= 14) {
        QByteArray digits = mant;
        QByteArray intPart, fracPart;
        if (exponent >= 0) {
            if (digits.size() <= exponent + 1) {
                intPart = digits + QByteArray(exponent + 1 - digits.size(), '0');
            } else {
                intPart = digits.left(exponent + 1);
                fracPart = digits.mid(exponent + 1);
            }
        } else {
            intPart = "0";
            fracPart = QByteArray(-exponent - 1, '0') + digits;
        }
        out = QString::fromLatin1(intPart);
        if (!fracPart.isEmpty())
            out += fs.DecimalSeparator + QString::fromLatin1(fracPart);
    } else {
        out = QString::fromLatin1(mant.left(1));
        if (mant.size() > 1)
            out += fs.DecimalSeparator + QString::fromLatin1(mant.mid(1));
        out += QStringLiteral("E") + QString::number(exponent);
    }
    return neg ? QLatin1Char('-') + out : out;
}

// The text is first rewritten to the C notation, then parsed. Thousand separators are not
// accepted, and with a decimal comma "1,5" is a number but "1.5" is not.
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    QByteArray b;
    b.reserve(t.size());
    bool digits = false;
    for (QChar c : t) {
        // Admitting only these characters also keeps out forms that strtod would read by itself,
        // such as "inf", "nan" and "0x10".
        if (c == fs.DecimalSeparator)
            b += '.';
        else if (c.unicode() < 128 && (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-')
                                       || c == QLatin1Char('e') || c == QLatin1Char('E')))
            b += char(c.unicode()), digits = digits || c.isDigit();
        else
            return false;
    }
    if (!digits)
        return false;
    char* end = nullptr;
    const double v = strtod_l(b.constData(), &end, cLocale());
    // The parse must reach the end of the text: "1-2" and "1.2.3" pass the character check but
    // stop early here.
    if (end != b.constData() + b.size())
        return false;
    value = v;
    return true;
}

bool TryStrToFloat(const QString& text, double& value) { return TryStrToFloat(text, value, globalSettings()); }

double StrToFloat(const QString& text)
{
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

bool TryStrToInt64(const QString& text, int64_t& value)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool neg = false;
    // The sign comes off before the prefix is looked at, so "-$10" is -16.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        neg = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    bool ok = false;
    qulonglong u;
    if (t.startsWith(QLatin1Char('$')))
        u = t.mid(1).toULongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        u = t.mid(2).toULongLong(&ok, 16);
    else {
        // toULongLong would skip blanks by itself, so "- 5" has to be refused here, as does a
        // second sign. isDigit is also true for digits of other scripts, hence the second test.
        for (QChar c : t)
            if (!c.isDigit() || c.unicode() > 127)
                return false;
        u = t.toULongLong(&ok, 10);
    }
    // Catches a magnitude beyond 64 bits and an input with nothing after its sign or prefix, such
    // as "-" or "$".
    if (!ok)
        return false;
    if (neg) {
        // The negative side reaches one further than the positive. That last magnitude has no
        // positive int64_t, so it is mapped to INT64_MIN directly instead of being negated.
        if (u > qulonglong(INT64_MAX) + 1)
            return false;
        value = u == qulonglong(INT64_MAX) + 1 ? INT64_MIN : -int64_t(u);
    } else {
        // Hexadecimal is a magnitude, not a bit pattern: "$FFFFFFFFFFFFFFFF" fails rather than
        // giving -1.
        if (u > qulonglong(INT64_MAX))
            return false;
        value = int64_t(u);
    }
    return true;
}

bool TryStrToInt(const QString& text, int32_t& value)
{
    int64_t v = 0;
    // The 64-bit result is range-checked before narrowing, so "$FFFFFFFF" fails too.
    if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

int32_t StrToInt(const QString& text)
{
    int32_t v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

// Out-of-range numbers get the default just as malformed text does.
int32_t StrToIntDef(const QString& text, int32_t def)
{
    int32_t v = 0;
    return TryStrToInt(text, v) ? v : def;
}
