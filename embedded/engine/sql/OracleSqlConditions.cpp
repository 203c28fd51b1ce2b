// Long chains of conditions. SQLite's parser nests one level per AND or OR and refuses a
// tree deeper than a thousand levels, while Oracle takes a WHERE clause of any number of
// conditions: the rewritten statement puts long chains into parentheses of a few dozen
// operands each, which keeps the depth logarithmic and the meaning (AND and OR are
// associative, also over NULL).

#include "OracleSqlInternal.h"

namespace qzdb {
namespace dialect {

namespace {

// Operands put into one pair of parentheses.
constexpr size_t kChunk = 32;

// Words that end the condition a chain belongs to at its level.
bool endsRegion(const Node& n)
{
    if (n.group)
        return false;
    if (n.tok.kind == Tok::Op)
        return n.tok.upper == ",";
    if (n.tok.kind != Tok::Word)
        return false;
    static const WordSet words = {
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

// The conditions of one level, in one pass: each CASE's sections (between WHEN and THEN, ...)
// are levels of their own, kept on a stack while the CASE is open, so that nested CASEs cost
// no more than their tokens.
void nestLevel(Seq& s, size_t threshold)
{
    struct Region {
        size_t start;
        size_t separators = 0;
    };
    std::vector<Region> open{{0}};
    auto finish = [&](size_t& k) {
        Region& r = open.back();
        if (r.separators >= threshold) {
            Seq nested = nestRegion(s, r.start, k);
            const size_t size = nested.size();
            s.erase(s.begin() + static_cast<long>(r.start), s.begin() + static_cast<long>(k));
            s.insert(s.begin() + static_cast<long>(r.start), std::make_move_iterator(nested.begin()),
                     std::make_move_iterator(nested.end()));
            k = r.start + size;
        }
        r.start = k + 1;
        r.separators = 0;
    };
    for (size_t k = 0; k <= s.size(); ++k) {
        if (k == s.size()) {
            while (open.size() > 1)
                open.pop_back(); // a CASE without END: SQLite judges it
            finish(k);
            break;
        }
        const Node& n = s[k];
        if (isWord(n, "CASE")) {
            open.push_back({k + 1});
        } else if (open.size() > 1 && (isWord(n, "WHEN") || isWord(n, "THEN") || isWord(n, "ELSE"))) {
            finish(k);
        } else if (open.size() > 1 && isWord(n, "END")) {
            finish(k);
            open.pop_back();
        } else if (open.size() == 1 && endsRegion(n)) {
            finish(k);
        } else if (isWord(n, "AND") || isWord(n, "OR")) {
            ++open.back().separators;
        }
    }
}

} // namespace

namespace {

void countConditions(const Seq& s, size_t& count, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (const Node& n : s) {
        if (n.group)
            countConditions(n.kids, count, depth + 1);
        else if ((isWord(n, "AND") || isWord(n, "OR")) && ++count > kMaxConditions)
            throw Failure{3001, n.tok.offset, {}, "a statement of more than 16384 ANDs and ORs"};
    }
}

} // namespace

size_t boundConditions(const Seq& s)
{
    size_t count = 0;
    countConditions(s, count, 0);
    return count;
}

void longConditions(Seq& s, size_t threshold)
{
    breakPoint(s.size());
    for (Node& n : s)
        if (n.group)
            longConditions(n.kids, threshold);
    nestLevel(s, threshold);
}

} // namespace dialect
} // namespace qzdb
