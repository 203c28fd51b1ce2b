// The rewrite of a statement's object constructs (constructors, attribute paths, REF(),
// VALUE(), DEREF(), XMLTYPE, object and REF columns, object tables) into calls of the engine's
// functions, before the dialect translation sees it.
//
// One class in one file: every construct it rewrites edits the same list of tokens in place
// (a replacement, a prefix or a suffix kept for each token), a later rewrite reads what an
// earlier one left, and the object tables and types it looks up stay with the statement's
// connection. Apart, those edits would be an interface with no other user. The functions the
// rewritten text calls are in ObjectSqlFunctions.cpp.
#include "ObjectSql.h"
#include "ObjectSqlInternal.h"

#include "Connection.h"
#include "OraError.h"
#include "OracleSql.h"
#include "OracleSqlInternal.h"
#include "OracleSqlLexer.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>

namespace qzdb {

using namespace objsql;

namespace objsql {

// Whether a name can stand in a declared column type as it is.
bool plainName(const std::string& s)
{
    // The "$$" is what declOfNamed puts between an owner and a name, so a name that holds it
    // itself could not be told apart from an owner and name joined.
    if (s.empty() || s.find("$$") != std::string::npos)
        return false;
    // Lower-case letters fail too, so a type created under a quoted name such as "Addr" is not
    // plain.
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#'))
            return false;
    return true;
}

// The declared column type that names a type of `owner`.`name` for a table of `tableOwner`.
std::string declOfNamed(const std::string& owner, const std::string& name, const std::string& tableOwner, bool ref)
{
    // The raise leaves the rewrite and comes back from rewriteObjectSql as an error code. itemType
    // tests both names with plainName first, so a select list does not end here.
    if (!plainName(owner) || !plainName(name))
        raise(3001, "unimplemented feature (columns of a type whose name needs quotes)");
    // For type ADDR of SCOTT the result is ADDR in a table of SCOTT and SCOTT$$ADDR in a table of
    // another owner; with `ref` it is REF ADDR or REF SCOTT$$ADDR.
    std::string t = owner == "SYS" && name == "XMLTYPE" ? std::string("XMLTYPE")
                    : owner == tableOwner                ? name
                                                         : owner + "$$" + name;
    return ref ? "REF " + t : t;
}
} // namespace objsql

namespace {

using sql::Tok;
using sql::Token;

std::string repeat(const std::string& s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}
// ---- the rewrite ------------------------------------------------------------------------

class Rewriter {
public:
    // The edit lists are sized from t_, as toks has been moved from by then. Members are
    // initialised in the order of their declaration, so t_ has to stay declared before them.
    Rewriter(Connection& conn, std::vector<Token> toks)
        : conn_(conn), t_(std::move(toks)), prefix_(t_.size()), suffix_(t_.size()), repl_(t_.size()),
          replaced_(t_.size(), false), skip_(t_.size(), false)
    {
    }

    // TABLE(subquery) was rewritten: the statement made of it is to be rewritten again for
    // the other object constructs it holds.
    bool sourcesRewritten = false;

    // Returns whether the statement needs anything done. DROP TABLE answers true with a prelude
    // and an empty out.sql, for which rewriteObjectSql puts in the original text.
    bool run(ObjectRewrite& out)
    {
        if (t_.empty())
            return false;
        if (word(0, "CREATE")) {
            // CREATE [OR REPLACE] [FORCE] VIEW ... AS SELECT: the query's object expressions
            for (size_t k = 1; k < t_.size() && k < 6; ++k)
                if (word(k, "VIEW"))
                    return query(out);
            return createTable(out);
        }
        if (word(0, "DROP") && word(1, "TABLE")) {
            size_t i = 2;
            std::string schema, name;
            if (!qualified(i, schema, name))
                return false;
            const std::string db = dbOf(conn_, schema);
            if (db.empty())
                return false;
            // The table is not looked up to see whether it is an object table: where it has no
            // entries, the DELETEs remove nothing.
            for (const char* cat : {".qz_object_tables", ".qz_oids"})
                out.prelude.push_back("DELETE FROM " + sql::quoteIdent(db) + cat + " WHERE table_name = " +
                                      sql::quoteString(name));
            return true;
        }
        if (!(word(0, "SELECT") || word(0, "WITH") || word(0, "INSERT") || word(0, "UPDATE") || word(0, "DELETE") ||
              word(0, "MERGE") || op(0, "(")))
            return false;
        // This runs before the expression rules and ends the pass. Its result holds whole new
        // pieces of SQL as the text of single tokens, which the rules cannot look into until
        // rewriteObjectSql has split the text into tokens again.
        if (collectionSources(out)) {
            sourcesRewritten = true;
            return true;
        }
        expressions();
        if (!changed_)
            return false;
        // The naming recognises changed items by the marks that expressions() left, and it adds
        // suffixes, so it stands between the rules and text().
        nameSelectItems();
        out.sql = text();
        out.selectTypes = std::move(itemTypes_);
        return true;
    }

private:
    // For CREATE VIEW and CREATE TABLE AS: the expressions are rewritten as in a query, but the
    // select items get no names and no types are reported.
    bool query(ObjectRewrite& out)
    {
        expressions();
        if (!changed_)
            return false;
        out.sql = text();
        return true;
    }

    // An index past the end gives false, so callers look ahead without testing bounds; `i - 1`
    // with i at 0 wraps to a huge index and is false as well. A quoted identifier does not match,
    // whatever it spells.
    bool word(size_t i, const char* w) const { return i < t_.size() && t_[i].kind == Tok::Word && t_[i].upper == w; }
    bool op(size_t i, const char* o) const { return i < t_.size() && t_[i].kind == Tok::Op && t_[i].upper == o; }
    bool nameAt(size_t i) const { return i < t_.size() && isName(t_[i]); }

    // Moves i past the name on success and leaves it alone on failure. For SCOTT.EMP at token 2 it
    // gives SCOTT and EMP and sets i to 5; a third part, as in a.b.c, is left unread.
    bool qualified(size_t& i, std::string& schema, std::string& name) const
    {
        if (!nameAt(i))
            return false;
        name = nameOf(t_[i++]);
        schema.clear();
        if (op(i, ".") && nameAt(i + 1)) {
            schema = std::move(name);
            name = nameOf(t_[i + 1]);
            i += 2;
        }
        return true;
    }

    // The text goes to the first token of the range and the others print as nothing. A later
    // replacement overwrites an earlier one, while prefixes and suffixes on the same tokens stay.
    // The range must not be empty, as repl_[from] is written in any case.
    void replace(size_t from, size_t to, const std::string& text)
    {
        for (size_t k = from; k < to; ++k) {
            replaced_[k] = true;
            repl_[k].clear();
        }
        repl_[from] = text;
        changed_ = true;
    }

    // Each token prints as its prefix, then its replacement or own text, then its suffix. A call
    // can therefore be wrapped around tokens that other rules go on to change.
    std::string text() const
    {
        std::string out;
        for (size_t i = 0; i < t_.size(); ++i) {
            // A prefix forces a blank, so that a function name put before a token does not run
            // into the word in front of it.
            if (i > 0 && (t_[i].spaceBefore || !prefix_[i].empty()))
                out += ' ';
            out += prefix_[i];
            out += replaced_[i] ? repl_[i] : t_[i].text;
            out += suffix_[i];
        }
        return out;
    }

