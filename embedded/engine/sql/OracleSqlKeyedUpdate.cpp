// The parts of a translated single-table UPDATE that the engine needs to run it once more with
// its unique keys judged at the end of the statement (KeyedUpdate.cpp). SQLite checks a unique
// index row by row, so `SET id = id + 1` over keys 1, 2, 3 or a swap of two keys fails there
// where Oracle, judging the statement's result, succeeds. The plain statement runs as it is;
// only its failure on a key costs the second run.

#include "OracleSqlInternal.h"

namespace qzdb {
namespace dialect {

void keyedUpdatePlan(const Seq& s, const std::vector<std::string>& binds, Translation& tr)
{
    tr.keyedUpdate = {};
    if (!isWordAt(s, 0, "UPDATE"))
        return;
    size_t set = 1;
    while (set < s.size() && !isWord(s[set], "SET"))
        ++set;
    if (set >= s.size())
        return;
    // the target: [database .] table [alias]
    Translation::KeyedUpdate k;
    size_t i = 1;
    if (i + 2 < set && isName(s[i]) && isOp(s[i + 1], ".") && isName(s[i + 2])) {
        k.database = nameOf(s[i]);
        i += 2;
    }
    if (i >= set || !isName(s[i]))
        return;
    k.table = nameOf(s[i]);
    k.qualifier = s[i].tok.text;
    ++i;
    if (i + 1 < set && isWord(s[i], "AS"))
        ++i;
    if (i < set && isName(s[i]) && !isReserved(s[i])) {
        k.qualifier = s[i].tok.text;
        ++i;
    }
    if (i != set)
        return;
    size_t where = set + 1;
    for (; where < s.size(); ++where) {
        if (isWord(s[where], "WHERE"))
            break;
        // UPDATE ... FROM, RETURNING and the like are shapes of their own
        if (isWord(s[where], "FROM") || isWord(s[where], "RETURNING") || isWord(s[where], "ORDER")
            || isWord(s[where], "LIMIT"))
            return;
    }
    for (const Seq& item :
        splitCommas(Seq(s.begin() + static_cast<long>(set) + 1, s.begin() + static_cast<long>(where)))) {
        if (item.size() < 3 || !isName(item[0]) || !isOp(item[1], "="))
            return;
        k.columns.push_back(nameOf(item[0]));
        k.values.push_back(emitSeq(Seq(item.begin() + 2, item.end()), binds));
    }
    if (k.columns.empty())
        return;
    k.tail = "FROM " + emitSeq(Seq(s.begin() + 1, s.begin() + static_cast<long>(set)), binds);
    if (where < s.size())
        k.tail += " " + emitSeq(Seq(s.begin() + static_cast<long>(where), s.end()), binds);
    tr.keyedUpdate = std::move(k);
}

} // namespace dialect
} // namespace qzdb
