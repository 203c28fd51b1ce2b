// The rewriting of clauses Oracle has and SQLite has not, or has otherwise: FETCH FIRST and
// OFFSET, the NULL order of ORDER BY, outer joins written with "(+)", and ROWNUM as a LIMIT or
// as row_number().

#include "CNumbers.h"
#include "OracleSqlInternal.h"

#include <cmath>
#include <functional>

namespace qzdb {
namespace dialect {

// [OFFSET n ROW[S]] FETCH FIRST|NEXT m ROW[S] ONLY -> LIMIT m [OFFSET n]
void Rewriter::fetchFirst(Seq& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        size_t start = i;
        Seq offset, count;
        size_t k = i;
        if (isWord(s[k], "OFFSET")) {
            size_t e = k + 1;
            while (e < s.size() && !isWord(s[e], "ROW") && !isWord(s[e], "ROWS"))
                ++e;
            if (e >= s.size() || e == k + 1)
                continue;
            offset.assign(s.begin() + k + 1, s.begin() + e);
            k = e + 1;
        }
        if (isWordAt(s, k, "FETCH") && (isWordAt(s, k + 1, "FIRST") || isWordAt(s, k + 1, "NEXT"))) {
            size_t e = k + 2;
            while (e < s.size() && !isWord(s[e], "ROW") && !isWord(s[e], "ROWS"))
                ++e;
            const bool percent = e > k + 2 && isWord(s[e - 1], "PERCENT");
            const bool ties = e < s.size() && isWordAt(s, e + 1, "WITH") && isWordAt(s, e + 2, "TIES");
            if ((percent || ties) && e < s.size()) {
                // A compound query's share of rows and its ties count the compound's rows: it
                // becomes the one block SELECT * FROM (compound), ordered as it was (by
                // positions or by the names of its first branch's columns, which that block has).
                size_t order = start;
                bool compound = false;
                for (size_t j = 0; j < start; ++j) {
                    compound = compound || isWord(s[j], "UNION") || isWord(s[j], "INTERSECT") || isWord(s[j], "MINUS")
                               || isWord(s[j], "EXCEPT");
                    if (isWord(s[j], "ORDER") && isWordAt(s, j + 1, "BY"))
                        order = j;
                }
                if (compound) {
                    Seq block{word("SELECT"), op("*"), word("FROM"), group(Seq(s.begin(), s.begin() + static_cast<long>(order)))};
                    const size_t shift = block.size();
                    s.erase(s.begin(), s.begin() + static_cast<long>(order));
                    s.insert(s.begin(), block.begin(), block.end());
                    i = start - order + shift - 1; // on at the limit, now of one block
                    continue;
                }
            }
            if (ties) {
                Seq n(s.begin() + k + 2, s.begin() + e - (percent ? 1 : 0));
                if (n.empty())
                    n = {num("1")};
                // p PERCENT: the count of that share of the rows, then its ties
                if (percent)
                    n = percentOfRows(s, start, n);
                withTies(s, start, offset, n, e + 3);
                continue;
            }
            if (e >= s.size() || !isWordAt(s, e + 1, "ONLY"))
                continue;
            count.assign(s.begin() + k + 2, s.begin() + e - (percent ? 1 : 0));
            if (count.empty())
                count = {num("1")};
            if (percent)
                count = percentOfRows(s, start, count);
            k = e + 2;
        } else if (offset.empty()) {
            continue;
        }
        // a count's fraction is cut off, and a negative or NULL count is no row
        auto rows = [](const Seq& n) {
            Seq cast{word("CAST"), group(n)};
            cast[1].kids.insert(cast[1].kids.end(), {word("AS"), word("INTEGER")});
            Seq whole{word("coalesce"), group(cast)};
            whole[1].kids.insert(whole[1].kids.end(), {op(","), num("0")});
            Seq atLeast{word("max"), group({num("0"), op(",")})};
            atLeast[1].kids.insert(atLeast[1].kids.end(), whole.begin(), whole.end());
            return atLeast;
        };
        Seq l{word("LIMIT")};
        if (count.empty())
            l.push_back(num("-1"));
        else
            l.push_back(group(rows(count)));
        // an OFFSET keeps SQLite from merging a limited query into one that reads it and
        // sorts its rows, which would sort first and limit after (a view, a subquery)
        l.push_back(word("OFFSET"));
        l.push_back(offset.empty() ? num("0") : group(rows(offset)));
        s.erase(s.begin() + start, s.begin() + k);
        s.insert(s.begin() + start, l.begin(), l.end());
        i = start + l.size() - 1;
    }
}

// Oracle sorts NULLs as the greatest values: last when ascending, first when descending.
void Rewriter::fixOrderBy(Seq& s)
{
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (!isWord(s[i], "ORDER") || !isWord(s[i + 1], "BY"))
            continue;
        size_t end = i + 2;
        while (end < s.size() && !isWord(s[end], "FOR") && !isWord(s[end], "UNION")
               && !isWord(s[end], "INTERSECT") && !isWord(s[end], "EXCEPT") && !isWord(s[end], "LIMIT")
               && !isWord(s[end], "ROWS") && !isWord(s[end], "RANGE"))
            ++end;
        // the items' nodes move into the new list, each item followed by its NULLS order
        Seq joined;
        joined.reserve(end - i);
        const auto at = [&](size_t k) { return s.begin() + static_cast<std::ptrdiff_t>(k); };
        for (size_t from = i + 2, k = from; k <= end; ++k) {
            if (k < end && !isOp(s[k], ","))
                continue;
            const bool hasNulls = std::any_of(at(from), at(k), [](const Node& n) { return isWord(n, "NULLS"); });
            const bool desc = k > from && isWord(s[k - 1], "DESC");
            joined.insert(joined.end(), std::make_move_iterator(at(from)), std::make_move_iterator(at(k)));
            if (!hasNulls && k > from) {
                joined.push_back(word("NULLS"));
                joined.push_back(word(desc ? "FIRST" : "LAST"));
            }
            if (k < end)
                joined.push_back(op(","));
            from = k + 1;
        }
        s.erase(at(i + 2), at(end));
        s.insert(at(i + 2), std::make_move_iterator(joined.begin()), std::make_move_iterator(joined.end()));
        i += 1 + joined.size();
    }
}

