// Recursive WITH as Oracle runs it: a query name whose subquery refers to itself needs its
// column list (ORA-32039) and UNION ALL between its branches (ORA-32040); a row that gives the
// cycle columns (without a CYCLE clause: all columns) the values of one of its ancestors is a
// cycle, ORA-32044 without the CYCLE clause, a row marked with the cycle value and not followed
// further with it; the SEARCH clause numbers the rows depth or breadth first.
//
// q (c1, ..., cn) AS (anchor UNION ALL step) [SEARCH ...] [CYCLE ...] becomes two elements:
// the recursion under a name of its own, whose rows carry a node number (twice the number, plus
// one for a cycle row), their level and, for SEARCH, their sort key; and q, which selects the
// user's columns, the ordering column and the cycle mark from it. The step's cycle check keeps
// the rows' parents and keys in the function's state (ora_rw_step), so no row carries its path.

#include "OracleSqlInternal.h"

#include <algorithm>

namespace qzdb {
namespace dialect {

namespace {

bool refersTo(const Seq& s, const std::string& name, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (n.group) {
            if (refersTo(n.kids, name, depth + 1))
                return true;
            continue;
        }
        if (isName(n) && nameOf(n) == name && !(i > 0 && isOp(s[i - 1], ".")) && !isOpAt(s, i + 1, ".")
            && !(i + 1 < s.size() && s[i + 1].group))
            return true;
    }
    return false;
}

struct SortKey {
    std::string column;
    bool desc = false;
    bool nullsFirst = false;
};

struct Element {
    size_t nameAt = 0;   // index of the query name
    size_t end = 0;      // one past the element (its clauses included)
    Node name;
    const Node* columns = nullptr;
    size_t bodyAt = 0;
    bool search = false;
    bool depthFirst = true;
    std::vector<SortKey> sortKeys;
    Node orderColumn;
    bool cycle = false;
    std::vector<std::string> cycleColumns;
    Node markColumn;
    Node cycleValue, noCycleValue;
    int clauseOffset = 0;
};

int offsetAt(const Seq& s, size_t i) { return i < s.size() ? s[i].tok.offset : (s.empty() ? 0 : s.back().tok.offset); }

Node expectName(const Seq& s, size_t& i)
{
    if (i >= s.size() || !isName(s[i]) || isReserved(s[i]))
        throw Failure{904, offsetAt(s, i)};
    return s[i++];
}

void expectWord(const Seq& s, size_t& i, const char* w)
{
    if (!isWordAt(s, i, w))
        throw Failure{i < s.size() ? 905 : 907, offsetAt(s, i)};
    ++i;
}

// SEARCH {DEPTH | BREADTH} FIRST BY c [ASC | DESC] [NULLS FIRST | LAST], ... SET ordering_column
void parseSearch(const Seq& s, size_t& i, Element& e)
{
    e.search = true;
    e.clauseOffset = s[i].tok.offset;
    ++i;
    if (isWordAt(s, i, "DEPTH"))
        e.depthFirst = true;
    else if (isWordAt(s, i, "BREADTH"))
        e.depthFirst = false;
    else
        throw Failure{905, offsetAt(s, i)};
    ++i;
    expectWord(s, i, "FIRST");
    expectWord(s, i, "BY");
    for (;;) {
        SortKey k;
        k.column = nameOf(expectName(s, i));
        if (isWordAt(s, i, "ASC"))
            ++i;
        else if (isWordAt(s, i, "DESC")) {
            k.desc = true;
            ++i;
        }
        k.nullsFirst = k.desc;
        if (isWordAt(s, i, "NULLS")) {
            ++i;
            if (isWordAt(s, i, "FIRST"))
                k.nullsFirst = true;
            else if (isWordAt(s, i, "LAST"))
                k.nullsFirst = false;
            else
                throw Failure{905, offsetAt(s, i)};
            ++i;
        }
        e.sortKeys.push_back(k);
        if (!isOpAt(s, i, ","))
            break;
        ++i;
    }
    expectWord(s, i, "SET");
    e.orderColumn = expectName(s, i);
}

bool isMarkValue(const Node& n) { return !n.group && (n.tok.kind == Tok::String || n.tok.kind == Tok::Number); }

// CYCLE c, ... SET cycle_mark TO value DEFAULT value
void parseCycle(const Seq& s, size_t& i, Element& e)
{
    e.cycle = true;
    if (!e.clauseOffset)
        e.clauseOffset = s[i].tok.offset;
    ++i;
    for (;;) {
        e.cycleColumns.push_back(nameOf(expectName(s, i)));
        if (!isOpAt(s, i, ","))
            break;
        ++i;
    }
    expectWord(s, i, "SET");
    e.markColumn = expectName(s, i);
    expectWord(s, i, "TO");
    if (i >= s.size() || !isMarkValue(s[i]))
        throw Failure{936, offsetAt(s, i)};
    e.cycleValue = s[i++];
    expectWord(s, i, "DEFAULT");
    if (i >= s.size() || !isMarkValue(s[i]))
        throw Failure{936, offsetAt(s, i)};
    e.noCycleValue = s[i++];
    // ORA-32481: the two marks must differ
    if (e.cycleValue.tok.kind == e.noCycleValue.tok.kind && e.cycleValue.tok.value == e.noCycleValue.tok.value
        && e.cycleValue.tok.upper == e.noCycleValue.tok.upper)
        throw Failure{32481, e.cycleValue.tok.offset};
}

// The element of a WITH list at s[i] (its name), up to the "," before the next element or the
// main query; false when s[i] does not start one.
bool parseElement(const Seq& s, size_t i, Element& e)
{
    if (i >= s.size() || !isName(s[i]) || isReserved(s[i]))
        return false;
    e.nameAt = i;
    e.name = s[i];
    size_t k = i + 1;
    if (k < s.size() && s[k].group) {
        e.columns = &s[k];
        ++k;
    }
    if (!isWordAt(s, k, "AS") || k + 1 >= s.size() || !s[k + 1].group)
        return false;
    const Seq& body = s[k + 1].kids;
    if (body.empty() || !(isWord(body[0], "SELECT") || isWord(body[0], "WITH") || body[0].group))
        return false;
    e.bodyAt = k + 1;
    k += 2;
    if (isWordAt(s, k, "SEARCH"))
        parseSearch(s, k, e);
    if (isWordAt(s, k, "CYCLE"))
        parseCycle(s, k, e);
    e.end = k;
    return true;
}

// The branches of a compound query at its top level, and the operators between them.
void splitBranches(const Seq& body, std::vector<Seq>& branches, std::vector<std::string>& ops)
{
    branches.emplace_back();
    for (size_t k = 0; k < body.size(); ++k) {
        const Node& n = body[k];
        if (isWord(n, "UNION") || isWord(n, "INTERSECT") || isWord(n, "MINUS") || isWord(n, "EXCEPT")) {
            std::string o = n.tok.upper;
            if (isWord(n, "UNION") && isWordAt(body, k + 1, "ALL")) {
                o = "UNION ALL";
                ++k;
            }
            ops.push_back(o);
            branches.emplace_back();
            continue;
        }
        branches.back().push_back(n);
    }
    // "(select ...) union all (select ...)": the branch is the query in its parentheses
    for (Seq& b : branches)
        while (b.size() == 1 && b[0].group && !b[0].kids.empty()
               && (isWord(b[0].kids[0], "SELECT") || b[0].kids[0].group)) {
            Seq inner = b[0].kids;
            b = std::move(inner);
        }
}

// The select-list items of a branch without their aliases; false when one is a "*".
bool selectItems(const Seq& branch, size_t& listEnd, std::vector<Seq>& items)
{
    size_t b = 0;
    if (!selectListBounds(branch, b, listEnd))
        return false;
    items = splitCommas(Seq(branch.begin() + static_cast<long>(b), branch.begin() + static_cast<long>(listEnd)));
    for (Seq& it : items) {
        if (it.empty() || isOp(it.back(), "*"))
            return false;
        if (it.size() >= 2 && isName(it.back()) && !isReserved(it.back())) {
            if (isWord(it[it.size() - 2], "AS"))
                it.resize(it.size() - 2);
            else if (!(!it[it.size() - 2].group && it[it.size() - 2].tok.kind == Tok::Op))
                it.pop_back();
        }
    }
    return true;
}

Node ident(const std::string& text) { return word(text); }

Seq qualified(const Node& alias, const Node& column) { return {alias, op("."), column}; }

size_t positionOf(const std::vector<std::string>& columns, const std::string& name, int offset)
{
    for (size_t k = 0; k < columns.size(); ++k)
        if (columns[k] == name)
            return k;
    throw Failure{904, offset};
}

// Where a clause after the FROM list of a query block begins at its top level, or its end.
size_t clauseAfterFrom(const Seq& b, size_t from)
{
    for (size_t k = from; k < b.size(); ++k)
        if (isWord(b[k], "GROUP") || isWord(b[k], "HAVING") || isWord(b[k], "ORDER") || isWord(b[k], "CONNECT")
            || isWord(b[k], "START") || isWord(b[k], "WINDOW"))
            return k;
    return b.size();
}

// The "," between arguments, and the key text of a SEARCH clause ('a' or 'd', then 'f' or 'l'
// for its nulls) as the flags of ora_rw_skey.
std::string keyFlags(const std::vector<SortKey>& keys)
{
    std::string f;
    for (const SortKey& k : keys) {
        f += k.desc ? 'd' : 'a';
        f += k.nullsFirst ? 'f' : 'l';
    }
    return f;
}

// The "*" and "x.*" items of a branch's select list as the columns they stand for, so that the
// branch's rows are checked as any: the query's own columns for its name (or alias), the
// catalogue's for a table. The FROM items are plain, comma-separated "[schema.]name [alias]";
// false (nothing changed) for a branch of another shape.
bool expandStars(Seq& br, const std::string& name, const std::vector<Node>& columnNodes, const TranslateContext* ctx)
{
    size_t b = 0, listEnd = 0;
    if (!selectListBounds(br, b, listEnd) || listEnd >= br.size() || !isWord(br[listEnd], "FROM"))
        return false;
    size_t fromEnd = listEnd + 1;
    while (fromEnd < br.size() && !isWord(br[fromEnd], "WHERE") && !isWord(br[fromEnd], "GROUP")
           && !isWord(br[fromEnd], "ORDER") && !isWord(br[fromEnd], "CONNECT") && !isWord(br[fromEnd], "START"))
        ++fromEnd;
    struct Source {
        std::string qualifier;
        std::vector<std::string> columns;
    };
    std::vector<Source> sources;
    for (const Seq& item : splitCommas(Seq(br.begin() + static_cast<long>(listEnd) + 1, br.begin() + static_cast<long>(fromEnd)))) {
        std::string schema, table;
        size_t i = 0;
        if (!qualifiedName(item, i, schema, table))
            return false;
        Source src{table, {}};
        if (i + 1 == item.size() && isName(item[i]) && !isReserved(item[i]))
            src.qualifier = nameOf(item[i]);
        else if (i != item.size())
            return false;
        if (schema.empty() && table == name) {
            for (const Node& c : columnNodes)
                src.columns.push_back(nameOf(c));
        } else if (ctx && ctx->tableColumns) {
            for (const auto& c : ctx->tableColumns(schema, table))
                src.columns.push_back(c.first);
        }
        if (src.columns.empty())
            return false;
        sources.push_back(std::move(src));
    }
    Seq list;
    bool any = false;
    for (const Seq& it : splitCommas(Seq(br.begin() + static_cast<long>(b), br.begin() + static_cast<long>(listEnd)))) {
        const bool all = it.size() == 1 && isOp(it[0], "*");
        const bool one = it.size() == 3 && isName(it[0]) && isOp(it[1], ".") && isOp(it[2], "*");
        if (!all && !one) {
            if (!list.empty())
                list.push_back(op(","));
            list.insert(list.end(), it.begin(), it.end());
            continue;
        }
        any = true;
        bool found = false;
        for (const Source& src : sources) {
            if (one && nameOf(it[0]) != src.qualifier)
                continue;
            found = true;
            for (const std::string& c : src.columns) {
                if (!list.empty())
                    list.push_back(op(","));
                Node q;
                q.tok.offset = -1;
                q.tok.kind = Tok::QuotedIdent;
                q.tok.value = src.qualifier;
                Node col = q;
                col.tok.value = c;
                list.insert(list.end(), {q, op("."), col});
            }
        }
        if (!found)
            return false;
    }
    if (!any)
        return false;
    br.erase(br.begin() + static_cast<long>(b), br.begin() + static_cast<long>(listEnd));
    br.insert(br.begin() + static_cast<long>(b), list.begin(), list.end());
    return true;
}

struct Rewrite {
    int counter = 0;
    const TranslateContext* ctx = nullptr;

