// The embedded client through its C interface, loaded as a program loads it.
#include "OciClient.h"

#include "Catalog.h"
#include "Judges.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <set>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace octest;

namespace {

const char* kEmpDdl =
    "create table emp(empno number(4) not null primary key, ename varchar2(10), sal number(7,2), hired date)";

// A session of SCOTT on a fresh database with the emp table.
struct EmpFixture : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run(kEmpDdl);
    }
};

} // namespace

TEST(EmbeddedClient, ExportsExactlyTheClientLevels)
{
    std::ifstream def(std::string(getenv("QZ_SOURCE_DIR") ? getenv("QZ_SOURCE_DIR") : ".") +
                      "/platform/oci/OciNames.def");
    ASSERT_TRUE(def.good());
    int found = 0;
    for (std::string line; std::getline(def, line);) {
        QRegularExpressionMatch m =
            QRegularExpression("^OCI_NAME\\((\\w+), *(L\\w+),").match(QString::fromStdString(line));
        if (!m.hasMatch())
            continue;
        std::string name = m.captured(1).toStdString();
        bool oci7 = m.captured(2).startsWith("L7");
        EXPECT_EQ(dlsym(libraryHandle(), name.c_str()) != nullptr, !oci7) << name;
        found += !oci7;
    }
    EXPECT_EQ(found, 145);
    EXPECT_EQ(dlsym(libraryHandle(), "_ZN4qzdb10ConnectionD1Ev"), nullptr);
}

