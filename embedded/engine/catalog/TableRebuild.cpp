#include "TableRebuild.h"

#include "Catalog.h"
#include "Connection.h"
#include "ColumnFit.h"
#include "ConstraintEnforcement.h"
#include "OraError.h"
#include "Privileges.h"
#include "OracleSql.h"
#include "OracleSqlLexer.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <cctype>
#include <set>
#include <string_view>
#include <vector>

namespace qzdb {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A token of SQLite's text of a table: a word, a quoted name or string, a parenthesised
// group (whole) or a punctuation character. `upper` is set for words.
struct Piece {
    std::string text, upper;
    bool word = false;
};

// The pieces of `s`, or none when the text does not end where it should.
bool pieces(std::string_view s, std::vector<Piece>& out)
{
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        const size_t from = i;
        Piece p;
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            for (++i; i < s.size(); ++i)
                if (s[i] == close) {
                    if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
                        ++i;
                        continue;
                    }
                    break;
                }
            if (i >= s.size())
                return false;
            ++i;
        } else if (c == '(') {
            int depth = 0;
            char quote = 0;
            for (; i < s.size(); ++i) {
                const char ch = s[i];
                if (quote) {
                    if (ch == quote)
                        quote = 0;
                } else if (ch == '\'' || ch == '"' || ch == '`') {
                    quote = ch;
                } else if (ch == '(') {
                    ++depth;
                } else if (ch == ')' && --depth == 0) {
                    break;
                }
            }
            if (i >= s.size())
                return false;
            ++i;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80) {
            while (i < s.size()
                   && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$' || s[i] == '.'
                       || static_cast<unsigned char>(s[i]) >= 0x80))
                ++i;
            p.word = true;
        } else {
            ++i;
        }
        p.text = std::string(s.substr(from, i - from));
        if (p.word)
            p.upper = upperAscii(p.text);
        out.push_back(std::move(p));
    }
    return true;
}

bool is(const std::vector<Piece>& p, size_t k, const char* word)
{
    return k < p.size() && p[k].word && p[k].upper == word;
}

// The end of an ON CONFLICT clause at k (k itself when there is none).
size_t skipConflict(const std::vector<Piece>& p, size_t k)
{
    return is(p, k, "ON") && is(p, k + 1, "CONFLICT") ? k + 3 : k;
}

// A column made anew with another type or default (SQLite's texts; "" leaves it).
struct ColumnChange {
    std::string column, type, defaultClause;
};

bool isColumn(const Piece& p, const std::string& name)
{
    if (p.text.size() >= 2 && p.text.front() == '"')
        return p.text == sql::quoteIdent(name);
    return p.word && p.upper == upperAscii(name);
}

// The pieces of a column's declared type and its COLLATE, which the type brings.
bool typePiece(const std::vector<Piece>& p, size_t k)
{
    static const char* const ends[] = {"DEFAULT", "CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "REFERENCES",
                                       "GENERATED", "AS"};
    for (const char* e : ends)
        if (is(p, k, e))
            return false;
    return true;
}

