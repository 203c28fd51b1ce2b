/*
 * Turns the definitions kept in main.qz_temp_tables into tables of the session and empties those
 * marked DELETE. Both functions read a list of strings first, then run one statement per entry.
 * Each query looks in temp.sqlite_master, so only absent tables are made and only present ones
 * emptied.
 */
#include "TemporaryTables.h"

#include "Connection.h"
#include "OraError.h"
#include "OracleSqlLexer.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace qzdb {

namespace {

std::vector<std::string> column(Connection& conn, const std::string& sql)
{
    // The list is read to its end before the callers act on it, so no SELECT is still stepping
    // through temp.sqlite_master while they change it.
    std::vector<std::string> out;
    SqliteStatement st = SqliteStatement::prepare(conn.db(), sql);
    if (!st)
        return out; // a schema file without the catalogue table
    while (st.step() == SQLITE_ROW)
        out.push_back(st.text(0));
    return out;
}

} // namespace

void restoreTemporaryTables(Connection& conn)
{
    Connection::TrustedScope trust(conn);
    for (const std::string& ddl : column(conn, "SELECT g.ddl FROM main.qz_temp_tables g WHERE NOT EXISTS (SELECT 1 FROM "
                                               "temp.sqlite_master m WHERE m.name = g.table_name)"))
        sqlite3_exec(conn.db(), ddl.c_str(), nullptr, nullptr, nullptr);
}

void deleteTransactionRows(Connection& conn)
{
    Connection::TrustedScope trust(conn);
    for (const std::string& table : column(conn, "SELECT g.table_name FROM main.qz_temp_tables g WHERE g.on_commit = "
                                                 "'DELETE' AND EXISTS (SELECT 1 FROM temp.sqlite_master m WHERE "
                                                 "m.type = 'table' AND m.name = g.table_name)"))
        conn.execTrusted(("DELETE FROM temp." + sql::quoteIdent(table)).c_str());
}

} // namespace qzdb
