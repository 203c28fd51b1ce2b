// The data dictionary views of the engine: TEMP views of each session over the
// SQLite catalogues of the attached schemas and the engine's own qz_* tables.
//
//   ALL_USERS, ALL_OBJECTS/USER_OBJECTS, ALL_TABLES/USER_TABLES, ALL_VIEWS/USER_VIEWS,
//   ALL_TAB_COLUMNS/USER_TAB_COLUMNS, ALL_SYNONYMS/USER_SYNONYMS,
//   ALL_SEQUENCES/USER_SEQUENCES, ALL_TAB_COMMENTS/USER_TAB_COMMENTS,
//   ALL_COL_COMMENTS/USER_COL_COMMENTS, ALL_CONSTRAINTS/USER_CONSTRAINTS (P, U, R; SQLite
//   keeps no names: PK_<table>, SYS_C_<table>_<n>, FK_<table>_<n>), ALL_CONS_COLUMNS/
//   USER_CONS_COLUMNS, ALL_INDEXES/USER_INDEXES, ALL_IND_COLUMNS/USER_IND_COLUMNS
//
// Every schema is visible to every user (the engine has no privileges), so the
// ALL_ views list every attached schema. SYS.name and PUBLIC.name resolve to them.
#pragma once

#include <map>
#include <string>
#include <vector>

struct sqlite3;

namespace qzdb {

// Registers the helper functions the views use (qz_type_*), those of the ROWID
// pseudo-column (Rowid.h) and of the foreign key triggers (KeyTriggers.h). Once per connection.
void registerDictionaryFunctions(sqlite3* db);

// (Re)creates the views for the schemas: pairs of (owner, SQLite database name).
// Errors are ignored (a view in use keeps its old definition).
// `userIds`: each user's USER_ID (0 for one not in it).
void installDictionary(sqlite3* db, const std::string& currentUser,
                       const std::vector<std::pair<std::string, std::string>>& schemas,
                       const std::map<std::string, int64_t>& userIds = {});

// True for the names of the views above (upper-case).
bool isDictionaryView(const std::string& name);

} // namespace qzdb
