/* Our own declarations of the Oracle Call Interface: scalar types, opaque
 * handle types, and the published numeric values of handle and descriptor
 * types, status codes, modes, attributes, data types and the other constants
 * that the access library and the embedded client exchange.
 *
 * Written from the published interface description; only the names and
 * numbers are the interface's, the file is ours. Plain C so that C and C++
 * code can include it. Values that our programs never pass are left out on
 * purpose rather than guessed.
 */
#ifndef QZ_OCI_OCITYPES_H
#define QZ_OCI_OCITYPES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- scalar types ------------------------------------------------------ */

typedef unsigned char ub1;
typedef signed char sb1;
typedef unsigned short ub2;
typedef signed short sb2;
typedef unsigned int ub4;
typedef signed int sb4;
typedef unsigned long long ub8;
typedef signed long long sb8;
typedef int sword;
typedef unsigned int uword;
typedef signed int eword;
typedef unsigned char text;
typedef unsigned char OraText;
typedef void dvoid;
typedef int boolean;
typedef size_t ubig_ora;
typedef ub2 OCITypeCode;
/* the mode of a routine's argument (OCI_ATTR_IOMODE) */
typedef enum OCITypeParamMode {
    OCI_TYPEPARAM_IN = 0,
    OCI_TYPEPARAM_OUT = 1,
    OCI_TYPEPARAM_INOUT = 2
} OCITypeParamMode;
typedef ub2 OCIDuration;
typedef sb2 OCIInd;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* ---- opaque handle and descriptor types -------------------------------- */

typedef struct OCIEnv OCIEnv;
typedef struct OCIError OCIError;
typedef struct OCISvcCtx OCISvcCtx;
typedef struct OCIStmt OCIStmt;
typedef struct OCIBind OCIBind;
typedef struct OCIDefine OCIDefine;
typedef struct OCIDescribe OCIDescribe;
typedef struct OCIServer OCIServer;
typedef struct OCISession OCISession;
typedef struct OCISession OCIAuthInfo; /* the authentication handle shares the session's type number */
typedef struct OCITrans OCITrans;
typedef struct OCIComplexObject OCIComplexObject;
typedef struct OCISecurity OCISecurity;
typedef struct OCISubscription OCISubscription;
typedef struct OCICPool OCICPool;
typedef struct OCISPool OCISPool;
typedef struct OCIAdmin OCIAdmin;
typedef struct OCIEvent OCIEvent;
typedef struct OCIDirPathCtx OCIDirPathCtx;
typedef struct OCIDirPathColArray OCIDirPathColArray;
typedef struct OCIDirPathStream OCIDirPathStream;

typedef struct OCISnapshot OCISnapshot;
typedef struct OCIResult OCIResult;
typedef struct OCILobLocator OCILobLocator;
typedef struct OCILobLocator OCIBlobLocator;
typedef struct OCILobLocator OCIClobLocator;
typedef struct OCILobLocator OCIBFileLocator;
typedef struct OCIParam OCIParam;
typedef struct OCIRowid OCIRowid;
typedef struct OCIComplexObjectComp OCIComplexObjectComp;
typedef struct OCIDateTime OCIDateTime;
typedef struct OCIInterval OCIInterval;

/* object cache and value types */
typedef struct OCIType OCIType;
typedef struct OCIRef OCIRef;
typedef struct OCIString OCIString;
typedef struct OCIRaw OCIRaw;
typedef struct OCIColl OCIColl;
typedef struct OCIColl OCIArray;
typedef struct OCIColl OCITable;
typedef struct OCIIter OCIIter;

/* values with a published layout */
#define OCI_NUMBER_SIZE 22
typedef struct OCINumber {
  ub1 OCINumberPart[OCI_NUMBER_SIZE];
} OCINumber;

typedef struct OCITime {
  ub1 OCITimeHH;
  ub1 OCITimeMI;
  ub1 OCITimeSS;
} OCITime;

typedef struct OCIDate {
  sb2 OCIDateYYYY;
  ub1 OCIDateMM;
  ub1 OCIDateDD;
  OCITime OCIDateTime;
} OCIDate;

/* The logon and cursor data areas of the older interface: 64 bytes, of which
 * callers read the return code, function code, rows processed and parse
 * error offset. */
#define CDA_SIZE 64
struct cda_head {
  sb2 v2_rc;
  ub2 ft;        /* SQL function type */
  ub4 rpc;       /* rows processed */
  ub2 peo;       /* parse error offset */
  ub1 fc;        /* OCI function code */
  ub1 rcs1;
  ub2 rc;        /* V7 return code */
  ub1 wrn;       /* warning flags */
  ub1 rcs2;
  sword rcs3;
  struct {
    struct {
      ub4 rcs4;
      ub2 rcs5;
      ub1 rcs6;
    } rd;
    ub4 rcs7;
    ub2 rcs8;
  } rid;
  sword ose;     /* operating system error */
  ub1 chk;
  dvoid *rcsp;
};
typedef struct cda_def {
  sb2 v2_rc;
  ub2 ft;
  ub4 rpc;
  ub2 peo;
  ub1 fc;
  ub1 rcs1;
  ub2 rc;
  ub1 wrn;
  ub1 rcs2;
  sword rcs3;
  struct {
    struct {
      ub4 rcs4;
      ub2 rcs5;
      ub1 rcs6;
    } rd;
    ub4 rcs7;
    ub2 rcs8;
  } rid;
  sword ose;
  ub1 chk;
  dvoid *rcsp;
  ub1 rcs9[CDA_SIZE - sizeof(struct cda_head)]; /* pads the area to 64 bytes */
} Cda_Def;
typedef Cda_Def Lda_Def;
#define HDA_SIZE 256

