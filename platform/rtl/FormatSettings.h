#pragma once
// Format settings: the separators and date/time formats that numbers and
// dates shown to users follow, and the class library's formatting routines
// with their format strings ("ddddd", "hh:nn:ss", "#,##0.00").
//
// One global object is initialised from the system locale; tests pin it with
// SetFormatSettings or a ScopedFormatSettings.

#include "DateTime.h"

#include <QChar>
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

    // Settings with US English names and the formats above.
    static TFormatSettings english();
    // Settings taken from the system locale.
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
// "c": the short date, and the long time when the value has a time part.
QString DateTimeToStr(TDateTime value);
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);
// Parses a date and optional time in the settings' short date order.
bool TryStrToDateTime(const QString& text, TDateTime& value);
TDateTime StrToDateTime(const QString& text);

// The class library's FormatFloat: sections for positive;negative;zero, "0",
// "#", ".", ",", "E+00" and quoted text.
QString FormatFloat(const QString& format, double value);
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs);
