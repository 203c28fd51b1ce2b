// Rowids of new rows that no other session was given: a session inserts into its own view of a
// table, which lacks the rows other sessions inserted and did not commit yet, so SQLite's
// choice (one above the largest rowid it sees) could give two sessions the same rowid. An
// INSERT names the rowid of each row instead, from qz_rowid, which takes it from the shared
// state of the database (in blocks, so that most rows need no write there).
#include "RowidAllocation.h"

#include "Catalog.h"
#include "Connection.h"
#include "OraError.h"
#include "OracleSql.h"
#include "OracleSqlLexer.h"
#include "SharedState.h"
#include "SqliteStatement.h"
#include "TranslationCache.h"

#include <sqlite3.h>

#include <cctype>
#include <map>

namespace qzdb {

namespace {

std::string text(sqlite3_value* v)
{
    const unsigned char* p = sqlite3_value_text(v);
    return p ? reinterpret_cast<const char*>(p) : "";
}

// qz_rowid('DB', 'TABLE')
void fnRowid(sqlite3_context* c, int, sqlite3_value** argv)
{
    Connection& conn = *static_cast<Connection*>(sqlite3_user_data(c));
    const std::string db = text(argv[0]), table = text(argv[1]);
    try {
        // The table's largest rowid is read once in SQLite's transaction; the rows inserted
        // since keep it (Connection::setLargestRowid), so that the other rows of a load need not
        // read it again.
        int64_t largest = 0;
        if (const std::optional<int64_t> known = conn.knownLargestRowid(db, table)) {
            largest = *known;
        } else {
            // (kept by the session, which finalizes it before it closes: one kept in the
            // function's state would keep the connection from closing)
            Connection::TrustedScope trust(conn);
            SqliteStatement& q = conn.translations().kept(
                conn.db(), "SELECT max(rowid) FROM " + sql::quoteIdent(db) + "." + sql::quoteIdent(table));
            largest = q.row() ? q.int64(0) : 0;
            sqlite3_reset(q.get());
            if (!sqlite3_get_autocommit(conn.db()))
                conn.setLargestRowid(db, table, largest);
        }
        sqlite3_result_int64(c, conn.shared().newRowid(conn.schemaOf(db), table, largest));
    } catch (const OraException& e) {
        const std::string m = e.error().text();
        sqlite3_result_error(c, m.c_str(), -1);
    }
}

// The tokens of SQLite text the rewrite needs: words, quoted names, strings, single characters.
struct Token {
    size_t begin, end;
    char kind; // 'w' word, 'q' quoted name, 's' string, 'p' punctuation
    std::string value;
};

std::vector<Token> tokens(const std::string& s)
{
    std::vector<Token> out;
    for (size_t i = 0; i < s.size();) {
        const char ch = s[i];
        if (std::isspace(static_cast<unsigned char>(ch))) {
            ++i;
            continue;
        }
        if (ch == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n')
                ++i;
            continue;
        }
        if (ch == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t e = s.find("*/", i + 2);
            i = e == std::string::npos ? s.size() : e + 2;
            continue;
        }
        Token t{i, i, 'p', {}};
        if (ch == '"' || ch == '\'' || ch == '`' || ch == '[') {
            const char close = ch == '[' ? ']' : ch;
            size_t e = i + 1;
            std::string v;
            for (; e < s.size(); ++e) {
                if (s[e] == close) {
                    if (close != ']' && e + 1 < s.size() && s[e + 1] == close) {
                        v += close;
                        ++e;
                        continue;
                    }
                    break;
                }
                v += s[e];
            }
            t.end = std::min(e + 1, s.size());
            t.kind = ch == '\'' ? 's' : 'q';
            t.value = v;
        } else if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$' ||
                   static_cast<unsigned char>(ch) >= 0x80) {
            size_t e = i;
            while (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || s[e] == '_' || s[e] == '$' ||
                                    s[e] == '#' || static_cast<unsigned char>(s[e]) >= 0x80))
                ++e;
            t.end = e;
            t.kind = 'w';
            t.value = upperAscii(s.substr(i, e - i));
        } else {
            t.end = i + 1;
            t.value = std::string(1, ch);
        }
        i = t.end;
        out.push_back(std::move(t));
    }
    return out;
}

