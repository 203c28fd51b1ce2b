#include "Triggers.h"

#include "Catalog.h"
#include "Connection.h"
#include "OraError.h"
#include "OracleSql.h"
#include "OracleSqlLexer.h"
#include "PlSql.h"
#include "PlSqlParser.h"
#include "SqliteStatement.h"
#include "StoredUnits.h"
#include "TranslationCache.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace qzdb::plsql {

namespace {

using sql::Tok;
using sql::Token;

constexpr const char* kDdl =
    "CREATE TABLE IF NOT EXISTS main.qz_source (name TEXT NOT NULL, type TEXT NOT NULL, text TEXT NOT NULL, "
    "status TEXT NOT NULL, created TEXT NOT NULL, last_ddl TEXT NOT NULL, PRIMARY KEY (name, type));\n"
    "CREATE TABLE IF NOT EXISTS main.qz_errors (name TEXT NOT NULL, type TEXT NOT NULL, sequence INTEGER NOT NULL, "
    "line INTEGER NOT NULL, position INTEGER NOT NULL, text TEXT NOT NULL, PRIMARY KEY (name, type, sequence));\n"
    "CREATE TABLE IF NOT EXISTS main.qz_triggers (name TEXT PRIMARY KEY, table_name TEXT NOT NULL, timing TEXT NOT "
    "NULL, row_level INTEGER NOT NULL, events TEXT NOT NULL, update_cols TEXT NOT NULL, referencing TEXT NOT NULL, "
    "new_name TEXT NOT NULL, old_name TEXT NOT NULL, when_clause TEXT, status TEXT NOT NULL, description TEXT NOT NULL, "
    "body TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS main.qz_trigger_cols (trigger_name TEXT NOT NULL, column_name TEXT NOT NULL, "
    "column_list TEXT NOT NULL, column_usage TEXT, PRIMARY KEY (trigger_name, column_name));\n"
    "CREATE TABLE IF NOT EXISTS main.qz_arguments (object_name TEXT NOT NULL, package_name TEXT, "
    "subprogram_id INTEGER NOT NULL, overload TEXT, argument_name TEXT, position INTEGER NOT NULL, "
    "data_type TEXT, defaulted TEXT NOT NULL, in_out TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS main.qz_dependencies (name TEXT NOT NULL, type TEXT NOT NULL, referenced_owner TEXT "
    "NOT NULL, referenced_name TEXT NOT NULL, referenced_type TEXT NOT NULL);";

std::string nameOf(const Token& k) { return k.kind == Tok::QuotedIdent ? k.value : k.upper; }
bool isName(const Token& k) { return k.kind == Tok::Word || k.kind == Tok::QuotedIdent; }
std::string literal(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// One trigger as the schema keeps it, with the block the engine runs for it.
struct Trigger {
    std::string owner, name, table, timing; // timing: BEFORE or AFTER
    bool row = false, onInsert = false, onUpdate = false, onDelete = false;
    std::set<std::string> updateColumns;
    bool enabled = true, valid = true;
    std::string runnable; // the body with :NEW/:OLD and the predicates as binds, inside its WHEN
    std::shared_ptr<const PreparedBlock> block; // runnable, parsed at its first firing
    uint64_t blockUnits = 0; // unitsGeneration() when it was parsed: the units it calls are those
    std::string endsTransaction; // COMMIT or ROLLBACK when the body has one (ORA-04092 when it fires)
    std::set<std::string> newColumns; // the columns the body names as :NEW (upper-cased)
    std::set<std::string> rowColumns; // ... and as :NEW or :OLD
};

// A COMMIT or ROLLBACK statement of the body (not ROLLBACK TO, which stays in the statement).
std::string transactionEnd(const std::string& body)
{
    sql::LexResult lex = sql::tokenize(body);
    const std::vector<Token>& t = lex.tokens;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Tok::Word || (t[i].upper != "COMMIT" && t[i].upper != "ROLLBACK"))
            continue;
        const bool starts = i == 0 || (t[i - 1].kind == Tok::Op && t[i - 1].upper == ";")
                            || (t[i - 1].kind == Tok::Word && (t[i - 1].upper == "BEGIN" || t[i - 1].upper == "THEN"
                                                               || t[i - 1].upper == "ELSE" || t[i - 1].upper == "LOOP"));
        const bool to = i + 1 < t.size() && t[i + 1].kind == Tok::Word && t[i + 1].upper == "TO";
        if (starts && !to)
            return t[i].upper;
    }
    return {};
}

// Rewrites the trigger's body (and its WHEN condition) into a block the runner runs: :NEW.c and
// :OLD.c become the binds "NEW.c" and "OLD.c", INSERTING, UPDATING, UPDATING('c') and DELETING
// binds of their own. Lines stay where they were, so that errors name the body's own lines.
struct Rewritten {
    std::string text;
    std::set<std::string> newRead, newWritten, oldRead;
    bool refersRows = false;
    // Where the block differs in length from the body as written: each replacement's [begin,
    // end) in the rewritten body and the length of the text it replaced; and the length of the
    // WHEN condition's IF before the body's first line.
    struct Edit {
        size_t begin, end, replaced;
    };
    std::vector<Edit> edits;
    size_t prefix = 0;
};

std::string bodyBinds(std::string_view body, const std::vector<Token>& t, const std::string& newName,
                      const std::string& oldName, bool colon, Rewritten& r)
{
    std::string out;
    size_t from = 0;
    auto put = [&](size_t b, size_t e, const std::string& with) {
        out.append(body.substr(from, b - from));
        r.edits.push_back({out.size(), out.size() + with.size(), e - b});
        out += with;
        from = e;
    };
    auto end = [&](size_t i) { return static_cast<size_t>(t[i].offset) + t[i].text.size(); };
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        const bool qualified = i > 0 && t[i - 1].kind == Tok::Op && t[i - 1].upper == ".";
        const bool rowName = colon ? k.kind == Tok::Bind : (k.kind == Tok::Word && !qualified);
        const std::string ref = colon ? k.value : k.upper;
        if (rowName && (ref == newName || ref == oldName) && i + 2 < t.size() && t[i + 1].kind == Tok::Op
            && t[i + 1].upper == "." && isName(t[i + 2])) {
            const std::string col = nameOf(t[i + 2]);
            const bool isNew = ref == newName;
            const bool assigned = i + 3 < t.size() && t[i + 3].kind == Tok::Op && t[i + 3].upper == ":=";
            (isNew ? (assigned ? r.newWritten : r.newRead) : r.oldRead).insert(col);
            if (!isNew && assigned)
                r.newWritten.insert("\x01" + col); // marks an assignment to :OLD
            r.refersRows = true;
            put(static_cast<size_t>(k.offset), end(i + 2), ":\"" + std::string(isNew ? "NEW." : "OLD.") + col + "\"");
            i += 2;
            continue;
        }
        if (k.kind == Tok::Word && !qualified && (k.upper == "INSERTING" || k.upper == "DELETING" || k.upper == "UPDATING")) {
            if (k.upper == "UPDATING" && i + 3 < t.size() && t[i + 1].kind == Tok::Op && t[i + 1].upper == "("
                && t[i + 2].kind == Tok::String && t[i + 3].kind == Tok::Op && t[i + 3].upper == ")") {
                put(static_cast<size_t>(k.offset), end(i + 3), "(:\"UPDATING." + upperAscii(t[i + 2].value) + "\" = 1)");
                i += 3;
                continue;
            }
            put(static_cast<size_t>(k.offset), end(i), "(:\"" + k.upper + ".\" = 1)");
            continue;
        }
    }
    out.append(body.substr(from));
    return out;
}

// The column names of a table of the connection's own schema, in their order.
std::vector<std::string> columnsOf(Connection& conn, const std::string& db, const std::string& table)
{
    std::vector<std::string> cols;
    SqliteStatement st = SqliteStatement::prepare(conn.db(), "SELECT name FROM pragma_table_xinfo(?1, ?2) WHERE hidden = 0 ORDER BY cid");
    if (!st)
        return cols;
    st.bind(1, table).bind(2, db);
    while (st.step() == SQLITE_ROW)
        cols.push_back(st.text(0));
    return cols;
}

std::string dbOf(Connection& conn, const std::string& owner) { return owner == conn.user() ? std::string("main") : owner; }

bool hasTriggerTable(Connection& conn, const std::string& db)
{
    SqliteStatement st = SqliteStatement::prepare(conn.db(), "SELECT 1 FROM " + sql::quoteIdent(db) +
                                                                 ".sqlite_master WHERE type = 'table' AND name = 'qz_triggers'");
    return st && st.step() == SQLITE_ROW;
}

// The triggers of tables, kept per database file until trigger DDL of any session.
std::atomic<uint64_t> generation{1};
struct TableTriggers {
    uint64_t generation = 0;
    // one of them compiled again without its outcome in the dictionary, or failed to: compiled
    // again by the next statement outside a block's (inside one, each row would)
    bool compileAgain = false;
    std::vector<std::string> columns;
    mutable std::vector<Trigger> triggers; // each parsed at its first firing
};
std::mutex cacheMutex;
std::map<std::string, std::shared_ptr<const TableTriggers>>& triggerCache()
{
    static std::map<std::string, std::shared_ptr<const TableTriggers>> c;
    return c;
}

std::string buildRunnable(const std::string& body, const std::string& when, const std::string& newName,
                          const std::string& oldName, Rewritten& r)
{
    sql::LexResult lex = sql::tokenize(body);
    if (lex.errorCode)
        raise(lex.errorCode, oraMessage(lex.errorCode), lex.errorOffset);
    std::string text = bodyBinds(body, lex.tokens, newName, oldName, true, r);
    if (when.empty())
        return text;
    sql::LexResult wl = sql::tokenize(when);
    if (wl.errorCode)
        raise(wl.errorCode, oraMessage(wl.errorCode), wl.errorOffset);
    Rewritten wr;
    std::string cond = bodyBinds(when, wl.tokens, newName, oldName, false, wr);
    std::replace(cond.begin(), cond.end(), '\n', ' ');
    std::replace(cond.begin(), cond.end(), '\r', ' ');
    // on the body's first line, so that its lines keep their numbers
    const std::string head = "BEGIN IF " + cond + " THEN ";
    r.prefix = head.size();
    return head + text + "\nEND IF; END;";
}

