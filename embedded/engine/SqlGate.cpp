#include "SqlGate.h"

#include "RowidAllocation.h"

#include "Catalog.h"
#include "Connection.h"
#include "LiteralShapes.h"
#include "ObjectSql.h"
#include "OraFunctions.h"
#include "OracleSqlLexer.h"
#include "TranslationCache.h"
#include "Triggers.h"
#include "ViewDml.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace qzdb {

namespace {

// Skips blanks and comments; returns the position of the next token.
size_t skipSpace(std::string_view s, size_t i)
{
    while (i < s.size()) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
        } else if (s.compare(i, 2, "--") == 0) {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            size_t e = s.find("*/", i + 2);
            i = e == std::string_view::npos ? s.size() : e + 2;
        } else {
            break;
        }
    }
    return i;
}

std::string word(std::string_view s, size_t& i)
{
    i = skipSpace(s, i);
    size_t b = i;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$'))
        ++i;
    return upperAscii(s.substr(b, i - b));
}

// Classification used while the dialect leaves it open: first keywords only.
void classify(std::string_view sql, Translation& t)
{
    size_t i = 0;
    std::string w = word(sql, i);
    size_t j = i;
    std::string w2 = word(sql, j);
    using K = StmtKind;
    auto set = [&](K k, int type, int fn, bool ddl = false) {
        t.kind = k;
        t.stmtType = type;
        t.sqlFunctionCode = fn;
        t.isDdl = ddl;
    };
    if (w == "SELECT" || w == "WITH")
        set(K::Select, stmt_type::Select, sql_fn::Select);
    else if (w.empty() && i < sql.size() && sql[i] == '(')
        set(K::Select, stmt_type::Select, sql_fn::Select);
    else if (w == "INSERT")
        set(K::Insert, stmt_type::Insert, sql_fn::Insert);
    else if (w == "UPDATE")
        set(K::Update, stmt_type::Update, sql_fn::Update);
    else if (w == "DELETE")
        set(K::Delete, stmt_type::Delete, sql_fn::Delete);
    else if (w == "MERGE")
        set(K::Merge, stmt_type::Merge, sql_fn::Merge);
    else if (w == "CREATE") {
        int fn = sql_fn::CreateTable;
        if (w2 == "VIEW" || w2 == "OR") fn = sql_fn::CreateView;
        else if (w2 == "INDEX" || w2 == "UNIQUE") fn = sql_fn::CreateIndex;
        else if (w2 == "SEQUENCE") fn = sql_fn::CreateSequence;
        else if (w2 == "USER") fn = sql_fn::CreateUser;
        set(K::Create, stmt_type::Create, fn, true);
    } else if (w == "DROP") {
        int fn = sql_fn::DropTable;
        if (w2 == "VIEW") fn = sql_fn::DropView;
        else if (w2 == "INDEX") fn = sql_fn::DropIndex;
        else if (w2 == "SEQUENCE") fn = sql_fn::DropSequence;
        set(K::Drop, stmt_type::Drop, fn, true);
    } else if (w == "ALTER") {
        if (w2 == "SESSION")
            set(K::AlterSession, stmt_type::Alter, sql_fn::AlterSession);
        else
            set(K::Alter, stmt_type::Alter, w2 == "USER" ? sql_fn::AlterUser : sql_fn::AlterTable, true);
    } else if (w == "TRUNCATE")
        set(K::Truncate, stmt_type::Unknown, sql_fn::Truncate, true);
    else if (w == "COMMIT")
        set(K::Commit, stmt_type::Unknown, sql_fn::Commit);
    else if (w == "ROLLBACK") {
        set(K::Rollback, stmt_type::Unknown, sql_fn::Rollback);
        if (w2 == "TO") {
            size_t k = j;
            std::string n = word(sql, k);
            if (n == "SAVEPOINT")
                n = word(sql, k);
            t.savepointName = n;
        }
    } else if (w == "SAVEPOINT") {
        set(K::Savepoint, stmt_type::Unknown, sql_fn::Savepoint);
        t.savepointName = w2;
    } else if (w == "BEGIN")
        set(K::PlsqlBlock, stmt_type::Begin, sql_fn::PlsqlExecute);
    else if (w == "DECLARE")
        set(K::PlsqlBlock, stmt_type::Declare, sql_fn::PlsqlExecute);
    else if (w == "CALL")
        set(K::Call, stmt_type::Call, sql_fn::PlsqlExecute);
    else if (w == "COMMENT")
        set(K::Comment, stmt_type::Unknown, sql_fn::Comment, true);
    else if (w == "EXPLAIN")
        set(K::Explain, stmt_type::Unknown, sql_fn::Explain);
    else {
        t.errorCode = 900;
        t.errorText = "invalid SQL statement";
        t.errorOffset = static_cast<int>(skipSpace(sql, 0));
    }
}

