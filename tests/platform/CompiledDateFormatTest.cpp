// A compiled date format gives what the format's interpretation gives, for
// the plain numbers and for names, nested formats and quoted text.

#include "CompiledDateFormat.h"
#include "FormatSettings.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"

TEST(CompiledDateFormatTest, CompiledFormatsMatchTheFormatting)
{
    TFormatSettings fs = TFormatSettings::english();
    // A slash in a format stands for the date separator. Setting it to a dot makes a compiled
    // format that copies the slash literally differ from the interpreted one.
    fs.DateSeparator = QLatin1Char('.');
    // The letters mm mean the month in dd/mm/yy but minutes right after an hour, as in h:mm:ss.
    // The compiler has to settle this once, from the neighbouring pieces.
    const char* const formats[] = {"M/d/yyyy", "M/d/yyyy h:mm:ss AM/PM", "dd/mm/yy hh:nn:ss", "d-m-yyyy H:M",
                                   "yyyy mm dd h:mm a/p", "h:nn ampm", "mm:ss", "AM/PM h"};
    // The times cover the turning points of the 12-hour clock: midnight is 12 AM, 12:05 is 12 PM
    // and 13:00 is 1 PM. Days and months with one and two digits show whether padding follows the
    // format.
    const TDateTime values[] = {EncodeDate(1901, 1, 2), EncodeDateTime(2024, 2, 29, 0, 0, 0, 0),
                                EncodeDateTime(2024, 2, 29, 12, 5, 9, 0), EncodeDateTime(1999, 12, 31, 23, 59, 59, 0),
                                EncodeDateTime(2015, 7, 4, 9, 30, 0, 0), EncodeDateTime(2099, 10, 10, 13, 0, 1, 0)};
    for (const char* format : formats) {
        // Compiled once and used for all six values, so anything one value left behind would spoil
        // the text of the next.
        const auto compiled = TCompiledDateFormat::compile(QString::fromLatin1(format), fs);
        for (const TDateTime v : values)
            EXPECT_EQ(compiled.text(v), FormatDateTime(QString::fromLatin1(format), v, fs)) << format << " " << v;
    }
}

TEST(CompiledDateFormatTest, NamesNestedFormatsAndQuotedText)
{
    TFormatSettings fs = TFormatSettings::english();
    // The formats "c" and "ddddd" take their parts from these settings. "c" adds the time only
    // when the value has one: 29 February alone gives 29/02/2024, with 13:05 it gives 29/02/2024
    // 13:05:00. An empty format also gives the short date for a plain day.
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    // The expected texts are written out and not taken from FormatDateTime, so a mistake shared by
    // both ways of formatting would show here.
    struct Case {
        const char* format;
        TDateTime value;
        const char* expected;
    } cases[] = {
        {"dddd", EncodeDate(2024, 2, 29), "Thursday"},
        {"mmm d", EncodeDate(2024, 2, 29), "Feb 29"},
        {"c", EncodeDate(2024, 2, 29), "29/02/2024"},
        {"c", EncodeDateTime(2024, 2, 29, 13, 5, 0, 0), "29/02/2024 13:05:00"},
        // The text after "c" is shown whether or not the time is.
        {"c' end'", EncodeDate(2024, 2, 29), "29/02/2024 end"},
        {"c' end'", EncodeDateTime(2024, 2, 29, 1, 2, 3, 0), "29/02/2024 01:02:03 end"},
        {"hh 'h'", EncodeDateTime(2024, 2, 29, 7, 0, 0, 0), "07 h"},
        {"yyyy z", EncodeDateTime(2024, 2, 29, 0, 0, 0, 45), "2024 45"},
        {"aaa ddddd", EncodeDate(2024, 3, 3), "Sun 03/03/2024"},
        {"", EncodeDate(2024, 3, 3), "03/03/2024"},
        // Literals longer than the pieces a text is put together from.
        {"dd 'a literal of more than a hundred characters, longer than the room that the pieces of a date text are "
         "gathered in' mm 'and another one as long as that, so that the numbers fall between two of them, "
         "each a piece' yyyy",
         EncodeDate(2024, 3, 3),
         "03 a literal of more than a hundred characters, longer than the room that the pieces of a date text are "
         "gathered in 03 and another one as long as that, so that the numbers fall between two of them, each a piece "
         "2024"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCompiledDateFormat::compile(QString::fromLatin1(c.format), fs).text(c.value),
                  QString::fromLatin1(c.expected))
            << c.format;
}

// A value's shape holds what its text holds: as many digits, and the other
// pieces in their order.
TEST(CompiledDateFormatTest, ShapesHoldTheTextsCharacters)
{
    TFormatSettings fs = TFormatSettings::english();
    // Day, month and hour are not padded here, so the number of digits varies with the value and
    // not just with the format.
    fs.ShortDateFormat = QStringLiteral("d/m/yyyy");
    fs.LongTimeFormat = QStringLiteral("h:nn:ss ampm");
    const char* const formats[] = {"M/d/yyyy h:mm:ss AM/PM", "dddd d mmmm yyyy", "ddd, mmm dd yy 'at' h:nn a/p",
                                   "c", "ddddd tt", "hh:nn:ss.zzz", "aaaa"};
    const TDateTime values[] = {EncodeDate(1901, 1, 2), EncodeDateTime(2024, 2, 29, 12, 5, 9, 7),
                                EncodeDateTime(1999, 12, 31, 23, 59, 59, 999), EncodeDateTime(2015, 9, 4, 0, 30, 0, 0)};
    // One shape serves every format and value. shapeOf must reset it, or pieces and counts from
    // the previous value would add up.
    TCompiledDateFormat::Shape shape;
    for (const char* format : formats) {
        const auto compiled = TCompiledDateFormat::compile(QString::fromLatin1(format), fs);
        for (const TDateTime v : values) {
            QString text = compiled.text(v);
            compiled.shapeOf(v, shape);
            // The digits have to be counted before the next statement removes them. For "2/29/2024
            // 12:05:09 PM" this gives 13, and what stays is "// :: PM".
            const qsizetype digits = std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
            text.remove(QRegularExpression(QStringLiteral("[0-9]")));
            QString pieces;
            // A shape stores indexes into the compiled format's pieces and not the texts
            // themselves. Joined in order they must give the text without its digits.
            for (const int p : shape.pieces)
                pieces += compiled.Pieces().at(size_t(p));
            EXPECT_EQ(shape.digits, digits) << format << " " << v;
            // None of these values is shown with a minus sign.
            EXPECT_EQ(shape.minus, 0) << format << " " << v;
            EXPECT_EQ(pieces, text) << format << " " << v;
        }
    }
}
