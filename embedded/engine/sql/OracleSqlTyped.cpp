// What the translation judges by the declared types of the columns a statement names (from
// the catalogue, through TranslateContext::tableColumns) and by the shape of its query blocks:
// text or a bind compared with a NUMBER, DATE or TIMESTAMP column, or a number with a
// character column, converts as Oracle converts it (TO_NUMBER, which fails with ORA-01722, or
// the session's date format); NVL, NVL2, COALESCE and DECODE take their arguments in the types
// Oracle gives them; and the statements Oracle refuses are refused with its error
// before SQLite, which would run them, sees them: CASE and UNION mixing text and numbers,
// aliases where only columns count, DISTINCT ordered by what it does not select, positions
// past the select list, qualified USING columns, outer joins under OR.

#include "OracleSqlInternal.h"
#include "OraFunctions.h"
#include "OraValues.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace qzdb {
namespace dialect {

namespace {

using Kind = TypeGroup;

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Char: return "CHAR";
    case Kind::Number: return "NUMBER";
    case Kind::Date: return "DATE";
    default: return "";
    }
}

Kind kindOfType(const OracleColumnType& t)
{
    if (!t.known)
        return Kind::Unknown;
    switch (t.sqlt) {
    case 1: case 8: case 96: case 112: return Kind::Char;
    case 2: case 100: case 101: return Kind::Number;
    case 12: case 187: case 188: case 232: return Kind::Date;
    default: return Kind::Unknown;
    }
}

Kind kindOfDecl(const std::string& decl)
{
    return decl.empty() ? Kind::Unknown : kindOfType(parseOracleDeclType(decl));
}

// The function that converts a value compared with a column of the type, when the statement
// runs (a bind's value is known only then); nullptr for a type compared as it is.
const char* converterOf(const OracleColumnType& t)
{
    if (!t.known)
        return nullptr;
    switch (t.sqlt) {
    case 2: case 100: case 101: return "ora_as_number";
    case 12: return "ora_as_date";
    case 187: return "ora_as_timestamp";
    case 23: return "hextoraw"; // text meeting RAW is its hexadecimal digits
    default: return nullptr;
    }
}

bool isBind(const Seq& s, size_t i) { return i < s.size() && !s[i].group && s[i].tok.kind == Tok::Bind; }

bool isComparison(const Node& n)
{
    static const WordSet ops = {"=", "<>", "!=", "^=", "~=", "<", ">", "<=", ">="};
    return !n.group && n.tok.kind == Tok::Op && ops.count(n.tok.upper);
}
bool isSubquery(const Seq& kids) { return !kids.empty() && (isWord(kids[0], "SELECT") || isWord(kids[0], "WITH")); }
bool isCompoundOp(const Node& n)
{
    return isWord(n, "UNION") || isWord(n, "INTERSECT") || isWord(n, "MINUS") || isWord(n, "EXCEPT");
}
bool endsFromClause(const Node& n)
{
    static const WordSet words = {"WHERE", "GROUP", "HAVING", "ORDER", "CONNECT", "START", "FETCH",
                                                "OFFSET", "FOR", "WINDOW", "MODEL", "LIMIT", "UNION", "INTERSECT",
                                                "MINUS", "EXCEPT", "PIVOT", "UNPIVOT", "SET", "RETURNING", "RETURN",
                                                "VALUES", "WHEN"};
    return !n.group && n.tok.kind == Tok::Word && words.count(n.tok.upper);
}
bool joinWord(const Node& n)
{
    static const WordSet words = {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS",
                                                "NATURAL", "ON", "USING", "APPLY", "LATERAL"};
    return !n.group && n.tok.kind == Tok::Word && words.count(n.tok.upper);
}
// Words that stand in an expression without naming a column.
bool pseudoWord(const Node& n)
{
    static const WordSet words = {
        "NULL", "ROWNUM", "LEVEL", "SYSDATE", "SYSTIMESTAMP", "USER", "UID", "CURRENT_DATE", "CURRENT_TIMESTAMP",
        "LOCALTIMESTAMP", "ROWID", "NEXTVAL", "CURRVAL", "CONNECT_BY_ISLEAF", "CONNECT_BY_ISCYCLE", "TRUE",
        "FALSE", "DATE", "TIMESTAMP", "INTERVAL"};
    return isReserved(n) || (n.tok.kind == Tok::Word && words.count(n.tok.upper));
}

// A column's name as the catalogue keeps it (upper case, or as quoted; another tool may have
// made it in lower case) against a name of the statement, as SQLite resolves it: without
// regard to ASCII case.
bool sameName(const std::string& stored, const std::string& name)
{
    if (stored.size() != name.size())
        return false;
    for (size_t i = 0; i < stored.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(stored[i])) != std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

struct ScopeItem {
    std::string alias;
    std::string schema, table; // a table or view of the catalogue the item names
    std::vector<std::pair<std::string, std::string>> columns;
    bool known = false;
};

struct Scope {
    std::vector<ScopeItem> items;
    std::set<std::string> usingColumns;
    std::vector<std::string> naturalColumns; // the columns a NATURAL JOIN joins by
    std::vector<std::string> joinColumns;    // those of USING and NATURAL JOIN, in their order
    std::vector<size_t> usingEnds;           // where each USING's columns end in joinColumns
    int nameJoins = 0;                       // joins by USING or NATURAL JOIN
    const Scope* outer = nullptr;
    // whether a column of the items is BINARY_FLOAT or BINARY_DOUBLE, as of binaryItems items
    mutable long binaryItems = -1;
    mutable bool binary = false;
};

// A declared type named BINARY_... (BINARY_FLOAT, BINARY_DOUBLE), read without parsing it.
bool binaryDecl(const std::string& decl)
{
    static constexpr std::string_view prefix = "BINARY_";
    return decl.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), decl.begin(), [](char w, char c) {
               return w == static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
           });
}

// Whether a column the scopes see may be of a binary type: most queries have none, and
// their columns need not be looked up one by one for it.
bool scopesHoldBinary(const Scope* sc)
{
    for (; sc; sc = sc->outer) {
        if (sc->binaryItems != static_cast<long>(sc->items.size())) {
            sc->binary = std::any_of(sc->items.begin(), sc->items.end(), [](const ScopeItem& item) {
                return item.known && std::any_of(item.columns.begin(), item.columns.end(), [](const auto& c) {
                           return binaryDecl(c.second);
                       });
            });
            sc->binaryItems = static_cast<long>(sc->items.size());
        }
        if (sc->binary)
            return true;
    }
    return false;
}

enum class Tri { No, Yes, Unknown };

// A column reference at s[i]: [qualifier.]name, not a call (the outer join operator after it
// is no call); its end (past the name) in `end`.
bool columnRef(const Seq& s, size_t i, std::string& qualifier, std::string& name, size_t& end)
{
    if (i >= s.size() || !isName(s[i]) || pseudoWord(s[i]) || (i > 0 && isOp(s[i - 1], ".")))
        return false;
    qualifier.clear();
    name = nameOf(s[i]);
    end = i + 1;
    if (isOpAt(s, end, ".") && end + 1 < s.size() && isName(s[end + 1])) {
        qualifier = name;
        name = nameOf(s[end + 1]);
        end += 2;
        if (isOpAt(s, end, "."))
            return false; // schema.table.column or an object's attribute: not judged
    }
    return !(end < s.size() && s[end].group && !Rewriter::isOuterMark(s[end]));
}

class Typed {
public:
    explicit Typed(const TranslateContext& ctx) : ctx_(ctx) {}

    // `storedView`: the query of a view, whose CHAR expressions stay CHAR for the queries that
    // read the view, as an inline view's do.
    void walk(Seq& s, const Scope* outer, bool storedView = false)
    {
        breakPoint(s.size());
        const bool derived = std::exchange(derivedNext_, false) || storedView;
        if (!outer && (isWordAt(s, 0, "INSERT") || isWordAt(s, 0, "UPDATE")))
            numbersIntoCharacterColumns(s);
        if (isWordAt(s, 0, "WITH"))
            withClause(s);
        // the query blocks of this level: from each SELECT to the next one
        std::vector<size_t> starts;
        for (size_t i = 0; i < s.size(); ++i)
            if (isWord(s[i], "SELECT"))
                starts.push_back(i);
        if (starts.empty()) {
            Scope target;
            const Scope* scope = outer;
            if (dmlTarget(s, target)) {
                target.outer = outer;
                scope = &target;
            }
            level(s, 0, s.size(), scope);
            return;
        }
        std::vector<std::pair<size_t, size_t>> blocks;
        for (size_t k = 0; k < starts.size(); ++k) {
            size_t e = k + 1 < starts.size() ? starts[k + 1] : s.size();
            // the compound operator ends the block before it
            while (e > starts[k] + 1 && k + 1 < starts.size() && (isCompoundOp(s[e - 1]) || isWord(s[e - 1], "ALL")))
                --e;
            blocks.emplace_back(starts[k], e);
        }
        std::vector<Scope> scopes(blocks.size());
        for (size_t k = 0; k < blocks.size(); ++k) {
            scopes[k].outer = outer;
            buildScope(s, blocks[k].first, blocks[k].second, scopes[k]);
        }
        std::map<size_t, int> widened;
        blockChecks(s, blocks, scopes, widened);
        const std::vector<bool> padded = derived && blocks.size() == 1 ? charItems(s, blocks[0], scopes[0]) : std::vector<bool>();
        // back to front, so that the rewrites of a block leave the places of those before it
        for (size_t k = blocks.size(); k-- > 0;)
            level(s, blocks[k].first, blocks[k].second + joinColumnsFirst(s, blocks[k].first, scopes[k]), &scopes[k]);
        if (!widened.empty())
            widenCharItems(s, blocks[0].first, widened);
        if (!padded.empty())
            padCharItems(s, blocks[0].first, padded);
        if (starts[0] > 0)
            level(s, 0, starts[0], outer);
    }