// The place in the body as written of a place in the block made of it, where the server
// counts the positions of the body's errors.
std::pair<int, int> placeInBody(const std::string& runnable, const Rewritten& r, int line, int column)
{
    size_t lineStart = 0;
    for (int l = 1; l < line; ++l) {
        lineStart = runnable.find('\n', lineStart);
        if (lineStart == std::string::npos)
            return {line, column};
        ++lineStart;
    }
    const size_t at = lineStart + static_cast<size_t>(std::max(column, 1) - 1);
    if (at < r.prefix)
        return {line, column}; // in the WHEN condition
    const size_t place = at - r.prefix, from = lineStart < r.prefix ? 0 : lineStart - r.prefix;
    size_t shift = lineStart < r.prefix ? r.prefix : 0;
    for (const Rewritten::Edit& e : r.edits) {
        if (e.begin < from)
            continue;
        if (e.begin >= place)
            break;
        if (e.end > place) { // within a replacement: at the name it replaced
            shift += place - e.begin;
            break;
        }
        shift += (e.end - e.begin) - e.replaced;
    }
    return {line, column - static_cast<int>(shift)};
}

// A compile error of the block, with each of its places in the body as written.
void placeErrorsInBody(const std::string& runnable, const Rewritten& r, int& line, int& column, std::string& text)
{
    std::tie(line, column) = placeInBody(runnable, r, line, column);
    const std::string mark = "ORA-06550: line ";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + mark.size())) {
        int l = 0, c = 0;
        const size_t end = text.find(':', at + mark.size());
        if (end == std::string::npos || std::sscanf(text.c_str() + at, "ORA-06550: line %d, column %d", &l, &c) != 2)
            continue;
        const auto [bl, bc] = placeInBody(runnable, r, l, c);
        text.replace(at, end - at, mark + std::to_string(bl) + ", column " + std::to_string(bc));
    }
}

// The outcome of compiling a trigger's body against its table and the schema as they are now.
struct TriggerCompile {
    std::string error; // empty when it compiled
    int line = 0, column = 0;
    std::map<std::string, std::string> dependsOn; // as the block parser reports them
};

TriggerCompile compileTrigger(Connection& conn, const std::string& runnable, const Rewritten& r, bool newWritable,
                              const std::vector<std::string>& cols)
{
    TriggerCompile c;
    auto fail = [&](std::string text) {
        c.error = std::move(text);
        c.line = c.column = 1;
    };
    for (const std::string& k : r.newWritten) {
        if (k[0] == '\x01')
            fail("PLS-00049: bad bind variable 'OLD." + k.substr(1) + "'");
        else if (!newWritable)
            fail("ORA-04084: cannot change NEW values for this trigger type");
        if (!c.error.empty())
            return c;
    }
    for (const std::set<std::string>* used : {&r.newRead, &r.newWritten, &r.oldRead})
        for (const std::string& k : *used)
            if (k[0] != '\x01'
                && std::none_of(cols.begin(), cols.end(), [&](const std::string& n) { return upperAscii(n) == upperAscii(k); })) {
                fail("PLS-00049: bad bind variable '" + std::string(used == &r.oldRead ? "OLD." : "NEW.") + k + "'");
                return c;
            }
    sql::LexResult lex = sql::tokenize(runnable);
    if (lex.errorCode)
        raise(lex.errorCode, oraMessage(lex.errorCode), lex.errorOffset);
    try {
        c.dependsOn = parseProgram(runnable, lex.tokens, conn, true).dependsOn;
    } catch (const OraException& e) {
        if (e.error().code != 6550)
            throw;
        readCompileError(e.error().message, c.line, c.column, c.error);
        placeErrorsInBody(runnable, r, c.line, c.column, c.error);
    }
    return c;
}

// What a trigger names, as USER_DEPENDENCIES shows it: its table, and what its body's SQL and
// calls name. A DDL of any of them makes the trigger INVALID.
void storeTriggerDependencies(Connection& conn, const std::string& name, const std::string& table, const TriggerCompile& c)
{
    SqliteStatement(conn.db(), "DELETE FROM main.qz_dependencies WHERE name = ?1 AND type = 'TRIGGER'").bind(1, name).run();
    std::map<std::string, std::string> refs = c.dependsOn;
    refs.emplace(conn.user() + "." + table, "");
    for (const auto& [object, type] : refs) {
        const size_t dot = object.find('.');
        const std::string owner = object.substr(0, dot), ref = dot == std::string::npos ? object : object.substr(dot + 1);
        std::string refType = type;
        if (refType.empty()) {
            refType = "TABLE";
            if (owner == conn.user()) {
                SqliteStatement q(conn.db(), "SELECT 1 FROM main.sqlite_master WHERE name = ?1 AND type = 'view'");
                q.bind(1, ref);
                if (q.row())
                    refType = "VIEW";
            }
        }
        SqliteStatement(conn.db(), "INSERT INTO main.qz_dependencies VALUES (?1, 'TRIGGER', ?2, ?3, ?4)")
            .bind(1, name).bind(2, owner).bind(3, ref).bind(4, refType).run();
    }
}

// The status, errors and dependencies of the trigger's last compile.
void storeTriggerCompile(Connection& conn, const std::string& name, const std::string& table, const TriggerCompile& c)
{
    SqliteStatement(conn.db(), "UPDATE main.qz_source SET status = ?2 WHERE name = ?1 AND type = 'TRIGGER'")
        .bind(1, name).bind(2, c.error.empty() ? "VALID" : "INVALID").run();
    SqliteStatement(conn.db(), "DELETE FROM main.qz_errors WHERE name = ?1 AND type = 'TRIGGER'").bind(1, name).run();
    if (!c.error.empty())
        storeErrors(conn, name, "TRIGGER", c.line, c.column, c.error);
    else
        storeTriggerDependencies(conn, name, table, c);
}

// A trigger compiled again as a statement fires it: the dictionary keeps the outcome (inside a
// block, a later firing records it).
bool recordRecompile(Connection& conn, const std::string& name, const std::string& table, const TriggerCompile& c)
{
    return recordInOwnTransaction(conn, [&] {
        conn.execUser(kDdl);
        storeTriggerCompile(conn, name, table, c);
    });
}

std::shared_ptr<const TableTriggers> triggersOf(Connection& conn, const std::string& owner, const std::string& table)
{
    const std::string db = dbOf(conn, owner);
    const char* file = sqlite3_db_filename(conn.db(), db.c_str());
    const std::string key = std::string(file ? file : "") + '\x1f' + owner + '\x1f' + table;
    // The cache is the process's: trigger DDL of another process is known by the change of the
    // files this session sees, as the session's translations know it.
    if (const uint64_t epoch = conn.translations().epoch(conn); epoch != conn.triggersReadAt()) {
        conn.triggersReadAt() = epoch;
        generation.fetch_add(1);
    }
    const uint64_t gen = generation.load();
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        auto it = triggerCache().find(key);
        if (it != triggerCache().end() && it->second->generation == gen && !(it->second->compileAgain && !conn.inUnit()))
            return it->second;
    }
    auto tt = std::make_shared<TableTriggers>();
    tt->generation = gen;
    std::vector<Rewritten> rewritten;
    std::vector<bool> newWritable;
    Connection::TrustedScope trust(conn);
    if (hasTriggerTable(conn, db)) {
        const std::string d = sql::quoteIdent(db);
        SqliteStatement st(conn.db(), "SELECT t.name, t.timing, t.row_level, t.events, t.update_cols, t.new_name, t.old_name, "
                                      "t.when_clause, t.status, t.body, coalesce(s.status, 'VALID') FROM " + d +
                                      ".qz_triggers t LEFT JOIN " + d + ".qz_source s ON s.name = t.name AND s.type = "
                                      "'TRIGGER' WHERE t.table_name = ?1 ORDER BY t.rowid");
        st.bind(1, table);
        while (st.row()) {
            Trigger g;
            g.owner = owner;
            g.table = table;
            g.name = st.text(0);
            g.timing = st.text(1);
            g.row = st.int64(2) != 0;
            const std::string ev = st.text(3);
            g.onInsert = ev.find("INSERT") != std::string::npos;
            g.onUpdate = ev.find("UPDATE") != std::string::npos;
            g.onDelete = ev.find("DELETE") != std::string::npos;
            const std::string cols = st.text(4);
            for (size_t i = 0; i < cols.size();) {
                size_t c = cols.find(',', i);
                if (c == std::string::npos)
                    c = cols.size();
                if (c > i)
                    g.updateColumns.insert(cols.substr(i, c - i));
                i = c + 1;
            }
            g.enabled = st.text(8) == "ENABLED";
            g.valid = st.text(10) == "VALID";
            Rewritten r;
            try {
                g.runnable = buildRunnable(st.text(9), st.text(7), st.text(5), st.text(6), r);
            } catch (const OraException&) {
                g.valid = false;
            }
            g.endsTransaction = transactionEnd(st.text(9));
            for (const std::set<std::string>* used : {&r.newRead, &r.newWritten})
                for (const std::string& c : *used)
                    g.newColumns.insert(upperAscii(c));
            for (const std::set<std::string>* used : {&r.newRead, &r.newWritten, &r.oldRead})
                for (const std::string& c : *used)
                    if (c[0] != '\x01')
                        g.rowColumns.insert(upperAscii(c));
            newWritable.push_back(g.timing == "BEFORE" && ev != "DELETE");
            tt->triggers.push_back(std::move(g));
            rewritten.push_back(std::move(r));
        }
    }
    if (!tt->triggers.empty())
        tt->columns = columnsOf(conn, db, table);
    std::set<std::string> columns;
    for (const std::string& c : tt->columns)
        columns.insert(upperAscii(c));
    // An INVALID trigger, or one naming a column its table lost since, is compiled again as it
    // fires; only a compile that fails makes its statement ORA-04098.
    bool recorded = true;
    for (size_t i = 0; i < tt->triggers.size(); ++i) {
        Trigger& g = tt->triggers[i];
        const bool lostColumn = std::any_of(g.rowColumns.begin(), g.rowColumns.end(),
                                            [&](const std::string& c) { return !columns.count(c); });
        if ((g.valid && !lostColumn) || g.runnable.empty())
            continue;
        if (db != "main") {
            g.valid = false;
            continue;
        }
        TriggerCompile c;
        try {
            c = compileTrigger(conn, g.runnable, rewritten[i], newWritable[i], tt->columns);
        } catch (const OraException&) {
            // what its CREATE would refuse: it stays as it is, INVALID
            g.valid = false;
            recorded = false;
            continue;
        }
        g.valid = c.error.empty();
        recorded = recordRecompile(conn, g.name, table, c) && g.valid && recorded;
    }
    // what a failed compile lacks may be created by the next statement
    tt->compileAgain = !recorded;
    std::lock_guard<std::mutex> lock(cacheMutex);
    triggerCache()[key] = tt;
    return tt;
}

} // namespace