// Query blocks at this level: from SELECT up to a set operator or the end.
std::vector<std::pair<size_t, size_t>> Rewriter::queryBlocks(const Seq& s)
{
    std::vector<std::pair<size_t, size_t>> blocks;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!isWord(s[i], "SELECT"))
            continue;
        size_t j = i + 1;
        while (j < s.size() && !isWord(s[j], "UNION") && !isWord(s[j], "INTERSECT") && !isWord(s[j], "EXCEPT"))
            ++j;
        blocks.emplace_back(i, j);
        i = j;
    }
    return blocks;
}

// The top-level conjuncts of s[b, e); false when an OR stands at the top level.
bool Rewriter::conjuncts(const Seq& s, size_t b, size_t e, std::vector<Seq>& out)
{
    out.assign(1, Seq());
    bool inBetween = false;
    for (size_t i = b; i < e; ++i) {
        if (isWord(s[i], "OR"))
            return false;
        if (isWord(s[i], "BETWEEN"))
            inBetween = true;
        if (isWord(s[i], "AND")) {
            if (inBetween)
                inBetween = false;
            else {
                out.emplace_back();
                continue;
            }
        }
        out.back().push_back(s[i]);
    }
    return true;
}

namespace {

bool subqueryKids(const Seq& kids) { return isWordAt(kids, 0, "SELECT") || isWordAt(kids, 0, "WITH"); }

// A condition `c` without its outer join marks, at any depth of its expressions (a mark
// stands after a column in a function's arguments too), not in its subqueries: true when it
// had one. `alias` is the table they mark; `ok` turns false when they mark more than one or a
// mark follows no qualified column.
bool withoutMarks(const Seq& c, Seq& cleaned, std::string& alias, bool& ok)
{
    bool any = false;
    for (size_t k = 0; k < c.size(); ++k) {
        if (Rewriter::isOuterMark(c[k])) {
            any = true;
            if (k >= 3 && isOp(c[k - 2], ".") && isName(c[k - 3])) {
                const std::string a = nameOf(c[k - 3]);
                if (!alias.empty() && alias != a)
                    ok = false;
                alias = a;
            } else {
                ok = false;
            }
            continue;
        }
        if (c[k].group && !subqueryKids(c[k].kids)) {
            Node g = c[k];
            g.kids.clear();
            any = withoutMarks(c[k].kids, g.kids, alias, ok) || any;
            cleaned.push_back(std::move(g));
            continue;
        }
        cleaned.push_back(c[k]);
    }
    return any;
}

bool holdsMark(const Seq& s, size_t b, size_t e)
{
    for (size_t i = b; i < e; ++i)
        if (Rewriter::isOuterMark(s[i])
            || (s[i].group && !subqueryKids(s[i].kids) && holdsMark(s[i].kids, 0, s[i].kids.size())))
            return true;
    return false;
}

} // namespace

