// The .xls export of the main window, asked for by name as the command line
// does, against the embedded client.

#include "ReportWindowTestDb.h"

#include "CommonRoutines.h"
#include "CompoundFile.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "FormatSettings.h"
#include "Judges.h"
#include "MessageBoxPresenter.h"
#include "ReportCommon.h"
#include "ReportRun.h"
#include "VantrelMainUnit.h"

#include <QFile>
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
