#include "ScriptRunner.h"

#include "Connection.h"
#include "OraError.h"
#include "Catalog.h"
#include "SqlGate.h"

#include <sqlite3.h>

namespace qzdb {

void applySessionSettings(Connection& conn, const Translation& t)
{
    for (const auto& [name, value] : t.sessionSettings) {
        if (name == "NLS_DATE_FORMAT")
            setOracleDateFormat(conn.db(), value);
        else if (name == "CURRENT_SCHEMA")
            conn.setCurrentSchema(upperAscii(value));
    }
}

void runStatement(Connection& conn, std::string_view oracleSql)
{
    Translation t = translateStatement(oracleSql, conn.currentSchema(), &conn);
    if (t.errorCode)
        raise(t.errorCode, t.errorText.empty() ? oraMessage(t.errorCode) : t.errorText, t.errorOffset);
    switch (t.kind) {
    case StmtKind::Commit: conn.commit(); return;
    case StmtKind::Rollback: conn.rollback(); return;
    case StmtKind::AlterSession:
        applySessionSettings(conn, t);
        return;
    case StmtKind::PlsqlBlock:
    case StmtKind::Call: raise(3001, "unimplemented feature (PL/SQL blocks)");
    default: break;
    }
    if (t.isDdl)
        conn.commit();
    else if (t.kind != StmtKind::Select)
        conn.beginTransaction();
    for (const std::string& pre : t.prelude)
        conn.execUser(pre);
    if (t.sql.empty())
        return;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(conn.db(), t.sql.c_str(), static_cast<int>(t.sql.size()), &st, &tail);
    if (rc != SQLITE_OK)
        throw OraException(mapSqliteError(conn.db(), rc, SqlVerb::Other, conn.currentSchema()));
    SqlVerb verb = t.kind == StmtKind::Delete ? SqlVerb::Delete : SqlVerb::Other;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        OraError e = mapSqliteError(conn.db(), rc, verb, conn.currentSchema());
        sqlite3_finalize(st);
        throw OraException(e);
    }
    sqlite3_finalize(st);
}

} // namespace qzdb