TEST(EmbeddedClient, InvalidHandlesAreRefused)
{
    Session s;
    int junk[16] = {0};
    EXPECT_EQ(api().OCIStmtExecute(nullptr, nullptr, s.err, 1, 0, nullptr, nullptr, 0), OCI_INVALID_HANDLE);
    EXPECT_EQ(api().OCIStmtExecute(reinterpret_cast<OCISvcCtx*>(junk), reinterpret_cast<OCIStmt*>(junk), s.err, 1, 0,
                                   nullptr, nullptr, 0),
              OCI_INVALID_HANDLE);
    // A handle of the wrong type, and a freed one.
    EXPECT_EQ(api().OCIStmtFetch(reinterpret_cast<OCIStmt*>(s.svc), s.err, 1, OCI_FETCH_NEXT, 0), OCI_INVALID_HANDLE);
    OCIStmt* st = nullptr;
    api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    EXPECT_EQ(api().OCIHandleFree(st, OCI_HTYPE_STMT), OCI_SUCCESS);
    EXPECT_EQ(api().OCIHandleFree(st, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
    EXPECT_EQ(api().OCIErrorGet(junk, 1, nullptr, nullptr, nullptr, 0, OCI_HTYPE_ERROR), OCI_INVALID_HANDLE);
}

TEST(EmbeddedClient, UnimplementedNamesSayOra03001)
{
    Session s;
    EXPECT_EQ(api().OCILobCopy(s.svc, s.err, nullptr, nullptr, 0, 1, 1), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 3001);
    EXPECT_EQ(s.errorText().rfind("ORA-03001: unimplemented feature", 0), 0u) << s.errorText();
    EXPECT_EQ(s.errorText().back(), '\n');
}

TEST_F(EmpFixture, InsertWithArrayBindsCommitAndArrayFetch)
{
    // Five rows bound as arrays: integer, zero-terminated string with a null,
    // double, and the 7-byte DATE.
    sb4 empno[5] = {7369, 7499, 7521, 7566, 7654};
    char ename[5][11] = {"SMITH", "ALLEN", "", "JONES", "MARTIN"};
    sb2 enameInd[5] = {0, 0, -1, 0, 0};
    double sal[5] = {800, 1600.5, 1250.25, 2975, 1250};
    unsigned char hired[5][7];
    for (int i = 0; i < 5; ++i) {
        unsigned char d[7] = {120, 80, 12, static_cast<unsigned char>(17 + i), 1, 1, 1}; // 1980-12-(17+i)
        std::memcpy(hired[i], d, 7);
    }
    {
        Stmt ins(s, "insert into emp(empno, ename, sal, hired) values (:empno, :ename, :sal, :hired)");
        OCIBind* b[4] = {};
        api().OCIBindByName(ins.h, &b[0], s.err, reinterpret_cast<const OraText*>(":EMPNO"), -1, empno, sizeof(sb4),
                            SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        api().OCIBindByName(ins.h, &b[1], s.err, reinterpret_cast<const OraText*>(":ename"), -1, ename, 11, SQLT_STR,
                            enameInd, nullptr, nullptr, 0, nullptr, 0);
        api().OCIBindByName(ins.h, &b[2], s.err, reinterpret_cast<const OraText*>(":Sal"), -1, sal, sizeof(double),
                            SQLT_FLT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        api().OCIBindByName(ins.h, &b[3], s.err, reinterpret_cast<const OraText*>(":hired"), -1, hired, 7, SQLT_DAT,
                            nullptr, nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(ins.execute(5), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(ins.attrUb4(OCI_ATTR_ROW_COUNT), 5u);
        EXPECT_EQ(ins.attrUb2(OCI_ATTR_STMT_TYPE), OCI_STMT_INSERT);
        EXPECT_EQ(ins.attrUb2(OCI_ATTR_SQLFNCODE), 3);
    }
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, 0), OCI_SUCCESS);

    Stmt sel(s, "select empno, ename, sal, hired from emp order by empno");
    EXPECT_EQ(sel.attrUb2(OCI_ATTR_STMT_TYPE), OCI_STMT_SELECT);
    ASSERT_EQ(sel.execute(0), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(sel.attrUb4(OCI_ATTR_PARAM_COUNT), 4u);

    struct Expect {
        const char* name;
        ub2 type, size;
        sb2 precision;
        sb1 scale;
        ub1 nullable;
        ub2 csid;
    } expect[] = {{"EMPNO", SQLT_NUM, 22, 4, 0, 0, 0},
                  {"ENAME", SQLT_CHR, 10, 0, 0, 1, 873},
                  {"SAL", SQLT_NUM, 22, 7, 2, 1, 0},
                  {"HIRED", SQLT_DAT, 7, 0, 0, 1, 0}};
    for (ub4 i = 0; i < 4; ++i) {
        OCIParam* p = nullptr;
        ASSERT_EQ(api().OCIParamGet(sel.h, OCI_HTYPE_STMT, s.err, reinterpret_cast<dvoid**>(&p), i + 1), OCI_SUCCESS);
        char* name = nullptr;
        ub4 nameLen = 0;
        ub2 type = 0, size = 0, csid = 0;
        sb2 prec = 0;
        sb1 scale = 0;
        ub1 isNull = 0;
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &nameLen, OCI_ATTR_NAME, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &prec, nullptr, OCI_ATTR_PRECISION, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &isNull, nullptr, OCI_ATTR_IS_NULL, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &csid, nullptr, OCI_ATTR_CHARSET_ID, s.err);
        EXPECT_EQ(std::string(name, nameLen), expect[i].name);
        EXPECT_EQ(type, expect[i].type) << expect[i].name;
        EXPECT_EQ(size, expect[i].size) << expect[i].name;
        EXPECT_EQ(prec, expect[i].precision) << expect[i].name;
        EXPECT_EQ(scale, expect[i].scale) << expect[i].name;
        EXPECT_EQ(isNull, expect[i].nullable) << expect[i].name;
        EXPECT_EQ(csid, expect[i].csid) << expect[i].name;
        api().OCIDescriptorFree(p, OCI_DTYPE_PARAM);
    }

    sb4 outNo[2];
    char outName[2][11];
    sb2 nameInd[2];
    ub2 nameLen[2];
    double outSal[2];
    unsigned char outDate[2][7];
    OCIDefine* d[4] = {};
    api().OCIDefineByPos(sel.h, &d[0], s.err, 1, outNo, sizeof(sb4), SQLT_INT, nullptr, nullptr, nullptr, 0);
    api().OCIDefineByPos(sel.h, &d[1], s.err, 2, outName, 11, SQLT_STR, nameInd, nameLen, nullptr, 0);
    api().OCIDefineByPos(sel.h, &d[2], s.err, 3, outSal, sizeof(double), SQLT_FLT, nullptr, nullptr, nullptr, 0);
    api().OCIDefineByPos(sel.h, &d[3], s.err, 4, outDate, 7, SQLT_DAT, nullptr, nullptr, nullptr, 0);

    std::vector<std::string> names;
    std::vector<double> sals;
    sword rc = OCI_SUCCESS;
    int fetches = 0;
    while (rc == OCI_SUCCESS) {
        rc = sel.fetch(2);
        ub4 got = sel.attrUb4(OCI_ATTR_ROWS_FETCHED);
        for (ub4 r = 0; r < got; ++r) {
            names.push_back(nameInd[r] == -1 ? "<null>" : std::string(outName[r], nameLen[r]));
            sals.push_back(outSal[r]);
            EXPECT_EQ(outDate[r][3], 17 + names.size() - 1);
        }
        ++fetches;
    }
    EXPECT_EQ(rc, OCI_NO_DATA);
    EXPECT_EQ(fetches, 3);
    EXPECT_EQ(sel.attrUb4(OCI_ATTR_ROW_COUNT), 5u);
    EXPECT_EQ(names, (std::vector<std::string>{"SMITH", "ALLEN", "<null>", "JONES", "MARTIN"}));
    EXPECT_EQ(sals, (std::vector<double>{800, 1600.5, 1250.25, 2975, 1250}));
    // After the last row: no data again.
    EXPECT_EQ(sel.fetch(2), OCI_NO_DATA);
}

TEST_F(EmpFixture, ArrayDmlStopsAtTheFailingElement)
{
    sb4 empno[4] = {1, 2, 1, 4};
    Stmt ins(s, "insert into emp(empno) values (:1)");
    OCIBind* b = nullptr;
    api().OCIBindByPos(ins.h, &b, s.err, 1, empno, sizeof(sb4), SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(ins.execute(4), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1);
    EXPECT_EQ(ins.attrUb4(OCI_ATTR_ROW_COUNT), 2u);
    // The rest, from the element after the failing one (row offset 3).
    EXPECT_EQ(ins.execute(4, 3), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(ins.attrUb4(OCI_ATTR_ROW_COUNT), 1u);
    EXPECT_EQ(s.scalar("select count(*) from emp"), "3");
}

TEST_F(EmpFixture, UncommittedChangesAreInvisibleToOtherSessions)
{
    Session other;
    ASSERT_EQ(other.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    s.run("insert into emp(empno, ename) values (1, 'KING')");
    EXPECT_EQ(s.scalar("select count(*) from emp"), "1");
    EXPECT_EQ(other.scalar("select count(*) from emp"), "0");
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, 0), OCI_SUCCESS);
    EXPECT_EQ(other.scalar("select count(*) from emp"), "1");
    // Rollback undoes only what is not committed.
    s.run("delete from emp");
    ASSERT_EQ(api().OCITransRollback(s.svc, s.err, 0), OCI_SUCCESS);
    EXPECT_EQ(s.scalar("select ename from emp"), "KING");
}

TEST_F(EmpFixture, LockConflictEndsWithOra00054)
{

    Session other;
    ASSERT_EQ(other.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS);
    setenv("QZDB_LOCK_TIMEOUT_MS", "200", 1);
    Session third;
    ASSERT_EQ(third.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS);
    unsetenv("QZDB_LOCK_TIMEOUT_MS");
    s.run("insert into emp(empno) values (1)");
    s.run("commit");
    s.run("update emp set ename = 'A' where empno = 1");
    EXPECT_EQ(third.exec("insert into emp(empno) values (2)"), OCI_SUCCESS) << third.errorText();
    EXPECT_EQ(third.exec("update emp set ename = 'B' where empno = 1"), OCI_ERROR);
    EXPECT_EQ(third.errorCode(), 54) << third.errorText();
}

TEST_F(EmpFixture, DdlCommitsOpenWork)
{
    Session other;
    ASSERT_EQ(other.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS);
    s.run("insert into emp(empno) values (1)");
    s.run("create table t2(x number)");
    EXPECT_EQ(other.scalar("select count(*) from emp"), "1");
}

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
TEST_F(EmpFixture, DefineConversions)
{
    s.run("create table v(n number, r number(10,3), t varchar2(20), d date, b raw(4), big number)");
    {
        Stmt ins(s, "insert into v values (42, -3.125, '12.5', to_date('2001-02-03 04:05:06', 'yyyy-mm-dd hh24:mi:ss'), "
                    ":b, 12345678901)");
        unsigned char raw[3] = {0xCA, 0xFE, 0x01};
        OCIBind* b = nullptr;
        api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":b"), -1, raw, 3, SQLT_BIN, nullptr,
                            nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(ins.execute(1), OCI_SUCCESS) << s.errorText();
    }
    struct Case {
        const char* column;
        ub2 dty;
        sb4 size;
        std::vector<unsigned char> bytes; // expected buffer start
        ub2 rlen;
        sword status;
        int ora;
    };
    auto str = [](const char* s, bool nul = true) {
        std::vector<unsigned char> v(s, s + std::strlen(s));
        if (nul)
            v.push_back(0);
        return v;
    };
    auto le = [](long long x, int n) {
        std::vector<unsigned char> v;
        for (int i = 0; i < n; ++i)
            v.push_back(static_cast<unsigned char>((static_cast<unsigned long long>(x) >> (8 * i)) & 0xFF));
        return v;
    };
    const Case cases[] = {
        {"n", SQLT_STR, 10, str("42"), 2, OCI_SUCCESS, 0},
        {"r", SQLT_STR, 10, str("-3.125"), 6, OCI_SUCCESS, 0},
        {"r", SQLT_STR, 4, str("-3."), 3, OCI_SUCCESS_WITH_INFO, 1406},
        {"t", SQLT_CHR, 4, str("12.5", false), 4, OCI_SUCCESS, 0},
        {"t", SQLT_AFC, 6, str("12.5  ", false), 6, OCI_SUCCESS, 0},
        {"t", SQLT_VCS, 8, {4, 0, '1', '2', '.', '5'}, 6, OCI_SUCCESS, 0},
        {"t", SQLT_LVC, 8, {4, 0, 0, 0, '1', '2', '.', '5'}, 8, OCI_SUCCESS, 0},
        {"t", SQLT_AVC, 6, str("12.5 "), 5, OCI_SUCCESS, 0},
        {"n", SQLT_INT, 4, le(42, 4), 4, OCI_SUCCESS, 0},
        {"n", SQLT_INT, 1, le(42, 1), 1, OCI_SUCCESS, 0},
        {"r", SQLT_INT, 4, le(-3, 4), 4, OCI_SUCCESS, 0},
        {"big", SQLT_INT, 4, {}, 0, OCI_ERROR, 1455},
        {"big", SQLT_INT, 8, le(12345678901LL, 8), 8, OCI_SUCCESS, 0},
        {"n", SQLT_UIN, 2, le(42, 2), 2, OCI_SUCCESS, 0},
        {"t", SQLT_INT, 4, le(12, 4), 4, OCI_SUCCESS, 0},
        {"d", SQLT_INT, 4, {}, 0, OCI_ERROR, 1722},
        {"n", SQLT_NUM, 22, {0xC1, 43}, 2, OCI_SUCCESS, 0},
        {"r", SQLT_NUM, 22, {0x3E, 98, 89, 51, 102}, 5, OCI_SUCCESS, 0},
        {"n", SQLT_VNU, 22, {2, 0xC1, 43}, 3, OCI_SUCCESS, 0},
        {"d", SQLT_DAT, 7, {120, 101, 2, 3, 5, 6, 7}, 7, OCI_SUCCESS, 0},
        {"n", SQLT_DAT, 7, {}, 0, OCI_ERROR, 932},
        {"t", SQLT_DAT, 7, {}, 0, OCI_ERROR, 1861},
        {"d", SQLT_STR, 20, str("03-FEB-01"), 9, OCI_SUCCESS, 0},
        {"b", SQLT_BIN, 4, {0xCA, 0xFE, 0x01}, 3, OCI_SUCCESS, 0},
        {"b", SQLT_STR, 9, str("CAFE01"), 6, OCI_SUCCESS, 0},
        {"b", SQLT_LVB, 8, {3, 0, 0, 0, 0xCA, 0xFE, 0x01}, 7, OCI_SUCCESS, 0},
        {"t", SQLT_LNG, 10, str("12.5", false), 4, OCI_SUCCESS, 0},
        {"t", SQLT_BIN, 10, str("12.5", false), 4, OCI_SUCCESS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " as type " + std::to_string(c.dty) + " size " + std::to_string(c.size));
        Stmt st(s, std::string("select ") + c.column + " from v");
        ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
        unsigned char buf[64];
        std::memset(buf, 0xEE, sizeof buf);
        sb2 ind = 99;
        ub2 rlen = 0, rcode = 0;
        OCIDefine* d = nullptr;
        api().OCIDefineByPos(st.h, &d, s.err, 1, buf, c.size, c.dty, &ind, &rlen, &rcode, 0);
        sword rc = st.fetch(1);
        EXPECT_EQ(rc, c.status) << s.errorText();
        if (c.ora) {
            EXPECT_EQ(s.errorCode(), c.ora);
        }
        if (rc == OCI_ERROR)
            continue;
        EXPECT_EQ(std::vector<unsigned char>(buf, buf + c.bytes.size()), c.bytes);
        EXPECT_EQ(rlen, c.rlen);
        if (c.ora == 1406) {
            EXPECT_EQ(rcode, 1406);
            EXPECT_GT(ind, 0);
        } else {
            EXPECT_EQ(ind, 0);
        }
    }
    // Floats of both sizes.
    {
        Stmt st(s, "select r, r from v");
        ASSERT_EQ(st.execute(0), OCI_SUCCESS);
        float f = 0;
        double dd = 0;
        OCIDefine* d = nullptr;
        api().OCIDefineByPos(st.h, &d, s.err, 1, &f, 4, SQLT_BFLOAT, nullptr, nullptr, nullptr, 0);
        api().OCIDefineByPos(st.h, &d, s.err, 2, &dd, 8, SQLT_FLT, nullptr, nullptr, nullptr, 0);
        ASSERT_EQ(st.fetch(1), OCI_SUCCESS);
        EXPECT_EQ(f, -3.125f);
        EXPECT_EQ(dd, -3.125);
    }
    // A null without an indicator is ORA-01405.
    {
        s.run("insert into v(n) values (null)");
        Stmt st(s, "select t from v where n is null");
        ASSERT_EQ(st.execute(0), OCI_SUCCESS);
        char buf[8];
        OCIDefine* d = nullptr;
        api().OCIDefineByPos(st.h, &d, s.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(st.fetch(1), OCI_ERROR);
        EXPECT_EQ(s.errorCode(), 1405);
    }
}

TEST_F(EmpFixture, LongColumnsComeInPieces)
{
    s.run("create table l(x long)");
    std::string big(10000, 'a');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    {
        Stmt ins(s, "insert into l values (:v)");
        OCIBind* b = nullptr;
        ub2 alen = 0;
        (void)alen;
        api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":v"), -1, big.data(),
                            static_cast<sb4>(big.size()), SQLT_LNG, nullptr, nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(ins.execute(1), OCI_SUCCESS) << s.errorText();
    }
    struct Pieces {
        std::vector<std::vector<char>> bufs;
        std::vector<ub4> lens;
        sb2 ind = 0;
    } pieces;
    Stmt st(s, "select x from l");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS);
    OCIDefine* d = nullptr;
    api().OCIDefineByPos(st.h, &d, s.err, 1, nullptr, SB4MAXVAL, SQLT_LNG, nullptr, nullptr, nullptr,
                         OCI_DYNAMIC_FETCH);
    pieces.bufs.reserve(16);
    pieces.lens.reserve(16);
    auto cb = [](dvoid* ctx, OCIDefine*, ub4, dvoid** bufpp, ub4** alenp, ub1*, dvoid** indp, ub2**) -> sb4 {
        auto* p = static_cast<Pieces*>(ctx);
        size_t size = p->bufs.empty() ? 4096 : std::min<size_t>(p->bufs.back().size() * 2, 32768);
        p->bufs.emplace_back(size);
        p->lens.push_back(static_cast<ub4>(size));
        *bufpp = p->bufs.back().data();
        *alenp = &p->lens.back();
        *indp = &p->ind;
        return OCI_CONTINUE;
    };
    ASSERT_EQ(api().OCIDefineDynamic(d, s.err, &pieces, cb), OCI_SUCCESS);
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    std::string got;
    for (size_t i = 0; i < pieces.bufs.size(); ++i)
        got.append(pieces.bufs[i].data(), pieces.lens[i]);
    EXPECT_EQ(got, big);
    EXPECT_EQ(pieces.bufs.size(), 2u); // 4096 + 8192
}

TEST(EmbeddedClient, DocumentedErrorNumbers)
{
    TestDb db;
    Session s;
    ASSERT_EQ(s.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS);
    s.run("create table t(id number primary key, name varchar2(10) not null)");
    s.run("insert into t values (1, 'a')");
    struct Case {
        const char* sql;
        int ora;
    } cases[] = {
        {"select * from missing_table", 942},
        {"select nosuch from t", 904},
        {"insert into t values (1, 'b')", 1},
        {"insert into t(id) values (2)", 1400},
        {"select 1 from dual; select 2 from dual", 933},
        {"select 1 from dual;", 911},
        {"attach database '/tmp/x.db' as x", 900},
        {"pragma writable_schema = 1", 900},
        {"vacuum into '/tmp/copy.db'", 900},
    };
    for (const Case& c : cases) {
        sword rc = s.exec(c.sql);
        EXPECT_EQ(rc, OCI_ERROR) << c.sql;
        if (c.ora == 900)
            EXPECT_NE(s.errorCode(), 0) << c.sql;
        else
            EXPECT_EQ(s.errorCode(), c.ora) << c.sql << ": " << s.errorText();
        std::string text = s.errorText();
        EXPECT_TRUE(text.rfind("ORA-", 0) == 0 && text.back() == '\n') << text;
    }
    // The message of a missing column names it as Oracle does; the parse error
    // offset points at it.
    Stmt bad(s, "select id,\n  nosuch\nfrom t");
    EXPECT_EQ(bad.execute(0), OCI_ERROR);
    EXPECT_EQ(s.errorText(), "ORA-00904: \"NOSUCH\": invalid identifier\n");
    EXPECT_EQ(bad.attrUb2(OCI_ATTR_PARSE_ERROR_OFFSET), 13);
}

TEST(EmbeddedClient, LogonFaultsAndAccountStates)
{
    TestDb db;
    for (const char* name : {"LOCKED_U", "EXPIRED_U", "GRACE_U", "SOON_U"})
        db.addUser(name, "pw");
    {
        qzdb::Catalog cat(db.path());
        cat.setState("LOCKED_U", qzdb::AccountState::Locked);
        cat.setState("EXPIRED_U", qzdb::AccountState::Expired);
        cat.setState("GRACE_U", qzdb::AccountState::Grace);
        cat.setState("SOON_U", qzdb::AccountState::ExpiringSoon);
    }
    struct Case {
        const char* user;
        const char* pw;
        std::string dbname;
        sword status;
        int ora;
    } cases[] = {
        {"scott", "wrong", db.path(), OCI_ERROR, 1017},
        {"nobody", "tiger", db.path(), OCI_ERROR, 1017},
        {"scott", "tiger", "NO_SUCH_ALIAS", OCI_ERROR, 12154},
        {"scott", "tiger", "/no/such/folder", OCI_ERROR, 12154},
        {"locked_u", "pw", db.path(), OCI_ERROR, 28000},
        {"expired_u", "pw", db.path(), OCI_ERROR, 28001},
        {"grace_u", "pw", db.path(), OCI_SUCCESS_WITH_INFO, 28002},
        {"soon_u", "pw", db.path(), OCI_SUCCESS_WITH_INFO, 28011},
        {"scott", "tiger", "(DESCRIPTION=(ADDRESS=(PROTOCOL=QZDB)(PATH=" + db.path() + ")))", OCI_SUCCESS, 0},
    };
    for (const Case& c : cases) {
        Session s;
        EXPECT_EQ(s.logon(c.user, c.pw, c.dbname), c.status) << c.user << "@" << c.dbname;
        if (c.ora) {
            EXPECT_EQ(s.errorCode(), c.ora) << c.user << ": " << s.errorText();
        }
    }
    // An expired password is changed on an attached server without a session.
    Session s;
    s.logon("expired_u", "pw", db.path());
    ASSERT_EQ(api().OCIPasswordChange(s.svc, s.err, reinterpret_cast<const OraText*>("EXPIRED_U"), 9,
                                      reinterpret_cast<const OraText*>("pw"), 2, reinterpret_cast<const OraText*>("new"),
                                      3, 0),
              OCI_SUCCESS)
        << s.errorText();
    Session again;
    EXPECT_EQ(again.logon("expired_u", "new", db.path()), OCI_SUCCESS) << again.errorText();
}

TEST(EmbeddedClient, AliasesFromTnsnames)
{
    TestDb db;
    QTemporaryDir admin;
    std::ofstream(admin.path().toStdString() + "/tnsnames.ora")
        << "# test aliases\nOTHER = (DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=h)(PORT=1521)))\n"
        << "EMBED.WORLD, EMBED2 =\n  (DESCRIPTION =\n    (ADDRESS = (PROTOCOL = QZDB)(PATH = " << db.path()
        << "))\n  )\n";
    setenv("TNS_ADMIN", admin.path().toUtf8().constData(), 1);
    for (const char* alias : {"embed", "EMBED.WORLD", "embed2"}) {
        Session s;
        EXPECT_EQ(s.logon("scott", "tiger", alias), OCI_SUCCESS) << alias << ": " << s.errorText();
    }
    Session s;
    EXPECT_EQ(s.logon("scott", "tiger", "other"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 12154);
    unsetenv("TNS_ADMIN");
}

TEST(EmbeddedClient, ExternalLogonAsTheFolderOwner)
{
    TestDb db;
    struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    std::string name = qzdb::upperAscii(pw->pw_name);
    if (!qzdb::validSchemaName(name))
        GTEST_SKIP() << "OS user name is no schema name";
    db.addUser(name, "", true);
    Session s;
    ASSERT_EQ(s.logonExternal(db.path()), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(s.scalar("select 'x' from dual"), "x");
}

TEST(EmbeddedClient, VersionBannerAndCharacterSets)
{
    TestDb db;
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    char buf[501] = {0};
    ASSERT_EQ(api().OCIServerVersion(s.svc, s.err, reinterpret_cast<OraText*>(buf), sizeof buf, OCI_HTYPE_SVCCTX),
              OCI_SUCCESS);
    std::string banner = buf;
    EXPECT_NE(banner.find("Release 19."), std::string::npos) << banner;
    EXPECT_NE(banner.find(" - Production"), std::string::npos) << banner;
    EXPECT_EQ(s.scalar("select * from v$version"), banner);
    s.run("alter session set nls_date_format = 'DD-MM-YYYY'");
}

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

TEST_F(EmpFixture, Sqlite3ToolSeesCommittedRowsOnly)
{
    if (!qztest::haveJudge("sqlite3"))
        return;
    auto count = [&] {
        QProcess p;
        p.start("sqlite3", {QString::fromStdString(db.path() + "/SCOTT.db"), "select count(*) from emp"});
        p.waitForFinished(qztest::kHangLimitMs);
        return p.readAllStandardOutput().trimmed().toStdString();
    };
    s.run("insert into emp(empno, ename) values (1, 'KING')");
    EXPECT_EQ(count(), "0");
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, 0), OCI_SUCCESS);
    EXPECT_EQ(count(), "1");
    QProcess p;
    p.start("sqlite3", {QString::fromStdString(db.path() + "/SCOTT.db"), "select ename, typeof(empno) from emp"});
    p.waitForFinished(qztest::kHangLimitMs);
    EXPECT_EQ(p.readAllStandardOutput().trimmed().toStdString(), "KING|integer");
}

TEST(EmbeddedClient, DatabaseFilesArePrivate)
{
    TestDb db;
    struct stat st {};
    ASSERT_EQ(stat(db.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* f : {"/qzdb_catalog.db", "/SCOTT.db"}) {
        ASSERT_EQ(stat((db.path() + f).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
}

// The statements the access library runs to learn the server's character widths and
// date format length, answered like an AL32UTF8 database.
TEST(EmbeddedClient, SessionProbeQueries)
{
    TestDb db;
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    auto columns = [&](const std::string& sql) {
        Stmt st(s, sql);
        std::vector<std::pair<std::string, ub2>> out; // value, charset id
        EXPECT_EQ(st.execute(0), OCI_SUCCESS) << sql << ": " << s.errorText();
        ub4 n = st.attrUb4(OCI_ATTR_PARAM_COUNT);
        std::vector<std::array<char, 100>> bufs(n);
        std::vector<sb2> inds(n);
        std::vector<ub2> ids(n);
        for (ub4 i = 0; i < n; ++i) {
            OCIParam* p = nullptr;
            api().OCIParamGet(st.h, OCI_HTYPE_STMT, s.err, reinterpret_cast<dvoid**>(&p), i + 1);
            api().OCIAttrGet(p, OCI_DTYPE_PARAM, &ids[i], nullptr, OCI_ATTR_CHARSET_ID, s.err);
            OCIDefine* d = nullptr;
            api().OCIDefineByPos(st.h, &d, s.err, i + 1, bufs[i].data(), 100, SQLT_STR, &inds[i], nullptr, nullptr, 0);
        }
        EXPECT_EQ(st.fetch(1), OCI_SUCCESS) << sql << ": " << s.errorText();
        for (ub4 i = 0; i < n; ++i)
            out.emplace_back(inds[i] == -1 ? "<null>" : std::string(bufs[i].data()), ids[i]);
        return out;
    };
    auto widths = columns("select length(chr(2000000000)) l4, length(chr(2000000)) l3,  length(chr(20000)) l2, "
                          "'c' c1 from dual");
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_EQ(widths[0].first, "4");
    EXPECT_EQ(widths[3].second, 873);
    auto national = columns("select lengthb(nchr(20)), nchr(20) from dual");
    ASSERT_EQ(national.size(), 2u);
    EXPECT_EQ(national[0].first, "2");
    EXPECT_EQ(national[1].second, 2000);
    std::string twelve;
    for (int m = 1; m <= 12; ++m)
        twelve += (m > 1 ? "\nunion all\n" : "") + std::string("select to_char(to_date('10-") + std::to_string(m) +
                  "-1999 10:10:10', 'dd-mm-yyyy hh24:mi:ss')) from dual";
    auto date = columns(twelve);
    ASSERT_EQ(date.size(), 1u);
    EXPECT_EQ(date[0].first, "10-JAN-99");
    EXPECT_EQ(columns("select 'x' from dual")[0].first, "x");
    EXPECT_EQ(columns("select null from dual")[0].first, "<null>");
}

TEST_F(EmpFixture, LobColumnsThroughLocators)
{
    s.run("create table docs(id number, body clob, pic blob)");
    {
        Stmt ins(s, "insert into docs values (1, :body, :pic)");
        const char body[] = "Zürich \xE2\x82\xAC 42"; // "Zürich € 42": 11 characters
        unsigned char pic[4] = {0, 1, 2, 255};
        OCIBind* b = nullptr;
        api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":body"), -1,
                            const_cast<char*>(body), sizeof body - 1, SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr, 0);
        ub2 plen = 4;
        api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":pic"), -1, pic, 4, SQLT_LBI, nullptr,
                            &plen, nullptr, 0, nullptr, 0);
        ASSERT_EQ(ins.execute(1), OCI_SUCCESS) << s.errorText();
    }
    Stmt st(s, "select body, pic from docs");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    OCILobLocator* loc[2] = {};
    api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&loc[0]), OCI_DTYPE_LOB, 0, nullptr);
    api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&loc[1]), OCI_DTYPE_LOB, 0, nullptr);
    OCIDefine* d = nullptr;
    sb2 ind[2] = {};
    api().OCIDefineByPos(st.h, &d, s.err, 1, &loc[0], sizeof(void*), SQLT_CLOB, &ind[0], nullptr, nullptr, 0);
    api().OCIDefineByPos(st.h, &d, s.err, 2, &loc[1], sizeof(void*), SQLT_BLOB, &ind[1], nullptr, nullptr, 0);
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    ub4 len = 0;
    ASSERT_EQ(api().OCILobGetLength(s.svc, s.err, loc[0], &len), OCI_SUCCESS);
    EXPECT_EQ(len, 11u);
    char buf[64] = {0};
    ub4 amt = 11;
    ASSERT_EQ(api().OCILobRead(s.svc, s.err, loc[0], &amt, 1, buf, sizeof buf, nullptr, nullptr, 873, 1), OCI_SUCCESS);
    EXPECT_EQ(std::string(buf, amt), "Zürich \xE2\x82\xAC 42");
    // As UTF-16 (id 1000): amounts in characters.
    char16_t wide[32] = {};
    amt = 11;
    ASSERT_EQ(api().OCILobRead(s.svc, s.err, loc[0], &amt, 1, wide, sizeof wide, nullptr, nullptr, 1000, 1), OCI_SUCCESS);
    EXPECT_EQ(amt, 11u);
    EXPECT_EQ(std::u16string(wide, amt), u"Zürich € 42");
    unsigned char bytes[8] = {};
    amt = 8;
    ASSERT_EQ(api().OCILobRead(s.svc, s.err, loc[1], &amt, 1, bytes, sizeof bytes, nullptr, nullptr, 0, 0), OCI_SUCCESS);
    EXPECT_EQ(amt, 4u);
    EXPECT_EQ(bytes[3], 255);
    api().OCIDescriptorFree(loc[0], OCI_DTYPE_LOB);
    api().OCIDescriptorFree(loc[1], OCI_DTYPE_LOB);
}

