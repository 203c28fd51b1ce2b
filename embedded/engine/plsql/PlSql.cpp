// The block interpreter (see PlSql.h): the runner of the tree PlSqlParser builds, and the
// entry points. The server packages it calls are in PlSqlPackages.cpp.
//
// The runner is one class in one file: its statements, expressions, cursors and exception
// handlers read and write the one frame of variables and the flow of the block that runs, and
// the client's DML with RETURNING ... INTO at the end goes through the same translation and
// stepping. The parser (PlSqlParser.cpp) and the tree (PlSqlTree.h) are files of their own.
//
// Variables are SQLite values. An expression is run as "SELECT expr FROM dual"
// through the dialect translation, with every variable replaced by a bind
// :"qz#<slot>" that the runner binds itself; the client's binds stay binds and
// the host binds them. SQL statements inside the block go the same way, so
// whatever the translation serves in SQL is served in PL/SQL as well. Integer arithmetic
// and comparisons of variables are computed here (PlSqlNative.h), and an integer is held as
// itself until SQLite is handed it, so a loop of them steps no statement.
#include "PlSql.h"
#include "Rowid.h"

#include "Overloads.h"
#include "PlSqlNative.h"
#include "PlSqlPackages.h"
#include "PlSqlParser.h"
#include "PlSqlTree.h"

#include "Catalog.h"
#include "Connection.h"
#include "KeyedUpdate.h"
#include "LiteralShapes.h"
#include "OraError.h"
#include "OraFunctions.h"
#include "ObjectSql.h"
#include "OraValues.h"
#include "OracleSqlLexer.h"
#include "SqlGate.h"
#include "Triggers.h"
#include "SharedState.h"
#include "SqliteStatement.h"
#include "StoredUnits.h"
#include "TranslationCache.h"
#include "VornPackage.h"

#include <sqlite3.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace qzdb::plsql {

void Host::assignOutValue(const std::string& name, const SqlValue& v) { assignOut(name, v.get()); }

// Compiles a translated statement (its prelude run first), attaching a schema it names
// that is not attached yet.
void prepareTranslated(Connection& conn, const Translation& tr, SqliteStatement& c)
{
    for (const std::string& pre : tr.prelude)
        conn.execUser(pre);
    std::set<std::string> triedFunctions;
    bool triedPackage = false;
    std::string text = tr.sql;
    for (int attempt = 0; attempt < 5; ++attempt) {
        int rc = SQLITE_OK;
        c = SqliteStatement::prepare(conn.db(), text, &rc);
        if (rc == SQLITE_OK && c)
            return;
        std::string m = sqlite3_errmsg(conn.db());
        std::string schema;
        if (m.rfind("no such table: ", 0) == 0 && m.find('.') != std::string::npos)
            schema = m.substr(15, m.find('.') - 15);
        if (!schema.empty() && conn.attachSchema(schema))
            continue;
        // (compiled again either way, for the message of its error; each function once, which
        // is no attempt)
        if (m.rfind("no such function: ", 0) == 0 && triedFunctions.insert(upperAscii(m.substr(18))).second) {
            if (registerStoredFunction(conn, upperAscii(m.substr(18))))
                --attempt;
            continue;
        }
        if (m.find("syntax error") != std::string::npos && !triedPackage) {
            triedPackage = true;
            (void)callsPackageFunctions(conn, text);
            continue; // compiled again either way, for the message of its error
        }
        if (rc == SQLITE_OK)
            raise(900);
        throw OraException(mapSqliteError(conn.db(), rc, SqlVerb::Other, conn.currentSchema()));
    }
    raise(942);
}

namespace {

using sql::Tok;
using sql::Token;

// ---- running ---------------------------------------------------------------

// Steps a statement once; true for a row. Errors as Oracle's, a break as ORA-01013.
// The error of a step that gave neither a row nor the end.
[[noreturn]] void stepFailed(Connection& conn, int rc, SqlVerb verb)
{
    OraError e = mapSqliteError(conn.db(), rc, verb, conn.currentSchema());
    if (conn.breakRequested())
        e = OraError{1013, oraMessage(1013), -1, false};
    throw OraException(e);
}

// The first step of a run starts the statement: its time holds for the later steps (a
// cursor's fetches) whatever the block runs between them.
void startRun(SqliteStatement& c)
{
    if (!sqlite3_stmt_busy(c.get()))
        c.runTime().take();
}

bool stepChecked(Connection& conn, SqliteStatement& c, SqlVerb verb)
{
    startRun(c);
    StatementTimeScope clock(c.runTime());
    int rc = c.step();
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    stepFailed(conn, rc, verb);
}

// Compiled statements of the expressions blocks and units evaluate, by session and text: a
// statement in use is out of the pool, so a call of itself compiles its own.
class StatementPool {
public:
    using Key = std::pair<sqlite3*, std::string>;
    SqliteStatement take(const Key& k)
    {
        std::lock_guard<std::mutex> lock(m_);
        auto it = idle_.find(k);
        if (it == idle_.end())
            return {};
        SqliteStatement st = std::move(it->second);
        idle_.erase(it);
        return st;
    }
    void give(const Key& k, SqliteStatement st)
    {
        std::lock_guard<std::mutex> lock(m_);
        if (idle_.size() >= 512)
            return; // enough: this one is finalized
        idle_.emplace(k, std::move(st));
    }
    void forget(sqlite3* db)
    {
        std::lock_guard<std::mutex> lock(m_);
        for (auto it = idle_.lower_bound(Key{db, std::string()}); it != idle_.end() && it->first.first == db;)
            it = idle_.erase(it);
    }

private:
    std::mutex m_;
    std::multimap<Key, SqliteStatement> idle_;
};
StatementPool& statementPool()
{
    static StatementPool pool;
    return pool;
}

// The programs that keep translations and their compiled statements across runs, so that a
// session that ends finalizes its own.
struct KeptList {
    std::mutex m;
    std::vector<std::weak_ptr<KeptTranslations>> all;
};
KeptList& keptList()
{
    static KeptList list;
    return list;
}
void listKept(const std::shared_ptr<KeptTranslations>& k)
{
    KeptList& l = keptList();
    std::lock_guard<std::mutex> lock(l.m);
    std::erase_if(l.all, [](const std::weak_ptr<KeptTranslations>& w) { return w.expired(); });
    l.all.push_back(k);
}
void forgetKept(sqlite3* db)
{
    KeptList& l = keptList();
    std::lock_guard<std::mutex> lock(l.m);
    for (const std::weak_ptr<KeptTranslations>& w : l.all)
        if (std::shared_ptr<KeptTranslations> k = w.lock()) {
            std::lock_guard<std::mutex> kl(k->m);
            std::erase_if(k->made, [db](const KeptTranslations::Made& m) { return m.db == db; });
        }
}

enum class Flow { Normal, Exit, Continue, Return };

VarType scalarType(TypeKind k)
{
    VarType t;
    t.kind = k;
    return t;
}
Target bindTarget(const std::string& name)
{
    Target tg;
    tg.bind = true;
    tg.name = name;
    return tg;
}
Target slotTarget(int slot)
{
    Target tg;
    tg.slot = slot;
    return tg;
}

struct FlowState {
    Flow flow = Flow::Normal;
    std::string label;
};

class Runner : public CallContext {
public:
    // The runner whose expression is being evaluated on this thread, if any.
    static Runner*& evaluating()
    {
        thread_local Runner* r = nullptr;
        return r;
    }

