// What the files of the dialect translator share among themselves and with no one else: the
// tree of tokens a statement is parsed into, its builders and its serialisation, the rewriting
// passes over it (expressions, clauses, hierarchical queries), the data types, and the
// translator of whole statements whose DDL lives in a file of its own.
#pragma once

#include "OracleSql.h"
#include "OracleSqlLexer.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qzdb {
namespace dialect {

using sql::Tok;
using sql::Token;

// Tree of tokens: a parenthesised group is one node with its contents as children.

struct Node {
    Token tok;               // for a group: the "(" token
    bool group = false;
    std::vector<Node> kids;  // group contents, without the parentheses
};
using Seq = std::vector<Node>;

Node word(std::string text);
// a name written in double quotes, as it is spelled
Node quotedName(const std::string& name);
Node op(std::string text);
Node str(std::string value);
Node num(std::string text);
Node group(Seq kids);
// A word's or operator's text holds no NUL, so the two texts are walked together to the first
// difference, without measuring the constant first.
inline bool sameText(const std::string& text, const char* w)
{
    const char* p = text.c_str();
    while (*w && *p == *w) {
        ++p;
        ++w;
    }
    return *p == *w;
}
// A fixed set of upper-case words or operators that the passes ask of nearly every token: kept
// by first character and length and compared in place, with no hashing and no tree walk.
class WordSet {
public:
    WordSet(std::initializer_list<std::string_view> words)
    {
        for (std::string_view w : words)
            if (!w.empty())
                buckets_[slot(w[0])].push_back(w);
    }
    size_t count(const std::string& text) const
    {
        if (text.empty())
            return 0;
        for (std::string_view w : buckets_[slot(text[0])])
            if (w.size() == text.size() && std::memcmp(w.data(), text.data(), w.size()) == 0)
                return 1;
        return 0;
    }

private:
    static size_t slot(char c) { return static_cast<unsigned char>(c) & 63; }
    std::array<std::vector<std::string_view>, 64> buckets_;
};
// The passes ask these of every token, mostly of words that differ from the first letter on:
// that letter is looked at before the whole text.
inline bool isWord(const Node& n, const char* w)
{
    return !n.group && n.tok.kind == Tok::Word && n.tok.upper[0] == w[0] && sameText(n.tok.upper, w);
}
inline bool isOp(const Node& n, const char* o)
{
    return !n.group && n.tok.kind == Tok::Op && n.tok.upper[0] == o[0] && sameText(n.tok.upper, o);
}
inline bool isWordAt(const Seq& s, size_t i, const char* w) { return i < s.size() && isWord(s[i], w); }
inline bool isOpAt(const Seq& s, size_t i, const char* o) { return i < s.size() && isOp(s[i], o); }
inline bool isName(const Node& n) { return !n.group && (n.tok.kind == Tok::Word || n.tok.kind == Tok::QuotedIdent); }
inline std::string nameOf(const Node& n) { return n.tok.kind == Tok::QuotedIdent ? n.tok.value : n.tok.upper; }

struct Failure {
    int code;
    int offset;
    std::string text = {};      // Oracle's text with its arguments; empty: the code's own text
    const char* what = nullptr; // the construct an ORA-03001 names
};

std::vector<Seq> splitCommas(const Seq& s);
Seq joinCommas(const std::vector<Seq>& parts);
Seq callSeq(const std::string& fn, const std::vector<Seq>& args);
// A part of the statement with the blanks it was written with (between tokens: one).
std::string writtenText(const Seq& s);
inline Seq paren(const Seq& s) { return {group(s)}; }

// Nesting deeper than this is refused, so that no statement text can exhaust the stack of
// the recursive rewriter (Oracle allows 255 levels of nested subqueries).
constexpr int kMaxDepth = 255;

void breakPoint(size_t steps);
Seq buildTree(const std::vector<Token>& toks, size_t& i, size_t end, bool nested, int depth);
bool isReserved(const Node& n);
void emit(const Seq& s, std::string& out, const std::vector<std::string>& binds,
          std::vector<std::pair<int, int>>* offsets = nullptr, int base = 0);
const WordSet& reservedWords();
std::string emitSeq(const Seq& s, const std::vector<std::string>& binds);
inline long long toLL(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }
bool signedInt(const Seq& s, size_t& i, long long& v);
bool qualifiedName(const Seq& s, size_t& i, std::string& schema, std::string& name);
// The statements that record what DML through a view needs (OracleSqlViews.cpp): its query
// after CREATE VIEW ... AS, its clause ('R' WITH READ ONLY, 'C' WITH CHECK OPTION, 0 none).
std::vector<std::string> viewDmlRecord(const Seq& q, char clause, const std::string& dbPrefix, const std::string& view,
                                       const std::vector<std::string>& columnNames, const TranslateContext& ctx);

// A number no other translation of this process has, for the NEXTVAL references of one.
long long newNextvalStatement();

struct Rewriter {
    const TranslateContext& ctx;
    long long nextvalStatement = 0; // the statement's number for its NEXTVAL references
    int nextvalPlaces = 0;
    // "DB.SEQUENCE" of each NEXTVAL of the statement: its CURRVAL gives the row's NEXTVAL
    // value too, wherever it stands
    std::set<std::string> nextvalSequences = {};
    void findNextvals(const Seq& s, int depth = 0);
    std::string dbPrefix(const std::string& qualifier) const;
    void pass1(Seq& s, bool topLevel);
    bool wordForm(Seq& s, size_t& i, Seq& out, const std::string& clause);
    bool sequenceReference(const Seq& s, size_t& i, Seq& out);
    bool pseudoColumn(const std::string& u, Seq& out) const;
    void rowids(Seq& s);
    bool resolveTableRef(const Seq& s, size_t& i, Seq& out, const std::string& clause, const std::string& levelKind);
    bool specialCall(const std::string& u, Node& g, Seq& out);
    static bool analyticCall(const std::string& u, const Seq& s, size_t& i, Seq& out);
    static void fetchFirst(Seq& s);
    static void withTies(Seq& s, size_t fetchAt, const Seq& offset, const Seq& count, size_t end);
    static Seq percentOfRows(const Seq& s, size_t fetchAt, const Seq& percent);
    static void fixOrderBy(Seq& s);
    static bool isOuterMark(const Node& n) { return n.group && n.kids.size() == 1 && isOp(n.kids[0], "+"); }
    static std::vector<std::pair<size_t, size_t>> queryBlocks(const Seq& s);
    static bool conjuncts(const Seq& s, size_t b, size_t e, std::vector<Seq>& out);
    static void outerJoins(Seq& s);
    static void outerJoinBlock(Seq& s, size_t begin, size_t end);
    void rownum(Seq& s);
    void rownumBlock(Seq& s, size_t begin, size_t end, bool compound);
    static Seq rownumLimit(const Seq& c);
    static Seq rownumMin(const Seq& a, const Seq& b);
    void pass2(Seq& s);
    void pass2Range(Seq& s, size_t begin, size_t end, Seq& out);
    static bool isArith(const Node& n);
    static bool isComparison(const Node& n);
    static bool isIntervalValue(const Node* e, size_t count);
    static bool endsOperand(const Node& n);
    static size_t operandEnd(const Seq& s, size_t i);
    static Seq buildChain(const std::vector<Seq>& operands, const std::vector<std::string>& ops);
};

// CAST(x AS type) for the types whose conversion SQLite does otherwise (g: the arguments);
// false when SQLite's CAST does what Oracle's does.
bool castCall(Node& g, Seq& out);
// UPDATE t alias SET alias.c = ... and DELETE [FROM] t alias as SQLite writes them.
void updateDeleteAlias(Seq& s);
// INSERT INTO t alias (alias.c, ...): the alias goes, and with it the qualifiers of the columns.
void insertAlias(Seq& s);
// INSERT ... VALUES (..., DEFAULT, ...): the DEFAULT columns left out (ORA-03001 where the
// table's columns are not known). UPDATE ... SET c = ROWNUM: each row's number in the
// statement (ORA-03001 with ROWNUM in the WHERE clause too). Both before the general passes.
void defaultValues(Seq& s, const TranslateContext& ctx);
void rownumInSet(Seq& s);
// UPDATE ... SET c = DEFAULT: the column's default as written in its DDL (NULL without one).
void defaultInSet(Seq& s, const TranslateContext& ctx);
void keyedUpdatePlan(const Seq& s, const std::vector<std::string>& binds, Translation& tr);
// PIVOT and UNPIVOT clauses become the queries they stand for (OracleSqlPivot.cpp).
void pivotClauses(Seq& s, const TranslateContext& ctx, int depth = 0);
// NTH_VALUE ... FROM FIRST | LAST, RESPECT | IGNORE NULLS as calls (OracleSqlAnalytic.cpp).
void nthValueForms(Seq& s, int depth = 0);
// The hypothetical RANK, DENSE_RANK, PERCENT_RANK and CUME_DIST of one value as counts of the
// group's rows (OracleSqlAnalytic.cpp).
void hypotheticalRanks(Seq& s, int depth = 0);
// COUNT(DISTINCT x) OVER (PARTITION BY ...) by the dense ranks of x (OracleSqlAnalytic.cpp).
void distinctCounts(Seq& s, int depth = 0);
// ORA-03001 naming a query form the translation does not serve (PIVOT, APPLY, LATERAL, the
// SEARCH and CYCLE clauses of recursive WITH), in s or any of its groups.
void unservedQueryForms(const Seq& s, int depth = 0);
// Recursive WITH elements as Oracle runs them: their column list and UNION ALL required,
// cycles stopped (ORA-32044) or marked by the CYCLE clause, SEARCH DEPTH or BREADTH FIRST.
void recursiveWith(Seq& s, const TranslateContext* ctx = nullptr);
// ORA-02287 for NEXTVAL outside the select list of the top-level query, the VALUES of an
// INSERT and the SET of an UPDATE (and anywhere in the query of a view).
void sequencePlaces(const Seq& s, bool view);
// ORA-01426 for a number literal beyond NUMBER's range, ORA-00933 for ORDER BY before a set
// operator, ORA-30929 for ORDER SIBLINGS BY without CONNECT BY, ORA-00904 for a compound
// query's ORDER BY naming a column its first branch does not select; in s and its groups.
void queryChecks(const Seq& s);
// ORA-00923 for a query block without FROM, in s or any of its groups.
void requireFrom(const Seq& s, int depth = 0);
// x op ANY|SOME|ALL (subquery) as EXISTS and NOT EXISTS; in every group of s.
void quantifiedComparisons(Seq& s, int depth = 0);
// GROUP BY ROLLUP, CUBE and GROUPING SETS as the UNION ALL of their groupings.
void groupingSets(Seq& s);
// ORA-00936 for a WHERE or HAVING without its condition and an empty IN list, ORA-00920 for a
// searched CASE whose WHEN is one operand alone, in s or any of its groups.
void missingConditions(const Seq& s, int depth = 0);
// ORA-00937 and ORA-00979 for select-list columns of a grouped query that are not grouped.
void groupChecks(const Seq& s);
// AGG(AGG(x)) over a GROUP BY: the outer aggregate over the values of the groups
// (ORA-00978 without GROUP BY).
void nestedAggregates(Seq& s);
// Scalar subqueries answer ORA-01427 for a second row, SUM and AVG ORA-01722 for a text that
// is no number (both when the query runs); in every group of s.
void scalarChecks(Seq& s, int depth = 0);
// column op 'text' (or a bind) with the text taken as a DATE in the session's format where the
// column holds a date; in every group of s.
void dateComparisons(Seq& s, int depth = 0);
// RANGE windows with an offset: the sort key as a number of days where it is a date, and
// INTERVAL DAY TO SECOND offsets as days; in every group of s. Runs after pass 1.
void monthWindows(Seq& s);
void rangeWindows(Seq& s);
// Number literals of more than 15 significant digits, which a double would cut to 15: their
// text as arguments of the decimal arithmetic (ora_add ...), else ora_number_literal('digits').
// Runs on the rewritten statement.
void exactNumberLiterals(Seq& s, bool arithmetic = false);
// The rules that need the declared types of the columns named (TranslateContext::tableColumns)
// or the shape of whole query blocks: text compared with NUMBER columns and numbers with
// character columns converted as Oracle converts them, NVL's second argument in the first's
// type, and Oracle's errors for statements it refuses. Runs first, on the statement as written.
void typedRules(Seq& s, const TranslateContext& ctx, bool storedView = false);
// A query as written, made ready for the general passes: PIVOT and NTH_VALUE forms, then the
// type rules. Every query runs through it, whether it is run or stored (a view, CREATE TABLE
// ... AS), so that a stored query answers as the query alone does.
void queryRules(Seq& s, const TranslateContext& ctx, bool storedView = false);

// Oracle's datatype rules in one place (OracleSqlTypeRules.cpp): the type group of a
// function's documented result, the functions whose arguments are character values (a DATE
// or TIMESTAMP given to one becomes its text in the session's format), and whether two
// character values compare blank-padded (only CHAR with CHAR).
enum class TypeGroup { Unknown, Null, Char, Number, Date };
TypeGroup functionResultGroup(const std::string& fn);
bool takesCharacterArguments(const std::string& fn);
bool blankPaddedComparison(bool leftChar, bool rightChar);
// CREATE TABLE ... AS SELECT: the name and declared type of each column of the query's
// result as the catalogue tells them (a column of a table or view keeps its type, "*"
// expands to the columns; decl "" where the columns do not tell), and the type the
// operands' types give an expression (fallback: NUMBER, DATE or ""). Empty when a name is
// not known (a "*" of a table not in the catalogue); ORA-00998 for an expression without alias.
struct QueryColumn {
    std::string name, decl, fallback;
    bool notNull = false; // a column of a table that declares it NOT NULL, selected as itself
    bool text = false;    // an expression of character type whose length is not told
};
// mustName: an expression without an alias is ORA-00998, as a CREATE TABLE ... AS needs.
std::vector<QueryColumn> queryColumnDecls(const Seq& q, const TranslateContext& ctx, bool mustName = true);
// Chains of AND and OR nested into parentheses, so that SQLite's depth limit does not count
// the number of conditions; ORA-01795 for a list of values beyond Oracle's limit. Runs last,
// on chains of kChunk (32) operands and more; before the other passes on chains of thousands,
// so that no pass that edits a level in place meets them whole.
void longConditions(Seq& s, size_t threshold = 32);
constexpr size_t kLongChain = 1024;
// ORA-03001 for a statement of more ANDs and ORs than SQLite's planner takes in good time
// (its work grows faster than the number of terms, and tens of thousands find no plan).
constexpr size_t kMaxConditions = 16384;
size_t boundConditions(const Seq& s); // the number of ANDs and ORs

std::string typeText(const Seq& t, size_t& i, int& errorOffset);
std::string columnTypeText(const std::string& type);
std::vector<std::string> selectListTypes(const Seq& s);
std::vector<std::string> selectListNames(const Seq& s);
// Where the items of a query block's select list are in s: after SELECT (and DISTINCT, ALL or
// UNIQUE) up to FROM or INTO; false when s has no SELECT.
bool selectListBounds(const Seq& s, size_t& begin, size_t& end);
// Turns the unquoted aliases of the main query's select list into the quoted upper-case names
// Oracle makes of them, so that a table built from the query keeps its columns' names.
void spellSelectAliases(Seq& s);
std::vector<Translation::QuotedName> quotedReferences(const std::vector<Token>& toks);

// CURSOR(subquery) items of the main query's select list (OracleSqlCursor.cpp): found, with
// the names of their columns, before the passes; made values of their rows after them.
struct CursorItem {
    size_t item;
    std::vector<std::string> names;
};
std::vector<CursorItem> findCursorItems(Seq& s);
void wrapCursorItems(Seq& s, const std::vector<CursorItem>& items);

struct ConnectBy {
    static bool isClause(const Node& n);
    static Seq qualify(const Seq& in, const std::string& alias, const Seq& level, bool allowPrior, bool& sawPrior);
    static void pass(Seq& s, bool wrapAlways, const TranslateContext* ctx = nullptr);
    static Seq rewrite(const Seq& b, bool wrap, const TranslateContext* ctx);
};

// ORA-03001 for name@link (but in CREATE SYNONYM) and for ORGANIZATION EXTERNAL.
void refuseDatabaseLinks(const Seq& s);

struct Translator {
    const TranslateContext& ctx;
    Translation& tr;
    Seq s;
    Rewriter rw{ctx};
    std::string db(const std::string& qualifier) const { return rw.dbPrefix(qualifier); }
    std::string owner(const std::string& qualifier) const;
    std::string text(const std::string& prefix = {}) const;
    void general();
    void run();
    void typedItemTypes(const Seq& written);
    void selectInto();
    void forUpdate();
    void multiInsert();
    void merge();
    void alterSession();
    void comment();
    void create();
    void createTable(size_t i, bool temporary);
    static Seq stripConstraintExtras(const Seq& in);
    void recordConstraints(const std::string& schema, const std::string& table, const std::vector<Seq>& written,
                           const std::vector<Seq>& translated);
    void forgetConstraints(const std::string& schema, const std::string& table);
    void recordIndexExpressions(const std::string& schema, const std::string& index, const std::string& table,
                                const Seq& columns);
    void forgetIndex(const std::string& schema, const std::string& index);
    void recordDefault(const std::string& schema, const std::string& table, const Seq& column);
    void renameDeclared(const std::string& schema, const std::string& table, const std::string& newTable,
                        const std::string& column, const std::string& newColumn);
    static void wrapDefault(Seq& rest);
    static bool takeDefaultOnNull(Seq& rest);
    void refuseOtherSchemaKey(const std::string& refSchema, int offset) const;
    void unqualifyReferences(Seq& clauses) const;
    static void takeNotNull(Seq& rest);
    void createView(size_t i, bool orReplace, bool force = false);
    void createIndex(size_t i, bool unique);
    void createSequence(size_t i);
    void createSynonym(size_t i, bool orReplace, bool isPublic);
    void drop();
    std::string referencedKeyCheck(int code, const std::string& schema, const std::string& name, bool enabledOnly) const;
    static bool sequenceDefault(const Seq& s, size_t& i);
    void analyze();
    void alter();
    bool alterTableConstraints(size_t i, const std::string& schema, const std::string& table);
    void addConstraint(const std::string& schema, const std::string& table, const Seq& item);
    void notNullConstraint(const std::string& schema, const std::string& table, const std::string& column,
                           const std::string& name, bool disabled, bool novalidate);
    void modifyColumn(const std::string& schema, const std::string& table, const Seq& item);
    void takeConstraints(const std::string& schema, const std::string& table);
    void typeChangeChecks(const std::string& schema, const std::string& table, const std::string& col,
                          const std::string& from, const std::string& to, int offset);
    void modifyIdentity(const std::string& schema, const std::string& table, const std::string& column, const Seq& item,
                        size_t k);
    std::string identityColumn(const std::string& schema, const std::string& table, const std::string& column, Seq& rest,
                               bool& onNull);
    std::string databaseName(const std::string& schema) const;
    void createMaterializedView(size_t i);
    void keepTemporaryTable(const std::string& schema, const std::string& table, size_t after);
    void defaultSequences(Seq& rest, int depth = 0);
    // qualifiedName, with the user's own schema named as no schema (its objects are in the
    // session's own database)
    bool ownName(size_t& i, std::string& schema, std::string& name)
    {
        const bool ok = qualifiedName(s, i, schema, name);
        if (!schema.empty() && schema == (ctx.currentSchema.empty() ? ctx.ownSchema : ctx.currentSchema))
            schema.clear();
        return ok;
    }
};

} // namespace dialect
} // namespace qzdb
