#pragma once
// A report window on a database of the embedded client that the test makes
// for itself, and the helpers its tests share: waiting for a run's end and
// reading the files a run wrote.

#include "../oracle/OracleSessionTestDb.h"

#include "CommonRoutines.h"
#include "OracleSession.h"
#include "VantrelMainUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <memory>

namespace reportwindowtest {

// The file's bytes; "<missing>" when it cannot be read.
inline QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Processes the window's messages until its run has ended; false when the
// time ran out first.
inline bool WaitForRunEnd(TReportForm& form, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (form.Running && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return !form.Running;
}

// A report window made with the program arguments the test gives (none
// but NOLOGON unless it says otherwise), not logged on until logOn().
class WindowDb : public sessiontest::EmbeddedDb {
protected:
    explicit WindowDb(QStringList arguments = {QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")})
        : arguments_(std::move(arguments))
    {
    }
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetProgramArguments(arguments_);
        form = std::make_unique<TReportForm>();
    }
    void TearDown() override
    {
        form.reset();
        ResetProgramArguments();
    }
    // Logs the window's session on as scott to the test's database.
    void logOn()
    {
        form->Session->SetLogonUsername(QStringLiteral("scott"));
        form->Session->SetLogonPassword(QStringLiteral("tiger"));
        form->Session->SetLogonDatabase(path_);
        form->Session->LogOn();
    }
    bool waitForEnd(int timeoutMs = 20000) { return WaitForRunEnd(*form, timeoutMs); }

    std::unique_ptr<TReportForm> form;

private:
    QStringList arguments_;
};

} // namespace reportwindowtest
