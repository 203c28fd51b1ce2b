// Cells written straight as their records: a sheet of them saves as the
// same sheet of cell items would, after the same column formats, range
// fonts and fitted widths.

#include "XLSFile.h"
#include "XlsRecords.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <utility>

#include "Judges.h"
#include "TestSupport.h"

using namespace xlstest;

namespace {

// One cell as a reader sees it: its record, value and format records.
struct Seen {
    uint16_t id;
    QByteArray value;
    TXFRecord xf;
    TFontRecord font;
    bool operator==(const Seen&) const = default;
};

// Every cell record of the file by position, with the file's XF and font
// records resolved through the workbook's tables.
std::map<std::pair<int, int>, Seen> cellsOf(TXLSFile& file)
{
    const TXLSTables& tables = file.Workbook.Tables;
    std::map<std::pair<int, int>, Seen> out;
    for (const Record& r : recordsOf(file)) {
        if (r.id != 0x0203 && r.id != 0x00FD && r.id != 0x0201 && r.id != 0x0205 && r.id != 0x0006)
            continue;
        const TXFRecord& xf = tables.XFs.Record(r.u16(4) - TXLSWriter::XFOffset);
        // A shared string's number differs with the order of the texts:
        // the text itself is compared.
        QByteArray value = r.payload.mid(6);
        if (r.id == 0x00FD) {
            const TBytePool& pool = file.Workbook.SharedStrings;
            const int entry = int(r.u32(6));
            value = QByteArray(pool.data(entry), pool.size(entry));
        }
        out[{r.u16(0), r.u16(2)}] = {r.id, value, xf, tables.Fonts.Record(xf.FontIndex)};
    }
    return out;
}

// The width and cell format of each column.
std::map<int, std::pair<int, TXFRecord>> columnsOf(TXLSFile& file)
{
    std::map<int, std::pair<int, TXFRecord>> out;
    for (const Record& r : withId(recordsOf(file), 0x007D))
        out[r.u16(0)] = {r.u16(4), file.Workbook.Tables.XFs.Record(r.u16(6) - TXLSWriter::XFOffset)};
    return out;
}

} // namespace

TEST(XlsCellStreamTest, SavesAsItsCellItemsWould)
{
    // Texts (one of them wide, the widest of its column, after narrow ones
    // of more characters), negative and large numbers, dates and Booleans,
    // in formats of their columns; the widest number of a column comes
    // last, with a digit that only its rounding adds.
    const QString wide = QString(12, QChar(0x5B57));
    const std::vector<std::vector<Variant>> rows = {
        {Variant("Name"), Variant("Amount"), Variant("Count"), Variant("Date"), Variant("Plain"), Variant("Share")},
        {Variant("a somewhat long text"), Variant(99.5), Variant(int32_t(999)), Variant::fromDate(45000.5),
         Variant(1.0 / 3), Variant(0.125)},
        {Variant(wide), Variant(-0.001), Variant(int32_t(-1000000)), Variant::fromDate(40000), Variant(1e20),
         Variant(-0.5)},
        {Variant("short"), Variant(9.995), Variant(int32_t(7)), Variant::fromDate(50000.25), Variant(true),
         Variant(0.9)},
        {Variant("z"), Variant(99.996), Variant(int32_t(0)), Variant::fromDate(367), Variant(-2.5e-7),
         Variant(9.9999)},
    };
    const char* formats[] = {nullptr, "0.00", "#,##0", "yyyy-mm-dd hh:mm", nullptr, "0.0%"};

    TXLSFile items, streamed;
    TSheet& itemSheet = *items.Workbook.Sheets.Items(0);
    TSheet& streamSheet = *streamed.Workbook.Sheets.Items(0);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const Variant& v = rows[r][c];
            itemSheet.Cells.Cell(int(r), int(c))->SetValue(v);
            if (v.isText())
                streamSheet.Stream.AddText(int(r), int(c), 0, v.toString());
            else if (v.type() == varBoolean)
                streamSheet.Stream.AddBoolean(int(r), int(c), 0, v.toBool());
            else
                streamSheet.Stream.AddNumber(int(r), int(c), 0, v.toDouble(), v.type());
        }
    for (TXLSFile* file : {&items, &streamed}) {
        TSheet& sheet = *file->Workbook.Sheets.Items(0);
        for (int c = 0; c < int(std::size(formats)); ++c)
            if (formats[c])
                sheet.Columns.Column(c)->SetFormatIndex(uint16_t(file->Workbook.FormatStrings.Add(formats[c])));
        TRange* header = sheet.Ranges.Add();
        header->Add(0, 0, 0, 5);
        header->SetFontBold(true);
        TRange* all = sheet.Ranges.Add();
        all->Add(0, uint16_t(rows.size() - 1), 0, 5);
        all->SetFontName(QStringLiteral("Courier New"));
        sheet.Columns.AutoFit(0, 5);
    }
    EXPECT_EQ(streamSheet.Cells.Count(), 0);
    EXPECT_EQ(streamSheet.Stream.Count(), 30);
    const auto expected = cellsOf(items);
    ASSERT_EQ(expected.size(), 30u);
    EXPECT_TRUE(cellsOf(streamed) == expected);
    const auto columns = columnsOf(items);
    EXPECT_EQ(columns.size(), 6u);
    EXPECT_TRUE(columnsOf(streamed) == columns);
    const auto dimensions = [](TXLSFile& file) { return withId(recordsOf(file), 0x0200).at(0).payload; };
    EXPECT_EQ(dimensions(streamed), dimensions(items));
}

