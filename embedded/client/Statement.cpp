// Prepare, execute and fetch.
#include "Statement.h"

#include "ColumnFit.h"
#include "Connection.h"
#include "Diagnostics.h"
#include "KeyedUpdate.h"
#include "ObjectSql.h"
#include "ObjectTypes.h"
#include "Objects.h"
#include "OraDecimal.h"
#include "OraValues.h"
#include "Rowid.h"
#include "Privileges.h"
#include "ScriptRunner.h"
#include "Sequences.h"
#include "ObjectTimes.h"
#include "SharedState.h"
#include "SqlGate.h"
#include "StoredUnits.h"
#include "TranslationCache.h"
#include "Triggers.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

#include "Catalog.h"
#include <cstring>
#include <exception>
#include <optional>
#include <set>

using namespace qzc;
using qzdb::raise;

namespace qzc {

StmtH::~StmtH() { dropCursor(); }

void StmtH::dropCursor()
{
    if (shaped && cursor && !keepsRows && session && lookup(session, OCI_HTYPE_SESSION) && session->conn)
        session->conn->translations().giveShaped(tr.shapeSql, std::move(cursor));
    shaped = false;
    cursor = {};
    fitsLater = false;
    rowsToFit = {};
    storedRowsFit = {};
    storedRowsFitText.clear();
    for (auto& row : keptRows)
        for (sqlite3_value* v : row)
            sqlite3_value_free(v);
    keptRows.clear();
    keptError.reset();
    keepsRows = false;
    if (session && lookup(session, OCI_HTYPE_SESSION))
        detachCursor(session, this);
    session = nullptr;
    rowReady = false;
    done = true;
}

void attachCursor(SessionH* s, StmtH* st)
{
    if (std::find(s->cursors.begin(), s->cursors.end(), st) == s->cursors.end())
        s->cursors.push_back(st);
}

void detachCursor(SessionH* s, StmtH* st) { s->cursors.erase(std::remove(s->cursors.begin(), s->cursors.end(), st), s->cursors.end()); }

void dropSessionCursors(SessionH* s)
{
    auto list = s->cursors;
    for (Handle* h : list)
        if (auto* st = as<StmtH>(h, OCI_HTYPE_STMT))
            st->dropCursor();
    s->cursors.clear();
}

namespace {

// Takes the rest of the cursor's rows into memory; the carrier that hands them out is stepped
// to its first row unless `later` (the caller steps it once SQLite's transaction is over).
void keepRows(StmtH& st, bool later = false)
{
    qzdb::Connection& conn = *st.session->conn;
    qzdb::StatementTimeScope clock(st.startedAt);
    sqlite3_stmt* c = st.cursor.get();
    const int n = sqlite3_column_count(c);
    auto take = [&] {
        std::vector<sqlite3_value*> row(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            row[static_cast<size_t>(i)] = sqlite3_value_dup(sqlite3_column_value(c, i));
        st.keptRows.push_back(std::move(row));
    };
    if (st.rowReady)
        take();
    for (;;) {
        qzdb::steppingOn(conn.db());
        const int rc = qzdb::stepStatement(c);
        if (rc == SQLITE_ROW) {
            take();
            continue;
        }
        if (rc != SQLITE_DONE)
            st.keptError = qzdb::mapSqliteError(conn.db(), rc, qzdb::SqlVerb::Other, conn.currentSchema());
        break;
    }
    std::string carrier = "SELECT ";
    for (int i = 1; i <= n; ++i)
        carrier += (i > 1 ? ", ?" : "?") + std::to_string(i);
    qzdb::SqliteStatement rows;
    {
        qzdb::Connection::TrustedScope trust(conn);
        int rc = SQLITE_OK;
        rows = qzdb::SqliteStatement::prepare(conn.db(), carrier, &rc);
        if (rc != SQLITE_OK)
            throw qzdb::OraException(qzdb::mapSqliteError(conn.db(), rc, qzdb::SqlVerb::Other, conn.currentSchema()));
    }
    st.cursor = std::move(rows);
    st.keepsRows = true;
    // The carrier holds the next row from here on: while it is busy, the exact values of
    // numbers in the kept rows stay known (see forgetExactNumbers).
    st.rowReady = !later && !st.keptRows.empty() && stepCursor(st);
    // A break while taking the rows is the break of the call that began the transaction.
    if (st.keptError && st.keptError->code == 1013)
        throw qzdb::OraException(*st.keptError);
}

} // namespace

void keepRowsOfOpenCursors(SessionH& s)
{
    for (Handle* h : s.cursors)
        if (auto* st = as<StmtH>(h, OCI_HTYPE_STMT);
            st && st->cursor && !st->keepsRows && !st->done && sqlite3_stmt_busy(st->cursor.get()))
            keepRows(*st);
}

} // namespace qzc

namespace {

qzdb::SqlVerb verbOf(qzdb::StmtKind k)
{
    switch (k) {
    case qzdb::StmtKind::Insert: return qzdb::SqlVerb::Insert;
    case qzdb::StmtKind::Update: return qzdb::SqlVerb::Update;
    case qzdb::StmtKind::Delete: return qzdb::SqlVerb::Delete;
    default: return qzdb::SqlVerb::Other;
    }
}

void prepareText(StmtH& st, const OraText* text, ub4 len)
{
    st.dropCursor();
    st.sql.assign(reinterpret_cast<const char*>(text), text ? len : 0);
    st.prepared = true;
    st.executed = false;
    st.described = false;
    st.cols.clear();
    st.rowCount = 0;
    st.rowsFetched = 0;
    st.parseErrorOffset = 0;
    // The schema is the logon user's until the statement meets a session.
    st.tr = qzdb::translateStatement(st.sql, std::string());
    st.trSession = nullptr;
    if (qzdb::traceEnabled())
        qzdb::traceLine("PREPARE " + qzdb::maskSecrets(st.sql));
}

// Throws the translation's error with its offset recorded on the statement.
void checkTranslation(StmtH& st)
{
    if (st.tr.errorCode) {
        st.parseErrorOffset = static_cast<ub2>(std::max(0, st.tr.errorOffset));
        raise(st.tr.errorCode, st.tr.errorText.empty() ? qzdb::oraMessage(st.tr.errorCode) : st.tr.errorText,
              st.tr.errorOffset);
    }
}

// The schema a "no such table: X.T" or "unknown database X" message names.
std::string schemaInMessage(const char* msg)
{
    std::string m = msg ? msg : "";
    std::string rest;
    if (m.rfind("no such table: ", 0) == 0)
        rest = m.substr(15);
    else if (m.rfind("unknown database ", 0) == 0)
        return m.substr(17);
    auto dot = rest.find('.');
    return dot == std::string::npos ? std::string() : rest.substr(0, dot);
}

// Where the name of a missing column or table is in the original text: Oracle's
// parse error offset points at it. -1 when the message names none or it is not found.
int offsetOfName(const std::string& sql, const std::string& msg)
{
    std::string name;
    for (const char* prefix : {"no such column: ", "no such table: ", "no such function: "})
        if (msg.rfind(prefix, 0) == 0)
            name = msg.substr(std::strlen(prefix));
    if (auto dot = name.rfind('.'); dot != std::string::npos)
        name = name.substr(dot + 1);
    if (name.empty())
        return -1;
    std::string up = qzdb::upperAscii(sql), want = qzdb::upperAscii(name);
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; };
    for (size_t p = up.find(want); p != std::string::npos; p = up.find(want, p + 1)) {
        bool before = p == 0 || !word(up[p - 1]) || up[p - 1] == '"';
        size_t e = p + want.size();
        bool after = e >= up.size() || !word(up[e]);
        if (before && after)
            return static_cast<int>(p > 0 && up[p - 1] == '"' ? p - 1 : p);
    }
    return -1;
}

// Compiles the translated text on the session's connection (again when the
// statement moved to another session).
void compile(StmtH& st, SessionH* session)
{
    qzdb::Connection& conn = *session->conn;
    // The cursor compares its text binds with CHAR values by the binds' types: a bind of
    // another type compiles it again.
    const std::string comparisons = bindComparisons(st);
    if (st.cursor && st.session == session && !st.keepsRows && st.bindComparisons == comparisons) {
        st.cursor.reset();
        st.rowReady = false;
        st.done = false;
        qzdb::forgetExactNumbers(conn.db(), st.cursor.get());
        return;
    }
    st.dropCursor();
    qzdb::forgetExactNumbers(conn.db(), nullptr);
    if (st.tr.sql.empty())
        raise(900);
    // VACUUM (INTO a file) has no authorizer action: refused here, whatever the dialect passes.
    {
        size_t i = st.tr.sql.find_first_not_of(" \t\r\n(");
        if (i != std::string::npos && qzdb::upperAscii(st.tr.sql.substr(i, 6)) == "VACUUM")
            raise(1031);
    }
    std::string sql = withBindComparisons(st.tr.sql, comparisons);
    // An INSERT of literals runs the statement of its shape, compiled once for the session.
    const bool shapes = !st.tr.shapeSql.empty() && comparisons.empty();
    if (shapes) {
        sql = st.tr.shapeSql;
        if (qzdb::SqliteStatement kept = conn.translations().takeShaped(sql)) {
            st.cursor = std::move(kept);
            st.shaped = true;
            st.readTables.clear();
            st.session = session;
            st.bindComparisons = comparisons;
            attachCursor(session, &st);
            st.rowReady = false;
            st.done = false;
            return;
        }
    }
    std::set<std::string> triedFunctions;
    bool triedPackage = false, rewrotePackage = false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const char* tail = nullptr;
        st.readTables.clear();
        qzdb::Connection::ReadsScope reads(conn, &st.readTables);
        int rc = SQLITE_OK;
        st.cursor = qzdb::SqliteStatement::prepare(conn.db(), sql, &rc, &tail, SQLITE_PREPARE_PERSISTENT);
        if (rc == SQLITE_OK) {
            if (!st.cursor)
                raise(900);
            if (st.tr.readsUnreported)
                st.readTables.insert("*.*"); // any table may be read: the session's changes are seen
            if (tail && *tail) {
                std::string_view rest(tail);
                if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
                    st.cursor = {};
                    raise(933);
                }
            }
            st.session = session;
            st.bindComparisons = comparisons;
            st.shaped = shapes && sql == st.tr.shapeSql;
            attachCursor(session, &st);
            st.rowReady = false;
            st.done = false;
            if (st.tr.forUpdate.rowidColumns)
                st.lockTables = conn.rowidTables(st.cursor.get(), st.tr.forUpdate.rowidColumns);
            return;
        }
        std::string schema = schemaInMessage(sqlite3_errmsg(conn.db()));
        if (!schema.empty() && conn.attachSchema(schema))
            continue;
        // a stored function of the schema, made known to SQLite at its first use (and the text
        // compiled again either way, for the message of its error)
        // (each function of a view's text once: its turn is no attempt)
        if (const std::string m = sqlite3_errmsg(conn.db());
            m.rfind("no such function: ", 0) == 0 && triedFunctions.insert(qzdb::upperAscii(m.substr(18))).second) {
            if (qzdb::plsql::registerStoredFunction(conn, qzdb::upperAscii(m.substr(18))))
                --attempt;
            continue;
        } else if (m.find("syntax error") != std::string::npos && !triedPackage) {
            // package.function( of a stored package: a call SQLite knows instead
            triedPackage = true;
            rewrotePackage = qzdb::plsql::callsPackageFunctions(conn, sql);
            continue; // compiled again either way, for the message of its error
        }
        // (an error after the calls of packages were made known is the text's own)
        if (sql != st.tr.sql && !rewrotePackage) {
            // The fault is the translation's: reported, with its offset, for that text.
            sql = st.tr.sql;
            continue;
        }
        std::string sqliteMsg = sqlite3_errmsg(conn.db());
        qzdb::OraError e = qzdb::mapSqliteError(conn.db(), rc, verbOf(st.tr.kind), conn.currentSchema());
        if (e.offset >= 0 && st.tr.sql == st.sql)
            st.parseErrorOffset = static_cast<ub2>(e.offset);
        else if (int orig = e.offset >= 0 ? st.tr.originalOffset(e.offset) : -1; orig >= 0)
            st.parseErrorOffset = static_cast<ub2>(orig);
        else if (int off = offsetOfName(st.sql, sqliteMsg); off >= 0)
            st.parseErrorOffset = static_cast<ub2>(off);
        throw qzdb::OraException(e);
    }
    raise(942);
}