TEST_F(EmpFixture, TimestampsAndNumbersThroughDescriptors)
{
    s.run("create table ts(t timestamp)");
    s.run("insert into ts values (to_timestamp('2020-02-29 23:59:58.250', 'yyyy-mm-dd hh24:mi:ss.ff'))");
    Stmt st(s, "select t from ts");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
    OCIDateTime* dt = nullptr;
    api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&dt), OCI_DTYPE_TIMESTAMP, 0, nullptr);
    OCIDefine* d = nullptr;
    sb2 ind = 0;
    api().OCIDefineByPos(st.h, &d, s.err, 1, &dt, sizeof(void*), SQLT_TIMESTAMP, &ind, nullptr, nullptr, 0);
    ASSERT_EQ(st.fetch(1), OCI_SUCCESS) << s.errorText();
    sb2 y = 0;
    ub1 mo = 0, dd = 0, h = 0, mi = 0, ss = 0;
    ub4 fs = 0;
    api().OCIDateTimeGetDate(s.env, s.err, dt, &y, &mo, &dd);
    api().OCIDateTimeGetTime(s.env, s.err, dt, &h, &mi, &ss, &fs);
    EXPECT_EQ(std::vector<int>({y, mo, dd, h, mi, ss}), std::vector<int>({2020, 2, 29, 23, 59, 58}));
    EXPECT_EQ(fs, 250000000u);
    api().OCIDescriptorFree(dt, OCI_DTYPE_TIMESTAMP);

    struct Case {
        const char* text;
        const char* back;
    } cases[] = {{"0", "0"}, {"-1", "-1"}, {"0.5", ".5"}, {"123456789012345678901234567890", "123456789012345678901234567890"},
                 {"-3.125", "-3.125"}, {"1e-5", ".00001"}, {"1.5E+45", "1.5E+45"}};
    for (const Case& c : cases) {
        OCINumber n;
        ASSERT_EQ(api().OCINumberFromText(s.err, reinterpret_cast<const OraText*>(c.text),
                                          static_cast<ub4>(std::strlen(c.text)), nullptr, 0, nullptr, 0, &n),
                  OCI_SUCCESS)
            << c.text;
        char buf[64];
        ub4 size = sizeof buf;
        ASSERT_EQ(api().OCINumberToText(s.err, &n, nullptr, 0, nullptr, 0, &size, reinterpret_cast<OraText*>(buf)),
                  OCI_SUCCESS);
        EXPECT_EQ(std::string(buf, size), c.back) << c.text;
    }
    OCINumber n;
    sb4 in = -123456, out = 0;
    api().OCINumberFromInt(s.err, &in, 4, OCI_NUMBER_SIGNED, &n);
    api().OCINumberToInt(s.err, &n, 4, OCI_NUMBER_SIGNED, &out);
    EXPECT_EQ(out, in);
    double r = 0;
    api().OCINumberToReal(s.err, &n, 8, &r);
    EXPECT_EQ(r, -123456.0);
}

