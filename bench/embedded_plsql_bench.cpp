// Stored PL/SQL of the embedded client, in a database of its own made in a temporary folder:
//
//   function   a query over 100,000 rows calling a stored function per row, against the same
//              expression written inline; prints both times and their ratio
//   loop       a cursor FOR loop over the 100,000 rows summing a column, against the query's sum
//
// usage: embedded_plsql_bench [function|loop|all]
#include "Catalog.h"
#include "OciFunctions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

#define BENCH_NAMES(X)                                                                                    \
    X(OCIEnvCreate) X(OCIHandleAlloc) X(OCIHandleFree) X(OCIServerAttach) X(OCISessionBegin) X(OCIAttrSet)   \
    X(OCIStmtPrepare) X(OCIStmtExecute) X(OCIDefineByPos) X(OCIStmtFetch2) X(OCIAttrGet) X(OCIErrorGet)      \
    X(OCISessionEnd) X(OCIServerDetach) X(OCIBindByName) X(OCITransCommit) X(OCITransRollback)

struct Api {
#define SLOT(n) decltype(&::n) n = nullptr;
    BENCH_NAMES(SLOT)
#undef SLOT
};

Api api;
constexpr int kRows = 100000;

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

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs a query of one row and one column, as text; the best time of three.
double timed(Session& s, const char* sql, std::string& value)
{
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        OCIStmt* st = s.prepare(sql);
        char buf[64] = {};
        OCIDefine* d = nullptr;
        api.OCIDefineByPos(st, &d, s.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr, 0);
        s.check(api.OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, 0), sql);
        value = buf;
        api.OCIHandleFree(st, OCI_HTYPE_STMT);
        best = std::min(best, seconds(t0));
    }
    return best;
}

double timedBlock(Session& s, const char* sql)
{
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        s.run(sql);
        best = std::min(best, seconds(t0));
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "all";
    void* lib = dlopen(QZ_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
#define LOOKUP(n) api.n = reinterpret_cast<decltype(&::n)>(dlsym(lib, #n));
    BENCH_NAMES(LOOKUP)
#undef LOOKUP
    char tmpl[] = "/tmp/qzplsqlXXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir)
        return 1;
    const std::string folder = std::string(dir) + "/db";
    qzdb::Catalog::create(folder);
    struct passwd* pw = getpwuid(geteuid());
    qzdb::Catalog(folder).addUser(qzdb::upperAscii(pw ? pw->pw_name : "BENCH"), "", true);
    Session s(folder);
    s.run("create table t (id number(10) primary key, n number)");
    s.run("begin for i in 1 .. 100000 loop insert into t (id, n) values (i, mod(i, 97)); end loop; end;");
    s.commit();
    s.run("create function twice_plus(x number) return number deterministic is begin return x * 2 + 1; end;");
    std::string a, b;
    if (what == "function" || what == "all") {
        const double inl = timed(s, "select sum(n * 2 + 1) from t", a);
        const double fn = timed(s, "select sum(twice_plus(n)) from t", b);
        std::printf("100,000 rows: inline %.1f ms (%s), stored function per row %.1f ms (%s); ratio %.1f\n",
                    inl * 1e3, a.c_str(), fn * 1e3, b.c_str(), fn / inl);
    }
    if (what == "loop" || what == "all") {
        const double q = timed(s, "select sum(n) from t", a);
        const double loop = timedBlock(s, "declare s number := 0; begin for r in (select n from t) loop s := s + r.n; "
                                          "end loop; end;");
        std::printf("100,000 rows: sum by the query %.1f ms, by a cursor FOR loop %.1f ms; ratio %.1f\n", q * 1e3,
                    loop * 1e3, loop / q);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
