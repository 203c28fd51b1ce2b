// Anonymous PL/SQL blocks: the engine's interpreter (PlSql.h) with the
// statement's binds as its host. Values written into binds go through the
// define conversions, so an OUT bind receives what a fetch into the same
// buffer would; a REF CURSOR bind (SQLT_RSET) gets its statement handle opened.
#include "Statement.h"

#include "Catalog.h"
#include "Connection.h"
#include "OracleSqlLexer.h"
#include "PlSql.h"
#include "SqlGate.h"
#include "SqliteStatement.h"
#include "TranslationCache.h"

#include <sqlite3.h>

#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace {

class ClientHost : public qzdb::plsql::Host {
public:
    // Binds by position count `names`, the distinct names of the text in order.
    ClientHost(SessionH& session, StmtH& block, std::vector<std::string> names)
        : session_(session), block_(block), names_(std::move(names))
    {
    }

    // Every placeholder of the block must be bound before anything runs, as the
    // server checks: a handler inside the block must not swallow ORA-01008.
    void checkBound()
    {
        for (const std::string& n : names_)
            bind(n);
    }

    void bindIn(sqlite3_stmt* st, int k, const std::string& name) override { bindValue(st, k, bind(name), 0); }

    void assignOut(const std::string& name, sqlite3_value* v) override
    {
        BindH& b = bind(name);
        if (b.dty == SQLT_CLOB || b.dty == SQLT_BLOB) {
            // A locator receives the value, as a fetch into it would (RETURNING
            // of a LOB column, or an assignment).
            void* p = nullptr;
            if (b.valuep)
                std::memcpy(&p, b.valuep, sizeof p);
            auto* l = as<LobH>(p, OCI_DTYPE_LOB);
            if (!l)
                raise(22275, "invalid LOB locator specified");
            if (!l->init || !l->temporary) {
                l->init = true;
                l->lobType = b.dty;
                l->temporary = false;
                l->rowTable.clear(); // until RETURNING names the row
            }
            LobH& lob = *l;
            const bool null = !v || sqlite3_value_type(v) == SQLITE_NULL;
            lob.data = null ? std::string()
                            : std::string(static_cast<const char*>(sqlite3_value_blob(v)),
                                          static_cast<size_t>(sqlite3_value_bytes(v)));
            // The indicator tells the client whether the locator now holds a value.
            if (b.indp)
                *static_cast<sb2*>(b.indp) = null ? -1 : 0;
            return;
        }
        write(b, 0, v);
    }

    void assignOutElement(const std::string& name, unsigned index, sqlite3_value* v) override
    {
        BindH& b = bind(name);
        if (b.maxarr && index >= b.maxarr)
            raise(6513, "PL/SQL: index for PL/SQL table out of range for host language array");
        write(b, index, v);
    }

    void setElementCount(const std::string& name, unsigned count) override
    {
        BindH& b = bind(name);
        if (b.curelep)
            *b.curelep = count;
    }

    unsigned elementCapacity(const std::string& name) override { return bind(name).maxarr; }

    bool takesPlainValue(const std::string& name) override
    {
        const BindH& b = bind(name);
        switch (b.dty) {
        case SQLT_CLOB:
        case SQLT_BLOB:
        case SQLT_BFILEE:
        case SQLT_CFILEE:
        case SQLT_NTY:
        case SQLT_REF:
        case SQLT_RSET:
        case SQLT_CUR: return false;
        default: return b.maxarr == 0 && !b.tdo;
        }
    }

    std::string lobValue(const std::string& name) override { return locator(bind(name)).data; }

    void returnedLob(const std::string& name, const std::string& table, const std::string& column,
                     const std::string& rowid) override
    {
        BindH& b = bind(name);
        if ((b.dty != SQLT_CLOB && b.dty != SQLT_BLOB) || !b.valuep)
            return;
        LobH& lob = locator(b);
        if (lob.temporary)
            return;
        lob.rowTable = table;
        lob.rowColumn = column;
        lob.rowid = rowid;
        lob.session = &session_;
    }

    void setLobValue(const std::string& name, const std::string& value) override
    {
        LobH& lob = locator(bind(name));
        if (!lob.temporary)
            raise(22920, "row containing the LOB value is not locked");
        lob.data = value;
    }

    void openCursor(const std::string& name, const std::string& oracleSelect) override
    {
        BindH& b = bind(name);
        if (b.dty != SQLT_RSET || !b.valuep)
            raise(6550, "line 1, column 1:\nPLS-00382: expression is of wrong type");
        void* handle = nullptr;
        std::memcpy(&handle, b.valuep, sizeof handle);
        auto* child = as<StmtH>(handle, OCI_HTYPE_STMT);
        if (!child || child == &block_)
            raise(1001);
        child->dropCursor();
        child->sql = oracleSelect;
        child->tr = qzdb::translateStatement(child->sql, std::string(), session_.conn.get());
        child->trSession = &session_;
        if (child->tr.errorCode)
            raise(child->tr.errorCode,
                  child->tr.errorText.empty() ? qzdb::oraMessage(child->tr.errorCode) : child->tr.errorText);
        if (child->tr.kind != qzdb::StmtKind::Select)
            raise(6550, "line 1, column 1:\nPLS-00103: Encountered the symbol \"" + qzdb::upperAscii(oracleSelect.substr(0, oracleSelect.find(' '))) + "\"");
        child->prepared = true;
        child->executed = false;
        child->described = false;
        child->cols.clear();
        child->rowCount = 0;
        child->rowsFetched = 0;
        for (const std::string& pre : child->tr.prelude)
            session_.conn->execUser(pre);
        compileCursor(*child, &session_);
        child->startedAt.take(); // opened here: its fetches go on with the time of the OPEN
        child->rowReady = stepCursor(*child);
        child->done = !child->rowReady;
        describeColumns(*child, child->rowReady);
        child->executed = true;
    }

private:
    SessionH& session_;
    StmtH& block_;
    std::vector<std::string> names_;