// Oracle's outer joins written with "(+)" in a FROM list of plain tables: the marked
// table becomes a LEFT JOIN whose ON holds the marked conditions.
void Rewriter::outerJoins(Seq& s)
{
    auto blocks = queryBlocks(s);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        outerJoinBlock(s, it->first, it->second);
}

void Rewriter::outerJoinBlock(Seq& s, size_t begin, size_t end)
{
    size_t from = end, where = end, whereEnd = end;
    for (size_t i = begin; i < end; ++i) {
        if (from == end && isWord(s[i], "FROM"))
            from = i;
        else if (from != end && where == end && isWord(s[i], "WHERE"))
            where = i;
        else if (where != end && whereEnd == end
                 && (isWord(s[i], "GROUP") || isWord(s[i], "ORDER") || isWord(s[i], "HAVING")
                     || isWord(s[i], "CONNECT") || isWord(s[i], "START") || isWord(s[i], "FOR")))
            whereEnd = i;
    }
    if (where == end)
        return;
    if (!holdsMark(s, where, whereEnd))
        return;
    // FROM items: [schema.]table [alias]
    struct Item {
        Seq nodes;
        std::string alias;
        std::vector<Seq> on;
    };
    std::vector<Item> items;
    for (Seq& part : splitCommas(Seq(s.begin() + from + 1, s.begin() + where))) {
        if (part.empty() || part.size() > 4)
            return;
        for (const Node& n : part)
            if (isReserved(n) && !isWord(n, "AS"))
                return;
        if (!isName(part.back()) && !part.back().group)
            return;
        Item item;
        item.alias = part.back().group ? std::string() : nameOf(part.back());
        item.nodes = part;
        items.push_back(std::move(item));
    }
    std::vector<Seq> conj;
    if (!conjuncts(s, where + 1, whereEnd, conj))
        return;
    std::vector<Seq> rest;
    for (Seq& c : conj) {
        std::string alias;
        bool ok = true;
        Seq cleaned;
        const bool any = withoutMarks(c, cleaned, alias, ok);
        if (!any) {
            rest.push_back(c);
            continue;
        }
        auto target = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.alias == alias; });
        if (!ok || target == items.end())
            return; // leave the text to fail as it is
        target->on.push_back(cleaned);
    }
    Seq fromSeq{word("FROM")};
    bool first = true;
    for (const Item& i : items) {
        if (!i.on.empty())
            continue;
        if (!first)
            fromSeq.push_back(op(","));
        first = false;
        fromSeq.insert(fromSeq.end(), i.nodes.begin(), i.nodes.end());
    }
    if (first)
        return; // every table optional: not a join Oracle accepts either
    for (const Item& i : items) {
        if (i.on.empty())
            continue;
        fromSeq.push_back(word("LEFT"));
        fromSeq.push_back(word("JOIN"));
        fromSeq.insert(fromSeq.end(), i.nodes.begin(), i.nodes.end());
        fromSeq.push_back(word("ON"));
        for (size_t k = 0; k < i.on.size(); ++k) {
            if (k)
                fromSeq.push_back(word("AND"));
            fromSeq.push_back(group(i.on[k]));
        }
    }
    if (!rest.empty()) {
        fromSeq.push_back(word("WHERE"));
        for (size_t k = 0; k < rest.size(); ++k) {
            if (k)
                fromSeq.push_back(word("AND"));
            fromSeq.insert(fromSeq.end(), rest[k].begin(), rest[k].end());
        }
    }
    s.erase(s.begin() + from, s.begin() + whereEnd);
    s.insert(s.begin() + from, fromSeq.begin(), fromSeq.end());
}

