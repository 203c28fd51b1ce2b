// GROUP BY with ROLLUP, CUBE and GROUPING SETS, which SQLite has not: a query block becomes the
// UNION ALL of one block per grouping set, in which the expressions the set leaves out are
// NULL and GROUPING / GROUPING_ID are the constants of that set. Without an ORDER BY the rows
// come in the order Oracle's sort gives them: by the grouping columns, each subtotal after its
// detail rows and the grand total last.

#include "OracleSqlInternal.h"

#include <algorithm>

namespace qzdb {
namespace dialect {

namespace {

// No more grouping sets than this: every set copies the query block.
constexpr size_t kMaxGroupingSets = 64;

size_t countNodes(const Seq& s)
{
    size_t n = s.size();
    for (const Node& k : s)
        if (k.group)
            n += countNodes(k.kids);
    breakPoint(s.size());
    return n;
}

// The copies of all blocks of a statement together stay within this many times its size,
// also where grouping sets nest in subqueries of grouping sets.
struct Budget {
    size_t used = 0;
    size_t limit = 0;
};

using Set = std::vector<size_t>; // indexes into the distinct grouping expressions

// The text an expression is told apart by; a qualified column counts as its column.
std::string keyOf(const Seq& e)
{
    if (e.size() == 3 && isName(e[0]) && isOp(e[1], ".") && isName(e[2]))
        return nameOf(e[2]);
    if (e.size() == 1 && isName(e[0]))
        return nameOf(e[0]);
    std::string k;
    for (const Node& n : e) {
        if (n.group)
            k += "(" + keyOf(n.kids) + ")";
        else
            k += (n.tok.kind == Tok::String ? "'" + n.tok.value + "'" : n.tok.kind == Tok::QuotedIdent ? n.tok.value : n.tok.upper) + " ";
    }
    return k;
}

bool isAggregate(const Node& n)
{
    static const WordSet names{"SUM", "COUNT", "AVG", "MIN", "MAX", "LISTAGG", "STDDEV", "VARIANCE",
                                             "MEDIAN", "RATIO_TO_REPORT"};
    return !n.group && n.tok.kind == Tok::Word && names.count(n.tok.upper) > 0;
}

struct Grouping {
    std::vector<Seq> exprs;     // distinct grouping expressions, in order of first mention
    std::vector<std::string> keys;
    std::vector<Set> sets;
    // GROUP_ID() of the set whose block is being made: how many sets before it group by the
    // same expressions
    long long groupId = 0;
    // the names the query's FROM part declares (tables and aliases), which a subquery's
    // qualified columns may name
    std::vector<std::string> outerNames;

    size_t indexOf(const Seq& e)
    {
        const std::string k = keyOf(e);
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == k)
                return i;
        exprs.push_back(e);
        keys.push_back(k);
        return keys.size() - 1;
    }

    // The sets of one element of a list: a composite "(a, b)" is one unit, "()" the empty set.
    Set unit(const Seq& e)
    {
        Set s;
        if (e.size() == 1 && e[0].group) {
            for (const Seq& part : splitCommas(e[0].kids))
                if (!part.empty())
                    s.push_back(indexOf(part));
            return s;
        }
        s.push_back(indexOf(e));
        return s;
    }

    static void limit(size_t n, const Node& at)
    {
        if (n > kMaxGroupingSets)
            throw Failure{3001, at.tok.offset};
    }

    // The grouping sets one item of GROUP BY stands for.
    std::vector<Set> item(const Seq& e)
    {
        if (e.size() == 2 && e[1].group && (isWord(e[0], "ROLLUP") || isWord(e[0], "CUBE"))) {
            std::vector<Set> units;
            for (const Seq& part : splitCommas(e[1].kids))
                units.push_back(unit(part));
            std::vector<Set> out;
            if (isWord(e[0], "ROLLUP")) {
                for (size_t n = units.size() + 1; n-- > 0;) {
                    Set s;
                    for (size_t k = 0; k < n; ++k)
                        s.insert(s.end(), units[k].begin(), units[k].end());
                    out.push_back(s);
                }
            } else {
                if (units.size() > 6)
                    throw Failure{3001, e[0].tok.offset};
                const size_t all = size_t{1} << units.size();
                for (size_t m = all; m-- > 0;) {
                    Set s;
                    for (size_t k = 0; k < units.size(); ++k)
                        if (m & (size_t{1} << (units.size() - 1 - k)))
                            s.insert(s.end(), units[k].begin(), units[k].end());
                    out.push_back(s);
                }
            }
            return out;
        }
        if (e.size() == 3 && isWord(e[0], "GROUPING") && isWord(e[1], "SETS") && e[2].group) {
            std::vector<Set> out;
            for (const Seq& part : splitCommas(e[2].kids)) {
                std::vector<Set> sub = part.empty() ? std::vector<Set>{Set{}} : item(part);
                out.insert(out.end(), sub.begin(), sub.end());
                limit(out.size(), e[0]);
            }
            return out;
        }
        if (e.size() == 1 && e[0].group && e[0].kids.empty())
            return {Set{}};
        return {unit(e)};
    }

