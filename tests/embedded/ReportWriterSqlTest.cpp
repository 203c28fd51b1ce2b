// What a report writer types about numbers and dates, run through the client as a program
// runs it, with the answers Oracle documents: the default text of a number, spelled date
// formats, EXTRACT of a DATE, and TO_DATE under FX.

#include "OciRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace octest;

namespace {

using ReportWriterSql = ScottRows;

std::string zeros(size_t n) { return std::string(n, '0'); }

} // namespace

// The default format (TM9) writes every digit in fixed notation until the text would pass
// 64 characters; only then does the scientific form stand in.
TEST_F(ReportWriterSql, NumberTextIsFixedUpToSixtyFourCharacters)
{
    const std::string e40 = "1" + zeros(40), e63 = "1" + zeros(63);
    const std::string tiny = "." + zeros(39) + "1";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"select to_char(1e40) from dual", e40},
        {"select to_char(-1e40) from dual", "-" + e40},
        {"select 1e40 from dual", e40},
        {"select 1e40 || 'x' from dual", e40 + "x"},
        {"select to_char(1.5e45) from dual", "15" + zeros(44)},
        {"select to_char(1e63) from dual", e63},
        {"select to_char(power(10, 50)) from dual", "1" + zeros(50)},
        {"select to_char(1e-40) from dual", tiny},
        {"select to_char(-2.5e-50) from dual", "-." + zeros(49) + "25"},
        {"select cast(1e40 as varchar2(64)) from dual", e40},
        {"select to_char(1/3) from dual", "." + std::string(40, '3')},
        {"select to_char(1e40, 'TM9') from dual", e40},
        {"select to_char(-0.5, 'tm') from dual", "-.5"},
        {"select to_char(1234, 'TME') from dual", "1.234E+03"},
        {"select to_char(0.00012, 'TME') from dual", "1.2E-04"},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(rows(s, sql), expected) << sql;

    // a stored number is fetched as its text by the same rule
    s.run("create table big(n number)");
    s.run("insert into big values (1e40)");
    EXPECT_EQ(rows(s, "select n from big"), e40);

    // past 64 characters the scientific form is the short one
    for (const char* sql : {"select to_char(1e64) from dual", "select to_char(-1e64) from dual"}) {
        const std::string text = rows(s, sql);
        EXPECT_EQ(text.substr(0, text[0] == '-' ? 2 : 1), sql[15] == '-' ? "-1" : "1") << sql;
        EXPECT_EQ(text.substr(text.size() - 4), "E+64") << sql;
    }
    const std::string small = rows(s, "select to_char(1e-64) from dual");
    EXPECT_EQ(small.substr(small.size() - 4), "E-64");
}

// SP spells a number element, SPTH and THSP as an ordinal, YEAR spells the year; the case
// of the words follows the element.
TEST_F(ReportWriterSql, SpelledDateFormats)
{
    check({
        {"select to_char(date '2024-03-21', 'Ddspth') from dual", "Twenty-First"},
        {"select to_char(date '2024-03-21', 'DDSPTH') from dual", "TWENTY-FIRST"},
        {"select to_char(date '2024-03-21', 'ddthsp') from dual", "twenty-first"},
        {"select to_char(date '2024-03-12', 'DdSpTh') from dual", "Twelfth"},
        {"select to_char(date '2024-03-30', 'Ddspth') from dual", "Thirtieth"},
        {"select to_char(date '2024-03-03', 'DDSP') from dual", "THREE"},
        {"select to_char(date '2024-03-21', 'ddsp') from dual", "twenty-one"},
        {"select to_char(date '2024-03-21', 'DDTH') from dual", "21ST"},
        {"select to_char(date '2024-03-21', 'MMSP') from dual", "THREE"},
        {"select to_char(date '2024-03-21', 'YYYYSP') from dual", "TWO THOUSAND TWENTY-FOUR"},
        {"select to_char(date '1998-03-21', 'Yyyysp') from dual", "One Thousand Nine Hundred Ninety-Eight"},
        {"select to_char(date '2024-03-21', 'Year') from dual", "Twenty Twenty-Four"},
        {"select to_char(date '1998-03-21', 'YEAR') from dual", "NINETEEN NINETY-EIGHT"},
        {"select to_char(date '2005-03-21', 'year') from dual", "two thousand five"},
        {"select to_char(date '2000-03-21', 'YEAR') from dual", "TWO THOUSAND"},
        {"select to_char(timestamp '2024-03-21 00:05:00', 'HH24SP MISP') from dual", "ZERO FIVE"},
        {"select to_char(date '2024-01-01', 'Jsp') from dual",
         "Two Million Four Hundred Sixty Thousand Three Hundred Eleven"},
        {"select to_char(date '2024-03-21', 'fmDay, Ddspth \"of\" Month') from dual",
         "Thursday, Twenty-First of March"},
        {"select to_char(date '2024-03-21', 'MONSP') from dual", "ORA-01821"},
    });
}

