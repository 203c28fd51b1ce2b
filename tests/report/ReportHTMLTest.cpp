// The result document of a run, written from queries on the embedded client
// and read back by an HTML5 parser (python3 with html5lib), as a browser
// would build its tables.

#include "EmbeddedDb.h"

#include "DravikCommonHtml.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "ReportCommon.h"
#include "ReportHTML.h"
#include "SubstVars.h"

#include "Judges.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// Prints the tables of a document: per table its class and its rows, per
// cell its tag, class, align and text; also the parse errors and the
// page-break paragraphs.
const char* const kSummaryScript = R"PY(
import json, sys, html5lib
with open(sys.argv[1], 'rb') as f:
    data = f.read()
parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder('etree'), namespaceHTMLElements=False)
doc = parser.parse(data, transport_encoding=sys.argv[2])
errors = [e[1] for e in parser.errors if e[1] not in ('expected-doctype-but-got-start-tag',)]
def text(e):
    return ''.join(e.itertext()).strip(' \r\n\t')
tables = []
for t in doc.iter('table'):
    rows = []
    for tr in t.iter('tr'):
        rows.append([[c.tag, c.get('class', ''), c.get('align', ''), text(c), len(list(c.iter('hr')))]
                     for c in tr if c.tag in ('td', 'th')])
    tables.append({'class': t.get('class', ''), 'rows': rows})
breaks = [p for p in doc.iter('p') if p.get('class') == 'pagebreak_']
style = ''.join(s.text or '' for s in doc.iter('style'))
scripts = len(list(doc.iter('script')))
title = ''.join(t.text or '' for t in doc.iter('title'))
print(json.dumps({'errors': errors, 'tables': tables, 'pagebreaks': len(breaks), 'style': style,
                  'scripts': scripts, 'title': title, 'pre': [text(p) for p in doc.iter('pre')]}))
)PY";

// Holds one td or th as the Python script reports it. The member rules is the number of hr
// elements inside the cell; a ruled cell has no text, so this count is what tells it from an empty
// one.
struct Cell {
    QString tag, cls, align, text;
    int rules = 0;
};
using Rows = std::vector<std::vector<Cell>>;
// The class is kept as the whole attribute text, so tablesOf() finds a table only when its class
// is exactly the name asked for.
struct Table {
    QString cls;
    Rows rows;
};
// Filled by parse() from the script's JSON. A key absent from that JSON leaves its member empty or
// zero, which is why the tests check the tables as well as the empty error list.
struct Summary {
    QStringList errors;
    std::vector<Table> tables;
    int pageBreaks = 0;
    QString style, title;
    QStringList pre;
    int scripts = 0;
};

// The texts of a table's rows, cell by cell ("" for an empty cell).
std::vector<QStringList> texts(const Table& t)
{
    std::vector<QStringList> out;
    for (const auto& row : t.rows) {
        QStringList cells;
        for (const Cell& c : row)
            cells << c.text;
        out.push_back(cells);
    }
    return out;
}

// The pointers lead into s.tables and follow document order. They hold only while that Summary
// lives unchanged, so a test that assigns a new Summary has to ask again.
std::vector<const Table*> tablesOf(const Summary& s, const char* cls)
{
    std::vector<const Table*> out;
    for (const Table& t : s.tables)
        if (t.cls == QLatin1String(cls))
            out.push_back(&t);
    return out;
}

// The script strips only blanks, tabs, CR and LF from cell text, so a no-break space survives.
// That lets the tests tell a null or blanked value (this string) from a cell with nothing in it
// ("").
const QString kNbsp = QString(QChar(0xA0));