bool hasTriggers(Connection& conn, const std::string& owner, const std::string& table)
{
    return !triggersOf(conn, owner, table)->triggers.empty();
}

namespace {

// What one connection's statements in progress tell the triggers: the columns an UPDATE sets
// (per table), and the row the BEFORE row triggers left.
struct FireState {
    Connection* conn = nullptr;
    std::map<std::string, std::set<std::string>> updated; // "*": every column
    std::set<std::string> truncating;                     // TRUNCATE fires no trigger
    std::set<std::string> singleRowInserts;               // INSERT ... VALUES: its table is not mutating
    std::vector<SqlValue> newRow;
    StatementRuns runs; // of the statement in progress, begun or ended by its statement triggers' calls
    std::shared_ptr<const TableTriggers> lastTriggers; // of the table whose row fired last
    std::string lastOwner, lastTable;
};

bool firesFor(const Trigger& g, char event, const std::set<std::string>* updated)
{
    if (event == 'I')
        return g.onInsert;
    if (event == 'D')
        return g.onDelete;
    if (!g.onUpdate)
        return false;
    if (g.updateColumns.empty() || !updated || updated->count("*"))
        return true;
    for (const std::string& c : g.updateColumns)
        if (updated->count(c))
            return true;
    return false;
}

class TriggerHost : public Host {
public:
    TriggerHost(const std::vector<std::string>& cols, std::vector<SqlValue>& oldRow, std::vector<SqlValue>& newRow,
                char event, const std::set<std::string>* updated, bool mayChangeNew)
        : cols_(cols), old_(oldRow), new_(newRow), event_(event), updated_(updated), mayChangeNew_(mayChangeNew)
    {
    }

    void bindIn(sqlite3_stmt* st, int k, const std::string& name) override
    {
        if (name == "INSERTING." || name == "UPDATING." || name == "DELETING.") {
            sqlite3_bind_int(st, k, name[0] == "IUD"[event_ == 'I' ? 0 : event_ == 'U' ? 1 : 2] ? 1 : 0);
            return;
        }
        if (name.rfind("UPDATING.", 0) == 0) {
            const std::string col = name.substr(9);
            sqlite3_bind_int(st, k, event_ == 'U' && (!updated_ || updated_->count("*") || updated_->count(col)) ? 1 : 0);
            return;
        }
        const SqlValue* v = value(name);
        if (!v)
            raise(1008, oraMessage(1008));
        v->bindTo(st, k);
    }
    void assignOut(const std::string& name, sqlite3_value* v) override { assignOutValue(name, v ? SqlValue(v) : SqlValue()); }
    void assignOutValue(const std::string& name, const SqlValue& v) override
    {
        if (name.rfind("OLD.", 0) == 0)
            raise(4085, "cannot change the value of an OLD reference variable");
        const int i = name.rfind("NEW.", 0) == 0 ? column(std::string_view(name).substr(4)) : -1;
        if (i < 0)
            raise(1008, oraMessage(1008));
        if (!mayChangeNew_)
            raise(4084, "cannot change NEW values for this trigger type");
        new_[static_cast<size_t>(i)] = v;
    }
    bool takesPlainValue(const std::string& name) override { return name.rfind("NEW.", 0) == 0; }
    void assignOutElement(const std::string&, unsigned, sqlite3_value*) override { none(); }
    void setElementCount(const std::string&, unsigned) override { none(); }
    unsigned elementCapacity(const std::string&) override { none(); }
    std::string lobValue(const std::string&) override { none(); }
    void setLobValue(const std::string&, const std::string&) override { none(); }
    void openCursor(const std::string&, const std::string&) override { none(); }

private:
    [[noreturn]] static void none() { raise(3001, "unimplemented feature (this use of :NEW or :OLD in a trigger)"); }
    int column(std::string_view col) const
    {
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        for (size_t i = 0; i < cols_.size(); ++i)
            if (std::equal(cols_[i].begin(), cols_[i].end(), col.begin(), col.end(),
                           [&](char a, char b) { return upper(a) == upper(b); }))
                return static_cast<int>(i);
        return -1;
    }
    const SqlValue* value(const std::string& name) const
    {
        const bool isNew = name.rfind("NEW.", 0) == 0, isOld = name.rfind("OLD.", 0) == 0;
        if (!isNew && !isOld)
            return nullptr;
        const int i = column(std::string_view(name).substr(4));
        if (i < 0)
            return nullptr;
        static const SqlValue null;
        if ((isNew && event_ == 'D') || (isOld && event_ == 'I'))
            return &null;
        return &(isNew ? new_ : old_)[static_cast<size_t>(i)];
    }

    const std::vector<std::string>& cols_;
    std::vector<SqlValue>& old_;
    std::vector<SqlValue>& new_;
    char event_;
    const std::set<std::string>* updated_;
    bool mayChangeNew_;
};

thread_local int firing = 0;

// The tables (OWNER.TABLE) whose rows statements in progress on this thread are changing, as the
// row triggers they fire and the functions they call see them: mutating, neither to be read nor
// changed. Each scope below adds its own and takes them away at its end.
thread_local std::vector<std::string> mutating;
struct MutatingScope {
    size_t was = mutating.size();
    explicit MutatingScope(std::vector<std::string> tables)
    {
        mutating.insert(mutating.end(), tables.begin(), tables.end());
    }
    ~MutatingScope() { mutating.resize(was); }
    MutatingScope(const MutatingScope&) = delete;
    MutatingScope& operator=(const MutatingScope&) = delete;
};

std::mutex& parsedMutex()
{
    static std::mutex m;
    return m;
}

// Runs one trigger; its unhandled error leaves with the trigger's name, as the server reports it.
void fire(Connection& conn, Trigger& g, const std::vector<std::string>& cols, std::vector<SqlValue>& oldRow,
          std::vector<SqlValue>& newRow, char event, const std::set<std::string>* updated, StatementRuns& runs)
{
    const std::string who = g.owner + "." + g.name;
    if (!g.valid)
        raise(4098, "trigger '" + who + "' is invalid and failed re-validation");
    if (!g.endsTransaction.empty())
        raise(4092, "cannot " + g.endsTransaction + " in a trigger\nORA-06512: at \"" + who +
                        "\"\nORA-04088: error during execution of trigger '" + who + "'");
    // a trigger whose statements fire it again: as deep as the server lets SQL recurse
    if (firing >= 50)
        raise(36, "maximum number of recursive SQL levels (50) exceeded");
    TriggerHost host(cols, oldRow, newRow, event, updated, g.row && g.timing == "BEFORE" && event != 'D');
    struct Firing {
        Firing() { ++firing; }
        ~Firing() { --firing; }
    } scope;
    try {
        std::shared_ptr<const PreparedBlock> block;
        const uint64_t units = unitsGeneration();
        {
            std::lock_guard<std::mutex> lock(parsedMutex());
            if (g.blockUnits == units)
                block = g.block;
        }
        if (!block) {
            block = prepareBlock(conn, g.runnable);
            std::lock_guard<std::mutex> lock(parsedMutex());
            g.block = block;
            g.blockUnits = units;
        }
        runPreparedBlock(conn, *block, host, &runs);
    } catch (const OraException& e) {
        OraError err = e.error();
        if (err.code == 1013)
            throw;
        const std::string plain = "ORA-06512: at line ";
        for (size_t p = err.message.find(plain); p != std::string::npos; p = err.message.find(plain, p))
            err.message.replace(p, plain.size(), "ORA-06512: at \"" + who + "\", line ");
        err.message += "\nORA-04088: error during execution of trigger '" + who + "'";
        throw OraException(err);
    }
}

void setError(sqlite3_context* ctx, const OraException& e) { sqlite3_result_error(ctx, e.error().text().c_str(), -1); }

std::string argText(sqlite3_value* v)
{
    const unsigned char* s = sqlite3_value_text(v);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// qz_trg_stmt(owner, table, event, 'B' | 'A', updated columns): the statement triggers.
void fnStatement(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* state = static_cast<FireState*>(sqlite3_user_data(ctx));
    if (argc != 5)
        return sqlite3_result_null(ctx);
    try {
        const std::string owner = argText(argv[0]), table = argText(argv[1]), events = argText(argv[2]);
        if (argText(argv[3]) == "T") {
            state->truncating.insert(owner + "." + table);
            return sqlite3_result_null(ctx);
        }
        const std::string phase = argText(argv[3]) == "B" ? "BEFORE" : "AFTER";
        state->runs = StatementRuns{}; // a statement begins or ends: the catalogue is looked at again
        std::set<std::string>& updated = state->updated[owner + "." + table];
        state->truncating.erase(owner + "." + table);
        if (phase == "BEFORE") {
            updated.clear();
            std::string cols = argText(argv[4]);
            // "=": a single-row INSERT ... VALUES, whose row triggers may read and change their table
            if (cols == "=") {
                state->singleRowInserts.insert(owner + "." + table);
                cols.clear();
            } else {
                state->singleRowInserts.erase(owner + "." + table);
            }
            for (size_t i = 0; i < cols.size();) {
                size_t c = cols.find(',', i);
                if (c == std::string::npos)
                    c = cols.size();
                if (c > i)
                    updated.insert(cols.substr(i, c - i));
                i = c + 1;
            }
        }
        std::shared_ptr<const TableTriggers> tt = triggersOf(*state->conn, owner, table);
        std::vector<SqlValue> none;
        for (char event : events)
            for (Trigger& g : tt->triggers)
                if (g.enabled && !g.row && g.timing == phase && firesFor(g, event, &updated))
                    fire(*state->conn, g, tt->columns, none, none, event, &updated, state->runs);
        sqlite3_result_null(ctx);
    } catch (const OraException& e) {
        setError(ctx, e);
    }
}

// qz_trg_row(owner, table, event, 'B' | 'A', n, old values..., new values...): the row triggers
// of one row; BEFORE keeps the row they leave for qz_trg_new.
void fnRow(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* state = static_cast<FireState*>(sqlite3_user_data(ctx));
    if (argc < 5)
        return sqlite3_result_null(ctx);
    try {
        const std::string owner = argText(argv[0]), table = argText(argv[1]);
        const char event = argText(argv[2]).empty() ? 'I' : argText(argv[2])[0];
        const std::string phase = argText(argv[3]) == "B" ? "BEFORE" : "AFTER";
        const int n = sqlite3_value_int(argv[4]);
        if (n < 0 || argc != 5 + 2 * n || state->truncating.count(owner + "." + table))
            return sqlite3_result_null(ctx);
        std::vector<SqlValue> oldRow, newRow;
        oldRow.reserve(static_cast<size_t>(n));
        newRow.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            oldRow.emplace_back(argv[5 + i]);
            newRow.emplace_back(argv[5 + n + i]);
        }
        for (std::vector<SqlValue>* row : {&oldRow, &newRow})
            for (SqlValue& v : *row)
                if (v.get() && sqlite3_value_type(v.get()) == SQLITE_NULL)
                    v = SqlValue();
        // the rows of one statement meet the same triggers: looked up once while none changes
        if (!state->lastTriggers || state->lastTriggers->generation != generation.load() || state->lastOwner != owner
            || state->lastTable != table) {
            state->lastTriggers = triggersOf(*state->conn, owner, table);
            state->lastOwner = owner;
            state->lastTable = table;
        }
        const std::shared_ptr<const TableTriggers> tt = state->lastTriggers;
        std::vector<std::string> fewer; // the row of a statement translated when the table had other columns
        if (tt->columns.size() != static_cast<size_t>(n)) {
            fewer = tt->columns;
            fewer.resize(static_cast<size_t>(n));
        }
        const std::vector<std::string>& cols = tt->columns.size() == static_cast<size_t>(n) ? tt->columns : fewer;
        auto up = state->updated.find(owner + "." + table);
        const std::set<std::string>* updated = up == state->updated.end() ? nullptr : &up->second;
        const bool singleRow = event == 'I' && state->singleRowInserts.count(owner + "." + table);
        MutatingScope scope(singleRow ? std::vector<std::string>{} : std::vector<std::string>{owner + "." + table});
        for (Trigger& g : tt->triggers)
            if (g.enabled && g.row && g.timing == phase && firesFor(g, event, updated))
                fire(*state->conn, g, cols, oldRow, newRow, event, updated, state->runs);
        if (phase == "BEFORE")
            state->newRow = std::move(newRow);
        sqlite3_result_null(ctx);
    } catch (const OraException& e) {
        setError(ctx, e);
    }
}

// qz_trg_new(i [, anything evaluated first]): column i of the row the BEFORE triggers left.
void fnNew(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* state = static_cast<FireState*>(sqlite3_user_data(ctx));
    const int i = argc > 0 ? sqlite3_value_int(argv[0]) : -1;
    if (i < 0 || static_cast<size_t>(i) >= state->newRow.size() || state->newRow[static_cast<size_t>(i)].isNull())
        return sqlite3_result_null(ctx);
    const SqlValue& v = state->newRow[static_cast<size_t>(i)];
    if (v.type() == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, v.int64()); // an integer the trigger computed is made no value for
    sqlite3_result_value(ctx, v.get());
}

// ---- the SQLite text of a translated statement, read just far enough ----

struct SqlTok {
    char kind; // 'w' word, 'q' quoted name, 's' string, 'p' punctuation, 'o' other
    size_t b, e;
    std::string upper;
};

std::vector<SqlTok> sqlTokens(const std::string& s)
{
    std::vector<SqlTok> out;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        SqlTok t{'o', i, i + 1, {}};
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            size_t j = i + 1;
            while (j < s.size()) {
                if (s[j] == close) {
                    if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            t.kind = c == '\'' ? 's' : 'q';
            t.e = std::min(j + 1, s.size());
            t.upper = upperAscii(s.substr(i + 1, j > i + 1 ? j - i - 1 : 0));
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '$' || s[j] == '#'))
                ++j;
            t.kind = 'w';
            t.e = j;
            t.upper = upperAscii(s.substr(i, j - i));
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '?') {
            size_t j = i + 1;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.'))
                ++j;
            t.e = j;
        } else {
            t.kind = 'p';
            t.upper = std::string(1, c);
        }
        out.push_back(t);
        i = t.e;
    }
    return out;
}