bool isWord(const std::vector<Token>& t, size_t i, const char* w)
{
    return i < t.size() && t[i].kind == 'w' && t[i].value == w;
}
bool isPunct(const std::vector<Token>& t, size_t i, char c)
{
    return i < t.size() && t[i].kind == 'p' && t[i].value[0] == c;
}

// The SQLite database holding a table of that name, as SQLite's search order finds it.
std::string databaseOf(sqlite3* db, const std::string& table)
{
    SqliteStatement list = SqliteStatement::prepare(db, "SELECT name FROM pragma_database_list ORDER BY seq = 1 DESC, seq");
    std::vector<std::string> dbs;
    while (list && list.step() == SQLITE_ROW)
        dbs.push_back(list.text(0));
    for (const std::string& d : dbs) {
        SqliteStatement st = SqliteStatement::prepare(
            db, "SELECT 1 FROM " + sql::quoteIdent(d) + ".sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE");
        if (st && st.bind(1, table).step() == SQLITE_ROW)
            return d;
    }
    return {};
}

// The database of an INSERT's target and its columns, quoted, when its rows get their rowids
// from qz_rowid; empty when they keep SQLite's own (no such table, the session's own, WITHOUT
// ROWID, an INTEGER PRIMARY KEY).
std::vector<std::string> targetFacts(Connection& conn, std::string db, const std::string& table)
{
    Connection::TrustedScope trust(conn);
    sqlite3* h = conn.db();
    if (db.empty())
        db = databaseOf(h, table);
    if (db.empty() || db == "temp")
        return {}; // no such table (SQLite says so), or a table of the session's own
    {
        SqliteStatement st = SqliteStatement::prepare(
            h, "SELECT type, sql FROM " + sql::quoteIdent(db) + ".sqlite_master WHERE name = ?1 COLLATE NOCASE");
        if (!st || st.bind(1, table).step() != SQLITE_ROW || st.text(0) != "table" ||
            upperAscii(st.text(1)).find("WITHOUT ROWID") != std::string::npos)
            return {};
    }
    // a column that is the rowid: its values are the rows' own
    std::vector<std::string> columns{std::string()};
    {
        SqliteStatement st = SqliteStatement::prepare(
            h, "SELECT name, upper(type), pk FROM pragma_table_xinfo(?1, ?2) WHERE hidden = 0 ORDER BY cid");
        if (!st)
            return {};
        st.bind(1, table).bind(2, db);
        int keys = 0;
        bool integerKey = false;
        while (st.step() == SQLITE_ROW) {
            columns.push_back(sql::quoteIdent(st.text(0)));
            if (st.integer(2) > 0) {
                ++keys;
                integerKey = st.text(1) == "INTEGER";
            }
        }
        if (columns.size() < 2 || (keys == 1 && integerKey))
            return {};
    }
    columns[0] = db;
    return columns;
}

} // namespace

void registerRowidFunction(Connection& conn)
{
    sqlite3_create_function_v2(conn.db(), "qz_rowid", 2, SQLITE_UTF8, &conn, fnRowid, nullptr, nullptr, nullptr);
}