/* ---- enumerations used by the object calls ----------------------------- */

typedef enum OCIPinOpt {
  OCI_PIN_DEFAULT = 1,
  OCI_PIN_ANY = 3,
  OCI_PIN_RECENT = 4,
  OCI_PIN_LATEST = 5
} OCIPinOpt;

typedef enum OCILockOpt {
  OCI_LOCK_NONE = 1,
  OCI_LOCK_X = 2,
  OCI_LOCK_X_NOWAIT = 3
} OCILockOpt;

typedef enum OCITypeGetOpt {
  OCI_TYPEGET_HEADER = 0,
  OCI_TYPEGET_ALL = 1
} OCITypeGetOpt;

typedef enum OCIObjectLifetime {
  OCI_OBJECT_PERSISTENT = 1,
  OCI_OBJECT_TRANSIENT = 2,
  OCI_OBJECT_VALUE = 3
} OCIObjectLifetime;

/* ---- return status ----------------------------------------------------- */

#define OCI_SUCCESS 0
#define OCI_SUCCESS_WITH_INFO 1
#define OCI_RESERVED_FOR_INT_USE 200
#define OCI_NO_DATA 100
#define OCI_ERROR (-1)
#define OCI_INVALID_HANDLE (-2)
#define OCI_NEED_DATA 99
#define OCI_STILL_EXECUTING (-3123)
#define OCI_CONTINUE (-24200)
#define OCI_ROWCBK_DONE (-24201)

/* ---- handle types ------------------------------------------------------ */

#define OCI_HTYPE_FIRST 1
#define OCI_HTYPE_ENV 1
#define OCI_HTYPE_ERROR 2
#define OCI_HTYPE_SVCCTX 3
#define OCI_HTYPE_STMT 4
#define OCI_HTYPE_BIND 5
#define OCI_HTYPE_DEFINE 6
#define OCI_HTYPE_DESCRIBE 7
#define OCI_HTYPE_SERVER 8
#define OCI_HTYPE_SESSION 9
#define OCI_HTYPE_AUTHINFO OCI_HTYPE_SESSION
#define OCI_HTYPE_TRANS 10
#define OCI_HTYPE_COMPLEXOBJECT 11
#define OCI_HTYPE_SECURITY 12
#define OCI_HTYPE_SUBSCRIPTION 13
#define OCI_HTYPE_DIRPATH_CTX 14
#define OCI_HTYPE_DIRPATH_COLUMN_ARRAY 15
#define OCI_HTYPE_DIRPATH_STREAM 16
#define OCI_HTYPE_PROC 17
#define OCI_HTYPE_DIRPATH_FN_CTX 18
#define OCI_HTYPE_DIRPATH_FN_COL_ARRAY 19
#define OCI_HTYPE_XADSESSION 20
#define OCI_HTYPE_XADTABLE 21
#define OCI_HTYPE_XADFIELD 22
#define OCI_HTYPE_XADGRANULE 23
#define OCI_HTYPE_XADRECORD 24
#define OCI_HTYPE_XADIO 25
#define OCI_HTYPE_CPOOL 26
#define OCI_HTYPE_SPOOL 27
#define OCI_HTYPE_ADMIN 28
#define OCI_HTYPE_EVENT 29
#define OCI_HTYPE_LAST 29

/* ---- descriptor types -------------------------------------------------- */

#define OCI_DTYPE_FIRST 50
#define OCI_DTYPE_LOB 50
#define OCI_DTYPE_SNAP 51
#define OCI_DTYPE_RSET 52
#define OCI_DTYPE_PARAM 53
#define OCI_DTYPE_ROWID 54
#define OCI_DTYPE_COMPLEXOBJECTCOMP 55
#define OCI_DTYPE_FILE 56
#define OCI_DTYPE_AQENQ_OPTIONS 57
#define OCI_DTYPE_AQDEQ_OPTIONS 58
#define OCI_DTYPE_AQMSG_PROPERTIES 59
#define OCI_DTYPE_AQAGENT 60
#define OCI_DTYPE_LOCATOR 61
#define OCI_DTYPE_INTERVAL_YM 62
#define OCI_DTYPE_INTERVAL_DS 63
#define OCI_DTYPE_AQNFY_DESCRIPTOR 64
#define OCI_DTYPE_DATE 65
#define OCI_DTYPE_TIME 66
#define OCI_DTYPE_TIME_TZ 67
#define OCI_DTYPE_TIMESTAMP 68
#define OCI_DTYPE_TIMESTAMP_TZ 69
#define OCI_DTYPE_TIMESTAMP_LTZ 70
#define OCI_DTYPE_UCB 71
#define OCI_DTYPE_SRVDN 72
#define OCI_DTYPE_SIGNATURE 73
#define OCI_DTYPE_AQLIS_OPTIONS 75
#define OCI_DTYPE_AQLIS_MSG_PROPERTIES 76
#define OCI_DTYPE_CHDES 77
#define OCI_DTYPE_TABLE_CHDES 78
#define OCI_DTYPE_ROW_CHDES 79
#define OCI_DTYPE_CQDES 80
#define OCI_DTYPE_LOB_REGION 81
#define OCI_DTYPE_LAST 81

