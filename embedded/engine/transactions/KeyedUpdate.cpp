#include "KeyedUpdate.h"

#include "Connection.h"

#include "OracleSqlLexer.h"
#include "SqliteStatement.h"
#include "Triggers.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace qzdb {

namespace {

using sql::quoteIdent;
using sql::quoteString;

std::string upperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void exec(sqlite3* db, const std::string& text, const std::string& schema)
{
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw OraException(mapSqliteError(db, sqlite3_extended_errcode(db), SqlVerb::Update, schema));
}

// Runs one statement to its end; its error as the UPDATE's.
void run(sqlite3* db, const std::string& text, const std::string& schema)
{
    SqliteStatement st = SqliteStatement::prepare(db, text);
    if (!st)
        throw OraException(mapSqliteError(db, sqlite3_extended_errcode(db), SqlVerb::Update, schema));
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw OraException(mapSqliteError(db, rc, SqlVerb::Update, schema));
}

// The triggers off (and with `checks`, the table's CHECK constraints), set back however the
// run ends.
struct Quiet {
    sqlite3* db;
    bool checks;
    int triggers = 1;
    Quiet(sqlite3* d, bool c) : db(d), checks(c)
    {
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggers); // reads the setting
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        if (checks)
            sqlite3_exec(db, "PRAGMA ignore_check_constraints = ON", nullptr, nullptr, nullptr);
    }
    ~Quiet()
    {
        if (checks)
            sqlite3_exec(db, "PRAGMA ignore_check_constraints = OFF", nullptr, nullptr, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, triggers, nullptr);
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
};

// The columns of the table's unique keys.
std::vector<std::string> uniqueColumns(sqlite3* db, const std::string& dbName, const std::string& table)
{
    const std::string dbArg = dbName.empty() ? std::string() : ", " + quoteString(dbName);
    std::vector<std::string> out;
    for (const auto& r : textRowsOrNone(db,
             "SELECT DISTINCT ii.name FROM pragma_index_list(?1" + dbArg
                 + ") il, "
                   "pragma_index_info(il.name"
                 + dbArg
                 + ") ii WHERE il.\"unique\" = 1 AND "
                   "ii.name IS NOT NULL",
             1, {table}))
        out.push_back(r[0]);
    return out;
}

} // namespace

void moveKeysAside(sqlite3* db, const std::string& dbName, const std::string& table, const std::vector<int64_t>& rowids)
{
    std::string set;
    for (const std::string& c : uniqueColumns(db, dbName, table))
        set += (set.empty() ? "" : ", ") + quoteIdent(c) + " = randomblob(16)";
    if (set.empty())
        return;
    sqlite3_exec(db, "PRAGMA ignore_check_constraints = ON", nullptr, nullptr, nullptr);
    struct Checks {
        sqlite3* db;
        ~Checks() { sqlite3_exec(db, "PRAGMA ignore_check_constraints = OFF", nullptr, nullptr, nullptr); }
    } checks{db};
    SqliteStatement move(db,
        "UPDATE " + (dbName.empty() ? std::string() : quoteIdent(dbName) + ".") + quoteIdent(table) + " SET " + set
            + " WHERE rowid = ?1");
    for (const int64_t rowid : rowids) {
        move.reset();
        move.bind(1, rowid).run();
    }
}

