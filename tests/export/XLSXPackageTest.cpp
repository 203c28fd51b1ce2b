// The .xlsx package writer: the parts and their order, cells of every kind,
// shared strings, styles, limits and the target file, read back through
// libzip, xmllint and openpyxl.

#include "XLSXExport.h"
#include "XLSXTestSupport.h"

#include "CommonRoutines.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "Judges.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace xlsxtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// A package of one sheet with the rows given, saved into the folder.
QString writeWorkbook(const qztest::TempDir& dir, const std::vector<std::vector<Variant>>& rows,
                      const std::function<void(TXLSXFile&)>& setup = {})
{
    const QString path = dir.file(QStringLiteral("book.xlsx"));
    TXLSXFile book;
    EXPECT_TRUE(book.NewPackage(path)) << book.ErrorText().toStdString();
    if (setup)
        setup(book);
    EXPECT_TRUE(book.NewSheet(QStringLiteral("Report")));
    for (const auto& row : rows)
        EXPECT_TRUE(book.WriteSheetRow(row, false)) << book.ErrorText().toStdString();
    EXPECT_TRUE(book.SavePackage(false)) << book.ErrorText().toStdString();
    return path;
}

// The cells of row r of the sheet part, as written.
QByteArray rowCells(const QByteArray& sheet, int r)
{
    const QByteArray open = "<row r=\"" + QByteArray::number(r) + "\">\r\n";
    const qsizetype at = sheet.indexOf(open);
    if (at < 0)
        return "(no row)";
    const qsizetype start = at + open.size();
    return sheet.mid(start, sheet.indexOf("\r\n</row>", start) - start);
}

std::vector<QByteArray> sharedStrings(const QByteArray& sst)
{
    std::vector<QByteArray> out;
    for (qsizetype at = sst.indexOf("<si>"); at >= 0; at = sst.indexOf("<si>", at + 1))
        out.push_back(sst.mid(at, sst.indexOf("</si>", at) + 5 - at));
    return out;
}

} // namespace

TEST(XLSXColumnLetterTest, BijectiveBase26UpToTheLastColumn)
{
    const std::pair<int, const char*> cases[] = {
        {0, "A"},    {25, "Z"},    {26, "AA"},   {51, "AZ"},     {52, "BA"},   {701, "ZZ"},
        {702, "AAA"}, {703, "AAB"}, {18277, ""}, {16383, "XFD"}, {16384, ""}, {-1, ""},
    };
    for (const auto& [index, letters] : cases)
        EXPECT_EQ(XLSXColumnLetter(index), QLatin1String(letters)) << index;
}

TEST(XLSXPackageTest, PartsInOrderOneOverridePerSheetAndEveryPartWellFormed)
{
    qztest::TempDir dir;
    const QString path = dir.file(QStringLiteral("two.xlsx"));
    {
        TXLSXFile book;
        ASSERT_TRUE(book.NewPackage(path));
        for (int s = 0; s < 2; ++s) {
            ASSERT_TRUE(book.NewSheet(QStringLiteral("Report")));
            ASSERT_TRUE(book.WriteSheetRow({Variant(int32_t(s))}, false));
            ASSERT_TRUE(book.EndSheet());
        }
        EXPECT_EQ(book.SheetNames, QStringList({QStringLiteral("Report"), QStringLiteral("Report (1)")}));
        ASSERT_TRUE(book.SavePackage(false));
    }
    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    EXPECT_EQ(a.names, QStringList({"_rels/.rels", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                    "[Content_Types].xml", "docProps/app.xml", "docProps/core.xml",
                                    "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml", "xl/styles.xml",
                                    "xl/workbook.xml"}));
    EXPECT_EQ(a.comment, QByteArray("Created by Dravik\r\nQuorvex"));

    const QByteArray types = a.parts.at("[Content_Types].xml");
    EXPECT_EQ(types.count("spreadsheetml.worksheet+xml"), 2);
    EXPECT_THAT(types.toStdString(), HasSubstr("PartName=\"/xl/worksheets/sheet2.xml\""));
    EXPECT_THAT(types.toStdString(), Not(HasSubstr("sheet3")));
    EXPECT_THAT(types.toStdString(), Not(HasSubstr("theme")));
    EXPECT_THAT(a.parts.at("xl/_rels/workbook.xml.rels").toStdString(), Not(HasSubstr("theme")));
    EXPECT_THAT(a.parts.at("xl/styles.xml").toStdString(), Not(HasSubstr("theme")));
    EXPECT_THAT(a.parts.at("xl/workbook.xml").toStdString(),
                HasSubstr("<sheet name=\"Report (1)\" sheetId=\"2\" r:id=\"rId2\"/>"));
    EXPECT_THAT(a.parts.at("xl/workbook.xml").toStdString(), HasSubstr("<calcPr fullCalcOnLoad=\"1\"/>\r\n</workbook>"));
    EXPECT_THAT(a.parts.at("docProps/app.xml").toStdString(), HasSubstr("<vt:i4>2</vt:i4>"));

    for (const auto& [name, bytes] : a.parts) {
        EXPECT_TRUE(bytes.startsWith(declaration)) << name.toStdString();
        EXPECT_TRUE(bytes.endsWith("\r\n")) << name.toStdString();
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << name.toStdString() << ": a line without CR";
        if (qztest::haveJudge("xmllint")) {
            EXPECT_EQ(xmlProblems(bytes), QString()) << name.toStdString();
        }
    }
    if (!qztest::haveJudge("xmllint"))
        return;
    if (!qztest::haveJudge("unzip"))
        return;
    const ToolRun t = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    EXPECT_EQ(t.exitCode, 0) << t.output.toStdString();
}

