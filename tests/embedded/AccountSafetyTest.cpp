// The embedded client against a careless or hostile user: account clauses, password
// forms it cannot check, database folders others can change, secrets in messages and
// traces, define buffers too small for what they receive, and work that must answer a break.
#include "OciClient.h"

#include "Catalog.h"
#include "TestSupport.h"

#include <atomic>
#include <cstring>
#include <vector>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace octest;

namespace {

// A session of a --sysdba user on a fresh database (SCOTT/tiger is there too).
struct AdminFixture : ::testing::Test {
    TestDb db;
    Session admin;
    void SetUp() override
    {
        {
            qzdb::Catalog cat(db.path());
            cat.addUser("DBA_U", "dba", false, true);
        }
        ASSERT_EQ(admin.logon("dba_u", "dba", db.path()), OCI_SUCCESS) << admin.errorText();
    }
    // The ORA number a logon gives (0 on success, warnings included).
    int logonError(const char* user, const char* password)
    {
        Session s;
        const sword rc = s.logon(user, password, db.path());
        return rc == OCI_SUCCESS ? 0 : s.errorCode();
    }
    std::string state(const char* user)
    {
        qzdb::Catalog cat(db.path());
        auto u = cat.findUser(user);
        return u ? std::string(qzdb::accountStateName(u->state)) : std::string("none");
    }
};

} // namespace