// A DATE has no time fields for EXTRACT (ORA-30076); a TIMESTAMP has them.
TEST_F(ReportWriterSql, ExtractOfDateFields)
{
    s.run("create table shift(d date, t timestamp)");
    s.run("insert into shift values (date '2024-03-21', timestamp '2024-03-21 10:30:15.5')");
    check({
        {"select extract(hour from date '2024-03-21') from dual", "ORA-30076"},
        {"select extract(minute from sysdate) from dual", "ORA-30076"},
        {"select extract(second from d) from shift", "ORA-30076"},
        {"select extract(year from d), extract(month from d), extract(day from d) from shift", "2024|3|21"},
        {"select extract(hour from t), extract(minute from t), extract(second from t) from shift", "10|30|15.5"},
        {"select extract(hour from cast(d as timestamp)) from shift", "0"},
        {"select extract(hour from timestamp '2024-03-21 23:00:00') from dual", "23"},
    });
    // text in the default timestamp format, its radix character X included
    s.run("insert into shift (t) values ('22-MAR-24 09.15.30.250000 PM')");
    EXPECT_EQ(rows(s, "select extract(hour from t), extract(second from t) from shift where d is null"), "21|30.25");
}

// Without FX blanks are ignored and a punctuation character matches any one; FX asks for
// the punctuation as written, no extra blanks and every digit (FM lifts the digits' rule).
TEST_F(ReportWriterSql, ToDateFormatExact)
{
    const char* day = "1998-01-15";
    const char* first = "1998-01-01";
    check({
        {"select to_char(to_date('15/ JAN /1998', 'DD-MON-YYYY'), 'YYYY-MM-DD') from dual", day},
        {"select to_char(to_date('15-JAN-1998', 'FXDD-MON-YYYY'), 'YYYY-MM-DD') from dual", day},
        {"select to_char(to_date('01-JAN-1998', 'FXDD-MON-YYYY'), 'YYYY-MM-DD') from dual", first},
        {"select to_char(to_date('1-JAN-1998', 'FXFMDD-MON-YYYY'), 'YYYY-MM-DD') from dual", first},
        {"select to_char(to_date('1-JAN-1998', 'DD-MON-YYYY'), 'YYYY-MM-DD') from dual", first},
        {"select to_date('15/JAN/1998', 'FXDD-MON-YYYY') from dual", "ORA-01861"},
        {"select to_date('1-JAN-1998', 'FXDD-MON-YYYY') from dual", "ORA-01862"},
        {"select to_date('15-JAN-98', 'FXDD-MON-YYYY') from dual", "ORA-01862"},
        {"select to_date('15-JAN- 1998', 'FXDD-MON-YYYY') from dual", "ORA-01858"},
        {"select to_date('15-JAN-1998 ', 'FXDD-MON-YYYY') from dual", "ORA-01830"},
    });
    // more punctuation than the format has is no match even without FX
    EXPECT_EQ(rows(s, "select to_date(' 15! JAN % /1998', 'DD-MON-YYYY') from dual").substr(0, 4), "ORA-");
}