// One column definition without its constraints; `replaceNull` tells that it keeps a NOT NULL
// that fills the default (ON CONFLICT REPLACE), which stays SQLite's.
std::string plainColumn(const std::vector<Piece>& p, bool& changed, bool& replaceNull, const ColumnChange* change)
{
    std::string out;
    if (change && !p.empty() && isColumn(p[0], change->column)) {
        std::vector<Piece> rest{p[0]};
        size_t k = 1;
        if (!change->type.empty()) {
            while (k < p.size() && typePiece(p, k))
                ++k;
            rest.push_back(Piece{change->type, upperAscii(change->type), false});
        }
        for (; k < p.size(); ++k) {
            if (!change->defaultClause.empty() && is(p, k, "DEFAULT")) {
                k += (k + 1 < p.size() && (p[k + 1].text == "-" || p[k + 1].text == "+")) ? 2 : 1;
                continue;
            }
            rest.push_back(p[k]);
        }
        if (!change->defaultClause.empty())
            rest.push_back(Piece{change->defaultClause, upperAscii(change->defaultClause), false});
        changed = true;
        return plainColumn(rest, changed, replaceNull, nullptr);
    }
    // a group follows its word closely: "NUMBER (2)" would be another declared type
    auto keep = [&](size_t k) {
        const bool space = !out.empty() && !(p[k].text.front() == '(' && k > 0 && p[k - 1].word);
        out += (space ? " " : "") + p[k].text;
    };
    // the first piece is the column's name, whatever word it is
    size_t k = 0;
    if (!p.empty())
        keep(k++);
    while (k < p.size()) {
        const size_t from = k;
        if (is(p, k, "DEFAULT")) {
            keep(k++);
            if (k < p.size() && (p[k].text == "-" || p[k].text == "+"))
                keep(k++);
            if (k < p.size())
                keep(k++);
            continue;
        }
        if (is(p, k, "CONSTRAINT")) {
            k += 2;
        } else if (is(p, k, "PRIMARY") && is(p, k + 1, "KEY")) {
            k += 2;
            if (is(p, k, "ASC") || is(p, k, "DESC"))
                ++k;
            k = skipConflict(p, k);
            if (is(p, k, "AUTOINCREMENT"))
                ++k;
        } else if (is(p, k, "NOT") && is(p, k + 1, "NULL")) {
            if (is(p, k + 2, "ON") && is(p, k + 3, "CONFLICT") && is(p, k + 4, "REPLACE")) {
                replaceNull = true;
                for (size_t j = k; j < k + 5; ++j)
                    keep(j);
                k += 5;
                continue;
            }
            k = skipConflict(p, k + 2);
        } else if (is(p, k, "NULL") || is(p, k, "ENABLE") || is(p, k, "DISABLE") || is(p, k, "VALIDATE")
                   || is(p, k, "NOVALIDATE") || is(p, k, "RELY") || is(p, k, "NORELY")) {
            ++k;
        } else if (is(p, k, "UNIQUE")) {
            k = skipConflict(p, k + 1);
        } else if (is(p, k, "CHECK")) {
            k += 2;
        } else if (is(p, k, "REFERENCES")) {
            k += 2;
            if (k < p.size() && p[k].text.front() == '(')
                ++k;
            for (;;) {
                if (is(p, k, "ON") && (is(p, k + 1, "DELETE") || is(p, k + 1, "UPDATE"))) {
                    k += 2;
                    k += (is(p, k, "SET") || is(p, k, "NO")) ? 2 : 1;
                } else if (is(p, k, "MATCH")) {
                    k += 2;
                } else if (is(p, k, "NOT") && is(p, k + 1, "DEFERRABLE")) {
                    k += 2;
                } else if (is(p, k, "DEFERRABLE")) {
                    ++k;
                } else if (is(p, k, "INITIALLY")) {
                    k += 2;
                } else {
                    break;
                }
            }
        } else {
            keep(k++);
            continue;
        }
        changed = changed || k > from;
    }
    return out;
}

