// Type descriptors, REFs, instances and the describe handle of the object calls, which
// ObjectsDescribe.cpp (describe, type descriptors), ObjectsInstances.cpp, ObjectsCache.cpp
// (pins, object tables, flushes), ObjectsRefs.cpp and ObjectsStrings.cpp serve.
//
// A type descriptor (OCIType) is pinned in the environment's object cache: one per type
// and environment, freed with the environment. A REF is a value of its own: a REF to a
// type descriptor names the type; its hex text is the hex of "T:OWNER.NAME".
#pragma once

#include "Statement.h"

#include "ObjectValues.h"

#include <map>

namespace qzc {

constexpr ub4 kHtypeTdo = 0x5101;
constexpr ub4 kHtypeRef = 0x5102;
constexpr ub4 kHtypeInstance = 0x5103;
constexpr ub4 kHtypeString = 0x5104;
constexpr ub4 kHtypeObjTable = 0x5105;
// OCI_TYPECODE_NAMEDCOLLECTION: the type code of a collection type.
constexpr ub2 kTypecodeCollection = 122;

struct TdoH : Handle {
    std::shared_ptr<const qzdb::ObjectType> objType;
};

struct RefH : Handle {
    std::string value; // empty: a null REF; "T:OWNER.NAME" for a type descriptor
    SessionH* session = nullptr; // where the value was read (checked before use)
};

// An OCIString: text of a string attribute.
struct StringH : Handle {
    std::string text;
};

// An object instance made by OCIObjectNew. Its null structure is one array for the instance
// and every object it embeds, laid out as a server's is: the instance's own indicator, then
// one per attribute, where an embedded object's part (its own indicator and its attributes)
// stands in its attribute's place. An embedded object shares the array of the outermost one.
struct InstanceH : Handle {
    struct Slot {
        OCINumber number{};
        OCIDate date{};
        dvoid* pointer = nullptr; // OCIString*, OCIRef*, OCILobLocator*, OCIDateTime*; the embedded InstanceH
    };
    std::shared_ptr<const qzdb::ObjectType> objType;
    std::vector<OCIInd> ownInd;  // the outermost instance's array
    OCIInd* ind = nullptr;       // this instance's part of it
    std::vector<Slot> slots;     // one per attribute, never resized
    std::vector<size_t> indPos;  // where each attribute's indicator is in `ind`
    std::string opaque;          // an XMLTYPE's text
    std::shared_ptr<const qzdb::ObjRecord> elements; // a collection's elements
    // A persistent object, the row of an object table: its table, the session it is written
    // in, its row's REF value once it has a row; new until its first flush writes the row,
    // dirty when marked updated. Others are transient.
    bool persistent = false, isNew = false, dirty = false;
    std::string tableOwner, table, rowRef;
    SessionH* session = nullptr;
};

// An object table pinned by OCIObjectPinTable, where OCIObjectNew makes persistent objects.
struct ObjTableH : Handle {
    std::string owner, table, typeKey;
    SessionH* session = nullptr;
};

// Writes the new and dirty persistent objects of the environment's cache that belong to the
// session to their rows (in creation order), as OCICacheFlush and a commit do.
void flushObjectCache(EnvH* env, SessionH* session);

struct DescribeH : Handle {
    ParamH* top = nullptr; // the last describe's tree, a child of this handle
};

// What the object units share (ObjectsDescribe.cpp): a type as the catalogue of the session
// has it (nullptr when there is none; ORA-01012 without a session), the session behind a
// pointer when it still lives, a new REF handle, the descriptor or REF behind a pointer, and
// the type a REF to a type descriptor names (ORA-22303 when it is gone).
std::shared_ptr<const qzdb::ObjectType> loadType(SessionH* session, const std::string& schema, const std::string& name);
SessionH* liveSession(SessionH* s);
RefH* newRef(EnvH* env, Handle* parent, std::string value, SessionH* session = nullptr);
TdoH* tdoOf(const void* p);
RefH* refOf(const void* p);
std::shared_ptr<const qzdb::ObjectType> typeOfRef(SessionH* session, const RefH& r);
// The stored form of an instance's value read with its null structure (ObjectsInstances.cpp).
qzdb::ObjRecord recordOf(const InstanceH& inst, const OCIInd* ind, int depth);

// The pinned descriptor of a type in the environment's cache.
TdoH* cachedTdo(EnvH* env, std::shared_ptr<const qzdb::ObjectType> type);

sword attrGetTypeParam(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err);
sword attrGetDescribe(DescribeH& d, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err);
// OCI_ATTR_TYPE_NAME, OCI_ATTR_SCHEMA_NAME and OCI_ATTR_REF_TDO of a select-list column of a
// named type or a REF.
sword attrGetColumnNamed(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err);

// A new instance of the type (null, as OCIObjectNew makes it), a child of `parent`.
InstanceH* newInstance(EnvH* env, Handle* parent, SessionH* session, std::shared_ptr<const qzdb::ObjectType> type);
// Puts a stored value into an instance of its type: the attributes, their indicators and
// the instance's own (null when `rec` is null).
void fillInstance(InstanceH& inst, SessionH* session, const qzdb::ObjRecord* rec);
// The stored form of an instance (or REF) a client binds; nothing for a null one. `ind` is
// the null structure to read (the instance's own when null).
std::optional<std::string> storedValueOf(const Handle* objectOrRef, const OCIInd* ind);
RefH* newRefHandle(EnvH* env, Handle* parent, std::string value, SessionH* session);
// The type a select-list column of a named type is described with.
std::shared_ptr<const qzdb::ObjectType> columnType(SessionH* session, const ColumnDesc& col);

// The attribute at 1-based `pos` of a list of type attributes.
sword paramGetFromList(ParamH& list, ErrorH* err, dvoid** parmdpp, ub4 pos);

// The describe of a stored procedure, function or package (UnitsDescribe.cpp): the
// parameter OCIDescribeAny gives, the attributes of it and of what it holds, and the
// subprogram or argument at `pos` of one of its lists.
ParamH* unitDescribeParam(Handle* parent, SessionH* session, std::shared_ptr<const qzdb::plsql::DescribedUnit> unit);
sword attrGetUnitParam(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err);
sword paramGetFromUnitList(ParamH& list, ErrorH* err, dvoid** parmdpp, ub4 pos);

} // namespace qzc
