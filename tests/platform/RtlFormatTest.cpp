#include "DateTime.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Settings with the day before the month, dots and German-style numbers.
TFormatSettings german()
{
    TFormatSettings fs = TFormatSettings::english();
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    fs.DateSeparator = QLatin1Char('.');
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    return fs;
}

// Thursday, 5 March 2026, 14:07:09.045.
const TDateTime kSample = EncodeDateTime(2026, 3, 5, 14, 7, 9, 45);

} // namespace

TEST(FormatDateTime, EverySpecifier)
{
    const TFormatSettings en = TFormatSettings::english();
    struct Case { const char* format; const char* expected; };
    const Case cases[] = {
        {"d/m/yy", "5/3/26"},
        {"dd/mm/yyyy", "05/03/2026"},
        {"ddd dddd", "Thu Thursday"},
        {"ddddd", "3/5/2026"},
        {"dddddd", "Thursday, March 5, 2026"},
        {"mmm mmmm", "Mar March"},
        {"MMM", "Mar"},
        {"yyy", "2026"},
        {"h:n:s", "14:7:9"},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"z", "45"},
        {"hh:mm", "14:07"},            // m after an hour is minutes
        {"hh'h'mm", "14h07"},          // even behind quoted text
        {"nn:ss mm", "07:09 03"},      // but after seconds it is the month again
        {"h:mm am/pm", "2:07 pm"},     // letters as written
        {"h:mm AM/PM", "2:07 PM"},
        {"h a/p", "2 p"},
        {"hh:nn ampm", "02:07 PM"},    // the settings' strings
        {"ampm h", "PM 2"},            // AM/PM before the hour also makes it 12-hour
        {"h 'am/pm' h", "14 am/pm 14"}, // quoted AM/PM does not
        {"t", "2:07 PM"},
        {"tt", "2:07:09 PM"},
        {"c", "3/5/2026 2:07:09 PM"},
        {"", "3/5/2026 2:07:09 PM"},
        {"'Day' d \"of\" mmmm", "Day 5 of March"},
        {"aaa aaaa", "Thu Thursday"},
        {"d 'open", "5 open"},         // an unclosed quote runs to the end
        {"dD", "55"},                  // repeats count the same letter only
        {"x-q", "x-q"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), kSample, en), QString::fromUtf8(c.expected))
            << "format " << c.format;
}

TEST(FormatDateTime, ClockEdgesAndSeparators)
{
    const TFormatSettings en = TFormatSettings::english();
    EXPECT_EQ(FormatDateTime(QStringLiteral("h:nn ampm"), EncodeDateTime(2026, 1, 1, 0, 30, 0, 0), en),
              QStringLiteral("12:30 AM"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("h ampm"), EncodeDateTime(2026, 1, 1, 12, 0, 0, 0), en),
              QStringLiteral("12 PM"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh"), EncodeDateTime(2026, 1, 1, 0, 0, 0, 0), en), QStringLiteral("00"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yy"), EncodeDate(2005, 6, 1), en), QStringLiteral("05"));
    // A date alone shows no time with "c".
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2026, 3, 5), en), QStringLiteral("3/5/2026"));
    // Values before 1899-12-30 keep their own date and a positive time.
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), -1.25, en), QStringLiteral("1899-12-29 06:00"));

    const TFormatSettings de = german();
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), kSample, de), QStringLiteral("05.03.2026"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), kSample, de), QStringLiteral("05.03.2026 14:07:09"));
    TFormatSettings dots = en;
    dots.TimeSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn"), kSample, dots), QStringLiteral("14.07"));
}

TEST(FormatDateTime, ShortFormsFollowTheGlobalSettings)
{
    {
        ScopedFormatSettings pin(TFormatSettings::english());
        EXPECT_EQ(DateTimeToStr(kSample), QStringLiteral("3/5/2026 2:07:09 PM"));
        EXPECT_EQ(DateToStr(kSample), QStringLiteral("3/5/2026"));
        EXPECT_EQ(TimeToStr(kSample), QStringLiteral("2:07:09 PM"));
        {
            ScopedFormatSettings inner(german());
            EXPECT_EQ(DateTimeToStr(kSample), QStringLiteral("05.03.2026 14:07:09"));
        }
        EXPECT_EQ(DateToStr(kSample), QStringLiteral("3/5/2026"));
    }
    EXPECT_EQ(DateToStr(kSample, german()), QStringLiteral("05.03.2026"));
}