// A TIMESTAMP WITH TIME ZONE is an instant with its offset: its fields are local, EXTRACT
// gives them at UTC, and values of different zones subtract and sort by their instants.
TEST_F(ReportWriterSql, TimestampWithTimeZone)
{
    s.run("create table ev(id number, at timestamp with time zone)");
    s.run("insert into ev values (1, timestamp '2024-03-10 10:00:00 +02:00')");
    s.run("insert into ev values (2, timestamp '2024-03-10 09:00:00.25 -00:00')");
    s.run("insert into ev values (3, timestamp '2024-03-09 23:30:00 -09:30')");
    s.run("insert into ev values (4, timestamp '2024-03-10 06:00:00 -02:00')"); // the instant of 1
    check({
        {"select to_char(timestamp '2024-03-10 10:00:00 +02:00', 'YYYY-MM-DD HH24:MI TZH:TZM') from dual",
         "2024-03-10 10:00 +02:00"},
        {"select to_char(timestamp '2024-03-10 10:00:00.5 -05:30', 'HH24:MI:SS.FF1 TZR') from dual", "10:00:00.5 -05:30"},
        {"select to_char(timestamp '2024-03-10 10:00:00 UTC', 'TZR') from dual", "+00:00"},
        {"select extract(hour from timestamp '2024-03-10 01:00:00 +02:00'), "
         "extract(day from timestamp '2024-03-10 01:00:00 +02:00') from dual",
         "23|9"},
        {"select extract(timezone_hour from timestamp '2024-03-10 10:00:00 -05:30'), "
         "extract(timezone_minute from timestamp '2024-03-10 10:00:00 -05:30') from dual",
         "-5|-30"},
        {"select extract(timezone_hour from timestamp '2024-03-10 10:00:00') from dual", "ORA-30076"},
        {"select to_char(timestamp '2024-03-10 10:00:00', 'TZH') from dual", "ORA-01821"},
        // the documented examples of SYS_EXTRACT_UTC and FROM_TZ
        {"select to_char(sys_extract_utc(timestamp '2000-03-28 11:30:00.00 -08:00'), 'DD-MON-RR HH.MI.SS AM') "
         "from dual",
         "28-MAR-00 07.30.00 PM"},
        {"select to_char(from_tz(timestamp '2000-03-28 08:00:00', '3:00'), 'DD-MON-RR HH.MI.SS AM TZR') from dual",
         "28-MAR-00 08.00.00 AM +03:00"},
        // arithmetic across zones counts the instants
        {"select extract(hour from (timestamp '2024-03-10 10:00:00 +02:00' - timestamp '2024-03-10 07:00:00 UTC')) "
         "from dual",
         "1"},
        {"select extract(minute from (a.at - b.at)), extract(hour from (a.at - b.at)) from ev a, ev b "
         "where a.id = 3 and b.id = 1",
         "0|1"},
        {"select id from ev order by at, id", "1;4;3;2"},
        {"select a.id, b.id from ev a, ev b where a.at = b.at and a.id < b.id", "1|4"},
        {"select count(distinct at) from ev", "3"},
        {"select count(*) from dual where timestamp '2024-01-01 10:00:00 +02:00' = timestamp '2024-01-01 08:00:00 UTC'",
         "1"},
        {"select count(*) from dual where timestamp '2024-01-01 10:00:00 +02:00' < timestamp '2024-01-01 09:00:00 +00:00'",
         "1"},
        {"select id from ev where at = from_tz(timestamp '2024-03-10 09:00:00', '+01:00') order by id", "1;4"},
        {"select id from ev where at > timestamp '2024-03-10 08:30:00 +00:00' order by id", "2;3"},
        {"select max(id) keep (dense_rank first order by at) from ev", "4"},
        {"select at from ev where id = 1", "10-MAR-24 10.00.00.000000 AM +02:00"},
        {"select to_char(at) from ev where id = 2", "10-MAR-24 09.00.00.250000 AM +00:00"},
        // a TIMESTAMP keeps the local time of a value with a zone
        {"select to_char(cast(timestamp '2024-03-10 10:00:00 +02:00' as timestamp), 'HH24:MI') from dual", "10:00"},
        // AT TIME ZONE: the same instant elsewhere
        {"select to_char(timestamp '2024-03-10 10:00:00 +02:00' at time zone '-05:00', 'DD HH24:MI TZR') from dual",
         "10 03:00 -05:00"},
        {"select to_char(at at time zone 'UTC', 'HH24:MI') from ev where id = 3", "09:00"},
        {"select count(*) from ev where (at at time zone '+09:00') = at", "4"},
        {"select to_char(timestamp '2024-03-10 10:00:00' at time zone '+01:00', 'HH24:MI TZH') from dual", "11:00 +01"},
        {"select systimestamp at local from dual", "ORA-03001"},
        // TO_TIMESTAMP_TZ reads the zone; without one it is UTC, the sessions' zone
        {"select to_char(to_timestamp_tz('2024-03-10 10:00:00 -03:30', 'YYYY-MM-DD HH24:MI:SS TZH:TZM'), "
         "'HH24:MI TZR') from dual",
         "10:00 -03:30"},
        {"select extract(hour from to_timestamp_tz('2024-03-10 10:00 +02:00', 'YYYY-MM-DD HH24:MI TZR')) from dual",
         "8"},
        {"select to_char(to_timestamp_tz('10-MAR-24 10.00.00.5 AM +01:00'), 'HH24:MI:SS.FF2 TZR') from dual",
         "10:00:00.50 +01:00"},
        {"select to_char(to_timestamp_tz('2024-03-10 10:00', 'YYYY-MM-DD HH24:MI'), 'TZR') from dual", "+00:00"},
        {"select to_timestamp_tz('2024-03-10 10:00 +16:00', 'YYYY-MM-DD HH24:MI TZH:TZM') from dual", "ORA-01874"},
        {"select timestamp '2024-03-10 10:00:00 +16:00' from dual", "ORA-01874"},
        {"select timestamp '2024-03-10 10:00:00 +02:75' from dual", "ORA-01875"},
        {"select timestamp '2024-03-10 10:00:00 Europe/Berlin' from dual", "ORA-03001"},
    });
}

// TZD, a region's abbreviation for its standard or daylight time: a zone given as an offset
// names no region, so TO_CHAR writes none; read beside an offset it says nothing more, and on
// its own it would need the zone rules the engine does not keep.
TEST_F(ReportWriterSql, ZoneAbbreviations)
{
    check({
        {"select to_char(timestamp '2024-03-10 10:00:00 +02:00', 'HH24:MI TZR \"<\"TZD\">\"') from dual",
         "10:00 +02:00 <>"},
        {"select to_char(to_timestamp_tz('2024-07-10 10:00 -07:00 PDT', 'YYYY-MM-DD HH24:MI TZR TZD'), "
         "'YYYY-MM-DD HH24:MI TZH:TZM') from dual",
         "2024-07-10 10:00 -07:00"},
        {"select to_char(to_timestamp_tz('2024-07-10 10:00 PDT -07:00', 'YYYY-MM-DD HH24:MI TZD TZH:TZM'), 'TZR') "
         "from dual",
         "-07:00"},
        {"select to_timestamp_tz('2024-07-10 10:00 PDT', 'YYYY-MM-DD HH24:MI TZD') from dual", "ORA-03001"},
    });
}
