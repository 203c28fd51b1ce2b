// The export routines over the workbook: cells by row and column from 1,
// column formats by decimals, references, temporary workbooks.

#include "CommonRoutines.h"
#include "ExcelInterface.h"
#include "FormatSettings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "TestSupport.h"

namespace {

class XlsInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(NewWorkbook(QStringLiteral("Report"), dir.file(QStringLiteral("out.xls")))); }
    void TearDown() override { ExcelFile.reset(); }
    TSheet* sheet() const { return ExcelFile->Workbook.Sheets.Items(0); }
    // The cell written at the 1-based position; the test fails without one.
    TCellStream::Cell cell(int row, int col) const
    {
        std::optional<TCellStream::Cell> found;
        sheet()->Stream.ForEach([&](const TCellStream::Cell& c) {
            if (c.Row == row - 1 && c.Col == col - 1)
                found = c;
        });
        EXPECT_TRUE(found) << row << " " << col;
        return found.value_or(TCellStream::Cell{});
    }
    QString textOf(int row, int col) const
    {
        QString text;
        sheet()->Stream.TextOf(cell(row, col), text);
        return text;
    }
    QString formatOf(int position) const
    {
        return QString::fromLatin1(ExcelFile->Workbook.FormatStrings.Items(position).Text);
    }
    QString cellFormat(int row, int col) const
    {
        return formatOf(ExcelFile->Workbook.Tables.XFs.Record(cell(row, col).XF).FormatIndex);
    }

    ScopedFormatSettings settings{TFormatSettings::english()};
    qztest::TempDir dir;
};

} // namespace

TEST(XlsReferenceTest, ColumnLettersAndRow)
{
    const struct {
        int column;
        int row;
        const char* text;
    } cases[] = {{1, 2, "A2"}, {26, 1, "Z1"}, {27, 9, "AA9"}, {52, 1, "AZ1"},
                 {53, 1, "BA1"}, {256, 65536, "IV65536"}, {702, 3, "ZZ3"}};
    for (const auto& c : cases)
        EXPECT_EQ(CellReference(c.column, c.row), QString::fromLatin1(c.text));
}

TEST_F(XlsInterfaceTest, CellsOutsideTheFormatAreRefused)
{
    EXPECT_EQ(sheet()->Name(), QStringLiteral("Report"));
    const struct {
        int row;
        int column;
        bool ok;
    } cases[] = {{1, 1, true}, {65536, 256, true}, {0, 1, false}, {65537, 1, false}, {1, 0, false}, {1, 257, false}};
    for (const auto& c : cases)
        EXPECT_EQ(SetCell(c.row, c.column, Variant(1.0)), c.ok) << c.row << " " << c.column;
    // Nothing wrapped onto another row or column.
    EXPECT_EQ(sheet()->Stream.Count(), 2);
    EXPECT_EQ(MaxRow, 65535);
    EXPECT_EQ(MaxColumn, 255);
    EXPECT_FALSE(SetColumnFormat(257, 2, true));
    EXPECT_FALSE(SetFormulaCell(65537, 1, QStringLiteral("=SUM(A1:A2)")));
}

TEST_F(XlsInterfaceTest, TextsBecomeFormulasOnlyWhenAsked)
{
    ASSERT_TRUE(SetCell(1, 1, Variant(QStringLiteral("=A1*2"))));
    ASSERT_TRUE(SetCell(2, 1, Variant(QStringLiteral("=A1*2")), true));
    ASSERT_TRUE(SetCell(3, 1, Variant(QStringLiteral("=\"a\"&B1")), true));
    ASSERT_TRUE(SetFormulaCell(4, 1, QStringLiteral("=SUM(A1:A3)")));
    constexpr uint16_t formula = 0x0006, text = 0x00FD;
    EXPECT_EQ(cell(1, 1).Record, text);
    EXPECT_EQ(textOf(1, 1), QStringLiteral("=A1*2"));
    EXPECT_EQ(cell(2, 1).Record, formula);
    EXPECT_EQ(cell(3, 1).Record, text);
    EXPECT_EQ(cell(4, 1).Record, formula);
}

TEST_F(XlsInterfaceTest, ValuesAreCleanedAndCut)
{
    ASSERT_TRUE(SetCell(1, 1, Variant::Null()));
    EXPECT_EQ(cell(1, 1).Record, 0x0201); // blank
    ASSERT_TRUE(SetCell(2, 1, Variant::fromAnsi("a\r\nb")));
    EXPECT_EQ(textOf(2, 1), QStringLiteral("a\nb"));
    ASSERT_TRUE(SetCell(3, 1, Variant(QString(40000, QLatin1Char('x')))));
    EXPECT_EQ(textOf(3, 1).size(), XlsMaxCellText);
    EXPECT_EQ(CutTexts, 1);
    // Dates: before 1901 the date's text; else a date cell in the short
    // date format, or the date-and-time format with a time of day.
    ASSERT_TRUE(SetCell(4, 1, Variant::fromDate(EncodeDate(1900, 3, 15))));
    EXPECT_EQ(textOf(4, 1), QStringLiteral("3/15/1900"));
    ASSERT_TRUE(SetCell(5, 1, Variant::fromDate(EncodeDate(1901, 1, 2))));
    EXPECT_EQ(cell(5, 1).Kind, varDate);
    EXPECT_EQ(cellFormat(5, 1), QStringLiteral("M/d/yyyy"));
    ASSERT_TRUE(SetCell(6, 1, Variant::fromDate(EncodeDateTime(2001, 1, 2, 3, 4, 5, 0))));
    EXPECT_EQ(cellFormat(6, 1), QStringLiteral("M/d/yyyy h:mm:ss AM/PM"));
    // A fraction of a second is cut off: rounded to the seconds the format
    // shows, the last instant of 9999 would be a day of the year 10000.
    ASSERT_TRUE(SetCell(7, 1, Variant::fromDate(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999))));
    EXPECT_EQ(std::llround(cell(7, 1).Number * 86400 * 1000), (2958465LL * 86400 + 86399) * 1000);
    // A cell set again holds its last value alone.
    ASSERT_TRUE(SetCell(2, 1, Variant(2.5)));
    EXPECT_EQ(cell(2, 1).Number, 2.5);
    EXPECT_EQ(sheet()->Stream.Count(), 7);
}

