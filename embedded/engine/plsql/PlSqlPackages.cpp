// The server packages a block calls: DBMS_OUTPUT (with the lines of each session),
// DBMS_LOB, DBMS_APPLICATION_INFO, the file system package VORN and RAISE_APPLICATION_ERROR.
#include "PlSqlPackages.h"

#include "Catalog.h"
#include "Connection.h"
#include "OraError.h"
#include "PlSql.h"
#include "ScriptRunner.h"
#include "SqliteStatement.h"
#include "VornPackage.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace qzdb::plsql {

namespace {

// DBMS_OUTPUT's lines, one buffer per connection.
struct Output {
    bool enabled = false;
    size_t limit = 20000;    // 0: unlimited
    size_t bytes = 0;
    std::vector<std::string> lines;
    std::string partial;
    bool reading = false;    // a GET_LINE came since the last PUT
};

std::mutex& outputMutex()
{
    static std::mutex m;
    return m;
}
std::map<sqlite3*, Output>& outputs()
{
    static std::map<sqlite3*, Output> m;
    return m;
}

// The buffer dies with its connection: a function registered for that
// purpose is destroyed when SQLite closes the connection.
void forgetOutput(void* db)
{
    std::lock_guard lock(outputMutex());
    outputs().erase(static_cast<sqlite3*>(db));
}

Output& outputOf(Connection& conn)
{
    {
        std::lock_guard lock(outputMutex());
        if (auto it = outputs().find(conn.db()); it != outputs().end())
            return it->second;
    }
    // Outside the lock: SQLite calls the destructor at once when it cannot
    // register the function, and for a function of the name registered before.
    sqlite3_create_function_v2(conn.db(), "qz_plsql_output_owner", 0, SQLITE_UTF8, conn.db(), nullptr, nullptr,
                               nullptr, forgetOutput);
    std::lock_guard lock(outputMutex());
    return outputs()[conn.db()];
}

// DBMS_OUTPUT.ENABLE, DISABLE, PUT, PUT_LINE, NEW_LINE, GET_LINE, GET_LINES.
void callDbmsOutput(CallContext& cx, const Stmt& s)
{
    sqlite3* db = cx.connection().db();
    Output& out = outputOf(cx.connection());
    auto put = [&](const std::string& text, bool line) {
        if (!out.enabled)
            return;
        if (out.reading) {
            out.lines.clear();
            out.partial.clear();
            out.bytes = 0;
            out.reading = false;
        }
        if (out.partial.size() + text.size() > kMaxLine)
            raise(20000, "ORU-10028: line length overflow, limit of 32767 bytes per line");
        if (out.limit && out.bytes + text.size() > out.limit)
            raise(20000, "ORU-10027: buffer overflow, limit of " + std::to_string(out.limit) + " bytes");
        out.bytes += text.size();
        out.partial += text;
        if (line) {
            out.lines.push_back(std::move(out.partial));
            out.partial.clear();
        }
    };
    const std::string& r = s.routine;
    if (r == "ENABLE") {
        cx.needArgs(s, 0, 1);
        out.enabled = true;
        out.limit = 20000;
        if (!s.args.empty()) {
            Val n = cx.coerce(cx.eval(s.args[0]), VarType{TypeKind::Number, 0, false, {}});
            out.limit = n.isNull() ? 0 : static_cast<size_t>(std::max<int64_t>(2000, std::min<int64_t>(1000000, sqlite3_value_int64(n.get()))));
            if (n.isNull())
                out.limit = 0;
        }
    } else if (r == "DISABLE") {
        cx.needArgs(s, 0, 0);
        out = Output{};
    } else if (r == "PUT" || r == "PUT_LINE") {
        cx.needArgs(s, 1, 1);
        Val v = cx.eval(s.args[0]);
        if (v.type() != SQLITE_TEXT && !v.isNull())
            v = cx.toChar(v);
        put(v.text(), r == "PUT_LINE");
    } else if (r == "NEW_LINE") {
        cx.needArgs(s, 0, 0);
        put(std::string(), true);
    } else if (r == "GET_LINE") {
        cx.needArgs(s, 2, 2);
        Target line = cx.argTarget(s, 0), status = cx.argTarget(s, 1);
        out.reading = true;
        if (out.lines.empty()) {
            cx.assign(line, Val());
            cx.assign(status, intVal(db, 1));
        } else {
            std::string first = out.lines.front();
            out.lines.erase(out.lines.begin());
            cx.assign(line, textVal(db, first));
            cx.assign(status, intVal(db, 0));
        }
    } else if (r == "GET_LINES") {
        cx.needArgs(s, 2, 2);
        Target lines = cx.argTarget(s, 0), count = cx.argTarget(s, 1);
        if (!lines.bind)
            cx.program().unsupported(s.tok, "collection");
        Val want = cx.coerce(cx.eval(s.args[1]), VarType{TypeKind::Integer, 0, false, {}});
        int64_t n = want.isNull() ? 0 : sqlite3_value_int64(want.get());
        unsigned cap = cx.host().elementCapacity(lines.name);
        size_t take = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(n, static_cast<int64_t>(out.lines.size()))));
        if (cap && take > cap)
            take = cap;
        out.reading = true;
        for (size_t i = 0; i < take; ++i)
            cx.host().assignOutElement(lines.name, static_cast<unsigned>(i), textVal(db, out.lines[i]).get());
        out.lines.erase(out.lines.begin(), out.lines.begin() + static_cast<long>(take));
        cx.host().setElementCount(lines.name, static_cast<unsigned>(take));
        cx.assign(count, intVal(db, static_cast<int64_t>(take)));
    } else {
        cx.program().compileError(s.tok, "PLS-00302: component '" + r + "' must be declared");
    }
}