    // Number literals of more digits than a double holds, in tokens [from, to), become
    // qz_number('text') so that an attribute receives all their digits (SQLite would read
    // them as doubles); a sign right after "(" or "," goes with its literal.
    void exactLiterals(size_t from, size_t to)
    {
        // For example T(-12345678901234567) becomes T(qz_number('-12345678901234567')), while
        // T(-5) stays as written.
        for (size_t k = from; k < to && k < t_.size(); ++k) {
            if (t_[k].kind != Tok::Number || replaced_[k] || !manyDigits(t_[k].text))
                continue;
            size_t start = k;
            std::string text = t_[k].text;
            // After an operand, as in `a - 12345678901234567`, the minus is an operator and must
            // stay outside the call. The same goes for a sign right after the "=" of a SET item. A
            // plus sign that is taken in is dropped from the text.
            if (k > from && !replaced_[k - 1] && (op(k - 1, "-") || op(k - 1, "+")) && k >= 2 &&
                (op(k - 2, "(") || op(k - 2, ","))) {
                start = k - 1;
                if (op(k - 1, "-"))
                    text.insert(text.begin(), '-');
            }
            replace(start, k + 1, "qz_number(" + sql::quoteString(text) + ")");
        }
    }
    // Counts the digits from the first that is not zero, up to an exponent, passing over the
    // decimal point: 0.00123 has 3, 1e20 has 1 and 1234567890.123456 has 16.
    static bool manyDigits(const std::string& literal)
    {
        size_t digits = 0;
        bool leading = true;
        for (char ch : literal) {
            if (ch == 'e' || ch == 'E')
                break;
            if (ch < '0' || ch > '9')
                continue;
            leading = leading && ch == '0';
            if (!leading)
                ++digits;
        }
        // A decimal number of up to 15 significant digits comes back unchanged from an IEEE
        // double; with 16 or more that is not certain.
        return digits > 15;
    }

    // The index of the "(" that the ")" at i closes.
    size_t openOf(size_t close) const
    {
        int depth = 0;
        // The decrement inside the condition lets the unsigned index reach 0 and then stop without
        // wrapping. Without a partner the result is t_.size(), which callers test for or which
        // fails their comparisons.
        for (size_t k = close + 1; k-- > 0;) {
            if (op(k, ")"))
                ++depth;
            else if (op(k, "(") && --depth == 0)
                return k;
        }
        return t_.size();
    }
    // Returns t_.size() for a parenthesis that is not closed. Callers that go on to use `close +
    // 1` as an index rely on word() and op() being false there.
    size_t closeOf(size_t open) const
    {
        int depth = 0;
        for (size_t k = open; k < t_.size(); ++k) {
            if (op(k, "("))
                ++depth;
            else if (op(k, ")") && --depth == 0)
                return k;
        }
        return t_.size();
    }
    // Where the expression ending at `last` (a name or a ")") starts: a chain of names, or a
    // call with its (qualified) name.
    size_t startOf(size_t last) const
    {
        // For a.pkg.f(x) with `last` at the ")", the walk goes to the "(", then to f, then back
        // over the dots to a.
        size_t s = last;
        if (op(s, ")")) {
            s = openOf(s);
            // A parenthesised expression with no name before it starts at its own "(". An
            // unmatched ")" gives t_.size(), which the caller turns down because it is not before
            // the dot.
            if (s == t_.size() || s == 0 || !nameAt(s - 1))
                return s;
            --s;
        }
        while (s >= 2 && op(s - 1, ".") && nameAt(s - 2))
            s -= 2;
        return s;
    }

    std::shared_ptr<const ObjectType> typeAt(size_t i, size_t& end) const
    {
        std::string schema, name;
        end = i;
        if (i >= t_.size())
            return nullptr; // the text ends where a type name should stand: SQLite judges it
        // SYS is let through because it can begin a qualified type name such as SYS.XMLTYPE. A
        // quoted identifier is not tested, so a type may still have a reserved word as its quoted
        // name.
        if (t_[i].kind == Tok::Word && dialect::reservedWords().count(t_[i].upper) && !word(i, "SYS"))
            return nullptr; // IN (...), VALUES (...): words no type can be named
        if (!qualified(end, schema, name))
            return nullptr;
        // In t.f(x) the first name is usually an alias, so it has to be known as a schema before a
        // type is looked up in it.
        if (!schema.empty() && !isSchema(schema))
            return nullptr;
        const std::string key = (schema.empty() ? conn_.currentSchema() : schema) + "." + name;
        // Plain function and column names come through here as well. Remembering those that are no
        // type spares a second lookup of the same name in this pass.
        if (misses_.count(key))
            return nullptr;
        auto t = cachedObjectType(conn_, schema.empty() ? conn_.currentSchema() : schema, name);
        if (!t)
            misses_.insert(key);
        return t;
    }

    bool isSchema(const std::string& name) const
    {
        if (name == conn_.user() || name == "SYS" || name == "PUBLIC")
            return true;
        auto it = schemas_.find(name);
        if (it != schemas_.end())
            return it->second;
        // Both answers are kept in schemas_, since the chain rules ask about the first name of
        // each a.b.c they meet.
        const bool known = conn_.attachSchema(name);
        schemas_[name] = known;
        return known;
    }

    std::string quotedKey(const ObjectType& t) const { return sql::quoteString(t.owner + "." + t.name); }

    // Object tables named in FROM clauses: alias -> "OWNER.TABLE".
    void collectObjectTables()
    {
        // Words that can follow a table name without being its alias: in `FROM people WHERE` the
        // alias remains PEOPLE.
        static const dialect::WordSet stop = {"WHERE", "JOIN", "ON", "GROUP", "ORDER", "INNER", "LEFT",
                                                   "RIGHT", "FULL", "CROSS", "UNION", "MINUS", "INTERSECT",
                                                   "CONNECT", "START", "HAVING", "NATURAL", "USING", "SET",
                                                   "FETCH", "FOR", "OUTER", "VALUES", "WHEN", "LIMIT"};
        // A comma may also separate select items or arguments. Those names are tried too, and drop
        // out when objectTableType finds no object table for them.
        for (size_t j = 1; j < t_.size(); ++j) {
            if (!(word(j - 1, "FROM") || word(j - 1, "JOIN") || word(j - 1, "UPDATE") || word(j - 1, "INTO") ||
                  op(j - 1, ",")))
                continue;
            size_t k = j;
            std::string schema, name;
            if (!qualified(k, schema, name))
                continue;
            const std::string owner = schema.empty() ? conn_.currentSchema() : schema;
            if (!schema.empty() && !isSchema(schema))
                continue;
            if (!objectTableType(conn_, owner, name))
                continue;
            // Without an alias the table answers to its own name. `FROM people p` in SCOTT gives
            // the entry P -> SCOTT.PEOPLE, and then REF(people) is not recognised.
            std::string alias = name;
            if (word(k, "AS"))
                ++k;
            if (nameAt(k) && !(t_[k].kind == Tok::Word && stop.count(t_[k].upper)))
                alias = nameOf(t_[k]);
            objectTables_[alias] = owner + "." + name;
        }
    }

    // ", 'A', 'B')" for the names of the chain .A.B from token `dot` on; the index after it.
    size_t attrNames(size_t dot, std::string& args) const
    {
        // For .ADDR.CITY it appends ", 'ADDR', 'CITY'". A name followed by "(" is a method and
        // ends the chain before its dot, so that x.doc.getClobVal() still reaches its own rule. If
        // nothing was taken, the result equals `dot`.
        size_t k = dot;
        while (op(k, ".") && nameAt(k + 1) && !op(k + 2, "(")) {
            args += ", " + sql::quoteString(nameOf(t_[k + 1]));
            k += 2;
        }
        return k;
    }

    // INSERT INTO object_table VALUES (type(a, b, ...)): the object's attributes are the row.
    void insertObject()
    {
        if (!word(0, "INSERT") || !word(1, "INTO"))
            return;
        size_t i = 2;
        std::string schema, table;
        if (!qualified(i, schema, table) || (!schema.empty() && !isSchema(schema)))
            return;
        if (nameAt(i) && !word(i, "VALUES"))
            ++i; // an alias
        if (!word(i, "VALUES") || !op(i + 1, "("))
            return;
        const size_t open = i + 1, close = closeOf(open);
        // The VALUES list must end the statement. Otherwise, as with RETURNING, the constructor is
        // left for the general rule in expressions().
        if (close + 1 != t_.size())
            return;
        size_t end = open + 1;
        auto t = typeAt(open + 1, end);
        // The one constructor has to fill the list: its own ")" must stand right before the ")" of
        // VALUES.
        if (!t || !op(end, "(") || closeOf(end) + 1 != close)
            return;
        std::optional<NamedColumnType> nt =
            objectTableType(conn_, schema.empty() ? conn_.currentSchema() : schema, table);
        // A constructor of another type is not taken apart, as its arguments are not the columns
        // of this table.
        if (!nt || nt->owner != t->owner || nt->name != t->name)
            return;
        // Drops the type name with its "(" and then the inner ")": VALUES (person('Ann', 30))
        // becomes VALUES ('Ann', 30). The arguments stay as tokens of their own, so constructors
        // nested in them are still rewritten later.
        replace(open + 1, end + 1, "");
        replace(close - 1, close, "");
    }

