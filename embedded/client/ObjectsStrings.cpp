// The string and raw values of instance attributes: their text, bytes and sizes.
#include "Objects.h"

#include "Catalog.h"
#include "Connection.h"
#include "ObjectSql.h"
#include "OraValues.h"

#include <cstring>

using namespace qzc;
using qzdb::raise;

QZ_EXPORT OraText* OCIStringPtr(OCIEnv*, const OCIString* vs)
{
    auto* s = as<StringH>(vs, kHtypeString);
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
        if (!str && *lhs)
            return OCI_INVALID_HANDLE;
        if (!str) {
            str = make<StringH>(kHtypeString, e, e);
            *lhs = reinterpret_cast<OCIString*>(str);
        }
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

