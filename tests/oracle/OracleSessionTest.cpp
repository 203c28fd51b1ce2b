// Sessions against the embedded client: logon forms and failures, account
// warnings, transactions, connection checks, break, and the rules a
// connected session enforces.

#include "EmbeddedDb.h"

#include <QFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <pwd.h>
#include <thread>
#include <unistd.h>

using qztest::EmbeddedDb;

// The trimmed text ends before a hyphen that starts the banner or follows a blank. The blank in
// front of the cut stays, so the expected 19c text ends in "19.0.0.0.0 " with a trailing blank. A
// hyphen inside a word, as in "a-b", cuts nothing, and a line break ends the text too.
TEST(SessionBanner, MajorVersionAndTrim)
{
    struct Case {
        const char* banner;
        int major;
        const char* shown;
    } cases[] = {
        {"Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production", 19,
         "Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 "},
        {"Oracle Database 23ai Free Release 23.0.0.0.0 - Develop, Learn, and Run for Free", 23,
         "Oracle Database 23ai Free Release 23.0.0.0.0 "},
        {"Oracle8 Enterprise Edition Release 8.0.5.0.0 - Production", 8,
         "Oracle8 Enterprise Edition Release 8.0.5.0.0 "},
        {"Oracle7 Server Release 7.3.4.0.0 - Production", 7, "Oracle7 Server Release 7.3.4.0.0 "},
        {"Personal Oracle Lite", 0, "Personal Oracle Lite"},
        {"Line one\r\nRelease 9 - second line", 0, "Line one"},
        {"-leading hyphen", 0, ""},
        {"a-b stays", 0, "a-b stays"},
    };
    for (const auto& c : cases) {
        const QString banner = QString::fromUtf8(c.banner);
        // A major of 0 marks a row that checks only the trimming; it says nothing about what
        // ServerMajorVersion returns for that banner.
        if (c.major) {
            EXPECT_EQ(ServerMajorVersion(banner), c.major) << c.banner;
        }
        EXPECT_EQ(TrimServerBanner(banner), QString::fromUtf8(c.shown)) << c.banner;
    }
}

TEST(SessionNumbers, NumberDefineType)
{
    TOracleSession s;
    // With a float precision of 0, whole numbers of 9 digits get type 3 in 4 bytes and those of 10
    // digits type 4 in 8. A float precision of 8 moves the 10-digit number to type 5, where the
    // size follows the digits: 10 give 12, a scale adds one for 13, and 5 digits read as text give
    // 7. A column of precision 0 and scale -127 is still type 5 at a float precision of 37, but no
    // longer at 38.
    struct Case {
        int precision, scale, floatPrecision;
        bool asText;
        int type, size;
    } cases[] = {
        {9, 0, 0, false, 3, 4},      {10, 0, 0, false, 4, 8},     {10, 0, 8, false, 5, 12},
        {10, 2, 8, false, 5, 13},    {0, 0, 0, false, 4, 8},      {0, -127, 0, false, 4, 8},
        {0, -127, 37, false, 5, 173}, {0, -127, 38, false, 4, 8}, {5, 0, 0, true, 5, 7},
        {10, 2, 0, false, 4, 8},
    };
    for (const auto& c : cases) {
        // One session serves the whole table, so the preference is set for every row, also to 0;
        // otherwise the 8 of one row would decide the next.
        s.Preferences().SetFloatPrecision(c.floatPrecision);
        // No row expects 0, so an output that NumberDefineType leaves unset fails the comparison.
        int type = 0, size = 0;
        s.NumberDefineType(c.precision, c.scale, c.asText, type, size);
        EXPECT_EQ(type, c.type) << c.precision << "," << c.scale << " fp " << c.floatPrecision;
        EXPECT_EQ(size, c.size) << c.precision << "," << c.scale << " fp " << c.floatPrecision;
    }
}

TEST(SessionNumbers, FixedCharacterWidthNeedsNoQuery)
{
    TOracleSession s;
    s.SetBytesPerCharacter(bc3Bytes);
    EXPECT_EQ(s.GetBytesPerCharacter(), 3);
    // 4000 bytes divided by 3 bytes per character, rounded down: 3 * 1333 is 3999.
    EXPECT_EQ(s.MaxVarcharLength(), 1333);
}