TEST(XlsCellStreamTest, ARangeFormatsThePositionsBetweenStreamedCellsAsItems)
{
    // Cells on both sides of the 64-column words of a row's set, a row
    // without cells and one beyond the last cell; the range starts and
    // ends inside words.
    const std::vector<std::pair<int, int>> placed = {{0, 0}, {0, 63}, {0, 64}, {1, 127}, {1, 128}, {3, 255}, {3, 70}};
    TXLSFile items, streamed;
    for (TXLSFile* file : {&items, &streamed}) {
        TSheet& sheet = *file->Workbook.Sheets.Items(0);
        for (const auto& [row, col] : placed) {
            if (file == &items)
                sheet.Cells.Cell(row, col)->SetValue(Variant(int32_t(row * 256 + col)));
            else
                sheet.Stream.AddNumber(row, col, 0, row * 256 + col, varInteger);
        }
        TRange* range = sheet.Ranges.Add();
        range->Add(0, 4, 60, 254);
        range->SetFontBold(true);
    }
    TSheet& streamSheet = *streamed.Workbook.Sheets.Items(0);
    EXPECT_EQ(streamSheet.Stream.Count() + streamSheet.Cells.Count(), 5 * (254 - 60 + 1) + 2);
    const auto expected = cellsOf(items);
    EXPECT_EQ(expected.size(), size_t(5 * (254 - 60 + 1) + 2));
    EXPECT_TRUE(cellsOf(streamed) == expected);
}

TEST(XlsCellStreamTest, FormatsOfWholeColumnsReachTheCellsTheyCoverAndNoLaterOnes)
{
    TXLSFile file;
    TCellStream& stream = file.Workbook.Sheets.Items(0)->Stream;
    TXLSTables& tables = file.Workbook.Tables;
    const TXlsPropChange bold{XlsProp::FontBold, 0, 1};
    const TXlsPropChange format{XlsProp::FormatIndex, 0, 2};
    const TXlsPropChange italic{XlsProp::FontItalic, 0, 1};
    const int formatted = tables.Transition(0, format);
    // Column 1 meets the plain format first, column 0 the formatted one.
    stream.AddNumber(0, 1, 0, 1, varDouble);
    stream.AddNumber(0, 0, formatted, 2, varDouble);
    stream.AddNumber(1, 1, formatted, 3, varDouble);
    stream.Apply(bold, 0, 65535, 0, 1);
    // A walk over the cells makes the bold formats in the order it meets
    // their cells: the plain one's first.
    const int boldPlain = tables.Transition(0, bold), boldFormatted = tables.Transition(formatted, bold);
    EXPECT_LT(boldPlain, boldFormatted);
    stream.Apply(format, 0, 65535, 1, 1);
    // Cells that come after: in the format the earlier ones were in, in
    // one they took, set again.
    stream.AddNumber(2, 1, 0, 4, varDouble);
    stream.AddNumber(2, 0, boldFormatted, 5, varDouble);
    stream.AddNumber(0, 0, 0, 6, varDouble);
    stream.Apply(italic, 1, 2, 0, 0);
    const std::map<std::pair<int, int>, int> expected = {
        {{0, 0}, 0},
        {{0, 1}, tables.Transition(boldPlain, format)},
        {{1, 1}, tables.Transition(boldFormatted, format)},
        {{2, 1}, 0},
        {{2, 0}, tables.Transition(boldFormatted, italic)},
    };
    std::map<std::pair<int, int>, int> seen;
    stream.ForEach([&](const TCellStream::Cell& cell) { seen[{cell.Row, cell.Col}] = cell.XF; });
    EXPECT_EQ(seen, expected);
}

