// Query forms the translation does not serve, refused with ORA-03001 naming the form before
// any rewriting, so that none of them reaches SQLite as text it would read otherwise or
// refuse with a syntax error Oracle would not give.

#include "OracleSqlInternal.h"

namespace qzdb {
namespace dialect {

void unservedQueryForms(const Seq& s, int depth)
{
    if (depth > kMaxDepth)
        throw Failure{907, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (n.group) {
            unservedQueryForms(n.kids, depth + 1);
            continue;
        }
        if (n.tok.kind != Tok::Word)
            continue;
        const bool groupNext = i + 1 < s.size() && s[i + 1].group;
        const char* what = nullptr;
        if (isWord(n, "PIVOT") && (groupNext || isWordAt(s, i + 1, "XML")))
            what = "PIVOT";
        else if (isWord(n, "UNPIVOT") && (groupNext || isWordAt(s, i + 1, "INCLUDE") || isWordAt(s, i + 1, "EXCLUDE")))
            what = "UNPIVOT";
        else if (isWord(n, "IS") && (isWordAt(s, i + 1, "JSON") || (isWordAt(s, i + 1, "NOT") && isWordAt(s, i + 2, "JSON"))))
            what = "IS JSON condition";
        else if ((isWord(n, "CROSS") || isWord(n, "OUTER")) && isWordAt(s, i + 1, "APPLY"))
            what = isWord(n, "CROSS") ? "CROSS APPLY" : "OUTER APPLY";
        else if (isWord(n, "LATERAL") && groupNext)
            what = "LATERAL";
        else if (isWord(n, "SEARCH") && (isWordAt(s, i + 1, "DEPTH") || isWordAt(s, i + 1, "BREADTH")))
            what = "SEARCH clause of a recursive WITH";
        else if (isWord(n, "CYCLE") && i > 0 && s[i - 1].group && i + 1 < s.size() && isName(s[i + 1]))
            what = "CYCLE clause of a recursive WITH";
        else if (groupNext && isWordAt(s[i + 1].kids, 0, "DISTINCT") && isWordAt(s, i + 2, "OVER"))
            what = "DISTINCT in an analytic function"; // SQLite's windows take no DISTINCT
        else if (groupNext && !s[i + 1].kids.empty() && isWordAt(s, i + 2, "WITHIN")
                 && (isWord(n, "RANK") || isWord(n, "DENSE_RANK") || isWord(n, "PERCENT_RANK") || isWord(n, "CUME_DIST")))
            what = "hypothetical RANK, DENSE_RANK, PERCENT_RANK or CUME_DIST";
        else if (isWord(n, "CONNECT") && isWordAt(s, i + 1, "BY")) {
            // the rows a hierarchy has given so far are not counted while it is made
            for (size_t k = i + 2; k < s.size() && !isWord(s[k], "START") && !isWord(s[k], "ORDER")
                                   && !isWord(s[k], "GROUP") && !isWord(s[k], "UNION") && !isWord(s[k], "MINUS")
                                   && !isWord(s[k], "INTERSECT");
                 ++k)
                if (isWord(s[k], "ROWNUM"))
                    what = "ROWNUM in CONNECT BY";
        }
        if (what)
            throw Failure{3001, n.tok.offset, {}, what};
    }
}

} // namespace dialect
} // namespace qzdb
