// What the recursion of a hierarchical query needs beyond SQL: numbers that tell its rows
// apart, and the loop check against the row's ancestors. The recursion visits rows depth
// first (its queue is ordered by level, deepest first), so the ancestors of the row whose
// children are being joined are the path the check keeps, one entry a level: the check costs
// the same at the millionth level as at the first, and nothing grows with the depth but that
// path.

#include "OraFunctionsInternal.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace qzdb {
namespace orafn {

namespace {

// ora_hnode(0): 1, 2, 3 ... for the rows of one execution of the statement. The constant
// argument keeps the counter as long as the statement runs; a reset starts it again.
void fnHnode(sqlite3_context* c, int, sqlite3_value**)
{
    auto* n = static_cast<sqlite3_int64*>(sqlite3_get_auxdata(c, 0));
    if (!n) {
        n = static_cast<sqlite3_int64*>(sqlite3_malloc64(sizeof(sqlite3_int64)));
        if (!n)
            return sqlite3_result_error_nomem(c);
        *n = 0;
        sqlite3_set_auxdata(c, 0, n, sqlite3_free);
        n = static_cast<sqlite3_int64*>(sqlite3_get_auxdata(c, 0));
        if (!n)
            return sqlite3_result_error_nomem(c);
    }
    sqlite3_result_int64(c, ++*n);
}

// The values a row gives the PRIOR expressions, as one text that is equal for equal values
// (a whole number the same whether SQLite holds it as an integer or a double).
void appendKey(std::string& key, sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: key += 'n'; break;
    case SQLITE_INTEGER: key += 'i' + std::to_string(sqlite3_value_int64(v)) + ';'; break;
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        if (std::trunc(d) == d && std::fabs(d) < 9e18) {
            key += 'i' + std::to_string(static_cast<long long>(d)) + ';';
        } else {
            char buf[40];
            std::memcpy(buf, &d, sizeof d);
            key += 'f';
            key.append(buf, sizeof d);
        }
        break;
    }
    default: {
        const int n = sqlite3_value_bytes(v);
        const char* p = static_cast<const char*>(sqlite3_value_blob(v));
        key += (sqlite3_value_type(v) == SQLITE_TEXT ? 't' : 'b') + std::to_string(n) + ':';
        if (p)
            key.append(p, static_cast<size_t>(n));
        break;
    }
    }
}

struct AncestorPath {
    std::vector<std::string> keys; // keys[k]: the ancestor at level k + 1
    std::unordered_map<std::string, int> count;

    void truncate(size_t n)
    {
        while (keys.size() > n) {
            auto it = count.find(keys.back());
            if (it != count.end() && --it->second == 0)
                count.erase(it);
            keys.pop_back();
        }
    }
};

// ora_hloop(0, parent level, nocycle, n, parent values (n), child values (n)): 1 when the
// child gives the PRIOR expressions the values of the parent or one of its ancestors, a loop;
// without NOCYCLE that is ORA-01436.
void fnHloop(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    auto* path = static_cast<AncestorPath*>(sqlite3_get_auxdata(c, 0));
    if (!path) {
        sqlite3_set_auxdata(c, 0, new AncestorPath, [](void* p) { delete static_cast<AncestorPath*>(p); });
        path = static_cast<AncestorPath*>(sqlite3_get_auxdata(c, 0));
        if (!path)
            return sqlite3_result_error_nomem(c);
    }
    const sqlite3_int64 level = sqlite3_value_int64(argv[1]);
    const bool nocycle = sqlite3_value_int(argv[2]) != 0;
    const int n = sqlite3_value_int(argv[3]);
    if (level < 1 || n < 0 || argc != 4 + 2 * n)
        return raiseOra(c, 600, "internal error code, arguments: [qzdb], [hierarchy loop check]");
    std::string parent, child;
    for (int k = 0; k < n; ++k) {
        appendKey(parent, argv[4 + k]);
        appendKey(child, argv[4 + n + k]);
    }
    const auto depth = static_cast<size_t>(level);
    if (path->keys.size() != depth || path->keys.back() != parent) {
        path->truncate(depth - 1);
        // the levels above are those of the rows joined before, which are this row's ancestors
        while (path->keys.size() < depth - 1) {
            path->keys.emplace_back();
            ++path->count[path->keys.back()];
        }
        path->keys.push_back(parent);
        ++path->count[parent];
    }
    const bool loop = path->count.count(child) > 0;
    if (loop && !nocycle)
        return raiseOra(c, 1436);
    sqlite3_result_int(c, loop ? 1 : 0);
}

} // namespace

void registerHierarchyFunctions(sqlite3* db)
{
    const int nondet = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "ora_hnode", 1, nondet, nullptr, fnHnode, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "ora_hloop", -1, nondet, nullptr, fnHloop, nullptr, nullptr, nullptr);
}

} // namespace orafn
} // namespace qzdb
