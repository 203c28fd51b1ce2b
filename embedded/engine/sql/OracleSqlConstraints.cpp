// The constraints a CREATE TABLE declares, kept in the schema's catalogue tables
// qz_constraints and qz_cons_columns: SQLite keeps neither their names nor the text of their
// conditions, and the dictionary views and the constraint errors show both as written.
// Unnamed constraints get system names SYS_Cnnnnnnn, numbered per schema.

#include "OracleSqlInternal.h"

#include <algorithm>
#include <map>
#include <set>

namespace qzdb {
namespace dialect {

namespace {

// The index a key's USING INDEX (CREATE [UNIQUE] INDEX [schema.]name ON ...) at item[k] makes,
// whose name the key's index then has; "" for another form.
std::string usingIndexName(const Seq& item, size_t k)
{
    if (!isWordAt(item, k, "USING") || !isWordAt(item, k + 1, "INDEX") || k + 2 >= item.size() || !item[k + 2].group)
        return {};
    const Seq& create = item[k + 2].kids;
    size_t i = 0;
    if (!isWordAt(create, i++, "CREATE"))
        return {};
    if (isWordAt(create, i, "UNIQUE") || isWordAt(create, i, "BITMAP"))
        ++i;
    if (!isWordAt(create, i++, "INDEX") || i >= create.size() || !isName(create[i]))
        return {};
    if (isOpAt(create, i + 1, ".") && i + 2 < create.size() && isName(create[i + 2]))
        i += 2;
    return nameOf(create[i]);
}

struct Declared {
    std::string name; // "" for a system name
    char type = 0;    // P, U, R, C
    std::vector<std::string> columns;
    std::string condition;  // C: as written
    std::string checkText;  // C: the SQLite text of the condition, as SQLite's error quotes it
    std::string refSchema, refTable, deleteRule;
    std::vector<std::string> refColumns;
    int offset = 0;
    bool disabled = false; // declared DISABLE: kept, not enforced
    std::string deferrable = "NOT DEFERRABLE", deferred = "IMMEDIATE";
};

// Oracle's text of an index expression: names that are no function in double quotes, the
// other words in upper case.
void oracleExpression(const Seq& s, std::string& out, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (size_t i = 0; i < s.size(); ++i) {
        const Node& n = s[i];
        if (i > 0 && n.tok.spaceBefore)
            out += ' ';
        if (n.group) {
            out += '(';
            oracleExpression(n.kids, out, depth + 1);
            out += ')';
        } else if (isName(n) && !isReserved(n) && !(i + 1 < s.size() && s[i + 1].group)) {
            out += sql::quoteIdent(nameOf(n));
        } else if (n.tok.kind == Tok::Word) {
            out += n.tok.upper;
        } else {
            out += n.tok.text;
        }
    }
}

std::string oracleExpressionText(const Seq& s)
{
    std::string out;
    oracleExpression(s, out, 0);
    return out;
}

// Column names and their order for a key, joined by char(31), which no name holds.
std::string keyLiteral(const std::vector<std::string>& cols)
{
    std::string out;
    for (size_t i = 0; i < cols.size(); ++i)
        out += (i ? " || char(31) || " : "") + sql::quoteString(cols[i]);
    return out.empty() ? std::string("''") : out;
}

std::vector<std::string> nameList(const Node& g)
{
    std::vector<std::string> out;
    for (const Seq& part : splitCommas(g.kids))
        if (!part.empty() && isName(part[0]))
            out.push_back(nameOf(part[0]));
    return out;
}

// The table's column names that a condition names (each once, in order of appearance).
void namedColumns(const Seq& s, const std::set<std::string>& tableCols, std::vector<std::string>& out, int depth = 0)
{
    if (depth > kMaxDepth)
        return;
    for (const Node& n : s) {
        if (n.group) {
            namedColumns(n.kids, tableCols, out, depth + 1);
            continue;
        }
        if (!isName(n))
            continue;
        const std::string name = nameOf(n);
        if (tableCols.count(name) && std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
    }
}

// The constraint clauses of a column definition (from k on) or of a table constraint.
// `column` is "" for a table constraint; `checks` are the translated CHECK conditions in order.
void parseClauses(const Seq& s, size_t k, const std::string& column, const std::set<std::string>& tableCols,
                  std::vector<std::string>& checks, std::vector<Declared>& out)
{
    std::string name;
    const size_t first = out.size();
    for (; k < s.size(); ++k) {
        const Node& n = s[k];
        if (isWord(n, "DISABLE") && out.size() > first) {
            out.back().disabled = true; // the state of the constraint before it
            continue;
        }
        if (out.size() > first) {
            if (isWord(n, "DEFERRABLE")) {
                out.back().deferrable = "DEFERRABLE";
                continue;
            }
            if (isWord(n, "NOT") && isWordAt(s, k + 1, "DEFERRABLE")) {
                ++k;
                continue;
            }
            if (isWord(n, "INITIALLY") && (isWordAt(s, k + 1, "DEFERRED") || isWordAt(s, k + 1, "IMMEDIATE"))) {
                out.back().deferred = s[++k].tok.upper;
                continue;
            }
        }
        if (isWord(n, "CONSTRAINT") && k + 1 < s.size() && isName(s[k + 1])) {
            name = nameOf(s[k + 1]);
            ++k;
            continue;
        }
        Declared d;
        d.name = name;
        d.offset = n.tok.offset;
        if (isWord(n, "NOT") && isWordAt(s, k + 1, "NULL") && !column.empty()) {
            d.type = 'C';
            d.columns = {column};
            d.condition = sql::quoteIdent(column) + " IS NOT NULL";
            ++k;
        } else if (isWord(n, "PRIMARY") && isWordAt(s, k + 1, "KEY")) {
            d.type = 'P';
            ++k;
            if (k + 1 < s.size() && s[k + 1].group)
                d.columns = nameList(s[++k]);
            else
                d.columns = {column};
        } else if (isWord(n, "UNIQUE")) {
            d.type = 'U';
            if (k + 1 < s.size() && s[k + 1].group)
                d.columns = nameList(s[++k]);
            else
                d.columns = {column};
        } else if (isWord(n, "CHECK") && k + 1 < s.size() && s[k + 1].group) {
            d.type = 'C';
            ++k;
            d.condition = writtenText(s[k].kids);
            namedColumns(s[k].kids, tableCols, d.columns);
            if (!checks.empty()) {
                d.checkText = checks.front();
                checks.erase(checks.begin());
            }
        } else if ((isWord(n, "FOREIGN") && isWordAt(s, k + 1, "KEY")) || isWord(n, "REFERENCES")) {
            d.type = 'R';
            if (isWord(n, "FOREIGN")) {
                ++k;
                if (k + 1 < s.size() && s[k + 1].group)
                    d.columns = nameList(s[++k]);
                if (!isWordAt(s, k + 1, "REFERENCES"))
                    throw Failure{905, k + 1 < s.size() ? s[k + 1].tok.offset : n.tok.offset};
                ++k;
            } else {
                d.columns = {column};
            }
            size_t r = k + 1;
            if (!qualifiedName(s, r, d.refSchema, d.refTable))
                throw Failure{903, r < s.size() ? s[r].tok.offset : n.tok.offset};
            if (r < s.size() && s[r].group)
                d.refColumns = nameList(s[r++]);
            d.deleteRule = "NO ACTION";
            if (isWordAt(s, r, "ON") && isWordAt(s, r + 1, "DELETE")) {
                if (isWordAt(s, r + 2, "CASCADE")) {
                    d.deleteRule = "CASCADE";
                    r += 3;
                } else if (isWordAt(s, r + 2, "SET") && isWordAt(s, r + 3, "NULL")) {
                    d.deleteRule = "SET NULL";
                    r += 4;
                }
            }
            k = r - 1;
        } else {
            continue; // DEFAULT and its expression, NULL, states, USING INDEX ...
        }
        if (d.columns.empty() || d.columns.front().empty()) {
            if (d.type != 'C')
                throw Failure{904, d.offset};
        }
        out.push_back(std::move(d));
        name.clear();
    }
}

// The translated CHECK conditions of one item, in order.
std::vector<std::string> translatedChecks(const Seq& s, const std::vector<std::string>& binds)
{
    std::vector<std::string> out;
    for (size_t k = 0; k + 1 < s.size(); ++k)
        if (isWord(s[k], "CHECK") && s[k + 1].group)
            out.push_back(emitSeq(s[k + 1].kids, binds));
    return out;
}

// The catalogue rows of one constraint (its name, columns and state); `d` is the schema's
// prefix, `t` the quoted table name. The constraint is the catalogue's last row after it.
void insertDeclared(const std::string& d, const std::string& t, const Declared& c, const std::string& ownerSql, std::vector<std::string>& out)
{
    const std::string name = c.name.empty()
        ? "(SELECT 'SYS_C' || printf('%07d', coalesce(max(CAST(substr(constraint_name, 6) AS INTEGER)), 0) + 1) FROM "
            + d + "qz_constraints WHERE constraint_name GLOB 'SYS_C[0-9]*')"
        : sql::quoteString(c.name);
    if (!c.name.empty())
        out.push_back("SELECT ora_raise(2264) WHERE EXISTS (SELECT 1 FROM " + d
                             + "qz_constraints WHERE constraint_name = " + name + ")");
    std::string rOwner = "NULL", rTable = "NULL", rKey = "NULL", rule = "NULL";
    if (c.type == 'R') {
        rOwner = (c.refSchema.empty() ? ownerSql : sql::quoteString(c.refSchema));
        rTable = sql::quoteString(c.refTable);
        if (!c.refColumns.empty())
            rKey = keyLiteral(c.refColumns);
        rule = sql::quoteString(c.deleteRule);
    }
    out.push_back(
        "INSERT INTO " + d + "qz_constraints(table_name, constraint_name, constraint_type, search_condition, "
        "check_text, column_key, r_owner, r_table, r_key, delete_rule, generated) VALUES (" + t + ", " + name
        + ", '" + std::string(1, c.type) + "', "
        + (c.condition.empty() ? std::string("NULL") : sql::quoteString(c.condition)) + ", "
        + (c.checkText.empty() ? std::string("NULL") : sql::quoteString(c.checkText)) + ", "
        + (c.type == 'C' ? std::string("NULL") : keyLiteral(c.columns)) + ", " + rOwner + ", " + rTable + ", "
        + rKey + ", " + rule + ", '" + (c.name.empty() ? "GENERATED NAME" : "USER NAME") + "')");
    if (c.disabled)
        out.push_back("INSERT INTO " + d + "qz_disabled_constraints(constraint_name, table_name) SELECT "
                             "constraint_name, table_name FROM " + d + "qz_constraints WHERE rowid = (SELECT max(rowid) FROM "
                             + d + "qz_constraints)");
    for (size_t p = 0; p < c.columns.size(); ++p)
        out.push_back("INSERT INTO " + d + "qz_cons_columns(table_name, constraint_name, column_name, "
                             "position) SELECT " + t + ", constraint_name, " + sql::quoteString(c.columns[p])
                             + ", " + (c.type == 'C' ? std::string("NULL") : std::to_string(p + 1)) + " FROM " + d
                             + "qz_constraints WHERE rowid = (SELECT max(rowid) FROM " + d + "qz_constraints)");
}

} // namespace

void Translator::forgetConstraints(const std::string& schema, const std::string& table)
{
    // Also what tables dropped by other means (or a script that stopped halfway) left behind,
    // so that their names are free again.
    const std::string d = db(schema);
    const std::string gone = " WHERE table_name = " + sql::quoteString(table) + " OR table_name NOT IN (SELECT name FROM "
        + d + "sqlite_master WHERE type = 'table')";
    // an identity column's sequence goes with its table
    tr.prelude.push_back("DELETE FROM " + d + "qz_sequences WHERE sequence_name IN (SELECT sequence_name FROM " + d
                         + "qz_identity_cols" + gone + ")");
    for (const char* cat : {"qz_cons_columns", "qz_constraints", "qz_defaults", "qz_ind_expressions", "qz_disabled_constraints",
                             "qz_constraint_states", "qz_identity_cols", "qz_default_on_null", "qz_mviews", "qz_index_names",
                             "qz_ind_expression_types"})
        tr.prelude.push_back("DELETE FROM " + d + cat + gone);
}

// The columns of an index that Oracle keeps as expressions: expressions and descending
// columns, in Oracle's form (names in double quotes, words in upper case).
void Translator::recordIndexExpressions(const std::string& schema, const std::string& index, const std::string& table,
                                        const Seq& columns)
{
    const std::string d = db(schema), ix = sql::quoteString(index);
    tr.prelude.push_back("DELETE FROM " + d + "qz_ind_expressions WHERE index_name = " + ix);
    tr.prelude.push_back("DELETE FROM " + d + "qz_ind_expression_types WHERE index_name = " + ix);
    const auto parts = splitCommas(columns);
    for (size_t p = 0; p < parts.size(); ++p) {
        Seq e = parts[p];
        bool desc = false;
        if (!e.empty() && (isWord(e.back(), "DESC") || isWord(e.back(), "ASC"))) {
            desc = isWord(e.back(), "DESC");
            e.pop_back();
        }
        if (e.empty() || (e.size() == 1 && isName(e[0]) && !desc))
            continue; // a plain column
        tr.prelude.push_back("INSERT INTO " + d + "qz_ind_expressions(index_name, table_name, column_position, "
                             "column_expression) VALUES (" + ix + ", " + sql::quoteString(table) + ", "
                             + std::to_string(p + 1) + ", " + sql::quoteString(oracleExpressionText(e)) + ")");
        // the type of an expression's hidden column, whose lengths the index's columns show
        if (e.size() == 1 && isName(e[0]))
            continue;
        Seq query{word("SELECT")};
        query.insert(query.end(), e.begin(), e.end());
        query.push_back(word("FROM"));
        if (!schema.empty()) {
            query.push_back(quotedName(schema));
            query.push_back(op("."));
        }
        query.push_back(quotedName(table));
        std::vector<QueryColumn> typed;
        try {
            typed = queryColumnDecls(query, ctx, false);
        } catch (const Failure&) {
            continue; // an expression the index itself refuses, or one whose type is not known here
        }
        const std::string type = typed.size() != 1 ? std::string() : typed[0].decl.empty() ? typed[0].fallback : typed[0].decl;
        if (!type.empty())
            tr.prelude.push_back("INSERT INTO " + d + "qz_ind_expression_types VALUES (" + ix + ", " + sql::quoteString(table)
                                 + ", " + std::to_string(p + 1) + ", " + sql::quoteString(type) + ")");
    }
}

void Translator::forgetIndex(const std::string& schema, const std::string& index)
{
    for (const char* cat : {"qz_ind_expressions", "qz_ind_expression_types"})
        tr.prelude.push_back("DELETE FROM " + db(schema) + cat + " WHERE index_name = " + sql::quoteString(index));
}

// The default of a column definition as written (the dictionary's DATA_DEFAULT).
void Translator::recordDefault(const std::string& schema, const std::string& table, const Seq& column)
{
    if (column.empty() || !isName(column[0]))
        return;
    for (size_t k = 1; k < column.size(); ++k) {
        if (isWord(column[k], "AS") && k + 1 < column.size() && column[k + 1].group && !isWordAt(column, k + 2, "IDENTITY")) {
            // a virtual column: its expression, as the dictionary shows it
            tr.prelude.push_back("INSERT OR REPLACE INTO " + db(schema) + "qz_defaults(table_name, column_name, data_default) "
                                 "VALUES (" + sql::quoteString(table) + ", " + sql::quoteString(nameOf(column[0])) + ", "
                                 + sql::quoteString(writtenText(column[k + 1].kids)) + ")");
            return;
        }
        // (GENERATED BY DEFAULT AS IDENTITY has a default of its own: its sequence's next value)
        if (!isWord(column[k], "DEFAULT") || isWord(column[k - 1], "BY"))
            continue;
        if (isWordAt(column, k + 1, "ON") && isWordAt(column, k + 2, "NULL"))
            k += 2; // DEFAULT ON NULL: the default is what follows
        size_t e = k + 1;
        while (e < column.size() && !isWord(column[e], "NOT") && !isWord(column[e], "CONSTRAINT")
               && !isWord(column[e], "PRIMARY") && !isWord(column[e], "UNIQUE") && !isWord(column[e], "CHECK")
               && !isWord(column[e], "REFERENCES") && !(isWord(column[e], "NULL") && e > k + 1))
            ++e;
        const std::string text = writtenText(Seq(column.begin() + k + 1, column.begin() + e));
        if (text.empty())
            return;
        const std::string d = db(schema);
        tr.prelude.push_back("INSERT OR REPLACE INTO " + d + "qz_defaults(table_name, column_name, data_default) VALUES ("
                             + sql::quoteString(table) + ", " + sql::quoteString(nameOf(column[0])) + ", "
                             + sql::quoteString(text) + ")");
        return;
    }
}

// ALTER TABLE ... RENAME TO and RENAME COLUMN, DROP COLUMN: the declared names follow.
void Translator::renameDeclared(const std::string& schema, const std::string& table, const std::string& newTable,
                                const std::string& column, const std::string& newColumn)
{
    const std::string d = db(schema), t = sql::quoteString(table);
    if (!newTable.empty()) {
        for (const char* cat : {"qz_constraints", "qz_cons_columns", "qz_defaults", "qz_constraint_states", "qz_identity_cols",
                                "qz_default_on_null", "qz_disabled_constraints", "qz_ind_expressions", "qz_comments",
                                "qz_index_names", "qz_ind_expression_types"})
            tr.prelude.push_back("UPDATE " + d + cat + " SET table_name = " + sql::quoteString(newTable)
                                 + " WHERE table_name = " + t);
        tr.prelude.push_back("UPDATE " + d + "qz_constraints SET r_table = " + sql::quoteString(newTable)
                             + " WHERE r_table = " + t + " AND r_owner = " + owner(schema));
        // grants stay with the object under its new name
        tr.prelude.push_back("UPDATE " + d + "qz_privileges SET object_name = " + sql::quoteString(newTable)
                             + " WHERE object_name = " + t);
        return;
    }
    const std::string where = " WHERE table_name = " + t + " AND column_name = " + sql::quoteString(column);
    if (newColumn.empty()) {
        for (const char* cat : {"qz_defaults", "qz_default_on_null", "qz_comments"})
            tr.prelude.push_back("DELETE FROM " + d + cat + where);
        return;
    }
    for (const char* cat : {"qz_cons_columns", "qz_defaults", "qz_identity_cols", "qz_default_on_null", "qz_comments"})
        tr.prelude.push_back("UPDATE " + d + cat + " SET column_name = " + sql::quoteString(newColumn) + where);
    // Texts the engine wrote itself name the column in double quotes: a NOT NULL's condition
    // and an index's expressions.
    const std::string was = sql::quoteString(sql::quoteIdent(column)), now = sql::quoteString(sql::quoteIdent(newColumn));
    tr.prelude.push_back("UPDATE " + d + "qz_constraints SET search_condition = " + now + " || ' IS NOT NULL' WHERE "
                         "table_name = " + t + " AND constraint_type = 'C' AND search_condition = " + was
                         + " || ' IS NOT NULL'");
    tr.prelude.push_back("UPDATE " + d + "qz_ind_expressions SET column_expression = replace(column_expression, " + was
                         + ", " + now + ") WHERE table_name = " + t);
    // a check's condition names the column by its new name, and goes on being judged
    tr.prelude.push_back("UPDATE " + d + "qz_constraints SET search_condition = qz_renamed_column(search_condition, "
                         + sql::quoteString(column) + ", " + sql::quoteString(newColumn) + "), check_text = "
                         "qz_renamed_column(check_text, " + sql::quoteString(column) + ", " + sql::quoteString(newColumn)
                         + ") WHERE table_name = " + t + " AND constraint_type = 'C'");
    tr.prelude.push_back("UPDATE " + d + "qz_constraints SET column_key = (SELECT group_concat(column_name, "
                         "char(31)) FROM (SELECT column_name FROM " + d + "qz_cons_columns k WHERE "
                         "k.constraint_name = qz_constraints.constraint_name ORDER BY position)) WHERE table_name = "
                         + t + " AND constraint_type IN ('P', 'U', 'R')");
}

namespace {

// A constraint may be deferred only when it is deferrable (ORA-02447); a unique index judges
// each row as it comes, so a key checked at commit is not served.
void deferralAllowed(const Declared& c)
{
    if (c.deferred != "DEFERRED")
        return;
    if (c.deferrable != "DEFERRABLE")
        throw Failure{2447, c.offset};
    if (c.type == 'P' || c.type == 'U')
        throw Failure{3001, c.offset, {}, "INITIALLY DEFERRED primary and unique keys"};
}

} // namespace

// A foreign key's triggers live in its table's schema file, and SQLite lets a trigger there read
// no other file: a key to another schema's table would go unchecked, so it is not made.
void Translator::refuseOtherSchemaKey(const std::string& refSchema, int offset) const
{
    const std::string own = ctx.currentSchema.empty() ? ctx.ownSchema : ctx.currentSchema;
    if (!refSchema.empty() && refSchema != own)
        throw Failure{3001, offset, {}, "foreign keys to another schema's table"};
}

void Translator::recordConstraints(const std::string& schema, const std::string& table,
                                   const std::vector<Seq>& written, const std::vector<Seq>& translated)
{
    forgetConstraints(schema, table);
    std::set<std::string> tableCols;
    for (const Seq& item : written)
        if (!item.empty() && isName(item[0]) && !isWord(item[0], "CONSTRAINT") && !isWord(item[0], "PRIMARY")
            && !isWord(item[0], "UNIQUE") && !isWord(item[0], "FOREIGN") && !isWord(item[0], "CHECK"))
            tableCols.insert(nameOf(item[0]));
    std::vector<Declared> all;
    for (size_t n = 0; n < written.size(); ++n) {
        const Seq& item = written[n];
        if (item.empty())
            continue;
        std::vector<std::string> checks =
            n < translated.size() ? translatedChecks(translated[n], tr.bindNames) : std::vector<std::string>{};
        const bool tableConstraint = isWord(item[0], "CONSTRAINT") || isWord(item[0], "PRIMARY")
            || isWord(item[0], "UNIQUE") || isWord(item[0], "FOREIGN") || isWord(item[0], "CHECK");
        if (tableConstraint) {
            parseClauses(item, 0, {}, tableCols, checks, all);
            continue;
        }
        size_t k = 1;
        int off = -1;
        if (typeText(item, k, off).empty())
            continue; // the caller reports it
        // an identity column and one of DEFAULT ON NULL are NOT NULL without saying so
        bool implied = false, stated = false;
        for (size_t r = k; r < item.size(); ++r) {
            implied = implied || isWord(item[r], "IDENTITY")
                      || (isWord(item[r], "DEFAULT") && isWordAt(item, r + 1, "ON") && isWordAt(item, r + 2, "NULL"));
            stated = stated || (isWord(item[r], "NOT") && isWordAt(item, r + 1, "NULL"));
        }
        Seq clauses = item;
        if (implied && !stated)
            clauses.insert(clauses.end(), {word("NOT"), word("NULL")});
        parseClauses(clauses, k, nameOf(item[0]), tableCols, checks, all);
        recordDefault(schema, table, item);
    }
    const std::string d = db(schema), t = sql::quoteString(table);
    // the indexes named keys make by their USING INDEX (CREATE INDEX ...)
    std::map<std::string, std::string> keyIndexes;
    for (const Seq& item : written) {
        std::string key;
        for (size_t k = 0; k < item.size(); ++k) {
            if (isWord(item[k], "CONSTRAINT") && k + 1 < item.size() && isName(item[k + 1]))
                key = nameOf(item[k + 1]);
            if (const std::string ix = usingIndexName(item, k); !ix.empty() && !key.empty())
                keyIndexes[key] = ix;
        }
    }
    for (const Declared& c : all) {
        refuseOtherSchemaKey(c.type == 'R' ? c.refSchema : std::string(), c.offset);
        deferralAllowed(c);
        insertDeclared(d, t, c, owner({}), tr.prelude);
        if (const auto ix = keyIndexes.find(c.name); ix != keyIndexes.end() && (c.type == 'P' || c.type == 'U'))
            tr.prelude.push_back("INSERT OR REPLACE INTO " + d + "qz_index_names VALUES (" + sql::quoteString(c.name) + ", "
                                 + t + ", " + sql::quoteString(ix->second) + ")");
        if (c.deferrable != "NOT DEFERRABLE" || c.deferred != "IMMEDIATE")
            tr.prelude.push_back("INSERT INTO " + d + "qz_constraint_states(constraint_name, table_name, is_deferrable, "
                                 "is_deferred) SELECT constraint_name, table_name, '" + c.deferrable + "', '" + c.deferred
                                 + "' FROM " + d + "qz_constraints WHERE rowid = (SELECT max(rowid) FROM " + d
                                 + "qz_constraints)");
    }
    // The keys referenced, once all are in (a table may refer to its own key). A referenced
    // table with declared keys must have the one named, as Oracle checks; the keys of tables
    // made by other means are not known.
    for (const Declared& c : all) {
        if (c.type != 'R')
            continue;
        const std::string rd = db(c.refSchema), rt = sql::quoteString(c.refTable);
        const std::string match = c.refColumns.empty()
            ? std::string("k.constraint_type = 'P'")
            : "k.constraint_type IN ('P', 'U') AND k.column_key = " + keyLiteral(c.refColumns);
        const std::string mine = " WHERE table_name = " + t + " AND constraint_type = 'R' AND r_table = " + rt
            + " AND r_owner = " + owner(c.refSchema) + " AND column_key = " + keyLiteral(c.columns);
        tr.prelude.push_back("UPDATE " + d + "qz_constraints SET r_constraint_name = (SELECT k.constraint_name FROM "
                             + rd + "qz_constraints k WHERE k.table_name = " + rt + " AND " + match
                             + " ORDER BY k.constraint_type LIMIT 1)" + mine);
        tr.prelude.push_back("SELECT ora_raise(2270) FROM " + d + "qz_constraints" + mine
                             + " AND r_constraint_name IS NULL AND EXISTS (SELECT 1 FROM " + rd
                             + "qz_constraints WHERE table_name = " + rt + ")");
    }
}

// The SQLite name of a schema's database, as the engine's functions take it.
std::string Translator::databaseName(const std::string& schema) const
{
    if (!schema.empty())
        return schema;
    return ctx.currentDatabase.empty() ? std::string("main") : ctx.currentDatabase;
}

// ALTER TABLE ... ADD [CONSTRAINT name] PRIMARY KEY | UNIQUE | FOREIGN KEY | CHECK with its
// states. SQLite adds no constraint to a table it has made, so the constraint is kept in the
// catalogue like a declared one and enforced by the engine (a unique index and triggers made
// after the statement, ConstraintEnforcement.h); the rows already there are judged first.
void Translator::addConstraint(const std::string& schema, const std::string& table, const Seq& item)
{
    const int at = item.empty() ? s[0].tok.offset : item[0].tok.offset;
    unservedQueryForms(item);
    std::set<std::string> tableCols;
    if (ctx.tableColumns) {
        const auto cols = ctx.tableColumns(schema, table);
        if (cols.empty())
            throw Failure{942, s[0].tok.offset};
        for (const auto& c : cols)
            tableCols.insert(c.first);
    }
    std::string deferrable = "NOT DEFERRABLE", deferred = "IMMEDIATE";
    bool disabled = false, novalidate = false, sawValidate = false;
    auto isState = [](const Node& n) {
        for (const char* w : {"ENABLE", "DISABLE", "VALIDATE", "NOVALIDATE", "DEFERRABLE", "NOT", "INITIALLY", "RELY",
                              "NORELY", "EXCEPTIONS", "USING"})
            if (isWord(n, w))
                return true;
        return false;
    };
    Seq clause;
    std::string usingIndex;
    for (size_t k = 0; k < item.size(); ++k) {
        const Node& n = item[k];
        if (isWord(n, "NOT") && isWordAt(item, k + 1, "DEFERRABLE")) {
            ++k;
        } else if (isWord(n, "DEFERRABLE")) {
            deferrable = "DEFERRABLE";
        } else if (isWord(n, "INITIALLY") && (isWordAt(item, k + 1, "DEFERRED") || isWordAt(item, k + 1, "IMMEDIATE"))) {
            deferred = item[++k].tok.upper;
        } else if (isWord(n, "ENABLE") || isWord(n, "RELY") || isWord(n, "NORELY")) {
        } else if (isWord(n, "DISABLE")) {
            disabled = true;
            novalidate = !sawValidate;
        } else if (isWord(n, "VALIDATE")) {
            sawValidate = true;
            novalidate = false;
        } else if (isWord(n, "NOVALIDATE")) {
            novalidate = true;
        } else if (isWord(n, "USING") && isWordAt(item, k + 1, "INDEX")) {
            // the index is the engine's: an index named, its storage or its CREATE INDEX change
            // nothing but the index's name
            usingIndex = usingIndexName(item, k);
            k += 1;
            while (k + 1 < item.size() && !isState(item[k + 1]))
                ++k;
        } else if (isWord(n, "EXCEPTIONS")) {
            throw Failure{3001, n.tok.offset, {}, "EXCEPTIONS INTO"};
        } else {
            clause.push_back(n);
        }
    }
    Seq translated = clause;
    rw.pass1(translated, false);
    rw.pass2(translated);
    std::vector<std::string> checks = translatedChecks(translated, tr.bindNames);
    std::vector<Declared> all;
    parseClauses(clause, 0, {}, tableCols, checks, all);
    if (all.size() != 1)
        throw Failure{902, at};
    Declared& c = all[0];
    c.disabled = disabled;
    c.deferrable = deferrable;
    c.deferred = deferred;
    deferralAllowed(c);
    if (!tableCols.empty())
        for (const std::string& col : c.columns)
            if (!tableCols.count(col))
                throw Failure{904, c.offset};
    if (c.type == 'C' && c.checkText.empty())
        throw Failure{906, c.offset};
    const std::string d = db(schema), t = sql::quoteString(table);
    if (c.type == 'P')
        tr.prelude.push_back("SELECT ora_raise(2260) WHERE EXISTS (SELECT 1 FROM " + d + "qz_constraints WHERE table_name = "
                             + t + " AND constraint_type = 'P')");
    if (c.type == 'P' || c.type == 'U')
        tr.prelude.push_back("SELECT ora_raise(2261) WHERE EXISTS (SELECT 1 FROM " + d + "qz_constraints WHERE table_name = "
                             + t + " AND constraint_type IN ('P', 'U') AND column_key = " + keyLiteral(c.columns) + ")");
    if (c.type == 'R')
        refuseOtherSchemaKey(c.refSchema, c.offset);
    if (c.type == 'R' && ctx.tableColumns && ctx.tableColumns(c.refSchema, c.refTable).empty())
        throw Failure{942, c.offset};
    insertDeclared(d, t, c, owner({}), tr.prelude);
    const std::string last = "(SELECT max(rowid) FROM " + d + "qz_constraints)";
    if (!usingIndex.empty() && (c.type == 'P' || c.type == 'U'))
        tr.prelude.push_back("INSERT OR REPLACE INTO " + d + "qz_index_names SELECT constraint_name, table_name, "
                             + sql::quoteString(usingIndex) + " FROM " + d + "qz_constraints WHERE rowid = " + last);
    tr.prelude.push_back("INSERT INTO " + d + "qz_constraint_states(constraint_name, table_name, is_deferrable, is_deferred, "
                         "validated) SELECT constraint_name, table_name, '" + deferrable + "', '" + deferred + "', '"
                         + (novalidate ? "NOT VALIDATED" : "VALIDATED") + "' FROM " + d + "qz_constraints WHERE rowid = "
                         + last);
    if (c.type == 'R') {
        const std::string rd = db(c.refSchema), rt = sql::quoteString(c.refTable);
        const std::string match = c.refColumns.empty()
            ? std::string("k.constraint_type = 'P'")
            : "k.constraint_type IN ('P', 'U') AND k.column_key = " + keyLiteral(c.refColumns);
        tr.prelude.push_back("UPDATE " + d + "qz_constraints SET r_constraint_name = (SELECT k.constraint_name FROM " + rd
                             + "qz_constraints k WHERE k.table_name = " + rt + " AND " + match
                             + " ORDER BY k.constraint_type LIMIT 1) WHERE rowid = " + last);
        tr.prelude.push_back("SELECT ora_raise(2270) FROM " + d + "qz_constraints WHERE rowid = " + last
                             + " AND r_constraint_name IS NULL");
    }
    if (!disabled && !novalidate)
        tr.prelude.push_back("SELECT qz_validate_constraint(" + sql::quoteString(databaseName(schema)) + ", " + owner(schema)
                             + ", (SELECT constraint_name FROM " + d + "qz_constraints WHERE rowid = " + last + "))");
}

// MODIFY col [CONSTRAINT name] NOT NULL: a check of the engine, as Oracle keeps it.
void Translator::notNullConstraint(const std::string& schema, const std::string& table, const std::string& column,
                                   const std::string& name, bool disabled, bool novalidate)
{
    Declared c;
    c.name = name;
    c.type = 'C';
    c.columns = {column};
    c.condition = sql::quoteIdent(column) + " IS NOT NULL";
    c.checkText = c.condition;
    c.disabled = disabled;
    const std::string d = db(schema);
    insertDeclared(d, sql::quoteString(table), c, owner({}), tr.prelude);
    const std::string last = "(SELECT max(rowid) FROM " + d + "qz_constraints)";
    tr.prelude.push_back("INSERT INTO " + d + "qz_constraint_states(constraint_name, table_name, validated) SELECT "
                         "constraint_name, table_name, '" + std::string(novalidate ? "NOT VALIDATED" : "VALIDATED")
                         + "' FROM " + d + "qz_constraints WHERE rowid = " + last);
    if (!disabled && !novalidate)
        tr.prelude.push_back("SELECT qz_validate_constraint(" + sql::quoteString(databaseName(schema)) + ", " + owner(schema)
                             + ", (SELECT constraint_name FROM " + d + "qz_constraints WHERE rowid = " + last + "))");
}

} // namespace dialect
} // namespace qzdb