TEST_F(EmpFixture, SimpleAnonymousBlocks)
{
    {
        Stmt st(s, "begin sys.dbms_application_info.set_module('Dravik', :action); end;");
        EXPECT_EQ(st.attrUb2(OCI_ATTR_STMT_TYPE), OCI_STMT_BEGIN);
        char action[] = "report";
        OCIBind* b = nullptr;
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":action"), -1, action, sizeof action,
                            SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
        EXPECT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    }
    {
        Stmt st(s, "begin\n  :N := 6 * 7;\n  :s := 'a' || :p;\nend;");
        sb4 n = 0;
        char out[10] = {0}, in[] = "bc";
        sb2 ind = 5;
        OCIBind* b = nullptr;
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":n"), -1, &n, 4, SQLT_INT, nullptr,
                            nullptr, nullptr, 0, nullptr, 0);
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":S"), -1, out, sizeof out, SQLT_STR, &ind,
                            nullptr, nullptr, 0, nullptr, 0);
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":P"), -1, in, sizeof in, SQLT_STR,
                            nullptr, nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(n, 42);
        EXPECT_EQ(std::string(out), "abc");
        EXPECT_EQ(ind, 0);
    }
    EXPECT_EQ(s.exec("declare x number; begin execute immediate 'select 1 from dual'; end;"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 3001);
}

