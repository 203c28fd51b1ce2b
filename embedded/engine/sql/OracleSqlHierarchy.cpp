// Hierarchical queries (START WITH ... CONNECT BY) as recursive common table expressions that
// keep Oracle's depth-first order, LEVEL, PRIOR, SYS_CONNECT_BY_PATH, CONNECT_BY_ROOT and
// CONNECT_BY_ISLEAF.

#include "OracleSqlInternal.h"

#include <algorithm>
#include <set>

namespace qzdb {
namespace dialect {

// ---------------------------------------------------------------------------
// Hierarchical queries: SELECT ... FROM t [WHERE w] [START WITH c] CONNECT BY [NOCYCLE] cond
// [ORDER [SIBLINGS] BY ...] over one table becomes a recursive common table expression whose
// queue is ordered deepest level first, so that it visits the rows depth first in Oracle's
// order and hands them out in that order. Each row carries its level, a node number and its
// parent's, never its path, so a row costs the same at any depth. A child that gives the PRIOR
// expressions the values of one of its ancestors is a loop: ORA-01436, or with NOCYCLE a row
// that is left out and marks its parent with CONNECT_BY_ISCYCLE.

bool ConnectBy::isClause(const Node& n)
{
    return isWord(n, "WHERE") || isWord(n, "START") || isWord(n, "CONNECT") || isWord(n, "ORDER")
        || isWord(n, "GROUP") || isWord(n, "HAVING");
}

// Qualifies column names: PRIOR x -> qz_h.x; other bare names -> alias.x; LEVEL -> lvl.
Seq ConnectBy::qualify(const Seq& in, const std::string& alias, const Seq& level, bool allowPrior, bool& sawPrior)
{
    Seq out;
    for (size_t i = 0; i < in.size(); ++i) {
        const Node& n = in[i];
        if (n.group && (isWordAt(n.kids, 0, "SELECT") || isWordAt(n.kids, 0, "WITH"))) {
            out.push_back(n); // a subquery's names are its own
            continue;
        }
        if (n.group) {
            Node g = n;
            g.kids = qualify(n.kids, alias, level, allowPrior, sawPrior);
            out.push_back(g);
            continue;
        }
        if (isWord(n, "PRIOR") && allowPrior && i + 1 < in.size() && isName(in[i + 1])) {
            sawPrior = true;
            size_t k = i + 1;
            if (isOpAt(in, k + 1, ".") && k + 2 < in.size() && isName(in[k + 2]))
                k += 2; // alias.col
            out.push_back(word("qz_h"));
            out.push_back(op("."));
            out.push_back(in[k]);
            i = k;
            continue;
        }
        if (isWord(n, "LEVEL") && !(i > 0 && isOp(in[i - 1], "."))) {
            out.insert(out.end(), level.begin(), level.end());
            continue;
        }
        const bool bare = isName(n) && !isReserved(n) && !(i > 0 && isOp(in[i - 1], ".")) && !isOpAt(in, i + 1, ".")
            && !(i + 1 < in.size() && in[i + 1].group) && !isWord(n, "NULL") && !isWord(n, "SYSDATE")
            && !isWord(n, "USER") && !isWord(n, "ROWNUM");
        if (bare && !alias.empty()) {
            Node a;
            a.tok.kind = Tok::QuotedIdent;
            a.tok.value = alias;
            a.tok.offset = -1;
            out.push_back(a);
            out.push_back(op("."));
        }
        out.push_back(n);
    }
    return out;
}

void ConnectBy::pass(Seq& s, bool wrapAlways, const TranslateContext* ctx)
{
    for (Node& n : s)
        if (n.group)
            pass(n.kids, true, ctx);
    for (size_t i = 0; i < s.size(); ++i) {
        if (!isWord(s[i], "SELECT"))
            continue;
        size_t end = i + 1;
        while (end < s.size() && !isWord(s[end], "UNION") && !isWord(s[end], "INTERSECT") && !isWord(s[end], "MINUS")
               && !isWord(s[end], "EXCEPT"))
            ++end;
        bool has = false;
        for (size_t k = i; k + 1 < end; ++k)
            has = has || (isWord(s[k], "CONNECT") && isWord(s[k + 1], "BY"));
        if (has) {
            const bool compound = i > 0 || end < s.size();
            Seq block = rewrite(Seq(s.begin() + i, s.begin() + end), wrapAlways || compound, ctx);
            s.erase(s.begin() + i, s.begin() + end);
            s.insert(s.begin() + i, block.begin(), block.end());
            end = i + block.size();
        }
        i = end - 1;
    }
}

namespace {

// The columns PRIOR names in a CONNECT BY condition (PRIOR c, PRIOR alias.c), each once.
void priorNames(const Seq& in, std::vector<Node>& out)
{
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i].group) {
            priorNames(in[i].kids, out);
            continue;
        }
        if (!isWord(in[i], "PRIOR") || i + 1 >= in.size() || !isName(in[i + 1]))
            continue;
        size_t k = i + 1;
        if (isOpAt(in, k + 1, ".") && k + 2 < in.size() && isName(in[k + 2]))
            k += 2;
        const std::string name = nameOf(in[k]);
        if (std::none_of(out.begin(), out.end(), [&](const Node& n) { return nameOf(n) == name; }))
            out.push_back(in[k]);
        i = k;
    }
}

