// The result view: loading files and texts, the temporary names, history,
// find, the incremental load of large documents, the adapter of table widths
// and body margins, printing and PDF.

#include "HTMLViewFrame.h"

#include "HTMLPaper.h"

#include "CommonRoutines.h"
#include "Exception.h"
#include "DravikCommonEditor.h"
#include "ModalResult.h"
#include "Judges.h"
#include "TestSupport.h"
#include "TextEditUnit.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <iostream>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A result document of the shape runs write: styles, a tabular table with
// a header row and rows of ten cells, "Row <n> col <c>".
QByteArray resultDocument(int rows, const QByteArray& extraStyle = QByteArray(), const QByteArray& bodyAttrs = QByteArray())
{
    QByteArray html = "<HTML>\r\n<HEAD>\r\n <TITLE>Result</TITLE>\r\n"
                      " <META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
                      "<STYLE type=\"text/css\">\r\n table.tabular_\r\n {\r\n  Border-style: solid;\r\n }\r\n"
                      " td.custom1, th.custom1\r\n {\r\n  Color: #ff0000;\r\n  Font-weight: bold;\r\n }\r\n"
                      + extraStyle + "</STYLE>\r\n</HEAD>\r\n\r\n<BODY" + bodyAttrs + ">\r\n";
    html += "<TABLE class=\"tabular_\">\r\n <TR>\r\n";
    for (int c = 0; c < 10; ++c)
        html += "  <TH>Column " + QByteArray::number(c) + "</TH>\r\n";
    html += " </TR>\r\n";
    for (int r = 1; r <= rows; ++r) {
        html += " <TR>\r\n";
        for (int c = 0; c < 10; ++c)
            html += (c == 0 ? "  <TD class=\"custom1\">" : "  <TD>") + QByteArray("Row ") + QByteArray::number(r)
                    + " col " + QByteArray::number(c) + "</TD>\r\n";
        html += " </TR>\r\n";
    }
    html += "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
    return html;
}

// The result document's heading row, then the rows rowHtml gives for 1 to
// rows, then what comes after the table.
template <class F> QByteArray resultDocumentOf(int rows, F rowHtml, const QByteArray& afterTable = QByteArray())
{
    QByteArray html = resultDocument(0);
    html.chop(QByteArray("</TABLE>\r\n</BODY>\r\n</HTML>\r\n").size());
    for (int r = 1; r <= rows; ++r)
        html += rowHtml(r);
    return html + "</TABLE>\r\n" + afterTable + "</BODY>\r\n</HTML>\r\n";
}

QString plainText(THTMLViewFrame& frame) { return frame.FrameViewer->document()->toPlainText(); }

void waitForLoad(THTMLViewFrame& frame)
{
    EXPECT_TRUE(qztest::waitUntil([&] { return !frame.IsLoading(); }, "the document to load"));
}

QString runTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(qztest::kHangLimitMs) || p.exitCode() != 0)
        return QStringLiteral("<failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

class HTMLViewFrameTest : public ::testing::Test {
protected:
    // The pages of the PDF the frame makes of a document file, as pdftotext
    // reads them (none when the PDF was not written).
    QStringList pdfPagesOf(THTMLViewFrame& frame, const QString& file, const QString& pdfName)
    {
        const QString pdf = dir.file(pdfName);
        EXPECT_TRUE(frame.SaveAsPDF(pdf, file));
        const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        return text.split(QChar(0x0C), Qt::SkipEmptyParts);
    }

    qztest::TempDir dir;
    qztest::TempDir tmp;
    qztest::ScopedEnv env{"TMPDIR", tmp.path().toUtf8()};
};

} // namespace

TEST_F(HTMLViewFrameTest, TemporaryNamesArePrivateFixedOrFreeNumbered)
{
    const QString folder = GetTempFolder();
    ASSERT_TRUE(folder.startsWith(tmp.path() + u'/'));
    struct stat st{};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(GetTempHTMLFileName(true), folder + QStringLiteral("tmp00000.html"));
    EXPECT_EQ(GetTempHTMLFileName(true), GetTempHTMLFileName(true));

    static const QRegularExpression numbered(QStringLiteral("^tmp1[0-9]{4}\\.html$"));
    for (int i = 0; i < 50; ++i) {
        const QFileInfo name(GetTempHTMLFileName(false));
        EXPECT_EQ(name.absolutePath() + u'/', folder);
        ASSERT_TRUE(numbered.match(name.fileName()).hasMatch()) << name.fileName().toStdString();
        EXPECT_LE(name.fileName().mid(3, 5).toInt(), 19998);
    }
    // With every other name taken, the one free name is the answer.
    for (int n = 10000; n <= 19998; ++n)
        if (n != 12345)
            QFile(folder + QStringLiteral("tmp%1.html").arg(n)).open(QIODevice::WriteOnly);
    EXPECT_EQ(GetTempHTMLFileName(false), folder + QStringLiteral("tmp12345.html"));
}

TEST_F(HTMLViewFrameTest, SameFileNameIsNotReloadedButTheAnchorMoves)
{
    THTMLViewFrame frame;
    frame.resize(600, 200);
    frame.Init();
    QByteArray page = "<html><body><p>first version</p>";
    for (int i = 0; i < 80; ++i)
        page += "<p>filler " + QByteArray::number(i) + "</p>";
    page += "<a name=\"end\"></a><p>the end</p></body></html>";
    const QString file = dir.write(QStringLiteral("page.html"), page);
    frame.show();
    frame.LoadFile(file);
    EXPECT_EQ(frame.CurrentLocation(), file);
    EXPECT_TRUE(plainText(frame).contains(u"first version"));
    EXPECT_FALSE(frame.HomeBtn->isHidden());

    dir.write(QStringLiteral("page.html"), "<html><body><p>second version</p></body></html>");
    frame.LoadFile(file, QStringLiteral("end"));
    EXPECT_TRUE(plainText(frame).contains(u"first version")) << "the same name was read again";
    EXPECT_GT(frame.FrameViewer->verticalScrollBar()->value(), 0) << "the anchor did not move the view";

    // A cleared location shows the file as it is now.
    frame.ClearLocation();
    frame.LoadFile(file);
    EXPECT_TRUE(plainText(frame).contains(u"second version"));
    frame.LoadFile(QString());
    EXPECT_TRUE(frame.FrameViewer->document()->isEmpty());
    EXPECT_TRUE(frame.CurrentLocation().isEmpty());
}

TEST_F(HTMLViewFrameTest, LoadTextWritesPrivateTempFilesAndDeletesOnlyItsOwn)
{
    const QString foreign = dir.write(QStringLiteral("result.html"), "<html><body>result</body></html>");
    QString first, second;
    {
        THTMLViewFrame frame;
        frame.Init();
        frame.SetTempFile(GetTempHTMLFileName(true));
        frame.LoadText(QStringLiteral("<html><body>One moment... \u00e9</body></html>"), false);
        first = frame.TempFile();
        EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("tmp00000.html"));
        EXPECT_TRUE(plainText(frame).contains(QStringLiteral("One moment... \u00e9")));
        EXPECT_TRUE(frame.HomeBtn->isHidden());
        EXPECT_EQ(QFileInfo(first).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

        // The same name is not read again: a new text needs a fresh file.
        frame.LoadText(QStringLiteral("<html><body>other</body></html>"), false);
        EXPECT_FALSE(plainText(frame).contains(u"other"));
        frame.LoadText(QStringLiteral("<html><body>other</body></html>"), true);
        second = frame.TempFile();
        EXPECT_NE(second, first);
        EXPECT_TRUE(plainText(frame).contains(u"other"));
        EXPECT_FALSE(QFileInfo::exists(first)) << "the replaced file stayed";
        EXPECT_EQ(frame.TextList().join(u'\n'), QStringLiteral("<html><body>other</body></html>"));

        frame.LoadFile(foreign);
    }
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(foreign)) << "a file the frame did not write was deleted";
}

TEST_F(HTMLViewFrameTest, HistoryGoesBackAndForward)
{
    THTMLViewFrame frame;
    frame.Init();
    QStringList files;
    for (const char* name : {"a", "b", "c"})
        files << dir.write(QString::fromLatin1(name) + QStringLiteral(".html"),
                           QByteArray("<html><body>page ") + name + "</body></html>");
    for (const QString& f : files)
        frame.LoadFile(f);
    EXPECT_TRUE(frame.BackBtn->isEnabled());
    EXPECT_FALSE(frame.ForwardBtn->isEnabled());
    frame.BackBtnClick();
    frame.BackBtnClick();
    EXPECT_TRUE(plainText(frame).contains(u"page a"));
    EXPECT_FALSE(frame.BackBtn->isEnabled());
    EXPECT_TRUE(frame.ForwardBtn->isEnabled());
    frame.ForwardBtnClick();
    EXPECT_TRUE(plainText(frame).contains(u"page b"));
    // A new page after going back drops the pages ahead.
    frame.LoadFile(files[0]);
    EXPECT_EQ(frame.History(), (QStringList{files[0], files[1], files[0]}));
    EXPECT_FALSE(frame.ForwardBtn->isEnabled());
}

