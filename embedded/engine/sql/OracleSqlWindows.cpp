// Analytic windows whose RANGE reaches a distance from the current row: SQLite measures that
// distance on numbers only, so a DATE or TIMESTAMP key becomes its number of days
// (ora_range_key) and an offset written as an INTERVAL DAY TO SECOND its number of days, as
// Oracle counts a number offset over a date key in days. Offsets of months (INTERVAL YEAR TO
// MONTH, NUMTOYMINTERVAL) reach by ADD_MONTHS's rules. Where the window's start reaches back
// over an ascending key, a key counted in months (ora_range_month_key, 31 a month) keeps
// those rules for a current row without a time of day, and SQLite's own frame serves it. Any other month bound (the end of the
// window, a descending key) meets month ends that no one count keeps: the aggregate over
// such a window is a subquery over the query block's own rows, those whose key lies between
// the ADD_MONTHS of the current row's key; a bound of days beside one of months is the key
// moved by its days there, as months and days have no common count.

#include "OraInterval.h"
#include "OracleSqlInternal.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <optional>

namespace qzdb {
namespace dialect {

namespace {

std::string daysText(__int128 nanos)
{
    const double days = static_cast<double>(nanos) / static_cast<double>(ora::kNanosPerDay);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, days);
    return std::string(buf, r.ptr);
}

// The number of months of a YEAR TO MONTH offset; none for another offset.
std::optional<long> offsetMonths(const Seq& e)
{
    if (e.size() != 2 || !isName(e[0]) || !e[1].group)
        return std::nullopt;
    const std::vector<Seq> args = splitCommas(e[1].kids);
    ora::Interval v;
    if (isWord(e[0], "ORA_INTERVAL") && args.size() == 1 && args[0].size() == 1 && args[0][0].tok.kind == Tok::String
        && ora::parseStoredInterval(args[0][0].tok.value, v))
        return v.yearMonth ? std::optional<long>(static_cast<long>(v.months)) : std::nullopt;
    if (isWord(e[0], "NUMTOYMINTERVAL") && args.size() == 2 && args[0].size() == 1
        && args[0][0].tok.kind == Tok::Number && args[1].size() == 1 && args[1][0].tok.kind == Tok::String) {
        std::string unit = args[1][0].tok.value;
        for (char& ch : unit)
            ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
        const long per = unit == "YEAR" ? 12 : unit == "MONTH" ? 1 : 0;
        long n = 0;
        const std::string& t = args[0][0].tok.text;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), n);
        if (per == 0 || r.ec != std::errc() || r.ptr != t.data() + t.size())
            throw Failure{3001, e[0].tok.offset, {}, "RANGE with a month offset that is no whole number"};
        return n * per;
    }
    return std::nullopt;
}

// An interval offset as the number of days it spans, in place.
void offsetInDays(Seq& e)
{
    if (e.size() != 2 || !isName(e[0]) || !e[1].group)
        return;
    const std::vector<Seq> args = splitCommas(e[1].kids);
    ora::Interval v;
    if (isWord(e[0], "ORA_INTERVAL") && args.size() == 1 && args[0].size() == 1 && args[0][0].tok.kind == Tok::String
        && ora::parseStoredInterval(args[0][0].tok.value, v)) {
        e = {num(daysText(v.nanos))};
        return;
    }
    if (isWord(e[0], "NUMTODSINTERVAL") && args.size() == 2 && args[0].size() == 1
        && args[0][0].tok.kind == Tok::Number && args[1].size() == 1 && args[1][0].tok.kind == Tok::String) {
        std::string unit = args[1][0].tok.value;
        for (char& ch : unit)
            ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
        const double per = unit == "DAY" ? 1 : unit == "HOUR" ? 24 : unit == "MINUTE" ? 1440 : unit == "SECOND" ? 86400 : 0;
        double n = 0;
        const std::string& t = args[0][0].tok.text;
        if (per == 0 || std::from_chars(t.data(), t.data() + t.size(), n).ec != std::errc())
            return; // the function's own error comes when it runs
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, n / per);
        e = {num(std::string(buf, r.ptr))};
    }
}

