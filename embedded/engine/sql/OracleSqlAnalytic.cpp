// The analytic and ordered-set forms SQLite writes otherwise or not at all: RATIO_TO_REPORT,
// LISTAGG ... WITHIN GROUP (ORDER BY ...), as an aggregate or with OVER (...), and the
// aggregates' KEEP (DENSE_RANK FIRST|LAST ORDER BY ...).

#include "OracleSqlInternal.h"

#include <algorithm>
#include <string_view>

namespace qzdb {
namespace dialect {

// Words are compared with literals by length first: most words differ from them in it.
using namespace std::string_view_literals;

namespace {

// One item of an ORDER BY (already given its NULLS FIRST/LAST): the expression and its two
// letters of direction and NULL place.
Seq orderKey(const Seq& item, std::string& order)
{
    Seq e = item;
    char nulls = 0;
    if (e.size() >= 2 && isWord(e[e.size() - 2], "NULLS")) {
        nulls = isWord(e.back(), "FIRST") ? 'F' : 'L';
        e.resize(e.size() - 2);
    }
    char dir = 'A';
    if (!e.empty() && (isWord(e.back(), "ASC") || isWord(e.back(), "DESC"))) {
        dir = isWord(e.back(), "DESC") ? 'D' : 'A';
        e.pop_back();
    }
    order += dir;
    order += nulls ? nulls : (dir == 'D' ? 'F' : 'L');
    return e;
}

} // namespace

// NTH_VALUE(x, n) [FROM FIRST | FROM LAST] [RESPECT | IGNORE NULLS] OVER (...): SQLite's
// nth_value counts from the first row and respects NULLs; the other forms count with
// ora_nth_nonnull. Rewritten before the passes that read FROM as the start of a FROM clause.
void nthValueForms(Seq& s, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].group) {
            nthValueForms(s[i].kids, depth + 1);
            continue;
        }
        if (!isWord(s[i], "NTH_VALUE") || i + 1 >= s.size() || !s[i + 1].group)
            continue;
        size_t k = i + 2;
        bool fromLast = false, ignoreNulls = false;
        if (isWordAt(s, k, "FROM") && (isWordAt(s, k + 1, "FIRST") || isWordAt(s, k + 1, "LAST"))) {
            fromLast = isWord(s[k + 1], "LAST");
            k += 2;
        }
        if ((isWordAt(s, k, "IGNORE") || isWordAt(s, k, "RESPECT")) && isWordAt(s, k + 1, "NULLS")) {
            ignoreNulls = isWord(s[k], "IGNORE");
            k += 2;
        }
        if (k == i + 2)
            continue;
        if (!isWordAt(s, k, "OVER") || k + 1 >= s.size() || !s[k + 1].group)
            throw Failure{30484, s[std::min(k, s.size() - 1)].tok.offset};
        const std::vector<Seq> args = splitCommas(s[i + 1].kids);
        if (args.size() != 2 || args[0].empty() || args[1].empty())
            throw Failure{909, s[i + 1].tok.offset};
        Seq c = fromLast || ignoreNulls
            ? callSeq("ora_nth_nonnull", {args[0], args[1], {num(std::to_string((fromLast ? 1 : 0) | (ignoreNulls ? 0 : 2)))}})
            : callSeq("NTH_VALUE", args);
        c.push_back(word("OVER"));
        c.push_back(s[k + 1]);
        s.erase(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(k) + 2);
        s.insert(s.begin() + static_cast<long>(i), c.begin(), c.end());
        i += c.size() - 1;
    }
}

