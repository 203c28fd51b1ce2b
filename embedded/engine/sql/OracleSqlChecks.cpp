// The checks Oracle makes of a query that SQLite would run all the same: a clause without its
// condition, select-list columns of a grouped query that are not grouped, scalar subqueries
// that return several rows, and SUM/AVG of texts that are no numbers.
//
// The group check is deliberately lenient: whatever it cannot judge with certainty (names of
// an outer query, subqueries, analytic functions, hierarchical or pivoted blocks) runs, so that
// no good query is refused.

#include "OracleSqlInternal.h"

#include <algorithm>
#include <map>

namespace qzdb {
namespace dialect {

namespace {

bool isComparisonOp(const Node& n)
{
    static const WordSet ops = {"=", "<>", "!=", "^=", "~=", "<", ">", "<=", ">="};
    return !n.group && n.tok.kind == Tok::Op && ops.count(n.tok.upper);
}

bool isSubquery(const Seq& kids) { return !kids.empty() && (isWord(kids[0], "SELECT") || isWord(kids[0], "WITH")); }

bool endsBlock(const Node& n)
{
    return isWord(n, "UNION") || isWord(n, "INTERSECT") || isWord(n, "MINUS") || isWord(n, "EXCEPT");
}

bool startsClause(const Node& n)
{
    static const WordSet words = {"FROM",    "WHERE",  "GROUP",  "HAVING", "ORDER", "UNION",
                                                "INTERSECT", "MINUS", "EXCEPT", "CONNECT", "START", "FETCH",
                                                "OFFSET",  "FOR",    "WINDOW", "MODEL"};
    return !n.group && n.tok.kind == Tok::Word && words.count(n.tok.upper);
}

bool sameNodes(const Node& a, const Node& b)
{
    if (a.group != b.group)
        return false;
    if (a.group) {
        if (a.kids.size() != b.kids.size())
            return false;
        for (size_t i = 0; i < a.kids.size(); ++i)
            if (!sameNodes(a.kids[i], b.kids[i]))
                return false;
        return true;
    }
    if (a.tok.kind != b.tok.kind)
        return false;
    return a.tok.kind == Tok::Word || a.tok.kind == Tok::Op ? a.tok.upper == b.tok.upper : a.tok.value == b.tok.value
                                                                                         && a.tok.text == b.tok.text;
}

const WordSet& aggregateNames()
{
    static const WordSet r = {
        "COUNT", "SUM", "AVG", "MIN", "MAX", "LISTAGG", "STDDEV", "STDDEV_POP", "STDDEV_SAMP", "VARIANCE",
        "VAR_POP", "VAR_SAMP", "MEDIAN", "CORR", "COVAR_POP", "COVAR_SAMP", "GROUPING", "GROUPING_ID",
        "GROUP_ID", "PERCENTILE_CONT", "PERCENTILE_DISC", "CUME_DIST", "PERCENT_RANK", "RANK", "DENSE_RANK",
        "COLLECT", "XMLAGG", "APPROX_COUNT_DISTINCT", "REGR_SLOPE", "REGR_INTERCEPT", "REGR_COUNT", "REGR_R2",
        "REGR_AVGX", "REGR_AVGY", "REGR_SXX", "REGR_SYY", "REGR_SXY", "STATS_MODE", "GROUP_CONCAT", "TOTAL"};
    return r;
}

// Words that stand in an expression without naming a column.
bool notAColumn(const Node& n)
{
    static const WordSet words = {
        "NULL", "ROWNUM", "LEVEL", "SYSDATE", "SYSTIMESTAMP", "USER", "UID", "CURRENT_DATE", "CURRENT_TIMESTAMP",
        "LOCALTIMESTAMP", "DBTIMEZONE", "SESSIONTIMEZONE", "ROWID", "NEXTVAL", "CURRVAL", "CONNECT_BY_ISLEAF",
        "CONNECT_BY_ISCYCLE", "CONNECT_BY_ROOT", "TRUE", "FALSE", "DATE", "TIMESTAMP", "INTERVAL", "DAY", "MONTH",
        "YEAR", "HOUR", "MINUTE", "SECOND", "TO", "TIME", "ZONE", "LOCAL", "AT", "KEEP", "WITHIN", "FIRST", "LAST",
        "LEADING", "TRAILING", "BOTH", "IGNORE", "RESPECT", "CHAR", "BYTE"};
    return isReserved(n) || (n.tok.kind == Tok::Word && words.count(n.tok.upper));
}

// A call at e[i] (a name followed by its arguments) and what comes with it: the end past
// WITHIN GROUP (...), KEEP (...) and OVER (...).
size_t callEnd(const Seq& e, size_t i, bool& analytic)
{
    size_t k = i + 2;
    analytic = false;
    for (;;) {
        if (isWordAt(e, k, "WITHIN") && isWordAt(e, k + 1, "GROUP") && k + 2 < e.size() && e[k + 2].group)
            k += 3;
        else if (isWordAt(e, k, "KEEP") && k + 1 < e.size() && e[k + 1].group)
            k += 2;
        else if (isWordAt(e, k, "OVER") && k + 1 < e.size() && (e[k + 1].group || isName(e[k + 1]))) {
            analytic = true;
            k += 2;
        } else
            return k;
    }
}

// What a GROUP BY expression starting with n must start with as well.
std::string firstKey(const Node& n)
{
    if (n.group)
        return "(";
    return std::to_string(static_cast<int>(n.tok.kind)) + (n.tok.kind == Tok::Word || n.tok.kind == Tok::Op
                                                               ? n.tok.upper
                                                               : n.tok.value);
}

struct Block {
    std::vector<Seq> groupBy;
    std::multimap<std::string, size_t> byFirst; // firstKey of each GROUP BY expression
    std::set<std::string> groupNames; // the column names the GROUP BY lists, without qualifier
    std::set<std::string> local;      // names in the FROM clause (tables, aliases, schemas)
    bool correlated = false;          // a subquery of an expression: unqualified names may be outer
};

// True when e holds an aggregate call outside subqueries and analytic functions.
bool hasAggregate(const Seq& e, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t i = 0; i < e.size(); ++i) {
        const Node& n = e[i];
        if (n.group) {
            if (!isSubquery(n.kids) && hasAggregate(n.kids, depth + 1))
                return true;
            continue;
        }
        if (n.tok.kind == Tok::Word && i + 1 < e.size() && e[i + 1].group) {
            bool analytic;
            const size_t end = callEnd(e, i, analytic);
            if (!analytic && aggregateNames().count(n.tok.upper))
                return true;
            if (analytic) {
                i = end - 1;
                continue;
            }
        }
    }
    return false;
}

// The first column reference in e that is neither grouped nor inside an aggregate.
// A column of the query a subquery of its select list names by a table or alias of the query's
// FROM, not of its own, that the GROUP BY does not list. A name inside an aggregate of the
// subquery is left to run, as is a subquery shape not known here.
const Node* looseOuterColumn(const Seq& q, const Block& b, std::set<std::string> own, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t k = 0; k < q.size(); ++k)
        if (isWord(q[k], "FROM"))
            for (size_t j = k + 1; j < q.size() && !startsClause(q[j]); ++j)
                if (isName(q[j]))
                    own.insert(nameOf(q[j]));
    for (size_t i = 0; i < q.size(); ++i) {
        const Node& n = q[i];
        if (n.group) {
            if (const Node* loose = looseOuterColumn(n.kids, b, own, depth + 1))
                return loose;
            continue;
        }
        if (!isName(n))
            continue;
        if (i + 1 < q.size() && q[i + 1].group && aggregateNames().count(n.tok.upper)) {
            ++i;
            continue;
        }
        if ((i > 0 && isOpAt(q, i - 1, ".")) || !isOpAt(q, i + 1, ".") || i + 2 >= q.size() || !isName(q[i + 2])
            || isOpAt(q, i + 3, ".") || (i + 3 < q.size() && q[i + 3].group))
            continue;
        const std::string qualifier = nameOf(n);
        if (b.local.count(qualifier) && !own.count(qualifier) && !notAColumn(q[i + 2])
            && !b.groupNames.count(nameOf(q[i + 2])))
            return &q[i + 2];
        i += 2;
    }
    return nullptr;
}

const Node* looseColumn(const Seq& e, const Block& b, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t i = 0; i < e.size(); ++i) {
        bool matched = false;
        const auto [from, to] = b.byFirst.equal_range(firstKey(e[i]));
        for (auto it = from; it != to; ++it) {
            const Seq& g = b.groupBy[it->second];
            breakPoint(g.size());
            if (g.size() > e.size() - i)
                continue;
            size_t k = 0;
            while (k < g.size() && sameNodes(e[i + k], g[k]))
                ++k;
            if (k == g.size()) {
                i += g.size() - 1;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        const Node& n = e[i];
        if (n.group) {
            if (isSubquery(n.kids)) {
                if (const Node* loose = looseOuterColumn(n.kids, b, {}, depth + 1))
                    return loose;
                continue;
            }
            if (const Node* loose = looseColumn(n.kids, b, depth + 1))
                return loose;
            continue;
        }
        if (!isName(n) || notAColumn(n) || (i > 0 && isWord(e[i - 1], "AS")))
            continue; // a keyword, or the type of a CAST
        if (i + 1 < e.size() && e[i + 1].group) {
            bool analytic;
            const size_t end = callEnd(e, i, analytic);
            if (analytic || aggregateNames().count(n.tok.upper)) {
                i = end - 1;
                continue;
            }
            continue; // a function: its arguments are judged as the next node
        }
        // [schema.]qualifier.name
        size_t last = i;
        while (isOpAt(e, last + 1, ".") && last + 2 < e.size() && isName(e[last + 2]))
            last += 2;
        if (last + 1 < e.size() && e[last + 1].group)
            continue; // package.function(...)
        const std::string column = nameOf(e[last]);
        const bool qualified = last > i;
        i = last;
        if (isOpAt(e, last - 1, ".") && notAColumn(e[last]))
            continue; // seq.NEXTVAL, t.ROWID
        if (qualified ? !b.local.count(nameOf(e[last - 2])) : b.correlated)
            continue; // a name of an outer query
        if (!b.groupNames.count(column))
            return &n;
    }
    return nullptr;
}

// The alias at the end of a select-list item, if any, is no column.
Seq withoutAlias(const Seq& item)
{
    Seq e = item;
    if (e.size() >= 2 && isName(e.back()) && !notAColumn(e.back()) && !isOp(e[e.size() - 2], ".")) {
        const Node& before = e[e.size() - 2];
        if (isWord(before, "AS") || !(before.tok.kind == Tok::Op && !before.group)) {
            e.pop_back();
            if (isWord(e.back(), "AS"))
                e.pop_back();
        }
    }
    return e;
}

void checkBlock(const Seq& s, size_t select, size_t end, bool correlated);

void checkLevel(const Seq& s, bool correlated, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    std::string clause;
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (!n.group) {
            if (n.tok.kind == Tok::Word && (startsClause(n) || isWord(n, "SELECT") || isWord(n, "ON")
                                            || isWord(n, "JOIN") || isWord(n, "USING")))
                clause = n.tok.upper == "JOIN" ? "FROM" : n.tok.upper;
            if (isWord(n, "SELECT")) {
                size_t e = i + 1;
                while (e < s.size() && !endsBlock(s[e]))
                    ++e;
                checkBlock(s, i, e, correlated);
            }
            continue;
        }
        if (!isSubquery(n.kids)) {
            // a parenthesised query of a compound, or an expression
            checkLevel(n.kids, correlated || !(i == 0 || (i > 0 && endsBlock(s[i - 1]))), depth + 1);
            continue;
        }
        const Node* prev = i > 0 ? &s[i - 1] : nullptr;
        const bool source = !prev || endsBlock(*prev) || isWord(*prev, "AS")
                            || (clause == "FROM" && (isWord(*prev, "FROM") || isWord(*prev, "JOIN") || isOp(*prev, ",")));
        checkLevel(n.kids, source ? correlated : true, depth + 1);
    }
}

// The expressions a GROUP BY clause groups by: those inside ROLLUP, CUBE and GROUPING SETS
// and their composite columns count as plain GROUP BY expressions do, since a select-list
// column must be one of them whatever sets the clause makes of them. False for a shape not
// known here, which is left to run.
bool groupingExpressions(const Seq& g, std::vector<Seq>& out, int depth)
{
    if (depth > 2)
        return false;
    for (const Seq& e : splitCommas(g)) {
        if (e.empty())
            return false;
        const bool rollup = e.size() == 2 && (isWord(e[0], "ROLLUP") || isWord(e[0], "CUBE")) && e[1].group;
        const bool sets = e.size() == 3 && isWord(e[0], "GROUPING") && isWord(e[1], "SETS") && e[2].group;
        if (rollup || sets) {
            for (const Seq& part : splitCommas(e.back().kids)) {
                if (part.size() == 1 && part[0].group && !isSubquery(part[0].kids)) {
                    // a composite column (a, b), or the empty set ()
                    if (!part[0].kids.empty())
                        for (const Seq& x : splitCommas(part[0].kids))
                            out.push_back(x);
                    continue;
                }
                if (sets && !part.empty() && (isWord(part[0], "ROLLUP") || isWord(part[0], "CUBE"))) {
                    if (!groupingExpressions(part, out, depth + 1))
                        return false;
                    continue;
                }
                out.push_back(part);
            }
            continue;
        }
        for (const Node& n : e)
            if (isWord(n, "ROLLUP") || isWord(n, "CUBE") || isWord(n, "GROUPING") || isWord(n, "SETS"))
                return false;
        out.push_back(e);
    }
    return true;
}

void checkBlock(const Seq& s, size_t select, size_t end, bool correlated)
{
    size_t from = select + 1;
    while (from < end && !isWord(s[from], "FROM"))
        ++from;
    size_t groupAt = end, havingAt = end;
    Block b;
    b.correlated = correlated;
    for (size_t k = from; k < end; ++k) {
        if (isWord(s[k], "GROUP") && isWordAt(s, k + 1, "BY"))
            groupAt = k;
        else if (isWord(s[k], "HAVING"))
            havingAt = k;
        else if (isWord(s[k], "CONNECT") || isWord(s[k], "START") || isWord(s[k], "PIVOT")
                 || isWord(s[k], "UNPIVOT") || isWord(s[k], "MODEL") || isWord(s[k], "MATCH_RECOGNIZE"))
            return;
    }
    for (size_t k = from + 1; k < end && !startsClause(s[k]); ++k)
        if (isName(s[k]))
            b.local.insert(nameOf(s[k]));
    size_t selectStart = select + 1;
    if (isWordAt(s, selectStart, "DISTINCT") || isWordAt(s, selectStart, "UNIQUE") || isWordAt(s, selectStart, "ALL"))
        ++selectStart;
    const Seq list(s.begin() + static_cast<long>(selectStart), s.begin() + static_cast<long>(from));
    std::vector<Seq> items;
    for (const Seq& item : splitCommas(list)) {
        if (item.empty())
            return;
        for (const Node& n : item)
            if (isOp(n, "*"))
                return; // * and t.* (and products): left to run
        items.push_back(withoutAlias(item));
    }
    std::set<std::string> aliases;
    for (const Seq& item : splitCommas(list))
        if (item.size() >= 2 && isName(item.back()))
            aliases.insert(nameOf(item.back()));
    if (groupAt < end) {
        size_t k = groupAt + 2;
        size_t stop = k;
        while (stop < end && !startsClause(s[stop]))
            ++stop;
        const Seq g(s.begin() + static_cast<long>(k), s.begin() + static_cast<long>(stop));
        std::vector<Seq> grouped;
        if (!groupingExpressions(g, grouped, 0))
            return;
        for (const Seq& e : grouped) {
            if (e.empty())
                continue; // the empty set () of GROUPING SETS
            for (const Node& n : e)
                if ((n.group && isSubquery(n.kids)) || n.tok.kind == Tok::Bind)
                    return;
            if (e.size() == 1 && e[0].tok.kind == Tok::Number)
                continue; // a constant: it groups no column
            if (e.size() == 1 && isName(e[0]) && aliases.count(nameOf(e[0])))
                return;
            if (isName(e.back()))
                b.groupNames.insert(nameOf(e.back()));
            b.byFirst.emplace(firstKey(e[0]), b.groupBy.size());
            b.groupBy.push_back(e);
        }
    }
    bool grouped = groupAt < end || havingAt < end;
    if (!grouped)
        for (const Seq& item : items)
            if (hasAggregate(item, 0)) {
                grouped = true;
                break;
            }
    if (!grouped)
        return;
    for (const Seq& item : items)
        if (const Node* loose = looseColumn(item, b, 0))
            throw Failure{groupAt < end ? 979 : 937, loose->tok.offset};
}

// The WHEN parts of the searched CASE at s[at]: a part that is one operand alone (a literal,
// a column) compares nothing, which Oracle's parser takes for a relational operator missing.
void searchedCaseConditions(const Seq& s, size_t at)
{
    int depth = 0;
    size_t when = s.size();
    for (size_t j = at + 1; j < s.size(); ++j) {
        if (isWord(s[j], "CASE"))
            ++depth;
        else if (isWord(s[j], "END") && depth-- == 0)
            return;
        if (depth > 0)
            continue;
        if (isWord(s[j], "WHEN"))
            when = j;
        else if (isWord(s[j], "THEN") && when < s.size()) {
            const Node& only = s[when + 1];
            const bool operand = j == when + 2 && !only.group
                                 && (only.tok.kind == Tok::Number || only.tok.kind == Tok::String
                                     || (isName(only) && !isReserved(only)));
            if (operand)
                throw Failure{920, s[j].tok.offset};
            when = s.size();
        }
    }
}

} // namespace

