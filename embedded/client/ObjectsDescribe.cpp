// The describe of object types: OCIDescribeAny of a type by name, by descriptor and by REF,
// the describe's parameter tree (the type, its attributes, a collection's element), the type
// descriptors of the environment's object cache (OCITypeByName), and what the other object
// units share: types read from the catalogue, REF and descriptor handles.
#include "Objects.h"

#include "Catalog.h"
#include "Connection.h"
#include "ObjectSql.h"
#include "OraValues.h"

#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace qzc {

std::shared_ptr<const qzdb::ObjectType> loadType(SessionH* session, const std::string& schema, const std::string& name)
{
    if (!session || !session->conn)
        raise(1012);
    std::optional<qzdb::ObjectType> t = qzdb::findObjectType(*session->conn, schema, name);
    if (!t)
        return nullptr;
    return std::make_shared<const qzdb::ObjectType>(std::move(*t));
}

SessionH* liveSession(SessionH* s)
{
    return as<SessionH>(s, OCI_HTYPE_SESSION);
}

RefH* newRef(EnvH* env, Handle* parent, std::string value, SessionH* session)
{
    auto* r = make<RefH>(kHtypeRef, env, parent);
    r->value = std::move(value);
    r->session = session;
    return r;
}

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
    if (r.value.rfind("T:", 0) != 0)
        raise(3001, "unimplemented feature (REF of a row object)");
    const std::string full = r.value.substr(2);
    const size_t dot = full.find('.');
    auto t = loadType(session, full.substr(0, dot), dot == std::string::npos ? full : full.substr(dot + 1));
    if (!t)
        raise(22303, "type \"" + full.substr(0, dot) + "\".\"" + full.substr(dot + 1) + "\" not found");
    return t;
}

} // namespace qzc

namespace {

// "name", "schema.name", quoted parts as written, unquoted ones upper-cased.
void splitName(const std::string& text, std::string& schema, std::string& name)
{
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
    if (quoted || parts.size() > 2 || parts.back().empty() || (parts.size() == 2 && parts[0].empty()))
        raise(4043, "object " + text + " does not exist");
    name = parts.back();
    schema = parts.size() == 2 ? parts[0] : std::string();
}

ParamH* newParam(Handle* parent, ub1 ptype, SessionH* session)
{
    auto* p = make<ParamH>(OCI_DTYPE_PARAM, parent->env, parent);
    p->ptype = ptype;
    p->session = session;
    return p;
}

ParamH* typeParam(Handle* parent, std::shared_ptr<const qzdb::ObjectType> t, SessionH* session)
{
    ParamH* p = newParam(parent, OCI_PTYPE_TYPE, session);
    p->objType = std::move(t);
    return p;
}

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
        if (!p.refTdo)
            p.refTdo = newRef(p.env, &p, typeRefValue(owner, name), p.session);
        putAttribute<OCIRef*>(attributep, sizep, reinterpret_cast<OCIRef*>(p.refTdo));
        return OCI_SUCCESS;
    case OCI_ATTR_SCHEMA_NAME: putTextAttribute(p, attributep, sizep, owner); return OCI_SUCCESS;
    case OCI_ATTR_TYPE_NAME: putTextAttribute(p, attributep, sizep, name); return OCI_SUCCESS;
    default: return record(err, 24315);
    }
}

