// LOB locators. A locator fetched from a column holds the value as fetched:
// reads, lengths and character sets work on it, while a write answers
// ORA-22920 (the engine keeps no link from it to its row). A locator that
// RETURNING filled from the one row an INSERT or UPDATE wrote knows that row:
// each write changes the column of the row in the session's transaction (the
// row is the session's own or locked by it already). Temporary LOBs live in
// their locator for the session that made them: they are read, written,
// trimmed, erased and appended to here, and a statement that binds one stores
// its value. BFILE locators name a directory object and a file; the engine has
// no directory objects, so opening one answers ORA-22285 as for a directory
// that does not exist.
#include "Handles.h"
#include "Utf16.h"

#include "Connection.h"
#include "SqlGate.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace {

LobH* anyLocator(const void* p)
{
    auto* l = as<LobH>(p, OCI_DTYPE_LOB);
    return l ? l : as<LobH>(p, OCI_DTYPE_FILE);
}

// A temporary LOB ends with its session.
void checkAlive(const LobH& l)
{
    if (!l.temporary)
        return;
    auto* s = as<SessionH>(l.session, OCI_HTYPE_SESSION);
    if (!s || !s->conn)
        raise(22922);
}

LobH& locator(const OCILobLocator* p)
{
    LobH* l = anyLocator(p);
    if (!l || !l->init)
        raise(22275, "invalid LOB locator specified");
    checkAlive(*l);
    return *l;
}

// A locator whose value may change: a temporary LOB, or one that knows its row; a BFILE is
// read-only.
LobH& writable(const OCILobLocator* p)
{
    LobH& l = locator(p);
    if (l.lobType == SQLT_BFILE)
        raise(24801);
    if (!l.temporary && l.rowTable.empty())
        raise(22920);
    return l;
}