// Each kind of value gives its own cell; numbers are locale-independent and
// as short as reads back exactly, and no value turns into a formula.
TEST(XLSXPackageTest, CellOfEachKindOfValue)
{
    TFormatSettings comma = FormatSettings();
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    ScopedFormatSettings german(comma);

    struct Case {
        Variant value;
        const char* cell; // in row 1, column A; "" for no cell
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {Variant(int32_t(-42)), "<c r=\"A1\" s=\"4\"><v>-42</v></c>"},
        {Variant(int64_t(9007199254740993)), "<c r=\"A1\" s=\"4\"><v>9007199254740993</v></c>"},
        {Variant::fromInteger(varByte, 200), "<c r=\"A1\" s=\"4\"><v>200</v></c>"},
        {Variant(0.1), "<c r=\"A1\" s=\"4\"><v>0.1</v></c>"},
        {Variant(-1234.5), "<c r=\"A1\" s=\"4\"><v>-1234.5</v></c>"},
        {Variant(1e22), "<c r=\"A1\" s=\"4\"><v>1e+22</v></c>"},
        {Variant(1e-30), "<c r=\"A1\" s=\"4\"><v>1e-30</v></c>"},
        {Variant(0.30000000000000004), "<c r=\"A1\" s=\"4\"><v>0.30000000000000004</v></c>"},
        {Variant::fromSingle(0.1f), "<c r=\"A1\" s=\"4\"><v>0.1</v></c>"},
        {Variant::fromCurrency(12.34), "<c r=\"A1\" s=\"4\"><v>12.34</v></c>"},
        {Variant(nan), "<c r=\"A1\" t=\"s\"><v>0</v></c>"},
        {Variant(-inf), "<c r=\"A1\" t=\"s\"><v>0</v></c>"},
        // Dates: serial days; the time decides the style.
        {Variant::fromDate(EncodeDate(2024, 2, 29)), "<c r=\"A1\" s=\"2\"><v>45351</v></c>"},
        {Variant::fromDate(EncodeDateTime(2024, 2, 29, 18, 0, 0, 0)), "<c r=\"A1\" s=\"3\"><v>45351.75</v></c>"},
        {Variant::fromDate(EncodeTime(6, 0, 0, 0)), "<c r=\"A1\" s=\"5\"><v>0.25</v></c>"},
        {Variant::fromDate(EncodeDate(1900, 3, 1)), "<c r=\"A1\" s=\"2\"><v>61</v></c>"},
        // Before March 1900 the spreadsheet counts a day that never was.
        {Variant::fromDate(EncodeDate(1900, 2, 28)), "<c r=\"A1\" s=\"2\"><v>59</v></c>"},
        {Variant::fromDate(EncodeDate(1900, 1, 1)), "<c r=\"A1\" s=\"2\"><v>1</v></c>"},
        // Before 1900 there is no serial: the date as text.
        {Variant::fromDate(EncodeDateTime(1899, 6, 1, 12, 30, 0, 0)), "<c r=\"A1\" t=\"s\"><v>0</v></c>"},
        // Texts are shared strings, formula-like or not.
        {Variant(QStringLiteral("=1+1")), "<c r=\"A1\" t=\"s\"><v>0</v></c>"},
        {Variant(QStringLiteral("[QZ-FORMULA]=SUM(A1:A9)")), "<c r=\"A1\" t=\"s\"><v>0</v></c>"},
        {Variant::fromAnsi("caf\xE9"), "<c r=\"A1\" t=\"s\"><v>0</v></c>"},
        {Variant(), ""},
        {Variant::Null(), ""},
        {Variant(true), ""},
        {Variant(QString()), ""},
        {Variant::fromBytes("\x01\x02"), ""},
    };
    qztest::TempDir dir;
    for (const Case& c : cases) {
        const QString path = writeWorkbook(dir, {{c.value}}, [](TXLSXFile& b) {
            b.DateStyle = b.AddNumberFormat(QStringLiteral("dd-mm-yyyy"), false);
            b.DateTimeStyle = b.AddNumberFormat(QStringLiteral("dd-mm-yyyy hh:mm:ss"), false);
            b.SetColumnNumberFormat(0, QStringLiteral("0.00"));
            b.TimeStyle = b.AddNumberFormat(QStringLiteral("hh:mm:ss"), false);
        });
        const Archive a = readArchive(path);
        ASSERT_TRUE(a.ok) << a.error.toStdString();
        const QByteArray sheet = a.parts.at("xl/worksheets/sheet1.xml");
        EXPECT_EQ(rowCells(sheet, 1), QByteArray(c.cell)) << Variant::typeName(c.value.type()).toStdString() << " "
                                                          << c.value.toString().toStdString();
        EXPECT_THAT(sheet.toStdString(), Not(HasSubstr("<f>")));
    }
    // The texts the special values became.
    const std::pair<Variant, const char*> texts[] = {
        {Variant(nan), "<si><t>Nan</t></si>"},
        {Variant(inf), "<si><t>Inf</t></si>"},
        {Variant(-inf), "<si><t>-Inf</t></si>"},
        {Variant::fromDate(EncodeDateTime(1899, 6, 1, 12, 30, 0, 0)), "<si><t>01-06-1899 12:30:00</t></si>"},
        {Variant::fromDate(EncodeDate(1899, 12, 31)), "<si><t>31-12-1899</t></si>"},
        {Variant::fromAnsi("caf\xE9"), "<si><t>caf\xC3\xA9</t></si>"},
    };
    for (const auto& [value, si] : texts) {
        const Archive a = readArchive(writeWorkbook(dir, {{value}}));
        ASSERT_TRUE(a.ok);
        EXPECT_THAT(a.parts.at("xl/sharedStrings.xml").toStdString(), HasSubstr(si));
    }
}

