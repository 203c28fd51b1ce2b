// The .xls export of the main window, asked for by name as the command line
// does, against the embedded client.

#include "ReportWindowTestDb.h"

#include "CommonRoutines.h"
#include "CompoundFile.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "ExcelExporter.h"
#include "FormatSettings.h"
#include "Judges.h"
#include "MessageBoxPresenter.h"
#include "OracleLOB.h"
#include "OracleQuery.h"
#include "OracleTypeCodes.h"
#include "ReportCommon.h"
#include "ReportRun.h"
#include "VantrelMainUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>

#include <memory>

namespace {

struct Record {
    uint16_t id;
    QByteArray payload;
};

std::vector<Record> recordsOfFile(const QString& fileName)
{
    TCFile file(TCFile::OpenFromDisk, fileName);
    auto* stream = dynamic_cast<TCFileStream*>(file.Root()->Find(QStringLiteral("Workbook")));
    std::vector<Record> out;
    if (!stream)
        return out;
    const QByteArray& s = stream->Data();
    for (qsizetype at = 0; at + 4 <= s.size();) {
        const uint16_t id = uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
        const uint16_t length = uint16_t(uint8_t(s[at + 2]) | uint8_t(s[at + 3]) << 8);
        if (id == 0 && length == 0)
            break;
        out.push_back({id, s.mid(at + 4, length)});
        at += 4 + length;
    }
    return out;
}

size_t countOf(const std::vector<Record>& records, uint16_t id)
{
    return size_t(std::count_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; }));
}

class ReportXlsExport : public reporttest::ReportWindowDb {
protected:
    void SetUp() override
    {
        SetDialogMode(TDialogMode::Normal);
        ReportWindowDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        form->SetRowSink(&sink);
        logOn();
        form->Session->ExecSQL(QStringLiteral("create table t (id number(6), name varchar2(20), amount number(10,2))"), false);
        for (int i = 1; i <= 30; ++i)
            form->Session->ExecSQL(QStringLiteral("insert into t values (%1, '=%1+1', %1.5)").arg(i), false);
        form->Session->ExecSQL(QStringLiteral("commit"), false);
    }

    ScopedFormatSettings fs_{TFormatSettings::english()};
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter_{[this](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
    qztest::TempDir out;
    TRecordingRowSink sink;
};

} // namespace

TEST_F(ReportXlsExport, ExcelByNameWritesTheWorkbook)
{
    form->SQLEdit->setText(QStringLiteral("select id, name, amount from t order by id"));
    const QString file = out.file(QStringLiteral("out.xls"));
    form->ExportToFile(QStringLiteral("Excel"), file);
    EXPECT_FALSE(form->LastExportFailed) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(QFile::exists(file));
    const auto records = recordsOfFile(file);
    // Headings and names are texts (the names look like formulas and stay
    // texts), ids and amounts numbers; no formula without a summing style.
    EXPECT_EQ(countOf(records, 0x00FD), 3u + 30u);
    EXPECT_EQ(countOf(records, 0x0203), 60u);
    EXPECT_EQ(countOf(records, 0x0006), 0u);
    // Every column was fitted.
    EXPECT_EQ(countOf(records, 0x007D), 3u);
}

// A NUMBER column without precision or scale, and a BINARY_DOUBLE one, keep
// their decimals where a spreadsheet shows them; a declared scale gives its
// own format. Read back by xlrd.
TEST_F(ReportXlsExport, NumbersWithoutADeclaredScaleKeepTheirDecimals)
{
    ASSERT_TRUE(qztest::havePythonJudge("xlrd"));
    const QString python = qztest::pythonWith("xlrd");
    form->Session->ExecSQL(QStringLiteral("create table u (free number, dbl binary_double, fixed number(8,2))"), false);
    form->Session->ExecSQL(QStringLiteral("insert into u values (0.1, 3.14159, 2.5)"), false);
    form->Session->ExecSQL(QStringLiteral("commit"), false);
    form->SQLEdit->setText(QStringLiteral("select free, dbl, fixed from u"));
    const QString file = out.file(QStringLiteral("numbers.xls"));
    form->ExportToFile(QStringLiteral("Excel"), file);
    ASSERT_FALSE(form->LastExportFailed) << boxes.join(QLatin1Char('\n')).toStdString();
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
for c in range(sheet.ncols):
    cell = sheet.cell(1, c)
    print(repr(cell.value), book.format_map[book.xf_list[cell.xf_index].format_key].format_str)
)PY"),
                          file});
    ASSERT_TRUE(reader.waitForFinished(qztest::kHangLimitMs));
    EXPECT_EQ(reader.readAllStandardOutput(), QByteArray("0.1 General\n3.14159 General\n2.5 0.00\n"))
        << reader.readAllStandardError().toStdString();
}