TEST_F(HTMLViewFrameTest, LargeDocumentLoadsInChunksThatLineUpAndKeepTheirStyles)
{
    const QString file = dir.write(QStringLiteral("big.html"), resultDocument(1300));
    THTMLViewFrame frame;
    frame.resize(900, 400);
    frame.show();
    frame.Init();
    QSignalSpy finished(&frame, &THTMLViewFrame::loadFinished);
    frame.LoadFile(file);
    ASSERT_TRUE(frame.IsLoading()) << "a large document was shown in one piece";
    EXPECT_TRUE(plainText(frame).contains(u"Row 1 col 0"));
    EXPECT_FALSE(plainText(frame).contains(u"Row 1300 col 9"));
    waitForLoad(frame);
    ASSERT_FALSE(frame.IsLoading());
    EXPECT_EQ(finished.count(), 1);
    const QString text = plainText(frame);
    for (int r : {1, 119, 120, 121, 700, 1299, 1300})
        EXPECT_TRUE(text.contains(QStringLiteral("Row %1 col 9").arg(r))) << r;

    // Every part of the table has the same fixed column widths, and the
    // class rule reaches the cells of the last part.
    QVector<QTextLength> widths;
    int parts = 0;
    for (QTextFrame* f : frame.FrameViewer->document()->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(f);
        ASSERT_NE(table, nullptr);
        ++parts;
        const auto constraints = table->format().columnWidthConstraints();
        ASSERT_EQ(constraints.size(), 10);
        if (widths.isEmpty())
            widths = constraints;
        EXPECT_EQ(constraints, widths);
        const QTextCharFormat cell = table->cellAt(table->rows() - 1, 0).firstCursorPosition().charFormat();
        EXPECT_EQ(cell.foreground().color(), QColor(0xff, 0, 0));
        EXPECT_EQ(cell.fontWeight(), QFont::Bold);
    }
    EXPECT_GT(parts, 2);
}

TEST_F(HTMLViewFrameTest, DocumentsAreCutAtRowsOfTopLevelTablesWithoutLosingAnyMarkup)
{
    // n rows of a table, numbered from first; each row says its number.
    auto rows = [](int first, int n, const char* cells = "") {
        QString out;
        for (int r = first; r < first + n; ++r)
            out += QStringLiteral("<TR><TD>r%1</TD>%2</TR>\r\n").arg(r).arg(QLatin1String(cells));
        return out;
    };
    const QString head = QStringLiteral("<HTML><HEAD><STYLE>td { color: red }</STYLE></HEAD><BODY>");
    struct Case {
        const char* name;
        QString text;
        int parts;       // after the first
        int firstRows;   // "r" cells in the first part
        bool continues;  // the second part begins inside a table
    };
    const Case cases[] = {
        {"no body", QStringLiteral("<P>just text <TR>"), 0, 0, false},
        {"small", head + QStringLiteral("<TABLE>") + rows(1, 50) + QStringLiteral("</TABLE></BODY></HTML>"), 0, 50,
         false},
        {"one long table", head + QStringLiteral("<TABLE class=\"t\">") + rows(1, 400) + QStringLiteral("</TABLE></BODY>"),
         2, 120, true},
        // Rows of nested tables and rows in comments, scripts or style
        // blocks do not count, and no cut falls inside them.
        {"nested and hidden rows",
         head + QStringLiteral("<TABLE>") + rows(1, 100)
             + QStringLiteral("<TR><TD><TABLE>") + rows(1000, 60) + QStringLiteral("</TABLE></TD></TR>")
             + QStringLiteral("<!-- <TR><TD>c</TD></TR> --><SCRIPT>'<TR>'</SCRIPT>") + rows(101, 30)
             + QStringLiteral("</TABLE></BODY>"),
         1, 160, true},
        {"tables one after another",
         head + QStringLiteral("<TABLE>") + rows(1, 120) + QStringLiteral("</TABLE><P>between</P><TABLE>")
             + rows(121, 10) + QStringLiteral("</TABLE></BODY>"),
         1, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const THTMLDocumentParts parts = SplitHTMLDocument(c.text);
        EXPECT_EQ(parts.rest.size(), c.parts);
        static const QRegularExpression cell(QStringLiteral("<TD>r(\\d+)</TD>"));
        EXPECT_EQ(int(parts.first.count(cell)), c.firstRows);
        // Every row once, in order, over all parts; each part is a whole
        // document with the style rules.
        QString all = parts.first;
        for (const QString& part : parts.rest) {
            EXPECT_TRUE(part.startsWith(QStringLiteral("<html><head><style type=\"text/css\">"))) << part.left(80).toStdString();
            EXPECT_TRUE(part.contains(QStringLiteral("td { color: red }")));
            EXPECT_TRUE(part.endsWith(QStringLiteral("</body></html>")));
            EXPECT_EQ(part.count(QStringLiteral("<TABLE"), Qt::CaseInsensitive),
                      part.count(QStringLiteral("</TABLE"), Qt::CaseInsensitive));
            all += part;
        }
        EXPECT_EQ(all.count(cell), c.text.count(cell));
        int last = 0;
        bool ordered = true;
        for (auto it = cell.globalMatch(all.remove(QRegularExpression(QStringLiteral("<TD>r1\\d\\d\\d</TD>"))));
             it.hasNext();) {
            const int r = it.next().captured(1).toInt();
            ordered = ordered && r == last + 1;
            last = r;
        }
        EXPECT_TRUE(ordered);
        if (!parts.rest.isEmpty()) {
            const QString& second = parts.rest[0];
            EXPECT_EQ(second.mid(second.indexOf(u"<body>") + 6).startsWith(u"<TABLE"), c.continues)
                << second.left(200).toStdString();
        }
    }
}

TEST_F(HTMLViewFrameTest, APartFoundAgainByItsPlaceInTheFileIsThePartOfTheWholeRead)
{
    auto rows = [](int first, int n, const QByteArray& cell) {
        QByteArray out;
        for (int r = first; r < first + n; ++r)
            out += "<TR><TD>r" + QByteArray::number(r) + "</TD><TD title=\"a<b\">" + cell + "</TD></TR>\r\n";
        return out;
    };
    const QByteArray utf8Head = "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                                "<STYLE>td { color: red }</STYLE></HEAD><BODY>";
    QByteArray manyTables = utf8Head;
    for (int t = 0; t < 40; ++t)
        manyTables += "<TABLE>" + rows(t * 20, 20, "Z\xC3\xBCrich \xE2\x82\xAC") + "</TABLE >\r\n<P>after "
                      + QByteArray::number(t) + " \xF0\x9F\x98\x80</P>";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool resumable;
    };
    const Case cases[] = {
        {"one long table in UTF-8",
         utf8Head + "<TABLE class=\"t\">" + rows(1, 1000, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC") + "</TABLE></BODY></HTML>",
         true},
        {"tables and text between them", manyTables + "</BODY></HTML>", true},
        // No charset and bytes that are no UTF-8: the ANSI code page.
        {"ANSI", "<HTML><BODY><TABLE>" + rows(1, 700, "Caf\xE9 \x80") + "</TABLE></BODY></HTML>", true},
        {"nested tables and hidden rows",
         utf8Head + "<TABLE>" + rows(1, 200, "x") + "<TR><TD><TABLE>" + rows(1000, 200, "y")
             + "</TABLE></TD></TR><!-- <TR> --><SCRIPT>'<TR>'</SCRIPT>" + rows(201, 400, "z") + "</TABLE></BODY>",
         true},
        // Written below as UTF-16 with its mark: a '<' is no byte of its own.
        {"UTF-16", "<HTML><BODY><TABLE>" + rows(1, 400, "w") + "</TABLE></BODY></HTML>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        if (!c.resumable) {
            const QString text = QString::fromLatin1(c.bytes);
            bytes = QByteArray("\xFF\xFE", 2)
                    + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        }
        const QString file = dir.write(QStringLiteral("parts.html"), bytes);
        auto open = [&] {
            auto f = std::make_unique<QFile>(file);
            EXPECT_TRUE(f->open(QIODevice::ReadOnly));
            return f;
        };
        THTMLDocumentSplitter whole(open(), 4096);
        whole.first();
        std::vector<THTMLDocumentPiece> parts;
        for (THTMLDocumentPiece piece; whole.next(piece);)
            parts.push_back(piece);
        const THTMLPartIndex index = IndexHTMLDocument(file);
        EXPECT_EQ(index.complete, c.resumable);
        if (!c.resumable)
            continue;
        ASSERT_GT(parts.size(), 2u);
        ASSERT_EQ(index.parts(), int(parts.size()) + 1);
        for (size_t k = 0; k < parts.size(); ++k) {
            THTMLDocumentSplitter from(open(), whole, index.starts[k]);
            THTMLDocumentPiece piece;
            ASSERT_TRUE(from.next(piece)) << k;
            EXPECT_EQ(piece.html, parts[k].html) << k;
            EXPECT_EQ(piece.continuesTable, parts[k].continuesTable) << k;
            EXPECT_EQ(piece.endsInTable, parts[k].endsInTable) << k;
            // Its table began in the part before it, or where that one's did.
            const int tableFrom = index.tableFrom[k + 1];
            EXPECT_EQ(tableFrom >= 0, parts[k].continuesTable) << k;
            if (k > 0 && tableFrom >= 0 && parts[k - 1].continuesTable && !parts[k - 1].opensTable)
                EXPECT_EQ(tableFrom, index.tableFrom[k]) << k;
            else if (tableFrom >= 0)
                EXPECT_EQ(tableFrom, int(k)) << k;
        }
        QFile::remove(file);
    }
}

TEST_F(HTMLViewFrameTest, AFileReadPieceByPieceIsCutIntoTheSamePartsAsItsWholeText)
{
    // Documents of every way their encoding is found, and markup that ends
    // in odd places; each read in pieces of a few sizes, so that pieces end
    // inside tags, comments, names and multi-byte characters.
    const QByteArray rows = resultDocument(400);
    const QByteArray ansiMeta = "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
                                "<STYLE>td { width: 10px }</STYLE></HEAD><BODY><TABLE>";
    QByteArray ansiRows = ansiMeta, utf8UnderAnsiMeta = ansiMeta, utf8NoMeta = "<HTML><BODY><TABLE>";
    for (int r = 0; r < 300; ++r) {
        ansiRows += "<TR><TD>caf\xe9 " + QByteArray::number(r) + "</TD></TR>";
        utf8UnderAnsiMeta += "<TR><TD>caf\xc3\xa9 \xe2\x82\xac" + QByteArray::number(r) + "</TD></TR>";
        utf8NoMeta += "<TR><TD title='a > b'>\xce\xa9\xf0\x9f\x98\x80 " + QByteArray::number(r) + "</TD></TR>";
    }
    const QString wide = QString::fromUtf8(resultDocument(200));
    QByteArray utf16("\xff\xfe");
    utf16.append(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 by its META", rows},
        {"the ANSI code page", ansiRows + "</TABLE></BODY></HTML>"},
        {"clean UTF-8 under a charset the decoder lacks", utf8UnderAnsiMeta + "</TABLE></BODY></HTML>"},
        {"UTF-8 without a charset, quoted '>'", utf8NoMeta + "</TABLE></BODY></HTML>"},
        {"UTF-16 by its byte order mark", utf16},
        {"a comment that never ends", rows.left(rows.size() / 2) + "<!-- <TR><TD>x</TD></TR>"},
        {"a tag that never ends", rows.left(rows.size() / 2) + "<TD title=\"a>"},
        {"a style block in the body", rows.left(rows.size() / 2) + "<STYLE>tr{}</STYLE><TR>" + rows.mid(rows.size() / 2)},
        {"no body", "<P>only text <TR><TD>1</TD></TR> \xc3\xa9"},
        {"empty", QByteArray()},
    };
    // Where two texts part, to show when they do.
    auto sameText = [](const QString& a, const QString& b) -> ::testing::AssertionResult {
        if (a == b)
            return ::testing::AssertionSuccess();
        qsizetype i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", apart at " << i << ": "
                                             << a.mid(std::max<qsizetype>(0, i - 40), 80).toStdString() << " | "
                                             << b.mid(std::max<qsizetype>(0, i - 40), 80).toStdString();
    };
    for (const auto& c : cases) {
        THTMLDocumentSplitter whole(htmldoc::decodeHtml(c.bytes));
        const QString first = whole.first();
        std::vector<THTMLDocumentPiece> rest;
        for (THTMLDocumentPiece piece; whole.next(piece);)
            rest.push_back(piece);
        for (const qint64 readBytes : {qint64(1), qint64(7), qint64(1000), qint64(1 << 20)}) {
            SCOPED_TRACE(std::string(c.name) + ", read " + std::to_string(readBytes));
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(c.bytes);
            ASSERT_TRUE(buffer->open(QIODevice::ReadOnly));
            THTMLDocumentSplitter pieces(std::move(buffer), readBytes);
            EXPECT_EQ(pieces.bodyTag(), whole.bodyTag());
            EXPECT_EQ(pieces.facts().tableWidths, whole.facts().tableWidths);
            EXPECT_TRUE(sameText(pieces.first(), first));
            size_t n = 0;
            for (THTMLDocumentPiece piece; pieces.next(piece); ++n) {
                ASSERT_LT(n, rest.size());
                EXPECT_TRUE(sameText(piece.html, rest[n].html)) << n;
                EXPECT_EQ(piece.continuesTable, rest[n].continuesTable);
                EXPECT_EQ(piece.endsInTable, rest[n].endsInTable);
                EXPECT_EQ(piece.opensTable, rest[n].opensTable);
            }
            EXPECT_EQ(n, rest.size());
            EXPECT_TRUE(pieces.atEnd());
        }
    }
}

TEST_F(HTMLViewFrameTest, EachLongTableLinesUpItsOwnParts)
{
    // Two long tables of different shapes one after the other: the parts of
    // the second take their widths from the second.
    auto table = [](int rows, int columns, const char* text) {
        QByteArray html = "<TABLE border=\"1\">\r\n";
        for (int r = 0; r < rows; ++r) {
            html += " <TR>";
            for (int c = 0; c < columns; ++c)
                html += "<TD>" + QByteArray(text) + QByteArray::number(r) + "</TD>";
            html += "</TR>\r\n";
        }
        return html + "</TABLE>\r\n";
    };
    const QByteArray doc = "<HTML><HEAD><STYLE>td { padding: 1px }</STYLE></HEAD><BODY>\r\n" + table(400, 6, "a")
                           + table(700, 3, "a much wider text in row ") + "</BODY></HTML>\r\n";
    const QString file = dir.write(QStringLiteral("two.html"), doc);
    // From the event loop, and all at once as printing and find take it.
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "at once" : "from the event loop");
        THTMLViewFrame frame;
        frame.resize(900, 400);
        frame.show();
        frame.Init();
        frame.LoadFile(file);
        ASSERT_TRUE(frame.IsLoading());
        if (atOnce)
            frame.FinishLoad();
        waitForLoad(frame);
        ASSERT_FALSE(frame.IsLoading());
        QVector<QTextLength> widths[2];
        int rows[2] = {0, 0};
        for (QTextFrame* f : frame.FrameViewer->document()->rootFrame()->childFrames()) {
            auto* t = qobject_cast<QTextTable*>(f);
            ASSERT_NE(t, nullptr);
            const int which = t->columns() == 6 ? 0 : 1;
            rows[which] += t->rows();
            const auto constraints = t->format().columnWidthConstraints();
            ASSERT_EQ(constraints.size(), t->columns());
            if (widths[which].isEmpty())
                widths[which] = constraints;
            EXPECT_EQ(constraints, widths[which]);
        }
        EXPECT_EQ(rows[0], 400);
        EXPECT_EQ(rows[1], 700);
        EXPECT_GT(widths[1][0].rawValue(), widths[0][0].rawValue() * 2);
    }
}