// After a write through a locator that knows its row: the row's column takes the value.
void storeInRow(const LobH& l)
{
    if (l.temporary)
        return;
    auto* s = as<SessionH>(l.session, OCI_HTYPE_SESSION);
    if (!s || !s->conn)
        raise(22922);
    qzdb::Connection& conn = *s->conn;
    std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
    qzdb::Connection::CallScope scope(conn);
    const qzdb::Translation tr = qzdb::translateStatement(
        "update " + l.rowTable + " set " + l.rowColumn + " = :v where rowid = :r", std::string(), &conn);
    if (tr.errorCode)
        raise(tr.errorCode, tr.errorText.empty() ? qzdb::oraMessage(tr.errorCode) : tr.errorText);
    conn.changing([&] {
        qzdb::SqliteStatement st = qzdb::SqliteStatement::prepare(conn.db(), tr.sql);
        if (!st)
            raise(22275, "invalid LOB locator specified");
        for (size_t k = 0; k < tr.bindNames.size(); ++k) {
            const int at = static_cast<int>(k + 1);
            if (tr.bindNames[k] == "R")
                st.bind(at, l.rowid);
            else if (l.lobType == SQLT_CLOB)
                sqlite3_bind_text(st.get(), at, l.data.data(), static_cast<int>(l.data.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_blob(st.get(), at, l.data.data(), static_cast<int>(l.data.size()), SQLITE_TRANSIENT);
        }
        const int rc = st.step();
        if (rc != SQLITE_DONE)
            throw qzdb::OraException(qzdb::mapSqliteError(conn.db(), rc, qzdb::SqlVerb::Update, conn.currentSchema()));
    });
}

// Length of a value in the LOB's units: UTF-16 code units of a CLOB (as a
// server keeps it), bytes otherwise.
size_t unitsOf(const LobH& l) { return l.lobType == SQLT_CLOB ? utf16Of(l.data).size() : l.data.size(); }

// Replaces `count` units from unit `first` (0-based) by `with` (UTF-8 text of
// a CLOB, bytes otherwise); a start past the end fills the gap with blanks
// (CLOB) or zero bytes (BLOB), as the server does.
void replaceUnits(LobH& l, size_t first, size_t count, const std::string& with)
{
    if (l.lobType != SQLT_CLOB) {
        if (first > l.data.size())
            l.data.append(first - l.data.size(), '\0');
        l.data.replace(first, std::min(count, l.data.size() - first), with);
        return;
    }
    std::u16string u = utf16Of(l.data);
    if (first > u.size())
        u.append(first - u.size(), u' ');
    u.replace(first, std::min(count, u.size() - first), utf16Of(with));
    l.data = utf8Of(u);
}

} // namespace

QZ_EXPORT sword OCILobGetLength(OCISvcCtx*, OCIError* errhp, OCILobLocator* locp, ub4* lenp)
{
    return entry("OCILobGetLength", errhp, true, [&](ErrorH*) -> sword {
        LobH& l = locator(locp);
        if (!lenp)
            return OCI_INVALID_HANDLE;
        if (l.lobType == SQLT_BFILE)
            raise(22285);
        *lenp = static_cast<ub4>(unitsOf(l));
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
        if (l.lobType == SQLT_BFILE)
            raise(22289); // no BFILE can be opened (see OCILobFileOpen)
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
            const std::u16string u = utf16Of(l.data);
            const size_t first = offset - 1;
            if (first >= u.size()) {
                *amtp = 0;
                return record(err, 1403);
            }
            const size_t last = std::min(u.size(), want ? first + want : u.size());
            if (isUtf16Id(csid)) {
                size_t n = last - first;
                if (!cbfp)
                    n = std::min<size_t>(n, bufl / 2);
                out = utf16Bytes(std::u16string_view(u).substr(first, n), csid);
                amountOut = static_cast<ub4>(n);
            } else {
                // Whole characters only; a varying-width client character set
                // counts the amount read in bytes.
                for (size_t i = first; i < last;) {
                    const bool pair = u[i] >= 0xD800 && u[i] < 0xDC00 && i + 1 < last && u[i + 1] >= 0xDC00 &&
                                      u[i + 1] < 0xE000;
                    const size_t k = pair ? 2 : 1;
                    std::string c = utf8Of(std::u16string_view(u).substr(i, k));
                    if (!cbfp && out.size() + c.size() > bufl)
                        break;
                    out += c;
                    i += k;
                }
                amountOut = static_cast<ub4>(out.size());
            }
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
        LobH* l = anyLocator(locp);
        if (!l || !is_temporary)
            return OCI_INVALID_HANDLE;
        *is_temporary = l->init && l->temporary ? TRUE : FALSE;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub2, ub1 csfrm,
                                      ub1 lobtype, boolean, OCIDuration)
{
    return entry("OCILobCreateTemporary", errhp, true, [&](ErrorH*) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        auto* l = as<LobH>(locp, OCI_DTYPE_LOB);
        if (!svc || !l)
            return OCI_INVALID_HANDLE;
        connectionOf(svc); // ORA-01012 without a session
        if (lobtype != OCI_TEMP_BLOB && lobtype != OCI_TEMP_CLOB)
            raise(24801);
        // Every duration lasts for the session here: the engine has no calls
        // inside the server that would end sooner.
        l->lobType = lobtype == OCI_TEMP_CLOB ? SQLT_CLOB : SQLT_BLOB;
        l->csform = lobtype == OCI_TEMP_CLOB && csfrm == SQLCS_NCHAR ? SQLCS_NCHAR : SQLCS_IMPLICIT;
        l->data.clear();
        l->init = true;
        l->temporary = true;
        l->session = svc->session;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobFreeTemporary(OCISvcCtx*, OCIError* errhp, OCILobLocator* locp)
{
    return entry("OCILobFreeTemporary", errhp, true, [&](ErrorH*) -> sword {
        auto* l = as<LobH>(locp, OCI_DTYPE_LOB);
        if (!l)
            return OCI_INVALID_HANDLE;
        if (!l->init || !l->temporary)
            raise(22275);
        l->data.clear();
        l->data.shrink_to_fit();
        l->init = false;
        l->temporary = false;
        l->session = nullptr;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobWrite(OCISvcCtx*, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, dvoid* bufp,
                            ub4 buflen, ub1 piece, dvoid*, OCICallbackLobWrite cbfp, ub2 csid, ub1)
{
    return entry("OCILobWrite", errhp, true, [&](ErrorH*) -> sword {
        LobH& l = writable(locp);
        if (!amtp || (!bufp && buflen))
            return OCI_INVALID_HANDLE;
        if (offset == 0)
            raise(24801);
        if (piece != OCI_ONE_PIECE || cbfp)
            raise(3001, "unimplemented feature (LOB write in pieces)");
        auto* p = static_cast<const unsigned char*>(bufp);
        std::string text;
        size_t units = 0;
        const size_t want = *amtp ? *amtp : buflen;
        if (l.lobType != SQLT_CLOB) {
            units = std::min<size_t>(want, buflen);
            text.assign(reinterpret_cast<const char*>(p), units);
        } else if (isUtf16Id(csid)) {
            // The amount counts characters of the buffer (UTF-16 code units).
            units = std::min<size_t>(want, buflen / 2);
            text = utf8Of(utf16FromBytes(p, units, csid));
        } else {
            // A varying-width client character set: the amount is in bytes.
            text.assign(reinterpret_cast<const char*>(p), std::min<size_t>(want, buflen));
            units = utf16Of(text).size();
        }
        replaceUnits(l, offset - 1, units, text);
        storeInRow(l);
        *amtp = static_cast<ub4>(units);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobTrim(OCISvcCtx*, OCIError* errhp, OCILobLocator* locp, ub4 newlen)
{
    return entry("OCILobTrim", errhp, true, [&](ErrorH*) -> sword {
        LobH& l = writable(locp);
        if (newlen > unitsOf(l))
            raise(22926);
        if (l.lobType == SQLT_CLOB)
            l.data = utf8Of(utf16Of(l.data).substr(0, newlen));
        else
            l.data.resize(newlen);
        storeInRow(l);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobErase(OCISvcCtx*, OCIError* errhp, OCILobLocator* locp, ub4* amount, ub4 offset)
{
    return entry("OCILobErase", errhp, true, [&](ErrorH*) -> sword {
        LobH& l = writable(locp);
        if (!amount)
            return OCI_INVALID_HANDLE;
        if (offset == 0)
            raise(24801);
        const size_t length = unitsOf(l);
        const size_t first = offset - 1;
        const size_t n = first >= length ? 0 : std::min<size_t>(*amount, length - first);
        replaceUnits(l, first, n, std::string(n, l.lobType == SQLT_CLOB ? ' ' : '\0'));
        storeInRow(l);
        *amount = static_cast<ub4>(n);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobAppend(OCISvcCtx*, OCIError* errhp, OCILobLocator* dst_locp, OCILobLocator* src_locp)
{
    return entry("OCILobAppend", errhp, true, [&](ErrorH*) -> sword {
        LobH& dst = writable(dst_locp);
        LobH& src = locator(src_locp);
        if (src.lobType != dst.lobType)
            raise(24801);
        dst.data += src.data;
        storeInRow(dst);
        return OCI_SUCCESS;
    });
}

// ---- BFILE ---------------------------------------------------------------

QZ_EXPORT sword OCILobFileSetName(OCIEnv*, OCIError* errhp, OCILobLocator** filepp, const OraText* dir_alias,
                                  ub2 d_length, const OraText* filename, ub2 f_length)
{
    return entry("OCILobFileSetName", errhp, true, [&](ErrorH*) -> sword {
        if (!filepp)
            return OCI_INVALID_HANDLE;
        auto* l = as<LobH>(*filepp, OCI_DTYPE_FILE);
        if (!l || (!dir_alias && d_length) || (!filename && f_length))
            return OCI_INVALID_HANDLE;
        l->lobType = SQLT_BFILE;
        l->directory.assign(reinterpret_cast<const char*>(dir_alias), d_length);
        l->fileName.assign(reinterpret_cast<const char*>(filename), f_length);
        l->data.clear();
        l->init = true;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobFileGetName(OCIEnv*, OCIError* errhp, const OCILobLocator* filep, OraText* dir_alias,
                                  ub2* d_length, OraText* filename, ub2* f_length)
{
    return entry("OCILobFileGetName", errhp, true, [&](ErrorH*) -> sword {
        auto* l = as<LobH>(filep, OCI_DTYPE_FILE);
        if (!l || !dir_alias || !d_length || !filename || !f_length)
            return OCI_INVALID_HANDLE;
        if (!l->init)
            raise(22275);
        if (*d_length < l->directory.size() || *f_length < l->fileName.size())
            raise(24801);
        std::memcpy(dir_alias, l->directory.data(), l->directory.size());
        std::memcpy(filename, l->fileName.data(), l->fileName.size());
        *d_length = static_cast<ub2>(l->directory.size());
        *f_length = static_cast<ub2>(l->fileName.size());
        return OCI_SUCCESS;
    });
}

namespace {

LobH& fileLocator(const OCILobLocator* p)
{
    auto* l = as<LobH>(p, OCI_DTYPE_FILE);
    if (!l || !l->init || l->lobType != SQLT_BFILE)
        raise(22275);
    return *l;
}

} // namespace

// No directory object exists in the engine, so no file can be reached.
QZ_EXPORT sword OCILobFileOpen(OCISvcCtx*, OCIError* errhp, OCILobLocator* filep, ub1 mode)
{
    return entry("OCILobFileOpen", errhp, true, [&](ErrorH*) -> sword {
        fileLocator(filep);
        if (mode != OCI_FILE_READONLY)
            raise(24801);
        raise(22285);
    });
}

QZ_EXPORT sword OCILobFileExists(OCISvcCtx*, OCIError* errhp, OCILobLocator* filep, boolean* flag)
{
    return entry("OCILobFileExists", errhp, true, [&](ErrorH*) -> sword {
        fileLocator(filep);
        if (!flag)
            return OCI_INVALID_HANDLE;
        raise(22285);
    });
}

QZ_EXPORT sword OCILobFileIsOpen(OCISvcCtx*, OCIError* errhp, OCILobLocator* filep, boolean* flag)
{
    return entry("OCILobFileIsOpen", errhp, true, [&](ErrorH*) -> sword {
        fileLocator(filep);
        if (!flag)
            return OCI_INVALID_HANDLE;
        *flag = FALSE;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobFileClose(OCISvcCtx*, OCIError* errhp, OCILobLocator* filep)
{
    return entry("OCILobFileClose", errhp, true, [&](ErrorH*) -> sword {
        fileLocator(filep);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILobFileCloseAll(OCISvcCtx*, OCIError* errhp)
{
    return entry("OCILobFileCloseAll", errhp, true, [&](ErrorH*) -> sword { return OCI_SUCCESS; });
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

// A temporary source gives a copy of its own (a new temporary LOB), as on
// the server; a fetched one a second locator of the same value.
QZ_EXPORT sword OCILobAssign(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* src_locp, OCILobLocator** dst_locpp)
{
    return entry("OCILobAssign", errhp, true, [&](ErrorH*) -> sword {
        LobH* src = anyLocator(src_locp);
        if (!src || !dst_locpp)
            return OCI_INVALID_HANDLE;
        LobH* dst = *dst_locpp ? anyLocator(*dst_locpp) : nullptr;
        if (*dst_locpp && !dst)
            return OCI_INVALID_HANDLE;
        if (!dst) {
            EnvH* env = as<EnvH>(envhp, OCI_HTYPE_ENV);
            if (!env)
                return OCI_INVALID_HANDLE;
            dst = make<LobH>(src->type, env, env);
            *dst_locpp = reinterpret_cast<OCILobLocator*>(dst);
        }
        if (dst->type != src->type)
            raise(24801);
        checkAlive(*src);
        dst->lobType = src->lobType;
        dst->init = src->init;
        dst->data = src->data;
        dst->csform = src->csform;
        dst->temporary = src->temporary;
        dst->session = src->session;
        dst->directory = src->directory;
        dst->fileName = src->fileName;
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
