// A sweep of injected client faults through a whole session: the embedded
// client's fault hook fails the N-th call of one entry point with one ORA
// number, for N = 1, 2, ... until the calls run out, entry point by entry
// point. Whatever call fails, the session must end in
// the normal result or in EOracleError with that number: never a crash, a
// hang, a leak (the sanitizers watch) or another error.

#include "OracleLOB.h"
#include "EmbeddedDb.h"

#include <vector>

namespace {

constexpr int kInjected = 4031;
// Calls whose failure the library may pass over (a handle freed at the end)
// also give the normal result, so a sweep ends only after this many normal
// runs in a row: past the last call of its entry point.
constexpr int kNormalRunsToStop = 5;
constexpr int kMaxRuns = 500;

// Logon, an insert with binds, an array fetch over several batches, a commit
// and a logoff; in OCI 8 mode the insert also writes a temporary CLOB and the
// fetch reads the stored CLOBs. The fetch reads the rows 1 to 7 only, so the
// rows the runs insert never change its result: the sum of n, and of the
// lengths of the CLOBs ("row 1" to "row 7").
int normalResult() { return qztest::oci7Run() ? 28 : 28 + 7 * 5; }

int runSession(const QString& database)
{
    static int run = 0;
    ++run;
    TOracleSession s;
    s.Cursor = plat::crDefault;
    s.Preferences().SetUseOCI7(qztest::oci7Run());
    s.SetLogonUsername(QStringLiteral("scott"));
    s.SetLogonPassword(QStringLiteral("tiger"));
    s.SetLogonDatabase(database);
    s.LogOn();

    const bool lobs = !qztest::oci7Run();
    TOracleQuery insert;
    insert.SetSession(&s);
    insert.SQL().Add(lobs ? QStringLiteral("insert into t (n, s, c) values (:n, :s, :c)")
                          : QStringLiteral("insert into t (n, s) values (:n, :s)"));
    insert.DeclareVariable(QStringLiteral("n"), SQLT_INT);
    insert.DeclareVariable(QStringLiteral("s"), SQLT_STR);
    insert.SetVariable(QStringLiteral("n"), Variant(int32_t(1000 + run)));
    insert.SetVariable(QStringLiteral("s"), Variant(QStringLiteral("run %1").arg(run)));
    std::unique_ptr<TLOBLocator> lob;
    if (lobs) {
        lob = TLOBLocator::CreateTemporary(&s, 112, true);
        lob->SetAsString(QByteArray("written by run ") + QByteArray::number(run));
        insert.DeclareVariable(QStringLiteral("c"), SQLT_CLOB);
        insert.SetComplexVariable(QStringLiteral("c"), lob.get());
    }
    insert.Execute();
    lob.reset();

    TOracleQuery select;
    select.SetSession(&s);
    select.SetReadBuffer(3);
    select.SQL().Add(lobs ? QStringLiteral("select n, s, c from t where n <= :top order by n")
                          : QStringLiteral("select n, s from t where n <= :top order by n"));
    select.DeclareVariable(QStringLiteral("top"), SQLT_INT);
    select.SetVariable(QStringLiteral("top"), Variant(int32_t(7)));
    select.Execute();
    int sum = 0;
    while (!select.Eof()) {
        sum += select.FieldAsInteger(0);
        if (lobs)
            sum += static_cast<int>(select.FieldAsLOBLocator(2)->GetAsString().size());
        select.Next();
    }
    select.Close();

    s.Commit();
    s.LogOff();
    return sum;
}

void createTable(TOracleSession& setup)
{
    setup.ExecSQL(QStringLiteral("create table t (n number(9) primary key, s varchar2(40), c clob)"), false);
    for (int i = 1; i <= 7; ++i)
        setup.ExecSQL(QStringLiteral("insert into t values (%1, 'row %1', 'row %1')").arg(i), false);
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
            EXPECT_EQ(runSession(database), normalResult()) << call << " #" << n << " failed and was passed over";
            ++normalInARow;
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.ErrorCode, kInjected) << call << " #" << n << ": " << e.Message.toStdString();
            normalInARow = 0;
            ++faults;
        } catch (const std::exception& e) {
            ADD_FAILURE() << call << " #" << n << " raised another error: " << e.what();
            normalInARow = 0;
        }
    }
    EXPECT_LT(n, kMaxRuns) << call << ": the sweep never ran out of calls";
    return faults;
}

class FaultSweepTest : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped())
            return;
        auto setup = connected();
        createTable(*setup);
        ASSERT_EQ(runSession(path_), normalResult());
    }
};

} // namespace

TEST_F(FaultSweepTest, EveryFailingCallEndsInTheNormalResultOrItsError)
{
    const std::vector<const char*> calls = qztest::oci7Run()
        ? std::vector<const char*>{"olog", "oopen", "oparse", "obndra", "odescr", "odefin", "oexn", "oexfet",
                                   "ofen", "oclose", "ocom", "ologof",
                                   // the character set of the client, read at logon
                                   "OCIEnvCreate", "OCIHandleAlloc", "OCIAttrGet", "OCIHandleFree"}
        : std::vector<const char*>{
              "OCIServerAttach", "OCISessionBegin", "OCIServerVersion", "OCIStmtPrepare",
              "OCIStmtPrepare2", "OCIStmtRelease", "OCIBindByName", "OCIBindByPos", "OCIStmtExecute", "OCIParamGet",
              "OCIDefineByPos", "OCIStmtFetch", "OCIStmtFetch2", "OCIAttrSet", "OCITransCommit", "OCITransRollback",
              "OCISessionEnd", "OCIServerDetach", "OCIDescriptorAlloc", "OCIDescriptorFree", "OCIHandleFree",
              "OCIErrorGet", "OCIAttrGet", "OCIHandleAlloc", "OCIEnvCreate", "OCILobCreateTemporary",
              "OCILobTrim", "OCILobWrite", "OCILobGetLength", "OCILobRead", "OCILobIsTemporary", "OCILobFreeTemporary",
          };
    int faults = 0;
    for (const char* call : calls)
        faults += sweep(path_, call);
    EXPECT_GT(faults, 0) << "no injected fault was ever reported";
    EXPECT_EQ(runSession(path_), normalResult());
}
