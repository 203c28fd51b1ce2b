#pragma once
// A database of the embedded client per test, and sessions logged on to it: the
// one fixture of every test program that runs against a database. Programs that
// include it are built with qz_test_client(), which names the client library.

#include "Catalog.h"
#include "Oracle.h"
#include "Raised.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#ifndef QZ_CLIENT_LIBRARY
#error "a test program of the embedded client's databases is built with qz_test_client()"
#endif

namespace qztest {

// The session tests that hold in both modes run a second time with QZ_TEST_OCI7 set, every
// session of the fixture then forced into OCI 7 mode (UseOCI7).
inline bool oci7Run() { return qEnvironmentVariableIsSet("QZ_TEST_OCI7"); }
// The client call with which a query first reaches the server, for the fault hook: in
// OCI 7 mode the describe runs the query.
inline const char* queryExecuteCall() { return oci7Run() ? "odescr" : "OCIStmtExecute"; }

class EmbeddedDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Other tests of this program load stand-in libraries; the real
        // embedded client is the one these tests need.
        const QString library = QStringLiteral(QZ_CLIENT_LIBRARY);
        if (IsClientLoaded() && OCIDLLName != library) {
            ASSERT_TRUE(UnloadClientLibrary());
        }
        if (!IsClientLoaded())
            OCIDLLName = library;
        path_ = dir_.path() + QStringLiteral("/db");
        qzdb::Catalog::create(path_.toStdString());
        addUser("SCOTT", "tiger");
    }

    void addUser(const std::string& name, const std::string& password, bool external = false)
    {
        qzdb::Catalog catalog(path_.toStdString());
        catalog.addUser(name, password, external);
    }

    void setState(const std::string& name, const char* state)
    {
        qzdb::Catalog catalog(path_.toStdString());
        catalog.setState(name, *qzdb::accountStateFromName(state));
    }

    std::unique_ptr<TOracleSession> session(const QString& user = QStringLiteral("scott"),
                                            const QString& password = QStringLiteral("tiger"))
    {
        auto s = std::make_unique<TOracleSession>();
        s->Cursor = plat::crDefault;
        s->Preferences().SetUseOCI7(oci7Run());
        s->SetLogonUsername(user);
        s->SetLogonPassword(password);
        s->SetLogonDatabase(path_);
        return s;
    }

    std::unique_ptr<TOracleSession> connected()
    {
        auto s = session();
        s->LogOn();
        return s;
    }

    // Runs statements on the session, one per entry.
    static void run(TOracleSession& s, std::initializer_list<const char*> statements)
    {
        for (const char* sql : statements)
            s.ExecSQL(QString::fromUtf8(sql), false);
    }

    // For the tests of what only OCI 8 mode offers (objects, LOBs, timestamps, the
    // statement cache ...): they do not run in the OCI 7 run.
#define QZ_REQUIRE_OCI8_MODE()                                                                                         \
    do {                                                                                                               \
        if (qztest::oci7Run())                                                                                         \
            GTEST_SKIP() << "a feature of OCI 8 mode";                                                                 \
    } while (false)

    TempDir dir_;
    QString path_;
};

// The database with SCOTT logged on in s, for the tests that run on one session.
class LoggedOnDb : public EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (HasFatalFailure())
            return;
        s = connected();
    }

    std::unique_ptr<TOracleSession> s;
};

} // namespace qztest
