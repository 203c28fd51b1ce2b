#include "Privileges.h"

#include "Catalog.h"
#include "Connection.h"
#include "OraError.h"
#include "OracleSqlLexer.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace qzdb {

namespace {

thread_local int t_refusal = 0;

bool isQz(const char* table)
{
    return table && sqlite3_strnicmp(table, "qz_", 3) == 0;
}

bool isSqliteTable(const char* table)
{
    return table && sqlite3_strnicmp(table, "sqlite_", 7) == 0;
}

// The privileges each kind of object takes, as GRANT ALL gives them.
const std::vector<std::string>& privilegesOf(const std::string& type)
{
    static const std::vector<std::string> table = {"ALTER", "DELETE", "INDEX", "INSERT", "REFERENCES", "SELECT",
                                                    "UPDATE"};
    static const std::vector<std::string> view = {"DELETE", "INSERT", "REFERENCES", "SELECT", "UPDATE"};
    static const std::vector<std::string> sequence = {"ALTER", "SELECT"};
    static const std::vector<std::string> code = {"EXECUTE"};
    if (type == "VIEW")
        return view;
    if (type == "SEQUENCE")
        return sequence;
    if (type == "TABLE")
        return table;
    return code;
}

bool knownPrivilege(const std::string& p)
{
    static const std::set<std::string> names = {"SELECT",     "INSERT",  "UPDATE", "DELETE", "ALTER",
                                                "INDEX",      "REFERENCES", "EXECUTE", "READ", "DEBUG",
                                                "FLASHBACK"};
    return names.count(p) > 0;
}

std::string dbFor(Connection& conn, const std::string& owner)
{
    return owner == conn.user() ? std::string("main") : owner;
}

bool exists(Connection& conn, const std::string& sql, std::initializer_list<std::string> args)
{
    Connection::TrustedScope trust(conn);
    SqliteStatement st = SqliteStatement::prepare(conn.db(), sql);
    if (!st)
        return false;
    int k = 1;
    for (const std::string& a : args)
        st.bind(k++, a);
    return st.step() == SQLITE_ROW;
}

bool hasCatalogTable(Connection& conn, const std::string& db, const char* table)
{
    return exists(conn, "SELECT 1 FROM " + sql::quoteIdent(db) + ".sqlite_master WHERE type = 'table' AND name = ?1",
                  {table});
}

// TABLE, VIEW or SEQUENCE for an object of the owner's schema, else empty.
std::string objectType(Connection& conn, const std::string& db, const std::string& name)
{
    {
        Connection::TrustedScope trust(conn);
        SqliteStatement st = SqliteStatement::prepare(
            conn.db(), "SELECT type FROM " + sql::quoteIdent(db) +
                           ".sqlite_master WHERE type IN ('table', 'view') AND name = ?1 AND name NOT LIKE "
                           "'qz\\_%' ESCAPE '\\' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
        if (st && st.bind(1, name).step() == SQLITE_ROW)
            return upperAscii(st.text(0));
    }
    if (hasCatalogTable(conn, db, "qz_sequences") &&
        exists(conn, "SELECT 1 FROM " + sql::quoteIdent(db) + ".qz_sequences WHERE sequence_name = ?1", {name}))
        return "SEQUENCE";
    // A package body is granted through its package.
    if (hasCatalogTable(conn, db, "qz_source")) {
        Connection::TrustedScope trust(conn);
        SqliteStatement st = SqliteStatement::prepare(
            conn.db(), "SELECT type FROM " + sql::quoteIdent(db) +
                           ".qz_source WHERE name = ?1 AND type IN ('PROCEDURE', 'FUNCTION', 'PACKAGE')");
        if (st && st.bind(1, name).step() == SQLITE_ROW)
            return st.text(0);
    }
    return {};
}

struct Parsed {
    bool grant = true;
    bool objectLevel = false;
    std::vector<std::string> privileges; // empty: ALL
    std::map<std::string, std::vector<std::string>> columns; // privilege -> the columns it is granted on
    std::string owner, object;
    std::vector<std::string> grantees;
    bool withGrantOption = false;
};

Parsed parse(std::string_view text)
{
    sql::LexResult lex = sql::tokenize(text);
    if (lex.errorCode)
        raise(lex.errorCode);
    const std::vector<sql::Token>& t = lex.tokens;
    size_t n = t.size();
    while (n > 0 && t[n - 1].kind == sql::Tok::Op && t[n - 1].upper == ";")
        --n;
    auto word = [&](size_t i) { return i < n && t[i].kind == sql::Tok::Word ? t[i].upper : std::string(); };
    auto op = [&](size_t i, const char* o) { return i < n && t[i].kind == sql::Tok::Op && t[i].upper == o; };
    auto name = [&](size_t i) {
        if (i >= n)
            return std::string();
        if (t[i].kind == sql::Tok::QuotedIdent)
            return t[i].value;
        return t[i].kind == sql::Tok::Word ? t[i].upper : std::string();
    };
    auto offset = [&](size_t i) { return i < n ? t[i].offset : static_cast<int>(text.size()); };
    Parsed p;
    p.grant = word(0) == "GRANT";
    size_t i = 1;
    // The privilege list runs to ON (object privileges) or TO / FROM (system privileges, roles).
    size_t j = i;
    while (j < n && word(j) != "ON" && word(j) != "TO" && word(j) != "FROM")
        ++j;
    p.objectLevel = word(j) == "ON";
    if (!p.objectLevel)
        return p;
    if (word(i) == "ALL") {
        ++i;
        if (word(i) == "PRIVILEGES")
            ++i;
    } else {
        for (;;) {
            const std::string priv = word(i);
            if (priv.empty() || !knownPrivilege(priv))
                raise(990, "missing or invalid privilege", offset(i));
            ++i;
            if (op(i, "(")) {
                // Oracle revokes these of the whole object only
                if (!p.grant)
                    raise(1750, "UPDATE/REFERENCES may only be REVOKEd from the whole table, not by column", offset(i));
                if (priv != "INSERT" && priv != "UPDATE" && priv != "REFERENCES")
                    raise(3001, "unimplemented feature (column privileges for " + priv + ")", offset(i));
                std::vector<std::string>& cols = p.columns[priv];
                for (++i;; ++i) {
                    const std::string c = name(i);
                    if (c.empty())
                        raise(904, "invalid identifier", offset(i));
                    cols.push_back(c);
                    ++i;
                    if (op(i, ")"))
                        break;
                    if (!op(i, ","))
                        raise(907, "missing right parenthesis", offset(i));
                }
                ++i;
                if (!op(i, ","))
                    break;
                ++i;
                continue;
            }
            p.privileges.push_back(priv);
            if (!op(i, ","))
                break;
            ++i;
        }
    }
    if (word(i) != "ON")
        raise(969, "missing ON keyword", offset(i));
    ++i;
    if (word(i) == "DIRECTORY" || word(i) == "JAVA" || word(i) == "EDITION" || word(i) == "MINING")
        raise(3001, "unimplemented feature (GRANT ON " + word(i) + ")", offset(i));
    p.object = name(i);
    if (p.object.empty())
        raise(903, "invalid table name", offset(i));
    ++i;
    if (op(i, ".")) {
        p.owner = p.object;
        p.object = name(i + 1);
        if (p.object.empty())
            raise(903, "invalid table name", offset(i + 1));
        i += 2;
    }
    if (op(i, "@"))
        raise(3001, "unimplemented feature (database links)", offset(i));
    const char* to = p.grant ? "TO" : "FROM";
    if (word(i) != to)
        raise(p.grant ? 905 : 905, "missing keyword", offset(i));
    ++i;
    for (;;) {
        const std::string g = name(i);
        if (g.empty())
            raise(987, "missing or invalid username(s)", offset(i));
        p.grantees.push_back(g);
        ++i;
        if (!op(i, ","))
            break;
        ++i;
    }
    if (p.grant && word(i) == "WITH" && word(i + 1) == "GRANT" && word(i + 2) == "OPTION") {
        p.withGrantOption = true;
        i += 3;
    }
    if (word(i) == "WITH" && word(i + 1) == "HIERARCHY" && word(i + 2) == "OPTION")
        i += 3;
    if (!p.grant) {
        if (word(i) == "CASCADE" && word(i + 1) == "CONSTRAINTS")
            i += 2;
        if (word(i) == "FORCE")
            ++i;
    }
    if (i < n)
        raise(933, "SQL command not properly ended", offset(i));
    return p;
}

} // namespace

const char* columnPrivilegeCatalogDdl()
{
    return "CREATE TABLE IF NOT EXISTS %s.qz_col_privileges (grantee TEXT NOT NULL, object_name TEXT NOT NULL, "
           "column_name TEXT NOT NULL, privilege TEXT NOT NULL, grantor TEXT NOT NULL, grantable TEXT NOT NULL "
           "DEFAULT 'NO', PRIMARY KEY (grantee, object_name, column_name, privilege, grantor))";
}

const char* privilegeCatalogDdl()
{
    return "CREATE TABLE IF NOT EXISTS %s.qz_privileges (grantee TEXT NOT NULL, object_name TEXT NOT NULL, "
           "privilege TEXT NOT NULL, grantor TEXT NOT NULL, grantable TEXT NOT NULL DEFAULT 'NO', object_type TEXT, "
           "PRIMARY KEY (grantee, object_name, privilege, grantor))";
}

int lastRefusal()
{
    const int code = t_refusal ? t_refusal : 1031;
    t_refusal = 0;
    return code;
}

void noteRefusal(int code)
{
    t_refusal = code;
}

bool textNamesSchema(std::string_view text, std::string_view db)
{
    auto identChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
    };
    for (size_t i = 0; i + db.size() < text.size(); ++i) {
        size_t end = 0;
        if (text[i] == '"' && i + 1 + db.size() < text.size() &&
            sqlite3_strnicmp(text.data() + i + 1, db.data(), static_cast<int>(db.size())) == 0 &&
            text[i + 1 + db.size()] == '"') {
            end = i + 2 + db.size();
        } else if ((i == 0 || !identChar(text[i - 1])) && text[i] != '"' &&
                   sqlite3_strnicmp(text.data() + i, db.data(), static_cast<int>(db.size())) == 0 &&
                   !identChar(text[i + db.size()])) {
            end = i + db.size();
        } else {
            continue;
        }
        while (end < text.size() && (text[end] == ' ' || text[end] == '\n' || text[end] == '\t'))
            ++end;
        if (end < text.size() && text[end] == '.')
            return true;
    }
    return false;
}