TEST(XLSXPackageTest, SharedStringsOncePerTextInOrderOfFirstUseAndEscaped)
{
    qztest::TempDir dir;
    const QString crlf = QStringLiteral("two\r\nlines");
    const QString path = writeWorkbook(dir, {
        {Variant("b"), Variant("a"), Variant("b")},
        {Variant("A"), Variant("a"), Variant("x & <y> \"z\"")},
        {Variant(QStringLiteral("bell\x07" "tab\tnul") + QChar(0) + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("end")),
         Variant(QStringLiteral(" padded ")), Variant(crlf)},
        {Variant(QStringLiteral("g") + QChar(0xD834) + QChar(0xDD1E)), Variant("\t"), Variant(QString(QChar(0x20AC)))},
    });
    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok);
    const QByteArray sheet = a.parts.at("xl/worksheets/sheet1.xml");
    EXPECT_EQ(rowCells(sheet, 1), "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                                  "<c r=\"C1\" t=\"s\"><v>0</v></c>");
    const QByteArray sst = a.parts.at("xl/sharedStrings.xml");
    const std::vector<QByteArray> expected = {
        "<si><t>b</t></si>",
        "<si><t>a</t></si>",
        "<si><t>A</t></si>",
        "<si><t>x &amp; &lt;y&gt; \"z\"</t></si>",
        "<si><t>belltab\tnulend</t></si>",
        "<si><t xml:space=\"preserve\"> padded </t></si>",
        "<si><t>two&#13;\nlines</t></si>",
        "<si><t>g\xF0\x9D\x84\x9E</t></si>",
        "<si><t xml:space=\"preserve\">\t</t></si>",
        "<si><t>\xE2\x82\xAC</t></si>",
    };
    EXPECT_EQ(sharedStrings(sst), expected);
    EXPECT_THAT(sst.toStdString(), HasSubstr("uniqueCount=\"10\""));
    if (qztest::haveJudge("xmllint")) {
        EXPECT_EQ(xmlProblems(sst), QString());
    }

    if (!qztest::havePythonJudge("openpyxl"))
        return;
    const QJsonObject book = readWithOpenpyxl(path);
    ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
    const QJsonObject cells = book["cells"].toObject();
    EXPECT_EQ(cells["C2"].toObject()["v"].toString(), QStringLiteral("x & <y> \"z\""));
    EXPECT_EQ(cells["B3"].toObject()["v"].toString(), QStringLiteral(" padded "));
    EXPECT_EQ(cells["C3"].toObject()["v"].toString(), crlf);
    EXPECT_EQ(cells["A4"].toObject()["v"].toString(), QStringLiteral("g") + QChar(0xD834) + QChar(0xDD1E));
}