void rangeWindow(Seq& w)
{
    size_t range = w.size();
    for (size_t i = 0; i < w.size(); ++i)
        if (isWord(w[i], "RANGE"))
            range = i;
    if (range == w.size())
        return;
    // the bounds: [BETWEEN] b1 [AND b2], each UNBOUNDED ..., CURRENT ROW or <offset> PRECEDING|FOLLOWING
    size_t k = range + 1;
    if (isWordAt(w, k, "BETWEEN"))
        ++k;
    std::vector<std::pair<size_t, size_t>> offsets;
    while (k < w.size()) {
        size_t e = k;
        while (e < w.size() && !isWord(w[e], "PRECEDING") && !isWord(w[e], "FOLLOWING") && !isWord(w[e], "ROW"))
            ++e;
        if (e >= w.size())
            break;
        if (!isWord(w[e], "ROW") && !(e == k + 1 && isWord(w[k], "UNBOUNDED")) && e > k)
            offsets.emplace_back(k, e);
        k = e + 1;
        if (isWordAt(w, k, "AND"))
            ++k;
        else
            break;
    }
    if (offsets.empty())
        return;
    size_t order = w.size();
    for (size_t i = 0; i + 1 < range; ++i)
        if (isWord(w[i], "ORDER") && isWord(w[i + 1], "BY"))
            order = i;
    if (order == w.size())
        return; // SQLite's own error: a RANGE offset needs an ORDER BY
    // the one sort key, without ASC/DESC and NULLS FIRST/LAST
    size_t keyEnd = range;
    for (size_t i = order + 2; i < range; ++i)
        if (isWord(w[i], "ASC") || isWord(w[i], "DESC") || isWord(w[i], "NULLS")) {
            keyEnd = i;
            break;
        }
    if (keyEnd <= order + 2)
        return;
    for (size_t i = order + 2; i < keyEnd; ++i)
        if (isOp(w[i], ","))
            return; // more than one key: SQLite's error, as Oracle's ORA-30486
    // months or days: one kind of offset for the window's one key
    bool descending = false;
    for (size_t i = keyEnd; i < range; ++i)
        descending = descending || isWord(w[i], "DESC");
    size_t monthOffsets = 0;
    for (const auto& [b, e] : offsets) {
        const Seq off(w.begin() + static_cast<std::ptrdiff_t>(b), w.begin() + static_cast<std::ptrdiff_t>(e));
        if (!offsetMonths(off))
            continue;
        ++monthOffsets;
        if (!isWord(w[e], "PRECEDING") || descending)
            throw Failure{3001, w[b].tok.offset, {}, "RANGE with a month offset after the current row or over a descending key"};
    }
    if (monthOffsets && monthOffsets != offsets.size())
        throw Failure{3001, w[offsets[0].first].tok.offset, {}, "RANGE with offsets of months and of days"};
    // offsets first (from the back, so that the places before stay), then the key
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
        Seq off(w.begin() + static_cast<std::ptrdiff_t>(it->first), w.begin() + static_cast<std::ptrdiff_t>(it->second));
        if (monthOffsets)
            off = {num(std::to_string(*offsetMonths(off) * 31))};
        else
            offsetInDays(off);
        w.erase(w.begin() + static_cast<std::ptrdiff_t>(it->first), w.begin() + static_cast<std::ptrdiff_t>(it->second));
        w.insert(w.begin() + static_cast<std::ptrdiff_t>(it->first), off.begin(), off.end());
    }
    Seq key(w.begin() + static_cast<std::ptrdiff_t>(order + 2), w.begin() + static_cast<std::ptrdiff_t>(keyEnd));
    Seq call = callSeq(monthOffsets ? "ora_range_month_key" : "ora_range_key", {key});
    w.erase(w.begin() + static_cast<std::ptrdiff_t>(order + 2), w.begin() + static_cast<std::ptrdiff_t>(keyEnd));
    w.insert(w.begin() + static_cast<std::ptrdiff_t>(order + 2), call.begin(), call.end());
}

// A bound of a RANGE window.
struct Bound {
    enum Kind { Unbounded, Current, Offset } kind = Current;
    bool preceding = false;
    std::optional<long> months; // of an offset of months
    std::optional<Seq> days;    // of an offset of days, as a number
};

bool endsBlockRows(const Node& n)
{
    return isWord(n, "UNION") || isWord(n, "INTERSECT") || isWord(n, "EXCEPT") || isWord(n, "MINUS") || isWord(n, "ORDER")
        || isWord(n, "LIMIT") || isWord(n, "OFFSET") || isWord(n, "FETCH") || isWord(n, "FOR");
}

