// The Excel 2007 exporter driven as a report run drives it: columns from the
// window's column list, field styles that ask for sums, typed values. The
// workbooks are judged by openpyxl and LibreOffice, readers that are not
// ours.

#include "Excel2007Exporter.h"
#include "XLSXExport.h"
#include "XLSXTestSupport.h"

#include "CommonRoutines.h"
#include "DateTime.h"
#include "DravikForm.h"
#include "MessageBoxPresenter.h"
#include "OracleTypeCodes.h"
#include "ReportCommon.h"
#include "Judges.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace xlsxtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct ColumnSpec {
    const char* name;
    int32_t type;
    int32_t size, precision, scale;
};

class Excel2007Export : public ::testing::Test {
protected:
    void addColumns(std::initializer_list<ColumnSpec> specs)
    {
        for (const ColumnSpec& s : specs) {
            TGridColumnItem item;
            item.DisplayName = item.ColumnName = QLatin1String(s.name);
            item.DataType = s.type;
            item.Size = s.size;
            item.Precision = s.precision;
            item.Scale = s.scale;
            grid.Add(item);
        }
    }
    void sumColumn(const QString& name)
    {
        TReportItemStyle* style = report.AddFieldStyle();
        style->Name = name;
        style->Function = 2;
    }
    // Prepare and the columns of the list, as the run's header gives them.
    void start(TExcel2007Exporter& e, const QString& fileName)
    {
        e.GridColumns = &grid;
        e.FindColumnStyle = report.ColumnStyleLookup();
        e.FileName = fileName;
        ASSERT_TRUE(e.Prepare());
        for (int i = 0; i < grid.Count(); ++i)
            e.AddColumn(grid.GetItem(i)->DisplayName, grid.GetItem(i)->DataType, i);
        ASSERT_TRUE(e.WriteHeader());
    }
    void row(TExcel2007Exporter& e, std::initializer_list<Variant> values)
    {
        for (const Variant& v : values)
            e.AddValue(v);
        e.WriteRow();
    }