void refreshPrivileges(Connection& conn, PrivilegeState& state)
{
    const std::set<std::string>& attached = conn.attachedSchemas();
    std::vector<std::string> dbs(attached.begin(), attached.end());
    Connection::TrustedScope trust(conn);
    if (dbs != state.dbs) {
        state.dbs = dbs;
        state.versions.clear();
        for (const std::string& d : dbs)
            state.versions.push_back(SqliteStatement::prepare(
                conn.db(), "PRAGMA " + sql::quoteIdent(d) + ".data_version", nullptr, nullptr,
                SQLITE_PREPARE_PERSISTENT));
        state.loaded = false;
    }
    std::vector<uint64_t> stamp;
    stamp.reserve(dbs.size() + 1);
    stamp.push_back(conn.catalogGeneration());
    for (SqliteStatement& v : state.versions) {
        uint64_t value = ~uint64_t(0);
        if (v && sqlite3_step(v.get()) == SQLITE_ROW)
            value = static_cast<uint64_t>(sqlite3_column_int64(v.get(), 0));
        if (v)
            sqlite3_reset(v.get());
        stamp.push_back(value);
    }
    if (state.loaded && stamp == state.stamp)
        return;
    const auto before = std::move(state.held);
    const auto columnsBefore = std::move(state.columns);
    state.held.clear();
    state.columns.clear();
    state.insertable.clear();
    for (const std::string& d : dbs) {
        // (a schema file of an older engine without the table prepares nothing)
        SqliteStatement st = SqliteStatement::prepare(
            conn.db(), "SELECT object_name, privilege FROM " + sql::quoteIdent(d) +
                           ".qz_privileges WHERE grantee IN (?1, 'PUBLIC')");
        if (!st)
            continue;
        st.bind(1, conn.user());
        while (st.step() == SQLITE_ROW)
            state.held[{d, st.text(0)}].insert(st.text(1));
        SqliteStatement cols = SqliteStatement::prepare(
            conn.db(), "SELECT object_name, privilege, column_name FROM " + sql::quoteIdent(d) +
                           ".qz_col_privileges WHERE grantee IN (?1, 'PUBLIC')");
        if (!cols)
            continue;
        cols.bind(1, conn.user());
        while (cols.step() == SQLITE_ROW) {
            state.held[{d, cols.text(0)}];
            state.columns[{d, cols.text(0)}][cols.text(1)].insert(cols.text(2));
        }
    }
    // the authorizer may run no statement of its own: the columns are read here
    for (const auto& [key, privs] : state.columns) {
        if (!privs.count("INSERT"))
            continue;
        SqliteStatement info = SqliteStatement::prepare(conn.db(), "SELECT name FROM pragma_table_info(?1, ?2)");
        if (!info)
            continue;
        info.bind(1, key.second).bind(2, key.first);
        while (info.step() == SQLITE_ROW)
            state.insertable[key].push_back(info.text(0));
    }
    state.stamp = std::move(stamp);
    // statements compiled while a privilege now revoked was held must ask again
    if (state.loaded && (state.held != before || state.columns != columnsBefore))
        conn.expireStatements();
    state.loaded = true;
}

