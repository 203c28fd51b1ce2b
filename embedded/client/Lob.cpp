// LOB locators. A locator fetched from a column holds the value as fetched:
// reads, lengths and character sets work on it; writing LOBs comes later.
#include "Handles.h"

#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace {

LobH& locator(const OCILobLocator* p)
{
    auto* l = as<LobH>(p, OCI_DTYPE_LOB);
    if (!l)
        l = as<LobH>(p, OCI_DTYPE_FILE);
    if (!l || !l->init)
        raise(22275, "invalid LOB locator specified");
    return *l;
}

// Byte offsets of the characters of UTF-8 text (and one past the end).
std::vector<size_t> charStarts(const std::string& s)
{
    std::vector<size_t> v;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            v.push_back(i);
    v.push_back(s.size());
    return v;
}

// Appends the UTF-16 code units of one UTF-8 character; big-endian for id 2000.
void appendUtf16(const char* p, size_t n, bool bigEndian, std::string& out)
{
    auto b = reinterpret_cast<const unsigned char*>(p);
    uint32_t cp = b[0];
    if (n >= 4 && (b[0] & 0xF8) == 0xF0)
        cp = ((b[0] & 7u) << 18) | ((b[1] & 63u) << 12) | ((b[2] & 63u) << 6) | (b[3] & 63u);
    else if (n >= 3 && (b[0] & 0xF0) == 0xE0)
        cp = ((b[0] & 15u) << 12) | ((b[1] & 63u) << 6) | (b[2] & 63u);
    else if (n >= 2 && (b[0] & 0xE0) == 0xC0)
        cp = ((b[0] & 31u) << 6) | (b[1] & 63u);
    auto unit = [&](uint16_t u) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    if (cp >= 0x10000) {
        cp -= 0x10000;
        unit(static_cast<uint16_t>(0xD800 + (cp >> 10)));
        unit(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        unit(static_cast<uint16_t>(cp));
    }
}

} // namespace