void missingConditions(const Seq& s, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].group) {
            missingConditions(s[i].kids, depth + 1);
            continue;
        }
        if ((isWord(s[i], "WHERE") || isWord(s[i], "HAVING")) && (i + 1 == s.size() || startsClause(s[i + 1])))
            throw Failure{936, s[i].tok.offset};
        // an IN list holds one expression at least
        if (isWord(s[i], "IN") && i + 1 < s.size() && s[i + 1].group && s[i + 1].kids.empty())
            throw Failure{936, s[i + 1].tok.offset};
        if (isWord(s[i], "CASE") && isWordAt(s, i + 1, "WHEN"))
            searchedCaseConditions(s, i);
    }
}

void groupChecks(const Seq& s) { checkLevel(s, false, 0); }

namespace {

// An aggregate the documentation lets take the value of another over the groups of a GROUP BY.
bool outerAggregate(const Node& n)
{
    static const WordSet names = {"COUNT",      "SUM",         "AVG",      "MIN",     "MAX",
                                                "MEDIAN",     "STDDEV",      "VARIANCE", "STDDEV_POP",
                                                "STDDEV_SAMP", "VAR_POP",    "VAR_SAMP"};
    return !n.group && n.tok.kind == Tok::Word && names.count(n.tok.upper);
}

// The block s[select, end) with AGG(AGG(x)) in its select list: the inner aggregates become the
// columns of the grouped block as a subquery, which the outer aggregates read as one group.
void nestedBlock(Seq& s, size_t select, size_t end)
{
    size_t from = select + 1;
    while (from < end && !isWord(s[from], "FROM"))
        ++from;
    if (from == end)
        return;
    size_t groupAt = end, orderAt = end;
    for (size_t k = from; k < end; ++k) {
        if (groupAt == end && isWord(s[k], "GROUP") && isWordAt(s, k + 1, "BY"))
            groupAt = k;
        if (isWord(s[k], "ORDER") && isWordAt(s, k + 1, "BY"))
            orderAt = k;
    }
    size_t listBegin = select + 1;
    Seq head{s[select]};
    if (isWordAt(s, listBegin, "DISTINCT") || isWordAt(s, listBegin, "UNIQUE") || isWordAt(s, listBegin, "ALL"))
        head.push_back(s[listBegin++]);
    std::vector<Seq> items = splitCommas(Seq(s.begin() + static_cast<long>(listBegin), s.begin() + static_cast<long>(from)));
    std::vector<Seq> inner;
    bool nested = false;
    for (Seq& item : items)
        for (size_t i = 0; i + 1 < item.size(); ++i) {
            bool analytic;
            if (!outerAggregate(item[i]) || !item[i + 1].group || callEnd(item, i, analytic) != i + 2
                || !hasAggregate(item[i + 1].kids, 0))
                continue;
            Seq arg = item[i + 1].kids;
            Seq kept;
            if (!arg.empty() && (isWord(arg[0], "DISTINCT") || isWord(arg[0], "ALL"))) {
                kept.push_back(arg[0]);
                arg.erase(arg.begin());
            }
            const std::string name = "qz_n" + std::to_string(inner.size() + 1);
            arg.insert(arg.end(), {word("AS"), word(name)});
            inner.push_back(arg);
            kept.push_back(word(name));
            item[i + 1].kids = kept;
            nested = true;
            ++i;
        }
    if (!nested)
        return;
    if (groupAt == end)
        throw Failure{978, s[select].tok.offset}; // nested group function without GROUP BY
    for (const Seq& item : items)
        if (hasAggregate(item, 0)) {
            // an aggregate left over the rows, beside those over the groups
            bool overGroups = false;
            for (const Node& n : item)
                overGroups = overGroups || (n.group && !n.kids.empty() && n.kids.back().tok.upper.rfind("QZ_N", 0) == 0);
            if (!overGroups)
                throw Failure{937, s[select].tok.offset};
        }
    Seq sub{word("SELECT")};
    Seq cols = joinCommas(inner);
    sub.insert(sub.end(), cols.begin(), cols.end());
    sub.insert(sub.end(), s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(orderAt));
    Seq block = head;
    Seq list = joinCommas(items);
    block.insert(block.end(), list.begin(), list.end());
    block.insert(block.end(), {word("FROM"), group(sub)});
    s.erase(s.begin() + static_cast<long>(select), s.begin() + static_cast<long>(orderAt));
    s.insert(s.begin() + static_cast<long>(select), block.begin(), block.end());
}

void nestedLevel(Seq& s, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (Node& n : s)
        if (n.group)
            nestedLevel(n.kids, depth + 1);
    for (size_t i = 0; i < s.size(); ++i) {
        if (!isWord(s[i], "SELECT"))
            continue;
        size_t e = i + 1;
        while (e < s.size() && !endsBlock(s[e]))
            ++e;
        const size_t before = s.size();
        nestedBlock(s, i, e);
        i = e + s.size() - before - 1;
    }
}

} // namespace