// The columns an INSERT into `table` names, from the text being prepared; false when it names
// none (every column takes a value) or the text is no such INSERT.
bool insertedColumns(std::string_view text, const char* table, std::vector<std::string>& out)
{
    const sql::LexResult lex = sql::tokenize(text);
    const auto& t = lex.tokens;
    auto word = [&](size_t k, const char* w) { return k < t.size() && t[k].kind == sql::Tok::Word && t[k].upper == w; };
    auto nameAt = [&](size_t k) {
        return k >= t.size() ? std::string()
            : t[k].kind == sql::Tok::QuotedIdent ? t[k].value
            : t[k].kind == sql::Tok::Word        ? t[k].text
                                                 : std::string();
    };
    auto op = [&](size_t k, const char* o) { return k < t.size() && t[k].kind == sql::Tok::Op && t[k].upper == o; };
    for (size_t i = 0; i < t.size(); ++i) {
        if (!word(i, "INTO") || i == 0)
            continue;
        size_t k = i + 1;
        std::string name = nameAt(k);
        if (op(k + 1, ".")) {
            k += 2;
            name = nameAt(k);
        }
        if (name.empty() || sqlite3_stricmp(name.c_str(), table) != 0)
            continue;
        ++k;
        if (word(k, "AS"))
            k += 2;
        if (!op(k, "("))
            return false;
        out.clear();
        for (++k; k < t.size(); ++k) {
            const std::string col = nameAt(k);
            if (col.empty())
                return false;
            // the rowid the engine gives every row it inserts
            if (t[k].kind != sql::Tok::Word || t[k].upper != "ROWID")
                out.push_back(col);
            ++k;
            if (op(k, ")"))
                return true;
            if (!op(k, ","))
                return false;
        }
        return false;
    }
    return false;
}

