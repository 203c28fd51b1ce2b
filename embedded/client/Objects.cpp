// OCIDescribeAny of types, type descriptors (OCITypeByName, pinned through their REFs),
// REF values with their hex text, instances and their attributes, and persistent objects
// of object tables, written to their rows when flushed.
#include "Objects.h"

#include "Catalog.h"
#include "Connection.h"
#include "ObjectSql.h"
#include "OraValues.h"

#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace {

// Copies the bytes of v into the caller's variable, so p needs no particular alignment. The width
// written is that of T, which is why the callers below spell T out: put<ub1> changes one byte,
// put<ub2> two, and the caller's variable must be at least that wide. sizep may be null.
template <class T>
void put(dvoid* p, ub4* sizep, T v)
{
    std::memcpy(p, &v, sizeof v);
    if (sizep)
        *sizep = sizeof v;
}

// Hands out a pointer into s, not a copy of its characters, so what the caller receives is good
// only while s lives unchanged. The size goes out separately and does not count the terminator:
// for "HR" it is 2.
void putText(dvoid* p, ub4* sizep, const std::string& s)
{
    put<const char*>(p, nullptr, s.c_str());
    if (sizep)
        *sizep = static_cast<ub4>(s.size());
}

constexpr ub2 kTypecodeCollection = 122;

// "name", "schema.name", quoted parts as written, unquoted ones upper-cased.
void splitName(const std::string& text, std::string& schema, std::string& name)
{
    // Starts with one empty part, so text without a dot gives exactly one name. For hr."My.Type"
    // the first dot opens a second part, while the dot inside the quotes is kept as a character,
    // which gives HR and My.Type.
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (c == '.' && !quoted)
            parts.emplace_back();
        else
            parts.back() += quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // An unclosed quote, more than two parts, or an empty part is reported as an object that does
    // not exist. Empty text ends up here too, because its single part stays empty. Past this check
    // name is not empty, and schema is empty only when the text had no dot.
    if (quoted || parts.size() > 2 || parts.back().empty() || (parts.size() == 2 && parts[0].empty()))
        raise(4043, "object " + text + " does not exist");
    name = parts.back();
    schema = parts.size() == 2 ? parts[0] : std::string();
}

// Reads the type from the dictionary on every call; caching is left to the callers. A missing type
// comes back as nullptr rather than an error, because the callers report it differently: 4043 for
// a name the user gave, 22303 for a type that another type, column or REF mentions. No session or
// connection raises 1012.
std::shared_ptr<const qzdb::ObjectType> loadType(SessionH* session, const std::string& schema, const std::string& name)
{
    if (!session || !session->conn)
        raise(1012);
    std::optional<qzdb::ObjectType> t = qzdb::findObjectType(*session->conn, schema, name);
    if (!t)
        return nullptr;
    return std::make_shared<const qzdb::ObjectType>(std::move(*t));
}

// Checks a session pointer that was stored earlier in a REF or an instance before it is used
// again. The pointer may have been kept for a long time, so callers go on only when the result is
// not null.
SessionH* liveSession(SessionH* s)
{
    return as<SessionH>(s, OCI_HTYPE_SESSION);
}

// Parameters made here are registered under their parent and take over its environment. The
// session travels with them because a REF made from a parameter later has to be pinned by a call
// that may carry no service context.
ParamH* newParam(Handle* parent, ub1 ptype, SessionH* session)
{
    auto* p = new ParamH;
    p->type = OCI_DTYPE_PARAM;
    p->env = parent->env;
    p->ptype = ptype;
    p->session = session;
    registerHandle(p, parent);
    return p;
}

ParamH* typeParam(Handle* parent, std::shared_ptr<const qzdb::ObjectType> t, SessionH* session)
{
    ParamH* p = newParam(parent, OCI_PTYPE_TYPE, session);
    p->objType = std::move(t);
    return p;
}

// An empty value is the null REF. Otherwise the value begins with "T:" for a type descriptor or
// "R:" for a row object, and OCIObjectPin chooses its path by that prefix. Without a session the
// REF exists, but reading its target from the database raises 1012.
RefH* newRef(EnvH* env, Handle* parent, std::string value, SessionH* session = nullptr)
{
    auto* r = new RefH;
    r->type = kHtypeRef;
    r->env = env;
    r->value = std::move(value);
    r->session = session;
    registerHandle(r, parent);
    return r;
}

// This text is also what OCIRefToHex exposes and typeOfRef takes apart again, so the three must
// agree on the form. Type T of schema HR gives "T:HR.T", and the part after the prefix is the key
// under which cachedTdo stores the descriptor.
std::string typeRefValue(const std::string& owner, const std::string& name)
{
    return "T:" + owner + "." + name;
}

// The named type of an attribute (an object or the target of a REF).
bool namedAttr(const qzdb::TypeAttr& a)
{
    return a.sqlt == SQLT_NTY || a.sqlt == SQLT_REF;
}

sword attrGetNamed(ParamH& p, const std::string& owner, const std::string& name, dvoid* attributep, ub4* sizep,
                   ub4 attr, ErrorH* err)
{
    switch (attr) {
    case OCI_ATTR_REF_TDO:
        // The REF is made on the first request and kept in the parameter, so asking again returns
        // the same handle. It is registered under the parameter and takes its session, which
        // OCIObjectPin needs when the type is not in the cache yet.
        if (!p.refTdo)
            p.refTdo = newRef(p.env, &p, typeRefValue(owner, name), p.session);
        put<OCIRef*>(attributep, sizep, reinterpret_cast<OCIRef*>(p.refTdo));
        return OCI_SUCCESS;
    case OCI_ATTR_SCHEMA_NAME: putText(attributep, sizep, owner); return OCI_SUCCESS;
    case OCI_ATTR_TYPE_NAME: putText(attributep, sizep, name); return OCI_SUCCESS;
    default: return record(err, 24315);
    }
}

sword attrGetTypeAttr(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err)
{
    const qzdb::TypeAttr& a = p.typeAttr;
    // Only character data has a character set here; for other attributes, BLOB included, both the
    // character set id and the form are reported as 0. National text is reported as AL16UTF16 with
    // the NCHAR form, other text as AL32UTF8 with the implicit form.
    const bool text = a.sqlt == SQLT_CHR || a.sqlt == SQLT_AFC || a.sqlt == SQLT_CLOB;
    switch (attr) {
    case OCI_ATTR_PTYPE: put<ub1>(attributep, sizep, p.ptype); break;
    case OCI_ATTR_NAME: putText(attributep, sizep, a.name); break;
    case OCI_ATTR_DATA_SIZE: put<ub2>(attributep, sizep, static_cast<ub2>(a.size)); break;
    case OCI_ATTR_DATA_TYPE: put<ub2>(attributep, sizep, static_cast<ub2>(a.sqlt)); break;
    case OCI_ATTR_TYPECODE: put<OCITypeCode>(attributep, sizep, static_cast<OCITypeCode>(a.typecode)); break;
    // Type attributes give their precision in one byte, select-list columns in two.
    case OCI_ATTR_PRECISION: put<ub1>(attributep, sizep, static_cast<ub1>(a.precision)); break;
    case OCI_ATTR_SCALE: put<sb1>(attributep, sizep, static_cast<sb1>(a.scale)); break;
    // For datetime attributes the scale field carries the fractional second digits and the
    // precision field the leading field digits. recordOf relies on the same meaning when it passes
    // a.scale to formatTimestamp.
    case OCI_ATTR_FSPRECISION: put<ub1>(attributep, sizep, static_cast<ub1>(a.scale)); break;
    case OCI_ATTR_LFPRECISION: put<ub1>(attributep, sizep, static_cast<ub1>(a.precision)); break;
    case OCI_ATTR_CHARSET_ID:
        put<ub2>(attributep, sizep, text ? (a.national ? QZ_CSID_AL16UTF16 : QZ_CSID_AL32UTF8) : ub2{0});
        break;
    case OCI_ATTR_CHARSET_FORM:
        put<ub1>(attributep, sizep, text ? (a.national ? ub1{SQLCS_NCHAR} : ub1{SQLCS_IMPLICIT}) : ub1{0});
        break;
    case OCI_ATTR_NUM_ELEMS:
        // The bound belongs to the collection, not to its element. It is reachable only because
        // attrGetType puts the collection type into objType of the element parameter; a parameter
        // from paramGetFromList has another ptype and is refused.
        if (p.ptype != OCI_PTYPE_TYPE_COLL || !p.objType)
            return record(err, 24315);
        put<ub4>(attributep, sizep, static_cast<ub4>(p.objType->upperBound));
        break;
    case OCI_ATTR_REF_TDO:
    case OCI_ATTR_SCHEMA_NAME:
    case OCI_ATTR_TYPE_NAME:
        if (namedAttr(a))
            return attrGetNamed(p, a.typeOwner, a.typeName, attributep, sizep, attr, err);
        // An attribute of a built-in type has no type descriptor to point to, so the request is an
        // error rather than a null REF.
        if (attr == OCI_ATTR_REF_TDO)
            return record(err, 24315);
        putText(attributep, sizep, attr == OCI_ATTR_TYPE_NAME ? a.typeName : std::string());
        break;
    default: return record(err, 24315);
    }
    return OCI_SUCCESS;
}