TEST_F(AdminFixture, AccountClausesAreHonoured)
{
    struct Case {
        const char* sql;
        const char* user;
        const char* state;
        const char* password;
        int logon;
    } cases[] = {
        {"create user u1 identified by pw password expire account lock", "U1", "EXPIRED & LOCKED", "pw", 28000},
        {"create user u2 identified by pw account lock", "U2", "LOCKED", "pw", 28000},
        {"create user u3 identified by pw password expire", "U3", "EXPIRED", "pw", 28001},
        {"create user u4 identified by pw default tablespace users account unlock", "U4", "OPEN", "pw", 0},
        // A new password does not unlock an account; it ends the expiry of a locked one.
        {"alter user u2 identified by pw2", "U2", "LOCKED", "pw2", 28000},
        {"alter user u1 identified by pw2", "U1", "LOCKED", "pw2", 28000},
        {"alter user u3 identified by pw2", "U3", "OPEN", "pw2", 0},
        {"alter user u1 password expire", "U1", "EXPIRED & LOCKED", "pw2", 28000},
        {"alter user u1 account unlock", "U1", "EXPIRED", "pw2", 28001},
        {"alter user u2 identified by pw3 account unlock", "U2", "OPEN", "pw3", 0},
        {"alter user u4 account lock password expire", "U4", "EXPIRED & LOCKED", "pw", 28000},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(admin.exec(c.sql), OCI_SUCCESS) << c.sql << ": " << admin.errorText();
        EXPECT_EQ(state(c.user), c.state) << c.sql;
        EXPECT_EQ(logonError(c.user, c.password), c.logon) << c.sql;
    }
    // A misspelt account clause is refused, not ignored with the account left open.
    for (const char* sql : {"create user u5 identified by pw account locked", "create user u5 identified by pw password expired",
                            "alter user u4 account unlocked", "alter user u2 password"}) {
        EXPECT_EQ(admin.exec(sql), OCI_ERROR) << sql;
        EXPECT_EQ(admin.errorCode(), 922) << sql << ": " << admin.errorText();
    }
    EXPECT_EQ(state("U5"), "none");
    EXPECT_EQ(state("U4"), "EXPIRED & LOCKED");
    // A user changes its own password but cannot lift its own lock or expiry.
    Session scott;
    ASSERT_EQ(scott.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    EXPECT_EQ(scott.exec("alter user scott identified by lion account unlock"), OCI_ERROR);
    EXPECT_EQ(scott.errorCode(), 1031);
    EXPECT_EQ(logonError("scott", "tiger"), 0);
}

TEST_F(AdminFixture, PasswordHashesOfOtherServersAreRefused)
{
    ASSERT_EQ(admin.exec("create user u identified by first"), OCI_SUCCESS) << admin.errorText();
    for (const char* sql : {"alter user u identified by values 'S:8F2D65FB5547B71C8DA3760F10960428CD307B1C6271691FC55C1F56554A;T:...'",
                            "create user v identified by values '1A2B3C4D5E6F7A8B'"}) {
        EXPECT_EQ(admin.exec(sql), OCI_ERROR) << sql;
        EXPECT_EQ(admin.errorCode(), 2153) << sql << ": " << admin.errorText();
    }
    // The bare word is no password either.
    for (const char* sql : {"alter user u identified by values", "alter user u identified by values abc"}) {
        EXPECT_EQ(admin.exec(sql), OCI_ERROR) << sql;
        EXPECT_EQ(admin.errorCode(), 988) << sql << ": " << admin.errorText();
    }
    EXPECT_EQ(logonError("u", "values"), 1017);
    EXPECT_EQ(logonError("u", "first"), 0);
    EXPECT_EQ(state("V"), "none");
    // A password that is the word, quoted, is a password like any other.
    ASSERT_EQ(admin.exec("alter user u identified by \"values\""), OCI_SUCCESS) << admin.errorText();
    EXPECT_EQ(logonError("u", "values"), 0);
}

// A quoted name in small letters is another user than the upper-case one,
// for the statements that make, change and drop users as for the logon.
TEST_F(AdminFixture, QuotedUserNamesInStatementsKeepTheirCase)
{
    const struct {
        const char* sql;
        int ora;
    } cases[] = {{"create user \"mixed\" identified by pw", 3001},
                 {"alter user \"scott\" identified by lion", 1918},
                 {"alter user \"scott\" account lock", 1918},
                 {"drop user \"scott\"", 1918}};
    for (const auto& c : cases) {
        EXPECT_EQ(admin.exec(c.sql), OCI_ERROR) << c.sql;
        EXPECT_EQ(admin.errorCode(), c.ora) << c.sql << ": " << admin.errorText();
    }
    EXPECT_EQ(state("MIXED"), "none");
    EXPECT_EQ(state("SCOTT"), "OPEN");
    EXPECT_EQ(logonError("scott", "tiger"), 0);
    ASSERT_EQ(admin.exec("alter user \"SCOTT\" account lock"), OCI_SUCCESS) << admin.errorText();
    EXPECT_EQ(state("SCOTT"), "LOCKED");
}

TEST(AccountSafety, QuotedUserNamesKeepTheirCase)
{
    TestDb db;
    struct Case {
        const char* user;
        int ora;
    } cases[] = {{"scott", 0}, {"SCOTT", 0}, {"\"SCOTT\"", 0}, {"\"scott\"", 1017}, {"\"Scott\"", 1017}};
    for (const Case& c : cases) {
        Session s;
        const sword rc = s.logon(c.user, "tiger", db.path());
        EXPECT_EQ(rc == OCI_SUCCESS ? 0 : s.errorCode(), c.ora) << c.user;
    }
}

TEST(AccountSafety, OnlyLocalDescriptorsAreServed)
{
    TestDb db;
    struct Case {
        std::string descriptor;
        int ora;
    } cases[] = {
        {"(DESCRIPTION=(ADDRESS=(PROTOCOL=QZDB)(PATH=" + db.path() + ")))", 0},
        {"(description = (address = (protocol = qzdb) (path = " + db.path() + ")))", 0},
        {"(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db)(PORT=1521)(PATH=" + db.path() + ")))", 12154},
        {"(DESCRIPTION=(ADDRESS=(PATH=" + db.path() + ")))", 12154},
        {"(DESCRIPTION=(ADDRESS_LIST=(ADDRESS=(PROTOCOL=TCP)(HOST=db))(ADDRESS=(PROTOCOL=QZDB)(PATH=" + db.path()
             + "))))",
         12154},
    };
    for (const Case& c : cases) {
        Session s;
        const sword rc = s.logon("scott", "tiger", c.descriptor);
        EXPECT_EQ(rc == OCI_SUCCESS ? 0 : s.errorCode(), c.ora) << c.descriptor;
    }
}

TEST(AccountSafety, LogonRefusesADatabaseOthersCanChange)
{
    TestDb db;
    const std::string catalog = db.path() + "/qzdb_catalog.db", schema = db.path() + "/SCOTT.db";
    struct Case {
        std::string path;
        mode_t mode;
    } cases[] = {{db.path(), 0770}, {db.path(), 0707}, {catalog, 0620}, {schema, 0602}};
    for (const Case& c : cases) {
        struct stat before {};
        ASSERT_EQ(::stat(c.path.c_str(), &before), 0);
        ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
        Session s;
        EXPECT_EQ(s.logon("scott", "tiger", db.path()), OCI_ERROR) << c.path;
        EXPECT_EQ(s.errorCode(), 12546) << c.path;
        EXPECT_NE(s.errorText().find(c.path), std::string::npos) << s.errorText();
        ::chmod(c.path.c_str(), before.st_mode & 07777);
    }
    // Readable by the group is the owner's choice; only writing is refused.
    ASSERT_EQ(::chmod(db.path().c_str(), 0750), 0);
    Session fine;
    EXPECT_EQ(fine.logon("scott", "tiger", db.path()), OCI_SUCCESS) << fine.errorText();
    fine.logoff();
    // A folder owned by another user (only root can make one here).
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(db.path().c_str(), 65534, 65534), 0);
        Session s;
        EXPECT_EQ(s.logon("scott", "tiger", db.path()), OCI_ERROR);
        EXPECT_EQ(s.errorCode(), 12546) << s.errorText();
        ASSERT_EQ(::chown(db.path().c_str(), 0, 0), 0);
    }
}