void nestedAggregates(Seq& s) { nestedLevel(s, 0); }

namespace {

bool mentions(const Seq& s, const char* w, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (const Node& n : s)
        if (n.group ? mentions(n.kids, w, depth + 1) : isWord(n, w))
            return true;
    return false;
}

// The query of a scalar subquery, when its one value can go through ora_single as it stands:
// one plain item, no aggregate, no grouping, ordering, limit or compound (those answer one
// row already, or are left as they are).
bool wrapSingle(Seq& q)
{
    if (!isWordAt(q, 0, "SELECT"))
        return false;
    size_t from = 1;
    while (from < q.size() && !isWord(q[from], "FROM"))
        ++from;
    if (from == q.size())
        return false;
    for (size_t k = from; k < q.size(); ++k)
        if (endsBlock(q[k]) || isWord(q[k], "GROUP") || isWord(q[k], "HAVING") || isWord(q[k], "ORDER")
            || isWord(q[k], "FETCH") || isWord(q[k], "OFFSET") || isWord(q[k], "CONNECT") || isWord(q[k], "START")
            || isWord(q[k], "FOR") || isWord(q[k], "PIVOT") || isWord(q[k], "UNPIVOT") || isWord(q[k], "MODEL"))
            return false;
    if (mentions(q, "ROWNUM", 0) || mentions(q, "OVER", 0) || mentions(q, "PRIOR", 0))
        return false;
    const Seq list(q.begin() + 1, q.begin() + static_cast<long>(from));
    const auto items = splitCommas(list);
    if (items.size() != 1 || items[0].empty() || isWord(items[0][0], "DISTINCT") || isWord(items[0][0], "UNIQUE")
        || hasAggregate(items[0], 0))
        return false;
    for (const Node& n : items[0])
        if (isOp(n, "*"))
            return false;
    const Seq expr = withoutAlias(items[0]);
    Seq wrapped{word("ora_single"), group(expr)};
    q.erase(q.begin() + 1, q.begin() + static_cast<long>(from));
    q.insert(q.begin() + 1, wrapped.begin(), wrapped.end());
    return true;
}

bool beforeScalar(const Node& n, const std::string& clause)
{
    static const WordSet ops = {"=", "<>", "!=", "^=", "~=", "<", ">", "<=", ">=", "+", "-", "*", "/",
                                              "||"};
    if (!n.group && n.tok.kind == Tok::Op)
        return ops.count(n.tok.upper) || (n.tok.upper == "," && clause == "SELECT");
    return isWord(n, "SELECT") || isWord(n, "THEN") || isWord(n, "ELSE") || isWord(n, "WHEN");
}

} // namespace