// The hypothetical forms RANK(c), DENSE_RANK(c), PERCENT_RANK(c) and CUME_DIST(c) WITHIN GROUP
// (ORDER BY x ...): where a row of value c would rank among the group's rows, counted from the
// rows that sort before it (after it for DESC; NULLs where NULLS FIRST | LAST puts them).
// Several values and keys are left to the refusal of the form.
void hypotheticalRanks(Seq& s, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].group) {
            hypotheticalRanks(s[i].kids, depth + 1);
            continue;
        }
        const bool rank = isWord(s[i], "RANK"), dense = isWord(s[i], "DENSE_RANK");
        const bool percent = isWord(s[i], "PERCENT_RANK"), cume = isWord(s[i], "CUME_DIST");
        if (!(rank || dense || percent || cume) || (i > 0 && isOp(s[i - 1], ".")) || i + 4 >= s.size()
            || !s[i + 1].group || s[i + 1].kids.empty() || !isWord(s[i + 2], "WITHIN") || !isWord(s[i + 3], "GROUP")
            || !s[i + 4].group || isWordAt(s, i + 5, "OVER"))
            continue;
        const std::vector<Seq> values = splitCommas(s[i + 1].kids);
        const Seq& within = s[i + 4].kids;
        if (values.size() != 1 || values[0].empty() || !isWordAt(within, 0, "ORDER") || !isWordAt(within, 1, "BY"))
            continue;
        const std::vector<Seq> keys = splitCommas(Seq(within.begin() + 2, within.end()));
        if (keys.size() != 1 || keys[0].empty())
            continue;
        std::string order;
        const Seq x = orderKey(keys[0], order);
        if (x.empty())
            continue;
        const Seq c{group(values[0])};
        // x sorts before c (or with it, for CUME_DIST)
        Seq before{group(x)};
        const char* cmp = order[0] == 'D' ? (cume ? ">=" : ">") : (cume ? "<=" : "<");
        before.push_back(op(cmp));
        before.insert(before.end(), c.begin(), c.end());
        if (order[1] == 'F') {
            before.insert(before.begin(), {group(x), word("IS"), word("NULL"), word("OR")});
            before = {group(before)};
        }
        auto caseOf = [&](Seq then) {
            Seq e{word("CASE"), word("WHEN")};
            e.insert(e.end(), before.begin(), before.end());
            e.push_back(word("THEN"));
            e.insert(e.end(), then.begin(), then.end());
            e.push_back(word("END"));
            return e;
        };
        const Seq counted = callSeq("COUNT", {caseOf({num("1")})});
        const Seq all = callSeq("COUNT", {{op("*")}});
        Seq r;
        if (rank) {
            r = {num("1"), op("+")};
            r.insert(r.end(), counted.begin(), counted.end());
        } else if (dense) {
            // the distinct values before c; NULLs sorted first are one value more
            Seq d{word("DISTINCT")};
            const Seq e = caseOf({group(x)});
            d.insert(d.end(), e.begin(), e.end());
            r = {num("1"), op("+"), word("COUNT"), group(d)};
            if (order[1] == 'F') {
                const Seq nulls = callSeq("MAX", {{word("CASE"), word("WHEN"), group(x), word("IS"), word("NULL"),
                                                   word("THEN"), num("1"), word("ELSE"), num("0"), word("END")}});
                r.push_back(op("+"));
                r.insert(r.end(), nulls.begin(), nulls.end());
            }
        } else if (percent) {
            // (rank - 1) / rows, 0 for a group without rows
            r = {word("CASE"), word("WHEN")};
            r.insert(r.end(), all.begin(), all.end());
            r.insert(r.end(), {op("="), num("0"), word("THEN"), num("0"), word("ELSE")});
            r.insert(r.end(), counted.begin(), counted.end());
            r.push_back(op("/"));
            r.insert(r.end(), all.begin(), all.end());
            r.push_back(word("END"));
        } else {
            // (rows up to c + 1) / (rows + 1)
            Seq up{group(counted)};
            up[0].kids.insert(up[0].kids.end(), {op("+"), num("1")});
            Seq rows{group(all)};
            rows[0].kids.insert(rows[0].kids.end(), {op("+"), num("1")});
            r = up;
            r.push_back(op("/"));
            r.insert(r.end(), rows.begin(), rows.end());
        }
        s.erase(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i) + 5);
        s.insert(s.begin() + static_cast<long>(i), group(r));
    }
}