    qztest::TempDir dir;
    TGridColumns grid;
    TReport report;
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter{[this](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
};

QJsonObject cellOf(const QJsonObject& book, const char* ref)
{
    return book["cells"].toObject()[QLatin1String(ref)].toObject();
}

} // namespace

TEST(Excel2007ColumnWidthTest, CharactersTimesJustUnderOnePointThree)
{
    const std::pair<int, double> cases[] = {{1, 8}, {6, 8}, {10, 13}, {13, 17}, {15, 19}, {25, 32}, {35, 45}, {40, 52}, {90, 52}};
    for (const auto& [characters, width] : cases)
        EXPECT_EQ(TExcel2007Exporter::ColumnWidth(characters), width) << characters;
}

// The report window finds the exporter by name, for the menu entry and for
// the command line's EXCEL2007 (and EXCEL with a name ending in ".xlsx").
TEST(Excel2007RegistryTest, TheWindowFindsTheExporterByName)
{
    for (const char* name : {"Excel2007", "EXCEL2007"}) {
        const std::unique_ptr<TRowExporter> e = CreateRegisteredExporter(QLatin1String(name));
        ASSERT_NE(dynamic_cast<TExcel2007Exporter*>(e.get()), nullptr) << name;
        EXPECT_EQ(e->Name, QStringLiteral("Excel 2007"));
        EXPECT_TRUE(e->TypedValues);
        EXPECT_NE(dynamic_cast<TExcel2007Exporter*>(e->Clone().get()), nullptr);
    }
}

// Forty rows of three columns, the second summed: the workbook as openpyxl
// reads it, and LibreOffice computing the total. A hostile value and a
// hostile heading stay text.
TEST_F(Excel2007Export, WorkbookWithFrozenBoldHeaderFormatsWidthsAndTotals)
{
    addColumns({{"NAME", 1, 30, 0, 0}, {"AMOUNT", 4, 0, 10, 2}, {"=DAY()", 12, 0, 0, 0}});
    sumColumn(QStringLiteral("amount"));
    const QString path = dir.file(QStringLiteral("report.xlsx"));
    {
        TExcel2007Exporter e;
        start(e, path);
        for (int i = 1; i <= 40; ++i) {
            const QString name = i == 3 ? QStringLiteral("=HYPERLINK(\"http://evil.example\",\"click\")")
                               : i == 4 ? QStringLiteral("[QZ-FORMULA]=1+1")
                                        : QStringLiteral("name %1").arg(i);
            row(e, {Variant(name), Variant(i * 1.25), Variant::fromDate(EncodeDateTime(2024, 1, i % 28 + 1, i % 2 ? 0 : 13, i % 2 ? 0 : 30, 0, 0))});
        }
        e.Finish();
        EXPECT_TRUE(e.Completed()) << e.FailureText().toStdString();
        EXPECT_EQ(e.RowCount, 40);
    }
    EXPECT_EQ(boxes, QStringList());

    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    const std::string sheet = a.parts.at("xl/worksheets/sheet1.xml").toStdString();
    EXPECT_THAT(sheet, HasSubstr("<c r=\"B42\" s=\"6\"><f>SUM(B2:B41)</f>"));
    EXPECT_EQ(a.parts.at("xl/worksheets/sheet1.xml").count("<f>"), 1);
    EXPECT_THAT(a.parts.at("xl/workbook.xml").toStdString(), HasSubstr("<sheet name=\"Report\""));
    if (qztest::haveJudge("xmllint")) {
        for (const auto& [name, bytes] : a.parts)
            EXPECT_EQ(xmlProblems(bytes), QString()) << name.toStdString();
    }
    if (qztest::haveJudge("unzip")) {
        const ToolRun t = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
        EXPECT_EQ(t.exitCode, 0) << t.output.toStdString();
    }

    if (qztest::havePythonJudge("openpyxl")) {
        const QJsonObject book = readWithOpenpyxl(path);
        ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
        EXPECT_EQ(book["freeze"].toString(), QStringLiteral("A2"));
        const QJsonObject widths = book["widths"].toObject();
        EXPECT_EQ(widths["A"].toDouble(), 39);
        EXPECT_EQ(widths["B"].toDouble(), 17);
        EXPECT_EQ(widths["C"].toDouble(), 13);
        for (const char* ref : {"A1", "B1", "C1"}) {
            EXPECT_TRUE(cellOf(book, ref)["b"].toBool()) << ref;
            EXPECT_EQ(cellOf(book, ref)["t"].toString(), QStringLiteral("s")) << ref;
        }
        EXPECT_EQ(cellOf(book, "C1")["v"].toString(), QStringLiteral("=DAY()"));
        EXPECT_FALSE(cellOf(book, "A2")["b"].toBool());
        EXPECT_EQ(cellOf(book, "A3")["v"].toString(), QStringLiteral("name 2"));
        EXPECT_EQ(cellOf(book, "A4")["t"].toString(), QStringLiteral("s"));
        EXPECT_EQ(cellOf(book, "A4")["v"].toString(), QStringLiteral("=HYPERLINK(\"http://evil.example\",\"click\")"));
        EXPECT_EQ(cellOf(book, "A5")["v"].toString(), QStringLiteral("[QZ-FORMULA]=1+1"));
        EXPECT_EQ(cellOf(book, "B2")["v"].toDouble(), 1.25);
        EXPECT_EQ(cellOf(book, "B2")["f"].toString(), QStringLiteral("0.00"));
        EXPECT_EQ(cellOf(book, "C2")["v"].toString(), QStringLiteral("2024-01-02T00:00:00"));
        EXPECT_EQ(cellOf(book, "C2")["f"].toString(), QStringLiteral("dd-mm-yyyy"));
        EXPECT_EQ(cellOf(book, "C3")["v"].toString(), QStringLiteral("2024-01-03T13:30:00"));
        EXPECT_EQ(cellOf(book, "C3")["f"].toString(), QStringLiteral("dd-mm-yyyy hh:mm:ss"));
        EXPECT_EQ(cellOf(book, "B42")["v"].toString(), QStringLiteral("=SUM(B2:B41)"));
        EXPECT_EQ(cellOf(book, "B42")["f"].toString(), QStringLiteral("0.00"));
        EXPECT_EQ(book["max_row"].toInt(), 42);
    }

    // The one LibreOffice start of this program: it must read the types and
    // formats and compute the formula for the total to come out. The CSV is
    // written as the cells show (the last filter option), so that the
    // number formats show too.
    if (!qztest::haveJudge("soffice"))
        return;
    const ToolRun lo = convertWithLibreOffice(
        path, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"), dir.path());
    const QByteArray csv = dir.read(dir.file(QStringLiteral("report.csv")));
    ASSERT_FALSE(csv.isEmpty()) << lo.output.toStdString();
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_GE(lines.size(), 42) << csv.toStdString();
    EXPECT_EQ(lines[0].trimmed(), QByteArray("NAME,AMOUNT,=DAY()"));
    EXPECT_EQ(lines[1].trimmed(), QByteArray("name 1,1.25,02-01-2024"));
    EXPECT_EQ(lines[2].trimmed(), QByteArray("name 2,2.50,03-01-2024 13:30:00"));
    EXPECT_EQ(lines[3].trimmed(), QByteArray("\"=HYPERLINK(\"\"http://evil.example\"\",\"\"click\"\")\",3.75,04-01-2024"));
    EXPECT_EQ(lines[41].trimmed(), QByteArray(",1025.00,"));
}

// Without a file name: a temporary workbook in the private folder, opened
// in the desktop's program; with no rows it has the header and no totals.
TEST_F(Excel2007Export, EmptyResultGivesTheHeaderOnlyInAnOpenedTemporaryWorkbook)
{
    qztest::ScopedEnv tmp("TMPDIR", dir.path().toLocal8Bit());
    QStringList opened;
    SetXLSXOpener([&](const QString& p) {
        opened.append(p);
        return true;
    });
    addColumns({{"NAME", 1, 10, 0, 0}, {"AMOUNT", 4, 0, 10, 2}});
    sumColumn(QStringLiteral("AMOUNT"));
    {
        TExcel2007Exporter e;
        start(e, QString());
        e.Finish();
        EXPECT_TRUE(e.Completed());
    }
    SetXLSXOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).absolutePath() + QLatin1Char('/'), GetTempFolder());
    EXPECT_TRUE(QFileInfo(opened[0]).fileName().startsWith(QLatin1String("tmp")));
    const Archive a = readArchive(opened[0]);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    const std::string sheet = a.parts.at("xl/worksheets/sheet1.xml").toStdString();
    EXPECT_THAT(sheet, HasSubstr("<row r=\"1\">"));
    EXPECT_THAT(sheet, Not(HasSubstr("<row r=\"2\">")));
    EXPECT_THAT(sheet, Not(HasSubstr("<f>")));
    EXPECT_EQ(boxes, QStringList());

