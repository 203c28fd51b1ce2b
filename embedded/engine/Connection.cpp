#include "Connection.h"
#include "SessionContext.h"

#include "Catalog.h"
#include "ColumnFit.h"
#include "Dictionary.h"
#include "ObjectSql.h"
#include "OraDecimal.h"
#include "OraError.h"
#include "OracleSqlLexer.h"
#include "OraFunctions.h"
#include "OracleSql.h"
#include "PlSql.h"
#include "Privileges.h"
#include "RowLocks.h"
#include "RowidAllocation.h"
#include "Sequences.h"
#include "TableRebuild.h"
#include "SharedState.h"
#include "SqliteStatement.h"
#include "TemporaryTables.h"
#include "Transactions.h"
#include "TranslationCache.h"
#include "Triggers.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qzdb {

std::string engineBanner()
{
    return std::string("Quorvex embedded database Release 19.0.0.0.0 - Production (SQLite ") + sqlite3_libversion() +
           ")";
}

namespace {

// Pragmas that only read; user SQL may run these and no other.
bool readOnlyPragma(const char* name, const char* arg)
{
    static const char* withArg[] = {"table_info", "table_xinfo", "index_list", "index_info", "index_xinfo",
                                    "foreign_key_list"};
    static const char* noArg[] = {"user_version", "schema_version", "encoding",  "foreign_keys",
                                  "collation_list", "function_list", "pragma_list", "table_list"};
    for (const char* n : withArg)
        if (sqlite3_stricmp(name, n) == 0)
            return true;
    if (arg)
        return false;
    for (const char* n : noArg)
        if (sqlite3_stricmp(name, n) == 0)
            return true;
    return false;
}

} // namespace

namespace {

// Whether a statement that asks for this action may change what a translation reads of the
// catalogue: the schema of a file, or the engine's catalogue tables (synonyms, types,
// constraints, sequences). Object ids and the last values of sequences are written while
// statements run and change no name.
bool changesCatalogue(int action, const char* table)
{
    switch (action) {
    case SQLITE_CREATE_INDEX: case SQLITE_CREATE_TABLE: case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE: case SQLITE_CREATE_TEMP_TRIGGER: case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER: case SQLITE_CREATE_VIEW: case SQLITE_DROP_INDEX: case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX: case SQLITE_DROP_TEMP_TABLE: case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW: case SQLITE_DROP_TRIGGER: case SQLITE_DROP_VIEW: case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_VTABLE: case SQLITE_DROP_VTABLE: case SQLITE_ATTACH: case SQLITE_DETACH:
        return true;
    case SQLITE_INSERT:
    case SQLITE_DELETE:
    case SQLITE_UPDATE:
        if (!table || sqlite3_strnicmp(table, "qz_", 3) != 0 || sqlite3_stricmp(table, "qz_oids") == 0)
            return false;
        return action != SQLITE_UPDATE || sqlite3_stricmp(table, "qz_sequences") != 0;
    default:
        return false;
    }
}

} // namespace