TEST_F(EmbeddedDb, ConnectStringInUserNameIsTakenApart)
{
    auto s = session(QStringLiteral("scott/tiger@") + path_, QString());
    // Cleared so that the database checked below can only have come from the user name text.
    s->SetLogonDatabase(QString());
    s->LogOn();
    EXPECT_TRUE(s->Connected());
    // OCI 7 mode reads no banner at logon.
    EXPECT_EQ(s->OCI8Mode(), !qztest::oci7Run());
    EXPECT_EQ(s->Release1xServer(), !qztest::oci7Run());
    EXPECT_EQ(s->LogonUsername(), QStringLiteral("scott"));
    EXPECT_EQ(s->LogonPassword(), QStringLiteral("tiger"));
    EXPECT_EQ(s->LogonDatabase(), path_);
    // The exact counts here and below hold only if no other session of the process is still
    // connected when the test starts.
    EXPECT_EQ(ConnectedSessionCount(), 1);
    EXPECT_FALSE(UnloadClientLibrary()) << "the client must stay while a session is connected";
    s->LogOff();
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(ConnectedSessionCount(), 0);
}

TEST_F(EmbeddedDb, ExternalCredentials)
{
    // The client knows the OS user by the process's user id, as the OS does.
    const passwd* pw = getpwuid(geteuid());
    // getpwuid returns null for a user id without an entry, and pw_name is read next.
    ASSERT_NE(pw, nullptr);
    // Copied at once, because getpwuid returns static storage that a later lookup may overwrite.
    const QString os = QString::fromLocal8Bit(pw->pw_name);
    addUser(os.toUpper().toStdString(), "", true);
    auto s = session(QStringLiteral("/"), QString());
    s->LogOn();
    EXPECT_TRUE(s->Connected());
}

TEST_F(EmbeddedDb, FailedLogonStillReportsAndLeavesNothingConnected)
{
    auto s = session(QStringLiteral("scott"), QStringLiteral("wrong"));
    int afterLogOn = 0, changes = 0;
    s->AfterLogOn = [&](TOracleSession*) { ++afterLogOn; };
    s->OnChange = [&](TOracleSession*) { ++changes; };
    // FAIL() records the failure and returns without throwing, so the handler sees only what LogOn
    // throws.
    try {
        s->LogOn();
        FAIL() << "logon with a wrong password succeeded";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 1017);
    }
    EXPECT_FALSE(s->Connected());
    // AfterLogOn and OnChange both run once although the logon failed, so a handler must not take
    // the call as proof of a connection.
    EXPECT_EQ(afterLogOn, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ConnectedSessionCount(), 0);
}

TEST_F(EmbeddedDb, AccountWarningsDoNotFailTheLogon)
{
    struct Case {
        const char* state;
        const char* text;
    } cases[] = {{"EXPIRED(GRACE)", "ORA-28002"}, {"EXPIRING", "ORA-28011"}};
    for (const auto& c : cases) {
        // The state must be set before connected(), which logs on. A new session in each pass
        // keeps the first warning from being taken for the second.
        setState("SCOTT", c.state);
        auto s = connected();
        EXPECT_TRUE(s->Connected()) << c.state;
        EXPECT_TRUE(s->LogonWarning().contains(QLatin1String(c.text))) << s->LogonWarning().toStdString();
    }
    setState("SCOTT", "EXPIRED");
    // session() returns a session that is not logged on, so that the LogOn expected to fail can
    // stand inside the try block.
    auto s = session();
    try {
        s->LogOn();
        FAIL() << "an expired account logged on";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 28001);
    }
}

