/* Our own prototypes of the Oracle Call Interface entry points, levels 8.0
 * to 11.1, plus the older logon-data-area calls (levels 7.0 to 7.3).
 *
 * The access library never links against these: it loads a client at run
 * time and takes the addresses by name, using these prototypes for the
 * pointer types (decltype). The embedded client defines them.
 * Written from the published interface; plain C declarations.
 */
#ifndef QZ_OCI_OCIFUNCTIONS_H
#define QZ_OCI_OCIFUNCTIONS_H

#include "OciTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ===== level 8.0 ========================================================= */

/* initialisation, handles, descriptors */
sword OCIInitialize(ub4 mode, dvoid *ctxp, OCIMallocFunc malocfp, OCIReallocFunc ralocfp,
                    OCIFreeFunc mfreefp);
/* The type code must agree with the kind of pointer behind hndlpp; the cast to dvoid ** hides a
   mismatch from the compiler. The parent is normally the environment. */
sword OCIHandleAlloc(const dvoid *parenth, dvoid **hndlpp, ub4 type, size_t xtramem_sz,
                     dvoid **usrmempp);
/* Freeing an environment also frees the handles made under it, so children must not be used or
   freed afterwards. */
sword OCIHandleFree(dvoid *hndlp, ub4 type);
/* LOB locators, date-times and similar descriptors come from this allocator and go back through
   OCIDescriptorFree, not OCIHandleFree. */
sword OCIDescriptorAlloc(const dvoid *parenth, dvoid **descpp, ub4 type, size_t xtramem_sz,
                         dvoid **usrmempp);
sword OCIDescriptorFree(dvoid *descp, ub4 type);
/* Second half of the 8.0 start: OCIInitialize has to run first. OCIEnvCreate of level 8.1 does
   both steps in one call. */
sword OCIEnvInit(OCIEnv **envp, ub4 mode, size_t xtramem_sz, dvoid **usrmempp);

/* connecting */
sword OCIServerAttach(OCIServer *srvhp, OCIError *errhp, const OraText *dblink, sb4 dblink_len,
                      ub4 mode);
/* Undo a connection in reverse: end the session, then detach the server, then free the handles. */
sword OCIServerDetach(OCIServer *srvhp, OCIError *errhp, ub4 mode);
/* Before this call the server handle must be attached and set in the service context, and for a
   password logon the name and password set as attributes of the session handle. */
sword OCISessionBegin(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp, ub4 credt, ub4 mode);
sword OCISessionEnd(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp, ub4 mode);
/* The short way to connect: it allocates the service context itself, hence the double pointer. A
   context made here is ended with OCILogoff, not with OCISessionEnd and OCIServerDetach. */
sword OCILogon(OCIEnv *envhp, OCIError *errhp, OCISvcCtx **svchp, const OraText *username,
               ub4 uname_len, const OraText *password, ub4 passwd_len, const OraText *dbname,
               ub4 dbname_len);
sword OCILogoff(OCISvcCtx *svchp, OCIError *errhp);
sword OCIPasswordChange(OCISvcCtx *svchp, OCIError *errhp, const OraText *user_name,
                        ub4 usernm_len, const OraText *opasswd, ub4 opasswd_len,
                        const OraText *npasswd, ub4 npasswd_len, ub4 mode);

/* statements, binds, defines */
sword OCIStmtPrepare(OCIStmt *stmtp, OCIError *errhp, const OraText *stmt, ub4 stmt_len,
                     ub4 language, ub4 mode);
/* Positions count from 1. The library keeps the addresses of the value, indicator and length
   buffers and uses them at execution, so they must stay in place until then; a local buffer that
   has gone out of scope corrupts the call. */
sword OCIBindByPos(OCIStmt *stmtp, OCIBind **bindp, OCIError *errhp, ub4 position,
                   dvoid *valuep, sb4 value_sz, ub2 dty, dvoid *indp, ub2 *alenp, ub2 *rcodep,
                   ub4 maxarr_len, ub4 *curelep, ub4 mode);
/* One call by name covers every occurrence of the placeholder in the statement. */
sword OCIBindByName(OCIStmt *stmtp, OCIBind **bindp, OCIError *errhp, const OraText *placeholder,
                    sb4 placeh_len, dvoid *valuep, sb4 value_sz, ub2 dty, dvoid *indp,
                    ub2 *alenp, ub2 *rcodep, ub4 maxarr_len, ub4 *curelep, ub4 mode);
