#include "ConstraintEnforcement.h"

#include "KeyTriggers.h"
#include "OraError.h"
#include "OracleSqlLexer.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <map>
#include <set>
#include <vector>

namespace qzdb {

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows rows(sqlite3* db, const std::string& sql, int n, const std::vector<std::string>& args = {})
{
    return textRowsOrNone(db, sql, n, args);
}

bool hasTable(sqlite3* db, const std::string& d, const char* table)
{
    return !rows(db, "SELECT 1 FROM " + d + ".sqlite_master WHERE type = 'table' AND name = ?1", 1, {table}).empty();
}

std::vector<std::string> keyColumns(sqlite3* db, const std::string& d, const std::string& constraint)
{
    std::vector<std::string> out;
    for (const auto& r : rows(db, "SELECT column_name FROM " + d + ".qz_cons_columns WHERE constraint_name = ?1 ORDER BY "
                                  "position", 1, {constraint}))
        out.push_back(r[0]);
    return out;
}

struct Constraint {
    std::string name, table, type, condition, checkText, rOwner, rTable, rName, rule;
};

bool findConstraint(sqlite3* db, const std::string& d, const std::string& name, Constraint& c)
{
    const auto r = rows(db, "SELECT constraint_name, table_name, constraint_type, search_condition, check_text, r_owner, "
                            "r_table, r_constraint_name, delete_rule FROM " + d + ".qz_constraints WHERE constraint_name = ?1",
                        9, {name});
    if (r.empty())
        return false;
    c = {r[0][0], r[0][1], r[0][2], r[0][3], r[0][4], r[0][5], r[0][6], r[0][7], r[0][8]};
    return true;
}

// A NOT NULL check is kept as Oracle shows it: "COL" IS NOT NULL.
bool isNotNull(const Constraint& c, const std::vector<std::string>& cols)
{
    return c.type == "C" && cols.size() == 1 && c.condition == sql::quoteIdent(cols[0]) + " IS NOT NULL";
}

// The database that holds the schema `owner` as this connection sees it.
std::string databaseOf(sqlite3* db, const std::string& dbName, const std::string& dbOwner, const std::string& owner)
{
    if (owner.empty() || owner == dbOwner)
        return dbName;
    for (const auto& r : rows(db, "PRAGMA database_list", 2))
        if (r[1] == owner)
            return r[1];
    return "main";
}

// The query that finds a row breaking the constraint, and the error of adding it (`adding`)
// or of a row that breaks it; "" when there is nothing to judge.
std::string probeOf(sqlite3* db, const std::string& dbName, const std::string& owner, const std::string& name, bool adding,
                    std::string& message)
{
    const std::string d = sql::quoteIdent(dbName);
    Constraint c;
    if (!findConstraint(db, d, name, c))
        return {};
    const std::vector<std::string> cols = keyColumns(db, d, name);
    const std::string table = d + "." + sql::quoteIdent(c.table), who = owner + "." + name;
    std::string probe;
    std::string anyNull, allNull, list;
    for (size_t i = 0; i < cols.size(); ++i) {
        const std::string q = sql::quoteIdent(cols[i]);
        anyNull += (i ? " OR " : "") + q + " IS NULL";
        allNull += (i ? " AND " : "") + q + " IS NULL";
        list += (i ? ", " : "") + q;
    }
    if (c.type == "P") {
        probe = "SELECT 1 FROM " + table + " WHERE " + anyNull + " UNION ALL SELECT 1 FROM " + table + " GROUP BY " + list
            + " HAVING count(*) > 1";
        message = "ORA-02437: cannot validate (" + who + ") - primary key violated";
    } else if (c.type == "U") {
        // rows of equal values with their NULLs in the same columns are duplicates; all NULL is none
        probe = "SELECT 1 FROM " + table + " WHERE NOT (" + allNull + ") GROUP BY " + list + " HAVING count(*) > 1";
        message = "ORA-02299: cannot validate (" + who + ") - duplicate keys found";
    } else if (isNotNull(c, cols)) {
        probe = "SELECT 1 FROM " + table + " WHERE " + anyNull;
        message = "ORA-02296: cannot enable (" + who + ") - null values found";
    } else if (c.type == "C" && !c.checkText.empty()) {
        probe = "SELECT 1 FROM " + table + " WHERE NOT (" + c.checkText + ")";
        message = "ORA-02293: cannot validate (" + who + ") - check constraint violated";
    } else if (c.type == "R" && !c.rName.empty()) {
        const std::string pd = sql::quoteIdent(databaseOf(db, dbName, owner, c.rOwner));
        const std::vector<std::string> theirs = keyColumns(db, pd, c.rName);
        if (theirs.size() != cols.size())
            return {};
        std::string present, match;
        for (size_t i = 0; i < cols.size(); ++i) {
            present += (i ? " AND " : "") + std::string("c.") + sql::quoteIdent(cols[i]) + " IS NOT NULL";
            match += (i ? " AND " : "") + std::string("p.") + sql::quoteIdent(theirs[i]) + " = c." + sql::quoteIdent(cols[i]);
        }
        probe = "SELECT 1 FROM " + table + " c WHERE " + present + " AND NOT EXISTS (SELECT 1 FROM " + pd + "."
            + sql::quoteIdent(c.rTable) + " p WHERE " + match + ")";
        message = "ORA-02298: cannot validate (" + who + ") - parent keys not found";
        if (!adding)
            message = "ORA-02291: integrity constraint (" + who + ") violated - parent key not found";
    }
    if (!adding && c.type == "C")
        message = "ORA-02290: check constraint (" + who + ") violated";
    return probe;
}

void fnValidate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3* db = sqlite3_context_db_handle(ctx);
    auto text = [](sqlite3_value* v) {
        const unsigned char* p = sqlite3_value_text(v);
        return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
    };
    std::string message;
    const std::string probe = probeOf(db, text(argv[0]), text(argv[1]), text(argv[2]), true, message);
    if (probe.empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    SqliteStatement st = SqliteStatement::prepare(db, probe + " LIMIT 1");
    if (!st) {
        const std::string m = "ORA-00904: " + std::string(sqlite3_errmsg(db));
        sqlite3_result_error(ctx, m.c_str(), -1);
        return;
    }
    const int rc = st.step();
    if (rc == SQLITE_ROW) {
        sqlite3_result_error(ctx, message.c_str(), -1);
        return;
    }
    if (rc != SQLITE_DONE) {
        const std::string m = sqlite3_errmsg(db);
        sqlite3_result_error(ctx, m.c_str(), -1);
        return;
    }
    sqlite3_result_int(ctx, 1);
}

std::string raiseSql(int code, const std::string& text)
{
    return "SELECT ora_raise(" + std::to_string(code) + ", " + sql::quoteString(text) + ")";
}

} // namespace

