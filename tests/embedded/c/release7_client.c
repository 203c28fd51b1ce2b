/* A plain C client of the release 7 interface, written from the published interface alone:
 * a logon data area and cursor data areas, deferred parses, binds by name, describe and
 * defines by position, array inserts, fetches in batches, a LONG value in parts, a PL/SQL
 * out bind, a cursor variable, error texts with the parse error offset, commit, rollback,
 * a break from another thread and the logoff. Every step prints one line; a call that fails
 * where it should not prints its error and ends the program with status 1.
 *
 * usage: release7_client USER DATABASE, the password in $RELEASE7_CLIENT_PASSWORD (a
 * command line is visible to every user of the machine) */
#include "OciFunctions.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static Lda_Def lda;
static ub1 hda[512];

static void fail(Cda_Def* area, const char* what)
{
    text msg[512];
    msg[0] = 0;
    oerhms(&lda, (sb2)area->rc, msg, (sword)sizeof msg);
    printf("%s failed: %u %s", what, (unsigned)area->rc, (char*)msg);
    exit(1);
}

static void check(sword rc, Cda_Def* area, const char* what)
{
    if (rc != 0)
        fail(area, what);
}

static void parse(Cda_Def* c, const char* sql)
{
    check(oparse(c, (OraText*)sql, -1, 1, 2), c, sql);
}

/* The message of an area's return code, without its line feed. */
static const char* message(Cda_Def* area)
{
    static text msg[512];
    msg[0] = 0;
    oerhms(&lda, (sb2)area->rc, msg, (sword)sizeof msg);
    size_t n = strlen((char*)msg);
    if (n && msg[n - 1] == '\n')
        msg[n - 1] = 0;
    return (const char*)msg;
}

static volatile int breakDone;