/* A second step on a bind that already exists, which is why it takes the handle itself and not its
   address. */
sword OCIBindObject(OCIBind *bindp, OCIError *errhp, const OCIType *type, dvoid **pgvpp,
                    ub4 *pvszsp, dvoid **indpp, ub4 *indszp);
/* For values supplied by callbacks during execution; the bind must have been made in the mode for
   data at execution. */
sword OCIBindDynamic(OCIBind *bindp, OCIError *errhp, dvoid *ictxp, OCICallbackInBind icbfp,
                     dvoid *octxp, OCICallbackOutBind ocbfp);
/* The skips are byte distances from one element to the next. For an array of 24-byte structs
   holding value, indicator, length and return code, all four are 24. */
sword OCIBindArrayOfStruct(OCIBind *bindp, OCIError *errhp, ub4 pvskip, ub4 indskip,
                           ub4 alskip, ub4 rcskip);
/* When an execute or fetch answers that it needs data, this tells which bind or define, which row
   and which piece is wanted. OCIStmtSetPieceInfo then supplies the buffer and the same execute or
   fetch is repeated. */
sword OCIStmtGetPieceInfo(OCIStmt *stmtp, OCIError *errhp, dvoid **hndlpp, ub4 *typep,
                          ub1 *in_outp, ub4 *iterp, ub4 *idxp, ub1 *piecep);
/* alenp is read and written by the repeated execute or fetch, so it has to outlive this call, as
   do the buffer and the indicator. */
sword OCIStmtSetPieceInfo(dvoid *hndlp, ub4 type, OCIError *errhp, const dvoid *bufp,
                          ub4 *alenp, ub1 piece, const dvoid *indp, ub2 *rcodep);
/* For statements other than queries the run count is iters minus rowoff: 10 and 3 run array
   elements 3 to 9, seven times. For a query iters is the number of rows fetched at once, and 0
   executes without fetching. */
sword OCIStmtExecute(OCISvcCtx *svchp, OCIStmt *stmtp, OCIError *errhp, ub4 iters, ub4 rowoff,
                     const OCISnapshot *snap_in, OCISnapshot *snap_out, ub4 mode);
/* Positions count from 1, and the buffers must stay in place for every fetch that fills them.
   Without an indicator, fetching a null reports an error instead of marking the row. */
sword OCIDefineByPos(OCIStmt *stmtp, OCIDefine **defnp, OCIError *errhp, ub4 position,
                     dvoid *valuep, sb4 value_sz, ub2 dty, dvoid *indp, ub2 *rlenp,
                     ub2 *rcodep, ub4 mode);
sword OCIDefineObject(OCIDefine *defnp, OCIError *errhp, const OCIType *type, dvoid **pgvpp,
                      ub4 *pvszsp, dvoid **indpp, ub4 *indszp);
sword OCIDefineDynamic(OCIDefine *defnp, OCIError *errhp, dvoid *octxp,
                       OCICallbackDefine ocbfp);
/* The same byte distances as for array binds, applied to the output buffers. */
sword OCIDefineArrayOfStruct(OCIDefine *defnp, OCIError *errhp, ub4 pvskip, ub4 indskip,
                             ub4 rlskip, ub4 rcskip);
/* The end of data can arrive together with rows: asking for 100 with 40 left fills 40 and reports
   no data. Take the row count from the statement before stopping, or the last batch is lost. */
sword OCIStmtFetch(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation, ub4 mode);
/* A negative count in found means the arrays were too small for all the names; its absolute value
   is the total. */
sword OCIStmtGetBindInfo(OCIStmt *stmtp, OCIError *errhp, ub4 size, ub4 startloc, sb4 *found,
                         OraText *bvnp[], ub1 bvnl[], OraText *invp[], ub1 inpl[], ub1 dupl[],
                         OCIBind **hndl);

/* describe and parameters */
sword OCIDescribeAny(OCISvcCtx *svchp, OCIError *errhp, dvoid *objptr, ub4 objnm_len,
                     ub1 objptr_typ, ub1 info_level, ub1 objtyp, OCIDescribe *dschp);
/* Select-list columns count from 1. The descriptor returned belongs to the caller, who frees it
   with OCIDescriptorFree. */
sword OCIParamGet(const dvoid *hndlp, ub4 htype, OCIError *errhp, dvoid **parmdpp, ub4 pos);
sword OCIParamSet(dvoid *hdlp, ub4 htyp, OCIError *errhp, const dvoid *dscp, ub4 dtyp,
                  ub4 pos);

