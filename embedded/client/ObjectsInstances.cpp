// Object instances: made new (OCIObjectNew) or filled from stored values, their null
// structures laid out as a server's, their attributes read and set by name, and the stored
// form an instance is bound as.
#include "Objects.h"

#include "Catalog.h"
#include "Connection.h"
#include "ObjectSql.h"
#include "OraValues.h"

#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace {

// Keeps object instances in memory as typed slots plus one indicator array, and converts them to
// and from stored records. newInstance sizes the array for an object and all it embeds;
// buildInstance then points each embedded instance at its own stretch, so inner and outer objects
// share indicators. fillInstance writes a record into slots and indicators, recordOf reads the
// same layout back, and storedValueOf encodes the result. The entry points check their arguments,
// find attributes by name and work on that layout directly. Embedded here means that sqlt and
// typecode are both SQLT_NTY; XMLTYPE and collection attributes get a separate instance instead.
bool embedsObject(const qzdb::TypeAttr& a)
{
    return a.sqlt == SQLT_NTY && a.typecode == SQLT_NTY;
}

using TypeCache = std::map<std::string, std::shared_ptr<const qzdb::ObjectType>>;

// Looks a type up under "owner.name" and loads it on the first request only. Counting and building
// share one cache, so both passes lay out indicators from the same type description. A type that
// can't be found raises 22303, which lets callers dereference the result without a test.
std::shared_ptr<const qzdb::ObjectType> nestedType(SessionH* session, const qzdb::TypeAttr& a, TypeCache& cache)
{
    const std::string key = a.typeOwner + "." + a.typeName;
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    auto t = loadType(session, a.typeOwner, a.typeName);
    if (!t)
        raise(22303, "type \"" + a.typeOwner + "\".\"" + a.typeName + "\" not found");
    cache[key] = t;
    return t;
}

// Indicators of an instance of the type: its own and its attributes', embedded objects expanded.
size_t indicatorCount(SessionH* session, const qzdb::ObjectType& t, TypeCache& cache, int depth = 0)
{
    // Stops a type that embeds itself, directly or through others, from recursing without end.
    // Depth 64 is still accepted; 65 raises.
    if (depth > 64)
        raise(22303, "type nesting too deep");
    // The 1 is the object's own indicator. For a type with a number, an embedded object of two
    // scalars and a string, the sum is 1 + 1 + 3 + 1 = 6.
    size_t n = 1;
    for (const qzdb::TypeAttr& a : t.attrs)
        n += embedsObject(a) ? indicatorCount(session, *nestedType(session, a, cache), cache, depth + 1) : 1;
    return n;
}

// Fills slots and indPos for one instance and recurses into embedded objects, handing each the
// part of the array that starts at its position. It has no depth check and allocates no
// indicators: newInstance must have run indicatorCount over the same type first, both to size the
// array and to reject excessive nesting.
void buildInstance(InstanceH& inst, SessionH* session, TypeCache& cache, OCIInd* ind)
{
    inst.ind = ind;
    inst.slots.resize(inst.objType->attrs.size());
    // Positions count from this instance's own ind, where element 0 is the object itself. With a
    // number, an embedded object of two scalars and a string, indPos becomes 1, 2, 5.
    size_t pos = 1;
    for (size_t i = 0; i < inst.objType->attrs.size(); ++i) {
        inst.indPos.push_back(pos);
        const qzdb::TypeAttr& a = inst.objType->attrs[i];
        InstanceH::Slot& slot = inst.slots[i];
        if (embedsObject(a)) {
            // The embedded instance is created at once and stays behind its slot, so other methods
            // cast slot.pointer for such attributes without a null test.
            auto* child = make<InstanceH>(kHtypeInstance, inst.env, &inst);
            child->objType = nestedType(session, a, cache);
            buildInstance(*child, session, cache, ind + pos);
            slot.pointer = child;
            // Skips the nested object's own indicator and everything below it, so the next
            // attribute starts after the whole group.
            pos += indicatorCount(session, *child->objType, cache);
            continue;
        }
        // Strings, raws and REFs get an empty handle now. LOBs, timestamps, collections and
        // XMLTYPE values keep an empty slot until fillInstance creates their handle, and numbers
        // and dates live in the slot itself.
        if (a.sqlt == SQLT_CHR || a.sqlt == SQLT_AFC || a.sqlt == SQLT_BIN) {
            slot.pointer = make<StringH>(kHtypeString, inst.env, &inst);
        } else if (a.sqlt == SQLT_REF) {
            slot.pointer = newRef(inst.env, &inst, std::string(), session);
        }
        ++pos;
    }
}

