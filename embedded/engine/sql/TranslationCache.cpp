#include "TranslationCache.h"

#include "Connection.h"
#include "OracleSqlLexer.h"

#include <sqlite3.h>

#include <atomic>

namespace qzdb {

std::string TranslationCache::keyOf(std::string_view sql, const std::string& schema)
{
    std::string key;
    key.reserve(schema.size() + 1 + sql.size());
    key += schema;
    key += '\0';
    key += sql;
    return key;
}

bool TranslationCache::textOnly(const Translation& t)
{
    switch (t.kind) {
    case StmtKind::Commit:
    case StmtKind::Rollback:
    case StmtKind::Savepoint:
    case StmtKind::AlterSession: return true;
    default: return false;
    }
}

std::vector<uint64_t> TranslationCache::stampOf(Connection& conn)
{
    const uint64_t generation = conn.catalogGeneration();
    if (versionsHeld_ && versionsMadeAt_ == generation)
        return heldStamp_; // read in the transaction that is still open
    resetVersions();
    if (versionsMadeAt_ != generation) {
        versions_.clear();
        std::vector<std::string> dbs = {"main"};
        for (const std::string& a : conn.attachedSchemas())
            dbs.push_back(a);
        Connection::TrustedScope trust(conn);
        for (const std::string& d : dbs) {
            const std::string text = "PRAGMA " + sql::quoteIdent(d) + ".data_version";
            if (SqliteStatement v = SqliteStatement::prepare(conn.db(), text, nullptr, nullptr, SQLITE_PREPARE_PERSISTENT))
                versions_.push_back(std::move(v));
        }
        // Preparing may attach nothing, but it must not count as a change of the catalogue.
        versionsMadeAt_ = conn.catalogGeneration();
    }
    // Only a read transaction begun here is held: one of the session's writes goes on as the
    // session's own calls have it.
    bool hold = holds_ > 0 && sqlite3_get_autocommit(conn.db()) != 0;
    std::vector<uint64_t> stamp;
    stamp.reserve(versions_.size() + 1);
    stamp.push_back(versionsMadeAt_);
    Connection::TrustedScope trust(conn);
    for (const SqliteStatement& version : versions_) {
        sqlite3_stmt* v = version.get();
        // A file that cannot be read now tells nothing: nothing kept is trusted then.
        const bool row = sqlite3_step(v) == SQLITE_ROW;
        stamp.push_back(row ? static_cast<uint64_t>(sqlite3_column_int64(v, 0)) : ~uint64_t(0));
        if (!row) {
            stamp.front() = ~uint64_t(0);
            hold = false;
        }
    }
    if (hold) {
        versionsHeld_ = true;
        heldStamp_ = stamp;
    } else {
        resetVersions();
    }
    return stamp;
}

void TranslationCache::resetVersions()
{
    for (const SqliteStatement& version : versions_)
        sqlite3_reset(version.get());
    versionsHeld_ = false;
}

void TranslationCache::Hold::release()
{
    if (!cache_)
        return;
    if (--cache_->holds_ == 0 && cache_->versionsHeld_)
        cache_->resetVersions();
    cache_ = nullptr;
}

bool TranslationCache::stillCurrent(Connection& conn)
{
    std::vector<uint64_t> now = stampOf(conn);
    if (now == stamp_ && now.front() != ~uint64_t(0))
        return true;
    // Only the translations that read no catalogue stay. (Compiled statements stay: SQLite
    // compiles one again itself when a schema it reads changed, and one may be running.)
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (textOnly(it->second.tr)) {
            ++it;
            continue;
        }
        order_.erase(it->second.age);
        it = entries_.erase(it);
    }
    stamp_ = std::move(now);
    epoch_ = nextEpoch();
    return false;
}

uint64_t TranslationCache::nextEpoch()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

uint64_t TranslationCache::epoch(Connection& conn)
{
    (void)stillCurrent(conn);
    return epoch_;
}