// COUNT(DISTINCT x) OVER ([PARTITION BY ...]), which SQLite's windows do not take: the distinct
// values of the partition are the dense rank of x counted from either end, less one for the
// row itself and one more for NULL when the partition has one.
void distinctCounts(Seq& s, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].group) {
            distinctCounts(s[i].kids, depth + 1);
            continue;
        }
        if (!isWord(s[i], "COUNT") || (i > 0 && isOp(s[i - 1], ".")) || i + 3 >= s.size() || !s[i + 1].group
            || !isWordAt(s[i + 1].kids, 0, "DISTINCT") || s[i + 1].kids.size() < 2 || !isWord(s[i + 2], "OVER")
            || !s[i + 3].group)
            continue;
        const Seq& window = s[i + 3].kids;
        for (const Node& n : window)
            if (isWord(n, "ORDER") || isWord(n, "ROWS") || isWord(n, "RANGE"))
                throw Failure{30487, n.tok.offset}; // ORDER BY not allowed here
        const Seq x(s[i + 1].kids.begin() + 1, s[i + 1].kids.end());
        auto ranked = [&](const char* dir, const char* nulls) {
            Seq w = window;
            w.insert(w.end(), {word("ORDER"), word("BY"), group(x), word(dir), word("NULLS"), word(nulls)});
            return Seq{word("DENSE_RANK"), group({}), word("OVER"), group(w)};
        };
        Seq r = ranked("ASC", "LAST");
        r.push_back(op("+"));
        const Seq down = ranked("DESC", "FIRST");
        r.insert(r.end(), down.begin(), down.end());
        r.insert(r.end(), {op("-"), num("1"), op("-")});
        const Seq nulls = callSeq("MAX", {{word("CASE"), word("WHEN"), group(x), word("IS"), word("NULL"), word("THEN"),
                                           num("1"), word("ELSE"), num("0"), word("END")}});
        r.insert(r.end(), nulls.begin(), nulls.end());
        r.insert(r.end(), {word("OVER"), group(window)});
        s.erase(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i) + 4);
        s.insert(s.begin() + static_cast<long>(i), group(r));
    }
}