    Runner(Connection& conn, Host& host, const Program& program)
        : conn_(conn), host_(host), t_(*program.tokens), parser_(program), resolved(program.resolved),
          slots_(program.slotDecls.size())
    {
    }
    ~Runner()
    {
        try {
            giveTranslations();
        } catch (...) {
            // kept for nothing: the next run translates again
        }
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    Connection& connection() override { return conn_; }
    Host& host() override { return host_; }
    const Program& program() const override { return parser_; }

    // Runs the block as one unit of the session's transaction: what it changed stays when it
    // ends, and an unhandled error undoes it, and nothing before it (nor what it committed).
    // `block`: the text is the client's block, whose unhandled errors name their line.
    void runTop(Block& b, bool block)
    {
        // A block reads the session's own changes as every statement does.
        if (conn_.hasPendingChanges())
            ensureUnit();
        try {
            FlowState f = runBlock(b);
            (void)f;
        } catch (const ReturnSignal&) {
            // RETURN in the block ends it, as reaching its end does
        } catch (PlError& e) {
            if (e.userId >= 0 && e.code == 0)
                raise(6510, oraMessage(6510) + atLine(block));
            raise(e.code, e.message + atLine(block));
        } catch (const OraException& e) {
            // Faults of the text and a break name no line of the run.
            const int code = e.error().code;
            if (!block || code == 6550 || code == 3001 || code == 1013)
                throw;
            OraError withLine = e.error();
            withLine.message += atLine(block);
            throw OraException(withLine);
        }
        if (unit_)
            unit_->keep();
    }

    unsigned lastRowCount = 0; // rows the last DML statement changed
    StatementRuns* statementRuns = nullptr; // a trigger's: what the firings of its statement share
    // the program is kept and run again (a trigger's body, a stored unit): its translations and
    // compiled statements are kept with it from one run to the next
    bool keepsAcrossRuns = false;

    // ---- stored units ----

    bool refuseDml = false;    // a function called by a query: no DML (ORA-14551)
    Runner* parent_ = nullptr; // the runner that called this unit
    Val returned;              // what a function's RETURN gave
    bool hasReturned = false;
    // a function called by SQL: an integer it returns is handed to SQLite as it is, without a
    // value made for it (in `returnedInt`, `returned` then NULL)
    bool toSql = false;
    std::optional<int64_t> returnedInt;

    // Runs the compiled unit whose parameters hold their values; errors leave it with the line
    // of the unit they came from.
    void runUnit(const StoredUnit& u)
    {
        try {
            runBlock(*parser_.top);
        } catch (const ReturnSignal&) {
            // RETURN ends the unit; a function's value is in `returned` already
        } catch (PlError& e) {
            if (e.userId >= 0 && e.code == 0)
                raise(6510, oraMessage(6510) + unitLine(u));
            raise(e.code, e.message + unitLine(u));
        } catch (const OraException& e) {
            const int code = e.error().code;
            if (code == 6550 || code == 3001 || code == 1013)
                throw;
            OraError withLine = e.error();
            withLine.message += unitLine(u);
            throw OraException(withLine);
        }
        if (u.function && !hasReturned)
            raise(6503, "PL/SQL: Function returned without value" + unitLine(u));
    }

    std::string unitLine(const StoredUnit& u) const
    {
        return "\nORA-06512: at \"" + u.owner + "." + u.name + "\", line " + std::to_string(parser_.where(lastStmtTok_).first);
    }

    // Sets parameter k of the unit this runner runs.
    void setParam(const UnitParam& p, Val v)
    {
        Target tg;
        tg.slot = p.slot;
        assign(tg, std::move(v));
    }
    void setDefault(const UnitParam& p) { setParam(p, eval(p.dflt)); }
    Val paramValue(const UnitParam& p) const { return slots_[static_cast<size_t>(p.slot)]; }

private:
    // The line an unhandled error leaves the block from, as the server appends it to the
    // error: that of the statement that raised it (or re-raised it in a handler).
    std::string atLine(bool block) const
    {
        if (!block)
            return {};
        return "\nORA-06512: at line " + std::to_string(parser_.where(lastStmtTok_).first);
    }

    int lastStmtTok_ = 0; // the statement running, or the last one that ran

    Connection& conn_;
    Host& host_;
    const std::vector<Token>& t_;
    const Program& parser_;
    const std::map<int, int>& resolved; // token index -> slot, for words that name a variable
    std::vector<Val> slots_;
    Val rowCount_;        // SQL%ROWCOUNT: NULL before the first statement
    std::vector<PlError> handling_;

    // The native form of the first expressions this run evaluated: the program's own table is
    // shared by the sessions that run it and is read under a lock, which a loop would take at
    // each expression of each turn. Held in place and left unset beyond nativeCount_, as a
    // function called per row makes a runner per call.
    struct NativeAt {
        int b, e;
        const NativeExpr* expr;
    };
    std::array<NativeAt, 8> nativeAt_;
    size_t nativeCount_ = 0;
    const NativeExpr* native(Range r)
    {
        for (size_t k = 0; k < nativeCount_; ++k)
            if (nativeAt_[k].b == r.b && nativeAt_[k].e == r.e)
                return nativeAt_[k].expr;
        const NativeExpr* e = nativeExpr(parser_, r);
        if (nativeCount_ < nativeAt_.size())
            nativeAt_[nativeCount_++] = {r.b, r.e, e};
        return e;
    }

    // ---- text of SQL with the block's variables as binds ----

    std::string varBind(int slot) const { return ":\"" + std::string(kVarPrefix) + std::to_string(slot) + "\""; }

    std::string sqlText(Range r)
    {
        std::string out;
        for (int i = r.b; i < r.e; ++i) {
            const Token& k = t_[static_cast<size_t>(i)];
            if (!out.empty())
                out += ' ';
            if (auto ref = parser_.refs.find(i); ref != parser_.refs.end() && ref->second.end <= r.e) {
                out += refText(i, ref->second);
                i = ref->second.end - 1;
                continue;
            }
            if (k.kind == Tok::Word && k.upper == "BULK" && i + 2 < r.e && t_[static_cast<size_t>(i + 1)].upper == "COLLECT"
                && t_[static_cast<size_t>(i + 2)].upper == "INTO") {
                ++i; // SELECT ... BULK COLLECT INTO: the targets say it
                continue;
            }
            if (k.kind == Tok::Word) {
                bool qualified = i > r.b && t_[static_cast<size_t>(i - 1)].kind == Tok::Op && t_[static_cast<size_t>(i - 1)].upper == ".";
                bool call = i + 1 < r.e && t_[static_cast<size_t>(i + 1)].kind == Tok::Op && t_[static_cast<size_t>(i + 1)].upper == "(";
                bool qualifier = i + 1 < r.e && t_[static_cast<size_t>(i + 1)].kind == Tok::Op && t_[static_cast<size_t>(i + 1)].upper == ".";
                if (!qualified && !call && qualifier && varSlot(k, i) >= 0) {
                    out += varBind(varSlot(k, i)); // an object variable: v.attr, v.getClobVal()
                    continue;
                }
                if (!qualified && !call && !qualifier) {
                    if (k.upper == "SQL" && i + 2 < r.e && t_[static_cast<size_t>(i + 1)].upper == "%") {
                        const std::string& attr = t_[static_cast<size_t>(i + 2)].upper;
                        if (attr == "ROWCOUNT") {
                            out += ":\"qz#rowcount\"";
                            i += 2;
                            continue;
                        }
                        if (attr == "FOUND" || attr == "NOTFOUND" || attr == "ISOPEN") {
                            out += "(:\"qz#" + std::string(attr == "FOUND" ? "found" : attr == "NOTFOUND" ? "notfound" : "isopen") + "\" = 1)";
                            i += 2;
                            continue;
                        }
                    }
                    int slot = varSlot(k, i);
                    if (slot >= 0) {
                        out += parser_.slotBoolean[static_cast<size_t>(slot)] ? "(" + varBind(slot) + " = 1)" : varBind(slot);
                        continue;
                    }
                    if (k.upper == "TRUE" || k.upper == "FALSE") {
                        out += k.upper == "TRUE" ? "(1 = 1)" : "(1 = 0)";
                        continue;
                    }
                    if (k.upper == "SQLCODE") {
                        out += ":\"qz#sqlcode\"";
                        continue;
                    }
                    if (k.upper == "SQLERRM") {
                        out += ":\"qz#sqlerrm\"";
                        continue;
                    }
                }
                if (!qualified && call && k.upper == "SQLERRM" && varSlot(k, i) < 0) {
                    out += "ora_sqlerrm"; // SQLERRM(n): the text of an error number
                    continue;
                }
            }
            out += k.text;
        }
        return out;
    }

    // The value of a field, an element, a method or a cursor's attribute where the text names it:
    // a field is its variable, the others are taken now, as binds of their own.
    std::string refText(int tok, const Ref& ref)
    {
        bool boolean = false;
        Val v;
        switch (ref.kind) {
        case Ref::Field: return parser_.slotBoolean[static_cast<size_t>(ref.slot)] ? "(" + varBind(ref.slot) + " = 1)" : varBind(ref.slot);
        case Ref::Element: {
            const std::vector<Val>& e = element(ref.slot, ref.arg, false);
            const VarType& et = parser_.slotDecls[static_cast<size_t>(ref.slot)]->type.comp->element;
            if (et.record() && ref.field < 0)
                parser_.compileError(tok, "PLS-00382: expression is of wrong type");
            v = e[static_cast<size_t>(std::max(ref.field, 0))];
            boolean = !et.record() && et.kind == TypeKind::Boolean;
            break;
        }
        case Ref::Method:
            v = method(ref);
            boolean = ref.name == "EXISTS";
            break;
        case Ref::CursorAttr:
            v = cursorAttribute(ref.slot, ref.name);
            boolean = ref.name != "ROWCOUNT";
            break;
        case Ref::Call: {
            const Program& callee = ref.unit ? ref.unit->prog : parser_;
            const Subprogram& sp = callee.subs[static_cast<size_t>(ref.slot)];
            std::vector<std::optional<Val>> in(sp.params.size());
            const CollArgs collsIn = collectionArgs(callee, sp.params, ref.args, ref.argParam);
            for (size_t k = 0; k < ref.args.size(); ++k)
                if (!collsIn[static_cast<size_t>(ref.argParam[k])])
                    in[static_cast<size_t>(ref.argParam[k])] = eval(ref.args[k]);
            CollArgs collsOut;
            v = (ref.unit ? callPackaged(*ref.unit, ref.slot, in, &collsIn, &collsOut) : invoke(ref.slot, in, &collsIn, &collsOut)).back();
            takeCollections(callee, sp.params, ref.args, ref.argParam, collsOut);
            boolean = sp.returns.kind == TypeKind::Boolean;
            break;
        }
        case Ref::PackageVar:
            v = packageVariable(*ref.unit, ref.slot);
            boolean = ref.unit->prog.slotBoolean[static_cast<size_t>(ref.slot)];
            break;
        }
        temps_[tok] = std::move(v);
        const std::string bind = ":\"" + std::string(kVarPrefix) + "t" + std::to_string(tok) + "\"";
        return boolean ? "(" + bind + " = 1)" : bind;
    }
    std::map<int, Val> temps_; // by the token of the reference

    // The variable a word names at this place of the text (resolved by the parser's scopes).
    int varSlot(const Token& k, int tokIndex) const
    {
        auto it = resolved.find(tokIndex);
        (void)k;
        return it == resolved.end() ? -1 : it->second;
    }

    // ---- running SQL ----

    using Cursor = SqliteStatement;

    // A loop runs its statements again and again, and a trigger or a function runs for each
    // row: each text is translated once for the session's catalogue as it is (no DDL runs
    // inside a block, so the schema stays as it was while it runs).
    using Translated = KeptTranslations::Translated;
    const Translation& translate(const std::string& text, int tok) { return translated(text, tok).tr; }
    Translated& translated(const std::string& text, int tok)
    {
        if (!kept_ && keepsAcrossRuns)
            takeTranslations();
        if (auto it = translations_.find(text); it != translations_.end()) {
            plsql::checkNotMutating(conn_, it->second.tr);
            return it->second;
        }
        if (translations_.size() >= 256) {
            valuesByRange_.clear();
            conditionsByRange_.clear();
            for (auto it = translations_.begin(); it != translations_.end();)
                it = it->second.inUse ? std::next(it) : translations_.erase(it);
        }
        Translation tr = translateStatement(text, std::string(), &conn_);
        if (tr.errorCode) {
            (void)tok;
            raise(tr.errorCode, tr.errorText.empty() ? oraMessage(tr.errorCode) : tr.errorText);
        }
        plsql::checkNotMutating(conn_, tr);
        tr.sql = withBindComparisons(tr.sql, variableComparisons(tr));
        Translated made;
        made.tr = std::move(tr);
        return translations_.emplace(text, std::move(made)).first->second;
    }
    // A VARCHAR2 variable compares with a CHAR value as it is and a CHAR variable blank-padded,
    // as binds of those types do: the marks of the statement's placeholders.
    std::string variableComparisons(const Translation& tr) const
    {
        std::string marks(tr.passThrough ? 0 : tr.bindNames.size(), '0');
        const size_t prefix = std::strlen(kVarPrefix);
        for (size_t i = 0; i < marks.size(); ++i) {
            const std::string& name = tr.bindNames[i];
            if (name.rfind(kVarPrefix, 0) != 0 || name.size() == prefix
                || !std::isdigit(static_cast<unsigned char>(name[prefix])))
                continue;
            const size_t slot = static_cast<size_t>(std::atoi(name.c_str() + prefix));
            const Decl* d = slot < parser_.slotDecls.size() ? parser_.slotDecls[slot] : nullptr;
            if (d && d->type.kind == TypeKind::Text)
                marks[i] = 'V';
            else if (d && d->type.kind == TypeKind::Char)
                marks[i] = 'C';
        }
        return marks;
    }
    std::map<std::string, Translated> translations_;
    std::map<std::pair<int, int>, Translated*> valuesByRange_, conditionsByRange_;

    // The translation of "SELECT <range> FROM dual" (of its condition's value, 1, 0 or NULL): a
    // range that names no field, element, method or call reads the same at each run, and is
    // found by its tokens.
    Translated& rangeTranslated(Range r, bool condition)
    {
        if (!kept_ && keepsAcrossRuns)
            takeTranslations();
        std::map<std::pair<int, int>, Translated*>& byRange = condition ? conditionsByRange_ : valuesByRange_;
        const std::pair<int, int> key{r.b, r.e};
        if (auto it = byRange.find(key); it != byRange.end()) {
            plsql::checkNotMutating(conn_, it->second->tr);
            return *it->second;
        }
        const auto ref = parser_.refs.lower_bound(r.b);
        const bool same = ref == parser_.refs.end() || ref->first >= r.e;
        const std::string c = sqlText(r);
        Translated& t = translated(condition ? "SELECT CASE WHEN (" + c + ") THEN 1 WHEN NOT (" + c + ") THEN 0 END FROM dual"
                                             : "SELECT " + c + " FROM dual",
                                   r.b);
        if (same)
            byRange[key] = &t;
        return t;
    }

    // The translations the program's earlier runs made on this catalogue, taken at the first
    // translation of this run and given back at its end (a run within it, such as a trigger
    // that fires itself, makes its own).
    struct KeptFrom {
        uint64_t epoch = 0, generation = 0;
        std::string schema;
    };
    std::optional<KeptFrom> kept_;
    void takeTranslations()
    {
        const uint64_t generation = conn_.catalogGeneration();
        uint64_t epoch = 0;
        if (statementRuns && statementRuns->epoch && statementRuns->generation == generation) {
            epoch = statementRuns->epoch;
        } else {
            epoch = conn_.translations().epoch(conn_);
            if (statementRuns)
                *statementRuns = StatementRuns{epoch, generation};
        }
        kept_ = KeptFrom{epoch, generation, conn_.currentSchema()};
        KeptTranslations& k = *parser_.kept;
        std::lock_guard<std::mutex> lock(k.m);
        for (auto it = k.made.begin(); it != k.made.end(); ++it)
            if (it->epoch == kept_->epoch && it->schema == kept_->schema) {
                translations_ = std::move(it->translations);
                valuesByRange_ = std::move(it->values);
                conditionsByRange_ = std::move(it->conditions);
                k.made.erase(it);
                return;
            }
    }
    void giveTranslations()
    {
        // DDL of the session while it ran (EXECUTE IMMEDIATE) ends what it translated
        if (!kept_ || translations_.empty() || conn_.catalogGeneration() != kept_->generation
            || conn_.currentSchema() != kept_->schema)
            return;
        KeptTranslations& k = *parser_.kept;
        {
            std::lock_guard<std::mutex> lock(k.m);
            for (const KeptTranslations::Made& m : k.made)
                if (m.epoch == kept_->epoch && m.schema == kept_->schema)
                    return;
            if (k.made.size() >= 8)
                k.made.erase(k.made.begin());
            k.made.push_back(KeptTranslations::Made{kept_->epoch, conn_.db(), kept_->schema, std::move(translations_),
                                                    std::move(valuesByRange_), std::move(conditionsByRange_)});
            if (k.listed)
                return;
            k.listed = true;
        }
        listKept(parser_.kept);
    }

    void bindAll(const Translation& tr, sqlite3_stmt* st)
    {
        const int n = sqlite3_bind_parameter_count(st);
        for (int k = 1; k <= n; ++k) {
            const char* pname = sqlite3_bind_parameter_name(st, k);
            if (!pname)
                continue; // a number the translation left out (an INTO target)
            std::string name;
            if (pname && pname[0] == '?') {
                size_t i = static_cast<size_t>(std::atoi(pname + 1));
                if (i >= 1 && i <= tr.bindNames.size())
                    name = tr.bindNames[i - 1];
            }
            if (name.rfind(kVarPrefix, 0) == 0) {
                std::string what = name.substr(3);
                Val v;
                if (what == "rowcount")
                    v = rowCount_;
                else if (what == "found" || what == "notfound")
                    v = rowCount_.isNull() ? Val() : intVal(conn_.db(), (rowCount_.int64() > 0) == (what == "found"));
                else if (what == "isopen")
                    v = intVal(conn_.db(), 0);
                else if (what == "sqlcode")
                    v = intVal(conn_.db(), sqlCode());
                else if (what == "sqlerrm")
                    v = textVal(conn_.db(), sqlErrm());
                else if (what[0] == 't')
                    v = temps_[std::atoi(what.c_str() + 1)];
                else
                    v = slots_[static_cast<size_t>(std::atoi(what.c_str()))];
                v.bindTo(st, k);
            } else {
                host_.bindIn(st, k, name);
            }
        }
    }

    void prepare(const Translation& tr, Cursor& c) { prepareTranslated(conn_, tr, c); }
    bool step(Cursor& c, SqlVerb verb) { return stepChecked(conn_, c, verb); }

    // Runs "SELECT <text> FROM dual" and gives the value.
    Val evalText(const std::string& expr, int tok) { return evalTranslated(translated("SELECT " + expr + " FROM dual", tok), tok); }
    Val evalTranslated(Translated& made, int tok)
    {
        // a function the expression calls is called by PL/SQL, not by a query: it may change rows
        struct Evaluating {
            Runner* was;
            explicit Evaluating(Runner* r) : was(evaluating()) { evaluating() = r; }
            ~Evaluating() { evaluating() = was; }
        } scope(this);
        const Translation& tr = made.tr;
        // the statement of an expression a loop or a unit runs again is compiled once
        Pooled c(conn_, tr, keepsAcrossRuns ? &made : nullptr);
        if (!c.st) {
            try {
                prepare(tr, c.own);
            } catch (const OraException& e) {
                if (e.error().code == 904)
                    undeclared(e.error().message, tok);
                throw;
            }
            c.st = &c.own;
        }
        bindAll(tr, c.st->get());
        if (!step(*c.st, SqlVerb::Other))
            return Val();
        return Val::column(sqlite3_column_value(c.st->get(), 0));
    }

    // A compiled statement of the session taken for one run and given back: the one kept with
    // its translation (`kept`, when it is not in use), else one from the session's pool.
    struct Pooled {
        Pooled(Connection& conn, const Translation& tr, Translated* kept = nullptr) : conn_(conn)
        {
            if (!tr.prelude.empty())
                return; // its prelude must run each time
            if (kept && !kept->inUse) {
                kept_ = kept;
                kept->inUse = true;
                if (kept->compiled)
                    st = &kept->compiled;
                return;
            }
            key_ = {conn.db(), tr.sql};
            own = statementPool().take(key_);
            if (own)
                st = &own;
        }
        ~Pooled()
        {
            if (kept_) {
                kept_->inUse = false;
                if (own)
                    kept_->compiled = std::move(own);
                if (kept_->compiled) {
                    sqlite3_reset(kept_->compiled.get());
                    sqlite3_clear_bindings(kept_->compiled.get());
                }
                return;
            }
            if (!own || !key_.first)
                return;
            sqlite3_reset(own.get());
            sqlite3_clear_bindings(own.get());
            statementPool().give(key_, std::move(own));
        }
        Pooled(const Pooled&) = delete;
        Pooled& operator=(const Pooled&) = delete;
        Connection& conn_;
        std::pair<sqlite3*, std::string> key_{nullptr, std::string()};
        Translated* kept_ = nullptr;
        SqliteStatement own;
        SqliteStatement* st = nullptr;
    };

    [[noreturn]] void undeclared(const std::string& msg, int tok)
    {
        // ORA-00904 in a pure expression: the name is no variable of the block.
        std::string name = msg;
        auto q = name.find('"');
        if (q != std::string::npos) {
            auto q2 = name.find('"', q + 1);
            name = name.substr(q + 1, q2 == std::string::npos ? std::string::npos : q2 - q - 1);
            if (auto dot = name.rfind('.'); dot != std::string::npos)
                name = name.substr(dot + 1);
        }
        parser_.compileError(tok, "PLS-00201: identifier '" + name + "' must be declared");
    }

    Val eval(const Range& r) override
    {
        if (const NativeExpr* e = native(r); e && !nativeIsCondition(*e)) {
            NativeValue v;
            if (evalNative(*e, slots_, v))
                return v.null ? Val() : intVal(conn_.db(), v.i);
        }
        return evalTranslated(rangeTranslated(r, false), r.b);
    }
    Val toChar(const Val& v) override { return convert("TO_CHAR", v); }

    // true, false, or NULL (as false with `isNull`).
    bool cond(Range r, bool* isNull = nullptr)
    {
        if (const NativeExpr* e = native(r); e && nativeIsCondition(*e)) {
            NativeValue v;
            if (evalNative(*e, slots_, v)) {
                if (isNull)
                    *isNull = v.null;
                return !v.null && v.i != 0;
            }
        }
        Val v = evalTranslated(rangeTranslated(r, true), r.b);
        if (isNull)
            *isNull = v.isNull();
        return !v.isNull() && v.int64() != 0;
    }
    bool condText(const std::string& c, int tok, bool* isNull = nullptr)
    {
        Val v = evalText("CASE WHEN (" + c + ") THEN 1 WHEN NOT (" + c + ") THEN 0 END", tok);
        if (isNull)
            *isNull = v.isNull();
        return !v.isNull() && v.int64() != 0;
    }

    Val condValue(Range r)
    {
        bool isNull = false;
        bool b = cond(r, &isNull);
        return isNull ? Val() : intVal(conn_.db(), b ? 1 : 0);
    }

    // Converts through a translated function (TO_NUMBER, TO_CHAR, TO_DATE).
    Val convert(const char* fn, const Val& v)
    {
        Translated& made = translated(std::string("SELECT ") + fn + "(:\"qz#x\") FROM dual", 0);
        const Translation& tr = made.tr;
        // compiled once per session, as the statements of expressions are
        Pooled c(conn_, tr, keepsAcrossRuns ? &made : nullptr);
        if (!c.st) {
            prepare(tr, c.own);
            c.st = &c.own;
        }
        if (sqlite3_bind_parameter_count(c.st->get()) >= 1)
            sqlite3_bind_value(c.st->get(), 1, v.get());
        if (!step(*c.st, SqlVerb::Other))
            return Val();
        return Val::column(sqlite3_column_value(c.st->get(), 0));
    }

    [[noreturn]] static void valueError(const char* detail)
    {
        raise(6502, std::string("PL/SQL: numeric or value error: ") + detail);
    }

    Val coerce(Val v, const VarType& t) override
    {
        if (v.isNull())
            return v;
        switch (t.kind) {
        case TypeKind::Any:
        case TypeKind::Lob:
        case TypeKind::Boolean:
            return v;
        case TypeKind::Number:
        case TypeKind::Integer: {
            if (v.type() == SQLITE_TEXT) {
                try {
                    v = convert("TO_NUMBER", v);
                } catch (const OraException& e) {
                    if (e.error().code == 1722)
                        valueError("character to number conversion error");
                    throw;
                }
            } else if (v.type() == SQLITE_BLOB) {
                valueError("character to number conversion error");
            }
            if (t.kind == TypeKind::Integer && !v.isNull()) {
                double d = v.real();
                if (std::fabs(d) > 2147483647.0)
                    raise(1426, oraMessage(1426));
                v = intVal(conn_.db(), static_cast<int64_t>(std::llround(d)));
            }
            return v;
        }
        case TypeKind::Text:
        case TypeKind::Char: {
            if (v.type() != SQLITE_TEXT)
                v = v.type() == SQLITE_BLOB ? textVal(conn_.db(), v.bytes()) : convert("TO_CHAR", v);
            std::string s = v.text();
            if (t.length && s.size() > t.length)
                valueError("character string buffer too small");
            if (t.kind == TypeKind::Char && s.size() < t.length)
                return textVal(conn_.db(), s + std::string(t.length - s.size(), ' '));
            return v;
        }
        case TypeKind::Date: {
            if (v.type() != SQLITE_TEXT)
                valueError("date expected");
            DateTime dt;
            if (parseDateTime(v.text(), dt))
                return textVal(conn_.db(), formatDate(dt));
            return convert("TO_DATE", v);
        }
        }
        return v;
    }

    void assign(const Target& tg, Val v) override
    {
        if (tg.bind) {
            host_.assignOutValue(tg.name, v);
            return;
        }
        if (!tg.index.empty()) {
            const Composite& c = compOf(tg.slot);
            const bool record = c.element.record();
            const VarType& ft = record ? c.element.comp->fields[static_cast<size_t>(tg.field)].type : c.element;
            v = coerce(std::move(v), ft);
            if (v.isNull() && (record ? c.element.comp->fields[static_cast<size_t>(tg.field)].notNull : c.elementNotNull))
                valueError("NULL value assigned to a variable declared NOT NULL");
            element(tg.slot, tg.index, true)[static_cast<size_t>(std::max(tg.field, 0))] = std::move(v);
            return;
        }
        const Decl* d = parser_.slotDecls[static_cast<size_t>(tg.slot)];
        v = coerce(std::move(v), d->type);
        if (v.isNull() && d->notNull)
            valueError("NULL value assigned to a variable declared NOT NULL");
        slots_[static_cast<size_t>(tg.slot)] = std::move(v);
    }

    // SELECT ... INTO, DML and transaction control inside the block.
    // RETURNING exprs INTO targets at the end of a DML statement: the three
    // parts, or false when the statement has none.
    bool splitReturning(Range r, Range& dml, Range& exprs, std::vector<Target>& targets, bool& bulk)
    {
        int depth = 0, ret = -1, into = -1;
        bulk = false;
        for (int i = r.b; i < r.e; ++i) {
            const Token& k = t_[static_cast<size_t>(i)];
            if (k.kind == Tok::Op && k.upper == "(")
                ++depth;
            else if (k.kind == Tok::Op && k.upper == ")")
                --depth;
            else if (depth == 0 && k.kind == Tok::Word && (k.upper == "RETURNING" || k.upper == "RETURN") && ret < 0)
                ret = i;
            else if (depth == 0 && k.kind == Tok::Word && k.upper == "INTO" && ret >= 0)
                into = i;
        }
        if (ret < 0 || into < 0)
            return false;
        dml = Range{r.b, ret};
        exprs = Range{ret + 1, into};
        // RETURNING ... BULK COLLECT INTO collections: every changed row
        if (into - 2 > ret && t_[static_cast<size_t>(into - 2)].upper == "BULK"
            && t_[static_cast<size_t>(into - 1)].upper == "COLLECT") {
            bulk = true;
            exprs = Range{ret + 1, into - 2};
        }
        for (int i = into + 1; i < r.e; i += 2) {
            const Token& k = t_[static_cast<size_t>(i)];
            if (k.kind == Tok::Bind)
                targets.push_back(bindTarget(k.value));
            else if (auto it = resolved.find(i); it != resolved.end())
                targets.push_back(slotTarget(it->second));
            else
                parser_.compileError(i, "PLS-00201: identifier '" + k.text + "' must be declared");
            if (i + 1 < r.e && !(t_[static_cast<size_t>(i + 1)].kind == Tok::Op && t_[static_cast<size_t>(i + 1)].upper == ","))
                parser_.compileError(i + 1, "PLS-00103: Encountered the symbol \"" + t_[static_cast<size_t>(i + 1)].text + "\"");
        }
        if (exprs.empty() || targets.empty())
            parser_.compileError(into, "PLS-00103: Encountered the symbol \"INTO\"");
        return true;
    }

    // The SQLite text of a RETURNING list: its expressions translated as a select list.
    std::string returningList(Range exprs, size_t targets, int tok)
    {
        // RETURNING SUM(x) INTO v sums the changed rows: SQLite's RETURNING gives rows only
        for (int i = exprs.b; i + 1 < exprs.e; ++i) {
            const Token& k = t_[static_cast<size_t>(i)];
            const Token& next = t_[static_cast<size_t>(i + 1)];
            if (k.kind == Tok::Word && next.kind == Tok::Op && next.upper == "("
                && (k.upper == "SUM" || k.upper == "COUNT" || k.upper == "MIN" || k.upper == "MAX" || k.upper == "AVG"
                    || k.upper == "LISTAGG" || k.upper == "STDDEV" || k.upper == "VARIANCE" || k.upper == "MEDIAN"))
                raise(3001, "unimplemented feature (aggregate functions in RETURNING)");
        }
        Translation tr = translate("SELECT " + sqlText(exprs) + " FROM dual", tok);
        if (!tr.bindNames.empty() || !tr.prelude.empty() || tr.selectTypes.size() != targets)
            parser_.compileError(tok, tr.selectTypes.size() != targets ? "PL/SQL: ORA-00947: not enough values"
                                                                      : "PLS-00103: unsupported RETURNING list");
        std::string up = upperAscii(tr.sql);
        size_t from = up.rfind(" FROM ");
        if (up.rfind("SELECT ", 0) != 0 || from == std::string::npos)
            parser_.unsupported(tok, "RETURNING list");
        return tr.sql.substr(7, from - 7);
    }

    void runSql(Stmt& s)
    {
        Range dml, exprs;
        std::vector<Target> returning;
        bool bulkReturning = false;
        bool hasReturning = splitReturning(s.expr, dml, exprs, returning, bulkReturning);
        Translation tr = translate(sqlText(hasReturning ? dml : s.expr), s.tok);
        using SK = StmtKind;
        if (hasReturning) {
            if (tr.kind != SK::Insert && tr.kind != SK::Update && tr.kind != SK::Delete)
                parser_.compileError(exprs.b, "PLS-00103: Encountered the symbol \"RETURNING\"");
            // a change of TABLE(subquery) changes its master row, whose values are not the element's
            if (tr.collectionDml)
                raise(3001, "unimplemented feature (RETURNING of a change to TABLE of a subquery inside PL/SQL)");
            // the rowid last, for the locators that write the row they came from
            tr.sql += " RETURNING " + returningList(exprs, returning.size(), exprs.b) + ", rowid";
        }
        switch (tr.kind) {
        case SK::Commit:
            conn_.commit();
            return;
        case SK::Rollback:
            if (tr.savepointName.empty())
                conn_.rollback();
            else
                conn_.rollbackTo(tr.savepointName);
            return;
        case SK::Savepoint:
            conn_.savepoint(tr.savepointName);
            return;
        case SK::Select: {
            if (tr.intoTargets.empty())
                parser_.compileError(s.tok, "PLS-00428: an INTO clause is expected in this SELECT statement");
            std::vector<Target> named;
            for (const std::string& n : tr.intoTargets)
                named.push_back(intoTarget(n, s.tok));
            const std::vector<Target> targets = expand(named);
            bool bulk = false;
            for (const Target& tg : targets)
                bulk |= !tg.bind && decl(tg.slot).type.collection();
            const bool rowsToHost = targets.size() == 1 && targets[0].bind && host_.takesRows(targets[0].name);
            auto collect = [&](const std::vector<std::vector<Val>>& rows) {
                if (!rowsToHost)
                    return fillCollections(targets, rows, s.tok);
                for (size_t r = 0; r < rows.size(); ++r)
                    for (size_t k = 0; k < rows[r].size(); ++k)
                        host_.assignRowValue(targets[0].name, r, k, rows[r][k].get());
            };
            bulk |= rowsToHost;
            // compiled once for the place, as a DML statement is
            Pooled p(conn_, tr);
            if (!p.st) {
                prepare(tr, p.own);
                p.st = &p.own;
            }
            Cursor& c = *p.st;
            const size_t locked = tr.forUpdate.rowidColumns;
            for (;;) {
                sqlite3_reset(c.get());
                bindAll(tr, c.get());
                if (!step(c, SqlVerb::Other)) {
                    rowCount_ = intVal(conn_.db(), 0);
                    if (bulk) {
                        collect({});
                        return;
                    }
                    raise(1403, oraMessage(1403));
                }
                if (!tr.forUpdate.active || lockSelected(tr, c))
                    break;
            }
            const int ncols = sqlite3_column_count(c.get()) - static_cast<int>(locked);
            if (bulk) {
                std::vector<std::vector<Val>> rows;
                for (bool more = true; more; more = step(c, SqlVerb::Other)) {
                    rows.emplace_back();
                    for (int i = 0; i < ncols; ++i)
                        rows.back().push_back(Val::column(sqlite3_column_value(c.get(), i)));
                }
                collect(rows);
                rowCount_ = intVal(conn_.db(), static_cast<int64_t>(rows.size()));
                return;
            }
            if (static_cast<size_t>(ncols) != targets.size())
                parser_.compileError(s.tok, ncols > static_cast<int>(targets.size())
                                                ? "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list"
                                                : "PL/SQL: ORA-00947: not enough values");
            std::vector<Val> row;
            for (int i = 0; i < ncols; ++i)
                row.push_back(Val::column(sqlite3_column_value(c.get(), i)));
            if (step(c, SqlVerb::Other)) {
                rowCount_ = intVal(conn_.db(), 2);
                raise(1422, oraMessage(1422));
            }
            rowCount_ = intVal(conn_.db(), 1);
            for (size_t i = 0; i < row.size(); ++i)
                assign(targets[i], row[i]);
            return;
        }
        case SK::Insert:
        case SK::Update:
        case SK::Delete:
        case SK::Merge: {
            if (refuseDml)
                raise(14551, "cannot perform a DML operation inside a query");
            SqlVerb verb = tr.kind == SK::Insert ? SqlVerb::Insert : tr.kind == SK::Update ? SqlVerb::Update
                                                  : tr.kind == SK::Delete                ? SqlVerb::Delete
                                                                                         : SqlVerb::Other;
            ensureUnit();
            std::vector<std::vector<Val>> rows;
            long long changed = 0;
            // an INSERT of literals runs the statement of its shape, compiled once for all rows
            Translation shaped;
            if (!hasReturning)
                shaped.sql = tr.shapeSql;
            conn_.runChanging([&] {
                rows.clear();
                if (!shaped.sql.empty()) {
                    Pooled p(conn_, shaped);
                    if (!p.st) {
                        prepare(shaped, p.own);
                        p.st = &p.own;
                    }
                    bindShapeValues(p.st->get(), tr);
                    while (step(*p.st, verb)) {
                    }
                    changed = tr.countedRows.empty() || tr.countedRows[0] ? sqlite3_changes(conn_.db()) : 0;
                    return;
                }
                // the statement of a place a loop runs again is compiled once (SQLite compiles
                // it again itself when the schema changed)
                Pooled p(conn_, tr);
                if (!p.st) {
                    prepare(tr, p.own);
                    p.st = &p.own;
                }
                Cursor& c = *p.st;
                bindAll(tr, c.get());
                try {
                    while (step(c, verb)) {
                        rows.emplace_back();
                        for (size_t i = 0; i <= returning.size() && hasReturning; ++i)
                            rows.back().push_back(Val::column(sqlite3_column_value(c.get(), static_cast<int>(i))));
                    }
                } catch (const OraException& e) {
                    sqlite3_reset(c.get());
                    if (!updateKeysAtStatementEnd(conn_, c.get(), tr, e.error(), conn_.currentSchema()))
                        throw;
                }
                changed = tr.countedRows.empty() || tr.countedRows[0] ? sqlite3_changes(conn_.db()) : 0;
                // INSERT ALL and MERGE: the further statements, as the client runs them
                for (size_t k = 0; k < tr.followUps.size(); ++k) {
                    conn_.checkBreak();
                    Cursor f;
                    Translation one;
                    one.sql = tr.followUps[k];
                    one.bindNames = tr.bindNames;
                    prepare(one, f);
                    bindAll(tr, f.get());
                    while (step(f, verb)) {
                    }
                    if (k + 1 >= tr.countedRows.size() || tr.countedRows[k + 1])
                        changed += sqlite3_changes(conn_.db());
                }
            });
            rowCount_ = intVal(conn_.db(), changed);
            lastRowCount = static_cast<unsigned>(changed);
            if (hasReturning && bulkReturning) {
                for (std::vector<Val>& row : rows)
                    row.pop_back(); // the rowid
                fillCollections(returning, rows, s.tok);
            } else if (hasReturning) {
                deliverReturning(returning, rows);
                if (rows.size() == 1 && tr.kind != SK::Delete)
                    linkReturnedLobs(dml, exprs, returning, rows[0]);
            }
            return;
        }
        case SK::Lock:
        case SK::SetTransaction:
            return;
        default:
            parser_.unsupported(s.tok, "SQL statement");
        }
    }

    // Rows of RETURNING into the targets: one row into scalars, each row into
    // an element of a client's array bind.
    void deliverReturning(const std::vector<Target>& targets, std::vector<std::vector<Val>>& rows)
    {
        for (size_t i = 0; i < targets.size(); ++i) {
            const Target& tg = targets[i];
            unsigned cap = tg.bind ? host_.elementCapacity(tg.name) : 0;
            if (cap > 0) {
                if (rows.size() > cap)
                    raise(24381, "error(s) in array DML");
                for (size_t r = 0; r < rows.size(); ++r)
                    host_.assignOutElement(tg.name, static_cast<unsigned>(r), rows[r][i].get());
                host_.setElementCount(tg.name, static_cast<unsigned>(rows.size()));
                continue;
            }
            if (rows.size() > 1)
                raise(1422, oraMessage(1422));
            assign(tg, rows.empty() ? Val() : rows[0][i]);
        }
    }

    // The binds RETURNING gave a plain column of the one row an INSERT or UPDATE wrote: the
    // host learns the row, so that a LOB locator there writes it.
    void linkReturnedLobs(Range dml, Range exprs, const std::vector<Target>& targets, const std::vector<Val>& row)
    {
        auto tok = [&](int i) -> const Token* { return i < dml.e ? &t_[static_cast<size_t>(i)] : nullptr; };
        int i = dml.b + 1;
        if (const Token* k = tok(i); k && k->kind == Tok::Word && (k->upper == "INTO" || k->upper == "FROM"))
            ++i;
        const Token* name = tok(i);
        if (!name || (name->kind != Tok::Word && name->kind != Tok::QuotedIdent))
            return;
        std::string table = name->text;
        if (const Token* dot = tok(i + 1); dot && dot->kind == Tok::Op && dot->upper == ".")
            if (const Token* second = tok(i + 2); second && (second->kind == Tok::Word || second->kind == Tok::QuotedIdent))
                table += "." + second->text;
        const std::string rowid = row.back().isNull() ? std::string() : rowidText(sqlite3_value_int64(row.back().get()));
        // the expressions, split at the commas outside parentheses: a column alone, or alias.column
        std::vector<std::vector<const Token*>> items(1);
        int depth = 0;
        for (int k = exprs.b; k < exprs.e; ++k) {
            const Token& t = t_[static_cast<size_t>(k)];
            if (t.kind == Tok::Op && t.upper == "(")
                ++depth;
            else if (t.kind == Tok::Op && t.upper == ")")
                --depth;
            if (depth == 0 && t.kind == Tok::Op && t.upper == ",")
                items.emplace_back();
            else
                items.back().push_back(&t);
        }
        for (size_t k = 0; k < targets.size() && k < items.size(); ++k) {
            const auto& e = items[k];
            const Token* column = e.size() == 1 ? e[0] : e.size() == 3 && e[1]->upper == "." ? e[2] : nullptr;
            if (targets[k].bind && column && (column->kind == Tok::Word || column->kind == Tok::QuotedIdent)
                && !rowid.empty())
                host_.returnedLob(targets[k].name, table, column->text, rowid);
        }
    }

    // SELECT ... INTO ... FOR UPDATE: locks the rows of the query's row (whose last columns hold
    // their rowids), and of its further rows; false when it waited for a lock another session
    // held, and the query must run again. The cursor stays on its first row.
    bool lockSelected(const Translation& tr, Cursor& c)
    {
        using W = Connection::LockWait;
        const size_t n = tr.forUpdate.rowidColumns;
        const auto tables = conn_.rowidTables(c.get(), n);
        const int ncols = sqlite3_column_count(c.get());
        std::vector<RowKey> keys;
        for (size_t k = 0; k < n; ++k) {
            const int col = ncols - static_cast<int>(n) + static_cast<int>(k);
            if (sqlite3_column_type(c.get(), col) == SQLITE_INTEGER)
                keys.push_back({tables[k].first, tables[k].second, sqlite3_column_int64(c.get(), col)});
        }
        const W wait = tr.forUpdate.nowait ? W::NoWait : tr.forUpdate.wait < 0 ? W::Wait : W::Seconds;
        return conn_.lockRows(keys, wait, tr.forUpdate.wait);
    }

    // The block's unit begins at its first change (or at once, when the session has changes
    // the block must read).
    void ensureUnit()
    {
        if (parent_)
            return parent_->ensureUnit(); // a called unit's changes are its caller's
        if (!unit_)
            unit_.emplace(conn_);
    }
    std::optional<Connection::Unit> unit_;

    Target intoTarget(const std::string& name, int tok)
    {
        Target tg;
        std::string prefix = std::string(":") + kVarPrefix;
        if (name.rfind(prefix, 0) == 0) {
            tg.slot = std::atoi(name.c_str() + prefix.size());
            const Decl* d = parser_.slotDecls[static_cast<size_t>(tg.slot)];
            if (d && d->constant)
                parser_.compileError(tok, "PLS-00403: expression '" + d->name + "' cannot be used as an INTO-target of a SELECT/FETCH statement");
            return tg;
        }
        if (!name.empty() && name[0] == ':') {
            tg.bind = true;
            tg.name = name.substr(1);
            return tg;
        }
        parser_.compileError(tok, "PLS-00201: identifier '" + name + "' must be declared");
    }

    // ---- SQLCODE and SQLERRM ----

    // The text a RAISE of an exception numbered `code` carries: the server's message for it, with
    // its arguments left empty, and nothing for the application's own numbers.
    static std::string raisedMessage(int code)
    {
        const std::string text = errorMessageText(code);
        return text.substr(text.find(": ") + 2);
    }

    int sqlCode() const
    {
        if (handling_.empty())
            return 0;
        const PlError& e = handling_.back();
        if (e.userId >= 0 && e.code == 0)
            return 1;
        return e.code == 1403 ? 100 : -e.code;
    }

    std::string sqlErrm() const
    {
        if (handling_.empty())
            return "ORA-0000: normal, successful completion";
        const PlError& e = handling_.back();
        if (e.userId >= 0 && e.code == 0)
            return "User-Defined Exception";
        // the frames the error gathered on its way out of the units are the client's stack, not
        // part of the message; lines another error stacked under it (ORA-04088) stay
        std::string message = e.message;
        for (size_t nl = message.rfind('\n'); nl != std::string::npos && message.compare(nl + 1, 11, "ORA-06512: ") == 0;
             nl = message.rfind('\n'))
            message.erase(nl);
        return OraError{e.code, message, -1, false}.text();
    }

    // ---- statements ----

    FlowState runBlock(Block& b)
    {
        for (Decl& d : b.decls) {
            if (d.exception)
                continue;
            if (d.cursor) {
                cursors_.erase(d.slot); // each run of the block has its cursors closed
                continue;
            }
            if (d.type.record())
                continue; // its fields are variables of their own
            if (d.type.collection()) {
                Coll& c = colls_[d.slot];
                c = Coll{};
                c.init = d.type.comp->coll == CollKind::Assoc;
                if (!d.init.empty())
                    assignCollection(d.slot, d.init);
                continue;
            }
            slots_[static_cast<size_t>(d.slot)] = Val();
            if (!d.init.empty()) {
                Val v = d.type.kind == TypeKind::Boolean ? condValue(d.init) : eval(d.init);
                Target tg;
                tg.slot = d.slot;
                assign(tg, std::move(v));
            }
        }
        try {
            return runList(b.body);
        } catch (PlError& e) {
            return handle(b, e);
        } catch (const OraException& ex) {
            if (ex.error().code == 1013 || b.handlers.empty())
                throw;
            PlError e{ex.error().code, ex.error().message, -1};
            return handle(b, e);
        }
    }

    FlowState handle(Block& b, PlError& e)
    {
        for (Handler& h : b.handlers) {
            bool match = h.others;
            for (int id : h.userIds)
                match |= e.userId == id || (e.userId < 0 && parser_.userCodes.count(id) && parser_.userCodes.at(id) == e.code);
            for (int code : h.codes)
                match |= e.code == code;
            if (!match)
                continue;
            handling_.push_back(e);
            struct Pop {
                std::vector<PlError>& v;
                ~Pop() { v.pop_back(); }
            } pop{handling_};
            return runList(h.body);
        }
        throw e;
    }

    FlowState runList(StmtList& list)
    {
        for (auto& s : list) {
            FlowState f = run(*s);
            if (f.flow != Flow::Normal)
                return f;
        }
        return {};
    }

    // Whether a loop labelled `label` ends (or continues) for this flow.
    static bool mine(const FlowState& f, const std::string& label) { return f.label.empty() || f.label == label; }

    FlowState runLoopBody(Stmt& s, bool& stop)
    {
        conn_.checkBreak();
        FlowState f = runList(s.body);
        stop = false;
        if (f.flow == Flow::Return) {
            stop = true;
            return f;
        }
        if (f.flow == Flow::Exit) {
            stop = true;
            if (mine(f, s.label))
                return {};
            return f;
        }
        if (f.flow == Flow::Continue && !mine(f, s.label)) {
            stop = true;
            return f;
        }
        return {};
    }

    FlowState run(Stmt& s)
    {
        lastStmtTok_ = s.tok;
        switch (s.kind) {
        case K::Null: return {};
        case K::Assign: {
            if (!s.target.bind) {
                const VarType& type = decl(s.target.slot).type;
                if (s.target.index.empty() && type.record()) {
                    assignRecord(parser_.slotDecls[static_cast<size_t>(s.target.slot)]->fieldSlots, s.expr);
                    return {};
                }
                if (s.target.index.empty() && type.collection()) {
                    assignCollection(s.target.slot, s.expr);
                    return {};
                }
                if (!s.target.index.empty() && type.comp->element.record() && s.target.field < 0) {
                    std::vector<Val> values = recordValues(s.expr, type.comp->element.comp->fields.size());
                    for (size_t k = 0; k < values.size(); ++k) {
                        Target tg = s.target;
                        tg.field = static_cast<int>(k);
                        assign(tg, values[k]);
                    }
                    return {};
                }
                // an integer the block computes itself is what a NUMBER variable holds as it
                // is: none of an assignment's conversions apply (a loop's sum, its counter)
                const size_t slot = static_cast<size_t>(s.target.slot);
                if (s.target.index.empty() && (type.kind == TypeKind::Number || type.kind == TypeKind::Any) &&
                    !type.comp && !type.object && !parser_.slotBoolean[slot]) {
                    if (const NativeExpr* e = native(s.expr); e && !nativeIsCondition(*e)) {
                        NativeValue v;
                        if (evalNative(*e, slots_, v)) {
                            if (v.null && parser_.slotDecls[slot]->notNull)
                                valueError("NULL value assigned to a variable declared NOT NULL");
                            slots_[slot] = v.null ? Val() : intVal(conn_.db(), v.i);
                            return {};
                        }
                    }
                }
            }
            bool boolean = !s.target.bind && s.target.index.empty() && parser_.slotBoolean[static_cast<size_t>(s.target.slot)];
            assign(s.target, boolean ? condValue(s.expr) : eval(s.expr));
            return {};
        }
        case K::If:
            for (size_t i = 0; i < s.conds.size(); ++i)
                if (cond(s.conds[i]))
                    return runList(s.branches[i]);
            if (s.branches.size() > s.conds.size())
                return runList(s.branches.back());
            return {};
        case K::Loop:
            for (;;) {
                bool stop = false;
                FlowState f = runLoopBody(s, stop);
                if (stop)
                    return f;
            }
        case K::While:
            while (cond(s.expr)) {
                bool stop = false;
                FlowState f = runLoopBody(s, stop);
                if (stop)
                    return f;
            }
            return {};
        case K::For: {
            Val lo = coerce(eval(s.lo), scalarType(TypeKind::Integer));
            Val hi = coerce(eval(s.hi), scalarType(TypeKind::Integer));
            if (lo.isNull() || hi.isNull())
                raise(6502, oraMessage(6502));
            int64_t a = lo.int64(), b = hi.int64();
            for (int64_t i = s.reverse ? b : a; s.reverse ? i >= a : i <= b; i += s.reverse ? -1 : 1) {
                slots_[static_cast<size_t>(s.slot)] = intVal(conn_.db(), i);
                bool stop = false;
                FlowState f = runLoopBody(s, stop);
                if (stop)
                    return f;
            }
            return {};
        }
        case K::Exit:
        case K::Continue:
            if (!s.expr.empty() && !cond(s.expr))
                return {};
            return {s.kind == K::Exit ? Flow::Exit : Flow::Continue, s.label};
        case K::Nested: return runBlock(*s.block);
        case K::Raise: {
            PlError e;
            e.userId = s.userId;
            if (s.userId >= 0) {
                auto it = parser_.userCodes.find(s.userId);
                e.code = it == parser_.userCodes.end() ? 0 : it->second;
                e.message = it == parser_.userCodes.end() ? "User-Defined Exception" : raisedMessage(e.code);
            } else {
                e.code = s.code;
                e.message = raisedMessage(s.code);
            }
            throw e;
        }
        case K::Reraise:
            if (handling_.empty())
                parser_.compileError(s.tok, "PLS-00367: a RAISE statement with no exception name must be inside an exception handler");
            throw PlError(handling_.back());
        case K::Return:
            if (!s.expr.empty()) {
                const StoredUnitReturn r = returnType();
                if (!(toSql && callDepth_ == 0 && returnsNative(s.expr, *r.type)))
                    returned = r.boolean ? condValue(s.expr) : coerce(eval(s.expr), *r.type);
                hasReturned = true; // not when its expression raised: a handler may end without RETURN
            }
            return {Flow::Return, {}}; // to the end of the unit, through the loops and blocks around
        case K::UnitCall: callUnit(s); return {};
        case K::Sql: runSql(s); return {};
        case K::Call:
            if (s.package == "VORN" && vorn::changes(s.routine)) {
                // the package's changes are one statement, which a row lock may make wait
                ensureUnit();
                conn_.runChanging([&] { callPackage(*this, s); });
            } else {
                callPackage(*this, s);
            }
            return {};
        case K::Open: host_.openCursor(s.target.name, s.args.empty() ? literalText(s.expr) : dynamicQuery(s)); return {};
        case K::Case: {
            if (s.slot >= 0)
                slots_[static_cast<size_t>(s.slot)] = eval(s.expr);
            for (size_t i = 0; i < s.conds.size(); ++i) {
                const bool hit = s.slot >= 0 ? condText(varBind(s.slot) + " = (" + sqlText(s.conds[i]) + ")", s.conds[i].b)
                                             : cond(s.conds[i]);
                if (hit)
                    return runList(s.branches[i]);
            }
            if (s.branches.size() > s.conds.size())
                return runList(s.branches.back());
            raise(6592, oraMessage(6592));
        }
        case K::OpenCursor: openCursor(s.cursor, s); return {};
        case K::Close: {
            openState(s.cursor);
            cursors_.erase(s.cursor);
            return {};
        }
        case K::Fetch: fetch(s); return {};
        case K::CursorFor: {
            openCursor(s.cursor, s, readsNothingChanged(s.body));
            struct Closer {
                std::map<int, CursorState>& m;
                int id;
                ~Closer() { m.erase(id); }
            } closer{cursors_, s.cursor};
            const std::vector<int>& fields = parser_.slotDecls[static_cast<size_t>(s.slot)]->fieldSlots;
            for (;;) {
                CursorState& st = cursors_[s.cursor];
                if (st.live) {
                    if (st.next * st.width >= st.ahead.size() && !readAhead(st))
                        break;
                    Val* row = st.ahead.data() + st.next++ * st.width;
                    for (size_t k = 0; k < fields.size() && k < st.width; ++k) {
                        const VarType& type = decl(fields[k]).type;
                        // an integer is a NUMBER field's value as it is
                        const bool asIs = type.kind == TypeKind::Number && !type.comp && row[k].type() == SQLITE_INTEGER;
                        slots_[static_cast<size_t>(fields[k])] = asIs ? std::move(row[k]) : coerce(std::move(row[k]), type);
                    }
                } else {
                    if (st.next >= st.rows.size())
                        break;
                    // the loop's own cursor: a row is read once, into the record
                    std::vector<Val> row = std::move(st.rows[st.next++]);
                    for (size_t k = 0; k < fields.size() && k < row.size(); ++k)
                        slots_[static_cast<size_t>(fields[k])] = coerce(std::move(row[k]), decl(fields[k]).type);
                }
                ++st.count;
                st.found = 1;
                bool stop = false;
                FlowState f = runLoopBody(s, stop);
                if (stop)
                    return f;
            }
            return {};
        }
        case K::Forall: {
            Val lo = coerce(eval(s.lo), scalarType(TypeKind::Integer));
            Val hi = coerce(eval(s.hi), scalarType(TypeKind::Integer));
            if (lo.isNull() || hi.isNull())
                raise(6502, oraMessage(6502));
            int64_t total = 0;
            for (int64_t i = sqlite3_value_int64(lo.get()), b = sqlite3_value_int64(hi.get()); i <= b; ++i) {
                conn_.checkBreak();
                slots_[static_cast<size_t>(s.slot)] = intVal(conn_.db(), i);
                run(*s.body.front());
                total += lastRowCount;
            }
            rowCount_ = intVal(conn_.db(), total);
            lastRowCount = static_cast<unsigned>(total);
            return {};
        }
        case K::CollCall: collectionCall(s); return {};
        }
        return {};
    }

    // ---- calls of stored units ----

    // The integer a native expression gives a function's NUMBER or PLS_INTEGER result, into
    // `returnedInt`; false when the expression is not native or its value is not one.
    bool returnsNative(Range expr, const VarType& type)
    {
        if (type.comp || type.object
            || (type.kind != TypeKind::Number && type.kind != TypeKind::Integer && type.kind != TypeKind::Any))
            return false;
        const NativeExpr* e = native(expr);
        NativeValue v;
        if (!e || nativeIsCondition(*e) || !evalNative(*e, slots_, v) || v.null)
            return false;
        if (type.kind == TypeKind::Integer && (v.i > 2147483647 || v.i < -2147483647))
            return false; // the conversion's error
        returnedInt = v.i;
        returned = Val();
        return true;
    }

    struct StoredUnitReturn {
        const VarType* type;
        bool boolean;
    };
    const VarType* returnType_ = nullptr;
    StoredUnitReturn returnType() const
    {
        static const VarType any;
        const VarType* t = returnType_ ? returnType_ : &any;
        return {t, t->kind == TypeKind::Boolean};
    }

    // A subprogram of this runner's program, run with its parameters' values (given, else
    // their defaults): the values of its parameters after it, then what it returned.
    // A collection reaches a subprogram's collection parameter by its elements, which the
    // value of the argument's expression does not carry: by parameter, those given to it, and
    // those its OUT and IN OUT ones end with.
    struct Coll;
    using CollArgs = std::vector<std::optional<Coll>>;

    std::vector<Val> invoke(int index, const std::vector<std::optional<Val>>& in, const CollArgs* collsIn = nullptr,
                            CollArgs* collsOut = nullptr)
    {
        const Subprogram& sp = parser_.subs[static_cast<size_t>(index)];
        if (!sp.body)
            raise(6508, "PL/SQL: could not find program unit being called");
        conn_.checkBreak();
        if (++callDepth_ > kMaxDepth) {
            --callDepth_;
            raise(6500, "PL/SQL: storage error");
        }
        // its variables as they were: a call of itself keeps them apart
        const auto first = slots_.begin() + sp.firstSlot, last = slots_.begin() + sp.endSlot;
        std::vector<Val> saved(first, last);
        std::vector<std::pair<int, Coll>> savedColls;
        for (const UnitParam& p : sp.params)
            if (decl(p.slot).type.collection())
                savedColls.emplace_back(p.slot, colls_[p.slot]);
        const VarType* wasType = returnType_;
        const bool wasReturned = hasReturned;
        Val wasValue = returned;
        auto restore = [&] {
            std::copy(saved.begin(), saved.end(), slots_.begin() + sp.firstSlot);
            for (auto& [slot, c] : savedColls)
                colls_[slot] = std::move(c);
            returnType_ = wasType;
            hasReturned = wasReturned;
            returned = wasValue;
            --callDepth_;
        };
        std::vector<Val> out;
        try {
            for (size_t k = 0; k < sp.params.size(); ++k) {
                const UnitParam& p = sp.params[k];
                if (decl(p.slot).type.collection())
                    setCollectionParam(p, collsIn && k < collsIn->size() ? (*collsIn)[k] : std::nullopt);
                else if (in[k] && p.in)
                    setParam(p, *in[k]);
                else if (p.in)
                    setDefault(p);
                else
                    slots_[static_cast<size_t>(p.slot)] = Val();
            }
            returnType_ = &sp.returns;
            hasReturned = false;
            returned = Val();
            try {
                runBlock(*sp.body);
            } catch (const ReturnSignal&) {
                // RETURN ends the body; its value is in `returned`, checked below
            }
            if (sp.function && !hasReturned)
                raise(6503, "PL/SQL: Function returned without value");
            for (const UnitParam& p : sp.params)
                out.push_back(slots_[static_cast<size_t>(p.slot)]);
            out.push_back(returned);
            if (collsOut)
                *collsOut = collectionsOut(sp.params);
        } catch (...) {
            restore();
            throw;
        }
        restore();
        return out;
    }
    int callDepth_ = 0;

    struct PackageState;
    using PackageStates = std::map<std::pair<const Connection*, std::string>, PackageState>;
    static PackageStates& packageStates();
    static std::mutex& packageMutex()
    {
        static std::mutex m;
        return m;
    }

public:
    static void forgetSession(const Connection* c)
    {
        std::lock_guard<std::mutex> lock(packageMutex());
        PackageStates& all = packageStates();
        for (auto it = all.begin(); it != all.end();)
            it = it->first.first == c ? all.erase(it) : std::next(it);
    }

private:
    // Runs `work` on a runner of the package with the session's state of it, and keeps the state.
    template <class F>
    auto inPackage(const StoredUnit& pkg, F work)
    {
        if (pkg.bodyErrors) {
            const std::string name = "\"" + pkg.owner + "." + pkg.name + "\"";
            raise(4063, "package body " + name + " has errors\nORA-06508: PL/SQL: could not find program unit being called: " + name);
        }
        PackageState* st = nullptr;
        {
            std::lock_guard<std::mutex> lock(packageMutex());
            st = &packageStates()[{&conn_, pkg.owner + "." + pkg.name}];
        }
        Runner pr(conn_, host_, pkg.prog);
        pr.parent_ = this;
        pr.refuseDml = refuseDml;
        const bool fresh = st->unit != &pkg; // a package compiled again starts anew
        struct Save {
            Runner& r;
            PackageState& s;
            const StoredUnit& u;
            ~Save()
            {
                s.unit = &u;
                s.slots = r.slots_;
                s.colls = r.colls_;
                s.cursors = r.cursors_;
            }
        };
        try {
            if (fresh) {
                st->unit = nullptr;
                FlowState f = pr.runBlock(*pkg.prog.top); // declarations and the initialisation section
                (void)f;
            } else {
                pr.slots_ = st->slots;
                pr.colls_ = st->colls;
                pr.cursors_ = st->cursors;
            }
            Save save{pr, *st, pkg};
            return work(pr);
        } catch (PlError& e) {
            if (e.userId >= 0 && e.code == 0)
                raise(6510, oraMessage(6510) + pr.unitLine(pkg));
            raise(e.code, e.message + pr.unitLine(pkg));
        } catch (const OraException& e) {
            const int code = e.error().code;
            if (code == 6550 || code == 3001 || code == 1013)
                throw;
            OraError withLine = e.error();
            withLine.message += pr.unitLine(pkg);
            throw OraException(withLine);
        }
    }

    std::vector<Val> callPackaged(const StoredUnit& pkg, int sub, const std::vector<std::optional<Val>>& in,
                                  const CollArgs* collsIn = nullptr, CollArgs* collsOut = nullptr)
    {
        return inPackage(pkg, [&](Runner& pr) { return pr.invoke(sub, in, collsIn, collsOut); });
    }

    Val packageVariable(const StoredUnit& pkg, int slot)
    {
        return inPackage(pkg, [&](Runner& pr) { return pr.slots_[static_cast<size_t>(slot)]; });
    }

    void callUnit(const Stmt& s)
    {
        if (s.sub >= 0) {
            // a procedure of the block, or of a package
            const Program& callee = s.unit ? s.unit->prog : parser_;
            const Subprogram& sp = callee.subs[static_cast<size_t>(s.sub)];
            std::vector<std::optional<Val>> in(sp.params.size());
            const CollArgs collsIn = collectionArgs(callee, sp.params, s.args, s.argParam);
            for (size_t k = 0; k < s.args.size(); ++k)
                if (sp.params[static_cast<size_t>(s.argParam[k])].in && !isCollectionParam(callee, sp.params[static_cast<size_t>(s.argParam[k])]))
                    in[static_cast<size_t>(s.argParam[k])] = eval(s.args[k]);
            CollArgs collsOut;
            const std::vector<Val> out = s.unit ? callPackaged(*s.unit, s.sub, in, &collsIn, &collsOut)
                                                : invoke(s.sub, in, &collsIn, &collsOut);
            for (size_t k = 0; k < s.args.size(); ++k)
                if (sp.params[static_cast<size_t>(s.argParam[k])].out && !isCollectionParam(callee, sp.params[static_cast<size_t>(s.argParam[k])]))
                    assign(targetOf(s.args[k]), out[static_cast<size_t>(s.argParam[k])]);
            takeCollections(callee, sp.params, s.args, s.argParam, collsOut);
            return;
        }
        const StoredUnit& u = *s.unit;
        Runner callee(conn_, host_, u.prog);
        callee.keepsAcrossRuns = true;
        callee.refuseDml = refuseDml;
        callee.parent_ = this;
        std::vector<bool> given(u.params.size(), false);
        const CollArgs collsIn = collectionArgs(u.prog, u.params, s.args, s.argParam);
        for (size_t k = 0; k < s.args.size(); ++k) {
            const UnitParam& p = u.params[static_cast<size_t>(s.argParam[k])];
            given[static_cast<size_t>(s.argParam[k])] = true;
            if (isCollectionParam(u.prog, p))
                callee.setCollectionParam(p, collsIn[static_cast<size_t>(s.argParam[k])]);
            else if (p.in)
                callee.setParam(p, eval(s.args[k]));
        }
        for (size_t k = 0; k < u.params.size(); ++k)
            if (!given[k])
                callee.setDefault(u.params[k]);
        callee.runUnit(u);
        for (size_t k = 0; k < s.args.size(); ++k) {
            const UnitParam& p = u.params[static_cast<size_t>(s.argParam[k])];
            if (p.out && !isCollectionParam(u.prog, p))
                assign(targetOf(s.args[k]), callee.paramValue(p));
        }
        takeCollections(u.prog, u.params, s.args, s.argParam, callee.collectionsOut(u.params));
    }

    // The variable, field or bind an argument for an OUT parameter names.
    Target targetOf(Range r) const
    {
        Target tg;
        const Token& k = t_[static_cast<size_t>(r.b)];
        if (k.kind == Tok::Bind) {
            tg.bind = true;
            tg.name = k.value;
            return tg;
        }
        tg.slot = resolved.at(r.b);
        return tg;
    }

public:
    void setReturnType(const VarType* t) { returnType_ = t; }
    std::vector<Val> callPackageFunction(const StoredUnit& pkg, int sub, const std::vector<std::optional<Val>>& in)
    {
        return callPackaged(pkg, sub, in);
    }

private:
    // ---- records, collections and cursors ----

    const Decl& decl(int slot) const { return *parser_.slotDecls[static_cast<size_t>(slot)]; }
    const Composite& compOf(int slot) const { return *decl(slot).type.comp; }
    static size_t width(const Composite& c) { return c.element.record() ? c.element.comp->fields.size() : 1; }

    // A subscript: an integer, or a text for INDEX BY VARCHAR2.
    struct Key {
        bool text = false;
        int64_t n = 0;
        std::string s;
        bool operator<(const Key& o) const { return text ? s < o.s : n < o.n; }
    };
    // A collection's elements by subscript; a nested table or VARRAY counts up to `size` (its
    // deleted elements too), an associative array is its elements.
    struct Coll {
        bool init = false;
        int64_t size = 0;
        std::map<Key, std::vector<Val>> elems;
    };
    std::map<int, Coll> colls_; // by slot

    static bool isCollectionParam(const Program& callee, const UnitParam& p)
    {
        return callee.slotDecls[static_cast<size_t>(p.slot)]->type.collection();
    }

    // The collection variable an argument for a collection parameter names: its slot; -1 for
    // another expression, which an IN parameter takes as a constructor.
    int collectionArgument(const Program& callee, const UnitParam& p, Range arg) const
    {
        auto it = resolved.find(arg.b);
        if (arg.e != arg.b + 1 || it == resolved.end() || !decl(it->second).type.collection()) {
            if (!p.out)
                return -1;
            raise(3001, "unimplemented feature (an expression other than a collection variable passed as a collection parameter)");
        }
        if (decl(it->second).type.comp != callee.slotDecls[static_cast<size_t>(p.slot)]->type.comp)
            raise(3001, "unimplemented feature (a collection passed as a parameter of another collection type)");
        return it->second;
    }

    CollArgs collectionArgs(const Program& callee, const std::vector<UnitParam>& params, const std::vector<Range>& args,
                            const std::vector<int>& argParam)
    {
        CollArgs given(params.size());
        for (size_t k = 0; k < args.size(); ++k) {
            const UnitParam& p = params[static_cast<size_t>(argParam[k])];
            if (!isCollectionParam(callee, p))
                continue;
            const int slot = collectionArgument(callee, p, args[k]);
            if (slot < 0)
                given[static_cast<size_t>(argParam[k])] = constructed(*callee.slotDecls[static_cast<size_t>(p.slot)]->type.comp, args[k]);
            else if (p.in)
                given[static_cast<size_t>(argParam[k])] = colls_[slot];
        }
        return given;
    }

    // An OUT parameter starts as the type's variable does before any assignment: an
    // associative array empty, a nested table or varray NULL.
    void setCollectionParam(const UnitParam& p, const std::optional<Coll>& given)
    {
        Coll& c = colls_[p.slot];
        if (given) {
            c = *given;
            return;
        }
        c = Coll{};
        c.init = decl(p.slot).type.comp->coll == CollKind::Assoc;
        if (p.in && !p.dflt.empty())
            assignCollection(p.slot, p.dflt);
    }

    CollArgs collectionsOut(const std::vector<UnitParam>& params)
    {
        CollArgs out(params.size());
        for (size_t k = 0; k < params.size(); ++k)
            if (params[k].out && decl(params[k].slot).type.collection())
                out[k] = colls_[params[k].slot];
        return out;
    }

    void takeCollections(const Program& callee, const std::vector<UnitParam>& params, const std::vector<Range>& args,
                         const std::vector<int>& argParam, const CollArgs& out)
    {
        for (size_t k = 0; k < args.size(); ++k) {
            const size_t at = static_cast<size_t>(argParam[k]);
            if (at < out.size() && out[at] && params[at].out)
                colls_[collectionArgument(callee, params[at], args[k])] = *out[at];
        }
    }

    Key keyOf(const Composite& c, Val v)
    {
        if (v.isNull())
            valueError("NULL index table key value");
        Key k;
        if (c.textIndex) {
            k.text = true;
            k.s = coerce(std::move(v), scalarType(TypeKind::Text)).text();
            return k;
        }
        v = coerce(std::move(v), scalarType(TypeKind::Integer));
        k.n = sqlite3_value_int64(v.get());
        return k;
    }
    Val keyVal(const Key& k) { return k.text ? textVal(conn_.db(), k.s) : intVal(conn_.db(), k.n); }

    static void needInit(const Coll& c)
    {
        if (!c.init)
            raise(6531, "Reference to uninitialized collection");
    }

    // The element of the collection in `slot` at the subscript `index`; with `create`, an
    // element an associative array does not hold yet, or a deleted one, is made.
    std::vector<Val>& element(int slot, Range index, bool create)
    {
        const Composite& c = compOf(slot);
        Key k = keyOf(c, eval(index));
        Coll& co = colls_[slot];
        needInit(co);
        if (c.coll != CollKind::Assoc) {
            if (k.n < 1 || (c.coll == CollKind::Varray && k.n > c.limit))
                raise(6532, "Subscript outside of limit");
            if (k.n > co.size)
                raise(6533, "Subscript beyond count");
        }
        auto it = co.elems.find(k);
        if (it == co.elems.end()) {
            if (!create)
                raise(1403, oraMessage(1403));
            it = co.elems.emplace(k, std::vector<Val>(width(c))).first;
        }
        return it->second;
    }

    // COUNT, FIRST, LAST, LIMIT, NEXT(i), PRIOR(i), EXISTS(i)
    Val method(const Ref& ref)
    {
        const Composite& c = compOf(ref.slot);
        Coll& co = colls_[ref.slot];
        if (ref.name == "EXISTS") {
            Val a = ref.arg.empty() ? Val() : eval(ref.arg);
            if (!co.init || a.isNull())
                return intVal(conn_.db(), 0);
            return intVal(conn_.db(), co.elems.count(keyOf(c, std::move(a))) ? 1 : 0);
        }
        if (ref.name == "LIMIT")
            return c.coll == CollKind::Varray ? intVal(conn_.db(), c.limit) : Val();
        needInit(co);
        if (ref.name == "COUNT")
            return intVal(conn_.db(), static_cast<int64_t>(co.elems.size()));
        if (ref.name == "FIRST")
            return co.elems.empty() ? Val() : keyVal(co.elems.begin()->first);
        if (ref.name == "LAST")
            return co.elems.empty() ? Val() : keyVal(co.elems.rbegin()->first);
        Val a = ref.arg.empty() ? Val() : eval(ref.arg);
        if (a.isNull())
            return Val();
        const Key k = keyOf(c, std::move(a));
        if (ref.name == "NEXT") {
            auto it = co.elems.upper_bound(k);
            return it == co.elems.end() ? Val() : keyVal(it->first);
        }
        auto it = co.elems.lower_bound(k); // PRIOR
        return it == co.elems.begin() ? Val() : keyVal(std::prev(it)->first);
    }

    int64_t intArg(const Range& r)
    {
        Val v = coerce(eval(r), scalarType(TypeKind::Integer));
        if (v.isNull())
            valueError("NULL argument");
        return sqlite3_value_int64(v.get());
    }

    // EXTEND, TRIM, DELETE
    void collectionCall(const Stmt& s)
    {
        const Composite& c = compOf(s.slot);
        Coll& co = colls_[s.slot];
        if (s.routine == "DELETE" && s.args.empty()) {
            if (c.coll != CollKind::Assoc)
                needInit(co);
            co.elems.clear();
            co.size = 0;
            return;
        }
        if (s.routine == "DELETE") {
            if (c.coll != CollKind::Assoc)
                needInit(co);
            const Val a = eval(s.args[0]);
            const Val b = s.args.size() > 1 ? eval(s.args[1]) : a;
            if (a.isNull() || b.isNull())
                return;
            const Key lo = keyOf(c, a), hi = keyOf(c, b);
            if (hi < lo)
                return;
            co.elems.erase(co.elems.lower_bound(lo), co.elems.upper_bound(hi));
            return;
        }
        needInit(co);
        const int64_t n = s.args.empty() ? 1 : intArg(s.args[0]);
        if (n < 0)
            raise(6532, "Subscript outside of limit");
        if (s.routine == "TRIM") {
            if (n > co.size)
                raise(6533, "Subscript beyond count");
            for (int64_t i = 0; i < n; ++i)
                co.elems.erase(Key{false, co.size--, {}});
            return;
        }
        std::vector<Val> copy(width(c));
        if (s.args.size() > 1) {
            const int64_t from = intArg(s.args[1]);
            auto it = co.elems.find(Key{false, from, {}});
            if (it == co.elems.end())
                raise(6533, "Subscript beyond count");
            copy = it->second;
        }
        if (c.coll == CollKind::Varray && co.size + n > c.limit)
            raise(6532, "Subscript outside of limit");
        for (int64_t i = 0; i < n; ++i)
            co.elems[Key{false, ++co.size, {}}] = copy;
    }

    // The whole of a collection: NULL, another collection of its type, or its constructor.
    void assignCollection(int slot, Range expr)
    {
        const Composite& c = compOf(slot);
        const Token& first = t_[static_cast<size_t>(expr.b)];
        if (expr.e - expr.b == 1 && first.kind == Tok::Word && first.upper == "NULL") {
            colls_[slot] = Coll{};
            colls_[slot].init = c.coll == CollKind::Assoc;
            return;
        }
        if (expr.e - expr.b == 1) {
            auto it = resolved.find(expr.b);
            if (it != resolved.end() && decl(it->second).type.comp.get() == &c) {
                Coll copy = colls_[it->second];
                colls_[slot] = std::move(copy);
                return;
            }
        }
        colls_[slot] = constructed(c, expr);
    }

    // The collection a constructor of type `c` makes: NAME(...), or PACKAGE.NAME(...) of a
    // package's type.
    Coll constructed(const Composite& c, Range expr)
    {
        const Token& first = t_[static_cast<size_t>(expr.b)];
        if (expr.e - expr.b >= 5 && first.kind == Tok::Word && t_[static_cast<size_t>(expr.b + 1)].upper == "."
            && t_[static_cast<size_t>(expr.b + 2)].upper == c.name && first.upper != c.name)
            expr.b += 2;
        const Token& named = t_[static_cast<size_t>(expr.b)];
        const bool constructor = named.kind == Tok::Word && named.upper == c.name && expr.e - expr.b >= 3
            && t_[static_cast<size_t>(expr.b + 1)].upper == "(" && t_[static_cast<size_t>(expr.e - 1)].upper == ")";
        if (!constructor || c.coll == CollKind::Assoc)
            parser_.compileError(expr.b, "PLS-00382: expression is of wrong type");
        if (c.element.record())
            parser_.unsupported(expr.b, "constructor of a collection of records");
        std::vector<Range> args;
        int depth = 0, from = expr.b + 2;
        for (int i = expr.b + 2; i < expr.e - 1; ++i) {
            const std::string& u = t_[static_cast<size_t>(i)].upper;
            const bool op = t_[static_cast<size_t>(i)].kind == Tok::Op;
            if (op && u == "(")
                ++depth;
            else if (op && u == ")")
                --depth;
            else if (op && u == "," && depth == 0) {
                args.push_back(Range{from, i});
                from = i + 1;
            }
        }
        if (from < expr.e - 1)
            args.push_back(Range{from, expr.e - 1});
        if (c.coll == CollKind::Varray && static_cast<int64_t>(args.size()) > c.limit)
            raise(6532, "Subscript outside of limit");
        Coll made;
        made.init = true;
        for (const Range& a : args) {
            Val v = coerce(eval(a), c.element);
            if (v.isNull() && c.elementNotNull)
                valueError("NULL value assigned to a variable declared NOT NULL");
            made.elems[Key{false, ++made.size, {}}] = {std::move(v)};
        }
        return made;
    }

    // The values of a record an expression names: a record variable, or a collection's element
    // that is a record.
    std::vector<Val> recordValues(Range expr, size_t fields)
    {
        if (expr.e - expr.b == 1) {
            auto it = resolved.find(expr.b);
            if (it != resolved.end() && decl(it->second).type.record()
                && decl(it->second).fieldSlots.size() == fields) {
                std::vector<Val> out;
                for (int f : decl(it->second).fieldSlots)
                    out.push_back(slots_[static_cast<size_t>(f)]);
                return out;
            }
        }
        auto ref = parser_.refs.find(expr.b);
        if (ref != parser_.refs.end() && ref->second.kind == Ref::Element && ref->second.end == expr.e
            && ref->second.field < 0 && width(compOf(ref->second.slot)) == fields
            && compOf(ref->second.slot).element.record())
            return element(ref->second.slot, ref->second.arg, false);
        parser_.compileError(expr.b, "PLS-00382: expression is of wrong type");
    }

    void assignRecord(const std::vector<int>& fields, Range expr)
    {
        const std::vector<Val> values = recordValues(expr, fields.size());
        for (size_t k = 0; k < fields.size(); ++k) {
            Target tg;
            tg.slot = fields[k];
            assign(tg, values[k]);
        }
    }

    // INTO targets with every record as its fields.
    std::vector<Target> expand(const std::vector<Target>& targets) const
    {
        std::vector<Target> out;
        for (const Target& tg : targets) {
            if (!tg.bind && tg.index.empty() && decl(tg.slot).type.record()) {
                for (int f : decl(tg.slot).fieldSlots) {
                    Target ft;
                    ft.slot = f;
                    out.push_back(ft);
                }
                continue;
            }
            out.push_back(tg);
        }
        return out;
    }

    // BULK COLLECT: the rows into collections, one for each column, or one of records.
    void fillCollections(const std::vector<Target>& targets, const std::vector<std::vector<Val>>& rows, int tok) override
    {
        for (const Target& tg : targets)
            if (tg.bind || !decl(tg.slot).type.collection())
                parser_.compileError(tok, "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list");
        const size_t columns = rows.empty() ? 0 : rows.front().size();
        const bool ofRecords = targets.size() == 1 && compOf(targets[0].slot).element.record();
        if (!rows.empty() && (ofRecords ? width(compOf(targets[0].slot)) != columns : targets.size() != columns))
            parser_.compileError(tok, "PLS-00642: local collection types not allowed in SQL statements");
        for (size_t t = 0; t < targets.size(); ++t) {
            const Composite& c = compOf(targets[t].slot);
            Coll made;
            made.init = true;
            for (const std::vector<Val>& row : rows) {
                std::vector<Val> e;
                if (ofRecords) {
                    for (size_t k = 0; k < row.size(); ++k)
                        e.push_back(coerce(row[k], c.element.comp->fields[k].type));
                } else {
                    e.push_back(coerce(row[t], c.element));
                }
                made.elems[Key{false, ++made.size, {}}] = std::move(e);
            }
            if (c.coll == CollKind::Varray && made.size > c.limit)
                raise(22165, "given index [" + std::to_string(made.size) + "] must be in the range of [1] to [" +
                                 std::to_string(c.limit) + "]");
            colls_[targets[t].slot] = std::move(made);
        }
    }

    // A cursor's rows are read when it opens: what the block changes later is not seen by it.
    // The cursor of a loop that changes nothing reads them as the loop goes (`live`), from the
    // snapshot its statement keeps: the same rows, without a copy of them all.
    struct CursorState {
        std::vector<std::vector<Val>> rows;
        std::shared_ptr<Cursor> live; // shared by no other state: a state is copied only with none
        size_t next = 0;
        // a live cursor's rows read ahead, one after the other, the error that ended the
        // reading, and whether it reached the end (a step after it would run the query again)
        std::vector<Val> ahead;
        size_t width = 0;
        std::exception_ptr failed;
        bool exhausted = false;
        int64_t count = 0;
        int found = -1; // NULL before the first fetch
    };
    std::map<int, CursorState> cursors_; // the open ones, by cursor number

    // A package's state in this session: its variables, collections and cursors, made by its
    // initialisation at the first use.
    struct PackageState {
        const StoredUnit* unit = nullptr;
        std::vector<Val> slots;
        std::map<int, Coll> colls;
        std::map<int, CursorState> cursors;
    };

    CursorState& openState(int id)
    {
        auto it = cursors_.find(id);
        if (it == cursors_.end())
            raise(1001, oraMessage(1001));
        return it->second;
    }

    // Whether statements can change no row a query reads, nor call what could: assignments,
    // conditions and loops whose expressions name only the block's scalars, records' fields
    // and literals. Anything else (SQL, a call, a cursor, a function in an expression, a word
    // that may be one) may write, and the loop's cursor then reads all its rows at its open.
    bool readsNothingChanged(const StmtList& body) const
    {
        for (const auto& st : body) {
            const Stmt& s = *st;
            switch (s.kind) {
            case K::Null:
            case K::Assign:
            case K::If:
            case K::Loop:
            case K::While:
            case K::For:
            case K::Exit:
            case K::Continue:
            case K::Case:
            case K::Raise:
            case K::Return: break;
            default: return false;
            }
            for (const Range& r : {s.expr, s.lo, s.hi, s.target.index})
                if (!namesOnlyValues(r))
                    return false;
            for (const Range& r : s.conds)
                if (!namesOnlyValues(r))
                    return false;
            if (!readsNothingChanged(s.body))
                return false;
            for (const StmtList& b : s.branches)
                if (!readsNothingChanged(b))
                    return false;
        }
        return true;
    }
    bool namesOnlyValues(Range r) const
    {
        static const std::set<std::string> keywords = {"AND", "OR", "NOT", "IS", "NULL", "TRUE", "FALSE", "CASE",
                                                       "WHEN", "THEN", "ELSE", "END", "BETWEEN", "IN", "LIKE"};
        for (int i = r.b; i < r.e; ++i) {
            const Token& k = t_[static_cast<size_t>(i)];
            if (k.kind != Tok::Word)
                continue;
            if (auto ref = parser_.refs.find(i); ref != parser_.refs.end()) {
                if (ref->second.kind != Ref::Field)
                    return false;
                i = ref->second.end - 1;
                continue;
            }
            const bool called = i + 1 < r.e && t_[static_cast<size_t>(i + 1)].kind == Tok::Op
                                && (t_[static_cast<size_t>(i + 1)].upper == "(" || t_[static_cast<size_t>(i + 1)].upper == ".");
            if (called)
                return false;
            const int slot = varSlot(k, i);
            if (slot >= 0) {
                const Decl* d = parser_.slotDecls[static_cast<size_t>(slot)];
                if (d && (d->type.comp || d->type.object || d->cursor))
                    return false;
                continue;
            }
            if (!keywords.count(k.upper))
                return false;
        }
        return true;
    }

    void openCursor(int id, const Stmt& s, bool asItGoes = false)
    {
        const CursorDef& def = parser_.cursors[static_cast<size_t>(id)];
        if (cursors_.count(id))
            raise(6511, oraMessage(6511));
        for (size_t q = 0; q < def.params.size(); ++q) {
            Range value = def.defaults[q];
            for (size_t k = 0; k < s.args.size(); ++k)
                if (s.argNames[k] == decl(def.params[q]).name)
                    value = s.args[k];
            Target tg;
            tg.slot = def.params[q];
            assign(tg, eval(value));
        }
        Translation tr = translate(sqlText(def.query), def.query.b);
        if (tr.forUpdate.active)
            parser_.unsupported(def.query.b, "cursor FOR UPDATE");
        Cursor c;
        prepare(tr, c);
        bindAll(tr, c.get());
        CursorState st;
        if (asItGoes) {
            st.live = std::make_shared<Cursor>(std::move(c));
            cursors_[id] = std::move(st);
            return;
        }
        const int n = sqlite3_column_count(c.get());
        while (step(c, SqlVerb::Other)) {
            st.rows.emplace_back();
            st.rows.back().reserve(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                st.rows.back().push_back(Val::column(sqlite3_column_value(c.get(), i)));
        }
        cursors_[id] = std::move(st);
    }

    // The next rows of a loop's live cursor, as the server fetches a cursor FOR loop's rows a
    // hundred at a time: a body that changes nothing the query reads sees the same rows, and
    // the steps share one setting of the statement's time. An error of a step comes when the
    // loop reaches its row, after the rows before it. False at the end.
    bool readAhead(CursorState& st)
    {
        constexpr size_t kAhead = 100;
        st.ahead.clear();
        st.next = 0;
        if (st.failed)
            std::rethrow_exception(std::exchange(st.failed, nullptr));
        if (st.exhausted)
            return false;
        Cursor& c = *st.live;
        st.width = static_cast<size_t>(sqlite3_column_count(c.get()));
        startRun(c);
        StatementTimeScope clock(c.runTime());
        try {
            for (size_t n = 0; n < kAhead; ++n) {
                const int rc = c.step();
                if (rc == SQLITE_DONE) {
                    st.exhausted = true;
                    break;
                }
                if (rc != SQLITE_ROW)
                    stepFailed(conn_, rc, SqlVerb::Other);
                for (size_t k = 0; k < st.width; ++k)
                    st.ahead.push_back(Val::column(sqlite3_column_value(c.get(), static_cast<int>(k))));
            }
        } catch (...) {
            if (st.ahead.empty())
                throw;
            st.failed = std::current_exception();
        }
        return !st.ahead.empty();
    }

    Val cursorAttribute(int id, const std::string& name)
    {
        auto it = cursors_.find(id);
        if (name == "ISOPEN")
            return intVal(conn_.db(), it != cursors_.end() ? 1 : 0);
        if (it == cursors_.end())
            raise(1001, oraMessage(1001));
        const CursorState& st = it->second;
        if (name == "ROWCOUNT")
            return intVal(conn_.db(), st.count);
        if (st.found < 0)
            return Val();
        return intVal(conn_.db(), (st.found == 1) == (name == "FOUND") ? 1 : 0);
    }

    void fetch(const Stmt& s)
    {
        CursorState& st = openState(s.cursor);
        if (s.bulk) {
            size_t limit = st.rows.size();
            const bool limited = !s.expr.empty();
            if (limited) {
                const int64_t l = intArg(s.expr);
                if (l < 1)
                    valueError("LIMIT must be greater than zero"); // the server's own words differ; the number is what matters
                limit = static_cast<size_t>(l);
            }
            std::vector<std::vector<Val>> rows;
            while (rows.size() < limit && st.next < st.rows.size())
                rows.push_back(st.rows[st.next++]);
            fillCollections(s.targets, rows, s.tok);
            st.count += static_cast<int64_t>(rows.size());
            st.found = limited && rows.size() == limit ? 1 : 0;
            return;
        }
        const std::vector<Target> targets = expand(s.targets);
        if (st.next >= st.rows.size()) {
            st.found = 0;
            return;
        }
        const std::vector<Val> row = st.rows[st.next];
        if (row.size() != targets.size())
            parser_.compileError(s.tok, "PLS-00394: wrong number of values in the INTO list of a FETCH statement");
        ++st.next;
        ++st.count;
        st.found = 1;
        for (size_t k = 0; k < row.size(); ++k)
            assign(targets[k], row[k]);
    }

    // The query of OPEN FOR with the values of its variables and binds fixed.
    std::string literalText(Range r)
    {
        std::string out;
        for (int i = r.b; i < r.e; ++i) {
            const Token& k = t_[static_cast<size_t>(i)];
            if (!out.empty())
                out += ' ';
            bool value = k.kind == Tok::Bind || (k.kind == Tok::Word && resolved.count(i));
            int end = i + 1;
            if (auto ref = parser_.refs.find(i); ref != parser_.refs.end() && ref->second.end <= r.e) {
                value = true;
                end = ref->second.end;
            }
            if (!value) {
                out += k.text;
                continue;
            }
            Val v = eval(Range{i, end});
            i = end - 1;
            out += literalOf(v);
        }
        return out;
    }

    // A value as a literal of SQL text.
    std::string literalOf(const Val& v)
    {
        switch (v.type()) {
        case SQLITE_NULL: return "NULL";
        case SQLITE_INTEGER: return std::to_string(sqlite3_value_int64(v.get()));
        case SQLITE_FLOAT: return "TO_NUMBER(" + sql::quoteString(convert("TO_CHAR", v).text()) + ")";
        case SQLITE_BLOB: {
            static const char* hex = "0123456789ABCDEF";
            std::string h;
            for (unsigned char c : v.bytes()) {
                h += hex[c >> 4];
                h += hex[c & 15];
            }
            return "HEXTORAW('" + h + "')";
        }
        default: return sql::quoteString(v.text());
        }
    }

    // OPEN :c FOR text USING args: the text with each placeholder, by position, the value of its
    // argument as the cursor opens.
    std::string dynamicQuery(const Stmt& s)
    {
        const std::string text = eval(s.args[0]).text();
        if (text.empty())
            raise(6535, "statement string in OPEN is NULL or 0 length");
        sql::LexResult lex = sql::tokenize(text);
        if (lex.errorCode)
            raise(lex.errorCode, oraMessage(lex.errorCode), lex.errorOffset);
        const Token* first = lex.tokens.empty() ? nullptr : &lex.tokens[0];
        if (!first || first->kind != Tok::Word || (first->upper != "SELECT" && first->upper != "WITH"))
            raise(6550, "line 1, column 1:\nPLS-00103: Encountered the symbol \"" + (first ? first->text : std::string()) + "\"");
        std::string out;
        size_t from = 0, n = 0;
        for (const Token& k : lex.tokens) {
            if (k.kind != Tok::Bind)
                continue;
            if (++n >= s.args.size())
                raise(1008, oraMessage(1008));
            out.append(text, from, static_cast<size_t>(k.offset) - from);
            out += literalOf(eval(s.args[n]));
            from = static_cast<size_t>(k.offset) + k.text.size();
        }
        if (n + 1 < s.args.size())
            raise(1006, "bind variable does not exist");
        out.append(text, from, std::string::npos);
        return out;
    }

    Target argTarget(const Stmt& s, size_t i) override
    {
        const Range& r = s.args[i];
        if (r.e - r.b == 1) {
            const Token& k = t_[static_cast<size_t>(r.b)];
            if (k.kind == Tok::Bind)
                return bindTarget(k.value);
            if (auto it = resolved.find(r.b); it != resolved.end())
                return slotTarget(it->second);
        }
        parser_.compileError(r.b, "PLS-00363: expression '" + sqlText(r) + "' cannot be used as an assignment target");
    }

    void needArgs(const Stmt& s, size_t lo, size_t hi) override
    {
        if (s.args.size() < lo || s.args.size() > hi)
            parser_.compileError(s.tok, "PLS-00306: wrong number or types of arguments in call to '" + s.routine + "'");
    }

    std::string lobOf(const Target& tg) override
    {
        if (tg.bind)
            return host_.lobValue(tg.name);
        const Val& v = slots_[static_cast<size_t>(tg.slot)];
        return v.type() == SQLITE_BLOB ? v.bytes() : v.text();
    }
    void setLob(const Target& tg, const std::string& value) override
    {
        if (tg.bind) {
            host_.setLobValue(tg.name, value);
            return;
        }
        slots_[static_cast<size_t>(tg.slot)] = textVal(conn_.db(), value);
    }

    void beginChange() override { ensureUnit(); }
    void setRowCount(int64_t rows) override { rowCount_ = intVal(conn_.db(), rows); }
    bool refusesDml() const override { return refuseDml; }
};

Runner::PackageStates& Runner::packageStates()
{
    static PackageStates states;
    return states;
}

} // namespace

void forgetSessionPackages(const Connection* conn)
{
    Runner::forgetSession(conn);
    forgetKept(conn->db());
    statementPool().forget(conn->db());
}

namespace {

// A stored function called from SQL has no client binds.
class NoHost : public Host {
public:
    [[noreturn]] static void none() { raise(1008, oraMessage(1008)); }
    void bindIn(sqlite3_stmt*, int, const std::string&) override { none(); }
    void assignOut(const std::string&, sqlite3_value*) override { none(); }
    void assignOutElement(const std::string&, unsigned, sqlite3_value*) override { none(); }
    void setElementCount(const std::string&, unsigned) override { none(); }
    unsigned elementCapacity(const std::string&) override { return 0; }
    std::string lobValue(const std::string&) override { none(); }
    void setLobValue(const std::string&, const std::string&) override { none(); }
    void openCursor(const std::string&, const std::string&) override { none(); }
};

} // namespace

void callFunctionFromSql(sqlite3_context* ctx, Connection& conn, const StoredUnit& u, int argc, sqlite3_value** argv)
{
    // each call through SQL nests SQLite's own frames too: a bound far below what the stack holds
    thread_local int depth = 0;
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } nested;
    if (depth > 64) {
        sqlite3_result_error(ctx, "ORA-06500: PL/SQL: storage error", -1);
        return;
    }
    try {
        if (static_cast<size_t>(argc) > u.params.size())
            raise(6553, "PLS-306: wrong number or types of arguments in call to '" + u.name + "'");
        for (size_t k = 0; k < u.params.size(); ++k)
            if (u.params[k].out || (k >= static_cast<size_t>(argc) && u.params[k].dflt.empty()))
                raise(6553, "PLS-306: wrong number or types of arguments in call to '" + u.name + "'");
        Runner* caller = Runner::evaluating();
        std::optional<plsql::CalledFromSql> fromSql;
        if (!caller)
            fromSql.emplace(conn);
        NoHost host;
        Runner callee(conn, host, u.prog);
        callee.keepsAcrossRuns = true;
        // called by a query (not by a PL/SQL expression): the query reads rows that must not change under it
        callee.refuseDml = caller == nullptr || caller->refuseDml;
        callee.parent_ = caller;
        callee.setReturnType(&u.returns);
        struct Evaluating {
            Runner* was = Runner::evaluating();
            Evaluating() { Runner::evaluating() = nullptr; }
            ~Evaluating() { Runner::evaluating() = was; }
        } scope;
        for (size_t k = 0; k < u.params.size(); ++k) {
            if (k < static_cast<size_t>(argc) && !isDefaultArgument(argv[k]))
                callee.setParam(u.params[k], Val::column(argv[k]));
            else
                callee.setDefault(u.params[k]);
        }
        callee.toSql = true;
        callee.runUnit(u);
        if (callee.returnedInt)
            sqlite3_result_int64(ctx, *callee.returnedInt);
        else if (callee.returned.isNull())
            sqlite3_result_null(ctx);
        else
            sqlite3_result_value(ctx, callee.returned.get());
    } catch (const OraException& e) {
        sqlite3_result_error(ctx, e.error().text().c_str(), -1);
    } catch (const PlError& e) {
        sqlite3_result_error(ctx, OraError{e.code ? e.code : 6510, e.message, -1, false}.text().c_str(), -1);
    }
}

void callPackageFunctionFromSql(sqlite3_context* ctx, Connection& conn, const StoredUnit& pkg, int sub, int argc,
                                sqlite3_value** argv, const std::vector<CallArg>& args)
{
    thread_local int depth = 0;
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } nested;
    if (depth > 64) {
        sqlite3_result_error(ctx, "ORA-06500: PL/SQL: storage error", -1);
        return;
    }
    try {
        const Subprogram& sp = pkg.prog.subs[static_cast<size_t>(sub)];
        std::vector<std::optional<Val>> in(sp.params.size());
        const auto wrongCall = [&] {
            raise(6553, "PLS-306: wrong number or types of arguments in call to '" + sp.name + "'");
        };
        for (size_t k = 0; k < static_cast<size_t>(argc); ++k) {
            size_t at = k;
            if (k < args.size() && !args[k].name.empty()) {
                auto p = std::find_if(sp.params.begin(), sp.params.end(), [&](const UnitParam& u) { return u.name == args[k].name; });
                at = static_cast<size_t>(p - sp.params.begin());
            }
            if (at < in.size() && in[at])
                raise(6553, "PLS-703: multiple instances of named argument in list");
            if (at >= in.size())
                wrongCall();
            in[at] = Val::column(argv[k]);
        }
        for (size_t k = 0; k < in.size(); ++k)
            if (!in[k] && sp.params[k].dflt.empty())
                wrongCall(); // one without a default left out
        Runner* caller = Runner::evaluating();
        struct Evaluating {
            Runner* was = Runner::evaluating();
            Evaluating() { Runner::evaluating() = nullptr; }
            ~Evaluating() { Runner::evaluating() = was; }
        } scope;
        std::vector<Val> out;
        if (caller) {
            out = caller->callPackageFunction(pkg, sub, in);
        } else {
            // called by a query: it may not change rows
            plsql::CalledFromSql fromSql(conn);
            NoHost host;
            Runner query(conn, host, pkg.prog);
            query.refuseDml = true;
            out = query.callPackageFunction(pkg, sub, in);
        }
        if (out.back().isNull())
            sqlite3_result_null(ctx);
        else
            sqlite3_result_value(ctx, out.back().get());
    } catch (const OraException& e) {
        sqlite3_result_error(ctx, e.error().text().c_str(), -1);
    } catch (const PlError& e) {
        sqlite3_result_error(ctx, OraError{e.code ? e.code : 6510, e.message, -1, false}.text().c_str(), -1);
    }
}

