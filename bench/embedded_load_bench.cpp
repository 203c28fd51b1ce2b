// Loading rows: the embedded client's array inserts beside SQLite's own prepared inserts of
// the same rows (the floor), for embedded_load.sh.
//
//   embedded_load_bench array DB ROWS     inserts ROWS rows through one INSERT with array binds
//                                         of 100 rows each, as the OS user ("/"), then commits
//   embedded_load_bench sqlite FILE ROWS  the same rows into a SQLite file through one prepared
//                                         INSERT stepped per row, in one transaction
//   embedded_load_bench script ROWS       writes a population script of ROWS INSERTs in PL/SQL
//                                         blocks of 100 (for qzdb sql) and the same rows as a
//                                         sqlite3 script beside it, to standard output and fd 3
//   embedded_load_bench plain ROWS        the same population script with each INSERT a statement
//                                         of its own, as export tools write it
//   embedded_load_bench paused DB ROWS    the array inserts with a pause of 30 ms after each array,
//                                         longer than a write transaction is kept idle for a
//                                         writer of another process (when one waits)
//
// The rows: an id, a name of 20 to 30 letters, an amount with two decimals and a date.
#include "OciFunctions.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBatch = 100;

struct Row {
    int id;
    std::string name;
    std::string amount;
    std::string day;
};

Row rowOf(int i)
{
    Row r;
    r.id = i + 1;
    const int len = 20 + i % 11;
    for (int k = 0; k < len; ++k)
        r.name += static_cast<char>('a' + (i * 7 + k * 3) % 26);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%02d", (i * 37) % 100000, i % 100);
    r.amount = buf;
    std::snprintf(buf, sizeof buf, "2024-%02d-%02d", 1 + i % 12, 1 + i % 28);
    r.day = buf;
    return r;
}

int fail(const char* what)
{
    std::fprintf(stderr, "embedded_load_bench: %s\n", what);
    return 1;
}

int script(int rows, bool blocks)
{
    FILE* lite = blocks ? fdopen(3, "w") : std::fopen("/dev/null", "w");
    if (!lite)
        return fail("fd 3 is not open for the sqlite3 script");
    std::printf("create table items (id number primary key, name varchar2(30), amount number(9,2), day date);\n");
    std::fprintf(lite, "create table items (id integer primary key, name text, amount real, day text);\nbegin;\n");
    for (int i = 0; i < rows; ++i) {
        const Row r = rowOf(i);
        if (blocks && i % kBatch == 0)
            std::printf("begin\n");
        std::printf("%sinsert into items values (%d, '%s', %s, date '%s');\n", blocks ? "  " : "", r.id, r.name.c_str(),
                    r.amount.c_str(), r.day.c_str());
        if (blocks && (i % kBatch == kBatch - 1 || i + 1 == rows))
            std::printf("end;\n/\n");
        std::fprintf(lite, "insert into items values (%d, '%s', %s, '%s');\n", r.id, r.name.c_str(), r.amount.c_str(),
                     r.day.c_str());
    }
    std::printf("commit;\n");
    std::fprintf(lite, "commit;\n");
    std::fclose(lite);
    return 0;
}

int sqliteLoad(const char* file, int rows)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file, &db) != SQLITE_OK)
        return fail("cannot open the SQLite file");
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; create table items (id integer primary key, "
                     "name text, amount real, day text); begin",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "insert into items values (?1, ?2, ?3, ?4)", -1, &st, nullptr);
    for (int i = 0; i < rows; ++i) {
        const Row r = rowOf(i);
        sqlite3_bind_int(st, 1, r.id);
        sqlite3_bind_text(st, 2, r.name.c_str(), -1, SQLITE_TRANSIENT);
        double amount = 0;
        std::from_chars(r.amount.data(), r.amount.data() + r.amount.size(), amount);
        sqlite3_bind_double(st, 3, amount);
        sqlite3_bind_text(st, 4, r.day.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE)
            return fail(sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

int arrayLoad(const char* folder, int rows, int pauseMs = 0)
{
    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCIServer* srv = nullptr;
    OCISvcCtx* svc = nullptr;
    OCISession* ses = nullptr;
    OCIEnvCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<dvoid**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<dvoid**>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<dvoid**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<dvoid**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
    auto check = [&](sword rc, const char* what) {
        if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO)
            return true;
        OraText buf[512] = {};
        sb4 code = 0;
        OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
        std::fprintf(stderr, "embedded_load_bench: %s: %s\n", what, reinterpret_cast<char*>(buf));
        return false;
    };
    if (!check(OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(folder), sb4(std::strlen(folder)), 0),
               "attach"))
        return 1;
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
    if (!check(OCISessionBegin(svc, err, ses, OCI_CRED_EXT, OCI_DEFAULT), "logon"))
        return 1;
    OCIStmt* st = nullptr;
    OCIHandleAlloc(env, reinterpret_cast<dvoid**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    const char* ddl = "create table items (id number primary key, name varchar2(30), amount number(9,2), day date)";
    OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(ddl), ub4(std::strlen(ddl)), OCI_NTV_SYNTAX, OCI_DEFAULT);
    if (!check(OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_DEFAULT), "create"))
        return 1;
    const char* ins = "insert into items values (:1, :2, :3, to_date(:4, 'YYYY-MM-DD'))";
    OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(ins), ub4(std::strlen(ins)), OCI_NTV_SYNTAX, OCI_DEFAULT);
    std::vector<int> ids(kBatch);
    std::vector<char> names(kBatch * 31), amounts(kBatch * 16), days(kBatch * 11);
    OCIBind* b[4] = {};
    OCIBindByPos(st, &b[0], err, 1, ids.data(), sizeof(int), SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
    OCIBindByPos(st, &b[1], err, 2, names.data(), 31, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
    OCIBindByPos(st, &b[2], err, 3, amounts.data(), 16, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
    OCIBindByPos(st, &b[3], err, 4, days.data(), 11, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
    for (int first = 0; first < rows; first += kBatch) {
        const int n = std::min(kBatch, rows - first);
        for (int k = 0; k < n; ++k) {
            const Row r = rowOf(first + k);
            ids[size_t(k)] = r.id;
            std::snprintf(&names[size_t(k) * 31], 31, "%s", r.name.c_str());
            std::snprintf(&amounts[size_t(k) * 16], 16, "%s", r.amount.c_str());
            std::snprintf(&days[size_t(k) * 11], 11, "%s", r.day.c_str());
        }
        if (!check(OCIStmtExecute(svc, st, err, ub4(n), 0, nullptr, nullptr, OCI_DEFAULT), "insert"))
            return 1;
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    if (!check(OCITransCommit(svc, err, OCI_DEFAULT), "commit"))
        return 1;
    OCIHandleFree(st, OCI_HTYPE_STMT);
    OCISessionEnd(svc, err, ses, OCI_DEFAULT);
    OCIServerDetach(srv, err, OCI_DEFAULT);
    OCIHandleFree(env, OCI_HTYPE_ENV);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "script") == 0)
        return script(std::atoi(argv[2]), true);
    if (argc == 3 && std::strcmp(argv[1], "plain") == 0)
        return script(std::atoi(argv[2]), false);
    if (argc == 4 && std::strcmp(argv[1], "sqlite") == 0)
        return sqliteLoad(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "array") == 0)
        return arrayLoad(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "paused") == 0)
        return arrayLoad(argv[2], std::atoi(argv[3]), 30);
    std::fprintf(stderr,
                 "usage: embedded_load_bench script ROWS | plain ROWS | sqlite FILE ROWS | array DB ROWS | paused DB ROWS\n");
    return 2;
}
