// Object values in SQL: object and REF columns, object tables, constructors, attribute
// paths, REF(), VALUE(), DEREF() and XMLTYPE, rewritten before the dialect translation into
// calls of the engine's functions (qz_object, qz_attr, qz_ref, qz_deref, qz_xmltype,
// qz_xmltext) over the stored form of ObjectValues.h.
#pragma once

#include "ObjectTypes.h"
#include "ObjectValues.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzdb {

class Connection;

struct ObjectRewrite {
    bool changed = false;
    std::string sql;                  // the statement to translate instead
    std::vector<std::string> prelude; // catalogue changes to run before it (SQLite SQL)
    // Declared types of main select-list items the rewrite knows the type of (constructors,
    // REF(), VALUE()), by item: for the describe of a query without rows.
    std::vector<std::pair<size_t, std::string>> selectTypes;
    // INSERT, UPDATE or DELETE of TABLE(subquery): the statement changes the collection of the
    // master row. The rowid of the element it wrote, as SQLite text over the master row's
    // columns (INSERT), or the bind the element was found by (UPDATE and DELETE by rowid);
    // both empty when the element is not known (RETURNING ROWID is then not served).
    bool collectionDml = false;
    std::string collectionRowid, collectionRowidBind;
    int errorCode = 0;                // the statement cannot run (ORA number)
    std::string errorText;
};

// The statement with its object constructs rewritten; unchanged when it has none.
ObjectRewrite rewriteObjectSql(std::string_view sql, Connection& conn);

// The functions the rewritten statements call, on the connection's database.
void registerObjectFunctions(Connection& conn);

// The type of a (cached) named type, or null; names as the dictionary keeps them.
std::shared_ptr<const ObjectType> cachedObjectType(Connection& conn, const std::string& owner, const std::string& name);
std::shared_ptr<const ObjectType> cachedObjectType(Connection& conn, const std::string& typeKey);

// The named type a column's declared type names: an object type, a collection type,
// XMLTYPE, or (ref) the type a REF column points to. `dbName` is the SQLite database of
// the column's table ("main" for the session's own schema).
struct NamedColumnType {
    bool ref = false;
    std::string owner, name;
};
std::optional<NamedColumnType> namedColumnType(Connection& conn, std::string_view decl, const std::string& dbName);

// The object type of an object table, or nothing for other tables.
std::optional<NamedColumnType> objectTableType(Connection& conn, const std::string& owner, const std::string& table);

// Gives every object table of the session's schemas that lacks it the trigger that records
// the object id of each new row (see rowRefValue). Runs as trusted SQL, in a transaction.
void refreshObjectTables(Connection& conn);

// The row object a REF points to; nothing when the row (or its table) is gone.
std::optional<ObjRecord> rowObject(Connection& conn, const RowRef& ref);
// The same for a client's pin, which sees the session's own changes to the row.
std::optional<ObjRecord> pinRowObject(Connection& conn, const RowRef& ref);

// Writes an object as a row of the object table OWNER.TABLE, as INSERT and UPDATE do (the
// table's checks and triggers apply), in the session's transaction, which it opens when none
// is: a new row, whose REF value is returned, or the row `ref` points to (ORA-21700 when that
// row is gone). A table that is no object table of the object's type is ORA-00942 / ORA-00932.
std::string insertRowObject(Connection& conn, const std::string& owner, const std::string& table, const ObjRecord& obj);
void updateRowObject(Connection& conn, const RowRef& ref, const ObjRecord& obj);

// The stored form of a value of the attribute's type, from its text form as a client
// sends it (numbers, dates 'YYYY-MM-DD HH:MM:SS', text); the error number when it is none.
int attributeText(const TypeAttr& a, std::string_view in, std::string& out);

} // namespace qzdb
