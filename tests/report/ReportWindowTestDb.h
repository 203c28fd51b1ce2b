#pragma once
// The report window over a database of the embedded client, opened as the
// program opens it without a logon: every test gets its own database and
// its own window.

#include "EmbeddedDb.h"

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "VantrelMainUnit.h"

#include <memory>

namespace reporttest {

class ReportWindowDb : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
        form = std::make_unique<TReportForm>();
    }

    void TearDown() override
    {
        form.reset();
        ResetProgramArguments();
    }

    // Logs the window's session on as SCOTT: to the test's database, or to
    // the one named.
    void logOn(const QString& database = QString())
    {
        form->Session->SetLogonUsername(QStringLiteral("scott"));
        form->Session->SetLogonPassword(QStringLiteral("tiger"));
        form->Session->SetLogonDatabase(database.isEmpty() ? path_ : database);
        form->Session->LogOn();
    }

    // Runs the text as the execute command does and waits for the run's end.
    ::testing::AssertionResult execute(const QString& sql)
    {
        form->SQLEdit->setText(sql);
        form->ExecuteBtnClick();
        return waitForEnd();
    }

    ::testing::AssertionResult waitForEnd()
    {
        return qztest::waitUntil([this] { return !form->Running; }, "the report run to end");
    }

    std::unique_ptr<TReportForm> form;
};

} // namespace reporttest