    // The product of the items' sets, as Oracle concatenates grouping specifications.
    void build(const std::vector<Seq>& items, const Node& at)
    {
        sets = {Set{}};
        for (const Seq& it : items) {
            std::vector<Set> next;
            for (const Set& a : sets)
                for (const Set& b : item(it)) {
                    Set s = a;
                    s.insert(s.end(), b.begin(), b.end());
                    next.push_back(s);
                    limit(next.size(), at);
                }
            sets = std::move(next);
        }
    }
};

// A list of grouping elements the rewrite can take, or Oracle's error for it: an element left
// empty is a missing expression, and ROLLUP (...), CUBE (...) and GROUPING SETS (...) end their
// element. `at` is the token before the list (GROUP, ROLLUP, CUBE or SETS).
void checkGroupingList(const Seq& list, const Node& at, bool inSets);

void checkGroupingElement(const Seq& e, const Node& before, bool inSets)
{
    if (e.empty())
        throw Failure{936, before.tok.offset};
    const bool rollup = isWord(e[0], "ROLLUP") || isWord(e[0], "CUBE");
    const bool sets = e.size() >= 2 && isWord(e[0], "GROUPING") && isWord(e[1], "SETS");
    if (rollup && e.size() >= 2 && e[1].group) {
        if (e.size() > 2)
            throw Failure{933, e[2].tok.offset};
        if (e[1].kids.empty())
            throw Failure{936, e[1].tok.offset};
        for (const Seq& part : splitCommas(e[1].kids))
            if (part.size() == 1 && part[0].group)
                checkGroupingList(part[0].kids, part[0], false); // a composite element (a, b)
        checkGroupingList(e[1].kids, e[1], false);
        return;
    }
    if (sets) {
        if (e.size() < 3 || !e[2].group)
            throw Failure{906, e.size() < 3 ? e[1].tok.offset : e[2].tok.offset};
        if (e.size() > 3)
            throw Failure{933, e[3].tok.offset};
        if (e[2].kids.empty())
            throw Failure{936, e[2].tok.offset};
        checkGroupingList(e[2].kids, e[2], true);
        return;
    }
    // a composite element (a, b) or the empty set () of GROUPING SETS
    if (inSets && e.size() == 1 && e[0].group && !e[0].kids.empty())
        checkGroupingList(e[0].kids, e[0], false);
}

void checkGroupingList(const Seq& list, const Node& at, bool inSets)
{
    Seq part;
    const Node* before = &at;
    for (const Node& n : list) {
        if (isOp(n, ",")) {
            checkGroupingElement(part, *before, inSets);
            part.clear();
            before = &n;
            continue;
        }
        part.push_back(n);
    }
    checkGroupingElement(part, *before, inSets);
}

// An OVER inside the node, outside its subqueries.
bool hasOver(const Node& n)
{
    if (!n.group || isWordAt(n.kids, 0, "SELECT") || isWordAt(n.kids, 0, "WITH"))
        return false;
    for (const Node& k : n.kids)
        if (isWord(k, "OVER") || hasOver(k))
            return true;
    return false;
}

bool hasGroupingSyntax(const Seq& groupBy)
{
    for (size_t i = 0; i < groupBy.size(); ++i) {
        const Node& n = groupBy[i];
        if (isWord(n, "ROLLUP") || isWord(n, "CUBE") || isWord(n, "SETS"))
            return true;
        // "()", the grand total, which is no call's argument list
        if (n.group && n.kids.empty() && (i == 0 || isOp(groupBy[i - 1], ",")))
            return true;
    }
    return false;
}

// The length of the grouping expression that starts at in[i] (its index in idx), or 0.
size_t groupingAt(const Seq& in, size_t i, const Grouping& g, size_t& idx)
{
    if (i > 0 && isOp(in[i - 1], "."))
        return 0;
    for (idx = 0; idx < g.exprs.size(); ++idx) {
        const Seq& e = g.exprs[idx];
        size_t len = e.size();
        if (e.size() == 3 && isName(e[0]) && isOp(e[1], "."))
            len = 1; // written qualified: the column, qualified or not, here
        for (size_t q : {size_t{3}, len}) {
            if (q == 0 || i + q > in.size())
                continue;
            const Seq slice(in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i + q));
            if (keyOf(slice) != g.keys[idx] || isOpAt(in, i + q, ".") || (i + q < in.size() && in[i + q].group))
                continue;
            return q;
        }
    }
    return 0;
}

bool isSubquery(const Node& n) { return n.group && (isWordAt(n.kids, 0, "SELECT") || isWordAt(n.kids, 0, "WITH")); }

// An analytic function of a grouped query runs over the grouped rows, subtotals included, as
// the last step of the query. In an item that holds one, what each grouped row gives it (an
// aggregate, GROUPING, a grouping expression) becomes a column of the grouping sets' blocks,
// qz_gN, and the item is computed from those columns over their UNION ALL.
Seq overGroupedRows(const Seq& in, const Grouping& g, std::vector<Seq>& leaves)
{
    Seq out;
    auto hidden = [&](size_t from, size_t to) {
        leaves.emplace_back(in.begin() + static_cast<long>(from), in.begin() + static_cast<long>(to));
        out.push_back(word("qz_g" + std::to_string(leaves.size())));
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const Node& n = in[i];
        const bool call = i + 1 < in.size() && in[i + 1].group;
        if (call && (isWord(n, "GROUPING") || isWord(n, "GROUPING_ID") || isWord(n, "GROUP_ID"))) {
            hidden(i, i + 2);
            ++i;
            continue;
        }
        if (call && isAggregate(n)) {
            size_t e = i + 1;
            if (isWordAt(in, e + 1, "WITHIN") && isWordAt(in, e + 2, "GROUP") && e + 3 < in.size() && in[e + 3].group)
                e += 3;
            else if (isWordAt(in, e + 1, "KEEP") && e + 2 < in.size() && in[e + 2].group)
                e += 2;
            if (!isWordAt(in, e + 1, "OVER")) { // an aggregate of the groups, not an analytic one
                hidden(i, e + 1);
                i = e;
                continue;
            }
        }
        size_t idx = 0;
        if (const size_t q = groupingAt(in, i, g, idx)) {
            hidden(i, i + q);
            i += q - 1;
            continue;
        }
        if (n.group && !isSubquery(n)) {
            Node c = n;
            c.kids = overGroupedRows(n.kids, g, leaves);
            out.push_back(c);
            continue;
        }
        out.push_back(n);
    }
    return out;
}

// An expression of the block for one grouping set: grouping expressions outside the set are
// NULL (except inside aggregates), GROUPING and GROUPING_ID are numbers.
// The names at the top of a part of a query that stand alone (neither qualified nor
// qualifying): its FROM part's tables and aliases, among them.
std::vector<std::string> declaredNames(const Seq& s)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < s.size(); ++i)
        if (!s[i].group && isName(s[i]) && !isReserved(s[i]) && !(i > 0 && isOp(s[i - 1], "."))
            && !isOpAt(s, i + 1, "."))
            names.push_back(nameOf(s[i]));
    return names;
}