bool step(StmtH& st);

// Whether the changes of the k-th statement (0: `sql`, then the follow-ups) are rows processed.
bool countsRows(const StmtH& st, size_t k) { return k >= st.tr.countedRows.size() || st.tr.countedRows[k]; }

// The first `count` further statements of INSERT ALL / INSERT FIRST / MERGE for iteration
// `iter`, bound as the statement is; the rows they processed.
ub4 runFollowUps(StmtH& st, ub4 iter, size_t count)
{
    qzdb::Connection& conn = *st.session->conn;
    ub4 rows = 0;
    for (size_t k = 0; k < count; ++k) {
        const std::string sql = withBindComparisons(st.tr.followUps[k], st.bindComparisons);
        conn.checkBreak();
        int rc = SQLITE_OK;
        qzdb::SqliteStatement cursor = qzdb::SqliteStatement::prepare(conn.db(), sql, &rc);
        if (rc != SQLITE_OK || !cursor)
            throw qzdb::OraException(qzdb::mapSqliteError(conn.db(), rc, verbOf(st.tr.kind), conn.currentSchema()));
        // the binds are found by the statement's cursor: this one stands in for it meanwhile
        std::swap(st.cursor, cursor);
        try {
            bindIteration(st, iter);
            while (step(st)) {
            }
        } catch (...) {
            std::swap(st.cursor, cursor);
            throw;
        }
        std::swap(st.cursor, cursor);
        if (countsRows(st, k + 1))
            rows += static_cast<ub4>(sqlite3_changes(conn.db()));
    }
    return rows;
}