    // The items of an inline view's or WITH query's select list that are CHAR expressions (a
    // CHAR column is CHAR by its own collation).
    std::vector<bool> charItems(const Seq& s, std::pair<size_t, size_t> block, const Scope& scope)
    {
        const Items items = selectItems(s, block.first, block.second);
        std::vector<bool> out(items.exprs.size(), false);
        bool any = false;
        for (size_t k = 0; k < items.exprs.size(); ++k) {
            const auto [b, e] = items.exprs[k];
            std::string q, name;
            size_t end = 0;
            if (e <= b || (columnRef(s, b, q, name, end) && end == e) || e - b > 64)
                continue;
            const Seq item(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
            const std::string type = charExpressionType(item, scope);
            out[k] = type.rfind("CHAR(", 0) == 0 || type.rfind("CHAR CHAR(", 0) == 0;
            any = any || out[k];
        }
        return any ? out : std::vector<bool>();
    }

    // The items marked become blank-padded where the outer query compares them, as a CHAR
    // column is: SQLite gives an expression no collation, and a column of a subquery takes
    // that of its expression.
    static void padCharItems(Seq& s, size_t b, const std::vector<bool>& padded)
    {
        const Items items = selectItems(s, b, s.size());
        if (items.exprs.size() != padded.size())
            return;
        for (size_t k = items.exprs.size(); k-- > 0;) {
            const size_t e = items.exprs[k].second;
            if (padded[k] && !(e >= 2 && isWord(s[e - 2], "COLLATE")))
                s.insert(s.begin() + static_cast<long>(e), {word("COLLATE"), word("RTRIM")});
        }
    }

    // The character type of an expression whose operands tell it (see textType); "" otherwise.
    std::string charExpressionType(const Seq& item, const Scope& scope)
    {
        const std::optional<OracleColumnType> t = textType(item, scope, 0);
        if (!t || t->sqlt == 0)
            return {};
        // (a length in characters is declared as the engine declares such a column's)
        return std::string(t->sqlt == 96 ? "CHAR" : "VARCHAR2") + (t->charSemantics ? " CHAR(" : "(")
            + std::to_string(t->charLength) + ")";
    }

    // The names and declared types of the columns of a query's first block (see
    // queryColumnDecls); empty where a name is not known.
    std::vector<QueryColumn> columnDecls(const Seq& q, bool mustName)
    {
        if (q.size() == 1 && q[0].group)
            return columnDecls(q[0].kids, mustName);
        size_t select = 0;
        if (!q.empty() && isWord(q[0], "WITH")) {
            withClause(q);
            while (select < q.size() && !isWord(q[select], "SELECT"))
                ++select;
        }
        if (select >= q.size() || !isWord(q[select], "SELECT"))
            return {};
        size_t e = select + 1;
        while (e < q.size() && !isWord(q[e], "SELECT") && !isCompoundOp(q[e]))
            ++e;
        Scope scope;
        buildScope(q, select, e, scope);
        const Items items = selectItems(q, select, e);
        std::vector<QueryColumn> out;
        for (size_t k = 0; k < items.exprs.size(); ++k) {
            const auto [b, ie] = items.exprs[k];
            if (ie <= b)
                return {}; // a list with an empty item names no columns
            if (isOp(q[ie - 1], "*")) {
                // * or alias.*: the columns of the tables, in their order
                const std::string qualifier = ie - b == 3 && isName(q[b]) ? nameOf(q[b]) : std::string();
                if (ie - b != 1 && qualifier.empty())
                    return {};
                for (const ScopeItem& item : scope.items) {
                    if (!qualifier.empty() && item.alias != qualifier)
                        continue;
                    if (!item.known)
                        return {};
                    const std::vector<std::string> notNull = item.table.empty() || !ctx_.notNullColumns
                        ? std::vector<std::string>() : ctx_.notNullColumns(item.schema, item.table);
                    for (const auto& [column, decl] : item.columns) {
                        out.push_back(QueryColumn{column, decl, {}});
                        for (const std::string& c : notNull)
                            out.back().notNull = out.back().notNull || sameName(c, column);
                    }
                }
                continue;
            }
            std::string qualifier, column;
            size_t end = 0;
            const bool lone = columnRef(q, b, qualifier, column, end) && end == ie;
            if (!lone && items.aliases[k].empty() && mustName)
                throw Failure{998, b < q.size() ? q[b].tok.offset : 0, "must name this expression with a column alias"};
            // CONNECT_BY_ROOT and PRIOR give back a value of their column, of its declared type
            const bool ofAncestor = !lone && ie - b >= 2 && (isWord(q[b], "CONNECT_BY_ROOT") || isWord(q[b], "PRIOR"))
                && columnRef(q, b + 1, qualifier, column, end) && end == ie;
            const std::optional<std::string> decl = lone || ofAncestor ? declOf(&scope, qualifier, column) : std::nullopt;
            QueryColumn c{items.aliases[k].empty() ? column : items.aliases[k], decl ? *decl : std::string(), {}};
            c.notNull = lone && explicitNotNull(scope, qualifier, column);
            // The operand scans below copy what lies left of each operator: an item longer
            // than an expression a query's column is made of is not judged where the answer
            // only describes the column.
            constexpr size_t kLongestJudged = 64;
            if (!lone && (mustName || ie - b <= kLongestJudged)) {
                // a number or a date by the types of the operands, where the translation does not tell
                const Seq item(q.begin() + static_cast<long>(b), q.begin() + static_cast<long>(ie));
                const Kind kind = kindOf(item, &scope);
                if (const int bits = bitsOf(q, b, ie, &scope))
                    c.fallback = binaryTypeName(bits); // arithmetic or a function of a binary type
                else if (kind == Kind::Number || dateDifference(item, &scope))
                    c.fallback = "NUMBER";
                else if (plainDate(item, &scope))
                    c.fallback = "DATE";
                else if (item.size() == 2 && isWord(item[0], "SYS_GUID") && item[1].group && item[1].kids.empty())
                    c.fallback = "RAW(16)"; // a globally unique identifier of 16 bytes
                else
                    c.fallback = charExpressionType(item, scope);
                c.text = c.fallback.empty() && kind == Kind::Char;
            }
            out.push_back(std::move(c));
        }
        return out;
    }

private:
    static OracleColumnType textOfLength(int sqlt, size_t length)
    {
        OracleColumnType t;
        t.known = true;
        t.sqlt = sqlt;
        // CHAR holds 2000 characters, VARCHAR2 4000
        t.charLength = static_cast<int>(std::min<size_t>(length, sqlt == 96 ? 2000 : 4000));
        return t;
    }

    // The character type of an expression, by the result type each operator and function
    // documents, for the length a client sizes a column by: a text literal is a CHAR of its
    // length, a text column of its declared type; sqlt 0 stands for NULL; nullopt where the
    // operands do not tell (a number of no length told, a national or unsized type).
    std::optional<OracleColumnType> textType(const Seq& e, const Scope& scope, int depth)
    {
        if (e.empty() || depth > 8)
            return std::nullopt;
        if (e.size() == 1 && !e[0].group) {
            const Token& t = e[0].tok;
            if (t.kind == Tok::String && t.upper.empty() && !t.national)
                return t.value.empty() ? OracleColumnType{} : textOfLength(96, t.value.size()); // '' is NULL
            if (isWord(e[0], "NULL"))
                return OracleColumnType{};
        }
        if (e.size() == 1 && e[0].group && !isSubquery(e[0].kids))
            return textType(e[0].kids, scope, depth + 1);
        std::string qualifier, column;
        size_t end = 0;
        if (columnRef(e, 0, qualifier, column, end) && end == e.size()) {
            const std::optional<std::string> decl = declOf(&scope, qualifier, column);
            if (!decl)
                return std::nullopt;
            const OracleColumnType t = parseOracleDeclType(*decl);
            if (!t.known || (t.sqlt != 1 && t.sqlt != 96) || t.national || t.charLength <= 0)
                return std::nullopt;
            return t;
        }
        if (isWord(e[0], "CASE"))
            return caseTextType(e, scope, depth);
        if (e.size() == 2 && !e[0].group && e[0].tok.kind == Tok::Word && e[1].group)
            return callTextType(e[0].tok.upper, e[1].kids, scope, depth);
        // an analytic function, or an aggregate's KEEP, of those that give back one of their
        // values
        if (e.size() == 4 && !e[0].group && e[0].tok.kind == Tok::Word && e[1].group && e[3].group
            && (isWord(e[2], "OVER") || isWord(e[2], "KEEP")) && givesBackAValue(e[0].tok.upper))
            return callTextType(e[0].tok.upper, e[1].kids, scope, depth);
        return concatenationType(e, scope, depth);
    }

    // MIN, MAX and the value functions give back one of their values, their first argument's
    // (MIN and MAX take no other; LAG's and LEAD's default is converted to it)
    static bool givesBackAValue(const std::string& fn)
    {
        return fn == "MIN" || fn == "MAX" || fn == "LAG" || fn == "LEAD" || fn == "FIRST_VALUE" || fn == "LAST_VALUE"
            || fn == "NTH_VALUE";
    }
    static bool givesBackItsFirstArgument(const std::string& fn, size_t arguments)
    {
        return givesBackAValue(fn) && (arguments == 1 || (arguments > 1 && fn != "MIN" && fn != "MAX"));
    }

    // Results of one type group: the longest's length, CHAR when all are CHAR and `varchar`
    // does not make it a VARCHAR2; nullopt when one is not told or all are NULL.
    static std::optional<OracleColumnType> longestText(
        const std::vector<std::optional<OracleColumnType>>& results, bool varchar)
    {
        size_t length = 0;
        bool allChar = true, any = false, inCharacters = false;
        for (const std::optional<OracleColumnType>& r : results) {
            if (!r)
                return std::nullopt;
            if (r->sqlt == 0)
                continue;
            any = true;
            allChar = allChar && r->sqlt == 96;
            length = std::max(length, static_cast<size_t>(r->charLength));
            // a length in characters holds the longest of the others too
            inCharacters = inCharacters || r->charSemantics;
        }
        if (!any)
            return std::nullopt;
        OracleColumnType t = textOfLength(allChar && !varchar ? 96 : 1, length);
        t.charSemantics = inCharacters;
        return t;
    }

    // CASE ... END: of the type of its results (after THEN and ELSE), a nested CASE inside
    // its result.
    std::optional<OracleColumnType> caseTextType(const Seq& e, const Scope& scope, int depth)
    {
        std::vector<std::optional<OracleColumnType>> results;
        int nested = 0;
        size_t from = 0; // the start of the result being read, 0 outside one
        for (size_t k = 1; k < e.size(); ++k) {
            const bool end = isWord(e[k], "END");
            if (isWord(e[k], "CASE")) {
                ++nested;
                continue;
            }
            if (end && nested > 0) {
                --nested;
                continue;
            }
            if (nested > 0 || !(end || isWord(e[k], "WHEN") || isWord(e[k], "THEN") || isWord(e[k], "ELSE")))
                continue;
            if (from != 0)
                results.push_back(textType(
                    Seq(e.begin() + static_cast<long>(from), e.begin() + static_cast<long>(k)), scope, depth + 1));
            from = isWord(e[k], "THEN") || isWord(e[k], "ELSE") ? k + 1 : 0;
            if (end) // the CASE must be the whole expression
                return k + 1 == e.size() ? longestText(results, false) : std::nullopt;
        }
        return std::nullopt;
    }

    // The character functions whose result's length their arguments tell (SQL Language
    // Reference, each function's return type).
    std::optional<OracleColumnType> callTextType(
        const std::string& fn, const Seq& argsSeq, const Scope& scope, int depth)
    {
        if (fn == "CAST") {
            const std::optional<OracleColumnType> t = castType(argsSeq);
            if (!t || !t->known || (t->sqlt != 1 && t->sqlt != 96) || t->national || t->charLength <= 0)
                return std::nullopt;
            return t;
        }
        const std::vector<Seq> args = splitCommas(argsSeq);
        auto text = [&](size_t k) { return textType(args[k], scope, depth + 1); };
        // the type of the argument, or a VARCHAR2 of its length
        auto argument = [&](bool varchar) -> std::optional<OracleColumnType> {
            std::optional<OracleColumnType> t = text(0);
            if (!t || t->sqlt == 0)
                return std::nullopt;
            if (varchar)
                t->sqlt = 1;
            return t;
        };
        if (args.empty())
            return std::nullopt;
        if ((fn == "UPPER" || fn == "LOWER" || fn == "INITCAP") && args.size() == 1)
            return argument(false);
        if (givesBackItsFirstArgument(fn, args.size()))
            return argument(false);
        if (fn == "TRIM" && args.size() == 1)
            return argument(true);
        if (fn == "LTRIM" || fn == "RTRIM")
            return argument(true);
        // (a CHAR's substring is left to SQLite's type)
        if (fn == "SUBSTR") {
            const std::optional<OracleColumnType> t = argument(false);
            return t && t->sqlt == 1 ? t : std::nullopt;
        }
        // NVL and NVL2 give a VARCHAR2 when the argument they take their type from is
        // character data; COALESCE is the CASE it stands for; DECODE gives a VARCHAR2 when
        // its first result is CHAR or NULL
        if (fn == "NVL" && args.size() == 2) {
            const std::optional<OracleColumnType> first = text(0);
            return first && first->sqlt != 0 ? longestText({first, text(1)}, true) : std::nullopt;
        }
        if (fn == "NVL2" && args.size() == 3) {
            const std::optional<OracleColumnType> second = text(1);
            return second && second->sqlt != 0 ? longestText({second, text(2)}, true) : std::nullopt;
        }
        if (fn == "COALESCE") {
            std::vector<std::optional<OracleColumnType>> all;
            for (size_t k = 0; k < args.size(); ++k)
                all.push_back(text(k));
            return longestText(all, false);
        }
        if (fn == "DECODE" && args.size() >= 3) {
            std::vector<std::optional<OracleColumnType>> results;
            for (size_t k = 2; k < args.size(); k += 2)
                results.push_back(text(k));
            if (args.size() % 2 == 0)
                results.push_back(text(args.size() - 1));
            return longestText(results, true);
        }
        if (fn == "TO_CHAR" && args.size() <= 3) {
            // of character data a VARCHAR2 of its length; of a number without a model the
            // 40 characters its text takes at most, with a model what the model writes
            if (const std::optional<OracleColumnType> t = text(0); t && t->sqlt != 0 && args.size() == 1)
                return textOfLength(1, static_cast<size_t>(t->charLength));
            if (kindOf(args[0], &scope) != Kind::Number || bitsOf(args[0], 0, args[0].size(), &scope) != 0)
                return std::nullopt;
            if (args.size() == 1)
                return textOfLength(1, 40);
            const Seq& model = args[1];
            if (model.size() != 1 || model[0].group || model[0].tok.kind != Tok::String || !model[0].tok.upper.empty())
                return std::nullopt;
            const size_t width = numberModelWidth(model[0].tok.value);
            return width == 0 ? std::nullopt : std::optional<OracleColumnType>(textOfLength(1, width));
        }
        return std::nullopt;
    }

    // The longest text a number format model writes: each element's characters and, without
    // S, MI or PR, the place of the sign Oracle writes before the number (a blank for a
    // positive one). 0 for a model of other elements (a currency, roman numerals, TM), whose
    // texts are of the session's settings or of the value.
    static size_t numberModelWidth(const std::string& model)
    {
        size_t width = 0, digits = 0;
        bool sign = false;
        for (size_t i = 0; i < model.size();) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(model[i])));
            auto at = [&](std::string_view w) {
                if (model.size() - i < w.size())
                    return false;
                for (size_t k = 0; k < w.size(); ++k)
                    if (std::toupper(static_cast<unsigned char>(model[i + k])) != w[k])
                        return false;
                return true;
            };
            size_t len = 1, writes = 1;
            if (c == '9' || c == '0' || c == 'X')
                ++digits;
            else if (at("FM"))
                len = 2, writes = 0;
            else if (at("MI"))
                len = 2, sign = true;
            else if (at("PR"))
                len = 2, writes = 2, sign = true;
            else if (at("EEEE"))
                len = 4, writes = 4;
            else if (c == 'S')
                sign = true;
            else if (c == 'B' || c == 'V')
                writes = 0;
            else if (c != ',' && c != '.' && c != 'D' && c != 'G' && c != '$')
                return 0;
            width += writes;
            i += len;
        }
        return digits == 0 ? 0 : width + (sign ? 0 : 1);
    }

    // a || b || ... of character, NUMBER and DATE operands: as long as its operands' texts
    // together, a NUMBER or DATE by the longest text TO_CHAR gives it, CHAR when all are
    // CHAR (SQL Language Reference, Concatenation Operator), in characters when its text
    // columns are all declared in characters; nullopt otherwise
    std::optional<OracleColumnType> concatenationType(const Seq& item, const Scope& scope, int depth)
    {
        // the length in bytes, and in characters for a result whose text columns are all
        // declared in characters (which it then is too)
        size_t total = 0, characters = 0, from = 0;
        bool allChar = true, any = false, columns = false, inCharacters = true;
        auto add = [&](size_t bytes, size_t chars) {
            total += bytes;
            characters += chars;
        };
        for (size_t k = 0; k <= item.size(); ++k) {
            if (k < item.size() && !isOp(item[k], "||"))
                continue;
            if (k == from)
                return std::nullopt;
            const Seq operand(item.begin() + static_cast<long>(from), item.begin() + static_cast<long>(k));
            if (k == item.size() && !any)
                return std::nullopt; // no || at all
            const Token& first = operand[0].tok;
            if (operand.size() == 1 && !operand[0].group && first.kind == Tok::String && first.upper.empty()
                && !first.national) {
                const std::string& v = first.value; // a text literal is a CHAR
                add(v.size(), static_cast<size_t>(std::count_if(v.begin(), v.end(), [](char ch) {
                        return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
                    })));
            } else if (operand.size() == 1 && !operand[0].group && first.kind == Tok::Number) {
                // a number literal is its TO_CHAR text
                Decimal d;
                if (!decimalFromText(first.text, d))
                    return std::nullopt;
                const size_t width = decimalText(d).size();
                add(width, width);
                allChar = false;
            } else {
                std::string qualifier, column;
                size_t end = 0;
                std::optional<std::string> decl;
                if (columnRef(operand, 0, qualifier, column, end) && end == operand.size())
                    decl = declOf(&scope, qualifier, column);
                const OracleColumnType converted = decl ? parseOracleDeclType(*decl) : OracleColumnType{};
                if (const size_t width = convertedWidth(converted)) {
                    add(width, width);
                    allChar = false;
                } else {
                    const std::optional<OracleColumnType> t = textType(operand, scope, depth + 1);
                    if (!t || t->sqlt == 0)
                        return std::nullopt;
                    const size_t chars = static_cast<size_t>(t->charLength);
                    add(t->charSemantics ? static_cast<size_t>(t->size) : chars, chars);
                    columns = true;
                    inCharacters = inCharacters && t->charSemantics;
                    allChar = allChar && t->sqlt == 96;
                }
            }
            any = true;
            from = k + 1;
        }
        if (!any || total == 0)
            return std::nullopt;
        const bool chars = columns && inCharacters;
        OracleColumnType t = textOfLength(allChar ? 96 : 1, chars ? characters : total);
        t.charSemantics = chars;
        return t;
    }

    // The longest text a NUMBER or DATE operand of a concatenation becomes, 0 for another type
    // or where it is not known: TO_CHAR's text of a number is at most 40 characters, that of a
    // NUMBER(p,s) its sign, its digits and its decimal point; a DATE's text is in the
    // session's NLS_DATE_FORMAT.
    size_t convertedWidth(const OracleColumnType& t) const
    {
        if (!t.known)
            return 0;
        if (t.sqlt == 2 && t.typeName == "NUMBER") {
            if (t.precision == 0 || (t.precision == 38 && t.scale == 0))
                return 40;
            const long digits = t.precision, scale = t.scale;
            const long width = 1 + std::max(digits - scale, 0L) + (scale > 0 ? scale + 1 : 0);
            return static_cast<size_t>(std::min(width, 40L));
        }
        if (t.typeName == "DATE" && ctx_.dateFormat)
            return ora::longestDateText(ctx_.dateFormat());
        return 0;
    }

    const std::vector<std::pair<std::string, std::string>>& columnsOf(const std::string& schema, const std::string& name)
    {
        const std::string key = schema + "." + name;
        auto it = tables_.find(key);
        if (it == tables_.end())
            it = tables_.emplace(key, ctx_.tableColumns ? ctx_.tableColumns(schema, name)
                                                        : std::vector<std::pair<std::string, std::string>>{}).first;
        return it->second;
    }

    // UPDATE t [AS] a ..., DELETE FROM t [AS] a ...: the target's columns.
    bool dmlTarget(const Seq& s, Scope& scope)
    {
        size_t i = 0;
        if (isWordAt(s, 0, "UPDATE"))
            i = 1;
        else if (isWordAt(s, 0, "DELETE"))
            i = isWordAt(s, 1, "FROM") ? 2 : 1;
        else
            return false;
        return tableItem(s, i, scope);
    }

    // The names of a subquery's columns (types not told): an item's alias, or its column's
    // name; false when an item is named otherwise (an expression, "*"), whose name is not known
    // here.
    static bool subqueryColumns(const Seq& q, std::vector<std::pair<std::string, std::string>>& out)
    {
        if (q.size() == 1 && q[0].group)
            return subqueryColumns(q[0].kids, out);
        size_t begin = 0, end = 0;
        if (!selectListBounds(q, begin, end) || begin >= end)
            return false;
        for (size_t from = begin; from <= end;) {
            size_t to = from;
            while (to < end && !isOp(q[to], ","))
                ++to;
            std::string name;
            if (!itemName(q, from, to, name))
                return false;
            out.emplace_back(name, std::string());
            from = to + 1;
        }
        return true;
    }

    // The name of the select-list item q[from, to): its alias, or the column it is.
    static bool itemName(const Seq& q, size_t from, size_t to, std::string& name)
    {
        std::string qualifier;
        size_t colEnd = 0;
        if (to - from >= 2 && isName(q[to - 1]) && !isReserved(q[to - 1]) && !isOp(q[to - 2], ".")) {
            name = nameOf(q[to - 1]);
            return true;
        }
        return columnRef(q, from, qualifier, name, colEnd) && colEnd == to;
    }

    // A value stored into a column of another type group converts as Oracle converts it
    // implicitly: a number into a character column becomes the text TO_CHAR gives it ('.5',
    // not SQLite's '0.5'; 1000 for 1e3), and character data or a bind into a NUMBER column
    // the number TO_NUMBER reads with the session's decimal character (SQLite's column
    // affinity would read '1.5' whatever the setting). INSERT ... VALUES, INSERT ... SELECT
    // and UPDATE ... SET column = value, where the value's type is told by its text.
    void numbersIntoCharacterColumns(Seq& s)
    {
        auto convertIn = [&](Seq& value, const std::string& decl, const Scope* sc) {
            const Kind target = kindOfDecl(decl);
            if (target == Kind::Char && kindOf(value, sc) == Kind::Number)
                value = wrapped("to_char", std::move(value));
            else if (target == Kind::Number && parseOracleDeclType(decl).sqlt == 2
                     && (loneBind(value) || kindOf(value, sc) == Kind::Char))
                value = wrapped("ora_as_number", std::move(value));
        };
        auto convert = [&](Seq& value, const std::string& decl) { convertIn(value, decl, nullptr); };
        std::string schema, name;
        if (isWordAt(s, 0, "INSERT") && isWordAt(s, 1, "INTO")) {
            size_t i = 2;
            if (!qualifiedName(s, i, schema, name))
                return;
            if (i < s.size() && isName(s[i]) && !isReserved(s[i]))
                ++i; // the alias
            const auto columns = columnsOf(schema, name);
            std::vector<std::string> decls;
            if (i < s.size() && s[i].group) {
                for (const Seq& c : splitCommas(s[i].kids)) {
                    std::string q, col;
                    size_t end = 0;
                    if (!columnRef(c, 0, q, col, end) || end != c.size())
                        return;
                    std::string decl;
                    for (const auto& [n, d] : columns)
                        if (n == col)
                            decl = d;
                    decls.push_back(decl);
                }
                ++i;
            } else {
                for (const auto& col : columns)
                    decls.push_back(col.second);
            }
            if (isWordAt(s, i, "SELECT")) {
                // INSERT ... SELECT of one query block: its items meet the columns
                size_t blockEnd = i + 1;
                while (blockEnd < s.size() && !isWord(s[blockEnd], "SELECT") && !isCompoundOp(s[blockEnd]))
                    ++blockEnd;
                if (blockEnd != s.size())
                    return;
                Scope scope;
                buildScope(s, i, blockEnd, scope);
                const Items items = selectItems(s, i, blockEnd);
                if (items.star || items.exprs.size() != decls.size())
                    return;
                for (size_t k = items.exprs.size(); k-- > 0;) {
                    const auto [b, e] = items.exprs[k];
                    Seq value(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
                    const size_t size = value.size();
                    convertIn(value, decls[k], &scope);
                    if (value.size() != size)
                        splice(s, b, e, std::move(value));
                }
                return;
            }
            if (!isWordAt(s, i, "VALUES") || i + 1 >= s.size() || !s[i + 1].group)
                return;
            std::vector<Seq> values = splitCommas(s[i + 1].kids);
            if (values.size() != decls.size())
                return;
            for (size_t k = 0; k < values.size(); ++k)
                convert(values[k], decls[k]);
            s[i + 1].kids = joinCommas(values);
            return;
        }
        size_t i = 1;
        if (!qualifiedName(s, i, schema, name))
            return;
        const auto columns = columnsOf(schema, name);
        while (i < s.size() && !isWord(s[i], "SET"))
            ++i;
        // the assignments, up to WHERE or RETURNING: column = value at this level
        auto endOf = [&s](size_t at) {
            while (at < s.size() && !isOp(s[at], ",") && !isWord(s[at], "WHERE") && !isWord(s[at], "RETURNING")
                   && !isWord(s[at], "RETURN"))
                ++at;
            return at;
        };
        for (size_t from = i + 1; from < s.size();) {
            size_t to = endOf(from);
            std::string q, col;
            size_t end = 0;
            if (columnRef(s, from, q, col, end) && isOpAt(s, end, "=") && end + 1 < to)
                for (const auto& [n, d] : columns)
                    if (n == col) {
                        Seq value(s.begin() + static_cast<long>(end + 1), s.begin() + static_cast<long>(to));
                        convert(value, d);
                        to = splice(s, end + 1, to, std::move(value));
                        break;
                    }
            if (to >= s.size() || !isOp(s[to], ","))
                return;
            from = to + 1;
        }
    }

    // The types of a subquery's columns, as a table's columns have theirs: a column selected as
    // itself keeps its declared type, an expression the NUMBER or DATE its operands give.
    void derivedTypes(const Seq& q, std::vector<std::pair<std::string, std::string>>& columns)
    {
        if (derivedDepth_ >= 8)
            return;
        ++derivedDepth_;
        std::vector<QueryColumn> typed;
        try {
            typed = columnDecls(q, false);
        } catch (const Failure&) {
            typed.clear(); // the subquery's own pass reports its faults
        }
        --derivedDepth_;
        if (typed.size() != columns.size())
            return;
        for (size_t k = 0; k < columns.size(); ++k)
            columns[k].second = !typed[k].decl.empty() ? typed[k].decl
                                : typed[k].text     ? std::string("VARCHAR2(4000)")
                                                    : typed[k].fallback;
    }

    // The columns of a query whose select list holds `*` or `item.*` (`select * from t`,
    // `select e.*, rownum rn from emp e`): those of its FROM items, in order, with their types.
    // False for a set operation, joins by USING or NATURAL JOIN (whose
    // `*` lists the joined columns first), and an item whose columns are not known.
    bool starColumns(const Seq& q, std::vector<std::pair<std::string, std::string>>& out)
    {
        if (q.size() == 1 && q[0].group)
            return starColumns(q[0].kids, out);
        out.clear();
        size_t begin = 0, end = 0;
        if (q.empty() || !isWord(q[0], "SELECT") || !selectListBounds(q, begin, end) || begin >= end
            || derivedDepth_ >= 8)
            return false;
        bool star = false;
        for (size_t k = begin; k < end && !star; ++k)
            star = isOp(q[k], "*") && (k == begin || isOp(q[k - 1], ",") || isOp(q[k - 1], "."));
        if (!star)
            return false; // (before the FROM items are looked up in the catalogue)
        for (const Node& n : q)
            if (isCompoundOp(n))
                return false;
        Scope scope;
        ++derivedDepth_;
        buildScope(q, end, q.size(), scope);
        --derivedDepth_;
        if (scope.items.empty() || scope.nameJoins > 0)
            return false;
        for (size_t from = begin; from <= end;) {
            size_t to = from;
            while (to < end && !isOp(q[to], ","))
                ++to;
            const bool all = to - from == 1 && isOp(q[from], "*");
            const bool ofOne = to - from == 3 && isName(q[from]) && isOp(q[from + 1], ".") && isOp(q[from + 2], "*");
            if (!all && !ofOne) {
                // another item (`rownum rn` beside `e.*`), of a type not judged here
                std::string name;
                if (!itemName(q, from, to, name))
                    return false;
                out.emplace_back(name, std::string());
                from = to + 1;
                continue;
            }
            for (const ScopeItem& item : scope.items) {
                if (ofOne && !sameName(item.alias, nameOf(q[from])))
                    continue;
                if (!item.known)
                    return false;
                out.insert(out.end(), item.columns.begin(), item.columns.end());
            }
            from = to + 1;
        }
        return !out.empty();
    }

    // WITH name [(columns)] AS (query), ...: the names a query of the statement may select from.
    void withClause(const Seq& s)
    {
        size_t i = 1;
        while (i + 2 < s.size() && isName(s[i])) {
            const std::string name = nameOf(s[i++]);
            std::vector<std::string> listed;
            if (s[i].group && !isSubquery(s[i].kids)) {
                for (const Seq& c : splitCommas(s[i].kids))
                    listed.push_back(c.size() == 1 && isName(c[0]) ? nameOf(c[0]) : std::string());
                ++i;
            }
            if (!isWordAt(s, i, "AS") || i + 1 >= s.size() || !s[i + 1].group || !isSubquery(s[i + 1].kids))
                return;
            const Seq& body = s[i + 1].kids;
            i += 2;
            std::vector<std::pair<std::string, std::string>> columns;
            if (!listed.empty()) {
                for (const std::string& c : listed)
                    columns.emplace_back(c, std::string());
            } else if (!subqueryColumns(body, columns) && !starColumns(body, columns)) {
                columns.clear();
            }
            bool named = !columns.empty();
            for (const auto& c : columns)
                named = named && !c.first.empty();
            if (named && !isWord(body[0], "WITH")) {
                derivedTypes(body, columns);
                withQueries_[name] = std::move(columns);
            }
            // SEARCH and CYCLE clauses of a recursive query, up to the next name
            while (i < s.size() && !isOp(s[i], ",") && !isWord(s[i], "SELECT"))
                ++i;
            if (i >= s.size() || !isOp(s[i], ","))
                return;
            ++i;
        }
    }

    // [schema.]table [AS] [alias] or (subquery) [alias] at s[i]; false for anything else.
    bool tableItem(const Seq& s, size_t& i, Scope& scope)
    {
        ScopeItem item;
        if (i < s.size() && s[i].group) {
            item.known = subqueryColumns(s[i].kids, item.columns) || starColumns(s[i].kids, item.columns);
            if (item.known)
                derivedTypes(s[i].kids, item.columns);
            ++i;
        } else {
            std::string schema, name;
            if (!qualifiedName(s, i, schema, name))
                return false;
            if (i < s.size() && s[i].group) {
                ++i; // TABLE(...) and other calls: columns not known
            } else {
                item.alias = name;
                const auto with = schema.empty() ? withQueries_.find(name) : withQueries_.end();
                if (with != withQueries_.end()) {
                    item.known = true;
                    item.columns = with->second;
                } else if (name == "DUAL" && schema.empty()) {
                    item.known = true;
                    item.columns.emplace_back("DUMMY", "VARCHAR2(1)");
                } else {
                    item.columns = columnsOf(schema, name);
                    item.known = !item.columns.empty();
                    item.schema = schema;
                    item.table = name;
                }
            }
        }
        if (isWordAt(s, i, "AS"))
            ++i;
        if (i < s.size() && isName(s[i]) && !isReserved(s[i]) && !joinWord(s[i]) && !endsFromClause(s[i]))
            item.alias = nameOf(s[i++]);
        scope.items.push_back(std::move(item));
        return true;
    }

    void buildScope(const Seq& s, size_t b, size_t e, Scope& scope)
    {
        size_t i = b;
        while (i < e && !isWord(s[i], "FROM"))
            ++i;
        if (i >= e)
            return;
        ++i;
        bool expectItem = true, natural = false, cross = false;
        // joins that need their ON or USING, the conditions seen, and where the first join
        // without one is
        size_t conditioned = 0, conditions = 0;
        int joinAt = -1;
        while (i < e && !endsFromClause(s[i])) {
            if (expectItem) {
                const size_t before = i;
                if (!tableItem(s, i, scope)) {
                    scope.items.push_back(ScopeItem{});
                    i = before + 1;
                }
                if (natural) {
                    naturalJoinColumns(scope);
                    ++scope.nameJoins;
                }
                expectItem = natural = cross = false;
                continue;
            }
            if (isWord(s[i], "JOIN") && !natural && !cross && ++conditioned > conditions && joinAt < 0)
                joinAt = s[i].tok.offset;
            if (isWord(s[i], "ON") || isWord(s[i], "USING"))
                ++conditions;
            if (isOp(s[i], ",") || isWord(s[i], "JOIN") || isWord(s[i], "APPLY")) {
                expectItem = true;
            } else if (isWord(s[i], "NATURAL")) {
                natural = true;
            } else if (isWord(s[i], "CROSS")) {
                cross = true;
            } else if (isWord(s[i], "USING") && i + 1 < e && s[i + 1].group) {
                for (const Node& n : s[i + 1].kids)
                    if (isName(n) && scope.usingColumns.insert(nameOf(n)).second)
                        scope.joinColumns.push_back(nameOf(n));
                scope.usingEnds.push_back(scope.joinColumns.size());
                ++scope.nameJoins;
                ++i;
            } else if (isWord(s[i], "LATERAL")) {
                scope.items.push_back(ScopeItem{});
            }
            ++i;
        }
        // an inner or outer join without its condition (ORA-00905), a NATURAL or CROSS join
        // with one (ORA-00933)
        if (conditions < conditioned)
            throw Failure{905, joinAt};
        if (conditions > conditioned)
            throw Failure{933, i < s.size() ? s[i].tok.offset : 0};
    }

    // The columns the item just joined by NATURAL JOIN has in common with the items before it.
    static void naturalJoinColumns(Scope& scope)
    {
        const ScopeItem& right = scope.items.back();
        for (size_t k = 0; right.known && k + 1 < scope.items.size(); ++k)
            for (const auto& [column, decl] : scope.items[k].columns)
                for (const auto& [other, otherDecl] : right.columns)
                    if (sameName(column, other)) {
                        scope.naturalColumns.push_back(other);
                        scope.joinColumns.push_back(other);
                    }
    }

    // The declared type of a column as the scopes see it; "" when they cannot tell.
    std::optional<std::string> declOf(const Scope* sc, const std::string& qualifier, const std::string& name) const
    {
        for (; sc; sc = sc->outer) {
            bool allKnown = true, aliasSeen = false;
            for (const ScopeItem& item : sc->items) {
                if (!qualifier.empty() && item.alias != qualifier) {
                    allKnown = allKnown && !item.alias.empty();
                    continue;
                }
                aliasSeen = true;
                if (!item.known) {
                    allKnown = false;
                    continue;
                }
                for (const auto& [column, decl] : item.columns)
                    if (sameName(column, name))
                        return decl;
            }
            if (aliasSeen || !allKnown)
                return std::nullopt;
        }
        return std::nullopt;
    }

    Tri isColumn(const Scope* sc, const std::string& name) const
    {
        for (; sc; sc = sc->outer)
            for (const ScopeItem& item : sc->items) {
                if (!item.known)
                    return Tri::Unknown;
                for (const auto& c : item.columns)
                    if (sameName(c.first, name))
                        return Tri::Yes;
            }
        return Tri::No;
    }

    Kind columnKind(const Scope* sc, const std::string& qualifier, const std::string& name) const
    {
        const std::optional<std::string> decl = declOf(sc, qualifier, name);
        return decl ? kindOfDecl(*decl) : Kind::Unknown;
    }

    struct Column {
        Kind kind = Kind::Unknown;
        const char* converter = nullptr;
        bool blankPadded = false; // CHAR, NCHAR
        int length = 0;           // a character type's declared length
    };
    Column column(const Scope* sc, const std::string& qualifier, const std::string& name) const
    {
        const std::optional<std::string> decl = declOf(sc, qualifier, name);
        if (!decl || decl->empty())
            return {};
        const OracleColumnType t = parseOracleDeclType(*decl);
        return {kindOfType(t), converterOf(t), t.known && t.sqlt == 96, t.charLength};
    }

    // The type of an expression whose text tells it: a literal, a column, a call of a function
    // of a known result type.
    Kind kindOf(const Seq& s, size_t b, size_t e, const Scope* sc) const
    {
        // the few shapes judged are short: a longer expression is not looked at, nor copied
        if (e - b > 4)
            return Kind::Unknown;
        return kindOf(Seq(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e)), sc);
    }
    Kind kindOf(const Seq& e, const Scope* sc) const
    {
        if (e.size() == 1 && e[0].group)
            return kindOf(e[0].kids, sc);
        if (e.size() == 1 && !e[0].group) {
            if (e[0].tok.kind == Tok::String)
                return Kind::Char;
            if (e[0].tok.kind == Tok::Number)
                return Kind::Number;
            if (isWord(e[0], "NULL"))
                return Kind::Null;
            if (isWord(e[0], "SYSDATE") || isWord(e[0], "SYSTIMESTAMP") || isWord(e[0], "CURRENT_DATE"))
                return Kind::Date;
            if (isWord(e[0], "LEVEL") || isWord(e[0], "ROWNUM") || isWord(e[0], "CONNECT_BY_ISLEAF")
                || isWord(e[0], "CONNECT_BY_ISCYCLE"))
                return Kind::Number;
        }
        // CONNECT_BY_ROOT gives back its operand's value; an analytic function, or an aggregate
        // of KEEP, is of the type of the function
        if (e.size() >= 2 && isWord(e[0], "CONNECT_BY_ROOT"))
            return kindOf(Seq(e.begin() + 1, e.end()), sc);
        if ((e.size() == 4 || e.size() == 6) && e[1].group && (isWord(e[2], "OVER") || isWord(e[2], "KEEP"))
            && e[3].group && (e.size() == 4 || (isWord(e[2], "KEEP") && isWord(e[4], "OVER") && e[5].group)))
            return kindOf(Seq(e.begin(), e.begin() + 2), sc);
        if (e.size() == 2 && (isWord(e[0], "DATE") || isWord(e[0], "TIMESTAMP")) && e[1].tok.kind == Tok::String)
            return Kind::Date;
        if (e.size() == 2 && isOp(e[0], "-") && !e[1].group && e[1].tok.kind == Tok::Number)
            return Kind::Number;
        std::string q, name;
        size_t end = 0;
        if (columnRef(e, 0, q, name, end) && end == e.size())
            return columnKind(sc, q, name);
        if (e.size() >= 3 && e.size() <= 7)
            if (const Kind k = operatorKind(e, sc); k != Kind::Unknown)
                return k;
        if (e.size() == 2 && !e[0].group && e[0].tok.kind == Tok::Word && e[1].group) {
            const std::string& f = e[0].tok.upper;
            // TRUNC and ROUND of a date are dates, of a number numbers
            if (f == "TRUNC" || f == "ROUND") {
                const std::vector<Seq> args = splitCommas(e[1].kids);
                const Kind first = args.empty() ? Kind::Unknown : kindOf(args[0], sc);
                return first == Kind::Date || first == Kind::Number ? first : Kind::Unknown;
            }
            // MIN, MAX and the value functions give back one of their values
            if (givesBackAValue(f)) {
                const std::vector<Seq> args = splitCommas(e[1].kids);
                return givesBackItsFirstArgument(f, args.size()) ? kindOf(args[0], sc) : Kind::Unknown;
            }
            // NVL and COALESCE give the type of their first argument (the others are converted
            // to it), when it is a character value or a date
            if (f == "NVL" || f == "COALESCE") {
                const std::vector<Seq> args = splitCommas(e[1].kids);
                const Kind first = args.empty() ? Kind::Unknown : kindOf(args[0], sc);
                return first == Kind::Date || first == Kind::Char ? first : Kind::Unknown;
            }
            return functionResultGroup(f);
        }
        return Kind::Unknown;
    }

    // The result of the last operator of a short expression outside parentheses, by
    // Oracle's rules of datetime arithmetic: DATE - DATE is a number of days, a DATE plus or
    // minus a number a DATE, other arithmetic a number, || text.
    Kind operatorKind(const Seq& e, const Scope* sc) const
    {
        size_t at = 0;
        for (size_t k = 1; k + 1 < e.size(); ++k)
            if (!e[k].group && e[k].tok.kind == Tok::Op
                && (isOp(e[k], "+") || isOp(e[k], "-") || isOp(e[k], "*") || isOp(e[k], "/") || isOp(e[k], "||"))
                && !(e[k - 1].group ? false : e[k - 1].tok.kind == Tok::Op))
                at = k;
        if (at == 0)
            return Kind::Unknown;
        if (isOp(e[at], "||"))
            return Kind::Char;
        const Kind l = kindOf(Seq(e.begin(), e.begin() + static_cast<long>(at)), sc);
        const Kind r = kindOf(Seq(e.begin() + static_cast<long>(at) + 1, e.end()), sc);
        if (isOp(e[at], "+") || isOp(e[at], "-")) {
            if (l == Kind::Date && r == Kind::Date) // of timestamps an interval
                return isOp(e[at], "-") && plainDate(Seq(e.begin(), e.begin() + static_cast<long>(at)), sc)
                               && plainDate(Seq(e.begin() + static_cast<long>(at) + 1, e.end()), sc)
                           ? Kind::Number
                           : Kind::Unknown;
            if ((l == Kind::Date && r == Kind::Number) || (isOp(e[at], "+") && l == Kind::Number && r == Kind::Date))
                return Kind::Date;
        }
        return l == Kind::Number && r == Kind::Number ? Kind::Number : Kind::Unknown;
    }

    // A CASE is of the type of its first result that is not NULL: a DATE when its results
    // are DATEs or NULL.
    bool caseOfDates(const Seq& e, const Scope* sc) const
    {
        bool date = false;
        int depth = 0;
        size_t from = 0;
        for (size_t k = 1; k < e.size(); ++k) {
            const bool ends = depth == 0 && (isWord(e[k], "WHEN") || isWord(e[k], "ELSE") || isWord(e[k], "END"));
            if (ends && from > 0) {
                const Seq result(e.begin() + static_cast<long>(from), e.begin() + static_cast<long>(k));
                if (!(result.size() == 1 && isWord(result[0], "NULL"))) {
                    if (!plainDate(result, sc))
                        return false;
                    date = true;
                }
                from = 0;
            }
            if (isWord(e[k], "CASE"))
                ++depth;
            else if (isWord(e[k], "END") && depth > 0)
                --depth;
            else if (depth == 0 && (isWord(e[k], "THEN") || isWord(e[k], "ELSE")))
                from = k + 1;
        }
        return date;
    }

    // A DATE, not a TIMESTAMP: a DATE column, SYSDATE, a DATE literal, a function of dates.
    bool plainDate(const Seq& e, const Scope* sc) const
    {
        if (e.size() == 1 && e[0].group)
            return plainDate(e[0].kids, sc);
        if (e.size() == 1 && (isWord(e[0], "SYSDATE") || isWord(e[0], "CURRENT_DATE")))
            return true;
        if (e.size() == 2 && isWord(e[0], "DATE"))
            return true;
        if (e.size() > 2 && isWord(e[0], "CASE") && isWord(e.back(), "END"))
            return caseOfDates(e, sc);
        // NVL2(x, a, b) returns a or b converted to a's type: a DATE of a DATE, or of NULL and a DATE
        if (e.size() == 2 && isWord(e[0], "NVL2") && e[1].group) {
            const std::vector<Seq> args = splitCommas(e[1].kids);
            const bool nullFirst = args.size() == 3 && args[1].size() == 1 && isWord(args[1][0], "NULL");
            return args.size() == 3 && (plainDate(args[1], sc) || (nullFirst && plainDate(args[2], sc)));
        }
        if (e.size() == 2 && e[1].group)
            for (const char* f : {"TO_DATE", "ADD_MONTHS", "LAST_DAY", "NEXT_DAY", "TRUNC", "ROUND"})
                if (isWord(e[0], f))
                    return true;
        // an analytic MIN or MAX is the DATE of its aggregate, LAG and the other value functions
        // the DATE of the row they take it from
        if (e.size() == 4 && e[1].group && isWord(e[2], "OVER") && e[3].group)
            return plainDate(Seq(e.begin(), e.begin() + 2), sc);
        // MIN, MAX and the functions that give back one of their arguments: a DATE of a DATE
        if (e.size() == 2 && e[1].group)
            for (const char* f : {"MIN", "MAX", "NVL", "COALESCE", "GREATEST", "LEAST", "LAG", "LEAD", "FIRST_VALUE",
                                  "LAST_VALUE", "NTH_VALUE"})
                if (isWord(e[0], f)) {
                    const std::vector<Seq> args = splitCommas(e[1].kids);
                    return !args.empty() && plainDate(args[0], sc);
                }
        // DATE + number, DATE - number, number + DATE: a DATE (the last operator binds loosest)
        for (size_t k = e.empty() ? 0 : e.size() - 1; k > 0; --k) {
            if (e[k].group || !(isOp(e[k], "+") || isOp(e[k], "-")))
                continue;
            const Seq left(e.begin(), e.begin() + static_cast<long>(k)), right(e.begin() + static_cast<long>(k) + 1, e.end());
            if (left.empty() || right.empty() || (!left.back().group && left.back().tok.kind == Tok::Op))
                continue; // a sign, not an operator
            if (plainDate(left, sc) && kindOf(right, sc) == Kind::Number)
                return true;
            return isOp(e[k], "+") && kindOf(left, sc) == Kind::Number && plainDate(right, sc);
        }
        std::string q, name;
        size_t end = 0;
        if (columnRef(e, 0, q, name, end) && end == e.size()) {
            const std::optional<std::string> decl = declOf(sc, q, name);
            return decl && !decl->empty() && parseOracleDeclType(*decl).sqlt == 12;
        }
        return false;
    }

    // A column selected as itself whose table declares it NOT NULL (CREATE TABLE ... AS copies
    // that constraint, not those a key implies).
    bool explicitNotNull(const Scope& sc, const std::string& qualifier, const std::string& name) const
    {
        if (!ctx_.notNullColumns)
            return false;
        for (const ScopeItem& item : sc.items) {
            if (!qualifier.empty() && item.alias != qualifier)
                continue;
            bool has = false;
            for (const auto& [column, decl] : item.columns)
                has = has || sameName(column, name);
            if (!has)
                continue;
            if (item.table.empty())
                return false;
            for (const std::string& c : ctx_.notNullColumns(item.schema, item.table))
                if (sameName(c, name))
                    return true;
            return false;
        }
        return false;
    }

    // DATE - DATE: the number of days between them
    bool dateDifference(const Seq& e, const Scope* sc) const
    {
        if (e.size() == 1 && e[0].group)
            return dateDifference(e[0].kids, sc);
        for (size_t k = e.empty() ? 0 : e.size() - 1; k > 0; --k) {
            if (e[k].group || !(isOp(e[k], "+") || isOp(e[k], "-")))
                continue;
            const Seq left(e.begin(), e.begin() + static_cast<long>(k)), right(e.begin() + static_cast<long>(k) + 1, e.end());
            if (left.empty() || right.empty() || (!left.back().group && left.back().tok.kind == Tok::Op))
                continue;
            return isOp(e[k], "-") && plainDate(left, sc) && plainDate(right, sc);
        }
        return false;
    }

    static bool conflict(Kind a, Kind b)
    {
        auto real = [](Kind k) { return k == Kind::Char || k == Kind::Number || k == Kind::Date; };
        return real(a) && real(b) && a != b;
    }

    // ---- checks of query blocks -----------------------------------------------------------

    struct Items {
        std::vector<std::pair<size_t, size_t>> exprs; // where in the block's level, without their aliases
        std::vector<std::string> aliases;
        bool star = false;
        bool distinct = false;
    };

    static Items selectItems(const Seq& s, size_t b, size_t e)
    {
        Items out;
        size_t i = b + 1;
        while (i < e && (isWord(s[i], "DISTINCT") || isWord(s[i], "UNIQUE") || isWord(s[i], "ALL"))) {
            out.distinct = out.distinct || !isWord(s[i], "ALL");
            ++i;
        }
        size_t end = i;
        while (end < e && !isWord(s[end], "FROM") && !isWord(s[end], "INTO"))
            ++end;
        for (size_t from = i; from <= end && i < end;) {
            size_t to = from;
            while (to < end && !isOp(s[to], ","))
                ++to;
            size_t last = to;
            if (last > from && isOp(s[last - 1], "*"))
                out.star = true;
            std::string alias;
            if (last - from >= 2 && isName(s[last - 1]) && !isReserved(s[last - 1]) && !isOp(s[last - 2], ".")) {
                alias = nameOf(s[--last]);
                if (isWord(s[last - 1], "AS"))
                    --last;
            }
            out.exprs.emplace_back(from, last);
            out.aliases.push_back(std::move(alias));
            from = to + 1;
        }
        return out;
    }

    // The text of an expression for comparing it with another, a lone column without its qualifier.
    static std::string exprKey(const Seq& s, size_t b, size_t e)
    {
        std::string q, name;
        size_t end = 0;
        if (columnRef(s, b, q, name, end) && end == e)
            return name;
        std::string out;
        for (size_t k = b; k < e; ++k) {
            const Node& n = s[k];
            out += (n.group ? "(" + exprKey(n.kids, 0, n.kids.size()) + ")" : n.tok.kind == Tok::Word ? n.tok.upper : n.tok.text) + " ";
        }
        return out;
    }
    static std::string exprKey(const Seq& e) { return exprKey(e, 0, e.size()); }

    // The items of a clause (GROUP BY, ORDER BY) of the block from `at` (after BY) to the next clause.
    static std::vector<Seq> clauseItems(const Seq& s, size_t at, size_t e)
    {
        size_t end = at;
        while (end < e && !(isWord(s[end], "HAVING") || isWord(s[end], "ORDER") || isCompoundOp(s[end])
                            || isWord(s[end], "FETCH") || isWord(s[end], "OFFSET") || isWord(s[end], "FOR")
                            || isWord(s[end], "LIMIT") || isWord(s[end], "GROUP")))
            ++end;
        return splitCommas(Seq(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(end)));
    }

    static size_t findClause(const Seq& s, size_t b, size_t e, const char* first)
    {
        for (size_t i = b; i + 1 < e; ++i)
            if (isWord(s[i], first) && isWord(s[i + 1], "BY"))
                return i + 2;
        return e;
    }

    [[noreturn]] static void invalidName(const Node& n)
    {
        throw Failure{904, n.tok.offset, "\"" + nameOf(n) + "\": invalid identifier"};
    }

    // A select-list alias used where Oracle takes only columns (GROUP BY, an ORDER BY expression).
    void aliasesAsColumns(const Seq& e, const Items& items, const Seq& list, const Scope* sc, bool skipLone) const
    {
        if (skipLone && e.size() == 1 && isName(e[0]))
            return;
        for (size_t i = 0; i < e.size(); ++i) {
            if (e[i].group) {
                if (!isSubquery(e[i].kids))
                    aliasesAsColumns(e[i].kids, items, list, sc, false);
                continue;
            }
            std::string q, name;
            size_t end = 0;
            if (!columnRef(e, i, q, name, end) || !q.empty())
                continue;
            for (size_t k = 0; k < items.aliases.size(); ++k)
                if (items.aliases[k] == name && exprKey(list, items.exprs[k].first, items.exprs[k].second) != name
                    && isColumn(sc, name) == Tri::No)
                    invalidName(e[i]);
        }
    }

    // The length of a CHAR select-list item (a CHAR column, a text literal); -1 for another.
    int charLength(const Seq& s, size_t b, size_t e, const Scope* sc) const
    {
        if (e == b + 1 && !s[b].group && s[b].tok.kind == Tok::String)
            return static_cast<int>(s[b].tok.value.size());
        std::string q, name;
        size_t end = 0;
        if (!columnRef(s, b, q, name, end) || end != e)
            return -1;
        const std::optional<std::string> decl = declOf(sc, q, name);
        if (!decl || decl->empty())
            return -1;
        const OracleColumnType t = parseOracleDeclType(*decl);
        return t.known && t.sqlt == 96 && !t.national ? (t.charLength > 0 ? t.charLength : t.size) : -1;
    }

    // A set operation over CHAR values of different lengths gives VARCHAR2 of the longest:
    // the first block's items become CASTs to it (keeping their names), which the describe reads.
    static void widenCharItems(Seq& s, size_t b, const std::map<size_t, int>& widened)
    {
        const Items items = selectItems(s, b, s.size());
        for (auto it = widened.rbegin(); it != widened.rend(); ++it) {
            if (it->first >= items.exprs.size())
                continue;
            const auto [fb, fe] = items.exprs[it->first];
            std::string q, name;
            size_t end = 0;
            const bool lone = columnRef(s, fb, q, name, end) && end == fe;
            if (items.aliases[it->first].empty() && !lone)
                continue;
            Seq inner(s.begin() + static_cast<long>(fb), s.begin() + static_cast<long>(fe));
            inner.push_back(word("AS"));
            inner.push_back(word("VARCHAR2"));
            inner.push_back(group({num(std::to_string(it->second))}));
            // SQLite takes a compound's collation from a later branch where the first has
            // none: the CHAR columns there would make UNION and a comparison blank-padded
            Seq with = {word("CAST"), group(std::move(inner)), word("COLLATE"), word("BINARY")};
            if (items.aliases[it->first].empty()) {
                with.push_back(word("AS"));
                with.push_back(s[end - 1]);
            }
            splice(s, fb, fe, std::move(with));
        }
    }

    void blockChecks(const Seq& s, const std::vector<std::pair<size_t, size_t>>& blocks, const std::vector<Scope>& scopes,
                     std::map<size_t, int>& widened)
    {
        // the select lists are read only where a check needs them
        const auto [lb, le] = blocks.back();
        const size_t order = findClause(s, lb, le, "ORDER");
        std::vector<size_t> groups;
        bool lists = blocks.size() > 1 || order < le;
        for (const auto& [b, e] : blocks) {
            groups.push_back(findClause(s, b, e, "GROUP"));
            lists = lists || groups.back() < e;
        }
        std::vector<Items> items;
        for (const auto& [b, e] : blocks)
            items.push_back(lists ? selectItems(s, b, e) : Items{});
        std::map<size_t, std::pair<int, int>> lengths; // the shortest and longest CHAR of each column
        for (size_t k = 0; k < blocks.size(); ++k) {
            const auto [b, e] = blocks[k];
            const Scope* sc = &scopes[k];
            usingQualifiers(s, b, e, *sc);
            outerJoinsUnderOr(s, b, e);
            // set operations over items whose types conflict
            if (k > 0 && !items[0].star && !items[k].star && items[0].exprs.size() == items[k].exprs.size())
                for (size_t c = 0; c < items[k].exprs.size(); ++c) {
                    const auto [fb, fe] = items[0].exprs[c];
                    const auto [kb, ke] = items[k].exprs[c];
                    if (conflict(kindOf(s, fb, fe, &scopes[0]), kindOf(s, kb, ke, sc)))
                        throw Failure{1790, kb < ke ? s[kb].tok.offset : 0};
                    // CHAR of different lengths: VARCHAR2 of the longest
                    if (k == 1)
                        lengths[c] = {charLength(s, fb, fe, &scopes[0]), charLength(s, fb, fe, &scopes[0])};
                    const int other = charLength(s, kb, ke, sc);
                    if (lengths[c].first < 0 || other < 0)
                        lengths[c] = {-1, -1};
                    else
                        lengths[c] = {std::min(lengths[c].first, other), std::max(lengths[c].second, other)};
                }
            else if (k > 0)
                lengths.clear();
            if (groups[k] < e)
                for (const Seq& g : clauseItems(s, groups[k], e))
                    aliasesAsColumns(g, items[k], s, sc, false);
        }
        for (const auto& [c, range] : lengths)
            if (range.first >= 0 && range.first != range.second)
                widened[c] = range.second;
        // ORDER BY of the (compound) query: in the last block's text
        if (order >= le)
            return;
        const bool compound = blocks.size() > 1;
        const Items& first = items[0];
        for (Seq item : clauseItems(s, order, le)) {
            while (!item.empty() && (isWord(item.back(), "ASC") || isWord(item.back(), "DESC") || isWord(item.back(), "FIRST")
                                     || isWord(item.back(), "LAST") || isWord(item.back(), "NULLS")))
                item.pop_back();
            if (item.empty())
                continue;
            if (item.size() == 1 && !item[0].group && item[0].tok.kind == Tok::Number) {
                const long long n = toLL(item[0].tok.text);
                if (item[0].tok.text.find_first_not_of("0123456789") == std::string::npos
                    && (n < 1 || (!first.star && n > static_cast<long long>(first.exprs.size()))))
                    throw Failure{1785, item[0].tok.offset};
                continue;
            }
            if (compound)
                continue;
            if (first.distinct && !first.star) {
                const std::string key = exprKey(item);
                bool selected = false;
                for (size_t c = 0; c < first.exprs.size() && !selected; ++c)
                    selected = exprKey(s, first.exprs[c].first, first.exprs[c].second) == key || first.aliases[c] == key;
                if (!selected)
                    throw Failure{1791, item[0].tok.offset};
            }
            aliasesAsColumns(item, first, s, &scopes.back(), true);
        }
    }

    // SELECT * of two tables joined by USING or NATURAL JOIN: the join columns first, then the
    // others of each table, as Oracle gives them (SQLite keeps the first table's order). Of
    // more tables joined by USING each join puts its columns before those of the join it
    // takes, so the last join's come first. The number of nodes the list adds.
    static size_t joinColumnsFirst(Seq& s, size_t b, const Scope& sc)
    {
        const size_t n = sc.items.size();
        if (n < 2 || sc.nameJoins != static_cast<int>(n - 1) || sc.joinColumns.empty() || !isWordAt(s, b, "SELECT")
            || (n > 2 && (!sc.naturalColumns.empty() || sc.usingEnds.size() != n - 1)))
            return 0;
        for (const ScopeItem& it : sc.items)
            if (!it.known || it.alias.empty())
                return 0;
        size_t p = b + 1;
        while (p < s.size() && (isWord(s[p], "DISTINCT") || isWord(s[p], "UNIQUE") || isWord(s[p], "ALL")))
            ++p;
        if (p + 1 >= s.size() || !isOp(s[p], "*") || !isWordAt(s, p + 1, "FROM"))
            return 0;
        auto quoted = [](const std::string& name) {
            Node n;
            n.tok.kind = Tok::QuotedIdent;
            n.tok.value = name;
            return n;
        };
        auto joined = [&](const std::string& c) {
            for (const std::string& j : sc.joinColumns)
                if (sameName(j, c))
                    return true;
            return false;
        };
        // the join columns, the last join's first
        std::vector<std::string> order;
        if (n == 2) {
            order = sc.joinColumns;
        } else {
            for (size_t g = sc.usingEnds.size(); g-- > 0;)
                order.insert(order.end(), sc.joinColumns.begin() + static_cast<long>(g ? sc.usingEnds[g - 1] : 0),
                    sc.joinColumns.begin() + static_cast<long>(sc.usingEnds[g]));
        }
        Seq list;
        for (const std::string& j : order) {
            std::string stored;
            for (size_t t = 0; t < n && stored.empty(); ++t)
                for (const auto& [c, decl] : sc.items[t].columns)
                    if (sameName(c, j))
                        stored = c;
            if (stored.empty())
                return 0;
            if (!list.empty())
                list.push_back(op(","));
            // named as it is: of a FULL or RIGHT join SQLite would name the column by its text
            list.insert(list.end(), {quoted(stored), word("AS"), quoted(stored)});
        }
        for (const ScopeItem& it : sc.items)
            for (const auto& [c, decl] : it.columns)
                if (!joined(c))
                    list.insert(list.end(), {op(","), quoted(it.alias), op("."), quoted(c)});
        splice(s, p, p + 1, list);
        return list.size() - 1;
    }

    // alias.column where the column is one of the block's USING columns: ORA-25154; one of the
    // columns of its NATURAL JOIN: ORA-25155.
    static void usingQualifiers(const Seq& s, size_t b, size_t e, const Scope& sc)
    {
        if (sc.usingColumns.empty() && sc.naturalColumns.empty())
            return;
        auto natural = [&](const std::string& name) {
            for (const std::string& c : sc.naturalColumns)
                if (sameName(c, name))
                    return true;
            return false;
        };
        std::function<void(const Seq&, size_t, size_t)> scan = [&](const Seq& q, size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                if (q[i].group) {
                    if (!isSubquery(q[i].kids))
                        scan(q[i].kids, 0, q[i].kids.size());
                    continue;
                }
                if (!isName(q[i]) || !isOpAt(q, i + 1, ".") || i + 2 >= to || !isName(q[i + 2]) || (i > 0 && isOp(q[i - 1], ".")))
                    continue;
                if (sc.usingColumns.count(nameOf(q[i + 2])))
                    throw Failure{25154, q[i].tok.offset};
                if (natural(nameOf(q[i + 2])))
                    throw Failure{25155, q[i].tok.offset};
            }
        };
        scan(s, b, e);
    }

    // (+) in an operand of OR, or before IN: ORA-01719; on both sides of one comparison:
    // ORA-01468; in a query block that joins with JOIN: ORA-25156.
    static void outerJoinsUnderOr(const Seq& s, size_t b, size_t e)
    {
        size_t w = b;
        bool ansiJoin = false;
        while (w < e && !isWord(s[w], "WHERE")) {
            ansiJoin = ansiJoin || isWord(s[w], "JOIN");
            ++w;
        }
        if (w >= e)
            return;
        size_t end = w + 1;
        while (end < e && !(isWord(s[end], "GROUP") || isWord(s[end], "ORDER") || isWord(s[end], "CONNECT")
                            || isWord(s[end], "START") || isWord(s[end], "HAVING") || isCompoundOp(s[end])))
            ++end;
        bool mark = false, orSeen = false;
        std::function<void(const Seq&, size_t, size_t)> scan = [&](const Seq& q, size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                if (Rewriter::isOuterMark(q[i])) {
                    mark = true;
                    if (isWordAt(q, i + 1, "IN") || (isWordAt(q, i + 1, "NOT") && isWordAt(q, i + 2, "IN")))
                        throw Failure{1719, q[i].tok.offset};
                } else if (q[i].group && !isSubquery(q[i].kids)) {
                    scan(q[i].kids, 0, q[i].kids.size());
                } else if (isWord(q[i], "OR")) {
                    orSeen = true;
                }
            }
        };
        // each conjunct of the condition on its own
        size_t from = w + 1;
        bool between = false;
        for (size_t i = w + 1; i <= end; ++i) {
            bool split = i == end;
            if (!split && isWord(s[i], "BETWEEN"))
                between = true;
            else if (!split && isWord(s[i], "AND"))
                split = !between, between = false;
            if (!split)
                continue;
            mark = orSeen = false;
            scan(s, from, i);
            if (mark && orSeen)
                throw Failure{1719, s[from].tok.offset};
            if (mark && ansiJoin)
                throw Failure{25156, s[from].tok.offset};
            size_t compared = from;
            while (compared < i && !isComparison(s[compared]))
                ++compared;
            auto marked = [&](size_t f, size_t t) {
                for (size_t k = f; k < t; ++k)
                    if (Rewriter::isOuterMark(s[k]))
                        return true;
                return false;
            };
            if (compared < i && marked(from, compared) && marked(compared + 1, i))
                throw Failure{1468, s[compared].tok.offset};
            from = i + 1;
        }
    }

    // ---- conversions ----------------------------------------------------------------------

    static bool literal(const Seq& s, size_t i, size_t& end)
    {
        if (i < s.size() && !s[i].group && (s[i].tok.kind == Tok::String || s[i].tok.kind == Tok::Number)) {
            end = i + 1;
            return true;
        }
        if (isOpAt(s, i, "-") && i + 1 < s.size() && !s[i + 1].group && s[i + 1].tok.kind == Tok::Number
            && (i == 0 || !(s[i - 1].group || s[i - 1].tok.kind != Tok::Op))) {
            end = i + 2;
            return true;
        }
        return false;
    }
    // A call at s[i] whose documented result is a NUMBER, followed by nothing that makes it part
    // of a longer operand.
    bool numericCall(const Seq& s, size_t i, size_t e, const Scope* sc) const
    {
        return i + 1 < e && !s[i].group && s[i].tok.kind == Tok::Word && s[i + 1].group
               && !(i > 0 && isOp(s[i - 1], ".")) && kindOf(s, i, i + 2, sc) == Kind::Number;
    }
    // An aggregate of a DATE at s[i - 1], its arguments at s[i]: the numeric ones are
    // ORA-00932, MEDIAN is the date in the middle (the middle of two), which the function
    // finds among the dates' day numbers. Returns the end of the call it replaced, or i.
    size_t dateAggregate(Seq& s, size_t i, size_t e, const Scope* sc) const
    {
        static const WordSet numeric = {"SUM", "AVG", "STDDEV", "VARIANCE", "STDDEV_POP",
                                                                "STDDEV_SAMP", "VAR_POP", "VAR_SAMP"};
        const std::string& fn = s[i - 1].tok.upper;
        if (i > 1 && isOp(s[i - 2], "."))
            return i;
        if ((fn == "PERCENTILE_CONT" || fn == "PERCENTILE_DISC") && isWordAt(s, i + 1, "WITHIN")
            && isWordAt(s, i + 2, "GROUP") && i + 3 < e && s[i + 3].group) {
            // PERCENTILE_CONT | DISC (p) WITHIN GROUP (ORDER BY date ...): a date, as MEDIAN's
            Seq& within = s[i + 3].kids;
            size_t keyEnd = within.size();
            while (keyEnd > 2 && (isWord(within[keyEnd - 1], "ASC") || isWord(within[keyEnd - 1], "DESC")
                                  || isWord(within[keyEnd - 1], "FIRST") || isWord(within[keyEnd - 1], "LAST")
                                  || isWord(within[keyEnd - 1], "NULLS")))
                --keyEnd;
            if (!isWordAt(within, 0, "ORDER") || !isWordAt(within, 1, "BY") || keyEnd <= 2)
                return i;
            Seq key(within.begin() + 2, within.begin() + static_cast<long>(keyEnd));
            if (kindOf(key, sc) != Kind::Date)
                return i;
            within.erase(within.begin() + 2, within.begin() + static_cast<long>(keyEnd));
            within.insert(within.begin() + 2, {word("julianday"), group(std::move(key))});
            const size_t to = isWordAt(s, i + 4, "OVER") && i + 5 < e && s[i + 5].group ? i + 6 : i + 4;
            splice(s, i - 1, to,
                   wrapped("datetime", Seq(s.begin() + static_cast<long>(i - 1), s.begin() + static_cast<long>(to))));
            return to;
        }
        if (fn != "MEDIAN" && !numeric.count(fn))
            return i;
        Seq arg = s[i].kids;
        if (!arg.empty() && (isWord(arg[0], "DISTINCT") || isWord(arg[0], "ALL")))
            arg.erase(arg.begin());
        if (arg.empty() || kindOf(arg, sc) != Kind::Date)
            return i;
        if (numeric.count(fn))
            throw Failure{932, s[i - 1].tok.offset, "inconsistent datatypes: expected NUMBER got DATE"};
        s[i].kids = wrapped("julianday", std::move(s[i].kids));
        const size_t to = isWordAt(s, i + 1, "OVER") && i + 2 < e && s[i + 2].group ? i + 3 : i + 1;
        splice(s, i - 1, to,
               wrapped("datetime", Seq(s.begin() + static_cast<long>(i - 1), s.begin() + static_cast<long>(to))));
        return to;
    }

    // LEVEL, the NUMBER of a hierarchical query's row, alone as an operand.
    static bool levelOperand(const Seq& s, size_t i, size_t e)
    {
        return i < e && isWord(s[i], "LEVEL") && !(i > 0 && (isOp(s[i - 1], ".") || isOp(s[i - 1], "+")
                                                               || isOp(s[i - 1], "-") || isOp(s[i - 1], "*")
                                                               || isOp(s[i - 1], "/") || isOp(s[i - 1], "||")));
    }

    static bool startsCondition(const Seq& s, size_t i)
    {
        if (i == 0)
            return true;
        const Node& p = s[i - 1];
        return isWord(p, "WHERE") || isWord(p, "AND") || isWord(p, "OR") || isWord(p, "NOT") || isWord(p, "ON")
               || isWord(p, "HAVING") || isWord(p, "WHEN") || (isWord(p, "BY") && i > 1 && isWord(s[i - 2], "CONNECT"))
               || (isWord(p, "WITH") && i > 1 && isWord(s[i - 2], "START"));
    }
    static bool endsCondition(const Seq& s, size_t i)
    {
        return i >= s.size() || (!s[i].group && s[i].tok.kind == Tok::Word && !isWord(s[i], "ESCAPE"));
    }
    static Seq wrapped(const char* fn, Seq&& inner) { return Seq{word(fn), group(std::move(inner))}; }

    // Replaces [from, to) of s with `with`; the new end.
    static size_t splice(Seq& s, size_t from, size_t to, Seq with)
    {
        s.erase(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(to));
        s.insert(s.begin() + static_cast<long>(from), std::make_move_iterator(with.begin()), std::make_move_iterator(with.end()));
        return from + with.size();
    }

    static Kind literalKind(const Seq& s, size_t i) { return s[i].tok.kind == Tok::String ? Kind::Char : Kind::Number; }

    // A literal or a bind at s[i], its end in `end`.
    static bool value(const Seq& s, size_t i, size_t& end)
    {
        if (isBind(s, i)) {
            end = i + 1;
            return true;
        }
        return literal(s, i, end);
    }

    // How the value at s[i] meets a column of the kind: the function it goes through, or
    // nullptr. Text and binds become numbers for a number; every value goes through the
    // column's conversion for a date, which refuses a number.
    static const char* valueConverter(const Seq& s, size_t i, Kind kind, const char* converter)
    {
        if (kind == Kind::Date)
            return converter;
        if (kind == Kind::Unknown && converter) // RAW: a text literal (a bind keeps its bytes)
            return !s[i].group && s[i].tok.kind == Tok::String ? converter : nullptr;
        if (kind != Kind::Number)
            return nullptr;
        if (isBind(s, i))
            return "ora_as_number";
        return literalKind(s, i) == Kind::Char ? "to_number" : nullptr;
    }

    // The value at [i, end) converted for the column; the new end.
    static size_t convertValue(Seq& s, size_t i, size_t end, Kind kind, const char* converter)
    {
        const char* fn = valueConverter(s, i, kind, converter);
        if (!fn)
            return end;
        return splice(
            s, i, end, converted(fn, Seq(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(end))));
    }

    // `value` through the conversion `fn`. A text literal given where a DATE or TIMESTAMP is
    // wanted is character data, read by the session's format alone: a text that looks like a
    // date as the engine keeps it ('2024-01-31') is no date to Oracle's DD-MON-RR.
    static Seq converted(const char* fn, Seq value)
    {
        const std::string_view f = fn;
        if ((f == "ora_as_date" || f == "ora_as_timestamp") && value.size() == 1 && !value[0].group
            && value[0].tok.kind == Tok::String)
            value = wrapped("ora_text", std::move(value));
        return wrapped(fn, std::move(value));
    }

    // The arguments of a function that takes dates (ADD_MONTHS, LAST_DAY, NEXT_DAY,
    // MONTHS_BETWEEN; TO_DATE and TO_TIMESTAMP without a format, CAST to DATE or TIMESTAMP):
    // a text literal there becomes the date the session's format reads it as.
    static void dateArguments(const std::string& fn, Seq& args)
    {
        static const WordSet firstDate
            = {"ADD_MONTHS", "LAST_DAY", "NEXT_DAY", "MONTHS_BETWEEN", "TO_DATE", "TO_TIMESTAMP", "CAST"};
        if (!firstDate.count(fn))
            return;
        std::vector<Seq> parts = splitCommas(args);
        const char* to = "ora_as_date";
        if (fn == "TO_DATE" || fn == "TO_TIMESTAMP") {
            if (parts.size() != 1)
                return; // the format given reads the text
            to = fn == "TO_DATE" ? "ora_as_date" : "ora_as_timestamp";
        } else if (fn == "CAST") {
            // CAST('text' AS DATE | TIMESTAMP)
            if (args.size() != 3 || !isWord(args[1], "AS") || args[2].group
                || (!isWord(args[2], "DATE") && !isWord(args[2], "TIMESTAMP")))
                return;
            if (args[0].group || args[0].tok.kind != Tok::String)
                return;
            args[0] = group(converted(isWord(args[2], "DATE") ? "ora_as_date" : "ora_as_timestamp", Seq{args[0]}));
            return;
        }
        bool changed = false;
        for (size_t k = 0; k < parts.size() && k < (fn == "MONTHS_BETWEEN" ? 2u : 1u); ++k)
            if (parts[k].size() == 1 && !parts[k][0].group && parts[k][0].tok.kind == Tok::String) {
                parts[k] = converted(to, std::move(parts[k]));
                changed = true;
            }
        if (changed)
            args = joinCommas(parts);
    }

    // One level of an expression (or the whole of a statement without query blocks).
    // The operands of || whose type the text tells: a DATE becomes its text in the session's
    // format (TO_CHAR), and a character value is marked as one (ora_text), so that the
    // concatenation never takes a text that looks like a stored date for a date. An operand
    // whose type is not told (a product, a longer expression) is left to the concatenation.
    size_t concatOperands(Seq& s, size_t b, size_t e, const Scope* sc) const
    {
        auto arithmetic = [](const Node& n) {
            return isOp(n, "+") || isOp(n, "-") || isOp(n, "*") || isOp(n, "/") || isOp(n, ".");
        };
        // [from, to) of each operand to mark, in order, and what it becomes
        std::vector<std::tuple<size_t, size_t, const char*>> marks;
        auto judge = [&](size_t from, size_t to) {
            const Seq operand(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(to));
            const Kind k = kindOf(operand, sc);
            const char* fn = k == Kind::Date ? "to_char" : k == Kind::Char ? "ora_text" : rawValue(operand, sc) ? "rawtohex" : nullptr;
            if (fn && (marks.empty() || std::get<0>(marks.back()) != from))
                marks.emplace_back(from, to, fn);
            else if (!fn && binaryFloatBits(operand, sc) && (marks.empty() || std::get<0>(marks.back()) != from))
                marks.emplace_back(from, to, "to_char"); // made ora_binary_text as its level is read
        };
        for (size_t i = b; i < e; ++i) {
            if (s[i].group || !isOp(s[i], "||"))
                continue;
            // the operand before: a literal, a DATE literal, a column, a call, a parenthesis,
            // with no arithmetic before it (which would make it part of a longer operand)
            if (i > b) {
                size_t from = i - 1;
                if (s[from].group) {
                    if (from > b && !s[from - 1].group && s[from - 1].tok.kind == Tok::Word)
                        --from;
                } else if (s[from].tok.kind == Tok::String && from > b
                           && (isWord(s[from - 1], "DATE") || isWord(s[from - 1], "TIMESTAMP"))) {
                    --from;
                } else if (s[from].tok.kind == Tok::Word || s[from].tok.kind == Tok::QuotedIdent) {
                    while (from >= b + 2 && isOp(s[from - 1], ".") && isName(s[from - 2]))
                        from -= 2;
                }
                if (from == b || !arithmetic(s[from - 1]))
                    judge(from, i);
            }
            // the operand after, ended by anything but * or /, which bind closer than ||
            size_t to = i + 1;
            if (to >= e)
                continue;
            if (s[to].group) {
                ++to;
            } else if ((isWord(s[to], "DATE") || isWord(s[to], "TIMESTAMP")) && to + 1 < e && !s[to + 1].group
                       && s[to + 1].tok.kind == Tok::String) {
                to += 2;
            } else if (s[to].tok.kind == Tok::Word && to + 1 < e && s[to + 1].group) {
                to += 2;
            } else if (s[to].tok.kind == Tok::String || s[to].tok.kind == Tok::Number) {
                ++to;
            } else {
                std::string q, name;
                if (!columnRef(s, to, q, name, to) || to > e)
                    continue;
            }
            if (to == e || !(isOp(s[to], "*") || isOp(s[to], "/") || isOp(s[to], ".") || s[to].group))
                judge(i + 1, to);
        }
        // back to front, so that the places before stay
        for (size_t m = marks.size(); m-- > 0;) {
            const auto [from, to, fn] = marks[m];
            splice(s, from, to, wrapped(fn, Seq(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(to))));
            e += 2 - (to - from);
        }
        return e;
    }

    // A query in parentheses at s[i] that is a table of the FROM clause, or the body of a
    // WITH query.
    static bool derivedTableAt(const Seq& s, size_t i, size_t b)
    {
        if (i == b || !isSubquery(s[i].kids) || s[i - 1].group)
            return false;
        if (isWord(s[i - 1], "FROM") || isWord(s[i - 1], "JOIN"))
            return true;
        if (isOp(s[i - 1], ",")) {
            for (size_t k = i - 1; k-- > b;)
                if (!s[k].group && s[k].tok.kind == Tok::Word && isReserved(s[k]))
                    return isWord(s[k], "FROM");
            return false;
        }
        if (!isWord(s[i - 1], "AS") || !isWordAt(s, 0, "WITH"))
            return false;
        for (size_t k = 1; k < i; ++k)
            if (isWord(s[k], "SELECT"))
                return false;
        return true;
    }

    // A scalar subquery that is an operand of arithmetic, whose one item is of a binary type
    // (judged in the subquery's own scope), becomes a value of that type, which the chains
    // of binaryArithmetic read as an operand. The new end.
    size_t binarySubqueries(Seq& s, size_t b, size_t e, const Scope* sc)
    {
        for (size_t i = b; i < e; ++i) {
            if (!s[i].group || !isSubquery(s[i].kids) || !isWord(s[i].kids[0], "SELECT"))
                continue;
            if (!(i > b && !s[i - 1].group && arithmeticOp(s[i - 1])) && !(i + 1 < e && arithmeticOp(s[i + 1])))
                continue;
            const Seq& q = s[i].kids;
            size_t blockEnd = 1;
            while (blockEnd < q.size() && !isWord(q[blockEnd], "SELECT") && !isCompoundOp(q[blockEnd]))
                ++blockEnd;
            const Items items = selectItems(q, 0, blockEnd);
            if (blockEnd != q.size() || items.exprs.size() != 1 || items.star)
                continue;
            Scope scope;
            scope.outer = sc;
            buildScope(q, 0, blockEnd, scope);
            const int bits = bitsOf(q, items.exprs[0].first, items.exprs[0].second, &scope);
            if (!bits)
                continue;
            Seq value{s[i], word("AS"), word(binaryTypeName(bits))};
            s[i] = word("CAST");
            s.insert(s.begin() + static_cast<long>(i + 1), group(std::move(value)));
            ++e;
            ++i;
        }
        return e;
    }

    void level(Seq& s, size_t b, size_t e, const Scope* sc)
    {
        e = binarySubqueries(s, b, e, sc);
        e = binaryCase(s, b, e, sc);
        e = binaryArithmetic(s, b, e, sc);
        e = concatOperands(s, b, e, sc);
        std::vector<CaseFrame> cases;
        for (size_t i = b; i < e; ++i) {
            if (s[i].group) {
                // NVL, NVL2, COALESCE, DECODE: their arguments in the types Oracle gives them
                if (i > 0 && !s[i - 1].group && s[i - 1].tok.kind == Tok::Word) {
                    e -= binaryResult(s, b, i, sc);
                    binaryCall(s, i, sc);
                    functionArguments(s[i - 1].tok.upper, s[i].kids, sc);
                    characterArguments(s[i - 1].tok.upper, s[i].kids, sc);
                    dateArguments(s[i - 1].tok.upper, s[i].kids);
                    if (s[i - 1].tok.upper == "CAST")
                        castOperand(s[i].kids, sc);
                    if (const size_t to = dateAggregate(s, i, e, sc); to != i) {
                        e += 2 - (to - (i - 1));
                        continue;
                    }
                }
                if (startsCondition(s, i) && i + 1 < e && isComparison(s[i + 1])) {
                    // a scalar subquery, or an expression in parentheses, of a type its text tells
                    const size_t before = s.size();
                    const Kind k = isSubquery(s[i].kids) ? subqueryKind(s[i].kids, sc) : kindOf(s[i].kids, sc);
                    subqueryCompared(s, i, i + 2, e, k, sc);
                    e += s.size() - before;
                    if (!s[i].group)
                        continue; // now a call around the subquery, read as the level goes on
                }
                derivedNext_ = derivedTableAt(s, i, b);
                walk(s[i].kids, sc);
                continue;
            }
            if (const char* form = unservedFloatForm(s, i))
                throw Failure{3001, s[i].tok.offset, {}, form};
            if (s[i].tok.kind == Tok::Number && s[i].tok.floatSuffix == 'F') {
                // a BINARY_FLOAT literal has a float's precision, as a CAST to one gives it
                Node literal = s[i];
                literal.tok.floatSuffix = 0;
                Seq value{literal, word("AS"), word("BINARY_FLOAT")};
                // a sign of its own goes with it, so that the value is the literal's
                if (i > b && isOp(s[i - 1], "-")
                    && (i - 1 == b || (!s[i - 2].group && (s[i - 2].tok.kind == Tok::Op || isReserved(s[i - 2]))))) {
                    value.insert(value.begin(), s[i - 1]);
                    s.erase(s.begin() + static_cast<long>(i - 1));
                    --i;
                    --e;
                }
                s[i] = word("CAST");
                s.insert(s.begin() + static_cast<long>(i + 1), group(std::move(value)));
                ++e;
            }
            caseToken(s, i, cases, sc);
            if (!startsCondition(s, i))
                continue;
            const size_t unconverted = s.size();
            floatMeetsNumber(s, i, e, sc);
            e += s.size() - unconverted;
            const size_t before = s.size();
            if (paddedCallComparison(s, i, e, sc)) {
                e += s.size() - before;
                continue;
            }
            if (timestampMeetsDate(s, i, e, sc)) {
                e += s.size() - before;
                continue;
            }
            if (const size_t vEnd = operandEnd(s, i, e); vEnd && vEnd + 1 < e && isComparison(s[vEnd])
                && s[vEnd + 1].group && isSubquery(s[vEnd + 1].kids) && endsCondition(s, vEnd + 2)) {
                // value op (subquery): the value meets the subquery's one column
                const Kind k = subqueryKind(s[vEnd + 1].kids, sc);
                const size_t at = vEnd + 1 - i;
                subqueryCompared(s, i + at, i, e, k, sc);
                e += s.size() - before;
                continue;
            }
            if (callComparedAcrossGroups(s, i, e, sc)) {
                e += s.size() - before;
                continue;
            }
            std::string q, name;
            size_t colEnd = 0, litEnd = 0;
            if (numericCall(s, i, e, sc) && i + 3 < e && isComparison(s[i + 2]) && value(s, i + 3, litEnd)
                && endsCondition(s, litEnd)) {
                // a call of a NUMBER result (SUM(x), LENGTH(x), ...) compared with a text or a bind
                convertValue(s, i + 3, litEnd, Kind::Number, nullptr);
            } else if (levelOperand(s, i, e) && i + 2 < e && isComparison(s[i + 1]) && value(s, i + 2, litEnd)
                       && endsCondition(s, litEnd)) {
                convertValue(s, i + 2, litEnd, Kind::Number, nullptr);
            } else if (value(s, i, litEnd) && litEnd < e && isComparison(s[litEnd]) && numericCall(s, litEnd + 1, e, sc)
                       && endsCondition(s, litEnd + 3)) {
                convertValue(s, i, litEnd, Kind::Number, nullptr);
            } else if (value(s, i, litEnd) && litEnd < e && isComparison(s[litEnd])
                && columnRef(s, litEnd + 1, q, name, colEnd) && endsCondition(s, colEnd)) {
                // 'text' op column, :bind op column
                const Column c = column(sc, q, name);
                if (c.kind == Kind::Char && !isBind(s, i) && literalKind(s, i) == Kind::Number)
                    splice(s, litEnd + 1, colEnd, wrapped("to_number", Seq(s.begin() + static_cast<long>(litEnd + 1), s.begin() + static_cast<long>(colEnd))));
                else
                    i = convertValue(s, i, litEnd, c.kind, c.converter) - 1;
            } else if (columnRef(s, i, q, name, colEnd) && colEnd < e) {
                const Column c = column(sc, q, name);
                const size_t like = isWordAt(s, colEnd, "NOT") ? colEnd + 1 : colEnd;
                if ((c.kind == Kind::Date || c.kind == Kind::Char) && isWordAt(s, like, "LIKE")) {
                    // LIKE is a character comparison: a date is its text, a character value the
                    // text it is, even one that looks like a stored date
                    splice(s, i, colEnd,
                           wrapped(c.kind == Kind::Date ? "to_char" : "ora_text",
                                   Seq(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(colEnd))));
                } else if (c.kind == Kind::Char && c.blankPadded && isWordAt(s, like, "IN") && like + 1 < e
                           && s[like + 1].group
                           && (characterResults(s[like + 1].kids)
                               || (isSubquery(s[like + 1].kids) && subqueryPadding(s[like + 1].kids, sc) == 0))) {
                    // CHAR IN (a query of VARCHAR2 results) compares them unpadded, as = does
                    s.insert(s.begin() + static_cast<long>(colEnd), {word("COLLATE"), word("BINARY")});
                } else if (c.kind == Kind::Char && c.blankPadded && isWordAt(s, like, "IN") && like + 1 < e
                           && s[like + 1].group && !isSubquery(s[like + 1].kids) && endsCondition(s, like + 2)) {
                    if (const size_t split = splitByPadding(s, i, colEnd, like, sc); split != std::string::npos) {
                        // the split's comparisons are judged as the level reads its group
                        e += s.size() - before;
                        i = split - 1;
                        continue;
                    }
                    comparedColumn(s, i, colEnd, e, c);
                } else if (Rewriter::isOuterMark(s[colEnd])) {
                    // column(+) op value: the value converts as for the column alone (the
                    // column itself stays as written, for the join the mark makes); a CHAR
                    // column met by a text literal stands behind a unary + as paddedColumns
                    // puts it, off the automatic index of the join
                    if (c.kind == Kind::Char) {
                        if (!paddedColumns(s, i, colEnd, c, sc) && c.blankPadded && colEnd + 2 < e
                            && isComparison(s[colEnd + 1]) && !s[colEnd + 2].group
                            && s[colEnd + 2].tok.kind == Tok::String && endsCondition(s, colEnd + 3)
                            && !(i > 0 && isOp(s[i - 1], "+")))
                            s.insert(s.begin() + static_cast<long>(i), op("+"));
                    } else if (c.kind == Kind::Number || c.converter) {
                        comparedColumn(s, i, colEnd + 1, e, c);
                    }
                } else if (c.kind == Kind::Char && isComparison(s[colEnd])) {
                    if (!nonPadded(s, colEnd, e, c, sc) && !paddedColumns(s, i, colEnd, c, sc))
                        comparedColumn(s, i, colEnd, e, c);
                } else if (c.kind == Kind::Char || c.kind == Kind::Number || c.converter) {
                    comparedColumn(s, i, colEnd, e, c);
                }
            }
            e += s.size() - before;
        }
    }

    // A call whose result is CHAR: a CAST to CHAR(n), or UPPER, LOWER, INITCAP and their NLS_
    // forms of a CHAR value (they give the type of their argument).
    bool charCall(const Seq& s, size_t i, const Scope* sc) const
    {
        if (i + 1 >= s.size() || s[i].group || s[i].tok.kind != Tok::Word || !s[i + 1].group)
            return false;
        const std::string& f = s[i].tok.upper;
        if (f == "CAST")
            return castCharacterType(s[i + 1].kids) == 96;
        if (f != "UPPER" && f != "LOWER" && f != "INITCAP" && f != "NLS_UPPER" && f != "NLS_LOWER" && f != "NLS_INITCAP")
            return false;
        const std::vector<Seq> args = splitCommas(s[i + 1].kids);
        if (args.empty())
            return false;
        std::string q, name;
        size_t end = 0;
        if (columnRef(args[0], 0, q, name, end) && end == args[0].size())
            return column(sc, q, name).blankPadded;
        return args[0].size() == 2 && charCall(args[0], 0, sc);
    }

    // A CHAR call compared with a text literal or another CHAR call (CHAR both): blank-padded,
    // as SQLite compares a call only by its bytes. False when the condition at s[i] is not such.
    bool paddedCallComparison(Seq& s, size_t i, size_t e, const Scope* sc) const
    {
        // the end of a CHAR operand at k (a call when `call` is set), or 0
        auto operandEnd = [&](size_t k, bool& call) -> size_t {
            call = k + 1 < e && charCall(s, k, sc);
            if (call)
                return k + 2;
            return k < e && !s[k].group && s[k].tok.kind == Tok::String ? k + 1 : 0;
        };
        bool leftCall = false, rightCall = false;
        const size_t op = operandEnd(i, leftCall);
        if (op == 0 || op >= e || !isComparison(s[op]))
            return false;
        const size_t end = operandEnd(op + 1, rightCall);
        if (end == 0 || (!leftCall && !rightCall) || !endsCondition(s, end))
            return false;
        s.insert(s.begin() + static_cast<long>(end), {word("COLLATE"), word("RTRIM")});
        return true;
    }

    // A datetime operand of a comparison: a DATE or TIMESTAMP literal, a datetime pseudo
    // column, a column, a call. Its end, or 0.
    static size_t datetimeOperandEnd(const Seq& s, size_t i, size_t e)
    {
        if (i >= e || s[i].group)
            return 0;
        if ((isWord(s[i], "DATE") || isWord(s[i], "TIMESTAMP")) && i + 1 < e && !s[i + 1].group
            && s[i + 1].tok.kind == Tok::String)
            return i + 2;
        for (const char* w : {"SYSDATE", "SYSTIMESTAMP", "CURRENT_DATE", "CURRENT_TIMESTAMP", "LOCALTIMESTAMP"})
            if (isWord(s[i], w))
                return i + 1;
        std::string q, name;
        size_t end = 0;
        if (columnRef(s, i, q, name, end))
            return end <= e ? end : 0;
        if (s[i].tok.kind == Tok::Word && !pseudoWord(s[i]) && i + 1 < e && s[i + 1].group && !isSubquery(s[i + 1].kids))
            return i + 2;
        return 0;
    }

    // A TIMESTAMP (not a DATE): a TIMESTAMP column or literal, SYSTIMESTAMP, TO_TIMESTAMP, a
    // CAST to TIMESTAMP.
    bool timestampOperand(const Seq& e, const Scope* sc) const
    {
        if (e.size() == 1 && e[0].group)
            return timestampOperand(e[0].kids, sc);
        if (e.size() == 1)
            return isWord(e[0], "SYSTIMESTAMP") || isWord(e[0], "CURRENT_TIMESTAMP") || isWord(e[0], "LOCALTIMESTAMP")
                   || (isName(e[0]) && !pseudoWord(e[0]) && timestampColumn(e, sc));
        if (e.size() == 2 && isWord(e[0], "TIMESTAMP") && !e[1].group)
            return true;
        if (e.size() == 2 && e[1].group && isWord(e[0], "TO_TIMESTAMP"))
            return true;
        if (e.size() == 2 && e[1].group && isWord(e[0], "CAST")) {
            const Seq& k = e[1].kids;
            for (size_t a = 0; a + 1 < k.size(); ++a)
                if (isWord(k[a], "AS"))
                    return isWord(k[a + 1], "TIMESTAMP") && !(a + 2 < k.size() && isWord(k[a + 2], "WITH"))
                           && !(a + 3 < k.size() && isWord(k[a + 3], "WITH"));
            return false;
        }
        return timestampColumn(e, sc);
    }
    // e is a column alone whose declared type has the external type code sqlt
    bool columnOfType(const Seq& e, const Scope* sc, int sqlt) const
    {
        std::string q, name;
        size_t end = 0;
        if (!columnRef(e, 0, q, name, end) || end != e.size())
            return false;
        const std::optional<std::string> decl = declOf(sc, q, name);
        return decl && !decl->empty() && parseOracleDeclType(*decl).sqlt == sqlt;
    }
    bool timestampColumn(const Seq& e, const Scope* sc) const { return columnOfType(e, sc, 187); }

    // SQLite keeps no NaN (it stores NULL for one), so the values and conditions of the
    // binary types' special values are refused where they are named.
    static const char* unservedFloatForm(const Seq& s, size_t i)
    {
        if (s[i].group || s[i].tok.kind != Tok::Word || (i > 0 && isOp(s[i - 1], ".")))
            return nullptr;
        for (const char* w : {"BINARY_DOUBLE_NAN", "BINARY_DOUBLE_INFINITY", "BINARY_FLOAT_NAN", "BINARY_FLOAT_INFINITY"})
            if (isWord(s[i], w) && !isOpAt(s, i + 1, "."))
                return w;
        if (isWord(s[i], "IS")) {
            const size_t k = isWordAt(s, i + 1, "NOT") ? i + 2 : i + 1;
            if (isWordAt(s, k, "NAN"))
                return "IS NAN";
            if (isWordAt(s, k, "INFINITE"))
                return "IS INFINITE";
        }
        return nullptr;
    }

    // 64 for a BINARY_DOUBLE, 32 for a BINARY_FLOAT: a column, a literal written with its
    // suffix (signed or not), a CAST to one; 0 for anything else.
    int binaryFloatBits(const Seq& e, const Scope* sc) const
    {
        if (e.size() == 1 && e[0].group)
            return binaryFloatBits(e[0].kids, sc);
        const size_t at = e.size() >= 2 && (isOp(e[0], "-") || isOp(e[0], "+")) ? 1 : 0;
        if (at == 1 && e.size() == 3)
            return binaryFloatBits(Seq(e.begin() + 1, e.end()), sc);
        if (e.size() == at + 1 && !e[at].group && e[at].tok.kind == Tok::Number && e[at].tok.floatSuffix)
            return e[at].tok.floatSuffix == 'F' ? 32 : 64;
        int sqlt = 0;
        if (e.size() == 2 && isWord(e[0], "CAST") && e[1].group) {
            if (const std::optional<OracleColumnType> t = castType(e[1].kids))
                sqlt = t->sqlt;
        } else {
            std::string q, name;
            size_t end = 0;
            if (!columnRef(e, 0, q, name, end) || end != e.size())
                return 0;
            const std::optional<std::string> decl = declOf(sc, q, name);
            sqlt = decl && !decl->empty() ? parseOracleDeclType(*decl).sqlt : 0;
        }
        return sqlt == 100 ? 32 : sqlt == 101 ? 64 : 0;
    }

    static const char* binaryTypeName(int bits) { return bits == 32 ? "BINARY_FLOAT" : "BINARY_DOUBLE"; }

    // Whether [from, to) is the whole value of a CAST to the binary type of `bits`, as the
    // rewrites below leave each result: that value is judged no further.
    static bool castValue(const Seq& s, size_t b, size_t from, size_t to, int bits)
    {
        return from == b && to + 2 == s.size() && isWord(s[to], "AS") && isWord(s[to + 1], binaryTypeName(bits));
    }

    // An operand of an arithmetic expression at s[i]: a bind, a literal, a call, a column or
    // a parenthesis (not a subquery); its end, or 0.
    static size_t arithmeticOperandEnd(const Seq& s, size_t i, size_t e)
    {
        if (i >= e)
            return 0;
        if (s[i].group)
            return isSubquery(s[i].kids) ? 0 : i + 1;
        if (const size_t end = operandEnd(s, i, e); end && !(end == i + 2 && isOp(s[i], "-")))
            return end;
        // a column, [qualifier.]name, as columnRef reads one, without copying its names
        if (!isName(s[i]) || pseudoWord(s[i]) || (i > 0 && isOp(s[i - 1], ".")))
            return 0;
        size_t end = i + 1;
        if (isOpAt(s, end, ".") && end + 1 < s.size() && isName(s[end + 1]))
            end += 2;
        if (isOpAt(s, end, ".") || (end < s.size() && s[end].group))
            return 0;
        return end <= e ? end : 0;
    }

    // The binary type an expression of numbers has by numeric precedence: 64 when an operand
    // is a BINARY_DOUBLE, 32 when one is a BINARY_FLOAT, 0 when none is, or when an operand is
    // of another kind (a date) or of no type the text tells. Read in place: this is asked of
    // every operand of every level.
    int expressionBits(const Seq& e, const Scope* sc) const { return bitsOf(e, 0, e.size(), sc); }
    int bitsOf(const Seq& s, size_t from, size_t to, const Scope* sc) const
    {
        if (from >= to)
            return 0;
        const Node& n = s[from];
        if (to - from == 1 && n.group)
            return isSubquery(n.kids) ? 0 : bitsOf(n.kids, 0, n.kids.size(), sc);
        if (to - from == 1 && n.tok.kind == Tok::Number)
            return n.tok.floatSuffix == 'F' ? 32 : n.tok.floatSuffix ? 64 : 0;
        if (to - from == 2 && !n.group && n.tok.kind == Tok::Word && s[from + 1].group) {
            if (!isWord(n, "CAST"))
                return callBits(s, from + 1, sc);
            const std::optional<OracleColumnType> t = castType(s[from + 1].kids);
            return !t ? 0 : t->sqlt == 100 ? 32 : t->sqlt == 101 ? 64 : 0;
        }
        if (isName(n) && (to - from == 1 || (to - from == 3 && isOp(s[from + 1], "."))) && !scopesHoldBinary(sc))
            return 0; // a column, of no binary type
        std::string q, name;
        size_t end = 0;
        if (columnRef(s, from, q, name, end) && end == to) {
            // only a type named BINARY_... is parsed: most columns are of other types
            const std::optional<std::string> decl = declOf(sc, q, name);
            if (!decl || !binaryDecl(*decl))
                return 0;
            const int sqlt = parseOracleDeclType(*decl).sqlt;
            return sqlt == 100 ? 32 : sqlt == 101 ? 64 : 0;
        }
        const bool signed_ = isOp(n, "-") || isOp(n, "+");
        Chain c;
        return chainAt(s, from, to, c) && c.end == to && (!c.ops.empty() || signed_) ? chainBits(s, c, sc) : 0;
    }

    // An arithmetic expression: its operands [from, to) (a sign included) and the operators
    // between them.
    struct Chain {
        std::vector<std::pair<size_t, size_t>> operands;
        std::vector<size_t> ops;
        size_t end = 0;
    };
    static bool arithmeticOp(const Node& n) { return isOp(n, "+") || isOp(n, "-") || isOp(n, "*") || isOp(n, "/"); }
    static bool chainAt(const Seq& s, size_t i, size_t e, Chain& c)
    {
        c.operands.clear();
        c.ops.clear();
        for (size_t k = i;;) {
            const size_t at = (isOpAt(s, k, "-") || isOpAt(s, k, "+")) && k == i ? k + 1 : k;
            const size_t end = arithmeticOperandEnd(s, at, e);
            if (!end)
                return false;
            c.operands.emplace_back(k, end);
            if (end >= e || !arithmeticOp(s[end])) {
                c.end = end;
                return true;
            }
            c.ops.push_back(end);
            k = end + 1;
        }
    }
    int chainBits(const Seq& s, const Chain& c, const Scope* sc) const
    {
        auto at = [&s](const std::pair<size_t, size_t>& o) {
            return isOp(s[o.first], "-") || isOp(s[o.first], "+") ? o.first + 1 : o.first;
        };
        int bits = 0;
        for (const auto& o : c.operands)
            bits = std::max(bits, bitsOf(s, at(o), o.second, sc));
        if (!bits)
            return 0;
        for (const auto& o : c.operands) {
            if (bitsOf(s, at(o), o.second, sc) || isBind(s, at(o)))
                continue;
            const Kind k = kindOf(s, at(o), o.second, sc);
            if (k != Kind::Number && k != Kind::Char)
                return 0;
        }
        return bits;
    }

    // Arithmetic with a BINARY_FLOAT or BINARY_DOUBLE operand is of the binary type (numeric
    // precedence). A float's result is rounded to a float at each operation, its other
    // operands made floats first, as Oracle computes it (a double holds a float's exact sum,
    // difference, product and quotient, so rounding that once is the float operation); a
    // double's is computed as it is. Either is then described with its type. The new end.
    size_t binaryArithmetic(Seq& s, size_t b, size_t e, const Scope* sc) const
    {
        if (std::none_of(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e), arithmeticOp))
            return e;
        Chain c;
        for (size_t i = b; i < e; ++i) {
            // a chain starts a level, or follows a comma, a comparison, a keyword or ||
            if (i > b
                && (s[i - 1].group || arithmeticOp(s[i - 1]) || isOp(s[i - 1], ".")
                    || (s[i - 1].tok.kind != Tok::Op && !isReserved(s[i - 1]))))
                continue;
            // no operator after the first operand: no chain (read without building one)
            const size_t at = (isOp(s[i], "-") || isOp(s[i], "+")) ? i + 1 : i;
            const size_t first = arithmeticOperandEnd(s, at, e);
            if (!first || first >= e || !arithmeticOp(s[first]) || !chainAt(s, i, e, c))
                continue;
            if (i > b && isOp(s[i - 1], "||")) {
                // || binds as + and - do: after it only the products and quotients are one
                // operand of the concatenation
                size_t k = 0;
                while (k < c.ops.size() && (isOp(s[c.ops[k]], "*") || isOp(s[c.ops[k]], "/")))
                    ++k;
                if (k == 0)
                    continue;
                c.ops.resize(k);
                c.operands.resize(k + 1);
                c.end = c.operands.back().second;
            }
            const int bits = chainBits(s, c, sc);
            auto slice = [&s](size_t from, size_t to) {
                return Seq(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(to));
            };
            auto cast = [](Seq value, int to) {
                value.push_back(word("AS"));
                value.push_back(word(binaryTypeName(to)));
                return Seq{word("CAST"), group(std::move(value))};
            };
            if (!bits || (c.end < e && (s[c.end].group || isOp(s[c.end], ".")))) {
                i = c.end;
                continue;
            }
            auto operand = [&](size_t k) {
                Seq v = slice(c.operands[k].first, c.operands[k].second);
                return expressionBits(v, sc) >= bits ? v : cast(std::move(v), bits);
            };
            // one operation in doubles, its result of the chain's type
            auto operation = [&](Seq left, const Node& o, Seq right) {
                left.push_back(op(","));
                left.insert(left.end(), right.begin(), right.end());
                left.push_back(op(","));
                left.push_back(str(o.tok.text));
                return cast(Seq{word("ora_binary_arith"), group(std::move(left))}, bits);
            };
            // products and quotients first, then sums and differences, each from the left
            Seq out, term = operand(0);
            const Node* pending = nullptr;
            for (size_t k = 0; k < c.ops.size(); ++k) {
                const Node& o = s[c.ops[k]];
                if (isOp(o, "*") || isOp(o, "/")) {
                    term = operation(std::move(term), o, operand(k + 1));
                    continue;
                }
                out = pending ? operation(std::move(out), *pending, std::move(term)) : std::move(term);
                pending = &o;
                term = operand(k + 1);
            }
            out = pending ? operation(std::move(out), *pending, std::move(term)) : std::move(term);
            const size_t grown = out.size() - (c.end - i);
            i = splice(s, i, c.end, std::move(out)) - 1;
            e += grown;
        }
        return e;
    }

    // A CASE whose results are numbers among which one is a BINARY_FLOAT or BINARY_DOUBLE is
    // of the highest such type (numeric precedence): its result becomes one, and is described
    // so. The new end.
    size_t binaryCase(Seq& s, size_t b, size_t e, const Scope* sc) const
    {
        for (size_t i = b; i < e; ++i) {
            if (!isWord(s[i], "CASE"))
                continue;
            // its results at its own depth: after THEN and ELSE, to the next WHEN, ELSE or END
            std::vector<std::pair<size_t, size_t>> results;
            size_t end = 0, from = 0;
            int depth = 0;
            bool nested = false;
            for (size_t k = i + 1; k < e && !end; ++k) {
                if (isWord(s[k], "CASE")) {
                    ++depth;
                    nested = nested || from != 0;
                } else if (isWord(s[k], "END") && depth > 0) {
                    --depth;
                } else if (depth == 0 && (isWord(s[k], "WHEN") || isWord(s[k], "ELSE") || isWord(s[k], "END"))) {
                    if (from)
                        results.emplace_back(from, k);
                    from = isWord(s[k], "ELSE") ? k + 1 : 0;
                    end = isWord(s[k], "END") ? k + 1 : 0;
                } else if (depth == 0 && isWord(s[k], "THEN")) {
                    from = k + 1;
                }
            }
            if (!end || nested || results.empty())
                continue;
            int bits = 0;
            for (const auto& [rb, re] : results) {
                const int rBits = bitsOf(s, rb, re, sc);
                const Kind k = kindOf(s, rb, re, sc);
                if (!rBits && !isBind(s, rb) && k != Kind::Number && k != Kind::Null) {
                    bits = 0;
                    break;
                }
                bits = std::max(bits, rBits);
            }
            if (!bits || castValue(s, b, i, end, bits))
                continue;
            Seq value(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(end));
            value.push_back(word("AS"));
            value.push_back(word(binaryTypeName(bits)));
            splice(s, i, end, Seq{word("CAST"), group(std::move(value))});
            e -= end - i - 2;
        }
        return e;
    }

    // A function of a BINARY_FLOAT or BINARY_DOUBLE argument whose result is of the
    // argument's type (ABS, CEIL, FLOOR, MIN, MAX, SQRT, EXP, LN, ROUND and TRUNC without
    // places), of the highest numeric precedence among its arguments (NVL, COALESCE,
    // GREATEST, LEAST, MOD, REMAINDER; NVL2 of its last two; DECODE of all when they are
    // numbers), or a BINARY_DOUBLE (POWER and LOG) is described so, its value made one of the
    // type: a NUMBER argument chosen by NVL becomes a float. SUM and AVG of a float add as
    // floats, which SQLite's sums (in doubles) do not, so they are refused. callBits: the
    // binary type of such a call at s[i - 1], s[i], or 0.
    int callBits(const Seq& s, size_t i, const Scope* sc) const
    {
        static const WordSet ofArgument
            = {"ABS", "CEIL", "FLOOR", "MIN", "MAX", "ROUND", "TRUNC", "SUM", "AVG", "SQRT", "EXP", "LN"};
        static const WordSet ofPrecedence
            = {"NVL", "COALESCE", "GREATEST", "LEAST", "MOD", "REMAINDER", "NVL2", "DECODE", "POWER", "LOG"};
        const std::string& fn = s[i - 1].tok.upper;
        const bool precedence = ofPrecedence.count(fn) != 0;
        if ((!precedence && !ofArgument.count(fn)) || (i >= 2 && isOp(s[i - 2], ".")))
            return 0;
        const Seq& a = s[i].kids;
        if (a.empty())
            return 0;
        if (!precedence) {
            if (std::any_of(a.begin(), a.end(), [](const Node& n) { return isOp(n, ","); }))
                return 0;
            const size_t from = isWord(a[0], "DISTINCT") || isWord(a[0], "ALL") ? 1 : 0;
            return bitsOf(a, from, a.size(), sc);
        }
        int bits = 0;
        for (size_t from = 0, k = 0; from <= a.size(); ++k) {
            size_t to = from;
            while (to < a.size() && !isOp(a[to], ","))
                ++to;
            // NVL2's first argument is only tested for NULL
            if (k > 0 || fn != "NVL2") {
                const int ab = bitsOf(a, from, to, sc);
                if (!ab && !isBind(a, from)) {
                    const Kind kind = kindOf(a, from, to, sc);
                    if (kind != Kind::Number && kind != Kind::Null)
                        return 0;
                }
                bits = std::max(bits, ab);
            }
            from = to + 1;
        }
        return bits && (fn == "POWER" || fn == "LOG") ? 64 : bits;
    }

    // The call at s[i - 1], s[i] made a value of its binary type, with an analytic form's
    // OVER clause; the arguments of a function of the highest precedence among them are
    // converted to it first, as a DECODE's searches are before they are compared. The number
    // of nodes the level loses.
    size_t binaryResult(Seq& s, size_t b, size_t i, const Scope* sc) const
    {
        const int bits = callBits(s, i, sc);
        if (!bits)
            return 0;
        const std::string& fn = s[i - 1].tok.upper;
        const bool added = fn == "SUM" || fn == "AVG";
        if (added && bits == 32)
            throw Failure{3001, s[i - 1].tok.offset, {}, fn == "SUM" ? "SUM of a BINARY_FLOAT" : "AVG of a BINARY_FLOAT"};
        const size_t end = isWordAt(s, i + 1, "OVER") && i + 2 < s.size() && s[i + 2].group ? i + 3 : i + 1;
        // a KEEP form is left as it is
        if (isWordAt(s, i + 1, "KEEP") || castValue(s, b, i - 1, end, bits))
            return 0;
        if (fn == "MOD" || fn == "REMAINDER" || fn == "NVL2" || fn == "DECODE") {
            std::vector<Seq> args = splitCommas(s[i].kids);
            for (size_t k = fn == "NVL2" ? 1 : 0; k < args.size(); ++k)
                if (kindOf(args[k], sc) != Kind::Null && expressionBits(args[k], sc) < bits) {
                    args[k].push_back(word("AS"));
                    args[k].push_back(word(binaryTypeName(bits)));
                    args[k] = Seq{word("CAST"), group(std::move(args[k]))};
                }
            s[i].kids = joinCommas(args);
        }
        if (fn == "SQRT" || fn == "EXP" || fn == "LN" || fn == "LOG" || fn == "POWER") {
            s[i].kids.insert(s[i].kids.begin(), {str(fn), op(",")});
            s[i - 1] = word("ora_binary_math");
        }
        Seq value(s.begin() + static_cast<long>(i - 1), s.begin() + static_cast<long>(end));
        value.push_back(word("AS"));
        value.push_back(word(binaryTypeName(bits)));
        splice(s, i - 1, end, Seq{word("CAST"), group(std::move(value))});
        return end - (i + 1);
    }

    // A BINARY_FLOAT compared with a NUMBER or a text: the operand of the lower numeric
    // precedence is converted to the other's type, so the NUMBER 0.1 becomes the float 0.1
    // (and a float meets a BINARY_DOUBLE as the double it is). Operands are binds, literals,
    // columns and calls.
    void floatMeetsNumber(Seq& s, size_t i, size_t e, const Scope* sc) const
    {
        auto operandEndAt = [&](size_t k) -> size_t {
            std::string q, name;
            size_t end = 0;
            if (columnRef(s, k, q, name, end))
                return end <= e ? end : 0;
            return operandEnd(s, k, e);
        };
        const size_t lEnd = operandEndAt(i);
        if (!lEnd || lEnd + 1 >= e)
            return;
        auto slice = [&s](size_t from, size_t to) {
            return Seq(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(to));
        };
        // a NUMBER or a text, made a float
        auto asFloat = [&](Seq v) {
            const Kind k = kindOf(v, sc);
            if (expressionBits(v, sc) || (!isBind(v, 0) && k != Kind::Number && k != Kind::Char))
                return v;
            v.push_back(word("AS"));
            v.push_back(word("BINARY_FLOAT"));
            return Seq{word("CAST"), group(std::move(v))};
        };
        const size_t not_ = isWordAt(s, lEnd, "NOT") ? lEnd + 1 : lEnd;
        if (isWordAt(s, not_, "BETWEEN") || isWordAt(s, not_, "IN")) {
            // BETWEEN is two comparisons and IN one with each item: each converts as they do
            if (bitsOf(s, i, lEnd, sc) != 32)
                return;
            if (isWordAt(s, not_, "IN")) {
                if (not_ + 1 >= e || !s[not_ + 1].group || isSubquery(s[not_ + 1].kids))
                    return;
                std::vector<Seq> items = splitCommas(s[not_ + 1].kids);
                for (Seq& item : items)
                    item = asFloat(std::move(item));
                s[not_ + 1].kids = joinCommas(items);
                return;
            }
            const size_t lowEnd = operandEndAt(not_ + 1);
            if (!lowEnd || !isWordAt(s, lowEnd, "AND"))
                return;
            const size_t highEnd = operandEndAt(lowEnd + 1);
            if (!highEnd || !endsCondition(s, highEnd))
                return;
            splice(s, lowEnd + 1, highEnd, asFloat(slice(lowEnd + 1, highEnd)));
            splice(s, not_ + 1, lowEnd, asFloat(slice(not_ + 1, lowEnd)));
            return;
        }
        if (!isComparison(s[lEnd]))
            return;
        const size_t rEnd = operandEndAt(lEnd + 1);
        if (!rEnd || !endsCondition(s, rEnd))
            return;
        const int lBits = bitsOf(s, i, lEnd, sc), rBits = bitsOf(s, lEnd + 1, rEnd, sc);
        if ((lBits == 32) == (rBits == 32) || lBits == 64 || rBits == 64)
            return;
        const size_t from = lBits == 32 ? lEnd + 1 : i, to = lBits == 32 ? rEnd : lEnd;
        splice(s, from, to, asFloat(slice(from, to)));
    }

    // TO_CHAR of a BINARY_DOUBLE or BINARY_FLOAT without a format: its text in scientific
    // form; ROUND of one without places: to the nearest value, a half to the even one.
    void binaryCall(Seq& s, size_t i, const Scope* sc) const
    {
        if (i == 0 || s[i - 1].group || !(isWord(s[i - 1], "TO_CHAR") || isWord(s[i - 1], "ROUND")))
            return;
        const std::vector<Seq> args = splitCommas(s[i].kids);
        const int bits = args.size() == 1 ? expressionBits(args[0], sc) : 0;
        if (bits == 0)
            return;
        if (isWord(s[i - 1], "ROUND")) {
            s[i - 1] = word("ora_round_even");
            return;
        }
        s[i - 1] = word("ora_binary_text");
        s[i].kids.push_back(op(","));
        s[i].kids.push_back(num(std::to_string(bits)));
    }

    // e is a RAW: a column of the type, or a function whose documented result is one
    bool rawValue(const Seq& e, const Scope* sc) const
    {
        if (e.size() == 1 && e[0].group && !isSubquery(e[0].kids))
            return rawValue(e[0].kids, sc);
        if (e.size() == 2 && e[1].group && (isWord(e[0], "SYS_GUID") || isWord(e[0], "HEXTORAW")))
            return true;
        return columnOfType(e, sc, 23);
    }

    // A TIMESTAMP compared with a DATE (=, <, ..., BETWEEN): Oracle compares them as
    // TIMESTAMPs, so the DATE becomes one (the stored forms of the two differ by the
    // fraction, which a comparison of their texts would count). False when the condition
    // at s[i] is not such.
    bool timestampMeetsDate(Seq& s, size_t i, size_t e, const Scope* sc) const
    {
        const size_t lEnd = datetimeOperandEnd(s, i, e);
        if (!lEnd || lEnd + 1 >= e)
            return false;
        std::vector<std::pair<size_t, size_t>> operands{{i, lEnd}};
        const size_t between = isWordAt(s, lEnd, "NOT") ? lEnd + 1 : lEnd;
        if (isComparison(s[lEnd])) {
            const size_t rEnd = datetimeOperandEnd(s, lEnd + 1, e);
            if (!rEnd || !endsCondition(s, rEnd))
                return false;
            operands.emplace_back(lEnd + 1, rEnd);
        } else if (isWordAt(s, between, "BETWEEN")) {
            const size_t lowEnd = datetimeOperandEnd(s, between + 1, e);
            if (!lowEnd || !isWordAt(s, lowEnd, "AND"))
                return false;
            const size_t highEnd = datetimeOperandEnd(s, lowEnd + 1, e);
            if (!highEnd || !endsCondition(s, highEnd))
                return false;
            operands.emplace_back(between + 1, lowEnd);
            operands.emplace_back(lowEnd + 1, highEnd);
        } else {
            return false;
        }
        auto slice = [&s](std::pair<size_t, size_t> o) {
            return Seq(s.begin() + static_cast<long>(o.first), s.begin() + static_cast<long>(o.second));
        };
        bool timestamp = false;
        std::vector<bool> dates;
        for (const auto& o : operands) {
            const Seq v = slice(o);
            const bool t = timestampOperand(v, sc);
            timestamp = timestamp || t;
            dates.push_back(!t && plainDate(v, sc));
        }
        if (!timestamp || std::find(dates.begin(), dates.end(), true) == dates.end())
            return false;
        for (size_t k = operands.size(); k-- > 0;)
            if (dates[k])
                splice(s, operands[k].first, operands[k].second, wrapped("ora_as_timestamp", slice(operands[k])));
        return true;
    }

    // A bind, a call or a literal as an operand of a comparison: its end, or 0.
    static size_t operandEnd(const Seq& s, size_t i, size_t e)
    {
        return isBind(s, i) && i < e ? i + 1 : callOrLiteralEnd(s, i, e);
    }

    // The type of a scalar subquery: that of its one select-list item, judged in the
    // subquery's own scope (a compound query is not judged).
    Kind subqueryKind(const Seq& q, const Scope* outer)
    {
        size_t blockEnd = 1;
        while (blockEnd < q.size() && !isWord(q[blockEnd], "SELECT") && !isCompoundOp(q[blockEnd]))
            ++blockEnd;
        if (!isWord(q[0], "SELECT") || blockEnd != q.size())
            return Kind::Unknown;
        const Items items = selectItems(q, 0, blockEnd);
        if (items.exprs.size() != 1 || items.star)
            return Kind::Unknown;
        Scope scope;
        scope.outer = outer;
        buildScope(q, 0, blockEnd, scope);
        const auto [b, e] = items.exprs[0];
        const Seq item(q.begin() + static_cast<long>(b), q.begin() + static_cast<long>(e));
        const Kind k = kindOf(item, &scope);
        return k == Kind::Unknown && plainDate(item, &scope) ? Kind::Date : k;
    }

    // Whether a scalar subquery's one item is CHAR (1: a CHAR column) or VARCHAR2 (0: a
    // VARCHAR2 column, a character function's result, a CAST to VARCHAR2); -1 when not told.
    int subqueryPadding(const Seq& q, const Scope* outer)
    {
        size_t blockEnd = 1;
        while (blockEnd < q.size() && !isWord(q[blockEnd], "SELECT") && !isCompoundOp(q[blockEnd]))
            ++blockEnd;
        if (!isWord(q[0], "SELECT") || blockEnd != q.size())
            return -1;
        const Items items = selectItems(q, 0, blockEnd);
        if (items.exprs.size() != 1 || items.star)
            return -1;
        Scope scope;
        scope.outer = outer;
        buildScope(q, 0, blockEnd, scope);
        const auto [b, e] = items.exprs[0];
        std::string qualifier, name;
        size_t end = 0;
        // MIN and MAX are of their column's type
        const bool minMax = e == b + 2 && (isWord(q[b], "MIN") || isWord(q[b], "MAX")) && q[b + 1].group;
        if (minMax && columnRef(q[b + 1].kids, 0, qualifier, name, end) && end == q[b + 1].kids.size()) {
            const Column c = column(&scope, qualifier, name);
            return c.kind != Kind::Char ? -1 : c.blankPadded ? 1 : 0;
        }
        if (columnRef(q, b, qualifier, name, end) && end == e) {
            const Column c = column(&scope, qualifier, name);
            return c.kind != Kind::Char ? -1 : c.blankPadded ? 1 : 0;
        }
        if (e == b + 2 && !q[b].group && q[b].tok.kind == Tok::Word && q[b + 1].group) {
            if (isWord(q[b], "CAST"))
                return castCharacterType(q[b + 1].kids) == 96 ? 1 : castCharacterType(q[b + 1].kids) == 1 ? 0 : -1;
            if (charCall(q, b, &scope))
                return 1;
            return functionResultGroup(q[b].tok.upper) == Kind::Char ? 0 : -1;
        }
        return -1;
    }

    // A scalar subquery (at sub) compared with a bind, a call or a literal (at other, which
    // ends the condition): converted as Oracle converts the operands of a comparison, a
    // character value to the number or the date it meets.
    void subqueryCompared(Seq& s, size_t sub, size_t other, size_t e, Kind k, const Scope* sc) const
    {
        const size_t oEnd = operandEnd(s, other, e);
        if (!oEnd || (other > sub && !endsCondition(s, oEnd)))
            return;
        const bool bind = isBind(s, other) && oEnd == other + 1;
        const Kind o = bind ? Kind::Unknown : kindOf(s, other, oEnd, sc);
        const Seq operand(s.begin() + static_cast<long>(other), s.begin() + static_cast<long>(oEnd));
        if ((k == Kind::Number || k == Kind::Date) && (bind || o == Kind::Char)) {
            const char* fn = k == Kind::Number ? (bind ? "ora_as_number" : "to_number") : "ora_as_date";
            splice(s, other, oEnd, wrapped(fn, Seq(operand)));
        } else if (k == Kind::Char && o == Kind::Number) {
            splice(s, sub, sub + 1, wrapped("to_number", Seq{s[sub]}));
        }
    }

    // A call or a literal as an operand of a comparison: its end, or 0.
    static size_t callOrLiteralEnd(const Seq& s, size_t i, size_t e)
    {
        if (i >= e || s[i].group)
            return 0;
        if (s[i].tok.kind == Tok::String || s[i].tok.kind == Tok::Number)
            return i + 1;
        if (isOp(s[i], "-") && i + 1 < e && !s[i + 1].group && s[i + 1].tok.kind == Tok::Number)
            return i + 2;
        if ((isWord(s[i], "DATE") || isWord(s[i], "TIMESTAMP")) && i + 1 < e && !s[i + 1].group
            && s[i + 1].tok.kind == Tok::String)
            return i + 2;
        if (s[i].tok.kind == Tok::Word && !pseudoWord(s[i]) && i + 1 < e && s[i + 1].group && !isSubquery(s[i + 1].kids))
            return i + 2;
        return 0;
    }

    // Calls and literals compared (=, <, ..., BETWEEN, IN): a character value compared with a
    // number is converted to a number, as Oracle converts it (SQLite would take the text and
    // the number for unequal). False when the comparison is not such.
    bool callComparedAcrossGroups(Seq& s, size_t i, size_t e, const Scope* sc) const
    {
        // a bind is an operand too, of the type of what it meets
        auto operandEnd = [&](size_t at) { return at < e && isBind(s, at) ? at + 1 : callOrLiteralEnd(s, at, e); };
        const size_t aEnd = operandEnd(i);
        if (!aEnd || aEnd >= e)
            return false;
        const Kind a = kindOf(s, i, aEnd, sc);
        auto toNumber = [&](size_t from, size_t to) {
            splice(s, from, to, wrapped("to_number", Seq(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(to))));
        };
        const size_t between = isWordAt(s, aEnd, "NOT") ? aEnd + 1 : aEnd;
        // the subquery's one column meets the value as a value of a list does: a literal or a
        // call (its columns are of the subquery's tables, not judged here)
        auto acrossSubquery = [&](Seq& q) {
            size_t begin = 0, end = 0;
            if (!selectListBounds(q, begin, end))
                return false;
            const size_t ve = callOrLiteralEnd(q, begin, end);
            size_t itemEnd = ve;
            if (itemEnd && itemEnd < end && isWord(q[itemEnd], "AS"))
                ++itemEnd;
            if (itemEnd && itemEnd + 1 == end && isName(q[itemEnd]) && !isReserved(q[itemEnd]))
                ++itemEnd; // the alias
            if (!ve || itemEnd != end)
                return false;
            const Kind item = kindOf(q, begin, ve, nullptr);
            if (a == Kind::Char && item == Kind::Number) {
                toNumber(i, aEnd);
                return true;
            }
            if (a == Kind::Number && item == Kind::Char) {
                splice(q, begin, ve, wrapped("to_number", Seq(q.begin() + static_cast<long>(begin), q.begin() + static_cast<long>(ve))));
                return true;
            }
            return false;
        };
        if (isWordAt(s, between, "IN") && between + 1 < e && s[between + 1].group && isSubquery(s[between + 1].kids)
            && (between + 2 >= e || endsCondition(s, between + 2)))
            return acrossSubquery(s[between + 1].kids);
        if (isComparison(s[aEnd]) && aEnd + 2 < e
            && (isWord(s[aEnd + 1], "ANY") || isWord(s[aEnd + 1], "SOME") || isWord(s[aEnd + 1], "ALL"))
            && s[aEnd + 2].group && isSubquery(s[aEnd + 2].kids) && (aEnd + 3 >= e || endsCondition(s, aEnd + 3)))
            return acrossSubquery(s[aEnd + 2].kids);
        if (isWordAt(s, between, "IN") && between + 1 < e && s[between + 1].group && !isSubquery(s[between + 1].kids)
            && (between + 2 >= e || endsCondition(s, between + 2))) {
            // each value is a comparison of its own: a character value met only by numbers
            // is one, numbers met by character values take them as numbers
            Seq& list = s[between + 1].kids;
            std::vector<std::pair<size_t, size_t>> values;
            bool numbers = true, texts = false;
            for (size_t v = 0; v < list.size();) {
                size_t end = callOrLiteralEnd(list, v, list.size());
                std::string q, name;
                if (!end && !columnRef(list, v, q, name, end))
                    end = 0; // a column is a value of its declared type
                if (!end || (end < list.size() && !isOp(list[end], ",")))
                    return false;
                const Kind k = kindOf(list, v, end, sc);
                numbers = numbers && k == Kind::Number;
                texts = texts || k == Kind::Char;
                values.emplace_back(v, end);
                v = end + 1;
            }
            if (values.empty())
                return false;
            if (a == Kind::Char && numbers) {
                toNumber(i, aEnd);
                return true;
            }
            if ((a != Kind::Number && a != Kind::Date) || !texts)
                return false;
            const char* fn = a == Kind::Number
                ? "to_number"
                : dateConverter(Seq(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(aEnd)), sc);
            for (size_t v = values.size(); v-- > 0;)
                if (kindOf(list, values[v].first, values[v].second, sc) == Kind::Char
                    && (a == Kind::Number || list[values[v].first].tok.kind == Tok::String))
                    splice(list, values[v].first, values[v].second,
                        converted(fn,
                            Seq(list.begin() + static_cast<long>(values[v].first),
                                list.begin() + static_cast<long>(values[v].second))));
            return true;
        }
        if (isWordAt(s, between, "BETWEEN")) {
            // each bound is a comparison of its own: a character value meets numbers as one
            const size_t lowEnd = operandEnd(between + 1);
            if (!lowEnd || !isWordAt(s, lowEnd, "AND"))
                return false;
            const size_t highEnd = operandEnd(lowEnd + 1);
            if (!highEnd || !(highEnd >= e || endsCondition(s, highEnd)))
                return false;
            const Kind low = kindOf(s, between + 1, lowEnd, sc), high = kindOf(s, lowEnd + 1, highEnd, sc);
            if (a == Kind::Char && low == Kind::Number && high == Kind::Number) {
                toNumber(i, aEnd);
                return true;
            }
            if (loneBindAt(s, i, aEnd) && low == Kind::Date && high == Kind::Date) {
                // :bind BETWEEN date AND date: the bind is a date
                splice(s, i, aEnd,
                    converted(
                        dateConverter(
                            Seq(s.begin() + static_cast<long>(between + 1), s.begin() + static_cast<long>(lowEnd)), sc),
                        Seq{s[i]}));
                return true;
            }
            if (a == Kind::Date) {
                // a text literal bound is the date the session's format reads it as
                const char* fn
                    = dateConverter(Seq(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(aEnd)), sc);
                bool changed = false;
                auto literalBound = [&](size_t from, size_t to) {
                    if (loneBindAt(s, from, to) || (to == from + 1 && s[from].tok.kind == Tok::String)) {
                        splice(s, from, to, converted(fn, Seq{s[from]}));
                        changed = true;
                    }
                };
                literalBound(lowEnd + 1, highEnd);
                literalBound(between + 1, lowEnd);
                return changed;
            }
            if (a != Kind::Number || (low != Kind::Char && high != Kind::Char))
                return false;
            if (high == Kind::Char)
                toNumber(lowEnd + 1, highEnd);
            if (low == Kind::Char)
                toNumber(between + 1, lowEnd);
            return true;
        }
        if (!isComparison(s[aEnd]))
            return false;
        const size_t bEnd = operandEnd(aEnd + 1);
        if (!bEnd || !(bEnd >= e || endsCondition(s, bEnd)))
            return false;
        const Kind b = kindOf(s, aEnd + 1, bEnd, sc);
        auto toRaw = [&](size_t from, size_t to) {
            splice(s, from, to, wrapped("hextoraw", Seq(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(to))));
        };
        // text meeting a date: the date it reads as in the session's format
        auto toDate = [&](size_t from, size_t to, size_t likeFrom, size_t likeTo) {
            const char* fn = dateConverter(Seq(s.begin() + static_cast<long>(likeFrom), s.begin() + static_cast<long>(likeTo)), sc);
            splice(s, from, to,
                converted(fn, Seq(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(to))));
        };
        if (a == Kind::Char && b == Kind::Number)
            toNumber(i, aEnd);
        else if (a == Kind::Number && b == Kind::Char)
            toNumber(aEnd + 1, bEnd);
        else if (a == Kind::Date
            && ((b == Kind::Char && s[aEnd + 1].tok.kind == Tok::String) || loneBindAt(s, aEnd + 1, bEnd)))
            toDate(aEnd + 1, bEnd, i, aEnd);
        else if (b == Kind::Date && ((a == Kind::Char && s[i].tok.kind == Tok::String) || loneBindAt(s, i, aEnd)))
            toDate(i, aEnd, aEnd + 1, bEnd);
        else if (a == Kind::Char && rawValue(Seq(s.begin() + static_cast<long>(aEnd) + 1, s.begin() + static_cast<long>(bEnd)), sc))
            toRaw(i, aEnd); // text meeting a RAW is the RAW of its hexadecimal digits
        else if (b == Kind::Char && rawValue(Seq(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(aEnd)), sc))
            toRaw(aEnd + 1, bEnd);
        else
            return false;
        return true;
    }

    // column op value, column [NOT] IN (values), column [NOT] BETWEEN value AND value, where a
    // value is a literal or a bind: the values in the column's type (they stay constants for
    // an index of the column), or a character column compared with a number as a number.
    void comparedColumn(Seq& s, size_t i, size_t colEnd, size_t e, const Column& c)
    {
        std::vector<std::pair<size_t, size_t>> vals; // at this level
        Seq* list = nullptr;
        size_t j = isWordAt(s, colEnd, "NOT") ? colEnd + 1 : colEnd;
        size_t end = 0;
        if (isComparison(s[colEnd]) && value(s, colEnd + 1, end) && endsCondition(s, end)) {
            vals.emplace_back(colEnd + 1, end);
        } else if (isWordAt(s, j, "BETWEEN")) {
            size_t e1 = 0, e2 = 0;
            if (!value(s, j + 1, e1) || !isWordAt(s, e1, "AND") || !value(s, e1 + 1, e2) || !endsCondition(s, e2))
                return;
            vals.emplace_back(j + 1, e1);
            vals.emplace_back(e1 + 1, e2);
        } else if (isWordAt(s, j, "IN") && j + 1 < e && s[j + 1].group && !isSubquery(s[j + 1].kids)
                   && endsCondition(s, j + 2)) {
            list = &s[j + 1].kids;
            for (const Seq& v : splitCommas(*list)) {
                size_t ve = 0;
                if (!value(v, 0, ve) || ve != v.size())
                    return;
            }
        } else {
            return;
        }
        auto numberAt = [](const Seq& q, size_t k) { return !q[k].group && q[k].tok.kind == Tok::Number; };
        bool numberSeen = false;
        for (const auto& [vb, ve] : vals)
            numberSeen = numberSeen || numberAt(s, vb) || isOp(s[vb], "-");
        if (list)
            for (size_t v = 0; v < list->size(); ++v)
                numberSeen = numberSeen || numberAt(*list, v);
        // a character column meets a number as a number, and so do the other values with it
        Kind kind = c.kind;
        if (kind == Kind::Char) {
            if (!numberSeen)
                return;
            kind = Kind::Number;
        }
        // back to front, so that the places stay
        if (list)
            for (size_t v = list->size(); v-- > 0;)
                if (!(*list)[v].group && (*list)[v].tok.kind != Tok::Op && (v == 0 || !isOp((*list)[v - 1], "-")))
                    convertValue(*list, v, v + 1, kind, c.converter);
        for (size_t l = vals.size(); l-- > 0;)
            convertValue(s, vals[l].first, vals[l].second, kind, c.converter);
        if (c.kind == Kind::Char)
            splice(s, i, colEnd, wrapped("to_number", Seq(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(colEnd))));
    }

    // A CHAR column meets an item of its IN list as it meets it by =: blank-padded when the
    // item is CHAR too (a CHAR column, a text literal), unpadded when it is VARCHAR2 (a
    // column, a character function's result, a CAST to VARCHAR2), by its own type when the
    // statement runs when it is a bind. SQLite gives the whole list one collation, so a list
    // holding items of both kinds is split as Oracle reads it, c IN (a, b) being c = a OR
    // c = b: (c IN (padded items) OR c = item ...), NOT IN as NOT (...), which keeps its
    // NULL semantics. The index of the split's group, or npos when the list is not such.
    size_t splitByPadding(Seq& s, size_t i, size_t colEnd, size_t in, const Scope* sc) const
    {
        const std::vector<Seq> items = splitCommas(s[in + 1].kids);
        std::vector<size_t> unpadded;
        for (size_t k = 0; k < items.size(); ++k) {
            const Seq& v = items[k];
            if (v.size() == 1 && !v[0].group && v[0].tok.kind == Tok::Number)
                return std::string::npos; // compared as numbers, where padding plays no part
            std::string q, name;
            size_t end = 0;
            bool plain = loneBind(v);
            if (!plain && columnRef(v, 0, q, name, end) && end == v.size()) {
                const Column o = column(sc, q, name);
                plain = o.kind == Kind::Char && !o.blankPadded;
            } else if (!plain && v.size() == 2 && !v[0].group && v[0].tok.kind == Tok::Word && v[1].group) {
                plain = isWord(v[0], "CAST") ? castCharacterType(v[1].kids) == 1
                                             : functionResultGroup(v[0].tok.upper) == Kind::Char;
            }
            if (plain)
                unpadded.push_back(k);
        }
        if (unpadded.empty())
            return std::string::npos;
        const Seq col(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(colEnd));
        Seq any, padded;
        for (size_t k = 0, u = 0; k < items.size(); ++k) {
            if (u < unpadded.size() && unpadded[u] == k) {
                ++u;
                continue;
            }
            if (!padded.empty())
                padded.push_back(op(","));
            padded.insert(padded.end(), items[k].begin(), items[k].end());
        }
        if (!padded.empty()) {
            any = col;
            any.push_back(word("IN"));
            any.push_back(group(std::move(padded)));
        }
        for (const size_t k : unpadded) {
            if (!any.empty())
                any.push_back(word("OR"));
            any.insert(any.end(), col.begin(), col.end());
            any.push_back(op("="));
            any.insert(any.end(), items[k].begin(), items[k].end());
        }
        Seq with;
        if (in > colEnd)
            with.push_back(word("NOT"));
        with.push_back(group(std::move(any)));
        const size_t at = i + with.size() - 1;
        splice(s, i, in + 2, std::move(with));
        return at;
    }

    static bool loneBind(const Seq& a) { return a.size() == 1 && isBind(a, 0); }
    static bool loneBindAt(const Seq& s, size_t from, size_t to) { return to == from + 1 && isBind(s, from); }

    // The arguments of a character function: a DATE or TIMESTAMP becomes its text in the
    // session's format, as Oracle converts it implicitly.
    void characterArguments(const std::string& fn, Seq& args, const Scope* sc) const
    {
        if (!takesCharacterArguments(fn))
            return;
        std::vector<Seq> parts = splitCommas(args);
        bool changed = false;
        for (Seq& p : parts) {
            const Kind k = kindOf(p, sc);
            if (k == Kind::Date || rawValue(p, sc)) {
                // a RAW is the text of its hexadecimal digits
                p = wrapped(k == Kind::Date ? "to_char" : "rawtohex", std::move(p));
                changed = true;
            } else if (k == Kind::Char && fn == "CONCAT") {
                // as an operand of ||: character data, never taken for a date
                p = wrapped("ora_text", std::move(p));
                changed = true;
            }
        }
        if (changed)
            args = joinCommas(parts);
    }

    // A query whose single select-list item is the call of a function whose result is VARCHAR2
    // whatever its argument (the trims and pads, TO_CHAR, the REGEXP_ texts).
    static bool characterResults(const Seq& q)
    {
        static const WordSet varchar2 = {"TO_CHAR", "TRIM", "LTRIM", "RTRIM", "LPAD",
                                                                 "RPAD", "REGEXP_SUBSTR", "REGEXP_REPLACE"};
        if (q.size() == 1 && q[0].group)
            return characterResults(q[0].kids);
        size_t begin = 0, end = 0;
        if (!isSubquery(q) || !selectListBounds(q, begin, end) || end < begin + 2)
            return false;
        size_t to = begin + 2;
        if (to < end && isWord(q[to], "AS"))
            ++to;
        if (to < end && isName(q[to]) && !isReserved(q[to]))
            ++to; // the alias
        return to == end && !q[begin].group && q[begin].tok.kind == Tok::Word && q[begin + 1].group
               && varchar2.count(q[begin].tok.upper) > 0;
    }

    // The type CAST(x AS type) gives, from the arguments of the CAST; none where the type is
    // not all that follows AS.
    static std::optional<OracleColumnType> castType(const Seq& args)
    {
        size_t as = 0;
        while (as < args.size() && !isWord(args[as], "AS"))
            ++as;
        size_t k = as + 1;
        int off = -1;
        const std::string type = as + 1 < args.size() ? typeText(args, k, off) : std::string();
        if (type.empty() || k != args.size())
            return std::nullopt;
        return parseOracleDeclType(type);
    }

    // The character type CAST(x AS type) gives: 1 VARCHAR2, 96 CHAR, 0 another type.
    static int castCharacterType(const Seq& args)
    {
        const std::optional<OracleColumnType> t = castType(args);
        return t && t->known && (t->sqlt == 1 || t->sqlt == 96) ? t->sqlt : 0;
    }

    // CHAR column op CHAR column of another length: blank-padded by their collation, which
    // SQLite's automatic index of a join sets aside (it finds no row for 'ab ' against
    // 'ab   '). A unary + on each keeps the collation and takes the comparison off such an
    // index. The outer join operator may follow either column. False when the comparison is
    // not such.
    bool paddedColumns(Seq& s, size_t i, size_t colEnd, const Column& c, const Scope* sc) const
    {
        const size_t opAt = colEnd < s.size() && Rewriter::isOuterMark(s[colEnd]) ? colEnd + 1 : colEnd;
        if (opAt >= s.size() || !isComparison(s[opAt]))
            return false;
        std::string q, name;
        size_t end = 0;
        if (!c.blankPadded || !columnRef(s, opAt + 1, q, name, end))
            return false;
        if (end < s.size() && Rewriter::isOuterMark(s[end]))
            ++end;
        if (!endsCondition(s, end))
            return false;
        const Column o = column(sc, q, name);
        if (!o.blankPadded || o.length == c.length)
            return false;
        s.insert(s.begin() + static_cast<long>(opAt + 1), op("+"));
        s.insert(s.begin() + static_cast<long>(i), op("+"));
        return true;
    }

    // column op other, where one is CHAR and the other a VARCHAR2 (a column, the result of a
    // character function or a CAST to a character type): Oracle compares them without
    // padding, so the column's blank-padding collation is set aside. False when the
    // comparison is not such.
    bool nonPadded(Seq& s, size_t colEnd, size_t e, const Column& c, const Scope* sc)
    {
        std::string q, name;
        size_t end = 0;
        bool otherChar = false;
        const bool call = colEnd + 2 < e && !s[colEnd + 1].group && s[colEnd + 1].tok.kind == Tok::Word
                          && s[colEnd + 2].group;
        if (colEnd + 1 < e && s[colEnd + 1].group && isSubquery(s[colEnd + 1].kids)) {
            // a scalar subquery: of its item's character type
            const int padded = subqueryPadding(s[colEnd + 1].kids, sc);
            if (padded < 0)
                return false;
            otherChar = padded == 1;
            end = colEnd + 2;
        } else if (columnRef(s, colEnd + 1, q, name, end)) {
            const Column o = column(sc, q, name);
            if (o.kind != Kind::Char)
                return false;
            otherChar = o.blankPadded;
        } else if (call && isWord(s[colEnd + 1], "CAST")) {
            const int type = castCharacterType(s[colEnd + 2].kids);
            if (type == 0)
                return false;
            otherChar = type == 96;
            end = colEnd + 3;
        } else if (call && functionResultGroup(s[colEnd + 1].tok.upper) == Kind::Char) {
            end = colEnd + 3;
        } else {
            return false;
        }
        // one of them CHAR, the other not
        if (!endsCondition(s, end) || (!c.blankPadded && !otherChar) || blankPaddedComparison(c.blankPadded, otherChar))
            return false;
        s.insert(s.begin() + static_cast<long>(end), {word("COLLATE"), word("BINARY")});
        return true;
    }

    // The function that converts a date argument to the type of `like` (a TIMESTAMP column
    // or call, else a DATE).
    const char* dateConverter(const Seq& like, const Scope* sc) const
    {
        std::string q, name;
        size_t end = 0;
        if (columnRef(like, 0, q, name, end) && end == like.size()) {
            const std::optional<std::string> decl = declOf(sc, q, name);
            if (const char* fn = decl && !decl->empty() ? converterOf(parseOracleDeclType(*decl)) : nullptr)
                return fn;
        }
        if (!like.empty()
            && (isWord(like[0], "TO_TIMESTAMP") || isWord(like[0], "SYSTIMESTAMP") || isWord(like[0], "TIMESTAMP")))
            return "ora_as_timestamp";
        return "ora_as_date";
    }

    [[noreturn]] static void inconsistent(const Seq& at, Kind expected, Kind got)
    {
        throw Failure{932, at.empty() ? 0 : at[0].tok.offset,
                      std::string("inconsistent datatypes: expected ") + kindName(expected) + " got " + kindName(got)};
    }

    // An argument given where a value of the kind of `like` is wanted (NVL's second, DECODE's
    // results and searches ...), converted as Oracle converts it implicitly: text to a number
    // or a date, a number or a date to text; a number and a date do not convert (ORA-00932).
    void convertArgument(Seq& arg, Kind target, const Seq& like, const Scope* sc) const
    {
        const Kind got = kindOf(arg, sc);
        const bool bind = loneBind(arg);
        const char* fn = nullptr;
        if (target == Kind::Number) {
            if (bind)
                fn = "ora_as_number";
            else if (got == Kind::Char)
                fn = "to_number";
            else if (got == Kind::Date)
                inconsistent(arg, target, got);
        } else if (target == Kind::Char) {
            if (got == Kind::Number || got == Kind::Date)
                fn = "to_char";
        } else if (target == Kind::Date) {
            if (got == Kind::Char) // character data, read by the session's format alone
                arg = wrapped("ora_text", std::move(arg));
            if (bind || got == Kind::Char)
                fn = dateConverter(like, sc);
            else if (got == Kind::Number)
                inconsistent(arg, target, got);
        }
        if (fn)
            arg = wrapped(fn, std::move(arg));
    }

    // NVL(a, b): b in a's type. NVL2(a, b, c): c in b's. COALESCE(a, ...): every argument of
    // one kind (ORA-00932 naming the first's). DECODE(e, s1, r1, ..., d): e and the searches
    // in s1's type, the results in r1's (text where r1 is NULL). GREATEST and LEAST: the
    // others in the first's type.
    // CAST converts between the type groups Oracle's table of CAST allows: a number and a
    // date do not convert into each other (ORA-00932).
    void castOperand(const Seq& kids, const Scope* sc) const
    {
        size_t as = 0;
        while (as < kids.size() && !isWord(kids[as], "AS"))
            ++as;
        if (as == 0 || as + 1 >= kids.size() || kids[as + 1].group)
            return;
        const std::string& target = kids[as + 1].tok.upper;
        static const WordSet numbers = {"NUMBER", "INTEGER", "INT", "SMALLINT", "DECIMAL",
                                                                 "NUMERIC", "FLOAT", "REAL", "BINARY_DOUBLE",
                                                                 "BINARY_FLOAT"};
        const Kind want = numbers.count(target) ? Kind::Number
                          : (target == "DATE" || target == "TIMESTAMP") ? Kind::Date
                                                                         : Kind::Unknown;
        if (want == Kind::Unknown)
            return;
        const Seq value(kids.begin(), kids.begin() + static_cast<long>(as));
        const Kind got = kindOf(value, sc);
        if ((want == Kind::Number && got == Kind::Date) || (want == Kind::Date && got == Kind::Number))
            inconsistent(value, want, got);
    }

    void functionArguments(const std::string& fn, Seq& args, const Scope* sc) const
    {
        if (fn != "NVL" && fn != "NVL2" && fn != "COALESCE" && fn != "DECODE" && fn != "GREATEST" && fn != "LEAST"
            && fn != "NULLIF" && fn != "LAG" && fn != "LEAD")
            return;
        std::vector<Seq> parts = splitCommas(args);
        const size_t n = parts.size();
        auto known = [](Kind k) { return k == Kind::Char || k == Kind::Number || k == Kind::Date; };
        if ((fn == "LAG" || fn == "LEAD") && n == 3) {
            // the default is of the value's type: LAG(number, 1, 'none') is ORA-01722
            const Kind value = kindOf(parts[0], sc);
            if (!known(value))
                return;
            convertArgument(parts[2], value, parts[0], sc);
        } else if (fn == "NVL" && n == 2) {
            const Kind first = kindOf(parts[0], sc);
            if (!known(first))
                return;
            convertArgument(parts[1], first, parts[0], sc);
        } else if (fn == "NVL2" && n == 3) {
            const Kind second = kindOf(parts[1], sc);
            if (!known(second))
                return;
            convertArgument(parts[2], second, parts[1], sc);
        } else if (fn == "NULLIF" && n == 2) {
            // no implicit conversion: both of one type group
            const Kind first = kindOf(parts[0], sc), second = kindOf(parts[1], sc);
            if (known(first) && known(second) && first != second)
                inconsistent(parts[1], first, second);
            return;
        } else if (fn == "COALESCE") {
            Kind first = Kind::Unknown;
            for (const Seq& p : parts) {
                const Kind k = kindOf(p, sc);
                if (!known(k))
                    continue;
                if (!known(first))
                    first = k;
                else if (k != first)
                    inconsistent(p, first, k);
            }
            return;
        } else if (fn == "DECODE" && n >= 3) {
            const size_t pairs = (n - 1) / 2;
            const Kind search = kindOf(parts[1], sc);
            // a CHAR(n) value and a CHAR literal compare blank-padded (DECODE's match, a call,
            // knows no column's padding): the literal padded to n
            const bool literal = parts[0].size() == 1 && !parts[0][0].group && parts[0][0].tok.kind == Tok::String;
            const int width = literal ? -1 : charLength(parts[0], 0, parts[0].size(), sc);
            for (size_t k = 0; width > 0 && k < pairs; ++k) {
                Seq& v = parts[1 + 2 * k];
                if (v.size() != 1 || v[0].group || v[0].tok.kind != Tok::String || v[0].tok.value.empty())
                    continue;
                std::string text = v[0].tok.value;
                auto characters = [&text] {
                    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char ch) {
                        return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
                    }));
                };
                while (characters() > width && text.back() == ' ')
                    text.pop_back();
                if (const int missing = width - characters(); missing > 0)
                    text.append(static_cast<size_t>(missing), ' ');
                v[0].tok.value = text;
            }
            if (known(search)) {
                convertArgument(parts[0], search, parts[1], sc);
                for (size_t k = 1; k < pairs; ++k)
                    convertArgument(parts[1 + 2 * k], search, parts[1], sc);
            }
            Kind result = kindOf(parts[2], sc);
            if (result == Kind::Null)
                result = Kind::Char;
            if (known(result)) {
                for (size_t k = 1; k < pairs; ++k)
                    convertArgument(parts[2 + 2 * k], result, parts[2], sc);
                if (n % 2 == 0)
                    convertArgument(parts[n - 1], result, parts[2], sc);
            }
        } else if ((fn == "GREATEST" || fn == "LEAST") && n >= 2) {
            // every argument after the first in the first's type (a number's, whichever)
            const Kind first = kindOf(parts[0], sc);
            if (!known(first))
                return;
            for (size_t k = 1; k < n; ++k)
                convertArgument(parts[k], first, parts[0], sc);
        } else {
            return;
        }
        args = joinCommas(parts);
    }

    // The results of the CASEs of a level, judged as the level is read: of one type (ORA-00932
    // naming the first and the other). A result of more than a few tokens is not judged.
    struct CaseFrame {
        Kind expected = Kind::Unknown;
        size_t result = std::string::npos; // where the result being read began
        // a simple CASE: where its operand began, its type, where the WHEN value being read began
        size_t operand = std::string::npos;
        Kind operandKind = Kind::Unknown;
        size_t when = std::string::npos;
    };
    void caseToken(const Seq& s, size_t i, std::vector<CaseFrame>& cases, const Scope* sc) const
    {
        const Node& n = s[i];
        if (n.group || n.tok.kind != Tok::Word)
            return;
        if (isWord(n, "CASE")) {
            cases.emplace_back();
            if (!isWordAt(s, i + 1, "WHEN"))
                cases.back().operand = i + 1;
            return;
        }
        const bool then = isWord(n, "THEN") || isWord(n, "ELSE");
        if (cases.empty() || !(then || isWord(n, "WHEN") || isWord(n, "END")))
            return;
        CaseFrame& f = cases.back();
        if (f.operand != std::string::npos) {
            // a simple CASE compares its operand with each WHEN value: one type group
            if (isWord(n, "WHEN")) {
                if (f.when == std::string::npos && f.result == std::string::npos && f.operandKind == Kind::Unknown)
                    f.operandKind = kindOf(s, f.operand, i, sc);
                f.when = i + 1;
            } else if (isWord(n, "THEN") && f.when != std::string::npos) {
                const Kind got = kindOf(s, f.when, i, sc);
                if (conflict(f.operandKind, got))
                    throw Failure{932, s[f.when].tok.offset,
                                  std::string("inconsistent datatypes: expected ") + kindName(f.operandKind) + " got " + kindName(got)};
                f.when = std::string::npos;
            }
        }
        if (f.result != std::string::npos && i > f.result && i - f.result <= 4) {
            const Kind got = kindOf(Seq(s.begin() + static_cast<long>(f.result), s.begin() + static_cast<long>(i)), sc);
            if (conflict(f.expected, got))
                throw Failure{932, s[f.result].tok.offset,
                              std::string("inconsistent datatypes: expected ") + kindName(f.expected) + " got " + kindName(got)};
            if (f.expected == Kind::Unknown || f.expected == Kind::Null)
                f.expected = got;
        }
        f.result = then ? i + 1 : std::string::npos;
        if (isWord(n, "END"))
            cases.pop_back();
    }

    const TranslateContext& ctx_;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> tables_;
    // the queries a WITH clause names, with their columns' names and types
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> withQueries_;
    int derivedDepth_ = 0; // inline views typed inside one another
    bool derivedNext_ = false; // the query walked next is an inline view or a WITH query
};

} // namespace

void typedRules(Seq& s, const TranslateContext& ctx, bool storedView)
{
    Typed t(ctx);
    t.walk(s, nullptr, storedView);
}

void queryRules(Seq& s, const TranslateContext& ctx, bool storedView)
{
    pivotClauses(s, ctx);
    nthValueForms(s);
    typedRules(s, ctx, storedView);
}

namespace {

bool mentionsPivot(const Seq& s)
{
    return std::any_of(s.begin(), s.end(), [](const Node& n) {
        return n.group ? mentionsPivot(n.kids) : isWord(n, "PIVOT") || isWord(n, "UNPIVOT");
    });
}

} // namespace

std::vector<QueryColumn> queryColumnDecls(const Seq& q, const TranslateContext& ctx, bool mustName)
{
    Typed t(ctx);
    if (!mentionsPivot(q))
        return t.columnDecls(q, mustName);
    // a PIVOT or UNPIVOT names its own columns: they are read from the query it is written as
    Seq written = q;
    pivotClauses(written, ctx);
    return t.columnDecls(written, mustName);
}

} // namespace dialect
} // namespace qzdb