// A subquery of a grouped item sees the grouping columns of the set's rows: a column it
// qualifies by a name of the query's FROM part (not one of its own) that the set leaves out is
// NULL, as in the item itself.
Seq outerColumnsForSet(const Seq& in, const Grouping& g, const Set& set, std::vector<std::string> own)
{
    const std::vector<std::string> more = declaredNames(in);
    own.insert(own.end(), more.begin(), more.end());
    auto among = [](const std::vector<std::string>& names, const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    };
    Seq out;
    for (size_t i = 0; i < in.size(); ++i) {
        const Node& n = in[i];
        if (n.group) {
            Node c = n;
            c.kids = outerColumnsForSet(n.kids, g, set, own);
            out.push_back(c);
            continue;
        }
        size_t idx = 0;
        if (isName(n) && isOpAt(in, i + 1, ".") && among(g.outerNames, nameOf(n)) && !among(own, nameOf(n))
            && groupingAt(in, i, g, idx) == 3) {
            if (std::find(set.begin(), set.end(), idx) == set.end()) {
                out.push_back(word("NULL"));
                i += 2;
                continue;
            }
        }
        out.push_back(n);
    }
    return out;
}

Seq forSet(const Seq& in, Grouping& g, const Set& set, Budget& budget)
{
    // every copy counts against the statement's budget as it is made
    budget.used += in.size();
    breakPoint(in.size());
    if (budget.used > budget.limit)
        throw Failure{3001, in.empty() ? 0 : in[0].tok.offset};
    auto inSet = [&](size_t idx) { return std::find(set.begin(), set.end(), idx) != set.end(); };
    auto find = [&](const Seq& e) -> long {
        const std::string k = keyOf(e);
        for (size_t i = 0; i < g.keys.size(); ++i)
            if (g.keys[i] == k)
                return static_cast<long>(i);
        return -1;
    };
    Seq out;
    for (size_t i = 0; i < in.size(); ++i) {
        const Node& n = in[i];
        if (i + 1 < in.size() && in[i + 1].group && in[i + 1].kids.empty() && isWord(n, "GROUP_ID")) {
            out.push_back(num(std::to_string(g.groupId)));
            ++i;
            continue;
        }
        if (i + 1 < in.size() && in[i + 1].group && (isWord(n, "GROUPING") || isWord(n, "GROUPING_ID"))) {
            long long v = 0;
            for (const Seq& arg : splitCommas(in[i + 1].kids)) {
                const long idx = find(arg);
                if (idx < 0)
                    throw Failure{979, in[i + 1].tok.offset}; // not a GROUP BY expression
                v = v * 2 + (inSet(static_cast<size_t>(idx)) ? 0 : 1);
            }
            out.push_back(num(std::to_string(v)));
            ++i;
            continue;
        }
        if (isAggregate(n) && i + 1 < in.size() && in[i + 1].group) {
            out.push_back(n);
            out.push_back(in[++i]);
            continue;
        }
        // a grouping expression that starts here
        size_t idx = 0;
        if (const size_t q = groupingAt(in, i, g, idx)) {
            if (!inSet(idx))
                out.push_back(word("NULL"));
            else
                out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i + q));
            i += q - 1;
            continue;
        }
        if (n.group) {
            Node c = n;
            if (!(isWordAt(n.kids, 0, "SELECT") || isWordAt(n.kids, 0, "WITH")))
                c.kids = forSet(n.kids, g, set, budget);
            else if (!g.outerNames.empty())
                c.kids = outerColumnsForSet(n.kids, g, set, {});
            out.push_back(c);
            continue;
        }
        out.push_back(n);
    }
    return out;
}

