// The release 7 cursor data area: open, parse, bind, describe, define, execute, fetch in
// batches, LONG values in parts, and close, over the statement handles of the handle-based
// calls.
#include "Release7.h"

#include "Catalog.h"
#include "Connection.h"
#include "Diagnostics.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

using namespace qzc;
using qzdb::OraError;
using qzdb::raise;

namespace {

Cursor7* openCursor(Logon7& l, Cda_Def* cda)
{
    std::memset(cda, 0, sizeof *cda);
    auto* c = make<Cursor7>(kHtypeCursor7, l.env, &l);
    c->logon = &l;
    c->cda = cda;
    c->stmt = make<StmtH>(OCI_HTYPE_STMT, l.env, c);
    c->stmt->keepsLongs = true;
    c->err = make<ErrorH>(OCI_HTYPE_ERROR, l.env, c);
    cda->rcsp = c;
    return c;
}

// The binds and defines of the text parsed before go with it: a new text is bound anew.
void forgetBindsAndDefines(StmtH& st)
{
    for (BindH* b : st.binds)
        destroy(b);
    st.binds.clear();
    for (DefineH* d : st.defines)
        if (d)
            destroy(d);
    st.defines.clear();
}

// What a query's binds hold now: the values, indicators and lengths of their first
// element, so that oexfet knows whether the execution odescr made still stands.
std::string bindSnapshot(const StmtH& st)
{
    std::string out;
    for (const BindH* b : st.binds) {
        out += b->name;
        out += '\0';
        if (b->valuep && b->valueSz > 0)
            out.append(static_cast<const char*>(b->valuep), static_cast<size_t>(b->valueSz));
        if (b->indp)
            out.append(static_cast<const char*>(b->indp), sizeof(sb2));
        if (b->alenp)
            out.append(reinterpret_cast<const char*>(b->alenp), sizeof(ub2));
        if (b->curelep)
            out.append(reinterpret_cast<const char*>(b->curelep), sizeof(ub4));
    }
    return out;
}

bool allBound(const StmtH& st)
{
    for (const std::string& name : st.tr.bindNames)
        if (std::none_of(st.binds.begin(), st.binds.end(), [&](const BindH* b) { return b->name == name; }))
            return false;
    return true;
}

// Runs a call on an open cursor: no exception crosses, the fault hook applies, and the end
// of the call is written to the area (return code, warning flags, parse error offset) and an
// error to the logon, for oerhms.
template <class F>
sword cursorCall(const char* name, Cda_Def* cda, F&& body)
{
    Cursor7* c = cursorOf(cda);
    if (!c) {
        if (cda) {
            cda->rc = 1001;
            cda->v2_rc = -1;
        }
        return 1001;
    }
    c->err->has = false;
    const OraError e = callBody(name, c->err, [&] { return body(*c); });
    cda->peo = c->stmt->parseErrorOffset;
    return finishCall(cda, c->logon, e);
}

// Executes the cursor's statement (a query without fetching); the rows processed, the
// function type and, after an INSERT, the ROWID of its last row go to the area, also when
// the statement failed part way.
int execute(Cursor7& c, ub4 iters, ub4 rowoff)
{
    StmtH& st = *c.stmt;
    Logon7& l = *c.logon;
    c.describedByExecution = false;
    qzdb::Connection& conn = connectionOf(l.svc);
    const sqlite3_int64 lastRowBefore = sqlite3_last_insert_rowid(conn.db());
    // A query runs without fetching: its rows come with oexfet and ofen.
    const bool query = st.tr.kind == qzdb::StmtKind::Select;
    sword status;
    try {
        status = executeStatement(l.svc, st, c.err, query ? 0 : iters, rowoff, OCI_DEFAULT);
    } catch (...) {
        // An array stops at its first bad row: the rows before it count.
        c.cda->rpc = st.rowCount;
        throw;
    }
    c.cda->rpc = st.rowCount;
    c.cda->ft = static_cast<ub2>(st.tr.sqlFunctionCode);
    const sqlite3_int64 lastRow = sqlite3_last_insert_rowid(conn.db());
    setRowid(*c.cda, st.tr.kind == qzdb::StmtKind::Insert && lastRow != lastRowBefore ? rowid7(lastRow) : Rowid7{});
    const int code = codeOf(status, c.err);
    if (l.autoCommit && !query) {
        std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
        qzdb::Connection::CallScope scope(conn);
        conn.commit();
    }
    return code;
}

int fetch(Cursor7& c, ub4 nrows)
{
    StmtH& st = *c.stmt;
    const sword status = fetchStatement(st, c.err, nrows);
    c.cda->rpc = st.rowCount;
    return codeOf(status, c.err);
}

} // namespace