bool tokIs(const std::vector<SqlTok>& t, size_t i, const char* w) { return i < t.size() && t[i].upper == w && t[i].kind != 's' && t[i].kind != 'q'; }

// the token after the parenthesis opening at i
size_t closing(const std::vector<SqlTok>& t, size_t i)
{
    int depth = 0;
    for (; i < t.size(); ++i) {
        if (tokIs(t, i, "("))
            ++depth;
        else if (tokIs(t, i, ")") && --depth == 0)
            return i + 1;
    }
    return t.size();
}

// the index after [db.]name at i
size_t afterName(const std::vector<SqlTok>& t, size_t i)
{
    if (i < t.size() && (t[i].kind == 'w' || t[i].kind == 'q'))
        ++i;
    if (tokIs(t, i, ".") && i + 1 < t.size())
        i += 2;
    return i;
}

// The table a statement's SQLite text names at i ([db.]name): false for the engine's own tables
// and temporary ones.
bool targetAt(Connection& conn, const std::vector<SqlTok>& t, size_t i, std::string& owner, std::string& table)
{
    if (i >= t.size() || (t[i].kind != 'w' && t[i].kind != 'q'))
        return false;
    owner = conn.user();
    table = t[i].upper;
    if (afterName(t, i) == i + 3) {
        table = t[i + 2].upper;
        if (t[i].upper == "TEMP")
            return false;
        if (t[i].upper != "MAIN")
            owner = t[i].upper;
    }
    return table.rfind("QZ_", 0) != 0;
}

// The tables that the connection's statements in progress change (OWNER.TABLE), from their
// SQLite text; a single-row INSERT ... VALUES changes none that its functions may not see.
std::vector<std::string> tablesInChange(Connection& conn)
{
    std::vector<std::string> out;
    // a statement that changes rows holds a write transaction from its first step: without one,
    // none is in progress, and a function called per row of a query asks for none of them
    if (sqlite3_txn_state(conn.db(), nullptr) != SQLITE_TXN_WRITE)
        return out;
    for (sqlite3_stmt* p = sqlite3_next_stmt(conn.db(), nullptr); p; p = sqlite3_next_stmt(conn.db(), p)) {
        if (!sqlite3_stmt_busy(p) || sqlite3_stmt_readonly(p))
            continue;
        const char* text = sqlite3_sql(p);
        // a function called for each row of a statement asks again and again: each text read once
        thread_local std::unordered_map<std::string, std::string> read;
        const std::string sqlText = text ? text : "";
        const std::string key = conn.user() + '\x1f' + sqlText;
        if (auto it = read.find(key); it != read.end()) {
            if (!it->second.empty())
                out.push_back(it->second);
            continue;
        }
        if (read.size() >= 64)
            read.clear();
        std::string& changed = read[key];
        const std::vector<SqlTok> t = sqlTokens(sqlText);
        size_t i = 0;
        const bool insert = tokIs(t, 0, "INSERT") || tokIs(t, 0, "REPLACE");
        if (insert || tokIs(t, 0, "UPDATE") || tokIs(t, 0, "DELETE")) {
            i = 1;
            if (tokIs(t, i, "OR"))
                i += 2;
            if (tokIs(t, i, "INTO") || tokIs(t, i, "FROM"))
                ++i;
        }
        std::string owner, table;
        if (i == 0 || !targetAt(conn, t, i, owner, table))
            continue;
        const size_t after = afterName(t, i);
        if (insert) {
            size_t v = after;
            if (tokIs(t, v, "("))
                v = closing(t, v);
            if (tokIs(t, v, "VALUES") && closing(t, v + 1) == t.size())
                continue;
            // the same with the row's new rowid: SELECT qz_rowid(...), * FROM (values (...))
            if (tokIs(t, v, "SELECT") && tokIs(t, v + 1, "QZ_ROWID")) {
                v = closing(t, v + 2);
                if (tokIs(t, v, ",") && tokIs(t, v + 1, "*") && tokIs(t, v + 2, "FROM") && tokIs(t, v + 3, "(") &&
                    tokIs(t, v + 4, "VALUES") && closing(t, v + 3) == t.size())
                    continue;
            }
        }
        changed = owner + "." + table;
        out.push_back(changed);
    }
    return out;
}

std::string quoted(const std::string& name) { return sql::quoteIdent(name); }

std::string rowCall(const std::string& owner, const std::string& table, char event, const std::vector<std::string>& cols,
                    const std::vector<std::string>& oldExprs, const std::vector<std::string>& newExprs)
{
    std::string s = "qz_trg_row(" + literal(owner) + ", " + literal(table) + ", '" + std::string(1, event) + "', 'B', " +
                    std::to_string(cols.size());
    for (const std::string& e : oldExprs)
        s += ", " + e;
    for (const std::string& e : newExprs)
        s += ", " + e;
    return s + ")";
}

// INSERT INTO target [(columns)] source: each row of the source goes through the BEFORE row
// triggers, and what they leave is inserted into every column.
std::string insertThroughTriggers(Connection& conn, const std::string& sqlText, const std::string& owner,
                                  const std::string& table, const std::vector<std::string>& cols)
{
    const std::vector<SqlTok> t = sqlTokens(sqlText);
    if (!tokIs(t, 0, "INSERT") || !tokIs(t, 1, "INTO"))
        raise(3001, "unimplemented feature (this INSERT into a table with BEFORE EACH ROW triggers)");
    size_t i = afterName(t, 2);
    const size_t targetEnd = t[i - 1].e;
    std::vector<std::string> listed;
    if (tokIs(t, i, "(") && !tokIs(t, i + 1, "SELECT") && !tokIs(t, i + 1, "WITH") && !tokIs(t, i + 1, "VALUES")) {
        const size_t close = closing(t, i);
        for (size_t k = i + 1; k + 1 < close; ++k)
            if (t[k].kind == 'w' || t[k].kind == 'q')
                listed.push_back(t[k].upper);
        i = close;
    } else {
        for (const std::string& c : cols)
            listed.push_back(upperAscii(c));
    }
    if (i >= t.size())
        raise(3001, "unimplemented feature (this INSERT into a table with BEFORE EACH ROW triggers)");
    const std::string source = sqlText.substr(t[i].b);
    // the defaults of the columns the statement leaves out, as SQLite keeps them
    std::map<std::string, std::string> defaults;
    {
        SqliteStatement st = SqliteStatement::prepare(conn.db(), "SELECT name, dflt_value FROM pragma_table_xinfo(?1, ?2)");
        if (st) {
            st.bind(1, table).bind(2, dbOf(conn, owner));
            while (st.step() == SQLITE_ROW)
                if (!st.isNull(1))
                    defaults[upperAscii(st.text(0))] = st.text(1);
        }
    }
    std::string srcCols, all;
    for (size_t k = 0; k < listed.size(); ++k)
        srcCols += (k ? ", " : "") + std::string("qz_") + std::to_string(k + 1);
    std::vector<std::string> olds, news;
    for (const std::string& c : cols) {
        all += (all.empty() ? "" : ", ") + quoted(c);
        olds.emplace_back("NULL");
        auto at = std::find(listed.begin(), listed.end(), upperAscii(c));
        if (at != listed.end())
            news.push_back("qz_src.qz_" + std::to_string(at - listed.begin() + 1));
        else if (auto d = defaults.find(upperAscii(c)); d != defaults.end())
            news.push_back("(" + d->second + ")");
        else
            news.emplace_back("NULL");
    }
    std::string select;
    for (size_t k = 0; k < cols.size(); ++k)
        select += (k ? ", " : "") + std::string("qz_trg_new(") + std::to_string(k) +
                  (k == 0 ? ", " + rowCall(owner, table, 'I', cols, olds, news) : std::string()) + ")";
    return sqlText.substr(0, targetEnd) + " (" + all + ") SELECT " + select + " FROM (WITH qz_src(" + srcCols + ") AS (" +
           source + ") SELECT * FROM qz_src) AS qz_src";
}