TEST(XLSXPackageTest, TextsLongerThanACellHoldsAreCutWithoutSplittingACharacter)
{
    qztest::TempDir dir;
    const QString exact(TXLSXFile::MaxCellText, QLatin1Char('e'));
    const QString longer = QString(TXLSXFile::MaxCellText + 10, QLatin1Char('l'));
    // A pair that would straddle the limit goes whole.
    const QString pair = QString(TXLSXFile::MaxCellText - 1, QLatin1Char('p')) + QChar(0xD834) + QChar(0xDD1E);
    int cut = -1;
    const QString path = writeWorkbook(dir, {{Variant(exact), Variant(longer), Variant(pair)}});
    {
        TXLSXFile book;
        ASSERT_TRUE(book.NewPackage(dir.file(QStringLiteral("count.xlsx"))));
        ASSERT_TRUE(book.NewSheet(QStringLiteral("S")));
        ASSERT_TRUE(book.WriteSheetRow({Variant(exact), Variant(longer), Variant(pair)}, false));
        cut = book.CutTexts();
        ASSERT_TRUE(book.SavePackage(false));
    }
    EXPECT_EQ(cut, 2);
    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok);
    const std::vector<QByteArray> strings = sharedStrings(a.parts.at("xl/sharedStrings.xml"));
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[0], "<si><t>" + QByteArray(TXLSXFile::MaxCellText, 'e') + "</t></si>");
    EXPECT_EQ(strings[1], "<si><t>" + QByteArray(TXLSXFile::MaxCellText, 'l') + "</t></si>");
    EXPECT_EQ(strings[2], "<si><t>" + QByteArray(TXLSXFile::MaxCellText - 1, 'p') + "</t></si>");
}