TEST_F(HTMLViewFrameTest, FindAndOutputWaitForTheWholeDocument)
{
    const QString file = dir.write(QStringLiteral("big.html"), resultDocument(2000));
    THTMLViewFrame frame;
    frame.Init();
    frame.LoadFile(file);
    ASSERT_TRUE(frame.IsLoading());
    EXPECT_TRUE(frame.Find(QStringLiteral("Row 1999 col 3"), true));
    EXPECT_FALSE(frame.IsLoading());
    EXPECT_EQ(frame.FrameViewer->textCursor().selectedText(), QStringLiteral("Row 1999 col 3"));
    EXPECT_FALSE(frame.Find(QStringLiteral("ROW 1999 COL 3"), true));
    frame.FrameViewer->moveCursor(QTextCursor::Start);
    EXPECT_TRUE(frame.Find(QStringLiteral("ROW 1999 COL 3"), false));

    frame.LoadFile(dir.write(QStringLiteral("big2.html"), resultDocument(1500)));
    ASSERT_TRUE(frame.IsLoading());
    const QString pdf = dir.file(QStringLiteral("big.pdf"));
    ASSERT_TRUE(frame.SaveAsPDF(pdf, QString()));
    if (!qztest::haveJudge("pdftotext"))
        return;
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(u"Row 1500")) << text.right(600).toStdString();
}