/* ---- environment and initialisation modes ------------------------------ */

#define OCI_DEFAULT 0x00000000
#define OCI_THREADED 0x00000001
#define OCI_OBJECT 0x00000002
#define OCI_EVENTS 0x00000004
#define OCI_SHARED 0x00000010
#define OCI_NO_UCB 0x00000040
#define OCI_NO_MUTEX 0x00000080
#define OCI_SHARED_EXT 0x00000100
#define OCI_ALWAYS_BLOCKING 0x00000400
#define OCI_USE_LDAP 0x00001000
#define OCI_REG_LDAPONLY 0x00002000
#define OCI_UTF16 0x00004000
#define OCI_AFC_PAD_ON 0x00008000
#define OCI_NEW_LENGTH_SEMANTICS 0x00020000
#define OCI_NO_MUTEX_STMT 0x00040000
#define OCI_MUTEX_ENV_ONLY 0x00080000
#define OCI_SUPPRESS_NLS_VALIDATION 0x00100000
#define OCI_MUTEX_TRY 0x00200000
#define OCI_NCHAR_LITERAL_REPLACE_ON 0x00400000
#define OCI_NCHAR_LITERAL_REPLACE_OFF 0x00800000
#define OCI_ENABLE_NLS_VALIDATION 0x01000000

/* ---- server attach modes ----------------------------------------------- */

#define OCI_FASTPATH 0x0010
#define OCI_CPOOL 0x0200

/* ---- credentials and session modes ------------------------------------- */

#define OCI_CRED_RDBMS 1
#define OCI_CRED_EXT 2
#define OCI_CRED_PROXY 3
#define OCI_CRED_RESERVED_1 4
#define OCI_CRED_RESERVED_2 5

#define OCI_MIGRATE 0x00000001
#define OCI_SYSDBA 0x00000002
#define OCI_SYSOPER 0x00000004
#define OCI_PRELIM_AUTH 0x00000008
#define OCI_STMT_CACHE 0x00000040
#define OCI_STATELESS_CALL 0x00000080
#define OCI_STATELESS_TXN 0x00000100
#define OCI_STATELESS_APP 0x00000200
#define OCI_SYSASM 0x00008000

/* ---- statement preparation --------------------------------------------- */

#define OCI_NTV_SYNTAX 1
#define OCI_V7_SYNTAX 2
#define OCI_V8_SYNTAX 3
#define OCI_FOREIGN_SYNTAX UB4MAXVAL

#define OCI_PREP2_CACHE_SEARCHONLY 0x0010
#define OCI_PREP2_GET_PLSQL_WARNINGS 0x0020
#define OCI_STRLS_CACHE_DELETE 0x0010

/* ---- execution modes --------------------------------------------------- */

#define OCI_BATCH_MODE 0x00000001
#define OCI_EXACT_FETCH 0x00000002
#define OCI_STMT_SCROLLABLE_READONLY 0x00000008
#define OCI_DESCRIBE_ONLY 0x00000010
#define OCI_COMMIT_ON_SUCCESS 0x00000020
#define OCI_NON_BLOCKING 0x00000040
#define OCI_BATCH_ERRORS 0x00000080
#define OCI_PARSE_ONLY 0x00000100
#define OCI_SHOW_DML_WARNINGS 0x00000400
#define OCI_RESULT_CACHE 0x00020000
#define OCI_NO_RESULT_CACHE 0x00040000
#define OCI_RETURN_ROW_COUNT_ARRAY 0x00100000

/* ---- bind and define modes --------------------------------------------- */

#define OCI_SB2_IND_PTR 0x00000001
#define OCI_DATA_AT_EXEC 0x00000002
#define OCI_DYNAMIC_FETCH 0x00000002
#define OCI_PIECEWISE 0x00000004
#define OCI_BIND_SOFT 0x00000040
#define OCI_DEFINE_SOFT 0x00000080
#define OCI_IOV 0x00000200

/* ---- fetch orientation ------------------------------------------------- */

#define OCI_FETCH_CURRENT 0x00000001
#define OCI_FETCH_NEXT 0x00000002
#define OCI_FETCH_FIRST 0x00000004
#define OCI_FETCH_LAST 0x00000008
#define OCI_FETCH_PRIOR 0x00000010
#define OCI_FETCH_ABSOLUTE 0x00000020
#define OCI_FETCH_RELATIVE 0x00000040

/* ---- pieces of piecewise operations ------------------------------------ */

#define OCI_ONE_PIECE 0
#define OCI_FIRST_PIECE 1
#define OCI_NEXT_PIECE 2
#define OCI_LAST_PIECE 3

#define OCI_PARAM_IN 0x01
#define OCI_PARAM_OUT 0x02

/* ---- statement types (OCI_ATTR_STMT_TYPE) ------------------------------ */