// The end of SQL text outside literals, quoted names and comments; a ";" and
// what follows it are faults of their own (one statement per call).
void checkSingleStatement(std::string_view s, Translation& t)
{
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\'' || c == '"') {
            size_t e = i + 1;
            while (e < s.size()) {
                if (s[e] == c) {
                    if (c == '\'' && e + 1 < s.size() && s[e + 1] == '\'') {
                        e += 2;
                        continue;
                    }
                    break;
                }
                ++e;
            }
            i = e;
        } else if (s.compare(i, 2, "--") == 0 || s.compare(i, 2, "/*") == 0) {
            i = skipSpace(s, i) - 1;
        } else if (c == ';') {
            size_t rest = skipSpace(s, i + 1);
            t.errorCode = rest >= s.size() ? 911 : 933;
            t.errorText = rest >= s.size() ? "invalid character" : "SQL command not properly ended";
            t.errorOffset = static_cast<int>(i);
            t.sql.clear();
            return;
        }
    }
}

} // namespace

namespace {

// Whether the token before `i` leaves the place of an operand open: the statement's start, "(",
// ",", an operator, or a keyword that an expression follows.
bool operandExpectedAt(const std::vector<sql::Token>& toks, size_t i)
{
    static const std::set<std::string> before = {"SELECT", "WHERE", "AND",    "OR",   "NOT",   "WHEN",
                                                 "THEN",   "ELSE",  "ON",     "BY",   "HAVING", "SET",
                                                 "DISTINCT", "PRIOR", "LIKE", "BETWEEN", "CASE", "RETURN"};
    if (i == 0)
        return true;
    const sql::Token& p = toks[i - 1];
    if (p.kind == sql::Tok::Op)
        return p.upper != ")" && p.upper != "." && p.upper != "%";
    return p.kind == sql::Tok::Word && before.count(p.upper) > 0;
}

// Whether the token at `i` can follow a complete operand and start no operand of its own: the
// end, ")", ",", a binary operator, or a keyword that goes after an expression.
bool operandEndsBefore(const std::vector<sql::Token>& toks, size_t i)
{
    static const std::set<std::string> after = {
        "FROM",  "AS",    "WHERE", "AND",  "OR",    "IS",  "IN",     "NOT",    "LIKE",  "BETWEEN",
        "ORDER", "GROUP", "HAVING", "UNION", "INTERSECT", "MINUS", "THEN", "ELSE", "END", "ASC",
        "DESC",  "NULLS", "INTO",  "FETCH", "OFFSET", "CONNECT", "START", "FOR",  "ESCAPE"};
    if (i >= toks.size())
        return true;
    const sql::Token& n = toks[i];
    if (n.kind == sql::Tok::Op)
        return n.upper != "(" && n.upper != "." && n.upper != "%";
    return n.kind == sql::Tok::Word && after.count(n.upper) > 0;
}

// Names that SQLite reads as its keywords but Oracle as names: in DML, the words that are no
// syntax of Oracle's DML anywhere, and after a "." (a qualified name) every such word. The
// words that are Oracle's syntax too but none of its reserved words (CASE, WHEN, JOIN, USING,
// ESCAPE ...) are names where an operand stands: where one is expected before the word and
// one ends after it (`select case, when from t`, `where join = 1`). Each is written quoted
// (upper case, as Oracle keeps an unquoted name), so that SQLite reads a name.
// The text with those names quoted, and where each quoted name stands in it and in the
// original, so that offsets the translation reports in the quoted text can be taken back.
struct KeywordsQuoted {
    std::string sql; // empty when no name needed quoting
    struct Quote {
        int at, length;       // in the quoted text
        int originalAt, originalLength;
    };
    std::vector<Quote> quotes;