sword attrGetTypeAttr(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err)
{
    const qzdb::TypeAttr& a = p.typeAttr;
    const bool text = a.sqlt == SQLT_CHR || a.sqlt == SQLT_AFC || a.sqlt == SQLT_CLOB;
    switch (attr) {
    case OCI_ATTR_PTYPE: putAttribute<ub1>(attributep, sizep, p.ptype); break;
    case OCI_ATTR_NAME: putTextAttribute(p, attributep, sizep, a.name); break;
    case OCI_ATTR_DATA_SIZE: putAttribute<ub2>(attributep, sizep, static_cast<ub2>(a.size)); break;
    case OCI_ATTR_DATA_TYPE: putAttribute<ub2>(attributep, sizep, static_cast<ub2>(a.sqlt)); break;
    case OCI_ATTR_TYPECODE: putAttribute<OCITypeCode>(attributep, sizep, static_cast<OCITypeCode>(a.typecode)); break;
    // Type attributes give their precision in one byte, select-list columns in two.
    case OCI_ATTR_PRECISION: putAttribute<ub1>(attributep, sizep, static_cast<ub1>(a.precision)); break;
    case OCI_ATTR_SCALE: putAttribute<sb1>(attributep, sizep, static_cast<sb1>(a.scale)); break;
    case OCI_ATTR_FSPRECISION: putAttribute<ub1>(attributep, sizep, static_cast<ub1>(a.scale)); break;
    case OCI_ATTR_LFPRECISION: putAttribute<ub1>(attributep, sizep, static_cast<ub1>(a.precision)); break;
    case OCI_ATTR_CHARSET_ID:
        putAttribute<ub2>(attributep, sizep, text ? (a.national ? QZ_CSID_AL16UTF16 : QZ_CSID_AL32UTF8) : ub2{0});
        break;
    case OCI_ATTR_CHARSET_FORM:
        putAttribute<ub1>(attributep, sizep, text ? (a.national ? ub1{SQLCS_NCHAR} : ub1{SQLCS_IMPLICIT}) : ub1{0});
        break;
    case OCI_ATTR_NUM_ELEMS:
        if (p.ptype != OCI_PTYPE_TYPE_COLL || !p.objType)
            return record(err, 24315);
        putAttribute<ub4>(attributep, sizep, static_cast<ub4>(p.objType->upperBound));
        break;
    case OCI_ATTR_REF_TDO:
    case OCI_ATTR_SCHEMA_NAME:
    case OCI_ATTR_TYPE_NAME:
        if (namedAttr(a))
            return attrGetNamed(p, a.typeOwner, a.typeName, attributep, sizep, attr, err);
        if (attr == OCI_ATTR_REF_TDO)
            return record(err, 24315);
        putTextAttribute(p, attributep, sizep, attr == OCI_ATTR_TYPE_NAME ? a.typeName : std::string());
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
    case OCI_ATTR_PTYPE: putAttribute<ub1>(attributep, sizep, OCI_PTYPE_TYPE); break;
    case OCI_ATTR_NAME:
    case OCI_ATTR_OBJ_NAME: putTextAttribute(p, attributep, sizep, t.name); break;
    case OCI_ATTR_SCHEMA_NAME:
    case OCI_ATTR_OBJ_SCHEMA: putTextAttribute(p, attributep, sizep, t.owner); break;
    case OCI_ATTR_TYPECODE: putAttribute<OCITypeCode>(attributep, sizep, static_cast<OCITypeCode>(t.typecode)); break;
    case OCI_ATTR_COLLECTION_TYPECODE:
        if (!collection)
            return record(err, 24315);
        putAttribute<OCITypeCode>(attributep, sizep, static_cast<OCITypeCode>(t.collectionKind));
        break;
    case OCI_ATTR_COLLECTION_ELEMENT:
        if (!collection)
            return record(err, 24315);
        if (!p.element) {
            ParamH* e = newParam(&p, OCI_PTYPE_TYPE_COLL, p.session);
            e->objType = p.objType;
            e->typeAttr = t.element;
            p.element = e;
        }
        putAttribute<dvoid*>(attributep, sizep, p.element);
        break;
    case OCI_ATTR_NUM_TYPE_ATTRS: putAttribute<ub2>(attributep, sizep, static_cast<ub2>(t.attrs.size())); break;
    case OCI_ATTR_LIST_TYPE_ATTRS:
        if (!p.attrList) {
            ParamH* l = newParam(&p, OCI_PTYPE_LIST, p.session);
            l->objType = p.objType;
            p.attrList = l;
        }
        putAttribute<dvoid*>(attributep, sizep, p.attrList);
        break;
    case OCI_ATTR_NUM_TYPE_METHODS: putAttribute<ub2>(attributep, sizep, 0); break;
    case OCI_ATTR_IS_FINAL_TYPE: putAttribute<ub1>(attributep, sizep, t.final ? 1 : 0); break;
    case OCI_ATTR_IS_INSTANTIABLE_TYPE: putAttribute<ub1>(attributep, sizep, 1); break;
    case OCI_ATTR_IS_SUBTYPE:
    case OCI_ATTR_IS_INCOMPLETE_TYPE:
    case OCI_ATTR_HAS_NESTED_TABLE:
    case OCI_ATTR_HAS_FILE: putAttribute<ub1>(attributep, sizep, 0); break;
    case OCI_ATTR_HAS_LOB: putAttribute<ub1>(attributep, sizep, hasLob ? 1 : 0); break;
    case OCI_ATTR_IS_PREDEFINED_TYPE: putAttribute<ub1>(attributep, sizep, t.owner == "SYS" ? 1 : 0); break;
    case OCI_ATTR_REF_TDO: return attrGetNamed(p, t.owner, t.name, attributep, sizep, attr, err);
    default: return record(err, 24315);
    }
    return OCI_SUCCESS;
}
} // namespace

