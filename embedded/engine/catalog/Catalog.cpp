#include "Catalog.h"

#include "OraError.h"
#include "OracleSql.h"
#include "SqliteStatement.h"

#include <sodium.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qzdb {

namespace {

constexpr const char* kCatalogFile = "qzdb_catalog.db";

const char* kCatalogDdl =
    "CREATE TABLE IF NOT EXISTS qz_users("
    " name TEXT PRIMARY KEY, hash TEXT NOT NULL DEFAULT '', state TEXT NOT NULL DEFAULT 'OPEN',"
    " external INTEGER NOT NULL DEFAULT 0, sysdba INTEGER NOT NULL DEFAULT 0,"
    " created TEXT NOT NULL DEFAULT (datetime('now')));"
    "CREATE TABLE IF NOT EXISTS qz_database(key TEXT PRIMARY KEY, value TEXT);"
    "INSERT OR IGNORE INTO qz_database VALUES('format', '1');";

struct Db {
    sqlite3* db = nullptr;
    Db(const std::string& path, int flags)
    {
        configureSqliteLibrary();
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            std::string m = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("cannot open " + path + ": " + m);
        }
        sqlite3_busy_timeout(db, 5000);
    }
    ~Db() { sqlite3_close(db); }
    void exec(const char* sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string m = err ? err : "error";
            sqlite3_free(err);
            throw std::runtime_error(m);
        }
    }
};

void sodiumReady()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

} // namespace

void createPrivateFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    ::close(fd);
}

std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string_view accountStateName(AccountState s)
{
    switch (s) {
    case AccountState::Open: return "OPEN";
    case AccountState::Expired: return "EXPIRED";
    case AccountState::Grace: return "EXPIRED(GRACE)";
    case AccountState::ExpiringSoon: return "EXPIRING";
    case AccountState::Locked: return "LOCKED";
    case AccountState::ExpiredLocked: return "EXPIRED & LOCKED";
    }
    return "OPEN";
}

std::optional<AccountState> accountStateFromName(std::string_view n)
{
    for (auto s : {AccountState::Open, AccountState::Expired, AccountState::Grace, AccountState::ExpiringSoon,
                   AccountState::Locked, AccountState::ExpiredLocked})
        if (accountStateName(s) == n)
            return s;
    return std::nullopt;
}

bool validSchemaName(std::string_view n)
{
    if (n.empty() || n.size() > 30)
        return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!alpha(n[0]))
        return false;
    for (char c : n)
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$' && c != '#')
            return false;
    return true;
}