class ReportHTMLTest : public qztest::EmbeddedDb {
protected:
    // Runs the base set-up first and stops if that skipped or failed, because the rest needs a
    // database session.
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The global library decides where the report has no rule; each
        // test starts without one.
        savedLibrary_.CopyFrom(StyleLibrary(), false);
        // Has to follow the copy above: the library is shared by the whole process, and
        // savedLibrary_ is what TearDown() puts back.
        StyleLibrary().Clear();
        session_ = connected();
        // Three departments of two, three and one employees. The expected sums come from these
        // rows: 2450 + 5000 = 7450 and 1100 + 3000 + 800.5 = 4900.5. The null salary gives the
        // blank cell, and 800.5 shows whether the scale of 2 is filled up.
        run(*session_, {"create table emp (deptno number(2), ename varchar2(20), sal number(8,2))",
                        "insert into emp values (10, 'CLARK', 2450)",
                        "insert into emp values (10, 'KING', 5000)",
                        "insert into emp values (20, 'ADAMS', 1100)",
                        "insert into emp values (20, 'FORD', 3000)",
                        "insert into emp values (20, 'SMITH', 800.5)",
                        "insert into emp values (30, 'JAMES', null)"});
    }

    // Puts the shared library back so that rules added by one test don't reach tests outside this
    // fixture.
    void TearDown() override { StyleLibrary().CopyFrom(savedLibrary_, false); }

    // Adds a field style that the writer matches to a result column by name. It goes into report_,
    // so it also applies to later write() calls of the same test until FieldStyles is cleared.
    TReportItemStyle* field(const char* name)
    {
        TReportItemStyle* s = report_.AddFieldStyle();
        s->Name = QString::fromUtf8(name);
        return s;
    }

    // Writes the document of a query; its bytes.
    QByteArray write(const QString& sql, const TReportDocumentInfo& given = {})
    {
        // Drives the writer in the order it is used throughout: open, header, one call per record,
        // document end, close. The query is executed before the header because WriteReportHeader()
        // is given it too.
        TOracleQuery query;
        query.SetSession(session_.get());
        query.SetWideSQL(sql);
        query.Execute();
        // A copy, since the caller's info is const and the caption and SQL are filled in here.
        TReportDocumentInfo info = given;
        if (info.Caption.isEmpty())
            info.Caption = QStringLiteral("Vantrel - SCOTT - [New]");
        // Replaces any SQL the caller set. With AddSQL on, this is the text expected in the
        // document's pre element.
        info.SQL = sql;
        // The counter gives every document of a test its own file: doc1.html, then doc2.html, so a
        // second write() never reads back an earlier result.
        const QString file = dir_.path() + QStringLiteral("/doc%1.html").arg(++documents_);
        TReportHTMLWriter writer(report_);
        EXPECT_TRUE(writer.Open(file));
        writer.WriteReportHeader(query, info);
        // A query of no rows passes straight through, and the document still gets its header and
        // its end; the "where 1 = 0" query relies on that.
        while (!query.Eof()) {
            writer.WriteReportRow(query);
            query.Next();
        }
        writer.WriteDocumentEnd();
        // Taken from the writer here because it is local to this call. parse() later needs the
        // encoding, and the page break test needs the page number.
        utf8_ = writer.UTF8Output();
        pages_ = writer.PageNumber();
        // Closed before the file is opened again below, so that the bytes returned are those of
        // the finished document.
        writer.Close();
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // parse() reads this file and not the returned bytes, so it always sees the document of
        // the latest write().
        lastFile_ = file;
        return f.readAll();
    }

    // The document as the parser sees it.
    Summary parse(const QByteArray& bytes)
    {
        // The script opens lastFile_ itself; the bytes are only taken so that parse(write(...))
        // reads naturally and the write is finished first. A call with the bytes of an older
        // document would still parse the newest one.
        Summary s;
        // The encoding is passed as the transport encoding, which the parser puts before the
        // document's own charset declaration. A wrong declaration therefore doesn't show up here;
        // the encoding tests look at the bytes for that.
        const QJsonObject o = qztest::runPythonJudge(
            "html5lib", kSummaryScript, {lastFile_, utf8_ ? QStringLiteral("utf-8") : QStringLiteral("windows-1252")});
        for (const auto e : o[QStringLiteral("errors")].toArray())
            s.errors << e.toString();
        for (const auto t : o[QStringLiteral("tables")].toArray()) {
            Table table;
            table.cls = t.toObject()[QStringLiteral("class")].toString();
            for (const auto r : t.toObject()[QStringLiteral("rows")].toArray()) {
                std::vector<Cell> row;
                for (const auto c : r.toArray()) {
                    const QJsonArray a = c.toArray();
                    // The positions follow the list the script builds per cell: tag, class, align,
                    // text, number of hr elements. A change to that order has to be made in both
                    // places.
                    row.push_back({a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(), a[4].toInt()});
                }
                table.rows.push_back(row);
            }
            s.tables.push_back(table);
        }
        s.pageBreaks = o[QStringLiteral("pagebreaks")].toInt();
        s.style = o[QStringLiteral("style")].toString();
        s.title = o[QStringLiteral("title")].toString();
        s.scripts = o[QStringLiteral("scripts")].toInt();
        for (const auto e : o[QStringLiteral("pre")].toArray())
            s.pre << e.toString();
        (void)bytes;
        return s;
    }

    // True when each LF has a CR before it and the text ends in CRLF: "a\r\nb\r\n" passes,
    // "a\nb\r\n" fails at index 1. The test for i == 0 keeps the look back inside the array. Empty
    // input gives false, and a CR on its own is not looked for.
    static bool crlfOnly(const QByteArray& bytes)
    {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                return false;
        return bytes.endsWith("\r\n");
    }

// A macro because the return has to leave the test body itself, which a helper function couldn't
// do. It ends without a semicolon; the one at the place of use completes the return.
#define REQUIRE_PARSER()                                                                                    \
    if (!qztest::havePythonJudge("html5lib"))                                                                \
    return

    // English settings for the whole fixture, so that decimal points and date texts in the
    // expected cells don't depend on the machine.
    ScopedFormatSettings fs_{TFormatSettings::english()};
    TCSSLibrary savedLibrary_;
    std::unique_ptr<TOracleSession> session_;
    // One report serves all write() calls of a test, so styles and options add up. Tests that loop
    // over cases clear FieldStyles at the start of each round.
    TReport report_;
    QString lastFile_;
    int documents_ = 0;
    // Set by write() and read by parse(), which turns it into the name of the encoding to decode
    // with.
    bool utf8_ = false;
    int pages_ = 0;
};

} // namespace