namespace qzc {

TdoH* cachedTdo(EnvH* env, std::shared_ptr<const qzdb::ObjectType> type)
{
    const std::string key = type->owner + "." + type->name;
    auto it = env->tdos.find(key);
    if (it != env->tdos.end()) {
        if (TdoH* t = tdoOf(it->second)) {
            t->objType = std::move(type); // a type replaced since shows its new attributes
            return t;
        }
    }
    auto* t = make<TdoH>(kHtypeTdo, env, env);
    t->objType = std::move(type);
    env->tdos[key] = t;
    return t;
}

sword attrGetTypeParam(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err)
{
    if (p.unit)
        return attrGetUnitParam(p, attributep, sizep, attr, err);
    switch (p.ptype) {
    case OCI_PTYPE_TYPE: return attrGetType(p, attributep, sizep, attr, err);
    case OCI_PTYPE_TYPE_ATTR:
    case OCI_PTYPE_TYPE_COLL: return attrGetTypeAttr(p, attributep, sizep, attr, err);
    case OCI_PTYPE_LIST:
        if (attr == OCI_ATTR_NUM_PARAMS) {
            putAttribute<ub4>(attributep, sizep, static_cast<ub4>(p.objType->attrs.size()));
            return OCI_SUCCESS;
        }
        if (attr == OCI_ATTR_PTYPE) {
            putAttribute<ub1>(attributep, sizep, OCI_PTYPE_LIST);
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
    if (!d.top)
        return record(err, qzdb::OraError{24338, "statement handle not executed", -1, false});
    putAttribute<dvoid*>(attributep, sizep, d.top);
    return OCI_SUCCESS;
}

sword paramGetFromList(ParamH& list, ErrorH* err, dvoid** parmdpp, ub4 pos)
{
    if (list.unit)
        return paramGetFromUnitList(list, err, parmdpp, pos);
    if (list.ptype != OCI_PTYPE_LIST || !list.objType)
        return unimplemented(err, "OCIParamGet on this parameter");
    const auto& attrs = list.objType->attrs;
    if (pos < 1 || pos > attrs.size())
        return record(err, qzdb::OraError{24334, "no descriptor for this position", -1, false});
    ParamH* p = newParam(&list, OCI_PTYPE_TYPE_ATTR, list.session);
    p->typeAttr = attrs[pos - 1];
    *parmdpp = p;
    return OCI_SUCCESS;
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

namespace {

void replaceTop(DescribeH& d, ParamH* top)
{
    if (d.top)
        destroy(d.top);
    d.top = top;
}

// The unit `name` of the session's own schema, of the kind asked (or any kind, for
// OCI_PTYPE_UNK); null when there is none of that kind. A unit of another schema is not served.
ParamH* describeUnitByName(DescribeH* d, SvcH* svc, const std::string& schema, const std::string& name, ub1 objtyp)
{
    qzdb::Connection& conn = connectionOf(svc);
    if (!schema.empty() && schema != conn.currentSchema())
        raise(3001, "unimplemented feature (OCIDescribeAny of a unit of another schema)");
    std::optional<qzdb::plsql::DescribedUnit> u = qzdb::plsql::describeUnit(conn, name);
    if (!u)
        return nullptr;
    const ub1 kind = u->kind == "PACKAGE" ? OCI_PTYPE_PKG : u->kind == "FUNCTION" ? OCI_PTYPE_FUNC : OCI_PTYPE_PROC;
    if (objtyp != OCI_PTYPE_UNK && objtyp != kind)
        return nullptr;
    return unitDescribeParam(d, svc->session, std::make_shared<const qzdb::plsql::DescribedUnit>(std::move(*u)));
}

} // namespace

QZ_EXPORT sword OCIDescribeAny(OCISvcCtx* svchp, OCIError* errhp, dvoid* objptr, ub4 objnm_len, ub1 objptr_typ,
                               ub1, ub1 objtyp, OCIDescribe* dschp)
{
    return entry("OCIDescribeAny", errhp, true, [&](ErrorH* err) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        auto* d = as<DescribeH>(dschp, OCI_HTYPE_DESCRIBE);
        if (!svc || !d || !objptr)
            return OCI_INVALID_HANDLE;
        qzdb::Connection& conn = connectionOf(svc);
        std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
        std::shared_ptr<const qzdb::ObjectType> t;
        if (objptr_typ == OCI_OTYPE_NAME) {
            const bool unit = objtyp == OCI_PTYPE_PROC || objtyp == OCI_PTYPE_FUNC || objtyp == OCI_PTYPE_PKG;
            if (objtyp != OCI_PTYPE_TYPE && objtyp != OCI_PTYPE_UNK && !unit)
                return unimplemented(err, "OCIDescribeAny of this object kind");
            const std::string text(static_cast<const char*>(objptr), objnm_len);
            std::string schema, name;
            splitName(text, schema, name);
            if (!unit)
                t = loadType(svc->session, schema, name);
            if (!t && objtyp != OCI_PTYPE_TYPE) {
                if (ParamH* p = describeUnitByName(d, svc, schema, name, objtyp)) {
                    replaceTop(*d, p);
                    return OCI_SUCCESS;
                }
            }
            if (!t)
                raise(4043, "object " + text + " does not exist");
        } else if (objptr_typ == OCI_OTYPE_PTR) {
            TdoH* tdo = tdoOf(objptr);
            if (!tdo)
                return OCI_INVALID_HANDLE;
            t = tdo->objType;
        } else if (objptr_typ == OCI_OTYPE_REF) {
            RefH* r = refOf(objptr);
            if (!r)
                return OCI_INVALID_HANDLE;
            t = typeOfRef(svc->session, *r);
        } else {
            return record(err, qzdb::OraError{24317, "invalid object type for describe", -1, false});
        }
        replaceTop(*d, typeParam(d, std::move(t), svc->session));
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