/* transactions */
sword OCITransStart(OCISvcCtx *svchp, OCIError *errhp, uword timeout, ub4 flags);
/* Leaves a global transaction open without a session, so that a later OCITransStart can resume it. */
sword OCITransDetach(OCISvcCtx *svchp, OCIError *errhp, ub4 flags);
/* After OCITransPrepare the flags must ask for the two-phase form of the commit. */
sword OCITransCommit(OCISvcCtx *svchp, OCIError *errhp, ub4 flags);
sword OCITransRollback(OCISvcCtx *svchp, OCIError *errhp, ub4 flags);
/* The result can also say that the transaction was read-only; it then needs no commit. */
sword OCITransPrepare(OCISvcCtx *svchp, OCIError *errhp, ub4 flags);
sword OCITransForget(OCISvcCtx *svchp, OCIError *errhp, ub4 flags);

/* errors */
sword OCIErrorGet(dvoid *hndlp, ub4 recordno, OraText *sqlstate, sb4 *errcodep, OraText *bufp,
                  ub4 bufsiz, ub4 type);

/* LOBs */
sword OCILobAppend(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *dst_locp,
                   OCILobLocator *src_locp);
/* Copies the locator, not the data, so for a stored LOB both locators refer to the same value. The
   destination must already be allocated. */
sword OCILobAssign(OCIEnv *envhp, OCIError *errhp, const OCILobLocator *src_locp,
                   OCILobLocator **dst_locpp);
sword OCILobCharSetForm(OCIEnv *envhp, OCIError *errhp, const OCILobLocator *locp, ub1 *csfrm);
sword OCILobCharSetId(OCIEnv *envhp, OCIError *errhp, const OCILobLocator *locp, ub2 *csid);
/* Offsets count from 1. Amounts and offsets are characters for character LOBs and bytes for binary
   ones. */
sword OCILobCopy(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *dst_locp,
                 OCILobLocator *src_locp, ub4 amount, ub4 dst_offset, ub4 src_offset);
sword OCILobDisableBuffering(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp);
/* With buffering on, writes stay in the client until OCILobFlushBuffer; flush before committing,
   or they do not reach the server. */
sword OCILobEnableBuffering(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp);
/* Erasing overwrites with zero bytes or spaces and keeps the length; only OCILobTrim shortens.
   amount returns what was really erased. */
sword OCILobErase(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 *amount,
                  ub4 offset);
sword OCILobFileClose(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *filep);
sword OCILobFileCloseAll(OCISvcCtx *svchp, OCIError *errhp);
sword OCILobFileExists(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *filep, boolean *flag);
/* Both lengths go in as buffer capacities and come back as the lengths of the names. */
sword OCILobFileGetName(OCIEnv *envhp, OCIError *errhp, const OCILobLocator *filep,
                        OraText *dir_alias, ub2 *d_length, OraText *filename, ub2 *f_length);
sword OCILobFileIsOpen(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *filep, boolean *flag);
sword OCILobFileOpen(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *filep, ub1 mode);
/* Only records directory and file name in the locator; a missing file shows up later, when it is
   opened or tested. */
sword OCILobFileSetName(OCIEnv *envhp, OCIError *errhp, OCILobLocator **filepp,
                        const OraText *dir_alias, ub2 d_length, const OraText *filename,
                        ub2 f_length);
sword OCILobFlushBuffer(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 flag);
sword OCILobGetLength(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 *lenp);
sword OCILobIsEqual(OCIEnv *envhp, const OCILobLocator *x, const OCILobLocator *y,
                    boolean *is_equal);
/* The source file must be open before the load. */
sword OCILobLoadFromFile(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *dst_locp,
                         OCILobLocator *src_filep, ub4 amount, ub4 dst_offset, ub4 src_offset);
sword OCILobLocatorIsInit(OCIEnv *envhp, OCIError *errhp, const OCILobLocator *locp,
                          boolean *is_initialized);
/* amtp carries the amount wanted in and the amount read out, while bufl is always bytes. 4000
   characters of up to three bytes each need a 12000-byte buffer. Without a callback, a read larger
   than the buffer asks to be called again for the next piece. */
sword OCILobRead(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 *amtp, ub4 offset,
                 dvoid *bufp, ub4 bufl, dvoid *ctxp, OCICallbackLobRead cbfp, ub2 csid,
                 ub1 csfrm);
