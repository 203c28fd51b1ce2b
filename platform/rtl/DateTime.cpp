/*
 * Converts between TDateTime values and calendar parts by way of a day number in which 0001-01-01
 * is day 1; DateDelta shifts it to the 1899 origin. The Try functions check the ranges and do the
 * arithmetic, and the Encode functions raise EConvertError when they fail. Decoding rounds the
 * fraction to whole milliseconds, and the date and time halves both test for a fraction that
 * rounds to a full day.
 */
#include "DateTime.h"

#include "Exception.h"

#include <cmath>

namespace {

// Days before each month, with the month as a 1-based column; the second row is for leap years.
constexpr int kDaysBefore[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

// Milliseconds of the day of a value, taking the fraction as positive.
int64_t msecOfDay(TDateTime value)
{
    double frac = std::fabs(value - std::trunc(value));
    int64_t ms = std::llround(frac * MSecsPerDay);
    if (ms >= int64_t(MSecsPerDay))
        ms = int64_t(MSecsPerDay) - 1;
    return ms;
}

// The day a value falls in, counted from 0001-01-01 as day 1.
int64_t dayNumber(TDateTime value)
{
    // Round tiny errors in the fraction up to the next day, as the time
    // decoding does; the sign rule keeps negative days on their own date.
    const double frac = std::fabs(value - std::trunc(value));
    int64_t days = int64_t(std::trunc(value));
    // A value just under 2 whose fraction rounds to 86400000 ms counts as day 2, and DecodeTime()
    // gives 00:00 for it.
    if (std::llround(frac * MSecsPerDay) >= int64_t(MSecsPerDay))
        days += value < 0 ? -1 : 1;
    return days + DateDelta;
}

} // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    // On failure result keeps its old value.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    const int y = year - 1;
    // For 1900-01-01, y is 1899: 693135 + 474 - 18 + 4 + 0 + 1 = 693596, and less DateDelta that
    // is 2.
    const int64_t days = int64_t(y) * 365 + y / 4 - y / 100 + y / 400
                         + kDaysBefore[IsLeapYear(year) ? 1 : 0][month] + day;
    result = double(days - DateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0
        || msec > 999)
        return false;
    result = (double(hour) * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime r = 0;
    if (!TryEncodeTime(hour, minute, second, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const TDateTime d = EncodeDate(year, month, day);
    const TDateTime t = EncodeTime(hour, minute, second, msec);
    // The fraction counts away from zero: 1899-12-29 18:00 has d = -1 and t = 0.75 and gives
    // -1.75.
    return d >= 0 ? d + t : d - t;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    int64_t n = dayNumber(value) - 1; // days since 0001-01-01, 0-based
    if (n < 0) {
        year = month = day = 0;
        return;
    }
    // Gregorian cycles of 400, 100, 4 and 1 years.
    int y = 1;
    y += int(n / 146097) * 400;
    n %= 146097;
    int64_t c = n / 36524;
    // The last day of a 400-year cycle would start a fifth century. For 2000-12-31, n is 146096
    // here and c is 4; held at 3, it leads to 1901, then 1997, and the same cap on k gives 2000.
    if (c == 4)
        c = 3;
    y += int(c) * 100;
    n -= c * 36524;
    y += int(n / 1461) * 4;
    n %= 1461;
    int64_t k = n / 365;
    if (k == 4)
        k = 3;
    y += int(k);
    n -= k * 365;
    const int leap = IsLeapYear(y) ? 1 : 0;
    int m = 1;
    // n is the 0-based day of the year. In a leap year 59 is below the 60 days before March, so m
    // stays 2 and the day is 59 - 31 + 1 = 29.
    while (m < 12 && n >= kDaysBefore[leap][m + 1])
        ++m;
    year = y;
    month = m;
    day = int(n - kDaysBefore[leap][m]) + 1;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec)
{
    int64_t ms = msecOfDay(value);
    const double frac = std::fabs(value - std::trunc(value));
    // Replaces the capped 23:59:59.999 from msecOfDay() with midnight.
    if (std::llround(frac * MSecsPerDay) >= int64_t(MSecsPerDay))
        ms = 0;
    hour = int(ms / 3600000);
    minute = int(ms / 60000 % 60);
    second = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec)
{
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
}

// Value 0 has day number 693594, which leaves 6 when divided by 7, and so gives 7, a Saturday.
int DayOfWeek(TDateTime value)
{
    // Day 1, 0001-01-01, was a Monday.
    return int(dayNumber(value) % 7) + 1;
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

QDateTime DateTimeToQDateTime(TDateTime value)
{
    int y, m, d, h, n, s, z;
    DecodeDateTime(value, y, m, d, h, n, s, z);
    return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

// An invalid date-time has year 0, so EncodeDate() raises EConvertError.
TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

TDateTime Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }
// Date() and Time() each read the clock; for two halves of one moment, split a single Now() with
// DateOf() and TimeOf().
TDateTime Date() { return std::trunc(Now()); }
TDateTime Time() { return TimeOf(Now()); }
