// What only OCI 7 mode does: the logon data area and its borrowing, the error texts of its
// return codes, LONG values read on from the server, cursor variables in cursor data areas,
// the row id of an insert, the optimizer goal, the connect string of its logon, the change
// from an OCI 8 logon to an Oracle 7 server, and the session lock of a thread-safe session.
// The tests that hold in both modes run in this mode too (the "OCI7." tests of CTest).
#include "EmbeddedDb.h"

#include <QFile>

#include <cstring>

using qztest::EmbeddedDb;

namespace {

class OCI7Mode : public EmbeddedDb {
protected:
    std::unique_ptr<TOracleSession> oci7(const QString& user = QStringLiteral("scott"),
                                         const QString& password = QStringLiteral("tiger"))
    {
        auto s = session(user, password);
        s->Preferences().SetUseOCI7(true);
        return s;
    }
    std::unique_ptr<TOracleSession> connected7()
    {
        auto s = oci7();
        s->LogOn();
        return s;
    }
    static int count(TOracleSession& s, const QString& sql)
    {
        TOracleQuery q;
        q.SetSession(&s);
        q.SQL().Add(sql);
        q.Execute();
        return q.FieldAsInteger(0);
    }
};

} // namespace

TEST_F(OCI7Mode, LogonDataAreaIsTheConnection)
{
    auto s = connected7();
    EXPECT_TRUE(s->Connected());
    EXPECT_FALSE(s->OCI8Mode());
    EXPECT_EQ(s->MaxVarcharLength(), 2000 / s->GetBytesPerCharacter());
    ASSERT_NE(s->ExternalLDA(), nullptr);
    try {
        s->ExternalSVC();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ExternalSVC only valid when connected through OCI8"));
    }
    auto eight = connected();
    try {
        eight->ExternalLDA();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ExternalLDA only valid when connected through OCI7"));
    }
    try {
        RequireOCI8(s.get(), QStringLiteral("A query with LOB's"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("A query with LOB's requires OCI8 mode, but OCI7 mode is used."));
    }

    // A borrowed area: a session of its own on the same connection and transaction.
    run(*s, {"create table t (n number)", "insert into t values (1)"});
    TOracleSession borrower;
    borrower.Cursor = plat::crDefault;
    borrower.SetExternalLDA(s->ExternalLDA());
    EXPECT_TRUE(borrower.Connected());
    EXPECT_TRUE(borrower.Shared());
    EXPECT_FALSE(borrower.OCI8Mode());
    EXPECT_EQ(count(borrower, QStringLiteral("select count(*) from t")), 1);
    borrower.LogOff();
    EXPECT_TRUE(s->Connected());
    EXPECT_EQ(count(*s, QStringLiteral("select count(*) from t")), 1);
}

// The text of an error is the client's for the return code, whole; the position comes from
// the cursor's parse error offset.
TEST_F(OCI7Mode, ErrorsCarryTheClientsTextAndPosition)
{
    auto s = connected7();
    TOracleQuery q;
    q.SetSession(s.get());
    q.SQL().Add(QStringLiteral("select n"));
    q.SQL().Add(QStringLiteral("from nosuch"));
    try {
        q.Execute();
        FAIL();
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 942);
        EXPECT_EQ(e.message(), QStringLiteral("ORA-00942: table or view does not exist\n"));
    }
    EXPECT_EQ(q.ErrorLine(), 2);
    EXPECT_EQ(q.ErrorPosition(), 6);
    // A text by number comes from the session's own area.
    EXPECT_TRUE(s->ErrorMessageText(1403).startsWith(QLatin1String("ORA-01403: no data found")))
        << s->ErrorMessageText(1403).toStdString();
    run(*s, {"create table w (v varchar2(3))"});
    try {
        run(*s, {"insert into w values ('abcd')"});
        FAIL();
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 12899);
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"SCOTT\".\"W\".\"V\" (actual: 4, maximum: 3)")))
            << e.message().toStdString();
    }
    // A failed logon reads its error from the area too.
    auto wrong = oci7(QStringLiteral("scott"), QStringLiteral("wrong"));
    try {
        wrong->LogOn();
        FAIL();
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 1017);
        EXPECT_EQ(e.message(), QStringLiteral("ORA-01017: invalid username/password; logon denied\n"));
    }
    EXPECT_FALSE(wrong->Connected());
}