bool Catalog::isDatabase(const std::string& folder)
{
    struct stat st {};
    return ::stat((folder + "/" + kCatalogFile).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Catalog::create(const std::string& folder)
{
    if (folder.empty())
        throw std::runtime_error("no database folder given");
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create folder " + folder + ": " + std::strerror(errno));
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error(folder + " is not a folder");
    if (isDatabase(folder))
        throw std::runtime_error(folder + " already holds a database");
    // The folder's mode is the protection of the data: a folder that stays open to others,
    // or that another user owns (and so can open again), holds no database.
    if (::chmod(folder.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make folder " + folder + " private: " + std::strerror(errno));
    if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & 077) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0))
        throw std::runtime_error("cannot make folder " + folder + " private: it belongs to another user");
    std::string path = folder + "/" + kCatalogFile;
    createPrivateFile(path);
    Db db(path, SQLITE_OPEN_READWRITE);
    db.exec(kCatalogDdl);
}

std::string Catalog::privacyFault(const std::string& folder, std::string_view user)
{
    std::vector<std::string> paths{folder, folder + "/" + kCatalogFile};
    if (!user.empty())
        paths.push_back(folder + "/" + upperAscii(user) + ".db");
    for (const std::string& path : paths) {
        struct stat st {};
        // The folder may be reached through a link; the files are opened without following one.
        if ((path == folder ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
            if (errno == ENOENT && path == paths.back() && paths.size() > 2)
                continue; // the schema file is made on first use
            return path + ": " + std::strerror(errno);
        }
        if (S_ISLNK(st.st_mode))
            return path + " is a symbolic link";
        if (st.st_uid != ::geteuid() && st.st_uid != 0)
            return path + " belongs to another user";
        if ((st.st_mode & 022) != 0)
            return path + " can be changed by other users";
    }
    return {};
}

Catalog::Catalog(std::string folder) : folder_(std::move(folder))
{
    if (!isDatabase(folder_))
        raise(12154);
    configureSqliteLibrary();
    if (sqlite3_open_v2((folder_ + "/" + kCatalogFile).c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        raise(12154);
    }
    sqlite3_busy_timeout(db_, 5000);
}

Catalog::~Catalog() { sqlite3_close(db_); }

std::string Catalog::schemaFile(std::string_view user) const { return folder_ + "/" + upperAscii(user) + ".db"; }

std::optional<UserRecord> Catalog::findUser(std::string_view name)
{
    std::optional<UserRecord> r;
    try {
        SqliteStatement st(db_, "SELECT name, hash, state, external, sysdba FROM qz_users WHERE name = ?1");
        st.bind(1, upperAscii(name));
        if (st.row()) {
            UserRecord u;
            u.name = st.text(0);
            u.hash = st.text(1);
            u.state = accountStateFromName(st.text(2)).value_or(AccountState::Locked);
            u.external = st.integer(3) != 0;
            u.sysdba = st.integer(4) != 0;
            r = u;
        }
    } catch (const OraException&) {
        raise(1115);
    }
    return r;
}

std::vector<std::string> Catalog::userNames()
{
    std::vector<std::string> names;
    SqliteStatement st = SqliteStatement::prepare(db_, "SELECT name FROM qz_users ORDER BY name");
    while (st.step() == SQLITE_ROW)
        names.push_back(st.text(0));
    return names;
}

std::map<std::string, int64_t> Catalog::userIds()
{
    std::map<std::string, int64_t> ids;
    SqliteStatement st = SqliteStatement::prepare(db_, "SELECT name, rowid FROM qz_users");
    while (st.step() == SQLITE_ROW)
        ids[st.text(0)] = st.int64(1);
    return ids;
}

std::string Catalog::hashPassword(std::string_view password)
{
    sodiumReady();
    char out[crypto_pwhash_STRBYTES];
    // The minimum cost keeps logons quick; the files' permissions protect the data.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0)
        throw std::runtime_error("password hashing failed");
    return out;
}

bool Catalog::verifyPassword(const UserRecord& user, std::string_view password)
{
    if (user.hash.empty())
        return false;
    sodiumReady();
    return crypto_pwhash_str_verify(user.hash.c_str(), password.data(), password.size()) == 0;
}

void Catalog::addUser(std::string_view name, std::string_view password, bool external, bool sysdba,
                      AccountState state)
{
    if (!validSchemaName(name))
        raise(1935, "missing user or role name");
    std::string up = upperAscii(name);
    if (findUser(up))
        raise(1920);
    std::string hash = password.empty() ? std::string() : hashPassword(password);
    createSchemaFile(schemaFile(up));
    SqliteStatement st =
        SqliteStatement::prepare(db_, "INSERT INTO qz_users(name, hash, external, sysdba, state) VALUES(?1, ?2, ?3, ?4, ?5)");
    st.bind(1, up).bind(2, hash).bind(3, external ? 1 : 0).bind(4, sysdba ? 1 : 0).bind(5, accountStateName(state));
    if (st.step() != SQLITE_DONE)
        raise(1115);
}

void Catalog::setPassword(std::string_view name, std::string_view password)
{
    if (!findUser(name))
        raise(1918);
    std::string hash = hashPassword(password);
    std::string up = upperAscii(name);
    SqliteStatement st = SqliteStatement::prepare(
        db_, "UPDATE qz_users SET hash = ?2, state = CASE WHEN state IN ('LOCKED', 'EXPIRED & LOCKED') "
             "THEN 'LOCKED' ELSE 'OPEN' END WHERE name = ?1");
    st.bind(1, up).bind(2, hash);
    if (st.step() != SQLITE_DONE)
        raise(1115);
}

void Catalog::setState(std::string_view name, AccountState state)
{
    if (!findUser(name))
        raise(1918);
    std::string up = upperAscii(name);
    SqliteStatement st = SqliteStatement::prepare(db_, "UPDATE qz_users SET state = ?2 WHERE name = ?1");
    st.bind(1, up).bind(2, accountStateName(state));
    if (st.step() != SQLITE_DONE)
        raise(1115);
}

void Catalog::dropUser(std::string_view name)
{
    if (!findUser(name))
        raise(1918);
    std::string up = upperAscii(name);
    SqliteStatement st = SqliteStatement::prepare(db_, "DELETE FROM qz_users WHERE name = ?1");
    st.bind(1, up);
    if (st.step() != SQLITE_DONE)
        raise(1115);
    std::string file = schemaFile(up);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((file + suffix).c_str());
}

std::string Catalog::externalOsUser() const
{
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0 || st.st_uid != ::geteuid())
        return {};
    struct passwd pw {};
    struct passwd* res = nullptr;
    char buf[4096];
    if (getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &res) != 0 || !res)
        return {};
    return res->pw_name;
}

void createSchemaFile(const std::string& path)
{
    createPrivateFile(path);
    Db db(path, SQLITE_OPEN_READWRITE);
    // WAL: readers see the last commit while a writer holds its transaction open.
    db.exec("PRAGMA journal_mode=WAL");
    const char* ddl = oracleCatalogDdl();
    if (ddl && *ddl)
        db.exec(ddl);
}

namespace {

std::string trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return std::string(s.substr(a, b - a));
}

// The values of a descriptor's (KEY = value) items, in order.
std::vector<std::string> descriptorValues(std::string_view desc, const std::string& key)
{
    std::vector<std::string> values;
    const std::string up = upperAscii(desc), open = "(" + key;
    size_t p = 0;
    while ((p = up.find(open, p)) != std::string::npos) {
        size_t q = p + open.size();
        while (q < up.size() && std::isspace(static_cast<unsigned char>(up[q])))
            ++q;
        if (q < up.size() && up[q] == '=') {
            const size_t end = up.find(')', q);
            if (end == std::string::npos)
                break;
            values.push_back(trim(desc.substr(q + 1, end - q - 1)));
            q = end;
        }
        p = q;
    }
    return values;
}

// The PATH value of a descriptor whose addresses are all of the protocol QZDB; empty
// otherwise: a TCP address is never served from a local folder.
std::string descriptorPath(std::string_view desc)
{
    const auto protocols = descriptorValues(desc, "PROTOCOL");
    if (protocols.empty())
        return {};
    for (const auto& p : protocols)
        if (upperAscii(p) != "QZDB")
            return {};
    const auto paths = descriptorValues(desc, "PATH");
    return paths.empty() ? std::string() : paths.front();
}

std::string expandPath(std::string_view p)
{
    std::string s = trim(p);
    if (!s.empty() && s[0] == '~') {
        const char* home = std::getenv("HOME");
        s = std::string(home ? home : "") + s.substr(1);
    }
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

bool looksLikePath(std::string_view s) { return !s.empty() && (s[0] == '/' || s[0] == '.' || s[0] == '~'); }

// Value of an alias in a tnsnames.ora text; empty when absent.
std::string lookupAlias(const std::string& text, std::string_view alias)
{
    // Strip comments, then walk "NAME[, NAME] = value" entries at depth 0.
    std::string clean;
    for (std::istringstream in(text); in;) {
        std::string line;
        std::getline(in, line);
        if (auto h = line.find('#'); h != std::string::npos)
            line.resize(h);
        clean += line + "\n";
    }
    std::string want = upperAscii(alias);
    size_t i = 0;
    while (i < clean.size()) {
        size_t eq = clean.find('=', i);
        if (eq == std::string::npos)
            break;
        std::string names = clean.substr(i, eq - i);
        size_t v = eq + 1;
        while (v < clean.size() && std::isspace(static_cast<unsigned char>(clean[v])))
            ++v;
        size_t end = v;
        if (v < clean.size() && clean[v] == '(') {
            int depth = 0;
            for (; end < clean.size(); ++end) {
                if (clean[end] == '(')
                    ++depth;
                else if (clean[end] == ')' && --depth == 0) {
                    ++end;
                    break;
                }
            }
        } else {
            end = clean.find('\n', v);
            if (end == std::string::npos)
                end = clean.size();
        }
        std::string value = clean.substr(v, end - v);
        std::istringstream ns(names);
        for (std::string n; std::getline(ns, n, ',');) {
            std::string un = upperAscii(trim(n));
            if (un == want || (un.find('.') != std::string::npos && un.substr(0, un.find('.')) == want))
                return trim(value);
        }
        i = end;
    }
    return {};
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path);
    if (!f)
        return {};
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

std::string resolveDatabase(std::string_view dblinkIn)
{
    std::string dblink = trim(dblinkIn);
    if (dblink.empty()) {
        const char* def = std::getenv("QZDB_DATABASE");
        if (!def || !*def)
            raise(12162);
        dblink = trim(def);
    }
    std::string folder;
    // A descriptor of a network address: only a real Oracle client reaches
    // the listener it names, and the user needs to hear that rather than
    // that the name is unknown.
    std::string descriptor;
    if (dblink[0] == '(') {
        descriptor = dblink;
        folder = descriptorPath(dblink);
    } else if (looksLikePath(dblink)) {
        folder = dblink;
    } else {
        std::vector<std::string> files;
        if (const char* t = std::getenv("TNS_ADMIN"); t && *t)
            files.push_back(std::string(t) + "/tnsnames.ora");
        if (const char* h = std::getenv("ORACLE_HOME"); h && *h)
            files.push_back(std::string(h) + "/network/admin/tnsnames.ora");
        for (const auto& f : files) {
            std::string value = lookupAlias(readFile(f), dblink);
            if (value.empty())
                continue;
            if (value[0] == '(') {
                descriptor = value;
                folder = descriptorPath(value);
            } else {
                folder = value;
            }
            break;
        }
    }
    if (folder.empty() && isDemoAlias(dblink))
        return demoFolder();
    if (folder.empty() && !descriptorValues(descriptor, "HOST").empty())
        raise(12154, oraMessage(12154) + " (" + (dblink[0] == '(' ? std::string("the descriptor") : dblink)
                         + " names a network address: reaching it needs an Oracle client)");
    folder = expandPath(folder);
    if (folder.empty())
        raise(12154);
    // The name was resolved: what is missing is the database it leads to,
    // as a server that is not there, and the user needs to hear which folder.
    if (!Catalog::isDatabase(folder)) {
        struct stat st {};
        const bool exists = ::stat(folder.c_str(), &st) == 0;
        raise(1034, "ORACLE not available (the database folder " + folder
                        + (!exists ? " does not exist)"
                                   : S_ISDIR(st.st_mode) ? " holds no database)" : " is not a folder)"));
    }
    return folder;
}

bool isDemoAlias(std::string_view dblink) { return upperAscii(trim(dblink)) == "DEMO"; }

std::string demoFolder()
{
    if (const char* d = std::getenv("QZDB_DEMO_DIR"); d && *d)
        return expandPath(d);
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        raise(12154);
    return base + "/quorvex/demo-db";
}

} // namespace qzdb