sword OCILobTrim(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 newlen);
/* piece tells whether the buffer is the whole value or its first, a middle or the last part; a
   piecewise write stays unfinished until the last part is sent. */
sword OCILobWrite(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 *amtp,
                  ub4 offset, dvoid *bufp, ub4 buflen, ub1 piece, dvoid *ctxp,
                  OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm);

/* miscellaneous */
sword OCIBreak(dvoid *hndlp, OCIError *errhp);
sword OCIServerVersion(dvoid *hndlp, OCIError *errhp, OraText *bufp, ub4 bufsz, ub1 hndltype);
/* attributep is untyped and must point at a variable of exactly the attribute's width: a two-byte
   attribute read into a ub4 leaves the other half unset. Text attributes come back as a pointer
   plus a length in sizep, not as a terminated string. */
sword OCIAttrGet(const dvoid *trgthndlp, ub4 trghndltyp, dvoid *attributep, ub4 *sizep,
                 ub4 attrtype, OCIError *errhp);
sword OCIAttrSet(dvoid *trgthndlp, ub4 trghndltyp, dvoid *attributep, ub4 size, ub4 attrtype,
                 OCIError *errhp);
/* While converted, the connection may be used only through the older calls; OCILdaToSvcCtx hands
   it back. */
sword OCISvcCtxToLda(OCISvcCtx *svchp, OCIError *errhp, Lda_Def *ldap);
sword OCILdaToSvcCtx(OCISvcCtx **svchpp, OCIError *errhp, Lda_Def *ldap);
sword OCIResultSetToStmt(OCIResult *rsetdp, OCIError *errhp);

/* object cache */
sword OCIObjectUnpin(OCIEnv *env, OCIError *err, dvoid *object);
sword OCIObjectLock(OCIEnv *env, OCIError *err, dvoid *object);
/* Marks the cached copy as changed; nothing reaches the server until the object or the cache is
   flushed. */
sword OCIObjectMarkUpdate(OCIEnv *env, OCIError *err, dvoid *object);
sword OCIObjectUnmark(OCIEnv *env, OCIError *err, dvoid *object);
sword OCIObjectMarkDelete(OCIEnv *env, OCIError *err, dvoid *instance);
sword OCIObjectFlush(OCIEnv *env, OCIError *err, dvoid *object);
/* Value and null structure travel as a pair, since the null state of the attributes lives outside
   the object. */
sword OCIObjectCopy(OCIEnv *env, OCIError *err, const OCISvcCtx *svc, dvoid *source,
                    dvoid *null_source, dvoid *target, dvoid *null_target, OCIType *tdo,
                    OCIDuration duration, ub1 option);
sword OCIObjectGetTypeRef(OCIEnv *env, OCIError *err, dvoid *instance, OCIRef *type_ref);
sword OCIObjectGetObjectRef(OCIEnv *env, OCIError *err, dvoid *object, OCIRef *object_ref);
/* The structure returned belongs to the object and must not be freed on its own. */
sword OCIObjectGetInd(OCIEnv *env, OCIError *err, dvoid *instance, dvoid **null_struct);
sword OCIObjectExists(OCIEnv *env, OCIError *err, dvoid *ins, boolean *exist);
sword OCIObjectIsLocked(OCIEnv *env, OCIError *err, dvoid *ins, boolean *lock);
sword OCIObjectIsDirty(OCIEnv *env, OCIError *err, dvoid *ins, boolean *dirty);
sword OCIObjectRefresh(OCIEnv *env, OCIError *err, dvoid *object);
sword OCIObjectPinTable(OCIEnv *env, OCIError *err, const OCISvcCtx *svc,
                        const OraText *schema_name, ub4 s_n_length, const OraText *object_name,
                        ub4 o_n_length, const OCIRef *scope_obj_ref, OCIDuration pin_duration,
                        dvoid **object);
/* The table and value arguments decide the kind: a table makes a persistent object, no table a
   transient one or a plain value. */
sword OCIObjectNew(OCIEnv *env, OCIError *err, const OCISvcCtx *svc, OCITypeCode typecode,
                   OCIType *tdo, dvoid *table, OCIDuration duration, boolean value,
                   dvoid **instance);
/* Pins are counted, so each successful pin needs its own OCIObjectUnpin before the cache may drop
   the object. */
