// Objects as rows: the types of the session's cache, the types object and REF columns name,
// object tables with their object ids, and the row objects REFs point to, read and written.
#include "ObjectSql.h"
#include "ObjectSqlInternal.h"

#include "Catalog.h"
#include "Connection.h"
#include "OraDecimal.h"
#include "OraError.h"
#include "OraValues.h"
#include "OracleSql.h"
#include "OracleSqlInternal.h"
#include "Rowid.h"
#include "RowidAllocation.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <optional>

namespace qzdb {

using namespace objsql;

namespace objsql {

// The SQLite database name of an owner's schema: "main" for the session's user or an empty owner,
// otherwise the owner's name once its schema is attached. An empty result means it could not be
// attached, and callers must test for that before building SQL with it.
std::string dbOf(Connection& conn, const std::string& owner)
{
    if (owner.empty() || owner == conn.user())
        return "main";
    return conn.attachSchema(owner) ? owner : std::string();
}

// The way back from dbOf: an attached database bears its owner's name, and "main" stands for the
// session's user.
std::string ownerOfDb(Connection& conn, const std::string& dbName)
{
    return dbName.empty() || dbName == "main" ? conn.user() : dbName;
}

// Returns 0 when the schema cannot be attached, when it has no qz_oids table or when the row has
// no entry. The trigger made in refreshObjectTables numbers from 1, so 0 is no id it gives.
int64_t objectId(Connection& conn, const std::string& owner, const std::string& table, int64_t rowid)
{
    const std::string db = dbOf(conn, owner);
    if (db.empty())
        return 0;
    Connection::TrustedScope trust(conn);
    SqliteStatement q = SqliteStatement::prepare(
        conn.db(), "SELECT oid FROM " + sql::quoteIdent(db) + ".qz_oids WHERE table_name = ?1 AND row_id = ?2");
    if (q && q.bind(1, table).bind(2, rowid).step() == SQLITE_ROW)
        return q.int64(0);
    return 0;
}
} // namespace objsql

// Serves a type from the session's cache as long as the database it came from has not changed
// since, and otherwise reads it again. The shared pointer keeps a type alive for a caller who
// still holds it when the cache entry is replaced.
std::shared_ptr<const ObjectType> cachedObjectType(Connection& conn, const std::string& owner, const std::string& name)
{
    const std::string key = owner + "." + name;
    auto& cache = conn.objectTypes();
    auto version = [&](const std::string& db) {
        unsigned v = 0;
        // This number changes when the database is changed by this connection or another, so a
        // type redefined by another session is noticed too.
        sqlite3_file_control(conn.db(), db.c_str(), SQLITE_FCNTL_DATA_VERSION, &v);
        return v;
    };
    auto it = cache.find(key);
    // An entry without a database name has no version to compare and stays valid.
    if (it != cache.end() && (it->second.dbName.empty() || version(it->second.dbName) == it->second.version))
        return it->second.type;
    std::optional<ObjectType> t = findObjectType(conn, owner, name);
    std::shared_ptr<const ObjectType> p = t ? std::make_shared<const ObjectType>(std::move(*t)) : nullptr;
    if (!p) {
        // Failures are not cached: a type created later is found at the next call, and the entry
        // of a dropped type goes.
        cache.erase(key);
        return nullptr;
    }
    Connection::CachedType& c = cache[key];
    c.type = p;
    // SYS.XMLTYPE is no row of any schema: it never changes.
    c.dbName = owner == "SYS" ? std::string() : dbOf(conn, owner);
    c.version = c.dbName.empty() ? 0 : version(c.dbName);
    return p;
}

std::shared_ptr<const ObjectType> cachedObjectType(Connection& conn, const std::string& typeKey)
{
    // The key is OWNER.NAME, split at the first dot.
    const size_t dot = typeKey.find('.');
    if (dot == std::string::npos)
        return nullptr;
    return cachedObjectType(conn, typeKey.substr(0, dot), typeKey.substr(dot + 1));
}

// Reads a declared type in upper case: "ref scott$$addr_t" gives ref, owner SCOTT and name ADDR_T.
// Without "$$" the owner is that of the column's database.
std::optional<NamedColumnType> namedColumnType(Connection& conn, std::string_view declIn, const std::string& dbName)
{
    std::string decl = upperAscii(declIn);
    NamedColumnType r;
    // The space is part of the test, so a type whose name merely begins with REF is not taken for
    // a reference.
    if (decl.rfind("REF ", 0) == 0) {
        r.ref = true;
        decl = decl.substr(4);
        while (!decl.empty() && decl[0] == ' ')
            decl.erase(0, 1);
    }
    if (decl == "XMLTYPE" || decl == "SYS.XMLTYPE") {
        // There are no REFs to XMLTYPE; a plain XMLTYPE column is answered without a lookup.
        if (r.ref)
            return std::nullopt;
        r.owner = "SYS";
        r.name = "XMLTYPE";
        return r;
    }
    const size_t sep = decl.find("$$");
    r.owner = sep == std::string::npos ? ownerOfDb(conn, dbName) : decl.substr(0, sep);
    r.name = sep == std::string::npos ? decl : decl.substr(sep + 2);
    // Only a type that can be loaded counts, which is how built-in types such as NUMBER usually
    // end up with no result.
    if (r.name.empty() || !cachedObjectType(conn, r.owner, r.name))
        return std::nullopt;
    return r;
}

std::optional<NamedColumnType> objectTableType(Connection& conn, const std::string& owner, const std::string& table)
{
    const std::string db = dbOf(conn, owner);
    if (db.empty())
        return std::nullopt;
    Connection::TrustedScope trust(conn);
    SqliteStatement q = SqliteStatement::prepare(
        conn.db(), "SELECT type_owner, type_name FROM " + sql::quoteIdent(db) + ".qz_object_tables WHERE table_name = ?1");
    // A failed prepare, as in a schema without qz_object_tables, is answered like a table that is
    // not listed: nothing.
    if (!q || q.bind(1, table).step() != SQLITE_ROW)
        return std::nullopt;
    NamedColumnType r;
    r.owner = q.text(0);
    r.name = q.text(1);
    return r;
}

// Goes through the main database and each attached one, and looks for listed object tables that
// exist but have no trigger called qz_oid_<table>. Tables that have it are skipped, so repeated
// calls do no harm.
void refreshObjectTables(Connection& conn)
{
    Connection::TrustedScope trust(conn);
    std::vector<std::string> dbs{"main"};
    dbs.insert(dbs.end(), conn.attachedSchemas().begin(), conn.attachedSchemas().end());
    for (const std::string& db : dbs) {
        const std::string d = sql::quoteIdent(db);
        // The names are gathered first, and the block ends the query before the triggers are
        // created, so the schema does not change under an open read of sqlite_master.
        std::vector<std::string> missing;
        {
            const std::string sql = "SELECT x.table_name FROM " + d + ".qz_object_tables x JOIN " + d +
                                    ".sqlite_master m ON m.type = 'table' AND m.name = x.table_name WHERE NOT EXISTS "
                                    "(SELECT 1 FROM " + d + ".sqlite_master t WHERE t.type = 'trigger' AND t.name = "
                                    "'qz_oid_' || x.table_name)";
            SqliteStatement q = SqliteStatement::prepare(conn.db(), sql);
            if (!q)
                continue; // a schema made before object tables were kept
            while (q.step() == SQLITE_ROW)
                missing.push_back(q.text(0));
        }
        for (const std::string& table : missing) {
            // The ids run across all object tables of a schema: if 7 is the highest, the next new
            // row gets 8, whichever table it is in. The maximum is taken before OR REPLACE removes
            // an old entry, so a row that reuses a rowid still gets a higher id than the entry it
            // replaces.
            const std::string sql = "CREATE TRIGGER " + d + "." + sql::quoteIdent("qz_oid_" + table) +
                                    " AFTER INSERT ON " + sql::quoteIdent(table) +
                                    " BEGIN INSERT OR REPLACE INTO qz_oids (table_name, row_id, oid) VALUES (" +
                                    sql::quoteString(table) +
                                    ", NEW.rowid, (SELECT coalesce(max(oid), 0) + 1 FROM qz_oids)); END";
            conn.execTrusted(sql.c_str());
        }
    }
}

// Reads the row's columns in the order of the type's attributes, so that field i of the record
// belongs to attribute i. Returns nothing when the table, its type or the row is gone, or when the
// object id differs from the REF's.
std::optional<ObjRecord> rowObject(Connection& conn, const RowRef& ref)
{
    std::optional<NamedColumnType> nt = objectTableType(conn, ref.owner, ref.table);
    if (!nt)
        return std::nullopt;
    auto t = cachedObjectType(conn, nt->owner, nt->name);
    const std::string db = dbOf(conn, ref.owner);
    if (!t || db.empty())
        return std::nullopt;
    std::string cols;
    for (const TypeAttr& a : t->attrs)
        cols += (cols.empty() ? "" : ", ") + sql::quoteIdent(a.name);
    // A type without attributes still selects a constant, so that step() tells whether the row
    // exists.
    const std::string sql = "SELECT " + (cols.empty() ? std::string("1") : cols) + " FROM " + sql::quoteIdent(db) +
                            "." + sql::quoteIdent(ref.table) + " WHERE _rowid_ = ?1";
    SqliteStatement q = SqliteStatement::prepare(conn.db(), sql);
    if (!q)
        return std::nullopt;
    q.bind(1, ref.rowid);
    // A row that took a deleted row's rowid is another object.
    if (objectId(conn, ref.owner, ref.table, ref.rowid) != ref.oid)
        return std::nullopt;
    std::optional<ObjRecord> r;
    // The loop stops at the first field that cannot be converted; the error is raised after it,
    // and the partly filled record is not returned.
    int code = 0;
    std::string why;
    if (q.step() == SQLITE_ROW) {
        r = ObjRecord{};
        r->kind = 'O';
        r->typeKey = t->owner + "." + t->name;
        for (size_t i = 0; i < t->attrs.size() && code == 0; ++i) {
            ObjField f;
            code = fieldOf(conn, t->attrs[i], q.value(static_cast<int>(i)), f, why);
            r->fields.push_back(std::move(f));
        }
    }
    if (code)
        raise(code, why.empty() ? oraMessage(code) : why);
    return r;
}

std::optional<ObjRecord> pinRowObject(Connection& conn, const RowRef& ref)
{
    std::optional<Connection::Unit> unit;
    // A unit is opened only when none is open and the session has pending changes to this very
    // table; other pins read without one.
    if (!conn.inUnit() && conn.pendingIn({conn.schemaOf(dbOf(conn, ref.owner)) + "." + upperAscii(ref.table)}))
        unit.emplace(conn);
    std::optional<ObjRecord> r = rowObject(conn, ref);
    // Reached only when the read did not throw.
    if (unit)
        unit->keep();
    return r;
}

namespace {

// Hands a field to a statement as a column of the attribute's type holds it (resultField's
// counterpart for writes).
void bindField(sqlite3_stmt* q, int k, const TypeAttr& a, const ObjField& f)
{
    if (f.kind == ObjField::Null)
        return static_cast<void>(sqlite3_bind_null(q, k));
    // A nested object is stored in its encoded text form. That text is local, so SQLITE_TRANSIENT
    // has SQLite copy it; the same goes for the other local buffers below.
    if (f.kind == ObjField::Record) {
        const std::string t = encodeRecord(*f.record);
        return static_cast<void>(sqlite3_bind_text64(q, k, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    // A whole number that fits is bound as an integer and other numbers as a double: "12" becomes
    // 12, "12.5" becomes 12.5. Text that is no number falls through to the plain text bind at the
    // end.
    if (a.sqlt == 2) {
        Decimal d;
        int64_t whole = 0;
        if (decimalFromText(f.text, d))
            return static_cast<void>(decimalToInt(d, whole) ? sqlite3_bind_int64(q, k, whole)
                                                            : sqlite3_bind_double(q, k, decimalToDouble(d)));
    }
    if (a.sqlt == 110) {
        const std::string t = refColumnText(f.text);
        return static_cast<void>(sqlite3_bind_text64(q, k, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    // The field holds hexadecimal text and the column bytes: "0AFF" is bound as a blob of two
    // bytes. Text that does not convert falls through as well.
    if (a.sqlt == 23 || a.sqlt == 113) {
        std::string bytes;
        if (hexToBytes(f.text, bytes))
            return static_cast<void>(sqlite3_bind_blob64(q, k, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    }
    sqlite3_bind_text64(q, k, f.text.data(), f.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The type of the object table, which must be the object's.
std::shared_ptr<const ObjectType> rowTypeOf(Connection& conn, const std::string& owner, const std::string& table,
                                            const ObjRecord& obj)
{
    // Error 942 covers a table that is no object table, a type that cannot be loaded and a schema
    // that cannot be attached. After this check, callers may use dbOf's result without testing it
    // again.
    std::optional<NamedColumnType> nt = objectTableType(conn, owner, table);
    auto t = nt ? cachedObjectType(conn, nt->owner, nt->name) : nullptr;
    if (!t || dbOf(conn, owner).empty())
        raise(942, oraMessage(942));
    // The full OWNER.NAME must be equal; a type of the same name in another schema is refused.
    if (obj.typeKey != t->owner + "." + t->name)
        raise(932, "inconsistent datatypes: expected " + t->owner + "." + t->name + " got " + obj.typeKey);
    return t;
}

// One write of the row, whose faults are those of the session's own statements.
SqliteStatement prepareWrite(Connection& conn, const std::string& sql, SqlVerb verb)
{
    int rc = SQLITE_OK;
    SqliteStatement q = SqliteStatement::prepare(conn.db(), sql, &rc);
    // Faults found while preparing are mapped here; errorsAs then gives the statement the verb and
    // schema for those that come up when it runs.
    if (rc != SQLITE_OK)
        throw OraException(mapSqliteError(conn.db(), rc, SqlVerb::Other, conn.currentSchema()));
    q.errorsAs(verb, conn.currentSchema());
    return q;
}

} // namespace

// Checks the type, then inserts inside a unit and builds the REF from the new row's rowid and
// object id. Both are read before the unit is kept, so a failure on the way returns no REF.
std::string insertRowObject(Connection& conn, const std::string& owner, const std::string& table, const ObjRecord& obj)
{
    auto t = rowTypeOf(conn, owner, table, obj);
    std::string cols, marks;
    // Builds the column list and its placeholders side by side: two attributes give "?1, ?2",
    // bound in the same order below.
    for (size_t i = 0; i < t->attrs.size(); ++i) {
        cols += (i ? ", " : "") + sql::quoteIdent(t->attrs[i].name);
        marks += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    const std::string target = sql::quoteIdent(dbOf(conn, owner)) + "." + sql::quoteIdent(table);
    // SQL has no insert with an empty column list, so a type without attributes needs DEFAULT
    // VALUES.
    const std::string sql = t->attrs.empty() ? "INSERT INTO " + target + " DEFAULT VALUES"
                                             : "INSERT INTO " + target + " (" + cols + ") VALUES (" + marks + ")";
    // a statement of the session's transaction: its new row (and object id) are seen in the unit
    Connection::Unit unit(conn);
    std::string ref;
    conn.runChanging([&] {
        SqliteStatement q = prepareWrite(conn, withNewRowids(conn, sql), SqlVerb::Insert);
        static const ObjField none;
        // Placeholders count from 1 and fields from 0. A record with fewer fields than the type
        // has attributes gets a default field for each missing one, so every placeholder is bound.
        for (size_t i = 0; i < t->attrs.size(); ++i)
            bindField(q.get(), static_cast<int>(i + 1), t->attrs[i], i < obj.fields.size() ? obj.fields[i] : none);
        q.run();
        // Still the object row's rowid, although the object id trigger inserts into qz_oids:
        // SQLite restores this value when a trigger ends. The id can be read only now, since that
        // trigger assigns it during the insert.
        const int64_t rowid = sqlite3_last_insert_rowid(conn.db());
        ref = rowRefValue(owner, table, rowid, objectId(conn, owner, table, rowid));
    });
    unit.keep();
    return ref;
}

void updateRowObject(Connection& conn, const RowRef& ref, const ObjRecord& obj)
{
    // Opened before the checks, so that the row is looked up and written within the same unit.
    Connection::Unit unit(conn);
    auto t = rowTypeOf(conn, ref.owner, ref.table, obj);
    // The entry in qz_oids does not by itself show that the row is still there, so the row is read
    // too.
    if (objectId(conn, ref.owner, ref.table, ref.rowid) != ref.oid || !rowObject(conn, ref))
        raise(21700, "object does not exist or is marked for delete");
    // An UPDATE needs at least one column to set; with no attributes, finding the row is all there
    // is to do.
    if (t->attrs.empty()) {
        unit.keep();
        return;
    }
    std::string sets;
    // With three attributes the columns take ?1 to ?3 and the rowid ?4, which is why the rowid is
    // bound at the attribute count plus one.
    for (size_t i = 0; i < t->attrs.size(); ++i)
        sets += (i ? ", " : "") + sql::quoteIdent(t->attrs[i].name) + " = ?" + std::to_string(i + 1);
    const std::string sql = "UPDATE " + sql::quoteIdent(dbOf(conn, ref.owner)) + "." + sql::quoteIdent(ref.table) +
                            " SET " + sets + " WHERE _rowid_ = ?" + std::to_string(t->attrs.size() + 1);
    conn.runChanging([&] {
        SqliteStatement q = prepareWrite(conn, sql, SqlVerb::Update);
        static const ObjField none;
        for (size_t i = 0; i < t->attrs.size(); ++i)
            bindField(q.get(), static_cast<int>(i + 1), t->attrs[i], i < obj.fields.size() ? obj.fields[i] : none);
        q.bind(static_cast<int>(t->attrs.size() + 1), ref.rowid);
        q.run();
    });
    unit.keep();
}
} // namespace qzdb
