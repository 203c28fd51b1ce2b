// Forms of exported DDL beyond tables, views and indexes: a materialized view is a table
// filled by its query when made (CREATE MATERIALIZED VIEW ... AS query) and again by
// DBMS_MVIEW.REFRESH, its query and refresh options kept in qz_mviews; database links and
// external tables are not served and say so.

#include "OracleSqlInternal.h"

namespace qzdb {
namespace dialect {

namespace {

void findLink(const Seq& s, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].group) {
            findLink(s[i].kids, depth + 1);
            continue;
        }
        if (isOp(s[i], "@") && i > 0 && isName(s[i - 1]) && i + 1 < s.size() && isName(s[i + 1]))
            throw Failure{3001, s[i].tok.offset, {}, "database links"};
    }
}

} // namespace

// name@link anywhere but in CREATE SYNONYM (which keeps the link, as Oracle does, unused).
void refuseDatabaseLinks(const Seq& s)
{
    if (isWordAt(s, 0, "CREATE")) {
        for (size_t i = 1; i < s.size() && i < 6; ++i)
            if (isWord(s[i], "SYNONYM"))
                return;
        for (size_t i = 1; i + 1 < s.size(); ++i)
            if (isWord(s[i], "ORGANIZATION") && isWord(s[i + 1], "EXTERNAL"))
                throw Failure{3001, s[i].tok.offset, {}, "ORGANIZATION EXTERNAL"};
    }
    findLink(s, 0);
}

void Translator::createMaterializedView(size_t i)
{
    const size_t nameAt = i;
    std::string schema, name;
    if (!ownName(i, schema, name))
        throw Failure{903, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    const size_t nameEnd = i;
    // BUILD, REFRESH, QUERY REWRITE, storage: up to AS and the query
    size_t as = i;
    while (as < s.size() && !(isWord(s[as], "AS") && (isWordAt(s, as + 1, "SELECT") || isWordAt(s, as + 1, "WITH")
                                                      || (as + 1 < s.size() && s[as + 1].group))))
        ++as;
    if (as == s.size())
        throw Failure{905, s.back().tok.offset};
    // how it is refreshed, as the dictionary shows it; what would leave its rows other than
    // its query's without saying so is refused
    std::string method = "FORCE", mode = "DEMAND", build = "IMMEDIATE";
    for (size_t k = i; k < as; ++k) {
        if (isWord(s[k], "PREBUILT"))
            throw Failure{3001, s[k].tok.offset, {}, "ON PREBUILT TABLE"};
        if (isWord(s[k], "BUILD") && isWordAt(s, k + 1, "DEFERRED"))
            throw Failure{3001, s[k].tok.offset, {}, "BUILD DEFERRED"};
        if (isWord(s[k], "NEVER") && isWordAt(s, k + 1, "REFRESH"))
            method = mode = "NEVER";
        if (!isWord(s[k], "REFRESH"))
            continue;
        for (size_t r = k + 1; r < as; ++r) {
            if (isWord(s[r], "FAST"))
                throw Failure{3001, s[r].tok.offset, {}, "REFRESH FAST (materialized view logs)"};
            if (isWord(s[r], "COMPLETE") || isWord(s[r], "FORCE"))
                method = s[r].tok.upper;
            else if (isWord(s[r], "ON") && isWordAt(s, r + 1, "COMMIT"))
                throw Failure{3001, s[r].tok.offset, {}, "REFRESH ON COMMIT"};
            else if (isWord(s[r], "ON") && isWordAt(s, r + 1, "DEMAND"))
                ++r;
            else if (isWord(s[r], "ON") && isWordAt(s, r + 1, "STATEMENT"))
                throw Failure{3001, s[r].tok.offset, {}, "REFRESH ON STATEMENT"};
            else if (isWord(s[r], "START") || isWord(s[r], "NEXT"))
                throw Failure{3001, s[r].tok.offset, {}, "a materialized view refreshed by a schedule"};
            else
                break;
        }
    }
    const std::string query = writtenText(Seq(s.begin() + static_cast<long>(as) + 1, s.end()));
    Seq table{s[0], word("TABLE")};
    table.insert(table.end(), s.begin() + static_cast<long>(nameAt), s.begin() + static_cast<long>(nameEnd));
    if (i < as && s[i].group)
        table.push_back(s[i]); // column aliases
    table.insert(table.end(), s.begin() + static_cast<long>(as), s.end());
    s = table;
    createTable(2, false);
    tr.prelude.push_back("INSERT OR REPLACE INTO " + db(schema) + "qz_mviews(table_name, query, refresh_method, refresh_mode, "
                         "build_mode, last_refresh_type, last_refresh_date) VALUES (" + sql::quoteString(name) + ", "
                         + sql::quoteString(query) + ", '" + method + "', '" + mode + "', '" + build + "', 'COMPLETE', "
                         "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))");
}

// CREATE GLOBAL TEMPORARY TABLE: SQLite's temporary table is the session's own, rows and
// definition; the definition is kept in the schema (qz_temp_tables) and made again in each
// session that logs on (TemporaryTables.h). ON COMMIT DELETE ROWS (the default) or PRESERVE
// ROWS follows the column list.
void Translator::keepTemporaryTable(const std::string& schema, const std::string& table, size_t after)
{
    if (!schema.empty())
        throw Failure{3001, s[0].tok.offset, {}, "a temporary table of another schema"};
    std::string onCommit = "DELETE";
    for (size_t k = after; k + 3 < s.size() + 1 && k + 2 < s.size(); ++k)
        if (isWord(s[k], "ON") && isWordAt(s, k + 1, "COMMIT") && (isWordAt(s, k + 2, "DELETE") || isWordAt(s, k + 2, "PRESERVE")))
            onCommit = s[k + 2].tok.upper;
    const std::string d = db(schema), t = sql::quoteString(table);
    tr.prelude.push_back("SELECT ora_raise(955) WHERE EXISTS (SELECT 1 FROM " + d + "sqlite_master WHERE name = " + t
                         + ") OR EXISTS (SELECT 1 FROM " + d + "qz_temp_tables WHERE table_name = " + t + ")");
    tr.prelude.push_back("INSERT INTO " + d + "qz_temp_tables(table_name, on_commit, ddl) VALUES (" + t + ", '" + onCommit
                         + "', " + sql::quoteString(tr.sql) + ")");
}

} // namespace dialect
} // namespace qzdb