TEST(StrToDateTime, ParsesInTheSettingsOrder)
{
    ScopedFormatSettings pin(TFormatSettings::english());
    auto parse = [](const char* text, TDateTime& v) { return TryStrToDateTime(QString::fromUtf8(text), v); };
    TDateTime v = -1;
    ASSERT_TRUE(parse("3/5/2026", v));
    EXPECT_EQ(v, EncodeDate(2026, 3, 5));
    ASSERT_TRUE(parse(" 3/5/2026 2:07:09 PM ", v));
    EXPECT_EQ(v, EncodeDateTime(2026, 3, 5, 14, 7, 9, 0));
    ASSERT_TRUE(parse("3/5/2026 14:07", v));
    EXPECT_EQ(v, EncodeDateTime(2026, 3, 5, 14, 7, 0, 0));
    ASSERT_TRUE(parse("3/5/2026 12:00 am", v));
    EXPECT_EQ(v, EncodeDate(2026, 3, 5));
    ASSERT_TRUE(parse("3/5/2026 12:30:15.5 PM", v));
    EXPECT_EQ(v, EncodeDateTime(2026, 3, 5, 12, 30, 15, 500));
    ASSERT_TRUE(parse("12/31/99", v));
    EXPECT_EQ(v, EncodeDate(1999, 12, 31));
    ASSERT_TRUE(parse("1/2/25", v));
    EXPECT_EQ(v, EncodeDate(2025, 1, 2));
    ASSERT_TRUE(parse("3/5", v)); // the current year
    EXPECT_EQ(v, EncodeDate(QDate::currentDate().year(), 3, 5));
    ASSERT_TRUE(parse("2026/3/5", v)); // a four-digit first number is a year
    EXPECT_EQ(v, EncodeDate(2026, 3, 5));
    ASSERT_TRUE(parse("14:07:09", v)); // a time alone
    EXPECT_EQ(v, EncodeTime(14, 7, 9, 0));
    ASSERT_TRUE(parse("5 PM", v));
    EXPECT_EQ(v, EncodeTime(17, 0, 0, 0));

    // ISO whatever the settings.
    ASSERT_TRUE(parse("2026-03-05 14:07:09", v));
    EXPECT_EQ(v, EncodeDateTime(2026, 3, 5, 14, 7, 9, 0));
    ASSERT_TRUE(parse("2026-03-05T14:07:09.5", v));
    EXPECT_EQ(v, EncodeDateTime(2026, 3, 5, 14, 7, 9, 500));
    ASSERT_TRUE(parse("1899-12-29 06:00", v));
    EXPECT_EQ(v, -1.25);

    for (const char* bad : {"", "abc", "2/30/2026", "3/5/2026 x", "13:00 PM", "3/5/2026 25:00", "12",
                            "3-5-2026", "2026-02-30", "3/5/2026 10:"})
        EXPECT_FALSE(parse(bad, v)) << bad;

    EXPECT_EQ(StrToDateTime(QStringLiteral("3/5/2026")), EncodeDate(2026, 3, 5));
    try {
        StrToDateTime(QStringLiteral("nope"));
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("'nope' is not a valid date and time"));
    }
}

