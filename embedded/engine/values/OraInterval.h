// INTERVAL YEAR TO MONTH and INTERVAL DAY TO SECOND values as the engine keeps them: text in
// Oracle's own form ("+01-06", "+000000001 02:03:04.500000"), which a client fetches as it
// is and the arithmetic on dates and timestamps recognises.
#pragma once

#include "OraFunctions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qzdb {
namespace ora {

struct Interval {
    bool yearMonth = false;
    int64_t months = 0;   // YEAR TO MONTH: the signed number of months
    __int128 nanos = 0;   // DAY TO SECOND: the signed length in nanoseconds
    int leading = 2;      // digits of the leading field (at least; wider values widen it)
    int fraction = 6;     // digits of the fractional seconds (DAY TO SECOND)
};

constexpr __int128 kNanosPerDay = static_cast<__int128>(86400) * 1000000000;
// The widest leading field Oracle allows (nine digits of years or days).
constexpr int kMaxIntervalLeading = 9;

// A value in the stored form; false for any other text.
bool parseStoredInterval(std::string_view text, Interval& out);
std::string storedIntervalText(const Interval& v);

// The text of an INTERVAL literal or of TO_YMINTERVAL/TO_DSINTERVAL for the fields from
// `first` to `last` (YEAR, MONTH, DAY, HOUR, MINUTE, SECOND; last may equal first). The
// precisions are those declared (-1: the default). 0 on success, else the ORA number: 1867
// text that is no such interval, 1873 a leading field wider than its precision, 1843/1850/
// 1851/1852 a trailing field out of its range.
int parseIntervalLiteral(std::string_view text, std::string_view first, std::string_view last, int leading,
                         int fraction, Interval& out);

// A date or timestamp moved by an interval (`sign` -1 subtracts). 1839 when a YEAR TO MONTH
// step lands on a day the month does not have, 1841 outside the years a date may have.
int addInterval(const Date& d, const Interval& v, int sign, Date& out);

// later - earlier of two timestamps (or of a timestamp and a date) as Oracle gives it:
// INTERVAL DAY(9) TO SECOND(6).
Interval timestampDifference(const Date& later, const Date& earlier);

// A value kept to an INTERVAL column of the kind and precisions given: an interval of that
// kind, or text in its literal form, rounded to the fractional digits. 0 on success, else
// 932 a value of another kind (the message in `out`), 1867 text that is no interval, 1873
// more leading digits than the column has.
int fitInterval(std::string_view text, bool yearMonth, int leading, int fraction, std::string& out);

} // namespace ora
} // namespace qzdb