TEST(XLSXPackageTest, NumberFormatsAndTheirCellStyles)
{
    TXLSXFile book;
    EXPECT_EQ(book.AddNumberFormat(QStringLiteral("dd/mm/yyyy"), false), 2);
    EXPECT_EQ(book.AddNumberFormat(QString(), true), 3);
    // Known codes keep their entry and their first bold flag.
    EXPECT_EQ(book.AddNumberFormat(QStringLiteral("DD/MM/YYYY"), true), 2);
    EXPECT_EQ(book.SetColumnNumberFormat(4, QStringLiteral("0.00")), 4);
    EXPECT_EQ(book.SetColumnNumberFormat(1, QStringLiteral("0.00")), 4);
    EXPECT_EQ(book.SetColumnNumberFormat(2, QStringLiteral("\"<&>\" 0")), 5);
    EXPECT_EQ(book.GetColumnStyle(4), 4);
    EXPECT_EQ(book.GetColumnStyle(0), -1);
    EXPECT_EQ(book.GetColumnStyle(99), -1);

    qztest::TempDir dir;
    const QString path = dir.file(QStringLiteral("styles.xlsx"));
    ASSERT_TRUE(book.NewPackage(path));
    book.FontName = QStringLiteral("Sans & \"Serif\"");
    book.FontSize = 9;
    ASSERT_TRUE(book.SavePackage(false));
    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok);
    const std::string styles = a.parts.at("xl/styles.xml").toStdString();
    EXPECT_THAT(styles, HasSubstr("<numFmts count=\"3\">"));
    EXPECT_THAT(styles, HasSubstr("<numFmt numFmtId=\"200\" formatCode=\"dd\\/mm\\/yyyy\"/>"));
    EXPECT_THAT(styles, HasSubstr("<numFmt numFmtId=\"203\" formatCode=\"&quot;&lt;&amp;&gt;&quot; 0\"/>"));
    // The empty code is the general format: no entry of its own, and its
    // bold style uses format 0 with the bold font.
    EXPECT_THAT(styles, Not(HasSubstr("numFmtId=\"201\"")));
    EXPECT_THAT(styles, HasSubstr("<cellXfs count=\"6\">"));
    EXPECT_THAT(styles, HasSubstr("<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                                  "applyNumberFormat=\"1\" applyFont=\"1\"/>"));
    EXPECT_THAT(styles, HasSubstr("<xf numFmtId=\"200\" fontId=\"0\""));
    EXPECT_THAT(styles, HasSubstr("<name val=\"Sans &amp; &quot;Serif&quot;\"/>"));
    EXPECT_THAT(styles, HasSubstr("<sz val=\"9\"/>"));
    EXPECT_THAT(styles, HasSubstr("<color rgb=\"FF000000\"/>"));
    if (qztest::haveJudge("xmllint")) {
        EXPECT_EQ(xmlProblems(a.parts.at("xl/styles.xml")), QString());
    }
}

// What openpyxl, a reader that is not ours, makes of a sheet with a frozen
// bold header, widths, formats and a formula row.
TEST(XLSXPackageTest, OpenpyxlReadsValuesFormatsPaneWidthsAndFormulas)
{
    if (!qztest::havePythonJudge("openpyxl"))
        return;
    qztest::TempDir dir;
    const QString path = dir.file(QStringLiteral("read.xlsx"));
    {
        TXLSXFile book;
        ASSERT_TRUE(book.NewPackage(path));
        book.DateStyle = book.AddNumberFormat(QStringLiteral("dd-mm-yyyy"), false);
        book.HeaderCellStyle = book.AddNumberFormat(QString(), true);
        book.SetColumnNumberFormat(1, QStringLiteral("0.00"));
        book.SetColumnWidths({13, -1, 8.5});
        ASSERT_TRUE(book.NewSheet(QStringLiteral("Sales <2024>")));
        ASSERT_TRUE(book.WriteSheetRow({Variant("NAME"), Variant("AMOUNT"), Variant("DAY")}, true));
        ASSERT_TRUE(book.WriteSheetRow({Variant("one"), Variant(1.5), Variant::fromDate(EncodeDate(2024, 5, 17))}, false));
        ASSERT_TRUE(book.WriteSheetRow({Variant("two"), Variant(int32_t(2)), Variant::Null()}, false));
        ASSERT_TRUE(book.WriteFormulaRow({QString(), QStringLiteral("SUM(B2:B3)")}));
        ASSERT_TRUE(book.SavePackage(false));
    }
    const QJsonObject book = readWithOpenpyxl(path);
    ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
    EXPECT_EQ(book["sheets"].toArray(), QJsonArray({QStringLiteral("Sales <2024>")}));
    EXPECT_EQ(book["freeze"].toString(), QStringLiteral("A2"));
    const QJsonObject widths = book["widths"].toObject();
    EXPECT_EQ(widths["A"].toDouble(), 13);
    EXPECT_EQ(widths["C"].toDouble(), 8.5);
    EXPECT_FALSE(widths.contains("B"));
    const QJsonObject cells = book["cells"].toObject();
    auto cell = [&](const char* ref) { return cells[QLatin1String(ref)].toObject(); };
    EXPECT_TRUE(cell("A1")["b"].toBool());
    EXPECT_EQ(cell("A1")["v"].toString(), QStringLiteral("NAME"));
    EXPECT_FALSE(cell("A2")["b"].toBool());
    EXPECT_EQ(cell("B2")["v"].toDouble(), 1.5);
    EXPECT_EQ(cell("B2")["f"].toString(), QStringLiteral("0.00"));
    EXPECT_EQ(cell("B3")["t"].toString(), QStringLiteral("n"));
    EXPECT_EQ(cell("C2")["v"].toString(), QStringLiteral("2024-05-17T00:00:00"));
    EXPECT_EQ(cell("C2")["f"].toString(), QStringLiteral("dd-mm-yyyy"));
    EXPECT_FALSE(cells.contains("C3"));
    EXPECT_EQ(cell("B4")["v"].toString(), QStringLiteral("=SUM(B2:B3)"));
    EXPECT_EQ(cell("B4")["t"].toString(), QStringLiteral("f"));
    EXPECT_FALSE(cells.contains("A4"));
}

