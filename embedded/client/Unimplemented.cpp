// Entry points of the published interface that the embedded client does not
// implement yet. Each answers with ORA-03001 on the error handle when it is
// given one, so that a client sees the name of the missing feature.
// (Generated once from OciNames.def and OciFunctions.h; edited by hand since.)
#include "Handles.h"

using namespace qzc;

QZ_EXPORT sword OCIBindDynamic([[maybe_unused]] OCIBind *bindp, OCIError *errhp, [[maybe_unused]] dvoid *ictxp, [[maybe_unused]] OCICallbackInBind icbfp, [[maybe_unused]] dvoid *octxp, [[maybe_unused]] OCICallbackOutBind ocbfp)
{
    return entry("OCIBindDynamic", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIBindDynamic"); });
}

QZ_EXPORT sword OCIStmtGetPieceInfo([[maybe_unused]] OCIStmt *stmtp, OCIError *errhp, [[maybe_unused]] dvoid **hndlpp, [[maybe_unused]] ub4 *typep, [[maybe_unused]] ub1 *in_outp, [[maybe_unused]] ub4 *iterp, [[maybe_unused]] ub4 *idxp, [[maybe_unused]] ub1 *piecep)
{
    return entry("OCIStmtGetPieceInfo", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIStmtGetPieceInfo"); });
}

QZ_EXPORT sword OCIStmtSetPieceInfo([[maybe_unused]] dvoid *hndlp, [[maybe_unused]] ub4 type, OCIError *errhp, [[maybe_unused]] const dvoid *bufp, [[maybe_unused]] ub4 *alenp, [[maybe_unused]] ub1 piece, [[maybe_unused]] const dvoid *indp, [[maybe_unused]] ub2 *rcodep)
{
    return entry("OCIStmtSetPieceInfo", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIStmtSetPieceInfo"); });
}

QZ_EXPORT sword OCIStmtGetBindInfo([[maybe_unused]] OCIStmt *stmtp, OCIError *errhp, [[maybe_unused]] ub4 size, [[maybe_unused]] ub4 startloc, [[maybe_unused]] sb4 *found, [[maybe_unused]] OraText *bvnp[], [[maybe_unused]] ub1 bvnl[], [[maybe_unused]] OraText *invp[], [[maybe_unused]] ub1 inpl[], [[maybe_unused]] ub1 dupl[], [[maybe_unused]] OCIBind **hndl)
{
    return entry("OCIStmtGetBindInfo", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIStmtGetBindInfo"); });
}

QZ_EXPORT sword OCIParamSet([[maybe_unused]] dvoid *hdlp, [[maybe_unused]] ub4 htyp, OCIError *errhp, [[maybe_unused]] const dvoid *dscp, [[maybe_unused]] ub4 dtyp, [[maybe_unused]] ub4 pos)
{
    return entry("OCIParamSet", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIParamSet"); });
}

QZ_EXPORT sword OCITransStart([[maybe_unused]] OCISvcCtx *svchp, OCIError *errhp, [[maybe_unused]] uword timeout, [[maybe_unused]] ub4 flags)
{
    return entry("OCITransStart", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCITransStart"); });
}

QZ_EXPORT sword OCITransDetach([[maybe_unused]] OCISvcCtx *svchp, OCIError *errhp, [[maybe_unused]] ub4 flags)
{
    return entry("OCITransDetach", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCITransDetach"); });
}

QZ_EXPORT sword OCITransPrepare([[maybe_unused]] OCISvcCtx *svchp, OCIError *errhp, [[maybe_unused]] ub4 flags)
{
    return entry("OCITransPrepare", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCITransPrepare"); });
}

QZ_EXPORT sword OCITransForget([[maybe_unused]] OCISvcCtx *svchp, OCIError *errhp, [[maybe_unused]] ub4 flags)
{
    return entry("OCITransForget", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCITransForget"); });
}

QZ_EXPORT sword OCILobCopy([[maybe_unused]] OCISvcCtx *svchp, OCIError *errhp, [[maybe_unused]] OCILobLocator *dst_locp, [[maybe_unused]] OCILobLocator *src_locp, [[maybe_unused]] ub4 amount, [[maybe_unused]] ub4 dst_offset, [[maybe_unused]] ub4 src_offset)
{
    return entry("OCILobCopy", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCILobCopy"); });
}

QZ_EXPORT sword OCILobDisableBuffering([[maybe_unused]] OCISvcCtx *svchp, OCIError *errhp, [[maybe_unused]] OCILobLocator *locp)
{
    return entry("OCILobDisableBuffering", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCILobDisableBuffering"); });
}

QZ_EXPORT sword OCILobEnableBuffering([[maybe_unused]] OCISvcCtx *svchp, OCIError *errhp, [[maybe_unused]] OCILobLocator *locp)
{
    return entry("OCILobEnableBuffering", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCILobEnableBuffering"); });
}

QZ_EXPORT sword OCILobFlushBuffer([[maybe_unused]] OCISvcCtx *svchp, OCIError *errhp, [[maybe_unused]] OCILobLocator *locp, [[maybe_unused]] ub4 flag)
{
    return entry("OCILobFlushBuffer", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCILobFlushBuffer"); });
}

QZ_EXPORT sword OCILobLoadFromFile([[maybe_unused]] OCISvcCtx *svchp, OCIError *errhp, [[maybe_unused]] OCILobLocator *dst_locp, [[maybe_unused]] OCILobLocator *src_filep, [[maybe_unused]] ub4 amount, [[maybe_unused]] ub4 dst_offset, [[maybe_unused]] ub4 src_offset)
{
    return entry("OCILobLoadFromFile", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCILobLoadFromFile"); });
}

QZ_EXPORT sword OCIResultSetToStmt([[maybe_unused]] OCIResult *rsetdp, OCIError *errhp)
{
    return entry("OCIResultSetToStmt", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIResultSetToStmt"); });
}

QZ_EXPORT sword OCIObjectLock([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] dvoid *object)
{
    return entry("OCIObjectLock", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIObjectLock"); });
}

QZ_EXPORT sword OCIObjectUnmark([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] dvoid *object)
{
    return entry("OCIObjectUnmark", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIObjectUnmark"); });
}

QZ_EXPORT sword OCIObjectMarkDelete([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] dvoid *instance)
{
    return entry("OCIObjectMarkDelete", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIObjectMarkDelete"); });
}

QZ_EXPORT sword OCIObjectCopy([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] const OCISvcCtx *svc, [[maybe_unused]] dvoid *source, [[maybe_unused]] dvoid *null_source, [[maybe_unused]] dvoid *target, [[maybe_unused]] dvoid *null_target, [[maybe_unused]] OCIType *tdo, [[maybe_unused]] OCIDuration duration, [[maybe_unused]] ub1 option)
{
    return entry("OCIObjectCopy", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIObjectCopy"); });
}

QZ_EXPORT sword OCIObjectGetTypeRef([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] dvoid *instance, [[maybe_unused]] OCIRef *type_ref)
{
    return entry("OCIObjectGetTypeRef", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIObjectGetTypeRef"); });
}

QZ_EXPORT sword OCIObjectGetObjectRef([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] dvoid *object, [[maybe_unused]] OCIRef *object_ref)
{
    return entry("OCIObjectGetObjectRef", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIObjectGetObjectRef"); });
}

QZ_EXPORT sword OCIObjectExists([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] dvoid *ins, [[maybe_unused]] boolean *exist)
{
    return entry("OCIObjectExists", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIObjectExists"); });
}

QZ_EXPORT sword OCIObjectIsLocked([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] dvoid *ins, [[maybe_unused]] boolean *lock)
{
    return entry("OCIObjectIsLocked", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIObjectIsLocked"); });
}

QZ_EXPORT sword OCIObjectIsDirty([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] dvoid *ins, [[maybe_unused]] boolean *dirty)
{
    return entry("OCIObjectIsDirty", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIObjectIsDirty"); });
}

QZ_EXPORT sword OCIObjectRefresh([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] dvoid *object)
{
    return entry("OCIObjectRefresh", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIObjectRefresh"); });
}

QZ_EXPORT sword OCIRawAssignBytes([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] const ub1 *rhs, [[maybe_unused]] ub4 rhs_len, [[maybe_unused]] OCIRaw **lhs)
{
    return entry("OCIRawAssignBytes", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIRawAssignBytes"); });
}

QZ_EXPORT sword OCICollSize([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] const OCIColl *coll, [[maybe_unused]] sb4 *size)
{
    return entry("OCICollSize", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCICollSize"); });
}

QZ_EXPORT sword OCICollTrim([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] sb4 trim_num, [[maybe_unused]] OCIColl *coll)
{
    return entry("OCICollTrim", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCICollTrim"); });
}

QZ_EXPORT sb4 OCICollMax([[maybe_unused]] OCIEnv *env, [[maybe_unused]] const OCIColl *coll)
{
    return 0;
}

QZ_EXPORT sword OCICollGetElem([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] const OCIColl *coll, [[maybe_unused]] sb4 index, [[maybe_unused]] boolean *exists, [[maybe_unused]] dvoid **elem, [[maybe_unused]] dvoid **elemind)
{
    return entry("OCICollGetElem", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCICollGetElem"); });
}

QZ_EXPORT sword OCICollAssignElem([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] sb4 index, [[maybe_unused]] const dvoid *elem, [[maybe_unused]] const dvoid *elemind, [[maybe_unused]] OCIColl *coll)
{
    return entry("OCICollAssignElem", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCICollAssignElem"); });
}

QZ_EXPORT sword OCICollAppend([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] const dvoid *elem, [[maybe_unused]] const dvoid *elemind, [[maybe_unused]] OCIColl *coll)
{
    return entry("OCICollAppend", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCICollAppend"); });
}

QZ_EXPORT sword OCITableDelete([[maybe_unused]] OCIEnv *env, OCIError *err, [[maybe_unused]] sb4 index, [[maybe_unused]] OCITable *tbl)
{
    return entry("OCITableDelete", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCITableDelete"); });
}

QZ_EXPORT sword ociepgoe(void)
{
    return OCI_ERROR;
}

QZ_EXPORT sword ociepmsg(void)
{
    return OCI_ERROR;
}

QZ_EXPORT sword OCIDirPathAbort([[maybe_unused]] OCIDirPathCtx *dpctx, OCIError *errhp)
{
    return entry("OCIDirPathAbort", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIDirPathAbort"); });
}

QZ_EXPORT sword OCIDirPathFinish([[maybe_unused]] OCIDirPathCtx *dpctx, OCIError *errhp)
{
    return entry("OCIDirPathFinish", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIDirPathFinish"); });
}

QZ_EXPORT sword OCIDirPathPrepare([[maybe_unused]] OCIDirPathCtx *dpctx, [[maybe_unused]] OCISvcCtx *svchp, OCIError *errhp)
{
    return entry("OCIDirPathPrepare", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIDirPathPrepare"); });
}

QZ_EXPORT sword OCIDirPathColArrayEntrySet([[maybe_unused]] OCIDirPathColArray *dpca, OCIError *errhp, [[maybe_unused]] ub4 rownum, [[maybe_unused]] ub2 colIdx, [[maybe_unused]] ub1 *cvalp, [[maybe_unused]] ub4 clen, [[maybe_unused]] ub1 cflg)
{
    return entry("OCIDirPathColArrayEntrySet", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIDirPathColArrayEntrySet"); });
}

QZ_EXPORT sword OCIDirPathColArrayToStream([[maybe_unused]] OCIDirPathColArray *dpca, [[maybe_unused]] const OCIDirPathCtx *dpctx, [[maybe_unused]] OCIDirPathStream *dpstr, OCIError *errhp, [[maybe_unused]] ub4 rowcnt, [[maybe_unused]] ub4 rowoff)
{
    return entry("OCIDirPathColArrayToStream", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIDirPathColArrayToStream"); });
}

QZ_EXPORT sword OCIDirPathLoadStream([[maybe_unused]] OCIDirPathCtx *dpctx, [[maybe_unused]] OCIDirPathStream *dpstr, OCIError *errhp)
{
    return entry("OCIDirPathLoadStream", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIDirPathLoadStream"); });
}

QZ_EXPORT sword OCIDirPathStreamReset([[maybe_unused]] OCIDirPathStream *dpstr, OCIError *errhp)
{
    return entry("OCIDirPathStreamReset", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIDirPathStreamReset"); });
}

QZ_EXPORT sword OCIDateTimeFromText([[maybe_unused]] dvoid *hndl, OCIError *err, [[maybe_unused]] const OraText *date_str, [[maybe_unused]] size_t dstr_length, [[maybe_unused]] const OraText *fmt, [[maybe_unused]] ub1 fmt_length, [[maybe_unused]] const OraText *lang_name, [[maybe_unused]] size_t lang_length, [[maybe_unused]] OCIDateTime *datetime)
{
    return entry("OCIDateTimeFromText", err, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIDateTimeFromText"); });
}

QZ_EXPORT xmlctx * OCIXmlDbInitXmlCtx([[maybe_unused]] OCIEnv *envhp, [[maybe_unused]] OCISvcCtx *svchp, [[maybe_unused]] OCIError *errhp, [[maybe_unused]] ocixmldbparam *params, [[maybe_unused]] int num_params)
{
    return 0;
}

QZ_EXPORT sword OCIDBStartup([[maybe_unused]] OCISvcCtx *svchp, OCIError *errhp, [[maybe_unused]] OCIAdmin *admhp, [[maybe_unused]] ub4 mode, [[maybe_unused]] ub4 flags)
{
    return entry("OCIDBStartup", errhp, false, [&](ErrorH* err) -> sword { return unimplemented(err, "OCIDBStartup"); });
}


