// Oracle built-in functions as SQLite user functions.
#pragma once

struct sqlite3;

namespace qzdb {
void registerOracleFunctions(sqlite3* db);
}