TEST(XlsCellStreamTest, CellsSetAgainAndFormulasKeepTheirLastRecord)
{
    TXLSFile file;
    TCellStream& stream = file.Workbook.Sheets.Items(0)->Stream;
    stream.AddText(0, 0, 0, QStringLiteral("first"));
    stream.AddNumber(0, 1, 0, 1.5, varDouble);
    stream.AddNumber(0, 0, 0, 2.5, varDouble);
    EXPECT_TRUE(stream.AddFormula(1, 0, 0, "=SUM(A1:B1)"));
    // A formula that does not compile is kept as its text.
    EXPECT_FALSE(stream.AddFormula(1, 1, 0, "=NOSUCH(A1)"));
    EXPECT_EQ(stream.Count(), 4);
    try {
        stream.AddText(2, 0, 0, QString(65536, QLatin1Char('x')));
        ADD_FAILURE() << "a text longer than a shared string holds";
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.Code, 3);
    }
    EXPECT_EQ(stream.Count(), 4);
    std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> seen;
    for (const Record& r : recordsOf(file))
        if (r.id == 0x0203 || r.id == 0x00FD || r.id == 0x0006)
            seen.emplace_back(r.id, r.u16(0), r.u16(2));
    const std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> expected = {
        {0x0203, 0, 1}, {0x0203, 0, 0}, {0x0006, 1, 0}, {0x00FD, 1, 1}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(QByteArray(file.Workbook.SharedStrings.data(1), file.Workbook.SharedStrings.size(1)).mid(3),
              QByteArray("=NOSUCH(A1)"));
    // A second save writes the same file.
    EXPECT_EQ(file.SaveToBytes(), file.SaveToBytes());
}

TEST(XlsCellStreamTest, ALargeSheetOfTextsReadsBackWhole)
{
    // Megabytes of texts, narrow and wide, some repeated: the string table
    // and the records run over several blocks of their storage and many
    // records of the file.
    const auto textOf = [](int i) {
        if (i % 7 == 6)
            i /= 2;
        const int length = 200 + i * 7919 % 900;
        QString text = QString::number(i) + QLatin1Char(':');
        const QChar fill = i % 5 == 0 ? QChar(char16_t(0x410 + i % 32)) : QChar(char16_t('a' + i % 26));
        text += QString(length, fill);
        return text;
    };
    constexpr int rows = 2500, cols = 2;
    TXLSFile file;
    TCellStream& stream = file.Workbook.Sheets.Items(0)->Stream;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            stream.AddText(r, c, 0, textOf(r * cols + c));
    ASSERT_GT(file.Workbook.SharedStrings.bytes(), qsizetype(2) << 20);

    qztest::TempDir dir;
    const QString path = dir.file(QStringLiteral("texts.xls"));
    file.SaveToFile(path);
    const char* script = R"PY(
import json, sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(json.dumps({"cells": [[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]}))
)PY";
    const QJsonArray cells = qztest::runPythonJudge("xlrd", script, {path})[QStringLiteral("cells")].toArray();
    ASSERT_EQ(cells.size(), rows);
    for (int r = 0; r < rows; ++r) {
        const QJsonArray row = cells[r].toArray();
        ASSERT_EQ(row.size(), cols) << r;
        for (int c = 0; c < cols; ++c)
            ASSERT_EQ(row[c].toString(), textOf(r * cols + c)) << r << " " << c;
    }
}