namespace {

// The runner's own bind names are not the client's to use.
void refuseRunnerBinds(const std::vector<Token>& tokens)
{
    for (const Token& k : tokens)
        if (k.kind == Tok::Bind && k.value.rfind(kVarPrefix, 0) == 0)
            raise(1036, oraMessage(1036), k.offset);
}

unsigned runText(Connection& conn, std::string_view text, Host& host, bool block = true)
{
    sql::LexResult lex = sql::tokenize(text);
    if (lex.errorCode)
        raise(lex.errorCode, oraMessage(lex.errorCode), lex.errorOffset);
    refuseRunnerBinds(lex.tokens);
    const Program program = parseProgram(text, lex.tokens, conn);
    Runner runner(conn, host, program);
    runner.runTop(*program.top, block);
    return runner.lastRowCount;
}

} // namespace

void runBlock(Connection& conn, std::string_view text, Host& host) { runText(conn, text, host); }

struct PreparedBlock {
    std::string text;
    std::vector<Token> tokens;
    std::unique_ptr<Program> program; // reads text and tokens, which stay where they are
};

std::shared_ptr<const PreparedBlock> prepareBlock(Connection& conn, std::string text)
{
    auto b = std::make_shared<PreparedBlock>();
    b->text = std::move(text);
    sql::LexResult lex = sql::tokenize(b->text);
    if (lex.errorCode)
        raise(lex.errorCode, oraMessage(lex.errorCode), lex.errorOffset);
    refuseRunnerBinds(lex.tokens);
    b->tokens = std::move(lex.tokens);
    b->program = std::make_unique<Program>(parseProgram(b->text, b->tokens, conn));
    return b;
}