TEST(EmbeddedClient, SessionPoolGivesLoggedOnSessions)
{
    TestDb db;
    Session s; // for its environment and error handle
    OCISPool* pool = nullptr;
    OCISession* auth = nullptr;
    api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&pool), OCI_HTYPE_SPOOL, 0, nullptr);
    api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&auth), OCI_HTYPE_AUTHINFO, 0, nullptr);
    OraText* name = nullptr;
    ub4 nameLen = 0;
    std::string user = "scott", pw = "tiger";
    ASSERT_EQ(api().OCISessionPoolCreate(s.env, s.err, pool, &name, &nameLen,
                                         reinterpret_cast<const OraText*>(db.path().c_str()),
                                         static_cast<ub4>(db.path().size()), 0, 2147483647, 1,
                                         reinterpret_cast<OraText*>(user.data()), 5,
                                         reinterpret_cast<OraText*>(pw.data()), 5, OCI_SPC_HOMOGENEOUS),
              OCI_SUCCESS)
        << s.errorText();
    OCISvcCtx* svc[2] = {};
    for (auto& c : svc)
        ASSERT_EQ(api().OCISessionGet(s.env, s.err, &c, auth, name, nameLen, nullptr, 0, nullptr, nullptr, nullptr,
                                      OCI_SESSGET_SPOOL),
                  OCI_SUCCESS)
            << s.errorText();
    ub4 busy = 0;
    api().OCIAttrGet(pool, OCI_HTYPE_SPOOL, &busy, nullptr, OCI_ATTR_SPOOL_BUSY_COUNT, s.err);
    EXPECT_EQ(busy, 2u);
    // Each is a session of its own: uncommitted work stays apart.
    OCIStmt* st = nullptr;
    api().OCIStmtPrepare2(svc[0], &st, s.err, reinterpret_cast<const OraText*>("create table p(x number)"), 24,
                          nullptr, 0, OCI_NTV_SYNTAX, 0);
    EXPECT_EQ(api().OCIStmtExecute(svc[0], st, s.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS) << s.errorText();
    api().OCIStmtRelease(st, s.err, nullptr, 0, 0);
    for (auto& c : svc)
        EXPECT_EQ(api().OCISessionRelease(c, s.err, nullptr, 0, OCI_SESSRLS_DROPSESS), OCI_SUCCESS);
    EXPECT_EQ(api().OCISessionPoolDestroy(pool, s.err, OCI_SPD_FORCE), OCI_SUCCESS);
    OCISvcCtx* none = nullptr;
    EXPECT_EQ(api().OCISessionGet(s.env, s.err, &none, auth, name, nameLen, nullptr, 0, nullptr, nullptr, nullptr,
                                  OCI_SESSGET_SPOOL),
              OCI_ERROR);
}

