// Export and chart runs of the main window against the embedded client: the
// export menu, ExportToFile by name, headings from field styles, a run
// broken off mid-export, and the columns an export receives.

#include "ReportWindowTestDb.h"

#include "CommonRoutines.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "DravikCommonFiles.h"
#include "DravikForm.h"
#include "Excel2007Exporter.h"
#include "FileExporters.h"
#include "FormatSettings.h"
#include "MemExporter.h"
#include "MessageBoxPresenter.h"
#include "OracleQuery.h"
#include "ReportCommon.h"
#include "ReportExportSink.h"
#include "ReportRun.h"
#include "RowExportUnit.h"
#include "VantrelMainUnit.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {

// Checks exports and chart runs of the report window by comparing the files they write, the boxes
// they show and the row sink they leave in place. The ReportExport fixture logs on, fills table t
// with 250 rows and installs a recording sink; a test then sets the query and starts a run through
// ExportToFile, a menu action or StartChartRun. ExportToFile is examined as soon as it returns,
// while menu and chart runs need waitForEnd first. Exporters derived from the CSV one replace the
// workbook exporter through RegisterExporterFactory, whose registrations outlast a test.
QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened gives a text of its own instead of empty bytes, so a comparison
    // tells an absent file from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class ReportExport : public reporttest::ReportWindowDb {
protected:
    void SetUp() override
    {
        SetDialogMode(TDialogMode::Normal);
        ReportWindowDb::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so it is
        // tested here before form is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        form->SetRowSink(&sink);
        logOn();
        form->Session->ExecSQL(QStringLiteral("create table t (id number(6), name varchar2(20), amount number(10,2))"), false);
        // The single arg call fills all three markers: row 2 gets the name n"2 and the amount 2.5.
        // The quote inside the name makes each file format show how it escapes one.
        for (int i = 1; i <= 250; ++i)
            form->Session->ExecSQL(QStringLiteral("insert into t values (%1, 'n\"%1', %1.5)").arg(i), false);
        form->Session->ExecSQL(QStringLiteral("commit"), false);
    }

    ScopedFormatSettings fs_{TFormatSettings::english()};
    // Declared before presenter_, whose lambda appends to it, so the list is still there until the
    // presenter has been destroyed.
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter_{[this](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
    qztest::TempDir out;
    // Receives the rows of ordinary runs. Tests compare RowSink with its address to see that an
    // export borrowed the place and gave it back.
    TRecordingRowSink sink;
};

// A CSV exporter that presses Break of the window after a few rows, as a
// user would.
class BreakingExporter : public TCSVExporter {
public:
    // Static, because the factory and Clone make new objects that all have to see the same window
    // and the same row. A test that changes the value sets it back to 3.
    static inline int BreakAfter = 3;
    static inline TReportForm* Window = nullptr;
    void WriteRow() override
    {
        // The row goes to the CSV writer before the count is tested, so Break comes after that row
        // has been handed on. The test for equality ties the press to one row count.
        TCSVExporter::WriteRow();
        if (RowCount == BreakAfter && Window)
            Window->BreakBtnClick();
    }
    // The clone has to be of this class too, or an exporter made from a template would lose the
    // Break in WriteRow.
    std::unique_ptr<TRowExporter> Clone() const override { return std::make_unique<BreakingExporter>(); }
};

// A CSV exporter that reads the window's status line at a row, and presses
// Break at another.
class WatchingExporter : public TCSVExporter {
public:
    static inline TReportForm* Window = nullptr;
    // Static so that the texts outlive the exporter that noted them; the test clears the list
    // before its run and reads it afterwards.
    static inline QStringList Seen;
    void WriteRow() override
    {
        TCSVExporter::WriteRow();
        // Both counts lie in the middle of a fetch buffer of 1000 rows, so the status line still
        // shows the last full buffer: 1000 at row 1500 and 2000 at row 2500.
        if (RowCount == 1500 || RowCount == 2500)
            Seen << Window->MessagePanel->text();
        // Break follows the note taken at the same row, so the second text is in the list before
        // the run is stopped.
        if (RowCount == 2500)
            Window->BreakBtnClick();
    }
    std::unique_ptr<TRowExporter> Clone() const override { return std::make_unique<WatchingExporter>(); }
};

} // namespace