void runPreparedBlock(Connection& conn, const PreparedBlock& block, Host& host, StatementRuns* statement)
{
    Runner runner(conn, host, *block.program);
    runner.statementRuns = statement;
    runner.keepsAcrossRuns = true;
    runner.runTop(*block.program->top, true);
}

bool hasReturningInto(std::string_view sql)
{
    sql::LexResult lex = sql::tokenize(sql);
    if (lex.errorCode)
        return false;
    int depth = 0;
    bool ret = false;
    for (const Token& k : lex.tokens) {
        if (k.kind == Tok::Op && k.upper == "(")
            ++depth;
        else if (k.kind == Tok::Op && k.upper == ")")
            --depth;
        else if (depth == 0 && k.kind == Tok::Word && (k.upper == "RETURNING" || k.upper == "RETURN"))
            ret = true;
        else if (depth == 0 && ret && k.kind == Tok::Word && k.upper == "INTO")
            return true;
    }
    return false;
}

namespace {

// INSERT, UPDATE or DELETE ... RETURNING exprs INTO :a, :b run as one SQLite statement with
// its own RETURNING clause, the values written into the binds as the block runner writes them.
// Nothing when the statement needs the block runner: LOB locators, objects or arrays to fill,
// targets that are no binds, more than one statement, or text the translation refuses (whose
// error the block runner reports as it always did).
std::optional<unsigned> runPlainReturning(Connection& conn, std::string_view sql, Host& host)
{
    sql::LexResult lex = sql::tokenize(sql);
    if (lex.errorCode)
        return std::nullopt;
    const std::vector<Token>& t = lex.tokens;
    refuseRunnerBinds(t);
    size_t ret = 0, into = 0;
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        if (k.kind == Tok::Op && k.upper == "(")
            ++depth;
        else if (k.kind == Tok::Op && k.upper == ")")
            --depth;
        else if (depth == 0 && k.kind == Tok::Word && (k.upper == "RETURNING" || k.upper == "RETURN") && !ret)
            ret = i;
        else if (depth == 0 && k.kind == Tok::Word && k.upper == "INTO" && ret)
            into = i;
    }
    if (!ret || into <= ret + 1 || into + 1 >= t.size())
        return std::nullopt;
    std::vector<std::string> targets;
    for (size_t i = into + 1; i < t.size(); i += 2) {
        if (t[i].kind != Tok::Bind || !host.takesPlainValue(t[i].value))
            return std::nullopt;
        targets.push_back(t[i].value);
        if (i + 1 < t.size() && !(t[i + 1].kind == Tok::Op && t[i + 1].upper == ","))
            return std::nullopt;
        if (i + 1 == t.size() - 1)
            return std::nullopt; // a comma at the end
    }
    const size_t exprsBegin = t[ret + 1].offset, exprsEnd = t[into].offset;
    Translation tr = translateStatement(sql.substr(0, t[ret].offset), std::string(), &conn);
    if (tr.errorCode || (tr.kind != StmtKind::Insert && tr.kind != StmtKind::Update && tr.kind != StmtKind::Delete)
        || !tr.followUps.empty() || !tr.prelude.empty() || !tr.intoTargets.empty())
        return std::nullopt;
    if (tr.collectionDml) {
        // a change of TABLE(subquery) changes its master row: what it returns is the element's
        const std::string exprs(sql.substr(exprsBegin, exprsEnd - exprsBegin));
        if (targets.size() != 1 || upperAscii(exprs.substr(0, exprs.find_last_not_of(" \t\r\n") + 1)) != "ROWID"
            || tr.collectionRowid.empty())
            raise(3001, "unimplemented feature (RETURNING of a change to TABLE of a subquery other than the ROWID of "
                        "an element written by its rowid)");
        tr.sql += " RETURNING " + tr.collectionRowid;
    } else {
        const Translation list = translateStatement(
            "SELECT " + std::string(sql.substr(exprsBegin, exprsEnd - exprsBegin)) + " FROM dual", std::string(), &conn);
        if (list.errorCode || !list.bindNames.empty() || !list.prelude.empty() || list.selectTypes.size() != targets.size())
            return std::nullopt;
        const std::string up = upperAscii(list.sql);
        const size_t from = up.rfind(" FROM ");
        if (up.rfind("SELECT ", 0) != 0 || from == std::string::npos)
            return std::nullopt;
        tr.sql += " RETURNING " + list.sql.substr(7, from - 7);
    }

