// Reads begin no transaction: after another session commits, the next statement of
// a session that only read sees the change, and the session can write at once.
#include "OciClient.h"

#include "Connection.h"
#include "SqlGate.h"
#include "SqliteStatement.h"
#include "TranslationCache.h"
#include "VornPackage.h"

#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace octest;

namespace {

struct TwoSessions : ::testing::Test {
    TestDb db;
    Session reader, writer;
    void SetUp() override
    {
        {
            qzdb::Connection conn(db.path(), "SCOTT");
            qzdb::vorn::install(conn);
        }
        setenv("QZDB_LOCK_TIMEOUT_MS", "300", 1);
        ASSERT_EQ(reader.logon("scott", "tiger", db.path()), OCI_SUCCESS) << reader.errorText();
        ASSERT_EQ(writer.logon("scott", "tiger", db.path()), OCI_SUCCESS) << writer.errorText();
        unsetenv("QZDB_LOCK_TIMEOUT_MS");
        reader.run("create table t (n number)");
        reader.run("insert into t values (1)");
        reader.run("commit");
    }

    std::string count(Session& s) { return s.scalar("select count(*) from t"); }

    // The other session adds a row and commits; then the reader can write, and sees
    // the other's row (at once, when `seesAtOnce`) and its own.
    void expectFreshAndWritable(const std::string& what, bool seesAtOnce = true)
    {
        const int before = std::stoi(count(writer));
        writer.run("insert into t values (2)");
        writer.run("commit");
        if (seesAtOnce) {
            EXPECT_EQ(count(reader), std::to_string(before + 1)) << what;
        }
        EXPECT_EQ(reader.exec("insert into t values (3)"), OCI_SUCCESS) << what << ": " << reader.errorText();
        EXPECT_EQ(count(reader), std::to_string(before + 2)) << what;
        EXPECT_EQ(reader.exec("commit"), OCI_SUCCESS) << what << ": " << reader.errorText();
        EXPECT_EQ(count(writer), std::to_string(before + 2)) << what;
    }
};

// A statement that opens `:c` and the rows it fetches from it (all of them or `limit`).
int fetchRefCursor(Session& s, const std::string& block, int limit, OCIStmt** keep = nullptr)
{
    OCIStmt* cur = nullptr;
    api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&cur), OCI_HTYPE_STMT, 0, nullptr);
    {
        Stmt st(s, block);
        OCIBind* b = nullptr;
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":c"), -1, &cur, 0, SQLT_RSET, nullptr,
                            nullptr, nullptr, 0, nullptr, 0);
        if (st.execute(1) != OCI_SUCCESS) {
            ADD_FAILURE() << s.errorText();
            api().OCIHandleFree(cur, OCI_HTYPE_STMT);
            return -1;
        }
    }
    static char buf[300]; // a cursor kept open is fetched into it later
    OCIDefine* d = nullptr;
    api().OCIDefineByPos(cur, &d, s.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr, 0);
    int rows = 0;
    while ((limit < 0 || rows < limit) && api().OCIStmtFetch2(cur, s.err, 1, OCI_FETCH_NEXT, 0, 0) == OCI_SUCCESS)
        ++rows;
    if (keep)
        *keep = cur;
    else
        api().OCIHandleFree(cur, OCI_HTYPE_STMT);
    return rows;
}

} // namespace