sword OCIObjectPin(OCIEnv *env, OCIError *err, OCIRef *object_ref, OCIComplexObject *corhdl,
                   OCIPinOpt pin_option, OCIDuration pin_duration, OCILockOpt lock_option,
                   dvoid **object);
sword OCIObjectFree(OCIEnv *env, OCIError *err, dvoid *instance, ub2 flags);
sword OCITypeByName(OCIEnv *env, OCIError *err, const OCISvcCtx *svc, const OraText *schema_name,
                    ub4 s_length, const OraText *type_name, ub4 t_length,
                    const OraText *version_name, ub4 v_length, OCIDuration pin_duration,
                    OCITypeGetOpt get_option, OCIType **tdo);
/* names and lengths are parallel arrays of name_count entries that spell a path into nested
   attributes. attr_value points into the instance, not at a copy. */
sword OCIObjectGetAttr(OCIEnv *env, OCIError *err, dvoid *instance, dvoid *null_struct,
                       OCIType *tdo, const OraText **names, const ub4 *lengths,
                       const ub4 name_count, const ub4 *indexes, const ub4 index_count,
                       OCIInd *attr_null_status, dvoid **attr_null_struct, dvoid **attr_value,
                       OCIType **attr_tdo);
sword OCIObjectSetAttr(OCIEnv *env, OCIError *err, dvoid *instance, dvoid *null_struct,
                       OCIType *tdo, const OraText **names, const ub4 *lengths,
                       const ub4 name_count, const ub4 *indexes, const ub4 index_count,
                       const OCIInd null_status, const dvoid *attr_null_struct,
                       const dvoid *attr_value);

/* strings, numbers, raws, references, collections */
OraText *OCIStringPtr(OCIEnv *env, const OCIString *vs);
/* The size is in bytes and leaves out the terminating null. */
ub4 OCIStringSize(OCIEnv *env, const OCIString *vs);
/* lhs is a double pointer because the string may be allocated or moved to fit the new text; a
   pointer kept from OCIStringPtr is stale afterwards. */
sword OCIStringAssignText(OCIEnv *env, OCIError *err, const OraText *rhs, ub4 rhs_len,
                          OCIString **lhs);
/* inum_length is the byte size of the integer behind the untyped pointer and the flag gives its
   signedness; both must match the variable. */
sword OCINumberFromInt(OCIError *err, const dvoid *inum, uword inum_length, uword inum_s_flag,
                       OCINumber *number);
sword OCINumberToInt(OCIError *err, const OCINumber *number, uword rsl_length, uword rsl_flag,
                     dvoid *rsl);
sword OCINumberFromReal(OCIError *err, const dvoid *rnum, uword rnum_length, OCINumber *number);
sword OCINumberToReal(OCIError *err, const OCINumber *number, uword rsl_length, dvoid *rsl);
/* buf_size goes in as the capacity of buf and comes back as the length written. */
sword OCINumberToText(OCIError *err, const OCINumber *number, const OraText *fmt,
                      ub4 fmt_length, const OraText *nls_params, ub4 nls_p_length,
                      ub4 *buf_size, OraText *buf);
sword OCINumberFromText(OCIError *err, const OraText *str, ub4 str_length, const OraText *fmt,
                        ub4 fmt_length, const OraText *nls_params, ub4 nls_p_length,
                        OCINumber *number);
ub1 *OCIRawPtr(OCIEnv *env, const OCIRaw *raw);
ub4 OCIRawSize(OCIEnv *env, const OCIRaw *raw);
sword OCIRawAssignBytes(OCIEnv *env, OCIError *err, const ub1 *rhs, ub4 rhs_len, OCIRaw **lhs);
sword OCIRefAssign(OCIEnv *env, OCIError *err, const OCIRef *source, OCIRef **target);
void OCIRefClear(OCIEnv *env, OCIRef *ref);
boolean OCIRefIsNull(OCIEnv *env, const OCIRef *ref);
sword OCIRefFromHex(OCIEnv *env, OCIError *err, const OCISvcCtx *svc, const OraText *hex,
                    ub4 length, OCIRef **ref);
