// The statements of a CURSOR(...) column: each row's value holds the rows of the column's
// subquery for that row (engine/CursorValue.h); the row's statement handle gives them as a
// query it ran would, through a statement of its own that only carries the kept rows.
#include "Statement.h"

#include "Connection.h"
#include "CursorValue.h"
#include "OraError.h"

#include <sqlite3.h>

using namespace qzc;
using qzdb::raise;

namespace {

// A value of the rows as SQLite holds one, for the statement that carries them.
class ValueMaker {
public:
    explicit ValueMaker(sqlite3* db) : stmt_(qzdb::SqliteStatement::prepare(db, "SELECT ?1"))
    {
        if (!stmt_)
            raise(600, "internal error code, arguments: [qzdb], [cursor column]");
    }

    sqlite3_value* make(const qzdb::CursorCell& cell)
    {
        sqlite3_stmt* st = stmt_.get();
        sqlite3_reset(st);
        switch (cell.kind) {
        case qzdb::CursorCell::Integer: sqlite3_bind_int64(st, 1, cell.i); break;
        case qzdb::CursorCell::Float: sqlite3_bind_double(st, 1, cell.f); break;
        case qzdb::CursorCell::Text:
            sqlite3_bind_text(st, 1, cell.s.data(), int(cell.s.size()), SQLITE_TRANSIENT);
            break;
        case qzdb::CursorCell::Blob:
            sqlite3_bind_blob(st, 1, cell.s.data(), int(cell.s.size()), SQLITE_TRANSIENT);
            break;
        default: sqlite3_bind_null(st, 1); break;
        }
        if (sqlite3_step(st) != SQLITE_ROW)
            raise(600, "internal error code, arguments: [qzdb], [cursor column]");
        sqlite3_value* v = sqlite3_value_dup(sqlite3_column_value(st, 0));
        if (!v)
            raise(4030);
        return v;
    }

private:
    qzdb::SqliteStatement stmt_;
};

} // namespace

namespace qzc {

void openCursorColumn(StmtH& nested, SessionH& session, std::string_view value)
{
    qzdb::CursorValue rows;
    if (!qzdb::decodeCursorValue(value, rows))
        raise(932, "inconsistent datatypes: expected CURSOR got BINARY");
    nested.dropCursor();
    nested.sql = "CURSOR";
    nested.tr = qzdb::Translation{};
    nested.tr.kind = qzdb::StmtKind::Select;
    nested.tr.stmtType = qzdb::stmt_type::Select;
    nested.tr.sqlFunctionCode = qzdb::sql_fn::Select;
    nested.tr.selectNames = rows.names;
    nested.tr.selectTypes = rows.types;
    nested.trSession = &session;
    nested.prepared = true;
    nested.described = false;
    nested.cols.clear();
    nested.rowCount = 0;
    nested.rowsFetched = 0;

    qzdb::Connection& conn = *session.conn;
    std::string carrier = "SELECT ";
    for (size_t i = 1; i <= rows.names.size(); ++i)
        carrier += (i > 1 ? ", ?" : "?") + std::to_string(i);
    {
        qzdb::Connection::TrustedScope trust(conn);
        int rc = SQLITE_OK;
        nested.cursor = qzdb::SqliteStatement::prepare(conn.db(), carrier, &rc);
        if (rc != SQLITE_OK)
            throw qzdb::OraException(qzdb::mapSqliteError(conn.db(), rc, qzdb::SqlVerb::Other, conn.currentSchema()));
    }
    nested.session = &session;
    attachCursor(&session, &nested);
    nested.keepsRows = true;
    ValueMaker maker(conn.db());
    for (const std::vector<qzdb::CursorCell>& row : rows.rows) {
        std::vector<sqlite3_value*> values;
        values.reserve(row.size());
        try {
            for (const qzdb::CursorCell& cell : row)
                values.push_back(maker.make(cell));
        } catch (...) {
            for (sqlite3_value* v : values)
                sqlite3_value_free(v);
            throw;
        }
        nested.keptRows.push_back(std::move(values));
    }
    nested.rowReady = !nested.keptRows.empty() && stepCursor(nested);
    nested.done = !nested.rowReady;
    describeColumns(nested, nested.rowReady);
    nested.executed = true;
}

} // namespace qzc
