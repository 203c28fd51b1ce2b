// A client of the embedded library as a program sees it: the library loaded
// with dlopen from the path the build passes, its entry points looked up by
// name, and small helpers for sessions and statements.
#pragma once

#include "OciFunctions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace octest {

#define OCTEST_NAMES(X)                                                                                       \
    X(OCIEnvCreate) X(OCIHandleAlloc) X(OCIHandleFree) X(OCIDescriptorAlloc) X(OCIDescriptorFree)              \
    X(OCIServerAttach) X(OCIServerDetach) X(OCISessionBegin) X(OCISessionEnd) X(OCIAttrGet) X(OCIAttrSet)       \
    X(OCIStmtPrepare) X(OCIStmtPrepare2) X(OCIStmtRelease) X(OCIBindByName) X(OCIBindByPos) X(OCIStmtExecute)  \
    X(OCIDefineByPos) X(OCIDefineDynamic) X(OCIStmtFetch) X(OCIStmtFetch2) X(OCIParamGet) X(OCIErrorGet)        \
    X(OCITransCommit) X(OCITransRollback) X(OCIBreak) X(OCIServerVersion) X(OCIPasswordChange) X(OCILogon)     \
    X(OCILogoff) X(OCILobRead) X(OCILobGetLength) X(OCIDateTimeGetDate) X(OCIDateTimeGetTime)                \
    X(OCINumberFromInt) X(OCINumberToText) X(OCINumberFromText) X(OCINumberToReal) X(OCINumberToInt) X(OCILobTrim)              \
    X(OCISessionPoolCreate) X(OCISessionPoolDestroy) X(OCISessionGet) X(OCISessionRelease)                   \
    X(OCILobWrite) X(OCILobErase) X(OCILobAppend) X(OCILobCopy) X(OCILobAssign) X(OCILobCreateTemporary)       \
    X(OCILobFreeTemporary) X(OCILobIsTemporary) X(OCILobFileSetName) X(OCILobFileOpen) X(OCILobFileIsOpen) \
    X(OCIDescribeAny) X(OCITypeByName) X(OCIObjectNew) X(OCIObjectPin) X(OCIObjectUnpin) X(OCIObjectFree)       \
    X(OCIRefAssign) X(OCIRefIsNull) X(OCIRefHexSize) X(OCIRefToHex) X(OCIRefFromHex) X(OCIObjectGetInd)        \
    X(OCIObjectGetAttr) X(OCIStringSize) X(OCIStringPtr) X(OCIDefineObject) X(OCIBindObject)              \
    X(OCICollSize) X(OCIRawPtr) X(OCIRawSize) X(OCIDateTimeToText) X(OCIObjectPinTable) X(OCIObjectSetAttr)  \
    X(OCIStringAssignText) X(OCIObjectMarkUpdate) X(OCIObjectFlush) X(OCICacheFlush)                       \
    X(olog) X(orlon) X(ologof) X(oerhms) X(oopen) X(oparse) X(obndra) X(odescr) X(odefin) X(oexec) X(oexn)     \
    X(oexfet) X(ofen) X(oflng) X(oclose) X(ocom) X(orol) X(ocon) X(ocof) X(obreak) X(odessp) X(opinit)         \
    X(OCISvcCtxToLda) X(OCILdaToSvcCtx) X(OCIDateTimeConstruct)

struct Api {
    void* lib = nullptr;
#define OCTEST_SLOT(n) decltype(&::n) n = nullptr;
    OCTEST_NAMES(OCTEST_SLOT)
#undef OCTEST_SLOT
};

// The loaded library (loaded once per test program).
const Api& api();
void* libraryHandle();

// A database folder with users, made through the engine's catalogue.
class TestDb {
public:
    TestDb();
    const std::string& path() const { return path_; }
    void addUser(const std::string& name, const std::string& password, bool external = false, bool sysdba = false);

private:
    QTemporaryDir dir_;
    std::string path_;
};

