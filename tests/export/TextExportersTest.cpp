// The delimited and markup files: fields, line ends, byte-order marks and
// encodings, read back byte for byte; XML also judged by xmllint.

#include "ExportTestSupport.h"
#include "Judges.h"

#include "FileExporters.h"
#include "FormatSettings.h"

#include <QProcess>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// The file of a one-column export of the values, after its header line.
QByteArray body(const QByteArray& file)
{
    // The cut is made at the first CR LF, which works because the one heading used here holds no
    // line end of its own. A file without any CR LF comes back whole, so a failed comparison still
    // shows what was written.
    const qsizetype end = file.indexOf("\r\n");
    return end < 0 ? file : file.mid(end + 2);
}

// xmllint's verdict on a file; empty when it is well-formed.
QString lint(const QString& fileName)
{
    QProcess p;
    // xmllint reports errors on standard error; with the channels merged, readAll returns them and
    // they end up in the test's message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), fileName});
    p.waitForFinished(qztest::kHangLimitMs);
    const QString output = QString::fromLocal8Bit(p.readAll());
    // Both signs are needed: a warning printed with exit code 0 still gives a non-empty verdict,
    // and so does a failing exit without any output.
    return p.exitCode() == 0 && output.isEmpty() ? QString() : output + QStringLiteral(" (exit ") + QString::number(p.exitCode()) + QLatin1Char(')');
}

} // namespace

TEST(CSVExport, FieldsAreAllQuotedWithQuotesDoubledAndCROnlyTakenOut)
{
    struct Case {
        const char* value;
        const char* field;
    };
    // Inside a value a quote is doubled, so a"b"c becomes "a""b""c", and of a CR LF pair only the
    // LF stays. Blanks and tabs at the ends are kept, and an empty value still gets its two
    // quotes.
    const Case cases[] = {
        {"a\"b\"c", "\"a\"\"b\"\"c\""},
        {"", "\"\""},
        {"12.5", "\"12.5\""},
        {"two\r\nlines", "\"two\nlines\""},
        {"a,b;c", "\"a,b;c\""},
        {"=1+1", "\"=1+1\""}, // kept as it is: the file holds the data
        {"\t x \t", "\"\t x \t\""},
    };
    qztest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new exporter for each value, but the same path: the comparison also relies on the
        // earlier file being replaced, not appended to.
        TCSVExporter csv;
        const QString file = dir.file(QStringLiteral("one.csv"));
        ASSERT_TRUE(drive(csv, file, {{QStringLiteral("V"), 5}}, {{u(c.value)}}));
        EXPECT_EQ(body(readAll(file)), QByteArray(c.field) + "\r\n");
    }
}

TEST(CSVExport, TheListSeparatorOfTheLocaleJoinsFieldsAndTheEncodingDecidesTheBytes)
{
    qztest::TempDir dir;
    struct Case {
        QChar decimal;
        uint8_t encoding;
        const char* expected;
    };
    // Encoding 0 writes é as the single byte E9 and no mark; 1 and 2 both give the mark EF BB BF
    // and é as C3 A9. A decimal comma turns the separator between fields into a semicolon, since a
    // comma could no longer be told from the one in a number.
    const Case cases[] = {
        {QLatin1Char('.'), 0, "\"N\",\"caf\xe9\"\r\n\"1\",\"\xe9\"\r\n\"2\",\"\"\r\n"},
        {QLatin1Char(','), 0, "\"N\";\"caf\xe9\"\r\n\"1\";\"\xe9\"\r\n\"2\";\"\"\r\n"},
        {QLatin1Char('.'), 1, "\xEF\xBB\xBF\"N\",\"caf\xc3\xa9\"\r\n\"1\",\"\xc3\xa9\"\r\n\"2\",\"\"\r\n"},
        {QLatin1Char('.'), 2, "\xEF\xBB\xBF\"N\",\"caf\xc3\xa9\"\r\n\"1\",\"\xc3\xa9\"\r\n\"2\",\"\"\r\n"},
    };
    for (const Case& c : cases) {
        TFormatSettings settings = TFormatSettings::english();
        settings.DecimalSeparator = c.decimal;
        // Kept different from the decimal separator, so that the settings stay a combination a
        // real locale could have.
        settings.ThousandSeparator = c.decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
        // Declared before the exporter, so the settings are in place when it is made and outlive
        // it, as locals are destroyed in reverse order.
        ScopedFormatSettings fs(settings);
        TCSVExporter csv;
        const QString file = dir.file(QStringLiteral("t.csv"));
        ASSERT_TRUE(drive(csv, file, {{QStringLiteral("N"), 3}, {u("caf\u00e9"), 5}},
                          {{QStringLiteral("1"), u("\u00e9")}, {QStringLiteral("2"), QString()}}, c.encoding));
        EXPECT_EQ(readAll(file), QByteArray(c.expected));
        // Two data rows; the header line is not counted.
        EXPECT_EQ(csv.RowCount, 2);
    }
}

