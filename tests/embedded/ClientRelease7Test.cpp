// The release 7 interface of the embedded client: logon and cursor data areas over the
// same engine as the handle-based calls.
#include "OciClient.h"

#include <QProcess>

#include <cstring>
#include <string>

using namespace octest;

namespace {

// A logon data area of SCOTT on a fresh database, and one open cursor on it.
struct Release7 : ::testing::Test {
    TestDb db;
    Lda_Def lda{};
    ub1 hda[512]{};
    Cda_Def cda{};

    void SetUp() override
    {
        const std::string connect = "scott/tiger@" + db.path();
        ASSERT_EQ(api().olog(&lda, hda, text(connect), -1, nullptr, -1, nullptr, -1, 0), 0) << message(lda.rc);
        ASSERT_EQ(api().oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1), 0);
    }
    void TearDown() override
    {
        api().oclose(&cda);
        api().ologof(&lda);
    }

    static OraText* text(const std::string& s) { return reinterpret_cast<OraText*>(const_cast<char*>(s.c_str())); }
    // oerhms of a number on the logon area, without its line feed.
    std::string message(ub2 code)
    {
        char buf[600] = {};
        api().oerhms(&lda, static_cast<sb2>(code), reinterpret_cast<OraText*>(buf), sizeof buf);
        std::string m = buf;
        if (!m.empty() && m.back() == '\n')
            m.pop_back();
        return m;
    }
    // Parses and executes a statement without binds on the cursor; its return code.
    sword run(const std::string& sql)
    {
        if (sword rc = api().oparse(&cda, text(sql), -1, 1, 2))
            return rc;
        return api().oexec(&cda);
    }
    int count(const std::string& table)
    {
        Cda_Def c{};
        api().oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
        api().oparse(&c, text("select count(*) from " + table), -1, 1, 2);
        sword n = -1;
        api().odefin(&c, 1, reinterpret_cast<ub1*>(&n), sizeof n, SQLT_INT, -1, nullptr, nullptr, -1, -1, nullptr,
                     nullptr);
        api().oexfet(&c, 1, 0, 0);
        api().oclose(&c);
        return n;
    }
};

} // namespace

#ifdef QZ_RELEASE7_CLIENT
// A C program written from the published release 7 interface runs its whole session.
TEST(EmbeddedRelease7, APlainCClientRunsItsSession)
{
    TestDb db;
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("RELEASE7_CLIENT_PASSWORD", "tiger");
    e.remove("QZDB_SLOW_FETCH_MS");
    e.remove("QZDB_FAULT");
    p.setProcessEnvironment(e);
    p.start(QZ_RELEASE7_CLIENT, {"scott", QString::fromStdString(db.path())});
    ASSERT_TRUE(p.waitForFinished(qztest::kHangLimitMs));
    const std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out << p.readAllStandardError().toStdString();
    EXPECT_EQ(out,
              "bad logon: 1017 ORA-01017: invalid username/password; logon denied\n"
              "logged on\n"
              "created, function type 1\n"
              "insert parsed, function type 3\n"
              "inserted 3 rows, row id set\n"
              "committed\n"
              "column 1 ID type 2 size 22 precision 5 scale 0 nullable 1\n"
              "column 2 NAME type 1 size 20 precision 0 scale 0 nullable 1\n"
              "column 3 NOTES type 8 size 0 precision 0 scale 0 nullable 1\n"
              "describe ends at 4 with 1007\n"
              "first batch: rc 1406, 2 rows: 1 one (10, code 1406), 2 two\n"
              "second batch: rc 1403, 3 rows in all: 3 three\n"
              "long fetched: rc 1406, first part 1000 bytes\n"
              "long read in 4 parts: 3002 bytes, 0 wrong\n"
              "block parsed, function type 34\n"
              "block result: HELLO! (indicator 0)\n"
              "cursor variable: column 2 NAME, rc 0, 2 rows: 2 two, 3 three\n"
              "zeroed cursor variable: rc 0, 2 rows: 1 one, 2 two\n"
              "error: 904 at 11: ORA-00904: \"NOSUCH\": invalid identifier\n"
              "parse error: 923 at 13: ORA-00923: FROM keyword not found where expected\n"
              "deleted 3 rows\n"
              "rolled back: 3 rows\n"
              "break: 1013 ORA-01013: user requested cancel of current operation\n"
              "logged off\n");
}
#endif

