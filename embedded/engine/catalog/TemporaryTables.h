// Global temporary tables: the definition is kept in the schema's catalogue table
// qz_temp_tables, the table itself is SQLite's temporary table of each session (so its rows are
// the session's alone); ON COMMIT DELETE ROWS empties it at every commit.
#pragma once

namespace qzdb {

class Connection;

// Makes the session's temporary tables of its own schema's definitions. At logon.
void restoreTemporaryTables(Connection& conn);

// Empties the temporary tables whose rows last to the end of the transaction; part of the
// commit, not of the session's changes.
void deleteTransactionRows(Connection& conn);

} // namespace qzdb