    // The offset in the original text of offset `q` of the quoted text (a place inside a
    // quoted name is its start).
    int original(int q) const
    {
        if (q < 0)
            return q;
        auto after = std::upper_bound(quotes.begin(), quotes.end(), q, [](int v, const Quote& k) { return v < k.at; });
        if (after == quotes.begin())
            return q;
        const Quote& k = *std::prev(after);
        if (q < k.at + k.length)
            return k.originalAt;
        return q - (k.at + k.length) + (k.originalAt + k.originalLength);
    }
};

KeywordsQuoted sqliteKeywordsQuoted(std::string_view sql)
{
    static const std::set<std::string> anywhere = {"AUTOINCREMENT", "COMMIT", "DEFERRABLE", "FOREIGN", "GLOB",
                                                   "INDEXED", "ISNULL", "LIMIT", "NOTHING", "NOTNULL", "PRIMARY",
                                                   "REFERENCES", "REGEXP", "TRANSACTION"};
    static const std::set<std::string> placed = {"CASE",   "COLLATE", "CONSTRAINT", "ESCAPE", "EXCEPT", "FILTER",
                                                 "JOIN",   "OVER",    "RETURNING",  "USING",  "WHEN",   "WINDOW"};
    static const std::set<std::string> qualified = {
        "AUTOINCREMENT", "CASE", "COLLATE", "COMMIT", "CONSTRAINT", "CROSS", "CURRENT_DATE", "CURRENT_TIME",
        "CURRENT_TIMESTAMP", "DEFERRABLE", "ESCAPE", "EXCEPT", "FILTER", "FOREIGN", "FULL", "GLOB", "INDEXED",
        "INNER", "ISNULL", "JOIN", "LEFT", "LIMIT", "NATURAL", "NOTHING", "NOTNULL", "OUTER", "OVER", "PRIMARY",
        "REFERENCES", "REGEXP", "RETURNING", "RIGHT", "TRANSACTION", "USING", "WHEN", "WINDOW"};
    // (the first word before all: a block is not read)
    size_t b = 0;
    while (b < sql.size() && (std::isspace(static_cast<unsigned char>(sql[b])) || sql[b] == '('))
        ++b;
    size_t e = b;
    while (e < sql.size() && std::isalpha(static_cast<unsigned char>(sql[e])))
        ++e;
    const std::string first = upperAscii(sql.substr(b, e - b));
    if (first != "SELECT" && first != "WITH" && first != "INSERT" && first != "UPDATE" && first != "DELETE" &&
        first != "MERGE" && first != "CREATE")
        return {};
    const sql::LexResult lex = sql::tokenize(sql);
    if (lex.errorCode != 0)
        return {};
    // CREATE VIEW and CREATE TABLE ... AS: their query alone, after the AS that begins it
    size_t start = 0;
    if (first == "CREATE") {
        int depth = 0;
        start = lex.tokens.size();
        for (size_t i = 0; i + 1 < lex.tokens.size() && start == lex.tokens.size(); ++i) {
            const sql::Token& k = lex.tokens[i];
            const sql::Token& next = lex.tokens[i + 1];
            if (k.kind == sql::Tok::Op)
                depth += k.upper == "(" ? 1 : k.upper == ")" ? -1 : 0;
            else if (depth == 0 && k.kind == sql::Tok::Word && k.upper == "AS"
                     && ((next.kind == sql::Tok::Word && (next.upper == "SELECT" || next.upper == "WITH"))
                         || (next.kind == sql::Tok::Op && next.upper == "(")))
                start = i + 1;
        }
    }
    KeywordsQuoted quoted;
    std::string& out = quoted.sql;
    size_t from = 0;
    for (size_t i = start; i < lex.tokens.size(); ++i) {
        const sql::Token& k = lex.tokens[i];
        if (k.kind != sql::Tok::Word)
            continue;
        const bool afterDot = i > 0 && lex.tokens[i - 1].kind == sql::Tok::Op && lex.tokens[i - 1].upper == ".";
        const bool name = afterDot ? qualified.count(k.upper) > 0
                                   : anywhere.count(k.upper) > 0
                                         || (placed.count(k.upper) > 0 && operandExpectedAt(lex.tokens, i)
                                             && operandEndsBefore(lex.tokens, i + 1));
        if (!name)
            continue;
        const size_t at = static_cast<size_t>(k.offset);
        out.append(sql.substr(from, at - from));
        const std::string written = sql::quoteIdent(k.upper);
        quoted.quotes.push_back({static_cast<int>(out.size()), static_cast<int>(written.size()), k.offset,
                                 static_cast<int>(k.text.size())});
        out += written;
        from = at + k.text.size();
    }
    if (from == 0)
        return {};
    out.append(sql.substr(from));
    return quoted;
}

// OWNER.TABLE of a table reference, from what resolving it gave ("" when the name stays).
std::string resolvedTableName(Connection& conn, const std::string& schema, const std::string& name,
                              const std::string& resolved)
{
    if (resolved.empty())
        return (schema.empty() ? conn.user() : schema) + "." + name;
    const size_t dot = resolved.find(".\"");
    if (dot == std::string::npos || resolved.size() < dot + 3)
        return {};
    std::string owner = resolved.substr(0, dot);
    if (owner == "temp")
        return {};
    owner = owner == "main" ? conn.user() : owner.size() > 2 ? owner.substr(1, owner.size() - 2) : owner;
    return owner + "." + resolved.substr(dot + 2, resolved.size() - dot - 3);
}

Translation translateQuoted(std::string_view sql, const std::string& currentSchema, Connection* conn);

Translation translateAnew(std::string_view sqlIn, const std::string& currentSchema, Connection* conn)
{
    const KeywordsQuoted quoted = sqliteKeywordsQuoted(sqlIn);
    if (quoted.sql.empty())
        return translateQuoted(sqlIn, currentSchema, conn);
    // What the translation says of places in the text it read is said of the user's text.
    Translation t = translateQuoted(quoted.sql, currentSchema, conn);
    t.errorOffset = quoted.original(t.errorOffset);
    for (auto& [at, original] : t.offsetMap)
        original = quoted.original(original);
    for (Translation::QuotedName& q : t.quotedNames)
        q.offset = quoted.original(q.offset);
    return t;
}

Translation translateQuoted(std::string_view sql, const std::string& currentSchema, Connection* conn)
{
    if (plsql::isTableTriggersStatement(sql)) {
        // ALTER TABLE t ENABLE | DISABLE ALL TRIGGERS: the engine's own
        Translation own;
        own.sql = std::string(sql);
        own.passThrough = true;
        own.kind = StmtKind::Alter;
        own.stmtType = stmt_type::Alter;
        own.sqlFunctionCode = sql_fn::AlterTable;
        return own;
    }
    TranslateContext ctx;
    ctx.currentSchema = currentSchema;
    if (conn)
        ctx.ownSchema = conn->user();
    // the tables it names as the session resolved them, for the rule on mutating tables
    auto named = std::make_shared<std::vector<std::string>>();
    if (conn)
        ctx.resolveTable = [conn, named](const std::string& schema, const std::string& name) {
            std::string resolved = conn->resolveTable(schema, name);
            if (named->size() < 64)
                named->push_back(resolvedTableName(*conn, schema, name, resolved));
            return resolved;
        };
    if (conn)
        ctx.tableColumns = [conn](const std::string& schema, const std::string& name) {
            return conn->tableColumns(schema, name);
        };
    if (conn)
        ctx.columnDefaults = [conn](const std::string& schema, const std::string& name) {
            return conn->columnDefaults(schema, name);
        };
    if (conn)
        ctx.notNullColumns = [conn](const std::string& schema, const std::string& name) {
            return conn->notNullColumns(schema, name);
        };
    auto formatRead = std::make_shared<bool>(false);
    if (conn)
        ctx.dateFormat = [conn, formatRead]() {
            *formatRead = true;
            return oracleDateFormat(conn->db());
        };
    // A PL/SQL block holds statements rather than being one: each is translated on its own,
    // against the session, when the block runs it. The block's text is only classified here,
    // alike with and without a session.
    size_t firstAt = 0;
    const std::string first = word(sql, firstAt);
    const bool block = first == "BEGIN" || first == "DECLARE";
    // DML through a view of one table is DML on the table.
    ViewDmlRewrite views;
    if (conn && !block)
        views = rewriteViewDml(sql, ViewDmlLookup{[conn](const std::string& schema, const std::string& name) {
                                                      return conn->viewDml(schema, name);
                                                  },
                                                  [conn](const std::string& schema, const std::string& name) {
                                                      return conn->tableColumns(schema, name);
                                                  },
                                                  [conn](const std::string& schema, const std::string& name) {
                                                      return conn->columnDefaults(schema, name);
                                                  }});
    if (views.errorCode != 0) {
        Translation failed = translateOracleSql(sql, ctx);
        failed.sql.clear();
        failed.prelude.clear();
        failed.followUps.clear();
        failed.errorCode = views.errorCode;
        failed.errorText = views.errorText;
        failed.errorOffset = 0;
        return failed;
    }
    if (views.changed)
        sql = views.sql;
    // Object columns, constructors, attribute paths and REFs become calls of the engine's
    // functions first; the translation then sees plain SQL.
    ObjectRewrite objects;
    if (conn && !block)
        objects = rewriteObjectSql(sql, *conn);
    if (objects.errorCode != 0) {
        Translation failed;
        failed.errorCode = objects.errorCode;
        failed.errorText = objects.errorText;
        failed.errorOffset = 0;
        return failed;
    }
    Translation t = translateOracleSql(objects.changed ? std::string_view(objects.sql) : sql, ctx);
    t.readsSessionFormat = t.readsSessionFormat || *formatRead;
    if (t.errorCode != 0)
        return t;
    t.tables = std::move(*named);
    for (std::string& pre : objects.prelude)
        t.prelude.push_back(std::move(pre));
    t.collectionDml = objects.collectionDml;
    t.collectionRowid = objects.collectionRowid;
    if (!objects.collectionRowidBind.empty())
        for (size_t i = 0; i < t.bindNames.size(); ++i)
            if (t.bindNames[i] == objects.collectionRowidBind)
                t.collectionRowid = "?" + std::to_string(i + 1);
    for (auto& [item, type] : objects.selectTypes)
        if (item < t.selectTypes.size() && t.selectTypes[item].empty())
            t.selectTypes[item] = std::move(type);
    // Quoted names keep their case in Oracle: "emp" is no EMP, though SQLite finds it.
    std::set<std::pair<std::string, bool>> seen;
    for (const auto& q : conn ? t.quotedNames : std::vector<Translation::QuotedName>{}) {
        if (!seen.insert({q.name, q.table}).second)
            continue;
        conn->checkBreak();
        if (conn->hasExactName(q.name, q.table))
            continue;
        t.errorCode = q.table ? 942 : 904;
        t.errorText = q.table ? "table or view does not exist" : "\"" + q.name + "\": invalid identifier";
        t.errorOffset = q.offset;
        t.sql.clear();
        t.prelude.clear();
        return t;
    }
    // DML of a table with triggers fires them
    if (conn)
        plsql::applyTriggers(*conn, sql, t);
    if (conn && t.errorCode == 0 && (t.kind == StmtKind::Insert || t.kind == StmtKind::Merge)) {
        t.sql = withNewRowids(*conn, t.sql);
        for (std::string& f : t.followUps)
            f = withNewRowids(*conn, f);
    }
    if (t.stmtType == stmt_type::Unknown && t.kind == StmtKind::Other && t.sqlFunctionCode == 0) {
        // The dialect left the statement unclassified: classify and check it here.
        classify(sql, t);
        if (t.errorCode == 0 && t.kind != StmtKind::PlsqlBlock)
            checkSingleStatement(sql, t);
        if (t.errorCode != 0)
            t.sql.clear();
    }
    return t;
}

} // namespace