// The columns an UPDATE's SET names, and where its items are.
struct SetList {
    size_t begin = 0, end = 0; // text offsets of the items
    std::vector<std::pair<std::string, std::string>> items; // column (upper), expression
    bool rowValues = false;
};

SetList setListOf(const std::string& sqlText)
{
    SetList s;
    const std::vector<SqlTok> t = sqlTokens(sqlText);
    size_t i = 0;
    int depth = 0;
    for (; i < t.size(); ++i) {
        if (tokIs(t, i, "("))
            ++depth;
        else if (tokIs(t, i, ")"))
            --depth;
        else if (depth == 0 && tokIs(t, i, "SET"))
            break;
    }
    if (i >= t.size())
        return s;
    ++i;
    s.begin = i < t.size() ? t[i].b : sqlText.size();
    size_t itemStart = i;
    depth = 0;
    auto addItem = [&](size_t a, size_t b) {
        if (a >= b)
            return;
        if (tokIs(t, a, "(")) {
            // (c1, c2, ...) = (subquery): each column takes its own column of the subquery's row
            const size_t close = closing(t, a);
            std::vector<std::string> names;
            for (size_t k = a + 1; k + 1 < close; ++k)
                if (t[k].kind == 'w' || t[k].kind == 'q')
                    names.push_back(t[k].upper);
                else if (!tokIs(t, k, ","))
                    names.clear();
            if (names.empty() || !tokIs(t, close, "=") || !tokIs(t, close + 1, "(") || closing(t, close + 1) != b) {
                s.rowValues = true;
                return;
            }
            const size_t open = close + 1;
            const std::string query = sqlText.substr(t[open + 1].b, t[b - 1].b - t[open + 1].b);
            std::string list;
            for (size_t k = 0; k < names.size(); ++k)
                list += (k ? ", " : "") + std::string("qz_") + std::to_string(k + 1);
            for (size_t k = 0; k < names.size(); ++k)
                s.items.emplace_back(names[k], "WITH qz_rv(" + list + ") AS (" + query + ") SELECT qz_" +
                                                   std::to_string(k + 1) + " FROM qz_rv");
            return;
        }
        size_t eq = a;
        while (eq < b && !tokIs(t, eq, "="))
            ++eq;
        if (eq >= b || eq + 1 >= b)
            return;
        const size_t nameTok = eq - 1;
        const size_t exprEnd = b < t.size() ? t[b].b : sqlText.size();
        std::string expr = sqlText.substr(t[eq + 1].b, exprEnd - t[eq + 1].b);
        while (!expr.empty() && std::isspace(static_cast<unsigned char>(expr.back())))
            expr.pop_back();
        s.items.emplace_back(t[nameTok].upper, expr);
    };
    for (; i < t.size(); ++i) {
        if (tokIs(t, i, "("))
            ++depth;
        else if (tokIs(t, i, ")"))
            --depth;
        else if (depth == 0 && tokIs(t, i, ",")) {
            addItem(itemStart, i);
            itemStart = i + 1;
        } else if (depth == 0 && (tokIs(t, i, "WHERE") || tokIs(t, i, "FROM") || tokIs(t, i, "RETURNING")))
            break;
    }
    addItem(itemStart, i);
    s.end = i < t.size() ? t[i].b : sqlText.size();
    return s;
}

// UPDATE ... SET: the columns it sets and those the triggers may set (the ones they name as
// :NEW) take what the BEFORE row triggers leave; SQLite computes them in the table's order,
// so the first of them runs the triggers.
std::string updateThroughTriggers(const std::string& sqlText, const SetList& s, const std::string& owner,
                                  const std::string& table, const std::vector<std::string>& cols,
                                  const std::set<std::string>& triggersSet)
{
    if (s.rowValues || s.items.empty())
        raise(3001, "unimplemented feature (UPDATE of a column list in a table with BEFORE EACH ROW triggers)");
    // UPDATE target AS alias SET ... FROM ...: the row's own columns named through its alias
    std::string qualifier;
    {
        const std::vector<SqlTok> t = sqlTokens(sqlText);
        const size_t k = afterName(t, 1);
        if (tokIs(t, k, "AS") && k + 1 < t.size())
            qualifier = sqlText.substr(t[k + 1].b, t[k + 1].e - t[k + 1].b) + ".";
    }
    std::vector<std::string> olds, news;
    std::vector<bool> written;
    for (const std::string& c : cols) {
        olds.push_back(qualifier + quoted(c));
        std::string e = qualifier + quoted(c);
        bool set = triggersSet.count(upperAscii(c)) > 0;
        for (const auto& [name, expr] : s.items)
            if (name == upperAscii(c)) {
                e = "(" + expr + ")";
                set = true;
            }
        news.push_back(e);
        written.push_back(set);
    }
    std::string sets;
    for (size_t k = 0; k < cols.size(); ++k) {
        if (!written[k])
            continue;
        sets += (sets.empty() ? "" : ", ") + quoted(cols[k]) + " = qz_trg_new(" + std::to_string(k) +
                (sets.empty() ? ", " + rowCall(owner, table, 'U', cols, olds, news) : std::string()) + ")";
    }
    return sqlText.substr(0, s.begin) + sets + " " + sqlText.substr(s.end);
}

// The SQLite triggers that call the row triggers a SQLite trigger can serve (BEFORE DELETE,
// AFTER of each event) of one table: exactly those its enabled triggers need.
void syncSqliteTriggers(Connection& conn, const std::string& table)
{
    const std::vector<std::string> cols = columnsOf(conn, "main", table);
    std::set<std::string> wanted;
    if (hasTriggerTable(conn, "main")) {
        SqliteStatement st(conn.db(), "SELECT timing, events FROM main.qz_triggers WHERE table_name = ?1 AND row_level = 1 "
                                      "AND status = 'ENABLED'");
        st.bind(1, table);
        while (st.row()) {
            const std::string timing = st.text(0), events = st.text(1);
            for (const char* ev : {"INSERT", "UPDATE", "DELETE"})
                if (events.find(ev) != std::string::npos && (timing == "AFTER" || std::string(ev) == "DELETE"))
                    wanted.insert(timing.substr(0, 1) + ev[0]);
        }
    }
    for (const char* kind : {"AI", "AU", "AD", "BD"}) {
        const std::string name = "qz_trg_" + std::string(kind) + "_" + table;
        conn.execUser("DROP TRIGGER IF EXISTS main." + quoted(name));
        if (!wanted.count(kind) || cols.empty())
            continue;
        const char event = kind[1];
        std::string olds, news;
        for (const std::string& c : cols) {
            olds += ", " + (event == 'I' ? std::string("NULL") : "OLD." + quoted(c));
            news += ", " + (event == 'D' ? std::string("NULL") : "NEW." + quoted(c));
        }
        const char* verb = event == 'I' ? "INSERT" : event == 'U' ? "UPDATE" : "DELETE";
        conn.execUser("CREATE TRIGGER main." + quoted(name) + " " + (kind[0] == 'A' ? "AFTER " : "BEFORE ") + verb + " ON " +
                      quoted(table) + " FOR EACH ROW BEGIN SELECT qz_trg_row(" + literal(conn.user()) + ", " + literal(table) +
                      ", '" + std::string(1, event) + "', '" + std::string(1, kind[0]) + "', " + std::to_string(cols.size()) +
                      olds + news + "); END");
    }
}

// ---- DDL ----

struct Head : DdlHead {
    std::string name;
    size_t nameTok = 0;
};

bool readHead(const std::vector<Token>& t, Head& h)
{
    if (!readDdlHead(t, h))
        return false;
    auto w = [&](size_t i) { return i < t.size() && t[i].kind == Tok::Word ? t[i].upper : std::string(); };
    size_t i = h.kindTok;
    if (w(i) != "TRIGGER")
        return false;
    h.nameTok = i + 1;
    if (i + 1 < t.size() && isName(t[i + 1])) {
        h.name = nameOf(t[i + 1]);
        if (i + 3 < t.size() && t[i + 2].kind == Tok::Op && t[i + 2].upper == "." && isName(t[i + 3])) {
            h.name = nameOf(t[i + 3]);
            h.nameTok = i + 3;
        }
    }
    return true;
}

void forgetTriggers(Connection& conn)
{
    generation.fetch_add(1);
    conn.translations().clear();
}

// A change of the schema's triggers in the transaction the caller began: committed whole or
// rolled back whole, and the triggers the engine knows read again either way.
void changeTriggers(Connection& conn, const std::function<void()>& change)
{
    try {
        change();
        conn.commit();
    } catch (...) {
        conn.rollback();
        forgetTriggers(conn);
        throw;
    }
    forgetTriggers(conn);
}

std::string trimmed(std::string s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    return s.substr(b);
}

