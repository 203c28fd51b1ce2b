// Long chains of conditions. SQLite's parser nests one level per AND or OR and refuses a
// tree deeper than a thousand levels, while Oracle takes a WHERE clause of any number of
// conditions: the rewritten statement puts long chains into parentheses of a few dozen
// operands each, which keeps the depth logarithmic and the meaning (AND and OR are
// associative, also over NULL). Lists of values past Oracle's own limit are refused here.

#include "OracleSqlInternal.h"

namespace qzdb {
namespace dialect {

namespace {

// Operands put into one pair of parentheses.
constexpr size_t kChunk = 32;

// Oracle's limit on the expressions of a list (ORA-01795).
constexpr size_t kMaxListItems = 1000;

// Words that end the condition a chain belongs to at its level.
bool endsRegion(const Node& n)
{
    if (n.group)
        return false;
    if (n.tok.kind == Tok::Op)
        return n.tok.upper == ",";
    if (n.tok.kind != Tok::Word)
        return false;
    static const std::set<std::string> words = {
        "SELECT", "FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTERSECT", "EXCEPT", "MINUS",
        "CONNECT", "START", "WHEN", "THEN", "ELSE", "END", "ON", "JOIN", "LIMIT", "OFFSET", "FETCH",
        "FOR", "RETURNING", "SET", "VALUES", "INTO", "WINDOW", "USING", "INNER", "LEFT", "RIGHT", "FULL",
        "CROSS", "NATURAL", "WITH", "AS", "OVER", "PARTITION"};
    return words.count(n.tok.upper) > 0;
}

// Nests the operands of one level, whose separators (all the same word) are given, into
// parentheses of kChunk operands, until few enough remain.
Seq nestOperands(std::vector<Seq> operands, const char* joiner)
{
    while (operands.size() > kChunk) {
        std::vector<Seq> next;
        next.reserve(operands.size() / kChunk + 1);
        for (size_t b = 0; b < operands.size(); b += kChunk) {
            const size_t e = std::min(operands.size(), b + kChunk);
            if (e - b == 1) {
                next.push_back(std::move(operands[b]));
                continue;
            }
            Seq chunk;
            for (size_t k = b; k < e; ++k) {
                if (k > b)
                    chunk.push_back(word(joiner));
                chunk.insert(chunk.end(), std::make_move_iterator(operands[k].begin()),
                             std::make_move_iterator(operands[k].end()));
            }
            next.push_back(paren(chunk));
        }
        operands = std::move(next);
    }
    Seq out;
    for (size_t k = 0; k < operands.size(); ++k) {
        if (k > 0)
            out.push_back(word(joiner));
        out.insert(out.end(), std::make_move_iterator(operands[k].begin()), std::make_move_iterator(operands[k].end()));
    }
    return out;
}

// Splits [b, e) of s at the separators `sep` of its level: not inside a CASE, and not the AND
// of a BETWEEN.
std::vector<Seq> splitAt(Seq& s, size_t b, size_t e, const char* sep)
{
    std::vector<Seq> parts(1);
    int cases = 0;
    bool between = false;
    for (size_t k = b; k < e; ++k) {
        Node& n = s[k];
        if (isWord(n, "CASE"))
            ++cases;
        else if (isWord(n, "END") && cases > 0)
            --cases;
        else if (cases == 0 && isWord(n, "BETWEEN"))
            between = true;
        else if (cases == 0 && isWord(n, sep)) {
            if (std::string(sep) == "AND" && between) {
                between = false;
            } else {
                parts.emplace_back();
                continue;
            }
        }
        parts.back().push_back(std::move(n));
    }
    return parts;
}

size_t countAt(const Seq& s, size_t b, size_t e, const char* sep)
{
    size_t count = 0;
    int cases = 0;
    for (size_t k = b; k < e; ++k) {
        if (isWord(s[k], "CASE"))
            ++cases;
        else if (isWord(s[k], "END") && cases > 0)
            --cases;
        else if (cases == 0 && isWord(s[k], sep))
            ++count;
    }
    return count;
}

// One condition of a level: OR binds weaker than AND, so the OR operands are split first and
// each of them at its ANDs.
Seq nestRegion(Seq& s, size_t b, size_t e)
{
    std::vector<Seq> ors = splitAt(s, b, e, "OR");
    for (Seq& o : ors)
        if (countAt(o, 0, o.size(), "AND") >= kChunk)
            o = nestOperands(splitAt(o, 0, o.size(), "AND"), "AND");
    return nestOperands(std::move(ors), "OR");
}

} // namespace

namespace {

size_t matchingEnd(const Seq& s, size_t caseAt, size_t e)
{
    int depth = 0;
    for (size_t k = caseAt; k < e; ++k) {
        if (isWord(s[k], "CASE"))
            ++depth;
        else if (isWord(s[k], "END") && --depth == 0)
            return k;
    }
    return e;
}

// The conditions of [b, e) of one level, each CASE's own (between WHEN and THEN) among them;
// e moves with what the nesting adds.
void nestRange(Seq& s, size_t b, size_t& e)
{
    size_t start = b;
    for (size_t k = b; k <= e; ++k) {
        if (k < e && isWord(s[k], "CASE")) {
            size_t end = matchingEnd(s, k, e);
            // the sections of this CASE, each a level of its own
            size_t from = k + 1;
            for (size_t j = k + 1; j <= end && j < e; ++j) {
                if (j < end && isWord(s[j], "CASE")) {
                    j = matchingEnd(s, j, end);
                    continue;
                }
                if (j == end || isWord(s[j], "WHEN") || isWord(s[j], "THEN") || isWord(s[j], "ELSE")) {
                    const size_t before = j;
                    nestRange(s, from, j);
                    end += j - before;
                    e += j - before;
                    from = j + 1;
                }
            }
            k = end;
            continue;
        }
        if (k < e && !endsRegion(s[k]))
            continue;
        if (countAt(s, start, k, "AND") + countAt(s, start, k, "OR") >= kChunk) {
            Seq nested = nestRegion(s, start, k);
            const size_t size = nested.size();
            s.erase(s.begin() + static_cast<long>(start), s.begin() + static_cast<long>(k));
            s.insert(s.begin() + static_cast<long>(start), std::make_move_iterator(nested.begin()),
                     std::make_move_iterator(nested.end()));
            e = e - (k - start) + size;
            k = start + size;
        }
        start = k + 1;
    }
}

} // namespace

void longConditions(Seq& s)
{
    breakPoint(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (!s[i].group)
            continue;
        // x IN (a, b, ...): Oracle takes a thousand expressions in such a list
        if (i > 0 && isWord(s[i - 1], "IN") && !isWordAt(s[i].kids, 0, "SELECT") && !isWordAt(s[i].kids, 0, "WITH")) {
            size_t commas = 0;
            for (const Node& k : s[i].kids)
                commas += isOp(k, ",") ? 1 : 0;
            if (commas >= kMaxListItems)
                throw Failure{1795, s[i].tok.offset};
        }
        longConditions(s[i].kids);
    }
    size_t e = s.size();
    nestRange(s, 0, e);
}

} // namespace dialect
} // namespace qzdb
