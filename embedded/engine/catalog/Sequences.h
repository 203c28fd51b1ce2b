// Sequences of a session's connection: NEXTVAL takes its value in the shared state of the
// database, where it is never rolled back with the session's work and two sessions never get
// the same value; the catalogue row (qz_sequences.last_number, the next value, shown as
// LAST_NUMBER) is brought up to date when a session that moved it commits. CURRVAL is the
// session's own (ORA-08002 before its first NEXTVAL).
#pragma once

#include <string>

namespace qzdb {

class Connection;
struct Translation;

// Registers ora_nextval and ora_currval over the shared state on the connection's database (in
// place of those of registerOracleFunctions, which keep the value in the catalogue row).
void registerSequenceFunctions(Connection& conn);

// The catalogue's next value of the sequence from the shared state (within the committing
// transaction).
void syncSequence(Connection& conn, const std::string& dbName, const std::string& name);

// After DDL that made or dropped a sequence: its old value is forgotten.
void afterSequenceDdl(Connection& conn, const Translation& tr);

} // namespace qzdb