bool createTrigger(Connection& conn, std::string_view text, const std::vector<Token>& t, const Head& h)
{
    auto w = [&](size_t i) { return i < t.size() && t[i].kind == Tok::Word ? t[i].upper : std::string(); };
    auto op = [&](size_t i, const char* o) { return i < t.size() && t[i].kind == Tok::Op && t[i].upper == o; };
    auto refuse = [](const std::string& what) { raise(3001, "unimplemented feature (" + what + ")"); };
    if (h.nameTok > h.kindTok + 1 && nameOf(t[h.kindTok + 1]) != conn.currentSchema())
        refuse("TRIGGER of another schema");
    if (conn.currentSchema() != conn.user())
        refuse("TRIGGER in a schema other than the session's own");
    size_t i = h.nameTok + 1;
    std::string timing;
    if (w(i) == "BEFORE" || w(i) == "AFTER")
        timing = w(i++);
    else if (w(i) == "INSTEAD")
        refuse("INSTEAD OF trigger");
    else if (w(i) == "FOR")
        refuse("compound trigger");
    else
        raise(969, "missing ON keyword");
    std::vector<std::string> events;
    std::vector<std::string> updateCols;
    for (;;) {
        const std::string ev = w(i);
        if (ev != "INSERT" && ev != "UPDATE" && ev != "DELETE")
            refuse("trigger on the " + (ev.empty() ? std::string("event") : ev) + " event");
        events.push_back(ev);
        ++i;
        if (ev == "UPDATE" && w(i) == "OF") {
            ++i;
            while (i < t.size() && isName(t[i])) {
                updateCols.push_back(nameOf(t[i++]));
                if (!op(i, ","))
                    break;
                ++i;
            }
        }
        if (w(i) != "OR")
            break;
        ++i;
    }
    if (w(i) != "ON")
        raise(969, "missing ON keyword");
    ++i;
    if (w(i) == "SCHEMA" || w(i) == "DATABASE")
        refuse("trigger ON " + w(i));
    if (i >= t.size() || !isName(t[i]))
        raise(903, oraMessage(903));
    std::string table = nameOf(t[i++]);
    if (op(i, ".") && i + 1 < t.size() && isName(t[i + 1])) {
        if (table != conn.currentSchema())
            refuse("trigger on a table of another schema");
        table = nameOf(t[i + 1]);
        i += 2;
    }
    if (w(i) == "NESTED")
        refuse("trigger on a nested table");
    // the table: one of the schema's own (a view would need INSTEAD OF)
    {
        SqliteStatement st = SqliteStatement::prepare(conn.db(), "SELECT type FROM main.sqlite_master WHERE name = ?1 AND "
                                                                 "type IN ('table', 'view')");
        st.bind(1, table);
        if (!st || st.step() != SQLITE_ROW)
            raise(942, oraMessage(942));
        if (st.text(0) == "view")
            raise(25001, "cannot create this trigger type on views");
    }
    std::string newName = "NEW", oldName = "OLD", referencing;
    if (w(i) == "REFERENCING") {
        ++i;
        while (w(i) == "NEW" || w(i) == "OLD" || w(i) == "PARENT") {
            const std::string which = w(i++);
            if (w(i) == "AS")
                ++i;
            if (i >= t.size() || !isName(t[i]))
                raise(4074, "invalid REFERENCING name");
            (which == "NEW" ? newName : which == "OLD" ? oldName : referencing) = nameOf(t[i++]);
        }
        referencing.clear();
    }
    referencing = "REFERENCING NEW AS " + newName + " OLD AS " + oldName;
    bool row = false;
    if (w(i) == "FOR" && w(i + 1) == "EACH" && w(i + 2) == "ROW") {
        row = true;
        i += 3;
    }
    if (w(i) == "FOLLOWS" || w(i) == "PRECEDES")
        refuse(w(i) + " clause of a trigger");
    std::string status = "ENABLED";
    if (w(i) == "ENABLE" || w(i) == "DISABLE")
        status = w(i++) == "ENABLE" ? "ENABLED" : "DISABLED";
    const size_t descriptionEnd = i < t.size() ? static_cast<size_t>(t[i].offset) : text.size();
    std::string when;
    if (w(i) == "WHEN") {
        if (!row)
            raise(4077, "WHEN clause cannot be used with table level triggers");
        if (!op(i + 1, "("))
            raise(906, oraMessage(906));
        int depth = 0;
        size_t j = i + 1;
        for (; j < t.size(); ++j) {
            if (op(j, "("))
                ++depth;
            else if (op(j, ")") && --depth == 0)
                break;
        }
        if (j >= t.size())
            raise(907, oraMessage(907));
        when = trimmed(std::string(text.substr(static_cast<size_t>(t[i + 2].offset),
                                               static_cast<size_t>(t[j].offset - t[i + 2].offset))));
        i = j + 1;
    }
    if (w(i) == "COMPOUND")
        refuse("compound trigger");
    if (w(i) == "CALL")
        refuse("CALL as a trigger's body");
    if (w(i) != "BEGIN" && w(i) != "DECLARE")
        raise(6550, "line 1, column 1:\nPLS-00103: Encountered the symbol \"" + (i < t.size() ? t[i].text : std::string("end-of-file")) +
                        "\" when expecting one of the following: begin declare");
    std::string body = trimmed(std::string(text.substr(static_cast<size_t>(t[i].offset))));
    std::string description = std::string(text.substr(static_cast<size_t>(t[h.nameTok - (h.nameTok > h.kindTok + 1 ? 2 : 0)].offset),
                                                      descriptionEnd - static_cast<size_t>(t[h.nameTok - (h.nameTok > h.kindTok + 1 ? 2 : 0)].offset)));
    description = trimmed(description) + "\n";
    std::string source = trimmed(std::string(text.substr(static_cast<size_t>(t[h.kindTok].offset))));

    // compile: the body as the engine runs it
    Rewritten r;
    std::string runnable = buildRunnable(body, when, newName, oldName, r);
    if (!row && r.refersRows)
        raise(4082, "NEW or OLD references not allowed in table level triggers");
    const std::vector<std::string> cols = columnsOf(conn, "main", table);
    for (const std::string& c : updateCols)
        if (std::none_of(cols.begin(), cols.end(), [&](const std::string& k) { return k == c; }))
            raise(904, "\"" + c + "\": invalid identifier");
    const TriggerCompile compiled =
        compileTrigger(conn, runnable, r, !(timing == "AFTER" || (events.size() == 1 && events[0] == "DELETE")), cols);
    const std::string& error = compiled.error;

    // another kind of object of that name is ORA-00955; a trigger of that name is replaced
    std::string events_;
    for (const std::string& e : events)
        events_ += (events_.empty() ? "" : " OR ") + e;
    std::string upd;
    for (const std::string& c : updateCols)
        upd += (upd.empty() ? "" : ",") + c;
    conn.commit();
    Connection::TrustedScope trust(conn);
    conn.beginTransaction();
    changeTriggers(conn, [&] {
        conn.execUser(kDdl);
        // triggers have a namespace of their own: a table or procedure of that name is no conflict
        SqliteStatement existing(conn.db(), "SELECT 1 FROM main.qz_source WHERE name = ?1 AND type = 'TRIGGER'");
        existing.bind(1, h.name);
        std::string oldTable;
        if (existing.row() && !h.orReplace)
            raise(4081, "trigger '" + h.name + "' already exists");
        {
            SqliteStatement was(conn.db(), "SELECT table_name FROM main.qz_triggers WHERE name = ?1");
            was.bind(1, h.name);
            if (was.row())
                oldTable = was.text(0);
        }
        const std::string now = "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')";
        SqliteStatement(conn.db(), "INSERT INTO main.qz_source (name, type, text, status, created, last_ddl) VALUES (?1, "
                                   "'TRIGGER', ?2, ?3, " + now + ", " + now + ") ON CONFLICT (name, type) DO UPDATE SET "
                                   "text = excluded.text, status = excluded.status, last_ddl = excluded.last_ddl")
            .bind(1, h.name).bind(2, source).bind(3, error.empty() ? "VALID" : "INVALID").run();
        SqliteStatement(conn.db(), "INSERT OR REPLACE INTO main.qz_triggers (name, table_name, timing, row_level, events, "
                                   "update_cols, referencing, new_name, old_name, when_clause, status, description, body) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
            .bind(1, h.name).bind(2, table).bind(3, timing).bind(4, row ? 1 : 0).bind(5, events_).bind(6, upd)
            .bind(7, referencing).bind(8, newName).bind(9, oldName).bindOrNull(10, when).bind(11, status)
            .bind(12, description).bind(13, body).run();
        storeTriggerCompile(conn, h.name, table, compiled);
        // the columns the trigger names: in UPDATE OF, or as :NEW and :OLD in its body
        SqliteStatement(conn.db(), "DELETE FROM main.qz_trigger_cols WHERE trigger_name = ?1").bind(1, h.name).run();
        for (const std::string& c : cols) {
            const std::string up = upperAscii(c);
            auto has = [&](const std::set<std::string>& used) {
                return std::any_of(used.begin(), used.end(), [&](const std::string& k) { return upperAscii(k) == up; });
            };
            const bool listed = std::find(updateCols.begin(), updateCols.end(), c) != updateCols.end();
            const bool newIn = has(r.newRead), newOut = has(r.newWritten), oldIn = has(r.oldRead);
            if (!listed && !newIn && !newOut && !oldIn)
                continue;
            std::string usage;
            if (newIn || newOut)
                usage = std::string("NEW") + (newIn ? " IN" : "") + (newOut ? " OUT" : "");
            if (oldIn)
                usage += std::string(usage.empty() ? "" : " ") + "OLD IN";
            SqliteStatement(conn.db(), "INSERT INTO main.qz_trigger_cols (trigger_name, column_name, column_list, "
                                       "column_usage) VALUES (?1, ?2, ?3, ?4)")
                .bind(1, h.name).bind(2, c).bind(3, listed ? "YES" : "NO").bindOrNull(4, usage).run();
        }
        if (!oldTable.empty() && oldTable != table)
            syncSqliteTriggers(conn, oldTable);
        syncSqliteTriggers(conn, table);
    });
    return !error.empty();
}

} // namespace

bool firingTriggers() { return firing > 0; }