// Covers the plain table, then the order in which style rules are looked up, by writing again
// after each new rule is added.
TEST_F(ReportHTMLTest, TabularLayoutIsOneTableWithAHeaderRow)
{
    REQUIRE_PARSER();
    report_.Title->Description = QStringLiteral("Staff");
    const QByteArray doc = write(QStringLiteral("select ename, sal from emp order by ename"));
    EXPECT_TRUE(crlfOnly(doc));
    const Summary s = parse(doc);
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(tablesOf(s, "title_").size(), 1u);
    EXPECT_EQ(texts(*tablesOf(s, "title_")[0]), (std::vector<QStringList>{{"Staff"}}));
    const auto tabular = tablesOf(s, "tabular_");
    ASSERT_EQ(tabular.size(), 1u);
    // Headers come from the column names with only the first letter capital. Salaries are filled
    // up to the column's scale of 2, so 800.5 shows as 800.50, and the null salary shows as a
    // no-break space.
    const std::vector<QStringList> expected{{"Ename", "Sal"},     {"ADAMS", "1100.00"}, {"CLARK", "2450.00"},
                                            {"FORD", "3000.00"},  {"JAMES", kNbsp},     {"KING", "5000.00"},
                                            {"SMITH", "800.50"}};
    EXPECT_EQ(texts(*tabular[0]), expected);
    const Rows& rows = tabular[0]->rows;
    EXPECT_EQ(rows[0][0].tag, "th");
    EXPECT_EQ(rows[1][0].align, "left");
    EXPECT_EQ(rows[1][1].align, "right");
    // The built-in rules fill the style block.
    EXPECT_TRUE(s.style.contains(QStringLiteral("Background: #F0F0F0;")));
    // The page break rule is in the style block although this report asks for no page breaks.
    EXPECT_TRUE(s.style.contains(QStringLiteral("page-break-before: always;")));
    EXPECT_EQ(s.title, QStringLiteral("Vantrel - SCOTT - [New]"));

    // The library's default comes before the built-in rule, the report's
    // own rule before both.
    StyleLibrary().Add(QStringLiteral("Default Field Style"))->Lines.Add(QStringLiteral("Color: #123456;"));
    // The library's rule replaces the built-in one as a whole and isn't merged with it: the
    // built-in background is gone from the style block.
    Summary again = parse(write(QStringLiteral("select ename from emp")));
    EXPECT_TRUE(again.style.contains(QStringLiteral("Color: #123456;")));
    EXPECT_FALSE(again.style.contains(QStringLiteral("Background: #F0F0F0;")));
    report_.StyleSheet.Add(QStringLiteral("Mine"))->Lines.Add(QStringLiteral("Color: #654321;"));
    // The rule was added as "Mine", so this also checks that the lookup ignores case and trailing
    // blanks.
    report_.DefaultField->Style = QStringLiteral("mine ");
    again = parse(write(QStringLiteral("select ename from emp")));
    // Matches the start of the td block, to show that the rule landed there and not merely
    // somewhere in the style text. The pattern has bare LFs because an HTML5 parser turns CRLF
    // into LF.
    EXPECT_TRUE(again.style.contains(QStringLiteral(" td\n {\n  Color: #654321;"))) << again.style.toStdString();
}

