#pragma once
// What the benches that call the embedded client's entry points share: the entry points, looked
// up in the client library this build made, and a session logged on to a database folder as
// the calling OS user (external credentials, so no password). A failed call ends the bench
// with the client's message.

#include "Catalog.h"
#include "OciFunctions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace bench {

#define BENCH_NAMES(X)                                                                                    \
    X(OCIEnvCreate) X(OCIHandleAlloc) X(OCIHandleFree) X(OCIServerAttach) X(OCISessionBegin) X(OCIAttrSet)   \
    X(OCIStmtPrepare) X(OCIStmtExecute) X(OCIDefineByPos) X(OCIStmtFetch2) X(OCIAttrGet) X(OCIErrorGet)      \
    X(OCISessionEnd) X(OCIServerDetach) X(OCIBindByName) X(OCITransCommit) X(OCITransRollback)

struct Api {
#define SLOT(n) decltype(&::n) n = nullptr;
    BENCH_NAMES(SLOT)
#undef SLOT
};

inline Api api;

struct Session {
    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCIServer* srv = nullptr;
    OCISvcCtx* svc = nullptr;
    OCISession* ses = nullptr;

    void check(sword rc, const char* what)
    {
        if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO || rc == OCI_NO_DATA)
            return;
        char buf[1024] = {0};
        sb4 code = 0;
        api.OCIErrorGet(err, 1, nullptr, &code, reinterpret_cast<OraText*>(buf), sizeof buf, OCI_HTYPE_ERROR);
        std::fprintf(stderr, "%s: %s", what, buf);
        std::exit(1);
    }

    explicit Session(const std::string& folder)
    {
        api.OCIEnvCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        api.OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        api.OCIHandleAlloc(env, reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
        api.OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
        api.OCIHandleAlloc(env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
        check(api.OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(folder.c_str()),
                                  static_cast<sb4>(folder.size()), 0),
              "attach");
        api.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
        api.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
        check(api.OCISessionBegin(svc, err, ses, OCI_CRED_EXT, 0), "logon");
    }
    ~Session()
    {
        api.OCISessionEnd(svc, err, ses, 0);
        api.OCIServerDetach(srv, err, 0);
        api.OCIHandleFree(env, OCI_HTYPE_ENV);
    }

    OCIStmt* prepare(const char* sql)
    {
        OCIStmt* st = nullptr;
        api.OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
        check(api.OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql), static_cast<ub4>(std::strlen(sql)),
                                 OCI_NTV_SYNTAX, 0),
              sql);
        return st;
    }
    void run(const char* sql)
    {
        OCIStmt* st = prepare(sql);
        check(api.OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, 0), sql);
        api.OCIHandleFree(st, OCI_HTYPE_STMT);
    }
    void commit() { check(api.OCITransCommit(svc, err, 0), "commit"); }
};

inline double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Looks the entry points up in the client library of this build; false (with the loader's
// message on standard error) when it cannot be loaded.
inline bool LoadClient()
{
    void* lib = dlopen(QZ_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return false;
    }
#define LOOKUP(n) api.n = reinterpret_cast<decltype(&::n)>(dlsym(lib, #n));
    BENCH_NAMES(LOOKUP)
#undef LOOKUP
    return true;
}

// Makes a database in a new folder under /tmp (its name begins with prefix) with the calling OS
// user as a user of it; the database's path, or an empty text.
inline std::string MakeDatabase(const char* prefix)
{
    std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
    const char* dir = mkdtemp(tmpl.data());
    if (!dir)
        return {};
    const std::string folder = std::string(dir) + "/db";
    qzdb::Catalog::create(folder);
    struct passwd* pw = getpwuid(geteuid());
    qzdb::Catalog(folder).addUser(qzdb::upperAscii(pw ? pw->pw_name : "BENCH"), "", true);
    return folder;
}

} // namespace bench
