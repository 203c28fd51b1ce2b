// Discovery, loading and levels of the client binding, against stand-in
// client libraries built by the tests (tests/oracle/stubs).
#include "OracleCI.h"
#include "OracleQuery.h"
#include "OracleSession.h"

#include "Exception.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <optional>
#include <thread>
#include <vector>

namespace {

// Calls the stub made of the loaded client counted for one entry point.
int stubCalls(const char* name)
{
    using Fn = int (*)(const char*);
    // With no client loaded, or with a library that exports no such counter, the result is -1, so
    // a comparison with 0 or 1 fails instead of passing by chance. The lookup goes through
    // ClientHandle, so the count is that of the copy loaded now.
    auto fn = reinterpret_cast<Fn>(ClientHandle ? dlsym(ClientHandle, "stub_calls") : nullptr);
    return fn ? fn(name) : -1;
}

// Every test starts unloaded, with no parameters, no forced library, no
// home in the environment and no embedded fallback.
class ClientBinding : public ::testing::Test {
protected:
    // The environment members are built before this runs, so the three variables are already
    // blanked when the client is unloaded and the parameters are emptied.
    void SetUp() override
    {
        reset();
        SetClientParams({});
    }
    void TearDown() override
    {
        // The client is unloaded here, while the temporary folder that may hold its file still
        // exists; the members are destroyed after TearDown.
        reset();
        ResetClientParams();
    }
    static void reset()
    {
        // UnloadClientLibrary refuses while a session is counted as connected. A count left over
        // from a test that stopped early would keep its client loaded for the next test, so it is
        // brought down to zero first.
        while (ConnectedSessionCount() > 0)
            NoteSessionDisconnected();
        UnloadClientLibrary();
        // A library name set by a caller or a parameter outlives the unload. Left in place, it
        // would be taken for the next load and discovery would not run.
        OCIDLLName.clear();
    }
    // The message of InitOCI's exception, or nullopt when it loaded.
    static std::optional<QString> initError()
    {
        // Only Exception is turned into a message; any other type passes through and fails the
        // test. The optional keeps a failure with an empty message apart from a successful load.
        try {
            InitOCI();
        } catch (const Exception& e) {
            return e.Message;
        }
        return std::nullopt;
    }
    // A home folder whose given subfolder holds copies of a stub under the
    // given names.
    static QString makeHome(const qztest::TempDir& home, const QString& sub, const QStringList& names)
    {
        // An empty subfolder means the home folder itself, without a closing slash, so that the
        // paths compared later match letter for letter.
        const QString dir = home.path() + (sub.isEmpty() ? QString() : QLatin1Char('/') + sub);
        QDir().mkpath(dir);
        // QFile::copy does not overwrite, so a name already present in the folder counts as a
        // failure. Each copy is the full stub, whatever version its file name claims; the tests of
        // discovery look at names, not at levels.
        for (const QString& n : names)
            EXPECT_TRUE(QFile::copy(QString::fromUtf8(QZ_OCISTUB_FULL), dir + QLatin1Char('/') + n)) << n.toStdString();
        return home.path();
    }
    // Works in the folder shared by the whole test, so a second call with the same subfolder and
    // name would fail to copy. Tests that build several homes in a loop pass a folder of their own
    // to the static form.
    QString makeHome(const QString& sub, const QStringList& names) { return makeHome(home_, sub, names); }
    // A copy of a stub of its own: an unloaded client stays mapped, so call
    // counts start at zero only in a file not loaded before.
    QString freshCopy(const char* stub)
    {
        // The counter gives copy1.so, copy2.so and so on within one test, so each call yields a
        // path the loader has not seen in this folder.
        const QString copy = home_.file(QStringLiteral("copy%1.so").arg(++copies_));
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(stub), copy));
        return copy;
    }
    int copies_ = 0;

    // Declared before the environment settings and therefore destroyed after them: the folder
    // outlasts the variables that may point into it.
    qztest::TempDir home_;
    qztest::ScopedEnv oracleHome_{"ORACLE_HOME", ""};
    qztest::ScopedEnv libraryPath_{"LD_LIBRARY_PATH", ""};
    qztest::ScopedEnv embedded_{"QZ_EMBEDDED_CLIENT", ""};
};

