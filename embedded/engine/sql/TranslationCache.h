// Translations of statement texts made before, so that a text run again skips the dialect
// translation (TranslationCache.cpp). A client that re-prepares the same statement for every
// row it writes would otherwise translate it once at the prepare and once at each execution.
//
// Without a session the translation depends on the text alone: those are kept for the whole
// process. With a session, table references resolve against its catalogue (own tables,
// synonyms, object types, the attached schemas), so a session's translations hold only while
// that catalogue is as it was: any DDL of the session, a schema attached, or a commit of
// another session on one of its schema files (which may be DDL or a synonym) forgets them.
#pragma once

#include "OracleSql.h"
#include "SqliteStatement.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qzdb {

class Connection;

class TranslationCache {
public:
    // The number of texts kept; the oldest goes first. Longer texts are not kept: they are
    // seldom run twice, and would hold much memory.
    static constexpr size_t kCapacity = 128;
    static constexpr size_t kLongestText = 16384;
    static constexpr size_t kCompiledCapacity = 16;

    TranslationCache() = default;
    TranslationCache(const TranslationCache&) = delete;
    TranslationCache& operator=(const TranslationCache&) = delete;

    // The kept translation of `sql` for `schema`, or null. With a connection, a translation
    // that read the catalogue is given only while the catalogue is as it was when it was made.
    const Translation* find(std::string_view sql, const std::string& schema, Connection* conn);
    void store(std::string_view sql, const std::string& schema, const Translation& t, Connection* conn);
    void clear();

    // A number that stays while the session's catalogue is as the kept translations see it,
    // checked now; it is unique in the process (no other session, and no state of this one's
    // catalogue before or after, has it), so that what was made from translations can be kept
    // by it alone.
    uint64_t epoch(Connection& conn);

    // The session's compiled statement of a translated text it runs again and again, reset and
    // without binds; `compile` makes it when there is none. SQLite compiles a kept statement
    // again itself when a schema it reads changed. The reference holds until the next call.
    SqliteStatement& compiled(const std::string& sqliteText, const std::function<void(SqliteStatement&)>& compile);

    // Whether a translation of this kind read nothing of the catalogue.
    static bool textOnly(const Translation& t);

    // What the session read of the catalogue for the rewrites after the translation (the
    // target of an INSERT, its columns), by a key of the rewrite's own, kept while the
    // catalogue stays as the kept translations see it: a script's INSERTs into one table read
    // it once.
    std::map<std::string, std::vector<std::string>>& catalogueFacts(Connection& conn);

    // A statement of the engine's own that it runs again and again on this session (for each
    // row, inside another statement's step), compiled once and reset; held until the next call.
    SqliteStatement& kept(sqlite3* db, const std::string& sqliteText);

    // Compiled statements of shapes of INSERTs of literals (LiteralShapes.h) a client's
    // statement let go of, for the next statement of the shape; a statement in use is out.
    SqliteStatement takeShaped(const std::string& sqliteText);
    void giveShaped(const std::string& sqliteText, SqliteStatement st);

    // While a Hold lives, a check of the catalogue that had to begin a read transaction of its
    // own leaves it open: the statement translated meanwhile then starts on the very catalogue
    // the check saw (no other session's commit comes between), and without beginning another.
    // Its owner ends the hold as soon as the statement has begun, or before anything that
    // writes.
    class Hold {
    public:
        explicit Hold(TranslationCache& cache) : cache_(&cache) { ++cache_->holds_; }
        ~Hold() { release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        void release();

    private:
        TranslationCache* cache_;
    };

private:
    struct Entry {
        Translation tr;
        std::list<std::string>::iterator age;
    };
    static std::string keyOf(std::string_view sql, const std::string& schema);
    // Forgets what the catalogue as it is now may contradict; false when it did.
    bool stillCurrent(Connection& conn);
    std::vector<uint64_t> stampOf(Connection& conn);
    void resetVersions();

    std::unordered_map<std::string, Entry> entries_;
    std::map<std::string, SqliteStatement> compiled_;
    std::list<std::string> compiledOrder_; // oldest first
    std::list<std::string> order_; // oldest first
    std::vector<uint64_t> stamp_;  // the catalogue the kept translations were made on
    // PRAGMA data_version of each schema file of the session, prepared once per set of schemas
    std::vector<SqliteStatement> versions_;
    uint64_t versionsMadeAt_ = ~uint64_t(0);
    int holds_ = 0;
    uint64_t epoch_ = nextEpoch();
    static uint64_t nextEpoch();
    // The versions' statements are left stepped: their read transaction is open and heldStamp_
    // is what they read in it.
    bool versionsHeld_ = false;
    std::vector<uint64_t> heldStamp_;
    std::map<std::string, std::vector<std::string>> facts_;
    std::vector<uint64_t> factsStamp_;
    std::map<std::string, SqliteStatement> kept_;
    std::multimap<std::string, SqliteStatement> shaped_;
};

// The cache of the translations made without a session, shared by the threads of the process.
struct SharedTranslations {
    std::mutex mutex;
    TranslationCache cache;
};
SharedTranslations& sharedTranslations();

} // namespace qzdb
