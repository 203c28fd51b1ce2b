// Fitting the columns of streamed cells passes over the cells that cannot
// widen a column; the widths are those of the same sheet of cell items,
// whose every cell is written and measured, in the screen fonts.

#include "DateTime.h"
#include "FormatSettings.h"
#include "XLSFile.h"
#include "XlsRecords.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "TestSupport.h"

namespace {

// One column of the sheet: its number format (none for General), font and
// alignment, and its values.
struct FitColumn {
    const char* name;
    const char* format = nullptr;
    bool bold = false;
    uint8_t rotation = 0;
    bool wrap = false;
    const char* font = nullptr;
    std::vector<Variant> values;
};

// The widths of the columns after fitting the values as cell items and as
// streamed cells, each column's values in the same order in both.
std::pair<std::vector<int>, std::vector<int>> fittedWidths(const std::vector<FitColumn>& columns)
{
    TXLSFile items, streamed;
    TSheet& itemSheet = *items.Workbook.Sheets.Items(0);
    TSheet& streamSheet = *streamed.Workbook.Sheets.Items(0);
    for (size_t c = 0; c < columns.size(); ++c)
        for (size_t r = 0; r < columns[c].values.size(); ++r) {
            const Variant& v = columns[c].values[r];
            itemSheet.Cells.Cell(int(r), int(c))->SetValue(v);
            if (v.isText())
                streamSheet.Stream.AddText(int(r), int(c), 0, v.toString());
            else
                streamSheet.Stream.AddNumber(int(r), int(c), 0, v.toDouble(), v.type());
        }
    std::pair<std::vector<int>, std::vector<int>> widths;
    for (auto [file, out] : {std::pair{&items, &widths.first}, std::pair{&streamed, &widths.second}}) {
        TSheet& sheet = *file->Workbook.Sheets.Items(0);
        for (size_t c = 0; c < columns.size(); ++c) {
            const FitColumn& column = columns[c];
            TColumn* col = sheet.Columns.Column(int(c));
            if (column.format)
                col->SetFormatIndex(uint16_t(file->Workbook.FormatStrings.Add(column.format)));
            if (column.bold)
                col->SetFontBold(true);
            if (column.rotation)
                col->SetRotation(column.rotation);
            if (column.wrap)
                col->SetWrapText(true);
            if (column.font)
                col->SetFontName(QString::fromLatin1(column.font));
        }
        sheet.Columns.AutoFit(0, int(columns.size()) - 1);
        for (size_t c = 0; c < columns.size(); ++c)
            out->push_back(sheet.Columns.Find(int(c))->SizePixels());
    }
    return widths;
}

void expectSameWidths(const std::vector<FitColumn>& columns, const char* locale)
{
    const auto [measured, fitted] = fittedWidths(columns);
    for (size_t c = 0; c < columns.size(); ++c)
        EXPECT_EQ(fitted[c], measured[c]) << columns[c].name << " in " << locale;
}

// The values in an order of their own per column, so that the widest
// comes among the others and not only first or last.
std::vector<Variant> shuffled(std::vector<Variant> values, unsigned seed)
{
    std::mt19937 random(seed);
    std::shuffle(values.begin(), values.end(), random);
    return values;
}

std::vector<Variant> dates()
{
    std::vector<Variant> values;
    // Every month and weekday, hours on both sides of noon and midnight,
    // one- and two-digit fields, years of every width of their digits.
    for (int i = 0; i < 60; ++i)
        values.push_back(Variant::fromDate(EncodeDateTime(1990 + i % 40, 1 + i % 12, 1 + (i * 7) % 28, (i * 5) % 24,
                                                          (i * 13) % 60, (i * 17) % 60, (i * 37) % 1000)));
    values.push_back(Variant::fromDate(EncodeDate(2024, 9, 30)));
    values.push_back(Variant::fromDate(EncodeDate(1, 1, 1)));
    values.push_back(Variant::fromDate(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)));
    values.push_back(Variant::fromDate(EncodeDateTime(2023, 5, 3, 12, 0, 0, 0)));
    values.push_back(Variant::fromDate(EncodeDateTime(2023, 11, 28, 0, 30, 0, 0)));
    return values;
}

