// The database file system package (see VornPackage.h).
#include "VornPackage.h"

#include "Catalog.h"
#include "Connection.h"
#include "OraError.h"
#include "OracleSqlLexer.h"
#include "RowidAllocation.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <ctime>
#include <pwd.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace qzdb::vorn {

namespace {

// Application errors of the package, as RAISE_APPLICATION_ERROR would give them.
constexpr int kNotFound = 20001;
constexpr int kExists = 20002;
constexpr int kLocked = 20003;
constexpr int kReadOnly = 20004;
constexpr int kBadName = 20005;
constexpr int kBadArgument = 20006;

const char* const kColumns = "NAME, ITEM_TYPE, DATA_LENGTH, COMPRESSED, READ_ONLY, CREATED_BY, DATE_CREATED, "
                             "MODIFIED_BY, DATE_MODIFIED, LOCKED_BY, DATE_LOCKED";

struct Routine {
    const char* name;
    ResultKind result;
};

const Routine kRoutines[] = {
    {"COPY", ResultKind::None},        {"CREATE_DIR", ResultKind::None},  {"DELETE", ResultKind::None},
    {"DIRECTORY_EXISTS", ResultKind::Text}, {"FILE_EXISTS", ResultKind::Text}, {"GET_ATTR", ResultKind::Text},
    {"GET_DATE", ResultKind::Date},    {"GET_DIR", ResultKind::None},     {"LOCK_FILE", ResultKind::None},
    {"MOVE", ResultKind::None},        {"OS_USER", ResultKind::Text},     {"READ_FILE", ResultKind::Blob},
    {"RENAME", ResultKind::None},      {"SET_ATTR", ResultKind::None},    {"UNLOCK_FILE", ResultKind::None},
    {"WRITE_FILE", ResultKind::None},
};

std::string literal(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += '\'';
        q += c;
    }
    return q + "'";
}

bool sameNoCase(const std::string& a, const std::string& b) { return upperAscii(a) == upperAscii(b); }

std::string now()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// An item path taken apart: the folder key ("\" for the root, else "\a\b")
// and the name (empty for the root itself).
struct Place {
    std::string dir, name;
    bool root() const { return name.empty(); }
    std::string key() const { return root() ? std::string("\\") : (dir == "\\" ? dir + name : dir + "\\" + name); }
};

void checkName(const std::string& name, const std::string& path)
{
    bool bad = name.empty() || name == "." || name == ".." || name.size() > 255;
    for (unsigned char c : name)
        if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?')
            bad = true;
    if (bad)
        raise(kBadName, "invalid item name: " + path);
}

// A trailing backslash is allowed (directory paths carry one); a leading one,
// an empty component or a "." or ".." component is not.
Place parsePath(const std::string& pathIn)
{
    std::string path = pathIn;
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    Place p;
    p.dir = "\\";
    if (path.empty())
        return p;
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t b = path.find('\\', start);
        parts.push_back(path.substr(start, b == std::string::npos ? std::string::npos : b - start));
        if (b == std::string::npos)
            break;
        start = b + 1;
    }
    for (const std::string& s : parts)
        checkName(s, pathIn);
    p.name = parts.back();
    parts.pop_back();
    for (const std::string& s : parts)
        p.dir += (p.dir.size() > 1 ? "\\" : "") + s;
    return p;
}

// The package's statements on its table; a table it cannot read makes the package invalid.
SqliteStatement statement(sqlite3* db, const std::string& sql)
{
    SqliteStatement st = SqliteStatement::prepare(db, sql);
    if (!st)
        raise(6550, std::string("line 1, column 1:\nPLS-00905: object VORN is invalid (") + sqlite3_errmsg(db) + ")");
    return st;
}

struct Item {
    bool found = false;
    std::string type, lockedBy, readOnly, modified;
};

class Package {
public:
    Package(Connection& conn, const std::string& schema) : conn_(conn), db_(conn.db())
    {
        std::string owner = upperAscii(schema);
        if (!owner.empty() && !validSchemaName(owner))
            missing();
        std::string t = conn.resolveTable(owner, "VORN_ITEMS");
        if (t.empty())
            t = (owner.empty() ? std::string("main") : sql::quoteIdent(owner)) + ".\"VORN_ITEMS\"";
        table_ = t;
        oracleTable_ = owner.empty() ? std::string("VORN_ITEMS") : sql::quoteIdent(owner) + ".VORN_ITEMS";
        // A schema without the table holds no file system: the package is not there.
        if (!SqliteStatement::prepare(db_, "SELECT 1 FROM " + table_ + " LIMIT 0"))
            missing();
        user_ = osUser();
    }