// A select-list item without its column alias ("x AS y", "x y").
Seq withoutAlias(const Seq& item)
{
    Seq e = item;
    if (e.size() >= 2 && isName(e.back()) && !isReserved(e.back()) && !isOp(e[e.size() - 2], ".")) {
        e.pop_back();
        if (!e.empty() && isWord(e.back(), "AS"))
            e.pop_back();
    }
    return e;
}

bool endsBlock(const Node& n)
{
    return isWord(n, "UNION") || isWord(n, "INTERSECT") || isWord(n, "MINUS") || isWord(n, "EXCEPT")
        || isWord(n, "ORDER") || isWord(n, "FETCH") || isWord(n, "OFFSET") || isWord(n, "FOR");
}

// An ORDER BY item without its ASC / DESC and NULLS FIRST / LAST.
Seq sortExpression(const Seq& item)
{
    Seq e = item;
    if (e.size() >= 3 && isWord(e[e.size() - 2], "NULLS") && (isWord(e.back(), "FIRST") || isWord(e.back(), "LAST")))
        e.resize(e.size() - 2);
    if (e.size() >= 2 && (isWord(e.back(), "ASC") || isWord(e.back(), "DESC")))
        e.pop_back();
    return e;
}

// The name a select-list item is known by in an ORDER BY: its alias or its column's name.
std::string outputName(const Seq& item)
{
    if (item.size() >= 2 && isName(item.back()) && !isReserved(item.back()) && !isOp(item[item.size() - 2], "."))
        return nameOf(item.back());
    if (!item.empty() && isName(item.back()) && (item.size() == 1 || (item.size() == 3 && isOp(item[1], "."))))
        return nameOf(item.back());
    return {};
}

