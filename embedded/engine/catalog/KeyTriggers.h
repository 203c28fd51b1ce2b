// Foreign keys named in their errors: SQLite reports a broken foreign key without saying
// which, so every declared foreign key gets triggers (qz_fk_<kind>_<table>_<n>, not shown by
// the dictionary views) that check first and fail naming the constraint, as Oracle does:
// ORA-02291 for a child row without parent, ORA-02292 for a parent key still used.
#pragma once

#include <map>
#include <string>

struct sqlite3;

namespace qzdb {

// Registers qz_key_raise, which the triggers call. Once per connection.
void registerKeyTriggerFunctions(sqlite3* db);

// Makes the schema's triggers whose names begin with `prefix` exactly the wanted ones
// (name to the text from `timing`, "AFTER ..." or "BEFORE ...", on): those that differ or
// are no longer wanted are dropped, missing ones created. `d` is the quoted schema name.
void syncTriggerFamily(sqlite3* db, const std::string& d, const std::string& prefix, const std::string& timing,
                       const std::map<std::string, std::string>& wanted);

// Makes the triggers of the schema's tables match their declared foreign keys.
void refreshKeyTriggers(sqlite3* db, const std::string& dbName, const std::string& owner);

} // namespace qzdb