void registerConstraintFunctions(sqlite3* db)
{
    // Direct only: the statements of ALTER TABLE call it, never a view or trigger.
    sqlite3_create_function(db, "qz_validate_constraint", 3, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, fnValidate,
                            nullptr, nullptr);
}

namespace {

// The condition on the engine's constraints c that are enforced now.
std::string enforcedNow(const std::string& d)
{
    return " AND c.constraint_name NOT IN (SELECT constraint_name FROM " + d
        + ".qz_disabled_constraints) AND c.constraint_name NOT IN (SELECT constraint_name FROM " + d
        + ".qz_constraint_states WHERE is_deferred = 'DEFERRED') AND EXISTS (SELECT 1 FROM " + d
        + ".sqlite_master m WHERE m.type = 'table' AND m.name = c.table_name)";
}

} // namespace

void refreshConstraintIndexes(sqlite3* db, const std::string& dbName)
{
    const std::string d = sql::quoteIdent(dbName);
    if (!hasTable(db, d, "qz_constraint_states") || !hasTable(db, d, "qz_constraints"))
        return;
    const std::string enabled = enforcedNow(d);
    std::string script;

    // made when missing, dropped when their key is gone or disabled
    std::set<std::string> keep;
    const auto keys = rows(db, "SELECT c.constraint_name, c.table_name FROM " + d + ".qz_constraints c, " + d
                                   + ".qz_constraint_states s WHERE s.constraint_name = c.constraint_name AND "
                                   "c.constraint_type IN ('P', 'U')" + enabled, 2);
    for (const auto& k : keys) {
        const std::vector<std::string> cols = keyColumns(db, d, k[0]);
        std::string key, list;
        for (size_t i = 0; i < cols.size(); ++i) {
            key += (i ? "\x1f" : "") + cols[i];
            list += (i ? ", " : "") + sql::quoteIdent(cols[i]);
        }
        const auto have = rows(db, "SELECT il.name FROM pragma_index_list(?1, ?3) il WHERE il.\"unique\" AND "
                                   "(SELECT group_concat(name, char(31)) FROM (SELECT name FROM pragma_index_info(il.name, ?3) "
                                   "ORDER BY seqno)) = ?2", 1, {k[1], key, dbName});
        if (!have.empty()) {
            keep.insert(have[0][0]);
            continue;
        }
        // (a key renamed since its index was made names the index as before)
        std::string index = k[0];
        if (hasTable(db, d, "qz_index_names"))
            for (const auto& kept : rows(db, "SELECT index_name FROM " + d + ".qz_index_names WHERE constraint_name = ?1", 1, {k[0]}))
                index = kept[0];
        if (!rows(db, "SELECT 1 FROM " + d + ".sqlite_master WHERE name = ?1 COLLATE NOCASE", 1, {index}).empty())
            index = "QZ_KEY_" + k[0];
        script += "CREATE UNIQUE INDEX " + d + "." + sql::quoteIdent(index) + " ON " + sql::quoteIdent(k[1]) + " (" + list
            + ");INSERT OR REPLACE INTO " + d + ".qz_engine_indexes(index_name, constraint_name) VALUES ("
            + sql::quoteString(index) + ", " + sql::quoteString(k[0]) + ");";
        keep.insert(index);
    }
    for (const auto& r : rows(db, "SELECT index_name FROM " + d + ".qz_engine_indexes", 1))
        if (!keep.count(r[0]))
            script += "DROP INDEX IF EXISTS " + d + "." + sql::quoteIdent(r[0]) + ";DELETE FROM " + d
                + ".qz_engine_indexes WHERE index_name = " + sql::quoteString(r[0]) + ";";
    if (!script.empty()) {
        const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw OraException(mapSqliteError(db, rc, SqlVerb::Other, {}));
    }
}

