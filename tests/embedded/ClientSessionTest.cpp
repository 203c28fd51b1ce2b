// Logons through the client: account states, aliases, external logons, the banner, private
// database files, probe queries, pools, the demo database, users and schemas.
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
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace octest;

// Checks who may log on and how a database is found, then what a session can see and change. Apart
// from the demo test, which lets the logon build its database, each test works on a fresh TestDb
// and opens one or more sessions on it. Users and account states are put into the catalogue first
// and have to show in the sessions opened afterwards. Where a test uses two sessions on one
// database, the work of one must be committed before the other reads it. Two tests steer the
// client through environment variables and unset them at their end.
TEST(EmbeddedClient, LogonFaultsAndAccountStates)
{
    TestDb db;
    for (const char* name : {"LOCKED_U", "EXPIRED_U", "GRACE_U", "SOON_U"})
        db.addUser(name, "pw");
    {
        // The states are written straight to the catalogue, and the object is gone before the
        // first logon, so the sessions have to learn them from the database.
        qzdb::Catalog cat(db.path());
        cat.setState("LOCKED_U", qzdb::AccountState::Locked);
        cat.setState("EXPIRED_U", qzdb::AccountState::Expired);
        cat.setState("GRACE_U", qzdb::AccountState::Grace);
        cat.setState("SOON_U", qzdb::AccountState::ExpiringSoon);
    }
    // An ora of 0 skips the check of the number. Grace and soon-to-expire accounts do log on, and
    // their warning is read from the error handle just like an error.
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
        // A path is resolved: the database it names is not there.
        {"scott", "tiger", "/no/such/folder", OCI_ERROR, 1034},
        {"locked_u", "pw", db.path(), OCI_ERROR, 28000},
        {"expired_u", "pw", db.path(), OCI_ERROR, 28001},
        {"grace_u", "pw", db.path(), OCI_SUCCESS_WITH_INFO, 28002},
        {"soon_u", "pw", db.path(), OCI_SUCCESS_WITH_INFO, 28011},
        {"scott", "tiger", "(DESCRIPTION=(ADDRESS=(PROTOCOL=QZDB)(PATH=" + db.path() + ")))", OCI_SUCCESS, 0},
    };
    for (const Case& c : cases) {
        // A new session for each case, so that neither a connection nor an error number is left
        // over from the one before.
        Session s;
        EXPECT_EQ(s.logon(c.user, c.pw, c.dbname), c.status) << c.user << "@" << c.dbname;
        if (c.ora) {
            EXPECT_EQ(s.errorCode(), c.ora) << c.user << ": " << s.errorText();
        }
    }
    // An expired password is changed on an attached server without a session.
    Session s;
    // The result is not checked, as the table above expects this logon to fail with 28001. It is
    // made for the attached server and the service context it leaves behind, which the password
    // change works on.
    s.logon("expired_u", "pw", db.path());
    ASSERT_EQ(api().OCIPasswordChange(s.svc, s.err, reinterpret_cast<const OraText*>("EXPIRED_U"), 9,
                                      reinterpret_cast<const OraText*>("pw"), 2, reinterpret_cast<const OraText*>("new"),
                                      3, 0),
              OCI_SUCCESS)
        << s.errorText();
    // A second logon shows that the new password reached the database and not only the session
    // that changed it.
    Session again;
    EXPECT_EQ(again.logon("expired_u", "new", db.path()), OCI_SUCCESS) << again.errorText();
}