namespace {

// The .xls exporter without rows prepared on the run thread: every value
// reaches it as a Variant on the GUI thread.
class RowByRowExcelExporter : public TExcelExporter {
public:
    std::unique_ptr<TPreparedRows> NewPreparedRows() const override { return nullptr; }
};

QByteArray fileBytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The rows the run thread prepares give the workbook of the values the GUI
// thread takes one by one: hostile texts, NULLs, dates at the edges of the
// format and numbers of every column type, over several fetches.
TEST_F(ReportXlsExport, RowsPreparedOnTheRunThreadGiveTheWorkbookOfRowByRowValues)
{
    form->Session->ExecSQL(QStringLiteral("create table h (id number(6), txt varchar2(200), ntxt nvarchar2(50), "
                                          "big clob, d date, n number, f binary_double, amt number(10,2), i integer, "
                                          "bf binary_float, c char(3), ts timestamp, r raw(4))"),
                           false);
    const QStringList texts = {
        QStringLiteral("'plain'"),
        QStringLiteral("null"),
        QString::fromUtf8("'ctl \x01\x1f\t end'"),
        QStringLiteral("'line\r\nbreak'"),
        QString::fromUtf8("'caf\xc3\xa9 \xc4\x80 \xe2\x82\xac'"),
        QString::fromUtf8("'pair \xf0\x9f\x98\x80 pair'"),
        QStringLiteral("'=1+1'"),
        QStringLiteral("''"),
    };
    const QStringList dates = {
        QStringLiteral("to_date('1899-12-30', 'YYYY-MM-DD')"),
        QStringLiteral("to_date('1900-02-28', 'YYYY-MM-DD')"),
        QStringLiteral("to_date('1900-03-01', 'YYYY-MM-DD')"),
        QStringLiteral("to_date('9999-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS')"),
        QStringLiteral("to_date('2024-02-29 12:30:00', 'YYYY-MM-DD HH24:MI:SS')"),
        QStringLiteral("to_date('1901-01-01', 'YYYY-MM-DD')"),
        QStringLiteral("null"),
    };
    for (int i = 1; i <= 48; ++i)
        form->Session->ExecSQL(QStringLiteral("insert into h (id, txt, ntxt, big, d, n, f, amt, i) values (%1, %2, %3, %4, %5, %6, %7, %8, %9)")
                                   .arg(i)
                                   .arg(texts[i % texts.size()], texts[(i + 3) % texts.size()],
                                         texts[(i + 5) % texts.size()],
                                        dates[i % dates.size()], i % 5 == 0 ? QStringLiteral("null") : QStringLiteral("0.1"),
                                        QString::number(-3.14159 * i, 'g', 17), QStringLiteral("%1.25").arg(i),
                                        QString::number(1000000 * i)),
                               false);
    form->Session->ExecSQL(QStringLiteral("update h set bf = id / 3, c = substr('ab', 1, mod(id, 3)), "
                                          "ts = to_timestamp('2024-01-02 03:04:05.678', 'YYYY-MM-DD HH24:MI:SS.FF'), "
                                          "r = '00FF'"),
                           false);
    {
        // A CLOB longer than a cell shows.
        TOracleQuery update;
        update.SetSession(form->Session);
        update.SetWideSQL(QStringLiteral("update h set big = :c where id = 7"));
        std::unique_ptr<TLOBLocator> lob = TLOBLocator::CreateTemporary(form->Session, 112, true);
        lob->SetAsString(QByteArray(40000, 'c'));
        update.DeclareVariable(QStringLiteral("c"), SQLT_CLOB);
        update.SetComplexVariable(QStringLiteral("c"), lob.get());
        update.Execute();
    }
    // Over two thousand rows: the run thread prepares them a fetch at a time.
    for (int i = 0; i < 6; ++i)
        form->Session->ExecSQL(QStringLiteral("insert into h select id + (select max(id) from h), txt, ntxt, big, d, n, f, "
                                              "amt, i, bf, c, ts, r from h"),
                               false);
    form->Session->ExecSQL(QStringLiteral("commit"), false);
    form->SQLEdit->setText(QStringLiteral("select * from h order by id"));

    const QString prepared = out.file(QStringLiteral("prepared.xls"));
    form->ExportToFile(QStringLiteral("Excel"), prepared);
    const bool preparedFailed = form->LastExportFailed;
    const QStringList preparedBoxes = boxes;
    boxes.clear();

    RegisterExporterFactory(QStringLiteral("Excel"), [] { return std::unique_ptr<TRowExporter>(new RowByRowExcelExporter); });
    const QString byValue = out.file(QStringLiteral("by-value.xls"));
    form->ExportToFile(QStringLiteral("Excel"), byValue);
    RegisterExporterFactory(QStringLiteral("Excel"), [] { return std::unique_ptr<TRowExporter>(new TExcelExporter); });

    // The CLOB over the longest cell text is cut and said so, on both ways:
    // the workbook is written, and is not the whole result.
    EXPECT_EQ(form->LastExportFailed, preparedFailed);
    EXPECT_EQ(preparedBoxes.join(QLatin1Char('\n')).replace(prepared, byValue), boxes.join(QLatin1Char('\n')));
    EXPECT_TRUE(boxes.join(QLatin1Char('\n')).contains(QStringLiteral("were cut"))) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form->MessagePanel->text().startsWith(QStringLiteral("3072 rows selected")))
        << form->MessagePanel->text().toStdString();
    const QByteArray a = fileBytes(byValue), b = fileBytes(prepared);
    ASSERT_GT(a.size(), 0);
    EXPECT_TRUE(a == b) << "the workbooks differ (" << a.size() << " and " << b.size() << " bytes)";
    EXPECT_EQ(countOf(recordsOfFile(prepared), 0x0201) > 0, true) << "NULLs are blank cells";
}

