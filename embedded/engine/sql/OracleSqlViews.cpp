// What CREATE VIEW records so that DML through the view can act on its table: the view's
// clause (WITH READ ONLY, WITH CHECK OPTION), whether Oracle lets DML through it at all (one
// table, no DISTINCT, GROUP BY, aggregate, set operator, CONNECT BY or ROWNUM), the table,
// which view column is which table column (or an expression), and the view's query with the
// rowid of each row, by which the DML finds the table rows the view's rows are.

#include "OracleSqlInternal.h"

namespace qzdb {
namespace dialect {

namespace {

bool mentionsAny(const Seq& s, int depth)
{
    static const char* const kWords[] = {"ROWNUM", "OVER", "PRIOR", "LEVEL"};
    static const char* const kAggregates[] = {"COUNT", "SUM", "AVG", "MIN", "MAX", "LISTAGG", "STDDEV", "VARIANCE",
                                              "MEDIAN", "COLLECT", "XMLAGG", "PERCENTILE_CONT", "PERCENTILE_DISC"};
    if (depth > kMaxDepth)
        return true;
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (n.group) {
            // a subquery's own aggregates and ROWNUM are its own: they leave the view's rows alone
            if (!isWordAt(n.kids, 0, "SELECT") && !isWordAt(n.kids, 0, "WITH") && mentionsAny(n.kids, depth + 1))
                return true;
            continue;
        }
        for (const char* w : kWords)
            if (isWord(n, w))
                return true;
        if (i + 1 < s.size() && s[i + 1].group)
            for (const char* w : kAggregates)
                if (isWord(n, w))
                    return true;
    }
    return false;
}

} // namespace

std::vector<std::string> viewDmlRecord(const Seq& q, char clause, const std::string& dbPrefix, const std::string& view,
                                       const std::vector<std::string>& columnNames, const TranslateContext& ctx)
{
    // the catalogue row: VIEW_NAME, CLAUSE (R, C or ''), UPDATABLE (Y/N), TABLE_NAME, COLUMNS
    // ("view column" US "table column" RS ..., the table column empty for an expression), KEYED,
    // QUALIFIER (the name the query knows the table by) and CONDITION (its WHERE, as written)
    std::string table, columns, keyed, qualifierText, condition;
    bool updatable = false;
    [&] {
        if (q.empty() || !isWord(q[0], "SELECT") || isWordAt(q, 1, "DISTINCT") || isWordAt(q, 1, "UNIQUE"))
            return;
        size_t from = 1, where = std::string::npos;
        for (; from < q.size() && !isWord(q[from], "FROM"); ++from) {
        }
        if (from >= q.size())
            return;
        size_t end = q.size();
        for (size_t k = from + 1; k < q.size(); ++k) {
            const Node& n = q[k];
            for (const char* w : {"GROUP", "HAVING", "CONNECT", "START", "UNION", "INTERSECT", "MINUS", "EXCEPT",
                                  "MODEL", "PIVOT", "UNPIVOT", "JOIN", "MATCH_RECOGNIZE", "FETCH", "OFFSET"})
                if (isWord(n, w))
                    return;
            if (isWord(n, "WHERE") && where == std::string::npos)
                where = k;
            if (isWord(n, "ORDER") && end == q.size())
                end = k;
        }
        if (mentionsAny(q, 0))
            return;
        // FROM [schema.]table [alias]
        const size_t fromEnd = where != std::string::npos ? where : end;
        size_t i = from + 1;
        std::string tschema, tname;
        if (!qualifiedName(q, i, tschema, tname))
            return;
        const size_t nameEnd = i;
        std::string alias;
        if (i < fromEnd && isName(q[i]) && !isReserved(q[i]))
            alias = q[i++].tok.text;
        if (i != fromEnd)
            return;
        const std::vector<std::pair<std::string, std::string>> base =
            ctx.tableColumns ? ctx.tableColumns(tschema, tname) : std::vector<std::pair<std::string, std::string>>{};
        // without a catalogue (the translation alone) a plain name is taken for a column
        if (base.empty() && ctx.tableColumns)
            return;
        const std::string qualifier = alias.empty() ? writtenText(Seq(q.begin() + from + 1, q.begin() + nameEnd)) : alias;
        std::vector<std::pair<std::string, std::string>> cols; // view column, table column ("" expression)
        std::vector<std::string> exprs;
        for (const Seq& item : splitCommas(Seq(q.begin() + 1, q.begin() + from))) {
            if (item.empty())
                return;
            const bool star = (item.size() == 1 && isOp(item[0], "*"))
                || (item.size() == 3 && isName(item[0]) && isOp(item[1], ".") && isOp(item[2], "*"));
            if (star && base.empty())
                return;
            if (star) {
                for (const auto& [c, type] : base) {
                    cols.emplace_back(c, c);
                    exprs.push_back(qualifier + "." + sql::quoteIdent(c));
                }
                continue;
            }
            // the item's own name: AS alias, a trailing alias, or the column's name
            Seq e = item;
            std::string name;
            if (e.size() >= 2 && isName(e.back())) {
                const bool as = isWord(e[e.size() - 2], "AS");
                if (as || (!isOp(e[e.size() - 2], ".") && !isReserved(e.back()))) {
                    name = nameOf(e.back());
                    e.erase(e.end() - (as ? 2 : 1), e.end());
                }
            }
            std::string column;
            if (e.size() == 1 && isName(e[0]) && !isReserved(e[0]))
                column = nameOf(e[0]);
            else if (e.size() == 3 && isName(e[0]) && isOp(e[1], ".") && isName(e[2]) && !isReserved(e[2]))
                column = nameOf(e[2]);
            bool known = false;
            for (const auto& [c, type] : base)
                known = known || c == column;
            if (!known && ctx.tableColumns)
                column.clear();
            if (name.empty())
                name = column;
            cols.emplace_back(name, column);
            exprs.push_back(writtenText(e));
        }
        if (!columnNames.empty()) {
            if (columnNames.size() != cols.size())
                return;
            for (size_t k = 0; k < cols.size(); ++k)
                cols[k].first = columnNames[k];
        }
        table = tname;
        if (!tschema.empty())
            table = tschema + "." + tname; // read back by the DML's rewriting as written
        keyed = "SELECT " + qualifier + ".ROWID AS QZ_RID";
        for (size_t k = 0; k < cols.size(); ++k) {
            keyed += ", " + exprs[k] + (cols[k].first.empty() ? std::string() : " AS " + sql::quoteIdent(cols[k].first));
            columns += cols[k].first + '\x1f' + cols[k].second + '\x1e';
        }
        keyed += " FROM " + writtenText(Seq(q.begin() + from + 1, q.begin() + fromEnd));
        if (where != std::string::npos) {
            condition = writtenText(Seq(q.begin() + where + 1, q.begin() + end));
            keyed += " WHERE " + condition;
        }
        qualifierText = qualifier;
        updatable = true;
    }();
    const std::string cat = dbPrefix + "qz_view_dml";
    return {"CREATE TABLE IF NOT EXISTS " + cat
                + "(view_name TEXT PRIMARY KEY, clause TEXT, updatable TEXT, table_name TEXT, columns TEXT, keyed TEXT, "
                   "qualifier TEXT, condition TEXT)",
            "INSERT OR REPLACE INTO " + cat + " VALUES (" + sql::quoteString(view) + ", "
                + sql::quoteString(std::string(clause ? 1 : 0, clause)) + ", " + (updatable ? "'Y'" : "'N'") + ", "
                + sql::quoteString(table) + ", " + sql::quoteString(columns) + ", " + sql::quoteString(keyed) + ", "
                + sql::quoteString(qualifierText) + ", " + sql::quoteString(condition) + ")"};
}

} // namespace dialect
} // namespace qzdb