TEST_F(EmbeddedDb, ConnectedTwiceLogsOnOnce)
{
    auto s = session();
    int changes = 0;
    s->OnChange = [&](TOracleSession*) { ++changes; };
    s->SetConnected(true);
    s->SetConnected(true);
    // The second SetConnected(true) finds the session connected and does nothing, so OnChange has
    // run once.
    EXPECT_EQ(changes, 1);
    EXPECT_THROW(s->SetThreadSafe(true), Exception);
    try {
        // The negated mode of the run makes this a real change in OCI 7 and OCI 8 runs alike.
        s->Preferences().SetUseOCI7(!qztest::oci7Run());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot change UseOCI7 property when session is connected"));
    }
    EXPECT_THROW(s->Preferences().SetConvertUTF(cuUTF8ToUTF16), Exception);
    EXPECT_THROW(s->SetStatementCache(true), Exception);
    s->SetConnected(false);
    // The logoff raises OnChange a second time. From here on the setting refused above is accepted
    // again.
    EXPECT_EQ(changes, 2);
    s->SetThreadSafe(true);
    EXPECT_TRUE(s->ThreadSafe());
}

TEST_F(EmbeddedDb, ServerVersionIsTheFirstBannerLine)
{
    auto s = connected();
    const QString version = s->GetServerVersion();
    EXPECT_TRUE(version.contains(QLatin1String("Release 19"))) << version.toStdString();
    EXPECT_FALSE(version.contains(QLatin1String(" - "))) << version.toStdString();
}