bool updateKeysAtStatementEnd(
    Connection& conn, sqlite3_stmt* failed, const Translation& tr, const OraError& failure, const std::string& schema)
{
    const Translation::KeyedUpdate& k = tr.keyedUpdate;
    if (tr.kind != StmtKind::Update || k.columns.empty() || (failure.code != 1 && failure.code != 2292))
        return false;
    sqlite3* db = conn.db();
    // The statement passed the authorizer when it was compiled; what runs here is its own
    // parts and the engine's bookkeeping.
    Connection::TrustedScope trust(conn);
    const std::string d = k.database.empty() ? std::string() : quoteIdent(k.database) + ".";
    const std::string target = d + quoteIdent(k.table);

    // The columns of the table's unique keys, and those of them the statement sets.
    const std::vector<std::string> keyCols = uniqueColumns(db, k.database, k.table);
    std::vector<std::string> moved;
    for (const std::string& key : keyCols)
        for (const std::string& c : k.columns)
            if (upperAscii(c) == upperAscii(key) && std::find(moved.begin(), moved.end(), key) == moved.end())
                moved.push_back(key);
    if (moved.empty())
        return false;
    // A trigger a user wrote would see the moved keys as the rows' old values.
    const std::string owner = k.database.empty() || k.database == "main" ? schema : k.database;
    if (plsql::hasTriggers(conn, owner, k.table) || !textRowsOrNone(db,
            "SELECT 1 FROM " + d
                + "sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE "
                  "NOCASE AND name NOT LIKE 'qz\\_%' ESCAPE '\\'",
            1, {k.table})
             .empty())
        throw OraException(OraError{3001,
            "unimplemented feature (an UPDATE that moves a unique key from row to row "
            "on a table with triggers)",
            -1, false});

    std::string select = "CREATE TEMP TABLE qz_keyed_rows AS SELECT " + k.qualifier + ".rowid AS qz_rid";
    for (size_t i = 0; i < k.values.size(); ++i)
        select += ", (" + k.values[i] + ") AS qz_v" + std::to_string(i);
    for (size_t i = 0; i < keyCols.size(); ++i)
        select += ", " + k.qualifier + "." + quoteIdent(keyCols[i]) + " AS qz_o" + std::to_string(i);
    select += " " + k.tail;

    exec(db, "SAVEPOINT qz_keyed", schema);
    struct Undo {
        sqlite3* db;
        bool kept = false;
        ~Undo()
        {
            if (!kept)
                sqlite3_exec(db, "ROLLBACK TO qz_keyed; RELEASE qz_keyed", nullptr, nullptr, nullptr);
        }
    } undo{db};
    exec(db, "DROP TABLE IF EXISTS temp.qz_keyed_rows", schema);
    {
        SqliteStatement rows = SqliteStatement::prepare(db, select);
        if (!rows || sqlite3_bind_parameter_count(rows.get()) != sqlite3_bind_parameter_count(failed))
            return false;
        if (sqlite3_bind_parameter_count(failed) > 0 && sqlite3_transfer_bindings(failed, rows.get()) != SQLITE_OK)
            return false;
        if (const int rc = rows.step(); rc != SQLITE_DONE)
            throw OraException(mapSqliteError(db, rc, SqlVerb::Update, schema));
    }
    const std::string chosen = " WHERE rowid IN (SELECT qz_rid FROM temp.qz_keyed_rows)";
    // SQLite's own foreign keys wait for the rows' new values (and for the commit, where the
    // rows that change stand as they did); the parent's side is judged below.
    const bool deferred
        = !textRowsOrNone(db, "SELECT 1 FROM pragma_defer_foreign_keys WHERE defer_foreign_keys = 1", 1).empty();
    struct Defer {
        sqlite3* db;
        bool was;
        ~Defer()
        {
            if (!was)
                sqlite3_exec(db, "PRAGMA defer_foreign_keys = OFF", nullptr, nullptr, nullptr);
        }
    } defer{db, deferred};
    exec(db, "PRAGMA defer_foreign_keys = ON", schema);
    {
        // The keys of the rows to change become values no other row holds, unchecked: they are
        // gone before the statement ends. Foreign keys SQLite judges wait for the end too.
        Quiet quiet(db, true);
        std::string move;
        for (const std::string& c : moved)
            move += (move.empty() ? "" : ", ") + quoteIdent(c) + " = randomblob(16)";
        run(db, "UPDATE " + target + " SET " + move + chosen, schema);
    }
    std::string set;
    for (size_t i = 0; i < k.columns.size(); ++i)
        set += (i ? ", " : "") + quoteIdent(k.columns[i]) + " = (SELECT qz_v" + std::to_string(i)
            + " FROM temp.qz_keyed_rows WHERE qz_rid = " + quoteIdent(k.table) + ".rowid)";
    std::string same;
    for (size_t i = 0; i < k.columns.size(); ++i)
        same += (i ? ", " : "") + quoteIdent(k.columns[i]) + " = " + quoteIdent(k.columns[i]);
    {
        // The rows take their values, the unique indexes and CHECK constraints judging them...
        Quiet quiet(db, false);
        run(db, "UPDATE " + target + " SET " + set + chosen, schema);
    }
    // ... and then the table's triggers (its checks, the fit of its columns, the child's side
    // of its foreign keys), each row meeting the others as the statement left them.
    run(db, "UPDATE " + target + " SET " + same + chosen, schema);

    // The parent's side of the foreign keys on the moved keys: a child row may not keep a key
    // value the statement took away.
    std::string filter;
    if (!textRowsOrNone(db, "SELECT 1 FROM " + d + "sqlite_master WHERE name = 'qz_disabled_constraints'", 1).empty())
        filter += " AND c.constraint_name NOT IN (SELECT constraint_name FROM " + d + "qz_disabled_constraints)";
    if (!textRowsOrNone(db, "SELECT 1 FROM " + d + "sqlite_master WHERE name = 'qz_constraint_states'", 1).empty())
        filter += " AND c.constraint_name NOT IN (SELECT constraint_name FROM " + d
            + "qz_constraint_states WHERE is_deferred = 'DEFERRED')";
    for (const auto& fk : textRowsOrNone(db,
             "SELECT c.constraint_name, c.table_name, c.r_constraint_name FROM " + d
                 + "qz_constraints c WHERE c.constraint_type = 'R' AND c.r_table = ?1 "
                   "COLLATE NOCASE AND c.r_constraint_name IS NOT NULL"
                 + filter,
             3, {k.table})) {
        const std::string cols
            = "SELECT column_name FROM " + d + "qz_cons_columns WHERE constraint_name = ?1 ORDER BY position";
        const auto mine = textRowsOrNone(db, cols, 1, {fk[0]});
        const auto theirs = textRowsOrNone(db, cols, 1, {fk[2]});
        if (mine.empty() || mine.size() != theirs.size())
            continue;
        std::string old, present;
        bool touched = false;
        for (size_t i = 0; i < mine.size(); ++i) {
            const auto at = std::find_if(keyCols.begin(), keyCols.end(),
                [&](const std::string& c) { return upperAscii(c) == upperAscii(theirs[i][0]); });
            if (at == keyCols.end()) {
                old.clear();
                break;
            }
            touched = touched || std::find(moved.begin(), moved.end(), *at) != moved.end();
            const std::string child = "ch." + quoteIdent(mine[i][0]);
            old += (i ? " AND " : "") + child + " = o.qz_o" + std::to_string(at - keyCols.begin());
            present += (i ? " AND " : "") + std::string("p.") + quoteIdent(theirs[i][0]) + " = " + child;
        }
        if (old.empty() || !touched)
            continue;
        if (!textRowsOrNone(db,
                "SELECT 1 FROM " + d + quoteIdent(fk[1]) + " ch, temp.qz_keyed_rows o WHERE " + old
                    + " AND NOT EXISTS (SELECT 1 FROM " + target + " p WHERE " + present + ") LIMIT 1",
                1)
                 .empty())
            throw OraException(OraError{2292,
                "integrity constraint (" + upperAscii(owner) + "." + fk[0] + ") violated - child record found", -1,
                false});
    }
    exec(db, "DROP TABLE temp.qz_keyed_rows; RELEASE qz_keyed", schema);
    undo.kept = true;
    return true;
}

} // namespace qzdb
