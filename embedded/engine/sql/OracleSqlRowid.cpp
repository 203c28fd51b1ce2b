// The ROWID pseudo-column: the text form of the row's SQLite rowid (ora_rowid), and back
// (ora_rowid_key) where a rowid is compared with a value, so that the lookup by rowid stays
// a lookup by key rather than a scan of the table.

#include "OracleSqlInternal.h"

namespace qzdb {
namespace dialect {

namespace {

// Words after which ROWID is a column of an expression rather than a type or an alias.
bool startsOperand(const Seq& out)
{
    if (out.empty())
        return true;
    const Node& p = out.back();
    if (p.group)
        return false;
    if (p.tok.kind == Tok::Op)
        return true;
    return p.tok.kind == Tok::Word && isReserved(p) && p.tok.upper != "AS";
}

bool isValueToken(const Node& n)
{
    return !n.group && (n.tok.kind == Tok::Bind || n.tok.kind == Tok::String);
}

// Ends the operand on the right of a comparison: the end, a closing word or a comma.
bool endsComparison(const Seq& s, size_t i)
{
    return i >= s.size() || isOp(s[i], ",") || (!s[i].group && s[i].tok.kind == Tok::Word);
}

} // namespace

void Rewriter::rowids(Seq& s)
{
    bool selectList = false, orderBy = false, sawRowid = false;
    for (const Node& n : s)
        sawRowid = sawRowid || isWord(n, "ROWID");
    if (!sawRowid)
        return;
    Seq out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (isWord(n, "SELECT"))
            selectList = true;
        else if (isWord(n, "FROM"))
            selectList = false;
        else if (isWord(n, "ORDER") && isWordAt(s, i + 1, "BY"))
            orderBy = true;
        else if (isWord(n, "UNION") || isWord(n, "INTERSECT") || isWord(n, "MINUS") || isWord(n, "EXCEPT"))
            orderBy = false;
        const bool call = i + 1 < s.size() && s[i + 1].group;
        // Only the statement's own words: those the rewriting made (offset -1) stay SQLite's.
        if (!isWord(n, "ROWID") || n.tok.offset < 0 || call || isOpAt(s, i + 1, ".")) {
            out.push_back(n);
            continue;
        }
        Seq column;
        if (!out.empty() && isOp(out.back(), ".") && out.size() >= 2 && isName(out[out.size() - 2])) {
            // t.ROWID, s.t.ROWID
            size_t from = out.size() - 2;
            if (from >= 2 && isOp(out[from - 1], ".") && isName(out[from - 2]))
                from -= 2;
            column.assign(out.begin() + static_cast<long>(from), out.end());
            out.resize(from);
        } else if (!startsOperand(out)) {
            out.push_back(n); // a column type, an alias
            continue;
        }
        const bool alone = out.empty() || isOp(out.back(), ",") || isWord(out.back(), "SELECT")
            || isWord(out.back(), "DISTINCT") || isWord(out.back(), "UNIQUE") || isWord(out.back(), "ALL");
        column.push_back(word("rowid"));
        // ROWID = :r and :r = ROWID compare keys.
        if (isOpAt(s, i + 1, "=") && i + 2 < s.size() && isValueToken(s[i + 2]) && endsComparison(s, i + 3)) {
            out.insert(out.end(), column.begin(), column.end());
            out.push_back(s[i + 1]);
            Seq key = callSeq("ora_rowid_key", {{s[i + 2]}});
            out.insert(out.end(), key.begin(), key.end());
            i += 2;
            continue;
        }
        // The value must be the whole left operand: nothing that binds tighter stands before it.
        const bool valueAlone = out.size() == 2
            || (out.size() > 2
                && (isOp(out[out.size() - 3], ",")
                    || (isReserved(out[out.size() - 3]) && !isWord(out[out.size() - 3], "AS"))));
        if (out.size() >= 2 && isOp(out.back(), "=") && isValueToken(out[out.size() - 2]) && valueAlone
            && endsComparison(s, i + 1)) {
            Node value = out[out.size() - 2];
            out.resize(out.size() - 2);
            Seq key = callSeq("ora_rowid_key", {{value}});
            out.insert(out.end(), key.begin(), key.end());
            out.push_back(op("="));
            out.insert(out.end(), column.begin(), column.end());
            continue;
        }
        // Rows are ordered by their keys, not by the text, whose alphabet is not in ASCII order.
        if (orderBy) {
            out.insert(out.end(), column.begin(), column.end());
            continue;
        }
        Seq text = callSeq("ora_rowid", {column});
        out.insert(out.end(), text.begin(), text.end());
        // The select-list item keeps Oracle's column name.
        if (selectList && alone && (i + 1 >= s.size() || isOp(s[i + 1], ",") || isWord(s[i + 1], "FROM"))) {
            out.push_back(word("AS"));
            Node name;
            name.tok.kind = Tok::QuotedIdent;
            name.tok.value = name.tok.text = "ROWID";
            name.tok.upper = "ROWID";
            name.tok.offset = -1;
            out.push_back(name);
        }
    }
    s = std::move(out);
}

} // namespace dialect
} // namespace qzdb