ub4 OCIRefHexSize(OCIEnv *env, const OCIRef *ref);
/* hex_length is capacity in and length out; OCIRefHexSize gives the room needed beforehand. */
sword OCIRefToHex(OCIEnv *env, OCIError *err, const OCIRef *ref, OraText *hex, ub4 *hex_length);
/* Elements deleted from a nested table still count: deleting one of five leaves the size at 5. */
sword OCICollSize(OCIEnv *env, OCIError *err, const OCIColl *coll, sb4 *size);
sword OCICollTrim(OCIEnv *env, OCIError *err, sb4 trim_num, OCIColl *coll);
/* Returns 0 for a collection without an upper bound, so 0 must not be read as "full". */
sb4 OCICollMax(OCIEnv *env, const OCIColl *coll);
/* Indexes count from 0, unlike in PL/SQL. exists is false for a deleted element, and elem points
   into the collection rather than at a copy. */
sword OCICollGetElem(OCIEnv *env, OCIError *err, const OCIColl *coll, sb4 index,
                     boolean *exists, dvoid **elem, dvoid **elemind);
sword OCICollAssignElem(OCIEnv *env, OCIError *err, sb4 index, const dvoid *elem,
                        const dvoid *elemind, OCIColl *coll);
sword OCICollAppend(OCIEnv *env, OCIError *err, const dvoid *elem, const dvoid *elemind,
                    OCIColl *coll);
/* Leaves a gap: the elements after it keep their indexes. */
sword OCITableDelete(OCIEnv *env, OCIError *err, sb4 index, OCITable *tbl);
sword OCICacheFlush(OCIEnv *env, OCIError *err, const OCISvcCtx *svc, dvoid *context,
                    OCIRef *(*get)(dvoid *context, ub1 *last), OCIRef **ref);

/* Two names that the access library looks up after the level 8.0 list; no
 * published prototype; nothing calls them. */
sword ociepgoe(void);
sword ociepmsg(void);

/* ===== level 8.1 ========================================================= */

sword OCIEnvCreate(OCIEnv **envp, ub4 mode, dvoid *ctxp, OCIMallocFunc malocfp,
                   OCIReallocFunc ralocfp, OCIFreeFunc mfreefp, size_t xtramem_sz,
                   dvoid **usrmempp);
/* Ends a direct load without keeping the data not yet saved, whereas OCIDirPathFinish commits it. */
sword OCIDirPathAbort(OCIDirPathCtx *dpctx, OCIError *errhp);
sword OCIDirPathFinish(OCIDirPathCtx *dpctx, OCIError *errhp);
/* The table and column attributes must be set on the context before this, and the column array and
   stream are allocated after it. */
sword OCIDirPathPrepare(OCIDirPathCtx *dpctx, OCISvcCtx *svchp, OCIError *errhp);
sword OCIDirPathColArrayEntrySet(OCIDirPathColArray *dpca, OCIError *errhp, ub4 rownum,
                                 ub2 colIdx, ub1 *cvalp, ub4 clen, ub1 cflg);
/* The stream can fill before all rows are converted; load it, reset it and go on from the first
   row not yet converted by moving rowoff. */
sword OCIDirPathColArrayToStream(OCIDirPathColArray *dpca, const OCIDirPathCtx *dpctx,
                                 OCIDirPathStream *dpstr, OCIError *errhp, ub4 rowcnt,
                                 ub4 rowoff);
sword OCIDirPathLoadStream(OCIDirPathCtx *dpctx, OCIDirPathStream *dpstr, OCIError *errhp);
sword OCIDirPathStreamReset(OCIDirPathStream *dpstr, OCIError *errhp);
/* The locator must already be allocated; the call gives it an empty temporary LOB that lives until
   it is freed or its duration ends. */
sword OCILobCreateTemporary(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub2 csid,
                            ub1 csfrm, ub1 lobtype, boolean cache, OCIDuration duration);
/* Frees the temporary data only; the locator remains and still needs OCIDescriptorFree. */
sword OCILobFreeTemporary(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp);
sword OCILobIsTemporary(OCIEnv *envp, OCIError *errhp, OCILobLocator *locp,
                        boolean *is_temporary);
/* fmt_length is one byte wide, so a format longer than 255 bytes cannot be passed, while
   lang_length is a size_t. */
sword OCIDateTimeToText(dvoid *hndl, OCIError *err, const OCIDateTime *date, const OraText *fmt,
                        ub1 fmt_length, ub1 fsprec, const OraText *lang_name, size_t lang_length,
                        ub4 *buf_size, OraText *buf);
sword OCIDateTimeFromText(dvoid *hndl, OCIError *err, const OraText *date_str,
                          size_t dstr_length, const OraText *fmt, ub1 fmt_length,
                          const OraText *lang_name, size_t lang_length, OCIDateTime *datetime);