// One stub and what its load must give. With a null version the load has to fail, and the levels
// and the initialisation call are not looked at.
struct LevelCase {
    const char* stub;
    const char* version; // nullptr: the load fails with "Could not initialize"
    bool levels[10];     // 7.0 7.2 7.3 8.0 8.1 9.0 9.2 10.1 10.2 11.1
    // Null means that neither opinit nor OCIInitialize may be counted.
    const char* initCall; // the process-wide initialisation expected once
};

// Each stub is loaded from a fresh copy and judged by the names it exports. A failing stub must
// leave the binding as if nothing had been tried: not loaded, and with the version name "not
// initialized".
TEST_F(ClientBinding, LevelsFollowTheNamesExported)
{
    // The levels do not build on each other. The 9.2 stub has 8.0 to 9.2 but none of the release 7
    // levels, and the release 7 stub has 7.0 to 7.3 and nothing above, so code must ask for the
    // level it needs and not for a higher one.
    const LevelCase cases[] = {
        {QZ_OCISTUB_FULL, "version 11.1", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, nullptr},
        {QZ_OCISTUB_92, "version 9.2", {0, 0, 0, 1, 1, 1, 1, 0, 0, 0}, nullptr},
        {QZ_OCISTUB_80, "Version 8.0", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, "OCIInitialize"},
        {QZ_OCISTUB_OCI7, "Version 7.3", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, "opinit"},
        {QZ_OCISTUB_NONE, nullptr, {}, nullptr},
        {QZ_OCISTUB_BROKEN, nullptr, {}, nullptr},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.stub);
        reset();
        const QString library = freshCopy(c.stub);
        SetClientParams({QStringLiteral("OCIDLL=") + library});
        const auto error = initError();
        if (!c.version) {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->startsWith(QStringLiteral("Initialization error\r\nCould not initialize \"") + library +
                                          QStringLiteral("\"\r\n\r\n")))
                << error->toStdString();
            EXPECT_FALSE(IsClientLoaded());
            EXPECT_EQ(OracleClientVersionName(), QStringLiteral("not initialized"));
            continue;
        }
        ASSERT_FALSE(error) << error->toStdString();
        EXPECT_EQ(OracleClientVersionName(), QString::fromLatin1(c.version));
        // The order must be that of LevelCase::levels, as the two arrays are compared index by
        // index.
        const bool got[10] = {ClientLevel70, ClientLevel72, ClientLevel73, ClientLevel80, ClientLevel81,
                              ClientLevel90, ClientLevel92, ClientLevel101, ClientLevel102, ClientLevel111};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(got[i], c.levels[i]) << "level index " << i;
        // Slots follow the levels; the names looked up only as a test keep
        // no address.
        EXPECT_EQ(OCIEntry.OCIErrorGet != nullptr, ClientLevel80);
        EXPECT_EQ(OCIEntry.OCIEnvCreate != nullptr, ClientLevel81);
        // Despite its lower-case name this slot belongs to level 8.0, not to the release 7 calls
        // such as olog below.
        EXPECT_EQ(OCIEntry.ociepmsg != nullptr, ClientLevel80);
        EXPECT_EQ(OCIEntry.olog != nullptr, ClientLevel72);
        EXPECT_EQ(OCIEntry.OCIXmlDbInitXmlCtx, nullptr);
        // The client is already loaded, so these two calls must not initialise it again. For the
        // 8.0 stub the counts below are then 0 for opinit and 1 for OCIInitialize; for the release
        // 7 stub they are the other way round, and for the 9.2 and full stubs both are 0.
        InitOCI();
        InitOCI();
        EXPECT_EQ(stubCalls("opinit"), c.initCall && !strcmp(c.initCall, "opinit") ? 1 : 0);
        EXPECT_EQ(stubCalls("OCIInitialize"), c.initCall && !strcmp(c.initCall, "OCIInitialize") ? 1 : 0);
    }
}

