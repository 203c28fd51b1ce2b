/*
 * Turns the foreign keys recorded in a schema's qz_constraints and qz_cons_columns tables into
 * SQLite triggers that fail with the constraint's name. refreshKeyTriggers builds the wanted
 * trigger texts in a map by name and hands it to syncTriggerFamily, which compares it with
 * sqlite_master and changes only what differs. A trigger that finds a broken key calls
 * qz_key_raise, so registerKeyTriggerFunctions must have run on the connection before a statement
 * fires one. The functions and triggers of ConstraintEnforcement.h are registered and refreshed in
 * the same two calls.
 */
#include "KeyTriggers.h"

#include "ConstraintEnforcement.h"

#include "OraError.h"
#include "OracleSqlLexer.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <map>
#include <vector>

namespace qzdb {

namespace {

std::vector<std::vector<std::string>> rows(sqlite3* db, const std::string& sql, int n)
{
    return textRowsOrNone(db, sql, n);
}

// qz_key_raise(code, 'OWNER.NAME')
void fnKeyRaise(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int code = sqlite3_value_int(argv[0]);
    // Null for an SQL NULL, which a std::string cannot be built from; the message then carries an
    // empty name.
    const unsigned char* t = sqlite3_value_text(argv[1]);
    const std::string name = t ? reinterpret_cast<const char*>(t) : "";
    char head[16];
    // Pads the code to five digits: 2292 gives "ORA-02292: ", 11 characters and the terminator,
    // which fit in the 16.
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    const std::string what = code == 2292 ? "child record found" : "parent key not found";
    const std::string msg = head + std::string("integrity constraint (") + name + ") violated - " + what;
    // SQLite copies the text, so msg may go out of scope; the error ends the statement that fired
    // the trigger.
    sqlite3_result_error(ctx, msg.c_str(), -1);
}

} // namespace

void registerKeyTriggerFunctions(sqlite3* db)
{
    // Innocuous: the triggers of the schema files call it.
    sqlite3_create_function(db, "qz_key_raise", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                            fnKeyRaise, nullptr, nullptr);
    registerConstraintFunctions(db);
}

void refreshKeyTriggers(sqlite3* db, const std::string& dbName, const std::string& owner)
{
    const std::string d = sql::quoteIdent(dbName);
    // The trigger texts from "BEFORE" on, by name.
    std::map<std::string, std::string> wanted;
    // a foreign key declared DISABLE is not enforced
    const std::string enabled = rows(db, "SELECT 1 FROM " + d + ".sqlite_master WHERE type = 'table' AND name = "
                                         "'qz_disabled_constraints'", 1).empty()
        ? std::string()
        : " AND c.constraint_name NOT IN (SELECT x.constraint_name FROM " + d + ".qz_disabled_constraints x)"
            // a deferred one is judged at commit
            + (rows(db, "SELECT 1 FROM " + d + ".sqlite_master WHERE name = 'qz_constraint_states'", 1).empty()
                   ? std::string()
                   : " AND c.constraint_name NOT IN (SELECT x.constraint_name FROM " + d
                         + ".qz_constraint_states x WHERE x.is_deferred = 'DEFERRED')");
    // A trigger of a schema file can only read tables of that same schema, so keys to another
    // owner are left out, and both tables must exist. The order keeps the numbers in the trigger
    // names the same from one refresh to the next, so unchanged keys cause no work.
    const auto keys = rows(db,
                           "SELECT c.table_name, c.constraint_name, c.r_table, c.r_constraint_name, c.delete_rule "
                           "FROM " + d +
                               ".qz_constraints c WHERE c.constraint_type = 'R' AND (c.r_owner IS NULL OR c.r_owner = " +
                               sql::quoteString(owner) + ") AND c.r_constraint_name IS NOT NULL" + enabled + " AND EXISTS (SELECT 1 FROM " +
                               d + ".sqlite_master m WHERE m.type = 'table' AND m.name = c.table_name) AND EXISTS "
                               "(SELECT 1 FROM " + d + ".sqlite_master m WHERE m.type = 'table' AND m.name = "
                               "c.r_table) ORDER BY c.table_name, c.constraint_name",
                           5);
    // One counter per table, shared by its roles as child and parent. If A refers to B and C
    // refers to A, A's own key gives qz_fk_i_A_1 and C's key gives qz_fk_k_A_2.
    std::map<std::string, int> perTable;
    for (const auto& k : keys) {
        const std::string &table = k[0], &name = k[1], &parent = k[2], &parentKey = k[3];
        const std::string colsSql = "SELECT column_name FROM " + d + ".qz_cons_columns WHERE constraint_name = ";
        const auto mine = rows(db, colsSql + sql::quoteString(name) + " ORDER BY position", 1);
        const auto theirs = rows(db, colsSql + sql::quoteString(parentKey) + " ORDER BY position", 1);
        // The columns are paired by position, so a key with no recorded columns, or with a
        // different number on the two sides, gets no triggers.
        if (mine.empty() || mine.size() != theirs.size())
            continue;
        // For a key (A, B) to (X, Y): present is "NEW.A IS NOT NULL AND NEW.B IS NOT NULL", match
        // "X = NEW.A AND Y = NEW.B", children "A = OLD.X AND B = OLD.Y", and keyChanged "OLD.X IS
        // NOT NEW.X OR OLD.Y IS NOT NEW.Y".
        std::string present, match, cols, children, keyChanged, keyCols;
        for (size_t i = 0; i < mine.size(); ++i) {
            present += (i ? " AND " : "") + std::string("NEW.") + sql::quoteIdent(mine[i][0]) + " IS NOT NULL";
            // a text given for a date is compared as the date the row will hold
            std::string value = "NEW." + sql::quoteIdent(mine[i][0]);
            const auto decl = rows(db, "SELECT upper(type) FROM pragma_table_info(" + sql::quoteString(table) + ", "
                                           + sql::quoteString(dbName) + ") WHERE name = " + sql::quoteString(mine[i][0]), 1);
            // A prefix test, so TIMESTAMP(6) counts too.
            if (!decl.empty() && (decl[0][0].rfind("DATE", 0) == 0 || decl[0][0].rfind("TIMESTAMP", 0) == 0))
                value = "qz_fit(" + value + ", " + sql::quoteString(decl[0][0]) + ", " + sql::quoteString(owner) + ", "
                    + sql::quoteString(table) + ", " + sql::quoteString(mine[i][0]) + ")";
            match += (i ? " AND " : "") + sql::quoteIdent(theirs[i][0]) + " = " + value;
            cols += (i ? ", " : "") + sql::quoteIdent(mine[i][0]);
            children += (i ? " AND " : "") + sql::quoteIdent(mine[i][0]) + " = OLD." + sql::quoteIdent(theirs[i][0]);
            // IS NOT rather than <>, which yields null when one side is null and would let a key
            // set to null pass unnoticed.
            keyChanged += (i ? " OR " : "") + std::string("OLD.") + sql::quoteIdent(theirs[i][0]) + " IS NOT NEW." +
                          sql::quoteIdent(theirs[i][0]);
            keyCols += (i ? ", " : "") + sql::quoteIdent(theirs[i][0]);
        }
        // The parent's side: a key that children still use stays. Not for a table that refers
        // to itself, whose rows a statement may remove with their children (checked at its end).
        if (parent != table) {
            const std::string raise = " BEGIN SELECT qz_key_raise(2292, " + sql::quoteString(owner + "." + name) + "); END";
            // The table has no schema in front: a trigger looks its tables up in its own schema.
            const std::string used = "EXISTS (SELECT 1 FROM " + sql::quoteIdent(table) + " WHERE " + children + ")";
            const std::string n = std::to_string(++perTable[parent]);
            // Under another delete rule this trigger would fail the delete before the rule could
            // act on the children, so only changes of the key are guarded then.
            if (k[4] == "NO ACTION")
                wanted["qz_fk_d_" + parent + "_" + n] = "BEFORE DELETE ON " + sql::quoteIdent(parent) + " WHEN " + used + raise;
            // UPDATE OF fires when SET names a key column, even if the value stays the same;
            // keyChanged lets such updates through.
            wanted["qz_fk_k_" + parent + "_" + n] =
                "BEFORE UPDATE OF " + keyCols + " ON " + sql::quoteIdent(parent) + " WHEN (" + keyChanged + ") AND " + used + raise;
        }
        // Oracle checks a foreign key only when none of its columns is null.
        const std::string body = " ON " + sql::quoteIdent(table) + " WHEN " + present + " AND NOT EXISTS (SELECT 1 FROM " +
                                 sql::quoteIdent(parent) + " WHERE " + match + ") BEGIN SELECT qz_key_raise(2291, " +
                                 sql::quoteString(owner + "." + name) + "); END";
        const std::string n = std::to_string(++perTable[table]);
        wanted["qz_fk_i_" + table + "_" + n] = "BEFORE INSERT" + body;
        // An update that names none of the child's key columns does not fire this, and so costs no
        // lookup in the parent.
        wanted["qz_fk_u_" + table + "_" + n] = "BEFORE UPDATE OF " + cols + body;
    }
    // Called even when nothing is wanted: that is how the triggers of a dropped or disabled key go
    // away.
    syncTriggerFamily(db, d, "qz_fk_", "BEFORE ", wanted);
    refreshConstraintEnforcement(db, dbName, owner);
}

void syncTriggerFamily(sqlite3* db, const std::string& d, const std::string& prefix, const std::string& timing,
                       const std::map<std::string, std::string>& wanted)
{
    // An underscore matches any character in LIKE, so "qz_fk_" is searched as "qz\_fk\_".
    std::string like;
    for (char c : prefix)
        like += c == '_' ? std::string("\\_") : std::string(1, c);
    std::map<std::string, std::string> have;
    for (const auto& trig : rows(db,
                                 "SELECT name, sql FROM " + d + ".sqlite_master WHERE type = 'trigger' AND name LIKE '"
                                     + like + "%' ESCAPE '\\'",
                                 2)) {
        // The stored text opens with CREATE TRIGGER and the name, so only the part from the timing
        // on can be compared. Without the timing the text counts as empty, differs from what is
        // wanted, and the trigger is replaced.
        const size_t at = trig[1].find(timing);
        have[trig[0]] = at == std::string::npos ? "" : trig[1].substr(at);
    }
    // The drops come first: a changed trigger is both dropped and created, and its name must be
    // free by then.
    std::string script;
    for (const auto& [name, text] : have)
        if (auto w = wanted.find(name); w == wanted.end() || w->second != text)
            script += "DROP TRIGGER " + d + "." + sql::quoteIdent(name) + ";";
    for (const auto& [name, text] : wanted)
        if (auto h = have.find(name); h == have.end() || h->second != text)
            script += "CREATE TRIGGER " + d + "." + sql::quoteIdent(name) + " " + text + ";";
    // Even a needless drop and create would change the schema and make SQLite prepare open
    // statements again.
    if (script.empty())
        return;
    const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw OraException(mapSqliteError(db, rc, SqlVerb::Other, {}));
}

} // namespace qzdb