// The tables of a join a hierarchy is built over, and the join itself.
struct JoinSource {
    std::vector<Seq> items;   // [schema.]name or (subquery), as written
    std::vector<Node> aliases;
    Seq numbered;             // the join over the numbered rows qz_tN of its items
    // USING (columns) or NATURAL of a join of two items: their merged columns (NATURAL's are
    // those the two have in common, told by the catalogue)
    std::vector<std::string> merged;
    // the items that have each merged column, in the join's order (both of two items; of more,
    // as the catalogue tells their columns)
    std::vector<std::vector<size_t>> holders;
    bool natural = false;
    bool right = false, full = false; // the kinds of its joins: the merged column is the kept side's
};

bool joinWord(const Node& n)
{
    return isWord(n, "JOIN") || isWord(n, "INNER") || isWord(n, "LEFT") || isWord(n, "RIGHT") || isWord(n, "FULL")
        || isWord(n, "CROSS") || isWord(n, "NATURAL") || isWord(n, "OUTER");
}

// The tables, views and subqueries of a FROM clause of joins (ANSI or comma-separated); USING
// and NATURAL of two items, whose merged columns the join back splits again, each the one of
// its two that is not NULL.
JoinSource joinSource(const Seq& source)
{
    JoinSource j;
    size_t i = 0, copied = 0;
    while (i < source.size()) {
        std::string schema, name;
        const size_t start = i;
        Node alias;
        if (source[i].group && (isWordAt(source[i].kids, 0, "SELECT") || isWordAt(source[i].kids, 0, "WITH"))) {
            alias = word("qz_s" + std::to_string(j.items.size() + 1));
            ++i;
        } else if (!source[i].group && qualifiedName(source, i, schema, name)) {
            alias = source[i - 1];
        } else {
            throw Failure{3001, source[i].tok.offset, {}, "CONNECT BY over this join"};
        }
        j.items.emplace_back(source.begin() + static_cast<long>(start), source.begin() + static_cast<long>(i));
        if (i < source.size() && isName(source[i]) && !joinWord(source[i]) && !isWord(source[i], "ON")
            && !isWord(source[i], "USING"))
            alias = source[i++];
        alias.tok.offset = -1;
        j.aliases.push_back(alias);
        j.numbered.insert(j.numbered.end(), source.begin() + static_cast<long>(copied), source.begin() + static_cast<long>(start));
        j.numbered.insert(j.numbered.end(), {word("qz_t" + std::to_string(j.items.size())), alias});
        copied = i;
        // what joins the next table: ",", [INNER | LEFT/RIGHT/FULL [OUTER] | CROSS] JOIN, after ON ...
        if (isWordAt(source, i, "ON"))
            while (i < source.size() && !isOp(source[i], ",") && !joinWord(source[i]))
                ++i;
        if (isWordAt(source, i, "USING") && i + 1 < source.size() && source[i + 1].group) {
            for (const Seq& c : splitCommas(source[i + 1].kids)) {
                if (c.size() != 1 || !isName(c[0]))
                    throw Failure{3001, source[i].tok.offset, {}, "CONNECT BY over a join with USING or NATURAL"};
                j.merged.push_back(nameOf(c[0]));
            }
            i += 2;
        }
        if (i >= source.size())
            break;
        if (isOp(source[i], ",")) {
            ++i;
            continue;
        }
        while (i < source.size() && joinWord(source[i]) && !isWord(source[i], "JOIN")) {
            j.natural = j.natural || isWord(source[i], "NATURAL");
            j.right = j.right || isWord(source[i], "RIGHT");
            j.full = j.full || isWord(source[i], "FULL");
            ++i;
        }
        if (!isWordAt(source, i, "JOIN"))
            throw Failure{3001, i < source.size() ? source[i].tok.offset : 0, {}, "CONNECT BY over a join or a subquery"};
        ++i;
    }
    j.numbered.insert(j.numbered.end(), source.begin() + static_cast<long>(copied), source.end());
    if (j.natural && (j.items.size() != 2 || !j.merged.empty()))
        throw Failure{3001, source[0].tok.offset, {}, "CONNECT BY over a join with USING or NATURAL"};
    j.holders.assign(j.merged.size(), {0, 1});
    return j;
}