    [[noreturn]] static void missing()
    {
        raise(6550, "line 2, column 3:\nPLS-00201: identifier 'VORN' must be declared");
    }

    Result run(const std::string& r, Args& a)
    {
        Result res;
        if (r == "OS_USER")
            return textResult(user_);
        if (r == "FILE_EXISTS" || r == "DIRECTORY_EXISTS") {
            std::string path = arg(a, r == "FILE_EXISTS" ? "P_FILENAME" : "P_PATH");
            Place p;
            try {
                p = parsePath(path);
            } catch (const OraException&) {
                return textResult("N");
            }
            bool dir = r == "DIRECTORY_EXISTS";
            if (p.root())
                return textResult(dir ? "Y" : "N");
            Item it = find(p);
            return textResult(it.found && it.type == (dir ? "D" : "F") ? "Y" : "N");
        }
        if (r == "GET_DATE") {
            Place p = parsePath(arg(a, "P_ITEMNAME"));
            Item it = p.root() ? Item{} : find(p);
            res.kind = ResultKind::Date;
            res.null = !it.found || it.modified.empty();
            res.value = it.modified;
            return res;
        }
        if (r == "GET_ATTR") {
            Place p = parsePath(arg(a, "P_ITEMNAME"));
            std::string attr = upperAscii(arg(a, "P_ATTRNAME"));
            Item it = existing(p, arg(a, "P_ITEMNAME"));
            SqliteStatement s = statement(db_, "SELECT READ_ONLY, COMPRESSED, LOCKED_BY FROM " + table_ + " WHERE DIR = ?1 AND NAME = ?2");
            s.bind(1, p.dir).bind(2, p.name);
            s.row();
            (void)it;
            if (attr == "READ_ONLY")
                return textResult(s.bytes(0) == "Y" ? "Y" : "N");
            if (attr == "COMPRESSED")
                return textResult(s.bytes(1) == "Y" ? "Y" : "N");
            if (attr == "LOCKED")
                return textResult(s.isNull(2) ? "N" : "Y");
            raise(kBadArgument, "unknown attribute: " + attr);
        }
        if (r == "READ_FILE") {
            std::string path = arg(a, "P_FILENAME");
            Place p = parsePath(path);
            Item it = existing(p, path);
            if (it.type != "F")
                raise(kNotFound, "file not found: " + path);
            SqliteStatement s = statement(db_, "SELECT DATA FROM " + table_ + " WHERE DIR = ?1 AND NAME = ?2");
            s.bind(1, p.dir).bind(2, p.name);
            s.row();
            res.kind = ResultKind::Blob;
            res.null = s.isNull(0);
            res.value = s.bytes(0);
            return res;
        }
        if (r == "GET_DIR") {
            std::string path = arg(a, "P_PATH");
            Place p = parsePath(path);
            if (!p.root() && existing(p, path).type != "D")
                raise(kNotFound, "directory not found: " + path);
            std::string mask = arg(a, "P_MASK");
            bool allDirs = arg(a, "P_ALLDIRS") == "Y";
            std::string match;
            size_t start = 0;
            if (mask.empty())
                mask = "*";
            for (unsigned char c : mask)
                if (c < 0x20)
                    raise(kBadArgument, "invalid mask");
            while (start <= mask.size()) {
                size_t e = mask.find(';', start);
                std::string one = mask.substr(start, e == std::string::npos ? std::string::npos : e - start);
                start = e == std::string::npos ? mask.size() + 1 : e + 1;
                if (one.empty())
                    continue;
                std::string like;
                for (char c : one) {
                    if (c == '*')
                        like += '%';
                    else if (c == '?')
                        like += '_';
                    else if (c == '%' || c == '_' || c == '\\')
                        like += std::string("\\") + c;
                    else
                        like += c;
                }
                match += (match.empty() ? "" : " OR ") + std::string("UPPER(NAME) LIKE UPPER(") + literal(like) +
                         ") ESCAPE '\\'";
            }
            if (match.empty())
                match = "1 = 0";
            if (allDirs)
                match = "ITEM_TYPE = 'D' OR " + match;
            a.openCursor("P_CRS", std::string("SELECT ") + kColumns + " FROM " + oracleTable_ + " WHERE DIR = " +
                                      literal(p.key()) + " AND (" + match + ") ORDER BY ITEM_TYPE, UPPER(NAME)");
            return res;
        }

        // The routines that change something.
        a.beginChange();
        if (r == "CREATE_DIR") {
            std::string path = arg(a, "P_DIRNAME");
            Place p = parsePath(path);
            if (p.root() || find(p).found)
                raise(kExists, "item exists already: " + path);
            parentDir(p, path);
            insert(p, "D", nullptr);
        } else if (r == "WRITE_FILE") {
            std::string path = arg(a, "P_FILENAME");
            Place p = parsePath(path);
            if (p.root())
                raise(kBadName, "invalid item name: " + path);
            std::string data = a.lob("P_DATA");
            Item it = find(p);
            if (it.found) {
                if (it.type != "F")
                    raise(kExists, "a directory of that name exists: " + path);
                mayChange(it, path);
                SqliteStatement s = statement(db_, "UPDATE " + table_ +
                                " SET DATA = ?3, DATA_LENGTH = ?4, MODIFIED_BY = ?5, DATE_MODIFIED = ?6 "
                                "WHERE DIR = ?1 AND NAME = ?2");
                s.bind(1, p.dir).bind(2, p.name).bindBlob(3, data).bind(4, static_cast<int64_t>(data.size()));
                s.bind(5, user_).bind(6, later(it.modified));
                s.run();
            } else {
                parentDir(p, path);
                insert(p, "F", &data);
            }
        } else if (r == "DELETE") {
            std::string path = arg(a, "P_ITEMNAME");
            Place p = parsePath(path);
            Item it = existing(p, path);
            checkTree(p, it, path);
            SqliteStatement s = statement(db_, "DELETE FROM " + table_ + " WHERE (DIR = ?1 AND NAME = ?2) OR " + under());
            s.bind(1, p.dir).bind(2, p.name).bind(3, p.key());
            s.run();
        } else if (r == "RENAME") {
            std::string path = arg(a, "P_ITEMNAME");
            std::string name = arg(a, "P_NEWNAME");
            checkName(name, name);
            Place p = parsePath(path);
            Item it = existing(p, path);
            checkTree(p, it, path);
            Place to{p.dir, name};
            if (!sameNoCase(name, p.name) && find(to).found)
                raise(kExists, "item exists already: " + name);
            relocate(p, to, false);
        } else if (r == "COPY" || r == "MOVE") {
            std::string path = arg(a, "P_ITEMNAME");
            std::string newDir = arg(a, "P_NEWDIR");
            Place p = parsePath(path);
            Item it = existing(p, path);
            Place dir = parsePath(newDir);
            if (!dir.root() && existing(dir, newDir).type != "D")
                raise(kNotFound, "directory not found: " + newDir);
            Place to{dir.key(), p.name};
            std::string key = upperAscii(p.key()), target = upperAscii(to.dir);
            if (it.type == "D" && (target == key || target.rfind(key + "\\", 0) == 0))
                raise(kBadArgument, "a directory cannot go into itself: " + path);
            if (find(to).found)
                raise(kExists, "item exists already: " + newDir + (newDir.empty() || newDir.back() == '\\' ? "" : "\\") + p.name);
            if (r == "MOVE")
                checkTree(p, it, path);
            relocate(p, to, r == "COPY");
        } else if (r == "LOCK_FILE" || r == "UNLOCK_FILE") {
            lock(arg(a, "P_FILENAME"), r == "LOCK_FILE");
        } else if (r == "SET_ATTR") {
            std::string path = arg(a, "P_ITEMNAME");
            std::string attr = upperAscii(arg(a, "P_ATTRNAME"));
            std::string value = arg(a, "P_VALUE");
            if (value != "Y" && value != "N")
                raise(kBadArgument, "attribute value must be Y or N: " + value);
            if (attr == "LOCKED") {
                lock(path, value == "Y");
            } else if (attr == "READ_ONLY" || attr == "COMPRESSED") {
                Place p = parsePath(path);
                Item it = existing(p, path);
                if (!it.lockedBy.empty() && !sameNoCase(it.lockedBy, user_))
                    raise(kLocked, "locked by " + it.lockedBy + ": " + path);
                SqliteStatement s = statement(db_, "UPDATE " + table_ + " SET " + attr + " = ?3 WHERE DIR = ?1 AND NAME = ?2");
                s.bind(1, p.dir).bind(2, p.name).bind(3, value);
                s.run();
            } else {
                raise(kBadArgument, "unknown attribute: " + attr);
            }
        }
        return res;
    }

private:
    Connection& conn_;
    sqlite3* db_;
    std::string table_, oracleTable_, user_;