void scalarChecks(Seq& s, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    std::string clause;
    for (size_t i = 0; i < s.size(); ++i) {
        Node& n = s[i];
        if (!n.group) {
            if (n.tok.kind == Tok::Word && (startsClause(n) || isWord(n, "SELECT") || isWord(n, "SET")))
                clause = n.tok.upper;
            // SUM and AVG of a text that is no number: ORA-01722, where SQLite counts it as 0
            if ((isWord(n, "SUM") || isWord(n, "AVG")) && i + 1 < s.size() && s[i + 1].group
                && !isWordAt(s, i + 2, "KEEP")) {
                Seq& args = s[i + 1].kids;
                scalarChecks(args, depth + 1);
                size_t a = isWordAt(args, 0, "DISTINCT") || isWordAt(args, 0, "ALL") ? 1 : 0;
                if (a < args.size() && !(args.size() == a + 1 && args[a].tok.kind == Tok::Number && !args[a].group)) {
                    Seq value(std::make_move_iterator(args.begin() + static_cast<long>(a)),
                              std::make_move_iterator(args.end()));
                    args.resize(a);
                    args.push_back(word("ora_num"));
                    args.push_back(group(std::move(value)));
                }
                ++i;
            }
            continue;
        }
        scalarChecks(n.kids, depth + 1);
        const bool compared = i + 1 < s.size() && isComparisonOp(s[i + 1])
                              && (i == 0 || isWord(s[i - 1], "WHERE") || isWord(s[i - 1], "AND")
                                  || isWord(s[i - 1], "OR") || isWord(s[i - 1], "NOT") || isWord(s[i - 1], "ON")
                                  || isWord(s[i - 1], "HAVING") || isWord(s[i - 1], "WHEN"));
        if (isSubquery(n.kids) && ((i > 0 && beforeScalar(s[i - 1], clause)) || compared)
            && !(i + 1 < s.size() && (endsBlock(s[i + 1]) || isWord(s[i + 1], "IN"))))
            wrapSingle(n.kids);
    }
}