    // The end of the item of a list at b: the next "," outside parentheses, before `limit`
    // (also WHERE and RETURNING where `clauseWords`).
    size_t itemEnd(size_t b, size_t limit, bool clauseWords) const
    {
        // The depth count keeps the comma of f(a, b) inside its item. Without a separator the item
        // ends at `limit`.
        size_t e = b;
        int depth = 0;
        while (e < limit && !(depth == 0 && (op(e, ",") || (clauseWords && (word(e, "WHERE") || word(e, "RETURNING") ||
                                                                             word(e, "RETURN")))))) {
            if (op(e, "("))
                ++depth;
            else if (op(e, ")"))
                --depth;
            ++e;
        }
        return e;
    }

    // UPDATE ... SET alias.column.attr[.attr] = expr: the column gets its object with that
    // attribute changed.
    void setAttributes()
    {
        if (!word(0, "UPDATE"))
            return;
        // A SET inside parentheses belongs to something else and is passed over. If there is none,
        // b starts beyond the last token and the loop below does not run.
        size_t i = 0;
        int depth = 0;
        for (; i < t_.size(); ++i) {
            if (op(i, "("))
                ++depth;
            else if (op(i, ")"))
                --depth;
            else if (depth == 0 && word(i, "SET"))
                break;
        }
        size_t b = i + 1;
        // Attributes of one column set one after the other nest: qz_setattr(qz_setattr(c, v1, ...), v2, ...).
        std::string lastColumn;
        size_t groupEq = 0, groupSize = 0;
        std::set<std::string> done;
        while (b < t_.size()) {
            const size_t e = itemEnd(b, t_.size(), true);
            size_t eq = b;
            while (eq < e && !op(eq, "="))
                ++eq;
            // The shortest target is alias.column.attr, five tokens before the "="; each further
            // attribute adds two, so the distance is odd. A first name that is a schema means
            // schema.table.column, which is an ordinary column.
            if (eq < e && eq >= b + 5 && (eq - b) % 2 == 1 && nameAt(b) && !isSchema(nameOf(t_[b]))) {
                bool chain = true;
                for (size_t k = b + 1; k < eq; k += 2)
                    chain = chain && op(k, ".") && nameAt(k + 1);
                if (chain && eq + 1 < e) {
                    std::string names;
                    for (size_t k = b + 4; k < eq; k += 2)
                        names += ", " + sql::quoteString(nameOf(t_[k]));
                    // `column` keeps the spelling of the statement for the output, while `key`
                    // uses the resolved names, so that p.addr and P.ADDR count as the same column.
                    const std::string column = t_[b].text + "." + t_[b + 2].text;
                    const std::string key = nameOf(t_[b]) + "." + nameOf(t_[b + 2]);
                    // SET p.addr.city = 'X', p.addr.zip = 1 becomes p.addr =
                    // qz_setattr(qz_setattr(p.addr, 'X', 'CITY'), 1, 'ZIP'). The second item loses
                    // its target and its "=", and the text at the first "=" is written again with
                    // one more opening call.
                    if (key == lastColumn) {
                        // the comma before this item separates the arguments of the outer call
                        replace(b, eq + 1, "");
                        ++groupSize;
                        repl_[groupEq] = "= " + repeat("qz_setattr(", groupSize) + column + ", ";
                    } else {
                        // The column was set earlier with another column in between, so the two
                        // cannot nest and would be two assignments to one column: p.a.x = 1, q =
                        // 2, p.a.y = 3 ends here.
                        if (done.count(key))
                            raise(957, oraMessage(957));
                        // The alias and column stay as the target of the assignment. The rules
                        // look at the original tokens and would still see alias.column.attr here,
                        // so without the mark the target would turn into a qz_attr call.
                        for (size_t k = b; k < b + 3; ++k)
                            skip_[k] = true;
                        replace(b + 3, eq, "");
                        replace(eq, eq + 1, "= qz_setattr(" + column + ", ");
                        groupEq = eq;
                        groupSize = 1;
                        lastColumn = key;
                        done.insert(key);
                    }
                    exactLiterals(eq + 1, e);
                    // The attribute names and the closing parenthesis go behind the value as a
                    // suffix, so expressions() can still rewrite the value itself.
                    suffix_[e - 1] += names + ")";
                    if (e >= t_.size() || !op(e, ","))
                        break;
                    b = e + 1;
                    continue;
                }
            }
            // An ordinary assignment ends the run of neighbouring items that may be nested.
            lastColumn.clear();
            if (e >= t_.size() || !op(e, ","))
                break;
            b = e + 1;
        }
    }