// The package's arguments are the block's values, by parameter name.
class VornArgs : public vorn::Args {
public:
    VornArgs(CallContext& r, const Stmt& s) : r_(r), s_(s) {}
    bool text(const std::string& param, std::string& out) override
    {
        int i = index(param);
        if (i < 0)
            return false;
        Val v = r_.eval(s_.args[static_cast<size_t>(i)]);
        if (v.isNull())
            return false;
        out = v.type() == SQLITE_BLOB ? v.bytes() : v.text();
        return true;
    }
    std::string lob(const std::string& param) override
    {
        int i = index(param);
        return i < 0 ? std::string() : r_.lobOf(r_.argTarget(s_, static_cast<size_t>(i)));
    }
    void openCursor(const std::string& param, const std::string& oracleSelect) override
    {
        int i = index(param);
        if (i < 0)
            r_.program().compileError(s_.tok, "PLS-00306: wrong number or types of arguments in call to '" +
                                                s_.routine + "'");
        Target tg = r_.argTarget(s_, static_cast<size_t>(i));
        if (!tg.bind)
            r_.program().unsupported(s_.tok, "cursor variable");
        r_.host().openCursor(tg.name, oracleSelect);
    }
    void beginChange() override { r_.beginChange(); }

private:
    int index(const std::string& param) const
    {
        for (size_t i = 0; i < s_.argNames.size(); ++i)
            if (s_.argNames[i] == param)
                return static_cast<int>(i);
        return -1;
    }
    CallContext& r_;
    const Stmt& s_;
};

void vornCall(CallContext& cx, const Stmt& s)
{
    VornArgs args(cx, s);
    vorn::Result res = vorn::call(cx.connection(), s.schema, s.routine, args);
    if (!s.function)
        return;
    Val v;
    if (!res.null)
        v = res.kind == vorn::ResultKind::Blob ? blobVal(cx.connection().db(), res.value) : rawTextVal(cx.connection().db(), res.value);
    cx.assign(s.target, std::move(v));
}