    // With no program to show it in, the workbook is still whole, moved out
    // of the temporary folder into the home folder (there is no documents
    // folder here); the warning the window shows says where it is.
    SetXLSXOpener([](const QString&) { return false; });
    QStringList warnings;
    {
        TExcel2007Exporter e;
        start(e, QString());
        row(e, {Variant("x"), Variant(1.0)});
        e.Finish();
        EXPECT_TRUE(e.Completed());
        warnings = e.Warnings;
    }
    SetXLSXOpener({});
    EXPECT_EQ(boxes, QStringList());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_THAT(warnings[0].toStdString(), HasSubstr("was saved, but no program could open it"));
    const auto kept = QRegularExpression(QStringLiteral("The workbook (.+) was saved")).match(warnings[0]);
    ASSERT_TRUE(kept.hasMatch());
    EXPECT_EQ(QFileInfo(kept.captured(1)).absolutePath(), QDir::homePath());
    EXPECT_TRUE(QFileInfo(kept.captured(1)).isFile());
    QFile::remove(kept.captured(1));
}

// Past column ZZ the letters go on (703 is AAA), also in the totals.
TEST_F(Excel2007Export, ColumnsPastZZAreNamedRight)
{
    for (int i = 1; i <= 703; ++i) {
        TGridColumnItem item;
        item.DisplayName = QStringLiteral("C%1").arg(i);
        item.DataType = 2;
        grid.Add(item);
    }
    sumColumn(QStringLiteral("C703"));
    const QString path = dir.file(QStringLiteral("wide.xlsx"));
    {
        TExcel2007Exporter e;
        start(e, path);
        for (int r = 0; r < 2; ++r) {
            for (int i = 1; i <= 703; ++i)
                e.AddValue(Variant(int32_t(i * 10 + r)));
            e.WriteRow();
        }
        e.Finish();
        ASSERT_TRUE(e.Completed()) << e.FailureText().toStdString();
    }
    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok);
    const std::string sheet = a.parts.at("xl/worksheets/sheet1.xml").toStdString();
    EXPECT_THAT(sheet, HasSubstr("<c r=\"ZZ2\"><v>7020</v></c><c r=\"AAA2\"><v>7030</v></c>"));
    EXPECT_THAT(sheet, HasSubstr("<c r=\"AAA4\"><f>SUM(AAA2:AAA3)</f>"));
    EXPECT_THAT(sheet, HasSubstr("<col min=\"703\" max=\"703\" width=\"13\" />"));
    if (qztest::havePythonJudge("openpyxl")) {
        const QJsonObject book = readWithOpenpyxl(path);
        EXPECT_EQ(cellOf(book, "AAA1")["v"].toString(), QStringLiteral("C703"));
        EXPECT_EQ(cellOf(book, "AAA4")["v"].toString(), QStringLiteral("=SUM(AAA2:AAA3)"));
    }
}

