/*
 * Checks that SetSessionAction sends its statements in order to a connected session, does nothing
 * without one and lets no error out, by reading the embedded database's trace.
 */
#include "DravikCommonSession.h"

#include "EmbeddedDb.h"

#include <QFile>

namespace {

class SessionAction : public qztest::EmbeddedDb {};

// A trace file that cannot be opened reads as empty, so a test for silence passes without one and
// a search in it gives -1.
QByteArray traced(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(SessionAction, SendsTheProbeAndTheModuleCallWithTheActionBound)
{
    auto s = connected();
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    {
        // Set for this one call only, after connecting.
        qztest::ScopedEnv env("QZDB_TRACE", trace.toUtf8());
        SetSessionAction(s.get(), QStringLiteral("Report Zürich"));
    }
    const QByteArray log = traced(trace);
    const qsizetype probe = log.indexOf("select null from dual");
    const qsizetype call = log.indexOf("sys.dbms_application_info.set_module('Dravik', :action)");
    ASSERT_GE(probe, 0) << log.toStdString();
    // A missing call would be -1, so this also proves that it was sent.
    EXPECT_GT(call, probe) << log.toStdString();
    // The session is still usable afterwards.
    s->ExecSQL(QStringLiteral("select 1 from dual"), false);
}

TEST_F(SessionAction, NothingHappensWithoutAConnectedSession)
{
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    qztest::ScopedEnv env("QZDB_TRACE", trace.toUtf8());
    SetSessionAction(nullptr, QStringLiteral("x"));
    auto s = session();
    SetSessionAction(s.get(), QStringLiteral("x"));
    EXPECT_TRUE(traced(trace).isEmpty());
}

TEST_F(SessionAction, ErrorsOfTheStatementsAreIgnored)
{
    auto s = connected();
    // Every execution fails; the action must still return quietly.
    qztest::ScopedEnv fault("QZDB_FAULT", "ORA=942,CALL=OCIStmtExecute");
    EXPECT_NO_THROW(SetSessionAction(s.get(), QStringLiteral("x")));
}
