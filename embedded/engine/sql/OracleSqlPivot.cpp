// PIVOT and UNPIVOT as the queries they stand for (SQL Language Reference, SELECT,
// pivot_clause and unpivot_clause), rewritten before the other passes so that what they make
// is translated as any query is:
//
//   src PIVOT (agg(e) [AS a], ... FOR c IN (v [AS x], ...))
//     -> (SELECT <the other columns of src>, agg(CASE WHEN c = v THEN e END) AS "X_A", ...
//         FROM src GROUP BY <the other columns>)
//   src UNPIVOT [EXCLUDE | INCLUDE NULLS] (val FOR name IN (c1 [AS 'x'], ...))
//     -> (SELECT <the other columns>, 'x' AS name, c1 AS val FROM src WHERE c1 IS NOT NULL
//         UNION ALL ...)
//
// The columns of src are the select list of a subquery or the catalogue's columns of a table.
// A pivot column is named by the value's alias (else the value's text as written, a string
// with its quotes), followed by "_" and the aggregate's alias when it has one; an unpivoted
// row's name column holds the alias or the column's name.

#include "OracleSqlInternal.h"

#include <algorithm>
#include <optional>

namespace qzdb {
namespace dialect {

namespace {

Node quoted(const std::string& name)
{
    Node n;
    n.tok.offset = -1;
    n.tok.kind = Tok::QuotedIdent;
    n.tok.value = name;
    n.tok.text = sql::quoteIdent(name);
    return n;
}

[[noreturn]] void unserved(const Node& at, const char* what) { throw Failure{3001, at.tok.offset, {}, what}; }

// The columns of a FROM item: a subquery's select-list names (those of its one FROM item for
// SELECT *), or a table's columns.
std::vector<std::string> sourceColumns(const Seq& src, const TranslateContext& ctx, int depth = 0)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    if (src.size() == 1 && src[0].group) {
        const Seq& q = src[0].kids;
        std::vector<std::string> names = selectListNames(q);
        if (names.size() == 1 && names[0] == "*" && q.size() >= 4 && isWord(q[0], "SELECT") && isOp(q[1], "*")
            && isWord(q[2], "FROM")) {
            size_t e = 3;
            while (e < q.size() && !isWord(q[e], "WHERE") && !isWord(q[e], "ORDER"))
                ++e;
            Seq item(q.begin() + 3, q.begin() + static_cast<long>(e));
            if (item.size() == 2 && isName(item[1]) && !isReserved(item[1]))
                item.pop_back();
            return sourceColumns(item, ctx, depth + 1);
        }
        if (names.empty() || std::find(names.begin(), names.end(), "*") != names.end())
            unserved(src[0], "PIVOT or UNPIVOT over a query whose select list has *");
        return names;
    }
    std::string schema, name;
    size_t i = 0;
    if (!qualifiedName(src, i, schema, name) || i != src.size())
        unserved(src[0], "PIVOT or UNPIVOT over this FROM item");
    std::vector<std::string> names;
    if (ctx.tableColumns)
        for (const auto& c : ctx.tableColumns(schema, name))
            names.push_back(c.first);
    if (names.empty())
        throw Failure{942, src[0].tok.offset};
    return names;
}

// The names a part of the statement refers to, upper-cased unless quoted.
void namesIn(const Seq& s, std::vector<std::string>& out)
{
    for (const Node& n : s) {
        if (n.group)
            namesIn(n.kids, out);
        else if (isName(n))
            out.push_back(nameOf(n));
    }
}

bool among(const std::vector<std::string>& names, const std::string& n)
{
    return std::find(names.begin(), names.end(), n) != names.end();
}

// "[AS] alias" at the end of an item: the alias (upper-cased unless quoted; a string's text
// for UNPIVOT's AS 'x'), and the item without it.
Seq withoutAlias(const Seq& item, Node* alias)
{
    Seq v = item;
    if (v.size() >= 2 && isWord(v[v.size() - 2], "AS")) {
        *alias = v.back();
        v.resize(v.size() - 2);
    } else if (v.size() >= 2 && isName(v.back()) && !isReserved(v.back()) && !isOp(v[v.size() - 2], ".")) {
        *alias = v.back();
        v.pop_back();
    }
    return v;
}

// The FOR columns: "c" or "(c1, c2)".
std::vector<Seq> forColumns(const Seq& s, size_t& i)
{
    std::vector<Seq> cols;
    if (i < s.size() && s[i].group)
        cols = splitCommas(s[i++].kids);
    else if (i < s.size() && isName(s[i]))
        cols.push_back({s[i++]});
    for (const Seq& c : cols)
        if (c.size() != 1 || !isName(c[0]))
            throw Failure{904, s[i - 1].tok.offset};
    return cols;
}

Seq equalities(const std::vector<Seq>& cols, const std::vector<Seq>& values)
{
    Seq cond;
    for (size_t k = 0; k < cols.size(); ++k) {
        if (k)
            cond.push_back(word("AND"));
        cond.insert(cond.end(), cols[k].begin(), cols[k].end());
        cond.push_back(op("="));
        cond.push_back(group(values[k]));
    }
    return cond;
}

// The text of a pivot value for its column's name: a string with its quotes, else as written.
std::string valueText(const Seq& v)
{
    std::string out;
    for (const Node& n : v) {
        if (n.group)
            return writtenText(v);
        out += n.tok.kind == Tok::String ? "'" + n.tok.value + "'" : n.tok.kind == Tok::Word ? n.tok.upper : n.tok.text;
    }
    return out;
}

std::string aliasName(const Node& a) { return a.tok.kind == Tok::String ? a.tok.value : nameOf(a); }

Seq pivot(const Seq& src, const Seq& item, const Node& clause, const TranslateContext& ctx)
{
    const Seq& p = clause.kids;
    size_t forAt = 0;
    while (forAt < p.size() && !isWord(p[forAt], "FOR"))
        ++forAt;
    if (forAt == 0 || forAt >= p.size())
        throw Failure{56902, clause.tok.offset, "expect aggregate function inside pivot operation"};
    size_t i = forAt + 1;
    const std::vector<Seq> cols = forColumns(p, i);
    if (cols.empty() || !isWordAt(p, i, "IN") || i + 1 >= p.size() || !p[i + 1].group || i + 2 != p.size())
        throw Failure{906, p[forAt].tok.offset};
    const Node& in = p[i + 1];
    if (!in.kids.empty() && (isWord(in.kids[0], "SELECT") || isWord(in.kids[0], "ANY") || isWord(in.kids[0], "WITH")))
        unserved(in.kids[0], "PIVOT XML");

    struct Aggregate {
        Seq call; // name and argument group, and what follows (WITHIN GROUP ...)
        std::string alias;
    };
    std::vector<Aggregate> aggs;
    std::vector<std::string> used;
    for (const Seq& item : splitCommas(Seq(p.begin(), p.begin() + static_cast<long>(forAt)))) {
        Node alias;
        Seq call = withoutAlias(item, &alias);
        if (call.size() < 2 || !isName(call[0]) || !call[1].group)
            throw Failure{56902, item.empty() ? clause.tok.offset : item[0].tok.offset,
                "expect aggregate function inside pivot operation"};
        namesIn(Seq(call.begin() + 1, call.end()), used);
        aggs.push_back({call, alias.tok.kind == Tok::End ? std::string() : aliasName(alias)});
    }
    for (const Seq& c : cols)
        used.push_back(nameOf(c[0]));

    Seq list;
    std::vector<std::string> keys;
    for (const std::string& c : sourceColumns(item, ctx))
        if (!among(used, c) && !among(keys, c)) {
            keys.push_back(c);
            if (!list.empty())
                list.push_back(op(","));
            list.push_back(quoted(c));
        }
    std::vector<std::string> names;
    for (const Seq& item : splitCommas(in.kids)) {
        Node alias;
        const Seq v = withoutAlias(item, &alias);
        if (v.empty())
            throw Failure{936, in.tok.offset};
        std::vector<Seq> values = v.size() == 1 && v[0].group ? splitCommas(v[0].kids) : std::vector<Seq>{v};
        if (values.size() != cols.size())
            throw Failure{cols.size() > values.size() ? 947 : 913, v[0].tok.offset};
        std::string valueName;
        if (alias.tok.kind != Tok::End) {
            valueName = aliasName(alias);
        } else {
            for (size_t k = 0; k < values.size(); ++k)
                valueName += (k ? "_" : "") + valueText(values[k]);
        }
        const Seq cond = equalities(cols, values);
        for (const Aggregate& a : aggs) {
            const Node& args = a.call[1];
            Seq inner = args.kids;
            Seq head;
            while (!inner.empty()
                && (isWord(inner[0], "DISTINCT") || isWord(inner[0], "ALL") || isWord(inner[0], "UNIQUE"))) {
                head.push_back(inner[0]);
                inner.erase(inner.begin());
            }
            std::vector<Seq> parts = splitCommas(inner);
            if (parts.empty())
                parts.emplace_back();
            Seq first = parts[0];
            if (first.size() == 1 && isOp(first[0], "*"))
                first = {num("1")};
            Seq wrapped{word("CASE"), word("WHEN")};
            wrapped.insert(wrapped.end(), cond.begin(), cond.end());
            wrapped.push_back(word("THEN"));
            wrapped.push_back(group(first));
            wrapped.push_back(word("END"));
            parts[0] = head;
            parts[0].insert(parts[0].end(), wrapped.begin(), wrapped.end());
            Seq call = a.call;
            call[1].kids = joinCommas(parts);
            const std::string name = a.alias.empty() ? valueName : valueName + "_" + a.alias;
            if (among(names, name) || among(keys, name))
                throw Failure{918, in.tok.offset};
            names.push_back(name);
            if (!list.empty())
                list.push_back(op(","));
            list.insert(list.end(), call.begin(), call.end());
            list.push_back(word("AS"));
            list.push_back(quoted(name));
        }
    }
    Seq q{word("SELECT")};
    q.insert(q.end(), list.begin(), list.end());
    q.push_back(word("FROM"));
    q.insert(q.end(), src.begin(), src.end());
    if (!keys.empty()) {
        q.push_back(word("GROUP"));
        q.push_back(word("BY"));
        for (size_t k = 0; k < keys.size(); ++k) {
            if (k)
                q.push_back(op(","));
            q.push_back(quoted(keys[k]));
        }
    }
    return {group(q)};
}

Seq unpivot(const Seq& src, const Seq& item, const Node& clause, bool includeNulls, const TranslateContext& ctx)
{
    const Seq& p = clause.kids;
    size_t i = 0;
    const std::vector<Seq> valueCols = forColumns(p, i);
    if (valueCols.empty() || !isWordAt(p, i, "FOR"))
        throw Failure{905, clause.tok.offset};
    ++i;
    const std::vector<Seq> nameCols = forColumns(p, i);
    if (nameCols.empty() || !isWordAt(p, i, "IN") || i + 1 >= p.size() || !p[i + 1].group || i + 2 != p.size())
        throw Failure{906, clause.tok.offset};
    const Node& in = p[i + 1];

    struct Branch {
        std::vector<Seq> cols;
        std::vector<Seq> names; // the literals of the name columns
    };
    std::vector<Branch> branches;
    std::vector<std::string> used;
    for (const Seq& item : splitCommas(in.kids)) {
        Branch b;
        Seq v = item;
        std::vector<Seq> aliases;
        for (size_t k = 0; k < v.size(); ++k)
            if (isWord(v[k], "AS")) {
                if (k + 1 < v.size() && v[k + 1].group)
                    aliases = splitCommas(v[k + 1].kids);
                else
                    aliases.push_back(Seq(v.begin() + static_cast<long>(k) + 1, v.end()));
                v.resize(k);
                break;
            }
        b.cols = v.size() == 1 && v[0].group ? splitCommas(v[0].kids) : std::vector<Seq>{v};
        if (b.cols.size() != valueCols.size())
            throw Failure{
                b.cols.size() < valueCols.size() ? 947 : 913, item.empty() ? in.tok.offset : item[0].tok.offset};
        for (const Seq& c : b.cols) {
            if (c.size() != 1 || !isName(c[0]))
                throw Failure{904, c.empty() ? in.tok.offset : c[0].tok.offset};
            used.push_back(nameOf(c[0]));
        }
        if (aliases.empty()) {
            std::string joined;
            for (size_t k = 0; k < b.cols.size(); ++k)
                joined += (k ? "_" : "") + nameOf(b.cols[k][0]);
            for (size_t k = 0; k < nameCols.size(); ++k)
                b.names.push_back({str(joined)});
        } else {
            if (aliases.size() != nameCols.size())
                throw Failure{aliases.size() < nameCols.size() ? 947 : 913, in.tok.offset};
            b.names = aliases;
        }
        branches.push_back(std::move(b));
    }
    if (branches.empty())
        throw Failure{936, in.tok.offset};
    Seq keysList;
    for (const std::string& c : sourceColumns(item, ctx))
        if (!among(used, c)) {
            keysList.push_back(quoted(c));
            keysList.push_back(op(","));
        }
    Seq q;
    for (size_t b = 0; b < branches.size(); ++b) {
        if (b) {
            q.push_back(word("UNION"));
            q.push_back(word("ALL"));
        }
        q.push_back(word("SELECT"));
        q.insert(q.end(), keysList.begin(), keysList.end());
        for (size_t k = 0; k < nameCols.size(); ++k) {
            q.push_back(group(branches[b].names[k]));
            q.push_back(word("AS"));
            q.push_back(quoted(nameOf(nameCols[k][0]))); // named as Oracle names it: upper-cased unless quoted
            q.push_back(op(","));
        }
        for (size_t k = 0; k < valueCols.size(); ++k) {
            if (k)
                q.push_back(op(","));
            q.insert(q.end(), branches[b].cols[k].begin(), branches[b].cols[k].end());
            q.push_back(word("AS"));
            q.push_back(quoted(nameOf(valueCols[k][0])));
        }
        q.push_back(word("FROM"));
        q.insert(q.end(), src.begin(), src.end());
        if (!includeNulls) {
            // a row whose unpivoted columns are all null is left out
            q.push_back(word("WHERE"));
            q.push_back(word("NOT"));
            Seq all;
            for (size_t k = 0; k < branches[b].cols.size(); ++k) {
                if (k)
                    all.push_back(word("AND"));
                all.insert(all.end(), branches[b].cols[k].begin(), branches[b].cols[k].end());
                all.push_back(word("IS"));
                all.push_back(word("NULL"));
            }
            q.push_back(group(all));
        }
    }
    return {group(q)};
}

} // namespace

void pivotClauses(Seq& s, const TranslateContext& ctx, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].group) {
            pivotClauses(s[i].kids, ctx, depth + 1);
            continue;
        }
        const bool isPivot = isWord(s[i], "PIVOT"), isUnpivot = isWord(s[i], "UNPIVOT");
        if ((!isPivot && !isUnpivot) || i == 0)
            continue;
        size_t c = i + 1;
        bool includeNulls = false;
        if (isPivot && isWordAt(s, c, "XML"))
            unserved(s[c], "PIVOT XML");
        if (isUnpivot && (isWordAt(s, c, "INCLUDE") || isWordAt(s, c, "EXCLUDE")) && isWordAt(s, c + 1, "NULLS")) {
            includeNulls = isWord(s[c], "INCLUDE");
            c += 2;
        }
        if (c >= s.size() || !s[c].group)
            continue;
        // the FROM item before it: a subquery or [schema.]table, and its alias
        size_t b = i - 1;
        std::optional<Node> alias;
        if (!s[b].group && isName(s[b]) && !isReserved(s[b]) && b >= 1
            && (s[b - 1].group || (isName(s[b - 1]) && !isReserved(s[b - 1])))) {
            alias = s[b];
            --b;
        }
        if (!s[b].group) {
            if (!isName(s[b]))
                continue;
            if (b >= 2 && isOp(s[b - 1], ".") && isName(s[b - 2]))
                b -= 2;
        }
        const Seq item(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(i) - (alias ? 1 : 0));
        Seq src = item;
        if (alias)
            src.push_back(*alias);
        Seq made = isPivot ? pivot(src, item, s[c], ctx) : unpivot(src, item, s[c], includeNulls, ctx);
        pivotClauses(made[0].kids, ctx, depth + 1);
        s.erase(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(c) + 1);
        s.insert(s.begin() + static_cast<long>(b), made.begin(), made.end());
        i = b;
    }
}

} // namespace dialect
} // namespace qzdb