// fn(args) OVER (w) as a subquery over the rows of the block whose FROM ... is `rows`, where
// its window has bounds of months that SQLite's frame cannot keep; none where it has not.
std::optional<Node> monthWindow(const Node& fn, const Node& args, const Seq& w, const Seq& rows)
{
    size_t range = w.size();
    for (size_t i = 0; i < w.size(); ++i)
        if (isWord(w[i], "RANGE"))
            range = i;
    if (range == w.size())
        return std::nullopt;
    size_t k = range + 1;
    const bool between = isWordAt(w, k, "BETWEEN");
    if (between)
        ++k;
    std::vector<Bound> bounds;
    while (k < w.size()) {
        size_t e = k;
        while (e < w.size() && !isWord(w[e], "PRECEDING") && !isWord(w[e], "FOLLOWING") && !isWord(w[e], "ROW"))
            ++e;
        if (e >= w.size())
            break;
        Bound b;
        if (isWord(w[e], "ROW")) {
            b.kind = Bound::Current;
        } else {
            b.preceding = isWord(w[e], "PRECEDING");
            b.kind = e == k + 1 && isWord(w[k], "UNBOUNDED") ? Bound::Unbounded : Bound::Offset;
            if (b.kind == Bound::Offset) {
                Seq off(w.begin() + static_cast<std::ptrdiff_t>(k), w.begin() + static_cast<std::ptrdiff_t>(e));
                b.months = offsetMonths(off);
                if (!b.months) {
                    offsetInDays(off);
                    if (off.size() != 1 || off[0].group || off[0].tok.kind != Tok::Number)
                        return std::nullopt; // an offset the frame's own way judges
                    b.days = std::move(off);
                }
            }
        }
        bounds.push_back(b);
        k = e + 1;
        if (isWordAt(w, k, "AND"))
            ++k;
        else
            break;
    }
    if (!between && bounds.size() == 1)
        bounds.push_back(Bound{});
    if (bounds.size() != 2 || (!bounds[0].months && !bounds[1].months))
        return std::nullopt; // no month: the frame's own way
    // a bound of days beside one of months is a number of days from the current row's key
    const bool mixed = bounds[0].days || bounds[1].days;
    size_t order = w.size(), partition = w.size();
    for (size_t i = 0; i + 1 < range; ++i) {
        if (isWord(w[i], "ORDER") && isWord(w[i + 1], "BY"))
            order = i;
        if (isWord(w[i], "PARTITION") && isWord(w[i + 1], "BY"))
            partition = i;
    }
    if (order == w.size())
        return std::nullopt;
    size_t keyEnd = range;
    bool descending = false, nullsFirst = false, nullsNamed = false;
    for (size_t i = order + 2; i < range; ++i) {
        if (isWord(w[i], "ASC") || isWord(w[i], "DESC") || isWord(w[i], "NULLS"))
            keyEnd = std::min(keyEnd, i);
        descending = descending || isWord(w[i], "DESC");
        if (isWord(w[i], "NULLS")) {
            nullsNamed = true;
            nullsFirst = isWordAt(w, i + 1, "FIRST");
        }
    }
    const Seq key(w.begin() + static_cast<std::ptrdiff_t>(order + 2), w.begin() + static_cast<std::ptrdiff_t>(keyEnd));
    if (key.empty() || std::any_of(key.begin(), key.end(), [](const Node& n) { return isOp(n, ","); }))
        return std::nullopt; // the frame's own error for more keys
    if (!nullsNamed)
        nullsFirst = descending;
    // SQLite's frame keeps a start that reaches back over an ascending key, for a current row
    // without a time of day
    const bool frameServes = !mixed && !descending && bounds[1].kind != Bound::Offset
                             && (bounds[0].kind != Bound::Offset || bounds[0].preceding);
    static const std::set<std::string> aggregates = {"SUM", "COUNT", "AVG", "MIN", "MAX", "STDDEV", "VARIANCE",
        "STDDEV_POP", "STDDEV_SAMP", "VAR_POP", "VAR_SAMP", "COVAR_POP", "COVAR_SAMP", "CORR", "REGR_SLOPE",
        "REGR_INTERCEPT", "REGR_COUNT", "REGR_R2", "REGR_AVGX", "REGR_AVGY", "REGR_SXX", "REGR_SYY", "REGR_SXY"};
    const std::string f = fn.tok.upper;
    // FIRST_VALUE, LAST_VALUE and NTH_VALUE (whose other forms are ora_nth_nonnull(x, n,
    // flags)): the row of the window at a place of its order, from its first or last row
    const bool firstValue = f == "FIRST_VALUE", lastValue = f == "LAST_VALUE";
    const bool nth = f == "NTH_VALUE" || f == "ORA_NTH_NONNULL";
    const bool pick = firstValue || lastValue || nth;
    if (!aggregates.count(f) && !pick && frameServes)
        return std::nullopt; // a time of day is refused as the key is counted
    if (!aggregates.count(f) && !pick)
        throw Failure{3001, fn.tok.offset, {}, "RANGE with a month offset after the current row, over a descending key or beside days, in this function"};
    Seq argument = args.kids;
    bool ignoreNulls = false, fromLast = lastValue;
    std::string place = "0";
    if (nth) {
        const std::vector<Seq> parts = splitCommas(args.kids);
        long n = 0, flags = 0;
        const auto whole = [](const Seq& e, long& out) {
            if (e.size() != 1 || e[0].group || e[0].tok.kind != Tok::Number)
                return false;
            const std::string& t = e[0].tok.text;
            const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
            return r.ec == std::errc() && r.ptr == t.data() + t.size();
        };
        if (parts.size() < 2 || !whole(parts[1], n) || n < 1 || (parts.size() == 3 && !whole(parts[2], flags)))
            throw Failure{3001, fn.tok.offset, {}, "RANGE with a month offset, in NTH_VALUE of a place not written as a whole number"};
        argument = parts[0];
        fromLast = (flags & 1) != 0;
        ignoreNulls = parts.size() == 3 && (flags & 2) == 0;
        place = std::to_string(n - 1);
    }
    if ((firstValue || lastValue) && argument.size() >= 3 && isWord(argument.back(), "NULLS")
        && (isWord(argument[argument.size() - 2], "IGNORE") || isWord(argument[argument.size() - 2], "RESPECT"))) {
        ignoreNulls = isWord(argument[argument.size() - 2], "IGNORE");
        argument.resize(argument.size() - 2);
    }
    const bool star = argument.size() == 1 && isOp(argument[0], "*");
    // the aggregates of two arguments (COVAR_POP, CORR, the REGR_ family) take each as a
    // column of their own
    const std::vector<Seq> arguments = star ? std::vector<Seq>() : splitCommas(argument);
    if (arguments.size() > 1 && (pick || arguments.size() > 2))
        throw Failure{3001, fn.tok.offset, {}, "RANGE with a month offset over a function of several arguments"};
    std::vector<Seq> parts;
    if (partition < order)
        parts = splitCommas(Seq(w.begin() + static_cast<std::ptrdiff_t>(partition + 2), w.begin() + static_cast<std::ptrdiff_t>(order)));

    // the block's rows, each with the function's argument, the key and the partition's values
    std::vector<Seq> columns;
    for (size_t a = 0; a < arguments.size(); ++a) {
        Seq c = arguments[a];
        c.insert(c.end(), {word("AS"), word(a == 0 ? "qz_a" : "qz_b")});
        columns.push_back(std::move(c));
    }
    columns.push_back([&] { Seq c = key; c.insert(c.end(), {word("AS"), word("qz_k")}); return c; }());
    for (size_t p = 0; p < parts.size(); ++p) {
        Seq c = parts[p];
        c.insert(c.end(), {word("AS"), word("qz_p" + std::to_string(p + 1))});
        columns.push_back(c);
    }
    Seq inner{word("SELECT")};
    const Seq list = joinCommas(columns);
    inner.insert(inner.end(), list.begin(), list.end());
    inner.insert(inner.end(), rows.begin(), rows.end());

    // the window of a row with a key: the rows whose key lies between its bounds; the NULL
    // keys sort at one end, in the window where that end is unbounded
    const Seq other{word("qz_w"), op("."), word("qz_k")};
    auto value = [&](const Bound& b) {
        if (b.kind == Bound::Current)
            return key;
        const long n = b.preceding != descending ? -*b.months : *b.months;
        return callSeq("add_months", {key, {num(std::to_string(n))}});
    };
    const Bound& low = descending ? bounds[1] : bounds[0];
    const Bound& high = descending ? bounds[0] : bounds[1];
    Seq within{other[0], other[1], other[2], word("IS"), word("NOT"), word("NULL")};
    const auto limit = [&](const Bound& b, const char* comparison) {
        if (b.kind == Bound::Unbounded)
            return;
        Seq c = callSeq("ora_range_key", {other});
        c.push_back(op(comparison));
        Seq v;
        if (b.days) {
            v = callSeq("ora_range_key", {key});
            v.push_back(op(b.preceding != descending ? "-" : "+"));
            v.insert(v.end(), b.days->begin(), b.days->end());
            v = {group(std::move(v))};
        } else {
            v = callSeq("ora_range_key", {value(b)});
        }
        c.insert(c.end(), v.begin(), v.end());
        within.push_back(word("AND"));
        within.insert(within.end(), c.begin(), c.end());
    };
    limit(low, ">=");
    limit(high, "<=");
    // the NULL keys before the others (NULLS FIRST) are in a window whose start is unbounded
    const bool nullsWithKeys = nullsFirst ? bounds[0].kind == Bound::Unbounded : bounds[1].kind == Bound::Unbounded;
    // and the keys after the NULLs in a NULL key's window whose end is unbounded
    const bool keysWithNulls = nullsFirst ? bounds[1].kind == Bound::Unbounded : bounds[0].kind == Bound::Unbounded;
    Seq cond{word("CASE"), word("WHEN"), group(key), word("IS"), word("NULL"), word("THEN")};
    cond.push_back(keysWithNulls ? num("1") : group({other[0], other[1], other[2], word("IS"), word("NULL")}));
    cond.insert(cond.end(), {word("ELSE"), group(within)});
    if (nullsWithKeys)
        cond.insert(cond.end(), {word("OR"), other[0], other[1], other[2], word("IS"), word("NULL")});
    cond.push_back(word("END"));

    const Seq arg{word("qz_w"), op("."), word("qz_a")};
    Seq sub{word("SELECT")};
    if (pick) {
        sub.insert(sub.end(), arg.begin(), arg.end());
    } else {
        sub.push_back(fn);
        Seq passed = star ? Seq{op("*")} : arg;
        if (arguments.size() == 2)
            passed.insert(passed.end(), {op(","), word("qz_w"), op("."), word("qz_b")});
        sub.push_back(group(std::move(passed)));
    }
    sub.insert(sub.end(), {word("FROM"), group(inner), word("qz_w"), word("WHERE")});
    for (size_t p = 0; p < parts.size(); ++p) {
        sub.insert(sub.end(), {word("qz_w"), op("."), word("qz_p" + std::to_string(p + 1)), word("IS"), group(parts[p]), word("AND")});
    }
    sub.push_back(group(cond));
    if (pick) {
        if (ignoreNulls)
            sub.insert(sub.end(), {word("AND"), arg[0], arg[1], arg[2], word("IS"), word("NOT"), word("NULL")});
        // the window's order, or its reverse for the last row
        const bool down = descending != fromLast;
        const bool nullsAtStart = nullsFirst != fromLast;
        Seq by = callSeq("ora_range_key", {other});
        sub.insert(sub.end(), {word("ORDER"), word("BY")});
        sub.insert(sub.end(), by.begin(), by.end());
        sub.insert(sub.end(), {word(down ? "DESC" : "ASC"), word("NULLS"), word(nullsAtStart ? "FIRST" : "LAST"), word("LIMIT"),
                               num("1"), word("OFFSET"), num(place)});
    }
    if (frameServes) {
        // a key with a time of day at a month's end reaches past what the count keeps
        Seq exact = callSeq("ora_range_month_exact", {key});
        Seq c{word("CASE"), word("WHEN")};
        c.insert(c.end(), exact.begin(), exact.end());
        // the frame counted in months already, over a key that takes a time of day
        Seq frame = w;
        for (size_t i = range + 1; i < frame.size(); ++i) {
            if (isWord(frame[i], "BETWEEN") || isWord(frame[i], "AND"))
                continue;
            size_t e = i;
            while (e < frame.size() && !isWord(frame[e], "PRECEDING") && !isWord(frame[e], "FOLLOWING") && !isWord(frame[e], "ROW"))
                ++e;
            if (e >= frame.size())
                break;
            const Seq off(frame.begin() + static_cast<std::ptrdiff_t>(i), frame.begin() + static_cast<std::ptrdiff_t>(e));
            if (const std::optional<long> m = offsetMonths(off)) {
                frame.erase(frame.begin() + static_cast<std::ptrdiff_t>(i), frame.begin() + static_cast<std::ptrdiff_t>(e));
                frame.insert(frame.begin() + static_cast<std::ptrdiff_t>(i), num(std::to_string(*m * 31)));
                e = i + 1;
            }
            i = e;
        }
        const Seq counted = callSeq("ora_range_month_key", {key, {num("1")}});
        frame.erase(frame.begin() + static_cast<std::ptrdiff_t>(order + 2), frame.begin() + static_cast<std::ptrdiff_t>(keyEnd));
        frame.insert(frame.begin() + static_cast<std::ptrdiff_t>(order + 2), counted.begin(), counted.end());
        c.insert(c.end(), {op("="), num("1"), word("THEN"), fn, args, word("OVER"), group(frame), word("ELSE"), group(sub), word("END")});
        return group(c);
    }
    return group(sub);
}