TEST(XLSXPackageTest, RowsAndColumnsBeyondTheSheetAreRefused)
{
    qztest::TempDir dir;
    TXLSXFile book;
    ASSERT_TRUE(book.NewPackage(dir.file(QStringLiteral("limits.xlsx"))));
    ASSERT_TRUE(book.NewSheet(QStringLiteral("Report")));
    std::vector<Variant> wide(size_t(TXLSXFile::MaxColumns) + 1, Variant(int32_t(1)));
    EXPECT_FALSE(book.WriteSheetRow(wide, false));
    EXPECT_THAT(book.ErrorText().toStdString(), HasSubstr("16384 columns"));
    wide.pop_back();
    ASSERT_TRUE(book.WriteSheetRow(wide, false));
    EXPECT_EQ(book.RowNumber, 2);

    const std::vector<Variant> empty;
    while (book.RowNumber <= TXLSXFile::MaxRows)
        ASSERT_TRUE(book.WriteSheetRow(empty, false));
    EXPECT_FALSE(book.RowLimitReached());
    EXPECT_FALSE(book.WriteSheetRow({Variant(int32_t(1))}, false));
    EXPECT_FALSE(book.WriteFormulaRow({QStringLiteral("SUM(A1:A2)")}));
    EXPECT_TRUE(book.RowLimitReached());
    EXPECT_THAT(book.ErrorText().toStdString(), HasSubstr("1,048,576 rows"));
    // What fits is still saved.
    ASSERT_TRUE(book.SavePackage(false));
    const Archive a = readArchive(book.TargetPath());
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    const QByteArray sheet = a.parts.at("xl/worksheets/sheet1.xml");
    EXPECT_THAT(sheet.toStdString(), HasSubstr("<c r=\"XFD1\"><v>1</v></c>"));
    EXPECT_THAT(sheet.toStdString(), HasSubstr("<row r=\"1048576\">"));
    EXPECT_THAT(sheet.toStdString(), Not(HasSubstr("<row r=\"1048577\">")));
}

// Several megabytes of sheet go through the parallel deflate: the archive
// must still read back byte for byte, check sums included. A column of
// texts that repeat stays in the shared strings; one of unique texts leaves
// them once its first texts showed it, so the table stops growing with it.
TEST(XLSXPackageTest, LargeSheetReadsBackExactlyWithUniqueTextsInline)
{
    qztest::TempDir dir;
    const QString path = dir.file(QStringLiteral("large.xlsx"));
    const int rows = 60000;
    int tableAtHalf = 0;
    {
        TXLSXFile book;
        ASSERT_TRUE(book.NewPackage(path));
        ASSERT_TRUE(book.NewSheet(QStringLiteral("Report")));
        for (int r = 0; r < rows; ++r) {
            ASSERT_TRUE(book.WriteSheetRow({Variant(int32_t(r)), Variant(QStringLiteral("text %1").arg(r % 5000)),
                                            Variant(r * 0.25), Variant(QStringLiteral("unique %1").arg(r))},
                                           false));
            if (r == rows / 2)
                tableAtHalf = book.SharedStringCount();
        }
        ASSERT_TRUE(book.SavePackage(false));
        EXPECT_LT(book.SharedStringCount(), 5000 + 10000);
        EXPECT_EQ(book.SharedStringCount(), tableAtHalf);
    }
    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    const QByteArray sheet = a.parts.at("xl/worksheets/sheet1.xml");
    EXPECT_GT(sheet.size(), 6 << 20);
    const std::vector<QByteArray> sst = sharedStrings(a.parts.at("xl/sharedStrings.xml"));
    for (int r : {1, 12345, rows}) {
        const QByteArray n = QByteArray::number(r);
        const QByteArray cells = rowCells(sheet, r);
        EXPECT_THAT(cells.toStdString(), HasSubstr("<c r=\"A" + n + "\"><v>" + QByteArray::number(r - 1) + "</v></c><c r=\"B" + n +
                                                   "\" t=\"s\"><v>"))
            << r;
        EXPECT_THAT(cells.toStdString(), HasSubstr("</v></c><c r=\"C" + n + "\"><v>" + QByteArray::number((r - 1) * 0.25, 'g', 17) +
                                                   "</v></c><c r=\"D" + n + "\""))
            << r;
    }
    EXPECT_THAT(rowCells(sheet, rows).toStdString(),
                HasSubstr("<c r=\"D60000\" t=\"inlineStr\"><is><t>unique 59999</t></is></c>"));
    // Row 1 came before the column showed itself unique.
    EXPECT_THAT(rowCells(sheet, 1).toStdString(), HasSubstr("<c r=\"D1\" t=\"s\"><v>1</v></c>"));
    EXPECT_TRUE(sheet.endsWith("</sheetData>\r\n</worksheet>\r\n"));
    EXPECT_EQ(sst.size(), size_t(tableAtHalf));
    if (qztest::haveJudge("unzip")) {
        const ToolRun t = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
        EXPECT_EQ(t.exitCode, 0) << t.output.toStdString();
    }
}

