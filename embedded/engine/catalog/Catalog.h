// A database of the embedded engine: a folder holding the catalogue file
// (users and their password hashes) and one SQLite file per schema.
//
//   <folder>/qzdb_catalog.db   table qz_users: name, hash, state, external, sysdba
//   <folder>/<SCHEMA>.db       the schema's tables, views, sequences ...
//
// The folder is created mode 0700 and every file 0600: file access is the
// protection of the data; passwords only guard logons through the client.
#pragma once

#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace qzdb {

// Account states (the column qz_users.state).
enum class AccountState { Open, Expired, Grace, ExpiringSoon, Locked, ExpiredLocked };
std::string_view accountStateName(AccountState s);
std::optional<AccountState> accountStateFromName(std::string_view name);

struct UserRecord {
    std::string name;          // upper-case schema name
    std::string hash;          // crypto_pwhash_str text; empty: no password (external only)
    AccountState state = AccountState::Open;
    bool external = false;     // may log on with "/" when the OS user owns the folder
    bool sysdba = false;       // may connect AS SYSDBA / SYSOPER
};

// A valid schema (user) name: a letter, then letters, digits, "_", "$", "#"; at most 30.
bool validSchemaName(std::string_view name);
std::string upperAscii(std::string_view s);

class Catalog {
public:
    // Opens an existing database folder; ORA-12154 when it is not one.
    explicit Catalog(std::string folder);
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // Creates a new database folder (the folder may exist and be empty); throws
    // std::runtime_error with a reason when it cannot.
    static void create(const std::string& folder);
    static bool isDatabase(const std::string& folder);

    const std::string& folder() const { return folder_; }
    std::string schemaFile(std::string_view user) const;

    std::optional<UserRecord> findUser(std::string_view name);
    std::vector<std::string> userNames();
    // Each user's number, as ALL_USERS.USER_ID and UID show it: the order in which the users
    // were added.
    std::map<std::string, int64_t> userIds();
    // Adds a user (and its empty schema file). An empty password makes an account
    // that can only log on with external credentials. ORA-01920 when it exists.
    // The account is made in `state` at once (a locked account is never open for a moment).
    void addUser(std::string_view name, std::string_view password, bool external, bool sysdba = false,
                 AccountState state = AccountState::Open);
    // The state becomes Open, but a locked account stays locked (EXPIRED & LOCKED: LOCKED).
    void setPassword(std::string_view name, std::string_view password);
    void setState(std::string_view name, AccountState state);
    void dropUser(std::string_view name); // removes the schema file; ORA-01918 when unknown

    // Empty when no one but this process's user and root can change the database folder, its
    // catalogue and the schema file of `user` (when given); else the reason for a logon to refuse.
    static std::string privacyFault(const std::string& folder, std::string_view user = {});
    static bool verifyPassword(const UserRecord& user, std::string_view password);
    static std::string hashPassword(std::string_view password);

    // The OS user who owns the folder, or empty when the calling process does not run as it.
    std::string externalOsUser() const;

private:
    std::string folder_;
    sqlite3* db_ = nullptr;
};

// Creates an empty file with mode 0600 whatever the umask (never through a link); an existing
// file is kept.
void createPrivateFile(const std::string& path);

// Creates a schema file (mode 0600) with the engine's catalogue tables.
void createSchemaFile(const std::string& path);

// The database folder named by the database part of a connect string: a path
// (absolute, or starting with "." or "~"), a descriptor
// "(DESCRIPTION=(ADDRESS=(PROTOCOL=QZDB)(PATH=/x/y)))", or an alias resolved
// through tnsnames.ora in $TNS_ADMIN, then $ORACLE_HOME/network/admin, whose
// value is such a descriptor or a path. Empty: $QZDB_DATABASE. ORA-12154 when it
// does not resolve, ORA-01034 naming the folder when the folder it resolves to
// holds no database, ORA-12162 when nothing names a database.
std::string resolveDatabase(std::string_view dblink);

// The alias DEMO, when no tnsnames.ora entry defines it, names the demo
// database: $QZDB_DEMO_DIR, else $XDG_DATA_HOME/quorvex/demo-db (~/.local/share
// when unset). Its first logon builds it (see the client's session begin).
bool isDemoAlias(std::string_view dblink);
std::string demoFolder();

} // namespace qzdb