// The month windows of one select list (at any depth of its expressions, not in subqueries).
void monthWindowsIn(Seq& e, const Seq& rows)
{
    for (size_t o = 0; o < e.size(); ++o) {
        if (e[o].group && !isWordAt(e[o].kids, 0, "SELECT") && !isWordAt(e[o].kids, 0, "WITH")) {
            monthWindowsIn(e[o].kids, rows);
            continue;
        }
        if (!isWord(e[o], "OVER") || o < 2 || o + 1 >= e.size() || !e[o + 1].group || !e[o - 1].group || !isName(e[o - 2]))
            continue;
        if (std::optional<Node> g = monthWindow(e[o - 2], e[o - 1], e[o + 1].kids, rows)) {
            e.erase(e.begin() + static_cast<std::ptrdiff_t>(o - 2), e.begin() + static_cast<std::ptrdiff_t>(o + 2));
            e.insert(e.begin() + static_cast<std::ptrdiff_t>(o - 2), *g);
            o -= 2;
        }
    }
}

// An analytic call stands among e[b, end), outside the subqueries there.
bool analyticAmong(const Seq& e, size_t b, size_t end)
{
    for (size_t k = b; k < end; ++k) {
        if (isWord(e[k], "OVER"))
            return true;
        if (e[k].group && !isWordAt(e[k].kids, 0, "SELECT") && !isWordAt(e[k].kids, 0, "WITH")
            && analyticAmong(e[k].kids, 0, e[k].kids.size()))
            return true;
    }
    return false;
}

} // namespace