TEST_F(HTMLViewFrameTest, TableWidthsAndBodyMarginsFromTheDocumentAreApplied)
{
    struct Case {
        const char* style;
        const char* bodyAttrs;
        double width; // percent; 0 for none
        int left, top;
    };
    const Case cases[] = {
        {" table.tabular_ { Width: 100%; }\r\n", " leftmargin=30 topmargin=12", 100, 30, 12},
        {" .tabular_ { width: 50% }\r\n", "", 50, -1, -1},
        {" body { margin-left: 20px; margin-top: 9pt }\r\n", " bgColor=#ffffe0", 0, 20, 12},
        {" table.other_ { width: 100% }\r\n", "", 0, -1, -1},
    };
    for (const Case& c : cases) {
        THTMLViewFrame frame;
        frame.Init();
        const int dflt = int(frame.FrameViewer->document()->documentMargin());
        frame.LoadFile(dir.write(QStringLiteral("styled.html"), resultDocument(3, c.style, c.bodyAttrs)));
        auto* table = qobject_cast<QTextTable*>(frame.FrameViewer->document()->rootFrame()->childFrames().value(0));
        ASSERT_NE(table, nullptr) << c.style;
        const QTextLength width = table->format().width();
        if (c.width > 0) {
            EXPECT_EQ(width.type(), QTextLength::PercentageLength) << c.style;
            EXPECT_EQ(width.rawValue(), c.width) << c.style;
        } else {
            EXPECT_NE(width.type(), QTextLength::PercentageLength) << c.style;
        }
        const QTextFrameFormat root = frame.FrameViewer->document()->rootFrame()->frameFormat();
        EXPECT_EQ(int(root.leftMargin()), c.left < 0 ? dflt : c.left) << c.style;
        EXPECT_EQ(int(root.topMargin()), c.top < 0 ? dflt : c.top) << c.style;
        frame.Done();
        QFile::remove(dir.file(QStringLiteral("styled.html")));
    }
    // The file on disk stays as it was written.
    const QByteArray onDisk = resultDocument(3, cases[0].style, cases[0].bodyAttrs);
    EXPECT_FALSE(onDisk.contains("width=\""));
}

TEST_F(HTMLViewFrameTest, ResourcesComeFromLocalFilesOnly)
{
    THTMLViewer viewer;
    viewer.BaseFolder = dir.path();
    dir.write(QStringLiteral("pic.png"), "not really a picture");
    EXPECT_EQ(viewer.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.png"))).toByteArray(),
              QByteArray("not really a picture"));
    for (const char* url : {"http://example.invalid/x.png", "https://example.invalid/x.png", "ftp://h/x"})
        EXPECT_FALSE(viewer.loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(url))).isValid())
            << url;
}