// DBMS_MVIEW.REFRESH(list [, method], ...): each materialized view of the list (names by
// commas, owner-qualified or not) gets its query's rows again, as a complete refresh does;
// a fast refresh needs materialized view logs, which the engine does not keep. It commits
// before and after, as Oracle's refresh does.
void refreshMaterializedViews(CallContext& cx, const Stmt& s)
{
    if (s.routine != "REFRESH")
        cx.program().unsupported(s.tok, "DBMS_MVIEW." + s.routine);
    if (cx.refusesDml())
        raise(14552, "cannot perform a DDL, commit or rollback inside a query or DML");
    static const char* const positions[] = {"LIST", "METHOD"};
    std::string list, methods;
    bool listGiven = false;
    for (size_t i = 0; i < s.args.size(); ++i) {
        const std::string name = i < s.argNames.size() && !s.argNames[i].empty() ? s.argNames[i]
            : i < 2                                                            ? positions[i]
                                                                               : std::string();
        const Val v = cx.eval(s.args[i]);
        if (name == "LIST") {
            list = v.isNull() ? std::string() : v.text();
            listGiven = true;
        } else if (name == "METHOD") {
            methods = v.isNull() ? std::string() : v.text();
        }
        // the others (atomic_refresh, parallelism, ...) say how, not what
    }
    if (!listGiven)
        raise(6550, "wrong number or types of arguments in call to 'REFRESH'");
    Connection& conn = cx.connection();
    std::vector<std::string> names;
    {
        std::string cur;
        for (size_t i = 0; i <= list.size(); ++i) {
            if (i == list.size() || list[i] == ',') {
                size_t a = cur.find_first_not_of(" \t\n"), b = cur.find_last_not_of(" \t\n");
                if (a != std::string::npos)
                    names.push_back(cur.substr(a, b - a + 1));
                cur.clear();
            } else {
                cur += list[i];
            }
        }
    }
    conn.commit();
    for (size_t n = 0; n < names.size(); ++n) {
        const char method = n < methods.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(methods[n]))) : '?';
        if (method == 'F' || method == 'P')
            raise(3001, "unimplemented feature (DBMS_MVIEW.REFRESH fast or partition refresh)");
        if (method != '?' && method != 'C' && method != 'A')
            raise(12010, "cannot specify " + std::string(1, method) + " as refresh method");
        // OWNER.NAME or NAME, each in double quotes when written so
        auto part = [](std::string v) {
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                return v.substr(1, v.size() - 2);
            return upperAscii(v);
        };
        std::string owner = conn.currentSchema(), name = names[n];
        const size_t dot = name.find('.');
        if (dot != std::string::npos) {
            owner = part(name.substr(0, dot));
            name = name.substr(dot + 1);
        }
        name = part(name);
        const std::string dbName = owner == conn.user() ? std::string("main") : owner;
        std::string query, kind;
        {
            Connection::TrustedScope trust(conn);
            SqliteStatement st = SqliteStatement::prepare(conn.db(), "SELECT query, refresh_method FROM "
                                                                         + sql::quoteIdent(dbName)
                                                                         + ".qz_mviews WHERE table_name = ?1");
            if (st && st.bind(1, name).step() == SQLITE_ROW) {
                query = st.text(0);
                kind = st.text(1);
            }
        }
        if (query.empty())
            raise(23401, "materialized view \"" + owner + "\".\"" + name + "\" does not exist");
        if (kind == "NEVER")
            raise(23538, "cannot explicitly refresh a NEVER REFRESH materialized view (\"" + name + "\")");
        const std::string target = sql::quoteIdent(owner) + "." + sql::quoteIdent(name);
        try {
            runStatement(conn, "DELETE FROM " + target);
            runStatement(conn, "INSERT INTO " + target + " SELECT * FROM (" + query + ")");
            Connection::TrustedScope trust(conn);
            SqliteStatement(conn.db(), "UPDATE " + sql::quoteIdent(dbName) + ".qz_mviews SET last_refresh_type = 'COMPLETE', "
                                       "last_refresh_date = strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime') WHERE "
                                       "table_name = ?1")
                .bind(1, name)
                .run();
        } catch (...) {
            conn.rollback();
            throw;
        }
        conn.commit();
    }
}

} // namespace

