#pragma once
// TDateTime: days since 1899-12-30 as a double; the fraction is the time of
// day. Negative values count back from that day with a positive fraction
// (-1.25 is 1899-12-29 06:00), as the class library defines them.

#include <QDateTime>

#include <cstdint>

using TDateTime = double;

// Seconds in a day and milliseconds in a day.
constexpr double SecsPerDay = 86400.0;
constexpr double MSecsPerDay = 86400000.0;
// Days from 0001-01-01 to 1899-12-30.
constexpr int32_t DateDelta = 693594;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Raise EConvertError for a date or time outside the valid range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

TDateTime Now();
TDateTime Date();
TDateTime Time();

// The whole day part and the time part of a value, with the sign rules above.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Conversions to and from Qt's local date-time (milliseconds rounded).
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