// A row or a report that names a file of the kernel or a device gets
// nothing: the view reads regular files only, within their size and a bound.
TEST_F(HTMLViewFrameTest, HostileResourcesAreNotRead)
{
    THTMLViewer viewer;
    viewer.BaseFolder = dir.path();
    for (const char* url : {"/proc/self/pagemap", "file:///proc/self/pagemap", "/proc/self/mem", "/dev/zero",
                            "/dev/urandom", "/sys/kernel/notes", "."})
        EXPECT_TRUE(viewer.loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(url))).toByteArray().isEmpty())
            << url;
    // Not nothing: given nothing, the document would read the file itself,
    // also by a name that QFileInfo takes for missing, such as one with a
    // NUL byte, whose opening stops at the NUL.
    const QString withNul[] = {QStringLiteral("/proc/self/pagemap") + QChar(0), QStringLiteral("/dev/zero") + QChar(0),
                               QStringLiteral("zero") + QChar(0) + QStringLiteral(".png")};
    for (int type : {int(QTextDocument::ImageResource), int(QTextDocument::StyleSheetResource),
                     int(QTextDocument::HtmlResource)}) {
        for (const QString& name : {QStringLiteral("/dev/zero"), QStringLiteral("missing.png"), QString(),
                                    withNul[0], withNul[1], withNul[2]}) {
            const QVariant got = viewer.loadResource(type, QUrl(name));
            EXPECT_TRUE(got.isValid() && !got.isNull()) << type << " " << name.toStdString();
            EXPECT_TRUE(got.toByteArray().trimmed().isEmpty()) << type << " " << name.toStdString();
        }
    }
    // A link to one is no way round.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.file(QStringLiteral("zero.png"))));
    EXPECT_TRUE(viewer.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("zero.png"))).toByteArray().isEmpty());
    // A pipe would block the window.
    const QByteArray fifo = QFile::encodeName(dir.file(QStringLiteral("pipe.png")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_TRUE(viewer.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pipe.png"))).toByteArray().isEmpty());

    // The whole document: the view shows it and goes on.
    THTMLViewFrame frame;
    frame.Init();
    frame.LoadFile(dir.write(QStringLiteral("hostile.html"),
                             "<HTML><BODY background=\"/proc/self/pagemap\"><TABLE><TR><TD><IMG SRC=\"/proc/self/pagemap\">"
                             "<IMG SRC=\"/dev/zero\"><IMG SRC=\"pipe.png\"></TD></TR></TABLE>kept</BODY></HTML>"));
    EXPECT_TRUE(frame.FrameViewer->toPlainText().contains(u"kept"));
    static const char nulNames[] =
        "<HTML><BODY background=\"/proc/self/pagemap\0\"><IMG SRC=\"/dev/zero\0\">kept too</BODY></HTML>";
    frame.LoadFile(dir.write(QStringLiteral("nul.html"), QByteArray(nulNames, sizeof nulNames - 1)));
    EXPECT_TRUE(frame.FrameViewer->toPlainText().contains(u"kept too"));
}

// The copy of the document that is printed has no viewer to ask for its
// pictures: it asks by the same rules, so a row naming a device or a pipe
// neither stops the PDF nor is read.
TEST_F(HTMLViewFrameTest, PrintedDocumentsReadNoDeviceAndNoPipe)
{
    const QByteArray fifoName = QFile::encodeName(dir.file(QStringLiteral("row.png")));
    ASSERT_EQ(::mkfifo(fifoName.constData(), 0600), 0);
    // The pipe holds a few bytes and a writer, so a reader neither blocks in
    // its open nor waits for good: what it takes shows, and then the writer
    // goes so that it sees the end.
    const int pipeFd = ::open(fifoName.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipeFd, 0);
    ASSERT_EQ(::write(pipeFd, "0123456789abcdef", 16), 16);
    std::atomic<bool> pipeRead{false};
    std::atomic<bool> stop{false};
    std::thread watch([&] {
        while (!stop) {
            int left = 16;
            if (::ioctl(pipeFd, FIONREAD, &left) == 0 && left < 16) {
                pipeRead = true;
                ::close(pipeFd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(pipeFd);
    });

    const QString file = dir.write(QStringLiteral("rows.html"),
                                   resultDocumentOf(3, [](int r) {
                                       return "<TR><TD>Row " + QByteArray::number(r)
                                              + (r == 1   ? " <IMG SRC=\"/dev/zero\">"
                                                 : r == 2 ? " <IMG SRC=\"row.png\">"
                                                          : " <IMG SRC=\"/proc/self/pagemap\">")
                                              + "</TD></TR>\r\n";
                                   }));
    THTMLViewFrame frame;
    frame.Init();
    frame.LoadFile(file);
    // From the file (PDF=, Save as PDF) and from the view (Print).
    const QStringList pages = pdfPagesOf(frame, file, QStringLiteral("rows.pdf"));
    const QString printed = dir.file(QStringLiteral("printed.pdf"));
    THTMLViewFrame::PrintDialogRunner.set([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    EXPECT_TRUE(frame.Print(true));
    THTMLViewFrame::PrintDialogRunner.set({});
    stop = true;
    watch.join();
    EXPECT_FALSE(pipeRead);
    ASSERT_EQ(pages.size(), 1);
    for (const char* row : {"Row 1", "Row 2", "Row 3"})
        EXPECT_TRUE(pages[0].contains(QLatin1String(row))) << row;
    EXPECT_TRUE(runTool(QStringLiteral("pdftotext"), {printed, QStringLiteral("-")}).contains(u"Row 3"));
}

TEST_F(HTMLViewFrameTest, TwoPageDocumentGivesATwoPagePdfAndPrintsAChosenPage)
{
    QByteArray html = "<HTML><HEAD><TITLE>Vantrel - staff.rep</TITLE><STYLE type=\"text/css\"> p.pagebreak_ { page-break-before: always }</STYLE></HEAD>"
                      "<BODY bgColor=#c0c0ff><TABLE class=\"title_\"><TR><TD>First page title</TD></TR></TABLE>"
                      "<P class=\"pagebreak_\"> </P><TABLE class=\"title_\"><TR><TD>Second page title</TD></TR></TABLE>"
                      "</BODY></HTML>";
    THTMLViewFrame frame;
    frame.Init();
    frame.LoadFile(dir.write(QStringLiteral("two.html"), html));
    const QString pdf = dir.file(QStringLiteral("two.pdf"));
    ASSERT_TRUE(frame.SaveAsPDF(pdf, QString()));
    EXPECT_TRUE(dir.read(QStringLiteral("two.pdf")).startsWith("%PDF"));

    // Printing with the dialog: the chosen page only; a cancelled dialog
    // prints nothing.
    const QString printed = dir.file(QStringLiteral("printed.pdf"));
    THTMLViewFrame::PrintDialogRunner.set([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 2);
        return true;
    });
    frame.SetPrintOrientation(QPageLayout::Landscape);
    EXPECT_TRUE(frame.Print(true));
    THTMLViewFrame::PrintDialogRunner.set([](QPrinter&) { return false; });
    EXPECT_FALSE(frame.Print(true));
    THTMLViewFrame::PrintDialogRunner.set({});

    EXPECT_THROW(frame.SaveAsPDF(dir.file(QStringLiteral("no/such/folder/x.pdf")), QString()), Exception);

    if (!qztest::haveJudge("pdfinfo") || !qztest::haveJudge("pdftotext"))
        return;
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Vantrel - staff.rep")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:.*\\(A4\\)"))))
        << info.toStdString();
    auto page = [&](const QString& f, int n) {
        return runTool(QStringLiteral("pdftotext"),
                       {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"), QString::number(n), f,
                        QStringLiteral("-")});
    };
    EXPECT_TRUE(page(pdf, 1).contains(u"First page title"));
    EXPECT_FALSE(page(pdf, 1).contains(u"Second page title"));
    EXPECT_TRUE(page(pdf, 2).contains(u"Second page title"));

    const QString printedInfo = runTool(QStringLiteral("pdfinfo"), {printed});
    EXPECT_TRUE(printedInfo.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b")))) << printedInfo.toStdString();
    EXPECT_TRUE(page(printed, 1).contains(u"Second page title"));
    // Landscape: wider than high.
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(printedInfo);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// A long result goes to the PDF page by page from its file: every row once,
// in order, on consecutive numbered pages; a row that a page break splits
// keeps both halves.
TEST_F(HTMLViewFrameTest, PdfOfALongResultFromItsFileHasEveryRowOnceInOrder)
{
    if (!qztest::haveJudge("pdftotext") || !qztest::haveJudge("pdfinfo"))
        return;
    // Rows of one line and, every seventh, of several, so that page breaks
    // fall inside rows too.
    const int rows = 900;
    const QByteArray html = resultDocumentOf(
        rows,
        [](int r) {
            return " <TR><TD>Row " + QByteArray::number(r) + "</TD><TD>" +
                   (r % 7 == 0 ? "tall<BR>cell<BR>of<BR>five<BR>lines" : "") + "</TD></TR>\r\n";
        },
        "<P>After the table</P>\r\n");
    const QString file = dir.write(QStringLiteral("long.html"), html);

    THTMLViewFrame streamed;
    streamed.Init();
    const QStringList pages = pdfPagesOf(streamed, file, QStringLiteral("streamed.pdf"));
    ASSERT_GT(pages.size(), 10);
    // pdftotext puts the cells of a row on one line or on lines of their own.
    const QRegularExpression rowStart(QStringLiteral("^Row (\\d+)\\b"));
    const QRegularExpression lastLine(QStringLiteral("\\blines\\b"));
    int expected = 1;
    int tall = 0;
    for (int p = 0; p < pages.size(); ++p) {
        const QString& page = pages[p];
        for (const QString& line : page.split(u'\n')) {
            if (const auto m = rowStart.match(line); m.hasMatch()) {
                ASSERT_EQ(m.captured(1).toInt(), expected) << "page " << p + 1;
                ++expected;
            }
            tall += int(line.count(lastLine));
        }
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("(^|\n)%1\n").arg(p + 1)))) << "page " << p + 1;
    }
    EXPECT_EQ(expected, rows + 1);
    EXPECT_EQ(tall, rows / 7);
    EXPECT_TRUE(pages.last().contains(u"After the table"));
    const QString info = runTool(QStringLiteral("pdfinfo"), {dir.file(QStringLiteral("streamed.pdf"))});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Result")))) << info.toStdString();
}

// Rows all of one height can make every page break fall inside a row. The
// PDF then still takes the document in a few pages at a time, and prints
// each row once: where no break is clean, the row a break would split
// begins the next page.
TEST_F(HTMLViewFrameTest, RowsThatEveryPageBreakSplitsArePrintedOnceInOrder)
{
    if (!qztest::haveJudge("pdftotext"))
        return;
    // Rows of six lines: on A4 no page break of this document falls
    // between two rows.
    const int rows = 1500;
    const QByteArray html = resultDocumentOf(rows, [](int r) {
        return " <TR><TD>Row " + QByteArray::number(r) + "<BR>line<BR>line<BR>line<BR>line<BR>end " +
               QByteArray::number(r) + "</TD></TR>\r\n";
    });
    const QString file = dir.write(QStringLiteral("uniform.html"), html);
    THTMLViewFrame frame;
    frame.Init();
    const QStringList pages = pdfPagesOf(frame, file, QStringLiteral("uniform.pdf"));
    ASSERT_GT(pages.size(), 100);
    EXPECT_LT(frame.PagesHeldAtMost(), pages.size() / 2);
    const QRegularExpression mark(QStringLiteral("^(Row|end) (\\d+)$"));
    int begun = 0, ended = 0;
    for (int p = 0; p < pages.size(); ++p) {
        for (const QString& line : pages[p].split(u'\n')) {
            const auto m = mark.match(line);
            if (!m.hasMatch())
                continue;
            if (m.captured(1) == u"Row") {
                ASSERT_EQ(m.captured(2).toInt(), begun + 1) << "page " << p + 1;
                ASSERT_EQ(ended, begun) << "page " << p + 1;
                ++begun;
            } else {
                ASSERT_EQ(m.captured(2).toInt(), begun) << "page " << p + 1;
                ++ended;
            }
        }
    }
    EXPECT_EQ(begun, rows);
    EXPECT_EQ(ended, rows);
}

// A PDF or print of a long result is laid out and painted on a thread of
// its own: the window's thread only hears how many pages are done (from 0,
// rising, to the last page) and can stop it, and a stopped PDF leaves no
// file. The paper document never holds the whole result, also when the
// view holds it whole.
TEST_F(HTMLViewFrameTest, APdfOrPrintOfALongResultIsMadeOutsideTheWindowsThread)
{
    ASSERT_TRUE(qztest::haveJudge("pdfinfo"));
    const QString file = dir.write(QStringLiteral("long.html"), resultDocument(2000));
    THTMLViewFrame frame;
    frame.Init();
    frame.LoadFile(file);
    waitForLoad(frame);
    ASSERT_FALSE(frame.IsWindowed());
    const QString pdf = dir.file(QStringLiteral("long.pdf"));
    const QString printed = dir.file(QStringLiteral("printed.pdf"));
    const struct {
        const char* what;
        QString file;
        std::function<bool()> make;
    } outputs[] = {
        {"Save as PDF", pdf, [&] { return frame.SaveAsPDF(pdf, QString()); }},
        {"Print", printed,
         [&] {
             QPrinter printer(QPrinter::HighResolution);
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(printed);
             frame.PrintPages(printer, 1, 9999);
             return !frame.OutputCancelled();
         }},
    };
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.what);
        std::vector<int> told;
        bool onWindowThread = true;
        frame.OnOutputProgress = [&](int pages) {
            told.push_back(pages);
            onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
            return true;
        };
        ASSERT_TRUE(output.make());
        frame.OnOutputProgress = {};
        EXPECT_NE(frame.OutputThread(), std::thread::id());
        EXPECT_NE(frame.OutputThread(), std::this_thread::get_id());
        EXPECT_TRUE(onWindowThread);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.front(), 0);
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        const QString info = runTool(QStringLiteral("pdfinfo"), {output.file});
        const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
        EXPECT_GT(pages.captured(1).toInt(), 40);
        EXPECT_EQ(told.back(), pages.captured(1).toInt());
        // Rows of one height may leave no clean page break for a while: the
        // pages held then grow until one is found, 40 pages and the few
        // ahead at most, never the whole.
        EXPECT_LE(frame.PagesHeldAtMost(), 44);
        EXPECT_LT(frame.PagesHeldAtMost(), pages.captured(1).toInt());
    }

    // Stopped on the way: nothing under the target's name nor beside it.
    const QString stopped = dir.file(QStringLiteral("stopped.pdf"));
    frame.OnOutputProgress = [](int pages) { return pages < 2; };
    EXPECT_FALSE(frame.SaveAsPDF(stopped, QString()));
    frame.OnOutputProgress = {};
    EXPECT_TRUE(frame.OutputCancelled());
    EXPECT_FALSE(QFileInfo::exists(stopped));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("long.html"), QStringLiteral("long.pdf"), QStringLiteral("printed.pdf")}));
}

// What fails where the pages are made is raised where they were asked for.
TEST_F(HTMLViewFrameTest, AFailureOfAPaperJobIsRaisedInTheCallersThread)
{
    htmlpaper::TFileRequest request;
    request.fileName = dir.write(QStringLiteral("short.html"), resultDocument(3));
    htmlpaper::TFileJob job(request, [](const htmlpaper::TFileJob::TPrintOn&) { throw Exception(QStringLiteral("no device")); });
    while (!job.waitFor(1000)) {
    }
    EXPECT_THROW(job.rethrowFailure(), Exception);
    EXPECT_EQ(job.pages(), 0);
}