sword OCIDateTimeGetDate(dvoid *hndl, OCIError *err, const OCIDateTime *date, sb2 *yr,
                         ub1 *mnth, ub1 *dy);
/* fsec counts billionths of a second: half a second is 500000000. */
sword OCIDateTimeGetTime(dvoid *hndl, OCIError *err, OCIDateTime *datetime, ub1 *hr, ub1 *mm,
                         ub1 *ss, ub4 *fsec);
sword OCIDateTimeConstruct(dvoid *hndl, OCIError *err, OCIDateTime *datetime, sb2 yr, ub1 mnth,
                           ub1 dy, ub1 hr, ub1 mm, ub1 ss, ub4 fsec, OraText *timezone,
                           size_t timezone_length);
sword OCIDateTimeAssign(dvoid *hndl, OCIError *err, const OCIDateTime *from, OCIDateTime *to);
/* Both parts carry the sign: three and a half hours behind UTC is -3 and -30. */
sword OCIDateTimeGetTimeZoneOffset(dvoid *hndl, OCIError *err, const OCIDateTime *datetime,
                                   sb1 *hr, sb1 *mm);

/* ===== level 9.0 ========================================================= */

sword OCIStmtFetch2(OCIStmt *stmtp, OCIError *errhp, ub4 nrows, ub2 orientation,
                    sb4 fetchOffset, ub4 mode);

/* ===== level 9.2 ========================================================= */

sword OCISessionPoolCreate(OCIEnv *envhp, OCIError *errhp, OCISPool *spoolhp,
                           OraText **poolName, ub4 *poolNameLen, const OraText *connStr,
                           ub4 connStrLen, ub4 sessMin, ub4 sessMax, ub4 sessIncr,
                           OraText *userid, ub4 useridLen, OraText *password, ub4 passwordLen,
                           ub4 mode);
sword OCISessionPoolDestroy(OCISPool *spoolhp, OCIError *errhp, ub4 mode);
/* Returns a ready service context, allocated by the library; give it back with OCISessionRelease
   rather than logging it off. found tells whether the session carries the requested tag. */
sword OCISessionGet(OCIEnv *envhp, OCIError *errhp, OCISvcCtx **svchp, OCIAuthInfo *authhp,
                    OraText *poolName, ub4 poolName_len, const OraText *tagInfo,
                    ub4 tagInfo_len, OraText **retTagInfo, ub4 *retTagInfo_len,
                    boolean *found, ub4 mode);
sword OCISessionRelease(OCISvcCtx *svchp, OCIError *errhp, OraText *tag, ub4 tag_len, ub4 mode);
/* The statement handle may come from the statement cache, hence the double pointer. Return it with
   OCIStmtRelease, not OCIHandleFree. */
sword OCIStmtPrepare2(OCISvcCtx *svchp, OCIStmt **stmtp, OCIError *errhp, const OraText *stmt,
                      ub4 stmt_len, const OraText *key, ub4 key_len, ub4 language, ub4 mode);
sword OCIStmtRelease(OCIStmt *stmtp, OCIError *errhp, const OraText *key, ub4 key_len,
                     ub4 mode);

/* ===== levels 10.1, 10.2, 11.1 (looked up only as level tests) ========== */

typedef struct ocixmldbparam {
  int name_ocixmldbparam;
  void *value_ocixmldbparam;
} ocixmldbparam;
/* Left incomplete: the context is handled by pointer only. */
typedef struct xmlctx xmlctx;
xmlctx *OCIXmlDbInitXmlCtx(OCIEnv *envhp, OCISvcCtx *svchp, OCIError *errhp,
                           ocixmldbparam *params, int num_params);
sword OCIDBStartup(OCISvcCtx *svchp, OCIError *errhp, OCIAdmin *admhp, ub4 mode, ub4 flags);
/* Allocates array_size descriptors in one call, so descpp must have room for that many pointers. */
sword OCIArrayDescriptorAlloc(const dvoid *parenth, dvoid **descpp, const ub4 type,
                              ub4 array_size, const size_t xtramem_sz, dvoid **usrmempp);

/* ===== the older interface, levels 7.0 to 7.3 ============================ */

sword orlon(Lda_Def *lda, ub1 *hda, OraText *uid, sword uidl, OraText *pswd, sword pswdl,
            sword audit);