// Texts that each repeat once fill the table to its limit; later new texts
// are written in their cells and earlier ones still refer to the table.
// Both readers that are not ours read every cell back.
TEST(XLSXPackageTest, TableFullGivesInlineTextsThatReadBack)
{
    qztest::TempDir dir;
    const QString path = dir.file(QStringLiteral("full.xlsx"));
    const int rows = 400;
    auto text = [](int r) { return r % 7 == 0 ? QStringLiteral(" key %1 ").arg(r / 2) : QStringLiteral("key %1 & <%1>").arg(r / 2); };
    {
        TXLSXFile book;
        book.MaxSharedStrings = 50;
        ASSERT_TRUE(book.NewPackage(path));
        ASSERT_TRUE(book.NewSheet(QStringLiteral("Report")));
        for (int r = 0; r < rows; ++r)
            ASSERT_TRUE(book.WriteSheetRow({Variant(text(r)), Variant(QStringLiteral("key 3 & <3>"))}, false));
        ASSERT_TRUE(book.SavePackage(false));
        EXPECT_EQ(book.SharedStringCount(), 50);
    }
    const Archive a = readArchive(path);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    const QByteArray sheet = a.parts.at("xl/worksheets/sheet1.xml");
    EXPECT_EQ(rowCells(sheet, rows - 1), "<c r=\"A399\" t=\"inlineStr\"><is><t>key 199 &amp; &lt;199&gt;</t></is></c>"
                                         "<c r=\"B399\" t=\"s\"><v>1</v></c>");
    EXPECT_THAT(sheet.toStdString(), HasSubstr("<c r=\"A295\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> key 147 </t></is></c>"));
    if (qztest::haveJudge("xmllint")) {
        EXPECT_EQ(xmlProblems(sheet), QString());
    }

    if (!qztest::havePythonJudge("openpyxl"))
        return;
    const QJsonObject book = readWithOpenpyxl(path);
    ASSERT_FALSE(book.contains("error")) << book["error"].toString().toStdString();
    const QJsonObject cells = book["cells"].toObject();
    for (int r = 0; r < rows; ++r) {
        const QJsonObject cell = cells[QStringLiteral("A%1").arg(r + 1)].toObject();
        ASSERT_EQ(cell["v"].toString(), text(r)) << r;
        ASSERT_EQ(cell["t"].toString(), QStringLiteral("s")) << r;
    }

    if (!qztest::haveJudge("soffice"))
        return;
    const ToolRun lo = convertWithLibreOffice(path, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), dir.path());
    const QByteArray csv = dir.read(dir.file(QStringLiteral("full.csv")));
    ASSERT_FALSE(csv.isEmpty()) << lo.output.toStdString();
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_GE(lines.size(), rows) << csv.toStdString();
    for (int r = 0; r < rows; ++r)
        // No text holds a comma or a quote: the quotes are the CSV's own.
        ASSERT_EQ(QString::fromUtf8(lines[r]).remove(QLatin1Char('\r')).remove(QLatin1Char('"')),
                  text(r) + QStringLiteral(",key 3 & <3>"))
            << r;
}