    void expressions()
    {
        // These two go first because they claim tokens that the general rules would take
        // otherwise: the outer constructor of an INSERT and the targets of an UPDATE.
        insertObject();
        setAttributes();
        bool refs = false;
        // Collecting the object tables costs lookups for each name after FROM or a comma, so it is
        // done when REF( or VALUE( appears.
        for (size_t i = 0; i + 1 < t_.size(); ++i)
            refs = refs || ((word(i, "REF") || word(i, "VALUE")) && op(i + 1, "("));
        if (refs)
            collectObjectTables();
        // One pass from left to right. A rule moves i to the last token it has finished with, and
        // arguments are left in the path, so constructs nested in them are found by the following
        // turns.
        for (size_t i = 0; i < t_.size(); ++i) {
            if (replaced_[i] || skip_[i])
                continue;
            // A name after a dot is part of a chain, so it starts no construct of its own.
            const bool afterDot = i > 0 && op(i - 1, ".");
            // DEREF(r), REF(alias), VALUE(alias)
            if (!afterDot && op(i + 1, "(") && word(i, "DEREF")) {
                // The name alone is exchanged; the argument is visited next, and attributes after
                // the ")" are dealt with when the loop gets to that parenthesis.
                replace(i, i + 1, "qz_deref");
                continue;
            }
            if (!afterDot && (word(i, "REF") || word(i, "VALUE")) && op(i + 1, "(") && nameAt(i + 2) &&
                op(i + 3, ")")) {
                auto it = objectTables_.find(nameOf(t_[i + 2]));
                if (it != objectTables_.end()) {
                    // With p an alias of SCOTT.PEOPLE, REF(p) becomes qz_ref('SCOTT.PEOPLE',
                    // p.ROWID), and VALUE(p) is that reference passed to qz_deref.
                    const std::string ref = "qz_ref(" + sql::quoteString(it->second) + ", " + t_[i + 2].text + ".ROWID)";
                    replace(i, i + 4, word(i, "REF") ? ref : "qz_deref(" + ref + ")");
                    // i now stands on the ")", so i - 3 below is the REF or VALUE token, where the
                    // outer call has to open: VALUE(p).name gives qz_attr(qz_deref(qz_ref(...)),
                    // 'NAME').
                    i += 3;
                    if (op(i + 1, ".") && nameAt(i + 2)) {
                        std::string args;
                        const size_t end = attrNames(i + 1, args);
                        if (end > i + 1) {
                            prefix_[i - 3] += "qz_attr(";
                            replace(i + 1, end, args + ")");
                            i = end - 1;
                        }
                    }
                    continue;
                }
            }
            // XMLTYPE(text), [SYS.]XMLTYPE.CREATEXML(text)
            if (!afterDot && word(i, "XMLTYPE") && op(i + 1, "(")) {
                // The "(" is part of the replacement, while the closing one stays in place and
                // ends the new call.
                replace(i, i + 2, "qz_xmltype(");
                continue;
            }
            {
                // k is where XMLTYPE stands, two tokens further on when SYS. is written before it.
                // The replacement still begins at i, so the SYS goes as well.
                size_t k = i;
                if (!afterDot && word(k, "SYS") && op(k + 1, ".") && word(k + 2, "XMLTYPE"))
                    k += 2;
                if (!(afterDot && k == i) && word(k, "XMLTYPE") && op(k + 1, ".") && word(k + 2, "CREATEXML") &&
                    op(k + 3, "(")) {
                    replace(i, k + 4, "qz_xmltype(");
                    i = k + 3;
                    continue;
                }
            }
            // x.getClobVal(), x.getStringVal()
            if (op(i, ".") && (word(i + 1, "GETCLOBVAL") || word(i + 1, "GETSTRINGVAL")) && op(i + 2, "(") &&
                op(i + 3, ")") && i > 0) {
                // The operand is already rewritten when the loop gets to the dot, so the wrapper
                // has to open at its first token.
                const size_t s = startOf(i - 1);
                if (s < i) {
                    // Put in front of an earlier prefix, the new call becomes the outermost:
                    // p.doc.body.getClobVal() gives qz_xmltext(qz_attr(p.doc, 'BODY')).
                    prefix_[s] = "qz_xmltext(" + prefix_[s];
                    replace(i, i + 4, ")");
                    i += 3;
                    continue;
                }
            }
            // constructors: [schema.]type(args)
            if (!afterDot && nameAt(i)) {
                size_t end = i;
                if (auto t = typeAt(i, end); t && op(end, "(") && t->typecode != 58) {
                    // Without arguments there must be no comma after the key: addr() becomes
                    // qz_object('SCOTT.ADDR').
                    const bool empty = op(end + 1, ")");
                    replace(i, end + 1, "qz_object(" + quotedKey(*t) + (empty ? "" : ", "));
                    const size_t close = closeOf(end);
                    exactLiterals(end + 1, close);
                    // Attributes may follow the constructor: addr('Rome', 1).city becomes
                    // qz_attr(qz_object('SCOTT.ADDR', 'Rome', 1), 'CITY'). The closing part is set
                    // down now, before the arguments are visited, as i goes back to the "(" below.
                    if (close < t_.size() && op(close + 1, ".") && nameAt(close + 2)) {
                        std::string args;
                        const size_t after = attrNames(close + 1, args);
                        if (after > close + 1) {
                            prefix_[i] += "qz_attr(";
                            replace(close + 1, after, args + ")");
                        }
                    }
                    i = end;
                    continue;
                }
            }
            // alias.column.attr[.attr...]: not schema.table.column
            if (!afterDot && nameAt(i) && op(i + 1, ".") && nameAt(i + 2) && op(i + 3, ".") && nameAt(i + 4) &&
                !op(i + 5, "(") && !isSchema(t_[i].kind == Tok::Word ? t_[i].upper : t_[i].value)) {
                // p.addr.city.name becomes qz_attr(p.addr, 'CITY', 'NAME'). The alias and column
                // stay as written and so remain an ordinary column reference.
                std::string args;
                const size_t end = attrNames(i + 3, args);
                if (end > i + 3 && !op(end, "(")) {
                    prefix_[i] += "qz_attr(";
                    replace(i + 3, end, args + ")");
                    i = end - 1;
                    continue;
                }
            }
            // :v.attr (a variable of a block holding an object)
            if (t_[i].kind == Tok::Bind && op(i + 1, ".") && nameAt(i + 2) && !op(i + 3, "(")) {
                // One dot is enough here, since a bind is no table alias: :v.addr.city becomes
                // qz_attr(:v, 'ADDR', 'CITY').
                std::string args;
                const size_t end = attrNames(i + 1, args);
                prefix_[i] += "qz_attr(";
                replace(i + 1, end, args + ")");
                i = end - 1;
                continue;
            }
            // DEREF(x).attr
            if (op(i, ")") && op(i + 1, ".") && nameAt(i + 2) && !op(i + 3, "(")) {
                // The tokens keep their first spelling, so the word before the "(" still reads
                // DEREF although it prints as qz_deref. DEREF(e.mgr).name thus becomes
                // qz_attr(qz_deref(e.mgr), 'NAME').
                const size_t o = openOf(i);
                if (o < t_.size() && o > 0 && word(o - 1, "DEREF")) {
                    std::string args;
                    const size_t end = attrNames(i + 1, args);
                    prefix_[o - 1] += "qz_attr(";
                    replace(i + 1, end, args + ")");
                    i = end - 1;
                }
            }
        }
    }

    // Items of the main select list that the rewrite changed keep the name Oracle gives an
    // expression (its text upper-cased without blanks), not that of the engine's call.
    void nameSelectItems()
    {
        size_t i = 0;
        while (i < t_.size() && !word(i, "SELECT"))
            ++i;
        if (i == t_.size() || (i > 0 && !word(0, "SELECT")))
            return; // WITH ... or a subquery first: the main list is not told apart here
        // Items are counted from 0, whether the rewrite changed them or not, so that the positions
        // in itemTypes_ match the select list.
        size_t start = ++i, item = 0;
        int depth = 0;
        for (; i <= t_.size(); ++i) {
            // i may equal t_.size(), so a list without a FROM still gets its last item. Inside
            // parentheses FROM is that of a subquery and does not end the list.
            const bool end = i == t_.size() || (depth == 0 && (word(i, "FROM") || word(i, "INTO")));
            if (end || (depth == 0 && op(i, ","))) {
                nameItem(start, i, item++);
                if (end)
                    return;
                start = i + 1;
                continue;
            }
            if (op(i, "("))
                ++depth;
            else if (op(i, ")"))
                --depth;
        }
    }

    // The declared type of an item that is one constructor, REF(alias) or VALUE(alias).
    std::string itemType(size_t b, size_t e) const
    {
        // An empty string means that no type is reported. The plainName tests come first because
        // declOfNamed would raise, and a query must not fail over the type of an item.
        auto decl = [&](const std::string& owner, const std::string& name, bool ref) {
            return plainName(owner) && plainName(name) ? declOfNamed(owner, name, conn_.user(), ref) : std::string();
        };
        if ((word(b, "REF") || word(b, "VALUE")) && op(b + 1, "(") && nameAt(b + 2) && op(b + 3, ")") && e == b + 4) {
            auto it = objectTables_.find(nameOf(t_[b + 2]));
            if (it == objectTables_.end())
                return std::string();
            // The entry has the form OWNER.TABLE and is split at its first dot.
            const size_t dot = it->second.find('.');
            auto nt = objectTableType(conn_, it->second.substr(0, dot), it->second.substr(dot + 1));
            return nt ? decl(nt->owner, nt->name, word(b, "REF")) : std::string();
        }
        size_t end = b;
        if (!nameAt(b) || (b > 0 && op(b - 1, ".")))
            return std::string();
        // The constructor's ")" has to be the item's last token: addr('Rome', 1).city is an
        // attribute and gets no type here.
        auto t = typeAt(b, end);
        if (!t || !op(end, "(") || closeOf(end) + 1 != e)
            return std::string();
        return decl(t->owner, t->name, false);
    }

    void nameItem(size_t b, size_t e, size_t index)
    {
        if (e <= b)
            return;
        // Items that the rules left alone keep their text and their names.
        bool touched = false;
        for (size_t k = b; k < e; ++k)
            touched = touched || replaced_[k] || !prefix_[k].empty();
        if (!touched)
            return;
        // an alias: "expr AS name" or "expr name"
        const size_t last = e - 1;
        // In `REF(p) r` the last name follows a ")" and is an alias; in p.addr.city it follows a
        // dot and belongs to the expression.
        const bool aliased = e - b >= 2 && nameAt(last) &&
                             (word(last - 1, "AS") || op(last - 1, ")") || nameAt(last - 1)) && !op(last - 1, ".");
        const size_t exprEnd = !aliased ? e : word(last - 1, "AS") ? last - 1 : last;
        // The type is recorded before the return for aliased items, since an alias changes the
        // name of the column and not its type.
        if (std::string type = itemType(b, exprEnd); !type.empty())
            itemTypes_.emplace_back(index, std::move(type));
        if (aliased)
            return;
        // The name comes from the original tokens, not from their replacements: `value(p).name` is
        // named VALUE(P).NAME.
        std::string name;
        for (size_t k = b; k < e; ++k) {
            const Token& t = t_[k];
            name += t.kind == Tok::Word ? t.upper : t.kind == Tok::QuotedIdent ? t.value
                                                  : t.kind == Tok::Bind        ? ":" + t.value
                                                                               : t.text;
        }
        // A name with a quote in it or of more than 128 bytes is not added, and the item then goes
        // without an alias.
        if (name.find('"') != std::string::npos || name.size() > 128)
            return;
        suffix_[last] += " AS " + sql::quoteIdent(name);
    }