TEST_F(TwoSessions, FinishedReadsLeaveNoTransactionOpen)
{
    struct Case {
        const char* what;
        std::function<void(Session&)> read;
    } cases[] = {
        {"plain select fetched to the end",
         [](Session& s) {
             Stmt st(s, "select n from t");
             ASSERT_EQ(st.execute(0), OCI_SUCCESS);
             char buf[40];
             OCIDefine* d = nullptr;
             api().OCIDefineByPos(st.h, &d, s.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr, 0);
             EXPECT_EQ(st.fetch(10), OCI_NO_DATA);
         }},
        {"read-only block", [](Session& s) { s.run("declare k number; begin select count(*) into k from t; end;"); }},
        {"block with a committed change and reads after it",
         [](Session& s) {
             s.run("declare k number; begin insert into t values (9); delete from t where n = 9; commit;\n"
                   "select count(*) into k from t; end;");
         }},
        {"update of no row", [](Session& s) { s.run("update t set n = 0 where n = 99"); }},
        {"block whose insert failed and was handled",
         [](Session& s) {
             s.run("begin update t set n = 0 where n = 99; insert into t values (1 / 0);\n"
                   "exception when zero_divide then null; end;");
         }},
        {"block that failed", [](Session& s) { EXPECT_EQ(s.exec("begin insert into t values (1 / 0); end;"), OCI_ERROR); }},
        {"insert that failed", [](Session& s) { EXPECT_EQ(s.exec("insert into t values (1 / 0)"), OCI_ERROR); }},
        {"existence of a file system item",
         [](Session& s) {
             Stmt st(s, "begin :r := \"VORN\".\"FILE_EXISTS\"(P_FILENAME => 'x.txt'); end;");
             char r[4] = {};
             OCIBind* b = nullptr;
             api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":r"), -1, r, sizeof r, SQLT_STR,
                                 nullptr, nullptr, nullptr, 0, nullptr, 0);
             ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
             EXPECT_STREQ(r, "N");
         }},
        {"file system listing fetched to the end",
         [](Session& s) {
             EXPECT_EQ(fetchRefCursor(s, "begin \"VORN\".\"GET_DIR\"(P_PATH => '\\', P_MASK => '*', P_CRS => :c); end;", -1),
                       1);
         }},
        {"ref cursor fetched to the end",
         [](Session& s) { EXPECT_EQ(fetchRefCursor(s, "begin open :c for select n from t; end;", -1), 1); }},
        // the check of the kept translation began a read transaction for the query to start in
        {"query of a missing table", [](Session& s) { EXPECT_EQ(s.exec("select n from no_such_table"), OCI_ERROR); }},
        {"query described only",
         [](Session& s) {
             Stmt st(s, "select n from t");
             EXPECT_EQ(api().OCIStmtExecute(s.svc, st.h, s.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY),
                       OCI_SUCCESS);
         }},
    };
    for (const Case& c : cases) {
        writer.run("delete from t where n > 1");
        writer.run("commit");
        // The listing has one folder to show.
        if (std::string(c.what).find("listing") != std::string::npos)
            writer.run("begin \"VORN\".\"CREATE_DIR\"(P_DIRNAME => 'd'); commit; end;");
        c.read(reader);
        expectFreshAndWritable(c.what);
        writer.run("delete from vorn_items");
        writer.run("commit");
    }
}

// A block that changed something keeps its transaction until COMMIT, however much it read;
// another session meanwhile sees none of it and changes other rows.
TEST_F(TwoSessions, BlockWithChangeKeepsItsTransaction)
{
    reader.run("declare k number; begin select count(*) into k from t; insert into t values (5);\n"
               "select count(*) into k from t; end;");
    EXPECT_EQ(writer.scalar("select count(*) from t"), "1");
    EXPECT_EQ(writer.exec("insert into t values (6)"), OCI_SUCCESS) << writer.errorText();
    writer.run("commit");
    EXPECT_EQ(reader.scalar("select count(*) from t"), "3");
    reader.run("commit");
    EXPECT_EQ(writer.scalar("select count(*) from t"), "3");
    // A file system change through the package is the same.
    reader.run("begin \"VORN\".\"CREATE_DIR\"(P_DIRNAME => 'kept'); end;");
    EXPECT_EQ(writer.scalar("select count(*) from vorn_items"), "0");
    reader.run("rollback");
    EXPECT_EQ(reader.scalar("select count(*) from vorn_items"), "0");
}