QZ_EXPORT sword OCILobGetLength(OCISvcCtx*, OCIError* errhp, OCILobLocator* locp, ub4* lenp)
{
    return entry("OCILobGetLength", errhp, true, [&](ErrorH*) -> sword {
        LobH& l = locator(locp);
        if (!lenp)
            return OCI_INVALID_HANDLE;
        *lenp = static_cast<ub4>(l.lobType == SQLT_CLOB ? charStarts(l.data).size() - 1 : l.data.size());
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobRead(OCISvcCtx*, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, dvoid* bufp,
                           ub4 bufl, dvoid* ctxp, OCICallbackLobRead cbfp, ub2 csid, ub1)
{
    return entry("OCILobRead", errhp, true, [&](ErrorH* err) -> sword {
        LobH& l = locator(locp);
        if (!amtp || !bufp)
            return OCI_INVALID_HANDLE;
        if (offset == 0)
            raise(24801, "illegal parameter value in OCI lob function");
        std::string out;      // the bytes to deliver
        ub4 amountOut = 0;    // in the LOB's units (characters or bytes)
        const ub4 want = *amtp;
        if (l.lobType != SQLT_CLOB) {
            size_t start = offset - 1;
            if (start >= l.data.size()) {
                *amtp = 0;
                return record(err, 1403);
            }
            size_t n = std::min<size_t>(l.data.size() - start, want ? want : l.data.size());
            if (!cbfp)
                n = std::min<size_t>(n, bufl);
            out = l.data.substr(start, n);
            amountOut = static_cast<ub4>(n);
        } else {
            std::vector<size_t> starts = charStarts(l.data);
            size_t chars = starts.size() - 1;
            size_t first = offset - 1;
            if (first >= chars) {
                *amtp = 0;
                return record(err, 1403);
            }
            size_t last = std::min(chars, want ? first + want : chars);
            bool utf16 = csid == OCI_UTF16ID || csid == QZ_CSID_AL16UTF16;
            for (size_t i = first; i < last; ++i) {
                size_t a = starts[i], b = starts[i + 1];
                size_t before = out.size();
                if (utf16)
                    appendUtf16(l.data.data() + a, b - a, csid == QZ_CSID_AL16UTF16, out);
                else
                    out.append(l.data, a, b - a);
                if (!cbfp && out.size() > bufl) {
                    out.resize(before);
                    break;
                }
                ++amountOut;
            }
            // A varying-width client character set counts the amount read in bytes.
            if (!utf16)
                amountOut = static_cast<ub4>(out.size());
            else
                amountOut = static_cast<ub4>(out.size() / 2);
        }
        if (cbfp) {
            size_t pos = 0;
            do {
                size_t n = std::min<size_t>(bufl, out.size() - pos);
                std::memcpy(bufp, out.data() + pos, n);
                pos += n;
                ub1 piece = pos >= out.size() ? OCI_LAST_PIECE : (pos == n ? OCI_FIRST_PIECE : OCI_NEXT_PIECE);
                if (cbfp(ctxp, bufp, static_cast<ub4>(n), piece) != OCI_CONTINUE)
                    break;
            } while (pos < out.size());
        } else {
            std::memcpy(bufp, out.data(), out.size());
        }
        *amtp = amountOut;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobLocatorIsInit(OCIEnv*, OCIError* errhp, const OCILobLocator* locp, boolean* is_initialized)
{
    return entry("OCILobLocatorIsInit", errhp, true, [&](ErrorH*) -> sword {
        auto* l = as<LobH>(locp, OCI_DTYPE_LOB);
        if (!l)
            l = as<LobH>(locp, OCI_DTYPE_FILE);
        if (!l || !is_initialized)
            return OCI_INVALID_HANDLE;
        *is_initialized = l->init ? TRUE : FALSE;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobIsTemporary(OCIEnv*, OCIError* errhp, OCILobLocator* locp, boolean* is_temporary)
{
    return entry("OCILobIsTemporary", errhp, true, [&](ErrorH*) -> sword {
        auto* l = as<LobH>(locp, OCI_DTYPE_LOB);
        if (!l || !is_temporary)
            return OCI_INVALID_HANDLE;
        *is_temporary = FALSE;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobFreeTemporary(OCISvcCtx*, OCIError* errhp, OCILobLocator* locp)
{
    return entry("OCILobFreeTemporary", errhp, true, [&](ErrorH*) -> sword {
        if (!as<LobH>(locp, OCI_DTYPE_LOB))
            return OCI_INVALID_HANDLE;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobCharSetId(OCIEnv*, OCIError* errhp, const OCILobLocator* locp, ub2* csid)
{
    return entry("OCILobCharSetId", errhp, true, [&](ErrorH*) -> sword {
        LobH& l = locator(locp);
        if (!csid)
            return OCI_INVALID_HANDLE;
        *csid = l.lobType != SQLT_CLOB ? 0 : l.csform == SQLCS_NCHAR ? QZ_CSID_AL16UTF16 : QZ_CSID_AL32UTF8;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobCharSetForm(OCIEnv*, OCIError* errhp, const OCILobLocator* locp, ub1* csfrm)
{
    return entry("OCILobCharSetForm", errhp, true, [&](ErrorH*) -> sword {
        LobH& l = locator(locp);
        if (!csfrm)
            return OCI_INVALID_HANDLE;
        *csfrm = l.lobType != SQLT_CLOB ? 0 : l.csform;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobAssign(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* src_locp, OCILobLocator** dst_locpp)
{
    return entry("OCILobAssign", errhp, true, [&](ErrorH*) -> sword {
        auto* src = as<LobH>(src_locp, OCI_DTYPE_LOB);
        if (!src || !dst_locpp)
            return OCI_INVALID_HANDLE;
        auto* dst = as<LobH>(*dst_locpp, OCI_DTYPE_LOB);
        if (!dst) {
            EnvH* env = as<EnvH>(envhp, OCI_HTYPE_ENV);
            if (!env)
                return OCI_INVALID_HANDLE;
            dst = new LobH;
            dst->type = OCI_DTYPE_LOB;
            dst->env = env;
            registerHandle(dst, env);
            *dst_locpp = reinterpret_cast<OCILobLocator*>(dst);
        }
        dst->lobType = src->lobType;
        dst->init = src->init;
        dst->data = src->data;
        dst->csform = src->csform;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobIsEqual(OCIEnv*, const OCILobLocator* x, const OCILobLocator* y, boolean* is_equal)
{
    try {
        auto* a = as<LobH>(x, OCI_DTYPE_LOB);
        auto* b = as<LobH>(y, OCI_DTYPE_LOB);
        if (!a || !b || !is_equal)
            return OCI_INVALID_HANDLE;
        *is_equal = a == b ? TRUE : FALSE;
        return OCI_SUCCESS;
    } catch (...) {
        return OCI_ERROR;
    }
}