    // CREATE TABLE t (c type, r REF type [SCOPE IS t2], ...) [NESTED TABLE c STORE AS n],
    // CREATE TABLE t OF type [(constraints)].
    bool createTable(ObjectRewrite& out)
    {
        size_t i = 1;
        if (word(i, "GLOBAL") && word(i + 1, "TEMPORARY"))
            i += 2;
        if (!word(i, "TABLE"))
            return false;
        ++i;
        std::string schema, table;
        if (!qualified(i, schema, table))
            return false;
        const std::string tableOwner = schema.empty() ? conn_.currentSchema() : schema;
        if (word(i, "AS"))
            return query(out); // CREATE TABLE ... AS SELECT
        if (word(i, "OF")) {
            size_t end = i + 1;
            auto t = typeAt(i + 1, end);
            // A table can be made of an object type but not of a collection, hence error 902. It
            // is set in `out` directly, and the true returned with it keeps the caller from taking
            // the statement as unchanged.
            if (!t || t->typecode == kTypecodeCollection || t->typecode == 58) {
                out.errorCode = 902;
                out.errorText = oraMessage(902);
                return true;
            }
            return objectTable(out, i, end, *t, tableOwner, table);
        }
        if (!op(i, "("))
            return false;
        const size_t close = closeOf(i);
        size_t k = i + 1;
        while (k < close) {
            // one item: a column "name type ..." or a table constraint
            if (nameAt(k) && !(t_[k].kind == Tok::Word &&
                               (t_[k].upper == "CONSTRAINT" || t_[k].upper == "PRIMARY" || t_[k].upper == "UNIQUE" ||
                                t_[k].upper == "FOREIGN" || t_[k].upper == "CHECK"))) {
                // k is the column's name, so its type begins one token later. columnType leaves k
                // alone; the walk to the next comma follows below for columns and constraints
                // alike.
                columnType(k + 1, tableOwner);
            }
            int depth = 0;
            // The depth count keeps the comma of NUMBER(10, 2) from ending the column.
            while (k < close && !(depth == 0 && op(k, ","))) {
                if (op(k, "("))
                    ++depth;
                else if (op(k, ")"))
                    --depth;
                ++k;
            }
            ++k;
        }
        // NESTED TABLE c STORE AS name: the collection stays in its column.
        for (size_t n = close + 1; n < t_.size(); ++n) {
            if (word(n, "NESTED") && word(n + 1, "TABLE") && nameAt(n + 2) && word(n + 3, "STORE") &&
                word(n + 4, "AS") && nameAt(n + 5)) {
                // The clause may go on with properties in parentheses and with RETURN AS and one
                // more word; those are removed with it.
                size_t end = n + 6;
                if (op(end, "("))
                    end = closeOf(end) + 1;
                if (word(end, "RETURN") && word(end + 1, "AS") && nameAt(end + 2))
                    end += 3;
                // An unclosed "(" puts `end` one past the token list, hence the limit.
                replace(n, std::min(end, t_.size()), "");
                n = end - 1;
            }
        }
        if (!changed_)
            return false;
        out.sql = text();
        return true;
    }

    // Rewrites the type of a column starting at token k, when it names an object type.
    void columnType(size_t k, const std::string& tableOwner)
    {
        if (word(k, "REF")) {
            size_t end = k + 1;
            std::string schema, name;
            if (!qualified(end, schema, name))
                return;
            const std::string owner = schema.empty() ? conn_.currentSchema() : schema;
            // After REF the name must be a type, so an unknown one is an error here. A plain
            // column type that is not found is left as written, as it may be a built-in one.
            if (!cachedObjectType(conn_, owner, name))
                raise(902, oraMessage(902));
            // The SCOPE clause falls into the replaced range and is dropped: `REF person SCOPE IS
            // people` becomes REF PERSON.
            if (word(end, "SCOPE") && word(end + 1, "IS")) {
                size_t e2 = end + 2;
                std::string s2, n2;
                if (qualified(e2, s2, n2))
                    end = e2;
            }
            replace(k, end, declOfNamed(owner, name, tableOwner, true));
            return;
        }
        size_t end = k;
        auto t = typeAt(k, end);
        if (!t)
            return;
        // A built-in type name wins (a type cannot be called NUMBER anyway).
        const std::string decl = declOfNamed(t->owner, t->name, tableOwner, false);
        // The declaration already reads as wanted. Leaving it alone keeps changed_ false, so a
        // table without any other rewrite passes through as written.
        if (end == k + 1 && decl == t_[k].text)
            return;
        replace(k, end, decl);
    }

    bool objectTable(ObjectRewrite& out, size_t ofAt, size_t end, const ObjectType& t,
                     const std::string& tableOwner, const std::string& table)
    {
        // the attributes' declarations as written in CREATE TYPE
        std::vector<std::string> cols;
        {
            const std::string db = dbOf(conn_, t.owner);
            Connection::TrustedScope trust(conn_);
            const std::string sql = "SELECT attr_name, attr_type_mod, attr_type_owner, attr_type_name, decl FROM " +
                                    sql::quoteIdent(db) + ".qz_type_attrs WHERE type_name = ?1 ORDER BY attr_no";
            SqliteStatement q = SqliteStatement::prepare(conn_.db(), sql);
            if (!q)
                return false;
            q.bind(1, t.name);
            while (q.step() == SQLITE_ROW) {
                // An attribute without a stored declaration is of a named type, and its
                // declaration is built for the owner of the new table, who may differ from the
                // owner of the type.
                std::string decl = q.text(4);
                if (decl.empty())
                    decl = declOfNamed(q.text(2), q.text(3), tableOwner, q.text(1) == "REF");
                cols.push_back(sql::quoteIdent(q.text(0)) + " " + decl);
            }
        }
        std::string body;
        for (const std::string& c : cols)
            body += (body.empty() ? "" : ", ") + c;
        size_t rest = end;
        if (op(end, "(")) {
            // (constraints): table constraints, or "attr constraint" for an attribute's column
            const size_t close = closeOf(end);
            std::string inner;
            for (size_t k = end + 1; k < close && k < t_.size(); ++k)
                inner += (k > end + 1 && t_[k].spaceBefore ? " " : "") + t_[k].text;
            // Constraints go behind the columns: CREATE TABLE people OF person (PRIMARY KEY (id))
            // becomes CREATE TABLE people ("ID" NUMBER, ..., PRIMARY KEY (id)).
            body += ", " + inner;
            rest = close + 1;
        }
        std::string head;
        for (size_t k = 0; k < ofAt; ++k)
            head += (k > 0 && t_[k].spaceBefore ? " " : "") + t_[k].text;
        // What follows the type or its constraints is carried over unchanged behind the new column
        // list.
        std::string tail;
        for (size_t k = rest; k < t_.size(); ++k)
            tail += " " + t_[k].text;
        out.sql = head + " (" + body + ")" + tail;
        const std::string db = dbOf(conn_, tableOwner);
        if (db.empty())
            return false;
        // REPLACE takes the place of a row left under the same table name. DROP TABLE deletes the
        // row again, see run().
        out.prelude.push_back("INSERT OR REPLACE INTO " + sql::quoteIdent(db) +
                              ".qz_object_tables (table_name, type_owner, type_name) VALUES (" +
                              sql::quoteString(table) + ", " + sql::quoteString(t.owner) + ", " +
                              sql::quoteString(t.name) + ")");
        return true;
    }

    // ---- TABLE(subquery) over a nested table or VARRAY column ---------------------------

    struct Source {
        size_t at = 0, close = 0;     // the TABLE word and the ")" of its subquery
        std::string subquery;         // the subquery's text
        // `master` is the table as written, with its schema; `masterAlias` is empty when there is
        // none; `column` is the resolved name of the collection column; `condition` is the text
        // after WHERE, without that word.
        std::string master, masterAlias, column, condition;
        std::shared_ptr<const ObjectType> type;
        std::vector<std::string> columns; // COLUMN_VALUE, or the attributes of object elements
        // False for elements that are scalars or collections themselves; these have the one column
        // COLUMN_VALUE.
        bool objects = false;
        std::string elementKey;           // OWNER.NAME of object elements
    };