// LONG values beyond the fetched 4096 bytes are read on from the server, whole and in
// ranges, also across the parts of a large request.
TEST_F(OCI7Mode, LongValuesAreReadOnFromTheServer)
{
    auto s = connected7();
    run(*s, {"create table l (id number, txt long)"});
    QString big;
    for (int i = 0; big.size() < 150000; ++i)
        big += QStringLiteral("line %1;").arg(i);
    TOracleQuery ins;
    ins.SetSession(s.get());
    ins.SQL().Add(QStringLiteral("insert into l values (:id, :txt)"));
    ins.DeclareVariable(QStringLiteral("id"), SQLT_INT);
    ins.DeclareVariable(QStringLiteral("txt"), SQLT_LNG);
    for (const auto& [id, text] : {std::pair{1, big}, std::pair{2, QStringLiteral("short")},
                                   std::pair{3, big.left(4096)}}) {
        ins.SetVariable(QStringLiteral("id"), Variant(int32_t(id)));
        ins.SetVariable(QStringLiteral("txt"), Variant(text));
        ins.Execute();
    }
    TOracleQuery q;
    q.SetSession(s.get());
    q.SQL().Add(QStringLiteral("select txt from l order by id"));
    q.Execute();
    EXPECT_EQ(q.FieldType(0), SQLT_LNG);
    EXPECT_EQ(q.FieldAsString(0), big);
    const QByteArray bytes = big.toLatin1();
    QByteArray part(70000, '\0');
    EXPECT_EQ(q.GetLongField(0, part.data(), 70000, 3000), 70000);
    EXPECT_EQ(part, bytes.mid(3000, 70000));
    EXPECT_EQ(q.GetLongField(0, part.data(), 70000, int(bytes.size()) - 10), 10);
    q.Next();
    EXPECT_EQ(q.Field(0).toString(), QStringLiteral("short"));
    q.Next();
    EXPECT_EQ(q.FieldAsString(0), big.left(4096)) << "a value that fills the fetched part exactly";
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// A cursor opened by a block is fetched through the other query's cursor data area.
TEST_F(OCI7Mode, CursorVariables)
{
    auto s = connected7();
    run(*s, {"create table t (n number, s varchar2(5))", "insert into t values (1, 'a')",
             "insert into t values (2, 'b')", "insert into t values (3, 'c')"});
    TOracleQuery rows;
    rows.SetSession(s.get());
    rows.SetReadBuffer(2);
    TOracleQuery block;
    block.SetSession(s.get());
    block.SQL().Add(QStringLiteral("begin open :c for select n, s from t where n >= :low order by n; end;"));
    block.DeclareVariable(QStringLiteral("c"), SQLT_RSET);
    block.DeclareVariable(QStringLiteral("low"), SQLT_INT);
    block.SetComplexVariable(QStringLiteral("c"), &rows);
    for (int low : {1, 2}) {
        block.SetVariable(QStringLiteral("low"), Variant(int32_t(low)));
        block.Execute();
        rows.Execute();
        EXPECT_EQ(rows.FunctionType(), 4);
        QStringList seen;
        while (!rows.Eof()) {
            seen << rows.FieldAsString(1);
            rows.Next();
        }
        EXPECT_EQ(seen, (low == 1 ? QStringList{"a", "b", "c"} : QStringList{"b", "c"}));
    }
}

// The row id an INSERT leaves finds the row again, in both modes.
TEST_F(OCI7Mode, LastRowIdOfAnInsert)
{
    auto s = connected7();
    run(*s, {"create table t (n number, s varchar2(5))", "insert into t values (1, 'a')"});
    TOracleQuery ins;
    ins.SetSession(s.get());
    ins.SQL().Add(QStringLiteral("insert into t values (2, 'b')"));
    ins.Execute();
    const QString rowid = ins.LastRowId();
    ASSERT_EQ(rowid.size(), 18) << rowid.toStdString();
    TOracleQuery q;
    q.SetSession(s.get());
    q.SQL().Add(QStringLiteral("select s from t where rowid = :r"));
    q.DeclareVariable(QStringLiteral("r"), SQLT_STR);
    q.SetVariable(QStringLiteral("r"), Variant(rowid));
    q.Execute();
    EXPECT_EQ(q.FieldAsString(0), QStringLiteral("b"));
    s->Commit();

    auto eight = connected();
    TOracleQuery other;
    other.SetSession(eight.get());
    other.SQL().Add(QStringLiteral("insert into t values (3, 'c')"));
    other.Execute();
    const QString rowid8 = other.LastRowId();
    EXPECT_EQ(rowid8.size(), 18) << rowid8.toStdString();
    EXPECT_NE(rowid8, rowid);
    TOracleQuery select;
    select.SetSession(eight.get());
    select.SQL().Add(QStringLiteral("select s from t where rowid = :r"));
    select.DeclareVariable(QStringLiteral("r"), SQLT_STR);
    select.SetVariable(QStringLiteral("r"), Variant(rowid8));
    select.Execute();
    EXPECT_EQ(select.FieldAsString(0), QStringLiteral("c"));
}

// OCI 7 mode names the optimizer goal as release 7 servers do; a server that no longer
// knows it gets the mode.
TEST_F(OCI7Mode, OptimizerGoalFallsBackToTheMode)
{
    auto s = connected7();
    const QString trace = dir_.path() + QStringLiteral("/trace.txt");
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    {
        qztest::ScopedEnv fault("QZDB_FAULT", "ORA=2248,CALL=oexn,NTH=1");
        s->SetOptimizerGoal(ogFirstRows);
    }
    EXPECT_EQ(s->OptimizerGoal(), ogFirstRows);
    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text.count("PREPARE alter session set optimizer_goal = first_rows"), 1) << text.toStdString();
    EXPECT_EQ(text.count("PREPARE alter session set optimizer_mode = first_rows"), 1) << text.toStdString();
}