// A table that runs over a page break keeps its background inside the
// text area of each page: the margins stay paper, in the PDF as in print.
TEST_F(HTMLViewFrameTest, ATableOverAPageBreakLeavesTheMarginsBlank)
{
    ASSERT_TRUE(qztest::haveJudge("pdftoppm"));
    QByteArray html = "<HTML><BODY><TABLE WIDTH=\"100%\" BGCOLOR=\"#0000ff\" CELLSPACING=\"2\">";
    for (int i = 0; i < 150; ++i)
        html += "<TR><TD BGCOLOR=\"#ffffff\">row " + QByteArray::number(i) + "</TD></TR>";
    html += "</TABLE></BODY></HTML>";
    THTMLViewFrame frame;
    frame.Init();
    frame.LoadFile(dir.write(QStringLiteral("long.html"), html));
    const QString pdf = dir.file(QStringLiteral("long.pdf"));
    ASSERT_TRUE(frame.SaveAsPDF(pdf, QString()));
    // 36 dpi: an A4 page of 298 x 421 pixels with margins of 28 pixels.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("36"), QStringLiteral("-f"), QStringLiteral("1"),
                                         QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-png"), pdf,
                                         dir.file(QStringLiteral("page"))});
    for (const char* name : {"page-1.png", "page-2.png"}) {
        SCOPED_TRACE(name);
        const QImage page(dir.file(QString::fromLatin1(name)));
        ASSERT_FALSE(page.isNull());
        int blue = 0, blueInMargins = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                if (c.blue() < 200 || c.red() > 100)
                    continue;
                ++blue;
                const bool margin = y < 24 || y >= page.height() - 24 || x < 24 || x >= page.width() - 24;
                blueInMargins += margin ? 1 : 0;
            }
        EXPECT_GT(blue, 1000);
        EXPECT_EQ(blueInMargins, 0);
    }
}

TEST_F(HTMLViewFrameTest, ContextMenuFollowsTheDocumentAndViewSourceShowsTheFileReadOnly)
{
    THTMLViewFrame frame;
    frame.Init();
    frame.HTMLPopupMenuPopup();
    EXPECT_FALSE(frame.HTMLPrintMenu->isEnabled());
    EXPECT_FALSE(frame.HTMLViewMenu->isEnabled());
    const QByteArray source = "<html><body><p>caf\xc3\xa9 &amp; source</p></body></html>";
    frame.LoadFile(dir.write(QStringLiteral("src.html"), source));
    frame.HTMLPopupMenuPopup();
    EXPECT_TRUE(frame.HTMLPrintMenu->isEnabled());
    EXPECT_TRUE(frame.HTMLFindMenu->isEnabled());
    EXPECT_FALSE(frame.HTMLCopyMenu->isEnabled());
    frame.FrameViewer->selectAll();
    frame.HTMLPopupMenuPopup();
    EXPECT_TRUE(frame.HTMLCopyMenu->isEnabled());

    QString shown;
    bool readOnly = false;
    ScopedTextEditFormRunner runner([&](TTextEditForm& form) {
        shown = form.Editor->text();
        readOnly = form.Editor->isReadOnly();
        return plat::mrOk;
    });
    frame.HTMLViewMenuClick();
    EXPECT_EQ(shown, QString::fromUtf8(source));
    EXPECT_TRUE(readOnly);
}

namespace {

// A report of tables as wide as the page, styled as the demo report is:
// padded cells in a proportional font, a title table and a tabular table.
QByteArray fullWidthReport(int rows, const QByteArray& extraBody = QByteArray())
{
    QByteArray html = "<HTML>\r\n<HEAD>\r\n<STYLE type=\"text/css\">\r\n"
                      " table.tabular_\r\n {\r\n  Border-style: None;\r\n  Width: 100%;\r\n }\r\n"
                      " table.title_, td.title_\r\n {\r\n  Font-size: 16pt;\r\n  Width: 100%;\r\n }\r\n"
                      " td\r\n {\r\n  Padding: 3px;\r\n  Font-family: \"Liberation Sans\", Arial;\r\n  Font-size: 9pt;\r\n }\r\n"
                      " th\r\n {\r\n  Padding: 4px;\r\n  Font-family: \"Liberation Sans\", Arial;\r\n  Font-size: 9pt;\r\n"
                      "  Font-weight: Bold;\r\n }\r\n"
                      "</STYLE>\r\n</HEAD>\r\n\r\n<BODY bgColor=#FFFFFF leftmargin=0 topmargin=0>\r\n"
                      "<TABLE class=\"title_\">\r\n <TR>\r\n  <TD class=\"title_\" align=\"center\">Employees by department</TD>\r\n"
                      " </TR>\r\n</TABLE>\r\n"
                      + extraBody + "<TABLE class=\"tabular_\">\r\n <TR>\r\n  <TH>Department</TH>\r\n  <TH>Employee</TH>\r\n"
                      "  <TH>Job</TH>\r\n  <TH align=\"center\">Hired</TH>\r\n  <TH align=\"right\">Salary</TH>\r\n </TR>\r\n";
    const char* jobs[] = {"Developer", "Development Manager", "Senior Developer", "Tester"};
    for (int r = 0; r < rows; ++r)
        html += " <TR>\r\n  <TD>Development</TD>\r\n  <TD>Nowak, \xC5\x81ukasz " + QByteArray::number(r) + "</TD>\r\n  <TD>"
                + jobs[r % 4] + "</TD>\r\n  <TD align=\"center\">5/5/2014</TD>\r\n  <TD align=\"right\">6,"
                + QByteArray::number(100 + 7 * r) + ".00</TD>\r\n </TR>\r\n";
    html += "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
    return html;
}

} // namespace

TEST_F(HTMLViewFrameTest, FullWidthTablesShowNoHorizontalScrollBarButWideOnesScroll)
{
    THTMLViewFrame frame;
    frame.Init();
    frame.show();
    QScrollBar* bar = frame.FrameViewer->horizontalScrollBar();
    // The view lays a long document out lazily after a resize; the bars are
    // judged on the whole layout.
    auto resize = [&](int width) {
        frame.resize(width, 400);
        QApplication::processEvents();
        frame.FrameViewer->document()->documentLayout()->documentSize();
        QApplication::processEvents();
    };
    // Short and long (the long one loads in parts): at no width does a page
    // of full-width tables scroll sideways.
    for (int rows : {12, 400}) {
        frame.ClearLocation();
        frame.LoadFile(dir.write(QStringLiteral("full.html"), fullWidthReport(rows)));
        waitForLoad(frame);
        for (int width = 480; width <= 1400; width += 41) {
            resize(width);
            EXPECT_FALSE(bar->isVisible()) << rows << " rows at width " << width << ": the bar scrolls " << bar->maximum()
                                           << " pixels";
        }
    }
    // A table wider than the view still scrolls.
    frame.ClearLocation();
    frame.LoadFile(dir.write(QStringLiteral("wide.html"),
                             fullWidthReport(12, "<TABLE width=\"2400\"><TR><TD>wide</TD><TD>last</TD></TR></TABLE>\r\n")));
    resize(800);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GT(bar->maximum(), 1400);
    // Back to a page that fits: the bar goes again.
    frame.ClearLocation();
    frame.LoadFile(dir.file(QStringLiteral("full.html")));
    waitForLoad(frame);
    resize(801);
    EXPECT_FALSE(bar->isVisible());
}


namespace {

// A link at the top to a bookmark in the ninth column of a table far wider
// than the view, in row anchorRow of rows.
QByteArray bookmarkDocument(int rows, int anchorRow)
{
    QByteArray html = "<HTML><BODY leftmargin=0 topmargin=0>\r\n<P><A href=\"#target\">Go to the bookmark</A></P>\r\n"
                      "<TABLE width=\"2400\">\r\n";
    for (int r = 1; r <= rows; ++r) {
        html += " <TR>\r\n";
        for (int c = 0; c < 10; ++c) {
            const QByteArray text = "Row " + QByteArray::number(r) + " col " + QByteArray::number(c);
            html += "  <TD>" + (r == anchorRow && c == 8 ? "<A name=\"target\">" + text + "</A>" : text) + "</TD>\r\n";
        }
        html += " </TR>\r\n";
    }
    return html + "</TABLE>\r\n</BODY></HTML>\r\n";
}

// The bookmark is in the view, on its first lines.
::testing::AssertionResult bookmarkInView(THTMLViewFrame& frame)
{
    THTMLViewer* viewer = frame.FrameViewer;
    const int position = viewer->BookmarkPosition(QStringLiteral("target"));
    if (position < 0)
        return ::testing::AssertionFailure() << "the document has no bookmark";
    QTextCursor cursor(viewer->document());
    cursor.setPosition(position);
    const QRect at = viewer->cursorRect(cursor);
    const QRect view = viewer->viewport()->rect();
    if (at.left() < 0 || at.left() + 40 > view.width() || at.top() < 0 || at.top() > view.height() / 3)
        return ::testing::AssertionFailure() << "the bookmark is at " << at.left() << "," << at.top() << " of a view of "
                                             << view.width() << "x" << view.height();
    return ::testing::AssertionSuccess();
}

void clickLink(THTMLViewFrame& frame)
{
    THTMLViewer* viewer = frame.FrameViewer;
    QTextCursor cursor = viewer->document()->find(QStringLiteral("Go to the bookmark"));
    ASSERT_FALSE(cursor.isNull());
    cursor.setPosition(cursor.selectionStart() + 3);
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, viewer->cursorRect(cursor).center());
}

} // namespace