    const SqlVerb verb = tr.kind == StmtKind::Insert ? SqlVerb::Insert
                         : tr.kind == StmtKind::Update ? SqlVerb::Update
                                                       : SqlVerb::Delete;
    Connection::Unit unit(conn);
    std::vector<std::vector<Val>> rows;
    long long changed = 0;
    conn.runChanging([&] {
        rows.clear();
        // The same statement is run again for every row a client changes.
        SqliteStatement& c = conn.translations().compiled(tr.sql, [&](SqliteStatement& made) {
            prepareTranslated(conn, tr, made);
        });
        struct Reset {
            sqlite3_stmt* st;
            ~Reset() { sqlite3_reset(st); }
        } reset{c.get()};
        const int n = sqlite3_bind_parameter_count(c.get());
        for (int k = 1; k <= n; ++k) {
            const char* pname = sqlite3_bind_parameter_name(c.get(), k);
            const size_t i = pname && pname[0] == '?' ? static_cast<size_t>(std::atoi(pname + 1)) : 0;
            if (i >= 1 && i <= tr.bindNames.size())
                host.bindIn(c.get(), k, tr.bindNames[i - 1]);
        }
        while (stepChecked(conn, c, verb)) {
            rows.emplace_back();
            for (size_t i = 0; i < targets.size(); ++i)
                rows.back().push_back(Val::column(sqlite3_column_value(c.get(), static_cast<int>(i))));
        }
        changed = tr.countedRows.empty() || tr.countedRows[0] ? sqlite3_changes(conn.db()) : 0;
    });
    // One row into scalars: more undo the statement, as the block does.
    if (rows.size() > 1)
        raise(1422, oraMessage(1422));
    for (size_t i = 0; i < targets.size(); ++i)
        host.assignOut(targets[i], rows.empty() ? nullptr : rows[0][i].get());
    unit.keep();
    return static_cast<unsigned>(changed);
}

} // namespace

unsigned runReturningDml(Connection& conn, std::string_view sql, Host& host)
{
    if (std::optional<unsigned> rows = runPlainReturning(conn, sql, host))
        return *rows;
    std::string text = "BEGIN " + std::string(sql) + "\n; END;";
    try {
        return runText(conn, text, host, false); // a statement of the client's, no block of its own
    } catch (const OraException& e) {
        if (e.error().code != 6550)
            throw;
        throw asStatement(e);
    }
}

} // namespace qzdb::plsql