// The logon's one connect string: a password with the characters that separate its parts
// logs on as that password, and one that cannot be quoted is refused before anything is
// sent. A user name typed in lower case changes its own password.
TEST_F(OCI7Mode, ConnectStringAndPasswordChange)
{
    addUser("MARY", "p@ss/w rd");
    auto s = oci7(QStringLiteral("mary"), QStringLiteral("p@ss/w rd"));
    ASSERT_NO_THROW(s->LogOn());
    EXPECT_EQ(count(*s, QStringLiteral("select count(*) from dual")), 1);
    s->ChangePassword(QStringLiteral("new@one"));
    EXPECT_EQ(s->LogonPassword(), QStringLiteral("new@one"));
    auto again = oci7(QStringLiteral("mary"), QStringLiteral("new@one"));
    EXPECT_NO_THROW(again->LogOn());
    try {
        s->ChangePassword(QStringLiteral("a\"b"));
        FAIL();
    } catch (const EOracleError&) {
        FAIL() << "the statement was sent";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("A password cannot hold a double quote"));
    }
    auto quote = oci7(QStringLiteral("mary"), QStringLiteral("x\"@/tmp"));
    EXPECT_THROW(quote->LogOn(), Exception);
    EXPECT_FALSE(quote->Connected());
}

// An OCI 8 logon that finds an Oracle 7 server goes on through a logon data area derived
// from its service context, and converts back before the session ends.
TEST_F(OCI7Mode, Oracle7ServerAfterAnOCI8Logon)
{
    qztest::ScopedEnv banner("QZDB_SERVER_BANNER", "Oracle7 Server Release 7.3.4.0.0 - Production");
    auto s = connected();
    EXPECT_FALSE(s->OCI8Mode());
    EXPECT_FALSE(s->Release1xServer());
    run(*s, {"create table t (n number)", "insert into t values (5)"});
    EXPECT_EQ(count(*s, QStringLiteral("select n from t")), 5);
    s->Commit();
    s->LogOff();
    EXPECT_FALSE(s->Connected());
    auto check = connected7();
    EXPECT_EQ(count(*check, QStringLiteral("select count(*) from t")), 1);
}

