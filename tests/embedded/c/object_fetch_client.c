/* A plain C client of object data, written from the published interface alone: it makes an
 * object type with an embedded object, an object table and a table with an object column
 * and a REF column, inserts rows with constructors, fetches the object column into the
 * object cache (OCIDefineObject), reads its attributes and its null indicator structure
 * (declared as the interface lays it out), turns the REF into hex and back and pins the row
 * object it points to. Every step prints one line; a failing call prints its error and ends
 * the program with status 1.
 *
 * usage: object_fetch_client USER DATABASE, the password in $OBJECT_CLIENT_PASSWORD */
#include "OciFunctions.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static OCIEnv* env;
static OCIError* err;
static OCISvcCtx* svc;

/* The null indicator structures of the types, attribute by attribute. */
struct addr_ind {
    OCIInd atomic;
    OCIInd street;
    OCIInd zip;
};
struct emp_ind {
    OCIInd atomic;
    OCIInd name;
    struct addr_ind home;
    OCIInd hired;
};

static void check(sword rc, const char* what)
{
    if (rc == OCI_SUCCESS)
        return;
    text msg[512];
    sb4 code = 0;
    msg[0] = 0;
    OCIErrorGet(err, 1, NULL, &code, msg, sizeof msg, OCI_HTYPE_ERROR);
    printf("%s failed: %d %s", what, (int)rc, (char*)msg);
    exit(1);
}

static void run(const char* sql)
{
    OCIStmt* st = NULL;
    check(OCIHandleAlloc(env, (dvoid**)&st, OCI_HTYPE_STMT, 0, NULL), "statement handle");
    check(OCIStmtPrepare(st, err, (const OraText*)sql, (ub4)strlen(sql), OCI_NTV_SYNTAX, OCI_DEFAULT), sql);
    check(OCIStmtExecute(svc, st, err, 1, 0, NULL, NULL, OCI_COMMIT_ON_SUCCESS), sql);
    OCIHandleFree(st, OCI_HTYPE_STMT);
}

/* The value of an attribute (a path of names) of an instance, with its indicator. */
static dvoid* attr(dvoid* obj, OCIType* tdo, const char* a, const char* b, OCIInd* ind)
{
    const OraText* names[2] = {(const OraText*)a, (const OraText*)b};
    ub4 lengths[2] = {(ub4)strlen(a), b ? (ub4)strlen(b) : 0};
    dvoid* value = NULL;
    dvoid* null_struct = NULL;
    OCIType* attr_tdo = NULL;
    check(OCIObjectGetAttr(env, err, obj, NULL, tdo, names, lengths, b ? 2 : 1, NULL, 0, ind, &null_struct, &value,
                           &attr_tdo),
          a);
    return value;
}

static void print_emp(const char* what, dvoid* obj, OCIType* tdo)
{
    OCIInd ind = 0;
    OCIString** name = (OCIString**)attr(obj, tdo, "NAME", NULL, &ind);
    printf("%s name %s", what, ind == OCI_IND_NULL ? "(null)" : (char*)OCIStringPtr(env, *name));
    OCINumber* zip = (OCINumber*)attr(obj, tdo, "HOME", "ZIP", &ind);
    if (ind == OCI_IND_NULL) {
        printf(" zip (null)");
    } else {
        int z = 0;
        check(OCINumberToInt(err, zip, sizeof z, OCI_NUMBER_SIGNED, &z), "zip");
        printf(" zip %d", z);
    }
    OCIString** street = (OCIString**)attr(obj, tdo, "HOME", "STREET", &ind);
    printf(" street %s", ind == OCI_IND_NULL ? "(null)" : (char*)OCIStringPtr(env, *street));
    OCIDate* hired = (OCIDate*)attr(obj, tdo, "HIRED", NULL, &ind);
    if (ind == OCI_IND_NULL)
        printf(" hired (null)\n");
    else
        printf(" hired %04d-%02d-%02d\n", hired->OCIDateYYYY, hired->OCIDateMM, hired->OCIDateDD);
}