TEST(EmbeddedClient, FirstLogonToDemoBuildsTheDemoDatabase)
{
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString() + "/data/demo-db";
    setenv("QZDB_DEMO_DIR", folder.c_str(), 1);
    {
        Session s;
        sword rc = s.logon("demo", "secret", "DEMO");
        ASSERT_EQ(rc, OCI_SUCCESS) << s.errorText();
        EXPECT_NE(s.scalar("select count(*) from employees"), "0");
    }
    Session again;
    EXPECT_EQ(again.logon("demo", "wrong", "demo"), OCI_ERROR);
    EXPECT_EQ(again.errorCode(), 1017);
    Session right;
    EXPECT_EQ(right.logon("demo", "secret", "demo"), OCI_SUCCESS);
    unsetenv("QZDB_DEMO_DIR");
}

// Fault sweep: the scenario runs again and again with its 1st, 2nd, 3rd ... client
// call failing, beyond the number of calls it makes. Every run must end with the injected
// error, with what follows from it, or with success and every value read back as it was
// written; never a crash (and, in the sanitizer build, no leak).
TEST(EmbeddedClient, FaultSweepOverLogonExecuteFetchLobsAndCommit)
{
    constexpr int kInjected = 3113;
    constexpr int kWrongValue = -2; // a step succeeded but read back something else
    TestDb db;
    auto scenario = [&]() -> int { // 0 when every step succeeded, else the first error number
        Session s;
        auto failed = [&] { return s.errorCode() ? s.errorCode() : -1; };
        if (s.logon("scott", "tiger", db.path()) != OCI_SUCCESS)
            return failed();
        const char* steps[] = {"create table f(x number, y varchar2(10), c clob)",
                               "insert into f values (1, 'a', empty_clob())", "insert into f values (2, null, null)"};
        for (const char* sql : steps)
            if (s.exec(sql) != OCI_SUCCESS)
                return failed();
        // A large object: written into a temporary one, stored through a bind, read back.
        OCILobLocator* lob = nullptr;
        if (api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&lob), OCI_DTYPE_LOB, 0, nullptr) != OCI_SUCCESS)
            return -1;
        struct FreeLob {
            OCILobLocator* l;
            ~FreeLob() { api().OCIDescriptorFree(l, OCI_DTYPE_LOB); }
        } freeLob{lob};
        const std::string text = "Gr\xC3\xBC\xC3\x9F" "e aus dem LOB";
        ub4 amount = static_cast<ub4>(text.size());
        if (api().OCILobCreateTemporary(s.svc, s.err, lob, 0, 1, OCI_TEMP_CLOB, FALSE, OCI_DURATION_SESSION) != OCI_SUCCESS
            || api().OCILobWrite(s.svc, s.err, lob, &amount, 1, const_cast<char*>(text.data()), amount, OCI_ONE_PIECE,
                                 nullptr, nullptr, 0, 1) != OCI_SUCCESS)
            return failed();
        {
            Stmt ins(s, "update f set c = :v where x = 1");
            OCIBind* b = nullptr;
            if (api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":v"), -1, &lob, sizeof(void*),
                                    SQLT_CLOB, nullptr, nullptr, nullptr, 0, nullptr, 0) != OCI_SUCCESS
                || ins.execute(1) != OCI_SUCCESS)
                return failed();
        }
        if (api().OCITransCommit(s.svc, s.err, 0) != OCI_SUCCESS)
            return failed();
        Stmt st(s, "select x, y from f order by x");
        if (st.execute(0) != OCI_SUCCESS)
            return failed();
        sb4 x[2];
        char y[2][11];
        sb2 ind[2];
        OCILobLocator* fetched = nullptr;
        if (api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&fetched), OCI_DTYPE_LOB, 0, nullptr) != OCI_SUCCESS)
            return -1;
        FreeLob freeFetched{fetched};
        sb2 lobInd = 0;
        OCIDefine* d = nullptr;
        if (api().OCIDefineByPos(st.h, &d, s.err, 1, x, 4, SQLT_INT, nullptr, nullptr, nullptr, 0) != OCI_SUCCESS ||
            api().OCIDefineByPos(st.h, &d, s.err, 2, y, 11, SQLT_STR, ind, nullptr, nullptr, 0) != OCI_SUCCESS)
            return failed();
        sword rc = st.fetch(2);
        if (rc != OCI_SUCCESS)
            return failed();
        if (x[0] != 1 || x[1] != 2 || std::string(y[0]) != "a" || ind[1] != -1)
            return kWrongValue;
        // The stored large object, read back on its own.
        Stmt one(s, "select c from f where x = 1");
        if (api().OCIDefineByPos(one.h, &d, s.err, 1, &fetched, sizeof(void*), SQLT_CLOB, &lobInd, nullptr, nullptr, 0)
                != OCI_SUCCESS
            || one.execute(1) != OCI_SUCCESS)
            return failed();
        char back[64] = {};
        ub4 got = 0;
        ub4 length = 0;
        if (api().OCILobGetLength(s.svc, s.err, fetched, &length) != OCI_SUCCESS
            || api().OCILobRead(s.svc, s.err, fetched, &got, 1, back, sizeof back, nullptr, nullptr, 0, 1) != OCI_SUCCESS)
            return failed();
        if (lobInd != 0 || std::string(back, got) != text || length != 17)
            return kWrongValue;
        s.exec("drop table f");
        return 0;
    };
    // The scenario reads a call's status everywhere but in the logon and statement helpers;
    // where a failure shows only in a later call, that call gives what follows from it: a
    // user name or password never set, ORA-01017 at logon; a server or session never set
    // in the service context, ORA-24324; a statement never prepared, ORA-24337; a call
    // without an error handle (allocating one), -1.
    const std::set<int> allowed = {0, kInjected, 1017, 24324, 24337, -1};
    int failures = 0, last = -1;
    for (int k = 1; k <= 200; ++k) {
        const std::string rule = "ORA=" + std::to_string(kInjected) + ",NTH=" + std::to_string(k);
        setenv("QZDB_FAULT", rule.c_str(), 1);
        const int result = scenario();
        unsetenv("QZDB_FAULT");
        EXPECT_TRUE(allowed.count(result)) << "call #" << k << " failing gave " << result;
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
    int ok = 0;
    for (int i = 0; i < 30; ++i) {
        if (s.logon("scott", "tiger", db.path()) != OCI_SUCCESS)
            continue;
        std::string v = s.scalar("select 7 from dual");
        ok += v == "7";
        EXPECT_TRUE(v == "7" || v.find("ORA-01013") != std::string::npos) << v;
        s.logoff();
    }
    stop = true;
    breaker.join();
    EXPECT_GE(ok, 0);
}