namespace {

// What a view (OWNER.NAME) reads, views of views through: the tables ("OWNER.TABLE", "*.TABLE"
// for one read for no column) SQLite reads when it compiles a query of it; nothing for a table.
std::set<std::string> readsOfView(Connection& conn, const std::string& object)
{
    std::set<std::string> reads;
    const size_t dot = object.find('.');
    if (dot == std::string::npos)
        return reads;
    const std::string owner = object.substr(0, dot), name = object.substr(dot + 1);
    const std::string db = owner == conn.user() ? "main" : owner;
    // a table is found without a statement: the statements of row triggers run for every row
    if (sqlite3_table_column_metadata(conn.db(), db.c_str(), name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr) == SQLITE_OK)
        return reads;
    int rc = SQLITE_OK;
    SqliteStatement isView = SqliteStatement::prepare(
        conn.db(), "SELECT 1 FROM " + sql::quoteIdent(db) + ".sqlite_master WHERE type = 'view' AND name = ?1", &rc);
    if (rc != SQLITE_OK || !isView)
        return reads;
    isView.bind(1, name);
    if (isView.step() != SQLITE_ROW)
        return reads;
    Connection::TrustedScope trust(conn);
    Connection::ReadsScope scope(conn, &reads);
    (void)SqliteStatement::prepare(conn.db(), "SELECT * FROM " + sql::quoteIdent(db) + "." + sql::quoteIdent(name), &rc);
    return reads;
}

// The mutating table a read names ("OWNER.TABLE", "*.TABLE" of any schema), or null.
const std::string* mutatingOne(const std::string& t)
{
    const bool anySchema = t.rfind("*.", 0) == 0;
    for (const std::string& m : mutating)
        if (anySchema ? m.size() >= t.size() && m.compare(m.size() - (t.size() - 1), std::string::npos, t, 1) == 0 : m == t)
            return &m;
    return nullptr;
}

} // namespace

void checkNotMutating(Connection& conn, const Translation& tr)
{
    if (mutating.empty())
        return;
    for (const std::string& t : tr.tables) {
        const std::string* m = mutatingOne(t);
        for (const std::string& read : m ? std::set<std::string>{} : readsOfView(conn, t))
            if (!m)
                m = mutatingOne(read);
        if (m)
            raise(4091, "table " + *m + " is mutating, trigger/function may not see it");
    }
}

CalledFromSql::CalledFromSql(Connection& conn) : was_(mutating.size())
{
    const std::vector<std::string> tables = tablesInChange(conn);
    mutating.insert(mutating.end(), tables.begin(), tables.end());
}

CalledFromSql::~CalledFromSql() { mutating.resize(was_); }

bool isTriggerStatement(std::string_view text)
{
    sql::LexResult lex = sql::tokenize(text);
    Head h;
    return !lex.errorCode && readHead(lex.tokens, h);
}

bool runTriggerStatement(Connection& conn, std::string_view text)
{
    sql::LexResult lex = sql::tokenize(text);
    if (lex.errorCode)
        raise(lex.errorCode, oraMessage(lex.errorCode), lex.errorOffset);
    const std::vector<Token>& t = lex.tokens;
    Head h;
    readHead(t, h);
    if (h.name.empty())
        raise(4070, "invalid trigger name");
    if (h.create)
        return createTrigger(conn, text, t, h);
    std::string table;
    if (hasTriggerTable(conn, "main")) {
        SqliteStatement st(conn.db(), "SELECT table_name FROM main.qz_triggers WHERE name = ?1");
        st.bind(1, h.name);
        if (st.row())
            table = st.text(0);
    }
    if (table.empty())
        raise(4080, "trigger '" + h.name + "' does not exist");
    std::string action;
    for (size_t i = h.nameTok + 1; i < t.size(); ++i)
        if (t[i].kind == Tok::Word && action.empty())
            action = t[i].upper;
    if (h.alter && action != "ENABLE" && action != "DISABLE" && action != "COMPILE")
        raise(3001, "unimplemented feature (ALTER TRIGGER " + action + ")");
    conn.commit();
    Connection::TrustedScope trust(conn);
    conn.beginTransaction();
    bool withErrors = false;
    changeTriggers(conn, [&] {
        if (h.drop) {
            conn.execUser(kDdl);
            SqliteStatement(conn.db(), "DELETE FROM main.qz_triggers WHERE name = ?1").bind(1, h.name).run();
            SqliteStatement(conn.db(), "DELETE FROM main.qz_trigger_cols WHERE trigger_name = ?1").bind(1, h.name).run();
            SqliteStatement(conn.db(), "DELETE FROM main.qz_source WHERE name = ?1 AND type = 'TRIGGER'").bind(1, h.name).run();
            SqliteStatement(conn.db(), "DELETE FROM main.qz_errors WHERE name = ?1 AND type = 'TRIGGER'").bind(1, h.name).run();
            SqliteStatement(conn.db(), "DELETE FROM main.qz_dependencies WHERE name = ?1 AND type = 'TRIGGER'").bind(1, h.name).run();
        } else if (action == "ENABLE" || action == "DISABLE") {
            SqliteStatement(conn.db(), "UPDATE main.qz_triggers SET status = ?2 WHERE name = ?1")
                .bind(1, h.name).bind(2, action == "ENABLE" ? "ENABLED" : "DISABLED").run();
        }
        syncSqliteTriggers(conn, table);
    });
    if (action == "COMPILE") {
        // compiled again from its source: CREATE OR REPLACE of the same text, status kept
        std::string source, status;
        {
            SqliteStatement st(conn.db(), "SELECT q.text, t.status FROM main.qz_source q JOIN main.qz_triggers t ON "
                                          "t.name = q.name WHERE q.name = ?1 AND q.type = 'TRIGGER'");
            st.bind(1, h.name);
            if (st.row()) {
                source = st.text(0);
                status = st.text(1);
            }
        }
        withErrors = runTriggerStatement(conn, "CREATE OR REPLACE " + source);
        // compiled again, it stays as enabled or disabled as it was
        Connection::TrustedScope again(conn);
        conn.beginTransaction();
        changeTriggers(conn, [&] {
            SqliteStatement(conn.db(), "UPDATE main.qz_triggers SET status = ?2 WHERE name = ?1").bind(1, h.name).bind(2, status).run();
            syncSqliteTriggers(conn, table);
        });
    }
    return withErrors;
}

bool isTableTriggersStatement(std::string_view text)
{
    // asked of every statement translated: most are told apart by their first word
    size_t b = 0;
    while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    if (text.size() - b < 5 || upperAscii(text.substr(b, 5)) != "ALTER")
        return false;
    sql::LexResult lex = sql::tokenize(text);
    const std::vector<Token>& t = lex.tokens;
    auto w = [&](size_t i) { return i < t.size() && t[i].kind == Tok::Word ? t[i].upper : std::string(); };
    if (lex.errorCode || w(0) != "ALTER" || w(1) != "TABLE" || t.size() < 6)
        return false;
    const size_t n = t.size();
    return (w(n - 3) == "ENABLE" || w(n - 3) == "DISABLE") && w(n - 2) == "ALL" && w(n - 1) == "TRIGGERS";
}

void runTableTriggersStatement(Connection& conn, std::string_view text)
{
    sql::LexResult lex = sql::tokenize(text);
    const std::vector<Token>& t = lex.tokens;
    std::string table = isName(t[2]) ? nameOf(t[2]) : std::string();
    if (t.size() == 8 && t[3].kind == Tok::Op && t[3].upper == "." && isName(t[4])) {
        if (table != conn.currentSchema())
            raise(3001, "unimplemented feature (ALTER TABLE of another schema ... ALL TRIGGERS)");
        table = nameOf(t[4]);
    } else if (t.size() != 6) {
        raise(933, oraMessage(933));
    }
    {
        SqliteStatement st = SqliteStatement::prepare(conn.db(), "SELECT 1 FROM main.sqlite_master WHERE name = ?1 AND type = 'table'");
        st.bind(1, table);
        if (!st || st.step() != SQLITE_ROW)
            raise(942, oraMessage(942));
    }
    const bool enable = t[t.size() - 3].upper == "ENABLE";
    conn.commit();
    if (!hasTriggerTable(conn, "main"))
        return;
    Connection::TrustedScope trust(conn);
    conn.beginTransaction();
    try {
        SqliteStatement(conn.db(), "UPDATE main.qz_triggers SET status = ?2 WHERE table_name = ?1")
            .bind(1, table).bind(2, enable ? "ENABLED" : "DISABLED").run();
        syncSqliteTriggers(conn, table);
        conn.commit();
    } catch (...) {
        conn.rollback();
        forgetTriggers(conn);
        throw;
    }
    forgetTriggers(conn);
}

namespace {

std::string invalidTrigger(const Trigger& g) { return "trigger '" + g.owner + "." + g.name + "' is invalid and failed re-validation"; }

// The statement fails before it runs: one of the triggers it fires did not compile (ORA-04098).
void refuseForInvalid(Translation& tr, const Trigger& g)
{
    tr.errorCode = 4098;
    tr.errorText = invalidTrigger(g);
    tr.errorOffset = 0;
    tr.sql.clear();
    tr.prelude.clear();
    tr.followUps.clear();
}

// INSERT ALL / FIRST: each of its INSERTs writes its rows through the BEFORE row triggers of its
// table, and the statement triggers of every table it inserts into fire around the whole.
void applyMultiTableTriggers(Connection& conn, Translation& tr)
{
    std::vector<std::string*> steps{&tr.sql};
    for (std::string& f : tr.followUps)
        steps.push_back(&f);
    std::vector<std::string> tables;
    for (std::string* step : steps) {
        const std::vector<SqlTok> st = sqlTokens(*step);
        std::string owner, table;
        if (!tokIs(st, 0, "INSERT") || !tokIs(st, 1, "INTO") || !targetAt(conn, st, 2, owner, table) || owner != conn.user())
            continue;
        std::shared_ptr<const TableTriggers> tt = triggersOf(conn, owner, table);
        bool any = false, before = false;
        for (const Trigger& g : tt->triggers) {
            if (!g.enabled || !g.onInsert)
                continue;
            if (!g.valid) {
                refuseForInvalid(tr, g);
                return;
            }
            any = true;
            before = before || (g.row && g.timing == "BEFORE");
        }
        if (before)
            *step = insertThroughTriggers(conn, *step, owner, table, tt->columns);
        if (any && std::find(tables.begin(), tables.end(), table) == tables.end())
            tables.push_back(table);
    }
    if (tables.empty())
        return;
    if (tr.countedRows.empty())
        tr.countedRows.assign(tr.followUps.size() + 1, true);
    for (const std::string& table : tables) {
        const std::string head = "SELECT qz_trg_stmt(" + literal(conn.user()) + ", " + literal(table) + ", 'I', ";
        tr.prelude.push_back(head + "'B', '')");
        tr.followUps.push_back(head + "'A', '')");
        tr.countedRows.push_back(false);
    }
    tr.statementTriggers = tables.size();
}

} // namespace