// Steps the cursor once; true for a row.
bool step(StmtH& st)
{
    qzdb::Connection& conn = *st.session->conn;
    if (st.keepsRows) {
        sqlite3_reset(st.cursor.get());
        if (st.keptRows.empty()) {
            if (st.keptError) {
                qzdb::OraError e = *st.keptError;
                st.keptError.reset();
                throw qzdb::OraException(e);
            }
            return false;
        }
        std::vector<sqlite3_value*> row = std::move(st.keptRows.front());
        st.keptRows.pop_front();
        for (size_t i = 0; i < row.size(); ++i) {
            const int k = static_cast<int>(i) + 1;
            row[i] ? sqlite3_bind_value(st.cursor.get(), k, row[i]) : sqlite3_bind_null(st.cursor.get(), k);
            sqlite3_value_free(row[i]);
        }
        if (const int rc = qzdb::stepStatement(st.cursor.get()); rc != SQLITE_ROW)
            throw qzdb::OraException(qzdb::mapSqliteError(conn.db(), rc, verbOf(st.tr.kind), conn.currentSchema()));
        return true;
    }
    qzdb::steppingOn(conn.db());
    int rc = qzdb::stepStatement(st.cursor.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    qzdb::OraError e = qzdb::mapSqliteError(conn.db(), rc, verbOf(st.tr.kind), conn.currentSchema());
    sqlite3_reset(st.cursor.get());
    if (conn.breakRequested())
        e = qzdb::OraError{1013, qzdb::oraMessage(1013), -1, false};
    else if (qzdb::updateKeysAtStatementEnd(conn, st.cursor.get(), st.tr, e, conn.currentSchema()))
        return false;
    throw qzdb::OraException(e);
}

// Fetches up to nrows rows into the defines; the status of the fetch.
sword fetchRows(StmtH& st, ErrorH* err, ub4 nrows)
{
    qzdb::Connection& conn = *st.session->conn;
    qzdb::StatementTimeScope clock(st.startedAt);
    st.rowsFetched = 0;
    if (st.done && !st.rowReady)
        return record(err, 1403);
    bool truncated = false;
    ub4 r = 0;
    // Every value read below locks the connection's mutex on its own (the
    // connection is serialised): held once for the whole fetch, those locks
    // are re-entries that cost next to nothing. The caller holds the call's
    // mutex, so nothing that waits for this one can hold that.
    struct DbLock {
        sqlite3_mutex* m;
        explicit DbLock(sqlite3* db) : m(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(m); }
        ~DbLock() { sqlite3_mutex_leave(m); }
        DbLock(const DbLock&) = delete;
        DbLock& operator=(const DbLock&) = delete;
    } dbLock(conn.db());
    try {
        for (; r < nrows; ++r) {
            if (!st.rowReady) {
                conn.checkBreak();
                if (!step(st)) {
                    st.done = true;
                    break;
                }
            }
            st.rowReady = false;
            truncated |= defineRow(st, r);
        }
    } catch (...) {
        st.rowsFetched = r;
        st.rowCount += r;
        throw;
    }
    st.rowsFetched = r;
    st.rowCount += r;
    if (r < nrows) {
        st.done = true;
        return record(err, 1403);
    }
    if (truncated)
        return record(err, qzdb::OraError{1406, qzdb::oraMessage(1406), -1, true});
    return OCI_SUCCESS;
}

} // namespace

namespace qzc {
void compileCursor(StmtH& st, SessionH* session) { compile(st, session); }
bool stepCursor(StmtH& st)
{
    qzdb::StatementTimeScope clock(st.startedAt);
    return step(st);
}
void prepareStatement(StmtH& st, const OraText* text, ub4 len) { prepareText(st, text, len); }
} // namespace qzc

