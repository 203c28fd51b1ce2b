// The Excel exporter end to end: workbooks read back by independent readers
// (xlrd, olefile, LibreOffice) when they are installed.

#include "DravikForm.h"
#include "ExcelExporter.h"
#include "ExcelInterface.h"
#include "FormatSettings.h"
#include "ReportCommon.h"
#include "CompoundFile.h"
#include "XlsRecords.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include "Judges.h"
#include "TestSupport.h"

using namespace xlstest;

namespace {

// What xlrd sees of the first sheet: every cell's type, value and format
// text, the header's font, the column widths.
const char* const xlrdScript = R"PY(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
cells = []
limit = int(sys.argv[2]) if len(sys.argv) > 2 else sheet.nrows
for r in list(range(min(sheet.nrows, limit))):
    row = []
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        xf = book.xf_list[cell.xf_index]
        font = book.font_list[xf.font_index]
        row.append({"type": cell.ctype, "value": cell.value,
                    "format": book.format_map[xf.format_key].format_str,
                    "bold": font.weight >= 700, "height": font.height, "font": font.name})
    cells.append(row)
print(json.dumps({"sheets": book.sheet_names(), "nrows": sheet.nrows, "ncols": sheet.ncols,
                  "cells": cells,
                  "widths": {str(k): v.width for k, v in sheet.colinfo_map.items()}}))
)PY";

const char* const oleScript = R"PY(
import json, sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
print(json.dumps({"streams": ole.listdir(), "size": ole.get_size("Workbook"),
                  "data": ole.openstream("Workbook").read().hex()}))
)PY";

struct Column {
    const char* name;
    int32_t type;
    int32_t scale;
    // A declared precision; an unconstrained NUMBER has none (0), and the
    // client gives its scale as 0.
    int32_t precision = 10;
};

// Drives an exporter as the report window does.
class ExportRun {
public:
    explicit ExportRun(const std::vector<Column>& columns, const QString& fileName)
    {
        report_.FieldStyles.push_back(std::make_unique<TReportItemStyle>(&report_));
        report_.FieldStyles.back()->Name = QStringLiteral("AMOUNT");
        report_.FieldStyles.back()->Function = 2;
        for (const Column& c : columns) {
            TGridColumnItem item;
            item.DisplayName = item.ColumnName = QString::fromLatin1(c.name);
            item.DataType = c.type;
            item.Scale = c.scale;
            item.Precision = c.precision;
            grid_.Add(item);
        }
        exporter.FileName = fileName;
        exporter.GridColumns = &grid_;
        exporter.FindColumnStyle = report_.ColumnStyleLookup();
        EXPECT_TRUE(exporter.Prepare());
        int i = 0;
        for (const Column& c : columns)
            exporter.AddColumn(QString::fromLatin1(c.name), c.type, i++);
        exporter.WriteHeader();
    }
    void row(const std::vector<Variant>& values)
    {
        for (const Variant& v : values)
            exporter.AddValue(v);
        exporter.WriteRow();
    }
    TExcelExporter exporter;

private:
    TGridColumns grid_;
    TReport report_;
};

class XlsExportTest : public ::testing::Test {
protected:
    qztest::TempDir dir;
    ScopedFormatSettings settings{TFormatSettings::english()};
};

} // namespace