namespace qzc {

Cursor7* cursorOf(const Cda_Def* cda)
{
    if (!cda)
        return nullptr;
    auto* c = as<Cursor7>(cda->rcsp, kHtypeCursor7);
    return c && c->cda == cda ? c : nullptr;
}

} // namespace qzc

QZ_EXPORT sword oopen(Cda_Def* cursor, Lda_Def* lda, OraText*, sword, sword, OraText*, sword)
{
    if (!cursor)
        return 1001;
    Logon7* l = loggedOn(lda);
    if (!l) {
        std::memset(cursor, 0, sizeof *cursor);
        cursor->rc = 1012;
        return 1012;
    }
    return finishCall(cursor, l, callBody("oopen", l->err, [&] {
                          // An area still open is closed first.
                          if (Cursor7* old = cursorOf(cursor))
                              destroy(old);
                          openCursor(*l, cursor);
                          return 0;
                      }));
}

QZ_EXPORT sword oclose(Cda_Def* cursor)
{
    Cursor7* c = cursorOf(cursor);
    if (!c) {
        if (cursor)
            cursor->rc = 1001;
        return 1001;
    }
    destroy(c);
    std::memset(cursor, 0, sizeof *cursor);
    return 0;
}

QZ_EXPORT sword oparse(Cda_Def* cursor, OraText* sqlstm, sb4 sqllen, sword defflg, ub4)
{
    // The V6 and V7 behaviours differ in nothing the engine serves.
    return cursorCall("oparse", cursor, [&](Cursor7& c) -> int {
        StmtH& st = *c.stmt;
        c.describedByExecution = false;
        forgetBindsAndDefines(st);
        const ub4 len = !sqlstm ? 0 : sqllen < 0 ? static_cast<ub4>(std::strlen(reinterpret_cast<char*>(sqlstm)))
                                                 : static_cast<ub4>(sqllen);
        prepareStatement(st, sqlstm, len);
        c.cda->ft = static_cast<ub2>(st.tr.sqlFunctionCode);
        c.cda->rpc = 0;
        setRowid(*c.cda, Rowid7{});
        if (defflg == 0) {
            // Parsed at once: a fault of the text is reported now, and DDL runs now, as
            // the server does for a parse that is not deferred.
            if (st.tr.errorCode) {
                st.parseErrorOffset = static_cast<ub2>(std::max(0, st.tr.errorOffset));
                raise(st.tr.errorCode,
                      st.tr.errorText.empty() ? qzdb::oraMessage(st.tr.errorCode) : st.tr.errorText,
                      st.tr.errorOffset);
            }
            if (st.tr.isDdl)
                return execute(c, 1, 0);
        }
        return 0;
    });
}