namespace {


// prev: the node before, or null at the start of a group
// A text that may be a date: one with a digit ('SMITH' stays a plain comparison, which an
// index serves).
bool mayBeDate(const Node& n)
{
    return n.tok.kind == Tok::Bind
           || (n.tok.kind == Tok::String && n.tok.value.find_first_of("0123456789") != std::string::npos);
}

bool startsCondition(const Node* prev)
{
    return !prev || isWord(*prev, "WHERE") || isWord(*prev, "AND") || isWord(*prev, "OR") || isWord(*prev, "NOT")
           || isWord(*prev, "ON") || isWord(*prev, "HAVING") || isWord(*prev, "WHEN");
}

bool endsCondition(const Seq& s, size_t i)
{
    return i == s.size() || (!s[i].group && s[i].tok.kind == Tok::Word && !isWord(s[i], "ESCAPE"));
}

} // namespace

void dateComparisons(Seq& s, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    // built anew, so that many comparisons in one clause stay linear work
    Seq out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].group) {
            dateComparisons(s[i].kids, depth + 1);
            out.push_back(std::move(s[i]));
            continue;
        }
        // 'text' op column and column op 'text': where the column and the text are (the
        // nodes before i are in out by now)
        const Node* prev = out.empty() ? nullptr : &out.back();
        size_t colBegin = i, colEnd = i, text = i;
        bool found = false;
        if (s[i].tok.kind == Tok::String && mayBeDate(s[i]) && startsCondition(prev) && i + 2 < s.size()
            && isComparisonOp(s[i + 1]) && isName(s[i + 2]) && !notAColumn(s[i + 2])) {
            colBegin = colEnd = i + 2;
            while (isOpAt(s, colEnd + 1, ".") && colEnd + 2 < s.size() && isName(s[colEnd + 2]))
                colEnd += 2;
            found = endsCondition(s, colEnd + 1);
        } else if (isName(s[i]) && !notAColumn(s[i]) && startsCondition(prev)) {
            while (isOpAt(s, colEnd + 1, ".") && colEnd + 2 < s.size() && isName(s[colEnd + 2]))
                colEnd += 2;
            text = colEnd + 2;
            found = text < s.size() && isComparisonOp(s[colEnd + 1]) && !s[text].group
                    && (s[text].tok.kind == Tok::Bind || s[text].tok.kind == Tok::String) && mayBeDate(s[text])
                    && endsCondition(s, text + 1);
        }
        // 'text' op 'text': two CHAR literals compare blank-padded, so trailing blanks do not count
        if (s[i].tok.kind == Tok::String && startsCondition(prev) && i + 2 < s.size()
            && isComparisonOp(s[i + 1]) && !s[i + 2].group && s[i + 2].tok.kind == Tok::String
            && endsCondition(s, i + 3)) {
            for (size_t k : {i, i + 2}) {
                std::string& v = s[k].tok.value;
                const size_t last = v.find_last_not_of(' ');
                v.erase(last == std::string::npos ? std::min<size_t>(v.size(), 1) : last + 1);
            }
        }
        // column [NOT] LIKE ...: a DATE column is matched as its text in NLS_DATE_FORMAT
        if (!found && isName(s[i]) && !notAColumn(s[i]) && startsCondition(prev)) {
            const size_t like = isWordAt(s, colEnd + 1, "NOT") ? colEnd + 2 : colEnd + 1;
            if (isWordAt(s, like, "LIKE")) {
                out.push_back(word("ora_like_operand"));
                out.push_back(group(Seq(std::make_move_iterator(s.begin() + static_cast<long>(i)),
                                        std::make_move_iterator(s.begin() + static_cast<long>(colEnd + 1)))));
                i = colEnd;
                continue;
            }
        }
        if (!found) {
            out.push_back(std::move(s[i]));
            continue;
        }
        Seq args(s.begin() + static_cast<long>(colBegin), s.begin() + static_cast<long>(colEnd + 1));
        args.push_back(op(","));
        args.push_back(s[text]);
        const size_t last = std::max(colEnd, text);
        for (size_t k = i; k <= last; ++k) {
            if (k == text) {
                out.push_back(word("ora_date_operand"));
                out.push_back(group(args));
            } else {
                out.push_back(std::move(s[k]));
            }
        }
        i = last;
    }
    s = std::move(out);
}