TEST_F(AdminFixture, SecretsStayOutOfTracesAndMessages)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/trace.txt";
    setenv("QZDB_TRACE", file.c_str(), 1);
    Session scott;
    ASSERT_EQ(scott.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    EXPECT_EQ(scott.exec("alter user scott identified by newpw1 replace tiger"), OCI_SUCCESS) << scott.errorText();
    EXPECT_EQ(admin.exec("alter user scott identified by values 'HASH0123456789'"), OCI_ERROR);
    // A statement the engine does not run yet is named in the message, without its password.
    EXPECT_EQ(admin.exec("create database link l connect to u identified by linkpw1 using 'x'"), OCI_ERROR);
    EXPECT_EQ(admin.errorCode(), 3001);
    EXPECT_EQ(admin.errorText().find("linkpw1"), std::string::npos) << admin.errorText();
    unsetenv("QZDB_TRACE");
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("alter user scott identified by"), std::string::npos) << text;
    for (const char* secret : {"newpw1", "tiger", "HASH0123456789", "linkpw1"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    // The masks do not tell the passwords' lengths either.
    EXPECT_NE(text.find("alter user scott identified by *** replace ***"), std::string::npos) << text;
    EXPECT_EQ(text.find("******"), std::string::npos) << text;
}

TEST(AccountSafety, DescriptorDefinesCheckTheirBuffer)
{
    TestDb db;
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    s.run("create table ts(t timestamp, d date)");
    s.run("insert into ts values (systimestamp, sysdate)");
    struct Case {
        ub2 dty;
        int col;
        sb4 size; // of a buffer of four bytes; 0 tells nothing of it
    } cases[] = {{SQLT_TIMESTAMP, 1, 4}, {SQLT_TIMESTAMP, 2, 4}, {SQLT_CLOB, 2, 4},
                 {SQLT_TIMESTAMP, 1, 0}, {SQLT_CLOB, 2, 0}};
    for (const Case& c : cases) {
        Stmt st(s, "select t, d from ts");
        ASSERT_EQ(st.execute(0), OCI_SUCCESS) << s.errorText();
        // Four bytes of a bigger buffer are given: the engine must not read the rest.
        auto* buf = new unsigned char[4]{};
        OCIDefine* d = nullptr;
        ASSERT_EQ(api().OCIDefineByPos(st.h, &d, s.err, ub4(c.col), buf, c.size, c.dty, nullptr, nullptr, nullptr, 0),
                  OCI_SUCCESS);
        EXPECT_EQ(st.fetch(1), OCI_ERROR) << c.dty;
        EXPECT_EQ(s.errorCode(), 932) << s.errorText();
        delete[] buf;
    }
    // An OCIDate needs eight bytes.
    Stmt st(s, "select d from ts");
    ASSERT_EQ(st.execute(0), OCI_SUCCESS);
    auto* buf = new unsigned char[4]{};
    OCIDefine* d = nullptr;
    api().OCIDefineByPos(st.h, &d, s.err, 1, buf, 4, SQLT_ODT, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(st.fetch(1), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1459) << s.errorText();
    delete[] buf;
}

// A bind is read only as far as its buffer goes: a buffer too small for the
// form's descriptor, date or length prefix, or a length beyond the buffer,
// is refused.
TEST(AccountSafety, BindsAreReadOnlyInsideTheirBuffer)
{
    TestDb db;
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    s.run("create table bt(v varchar2(100))");
    struct Case {
        ub2 dty;
        sb4 size;
        std::vector<unsigned char> bytes;
        int ora;
    } cases[] = {
        {SQLT_TIMESTAMP, 4, {0, 0, 0, 0}, 932},
        {SQLT_CLOB, 4, {0, 0, 0, 0}, 932},
        {SQLT_ODT, 4, {0x07, 0xD0, 1, 1}, 1459},
        {SQLT_DAT, 4, {120, 120, 1, 1}, 1459},
        {SQLT_VCS, 4, {50, 0, 'a', 'b'}, 1459},         // says 50 bytes, holds 2
        {SQLT_LVC, 6, {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, 1459}, // a negative length
        {SQLT_LVC, 6, {40, 0, 0, 0, 'a', 'b'}, 1459},
        {SQLT_LVB, 6, {40, 0, 0, 0, 'a', 'b'}, 1459},
        {SQLT_VNU, 2, {5, 0xC1}, 1459},
    };
    for (const Case& c : cases) {
        // The buffer is exactly as large as said, so that reading past it shows.
        auto* buf = new unsigned char[c.bytes.size()];
        std::memcpy(buf, c.bytes.data(), c.bytes.size());
        Stmt st(s, "insert into bt values (:v)");
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByPos(st.h, &b, s.err, 1, buf, c.size, c.dty, nullptr, nullptr, nullptr, 0, nullptr,
                                     OCI_DEFAULT),
                  OCI_SUCCESS);
        EXPECT_EQ(st.execute(1), OCI_ERROR) << c.dty;
        EXPECT_EQ(s.errorCode(), c.ora) << c.dty << ": " << s.errorText();
        delete[] buf;
    }
    // A VARCHAR of its full buffer is taken whole.
    unsigned char vcs[4] = {2, 0, 'o', 'k'};
    Stmt st(s, "insert into bt values (:v)");
    OCIBind* b = nullptr;
    api().OCIBindByPos(st.h, &b, s.err, 1, vcs, 4, SQLT_VCS, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(s.scalar("select v from bt"), "ok");
}

// One function call over a long value: the break ends it, not only the steps between rows.
TEST(AccountSafety, LongFunctionWorkAnswersABreak)
{
    TestDb db;
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    std::atomic<bool> stop{false};
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        while (!stop) {
            api().OCIBreak(s.svc, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Finding 16,000 a's and a b in 32,767 a's compares for minutes.
    Stmt st(s, "select instr(rpad('a', 32767, 'a'), rpad('a', 16000, 'a') || 'b') from dual");
    sword rc = st.execute(0);
    if (rc == OCI_SUCCESS)
        rc = st.fetch(1);
    stop = true;
    breaker.join();
    EXPECT_EQ(rc, OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1013) << s.errorText();
    EXPECT_EQ(s.scalar("select 2 from dual"), "2");
}