void monthWindows(Seq& s)
{
    breakPoint(s.size());
    for (Node& n : s)
        if (n.group)
            monthWindows(n.kids);
    for (size_t i = 0; i < s.size(); ++i) {
        if (!isWord(s[i], "SELECT"))
            continue;
        size_t from = i + 1;
        while (from < s.size() && !isWord(s[from], "FROM") && !endsBlockRows(s[from]))
            ++from;
        if (from >= s.size() || !isWord(s[from], "FROM"))
            continue;
        if (!analyticAmong(s, i + 1, from))
            continue; // most queries: nothing to copy
        size_t end = from + 1;
        while (end < s.size() && !endsBlockRows(s[end]))
            ++end;
        const Seq rows(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(end));
        Seq list(s.begin() + static_cast<std::ptrdiff_t>(i + 1), s.begin() + static_cast<std::ptrdiff_t>(from));
        const size_t before = list.size();
        monthWindowsIn(list, rows);
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(i + 1), s.begin() + static_cast<std::ptrdiff_t>(from));
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(i + 1), list.begin(), list.end());
        i = end + list.size() - before - 1;
    }
}

void rangeWindows(Seq& s)
{
    breakPoint(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (!s[i].group)
            continue;
        if (i > 0 && isWord(s[i - 1], "OVER"))
            rangeWindow(s[i].kids);
        rangeWindows(s[i].kids);
    }
}

} // namespace dialect
} // namespace qzdb