static void* breaker(void* arg)
{
    (void)arg;
    /* A break with nothing running does nothing: it is sent until the fetch has ended. */
    while (!breakDone) {
        obreak(&lda);
        usleep(20000);
    }
    return NULL;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: release7_client USER DATABASE\n");
        return 2;
    }
    const char* password = getenv("RELEASE7_CLIENT_PASSWORD");
    char connect[1024];

    /* A wrong password: the logon fails and the area gives the error's text. */
    snprintf(connect, sizeof connect, "%s/%s@%s", argv[1], "wrong", argv[2]);
    olog(&lda, hda, (OraText*)connect, -1, NULL, -1, NULL, -1, 0);
    printf("bad logon: %u %s\n", (unsigned)lda.rc, message(&lda));

    snprintf(connect, sizeof connect, "%s/%s@%s", argv[1], password ? password : "", argv[2]);
    if (olog(&lda, hda, (OraText*)connect, -1, NULL, -1, NULL, -1, 0) != 0)
        fail(&lda, "logon");
    printf("logged on\n");

    Cda_Def cda;
    check(oopen(&cda, &lda, NULL, -1, -1, NULL, -1), &cda, "open");

    /* A parse that is not deferred runs DDL at once. */
    check(oparse(&cda, (OraText*)"create table r7 (id number(5), name varchar2(20), notes long)", -1, 0, 2), &cda,
          "create");
    printf("created, function type %u\n", (unsigned)cda.ft);

    /* An array insert of three rows. */
    sword ids[3] = {1, 2, 3};
    char names[3][21] = {"one", "two", "three"};
    static char notes[3][5000];
    ub2 noteLengths[3];
    for (int i = 0; i < 3; ++i) {
        memset(notes[i], 'a' + i, (size_t)(1000 * (i + 1) + i));
        noteLengths[i] = (ub2)(1000 * (i + 1) + i);
    }
    parse(&cda, "insert into r7 (id, name, notes) values (:id, :name, :notes)");
    printf("insert parsed, function type %u\n", (unsigned)cda.ft);
    check(obndra(&cda, (OraText*)":id", -1, (ub1*)ids, sizeof ids[0], SQLT_INT, -1, NULL, NULL, NULL, 0, NULL, NULL,
                 -1, -1),
          &cda, "bind id");
    check(obndra(&cda, (OraText*)":name", -1, (ub1*)names, sizeof names[0], SQLT_STR, -1, NULL, NULL, NULL, 0, NULL,
                 NULL, -1, -1),
          &cda, "bind name");
    check(obndra(&cda, (OraText*)":notes", -1, (ub1*)notes, sizeof notes[0], SQLT_LNG, -1, NULL, noteLengths, NULL,
                 0, NULL, NULL, -1, -1),
          &cda, "bind notes");
    check(oexn(&cda, 3, 0), &cda, "insert");
    printf("inserted %u rows, row id %s\n", (unsigned)cda.rpc, cda.rid.rcs7 || cda.rid.rd.rcs4 ? "set" : "empty");
    check(ocom(&lda), &lda, "commit");
    printf("committed\n");

    /* Describe until "variable not in select list", define arrays of two rows, fetch in batches. */
    parse(&cda, "select id, name, notes from r7 where id >= :lo order by id");
    sword lo = 1;
    check(obndra(&cda, (OraText*)":lo", -1, (ub1*)&lo, sizeof lo, SQLT_INT, -1, NULL, NULL, NULL, 0, NULL, NULL, -1,
                 -1),
          &cda, "bind lo");
    for (sword pos = 1;; ++pos) {
        sb4 dbsize = 0, nameLength = 30, dsize = 0;
        sb2 dbtype = 0, precision = 0, scale = 0, nullok = 0;
        sb1 name[31];
        if (odescr(&cda, pos, &dbsize, &dbtype, name, &nameLength, &dsize, &precision, &scale, &nullok) != 0) {
            printf("describe ends at %d with %u\n", (int)pos, (unsigned)cda.rc);
            break;
        }
        printf("column %d %.*s type %d size %d precision %d scale %d nullable %d\n", (int)pos, (int)nameLength,
               (char*)name, (int)dbtype, (int)dbsize, (int)precision, (int)scale, (int)nullok);
    }
    sword outIds[2];
    char outNames[2][21];
    char outNotes[2][10];
    sb2 noteInd[2];
    ub2 noteLen[2], noteCode[2];
    check(odefin(&cda, 1, (ub1*)outIds, sizeof outIds[0], SQLT_INT, -1, NULL, NULL, -1, -1, NULL, NULL), &cda, "define 1");
    check(odefin(&cda, 2, (ub1*)outNames, sizeof outNames[0], SQLT_STR, -1, NULL, NULL, -1, -1, NULL, NULL), &cda,
          "define 2");
    check(odefin(&cda, 3, (ub1*)outNotes, sizeof outNotes[0], SQLT_LNG, -1, noteInd, NULL, -1, -1, noteLen, noteCode),
          &cda, "define 3");
    sword rc = oexfet(&cda, 2, 0, 0);
    printf("first batch: rc %u, %u rows: %d %s (%u, code %u), %d %s\n", (unsigned)cda.rc, (unsigned)cda.rpc,
           (int)outIds[0], outNames[0], (unsigned)noteLen[0], (unsigned)noteCode[0], (int)outIds[1], outNames[1]);
    if (rc != 0 && rc != 1406)
        fail(&cda, "first batch");
    rc = ofen(&cda, 2);
    printf("second batch: rc %u, %u rows in all: %d %s\n", (unsigned)cda.rc, (unsigned)cda.rpc, (int)outIds[0],
           outNames[0]);

    /* The whole LONG value of one row, in parts of 1000 bytes. */
    parse(&cda, "select notes from r7 where id = 3");
    char part[1000];
    ub2 partLen = 0, partCode = 0;
    sb2 partInd = 0;
    check(odefin(&cda, 1, (ub1*)part, sizeof part, SQLT_LNG, -1, &partInd, NULL, -1, -1, &partLen, &partCode), &cda,
          "define long");
    rc = oexfet(&cda, 1, 0, 0);
    printf("long fetched: rc %u, first part %u bytes\n", (unsigned)cda.rc, (unsigned)partLen);
    if (rc != 0 && rc != 1406)
        fail(&cda, "long fetch");
    sb4 total = 0;
    int parts = 0, wrong = 0;
    for (;;) {
        ub4 got = 0;
        check(oflng(&cda, 1, (ub1*)part, sizeof part, SQLT_LNG, &got, total), &cda, "oflng");
        for (ub4 i = 0; i < got; ++i)
            wrong += part[i] != 'c';
        total += (sb4)got;
        ++parts;
        if (got < sizeof part)
            break;
    }
    printf("long read in %d parts: %d bytes, %d wrong\n", parts, (int)total, wrong);

    /* A PL/SQL block with an out bind. */
    parse(&cda, "begin :result := upper(:word) || '!'; end;");
    printf("block parsed, function type %u\n", (unsigned)cda.ft);
    char word[] = "hello", result[31] = "";
    sb2 resultInd = -1;
    check(obndra(&cda, (OraText*)":word", -1, (ub1*)word, sizeof word, SQLT_STR, -1, NULL, NULL, NULL, 0, NULL, NULL,
                 -1, -1),
          &cda, "bind word");
    check(obndra(&cda, (OraText*)":result", -1, (ub1*)result, sizeof result, SQLT_STR, -1, &resultInd, NULL, NULL, 0,
                 NULL, NULL, -1, -1),
          &cda, "bind result");
    check(oexec(&cda), &cda, "block");
    printf("block result: %s (indicator %d)\n", result, (int)resultInd);

    /* A cursor variable: its area is not opened with oopen, the block opens it. */
    Cda_Def cv;
    memset(&cv, 0, sizeof cv);
    parse(&cda, "begin open :c for select id, name from r7 where id > 1 order by id; end;");
    check(obndra(&cda, (OraText*)":c", -1, (ub1*)&cv, sizeof cv, SQLT_CUR, -1, NULL, NULL, NULL, 0, NULL, NULL, -1, -1),
          &cda, "bind cursor");
    check(oexec(&cda), &cda, "open cursor");
    sb4 cvSize = 0, cvNameLength = 30, cvDsize = 0;
    sb2 cvType = 0, cvPrec = 0, cvScale = 0, cvNull = 0;
    sb1 cvName[31];
    check(odescr(&cv, 2, &cvSize, &cvType, cvName, &cvNameLength, &cvDsize, &cvPrec, &cvScale, &cvNull), &cv,
          "describe cursor");
    check(odefin(&cv, 1, (ub1*)outIds, sizeof outIds[0], SQLT_INT, -1, NULL, NULL, -1, -1, NULL, NULL), &cv,
          "define cursor 1");
    check(odefin(&cv, 2, (ub1*)outNames, sizeof outNames[0], SQLT_STR, -1, NULL, NULL, -1, -1, NULL, NULL), &cv,
          "define cursor 2");
    rc = ofen(&cv, 2);
    printf("cursor variable: column 2 %.*s, rc %u, %u rows: %d %s, %d %s\n", (int)cvNameLength, (char*)cvName,
           (unsigned)cv.rc, (unsigned)cv.rpc, (int)outIds[0], outNames[0], (int)outIds[1], outNames[1]);
    check(oclose(&cv), &cv, "close cursor");

    /* The same with a zeroed area bound with no length given, run by oexn and fetched
     * without a describe. */
    Cda_Def zeroed;
    memset(&zeroed, 0, sizeof zeroed);
    parse(&cda, "begin open :c for select id, name from r7 where id < 3 order by id; end;");
    check(obndra(&cda, (OraText*)":c", -1, (ub1*)&zeroed, -1, SQLT_CUR, -1, NULL, NULL, NULL, 0, NULL, NULL, -1, -1),
          &cda, "bind zeroed cursor");
    check(oexn(&cda, 1, 0), &cda, "open zeroed cursor");
    check(odefin(&zeroed, 1, (ub1*)outIds, sizeof outIds[0], SQLT_INT, -1, NULL, NULL, -1, -1, NULL, NULL), &zeroed,
          "define zeroed cursor 1");
    check(odefin(&zeroed, 2, (ub1*)outNames, sizeof outNames[0], SQLT_STR, -1, NULL, NULL, -1, -1, NULL, NULL),
          &zeroed, "define zeroed cursor 2");
    rc = ofen(&zeroed, 2);
    printf("zeroed cursor variable: rc %u, %u rows: %d %s, %d %s\n", (unsigned)zeroed.rc, (unsigned)zeroed.rpc,
           (int)outIds[0], outNames[0], (int)outIds[1], outNames[1]);
    check(oclose(&zeroed), &zeroed, "close zeroed cursor");

    /* Errors: the number, the text and where in the statement the parse failed. */
    parse(&cda, "select id, nosuch from r7");
    oexec(&cda);
    printf("error: %u at %u: %s\n", (unsigned)cda.rc, (unsigned)cda.peo, message(&cda));
    oparse(&cda, (OraText*)"select * frm r7", -1, 0, 2);
    printf("parse error: %u at %u: %s\n", (unsigned)cda.rc, (unsigned)cda.peo, message(&cda));

    /* Rollback takes a delete back. */
    parse(&cda, "delete from r7");
    check(oexec(&cda), &cda, "delete");
    printf("deleted %u rows\n", (unsigned)cda.rpc);
    check(orol(&lda), &lda, "rollback");
    parse(&cda, "select count(*) from r7");
    sword count = 0;
    check(odefin(&cda, 1, (ub1*)&count, sizeof count, SQLT_INT, -1, NULL, NULL, -1, -1, NULL, NULL), &cda,
          "define count");
    check(oexfet(&cda, 1, 0, 0), &cda, "count");
    printf("rolled back: %d rows\n", (int)count);

    /* A break from another thread ends a slow fetch with ORA-01013. */
    setenv("QZDB_SLOW_FETCH_MS", "60000", 1);
    parse(&cda, "select id from r7");
    check(odefin(&cda, 1, (ub1*)outIds, sizeof outIds[0], SQLT_INT, -1, NULL, NULL, -1, -1, NULL, NULL), &cda,
          "define break");
    pthread_t thread;
    breakDone = 0;
    pthread_create(&thread, NULL, breaker, NULL);
    oexfet(&cda, 1, 0, 0);
    breakDone = 1;
    pthread_join(thread, NULL);
    unsetenv("QZDB_SLOW_FETCH_MS");
    printf("break: %u %s\n", (unsigned)cda.rc, message(&cda));

    check(oclose(&cda), &cda, "close");
    check(ologof(&lda), &lda, "logoff");
    printf("logged off\n");
    return 0;
}
