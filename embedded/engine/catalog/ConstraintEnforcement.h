// The constraints the engine enforces itself: those ALTER TABLE adds (SQLite adds none to a
// table it has made), kept in the catalogue with a row in qz_constraint_states. A primary or
// unique key gets a unique index named after it (qz_engine_indexes says which ones the engine
// made), a check and a NOT NULL triggers (qz_ck_*, not shown by the dictionary views), a
// foreign key the triggers of KeyTriggers.h and, ON DELETE CASCADE or SET NULL, a trigger of
// its parent. A disabled one has none of them. Composite unique keys of every kind also get
// triggers that find a row with equal values and the same columns NULL (ORA-00001), as
// Oracle compares them, where SQLite's index takes every NULL as distinct.
#pragma once

#include <string>

struct sqlite3;

namespace qzdb {

// Registers qz_validate_constraint(database, owner, name), which judges the rows a table holds
// by one of its constraints (ORA-02437, ORA-02299, ORA-02298, ORA-02293, ORA-02296). Once per
// connection.
void registerConstraintFunctions(sqlite3* db);

// Makes the unique indexes of the schema's engine keys match the keys enforced now.
void refreshConstraintIndexes(sqlite3* db, const std::string& dbName);

// Makes the indexes and triggers of the schema `dbName` (owned by `owner`) match the
// constraints the engine enforces.
void refreshConstraintEnforcement(sqlite3* db, const std::string& dbName, const std::string& owner);

// The constraints of the session's own schema declared INITIALLY DEFERRED, judged at COMMIT:
// ORA-02091 with the constraint's error when a row breaks one.
void checkDeferredConstraints(sqlite3* db, const std::string& owner);

} // namespace qzdb