// Areas that are no open cursor or logon, or that a logoff closed, are refused by their
// number and never read through.
TEST_F(Release7, AreasThatAreNotOpenAreRefused)
{
    Cda_Def never{};
    EXPECT_EQ(api().oparse(&never, text("select 1 from dual"), -1, 1, 2), 1001);
    EXPECT_EQ(never.rc, 1001);
    Cda_Def garbage;
    std::memset(&garbage, 0xAB, sizeof garbage);
    EXPECT_EQ(api().oexec(&garbage), 1001);
    Lda_Def notLoggedOn{};
    Cda_Def c{};
    EXPECT_EQ(api().oopen(&c, &notLoggedOn, nullptr, -1, -1, nullptr, -1), 1012);
    EXPECT_EQ(api().ocom(&notLoggedOn), 1012);

    // A logoff closes the cursors of the area.
    Lda_Def other{};
    ub1 otherHda[512]{};
    const std::string connect = "scott/tiger@" + db.path();
    ASSERT_EQ(api().olog(&other, otherHda, text(connect), -1, nullptr, -1, nullptr, -1, 0), 0);
    ASSERT_EQ(api().oopen(&c, &other, nullptr, -1, -1, nullptr, -1), 0);
    const Cda_Def copy = c;
    ASSERT_EQ(api().ologof(&other), 0);
    Cda_Def stale = copy;
    EXPECT_EQ(api().oparse(&stale, text("select 1 from dual"), -1, 1, 2), 1001);
    EXPECT_EQ(api().ologof(&other), 1012);
}

// The text oerhms gives: the last error of the area in full, any other number as the
// server's message file has it.
TEST_F(Release7, ErrorTextsByNumber)
{
    EXPECT_EQ(message(942), "ORA-00942: table or view does not exist");
    // the arguments a server fills in are left empty
    EXPECT_EQ(message(1), "ORA-00001: unique constraint (.) violated");
    EXPECT_EQ(message(9999), "ORA-09999: Message 9999 not found;  product=RDBMS; facility=ORA");
    ASSERT_EQ(run("create table t (a varchar2(3))"), 0);
    EXPECT_EQ(run("insert into t values ('abcd')"), 12899);
    EXPECT_EQ(cda.rc, 12899);
    EXPECT_EQ(message(12899), "ORA-12899: value too large for column \"SCOTT\".\"T\".\"A\" (actual: 4, maximum: 3)");
    // A buffer too short gets what fits, with its terminating zero.
    char shortBuf[12];
    EXPECT_EQ(api().oerhms(&lda, 942, reinterpret_cast<OraText*>(shortBuf), sizeof shortBuf), 11);
    EXPECT_STREQ(shortBuf, "ORA-00942: ");
}

// Commit, rollback and autocommit act on the logon's transaction, which other sessions see
// only once it is committed.
TEST_F(Release7, TransactionsAndAutocommit)
{
    ASSERT_EQ(run("create table t (a number)"), 0);
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    ASSERT_EQ(run("insert into t values (1)"), 0);
    EXPECT_EQ(other.scalar("select count(*) from t"), "0");
    EXPECT_EQ(api().orol(&lda), 0);
    EXPECT_EQ(count("t"), 0);
    EXPECT_EQ(api().ocon(&lda), 0);
    ASSERT_EQ(run("insert into t values (2)"), 0);
    EXPECT_EQ(other.scalar("select count(*) from t"), "1");
    EXPECT_EQ(api().ocof(&lda), 0);
    ASSERT_EQ(run("insert into t values (3)"), 0);
    EXPECT_EQ(other.scalar("select count(*) from t"), "1");
    EXPECT_EQ(api().ocom(&lda), 0);
    EXPECT_EQ(other.scalar("select count(*) from t"), "2");
}