TEST_F(ReportExport, ExportToFileWritesTheRunThroughTheNamedExporterAndGivesTheSinkBack)
{
    form->SQLEdit->setText(QStringLiteral("select id, name, amount from t where id <= 2 order by id"));
    struct Case {
        const char* exporter;
        const char* file;
        const char* expected;
    };
    // The quote in n"1 is doubled in CSV, left alone in TSV and written as an entity in XML. CSV
    // and TSV begin with the UTF-8 byte order mark, while the XML file names its encoding in the
    // declaration.
    const Case cases[] = {
        // The embedded database's texts are UTF-8: the files say so.
        {"CSV File", "r.csv", "\xEF\xBB\xBF\"ID\",\"NAME\",\"AMOUNT\"\r\n\"1\",\"n\"\"1\",\"1.50\"\r\n\"2\",\"n\"\"2\",\"2.50\"\r\n"},
        {"tsv file", "r.tsv", "\xEF\xBB\xBFID\tNAME\tAMOUNT\r\n1\tn\"1\t1.50\r\n2\tn\"2\t2.50\r\n"},
        {"XML File", "r.xml",
         "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<ROWDATA>\r\n\r\n<ROW>\r\n  <ID>1</ID>\r\n"
         "  <NAME>n&quot;1</NAME>\r\n  <AMOUNT>1.50</AMOUNT>\r\n</ROW>\r\n\r\n<ROW>\r\n  <ID>2</ID>\r\n"
         "  <NAME>n&quot;2</NAME>\r\n  <AMOUNT>2.50</AMOUNT>\r\n</ROW>\r\n\r\n</ROWDATA>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exporter);
        const QString file = out.file(QString::fromLatin1(c.file));
        // The names are given in differing letter case, and an exporter has to be found for each
        // of them.
        form->ExportToFile(QString::fromLatin1(c.exporter), file);
        // No wait comes before these checks: ExportToFile has to return with the run over, Running
        // and Exporting false and the window's own sink back in place.
        EXPECT_FALSE(form->Running);
        EXPECT_FALSE(form->LastExportFailed);
        EXPECT_EQ(readAll(file), QByteArray(c.expected));
        EXPECT_TRUE(form->MessagePanel->text().startsWith(QStringLiteral("2 rows selected")))
            << form->MessagePanel->text().toStdString();
        EXPECT_EQ(form->RowSink(), &sink);
        EXPECT_FALSE(form->Exporting);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    // The window's own sink saw none of the export runs.
    EXPECT_EQ(sink.Headers, 0);

    // Headings the ANSI code page cannot hold make a Unicode file also
    // when no value is a text.
    form->SQLEdit->setText(QStringLiteral("select id \"Σ id\", amount \"€ Ω\" from t where id = 1"));
    // The export menu test holds the counterpart: a plain ID heading over numbers gives a file
    // without the byte order mark.
    form->ExportToFile(QStringLiteral("CSV File"), out.file(QStringLiteral("greek.csv")));
    EXPECT_EQ(readAll(out.file(QStringLiteral("greek.csv"))),
              QByteArray("\xEF\xBB\xBF\"\xCE\xA3 id\",\"\xE2\x82\xAC \xCE\xA9\"\r\n\"1\",\"1.50\"\r\n"));

    // A name of no exporter does nothing.
    form->ExportToFile(QStringLiteral("PDF File"), out.file(QStringLiteral("r.pdf")));
    // An unknown name leaves LastExportFailed false. That differs from a known name whose factory
    // was taken away, which counts as a failed export.
    EXPECT_FALSE(QFileInfo::exists(out.file(QStringLiteral("r.pdf"))));
    EXPECT_FALSE(form->LastExportFailed);
}

// Two settings reach the exported file from outside the query: a field style, which is matched by
// the unique column name and so changes the second heading alone, and the character set given as a
// parameter.
TEST_F(ReportExport, HeadingsGoByTheUniqueColumnNameAndTheHtmlTableNamesTheCharset)
{
    // The second of two ID columns is ID2, as in the result document.
    auto style = std::make_unique<TReportItemStyle>(form->Report());
    style->Name = QStringLiteral("ID2");
    style->Description = QStringLiteral("Second id");
    // The report takes over the style here and the local pointer is empty afterwards, so name and
    // description are set before the move.
    form->Report()->FieldStyles.push_back(std::move(style));
    form->SQLEdit->setText(QStringLiteral("select id, id from t where id = 1"));
    const QString csv = out.file(QStringLiteral("ids.csv"));
    form->ExportToFile(QStringLiteral("CSV File"), csv);
    ASSERT_FALSE(form->LastExportFailed) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(readAll(csv).startsWith("\"ID\",\"Second id\"\r\n")) << readAll(csv).toStdString();

    // The character set of ENCODING goes into the HTML table's META tag.
    TStringList encoding;
    encoding.Add(QStringLiteral("ENCODING=iso-8859-1"));
    form->ProcessParameters(encoding);
    const QString html = out.file(QStringLiteral("ids.html"));
    form->ExportToFile(QStringLiteral("HTML file"), html);
    // The character set is taken back through a free function, not through the form, so it could
    // reach later tests. It is cleared ahead of the next ASSERT, which may leave the test early.
    UseHTMLCharSet(QString());
    ASSERT_FALSE(form->LastExportFailed) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(readAll(html).contains("<META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"))
        << readAll(html).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReportExport, TheDemoDatabaseExportsEveryRowWithHeadingsFromTheFieldStyles)
{
    qztest::TempDir demo;
    // Set before LogOn, so that the logon to DEMO meets the new value. Being declared after demo,
    // the variable is put back before the folder is removed.
    qztest::ScopedEnv demoDir("QZDB_DEMO_DIR", demo.path().toUtf8());
    form->Session->LogOff();
    form->Session->SetLogonDatabase(QStringLiteral("DEMO"));
    form->Session->LogOn();
    auto style = std::make_unique<TReportItemStyle>(form->Report());
    // The style is named in lower case while the column's heading would be LAST_NAME, so the match
    // has to ignore letter case.
    style->Name = QStringLiteral("last_name");
    style->Description = QStringLiteral("Surname");
    form->Report()->FieldStyles.push_back(std::move(style));
    form->SQLEdit->setText(QStringLiteral("select emp_id, last_name, hire_date from employees order by emp_id"));
    const QString file = out.file(QStringLiteral("staff.csv"));
    form->ExportToFile(QStringLiteral("CSV File"), file);
    ASSERT_FALSE(form->LastExportFailed) << boxes.join(QLatin1Char('\n')).toStdString();

    TOracleQuery q;
    q.SetSession(form->Session);
    q.SetWideSQL(QStringLiteral("select count(*) from employees"));
    q.Execute();
    // The expected number of rows is asked from the database, so the test does not depend on how
    // many employees the demo data holds.
    const int rows = q.FieldAsInteger(0);
    ASSERT_GT(rows, 0);
    const QList<QByteArray> lines = readAll(file).split('\n');
    ASSERT_EQ(lines.size(), rows + 2); // the header, the rows, the empty rest
    // Splitting at the line feed leaves the carriage return at the end of the line and the byte
    // order mark in front of the first one.
    EXPECT_EQ(lines[0], QByteArray("\xEF\xBB\xBF\"EMP_ID\",\"Surname\",\"HIRE_DATE\"\r"));
    EXPECT_TRUE(lines.last().isEmpty());
}

TEST_F(ReportExport, ABreakMidExportLeavesNoFileAndSaysSo)
{
    // Takes the place of the workbook exporter, which the name Excel leads to as well. That it
    // writes CSV does not matter, since no finished file may remain.
    RegisterExporterFactory(QStringLiteral("Excel2007"), [] { return std::unique_ptr<TRowExporter>(new BreakingExporter); });
    BreakingExporter::Window = form.get();
    // One target exists beforehand and the other does not: a broken export may neither create the
    // new file nor change the bytes of the old one.
    const QString existing = out.file(QStringLiteral("old.xlsx"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the old workbook");
    }
    form->SQLEdit->setText(QStringLiteral("select * from t order by id"));
    const QString fresh = out.file(QStringLiteral("new.xlsx"));
    for (const QString& file : {fresh, existing}) {
        SCOPED_TRACE(file.toStdString());
        // Cleared for each target, so that the count of one box belongs to this export.
        boxes.clear();
        form->ExportToFile(QStringLiteral("Excel"), file);
        EXPECT_TRUE(form->LastExportFailed);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("did not complete"))) << boxes[0].toStdString();
        EXPECT_EQ(form->RowSink(), &sink);
    }
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(readAll(existing), QByteArray("the old workbook"));
    // Hidden files are listed too, so a temporary file left beside the target would be noticed.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.xlsx")});

    // An error while the rows are fetched ends the export the same way.
    for (int i = 0; i < 4; ++i)
        form->Session->ExecSQL(QStringLiteral("insert into t select id + (select max(id) from t), name, amount from t"), false);
    // The four inserts each double the table, from 250 rows to 500, 1000, 2000 and 4000. Adding
    // the highest id keeps the ids unique and without gaps.
    form->Session->ExecSQL(QStringLiteral("commit"), false);
    // The conversion fails at a row well past the first fetch.
    form->SQLEdit->setText(QStringLiteral("select id, to_number(case when id < 3000 then '1' else 'x' end) n from t order by id"));
    boxes.clear();
    form->ExportToFile(QStringLiteral("CSV File"), out.file(QStringLiteral("cut.csv")));
    EXPECT_TRUE(form->LastExportFailed);
    EXPECT_FALSE(QFileInfo::exists(out.file(QStringLiteral("cut.csv")))) << readAll(out.file(QStringLiteral("cut.csv"))).count('\n');
    // The boxes are joined first, so the check does not depend on which of them carries the
    // database error and which the export's own message.
    EXPECT_TRUE(boxes.join(QLatin1Char('\n')).contains(QStringLiteral("ORA-01722"))) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.join(QLatin1Char('\n')).contains(QStringLiteral("did not complete")));

    // Without a workbook exporter linked, the export fails rather than doing
    // nothing.
    RegisterExporterFactory(QStringLiteral("Excel2007"), nullptr);
    // With a null factory the name is still known but has nothing to make an exporter from, so
    // LastExportFailed becomes true and no file appears.
    form->ExportToFile(QStringLiteral("Excel2007"), fresh);
    EXPECT_TRUE(form->LastExportFailed);
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST_F(ReportExport, ALargeExportKeepsEveryRowInOrderAndABreakInALaterFetchStillLeavesNoFile)
{
    // Four thousand rows: the run thread hands them over a fetch buffer at a
    // time while it fetches the next.
    for (int i = 0; i < 4; ++i)
        form->Session->ExecSQL(QStringLiteral("insert into t select id + (select max(id) from t), name, amount from t"), false);
    form->Session->ExecSQL(QStringLiteral("commit"), false);
    form->SQLEdit->setText(QStringLiteral("select id, name from t order by id"));
    const QString file = out.file(QStringLiteral("all.csv"));
    form->ExportToFile(QStringLiteral("CSV File"), file);
    ASSERT_FALSE(form->LastExportFailed) << boxes.join(QLatin1Char('\n')).toStdString();
    const QList<QByteArray> lines = readAll(file).split('\n');
    // Besides the 4000 rows there are the header in front and the empty piece behind the last line
    // feed.
    ASSERT_EQ(lines.size(), 4000 + 2);
    // The header is lines[0], so lines[id] is the row with that id.
    for (int id = 1; id <= 4000; ++id) {
        // The doubling copied the names, so they repeat after 250 rows: id 251 gives (251 - 1) %
        // 250 + 1 = 1 and id 500 gives 250. The quote inside the name appears doubled, as CSV
        // writes it.
        const QByteArray expected = "\"" + QByteArray::number(id) + "\",\"n\"\"" + QByteArray::number((id - 1) % 250 + 1) + "\"\r";
        ASSERT_EQ(lines[id], expected) << id;
    }
    EXPECT_TRUE(form->MessagePanel->text().startsWith(QStringLiteral("4000 rows selected")))
        << form->MessagePanel->text().toStdString();

    RegisterExporterFactory(QStringLiteral("Excel2007"), [] { return std::unique_ptr<TRowExporter>(new BreakingExporter); });
    BreakingExporter::Window = form.get();
    // Row 2500 lies in the third buffer of 1000 rows, so Break arrives after two full buffers have
    // been written.
    BreakingExporter::BreakAfter = 2500;
    const QString cut = out.file(QStringLiteral("cut.xlsx"));
    form->ExportToFile(QStringLiteral("Excel"), cut);
    // The row number and the factory are shared by the whole process, so both are put back right
    // after the run and before the checks.
    BreakingExporter::BreakAfter = 3;
    RegisterExporterFactory(QStringLiteral("Excel2007"), nullptr);
    EXPECT_TRUE(form->LastExportFailed);
    EXPECT_FALSE(QFileInfo::exists(cut));
    EXPECT_TRUE(boxes.join(QLatin1Char('\n')).contains(QStringLiteral("did not complete")));
    EXPECT_EQ(form->RowSink(), &sink);
}

// An ordinary run first delivers its rows to the sink, and the expected file is built from them
// cell by cell. The export of the same query then has to give the same bytes.
TEST_F(ReportExport, ACSVFileHoldsTheTextsEachRowShowsWhateverThreadMadeThem)
{
    // Numbers and dates are made into texts apart from the other cells of
    // their rows: a result that mixes them with texts and nulls, over more
    // than one fetch buffer, is the file the row-by-row texts make.
    form->Session->ExecSQL(QStringLiteral("create table m (id number(6), d date, f number(12,2), r number(10,6),"
                                          " big number(30), n varchar2(20), k number(12), a varchar2(40))"),
                           false);
    // The divisors spread the nulls unevenly: f is null at multiples of 3, n at multiples of 4, k
    // at multiples of 5, and a where id leaves 1 when divided by 6. For id 2 this gives f = -2.50,
    // k = 2000 and d = 74.5 days after the start of 1901.
    form->Session->ExecSQL(QStringLiteral("insert into m select id, to_date('1901-01-01', 'YYYY-MM-DD') + id * 37.25,"
                                          " case when mod(id, 3) = 0 then null else id * -1.25 end, id / 7,"
                                          " id * 1000000000000000000, case when mod(id, 4) = 0 then null else"
                                          " 'n\u00E9 \"' || id end, case when mod(id, 5) = 0 then null else id * 1000 end,"
                                          " case mod(id, 6) when 0 then 'said \"' || id || '\" plainly' when 1 then null"
                                          " else 'plain ascii text ' || id end"
                                          " from t"),
                           false);
    for (int i = 0; i < 3; ++i)
        form->Session->ExecSQL(QStringLiteral("insert into m select id + (select max(id) from m), d, f, r, big, n, k, a from m"),
                               false);
    // Three doublings take the 250 rows to 2000, which is two buffers of 1000.
    form->Session->ExecSQL(QStringLiteral("commit"), false);
    // The text column n stands between numbers and d is selected twice, at positions 1 and 7, so
    // texts made out of turn would land in a wrong cell.
    const QString sql = QStringLiteral("select id, d, f, n, r, big, k, d \"D2\", a from m order by id");
    ASSERT_TRUE(execute(sql));
    ASSERT_EQ(sink.Rows.size(), 2000u);
    QByteArray expected = "\xEF\xBB\xBF\"ID\",\"D\",\"F\",\"N\",\"R\",\"BIG\",\"K\",\"D2\",\"A\"\r\n";
    for (const QStringList& row : sink.Rows) {
        // A null becomes an empty pair of quotes, and a quote inside a value is doubled. The
        // replacement works on a copy of the text because the rows are read again further down.
        QStringList quoted;
        for (const QString& text : row)
            quoted << QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        expected += quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    const QString file = out.file(QStringLiteral("mixed.csv"));
    form->ExportToFile(QStringLiteral("CSV File"), file);
    ASSERT_FALSE(form->LastExportFailed) << boxes.join(QLatin1Char('\n')).toStdString();
    const QByteArray written = readAll(file);
    // Compared inside EXPECT_TRUE so that a failure prints the place of the first difference and
    // the first 400 bytes instead of both whole files.
    EXPECT_TRUE(written == expected) << "first difference at byte "
                                     << std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first
            - written.begin()
                                     << "\n" << written.left(400).toStdString();
    // The texts are the values: decimals to the scale, nulls empty, one
    // date the same in both its columns.
    EXPECT_EQ(sink.Rows[1].at(2), QStringLiteral("-2.50"));
    // Rows[1] is id 2, and column 6 is k: 2 * 1000, shown without decimals.
    EXPECT_EQ(sink.Rows[1].at(6), QStringLiteral("2000"));
    // Rows[2] is id 3, where mod(id, 3) = 0 makes f null.
    EXPECT_EQ(sink.Rows[2].at(2), QString());
    EXPECT_TRUE(sink.Rows[1].at(1).contains(QStringLiteral("1901"))) << sink.Rows[1].at(1).toStdString();
    EXPECT_EQ(sink.Rows[1].at(1), sink.Rows[1].at(7));
}

TEST_F(ReportExport, TheExportMenuRunsTheChosenExporterIntoTheChosenFile)
{
    form->FillExportMenu();
    const QList<QAction*> actions = form->ExportMenu->actions();
    QStringList captions;
    for (QAction* a : actions)
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The separator takes position 4, so the workbook entries are 5 and 6. The other menu tests
    // pick their entries by these positions.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("CSV file"), QStringLiteral("TSV file"), QStringLiteral("XML file"),
                                     QStringLiteral("SQL file"), QStringLiteral("-"), QStringLiteral("Excel (xls)"),
                                     QStringLiteral("Excel (xlsx)")}));
    EXPECT_FALSE(actions[3]->isEnabled());
    EXPECT_EQ(actions[5]->property("tag").toInt(), 101);
    EXPECT_EQ(actions[6]->property("tag").toInt(), 102);

    form->SQLEdit->setText(QStringLiteral("select id from t where id = 7"));
    // A cancelled dialog starts no run.
    {
        // Stands in for the user at the file dialog; returning false is a cancel. The block
        // removes this runner before the next one is installed.
        qzdlg::ScopedFileDialogRunner runner([](TFileDialog&) { return false; });
        actions[1]->trigger();
        EXPECT_FALSE(form->Running);
        EXPECT_EQ(form->RowSink(), &sink);
    }
    qzdlg::ScopedFileDialogRunner runner([this](TFileDialog& d) {
        // The name is given without an extension, and the file that appears is menu.tsv, so the
        // export adds it.
        d.FileName = out.file(QStringLiteral("menu"));
        d.FilterIndex = 1;
        return true;
    });
    actions[1]->trigger();
    ASSERT_TRUE(waitForEnd());
    // A number column has no character set: the file is 8-bit.
    EXPECT_EQ(readAll(out.file(QStringLiteral("menu.tsv"))), QByteArray("ID\r\n7\r\n"));
    EXPECT_EQ(form->RowSink(), &sink);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
}