// Where the ORDER BY of a statement ends: at FETCH, OFFSET or FOR, or at the end.
size_t orderByEnd(const Seq& s, size_t from)
{
    size_t e = from;
    while (e < s.size() && !isWord(s[e], "FETCH") && !isWord(s[e], "OFFSET") && !isWord(s[e], "FOR"))
        ++e;
    return e;
}

// GROUP_ID(), GROUPING(x) and GROUPING_ID(...) of a block of plain GROUP BY, in its expressions
// (not in its subqueries): 0.
size_t plainGroupId(Seq& s, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i) {
        if (s[i].group) {
            if (!(isWordAt(s[i].kids, 0, "SELECT") || isWordAt(s[i].kids, 0, "WITH")))
                plainGroupId(s[i].kids, 0, s[i].kids.size());
            continue;
        }
        // under one grouping every row is a row of its groups: GROUPING and GROUPING_ID are 0
        const bool groupId = isWord(s[i], "GROUP_ID") && i + 1 < end && s[i + 1].group && s[i + 1].kids.empty();
        const bool grouping = (isWord(s[i], "GROUPING") || isWord(s[i], "GROUPING_ID")) && i + 1 < end && s[i + 1].group
                              && !s[i + 1].kids.empty();
        if (groupId || grouping) {
            s[i] = num("0");
            s.erase(s.begin() + static_cast<long>(i) + 1);
            --end;
        }
    }
    return end;
}

