// DML forms SQLite writes otherwise: DEFAULT among the VALUES of an INSERT (the column left
// out, so that its default is taken), and ROWNUM in the SET clause of an UPDATE (the number
// of the row in the statement's order, 1, 2, 3 ...).

#include "OracleSqlInternal.h"

#include <set>

namespace qzdb {
namespace dialect {

namespace {

// A column named twice among those a statement writes is ORA-00957 (SQLite would keep the last).
void refuseTwice(const std::vector<Seq>& targets)
{
    std::set<std::string> seen;
    for (const Seq& t : targets) {
        if (t.empty() || t.back().group || !isName(t.back()))
            continue;
        if (!seen.insert(nameOf(t.back())).second)
            throw Failure{957, t.back().tok.offset};
    }
}

} // namespace

void defaultValues(Seq& s, const TranslateContext& ctx)
{
    if (!isWordAt(s, 0, "INSERT") || !isWordAt(s, 1, "INTO"))
        return;
    size_t i = 2;
    std::string schema, name;
    if (!qualifiedName(s, i, schema, name))
        return;
    // the column list, before VALUES or the subquery
    if (i < s.size() && s[i].group && !isWordAt(s[i].kids, 0, "SELECT") && !isWordAt(s[i].kids, 0, "WITH"))
        refuseTwice(splitCommas(s[i].kids));
    size_t cols = std::string::npos;
    if (i < s.size() && s[i].group && isWordAt(s, i + 1, "VALUES"))
        cols = i++;
    if (!isWordAt(s, i, "VALUES") || i + 1 >= s.size() || !s[i + 1].group)
        return;
    std::vector<Seq> values = splitCommas(s[i + 1].kids);
    auto isDefault = [](const Seq& v) { return v.size() == 1 && isWord(v[0], "DEFAULT"); };
    bool any = false;
    for (const Seq& v : values)
        any = any || isDefault(v);
    if (!any)
        return;
    std::vector<Seq> names;
    if (cols != std::string::npos) {
        names = splitCommas(s[cols].kids);
    } else if (ctx.tableColumns) {
        for (const auto& [column, decl] : ctx.tableColumns(schema, name))
            names.push_back(Seq{quotedName(column)});
    }
    if (names.empty())
        throw Failure{3001, s[i].tok.offset, {}, "DEFAULT in VALUES"};
    if (names.size() != values.size())
        throw Failure{names.size() < values.size() ? 913 : 947, s[i].tok.offset};
    std::vector<Seq> keptNames, keptValues;
    for (size_t k = 0; k < values.size(); ++k)
        if (!isDefault(values[k])) {
            keptNames.push_back(std::move(names[k]));
            keptValues.push_back(std::move(values[k]));
        }
    const size_t from = cols != std::string::npos ? cols : i;
    Seq with;
    if (keptValues.empty()) {
        with = {word("DEFAULT"), word("VALUES")};
    } else {
        with = {group(joinCommas(keptNames)), word("VALUES"), group(joinCommas(keptValues))};
    }
    s.erase(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(i + 2));
    s.insert(s.begin() + static_cast<long>(from), with.begin(), with.end());
}

void defaultInSet(Seq& s, const TranslateContext& ctx)
{
    if (!isWordAt(s, 0, "UPDATE") || !ctx.columnDefaults || !ctx.tableColumns)
        return;
    size_t i = 1;
    std::string schema, name;
    if (!qualifiedName(s, i, schema, name))
        return;
    size_t set = i;
    while (set < s.size() && !isWord(s[set], "SET"))
        ++set;
    // only `column = DEFAULT` items at the SET level, each up to its comma
    std::vector<std::pair<std::string, std::string>> defaults;
    bool loaded = false;
    for (size_t k = set + 1; k < s.size(); ++k) {
        if (isWord(s[k], "WHERE") || isWord(s[k], "RETURNING") || isWord(s[k], "RETURN"))
            break;
        if (!isOp(s[k - 1], "=") || !isWord(s[k], "DEFAULT") || !(k + 1 == s.size() || isOp(s[k + 1], ",")
                                                                   || isWord(s[k + 1], "WHERE") || isWord(s[k + 1], "RETURNING")
                                                                   || isWord(s[k + 1], "RETURN")))
            continue;
        if (k < 2 || s[k - 2].group || !isName(s[k - 2]))
            continue;
        if (!loaded) {
            if (ctx.tableColumns(schema, name).empty())
                return; // not a table of the catalogue: DEFAULT stays, and is refused
            defaults = ctx.columnDefaults(schema, name);
            loaded = true;
        }
        const std::string column = nameOf(s[k - 2]);
        std::string text = "NULL"; // a column without a default takes NULL
        for (const auto& [c, d] : defaults)
            if (c == column)
                text = d;
        const sql::LexResult lex = sql::tokenize(text);
        if (lex.errorCode || lex.tokens.empty())
            throw Failure{3001, s[k].tok.offset, {}, "DEFAULT in SET"};
        size_t at = 0;
        Seq value = buildTree(lex.tokens, at, lex.tokens.size(), false, 0);
        for (Node& n : value)
            n.tok.offset = s[k].tok.offset; // errors point at the DEFAULT written
        s[k] = group(std::move(value));
    }
}

void rownumInSet(Seq& s)
{
    if (!isWordAt(s, 0, "UPDATE"))
        return;
    size_t set = 1;
    while (set < s.size() && !isWord(s[set], "SET"))
        ++set;
    if (set >= s.size())
        return;
    size_t where = set + 1;
    while (where < s.size() && !isWord(s[where], "WHERE") && !isWord(s[where], "RETURNING") && !isWord(s[where], "RETURN"))
        ++where;
    // each assignment: its column (or parenthesised columns), '=', its value
    std::vector<Seq> targets;
    for (const Seq& a : splitCommas(Seq(s.begin() + static_cast<long>(set) + 1, s.begin() + static_cast<long>(where)))) {
        size_t eq = 0;
        while (eq < a.size() && !isOp(a[eq], "="))
            ++eq;
        if (eq == 1 && a[0].group)
            for (const Seq& c : splitCommas(a[0].kids))
                targets.push_back(c);
        else
            targets.emplace_back(a.begin(), a.begin() + static_cast<long>(eq));
        // defaultInSet took every DEFAULT it could know
        if (eq + 2 == a.size() && isWord(a[eq + 1], "DEFAULT"))
            throw Failure{3001, a[eq + 1].tok.offset, {}, "DEFAULT in SET"};
    }
    refuseTwice(targets);
    bool any = false;
    for (size_t k = set + 1; k < where; ++k)
        any = any || isWord(s[k], "ROWNUM");
    if (!any)
        return;
    size_t end = where;
    while (end < s.size() && !isWord(s[end], "RETURNING") && !isWord(s[end], "RETURN"))
        ++end;
    std::function<bool(const Seq&)> mentions = [&](const Seq& q) {
        for (const Node& n : q)
            if (isWord(n, "ROWNUM") || (n.group && mentions(n.kids)))
                return true;
        return false;
    };
    const Seq target(s.begin() + 1, s.begin() + static_cast<long>(set)); // table [alias]
    const Seq condition = where < end ? Seq(s.begin() + static_cast<long>(where) + 1, s.begin() + static_cast<long>(end)) : Seq{};
    if (mentions(condition) || target.empty())
        throw Failure{3001, s[set].tok.offset, {}, "ROWNUM in SET with ROWNUM in WHERE"};
    // the rows the statement changes, numbered in the order of their rowids
    Seq numbered = {word("SELECT"), word("_rowid_"), word("AS"), word("qz_rid"), op(","), word("row_number"), group({}),
                    word("OVER"), group({word("ORDER"), word("BY"), word("_rowid_")}), word("AS"), word("qz_rn"),
                    word("FROM")};
    numbered.insert(numbered.end(), target.begin(), target.end());
    if (!condition.empty()) {
        numbered.push_back(word("WHERE"));
        numbered.insert(numbered.end(), condition.begin(), condition.end());
    }
    // the target's name (its alias when it has one) for the join
    const Node& last = target.back();
    Seq out(s.begin(), s.begin() + static_cast<long>(set) + 1);
    for (size_t k = set + 1; k < where; ++k) {
        if (isWord(s[k], "ROWNUM")) {
            out.push_back(word("qz_rownum"));
            out.push_back(op("."));
            out.push_back(word("qz_rn"));
        } else {
            out.push_back(s[k]);
        }
    }
    out.push_back(word("FROM"));
    out.push_back(group(std::move(numbered)));
    out.push_back(word("qz_rownum"));
    out.push_back(word("WHERE"));
    out.push_back(last);
    out.push_back(op("."));
    out.push_back(word("_rowid_"));
    out.push_back(op("="));
    out.push_back(word("qz_rownum"));
    out.push_back(op("."));
    out.push_back(word("qz_rid"));
    out.insert(out.end(), s.begin() + static_cast<long>(end), s.end());
    s = std::move(out);
}

} // namespace dialect
} // namespace qzdb
