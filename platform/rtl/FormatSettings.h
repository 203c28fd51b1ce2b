#pragma once
// Format settings: the separators and date/time formats that numbers and
// dates shown to users follow, and the class library's formatting routines
// with their format strings ("ddddd", "hh:nn:ss", "#,##0.00").
//
// One global object is initialised from the system locale; tests pin it with
// SetFormatSettings or a ScopedFormatSettings.

#include "DateTime.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:nn AMPM");
    QString LongTimeFormat = QStringLiteral("h:nn:ss AMPM");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QStringList ShortMonthNames;  // 12 entries
    QStringList LongMonthNames;   // 12 entries
    QStringList ShortDayNames;    // 7 entries, Sunday first
    QStringList LongDayNames;     // 7 entries, Sunday first
    QString CurrencyString = QStringLiteral("$");
    // Two-digit years typed by users fall within the 100 years that start
    // this many years before the current year (0: the current century).
    int TwoDigitYearCenturyWindow = 50;

    // Settings with US English names and the formats above.
    static TFormatSettings english();
    // Settings taken from a locale, and from the system locale. Dates keep
    // four-digit years: a short date of the locale with a two-digit year
    // ("M/d/yy") gets the whole year, so that 1901 and 2001 stay apart.
    static TFormatSettings fromLocale(const QLocale& locale);
    static TFormatSettings fromSystemLocale();
};

// The global settings; initialised from the system locale on first use.
TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Replaces the global settings for the life of the object (tests).
class ScopedFormatSettings {
public:
    explicit ScopedFormatSettings(const TFormatSettings& settings);
    ~ScopedFormatSettings();
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    TFormatSettings saved_;
};

// Shortest text of a double with at most 15 significant digits, in fixed
// notation when the exponent lies in -5..14, else as "1.5E20"; the decimal
// separator of the settings.
QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings& fs);
// Text to double; accepts the settings' decimal separator, leading and
// trailing blanks, an exponent. EConvertError "'x' is not a valid floating
// point value" when it is not a number.
double StrToFloat(const QString& text);
bool TryStrToFloat(const QString& text, double& value);
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs);
// Integers: decimal, optional sign, "$" for hexadecimal.
int32_t StrToInt(const QString& text);
bool TryStrToInt(const QString& text, int32_t& value);
bool TryStrToInt64(const QString& text, int64_t& value);
int32_t StrToIntDef(const QString& text, int32_t def);

// The class library's FormatDateTime with its format specifiers (c, d..dddddd,
// m..mmmm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz, t, tt, am/pm, a/p, ampm, /,
// :, quoted text).
QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs);
// An empty format means "c". The 12-hour clock applies to an hour followed
// (before the next hour) by am/pm, a/p or ampm; "m" right after an hour is
// minutes; "ampm" uses the settings' AM/PM strings, "am/pm" and "a/p" the
// letters as written.
// "c": the short date, and the long time when the value has a time part.
QString DateTimeToStr(TDateTime value);
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value, const TFormatSettings& fs);
QString DateToStr(TDateTime value, const TFormatSettings& fs);
QString TimeToStr(TDateTime value, const TFormatSettings& fs);
// Parses a date and optional time: numbers in the settings' short date order
// with the date separator (a four-digit first number is a year; without a
// year the current one), then hours, minutes, optional seconds and
// milliseconds with the time separator or ":", and AM/PM (the settings'
// strings or "AM"/"PM"). A time alone is accepted. ISO "yyyy-mm-dd",
// "yyyy-mm-dd hh:nn[:ss[.zzz]]" and the "T" form are accepted whatever the
// settings. EConvertError "'x' is not a valid date and time" from the
// throwing form.
bool TryStrToDateTime(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToDateTime(const QString& text);
// The date part alone ("'x' is not a valid date") and the time alone
// ("'x' is not a valid time").
bool TryStrToDate(const QString& text, TDateTime& value);
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToDate(const QString& text);
bool TryStrToTime(const QString& text, TDateTime& value);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToTime(const QString& text);

// The class library's FormatFloat: sections for positive;negative;zero, "0",
// "#", ".", ",", "E+00" and quoted text.
// - The value is rounded half away from zero to the section's decimal
//   places (its 15 significant digits first: 1.005 with "0.00" is "1.01");
//   with an exponent, to as many significant digits as placeholders.
// - A value that rounds to zero in the first section uses the zero section;
//   a negative one the negative section without a sign; a missing or empty
//   section falls back to the first, which then shows a leading "-".
// - An empty first section (or format) gives FloatToStr.
// - "#" shows a digit only when it is significant ("#" of 0 is empty); the
//   separator shows only before a shown decimal ("0.##" of 1 is "1").
QString FormatFloat(const QString& format, double value);
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs);