    static Result textResult(const std::string& v)
    {
        Result r;
        r.kind = ResultKind::Text;
        r.null = v.empty();
        r.value = v;
        return r;
    }

    static std::string arg(Args& a, const char* name)
    {
        std::string v;
        a.text(name, v);
        return v;
    }

    // Items inside the folder bound as ?3 (its key), at any depth.
    static std::string under()
    {
        return "DIR = ?3 COLLATE NOCASE OR substr(DIR, 1, length(?3) + 1) = (?3 || '\\') COLLATE NOCASE";
    }

    Item find(const Place& p)
    {
        Item it;
        if (p.root())
            return it;
        SqliteStatement s = statement(db_, "SELECT ITEM_TYPE, LOCKED_BY, READ_ONLY, DATE_MODIFIED FROM " + table_ + " WHERE DIR = ?1 AND NAME = ?2");
        s.bind(1, p.dir).bind(2, p.name);
        if (s.row()) {
            it.found = true;
            it.type = s.bytes(0);
            it.lockedBy = s.bytes(1);
            it.readOnly = s.bytes(2);
            it.modified = s.bytes(3);
        }
        return it;
    }

    Item existing(const Place& p, const std::string& path)
    {
        Item it = find(p);
        if (!it.found)
            raise(kNotFound, "item not found: " + path);
        return it;
    }