// The definition of the table without its constraints, from the parenthesis on; "" when
// nothing is to be taken off. `replaceNull` gets the columns whose NOT NULL stays.
std::string withoutConstraints(const std::string& ddl, std::set<std::string>& replaceNull, bool& understood,
                               const ColumnChange* change)
{
    understood = false;
    std::vector<Piece> all;
    if (!pieces(ddl, all))
        return {};
    size_t body = 0;
    while (body < all.size() && all[body].text.front() != '(')
        ++body;
    if (body >= all.size() || body + 1 != all.size())
        return {}; // options after the columns (WITHOUT ROWID, STRICT)
    const std::string inner = all[body].text.substr(1, all[body].text.size() - 2);
    // the items, split at the commas outside parentheses and quotes
    std::vector<std::string> items;
    {
        int depth = 0;
        char quote = 0;
        size_t from = 0;
        for (size_t i = 0; i <= inner.size(); ++i) {
            const char c = i < inner.size() ? inner[i] : ',';
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"' || c == '`') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            } else if (c == ',' && depth == 0) {
                items.push_back(inner.substr(from, i - from));
                from = i + 1;
            }
        }
    }
    bool changed = false;
    std::string out;
    for (const std::string& item : items) {
        std::vector<Piece> p;
        if (!pieces(item, p) || p.empty())
            return {};
        if (is(p, 0, "CONSTRAINT") || is(p, 0, "PRIMARY") || is(p, 0, "UNIQUE") || is(p, 0, "CHECK") || is(p, 0, "FOREIGN")) {
            changed = true;
            continue;
        }
        bool replace = false;
        const std::string column = plainColumn(p, changed, replace, change);
        if (replace) {
            std::string name = p[0].text;
            if (name.size() >= 2 && name.front() == '"')
                name = name.substr(1, name.size() - 2);
            replaceNull.insert(name);
        }
        out += (out.empty() ? "" : ", ") + column;
    }
    understood = true;
    return changed ? "(" + out + ")" : std::string();
}

void exec(sqlite3* db, const std::string& sql)
{
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw OraException(mapSqliteError(db, rc, SqlVerb::Other, {}));
}

// The text of an index's CREATE with the schema named before the index's name.
std::string inSchema(const std::string& create, const std::string& d, const std::string& index)
{
    const std::string quoted = sql::quoteIdent(index);
    size_t at = create.find(quoted);
    if (at == std::string::npos) {
        const size_t word = upperAscii(create).find(" INDEX ");
        if (word == std::string::npos)
            return create;
        at = create.find(index, word);
        if (at == std::string::npos)
            return create;
    }
    return create.substr(0, at) + d + "." + create.substr(at);
}

void takeConstraints(sqlite3* db, const std::string& dbName, const std::string& owner, const std::string& table,
                     const ColumnChange* change)
{
    const std::string d = sql::quoteIdent(dbName), t = sql::quoteIdent(table);
    const Rows def = textRowsOrNone(db, "SELECT sql FROM " + d + ".sqlite_master WHERE type = 'table' AND name = ?1", 1,
                                    {table});
    if (def.empty())
        return; // the statement's own checks tell that the table is not there
    std::set<std::string> replaceNull;
    bool understood = false;
    const std::string body = withoutConstraints(def[0][0], replaceNull, understood, change);
    if (!understood)
        throw OraException(OraError{3001, std::string("unimplemented feature (") + (change ? "ALTER TABLE MODIFY" : "a change of a constraint declared in CREATE TABLE")
                                              + " of an index-organized table)", -1, false});
    if (body.empty())
        return;

    // the engine enforces them from now on, but for a NOT NULL that fills its default
    exec(db, "INSERT OR IGNORE INTO " + d + ".qz_constraint_states(constraint_name, table_name) SELECT c.constraint_name, "
             "c.table_name FROM " + d + ".qz_constraints c WHERE c.table_name = " + sql::quoteString(table)
             + " AND c.constraint_name NOT IN (SELECT constraint_name FROM " + d + ".qz_disabled_constraints)");
    for (const std::string& col : replaceNull)
        exec(db, "DELETE FROM " + d + ".qz_constraint_states WHERE constraint_name IN (SELECT constraint_name FROM " + d
                 + ".qz_constraints WHERE table_name = " + sql::quoteString(table) + " AND constraint_type = 'C' AND "
                 "search_condition = " + sql::quoteString(sql::quoteIdent(col) + " IS NOT NULL") + ")");

    // a column of another type gets its values as the type keeps them (a CHAR's blanks)
    std::string cols, rowCols, values = "r";
    int n = 0;
    for (const auto& c : textRowsOrNone(db, "SELECT name FROM pragma_table_xinfo(?1, ?2) WHERE hidden = 0 ORDER BY cid", 1,
                                        {table, dbName})) {
        cols += (cols.empty() ? "" : ", ") + sql::quoteIdent(c[0]);
        const std::string kept = "c" + std::to_string(++n);
        rowCols += ", " + kept;
        if (change && !change->type.empty() && c[0] == change->column && parseOracleDeclType(change->type).known)
            values += ", qz_fit(" + kept + ", " + sql::quoteString(change->type) + ", " + sql::quoteString(owner) + ", "
                + sql::quoteString(table) + ", " + sql::quoteString(c[0]) + ")";
        else
            values += ", " + kept;
    }
    const Rows indexes = textRowsOrNone(db, "SELECT name, sql FROM " + d + ".sqlite_master WHERE type = 'index' AND "
                                            "tbl_name = ?1 AND sql IS NOT NULL ORDER BY rowid", 2, {table});

    // Dropping a parent whose children SQLite checks counts their rows as broken until the
    // rows are back; the count is judged at the end of the transaction.
    const Rows deferred = textRowsOrNone(db, "PRAGMA defer_foreign_keys", 1);
    const bool wasDeferred = !deferred.empty() && deferred[0][0] == "1";
    exec(db, "PRAGMA defer_foreign_keys = ON");
    const std::string keep = d + ".\"qz_rebuild_rows\"";
    exec(db, "DROP TABLE IF EXISTS " + keep + "; CREATE TABLE " + keep + " (r" + rowCols + "); INSERT INTO " + keep
             + " SELECT rowid, " + cols + " FROM " + d + "." + t + "; DROP TABLE " + d + "." + t + "; CREATE TABLE " + d
             + "." + t + " " + body);
    for (const auto& ix : indexes)
        exec(db, inSchema(ix[1], d, ix[0]));
    // the keys' unique indexes before the rows, which SQLite's checks of children need
    refreshConstraintIndexes(db, dbName);
    exec(db, "INSERT INTO " + d + "." + t + " (rowid, " + cols + ") SELECT " + values + " FROM " + keep + " ORDER BY r; DROP TABLE "
             + keep);
    if (!wasDeferred)
        exec(db, "PRAGMA defer_foreign_keys = OFF");
    refreshColumnFit(db, dbName, owner);
}