// Compares without regard to case, using the given length, so the caller's name needs no
// terminator. The casts to unsigned char matter because toupper is undefined for negative values.
bool sameName(const std::string& a, const char* b, ub4 len)
{
    if (a.size() != len)
        return false;
    for (ub4 i = 0; i < len; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Marks an object and everything embedded in it as null. The recursive call also covers the
// embedded object's indicator in the outer array, since its ind[0] is that very element. Slot
// values are left in place, so only the indicators tell that they no longer count.
void setAllNull(InstanceH& inst)
{
    inst.ind[0] = OCI_IND_NULL;
    for (size_t i = 0; i < inst.slots.size(); ++i) {
        if (embedsObject(inst.objType->attrs[i]))
            setAllNull(*static_cast<InstanceH*>(inst.slots[i].pointer));
        else
            inst.ind[inst.indPos[i]] = OCI_IND_NULL;
    }
}

// Writes the form OCINumber uses: byte 0 holds the length of the encoded number and the digits
// follow. The part is zeroed first so that no bytes of a longer earlier number remain. Text that
// is not a number raises 1722.
void storeNumber(const std::string& text, OCINumber& n)
{
    qzdb::Decimal d;
    if (!qzdb::decimalFromText(text, d))
        raise(1722);
    unsigned char buf[22];
    const int len = qzdb::encodeOraNumber(d, buf);
    std::memset(n.OCINumberPart, 0, sizeof n.OCINumberPart);
    n.OCINumberPart[0] = static_cast<ub1>(len);
    std::memcpy(n.OCINumberPart + 1, buf, static_cast<size_t>(len));
}

// Parses the text of both date and timestamp attributes; text that doesn't parse raises 1861
// instead of giving a partial date.
qzdb::DateTime storedDate(const std::string& text)
{
    qzdb::DateTime dt;
    if (!qzdb::parseDateTime(text, dt))
        raise(1861);
    return dt;
}

// Returns the handle already in the slot when it has the wanted type, so pointers the caller got
// earlier keep seeing new values. Otherwise it creates one with the instance as parent and stores
// it in the slot.
template <class T>
T* childOf(InstanceH& inst, dvoid*& slot, ub4 type)
{
    if (auto* h = as<T>(slot, type))
        return h;
    auto* h = make<T>(type, inst.env, &inst);
    slot = h;
    return h;
}

} // namespace

namespace qzc {

RefH* newRefHandle(EnvH* env, Handle* parent, std::string value, SessionH* session)
{
    return newRef(env, parent, std::move(value), session);
}

InstanceH* newInstance(EnvH* env, Handle* parent, SessionH* session, std::shared_ptr<const qzdb::ObjectType> type)
{
    TypeCache cache;
    auto* inst = make<InstanceH>(kHtypeInstance, env, parent);
    inst->objType = std::move(type);
    try {
        // The array gets its full size before any pointer into it is handed out. Growing it later
        // could move the storage and leave the ind of each embedded instance dangling. All
        // indicators start as null.
        inst->ownInd.assign(indicatorCount(session, *inst->objType, cache), OCI_IND_NULL);
        buildInstance(*inst, session, cache, inst->ownInd.data());
    } catch (...) {
        // A nested type that can't be loaded raises halfway through, so the partly built instance
        // is destroyed before the error goes on.
        destroy(inst);
        throw;
    }
    return inst;
}

// Replaces the content of an instance with a stored record, or makes it null when rec is null.
// Handles are reused where they exist, so an instance can be filled repeatedly. Indicators are
// written through inst.ind, which for an embedded object is part of the outer object's array.
void fillInstance(InstanceH& inst, SessionH* session, const qzdb::ObjRecord* rec)
{
    if (!rec) {
        setAllNull(inst);
        inst.opaque.clear();
        inst.elements.reset();
        return;
    }
    inst.ind[0] = OCI_IND_NOTNULL;
    // A collection keeps its own copy of the whole record; its elements are not spread over slots,
    // and recordOf later returns them unchanged.
    if (inst.objType->typecode == kTypecodeCollection) {
        inst.elements = std::make_shared<const qzdb::ObjRecord>(*rec);
        return;
    }
    const auto& attrs = inst.objType->attrs;
    for (size_t i = 0; i < attrs.size(); ++i) {
        const qzdb::TypeAttr& a = attrs[i];
        static const qzdb::ObjField none;
        // A record may have fewer fields than the type has attributes. With three attributes and
        // two fields, index 2 falls outside the record and the third attribute is read as null.
        const qzdb::ObjField& f = i < rec->fields.size() ? rec->fields[i] : none;
        InstanceH::Slot& slot = inst.slots[i];
        // Anything but a nested record makes the embedded object null as a whole. The recursive
        // call sets the indicator too, which is why the loop continues before touching it.
        if (embedsObject(a)) {
            fillInstance(*static_cast<InstanceH*>(slot.pointer), session,
                         f.kind == qzdb::ObjField::Record ? f.record.get() : nullptr);
            continue;
        }
        OCIInd& ind = inst.ind[inst.indPos[i]];
        ind = f.kind == qzdb::ObjField::Null ? OCI_IND_NULL : OCI_IND_NOTNULL;
        if (a.sqlt == SQLT_NTY) {
            // an XMLTYPE or a collection: an instance of its own behind the slot
            InstanceH* child = as<InstanceH>(slot.pointer, kHtypeInstance);
            // This instance is made when first needed and has its own indicator array; the outer
            // object holds just one indicator for it.
            if (!child) {
                auto t = loadType(session, a.typeOwner, a.typeName);
                if (!t)
                    raise(22303, "type \"" + a.typeOwner + "\".\"" + a.typeName + "\" not found");
                child = newInstance(inst.env, &inst, session, std::move(t));
                slot.pointer = child;
            }
            // A nested record fills the child like any object or collection, plain text becomes
            // its opaque value, and a null field clears whatever an earlier fill left there.
            if (f.kind == qzdb::ObjField::Record) {
                fillInstance(*child, session, f.record.get());
            } else if (f.kind == qzdb::ObjField::Scalar) {
                child->ind[0] = OCI_IND_NOTNULL;
                child->opaque = f.text;
            } else {
                fillInstance(*child, session, nullptr);
            }
            continue;
        }
        // The indicator is already null at this point, so the old slot value stays and must not be
        // read without checking the indicator.
        if (f.kind == qzdb::ObjField::Null)
            continue;
        switch (a.sqlt) {
        case SQLT_NUM: storeNumber(f.text, slot.number); break;
        case SQLT_DAT: {
            const qzdb::DateTime dt = storedDate(f.text);
            slot.date = OCIDate{};
            slot.date.OCIDateYYYY = static_cast<sb2>(dt.year);
            slot.date.OCIDateMM = static_cast<ub1>(dt.month);
            slot.date.OCIDateDD = static_cast<ub1>(dt.day);
            slot.date.OCIDateTime.OCITimeHH = static_cast<ub1>(dt.hour);
            slot.date.OCIDateTime.OCITimeMI = static_cast<ub1>(dt.minute);
            slot.date.OCIDateTime.OCITimeSS = static_cast<ub1>(dt.second);
            break;
        }
        case SQLT_REF: {
            RefH* r = childOf<RefH>(inst, slot.pointer, kHtypeRef);
            r->value = f.text;
            r->session = session;
            break;
        }
        case SQLT_CLOB:
        case SQLT_BLOB: {
            // The LOB carries its full content in memory. BLOB content is stored as hex text and
            // turned into bytes here, while CLOB text is taken as it is.
            LobH* lob = childOf<LobH>(inst, slot.pointer, OCI_DTYPE_LOB);
            lob->lobType = static_cast<ub2>(a.sqlt);
            lob->init = true;
            lob->csform = a.national ? SQLCS_NCHAR : SQLCS_IMPLICIT;
            if (a.sqlt == SQLT_BLOB)
                qzdb::hexToBytes(f.text, lob->data);
            else
                lob->data = f.text;
            break;
        }
        case SQLT_TIMESTAMP:
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ: {
            DateTimeH* d = childOf<DateTimeH>(inst, slot.pointer,
                                              a.sqlt == SQLT_TIMESTAMP ? OCI_DTYPE_TIMESTAMP
                                              : a.sqlt == SQLT_TIMESTAMP_TZ ? OCI_DTYPE_TIMESTAMP_TZ
                                                                            : OCI_DTYPE_TIMESTAMP_LTZ);
            const qzdb::DateTime dt = storedDate(f.text);
            d->year = dt.year;
            d->month = dt.month;
            d->day = dt.day;
            d->hour = dt.hour;
            d->minute = dt.minute;
            d->second = dt.second;
            d->fsec = static_cast<ub4>(dt.nanos);
            break;
        }
        // Raw values share the string handle but are stored as hex. Text that fails to convert
        // leaves an empty value and raises nothing.
        case SQLT_BIN: {
            auto* s = as<StringH>(slot.pointer, kHtypeString);
            if (s && !qzdb::hexToBytes(f.text, s->text))
                s->text.clear();
            break;
        }
        default:
            if (auto* s = as<StringH>(slot.pointer, kHtypeString))
                s->text = f.text;
            break;
        }
    }
}

// Builds the stored record by walking the slots in attribute order, one field for each attribute,
// nulls included, because fillInstance matches fields by position. The indicators are a parameter,
// since a caller may supply a null structure of its own; it must have the layout of the instance's
// type.
qzdb::ObjRecord recordOf(const InstanceH& inst, const OCIInd* ind, int depth)
{
    if (depth > 64)
        raise(22303, "type nesting too deep");
    qzdb::ObjRecord r;
    r.typeKey = inst.objType->owner + "." + inst.objType->name;
    if (inst.objType->typecode == kTypecodeCollection) {
        // Elements are copied as they were filled in; a collection that never got any gives a
        // record without fields.
        r.kind = 'C';
        if (inst.elements)
            r.fields = inst.elements->fields;
        return r;
    }
    const auto& attrs = inst.objType->attrs;
    for (size_t i = 0; i < attrs.size(); ++i) {
        const qzdb::TypeAttr& a = attrs[i];
        const InstanceH::Slot& slot = inst.slots[i];
        const OCIInd* attrInd = ind + inst.indPos[i];
        qzdb::ObjField f;
        if (*attrInd != OCI_IND_NOTNULL) {
            r.fields.push_back(std::move(f));
            continue;
        }
        f.kind = qzdb::ObjField::Scalar;
        if (embedsObject(a)) {
            f.kind = qzdb::ObjField::Record;
            // The embedded object reads its indicators from the same caller-supplied array,
            // starting at its own position, and not from its own ind.
            f.record = std::make_shared<qzdb::ObjRecord>(
                recordOf(*static_cast<const InstanceH*>(slot.pointer), attrInd, depth + 1));
        } else if (a.sqlt == SQLT_NTY) {
            const auto* child = as<InstanceH>(slot.pointer, kHtypeInstance);
            // The array passed in has a single indicator for this attribute, so the state inside
            // comes from the child's own array. A missing or null child gives a null field even
            // when the outer indicator says not null.
            if (!child || child->ind[0] != OCI_IND_NOTNULL) {
                f.kind = qzdb::ObjField::Null;
            } else if (child->objType->typecode == OCI_TYPECODE_OPAQUE) {
                f.text = child->opaque;
            } else {
                f.kind = qzdb::ObjField::Record;
                f.record = std::make_shared<qzdb::ObjRecord>(recordOf(*child, child->ind, depth + 1));
            }
        } else if (a.sqlt == SQLT_NUM) {
            qzdb::Decimal d;
            // Byte 0 is the length and 1 to 21 bytes may follow. A slot marked not null but never
            // given a number has length 0 and raises 22060 here.
            const int len = slot.number.OCINumberPart[0];
            if (len < 1 || len > 21 || !qzdb::decodeOraNumber(slot.number.OCINumberPart + 1, len, d))
                raise(22060, "argument [1] is an invalid or uninitialized number");
            f.text = qzdb::decimalText(d);
        } else if (a.sqlt == SQLT_DAT) {
            qzdb::DateTime dt;
            dt.year = slot.date.OCIDateYYYY;
            dt.month = slot.date.OCIDateMM;
            dt.day = slot.date.OCIDateDD;
            dt.hour = slot.date.OCIDateTime.OCITimeHH;
            dt.minute = slot.date.OCIDateTime.OCITimeMI;
            dt.second = slot.date.OCIDateTime.OCITimeSS;
            // Callers write the date slot directly through the pointer from OCIObjectGetAttr, so
            // its parts are checked only now, before they become text.
            if (!qzdb::validDate(dt.year, dt.month, dt.day))
                raise(1858, "a non-numeric character was found where a numeric was expected");
            f.text = qzdb::formatDate(dt);
        } else if (const auto* ref = as<RefH>(slot.pointer, kHtypeRef)) {
            // An empty REF counts as null whatever its indicator says.
            if (ref->value.empty())
                f.kind = qzdb::ObjField::Null;
            f.text = ref->value;
        } else if (const auto* lob = as<LobH>(slot.pointer, OCI_DTYPE_LOB)) {
            f.text = a.sqlt == SQLT_BLOB ? qzdb::hexText(lob->data.data(), lob->data.size()) : lob->data;
        } else if (const auto* dt = a.sqlt == SQLT_TIMESTAMP || a.sqlt == SQLT_TIMESTAMP_TZ ||
                                            a.sqlt == SQLT_TIMESTAMP_LTZ
                                        ? static_cast<const DateTimeH*>(lookup(slot.pointer, 0))
                                        : nullptr) {
            qzdb::DateTime v;
            v.year = dt->year;
            v.month = dt->month;
            v.day = dt->day;
            v.hour = dt->hour;
            v.minute = dt->minute;
            v.second = dt->second;
            v.nanos = static_cast<int>(dt->fsec);
            f.text = qzdb::formatTimestamp(v, a.scale);
        } else if (const auto* str = as<StringH>(slot.pointer, kHtypeString)) {
            f.text = a.sqlt == SQLT_BIN ? qzdb::hexText(str->text.data(), str->text.size()) : str->text;
        } else {
            // Reached when the slot has no handle that matches, for example a LOB attribute marked
            // not null that was never filled.
            f.kind = qzdb::ObjField::Null;
        }
        r.fields.push_back(std::move(f));
    }
    return r;
}

// Gives the value to bind for a REF or an instance, with nullopt for SQL null. Without a null
// structure from the caller the instance's own indicators decide. An opaque value is returned as
// its plain text, and objects and collections are encoded as records. A handle of any other kind
// raises 21560.
std::optional<std::string> storedValueOf(const Handle* h, const OCIInd* ind)
{
    if (const auto* ref = as<RefH>(h, kHtypeRef)) {
        if (ref->value.empty())
            return std::nullopt;
        return qzdb::refColumnText(ref->value);
    }
    const auto* inst = as<InstanceH>(h, kHtypeInstance);
    if (!inst)
        raise(21560, "argument 4 is null, invalid, or out of range");
    if (!ind)
        ind = inst->ind;
    if (ind[0] != OCI_IND_NOTNULL)
        return std::nullopt;
    if (inst->objType->typecode == OCI_TYPECODE_OPAQUE)
        return inst->opaque;
    return qzdb::encodeRecord(recordOf(*inst, ind, 0));
}

} // namespace qzc

QZ_EXPORT sword OCIObjectNew(OCIEnv* env, OCIError* err_, const OCISvcCtx* svc_, OCITypeCode typecode, OCIType* tdo,
                             dvoid* table, OCIDuration, boolean, dvoid** instance)
{
    return entry("OCIObjectNew", err_, true, [&](ErrorH* err) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        if (!e || !instance)
            return OCI_INVALID_HANDLE;
        // A REF needs no type description, so tdo and table are not looked at; the new REF is
        // empty and therefore null.
        if (typecode == OCI_TYPECODE_REF) {
            *instance = newRef(e, e, std::string());
            return OCI_SUCCESS;
        }
        TdoH* t = tdoOf(tdo);
        const bool collection = t && t->objType->typecode == OCI_TYPECODE_NAMEDCOLLECTION;
        // A collection type accepts the general collection code or either of the two specific
        // ones, while an object type accepts only the object code. Without a valid tdo, t is null
        // and nothing fits.
        const bool fits = collection ? typecode == OCI_TYPECODE_NAMEDCOLLECTION || typecode == OCI_TYPECODE_VARRAY ||
                                           typecode == OCI_TYPECODE_TABLE
                                     : t && typecode == OCI_TYPECODE_OBJECT && t->objType->typecode == typecode;
        // A collection instance holds no elements: they are not served.
        if (!fits || (table && collection))
            return unimplemented(err, "OCIObjectNew of this type");
        ObjTableH* inTable = nullptr;
        if (table) {
            inTable = as<ObjTableH>(table, kHtypeObjTable);
            if (!inTable)
                return OCI_INVALID_HANDLE;
            // The object table must be of exactly this type, compared as "owner.name".
            if (inTable->typeKey != t->objType->owner + "." + t->objType->name)
                raise(932, "inconsistent datatypes: expected " + inTable->typeKey + " got " + t->objType->owner +
                               "." + t->objType->name);
        }
        // Embedded objects' types are read in the session of the service context.
        auto* svc = as<SvcH>(svc_, OCI_HTYPE_SVCCTX);
        SessionH* session = svc ? svc->session : nullptr;
        // A new object is null, and so is every attribute.
        InstanceH* inst = newInstance(e, e, session, t->objType);
        if (inTable) {
            // Its row is written when it is flushed, at the latest by the commit.
            inst->persistent = inst->isNew = true;
            inst->tableOwner = inTable->owner;
            inst->table = inTable->table;
            // The session that will write the row comes from the table handle, not from the
            // service context used above to read types.
            inst->session = inTable->session;
        }
        *instance = inst;
        return OCI_SUCCESS;
    });
}

