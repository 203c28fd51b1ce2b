// Row locks of the embedded client, in a database of its own made in a temporary folder:
//
//   writers   one session doing 20,000 single-row updates by rowid with a commit every 100,
//             against two sessions (two threads) doing 10,000 each on rows of their own;
//             prints both throughputs and their ratio (two / one)
//   lock      FOR UPDATE NOWAIT of one row by rowid against a select of the row by rowid
//             (execute and fetch, 20,000 times; the locks end at a commit every 100 rows)
//
// usage: embedded_locks_bench [writers|lock|all]
#include "BenchOciClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bench;

constexpr int kRows = 20000;

// The rowids of the table's rows, in the order of their ids.
std::vector<std::string> rowidsOf(Session& s)
{
    std::vector<std::string> rowids;
    OCIStmt* st = s.prepare("select rowid from t order by id");
    char rowid[32] = {};
    OCIDefine* d = nullptr;
    api.OCIDefineByPos(st, &d, s.err, 1, rowid, sizeof rowid, SQLT_STR, nullptr, nullptr, nullptr, 0);
    s.check(api.OCIStmtExecute(s.svc, st, s.err, 0, 0, nullptr, nullptr, 0), "rowids");
    while (api.OCIStmtFetch2(st, s.err, 1, OCI_FETCH_NEXT, 0, 0) == OCI_SUCCESS)
        rowids.emplace_back(rowid);
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    return rowids;
}

// `count` single-row updates by rowid (as the data set writes them) of the rows first,
// first + step, ... with a commit every 100.
void updates(const std::string& folder, int first, int step, int count)
{
    Session s(folder);
    const std::vector<std::string> rowids = rowidsOf(s);
    OCIStmt* st = s.prepare("update t set n = n + 1 where rowid = :r");
    char rowid[32] = {};
    OCIBind* b = nullptr;
    api.OCIBindByName(st, &b, s.err, reinterpret_cast<const OraText*>(":r"), -1, rowid, sizeof rowid, SQLT_STR,
                      nullptr, nullptr, nullptr, 0, nullptr, 0);
    for (int i = 0; i < count; ++i) {
        std::snprintf(rowid, sizeof rowid, "%s", rowids[static_cast<size_t>(first + i * step) % rowids.size()].c_str());
        s.check(api.OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, 0), "update");
        if (i % 100 == 99)
            s.commit();
    }
    s.commit();
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
}

void writers(const std::string& folder)
{
    // the best of three rounds of each, taken in turns
    double one = 1e9, two = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        updates(folder, 0, 1, 2 * 10000);
        one = std::min(one, seconds(t0));
        t0 = std::chrono::steady_clock::now();
        std::thread odd([&] { updates(folder, 1, 2, 10000); });
        std::thread even([&] { updates(folder, 0, 2, 10000); });
        odd.join();
        even.join();
        two = std::min(two, seconds(t0));
    }
    std::printf("one session: 20000 updates in %.3f s (%.0f/s); two sessions: 2 x 10000 in %.3f s (%.0f/s); "
                "ratio %.2f\n",
                one, 20000 / one, two, 20000 / two, one / two);
}

// Executes a query of one row by rowid and fetches it, `count` times over the rows' rowids.
double byRowid(Session& s, const char* sql, const std::vector<std::string>& rowids, int count, bool commitEvery100)
{
    OCIStmt* st = s.prepare(sql);
    char rowid[32] = {};
    OCIBind* b = nullptr;
    api.OCIBindByName(st, &b, s.err, reinterpret_cast<const OraText*>(":r"), -1, rowid, sizeof rowid, SQLT_STR,
                      nullptr, nullptr, nullptr, 0, nullptr, 0);
    char name[64] = {};
    OCIDefine* d = nullptr;
    api.OCIDefineByPos(st, &d, s.err, 2, name, sizeof name, SQLT_STR, nullptr, nullptr, nullptr, 0);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        std::snprintf(rowid, sizeof rowid, "%s", rowids[static_cast<size_t>(i) % rowids.size()].c_str());
        s.check(api.OCIStmtExecute(s.svc, st, s.err, 1, 0, nullptr, nullptr, 0), sql);
        if (commitEvery100 && i % 100 == 99)
            s.commit();
    }
    s.commit();
    const double t = seconds(t0);
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    return t;
}

void lock(const std::string& folder)
{
    Session s(folder);
    const std::vector<std::string> rowids = rowidsOf(s);
    // the best of five rounds of each, taken in turns, so that the load of the machine weighs alike
    double select = 1e9, locked = 1e9;
    for (int round = 0; round < 5; ++round) {
        select = std::min(select, byRowid(s, "select id, name from t where rowid = :r", rowids, kRows, false));
        locked = std::min(locked,
                          byRowid(s, "select id, name from t where rowid = :r for update nowait", rowids, kRows, true));
    }
    std::printf("select by rowid: %.1f us; FOR UPDATE NOWAIT by rowid: %.1f us (a commit every 100 included); "
                "ratio %.2f\n",
                select * 1e6 / kRows, locked * 1e6 / kRows, locked / select);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "all";
    if (!LoadClient())
        return 1;
    const std::string folder = MakeDatabase("qzlocks");
    if (folder.empty())
        return 1;
    {
        Session s(folder);
        s.run("create table t (id number(10) primary key, name varchar2(30), n number)");
        s.run("begin for i in 1 .. 20000 loop insert into t (id, name, n) values (i, 'row ' || i, 0); end loop; end;");
        s.commit();
    }
    if (what == "writers" || what == "all")
        writers(folder);
    if (what == "lock" || what == "all")
        lock(folder);
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
    return 0;
}
