// Environment, handle and descriptor allocation, and the error records.
#include "Handles.h"
#include "Objects.h"
#include "Statement.h"

#include "Diagnostics.h"

#include <cstring>

using namespace qzc;

namespace {

// Handles and descriptors are made in the environment, which frees them with itself.
Handle* newHandle(ub4 type, EnvH* env)
{
    switch (type) {
    case OCI_HTYPE_ERROR: return make<ErrorH>(type, env, env);
    case OCI_HTYPE_SVCCTX: return make<SvcH>(type, env, env);
    case OCI_HTYPE_STMT: return make<StmtH>(type, env, env);
    case OCI_HTYPE_SERVER: return make<ServerH>(type, env, env);
    case OCI_HTYPE_SESSION: return make<SessionH>(type, env, env);
    case OCI_HTYPE_DESCRIBE: return make<DescribeH>(type, env, env);
    case OCI_HTYPE_TRANS:
    case OCI_HTYPE_COMPLEXOBJECT:
    case OCI_HTYPE_SECURITY:
    case OCI_HTYPE_SUBSCRIPTION:
    case OCI_HTYPE_SPOOL: return make<SPoolH>(type, env, env);
    case OCI_HTYPE_CPOOL:
    case OCI_HTYPE_ADMIN:
        return make<DescH>(type, env, env);
    default: return nullptr;
    }
}

Handle* newDescriptor(ub4 type, EnvH* env)
{
    switch (type) {
    case OCI_DTYPE_TIMESTAMP:
    case OCI_DTYPE_TIMESTAMP_TZ:
    case OCI_DTYPE_TIMESTAMP_LTZ:
    case OCI_DTYPE_DATE:
    case OCI_DTYPE_TIME:
    case OCI_DTYPE_TIME_TZ:
        return make<DateTimeH>(type, env, env);
    case OCI_DTYPE_LOB:
    case OCI_DTYPE_FILE: {
        auto* l = make<LobH>(type, env, env);
        l->lobType = type == OCI_DTYPE_FILE ? SQLT_BFILE : SQLT_CLOB;
        return l;
    }
    case OCI_DTYPE_ROWID: return make<RowidH>(type, env, env);
    case OCI_DTYPE_SNAP:
    case OCI_DTYPE_RSET:
    case OCI_DTYPE_INTERVAL_YM:
    case OCI_DTYPE_INTERVAL_DS:
    case OCI_DTYPE_COMPLEXOBJECTCOMP:
    case OCI_DTYPE_PARAM:
        return make<DescH>(type, env, env);
    default: return nullptr;
    }
}

void giveUserMem(Handle* h, size_t xtramem, dvoid** usrmempp)
{
    if (xtramem && usrmempp) {
        h->userMem.assign(xtramem, 0);
        *usrmempp = h->userMem.data();
    }
}

sword createEnv(OCIEnv** envp, ub4 mode, size_t xtramem, dvoid** usrmempp)
{
    if (!envp)
        return OCI_INVALID_HANDLE;
    auto* env = make<EnvH>(OCI_HTYPE_ENV, nullptr, nullptr);
    env->mode = mode;
    env->env = env;
    giveUserMem(env, xtramem, usrmempp);
    *envp = reinterpret_cast<OCIEnv*>(env);
    return OCI_SUCCESS;
}

// The calls that have no error handle report on the environment; each one
// starts it afresh, so an earlier failure is never taken for this one's.
sword envFault(EnvH* env, const char* call)
{
    env->has = false;
    const int ora = qzdb::faultFor(call);
    if (!ora)
        return OCI_SUCCESS;
    env->err = OraError{ora, qzdb::oraMessage(ora), -1, false};
    env->has = true;
    return OCI_ERROR;
}

// An environment that failed to come up is still handed back, with the
// reason on it, for the caller to read and free.
sword createEnvOrFault(const char* call, OCIEnv** envp, ub4 mode, size_t xtramem, dvoid** usrmempp)
{
    const sword status = createEnv(envp, mode, xtramem, usrmempp);
    if (status != OCI_SUCCESS)
        return status;
    return envFault(reinterpret_cast<EnvH*>(*envp), call);
}

// Handles and descriptors both come from an environment and are freed with it.
sword allocate(const char* call, Handle* (*newIn)(ub4, EnvH*), const dvoid* parenth, dvoid** out, ub4 type,
               size_t xtramem, dvoid** usrmempp)
{
    try {
        EnvH* env = as<EnvH>(parenth, OCI_HTYPE_ENV);
        if (!env || !out)
            return OCI_INVALID_HANDLE;
        if (envFault(env, call) != OCI_SUCCESS)
            return OCI_ERROR;
        Handle* h = newIn(type, env);
        if (!h)
            return OCI_INVALID_HANDLE;
        giveUserMem(h, xtramem, usrmempp);
        *out = h;
        return OCI_SUCCESS;
    } catch (...) {
        return OCI_ERROR;
    }
}

} // namespace

