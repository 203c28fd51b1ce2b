// Where a statement may take NEXTVAL: the select list of its top-level query (not one with
// DISTINCT or a set operator), the VALUES of an INSERT and the SET of an UPDATE. Everywhere
// else (a subquery, WHERE, GROUP BY, HAVING, ORDER BY, the query of a view) Oracle refuses
// it with ORA-02287.

#include "OracleSqlInternal.h"

#include <atomic>
#include <functional>

namespace qzdb {
namespace dialect {

namespace {

bool isSubqueryGroup(const Node& n)
{
    return n.group && !n.kids.empty() && (isWord(n.kids[0], "SELECT") || isWord(n.kids[0], "WITH"));
}

bool isClauseWord(const Node& n)
{
    static const WordSet words = {"SELECT", "FROM", "WHERE", "GROUP", "HAVING", "ORDER", "CONNECT",
                                                "START", "SET", "VALUES", "INTO", "RETURNING", "WINDOW", "FETCH",
                                                "OFFSET", "USING", "ON"};
    return !n.group && n.tok.kind == Tok::Word && words.count(n.tok.upper) > 0;
}

struct Places {
    bool view;

    // s: one level; `allowed`: the level is the top-level statement or an expression of it
    // (function arguments, a VALUES list), not a subquery; `clause`: the clause the level is in.
    void walk(const Seq& s, bool allowed, const std::string& clause, int depth)
    {
        if (depth > kMaxDepth)
            throw Failure{907, 0};
        bool setOperator = false, distinct = false;
        for (size_t i = 0; i < s.size(); ++i) {
            if (isWord(s[i], "UNION") || isWord(s[i], "INTERSECT") || isWord(s[i], "MINUS") || isWord(s[i], "EXCEPT"))
                setOperator = true;
            if ((isWord(s[i], "DISTINCT") || isWord(s[i], "UNIQUE")) && i > 0 && isWord(s[i - 1], "SELECT"))
                distinct = true;
        }
        std::string here = clause;
        for (size_t i = 0; i < s.size(); ++i) {
            const Node& n = s[i];
            if (n.group) {
                if (isSubqueryGroup(n))
                    walk(n.kids, false, "SELECT", depth + 1);
                else
                    walk(n.kids, allowed && !setOperator, here, depth + 1);
                continue;
            }
            if (isClauseWord(n))
                here = n.tok.upper;
            if (isWord(n, "NEXTVAL") && i > 0 && isOp(s[i - 1], ".")) {
                const bool place = here == "SELECT" ? !distinct : (here == "VALUES" || here == "SET");
                if (view || !allowed || setOperator || !place)
                    throw Failure{2287, n.tok.offset};
            }
        }
    }
};

} // namespace

long long newNextvalStatement()
{
    static std::atomic<long long> last{0};
    return ++last;
}

void sequencePlaces(const Seq& s, bool view)
{
    std::function<bool(const Seq&, int)> any = [&](const Seq& q, int depth) {
        if (depth > kMaxDepth)
            throw Failure{907, 0};
        for (const Node& n : q)
            if (n.group ? any(n.kids, depth + 1) : isWord(n, "NEXTVAL"))
                return true;
        return false;
    };
    if (any(s, 0)) {
        Places p{view};
        p.walk(s, true, "", 0);
    }
}

void Rewriter::findNextvals(const Seq& s, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].group) {
            findNextvals(s[i].kids, depth + 1);
            continue;
        }
        if (!isName(s[i]) || !isOpAt(s, i + 1, "."))
            continue;
        if (i + 4 < s.size() && isName(s[i + 2]) && isOp(s[i + 3], ".") && isWord(s[i + 4], "NEXTVAL"))
            nextvalSequences.insert(nameOf(s[i]) + "." + nameOf(s[i + 2]));
        else if (isWordAt(s, i + 2, "NEXTVAL"))
            nextvalSequences.insert(ctx.currentDatabase + "." + nameOf(s[i]));
    }
}

} // namespace dialect
} // namespace qzdb