#define OCI_STMT_UNKNOWN 0
#define OCI_STMT_SELECT 1
#define OCI_STMT_UPDATE 2
#define OCI_STMT_DELETE 3
#define OCI_STMT_INSERT 4
#define OCI_STMT_CREATE 5
#define OCI_STMT_DROP 6
#define OCI_STMT_ALTER 7
#define OCI_STMT_BEGIN 8
#define OCI_STMT_DECLARE 9
#define OCI_STMT_CALL 10
#define OCI_STMT_MERGE 16

/* ---- statement states (OCI_ATTR_STMT_STATE) ---------------------------- */

#define OCI_STMT_STATE_INITIALIZED 0x0001
#define OCI_STMT_STATE_EXECUTED 0x0002
#define OCI_STMT_STATE_END_OF_FETCH 0x0003

/* ---- transactions ------------------------------------------------------ */

#define OCI_TRANS_NEW 0x00000001
#define OCI_TRANS_JOIN 0x00000002
#define OCI_TRANS_RESUME 0x00000004
#define OCI_TRANS_READONLY 0x00000100
#define OCI_TRANS_READWRITE 0x00000200
#define OCI_TRANS_SERIALIZABLE 0x00000400
#define OCI_TRANS_LOOSE 0x00010000
#define OCI_TRANS_TIGHT 0x00020000
#define OCI_TRANS_TWOPHASE 0x01000000

/* ---- attributes -------------------------------------------------------- */

#define OCI_ATTR_FNCODE 1
#define OCI_ATTR_OBJECT 2
#define OCI_ATTR_NONBLOCKING_MODE 3
#define OCI_ATTR_SQLCODE 4
#define OCI_ATTR_ENV 5
#define OCI_ATTR_SERVER 6
#define OCI_ATTR_SESSION 7
#define OCI_ATTR_TRANS 8
#define OCI_ATTR_ROW_COUNT 9
#define OCI_ATTR_SQLFNCODE 10
#define OCI_ATTR_PREFETCH_ROWS 11
#define OCI_ATTR_NESTED_PREFETCH_ROWS 12
#define OCI_ATTR_PREFETCH_MEMORY 13
#define OCI_ATTR_NESTED_PREFETCH_MEMORY 14
#define OCI_ATTR_CHAR_COUNT 15
#define OCI_ATTR_PDSCL 16
#define OCI_ATTR_FSPRECISION OCI_ATTR_PDSCL
#define OCI_ATTR_PDPRC 17
#define OCI_ATTR_LFPRECISION OCI_ATTR_PDPRC
#define OCI_ATTR_PARAM_COUNT 18
#define OCI_ATTR_ROWID 19
#define OCI_ATTR_CHARSET 20
#define OCI_ATTR_NCHAR 21
#define OCI_ATTR_USERNAME 22
#define OCI_ATTR_PASSWORD 23
#define OCI_ATTR_STMT_TYPE 24
#define OCI_ATTR_INTERNAL_NAME 25
#define OCI_ATTR_EXTERNAL_NAME 26
#define OCI_ATTR_XID 27
#define OCI_ATTR_TRANS_LOCK 28
#define OCI_ATTR_TRANS_NAME 29
#define OCI_ATTR_HEAPALLOC 30
#define OCI_ATTR_CHARSET_ID 31
#define OCI_ATTR_ENV_CHARSET_ID OCI_ATTR_CHARSET_ID
#define OCI_ATTR_CHARSET_FORM 32
#define OCI_ATTR_MAXDATA_SIZE 33
#define OCI_ATTR_CACHE_OPT_SIZE 34
#define OCI_ATTR_CACHE_MAX_SIZE 35
#define OCI_ATTR_PINOPTION 36
#define OCI_ATTR_ALLOC_DURATION 37
#define OCI_ATTR_PIN_DURATION 38
#define OCI_ATTR_FDO 39
#define OCI_ATTR_POSTPROCESSING_CALLBACK 40
#define OCI_ATTR_POSTPROCESSING_CONTEXT 41
#define OCI_ATTR_ROWS_RETURNED 42
#define OCI_ATTR_FOCBK 43
#define OCI_ATTR_IN_V8_MODE 44
#define OCI_ATTR_LOBEMPTY 45
#define OCI_ATTR_SESSLANG 46
#define OCI_ATTR_NUM_DML_ERRORS 73
#define OCI_ATTR_DML_ROW_OFFSET 74
#define OCI_ATTR_DATEFORMAT 75
#define OCI_ATTR_BUF_ADDR 76
#define OCI_ATTR_BUF_SIZE 77
#define OCI_ATTR_NUM_ROWS 81
#define OCI_ATTR_COL_COUNT 82
#define OCI_ATTR_STREAM_OFFSET 83
#define OCI_ATTR_SERVER_GROUP 85
#define OCI_ATTR_MIGSESSION 86
#define OCI_ATTR_NOCACHE 87
#define OCI_ATTR_MODES 93
#define OCI_ATTR_PROXY_CREDENTIALS 99
#define OCI_ATTR_INITIAL_CLIENT_ROLES 100