    // Joins the tokens with a blank between each two and ignores the edit lists: the result is
    // text of the original statement, which goes through the rewrite once more.
    std::string span(size_t from, size_t to) const
    {
        std::string out;
        for (size_t k = from; k < to && k < t_.size(); ++k)
            out += (k > from ? " " : "") + t_[k].text;
        return out;
    }

    // TABLE(SELECT [m.]coll FROM [schema.]master [m] [WHERE ...]) at i.
    bool source(size_t i, Source& src)
    {
        // False means that no TABLE(SELECT ...) stands here. Once one does, a form that is not
        // served raises, so it does not go on to SQLite as it is.
        if (!word(i, "TABLE") || !op(i + 1, "(") || !word(i + 2, "SELECT") || (i > 0 && op(i - 1, ".")))
            return false;
        src.at = i;
        src.close = closeOf(i + 1);
        if (src.close >= t_.size())
            return false;
        const auto unserved = [] { raise(3001, "unimplemented feature (TABLE of a subquery other than one column of one table)"); };
        size_t k = i + 3;
        std::string qualifier;
        if (!nameAt(k))
            unserved();
        src.column = nameOf(t_[k]);
        if (op(k + 1, ".") && nameAt(k + 2)) {
            qualifier = src.column;
            src.column = nameOf(t_[k + 2]);
            k += 2;
        }
        ++k;
        if (!word(k, "FROM"))
            unserved();
        const size_t masterAt = ++k;
        std::string schema, table;
        if (!qualified(k, schema, table))
            unserved();
        src.master = span(masterAt, k);
        if (nameAt(k) && !word(k, "WHERE")) {
            src.masterAlias = t_[k].text;
            ++k;
        }
        // Everything up to the closing parenthesis belongs to the condition. Without a WHERE,
        // anything else here, such as a second table, is refused.
        if (word(k, "WHERE"))
            src.condition = span(k + 1, src.close);
        else if (k != src.close)
            unserved();
        // k still stands right after the alias, so t_[k - 1] is its token. It is compared by its
        // resolved name, since masterAlias holds the spelling of the statement.
        if (!qualifier.empty() && qualifier != table && (src.masterAlias.empty() || nameOf(t_[k - 1]) != qualifier))
            unserved();
        src.subquery = span(i + 2, src.close);
        std::string decl;
        for (const auto& [name, d] : conn_.tableColumns(schema, table))
            if (name == src.column)
                decl = d;
        const std::string owner = schema.empty() ? conn_.currentSchema() : schema;
        std::optional<NamedColumnType> nt = decl.empty() ? std::nullopt : namedColumnType(conn_, decl, dbOf(conn_, owner));
        src.type = nt && !nt->ref ? cachedObjectType(conn_, nt->owner, nt->name) : nullptr;
        // A column that does not exist, one of a built-in type, a REF and a plain object column
        // all end in the same error.
        if (!src.type || src.type->typecode != kTypecodeCollection)
            raise(22905, oraMessage(22905));
        const TypeAttr& e = src.type->element;
        auto et = e.sqlt == 108 && e.typecode != 58 ? cachedObjectType(conn_, e.typeOwner, e.typeName) : nullptr;
        // Objects are shown as one column for each attribute, in the order of the type's
        // attributes; that order also serves INSERT without a column list.
        if (et && et->typecode != kTypecodeCollection) {
            src.objects = true;
            src.elementKey = et->owner + "." + et->name;
            for (const TypeAttr& a : et->attrs)
                src.columns.push_back(a.name);
        } else {
            src.columns.push_back("COLUMN_VALUE");
        }
        return true;
    }

    // The value of an element's column, from the collection `coll` at position `key`.
    static std::string elementColumn(const Source& src, const std::string& column, const std::string& coll,
                                     const std::string& key)
    {
        // For an object's attribute CITY the result is qz_attr(qz_coll_element(coll, key),
        // 'CITY'). COLUMN_VALUE stands for the element as a whole.
        const std::string e = "qz_coll_element(" + coll + ", " + key + ")";
        return src.objects && column != "COLUMN_VALUE" ? "qz_attr(" + e + ", " + sql::quoteString(column) + ")" : e;
    }

    // Tokens [from, to) as text, the element's columns and ROWID (bare or after `alias.`) read
    // from the collection `coll` at position `key`.
    std::string elementText(const Source& src, size_t from, size_t to, const std::string& alias,
                            const std::string& coll, const std::string& key) const
    {
        std::string out;
        for (size_t k = from; k < to; ++k) {
            size_t at = k;
            // `at` is the name that is looked at: k itself, or the one behind `alias.`. With alias
            // T both QTY and T.QTY are read from the element.
            if (!alias.empty() && nameAt(k) && nameOf(t_[k]) == alias && op(k + 1, ".") && nameAt(k + 2))
                at = k + 2;
            const bool afterDot = at == k && k > 0 && op(k - 1, ".");
            std::string piece = t_[k].text;
            // A name after a foreign qualifier, before a "(" or before a dot is not a column of
            // the element and is copied as it is.
            if (nameAt(at) && !afterDot && !op(at + 1, "(") && !op(at + 1, ".")) {
                const std::string name = nameOf(t_[at]);
                if (name == "ROWID") {
                    // The keys of a JSON array start at 0 and the positions in the rowid at 1, so
                    // the first element has ora_rowid(0 + 1).
                    piece = "ora_rowid(" + key + " + 1)";
                    k = at;
                } else if (std::find(src.columns.begin(), src.columns.end(), name) != src.columns.end()
                           || (name == "COLUMN_VALUE" && !src.objects)) {
                    piece = elementColumn(src, name, coll, key);
                    k = at;
                }
            }
            out += (out.empty() ? "" : " ") + piece;
        }
        return out;
    }

    bool collectionSources(ObjectRewrite& out)
    {
        bool any = false;
        for (size_t i = 0; i + 2 < t_.size() && !any; ++i)
            any = word(i, "TABLE") && op(i + 1, "(") && word(i + 2, "SELECT");
        if (!any)
            return false;
        // the target of INSERT, UPDATE or DELETE
        size_t target = 0;
        // A target of 0 means that the statement is none of these, since token 0 is always its
        // first word.
        if (word(0, "INSERT") && word(1, "INTO"))
            target = 2;
        else if (word(0, "UPDATE"))
            target = 1;
        else if (word(0, "DELETE"))
            target = word(1, "FROM") ? 2 : 1;
        Source src;
        if (target && source(target, src))
            return collectionDml(src, out);
        // A collection that an INSERT, UPDATE or DELETE reads from in some other place than its
        // target is not served.
        if (!word(0, "SELECT") && !word(0, "WITH") && !op(0, "("))
            raise(3001, "unimplemented feature (TABLE of a subquery in this statement)");
        for (size_t i = 0; i < t_.size(); ++i) {
            if (!source(i, src))
                continue;
            if (!(word(i - 1, "FROM") || word(i - 1, "JOIN") || op(i - 1, ",")))
                raise(3001, "unimplemented feature (TABLE of a subquery outside a FROM clause)");
            selectSource(src);
            // Goes on after the subquery. A TABLE(SELECT ...) nested in its condition is now part
            // of the view's text and is dealt with in the next pass.
            i = src.close;
        }
        out.sql = text();
        return true;
    }

