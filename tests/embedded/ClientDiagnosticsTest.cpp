// The client's breaks, fault hook and trace: calls broken from another thread, failures
// injected by number and position, statements traced without passwords.
#include "ClientFixture.h"

#include "Catalog.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace octest;

TEST_F(EmpFixture, BreakFromAnotherThreadEndsTheCallWithOra01013)
{
    // A break with nothing running is harmless.
    EXPECT_EQ(api().OCIBreak(s.svc, s.err), OCI_SUCCESS);
    EXPECT_EQ(s.scalar("select 1 from dual"), "1");

    std::atomic<bool> stop{false};
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        while (!stop) {
            api().OCIBreak(s.svc, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    Stmt st(s, "with recursive c(x) as (select 1 from dual union all select x + 1 from c where x < 1000000000) "
               "select count(*) from c");
    sword rc = st.execute(0);
    stop = true;
    breaker.join();
    EXPECT_EQ(rc, OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1013) << s.errorText();
    // The session goes on working.
    EXPECT_EQ(s.scalar("select 2 from dual"), "2");
}

TEST_F(EmpFixture, SlowFetchIsBrokenToo)
{
    s.run("insert into emp(empno) values (1)");
    Stmt st(s, "select empno from emp");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS);
    sb4 v = 0;
    OCIDefine* d = nullptr;
    api().OCIDefineByPos(st.h, &d, s.err, 1, &v, sizeof v, SQLT_INT, nullptr, nullptr, nullptr, 0);
    setenv("QZDB_SLOW_FETCH_MS", "5000", 1);
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        api().OCIBreak(s.svc, nullptr);
    });
    EXPECT_EQ(st.fetch(1), OCI_ERROR);
    breaker.join();
    unsetenv("QZDB_SLOW_FETCH_MS");
    EXPECT_EQ(s.errorCode(), 1013);
}

// Every define conversion, from stored values of each kind.