/* Takes the same logon area that orlon or olog filled; its cursors are unusable afterwards. */
sword ologof(Lda_Def *lda);
sword oerhms(Lda_Def *lda, sb2 rcode, OraText *buf, sword bufsiz);
sword oopen(Cda_Def *cursor, Lda_Def *lda, OraText *dbn, sword dbnl, sword arsize, OraText *uid,
            sword uidl);
/* With a nonzero defflg the parse is put off, so a syntax error appears only at the later describe
   or execute. */
sword oparse(Cda_Def *cursor, OraText *sqlstm, sb4 sqllen, sword defflg, ub4 lngflg);
sword odefin(Cda_Def *cursor, sword pos, ub1 *buf, sword bufl, sword ftype, sword scale,
             sb2 *indp, OraText *fmt, sword fmtl, sword fmtt, ub2 *rlen, ub2 *rcode);
/* Executes and fetches in one call; with exact set, a row count different from nrows is an error. */
sword oexfet(Cda_Def *cursor, ub4 nrows, sword cancel, sword exact);
sword ofen(Cda_Def *cursor, sword nrows);
/* Reads part of a long column of the current row; offset counts from 0, so 64 KB chunks start at
   0, 65536 and 131072. */
sword oflng(Cda_Def *cursor, sword pos, ub1 *buf, sb4 bufl, sword dtype, ub4 *retl,
            sb4 offset);
sword oclose(Cda_Def *cursor);
/* Describes one column at a time: raise pos from 1 until the call reports that there is no such
   column. cbufl is capacity in and name length out, so reset it before each call. */
sword odescr(Cda_Def *cursor, sword pos, sb4 *dbsize, sb2 *dbtype, sb1 *cbuf, sb4 *cbufl,
             sb4 *dsize, sb2 *prec, sb2 *scale, sb2 *nullok);
sword oexec(Cda_Def *cursor);
/* Like OCIStmtExecute, iters is the end of the array range and rowoff its start. */
sword oexn(Cda_Def *cursor, sword iters, sword rowoff);
sword ocom(Lda_Def *lda);
sword orol(Lda_Def *lda);
sword ocon(Lda_Def *lda);
/* Turns off the commit after each statement that ocon turns on. */
sword ocof(Lda_Def *lda);
/* Meant to interrupt a call in progress on the same logon area, so it comes from another thread or
   a signal handler. */
sword obreak(Lda_Def *lda);
sword obndra(Cda_Def *cursor, OraText *sqlvar, sword sqlvl, ub1 *progv, sword progvl,
             sword ftype, sword scale, sb2 *indp, ub2 *alen, ub2 *arcode, ub4 maxsiz,
             ub4 *cursiz, OraText *fmt, sword fmtl, sword fmtt);
/* Takes the logon area although the parameter is named cursor. The outputs are parallel arrays
   with one entry per argument; arrsiz is their capacity on entry and the number of entries on
   return. */
sword odessp(Lda_Def *cursor, OraText *objnam, size_t onlen, ub1 *rsv1, size_t rsv1ln,
             ub1 *rsv2, size_t rsv2ln, ub2 *ovrld, ub2 *pos, ub2 *level, OraText **argnam,
             ub2 *arnlen, ub2 *dtype, ub1 *defsup, ub1 *mode, ub4 *dtsiz, sb2 *prec,
             sb2 *scale, ub1 *radix, ub4 *spare, ub4 *arrsiz);
/* The host data area in hda must stay in place and untouched as long as the connection lives. */
sword olog(Lda_Def *lda, ub1 *hda, OraText *uid, sword uidl, OraText *pswd, sword pswdl,
           OraText *conn, sword connl, ub4 mode);
/* Sets the threading mode and has to come before the other calls of the older interface. */
sword opinit(ub4 mode);

/* ===== the transaction-server support library (a library of its own) ===== */

/* A service context and its environment from the transaction server's pool; flags 1 (no
 * implicit enlistment) and 2 (a server of its own). 0 on success, else the library's error
 * number. */
ub4 OraMTSSvcGet(OraText *lpUname, OraText *lpPsswd, OraText *lpDbnam, OCISvcCtx **pOCIsvc,
                 OCIEnv **pOCIenv, ub4 dwFlags);
/* Gives back a context obtained from OraMTSSvcGet; such a context belongs to the pool and is not
   ended with OCILogoff. */
ub4 OraMTSSvcRel(OCISvcCtx *OCIsvc);

#ifdef __cplusplus
}
#endif

#endif /* QZ_OCI_OCIFUNCTIONS_H */