std::string withNewRowids(Connection& conn, const std::string& text)
{
    const std::vector<Token> t = tokens(text);
    size_t i = 0;
    if (!isWord(t, i++, "INSERT"))
        return text;
    if (isWord(t, i, "OR"))
        return text; // OR REPLACE and the like are the engine's own
    if (!isWord(t, i++, "INTO"))
        return text;
    // the target: [db.]table
    if (i >= t.size() || (t[i].kind != 'w' && t[i].kind != 'q'))
        return text;
    const size_t targetBegin = t[i].begin;
    std::string db, table = t[i].kind == 'q' ? t[i].value : text.substr(t[i].begin, t[i].end - t[i].begin);
    ++i;
    if (isPunct(t, i, '.') && i + 1 < t.size() && (t[i + 1].kind == 'w' || t[i + 1].kind == 'q')) {
        db = table;
        table = t[i + 1].kind == 'q' ? t[i + 1].value : text.substr(t[i + 1].begin, t[i + 1].end - t[i + 1].begin);
        i += 2;
    }
    const size_t targetEnd = t[i - 1].end;
    if (table.rfind("qz_", 0) == 0 || table.rfind("sqlite_", 0) == 0)
        return text;

    // The target's database and columns, read once while the catalogue stays as it is: an
    // empty entry is a target whose rows keep SQLite's rowids.
    std::vector<std::string>& facts = conn.translations().catalogueFacts(conn)[db + '\0' + table];
    if (facts.empty()) {
        facts = targetFacts(conn, db, table);
        if (facts.empty())
            facts.push_back(std::string());
    }
    if (facts.size() < 2)
        return text;
    db = facts[0];
    const std::vector<std::string> columns(facts.begin() + 1, facts.end());
    std::string list;
    size_t sourceBegin = i < t.size() ? t[i].begin : text.size();
    if (isPunct(t, i, '(') && !isWord(t, i + 1, "SELECT") && !isWord(t, i + 1, "WITH")) {
        int depth = 0;
        size_t k = i;
        for (; k < t.size(); ++k) {
            if (isPunct(t, k, '('))
                ++depth;
            else if (isPunct(t, k, ')') && --depth == 0)
                break;
        }
        if (k >= t.size())
            return text;
        for (size_t c = i + 1; c < k; ++c)
            if (t[c].kind == 'w' && t[c].value == "ROWID")
                return text;
        list = text.substr(t[i].begin + 1, t[k].begin - t[i].begin - 1);
        i = k + 1;
        sourceBegin = i < t.size() ? t[i].begin : text.size();
    } else {
        for (const std::string& c : columns)
            list += (list.empty() ? "" : ", ") + c;
    }
    // the source, up to RETURNING
    size_t sourceEnd = text.size();
    int depth = 0;
    for (size_t k = i; k < t.size(); ++k) {
        if (isPunct(t, k, '('))
            ++depth;
        else if (isPunct(t, k, ')'))
            --depth;
        else if (depth == 0 && isWord(t, k, "RETURNING")) {
            sourceEnd = t[k].begin;
            break;
        }
    }
    const std::string target = text.substr(targetBegin, targetEnd - targetBegin);
    const std::string rowid = "qz_rowid(" + sql::quoteString(db) + ", " + sql::quoteString(table) + ")";
    const std::string rest = text.substr(sourceEnd);
    if (isWord(t, i, "DEFAULT") && isWord(t, i + 1, "VALUES"))
        return "INSERT INTO " + target + " (rowid) VALUES (" + rowid + ")" + (rest.empty() ? "" : " " + rest);
    if (!(isWord(t, i, "VALUES") || isWord(t, i, "SELECT") || isWord(t, i, "WITH") || isPunct(t, i, '(')))
        return text;
    // One row of VALUES stays one: SQLite copies the rows of an INSERT from a query into a
    // temporary table first when the target has triggers (as every table with typed columns
    // has), which costs a row inserted alone more than the row itself.
    if (isWord(t, i, "VALUES") && isPunct(t, i + 1, '(')) {
        int open = 0;
        size_t k = i + 1;
        for (; k < t.size(); ++k) {
            if (isPunct(t, k, '('))
                ++open;
            else if (isPunct(t, k, ')') && --open == 0)
                break;
        }
        const bool oneRow = k < t.size() && k > i + 2 && (k + 1 >= t.size() || t[k + 1].begin >= sourceEnd);
        if (oneRow)
            return "INSERT INTO " + target + " (rowid, " + list + ") VALUES (" + rowid + ", " +
                   text.substr(t[i + 1].begin + 1, t[k].begin - t[i + 1].begin - 1) + ")" +
                   (rest.empty() ? "" : " " + rest);
    }
    std::string source = text.substr(sourceBegin, sourceEnd - sourceBegin);
    while (!source.empty() && std::isspace(static_cast<unsigned char>(source.back())))
        source.pop_back();
    return "INSERT INTO " + target + " (rowid, " + list + ") SELECT " + rowid + ", * FROM (" + source + ")" +
           (rest.empty() ? "" : " " + rest);
}

} // namespace qzdb