    void parentDir(const Place& p, const std::string& path)
    {
        if (p.dir == "\\")
            return;
        size_t cut = p.dir.rfind('\\');
        Place parent{cut == 0 ? std::string("\\") : p.dir.substr(0, cut), p.dir.substr(cut + 1)};
        if (find(parent).type != "D")
            raise(kNotFound, "directory not found: " + path);
    }

    void mayChange(const Item& it, const std::string& path)
    {
        if (!it.lockedBy.empty() && !sameNoCase(it.lockedBy, user_))
            raise(kLocked, "locked by " + it.lockedBy + ": " + path);
        if (it.readOnly == "Y")
            raise(kReadOnly, "read only: " + path);
    }

    // The item and, for a folder, everything inside it may be changed by this user.
    void checkTree(const Place& p, const Item& it, const std::string& path)
    {
        mayChange(it, path);
        if (it.type != "D")
            return;
        SqliteStatement s = statement(db_, "SELECT NAME, LOCKED_BY FROM " + table_ + " WHERE (" + under() +
                        ") AND LOCKED_BY IS NOT NULL AND upper(LOCKED_BY) <> upper(?4) LIMIT 1");
        s.bind(3, p.key()).bind(4, user_);
        if (s.row())
            raise(kLocked, "locked by " + s.bytes(1) + ": " + s.bytes(0) + " in " + path);
    }