// s[i] names the function and s[i + 1] is its argument group; on success the whole form is in
// `out` and i is at its last node.
bool Rewriter::analyticCall(const std::string& u, const Seq& s, size_t& i, Seq& out)
{
    if (u == "FIRST_VALUE"sv || u == "LAST_VALUE"sv || u == "LAG"sv || u == "LEAD"sv) {
        // IGNORE NULLS or RESPECT NULLS, inside the arguments after the value or after them
        std::vector<Seq> args = splitCommas(s[i + 1].kids);
        std::string nulls;
        if (!args.empty() && args[0].size() >= 3 && isWord(args[0].back(), "NULLS")
            && (isWord(args[0][args[0].size() - 2], "IGNORE") || isWord(args[0][args[0].size() - 2], "RESPECT"))) {
            nulls = args[0][args[0].size() - 2].tok.upper;
            args[0].resize(args[0].size() - 2);
        }
        size_t k = i + 2;
        if ((isWordAt(s, k, "IGNORE") || isWordAt(s, k, "RESPECT")) && isWordAt(s, k + 1, "NULLS")) {
            if (!nulls.empty())
                throw Failure{907, s[k].tok.offset};
            nulls = s[k].tok.upper;
            k += 2;
        }
        if (nulls.empty())
            return false; // SQLite's own function as written
        if (!isWordAt(s, k, "OVER") || k + 1 >= s.size() || !s[k + 1].group)
            throw Failure{isWordAt(s, k, "OVER") ? 3001 : 30484, s[std::min(k, s.size() - 1)].tok.offset};
        const bool lagLead = u == "LAG"sv || u == "LEAD"sv;
        if (args.empty() || args[0].empty() || args.size() > (lagLead ? 3u : 1u))
            throw Failure{909, s[i + 1].tok.offset};
        Seq window = s[k + 1].kids;
        Seq c;
        if (nulls == "RESPECT") {
            c = callSeq(u, args);
        } else if (!lagLead) {
            c = callSeq("ora_nth_nonnull", {args[0], {num("1")}, {num(u == "LAST_VALUE"sv ? "1" : "0")}});
        } else {
            // the offset-th value that is not null before (LAG) or after (LEAD) the row
            for (const Node& n : window)
                if (isWord(n, "ROWS") || isWord(n, "RANGE") || isWord(n, "GROUPS"))
                    throw Failure{907, n.tok.offset};
            const Seq frame = u == "LAG"sv
                ? Seq{word("ROWS"), word("BETWEEN"), word("UNBOUNDED"), word("PRECEDING"), word("AND"), num("1"),
                      word("PRECEDING")}
                : Seq{word("ROWS"), word("BETWEEN"), num("1"), word("FOLLOWING"), word("AND"), word("UNBOUNDED"),
                      word("FOLLOWING")};
            window.insert(window.end(), frame.begin(), frame.end());
            c = callSeq("ora_nth_nonnull",
                        {args[0], args.size() > 1 ? args[1] : Seq{num("1")}, {num(u == "LAG"sv ? "1" : "0")}});
        }
        c.push_back(word("OVER"));
        c.push_back(group(std::move(window)));
        if (lagLead && nulls == "IGNORE" && args.size() > 2)
            c = callSeq("coalesce", {c, args[2]});
        out.insert(out.end(), c.begin(), c.end());
        i = k + 1;
        return true;
    }
    if (u == "RATIO_TO_REPORT"sv) {
        if (!isWordAt(s, i + 2, "OVER") || i + 3 >= s.size() || !s[i + 3].group)
            return false;
        const Seq arg = s[i + 1].kids;
        if (arg.empty() || splitCommas(arg).size() != 1)
            throw Failure{909, s[i + 1].tok.offset};
        // the share of the value in the sum of its partition; a sum of zero has no share
        Seq sum = callSeq("SUM", {arg});
        sum.push_back(word("OVER"));
        sum.push_back(s[i + 3]);
        Seq total = callSeq("NULLIF", {sum, {num("0")}});
        Seq c = callSeq("ora_div", {paren(arg), total});
        out.insert(out.end(), c.begin(), c.end());
        i += 3;
        return true;
    }
    if ((u == "PERCENT_RANK"sv || u == "CUME_DIST"sv) && s[i + 1].kids.empty() && isWordAt(s, i + 2, "OVER")
        && i + 3 < s.size() && s[i + 3].group) {
        // SQLite divides in doubles; Oracle's result is a NUMBER, so the ratio of the two counts
        // is taken in decimal. A frame is the function's own refusal, left to SQLite's form.
        const Seq& window = s[i + 3].kids;
        Seq partition;
        for (const Node& n : window) {
            if (isWord(n, "ROWS") || isWord(n, "RANGE") || isWord(n, "GROUPS"))
                return false;
            if (isWord(n, "ORDER"))
                break;
            partition.push_back(n);
        }
        auto over = [](Seq call, const Seq& w) {
            call.push_back(word("OVER"));
            call.push_back(group(w));
            return call;
        };
        const Seq rows = over({word("COUNT"), group({op("*")})}, partition);
        Seq c;
        if (u == "CUME_DIST"sv) {
            // the rows up to the row and its peers, of the partition's rows
            c = callSeq("ora_div", {over({word("COUNT"), group({op("*")})}, window), rows});
        } else {
            // (rank - 1) / (rows - 1), 0 for a partition of one row
            Seq rank = over({word("RANK"), group({})}, window);
            rank.insert(rank.end(), {op("-"), num("1")});
            Seq others = rows;
            others.insert(others.end(), {op("-"), num("1")});
            c = {word("CASE"), word("WHEN")};
            c.insert(c.end(), rows.begin(), rows.end());
            c.insert(c.end(), {op("="), num("1"), word("THEN"), num("0"), word("ELSE")});
            const Seq ratio = callSeq("ora_div", {rank, others});
            c.insert(c.end(), ratio.begin(), ratio.end());
            c.push_back(word("END"));
        }
        out.push_back(group(c));
        i += 3;
        return true;
    }
    if ((u == "MIN"sv || u == "MAX"sv || u == "SUM"sv || u == "AVG"sv || u == "COUNT"sv) && isWordAt(s, i + 2, "KEEP")
        && i + 3 < s.size() && s[i + 3].group) {
        const Seq& spec = s[i + 3].kids;
        if (spec.size() < 5 || !isWord(spec[0], "DENSE_RANK") || !(isWord(spec[1], "FIRST") || isWord(spec[1], "LAST"))
            || !isWord(spec[2], "ORDER") || !isWord(spec[3], "BY"))
            throw Failure{3001, s[i + 3].tok.offset};
        // OVER takes the partition only (SQL Language Reference, FIRST and LAST)
        Seq over;
        if (isWordAt(s, i + 4, "OVER")) {
            if (i + 5 >= s.size() || !s[i + 5].group)
                throw Failure{907, s[i + 4].tok.offset};
            const Seq& w = s[i + 5].kids;
            if (!w.empty() && !(isWord(w[0], "PARTITION") && isWordAt(w, 1, "BY")))
                throw Failure{3001, s[i + 5].tok.offset, {}, "KEEP with a window other than PARTITION BY"};
            for (const Node& n : w)
                if (isWord(n, "ORDER") || isWord(n, "ROWS") || isWord(n, "RANGE") || isWord(n, "GROUPS"))
                    throw Failure{3001, n.tok.offset, {}, "KEEP with a window other than PARTITION BY"};
            over = {word("OVER"), s[i + 5]};
        }
        Seq value = s[i + 1].kids;
        if (value.size() == 1 && isOp(value[0], "*"))
            value = {num("1")};
        if (value.empty() || splitCommas(value).size() != 1 || isWord(value[0], "DISTINCT"))
            throw Failure{value.empty() ? 936 : 3001, s[i + 1].tok.offset};
        std::string order;
        std::vector<Seq> call{{str(u)}, value, {str(isWord(spec[1], "LAST") ? "L" : "F")}, {}};
        for (const Seq& item : splitCommas(Seq(spec.begin() + 4, spec.end())))
            call.push_back(orderKey(item, order));
        call[3] = {str(order)};
        Seq c = callSeq("ora_keep", call);
        c.insert(c.end(), over.begin(), over.end());
        out.insert(out.end(), c.begin(), c.end());
        i += over.empty() ? 3 : 5;
        return true;
    }
    if (u == "PERCENTILE_CONT"sv || u == "PERCENTILE_DISC"sv) {
        // PERCENTILE_x(p) WITHIN GROUP (ORDER BY expr [ASC | DESC]) [OVER (PARTITION BY ...)]
        if (!isWordAt(s, i + 2, "WITHIN") || !isWordAt(s, i + 3, "GROUP") || i + 4 >= s.size() || !s[i + 4].group)
            throw Failure{30491, s[i].tok.offset}; // missing ORDER BY clause
        Seq spec = s[i + 4].kids;
        if (spec.size() < 3 || !isWord(spec[0], "ORDER") || !isWord(spec[1], "BY"))
            throw Failure{30491, s[i + 4].tok.offset};
        Seq key(spec.begin() + 2, spec.end());
        bool desc = false;
        // the percentiles leave NULLs out, so where they sort does not matter
        if (key.size() >= 2 && isWord(key[key.size() - 2], "NULLS")
            && (isWord(key.back(), "FIRST") || isWord(key.back(), "LAST")))
            key.resize(key.size() - 2);
        if (!key.empty() && (isWord(key.back(), "ASC") || isWord(key.back(), "DESC"))) {
            desc = isWord(key.back(), "DESC");
            key.pop_back();
        }
        if (key.empty() || splitCommas(key).size() != 1)
            throw Failure{key.empty() ? 936 : 3001, s[i + 4].tok.offset, {}, "a percentile of several keys"};
        const std::vector<Seq> args = splitCommas(s[i + 1].kids);
        if (args.size() != 1 || args[0].empty())
            throw Failure{909, s[i + 1].tok.offset};
        Seq c = callSeq(u == "PERCENTILE_CONT"sv ? "ora_percentile_cont" : "ora_percentile_disc",
                        {args[0], key, {num(desc ? "1" : "0")}});
        out.insert(out.end(), c.begin(), c.end());
        i += 4;
        if (isWordAt(s, i + 1, "OVER") && i + 2 < s.size() && s[i + 2].group) {
            out.push_back(s[i + 1]);
            out.push_back(s[i + 2]);
            i += 2;
        }
        return true;
    }
    if (u == "LISTAGG"sv) {
        if (!isWordAt(s, i + 2, "WITHIN") || !isWordAt(s, i + 3, "GROUP") || i + 4 >= s.size() || !s[i + 4].group)
            return false;
        const Seq& spec = s[i + 4].kids;
        if (spec.size() < 3 || !isWord(spec[0], "ORDER") || !isWord(spec[1], "BY"))
            throw Failure{924, s[i + 4].tok.offset}; // missing BY keyword
        std::vector<Seq> args = splitCommas(s[i + 1].kids);
        // ON OVERFLOW ERROR | TRUNCATE ['indicator'] [WITH | WITHOUT COUNT] ends the arguments
        std::string options;
        std::string indicator = "...";
        for (Seq& a : args)
            for (size_t k = 0; k + 1 < a.size(); ++k)
                if (isWord(a[k], "ON") && isWord(a[k + 1], "OVERFLOW")) {
                    size_t m = k + 2;
                    if (isWordAt(a, m, "TRUNCATE")) {
                        options += "TC";
                        ++m;
                        if (m < a.size() && !a[m].group && a[m].tok.kind == Tok::String)
                            indicator = a[m++].tok.value;
                        if ((isWordAt(a, m, "WITH") || isWordAt(a, m, "WITHOUT")) && isWordAt(a, m + 1, "COUNT")) {
                            if (isWord(a[m], "WITHOUT"))
                                options.pop_back();
                            m += 2;
                        }
                    } else if (isWordAt(a, m, "ERROR")) {
                        ++m;
                    } else {
                        throw Failure{907, a[k].tok.offset};
                    }
                    if (m != a.size())
                        throw Failure{907, a[m].tok.offset};
                    a.resize(k);
                    break;
                }
        if (args.empty() || args[0].empty() || args.size() > 2)
            throw Failure{909, s[i + 1].tok.offset};
        if (isWord(args[0][0], "DISTINCT") || isWord(args[0][0], "ALL")) {
            if (isWord(args[0][0], "DISTINCT"))
                options += "D";
            args[0].erase(args[0].begin());
            if (args[0].empty())
                throw Failure{936, s[i + 1].tok.offset};
        }
        std::string order;
        std::vector<Seq> call{args[0], args.size() > 1 && !args[1].empty() ? args[1] : Seq{word("NULL")},
                              {str(options)}, {str(indicator)}, {}};
        for (const Seq& item : splitCommas(Seq(spec.begin() + 2, spec.end())))
            call.push_back(orderKey(item, order));
        call[4] = {str(order)};
        Seq c = callSeq("ora_listagg", call);
        out.insert(out.end(), c.begin(), c.end());
        i += 4;
        if (isWordAt(s, i + 1, "OVER") && i + 2 < s.size() && s[i + 2].group) {
            out.push_back(s[i + 1]);
            out.push_back(s[i + 2]);
            i += 2;
        }
        return true;
    }
    return false;
}

} // namespace dialect
} // namespace qzdb