TEST(EmbeddedClient, AliasesFromTnsnames)
{
    TestDb db;
    QTemporaryDir admin;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the first logon reads it. The entries cover a comment line, two names for one
    // description, a description over several lines and a bare path.
    std::ofstream(admin.path().toStdString() + "/tnsnames.ora")
        << "# test aliases\nOTHER = (DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=h)(PORT=1521)))\n"
        << "EMBED.WORLD, EMBED2 =\n  (DESCRIPTION =\n    (ADDRESS = (PROTOCOL = QZDB)(PATH = " << db.path()
        << "))\n  )\n"
        << "GONE = (DESCRIPTION=(ADDRESS=(PROTOCOL=QZDB)(PATH=" << db.path() << "/gone)))\n"
        << "PLAIN = " << admin.path().toStdString() << "\n";
    setenv("TNS_ADMIN", admin.path().toUtf8().constData(), 1);
    // "embed" has to find EMBED.WORLD, so neither case nor the missing domain may matter, and
    // "embed2" is the second name in its list.
    for (const char* alias : {"embed", "EMBED.WORLD", "embed2"}) {
        Session s;
        EXPECT_EQ(s.logon("scott", "tiger", alias), OCI_SUCCESS) << alias << ": " << s.errorText();
    }
    Session s;
    // OTHER is in the file, but its address is TCP and names no database folder, so it is answered
    // like an unknown alias.
    EXPECT_EQ(s.logon("scott", "tiger", "other"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 12154);
    // A resolved alias whose folder is missing, or is no database, is no
    // unknown name: the server is not there, and the answer names the folder.
    struct Missing {
        const char* alias;
        // The part of the message that tells the two cases apart; both share the number 1034.
        std::string says;
    } missing[] = {
        {"gone", db.path() + "/gone does not exist"},
        {"plain", admin.path().toStdString() + " holds no database"},
    };
    for (const Missing& m : missing) {
        Session gone;
        EXPECT_EQ(gone.logon("scott", "tiger", m.alias), OCI_ERROR) << m.alias;
        EXPECT_EQ(gone.errorCode(), 1034) << m.alias;
        EXPECT_NE(gone.errorText().find("ORA-01034: ORACLE not available"), std::string::npos) << gone.errorText();
        EXPECT_NE(gone.errorText().find(m.says), std::string::npos) << gone.errorText();
    }
    // The variable belongs to the whole process, and the folder it names is deleted at the end of
    // this test, so later tests must not inherit it.
    unsetenv("TNS_ADMIN");
}

TEST(EmbeddedClient, ExternalLogonAsTheFolderOwner)
{
    TestDb db;
    // The lookup goes by the effective user id and returns null when the system has no entry for
    // it.
    struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    std::string name = qzdb::upperAscii(pw->pw_name);
    // An operating system name may hold characters a schema name cannot. No user could be added
    // for it, so the test is skipped and not failed.
    if (!qzdb::validSchemaName(name))
        GTEST_SKIP() << "OS user name is no schema name";
    // The logon below is given a path and no user name, so the schema has to carry the name of the
    // operating system user.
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
    // The view and the client call have to give the same text, so a program may read the version
    // either way.
    EXPECT_EQ(s.scalar("select * from v$version"), banner);
    s.run("alter session set nls_date_format = 'DD-MM-YYYY'");
}

TEST(EmbeddedClient, DatabaseFilesArePrivate)
{
    TestDb db;
    struct stat st {};
    ASSERT_EQ(stat(db.path().c_str(), &st), 0);
    // The mask drops the file type bits of st_mode. Comparing for equality means one permission
    // for the group or for others fails the test: 0700 for the folder, 0600 for the files in it.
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
    // Runs a query and returns its first row, each value paired with the character set id the
    // describe reports for its column. Further rows are not fetched.
    auto columns = [&](const std::string& sql) {
        Stmt st(s, sql);
        std::vector<std::pair<std::string, ub2>> out; // value, charset id
        EXPECT_EQ(st.execute(0), OCI_SUCCESS) << sql << ": " << s.errorText();
        ub4 n = st.attrUb4(OCI_ATTR_PARAM_COUNT);
        // The defines keep the addresses of these elements until the fetch, so the vectors get
        // their full size here and are not grown afterwards.
        std::vector<std::array<char, 100>> bufs(n);
        std::vector<sb2> inds(n);
        std::vector<ub2> ids(n);
        for (ub4 i = 0; i < n; ++i) {
            OCIParam* p = nullptr;
            // Column positions count from 1 in both the describe and the define, hence i + 1.
            api().OCIParamGet(st.h, OCI_HTYPE_STMT, s.err, reinterpret_cast<dvoid**>(&p), i + 1);
            api().OCIAttrGet(p, OCI_DTYPE_PARAM, &ids[i], nullptr, OCI_ATTR_CHARSET_ID, s.err);
            OCIDefine* d = nullptr;
            api().OCIDefineByPos(st.h, &d, s.err, i + 1, bufs[i].data(), 100, SQLT_STR, &inds[i], nullptr, nullptr, 0);
        }
        EXPECT_EQ(st.fetch(1), OCI_SUCCESS) << sql << ": " << s.errorText();
        // An indicator of -1 marks a null, for which the buffer holds no text to read.
        for (ub4 i = 0; i < n; ++i)
            out.emplace_back(inds[i] == -1 ? "<null>" : std::string(bufs[i].data()), ids[i]);
        return out;
    };
    // The code points are chosen by the bytes they need: 20000 is 4E20, 2000000 is 1E8480 and
    // 2000000000 is 77359400, that is two, three and four bytes.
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
    // Builds one select for each month of 1999, joined by union all. The first has no joining text
    // before it and gives the January row that is checked.
    for (int m = 1; m <= 12; ++m)
        twelve += (m > 1 ? "\nunion all\n" : "") + std::string("select to_char(to_date('10-") + std::to_string(m) +
                  "-1999 10:10:10', 'dd-mm-yyyy hh24:mi:ss')) from dual";
    // to_char has no format here, so the text shows the session's default date format.
    auto date = columns(twelve);
    ASSERT_EQ(date.size(), 1u);
    EXPECT_EQ(date[0].first, "10-JAN-99");
    EXPECT_EQ(columns("select 'x' from dual")[0].first, "x");
    EXPECT_EQ(columns("select null from dual")[0].first, "<null>");
}

TEST(EmbeddedClient, SessionPoolGivesLoggedOnSessions)
{
    TestDb db;
    Session s; // for its environment and error handle
    OCISPool* pool = nullptr;
    OCISession* auth = nullptr;
    api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&pool), OCI_HTYPE_SPOOL, 0, nullptr);
    api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&auth), OCI_HTYPE_AUTHINFO, 0, nullptr);
    // The pool's name is an output of the create call; the sessions are then asked for by this
    // name and not by a database path.
    OraText* name = nullptr;
    ub4 nameLen = 0;
    std::string user = "scott", pw = "tiger";
    // The pool starts with no sessions and grows by one as they are asked for. In a homogeneous
    // pool they all use the user and password given here, so auth carries no credentials. The two
    // lengths of 5 are those of "scott" and "tiger".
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
    // Both sessions are out at once, so the pool cannot have handed out the same one twice.
    EXPECT_EQ(busy, 2u);
    // Each is a session of its own: uncommitted work stays apart.
    OCIStmt* st = nullptr;
    api().OCIStmtPrepare2(svc[0], &st, s.err, reinterpret_cast<const OraText*>("create table p(x number)"), 24,
                          nullptr, 0, OCI_NTV_SYNTAX, 0);
    EXPECT_EQ(api().OCIStmtExecute(svc[0], st, s.err, 1, 0, nullptr, nullptr, 0), OCI_SUCCESS) << s.errorText();
    api().OCIStmtRelease(st, s.err, nullptr, 0, 0);
    // DROPSESS ends the session instead of keeping it in the pool for the next caller.
    for (auto& c : svc)
        EXPECT_EQ(api().OCISessionRelease(c, s.err, nullptr, 0, OCI_SESSRLS_DROPSESS), OCI_SUCCESS);
    EXPECT_EQ(api().OCISessionPoolDestroy(pool, s.err, OCI_SPD_FORCE), OCI_SUCCESS);
    // The name outlives the pool, and asking for a session by it has to fail once the pool is
    // destroyed.
    OCISvcCtx* none = nullptr;
    EXPECT_EQ(api().OCISessionGet(s.env, s.err, &none, auth, name, nameLen, nullptr, 0, nullptr, nullptr, nullptr,
                                  OCI_SESSGET_SPOOL),
              OCI_ERROR);
}