void callPackage(CallContext& cx, const Stmt& s)
{
    if (s.routine == "RAISE_APPLICATION_ERROR") {
        cx.needArgs(s, 2, 3);
        Val n = cx.coerce(cx.eval(s.args[0]), VarType{TypeKind::Integer, 0, false, {}});
        int64_t num = n.isNull() ? 0 : sqlite3_value_int64(n.get());
        if (num > -20000 || num < -20999)
            raise(21000, "error number argument to raise_application_error of " + std::to_string(num) +
                             " is out of range");
        std::string msg = cx.eval(s.args[1]).text();
        if (msg.size() > 2048)
            msg.resize(2048);
        throw PlError{static_cast<int>(-num), msg, -1};
    }
    if (s.routine == "EXECUTE IMMEDIATE" && s.package.empty()) {
        executeImmediate(cx, s);
        return;
    }
    if (s.package == "VORN") {
        vornCall(cx, s);
        return;
    }
    // Statistics steer the optimizer's plans and change no result; SQLite keeps its own.
    if (s.package == "DBMS_STATS") {
        static const std::set<std::string> gather = {"GATHER_TABLE_STATS", "GATHER_SCHEMA_STATS", "GATHER_INDEX_STATS",
                                                     "GATHER_DATABASE_STATS", "DELETE_TABLE_STATS", "DELETE_SCHEMA_STATS",
                                                     "LOCK_TABLE_STATS", "UNLOCK_TABLE_STATS", "SET_TABLE_PREFS"};
        // (the arguments are not read: they name the package's own constants, such as
        // DBMS_STATS.AUTO_SAMPLE_SIZE)
        if (!gather.count(s.routine))
            cx.program().unsupported(s.tok, "DBMS_STATS." + s.routine);
        return;
    }
    if (s.package == "DBMS_MVIEW") {
        refreshMaterializedViews(cx, s);
        return;
    }
    if (s.package == "DBMS_APPLICATION_INFO") {
        for (const Range& r : s.args)
            cx.eval(r);
        return;
    }
    if (s.package == "DBMS_OUTPUT") {
        callDbmsOutput(cx, s);
        return;
    }
    if (s.package == "DBMS_LOB") {
        const std::string& r = s.routine;
        if (r == "TRIM") {
            cx.needArgs(s, 2, 2);
            Target lob = cx.argTarget(s, 0);
            Val n = cx.coerce(cx.eval(s.args[1]), VarType{TypeKind::Integer, 0, false, {}});
            std::string v = cx.lobOf(lob);
            int64_t len = n.isNull() ? -1 : sqlite3_value_int64(n.get());
            if (len < 0)
                raise(21560, "argument 2 is null, invalid, or out of range");
            if (static_cast<size_t>(len) > v.size())
                raise(22926, "specified trim length is greater than current LOB value's length");
            cx.setLob(lob, v.substr(0, static_cast<size_t>(len)));
        } else if (r == "APPEND") {
            cx.needArgs(s, 2, 2);
            Target lob = cx.argTarget(s, 0);
            Val src = cx.eval(s.args[1]);
            std::string v = cx.lobOf(lob);
            cx.setLob(lob, v + (src.type() == SQLITE_BLOB ? src.bytes() : src.text()));
        } else if (r == "WRITEAPPEND") {
            cx.needArgs(s, 3, 3);
            Target lob = cx.argTarget(s, 0);
            Val n = cx.coerce(cx.eval(s.args[1]), VarType{TypeKind::Integer, 0, false, {}});
            Val src = cx.eval(s.args[2]);
            std::string add = src.type() == SQLITE_BLOB ? src.bytes() : src.text();
            int64_t amount = n.isNull() ? -1 : sqlite3_value_int64(n.get());
            if (amount < 1 || static_cast<size_t>(amount) > add.size())
                raise(21560, "argument 2 is null, invalid, or out of range");
            cx.setLob(lob, cx.lobOf(lob) + add.substr(0, static_cast<size_t>(amount)));
        } else {
            cx.program().unsupported(s.tok, "DBMS_LOB." + r);
        }
        return;
    }
    cx.program().unsupported(s.tok, "call");
}

} // namespace qzdb::plsql
