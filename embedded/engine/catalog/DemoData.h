// The demo database's script: a small company schema in Oracle's dialect.
#pragma once

#include <string>
#include <vector>

namespace qzdb {

// Statements, one per element and without a trailing ";", in the order they must run, in
// one session of the schema that is to own the objects (the script uses the sequence's
// CURRVAL across statements). Deterministic: every call gives the same text.
//
// Tables DEPARTMENTS, EMPLOYEES (with managers), CUSTOMERS, PRODUCTS, ORDERS and
// ORDER_LINES with primary and foreign keys, NOT NULL and CHECK constraints; views
// EMP_DETAILS and ORDER_TOTALS; the sequence ORDER_SEQ; the synonym STAFF for EMPLOYEES;
// comments on the tables.
std::vector<std::string> demoScript();

class Connection;
// The script runs below the client's statement entry, so its tables do not get
// the checks that keep values to their declared types; this puts them in place
// (and commits) once the script has run.
void keepDemoToItsTypes(Connection& conn);

} // namespace qzdb