/* describe attributes (on parameter descriptors) */
#define OCI_ATTR_DATA_SIZE 1
#define OCI_ATTR_DATA_TYPE 2
#define OCI_ATTR_DISP_SIZE 3
#define OCI_ATTR_NAME 4
#define OCI_ATTR_PRECISION 5
#define OCI_ATTR_SCALE 6
#define OCI_ATTR_IS_NULL 7
#define OCI_ATTR_TYPE_NAME 8
#define OCI_ATTR_SCHEMA_NAME 9
#define OCI_ATTR_SUB_NAME 10
#define OCI_ATTR_POSITION 11
#define OCI_ATTR_COMPLEXOBJECTCOMP_TYPE 50
#define OCI_ATTR_COMPLEXOBJECTCOMP_TYPE_LEVEL 51
#define OCI_ATTR_COMPLEXOBJECT_LEVEL 52
#define OCI_ATTR_COMPLEXOBJECT_COLL_OUTOFLINE 53
#define OCI_ATTR_DISP_NAME 100
#define OCI_ATTR_ENCC_SIZE 101
#define OCI_ATTR_COL_ENC 102
#define OCI_ATTR_COL_ENC_SALT 103
#define OCI_ATTR_OVERLOAD 210
#define OCI_ATTR_LEVEL 211
#define OCI_ATTR_HAS_DEFAULT 212
#define OCI_ATTR_IOMODE 213
#define OCI_ATTR_RADIX 214
#define OCI_ATTR_NUM_ARGS 215
#define OCI_ATTR_TYPECODE 216
#define OCI_ATTR_COLLECTION_TYPECODE 217
#define OCI_ATTR_VERSION 218
#define OCI_ATTR_IS_INCOMPLETE_TYPE 219
#define OCI_ATTR_IS_SYSTEM_TYPE 220
#define OCI_ATTR_IS_PREDEFINED_TYPE 221
#define OCI_ATTR_IS_TRANSIENT_TYPE 222
#define OCI_ATTR_IS_SYSTEM_GENERATED_TYPE 223
#define OCI_ATTR_HAS_NESTED_TABLE 224
#define OCI_ATTR_HAS_LOB 225
#define OCI_ATTR_HAS_FILE 226
#define OCI_ATTR_COLLECTION_ELEMENT 227
#define OCI_ATTR_NUM_TYPE_ATTRS 228
#define OCI_ATTR_LIST_TYPE_ATTRS 229
#define OCI_ATTR_NUM_TYPE_METHODS 230
#define OCI_ATTR_LIST_TYPE_METHODS 231
#define OCI_ATTR_MAP_METHOD 232
#define OCI_ATTR_ORDER_METHOD 233
#define OCI_ATTR_NUM_ELEMS 234
#define OCI_ATTR_ENCAPSULATION 235
#define OCI_ATTR_IS_SELFISH 236
#define OCI_ATTR_IS_VIRTUAL 237
#define OCI_ATTR_IS_INLINE 238
#define OCI_ATTR_IS_CONSTANT 239
#define OCI_ATTR_HAS_RESULT 240
#define OCI_ATTR_IS_CONSTRUCTOR 241
#define OCI_ATTR_IS_DESTRUCTOR 242
#define OCI_ATTR_IS_OPERATOR 243
#define OCI_ATTR_IS_MAP 244
#define OCI_ATTR_IS_ORDER 245
#define OCI_ATTR_IS_RNDS 246
#define OCI_ATTR_IS_RNPS 247
#define OCI_ATTR_IS_WNDS 248
#define OCI_ATTR_IS_WNPS 249
#define OCI_ATTR_DESC_PUBLIC 250
#define OCI_ATTR_CACHE_CLIENT_CONTEXT 251
#define OCI_ATTR_UCI_CONSTRUCT 252
#define OCI_ATTR_UCI_DESTRUCT 253
#define OCI_ATTR_UCI_COPY 254
#define OCI_ATTR_UCI_PICKLE 255
#define OCI_ATTR_UCI_UNPICKLE 256
#define OCI_ATTR_UCI_REFRESH 257
#define OCI_ATTR_IS_SUBTYPE 258
#define OCI_ATTR_SUPERTYPE_SCHEMA_NAME 259
#define OCI_ATTR_SUPERTYPE_NAME 260
#define OCI_ATTR_LIST_OBJECTS 261
#define OCI_ATTR_NCHARSET_ID 262
#define OCI_ATTR_ENV_NCHARSET_ID OCI_ATTR_NCHARSET_ID
#define OCI_ATTR_LIST_SCHEMAS 263
#define OCI_ATTR_MAX_PROC_LEN 264
#define OCI_ATTR_MAX_COLUMN_LEN 265
#define OCI_ATTR_CURSOR_COMMIT_BEHAVIOR 266
#define OCI_ATTR_MAX_CATALOG_NAMELEN 267
#define OCI_ATTR_CATALOG_LOCATION 268
#define OCI_ATTR_SAVEPOINT_SUPPORT 269
#define OCI_ATTR_NOWAIT_SUPPORT 270
#define OCI_ATTR_AUTOCOMMIT_DDL 271
#define OCI_ATTR_LOCKING_MODE 272
#define OCI_ATTR_IS_FINAL_TYPE 279
#define OCI_ATTR_IS_INSTANTIABLE_TYPE 280
#define OCI_ATTR_IS_FINAL_METHOD 281
#define OCI_ATTR_IS_INSTANTIABLE_METHOD 282
#define OCI_ATTR_IS_OVERRIDING_METHOD 283
#define OCI_ATTR_CHAR_USED 285
#define OCI_ATTR_CHAR_SIZE 286
#define OCI_ATTR_IS_JAVA_TYPE 287