TEST_F(XlsExportTest, ReadersSeeTypesFormatsDatesAndTheHeaderFont)
{
    const QString file = dir.file(QStringLiteral("types.xls"));
    {
        ExportRun run({{"ID", 4, 0}, {"NAME", 1, 0}, {"AMOUNT", 4, 2}, {"HIRED", 12, 0}, {"BIG", 4, -127},
                       {"FREE", 4, 0, 0}},
                      file);
        run.row({Variant(int32_t(1)), Variant(QStringLiteral("=1+1")), Variant(12.5),
                 Variant::fromDate(EncodeDate(1901, 1, 2)), Variant(int64_t(1) << 40), Variant(0.1)});
        run.row({Variant(int32_t(2)), Variant(QStringLiteral("=HYPERLINK(\"x\")")), Variant(-0.25),
                 Variant::fromDate(EncodeDate(1900, 3, 15)), Variant::Null(), Variant(3.14159)});
        run.row({Variant(int32_t(3)), Variant::fromAnsi("caf\xE9"), Variant(100.0),
                 Variant::fromDate(EncodeDateTime(2024, 2, 29, 13, 45, 0, 0)), Variant(0.5), Variant::Null()});
        run.exporter.Finish();
        ASSERT_TRUE(run.exporter.Completed()) << run.exporter.FailureText().toStdString();
    }
    const QJsonObject book = qztest::runPythonJudge("xlrd", xlrdScript, {file});
    EXPECT_EQ(book[QStringLiteral("sheets")].toArray(), QJsonArray({QStringLiteral("Report")}));
    const QJsonArray cells = book[QStringLiteral("cells")].toArray();
    ASSERT_EQ(cells.size(), 5); // header, three rows, totals
    const auto cell = [&](int r, int c) { return cells[r].toArray()[c].toObject(); };
    const auto type = [&](int r, int c) { return cell(r, c)[QStringLiteral("type")].toInt(); };
    const auto text = [&](int r, int c) { return cell(r, c)[QStringLiteral("value")].toString(); };
    const auto number = [&](int r, int c) { return cell(r, c)[QStringLiteral("value")].toDouble(); };
    const auto format = [&](int r, int c) { return cell(r, c)[QStringLiteral("format")].toString(); };
    enum { Empty = 0, Text = 1, Number = 2, Date = 3, Blank = 6 };

    // The header: texts in the bold grid font.
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(type(0, c), Text);
        EXPECT_EQ(cell(0, c)[QStringLiteral("bold")].toBool(), true) << c;
        EXPECT_EQ(cell(0, c)[QStringLiteral("height")].toInt(), 200);
        EXPECT_EQ(cell(0, c)[QStringLiteral("font")].toString(), DravikForm().GridFont.Name);
    }
    EXPECT_EQ(text(0, 2), QStringLiteral("AMOUNT"));
    EXPECT_EQ(cell(1, 0)[QStringLiteral("bold")].toBool(), false);
    EXPECT_EQ(cell(1, 0)[QStringLiteral("font")].toString(), DravikForm().GridFont.Name);

    // Values are literal: texts starting with "=" stay texts.
    EXPECT_EQ(type(1, 1), Text);
    EXPECT_EQ(text(1, 1), QStringLiteral("=1+1"));
    EXPECT_EQ(text(2, 1), QStringLiteral("=HYPERLINK(\"x\")"));
    EXPECT_EQ(text(3, 1), QStringLiteral("caf\u00E9"));

    // Number formats from the scale: 0 gives "0", 2 gives "0.00", an
    // unconstrained NUMBER keeps General.
    EXPECT_EQ(type(1, 0), Number);
    EXPECT_EQ(format(1, 0), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(number(2, 2), -0.25);
    EXPECT_EQ(format(2, 2), QStringLiteral("0.00"));
    EXPECT_EQ(format(1, 4), QStringLiteral("General"));
    // An unconstrained NUMBER as the client describes it keeps its decimals.
    EXPECT_EQ(format(1, 5), QStringLiteral("General"));
    EXPECT_EQ(format(2, 5), QStringLiteral("General"));
    EXPECT_DOUBLE_EQ(number(2, 5), 3.14159);
    EXPECT_DOUBLE_EQ(number(1, 4), 1099511627776.0);
    EXPECT_EQ(type(2, 4), Blank); // Null: a blank cell, no empty text

    // Dates: a date cell in the short date format; with a time of day the
    // date-and-time format; before 1901 the date's text.
    EXPECT_EQ(type(1, 3), Date);
    EXPECT_DOUBLE_EQ(number(1, 3), EncodeDate(1901, 1, 2));
    EXPECT_EQ(format(1, 3), QStringLiteral("M/d/yyyy"));
    EXPECT_EQ(type(3, 3), Date);
    EXPECT_EQ(format(3, 3), QStringLiteral("M/d/yyyy h:mm:ss AM/PM"));
    EXPECT_EQ(type(2, 3), Text);
    EXPECT_EQ(text(2, 3), QStringLiteral("3/15/1900"));

    // The totals row: a formula under the summed column only.
    EXPECT_TRUE(type(4, 0) == Empty || type(4, 0) == Blank) << type(4, 0);
    EXPECT_EQ(type(4, 2), Number);
    EXPECT_EQ(format(4, 2), QStringLiteral("0.00"));
    // Its cached result is the total, for readers that do not recalculate.
    EXPECT_DOUBLE_EQ(number(4, 2), 12.5 - 0.25 + 100);

    // Every column was fitted.
    EXPECT_EQ(book[QStringLiteral("widths")].toObject().size(), 6);
}