TEST(StrToDateTime, DayFirstAndYearFirstSettings)
{
    ScopedFormatSettings pin(german());
    TDateTime v = 0;
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("05.03.2026 14:07:09"), v));
    EXPECT_EQ(v, EncodeDateTime(2026, 3, 5, 14, 7, 9, 0));
    EXPECT_FALSE(TryStrToDateTime(QStringLiteral("3/5/2026"), v)); // not this separator
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("2026-03-05"), v));
    EXPECT_EQ(v, EncodeDate(2026, 3, 5));

    TFormatSettings ymd = TFormatSettings::english();
    ymd.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    ymd.DateSeparator = QLatin1Char('-');
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("2026-3-5 1:02 AM"), v, ymd));
    EXPECT_EQ(v, EncodeDateTime(2026, 3, 5, 1, 2, 0, 0));

    EXPECT_EQ(StrToDate(QStringLiteral("05.03.2026")), EncodeDate(2026, 3, 5));
    EXPECT_THROW(StrToDate(QStringLiteral("05.03.2026 10:00")), EConvertError);
    EXPECT_EQ(StrToTime(QStringLiteral("10:30")), EncodeTime(10, 30, 0, 0));
    EXPECT_THROW(StrToTime(QStringLiteral("05.03.2026")), EConvertError);
}

TEST(StrToDateTime, RoundTripsWhatItFormats)
{
    for (const TFormatSettings& fs : {TFormatSettings::english(), german()}) {
        ScopedFormatSettings pin(fs);
        for (TDateTime t : {EncodeDateTime(2026, 3, 5, 14, 7, 9, 0), EncodeDateTime(1999, 12, 31, 0, 0, 1, 0),
                            EncodeDateTime(2000, 2, 29, 12, 0, 0, 0), EncodeDate(2026, 1, 1)})
            EXPECT_EQ(StrToDateTime(DateTimeToStr(t)), t) << DateTimeToStr(t).toStdString();
    }
}

TEST(FormatFloat, Table)
{
    const TFormatSettings en = TFormatSettings::english();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* format; double value; const char* expected; };
    const Case cases[] = {
        // Rounding half away from zero, on the 15 significant digits.
        {"0", 2.5, "3"}, {"0", -2.5, "-3"}, {"0", 3.5, "4"}, {"0", 0.4, "0"}, {"0", 0.5, "1"},
        {"0.00", 1.005, "1.01"}, {"0.00", 2.675, "2.68"}, {"0.0", 0.05, "0.1"}, {"0.0", -0.05, "-0.1"},
        {"0.00", 0.125, "0.13"},
        // Placeholders.
        {"000", 7, "007"}, {"0.000", 0.5, "0.500"}, {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", 0, "0"}, {"#", 0, ""}, {"#", 0.4, ""}, {"0.##", 1, "1"}, {"0.##", 1.5, "1.5"},
        {"#.##", 0.5, ".5"}, {"0.#0", 1.5, "1.50"}, {"#,##0", 999.9, "1,000"}, {"#,##0", 100, "100"},
        {"0", 1e20, "100000000000000000000"}, {"#,##0", 123456789012345678.0, "123,456,789,012,346,000"},
        {"00-00", 1234, "12-34"}, {"0", 123456, "123456"},
        // Literals.
        {"'$'#,##0.00", -1234.5, "-$1,234.50"}, {"0 'pcs'", 3, "3 pcs"}, {"\"x;y\"0", 1, "x;y1"},
        {"0%", 12, "12%"},
        // Sections.
        {"0.00;(0.00)", -5, "(5.00)"}, {"0.00;(0.00)", 5, "5.00"}, {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);\"nil\"", -0.001, "nil"}, {"0.00", -0.001, "0.00"}, {"0.00;;", -5, "-5.00"},
        {"0.00;;'z'", 0, "z"}, {"0.0;(0)", -0.4, "(0)"}, {"0;-0;'z'", -0.0, "z"},
        // Exponents.
        {"0.00E+00", 12345, "1.23E+04"}, {"0.00E+00", 0.00012345, "1.23E-04"}, {"0.00E-00", 12345, "1.23E04"},
        {"0.00E-00", 0.00012345, "1.23E-04"}, {"0.00e+0", 12345, "1.23e+4"}, {"00.0E+0", 12345, "12.3E+3"},
        {"0.0E+00", 0, "0.0E+00"}, {"0.00E+00", 99999, "1.00E+05"}, {"0.###E+0", 1.5, "1.5E+0"},
        {"0.00E+00", -12345, "-1.23E+04"}, {"0E+0000", 5, "5E+0000"},
        // General format.
        {"", 1.5, "1.5"}, {";(0)", 2.25, "2.25"}, {"0", nan, "NAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value, en), QString::fromUtf8(c.expected))
            << "format " << c.format << " value " << c.value;
}

TEST(FormatFloat, UsesTheSettingsSeparators)
{
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5, german()), QStringLiteral("1.234,50"));
    TFormatSettings none = TFormatSettings::english();
    none.ThousandSeparator = QChar();
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0"), 1234, none), QStringLiteral("1234"));
    ScopedFormatSettings pin(german());
    EXPECT_EQ(FormatFloat(QStringLiteral("0.0"), 2.25), QStringLiteral("2,3"));
}

