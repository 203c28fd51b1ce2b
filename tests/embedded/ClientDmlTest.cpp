// Statements that change rows through the client: array binds, array DML that stops at a
// failing row, transactions as other sessions see them, locks, DDL.
#include "ClientFixture.h"

#include "Catalog.h"
#include "Judges.h"
#include "OciRows.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <dlfcn.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace octest;

TEST_F(EmpFixture, InsertWithArrayBindsCommitAndArrayFetch)
{
    // Five rows bound as arrays: integer, zero-terminated string with a null,
    // double, and the 7-byte DATE.
    sb4 empno[5] = {7369, 7499, 7521, 7566, 7654};
    char ename[5][11] = {"SMITH", "ALLEN", "", "JONES", "MARTIN"};
    sb2 enameInd[5] = {0, 0, -1, 0, 0};
    double sal[5] = {800, 1600.5, 1250.25, 2975, 1250};
    unsigned char hired[5][7];
    for (int i = 0; i < 5; ++i) {
        unsigned char d[7] = {120, 80, 12, static_cast<unsigned char>(17 + i), 1, 1, 1}; // 1980-12-(17+i)
        std::memcpy(hired[i], d, 7);
    }
    {
        Stmt ins(s, "insert into emp(empno, ename, sal, hired) values (:empno, :ename, :sal, :hired)");
        OCIBind* b[4] = {};
        api().OCIBindByName(ins.h, &b[0], s.err, reinterpret_cast<const OraText*>(":EMPNO"), -1, empno, sizeof(sb4),
                            SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        api().OCIBindByName(ins.h, &b[1], s.err, reinterpret_cast<const OraText*>(":ename"), -1, ename, 11, SQLT_STR,
                            enameInd, nullptr, nullptr, 0, nullptr, 0);
        api().OCIBindByName(ins.h, &b[2], s.err, reinterpret_cast<const OraText*>(":Sal"), -1, sal, sizeof(double),
                            SQLT_FLT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        api().OCIBindByName(ins.h, &b[3], s.err, reinterpret_cast<const OraText*>(":hired"), -1, hired, 7, SQLT_DAT,
                            nullptr, nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(ins.execute(5), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(ins.attrUb4(OCI_ATTR_ROW_COUNT), 5u);
        EXPECT_EQ(ins.attrUb2(OCI_ATTR_STMT_TYPE), OCI_STMT_INSERT);
        EXPECT_EQ(ins.attrUb2(OCI_ATTR_SQLFNCODE), 3);
    }
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, 0), OCI_SUCCESS);

    Stmt sel(s, "select empno, ename, sal, hired from emp order by empno");
    EXPECT_EQ(sel.attrUb2(OCI_ATTR_STMT_TYPE), OCI_STMT_SELECT);
    ASSERT_EQ(sel.execute(0), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(sel.attrUb4(OCI_ATTR_PARAM_COUNT), 4u);

    struct Expect {
        const char* name;
        ub2 type, size;
        sb2 precision;
        sb1 scale;
        ub1 nullable;
        ub2 csid;
    } expect[] = {{"EMPNO", SQLT_NUM, 22, 4, 0, 0, 0},
                  {"ENAME", SQLT_CHR, 10, 0, 0, 1, 873},
                  {"SAL", SQLT_NUM, 22, 7, 2, 1, 0},
                  {"HIRED", SQLT_DAT, 7, 0, 0, 1, 0}};
    // A column's name stays readable after its descriptor is freed, while the
    // statement lives (clients copy the names after the describe).
    const char* keptNames[4] = {};
    ub4 keptLens[4] = {};
    for (ub4 i = 0; i < 4; ++i) {
        OCIParam* p = nullptr;
        ASSERT_EQ(api().OCIParamGet(sel.h, OCI_HTYPE_STMT, s.err, reinterpret_cast<dvoid**>(&p), i + 1), OCI_SUCCESS);
        char* name = nullptr;
        ub4 nameLen = 0;
        ub2 type = 0, size = 0, csid = 0;
        sb2 prec = 0;
        sb1 scale = 0;
        ub1 isNull = 0;
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &nameLen, OCI_ATTR_NAME, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &prec, nullptr, OCI_ATTR_PRECISION, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &isNull, nullptr, OCI_ATTR_IS_NULL, s.err);
        api().OCIAttrGet(p, OCI_DTYPE_PARAM, &csid, nullptr, OCI_ATTR_CHARSET_ID, s.err);
        EXPECT_EQ(std::string(name, nameLen), expect[i].name);
        EXPECT_EQ(type, expect[i].type) << expect[i].name;
        EXPECT_EQ(size, expect[i].size) << expect[i].name;
        EXPECT_EQ(prec, expect[i].precision) << expect[i].name;
        EXPECT_EQ(scale, expect[i].scale) << expect[i].name;
        EXPECT_EQ(isNull, expect[i].nullable) << expect[i].name;
        EXPECT_EQ(csid, expect[i].csid) << expect[i].name;
        keptNames[i] = name;
        keptLens[i] = nameLen;
        api().OCIDescriptorFree(p, OCI_DTYPE_PARAM);
    }
    for (ub4 i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(keptNames[i], keptLens[i]), expect[i].name);

    sb4 outNo[2];
    char outName[2][11];
    sb2 nameInd[2];
    ub2 nameLen[2];
    double outSal[2];
    unsigned char outDate[2][7];
    OCIDefine* d[4] = {};
    api().OCIDefineByPos(sel.h, &d[0], s.err, 1, outNo, sizeof(sb4), SQLT_INT, nullptr, nullptr, nullptr, 0);
    api().OCIDefineByPos(sel.h, &d[1], s.err, 2, outName, 11, SQLT_STR, nameInd, nameLen, nullptr, 0);
    api().OCIDefineByPos(sel.h, &d[2], s.err, 3, outSal, sizeof(double), SQLT_FLT, nullptr, nullptr, nullptr, 0);
    api().OCIDefineByPos(sel.h, &d[3], s.err, 4, outDate, 7, SQLT_DAT, nullptr, nullptr, nullptr, 0);

    std::vector<std::string> names;
    std::vector<double> sals;
    sword rc = OCI_SUCCESS;
    int fetches = 0;
    while (rc == OCI_SUCCESS) {
        rc = sel.fetch(2);
        ub4 got = sel.attrUb4(OCI_ATTR_ROWS_FETCHED);
        for (ub4 r = 0; r < got; ++r) {
            names.push_back(nameInd[r] == -1 ? "<null>" : std::string(outName[r], nameLen[r]));
            sals.push_back(outSal[r]);
            EXPECT_EQ(outDate[r][3], 17 + names.size() - 1);
        }
        ++fetches;
    }
    EXPECT_EQ(rc, OCI_NO_DATA);
    EXPECT_EQ(fetches, 3);
    EXPECT_EQ(sel.attrUb4(OCI_ATTR_ROW_COUNT), 5u);
    EXPECT_EQ(names, (std::vector<std::string>{"SMITH", "ALLEN", "<null>", "JONES", "MARTIN"}));
    EXPECT_EQ(sals, (std::vector<double>{800, 1600.5, 1250.25, 2975, 1250}));
    // After the last row: no data again.
    EXPECT_EQ(sel.fetch(2), OCI_NO_DATA);
}

TEST_F(EmpFixture, ArrayDmlStopsAtTheFailingElement)
{
    sb4 empno[4] = {1, 2, 1, 4};
    Stmt ins(s, "insert into emp(empno) values (:1)");
    OCIBind* b = nullptr;
    api().OCIBindByPos(ins.h, &b, s.err, 1, empno, sizeof(sb4), SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(ins.execute(4), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1);
    EXPECT_EQ(ins.attrUb4(OCI_ATTR_ROW_COUNT), 2u);
    // The rest, from the element after the failing one (row offset 3).
    EXPECT_EQ(ins.execute(4, 3), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(ins.attrUb4(OCI_ATTR_ROW_COUNT), 1u);
    EXPECT_EQ(s.scalar("select count(*) from emp"), "3");
}

// Each element of an array INSERT is a statement of its own for what its row triggers do too:
// a failing element undoes its trigger's change alone, and an element that meets another
// session's lock through its trigger leaves the elements before it done once each.
TEST_F(EmpFixture, ArrayInsertElementsKeepTheirTriggersChangesOnce)
{
    s.run("create table hits (id number primary key, n number)");
    s.run("insert into hits values (1, 0)");
    s.run("insert into hits values (2, 0)");
    s.run("create or replace trigger emp_hit after insert on emp for each row "
          "begin update hits set n = n + 1 where id = :new.sal; end;");
    s.run("commit");
    setenv("QZDB_LOCK_TIMEOUT_MS", "200", 1);
    Session other;
    ASSERT_EQ(other.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    unsetenv("QZDB_LOCK_TIMEOUT_MS");
    struct Case {
        std::vector<sb4> empno, sal;
        bool lockHeld;        // the first session holds the row of hits 2
        int code;             // of the failing element
        ub4 rows;             // done before it
        const char* hits;     // n of hits 1 and 2 as the inserting session sees them
    };
    const Case cases[] = {
        {{1, 2, 1, 4}, {1, 1, 2, 1}, false, 1, 2, "2 0"}, // a duplicate key after its trigger ran
        {{1, 2, 3, 4}, {1, 1, 2, 1}, true, 54, 2, "2 0"},  // a locked row: the first two once
        {{1, 2, 3, 4}, {1, 2, 1, 1}, true, 54, 1, "1 0"},
        {{1, 2, 3}, {1, 1, 1}, true, 0, 3, "3 0"},
        // further on in a long array
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 1, 1, 1, 1, 1, 2, 1, 1}, true, 54, 6, "6 0"},
        {{1, 2, 3, 4, 5, 3, 7}, {1, 1, 1, 1, 1, 2, 1}, false, 1, 5, "5 0"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, true, 0, 10, "10 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with " << c.rows << " rows, ORA-" << c.code);
        if (c.lockHeld)
            s.run("update hits set n = n where id = 2");
        std::vector<sb4> empno = c.empno, sal = c.sal;
        Stmt ins(other, "insert into emp(empno, sal) values (:1, :2)");
        OCIBind* b[2] = {};
        api().OCIBindByPos(ins.h, &b[0], other.err, 1, empno.data(), sizeof(sb4), SQLT_INT, nullptr, nullptr, nullptr,
                           0, nullptr, 0);
        api().OCIBindByPos(ins.h, &b[1], other.err, 2, sal.data(), sizeof(sb4), SQLT_INT, nullptr, nullptr, nullptr, 0,
                           nullptr, 0);
        const sword rc = ins.execute(ub4(empno.size()));
        if (c.code == 0) {
            EXPECT_EQ(rc, OCI_SUCCESS) << other.errorText();
        } else {
            ASSERT_EQ(rc, OCI_ERROR);
            EXPECT_EQ(other.errorCode(), c.code) << other.errorText();
            ub4 offset = 99;
            api().OCIAttrGet(other.err, OCI_HTYPE_ERROR, &offset, nullptr, OCI_ATTR_DML_ROW_OFFSET, other.err);
            EXPECT_EQ(offset, c.rows);
        }
        EXPECT_EQ(ins.attrUb4(OCI_ATTR_ROW_COUNT), c.rows);
        EXPECT_EQ(other.scalar("select count(*) from emp"), std::to_string(c.rows));
        EXPECT_EQ(other.scalar("select listagg(n, ' ') within group (order by id) from hits"), c.hits);
        other.run("rollback");
        s.run("rollback");
    }
}

// When the iterations done cannot be kept, none of the statement stays, and the error says
// so: no rows, the row offset at the first row, and both failures in the text.
TEST_F(EmpFixture, ArrayDmlThatCannotKeepItsRowsKeepsNone)
{
    s.run("insert into emp(empno) values (10)"); // earlier work of the transaction stays
    sb4 empno[4] = {1, 2, 2, 4};
    Stmt ins(s, "insert into emp(empno) values (:1)");
    OCIBind* b = nullptr;
    api().OCIBindByPos(ins.h, &b, s.err, 1, empno, sizeof(sb4), SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
    struct Case {
        ub4 iters, rowoff;
        bool rowFails; // an iteration fails before the keep
    };
    for (const Case& c : {Case{4, 0, true}, Case{2, 0, false}, Case{4, 1, true}}) {
        SCOPED_TRACE(testing::Message() << "iters " << c.iters << " rowoff " << c.rowoff);
        setenv("QZDB_FAULT", "ORA=54,CALL=Unit::keep", 1);
        const sword rc = ins.execute(c.iters, c.rowoff);
        unsetenv("QZDB_FAULT");
        EXPECT_EQ(rc, OCI_ERROR);
        EXPECT_EQ(s.errorCode(), 54) << s.errorText();
        EXPECT_EQ(s.errorText().find("ORA-00001") != std::string::npos, c.rowFails) << s.errorText();
        EXPECT_EQ(ins.attrUb4(OCI_ATTR_ROW_COUNT), 0u);
        ub4 offset = 99;
        api().OCIAttrGet(s.err, OCI_HTYPE_ERROR, &offset, nullptr, OCI_ATTR_DML_ROW_OFFSET, s.err);
        EXPECT_EQ(offset, c.rowoff);
        EXPECT_EQ(s.scalar("select count(*) from emp"), "1");
    }
    // Nothing of it lingers (neither rows nor their locks): the same rows go in afterwards.
    EXPECT_EQ(ins.execute(2), OCI_SUCCESS) << s.errorText();
    s.run("commit");
    Session other;
    ASSERT_EQ(other.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    EXPECT_EQ(other.scalar("select count(*) from emp"), "3");
}

// A commit inside a block that fails (a deferred key) undoes the transaction; when writing
// cannot start again at once, the block's next change starts it itself: it is never written
// outside the session's transaction, where no rollback could take it back.
TEST_F(EmpFixture, AChangeAfterAFailedCommitInABlockStaysInTheTransaction)
{
    s.run("create table dp (id number primary key)");
    s.run("create table dc (pid number)");
    s.run("alter table dc add constraint dc_p foreign key (pid) references dp deferrable initially deferred");
    setenv("QZDB_FAULT", "ORA=54,CALL=Connection::commit:begin", 1);
    const sword rc = s.exec("begin insert into dc values (9); begin commit; exception when others then null; end; "
                            "insert into emp(empno) values (77); end;");
    unsetenv("QZDB_FAULT");
    ASSERT_EQ(rc, OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(s.scalar("select count(*) from emp where empno = 77"), "1");
    Session other;
    ASSERT_EQ(other.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    EXPECT_EQ(other.scalar("select count(*) from emp where empno = 77"), "0");
    s.run("rollback");
    EXPECT_EQ(other.scalar("select count(*) from emp where empno = 77"), "0");
    EXPECT_EQ(s.scalar("select count(*) from dc"), "0");
}

TEST_F(EmpFixture, UncommittedChangesAreInvisibleToOtherSessions)
{
    Session other;
    ASSERT_EQ(other.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    s.run("insert into emp(empno, ename) values (1, 'KING')");
    EXPECT_EQ(s.scalar("select count(*) from emp"), "1");
    EXPECT_EQ(other.scalar("select count(*) from emp"), "0");
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, 0), OCI_SUCCESS);
    EXPECT_EQ(other.scalar("select count(*) from emp"), "1");
    // Rollback undoes only what is not committed.
    s.run("delete from emp");
    ASSERT_EQ(api().OCITransRollback(s.svc, s.err, 0), OCI_SUCCESS);
    EXPECT_EQ(s.scalar("select ename from emp"), "KING");
}

TEST_F(EmpFixture, LockConflictEndsWithOra00054)
{
    Session other;
    ASSERT_EQ(other.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS);
    setenv("QZDB_LOCK_TIMEOUT_MS", "200", 1);
    Session third;
    ASSERT_EQ(third.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS);
    unsetenv("QZDB_LOCK_TIMEOUT_MS");
    s.run("insert into emp(empno) values (1)");
    s.run("commit");
    s.run("update emp set ename = 'A' where empno = 1");
    EXPECT_EQ(third.exec("insert into emp(empno) values (2)"), OCI_SUCCESS) << third.errorText();
    EXPECT_EQ(third.exec("update emp set ename = 'B' where empno = 1"), OCI_ERROR);
    EXPECT_EQ(third.errorCode(), 54) << third.errorText();
}

TEST_F(EmpFixture, DdlCommitsOpenWork)
{
    Session other;
    ASSERT_EQ(other.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS);
    s.run("insert into emp(empno) values (1)");
    s.run("create table t2(x number)");
    EXPECT_EQ(other.scalar("select count(*) from emp"), "1");
}

TEST_F(EmpFixture, Sqlite3ToolSeesCommittedRowsOnly)
{
    if (!qztest::haveJudge("sqlite3"))
        return;
    auto count = [&] {
        QProcess p;
        p.start("sqlite3", {QString::fromStdString(db.path() + "/SCOTT.db"), "select count(*) from emp"});
        p.waitForFinished(qztest::kHangLimitMs);
        return p.readAllStandardOutput().trimmed().toStdString();
    };
    s.run("insert into emp(empno, ename) values (1, 'KING')");
    EXPECT_EQ(count(), "0");
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, 0), OCI_SUCCESS);
    EXPECT_EQ(count(), "1");
    QProcess p;
    p.start("sqlite3", {QString::fromStdString(db.path() + "/SCOTT.db"), "select ename, typeof(empno) from emp"});
    p.waitForFinished(qztest::kHangLimitMs);
    EXPECT_EQ(p.readAllStandardOutput().trimmed().toStdString(), "KING|integer");
}

// A session takes its new rows' rowids from blocks shared by the sessions, checked against the
// largest rowid it sees: a row another writer committed between two of its transactions, with
// the next rowid SQLite chose itself, is seen by the rowids of its next transaction.
TEST_F(EmpFixture, RowsWrittenBesideTheSessionBetweenItsTransactionsKeepTheirRowids)
{
    s.run("create table notes (body clob)"); // (no typed column: a plain SQLite writer may write it)
    s.run("insert into notes values ('first')");
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, 0), OCI_SUCCESS);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((db.path() + "/SCOTT.db").c_str(), &raw), SQLITE_OK);
    sqlite3_busy_timeout(raw, 5000);
    const int rc = sqlite3_exec(raw, "INSERT INTO NOTES (BODY) VALUES ('beside')", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    ASSERT_EQ(rc, SQLITE_OK);
    for (const char* body : {"second", "third"})
        EXPECT_EQ(s.exec(std::string("insert into notes values ('") + body + "')"), OCI_SUCCESS) << s.errorText();
    ASSERT_EQ(api().OCITransCommit(s.svc, s.err, 0), OCI_SUCCESS);
    EXPECT_EQ(rows(s, "select body from notes order by rowid"), "first;beside;second;third");
}

// The rows of an array INSERT outlive another session's turn at writing (which takes SQLite's
// transaction from under the session's uncommitted work) as the columns made them.
TEST_F(EmpFixture, ArrayInsertedRowsOutliveAnotherSessionsWrite)
{
    s.run("insert into emp (empno, ename) values (1, 'KING')");
    sb4 empno[4] = {11, 12, 13, 14};
    char ename[4][11] = {"SMITH", "ALLEN", "WARD", "JONES"};
    char sal[4][9] = {"800.004", "1600.5", "1250.255", "-2975"};
    char hired[4][11] = {"1980-12-17", "1981-02-20", "1981-02-22", "1981-04-02"};
    Stmt ins(s, "insert into emp (empno, ename, sal, hired) values (:1, :2, :3, to_date(:4, 'YYYY-MM-DD'))");
    OCIBind* b[4] = {};
    api().OCIBindByPos(ins.h, &b[0], s.err, 1, empno, sizeof(sb4), SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
    api().OCIBindByPos(ins.h, &b[1], s.err, 2, ename, 11, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
    api().OCIBindByPos(ins.h, &b[2], s.err, 3, sal, 9, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
    api().OCIBindByPos(ins.h, &b[3], s.err, 4, hired, 11, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_EQ(ins.execute(4), OCI_SUCCESS) << s.errorText();
    Session other;
    ASSERT_EQ(other.logon("SCOTT", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    other.run("insert into emp (empno, ename) values (2, 'BLAKE')");
    other.run("commit");
    s.run("update emp set ename = 'MARTIN' where empno = 13");
    s.run("commit");
    const char* want = "1 KING  ;2 BLAKE  ;11 SMITH 800 1980-12-17;12 ALLEN 1600.5 1981-02-20;"
                       "13 MARTIN 1250.26 1981-02-22;14 JONES -2975 1981-04-02";
    EXPECT_EQ(rows(other, "select empno || ' ' || ename || ' ' || sal || ' ' || to_char(hired, 'YYYY-MM-DD') "
                          "from emp order by empno"),
              want);
}

// A NaN bound as a native double goes into a NUMBER, which holds none:
// ORA-01426, as Oracle answers. The BINARY types would keep it; the engine
// cannot, so it says so rather than storing NULL.
TEST_F(EmpFixture, ABoundNaNIsRefusedNotStoredAsNull)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        ub2 type;
        int code;
    } cases[] = {{SQLT_FLT, 1426}, {SQLT_BDOUBLE, 3001}};
    for (const auto& c : cases) {
        Stmt ins(s, "insert into emp (empno, sal) values (1, :sal)");
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByPos(ins.h, &b, s.err, 1, const_cast<double*>(&nan), sizeof nan, c.type, nullptr,
                                     nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        EXPECT_EQ(ins.execute(1), OCI_ERROR) << c.type;
        EXPECT_EQ(s.errorCode(), c.code) << s.errorText();
    }
    EXPECT_EQ(s.scalar("select count(*) from emp"), "0");
}