TEST_F(ClientBinding, ConcurrentFirstCallsLoadOnce)
{
    // The 8.0 stub is used because its load makes a process-wide call that can be counted; a
    // second load or initialisation by another thread would show as a count above 1.
    SetClientParams({QStringLiteral("OCIDLL=") + freshCopy(QZ_OCISTUB_80)});
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // An exception that leaves a thread's function ends the whole process, so failures are
            // counted and checked after the join.
            try {
                InitOCI();
            } catch (...) {
                ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(stubCalls("OCIInitialize"), 1);
    // Every entry into the lock, also by the threads that found the client loaded, must have been
    // matched by a leave.
    EXPECT_EQ(ClientLock.EntryCount(), 0);
}

TEST_F(ClientBinding, ForcedLibrarySkipsDiscoveryAndSurvivesUnload)
{
    const QString forced = QString::fromUtf8(QZ_OCISTUB_FULL);
    // The first parameter holds "ocidll=" inside its text but begins with another name, so it must
    // be passed over. The second matches in spite of its slash and its lower case.
    SetClientParams({QStringLiteral("SQL=select 'ocidll=x' from dual"), QStringLiteral("/ocidll=") + forced});
    ASSERT_FALSE(initError());
    // The whole log is compared: a forced library leaves no lines about homes, which shows that
    // discovery did not run.
    EXPECT_EQ(DiscoveryLog, QStringLiteral("OCIDLL forced to ") + forced);
    EXPECT_TRUE(UnloadClientLibrary());
    // A forced name stays after the unload, unlike one that discovery chose, so the next load
    // would take the same file.
    EXPECT_EQ(OCIDLLName, forced);

    // A forced file that does not exist: nothing else is tried.
    reset();
    SetClientParams({QStringLiteral("OCIDLL=") + home_.file(QStringLiteral("missing.so"))});
    const auto error = initError();
    ASSERT_TRUE(error);
    // A missing file gives "Could not load"; a file that exists but cannot be used, as further
    // down, gives "Could not initialize".
    EXPECT_TRUE(error->startsWith(QStringLiteral("Initialization error\r\nCould not load \"") +
                                  home_.file(QStringLiteral("missing.so")) + QStringLiteral("\"\r\n\r\nOCIDLL forced to ")))
        << error->toStdString();
    EXPECT_TRUE(error->contains(QStringLiteral("LoadLibrary(") + home_.file(QStringLiteral("missing.so")) +
                                QStringLiteral(") returned 0")));

    // A file that exists but is no library: the loader's reason is logged.
    reset();
    const QString garbage = home_.write(QStringLiteral("libclntsh.so"), "not a library");
    SetClientParams({QStringLiteral("OCIDLL=") + garbage});
    const auto bad = initError();
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->startsWith(QStringLiteral("Initialization error\r\nCould not initialize \"") + garbage + QStringLiteral("\"")))
        << bad->toStdString();
    EXPECT_TRUE(bad->contains(QStringLiteral(") returned 0\r\n") + garbage + QStringLiteral(": "))) << bad->toStdString();
}

