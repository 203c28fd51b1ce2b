// The translator's entry: the classification of a statement by its
// first words, the checks on the whole text before its tree is built, and the dispatch over
// the kinds of statement (queries and DML through the rewriting passes, SELECT ... INTO and
// ALTER SESSION here, DDL in its own file); also the DDL of the engine's catalogue tables.

#include "OracleSql.h"

#include "OraError.h"
#include "OraFunctions.h"
#include "Catalog.h"
#include "CursorValue.h"
#include "OracleSqlInternal.h"
#include "OracleSqlLexer.h"

#include <algorithm>
#include <cstring>

namespace qzdb {

using sql::Tok;
using sql::Token;
using namespace dialect;

namespace {

// ---------------------------------------------------------------------------

struct Classified {
    StmtKind kind = StmtKind::Other;
    int stmtType = stmt_type::Unknown;
    int fn = 0;
    bool ddl = false;
    bool passThrough = false;
    bool plsql = false; // the text may hold ";" of its own
};

Classified classify(const std::vector<Token>& t)
{
    Classified c;
    auto w = [&](size_t i) -> std::string {
        return i < t.size() && (t[i].kind == Tok::Word) ? t[i].upper : std::string();
    };
    const std::string k = w(0);
    if (k == "SELECT" || k == "WITH" || (t.size() > 0 && t[0].kind == Tok::Op && t[0].upper == "(")) {
        c = {StmtKind::Select, stmt_type::Select, sql_fn::Select};
        if (k.empty()) {
            // "(select ...)": look through the parentheses
            size_t i = 0;
            while (i < t.size() && t[i].kind == Tok::Op && t[i].upper == "(")
                ++i;
            if (w(i) != "SELECT" && w(i) != "WITH")
                c = {};
        }
    } else if (k == "INSERT") {
        c = {StmtKind::Insert, stmt_type::Insert, sql_fn::Insert};
    } else if (k == "UPDATE") {
        c = {StmtKind::Update, stmt_type::Update, sql_fn::Update};
    } else if (k == "DELETE") {
        c = {StmtKind::Delete, stmt_type::Delete, sql_fn::Delete};
    } else if (k == "MERGE") {
        c = {StmtKind::Merge, stmt_type::Merge, sql_fn::Merge};
    } else if (k == "BEGIN") {
        c = {StmtKind::PlsqlBlock, stmt_type::Begin, sql_fn::PlsqlExecute, false, true, true};
    } else if (k == "DECLARE") {
        c = {StmtKind::PlsqlBlock, stmt_type::Declare, sql_fn::PlsqlExecute, false, true, true};
    } else if (k == "CALL") {
        c = {StmtKind::Call, stmt_type::Call, sql_fn::CallMethod, false, true, false};
    } else if (k == "CREATE") {
        c = {StmtKind::Create, stmt_type::Create, 0, true};
        size_t i = 1;
        if (w(i) == "OR" && w(i + 1) == "REPLACE")
            i += 2;
        while (w(i) == "GLOBAL" || w(i) == "TEMPORARY" || w(i) == "PUBLIC" || w(i) == "UNIQUE" || w(i) == "BITMAP"
               || w(i) == "FORCE" || w(i) == "NOFORCE" || w(i) == "EDITIONABLE" || w(i) == "NONEDITIONABLE"
               || w(i) == "EDITIONING")
            ++i;
        const std::string o = w(i);
        if (o == "TABLE") c.fn = sql_fn::CreateTable;
        else if (o == "VIEW") c.fn = sql_fn::CreateView;
        else if (o == "INDEX") c.fn = sql_fn::CreateIndex;
        else if (o == "SEQUENCE") c.fn = sql_fn::CreateSequence;
        else if (o == "SYNONYM") c.fn = sql_fn::CreateSynonym;
        else if (o == "MATERIALIZED" && w(i + 1) == "VIEW") c.fn = sql_fn::CreateTable;
        else if (o == "USER") { c.fn = sql_fn::CreateUser; c.passThrough = true; }
        else if (o == "PROCEDURE") { c.fn = sql_fn::CreateProcedure; c.passThrough = c.plsql = true; }
        else if (o == "FUNCTION") { c.fn = sql_fn::CreateFunction; c.passThrough = c.plsql = true; }
        else if (o == "PACKAGE") { c.fn = w(i + 1) == "BODY" ? sql_fn::CreatePackageBody : sql_fn::CreatePackage; c.passThrough = c.plsql = true; }
        else if (o == "TRIGGER") { c.fn = sql_fn::CreateTrigger; c.passThrough = c.plsql = true; }
        else if (o == "TYPE") { c.fn = sql_fn::CreateType; c.passThrough = c.plsql = true; }
        else c.passThrough = true;
    } else if (k == "DROP") {
        c = {StmtKind::Drop, stmt_type::Drop, 0, true};
        size_t i = 1;
        if (w(i) == "PUBLIC")
            ++i;
        const std::string o = w(i);
        if (o == "TABLE") c.fn = sql_fn::DropTable;
        else if (o == "VIEW") c.fn = sql_fn::DropView;
        else if (o == "INDEX") c.fn = sql_fn::DropIndex;
        else if (o == "SEQUENCE") c.fn = sql_fn::DropSequence;
        else if (o == "SYNONYM") c.fn = sql_fn::DropSynonym;
        else if (o == "MATERIALIZED" && w(i + 1) == "VIEW") c.fn = sql_fn::DropTable;
        else if (o == "USER") { c.fn = sql_fn::DropUser; c.passThrough = true; }
        else if (o == "PROCEDURE") { c.fn = sql_fn::DropProcedure; c.passThrough = true; }
        else if (o == "FUNCTION") { c.fn = sql_fn::DropFunction; c.passThrough = true; }
        else if (o == "PACKAGE") { c.fn = sql_fn::DropPackage; c.passThrough = true; }
        else if (o == "TRIGGER") { c.fn = sql_fn::DropTrigger; c.passThrough = true; }
        else if (o == "TYPE") { c.fn = sql_fn::DropType; c.passThrough = true; }
        else c.passThrough = true;
    } else if (k == "ALTER") {
        if (w(1) == "SESSION") {
            c = {StmtKind::AlterSession, stmt_type::Alter, sql_fn::AlterSession};
        } else {
            c = {StmtKind::Alter, stmt_type::Alter, 0, true};
            const std::string o = w(1);
            if (o == "TABLE") c.fn = sql_fn::AlterTable;
            else if (o == "SEQUENCE") c.fn = sql_fn::AlterSequence;
            else if (o == "INDEX") c.fn = sql_fn::AlterIndex;
            else if (o == "USER") { c.fn = sql_fn::AlterUser; c.passThrough = true; }
            else c.passThrough = true;
        }
    } else if (k == "ANALYZE") {
        c = {StmtKind::Alter, stmt_type::Unknown, w(1) == "INDEX" ? sql_fn::AnalyzeIndex : sql_fn::AnalyzeTable, true};
    } else if (k == "TRUNCATE") {
        c = {StmtKind::Truncate, stmt_type::Unknown, sql_fn::Truncate, true};
    } else if (k == "GRANT") {
        c = {StmtKind::Grant, stmt_type::Unknown, sql_fn::Grant, true};
    } else if (k == "REVOKE") {
        c = {StmtKind::Revoke, stmt_type::Unknown, sql_fn::Revoke, true};
    } else if (k == "COMMENT") {
        c = {StmtKind::Comment, stmt_type::Unknown, sql_fn::Comment, true};
    } else if (k == "RENAME") {
        c = {StmtKind::Rename, stmt_type::Unknown, sql_fn::Rename, true};
    } else if (k == "COMMIT") {
        c = {StmtKind::Commit, stmt_type::Unknown, sql_fn::Commit};
    } else if (k == "ROLLBACK") {
        c = {StmtKind::Rollback, stmt_type::Unknown, sql_fn::Rollback};
    } else if (k == "SAVEPOINT") {
        c = {StmtKind::Savepoint, stmt_type::Unknown, sql_fn::Savepoint};
    } else if (k == "EXPLAIN") {
        c = {StmtKind::Explain, stmt_type::Unknown, sql_fn::Explain};
    } else if (k == "LOCK") {
        c = {StmtKind::Lock, stmt_type::Unknown, sql_fn::Lock};
    } else if (k == "SET" && w(1) == "TRANSACTION") {
        c = {StmtKind::SetTransaction, stmt_type::Unknown, sql_fn::SetTransaction};
    }
    return c;
}

} // namespace

namespace dialect {

std::string Translator::owner(const std::string& qualifier) const
{
    if (!qualifier.empty())
        return sql::quoteString(qualifier);
    if (!ctx.currentSchema.empty())
        return sql::quoteString(ctx.currentSchema);
    return "ora_user()";
}

// The statement's SQL; `prefix` is text put before it (offsets are mapped past it).
std::string Translator::text(const std::string& prefix) const
{
    std::string out;
    tr.offsetMap.clear();
    emit(s, out, tr.bindNames, &tr.offsetMap, static_cast<int>(prefix.size()));
    return prefix + out;
}

namespace {

bool queryGroup(const Node& n)
{
    if (!n.group || n.kids.empty())
        return false;
    if (isWord(n.kids[0], "SELECT") || isWord(n.kids[0], "WITH"))
        return true;
    // (query), or ((query) union ...)
    return queryGroup(n.kids[0]) && (n.kids.size() == 1 || isWord(n.kids[1], "UNION") || isWord(n.kids[1], "INTERSECT")
                                     || isWord(n.kids[1], "MINUS") || isWord(n.kids[1], "EXCEPT"));
}

bool compoundWord(const Node& n)
{
    return isWord(n, "UNION") || isWord(n, "INTERSECT") || isWord(n, "MINUS") || isWord(n, "EXCEPT") || isWord(n, "ALL");
}

// A query in parentheses where a query stands: the branches of a compound, "(select ...)
// order by 1", a statement of one. Oracle takes them; SQLite takes a query in parentheses
// only where a subquery stands, so each becomes SELECT * FROM (query), which keeps its
// columns, their names and their order.
void parenthesizedQueries(Seq& s, bool queryLevel)
{
    for (size_t i = 0; i < s.size(); ++i) {
        if (!s[i].group)
            continue;
        // the query a WITH clause's last name leads to
        const bool afterWith = queryLevel && i >= 2 && isWord(s[0], "WITH") && s[i - 1].group && isWord(s[i - 2], "AS");
        const bool branch = queryGroup(s[i])
                            && ((i > 0 && compoundWord(s[i - 1]))
                                || (afterWith && (i + 1 == s.size() || compoundWord(s[i + 1]) || isWord(s[i + 1], "ORDER")
                                                  || isWord(s[i + 1], "FETCH") || isWord(s[i + 1], "OFFSET")))
                                || (i == 0 && (queryLevel || (s.size() > 1 && compoundWord(s[1])))
                                    && (s.size() == 1 || compoundWord(s[1]) || isWord(s[1], "ORDER")
                                        || isWord(s[1], "FETCH") || isWord(s[1], "OFFSET"))));
        parenthesizedQueries(s[i].kids, false);
        if (!branch)
            continue;
        if (i > 0 && isWord(s[i - 1], "MINUS")) {
            // "minus (" reads to the rewriter as a call, which it leaves as it is
            const int at = s[i - 1].tok.offset;
            s[i - 1] = word("EXCEPT");
            s[i - 1].tok.offset = at;
        }
        while (s[i].kids.size() == 1 && s[i].kids[0].group) {
            Node inner = std::move(s[i].kids[0]); // ((query)) is (query)
            s[i] = std::move(inner);
        }
        const int at = s[i].tok.offset;
        Seq select{word("SELECT"), op("*"), word("FROM"), std::move(s[i])};
        for (Node& n : select)
            if (!n.group)
                n.tok.offset = at;
        s.erase(s.begin() + static_cast<long>(i));
        s.insert(s.begin() + static_cast<long>(i), select.begin(), select.end());
        i += select.size() - 1;
    }
}

} // namespace

void Translator::general()
{
    pivotClauses(s, ctx);
    nthValueForms(s);
    hypotheticalRanks(s);
    distinctCounts(s);
    sequencePlaces(s, tr.sqlFunctionCode == sql_fn::CreateView);
    queryChecks(s);
    recursiveWith(s, &ctx);
    unservedQueryForms(s);
    requireFrom(s);
    missingConditions(s);
    groupChecks(s);
    nestedAggregates(s);
    scalarChecks(s);
    dateComparisons(s);
    quantifiedComparisons(s);
    groupingSets(s);
    ConnectBy::pass(s, false, &ctx);
    rw.findNextvals(s);
    rw.pass1(s, true);
    monthWindows(s);
    rangeWindows(s);
    rw.pass2(s);
    exactNumberLiterals(s);
    longConditions(s);
    parenthesizedQueries(s, tr.kind == StmtKind::Select);
}

void Translator::typedItemTypes(const Seq& written)
{
    // a translation that selects * from what it made (grouping sets, a row limit) tells no
    // item's type: the written query's items are its columns
    const bool unlisted = tr.selectTypes.empty();
    if (!unlisted && std::none_of(tr.selectTypes.begin(), tr.selectTypes.end(),
            [](const std::string& t) { return t.empty() || t == "VARCHAR2(4000)" || t.rfind("CHAR(", 0) == 0; }))
        return;
    // (a query's describe does not hang on the session's date format, so that its translation
    // is kept)
    TranslateContext described = ctx;
    described.dateFormat = nullptr;
    std::vector<QueryColumn> columns;
    try {
        columns = queryColumnDecls(written, described, false);
    } catch (const Failure&) {
        return; // the translation has judged the query already; a shape not known here says nothing
    }
    if (unlisted)
        tr.selectTypes.resize(columns.size());
    if (columns.size() != tr.selectTypes.size())
        return;
    // a DATE or a NUMBER (which a describe without a row cannot read from a value), or a text
    // whose length the operand columns tell (UPPER of a CHAR(3) is a CHAR(3), NVL of a
    // VARCHAR2(60) and a literal a VARCHAR2(60)): the length a client sizes it by
    for (size_t k = 0; k < columns.size(); ++k) {
        const std::string& more = columns[k].fallback;
        const bool text = more.rfind("VARCHAR2(", 0) == 0 || more.rfind("CHAR(", 0) == 0
            || more.rfind("VARCHAR2 CHAR(", 0) == 0 || more.rfind("CHAR CHAR(", 0) == 0;
        // a column of an inline view made by binary arithmetic, which SQLite gives no type
        const std::string& decl = columns[k].decl;
        // (or of a column's type which the translated item does not declare: CONNECT_BY_ROOT
        // of it, a column of what the translation selects * from)
        if (!decl.empty()) {
            if (tr.selectTypes[k].empty())
                tr.selectTypes[k] = decl;
            continue;
        }
        // (the translated item's character type is of its literals alone)
        const std::string& was = tr.selectTypes[k];
        const bool wasText = was.rfind("VARCHAR2", 0) == 0 || was.rfind("CHAR(", 0) == 0;
        if ((was.empty() && (more == "DATE" || more == "NUMBER" || more.rfind("RAW(", 0) == 0))
            || (text && (was.empty() || wasText)))
            tr.selectTypes[k] = more;
        // a number the operands tell (GROUPING, LEVEL, LAG of a number), which a client
        // would otherwise size as text
        if (more == "NUMBER" && (tr.selectTypes[k].empty() || tr.selectTypes[k] == "VARCHAR2(4000)"))
            tr.selectTypes[k] = more;
    }
}

void Translator::run()
{
    refuseDatabaseLinks(s);
    // a query's columns are named by their items as written, before the type rules convert them
    if (tr.kind == StmtKind::Select)
        tr.selectNames = selectListNames(s);
    // the query as written, whose column types tell the DATE of an expression SQLite's result
    // does not declare (a client would type it by its first value, NULL in LAG's first row)
    const Seq written = tr.kind == StmtKind::Select ? s : Seq();
    if (tr.kind == StmtKind::Select || tr.kind == StmtKind::Insert || tr.kind == StmtKind::Update
        || tr.kind == StmtKind::Delete) {
        if (boundConditions(s) >= kLongChain)
            longConditions(s, kLongChain);
        queryRules(s, ctx);
    }
    switch (tr.kind) {
    case StmtKind::Select: {
        selectInto();
        const std::vector<CursorItem> cursors = findCursorItems(s);
        forUpdate();
        general();
        wrapCursorItems(s, cursors);
        tr.sql = text();
        tr.selectTypes = selectListTypes(s);
        typedItemTypes(written);
        for (const CursorItem& c : cursors)
            if (c.item < tr.selectTypes.size())
                tr.selectTypes[c.item] = std::string(kCursorColumnType);
        return;
    }
    case StmtKind::Insert:
        if (isWordAt(s, 1, "ALL") || isWordAt(s, 1, "FIRST")) {
            multiInsert();
            return;
        }
        // DML on an inline view: not translated to its table (a stored view's DML is)
        if (isWordAt(s, 1, "INTO") && s.size() > 2 && s[2].group)
            throw Failure{3001, s[2].tok.offset, {}, "INSERT into a subquery"};
        insertAlias(s);
        defaultValues(s, ctx);
        general();
        tr.sql = text();
        return;
    case StmtKind::Update:
        if (s.size() > 1 && s[1].group)
            throw Failure{3001, s[1].tok.offset, {}, "UPDATE of a subquery"};
        updateDeleteAlias(s);
        defaultInSet(s, ctx);
        rownumInSet(s);
        general();
        tr.sql = text();
        keyedUpdatePlan(s, tr.bindNames, tr);
        return;
    case StmtKind::Delete:
        if (!isWordAt(s, 1, "FROM"))
            s.insert(s.begin() + 1, word("FROM"));
        if (s.size() > 2 && s[2].group)
            throw Failure{3001, s[2].tok.offset, {}, "DELETE from a subquery"};
        updateDeleteAlias(s);
        general();
        tr.sql = text();
        return;
    case StmtKind::Merge:
        merge();
        return;
    case StmtKind::Explain:
        throw Failure{3001, s[0].tok.offset};
    case StmtKind::AlterSession:
        alterSession();
        tr.sql.clear();
        return;
    case StmtKind::Grant:
    case StmtKind::Revoke:
    case StmtKind::Lock:
    case StmtKind::SetTransaction:
        tr.sql.clear();
        return;
    case StmtKind::Commit:
        tr.sql = "COMMIT";
        return;
    case StmtKind::Rollback:
        for (size_t i = 1; i < s.size(); ++i)
            if (isWord(s[i], "TO")) {
                size_t k = i + 1;
                if (isWordAt(s, k, "SAVEPOINT"))
                    ++k;
                if (k >= s.size() || !isName(s[k]))
                    throw Failure{905, k < s.size() ? s[k].tok.offset : s.back().tok.offset};
                tr.savepointName = nameOf(s[k]);
                tr.sql = "ROLLBACK TO SAVEPOINT " + sql::quoteIdent(tr.savepointName);
                return;
            }
        tr.sql = "ROLLBACK";
        return;
    case StmtKind::Savepoint:
        if (s.size() != 2 || !isName(s[1]))
            throw Failure{s.size() < 2 ? 905 : 933, s.size() < 2 ? s[0].tok.offset : s[s.size() > 2 ? 2 : 1].tok.offset};
        tr.savepointName = nameOf(s[1]);
        tr.sql = "SAVEPOINT " + sql::quoteIdent(tr.savepointName);
        return;
    case StmtKind::Truncate: {
        size_t i = 1;
        if (!isWordAt(s, i, "TABLE"))
            throw Failure{3001, s[0].tok.offset};
        ++i;
        std::string schema, name;
        if (!qualifiedName(s, i, schema, name))
            throw Failure{903, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
        // TRUNCATE empties a parent table only when no enabled foreign key of another refers to it
        tr.prelude.push_back(referencedKeyCheck(2266, schema, name, true));
        tr.sql = "DELETE FROM " + (schema.empty() ? "" : sql::quoteIdent(schema) + ".") + sql::quoteIdent(name);
        return;
    }
    case StmtKind::Rename: {
        size_t i = 1;
        std::string s1, n1, s2, n2;
        if (!qualifiedName(s, i, s1, n1) || !isWordAt(s, i, "TO") || (++i, !qualifiedName(s, i, s2, n2)))
            throw Failure{905, s.back().tok.offset};
        renameDeclared(s1, n1, n2, {}, {});
        tr.sql = "ALTER TABLE " + sql::quoteIdent(n1) + " RENAME TO " + sql::quoteIdent(n2);
        return;
    }
    case StmtKind::Comment: comment(); return;
    case StmtKind::Create: create(); return;
    case StmtKind::Drop: drop(); return;
    case StmtKind::Alter:
        if (isWord(s[0], "ANALYZE")) {
            analyze();
            return;
        }
        alter();
        return;
    default: break;
    }
    throw Failure{900, s.empty() ? 0 : s[0].tok.offset};
}

// SELECT ... INTO a, :b FROM ... (inside PL/SQL): the targets are handed back, the
// query runs without them.
void Translator::selectInto()
{
    size_t sel = 0;
    while (sel < s.size() && !isWord(s[sel], "SELECT"))
        ++sel;
    for (size_t i = sel + 1; i < s.size(); ++i) {
        if (isWord(s[i], "FROM") || isWord(s[i], "UNION") || isWord(s[i], "INTERSECT") || isWord(s[i], "MINUS"))
            return;
        if (!isWord(s[i], "INTO"))
            continue;
        size_t j = i + 1;
        while (j < s.size() && !isWord(s[j], "FROM"))
            ++j;
        for (const Seq& target : splitCommas(Seq(s.begin() + i + 1, s.begin() + j))) {
            std::string name;
            for (const Node& n : target) {
                if (n.tok.kind == Tok::Bind)
                    name += ":" + n.tok.value;
                else if (!n.group)
                    name += n.tok.kind == Tok::QuotedIdent ? n.tok.value : n.tok.upper;
            }
            tr.intoTargets.push_back(name);
        }
        s.erase(s.begin() + i, s.begin() + j);
        return;
    }
}

// ALTER SESSION SET name = value [name = value ...]
void Translator::alterSession()
{
    if (!isWordAt(s, 2, "SET"))
        return;
    size_t i = 3;
    while (i < s.size()) {
        if (!isName(s[i]) || !isOpAt(s, i + 1, "="))
            throw Failure{922, s[i].tok.offset}; // missing or invalid option
        const std::string name = nameOf(s[i]);
        size_t j = i + 2;
        std::string value;
        while (j < s.size() && !(isName(s[j]) && isOpAt(s, j + 1, "="))) {
            const Node& n = s[j];
            const std::string part = n.group ? std::string()
                : n.tok.kind == Tok::String || n.tok.kind == Tok::QuotedIdent ? n.tok.value
                                                                               : n.tok.text;
            value += (value.empty() ? "" : " ") + part;
            ++j;
        }
        if (j == i + 2)
            throw Failure{922, s[i].tok.offset};
        if (name == "NLS_DATE_FORMAT") {
            std::string out;
            if (ora::formatDate(ora::Date{}, value, out) != 0)
                throw Failure{1821, s[i + 2].tok.offset};
        }
        if (name == "NLS_NUMERIC_CHARACTERS" && !ora::validNumericCharacters(value))
            throw Failure{12705, s[i + 2].tok.offset}; // invalid or unknown NLS parameter value
        // The engine has the names and conventions of American English only: another language
        // or territory would change what dates and numbers read and show.
        const std::string upperValue = qzdb::upperAscii(value);
        const bool american = name == "NLS_TERRITORY" ? upperValue == "AMERICA"
                                                       : upperValue == "AMERICAN" || upperValue == "ENGLISH";
        if ((name == "NLS_TERRITORY" || name == "NLS_LANGUAGE" || name == "NLS_DATE_LANGUAGE") && !american)
            throw Failure{3001, s[i + 2].tok.offset,
                          "unimplemented feature (ALTER SESSION SET " + name + " = " + upperValue + ")"};
        tr.sessionSettings.emplace_back(name, value);
        i = j;
    }
}

} // namespace dialect

Translation translateOracleSql(std::string_view text, const TranslateContext& context)
{
    Translation tr;
    auto fail = [&](int code, int offset, const std::string& text = {}) {
        tr.sql.clear();
        tr.prelude.clear();
        tr.followUps.clear();
        tr.countedRows.clear();
        tr.errorCode = code;
        tr.errorText = text.empty() ? oraMessage(code) : text;
        // A token the rewriting made (SYSDATE in a column list, say) has no
        // place in the text; the statement's start is then the best answer,
        // since -1 tells the client that there was no error.
        tr.errorOffset = offset >= 0 ? offset : 0;
    };
    sql::LexResult lex = sql::tokenize(text);
    // bind names, in order of first appearance
    for (const Token& t : lex.tokens)
        if (t.kind == Tok::Bind && std::find(tr.bindNames.begin(), tr.bindNames.end(), t.value) == tr.bindNames.end())
            tr.bindNames.push_back(t.value);
    if (lex.errorCode) {
        // still tell the kind of statement when its start was read
        Classified c = classify(lex.tokens);
        tr.kind = c.kind;
        tr.stmtType = c.stmtType;
        tr.sqlFunctionCode = c.fn;
        tr.isDdl = c.ddl;
        fail(lex.errorCode, lex.errorOffset);
        return tr;
    }
    if (lex.tokens.empty()) {
        fail(900, 0);
        return tr;
    }
    const Classified c = classify(lex.tokens);
    tr.kind = c.kind;
    tr.stmtType = c.stmtType;
    tr.sqlFunctionCode = c.fn;
    tr.isDdl = c.ddl;
    tr.passThrough = c.passThrough;
    if (c.passThrough) {
        tr.sql = std::string(text);
        return tr;
    }
    if (c.kind == StmtKind::Other) {
        fail(900, lex.tokens[0].offset);
        return tr;
    }
    // One statement: a ";" ends it; anything after it is a second statement.
    auto& toks = lex.tokens;
    // CASE nests without parentheses; the type and operand scans look into every level of
    // it, so its depth is bounded as the parentheses' is, which keeps their work linear.
    int caseDepth = 0;
    for (size_t i = 0; i < toks.size(); ++i) {
        if (toks[i].kind == Tok::Op && toks[i].upper == ";") {
            fail(i + 1 == toks.size() ? 911 : 933, toks[i].offset);
            return tr;
        }
        if (toks[i].kind == Tok::Word && toks[i].upper == "CASE" && ++caseDepth > kMaxDepth) {
            fail(3001, toks[i].offset);
            return tr;
        }
        if (toks[i].kind == Tok::Word && toks[i].upper == "END" && caseDepth > 0)
            --caseDepth;
    }
    try {
        size_t i = 0;
        Translator t{context, tr, buildTree(toks, i, toks.size(), false, 0)};
        t.run();
        if (c.kind == StmtKind::Select || c.kind == StmtKind::Insert || c.kind == StmtKind::Update
            || c.kind == StmtKind::Delete)
            tr.quotedNames = quotedReferences(toks);
        for (const Token& k : toks)
            tr.readsUnreported = tr.readsUnreported || (k.kind == Tok::Word && (k.upper == "USING" || k.upper == "NATURAL"));
    } catch (const Failure& f) {
        fail(f.code, f.offset, f.text);
        if (f.what)
            tr.errorText += std::string(" (") + f.what + ")";
    }
    return tr;
}

int Translation::originalOffset(int sqlOffset) const
{
    int r = -1;
    for (const auto& [sqlPos, origPos] : offsetMap) {
        if (sqlPos > sqlOffset)
            break;
        r = origPos;
    }
    return r;
}

const char* oracleCatalogDdl()
{
    return "CREATE TABLE IF NOT EXISTS qz_sequences (sequence_name TEXT PRIMARY KEY, min_value INTEGER NOT NULL, "
           "max_value INTEGER NOT NULL, increment_by INTEGER NOT NULL, cycle_flag TEXT NOT NULL DEFAULT 'N', "
           "order_flag TEXT NOT NULL DEFAULT 'N', cache_size INTEGER NOT NULL DEFAULT 20, "
           "last_number INTEGER NOT NULL);\n"
           "CREATE TABLE IF NOT EXISTS qz_synonyms (owner TEXT NOT NULL, synonym_name TEXT NOT NULL, "
           "table_owner TEXT, table_name TEXT NOT NULL, db_link TEXT, PRIMARY KEY (owner, synonym_name));\n"
           "CREATE TABLE IF NOT EXISTS qz_privileges (grantee TEXT NOT NULL, object_name TEXT NOT NULL, "
           "privilege TEXT NOT NULL, grantor TEXT NOT NULL, grantable TEXT NOT NULL DEFAULT 'NO', object_type TEXT, "
           "PRIMARY KEY (grantee, object_name, privilege, grantor));\n"
           "CREATE TABLE IF NOT EXISTS qz_comments (owner TEXT NOT NULL, table_name TEXT NOT NULL, "
           "column_name TEXT NOT NULL DEFAULT '', comments TEXT, PRIMARY KEY (owner, table_name, column_name));\n"
           "CREATE TABLE IF NOT EXISTS qz_constraints (constraint_name TEXT PRIMARY KEY, table_name TEXT NOT NULL, "
           "constraint_type TEXT NOT NULL, search_condition TEXT, check_text TEXT, column_key TEXT, r_owner TEXT, "
           "r_table TEXT, r_key TEXT, r_constraint_name TEXT, delete_rule TEXT, generated TEXT);\n"
           "CREATE TABLE IF NOT EXISTS qz_cons_columns (table_name TEXT NOT NULL, constraint_name TEXT NOT NULL, "
           "column_name TEXT NOT NULL, position INTEGER);\n"
           "CREATE TABLE IF NOT EXISTS qz_disabled_constraints (constraint_name TEXT PRIMARY KEY, table_name TEXT NOT NULL);\n"
           "CREATE TABLE IF NOT EXISTS qz_constraint_states (constraint_name TEXT PRIMARY KEY, table_name TEXT NOT NULL, "
           "is_deferrable TEXT NOT NULL DEFAULT 'NOT DEFERRABLE', is_deferred TEXT NOT NULL DEFAULT 'IMMEDIATE', "
           "validated TEXT NOT NULL DEFAULT 'VALIDATED');\n"
           "CREATE TABLE IF NOT EXISTS qz_temp_tables (table_name TEXT PRIMARY KEY, on_commit TEXT NOT NULL, "
           "ddl TEXT NOT NULL);\n"
           "CREATE TABLE IF NOT EXISTS qz_mviews (table_name TEXT PRIMARY KEY, query TEXT NOT NULL, refresh_method TEXT "
           "NOT NULL, refresh_mode TEXT NOT NULL, build_mode TEXT NOT NULL, last_refresh_type TEXT, last_refresh_date TEXT);\n"
           "CREATE TABLE IF NOT EXISTS qz_view_text (view_name TEXT PRIMARY KEY, text TEXT);\n"
           "CREATE TABLE IF NOT EXISTS qz_view_columns (view_name TEXT NOT NULL, column_id INTEGER NOT NULL, "
           "data_type TEXT NOT NULL, PRIMARY KEY (view_name, column_id));\n"
           "CREATE TABLE IF NOT EXISTS qz_engine_indexes (index_name TEXT PRIMARY KEY, constraint_name TEXT NOT NULL);\n"
           "CREATE TABLE IF NOT EXISTS qz_index_names (constraint_name TEXT PRIMARY KEY, table_name TEXT NOT NULL, "
           "index_name TEXT NOT NULL);\n"
           "CREATE TABLE IF NOT EXISTS qz_identity_cols (table_name TEXT NOT NULL, column_name TEXT NOT NULL, "
           "generation_type TEXT NOT NULL, on_null TEXT NOT NULL DEFAULT 'NO', sequence_name TEXT NOT NULL, "
           "PRIMARY KEY (table_name, column_name));\n"
           "CREATE TABLE IF NOT EXISTS qz_defaults (table_name TEXT NOT NULL, column_name TEXT NOT NULL, "
           "data_default TEXT, PRIMARY KEY (table_name, column_name));\n"
           "CREATE TABLE IF NOT EXISTS qz_default_on_null (table_name TEXT NOT NULL, column_name TEXT NOT NULL, "
           "PRIMARY KEY (table_name, column_name));\n"
           "CREATE TABLE IF NOT EXISTS qz_ind_expression_types (index_name TEXT NOT NULL, table_name TEXT NOT NULL, "
           "column_position INTEGER NOT NULL, data_type TEXT NOT NULL, PRIMARY KEY (index_name, column_position));\n"
           "CREATE TABLE IF NOT EXISTS qz_ind_expressions (index_name TEXT NOT NULL, table_name TEXT NOT NULL, "
           "column_position INTEGER NOT NULL, column_expression TEXT, PRIMARY KEY (index_name, column_position));\n"
           "CREATE TABLE IF NOT EXISTS qz_types (type_name TEXT PRIMARY KEY, typecode TEXT NOT NULL, "
           "final TEXT NOT NULL DEFAULT 'YES', coll_type TEXT, upper_bound INTEGER);\n"
           "CREATE TABLE IF NOT EXISTS qz_type_attrs (type_name TEXT NOT NULL, attr_no INTEGER NOT NULL, "
           "attr_name TEXT, attr_type_mod TEXT, attr_type_owner TEXT, attr_type_name TEXT NOT NULL, decl TEXT, "
           "length INTEGER, precision INTEGER, scale INTEGER, PRIMARY KEY (type_name, attr_no));\n"
           "CREATE TABLE IF NOT EXISTS qz_object_tables (table_name TEXT PRIMARY KEY, type_owner TEXT NOT NULL, "
           "type_name TEXT NOT NULL);\n"
           "CREATE TABLE IF NOT EXISTS qz_oids (table_name TEXT NOT NULL, row_id INTEGER NOT NULL, oid INTEGER NOT NULL, "
           "PRIMARY KEY (table_name, row_id));\n"
           "CREATE INDEX IF NOT EXISTS qz_oids_oid ON qz_oids (oid);\n"
           "CREATE TABLE IF NOT EXISTS qz_source (name TEXT NOT NULL, type TEXT NOT NULL, text TEXT NOT NULL, "
           "status TEXT NOT NULL, created TEXT NOT NULL, last_ddl TEXT NOT NULL, PRIMARY KEY (name, type));\n"
           "CREATE TABLE IF NOT EXISTS qz_errors (name TEXT NOT NULL, type TEXT NOT NULL, sequence INTEGER NOT NULL, "
           "line INTEGER NOT NULL, position INTEGER NOT NULL, text TEXT NOT NULL, PRIMARY KEY (name, type, sequence));\n"
           "CREATE TABLE IF NOT EXISTS qz_arguments (object_name TEXT NOT NULL, package_name TEXT, "
           "subprogram_id INTEGER NOT NULL, overload TEXT, argument_name TEXT, position INTEGER NOT NULL, "
           "data_type TEXT, defaulted TEXT NOT NULL, in_out TEXT NOT NULL);\n";
}

} // namespace qzdb