namespace {

// Presses Break of the window once the first prepared rows are written, as
// a user would while the run thread prepares the next.
class BreakingExcelExporter : public TExcelExporter {
public:
    static inline TReportForm* Window = nullptr;
    void WritePreparedRows(TPreparedRows& rows) override
    {
        TExcelExporter::WritePreparedRows(rows);
        if (Window)
            Window->BreakBtnClick();
    }
};

} // namespace

TEST_F(ReportXlsExport, ABreakBetweenPreparedRowsLeavesNoWorkbook)
{
    for (int i = 0; i < 7; ++i)
        form->Session->ExecSQL(QStringLiteral("insert into t select id + (select max(id) from t), name, amount from t"), false);
    form->Session->ExecSQL(QStringLiteral("commit"), false);
    form->SQLEdit->setText(QStringLiteral("select * from t order by id"));
    BreakingExcelExporter::Window = form.get();
    RegisterExporterFactory(QStringLiteral("Excel"), [] { return std::unique_ptr<TRowExporter>(new BreakingExcelExporter); });
    const QString file = out.file(QStringLiteral("cut.xls"));
    form->ExportToFile(QStringLiteral("Excel"), file);
    RegisterExporterFactory(QStringLiteral("Excel"), [] { return std::unique_ptr<TRowExporter>(new TExcelExporter); });
    EXPECT_TRUE(form->LastExportFailed);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(boxes.join(QLatin1Char('\n')).contains(QStringLiteral("did not complete")))
        << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form->RowSink(), &sink);
}
