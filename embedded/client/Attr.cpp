// OCIAttrGet and OCIAttrSet for every handle kind.
#include "Objects.h"
#include "Statement.h"

#include "Connection.h"

#include <cstring>

using namespace qzc;
using qzdb::raise;

namespace {

template <class T>
T take(const dvoid* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Numeric attributes set by callers as ub4 (or smaller: size says which).
ub4 takeUnsigned(const dvoid* p, ub4 size)
{
    switch (size) {
    case 1: return take<ub1>(p);
    case 2: return take<ub2>(p);
    default: return take<ub4>(p);
    }
}

sword getStmt(StmtH& st, dvoid* a, ub4* sizep, ub4 attr, ErrorH* err)
{
    switch (attr) {
    case OCI_ATTR_ENV: putAttribute<void*>(a, sizep, st.env); break;
    case OCI_ATTR_STMT_TYPE: putAttribute<ub2>(a, sizep, static_cast<ub2>(st.tr.stmtType)); break;
    case OCI_ATTR_SQLFNCODE: putAttribute<ub2>(a, sizep, static_cast<ub2>(st.tr.sqlFunctionCode)); break;
    case OCI_ATTR_ROW_COUNT: putAttribute<ub4>(a, sizep, st.rowCount); break;
    case OCI_ATTR_ROWS_FETCHED: putAttribute<ub4>(a, sizep, st.rowsFetched); break;
    case OCI_ATTR_PARAM_COUNT:
        if (!st.described)
            return record(err, 24338);
        putAttribute<ub4>(a, sizep, static_cast<ub4>(st.cols.size()));
        break;
    case OCI_ATTR_PREFETCH_ROWS: putAttribute<ub4>(a, sizep, st.prefetchRows); break;
    case OCI_ATTR_PREFETCH_MEMORY: putAttribute<ub4>(a, sizep, st.prefetchMemory); break;
    case OCI_ATTR_PARSE_ERROR_OFFSET:
    case OCI_ATTR_LTYPE: // the attribute number of clients before 8.1
        putAttribute<ub2>(a, sizep, st.parseErrorOffset);
        break;
    case OCI_ATTR_STATEMENT:
        putAttribute<const char*>(a, nullptr, st.sql.c_str());
        if (sizep)
            *sizep = static_cast<ub4>(st.sql.size());
        break;
    case OCI_ATTR_CURRENT_POSITION: putAttribute<ub4>(a, sizep, st.rowCount); break;
    case OCI_ATTR_STMT_STATE:
        putAttribute<ub4>(a, sizep, !st.executed ? OCI_STMT_STATE_INITIALIZED
                          : st.done && !st.rowReady ? OCI_STMT_STATE_END_OF_FETCH
                                                    : OCI_STMT_STATE_EXECUTED);
        break;
    case OCI_ATTR_NUM_DML_ERRORS: putAttribute<ub4>(a, sizep, 0); break;
    case OCI_ATTR_ROWID: {
        // The caller passes the ROWID descriptor itself; it is filled in.
        auto* r = as<RowidH>(a, OCI_DTYPE_ROWID);
        if (!r)
            return OCI_INVALID_HANDLE;
        r->text = st.lastRowid;
        break;
    }
    default: return record(err, 24315);
    }
    return OCI_SUCCESS;
}

sword getSvc(SvcH& svc, dvoid* a, ub4* sizep, ub4 attr, ErrorH* err)
{
    switch (attr) {
    case OCI_ATTR_ENV: putAttribute<void*>(a, sizep, svc.env); break;
    case OCI_ATTR_SERVER: putAttribute<void*>(a, sizep, svc.server); break;
    case OCI_ATTR_SESSION: putAttribute<void*>(a, sizep, svc.session); break;
    case OCI_ATTR_STMTCACHESIZE: putAttribute<ub4>(a, sizep, svc.stmtCacheSize); break;
    case OCI_ATTR_IN_V8_MODE: putAttribute<ub1>(a, sizep, 1); break;
    default: return record(err, 24315);
    }
    return OCI_SUCCESS;
}

sword getServer(ServerH& srv, dvoid* a, ub4* sizep, ub4 attr, ErrorH* err)
{
    switch (attr) {
    case OCI_ATTR_ENV: putAttribute<void*>(a, sizep, srv.env); break;
    case OCI_ATTR_SERVER_STATUS: putAttribute<ub4>(a, sizep, srv.attached ? OCI_SERVER_NORMAL : OCI_SERVER_NOT_CONNECTED); break;
    default: return record(err, 24315);
    }
    return OCI_SUCCESS;
}

sword getSession(SessionH& s, dvoid* a, ub4* sizep, ub4 attr, ErrorH* err)
{
    switch (attr) {
    case OCI_ATTR_ENV: putAttribute<void*>(a, sizep, s.env); break;
    case OCI_ATTR_USERNAME:
        putAttribute<const char*>(a, nullptr, s.username.c_str());
        if (sizep)
            *sizep = static_cast<ub4>(s.username.size());
        break;
    default: return record(err, 24315); // never the password
    }
    return OCI_SUCCESS;
}

sword getEnv(EnvH& e, dvoid* a, ub4* sizep, ub4 attr, ErrorH* err)
{
    switch (attr) {
    case OCI_ATTR_ENV_CHARSET_ID: putAttribute<ub2>(a, sizep, QZ_CSID_AL32UTF8); break;
    case OCI_ATTR_ENV_NCHARSET_ID: putAttribute<ub2>(a, sizep, QZ_CSID_AL16UTF16); break;
    case OCI_ATTR_ENV_UTF16: putAttribute<ub1>(a, sizep, 0); break;
    case OCI_ATTR_OBJECT: putAttribute<boolean>(a, sizep, (e.mode & OCI_OBJECT) ? 1 : 0); break;
    default: return record(err, 24315);
    }
    return OCI_SUCCESS;
}

sword getBindDefine(Handle& h, dvoid* a, ub4* sizep, ub4 attr, ErrorH* err)
{
    ub2 csid = h.type == OCI_HTYPE_BIND ? static_cast<BindH&>(h).csid : static_cast<DefineH&>(h).csid;
    ub1 csform = h.type == OCI_HTYPE_BIND ? static_cast<BindH&>(h).csform : static_cast<DefineH&>(h).csform;
    switch (attr) {
    case OCI_ATTR_CHARSET_ID: putAttribute<ub2>(a, sizep, csid ? csid : QZ_CSID_AL32UTF8); break;
    case OCI_ATTR_CHARSET_FORM: putAttribute<ub1>(a, sizep, csform); break;
    case OCI_ATTR_ROWS_RETURNED: putAttribute<ub4>(a, sizep, 0); break;
    default: return record(err, 24315);
    }
    return OCI_SUCCESS;
}

} // namespace

QZ_EXPORT sword OCIRowidToChar(OCIRowid* rowidDesc, OraText* outbfp, ub2* outbflp, OCIError* errhp)
{
    return entry("OCIRowidToChar", errhp, false, [&](ErrorH* err) -> sword {
        auto* r = as<RowidH>(rowidDesc, OCI_DTYPE_ROWID);
        if (!r || !outbfp || !outbflp)
            return OCI_INVALID_HANDLE;
        const size_t room = *outbflp;
        *outbflp = static_cast<ub2>(r->text.size());
        if (r->text.size() > room)
            return record(err, 1406);
        std::memcpy(outbfp, r->text.data(), r->text.size());
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIAttrGet(const dvoid* trgthndlp, ub4 trghndltyp, dvoid* attributep, ub4* sizep, ub4 attrtype,
                           OCIError* errhp)
{
    return entry("OCIAttrGet", errhp, false, [&](ErrorH* err) -> sword {
        Handle* h = lookup(trgthndlp, trghndltyp);
        if (!h || !attributep)
            return OCI_INVALID_HANDLE;
        switch (trghndltyp) {
        case OCI_HTYPE_STMT: return getStmt(static_cast<StmtH&>(*h), attributep, sizep, attrtype, err);
        case OCI_HTYPE_SVCCTX: return getSvc(static_cast<SvcH&>(*h), attributep, sizep, attrtype, err);
        case OCI_HTYPE_SERVER: return getServer(static_cast<ServerH&>(*h), attributep, sizep, attrtype, err);
        case OCI_HTYPE_SESSION: return getSession(static_cast<SessionH&>(*h), attributep, sizep, attrtype, err);
        case OCI_HTYPE_ENV: return getEnv(static_cast<EnvH&>(*h), attributep, sizep, attrtype, err);
        case OCI_HTYPE_BIND:
        case OCI_HTYPE_DEFINE: return getBindDefine(*h, attributep, sizep, attrtype, err);
        case OCI_DTYPE_PARAM: return attrGetParam(static_cast<ParamH&>(*h), attributep, sizep, attrtype, err);
        case OCI_HTYPE_DESCRIBE: return attrGetDescribe(static_cast<DescribeH&>(*h), attributep, sizep, attrtype, err);
        case OCI_HTYPE_SPOOL: {
            auto& p = static_cast<SPoolH&>(*h);
            switch (attrtype) {
            case OCI_ATTR_SPOOL_OPEN_COUNT: putAttribute<ub4>(attributep, sizep, p.open); break;
            case OCI_ATTR_SPOOL_BUSY_COUNT: putAttribute<ub4>(attributep, sizep, p.busy); break;
            case OCI_ATTR_SPOOL_MIN: putAttribute<ub4>(attributep, sizep, p.min); break;
            case OCI_ATTR_SPOOL_MAX: putAttribute<ub4>(attributep, sizep, p.max); break;
            case OCI_ATTR_SPOOL_INCR: putAttribute<ub4>(attributep, sizep, p.incr); break;
            case OCI_ATTR_SPOOL_TIMEOUT: putAttribute<ub4>(attributep, sizep, p.timeout); break;
            case OCI_ATTR_SPOOL_GETMODE: putAttribute<ub1>(attributep, sizep, static_cast<ub1>(p.getMode)); break;
            default: return record(err, 24315);
            }
            return OCI_SUCCESS;
        }
        case OCI_HTYPE_ERROR:
            if (attrtype == OCI_ATTR_DML_ROW_OFFSET) {
                putAttribute<ub4>(attributep, sizep, static_cast<ErrorH*>(h)->dmlRowOffset);
                return OCI_SUCCESS;
            }
            return record(err, 24315);
        default: return unimplemented(err, "attributes of this handle type");
        }
    });
}

QZ_EXPORT sword OCIAttrSet(dvoid* trgthndlp, ub4 trghndltyp, dvoid* attributep, ub4 size, ub4 attrtype,
                           OCIError* errhp)
{
    return entry("OCIAttrSet", errhp, false, [&](ErrorH* err) -> sword {
        Handle* h = lookup(trgthndlp, trghndltyp);
        if (!h)
            return OCI_INVALID_HANDLE;
        switch (trghndltyp) {
        case OCI_HTYPE_SVCCTX: {
            auto& svc = static_cast<SvcH&>(*h);
            if (attrtype == OCI_ATTR_SERVER) {
                auto* srv = as<ServerH>(attributep, OCI_HTYPE_SERVER);
                if (!srv)
                    return record(err, 24328);
                svc.server = srv;
            } else if (attrtype == OCI_ATTR_SESSION) {
                auto* sess = as<SessionH>(attributep, OCI_HTYPE_SESSION);
                if (!sess)
                    return record(err, 24328);
                svc.session = sess;
            } else if (attrtype == OCI_ATTR_STMTCACHESIZE) {
                svc.stmtCacheSize = takeUnsigned(attributep, size ? size : 4);
            }
            // OCI_ATTR_TRANS and the like: accepted, nothing to keep.
            return OCI_SUCCESS;
        }
        case OCI_HTYPE_SESSION: {
            auto& s = static_cast<SessionH&>(*h);
            const char* p = static_cast<const char*>(attributep);
            if (attrtype == OCI_ATTR_USERNAME)
                s.username.assign(p ? p : "", p ? size : 0);
            else if (attrtype == OCI_ATTR_PASSWORD)
                s.password.assign(p ? p : "", p ? size : 0);
            // module, action, client info: accepted.
            return OCI_SUCCESS;
        }
        case OCI_HTYPE_STMT: {
            auto& st = static_cast<StmtH&>(*h);
            if (!attributep)
                return record(err, 24328);
            if (attrtype == OCI_ATTR_PREFETCH_ROWS)
                st.prefetchRows = takeUnsigned(attributep, size ? size : 4);
            else if (attrtype == OCI_ATTR_PREFETCH_MEMORY)
                st.prefetchMemory = takeUnsigned(attributep, size ? size : 4);
            else
                return record(err, 24315);
            return OCI_SUCCESS;
        }
        case OCI_HTYPE_BIND:
        case OCI_HTYPE_DEFINE: {
            if (!attributep)
                return record(err, 24328);
            ub2* csid = trghndltyp == OCI_HTYPE_BIND ? &static_cast<BindH&>(*h).csid : &static_cast<DefineH&>(*h).csid;
            ub1* form = trghndltyp == OCI_HTYPE_BIND ? &static_cast<BindH&>(*h).csform
                                                     : &static_cast<DefineH&>(*h).csform;
            if (attrtype == OCI_ATTR_CHARSET_ID)
                *csid = take<ub2>(attributep);
            else if (attrtype == OCI_ATTR_CHARSET_FORM)
                *form = take<ub1>(attributep);
            else if (attrtype != OCI_ATTR_MAXDATA_SIZE)
                return record(err, 24315);
            return OCI_SUCCESS;
        }
        case OCI_HTYPE_SPOOL: {
            auto& p = static_cast<SPoolH&>(*h);
            if (attributep && attrtype == OCI_ATTR_SPOOL_TIMEOUT)
                p.timeout = takeUnsigned(attributep, size ? size : 4);
            else if (attributep && attrtype == OCI_ATTR_SPOOL_GETMODE)
                p.getMode = take<ub1>(attributep);
            return OCI_SUCCESS; // statement cache size and the like: accepted
        }
        case OCI_HTYPE_SERVER:
        case OCI_HTYPE_ENV:
            return OCI_SUCCESS; // names, modes and callbacks of the real client: accepted
        default: return unimplemented(err, "attributes of this handle type");
        }
    });
}