    // A modification time after the previous one, so that a reader comparing
    // ages sees every write, even two in one second.
    static std::string later(const std::string& previous)
    {
        std::string t = now();
        if (previous.empty() || t > previous.substr(0, 19))
            return t;
        std::tm tm{};
        if (!strptime(previous.c_str(), "%Y-%m-%d %H:%M:%S", &tm))
            return t;
        tm.tm_isdst = -1;
        std::time_t s = std::mktime(&tm) + 1;
        localtime_r(&s, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        return buf;
    }

    void insert(const Place& p, const char* type, const std::string* data)
    {
        std::string t = now();
        SqliteStatement s = statement(db_, withNewRowids(conn_, "INSERT INTO " + table_ +
                        " (DIR, NAME, ITEM_TYPE, DATA, DATA_LENGTH, COMPRESSED, READ_ONLY, CREATED_BY, DATE_CREATED,"
                        " MODIFIED_BY, DATE_MODIFIED) VALUES (?1, ?2, ?3, ?4, ?5, 'N', 'N', ?6, ?7, ?6, ?7)"));
        s.bind(1, p.dir).bind(2, p.name).bind(3, type);
        if (data)
            s.bindBlob(4, *data).bind(5, static_cast<int64_t>(data->size()));
        s.bind(6, user_).bind(7, t);
        s.run();
    }

    // Moves or copies an item (a folder with what it holds) to a new folder and name.
    void relocate(const Place& from, const Place& to, bool copy)
    {
        const std::string oldKey = from.key(), newKey = to.key();
        if (copy) {
            std::string t = now();
            SqliteStatement s = statement(db_, withNewRowids(conn_, "INSERT INTO " + table_ +
                            " (DIR, NAME, ITEM_TYPE, DATA, DATA_LENGTH, COMPRESSED, READ_ONLY, CREATED_BY, DATE_CREATED,"
                            " MODIFIED_BY, DATE_MODIFIED) SELECT CASE WHEN DIR = ?1 AND NAME = ?2 THEN ?5 ELSE ?6 ||"
                            " ifnull(substr(DIR, length(?3) + 1), '') END, CASE WHEN DIR = ?1 AND NAME = ?2 THEN ?7 ELSE NAME END,"
                            " ITEM_TYPE, DATA, DATA_LENGTH, COMPRESSED, 'N', ?4, ?8, ?4, ?8 FROM " + table_ +
                            " WHERE (DIR = ?1 AND NAME = ?2) OR " + under()));
            s.bind(1, from.dir).bind(2, from.name).bind(3, oldKey).bind(4, user_).bind(5, to.dir).bind(6, newKey);
            s.bind(7, to.name).bind(8, t);
            s.run();
            return;
        }
        SqliteStatement inside = statement(db_, "UPDATE " + table_ + " SET DIR = ?4 || ifnull(substr(DIR, length(?3) + 1), '') WHERE " + under());
        inside.bind(3, oldKey).bind(4, newKey);
        inside.run();
        SqliteStatement self = statement(db_, "UPDATE " + table_ + " SET DIR = ?3, NAME = ?4, MODIFIED_BY = ?5 WHERE DIR = ?1 AND NAME = ?2");
        self.bind(1, from.dir).bind(2, from.name).bind(3, to.dir).bind(4, to.name).bind(5, user_);
        self.run();
    }

    void lock(const std::string& path, bool on)
    {
        Place p = parsePath(path);
        Item it = existing(p, path);
        if (it.type != "F")
            raise(kNotFound, "file not found: " + path);
        if (!it.lockedBy.empty() && !sameNoCase(it.lockedBy, user_))
            raise(kLocked, "locked by " + it.lockedBy + ": " + path);
        SqliteStatement s = statement(db_, "UPDATE " + table_ + " SET LOCKED_BY = ?3, DATE_LOCKED = ?4 WHERE DIR = ?1 AND NAME = ?2");
        s.bind(1, p.dir).bind(2, p.name);
        if (on)
            s.bind(3, user_).bind(4, now());
        s.run();
    }
};

} // namespace

bool changes(const std::string& routine)
{
    static const std::set<std::string> reads = {"DIRECTORY_EXISTS", "FILE_EXISTS", "GET_ATTR", "GET_DATE",
                                                 "GET_DIR", "OS_USER", "READ_FILE"};
    return hasRoutine(routine) && !reads.count(routine);
}

bool hasRoutine(const std::string& routine, bool* function)
{
    for (const Routine& r : kRoutines)
        if (routine == r.name) {
            if (function)
                *function = r.result != ResultKind::None;
            return true;
        }
    return false;
}

Result call(Connection& conn, const std::string& schema, const std::string& routine, Args& args)
{
    Connection::TrustedScope trust(conn);
    Package pkg(conn, schema);
    return pkg.run(routine, args);
}

void install(Connection& conn)
{
    Connection::TrustedScope trust(conn);
    conn.execTrusted("CREATE TABLE IF NOT EXISTS main.VORN_ITEMS ("
                     "DIR VARCHAR2(4000) NOT NULL COLLATE NOCASE, "
                     "NAME VARCHAR2(255) NOT NULL COLLATE NOCASE, "
                     "ITEM_TYPE VARCHAR2(1) NOT NULL, "
                     "DATA BLOB, "
                     "DATA_LENGTH NUMBER(12), "
                     "COMPRESSED VARCHAR2(1), "
                     "READ_ONLY VARCHAR2(1), "
                     "CREATED_BY VARCHAR2(128), "
                     "DATE_CREATED DATE, "
                     "MODIFIED_BY VARCHAR2(128), "
                     "DATE_MODIFIED DATE, "
                     "LOCKED_BY VARCHAR2(128), "
                     "DATE_LOCKED DATE, "
                     "PRIMARY KEY (DIR, NAME))");
}

std::string osUser()
{
    struct passwd pw {};
    struct passwd* res = nullptr;
    char buf[4096];
    if (getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &res) != 0 || !res)
        return "unknown";
    return res->pw_name;
}

} // namespace qzdb::vorn
