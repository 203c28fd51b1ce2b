// Session pools: each OCISessionGet logs a session on with the pool's
// connect data (or the authentication handle's user for a pool that is not
// homogeneous); OCISessionRelease logs it off. The engine keeps no idle sessions:
// a logon is cheap.
#include "Handles.h"

#include "Catalog.h"

#include <algorithm>
#include <atomic>

using namespace qzc;
using qzdb::raise;

namespace {

// A null pointer gives an empty string whatever the length says; otherwise exactly `len` bytes are
// taken, so the caller's text needs no terminator.
std::string textArg(const OraText* p, ub4 len) { return p ? std::string(reinterpret_cast<const char*>(p), len) : std::string(); }

// The created pools, in order of creation. The vector is allocated once and never deleted, so no
// destructor takes it away at process exit while a late call may still use it.
std::vector<SPoolH*>& pools()
{
    static auto* v = new std::vector<SPoolH*>();
    return *v;
}

SPoolH* poolByName(const std::string& name)
{
    // `lookup` must come first: the list holds plain pointers, and `created` and `name` are read
    // only from an entry it still recognises as a pool handle.
    for (SPoolH* p : pools())
        if (lookup(p, OCI_HTYPE_SPOOL) && p->created && p->name == name)
            return p;
    return nullptr;
}

} // namespace

QZ_EXPORT sword OCISessionPoolCreate(OCIEnv* envhp, OCIError* errhp, OCISPool* spoolhp, OraText** poolName,
                                     ub4* poolNameLen, const OraText* connStr, ub4 connStrLen, ub4 sessMin,
                                     ub4 sessMax, ub4 sessIncr, OraText* userid, ub4 useridLen, OraText* password,
                                     ub4 passwordLen, ub4 mode)
{
    return entry("OCISessionPoolCreate", errhp, true, [&](ErrorH*) -> sword {
        auto* env = as<EnvH>(envhp, OCI_HTYPE_ENV);
        auto* pool = as<SPoolH>(spoolhp, OCI_HTYPE_SPOOL);
        if (!env || !pool || !poolName || !poolNameLen)
            return OCI_INVALID_HANDLE;
        // Refused before any field changes, since the caller may still hold the pointer to this
        // pool's name.
        if (pool->created)
            raise(24411, "Session pool already exists.");
        static std::atomic<int> serial{0};
        // `created` is set and the pool listed only after the database resolves. If that raises,
        // the handle stays uncreated and the call can be repeated on it.
        pool->database = textArg(connStr, connStrLen);
        qzdb::resolveDatabase(pool->database); // ORA-12154 now rather than at the first get
        pool->username = textArg(userid, useridLen);
        pool->password = textArg(password, passwordLen);
        pool->mode = mode;
        pool->min = sessMin;
        pool->max = sessMax;
        pool->incr = sessIncr;
        // The first pool is QZDB_POOL_1, and a number is not used again after a destroy. The
        // caller receives a pointer into this string, not a copy, with its length (11 here), so
        // the name must stay unchanged while the pool is in use.
        pool->name = "QZDB_POOL_" + std::to_string(++serial);
        pool->created = true;
        pools().push_back(pool);
        *poolName = reinterpret_cast<OraText*>(pool->name.data());
        *poolNameLen = static_cast<ub4>(pool->name.size());
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCISessionPoolDestroy(OCISPool* spoolhp, OCIError* errhp, ub4)
{
    return entry("OCISessionPoolDestroy", errhp, true, [&](ErrorH*) -> sword {
        auto* pool = as<SPoolH>(spoolhp, OCI_HTYPE_SPOOL);
        if (!pool)
            return OCI_INVALID_HANDLE;
        if (!pool->created)
            raise(24412, "Cannot reinitialize non-existent pool");
        // Only the name stops being found: sessions already handed out are not logged off here,
        // and the handle may be created again under a new name.
        pool->created = false;
        auto& v = pools();
        v.erase(std::remove(v.begin(), v.end(), pool), v.end());
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCISessionGet(OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp, OCIAuthInfo* authhp,
                              OraText* poolName, ub4 poolName_len, const OraText*, ub4, OraText** retTagInfo,
                              ub4* retTagInfo_len, boolean* found, ub4 mode)
{
    return entry("OCISessionGet", errhp, true, [&](ErrorH* err) -> sword {
        auto* env = as<EnvH>(envhp, OCI_HTYPE_ENV);
        if (!env || !svchp)
            return OCI_INVALID_HANDLE;
        // No authentication handle is allowed, but one given with the wrong type is refused.
        auto* auth = authhp ? as<SessionH>(authhp, OCI_HTYPE_AUTHINFO) : nullptr;
        if (authhp && !auth)
            return OCI_INVALID_HANDLE;
        std::string database, user, password;
        SPoolH* pool = nullptr;
        if (mode & OCI_SESSGET_SPOOL) {
            pool = poolByName(textArg(poolName, poolName_len));
            if (!pool)
                raise(24418, "Cannot open further sessions.");
            database = pool->database;
            user = pool->username;
            password = pool->password;
            // User and password are replaced together, so a name never meets the other source's
            // password. A handle with an empty username leaves both as the pool has them.
            if (!(pool->mode & OCI_SPC_HOMOGENEOUS) && auth && !auth->username.empty()) {
                user = auth->username;
                password = auth->password;
            }
        } else {
            // Without a pool the name is the database itself.
            database = textArg(poolName, poolName_len);
            if (auth) {
                user = auth->username;
                password = auth->password;
            }
        }
        // Placed after both branches, so it overrides the name from the pool and from the handle
        // alike.
        if (mode & OCI_SESSGET_CREDEXT)
            user.clear();
        int w = 0;
        SvcH* svc = makeLogon(env, database, user, password, w);
        svc->pool = pool;
        // Counted only once the logon has succeeded; one that throws leaves both counts as they
        // were.
        if (pool) {
            ++pool->open;
            ++pool->busy;
        }
        if (found)
            *found = FALSE;
        if (retTagInfo)
            *retTagInfo = nullptr;
        if (retTagInfo_len)
            *retTagInfo_len = 0;
        *svchp = reinterpret_cast<OCISvcCtx*>(svc);
        // A logon with a warning still hands over its service context, set just above; the warning
        // is recorded on the error handle.
        return w ? record(err, qzdb::OraError{w, qzdb::oraMessage(w), -1, true}) : OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCISessionRelease(OCISvcCtx* svchp, OCIError* errhp, OraText*, ub4, ub4)
{
    return entry("OCISessionRelease", errhp, true, [&](ErrorH*) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        if (!svc || !svc->ownsLogon)
            return OCI_INVALID_HANDLE;
        // The pool handle may have gone since the session was obtained, so it is looked up before
        // its counts are touched.
        if (SPoolH* pool = svc->pool; pool && lookup(pool, OCI_HTYPE_SPOOL)) {
            if (pool->open) --pool->open;
            if (pool->busy) --pool->busy;
        }
        // Comes last, as `svc->pool` has to be read before the logon ends.
        endLogon(svc);
        return OCI_SUCCESS;
    });
}
