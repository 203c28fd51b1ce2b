// A sweep of injected client faults through a whole session: the embedded
// client's fault hook fails the N-th call of one entry point with one ORA
// number, for N = 1, 2, ... until the calls run out, entry point by entry
// point, large objects among them. Whatever call fails, the session must end in
// the normal result or in EOracleError with that number: never a crash, a
// hang, a leak (the sanitizers watch) or another error. A call that allocates
// a handle or descriptor has no error handle to carry the number: its failure
// ends in the library's own error instead.

#include "OracleLOB.h"
#include "OracleSessionTestDb.h"

#include <cstring>

namespace {

constexpr int kInjected = 4031;
// Calls whose failure the library may pass over (a handle freed at the end)
// also give the normal result, so a sweep ends only after this many normal
// runs in a row: past the last call of its entry point.
constexpr int kNormalRunsToStop = 5;
constexpr int kMaxRuns = 500;

// What a run's large object reads back as when it is not what it wrote.
constexpr int kLobLost = -1;

// Logon, an insert with binds, a large object written through a temporary
// LOB, stored and read back, an array fetch over several batches, a commit
// and a logoff. The fetch reads the rows 1 to 7 only, so the rows the runs
// insert never change its result.
int runSession(const QString& database)
{
    static int run = 0;
    ++run;
    TOracleSession s;
    s.Cursor = plat::crDefault;
    s.SetLogonUsername(QStringLiteral("scott"));
    s.SetLogonPassword(QStringLiteral("tiger"));
    s.SetLogonDatabase(database);
    s.LogOn();

    TOracleQuery insert;
    insert.SetSession(&s);
    insert.SQL().Add(QStringLiteral("insert into t (n, s) values (:n, :s)"));
    insert.DeclareVariable(QStringLiteral("n"), 3);
    insert.DeclareVariable(QStringLiteral("s"), 5);
    insert.SetVariable(QStringLiteral("n"), Variant(int32_t(1000 + run)));
    insert.SetVariable(QStringLiteral("s"), Variant(QStringLiteral("run %1").arg(run)));
    insert.Execute();

    const QByteArray text = "the text of run " + QByteArray::number(run);
    auto lob = TLOBLocator::CreateTemporary(&s, 112, true);
    lob->SetAsString(text);
    TOracleQuery store;
    store.SetSession(&s);
    store.SQL().Add(QStringLiteral("insert into d (n, body) values (:n, :v)"));
    store.DeclareVariable(QStringLiteral("n"), 3);
    store.DeclareVariable(QStringLiteral("v"), 112);
    store.SetVariable(QStringLiteral("n"), Variant(int32_t(run)));
    store.SetComplexVariable(QStringLiteral("v"), lob.get());
    store.Execute();
    TOracleQuery load;
    load.SetSession(&s);
    load.SQL().Add(QStringLiteral("select body from d where n = :n"));
    load.DeclareVariable(QStringLiteral("n"), 3);
    load.SetVariable(QStringLiteral("n"), Variant(int32_t(run)));
    load.Execute();
    if (load.Eof() || load.FieldAsLOBLocator(0)->GetAsString() != text)
        return kLobLost;
    load.Close();

    TOracleQuery select;
    select.SetSession(&s);
    select.SetReadBuffer(3);
    select.SQL().Add(QStringLiteral("select n, s from t where n <= :top order by n"));
    select.DeclareVariable(QStringLiteral("top"), 3);
    select.SetVariable(QStringLiteral("top"), Variant(int32_t(7)));
    select.Execute();
    int sum = 0;
    while (!select.Eof()) {
        sum += select.FieldAsInteger(0);
        select.Next();
    }
    select.Close();

    s.Commit();
    s.LogOff();
    return sum;
}

void createTable(TOracleSession& setup)
{
    setup.ExecSQL(QStringLiteral("create table t (n number(9) primary key, s varchar2(40))"), false);
    setup.ExecSQL(QStringLiteral("create table d (n number(9) primary key, body clob)"), false);
    for (int i = 1; i <= 7; ++i)
        setup.ExecSQL(QStringLiteral("insert into t values (%1, 'row %1')").arg(i), false);
    setup.Commit();
    setup.LogOff();
}

// Sweeps one entry point; returns the faults that were reported.
int sweep(const QString& database, const char* call)
{
    int normalInARow = 0, faults = 0, n = 1;
    for (; n <= kMaxRuns && normalInARow < kNormalRunsToStop; ++n) {
        // A new setting restarts the hook's count.
        const QByteArray rule = QByteArray("ORA=") + QByteArray::number(kInjected) + ",NTH=" + QByteArray::number(n)
            + ",CALL=" + call;
        qztest::ScopedEnv fault("QZDB_FAULT", rule);
        try {
            EXPECT_EQ(runSession(database), 28) << call << " #" << n << " failed and was passed over";
            ++normalInARow;
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.ErrorCode, kInjected) << call << " #" << n << ": " << e.Message.toStdString();
            normalInARow = 0;
            ++faults;
        } catch (const std::exception& e) {
            const bool numberless = std::strcmp(call, "OCIDescriptorAlloc") == 0 || std::strcmp(call, "OCIHandleAlloc") == 0;
            if (!numberless)
                ADD_FAILURE() << call << " #" << n << " raised another error: " << e.what();
            normalInARow = 0;
            faults += numberless;
        }
    }
    EXPECT_LT(n, kMaxRuns) << call << ": the sweep never ran out of calls";
    return faults;
}

class FaultSweepTest : public sessiontest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped())
            return;
        auto setup = connected();
        createTable(*setup);
        ASSERT_EQ(runSession(path_), 28);
    }
};

} // namespace

TEST_F(FaultSweepTest, EveryFailingCallEndsInTheNormalResultOrItsError)
{
    const char* const calls[] = {
        "OCIServerAttach", "OCISessionBegin", "OCIServerVersion", "OCIStmtPrepare",
        "OCIStmtPrepare2", "OCIStmtRelease", "OCIBindByName", "OCIBindByPos", "OCIStmtExecute", "OCIParamGet",
        "OCIDefineByPos", "OCIStmtFetch", "OCIStmtFetch2", "OCIAttrSet", "OCITransCommit", "OCITransRollback",
        "OCISessionEnd", "OCIServerDetach", "OCIDescriptorAlloc", "OCIDescriptorFree", "OCIHandleFree",
        "OCIErrorGet", "OCIAttrGet", "OCIHandleAlloc", "OCIEnvCreate", "OCILobCreateTemporary", "OCILobWrite",
        "OCILobTrim", "OCILobRead", "OCILobGetLength", "OCILobIsTemporary", "OCILobFreeTemporary",
    };
    int faults = 0;
    for (const char* call : calls)
        faults += sweep(path_, call);
    EXPECT_GT(faults, 0) << "no injected fault was ever reported";
    EXPECT_EQ(runSession(path_), 28);
}