// A thread-safe session takes its lock around every call in this mode, and a failing call
// gives it back through its error.
TEST_F(OCI7Mode, ThreadSafeSessionLockIsGivenBack)
{
    auto s = oci7();
    s->SetThreadSafe(true);
    s->LogOn();
    TOracleQuery q;
    q.SetSession(s.get());
    q.SQL().Add(QStringLiteral("select * from nosuch"));
    EXPECT_THROW(q.Execute(), EOracleError);
    q.SQL().Clear();
    q.SQL().Add(QStringLiteral("select 2 from dual"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 2);
    s->Commit();
    // Another thread gets the session: nothing of it is still held.
    std::thread other([&] {
        TOracleQuery r;
        r.SetSession(s.get());
        r.SQL().Add(QStringLiteral("select 3 from dual"));
        r.Execute();
        EXPECT_EQ(r.FieldAsInteger(0), 3);
        r.SetSession(nullptr);
    });
    other.join();
}

// Connections of the transaction server need its support library: without it the logon is
// refused with the error of that library's kind.
TEST_F(OCI7Mode, TransactionServerPoolingNeedsItsLibrary)
{
    auto s = session();
    s->SetPooling(spMTS);
    try {
        s->LogOn();
        FAIL();
    } catch (const EOracleMTSError& e) {
        EXPECT_EQ(e.ErrorCode, 0);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Initialization error\r\nCould not locate \"")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(s->Connected());
}

// A client of release 7 only (the embedded client without its handle-based names) puts
// every session into OCI 7 mode; its character set comes from NLS_LANG.
TEST_F(OCI7Mode, AClientOfRelease7OnlyGivesOCI7Mode)
{
    ASSERT_TRUE(UnloadClientLibrary());
    qztest::ScopedEnv nls("NLS_LANG", "AMERICAN_AMERICA.AL32UTF8");
    OCIDLLName = QStringLiteral(QZ_CLIENT7_LIBRARY);
    InitOCI();
    EXPECT_TRUE(ClientLevel73);
    EXPECT_FALSE(ClientLevel80);
    EXPECT_EQ(OracleClientVersionName(), QStringLiteral("Version 7.3"));
    {
        auto s = connected();
        EXPECT_FALSE(s->OCI8Mode());
        run(*s, {"create table t (s varchar2(10))"});
        TOracleQuery q;
        q.SetSession(s.get());
        q.SQL().Add(QStringLiteral("insert into t values (:s)"));
        q.DeclareVariable(QStringLiteral("s"), SQLT_STR);
        q.SetVariable(QStringLiteral("s"), Variant(QStringLiteral("Gr\u00fc\u00df")));
        q.Execute();
        q.Clear();
        q.SQL().Add(QStringLiteral("select s, lengthb(s) from t"));
        q.Execute();
        EXPECT_EQ(q.FieldAsString(0), QStringLiteral("Gr\u00fc\u00df"));
        EXPECT_EQ(q.FieldAsInteger(1), 6) << "the text went as UTF-8";
    }
    ASSERT_TRUE(UnloadClientLibrary());
    OCIDLLName.clear();
}
