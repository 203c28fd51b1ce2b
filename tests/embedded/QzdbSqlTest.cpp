// qzdb sql: a schema's scripts run into a database as SQL*Plus runs them.
#include "OciClient.h"
#include "QzdbRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace octest;

namespace {

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper but not the
// calling test, which goes on without the file. The QFile closes when it goes out of scope, so the
// text is on disk before the tool starts. An existing file is replaced.
void write(const QString& path, const char* text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Each test gets its own temporary directory, and so its own database with the one user app. The
// directory and all in it are removed with the fixture.
struct QzdbSql : ::testing::Test {
    QTemporaryDir dir;
    QString db;

    // A fatal failure here keeps the test body from running, so the tests can count on the
    // database and the user being there. The password goes in as a line of standard input.
    void SetUp() override
    {
        db = dir.filePath("db");
        ASSERT_EQ(qzdb({"create", db}).code, 0);
        ASSERT_EQ(qzdb({"user", "add", db, "app"}, "pw\n").code, 0);
    }
    ToolRun sql(const QString& script) { return qzdb({"sql", db, "app", script}, "pw\n"); }
    // Looks from a session of its own after the tool has ended, so it sees what the script
    // committed and not merely what it executed.
    std::string scalar(const std::string& query)
    {
        Session s;
        EXPECT_EQ(s.logon("app", "pw", db.toStdString()), OCI_SUCCESS) << s.errorText();
        return s.scalar(query);
    }
};

} // namespace

// A schema script as modellers and export tools write it: comments, client settings, a
// variable for the prefix, DDL over several lines, PL/SQL blocks ended by "/", a script
// called beside this one with an argument, and the statements that fail named by line.
TEST_F(QzdbSql, LoadsASchemaScript)
{
    QDir(dir.path()).mkdir("parts");
    // The dot ends the variable's name: with pre set to app by the caller, &pre._items becomes
    // app_items. &1 is the first argument of the call, here 4.
    write(dir.filePath("parts/rows.sql"),
          "-- called with the id to insert\n"
          "insert into &pre._items values (&1, 'from rows');\n");
    write(dir.filePath("parts/schema.sql"),
          "REM the application's schema\n"
          "SET ECHO ON\n"
          "SET FEEDBACK OFF\n"
          "DEFINE pre = app\n"
          "PROMPT creating &pre._items\n"
          "WHENEVER SQLERROR CONTINUE\n"
          "CREATE TABLE &pre._items (\n"
          "  id   NUMBER CONSTRAINT items_pk PRIMARY KEY,\n"
          "\n"
          "  name VARCHAR2(20) -- a comment; with a semicolon\n"
          ");\n"
          "COLUMN name FORMAT a20\n"
          "BEGIN\n"
          "  INSERT INTO app_items VALUES (1, 'one');\n"
          "  INSERT INTO app_items VALUES (2, 'semi;colon');\n"
          "END;\n"
          "/\n"
          "insert into app_items values (3, 'three')\n"
          "/\n"
          "create table broken (;\n"
          "@@rows.sql 4\n"
          "HOST rm -rf /tmp/nothing\n"
          "select count(*) from app_items;\n"
          "EXIT\n"
          "insert into app_items values (99, 'after exit');\n");
    const ToolRun r = sql(dir.filePath("parts/schema.sql"));
    EXPECT_EQ(r.code, 1) << r.err; // two failed
    EXPECT_NE(r.out.find("creating app_items\n"), std::string::npos) << r.out;
    // Three rows come from this script and one from rows.sql, which makes 4. The row count line is
    // expected although the script sets FEEDBACK OFF.
    EXPECT_NE(r.out.find("COUNT(*)\n4\n1 row selected."), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("schema.sql:20: create table broken: ORA-"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("schema.sql:22: HOST: "), std::string::npos) << r.err;
    // The five are CREATE TABLE, the block, the insert of 3, the insert in rows.sql and the
    // select. The two failures, the broken CREATE and HOST, are counted apart from them.
    EXPECT_NE(r.err.find("qzdb sql: 5 statements run, 2 failed"), std::string::npos) << r.err;
    // The script has no COMMIT, so these rows are visible here because EXIT commits. Row 99 is
    // missing because it stands after EXIT.
    EXPECT_EQ(scalar("select listagg(id || name, ',') within group (order by id) from app_items"),
              "1one,2semi;colon,3three,4from rows");
    EXPECT_EQ(scalar("select constraint_name from user_constraints where table_name = 'APP_ITEMS'"), "ITEMS_PK");
}

TEST_F(QzdbSql, WheneverSqlerrorExitStopsTheScript)
{
    // The rollback takes back the insert of 1, but the table stays because DDL commits by itself.
    // That is why the count below finds t and gives 0.
    write(dir.filePath("stop.sql"),
          "create table t (a number);\n"
          "insert into t values (1);\n"
          "WHENEVER SQLERROR EXIT 3 ROLLBACK\n"
          "insert into t values ('x');\n"
          "insert into t values (2);\n");
    ToolRun r = sql(dir.filePath("stop.sql"));
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("stop.sql:4: insert into t: ORA-01722"), std::string::npos) << r.err;
    EXPECT_EQ(scalar("select count(*) from t"), "0"); // rolled back, and nothing after it ran

    // SPOOL copies what is printed from there on to a file (.lst added), until SPOOL OFF
    const QByteArray ok = "insert into t values (5);\nWHENEVER SQLERROR EXIT SQL.SQLCODE\nspool " +
                          dir.filePath("out").toUtf8() + "\nprompt kept\nselect a from t;\nspool off\n"
                          "prompt not kept\ncommit;\n";
    write(dir.filePath("ok.sql"), ok.constData());
    r = sql(dir.filePath("ok.sql"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("3 statements run, 0 failed"), std::string::npos) << r.err;
    // The table was left empty by stop.sql, so the single row is the 5 that ok.sql inserted and
    // committed.
    EXPECT_EQ(scalar("select count(*) from t"), "1");
    QFile spooled(dir.filePath("out.lst"));
    ASSERT_TRUE(spooled.open(QIODevice::ReadOnly));
    EXPECT_EQ(spooled.readAll().toStdString(), "kept\nA\n5\n1 row selected.\n");
}

TEST_F(QzdbSql, RefusesWhatItCannotRun)
{
    // Three different faults, one to a line: a script that does not exist, a variable with no
    // value, and a last statement with neither semicolon nor slash. All three are reported in one
    // run, so an error does not stop a script that has no WHENEVER SQLERROR EXIT.
    write(dir.filePath("bad.sql"), "@nowhere\nselect '&undefined' from dual;\nselect 1 from dual\n");
    const ToolRun r = sql(dir.filePath("bad.sql"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("bad.sql:1: @ nowhere: unable to open"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bad.sql:2: select '&undefined' from: substitution variable &UNDEFINED"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("bad.sql:3: select 1 from: not ended"), std::string::npos) << r.err;
    // Exit code 2 stands for a command line that is not complete, here one without the script.
    // Code 1 stands for a complete one that fails.
    const struct {
        QStringList args;
        QByteArray input;
        int code;
    } runs[] = {
        {{"sql", db, "app", dir.filePath("none.sql")}, "pw\n", 1},
        {{"sql", db, "app", dir.filePath("bad.sql")}, "wrong\n", 1}, // ORA-01017
        {{"sql", db, "app"}, "pw\n", 2},
        {{"sql", dir.filePath("nodb"), "app", dir.filePath("bad.sql")}, "pw\n", 1},
    };
    for (const auto& run : runs) {
        const ToolRun t = qzdb(run.args, run.input);
        EXPECT_EQ(t.code, run.code) << run.args.join(' ').toStdString() << "\n" << t.err;
    }
}

// A script's UPDATE judges its keys at the statement's end, as the client's does.
TEST_F(QzdbSql, AnUpdateMayShiftAKey)
{
    // Moving 1 to 2 meets the row that still holds 2, so a check after each row would raise a
    // duplicate key. At the end of the statement the keys are 2 and 3, which are unique.
    write(dir.filePath("shift.sql"), "create table k (id number constraint k_pk primary key);\n"
                                     "insert into k values (1);\ninsert into k values (2);\n"
                                     "update k set id = id + 1;\ncommit;\n");
    const ToolRun r = sql(dir.filePath("shift.sql"));
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(scalar("select listagg(id, ',') within group (order by id) from k"), "2,3");
}

// A query that fails on a later row keeps the rows before it printed and fails as a whole,
// as SQL*Plus shows the error after them.
TEST_F(QzdbSql, AFetchErrorFailsTheQuery)
{
    // The first row gives 10 / 1 = 10 and is printed. The second divides by zero, which is
    // ORA-01476.
    write(dir.filePath("fetch.sql"), "create table n (id number, d number);\n"
                                     "insert into n values (1, 1);\ninsert into n values (2, 0);\n"
                                     "select id, 10 / d from n;\n");
    const ToolRun r = sql(dir.filePath("fetch.sql"));
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("1\t10\n"), std::string::npos) << r.out;
    // The closing count is left out, since it would make the query look complete.
    EXPECT_EQ(r.out.find("row selected"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("fetch.sql:4: select id, 10: ORA-01476"), std::string::npos) << r.err;
}