namespace {

// Significant digits of a number literal (0 for one with an exponent, which stays a double).
size_t significantDigits(const std::string& text)
{
    if (text.find_first_of("eE") != std::string::npos)
        return 0;
    std::string d;
    for (char ch : text)
        if (ch >= '0' && ch <= '9')
            d += ch;
    const size_t first = d.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    size_t last = d.size();
    if (text.find('.') != std::string::npos)
        last = d.find_last_not_of('0') + 1;
    return last - first;
}

} // namespace

void exactNumberLiterals(Seq& s, bool arithmetic)
{
    // the rewritten tree: a chain of operators nests one call per operator, deeper than the
    // statement's own parentheses may nest
    for (size_t i = 0; i < s.size(); ++i) {
        Node& n = s[i];
        if (n.group) {
            // the arguments of the decimal arithmetic take a number's text exactly
            const bool args = i > 0 && !s[i - 1].group && s[i - 1].tok.kind == Tok::Word
                              && (s[i - 1].tok.upper == "ORA_ADD" || s[i - 1].tok.upper == "ORA_SUB"
                                  || s[i - 1].tok.upper == "ORA_MUL" || s[i - 1].tok.upper == "ORA_DIV");
            exactNumberLiterals(n.kids, args);
            continue;
        }
        if (n.tok.kind != Tok::Number || significantDigits(n.tok.text) <= 15)
            continue;
        // a sign before the literal where no operand stands before it is the literal's own
        std::string text = n.tok.text;
        size_t from = i;
        if (i > 0 && isOp(s[i - 1], "-")
            && (i == 1 || (!s[i - 2].group && s[i - 2].tok.kind != Tok::Number && s[i - 2].tok.kind != Tok::String
                           && s[i - 2].tok.kind != Tok::Bind && s[i - 2].tok.kind != Tok::QuotedIdent
                           && !(s[i - 2].tok.kind == Tok::Word && !isReserved(s[i - 2]))))) {
            text = "-" + text;
            from = i - 1;
        }
        // a double would keep 15 digits of it: the value goes in as the exact number it is
        Seq with = arithmetic ? Seq{str(text)} : callSeq("ora_number_literal", {{str(text)}});
        s.erase(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(i + 1));
        s.insert(s.begin() + static_cast<long>(from), with.begin(), with.end());
        i = from + with.size() - 1;
    }
}

} // namespace dialect
} // namespace qzdb