TEST_F(XlsExportTest, ALongTextIsCutBetweenCharacters)
{
    const QString file = dir.file(QStringLiteral("long.xls"));
    const QString pair = QStringLiteral("\U0001F600");
    const struct {
        QString text;
        QString kept;
    } cases[] = {
        // The limit falls inside the pair: the whole pair goes.
        {QString(32766, QLatin1Char('a')) + pair + QStringLiteral("tail"), QString(32766, QLatin1Char('a'))},
        // The limit falls just after it: the pair stays.
        {QString(32765, QLatin1Char('a')) + pair + QStringLiteral("tail"), QString(32765, QLatin1Char('a')) + pair},
        {pair.repeated(20000), pair.repeated(16383)},
    };
    {
        ExportRun run({{"TEXT", 1, 0}}, file);
        for (const auto& c : cases)
            run.row({Variant(c.text)});
        run.exporter.Finish();
        ASSERT_TRUE(run.exporter.Completed()) << run.exporter.FailureText().toStdString();
    }
    const QJsonArray cells = qztest::runPythonJudge("xlrd", xlrdScript, {file})[QStringLiteral("cells")].toArray();
    ASSERT_EQ(cells.size(), 1 + int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cells[int(i) + 1].toArray()[0].toObject()[QStringLiteral("value")].toString(), cases[i].kept) << i;
}

TEST_F(XlsExportTest, LibreOfficeComputesTheTotals)
{
    const QString file = dir.file(QStringLiteral("totals.xls"));
    {
        ExportRun run({{"NAME", 1, 0}, {"AMOUNT", 4, 2}}, file);
        for (int i = 1; i <= 40; ++i)
            run.row({Variant(QStringLiteral("row %1").arg(i)), Variant(i * 1.25)});
        run.exporter.Finish();
        ASSERT_TRUE(run.exporter.Completed()) << run.exporter.FailureText().toStdString();
    }
    if (!qztest::haveJudge("soffice"))
        return;
    QProcess soffice;
    soffice.setWorkingDirectory(dir.path());
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("profile")),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                   QStringLiteral("--outdir"), dir.path(), file});
    ASSERT_TRUE(soffice.waitForFinished(qztest::kHangLimitMs));
    const QStringList lines = QString::fromUtf8(dir.read(QStringLiteral("totals.csv"))).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 42) << dir.read(QStringLiteral("totals.csv")).toStdString();
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("NAME,AMOUNT"));
    EXPECT_EQ(lines[1].trimmed(), QStringLiteral("row 1,1.25"));
    // 1.25 * (1 + ... + 40) = 1025
    EXPECT_EQ(lines[41].section(QLatin1Char(','), 0, 0), QString());
    EXPECT_DOUBLE_EQ(lines[41].section(QLatin1Char(','), 1).trimmed().toDouble(), 1025.0);
}

TEST_F(XlsExportTest, RowsBeyondTheFormatStopAtItsLimitAndSaySo)
{
    const QString file = dir.file(QStringLiteral("limit.xls"));
    ExportRun run({{"N", 4, 0}, {"AMOUNT", 4, 0}}, file);
    for (int i = 1; i <= 65537; ++i)
        run.row({Variant(int32_t(i)), Variant(int32_t(1))});
    run.exporter.Finish();
    // The workbook is written and whole as far as the format goes: it is
    // no failed export, but one that says what it leaves out.
    EXPECT_TRUE(run.exporter.Completed());
    EXPECT_TRUE(run.exporter.Partial);
    const QString said = run.exporter.Warnings.join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("65536 rows"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("the last 2 rows"))) << said.toStdString();
    EXPECT_EQ(run.exporter.DroppedRows, 2);
    ASSERT_TRUE(QFile::exists(file));
    const QJsonObject book = qztest::runPythonJudge("xlrd", xlrdScript, {file, QStringLiteral("2")});
    EXPECT_EQ(book[QStringLiteral("nrows")].toInt(), 65536);
    const QJsonArray cells = book[QStringLiteral("cells")].toArray();
    ASSERT_GE(cells.size(), 2);
    // The header is still the header, and the first data row is row 1.
    EXPECT_EQ(cells[0].toArray()[0].toObject()[QStringLiteral("value")].toString(), QStringLiteral("N"));
    EXPECT_EQ(cells[0].toArray()[0].toObject()[QStringLiteral("bold")].toBool(), true);
    EXPECT_DOUBLE_EQ(cells[1].toArray()[0].toObject()[QStringLiteral("value")].toDouble(), 1);
}