// The ROWID an INSERT leaves in the area finds the row again when bound as a ROWID, and an
// exact fetch refuses more rows than it asked for.
TEST_F(Release7, RowidOfTheLastInsertAndExactFetch)
{
    ASSERT_EQ(run("create table t (a number, b varchar2(5))"), 0);
    ASSERT_EQ(run("insert into t values (1, 'one')"), 0);
    ASSERT_EQ(run("insert into t values (2, 'two')"), 0);
    const auto rid = cda.rid;
    ASSERT_EQ(api().oparse(&cda, text("select b from t where rowid = :r"), -1, 1, 2), 0);
    ASSERT_EQ(api().obndra(&cda, text(":r"), -1, const_cast<ub1*>(reinterpret_cast<const ub1*>(&rid)), sizeof rid,
                           SQLT_RID, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
              0);
    char b[6] = {};
    ASSERT_EQ(api().odefin(&cda, 1, reinterpret_cast<ub1*>(b), sizeof b, SQLT_STR, -1, nullptr, nullptr, -1, -1,
                           nullptr, nullptr),
              0);
    EXPECT_EQ(api().oexfet(&cda, 1, 0, 1), 0) << message(cda.rc);
    EXPECT_STREQ(b, "two");

    ASSERT_EQ(api().oparse(&cda, text("select b from t order by a"), -1, 1, 2), 0);
    ASSERT_EQ(api().odefin(&cda, 1, reinterpret_cast<ub1*>(b), sizeof b, SQLT_STR, -1, nullptr, nullptr, -1, -1,
                           nullptr, nullptr),
              0);
    EXPECT_EQ(api().oexfet(&cda, 1, 0, 1), 1422);
    EXPECT_EQ(api().oexfet(&cda, 2, 1, 1), 0) << message(cda.rc);
    EXPECT_EQ(cda.rpc, 2u);
}

// A service context of the handle-based calls and a logon data area stand for one
// connection: work of one is seen by the other before any commit.
TEST(EmbeddedRelease7, ServiceContextAndLogonAreaConvertBothWays)
{
    TestDb db;
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    s.run("create table t (a number)");
    s.run("insert into t values (7)");
    Lda_Def lda{};
    ASSERT_EQ(api().OCISvcCtxToLda(s.svc, s.err, &lda), OCI_SUCCESS);
    Cda_Def c{};
    ASSERT_EQ(api().oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(api().oparse(&c, reinterpret_cast<OraText*>(const_cast<char*>("select a from t")), -1, 1, 2), 0);
    sword a = 0;
    api().odefin(&c, 1, reinterpret_cast<ub1*>(&a), sizeof a, SQLT_INT, -1, nullptr, nullptr, -1, -1, nullptr, nullptr);
    EXPECT_EQ(api().oexfet(&c, 1, 0, 0), 0);
    EXPECT_EQ(a, 7);
    OCISvcCtx* back = nullptr;
    ASSERT_EQ(api().OCILdaToSvcCtx(&back, s.err, &lda), OCI_SUCCESS);
    EXPECT_EQ(back, s.svc);
    // The area's cursor went with it; the service context goes on.
    EXPECT_EQ(api().oexec(&c), 1001);
    EXPECT_EQ(s.scalar("select count(*) from t"), "1");
    EXPECT_EQ(api().OCILdaToSvcCtx(&back, s.err, &lda), OCI_INVALID_HANDLE);
}

// The fault hook answers release 7 calls by their names too, and oerhms gives the fault's
// text; the names the engine does not serve answer clearly.
TEST_F(Release7, FaultHookAndUnservedNames)
{
    setenv("QZDB_FAULT", "ORA=3113,CALL=oexec", 1);
    EXPECT_EQ(run("select 1 from dual"), 3113);
    unsetenv("QZDB_FAULT");
    EXPECT_EQ(message(3113), "ORA-03113: end-of-file on communication channel");
    EXPECT_EQ(run("select 1 from dual"), 0);
    EXPECT_EQ(api().odessp(&lda, text("P"), 1, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              3001);
    EXPECT_EQ(message(3001), "ORA-03001: unimplemented feature (odessp)");
    EXPECT_EQ(api().opinit(0), 0);
}