const Translation* TranslationCache::find(std::string_view sql, const std::string& schema, Connection* conn)
{
    auto it = entries_.find(keyOf(sql, schema));
    if (it == entries_.end())
        return nullptr;
    if (conn && !textOnly(it->second.tr) && !stillCurrent(*conn))
        return nullptr;
    return &it->second.tr;
}

void TranslationCache::store(std::string_view sql, const std::string& schema, const Translation& t, Connection* conn)
{
    if (t.errorCode != 0 || sql.size() > kLongestText)
        return; // a fault is reported from the text each time (it may be mended meanwhile)
    // The catalogue the translation was made on is the one now (resolving a name may have
    // attached a schema): what was kept before under another is forgotten.
    if (conn && !textOnly(t))
        stillCurrent(*conn);
    std::string key = keyOf(sql, schema);
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second.tr = t;
        return;
    }
    while (entries_.size() >= kCapacity && !order_.empty()) {
        entries_.erase(order_.front());
        order_.pop_front();
    }
    order_.push_back(key);
    auto age = std::prev(order_.end());
    entries_.emplace(std::move(key), Entry{t, age});
}

std::map<std::string, std::vector<std::string>>& TranslationCache::catalogueFacts(Connection& conn)
{
    std::vector<uint64_t> now = stampOf(conn);
    if (now != factsStamp_ || now.front() == ~uint64_t(0)) {
        facts_.clear();
        factsStamp_ = std::move(now);
    }
    return facts_;
}

SqliteStatement& TranslationCache::kept(sqlite3* db, const std::string& sqliteText)
{
    if (auto it = kept_.find(sqliteText); it != kept_.end()) {
        sqlite3_reset(it->second.get());
        sqlite3_clear_bindings(it->second.get());
        return it->second;
    }
    if (kept_.size() >= 64)
        kept_.clear(); // no reference is held across calls
    int rc = SQLITE_OK;
    SqliteStatement made = SqliteStatement::prepare(db, sqliteText, &rc, nullptr, SQLITE_PREPARE_PERSISTENT);
    if (!made)
        made = SqliteStatement(db, sqliteText); // raises the error of the text
    return kept_.emplace(sqliteText, std::move(made)).first->second;
}

SqliteStatement TranslationCache::takeShaped(const std::string& sqliteText)
{
    auto it = shaped_.find(sqliteText);
    if (it == shaped_.end())
        return {};
    SqliteStatement st = std::move(it->second);
    shaped_.erase(it);
    return st;
}

void TranslationCache::giveShaped(const std::string& sqliteText, SqliteStatement st)
{
    if (!st)
        return;
    sqlite3_reset(st.get());
    sqlite3_clear_bindings(st.get());
    if (shaped_.size() >= 32)
        shaped_.erase(shaped_.begin());
    shaped_.emplace(sqliteText, std::move(st));
}

void TranslationCache::clear()
{
    entries_.clear();
    order_.clear();
    stamp_.clear();
    compiled_.clear();
    compiledOrder_.clear();
    facts_.clear();
    factsStamp_.clear();
    kept_.clear();
    shaped_.clear();
    epoch_ = nextEpoch();
}

SqliteStatement& TranslationCache::compiled(const std::string& sqliteText,
                                            const std::function<void(SqliteStatement&)>& compile)
{
    if (auto it = compiled_.find(sqliteText); it != compiled_.end()) {
        sqlite3_reset(it->second.get());
        sqlite3_clear_bindings(it->second.get());
        return it->second;
    }
    SqliteStatement made;
    compile(made);
    while (compiled_.size() >= kCompiledCapacity && !compiledOrder_.empty()) {
        compiled_.erase(compiledOrder_.front());
        compiledOrder_.pop_front();
    }
    compiledOrder_.push_back(sqliteText);
    return compiled_.emplace(sqliteText, std::move(made)).first->second;
}

SharedTranslations& sharedTranslations()
{
    static SharedTranslations shared;
    return shared;
}

} // namespace qzdb