// One session with its handles.
class Session {
public:
    Session();
    ~Session();
    // OCIServerAttach + OCISessionBegin; the status of the first failing call.
    // `mode` OCI_SYSDBA for a user made with the right to it.
    sword logon(const std::string& user, const std::string& password, const std::string& db, ub4 mode = OCI_DEFAULT);
    sword logonExternal(const std::string& db);
    void logoff();

    // Error number and text of the last error on the session's error handle.
    int errorCode() const;
    std::string errorText() const;

    // Prepares and executes a statement without binds; returns the status.
    sword exec(const std::string& sql, ub4 iters = 1);
    // exec that must succeed.
    void run(const std::string& sql);
    // First column of the first row as text ("" for null).
    std::string scalar(const std::string& sql);

    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCIServer* srv = nullptr;
    OCISvcCtx* svc = nullptr;
    OCISession* ses = nullptr;
    bool loggedOn = false;
};

// A statement handle on a session.
class Stmt {
public:
    Stmt(Session& s, const std::string& sql);
    ~Stmt();
    sword execute(ub4 iters, ub4 rowoff = 0, ub4 mode = OCI_DEFAULT);
    sword fetch(ub4 rows);
    ub4 attrUb4(ub4 attr) const;
    ub2 attrUb2(ub4 attr) const;
    OCIStmt* h = nullptr;
    Session& s;
};

std::string status(sword rc, const Session& s);

// The external type code and size the describe of a query gives its first column, as
// "type/size"; "error" when the describe fails.
inline std::string describedFirstColumn(Session& s, const std::string& sql)
{
    Stmt st(s, sql);
    if (st.execute(0, 0, OCI_DESCRIBE_ONLY) != OCI_SUCCESS)
        return "error";
    OCIParam* p = nullptr;
    api().OCIParamGet(st.h, OCI_HTYPE_STMT, s.err, reinterpret_cast<void**>(&p), 1);
    ub2 type = 0, size = 0;
    api().OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
    api().OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, s.err);
    return std::to_string(type) + "/" + std::to_string(size);
}

// Logs scott on to db and gives the schema the three rows of EMP the PL/SQL tests read.
inline void logonWithSmallEmp(Session& s, const TestDb& db)
{
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
    s.run("create table emp(empno number(4) primary key, ename varchar2(10), sal number(7,2), deptno number(2))");
    s.run("insert into emp values (7369, 'SMITH', 800, 20)");
    s.run("insert into emp values (7499, 'ALLEN', 1600, 30)");
    s.run("insert into emp values (7521, 'WARD', 1250, 30)");
    s.run("commit");
}

// A statement and the one value it answers, as text.
struct Answer {
    const char* sql;
    const char* text;
};

// A statement and the ORA number of the error it gives.
struct Refusal {
    const char* sql;
    int ora;
};

inline void expectAnswers(Session& s, std::initializer_list<Answer> cases)
{
    for (const Answer& c : cases)
        EXPECT_EQ(s.scalar(c.sql), c.text) << c.sql;
}

inline void expectRefusals(Session& s, std::initializer_list<Refusal> cases)
{
    for (const Refusal& c : cases) {
        EXPECT_EQ(s.exec(c.sql), OCI_ERROR) << c.sql;
        EXPECT_EQ(s.errorCode(), c.ora) << c.sql << ": " << s.errorText();
    }
}

// Runs a block with the string bind :r (NULL at first): what it holds after ("<null>"), or
// "error " and the error's text.
inline std::string blockResult(Session& s, const std::string& sql)
{
    char data[512] = {};
    sb2 ind = -1;
    Stmt st(s, sql);
    OCIBind* h = nullptr;
    EXPECT_EQ(api().OCIBindByName(st.h, &h, s.err, reinterpret_cast<const OraText*>(":r"), -1, data, sizeof data,
                                  SQLT_STR, &ind, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    if (st.execute(1) != OCI_SUCCESS)
        return "error " + s.errorText();
    return ind == -1 ? std::string("<null>") : std::string(data);
}

} // namespace octest