TEST(TSVExport, TabsAndLineBreaksInAValueBecomeBlanksSoARowStaysOneLine)
{
    qztest::TempDir dir;
    TTSVExporter tsv;
    const QString file = dir.file(QStringLiteral("t.tsv"));
    // A CR LF pair must give one blank, not two, and a CR or LF standing alone gives one as well.
    // The heading A, tab, B follows the same rule. The last row has two null values and must still
    // write the tab between them.
    ASSERT_TRUE(drive(tsv, file, {{u("A\tB"), 5}, {QStringLiteral("C"), 5}},
                      {{u("one\r\ntwo"), u("x\ty")}, {u("cr\ronly"), u("lf\nonly")}, {QString(), QString()}}));
    const QByteArray bytes = readAll(file);
    EXPECT_EQ(bytes, QByteArray("A B\tC\r\none two\tx y\r\ncr only\tlf only\r\n\t\r\n"));
    EXPECT_EQ(bytes.split('\n').size(), 5); // four lines and the empty rest
}

TEST(HTMLExport, ATableWithEscapedHeadingsAndValues)
{
    qztest::TempDir dir;
    THTMLExporter html;
    const QString file = dir.file(QStringLiteral("t.html"));
    // Encoding 1 shows up as the META line with its charset, and the file still starts directly
    // with the HTML tag, without a byte-order mark. The null value becomes &nbsp; so that its cell
    // is not empty.
    ASSERT_TRUE(drive(html, file, {{u("A<B"), 5}}, {{u("x & \"y\"")}, {QString()}}, 1));
    EXPECT_EQ(readAll(file), QByteArray("<HTML>\r\n<HEAD>\r\n<TITLE>Dravik Export</TITLE>\r\n"
                                        "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
                                        "</HEAD>\r\n<BODY>\r\n<TABLE BORDER=\"1\">\r\n<TR><TH>A&lt;B</TH></TR>\r\n"
                                        "<TR><TD>x &amp; &quot;y&quot;</TD></TR>\r\n<TR><TD>&nbsp;</TD></TR>\r\n"
                                        "</TABLE>\r\n</BODY>\r\n</HTML>\r\n"));
}

TEST(XMLExport, DottedHeadingsNestAndUnnamedColumnsAreNumbered)
{
    qztest::TempDir dir;
    TXMLExporter xml;
    const QString file = dir.file(QStringLiteral("t.xml"));
    // Neighbouring headings with the same leading part share the outer element: STREET and CITY
    // sit in one ADDRESS. From A.B.X to A.C.Y only B is closed and C opened, while A stays open.
    // The blank heading is at index 6, counted from 0, and is named C6.
    ASSERT_TRUE(drive(xml, file,
                      {{QStringLiteral("ID"), 3},
                       {QStringLiteral("ADDRESS.STREET"), 5},
                       {QStringLiteral("ADDRESS.CITY"), 5},
                       {QStringLiteral("NOTE"), 5},
                       {QStringLiteral("A.B.X"), 5},
                       {QStringLiteral("A.C.Y"), 5},
                       {QStringLiteral("  "), 5}},
                      {{QStringLiteral("1"), QStringLiteral("Main St"), QStringLiteral("Oslo"), QStringLiteral("n"),
                        QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}}));
    EXPECT_EQ(readAll(file), QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n<ROWDATA>\r\n\r\n"
                                        "<ROW>\r\n  <ID>1</ID>\r\n  <ADDRESS>\r\n    <STREET>Main St</STREET>\r\n"
                                        "    <CITY>Oslo</CITY>\r\n  </ADDRESS>\r\n  <NOTE>n</NOTE>\r\n"
                                        "  <A>\r\n    <B>\r\n      <X>x</X>\r\n    </B>\r\n    <C>\r\n      <Y>y</Y>\r\n"
                                        "    </C>\r\n  </A>\r\n  <C6>z</C6>\r\n</ROW>\r\n\r\n</ROWDATA>\r\n"));
}