// Hands out the live indicator array, not a copy. What the caller writes there is what
// storedValueOf sees when it is given no other null structure, and for an embedded object it also
// changes the outer object's array.
QZ_EXPORT sword OCIObjectGetInd(OCIEnv* env, OCIError* err_, dvoid* instance, dvoid** null_struct)
{
    return entry("OCIObjectGetInd", err_, true, [&](ErrorH*) -> sword {
        auto* inst = as<InstanceH>(instance, kHtypeInstance);
        if (!as<EnvH>(env, OCI_HTYPE_ENV) || !inst || !null_struct)
            return OCI_INVALID_HANDLE;
        *null_struct = inst->ind;
        return OCI_SUCCESS;
    });
}

// Follows a path of names: each name but the last must be an embedded object, which becomes the
// instance searched next. With two names, the first turn steps into the embedded object and the
// second finds the attribute there. The results are pointers into the instance itself, so writing
// through them changes it; only the null status is a copy.
QZ_EXPORT sword OCIObjectGetAttr(OCIEnv* env, OCIError* err_, dvoid* instance, dvoid*, OCIType*,
                                 const OraText** names, const ub4* lengths, const ub4 name_count, const ub4*,
                                 const ub4 index_count, OCIInd* attr_null_status, dvoid** attr_null_struct,
                                 dvoid** attr_value, OCIType** attr_tdo)
{
    return entry("OCIObjectGetAttr", err_, true, [&](ErrorH* err) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        auto* inst = as<InstanceH>(instance, kHtypeInstance);
        if (!e || !inst || !names || !lengths || name_count == 0)
            return OCI_INVALID_HANDLE;
        if (index_count != 0)
            return unimplemented(err, "collection elements");
        for (ub4 k = 0; k < name_count; ++k) {
            const auto& attrs = inst->objType->attrs;
            const char* want = reinterpret_cast<const char*>(names[k]);
            size_t i = 0;
            while (i < attrs.size() && !sameName(attrs[i].name, want, lengths[k]))
                ++i;
            if (i == attrs.size())
                return record(err, qzdb::OraError{22305, "attribute/method/parameter \"" +
                                                             std::string(want, lengths[k]) + "\" not found",
                                                  -1, false});
            const qzdb::TypeAttr& a = attrs[i];
            InstanceH::Slot& slot = inst->slots[i];
            const bool embedded = embedsObject(a);
            if (k + 1 < name_count) {
                // Collections, REFs and scalars can't be stepped into, so they give the same error
                // as an unknown name.
                if (!embedded)
                    return record(err, qzdb::OraError{22305, "attribute/method/parameter \"" +
                                                                 std::string(want, lengths[k]) + "\" not found",
                                                      -1, false});
                inst = static_cast<InstanceH*>(slot.pointer);
                continue;
            }
            OCIInd* ind = inst->ind + inst->indPos[i];
            if (attr_null_status)
                *attr_null_status = *ind;
            // For an embedded object this element is also the start of its own null structure.
            // Other attributes have just the one indicator, and the structure pointer is set to
            // null.
            if (attr_null_struct)
                *attr_null_struct = embedded ? static_cast<dvoid*>(ind) : nullptr;
            if (attr_value) {
                // An embedded object of a NOT FINAL type may be of a subtype: the value is
                // reached through a pointer, as for a collection.
                if (embedded && !static_cast<InstanceH*>(slot.pointer)->objType->final)
                    *attr_value = &slot.pointer;
                else if (embedded)
                    *attr_value = slot.pointer;
                else if (a.sqlt == SQLT_NUM)
                    *attr_value = &slot.number;
                else if (a.sqlt == SQLT_DAT)
                    *attr_value = &slot.date;
                else
                    *attr_value = &slot.pointer;
            }
            if (attr_tdo)
                *attr_tdo = embedded ? reinterpret_cast<OCIType*>(cachedTdo(
                                           e, static_cast<InstanceH*>(slot.pointer)->objType))
                                     : nullptr;
        }
        return OCI_SUCCESS;
    });
}

