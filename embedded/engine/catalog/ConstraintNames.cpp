/*
 * Turns the text of a SQLite constraint failure back into the OWNER.NAME under which the DDL
 * declared the rule. Both lookups walk the session's databases in the order schemas() gives, query
 * each one through first(), and stop at the first match, so main wins over an attached schema.
 * Unique keys are looked up in qz_constraints and then among the indexes in sqlite_master; checks
 * only in qz_constraints.
 */
#include "ConstraintNames.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace qzdb {

namespace {

// An identifier cannot be bound as a parameter, so schema names go into the SQL text; doubling the
// quotes keeps a name that contains one a single identifier.
std::string quoted(const std::string& s)
{
    std::string r = "\"";
    for (char c : s)
        r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

std::string upperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The schemas of the session, `main` first: (SQLite name, owner).
std::vector<std::pair<std::string, std::string>> schemas(sqlite3* db, std::string_view mainOwner)
{
    std::vector<std::pair<std::string, std::string>> out;
    // sqlite3_db_name returns null past the last database, which ends the loop.
    for (int i = 0; const char* n = sqlite3_db_name(db, i); ++i) {
        const std::string name = n;
        if (name != "temp")
            out.emplace_back(name, name == "main" ? upperAscii(std::string(mainOwner)) : name);
    }
    return out;
}

// The first column of the first row, or "" (also when the catalogue table is missing).
std::string first(sqlite3* db, const std::string& sql, const std::vector<std::string>& args)
{
    SqliteStatement st = SqliteStatement::prepare(db, sql);
    if (!st)
        return {};
    for (size_t i = 0; i < args.size(); ++i)
        st.bind(static_cast<int>(i + 1), args[i]);
    return st.step() == SQLITE_ROW ? st.text(0) : std::string();
}

} // namespace

std::string uniqueConstraintName(sqlite3* db, std::string_view columns, std::string_view schema)
{
    // "T.A, T.B": the table once, the columns in key order.
    std::string table, key;
    // "T.A, T.B" leaves table = T and key = A and B joined by the byte 0x1f. A part without a dot,
    // as SQLite reports for an index on expressions, gives no name.
    size_t start = 0;
    while (start < columns.size()) {
        size_t end = columns.find(", ", start);
        std::string_view part = columns.substr(start, end == std::string_view::npos ? columns.npos : end - start);
        size_t dot = part.find('.');
        if (dot == std::string_view::npos)
            return {};
        table = std::string(part.substr(0, dot));
        key += (key.empty() ? "" : "\x1f") + std::string(part.substr(dot + 1));
        if (end == std::string_view::npos)
            break;
        start = end + 2;
    }
    if (table.empty())
        return {};
    for (const auto& [name, owner] : schemas(db, schema)) {
        const std::string d = quoted(name);
        // 'P' sorts before 'U', so a primary key is named ahead of a unique constraint on the same
        // columns.
        std::string found = first(db, "SELECT constraint_name FROM " + d + ".qz_constraints WHERE table_name = ?1 AND "
                                      "constraint_type IN ('P', 'U') AND column_key = ?2 ORDER BY constraint_type",
                                  {table, key});
        // Indexes made by CREATE INDEX keep their SQL in sqlite_master; the automatic ones SQLite
        // makes for a constraint have NULL there and are skipped. char(31) is the separator used
        // in key, so the strings compare directly.
        if (found.empty())
            found = first(db, "SELECT m.name FROM " + d + ".sqlite_master m WHERE m.type = 'index' AND m.tbl_name = ?1 "
                              "AND m.sql IS NOT NULL AND (SELECT group_concat(name, char(31)) FROM pragma_index_info("
                              "m.name, ?3)) = ?2",
                          {table, key, name});
        if (!found.empty())
            return owner + "." + found;
    }
    return {};
}

std::string checkConstraintName(sqlite3* db, std::string_view what, std::string_view schema)
{
    const std::string text(what);
    for (const auto& [name, owner] : schemas(db, schema)) {
        // ?1 is bound once and serves as condition text, as the exact name and as the upper-cased
        // name.
        std::string found = first(db, "SELECT constraint_name FROM " + quoted(name) + ".qz_constraints WHERE "
                                      "constraint_type = 'C' AND (check_text = ?1 OR constraint_name IN (?1, upper(?1)))",
                                  {text});
        if (!found.empty())
            return owner + "." + found;
    }
    return {};
}

} // namespace qzdb
