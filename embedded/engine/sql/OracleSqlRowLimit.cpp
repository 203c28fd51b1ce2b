// FETCH FIRST n ROWS WITH TIES: the rows of the first n and every further row that sorts
// equal to the last of them, as a LIMIT counted by the rank of the ORDER BY; FETCH FIRST
// p PERCENT ROWS as a LIMIT of that share of the query's rows.

#include "OracleSqlInternal.h"

#include <algorithm>
#include <charconv>

namespace qzdb {
namespace dialect {

namespace {

// Where the query block before fetchAt has its SELECT, FROM and ORDER BY (s.size() where it
// has none); a compound query has no single block to count or rank.
void blockParts(const Seq& s, size_t fetchAt, size_t& select, size_t& from, size_t& order)
{
    select = from = order = s.size();
    for (size_t i = 0; i < fetchAt; ++i) {
        if (isWord(s[i], "SELECT")) {
            if (select != s.size())
                throw Failure{3001, s[fetchAt].tok.offset, {}, "FETCH FIRST over a compound query"};
            select = i;
        }
        if (select != s.size() && from == s.size() && isWord(s[i], "FROM"))
            from = i;
        if (isWord(s[i], "ORDER") && isWordAt(s, i + 1, "BY"))
            order = i;
    }
}

// SELECT * FROM (query) ordered by a position: the name of that column of the query's first
// block (its alias, or the column it selects); empty where it has none.
Seq derivedColumnName(const Seq& s, size_t from, const Node& key)
{
    if (from + 1 >= s.size() || !s[from + 1].group || (from + 2 < s.size() && !isWord(s[from + 2], "ORDER")))
        return {};
    const Seq& q = s[from + 1].kids;
    size_t select = 0;
    while (select < q.size() && !isWord(q[select], "SELECT"))
        ++select;
    size_t end = select + 1;
    while (end < q.size() && !isWord(q[end], "FROM"))
        ++end;
    if (end >= q.size())
        return {};
    size_t b = select + 1;
    while (b < end && (isWord(q[b], "DISTINCT") || isWord(q[b], "UNIQUE") || isWord(q[b], "ALL")))
        ++b;
    const std::vector<Seq> items = splitCommas(Seq(q.begin() + static_cast<long>(b), q.begin() + static_cast<long>(end)));
    size_t at = 0;
    if (std::from_chars(key.tok.text.data(), key.tok.text.data() + key.tok.text.size(), at).ec != std::errc() || at < 1
        || at > items.size())
        return {};
    const Seq& item = items[at - 1];
    if (item.empty() || !isName(item.back()))
        return {};
    const Node& before = item.size() > 1 ? item[item.size() - 2] : item.back();
    if (item.size() == 1 || isOp(before, ".") || before.group || before.tok.kind != Tok::Op)
        return {item.back()};
    return {};
}

// ORDER BY keys that name a select-list item by its position or alias, as the item's
// expression: the rank that tells ties is an analytic ORDER BY, where a number is a constant
// and an alias names nothing.
void keysOfItems(const Seq& s, size_t select, size_t from, Seq& keys)
{
    size_t b = select + 1;
    while (b < from && (isWord(s[b], "DISTINCT") || isWord(s[b], "UNIQUE") || isWord(s[b], "ALL")))
        ++b;
    const std::vector<Seq> items = splitCommas(Seq(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(from)));
    std::vector<Seq> parts = splitCommas(Seq(keys.begin() + 2, keys.end()));
    for (Seq& part : parts) {
        if (part.empty())
            continue;
        const Node& key = part[0];
        const bool lone = part.size() == 1 || isWord(part[1], "ASC") || isWord(part[1], "DESC") || isWord(part[1], "NULLS");
        if (!lone || key.group)
            continue;
        Seq expr;
        const bool star = items.size() == 1 && items[0].size() == 1 && isOp(items[0][0], "*");
        if (key.tok.kind == Tok::Number && star) {
            expr = derivedColumnName(s, from, key);
            if (expr.empty())
                throw Failure{3001, key.tok.offset, {}, "FETCH ... WITH TIES ordered by a position of *"};
        } else if (key.tok.kind == Tok::Number) {
            size_t at = 0;
            if (std::from_chars(key.tok.text.data(), key.tok.text.data() + key.tok.text.size(), at).ec != std::errc()
                || at < 1 || at > items.size())
                continue; // refused as a position past the list where the query is judged
            expr = items[at - 1];
        } else if (isName(key)) {
            for (const Seq& item : items)
                if (item.size() >= 2 && isName(item.back()) && nameOf(item.back()) == nameOf(key)
                    && !isOp(item[item.size() - 2], ".")) {
                    expr = item;
                    break;
                }
            if (expr.empty())
                continue;
        } else {
            continue;
        }
        // the item without its alias
        if (expr.size() >= 2 && isName(expr.back()) && !isOp(expr[expr.size() - 2], ".")) {
            expr.pop_back();
            if (!expr.empty() && isWord(expr.back(), "AS"))
                expr.pop_back();
        }
        if (expr.empty() || isOp(expr.back(), "*"))
            throw Failure{3001, key.tok.offset, {}, "FETCH ... WITH TIES ordered by a position of *"};
        part.erase(part.begin());
        part.insert(part.begin(), group(std::move(expr)));
    }
    Seq out(keys.begin(), keys.begin() + 2);
    Seq joined = joinCommas(parts);
    out.insert(out.end(), joined.begin(), joined.end());
    keys = std::move(out);
}

} // namespace

// FETCH FIRST p PERCENT ROWS: CEIL(p / 100 of the rows the query gives without the limit).
Seq Rewriter::percentOfRows(const Seq& s, size_t fetchAt, const Seq& percent)
{
    size_t select, from, order;
    blockParts(s, fetchAt, select, from, order);
    if (select == s.size() || from == s.size())
        throw Failure{3001, s[fetchAt].tok.offset, {}, "FETCH ... PERCENT ROWS"};
    const size_t end = std::min(order, fetchAt);
    Seq rows{word("SELECT"), word("COUNT"), group({op("*")}), word("FROM"),
             group(Seq(s.begin() + static_cast<long>(select), s.begin() + static_cast<long>(end)))};
    return callSeq("ceil", {{group(percent), op("*"), group(rows), op("/"), num("100.0")}});
}

// s[fetchAt, end) is "[OFFSET m ROWS] FETCH FIRST|NEXT count ROW[S] WITH TIES" of a query
// block; it becomes LIMIT ... OFFSET m: the rows from the offset on up to the count-th, and
// those after it that rank equal to it.
void Rewriter::withTies(Seq& s, size_t fetchAt, const Seq& offset, const Seq& count, size_t end)
{
    size_t select, from, order;
    blockParts(s, fetchAt, select, from, order);
    const Seq skip = offset.empty() ? Seq{num("0")} : Seq{group(offset)};
    Seq limit{word("LIMIT")};
    if (order == s.size() || from == s.size() || from > order) {
        // without an order there are no ties: the first n rows
        limit.push_back(group(count));
    } else {
        Seq keys(s.begin() + static_cast<long>(order), s.begin() + static_cast<long>(fetchAt));
        keysOfItems(s, select, from, keys);
        fixOrderBy(keys);
        Seq ranked{word("SELECT"), word("RANK"), group({}), word("OVER"), group(keys), word("AS"), word("qz_rank")};
        ranked.insert(ranked.end(), s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(order));
        // the rank of the last row the count reaches (of the last row when fewer come)
        Seq last{word("SELECT"), word("qz_rank"), word("FROM"), group(ranked), word("ORDER"), word("BY"), word("qz_rank"),
                 word("LIMIT"), num("1"), word("OFFSET"), group({group(skip), op("+"), group(count), op("-"), num("1")})};
        Seq highest{word("SELECT"), word("MAX"), group({word("qz_rank")}), word("FROM"), group(ranked)};
        Seq within{word("SELECT"), word("COUNT"), group({op("*")}), word("FROM"), group(ranked), word("WHERE"),
                   word("qz_rank"), op("<=")};
        Seq bound = callSeq("coalesce", {{group(last)}, {group(highest)}});
        within.insert(within.end(), bound.begin(), bound.end());
        limit.push_back(group({word("CASE"), word("WHEN"), group(count), op("<="), num("0"), word("THEN"), num("0"),
                               word("ELSE"), group(within), op("-"), group(skip), word("END")}));
    }
    // always an OFFSET: it keeps SQLite from merging the limited query into one that sorts it
    limit.push_back(word("OFFSET"));
    limit.push_back(group(skip));
    s.erase(s.begin() + static_cast<long>(fetchAt), s.begin() + static_cast<long>(end));
    s.insert(s.begin() + static_cast<long>(fetchAt), limit.begin(), limit.end());
}

} // namespace dialect
} // namespace qzdb
