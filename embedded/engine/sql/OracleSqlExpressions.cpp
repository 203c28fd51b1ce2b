// The rewriting of expressions: the first pass (literals, pseudo-columns, the special forms
// of DECODE, NVL, TRIM and EXTRACT, table references the session resolves, DUAL, MINUS) and
// the second (arithmetic and concatenation with Oracle's rules for dates, NULL as the empty
// string and division by zero).

#include "OraFunctions.h"
#include "OraInterval.h"
#include "OracleSqlInternal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace qzdb {
namespace dialect {

// Words are compared with literals by length first: most words differ from them in it.
using namespace std::string_view_literals;

namespace {
bool makesInterval(const Node* e, size_t count);
} // namespace

std::string Rewriter::dbPrefix(const std::string& qualifier) const
{
    if (!qualifier.empty() && qualifier != (ctx.currentSchema.empty() ? ctx.ownSchema : ctx.currentSchema))
        return sql::quoteIdent(qualifier) + ".";
    if (!ctx.currentDatabase.empty())
        return sql::quoteIdent(ctx.currentDatabase) + ".";
    return "";
}

namespace {

// (datetime - datetime) DAY[(p)] TO SECOND[(f)]: the difference as an interval. s[i] is the
// group; on success i is at the last node of the form.
bool dayToSecondDifference(const Seq& s, size_t& i, Seq& out)
{
    const Node& n = s[i];
    if (!n.group || !isWordAt(s, i + 1, "DAY") || (!out.empty() && isName(out.back()) && !isReserved(out.back())))
        return false;
    auto precision = [&](size_t at, const char* dflt) -> std::string {
        if (at >= s.size() || !s[at].group)
            return dflt;
        const Seq& g = s[at].kids;
        if (g.size() != 1 || g[0].group || g[0].tok.kind != Tok::Number || g[0].tok.text.size() != 1)
            throw Failure{1867, s[at].tok.offset};
        return g[0].tok.text;
    };
    size_t k = i + 2;
    const std::string leading = precision(k, "2");
    if (k < s.size() && s[k].group)
        ++k;
    if (!isWordAt(s, k, "TO") || !isWordAt(s, k + 1, "SECOND"))
        return false;
    k += 2;
    const std::string fraction = precision(k, "6");
    if (k < s.size() && s[k].group)
        ++k;
    Seq c = callSeq("ora_ds_of", {n.kids, {num(leading)}, {num(fraction)}});
    out.insert(out.end(), c.begin(), c.end());
    i = k - 1;
    return true;
}

// x AT TIME ZONE zone: x is the operand just put out (a name, a literal, a call or a
// parenthesised expression); AT LOCAL and the session's and database's zones are not served.
bool atTimeZone(const Seq& s, size_t& i, Seq& out)
{
    if (out.empty() || !Rewriter::endsOperand(out.back()))
        return false;
    const bool local = isWordAt(s, i + 1, "LOCAL");
    if (!local && !(isWordAt(s, i + 1, "TIME") && isWordAt(s, i + 2, "ZONE")))
        return false;
    const size_t z = i + 3;
    if (local || z >= s.size() || isWord(s[z], "DBTIMEZONE") || isWord(s[z], "SESSIONTIMEZONE"))
        throw Failure{3001, s[i].tok.offset, {}, "AT LOCAL and AT TIME ZONE of the session's or database's zone"};
    size_t start = out.size() - 1;
    if (out[start].group && start > 0 && isName(out[start - 1]) && !isReserved(out[start - 1]))
        --start;
    while (start >= 2 && isOp(out[start - 1], ".") && isName(out[start - 2]))
        start -= 2;
    const Seq value(out.begin() + static_cast<long>(start), out.end());
    out.resize(start);
    Seq c = callSeq("ora_at_time_zone", {value, {s[z]}});
    out.insert(out.end(), c.begin(), c.end());
    i = z;
    return true;
}

// UTL_RAW.fn(...): the engine's function of that name.
bool utlRawCall(const Seq& s, size_t& i, Seq& out)
{
    if (!isWord(s[i], "UTL_RAW") || !isOpAt(s, i + 1, ".") || i + 3 >= s.size() || !isName(s[i + 2]) || !s[i + 3].group)
        return false;
    std::string fn = "qz_utl_raw_" + nameOf(s[i + 2]);
    for (char& ch : fn)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    out.push_back(word(fn));
    i += 2;
    return true;
}

// DATE '2024-01-31' and TIMESTAMP '2024-01-31 10:00:00' [zone]: the value in its stored form.
bool datetimeLiteral(const Seq& s, size_t& i, Seq& out)
{
    const std::string& u = s[i].tok.upper;
    if ((u != "DATE"sv && u != "TIMESTAMP"sv) || i + 1 >= s.size() || s[i + 1].group
        || s[i + 1].tok.kind != Tok::String)
        return false;
    ora::Date d;
    std::string v = s[i + 1].tok.value;
    while (!v.empty() && v.front() == ' ')
        v.erase(v.begin());
    // a TIMESTAMP literal may end in a time zone: "+02:00", "-5:00", "UTC"
    int zone = 0;
    bool zoned = false;
    if (u == "TIMESTAMP"sv) {
        while (!v.empty() && v.back() == ' ')
            v.pop_back();
        const size_t cut = v.find_first_of(" +-", 19);
        if (v.size() > 19 && cut != std::string::npos) {
            if (const int rc = ora::parseZone(std::string_view(v).substr(cut), zone))
                throw Failure{rc, s[i + 1].tok.offset};
            zoned = true;
            v.resize(cut);
        }
    }
    // a value keeps microseconds: digits past them that are not zeros would be cut
    if (u == "TIMESTAMP"sv && v.size() > 26 && v[19] == '.' && v.find_first_not_of('0', 26) != std::string::npos
        && std::all_of(v.begin() + 20, v.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        throw Failure{3001, s[i + 1].tok.offset, {}, "a TIMESTAMP of more than six fractional digits"};
    if (!ora::parseStoredDate(v, d) || (u == "DATE"sv && v.size() != 10) || d.hasZone)
        throw Failure{1861, s[i + 1].tok.offset};
    d.hasFraction = u == "TIMESTAMP"sv;
    d.hasZone = zoned;
    d.zoneMinutes = zone;
    out.push_back(str(ora::storedDateText(d)));
    // the literal's type stays known to the passes that describe and convert it
    out.back().tok.upper = zoned ? "TIMESTAMP WITH TIME ZONE" : u;
    ++i;
    return true;
}

// INTERVAL 'text' unit[(p[,f])] [TO unit[(f)]]: the value in its stored form.
bool intervalLiteral(const Seq& s, size_t& i, Seq& out)
{
    if (!isWord(s[i], "INTERVAL") || i + 2 >= s.size() || s[i + 1].group || s[i + 1].tok.kind != Tok::String
        || s[i + 2].group || s[i + 2].tok.kind != Tok::Word)
        return false;
    size_t k = i + 2;
    const std::string unit = s[k].tok.upper;
    std::string last = unit;
    int leading = -1, fraction = -1;
    // the numbers of a precision group: (p) or (p, f)
    auto precisions = [&](const Node& g, int& a, int& b) {
        std::vector<int> v;
        for (const Node& x : g.kids) {
            if (!x.group && x.tok.kind == Tok::Number && x.tok.text.size() <= 2)
                v.push_back(std::atoi(x.tok.text.c_str()));
            else if (!isOp(x, ","))
                throw Failure{1867, s[i + 1].tok.offset};
        }
        if (v.empty() || v.size() > 2)
            throw Failure{1867, s[i + 1].tok.offset};
        a = v[0];
        if (v.size() > 1)
            b = v[1];
    };
    ++k;
    if (k < s.size() && s[k].group) {
        int dummy = -1;
        precisions(s[k], leading, unit == "SECOND" ? fraction : dummy);
        ++k;
    }
    if (isWordAt(s, k, "TO") && k + 1 < s.size() && !s[k + 1].group) {
        last = s[k + 1].tok.upper;
        k += 2;
        if (k < s.size() && s[k].group) {
            int dummy = -1;
            precisions(s[k], fraction, dummy);
            ++k;
        }
    }
    ora::Interval value;
    if (const int rc = ora::parseIntervalLiteral(s[i + 1].tok.value, unit, last, leading, fraction, value))
        throw Failure{rc, s[i + 1].tok.offset};
    // a sign before the literal belongs to it: SQLite would negate the text as a number
    if (!out.empty() && (isOp(out.back(), "-") || isOp(out.back(), "+"))
        && (out.size() == 1 || !Rewriter::endsOperand(out[out.size() - 2]))) {
        if (isOp(out.back(), "-")) {
            value.months = -value.months;
            value.nanos = -value.nanos;
        }
        out.pop_back();
    }
    Seq c = callSeq("ora_interval", {{str(ora::storedIntervalText(value))}});
    out.insert(out.end(), c.begin(), c.end());
    i = k - 1;
    return true;
}

// DUAL (or SYS.DUAL) as a table of the FROM clause: a one-row query of its column.
bool dualTable(const Seq& s, size_t& i, Seq& out, const std::string& clause)
{
    const bool sys = isWord(s[i], "SYS") && isOpAt(s, i + 1, ".") && isWordAt(s, i + 2, "DUAL");
    if ((!isWord(s[i], "DUAL") && !sys) || out.empty()
        || !(isWord(out.back(), "FROM") || isWord(out.back(), "JOIN") || (isOp(out.back(), ",") && clause == "FROM")))
        return false;
    const size_t last = sys ? i + 2 : i;
    out.push_back(group({word("SELECT"), str("X"), word("AS"), word("DUMMY")}));
    const bool aliased = last + 1 < s.size() && isName(s[last + 1]) && !isReserved(s[last + 1]);
    if (!aliased)
        out.push_back(word("DUAL"));
    i = last;
    return true;
}

} // namespace

// [schema.]seq.NEXTVAL and .CURRVAL: the engine's calls, NEXTVAL drawn once a row.
bool Rewriter::sequenceReference(const Seq& s, size_t& i, Seq& out)
{
    if (!isName(s[i]) || !isOpAt(s, i + 1, ".") || i + 2 >= s.size())
        return false;
    size_t k = i;
    std::string schema, seqName;
    if (i + 4 < s.size() && isName(s[i + 2]) && isOp(s[i + 3], ".")
        && (isWord(s[i + 4], "NEXTVAL") || isWord(s[i + 4], "CURRVAL"))) {
        schema = nameOf(s[i]);
        seqName = nameOf(s[i + 2]);
        k = i + 4;
    } else if (isWord(s[i + 2], "NEXTVAL") || isWord(s[i + 2], "CURRVAL")) {
        seqName = nameOf(s[i]);
        k = i + 2;
    }
    if (k == i)
        return false;
    const std::string db = !schema.empty() ? schema : ctx.currentDatabase;
    const bool next = isWord(s[k], "NEXTVAL") || nextvalSequences.count(db + "." + seqName) > 0;
    std::vector<Seq> args{{str(db)}, {str(seqName)}};
    if (next) {
        // the statement and the place: NEXTVAL is drawn once a row, whatever its references
        if (!nextvalStatement)
            nextvalStatement = newNextvalStatement();
        args.push_back({num(std::to_string(nextvalStatement))});
        args.push_back({num(std::to_string(nextvalPlaces++))});
    }
    Seq c = callSeq(next ? "ora_nextval" : "ora_currval", args);
    out.insert(out.end(), c.begin(), c.end());
    i = k;
    return true;
}

// The pseudo-columns that are words alone (SYSDATE, SYSTIMESTAMP, USER and their kin) and
// MINUS as SQLite's EXCEPT.
bool Rewriter::pseudoColumn(const std::string& u, Seq& out) const
{
    if (u == "SYSDATE"sv || u == "CURRENT_DATE"sv || u == "SYSTIMESTAMP"sv || u == "CURRENT_TIMESTAMP"sv
        || u == "LOCALTIMESTAMP"sv) {
        // The statement's time (see StatementTime.h); the constant argument is where a call
        // keeps its first reading when the engine runs the statement on its own.
        Seq c = callSeq(u == "SYSDATE"sv || u == "CURRENT_DATE"sv ? "ora_sysdate" : "ora_systimestamp", {{num("0")}});
        out.insert(out.end(), c.begin(), c.end());
        return true;
    }
    if (u == "USER"sv && !(!out.empty() && isWord(out.back(), "AS"))) {
        if (!ctx.currentSchema.empty()) {
            out.push_back(str(ctx.currentSchema));
        } else {
            Seq c = callSeq("ora_user", {});
            out.insert(out.end(), c.begin(), c.end());
        }
        return true;
    }
    if (u == "UID"sv) {
        Seq c = callSeq("ora_uid", {});
        out.insert(out.end(), c.begin(), c.end());
        return true;
    }
    if (u == "MINUS"sv) {
        out.push_back(word("EXCEPT"));
        return true;
    }
    return false;
}

// The forms a word of the statement starts: pseudo-columns, literals, DUAL, the special calls.
bool Rewriter::wordForm(Seq& s, size_t& i, Seq& out, const std::string& clause)
{
    const std::string& u = s[i].tok.upper;
    const bool beforeDot = isOpAt(s, i + 1, ".");
    const bool beforeParen = i + 1 < s.size() && s[i + 1].group;
    if (u == "AT"sv && atTimeZone(s, i, out))
        return true;
    if (beforeDot && utlRawCall(s, i, out))
        return true;
    if (!beforeDot && !beforeParen && pseudoColumn(u, out))
        return true;
    if (datetimeLiteral(s, i, out) || intervalLiteral(s, i, out) || dualTable(s, i, out, clause))
        return true;
    if (beforeParen && analyticCall(u, s, i, out))
        return true;
    if (beforeParen && specialCall(u, s[i + 1], out)) {
        ++i;
        return true;
    }
    return false;
}

// Pass 1: literals, pseudo-columns, special function forms, DUAL, MINUS, ORDER BY nulls.
void Rewriter::pass1(Seq& s, bool topLevel)
{
    breakPoint(s.size());
    for (Node& n : s)
        if (n.group)
            pass1(n.kids, false);
    rowids(s);

    Seq out;
    out.reserve(s.size());
    std::string clause, levelKind;
    for (size_t i = 0; i < s.size(); ++i) {
        Node& n = s[i];
        if (dayToSecondDifference(s, i, out))
            continue;
        if (levelKind.empty() && !n.group && n.tok.kind == Tok::Word
            && (n.tok.upper == "SELECT"sv || n.tok.upper == "INSERT"sv || n.tok.upper == "UPDATE"sv
                || n.tok.upper == "DELETE"sv))
            levelKind = n.tok.upper;
        if (ctx.resolveTable && !levelKind.empty() && isName(n) && !isReserved(n) && !out.empty()
            && resolveTableRef(s, i, out, clause, levelKind))
            continue;
        const bool afterDot = !out.empty() && isOp(out.back(), ".");
        // sequence pseudo-columns, the names quoted or not
        if (!n.group && !afterDot && sequenceReference(s, i, out))
            continue;
        if (!n.group && n.tok.kind == Tok::Word && !afterDot) {
            const std::string& u = n.tok.upper;
            if (u == "SELECT"sv || u == "FROM"sv || u == "WHERE"sv || u == "SET"sv || u == "GROUP"sv
                || u == "ORDER"sv || u == "HAVING"sv || u == "INTO"sv || u == "VALUES"sv || u == "ON"sv)
                clause = u;
            if (wordForm(s, i, out, clause))
                continue;
        }
        if (!n.group && n.tok.kind == Tok::Op && (n.tok.upper == "^="sv || n.tok.upper == "~="sv)) {
            out.push_back(op("<>"));
            continue;
        }
        if (!n.group && n.tok.kind == Tok::String && n.tok.value.empty()) {
            out.push_back(word("NULL"));
            continue;
        }
        out.push_back(std::move(n));
    }
    s = std::move(out);
    fetchFirst(s);
    fixOrderBy(s);
    outerJoins(s);
    rownum(s);
    (void)topLevel;
}

// A table reference at s[i] resolved by the context: appends the replacement to out and
// advances i to the last node of the name.
bool Rewriter::resolveTableRef(const Seq& s, size_t& i, Seq& out, const std::string& clause, const std::string& levelKind)
{
    const Node& prev = out.back();
    const bool fromItem = isWord(prev, "FROM") || isWord(prev, "JOIN") || (isOp(prev, ",") && clause == "FROM");
    const bool target = (isWord(prev, "INTO") && levelKind == "INSERT") || (isWord(prev, "UPDATE") && out.size() == 1);
    if (!fromItem && !target)
        return false;
    if (nameOf(s[i]) == "DUAL" || (nameOf(s[i]) == "SYS" && isOpAt(s, i + 1, ".") && isWordAt(s, i + 2, "DUAL")))
        return false;
    std::string schema, name = nameOf(s[i]);
    size_t k = i + 1;
    if (isOpAt(s, k, ".") && k + 1 < s.size() && isName(s[k + 1])) {
        schema = name;
        name = nameOf(s[k + 1]);
        k += 2;
    }
    // a function such as TABLE(...); after INSERT INTO the name's list is its columns
    if (k < s.size() && s[k].group && !(target && levelKind == "INSERT"))
        return false;
    const std::string repl = ctx.resolveTable(schema, name);
    if (repl.empty())
        return false;
    Node raw = word(repl);
    raw.tok.text = repl;
    out.push_back(raw);
    const bool aliased = k < s.size() && isName(s[k]) && !isReserved(s[k]);
    if (fromItem && levelKind == "SELECT" && !aliased) {
        Node alias;
        alias.tok.kind = Tok::QuotedIdent;
        alias.tok.value = name;
        out.push_back(alias);
    }
    i = k - 1;
    return true;
}

// DECODE, NVL, NVL2, TRIM(... FROM ...), EXTRACT(x FROM d)
bool Rewriter::specialCall(const std::string& u, Node& g, Seq& out)
{
    if (u == "CAST"sv)
        return castCall(g, out);
    if (u == "DECODE"sv) {
        auto args = splitCommas(g.kids);
        if (args.size() < 3)
            throw Failure{938, g.tok.offset};
        Seq c{word("CASE")};
        size_t k = 1;
        for (; k + 1 < args.size(); k += 2) {
            // short-circuits as Oracle's DECODE does; the match is Oracle's (NULL = NULL)
            c.push_back(word("WHEN"));
            Seq m = callSeq("ora_decode_match", {args[0], args[k]});
            c.insert(c.end(), m.begin(), m.end());
            c.push_back(word("THEN"));
            c.push_back(group(args[k + 1]));
        }
        if (k < args.size()) {
            c.push_back(word("ELSE"));
            c.push_back(group(args[k]));
        }
        c.push_back(word("END"));
        out.push_back(group(c));
        return true;
    }
    if (u == "LNNVL"sv) {
        // true where the condition is false or unknown
        if (g.kids.empty())
            throw Failure{938, g.tok.offset};
        out.push_back(group({word("CASE"), word("WHEN"), group(g.kids), word("THEN"), num("0"), word("ELSE"), num("1"),
                             word("END")}));
        return true;
    }
    if (u == "NVL"sv) {
        auto args = splitCommas(g.kids);
        if (args.size() != 2)
            throw Failure{909, g.tok.offset};
        // NVL evaluates both arguments (COALESCE stops at the first that is not null)
        Seq c = callSeq("nvl", args);
        out.insert(out.end(), c.begin(), c.end());
        return true;
    }
    if (u == "NVL2"sv) {
        auto args = splitCommas(g.kids);
        if (args.size() != 3)
            throw Failure{909, g.tok.offset};
        out.push_back(group({word("CASE"), word("WHEN"), group(args[0]), word("IS"), word("NOT"), word("NULL"),
                             word("THEN"), group(args[1]), word("ELSE"), group(args[2]), word("END")}));
        return true;
    }
    if (u == "TRIM"sv) {
        auto& k = g.kids;
        auto from = std::find_if(k.begin(), k.end(), [](const Node& n) { return isWord(n, "FROM"); });
        if (from == k.end())
            return false;
        Seq head(k.begin(), from), source(from + 1, k.end());
        std::string fn = "trim";
        if (!head.empty() && (isWord(head[0], "LEADING") || isWord(head[0], "TRAILING") || isWord(head[0], "BOTH"))) {
            fn = isWord(head[0], "LEADING") ? "ltrim" : isWord(head[0], "TRAILING") ? "rtrim" : "trim";
            head.erase(head.begin());
        }
        if (head.empty())
            head = {str(" ")};
        else
            head = callSeq("ora_trim_char", {head}); // one character, or ORA-30001
        Seq c = callSeq(fn, {source, head});
        out.insert(out.end(), c.begin(), c.end());
        return true;
    }
    if (u == "EXTRACT"sv) {
        auto& k = g.kids;
        if (k.size() < 3 || !isName(k[0]) || !isWord(k[1], "FROM"))
            return false;
        Seq c = callSeq("ora_extract", {{str(k[0].tok.upper)}, Seq(k.begin() + 2, k.end())});
        out.insert(out.end(), c.begin(), c.end());
        return true;
    }
    return false;
}

// Pass 2: arithmetic and concatenation with Oracle semantics (dates, NULL as '', x/0).
void Rewriter::pass2(Seq& s)
{
    breakPoint(s.size());
    for (Node& n : s)
        if (n.group)
            pass2(n.kids);
    Seq out;
    out.reserve(s.size());
    pass2Range(s, 0, s.size(), out);
    s = std::move(out);
}

// The expressions of s[begin, end), whose groups are rewritten already, put out at the end of
// out; the tokens move (each is taken once).
void Rewriter::pass2Range(Seq& s, size_t begin, size_t end, Seq& out)
{
    const size_t base = out.size();
    size_t i = begin;
    // the operand last put out ([prevStart, prevEnd) of out) and a comparison right after it
    size_t prevStart = base, prevEnd = std::string::npos, cmpAt = std::string::npos;
    const auto at = [&](size_t k) { return s.begin() + static_cast<std::ptrdiff_t>(k); };
    // a CASE expression is one operand, whose parts are expressions of their own
    auto isCase = [&](size_t b, size_t en) { return en - b > 2 && isWord(s[b], "CASE") && isWord(s[en - 1], "END"); };
    auto putOperand = [&](size_t b, size_t en, Seq& to) {
        if (isCase(b, en)) {
            to.push_back(std::move(s[b]));
            pass2Range(s, b + 1, en - 1, to);
            to.push_back(std::move(s[en - 1]));
        } else {
            to.insert(to.end(), std::make_move_iterator(at(b)), std::make_move_iterator(at(en)));
        }
    };
    while (i < end) {
        const bool canStart = out.size() == base || !endsOperand(out.back());
        size_t e = canStart ? std::min(operandEnd(s, i), end) : i;
        if (e == i) {
            cmpAt = prevEnd == out.size() && isComparison(s[i]) ? out.size() : std::string::npos;
            out.push_back(std::move(s[i]));
            ++i;
            continue;
        }
        const size_t start = out.size();
        auto compareIntervals = [&] {
            // an interval compared with an interval literal or function: by length, not as text;
            // a timestamp with a time zone by its instant
            if (cmpAt == std::string::npos || cmpAt + 1 != start)
                return;
            // SET a = ..., b = ... assigns
            if (isOp(out[cmpAt], "=") && prevStart > base
                && (isWord(out[prevStart - 1], "SET") || isOp(out[prevStart - 1], ",")))
                return;
            if (!makesInterval(&out[prevStart], cmpAt - prevStart) && !makesInterval(&out[start], out.size() - start))
                return;
            const Seq left(out.begin() + static_cast<std::ptrdiff_t>(prevStart), out.begin() + static_cast<std::ptrdiff_t>(cmpAt));
            const Seq right(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
            Node cmp = out[cmpAt];
            Seq c = callSeq("ora_icmp", {left, right});
            out.resize(prevStart);
            out.insert(out.end(), c.begin(), c.end());
            out.push_back(std::move(cmp));
            out.push_back(num("0"));
        };
        size_t j = e;
        if (!(j < end && isArith(s[j]) && operandEnd(s, j + 1) != j + 1 && operandEnd(s, j + 1) <= end)) {
            putOperand(i, e, out); // no arithmetic: straight out, a CASE's parts too
        } else {
            std::vector<Seq> operands(1);
            putOperand(i, e, operands[0]);
            std::vector<std::string> ops;
            while (j < end && isArith(s[j])) {
                const size_t e2 = operandEnd(s, j + 1);
                if (e2 == j + 1 || e2 > end)
                    break;
                // each operator nests one call deeper; SQLite stops at 1000 levels anyway
                if (ops.size() >= 400)
                    throw Failure{3001, s[j].tok.offset};
                ops.push_back(s[j].tok.upper);
                operands.emplace_back();
                putOperand(j + 1, e2, operands.back());
                j = e2;
            }
            Seq r = buildChain(operands, ops);
            out.insert(out.end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
        }
        compareIntervals();
        prevStart = cmpAt != std::string::npos && cmpAt + 1 == start ? std::string::npos : start;
        prevEnd = prevStart == std::string::npos ? std::string::npos : out.size();
        cmpAt = std::string::npos;
        i = j;
    }
}

bool Rewriter::isComparison(const Node& n)
{
    if (n.group || n.tok.kind != Tok::Op)
        return false;
    const std::string& o = n.tok.upper;
    return o == "="sv || o == "<>"sv || o == "!="sv || o == "<"sv || o == "<="sv || o == ">"sv || o == ">="sv;
}

// An interval by its text alone: a literal, or one of the functions that make one.
namespace {

// An interval literal or one of the functions that make an interval, anywhere in an
// expression but inside a subquery: a comparison with it compares intervals by length (and
// other values as they are).
bool makesInterval(const Node* e, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        const Node& n = e[k];
        if (n.group) {
            if (!(isWordAt(n.kids, 0, "SELECT") || isWordAt(n.kids, 0, "WITH")) && makesInterval(n.kids.data(), n.kids.size()))
                return true;
            continue;
        }
        if (k + 1 < count && e[k + 1].group && Rewriter::isIntervalValue(&n, 2))
            return true;
        // a timestamp with a time zone: a literal (in its stored form by now) or FROM_TZ
        ora::Date d;
        if (n.tok.kind == Tok::String && n.tok.value.size() > 26 && ora::parseStoredDate(n.tok.value, d) && d.hasZone)
            return true;
        if (k + 1 < count && e[k + 1].group && n.tok.kind == Tok::Word && n.tok.upper == "FROM_TZ"sv)
            return true;
    }
    return false;
}

} // namespace

bool Rewriter::isIntervalValue(const Node* e, size_t count)
{
    if (count != 2 || e[0].group || e[0].tok.kind != Tok::Word || !e[1].group)
        return false;
    const std::string& f = e[0].tok.upper;
    return f == "ORA_INTERVAL" || f == "NUMTODSINTERVAL" || f == "NUMTOYMINTERVAL" || f == "TO_DSINTERVAL"
        || f == "TO_YMINTERVAL";
}

bool Rewriter::isArith(const Node& n)
{
    return !n.group && n.tok.kind == Tok::Op
        && (n.tok.upper == "+"sv || n.tok.upper == "-"sv || n.tok.upper == "*"sv || n.tok.upper == "/"sv
            || n.tok.upper == "||"sv);
}

bool Rewriter::endsOperand(const Node& n)
{
    if (n.group)
        return true;
    switch (n.tok.kind) {
    case Tok::Number: case Tok::String: case Tok::Bind: case Tok::QuotedIdent: return true;
    case Tok::Word: return !reservedWords().count(n.tok.upper) || n.tok.upper == "END"sv;
    default: return false;
    }
}

// End of the operand starting at i (== i when none starts there).
size_t Rewriter::operandEnd(const Seq& s, size_t i)
{
    if (i >= s.size())
        return i;
    if (isOp(s[i], "-") || isOp(s[i], "+")) {
        size_t k = i;
        while (k < s.size() && (isOp(s[k], "-") || isOp(s[k], "+")))
            ++k;
        if (k >= s.size() || isOp(s[k], "-") || isOp(s[k], "+"))
            return i;
        const size_t e = operandEnd(s, k);
        return e == k ? i : e;
    }
    const Node& n = s[i];
    if (n.group)
        return i + 1;
    switch (n.tok.kind) {
    case Tok::Number: case Tok::String: case Tok::Bind: return i + 1;
    case Tok::Word:
        if (n.tok.upper == "CASE"sv) {
            int depth = 0;
            for (size_t k = i; k < s.size(); ++k) {
                if (isWord(s[k], "CASE"))
                    ++depth;
                else if (isWord(s[k], "END") && --depth == 0)
                    return k + 1;
            }
            return i;
        }
        if (n.tok.upper == "NULL"sv)
            return i + 1;
        if (reservedWords().count(n.tok.upper))
            return i;
        [[fallthrough]];
    case Tok::QuotedIdent: {
        size_t k = i + 1;
        while (k + 1 < s.size() && isOp(s[k], ".") && (isName(s[k + 1]) || isOp(s[k + 1], "*")))
            k += 2;
        if (k < s.size() && s[k].group)
            ++k; // function call or (+)
        // analytic: f(...) OVER (...)
        if (k + 1 < s.size() && isWord(s[k], "OVER") && s[k + 1].group)
            k += 2;
        return k;
    }
    default: return i;
    }
}

namespace {

// A call whose arguments move into it: a chain of n terms nests its
// accumulator n deep, and copying it at every step would cost n * n nodes.
Seq callMoving(const std::string& fn, std::vector<Seq>&& args)
{
    Seq inner;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            inner.push_back(op(","));
        if (inner.empty())
            inner = std::move(args[i]);
        else
            inner.insert(inner.end(), std::make_move_iterator(args[i].begin()), std::make_move_iterator(args[i].end()));
    }
    Seq r;
    r.reserve(2);
    r.push_back(word(fn));
    r.push_back(group(std::move(inner)));
    return r;
}

Seq callMoving(const std::string& fn, Seq&& left, const Seq& right)
{
    std::vector<Seq> args;
    args.reserve(2);
    args.push_back(std::move(left));
    args.push_back(right);
    return callMoving(fn, std::move(args));
}

} // namespace

Seq Rewriter::buildChain(const std::vector<Seq>& operands, const std::vector<std::string>& ops)
{
    // multiplicative runs first
    std::vector<Seq> terms{operands[0]};
    std::vector<std::string> addOps;
    for (size_t k = 0; k < ops.size(); ++k) {
        const Seq& rhs = operands[k + 1];
        if (ops[k] == "*") {
            // SQLite's own '*' would take an interval's text, or any text, as a number
            terms.back() = callMoving("ora_mul", std::move(terms.back()), rhs);
        } else if (ops[k] == "/") {
            terms.back() = callMoving("ora_div", std::move(terms.back()), rhs);
        } else {
            addOps.push_back(ops[k]);
            terms.push_back(rhs);
        }
    }
    Seq acc = std::move(terms[0]);
    for (size_t k = 0; k < addOps.size();) {
        if (addOps[k] == "||") {
            std::vector<Seq> parts;
            parts.push_back(std::move(acc));
            while (k < addOps.size() && addOps[k] == "||") {
                parts.push_back(std::move(terms[k + 1]));
                ++k;
            }
            acc = callMoving("ora_concat", std::move(parts));
            continue;
        }
        acc = callMoving(addOps[k] == "+" ? "ora_add" : "ora_sub", std::move(acc), terms[k + 1]);
        ++k;
    }
    return acc;
}

} // namespace dialect
} // namespace qzdb