// ROWNUM filters become LIMIT; ROWNUM elsewhere in a select becomes row_number() over ().
void Rewriter::rownum(Seq& s)
{
    // Query blocks at this level: from SELECT up to a set operator or the end.
    std::vector<std::pair<size_t, size_t>> blocks;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!isWord(s[i], "SELECT"))
            continue;
        size_t j = i + 1;
        while (j < s.size() && !isWord(s[j], "UNION") && !isWord(s[j], "INTERSECT") && !isWord(s[j], "EXCEPT"))
            ++j;
        blocks.emplace_back(i, j);
        i = j;
    }
    const bool compound = blocks.size() > 1;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        rownumBlock(s, it->first, it->second, compound);
}

void Rewriter::rownumBlock(Seq& s, size_t begin, size_t end, bool compound)
{
    // ROWNUM in the block, also inside a parenthesised condition (a hierarchical query's WHERE)
    std::function<bool(const Node&)> rownumIn = [&](const Node& n) {
        if (!n.group)
            return isWord(n, "ROWNUM");
        if (isWordAt(n.kids, 0, "SELECT") || isWordAt(n.kids, 0, "WITH"))
            return false;
        return std::any_of(n.kids.begin(), n.kids.end(), rownumIn);
    };
    bool any = false;
    for (size_t i = begin; i < end && !any; ++i)
        any = rownumIn(s[i]);
    if (!any)
        return;
    size_t from = end, where = end, whereEnd = end;
    for (size_t i = begin; i < end; ++i) {
        if (from == end && isWord(s[i], "FROM"))
            from = i;
        else if (where == end && isWord(s[i], "WHERE"))
            where = i;
        else if (where != end && whereEnd == end
                 && (isWord(s[i], "GROUP") || isWord(s[i], "ORDER") || isWord(s[i], "HAVING")
                     || isWord(s[i], "CONNECT") || isWord(s[i], "START") || isWord(s[i], "FOR")))
            whereEnd = i;
    }
    // an analytic function of the select list sees only the rows ROWNUM lets through
    bool analytic = false;
    std::function<bool(const Node&)> over = [&](const Node& n) {
        if (!n.group)
            return isWord(n, "OVER");
        if (isWordAt(n.kids, 0, "SELECT") || isWordAt(n.kids, 0, "WITH"))
            return false;
        return std::any_of(n.kids.begin(), n.kids.end(), over);
    };
    for (size_t i = begin + 1; i < end && i < from; ++i)
        analytic = analytic || over(s[i]);
    Seq limit;
    if (where != end) {
        std::vector<Seq> conj;
        if (conjuncts(s, where + 1, whereEnd, conj)) {
            std::vector<Seq> keep;
            for (Seq& c : conj) {
                Seq lim = rownumLimit(c);
                if (lim.empty())
                    keep.push_back(c);
                else
                    limit = limit.empty() ? lim : rownumMin(limit, lim);
            }
            if (!limit.empty()) {
                Seq w;
                for (size_t k = 0; k < keep.size(); ++k) {
                    if (k)
                        w.push_back(word("AND"));
                    w.insert(w.end(), keep[k].begin(), keep[k].end());
                }
                if (!w.empty())
                    w.insert(w.begin(), word("WHERE"));
                const size_t removed = whereEnd - where;
                s.erase(s.begin() + where, s.begin() + whereEnd);
                s.insert(s.begin() + where, w.begin(), w.end());
                end = end - removed + w.size();
                whereEnd = where + w.size();
            }
        }
    }
    // ROWNUM left in the select list
    for (size_t i = begin; i < (from == end ? end : from); ++i) {
        if (isWord(s[i], "ROWNUM") && !(i > 0 && isOp(s[i - 1], "."))) {
            Seq rn{word("row_number"), group({}), word("over"), group({})};
            s.erase(s.begin() + i);
            s.insert(s.begin() + i, rn.begin(), rn.end());
            end += rn.size() - 1;
            if (from != s.size() && from > i)
                from += rn.size() - 1;
            i += rn.size() - 1;
        }
    }
    if (limit.empty())
        return;
    // An aggregate without GROUP BY counts the rows ROWNUM let through: limit the source rows.
    bool aggregate = false, grouped = false;
    for (size_t i = begin + 1; i < end && i < from; ++i) {
        if (i + 1 < end && s[i + 1].group && !s[i].group && s[i].tok.kind == Tok::Word) {
            const std::string& u = s[i].tok.upper;
            if (u == "COUNT" || u == "SUM" || u == "MIN" || u == "MAX" || u == "AVG")
                aggregate = true;
        }
    }
    // ROWNUM is given before ORDER BY sorts: the sort sees only the rows the limit let through
    bool ordered = false, hierarchical = false;
    for (size_t i = begin; i < end; ++i) {
        if (isWord(s[i], "GROUP"))
            grouped = true;
        if (isWord(s[i], "ORDER") && isWordAt(s, i + 1, "BY"))
            ordered = true;
        if (isWord(s[i], "CONNECT") || isWord(s[i], "START"))
            hierarchical = true;
    }
    bool oneSource = false;
    if (from != end) {
        size_t srcEnd = from + 1;
        while (srcEnd < end && !isWord(s[srcEnd], "WHERE") && !isWord(s[srcEnd], "GROUP") && !isWord(s[srcEnd], "ORDER")
               && !isWord(s[srcEnd], "HAVING"))
            ++srcEnd;
        oneSource = std::none_of(s.begin() + from + 1, s.begin() + srcEnd,
                                 [](const Node& n) { return isOp(n, ",") || isWord(n, "JOIN"); });
    }
    if (analytic && !oneSource && !hierarchical && !compound)
        throw Failure{3001, s[begin].tok.offset, {}, "ROWNUM with an analytic function over a join"};
    aggregate = aggregate || (analytic && !hierarchical && !compound);
    if (ordered && !hierarchical && !(aggregate || grouped) && !oneSource && !compound) {
        // the block without its ORDER BY is limited, then sorted by the result's columns
        size_t order = begin;
        while (order < end && !(isWord(s[order], "ORDER") && isWordAt(s, order + 1, "BY")))
            ++order;
        size_t orderEnd = order + 2;
        while (orderEnd < end && !(isWord(s[orderEnd], "FOR") && isWordAt(s, orderEnd + 1, "UPDATE")))
            ++orderEnd;
        Seq inner(s.begin() + begin, s.begin() + order);
        inner.push_back(word("LIMIT"));
        inner.insert(inner.end(), limit.begin(), limit.end());
        // an OFFSET keeps SQLite from merging the limited subquery into the sorting query,
        // which would sort first and limit after
        inner.insert(inner.end(), {word("OFFSET"), num("0")});
        Seq wrapped{word("SELECT"), op("*"), word("FROM"), group(inner)};
        for (size_t i = order; i < orderEnd; ++i) {
            // the result's columns carry no qualifier
            if (isName(s[i]) && i + 2 < orderEnd && isOp(s[i + 1], ".") && isName(s[i + 2]))
                ++i;
            else
                wrapped.push_back(s[i]);
        }
        s.erase(s.begin() + begin, s.begin() + orderEnd);
        s.insert(s.begin() + begin, wrapped.begin(), wrapped.end());
        return;
    }
    if ((aggregate || grouped || (ordered && !hierarchical && !compound)) && from != end) {
        // FROM src [WHERE ...] -> FROM (SELECT * FROM src [WHERE ...] LIMIT n) alias
        size_t srcEnd = from + 1;
        while (srcEnd < end && !isWord(s[srcEnd], "GROUP") && !isWord(s[srcEnd], "ORDER")
               && !isWord(s[srcEnd], "HAVING"))
            ++srcEnd;
        Seq inner{word("SELECT"), op("*"), word("FROM")};
        inner.insert(inner.end(), s.begin() + from + 1, s.begin() + srcEnd);
        inner.push_back(word("LIMIT"));
        inner.insert(inner.end(), limit.begin(), limit.end());
        inner.insert(inner.end(), {word("OFFSET"), num("0")});
        Seq repl{word("FROM"), group(inner)};
        // a single table keeps its name or alias for qualified column references
        size_t wEnd = from + 1;
        while (wEnd < srcEnd && !isWord(s[wEnd], "WHERE"))
            ++wEnd;
        Seq src(s.begin() + from + 1, s.begin() + wEnd);
        if (!src.empty() && isName(src.back()) && std::none_of(src.begin(), src.end(), [](const Node& n) {
                return isOp(n, ",") || isWord(n, "JOIN");
            }))
            repl.push_back(src.back());
        s.erase(s.begin() + from, s.begin() + srcEnd);
        s.insert(s.begin() + from, repl.begin(), repl.end());
        return;
    }
    // LIMIT goes after ORDER BY, before FOR UPDATE
    size_t at = end;
    for (size_t i = begin; i < end; ++i)
        if (isWord(s[i], "FOR") && isWordAt(s, i + 1, "UPDATE"))
            at = i;
    Seq l{word("LIMIT")};
    l.insert(l.end(), limit.begin(), limit.end());
    l.insert(l.end(), {word("OFFSET"), num("0")}); // kept apart from a query that reads it
    if (compound) {
        Seq inner(s.begin() + begin, s.begin() + at);
        inner.insert(inner.end(), l.begin(), l.end());
        Seq wrapped{word("SELECT"), op("*"), word("FROM"), group(inner)};
        s.erase(s.begin() + begin, s.begin() + at);
        s.insert(s.begin() + begin, wrapped.begin(), wrapped.end());
    } else {
        s.insert(s.begin() + at, l.begin(), l.end());
    }
}