// The plain name wins over any numbered one. Among numbered names the versions are compared as
// numbers: of 9.2, 19.1 and 12.2 the choice is 19.1, although "9.2" would come last in an order by
// text.
TEST_F(ClientBinding, ChoosesAmongTheLibrariesOfTheHome)
{
    struct Case {
        QString sub;
        QStringList files;
        QString chosen; // relative to the home
    } cases[] = {
        {QStringLiteral("lib"), {QStringLiteral("libclntsh.so.11.1"), QStringLiteral("libclntsh.so")}, QStringLiteral("lib/libclntsh.so")},
        {QStringLiteral("lib"), {QStringLiteral("libclntsh.so.9.2"), QStringLiteral("libclntsh.so.19.1"), QStringLiteral("libclntsh.so.12.2")},
         QStringLiteral("lib/libclntsh.so.19.1")},
        // Nothing usable in lib: the home folder itself (Instant Client).
        {QString(), {QStringLiteral("libclntsh.so.21.1"), QStringLiteral("libclntsh.so.old")}, QStringLiteral("libclntsh.so.21.1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        reset();
        // The first two cases both fill the lib folder. In a shared home the plain libclntsh.so of
        // the first would still be there and win the second.
        qztest::TempDir fresh;
        const QString home = makeHome(fresh, c.sub, c.files);
        // Gives the last case an empty lib folder, so the search has to go on to the home folder
        // itself. For the others the folder exists already and nothing changes.
        QDir().mkpath(home + QStringLiteral("/lib"));
        qztest::ScopedEnv env("ORACLE_HOME", home.toUtf8());
        ASSERT_FALSE(initError());
        EXPECT_EQ(OCIDLLName, home + QLatin1Char('/') + c.chosen);
        EXPECT_TRUE(DiscoveryLog.contains(QStringLiteral("OracleHomeDir: ") + home)) << DiscoveryLog.toStdString();
        EXPECT_TRUE(DiscoveryLog.endsWith(QStringLiteral("Using: ") + OCIDLLName)) << DiscoveryLog.toStdString();
        EXPECT_FALSE(DiscoveryLog.contains(QStringLiteral("libclntsh.so.old")));
        // This flag goes with the empty name after the unload: a name found by discovery is
        // dropped, so the next load searches again.
        EXPECT_TRUE(ChosenByDiscovery);
        EXPECT_TRUE(UnloadClientLibrary());
        EXPECT_TRUE(OCIDLLName.isEmpty());
    }
}

TEST_F(ClientBinding, HomeFromTheLibraryPathAndOneEntryAfterTwoLoads)
{
    const QString home = makeHome(QStringLiteral("lib"), {QStringLiteral("libclntsh.so")});
    const QString lib = home + QStringLiteral("/lib");
    // The entries to pass over are a relative one, an empty one and a missing folder. The last one
    // is usable in spite of its closing slash, and the home is the folder above it.
    qztest::ScopedEnv path("LD_LIBRARY_PATH", ("relative/dir::/nonexistent:" + lib + "/").toUtf8());
    // The second round starts from the library path as the first load left it, with the client's
    // folder already put in front.
    for (int round = 0; round < 2; ++round) {
        ASSERT_FALSE(initError());
        EXPECT_EQ(GetOracleHomeDir(), home);
        EXPECT_EQ(OCIDLLName, lib + QStringLiteral("/libclntsh.so"));
        EXPECT_TRUE(UnloadClientLibrary());
    }
    // The folder must stand first, written without the closing slash, and occur once in that form:
    // a repeated load may not lengthen the variable.
    const QStringList entries = qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':'));
    EXPECT_EQ(entries.value(0), lib);
    EXPECT_EQ(entries.count(lib), 1) << qEnvironmentVariable("LD_LIBRARY_PATH").toStdString();
}

TEST_F(ClientBinding, NoClientAnywhere)
{
    // A planted library in the current folder is never taken.
    const QString old = QDir::currentPath();
    // A loadable client under the very name discovery looks for, so a failure to load comes from
    // the folder being ignored and not from the file.
    makeHome(QString(), {QStringLiteral("libclntsh.so")});
    ASSERT_TRUE(QDir::setCurrent(home_.path()));
    const auto error = initError();
    // Restored before the first assertion that can end the test; otherwise the process would stay
    // in a folder that is about to be removed.
    QDir::setCurrent(old);
    ASSERT_TRUE(error);
    // Without any home the key and the folder are both logged empty. With a home that holds no
    // library, as below, the message is "Could not locate OCI dll" instead.
    EXPECT_TRUE(error->startsWith(QStringLiteral("Initialization error\r\nOracle Client not properly installed\r\n\r\n"
                                                 "OracleHomeKey: \r\nOracleHomeDir: \r\n")))
        << error->toStdString();
    EXPECT_FALSE(IsClientLoaded());
    EXPECT_EQ(QDir::currentPath(), old);

    // A home without any client library.
    qztest::ScopedEnv env("ORACLE_HOME", home_.file(QStringLiteral("empty")).toUtf8());
    QDir().mkpath(home_.file(QStringLiteral("empty/lib")));
    const auto none = initError();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->startsWith(QStringLiteral("Initialization error\r\nCould not locate OCI dll\r\n\r\n")))
        << none->toStdString();
}

TEST_F(ClientBinding, EmbeddedClientWhenDiscoveryFindsNone)
{
    // The embedded client is a fallback: with the home, the library path and the parameters all
    // empty, discovery has nothing to find and this library is used.
    const QString embedded = QString::fromUtf8(QZ_CLIENT_LIBRARY);
    qztest::ScopedEnv env("QZ_EMBEDDED_CLIENT", embedded.toUtf8());
    ASSERT_FALSE(initError());
    EXPECT_EQ(OCIDLLName, embedded);
    EXPECT_TRUE(ClientLevel80);
    EXPECT_TRUE(DiscoveryLog.contains(QStringLiteral("No Oracle client found; using the embedded client\r\nUsing: ") +
                                      embedded))
        << DiscoveryLog.toStdString();
    EXPECT_TRUE(UnloadClientLibrary());
    // The name of the embedded client is dropped on unload like a discovered one, so a later load
    // looks for an installed client first.
    EXPECT_TRUE(OCIDLLName.isEmpty());
}