// Finds the attribute by the same path rules as OCIObjectGetAttr, then copies the value in and
// updates the indicators last.
QZ_EXPORT sword OCIObjectSetAttr(OCIEnv* env, OCIError* err_, dvoid* instance, dvoid*, OCIType*, const OraText** names,
                                 const ub4* lengths, const ub4 name_count, const ub4*, const ub4 index_count,
                                 const OCIInd null_status, const dvoid* attr_null_struct, const dvoid* attr_value)
{
    return entry("OCIObjectSetAttr", err_, true, [&](ErrorH* err) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        auto* inst = as<InstanceH>(instance, kHtypeInstance);
        if (!e || !inst || !names || !lengths || name_count == 0)
            return OCI_INVALID_HANDLE;
        if (index_count != 0)
            return unimplemented(err, "collection elements");
        auto notFound = [&](ub4 k) {
            return record(err, qzdb::OraError{22305, "attribute/method/parameter \"" +
                                                         std::string(reinterpret_cast<const char*>(names[k]), lengths[k]) +
                                                         "\" not found",
                                              -1, false});
        };
        // The embedded objects on the path: a value inside them gives them a value too.
        std::vector<InstanceH*> path;
        // Declared outside the loop because the index found for the last name is used after it.
        size_t i = 0;
        for (ub4 k = 0; k < name_count; ++k) {
            const auto& attrs = inst->objType->attrs;
            i = 0;
            while (i < attrs.size() && !sameName(attrs[i].name, reinterpret_cast<const char*>(names[k]), lengths[k]))
                ++i;
            if (i == attrs.size())
                return notFound(k);
            if (k + 1 < name_count) {
                if (!embedsObject(attrs[i]))
                    return notFound(k);
                inst = static_cast<InstanceH*>(inst->slots[i].pointer);
                path.push_back(inst);
            }
        }
        const qzdb::TypeAttr& a = inst->objType->attrs[i];
        InstanceH::Slot& slot = inst->slots[i];
        OCIInd& ind = inst->ind[inst->indPos[i]];
        const bool embedded = embedsObject(a);
        if (null_status == OCI_IND_NULL) {
            // Nulling an embedded object also nulls everything inside it, so no inner attribute
            // still looks set.
            if (embedded)
                setAllNull(*static_cast<InstanceH*>(slot.pointer));
            ind = OCI_IND_NULL;
            return OCI_SUCCESS;
        }
        if (!attr_value)
            return OCI_INVALID_HANDLE;
        SessionH* session = liveSession(inst->session);
        if (embedded) {
            // the value is an instance of the attribute's type
            const auto* src = as<InstanceH>(attr_value, kHtypeInstance);
            auto* dst = static_cast<InstanceH*>(slot.pointer);
            // of a NOT FINAL type, as OCIObjectGetAttr gives it: the slot holding the pointer
            if (!src && !dst->objType->final)
                src = as<InstanceH>(*static_cast<dvoid* const*>(attr_value), kHtypeInstance);
            // Types are compared by owner and name, so a subtype of the attribute's type is
            // refused as well.
            if (!src || src->objType->owner != dst->objType->owner || src->objType->name != dst->objType->name)
                return record(err, qzdb::OraError{932, "inconsistent datatypes: expected " + dst->objType->owner +
                                                           "." + dst->objType->name, -1, false});
            const auto* srcInd = static_cast<const OCIInd*>(attr_null_struct ? attr_null_struct : src->ind);
            // The source is copied into a record before the target changes, so assigning an object
            // to itself doesn't lose its values.
            const qzdb::ObjRecord rec = recordOf(*src, srcInd, 0);
            fillInstance(*dst, session, srcInd[0] == OCI_IND_NOTNULL ? &rec : nullptr);
        } else if (a.sqlt == SQLT_NUM) {
            // The bytes are taken unchecked; an invalid number raises only when recordOf decodes
            // it.
            slot.number = *static_cast<const OCINumber*>(attr_value);
        } else if (a.sqlt == SQLT_DAT) {
            slot.date = *static_cast<const OCIDate*>(attr_value);
        } else if (a.sqlt == SQLT_REF) {
            const RefH* src = refOf(attr_value);
            if (!src)
                return OCI_INVALID_HANDLE;
            RefH* dst = childOf<RefH>(*inst, slot.pointer, kHtypeRef);
            dst->value = src->value;
            dst->session = src->session;
        } else if (a.sqlt == SQLT_CHR || a.sqlt == SQLT_AFC || a.sqlt == SQLT_BIN) {
            const auto* src = as<StringH>(attr_value, kHtypeString);
            if (!src)
                return OCI_INVALID_HANDLE;
            childOf<StringH>(*inst, slot.pointer, kHtypeString)->text = src->text;
        } else {
            // LOBs, timestamps, collections and XMLTYPE values end here, before any indicator has
            // changed.
            return unimplemented(err, "OCIObjectSetAttr of this attribute type");
        }
        ind = OCI_IND_NOTNULL;
        // An inner value would be lost if an object around it stayed null, because recordOf skips
        // null embedded objects. The instance passed in by the caller is not on the path, so its
        // own indicator stays as it was.
        for (InstanceH* outer : path)
            outer->ind[0] = OCI_IND_NOTNULL;
        return OCI_SUCCESS;
    });
}

