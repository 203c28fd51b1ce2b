// Object privileges between schemas. A session reaches another schema's object only when the
// statement names that schema (or follows a synonym to it) and the session holds the object
// privilege the access needs, granted to its user or to PUBLIC; the session of the database's
// owner ("/") and a SYSDBA session hold every privilege. Grants live in the catalogue table
// `qz_privileges` of the object owner's schema file, as GRANT and REVOKE keep them; a session
// keeps what was granted to it in memory (`PrivilegeState`), read again whenever a schema file
// it reads changed, because SQLite's authorizer decides while a statement is prepared and may
// not read the database itself.
#pragma once

#include "SqliteStatement.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qzdb {

class Connection;

struct PrivilegeState {
    // (owner, object) -> the privileges held on it (SELECT, INSERT, ...).
    std::map<std::pair<std::string, std::string>, std::set<std::string>> held;
    // (owner, object) -> privilege -> the columns it is held on (INSERT, UPDATE, REFERENCES (col));
    // such an object is in `held` too, with its privileges of the whole object.
    std::map<std::pair<std::string, std::string>, std::map<std::string, std::set<std::string>>> columns;
    // (owner, object) -> its columns, for the objects of INSERT (col, ...) grants: an INSERT
    // without a column list gives every column.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> insertable;
    // The data versions of the attached schema files and the session's own catalogue
    // generation when `held` was read.
    std::vector<std::string> dbs;
    std::vector<SqliteStatement> versions;
    std::vector<uint64_t> stamp;
    bool loaded = false;
};

// The catalogue table of the grants made on a schema's objects, in that schema's file.
const char* privilegeCatalogDdl();
// The same for the grants of columns.
const char* columnPrivilegeCatalogDdl();

// Reads the grants made to the session's user and to PUBLIC again when a schema file changed.
void refreshPrivileges(Connection& conn, PrivilegeState& state);

// GRANT and REVOKE. Object privileges are kept; system privileges and roles (no ON clause)
// change nothing. Throws OraException.
void runPrivilegeStatement(Connection& conn, std::string_view sql);

// What SQLite's authorizer answers for a user statement's access to a table of another
// schema's file: 0 to allow it, else the ORA number to refuse it with. `named` tells whether
// the statement's text names that schema.
int foreignAccess(const Connection& conn, const PrivilegeState& state, int action, const char* a, const char* b,
                  const char* dbName, bool named);

// Whether the text names the database `db` as a qualifier ("DB". or DB.).
bool textNamesSchema(std::string_view text, std::string_view db);

// qz_may_see(owner, object): whether the session may see the object in the ALL_ views.
void registerPrivilegeFunctions(Connection& conn);

// The ORA number the last refusal of the authorizer on this thread stands for (ORA-01031 when
// none was noted), for the mapping of SQLite's "not authorized".
int lastRefusal();
void noteRefusal(int code);

} // namespace qzdb