Translation translateStatement(std::string_view sql, const std::string& currentSchema, Connection* conn)
{
    if (conn) {
        conn->refreshPrivileges();
        TranslationCache& cache = conn->translations();
        if (const Translation* kept = cache.find(sql, currentSchema, conn); kept && kept->shapePieces.empty())
            return *kept; // (a text that is a shape's key is no statement)
        // A script's INSERTs of literals, one for each row, are translated once for their shape.
        const std::optional<LiteralShape> shape = literalShapeOf(sql);
        if (shape)
            if (const Translation* form = cache.find(shape->key, currentSchema, conn); form && !form->shapePieces.empty())
                return fromShapeForm(*form, *shape);
        const uint64_t dictionaryBefore = conn->dictionaryReferences();
        Translation t = translateAnew(sql, currentSchema, conn);
        if (conn->dictionaryReferences() != dictionaryBefore || t.readsSessionFormat)
            return t;
        if (shape) {
            // (a shape whose literals the translation changes keeps no form: each text is its own)
            std::optional<Translation> form = shapeForm(t, *shape);
            if (form && fromShapeForm(*form, *shape).sql == t.sql) {
                cache.store(shape->key, currentSchema, *form, conn);
                return fromShapeForm(*form, *shape);
            }
        }
        cache.store(sql, currentSchema, t, conn);
        return t;
    }
    SharedTranslations& shared = sharedTranslations();
    const std::optional<LiteralShape> shape = literalShapeOf(sql);
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (const Translation* kept = shared.cache.find(sql, currentSchema, nullptr); kept && kept->shapePieces.empty())
            return *kept;
        if (shape)
            if (const Translation* form = shared.cache.find(shape->key, currentSchema, nullptr);
                form && !form->shapePieces.empty())
                return fromShapeForm(*form, *shape);
    }
    Translation t = translateAnew(sql, currentSchema, nullptr);
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shape) {
        std::optional<Translation> form = shapeForm(t, *shape);
        if (form && fromShapeForm(*form, *shape).sql == t.sql) {
            shared.cache.store(shape->key, currentSchema, *form, nullptr);
            return fromShapeForm(*form, *shape);
        }
    }
    shared.cache.store(sql, currentSchema, t, nullptr);
    return t;
}

