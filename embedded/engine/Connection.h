// One session of the embedded engine: a SQLite connection whose main database
// is the logged-on user's schema file, with the other schemas attached under
// their names (so that owner.object resolves), the Oracle functions registered,
// the system views (DUAL, V$VERSION) in place and the authorizer watching user SQL.
//
// Threads: one thread at a time calls into a connection (callers hold
// callMutex()); requestBreak() may come from any other thread.
#pragma once

#include "OraError.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

struct sqlite3;

namespace qzdb {

struct ObjectType;

// The banner of the engine, the first row of V$VERSION and what OCIServerVersion
// gives. Its release number is the Oracle release whose behaviour the engine
// imitates; the access library reads the major number from it.
std::string engineBanner();

class Connection {
public:
    // Opens the schema of `user` in the database `folder` (checked by the caller).
    Connection(std::string folder, std::string user);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }
    const std::string& folder() const { return folder_; }
    const std::string& user() const { return user_; }
    const std::string& currentSchema() const { return schema_; }
    void setCurrentSchema(std::string s) { schema_ = std::move(s); }
    std::recursive_mutex& callMutex() { return callMutex_; }

    bool inTransaction() const;
    // DML opens a transaction when none is open (Oracle has no autocommit).
    void beginTransaction();
    // Runs before a transaction begins. A cursor still fetching holds the connection's
    // read snapshot, and a write on a snapshot older than another session's commit
    // fails: the client takes the rest of such cursors' rows here.
    void setBeforeTransaction(std::function<void()> f) { beforeTransaction_ = std::move(f); }
    void commit();
    void rollback();
    void savepoint(const std::string& name);
    void rollbackTo(const std::string& name);

    // The translation's table resolver: SQLite text for an Oracle table reference
    // (own schema as "main", synonyms of the schema and PUBLIC ones followed), or ""
    // to keep the name as written. Attaches the schema named when it can.
    std::string resolveTable(const std::string& schema, const std::string& name);

    // Whether a table, view or column of that name, with exactly that case, is in one of the
    // session's schemas.
    bool hasExactName(const std::string& name, bool tableOnly);

    // Attaches a schema's file under its name when it exists and is not attached
    // yet; false when there is no such schema or it cannot be attached now.
    bool attachSchema(const std::string& name);
    const std::set<std::string>& attachedSchemas() const { return attached_; }

    // Runs SQL of the engine itself, past the authorizer; throws OraException.
    void execTrusted(const char* sql);
    // Runs translated SQL without binds under the authorizer; throws OraException.
    void execUser(const std::string& sql, SqlVerb verb = SqlVerb::Other);
    // While alive, the authorizer lets the engine's own statements through.
    struct TrustedScope {
        explicit TrustedScope(Connection& c) : c_(c), was_(c.trusted_) { c_.trusted_ = true; }
        ~TrustedScope() { c_.trusted_ = was_; }
        Connection& c_;
        bool was_;
    };

    // Call bracketing for breaks: a break that arrives while a call is in
    // progress interrupts it (ORA-01013); a break outside a call does nothing.
    struct CallScope {
        explicit CallScope(Connection& c);
        ~CallScope();
        Connection& c_;
        const std::atomic<bool>* outerBreak_;
    };
    void requestBreak();
    bool breakRequested() const { return breakRequested_.load(); }
    void checkBreak() const; // throws ORA-01013 when a break was requested
    // Sleeps up to ms milliseconds, ending early with ORA-01013 on a break.
    void sleepInterruptible(int ms) const;

    int lockTimeoutMs() const { return lockTimeoutMs_; }

    // Object types read by this session, by "OWNER.NAME", with the data version of the owner's
    // schema file they were read at (a commit of any session changes it).
    struct CachedType {
        std::shared_ptr<const ObjectType> type;
        std::string dbName;
        unsigned version = 0;
    };
    std::map<std::string, CachedType>& objectTypes() { return objectTypes_; }

private:
    static int authorizer(void* self, int action, const char* a, const char* b, const char* dbName,
                          const char* trigger);
    static int busyHandler(void* self, int count);
    void installSystemViews();
    void refreshDictionary();

    std::string folder_, user_, schema_;
    sqlite3* db_ = nullptr;
    std::set<std::string> attached_;
    bool trusted_ = false;
    bool viewsInstalled_ = false;
    std::recursive_mutex callMutex_;
    std::mutex breakMutex_;
    bool inCall_ = false;
    std::atomic<bool> breakRequested_{false};
    int lockTimeoutMs_ = 3000;
    std::map<std::string, CachedType> objectTypes_;
    std::function<void()> beforeTransaction_;
};

} // namespace qzdb