// ROWNUM counts only the rows that passed, so a comparison of it with a value holds for the
// numbers 1, 2, ... up to the first one it fails for, and for no row after that one: the
// comparison is a LIMIT of that count (-1: every row). Empty when c is no such comparison.
Seq Rewriter::rownumLimit(const Seq& c)
{
    if (c.size() == 1 && c[0].group)
        return rownumLimit(c[0].kids);
    auto isValue = [](const Node& n) { return !n.group && (n.tok.kind == Tok::Number || n.tok.kind == Tok::Bind); };
    auto count = [](double n) { return num(std::to_string(n > 1e18 ? -1LL : static_cast<long long>(n))); };
    if (c.size() == 5 && isWord(c[0], "ROWNUM") && isWord(c[1], "BETWEEN") && isWord(c[3], "AND")
        && c[2].tok.kind == Tok::Number && c[4].tok.kind == Tok::Number && !c[2].group && !c[4].group) {
        const double lo = cStrtod(c[2].tok.text.c_str()), hi = cStrtod(c[4].tok.text.c_str());
        return {count(lo <= 1 && hi >= 1 ? std::floor(hi) : 0)};
    }
    if (c.size() != 3 || c[1].group || c[1].tok.kind != Tok::Op)
        return {};
    std::string o = c[1].tok.upper;
    const Node* v = nullptr;
    if (isWord(c[0], "ROWNUM") && isValue(c[2])) {
        v = &c[2];
    } else if (isWord(c[2], "ROWNUM") && isValue(c[0])) {
        v = &c[0];
        static const std::pair<const char*, const char*> mirror[] = {{">=", "<="}, {"<=", ">="}, {">", "<"}, {"<", ">"}};
        for (const auto& [from, to] : mirror)
            if (o == from) {
                o = to;
                break;
            }
    } else {
        return {};
    }
    if (o == "!=" || o == "^=")
        o = "<>";
    if (v->tok.kind == Tok::Number) {
        const double x = cStrtod(v->tok.text.c_str());
        if (o == "<=")
            return x >= 1 && v->tok.text.find_first_not_of("0123456789") == std::string::npos ? Seq{*v}
                                                                                             : Seq{count(x >= 1 ? std::floor(x) : 0)};
        if (o == "<")
            return x > 1 && v->tok.text.find_first_not_of("0123456789") == std::string::npos
                       ? Seq{group({*v, op("-"), num("1")})}
                       : Seq{count(x > 1 ? std::ceil(x) - 1 : 0)};
        if (o == "=")
            return {count(x == 1 ? 1 : 0)};
        if (o == ">")
            return {count(x < 1 ? -1 : 0)};
        if (o == ">=")
            return {count(x <= 1 ? -1 : 0)};
        if (o == "<>")
            return {count(x >= 1 && x == std::floor(x) ? x - 1 : -1)};
        return {};
    }
    // a bind: its value decides when the statement runs
    if (o == "<=")
        return {*v};
    if (o == "<")
        return {group({*v, op("-"), num("1")})};
    const char* test = o == "=" ? "= 1" : o == ">" ? "< 1" : o == ">=" ? "<= 1" : nullptr;
    if (!test)
        return {};
    const char* yes = o == "=" ? "1" : "-1";
    return {group({word("CASE"), word("WHEN"), word("CAST"), group({*v, word("AS"), word("NUMERIC")}),
                   op(o == "=" ? "=" : o == ">" ? "<" : "<="), num("1"), word("THEN"), num(yes), word("ELSE"),
                   num("0"), word("END")})};
}