QZ_EXPORT sword obndra(Cda_Def* cursor, OraText* sqlvar, sword sqlvl, ub1* progv, sword progvl, sword ftype, sword,
                       sb2* indp, ub2* alen, ub2* arcode, ub4 maxsiz, ub4* cursiz, OraText*, sword, sword)
{
    // A new bind leaves the describe's execution standing while the values are the same:
    // oexfet compares them.
    return cursorCall("obndra", cursor, [&](Cursor7& c) -> int {
        OCIBind* bind = nullptr;
        if (ftype != SQLT_CUR)
            return codeOf(bindByName(*c.stmt, &bind, sqlvar, sqlvl, progv, progvl, static_cast<ub2>(ftype), indp,
                                     alen, arcode, maxsiz, maxsiz ? cursiz : nullptr, OCI_DEFAULT),
                          c.err);
        // A cursor variable: the area named is opened here, on this logon, for the block
        // that opens its query.
        // The area's length may be given as -1 (the interface's "not given"),
        // as clients written for cursor variables pass it; a length given is
        // that of a whole area.
        auto* area = reinterpret_cast<Cda_Def*>(progv);
        if (!area || (progvl >= 0 && progvl < static_cast<sword>(sizeof(Cda_Def))) || area == c.cda)
            raise(1001);
        Cursor7* child = cursorOf(area);
        if (child && child->logon != c.logon) {
            destroy(child);
            child = nullptr;
        }
        if (!child)
            child = openCursor(*c.logon, area);
        forgetBindsAndDefines(*child->stmt);
        child->stmt->dropCursor();
        child->stmt->prepared = false;
        child->stmt->executed = false;
        child->stmt->described = false;
        child->stmt->cols.clear();
        std::string name = sqlvar ? std::string(reinterpret_cast<const char*>(sqlvar),
                                                sqlvl < 0 ? std::strlen(reinterpret_cast<const char*>(sqlvar))
                                                          : static_cast<size_t>(sqlvl))
                                  : std::string();
        StmtH*& slot = c.cursorSlots[qzdb::upperAscii(name)];
        slot = child->stmt;
        return codeOf(bindByName(*c.stmt, &bind, sqlvar, sqlvl, &slot, sizeof slot, SQLT_RSET, indp, alen, arcode, 0,
                                 nullptr, OCI_DEFAULT),
                      c.err);
    });
}

QZ_EXPORT sword odescr(Cda_Def* cursor, sword pos, sb4* dbsize, sb2* dbtype, sb1* cbuf, sb4* cbufl, sb4* dsize,
                       sb2* prec, sb2* scale, sb2* nullok)
{
    return cursorCall("odescr", cursor, [&](Cursor7& c) -> int {
        StmtH& st = *c.stmt;
        if (!st.prepared)
            raise(1001);
        if (!st.described) {
            if (st.tr.kind != qzdb::StmtKind::Select)
                raise(1007);
            // The columns of expressions are typed by the first row, as when the query
            // runs: the query runs here when its binds are there, and oexfet fetches from
            // this execution while their values stay as they are.
            if (allBound(st)) {
                execute(c, 0, 0);
                c.describedByExecution = true;
                c.bindSnapshot = bindSnapshot(st);
            } else {
                codeOf(executeStatement(c.logon->svc, st, c.err, 0, 0, OCI_DESCRIBE_ONLY), c.err);
            }
        }
        if (pos < 1 || static_cast<size_t>(pos) > st.cols.size())
            raise(1007);
        const ColumnDesc& col = st.cols[static_cast<size_t>(pos) - 1];
        if (dbsize)
            *dbsize = col.size;
        if (dbtype)
            *dbtype = static_cast<sb2>(col.sqlt);
        if (cbuf && cbufl) {
            const size_t n = std::min(col.name.size(), static_cast<size_t>(std::max<sb4>(0, *cbufl)));
            std::memcpy(cbuf, col.name.data(), n);
            *cbufl = static_cast<sb4>(n);
        }
        if (dsize)
            *dsize = col.sqlt == SQLT_NUM ? (col.precision ? col.precision + 2 : 40)
                     : col.sqlt == SQLT_DAT ? 9
                                            : col.size;
        if (prec)
            *prec = col.precision;
        if (scale)
            *scale = col.scale;
        if (nullok)
            *nullok = col.nullable ? 1 : 0;
        return 0;
    });
}