TEST_F(XlsInterfaceTest, ColumnFormatsByDecimals)
{
    const struct {
        int decimals;
        const char* format; // nullptr: no format of its own
    } cases[] = {{0, "0"}, {2, "0.00"}, {5, "0.00000"}, {990, "General"}, {997, "M/d/yyyy"},
                 {998, "M/d/yyyy h:mm:ss AM/PM"}, {999, "@"}, {-1, nullptr}};
    int column = 1;
    for (const auto& c : cases) {
        ASSERT_TRUE(SetCell(2, column, Variant(1.5)));
        ASSERT_TRUE(SetColumnFormat(column, c.decimals, false));
        if (c.format) {
            // General is where a column starts: it changes nothing.
            EXPECT_EQ(sheet()->Columns.Exists(column - 1), c.decimals != 990) << c.decimals;
            EXPECT_EQ(formatOf(sheet()->Columns.Column(column - 1)->FormatIndex()), QLatin1String(c.format));
            // The column's cells and those set later take the format.
            EXPECT_EQ(cellFormat(2, column), QLatin1String(c.format));
            ASSERT_TRUE(SetCell(3, column, Variant(2.5)));
            EXPECT_EQ(cellFormat(3, column), QLatin1String(c.format));
        } else {
            EXPECT_FALSE(sheet()->Columns.Exists(column - 1));
        }
        ++column;
    }
    // One entry per distinct text.
    const int before = ExcelFile->Workbook.FormatStrings.Count();
    EXPECT_EQ(GetFormatIndex(-1, QStringLiteral("0.00")), GetFormatIndex(-1, QStringLiteral("0.00")));
    EXPECT_EQ(ExcelFile->Workbook.FormatStrings.Count(), before);
}

TEST_F(XlsInterfaceTest, TemporaryWorkbooksAreOurOwn)
{
    ExcelFile.reset();
    qztest::ScopedEnv tmp("TMPDIR", dir.path().toLocal8Bit());
    ASSERT_TRUE(NewWorkbook(QStringLiteral("Report"), QString()));
    const QString folder = ExportFolder;
    ASSERT_TRUE(folder.endsWith(QLatin1Char('/')));
    // Another program's workbook of the same pattern is left alone, and its
    // name is not taken.
    {
        QFile foreign(folder + QStringLiteral("tmp001.xls"));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("not ours");
    }
    SetCell(1, 1, Variant(QStringLiteral("x")));
    ASSERT_TRUE(SaveWorkbook(false)) << ExcelError.toStdString();
    EXPECT_EQ(ExportFileName, folder + QStringLiteral("tmp002.xls"));
    EXPECT_TRUE(QFile::exists(ExportFileName));
    const QString first = ExportFileName;
    // The next temporary export keeps the earlier workbook (it may be open)
    // and takes the number after the highest in use.
    ASSERT_TRUE(NewWorkbook(QStringLiteral("Report"), QString()));
    SetCell(1, 1, Variant(QStringLiteral("y")));
    ASSERT_TRUE(SaveWorkbook(false)) << ExcelError.toStdString();
    EXPECT_EQ(ExportFileName, folder + QStringLiteral("tmp003.xls"));
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("tmp001.xls")));
    for (const char* name : {"tmp001.xls", "tmp002.xls", "tmp003.xls"})
        QFile::remove(folder + QLatin1String(name));
}

TEST_F(XlsInterfaceTest, FailedSaveIsReportedAndKeepsTheOldFile)
{
    const QString target = dir.write(QStringLiteral("old.xls"), "old contents");
    ExcelFile.reset();
    ASSERT_TRUE(NewWorkbook(QStringLiteral("Report"), dir.file(QStringLiteral("missing/folder/x.xls"))));
    SetCell(1, 1, Variant(1.0));
    EXPECT_FALSE(SaveWorkbook(false));
    EXPECT_FALSE(ExcelError.isEmpty());
    EXPECT_FALSE(IsWorkbookOpen());
    // A named file stays until the new workbook replaces it whole.
    ASSERT_TRUE(NewWorkbook(QStringLiteral("Report"), target));
    EXPECT_EQ(dir.read(QStringLiteral("old.xls")), QByteArray("old contents"));
    SetCell(1, 1, Variant(1.0));
    ASSERT_TRUE(SaveWorkbook(false));
    EXPECT_TRUE(dir.read(QStringLiteral("old.xls")).startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")));
}