TEST_F(Excel2007Export, MoreColumnsThanASheetHoldsAreRefused)
{
    const QString path = dir.file(QStringLiteral("too-wide.xlsx"));
    TExcel2007Exporter e;
    e.FileName = path;
    ASSERT_TRUE(e.Prepare());
    for (int i = 0; i <= TXLSXFile::MaxColumns; ++i)
        e.AddColumn(QStringLiteral("C%1").arg(i), SQLT_NUM);
    try {
        e.WriteHeader();
        ADD_FAILURE() << "a result of 16385 columns was accepted";
    } catch (const Exception& x) {
        EXPECT_EQ(x.message(), QStringLiteral("A worksheet holds at most 16384 columns; this result has 16385"));
    }
    e.Abandon();
    EXPECT_FALSE(e.Completed());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The sheet's last row is 1,048,576: the export keeps the rows that fit and
// the totals under them, and says how many were left out.
TEST_F(Excel2007Export, RowLimitKeepsWhatFitsWithItsTotalAndSaysSo)
{
    addColumns({{"N", 2, 0, 0, 0}});
    sumColumn(QStringLiteral("N"));
    const QString path = dir.file(QStringLiteral("full.xlsx"));
    QString warning;
    {
        TExcel2007Exporter e;
        start(e, path);
        for (int r = 1; r <= TXLSXFile::MaxRows; ++r) {
            e.AddValue(Variant(int32_t(r)));
            e.WriteRow();
        }
        e.Finish();
        EXPECT_TRUE(e.Completed());
        EXPECT_EQ(e.DroppedRows, 2);
        ASSERT_EQ(e.Warnings.size(), 1);
        warning = e.Warnings[0];
    }
    EXPECT_THAT(warning.toStdString(), HasSubstr("at most 1,048,576 rows"));
    EXPECT_THAT(warning.toStdString(), HasSubstr("the first 1048574 rows"));
    EXPECT_THAT(warning.toStdString(), HasSubstr("2 rows were left out"));
    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    const QByteArray sheet = a.parts.at("xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.endsWith("<row r=\"1048576\">\r\n<c r=\"A1048576\"><f>SUM(A2:A1048575)</f>\r\n<v></v></c>\r\n"
                               "</row>\r\n</sheetData>\r\n</worksheet>\r\n"));
    EXPECT_TRUE(sheet.contains("<c r=\"A1048575\"><v>1048574</v></c>"));
}