TEST_F(EmbeddedDb, CommitAndRollbackEndTheTransaction)
{
    auto writer = connected();
    run(*writer, {"create table t (n number(5))", "insert into t values (1)"});
    writer->Commit();
    run(*writer, {"insert into t values (2)"});
    writer->Rollback();

    // A second session sees only what the writer committed, whereas the writer would also see its
    // own open changes.
    auto reader = connected();
    TOracleQuery q;
    q.SetSession(reader.get());
    // The count alone would also be 1 if the wrong row had survived; max(n) tells the committed 1
    // from the rolled back 2.
    q.SQL().Add(QStringLiteral("select count(*), max(n) from t"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 1);
    EXPECT_EQ(q.FieldAsInteger(1), 1);
}

TEST_F(EmbeddedDb, RollbackOnDisconnect)
{
    auto s = connected();
    run(*s, {"create table t (n number(5))"});
    // Set while connected and before LogOff, which is where the open insert is rolled back. The
    // table is created earlier and must outlast that rollback, as the count after the new logon
    // reads it.
    s->RollbackOnDisconnect = true;
    run(*s, {"insert into t values (1)"});
    s->LogOff();
    s->LogOn();
    TOracleQuery q;
    q.SetSession(s.get());
    q.SQL().Add(QStringLiteral("select count(*) from t"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 0);
}

TEST_F(EmbeddedDb, CheckConnectionResults)
{
    auto s = connected();
    // 0 means the connection is alive, 1 that it is lost, and 2 that it was lost and has been
    // opened again, which is tried only when the argument is true.
    EXPECT_EQ(s->CheckConnection(false), 0);

    {
        // The fault lasts until the end of the block. An error that the server itself answers with
        // proves that the server was reached, so the result stays 0.
        qztest::ScopedEnv fault("QZDB_FAULT", QByteArray("ORA=942,CALL=") + qztest::queryExecuteCall() + ",NTH=1");
        EXPECT_EQ(s->CheckConnection(false), 0) << "a missing table still means a live connection";
    }
    {
        qztest::ScopedEnv fault("QZDB_FAULT",
                                QByteArray("ORA=3113,CALL=") + qztest::queryExecuteCall() + ",NTH=1;ORA=1,CALL=none");
        // Error 3113 means that the line to the server is gone: the check reports 1 and also
        // leaves the session disconnected.
        EXPECT_EQ(s->CheckConnection(false), 1);
        EXPECT_FALSE(s->Connected());
    }
    // The fault is over, but without permission to reconnect the check still answers 1. The next
    // call may reconnect, answers 2 and leaves the session connected.
    EXPECT_EQ(s->CheckConnection(false), 1);
    EXPECT_EQ(s->CheckConnection(true), 2);
    EXPECT_TRUE(s->Connected());
}

TEST_F(EmbeddedDb, DestroyedSessionLeavesItsQueriesWithoutSession)
{
    auto s = connected();
    TOracleQuery q;
    q.SetSession(s.get());
    q.SQL().Add(QStringLiteral("select 1 from dual"));
    q.Execute();
    // The query holds a plain pointer to the session. Destroying the session logs it off and
    // clears that pointer, so the later Execute ends in an exception instead of reaching a
    // destroyed object.
    s.reset();
    EXPECT_EQ(q.Session(), nullptr);
    EXPECT_EQ(ConnectedSessionCount(), 0);
    try {
        q.Execute();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Session undefined"));
    }
}

TEST_F(EmbeddedDb, NotLoggedOn)
{
    auto s = session();
    TOracleQuery q;
    q.SetSession(s.get());
    q.SQL().Add(QStringLiteral("select 1 from dual"));
    try {
        q.Execute();
        FAIL();
    } catch (const Exception& e) {
        // The query has a session here, only no logon, hence another message than for a query
        // without any session.
        EXPECT_EQ(e.message(), QStringLiteral("Not logged on"));
    }
}

TEST_F(EmbeddedDb, ChangePasswordKeepsTheNewOne)
{
    auto s = connected();
    s->ChangePassword(QStringLiteral("lion"));
    EXPECT_EQ(s->LogonPassword(), QStringLiteral("lion"));
    // LogonPassword shows only what the session remembers; a fresh logon with the new password,
    // and the refusal of the old one, show that the account changed as well.
    auto again = session(QStringLiteral("scott"), QStringLiteral("lion"));
    EXPECT_NO_THROW(again->LogOn());
    auto old = session(QStringLiteral("scott"), QStringLiteral("tiger"));
    EXPECT_THROW(old->LogOn(), EOracleError);
}

TEST_F(EmbeddedDb, BreakFromAnotherThreadEndsTheFetch)
{
    auto s = connected();
    // A fetch that waits far longer than any run of the tests: only the break
    // ends it.
    qztest::ScopedEnv slow("QZDB_SLOW_FETCH_MS", QByteArray::number(4 * qztest::kHangLimitMs));
    TOracleQuery q;
    q.SetSession(s.get());
    q.SQL().Add(QStringLiteral("select 1 from dual"));
    // Atomic because the breaker thread reads it while this thread writes it.
    std::atomic<bool> done{false};
    // Again and again, so that a busy machine cannot make the break come
    // before the fetch waits.
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while (!done) {
            s->BreakExecution();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    try {
        q.Execute();
        // ADD_FAILURE lets the test run on to the join. FAIL would return with the thread still
        // joinable, and destroying such a std::thread ends the process.
        ADD_FAILURE() << "the statement was not broken";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 1013);
    }
    // Set before the join, which would otherwise wait for a loop that never ends. The join must
    // come before the next Execute, or a late break could hit that one too.
    done = true;
    breaker.join();
    // The connection stays usable after the break.
    qputenv("QZDB_SLOW_FETCH_MS", "");
    q.Execute();
    EXPECT_FALSE(q.Eof());
}

TEST_F(EmbeddedDb, SharedConnection)
{
    auto owner = connected();
    TOracleSession borrower;
    owner->Share(&borrower);
    EXPECT_TRUE(borrower.Connected());
    EXPECT_TRUE(borrower.Shared());
    EXPECT_EQ(borrower.LogonUsername(), QStringLiteral("scott"));
    // The insert is left uncommitted. That the owner reads 4 below shows that the borrower's
    // logoff did not roll it back.
    run(borrower, {"create table t (n number(5))", "insert into t values (4)"});
    borrower.LogOff();
    EXPECT_FALSE(borrower.Connected());
    // The connection stays with its owner, transaction included.
    TOracleQuery q;
    q.SetSession(owner.get());
    q.SQL().Add(QStringLiteral("select n from t"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 4);
}

TEST_F(EmbeddedDb, ConnectedWhileLoadingWaitsForLoaded)
{
    auto s = session();
    s->SetLoading(true);
    // While the session is loading, the request is only remembered; Loaded() carries it out.
    s->SetConnected(true);
    EXPECT_FALSE(s->Connected());
    s->Loaded();
    EXPECT_TRUE(s->Connected());

    auto design = session();
    design->DesignConnection = true;
    design->SetLoading(true);
    design->SetConnected(true);
    design->Loaded();
    EXPECT_FALSE(design->Connected()) << "a design-time connection is not opened at run time";
}

TEST_F(EmbeddedDb, OptimizerGoalIsSentOnceAndItsFailureReported)
{
    // OCI 7 mode sends optimizer_goal first (OracleOCI7Test.cpp).
    QZ_REQUIRE_OCI8_MODE();
    auto s = connected();
    const QString trace = dir_.path() + QStringLiteral("/trace.txt");
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    s->SetOptimizerGoal(ogAllRows);
    EXPECT_EQ(s->OptimizerGoal(), ogAllRows);
    {
        qztest::ScopedEnv fault("QZDB_FAULT", "ORA=4031,CALL=OCIStmtExecute,NTH=1");
        try {
            s->SetOptimizerGoal(ogRule);
            // Not FAIL, so that the goal and the trace are still checked afterwards.
            ADD_FAILURE() << "the failed statement was not reported";
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.ErrorCode, 4031);
        }
    }
    // The goal changes only when the statement succeeds, so the failed ogRule leaves ogAllRows in
    // place.
    EXPECT_EQ(s->OptimizerGoal(), ogAllRows);
    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The fault hits the execute, after the prepare, so the failed statement is in the trace as
    // well. One line for each goal shows that neither was sent again.
    EXPECT_EQ(text.count("PREPARE alter session set optimizer_mode = all_rows"), 1) << text.toStdString();
    EXPECT_EQ(text.count("PREPARE alter session set optimizer_mode = rule"), 1) << text.toStdString();
}

TEST_F(EmbeddedDb, BorrowedContextThatCannotAnswerFailsTheLogon)
{
    QZ_REQUIRE_OCI8_MODE();
    auto owner = connected();
    // Each call the borrowing makes fails once in turn; the failure is
    // reported and nothing stays connected on null handles.
    for (const char* rule : {"ORA=4031,CALL=OCIAttrGet,NTH=1", "ORA=4031,CALL=OCIAttrGet,NTH=2",
                             "ORA=4031,CALL=OCIAttrGet,NTH=3", "ORA=4031,CALL=OCIHandleAlloc,NTH=1",
                             "ORA=4031,CALL=OCIHandleAlloc,NTH=2", "ORA=4031,CALL=OCIHandleAlloc,NTH=3"}) {
        SCOPED_TRACE(rule);
        // A new borrower for each rule, so that nothing of an earlier failure carries over.
        TOracleSession borrower;
        borrower.Cursor = plat::crDefault;
        {
            qztest::ScopedEnv fault("QZDB_FAULT", rule);
            EXPECT_THROW(owner->Share(&borrower), Exception);
        }
        EXPECT_FALSE(borrower.Connected());
        // The same context borrowed again works, and the owner keeps it.
        owner->Share(&borrower);
        EXPECT_TRUE(borrower.Connected());
        run(borrower, {"select 1 from dual"});
        borrower.LogOff();
    }
    // After six failed and six successful borrowings the owner's own connection still runs
    // statements.
    run(*owner, {"select 1 from dual"});
}

TEST_F(EmbeddedDb, ClientTextsAreReadInTheSessionsCharacterSet)
{
    // No NLS_LANG: the client's own set (UTF-8 here) decides.
    qztest::ScopedEnv nls("NLS_LANG", "");
    ResetNLSLang();
    auto s = connected();
    ASSERT_TRUE(s->ClientUTF8());
    try {
        s->ExecSQL(QStringLiteral("select gr\u00f6\u00dfe from dual"), false);
        ADD_FAILURE() << "no error";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 904);
        EXPECT_TRUE(e.Message.contains(QStringLiteral("\u00f6\u00dfE\": invalid identifier"))) << e.Message.toStdString();
    }
    // Drops the value cached under the blank NLS_LANG, so that later tests read their own
    // environment.
    ResetNLSLang();
}