// Rewrites the block s[begin, end) when its GROUP BY has grouping sets; returns the new end.
size_t rewriteBlock(Seq& s, size_t begin, size_t end, bool onlyBlock, Budget& budget)
{
    size_t from = end, groupBy = end, having = end;
    for (size_t i = begin; i < end; ++i) {
        if (from == end && isWord(s[i], "FROM"))
            from = i;
        if (isWord(s[i], "GROUP") && isWordAt(s, i + 1, "BY"))
            groupBy = i;
        if (isWord(s[i], "HAVING"))
            having = i;
    }
    if (groupBy == end || from == end)
        return end;
    const size_t groupEnd = having > groupBy ? having : end;
    // a number in GROUP BY is a constant, the same for every row, not a select-list position
    for (size_t i = groupBy + 2; i < groupEnd; ++i)
        if (s[i].tok.kind == Tok::Number && !s[i].group && (i == groupBy + 2 || isOp(s[i - 1], ","))
            && (i + 1 == groupEnd || isOp(s[i + 1], ",")))
            s[i] = word("NULL");
    const Seq groupItems(s.begin() + static_cast<long>(groupBy + 2), s.begin() + static_cast<long>(groupEnd));
    if (!hasGroupingSyntax(groupItems)) {
        // one grouping: no group is a duplicate
        return plainGroupId(s, begin, end);
    }
    checkGroupingList(groupItems, s[groupBy + 1], false);
    // an analytic function ranks the rows of every grouping together, which the blocks of the
    // UNION ALL, each computing it over its own rows, would not: the select list's are
    // computed over the UNION ALL; elsewhere (HAVING, where Oracle has none) they stay refused
    for (size_t i = from; i < end; ++i)
        if (isWord(s[i], "OVER") || hasOver(s[i]))
            throw Failure{3001, s[i].tok.offset, {}, "analytic function over ROLLUP, CUBE or GROUPING SETS"};
    Grouping g;
    g.build(splitCommas(groupItems), s[groupBy]);

    size_t listBegin = begin + 1;
    Seq head{s[begin]};
    if (listBegin < from && (isWord(s[listBegin], "DISTINCT") || isWord(s[listBegin], "UNIQUE") || isWord(s[listBegin], "ALL")))
        head.push_back(s[listBegin++]);
    const std::vector<Seq> items = splitCommas(Seq(s.begin() + static_cast<long>(listBegin), s.begin() + static_cast<long>(from)));
    // the items with analytic functions, as computed over the blocks' columns, and those columns
    std::vector<Seq> overItems(items.size());
    std::vector<Seq> leaves;
    for (size_t c = 0; c < items.size(); ++c) {
        const Seq e = withoutAlias(items[c]);
        if (!std::any_of(e.begin(), e.end(), [](const Node& n) { return isWord(n, "OVER") || hasOver(n); }))
            continue;
        overItems[c] = overGroupedRows(e, g, leaves);
    }
    bool analytic = std::any_of(overItems.begin(), overItems.end(), [](const Seq& e) { return !e.empty(); });
    const Seq fromPart(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(groupBy));
    g.outerNames = declaredNames(fromPart);
    const Seq havingPart = having > groupBy && having < end
        ? Seq(s.begin() + static_cast<long>(having + 1), s.begin() + static_cast<long>(end)) : Seq{};

    // An ORDER BY that sorts by more than the result's columns (GROUPING(x), an expression):
    // each block computes those keys as columns of its own, which the outer query sorts by and
    // does not show.
    const bool ordered = onlyBlock && end + 1 < s.size() && isWord(s[end], "ORDER") && isWord(s[end + 1], "BY");
    const size_t orderEnd = ordered ? orderByEnd(s, end + 2) : end;
    std::vector<Seq> orderItems, sortKeys, overSortKeys;
    bool hiddenKeys = false;
    if (ordered) {
        std::set<std::string> shown;
        for (const Seq& item : items)
            if (std::string n = outputName(item); !n.empty())
                shown.insert(n);
        orderItems = splitCommas(Seq(s.begin() + static_cast<long>(end + 2), s.begin() + static_cast<long>(orderEnd)));
        for (const Seq& item : orderItems) {
            const Seq e = sortExpression(item);
            const bool plain = e.size() == 1 && (e[0].tok.kind == Tok::Number || (isName(e[0]) && shown.count(nameOf(e[0]))));
            const bool qualified = e.size() == 3 && isName(e[0]) && isOp(e[1], ".") && isName(e[2]) && shown.count(nameOf(e[2]));
            const bool over = std::any_of(e.begin(), e.end(), [](const Node& n) { return isWord(n, "OVER") || hasOver(n); });
            overSortKeys.push_back(over ? overGroupedRows(e, g, leaves) : Seq{});
            sortKeys.push_back(plain || qualified || over ? Seq{} : e);
            hiddenKeys |= !(plain || qualified);
            analytic |= over;
        }
    }
    hiddenKeys |= analytic;
    // DISTINCT sees the analytic functions' values, so it is the outer query's
    Seq outerHead{word("SELECT")};
    if (analytic && head.size() > 1) {
        outerHead.push_back(head[1]);
        head.pop_back();
    }

    Seq un;
    const size_t fromNodes = countNodes(fromPart);
    for (size_t k = 0; k < g.sets.size(); ++k) {
        const Set& set = g.sets[k];
        auto same = [](Set a, Set b) {
            std::sort(a.begin(), a.end());
            a.erase(std::unique(a.begin(), a.end()), a.end());
            std::sort(b.begin(), b.end());
            b.erase(std::unique(b.begin(), b.end()), b.end());
            return a == b;
        };
        g.groupId = 0;
        for (size_t j = 0; j < k; ++j)
            g.groupId += same(g.sets[j], set) ? 1 : 0;
        if (k)
            un.insert(un.end(), {word("UNION"), word("ALL")});
        const size_t branchBegin = un.size();
        un.insert(un.end(), head.begin(), head.end());
        std::vector<Seq> list;
        for (size_t c = 0; c < items.size(); ++c) {
            const Seq& item = items[c];
            if (!overItems[c].empty()) {
                // computed by the outer query from the columns qz_gN
                list.push_back({word("NULL"), word("AS"), word("qz_c" + std::to_string(c + 1))});
                continue;
            }
            Seq it = forSet(item, g, set, budget);
            // a column the set leaves out keeps its name
            // (t.col is a qualified column, no alias)
            const bool aliased = item.size() >= 2 && isName(item.back()) && !isReserved(item.back())
                && !isOp(item[item.size() - 2], ".");
            if (keyOf(it) != keyOf(item) && !aliased && (item.size() == 1 || (item.size() == 3 && isOp(item[1], "."))) && isName(item.back())) {
                Node name = item.back();
                name.tok.kind = Tok::QuotedIdent;
                name.tok.value = nameOf(item.back());
                name.tok.text = sql::quoteIdent(name.tok.value);
                it.push_back(word("AS"));
                it.push_back(name);
            }
            if (hiddenKeys) {
                it = withoutAlias(it);
                it.insert(it.end(), {word("AS"), word("qz_c" + std::to_string(c + 1))});
            }
            list.push_back(it);
        }
        for (size_t l = 0; l < leaves.size(); ++l) {
            Seq leaf = forSet(leaves[l], g, set, budget);
            leaf.insert(leaf.end(), {word("AS"), word("qz_g" + std::to_string(l + 1))});
            list.push_back(leaf);
        }
        if (hiddenKeys)
            for (size_t o = 0; o < sortKeys.size(); ++o)
                if (!sortKeys[o].empty()) {
                    Seq key = forSet(sortKeys[o], g, set, budget);
                    key.insert(key.end(), {word("AS"), word("qz_o" + std::to_string(o + 1))});
                    list.push_back(key);
                }
        if (set.empty() && !list.empty()) {
            // The grand total aggregates every row, also for a select list that holds no
            // aggregate: SQLite takes such a list as no aggregate, which HAVING cannot follow
            // and which gives no row of an empty source. A count beside the first item makes it
            // one; the item keeps its value and its name.
            const Seq expr = withoutAlias(list[0]);
            Seq item{word("CASE"), word("WHEN"), word("COUNT"), group({op("*")}), op(">="), num("0"), word("THEN"),
                group(expr), word("END")};
            item.insert(item.end(), list[0].begin() + static_cast<long>(expr.size()), list[0].end());
            list[0] = item;
        }
        Seq joined = joinCommas(list);
        un.insert(un.end(), joined.begin(), joined.end());
        // the FROM part is copied as it is, with any grouping sets of its subqueries made already
        budget.used += fromNodes;
        if (budget.used > budget.limit)
            throw Failure{3001, s[groupBy].tok.offset};
        un.insert(un.end(), fromPart.begin(), fromPart.end());
        if (!set.empty()) {
            un.insert(un.end(), {word("GROUP"), word("BY")});
            std::vector<Seq> by;
            for (size_t idx : set)
                by.push_back(g.exprs[idx]);
            Seq b = joinCommas(by);
            un.insert(un.end(), b.begin(), b.end());
        }
        if (!havingPart.empty()) {
            un.push_back(word("HAVING"));
            Seq h = forSet(havingPart, g, set, budget);
            un.insert(un.end(), h.begin(), h.end());
        }
        if (set.empty()) {
            // the grand total is one row, also of a select list without aggregates, which
            // SQLite would give once for each source row
            Seq branch(un.begin() + static_cast<long>(branchBegin), un.end());
            branch.insert(branch.end(), {word("LIMIT"), num("1"), word("OFFSET"), num("0")});
            un.erase(un.begin() + static_cast<long>(branchBegin), un.end());
            un.insert(un.end(), {word("SELECT"), op("*"), word("FROM"), group(branch)});
        }
    }
    if (budget.used > budget.limit)
        throw Failure{3001, s[groupBy].tok.offset};
    Seq block{word("SELECT"), op("*"), word("FROM"), group(un)};
    // without an ORDER BY: the order of Oracle's sort, by the grouping columns that are shown
    auto sortOrder = [&]() {
        std::vector<Seq> order;
        if (onlyBlock && (end >= s.size() || !isWord(s[end], "ORDER")))
            for (size_t idx = 0; idx < g.exprs.size(); ++idx)
                for (size_t c = 0; c < items.size(); ++c)
                    if (overItems[c].empty() && keyOf(withoutAlias(items[c])) == g.keys[idx]) {
                        order.push_back({num(std::to_string(c + 1))});
                        break;
                    }
        if (order.empty())
            return Seq{};
        Seq o{word("ORDER"), word("BY")};
        Seq by = joinCommas(order);
        o.insert(o.end(), by.begin(), by.end());
        return o;
    };
    if (hiddenKeys) {
        // the result's columns under the names the ORDER BY may use, then the sort keys
        std::vector<Seq> shownColumns;
        for (size_t c = 0; c < items.size(); ++c) {
            const std::string n = outputName(items[c]);
            Seq col = overItems[c].empty() ? Seq{word("qz_c" + std::to_string(c + 1))} : overItems[c];
            if (!n.empty()) {
                Node alias = items[c].back();
                alias.tok.kind = Tok::QuotedIdent;
                alias.tok.value = n;
                alias.tok.text = "\"" + n + "\"";
                col.insert(col.end(), {word("AS"), alias});
            }
            shownColumns.push_back(col);
        }
        block = outerHead;
        Seq joined = joinCommas(shownColumns);
        block.insert(block.end(), joined.begin(), joined.end());
        block.insert(block.end(), {word("FROM"), group(un)});
        if (orderItems.empty()) {
            const Seq o = sortOrder();
            block.insert(block.end(), o.begin(), o.end());
        }
        for (size_t o = 0; o < orderItems.size(); ++o) {
            block.push_back(o ? op(",") : word("ORDER"));
            if (!o)
                block.push_back(word("BY"));
            Seq item = orderItems[o];
            if (!overSortKeys[o].empty()) {
                item.erase(item.begin(), item.begin() + static_cast<long>(sortExpression(item).size()));
                item.insert(item.begin(), overSortKeys[o].begin(), overSortKeys[o].end());
            } else if (!sortKeys[o].empty()) {
                item.erase(item.begin(), item.begin() + static_cast<long>(sortKeys[o].size()));
                item.insert(item.begin(), word("qz_o" + std::to_string(o + 1)));
            } else if (item.size() >= 3 && isOp(item[1], ".")) {
                item.erase(item.begin(), item.begin() + 2); // the result's column, unqualified
            }
            block.insert(block.end(), item.begin(), item.end());
        }
        s.erase(s.begin() + static_cast<long>(begin), s.begin() + static_cast<long>(orderEnd));
        s.insert(s.begin() + static_cast<long>(begin), block.begin(), block.end());
        return begin + block.size();
    }
    const Seq o = sortOrder();
    block.insert(block.end(), o.begin(), o.end());
    s.erase(s.begin() + static_cast<long>(begin), s.begin() + static_cast<long>(end));
    s.insert(s.begin() + static_cast<long>(begin), block.begin(), block.end());
    return begin + block.size();
}

