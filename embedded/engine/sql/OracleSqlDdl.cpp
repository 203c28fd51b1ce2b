// The translation of DDL and of COMMENT: CREATE TABLE, VIEW, INDEX, SEQUENCE and SYNONYM, DROP
// and ALTER, with what SQLite lacks kept in the engine's catalogue tables or checked in
// statements that run before.

#include "OracleSqlInternal.h"

#include <algorithm>
#include <cmath>

namespace qzdb {
namespace dialect {

namespace {

// The Oracle type of a query's column, from what the written query's operands tell and the
// type of the translated item.
std::string itemType(const QueryColumn& column, const std::string& translated)
{
    std::string type = column.decl;
    // a DATE the operands' types tell is surer than the translated expression's type
    if (type.empty() && column.fallback == "DATE")
        type = column.fallback;
    if (type.empty())
        type = translated;
    // a text of no known length (or of the longest) where the operands tell more
    const std::string& more = column.fallback;
    const bool text = more.rfind("VARCHAR2(", 0) == 0 || more.rfind("CHAR(", 0) == 0
        || more.rfind("VARCHAR2 CHAR(", 0) == 0 || more.rfind("CHAR CHAR(", 0) == 0;
    if ((type == "VARCHAR2" && !more.empty())
        || (text && (type.rfind("VARCHAR2(", 0) == 0 || type.rfind("CHAR(", 0) == 0)))
        type = more;
    if (type.empty())
        type = column.fallback;
    return type;
}

} // namespace

void Translator::comment()
{
    // COMMENT ON TABLE [s.]t IS 'x' | COMMENT ON COLUMN [s.]t.c IS 'x'
    size_t i = 1;
    if (!isWordAt(s, i, "ON"))
        throw Failure{905, s.size() > 1 ? s[1].tok.offset : s[0].tok.offset};
    ++i;
    const bool column = isWordAt(s, i, "COLUMN");
    if (isWordAt(s, i, "MATERIALIZED") && isWordAt(s, i + 1, "VIEW"))
        ++i; // the materialized view's table
    else if (!column && !isWordAt(s, i, "TABLE") && !isWordAt(s, i, "VIEW"))
        throw Failure{905, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    ++i;
    std::vector<std::string> parts;
    while (i < s.size() && isName(s[i])) {
        parts.push_back(nameOf(s[i]));
        ++i;
        if (!isOpAt(s, i, "."))
            break;
        ++i;
    }
    if (!isWordAt(s, i, "IS") || i + 1 >= s.size() || s[i + 1].tok.kind != Tok::String || i + 2 != s.size())
        throw Failure{905, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    const std::string textValue = s[i + 1].tok.value;
    std::string schema, table, col;
    if (column) {
        if (parts.size() == 3) { schema = parts[0]; table = parts[1]; col = parts[2]; }
        else if (parts.size() == 2) { table = parts[0]; col = parts[1]; }
        else throw Failure{905, s[i].tok.offset};
    } else {
        if (parts.size() == 2) { schema = parts[0]; table = parts[1]; }
        else if (parts.size() == 1) table = parts[0];
        else throw Failure{905, s[i].tok.offset};
    }
    if (schema == (ctx.currentSchema.empty() ? ctx.ownSchema : ctx.currentSchema))
        schema.clear();
    // the object (and column) must be there
    const std::string d = db(schema);
    tr.prelude.push_back("SELECT ora_raise(942) WHERE NOT EXISTS (SELECT 1 FROM " + d + "sqlite_master WHERE type IN "
                         "('table', 'view') AND name = " + sql::quoteString(table) + ")");
    if (column)
        tr.prelude.push_back("SELECT ora_raise(904, " + sql::quoteString(sql::quoteIdent(col) + ": invalid identifier")
                             + ") WHERE NOT EXISTS (SELECT 1 FROM pragma_table_info(" + sql::quoteString(table) + ", "
                             + sql::quoteString(databaseName(schema)) + ") WHERE name = " + sql::quoteString(col) + ")");
    tr.sql = "INSERT OR REPLACE INTO " + db(schema) + "qz_comments(owner, table_name, column_name, comments) VALUES ("
        + owner(schema) + ", " + sql::quoteString(table) + ", " + sql::quoteString(col) + ", "
        + (textValue.empty() ? std::string("NULL") : sql::quoteString(textValue)) + ")";
}

void Translator::create()
{
    size_t i = 1;
    bool orReplace = false, isPublic = false, temporary = false;
    if (isWordAt(s, i, "OR") && isWordAt(s, i + 1, "REPLACE")) {
        orReplace = true;
        i += 2;
    }
    bool unique = false, force = false;
    for (;; ++i) {
        if (isWordAt(s, i, "PUBLIC")) isPublic = true;
        else if (isWordAt(s, i, "GLOBAL") || isWordAt(s, i, "TEMPORARY")) temporary = true;
        else if (isWordAt(s, i, "UNIQUE")) unique = true;
        else if (isWordAt(s, i, "FORCE")) force = true;
        else if (isWordAt(s, i, "BITMAP") || isWordAt(s, i, "NOFORCE") || isWordAt(s, i, "EDITIONABLE")
                 || isWordAt(s, i, "NONEDITIONABLE") || isWordAt(s, i, "EDITIONING")) {}
        else break;
    }
    if (isWordAt(s, i, "TABLE")) return createTable(i + 1, temporary);
    if (isWordAt(s, i, "MATERIALIZED") && isWordAt(s, i + 1, "VIEW")) return createMaterializedView(i + 2);
    if (isWordAt(s, i, "VIEW")) return createView(i + 1, orReplace, force);
    if (isWordAt(s, i, "INDEX")) return createIndex(i + 1, unique);
    if (isWordAt(s, i, "SEQUENCE")) return createSequence(i + 1);
    if (isWordAt(s, i, "SYNONYM")) return createSynonym(i + 1, orReplace, isPublic);
    throw Failure{901, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
}

void Translator::createTable(size_t i, bool temporary)
{
    std::string schema, name;
    if (!ownName(i, schema, name))
        throw Failure{903, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    const std::string head = std::string(temporary ? "CREATE TEMP TABLE " : "CREATE TABLE ")
        + (schema.empty() || temporary ? "" : sql::quoteIdent(schema) + ".") + sql::quoteIdent(name);
    // The physical and storage clauses a CREATE TABLE ... AS query may have before AS (CREATE
    // TABLE t [(a, b)] NOLOGGING PARALLEL 4 AS ...) change no result.
    auto query = [&](size_t k) {
        if (k >= s.size())
            return false;
        const Seq& q = s[k].group ? s[k].kids : s;
        const size_t at = s[k].group ? 0 : k;
        return isWordAt(q, at, "SELECT") || isWordAt(q, at, "WITH");
    };
    auto physicalBeforeQuery = [&](size_t at) {
        static const char* const physical[] = {"TABLESPACE", "PCTFREE", "PCTUSED", "INITRANS", "MAXTRANS", "LOGGING",
                                               "NOLOGGING", "COMPRESS", "NOCOMPRESS", "PARALLEL", "NOPARALLEL", "STORAGE",
                                               "SEGMENT", "CACHE", "NOCACHE", "ORGANIZATION", "ENABLE", "DISABLE",
                                               "RESULT_CACHE", "MONITORING", "NOMONITORING"};
        if (!std::any_of(std::begin(physical), std::end(physical), [&](const char* w) { return isWordAt(s, at, w); }))
            return;
        size_t k = at;
        while (k < s.size() && !(isWord(s[k], "AS") && query(k + 1)))
            ++k;
        if (k < s.size())
            s.erase(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(k));
    };
    physicalBeforeQuery(i);
    if (i < s.size() && s[i].group)
        physicalBeforeQuery(i + 1);
    // CREATE TABLE t (a, b) AS query: the names of the query's columns
    std::vector<std::string> named;
    if (i + 1 < s.size() && s[i].group && isWordAt(s, i + 1, "AS")) {
        for (const Seq& part : splitCommas(s[i].kids)) {
            if (part.size() != 1 || !isName(part[0]))
                throw Failure{904, part.empty() ? s[i].tok.offset : part[0].tok.offset};
            named.push_back(nameOf(part[0]));
        }
        ++i;
    }
    if (isWordAt(s, i, "AS")) {
        Seq rest(s.begin() + i + 1, s.end());
        // AS (query): the query
        while (rest.size() == 1 && rest[0].group && (isWordAt(rest[0].kids, 0, "SELECT") || isWordAt(rest[0].kids, 0, "WITH"))) {
            Seq inner = rest[0].kids;
            rest = std::move(inner);
        }
        // each column gets the Oracle type of its select-list item: SQLite's own CREATE
        // TABLE ... AS would give it no more than the item's affinity
        std::vector<QueryColumn> columns = queryColumnDecls(rest, ctx, named.empty());
        if (!named.empty()) {
            if (columns.empty())
                throw Failure{3001, s[i].tok.offset, {}, "column names for a query whose columns are not known"};
            if (columns.size() != named.size())
                throw Failure{1730, s[i].tok.offset};
            for (size_t k = 0; k < columns.size(); ++k)
                columns[k].name = named[k];
        }
        spellSelectAliases(rest);
        s = rest;
        queryRules(s, ctx);
        general();
        if (!columns.empty()) {
            const std::vector<std::string> types = selectListTypes(s);
            std::string defs;
            for (size_t k = 0; k < columns.size(); ++k) {
                const std::string type = itemType(columns[k], types.size() == columns.size() ? types[k] : std::string());
                if (type == "VARCHAR2(0)")
                    throw Failure{1723, -1, "zero-length columns are not allowed"};
                defs += (k ? ", " : "") + sql::quoteIdent(columns[k].name) + (type.empty() ? "" : " " + columnTypeText(type))
                        + (columns[k].notNull ? " NOT NULL" : "");
            }
            tr.prelude.push_back(head + " (" + defs + ")");
            tr.sql = text("INSERT INTO " + std::string(schema.empty() || temporary ? "" : sql::quoteIdent(schema) + ".")
                          + sql::quoteIdent(name) + " ");
        } else {
            tr.sql = text(head + " AS ");
        }
        if (!temporary)
            forgetConstraints(schema, name);
        return;
    }
    if (i >= s.size() || !s[i].group)
        throw Failure{906, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    unservedQueryForms(s[i].kids);
    const std::vector<Seq> written = splitCommas(s[i].kids);
    if (!temporary) // a global temporary table's name is taken too
        tr.prelude.push_back("SELECT ora_raise(955) WHERE EXISTS (SELECT 1 FROM " + db(schema)
                             + "qz_temp_tables WHERE table_name = " + sql::quoteString(name) + ")");
    Seq cols = s[i].kids;
    rw.pass1(cols, false);
    rw.pass2(cols);
    auto items = splitCommas(cols);
    if (!temporary)
        recordConstraints(schema, name, written, items);
    std::vector<std::string> pkCols;
    std::vector<std::string> defs;
    std::vector<std::string> colNames;
    std::vector<bool> notNull;
    for (Seq& item : items) {
        if (item.empty())
            throw Failure{904, s[i].tok.offset};
        if (isWord(item[0], "CONSTRAINT") || isWord(item[0], "PRIMARY") || isWord(item[0], "UNIQUE")
            || isWord(item[0], "FOREIGN") || isWord(item[0], "CHECK")) {
            Seq enforced = stripConstraintExtras(item);
            unqualifyReferences(enforced);
            if (enforced.empty())
                continue; // declared DISABLE
            for (size_t k = 0; k + 2 < item.size(); ++k)
                if (isWord(item[k], "PRIMARY") && isWord(item[k + 1], "KEY") && item[k + 2].group)
                    for (auto& part : splitCommas(item[k + 2].kids))
                        if (!part.empty() && isName(part[0]))
                            pkCols.push_back(nameOf(part[0]));
            defs.push_back(emitSeq(enforced, tr.bindNames));
            colNames.emplace_back();
            notNull.push_back(false);
            continue;
        }
        if (!isName(item[0]))
            throw Failure{904, item[0].tok.offset};
        const std::string col = nameOf(item[0]);
        size_t k = 1;
        int off = -1;
        // (a virtual column's type would be its expression's)
        if (isWordAt(item, 1, "AS") || isWordAt(item, 1, "GENERATED"))
            throw Failure{3001, item[1].tok.offset, {}, "a virtual column without its data type"};
        std::string type = typeText(item, k, off);
        if (type.empty())
            throw Failure{902, off >= 0 ? off : item[0].tok.offset};
        Seq rest = stripConstraintExtras(Seq(item.begin() + k, item.end()));
        unqualifyReferences(rest);
        bool onNull = false;
        const std::string identity = temporary ? std::string() : identityColumn(schema, name, col, rest, onNull);
        defaultSequences(rest);
        const bool defaultOnNull = takeDefaultOnNull(rest);
        if (onNull && !identity.empty())
            takeNotNull(rest); // SQLite's REPLACE below gives a NULL the next value
        if (defaultOnNull && !temporary)
            tr.prelude.push_back("INSERT OR REPLACE INTO " + db(schema) + "qz_default_on_null(table_name, column_name) VALUES ("
                                 + sql::quoteString(name) + ", " + sql::quoteString(col) + ")");
        bool nn = defaultOnNull;
        for (size_t r = 0; r < rest.size(); ++r) {
            if (isWord(rest[r], "NOT") && isWordAt(rest, r + 1, "NULL"))
                nn = true;
            if (isWord(rest[r], "PRIMARY") && isWordAt(rest, r + 1, "KEY"))
                pkCols.push_back(col);
        }
        wrapDefault(rest);
        if (defaultOnNull) // a NULL given takes the default, as SQLite's REPLACE of a NOT NULL column does
            rest.insert(rest.end(), {word("NOT"), word("NULL"), word("ON"), word("CONFLICT"), word("REPLACE")});
        std::string def = sql::quoteIdent(col) + " " + columnTypeText(type);
        if (!identity.empty()) {
            def += " " + identity + (onNull ? " NOT NULL ON CONFLICT REPLACE" : nn ? "" : " NOT NULL");
            nn = true;
        }
        if (!rest.empty())
            def += " " + emitSeq(rest, tr.bindNames);
        defs.push_back(def);
        colNames.push_back(col);
        notNull.push_back(nn || onNull);
    }
    // Oracle's primary keys are NOT NULL; SQLite lets NULL into them unless told.
    for (size_t c = 0; c < defs.size(); ++c)
        if (!colNames[c].empty() && !notNull[c]
            && std::find(pkCols.begin(), pkCols.end(), colNames[c]) != pkCols.end())
            defs[c] += " NOT NULL";
    std::string body;
    for (size_t c = 0; c < defs.size(); ++c)
        body += (c ? ", " : "") + defs[c];
    tr.sql = head + " (" + body + ")";
    if (temporary)
        keepTemporaryTable(schema, name, i + 1);
}

// Drops ENABLE/VALIDATE/NOVALIDATE/RELY and USING INDEX ... from constraints, and a constraint
// declared DISABLE as a whole: it is kept in the catalogue only, and SQLite never enforces it.
Seq Translator::stripConstraintExtras(const Seq& in)
{
    Seq out;
    size_t clauseStart = std::string::npos; // where the constraint being read began in out
    bool named = false;                     // after CONSTRAINT name, which its clause follows
    bool foreign = false;                   // in FOREIGN KEY (...), which REFERENCES goes on
    for (size_t k = 0; k < in.size(); ++k) {
        // a column's collation: those that compare as the session does by default (binary,
        // NLS_COMP and NLS_SORT being BINARY) change nothing; another would change its order
        if (isWord(in[k], "COLLATE") && k + 1 < in.size() && isName(in[k + 1])) {
            const std::string collation = nameOf(in[k + 1]);
            if (collation != "USING_NLS_COMP" && collation != "USING_NLS_SORT" && collation != "BINARY")
                throw Failure{3001, in[k].tok.offset, "unimplemented feature (COLLATE " + collation + " of a column)"};
            ++k;
            continue;
        }
        if (isWord(in[k], "CONSTRAINT")) {
            clauseStart = out.size();
            named = true;
            out.push_back(in[k]);
            if (k + 1 < in.size())
                out.push_back(in[++k]);
            continue;
        }
        const bool clause = (isWord(in[k], "NOT") && isWordAt(in, k + 1, "NULL")) || isWord(in[k], "PRIMARY")
            || isWord(in[k], "UNIQUE") || isWord(in[k], "CHECK") || isWord(in[k], "REFERENCES") || isWord(in[k], "FOREIGN");
        if (clause) {
            if (!named && !(foreign && isWord(in[k], "REFERENCES")))
                clauseStart = out.size();
            named = false;
            foreign = isWord(in[k], "FOREIGN");
        }
        if (isWord(in[k], "DISABLE")) {
            if (clauseStart == std::string::npos)
                throw Failure{3001, in[k].tok.offset}; // DISABLE of no constraint
            out.resize(clauseStart);
            clauseStart = std::string::npos;
            continue;
        }
        if (isWord(in[k], "ENABLE") || isWord(in[k], "VALIDATE")
            || isWord(in[k], "NOVALIDATE") || isWord(in[k], "RELY") || isWord(in[k], "NORELY"))
            continue;
        if (isWord(in[k], "USING") && isWordAt(in, k + 1, "INDEX")) {
            k += 2;
            while (k < in.size() && !isWord(in[k], "CONSTRAINT") && !isWord(in[k], "NOT")
                   && !isWord(in[k], "CHECK") && !isWord(in[k], "REFERENCES") && !isWord(in[k], "UNIQUE")
                   && !isWord(in[k], "PRIMARY"))
                ++k;
            --k;
            continue;
        }
        out.push_back(in[k]);
    }
    return out;
}

// REFERENCES owner.table of the user's own schema: SQLite's foreign key names its table alone
// (another schema's table was refused when the key was recorded).
void Translator::unqualifyReferences(Seq& clauses) const
{
    const std::string own = ctx.currentSchema.empty() ? ctx.ownSchema : ctx.currentSchema;
    for (size_t k = 0; k + 3 < clauses.size(); ++k)
        if (isWord(clauses[k], "REFERENCES") && isName(clauses[k + 1]) && isOp(clauses[k + 2], ".")
            && isName(clauses[k + 3]) && nameOf(clauses[k + 1]) == own)
            clauses.erase(clauses.begin() + static_cast<long>(k) + 1, clauses.begin() + static_cast<long>(k) + 3);
}

// DEFAULT ON NULL expr: takes ON NULL and the column's own NOT NULL (with its name) out of
// the clauses; whether it was there.
bool Translator::takeDefaultOnNull(Seq& rest)
{
    bool found = false;
    for (size_t k = 0; k + 2 < rest.size(); ++k)
        if (isWord(rest[k], "DEFAULT") && isWord(rest[k + 1], "ON") && isWord(rest[k + 2], "NULL")) {
            rest.erase(rest.begin() + static_cast<long>(k) + 1, rest.begin() + static_cast<long>(k) + 3);
            found = true;
            break;
        }
    if (found)
        takeNotNull(rest);
    return found;
}

// Takes a column's NOT NULL, with its CONSTRAINT name, out of its clauses.
void Translator::takeNotNull(Seq& rest)
{
    for (size_t r = 0; r + 1 < rest.size(); ++r)
        if (isWord(rest[r], "NOT") && isWord(rest[r + 1], "NULL")) {
            const size_t from = r >= 2 && isWord(rest[r - 2], "CONSTRAINT") ? r - 2 : r;
            rest.erase(rest.begin() + static_cast<long>(from), rest.begin() + static_cast<long>(r) + 2);
            return;
        }
}

// SQLite wants an expression default in parentheses.
void Translator::wrapDefault(Seq& rest)
{
    for (size_t k = 0; k < rest.size(); ++k) {
        if (!isWord(rest[k], "DEFAULT"))
            continue;
        size_t e = k + 1;
        while (e < rest.size() && !isWord(rest[e], "NOT") && !isWord(rest[e], "NULL")
               && !isWord(rest[e], "CONSTRAINT") && !isWord(rest[e], "PRIMARY") && !isWord(rest[e], "UNIQUE")
               && !isWord(rest[e], "CHECK") && !isWord(rest[e], "REFERENCES") && !isWord(rest[e], "COLLATE"))
            ++e;
        if (e == k + 1 && isWordAt(rest, e, "NULL"))
            ++e; // DEFAULT NULL
        Seq expr(rest.begin() + k + 1, rest.begin() + e);
        const bool literal = expr.size() == 1 && !expr[0].group
            && (expr[0].tok.kind == Tok::Number || expr[0].tok.kind == Tok::String || isWord(expr[0], "NULL"));
        const bool signedNum = expr.size() == 2 && (isOp(expr[0], "-") || isOp(expr[0], "+"))
            && expr[1].tok.kind == Tok::Number;
        if (!literal && !signedNum && !expr.empty()) {
            rest.erase(rest.begin() + k + 1, rest.begin() + e);
            rest.insert(rest.begin() + k + 1, group(expr));
        }
        return;
    }
}

void Translator::createView(size_t i, bool orReplace, bool force)
{
    std::string schema, name;
    if (!ownName(i, schema, name))
        throw Failure{903, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    std::string cols;
    std::vector<std::string> columnNames;
    if (i < s.size() && s[i].group) {
        for (auto& part : splitCommas(s[i].kids))
            if (!part.empty()) {
                cols += (cols.empty() ? "" : ", ") + sql::quoteIdent(nameOf(part[0]));
                columnNames.push_back(nameOf(part[0]));
            }
        cols = " (" + cols + ")";
        ++i;
    }
    // DEFAULT COLLATION of the binary comparisons the session makes by default and BEQUEATH
    // DEFINER, as exports write them, change nothing
    for (;;) {
        if (isWordAt(s, i, "DEFAULT") && isWordAt(s, i + 1, "COLLATION") && i + 2 < s.size() && isName(s[i + 2])) {
            const std::string collation = nameOf(s[i + 2]);
            if (collation != "USING_NLS_COMP" && collation != "BINARY")
                throw Failure{3001, s[i].tok.offset, "unimplemented feature (DEFAULT COLLATION " + collation + " of a view)"};
            i += 3;
        } else if (isWordAt(s, i, "BEQUEATH") && isWordAt(s, i + 1, "DEFINER")) {
            i += 2;
        } else if (isWordAt(s, i, "BEQUEATH")) {
            throw Failure{3001, s[i].tok.offset, "unimplemented feature (BEQUEATH CURRENT_USER)"};
        } else {
            break;
        }
    }
    if (!isWordAt(s, i, "AS"))
        throw Failure{905, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    Seq q(s.begin() + i + 1, s.end());
    // WITH READ ONLY / WITH CHECK OPTION [CONSTRAINT x]
    char clause = 0;
    for (size_t k = 0; k + 1 < q.size(); ++k)
        if (isWord(q[k], "WITH") && (isWord(q[k + 1], "READ") || isWord(q[k + 1], "CHECK"))) {
            clause = isWord(q[k + 1], "READ") ? 'R' : 'C';
            q.erase(q.begin() + k, q.end());
            break;
        }
    // what DML through the view needs to know of it
    const std::vector<std::string> record = viewDmlRecord(q, clause, db(schema), name, columnNames, ctx);
    // TEXT of the dictionary: the query as written, not as translated
    const std::string viewText = db(schema) + "qz_view_text";
    const std::string written = writtenText(q);
    // the types of its expressions, which SQLite does not declare (none for a shape not known here)
    std::vector<QueryColumn> columns;
    try {
        columns = queryColumnDecls(q, ctx, false);
    } catch (const Failure&) {
    }
    // the view's columns are named as Oracle names them: unquoted names upper-cased (those a
    // PIVOT or UNPIVOT makes too, so it is written out first); by a list of the names as
    // written, since a rewrite (of GROUPING SETS, ROLLUP) may make an expression of a column
    // SQLite would name as the rewrite wrote it
    pivotClauses(q, ctx);
    spellSelectAliases(q);
    if (cols.empty()) {
        const std::vector<std::string> names = selectListNames(q);
        const std::set<std::string> distinct(names.begin(), names.end());
        const bool known = !names.empty() && distinct.size() == names.size()
            && std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.empty() || n == "*"; });
        for (size_t k = 0; known && k < names.size(); ++k)
            cols += (k ? ", " : " (") + sql::quoteIdent(names[k]) + (k + 1 == names.size() ? ")" : "");
    }
    s = q;
    queryRules(s, ctx, true);
    general();
    const std::string viewColumns = db(schema) + "qz_view_columns";
    tr.prelude.push_back("CREATE TABLE IF NOT EXISTS " + viewColumns + "(view_name TEXT NOT NULL, column_id INTEGER NOT "
                         "NULL, data_type TEXT NOT NULL, PRIMARY KEY (view_name, column_id))");
    tr.prelude.push_back("DELETE FROM " + viewColumns + " WHERE view_name = " + sql::quoteString(name));
    // (a "*" item leaves the translated types empty, and a rewrite of the query's shape, as
    // of GROUPING SETS, their positions: the written query's types tell them then)
    const std::vector<std::string> types = selectListTypes(s);
    for (size_t k = 0; k < columns.size(); ++k) {
        const std::string type = itemType(columns[k], types.size() == columns.size() ? types[k] : std::string());
        if (!type.empty())
            tr.prelude.push_back("INSERT INTO " + viewColumns + " VALUES (" + sql::quoteString(name) + ", "
                                 + std::to_string(k + 1) + ", " + sql::quoteString(type) + ")");
    }
    const std::string full = (schema.empty() ? "" : sql::quoteIdent(schema) + ".") + sql::quoteIdent(name);
    if (orReplace)
        tr.prelude.push_back("DROP VIEW IF EXISTS " + full);
    // SQLite takes a view of anything; Oracle wants its tables and columns (FORCE: not yet)
    if (!force)
        tr.prelude.push_back(text("SELECT 1 FROM (") + ") WHERE 0");
    tr.prelude.insert(tr.prelude.end(), record.begin(), record.end());
    tr.prelude.push_back("CREATE TABLE IF NOT EXISTS " + viewText + "(view_name TEXT PRIMARY KEY, text TEXT)");
    tr.prelude.push_back("INSERT OR REPLACE INTO " + viewText + " VALUES (" + sql::quoteString(name) + ", "
                         + sql::quoteString(written) + ")");
    tr.sql = text("CREATE VIEW " + full + cols + " AS ");
}

void Translator::createIndex(size_t i, bool unique)
{
    std::string schema, name, tschema, table;
    if (!ownName(i, schema, name) || !isWordAt(s, i, "ON"))
        throw Failure{905, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    ++i;
    if (!ownName(i, tschema, table) || i >= s.size() || !s[i].group)
        throw Failure{906, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    recordIndexExpressions(schema.empty() ? tschema : schema, name, table, s[i].kids);
    Seq cols = s[i].kids;
    rw.pass1(cols, false);
    rw.pass2(cols);
    tr.sql = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ")
        + (schema.empty() ? "" : sql::quoteIdent(schema) + ".") + sql::quoteIdent(name) + " ON "
        + sql::quoteIdent(table) + " (" + emitSeq(cols, tr.bindNames) + ")";
}

// The options of a sequence exports write that give the numbers every sequence here gives:
// NOKEEP and KEEP (of replays after an outage), NOSCALE, GLOBAL. SCALE and SESSION would
// change the numbers.
bool Translator::sequenceDefault(const Seq& s, size_t& i)
{
    if (isWordAt(s, i, "NOKEEP") || isWordAt(s, i, "KEEP") || isWordAt(s, i, "NOSCALE") || isWordAt(s, i, "GLOBAL")
        || isWordAt(s, i, "NOSHARD")) {
        ++i;
        return true;
    }
    if (isWordAt(s, i, "SCALE") || isWordAt(s, i, "SESSION") || isWordAt(s, i, "SHARD"))
        throw Failure{3001, s[i].tok.offset, "unimplemented feature (" + s[i].tok.upper + " sequences)"};
    return false;
}

void Translator::createSequence(size_t i)
{
    std::string schema, name;
    if (!ownName(i, schema, name))
        throw Failure{903, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    long long start = 0, inc = 1, minv = 0, maxv = 0, cache = 20;
    bool hasStart = false, hasMin = false, hasMax = false, cycle = false, order = false;
    while (i < s.size()) {
        long long v = 0;
        const int off = s[i].tok.offset;
        if (isWord(s[i], "START") && isWordAt(s, i + 1, "WITH")) {
            i += 2;
            if (!signedInt(s, i, v)) throw Failure{1722, off};
            start = v; hasStart = true;
        } else if (isWord(s[i], "INCREMENT") && isWordAt(s, i + 1, "BY")) {
            i += 2;
            if (!signedInt(s, i, v)) throw Failure{1722, off};
            if (v == 0) throw Failure{4001, off};
            inc = v;
        } else if (isWord(s[i], "MINVALUE")) {
            ++i;
            if (!signedInt(s, i, v)) throw Failure{1722, off};
            minv = v; hasMin = true;
        } else if (isWord(s[i], "MAXVALUE")) {
            ++i;
            if (!signedInt(s, i, v)) throw Failure{1722, off};
            maxv = v; hasMax = true;
        } else if (isWord(s[i], "CACHE")) {
            ++i;
            if (!signedInt(s, i, v)) throw Failure{1722, off};
            cache = v;
        } else if (isWord(s[i], "NOCACHE")) { cache = 0; ++i; }
        else if (isWord(s[i], "CYCLE")) { cycle = true; ++i; }
        else if (isWord(s[i], "ORDER")) { order = true; ++i; }
        else if (isWord(s[i], "NOCYCLE") || isWord(s[i], "NOORDER") || isWord(s[i], "NOMINVALUE")
                 || isWord(s[i], "NOMAXVALUE")) ++i;
        else if (sequenceDefault(s, i)) {}
        else throw Failure{933, off};
    }
    if (!hasMin) minv = inc > 0 ? 1 : -9223372036854775807LL;
    if (!hasMax) maxv = inc > 0 ? 9223372036854775807LL : -1;
    if (!hasStart) start = inc > 0 ? minv : maxv;
    // a cycling sequence caches fewer numbers than CEIL((MAXVALUE - MINVALUE) / ABS(INCREMENT))
    if (cycle && cache > 0) {
        const long double span = std::ceil((static_cast<long double>(maxv) - static_cast<long double>(minv)) /
                                           static_cast<long double>(inc < 0 ? -inc : inc));
        if (static_cast<long double>(cache) >= span)
            throw Failure{4013, s[0].tok.offset};
    }
    if (start < minv) throw Failure{4006, s[0].tok.offset};
    if (start > maxv) throw Failure{4008, s[0].tok.offset};
    tr.sequenceSchema = schema;
    tr.sequenceName = name;
    const std::string d = db(schema);
    tr.prelude.push_back("SELECT ora_raise(955) WHERE EXISTS (SELECT 1 FROM " + d
                         + "qz_sequences WHERE sequence_name = " + sql::quoteString(name)
                         + ") OR EXISTS (SELECT 1 FROM " + d + "sqlite_master WHERE upper(name) = "
                         + sql::quoteString(name) + ")");
    tr.sql = "INSERT INTO " + d
        + "qz_sequences(sequence_name, min_value, max_value, increment_by, cycle_flag, order_flag, cache_size, last_number) VALUES ("
        + sql::quoteString(name) + ", " + std::to_string(minv) + ", " + std::to_string(maxv) + ", "
        + std::to_string(inc) + ", '" + (cycle ? "Y" : "N") + "', '" + (order ? "Y" : "N") + "', "
        + std::to_string(cache) + ", " + std::to_string(start) + ")";
}

void Translator::createSynonym(size_t i, bool orReplace, bool isPublic)
{
    std::string schema, name, tschema, table, link;
    if (!ownName(i, schema, name) || !isWordAt(s, i, "FOR"))
        throw Failure{905, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    ++i;
    if (!ownName(i, tschema, table))
        throw Failure{903, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    if (isOpAt(s, i, "@") && i + 1 < s.size() && isName(s[i + 1])) {
        link = nameOf(s[i + 1]);
        i += 2;
        while (isOpAt(s, i, ".") && i + 1 < s.size() && isName(s[i + 1])) {
            link += "." + nameOf(s[i + 1]);
            i += 2;
        }
    }
    if (i != s.size())
        throw Failure{933, s[i].tok.offset};
    const std::string d = db(isPublic ? std::string() : schema);
    const std::string own = isPublic ? std::string("'PUBLIC'") : owner(schema);
    if (!orReplace)
        tr.prelude.push_back("SELECT ora_raise(955) WHERE EXISTS (SELECT 1 FROM " + d
                             + "qz_synonyms WHERE owner = " + own + " AND synonym_name = "
                             + sql::quoteString(name) + ")");
    tr.sql = "INSERT OR REPLACE INTO " + d + "qz_synonyms(owner, synonym_name, table_owner, table_name, db_link) VALUES ("
        + own + ", " + sql::quoteString(name) + ", " + owner(tschema) + ", " + sql::quoteString(table) + ", "
        + (link.empty() ? std::string("NULL") : sql::quoteString(link)) + ")";
}

// ora_raise(code) when a foreign key of another table refers to a key of this one (only an
// enabled one when `enabledOnly`).
std::string Translator::referencedKeyCheck(int code, const std::string& schema, const std::string& name,
                                           bool enabledOnly) const
{
    const std::string d = db(schema), n = sql::quoteString(name);
    return "SELECT ora_raise(" + std::to_string(code) + ") WHERE EXISTS (SELECT 1 FROM " + d + "qz_constraints c JOIN "
        + d + "qz_constraints p ON p.constraint_name = c.r_constraint_name WHERE c.constraint_type = 'R' AND "
        "p.table_name = " + n + " AND c.table_name <> " + n
        + (enabledOnly ? " AND c.constraint_name NOT IN (SELECT constraint_name FROM " + d + "qz_disabled_constraints)"
                       : std::string())
        + ")";
}

void Translator::drop()
{
    size_t i = 1;
    bool isPublic = false;
    if (isWordAt(s, i, "PUBLIC")) {
        isPublic = true;
        ++i;
    }
    std::string what = i < s.size() ? s[i].tok.upper : std::string();
    ++i;
    if (what == "MATERIALIZED" && isWordAt(s, i, "VIEW")) {
        what = "TABLE"; // a materialized view is its table
        ++i;
    }
    std::string schema, name;
    if (!ownName(i, schema, name))
        throw Failure{903, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    const std::string full = (schema.empty() ? "" : sql::quoteIdent(schema) + ".") + sql::quoteIdent(name);
    if (what == "TABLE" || what == "VIEW" || what == "INDEX") {
        // CASCADE CONSTRAINTS, PURGE: SQLite keeps no constraint objects of its own
        bool cascade = false;
        while (i < s.size() && (isWord(s[i], "CASCADE") || isWord(s[i], "CONSTRAINTS") || isWord(s[i], "PURGE"))) {
            cascade = cascade || isWord(s[i], "CASCADE");
            ++i;
        }
        if (i != s.size())
            throw Failure{933, s[i].tok.offset};
        // a key other tables' foreign keys refer to goes only with CASCADE CONSTRAINTS
        if (what == "TABLE" && !cascade)
            tr.prelude.push_back(referencedKeyCheck(2449, schema, name, false));
        if (what == "TABLE") {
            forgetConstraints(schema, name);
            tr.prelude.push_back("DELETE FROM " + db(schema) + "qz_temp_tables WHERE table_name = " + sql::quoteString(name));
        }
        if (what == "INDEX")
            forgetIndex(schema, name);
        tr.sql = "DROP " + what + " " + full;
        return;
    }
    if (i != s.size())
        throw Failure{933, s[i].tok.offset};
    if (what == "SEQUENCE") {
        tr.sequenceSchema = schema;
        tr.sequenceName = name;
        const std::string d = db(schema);
        tr.prelude.push_back("SELECT ora_raise(2289) WHERE NOT EXISTS (SELECT 1 FROM " + d
                             + "qz_sequences WHERE sequence_name = " + sql::quoteString(name) + ")");
        tr.sql = "DELETE FROM " + d + "qz_sequences WHERE sequence_name = " + sql::quoteString(name);
        return;
    }
    if (what == "SYNONYM") {
        const std::string d = db(isPublic ? std::string() : schema);
        const std::string own = isPublic ? std::string("'PUBLIC'") : owner(schema);
        const std::string cond = " WHERE owner = " + own + " AND synonym_name = " + sql::quoteString(name);
        tr.prelude.push_back("SELECT ora_raise(" + std::string(isPublic ? "1432" : "1434")
                             + ") WHERE NOT EXISTS (SELECT 1 FROM " + d + "qz_synonyms" + cond + ")");
        tr.sql = "DELETE FROM " + d + "qz_synonyms" + cond;
        return;
    }
    throw Failure{950, s[1].tok.offset};
}

// ANALYZE TABLE | INDEX name COMPUTE | ESTIMATE | DELETE [SYSTEM] STATISTICS [...]: statistics
// change no result, so the object must be there and nothing else happens (as DBMS_STATS).
void Translator::analyze()
{
    size_t i = 1;
    const bool index = isWordAt(s, i, "INDEX");
    if (!index && !isWordAt(s, i, "TABLE"))
        throw Failure{3001, s[0].tok.offset, {}, "ANALYZE other than of a table or index"};
    ++i;
    std::string schema, name;
    if (!qualifiedName(s, i, schema, name))
        throw Failure{903, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
    const bool statistics = (isWordAt(s, i, "COMPUTE") || isWordAt(s, i, "ESTIMATE") || isWordAt(s, i, "DELETE"))
        && (isWordAt(s, i + 1, "STATISTICS") || (isWordAt(s, i + 1, "SYSTEM") && isWordAt(s, i + 2, "STATISTICS")));
    if (!statistics)
        throw Failure{3001, i < s.size() ? s[i].tok.offset : s.back().tok.offset, {},
                      "ANALYZE other than of statistics"};
    if (!index) {
        tr.sql = "SELECT 1 FROM " + (schema.empty() ? "" : sql::quoteIdent(schema) + ".") + sql::quoteIdent(name) + " WHERE 0";
        return;
    }
    // an index of its own, or the one of a key
    const std::string d = db(schema), n = sql::quoteString(name);
    tr.sql = "SELECT ora_raise(1418) WHERE NOT EXISTS (SELECT 1 FROM " + d + "sqlite_master WHERE type = 'index' AND name = "
             + n + ") AND NOT EXISTS (SELECT 1 FROM " + d + "qz_constraints WHERE constraint_type IN ('P', 'U') AND "
             "constraint_name = " + n + " AND constraint_name NOT IN (SELECT constraint_name FROM " + d + "qz_index_names)) AND NOT EXISTS (SELECT 1 FROM " + d + "qz_index_names WHERE index_name = " + n + ")";
}

void Translator::alter()
{
    size_t i = 1;
    if (isWordAt(s, i, "SEQUENCE")) {
        ++i;
        std::string schema, name;
        if (!ownName(i, schema, name))
            throw Failure{903, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
        std::vector<std::string> sets;
        bool kept = false; // options that keep the numbers as they are
        while (i < s.size()) {
            long long v = 0;
            const int off = s[i].tok.offset;
            if (isWord(s[i], "INCREMENT") && isWordAt(s, i + 1, "BY")) {
                i += 2;
                if (!signedInt(s, i, v)) throw Failure{1722, off};
                if (v == 0) throw Failure{4001, off};
                sets.push_back("increment_by = " + std::to_string(v));
            } else if (isWord(s[i], "MINVALUE")) {
                ++i;
                if (!signedInt(s, i, v)) throw Failure{1722, off};
                sets.push_back("min_value = " + std::to_string(v));
            } else if (isWord(s[i], "MAXVALUE")) {
                ++i;
                if (!signedInt(s, i, v)) throw Failure{1722, off};
                sets.push_back("max_value = " + std::to_string(v));
            } else if (isWord(s[i], "CACHE")) {
                ++i;
                if (!signedInt(s, i, v)) throw Failure{1722, off};
                sets.push_back("cache_size = " + std::to_string(v));
            } else if (isWord(s[i], "NOCACHE")) { sets.push_back("cache_size = 0"); ++i; }
            else if (isWord(s[i], "CYCLE")) { sets.push_back("cycle_flag = 'Y'"); ++i; }
            else if (isWord(s[i], "NOCYCLE")) { sets.push_back("cycle_flag = 'N'"); ++i; }
            else if (isWord(s[i], "ORDER")) { sets.push_back("order_flag = 'Y'"); ++i; }
            else if (isWord(s[i], "NOORDER")) { sets.push_back("order_flag = 'N'"); ++i; }
            else if (sequenceDefault(s, i)) { kept = true; }
            else throw Failure{933, off};
        }
        if (sets.empty() && !kept)
            throw Failure{940, s[0].tok.offset};
        if (sets.empty())
            sets.push_back("increment_by = increment_by");
        const std::string d = db(schema);
        tr.prelude.push_back("SELECT ora_raise(2289) WHERE NOT EXISTS (SELECT 1 FROM " + d
                             + "qz_sequences WHERE sequence_name = " + sql::quoteString(name) + ")");
        std::string set;
        for (size_t k = 0; k < sets.size(); ++k)
            set += (k ? ", " : "") + sets[k];
        tr.sql = "UPDATE " + d + "qz_sequences SET " + set + " WHERE sequence_name = " + sql::quoteString(name);
        return;
    }
    if (isWordAt(s, i, "TABLE")) {
        ++i;
        std::string schema, name;
        if (!ownName(i, schema, name))
            throw Failure{903, i < s.size() ? s[i].tok.offset : s.back().tok.offset};
        const std::string full = (schema.empty() ? "" : sql::quoteIdent(schema) + ".") + sql::quoteIdent(name);
        // Clauses of storage and placement change no result (MOVE changes rowids only): the
        // table must be there, nothing else happens.
        {
            static const char* const physical[] = {"MOVE", "LOGGING", "NOLOGGING", "PCTFREE", "PCTUSED", "INITRANS",
                                                   "MAXTRANS", "STORAGE", "CACHE", "NOCACHE", "PARALLEL", "NOPARALLEL",
                                                   "COMPRESS", "NOCOMPRESS", "SHRINK", "DEALLOCATE", "ALLOCATE"};
            bool storage = (isWordAt(s, i, "ENABLE") || isWordAt(s, i, "DISABLE"))
                && ((isWordAt(s, i + 1, "ROW") && isWordAt(s, i + 2, "MOVEMENT"))
                    || (isWordAt(s, i + 1, "TABLE") && isWordAt(s, i + 2, "LOCK")));
            for (const char* w : physical)
                storage = storage || isWordAt(s, i, w);
            if (storage) {
                tr.sql = "SELECT 1 FROM " + full + " WHERE 0";
                return;
            }
        }
        if (alterTableConstraints(i, schema, name))
            return;
        if (isWordAt(s, i, "ADD") && !isWordAt(s, i + 1, "CONSTRAINT") && !isWordAt(s, i + 1, "PRIMARY")
            && !isWordAt(s, i + 1, "FOREIGN") && !isWordAt(s, i + 1, "UNIQUE") && !isWordAt(s, i + 1, "CHECK")) {
            std::vector<Seq> cols;
            if (i + 1 < s.size() && s[i + 1].group)
                cols = splitCommas(s[i + 1].kids);
            else
                cols.push_back(Seq(s.begin() + i + 1, s.end()));
            std::vector<std::string> stmts;
            for (Seq& c : cols) {
                // SQLite adds a column only with a constant default
                for (size_t k = 0; k < c.size(); ++k) {
                    const Node& n = c[k];
                    if (isWord(n, "GENERATED") || isWord(n, "NEXTVAL"))
                        throw Failure{3001, n.tok.offset, {}, "ALTER TABLE ADD of an identity, virtual or NEXTVAL column"};
                    if (isWord(n, "DEFAULT") && isWordAt(c, k + 1, "ON") && isWordAt(c, k + 2, "NULL"))
                        throw Failure{3001, n.tok.offset, {}, "ALTER TABLE ADD of a DEFAULT ON NULL column"};
                }
                recordDefault(schema, name, c);
                rw.pass1(c, false);
                rw.pass2(c);
                if (c.empty() || !isName(c[0]))
                    throw Failure{904, s[i].tok.offset};
                size_t k = 1;
                int off = -1;
                std::string type = typeText(c, k, off);
                if (type.empty())
                    throw Failure{902, off >= 0 ? off : c[0].tok.offset};
                Seq rest = stripConstraintExtras(Seq(c.begin() + k, c.end()));
                wrapDefault(rest);
                stmts.push_back("ALTER TABLE " + full + " ADD COLUMN " + sql::quoteIdent(nameOf(c[0])) + " " + columnTypeText(type)
                                + (rest.empty() ? "" : " " + emitSeq(rest, tr.bindNames)));
            }
            if (stmts.empty())
                throw Failure{904, s[i].tok.offset};
            tr.sql = stmts.back();
            stmts.pop_back();
            tr.prelude.insert(tr.prelude.end(), stmts.begin(), stmts.end());
            return;
        }
        // the triggers that keep values to their columns' types name the columns: made anew
        // after the column has gone
        auto dropFitTriggers = [&] {
            for (const char* kind : {"qz_fit_i_", "qz_fit_u_"})
                tr.prelude.push_back("DROP TRIGGER IF EXISTS " + db(schema) + sql::quoteIdent(kind + name));
        };
        // DROP COLUMN c | DROP (c, ...) | SET UNUSED COLUMN c | SET UNUSED (c, ...), then CASCADE
        // CONSTRAINTS, INVALIDATE, CHECKPOINT n: a column set unused is gone for every statement
        // as a dropped one is, so it is dropped at once
        {
            size_t k = i;
            const bool drop = isWordAt(s, k, "DROP");
            const bool unused = isWordAt(s, k, "SET") && isWordAt(s, k + 1, "UNUSED");
            std::vector<std::string> columns;
            if (drop || unused) {
                k += unused ? 2 : 1;
                if (isWordAt(s, k, "COLUMN") && k + 1 < s.size() && isName(s[k + 1])) {
                    columns.push_back(nameOf(s[k + 1]));
                    k += 2;
                } else if (k < s.size() && s[k].group) {
                    for (const Seq& part : splitCommas(s[k].kids)) {
                        if (part.size() != 1 || !isName(part[0]))
                            throw Failure{904, part.empty() ? s[k].tok.offset : part[0].tok.offset};
                        columns.push_back(nameOf(part[0]));
                    }
                    ++k;
                }
                while (k < s.size() && (isWord(s[k], "CASCADE") || isWord(s[k], "CONSTRAINTS") || isWord(s[k], "INVALIDATE")
                                        || (isWord(s[k], "CHECKPOINT") && k + 1 < s.size() && s[k + 1].tok.kind == Tok::Number)))
                    k += isWord(s[k], "CHECKPOINT") ? 2 : 1;
            }
            if (!columns.empty() && k == s.size()) {
                dropFitTriggers();
                std::vector<std::string> stmts;
                for (const std::string& c : columns) {
                    renameDeclared(schema, name, {}, c, {});
                    stmts.push_back("ALTER TABLE " + full + " DROP COLUMN " + sql::quoteIdent(c));
                }
                tr.sql = stmts.back();
                stmts.pop_back();
                tr.prelude.insert(tr.prelude.end(), stmts.begin(), stmts.end());
                return;
            }
            // DROP UNUSED COLUMNS [CHECKPOINT n] | DROP COLUMNS CONTINUE: none are left over
            if (drop && (isWordAt(s, i + 1, "UNUSED") || (isWordAt(s, i + 1, "COLUMNS") && isWordAt(s, i + 2, "CONTINUE")))) {
                tr.sql.clear();
                return;
            }
        }
        if (isWordAt(s, i, "RENAME") && isWordAt(s, i + 1, "COLUMN") && i + 5 == s.size() && isWordAt(s, i + 3, "TO")) {
            renameDeclared(schema, name, {}, nameOf(s[i + 2]), nameOf(s[i + 4]));
            tr.sql = "ALTER TABLE " + full + " RENAME COLUMN " + sql::quoteIdent(nameOf(s[i + 2])) + " TO "
                + sql::quoteIdent(nameOf(s[i + 4]));
            return;
        }
        if (isWordAt(s, i, "RENAME") && isWordAt(s, i + 1, "TO") && i + 3 == s.size()) {
            renameDeclared(schema, name, nameOf(s[i + 2]), {}, {});
            tr.sql = "ALTER TABLE " + full + " RENAME TO " + sql::quoteIdent(nameOf(s[i + 2]));
            return;
        }
        std::string form = "ALTER TABLE";
        for (size_t k = i; k < s.size() && k < i + 2 && !s[k].group; ++k)
            form += " " + s[k].tok.upper;
        throw Failure{3001, i < s.size() ? s[i].tok.offset : s[0].tok.offset, "unimplemented feature (" + form + " ...)"};
    }
    if (isWordAt(s, i, "INDEX")) {
        tr.sql.clear(); // REBUILD and storage changes mean nothing here
        return;
    }
    throw Failure{940, s[0].tok.offset};
}

} // namespace dialect
} // namespace qzdb
