#include "StoredUnits.h"

#include "Catalog.h"
#include "Connection.h"
#include "OraError.h"
#include "OracleSqlLexer.h"
#include "Overloads.h"
#include "Privileges.h"
#include "PlSqlParser.h"
#include "SqliteStatement.h"
#include "Triggers.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

namespace qzdb::plsql {

// Implemented with the block runner: a stored function, or a package's, called by SQLite.
void callFunctionFromSql(sqlite3_context* ctx, Connection& conn, const StoredUnit& unit, int argc, sqlite3_value** argv);
void callPackageFunctionFromSql(sqlite3_context* ctx, Connection& conn, const StoredUnit& pkg, int sub, int argc,
                                sqlite3_value** argv, const std::vector<CallArg>& args);

namespace {

using sql::Tok;
using sql::Token;

// The source of the schema's units and the errors of the last compile of each, created with
// the first unit.
constexpr const char* kDdl =
    "CREATE TABLE IF NOT EXISTS main.qz_source (name TEXT NOT NULL, type TEXT NOT NULL, text TEXT NOT NULL, "
    "status TEXT NOT NULL, created TEXT NOT NULL, last_ddl TEXT NOT NULL, PRIMARY KEY (name, type));\n"
    "CREATE TABLE IF NOT EXISTS main.qz_errors (name TEXT NOT NULL, type TEXT NOT NULL, sequence INTEGER NOT NULL, "
    "line INTEGER NOT NULL, position INTEGER NOT NULL, text TEXT NOT NULL, PRIMARY KEY (name, type, sequence));\n"
    "CREATE TABLE IF NOT EXISTS main.qz_arguments (object_name TEXT NOT NULL, package_name TEXT, "
    "subprogram_id INTEGER NOT NULL, overload TEXT, argument_name TEXT, position INTEGER NOT NULL, "
    "data_type TEXT, defaulted TEXT NOT NULL, in_out TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS main.qz_dependencies (name TEXT NOT NULL, type TEXT NOT NULL, referenced_owner TEXT "
    "NOT NULL, referenced_name TEXT NOT NULL, referenced_type TEXT NOT NULL);";

// Marks INVALID the units and triggers of the schema that depend on `name` (of the schema), and
// those that depend on them; each is compiled again at its next call or firing. A trigger's
// own table is judged by the columns the trigger names (triggerLostColumns), as a column added
// to it changes nothing the trigger uses.
void forgetAll();
void invalidate(Connection& conn, const std::string& name)
{
    SqliteStatement has(conn.db(), "SELECT 1 FROM main.sqlite_master WHERE name = 'qz_triggers' AND type = 'table'");
    const std::string ownTable = has.row() ? " AND (d.type <> 'TRIGGER' OR d.name NOT IN (SELECT t.name FROM "
                                             "main.qz_triggers t WHERE t.table_name = g.name))"
                                           : "";
    SqliteStatement(conn.db(), "WITH RECURSIVE gone(name) AS (SELECT ?1 UNION SELECT d.name FROM "
                               "main.qz_dependencies d JOIN gone g ON d.referenced_name = g.name AND "
                               "d.referenced_owner = ?2" + ownTable + ") UPDATE main.qz_source SET status = 'INVALID' "
                               "WHERE name <> ?1 AND name IN (SELECT name FROM gone)")
        .bind(1, name).bind(2, conn.user()).run();
    forgetTableTriggers();
    forgetAll(); // a unit compiled earlier holds what it called: the new one must be found again
}

// What a compiled unit names, as USER_DEPENDENCIES shows it.
void storeDependencies(Connection& conn, const std::string& name, const std::string& kind, const StoredUnit* unit)
{
    SqliteStatement(conn.db(), "DELETE FROM main.qz_dependencies WHERE name = ?1 AND type = ?2").bind(1, name).bind(2, kind).run();
    if (!unit)
        return;
    for (const auto& [object, type] : unit->prog.dependsOn) {
        const size_t dot = object.find('.');
        const std::string owner = object.substr(0, dot), ref = dot == std::string::npos ? object : object.substr(dot + 1);
        if (ref == name && owner == conn.user())
            continue;
        std::string refType = type;
        if (refType.empty()) {
            refType = "TABLE";
            if (owner == conn.user()) {
                SqliteStatement q(conn.db(), "SELECT type FROM main.sqlite_master WHERE name = ?1 AND type IN ('table', 'view')");
                q.bind(1, ref);
                if (q.row() && q.text(0) == "view")
                    refType = "VIEW";
            }
        }
        SqliteStatement(conn.db(), "INSERT INTO main.qz_dependencies VALUES (?1, ?2, ?3, ?4, ?5)")
            .bind(1, name).bind(2, kind).bind(3, owner).bind(4, ref).bind(5, refType).run();
    }
}

// The name the dictionary gives a parameter's type.
const char* typeName(const VarType& t)
{
    if (t.record())
        return "PL/SQL RECORD";
    if (t.collection())
        return t.comp->coll == CollKind::Assoc ? "PL/SQL TABLE" : t.comp->coll == CollKind::Varray ? "VARRAY" : "TABLE";
    switch (t.kind) {
    case TypeKind::Number: return "NUMBER";
    case TypeKind::Integer: return "BINARY_INTEGER";
    case TypeKind::Text: return "VARCHAR2";
    case TypeKind::Char: return "CHAR";
    case TypeKind::Date: return "DATE";
    case TypeKind::Boolean: return "PL/SQL BOOLEAN";
    case TypeKind::Lob: return "CLOB";
    case TypeKind::Any: break;
    }
    return nullptr;
}

// The arguments of a unit's procedures and functions (a package's public ones), as
// ALL_ARGUMENTS shows them: a function's result at position 0.
void storeArguments(Connection& conn, const StoredUnit& u)
{
    SqliteStatement(conn.db(), "DELETE FROM main.qz_arguments WHERE (package_name IS NULL AND object_name = ?1 AND ?2 = 0) "
                               "OR (package_name = ?1 AND ?2 = 1)")
        .bind(1, u.name).bind(2, u.package ? 1 : 0).run();
    auto add = [&](const std::string& object, const std::string& package, int id, const std::string& overload,
                   const std::vector<UnitParam>& params, bool function, const VarType& returns,
                   const std::vector<Decl*>& decls) {
        auto row = [&](const std::string& name, int position, const VarType& type, bool defaulted, const char* mode) {
            SqliteStatement q(conn.db(), "INSERT INTO main.qz_arguments (object_name, package_name, subprogram_id, overload, "
                                         "argument_name, position, data_type, defaulted, in_out) VALUES (?1, ?2, ?3, ?4, ?5, "
                                         "?6, ?7, ?8, ?9)");
            q.bind(1, object).bindOrNull(2, package).bind(3, id).bindOrNull(4, overload).bindOrNull(5, name);
            q.bind(6, position).bindOrNull(7, typeName(type) ? typeName(type) : "").bind(8, defaulted ? "Y" : "N").bind(9, mode);
            q.run();
        };
        if (function)
            row("", 0, returns, false, "OUT");
        if (params.empty() && !function) { // a procedure without arguments has one row with no name and no type
            row("", 1, VarType{}, false, "IN");
            return;
        }
        int position = 0;
        for (const UnitParam& p : params)
            row(p.name, ++position, decls[static_cast<size_t>(p.slot)]->type, !p.dflt.empty(),
                p.in && p.out ? "IN/OUT" : p.out ? "OUT" : "IN");
    };
    if (!u.package) {
        add(u.name, "", 1, "", u.params, u.function, u.returns, u.prog.slotDecls);
        return;
    }
    for (const auto& [name, subs] : u.publicSubs) {
        int overload = 0;
        for (int k : subs) {
            const Subprogram& sp = u.prog.subs[static_cast<size_t>(k)];
            add(name, u.name, k + 1, subs.size() > 1 ? std::to_string(++overload) : std::string(), sp.params, sp.function,
                sp.returns, u.prog.slotDecls);
        }
    }
}

// Compiled units, shared by the sessions of one database file; a unit's DDL drops its entry.
struct UnitCache {
    std::mutex m;
    std::map<std::string, std::shared_ptr<const StoredUnit>> units;
};
UnitCache& cache()
{
    static UnitCache c;
    return c;
}

std::string cacheKey(Connection& conn, const std::string& name)
{
    const char* file = sqlite3_db_filename(conn.db(), "main");
    return std::string(file ? file : "") + '\x1f' + conn.currentSchema() + '\x1f' + name;
}

// Counts the units forgotten: a caller that keeps a unit found earlier finds it again when
// this changed.
std::atomic<uint64_t> forgotten{0};

void forgetAll()
{
    std::lock_guard<std::mutex> lock(cache().m);
    cache().units.clear();
    ++forgotten;
}

void forget(Connection& conn, const std::string& name)
{
    std::lock_guard<std::mutex> lock(cache().m);
    cache().units.erase(cacheKey(conn, name));
    ++forgotten;
}

bool hasSourceTable(Connection& conn)
{
    SqliteStatement q(conn.db(), "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'qz_source'");
    return q.row();
}

} // namespace

void readCompileError(const std::string& message, int& line, int& column, std::string& text)
{
    std::sscanf(message.c_str(), "line %d, column %d", &line, &column);
    const size_t nl = message.find('\n');
    text = nl == std::string::npos ? message : message.substr(nl + 1);
}

bool recordInOwnTransaction(Connection& conn, const std::function<void()>& store)
{
    if (conn.inUnit())
        return false;
    if (conn.writerKept())
        conn.releaseKeptWriter();
    if (sqlite3_get_autocommit(conn.db()) == 0)
        return false;
    Connection::TrustedScope trust(conn);
    try {
        conn.execTrusted("BEGIN IMMEDIATE");
        store();
        conn.execTrusted("COMMIT");
    } catch (const OraException&) {
        // the caller goes on with what it compiled
        sqlite3_exec(conn.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

namespace {

struct Compiled {
    std::shared_ptr<StoredUnit> unit; // null when it has errors
    int line = 0, column = 0;
    std::string error;                // the PLS text of the first error
};

// Compiles a unit's source; a compile error (ORA-06550) is kept, anything else (what the
// engine does not serve) is raised.
Compiled compile(Connection& conn, const std::string& source, size_t bodyOffset = 0)
{
    Compiled c;
    auto u = std::make_shared<StoredUnit>();
    u->text = source;
    if (bodyOffset > 0) {
        // a package's declarations and body, one text: the body counts its lines from its start
        u->prog.bodyOffset = bodyOffset;
        u->prog.bodyLine = static_cast<size_t>(std::count(source.begin(), source.begin() + static_cast<long>(bodyOffset), '\n')) + 1;
    }
    sql::LexResult lex = sql::tokenize(u->text);
    if (lex.errorCode)
        raise(lex.errorCode, oraMessage(lex.errorCode), lex.errorOffset);
    u->tokens = std::move(lex.tokens);
    u->owner = conn.currentSchema();
    try {
        parseUnit(*u, conn);
    } catch (const OraException& e) {
        if (e.error().code != 6550)
            throw;
        readCompileError(e.error().message, c.line, c.column, c.error);
        return c;
    }
    u->owner = conn.currentSchema();
    c.unit = std::move(u);
    return c;
}

} // namespace

void afterTableDdl(Connection& conn, std::string_view text)
{
    sql::LexResult lex = sql::tokenize(text);
    const std::vector<Token>& t = lex.tokens;
    auto w = [&](size_t i) { return i < t.size() && t[i].kind == Tok::Word ? t[i].upper : std::string(); };
    size_t at = 0;
    if ((w(0) == "DROP" || w(0) == "ALTER") && (w(1) == "TABLE" || w(1) == "VIEW" || w(1) == "SEQUENCE"))
        at = 2;
    else if (w(0) == "RENAME")
        at = 1;
    else if (w(0) == "CREATE" && w(1) == "OR" && w(2) == "REPLACE" && w(3) == "VIEW")
        at = 4;
    if (lex.errorCode || at == 0 || at >= t.size() || (t[at].kind != Tok::Word && t[at].kind != Tok::QuotedIdent))
        return;
    auto named = [](const Token& k) { return k.kind == Tok::QuotedIdent ? k.value : k.upper; };
    std::string name = named(t[at]);
    if (at + 2 < t.size() && t[at + 1].kind == Tok::Op && t[at + 1].upper == ".") {
        if (name != conn.user())
            return;
        name = named(t[at + 2]);
    }
    forgetTableTriggers();
    if (!hasSourceTable(conn))
        return;
    Connection::TrustedScope trust(conn);
    conn.beginTransaction();
    try {
        conn.execUser(kDdl);
        invalidate(conn, name);
        triggerLostColumns(conn, name);
        conn.commit();
    } catch (...) {
        conn.rollback();
        throw;
    }
    std::lock_guard<std::mutex> lock(cache().m);
    cache().units.clear();
    ++forgotten;
}

uint64_t unitsGeneration() { return forgotten.load(); }

void storeErrors(Connection& conn, const std::string& name, const std::string& type, int line, int column,
                 const std::string& text)
{
    // "first error\nORA-06550: line L, column C:\nsecond error ...": a row for each
    const std::string next = "\nORA-06550: line ";
    std::string rest = text;
    for (int64_t seq = 1;; ++seq) {
        const size_t cut = rest.find(next);
        SqliteStatement(conn.db(), "INSERT INTO main.qz_errors (name, type, sequence, line, position, text) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .bind(1, name).bind(2, type).bind(3, seq).bind(4, static_cast<int64_t>(line))
            .bind(5, static_cast<int64_t>(column)).bind(6, rest.substr(0, cut)).run();
        if (cut == std::string::npos)
            return;
        rest = rest.substr(cut + 1);
        std::sscanf(rest.c_str(), "ORA-06550: line %d, column %d", &line, &column);
        const size_t nl = rest.find('\n');
        rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
    }
}

namespace {

thread_local std::set<std::string> compiling; // units whose text is being compiled on this thread

struct Head : DdlHead {
    std::string kind, name;
};

std::string nameOf(const Token& k) { return k.kind == Tok::QuotedIdent ? k.value : k.upper; }

// CREATE [OR REPLACE] [EDITIONABLE|NONEDITIONABLE] kind [schema.]name, DROP kind name, ALTER kind name
bool readHead(const std::vector<Token>& t, Head& h)
{
    if (!readDdlHead(t, h))
        return false;
    auto w = [&](size_t i) { return i < t.size() && t[i].kind == Tok::Word ? t[i].upper : std::string(); };
    size_t i = h.kindTok;
    if (w(i) != "PROCEDURE" && w(i) != "FUNCTION" && w(i) != "PACKAGE")
        return false;
    h.kind = w(i);
    if (h.kind == "PACKAGE" && w(i + 1) == "BODY") {
        h.kind = "PACKAGE BODY";
        ++i;
    }
    if (i + 1 >= t.size() || (t[i + 1].kind != Tok::Word && t[i + 1].kind != Tok::QuotedIdent))
        return true;
    h.name = nameOf(t[i + 1]);
    if (i + 3 < t.size() && t[i + 2].kind == Tok::Op && t[i + 2].upper == ".")
        h.name = nameOf(t[i + 3]);
    return true;
}

// The rows of a unit's compile: its source and status, errors, arguments and dependencies.
void storeRows(Connection& conn, const std::string& kind, const std::string& name, const std::string& source,
               const Compiled& c, bool replaceOnly)
{
    conn.execUser(kDdl);
    const std::string now = "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')";
    if (replaceOnly) {
        SqliteStatement(conn.db(), "UPDATE main.qz_source SET status = ?3, last_ddl = " + now +
                                       " WHERE name = ?1 AND type = ?2")
            .bind(1, name).bind(2, kind).bind(3, c.unit ? "VALID" : "INVALID").run();
    } else {
        SqliteStatement(conn.db(), "INSERT INTO main.qz_source (name, type, text, status, created, last_ddl) "
                                   "VALUES (?1, ?2, ?3, ?4, " + now + ", " + now + ") ON CONFLICT (name, type) DO "
                                   "UPDATE SET text = excluded.text, status = excluded.status, last_ddl = excluded.last_ddl")
            .bind(1, name).bind(2, kind).bind(3, source).bind(4, c.unit ? "VALID" : "INVALID").run();
    }
    SqliteStatement(conn.db(), "DELETE FROM main.qz_errors WHERE name = ?1 AND type = ?2").bind(1, name).bind(2, kind).run();
    if (c.unit && kind != "PACKAGE BODY")
        storeArguments(conn, *c.unit);
    if (!c.unit)
        storeErrors(conn, name, kind, c.line, c.column, c.error);
    storeDependencies(conn, name, kind, c.unit.get());
    if (!replaceOnly)
        invalidate(conn, name);
}

void store(Connection& conn, const std::string& kind, const std::string& name, const std::string& source,
           const Compiled& c, bool replaceOnly)
{
    conn.commit();
    Connection::TrustedScope trust(conn);
    conn.beginTransaction();
    try {
        storeRows(conn, kind, name, source, c, replaceOnly);
        conn.commit();
    } catch (...) {
        conn.rollback();
        throw;
    }
    forget(conn, name);
}

// A unit compiled again at its call: the dictionary keeps its new status.
bool recordRecompile(Connection& conn, const std::string& kind, const std::string& name, const std::string& source,
                     const Compiled& c)
{
    return recordInOwnTransaction(conn, [&] { storeRows(conn, kind, name, source, c, true); });
}

// The stored row of a unit: its type and source; false when there is none.
bool storedSource(Connection& conn, const std::string& name, std::string& kind, std::string& source, std::string* status = nullptr,
                  const char* types = "'PROCEDURE', 'FUNCTION'")
{
    if (!hasSourceTable(conn))
        return false;
    SqliteStatement q(conn.db(), std::string("SELECT type, text, status FROM main.qz_source WHERE name = ?1 AND type IN (") + types + ")");
    q.bind(1, name);
    if (!q.row())
        return false;
    kind = q.text(0);
    source = q.text(1);
    if (status)
        *status = q.text(2);
    return true;
}

struct FunctionInfo {
    Connection* conn;
    std::string name;
    // the unit found at the last call, while no unit was forgotten since and the schema is the
    // same: a query calls it per row (the connection is used by one thread at a time)
    std::shared_ptr<const StoredUnit> unit;
    uint64_t forgottenThen = 0;
    std::string schema;
};

void storedFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* info = static_cast<FunctionInfo*>(sqlite3_user_data(ctx));
    if (info->unit && info->forgottenThen == forgotten.load() && info->schema == info->conn->currentSchema())
        return callFunctionFromSql(ctx, *info->conn, *info->unit, argc, argv);
    bool invalid = false;
    std::shared_ptr<const StoredUnit> unit;
    const uint64_t before = forgotten.load();
    try {
        unit = findUnit(*info->conn, info->name, &invalid);
    } catch (const OraException& e) {
        sqlite3_result_error(ctx, e.error().text().c_str(), -1);
        return;
    }
    info->unit = unit && unit->function ? unit : nullptr;
    info->forgottenThen = before;
    info->schema = info->conn->currentSchema();
    if (!unit || !unit->function) {
        const std::string m = invalid ? "ORA-06575: Package or function " + info->name + " is in an invalid state"
                                      : "ORA-00904: \"" + info->name + "\": invalid identifier";
        sqlite3_result_error(ctx, m.c_str(), -1);
        return;
    }
    callFunctionFromSql(ctx, *info->conn, *unit, argc, argv);
}

// The stored rows of a package: CREATE, DROP, ALTER ... COMPILE of its declarations or body.
bool runPackageStatement(Connection& conn, std::string_view text, const std::vector<Token>& t, const Head& h)
{
    std::string kind, head, body;
    const bool hasHead = storedSource(conn, h.name, kind, head, nullptr, "'PACKAGE'");
    const bool hasBody = storedSource(conn, h.name, kind, body, nullptr, "'PACKAGE BODY'");
    const std::string key = "PACKAGE\x1f" + h.name;
    auto remove = [&](const char* types) {
        conn.commit();
        Connection::TrustedScope trust(conn);
        conn.beginTransaction();
        try {
            conn.execUser(kDdl);
            invalidate(conn, h.name);
            for (const char* table : {"qz_source", "qz_errors", "qz_dependencies"})
                SqliteStatement(conn.db(), std::string("DELETE FROM main.") + table + " WHERE name = ?1 AND type IN (" + types + ")")
                    .bind(1, h.name).run();
            if (std::string(types).find("'PACKAGE',") != std::string::npos)
                SqliteStatement(conn.db(), "DELETE FROM main.qz_arguments WHERE package_name = ?1").bind(1, h.name).run();
            conn.commit();
        } catch (...) {
            conn.rollback();
            throw;
        }
        forget(conn, key);
    };
    if (h.drop) {
        if (h.kind == "PACKAGE" ? !hasHead : !hasBody)
            raise(4043, "object " + h.name + " does not exist");
        remove(h.kind == "PACKAGE" ? "'PACKAGE', 'PACKAGE BODY'" : "'PACKAGE BODY'");
        return false;
    }
    // the text of the part this statement writes (or compiles again)
    std::string src;
    if (h.alter) {
        if (!hasHead)
            raise(4043, "object " + h.name + " does not exist");
        const bool bodyOnly = std::any_of(t.begin(), t.end(), [](const Token& k) { return k.kind == Tok::Word && k.upper == "BODY"; });
        forget(conn, key);
        Compiled c = hasBody ? compile(conn, head + "\n" + body, head.size() + 1) : compile(conn, head);
        if (!bodyOnly)
            store(conn, "PACKAGE", h.name, head, hasBody && !c.unit ? compile(conn, head) : c, true);
        if (hasBody)
            store(conn, "PACKAGE BODY", h.name, body, c, true);
        return !c.unit;
    }
    const bool exists = h.kind == "PACKAGE" ? hasHead : hasBody;
    if (exists && !h.orReplace)
        raise(955, oraMessage(955));
    src = std::string(text.substr(t[h.kindTok].offset));
    while (!src.empty() && (src.back() == ' ' || src.back() == '\n' || src.back() == '\r' || src.back() == '\t'))
        src.pop_back();
    forget(conn, key);
    Compiled c;
    if (h.kind == "PACKAGE") {
        c = compile(conn, src);
        store(conn, "PACKAGE", h.name, src, c, false);
        if (hasBody) { // the body is compiled again at its next use
            Compiled stale;
            stale.unit = nullptr;
            stale.error = "PLS-00905: object " + conn.currentSchema() + "." + h.name + " is invalid";
            if (c.unit)
                stale.unit = c.unit;
            store(conn, "PACKAGE BODY", h.name, body, stale, true);
        }
        return !c.unit;
    }
    if (!hasHead) {
        c.line = c.column = 1;
        c.error = "PLS-00304: cannot compile body of '" + h.name + "' without its specification";
    } else {
        c = compile(conn, head + "\n" + src, head.size() + 1);
    }
    store(conn, "PACKAGE BODY", h.name, src, c, false);
    return !c.unit;
}

} // namespace

std::shared_ptr<const StoredUnit> findUnit(Connection& conn, const std::string& name, bool* invalid)
{
    const std::string key = cacheKey(conn, name);
    {
        std::lock_guard<std::mutex> lock(cache().m);
        if (auto it = cache().units.find(key); it != cache().units.end())
            return it->second;
    }
    std::string kind, source, status;
    if (!storedSource(conn, name, kind, source, &status))
        return nullptr;
    if (compiling.count(key))
        raise(3001, "unimplemented feature (PL/SQL recursive call of " + name + ")");
    compiling.insert(key);
    Compiled c;
    try {
        c = compile(conn, source);
    } catch (...) {
        compiling.erase(key);
        throw;
    }
    compiling.erase(key);
    if (!c.unit) {
        (void)recordRecompile(conn, kind, name, source, c); // its errors, as USER_ERRORS shows them
        if (invalid)
            *invalid = true;
        return nullptr;
    }
    // compiled again at its first call, as the server does; kept once the dictionary says so
    if (status != "VALID" && !recordRecompile(conn, kind, name, source, c))
        return c.unit;
    std::lock_guard<std::mutex> lock(cache().m);
    cache().units[key] = c.unit;
    return c.unit;
}

std::shared_ptr<const StoredUnit> findPackage(Connection& conn, const std::string& name, bool* invalid, bool declarationsAlone)
{
    const std::string key = cacheKey(conn, "PACKAGE\x1f" + name);
    {
        std::lock_guard<std::mutex> lock(cache().m);
        if (auto it = cache().units.find(key); it != cache().units.end())
            return it->second;
    }
    std::string kind, head, body, status;
    if (!storedSource(conn, name, kind, head, nullptr, "'PACKAGE'"))
        return nullptr;
    const bool hasBody = storedSource(conn, name, kind, body, &status, "'PACKAGE BODY'");
    if (compiling.count(key))
        raise(3001, "unimplemented feature (PL/SQL package " + name + " used by its own declarations)");
    compiling.insert(key);
    Compiled c;
    try {
        c = hasBody ? compile(conn, head + "\n" + body, head.size() + 1) : compile(conn, head);
    } catch (...) {
        compiling.erase(key);
        throw;
    }
    compiling.erase(key);
    if (!c.unit) {
        // its errors, as USER_ERRORS shows them: the declarations' own, compiled alone, and the
        // body's, as ALTER PACKAGE ... COMPILE records them
        const Compiled declarations = hasBody ? compile(conn, head) : c;
        (void)recordRecompile(conn, "PACKAGE", name, head, declarations);
        if (hasBody)
            (void)recordRecompile(conn, "PACKAGE BODY", name, body, c);
        if (declarationsAlone && hasBody && declarations.unit) {
            declarations.unit->bodyErrors = true;
            return declarations.unit;
        }
        if (invalid)
            *invalid = true;
        return nullptr;
    }
    if (hasBody && status != "VALID" && !recordRecompile(conn, "PACKAGE BODY", name, body, c))
        return c.unit;
    std::lock_guard<std::mutex> lock(cache().m);
    cache().units[key] = c.unit;
    return c.unit;
}

bool isStoredUnitStatement(std::string_view text)
{
    sql::LexResult lex = sql::tokenize(text);
    Head h;
    return !lex.errorCode && readHead(lex.tokens, h);
}

bool runStoredUnitStatement(Connection& conn, std::string_view text)
{
    sql::LexResult lex = sql::tokenize(text);
    if (lex.errorCode)
        raise(lex.errorCode, oraMessage(lex.errorCode), lex.errorOffset);
    const std::vector<Token>& t = lex.tokens;
    Head h;
    readHead(t, h);
    if (h.name.empty())
        raise(h.create ? 901 : 4050, h.create ? oraMessage(901) : "invalid or missing procedure, function, or package name");
    if (h.kindTok + 2 < t.size() && t[h.kindTok + 2].kind == Tok::Op && t[h.kindTok + 2].upper == "."
        && nameOf(t[h.kindTok + 1]) != conn.currentSchema())
        raise(3001, "unimplemented feature (" + h.kind + " of another schema)");
    if (h.kind == "PACKAGE" || h.kind == "PACKAGE BODY")
        return runPackageStatement(conn, text, t, h);
    std::string kind, source;
    const bool exists = storedSource(conn, h.name, kind, source);
    if (h.drop) {
        if (!exists || kind != h.kind)
            raise(4043, "object " + h.name + " does not exist");
        conn.commit();
        Connection::TrustedScope trust(conn);
        conn.beginTransaction();
        try {
            conn.execUser(kDdl);
            invalidate(conn, h.name);
            SqliteStatement(conn.db(), "DELETE FROM main.qz_source WHERE name = ?1 AND type = ?2").bind(1, h.name).bind(2, kind).run();
            SqliteStatement(conn.db(), "DELETE FROM main.qz_errors WHERE name = ?1 AND type = ?2").bind(1, h.name).bind(2, kind).run();
            SqliteStatement(conn.db(), "DELETE FROM main.qz_dependencies WHERE name = ?1 AND type = ?2").bind(1, h.name).bind(2, kind).run();
            SqliteStatement(conn.db(), "DELETE FROM main.qz_arguments WHERE package_name IS NULL AND object_name = ?1")
                .bind(1, h.name).run();
            conn.commit();
        } catch (...) {
            conn.rollback();
            throw;
        }
        forget(conn, h.name);
        return false;
    }
    if (h.alter) {
        const bool compileWord = std::any_of(t.begin(), t.end(), [](const Token& k) { return k.kind == Tok::Word && k.upper == "COMPILE"; });
        if (!compileWord)
            raise(3001, "unimplemented feature (ALTER " + h.kind + " other than COMPILE)");
        if (!exists || kind != h.kind)
            raise(4043, "object " + h.name + " does not exist");
        forget(conn, h.name);
        const Compiled c = compile(conn, source);
        store(conn, kind, h.name, source, c, true);
        return !c.unit;
    }
    if (exists && (!h.orReplace || kind != h.kind))
        raise(955, oraMessage(955));
    // the source as the dictionary keeps it: from the unit's kind on
    std::string src(text.substr(t[h.kindTok].offset));
    while (!src.empty() && (src.back() == ' ' || src.back() == '\n' || src.back() == '\r' || src.back() == '\t'))
        src.pop_back();
    forget(conn, h.name);
    const Compiled c = compile(conn, src);
    store(conn, h.kind, h.name, src, c, false);
    return !c.unit;
}

namespace {

struct PackageFunctionInfo {
    Connection* conn;
    std::string package, function;
};

// A DATE or TIMESTAMP as the database stores it: YYYY-MM-DD HH:MM:SS, a fraction after it.
bool hasStoredDateForm(std::string_view v)
{
    static constexpr std::string_view shape = "0000-00-00 00:00:00";
    if (v.size() < shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == '0' ? (v[i] < '0' || v[i] > '9') : v[i] != shape[i])
            return false;
    return true;
}

void packageFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* info = static_cast<PackageFunctionInfo*>(sqlite3_user_data(ctx));
    std::shared_ptr<const StoredUnit> pkg;
    bool invalid = false;
    try {
        pkg = findPackage(*info->conn, info->package, &invalid);
    } catch (const OraException& e) {
        sqlite3_result_error(ctx, e.error().text().c_str(), -1);
        return;
    }
    auto it = pkg ? pkg->publicSubs.find(info->function) : decltype(pkg->publicSubs.end()){};
    if (!pkg || it == pkg->publicSubs.end()) {
        const std::string m = invalid ? "ORA-06575: Package or function " + info->package + " is in an invalid state"
                                      : "ORA-00904: \"" + info->package + "\".\"" + info->function + "\": invalid identifier";
        sqlite3_result_error(ctx, m.c_str(), -1);
        return;
    }
    // The overload the values tell: Oracle tells them by the declared types of the arguments,
    // which the values show only in part. A number is a number; text is a date where it has a
    // date's stored form, and may be a LOB; NULL and bytes tell nothing.
    std::vector<int> functions;
    for (int k : it->second) {
        const Subprogram& sp = pkg->prog.subs[static_cast<size_t>(k)];
        if (sp.function && std::none_of(sp.params.begin(), sp.params.end(), [](const UnitParam& p) { return p.out; }))
            functions.push_back(k);
    }
    // the first argument: for each argument the family its text tells, '?' where it does not
    // (a call written with the registered name itself has none)
    if (argc < 1 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_error(ctx, ("ORA-00904: \"" + info->package + "." + info->function + "\": invalid identifier").c_str(), -1);
        return;
    }
    const auto* written = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string_view tells = written ? written : "";
    --argc;
    ++argv;
    std::vector<CallArg> args(static_cast<size_t>(argc));
    if (const size_t bar = tells.find('|'); bar != std::string_view::npos) {
        std::string_view names = tells.substr(bar + 1);
        tells = tells.substr(0, bar);
        for (CallArg& a : args) {
            const size_t comma = std::min(names.find(','), names.size());
            a.name = std::string(names.substr(0, comma));
            names.remove_prefix(std::min(comma + 1, names.size()));
        }
    }
    bool told = true;
    for (int i = 0; i < argc; ++i) {
        const char shown = static_cast<size_t>(i) < tells.size() ? tells[static_cast<size_t>(i)] : '?';
        if (shown == '-') // NULL as such: of no type
            continue;
        if (shown != '?') {
            args[static_cast<size_t>(i)].families = std::string(1, shown);
            continue;
        }
        switch (sqlite3_value_type(argv[i])) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: args[static_cast<size_t>(i)].families = "N"; break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
            args[static_cast<size_t>(i)].families = hasStoredDateForm(text ? text : "") ? "CDL" : "CL";
            told = false;
            break;
        }
        default: told = false; break;
        }
    }
    const std::vector<int> taking = overloadsTaking(functions, pkg->prog.subs, pkg->prog.slotDecls, args);
    if (taking.size() == 1)
        return callPackageFunctionFromSql(ctx, *info->conn, *pkg, taking[0], argc, argv, args);
    const std::string m = taking.empty() ? "ORA-06553: PLS-306: wrong number or types of arguments in call to '" + info->function + "'"
                          : told ? "ORA-06553: PLS-307: too many declarations of '" + info->function + "' match this call"
                                 : "ORA-03001: unimplemented feature (overloads of " + info->package + "." + info->function
                                       + " called from SQL told apart by the declared type of a column, bind or NULL)";
    sqlite3_result_error(ctx, m.c_str(), -1);
}

} // namespace

namespace {

// The arguments of the call whose "(" is at `open`: their tokens [b, e).
std::vector<std::pair<size_t, size_t>> argumentsAt(const std::vector<Token>& t, size_t open)
{
    std::vector<std::pair<size_t, size_t>> args;
    int depth = 0;
    size_t b = open + 1;
    for (size_t i = open + 1; i < t.size(); ++i) {
        const bool op = t[i].kind == Tok::Op;
        if (op && t[i].upper == "(") {
            ++depth;
        } else if (op && t[i].upper == ")" && depth > 0) {
            --depth;
        } else if (op && depth == 0 && (t[i].upper == ")" || t[i].upper == ",")) {
            if (i > b || t[i].upper == ",")
                args.emplace_back(b, i);
            if (t[i].upper == ")")
                break;
            b = i + 1;
        }
    }
    return args;
}

// The family of an argument that is a column ([qualifier.]column) of one of the schema's
// tables the statement names, where those tables agree on it; '-' for NULL itself, of no type;
// '?' for any other argument, whose family its value tells as far as it can.
char columnFamily(Connection& conn, const std::vector<Token>& t, size_t b, size_t e)
{
    auto name = [](const Token& k) { return k.kind == Tok::Word ? k.upper : k.kind == Tok::QuotedIdent ? k.value : std::string(); };
    if (e == b + 1 && t[b].kind == Tok::Word && t[b].upper == "NULL")
        return '-';
    if (!(e == b + 1 || (e == b + 3 && t[b + 1].kind == Tok::Op && t[b + 1].upper == ".")))
        return '?';
    const std::string column = name(t[e - 1]);
    if (column.empty())
        return '?';
    char family = 0;
    std::set<std::string> seen;
    for (const Token& k : t) {
        const std::string table = name(k);
        if (table.empty() || !seen.insert(table).second)
            continue;
        const char* decl = nullptr;
        if (sqlite3_table_column_metadata(conn.db(), "main", table.c_str(), column.c_str(), &decl, nullptr, nullptr, nullptr, nullptr)
                != SQLITE_OK
            || !decl)
            continue;
        const OracleColumnType type = parseOracleDeclType(decl);
        char f = 0;
        switch (type.sqlt) {
        case 2:
        case 100:
        case 101: f = 'N'; break;
        case 1:
        case 96: f = 'C'; break;
        case 12:
        case 187:
        case 188:
        case 232: f = 'D'; break;
        case 112:
        case 113: f = 'L'; break;
        default: return '?';
        }
        if (family && family != f)
            return '?';
        family = f;
    }
    return family ? family : '?';
}

} // namespace

namespace {

// A call of a package's function keeps its arguments' names in a comment before them, which the
// call reads to choose the overload and place the values: the arguments by position.
constexpr std::string_view kNamesMark = "/*qz#names:";

template <class TextOf>
std::string argumentNames(const std::vector<Token>& t, const std::vector<std::pair<size_t, size_t>>& args, TextOf textOf)
{
    std::string names, values;
    bool named = false;
    for (size_t k = 0; k < args.size(); ++k) {
        const auto [b, e] = args[k];
        const bool isNamed = e - b >= 3 && t[b].kind == Tok::Word && t[b + 1].kind == Tok::Op && t[b + 1].upper == "=>";
        if (isNamed && !std::all_of(t[b].upper.begin(), t[b].upper.end(), [](char c) {
                return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
            }))
            raise(3001, "unimplemented feature (a quoted parameter name in a call of a function from SQL)");
        if (named && !isNamed)
            raise(6553, "PLS-312: a positional parameter association may not follow a named association");
        named = named || isNamed;
        names += (k ? "," : "") + (isNamed ? t[b].upper : std::string());
        values += (k ? ", " : "") + textOf(isNamed ? b + 2 : b, e);
    }
    return std::string(kNamesMark) + names + "*/ " + values;
}

// The names a call's arguments were given, from the mark before them (between the call's "("
// and `first`, its first argument's offset); empty when none was.
std::string namesMarked(const std::string& text, size_t open, size_t first)
{
    const size_t at = text.find(kNamesMark, open);
    if (at == std::string::npos || at >= first)
        return {};
    const size_t from = at + kNamesMark.size(), end = text.find("*/", from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

// Puts each call of a standalone function in named or mixed notation in its parameters' order,
// as SQLite calls by position, a parameter left out before the last one given as ora_default();
// a package's function keeps its names for the call to choose its overload by. True when there
// was one.
bool namedCallsInOrder(Connection& conn, std::string& text)
{
    auto refuse = [] { raise(3001, "unimplemented feature (named notation in a call of a function from SQL)"); };
    bool any = false;
    for (int round = 0; round < 64; ++round) {
        std::string lexed = text;
        std::replace(lexed.begin(), lexed.end(), '?', ':');
        sql::LexResult lex = sql::tokenize(lexed);
        if (lex.errorCode)
            return any;
        const std::vector<Token>& t = lex.tokens;
        size_t arrow = t.size();
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].kind == Tok::Op && t[i].upper == "=>")
                arrow = i;
        if (arrow == t.size())
            return any;
        // the "(" of the call the last arrow stands in
        size_t open = t.size();
        for (size_t i = arrow, depth = 0; i-- > 0;) {
            if (t[i].kind != Tok::Op)
                continue;
            if (t[i].upper == ")") {
                ++depth;
            } else if (t[i].upper == "(") {
                if (depth == 0) {
                    open = i;
                    break;
                }
                --depth;
            }
        }
        if (open == t.size() || open == 0 || t[open - 1].kind != Tok::Word)
            refuse();
        const std::vector<std::pair<size_t, size_t>> args = argumentsAt(t, open);
        auto textOf = [&](size_t b, size_t e) {
            return text.substr(static_cast<size_t>(t[b].offset), static_cast<size_t>(t[e].offset - t[b].offset));
        };
        if (open >= 2 && t[open - 2].kind == Tok::Op && t[open - 2].upper == ".") {
            // PACKAGE.FUNCTION(: the overload is chosen by the names, at the call
            if (open < 3 || t[open - 3].kind != Tok::Word || (open >= 4 && t[open - 4].kind == Tok::Op && t[open - 4].upper == ".")
                || args.empty())
                refuse();
            bool invalid = false;
            const std::shared_ptr<const StoredUnit> pkg = findPackage(conn, t[open - 3].upper, &invalid);
            if (invalid)
                raise(6575, "Package or function " + t[open - 3].upper + " is in an invalid state");
            if (!pkg || !pkg->publicSubs.count(t[open - 1].upper))
                refuse();
            text.replace(static_cast<size_t>(t[open].offset) + 1,
                         static_cast<size_t>(t[args.back().second].offset - t[open].offset) - 1,
                         argumentNames(t, args, textOf));
            any = true;
            continue;
        }
        const std::shared_ptr<const StoredUnit> unit = findUnit(conn, t[open - 1].upper);
        if (!unit || !unit->function || args.empty())
            refuse();
        const std::vector<UnitParam>& params = unit->params;
        std::vector<std::string> placed(params.size());
        std::vector<bool> given(params.size(), false);
        size_t next = 0;
        bool named = false;
        for (const auto& [b, e] : args) {
            const std::string& word = t[b].upper;
            if (e - b >= 3 && t[b].kind == Tok::Word && t[b + 1].kind == Tok::Op && t[b + 1].upper == "=>") {
                named = true;
                auto p = std::find_if(params.begin(), params.end(), [&](const UnitParam& u) { return u.name == word; });
                const size_t k = static_cast<size_t>(p - params.begin());
                if (p == params.end() || given[k])
                    raise(6553, "PLS-306: wrong number or types of arguments in call to '" + t[open - 1].upper + "'");
                placed[k] = textOf(b + 2, e);
                given[k] = true;
            } else {
                if (named || next >= params.size())
                    refuse();
                placed[next] = textOf(b, e);
                given[next++] = true;
            }
        }
        size_t last = 0;
        for (size_t k = 0; k < params.size(); ++k)
            if (given[k])
                last = k + 1;
        std::string inOrder;
        for (size_t k = 0; k < last; ++k) {
            if (!given[k] && params[k].dflt.empty())
                raise(6553, "PLS-306: wrong number or types of arguments in call to '" + t[open - 1].upper + "'");
            inOrder += (k ? ", " : "") + (given[k] ? placed[k] : std::string("ora_default()"));
        }
        const size_t from = static_cast<size_t>(t[open].offset) + 1, to = static_cast<size_t>(t[args.back().second].offset);
        text.replace(from, to - from, inOrder);
        any = true;
    }
    refuse();
    return any;
}

} // namespace

bool callsPackageFunctions(Connection& conn, std::string& text)
{
    const bool reordered = namedCallsInOrder(conn, text);
    // SQLite's placeholders (?n, the block's variables) read as binds of the same length
    std::string lexed = text;
    std::replace(lexed.begin(), lexed.end(), '?', ':');
    sql::LexResult lex = sql::tokenize(lexed);
    if (lex.errorCode)
        return false;
    const std::vector<Token>& t = lex.tokens;
    bool any = reordered;
    for (size_t i = t.size(); i-- > 0;) {
        // OWNER.PACKAGE.FUNCTION(
        if (i + 5 < t.size() && t[i].kind == Tok::Word && t[i + 1].kind == Tok::Op && t[i + 1].upper == "."
            && t[i + 3].kind == Tok::Op && t[i + 3].upper == "." && t[i + 5].kind == Tok::Op && t[i + 5].upper == "("
            && !(i > 0 && t[i - 1].kind == Tok::Op && t[i - 1].upper == ".") && isOtherSchema(conn, t[i].upper)) {
            if (!reachesOtherUnit(conn, t[i].upper, t[i + 2].upper))
                raise(904, "\"" + t[i].upper + "\".\"" + t[i + 2].upper + "\".\"" + t[i + 4].upper + "\": invalid identifier");
            raise(3001, "unimplemented feature (a function of another schema called from SQL)");
        }
        if (i + 3 >= t.size() || t[i].kind != Tok::Word || t[i + 1].kind != Tok::Op || t[i + 1].upper != "."
            || t[i + 2].kind != Tok::Word || t[i + 3].kind != Tok::Op || t[i + 3].upper != "(")
            continue;
        if (i > 0 && t[i - 1].kind == Tok::Op && t[i - 1].upper == ".")
            continue;
        bool invalid = false;
        std::shared_ptr<const StoredUnit> pkg = findPackage(conn, t[i].upper, &invalid);
        if (!pkg && !invalid && t[i].upper == conn.currentSchema() && registerStoredFunction(conn, t[i + 2].upper)) {
            // SCHEMA.FUNCTION( of the session's own schema: the function as SQLite knows it
            text.erase(static_cast<size_t>(t[i].offset), static_cast<size_t>(t[i + 2].offset - t[i].offset));
            any = true;
            continue;
        }
        if (!pkg && isOtherSchema(conn, t[i].upper)) {
            if (!reachesOtherUnit(conn, t[i].upper, t[i + 2].upper))
                raise(904, "\"" + t[i].upper + "\".\"" + t[i + 2].upper + "\": invalid identifier");
            raise(3001, "unimplemented feature (a function of another schema called from SQL)");
        }
        if (invalid)
            raise(6575, "Package or function " + t[i].upper + " is in an invalid state");
        // no SQLite text calls NAME.NAME(: a server package's function is not served there, any
        // other name is no function
        const std::string& first = t[i].upper;
        if (!pkg && (first.rfind("DBMS_", 0) == 0 || first.rfind("UTL_", 0) == 0 || first == "VORN"))
            raise(3001, "unimplemented feature (" + first + "." + t[i + 2].upper + " called from SQL)");
        if (!pkg || !pkg->publicSubs.count(t[i + 2].upper))
            raise(904, "\"" + first + "\".\"" + t[i + 2].upper + "\": invalid identifier");
        const std::string name = t[i].upper + "." + t[i + 2].upper;
        auto* info = new PackageFunctionInfo{&conn, t[i].upper, t[i + 2].upper};
        sqlite3_create_function_v2(conn.db(), name.c_str(), -1, SQLITE_UTF8 | SQLITE_INNOCUOUS, info, packageFunction,
                                   nullptr, nullptr, [](void* p) { delete static_cast<PackageFunctionInfo*>(p); });
        const size_t from = static_cast<size_t>(t[i].offset), to = static_cast<size_t>(t[i + 3].offset) + 1;
        std::string tells;
        const std::vector<std::pair<size_t, size_t>> args = argumentsAt(t, i + 3);
        for (const auto& [b, e] : args)
            tells += columnFamily(conn, t, b, e);
        if (!args.empty())
            if (const std::string names = namesMarked(text, to, static_cast<size_t>(t[args.front().first].offset)); !names.empty())
                tells += "|" + names;
        text.replace(from, to - from, "\"" + name + "\"('" + tells + "'" + (tells.empty() ? "" : ", "));
        any = true;
    }
    return any;
}

bool isOtherSchema(Connection& conn, const std::string& name)
{
    if (name == conn.user() || !validSchemaName(name))
        return false;
    if (conn.attachedSchemas().count(name))
        return true;
    try {
        return Catalog(conn.folder()).findUser(name).has_value();
    } catch (const OraException&) {
        return false;
    }
}

bool reachesOtherUnit(Connection& conn, const std::string& owner, const std::string& object)
{
    if (!conn.attachSchema(owner))
        return true;
    {
        Connection::TrustedScope trust(conn);
        SqliteStatement q = SqliteStatement::prepare(conn.db(), "SELECT 1 FROM " + sql::quoteIdent(owner) +
                                                                    ".qz_source WHERE name = ?1 AND type IN "
                                                                    "('PROCEDURE', 'FUNCTION', 'PACKAGE')");
        if (!q) // a schema that has no units
            return false;
        q.bind(1, object);
        if (q.step() != SQLITE_ROW)
            return false;
    }
    if (conn.allPrivileges())
        return true;
    conn.refreshPrivileges();
    const auto& held = conn.privilegeState().held;
    const auto it = held.find({owner, object});
    return it != held.end() && it->second.count("EXECUTE") > 0;
}

bool registerStoredFunction(Connection& conn, const std::string& name)
{
    // PACKAGE.FUNCTION: the name a call of a package's function was rewritten to, which a view
    // keeps in its text and which each session that reads the view makes known again
    if (const size_t dot = name.find('.'); dot != std::string::npos) {
        const std::string package = name.substr(0, dot), function = name.substr(dot + 1);
        bool invalid = false;
        std::shared_ptr<const StoredUnit> pkg = findPackage(conn, package, &invalid);
        if (!pkg || !pkg->publicSubs.count(function))
            return false;
        auto* info = new PackageFunctionInfo{&conn, package, function};
        return sqlite3_create_function_v2(conn.db(), name.c_str(), -1, SQLITE_UTF8 | SQLITE_INNOCUOUS, info, packageFunction,
                                          nullptr, nullptr, [](void* p) { delete static_cast<PackageFunctionInfo*>(p); })
            == SQLITE_OK;
    }
    std::string kind, source;
    if (!storedSource(conn, name, kind, source) || kind != "FUNCTION")
        return false;
    auto* info = new FunctionInfo{&conn, name, nullptr, 0, std::string()};
    const int rc = sqlite3_create_function_v2(conn.db(), name.c_str(), -1, SQLITE_UTF8 | SQLITE_INNOCUOUS, info, storedFunction, nullptr,
                                              nullptr, [](void* p) { delete static_cast<FunctionInfo*>(p); });
    return rc == SQLITE_OK;
}

void execWithStoredFunctions(Connection& conn, std::string sql, SqlVerb verb)
{
    std::set<std::string> triedFunctions;
    bool triedPackage = false;
    for (;;) {
        try {
            conn.execUser(sql, verb);
            return;
        } catch (const OraException&) {
            const std::string m = sqlite3_errmsg(conn.db());
            if (m.rfind("no such function: ", 0) == 0 && triedFunctions.insert(upperAscii(m.substr(18))).second) {
                if (registerStoredFunction(conn, upperAscii(m.substr(18))))
                    continue;
            } else if (m.find("syntax error") != std::string::npos && !triedPackage) {
                triedPackage = true;
                if (callsPackageFunctions(conn, sql))
                    continue;
            }
            throw;
        }
    }
}

bool readDdlHead(const std::vector<sql::Token>& t, DdlHead& h)
{
    auto w = [&](size_t i) { return i < t.size() && t[i].kind == sql::Tok::Word ? t[i].upper : std::string(); };
    size_t i = 1;
    if (w(0) == "CREATE") {
        h.create = true;
        if (w(1) == "OR" && w(2) == "REPLACE") {
            h.orReplace = true;
            i = 3;
        }
        while (w(i) == "EDITIONABLE" || w(i) == "NONEDITIONABLE")
            ++i;
    } else if (w(0) == "DROP") {
        h.drop = true;
    } else if (w(0) == "ALTER") {
        h.alter = true;
    } else {
        return false;
    }
    h.kindTok = i;
    return true;
}

} // namespace qzdb::plsql
