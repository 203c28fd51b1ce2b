// Oracle errors and warnings: built from what the client reports, against
// the stand-in client and, when it is built, the embedded client.
#include "OracleCI.h"
#include "OracleErrors.h"

#include "Registry.h"

#include "TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <optional>

namespace {

// Fixture that gives each test a freshly loaded stub client. A test plants an error with setError,
// calls raise, and compares the Raised value that comes back. The hooks, the warning list, the
// library name and the client parameters are shared by the whole program, so TearDown puts each of
// them back.
class OracleErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests judge the errors without sessions; the library's own hooks come back after.
        libraryHooks_ = SetOracleErrorSessionHooks({});
        load(QString::fromUtf8(QZ_OCISTUB_FULL));
    }
    void TearDown() override
    {
        SetOracleErrorSessionHooks(libraryHooks_);
        WarningList.clear();
        UnloadClientLibrary();
        OCIDLLName.clear();
        ResetClientParams();
    }
    static void load(const QString& library)
    {
        UnloadClientLibrary();
        OCIDLLName.clear();
        // The OCIDLL parameter has to be in place before InitOCI runs, as nothing else here names
        // the library to load.
        SetClientParams({QStringLiteral("OCIDLL=") + library});
        InitOCI();
    }
    static void setError(int code, const QByteArray& text)
    {
        using Fn = void (*)(int, const char*);
        // The function is looked up by name in the library that is loaded now, so load must have
        // run first. A failed ASSERT leaves only setError, not the test that called it.
        auto fn = reinterpret_cast<Fn>(dlsym(ClientHandle, "stub_set_error"));
        ASSERT_NE(fn, nullptr);
        fn(code, text.constData());
    }
    // What RaiseOracleError raised: its class name, code and message.
    struct Raised {
        bool warning = false;
        int32_t code = 0;
        QString message;
        QObject* component = nullptr;
        TOracleSession* session = nullptr;
    };
    static Raised raise(TOracleSession* session, TOracleErrorSource source, QObject* component = nullptr)
    {
        Raised r;
        // Handlers are tried in order, so the warning class comes first and a warning is not
        // recorded as a plain error. Other exceptions pass through to the test.
        try {
            RaiseOracleError(session, source, component);
        } catch (const EOracleWarning& e) {
            r = {true, e.ErrorCode, e.Message, e.Component, e.Session};
        } catch (const EOracleError& e) {
            r = {false, e.ErrorCode, e.Message, e.Component, e.Session};
        }
        return r;
    }
    TOracleErrorSessionHooks libraryHooks_;
    // Any non-null value stands for an error handle of the stand-in client.
    int fakeHandle_ = 0;
    // The address of a member is non-null and stays valid for the whole test.
    TOracleErrorSource handle() { return reinterpret_cast<TOracleErrorSource>(&fakeHandle_); }
};

TEST_F(OracleErrors, ErrorCarriesTheClientNumberAndTextUnchanged)
{
    QObject component;
    setError(942, "ORA-00942: table or view does not exist\n");
    const Raised r = raise(nullptr, handle(), &component);
    EXPECT_FALSE(r.warning);
    EXPECT_EQ(r.code, 942);
    EXPECT_EQ(r.message, QStringLiteral("ORA-00942: table or view does not exist\n"));
    EXPECT_EQ(r.component, &component);
    EXPECT_EQ(r.session, nullptr);

    // A text longer than 1,023 characters keeps its first 1,023.
    const QByteArray longText = "ORA-20001: " + QByteArray(3000, 'x');
    // The text has 11 + 3,000 = 3,011 characters, so 1,988 are dropped and the message ends with
    // 1,012 of the x's.
    setError(20001, longText);
    EXPECT_EQ(raise(nullptr, handle()).message, QString::fromLatin1(longText.left(1023)));
}

TEST_F(OracleErrors, ListedNumbersAreRaisedAsWarnings)
{
    // The list decides only which class is raised; the number reaches the caller either way.
    WarningList = {942, 1403};
    struct Case {
        int code;
        bool warning;
    } cases[] = {{942, true}, {1403, true}, {904, false}, {0, false}};
    for (const Case& c : cases) {
        setError(c.code, "ORA-" + QByteArray::number(c.code));
        const Raised r = raise(nullptr, handle());
        EXPECT_EQ(r.warning, c.warning) << c.code;
        EXPECT_EQ(r.code, c.code);
    }
}

TEST_F(OracleErrors, OCI7SessionReadsTheReturnCodeAndLeavesItsCall)
{
    // Static, because the hook lambdas capture nothing and can still reach them. They outlive one
    // run of the test, hence the reset below.
    static int leaves = 0;
    static bool leftSafe = false;
    static Lda_Def lda{};
    leaves = 0;
    TOracleErrorSessionHooks hooks;
    // Answering false here makes the session an OCI7 one, so the error source passed to raise is
    // the return code itself, not a handle.
    hooks.usesOCI8 = [](TOracleSession*) { return false; };
    hooks.logonDataArea = [](TOracleSession*) { return &lda; };
    hooks.leaveCall = [](TOracleSession*, bool safe) {
        ++leaves;
        leftSafe = safe;
    };
    // The returned hooks can be dropped: SetUp has saved the library's own, and TearDown sets
    // those again.
    SetOracleErrorSessionHooks(hooks);
    int sessionObject = 0;
    // Only the address counts. The three hooks answer for the session, and nothing may read
    // through this pointer.
    auto* session = reinterpret_cast<TOracleSession*>(&sessionObject);

    WarningList = {1017};
    const Raised r = raise(session, 1017);
    EXPECT_TRUE(r.warning);
    EXPECT_EQ(r.code, 1017);
    // setError is not called in this test; the text comes from the client by way of the logon data
    // area.
    EXPECT_EQ(r.message, QStringLiteral("ORA-01017: message of the logon data area"));
    EXPECT_EQ(r.session, session);
    EXPECT_EQ(leaves, 1);
    EXPECT_TRUE(leftSafe);
}