int Connection::authorizer(void* self, int action, const char* a, const char* b, const char* dbName,
                           const char* inner)
{
    auto* c = static_cast<Connection*>(self);
    // Functions that read rows of object tables through REFs read whatever changed ("*.*").
    if (action == SQLITE_FUNCTION && c->reads_ && b &&
        (sqlite3_stricmp(b, "qz_deref") == 0 || sqlite3_stricmp(b, "qz_attr") == 0))
        c->reads_->insert("*.*");
    // A table read for no column of it (count(*)) comes without its database: "*.TABLE".
    if (action == SQLITE_READ && c->reads_ && a)
        c->reads_->insert((!dbName ? std::string("*") : std::strcmp(dbName, "temp") == 0 ? std::string("temp")
                                                                                        : c->schemaOf(dbName)) +
                          "." + upperAscii(a));
    if (changesCatalogue(action, a))
        ++c->catalogGeneration_;
    if (c->trusted_)
        return SQLITE_OK;
    // Another schema's objects: named by the statement, with the object privilege for the
    // access. What a view or trigger reads was decided when it was made.
    // (A view's table-valued pragma is prepared while the view runs, outside any prepare. ALTER
    // TABLE tells its database first.)
    const char* db = action == SQLITE_ALTER_TABLE ? a : dbName;
    if (db && !inner && sqlite3_stricmp(db, "main") != 0 && sqlite3_stricmp(db, "temp") != 0 &&
        !(action == SQLITE_PRAGMA && preparingText().empty())) {
        const std::string_view text = preparingText();
        const bool named = text.empty() || textNamesSchema(text, db);
        if (const int code = foreignAccess(*c, *c->privileges_, action, a, b, db, named)) {
            noteRefusal(code);
            return SQLITE_DENY;
        }
    }
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        noteRefusal(1031);
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        if (readOnlyPragma(a, b))
            return SQLITE_OK;
        noteRefusal(1031);
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        if (b && (sqlite3_stricmp(b, "load_extension") == 0 || sqlite3_stricmp(b, "fts3_tokenizer") == 0 ||
                  sqlite3_stricmp(b, "readfile") == 0 || sqlite3_stricmp(b, "writefile") == 0))
            return SQLITE_DENY;
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

int Connection::busyHandler(void* self, int count)
{
    auto* c = static_cast<Connection*>(self);
    constexpr int stepMs = 5;
    if (c->breakRequested_.load() || count * stepMs >= c->lockTimeoutMs_)
        return 0;
    // a session of another process that keeps SQLite's writer idle gives it up only when asked
    c->waitingForWriter(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    return 1;
}

Connection::Connection(std::string folder, std::string user)
    : folder_(std::move(folder)), user_(upperAscii(user)), schema_(user_),
      translations_(std::make_unique<TranslationCache>()), privileges_(std::make_unique<PrivilegeState>())
{
    if (const char* t = std::getenv("QZDB_LOCK_TIMEOUT_MS"); t && *t)
        lockTimeoutMs_ = std::max(0, std::atoi(t));
    std::string path = folder_ + "/" + user_ + ".db";
    // The caller serialises calls; another session may roll back a write transaction this one
    // keeps between calls (Transactions.cpp), and statements may be finalized meanwhile: SQLite
    // serialises the two.
    configureSqliteLibrary();
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc != SQLITE_OK) {
        OraError e = mapSqliteError(db_, rc, SqlVerb::Other, user_);
        sqlite3_close(db_);
        db_ = nullptr;
        throw OraException(e);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_busy_handler(db_, &Connection::busyHandler, this);
    installChangeHook();
    {
        TrustedScope trust(*this);
        execTrusted("PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL");
        registerOracleFunctions(db_);
        registerDictionaryFunctions(db_);
        plsql::registerTriggerFunctions(*this);
        registerColumnFit(db_);
        registerObjectFunctions(*this);
        registerSequenceFunctions(*this);
        registerTableRebuild(*this);
        registerRowidFunction(*this);
        registerPrivilegeFunctions(*this);
        registerSessionContextFunctions(*this);
        setOracleSessionUser(db_, user_);
        // Schema files made before a catalogue table was added get it now.
        if (const char* ddl = oracleCatalogDdl(); ddl && *ddl)
            sqlite3_exec(db_, ddl, nullptr, nullptr, nullptr);
        // Attach the other schemas now: ATTACH is not possible inside a transaction.
        Catalog cat(folder_);
        int room = 8;
        for (const auto& name : cat.userNames())
            if (name != user_ && room-- > 0)
                attachSchema(name);
        installSystemViews();
        restoreTemporaryTables(*this);
    }
    sqlite3_set_authorizer(db_, &Connection::authorizer, this);
}

Connection::~Connection()
{
    plsql::forgetSessionPackages(this); // the session's package state ends with it
    // Work not committed is gone with the session (SQLite's transaction, when one is open,
    // is rolled back by the close); its locks are freed.
    try {
        std::lock_guard<std::recursive_mutex> call(callMutex_); // against a session taking the writer
        if (work_ && work_->unit)
            endUnit(false);
        if (work_)
            releaseKeptWriter();
    } catch (const OraException&) {
        // the close rolls SQLite's transaction back anyway; a destructor may not throw
    }
    waitingForWriter(false);
    try {
        if (work_ && rowLocks_)
            clearWork();
    } catch (const OraException&) {
        // the locks go with the lock table's session when it ends; a destructor may not throw
    }
    shared_.reset();
    translations_.reset(); // its statements before the connection
    privileges_.reset();
    std::lock_guard<std::mutex> lock(breakMutex_);
    dropExactNumbers(db_);
    if (db_) { // the hooks' state is the session's, which ends here
        sqlite3_commit_hook(db_, nullptr, nullptr);
        sqlite3_rollback_hook(db_, nullptr, nullptr);
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Connection::execUser(const std::string& sql, SqlVerb verb)
{
    char* err = nullptr;
    PreparingScope preparing(sql);
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        throw OraException(mapSqliteError(db_, rc, verb, schema_));
}

void Connection::execTrusted(const char* sql)
{
    TrustedScope trust(*this);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    sqlite3_free(err);
    if (waitingForWriter_) // every BEGIN of the writer comes here
        waitingForWriter(false);
    if (rc != SQLITE_OK)
        throw OraException(mapSqliteError(db_, rc, SqlVerb::Other, schema_));
}

bool Connection::attachSchema(const std::string& nameIn)
{
    std::string name = upperAscii(nameIn);
    if (name == user_ || attached_.count(name))
        return true;
    if (!validSchemaName(name))
        return false;
    releaseKeptWriter(); // SQLite attaches outside a transaction only
    if (inTransaction())
        return false;
    Catalog cat(folder_);
    if (!cat.findUser(name))
        return false;
    TrustedScope trust(*this);
    SqliteStatement st = SqliteStatement::prepare(db_, "ATTACH DATABASE ?1 AS \"" + name + "\"");
    if (!st)
        return false;
    st.bind(1, cat.schemaFile(name));
    if (st.step() != SQLITE_DONE)
        return false;
    // Schema files made before a catalogue table was added get it here too, so that DDL of
    // this session on their tables finds it (a no-op, without a write, once they have it).
    if (const char* ddl = oracleCatalogDdl(); ddl && *ddl) {
        std::string own = ddl;
        const std::string from = "IF NOT EXISTS qz_", to = "IF NOT EXISTS \"" + name + "\".qz_";
        for (size_t at = own.find(from); at != std::string::npos; at = own.find(from, at + to.size()))
            own.replace(at, from.size(), to);
        sqlite3_exec(db_, own.c_str(), nullptr, nullptr, nullptr);
    }
    attached_.insert(name);
    refreshDictionary();
    return true;
}

void Connection::refreshDictionary()
{
    if (!viewsInstalled_ || !dictionaryMade_)
        return;
    TrustedScope trust(*this);
    std::vector<std::pair<std::string, std::string>> schemas = {{user_, "main"}};
    for (const auto& a : attached_)
        schemas.emplace_back(a, a);
    std::map<std::string, int64_t> ids;
    try {
        ids = Catalog(folder_).userIds();
    } catch (const std::exception&) {
        // the users' numbers stay 0 (the catalogue went away under a running session)
    }
    installDictionary(db_, user_, schemas, ids);
}

void Connection::refreshPrivileges()
{
    if (!attached_.empty() && !allPrivileges_)
        qzdb::refreshPrivileges(*this, *privileges_);
}

void Connection::expireStatements()
{
    // setting the authorizer expires every prepared statement of the connection
    sqlite3_set_authorizer(db_, &Connection::authorizer, this);
}

void Connection::ensureDictionary()
{
    ++dictionaryReferences_;
    if (dictionaryInTransaction_ && writerKept())
        releaseKeptWriter();
    if (!inTransaction())
        dictionaryInTransaction_ = false;
    {
        TrustedScope trust(*this);
        SqliteStatement st =
            SqliteStatement::prepare(db_, "SELECT 1 FROM temp.sqlite_master WHERE type = 'view' AND name = 'ALL_USERS'");
        if (st && st.step() == SQLITE_ROW)
            return;
    }
    releaseKeptWriter();
    dictionaryMade_ = true;
    refreshDictionary();
    dictionaryInTransaction_ = inTransaction();
}

std::string Connection::resolveTable(const std::string& schema, const std::string& name)
{
    if ((schema.empty() || schema == "SYS" || schema == "PUBLIC") && isDictionaryView(name))
        ensureDictionary();
    TrustedScope trust(*this);
    auto query = [&](const std::string& sql, std::initializer_list<std::string> args,
                     std::string* a = nullptr, std::string* b = nullptr) {
        SqliteStatement st = SqliteStatement::prepare(db_, sql);
        if (!st)
            return false;
        int k = 1;
        for (const auto& v : args)
            st.bind(k++, v);
        const bool row = st.step() == SQLITE_ROW;
        if (row && a)
            *a = st.text(0);
        if (row && b)
            *b = st.text(1);
        return row;
    };
    auto target = [&](std::string owner, const std::string& table) {
        owner = upperAscii(owner);
        if (owner.empty() || owner == user_)
            return "main." + sql::quoteIdent(table);
        attachSchema(owner);
        return sql::quoteIdent(owner) + "." + sql::quoteIdent(table);
    };
    if (!schema.empty()) {
        if ((schema == "SYS" || schema == "PUBLIC") && (isDictionaryView(name) || name == "DUAL"))
            return "temp." + sql::quoteIdent(name);
        if (schema == user_)
            return "main." + sql::quoteIdent(name);
        if (validSchemaName(schema))
            attachSchema(schema);
        return {};
    }
    const char* exists = "SELECT 1 FROM %s.sqlite_master WHERE type IN ('table', 'view') AND name = ?1";
    char buf[200];
    std::snprintf(buf, sizeof buf, exists, "main");
    if (query(buf, {name}))
        return {};
    std::snprintf(buf, sizeof buf, exists, "temp");
    if (query(buf, {name}))
        return {};
    std::string owner, table;
    if (query("SELECT table_owner, table_name FROM main.qz_synonyms WHERE owner = ?1 AND synonym_name = ?2",
              {user_, name}, &owner, &table))
        return target(owner, table);
    // PUBLIC synonyms, wherever their creator's schema keeps them.
    std::vector<std::string> dbs = {"main"};
    for (const auto& a : attached_)
        dbs.push_back(a);
    for (const auto& d : dbs) {
        std::string sql = "SELECT table_owner, table_name FROM " + sql::quoteIdent(d) +
                          ".qz_synonyms WHERE owner = 'PUBLIC' AND synonym_name = ?1";
        if (query(sql, {name}, &owner, &table))
            return target(owner, table);
    }
    return {};
}

std::vector<std::pair<std::string, std::string>> Connection::tableColumns(const std::string& schema,
                                                                         const std::string& name)
{
    std::string target = resolveTable(schema, name);
    TrustedScope trust(*this);
    if (target.empty()) {
        // kept as written: the schema named, else the first of main and temp that has it
        if (!schema.empty())
            target = sql::quoteIdent(schema == user_ ? std::string("main") : schema) + "." + sql::quoteIdent(name);
        else
            for (const char* db : {"main", "temp"}) {
                SqliteStatement q = SqliteStatement::prepare(
                    db_, std::string("SELECT 1 FROM ") + db + ".sqlite_master WHERE type IN ('table', 'view') AND name = ?1");
                q.bind(1, name);
                if (q && q.step() == SQLITE_ROW) {
                    target = std::string(db) + "." + sql::quoteIdent(name);
                    break;
                }
            }
        if (target.empty())
            return {};
    }
    // "db"."table" or db."table": the pragma takes the table's name apart from its database
    const size_t dot = target.find("\".\"") != std::string::npos ? target.find("\".\"") + 1 : target.find(".\"");
    if (dot == std::string::npos)
        return {};
    std::vector<std::pair<std::string, std::string>> columns;
    SqliteStatement q = SqliteStatement::prepare(db_, "PRAGMA " + target.substr(0, dot) + ".table_info(" +
                                                          target.substr(dot + 1) + ")");
    if (!q)
        return {};
    bool untyped = false;
    while (q.step() == SQLITE_ROW) {
        columns.emplace_back(q.text(1), q.text(2)); // as stored: upper-cased, or as quoted
        untyped = untyped || columns.back().second.empty();
    }
    // A view's expressions have no type in SQLite: CREATE VIEW kept the type each has.
    std::string view = target.substr(dot + 1);
    if (untyped && view.size() > 2 && view.front() == '"' && view.back() == '"') {
        view = view.substr(1, view.size() - 2);
        SqliteStatement types = SqliteStatement::prepare(db_, "SELECT column_id, data_type FROM " + target.substr(0, dot) +
                                                                  ".qz_view_columns WHERE view_name = ?1");
        if (types) {
            types.bind(1, view);
            while (types.step() == SQLITE_ROW) {
                const int64_t id = types.integer(0);
                if (id >= 1 && static_cast<size_t>(id) <= columns.size() && columns[static_cast<size_t>(id - 1)].second.empty())
                    columns[static_cast<size_t>(id - 1)].second = types.text(1);
            }
        }
    }
    return columns;
}

bool Connection::hasExactName(const std::string& name, bool tableOnly)
{
    TrustedScope trust(*this);
    std::vector<std::string> dbs = {"main", "temp"};
    dbs.insert(dbs.end(), attached_.begin(), attached_.end());
    for (const auto& d : dbs) {
        std::string literal = "'";
        for (char ch : d)
            literal += ch == '\'' ? std::string("''") : std::string(1, ch);
        literal += "'";
        // "=" compares text with its case, unlike SQLite's names
        std::string sql = "SELECT 1 FROM " + sql::quoteIdent(d) + ".sqlite_master m WHERE m.type IN ('table', 'view') AND "
                          "(m.name = ?1";
        if (!tableOnly)
            sql += " OR EXISTS (SELECT 1 FROM pragma_table_info(m.name, " + literal + ") p WHERE p.name = ?1)";
        sql += ") LIMIT 1";
        SqliteStatement st = SqliteStatement::prepare(db_, sql);
        if (st && st.bind(1, name).step() == SQLITE_ROW)
            return true;
    }
    return false;
}

void Connection::installSystemViews()
{
    std::string banner = engineBanner();
    std::string sql =
        "CREATE TEMP VIEW IF NOT EXISTS DUAL AS SELECT 'X' AS DUMMY;"
        "CREATE TEMP VIEW IF NOT EXISTS \"V$VERSION\" AS SELECT '" + banner + "' AS BANNER"
        " UNION ALL SELECT 'SQLite " + std::string(sqlite3_libversion()) + "';";
    // The NLS settings of an American database in AL32UTF8, the only ones the engine serves,
    // with the session's own date format and numeric characters.
    const char* nls =
        "SELECT 'NLS_LANGUAGE' AS PARAMETER, 'AMERICAN' AS VALUE UNION ALL SELECT 'NLS_TERRITORY', 'AMERICA' "
        "UNION ALL SELECT 'NLS_CURRENCY', '$' UNION ALL SELECT 'NLS_ISO_CURRENCY', 'AMERICA' "
        "UNION ALL SELECT 'NLS_NUMERIC_CHARACTERS', %n UNION ALL SELECT 'NLS_CALENDAR', 'GREGORIAN' "
        "UNION ALL SELECT 'NLS_DATE_FORMAT', %s UNION ALL SELECT 'NLS_DATE_LANGUAGE', 'AMERICAN' "
        "UNION ALL SELECT 'NLS_SORT', 'BINARY' UNION ALL SELECT 'NLS_TIME_FORMAT', 'HH.MI.SSXFF AM' "
        "UNION ALL SELECT 'NLS_TIMESTAMP_FORMAT', 'DD-MON-RR HH.MI.SSXFF AM' "
        "UNION ALL SELECT 'NLS_TIME_TZ_FORMAT', 'HH.MI.SSXFF AM TZR' "
        "UNION ALL SELECT 'NLS_TIMESTAMP_TZ_FORMAT', 'DD-MON-RR HH.MI.SSXFF AM TZR' "
        "UNION ALL SELECT 'NLS_DUAL_CURRENCY', '$' UNION ALL SELECT 'NLS_COMP', 'BINARY' "
        "UNION ALL SELECT 'NLS_LENGTH_SEMANTICS', 'BYTE' UNION ALL SELECT 'NLS_NCHAR_CONV_EXCP', 'FALSE'";
    auto withSettings = [&](const char* dateFormat, const char* numericCharacters) {
        std::string v = nls;
        v.replace(v.find("%n"), 2, numericCharacters);
        v.replace(v.find("%s"), 2, dateFormat);
        return v;
    };
    sql += "CREATE TEMP VIEW IF NOT EXISTS NLS_SESSION_PARAMETERS AS "
        + withSettings("sys_context('USERENV', 'NLS_DATE_FORMAT')", "ora_nls_parameter('NLS_NUMERIC_CHARACTERS')") + ";";
    sql += "CREATE TEMP VIEW IF NOT EXISTS NLS_DATABASE_PARAMETERS AS " + withSettings("'DD-MON-RR'", "'.,'")
        + " UNION ALL SELECT 'NLS_CHARACTERSET', 'AL32UTF8' UNION ALL SELECT 'NLS_NCHAR_CHARACTERSET', 'AL16UTF16';";
    execTrusted(sql.c_str());
    viewsInstalled_ = true;
}

Connection::CallScope::CallScope(Connection& c) : c_(c), outerBreak_(oracleCallBreak())
{
    std::lock_guard<std::mutex> lock(c_.breakMutex_);
    c_.inCall_ = true;
    c_.breakRequested_ = false;
    setOracleCallBreak(&c_.breakRequested_);
}

Connection::CallScope::~CallScope()
{
    // a statement that waited for the writer (DDL steps its own) waits no longer
    c_.waitingForWriter(false);
    setOracleCallBreak(outerBreak_);
    std::lock_guard<std::mutex> lock(c_.breakMutex_);
    c_.inCall_ = false;
    c_.breakRequested_ = false;
}

void Connection::requestBreak()
{
    std::lock_guard<std::mutex> lock(breakMutex_);
    if (!inCall_ || !db_)
        return;
    breakRequested_ = true;
    sqlite3_interrupt(db_);
}

void Connection::checkBreak() const
{
    if (breakRequested_.load())
        raise(1013);
}

void Connection::sleepInterruptible(int ms) const
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        checkBreak();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    checkBreak();
}

} // namespace qzdb