TEST_F(ClientBinding, UnloadIsRefusedWhileASessionIsConnected)
{
    SetClientParams({QStringLiteral("OCIDLL=") + QString::fromUtf8(QZ_OCISTUB_FULL)});
    ASSERT_FALSE(initError());
    // This raises the count of connected sessions without any logon; the count alone decides
    // whether the unload is refused.
    NoteSessionConnected();
    EXPECT_FALSE(UnloadClientLibrary());
    EXPECT_TRUE(IsClientLoaded());
    // A refused unload must leave the entry points in place, since a connected session still calls
    // through them. They and the levels are cleared by the unload that succeeds below.
    EXPECT_NE(OCIEntry.OCIErrorGet, nullptr);
    NoteSessionDisconnected();
    EXPECT_TRUE(UnloadClientLibrary());
    EXPECT_FALSE(IsClientLoaded());
    EXPECT_EQ(OCIEntry.OCIErrorGet, nullptr);
    EXPECT_FALSE(ClientLevel80);
}

TEST_F(ClientBinding, TransactionServerLibraryIsNotFound)
{
    // The home holds a usable ordinary client, so the transaction-server library is the one thing
    // missing.
    const QString home = makeHome(QStringLiteral("lib"), {QStringLiteral("libclntsh.so")});
    qztest::ScopedEnv env("ORACLE_HOME", home.toUtf8());
    try {
        LoadMTSLibrary();
        FAIL() << "loaded a transaction-server library";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Initialization error\r\nCould not locate \"") + home +
                                 QStringLiteral("/lib/liboramts.so\""));
    }
    EXPECT_FALSE(MTSAvailable);
    // The test does not call InitOCI itself: LoadMTSLibrary loads the ordinary client on its way,
    // and its own failure leaves that client loaded.
    EXPECT_TRUE(IsClientLoaded());
}