TEST_F(HTMLViewFrameTest, BookmarksAreBroughtIntoViewByLinksAndByTheLoadAnchor)
{
    THTMLViewFrame frame;
    frame.Init();
    frame.resize(700, 300);
    frame.show();

    // A link of the page: the bookmark's row goes to the top and its column
    // into view.
    const QString small = dir.write(QStringLiteral("small.html"), bookmarkDocument(80, 60));
    frame.LoadFile(small);
    clickLink(frame);
    EXPECT_TRUE(bookmarkInView(frame)) << "clicked";
    // Back at the top left, the same page asked for with the anchor.
    frame.FrameViewer->verticalScrollBar()->setValue(0);
    frame.FrameViewer->horizontalScrollBar()->setValue(0);
    frame.LoadFile(small, QStringLiteral("target"));
    EXPECT_TRUE(bookmarkInView(frame)) << "the same file with the anchor";

    // In a long page the bookmark may be in a part still to come: a click
    // before it arrives moves the view once it is there.
    const QString large = dir.write(QStringLiteral("large.html"), bookmarkDocument(900, 850));
    frame.LoadFile(large);
    ASSERT_TRUE(frame.IsLoading());
    clickLink(frame);
    waitForLoad(frame);
    EXPECT_TRUE(bookmarkInView(frame)) << "clicked while loading";

    // A view shown after the load moves when it appears.
    THTMLViewFrame hidden;
    hidden.Init();
    hidden.resize(700, 300);
    hidden.LoadFile(small, QStringLiteral("target"));
    hidden.show();
    QApplication::processEvents();
    EXPECT_TRUE(bookmarkInView(hidden)) << "shown later";
}

