#include "UnitDescribe.h"

#include "Connection.h"
#include "OraError.h"
#include "OracleSqlLexer.h"
#include "PlSqlParser.h"

#include <algorithm>
#include <utility>

namespace qzdb::plsql {

namespace {

using sql::Tok;
using sql::Token;

bool isWord(const std::vector<Token>& t, size_t i, const char* w)
{
    return i < t.size() && t[i].kind == Tok::Word && t[i].upper == w;
}

bool isOp(const std::vector<Token>& t, size_t i, const char* o)
{
    return i < t.size() && t[i].kind == Tok::Op && t[i].upper == o;
}

std::string wordAt(const std::vector<Token>& t, size_t i)
{
    if (i >= t.size())
        return {};
    return t[i].kind == Tok::QuotedIdent ? t[i].value : t[i].upper;
}

// The type written at token i: its words, with [schema.]name, table.column%TYPE and %ROWTYPE
// kept whole.
std::string typeAt(const std::vector<Token>& t, size_t i)
{
    std::string text = wordAt(t, i++);
    while (isOp(t, i, ".") || isOp(t, i, "%")) {
        text += t[i].upper + wordAt(t, i + 1);
        i += 2;
    }
    return text;
}

// The codes of the types whose describe is certain: the built-in scalars a parameter is
// declared with. Anchored types (%TYPE, %ROWTYPE), records, collections, object types and
// the subtypes (INTEGER, FLOAT, NATURAL ...) are left without them.
void typeCodes(DescribedArgument& a)
{
    struct Codes {
        const char* name;
        int dataType, typecode, size;
        bool text;
    };
    static const Codes codes[] = {
        {"NUMBER", 2, 2, 22, false},    {"VARCHAR2", 1, 9, 0, true},      {"CHAR", 96, 96, 0, true},
        {"DATE", 12, 12, 7, false},     {"CLOB", 112, 112, 0, true},      {"BLOB", 113, 113, 0, false},
        {"BOOLEAN", 252, 252, 0, false}, {"PLS_INTEGER", 3, 266, 0, false}, {"BINARY_INTEGER", 3, 266, 0, false},
    };
    for (const Codes& c : codes)
        if (a.typeName == c.name) {
            a.dataType = c.dataType;
            a.typecode = c.typecode;
            a.size = c.size;
            a.text = c.text;
        }
}

// The token after the parenthesised parameters of the head at `tok` (PROCEDURE|FUNCTION name ...).
size_t afterParameters(const std::vector<Token>& t, size_t tok)
{
    size_t i = tok + 2;
    if (isOp(t, i, ".")) // owner.name
        i += 2;
    if (!isOp(t, i, "("))
        return i;
    for (int depth = 0; i < t.size(); ++i) {
        if (isOp(t, i, "("))
            ++depth;
        else if (isOp(t, i, ")") && --depth == 0)
            return i + 1;
    }
    return i;
}

DescribedSubprogram subprogram(const Program& prog, const std::string& name, bool function, size_t headTok,
                               const std::vector<UnitParam>& params)
{
    const std::vector<Token>& t = *prog.tokens;
    DescribedSubprogram s;
    s.name = name;
    s.function = function;
    if (function) {
        DescribedArgument r;
        r.mode = 1;
        const size_t ret = afterParameters(t, headTok);
        if (isWord(t, ret, "RETURN"))
            r.typeName = typeAt(t, ret + 1);
        typeCodes(r);
        s.args.push_back(std::move(r));
    }
    int position = 0;
    for (const UnitParam& p : params) {
        DescribedArgument a;
        a.name = p.name;
        a.position = ++position;
        a.mode = p.in && p.out ? 2 : p.out ? 1 : 0;
        a.hasDefault = !p.dflt.empty();
        // name [IN] [OUT] [NOCOPY] type
        size_t i = static_cast<size_t>(prog.slotDecls[static_cast<size_t>(p.slot)]->tok) + 1;
        while (isWord(t, i, "IN") || isWord(t, i, "OUT") || isWord(t, i, "NOCOPY"))
            a.nocopy = a.nocopy || isWord(t, i++, "NOCOPY");
        a.typeName = typeAt(t, i);
        typeCodes(a);
        s.args.push_back(std::move(a));
    }
    return s;
}

// AUTHID CURRENT_USER in the head, before its IS or AS.
bool invokerRights(const std::vector<Token>& t, size_t from)
{
    for (size_t i = from; i < t.size() && !isWord(t, i, "IS") && !isWord(t, i, "AS"); ++i)
        if (isWord(t, i, "AUTHID"))
            return isWord(t, i + 1, "CURRENT_USER");
    return false;
}

} // namespace

std::optional<DescribedUnit> describeUnit(Connection& conn, const std::string& name)
{
    bool invalid = false;
    std::shared_ptr<const StoredUnit> u = findUnit(conn, name, &invalid);
    if (!u && !invalid)
        u = findPackage(conn, name, &invalid);
    if (!u) {
        if (invalid)
            raise(24372, "invalid object for describe");
        return std::nullopt;
    }
    const Program& prog = u->prog;
    if (!prog.tokens)
        raise(24372, "invalid object for describe");
    const std::vector<Token>& t = *prog.tokens;
    DescribedUnit d;
    d.owner = conn.currentSchema();
    d.name = u->name;
    d.kind = u->package ? "PACKAGE" : u->function ? "FUNCTION" : "PROCEDURE";
    if (!u->package) {
        d.subs.push_back(subprogram(prog, u->name, u->function, 0, u->params));
        d.invokerRights = invokerRights(t, afterParameters(t, 0));
        return d;
    }
    d.invokerRights = invokerRights(t, 0);
    // in the order of the package's declarations, an overloaded name's in theirs
    std::vector<std::pair<int, std::string>> order;
    for (const auto& [sub, indexes] : u->publicSubs)
        for (int k : indexes)
            order.emplace_back(k, sub);
    std::sort(order.begin(), order.end());
    for (const auto& [k, sub] : order) {
        const Subprogram& sp = prog.subs[static_cast<size_t>(k)];
        DescribedSubprogram s = subprogram(prog, sub, sp.function, static_cast<size_t>(sp.tok), sp.params);
        const std::vector<int>& same = u->publicSubs.at(sub);
        if (same.size() > 1)
            s.overload = static_cast<int>(std::find(same.begin(), same.end(), k) - same.begin()) + 1;
        d.subs.push_back(std::move(s));
    }
    return d;
}

} // namespace qzdb::plsql