// Homes registered in the machine hive of the registry store.
class RegisteredHomes : public ClientBinding {
protected:
    // The registry store outlives the fixture, so the whole ORACLE key is deleted; homes left in
    // it would take part in the discovery of later tests.
    void TearDown() override
    {
        plat::RegistryKey software;
        if (plat::RegistryKey::open(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE"), KEY_ALL_ACCESS, software) ==
            plat::RegStatus::Ok)
            software.deleteSubKey(QStringLiteral("ORACLE"));
        ClientBinding::TearDown();
    }
    // The key is appended as it is, so it needs its own leading backslash; an empty one addresses
    // the ORACLE key itself. A failed assertion returns from this helper only, and the calling
    // test goes on.
    static void setValue(const QString& key, const QString& name, const QString& value)
    {
        plat::RegistryKey k;
        ASSERT_EQ(plat::RegistryKey::create(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\ORACLE") + key, KEY_ALL_ACCESS, k),
                  plat::RegStatus::Ok);
        ASSERT_EQ(k.setString(name, value), plat::RegStatus::Ok);
    }
    // A home folder with a client in its lib folder, registered as HOME<n>.
    QString addHome(int n, const QString& name, bool withFolder = true)
    {
        // The path is registered whether or not the folder is made, which allows a home whose
        // folder is gone.
        const QString dir = home_.file(name);
        if (withFolder)
            makeHome(QStringLiteral("%1/lib").arg(name), {QStringLiteral("libclntsh.so")});
        setValue(QStringLiteral("\\HOME") + QString::number(n), QStringLiteral("ORACLE_HOME"), dir);
        setValue(QStringLiteral("\\HOME") + QString::number(n), QStringLiteral("ORACLE_HOME_NAME"), name);
        return dir;
    }
};

TEST_F(RegisteredHomes, ChoiceByNameThenLibraryPathThenLastByName)
{
    // The homes are numbered from 0, so a counter of 3 has to reach HOME3, the fourth of them.
    setValue(QStringLiteral("\\ALL_HOMES"), QStringLiteral("HOME_COUNTER"), QStringLiteral("3"));
    const QString a = addHome(0, QStringLiteral("OraA"));
    const QString c = addHome(1, QStringLiteral("OraC"));
    addHome(2, QStringLiteral("OraGone"), false); // its folder does not exist
    const QString b = addHome(3, QStringLiteral("OraB"));
    // The same name as a key-style home is listed once, with its HOME<n> key.
    setValue(QStringLiteral("\\KEY_OraA"), QStringLiteral("ORACLE_HOME"), c);

    // The first home on the library path wins, and an entry may be the home itself or its lib
    // folder. A name in ORACLEHOME goes before the path and ignores case: "orab" gives HOME3
    // though the path names OraA. With neither, the last name wins: OraC, as OraGone would sort
    // after it but has no folder. KEY_OraA points to the folder of OraC, so taking it in place of
    // HOME0 would show as the wrong library.
    struct Case {
        QStringList params;
        QByteArray libraryPath;
        QString key;
        QString library;
    } cases[] = {
        {{}, (b + "/lib:" + a + "/lib").toUtf8(), QStringLiteral("SOFTWARE\\ORACLE\\HOME3"), b},
        {{}, (a + ":" + b + "/lib").toUtf8(), QStringLiteral("SOFTWARE\\ORACLE\\HOME0"), a},
        {{QStringLiteral("ORACLEHOME=orab")}, (a + "/lib").toUtf8(), QStringLiteral("SOFTWARE\\ORACLE\\HOME3"), b},
        {{QStringLiteral("ORACLEHOME=OraA")}, "", QStringLiteral("SOFTWARE\\ORACLE\\HOME0"), a},
        {{}, "/usr/lib", QStringLiteral("SOFTWARE\\ORACLE\\HOME1"), c},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.key.toStdString() + " " + t.libraryPath.toStdString());
        reset();
        SetClientParams(t.params);
        // Set anew for each case, because a load puts its own folder in front of the path and
        // would sway the next choice.
        qztest::ScopedEnv path("LD_LIBRARY_PATH", t.libraryPath);
        ASSERT_FALSE(initError());
        EXPECT_EQ(GetOracleHomeKey(), t.key);
        EXPECT_EQ(OCIDLLName, t.library + QStringLiteral("/lib/libclntsh.so"));
        EXPECT_TRUE(DiscoveryLog.startsWith(QStringLiteral("OracleHomeKey: ") + t.key + QStringLiteral("\r\nOracleHomeDir: ") +
                                            t.library + QStringLiteral("\r\nFound: libclntsh.so\r\nUsing: ")))
            << DiscoveryLog.toStdString();
    }
}

TEST_F(RegisteredHomes, ACounterOfZeroStillSeeksOneHome)
{
    setValue(QStringLiteral("\\ALL_HOMES"), QStringLiteral("HOME_COUNTER"), QStringLiteral("0"));
    addHome(0, QStringLiteral("OraOnly"));
    addHome(1, QStringLiteral("OraNotSought"));
    EXPECT_EQ(GetOracleHomeKey(), QStringLiteral("SOFTWARE\\ORACLE\\HOME0"));
}

// An ODBC data source without the full Lite client loads the release 7
// library, found on the library path like any bare name; a name a caller
// chose, and every other data source, keep the usual choice.
TEST_F(RegisteredHomes, LiteDataSourceWithoutOCALoadsTheRelease7Library)
{
    const QString folder = home_.file(QStringLiteral("rel7"));
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(QZ_OCISTUB_OCI7), folder + QStringLiteral("/libclntsh.so.7.3")));
    const QString chosen = QString::fromUtf8(QZ_OCISTUB_FULL);

    // The data source is recognised without regard to case, also when it follows the "@" in the
    // user name. With OCA60 set, or with another data source, discovery runs and finds nothing; a
    // preset name is kept as it is.
    struct Case {
        const char* username;
        const char* database;
        bool oca;
        QString preset;
        QString library; // empty: discovery runs and finds no client
    } cases[] = {
        {"scott", "ODBC:POLITE", false, {}, QStringLiteral("libclntsh.so.7.3")},
        {"scott/tiger@odbc:polite", "", false, {}, QStringLiteral("libclntsh.so.7.3")},
        {"scott", "ODBC:POLITE", true, {}, {}},
        {"scott", "ODBC:POLITE", false, chosen, chosen},
        {"scott", "orcl", false, {}, {}},
    };
    // Each of these may be the first to need the client.
    enum class Call { LogOn, ChangePassword, QueryExecute };
    for (const Call call : {Call::LogOn, Call::ChangePassword, Call::QueryExecute}) {
        for (const Case& t : cases) {
            // Indexed by the value of Call, so the order must be that of the enumerators.
            static const char* const callNames[] = {" LogOn", " ChangePassword", " QueryExecute"};
            SCOPED_TRACE(std::string(t.username) + "@" + t.database + (t.oca ? " OCA60" : "") +
                         callNames[int(call)]);
            reset();
            // A load by full path puts its folder in front of the library path: each case starts anew.
            qztest::ScopedEnv path("LD_LIBRARY_PATH", folder.toUtf8());
            // Has to follow reset, which clears the name.
            OCIDLLName = t.preset;
            if (t.oca)
                setValue(QString(), QStringLiteral("OCA60"), QStringLiteral("1"));
            TOracleSession session;
            session.Cursor = plat::crDefault;
            session.SetLogonUsername(QString::fromUtf8(t.username));
            session.SetLogonDatabase(QString::fromUtf8(t.database));
            // Declared after the session it points to, so it is destroyed first.
            TOracleQuery query;
            query.SetSession(&session);
            query.SQL().Add(QStringLiteral("select * from dual"));
            try {
                if (call == Call::ChangePassword)
                    session.ChangePassword(QStringLiteral("lion"));
                else if (call == Call::LogOn)
                    session.LogOn();
                else
                    query.Execute();
            } catch (const std::exception&) {
                // The stand-in clients refuse the logon itself, and the query finds its
                // session not logged on; the load is what counts here.
            }
            // Checked with EXPECT, so that a failure still reaches the logoff and the clearing of
            // OCA60 below.
            EXPECT_EQ(OCIDLLName, t.library);
            EXPECT_EQ(IsClientLoaded(), !t.library.isEmpty());
            if (t.library == QStringLiteral("libclntsh.so.7.3")) {
                EXPECT_EQ(DiscoveryLog, QStringLiteral("OCIDLL forced to libclntsh.so.7.3"));
                EXPECT_TRUE(ClientLevel73);
                EXPECT_FALSE(ClientLevel80);
            }
            session.LogOff();
            // An empty value counts as not set: the first case of the next round expects the
            // release 7 library again although the value still exists.
            setValue(QString(), QStringLiteral("OCA60"), QString());
        }
    }
}

