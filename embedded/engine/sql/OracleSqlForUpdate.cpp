// SELECT ... FOR UPDATE [OF [alias.]column, ...] [NOWAIT | WAIT n | SKIP LOCKED]: the clause
// leaves the text, and the select list gets, for each table whose rows are locked, the rowid
// of its row (as the last columns), from which the engine takes the locks when the query runs.
// FOR UPDATE locks the rows of every table of the FROM clause, OF those of the tables its
// columns name; tables given as subqueries are not locked.
#include "OracleSqlInternal.h"

#include "Catalog.h"

namespace qzdb {
namespace dialect {

namespace {

struct FromItem {
    Node qualifier; // the alias, else the table's name
    std::string name;
};

bool endsFrom(const Node& n)
{
    static const char* const words[] = {"WHERE", "GROUP", "ORDER", "CONNECT", "START", "HAVING", "UNION",
                                        "INTERSECT", "MINUS", "FOR", "FETCH", "OFFSET", "MODEL", "WINDOW"};
    for (const char* w : words)
        if (isWord(n, w))
            return true;
    return false;
}

bool joinWord(const Node& n)
{
    static const char* const words[] = {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "NATURAL"};
    for (const char* w : words)
        if (isWord(n, w))
            return true;
    return false;
}

// The tables of the FROM clause at [b, e), each with the name its columns are qualified by.
std::vector<FromItem> fromItems(const Seq& s, size_t b, size_t e)
{
    std::vector<FromItem> out;
    size_t i = b;
    while (i < e) {
        if (isOp(s[i], ",") || joinWord(s[i])) {
            ++i;
            continue;
        }
        if (isWord(s[i], "ON") || isWord(s[i], "USING")) {
            // the join condition: up to the next item
            ++i;
            while (i < e && !isOp(s[i], ",") && !joinWord(s[i]))
                ++i;
            continue;
        }
        if (s[i].group) { // a subquery: its rows are no table's
            ++i;
            if (i < e && isWord(s[i], "AS"))
                ++i;
            if (i < e && isName(s[i]) && !joinWord(s[i]) && !isWord(s[i], "ON"))
                ++i;
            continue;
        }
        if (!isName(s[i])) {
            ++i;
            continue;
        }
        FromItem item{s[i], nameOf(s[i])};
        ++i;
        if (i + 1 < e && isOp(s[i], ".") && isName(s[i + 1])) {
            item.qualifier = s[i + 1];
            item.name = nameOf(s[i + 1]);
            i += 2;
        }
        if (i < e && isWord(s[i], "AS"))
            ++i;
        if (i < e && isName(s[i]) && !joinWord(s[i]) && !isWord(s[i], "ON") && !isWord(s[i], "USING")) {
            item.qualifier = s[i];
            item.name = nameOf(s[i]);
            ++i;
        }
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace

void Translator::forUpdate()
{
    size_t at = s.size();
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (isWord(s[i], "FOR") && isWord(s[i + 1], "UPDATE")) {
            at = i;
            break;
        }
    if (at == s.size())
        return;
    tr.forUpdate.active = true;
    // OF [alias.]column, ...; then the waiting
    std::vector<std::string> of;
    bool ofUnqualified = false;
    size_t i = at + 2;
    if (isWordAt(s, i, "OF")) {
        ++i;
        while (i < s.size() && isName(s[i]) && !isWord(s[i], "NOWAIT") && !isWord(s[i], "WAIT") &&
               !isWord(s[i], "SKIP")) {
            if (isOpAt(s, i + 1, ".") && i + 2 < s.size() && isName(s[i + 2])) {
                of.push_back(nameOf(s[i]));
                i += 3;
            } else {
                ofUnqualified = true;
                ++i;
            }
            if (!isOpAt(s, i, ","))
                break;
            ++i;
        }
    }
    if (isWordAt(s, i, "NOWAIT")) {
        tr.forUpdate.nowait = true;
        ++i;
    } else if (isWordAt(s, i, "WAIT")) {
        long long n = 0;
        ++i;
        if (!signedInt(s, i, n) || n < 0)
            throw Failure{30005, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
        tr.forUpdate.wait = static_cast<int>(std::min<long long>(n, 100000));
    } else if (isWordAt(s, i, "SKIP") && isWordAt(s, i + 1, "LOCKED")) {
        tr.forUpdate.skipLocked = true;
        i += 2;
    }
    if (i < s.size())
        throw Failure{933, s[i].tok.offset};
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(at), s.end());

    // the main query block: SELECT list FROM items
    if (s.empty() || !isWord(s[0], "SELECT"))
        return;
    size_t from = 1;
    while (from < s.size() && !isWord(s[from], "FROM"))
        ++from;
    if (from >= s.size())
        return;
    size_t end = from + 1;
    while (end < s.size() && !endsFrom(s[end]))
        ++end;
    const std::vector<FromItem> items = fromItems(s, from + 1, end);
    // WHERE [alias.]ROWID = :name and nothing else
    if (items.size() == 1 && isWordAt(s, end, "WHERE")) {
        size_t k = end + 1;
        if (k + 2 < s.size() && isName(s[k]) && isOp(s[k + 1], ".") && nameOf(s[k]) == items[0].name)
            k += 2;
        if (k + 3 == s.size() && isWord(s[k], "ROWID") && isOp(s[k + 1], "=") && s[k + 2].tok.kind == Tok::Bind)
            tr.forUpdate.rowidBind = upperAscii(s[k + 2].tok.value);
    }
    Seq hidden;
    for (const FromItem& item : items) {
        bool locked = of.empty() || ofUnqualified;
        for (const std::string& q : of)
            locked = locked || q == item.name;
        if (!locked)
            continue;
        Node qualifier = item.qualifier;
        qualifier.tok.spaceBefore = true;
        hidden.push_back(op(","));
        hidden.push_back(qualifier);
        hidden.push_back(op("."));
        hidden.push_back(word("_rowid_"));
        ++tr.forUpdate.rowidColumns;
    }
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(from), hidden.begin(), hidden.end());
}

} // namespace dialect
} // namespace qzdb