// Compares whole tables, so the separator, sum and blank rows are checked for place as well as
// content.
TEST_F(ReportHTMLTest, BreakLayoutsBlankRepeatedValuesAndSumPerGroup)
{
    REQUIRE_PARSER();
    struct Case {
        const char* name;
        const char* sql;
        int deptBreak; // field style Break of DEPTNO, -1 for no field styles
        std::vector<QStringList> rows;
    };
    const QString n = kNbsp;
    // In the first case the column named "break" isn't shown and makes the column before it a
    // break. In the second, each group ends with a separator row, its sum and a blank row, and the
    // report with 7450.00 + 4900.50 = 12350.50. The third adds one more blank row and a repeated
    // header before the next group, but none after the last group.
    const Case cases[] = {
        {"marker column",
         "select deptno, 1 \"break\", ename from emp where sal is not null order by deptno, ename",
         -1,
         {{"Deptno", "Ename"},
          {"10", "CLARK"},
          {n, "KING"},
          {"20", "ADAMS"},
          {n, "FORD"},
          {n, "SMITH"}}},
        {"break with sums",
         "select deptno, ename, sal from emp where sal is not null order by deptno, ename",
         2,
         {{"Deptno", "Ename", "Sal"},
          {"10", "CLARK", "2450.00"},
          {n, "KING", "5000.00"},
          {"", "", ""},
          {"", "", "7450.00"},
          {n, n, n},
          {"20", "ADAMS", "1100.00"},
          {n, "FORD", "3000.00"},
          {n, "SMITH", "800.50"},
          {"", "", ""},
          {"", "", "4900.50"},
          {n, n, n},
          {"", "", ""},
          {"", "", "12350.50"}}},
        {"break with header",
         "select deptno, ename, sal from emp where sal is not null order by deptno, ename",
         3,
         {{"Deptno", "Ename", "Sal"},
          {"10", "CLARK", "2450.00"},
          {n, "KING", "5000.00"},
          {"", "", ""},
          {"", "", "7450.00"},
          {n, n, n},
          {n, n, n},
          {"Deptno", "Ename", "Sal"},
          {"20", "ADAMS", "1100.00"},
          {n, "FORD", "3000.00"},
          {n, "SMITH", "800.50"},
          {"", "", ""},
          {"", "", "4900.50"},
          {n, n, n},
          {"", "", ""},
          {"", "", "12350.50"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The styles of the case before would otherwise still apply, and the marker case has to
        // run without any.
        report_.FieldStyles.clear();
        if (c.deptBreak >= 0) {
            field("DEPTNO")->Break = c.deptBreak;
            // An empty style, but a needed one: a column without a field style takes over the
            // break of the column before it, so ENAME would become part of DEPTNO's break.
            field("ENAME");
            field("SAL")->Function = 3;
        }
        const Summary s = parse(write(QString::fromUtf8(c.sql)));
        EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(QLatin1Char(',')).toStdString();
        const auto tabular = tablesOf(s, "tabular_");
        ASSERT_EQ(tabular.size(), 1u);
        EXPECT_EQ(texts(*tabular[0]), c.rows);
        // Row 3 is the separator of the first group: row 0 is the header, rows 1 and 2 are the two
        // employees of department 10.
        if (c.deptBreak >= 0) {
            // The separator row rules only the summed column.
            EXPECT_EQ(tabular[0]->rows[3][1].rules, 0);
            EXPECT_EQ(tabular[0]->rows[3][2].rules, 1);
        }
    }
}

// Each change of the master column starts a new form table followed by its own detail table. The
// second half switches the same report to form layout.
TEST_F(ReportHTMLTest, MasterDetailAndFormLayoutWriteAFormTablePerBlock)
{
    REQUIRE_PARSER();
    field("DEPTNO")->Break = brMasterDetail;
    // Gives ENAME a style without a break, so that it stays a detail column and doesn't follow
    // DEPTNO into the form table.
    field("ENAME");
    Summary s = parse(write(QStringLiteral("select deptno, ename from emp where deptno < 30 order by deptno, ename")));
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(QLatin1Char(',')).toStdString();
    auto forms = tablesOf(s, "form_");
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(texts(*forms[0]), (std::vector<QStringList>{{"Deptno", "10"}}));
    EXPECT_EQ(forms[0]->rows[0][0].align, "right");
    EXPECT_EQ(forms[0]->rows[0][1].align, "left");
    EXPECT_EQ(texts(*forms[1]), (std::vector<QStringList>{{"Deptno", "20"}}));
    auto tabular = tablesOf(s, "tabular_");
    ASSERT_EQ(tabular.size(), 2u);
    EXPECT_EQ(texts(*tabular[0]), (std::vector<QStringList>{{"Ename"}, {"CLARK"}, {"KING"}}));
    EXPECT_EQ(texts(*tabular[1]), (std::vector<QStringList>{{"Ename"}, {"ADAMS"}, {"FORD"}, {"SMITH"}}));

    // Form layout: every record its own table, also one equal to the
    // record before it.
    report_.FieldStyles.clear();
    // The master-detail style has to be cleared first, so that the layout seen below comes from
    // FormLayout alone.
    report_.FormLayout = true;
    // Makes two identical records for department 30. A writer that compared records here, as the
    // break layouts do, would drop or blank the second one.
    run(*session_, {"insert into emp values (30, 'JAMES', null)"});
    s = parse(write(QStringLiteral("select ename, deptno from emp where deptno = 30")));
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(QLatin1Char(',')).toStdString();
    // Asked for again because s was assigned a new document and the old pointers led into the
    // former one.
    forms = tablesOf(s, "form_");
    ASSERT_EQ(forms.size(), 2u);
    for (const Table* t : forms)
        EXPECT_EQ(texts(*t), (std::vector<QStringList>{{"Ename", "JAMES"}, {"Deptno", "30"}}));
    EXPECT_TRUE(tablesOf(s, "tabular_").empty());
}

// The reference &page in the title is resolved anew for each page, which makes the page count
// visible in the title tables.
TEST_F(ReportHTMLTest, PageBreaksRepeatTheTitleWithTheNextPageNumber)
{
    REQUIRE_PARSER();
    report_.Title->Description = QStringLiteral("Page &page");
    report_.PageBreak = 4;
    const Summary s = parse(write(QStringLiteral("select ename from emp order by ename")));
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(QLatin1Char(',')).toStdString();
    // The title's row, the header row and each record count one line: a
    // page of 4 lines holds two records.
    EXPECT_EQ(s.pageBreaks, 2);
    EXPECT_EQ(pages_, 3);
    std::vector<QStringList> titles;
    for (const Table* t : tablesOf(s, "title_"))
        titles.push_back(texts(*t)[0]);
    // Six employees at two per page fill three pages, with two breaks between them.
    EXPECT_EQ(titles, (std::vector<QStringList>{{"Page 1"}, {"Page 2"}, {"Page 3"}}));
    const auto tabular = tablesOf(s, "tabular_");
    ASSERT_EQ(tabular.size(), 3u);

    // A title that is no valid reference text shows as written, without a
    // box during the run.
    QStringList boxes;
    // Collects any message box instead of showing it, so the test can assert that the list stays
    // empty.
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    });
    report_.Title->Description = QStringLiteral("Sales &< Page &page");
    report_.PageBreak = 0;
    // Goes into its own Summary, so the pointers in tabular, which lead into s, are still good for
    // the two checks at the end.
    const Summary plain = parse(write(QStringLiteral("select ename from emp where 1 = 0")));
    ASSERT_EQ(tablesOf(plain, "title_").size(), 1u);
    EXPECT_EQ(texts(*tablesOf(plain, "title_")[0]), (std::vector<QStringList>{{"Sales &< Page &page"}}));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(texts(*tabular[0]), (std::vector<QStringList>{{"Ename"}, {"ADAMS"}, {"CLARK"}}));
    EXPECT_EQ(texts(*tabular[2]), (std::vector<QStringList>{{"Ename"}, {"KING"}, {"SMITH"}}));
}

// When a query returns the same column name twice, the second one is known as ENAME2, and styles
// are found under that name.
TEST_F(ReportHTMLTest, RepeatedColumnNamesGetTheirOwnStyles)
{
    REQUIRE_PARSER();
    // The description holds markup: the parser reads the header as "Second name", so the B tags
    // were written as tags and not as text.
    field("ENAME2")->Description = QStringLiteral("Second <B>name</B>");
    report_.StyleSheet.Add(QStringLiteral("*4-ENAME2"))->Lines.Add(QStringLiteral("Color: #FF0000;"));
    // This value makes the field use the report rule stored under "*4-ENAME2". The rule comes out
    // under a generated class, custom1, which only the second column's cells carry.
    report_.FieldStyles.back()->Style = QStringLiteral("Custom...");
    const Summary s = parse(write(QStringLiteral("select ename, ename from emp where deptno = 10 order by 1")));
    const auto tabular = tablesOf(s, "tabular_");
    ASSERT_EQ(tabular.size(), 1u);
    EXPECT_EQ(texts(*tabular[0]),
              (std::vector<QStringList>{{"Ename", "Second name"}, {"CLARK", "CLARK"}, {"KING", "KING"}}));
    EXPECT_EQ(tabular[0]->rows[1][0].cls, QString());
    EXPECT_EQ(tabular[0]->rows[1][1].cls, QStringLiteral("custom1"));
    EXPECT_TRUE(s.style.contains(QStringLiteral("td.custom1, th.custom1")));
}

// Puts markup into every text that reaches the document: cell values, style lines, a rule name, a
// variable, the caption, the charset and the SQL. The parser's script count shows whether any of
// it became an element.
TEST_F(ReportHTMLTest, HostileTextStaysText)
{
    REQUIRE_PARSER();
    run(*session_, {"create table t (v varchar2(200))",
                    "insert into t values ('<script>alert(1)</script>')",
                    "insert into t values ('<IMG src=\"javascript:alert(2)\" onerror=\"alert(3)\">')",
                    "insert into t values ('a < b & c > d')"});
    // Style text is filtered line by line: this line is left out because of its markup, while the
    // Font-weight line added to the same rule below is still written.
    report_.StyleSheet.Add(QStringLiteral("red"))->Lines.Add(QStringLiteral("Color: red;</STYLE><SCRIPT>x()</SCRIPT>"));
    report_.StyleSheet.Items(0)->Lines.Add(QStringLiteral("Font-weight: Bold;"));
    report_.StyleSheet.Add(QStringLiteral("x\"><script>"))->Lines.Add(QStringLiteral("Color: blue;"));
    report_.AddSQL = true;
    TSubstVars vars;
    vars.Add(QStringLiteral("who"), QStringLiteral("</TD><script>y()</script>"));
    TReportDocumentInfo info;
    info.Caption = QStringLiteral("Vantrel - [<script>z()</script>]");
    // A charset that isn't a plain name must not reach the document, so the bytes are searched for
    // w() further down.
    info.Charset = QStringLiteral("utf-8\"><script>w()</script>");
    info.Variables = &vars;
    const QByteArray doc = write(QStringLiteral("select v from t where v <> '</PRE><script>'"), info);
    const Summary s = parse(doc);
    // Counts script elements as the parser built them. The word itself may well appear in cells,
    // where it is escaped text.
    EXPECT_EQ(s.scripts, 0) << doc.constData();
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(s.title, QStringLiteral("Vantrel - [<script>z()</script>]"));
    ASSERT_EQ(s.pre.size(), 1);
    EXPECT_EQ(s.pre[0], QStringLiteral("select v from t where v <> '</PRE><script>'"));
    EXPECT_TRUE(s.style.contains(QStringLiteral("Font-weight: Bold;")));
    EXPECT_FALSE(s.style.contains(QStringLiteral("Color: red")));
    EXPECT_FALSE(doc.contains("x\\\"")) << "a rule name that is no class name is left out";
    EXPECT_FALSE(doc.contains("w()"));
    const auto vtable = tablesOf(s, "variables_");
    ASSERT_EQ(vtable.size(), 1u);
    EXPECT_EQ(texts(*vtable[0]), (std::vector<QStringList>{{"who = </TD><script>y()</script>"}}));
    const auto tabular = tablesOf(s, "tabular_");
    ASSERT_EQ(tabular.size(), 1u);
    const auto rows = texts(*tabular[0]);
    // The header row and the three inserted values.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][0], QStringLiteral("<script>alert(1)</script>"));
    EXPECT_EQ(rows[3][0], QStringLiteral("a < b & c > d"));
    // Searched in the bytes, since an attribute wouldn't show in the cell's text: the event
    // handler and the script address of the IMG value must be gone altogether.
    EXPECT_FALSE(doc.contains("onerror")) << doc.constData();
    EXPECT_FALSE(doc.contains("javascript:"));
}

// Works on the bytes and on the writer's own flag, so it needs no parser and runs without
// REQUIRE_PARSER.
TEST_F(ReportHTMLTest, TextOfUTF8ColumnsOrStylesSwitchesTheDocumentToUTF8)
{
    run(*session_, {"create table u (n number(6), s varchar2(20))", "insert into u values (7, 'Ωmega')"});
    struct Case {
        const char* sql;
        const char* description; // of the title style
        bool utf8;
    };
    // A number column leaves the document in the requested code page. A title with a character
    // outside it, or a text column in the query, is enough to switch.
    const Case cases[] = {
        {"select n from u", "Plain", false},
        {"select n from u", "Ωmega", true},
        {"select n, s from u", "Plain", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql + std::string(" / ") + c.description);
        report_.Title->Description = QString::fromUtf8(c.description);
        TReportDocumentInfo info;
        // Asked for in every case, so the UTF-8 cases show that the writer overrides the requested
        // charset in the declaration too.
        info.Charset = QStringLiteral("windows-1252");
        const QByteArray doc = write(QString::fromUtf8(c.sql), info);
        EXPECT_EQ(utf8_, c.utf8);
        EXPECT_EQ(doc.contains("charset=utf-8\">"), c.utf8);
        EXPECT_EQ(doc.contains("charset=windows-1252\">"), !c.utf8);
        if (c.utf8) {
            EXPECT_TRUE(doc.contains("\xCE\xA9mega")) << doc.constData();
        }
    }
}

TEST_F(ReportHTMLTest, SumsKeepEveryDigit)
{
    // Through a double both the values and their sum would end in ...680.
    run(*session_, {"create table big (n number(38))", "insert into big values (123456789012345678)",
                    "insert into big values (1)", "insert into big values (null)"});
    // Without a break column the sum appears once, at the end: 123456789012345678 + 1 =
    // 123456789012345679, the null adding nothing. Doubles of this size lie 16 apart, so they
    // couldn't hold either number.
    field("N")->Function = 2;
    const QByteArray doc = write(QStringLiteral("select n from big order by n"));
    EXPECT_TRUE(doc.contains(">123456789012345678</TD>")) << doc.constData();
    EXPECT_TRUE(doc.contains(">123456789012345679</TD>")) << doc.constData();
}

// Needs no database, hence a plain TEST that sets its own format settings.
TEST(ReportDecimal, AddsAndRoundsExactly)
{
    ScopedFormatSettings fs(TFormatSettings::english());
    struct Case {
        QStringList terms;
        int decimals;
        const char* sum;
    };
    // With -1 the sum keeps the digits it has; otherwise it is rounded or filled to that many
    // decimals. Halves go away from zero, so 1.005 gives 1.01 and -1.005 gives -1.01. A sum of
    // zero has no sign (1.5E3 - 1500 gives 0.0), blanks around a number are accepted, and 20
    // digits plus a carry exceed what 64 bits hold.
    const Case cases[] = {
        {{"0.1", "0.2"}, -1, "0.3"},
        {{"99999999999999999999", "1"}, -1, "100000000000000000000"},
        {{"-5", "3.25"}, -1, "-1.75"},
        {{"1.005"}, 2, "1.01"},
        {{"-1.005"}, 2, "-1.01"},
        {{"0.004"}, 2, "0.00"},
        {{"1.5E3", "-1500"}, 1, "0.0"},
        {{"2.5e-2"}, -1, "0.025"},
        {{" 12 "}, 0, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terms.join(QLatin1Char('+')).toStdString());
        TDecimal sum;
        for (const QString& t : c.terms) {
            TDecimal d;
            ASSERT_TRUE(TDecimal::parse(t, d));
            sum.add(d);
        }
        EXPECT_EQ(sum.toString(c.decimals), QString::fromUtf8(c.sum));
    }
    TDecimal d;
    // Each of these is refused as a whole; "1e999" is well formed but its exponent is out of
    // range.
    for (const char* bad : {"", "abc", "1.2.3", "1e", "--1", "1e999"})
        EXPECT_FALSE(TDecimal::parse(QString::fromUtf8(bad), d)) << bad;
}

TEST_F(ReportHTMLTest, AColumnWithoutFieldStyleKeepsTheBreakOfTheColumnBeforeIt)
{
    REQUIRE_PARSER();
    // Only DEPTNO has a field style; ENAME after it has none.
    field("DEPTNO")->Break = brBreak;
    const Summary s = parse(write(QStringLiteral("select deptno, ename from emp where deptno = 10 order by ename")));
    const auto tabular = tablesOf(s, "tabular_");
    ASSERT_EQ(tabular.size(), 1u);
    // The repeated 10 is blanked, while the second name is shown because it differs from the one
    // above it.
    EXPECT_EQ(texts(*tabular[0]), (std::vector<QStringList>{{"Deptno", "Ename"}, {"10", "CLARK"}, {kNbsp, "KING"}}));
}

// Both columns are written in every case, but only the one with an expected text gets a field
// style and is checked.
TEST_F(ReportHTMLTest, NumbersShowWithTheColumnsScaleOrTheirFormat)
{
    run(*session_, {"create table n (v number(9,2), d date)",
                    "insert into n values (1234.5, to_date('2024-02-29 13:45:00', 'YYYY-MM-DD HH24:MI:SS'))"});
    struct Case {
        const char* format;
        int layoutStyle;
        const char* number;
        const char* date;
    };
    // With no format, layout style 2 fills 1234.5 up to the column's scale and style 1 leaves it
    // as it is. A number format then decides both grouping and decimals. In the date format nn
    // stands for the minutes, and a date without a format follows the English settings.
    const Case cases[] = {
        {"", 2, "1234.50", nullptr},
        {"", 1, "1234.5", nullptr},
        {"9G990D00", 2, "1,234.50", nullptr},
        {"0D0", 2, "1234.5", nullptr},
        {"yyyy-mm-dd hh:nn", 2, nullptr, "2024-02-29 13:45"},
        {"", 2, nullptr, "2/29/2024 1:45:00 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        report_.FieldStyles.clear();
        (c.number ? field("V") : field("D"))->Format = QString::fromUtf8(c.format);
        TReportDocumentInfo info;
        info.NumberLayoutStyle = c.layoutStyle;
        const QByteArray doc = write(QStringLiteral("select v, d from n"), info);
        // The closing tag is part of the pattern, so an expected 1234.5 isn't satisfied by a cell
        // that shows 1234.50.
        const QByteArray expected = QByteArray(">") + (c.number ? c.number : c.date) + "</TD>";
        EXPECT_TRUE(doc.contains(expected)) << doc.constData();
    }
}

// Inserts every case once, then reads each one back by its index, so a new case only needs a line
// in the table.
TEST_F(ReportHTMLTest, CellValuesAreEscapedForTheDocumentsEncoding)
{
    // Text columns make a UTF-8 document.
    struct Case {
        const char* value;
        bool onlyNbsp;
        bool handleTags;
        const char* charset; // the language file's encoding, or none
        const char* cell;    // the bytes between the cell's tags
    };
    // A single blank between words stays a blank, but a leading, trailing or doubled one has to be
    // kept from collapsing: "a  b" becomes "a&nbsp; b", and nine leading blanks become eight
    // &nbsp; and one blank. With onlyNbsp every blank is replaced. An accented letter becomes a
    // reference unless a charset is set, even though the document is UTF-8.
    const Case cases[] = {
        {"plain", false, true, nullptr, "plain"},
        {nullptr, false, true, nullptr, "&nbsp;"},
        {" lead", false, true, nullptr, "&nbsp;lead"},
        {"trail ", false, true, nullptr, "trail&nbsp;"},
        {"a  b", false, true, nullptr, "a&nbsp; b"},
        {"a b", false, true, nullptr, "a b"},
        {"a b", true, true, nullptr, "a&nbsp;b"},
        {"Fish & \"Chips\" <x>", false, true, nullptr, "Fish &amp; &quot;Chips&quot; &lt;x&gt;"},
        {"a < b", false, true, nullptr, "a &lt; b"},
        {"<B>bold</B>", false, true, nullptr, "<B>bold</B>"},
        {"<B>bold</B>", false, false, nullptr, "&lt;B&gt;bold&lt;/B&gt;"},
        {"one\r\ntwo", false, true, nullptr, "one<BR>two"},
        {"tab\there", false, true, nullptr, "tab\there"},
        {"caf\xC3\xA9", false, true, nullptr, "caf&#233;"},
        {"caf\xC3\xA9", false, true, "windows-1252", "caf\xC3\xA9"},
        {"\xC2\xA0\xCE\xA9mega", false, true, nullptr, "\xC2\xA0\xCE\xA9mega"},
        {"smile \xF0\x9F\x98\x80", false, true, nullptr, "smile \xF0\x9F\x98\x80"},
        // Long values: blanks and markup next to every place a run of
        // plain characters may stop.
        {"abcdefg  hijklmnopqrs&tuvwxyz", false, true, nullptr, "abcdefg&nbsp; hijklmnopqrs&amp;tuvwxyz"},
        {"abcdefgh ijklmnopq ", false, true, nullptr, "abcdefgh ijklmnopq&nbsp;"},
        {"         x", false, true, nullptr, "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; x"},
        {"abcdefgh ijklmnopq rs", true, true, nullptr, "abcdefgh&nbsp;ijklmnopq&nbsp;rs"},
        {"abcdefghijklmn\xC3\xA9opqrstuv\"", false, true, nullptr, "abcdefghijklmn&#233;opqrstuv&quot;"},
        {"abcdefghijklmnop ", false, true, nullptr, "abcdefghijklmnop&nbsp;"},
        {"abcdefghijklmnopq\xC3\xA9", false, true, nullptr, "abcdefghijklmnopq&#233;"},
        {"abcdefghijklmnopq\xC3\xA9", false, true, "windows-1252", "abcdefghijklmnopq\xC3\xA9"},
        {"abcdefghijklmnop\xE2\x82\xAC<qrstuvwxyz0123456789>", false, false, nullptr,
         "abcdefghijklmnop\xE2\x82\xAC&lt;qrstuvwxyz0123456789&gt;"},
        // A byte-order mark that opens a value is not shown; one further on
        // is a character of the text.
        {"\xEF\xBB\xBF" "bom", false, true, nullptr, "bom"},
        {"a\xEF\xBB\xBF" "b", false, true, nullptr, "a\xEF\xBB\xBF" "b"},
        // Allowed table tags stay inside the cell: what would close or
        // split the report's own table is text, an open table is closed.
        {"x</TD></TR></TABLE><TABLE><TR><TD>y", false, true, nullptr,
         "x&lt;/TD>&lt;/TR>&lt;/TABLE><TABLE><TR><TD>y</TD></TR></TABLE>"},
        {"<TD>a<TR>b", false, true, nullptr, "&lt;TD>a&lt;TR>b"},
        {"<table><tr><td>in</td></tr></table>", false, true, nullptr, "<table><tr><td>in</td></tr></table>"},
        // Control characters are left out.
        {"bell\x07 esc\x1B end\x01", false, true, nullptr, "bell esc end"},
    };
    run(*session_, {"create table c (k number(3), v varchar2(200))"});
    for (size_t i = 0; i < std::size(cases); ++i) {
        TOracleQuery insert;
        insert.SetSession(session_.get());
        // Values are bound and not pasted into the statement, so quotes, line ends and control
        // characters arrive in the table as written.
        insert.SetWideSQL(QStringLiteral("insert into c values (:k, :v)"));
        insert.DeclareVariable(QStringLiteral("k"), SQLT_INT);
        insert.DeclareVariable(QStringLiteral("v"), SQLT_STR);
        // The key is the index in cases, which the second loop uses to fetch the value again.
        insert.SetVariable(QStringLiteral("k"), Variant(int32_t(i)));
        // The value as written, an opening byte-order mark included.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        insert.SetVariable(QStringLiteral("v"), cases[i].value ? Variant(QString(decode(cases[i].value))) : Variant::Null());
        insert.Execute();
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.cell);
        report_.OnlyNBSP = c.onlyNbsp;
        report_.HandleTags = c.handleTags;
        // The charset is global state. The loop body uses EXPECT and no ASSERT, so a failing case
        // still reaches the ClearHTMLCharset() at its end and doesn't pass its charset on.
        if (c.charset)
            SetHTMLCharset(c.charset);
        else
            ClearHTMLCharset();
        // Alone the cell is written from the value's bytes as fetched; beside
        // a break marker (records compared) from its text.
        for (const char* columns : {"v", "v, null \"break\""}) {
            SCOPED_TRACE(columns);
            const QByteArray doc = write(QStringLiteral("select %1 from c where k = %2").arg(QLatin1String(columns)).arg(i));
            EXPECT_TRUE(utf8_);
            // Includes the indentation, both tags and the line end, so anything extra before or
            // after the expected cell text makes the search fail.
            const QByteArray line = QByteArray("  <TD align=\"left\">") + c.cell + "</TD>\r\n";
            EXPECT_TRUE(doc.contains(line)) << doc.mid(doc.indexOf("<TD"), 200).constData();
        }
        ClearHTMLCharset();
    }
}

// Unlike the cell test above, the query returns no text column, so the writer has to fit the
// characters into a single-byte code page.
TEST_F(ReportHTMLTest, EightBitDocumentsWriteWhatTheCodePageLacksAsReferences)
{
    // Only dates and numbers: the document stays in the code page, and a
    // month name brings the characters.
    run(*session_, {"create table m (d date)", "insert into m values (to_date('2024-02-03', 'YYYY-MM-DD'))"});
    // Shows the date as its month name alone, which comes from the format settings and can thus be
    // any text the test wants.
    field("D")->Format = QStringLiteral("mmmm");
    struct Case {
        const char* month;
        const char* charset;
        const char* cell;
    };
    // In windows-1252 é is byte E9 and the euro sign byte 80, while Ω has none. The third case
    // therefore keeps E9, as é is character 233, but writes the euro sign as &#8364; although it
    // has a byte. Without a charset every character beyond ASCII is a reference.
    const Case cases[] = {
        {"F\xC3\xA9vrier \xE2\x82\xAC", nullptr, "F&#233;vrier &#8364;"},
        {"F\xC3\xA9vrier \xE2\x82\xAC", "windows-1252", "F\xE9vrier \x80"},
        // One character without a byte: every character above 255 of the
        // value becomes a reference.
        {"F\xC3\xA9vrier \xE2\x82\xAC\xCE\xA9", "windows-1252", "F\xE9vrier &#8364;&#937;"},
        {"F\xC3\xA9vrier \xCE\xA9", nullptr, "F&#233;vrier &#937;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        TFormatSettings fs = TFormatSettings::english();
        // The array counts from 0, so index 1 is February, the month of the inserted date.
        fs.LongMonthNames[1] = QString::fromUtf8(c.month);
        // Lies over the fixture's English settings for one round of the loop and gives them back
        // at its end.
        ScopedFormatSettings month(fs);
        if (c.charset)
            SetHTMLCharset(c.charset);
        const QByteArray doc = write(QStringLiteral("select d from m"));
        // Cleared right after the write and before the checks, so the global charset is gone
        // whatever they find.
        ClearHTMLCharset();
        EXPECT_FALSE(utf8_);
        const QByteArray line = QByteArray("  <TD align=\"left\">") + c.cell + "</TD>\r\n";
        EXPECT_TRUE(doc.contains(line)) << doc.mid(doc.indexOf("<TD"), 200).constData();
    }
}