int foreignAccess(const Connection& conn, const PrivilegeState& state, int action, const char* a, const char* b,
                  const char* dbName, bool named)
{
    const char* table = action == SQLITE_ALTER_TABLE ? b : action == SQLITE_CREATE_INDEX ? b : a;
    if (!table)
        return 0;
    if (!named && !isQz(table) && !isSqliteTable(table))
        return 942; // found only through SQLite's search order: no such name for this user
    if (conn.allPrivileges())
        return 0;
    const bool write = action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE;
    // The engine's catalogue of a schema is read by the translated statements; only the
    // object's owner changes it.
    if (isQz(table)) {
        if (!write)
            return 0;
        // what creating an object there records: the creation is no right of this user
        if (action == SQLITE_INSERT)
            return 1031;
        // DDL on another schema's object: ORA-01031 where the user sees that schema's objects
        for (const auto& [key, privs] : state.held)
            if (sqlite3_stricmp(key.first.c_str(), dbName) == 0)
                return 1031;
        return 942;
    }
    // SQLite's own catalogue: its rows change with the DDL checked by its own action.
    if (isSqliteTable(table))
        return action == SQLITE_READ ? 942 : 0;
    const std::string schema = upperAscii(dbName);
    auto it = state.held.find({schema, table});
    if (it == state.held.end()) {
        // names differ in case only when quoted: the catalogue keeps them as SQLite does
        for (auto j = state.held.begin(); j != state.held.end(); ++j)
            if (j->first.first == schema && sqlite3_stricmp(j->first.second.c_str(), table) == 0) {
                it = j;
                break;
            }
    }
    if (it == state.held.end())
        return 942;
    auto holds = [&](const char* p) { return it->second.count(p) > 0; };
    switch (action) {
    case SQLITE_READ: return holds("SELECT") || holds("READ") ? 0 : 1031;
    case SQLITE_INSERT: {
        if (holds("INSERT"))
            return 0;
        // INSERT (col, ...): the statement gives values to those columns only; the others
        // take their defaults
        const auto c = state.columns.find(it->first);
        if (c == state.columns.end())
            return 1031;
        const auto granted = c->second.find("INSERT");
        if (granted == c->second.end())
            return 1031;
        // SQLite's own prepare again of a statement (after a change of the schema, or of the
        // grants) comes without its text: it is the text of the statement being stepped. A
        // text of neither is judged as an INSERT of every column.
        std::string_view text = preparingText();
        if (text.empty())
            text = steppingText();
        std::vector<std::string> given;
        if (!insertedColumns(text, table, given)) {
            const auto all = state.insertable.find(it->first);
            if (all == state.insertable.end())
                return 1031;
            given = all->second;
        }
        for (const std::string& col : given) {
            bool found = false;
            for (const std::string& g : granted->second)
                found = found || sqlite3_stricmp(g.c_str(), col.c_str()) == 0;
            if (!found)
                return 1031;
        }
        return 0;
    }
    case SQLITE_UPDATE: {
        if (holds("UPDATE"))
            return 0;
        // b: the column the statement sets
        const auto c = state.columns.find(it->first);
        if (c == state.columns.end() || !b)
            return 1031;
        const auto u = c->second.find("UPDATE");
        if (u == c->second.end())
            return 1031;
        for (const std::string& col : u->second)
            if (sqlite3_stricmp(col.c_str(), b) == 0)
                return 0;
        return 1031;
    }
    case SQLITE_DELETE: return holds("DELETE") ? 0 : 1031;
    case SQLITE_ALTER_TABLE: return holds("ALTER") ? 0 : 1031;
    case SQLITE_CREATE_INDEX: return holds("INDEX") ? 0 : 1031;
    default:
        // DROP, CREATE in another schema, TRUNCATE as a DROP: system privileges no one holds
        return 1031;
    }
}

