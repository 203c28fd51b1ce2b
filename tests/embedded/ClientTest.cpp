// The embedded client through its C interface, loaded as a program loads it: the names it
// exports, handles it refuses, the error numbers it documents.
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
        EXPECT_NE(dlsym(libraryHandle(), name.c_str()), nullptr) << name;
        ++found;
    }
    // Both chains: the 22 names of the release 7 interface and the 145 of releases 8 to 11.
    EXPECT_EQ(found, 167);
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