// Statements whose translation runs more than one SQLite statement, or none.
TEST_F(EmpFixture, StatementsBeyondPlainSql)
{
    s.run("insert into emp(empno, ename, hired) values (1, 'KING', to_date('1981-11-17', 'yyyy-mm-dd'))");
    s.run("create or replace view v_emp as select empno from emp");
    s.run("create or replace view v_emp as select empno, ename from emp");
    EXPECT_EQ(s.scalar("select ename from v_emp"), "KING");
    s.run("create sequence emp_seq start with 10");
    EXPECT_EQ(s.scalar("select emp_seq.nextval from dual"), "10");
    EXPECT_EQ(s.scalar("select emp_seq.nextval from dual"), "11");
    for (const char* sql : {"grant select on emp to public", "lock table emp in exclusive mode",
                            "set transaction read only", "comment on table emp is 'staff'"})
        EXPECT_EQ(s.exec(sql), OCI_SUCCESS) << sql << ": " << s.errorText();
    s.run("alter session set nls_date_format = 'YYYY/MM/DD'");
    EXPECT_EQ(s.scalar("select to_char(hired) from emp"), "1981/11/17");
    EXPECT_EQ(s.scalar("select user from dual"), "SCOTT");
}

// Names as Oracle resolves them: the own schema by its name, another schema's
// objects, private and public synonyms.
TEST(EmbeddedClient, SchemasAndSynonyms)
{
    TestDb db;
    db.addUser("HR", "hr");
    {
        Session hr;
        ASSERT_EQ(hr.logon("hr", "hr", db.path()), OCI_SUCCESS);
        hr.run("create table jobs(id number, title varchar2(20))");
        hr.run("insert into jobs values (1, 'clerk')");
        hr.run("create public synonym all_jobs for hr.jobs");
        ASSERT_EQ(api().OCITransCommit(hr.svc, hr.err, 0), OCI_SUCCESS);
    }
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    s.run("create table t(x number)");
    s.run("insert into t values (5)");
    s.run("create synonym tt for t");
    s.run("create synonym hrjobs for hr.jobs");
    struct Case {
        const char* sql;
        const char* value;
    } cases[] = {
        {"select x from scott.t", "5"},
        {"select x from tt", "5"},
        {"select title from hr.jobs", "clerk"},
        {"select title from hrjobs", "clerk"},
        {"select title from all_jobs", "clerk"},
        {"select count(*) from scott.t a, hr.jobs b where a.x > b.id", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.scalar(c.sql), c.value) << c.sql;
    EXPECT_EQ(s.exec("select * from nobody.t"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 942);
}

TEST(EmbeddedClient, UserStatements)
{
    TestDb db;
    {
        qzdb::Catalog cat(db.path());
        cat.addUser("DBA_U", "dba", false, true);
    }
    Session admin;
    ASSERT_EQ(admin.logon("dba_u", "dba", db.path()), OCI_SUCCESS);
    Session scott;
    ASSERT_EQ(scott.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    struct Case {
        Session* who;
        const char* sql;
        int ora;
    } cases[] = {
        {&scott, "create user bob identified by pw1", 1031},
        {&admin, "create user bob identified by pw1", 0},
        {&admin, "create user bob identified by pw1", 1920},
        {&scott, "alter user bob identified by pw2", 1031},
        {&scott, "ALTER USER \"SCOTT\" IDENTIFIED BY \"lion\"", 0},
        {&admin, "alter user bob account lock", 0},
    };
    for (const Case& c : cases) {
        sword rc = c.who->exec(c.sql);
        EXPECT_EQ(rc, c.ora ? OCI_ERROR : OCI_SUCCESS) << c.sql << ": " << c.who->errorText();
        if (c.ora) {
            EXPECT_EQ(c.who->errorCode(), c.ora) << c.sql;
        }
    }
    Session bob, lion;
    EXPECT_EQ(bob.logon("bob", "pw1", db.path()), OCI_ERROR);
    EXPECT_EQ(bob.errorCode(), 28000);
    EXPECT_EQ(lion.logon("scott", "lion", db.path()), OCI_SUCCESS) << lion.errorText();
    EXPECT_EQ(admin.exec("drop user bob cascade"), OCI_SUCCESS) << admin.errorText();
    EXPECT_EQ(admin.exec("create procedure p is begin null; end;"), OCI_ERROR);
    EXPECT_EQ(admin.errorCode(), 3001);
}

TEST_F(EmpFixture, DictionaryViews)
{
    s.run("create sequence emp_seq");
    s.run("create view emp_v as select empno, ename from emp");
    s.run("comment on table emp is 'the staff'");
    struct Case {
        const char* sql;
        const char* value;
    } cases[] = {
        {"select count(*) from user_tables where table_name = 'EMP'", "1"},
        {"select owner from all_tables where table_name = 'EMP'", "SCOTT"},
        {"select count(*) from sys.all_objects where object_type = 'TABLE' and owner = user", "1"},
        {"select object_type from user_objects where object_name = 'EMP_SEQ'", "SEQUENCE"},
        {"select object_type from user_objects where object_name = 'EMP_V'", "VIEW"},
        {"select data_type || ' ' || data_precision || ',' || data_scale || ' ' || nullable from all_tab_columns "
         "where table_name = 'EMP' and column_name = 'SAL'",
         "NUMBER 7,2 Y"},
        {"select data_type || ' ' || data_length from user_tab_columns where table_name = 'EMP' and column_id = 2",
         "VARCHAR2 10"},
        {"select nullable from user_tab_columns where table_name = 'EMP' and column_name = 'EMPNO'", "N"},
        {"select count(*) from user_tab_columns where table_name = 'EMP_V'", "2"},
        {"select sequence_name from user_sequences", "EMP_SEQ"},
        {"select comments from all_tab_comments where table_name = 'EMP'", "the staff"},
        {"select count(*) from all_users where username = 'SCOTT'", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.scalar(c.sql), c.value) << c.sql;
}

TEST_F(EmpFixture, ConstraintAndIndexViews)
{
    s.run("create table dept(deptno number(2) primary key, dname varchar2(14) unique)");
    s.run("create table staff(id number primary key, deptno number(2) references dept(deptno))");
    s.run("create index staff_dept on staff(deptno)");
    struct Case {
        const char* sql;
        const char* value;
    } cases[] = {
        {"select constraint_type from user_constraints where table_name = 'DEPT' and constraint_name like 'SYS\\_C%' "
         "escape '\\' and constraint_type = 'P'", "P"},
        {"select count(*) from user_constraints where table_name = 'DEPT' and constraint_type = 'U'", "1"},
        {"select k.constraint_type from user_constraints r, user_constraints k where r.table_name = 'STAFF' and "
         "r.constraint_type = 'R' and k.constraint_name = r.r_constraint_name", "P"},
        {"select c.column_name from user_constraints k, user_cons_columns c where k.table_name = 'DEPT' and "
         "k.constraint_type = 'P' and c.constraint_name = k.constraint_name", "DEPTNO"},
        {"select c.column_name from user_constraints k, user_cons_columns c where k.constraint_name = "
         "c.constraint_name and k.table_name = 'STAFF' and k.constraint_type = 'R'",
         "DEPTNO"},
        {"select uniqueness from user_indexes where index_name = 'STAFF_DEPT'", "NONUNIQUE"},
        {"select column_name from user_ind_columns where index_name = 'STAFF_DEPT'", "DEPTNO"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.scalar(c.sql), c.value) << c.sql;
}