// One leading slash is allowed, two are not. The first parameter that matches ends the search even
// if its value is empty, so "second" is not returned, and a value of 300 characters is cut to 255.
TEST(ClientParamValue, MatchesOnlyAParameterThatBeginsWithTheName)
{
    struct Case {
        QStringList params;
        QString value;
    } cases[] = {
        {{QStringLiteral("OCIDLL=/opt/x.so")}, QStringLiteral("/opt/x.so")},
        {{QStringLiteral("/ocidll=/opt/x.so")}, QStringLiteral("/opt/x.so")},
        {{QStringLiteral("//OCIDLL=/opt/x.so")}, QString()},
        {{QStringLiteral("SQL=ocidll=x"), QStringLiteral("MYOCIDLL=y")}, QString()},
        {{QStringLiteral("OCIDLL="), QStringLiteral("OCIDLL=second")}, QString()},
        {{QStringLiteral("OCIDLL=") + QString(300, QLatin1Char('a'))}, QString(255, QLatin1Char('a'))},
        {{}, QString()},
    };
    for (const Case& c : cases) {
        SetClientParams(c.params);
        EXPECT_EQ(ClientParamValue(QStringLiteral("OCIDLL")), c.value) << c.params.join(QLatin1Char(' ')).toStdString();
    }
    // This test has no fixture to put the parameters back.
    ResetClientParams();
}

TEST(OracleCriticalSection, ReentrantAndOnlyTheOwnerLeaves)
{
    TOracleCriticalSection lock;
    lock.Enter();
    lock.Enter();
    EXPECT_EQ(lock.EntryCount(), 2);

    // Another thread can neither take the lock nor release it.
    bool otherHeld = true;
    // Leave from a thread that does not own the lock must change nothing, so the count stays at 2.
    // The result is kept in a variable that starts as true, and is read after the join.
    std::thread([&] {
        lock.Leave();
        otherHeld = lock.HeldByCurrentThread();
    }).join();
    EXPECT_FALSE(otherHeld);
    EXPECT_EQ(lock.EntryCount(), 2);
    EXPECT_TRUE(lock.HeldByCurrentThread());

    lock.Leave();
    lock.Leave();
    // The count must stop at 0 and not go below it, or the thread that follows could not take the
    // lock properly.
    lock.Leave(); // one leave too many does nothing
    EXPECT_EQ(lock.EntryCount(), 0);

    std::atomic<bool> entered{false};
    std::thread([&] {
        // The guard leaves the lock at the end of the thread's function, which is why the count is
        // 0 after the join. Had the main thread still held the lock, the join would wait without
        // end.
        TOracleLockGuard guard(lock);
        entered = lock.HeldByCurrentThread();
    }).join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(lock.EntryCount(), 0);
}

} // namespace