namespace {

// The rowid columns of FOR UPDATE are no columns of the result.
void hideRowidColumns(StmtH& st)
{
    const size_t n = st.tr.forUpdate.rowidColumns;
    if (n && st.cols.size() >= n)
        st.cols.resize(st.cols.size() - n);
}

// A query over tables the session changed, which reads those changes in a unit of the
// session's transaction, and a query FOR UPDATE, whose rows are locked when it runs: both take
// their rows at once. A query that waited for another session's lock runs again, since the
// rows may have changed meanwhile.
void selectOwnOrLocked(SvcH* svc, StmtH& st)
{
    qzdb::Connection& conn = *svc->session->conn;
    using W = qzdb::Connection::LockWait;
    const auto& fu = st.tr.forUpdate;
    const W wait = fu.nowait ? W::NoWait : fu.wait < 0 ? W::Wait : W::Seconds;
    if (!fu.skipLocked && !conn.pendingIn(st.readTables)) {
        // The rows are locked before the first is fetched: the query runs once for their rowids,
        // and again for the client; a query of one row by a bound rowid needs no first run.
        std::optional<qzdb::RowKey> byRowid;
        if (!fu.rowidBind.empty() && st.lockTables.size() == 1)
            for (BindH* b : st.binds)
                if (b && b->name == fu.rowidBind) {
                    if (std::optional<std::string> text = boundText(*b, 0))
                        if (auto id = qzdb::rowidFromText(*text))
                            byRowid = qzdb::RowKey{st.lockTables[0].first, st.lockTables[0].second, *id};
                    break;
                }
        while (byRowid && !conn.lockRows({*byRowid}, wait, fu.wait)) {
        }
        for (; !byRowid;) {
            std::vector<qzdb::RowKey> keys;
            bindIteration(st, 0);
            const int n = sqlite3_column_count(st.cursor.get());
            while (step(st))
                for (size_t c = 0; c < fu.rowidColumns && c < st.lockTables.size(); ++c) {
                    const int col = n - static_cast<int>(fu.rowidColumns) + static_cast<int>(c);
                    if (sqlite3_column_type(st.cursor.get(), col) == SQLITE_INTEGER)
                        keys.push_back({st.lockTables[c].first, st.lockTables[c].second,
                                        sqlite3_column_int64(st.cursor.get(), col)});
                }
            sqlite3_reset(st.cursor.get());
            if (conn.lockRows(keys, wait, fu.wait))
                break;
        }
        if (byRowid)
            bindIteration(st, 0);
        st.done = false;
        st.rowReady = step(st);
        st.done = !st.rowReady;
        describeColumns(st, st.rowReady);
        hideRowidColumns(st);
        // The locked rows are few: taken now, they keep the session's write transaction free
        // for another session to take.
        if (conn.writerKept())
            keepRows(st);
        return;
    }
    for (;;) {
        std::optional<qzdb::Connection::Unit> unit;
        if (conn.pendingIn(st.readTables))
            unit.emplace(conn);
        if (st.keepsRows || !st.cursor)
            compile(st, svc->session);
        bindIteration(st, 0);
        st.rowReady = step(st);
        st.done = !st.rowReady;
        describeColumns(st, st.rowReady);
        hideRowidColumns(st);
        keepRows(st, true);
        if (fu.active && fu.rowidColumns > 0) {
            std::vector<qzdb::RowKey> keys;
            for (auto row = st.keptRows.begin(); row != st.keptRows.end();) {
                std::vector<qzdb::RowKey> mine;
                for (size_t c = 0; c < fu.rowidColumns && c < st.lockTables.size(); ++c) {
                    sqlite3_value* v = (*row)[row->size() - fu.rowidColumns + c];
                    if (sqlite3_value_type(v) == SQLITE_INTEGER)
                        mine.push_back({st.lockTables[c].first, st.lockTables[c].second, sqlite3_value_int64(v)});
                }
                bool skip = false;
                for (const qzdb::RowKey& k : mine)
                    skip = skip || (fu.skipLocked && conn.lockedByOther(k));
                if (skip) {
                    for (sqlite3_value* v : *row)
                        sqlite3_value_free(v);
                    row = st.keptRows.erase(row);
                    continue;
                }
                keys.insert(keys.end(), mine.begin(), mine.end());
                ++row;
            }
            if (!conn.lockRows(keys, fu.skipLocked ? W::NoWait : wait, fu.wait)) {
                unit.reset();
                st.dropCursor();
                continue;
            }
        }
        if (unit)
            unit->keep();
        st.rowReady = !st.keptRows.empty() && stepCursor(st);
        st.done = !st.rowReady;
        return;
    }
}

// Ends the array statement's unit with its iterations from rowoff on kept; `failed` is the
// failure of the iteration that stopped them (at failedRow), if one did. When keeping fails,
// nothing of the statement stays: the row count says none and the row offset points at its
// first row. The keep's failure is the one reported, since it decides what the caller must do
// again (the whole statement, not the rest after the failing row); the iteration's failure goes
// along in its text, so neither is lost.
void keepIterations(qzdb::Connection::Unit& unit, StmtH& st, ErrorH* err, ub4 rowoff, ub4 failedRow,
                    std::exception_ptr failed)
{
    try {
        unit.keep();
    } catch (const qzdb::OraException& e) {
        st.rowCount = 0;
        if (err)
            err->dmlRowOffset = rowoff;
        if (!failed)
            throw;
        std::string first;
        try {
            std::rethrow_exception(failed);
        } catch (const std::exception& f) {
            first = f.what();
        } catch (...) {
            first = "unknown exception";
        }
        qzdb::OraError both = e.error();
        both.message += " (the statement was undone; row " + std::to_string(failedRow) + " had failed: " + first + ")";
        throw qzdb::OraException(std::move(both));
    } catch (...) {
        st.rowCount = 0;
        if (err)
            err->dmlRowOffset = rowoff;
        throw;
    }
}

// Translates the text again for the session it runs in, when it moved to another: table
// references resolve against the session (synonyms, the own schema). A query starts in the
// read transaction that the check of its kept translation began (TranslationCache::Hold),
// which `checked` holds. The check's statement stays busy until then, so the exact numbers
// that no running statement needs go first, as compiling the query would let them go.
void translateForSession(SvcH* svc, StmtH& st, std::optional<qzdb::TranslationCache::Hold>& checked)
{
    using K = qzdb::StmtKind;
    qzdb::Connection& conn = *svc->session->conn;
    // DML fires the triggers its table has now, not the ones it had when it was translated.
    const bool dml = st.tr.kind == K::Insert || st.tr.kind == K::Update || st.tr.kind == K::Delete ||
                     st.tr.kind == K::Merge;
    const uint64_t triggers = qzdb::plsql::triggersGeneration();
    if (st.trSession == svc->session && !(dml && st.trTriggers != triggers))
        return;
    st.dropCursor();
    // A PL/SQL block's text is only classified, alike with and without a session: its
    // statements are translated as the block runs them.
    if (st.tr.kind != K::PlsqlBlock) {
        if (st.tr.kind == K::Select && st.tr.prelude.empty()) {
            qzdb::forgetExactNumbers(conn.db(), nullptr);
            checked.emplace(conn.translations());
        }
        st.tr = qzdb::translateStatement(st.sql, std::string(), &conn);
    }
    st.trSession = svc->session;
    st.trTriggers = triggers;
}

// Session settings, transaction control and PL/SQL blocks, which run no SQL of their own;
// nothing for other statements.
std::optional<sword> runControlStatement(SvcH* svc, StmtH& st, ErrorH* err)
{
    using K = qzdb::StmtKind;
    qzdb::Connection& conn = *svc->session->conn;
    switch (st.tr.kind) {
    case K::AlterSession: qzdb::applySessionSettings(conn, st.tr); break;
    case K::Explain: break;
    case K::Commit: conn.commit(); break;
    case K::Rollback:
        if (st.tr.savepointName.empty())
            conn.rollback();
        else
            conn.rollbackTo(st.tr.savepointName);
        break;
    case K::Savepoint: conn.savepoint(st.tr.savepointName); break;
    case K::PlsqlBlock:
        try {
            runBlock(*svc->session, st);
        } catch (const qzdb::OraException& e) {
            // A block that fails with "no data found" failed: it is no end of rows.
            if (e.error().code != 1403)
                throw;
            record(err, e.error());
            return OCI_ERROR;
        }
        break;
    case K::Call: return unimplemented(err, "CALL");
    default: return std::nullopt;
    }
    st.executed = true;
    return OCI_SUCCESS;
}

// The statements the dialect passes through to the engine's own handlers: types, triggers,
// stored units and users.
sword runEngineStatement(SvcH* svc, StmtH& st, ErrorH* err)
{
    qzdb::Connection& conn = *svc->session->conn;
    const auto compiled = [&](bool withErrors) {
        st.executed = true;
        if (withErrors)
            return record(err, qzdb::OraError{24344, "success with compilation error", -1, true});
        return sword(OCI_SUCCESS);
    };
    if (qzdb::isTypeStatement(st.sql)) {
        qzdb::runTypeStatement(conn, st.sql);
        return compiled(false);
    }
    if (qzdb::plsql::isTriggerStatement(st.sql))
        return compiled(qzdb::plsql::runTriggerStatement(conn, st.sql));
    if (qzdb::plsql::isTableTriggersStatement(st.sql)) {
        qzdb::plsql::runTableTriggersStatement(conn, st.sql);
        return compiled(false);
    }
    if (qzdb::plsql::isStoredUnitStatement(st.sql))
        return compiled(qzdb::plsql::runStoredUnitStatement(conn, st.sql));
    if (isUserStatement(st.sql)) {
        runUserStatement(*svc->session, st.sql);
        return compiled(false);
    }
    // The message may be shown or logged: no password of the text goes into it.
    std::string head = qzdb::maskSecrets(st.sql).substr(0, 40);
    return record(err, qzdb::OraError{3001, "unimplemented feature (" + head + ")", -1, false});
}

sword executeQuery(SvcH* svc, StmtH& st, ErrorH* err, ub4 iters, ub4 mode,
                   std::optional<qzdb::TranslationCache::Hold>& checked)
{
    qzdb::Connection& conn = *svc->session->conn;
    if (!st.tr.prelude.empty())
        conn.releaseKeptWriter(); // what the prelude makes is no change of the transaction
    for (const std::string& pre : st.tr.prelude)
        conn.execUser(pre, verbOf(st.tr.kind));
    compile(st, svc->session);
    if (mode & OCI_DESCRIBE_ONLY) {
        describeColumns(st, false);
        hideRowidColumns(st);
        st.executed = true;
        st.done = true;
        return OCI_SUCCESS;
    }
    if (qzdb::traceEnabled())
        qzdb::traceLine(bindTraceText(st, 0));
    bindIteration(st, 0);
    if (st.tr.forUpdate.active || conn.pendingIn(st.readTables)) {
        checked.reset();
        selectOwnOrLocked(svc, st);
    } else {
        conn.releaseKeptWriter();
        st.rowReady = step(st);
        checked.reset();
        st.done = !st.rowReady;
        describeColumns(st, st.rowReady);
    }
    st.executed = true;
    if (iters > 0)
        return fetchRows(st, err, iters);
    return OCI_SUCCESS;
}

// GRANT, LOCK TABLE, SET TRANSACTION and the like, which leave no SQL to run: nothing to do
// here but the grants.
sword runWithoutSql(SvcH* svc, StmtH& st)
{
    qzdb::Connection& conn = *svc->session->conn;
    if (st.tr.isDdl)
        conn.commit();
    if (st.tr.kind == qzdb::StmtKind::Grant || st.tr.kind == qzdb::StmtKind::Revoke)
        qzdb::runPrivilegeStatement(conn, st.sql);
    for (const std::string& pre : st.tr.prelude)
        conn.execUser(pre, verbOf(st.tr.kind));
    st.executed = true;
    return OCI_SUCCESS;
}

// DDL commits what came before and itself, as Oracle's does.
sword executeDdl(SvcH* svc, StmtH& st)
{
    qzdb::Connection& conn = *svc->session->conn;
    conn.commit();
    keepRowsOfOpenCursors(*svc->session); // DDL writes too
    if (!st.tr.prelude.empty()) {
        conn.beginTransaction();
        try {
            // (the check of a view's query calls the functions the view calls)
            for (const std::string& pre : st.tr.prelude)
                qzdb::plsql::execWithStoredFunctions(conn, pre, verbOf(st.tr.kind));
        } catch (...) {
            conn.rollback();
            throw;
        }
    }
    try {
        compile(st, svc->session);
    } catch (...) {
        conn.rollback();
        throw;
    }
    try {
        bindIteration(st, 0);
        step(st);
    } catch (...) {
        st.dropCursor();
        conn.rollback();
        throw;
    }
    sqlite3_reset(st.cursor.get());
    st.dropCursor(); // the schema changed: the next execution compiles again
    conn.commit();
    qzdb::afterSequenceDdl(conn, st.tr);
    qzdb::recordObjectTimes(conn);
    const int fn = st.tr.sqlFunctionCode;
    if (fn == qzdb::sql_fn::CreateTable || fn == qzdb::sql_fn::AlterTable || fn == qzdb::sql_fn::Rename ||
        fn == qzdb::sql_fn::DropTable) {
        // New or changed columns keep their values to the declared types (and the checks
        // of foreign keys follow their tables).
        qzdb::Connection::TrustedScope trust(conn);
        conn.beginTransaction();
        try {
            qzdb::refreshAllColumnFit(conn.db(), conn.user());
            qzdb::refreshObjectTables(conn);
            qzdb::plsql::dropTriggersOfMissingTables(conn);
        } catch (...) {
            conn.rollback();
            throw;
        }
        conn.commit();
    }
    qzdb::plsql::afterTableDdl(conn, st.sql);
    st.executed = true;
    return OCI_SUCCESS;
}

sword executeReturningDml(SvcH* svc, StmtH& st, ErrorH* err, ub4 iters, ub4 rowoff, ub4 mode)
{
    qzdb::Connection& conn = *svc->session->conn;
    if (iters != 1 || rowoff != 0)
        return unimplemented(err, "array DML with RETURNING");
    if (mode & OCI_DESCRIBE_ONLY) {
        st.executed = true;
        return OCI_SUCCESS;
    }
    st.rowCount = runReturningDml(*svc->session, st);
    if (st.tr.kind == qzdb::StmtKind::Insert && st.rowCount > 0)
        st.lastRowid = qzdb::rowidText(sqlite3_last_insert_rowid(conn.db()));
    st.executed = true;
    if (mode & OCI_COMMIT_ON_SUCCESS)
        conn.commit();
    return OCI_SUCCESS;
}

// The SQLite database and table of an INSERT of VALUES as the rowid's rewrite names them
// ("INSERT INTO t (rowid, ...) VALUES (qz_rowid('main', 't'), ...").
bool insertTarget(std::string_view sql, std::string& db, std::string& table)
{
    if (sql.size() < 12 || qzdb::upperAscii(std::string(sql.substr(0, 12))) != "INSERT INTO ")
        return false;
    size_t p = sql.find(" VALUES (qz_rowid('");
    if (p == std::string_view::npos)
        return false;
    p += 19;
    auto quoted = [&](std::string& out) {
        for (; p < sql.size(); ++p) {
            if (sql[p] != '\'')
                out += sql[p];
            else if (p + 1 < sql.size() && sql[p + 1] == '\'')
                out += sql[++p];
            else
                return ++p, true;
        }
        return false;
    };
    if (!quoted(db) || sql.substr(p, 3) != ", '")
        return false;
    p += 3;
    return quoted(table) && sql.substr(p, 1) == ")";
}

// Looks once for the fit of the rows the cursor stores (StmtH::storedRowsFit).
void findLaterFit(StmtH& st, qzdb::Connection& conn)
{
    st.fitsLater = true;
    const char* text = sqlite3_sql(st.cursor.get());
    std::string db, table;
    if (!text || !insertTarget(text, db, table))
        return;
    qzdb::Connection::TrustedScope trust(conn); // the fit is the table's own, as its triggers are
    const qzdb::StoredRowsFit fit = qzdb::fitOfStoredRows(conn.db(), db, table, conn.schemaOf(db));
    int rc = SQLITE_OK;
    if (!fit.find.empty())
        st.rowsToFit = qzdb::SqliteStatement::prepare(conn.db(), fit.find, &rc, nullptr, SQLITE_PREPARE_PERSISTENT);
    if (rc != SQLITE_OK)
        st.rowsToFit = {};
    st.storedRowsFitText = fit.update;
}

// DML, once or for each row of the binds' arrays from rowoff on.
sword executeDml(SvcH* svc, StmtH& st, ErrorH* err, ub4 iters, ub4 rowoff, ub4 mode)
{
    qzdb::Connection& conn = *svc->session->conn;
    const qzdb::StmtKind kind = st.tr.kind;
    compile(st, svc->session);
    if (mode & OCI_DESCRIBE_ONLY) {
        st.executed = true;
        return OCI_SUCCESS;
    }
    // The statement is one unit of the session's transaction (each iteration a statement of its
    // own, which a row lock of another session may make wait); a failure undoes the failing
    // iteration, and the ones before it stay done.
    qzdb::Connection::Unit unit(conn);
    sqlite3_int64 lastInserted = 0; // the unit's end rolls SQLite back: the rowid is taken before
    for (const std::string& pre : st.tr.prelude)
        conn.execUser(pre, verbOf(kind));
    // An array INSERT is one statement for its statement triggers; each iteration of an UPDATE
    // or DELETE is a statement of its own, with its own.
    const bool statementPerIteration = st.tr.statementTriggers > 0 && kind != qzdb::StmtKind::Insert;
    const size_t eachIteration = st.tr.followUps.size() - (statementPerIteration ? 0 : st.tr.statementTriggers);
    const bool tracing = qzdb::traceEnabled();
    const ParameterBinds binds = parameterBinds(st);
    // one iteration, inside its unit; the rows it processed
    auto iteration = [&](ub4 i) {
        if (statementPerIteration && i > rowoff)
            for (size_t k = st.tr.prelude.size() - st.tr.statementTriggers; k < st.tr.prelude.size(); ++k)
                conn.execUser(st.tr.prelude[k], verbOf(kind));
        sqlite3_reset(st.cursor.get());
        bindIteration(st, i, binds);
        while (step(st)) {
        }
        ub4 rows = countsRows(st, 0) ? static_cast<ub4>(sqlite3_changes(conn.db())) : 0;
        if (kind == qzdb::StmtKind::Insert && rows > 0)
            lastInserted = sqlite3_last_insert_rowid(conn.db());
        if (eachIteration > 0)
            rows += runFollowUps(st, i, eachIteration);
        return rows;
    };
    auto failedAt = [&](ub4 i) {
        if (err)
            err->dmlRowOffset = i;
        sqlite3_reset(st.cursor.get());
        if (i > rowoff)
            keepIterations(unit, st, err, rowoff, i, std::current_exception());
    };
    if (kind == qzdb::StmtKind::Insert && eachIteration == 0 && !st.keepsRows && rowoff < iters) {
        // Rows of one INSERT each, whose failure SQLite undoes alone: one savepoint for them all.
        std::vector<ub4> rowsOf(iters - rowoff);
        size_t failed = iters;
        // An array's rows are stored with SQLite's triggers off when their table's only ones
        // are its fit triggers, whose fit then runs over a few rows at a time: a frame of
        // SQLite for each row's trigger costs more than the fit itself. The statements of the
        // connection are compiled again as the triggers go off and on, which a short array
        // does not make up for.
        constexpr ub4 kRowsFittedLater = 64;
        const bool many = iters - rowoff >= kRowsFittedLater;
        if (!st.fitsLater && many)
            findLaterFit(st, conn);
        bool unfitted = st.rowsToFit && many && !qzdb::plsql::firingTriggers();
        std::vector<sqlite3_int64> rowids(unfitted ? iters - rowoff : 0);
        struct Triggers { // on again, for the rows that run one by one and for what follows
            sqlite3* db;
            bool off = false;
            void on()
            {
                if (off)
                    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
                off = false;
            }
            ~Triggers() { on(); }
        } triggers{conn.db()};
        if (unfitted) {
            sqlite3_db_config(conn.db(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
            triggers.off = true;
        }
        // the fit of rows [from, to), by runs of rowids one after another
        auto fitRows = [&](size_t from, size_t to) {
            // the table's own fit, as its triggers' is, however the session may change it
            // (compiled again as the triggers went off)
            qzdb::Connection::TrustedScope trust(conn);
            // the rows of rowids first to last: none to change (most often), or changed
            auto fit = [&](sqlite3_int64 first, sqlite3_int64 last) {
                sqlite3_bind_int64(st.rowsToFit.get(), 1, first);
                sqlite3_bind_int64(st.rowsToFit.get(), 2, last);
                int rc = sqlite3_step(st.rowsToFit.get());
                sqlite3_reset(st.rowsToFit.get());
                if (rc != SQLITE_ROW)
                    return rc == SQLITE_DONE;
                if (!st.storedRowsFit) {
                    st.storedRowsFit = qzdb::SqliteStatement::prepare(conn.db(), st.storedRowsFitText, &rc, nullptr,
                                                                      SQLITE_PREPARE_PERSISTENT);
                    if (rc != SQLITE_OK || !st.storedRowsFit)
                        return false;
                }
                sqlite3_bind_int64(st.storedRowsFit.get(), 1, first);
                sqlite3_bind_int64(st.storedRowsFit.get(), 2, last);
                rc = sqlite3_step(st.storedRowsFit.get());
                sqlite3_reset(st.storedRowsFit.get());
                return rc == SQLITE_DONE;
            };
            for (size_t k = from; k < to;) {
                size_t e = k + 1;
                while (e < to && rowids[e - rowoff] == rowids[e - 1 - rowoff] + 1)
                    ++e;
                if (rowids[k - rowoff] == 0 || !fit(rowids[k - rowoff], rowids[e - 1 - rowoff]))
                    return false; // no single row was stored, or one does not fit
                k = e;
            }
            return true;
        };
        try {
            conn.runChangingRows(rowoff, iters, [&](size_t i) {
                if (!unfitted)
                    triggers.on();
                if (tracing)
                    qzdb::traceLine(bindTraceText(st, static_cast<ub4>(i)));
                rowsOf[i - rowoff] = iteration(static_cast<ub4>(i));
                if (unfitted)
                    rowids[i - rowoff] = rowsOf[i - rowoff] == 1 ? lastInserted : 0;
            }, failed, unfitted ? &unfitted : nullptr, fitRows);
        } catch (...) {
            if (failed == iters)
                throw; // a break: nothing of the statement stays
            for (size_t i = rowoff; i < failed; ++i)
                st.rowCount += rowsOf[i - rowoff];
            failedAt(static_cast<ub4>(failed));
            throw;
        }
        for (ub4 rows : rowsOf)
            st.rowCount += rows;
    } else {
        for (ub4 i = rowoff; i < iters; ++i) {
            conn.checkBreak();
            if (tracing)
                qzdb::traceLine(bindTraceText(st, i));
            ub4 rows = 0;
            try {
                conn.runChanging([&] { rows = iteration(i); });
            } catch (...) {
                failedAt(i);
                throw;
            }
            st.rowCount += rows;
        }
    }
    sqlite3_reset(st.cursor.get());
    if (eachIteration < st.tr.followUps.size()) {
        // the AFTER statement triggers of the whole INSERT: their error undoes all of it
        try {
            conn.runChanging([&] {
                for (size_t k = eachIteration; k < st.tr.followUps.size(); ++k)
                    conn.execUser(st.tr.followUps[k], verbOf(kind));
            });
        } catch (...) {
            st.rowCount = 0;
            if (err)
                err->dmlRowOffset = rowoff;
            throw;
        }
    }
    keepIterations(unit, st, err, rowoff, iters, nullptr);
    if (kind == qzdb::StmtKind::Insert && st.rowCount > 0)
        st.lastRowid = qzdb::rowidText(lastInserted);
    st.executed = true;
    if (mode & OCI_COMMIT_ON_SUCCESS)
        conn.commit();
    return OCI_SUCCESS;
}

sword execute(SvcH* svc, StmtH& st, ErrorH* err, ub4 iters, ub4 rowoff, ub4 mode)
{
    using K = qzdb::StmtKind;
    qzdb::Connection& conn = connectionOf(svc);
    std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
    qzdb::Connection::CallScope call(conn);
    if (!st.prepared)
        raise(24337);
    // everything the statement runs reads this time, a PL/SQL block's statements their own
    st.startedAt.take();
    qzdb::StatementTimeScope clock(st.startedAt);
    st.parseErrorOffset = 0;
    st.executed = false;
    st.rowCount = 0;
    st.rowsFetched = 0;
    st.lastRowid.clear();
    std::optional<qzdb::TranslationCache::Hold> checked;
    conn.refreshPrivileges(); // a privilege revoked since the last run ends here too
    translateForSession(svc, st, checked);
    checkTranslation(st);
    const K kind = st.tr.kind;
    if (kind != K::Select || !st.tr.prelude.empty())
        checked.reset();
    if (qzdb::traceEnabled())
        qzdb::traceLine("EXECUTE iters=" + std::to_string(iters) + " rowoff=" + std::to_string(rowoff) +
                        " mode=" + std::to_string(mode));
    if (std::optional<sword> done = runControlStatement(svc, st, err))
        return *done;
    if (st.tr.passThrough)
        return runEngineStatement(svc, st, err);
    if (kind == K::Select)
        return executeQuery(svc, st, err, iters, mode, checked);
    if (iters == 0)
        raise(24333);
    if (st.tr.sql.empty())
        return runWithoutSql(svc, st);
    if (st.tr.isDdl)
        return executeDdl(svc, st);
    if ((kind == K::Insert || kind == K::Update || kind == K::Delete) && isReturningDml(st))
        return executeReturningDml(svc, st, err, iters, rowoff, mode);
    return executeDml(svc, st, err, iters, rowoff, mode);
}

} // namespace

QZ_EXPORT sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len, ub4 language,
                               ub4 mode)
{
    return entry("OCIStmtPrepare", errhp, true, [&](ErrorH*) -> sword {
        auto* st = as<StmtH>(stmtp, OCI_HTYPE_STMT);
        if (!st)
            return OCI_INVALID_HANDLE;
        (void)language;
        (void)mode;
        prepareText(*st, stmt, stmt_len);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIStmtPrepare2(OCISvcCtx* svchp, OCIStmt** stmtp, OCIError* errhp, const OraText* stmt,
                                ub4 stmt_len, const OraText* key, ub4 key_len, ub4 language, ub4 mode)
{
    return entry("OCIStmtPrepare2", errhp, true, [&](ErrorH*) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        if (!svc || !stmtp)
            return OCI_INVALID_HANDLE;
        (void)language;
        (void)mode;
        auto* st = make<StmtH>(OCI_HTYPE_STMT, svc->env, svc->env);
        if (key && key_len)
            st->key.assign(reinterpret_cast<const char*>(key), key_len);
        try {
            // A long translation answers a break of the session as its other calls do.
            if (svc->session && lookup(svc->session, OCI_HTYPE_SESSION) && svc->session->conn) {
                qzdb::Connection& conn = *svc->session->conn;
                std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
                qzdb::Connection::CallScope call(conn);
                prepareText(*st, stmt, stmt_len);
                if (st->tr.errorCode == 1013)
                    raise(1013);
            } else {
                prepareText(*st, stmt, stmt_len);
            }
        } catch (...) {
            destroy(st);
            throw;
        }
        *stmtp = reinterpret_cast<OCIStmt*>(st);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIStmtRelease(OCIStmt* stmtp, OCIError* errhp, const OraText*, ub4, ub4)
{
    return entry("OCIStmtRelease", errhp, true, [&](ErrorH*) -> sword {
        auto* st = as<StmtH>(stmtp, OCI_HTYPE_STMT);
        if (!st)
            return OCI_INVALID_HANDLE;
        destroy(st);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                               const OCISnapshot*, OCISnapshot*, ub4 mode)
{
    return entry("OCIStmtExecute", errhp, true, [&](ErrorH* err) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        auto* st = as<StmtH>(stmtp, OCI_HTYPE_STMT);
        if (!svc || !st)
            return OCI_INVALID_HANDLE;
        return execute(svc, *st, err, iters, rowoff, mode);
    });
}

namespace {

sword fetch(StmtH& st, ErrorH* err, ub4 nrows, ub2 orientation, const char* name)
{
    (void)name;
    if (!st.executed || !st.session || !st.session->conn)
        raise(st.executed ? 1002 : 24338);
    if (st.tr.kind != qzdb::StmtKind::Select)
        raise(24374);
    if (orientation != OCI_FETCH_NEXT && orientation != 0 && orientation != OCI_FETCH_CURRENT)
        return unimplemented(err, "scrollable cursors");
    qzdb::Connection& conn = *st.session->conn;
    std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
    qzdb::Connection::CallScope call(conn);
    if (nrows == 0) {
        // A fetch of no rows cancels the cursor.
        if (st.cursor)
            sqlite3_reset(st.cursor.get());
        st.rowReady = false;
        st.done = true;
        st.rowsFetched = 0;
        return OCI_SUCCESS;
    }
    if (int ms = qzdb::slowFetchMs(); ms > 0)
        conn.sleepInterruptible(ms);
    return fetchRows(st, err, nrows);
}

} // namespace

namespace qzc {
sword executeStatement(SvcH* svc, StmtH& st, ErrorH* err, ub4 iters, ub4 rowoff, ub4 mode)
{
    return execute(svc, st, err, iters, rowoff, mode);
}
sword fetchStatement(StmtH& st, ErrorH* err, ub4 nrows) { return fetch(st, err, nrows, OCI_FETCH_NEXT, "fetch"); }
} // namespace qzc

QZ_EXPORT sword OCIStmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4)
{
    return entry("OCIStmtFetch", errhp, true, [&](ErrorH* err) -> sword {
        auto* st = as<StmtH>(stmtp, OCI_HTYPE_STMT);
        if (!st)
            return OCI_INVALID_HANDLE;
        return fetch(*st, err, nrows, orientation, "OCIStmtFetch");
    });
}

QZ_EXPORT sword OCIStmtFetch2(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, sb4 fetchOffset, ub4)
{
    return entry("OCIStmtFetch2", errhp, true, [&](ErrorH* err) -> sword {
        auto* st = as<StmtH>(stmtp, OCI_HTYPE_STMT);
        if (!st)
            return OCI_INVALID_HANDLE;
        if (fetchOffset != 0 && orientation == OCI_FETCH_NEXT)
            return unimplemented(err, "fetch offset");
        return fetch(*st, err, nrows, orientation, "OCIStmtFetch2");
    });
}

QZ_EXPORT sword OCIParamGet(const dvoid* hndlp, ub4 htype, OCIError* errhp, dvoid** parmdpp, ub4 pos)
{
    return entry("OCIParamGet", errhp, true, [&](ErrorH* err) -> sword {
        if (htype == OCI_DTYPE_PARAM) {
            auto* list = as<ParamH>(hndlp, OCI_DTYPE_PARAM);
            if (!list || !parmdpp)
                return OCI_INVALID_HANDLE;
            return paramGetFromList(*list, err, parmdpp, pos);
        }
        if (htype != OCI_HTYPE_STMT)
            return unimplemented(err, "OCIParamGet on this handle type");
        auto* st = as<StmtH>(hndlp, OCI_HTYPE_STMT);
        if (!st || !parmdpp)
            return OCI_INVALID_HANDLE;
        if (!st->described)
            raise(24338);
        if (pos < 1 || pos > st->cols.size())
            return record(err, qzdb::OraError{24334, "no descriptor for this position", -1, false});
        auto* p = make<ParamH>(OCI_DTYPE_PARAM, st->env, st);
        p->col = st->cols[pos - 1];
        p->session = st->session;
        *parmdpp = p;
        return OCI_SUCCESS;
    });
}