/* describe of schema objects */
#define OCI_ATTR_NUM_COLS 102
#define OCI_ATTR_LIST_COLUMNS 103
#define OCI_ATTR_RDBA 104
#define OCI_ATTR_CLUSTERED 105
#define OCI_ATTR_PARTITIONED 106
#define OCI_ATTR_INDEX_ONLY 107
#define OCI_ATTR_LIST_ARGUMENTS 108
#define OCI_ATTR_LIST_SUBPROGRAMS 109
#define OCI_ATTR_REF_TDO 110
#define OCI_ATTR_LINK 111
#define OCI_ATTR_MIN 112
#define OCI_ATTR_MAX 113
#define OCI_ATTR_INCR 114
#define OCI_ATTR_CACHE 115
#define OCI_ATTR_ORDER 116
#define OCI_ATTR_HW_MARK 117
#define OCI_ATTR_TYPE_SCHEMA 118
#define OCI_ATTR_TIMESTAMP 119
#define OCI_ATTR_NUM_ATTRS 120
#define OCI_ATTR_NUM_PARAMS 121
#define OCI_ATTR_OBJID 122
#define OCI_ATTR_PTYPE 123
#define OCI_ATTR_PARAM 124
#define OCI_ATTR_OVERLOAD_ID 125
#define OCI_ATTR_TABLESPACE 126
#define OCI_ATTR_TDO 127
#define OCI_ATTR_LTYPE 128
#define OCI_ATTR_PARSE_ERROR_OFFSET 129
#define OCI_ATTR_IS_TEMPORARY 130
#define OCI_ATTR_IS_TYPED 131
#define OCI_ATTR_DURATION 132
#define OCI_ATTR_IS_INVOKER_RIGHTS 133
#define OCI_ATTR_OBJ_NAME 134
#define OCI_ATTR_OBJ_SCHEMA 135
#define OCI_ATTR_OBJ_ID 136

/* statement, connection and session attributes of later releases */
#define OCI_ATTR_SERVER_STATUS 143
#define OCI_ATTR_STATEMENT 144
#define OCI_ATTR_MAXCHAR_SIZE 163
#define OCI_ATTR_CURRENT_POSITION 164
#define OCI_ATTR_STMTCACHESIZE 176
#define OCI_ATTR_STMT_STATE 182
#define OCI_ATTR_ROWS_FETCHED 197
#define OCI_ATTR_SPOOL_STMTCACHESIZE 208
#define OCI_ATTR_ENV_UTF16 209
#define OCI_ATTR_CLIENT_IDENTIFIER 278
#define OCI_ATTR_SPOOL_TIMEOUT 308
#define OCI_ATTR_SPOOL_GETMODE 309
#define OCI_ATTR_SPOOL_BUSY_COUNT 310
#define OCI_ATTR_SPOOL_OPEN_COUNT 311
#define OCI_ATTR_SPOOL_MIN 312
#define OCI_ATTR_SPOOL_MAX 313
#define OCI_ATTR_SPOOL_INCR 314
#define OCI_ATTR_MODULE 366
#define OCI_ATTR_ACTION 367
#define OCI_ATTR_CLIENT_INFO 368
#define OCI_ATTR_DRIVER_NAME 424
#define OCI_ATTR_DBOP 485
#define OCI_ATTR_CALL_TIMEOUT 531

/* values of OCI_ATTR_SERVER_STATUS */
#define OCI_SERVER_NOT_CONNECTED 0x0
#define OCI_SERVER_NORMAL 0x1

/* values of OCI_ATTR_PTYPE */
#define OCI_PTYPE_UNK 0
#define OCI_PTYPE_TABLE 1
#define OCI_PTYPE_VIEW 2
#define OCI_PTYPE_PROC 3
#define OCI_PTYPE_FUNC 4
#define OCI_PTYPE_PKG 5
#define OCI_PTYPE_TYPE 6
#define OCI_PTYPE_SYN 7
#define OCI_PTYPE_SEQ 8
#define OCI_PTYPE_COL 9
#define OCI_PTYPE_ARG 10
#define OCI_PTYPE_LIST 11
#define OCI_PTYPE_TYPE_ATTR 12
#define OCI_PTYPE_TYPE_COLL 13
#define OCI_PTYPE_TYPE_METHOD 14
#define OCI_PTYPE_TYPE_ARG 15
#define OCI_PTYPE_TYPE_RESULT 16
#define OCI_PTYPE_SCHEMA 17
#define OCI_PTYPE_DATABASE 18

/* object kinds of OCIDescribeAny */
#define OCI_OTYPE_NAME 1
#define OCI_OTYPE_REF 2
#define OCI_OTYPE_PTR 3

/* ---- session pool ------------------------------------------------------ */