// ORDER BY after the wrapped block names the columns of its result: qualifiers go.
void unqualifyOrderBy(Seq& s, size_t from)
{
    for (size_t i = from; i + 2 < s.size(); ++i)
        if (isName(s[i]) && isOp(s[i + 1], ".") && isName(s[i + 2]) && !(i + 3 < s.size() && s[i + 3].group)) {
            s.erase(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + 2));
        }
}

void groupingSetsLevel(Seq& s, Budget& budget)
{
    breakPoint(s.size());
    for (Node& n : s)
        if (n.group)
            groupingSetsLevel(n.kids, budget);
    bool any = false, groupId = false;
    for (const Node& n : s) {
        if (isWord(n, "ROLLUP") || isWord(n, "CUBE") || isWord(n, "SETS") || (n.group && n.kids.empty())
            || (!n.group && n.tok.kind == Tok::Number))
            any = true;
        groupId = groupId || isWord(n, "GROUP_ID") || isWord(n, "GROUPING") || isWord(n, "GROUPING_ID");
    }
    if (!any && !groupId)
        return;
    size_t blocks = 0;
    for (const Node& n : s)
        if (isWord(n, "SELECT"))
            ++blocks;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!isWord(s[i], "SELECT"))
            continue;
        size_t end = i + 1;
        while (end < s.size() && !endsBlock(s[end]))
            ++end;
        const size_t newEnd = rewriteBlock(s, i, end, blocks == 1, budget);
        if (newEnd != end && blocks == 1)
            for (size_t k = newEnd; k + 1 < s.size(); ++k)
                if (isWord(s[k], "ORDER") && isWord(s[k + 1], "BY"))
                    unqualifyOrderBy(s, k + 2);
        i = newEnd - 1;
    }
}

} // namespace

void groupingSets(Seq& s)
{
    Budget budget;
    budget.limit = kMaxGroupingSets * countNodes(s) + 4096;
    groupingSetsLevel(s, budget);
}

} // namespace dialect
} // namespace qzdb