int main(int argc, char** argv)
{
    const char* password = getenv("OBJECT_CLIENT_PASSWORD");
    if (argc != 3 || !password) {
        fprintf(stderr, "usage: %s USER DATABASE (password in $OBJECT_CLIENT_PASSWORD)\n", argv[0]);
        return 2;
    }
    if (OCIEnvCreate(&env, OCI_OBJECT, NULL, NULL, NULL, NULL, 0, NULL) != OCI_SUCCESS)
        return 1;
    OCIHandleAlloc(env, (dvoid**)&err, OCI_HTYPE_ERROR, 0, NULL);
    check(OCILogon(env, err, &svc, (const OraText*)argv[1], (ub4)strlen(argv[1]), (const OraText*)password,
                   (ub4)strlen(password), (const OraText*)argv[2], (ub4)strlen(argv[2])),
          "logon");

    run("create type addr_t as object (street varchar2(30), zip number(5))");
    run("create type emp_t as object (name varchar2(20), home addr_t, hired date)");
    run("create table staff of emp_t");
    run("create table badges (id number, holder emp_t, owner ref emp_t scope is staff)");
    run("insert into staff values ('Kim', addr_t('Hill Rd', 4711), date '2020-01-15')");
    run("insert into badges select 1, emp_t('Lee', addr_t(null, 12), null), ref(s) from staff s");
    printf("made the tables\n");

    OCIType* tdo = NULL;
    check(OCITypeByName(env, err, svc, NULL, 0, (const OraText*)"EMP_T", 5, NULL, 0, OCI_DURATION_SESSION,
                        OCI_TYPEGET_HEADER, &tdo),
          "type by name");

    OCIStmt* st = NULL;
    const char* sql = "select holder, owner from badges where id = 1";
    check(OCIHandleAlloc(env, (dvoid**)&st, OCI_HTYPE_STMT, 0, NULL), "statement handle");
    check(OCIStmtPrepare(st, err, (const OraText*)sql, (ub4)strlen(sql), OCI_NTV_SYNTAX, OCI_DEFAULT), "prepare");
    check(OCIStmtExecute(svc, st, err, 0, 0, NULL, NULL, OCI_DEFAULT), "execute");

    OCIParam* col = NULL;
    ub2 dty = 0;
    text* tname = NULL;
    ub4 tlen = 0;
    check(OCIParamGet(st, OCI_HTYPE_STMT, err, (dvoid**)&col, 1), "column 1");
    check(OCIAttrGet(col, OCI_DTYPE_PARAM, &dty, NULL, OCI_ATTR_DATA_TYPE, err), "data type");
    check(OCIAttrGet(col, OCI_DTYPE_PARAM, &tname, &tlen, OCI_ATTR_TYPE_NAME, err), "type name");
    printf("column 1 type %u of %.*s\n", dty, (int)tlen, (char*)tname);
    check(OCIParamGet(st, OCI_HTYPE_STMT, err, (dvoid**)&col, 2), "column 2");
    check(OCIAttrGet(col, OCI_DTYPE_PARAM, &dty, NULL, OCI_ATTR_DATA_TYPE, err), "data type");
    printf("column 2 type %u\n", dty);

    OCIDefine* d1 = NULL;
    OCIDefine* d2 = NULL;
    dvoid* emp = NULL;
    struct emp_ind* emp_null = NULL;
    OCIRef* owner = NULL;
    OCIInd owner_ind = 0;
    OCIInd* owner_indp = &owner_ind;
    check(OCIDefineByPos(st, &d1, err, 1, NULL, 0, SQLT_NTY, NULL, NULL, NULL, OCI_DEFAULT), "define 1");
    check(OCIDefineObject(d1, err, tdo, &emp, NULL, (dvoid**)&emp_null, NULL), "define object 1");
    check(OCIDefineByPos(st, &d2, err, 2, NULL, 0, SQLT_REF, NULL, NULL, NULL, OCI_DEFAULT), "define 2");
    check(OCIDefineObject(d2, err, NULL, (dvoid**)&owner, NULL, (dvoid**)&owner_indp, NULL), "define object 2");
    check(OCIStmtFetch(st, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), "fetch");

    printf("indicators: object %d name %d home %d street %d zip %d hired %d\n", emp_null->atomic, emp_null->name,
           emp_null->home.atomic, emp_null->home.street, emp_null->home.zip, emp_null->hired);
    print_emp("holder", emp, tdo);

    ub4 hexlen = OCIRefHexSize(env, owner);
    OraText* hex = (OraText*)malloc(hexlen + 1);
    check(OCIRefToHex(env, err, owner, hex, &hexlen), "ref to hex");
    OCIRef* again = NULL;
    check(OCIObjectNew(env, err, svc, OCI_TYPECODE_REF, NULL, NULL, OCI_DURATION_SESSION, TRUE, (dvoid**)&again),
          "new ref");
    check(OCIRefFromHex(env, err, svc, hex, hexlen, &again), "ref from hex");
    ub4 backlen = OCIRefHexSize(env, again);
    OraText* back = (OraText*)malloc(backlen + 1);
    check(OCIRefToHex(env, err, again, back, &backlen), "ref to hex again");
    printf("owner indicator %d, hex round trip %s\n", owner_ind,
           backlen == hexlen && memcmp(back, hex, hexlen) == 0 ? "gives the same text" : "differs");
    free(back);
    free(hex);

    dvoid* row = NULL;
    check(OCIObjectPin(env, err, again, NULL, OCI_PIN_LATEST, OCI_DURATION_SESSION, OCI_LOCK_NONE, &row), "pin");
    dvoid* row_null = NULL;
    check(OCIObjectGetInd(env, err, row, &row_null), "indicator of the pinned object");
    printf("pinned object indicator %d\n", ((struct emp_ind*)row_null)->atomic);
    print_emp("owner", row, tdo);
    check(OCIObjectUnpin(env, err, row), "unpin");
    check(OCIObjectFree(env, err, again, OCI_DEFAULT), "free ref");

    OCIHandleFree(st, OCI_HTYPE_STMT);
    check(OCILogoff(svc, err), "logoff");
    OCIHandleFree(err, OCI_HTYPE_ERROR);
    OCIHandleFree(env, OCI_HTYPE_ENV);
    printf("done\n");
    return 0;
}
