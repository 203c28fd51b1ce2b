// Database triggers on tables: CREATE / DROP / ALTER TRIGGER, the schema's table that keeps
// them, and their firing.
//
// SQLite's own triggers cannot run PL/SQL nor change the row a BEFORE trigger sees, so the
// engine fires them itself, and only for tables that have triggers (other statements are
// translated as they always were):
// - statement triggers: the translated statement gets a prelude and a follow-up that call
//   qz_trg_stmt before and after it;
// - BEFORE row triggers of INSERT and UPDATE: the translated statement writes each row
//   through qz_trg_row, which runs them and gives the row they leave (qz_trg_new), so that
//   the row written, its constraints and RETURNING see what the triggers made of :NEW;
// - BEFORE DELETE and AFTER row triggers: SQLite triggers of the table (qz_trg_*) call
//   qz_trg_row for each row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qzdb {

class Connection;
struct Translation;

namespace plsql {

// Whether the text is CREATE [OR REPLACE] [EDITIONABLE | NONEDITIONABLE] TRIGGER, DROP TRIGGER
// or ALTER TRIGGER.
bool isTriggerStatement(std::string_view text);

// Runs it; true when the trigger was stored with compilation errors (ORA-24344 for the client).
bool runTriggerStatement(Connection& conn, std::string_view text);

// ALTER TABLE t ENABLE | DISABLE ALL TRIGGERS: whether the text is one.
bool isTableTriggersStatement(std::string_view text);
void runTableTriggersStatement(Connection& conn, std::string_view text);

// Makes a translated INSERT, UPDATE, DELETE or MERGE fire the triggers of its table (nothing
// changes for a table without triggers); the Oracle text is the statement as written.
void applyTriggers(Connection& conn, std::string_view oracleText, Translation& tr);

// Changes with every change of any schema's triggers: a translation of DML made under another
// value may fire triggers that are gone or miss new ones.
uint64_t triggersGeneration();

// After DDL of tables (their columns, which the triggers' rows hold, and what their bodies
// read): the triggers the engine knows are read and compiled again.
void forgetTableTriggers();

// After DDL of table `table` of the session's schema: its triggers that name a column it no
// longer has are INVALID (and compiled again as they next fire).
void triggerLostColumns(Connection& conn, const std::string& table);

// Whether a table has triggers of its own (enabled or not).
bool hasTriggers(Connection& conn, const std::string& owner, const std::string& table);

// Whether a trigger is running on this thread (its statements are part of the one that fired it).
bool firingTriggers();

// ORA-04091 when the statement names a table whose rows a statement in progress on this thread
// changes, or a view that reads it, and a row trigger of that statement or a function it called
// runs it.
void checkNotMutating(Connection& conn, const Translation& tr);

// While it lives (a function called from SQL runs), the tables the connection's statements in
// progress change are mutating for it, but for a single-row INSERT ... VALUES.
class CalledFromSql {
public:
    explicit CalledFromSql(Connection& conn);
    ~CalledFromSql();
    CalledFromSql(const CalledFromSql&) = delete;
    CalledFromSql& operator=(const CalledFromSql&) = delete;

private:
    size_t was_;
};

// The functions the rewritten statements and the SQLite triggers call. Once per connection.
void registerTriggerFunctions(Connection& conn);

// The rows of ALL_TRIGGERS and ALL_TRIGGER_COLS of one schema, whose owner is the SQL
// expression `owner` and whose database the quoted name `db`.
std::string triggersDictionary(const std::string& owner, const std::string& db);
std::string triggerColumnsDictionary(const std::string& owner, const std::string& db);

// After DROP TABLE: the triggers of tables that are gone go too, as the server drops them.
void dropTriggersOfMissingTables(Connection& conn);

} // namespace plsql
} // namespace qzdb
