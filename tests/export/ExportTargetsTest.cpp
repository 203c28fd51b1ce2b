// Where an export cannot write its file: every exporter names the file and
// says why, and a link another user planted in a shared folder leads no
// bytes to the file it names.

#include "ExportTestSupport.h"

#include "Excel2007Exporter.h"
#include "ExcelExporter.h"
#include "FileExporters.h"
#include "MessageBoxPresenter.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace exporttest;

namespace {

struct Exporter {
    const char* name;
    std::function<std::unique_ptr<TRowExporter>()> make;
};

const std::vector<Exporter>& exporters()
{
    static const std::vector<Exporter> all = {
        {"CSV", [] { return std::make_unique<TCSVExporter>(); }},
        {"TSV", [] { return std::make_unique<TTSVExporter>(); }},
        {"XML", [] { return std::make_unique<TXMLExporter>(); }},
        {"HTML", [] { return std::make_unique<THTMLExporter>(); }},
        {"SQL",
         [] {
             auto e = std::make_unique<TSQLExporter>();
             e->TableName = QStringLiteral("T");
             return e;
         }},
        {".xls", [] { return std::make_unique<TExcelExporter>(); }},
        {".xlsx", [] { return std::make_unique<TExcel2007Exporter>(); }},
    };
    return all;
}

// The export of one small table into the file; the failure's text, empty
// when the export completed.
QString failureOf(const Exporter& e, const QString& file)
{
    std::unique_ptr<TRowExporter> exporter = e.make();
    if (drive(*exporter, file, {{QStringLiteral("A"), 5}}, {{QStringLiteral("1")}}) && exporter->Completed())
        return {};
    return exporter->FailureText().isEmpty() ? QStringLiteral("(no reason given)") : exporter->FailureText();
}

} // namespace

TEST(ExportTargets, AFailureNamesTheFileAndTheReason)
{
    plat::ScopedMessageBoxPresenter presenter{[](const plat::MessageBoxRequest& r) { return r.defaultButton; }};
    qztest::TempDir dir;
    const QString shared = dir.file(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString victim = dir.write(QStringLiteral("victim"), "kept");
    int n = 0;
    for (const Exporter& e : exporters()) {
        SCOPED_TRACE(e.name);
        const QString extension = QString::number(++n) + e.make()->Extension;
        const QString missing = dir.file(QStringLiteral("no/such/folder/out") + extension);
        const QString missingText = failureOf(e, missing);
        EXPECT_TRUE(missingText.contains(QStringLiteral("out") + extension)) << missingText.toStdString();
        EXPECT_TRUE(missingText.contains(QStringLiteral("No such file or directory"))) << missingText.toStdString();

        const QString planted = shared + QStringLiteral("/planted") + extension;
        ASSERT_TRUE(QFile::link(victim, planted));
        // Only a process that may give files away can make a link of another user.
        if (::lchown(QFile::encodeName(planted).constData(), 65534, 65534) != 0)
            continue;
        const QString plantedText = failureOf(e, planted);
        EXPECT_TRUE(plantedText.contains(planted)) << plantedText.toStdString();
        EXPECT_TRUE(plantedText.contains(QStringLiteral("not followed"))) << plantedText.toStdString();
        EXPECT_EQ(dir.read(QStringLiteral("victim")), QByteArray("kept"));
        EXPECT_TRUE(QFileInfo(planted).isSymLink());
    }
}