// An export from the menu counts the rows it has written on the status
// line as it goes, and Break stops it without a file under the target's
// name.
TEST_F(ReportExport, AnExportFromTheMenuCountsItsRowsAndBreakStopsIt)
{
    for (int i = 0; i < 4; ++i)
        form->Session->ExecSQL(QStringLiteral("insert into t select id + (select max(id) from t), name, amount from t"), false);
    // With 4000 rows the run passes both row counts at which WatchingExporter acts.
    form->Session->ExecSQL(QStringLiteral("commit"), false);
    RegisterExporterFactory(QStringLiteral("Excel2007"), [] { return std::unique_ptr<TRowExporter>(new WatchingExporter); });
    WatchingExporter::Window = form.get();
    WatchingExporter::Seen.clear();
    form->FillExportMenu();
    // Unlike an index, value gives a null pointer when the menu is shorter, and the next line
    // turns that into a plain failure.
    QAction* workbook = form->ExportMenu->actions().value(6);
    ASSERT_TRUE(workbook);
    const QString target = out.file(QStringLiteral("all.csv"));
    qzdlg::ScopedFileDialogRunner runner([&](TFileDialog& d) {
        d.FileName = target;
        return true;
    });
    form->SQLEdit->setText(QStringLiteral("select id, name from t order by id"));
    workbook->trigger();
    ASSERT_TRUE(waitForEnd());
    RegisterExporterFactory(QStringLiteral("Excel2007"), nullptr);
    // The run hands its rows over a fetch buffer (1,000 rows) at a time.
    EXPECT_EQ(WatchingExporter::Seen,
              (QStringList{QStringLiteral("Exporting... 1000 rows written"), QStringLiteral("Exporting... 2000 rows written")}));
    EXPECT_FALSE(QFileInfo::exists(target));
    // The whole folder is listed, hidden files included, so a file under another extension or a
    // part left behind would show up as well.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(boxes.join(QLatin1Char('\n')).contains(QStringLiteral("did not complete"))) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form->RowSink(), &sink);
}