    void element(Seq& s, Element& e)
    {
        const std::string name = nameOf(e.name);
        Seq& body = s[e.bodyAt].kids;
        if (!refersTo(body, name, 0)) {
            if (e.search || e.cycle)
                throw Failure{32480, e.clauseOffset};
            return;
        }
        if (!e.columns)
            throw Failure{32039, e.name.tok.offset};
        std::vector<std::string> columns;
        std::vector<Node> columnNodes;
        for (const Seq& c : splitCommas(e.columns->kids)) {
            if (c.size() != 1 || !isName(c[0]))
                throw Failure{904, e.columns->tok.offset};
            columns.push_back(nameOf(c[0]));
            columnNodes.push_back(c[0]);
        }
        std::vector<Seq> branches;
        std::vector<std::string> ops;
        splitBranches(body, branches, ops);
        for (const std::string& o : ops)
            if (o != "UNION ALL")
                throw Failure{32040, e.name.tok.offset};
        if (branches.size() < 2 || refersTo(branches[0], name, 0))
            throw Failure{32043, e.name.tok.offset};
        if (e.search && e.cycle && nameOf(e.orderColumn) == nameOf(e.markColumn))
            throw Failure{32482, e.markColumn.tok.offset};

        std::vector<size_t> sortAt, cycleAt;
        for (const SortKey& k : e.sortKeys)
            sortAt.push_back(positionOf(columns, k.column, e.clauseOffset));
        for (const std::string& c : e.cycleColumns)
            cycleAt.push_back(positionOf(columns, c, e.clauseOffset));
        // without the CYCLE clause a row repeats an ancestor when all its values do
        bool check = true;
        if (!e.cycle)
            for (size_t k = 0; k < columns.size(); ++k)
                cycleAt.push_back(k);

        const std::string inner = "qz_rw" + std::to_string(++counter);
        Seq newBody;
        for (size_t b = 0; b < branches.size(); ++b) {
            Seq& br = branches[b];
            size_t listEnd = 0;
            std::vector<Seq> items;
            expandStars(br, name, columnNodes, ctx);
            const bool explicitList = selectItems(br, listEnd, items);
            if (explicitList && items.size() != columns.size())
                throw Failure{32038, e.columns->tok.offset};
            if (!explicitList) {
                // unchecked, a cycle would run for good
                throw Failure{3001, e.name.tok.offset, {}, "recursive WITH whose select list has * over a FROM clause "
                                                           "other than tables and the query's own name"};
            }
            const bool step = refersTo(br, name, 0);
            Seq extra;
            auto add = [&](const Seq& expr, const char* as) {
                extra.push_back(op(","));
                extra.insert(extra.end(), expr.begin(), expr.end());
                extra.push_back(word("AS"));
                extra.push_back(ident(as));
            };
            if (!step) {
                add({group({group({num("0"), op("-"), word("ora_hnode"), group({num("0")})}), op("*"), num("2")})},
                    "qz_node");
                add({num("1")}, "qz_lvl");
                if (e.search) {
                    std::vector<Seq> args{{word("NULL")}, {str(keyFlags(e.sortKeys))}};
                    for (size_t p : sortAt)
                        args.push_back(items[p]);
                    add(callSeq("ora_rw_skey", args), "qz_sk");
                }
                br.insert(br.begin() + static_cast<long>(listEnd), extra.begin(), extra.end());
            } else {
                // the reference to the query name, at the top level of the step's FROM list
                size_t at = br.size();
                for (size_t k = listEnd; k < br.size(); ++k)
                    if (isName(br[k]) && nameOf(br[k]) == name && !(k > 0 && isOp(br[k - 1], "."))
                        && !isOpAt(br, k + 1, "."))
                        at = k;
                if (at == br.size())
                    throw Failure{32042, e.name.tok.offset};
                Node alias = br[at];
                size_t aliasAt = at + 1;
                if (isWordAt(br, aliasAt, "AS"))
                    ++aliasAt;
                const bool hasAlias = aliasAt < br.size() && isName(br[aliasAt]) && !isReserved(br[aliasAt])
                    && !isWord(br[aliasAt], "WHERE");
                if (hasAlias)
                    alias = br[aliasAt];
                br[at] = ident(inner);
                if (!hasAlias)
                    br.insert(br.begin() + static_cast<long>(at) + 1, alias);
                Seq node;
                if (check) {
                    std::vector<Seq> args{{num(e.cycle ? "1" : "0")}, qualified(alias, ident("qz_node")),
                                          {num(std::to_string(cycleAt.size()))}};
                    for (size_t p : cycleAt)
                        args.push_back(qualified(alias, columnNodes[p]));
                    for (size_t p : cycleAt)
                        args.push_back(items[p]);
                    node = callSeq("ora_rw_step", args);
                } else {
                    node = {group({word("ora_hnode"), group({num("0")}), op("*"), num("2")})};
                }
                add(node, "qz_node");
                Seq lvl = qualified(alias, ident("qz_lvl"));
                lvl.insert(lvl.end(), {op("+"), num("1")});
                add({group(lvl)}, "qz_lvl");
                if (e.search) {
                    std::vector<Seq> args{e.depthFirst ? qualified(alias, ident("qz_sk")) : Seq{word("NULL")},
                                          {str(keyFlags(e.sortKeys))}};
                    for (size_t p : sortAt)
                        args.push_back(items[p]);
                    add(callSeq("ora_rw_skey", args), "qz_sk");
                }
                br.insert(br.begin() + static_cast<long>(listEnd), extra.begin(), extra.end());
                if (e.cycle) {
                    // a cycle row is given out but not followed
                    Seq keep = qualified(alias, ident("qz_node"));
                    keep.insert(keep.end(), {op("%"), num("2"), op("="), num("0")});
                    size_t where = br.size();
                    for (size_t k = listEnd; k < br.size(); ++k)
                        if (isWord(br[k], "WHERE")) {
                            where = k;
                            break;
                        }
                    if (where < br.size()) {
                        const size_t condEnd = clauseAfterFrom(br, where + 1);
                        Seq cond(br.begin() + static_cast<long>(where) + 1, br.begin() + static_cast<long>(condEnd));
                        keep.push_back(word("AND"));
                        keep.push_back(group(cond));
                        br.erase(br.begin() + static_cast<long>(where) + 1, br.begin() + static_cast<long>(condEnd));
                        br.insert(br.begin() + static_cast<long>(where) + 1, keep.begin(), keep.end());
                    } else {
                        const size_t end = clauseAfterFrom(br, listEnd);
                        keep.insert(keep.begin(), word("WHERE"));
                        br.insert(br.begin() + static_cast<long>(end), keep.begin(), keep.end());
                    }
                }
            }
            if (b > 0)
                newBody.insert(newBody.end(), {word("UNION"), word("ALL")});
            newBody.insert(newBody.end(), br.begin(), br.end());
        }

        // the recursion under its own name, then the query name over it
        Seq innerColumns = e.columns->kids;
        for (const char* c : {"qz_node", "qz_lvl"}) {
            innerColumns.push_back(op(","));
            innerColumns.push_back(ident(c));
        }
        if (e.search) {
            innerColumns.push_back(op(","));
            innerColumns.push_back(ident("qz_sk"));
        }
        Seq outerColumns = e.columns->kids;
        Seq outerList = e.columns->kids;
        if (e.search) {
            outerColumns.insert(outerColumns.end(), {op(","), e.orderColumn});
            Seq order = e.depthFirst ? Seq{ident("qz_sk"), op(","), ident("qz_node")}
                                     : Seq{ident("qz_lvl"), op(","), ident("qz_sk"), op(","), ident("qz_node")};
            outerList.insert(outerList.end(), {op(","), word("row_number"), group({}), word("OVER"),
                                               group(Seq{word("ORDER"), word("BY")})});
            outerList.back().kids.insert(outerList.back().kids.end(), order.begin(), order.end());
        }
        if (e.cycle) {
            outerColumns.insert(outerColumns.end(), {op(","), e.markColumn});
            outerList.insert(outerList.end(), {op(","), word("CASE"), word("WHEN"), ident("qz_node"), op("%"), num("2"),
                                               op("="), num("0"), word("THEN"), e.noCycleValue, word("ELSE"),
                                               e.cycleValue, word("END")});
        }
        Seq outerBody{word("SELECT")};
        outerBody.insert(outerBody.end(), outerList.begin(), outerList.end());
        outerBody.insert(outerBody.end(), {word("FROM"), ident(inner)});

        Seq replacement{ident(inner), group(innerColumns), word("AS"), group(newBody), op(","), e.name,
                        group(outerColumns), word("AS"), group(outerBody)};
        s.erase(s.begin() + static_cast<long>(e.nameAt), s.begin() + static_cast<long>(e.end));
        s.insert(s.begin() + static_cast<long>(e.nameAt), replacement.begin(), replacement.end());
        e.end = e.nameAt + replacement.size();
    }

    void level(Seq& s, int depth)
    {
        if (depth > kMaxDepth)
            throw Failure{907, 0};
        breakPoint(s.size());
        for (Node& n : s)
            if (n.group)
                level(n.kids, depth + 1);
        for (size_t i = 0; i < s.size(); ++i) {
            if (!isWord(s[i], "WITH") || (i > 0 && (isWord(s[i - 1], "START") || isOp(s[i - 1], "."))))
                continue;
            size_t k = i + 1;
            if (isWordAt(s, k, "RECURSIVE"))
                ++k;
            Element e;
            while (parseElement(s, k, e)) {
                element(s, e);
                k = e.end;
                if (!isOpAt(s, k, ","))
                    break;
                ++k;
                e = Element{};
            }
        }
    }
};

} // namespace

void recursiveWith(Seq& s, const TranslateContext* ctx)
{
    Rewrite r;
    r.ctx = ctx;
    r.level(s, 0);
}

} // namespace dialect
} // namespace qzdb