// Every word, and every two of them joined, once and repeated, so that a
// column holds more cells than the fitting measures before it bounds them.
std::vector<Variant> texts(std::initializer_list<const char*> words, unsigned seed)
{
    std::vector<Variant> values;
    for (const char* first : words)
        for (const char* second : words)
            for (int repeat = 1; repeat <= 2; ++repeat)
                values.push_back(Variant(QString::fromUtf8(first).repeated(repeat) + QString::fromUtf8(second)));
    return shuffled(values, seed);
}

std::vector<FitColumn> sheetColumns()
{
    const std::vector<Variant> d = dates();
    std::vector<Variant> floats, integers;
    for (int i = 0; i < 80; ++i) {
        const double v = std::pow(10.0, i % 17 - 6) * (i % 3 ? 1.2345678901 : -9.99999) / 3;
        floats.push_back(Variant(v));
        integers.push_back(Variant(int32_t(std::lround(v)) * (i % 2 ? 1 : -1)));
    }
    floats.push_back(Variant(0.0));
    floats.push_back(Variant(99999.99999999999));
    const auto latin = {"Ærøskøbing", "straße", "naïve café", "WWW", "iiii", "x"};
    const auto greek = {"Αλφάβητο", "Ωμέγα", "λ", "ΨΨΨ", "Ψυχή"};
    const auto cjk = {"漢字", "テキストの幅", "中", "한국어", "ひらがな"};
    const auto emoji = {"🙂", "a🙂b", "🏳️‍🌈 flag", "plain", "👍🏽"};
    const auto combining = {"e\u0301e\u0301", "o\u0308\u0304", "A\u030A", "a\u0323\u0302", "n\u0303o"};
    std::vector<FitColumn> columns = {
        {"date and time with AM/PM", "M/d/yyyy h:mm:ss AM/PM", false, 0, false, nullptr, shuffled(d, 1)},
        {"date with dots and seconds", "dd.mm.yyyy hh:nn:ss", false, 0, false, nullptr, shuffled(d, 2)},
        {"month names", "d mmmm yyyy", false, 0, false, nullptr, shuffled(d, 3)},
        {"day and short month names", "dddd d mmm yy", true, 0, false, nullptr, shuffled(d, 4)},
        {"time with a/p and msecs", "h:nn:ss.zzz a/p", false, 0, false, nullptr, shuffled(d, 5)},
        {"locale's date", "c", false, 0, false, "Courier New", shuffled(d, 6)},
        {"rotated dates", "yyyy-mm-dd hh:nn", false, 45, false, nullptr, shuffled(d, 7)},
        {"General floats", nullptr, false, 0, false, nullptr, shuffled(floats, 8)},
        {"General integers", nullptr, true, 0, false, nullptr, shuffled(integers, 9)},
        {"integers shown whole", "0", false, 0, false, nullptr, shuffled(integers, 10)},
        {"places and thousands", "#,##0.00", false, 0, false, nullptr, shuffled(floats, 11)},
        {"Latin-1 texts", nullptr, false, 0, false, nullptr, texts(latin, 12)},
        {"bold Greek texts", nullptr, true, 0, false, nullptr, texts(greek, 13)},
        {"CJK texts", nullptr, false, 0, false, nullptr, texts(cjk, 14)},
        {"emoji", nullptr, false, 0, false, nullptr, texts(emoji, 15)},
        {"combining marks", nullptr, false, 0, false, nullptr, texts(combining, 16)},
        {"wrapped texts", nullptr, false, 0, true, nullptr, texts(greek, 17)},
        {"rotated texts", nullptr, false, 90, false, nullptr, texts(latin, 18)},
    };
    return columns;
}

} // namespace

TEST(XlsColumnFitTest, StreamedCellsFitAsEveryCellMeasured)
{
    for (const char* locale : {"en_US", "de_DE"}) {
        const ScopedFormatSettings settings(TFormatSettings::fromLocale(QLocale(QString::fromLatin1(locale))));
        expectSameWidths(sheetColumns(), locale);
    }
}