namespace {

// The number of the row whose text is at the top of the view.
int rowAtTop(THTMLViewFrame& frame)
{
    static const QRegularExpression row(QStringLiteral("Row (\\d+) col"));
    THTMLViewer* viewer = frame.FrameViewer;
    for (int y = 2; y < viewer->viewport()->height(); y += 4) {
        const auto m = row.match(viewer->cursorForPosition(QPoint(40, y)).block().text());
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    return -1;
}

// The text is in the document and on the screen.
::testing::AssertionResult inView(THTMLViewFrame& frame, const QString& text)
{
    THTMLViewer* viewer = frame.FrameViewer;
    const QTextCursor found = viewer->document()->find(text);
    if (found.isNull())
        return ::testing::AssertionFailure() << text.toStdString() << " is not held";
    const QRect at = viewer->cursorRect(found);
    if (!viewer->viewport()->rect().intersects(at))
        return ::testing::AssertionFailure() << text.toStdString() << " is held at " << at.top() << ", out of view";
    return ::testing::AssertionSuccess();
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

TEST_F(HTMLViewFrameTest, ALongDocumentIsHeldAWindowAtATimeUnderAScrollBarOverTheWhole)
{
    const int rows = 4000;
    const QString file = dir.write(QStringLiteral("long.html"), resultDocument(rows));
    THTMLViewFrame frame;
    frame.resize(900, 400);
    frame.show();
    frame.Init();
    frame.LoadFile(file);
    // Ctrl+End at once, as the document comes in: its end is shown once
    // it is known.
    QTest::keyClick(frame.FrameViewer, Qt::Key_End, Qt::ControlModifier);
    waitForLoad(frame);
    ASSERT_TRUE(frame.IsWindowed());
    EXPECT_TRUE(inView(frame, QStringLiteral("Row %1 col 9").arg(rows)));
    const int parts = frame.PartCount();
    EXPECT_EQ(parts, 1 + (rows - 120 + 149) / 150);
    EXPECT_LE(frame.HeldParts(), THTMLViewFrame::kWindowParts);
    EXPECT_TRUE(frame.PositionBar->isVisible());
    // At the end, the start is no longer held.
    EXPECT_FALSE(plainText(frame).contains(QStringLiteral("Row 1 col 0")));

    // Ctrl+End shows the last row, and the bar is at its end; Ctrl+Home
    // the first.
    QTest::keyClick(frame.FrameViewer, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(inView(frame, QStringLiteral("Row %1 col 9").arg(rows)));
    EXPECT_EQ(frame.PositionBar->value(), frame.PositionBar->maximum());
    EXPECT_LE(frame.HeldParts(), THTMLViewFrame::kWindowParts);
    QTest::keyClick(frame.FrameViewer, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(inView(frame, QStringLiteral("Row 1 col 0")));
    EXPECT_EQ(frame.PositionBar->value(), 0);

    // The thumb in the middle shows the rows about the middle.
    frame.PositionBar->setValue(frame.PositionBar->maximum() / 2);
    settle();
    const int middle = rowAtTop(frame);
    EXPECT_GT(middle, rows * 3 / 10);
    EXPECT_LT(middle, rows * 7 / 10);

    // Page by page down over the parts the window held and back up: every
    // row comes in its turn, and the window never grows.
    QTest::keyClick(frame.FrameViewer, Qt::Key_Home, Qt::ControlModifier);
    int last = rowAtTop(frame);
    ASSERT_EQ(last, 1);
    const int target = 150 * (THTMLViewFrame::kWindowParts + 2);
    for (int step = 0; step < 2000 && last < target; ++step) {
        QTest::keyClick(frame.FrameViewer, Qt::Key_PageDown);
        settle();
        const int top = rowAtTop(frame);
        ASSERT_GE(top, last) << "step " << step;
        ASSERT_LE(top - last, 40) << "rows were passed over at step " << step;
        last = top;
        ASSERT_LE(frame.HeldParts(), THTMLViewFrame::kWindowParts);
    }
    EXPECT_GE(last, target);
    EXPECT_GT(frame.FirstHeldPart(), 0);
    for (int step = 0; step < 2000 && last > 1; ++step) {
        QTest::keyClick(frame.FrameViewer, Qt::Key_PageUp);
        settle();
        const int top = rowAtTop(frame);
        ASSERT_LE(top, last) << "step " << step;
        ASSERT_LE(last - top, 40) << "rows were passed over at step " << step;
        last = top;
    }
    EXPECT_EQ(last, 1);

    // Find reaches a row far beyond the window.
    EXPECT_TRUE(frame.Find(QStringLiteral("Row 3950 col 3"), true));
    EXPECT_EQ(frame.FrameViewer->textCursor().selectedText(), QStringLiteral("Row 3950 col 3"));
    EXPECT_TRUE(inView(frame, QStringLiteral("Row 3950 col 3")));
    EXPECT_FALSE(frame.Find(QStringLiteral("Row 4001 col 3"), true));

    // The PDF has every row once, in order, from the file (rows of a
    // single short cell, which pdftotext gives a line each).
    if (!qztest::haveJudge("pdftotext"))
        return;
    frame.LoadFile(dir.write(QStringLiteral("narrow.html"),
                             resultDocumentOf(rows, [](int r) { return " <TR><TD>Row " + QByteArray::number(r) + "</TD></TR>\r\n"; })));
    waitForLoad(frame);
    ASSERT_TRUE(frame.IsWindowed());
    const QStringList pages = pdfPagesOf(frame, QString(), QStringLiteral("long.pdf"));
    static const QRegularExpression rowLine(QStringLiteral("^Row (\\d+)$"));
    int expected = 1;
    for (const QString& line : pages.join(u'\n').split(u'\n'))
        if (const auto m = rowLine.match(line.trimmed()); m.hasMatch()) {
            ASSERT_EQ(m.captured(1).toInt(), expected);
            ++expected;
        }
    EXPECT_EQ(expected, rows + 1);
}

TEST_F(HTMLViewFrameTest, BookmarksAndSelectAllReachBeyondTheWindowOfALongDocument)
{
    THTMLViewFrame frame;
    frame.Init();
    frame.resize(700, 300);
    frame.show();
    const QString large = dir.write(QStringLiteral("large.html"), bookmarkDocument(3000, 2900));
    frame.LoadFile(large);
    waitForLoad(frame);
    ASSERT_TRUE(frame.IsWindowed());
    ASSERT_FALSE(plainText(frame).contains(QStringLiteral("Row 2900 col 8")));
    clickLink(frame);
    EXPECT_TRUE(bookmarkInView(frame)) << "clicked";
    EXPECT_LE(frame.HeldParts(), THTMLViewFrame::kWindowParts);

    // Back at the top, the page asked for again with the anchor.
    frame.GoToStart();
    frame.FrameViewer->horizontalScrollBar()->setValue(0);
    ASSERT_FALSE(plainText(frame).contains(QStringLiteral("Row 2900 col 8")));
    frame.LoadFile(large, QStringLiteral("target"));
    EXPECT_TRUE(bookmarkInView(frame)) << "the same file with the anchor";

    // Select all and copy take the whole document, not the rows held.
    QApplication::clipboard()->clear();
    QTest::keyClick(frame.FrameViewer, Qt::Key_A, Qt::ControlModifier);
    frame.HTMLCopyMenuClick();
    const QString copied = QApplication::clipboard()->text();
    for (int r : {1, 1500, 3000})
        EXPECT_TRUE(copied.contains(QStringLiteral("Row %1 col 9").arg(r))) << r;
    // A click chooses again: what is copied is what is selected.
    QTest::mouseClick(frame.FrameViewer->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTextCursor some = frame.FrameViewer->textCursor();
    some.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    frame.FrameViewer->setTextCursor(some);
    frame.HTMLCopyMenuClick();
    EXPECT_LT(QApplication::clipboard()->text().size(), 100);
}

namespace {

// The rows of resultDocument the view holds now.
QSet<int> rowsHeld(THTMLViewFrame& frame)
{
    static const QRegularExpression row(QStringLiteral("Row (\\d+) col 9"));
    QSet<int> rows;
    for (auto it = row.globalMatch(plainText(frame)); it.hasNext();)
        rows.insert(it.next().captured(1).toInt());
    return rows;
}

// Counts the changes of a widget's width.
struct TWidthChanges : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->oldSize().width() != resize->size().width())
                ++count;
        }
        return false;
    }
};

} // namespace

TEST_F(HTMLViewFrameTest, EveryStepOfTheWindowOfALongDocumentTakesInOnePartAtMost)
{
    // A part is 150 rows: what the window takes in at one step of the event
    // loop, or one key, stays inside that, so that the window answers
    // whatever the document's length.
    const int rows = 4000;
    const int partRows = 150;
    const QString file = dir.write(QStringLiteral("long.html"), resultDocument(rows));
    THTMLViewFrame frame;
    frame.resize(900, 400);
    frame.show();
    frame.Init();
    frame.LoadFile(file);
    // From the first part on, the view keeps its width: a change of it
    // would lay every part held out again.
    TWidthChanges widths;
    frame.FrameViewer->viewport()->installEventFilter(&widths);

    QSet<int> before = rowsHeld(frame);
    int most = 0;
    std::string where;
    auto step = [&](const char* what) {
        const QSet<int> now = rowsHeld(frame);
        const int brought = int((now - before).size());
        if (brought > most) {
            most = brought;
            where = what;
        }
        before = now;
    };
    for (int pass = 0; pass < 100000 && frame.IsLoading(); ++pass) {
        QApplication::processEvents();
        step("loading");
    }
    ASSERT_FALSE(frame.IsLoading());
    ASSERT_TRUE(frame.IsWindowed());
    EXPECT_EQ(widths.count, 0);

    const struct {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"Ctrl+End", [&] { QTest::keyClick(frame.FrameViewer, Qt::Key_End, Qt::ControlModifier); }},
        {"the thumb in the middle", [&] { frame.PositionBar->setValue(frame.PositionBar->maximum() / 2); }},
        {"Ctrl+Home", [&] { QTest::keyClick(frame.FrameViewer, Qt::Key_Home, Qt::ControlModifier); }},
        {"the thumb at three quarters", [&] { frame.PositionBar->setValue(frame.PositionBar->maximum() * 3 / 4); }},
        {"a page down", [&] { QTest::keyClick(frame.FrameViewer, Qt::Key_PageDown); }},
    };
    for (const auto& s : steps) {
        s.act();
        step(s.what);
        for (int pass = 0; pass < 20; ++pass) {
            QApplication::processEvents();
            step(s.what);
        }
    }
    EXPECT_LE(most, partRows) << "at " << where;
    EXPECT_TRUE(inView(frame, QStringLiteral("Row %1 col 0").arg(rowAtTop(frame))));
    EXPECT_EQ(widths.count, 0);
}

namespace {

// The left edges of the cells of each top-level table's first row in the
// view, the table's first row text with them.
std::vector<std::pair<QString, std::vector<qreal>>> columnEdges(THTMLViewFrame& frame)
{
    QTextDocument* doc = frame.FrameViewer->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    std::vector<std::pair<QString, std::vector<qreal>>> out;
    for (QTextFrame* child : doc->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(child);
        if (!table || table->rows() < 2)
            continue;
        // The first row that is no heading.
        const int row = table->cellAt(0, 0).firstCursorPosition().block().text().startsWith(u"Row") ? 0 : 1;
        std::vector<qreal> edges;
        for (int c = 0; c < table->columns(); ++c)
            edges.push_back(layout->blockBoundingRect(table->cellAt(row, c).firstCursorPosition().block()).left());
        out.emplace_back(table->cellAt(row, 0).firstCursorPosition().block().text(), edges);
    }
    return out;
}

} // namespace

TEST_F(HTMLViewFrameTest, TheFirstPartOfALongTableKeepsTheColumnsOfItsLaterPartsWhenShownAgain)
{
    // Values of the later rows are wider than those of the first part,
    // whose widths every part takes.
    const int rows = 4000;
    const QByteArray html = resultDocumentOf(rows, [](int r) {
        QByteArray row = " <TR>";
        for (int c = 0; c < 10; ++c)
            row += "<TD>" + (c == 0 ? "Row " + QByteArray::number(r) : QByteArray(r > 300 ? "wide wide" : "n"))
                   + "</TD>";
        return row + "</TR>\r\n";
    });
    const QString file = dir.write(QStringLiteral("long.html"), html);
    THTMLViewFrame frame;
    frame.resize(900, 400);
    frame.show();
    frame.Init();
    frame.LoadFile(file);
    waitForLoad(frame);
    ASSERT_TRUE(frame.IsWindowed());
    const auto atLoad = columnEdges(frame);
    ASSERT_GE(atLoad.size(), 2u);
    EXPECT_EQ(atLoad[0].second, atLoad[1].second) << "the first part as loaded";

    // To the end and back to the start: the first part is taken in again.
    QTest::keyClick(frame.FrameViewer, Qt::Key_End, Qt::ControlModifier);
    settle();
    QTest::keyClick(frame.FrameViewer, Qt::Key_Home, Qt::ControlModifier);
    settle();
    ASSERT_EQ(frame.FirstHeldPart(), 0);
    const auto again = columnEdges(frame);
    ASSERT_GE(again.size(), 1u);
    EXPECT_EQ(again[0].first, atLoad[0].first);
    EXPECT_EQ(again[0].second, atLoad[1].second) << "the first part after Ctrl+Home";

    // Scrolled up to from the second part, the first part is put before it.
    frame.PositionBar->setValue(frame.PositionBar->maximum() / 8);
    settle();
    ASSERT_GT(frame.FirstHeldPart(), 0);
    for (int i = 0; i < 400 && frame.FirstHeldPart() > 0; ++i) {
        QTest::keyClick(frame.FrameViewer, Qt::Key_PageUp);
        QApplication::processEvents();
    }
    ASSERT_EQ(frame.FirstHeldPart(), 0);
    const auto scrolled = columnEdges(frame);
    ASSERT_GE(scrolled.size(), 2u);
    EXPECT_EQ(scrolled[0].second, atLoad[1].second) << "the first part scrolled up to";
    EXPECT_EQ(scrolled[0].second, scrolled[1].second) << "the first part beside the second";
}

// The view's document font waits while the document is empty, painted or
// not; the first content or an ask gives it, and the document is then laid
// out as one that had the font from the start.
TEST(HTMLViewerDocumentFont, WaitsForContentOrAskAndLaysOutAsIfGivenAtOnce)
{
    const QString html = QStringLiteral("<p>Some words in the document font</p><table><tr><td>a cell</td></tr></table>");
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(15);
    const struct {
        const char* step;
        std::function<void(QTextBrowser&)> run;
        bool givesFont;
    } steps[] = {
        {"html set", [&](QTextBrowser& v) { v.setHtml(html); }, true},
        {"text appended", [&](QTextBrowser& v) { QTextCursor(v.document()).insertHtml(html); }, true},
        {"asked",
         [](QTextBrowser& v) {
             if (auto* viewer = qobject_cast<THTMLViewer*>(&v))
                 viewer->EnsureDocumentFont();
         },
         true},
        {"painted empty", [](QTextBrowser& v) { v.grab(); }, false},
    };
    for (const auto& t : steps) {
        // The same steps on a view given the font at once.
        QTextBrowser atOnce;
        THTMLViewer viewer;
        atOnce.document()->setDefaultFont(font);
        viewer.SetDocumentFont(font);
        for (QTextBrowser* view : {static_cast<QTextBrowser*>(&atOnce), static_cast<QTextBrowser*>(&viewer)}) {
            // Shown and laid out at its size, but not yet painted.
            view->resize(300, 200);
            view->show();
            EXPECT_EQ(view->document()->defaultFont() == font, view == &atOnce) << t.step;
            t.run(*view);
            // Given by the step itself, before anything that follows it.
            EXPECT_EQ(view->document()->defaultFont() == font, view == &atOnce || t.givesFont) << t.step;
            if (view->document()->isEmpty())
                view->setHtml(html);
            QApplication::processEvents();
        }
        EXPECT_EQ(viewer.document()->defaultFont(), font) << t.step;
        const QSizeF laidOut = atOnce.document()->documentLayout()->documentSize();
        EXPECT_GT(laidOut.height(), 0) << t.step;
        EXPECT_EQ(viewer.document()->documentLayout()->documentSize(), laidOut) << t.step;
        EXPECT_EQ(viewer.grab().toImage(), atOnce.grab().toImage()) << t.step;
    }
    // A document that already holds text takes the font at once.
    THTMLViewer filled;
    filled.setHtml(html);
    filled.SetDocumentFont(font);
    EXPECT_EQ(filled.document()->defaultFont(), font);
}