    void selectSource(const Source& src)
    {
        size_t after = src.close + 1;
        if (word(after, "AS"))
            ++after;
        std::string alias = "QZ_T";
        // A reserved word after the ")", such as WHERE or ORDER, starts the next clause and is no
        // alias.
        const bool aliased = nameAt(after) && !(t_[after].kind == Tok::Word && dialect::reservedWords().count(t_[after].upper));
        if (aliased)
            alias = nameOf(t_[after]);
        // the item alone in its FROM clause: a bare * and ROWID are its own
        const bool alone = word(src.at - 1, "FROM") && (after >= t_.size() || !(op(aliased ? after + 1 : after, ",")));
        bool locking = false;
        for (size_t k = src.close + 1; k + 1 < t_.size() && !locking; ++k)
            locking = word(k, "FOR") && word(k + 1, "UPDATE");
        // The view would then be one of several tables; the join to the master row is made for a
        // view that stands alone.
        if (locking && !alone)
            raise(3001, "unimplemented feature (FOR UPDATE of TABLE of a subquery joined with other tables)");
        // For a collection of scalars the view reads (SELECT qz_coll_element(qz_c.v, qz_e.key) AS
        // "COLUMN_VALUE", ora_rowid(qz_e.key + 1) AS "QZ_ROWID" FROM ...). qz_c holds the
        // collection as one value, and json_each makes a row of each entry that qz_coll_slots
        // lists.
        std::string view = "(SELECT ";
        for (const std::string& c : src.columns)
            view += elementColumn(src, c, "qz_c.v", "qz_e.key") + " AS " + sql::quoteIdent(c) + ", ";
        view += "ora_rowid(qz_e.key + 1) AS \"QZ_ROWID\"";
        // FOR UPDATE locks the master row: the view tells which (by SQLite's own name of the
        // rowid, which the dialect leaves alone), and the query joins it
        const std::string masterAlias = src.masterAlias.empty() ? src.master : src.masterAlias;
        if (locking)
            view += ", qz_c.r AS \"QZ_MASTER\"";
        view += " FROM (SELECT (" + src.subquery + ") AS v";
        // The master's oid is read by a second scalar subquery with the same table and condition,
        // so that it names the row the collection came from.
        if (locking)
            view += ", (SELECT " + masterAlias + ".oid FROM " + src.master + " " + src.masterAlias +
                    (src.condition.empty() ? "" : " WHERE " + src.condition) + ") AS r";
        view += " FROM dual) qz_c, json_each(qz_coll_slots(qz_c.v)) qz_e)";
        const std::string join = locking ? " JOIN " + src.master + " QZ_M ON QZ_M.oid = " + sql::quoteIdent(alias) +
                                               ".\"QZ_MASTER\""
                                         : std::string();
        // Without an alias the view is given QZ_T, which the columns below are qualified with. A
        // written alias stands outside the replaced range, so the join has to follow it as a
        // suffix.
        if (!aliased)
            view += " QZ_T" + join;
        else
            suffix_[after] += join;
        replace(src.at, src.close + 1, view);
        // A * left as it is would also return QZ_ROWID and, with FOR UPDATE, QZ_MASTER and the
        // columns of the joined master table.
        std::string list;
        for (const std::string& c : src.columns)
            list += (list.empty() ? "" : ", ") + sql::quoteIdent(alias) + "." + sql::quoteIdent(c);
        for (size_t k = 0; k < t_.size(); ++k) {
            if (k >= src.at && k <= src.close)
                continue;
            const bool qualified = nameAt(k) && nameOf(t_[k]) == alias && op(k + 1, ".");
            const size_t at = qualified ? k + 2 : k;
            // The bare * has to follow SELECT or DISTINCT, which leaves count(*) and a
            // multiplication alone.
            if (op(at, "*") && (qualified || (alone && k > 0 && (word(k - 1, "SELECT") || word(k - 1, "DISTINCT"))))) {
                replace(k, at + 1, list);
                k = at;
            } else if (word(at, "ROWID") && (qualified || (alone && !(k > 0 && op(k - 1, "."))))) {
                // As an item of the select list it keeps ROWID as its column name; in a condition
                // an AS would not be valid.
                const bool item = k > 0 && (word(k - 1, "SELECT") || op(k - 1, ",")) && (op(at + 1, ",") || word(at + 1, "FROM"));
                replace(k, at + 1, sql::quoteIdent(alias) + ".\"QZ_ROWID\"" + (item ? " AS \"ROWID\"" : ""));
                k = at;
            }
        }
    }

    bool collectionDml(const Source& src, ObjectRewrite& out)
    {
        out.collectionDml = true;
        // The column is qualified where it is read, because conditions may name other tables too.
        // As the target of SET it stands bare, since SQLite takes no qualifier there.
        const std::string col = (src.masterAlias.empty() ? std::string() : src.masterAlias + ".") + sql::quoteIdent(src.column);
        const std::string head = "UPDATE " + src.master + (src.masterAlias.empty() ? "" : " " + src.masterAlias) + " SET " +
                                 sql::quoteIdent(src.column) + " = ";
        const std::string typeKey = sql::quoteString(src.type->owner + "." + src.type->name);
        size_t k = src.close + 1;
        std::string alias;
        // Of the names that can follow the ")", SET, WHERE and VALUES start the next part of the
        // statement and are not an alias.
        if (nameAt(k) && !word(k, "SET") && !word(k, "WHERE") && !word(k, "VALUES") && !op(k, "(")) {
            alias = nameOf(t_[k]);
            ++k;
        }
        size_t end = k;
        while (end < t_.size() && !word(end, "RETURNING") && !word(end, "RETURN"))
            ++end;
        // A RETURNING clause is left out: where the statement runs with it, its list is taken
        // apart from the statement and made the element's (Translation::collectionRowid).
        const std::string masterWhere = src.condition.empty() ? std::string() : " WHERE (" + src.condition + ")";
        const std::string slots = " FROM json_each(qz_coll_slots(" + col + ")) qz_e";
        if (word(0, "INSERT")) {
            std::vector<std::string> names;
            if (op(k, "(")) {
                const size_t c = closeOf(k);
                // In a list that writes t.qty the name before the dot is passed over, so QTY alone
                // is collected.
                for (size_t j = k + 1; j < c; ++j)
                    if (nameAt(j) && !op(j + 1, "."))
                        names.push_back(nameOf(t_[j]));
                k = c + 1;
            }
            // The VALUES list must reach up to the end or to RETURNING, which also turns away
            // INSERT ... SELECT.
            if (!word(k, "VALUES") || !op(k + 1, "(") || closeOf(k + 1) + 1 != end)
                raise(3001, "unimplemented feature (INSERT INTO TABLE of a subquery other than VALUES)");
            std::vector<std::string> values;
            const size_t c = closeOf(k + 1);
            int depth = 0;
            size_t from = k + 2;
            // The ")" at c ends the last value and is not counted in the depth. VALUES (1, f(2,
            // 3)) gives two values, as the inner comma stands at depth 1.
            for (size_t j = k + 2; j <= c; ++j) {
                if (op(j, "("))
                    ++depth;
                else if (op(j, ")") && j < c)
                    --depth;
                if (j == c || (depth == 0 && op(j, ","))) {
                    values.push_back(span(from, j));
                    from = j + 1;
                }
            }
            // Without a column list the values are taken in the order of the element's columns.
            if (names.empty())
                names = src.columns;
            for (const std::string& n : names)
                if (std::find(src.columns.begin(), src.columns.end(), n) == src.columns.end())
                    raise(904, "\"" + n + "\": invalid identifier");
            // Fewer values than names is error 947, more is 913.
            if (names.size() != values.size())
                raise(names.size() > values.size() ? 947 : 913, oraMessage(names.size() > values.size() ? 947 : 913));
            std::string element;
            if (src.objects) {
                element = "qz_object(" + sql::quoteString(src.elementKey);
                // The arguments follow the order of the type, whatever order the statement uses:
                // with attributes A, B and C, `(c, a) VALUES (1, 2)` gives qz_object(key, 2, NULL,
                // 1).
                for (const std::string& a : src.columns) {
                    auto it = std::find(names.begin(), names.end(), a);
                    element += ", " + (it == names.end() ? std::string("NULL") : values[static_cast<size_t>(it - names.begin())]);
                }
                element += ")";
            } else {
                if (names[0] != "COLUMN_VALUE")
                    raise(904, "\"" + names[0] + "\": invalid identifier");
                element = values[0];
            }
            out.sql = head + "qz_coll_append(" + col + ", " + element + ")" + masterWhere;
            // The new element was appended last, so its position is the count of the collection
            // after the update.
            out.collectionRowid = "ora_rowid(qz_coll_count(" + sql::quoteIdent(src.column) + "))";
            return true;
        }
        // UPDATE ... SET assignments [WHERE condition], DELETE [WHERE condition]
        size_t where = k;
        while (where < end && !word(where, "WHERE"))
            ++where;
        // The coalesce makes an unknown condition count as false. Without it, DELETE's `WHERE NOT`
        // would be unknown too and would lose an element that the condition did not match.
        const std::string cond = where < end ? "coalesce((" + elementText(src, where + 1, end, alias, col, "qz_e.key") + "), 0)"
                                             : std::string("1 = 1");
        // an element found by its rowid keeps it
        if (where + 4 == end && word(where + 1, "ROWID") && op(where + 2, "=") && t_[where + 3].kind == Tok::Bind)
            out.collectionRowidBind = t_[where + 3].value;
        // The same condition with the alias written out: WHERE t.ROWID = :r is six tokens, and the
        // test against `end` makes sure that nothing follows it.
        if (where + 6 == end && nameAt(where + 1) && nameOf(t_[where + 1]) == alias && op(where + 2, ".") &&
            word(where + 3, "ROWID") && op(where + 4, "=") && t_[where + 5].kind == Tok::Bind)
            out.collectionRowidBind = t_[where + 5].value;
        const std::string element = "qz_coll_element(" + col + ", qz_e.key)";
        std::string kept;
        if (word(0, "DELETE")) {
            // Nothing may stand between the optional alias and WHERE.
            if (k != where)
                raise(933, oraMessage(933));
            // A DELETE keeps the elements that do not match and builds the collection anew from
            // them.
            kept = "SELECT " + element + " AS x" + slots + " WHERE NOT " + cond;
        } else {
            if (!word(k, "SET"))
                raise(971, "missing SET keyword");
            std::string updated = element;
            size_t b = k + 1;
            while (b < where) {
                const size_t e = itemEnd(b, where, false);
                size_t eq = b;
                while (eq < e && !op(eq, "="))
                    ++eq;
                // Catches an item without "=", one with nothing after it, and one with no name
                // right before it. Of t.qty the name next to the "=" is used.
                if (eq + 1 >= e || !nameAt(eq - 1))
                    raise(927, "missing equal sign");
                const std::string name = nameOf(t_[eq - 1]);
                // The value reads the stored element and not the one changed so far, so SET a = b,
                // b = a swaps the two although the calls nest.
                const std::string value = elementText(src, eq + 1, e, alias, col, "qz_e.key");
                if (!src.objects && name == "COLUMN_VALUE")
                    updated = value;
                else if (src.objects && std::find(src.columns.begin(), src.columns.end(), name) != src.columns.end())
                    updated = "qz_setattr(" + updated + ", " + value + ", " + sql::quoteString(name) + ")";
                else
                    raise(904, "\"" + name + "\": invalid identifier");
                b = e + 1;
            }
            // Elements that do not match go through unchanged, so the collection keeps its length
            // and its order.
            kept = "SELECT CASE WHEN " + cond + " THEN " + updated + " ELSE " + element + " END AS x" + slots;
        }
        // The elements are collected in the order of their keys; if the aggregate yields NULL, an
        // empty collection of the type is stored instead. The EXISTS leaves a master row alone
        // when none of its elements match. The master's own condition was put in parentheses, so
        // that an OR in it does not escape the AND.
        out.sql = head + "coalesce((SELECT qz_coll_agg(" + typeKey + ", qz_d.x) FROM (" + kept +
                  " ORDER BY qz_e.key) qz_d), qz_object(" + typeKey + "))" + (masterWhere.empty() ? " WHERE " : masterWhere + " AND ") +
                  "EXISTS (SELECT 1" + slots + " WHERE " + cond + ")";
        return true;
    }