// A cursor left half-fetched keeps reading what it started on, as Oracle's read
// consistency does, but does not keep its session from writing. While it stays open
// without a write, the session's other queries read its snapshot too (one snapshot per
// connection): they are not judged here.
TEST_F(TwoSessions, HalfFetchedCursorDoesNotBlockWrites)
{
    reader.run("insert into t select 1 from t");
    reader.run("insert into t select 1 from t");
    reader.run("commit"); // four rows
    struct Case {
        const char* what;
        std::function<OCIStmt*(Session&)> open;
    } cases[] = {
        {"plain select",
         [](Session& s) {
             OCIStmt* h = nullptr;
             api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&h), OCI_HTYPE_STMT, 0, nullptr);
             const std::string sql = "select n + 0.1 + 0.2 from t";
             api().OCIStmtPrepare(h, s.err, reinterpret_cast<const OraText*>(sql.c_str()),
                                  static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
             EXPECT_EQ(api().OCIStmtExecute(s.svc, h, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
             static char buf[40];
             OCIDefine* d = nullptr;
             api().OCIDefineByPos(h, &d, s.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr, 0);
             EXPECT_EQ(api().OCIStmtFetch2(h, s.err, 1, OCI_FETCH_NEXT, 0, 0), OCI_SUCCESS);
             return h;
         }},
        {"ref cursor",
         [](Session& s) {
             OCIStmt* h = nullptr;
             EXPECT_EQ(fetchRefCursor(s, "begin open :c for select n + 0.1 + 0.2 from t; end;", 1, &h), 1);
             return h;
         }},
    };
    for (const Case& c : cases) {
        writer.run("delete from t where n > 1");
        writer.run("commit");
        ASSERT_EQ(count(reader), "4");
        OCIStmt* open = c.open(reader);
        expectFreshAndWritable(c.what, false);
        // The cursor goes on with the rows it began with: three more of the first four,
        // their numbers exact.
        char buf[40] = {};
        OCIDefine* d = nullptr;
        api().OCIDefineByPos(open, &d, reader.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr, 0);
        std::string more;
        while (api().OCIStmtFetch2(open, reader.err, 1, OCI_FETCH_NEXT, 0, 0) == OCI_SUCCESS) {
            reader.run("insert into t values (4)"); // the session writes while it fetches
            more += std::string(buf) + " ";
        }
        EXPECT_EQ(more, "1.3 1.3 1.3 ") << c.what;
        reader.run("rollback");
        api().OCIHandleFree(open, OCI_HTYPE_STMT);
    }
}

// DDL is a write as well: a cursor left open does not keep it from running.
TEST_F(TwoSessions, HalfFetchedCursorDoesNotBlockDdl)
{
    reader.run("insert into t values (2)");
    reader.run("commit");
    Stmt open(reader, "select n from t order by n");
    ASSERT_EQ(open.execute(0), OCI_SUCCESS);
    char buf[40] = {};
    OCIDefine* d = nullptr;
    api().OCIDefineByPos(open.h, &d, reader.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(open.fetch(1), OCI_SUCCESS);
    writer.run("insert into t values (3)");
    writer.run("commit");
    for (const char* ddl : {"create view v as select n from t", "create table u (x number)", "drop table t"})
        EXPECT_EQ(reader.exec(ddl), OCI_SUCCESS) << ddl << ": " << reader.errorText();
    ASSERT_EQ(open.fetch(1), OCI_SUCCESS) << reader.errorText();
    EXPECT_STREQ(buf, "2");
    EXPECT_EQ(open.fetch(1), OCI_NO_DATA);
}

// Two sessions write at the same time; only the same row is a lock conflict: the second writer
// waits for it ($QZDB_LOCK_TIMEOUT_MS) and gets ORA-00054, never an internal error, also when it
// is the file system package.
TEST_F(TwoSessions, WriterMeetingAnotherWritersRowGetsResourceBusy)
{
    writer.run("begin \"VORN\".\"CREATE_DIR\"(P_DIRNAME => 'x'); commit; end;");
    writer.run("update t set n = 10 where n = 1");
    writer.run("begin \"VORN\".\"RENAME\"(P_ITEMNAME => 'x', P_NEWNAME => 'y'); end;");
    EXPECT_EQ(reader.exec("insert into t values (3)"), OCI_SUCCESS) << reader.errorText();
    struct Case {
        const char* what;
        const char* sql;
    } cases[] = {
        {"update", "update t set n = 11 where n = 1"},
        {"delete", "delete from t"},
        {"block", "begin update t set n = 12; end;"},
        {"file system package", "begin \"VORN\".\"DELETE\"(P_ITEMNAME => 'x'); end;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reader.exec(c.sql), OCI_ERROR) << c.what;
        EXPECT_EQ(reader.errorCode(), 54) << c.what << ": " << reader.errorText();
    }
    writer.run("commit");
    EXPECT_EQ(reader.exec("update t set n = 11 where n = 10"), OCI_SUCCESS) << reader.errorText();
    EXPECT_EQ(reader.exec("begin \"VORN\".\"DELETE\"(P_ITEMNAME => 'y'); end;"), OCI_SUCCESS) << reader.errorText();
    reader.run("commit");
    EXPECT_EQ(writer.scalar("select sum(n) from t"), "14");
    EXPECT_EQ(writer.scalar("select count(*) from vorn_items"), "0");
}

// Each statement reads what other sessions committed before it began (Oracle's read
// committed), inside a transaction too, and the session writes on it.
TEST_F(TwoSessions, EachStatementReadsWhatWasCommittedBeforeIt)
{
    struct Case {
        const char* what;
        const char* sql;
    } cases[] = {
        {"insert", "insert into t values (3)"},
        {"file system package", "begin \"VORN\".\"CREATE_DIR\"(P_DIRNAME => 'x'); end;"},
    };
    for (const Case& c : cases) {
        reader.run("savepoint a");
        reader.run("update t set n = n where n = 1");
        EXPECT_EQ(count(reader), count(writer));
        writer.run("insert into t values (2)");
        writer.run("commit");
        EXPECT_EQ(count(reader), count(writer)) << c.what;
        EXPECT_EQ(reader.exec(c.sql), OCI_SUCCESS) << c.what << ": " << reader.errorText();
        reader.run("commit");
    }
}

// A session's check that its kept translation still fits the catalogue begins a read
// transaction when none is open. A statement started while the check is held runs in that
// transaction, on the catalogue the check saw: a commit of another session after the check
// is not half seen. Letting go of the hold ends the transaction.
TEST_F(TwoSessions, HeldTranslationCheckAndItsStatementShareOneSnapshot)
{
    qzdb::Connection conn(db.path(), "SCOTT");
    const std::string sql = "select count(*) from t";
    auto count = [&](const qzdb::Translation& tr) {
        qzdb::SqliteStatement st = qzdb::SqliteStatement::prepare(conn.db(), tr.sql);
        EXPECT_EQ(sqlite3_step(st.get()), SQLITE_ROW) << sqlite3_errmsg(conn.db());
        return sqlite3_column_int(st.get(), 0);
    };
    EXPECT_EQ(count(qzdb::translateStatement(sql, std::string(), &conn)), 1); // now kept
    EXPECT_EQ(sqlite3_txn_state(conn.db(), "main"), SQLITE_TXN_NONE);
    {
        qzdb::TranslationCache::Hold hold(conn.translations());
        const qzdb::Translation kept = qzdb::translateStatement(sql, std::string(), &conn);
        writer.run("insert into t values (2)");
        writer.run("commit");
        EXPECT_EQ(count(kept), 1);
        hold.release();
        EXPECT_EQ(sqlite3_txn_state(conn.db(), "main"), SQLITE_TXN_NONE);
        EXPECT_EQ(count(kept), 2);
    }
    // Without a hold the check leaves nothing open.
    const qzdb::Translation kept = qzdb::translateStatement(sql, std::string(), &conn);
    EXPECT_EQ(sqlite3_txn_state(conn.db(), "main"), SQLITE_TXN_NONE);
    writer.run("insert into t values (3)");
    writer.run("commit");
    EXPECT_EQ(count(kept), 3);
}
