// The describe of stored procedures, functions and packages: OCIDescribeAny's parameter of
// the unit, its list of subprograms (a package) or of arguments, and each argument.
#include "Objects.h"

#include <cstring>

using namespace qzc;

namespace {

using qzdb::plsql::DescribedArgument;
using qzdb::plsql::DescribedSubprogram;

ParamH* unitParam(Handle* parent, const ParamH& of, ub1 ptype, int sub, int arg)
{
    auto* p = make<ParamH>(OCI_DTYPE_PARAM, parent->env, parent);
    p->ptype = ptype;
    p->session = of.session;
    p->unit = of.unit;
    p->sub = sub;
    p->arg = arg;
    return p;
}

const DescribedSubprogram& subOf(const ParamH& p)
{
    return p.unit->subs[static_cast<size_t>(p.sub)];
}

sword putList(ParamH& p, dvoid* attributep, ub4* sizep, int sub)
{
    if (!p.attrList)
        p.attrList = unitParam(&p, p, OCI_PTYPE_LIST, sub, -1);
    putAttribute<dvoid*>(attributep, sizep, p.attrList);
    return OCI_SUCCESS;
}

// An argument's type attributes are given for the built-in scalar types; of another type
// (anchored, a record, a collection, an object type, a subtype) they are not served.
sword unservedType(ErrorH* err, const DescribedArgument& a)
{
    return record(err, qzdb::OraError{3001, "unimplemented feature (describe of an argument of type " +
                                                (a.typeName.empty() ? std::string("unknown") : a.typeName) + ")",
                                      -1, false});
}

sword attrGetArgument(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err)
{
    const DescribedArgument& a = subOf(p).args[static_cast<size_t>(p.arg)];
    switch (attr) {
    case OCI_ATTR_PTYPE: putAttribute<ub1>(attributep, sizep, OCI_PTYPE_ARG); return OCI_SUCCESS;
    case OCI_ATTR_NAME: putTextAttribute(p, attributep, sizep, a.name); return OCI_SUCCESS;
    case OCI_ATTR_POSITION: putAttribute<ub2>(attributep, sizep, static_cast<ub2>(a.position)); return OCI_SUCCESS;
    case OCI_ATTR_LEVEL: putAttribute<ub2>(attributep, sizep, 0); return OCI_SUCCESS;
    case OCI_ATTR_HAS_DEFAULT: putAttribute<ub1>(attributep, sizep, a.hasDefault ? 1 : 0); return OCI_SUCCESS;
    case OCI_ATTR_IOMODE:
        // a server may give the modes of its own for NOCOPY, which are not served here
        if (a.nocopy)
            return record(err, qzdb::OraError{3001, "unimplemented feature (describe of the mode of a NOCOPY argument)",
                                              -1, false});
        putAttribute<OCITypeParamMode>(attributep, sizep, static_cast<OCITypeParamMode>(a.mode));
        return OCI_SUCCESS;
    case OCI_ATTR_IS_NULL: putAttribute<ub1>(attributep, sizep, 1); return OCI_SUCCESS;
    default: break;
    }
    if (a.dataType == 0 && (attr == OCI_ATTR_DATA_TYPE || attr == OCI_ATTR_TYPECODE || attr == OCI_ATTR_DATA_SIZE ||
                            attr == OCI_ATTR_PRECISION || attr == OCI_ATTR_SCALE || attr == OCI_ATTR_CHARSET_ID ||
                            attr == OCI_ATTR_CHARSET_FORM || attr == OCI_ATTR_TYPE_NAME ||
                            attr == OCI_ATTR_SCHEMA_NAME || attr == OCI_ATTR_LIST_ARGUMENTS))
        return unservedType(err, a);
    switch (attr) {
    case OCI_ATTR_DATA_TYPE: putAttribute<ub2>(attributep, sizep, static_cast<ub2>(a.dataType)); break;
    case OCI_ATTR_TYPECODE: putAttribute<OCITypeCode>(attributep, sizep, static_cast<OCITypeCode>(a.typecode)); break;
    case OCI_ATTR_DATA_SIZE:
        // a parameter's text type has no length: what a server gives for it is not known here
        if (a.size == 0)
            return unservedType(err, a);
        putAttribute<ub2>(attributep, sizep, static_cast<ub2>(a.size));
        break;
    // an argument's NUMBER is unconstrained: precision 0 (its scale is not served)
    case OCI_ATTR_PRECISION: putAttribute<ub1>(attributep, sizep, 0); break;
    case OCI_ATTR_SCALE:
        if (a.dataType == 2)
            return unservedType(err, a);
        putAttribute<sb1>(attributep, sizep, 0);
        break;
    case OCI_ATTR_CHARSET_ID: putAttribute<ub2>(attributep, sizep, a.text ? ub2{QZ_CSID_AL32UTF8} : ub2{0}); break;
    case OCI_ATTR_CHARSET_FORM: putAttribute<ub1>(attributep, sizep, a.text ? ub1{SQLCS_IMPLICIT} : ub1{0}); break;
    // named for SQLT_NTY and SQLT_REF only, which the served types are not
    case OCI_ATTR_TYPE_NAME:
    case OCI_ATTR_SCHEMA_NAME: putTextAttribute(p, attributep, sizep, std::string()); break;
    // a scalar has no arguments at a next level
    case OCI_ATTR_LIST_ARGUMENTS: putAttribute<dvoid*>(attributep, sizep, nullptr); break;
    default: return record(err, 24315);
    }
    return OCI_SUCCESS;
}

} // namespace