std::string maskSecrets(std::string_view sql)
{
    std::string up = upperAscii(sql);
    // The secrets' places (begin, end) in the text; each becomes "***", whatever its length,
    // so that the mask does not tell the length of the password either.
    std::vector<std::pair<size_t, size_t>> secrets;
    // Marks the token at or after i (a word or a quoted text); returns where it ends.
    auto mask = [&](size_t i) {
        const size_t j = skipSpace(up, i);
        size_t e = j;
        if (e < up.size() && (up[e] == '"' || up[e] == '\'')) {
            char q = up[e];
            e = up.find(q, e + 1);
            e = e == std::string::npos ? up.size() : e + 1;
        } else {
            while (e < up.size() && !std::isspace(static_cast<unsigned char>(up[e])))
                ++e;
        }
        if (e > j)
            secrets.emplace_back(j, e);
        return e;
    };
    size_t p = 0;
    while ((p = up.find("IDENTIFIED", p)) != std::string::npos) {
        size_t i = p + 10;
        size_t j = i;
        if (word(up, j) != "BY") {
            p = i;
            continue;
        }
        // IDENTIFIED BY VALUES 'hash' and the old password of REPLACE are secrets too.
        size_t k = skipSpace(up, j), w = k;
        const bool values = word(up, w) == "VALUES" && w < up.size() && skipSpace(up, w) < up.size()
            && up[skipSpace(up, w)] == '\'';
        p = mask(values ? w : j);
        size_t n = p;
        if (word(up, n) == "REPLACE")
            p = mask(n);
    }
    std::string out;
    size_t from = 0;
    for (const auto& [b, e] : secrets) {
        out.append(sql.substr(from, b - from));
        out += "***";
        from = e;
    }
    out.append(sql.substr(from));
    return out;
}

} // namespace qzdb