// A column of many cells of one width, and the one cell that is wider by
// a single character's advance after them: the shortcuts pass over the
// others and not over it.
TEST(XlsColumnFitTest, TheOneWiderCellAfterManyIsMeasured)
{
    std::vector<Variant> sameDates(200, Variant::fromDate(EncodeDateTime(2024, 5, 5, 5, 5, 5, 0)));
    sameDates.push_back(Variant::fromDate(EncodeDateTime(2024, 12, 25, 10, 5, 5, 0)));
    // The widest date of its format, and one of a five-digit year.
    std::vector<Variant> widestDates(200, Variant::fromDate(EncodeDateTime(2024, 12, 25, 10, 55, 55, 0)));
    widestDates.push_back(Variant::fromDate(EncodeDate(9999, 12, 31) + 400));
    std::vector<Variant> sameTexts(200, Variant(QStringLiteral("Ωmega")));
    sameTexts.push_back(Variant(QStringLiteral("Ωmegas")));
    std::vector<Variant> sameLatin1(200, Variant(QStringLiteral("Ærøskøbing")));
    sameLatin1.push_back(Variant(QStringLiteral("Ærøskøbingé")));
    std::vector<Variant> sameNumbers(200, Variant(12.5));
    sameNumbers.push_back(Variant(-12.5));
    // A text as long as the others, of a character wider than any below
    // U+0100: not bounded by the widest of those.
    const auto advance = [](QChar c) { return XlsTextMeasurer()->measure(QString(c), TFontRecord()).width(); };
    QChar widestLatin1;
    for (char16_t c = 0x20; c < 0x100; ++c)
        if (advance(QChar(c)) > advance(widestLatin1))
            widestLatin1 = QChar(c);
    // Among punctuation, arrows, symbols and dingbats, some are.
    QChar wider = widestLatin1;
    for (char16_t c = 0x2000; c < 0x2C00; ++c)
        if (advance(QChar(c)) > advance(wider))
            wider = QChar(c);
    ASSERT_GT(advance(wider), advance(widestLatin1));
    std::vector<Variant> widestOfLatin1(200, Variant(QString(12, widestLatin1)));
    widestOfLatin1.push_back(Variant(QString(12, wider)));
    const std::vector<FitColumn> columns = {
        {"dates", "M/d/yyyy h:mm AM/PM", false, 0, false, nullptr, sameDates},
        {"widest dates", "mm/dd/yyyy hh:nn", false, 0, false, nullptr, widestDates},
        {"texts", nullptr, false, 0, false, nullptr, sameTexts},
        {"Latin-1 texts", nullptr, false, 0, false, nullptr, sameLatin1},
        {"numbers", nullptr, false, 0, false, nullptr, sameNumbers},
        {"wider than Latin-1", nullptr, false, 0, false, nullptr, widestOfLatin1},
    };
    const auto [measured, fitted] = fittedWidths(columns);
    EXPECT_EQ(fitted, measured);
    // The last cell is what made each column as wide as it is.
    std::vector<FitColumn> without = columns;
    for (FitColumn& c : without)
        c.values.pop_back();
    const auto narrower = fittedWidths(without).first;
    for (size_t c = 0; c < columns.size(); ++c)
        EXPECT_LT(narrower[c], measured[c]) << columns[c].name;
}

// The widest of a format's dates has the last of its names and its PM
// text: a date of them after many others of the widest digits widens the
// column.
TEST(XlsColumnFitTest, TheWidestNameOrNoonTextAfterManyIsMeasured)
{
    TFormatSettings fs = TFormatSettings::fromLocale(QLocale(QStringLiteral("en_US")));
    fs.LongMonthNames[11] = QStringLiteral("December month");
    fs.TimePMString = QStringLiteral("in the afternoon");
    const ScopedFormatSettings settings(fs);
    std::vector<Variant> months(200, Variant::fromDate(EncodeDate(2024, 9, 28)));
    months.push_back(Variant::fromDate(EncodeDate(2024, 12, 1)));
    std::vector<Variant> times(200, Variant::fromDate(EncodeDateTime(2024, 9, 28, 10, 58, 0, 0)));
    times.push_back(Variant::fromDate(EncodeDateTime(2024, 9, 28, 13, 0, 0, 0)));
    const std::vector<FitColumn> columns = {
        {"month names", "dd mmmm yyyy", false, 0, false, nullptr, months},
        {"AM/PM texts", "hh:nn ampm", false, 0, false, nullptr, times},
    };
    const auto [measured, fitted] = fittedWidths(columns);
    EXPECT_EQ(fitted, measured);
}