std::string text(sqlite3_value* v)
{
    const unsigned char* p = sqlite3_value_text(v);
    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
}

// ORA-01031 (or ORA-00942) unless the session may alter the table of another schema's file;
// a table of its own needs nothing
void requireAlter(Connection& conn, const std::string& dbName, const std::string& table)
{
    if (sqlite3_stricmp(dbName.c_str(), "main") == 0 || sqlite3_stricmp(dbName.c_str(), "temp") == 0)
        return;
    refreshPrivileges(conn, conn.privilegeState());
    if (const int code = foreignAccess(conn, conn.privilegeState(), SQLITE_ALTER_TABLE, dbName.c_str(), table.c_str(),
                                       dbName.c_str(), true))
        throw OraException(OraError{code, oraMessage(code), -1, false});
}

void fnTake(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto& conn = *static_cast<Connection*>(sqlite3_user_data(ctx));
    try {
        // another schema's table: the ALTER privilege on it, as for any ALTER TABLE (the call
        // itself reads no table the authorizer would judge)
        requireAlter(conn, text(argv[0]), text(argv[2]));
        // the work is the engine's
        Connection::TrustedScope trust(conn);
        ColumnChange change;
        if (argc == 6)
            change = {text(argv[3]), text(argv[4]), text(argv[5])};
        takeConstraints(conn.db(), text(argv[0]), text(argv[1]), text(argv[2]), argc == 6 ? &change : nullptr);
        sqlite3_result_null(ctx);
    } catch (const OraException& e) {
        const std::string m = e.error().text();
        sqlite3_result_error(ctx, m.c_str(), -1);
    }
}