void applyTriggers(Connection& conn, std::string_view oracleText, Translation& tr)
{
    if (tr.errorCode == 0 && tr.kind == StmtKind::Truncate) {
        // the DELETE that empties the table fires none of its triggers
        sql::LexResult lex = sql::tokenize(oracleText);
        const std::vector<Token>& t = lex.tokens;
        if (lex.errorCode || t.size() < 3 || !isName(t[2]) || !hasTriggerTable(conn, "main"))
            return;
        std::string owner = conn.currentSchema(), table = nameOf(t[2]);
        if (t.size() > 4 && t[3].kind == Tok::Op && t[3].upper == "." && isName(t[4])) {
            owner = table;
            table = nameOf(t[4]);
        }
        if (owner == conn.user() && !triggersOf(conn, owner, table)->triggers.empty())
            tr.prelude.push_back("SELECT qz_trg_stmt(" + literal(owner) + ", " + literal(table) + ", '', 'T', '')");
        return;
    }
    if (tr.errorCode || (tr.kind != StmtKind::Insert && tr.kind != StmtKind::Update && tr.kind != StmtKind::Delete
                         && tr.kind != StmtKind::Merge))
        return;
    if (!hasTriggerTable(conn, "main"))
        return; // a schema without triggers: nothing to look for
    // the table, as the statement names it
    sql::LexResult lex = sql::tokenize(oracleText);
    if (lex.errorCode)
        return;
    const std::vector<Token>& t = lex.tokens;
    if (tr.kind == StmtKind::Insert && t.size() > 1 && t[1].kind == Tok::Word && (t[1].upper == "ALL" || t[1].upper == "FIRST")) {
        applyMultiTableTriggers(conn, tr);
        return;
    }
    size_t i = 1;
    if (i < t.size() && t[i].kind == Tok::Word && (t[i].upper == "INTO" || t[i].upper == "FROM"))
        ++i;
    if (i >= t.size() || !isName(t[i]))
        return;
    std::string owner = conn.currentSchema(), table = nameOf(t[i]);
    if (i + 2 < t.size() && t[i + 1].kind == Tok::Op && t[i + 1].upper == "." && isName(t[i + 2])) {
        owner = table;
        table = nameOf(t[i + 2]);
    }
    if (owner != conn.user())
        return; // triggers are served on the session's own tables only
    std::shared_ptr<const TableTriggers> tt = triggersOf(conn, owner, table);
    if (tt->triggers.empty())
        return;
    const char event = tr.kind == StmtKind::Insert ? 'I' : tr.kind == StmtKind::Update ? 'U' : tr.kind == StmtKind::Delete ? 'D' : 'M';
    const std::string events = event == 'M' ? "IU" : std::string(1, event);
    bool before = false, any = false;
    for (const Trigger& g : tt->triggers) {
        if (!g.enabled)
            continue;
        bool fires = false;
        for (char e : events)
            fires = fires || firesFor(g, e, nullptr);
        if (!fires)
            continue;
        if (!g.valid) {
            refuseForInvalid(tr, g);
            return;
        }
        any = true;
        before = before || (g.row && g.timing == "BEFORE" && event != 'D');
    }
    if (!any)
        return;
    std::string updated;
    SetList set;
    if (event == 'U') {
        set = setListOf(tr.sql);
        for (const auto& item : set.items)
            updated += (updated.empty() ? "" : ",") + item.first;
        if (set.rowValues)
            updated = "*";
    } else if (event == 'M') {
        updated = "*";
    } else if (event == 'I' && tr.followUps.empty()) {
        // a single-row INSERT ... VALUES: its row triggers may see their table
        size_t k = i + 1;
        if (k + 1 < t.size() && t[k].kind == Tok::Op && t[k].upper == ".")
            k += 2;
        if (k < t.size() && isName(t[k]) && t[k].upper != "VALUES")
            ++k;
        if (k < t.size() && t[k].kind == Tok::Op && t[k].upper == "(")
            for (int depth = 0; k < t.size(); ++k) {
                if (t[k].kind == Tok::Op && t[k].upper == "(")
                    ++depth;
                else if (t[k].kind == Tok::Op && t[k].upper == ")" && --depth == 0) {
                    ++k;
                    break;
                }
            }
        if (k < t.size() && t[k].kind == Tok::Word && t[k].upper == "VALUES")
            updated = "=";
    }
    if (before) {
        if (event == 'I' && !tr.followUps.empty())
            raise(3001, "unimplemented feature (multitable INSERT into a table with BEFORE EACH ROW triggers)");
        std::set<std::string> triggersSet;
        for (const Trigger& g : tt->triggers)
            if (g.enabled && g.row && g.timing == "BEFORE" && g.onUpdate)
                triggersSet.insert(g.newColumns.begin(), g.newColumns.end());
        if (event == 'M') {
            // the UPDATE and the INSERT among its steps write their rows through the triggers
            for (std::string& step : tr.followUps) {
                const std::vector<SqlTok> st = sqlTokens(step);
                if (tokIs(st, 0, "UPDATE"))
                    step = updateThroughTriggers(step, setListOf(step), owner, table, tt->columns, triggersSet);
                else if (tokIs(st, 0, "INSERT"))
                    step = insertThroughTriggers(conn, step, owner, table, tt->columns);
            }
        } else {
            tr.sql = event == 'I' ? insertThroughTriggers(conn, tr.sql, owner, table, tt->columns)
                                  : updateThroughTriggers(tr.sql, set, owner, table, tt->columns, triggersSet);
        }
    }
    const std::string head = "SELECT qz_trg_stmt(" + literal(owner) + ", " + literal(table) + ", '" + events + "', ";
    tr.prelude.push_back(head + "'B', " + literal(updated) + ")");
    if (tr.countedRows.empty())
        tr.countedRows.assign(tr.followUps.size() + 1, true);
    tr.followUps.push_back(head + "'A', " + literal(updated) + ")");
    tr.countedRows.push_back(false);
    tr.statementTriggers = 1;
}

uint64_t triggersGeneration() { return generation.load(); }

void forgetTableTriggers() { generation.fetch_add(1); }

void triggerLostColumns(Connection& conn, const std::string& table)
{
    if (!hasTriggerTable(conn, "main"))
        return;
    Connection::TrustedScope trust(conn);
    SqliteStatement(conn.db(), "UPDATE main.qz_source SET status = 'INVALID' WHERE type = 'TRIGGER' AND name IN (SELECT "
                               "c.trigger_name FROM main.qz_trigger_cols c JOIN main.qz_triggers t ON t.name = "
                               "c.trigger_name WHERE t.table_name = ?1 AND upper(c.column_name) NOT IN (SELECT "
                               "upper(p.name) FROM pragma_table_info(?1, 'main') p))")
        .bind(1, table).run();
}

std::string triggersDictionary(const std::string& owner, const std::string& db)
{
    return "SELECT " + owner + " AS OWNER, t.name AS TRIGGER_NAME, t.timing || CASE WHEN t.row_level = 1 THEN ' EACH ROW' "
           "ELSE ' STATEMENT' END AS TRIGGER_TYPE, t.events AS TRIGGERING_EVENT, " + owner + " AS TABLE_OWNER, 'TABLE' "
           "AS BASE_OBJECT_TYPE, t.table_name AS TABLE_NAME, NULL AS COLUMN_NAME, t.referencing AS REFERENCING_NAMES, "
           "t.when_clause AS WHEN_CLAUSE, t.status AS STATUS, t.description AS DESCRIPTION, 'PL/SQL' AS ACTION_TYPE, "
           "t.body AS TRIGGER_BODY, 'NO' AS CROSSEDITION, 'NO' AS BEFORE_STATEMENT, 'NO' AS BEFORE_ROW, 'NO' AS "
           "AFTER_ROW, 'NO' AS AFTER_STATEMENT, 'NO' AS INSTEAD_OF_ROW, 'YES' AS FIRE_ONCE, 'NO' AS APPLY_SERVER_ONLY "
           "FROM " + db + ".qz_triggers t";
}

std::string triggerColumnsDictionary(const std::string& owner, const std::string& db)
{
    return "SELECT " + owner + " AS TRIGGER_OWNER, c.trigger_name AS TRIGGER_NAME, " + owner + " AS TABLE_OWNER, "
           "t.table_name AS TABLE_NAME, c.column_name AS COLUMN_NAME, c.column_list AS COLUMN_LIST, c.column_usage AS "
           "COLUMN_USAGE FROM " + db + ".qz_trigger_cols c JOIN " + db + ".qz_triggers t ON t.name = c.trigger_name";
}

void dropTriggersOfMissingTables(Connection& conn)
{
    if (!hasTriggerTable(conn, "main"))
        return;
    std::vector<std::string> gone;
    {
        SqliteStatement st(conn.db(), "SELECT name FROM main.qz_triggers WHERE table_name NOT IN (SELECT name FROM "
                                      "main.sqlite_master WHERE type = 'table')");
        while (st.row())
            gone.push_back(st.text(0));
    }
    bool dependencies = false;
    if (!gone.empty()) {
        SqliteStatement q(conn.db(), "SELECT 1 FROM main.sqlite_master WHERE name = 'qz_dependencies' AND type = 'table'");
        dependencies = q.row();
    }
    for (const std::string& name : gone) {
        if (dependencies)
            SqliteStatement(conn.db(), "DELETE FROM main.qz_dependencies WHERE name = ?1 AND type = 'TRIGGER'").bind(1, name).run();
        SqliteStatement(conn.db(), "DELETE FROM main.qz_triggers WHERE name = ?1").bind(1, name).run();
        SqliteStatement(conn.db(), "DELETE FROM main.qz_trigger_cols WHERE trigger_name = ?1").bind(1, name).run();
        SqliteStatement(conn.db(), "DELETE FROM main.qz_source WHERE name = ?1 AND type = 'TRIGGER'").bind(1, name).run();
        SqliteStatement(conn.db(), "DELETE FROM main.qz_errors WHERE name = ?1 AND type = 'TRIGGER'").bind(1, name).run();
    }
    if (!gone.empty())
        forgetTriggers(conn);
}

void registerTriggerFunctions(Connection& conn)
{
    auto* state = new FireState;
    state->conn = &conn;
    sqlite3* db = conn.db();
    // not deterministic: each row's call runs; innocuous, since the schema's own triggers call it
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "qz_trg_stmt", 5, flags, state, fnStatement, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_trg_new", -1, flags, state, fnNew, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_trg_row", -1, flags, state, fnRow, nullptr, nullptr,
                               [](void* p) { delete static_cast<FireState*>(p); });
}

} // namespace qzdb::plsql
