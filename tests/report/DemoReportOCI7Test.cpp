// The demo report run in both modes of the access library: the result document of a
// session in OCI 7 mode is byte for byte the one of OCI 8 mode.
#include "EmbeddedDb.h"

#include "CommonRoutines.h"
#include "DemoData.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "ReportRun.h"
#include "VantrelMainUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <memory>

namespace {

class DemoReportModes : public qztest::EmbeddedDb {
protected:
    void TearDown() override { ResetProgramArguments(); }

    // The document of one run of the demo report, on a session in the given mode.
    QByteArray run(bool oci7)
    {
        SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
        TReportForm form;
        form.OpenReport(qztest::sourceDir() + QStringLiteral("/resources/reports/Employees.rep"));
        form.Session->Preferences().SetUseOCI7(oci7);
        form.Session->SetLogonUsername(QStringLiteral("scott"));
        form.Session->SetLogonPassword(QStringLiteral("tiger"));
        form.Session->SetLogonDatabase(path_);
        form.Session->LogOn();
        EXPECT_EQ(form.Session->OCI8Mode(), !oci7);
        form.ExecuteBtnClick();
        EXPECT_TRUE(qztest::waitUntil([&] { return !form.Running; }, "the report run to end"));
        QFile file(form.TempHTMLFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ScopedFormatSettings fs_{TFormatSettings::english()};
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter_{[this](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
};

} // namespace

TEST_F(DemoReportModes, SameDocumentInOCI7AndOCI8Mode)
{
    {
        auto s = connected();
        for (const std::string& statement : qzdb::demoScript())
            s->ExecSQL(QString::fromStdString(statement), false);
        s->Commit();
    }
    const QByteArray eight = run(false);
    const QByteArray seven = run(true);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_GT(eight.size(), 1000);
    // A name outside ASCII came through as it is stored.
    EXPECT_TRUE(eight.contains("Gon&#231;alves, Ana")) << eight.left(3000).constData();
    EXPECT_EQ(seven, eight);
}
