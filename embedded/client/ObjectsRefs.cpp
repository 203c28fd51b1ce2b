// REF values: assignment, clearing, null tests and their hex text both ways.
#include "Objects.h"

#include "Catalog.h"
#include "Connection.h"
#include "ObjectSql.h"
#include "OraValues.h"

#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace {

// Copies, clears and tests REF values and converts them to and from hex. A REF is a byte string
// plus the session it belongs to, and an empty string is the null REF. Assignment and reading from
// hex share one rule for the target: a null pointer gets a new REF owned by the environment, and
// an existing one is overwritten in place.
const char kHex[] = "0123456789ABCDEF";

} // namespace

QZ_EXPORT sword OCIRefAssign(OCIEnv* env, OCIError* err_, const OCIRef* source, OCIRef** target)
{
    return entry("OCIRefAssign", err_, true, [&](ErrorH*) -> sword {
        auto* e = as<EnvH>(env, OCI_HTYPE_ENV);
        RefH* src = refOf(source);
        if (!e || !src || !target)
            return OCI_INVALID_HANDLE;
        if (!*target) {
            *target = reinterpret_cast<OCIRef*>(newRef(e, e, src->value, src->session));
            return OCI_SUCCESS;
        }
        RefH* dst = refOf(*target);
        if (!dst)
            return OCI_INVALID_HANDLE;
        // The session travels with the value, so both REFs belong to the same one afterwards.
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
    // A handle that isn't a REF is reported as null too, the same as an empty one.
    return !r || r->value.empty();
}

QZ_EXPORT ub4 OCIRefHexSize(OCIEnv*, const OCIRef* ref)
{
    RefH* r = refOf(ref);
    return r ? static_cast<ub4>(r->value.size() * 2) : 0;
}

QZ_EXPORT sword OCIRefToHex(OCIEnv* env, OCIError* err_, const OCIRef* ref, OraText* hex, ub4* hex_length)
{
    return entry("OCIRefToHex", err_, true, [&](ErrorH* err) -> sword {
        RefH* r = refOf(ref);
        if (!as<EnvH>(env, OCI_HTYPE_ENV) || !r || !hex || !hex_length)
            return OCI_INVALID_HANDLE;
        const size_t need = r->value.size() * 2;
        // The length is the buffer's capacity on entry and the number of characters written on
        // return. No terminator is added, so the size from OCIRefHexSize is enough.
        if (*hex_length < need)
            return record(err, qzdb::OraError{21560, "argument 5 is null, invalid, or out of range", -1, false});
        for (size_t i = 0; i < r->value.size(); ++i) {
            const auto b = static_cast<unsigned char>(r->value[i]);
            // The high half of the byte comes first: 0x54 becomes "54".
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
        // An odd length fails before the loop, which keeps the read of hex[i + 1] inside the text.
        bool ok = length % 2 == 0;
        for (ub4 i = 0; ok && i < length; i += 2) {
            const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
            // A bad digit ends the loop; the character still appended doesn't matter, because the
            // value is then rejected. Valid text such as "543A" decodes to "T:", one of the two
            // accepted prefixes.
            ok = hi >= 0 && lo >= 0;
            value += static_cast<char>(hi * 16 + lo);
        }
        // Only texts this client wrote are REFs.
        if (!ok || !(value.rfind("T:", 0) == 0 || value.rfind("R:", 0) == 0))
            raise(21560, "argument 4 is null, invalid, or out of range");
        auto* svc = as<SvcH>(svc_, OCI_HTYPE_SVCCTX);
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