// (schema, owner, table, key name, key type, column key): the constraints of the other tables
// whose foreign keys of this schema refer to the table's key, named or found by its type and
// columns, become the engine's, before the key goes: a foreign key SQLite checks must not
// outlive the key it names.
void fnTakeReferring(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto& conn = *static_cast<Connection*>(sqlite3_user_data(ctx));
    try {
        const std::string dbName = text(argv[0]), owner = text(argv[1]), table = text(argv[2]);
        // another schema's table: the ALTER privilege on it, as for the ALTER TABLE itself
        requireAlter(conn, dbName, table);
        Connection::TrustedScope trust(conn);
        // read whole before a table is made anew: a drop waits for no reader of the same file
        const std::string d = sql::quoteIdent(dbName);
        std::string key = text(argv[3]);
        if (sqlite3_value_type(argv[3]) == SQLITE_NULL)
            for (const auto& r : textRowsOrNone(conn.db(), "SELECT constraint_name FROM " + d + ".qz_constraints WHERE "
                                                "table_name = ?1 AND constraint_type = ?2 AND (?3 = '' OR column_key = ?3)",
                                                1, {table, text(argv[4]), text(argv[5])}))
                key = r[0];
        const Rows referring = textRowsOrNone(conn.db(), "SELECT DISTINCT table_name FROM " + d + ".qz_constraints "
                                              "WHERE constraint_type = 'R' AND r_constraint_name = ?1 AND r_owner = ?2 "
                                              "AND table_name <> ?3 ORDER BY 1", 1, {key, owner, table});
        for (const auto& r : referring)
            takeConstraints(conn.db(), dbName, owner, r[0], nullptr);
        sqlite3_result_null(ctx);
    } catch (const OraException& e) {
        const std::string m = e.error().text();
        sqlite3_result_error(ctx, m.c_str(), -1);
    }
}

// (condition, column, new name): a check's condition with each reference to the column (its
// name unquoted in any case, or quoted as it is, not after a ".") naming the new one, quoted;
// the rest as written. A text that does not read as SQL stays as it is.
void fnRenamedColumn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string condition = text(argv[0]), column = text(argv[1]), renamed = text(argv[2]);
    const sql::LexResult lex = sql::tokenize(condition);
    std::string out = condition;
    if (lex.errorCode == 0)
        for (size_t k = lex.tokens.size(); k-- > 0;) {
            const sql::Token& t = lex.tokens[k];
            const bool named = (t.kind == sql::Tok::Word && t.upper == column) || (t.kind == sql::Tok::QuotedIdent && t.value == column);
            const bool qualified = k > 0 && lex.tokens[k - 1].kind == sql::Tok::Op && lex.tokens[k - 1].upper == ".";
            if (named && !qualified && t.offset >= 0 && static_cast<size_t>(t.offset) + t.text.size() <= out.size())
                out.replace(static_cast<size_t>(t.offset), t.text.size(), sql::quoteIdent(renamed));
        }
    sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

} // namespace

std::string definitionWithoutConstraints(const std::string& ddl, const std::string& column, const std::string& type,
                                        const std::string& defaultClause)
{
    const ColumnChange change{column, type, defaultClause};
    std::set<std::string> replaceNull;
    bool understood = false;
    return withoutConstraints(ddl, replaceNull, understood, column.empty() ? nullptr : &change);
}

void registerTableRebuild(Connection& conn)
{
    // Direct only: the statements of ALTER TABLE call it, never a view or trigger.
    sqlite3_create_function(conn.db(), "qz_take_constraints", 3, SQLITE_UTF8 | SQLITE_DIRECTONLY, &conn, fnTake, nullptr,
                            nullptr);
    sqlite3_create_function(conn.db(), "qz_renamed_column", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                            nullptr, fnRenamedColumn, nullptr, nullptr);
    sqlite3_create_function(conn.db(), "qz_take_referring_constraints", 6, SQLITE_UTF8 | SQLITE_DIRECTONLY, &conn,
                            fnTakeReferring, nullptr, nullptr);
    sqlite3_create_function(conn.db(), "qz_change_column", 6, SQLITE_UTF8 | SQLITE_DIRECTONLY, &conn, fnTake, nullptr,
                            nullptr);
}

} // namespace qzdb
