// Object types: CREATE TYPE ... AS OBJECT, VARRAY and TABLE OF, DROP TYPE, kept in the
// catalogue tables qz_types and qz_type_attrs of the owner's schema, and the description of
// a type as the client's describe reports it. SYS.XMLTYPE is predefined.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qzdb {

class Connection;

// One attribute of an object type, or the element of a collection type.
struct TypeAttr {
    std::string name;      // empty for a collection's element
    int sqlt = 0;          // SQLT code: 1, 2, 12, 96, 112 ..., 108 named type, 110 REF
    int size = 0;          // data size in bytes as the describe reports it
    int precision = 0;
    int scale = 0;
    int charLength = 0;
    bool national = false;
    std::string typeOwner; // for 108 and 110: the named type
    std::string typeName;  // Oracle's name: "VARCHAR2", "NUMBER", or the named type
    int typecode = 0;      // OCI_TYPECODE_* of the attribute's type
};

struct ObjectType {
    std::string owner, name;
    int typecode = 0;       // 108 object, 122 named collection, 58 opaque (XMLTYPE)
    bool final = true;
    int collectionKind = 0; // 247 varray, 248 nested table
    int upperBound = 0;     // of a varray
    TypeAttr element;       // of a collection
    std::vector<TypeAttr> attrs;
};

// The type `name` of `schema` (the session's schema when empty), names as Oracle keeps them
// (upper-cased by the caller unless quoted); nothing when there is none.
std::optional<ObjectType> findObjectType(Connection& conn, const std::string& schema, const std::string& name);

// CREATE [OR REPLACE] TYPE and DROP TYPE run by the engine; other statements are false.
bool isTypeStatement(const std::string& sql);
void runTypeStatement(Connection& conn, const std::string& sql);

} // namespace qzdb
