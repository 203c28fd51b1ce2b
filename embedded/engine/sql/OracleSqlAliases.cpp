// Table aliases of UPDATE, DELETE and INSERT: Oracle writes "UPDATE emp e SET e.sal = ...",
// "DELETE emp e WHERE e.empno = ..." and "INSERT INTO emp e (e.empno, ...)"; SQLite wants
// "AS e" and bare names as SET targets, and no alias in an INSERT's column list.

#include "OracleSqlInternal.h"

#include <algorithm>

namespace qzdb {
namespace dialect {

namespace {

// The alias after the table name at s[i] ([schema.]name), made "AS alias"; returns the alias
// ("" when there is none).
std::string markAlias(Seq& s, size_t i)
{
    if (i >= s.size() || !isName(s[i]))
        return {};
    size_t k = i + 1;
    if (isOpAt(s, k, ".") && k + 1 < s.size() && isName(s[k + 1]))
        k += 2;
    if (k >= s.size() || s[k].group || !isName(s[k]) || isReserved(s[k]) || isWord(s[k], "AS"))
        return {};
    const std::string alias = nameOf(s[k]);
    s.insert(s.begin() + static_cast<long>(k), word("AS"));
    return alias;
}

} // namespace

void updateDeleteAlias(Seq& s)
{
    if (isWordAt(s, 0, "DELETE")) {
        markAlias(s, isWordAt(s, 1, "FROM") ? 2 : 1);
        return;
    }
    if (!isWordAt(s, 0, "UPDATE"))
        return;
    const std::string alias = markAlias(s, 1);
    if (alias.empty())
        return;
    // SET targets written alias.column lose the alias
    size_t i = 0;
    while (i < s.size() && !isWord(s[i], "SET"))
        ++i;
    Seq out(s.begin(), s.begin() + static_cast<long>(std::min(i + 1, s.size())));
    bool target = true;
    for (size_t k = i + 1; k < s.size(); ++k) {
        if (isWord(s[k], "WHERE") || isWord(s[k], "RETURNING") || isWord(s[k], "RETURN")) {
            out.insert(out.end(), s.begin() + static_cast<long>(k), s.end());
            break;
        }
        if (target && isName(s[k]) && nameOf(s[k]) == alias && isOpAt(s, k + 1, ".") && k + 2 < s.size()
            && isName(s[k + 2])) {
            ++k; // the "." goes with the alias
            target = false;
            continue;
        }
        target = isOp(s[k], ",");
        out.push_back(s[k]);
    }
    s = std::move(out);
}

void insertAlias(Seq& s)
{
    if (!isWordAt(s, 0, "INSERT") || !isWordAt(s, 1, "INTO") || s.size() < 4 || !isName(s[2]))
        return;
    size_t k = 3;
    if (isOpAt(s, k, ".") && k + 1 < s.size() && isName(s[k + 1]))
        k += 2;
    if (k + 1 >= s.size() || !isName(s[k]) || isReserved(s[k]) || isWord(s[k], "VALUES") || isWord(s[k], "SELECT")
        || isWord(s[k], "WITH") || isWord(s[k], "DEFAULT") || isWord(s[k], "RETURNING") || isWord(s[k], "RETURN"))
        return;
    const std::string alias = nameOf(s[k]);
    s.erase(s.begin() + static_cast<long>(k));
    // alias.column in the column list and in RETURNING loses the alias
    auto strip = [&alias](Seq& seq, size_t from) {
        for (size_t j = from; j + 2 < seq.size(); ++j)
            if (isName(seq[j]) && nameOf(seq[j]) == alias && isOp(seq[j + 1], ".") && isName(seq[j + 2])
                && (j == 0 || !isOp(seq[j - 1], ".")))
                seq.erase(seq.begin() + static_cast<long>(j), seq.begin() + static_cast<long>(j + 2));
    };
    if (s[k].group)
        strip(s[k].kids, 0);
    for (size_t j = k; j < s.size(); ++j)
        if (isWord(s[j], "RETURNING") || isWord(s[j], "RETURN")) {
            strip(s, j + 1);
            break;
        }
}

} // namespace dialect
} // namespace qzdb