TEST(EmbeddedClient, FirstLogonToDemoBuildsTheDemoDatabase)
{
    QTemporaryDir dir;
    // Neither of the two levels below the temporary folder exists yet, so building the database
    // has to create the parent as well.
    std::string folder = dir.path().toStdString() + "/data/demo-db";
    setenv("QZDB_DEMO_DIR", folder.c_str(), 1);
    {
        // The block ends the first session before the later logons, which then open a database
        // that is already there.
        Session s;
        sword rc = s.logon("demo", "secret", "DEMO");
        ASSERT_EQ(rc, OCI_SUCCESS) << s.errorText();
        EXPECT_NE(s.scalar("select count(*) from employees"), "0");
    }
    Session again;
    // The first logon accepted "secret" for a database that did not exist; from then on that
    // password is fixed and another is refused. The alias is also found in lower case.
    EXPECT_EQ(again.logon("demo", "wrong", "demo"), OCI_ERROR);
    EXPECT_EQ(again.errorCode(), 1017);
    Session right;
    EXPECT_EQ(right.logon("demo", "secret", "demo"), OCI_SUCCESS);
    unsetenv("QZDB_DEMO_DIR");
}

// Fault sweep: the scenario runs again and again with its 1st, 2nd, 3rd ... client
// call failing, beyond the number of calls it makes. Every run must end with the injected
// error or with success, never a crash (and, in the sanitizer build, no leak).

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
        // SCOTT reads the table by its full name, by a synonym of his own and by the public one,
        // and this grant on the table covers all three.
        hr.run("grant select on jobs to scott");
        // Other sessions see only committed work, so the row has to be committed before SCOTT
        // reads it.
        ASSERT_EQ(api().OCITransCommit(hr.svc, hr.err, 0), OCI_SUCCESS);
    }
    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    s.run("create table t(x number)");
    s.run("insert into t values (5)");
    s.run("create synonym tt for t");
    s.run("create synonym hrjobs for hr.jobs");
    // Each statement reaches a table by a different route, and the value tells which table
    // answered. The last one joins two schemas: 5 is greater than 1, so one pair is counted.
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
    // A schema that does not exist is answered with the same number as a table that does not
    // exist.
    EXPECT_EQ(s.exec("select * from nobody.t"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 942);
}