TEST(XMLExport, ElementNamesAreMadeValidFromTheRawHeading)
{
    struct Case {
        const char* heading;
        bool unicode;
        const char* name;
    };
    // A character that cannot stand in a name gives one underscore, so the blank and the percent
    // sign of "Total %" give two. A leading digit is kept behind an added underscore, while a
    // leading hyphen is replaced by one. The flag decides over the Cyrillic name: three
    // underscores without it, unchanged with it; é stays even without it.
    const Case cases[] = {
        {"ORDER DATE", false, "ORDER_DATE"},
        {"Total %", false, "Total__"},
        {"A&B", false, "A_B"},
        {"1st", false, "_1st"},
        {"-x", false, "_x"},
        {"caf\u00e9", false, "caf\u00e9"},
        {"\u0418\u043c\u044f", false, "___"},
        {"\u0418\u043c\u044f", true, "\u0418\u043c\u044f"},
        {"", false, "_"},
        {"a\"b'c<d>", true, "a_b_c_d_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXMLExporter::ElementName(u(c.heading), c.unicode), u(c.name)) << c.heading;
}

TEST(XMLExport, HostileHeadingsAndValuesGiveWellFormedFilesInBothEncodings)
{
    // Without xmllint there is nothing to judge the files by, so the test ends before it exports
    // anything.
    if (!qztest::haveJudge("xmllint"))
        return;
    qztest::TempDir dir;
    // The last literal is split in two because a hex escape takes in all the hex digits that
    // follow: unsplit, the b would become part of the escape. The same holds for "bell" in the
    // values below.
    const std::vector<Column> columns = {
        {u("Total %"), 4}, {u("A&B.<x>"), 5}, {u("1st \"col\""), 5}, {u("..."), 5},
        {u("\u0418\u043c\u044f"), 5}, {u("xml:lang"), 5}, {u(" "), 5}, {u("a\x01" "b"), 5},
    };
    // One value per column: markup characters, control characters that XML 1.0 forbids, letters
    // outside the code page, a surrogate pair, the end mark of a CDATA section, two noncharacters,
    // half a surrogate pair, and line breaks with a tab.
    const Row hostile = {u("<tag> & \"q\""), u("\x01\x02\x0b\x0c\x1f" "bell"), u("caf\u00e9 \u20ac \u00a3 \u00b0"),
                         u("\u0418\u043c\u044f \U0001F600"), u("]]> <!-- -->"), u("\ufffe\uffff"),
                         QString(QChar(0xD800)) + u("lone"), u("line\r\nbreak\ttab")};
    for (uint8_t encoding : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(encoding));
        TXMLExporter xml;
        // The encoding is part of the name, so the 8-bit file h0.xml is still there to be read
        // after the loop.
        const QString file = dir.file(QStringLiteral("h%1.xml").arg(encoding));
        // The second row holds eight null values, so that empty elements are judged under the same
        // headings.
        ASSERT_TRUE(drive(xml, file, columns, {hostile, Row(8)}, encoding));
        EXPECT_EQ(lint(file), QString());
    }
    // The 8-bit file keeps the characters of its code page and refers to the rest.
    const QByteArray ansi = readAll(dir.file(QStringLiteral("h0.xml")));
    // The euro, pound and degree signs are expected as the single bytes 80, A3 and B0, but é as a
    // numeric reference.
    EXPECT_TRUE(ansi.contains("&#233; \x80 \xa3 \xb0")) << ansi.toStdString();
    // The last character is two UTF-16 units but must give one reference: U+1F600 is 128512. A
    // reference for each half would not be well-formed XML.
    EXPECT_TRUE(ansi.contains("&#1048;&#1084;&#1103; &#128512;")) << ansi.toStdString();
    EXPECT_TRUE(ansi.contains("&lt;tag&gt; &amp; &quot;q&quot;"));
}

TEST(TextExport, AResultWithoutRowsGivesTheHeadAlone)
{
    qztest::TempDir dir;
    struct Case {
        std::unique_ptr<TRowExporter> exporter;
        const char* expected;
    };
    Case cases[] = {
        {std::make_unique<TCSVExporter>(), "\"A\",\"B\"\r\n"},
        {std::make_unique<TTSVExporter>(), "A\tB\r\n"},
        {std::make_unique<TXMLExporter>(), "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n<ROWDATA>\r\n\r\n</ROWDATA>\r\n"},
        {std::make_unique<THTMLExporter>(), "<HTML>\r\n<HEAD>\r\n<TITLE>Dravik Export</TITLE>\r\n</HEAD>\r\n<BODY>\r\n"
                                            "<TABLE BORDER=\"1\">\r\n<TR><TH>A</TH><TH>B</TH></TR>\r\n</TABLE>\r\n</BODY>\r\n</HTML>\r\n"},
    };
    // Taken by reference, as a case owns its exporter through a unique_ptr and cannot be copied.
    for (Case& c : cases) {
        SCOPED_TRACE(c.exporter->Name.toStdString());
        const QString file = dir.file(QStringLiteral("empty") + c.exporter->Extension);
        ASSERT_TRUE(drive(*c.exporter, file, {{QStringLiteral("A"), 5}, {QStringLiteral("B"), 3}}, {}));
        // Having no rows is not a failure: the export counts as completed, and the closing tags of
        // XML and HTML must still be written.
        EXPECT_TRUE(c.exporter->Completed());
        EXPECT_EQ(readAll(file), QByteArray(c.expected));
    }
}

TEST(TextRows, AWholeRowOfTextsWritesTheSameBytesAsItsValuesOneByOne)
{
    // Every registered exporter, in both file encodings: quotes, line ends,
    // tabs, characters outside the code page, surrogate pairs and their
    // halves, empty values, and enough rows to fill the buffer many times.
    const std::vector<Column> columns = {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 1}, {QStringLiteral("C"), 1}};
    // In the fourth row a high surrogate ends one value and a low one starts the next. They belong
    // to different fields, so no route may join them into one character.
    std::vector<Row> rows = {
        {u("plain"), u("12.5"), u("2024-01-31")},
        {u("a\"b"), u("two\r\nlines"), u("tab\there")},
        {u("caf\xc3\xa9 \xe2\x82\xac"), u("\xe4\xb8\xad\xe6\x96\x87"), u("\xf0\x9f\x98\x80")},
        {QString(QChar(0xD83D)), QString(QChar(0xDE00)) + u("x"), u("y") + QChar(0xD83D)},
        {QString(), u("\r"), u("\n\"\"\n")},
        {u("=1+1"), u("<b>&amp;</b>"), u("it's")},
        {u("exactly eight...."), u("seven.."), u("sixteen bytes.ok")},
        {u("caf\xc3\xa9 in Latin-1 past sixteen"), u("\"quoted\" and long enough"), u("a\r")},
    };
    // These rows hold over 350000 characters in their texts alone, more than the 307200 bytes
    // asked of the file at the end.
    for (int i = 0; i < 20000; ++i)
        rows.push_back({QString::number(i), u("row \"") + QString::number(i * 7), u("\xc3\xa9t\xc3\xa9")});
    qztest::TempDir dir;
    for (int index = 0; index < RowExporters().Count(); ++index) {
        for (uint8_t encoding : {uint8_t(0), uint8_t(1)}) {
            const TRowExporter* registered = RowExporters().GetItem(index);
            SCOPED_TRACE(registered->Name.toStdString() + " encoding " + std::to_string(encoding));
            // Three clones write the same rows by three routes: single values through drive, whole
            // rows of UTF-16 views, and rows of mixed encodings. The file of the first is the
            // measure for the others. The registered exporter itself is only cloned, so nothing
            // carries over between rounds.
            auto byValues = registered->Clone();
            byValues->TableName = QStringLiteral("T");
            const QString valuesFile = dir.file(QStringLiteral("values") + registered->Extension);
            ASSERT_TRUE(drive(*byValues, valuesFile, columns, rows, encoding));
            auto byRows = registered->Clone();
            byRows->TableName = QStringLiteral("T");
            const QString rowsFile = dir.file(QStringLiteral("rows") + registered->Extension);
            // The steps are made by hand here, in the order the third clone repeats: file name,
            // Prepare, encoding, columns, header, rows, Finish.
            byRows->FileName = rowsFile;
            ASSERT_TRUE(byRows->Prepare());
            byRows->SetEncoding(encoding);
            for (const Column& c : columns)
                byRows->AddColumn(c.name, c.type);
            byRows->WriteHeader();
            for (const Row& row : rows) {
                // The views own nothing; they point into the strings of the row, which outlive the
                // call.
                const std::vector<QStringView> views(row.begin(), row.end());
                byRows->WriteTextRow(views.data(), int(views.size()));
            }
            byRows->Finish();
            ASSERT_TRUE(byRows->Completed());
            EXPECT_EQ(byRows->RowCount, int64_t(rows.size()));
            // The same rows with every text Latin-1 can hold given in
            // Latin-1, the others in UTF-16, and the last in UTF-8 when it
            // reads back.
            auto byCells = registered->Clone();
            byCells->TableName = QStringLiteral("T");
            const QString cellsFile = dir.file(QStringLiteral("cells") + registered->Extension);
            byCells->FileName = cellsFile;
            ASSERT_TRUE(byCells->Prepare());
            byCells->SetEncoding(encoding);
            for (const Column& c : columns)
                byCells->AddColumn(c.name, c.type);
            byCells->WriteHeader();
            for (const Row& row : rows) {
                // Holds the Latin-1 bytes that the cells point at, so it must live until
                // WriteCellRow has returned.
                std::vector<QByteArray> bytes;
                for (const QString& text : row)
                    bytes.push_back(text.toLatin1());
                const QByteArray utf8 = row.back().toUtf8();
                std::vector<QAnyStringView> cells;
                for (size_t i = 0; i < row.size(); ++i) {
                    // Conversion replaces what it cannot hold, so reading back shows whether a
                    // form is faithful. The date in the first row goes as UTF-8, because the last
                    // cell tries that first. A last cell ending in half a surrogate pair fails
                    // both tests and goes as UTF-16.
                    if (i + 1 == row.size() && QString::fromUtf8(utf8) == row[i])
                        cells.emplace_back(QUtf8StringView(utf8));
                    else if (QString::fromLatin1(bytes[i]) == row[i])
                        cells.emplace_back(QLatin1StringView(bytes[i]));
                    else
                        cells.emplace_back(QStringView(row[i]));
                }
                byCells->WriteCellRow(cells.data(), int(cells.size()));
            }
            byCells->Finish();
            ASSERT_TRUE(byCells->Completed());
            const QByteArray expected = readAll(valuesFile);
            EXPECT_GT(expected.size(), 300 * 1024); // more than one flush of the buffer
            for (const QString& file : {rowsFile, cellsFile}) {
                const QByteArray written = readAll(file);
                // Compared as a truth value, so a failure gives the place of the first difference
                // instead of printing both files. If one file is the beginning of the other, the
                // place given is the length of the shorter.
                EXPECT_TRUE(written == expected)
                    << file.toStdString() << ": first difference at byte "
                    << std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first - written.begin();
            }
        }
    }
}