TEST_F(ClientBinding, EnvironmentBelowLevel81IsMadeWithoutMutexUnlessThreadSafe)
{
    for (const bool threadSafe : {false, true}) {
        SCOPED_TRACE(threadSafe);
        reset();
        // A fresh copy for each round, so that the mode read at the end was recorded in this round
        // and not in the one before.
        SetClientParams({QStringLiteral("OCIDLL=") + freshCopy(QZ_OCISTUB_80ENV)});
        ASSERT_FALSE(initError());
        // The two levels together pin the case under test: a client of level 8.0 that lacks the
        // environment call of 8.1.
        ASSERT_TRUE(ClientLevel80);
        ASSERT_FALSE(ClientLevel81);
        {
            TOracleSession session;
            session.Cursor = plat::crDefault;
            session.SetThreadSafe(threadSafe);
            session.SetLogonUsername(QStringLiteral("scott"));
            session.SetLogonPassword(QStringLiteral("tiger"));
            // The stub refuses the logon, but by then the environment has been made and its mode
            // recorded. The block ends the session before the next round unloads the client.
            EXPECT_THROW(session.LogOn(), Exception);
        }
        using Fn = int (*)();
        auto mode = reinterpret_cast<Fn>(dlsym(ClientHandle, "stub_envinit_mode"));
        ASSERT_NE(mode, nullptr);
        // A session that is not thread safe asks for mode 8, without mutex; a thread-safe one for
        // the default, 0.
        EXPECT_EQ(mode(), threadSafe ? 0 : 8);
    }
}

TEST_F(ClientBinding, BareOrRelativeNamesNeverLoadFromTheCurrentFolder)
{
    // The planted library sits in the current folder, which an empty entry of
    // the library path would hand to the loader.
    const QString old = QDir::currentPath();
    // A copy of the full stub, which loads well by its full path, so each refusal below is due to
    // the name and not to the file.
    makeHome(QString(), {QStringLiteral("libplanted.so")});
    ASSERT_TRUE(QDir::setCurrent(home_.path()));
    qztest::ScopedEnv path("LD_LIBRARY_PATH", ":/nonexistent");
    struct Case {
        const char* variable;
        QString value;
    } cases[] = {
        {nullptr, QStringLiteral("libplanted.so")},
        {nullptr, QStringLiteral("./libplanted.so")},
        {"QZ_EMBEDDED_CLIENT", QStringLiteral("libplanted.so")},
        {"QZ_EMBEDDED_CLIENT", QStringLiteral("./libplanted.so")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        reset();
        // Held in an optional so that the variable is set only in the cases that name one, and
        // taken back at the end of the round.
        std::optional<qztest::ScopedEnv> env;
        if (c.variable) {
            env.emplace(c.variable, c.value.toUtf8());
            // A forced library would be tried in place of the embedded one, so the parameter of
            // the earlier cases has to go.
            SetClientParams({});
        } else {
            SetClientParams({QStringLiteral("OCIDLL=") + c.value});
        }
        const auto error = initError();
        // EXPECT and not ASSERT: the test must reach the line that restores the current folder.
        EXPECT_TRUE(error);
        EXPECT_FALSE(IsClientLoaded());
    }
    QDir::setCurrent(old);

    // The same bare name in an absolute folder of the library path is found.
    reset();
    // The empty entry stays in front, so the search has to pass over it and go on to the absolute
    // folder. The current folder has been restored by now, so the library can be found only
    // through the path.
    qztest::ScopedEnv good("LD_LIBRARY_PATH", (":" + home_.path()).toUtf8());
    SetClientParams({QStringLiteral("OCIDLL=libplanted.so")});
    ASSERT_FALSE(initError());
    EXPECT_TRUE(IsClientLoaded());
}