// A text run again names what the catalogue names now: a session keeps the translations of
// the texts it ran, and DDL of its own or another session's must not leave one behind.
TEST(EmbeddedClient, TranslationCacheFollowsTheCatalogue)
{
    TestDb db;
    db.addUser("HR", "hr");
    Session hr;
    ASSERT_EQ(hr.logon("hr", "hr", db.path()), OCI_SUCCESS);
    // jobs and tasks have the same column but different rows, so the title that comes back shows
    // which table a synonym led to.
    hr.run("create table jobs(title varchar2(20))");
    hr.run("insert into jobs values ('clerk')");
    hr.run("create table tasks(title varchar2(20))");
    hr.run("insert into tasks values ('filing')");
    hr.run("create public synonym work for hr.jobs");
    hr.run("create public synonym duty for hr.jobs");
    hr.run("grant select, update on jobs to scott");
    // Both tables are granted alike, so moving the synonym changes the table and not what SCOTT
    // may do with it.
    hr.run("grant select, update on tasks to scott");
    ASSERT_EQ(api().OCITransCommit(hr.svc, hr.err, 0), OCI_SUCCESS);

    Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    // The same text has to be run again for a kept translation to come into play, so the
    // statements are held in variables and not varied.
    const std::string work = "select title from work", duty = "select title from duty";
    // an UPDATE with RETURNING, as a data set sends one for every row it posts
    auto updated = [&] {
        Stmt st(s, "update duty set title = upper(title) returning title into :t");
        char out[32] = {};
        // Starts as null, so an update that returns nothing gives "(null)" and not an empty title.
        sb2 ind = -1;
        OCIBind* b = nullptr;
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":t"), -1, out, sizeof out, SQLT_STR,
                            &ind, nullptr, nullptr, 0, nullptr, 0);
        EXPECT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
        std::string title = ind == 0 ? out : "(null)";
        // Both synonyms lead to hr.jobs at first. Without the rollback the upper-case title would
        // stay and the later checks that expect "clerk" would fail.
        s.run("rollback");
        return title;
    };
    EXPECT_EQ(s.scalar(work), "clerk");
    EXPECT_EQ(s.scalar(duty), "clerk");
    EXPECT_EQ(updated(), "CLERK");
    // A failed lookup counts too: this same text has to succeed further down, once the table
    // exists.
    EXPECT_EQ(s.exec("select title from mine"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 942);

    // another session's DDL: the synonym names another table now
    hr.run("drop public synonym duty");
    hr.run("create public synonym duty for hr.tasks");
    // Nothing was run in this session between the two answers, so the change has to be noticed
    // from the catalogue itself. The update after it checks the same for a statement with
    // RETURNING.
    EXPECT_EQ(s.scalar(duty), "filing");
    EXPECT_EQ(updated(), "FILING");
    EXPECT_EQ(s.scalar(work), "clerk");

    // the session's own DDL: its own table comes before the public synonym
    s.run("create table work(title varchar2(20))");
    s.run("insert into work values ('own')");
    EXPECT_EQ(s.scalar(work), "own");
    s.run("create table mine(title varchar2(20))");
    s.run("insert into mine values ('made')");
    EXPECT_EQ(s.scalar("select title from mine"), "made");
    // The session's own DDL must not disturb a name it did not touch: duty still leads to
    // hr.tasks.
    EXPECT_EQ(s.scalar(duty), "filing");
}

TEST(EmbeddedClient, UserStatements)
{
    TestDb db;
    {
        // Of the two accounts in this test, DBA_U may manage other users, while SCOTT is refused
        // with 1031 for anything but his own password.
        qzdb::Catalog cat(db.path());
        cat.addUser("DBA_U", "dba", false, true);
    }
    Session admin;
    ASSERT_EQ(admin.logon("dba_u", "dba", db.path()), OCI_SUCCESS);
    Session scott;
    ASSERT_EQ(scott.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    // The order of the cases matters. The second create fails because the first succeeded, and the
    // refused change by SCOTT must leave bob as he was before the lock.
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
    // bob's password is right, so the 28000 comes from the lock and not from the logon data.
    // SCOTT's new password has to work for a new logon while his earlier session is still open.
    Session bob, lion;
    EXPECT_EQ(bob.logon("bob", "pw1", db.path()), OCI_ERROR);
    EXPECT_EQ(bob.errorCode(), 28000);
    EXPECT_EQ(lion.logon("scott", "lion", db.path()), OCI_SUCCESS) << lion.errorText();
    EXPECT_EQ(admin.exec("drop user bob cascade"), OCI_SUCCESS) << admin.errorText();
    // A trigger on the database is not served, and it has to be answered with a clear number
    // instead of being accepted without effect.
    EXPECT_EQ(admin.exec("create trigger trg after logon on database begin null; end;"), OCI_ERROR);
    EXPECT_EQ(admin.errorCode(), 3001);
}