QZ_EXPORT sword odefin(Cda_Def* cursor, sword pos, ub1* buf, sword bufl, sword ftype, sword, sb2* indp, OraText*,
                       sword, sword, ub2* rlen, ub2* rcode)
{
    return cursorCall("odefin", cursor, [&](Cursor7& c) -> int {
        if (pos < 1)
            raise(1007);
        defineByPos(*c.stmt, static_cast<ub4>(pos), buf, bufl, static_cast<ub2>(ftype), indp, rlen, rcode, OCI_DEFAULT);
        return 0;
    });
}

QZ_EXPORT sword oexec(Cda_Def* cursor)
{
    return cursorCall("oexec", cursor, [&](Cursor7& c) -> int { return execute(c, 1, 0); });
}

QZ_EXPORT sword oexn(Cda_Def* cursor, sword iters, sword rowoff)
{
    return cursorCall("oexn", cursor, [&](Cursor7& c) -> int {
        return execute(c, static_cast<ub4>(std::max<sword>(0, iters)), static_cast<ub4>(std::max<sword>(0, rowoff)));
    });
}

QZ_EXPORT sword oexfet(Cda_Def* cursor, ub4 nrows, sword cancel, sword exact)
{
    return cursorCall("oexfet", cursor, [&](Cursor7& c) -> int {
        StmtH& st = *c.stmt;
        const bool reuse = c.describedByExecution && st.executed && c.bindSnapshot == bindSnapshot(st);
        if (!reuse) {
            const int code = execute(c, 1, 0);
            if (st.tr.kind != qzdb::StmtKind::Select)
                return code;
        }
        c.describedByExecution = false;
        const int code = fetch(c, nrows);
        if (exact && code == 0) {
            // More rows than asked for is an error of an exact fetch.
            qzdb::Connection& conn = connectionOf(c.logon->svc);
            std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
            qzdb::Connection::CallScope scope(conn);
            if (!st.done && (st.rowReady || stepCursor(st))) {
                st.rowReady = true;
                fetchStatement(st, c.err, 0);
                raise(1422);
            }
        }
        if (cancel)
            fetchStatement(st, c.err, 0);
        return code;
    });
}

QZ_EXPORT sword ofen(Cda_Def* cursor, sword nrows)
{
    return cursorCall("ofen", cursor,
                      [&](Cursor7& c) -> int { return fetch(c, static_cast<ub4>(std::max<sword>(0, nrows))); });
}

QZ_EXPORT sword oflng(Cda_Def* cursor, sword pos, ub1* buf, sb4 bufl, sword, ub4* retl, sb4 offset)
{
    return cursorCall("oflng", cursor, [&](Cursor7& c) -> int {
        const StmtH& st = *c.stmt;
        if (pos < 1 || static_cast<size_t>(pos) > st.cols.size())
            raise(1007);
        const ub2 type = st.cols[static_cast<size_t>(pos) - 1].sqlt;
        if (type != SQLT_LNG && type != SQLT_LBI)
            raise(932, "inconsistent datatypes: expected LONG got " + std::to_string(type));
        // The value of the row fetched last, as its define of type LONG or LONG RAW kept it.
        static const std::string none;
        const size_t k = static_cast<size_t>(pos) - 1;
        const std::string& value = k < st.lastLongs.size() ? st.lastLongs[k] : none;
        const size_t from = static_cast<size_t>(std::max<sb4>(0, offset));
        const size_t n = from < value.size() ? std::min(value.size() - from, static_cast<size_t>(std::max<sb4>(0, bufl)))
                                             : 0;
        if (buf && n)
            std::memcpy(buf, value.data() + from, n);
        if (retl)
            *retl = static_cast<ub4>(n);
        return 0;
    });
}
