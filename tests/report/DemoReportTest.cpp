// The demo report the program ships, run against the demo schema of the
// embedded client as a new user would first see it.
#include "EmbeddedDb.h"
#include "DemoData.h"
#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "ReportCommon.h"
#include "ReportRun.h"
#include "VantrelMainUnit.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace {

class DemoReport : public qztest::EmbeddedDb {
protected:
    void TearDown() override { ResetProgramArguments(); }
    ScopedFormatSettings fs_{TFormatSettings::english()};
};

} // namespace

TEST_F(DemoReport, EmployeesReportBreaksAndSumsOverTheDemoSchema)
{
    {
        auto s = connected();
        for (const std::string& statement : qzdb::demoScript())
            s->ExecSQL(QString::fromStdString(statement), false);
        s->Commit();
    }
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    });
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
    TReportForm form;
    TRecordingRowSink sink;
    form.SetRowSink(&sink);
    form.OpenReport(qztest::sourceDir() + QStringLiteral("/resources/reports/Employees.rep"));
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    const TReport& report = *form.Report();
    ASSERT_NE(report.FindStyle(QStringLiteral("DEPARTMENT")), nullptr);
    EXPECT_EQ(report.FindStyle(QStringLiteral("DEPARTMENT"))->Break, brBreakHeader);
    ASSERT_NE(report.FindStyle(QStringLiteral("SALARY")), nullptr);
    EXPECT_EQ(report.FindStyle(QStringLiteral("SALARY"))->Function, 3);

    form.Session->SetLogonUsername(QStringLiteral("scott"));
    form.Session->SetLogonPassword(QStringLiteral("tiger"));
    form.Session->SetLogonDatabase(path_);
    form.Session->LogOn();
    form.ExecuteBtnClick();
    ASSERT_TRUE(qztest::waitUntil([&] { return !form.Running; }, "the report run to end"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(sink.Completed);
    EXPECT_EQ(sink.Columns,
              (QStringList{"DEPARTMENT", "EMPLOYEE", "JOB_TITLE", "HIRE_DATE", "SALARY"}));
    ASSERT_GE(sink.Rows.size(), 10u);
    // Ordered by department, so that each department is one break group.
    QStringList departments;
    for (const QStringList& row : sink.Rows)
        if (departments.isEmpty() || departments.back() != row.value(0))
            departments << row.value(0);
    EXPECT_GE(departments.size(), 3);
    EXPECT_EQ(departments.removeDuplicates(), 0);

    // "New" keeps the user's own logon: the next report runs on it.
    form.ReportClearItemClick();
    EXPECT_TRUE(form.Session->Connected());
    EXPECT_EQ(form.Session->LogonUsername(), QStringLiteral("scott"));
    EXPECT_TRUE(form.windowTitle().contains(QStringLiteral("scott@"))) << form.windowTitle().toStdString();
    EXPECT_TRUE(form.SQLEdit->text().isEmpty());
    EXPECT_TRUE(form.ReportFileName.isEmpty());
}