void runPrivilegeStatement(Connection& conn, std::string_view text)
{
    Parsed p = parse(text);
    if (!p.objectLevel)
        return; // system privileges and roles: every user holds what the engine serves
    const std::string owner = p.owner.empty() ? conn.currentSchema() : p.owner;
    if (owner != conn.user() && !conn.attachSchema(owner))
        raise(942);
    const std::string db = dbFor(conn, owner);
    const std::string type = objectType(conn, db, p.object);
    PrivilegeState& held = conn.privilegeState();
    refreshPrivileges(conn, held);
    auto it = held.held.find({owner, p.object});
    const bool mine = owner == conn.user() || conn.allPrivileges();
    if (type.empty() || (!mine && it == held.held.end()))
        raise(942);
    std::vector<std::string> privs = p.privileges.empty() && p.columns.empty() ? privilegesOf(type) : p.privileges;
    std::vector<std::string> checked = privs;
    for (const auto& [priv, cols] : p.columns) {
        checked.push_back(priv);
        if (type != "TABLE" && type != "VIEW")
            continue; // refused below as the privilege of the whole object would be
        for (const std::string& col : cols)
            if (!exists(conn, "SELECT 1 FROM pragma_table_info(?1, ?2) WHERE name = ?3", {p.object, db, col}))
                raise(904, "\"" + col + "\": invalid identifier");
    }
    for (const std::string& priv : checked) {
        const auto& valid = privilegesOf(type);
        if (std::find(valid.begin(), valid.end(), priv) != valid.end() || priv == "READ" ||
            (priv == "DEBUG" && type != "SEQUENCE") || (priv == "FLASHBACK" && type != "SEQUENCE"))
            continue;
        if (type == "SEQUENCE")
            raise(2205, "only SELECT and ALTER privileges are valid for sequences");
        if (type == "PROCEDURE" || type == "FUNCTION" || type == "PACKAGE")
            raise(2225, "only EXECUTE and DEBUG privileges are valid for procedures");
        if (type == "VIEW")
            raise(2204, "ALTER, INDEX and EXECUTE not allowed for views");
        raise(2224, "EXECUTE privilege not allowed for tables");
    }
    Catalog cat(conn.folder());
    for (const std::string& g : p.grantees) {
        if (g == conn.user() && p.grant)
            raise(1749, "you may not GRANT/REVOKE privileges to/from yourself");
        if (g != "PUBLIC" && !cat.findUser(g))
            raise(1917, "user or role '" + g + "' does not exist");
    }
    // Grants are made by the owner, a session holding every privilege, or a grantee given the
    // privilege WITH GRANT OPTION.
    if (!mine && p.grant) {
        for (const std::string& priv : checked)
            if (!exists(conn, "SELECT 1 FROM " + sql::quoteIdent(db) + ".qz_privileges WHERE grantee = ?1 AND "
                              "object_name = ?2 AND privilege = ?3 AND grantable = 'YES'",
                        {conn.user(), p.object, priv}))
                raise(1031);
    }
    conn.commit();
    conn.beginTransaction();
    try {
        Connection::TrustedScope trust(conn);
        char ddl[512];
        std::snprintf(ddl, sizeof ddl, privilegeCatalogDdl(), sql::quoteIdent(db).c_str());
        conn.execTrusted(ddl);
        std::snprintf(ddl, sizeof ddl, columnPrivilegeCatalogDdl(), sql::quoteIdent(db).c_str());
        conn.execTrusted(ddl);
        for (const std::string& g : p.grantees)
            for (const auto& [priv, cols] : p.columns)
                for (const std::string& col : cols) {
                    SqliteStatement st(conn.db(), "INSERT INTO " + sql::quoteIdent(db) +
                                                      ".qz_col_privileges (grantee, object_name, column_name, "
                                                      "privilege, grantor, grantable) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                                                      "ON CONFLICT DO UPDATE SET grantable = CASE WHEN "
                                                      "excluded.grantable = 'YES' THEN 'YES' ELSE grantable END");
                    st.bind(1, g).bind(2, p.object).bind(3, col).bind(4, priv).bind(5, conn.user());
                    st.bind(6, std::string(p.withGrantOption ? "YES" : "NO"));
                    st.run();
                }
        for (const std::string& g : p.grantees)
            for (const std::string& priv : privs) {
                if (p.grant) {
                    SqliteStatement st(conn.db(), "INSERT INTO " + sql::quoteIdent(db) +
                                                      ".qz_privileges (grantee, object_name, privilege, grantor, "
                                                      "grantable, object_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                                                      "ON CONFLICT DO UPDATE SET grantable = CASE WHEN "
                                                      "excluded.grantable = 'YES' THEN 'YES' ELSE grantable END");
                    st.bind(1, g).bind(2, p.object).bind(3, priv).bind(4, conn.user());
                    st.bind(5, std::string(p.withGrantOption ? "YES" : "NO")).bind(6, type);
                    st.run();
                    continue;
                }
                SqliteStatement st(conn.db(), "DELETE FROM " + sql::quoteIdent(db) +
                                                  ".qz_privileges WHERE grantee = ?1 AND object_name = ?2 AND "
                                                  "privilege = ?3 AND (grantor = ?4 OR ?5)");
                st.bind(1, g).bind(2, p.object).bind(3, priv).bind(4, conn.user());
                st.bind(5, static_cast<int64_t>(owner == conn.user() || conn.allPrivileges()));
                st.run();
                int changes = sqlite3_changes(conn.db());
                // the privilege of the whole object takes its columns' with it
                SqliteStatement cols(conn.db(), "DELETE FROM " + sql::quoteIdent(db) +
                                                    ".qz_col_privileges WHERE grantee = ?1 AND object_name = ?2 AND "
                                                    "privilege = ?3 AND (grantor = ?4 OR ?5)");
                cols.bind(1, g).bind(2, p.object).bind(3, priv).bind(4, conn.user());
                cols.bind(5, static_cast<int64_t>(owner == conn.user() || conn.allPrivileges()));
                cols.run();
                changes += sqlite3_changes(conn.db());
                // REVOKE ALL takes what there is; a privilege named must have been granted.
                if (changes == 0 && !p.privileges.empty())
                    raise(1927, "cannot REVOKE privileges you did not grant");
            }
    } catch (...) {
        conn.rollback();
        throw;
    }
    conn.commit();
}

namespace {

void fnMaySee(sqlite3_context* c, int, sqlite3_value** argv)
{
    auto* conn = static_cast<Connection*>(sqlite3_user_data(c));
    const unsigned char* o = sqlite3_value_text(argv[0]);
    const unsigned char* n = sqlite3_value_text(argv[1]);
    const std::string owner = o ? reinterpret_cast<const char*>(o) : "";
    const std::string name = n ? reinterpret_cast<const char*>(n) : "";
    if (conn->allPrivileges() || owner == conn->user() || owner == "PUBLIC") {
        sqlite3_result_int(c, 1);
        return;
    }
    const PrivilegeState& st = conn->privilegeState();
    sqlite3_result_int(c, st.held.count({owner, name}) > 0);
}

} // namespace

void registerPrivilegeFunctions(Connection& conn)
{
    sqlite3_create_function(conn.db(), "qz_may_see", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, &conn, fnMaySee, nullptr,
                            nullptr);
}

} // namespace qzdb