// A workbook exported from the menu goes to a temporary file of its own
// (never an earlier export's), which opens in the program the desktop
// associates with its type; without one, the file is moved out of the
// temporary folder into the user's home and a box says where it is.
TEST_F(ReportExport, AWorkbookFromTheMenuOpensInItsProgramOrSaysWhereItIs)
{
    qztest::TempDir bin;
    const QString opened = bin.file(QStringLiteral("opened.txt"));
    // A script takes the place of xdg-open and appends its first argument to opened.txt, so the
    // test learns which file would have been opened.
    bin.write(QStringLiteral("xdg-open"), ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n").toUtf8());
    // Without the execute permission the search along PATH would pass the script over.
    QFile::setPermissions(bin.file(QStringLiteral("xdg-open")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The folder with the scripts comes first, so they are found before the installed programs,
    // while the rest of the old PATH still serves the tools they need.
    qztest::ScopedEnv path("PATH", (bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());
    // Other tests put exporters of their own in place of the workbook's.
    RegisterExporterFactory(QStringLiteral("Excel2007"), [] { return std::unique_ptr<TRowExporter>(new TExcel2007Exporter); });
    form->FillExportMenu();
    const QList<QAction*> actions = form->ExportMenu->actions();
    form->SQLEdit->setText(QStringLiteral("select id from t where id = 7"));
    QStringList workbooks;
    for (const char* program : {"", "calc.desktop", "calc.desktop", ""})
        for (const int entry : {5, 6}) {
            SCOPED_TRACE(std::string(program) + " " + actions[entry]->text().toStdString());
            // The script prints a desktop file name, or an empty line for a type without a
            // program. The order none, one, one, none repeats a case directly and also changes
            // from one to the other in both directions.
            bin.write(QStringLiteral("xdg-mime"), QByteArray("#!/bin/sh\necho ") + program + "\n");
            QFile::setPermissions(bin.file(QStringLiteral("xdg-mime")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            // Removed before the export, so that its existence and content below belong to this
            // round.
            QFile::remove(opened);
            boxes.clear();
            actions[entry]->trigger();
            ASSERT_TRUE(waitForEnd());
            const QString extension = entry == 5 ? QStringLiteral(".xls") : QStringLiteral(".xlsx");
            QString workbook;
            if (*program) {
                // The program runs on its own: its line is whole once it ends in a line feed.
                ASSERT_TRUE(qztest::waitUntil([&] { return QFileInfo::exists(opened) && readAll(opened).endsWith('\n'); },
                                              "the workbook's program"));
                workbook = QString::fromUtf8(readAll(opened)).trimmed();
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
            } else {
                ASSERT_EQ(boxes.size(), 1);
                // No program receives the path in this branch, so it is cut out of the box's text.
                const auto m = QRegularExpression(QStringLiteral("The workbook (.+) was saved, but no program could open it"))
                                   .match(boxes[0]);
                ASSERT_TRUE(m.hasMatch()) << boxes[0].toStdString();
                workbook = m.captured(1);
                EXPECT_FALSE(QFileInfo::exists(opened));
            }
            EXPECT_TRUE(workbook.endsWith(extension)) << workbook.toStdString();
            EXPECT_TRUE(QFileInfo(workbook).isFile()) << workbook.toStdString();
            // The empty string gives true on the right, so the file has to lie in the home folder
            // exactly when no program was associated.
            EXPECT_EQ(QFileInfo(workbook).absolutePath() == QDir::homePath(), !*program) << workbook.toStdString();
            workbooks << workbook;
        }
    // Every export has a file of its own, and each is still there.
    for (const QString& workbook : workbooks) {
        // Four settings with two formats make eight exports, and each path has to occur once in
        // the list.
        EXPECT_EQ(workbooks.count(workbook), 1) << workbook.toStdString();
        EXPECT_TRUE(QFileInfo(workbook).isFile()) << workbook.toStdString();
        EXPECT_GT(QFileInfo(workbook).size(), 0) << workbook.toStdString();
    }
}

TEST_F(ReportExport, AChartRunHandsItsRowsInMemoryToTheChart)
{
    form->SQLEdit->setText(QStringLiteral("select name, amount from t where id <= 3 order by id"));
    int charts = 0;
    // An ASSERT in here leaves the callback alone and not the test. The counter is raised first,
    // so the check after the run still tells whether the chart was handed its rows once.
    form->OnChartRows = [&](TMemExporter& mem) {
        ++charts;
        // The kind passed to StartChartRun has to arrive with the rows.
        EXPECT_EQ(mem.ChartKind, 2);
        ASSERT_EQ(mem.ColumnTypes.size(), 2u);
        EXPECT_EQ(mem.ColumnTypes[0].toAnsi(), QByteArray("c"));
        EXPECT_EQ(mem.ColumnTypes[1].toAnsi(), QByteArray("n"));
        ASSERT_EQ(mem.Rows.size(), 3u);
        // Rows[2] is id 3, whose amount 3.5 comes as text with the two decimals of the column's
        // scale.
        EXPECT_EQ(mem.Rows[2].Values[1].toString(), QStringLiteral("3.50"));
    };
    form->StartChartRun(2);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(charts, 1);
    EXPECT_EQ(form->RowSink(), &sink);
}

TEST(GridColumns, AnExportTakesTheAttributesOfAnObjectColumnInItsPlace)
{
    // Described as a run would describe an object column with attributes,
    // a collection column and plain columns.
    TGridColumns columns;
    auto add = [&](const char* name, int type, bool attribute = false, bool collection = false) {
        TGridColumnItem item;
        item.DisplayName = QString::fromLatin1(name);
        item.DataType = type;
        item.IsAttribute = attribute;
        item.IsCollection = collection;
        columns.Add(item);
    };
    add("ID", 4);
    add("ADDRESS", 108);
    add("ADDRESS.STREET", 5, true);
    add("ADDRESS.CITY", 5, true);
    add("TAGS", 108, false, true);
    add("NOTE", 5);
    columns.LinkAttributes();
    // Linking gives ADDRESS, at index 1, the two attribute items that follow it as children.
    ASSERT_EQ(columns.GetItem(1)->Children.size(), 2u);
    // ADDRESS gives way to its attributes at 2 and 3. TAGS at 4 has the same data type but is a
    // collection, so it stays as one column.
    EXPECT_EQ(columns.ExportedItems(), (std::vector<int>{0, 2, 3, 4, 5}));
}

TEST(ExporterUnit, ItsEndFreesTheTemplatesBetweenTwoTraceLines)
{
    qztest::TempDir program;
    auto& env = UserFilesEnvironment();
    // Both folders lead to the temporary one, where Debug.txt is read back below. The cache is
    // reset after the change so that folders looked up earlier are not used.
    env.programFolder = [&] { return program.path() + QLatin1Char('/'); };
    env.appDataFolder = [&] { return program.path() + QLatin1Char('/'); };
    ResetUserFilesCache();
    // Asking for the templates also makes sure that there are some to free.
    ASSERT_GT(RowExporters().Count(), 0);
    SetDebugLogEnabled(true);
    // The log is switched on for this call alone, so the last two lines of the file come from it.
    FinalizeRowExportUnit();
    SetDebugLogEnabled(false);
    // The lambdas hold a reference to program, so the environment is replaced before that folder
    // goes out of scope.
    UserFilesEnvironment() = TUserFilesEnvironment();
    ResetUserFilesCache();
    QStringList lines = QString::fromUtf8(program.read(QStringLiteral("Debug.txt"))).split(QStringLiteral("\r\n"));
    lines.removeAll(QString());
    ASSERT_GE(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    // Compared by their ends, since what stands in front of the message is not fixed by this test.
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("  Finalization RowExportUnit")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("  Finalization RowExportUnit done")));
    // The templates come back when the program asks for them again.
    EXPECT_EQ(RowExporters().Count(), 5);
}