TEST_F(XlsExportTest, CompoundFileHoldsTheWorkbookStream)
{
    for (const int rows : {0, 20000}) {
        const QString file = dir.file(QStringLiteral("ole%1.xls").arg(rows));
        ASSERT_TRUE(NewWorkbook(QStringLiteral("Report"), file));
        SetCell(1, 1, Variant(QStringLiteral("X")));
        for (int r = 0; r < rows; ++r)
            SetCell(r + 2, 1, Variant(QStringLiteral("text %1").arg(r)));
        ASSERT_TRUE(SaveWorkbook(false)) << ExcelError.toStdString();
        const QJsonObject ole = qztest::runPythonJudge("olefile", oleScript, {file});
        // One list of one name; the element is a value so that no compiler reads the braces as a copy.
        const QJsonArray streams{QJsonValue(QJsonArray{QStringLiteral("Workbook")})};
        EXPECT_EQ(ole[QStringLiteral("streams")].toArray(), streams);
        const int size = ole[QStringLiteral("size")].toInt();
        EXPECT_EQ(size % 512, 0);
        EXPECT_EQ(ole[QStringLiteral("data")].toString().size(), 2 * size);
        EXPECT_TRUE(ole[QStringLiteral("data")].toString().startsWith(QStringLiteral("09081000")));
    }
}

namespace {

std::vector<Record> recordsOfFile(const QString& fileName)
{
    TCFile file(TCFile::OpenFromDisk, fileName);
    auto* stream = dynamic_cast<TCFileStream*>(file.Root()->Find(QStringLiteral("Workbook")));
    if (!stream)
        return {};
    return recordsOf(stream->Data());
}

} // namespace

TEST_F(XlsExportTest, NoRowsGiveTheHeaderAlone)
{
    const QString file = dir.file(QStringLiteral("empty.xls"));
    ExportRun run({{"NAME", 1, 0}, {"AMOUNT", 4, 2}}, file);
    run.exporter.Finish();
    ASSERT_TRUE(run.exporter.Completed());
    const auto records = recordsOfFile(file);
    EXPECT_EQ(withId(records, 0x00FD).size(), 2u); // the two headings
    EXPECT_TRUE(withId(records, 0x0006).empty());  // no totals
    EXPECT_TRUE(withId(records, 0x007D).empty());  // no column formats or widths
}

TEST_F(XlsExportTest, ColumnsBeyondTheFormatAreLeftOutAndSaid)
{
    const QString file = dir.file(QStringLiteral("wide.xls"));
    std::vector<Column> columns;
    std::vector<QByteArray> names;
    for (int i = 0; i < 258; ++i)
        names.push_back("C" + QByteArray::number(i));
    for (const QByteArray& n : names)
        columns.push_back({n.constData(), 4, 0});
    ExportRun run(columns, file);
    run.row(std::vector<Variant>(258, Variant(1.0)));
    run.exporter.Finish();
    EXPECT_TRUE(run.exporter.Completed());
    EXPECT_TRUE(run.exporter.Partial);
    const QString said = run.exporter.Warnings.join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("256 columns"))) << said.toStdString();
    EXPECT_EQ(run.exporter.DroppedColumns, 2);
    const auto records = recordsOfFile(file);
    EXPECT_EQ(withId(records, 0x00FD).size(), 256u);
    EXPECT_EQ(withId(records, 0x0203).size(), 256u);
    EXPECT_EQ(withId(records, 0x007D).size(), 256u);
}

TEST_F(XlsExportTest, AbandonedExportWritesNothing)
{
    const QString file = dir.file(QStringLiteral("abandoned.xls"));
    ExportRun run({{"NAME", 1, 0}}, file);
    run.row({Variant(QStringLiteral("x"))});
    run.exporter.Abandon();
    EXPECT_FALSE(run.exporter.Completed());
    EXPECT_FALSE(IsWorkbookOpen());
    EXPECT_FALSE(QFile::exists(file));
}