void refreshConstraintEnforcement(sqlite3* db, const std::string& dbName, const std::string& owner)
{
    const std::string d = sql::quoteIdent(dbName);
    if (!hasTable(db, d, "qz_constraint_states") || !hasTable(db, d, "qz_constraints"))
        return;
    refreshConstraintIndexes(db, dbName);
    const std::string enabled = enforcedNow(d);
    const bool identities = hasTable(db, d, "qz_identity_cols");

    // The triggers, by name: text from "BEFORE " or "AFTER " on.
    std::map<std::string, std::string> before, after;
    std::map<std::string, int> perTable;
    auto next = [&](const std::string& table) { return table + "_" + std::to_string(++perTable[table]); };
    const auto engine = rows(db, "SELECT c.constraint_name, c.table_name FROM " + d + ".qz_constraints c, " + d
                                     + ".qz_constraint_states s WHERE s.constraint_name = c.constraint_name" + enabled
                                     + " ORDER BY c.table_name, c.constraint_name", 2);
    for (const auto& row : engine) {
        Constraint c;
        if (!findConstraint(db, d, row[0], c))
            continue;
        const std::vector<std::string> cols = keyColumns(db, d, c.name);
        const std::string t = sql::quoteIdent(c.table), who = owner + "." + c.name;
        auto notNull = [&](const std::string& col) {
            // an identity column that fills NULLs gets its value after the row is in
            if (identities && !rows(db, "SELECT 1 FROM " + d + ".qz_identity_cols WHERE table_name = ?1 AND column_name = ?2 "
                                        "AND on_null = 'YES'", 1, {c.table, col}).empty())
                return;
            const std::string q = sql::quoteIdent(col);
            const std::string path = "(\"" + owner + "\".\"" + c.table + "\".\"" + col + "\")";
            const std::string n = next(c.table);
            before["qz_ck_i_" + n] = "BEFORE INSERT ON " + t + " WHEN NEW." + q + " IS NULL BEGIN "
                + raiseSql(1400, "cannot insert NULL into " + path) + "; END";
            before["qz_ck_u_" + n] = "BEFORE UPDATE OF " + q + " ON " + t + " WHEN NEW." + q + " IS NULL BEGIN "
                + raiseSql(1407, "cannot update " + path + " to NULL") + "; END";
        };
        if (c.type == "P") {
            for (const std::string& col : cols)
                notNull(col);
        } else if (isNotNull(c, cols)) {
            notNull(cols[0]);
        } else if (c.type == "C" && !c.checkText.empty()) {
            // a condition that no longer compiles (a column renamed under it) is not enforced
            // rather than the table's every change failing
            if (!SqliteStatement::prepare(db, "SELECT 1 FROM " + d + "." + t + " WHERE NOT (" + c.checkText + ")"))
                continue;
            // judged on the row as stored, after its values were kept to their columns' types
            const std::string body = " ON " + t + " BEGIN " + raiseSql(2290, "check constraint (" + who + ") violated")
                + " FROM " + t + " WHERE rowid = NEW.rowid AND NOT (" + c.checkText + "); END";
            const std::string n = next(c.table);
            after["qz_cka_i_" + n] = "AFTER INSERT" + body;
            after["qz_cka_u_" + n] = "AFTER UPDATE" + body;
        } else if (c.type == "R" && (c.rule == "CASCADE" || c.rule == "SET NULL") && (c.rOwner.empty() || c.rOwner == owner)) {
            const std::vector<std::string> theirs = keyColumns(db, d, c.rName);
            if (theirs.size() != cols.size() || cols.empty())
                continue;
            std::string match, sets;
            for (size_t i = 0; i < cols.size(); ++i) {
                match += (i ? " AND " : "") + sql::quoteIdent(cols[i]) + " = OLD." + sql::quoteIdent(theirs[i]);
                sets += (i ? ", " : "") + sql::quoteIdent(cols[i]) + " = NULL";
            }
            const std::string action = c.rule == "CASCADE" ? "DELETE FROM " + t + " WHERE " + match
                                                           : "UPDATE " + t + " SET " + sets + " WHERE " + match;
            after["qz_cka_d_" + next(c.rTable)] = "AFTER DELETE ON " + sql::quoteIdent(c.rTable) + " BEGIN " + action + "; END";
        }
    }
    // Composite unique keys, whoever enforces them: Oracle's NULLs in the same columns.
    const std::string anyEnabled = " AND c.constraint_name NOT IN (SELECT constraint_name FROM " + d
        + ".qz_disabled_constraints) AND EXISTS (SELECT 1 FROM " + d
        + ".sqlite_master m WHERE m.type = 'table' AND m.name = c.table_name AND m.sql NOT LIKE '%WITHOUT ROWID%')";
    for (const auto& u : rows(db, "SELECT c.constraint_name, c.table_name FROM " + d + ".qz_constraints c WHERE "
                                  "c.constraint_type = 'U'" + anyEnabled + " ORDER BY c.table_name, c.constraint_name", 2)) {
        const std::vector<std::string> cols = keyColumns(db, d, u[0]);
        if (cols.size() < 2)
            continue;
        std::string someNull, someValue, same, list;
        for (size_t i = 0; i < cols.size(); ++i) {
            const std::string q = sql::quoteIdent(cols[i]);
            someNull += (i ? " OR " : "") + std::string("NEW.") + q + " IS NULL";
            someValue += (i ? " OR " : "") + std::string("NEW.") + q + " IS NOT NULL";
            same += (i ? " AND " : "") + q + " IS NEW." + q;
            list += (i ? ", " : "") + q;
        }
        const std::string t = sql::quoteIdent(u[1]);
        const std::string when = " WHEN (" + someNull + ") AND (" + someValue + ") AND EXISTS (SELECT 1 FROM " + t + " WHERE "
            + same;
        const std::string fail = ") BEGIN " + raiseSql(1, "unique constraint (" + owner + "." + u[0] + ") violated") + "; END";
        const std::string n = next(u[1]);
        before["qz_ck_i_" + n] = "BEFORE INSERT ON " + t + when + fail;
        before["qz_ck_u_" + n] = "BEFORE UPDATE OF " + list + " ON " + t + when + " AND rowid <> OLD.rowid" + fail;
    }
    // Identity columns: no value of the row's own for an ALWAYS column, a NULL of an ON NULL
    // column filled from the sequence.
    if (identities)
        for (const auto& id : rows(db, "SELECT i.table_name, i.column_name, i.generation_type, i.on_null, i.sequence_name FROM "
                                       + d + ".qz_identity_cols i WHERE EXISTS (SELECT 1 FROM " + d + ".sqlite_master m WHERE "
                                       "m.type = 'table' AND m.name = i.table_name) ORDER BY 1, 2", 5)) {
            const std::string t = sql::quoteIdent(id[0]), q = sql::quoteIdent(id[1]);
            const std::string seq = sql::quoteString(owner) + ", " + sql::quoteString(id[4]);
            const std::string n = next(id[0]);
            if (id[2] == "ALWAYS") {
                before["qz_ck_i_" + n] = "BEFORE INSERT ON " + t + " WHEN qz_identity_given(" + seq + ", NEW." + q + ") BEGIN "
                    + raiseSql(32795, "cannot insert into a generated always identity column") + "; END";
                before["qz_ck_u_" + n] = "BEFORE UPDATE OF " + q + " ON " + t + " BEGIN "
                    + raiseSql(32796, "cannot update a generated always identity column") + "; END";
            }
            if (id[3] == "YES")
                after["qz_cka_i_" + n] = "AFTER INSERT ON " + t + " WHEN NEW." + q + " IS NULL BEGIN UPDATE " + t + " SET " + q
                    + " = qz_seq_nextval(" + seq + ") WHERE rowid = NEW.rowid; END";
        }
    // A column of DEFAULT ON NULL takes its default for a NULL an INSERT gives (SQLite's
    // REPLACE of its NOT NULL); an UPDATE to NULL is refused, as of any NOT NULL column.
    if (hasTable(db, d, "qz_default_on_null"))
        for (const auto& c : rows(db, "SELECT n.table_name, n.column_name FROM " + d + ".qz_default_on_null n WHERE EXISTS "
                                      "(SELECT 1 FROM " + d + ".sqlite_master m WHERE m.type = 'table' AND m.name = "
                                      "n.table_name) ORDER BY 1, 2", 2)) {
            const std::string q = sql::quoteIdent(c[1]);
            before["qz_ck_u_" + next(c[0])] = "BEFORE UPDATE OF " + q + " ON " + sql::quoteIdent(c[0]) + " WHEN NEW." + q
                + " IS NULL BEGIN " + raiseSql(1407, "cannot update (\"" + owner + "\".\"" + c[0] + "\".\"" + c[1]
                                             + "\") to NULL") + "; END";
        }
    syncTriggerFamily(db, d, "qz_ck_", "BEFORE ", before);
    syncTriggerFamily(db, d, "qz_cka_", "AFTER ", after);
}

void checkDeferredConstraints(sqlite3* db, const std::string& owner)
{
    if (!hasTable(db, "main", "qz_constraint_states"))
        return;
    for (const auto& r : rows(db, "SELECT s.constraint_name FROM main.qz_constraint_states s WHERE s.is_deferred = "
                                  "'DEFERRED' AND s.constraint_name NOT IN (SELECT constraint_name FROM "
                                  "main.qz_disabled_constraints) ORDER BY 1", 1)) {
        std::string message;
        const std::string probe = probeOf(db, "main", owner, r[0], false, message);
        if (probe.empty())
            continue;
        if (!rows(db, probe + " LIMIT 1", 1).empty())
            throw OraException(OraError{2091, "transaction rolled back\n" + message, -1, false});
    }
}

} // namespace qzdb