TEST(FloatToStr, FifteenSignificantDigits)
{
    const TFormatSettings en = TFormatSettings::english();
    struct Case { double value; const char* expected; };
    const Case cases[] = {
        {0.1, "0.1"}, {1e15, "1E15"}, {1e-5, "0.00001"}, {1.5e-6, "1.5E-6"}, {-0.0, "0"}, {0, "0"},
        {123456789012345678.0, "1.23456789012346E17"}, {999999999999999.0, "999999999999999"},
        {1.0 / 3, "0.333333333333333"}, {2.0 / 3, "0.666666666666667"}, {-1.5, "-1.5"}, {100, "100"},
        {1e100, "1E100"}, {0.1 + 0.2, "0.3"}, {-2.5e-10, "-2.5E-10"}, {1e14, "100000000000000"},
        {12345.678, "12345.678"},
        // 15 digits would round past the largest double: the shortest text
        // that reads back as it.
        {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157E308"},
        {1.7976931348623e308, "1.7976931348623E308"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value, en), QString::fromUtf8(c.expected)) << c.value;
    EXPECT_EQ(FloatToStr(1.5, german()), QStringLiteral("1,5"));
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity(), en), QStringLiteral("INF"));
}

// What FloatToStr writes StrToFloat reads back, by the settings' separator
// alone: the C library's locale (which Qt sets from the environment) has no
// say, so this holds in the suite's run under de_DE.UTF-8 as well.
TEST(FloatToStr, TheTextReadsBackBeItsSeparatorAPointOrAComma)
{
    const double values[] = {0.1, -2.5e-10, 12345.678, 1e100, -1.5, 0.000012, std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max()};
    for (const TFormatSettings& fs : {TFormatSettings::english(), german()})
        for (double v : values) {
            const QString text = FloatToStr(v, fs);
            double back = 0;
            EXPECT_TRUE(TryStrToFloat(text, back, fs)) << text.toStdString();
            EXPECT_EQ(back, v) << text.toStdString();
        }
    double back = 0;
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.5"), back, german()));
    EXPECT_TRUE(TryStrToFloat(QStringLiteral(" +1e3 "), back, TFormatSettings::english()));
    EXPECT_EQ(back, 1000);
}

// The short date of en_US and de_DE has a two-digit year in the locale data;
// dates shown and written keep their century all the same.
TEST(FormatSettings, LocaleDatesKeepFourDigitYears)
{
    struct Case {
        const char* locale;
        TDateTime value;
        const char* expected;
    } cases[] = {
        {"en_US", EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0), "12/31/9999 11:59:59 PM"},
        {"en_US", EncodeDate(1, 1, 1), "1/1/0001"},
        {"en_US", EncodeDate(1901, 1, 1), "1/1/1901"},
        {"en_US", EncodeDate(2001, 1, 1), "1/1/2001"},
        {"de_DE", EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0), "31.12.9999 23:59:59"},
        {"de_DE", EncodeDate(1, 1, 1), "01.01.0001"},
        {"de_DE", EncodeDate(1901, 1, 1), "01.01.1901"},
    };
    for (const Case& c : cases) {
        const TFormatSettings fs = TFormatSettings::fromLocale(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(DateTimeToStr(c.value, fs), QString::fromUtf8(c.expected)) << c.locale << " " << fs.ShortDateFormat.toStdString();
        // What is written is read back as the same day.
        TDateTime back = 0;
        ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(c.value, fs), back, fs)) << c.expected;
        EXPECT_EQ(std::floor(back), std::floor(c.value)) << c.expected;
    }
}