#define OCI_SPC_REINITIALIZE 0x0001
#define OCI_SPC_HOMOGENEOUS 0x0002
#define OCI_SPC_STMTCACHE 0x0004
#define OCI_SPC_NO_RLB 0x0008
#define OCI_SPD_FORCE 0x0001
#define OCI_SPOOL_ATTRVAL_WAIT 0
#define OCI_SPOOL_ATTRVAL_NOWAIT 1
#define OCI_SPOOL_ATTRVAL_FORCEGET 2
#define OCI_SESSGET_SPOOL 0x0001
#define OCI_SESSGET_CPOOL OCI_CPOOL
#define OCI_SESSGET_STMTCACHE 0x0004
#define OCI_SESSGET_CREDPROXY 0x0008
#define OCI_SESSGET_CREDEXT 0x0010
#define OCI_SESSGET_SPOOL_MATCHANY 0x0020
#define OCI_SESSRLS_DROPSESS 0x0001
#define OCI_SESSRLS_RETAG 0x0002

/* ---- external data types (SQLT_*) -------------------------------------- */

#define SQLT_CHR 1
#define SQLT_NUM 2
#define SQLT_INT 3
#define SQLT_FLT 4
#define SQLT_STR 5
#define SQLT_VNU 6
#define SQLT_PDN 7
#define SQLT_LNG 8
#define SQLT_VCS 9
#define SQLT_NON 10
#define SQLT_RID 11
#define SQLT_DAT 12
#define SQLT_VBI 15
#define SQLT_BFLOAT 21
#define SQLT_BDOUBLE 22
#define SQLT_BIN 23
#define SQLT_LBI 24
#define SQLT_UIN 68
#define SQLT_SLS 91
#define SQLT_LVC 94
#define SQLT_LVB 95
#define SQLT_AFC 96
#define SQLT_AVC 97
#define SQLT_IBFLOAT 100
#define SQLT_IBDOUBLE 101
#define SQLT_CUR 102
#define SQLT_RDD 104
#define SQLT_LAB 105
#define SQLT_OSL 106
#define SQLT_NTY 108
#define SQLT_REF 110
#define SQLT_CLOB 112
#define SQLT_BLOB 113
#define SQLT_BFILEE 114
#define SQLT_CFILEE 115
#define SQLT_RSET 116
#define SQLT_NCO 122
#define SQLT_VST 155
#define SQLT_ODT 156
#define SQLT_DATE 184
#define SQLT_TIME 185
#define SQLT_TIME_TZ 186
#define SQLT_TIMESTAMP 187
#define SQLT_TIMESTAMP_TZ 188
#define SQLT_INTERVAL_YM 189
#define SQLT_INTERVAL_DS 190
#define SQLT_TIMESTAMP_LTZ 232
#define SQLT_PNTY 241
#define SQLT_REC 250
#define SQLT_TAB 251
#define SQLT_BOL 252
#define SQLT_FILE SQLT_BFILEE
#define SQLT_CFILE SQLT_CFILEE
#define SQLT_BFILE SQLT_BFILEE

/* ---- character set forms and well-known ids ---------------------------- */

#define SQLCS_IMPLICIT 1
#define SQLCS_NCHAR 2
#define SQLCS_EXPLICIT 3
#define SQLCS_FLEXIBLE 4
#define SQLCS_LIT_NULL 5

#define OCI_UCS2ID 1000
#define OCI_UTF16ID 1000
#define QZ_CSID_UTF8 871      /* UTF8 */
#define QZ_CSID_AL32UTF8 873  /* AL32UTF8 */
#define QZ_CSID_AL16UTF16 2000

/* ---- type codes (object types, OCI_ATTR_TYPECODE) ---------------------- */

#define OCI_TYPECODE_REF SQLT_REF
#define OCI_TYPECODE_DATE SQLT_DAT
#define OCI_TYPECODE_SIGNED8 27
#define OCI_TYPECODE_SIGNED16 28
#define OCI_TYPECODE_SIGNED32 29
#define OCI_TYPECODE_REAL 21
#define OCI_TYPECODE_DOUBLE 22
#define OCI_TYPECODE_BFLOAT SQLT_IBFLOAT
#define OCI_TYPECODE_BDOUBLE SQLT_IBDOUBLE
#define OCI_TYPECODE_FLOAT SQLT_FLT
#define OCI_TYPECODE_NUMBER SQLT_NUM
#define OCI_TYPECODE_DECIMAL SQLT_PDN
#define OCI_TYPECODE_UNSIGNED8 SQLT_BIN
#define OCI_TYPECODE_UNSIGNED16 25
#define OCI_TYPECODE_UNSIGNED32 26
#define OCI_TYPECODE_OCTET 245
#define OCI_TYPECODE_SMALLINT 246
#define OCI_TYPECODE_INTEGER SQLT_INT
#define OCI_TYPECODE_RAW SQLT_LVB
#define OCI_TYPECODE_PTR 32
#define OCI_TYPECODE_VARCHAR2 SQLT_VCS
#define OCI_TYPECODE_CHAR SQLT_AFC
#define OCI_TYPECODE_VARCHAR SQLT_CHR
#define OCI_TYPECODE_MLSLABEL SQLT_LAB
#define OCI_TYPECODE_VARRAY 247
#define OCI_TYPECODE_TABLE 248
#define OCI_TYPECODE_OBJECT SQLT_NTY
#define OCI_TYPECODE_OPAQUE 58
#define OCI_TYPECODE_NAMEDCOLLECTION SQLT_NCO
#define OCI_TYPECODE_BLOB SQLT_BLOB
#define OCI_TYPECODE_BFILE SQLT_BFILE
#define OCI_TYPECODE_CLOB SQLT_CLOB
#define OCI_TYPECODE_CFILE SQLT_CFILE
#define OCI_TYPECODE_TIME SQLT_TIME
#define OCI_TYPECODE_TIME_TZ SQLT_TIME_TZ
#define OCI_TYPECODE_TIMESTAMP SQLT_TIMESTAMP
#define OCI_TYPECODE_TIMESTAMP_TZ SQLT_TIMESTAMP_TZ
#define OCI_TYPECODE_TIMESTAMP_LTZ SQLT_TIMESTAMP_LTZ
#define OCI_TYPECODE_INTERVAL_YM SQLT_INTERVAL_YM
#define OCI_TYPECODE_INTERVAL_DS SQLT_INTERVAL_DS
#define OCI_TYPECODE_UROWID SQLT_RDD
#define OCI_TYPECODE_PLS_INTEGER 266
#define OCI_TYPECODE_NCHAR 286
#define OCI_TYPECODE_NVARCHAR2 287
#define OCI_TYPECODE_NCLOB 288