// A merged column of a join by USING or NATURAL named without qualifier, as the one of the
// two items' columns that is not NULL, in place (subqueries name their own columns).
void mergedColumns(Seq& in, const JoinSource& j)
{
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i].group) {
            if (!isWordAt(in[i].kids, 0, "SELECT") && !isWordAt(in[i].kids, 0, "WITH"))
                mergedColumns(in[i].kids, j);
            continue;
        }
        if (!isName(in[i]) || isReserved(in[i]) || (i > 0 && isOp(in[i - 1], ".")) || isOpAt(in, i + 1, ".")
            || (i + 1 < in.size() && in[i + 1].group))
            continue;
        const std::string name = nameOf(in[i]);
        const auto at = std::find(j.merged.begin(), j.merged.end(), name);
        if (at == j.merged.end())
            continue;
        const std::vector<size_t>& holders = j.holders[static_cast<size_t>(at - j.merged.begin())];
        if (i > 0 && (isWord(in[i - 1], "PRIOR") || isWord(in[i - 1], "CONNECT_BY_ROOT"))) {
            // the merged column is the column of the side an inner or outer join keeps every
            // row of (a FULL join's is either)
            if (j.full)
                throw Failure{
                    3001, in[i].tok.offset, {}, "PRIOR of a column merged by a FULL join with USING or NATURAL"};
            if (j.right && holders.size() != 2)
                throw Failure{
                    3001, in[i].tok.offset, {}, "PRIOR of a column merged by a RIGHT join of more than two items"};
            Node column = in[i];
            column.tok.offset = -1;
            in[i] = j.aliases[j.right ? holders[1] : holders[0]];
            in.insert(in.begin() + static_cast<long>(i + 1), {op("."), column});
            i += 2;
            continue;
        }
        // a name after an operand or AS is the alias of a select-list item
        if (i > 0 && (in[i - 1].group || isWord(in[i - 1], "AS") || in[i - 1].tok.kind == Tok::String
                      || in[i - 1].tok.kind == Tok::Number || (isName(in[i - 1]) && !isReserved(in[i - 1]))))
            continue;
        Node column = in[i];
        column.tok.offset = -1;
        Seq args;
        for (const size_t h : holders) {
            if (!args.empty())
                args.push_back(op(","));
            args.insert(args.end(), {j.aliases[h], op("."), column});
        }
        in[i] = word("COALESCE");
        in.insert(in.begin() + static_cast<long>(i + 1), group(std::move(args)));
        ++i;
    }
}

// The aliases a condition names columns of (alias.column).
void qualifiers(const Seq& in, std::set<std::string>& out, bool& other)
{
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i].group) {
            if (isWordAt(in[i].kids, 0, "SELECT") || isWordAt(in[i].kids, 0, "WITH"))
                other = true;
            qualifiers(in[i].kids, out, other);
            continue;
        }
        if (isWord(in[i], "PRIOR") || isWord(in[i], "LEVEL") || isWord(in[i], "ROWNUM") || isWord(in[i], "CONNECT_BY_ROOT")
            || isWord(in[i], "SYS_CONNECT_BY_PATH") || isWord(in[i], "CONNECT_BY_ISLEAF"))
            other = true;
        if (isName(in[i]) && isOpAt(in, i + 1, ".") && i + 2 < in.size() && isName(in[i + 2]))
            out.insert(nameOf(in[i]));
    }
}

// The conditions of an AND chain at its top, or the whole condition when OR joins them.
std::vector<Seq> andTerms(const Seq& where)
{
    std::vector<Seq> parts(1);
    bool between = false;
    for (const Node& n : where) {
        if (isWord(n, "OR"))
            return {where};
        if (isWord(n, "BETWEEN"))
            between = true;
        else if (isWord(n, "AND") && !between) {
            parts.emplace_back();
            continue;
        } else if (isWord(n, "AND"))
            between = false;
        parts.back().push_back(n);
    }
    if (std::any_of(parts.begin(), parts.end(), [](const Seq& p) { return p.empty(); }))
        return {where};
    return parts;
}

} // namespace