    BindH& bind(const std::string& name)
    {
        for (BindH* b : block_.binds)
            if (!b->name.empty() && b->name == name)
                return *b;
        auto it = std::find(names_.begin(), names_.end(), name);
        if (it != names_.end()) {
            ub4 position = static_cast<ub4>(it - names_.begin()) + 1;
            for (BindH* b : block_.binds)
                if (b->name.empty() && b->position == position)
                    return *b;
        }
        raise(1008);
    }

    LobH& locator(BindH& b)
    {
        void* p = nullptr;
        if ((b.dty != SQLT_CLOB && b.dty != SQLT_BLOB) || !b.valuep)
            raise(6550, "line 1, column 1:\nPLS-00306: wrong number or types of arguments in call to a LOB routine");
        std::memcpy(&p, b.valuep, sizeof p);
        auto* lob = as<LobH>(p, OCI_DTYPE_LOB);
        if (!lob || !lob->init)
            raise(22275, "invalid LOB locator specified");
        if (lob->temporary && !as<SessionH>(lob->session, OCI_HTYPE_SESSION))
            raise(22922);
        return *lob;
    }

    // Writes a value into element `row` of a bind, converted as a define of
    // the bind's type would convert it.
    void write(BindH& b, ub4 row, sqlite3_value* v)
    {
        qzdb::Connection& conn = *session_.conn;
        StmtH eval;
        eval.type = OCI_HTYPE_STMT;
        eval.sql = "select :\"qz#x\" from dual";
        eval.tr = qzdb::translateStatement(eval.sql, std::string(), &conn);
        eval.prepared = true;
        // The session keeps the compiled statement for every value written: the handle only
        // holds it meanwhile, and gives it back reset.
        qzdb::SqliteStatement& kept = conn.translations().compiled(eval.tr.sql, [&](qzdb::SqliteStatement& made) {
            int rc = SQLITE_OK;
            made = qzdb::SqliteStatement::prepare(conn.db(), eval.tr.sql, &rc);
            if (!made)
                throw qzdb::OraException(qzdb::mapSqliteError(conn.db(), rc, qzdb::SqlVerb::Other, conn.currentSchema()));
        });
        struct Borrowed {
            StmtH& st;
            qzdb::SqliteStatement& kept;
            ~Borrowed()
            {
                sqlite3_reset(st.cursor.get());
                std::swap(st.cursor, kept);
                st.session = nullptr;
            }
        } borrowed{eval, kept};
        std::swap(eval.cursor, kept);
        eval.session = &session_;
        if (v)
            sqlite3_bind_value(eval.cursor.get(), 1, v);
        if (!stepCursor(eval))
            raise(1403);
        describeColumns(eval, true);
        DefineH d;
        d.valuep = b.valuep;
        d.valueSz = b.valueSz;
        d.dty = b.dty;
        d.indp = b.indp;
        d.rlenp = b.alenp;
        d.rcodep = b.rcodep;
        d.valueSkip = b.valueSkip;
        d.indSkip = b.indSkip;
        d.rlenSkip = b.alenSkip;
        d.rcodeSkip = b.rcodeSkip;
        // Text goes back in the character set the bind asked for.
        d.csid = b.csid;
        d.csform = b.csform;
        // An object or REF bind receives its instance as a fetch into it would.
        d.tdo = b.tdo;
        d.objects = b.objects;
        d.objectInds = b.objectInds;
        if (defineValue(eval, d, 0, row))
            raise(6502, "PL/SQL: numeric or value error: character string buffer too small");
    }
};

} // namespace

namespace qzc {

void runBlock(SessionH& session, StmtH& st)
{
    // (the block's text is only classified by its translation, which lists its bind names)
    ClientHost host(session, st, st.tr.bindNames);
    host.checkBound();
    qzdb::plsql::runBlock(*session.conn, st.sql, host);
}

bool isReturningDml(const StmtH& st) { return qzdb::plsql::hasReturningInto(st.sql); }

ub4 runReturningDml(SessionH& session, StmtH& st)
{
    // (the translation's names are those of the text it rewrote)
    std::vector<std::string> names;
    for (const qzdb::sql::Token& t : qzdb::sql::tokenize(st.sql).tokens)
        if (t.kind == qzdb::sql::Tok::Bind && std::find(names.begin(), names.end(), t.value) == names.end())
            names.push_back(t.value);
    ClientHost host(session, st, std::move(names));
    host.checkBound();
    return qzdb::plsql::runReturningDml(*session.conn, st.sql, host);
}

} // namespace qzc