/* ---- object cache ------------------------------------------------------ */

#define OCI_DURATION_INVALID 0xFFFF
#define OCI_DURATION_BEGIN 10
#define OCI_DURATION_NULL (OCI_DURATION_BEGIN - 1)
#define OCI_DURATION_DEFAULT (OCI_DURATION_BEGIN - 2)
#define OCI_DURATION_USER_CALLBACK (OCI_DURATION_BEGIN - 3)
#define OCI_DURATION_NEXT (OCI_DURATION_BEGIN - 4)
#define OCI_DURATION_SESSION OCI_DURATION_BEGIN
#define OCI_DURATION_TRANS (OCI_DURATION_BEGIN + 1)
#define OCI_DURATION_CALLOUT (OCI_DURATION_BEGIN + 2)
#define OCI_DURATION_STATEMENT (OCI_DURATION_BEGIN + 3)
#define OCI_DURATION_PROCESS (OCI_DURATION_BEGIN - 5)

#define OCI_IND_NOTNULL 0
#define OCI_IND_NULL (-1)
#define OCI_IND_BADNULL (-2)
#define OCI_IND_NOTNULLABLE (-3)

#define OCI_OBJECTFREE_FORCE 0x0001
#define OCI_OBJECTFREE_NONULL 0x0002
#define OCI_OBJECTCOPY_NOREF 0x01

#define OCI_NUMBER_UNSIGNED 0
#define OCI_NUMBER_SIGNED 2

/* ---- LOBs -------------------------------------------------------------- */

#define OCI_TEMP_BLOB 1
#define OCI_TEMP_CLOB 2
#define OCI_FILE_READONLY 1
#define OCI_LOB_READONLY 1
#define OCI_LOB_READWRITE 2
#define OCI_LOB_BUFFER_FREE 1
#define OCI_LOB_BUFFER_NOFREE 2

/* ---- errors ------------------------------------------------------------ */

#define OCI_ERROR_MAXMSG_SIZE 1024
#define OCI_ERROR_MAXMSG_SIZE2 3072

/* ---- limits ------------------------------------------------------------ */

#define UB1MAXVAL ((ub1)0xFF)
#define UB2MAXVAL ((ub2)0xFFFF)
#define UB4MAXVAL ((ub4)0xFFFFFFFF)
#define SB4MAXVAL ((sb4)0x7FFFFFFF)
#define SB2MAXVAL ((sb2)0x7FFF)

/* ---- callback types ---------------------------------------------------- */

typedef sb4 (*OCICallbackInBind)(dvoid *ictxp, OCIBind *bindp, ub4 iter, ub4 index,
                                  dvoid **bufpp, ub4 *alenp, ub1 *piecep, dvoid **indp);
typedef sb4 (*OCICallbackOutBind)(dvoid *octxp, OCIBind *bindp, ub4 iter, ub4 index,
                                   dvoid **bufpp, ub4 **alenp, ub1 *piecep, dvoid **indp,
                                   ub2 **rcodep);
typedef sb4 (*OCICallbackDefine)(dvoid *octxp, OCIDefine *defnp, ub4 iter, dvoid **bufpp,
                                  ub4 **alenp, ub1 *piecep, dvoid **indp, ub2 **rcodep);
typedef sb4 (*OCICallbackLobRead)(dvoid *ctxp, const dvoid *bufp, ub4 len, ub1 piece);
typedef sb4 (*OCICallbackLobWrite)(dvoid *ctxp, dvoid *bufp, ub4 *lenp, ub1 *piece);

typedef dvoid *(*OCIMallocFunc)(dvoid *ctxp, size_t size);
typedef dvoid *(*OCIReallocFunc)(dvoid *ctxp, dvoid *memptr, size_t newsize);
typedef void (*OCIFreeFunc)(dvoid *ctxp, dvoid *memptr);

#ifdef __cplusplus
}
#endif

#endif /* QZ_OCI_OCITYPES_H */