Seq ConnectBy::rewrite(const Seq& b, bool wrap, const TranslateContext* ctx)
{
    size_t from = 0;
    while (from < b.size() && !isWord(b[from], "FROM"))
        ++from;
    if (from >= b.size())
        throw Failure{923, b[0].tok.offset};
    Seq list(b.begin() + 1, b.begin() + from);
    size_t k = from + 1;
    Seq source;
    while (k < b.size() && !isClause(b[k]))
        source.push_back(b[k++]);
    // one table: [schema.]name [alias]; or a join, which Oracle makes before the hierarchy:
    // the joined rows are those of qz_j, each the numbers of its items' rows (a table, view or subquery numbered once), and every
    // step joins the tables back by them
    std::string tableName, alias;
    bool dual = false, joined = false;
    JoinSource join;
    {
        size_t j = 0;
        std::string schema;
        if (!qualifiedName(source, j, schema, tableName) || j + 1 < source.size()) {
            join = joinSource(source);
            joined = true;
            if (!join.merged.empty() && join.items.size() > 2) {
                // which of the items have each merged column, as the catalogue tells
                std::vector<std::vector<std::string>> names(join.items.size());
                for (size_t t = 0; t < join.items.size() && ctx; ++t) {
                    Seq q{word("SELECT"), op("*"), word("FROM")};
                    q.insert(q.end(), join.items[t].begin(), join.items[t].end());
                    for (const QueryColumn& c : queryColumnDecls(q, *ctx))
                        names[t].push_back(c.name);
                }
                for (size_t m = 0; m < join.merged.size(); ++m) {
                    join.holders[m].clear();
                    for (size_t t = 0; t < names.size(); ++t)
                        if (std::find(names[t].begin(), names[t].end(), join.merged[m]) != names[t].end())
                            join.holders[m].push_back(t);
                    if (join.holders[m].size() < 2) // a USING column of one side only
                        throw Failure{
                            904, source[0].tok.offset, sql::quoteIdent(join.merged[m]) + ": invalid identifier"};
                }
            }
            if (join.natural) {
                // the columns the two have in common, as USING would name them
                std::vector<std::vector<std::string>> names(2);
                for (size_t t = 0; t < 2 && ctx; ++t) {
                    Seq q{word("SELECT"), op("*"), word("FROM")};
                    q.insert(q.end(), join.items[t].begin(), join.items[t].end());
                    for (const QueryColumn& c : queryColumnDecls(q, *ctx))
                        names[t].push_back(c.name);
                }
                if (names[0].empty() || names[1].empty())
                    throw Failure{3001, source[0].tok.offset, {}, "CONNECT BY over a join with USING or NATURAL"};
                Seq columns;
                for (const std::string& n : names[0]) {
                    if (std::find(names[1].begin(), names[1].end(), n) == names[1].end())
                        continue;
                    join.merged.push_back(n);
                    join.holders.push_back({0, 1});
                    Node c;
                    c.tok.kind = Tok::QuotedIdent;
                    c.tok.value = n;
                    c.tok.text = sql::quoteIdent(n);
                    c.tok.offset = -1;
                    if (!columns.empty())
                        columns.push_back(op(","));
                    columns.push_back(c);
                }
                // the numbered rows have a column of their own in common: the join names its columns
                auto natural = std::find_if(join.numbered.begin(), join.numbered.end(), [](const Node& n) { return isWord(n, "NATURAL"); });
                if (natural != join.numbered.end())
                    join.numbered.erase(natural);
                if (!columns.empty())
                    join.numbered.insert(join.numbered.end(), {word("USING"), group(std::move(columns))});
            }
        } else {
            alias = j < source.size() ? nameOf(source[j]) : tableName;
            dual = tableName == "DUAL";
            if (j < source.size())
                source.pop_back();
        }
    }
    // "*" and "t.*" are the columns of the rows, not those the hierarchy carries beside them:
    // named as the catalogue tells them
    {
        auto columnsOf = [&](const Seq& item, const Node& qualifier) {
            std::vector<std::string> names;
            if (dual)
                names = {"DUMMY"};
            else if (ctx) {
                Seq q{word("SELECT"), op("*"), word("FROM")};
                q.insert(q.end(), item.begin(), item.end());
                for (const QueryColumn& c : queryColumnDecls(q, *ctx))
                    names.push_back(c.name);
            }
            if (names.empty())
                throw Failure{3001, qualifier.tok.offset, {}, "SELECT * of a hierarchical query over this source"};
            std::vector<Seq> cols;
            for (const std::string& n : names) {
                Node c;
                c.tok.kind = Tok::QuotedIdent;
                c.tok.value = n;
                c.tok.text = sql::quoteIdent(n);
                c.tok.offset = -1;
                cols.push_back({qualifier, op("."), c});
            }
            return joinCommas(cols);
        };
        Node single;
        single.tok.kind = Tok::QuotedIdent;
        single.tok.value = alias;
        single.tok.offset = -1;
        std::vector<Seq> items = splitCommas(list);
        bool star = false;
        for (Seq& item : items) {
            const bool all = item.size() == 1 && isOp(item[0], "*");
            const bool qualified = item.size() == 3 && isName(item[0]) && isOp(item[1], ".") && isOp(item[2], "*");
            if (!all && !qualified)
                continue;
            if (!join.merged.empty())
                throw Failure{3001, item[0].tok.offset, {}, "SELECT * of a hierarchical query over a join with USING or NATURAL"};
            star = true;
            Seq expanded;
            for (size_t t = 0; t < (joined ? join.items.size() : 1); ++t) {
                const Node& q = joined ? join.aliases[t] : single;
                if (qualified && nameOf(item[0]) != nameOf(q))
                    continue;
                if (!expanded.empty())
                    expanded.push_back(op(","));
                const Seq cols = columnsOf(joined ? join.items[t] : source, q);
                expanded.insert(expanded.end(), cols.begin(), cols.end());
            }
            if (expanded.empty())
                throw Failure{904, item[0].tok.offset, sql::quoteIdent(nameOf(item[0])) + ": invalid identifier"};
            item = expanded;
        }
        if (star)
            list = joinCommas(items);
    }
    Seq where, start, cond, order, groupBy, having, rowLimit;
    bool siblings = false, nocycle = false;
    while (k < b.size()) {
        Seq* target = nullptr;
        if (isWord(b[k], "WHERE")) { target = &where; k += 1; }
        else if (isWord(b[k], "START") && isWordAt(b, k + 1, "WITH")) { target = &start; k += 2; }
        else if (isWord(b[k], "CONNECT") && isWordAt(b, k + 1, "BY")) {
            target = &cond;
            k += 2;
            if (isWordAt(b, k, "NOCYCLE")) {
                nocycle = true;
                ++k;
            }
        } else if (isWord(b[k], "ORDER") && isWordAt(b, k + 1, "SIBLINGS") && isWordAt(b, k + 2, "BY")) {
            target = &order; siblings = true; k += 3;
        } else if (isWord(b[k], "ORDER") && isWordAt(b, k + 1, "BY")) { target = &order; k += 2; }
        else if (isWord(b[k], "GROUP") && isWordAt(b, k + 1, "BY")) { target = &groupBy; k += 2; }
        else if (isWord(b[k], "HAVING")) { target = &having; k += 1; }
        else if (isWord(b[k], "OFFSET") || isWord(b[k], "FETCH")) {
            // the row limit ends the query: it counts the rows as the hierarchy hands them out
            rowLimit.assign(b.begin() + static_cast<long>(k), b.end());
            break;
        } else throw Failure{3001, b[k].tok.offset, {}, "this clause in a hierarchical query"};
        while (k < b.size() && !(isClause(b[k]) && !(target == &cond && isWord(b[k], "PRIOR")))
               && !isWord(b[k], "OFFSET") && !isWord(b[k], "FETCH"))
            target->push_back(b[k++]);
    }
    if (cond.empty())
        throw Failure{936, b.back().tok.offset};
    // the WHERE conditions that join two of the tables join them before the hierarchy; the
    // others filter its rows after it
    Seq joinWhere;
    if (joined && !where.empty()) {
        Seq rest;
        for (Seq& term : andTerms(where)) {
            std::set<std::string> names;
            bool other = false;
            qualifiers(term, names, other);
            size_t tables = 0;
            for (const Node& a : join.aliases)
                tables += names.count(nameOf(a));
            // a condition with (+) is part of its outer join, whatever tables it names
            const bool outerMark = std::any_of(term.begin(), term.end(), [](const Node& n) { return Rewriter::isOuterMark(n); });
            if (outerMark && other)
                throw Failure{3001, term[0].tok.offset, {}, "CONNECT BY over an outer join written with (+)"};
            Seq& to = (tables >= 2 || outerMark) && !other ? joinWhere : rest;
            if (!to.empty())
                to.push_back(word("AND"));
            // the outer join of the joined rows takes its marked terms as written
            if (outerMark)
                to.insert(to.end(), term.begin(), term.end());
            else
                to.push_back(group(std::move(term)));
        }
        where = rest;
    }
    if (!join.merged.empty())
        for (Seq* part : {&list, &where, &start, &cond, &order, &groupBy, &having})
            mergedColumns(*part, join);

    Node aliasNode;
    aliasNode.tok.kind = Tok::QuotedIdent;
    aliasNode.tok.value = joined ? "qz_x" : alias;
    aliasNode.tok.offset = -1;
    auto col = [&](const char* c) { return Seq{aliasNode, op("."), word(c)}; };
    Seq rowKey = dual ? Seq{num("1")} : joined ? Seq{word("qz_j"), op("."), word("qz_r1")} : col("rowid");
    // the tables of a join, joined back to the numbers of the row in `from`
    auto joinBack = [&](const std::string& from) {
        Seq r;
        for (size_t t = 0; t < join.items.size(); ++t) {
            r.insert(r.end(), {word("LEFT"), word("JOIN"), word("qz_t" + std::to_string(t + 1)), join.aliases[t]});
            r.insert(r.end(), {word("ON"), join.aliases[t], op("."), word("qz_rn"), op("="), word(from), op("."),
                               word("qz_r" + std::to_string(t + 1))});
        }
        return r;
    };

    // SYS_CONNECT_BY_PATH(x, sep), CONNECT_BY_ROOT x and PRIOR x in the select list: columns
    // the recursion carries from row to row
    std::vector<std::pair<Seq, Seq>> paths; // expression, separator
    std::vector<Seq> roots, priors;
    bool dummy = false;
    // the operand of a prefix operator at in[i]: a name, alias.name, a call or a group
    auto operand = [](const Seq& in, size_t i) {
        size_t e = i + 1;
        if (e < in.size() && isName(in[e])) {
            if (isOpAt(in, e + 1, ".") && e + 2 < in.size() && isName(in[e + 2]))
                e += 2;
            else if (e + 1 < in.size() && in[e + 1].group)
                ++e;
        } else if (!(e < in.size() && in[e].group)) {
            throw Failure{936, in[i].tok.offset}; // missing expression
        }
        return e;
    };
    std::function<Seq(const Seq&)> listRewrite = [&](const Seq& in) {
        Seq out;
        for (size_t i = 0; i < in.size(); ++i) {
            if (isWord(in[i], "CONNECT_BY_ROOT") || isWord(in[i], "PRIOR")) {
                const size_t e = operand(in, i);
                const Seq expr(in.begin() + static_cast<long>(i + 1), in.begin() + static_cast<long>(e + 1));
                auto& list = isWord(in[i], "PRIOR") ? priors : roots;
                list.push_back(expr);
                const std::string c = (isWord(in[i], "PRIOR") ? "qz_prior" : "qz_root") + std::to_string(list.size());
                Seq r = col(c.c_str());
                out.insert(out.end(), r.begin(), r.end());
                i = e;
                continue;
            }
            const bool isLeaf = isWord(in[i], "CONNECT_BY_ISLEAF"), isCycle = isWord(in[i], "CONNECT_BY_ISCYCLE");
            if ((isLeaf || isCycle) && !(i + 1 < in.size() && in[i + 1].group)) {
                if (isCycle && !nocycle)
                    throw Failure{30930, in[i].tok.offset};
                // a leaf has no child in the result; a cycle has a child that is its ancestor
                Seq node = col("qz_node");
                Seq child{word("SELECT"), num("1"), word("FROM"), word("qz_h"), word("qz_c"), word("WHERE"), word("qz_c"),
                          op("."), word("qz_parent"), op("=")};
                child.insert(child.end(), node.begin(), node.end());
                child.insert(child.end(), {word("AND"), word("qz_c"), op("."), word("qz_loop"), op("="), num(isLeaf ? "0" : "1")});
                out.push_back(group({word("CASE"), word("WHEN"), word("EXISTS"), group(child), word("THEN"),
                                     num(isLeaf ? "0" : "1"), word("ELSE"), num(isLeaf ? "1" : "0"), word("END")}));
                continue;
            }
            if (isWord(in[i], "SYS_CONNECT_BY_PATH") && i + 1 < in.size() && in[i + 1].group) {
                auto args = splitCommas(in[i + 1].kids);
                if (args.size() != 2)
                    throw Failure{909, in[i].tok.offset};
                paths.emplace_back(qualify(args[0], alias, col("qz_level"), false, dummy), args[1]);
                const std::string c = "qz_cbp" + std::to_string(paths.size());
                Seq r = col(c.c_str());
                out.insert(out.end(), r.begin(), r.end());
                ++i;
                continue;
            }
            if (in[i].group) {
                Node g = in[i];
                g.kids = listRewrite(in[i].kids);
                out.push_back(g);
                continue;
            }
            if (isWord(in[i], "LEVEL") && !(i > 0 && isOp(in[i - 1], "."))) {
                Seq r = col("qz_level");
                out.insert(out.end(), r.begin(), r.end());
                continue;
            }
            out.push_back(in[i]);
        }
        return out;
    };
    const Seq newList = listRewrite(list);

    Seq newWhere = listRewrite(where);
    Seq newOrder = listRewrite(order);
    Seq newGroupBy = listRewrite(groupBy);
    Seq newHaving = listRewrite(having);

    // sibling order key
    Seq key;
    if (siblings) {
        for (Seq item : splitCommas(order)) {
            std::string fn = "ora_hkey";
            if (!item.empty() && isWord(item.back(), "DESC")) {
                fn = "ora_hkey_desc";
                item.pop_back();
            } else if (!item.empty() && isWord(item.back(), "ASC")) {
                item.pop_back();
            }
            Seq c = callSeq(fn, {qualify(item, alias, col("qz_level"), false, dummy)});
            if (!key.empty())
                key.push_back(op("||"));
            key.insert(key.end(), c.begin(), c.end());
        }
    }

    // over a join, the CONNECT BY condition's PRIOR operands are columns each row carries
    // (qz_pcN), which its children's condition reads
    std::vector<Seq> priorOperands;
    std::function<Seq(const Seq&)> priorsCarried = [&](const Seq& in) {
        Seq out;
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i].group && !isWordAt(in[i].kids, 0, "SELECT") && !isWordAt(in[i].kids, 0, "WITH")) {
                Node g = in[i];
                g.kids = priorsCarried(in[i].kids);
                out.push_back(g);
                continue;
            }
            if (!isWord(in[i], "PRIOR")) {
                out.push_back(in[i]);
                continue;
            }
            const size_t e = operand(in, i);
            const Seq expr(in.begin() + static_cast<long>(i + 1), in.begin() + static_cast<long>(e + 1));
            const std::string key = emitSeq(expr, {});
            size_t p = 0;
            while (p < priorOperands.size() && emitSeq(priorOperands[p], {}) != key)
                ++p;
            if (p == priorOperands.size())
                priorOperands.push_back(expr);
            out.insert(out.end(), {word("qz_h"), op("."), word("qz_pc" + std::to_string(p + 1))});
            i = e;
        }
        return out;
    };
    const Seq joinedCond = joined ? priorsCarried(cond) : Seq{};

    auto tableRef = [&]() {
        Seq r = source;
        r.push_back(aliasNode);
        return r;
    };
    auto select = [&](Seq levelExpr, Seq nodeExpr, Seq parentExpr, Seq loopExpr, bool step) {
        Seq r{word("SELECT")};
        if (dual) {
            r.push_back(str("X"));
            r.push_back(word("AS"));
            r.push_back(word("DUMMY"));
        } else if (joined) {
            r.insert(r.end(), {word("qz_j"), op("."), op("*")});
        } else {
            r.insert(r.end(), {aliasNode, op("."), op("*")});
        }
        auto named = [&](const Seq& e, const std::string& name) {
            r.push_back(op(","));
            r.insert(r.end(), e.begin(), e.end());
            r.push_back(word("AS"));
            r.push_back(word(name));
        };
        named(levelExpr, "qz_level");
        named(nodeExpr, "qz_node");
        named(parentExpr, "qz_parent");
        named(loopExpr, "qz_loop");
        if (siblings)
            named(key, "qz_skey");
        named(rowKey, "qz_rk");
        for (size_t p = 0; p < paths.size(); ++p) {
            Seq e;
            const std::string c = "qz_cbp" + std::to_string(p + 1);
            if (step)
                e.insert(e.end(), {word("qz_h"), op("."), word(c), op("||")});
            e.push_back(group(paths[p].second));
            e.push_back(op("||"));
            // ORA-30004 for a value that holds the separator
            Seq value = callSeq("ora_cbp_value", {paths[p].first, paths[p].second});
            e.insert(e.end(), value.begin(), value.end());
            named(e, c);
        }
        for (size_t p = 0; p < roots.size(); ++p) {
            const std::string c = "qz_root" + std::to_string(p + 1);
            named(step ? Seq{word("qz_h"), op("."), word(c)} : qualify(roots[p], alias, {num("1")}, false, dummy), c);
        }
        for (size_t p = 0; p < priors.size(); ++p) {
            const std::string c = "qz_prior" + std::to_string(p + 1);
            if (joined) {
                // the parent's value, which the row carries for its children
                const std::string self = "qz_self" + std::to_string(p + 1);
                named(qualify(priors[p], "", levelExpr, false, dummy), self);
                named(step ? Seq{word("qz_h"), op("."), word(self)} : Seq{word("NULL")}, c);
            } else {
                named(step ? qualify(priors[p], "qz_h", levelExpr, false, dummy) : Seq{word("NULL")}, c);
            }
        }
        for (size_t p = 0; p < priorOperands.size(); ++p)
            named(qualify(priorOperands[p], "", levelExpr, false, dummy), "qz_pc" + std::to_string(p + 1));
        r.push_back(word("FROM"));
        if (joined) {
            r.push_back(word("qz_j"));
            Seq back = joinBack("qz_j");
            r.insert(r.end(), back.begin(), back.end());
        } else if (dual)
            r.insert(r.end(), {group({word("SELECT"), str("X"), word("AS"), word("DUMMY")}), aliasNode});
        else {
            Seq t = tableRef();
            r.insert(r.end(), t.begin(), t.end());
        }
        return r;
    };
    // anchor: the roots, numbered below zero so that no step's number meets theirs
    Seq anchor = select({num("1")}, {group({num("0"), op("-"), word("ora_hnode"), group({num("0")})})}, {num("0")}, {num("0")},
                        false);
    if (!start.empty()) {
        anchor.push_back(word("WHERE"));
        anchor.push_back(group(qualify(start, alias, {num("1")}, false, dummy)));
    }
    // step: children of the row taken from the queue, which is never a loop row
    bool sawPrior = false;
    const Seq stepLevel{group({word("qz_h"), op("."), word("qz_level"), op("+"), num("1")})};
    const Seq joinCond = joined ? qualify(joinedCond, "", stepLevel, false, sawPrior) : qualify(cond, alias, stepLevel, true, sawPrior);
    Seq loop{num("0")};
    if (joined && !priorOperands.empty()) {
        std::vector<Seq> args{{num("0")}, {word("qz_h"), op("."), word("qz_level")}, {num(nocycle ? "1" : "0")}};
        args.push_back({num(std::to_string(priorOperands.size()))});
        for (size_t p = 0; p < priorOperands.size(); ++p)
            args.push_back({word("qz_h"), op("."), word("qz_pc" + std::to_string(p + 1))});
        for (const Seq& e : priorOperands)
            args.push_back(qualify(e, "", stepLevel, false, dummy));
        loop = callSeq("ora_hloop", args);
    } else if (sawPrior) {
        std::vector<Seq> args{{num("0")}, {word("qz_h"), op("."), word("qz_level")}, {num(nocycle ? "1" : "0")}};
        std::vector<Node> priorColumns;
        priorNames(cond, priorColumns);
        args.push_back({num(std::to_string(priorColumns.size()))});
        for (const Node& c : priorColumns)
            args.push_back({word("qz_h"), op("."), c});
        for (const Node& c : priorColumns)
            args.push_back({aliasNode, op("."), c});
        loop = callSeq("ora_hloop", args);
    }
    Seq step = select(stepLevel, callSeq("ora_hnode", {{num("0")}}), {word("qz_h"), op("."), word("qz_node")}, loop, true);
    step.insert(step.end(), {word("JOIN"), word("qz_h"), word("ON"), group(joinCond), word("WHERE"), word("qz_h"), op("."),
                             word("qz_loop"), op("="), num("0")});
    Seq cteBody = anchor;
    cteBody.insert(cteBody.end(), {word("UNION"), word("ALL")});
    cteBody.insert(cteBody.end(), step.begin(), step.end());
    cteBody.insert(cteBody.end(), {word("ORDER"), word("BY"), word("qz_level"), word("DESC"), op(",")});
    if (siblings)
        cteBody.insert(cteBody.end(), {word("qz_skey"), op(",")});
    cteBody.push_back(word("qz_rk"));
    Seq r{word("WITH"), word("RECURSIVE")};
    if (joined) {
        // each table, view or subquery once, its rows numbered, so that the join back finds them
        for (size_t t = 0; t < join.items.size(); ++t) {
            Seq rows{word("SELECT"), word("qz_v"), op("."), op("*"), op(","), word("row_number"), group({}), word("OVER"), group({}),
                     word("AS"), word("qz_rn"), word("FROM")};
            rows.insert(rows.end(), join.items[t].begin(), join.items[t].end());
            rows.push_back(word("qz_v"));
            r.insert(r.end(), {word("qz_t" + std::to_string(t + 1)), word("AS"), word("MATERIALIZED"), group(rows), op(",")});
        }
        std::vector<Seq> numbers;
        for (size_t t = 0; t < join.aliases.size(); ++t)
            numbers.push_back({join.aliases[t], op("."), word("qz_rn"), word("AS"), word("qz_r" + std::to_string(t + 1))});
        Seq rows{word("SELECT")};
        Seq list = joinCommas(numbers);
        rows.insert(rows.end(), list.begin(), list.end());
        rows.push_back(word("FROM"));
        rows.insert(rows.end(), join.numbered.begin(), join.numbered.end());
        if (!joinWhere.empty()) {
            rows.push_back(word("WHERE"));
            rows.insert(rows.end(), joinWhere.begin(), joinWhere.end());
        }
        r.insert(r.end(), {word("qz_j"), word("AS"), group(rows), op(",")});
    }
    r.insert(r.end(), {word("qz_h"), word("AS"), group(cteBody), word("SELECT")});
    r.insert(r.end(), newList.begin(), newList.end());
    r.push_back(word("FROM"));
    if (joined) {
        // the join back would let SQLite read the rows in an order of its choosing: each row
        // keeps its place in the hierarchy's order as a number
        r.push_back(group({word("SELECT"), word("qz_h"), op("."), op("*"), op(","), word("row_number"), group({}), word("OVER"),
                           group({}), word("AS"), word("qz_seq"), word("FROM"), word("qz_h")}));
    } else {
        r.push_back(word("qz_h"));
    }
    r.push_back(aliasNode);
    if (joined) {
        Seq back = joinBack("qz_x");
        r.insert(r.end(), back.begin(), back.end());
    }
    {
        Seq loopCol = col("qz_loop");
        r.push_back(word("WHERE"));
        r.insert(r.end(), loopCol.begin(), loopCol.end());
        r.insert(r.end(), {op("="), num("0")});
    }
    if (!newWhere.empty()) {
        // each condition of an AND chain on its own, so that a ROWNUM among them is seen
        std::vector<Seq> parts = andTerms(newWhere);
        for (Seq& part : parts) {
            r.push_back(word("AND"));
            r.push_back(group(std::move(part)));
        }
    }
    if (!newGroupBy.empty()) {
        r.insert(r.end(), {word("GROUP"), word("BY")});
        r.insert(r.end(), newGroupBy.begin(), newGroupBy.end());
        if (!newHaving.empty()) {
            r.push_back(word("HAVING"));
            r.insert(r.end(), newHaving.begin(), newHaving.end());
        }
    }
    // rows come in the order the recursion hands them out, the hierarchy's, unless ordered
    if (!newOrder.empty() && !siblings) {
        r.insert(r.end(), {word("ORDER"), word("BY")});
        r.insert(r.end(), newOrder.begin(), newOrder.end());
    } else if (joined && newGroupBy.empty()) {
        Seq seq = col("qz_seq");
        r.insert(r.end(), {word("ORDER"), word("BY")});
        r.insert(r.end(), seq.begin(), seq.end());
    }
    r.insert(r.end(), rowLimit.begin(), rowLimit.end());
    if (!wrap)
        return r;
    return {word("SELECT"), op("*"), word("FROM"), group(r)};
}

} // namespace dialect
} // namespace qzdb