namespace qzc {

ParamH* unitDescribeParam(Handle* parent, SessionH* session, std::shared_ptr<const qzdb::plsql::DescribedUnit> unit)
{
    auto* p = make<ParamH>(OCI_DTYPE_PARAM, parent->env, parent);
    const bool package = unit->kind == "PACKAGE";
    p->ptype = package ? OCI_PTYPE_PKG : unit->kind == "FUNCTION" ? OCI_PTYPE_FUNC : OCI_PTYPE_PROC;
    p->session = session;
    p->unit = std::move(unit);
    p->sub = package ? -1 : 0;
    return p;
}

sword attrGetUnitParam(ParamH& p, dvoid* attributep, ub4* sizep, ub4 attr, ErrorH* err)
{
    const qzdb::plsql::DescribedUnit& u = *p.unit;
    if (p.ptype == OCI_PTYPE_ARG)
        return attrGetArgument(p, attributep, sizep, attr, err);
    if (p.ptype == OCI_PTYPE_LIST) {
        switch (attr) {
        case OCI_ATTR_PTYPE: putAttribute<ub1>(attributep, sizep, OCI_PTYPE_LIST); return OCI_SUCCESS;
        case OCI_ATTR_NUM_PARAMS:
            putAttribute<ub4>(attributep, sizep, static_cast<ub4>(p.sub < 0 ? u.subs.size() : subOf(p).args.size()));
            return OCI_SUCCESS;
        default: return record(err, 24315);
        }
    }
    const bool top = p.parent && p.parent->type == OCI_HTYPE_DESCRIBE; // else a subprogram of a package
    switch (attr) {
    case OCI_ATTR_PTYPE: putAttribute<ub1>(attributep, sizep, p.ptype); return OCI_SUCCESS;
    case OCI_ATTR_IS_INVOKER_RIGHTS: putAttribute<ub1>(attributep, sizep, u.invokerRights ? 1 : 0); return OCI_SUCCESS;
    case OCI_ATTR_OBJ_NAME:
        if (!top)
            break;
        putTextAttribute(p, attributep, sizep, u.name);
        return OCI_SUCCESS;
    case OCI_ATTR_OBJ_SCHEMA:
        if (!top)
            break;
        putTextAttribute(p, attributep, sizep, u.owner);
        return OCI_SUCCESS;
    case OCI_ATTR_NAME: putTextAttribute(p, attributep, sizep, p.sub < 0 ? u.name : subOf(p).name); return OCI_SUCCESS;
    case OCI_ATTR_LIST_SUBPROGRAMS:
        if (p.ptype != OCI_PTYPE_PKG)
            break;
        return putList(p, attributep, sizep, -1);
    case OCI_ATTR_LIST_ARGUMENTS:
        if (p.ptype == OCI_PTYPE_PKG)
            break;
        return putList(p, attributep, sizep, p.sub);
    case OCI_ATTR_OVERLOAD_ID:
        if (top || p.ptype == OCI_PTYPE_PKG)
            break;
        putAttribute<ub2>(attributep, sizep, static_cast<ub2>(subOf(p).overload));
        return OCI_SUCCESS;
    default: break;
    }
    return record(err, 24315);
}

sword paramGetFromUnitList(ParamH& list, ErrorH* err, dvoid** parmdpp, ub4 pos)
{
    const qzdb::plsql::DescribedUnit& u = *list.unit;
    auto noPosition = [&] { return record(err, qzdb::OraError{24334, "no descriptor for this position", -1, false}); };
    if (list.sub < 0) { // a package's subprograms, from 1
        if (pos < 1 || pos > u.subs.size())
            return noPosition();
        const DescribedSubprogram& s = u.subs[pos - 1];
        *parmdpp = unitParam(&list, list, s.function ? OCI_PTYPE_FUNC : OCI_PTYPE_PROC, static_cast<int>(pos - 1), -1);
        return OCI_SUCCESS;
    }
    // a function's result at 0, the arguments from 1
    const std::vector<DescribedArgument>& args = subOf(list).args;
    for (size_t k = 0; k < args.size(); ++k)
        if (static_cast<ub4>(args[k].position) == pos) {
            *parmdpp = unitParam(&list, list, OCI_PTYPE_ARG, list.sub, static_cast<int>(k));
            return OCI_SUCCESS;
        }
    return noPosition();
}

} // namespace qzc