TEST(XLSXPackageTest, TargetIsReplacedOnlyBySavedPackage)
{
    qztest::TempDir dir;
    const QString path = dir.write(QStringLiteral("old.xlsx"), "old contents");
    {
        TXLSXFile book;
        ASSERT_TRUE(book.NewPackage(path));
        ASSERT_TRUE(book.NewSheet(QStringLiteral("Report")));
        ASSERT_TRUE(book.WriteSheetRow({Variant("new")}, false));
        // Dropped without SavePackage: an export that did not end.
    }
    EXPECT_EQ(dir.read(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("old.xlsx")}));

    TXLSXFile missing;
    EXPECT_FALSE(missing.NewPackage(dir.file(QStringLiteral("no/such/folder/book.xlsx"))));
    EXPECT_THAT(missing.ErrorText().toStdString(), HasSubstr("no/such/folder/book.xlsx"));
    EXPECT_FALSE(missing.NewSheet(QStringLiteral("Report")));
    EXPECT_FALSE(missing.SavePackage(false));
}

// Without a file name the workbook goes to this user's private temporary
// folder under a fresh "tmpNNN.xlsx" after the highest in use; earlier ones
// stay (one may be open), and nothing else is touched.
TEST(XLSXPackageTest, TemporaryWorkbookInThePrivateFolderOpened)
{
    qztest::TempDir dir;
    qztest::ScopedEnv tmp("TMPDIR", dir.path().toLocal8Bit());
    const QString folder = GetTempFolder();
    ASSERT_TRUE(folder.startsWith(dir.path()));
    for (const char* name : {"tmp004.xlsx", "tmp002.xlsx", "tmp01.xlsx", "tmp003.xlsx.keep", "other.xlsx"})
        QFile(folder + QLatin1String(name)).open(QIODevice::WriteOnly);
    // A file of that pattern outside the private folder is not ours.
    dir.write(QStringLiteral("tmp001.xlsx"), "someone else's");

    QStringList opened;
    SetXLSXOpener([&](const QString& p) {
        opened.append(p);
        return true;
    });
    TXLSXFile book;
    ASSERT_TRUE(book.NewPackage(QString()));
    ASSERT_TRUE(book.NewSheet(QStringLiteral("Report")));
    ASSERT_TRUE(book.SavePackage(true));
    EXPECT_EQ(book.TargetPath(), folder + QStringLiteral("tmp005.xlsx"));
    EXPECT_EQ(opened, QStringList({book.TargetPath()}));
    EXPECT_TRUE(readArchive(book.TargetPath()).ok);
    QStringList left = QDir(folder).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"other.xlsx", "tmp002.xlsx", "tmp003.xlsx.keep", "tmp004.xlsx", "tmp005.xlsx",
                                 "tmp01.xlsx"}));
    EXPECT_EQ(dir.read(QStringLiteral("tmp001.xlsx")), QByteArray("someone else's"));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);

    // An opener that fails is reported; the workbook is moved where its
    // user finds it (the home folder: there is no documents folder here),
    // and the text names it there.
    SetXLSXOpener([](const QString&) { return false; });
    TXLSXFile second;
    ASSERT_TRUE(second.NewPackage(QString()));
    EXPECT_FALSE(second.SavePackage(true));
    EXPECT_THAT(second.ErrorText().toStdString(), HasSubstr("no program could open it"));
    EXPECT_EQ(QFileInfo(second.TargetPath()).absolutePath(), QDir::homePath());
    EXPECT_THAT(second.ErrorText().toStdString(), HasSubstr(second.TargetPath().toStdString()));
    EXPECT_TRUE(readArchive(second.TargetPath()).ok);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("tmp006.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(book.TargetPath()));
    QFile::remove(second.TargetPath());

    // A temporary workbook that was never saved leaves nothing behind.
    {
        TXLSXFile dropped;
        ASSERT_TRUE(dropped.NewPackage(QString()));
    }
    left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, QStringList({"other.xlsx", "tmp002.xlsx", "tmp003.xlsx.keep", "tmp004.xlsx", "tmp005.xlsx",
                                 "tmp01.xlsx"}));
    SetXLSXOpener({});
}
