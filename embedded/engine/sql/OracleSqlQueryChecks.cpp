// Query forms Oracle refuses with errors of their own, found before any rewriting: a number
// literal beyond NUMBER's range (ORA-01426), ORDER BY before a set operator (ORA-00933),
// ORDER SIBLINGS BY in a query without CONNECT BY (ORA-30929), and a compound query's ORDER
// BY naming what its first branch does not select or a column of a table (ORA-00904: the names
// of a compound query are those of its first branch, of no table), a condition in a select
// list or "t.*" of a name its FROM clause does not give, and an analytic function where it
// cannot be computed (ORA-30483).

#include "OracleSqlInternal.h"
#include "OraValues.h"

#include <charconv>
#include <cmath>
#include <set>

namespace qzdb {
namespace dialect {

namespace {

bool isSetOperator(const Node& n)
{
    return isWord(n, "UNION") || isWord(n, "INTERSECT") || isWord(n, "MINUS") || isWord(n, "EXCEPT");
}

// A literal of 1E126 or more cannot be a NUMBER.
void literalRange(const Node& n)
{
    Decimal d;
    if (decimalFromText(n.tok.upper, d) && !d.digits.empty() && d.exp10 > 126)
        throw Failure{1426, n.tok.offset};
}

// The names a query block's select list gives its columns; false when it has a "*".
bool selectNames(const Seq& block, std::vector<std::string>& names)
{
    size_t b = 0, e = 0;
    if (!selectListBounds(block, b, e))
        return false;
    for (const Seq& it : splitCommas(Seq(block.begin() + static_cast<long>(b), block.begin() + static_cast<long>(e)))) {
        if (it.empty() || isOp(it.back(), "*"))
            return false;
        if (isName(it.back()) && !isReserved(it.back()))
            names.push_back(nameOf(it.back()));
        else
            names.emplace_back();
    }
    return true;
}

// ORDER BY after the last branch of a compound query at s's level: each plain name must be
// one of the first branch's.
void compoundOrderBy(const Seq& s, size_t firstOperator, size_t orderAt)
{
    Seq first(s.begin(), s.begin() + static_cast<long>(firstOperator));
    while (first.size() == 1 && first[0].group) {
        Seq inner = first[0].kids;
        first = std::move(inner);
    }
    std::vector<std::string> names;
    if (!selectNames(first, names))
        return;
    size_t end = orderAt + 2;
    while (end < s.size() && !isWord(s[end], "FETCH") && !isWord(s[end], "OFFSET") && !isWord(s[end], "FOR"))
        ++end;
    for (const Seq& item : splitCommas(Seq(s.begin() + static_cast<long>(orderAt) + 2, s.begin() + static_cast<long>(end)))) {
        if (item.empty() || !isName(item[0]) || isReserved(item[0]))
            continue;
        // a qualified name: the compound's columns belong to no table
        const bool qualified = item.size() >= 3 && isOp(item[1], ".") && isName(item[2]);
        size_t k = qualified ? 3 : 1;
        while (k < item.size() && (isWord(item[k], "ASC") || isWord(item[k], "DESC") || isWord(item[k], "NULLS")
                                   || isWord(item[k], "FIRST") || isWord(item[k], "LAST")))
            ++k;
        if (k != item.size())
            continue;
        if (qualified)
            throw Failure{904, item[0].tok.offset,
                          "\"" + nameOf(item[0]) + "\".\"" + nameOf(item[2]) + "\": invalid identifier"};
        const std::string name = nameOf(item[0]);
        bool found = false;
        for (const std::string& n : names)
            found = found || n == name;
        if (!found)
            throw Failure{904, item[0].tok.offset, "\"" + name + "\": invalid identifier"};
    }
}

// The ranking functions, ROW_NUMBER, LAG and LEAD rank the rows of their window by its ORDER
// BY, which their syntax requires: ORA-30485.
void rankingWindow(const Seq& s, size_t i)
{
    static const WordSet ranking = {"RANK", "DENSE_RANK", "PERCENT_RANK", "CUME_DIST", "NTILE", "ROW_NUMBER",
                                    "LAG", "LEAD"};
    if (s[i].tok.kind != Tok::Word || !ranking.count(s[i].tok.upper) || i + 3 >= s.size() || !s[i + 1].group
        || !isWordAt(s, i + 2, "OVER") || !s[i + 3].group || (i > 0 && isOp(s[i - 1], ".")))
        return;
    const Seq& window = s[i + 3].kids;
    for (size_t k = 0; k + 1 < window.size(); ++k)
        if (isWord(window[k], "ORDER") && isWordAt(window, k + 1, "BY"))
            return;
    throw Failure{30485, s[i].tok.offset};
}

// RATIO_TO_REPORT and LISTAGG take a partition and nothing more in their OVER clause: an
// ORDER BY or a window there is ORA-30487.
void partitionOnlyWindow(const Seq& s, size_t i)
{
    static const WordSet partitionOnly = {"RATIO_TO_REPORT", "LISTAGG"};
    if (s[i].tok.kind != Tok::Word || !partitionOnly.count(s[i].tok.upper) || i + 1 >= s.size() || !s[i + 1].group
        || (i > 0 && isOp(s[i - 1], ".")))
        return;
    size_t over = i + 2;
    if (isWordAt(s, over, "WITHIN") && isWordAt(s, over + 1, "GROUP") && over + 2 < s.size() && s[over + 2].group)
        over += 3;
    if (!isWordAt(s, over, "OVER") || over + 1 >= s.size() || !s[over + 1].group)
        return;
    for (const Node& n : s[over + 1].kids)
        if (isWord(n, "ORDER") || isWord(n, "ROWS") || isWord(n, "RANGE"))
            throw Failure{30487, n.tok.offset};
}

// An analytic function in `in` outside its subqueries, at any depth of its expressions.
const Node* analyticIn(const Seq& in)
{
    for (size_t k = 0; k < in.size(); ++k) {
        if (in[k].group) {
            if (isWordAt(in[k].kids, 0, "SELECT") || isWordAt(in[k].kids, 0, "WITH"))
                continue;
            if (const Node* n = analyticIn(in[k].kids))
                return n;
        } else if (isWord(in[k], "OVER") && k > 0 && in[k - 1].group && k + 1 < in.size() && in[k + 1].group) {
            return &in[k];
        }
    }
    return nullptr;
}

// Analytic functions are computed last, over the rows the query's other clauses made: none
// stands in WHERE, GROUP BY, HAVING, START WITH or CONNECT BY, nor in the arguments or the
// window of another (ORA-30483).
void analyticPlaces(const Seq& s, size_t i)
{
    const Node& n = s[i];
    if (isWord(n, "OVER") && i > 0 && s[i - 1].group && i + 1 < s.size() && s[i + 1].group) {
        if (const Node* inner = analyticIn(s[i - 1].kids))
            throw Failure{30483, inner->tok.offset};
        if (const Node* inner = analyticIn(s[i + 1].kids))
            throw Failure{30483, inner->tok.offset};
        return;
    }
    const bool clause = isWord(n, "WHERE") || isWord(n, "HAVING") || (isWord(n, "GROUP") && isWordAt(s, i + 1, "BY"))
        || (isWord(n, "START") && isWordAt(s, i + 1, "WITH")) || (isWord(n, "CONNECT") && isWordAt(s, i + 1, "BY"));
    if (!clause)
        return;
    size_t end = i + 1;
    while (end < s.size() && !(s[end].tok.kind == Tok::Word && !s[end].group && end > i + 1
                               && (isWord(s[end], "WHERE") || isWord(s[end], "GROUP") || isWord(s[end], "HAVING")
                                   || isWord(s[end], "ORDER") || isWord(s[end], "UNION") || isWord(s[end], "INTERSECT")
                                   || isWord(s[end], "MINUS") || isWord(s[end], "EXCEPT") || isWord(s[end], "CONNECT")
                                   || isWord(s[end], "START") || isWord(s[end], "FETCH") || isWord(s[end], "OFFSET")
                                   || isWord(s[end], "FOR") || isWord(s[end], "WINDOW") || isWord(s[end], "MODEL"))))
        ++end;
    for (size_t k = i + 1; k < end; ++k) {
        const bool over = isWord(s[k], "OVER") && s[k - 1].group && k + 1 < s.size() && s[k + 1].group;
        if (over)
            throw Failure{30483, s[k].tok.offset};
        if (s[k].group && !isWordAt(s[k].kids, 0, "SELECT") && !isWordAt(s[k].kids, 0, "WITH"))
            if (const Node* inner = analyticIn(s[k].kids))
                throw Failure{30483, inner->tok.offset};
    }
}

bool isComparison(const Node& n)
{
    static const WordSet ops = {"=", "<>", "!=", "^=", "~=", "<", ">", "<=", ">="};
    return !n.group && n.tok.kind == Tok::Op && ops.count(n.tok.upper);
}

bool endsFrom(const Node& n)
{
    static const WordSet words = {"WHERE",     "GROUP", "HAVING",  "ORDER", "UNION", "INTERSECT",
                                                "MINUS",     "EXCEPT", "CONNECT", "START", "FETCH", "OFFSET",
                                                "FOR",       "WINDOW", "MODEL",   "PIVOT", "UNPIVOT"};
    return !n.group && n.tok.kind == Tok::Word && words.count(n.tok.upper);
}

// The names a FROM clause may give its items: every name in it, also within a parenthesised
// join (not within a subquery, whose names are its own).
void fromNames(const Seq& s, size_t from, size_t end, std::set<std::string>& names)
{
    for (size_t k = from; k < end; ++k) {
        if (s[k].group) {
            if (!s[k].kids.empty() && !isWord(s[k].kids[0], "SELECT") && !isWord(s[k].kids[0], "WITH"))
                fromNames(s[k].kids, 0, s[k].kids.size(), names);
        } else if (isName(s[k])) {
            names.insert(nameOf(s[k]));
        }
    }
}

// A select list holds expressions: a condition is none before a BOOLEAN type exists, so
// Oracle's parser meets a comparison where FROM must come (ORA-00923) and REGEXP_LIKE is no
// function it knows (ORA-00904); and "t.*" names an item of the block's own FROM clause.
void selectListItems(const Seq& s, size_t select)
{
    size_t end = select + 1;
    while (end < s.size() && !isWord(s[end], "FROM") && !isWord(s[end], "INTO") && !endsFrom(s[end]))
        ++end;
    int cases = 0;
    for (size_t k = select + 1; k < end; ++k) {
        const Node& n = s[k];
        if (isWord(n, "CASE"))
            ++cases;
        else if (isWord(n, "END") && cases > 0)
            --cases;
        if (cases > 0)
            continue;
        const bool qualified = k > 0 && isOp(s[k - 1], ".");
        if (isComparison(n) || isWord(n, "IS") || isWord(n, "LIKE") || isWord(n, "LIKEC") || isWord(n, "LIKE2")
            || isWord(n, "LIKE4") || isWord(n, "BETWEEN") || (isWord(n, "IN") && k + 1 < end && s[k + 1].group))
            throw Failure{923, n.tok.offset};
        if (isWord(n, "REGEXP_LIKE") && !qualified && k + 1 < end && s[k + 1].group)
            throw Failure{904, n.tok.offset, "\"REGEXP_LIKE\": invalid identifier"};
    }
    if (end >= s.size() || !isWord(s[end], "FROM"))
        return;
    size_t fromEnd = end + 1;
    while (fromEnd < s.size() && !endsFrom(s[fromEnd]))
        ++fromEnd;
    std::set<std::string> names;
    fromNames(s, end + 1, fromEnd, names);
    for (size_t k = select + 2; k + 1 < end; ++k)
        if (isOp(s[k], ".") && isOp(s[k + 1], "*") && isName(s[k - 1]) && !names.count(nameOf(s[k - 1])))
            throw Failure{904, s[k - 1].tok.offset, sql::quoteIdent(nameOf(s[k - 1])) + ": invalid identifier"};
}

void level(const Seq& s, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    size_t orderAt = s.size(), firstOperator = s.size(), lastOperator = s.size();
    bool connectBy = false, siblings = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (n.group) {
            level(n.kids, depth + 1);
            continue;
        }
        if (n.tok.kind == Tok::Number) {
            literalRange(n);
            continue;
        }
        if (isWord(n, "CONNECT") && isWordAt(s, i + 1, "BY"))
            connectBy = true;
        if (isWord(n, "SELECT"))
            selectListItems(s, i);
        rankingWindow(s, i);
        partitionOnlyWindow(s, i);
        analyticPlaces(s, i);
        if (isWord(n, "ORDER") && (isWordAt(s, i + 1, "BY") || isWordAt(s, i + 1, "SIBLINGS"))) {
            orderAt = i;
            siblings = siblings || isWordAt(s, i + 1, "SIBLINGS");
        }
        if (isSetOperator(n)) {
            if (orderAt < s.size() && (firstOperator == s.size() || orderAt > lastOperator))
                throw Failure{933, n.tok.offset};
            if (firstOperator == s.size())
                firstOperator = i;
            lastOperator = i;
        }
    }
    if (siblings && !connectBy)
        throw Failure{30929, s[orderAt].tok.offset};
    if (firstOperator < s.size() && orderAt < s.size() && orderAt > lastOperator && isWordAt(s, orderAt + 1, "BY"))
        compoundOrderBy(s, firstOperator, orderAt);
}

} // namespace

void queryChecks(const Seq& s) { level(s, 0); }

} // namespace dialect
} // namespace qzdb