sword attrGetType(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err)
{
    const qzdb::ObjectType& t = *p.objType;
    const bool collection = t.typecode == kTypecodeCollection;
    bool hasLob = false;
    for (const qzdb::TypeAttr& a : t.attrs)
        hasLob = hasLob || a.sqlt == SQLT_CLOB || a.sqlt == SQLT_BLOB;
    switch (attr) {
    case OCI_ATTR_PTYPE: put<ub1>(attributep, sizep, OCI_PTYPE_TYPE); break;
    case OCI_ATTR_NAME:
    case OCI_ATTR_OBJ_NAME: putText(attributep, sizep, t.name); break;
    case OCI_ATTR_SCHEMA_NAME:
    case OCI_ATTR_OBJ_SCHEMA: putText(attributep, sizep, t.owner); break;
    case OCI_ATTR_TYPECODE: put<OCITypeCode>(attributep, sizep, static_cast<OCITypeCode>(t.typecode)); break;
    case OCI_ATTR_COLLECTION_TYPECODE:
        if (!collection)
            return record(err, 24315);
        put<OCITypeCode>(attributep, sizep, static_cast<OCITypeCode>(t.collectionKind));
        break;
    case OCI_ATTR_COLLECTION_ELEMENT:
        if (!collection)
            return record(err, 24315);
        // The element parameter is created once and kept, so repeated requests give the same
        // handle. It holds the element's description in typeAttr and the collection itself in
        // objType; the latter is where attrGetTypeAttr finds the upper bound.
        if (!p.element) {
            ParamH* e = newParam(&p, OCI_PTYPE_TYPE_COLL, p.session);
            e->objType = p.objType;
            e->typeAttr = t.element;
            p.element = e;
        }
        put<dvoid*>(attributep, sizep, p.element);
        break;
    case OCI_ATTR_NUM_TYPE_ATTRS: put<ub2>(attributep, sizep, static_cast<ub2>(t.attrs.size())); break;
    case OCI_ATTR_LIST_TYPE_ATTRS:
        // The list parameter shares the type with its parent instead of copying the attributes. It
        // is made once; the attribute parameters are made later, one at a time, by
        // paramGetFromList.
        if (!p.attrList) {
            ParamH* l = newParam(&p, OCI_PTYPE_LIST, p.session);
            l->objType = p.objType;
            p.attrList = l;
        }
        put<dvoid*>(attributep, sizep, p.attrList);
        break;
    case OCI_ATTR_NUM_TYPE_METHODS: put<ub2>(attributep, sizep, 0); break;
    case OCI_ATTR_IS_FINAL_TYPE: put<ub1>(attributep, sizep, t.final ? 1 : 0); break;
    case OCI_ATTR_IS_INSTANTIABLE_TYPE: put<ub1>(attributep, sizep, 1); break;
    case OCI_ATTR_IS_SUBTYPE:
    case OCI_ATTR_IS_INCOMPLETE_TYPE:
    case OCI_ATTR_HAS_NESTED_TABLE:
    case OCI_ATTR_HAS_FILE: put<ub1>(attributep, sizep, 0); break;
    case OCI_ATTR_HAS_LOB: put<ub1>(attributep, sizep, hasLob ? 1 : 0); break;
    case OCI_ATTR_IS_PREDEFINED_TYPE: put<ub1>(attributep, sizep, t.owner == "SYS" ? 1 : 0); break;
    case OCI_ATTR_REF_TDO: return attrGetNamed(p, t.owner, t.name, attributep, sizep, attr, err);
    default: return record(err, 24315);
    }
    return OCI_SUCCESS;
}

// Pointers coming from the caller or out of the cache go through this check before use. A null
// result means the pointer is not a type descriptor, and callers either try another kind or answer
// OCI_INVALID_HANDLE.
TdoH* tdoOf(const void* p)
{
    return as<TdoH>(p, kHtypeTdo);
}

RefH* refOf(const void* p)
{
    return as<RefH>(p, kHtypeRef);
}

// The type a REF to a type descriptor names; ORA-22303 when it is gone.
std::shared_ptr<const qzdb::ObjectType> typeOfRef(SessionH* session, const RefH& r)
{
    // Only the "T:" form names a type. A row REF would first need its row read to learn the type,
    // which is not done here.
    if (r.value.rfind("T:", 0) != 0)
        raise(3001, "unimplemented feature (REF of a row object)");
    const std::string full = r.value.substr(2);
    // The first dot separates owner and name, so further dots stay with the name: "HR.A.B" is
    // owner HR and name A.B.
    const size_t dot = full.find('.');
    auto t = loadType(session, full.substr(0, dot), dot == std::string::npos ? full : full.substr(dot + 1));
    if (!t)
        raise(22303, "type \"" + full.substr(0, dot) + "\".\"" + full.substr(dot + 1) + "\" not found");
    return t;
}

const char kHex[] = "0123456789ABCDEF";

} // namespace

namespace qzc {

TdoH* cachedTdo(EnvH* env, std::shared_ptr<const qzdb::ObjectType> type)
{
    // There is one descriptor per owner and name in an environment, so two lookups of a type
    // return the same OCIType pointer. When the type is loaded again the descriptor is updated in
    // place, which keeps pointers already handed out usable. Instances hold their own reference to
    // the type they were built from, so their slots and indicator positions still match it.
    const std::string key = type->owner + "." + type->name;
    auto it = env->tdos.find(key);
    if (it != env->tdos.end()) {
        if (TdoH* t = tdoOf(it->second)) {
            t->objType = std::move(type); // a type replaced since shows its new attributes
            return t;
        }
    }
    // Reached when there is no entry, or when the entry no longer checks out as a type descriptor;
    // the assignment below then replaces that entry.
    auto* t = new TdoH;
    t->type = kHtypeTdo;
    t->env = env;
    t->objType = std::move(type);
    registerHandle(t, env);
    env->tdos[key] = t;
    return t;
}

// Chooses the attribute set by the kind of parameter. A type has its own set, while attributes and
// collection elements share one because both are described by typeAttr. A list answers only its
// length and its kind.
sword attrGetTypeParam(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err)
{
    switch (p.ptype) {
    case OCI_PTYPE_TYPE: return attrGetType(p, attributep, sizep, attr, err);
    case OCI_PTYPE_TYPE_ATTR:
    case OCI_PTYPE_TYPE_COLL: return attrGetTypeAttr(p, attributep, sizep, attr, err);
    case OCI_PTYPE_LIST:
        if (attr == OCI_ATTR_NUM_PARAMS) {
            put<ub4>(attributep, sizep, static_cast<ub4>(p.objType->attrs.size()));
            return OCI_SUCCESS;
        }
        if (attr == OCI_ATTR_PTYPE) {
            put<ub1>(attributep, sizep, OCI_PTYPE_LIST);
            return OCI_SUCCESS;
        }
        return record(err, 24315);
    default: return record(err, 24315);
    }
}

sword attrGetDescribe(DescribeH& d, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err)
{
    if (attr != OCI_ATTR_PARAM)
        return record(err, 24315);
    // The parameter exists only after a successful OCIDescribeAny on this handle.
    if (!d.top)
        return record(err, qzdb::OraError{24338, "statement handle not executed", -1, false});
    put<dvoid*>(attributep, sizep, d.top);
    return OCI_SUCCESS;
}

sword paramGetFromList(ParamH& list, ErrorH* err, dvoid** parmdpp, ub4 pos)
{
    if (list.ptype != OCI_PTYPE_LIST || !list.objType)
        return unimplemented(err, "OCIParamGet on this parameter");
    const auto& attrs = list.objType->attrs;
    // Positions count from 1. With three attributes, position 3 reads attrs[2], while 0 and 4 are
    // refused with 24334. The lower bound has to be tested as well, since pos - 1 would wrap
    // around for 0.
    if (pos < 1 || pos > attrs.size())
        return record(err, qzdb::OraError{24334, "no descriptor for this position", -1, false});
    // Each call makes a new parameter holding a copy of the attribute's description, registered
    // under the list. The session is passed on so that a type REF taken from the attribute can be
    // pinned.
    ParamH* p = newParam(&list, OCI_PTYPE_TYPE_ATTR, list.session);
    p->typeAttr = attrs[pos - 1];
    *parmdpp = p;
    return OCI_SUCCESS;
}

} // namespace qzc