TEST_F(Excel2007Export, FailuresAreReportedAndLeaveAnOldTargetAlone)
{
    addColumns({{"NAME", 1, 10, 0, 0}});
    // A folder that is not there: no run starts, and the text for the
    // window says why.
    {
        TExcel2007Exporter e;
        e.FileName = dir.file(QStringLiteral("missing/book.xlsx"));
        EXPECT_FALSE(e.Prepare());
        EXPECT_THAT(e.FailureText().toStdString(), HasSubstr("Error saving"));
        EXPECT_THAT(e.FailureText().toStdString(), HasSubstr("missing/book.xlsx"));
    }
    // A run that ends by an error keeps the file that was there.
    const QString old = dir.write(QStringLiteral("old.xlsx"), "the old workbook");
    {
        TExcel2007Exporter e;
        start(e, old);
        row(e, {Variant("new")});
        e.Abandon();
        EXPECT_FALSE(e.Completed());
    }
    EXPECT_EQ(dir.read(old), QByteArray("the old workbook"));
    // A save that fails is no completed export, and says why.
    const QString folder = dir.file(QStringLiteral("gone"));
    QDir().mkpath(folder);
    {
        TExcel2007Exporter e;
        start(e, folder + QStringLiteral("/book.xlsx"));
        row(e, {Variant("lost")});
        QDir(folder).removeRecursively();
        e.Finish();
        EXPECT_FALSE(e.Completed());
        EXPECT_THAT(e.FailureText().toStdString(), HasSubstr("book.xlsx"));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Widths and formats come from each column's own item of the window's list,
// also when a spread object column has no column of its own.
TEST_F(Excel2007Export, ColumnDescriptionsFollowTheGridItems)
{
    addColumns({{"NAME", 1, 20, 0, 0}, {"ADDRESS", 108, 0, 0, 0}, {"ADDRESS.RATE", 4, 0, 8, 3}});
    const QString path = dir.file(QStringLiteral("items.xlsx"));
    {
        TExcel2007Exporter e;
        e.GridColumns = &grid;
        e.FindColumnStyle = report.ColumnStyleLookup();
        e.FileName = path;
        ASSERT_TRUE(e.Prepare());
        e.AddColumn(QStringLiteral("NAME"), SQLT_CHR, 0);
        e.AddColumn(QStringLiteral("ADDRESS.RATE"), SQLT_FLT, 2);
        ASSERT_TRUE(e.WriteHeader());
        row(e, {Variant("x"), Variant(0.5)});
        e.Finish();
        ASSERT_TRUE(e.Completed());
    }
    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok);
    const std::string sheet = a.parts.at("xl/worksheets/sheet1.xml").toStdString();
    EXPECT_THAT(sheet, HasSubstr("<col min=\"1\" max=\"1\" width=\"26\" />"));
    EXPECT_THAT(sheet, HasSubstr("<col min=\"2\" max=\"2\" width=\"16\" />"));
    EXPECT_THAT(a.parts.at("xl/styles.xml").toStdString(), HasSubstr("formatCode=\"0.000\""));
    EXPECT_THAT(sheet, HasSubstr("<c r=\"B2\" s=\"6\"><v>0.5</v></c>"));
}

// A database DATE always has a day: 30 December 1899, the day the serials
// count from, is a date (written as its text, the serials start in 1900),
// never a bare time of day; the last instant of 9999 stays in 9999.
TEST_F(Excel2007Export, DatesKeepTheirDayAndYear)
{
    addColumns({{"HIRED", 12, 0, 0, 0}});
    const QString path = dir.file(QStringLiteral("dates.xlsx"));
    {
        TExcel2007Exporter e;
        start(e, path);
        row(e, {Variant::fromDate(EncodeDate(1899, 12, 30))});
        row(e, {Variant::fromDate(EncodeDateTime(1899, 12, 30, 6, 0, 0, 0))});
        row(e, {Variant::fromDate(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999))});
        e.Finish();
        ASSERT_TRUE(e.Completed()) << e.FailureText().toStdString();
    }
    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    const std::string strings = a.parts.at("xl/sharedStrings.xml").toStdString();
    EXPECT_THAT(strings, HasSubstr("<t>30-12-1899</t>"));
    EXPECT_THAT(strings, HasSubstr("<t>30-12-1899 06:00:00</t>"));
    // A fraction of a second is cut off, so that a spreadsheet rounding to
    // the seconds it shows keeps the last instant of 9999 in its year.
    ASSERT_TRUE(qztest::havePythonJudge("openpyxl"));
    const QJsonObject book = readWithOpenpyxl(path);
    EXPECT_EQ(cellOf(book, "A4")["v"].toString(), QStringLiteral("9999-12-31T23:59:59"));
}
