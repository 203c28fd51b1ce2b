// The .xls export of the main window, asked for by name as the command line
// does, against the embedded client.

#include "ReportWindowTestDb.h"

#include "CommonRoutines.h"
#include "CompoundFile.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "ReportCommon.h"
#include "ReportRun.h"
#include "VantrelMainUnit.h"

#include <QFile>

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