// ---- object instances --------------------------------------------------

namespace {

// Collections and XMLTYPE also have SQLT_NTY as their data type; the typecode sets real objects
// apart. The difference decides the layout: an embedded object's indicators lie inside those of
// its owner, while the others take one indicator there and live in a separate instance behind the
// slot.
bool embedsObject(const qzdb::TypeAttr& a)
{
    return a.sqlt == SQLT_NTY && a.typecode == SQLT_NTY;
}

using TypeCache = std::map<std::string, std::shared_ptr<const qzdb::ObjectType>>;

std::shared_ptr<const qzdb::ObjectType> nestedType(SessionH* session, const qzdb::TypeAttr& a, TypeCache& cache)
{
    // The cache lasts for one build of an instance. It saves dictionary reads when a type occurs
    // several times, and it also makes indicatorCount and buildInstance see the same definition,
    // so the array allocated from the count fits the positions handed out later.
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
    // The outermost type is at depth 0, so 64 levels below it are accepted and the next one
    // raises. This bounds the recursion over type definitions read from the dictionary.
    if (depth > 64)
        raise(22303, "type nesting too deep");
    // Counts 1 for the object itself, then 1 for each plain attribute and the full count of each
    // embedded object. A type with a number, an embedded object of two plain attributes and a
    // string needs 1 + 1 + 3 + 1 = 6 indicators.
    size_t n = 1;
    for (const qzdb::TypeAttr& a : t.attrs)
        n += embedsObject(a) ? indicatorCount(session, *nestedType(session, a, cache), cache, depth + 1) : 1;
    return n;
}

// Lays out an instance over an indicator array that the caller has already sized with
// indicatorCount. objType and env must be set, and it must run once per instance because indPos is
// appended to. The same TypeCache should serve both the count and the layout.
void buildInstance(InstanceH& inst, SessionH* session, TypeCache& cache, OCIInd* ind)
{
    inst.ind = ind;
    inst.slots.resize(inst.objType->attrs.size());
    // Position 0 is the object's own indicator, so attributes start at 1. For a number, an
    // embedded object of two plain attributes and a string, the positions are 1, 2 and 5: the
    // embedded object uses 2 for itself and 3 and 4 for its attributes.
    size_t pos = 1;
    for (size_t i = 0; i < inst.objType->attrs.size(); ++i) {
        inst.indPos.push_back(pos);
        const qzdb::TypeAttr& a = inst.objType->attrs[i];
        InstanceH::Slot& slot = inst.slots[i];
        if (embedsObject(a)) {
            // The child gets no indicator array of its own: its ind points into that of the
            // outermost object and its ownInd stays empty. standalone and OCIObjectFree recognise
            // an embedded object by that empty ownInd. Its first indicator is at the same time the
            // attribute's indicator in the owner.
            auto* child = new InstanceH;
            child->type = kHtypeInstance;
            child->env = inst.env;
            child->objType = nestedType(session, a, cache);
            // Registered before the recursion, so that when a nested type cannot be read the child
            // already hangs under its owner and newInstance can clean up from the top.
            registerHandle(child, &inst);
            buildInstance(*child, session, cache, ind + pos);
            slot.pointer = child;
            pos += indicatorCount(session, *child->objType, cache);
            continue;
        }
        // String, RAW and REF attributes have their handle from the start, even while null.
        // fillInstance relies on this for strings and RAW, which it fills only if the handle is
        // there. LOBs, timestamps, collections and XMLTYPE get theirs when first filled, and
        // numbers and dates are stored in the slot itself.
        if (a.sqlt == SQLT_CHR || a.sqlt == SQLT_AFC || a.sqlt == SQLT_BIN) {
            auto* str = new StringH;
            str->type = kHtypeString;
            str->env = inst.env;
            registerHandle(str, &inst);
            slot.pointer = str;
        } else if (a.sqlt == SQLT_REF) {
            slot.pointer = newRef(inst.env, &inst, std::string(), session);
        }
        ++pos;
    }
}

// The length is compared first, so b needs no terminator. The comparison ignores case; the casts
// to unsigned char are needed because toupper is undefined for negative values of a signed char.
bool sameName(const std::string& a, const char* b, ub4 len)
{
    if (a.size() != len)
        return false;
    for (ub4 i = 0; i < len; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void setAllNull(InstanceH& inst)
{
    // Changes indicators only; the values and handles in the slots stay as they were. Readers such
    // as recordOf therefore have to look at the indicator before the value. A collection or
    // XMLTYPE behind a slot keeps its own indicator, and the one in its owner says null.
    inst.ind[0] = OCI_IND_NULL;
    for (size_t i = 0; i < inst.slots.size(); ++i) {
        if (embedsObject(inst.objType->attrs[i]))
            setAllNull(*static_cast<InstanceH*>(inst.slots[i].pointer));
        else
            inst.ind[inst.indPos[i]] = OCI_IND_NULL;
    }
}

void storeNumber(const std::string& text, OCINumber& n)
{
    qzdb::Decimal d;
    if (!qzdb::decimalFromText(text, d))
        raise(1722);
    unsigned char buf[22];
    const int len = qzdb::encodeOraNumber(d, buf);
    // An OCINumber holds a length byte followed by the number in Oracle's internal format. The
    // rest is zeroed first, so no digits of a longer earlier value remain behind a shorter one.
    // recordOf reads the same layout back.
    std::memset(n.OCINumberPart, 0, sizeof n.OCINumberPart);
    n.OCINumberPart[0] = static_cast<ub1>(len);
    std::memcpy(n.OCINumberPart + 1, buf, static_cast<size_t>(len));
}

qzdb::DateTime storedDate(const std::string& text)
{
    qzdb::DateTime dt;
    if (!qzdb::parseDateTime(text, dt))
        raise(1861);
    return dt;
}

template <class T>
T* childOf(InstanceH& inst, dvoid*& slot, ub4 type)
{
    // Keeps a handle of the right type that is already in the slot, so its address survives a
    // refill and pointers obtained by the client stay valid. Otherwise it creates one registered
    // under the instance and stores it in the slot. The caller sets the value.
    if (auto* h = as<T>(slot, type))
        return h;
    auto* h = new T;
    h->type = type;
    h->env = inst.env;
    registerHandle(h, &inst);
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
    // Counting and building share this cache. The array must reach its final size before
    // buildInstance runs, because embedded objects keep raw pointers into it; resizing ownInd
    // later would leave them pointing at freed memory. The new instance starts with its indicators
    // null.
    TypeCache cache;
    auto* inst = new InstanceH;
    inst->type = kHtypeInstance;
    inst->env = env;
    inst->objType = std::move(type);
    registerHandle(inst, parent);
    try {
        inst->ownInd.assign(indicatorCount(session, *inst->objType, cache), OCI_IND_NULL);
        buildInstance(*inst, session, cache, inst->ownInd.data());
    } catch (...) {
        // Reading a nested type can fail halfway. The instance is already registered under its
        // parent by then, so it is destroyed here rather than left half built, and the error goes
        // on to the caller.
        destroy(inst);
        throw;
    }
    return inst;
}

void fillInstance(InstanceH& inst, SessionH* session, const qzdb::ObjRecord* rec)
{
    // No record means a null object. The text of an XMLTYPE and the elements of a collection are
    // dropped too, so an earlier value cannot show through.
    if (!rec) {
        setAllNull(inst);
        inst.opaque.clear();
        inst.elements.reset();
        return;
    }
    inst.ind[0] = OCI_IND_NOTNULL;
    if (inst.objType->typecode == kTypecodeCollection) {
        // A collection keeps its whole record as it came, because its elements are not spread into
        // slots. recordOf copies the fields from here when the value is written back.
        inst.elements = std::make_shared<const qzdb::ObjRecord>(*rec);
        return;
    }
    const auto& attrs = inst.objType->attrs;
    for (size_t i = 0; i < attrs.size(); ++i) {
        const qzdb::TypeAttr& a = attrs[i];
        static const qzdb::ObjField none;
        // Fields are matched to attributes by position. A record with fewer fields than the type
        // has attributes is accepted: two fields for a type of three leave the third attribute
        // null.
        const qzdb::ObjField& f = i < rec->fields.size() ? rec->fields[i] : none;
        InstanceH::Slot& slot = inst.slots[i];
        if (embedsObject(a)) {
            // No indicator is set for the attribute here: the embedded object's first indicator is
            // the same memory, and the recursive call sets it to null or not null. A field that is
            // not a record makes the embedded object null.
            fillInstance(*static_cast<InstanceH*>(slot.pointer), session,
                         f.kind == qzdb::ObjField::Record ? f.record.get() : nullptr);
            continue;
        }
        OCIInd& ind = inst.ind[inst.indPos[i]];
        ind = f.kind == qzdb::ObjField::Null ? OCI_IND_NULL : OCI_IND_NOTNULL;
        if (a.sqlt == SQLT_NTY) {
            // an XMLTYPE or a collection: an instance of its own behind the slot
            InstanceH* child = as<InstanceH>(slot.pointer, kHtypeInstance);
            // The child is created on the first fill, even when the field is null, and reused
            // afterwards. As newInstance makes it, it has its own indicator array, so its state
            // has to be set apart from the attribute's indicator above.
            if (!child) {
                auto t = loadType(session, a.typeOwner, a.typeName);
                if (!t)
                    raise(22303, "type \"" + a.typeOwner + "\".\"" + a.typeName + "\" not found");
                child = newInstance(inst.env, &inst, session, std::move(t));
                slot.pointer = child;
            }
            if (f.kind == qzdb::ObjField::Record) {
                fillInstance(*child, session, f.record.get());
            } else if (f.kind == qzdb::ObjField::Scalar) {
                // A scalar field is the text of an opaque value such as XMLTYPE. It is kept as it
                // is, and recordOf returns it unchanged.
                child->ind[0] = OCI_IND_NOTNULL;
                child->opaque = f.text;
            } else {
                fillInstance(*child, session, nullptr);
            }
            continue;
        }
        // The slot keeps its former value; the indicator set above is what marks the attribute as
        // null.
        if (f.kind == qzdb::ObjField::Null)
            continue;
        switch (a.sqlt) {
        case SQLT_NUM: storeNumber(f.text, slot.number); break;
        case SQLT_DAT: {
            const qzdb::DateTime dt = storedDate(f.text);
            // Cleared first and then filled field by field. Fractions of a second in the parsed
            // text are not carried over, as OCIDate has no place for them.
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
            // The REF takes the session its row was read in, since pinning it later has no service
            // context to take one from.
            r->session = session;
            break;
        }
        case SQLT_CLOB:
        case SQLT_BLOB: {
            LobH* lob = childOf<LobH>(inst, slot.pointer, OCI_DTYPE_LOB);
            lob->lobType = static_cast<ub2>(a.sqlt);
            lob->init = true;
            lob->csform = a.national ? SQLCS_NCHAR : SQLCS_IMPLICIT;
            // BLOB content is stored as hex text in the record and as bytes in the locator; CLOB
            // content is text in both. recordOf makes the opposite conversion.
            if (a.sqlt == SQLT_BLOB)
                qzdb::hexToBytes(f.text, lob->data);
            else
                lob->data = f.text;
            break;
        }
        case SQLT_TIMESTAMP:
        case SQLT_TIMESTAMP_TZ:
        case SQLT_TIMESTAMP_LTZ: {
            // The descriptor type follows the SQL type of the attribute, and a descriptor already
            // in the slot is reused only if it has that same type.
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
        case SQLT_BIN: {
            auto* s = as<StringH>(slot.pointer, kHtypeString);
            // RAW bytes arrive as hex text. When the text cannot be converted, the value is
            // emptied so that no partial or earlier bytes are left in it.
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

namespace {

qzdb::ObjRecord recordOf(const InstanceH& inst, const OCIInd* ind, int depth)
{
    // The reverse of fillInstance: turns an instance into a record that can be stored. The
    // indicators come in separately from inst because a client may supply its own null structure
    // instead of the instance's. Whether the object itself is null is not examined here; callers
    // that care test ind[0] first.
    if (depth > 64)
        raise(22303, "type nesting too deep");
    qzdb::ObjRecord r;
    r.typeKey = inst.objType->owner + "." + inst.objType->name;
    if (inst.objType->typecode == kTypecodeCollection) {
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
        // A null attribute still adds a field, so the fields keep the same positions as the
        // attributes, which fillInstance depends on. The value in the slot is not looked at, so a
        // null number may hold uninitialised bytes.
        if (*attrInd != OCI_IND_NOTNULL) {
            r.fields.push_back(std::move(f));
            continue;
        }
        f.kind = qzdb::ObjField::Scalar;
        // Passing attrInd on keeps to the caller's indicator array: positions inside the embedded
        // object count from its own first indicator. With the attribute at position 2, the child's
        // attribute at position 1 is read at index 3 of the outer array.
        if (embedsObject(a)) {
            f.kind = qzdb::ObjField::Record;
            f.record = std::make_shared<qzdb::ObjRecord>(
                recordOf(*static_cast<const InstanceH*>(slot.pointer), attrInd, depth + 1));
        } else if (a.sqlt == SQLT_NTY) {
            const auto* child = as<InstanceH>(slot.pointer, kHtypeInstance);
            // A collection or XMLTYPE has an indicator of its own besides the attribute's, and
            // both must say not null for a value to be stored. The owner's array has no room for
            // its inner indicators, so child->ind is used here instead of the array passed in.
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
            const int len = slot.number.OCINumberPart[0];
            // Clients write numbers straight into the slot through the pointer from
            // OCIObjectGetAttr, so the length byte is checked before any digits are decoded. The
            // number part is 22 bytes including that length, which leaves at most 21 to decode.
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
            // The slot is writable by the client as well. An object whose date was marked not null
            // but never filled has month 0, and is stopped here before its row is written.
            if (!qzdb::validDate(dt.year, dt.month, dt.day))
                raise(1858, "a non-numeric character was found where a numeric was expected");
            f.text = qzdb::formatDate(dt);
        } else if (const auto* ref = as<RefH>(slot.pointer, kHtypeRef)) {
            // An empty REF is stored as null even though the attribute's indicator says not null.
            if (ref->value.empty())
                f.kind = qzdb::ObjField::Null;
            f.text = ref->value;
        } else if (const auto* lob = as<LobH>(slot.pointer, OCI_DTYPE_LOB)) {
            // The branches from the REF test on go by the handle found in the slot rather than by
            // the SQL type alone. The SQL type still decides whether bytes are written as hex,
            // here for BLOB and below for RAW.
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
            // Nothing usable is behind the slot, for example a LOB attribute marked not null that
            // was never given a locator. It is stored as null.
            f.kind = qzdb::ObjField::Null;
        }
        r.fields.push_back(std::move(f));
    }
    return r;
}

} // namespace

// Gives the text under which a bound REF or object is stored, or nothing for SQL null. A REF
// counts as null when its value is empty; an object goes by its first indicator. A handle that is
// neither raises 21560.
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
    // A bind may come without an indicator structure; the instance's own indicators then decide.
    if (!ind)
        ind = inst->ind;
    if (ind[0] != OCI_IND_NOTNULL)
        return std::nullopt;
    // An opaque value is passed on as its bare text, without the record encoding used for objects
    // and collections.
    if (inst->objType->typecode == OCI_TYPECODE_OPAQUE)
        return inst->opaque;
    return qzdb::encodeRecord(recordOf(*inst, ind, 0));
}

std::shared_ptr<const qzdb::ObjectType> columnType(SessionH* session, const ColumnDesc& col)
{
    auto t = loadType(session, col.typeSchema, col.typeName);
    if (!t)
        raise(22303, "type \"" + col.typeSchema + "\".\"" + col.typeName + "\" not found");
    return t;
}

sword attrGetColumnNamed(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err)
{
    return attrGetNamed(p, p.col.typeSchema, p.col.typeName, attributep, sizep, attr, err);
}

} // namespace qzc

QZ_EXPORT sword OCIDescribeAny(OCISvcCtx* svchp, OCIError* errhp, dvoid* objptr, ub4 objnm_len, ub1 objptr_typ,
                               ub1, ub1 objtyp, OCIDescribe* dschp)
{
    return entry("OCIDescribeAny", errhp, true, [&](ErrorH* err) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        auto* d = as<DescribeH>(dschp, OCI_HTYPE_DESCRIBE);
        if (!svc || !d || !objptr)
            return OCI_INVALID_HANDLE;
        qzdb::Connection& conn = connectionOf(svc);
        // The lock is held until the new description is in place, covering the dictionary read.
        // The mutex is recursive, so code called from here may take it again on the same thread.
        std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
        std::shared_ptr<const qzdb::ObjectType> t;
        if (objptr_typ == OCI_OTYPE_NAME) {
            if (objtyp != OCI_PTYPE_TYPE && objtyp != OCI_PTYPE_UNK)
                return unimplemented(err, "OCIDescribeAny of this object kind");
            // The name comes with its length and need not be terminated. Here it follows the SQL
            // rules of splitName, so an unquoted lower-case name is found in upper case, unlike in
            // OCITypeByName.
            const std::string text(static_cast<const char*>(objptr), objnm_len);
            std::string schema, name;
            splitName(text, schema, name);
            t = loadType(svc->session, schema, name);
            if (!t)
                raise(4043, "object " + text + " does not exist");
        } else if (objptr_typ == OCI_OTYPE_PTR) {
            TdoH* tdo = tdoOf(objptr);
            if (!tdo)
                return OCI_INVALID_HANDLE;
            // A type descriptor already carries its definition, so this way reads nothing from the
            // dictionary.
            t = tdo->objType;
        } else if (objptr_typ == OCI_OTYPE_REF) {
            RefH* r = refOf(objptr);
            if (!r)
                return OCI_INVALID_HANDLE;
            t = typeOfRef(svc->session, *r);
        } else {
            return record(err, qzdb::OraError{24317, "invalid object type for describe", -1, false});
        }
        // The previous description is dropped only now, when the new type has been found. A
        // describe that fails leaves the handle with the result it had before.
        if (d->top) {
            destroy(d->top);
            d->top = nullptr;
        }
        d->top = typeParam(d, std::move(t), svc->session);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCITypeByName(OCIEnv* env, OCIError* err_, const OCISvcCtx* svc_, const OraText* schema_name,
                              ub4 s_length, const OraText* type_name, ub4 t_length, const OraText*, ub4, OCIDuration,
                              OCITypeGetOpt, OCIType** tdo)
{
    return entry("OCITypeByName", err_, true, [&](ErrorH*) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        auto* svc = as<SvcH>(svc_, OCI_HTYPE_SVCCTX);
        if (!e || !svc || !type_name || !tdo)
            return OCI_INVALID_HANDLE;
        qzdb::Connection& conn = connectionOf(svc);
        std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
        // Names as the dictionary keeps them: no case is changed here.
        const std::string schema = schema_name ? std::string(reinterpret_cast<const char*>(schema_name), s_length)
                                               : std::string();
        const std::string name(reinterpret_cast<const char*>(type_name), t_length);
        auto t = loadType(svc->session, schema, name);
        if (!t)
            raise(4043, "object " + (schema.empty() ? name : schema + "." + name) + " does not exist");
        *tdo = reinterpret_cast<OCIType*>(cachedTdo(e, std::move(t)));
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIObjectNew(OCIEnv* env, OCIError* err_, const OCISvcCtx* svc_, OCITypeCode typecode, OCIType* tdo,
                             dvoid* table, OCIDuration, boolean, dvoid** instance)
{
    return entry("OCIObjectNew", err_, true, [&](ErrorH* err) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        if (!e || !instance)
            return OCI_INVALID_HANDLE;
        // A REF starts out null and needs no type descriptor. It has no session yet; OCIRefAssign
        // brings one along with the value.
        if (typecode == OCI_TYPECODE_REF) {
            *instance = newRef(e, e, std::string());
            return OCI_SUCCESS;
        }
        TdoH* t = tdoOf(tdo);
        const bool collection = t && t->objType->typecode == OCI_TYPECODE_NAMEDCOLLECTION;
        // For a collection the caller may name the general typecode or the kind, so
        // OCI_TYPECODE_VARRAY and OCI_TYPECODE_TABLE both pass. For an object, the typecode asked
        // for and that of the descriptor must both be OCI_TYPECODE_OBJECT. A missing descriptor
        // fits neither.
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
            // The type must be the table's row type by owner and name. The check comes before
            // anything is allocated, so raising here leaves nothing behind.
            if (inTable->typeKey != t->objType->owner + "." + t->objType->name)
                raise(932, "inconsistent datatypes: expected " + inTable->typeKey + " got " + t->objType->owner +
                               "." + t->objType->name);
        }
        // Embedded objects' types are read in the session of the service context.
        auto* svc = as<SvcH>(svc_, OCI_HTYPE_SVCCTX);
        // The service context may be missing. A type without embedded objects can still be built,
        // because loadType, which raises 1012 without a session, is reached only for embedded
        // ones.
        SessionH* session = svc ? svc->session : nullptr;
        TypeCache cache;
        auto* inst = new InstanceH;
        inst->type = kHtypeInstance;
        inst->env = e;
        inst->objType = t->objType;
        registerHandle(inst, e);
        try {
            // A new object is null, and so is every attribute.
            inst->ownInd.assign(indicatorCount(session, *t->objType, cache), OCI_IND_NULL);
            buildInstance(*inst, session, cache, inst->ownInd.data());
        } catch (...) {
            destroy(inst);
            throw;
        }
        if (inTable) {
            // Its row is written when it is flushed, at the latest by the commit.
            inst->persistent = inst->isNew = true;
            // The session is the one the table was pinned in, not that of the service context in
            // this call, since flushOne writes through inst->session.
            inst->tableOwner = inTable->owner;
            inst->table = inTable->table;
            inst->session = inTable->session;
        }
        *instance = inst;
        return OCI_SUCCESS;
    });
}

namespace {

// The row object a REF points to, in the environment's cache: one instance per REF value,
// holding the row as it is at each pin.
sword pinRow(EnvH* e, ErrorH* err, const RefH& r, dvoid** object)
{
    SessionH* session = liveSession(r.session);
    if (!session || !session->conn)
        raise(1012);
    qzdb::Connection& conn = *session->conn;
    std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
    std::optional<qzdb::RowRef> rr = qzdb::parseRowRef(r.value);
    // The row is read on each pin, before the cache is consulted. A row that has been deleted
    // gives 21700 even when an instance of it is still cached.
    std::optional<qzdb::ObjRecord> row = rr ? qzdb::pinRowObject(conn, *rr) : std::nullopt;
    if (!row)
        return record(err, qzdb::OraError{21700, "object does not exist or is marked for delete", -1, false});
    InstanceH* inst = nullptr;
    auto it = e->pinned.find(r.value);
    if (it != e->pinned.end())
        inst = as<InstanceH>(it->second, kHtypeInstance);
    // A cached instance is reused only while the row still has the type it was built for, because
    // its slots and indicator positions follow that type. Otherwise it is replaced by a new one
    // under the same REF value.
    if (!inst || inst->objType->owner + "." + inst->objType->name != row->typeKey) {
        const size_t dot = row->typeKey.find('.');
        auto t = loadType(session, row->typeKey.substr(0, dot), row->typeKey.substr(dot + 1));
        if (!t)
            raise(22303, "type \"" + row->typeKey + "\" not found");
        if (inst)
            destroy(inst);
        inst = newInstance(e, e, session, std::move(t));
        e->pinned[r.value] = inst;
        // These fields are what flushOne needs later: the REF value to find the row again, and the
        // session to write in. isNew is not set, so a flush updates the row instead of inserting
        // one.
        inst->persistent = true;
        inst->tableOwner = rr->owner;
        inst->table = rr->table;
        inst->rowRef = r.value;
        inst->session = session;
    }
    // Changes not flushed yet are the caller's: a pin does not undo them.
    if (inst->dirty) {
        *object = inst;
        return OCI_SUCCESS;
    }
    // Refreshes the object in place, so pointers from earlier pins see the current row. Changes
    // made without OCIObjectMarkUpdate are overwritten here, as only the dirty flag protects them.
    fillInstance(*inst, session, &*row);
    *object = inst;
    return OCI_SUCCESS;
}

} // namespace

QZ_EXPORT sword OCIObjectPin(OCIEnv* env, OCIError* err_, OCIRef* object_ref, OCIComplexObject*, OCIPinOpt,
                             OCIDuration, OCILockOpt, dvoid** object)
{
    return entry("OCIObjectPin", err_, true, [&](ErrorH* err) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        RefH* r = refOf(object_ref);
        if (!e || !r || !object)
            return OCI_INVALID_HANDLE;
        // An empty value is the null REF, which has nothing to pin.
        if (r->value.empty())
            return record(err, qzdb::OraError{21560, "argument 3 is null, invalid, or out of range", -1, false});
        if (r->value.rfind("R:", 0) == 0)
            return pinRow(e, err, *r, object);
        if (r->value.rfind("T:", 0) != 0)
            return unimplemented(err, "OCIObjectPin of this REF");
        // A type descriptor already in the cache needs no session.
        const std::string key = r->value.substr(2);
        auto it = e->tdos.find(key);
        // A cached descriptor is returned as it stands, without reading the type again;
        // OCITypeByName is the call that refreshes it.
        if (it != e->tdos.end() && tdoOf(it->second)) {
            *object = it->second;
            return OCI_SUCCESS;
        }
        // The object calls name no service context: the REF's type is read in the session
        // that described it.
        SessionH* session = liveSession(r->session);
        if (!session || !session->conn)
            raise(1012);
        std::lock_guard<std::recursive_mutex> lock(session->conn->callMutex());
        *object = cachedTdo(e, typeOfRef(session, *r));
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIObjectUnpin(OCIEnv* env, OCIError* err_, dvoid* object)
{
    return entry("OCIObjectUnpin", err_, true, [&](ErrorH*) -> sword {
        // Accepts a live handle of any kind and frees nothing. A pinned instance stays in the
        // environment's cache until it is freed with OCIObjectFree or replaced by a later pin.
        if (!as<EnvH>(env, OCI_HTYPE_ENV) || !lookup(object, 0))
            return OCI_INVALID_HANDLE;
        // Type descriptors stay in the cache until the environment ends.
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIObjectFree(OCIEnv* env, OCIError* err_, dvoid* instance, ub2)
{
    return entry("OCIObjectFree", err_, true, [&](ErrorH*) -> sword {
        if (!as<EnvH>(env, OCI_HTYPE_ENV))
            return OCI_INVALID_HANDLE;
        // The call does not say what kind of object it gets, so the kinds are tried in turn: REF,
        // instance, type descriptor. Anything else is an invalid handle.
        if (RefH* r = refOf(instance)) {
            destroy(r);
            return OCI_SUCCESS;
        }
        if (auto* inst = as<InstanceH>(instance, kHtypeInstance)) {
            if (inst->ownInd.empty())
                return OCI_SUCCESS; // an embedded object goes with its owner
            // The cache is keyed by REF value, so the entry is searched by its pointer and removed
            // before the instance is destroyed. An object that was not pinned and not yet flushed
            // has no entry. The loop must stop after erase, which invalidates the iterator.
            for (auto it = inst->env->pinned.begin(); it != inst->env->pinned.end(); ++it)
                if (it->second == inst) {
                    inst->env->pinned.erase(it);
                    break;
                }
            destroy(inst);
            return OCI_SUCCESS;
        }
        if (tdoOf(instance))
            return OCI_SUCCESS; // a type descriptor belongs to the cache
        return OCI_INVALID_HANDLE;
    });
}

QZ_EXPORT sword OCIRefAssign(OCIEnv* env, OCIError* err_, const OCIRef* source, OCIRef** target)
{
    return entry("OCIRefAssign", err_, true, [&](ErrorH*) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        RefH* src = refOf(source);
        if (!e || !src || !target)
            return OCI_INVALID_HANDLE;
        // With a null target a new REF is made under the environment; otherwise the existing
        // handle is overwritten and keeps its address. In both cases the session is copied with
        // the value, because OCIObjectPin reads through the session held in the REF.
        if (!*target) {
            *target = reinterpret_cast<OCIRef*>(newRef(e, e, src->value, src->session));
            return OCI_SUCCESS;
        }
        RefH* dst = refOf(*target);
        if (!dst)
            return OCI_INVALID_HANDLE;
        dst->value = src->value;
        dst->session = src->session;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT void OCIRefClear(OCIEnv*, OCIRef* ref)
{
    if (RefH* r = refOf(ref))
        r->value.clear();
}

QZ_EXPORT boolean OCIRefIsNull(OCIEnv*, const OCIRef* ref)
{
    RefH* r = refOf(ref);
    // A pointer that is not a REF handle counts as null too.
    return !r || r->value.empty();
}

QZ_EXPORT ub4 OCIRefHexSize(OCIEnv*, const OCIRef* ref)
{
    RefH* r = refOf(ref);
    // Two digits for each byte of the value and no terminator: "T:HR.A" has 6 bytes and needs 12
    // characters.
    return r ? static_cast<ub4>(r->value.size() * 2) : 0;
}

QZ_EXPORT sword OCIRefToHex(OCIEnv* env, OCIError* err_, const OCIRef* ref, OraText* hex, ub4* hex_length)
{
    return entry("OCIRefToHex", err_, true, [&](ErrorH* err) -> sword {
        RefH* r = refOf(ref);
        if (!as<EnvH>(env, OCI_HTYPE_ENV) || !r || !hex || !hex_length)
            return OCI_INVALID_HANDLE;
        const size_t need = r->value.size() * 2;
        // On entry hex_length is the room in the buffer, on success the number of digits written.
        // A buffer that is too small is left untouched, and no terminator is added after the
        // digits.
        if (*hex_length < need)
            return record(err, qzdb::OraError{21560, "argument 5 is null, invalid, or out of range", -1, false});
        for (size_t i = 0; i < r->value.size(); ++i) {
            const auto b = static_cast<unsigned char>(r->value[i]);
            // The high half of the byte comes first: 'T' is 0x54 and is written as "54".
            hex[2 * i] = static_cast<OraText>(kHex[b >> 4]);
            hex[2 * i + 1] = static_cast<OraText>(kHex[b & 15]);
        }
        *hex_length = static_cast<ub4>(need);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIRefFromHex(OCIEnv* env, OCIError* err_, const OCISvcCtx* svc_, const OraText* hex, ub4 length,
                              OCIRef** ref)
{
    return entry("OCIRefFromHex", err_, true, [&](ErrorH*) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        if (!e || !hex || !ref)
            return OCI_INVALID_HANDLE;
        auto nibble = [](OraText c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        };
        std::string value;
        // Two digits make one byte: "52" gives 5 * 16 + 2 = 82, the letter R. An odd length or a
        // character that is not a hex digit clears ok and ends the loop, and the partial value is
        // discarded by the raise below.
        bool ok = length % 2 == 0;
        for (ub4 i = 0; ok && i < length; i += 2) {
            const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
            ok = hi >= 0 && lo >= 0;
            value += static_cast<char>(hi * 16 + lo);
        }
        // Only texts this client wrote are REFs.
        if (!ok || !(value.rfind("T:", 0) == 0 || value.rfind("R:", 0) == 0))
            raise(21560, "argument 4 is null, invalid, or out of range");
        auto* svc = as<SvcH>(svc_, OCI_HTYPE_SVCCTX);
        // The hex text carries no session, so it is taken from the service context. Without one
        // the REF is still made, but pinning it works only for a type descriptor already in the
        // cache.
        SessionH* session = svc ? svc->session : nullptr;
        if (!*ref) {
            *ref = reinterpret_cast<OCIRef*>(newRef(e, e, std::move(value), session));
            return OCI_SUCCESS;
        }
        RefH* dst = refOf(*ref);
        if (!dst)
            return OCI_INVALID_HANDLE;
        dst->value = std::move(value);
        dst->session = session;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIObjectGetInd(OCIEnv* env, OCIError* err_, dvoid* instance, dvoid** null_struct)
{
    return entry("OCIObjectGetInd", err_, true, [&](ErrorH*) -> sword {
        // Gives the live indicator array, not a copy: writing to it changes the object's null
        // state. Entry 0 is the object itself and the attributes follow in order, with embedded
        // objects expanded in place. For an embedded object the pointer leads into its owner's
        // array.
        auto* inst = as<InstanceH>(instance, kHtypeInstance);
        if (!as<EnvH>(env, OCI_HTYPE_ENV) || !inst || !null_struct)
            return OCI_INVALID_HANDLE;
        *null_struct = inst->ind;
        return OCI_SUCCESS;
    });
}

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
        // The names form a path from the outer object inwards. For ADDR, CITY the first round
        // moves inst to the embedded object and the second reads its attribute. A name before the
        // last that is not an embedded object is reported as not found, since there is nothing to
        // descend into.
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
            // For an embedded object this is the address of its own indicator, with those of its
            // attributes right behind it, which is the layout of its null structure. Other
            // attributes have no such structure.
            if (attr_null_struct)
                *attr_null_struct = embedded ? static_cast<dvoid*>(ind) : nullptr;
            // The value is handed out in place, not copied, so what the client writes through the
            // pointer is what a later flush stores. Numbers and dates are reached directly in the
            // slot; strings, REFs, LOBs, timestamps and collections through the slot holding their
            // pointer.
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

QZ_EXPORT OraText* OCIStringPtr(OCIEnv*, const OCIString* vs)
{
    auto* s = as<StringH>(vs, kHtypeString);
    // The pointer leads into the string's own storage, so a later assignment to the string can
    // make it invalid. The text may contain zero bytes; OCIStringSize gives the length in bytes.
    return s ? reinterpret_cast<OraText*>(s->text.data()) : nullptr;
}

QZ_EXPORT ub4 OCIStringSize(OCIEnv*, const OCIString* vs)
{
    auto* s = as<StringH>(vs, kHtypeString);
    return s ? static_cast<ub4>(s->text.size()) : 0;
}

// A new string (when *lhs is null) lives in the object cache until the environment ends.
QZ_EXPORT sword OCIStringAssignText(OCIEnv* env, OCIError* err_, const OraText* rhs, ub4 rhs_len, OCIString** lhs)
{
    return entry("OCIStringAssignText", err_, true, [&](ErrorH*) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        if (!e || !lhs || (!rhs && rhs_len))
            return OCI_INVALID_HANDLE;
        auto* str = as<StringH>(*lhs, kHtypeString);
        // A target that is not null must already be a string; it is not replaced by a new one.
        if (!str && *lhs)
            return OCI_INVALID_HANDLE;
        if (!str) {
            str = new StringH;
            str->type = kHtypeString;
            str->env = e;
            registerHandle(str, e);
            *lhs = reinterpret_cast<OCIString*>(str);
        }
        // A null source is accepted only with length 0, as checked above, and empties the string.
        // That is an empty value; whether an attribute is null is held in its indicator.
        if (rhs)
            str->text.assign(reinterpret_cast<const char*>(rhs), rhs_len);
        else
            str->text.clear();
        return OCI_SUCCESS;
    });
}

// RAW attributes hold their bytes as a string value does.
QZ_EXPORT ub1* OCIRawPtr(OCIEnv*, const OCIRaw* raw)
{
    auto* s = as<StringH>(raw, kHtypeString);
    return s ? reinterpret_cast<ub1*>(s->text.data()) : nullptr;
}

QZ_EXPORT ub4 OCIRawSize(OCIEnv*, const OCIRaw* raw)
{
    auto* s = as<StringH>(raw, kHtypeString);
    return s ? static_cast<ub4>(s->text.size()) : 0;
}

// ---- persistent objects: object tables, changes and flushes ----------------------------

namespace {

// Writes one persistent object to its row when it is new or dirty.
void flushOne(InstanceH& inst)
{
    // Returning early for transient and unchanged objects lets the callers pass any instance, and
    // makes a second flush without changes do nothing.
    if (!inst.persistent || !(inst.isNew || inst.dirty))
        return;
    SessionH* session = liveSession(inst.session);
    if (!session || !session->conn)
        raise(1012);
    qzdb::Connection& conn = *session->conn;
    std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
    // A row holds the attributes, whatever the object's own indicator says.
    const qzdb::ObjRecord rec = recordOf(inst, inst.ind, 0);
    // A new object is inserted, even if it was also marked as updated, since the record already
    // holds its current values. Only the insert yields the REF value, so that is when the object
    // can enter the cache.
    if (inst.isNew) {
        inst.rowRef = qzdb::insertRowObject(conn, inst.tableOwner, inst.table, rec);
        inst.isNew = false;
        // Its REF pins this instance from now on.
        inst.env->pinned[inst.rowRef] = &inst;
    } else {
        std::optional<qzdb::RowRef> rr = qzdb::parseRowRef(inst.rowRef);
        if (!rr)
            raise(21700, "object does not exist or is marked for delete");
        qzdb::updateRowObject(conn, *rr, rec);
    }
    // The flags are cleared only after the write has succeeded. If the insert or update raises,
    // the object stays new or dirty and a later flush tries again.
    inst.dirty = false;
}

// A standalone instance (not one embedded in another), or nullptr.
InstanceH* standalone(dvoid* object)
{
    auto* inst = as<InstanceH>(object, kHtypeInstance);
    // Only an instance that owns its indicator array stands alone; an embedded object uses its
    // owner's. Marking and flushing go by whole rows, so an embedded object is refused and its
    // owner must be named.
    return inst && !inst->ownInd.empty() ? inst : nullptr;
}

} // namespace

namespace qzc {

void flushObjectCache(EnvH* env, SessionH* session)
{
    if (!env)
        return;
    // Flushing never adds or frees instances of the environment: the list stays.
    const std::vector<Handle*> children = env->children;
    // Persistent instances are registered directly under the environment, so its children are
    // enough to find them. Only those of the given session are written, as other sessions have
    // their own transactions. An error ends the walk: objects before it are already written, and
    // the ones after it keep their flags for the next flush.
    for (Handle* h : children)
        if (auto* inst = as<InstanceH>(h, kHtypeInstance); inst && inst->persistent && inst->session == session)
            flushOne(*inst);
}

} // namespace qzc

QZ_EXPORT sword OCIObjectPinTable(OCIEnv* env, OCIError* err_, const OCISvcCtx* svc_, const OraText* schema_name,
                                  ub4 s_n_length, const OraText* object_name, ub4 o_n_length, const OCIRef*,
                                  OCIDuration, dvoid** object)
{
    return entry("OCIObjectPinTable", err_, true, [&](ErrorH*) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        auto* svc = as<SvcH>(svc_, OCI_HTYPE_SVCCTX);
        if (!e || !svc || !object_name || !object)
            return OCI_INVALID_HANDLE;
        qzdb::Connection& conn = connectionOf(svc);
        std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
        // Names as the dictionary keeps them; no schema is the session's.
        const std::string table(reinterpret_cast<const char*>(object_name), o_n_length);
        std::string owner = schema_name && s_n_length ? std::string(reinterpret_cast<const char*>(schema_name), s_n_length)
                                                      : conn.currentSchema();
        // The dictionary is asked on each call, before the cache, so a table that has been dropped
        // is reported even if its table object is still cached.
        std::optional<qzdb::NamedColumnType> nt = qzdb::objectTableType(conn, owner, table);
        if (!nt)
            raise(4043, "object " + owner + "." + table + " does not exist");
        // One table object per table and session in the cache.
        const std::string key = "table:" + owner + "." + table + ":" + std::to_string(reinterpret_cast<uintptr_t>(svc->session));
        if (auto it = e->pinned.find(key); it != e->pinned.end())
            if (auto* t = as<ObjTableH>(it->second, kHtypeObjTable)) {
                *object = t;
                return OCI_SUCCESS;
            }
        auto* t = new ObjTableH;
        t->type = kHtypeObjTable;
        t->env = e;
        t->owner = owner;
        t->table = table;
        // OCIObjectNew compares this with the type of the object to be created, so it has the same
        // owner.name form as elsewhere.
        t->typeKey = nt->owner + "." + nt->name;
        t->session = svc->session;
        registerHandle(t, e);
        e->pinned[key] = t;
        *object = t;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIObjectSetAttr(OCIEnv* env, OCIError* err_, dvoid* instance, dvoid*, OCIType*, const OraText** names,
                                 const ub4* lengths, const ub4 name_count, const ub4*, const ub4 index_count,
                                 const OCIInd null_status, const dvoid* attr_null_struct, const dvoid* attr_value)
{
    // Changes the instance in memory only and does not set its dirty flag. For a pinned row the
    // client must also call OCIObjectMarkUpdate, or the change is not flushed and the next pin
    // overwrites it.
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
        size_t i = 0;
        // Follows the names as OCIObjectGetAttr does. At the end inst is the object that directly
        // holds the attribute, i is the attribute's index in it, and path holds the embedded
        // objects passed on the way.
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
            // Setting an embedded object to null also sets the indicators of everything inside it,
            // so giving it one attribute later does not bring the old ones back.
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
            if (!src || src->objType->owner != dst->objType->owner || src->objType->name != dst->objType->name)
                return record(err, qzdb::OraError{932, "inconsistent datatypes: expected " + dst->objType->owner +
                                                           "." + dst->objType->name, -1, false});
            // The caller's null structure takes the place of the source's own indicators when it
            // is given. It must have the full layout of the type, since recordOf reads it at the
            // same positions.
            const auto* srcInd = static_cast<const OCIInd*>(attr_null_struct ? attr_null_struct : src->ind);
            // The value is copied by way of a record, so the two objects share no handles
            // afterwards. The record is complete before the target is touched.
            const qzdb::ObjRecord rec = recordOf(*src, srcInd, 0);
            fillInstance(*dst, session, srcInd[0] == OCI_IND_NOTNULL ? &rec : nullptr);
        } else if (a.sqlt == SQLT_NUM) {
            // Copied byte for byte without decoding; an invalid number is noticed when recordOf
            // reads it, for example in a flush.
            slot.number = *static_cast<const OCINumber*>(attr_value);
        } else if (a.sqlt == SQLT_DAT) {
            slot.date = *static_cast<const OCIDate*>(attr_value);
        } else if (a.sqlt == SQLT_REF) {
            const RefH* src = refOf(attr_value);
            if (!src)
                return OCI_INVALID_HANDLE;
            RefH* dst = childOf<RefH>(*inst, slot.pointer, kHtypeRef);
            // The target keeps its own REF handle and takes over value and session, so the source
            // may be freed afterwards.
            dst->value = src->value;
            dst->session = src->session;
        } else if (a.sqlt == SQLT_CHR || a.sqlt == SQLT_AFC || a.sqlt == SQLT_BIN) {
            const auto* src = as<StringH>(attr_value, kHtypeString);
            if (!src)
                return OCI_INVALID_HANDLE;
            childOf<StringH>(*inst, slot.pointer, kHtypeString)->text = src->text;
        } else {
            return unimplemented(err, "OCIObjectSetAttr of this attribute type");
        }
        // Set only after the value is stored, so a refused value leaves the attribute's null state
        // as it was.
        ind = OCI_IND_NOTNULL;
        // Setting ADDR.CITY while ADDR is null makes ADDR not null, otherwise the new value would
        // be skipped when the row is written. The other attributes of ADDR keep their indicators.
        for (InstanceH* outer : path)
            outer->ind[0] = OCI_IND_NOTNULL;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIObjectMarkUpdate(OCIEnv* env, OCIError* err_, dvoid* object)
{
    return entry("OCIObjectMarkUpdate", err_, true, [&](ErrorH*) -> sword {
        // Only sets a flag; the row is written by OCIObjectFlush, OCICacheFlush or another flush
        // of the cache. Until then pinRow leaves the object's values alone.
        InstanceH* inst = standalone(object);
        if (!as<EnvH>(env, OCI_HTYPE_ENV) || !inst)
            return OCI_INVALID_HANDLE;
        // A transient object has no row to write.
        if (inst->persistent)
            inst->dirty = true;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIObjectFlush(OCIEnv* env, OCIError* err_, dvoid* object)
{
    return entry("OCIObjectFlush", err_, true, [&](ErrorH*) -> sword {
        InstanceH* inst = standalone(object);
        if (!as<EnvH>(env, OCI_HTYPE_ENV) || !inst)
            return OCI_INVALID_HANDLE;
        // Writes the object in the session it belongs to. A transient or unchanged object is
        // accepted and nothing is written.
        flushOne(*inst);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCICacheFlush(OCIEnv* env, OCIError* err_, const OCISvcCtx* svc_, dvoid*,
                              OCIRef* (*get)(dvoid* context, ub1* last), OCIRef**)
{
    return entry("OCICacheFlush", err_, true, [&](ErrorH* err) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        auto* svc = as<SvcH>(svc_, OCI_HTYPE_SVCCTX);
        if (!e || !svc)
            return OCI_INVALID_HANDLE;
        // A callback would choose the objects to flush. It is refused rather than ignored, since
        // ignoring it would write more than the caller asked for.
        if (get)
            return unimplemented(err, "OCICacheFlush of chosen objects");
        flushObjectCache(e, svc->session);
        return OCI_SUCCESS;
    });
}