TEST(OracleMTSError, MessageTexts)
{
    // The second argument normally names the function and ends the message. A number without a
    // known text, 9999, keeps the layout with an empty text, while number 0 makes the argument the
    // whole message.
    struct Case {
        int32_t number;
        QString function;
        QString message;
    } cases[] = {
        {6007, QStringLiteral("OraMTSSvcGet"),
         QStringLiteral("MTS error 6007: session already enlisted\r\nin function OraMTSSvcGet")},
        {1001, QStringLiteral("OraMTSSvcRel"), QStringLiteral("MTS error 1001: no MTXDM.DLL available\r\nin function OraMTSSvcRel")},
        {9999, QStringLiteral("OraMTSSvcGet"), QStringLiteral("MTS error 9999: \r\nin function OraMTSSvcGet")},
        {0, QStringLiteral("Initialization error\r\nCould not locate \"x\""),
         QStringLiteral("Initialization error\r\nCould not locate \"x\"")},
    };
    for (const Case& c : cases) {
        const EOracleMTSError e(c.function, c.number);
        EXPECT_EQ(e.Message, c.message);
        EXPECT_EQ(e.ErrorCode, c.number);
    }
}

TEST(WarningListTest, ReadFromTheRegistryOnlyUnderADebugger)
{
    plat::RegistryKey key;
    ASSERT_EQ(plat::RegistryKey::create(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Quorvex\\Norq\\Warnings"),
                                        KEY_ALL_ACCESS, key),
              plat::RegStatus::Ok);
    key.setString(QStringLiteral("1"), QStringLiteral("942"));
    key.setString(QStringLiteral("2"), QStringLiteral("*1403"));
    key.setString(QStringLiteral("3"), QStringLiteral("word"));
    key.setString(QStringLiteral("4"), QStringLiteral("28002"));
    key.setString(QStringLiteral("6"), QStringLiteral("1017")); // after the gap at 5: not read

    ReadWarningList();
    // Values are read by the names 1, 2, 3 and so on until one is missing. "*1403" and "word" are
    // not numbers and are skipped without ending the read, so 28002 still follows 942.
    EXPECT_EQ(WarningList, (QList<int32_t>{942, 28002}));

    // The start-up read happens once, and only under a debugger; the test
    // program runs without one.
    WarningList.clear();
    SetDebuggerPresentForTesting(false);
    InitializeWarningList();
    // The key still holds 942 and 28002, so an empty list shows that it was not read.
    EXPECT_TRUE(WarningList.isEmpty());
    SetDebuggerPresentForTesting(std::nullopt);
    key.deleteValue(QStringLiteral("1"));
}

TEST(EmbeddedClientError, MissingDatabaseRaisesORA12154)
{
    const QString library = QString::fromUtf8(QZ_CLIENT_LIBRARY);
    ASSERT_TRUE(QFileInfo(library).isFile()) << library.toStdString();
    UnloadClientLibrary();
    OCIDLLName.clear();
    SetClientParams({QStringLiteral("OCIDLL=") + library});
    InitOCI();
    // OCIEnvCreate belongs to the 8.1 level of the interface, so the test stops here with an older
    // client.
    ASSERT_TRUE(ClientLevel81) << OracleClientVersionName().toStdString();

    OCIEnv* env = nullptr;
    ASSERT_EQ(OCI_FN(OCIEnvCreate)(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr), OCI_SUCCESS);
    void* err = nullptr;
    void* srv = nullptr;
    ASSERT_EQ(OCI_FN(OCIHandleAlloc)(env, &err, OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
    ASSERT_EQ(OCI_FN(OCIHandleAlloc)(env, &srv, OCI_HTYPE_SERVER, 0, nullptr), OCI_SUCCESS);
    const QByteArray alias = "no_such_database_alias";
    // A failed attach leaves its details in the error handle, from which RaiseOracleError then
    // takes number and text.
    const sword status = OCI_FN(OCIServerAttach)(static_cast<OCIServer*>(srv), static_cast<OCIError*>(err),
                                                 reinterpret_cast<const OraText*>(alias.constData()),
                                                 sb4(alias.size()), OCI_DEFAULT);
    EXPECT_EQ(status, OCI_ERROR);
    try {
        RaiseOracleError(nullptr, ErrorSourceOf(static_cast<OCIError*>(err)), nullptr);
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 12154);
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("ORA-12154"))) << e.Message.toStdString();
    }
    // The handles go before the library is unloaded, since the functions that free them live in
    // it; the environment goes last because the other two were allocated from it.
    OCI_FN(OCIHandleFree)(srv, OCI_HTYPE_SERVER);
    OCI_FN(OCIHandleFree)(err, OCI_HTYPE_ERROR);
    OCI_FN(OCIHandleFree)(env, OCI_HTYPE_ENV);
    EXPECT_TRUE(UnloadClientLibrary());
    OCIDLLName.clear();
    ResetClientParams();
}

} // namespace