QZ_EXPORT sword OCIInitialize(ub4 mode, dvoid*, OCIMallocFunc, OCIReallocFunc, OCIFreeFunc)
{
    try {
        if (qzdb::faultFor("OCIInitialize"))
            return OCI_ERROR;
        (void)mode;
        return OCI_SUCCESS;
    } catch (...) {
        return OCI_ERROR;
    }
}

QZ_EXPORT sword OCIEnvInit(OCIEnv** envp, ub4 mode, size_t xtramem_sz, dvoid** usrmempp)
{
    try {
        return createEnvOrFault("OCIEnvInit", envp, mode, xtramem_sz, usrmempp);
    } catch (...) {
        return OCI_ERROR;
    }
}

QZ_EXPORT sword OCIEnvCreate(OCIEnv** envp, ub4 mode, dvoid*, OCIMallocFunc, OCIReallocFunc, OCIFreeFunc,
                             size_t xtramem_sz, dvoid** usrmempp)
{
    try {
        return createEnvOrFault("OCIEnvCreate", envp, mode, xtramem_sz, usrmempp);
    } catch (...) {
        return OCI_ERROR;
    }
}

QZ_EXPORT sword OCIHandleAlloc(const dvoid* parenth, dvoid** hndlpp, ub4 type, size_t xtramem_sz, dvoid** usrmempp)
{
    return allocate("OCIHandleAlloc", newHandle, parenth, hndlpp, type, xtramem_sz, usrmempp);
}

QZ_EXPORT sword OCIHandleFree(dvoid* hndlp, ub4 type)
{
    try {
        Handle* h = lookup(hndlp, type);
        if (!h || type == OCI_HTYPE_BIND || type == OCI_HTYPE_DEFINE)
            return OCI_INVALID_HANDLE;
        if (type == OCI_HTYPE_SVCCTX) {
            auto* svc = static_cast<SvcH*>(h);
            if (svc->ownsLogon)
                return OCI_ERROR; // OCILogoff frees it
        }
        destroy(h);
        return OCI_SUCCESS;
    } catch (...) {
        return OCI_ERROR;
    }
}

QZ_EXPORT sword OCIDescriptorAlloc(const dvoid* parenth, dvoid** descpp, ub4 type, size_t xtramem_sz,
                                   dvoid** usrmempp)
{
    return allocate("OCIDescriptorAlloc", newDescriptor, parenth, descpp, type, xtramem_sz, usrmempp);
}

QZ_EXPORT sword OCIDescriptorFree(dvoid* descp, ub4 type)
{
    try {
        Handle* h = lookup(descp, type);
        if (!h || type < OCI_DTYPE_FIRST)
            return OCI_INVALID_HANDLE;
        destroy(h);
        return OCI_SUCCESS;
    } catch (...) {
        return OCI_ERROR;
    }
}

QZ_EXPORT sword OCIArrayDescriptorAlloc(const dvoid* parenth, dvoid** descpp, const ub4 type, ub4 array_size,
                                        const size_t xtramem_sz, dvoid** usrmempp)
{
    try {
        if (!descpp)
            return OCI_INVALID_HANDLE;
        for (ub4 i = 0; i < array_size; ++i) {
            sword rc = OCIDescriptorAlloc(parenth, &descpp[i], type, i == 0 ? xtramem_sz : 0, i == 0 ? usrmempp : nullptr);
            if (rc != OCI_SUCCESS)
                return rc;
        }
        return OCI_SUCCESS;
    } catch (...) {
        return OCI_ERROR;
    }
}

QZ_EXPORT sword OCIErrorGet(dvoid* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp,
                            ub4 bufsiz, ub4 type)
{
    try {
        const OraError* e = nullptr;
        if (type == OCI_HTYPE_ERROR) {
            auto* err = as<ErrorH>(hndlp, OCI_HTYPE_ERROR);
            if (!err)
                return OCI_INVALID_HANDLE;
            if (err->has)
                e = &err->err;
        } else if (type == OCI_HTYPE_ENV) {
            auto* env = as<EnvH>(hndlp, OCI_HTYPE_ENV);
            if (!env)
                return OCI_INVALID_HANDLE;
            if (env->has)
                e = &env->err;
        } else {
            return OCI_INVALID_HANDLE;
        }
        if (sqlstate)
            copyText("", sqlstate, 1);
        if (!e || recordno != 1)
            return OCI_NO_DATA;
        if (errcodep)
            *errcodep = e->code;
        copyText(e->text() + "\n", bufp, bufsiz);
        return OCI_SUCCESS;
    } catch (...) {
        return OCI_ERROR;
    }
}