    Connection& conn_;
    std::vector<Token> t_;
    // These lists run parallel to t_, one entry for each token. The tokens themselves are not
    // altered, so word(), op() and the name tests see the original statement throughout.
    std::vector<std::string> prefix_, suffix_, repl_;
    std::vector<bool> replaced_, skip_; // skip_: tokens the expression rules leave alone
    bool changed_ = false;
    std::map<std::string, std::string> objectTables_;
    // Mutable because the const lookups fill them. They live as long as the Rewriter, so a second
    // pass starts with empty ones.
    mutable std::map<std::string, bool> schemas_;
    mutable std::set<std::string> misses_;
    // Position in the select list, from 0, and the declared type of that item.
    std::vector<std::pair<size_t, std::string>> itemTypes_;
};
// Whether the text may hold anything the rewrite changes: a quick look before the lookups.
bool mayHoldObjects(const std::vector<Token>& t, Connection& conn)
{
    if (t.empty())
        return false;
    // Each DROP TABLE goes on, since the text does not tell whether the table has object entries
    // to remove.
    if (t[0].kind == Tok::Word && t[0].upper == "DROP")
        return t.size() > 1 && t[1].kind == Tok::Word && t[1].upper == "TABLE";
    // CREATE TABLE goes on without a closer look, CREATE VIEW has its query examined below, and
    // other CREATE statements stop here.
    if (t[0].kind == Tok::Word && t[0].upper == "CREATE") {
        for (size_t i = 1; i < t.size() && i < 6; ++i)
            if (t[i].kind == Tok::Word && t[i].upper == "TABLE")
                return true;
        bool view = false;
        for (size_t i = 1; i < t.size() && i < 6; ++i)
            view = view || (t[i].kind == Tok::Word && t[i].upper == "VIEW");
        if (!view)
            return false;
    }
    // These tests may say yes too often: that costs a pass that changes nothing, while a wrong no
    // would leave a construct for SQLite to fail on.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        const Token& k = t[i];
        if (k.kind != Tok::Word && k.kind != Tok::QuotedIdent)
            continue;
        if (k.upper == "TABLE" && t[i + 1].upper == "(" && i + 2 < t.size() && t[i + 2].upper == "SELECT")
            return true;
        if (k.upper == "DEREF" || k.upper == "REF" || k.upper == "VALUE" || k.upper == "XMLTYPE" ||
            k.upper == "GETCLOBVAL" || k.upper == "GETSTRINGVAL")
            return true;
        // a.b.c
        if (i + 4 < t.size() && t[i + 1].upper == "." && t[i + 3].upper == ".")
            return true;
    }
    for (size_t i = 0; i + 2 < t.size(); ++i)
        if (t[i].kind == Tok::Bind && t[i + 1].upper == "." && isName(t[i + 2]))
            return true;
    // UPDATE ... SET a.b.c = ... is caught by the a.b.c look above
    // constructors: any type of the schema, or a qualified call
    Connection::TrustedScope trust(conn);
    // An unqualified constructor looks like a function call, so as soon as qz_types holds one type
    // the whole rewrite has to decide.
    if (SqliteStatement q = SqliteStatement::prepare(conn.db(), "SELECT 1 FROM main.qz_types LIMIT 1");
        q && q.step() == SQLITE_ROW)
        return true;
    for (size_t i = 0; i + 3 < t.size(); ++i)
        if (isName(t[i]) && t[i + 1].upper == "." && isName(t[i + 2]) && t[i + 3].upper == "(")
            return true;
    return false;
}
} // namespace

ObjectRewrite rewriteObjectSql(std::string_view sql, Connection& conn)
{
    ObjectRewrite out;
    sql::LexResult lex = sql::tokenize(sql);
    // A text that does not split into tokens is returned as unchanged, without an error set here.
    if (lex.errorCode || !mayHoldObjects(lex.tokens, conn))
        return out;
    Rewriter r(conn, std::move(lex.tokens));
    try {
        out.changed = r.run(out);
        // The second pass works on the new text with a new Rewriter. It also handles collections
        // nested in the first ones, as it may call itself again.
        if (r.sourcesRewritten && out.errorCode == 0) {
            ObjectRewrite rest = rewriteObjectSql(out.sql, conn);
            // An error of the second pass is returned alone, without what the first one had
            // prepared.
            if (rest.errorCode != 0)
                return rest;
            // The text and the select types of the second pass replace those of the first, and the
            // preludes are joined. The collection fields set by the first pass stay in `out`.
            if (rest.changed) {
                out.sql = std::move(rest.sql);
                out.prelude.insert(out.prelude.end(), rest.prelude.begin(), rest.prelude.end());
                out.selectTypes = std::move(rest.selectTypes);
            }
        }
    } catch (const OraException& e) {
        // Starting from an empty result drops a prelude or text that was half built when the error
        // came.
        out = ObjectRewrite{};
        out.errorCode = e.error().code;
        out.errorText = e.error().message;
    }
    // A DROP TABLE has a prelude but no new text, so the statement itself is passed on as it was
    // written.
    if (out.changed && out.sql.empty() && out.errorCode == 0)
        out.sql.assign(sql);
    return out;
}
} // namespace qzdb