// The smaller of two row limits, where -1 is every row.
Seq Rewriter::rownumMin(const Seq& a, const Seq& b)
{
    auto literal = [](const Seq& x, long long& v) {
        if (x.size() == 1 && !x[0].group && x[0].tok.kind == Tok::Number) {
            v = toLL(x[0].tok.text);
            return true;
        }
        if (x.size() == 2 && isOp(x[0], "-") && !x[1].group && x[1].tok.kind == Tok::Number) {
            v = -toLL(x[1].tok.text);
            return true;
        }
        return false;
    };
    long long x = 0, y = 0;
    if (literal(a, x) && literal(b, y))
        return x < 0 ? b : y < 0 ? a : x < y ? a : b;
    Seq r{word("CASE"), word("WHEN"), group(a), op("<"), num("0"), word("THEN"), group(b), word("WHEN"), group(b),
          op("<"), num("0"), word("THEN"), group(a), word("WHEN"), group(a), op("<"), group(b), word("THEN"),
          group(a), word("ELSE"), group(b), word("END")};
    return {group(r)};
}

// Every query block has a FROM clause in Oracle ("SELECT 1" is ORA-00923), which SQLite
// would run.
void requireFrom(const Seq& s, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].group) {
            requireFrom(s[i].kids, depth + 1);
            continue;
        }
        if (!isWord(s[i], "SELECT"))
            continue;
        size_t k = i + 1;
        while (k < s.size() && !isWord(s[k], "FROM") && !isWord(s[k], "UNION") && !isWord(s[k], "INTERSECT")
               && !isWord(s[k], "MINUS") && !isWord(s[k], "EXCEPT") && !isWord(s[k], "SELECT")) {
            if (s[k].group)
                requireFrom(s[k].kids, depth + 1);
            ++k;
        }
        if (k == s.size() || !isWord(s[k], "FROM"))
            throw Failure{923, k < s.size() ? s[k].tok.offset : s.back().tok.offset};
        i = k;
    }
}

} // namespace dialect
} // namespace qzdb
