#include "OciClient.h"

#include "Catalog.h"

#include <dlfcn.h>

namespace octest {

namespace {

Api loadApi()
{
    Api a;
    a.lib = dlopen(QZ_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!a.lib)
        return a;
#define OCTEST_LOOKUP(n) a.n = reinterpret_cast<decltype(&::n)>(dlsym(a.lib, #n));
    OCTEST_NAMES(OCTEST_LOOKUP)
#undef OCTEST_LOOKUP
    return a;
}

} // namespace

const Api& api()
{
    static const Api a = loadApi();
    if (!a.lib)
        throw std::runtime_error(std::string("cannot load the embedded client: ") + (dlerror() ? dlerror() : "?"));
    return a;
}

void* libraryHandle() { return api().lib; }

TestDb::TestDb()
{
    path_ = dir_.path().toStdString() + "/db";
    qzdb::Catalog::create(path_);
    addUser("SCOTT", "tiger");
}

void TestDb::addUser(const std::string& name, const std::string& password, bool external, bool sysdba)
{
    qzdb::Catalog cat(path_);
    cat.addUser(name, password, external, sysdba);
}

Session::Session()
{
    const Api& a = api();
    a.OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    a.OCIHandleAlloc(env, reinterpret_cast<dvoid**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
    a.OCIHandleAlloc(env, reinterpret_cast<dvoid**>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
    a.OCIHandleAlloc(env, reinterpret_cast<dvoid**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
    a.OCIHandleAlloc(env, reinterpret_cast<dvoid**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
}

Session::~Session()
{
    logoff();
    api().OCIHandleFree(env, OCI_HTYPE_ENV);
}

sword Session::logon(const std::string& user, const std::string& password, const std::string& db, ub4 mode)
{
    const Api& a = api();
    sword rc = a.OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(db.c_str()), static_cast<sb4>(db.size()), 0);
    if (rc != OCI_SUCCESS)
        return rc;
    a.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
    a.OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>(user.c_str()), static_cast<ub4>(user.size()),
                 OCI_ATTR_USERNAME, err);
    a.OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>(password.c_str()), static_cast<ub4>(password.size()),
                 OCI_ATTR_PASSWORD, err);
    a.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
    rc = a.OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, mode);
    loggedOn = rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO;
    return rc;
}

sword Session::logonExternal(const std::string& db)
{
    const Api& a = api();
    sword rc = a.OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(db.c_str()), static_cast<sb4>(db.size()), 0);
    if (rc != OCI_SUCCESS)
        return rc;
    a.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
    a.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
    rc = a.OCISessionBegin(svc, err, ses, OCI_CRED_EXT, OCI_DEFAULT);
    loggedOn = rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO;
    return rc;
}

void Session::logoff()
{
    if (!loggedOn)
        return;
    api().OCISessionEnd(svc, err, ses, OCI_DEFAULT);
    api().OCIServerDetach(srv, err, OCI_DEFAULT);
    loggedOn = false;
}

int Session::errorCode() const
{
    sb4 code = 0;
    OraText buf[1024];
    if (api().OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS)
        return 0;
    return code;
}

std::string Session::errorText() const
{
    sb4 code = 0;
    OraText buf[1024] = {0};
    if (api().OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS)
        return {};
    return reinterpret_cast<char*>(buf);
}

sword Session::exec(const std::string& sql, ub4 iters)
{
    Stmt st(*this, sql);
    return st.execute(iters);
}

void Session::run(const std::string& sql)
{
    sword rc = exec(sql);
    ASSERT_EQ(rc, OCI_SUCCESS) << sql << ": " << errorText();
}

std::string Session::scalar(const std::string& sql)
{
    Stmt st(*this, sql);
    char buf[4001] = {0};
    sb2 ind = 0;
    OCIDefine* d = nullptr;
    sword rc = st.execute(0);
    if (rc != OCI_SUCCESS)
        return "error: " + errorText();
    api().OCIDefineByPos(st.h, &d, err, 1, buf, sizeof buf, SQLT_STR, &ind, nullptr, nullptr, OCI_DEFAULT);
    rc = st.fetch(1);
    if (rc != OCI_SUCCESS)
        return "error: " + errorText();
    return ind == -1 ? std::string() : std::string(buf);
}

Stmt::Stmt(Session& ss, const std::string& sql) : s(ss)
{
    api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&h), OCI_HTYPE_STMT, 0, nullptr);
    api().OCIStmtPrepare(h, s.err, reinterpret_cast<const OraText*>(sql.c_str()), static_cast<ub4>(sql.size()),
                         OCI_NTV_SYNTAX, OCI_DEFAULT);
}

Stmt::~Stmt() { api().OCIHandleFree(h, OCI_HTYPE_STMT); }

sword Stmt::execute(ub4 iters, ub4 rowoff, ub4 mode)
{
    return api().OCIStmtExecute(s.svc, h, s.err, iters, rowoff, nullptr, nullptr, mode);
}

sword Stmt::fetch(ub4 rows) { return api().OCIStmtFetch2(h, s.err, rows, OCI_FETCH_NEXT, 0, OCI_DEFAULT); }

ub4 Stmt::attrUb4(ub4 attr) const
{
    ub4 v = 0;
    api().OCIAttrGet(h, OCI_HTYPE_STMT, &v, nullptr, attr, s.err);
    return v;
}

ub2 Stmt::attrUb2(ub4 attr) const
{
    ub2 v = 0;
    api().OCIAttrGet(h, OCI_HTYPE_STMT, &v, nullptr, attr, s.err);
    return v;
}

std::string status(sword rc, const Session& s)
{
    return std::to_string(rc) + " " + (rc == OCI_SUCCESS ? std::string() : s.errorText());
}

} // namespace octest