TEST_F(EmpFixture, FaultHookFailsTheNthCall)
{
    setenv("QZDB_FAULT", "ORA=1013,CALL=OCIStmtExecute,NTH=2", 1);
    EXPECT_EQ(s.exec("select 1 from dual"), OCI_SUCCESS);
    EXPECT_EQ(s.exec("select 1 from dual"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1013);
    EXPECT_EQ(s.exec("select 1 from dual"), OCI_SUCCESS);
    setenv("QZDB_FAULT", "ORA=3113", 1);
    EXPECT_EQ(s.exec("select 1 from dual"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 3113);
    unsetenv("QZDB_FAULT");
}

TEST_F(EmpFixture, TraceHasStatementsAndBindsButNoPasswords)
{
    QTemporaryDir dir;
    std::string file = dir.path().toStdString() + "/trace.txt";
    setenv("QZDB_TRACE", file.c_str(), 1);
    {
        Stmt ins(s, "insert into emp(empno, ename) values (:n, :e)");
        sb4 n = 7;
        char e[] = "CLARK";
        OCIBind* b = nullptr;
        api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":n"), -1, &n, 4, SQLT_INT, nullptr,
                            nullptr, nullptr, 0, nullptr, 0);
        api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":e"), -1, e, 6, SQLT_STR, nullptr,
                            nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(ins.execute(1), OCI_SUCCESS);
        s.exec("alter user scott identified by secret99");
    }
    unsetenv("QZDB_TRACE");
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("PREPARE insert into emp(empno, ename) values (:n, :e)"), std::string::npos) << text;
    EXPECT_NE(text.find("BIND :N = 7"), std::string::npos) << text;
    EXPECT_NE(text.find("BIND :E = 'CLARK'"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret99"), std::string::npos) << text;
    EXPECT_EQ(text.find("tiger"), std::string::npos) << text;
}

TEST(EmbeddedClient, FaultSweepOverLogonExecuteFetchLobsCommit)
{
    TestDb db;
    // 0 when every step succeeded with the right values, else the first error number (-1 for
    // a call that has no error handle to tell it, -2 for a wrong value).
    auto scenario = [&]() -> int {
        Session s;
        auto failed = [&] { return s.errorCode() ? s.errorCode() : -1; };
        if (s.logon("scott", "tiger", db.path()) != OCI_SUCCESS)
            return failed();
        const char* steps[] = {"create table f(x number, y varchar2(10), c clob)",
                               "insert into f values (1, 'a', 'first')", "insert into f values (2, null, null)"};
        for (const char* sql : steps)
            if (s.exec(sql) != OCI_SUCCESS)
                return failed();
        // A temporary CLOB written and stored through a bind.
        OCILobLocator* lob = nullptr;
        if (api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&lob), OCI_DTYPE_LOB, 0, nullptr) != OCI_SUCCESS)
            return -1;
        auto freeLob = [&] { api().OCIDescriptorFree(lob, OCI_DTYPE_LOB); };
        std::string text = "second";
        ub4 amount = static_cast<ub4>(text.size());
        if (api().OCILobCreateTemporary(s.svc, s.err, lob, 0, 1, OCI_TEMP_CLOB, FALSE, OCI_DURATION_SESSION) !=
                OCI_SUCCESS ||
            api().OCILobWrite(s.svc, s.err, lob, &amount, 1, text.data(), amount, OCI_ONE_PIECE, nullptr, nullptr, 0,
                              1) != OCI_SUCCESS) {
            const int code = failed();
            freeLob();
            return code;
        }
        {
            Stmt ins(s, "insert into f(x, c) values (3, :c)");
            OCIBind* b = nullptr;
            if (api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":c"), -1, &lob,
                                    sizeof(void*), SQLT_CLOB, nullptr, nullptr, nullptr, 0, nullptr, 0) != OCI_SUCCESS ||
                ins.execute(1) != OCI_SUCCESS) {
                const int code = failed();
                freeLob();
                return code;
            }
        }
        if (api().OCILobFreeTemporary(s.svc, s.err, lob) != OCI_SUCCESS) {
            const int code = failed();
            freeLob();
            return code;
        }
        if (api().OCITransCommit(s.svc, s.err, 0) != OCI_SUCCESS) {
            freeLob();
            return failed();
        }
        // The rows in one batch, and the stored CLOB read back through a fetched locator.
        Stmt st(s, "select x, y, c from f order by x");
        if (st.execute(0) != OCI_SUCCESS) {
            freeLob();
            return failed();
        }
        sb4 x[3];
        char y[3][11];
        sb2 ind[3], lobInd[3];
        OCILobLocator* fetched[3] = {};
        int allocated = 0;
        auto freeAll = [&] {
            for (int i = 0; i < allocated; ++i)
                api().OCIDescriptorFree(fetched[i], OCI_DTYPE_LOB);
            freeLob();
        };
        for (; allocated < 3; ++allocated)
            if (api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&fetched[allocated]), OCI_DTYPE_LOB, 0,
                                         nullptr) != OCI_SUCCESS) {
                freeAll();
                return -1;
            }
        OCIDefine* d = nullptr;
        if (api().OCIDefineByPos(st.h, &d, s.err, 1, x, 4, SQLT_INT, nullptr, nullptr, nullptr, 0) != OCI_SUCCESS ||
            api().OCIDefineByPos(st.h, &d, s.err, 2, y, 11, SQLT_STR, ind, nullptr, nullptr, 0) != OCI_SUCCESS ||
            api().OCIDefineByPos(st.h, &d, s.err, 3, fetched, sizeof(void*), SQLT_CLOB, lobInd, nullptr, nullptr,
                                 0) != OCI_SUCCESS) {
            freeAll();
            return failed();
        }
        if (st.fetch(5) != OCI_NO_DATA) {
            freeAll();
            return failed();
        }
        int code = 0;
        char buf[16] = {};
        amount = 0;
        if (api().OCILobRead(s.svc, s.err, fetched[2], &amount, 1, buf, sizeof buf, nullptr, nullptr, 0, 1) !=
            OCI_SUCCESS)
            code = failed();
        else if (x[0] + x[1] + x[2] != 6 || std::string(y[0]) != "a" || ind[1] != -1 || lobInd[1] != -1 ||
                 std::string(buf, amount) != text)
            code = -2;
        freeAll();
        if (code == 0)
            s.exec("drop table f");
        return code;
    };
    // The outcome is the injected error; or what follows from it where the client has no
    // error handle to report it (handle and descriptor allocation: -1), or where the session
    // helpers pass over a call's status and the next call finds its work undone (the server
    // or the session attribute: 24324 or 1017; the prepare: 24337); or success when the
    // failing call's status is not the scenario's to see (the error lookup, the frees).
    const std::set<int> allowed = {0, 3113, -1, 24324, 1017, 24337};
    int failures = 0, last = -1;
    for (int k = 1; k <= 200; ++k) {
        std::string rule = "ORA=3113,NTH=" + std::to_string(k);
        setenv("QZDB_FAULT", rule.c_str(), 1);
        const int result = scenario();
        unsetenv("QZDB_FAULT");
        EXPECT_TRUE(allowed.count(result)) << "call #" << k << " failed and the scenario ended with " << result;
        // A failed step leaves the table behind; start clean for the next run.
        {
            Session clean;
            clean.logon("scott", "tiger", db.path());
            clean.exec("drop table f");
        }
        failures += result != 0;
        last = result;
    }
    EXPECT_GT(failures, 10);
    EXPECT_EQ(last, 0) << "the scenario makes fewer than 200 calls";
}

// Breaks from another thread while the session logs on, runs and logs off again
// and again: a break may end a call with ORA-01013, it never touches freed state.

TEST(EmbeddedClient, BreaksRacingLogonAndLogoff)
{
    TestDb db;
    Session s;
    std::atomic<bool> stop{false};
    std::thread breaker([&] {
        while (!stop)
            api().OCIBreak(s.svc, nullptr);
    });
    for (int i = 0; i < 30; ++i) {
        if (s.logon("scott", "tiger", db.path()) != OCI_SUCCESS)
            continue;
        std::string v = s.scalar("select 7 from dual");
        EXPECT_TRUE(v == "7" || v.find("ORA-01013") != std::string::npos) << v;
        s.logoff();
    }
    stop = true;
    breaker.join();
    // The breaks left nothing behind: the next logon and statement run as usual.
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    EXPECT_EQ(s.scalar("select 7 from dual"), "7");
    s.logoff();
}

// Statements whose translation runs more than one SQLite statement, or none.
