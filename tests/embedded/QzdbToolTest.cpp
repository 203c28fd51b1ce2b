// The qzdb tool as a user runs it.
#include "OciClient.h"
#include "QzdbRun.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace octest;

TEST(QzdbTool, CreatesDatabasesAndUsers)
{
    QTemporaryDir dir;
    QString db = dir.filePath("db");
    // The steps run in order on one database and build on each other: the second create fails
    // because the first succeeded, and the second alice because the first was added. Code 1 is a
    // request that was understood but failed, code 2 a command the tool does not know.
    struct Step {
        QStringList args;
        QByteArray input;
        int code;
    } steps[] = {
        {{"create", db}, {}, 0},
        {{"create", db}, {}, 1},                       // exists already
        {{"user", "add", db, "alice"}, "s3cret\n", 0}, // password from standard input
        {{"user", "add", db, "alice"}, "x\n", 1},      // exists
        {{"user", "add", db, "bad name"}, "x\n", 1},
        {{"user", "lock", db, "nobody"}, {}, 1},
        {{"user", "frobnicate", db, "alice"}, {}, 2},
        {{"nonsense"}, {}, 2},
    };
    for (const Step& s : steps) {
        ToolRun r = qzdb(s.args, s.input);
        EXPECT_EQ(r.code, s.code) << s.args.join(' ').toStdString() << "\n" << r.err;
        // A failure must also say something on standard error, not just return a code.
        if (s.code != 0) {
            EXPECT_FALSE(r.err.empty());
        }
    }
    // The refused second add must not have changed alice: her first password still works, not the
    // x of the later attempt.
    Session s;
    EXPECT_EQ(s.logon("alice", "s3cret", db.toStdString()), OCI_SUCCESS) << s.errorText();
    s.logoff();
    // An expired password is refused with ORA-28001 even when it is the right one. Setting a new
    // one with passwd also ends the expiry, as the next logon shows.
    ASSERT_EQ(qzdb({"user", "expire", db, "alice"}).code, 0);
    Session expired;
    EXPECT_EQ(expired.logon("alice", "s3cret", db.toStdString()), OCI_ERROR);
    EXPECT_EQ(expired.errorCode(), 28001);
    ASSERT_EQ(qzdb({"user", "passwd", db, "alice"}, "other\n").code, 0);
    Session changed;
    EXPECT_EQ(changed.logon("alice", "other", db.toStdString()), OCI_SUCCESS) << changed.errorText();
    changed.logoff();
    ASSERT_EQ(qzdb({"user", "drop", db, "alice"}).code, 0);
    Session dropped;
    EXPECT_EQ(dropped.logon("alice", "other", db.toStdString()), OCI_ERROR);
    // A dropped user gets the same error as a wrong password.
    EXPECT_EQ(dropped.errorCode(), 1017);
}

TEST(QzdbTool, BuildsTheDemoSchema)
{
    QTemporaryDir dir;
    QString db = dir.filePath("demo");
    // One call makes the database, the user demo and its tables. The input line becomes that
    // user's password, which the logon below uses.
    ToolRun r = qzdb({"demo", db}, "demo\n");
    ASSERT_EQ(r.code, 0) << r.err;
    Session s;
    ASSERT_EQ(s.logon("demo", "demo", db.toStdString()), OCI_SUCCESS) << s.errorText();
    EXPECT_NE(s.scalar("select count(*) from employees"), "0");
    EXPECT_NE(s.scalar("select count(*) from order_lines"), "0");
    // The demo schema holds a file system.
    EXPECT_EQ(s.scalar("select count(*) from vorn_items"), "0");
}

TEST(QzdbTool, InstallsTheFileSystemIntoASchema)
{
    QTemporaryDir dir;
    QString db = dir.filePath("db");
    ASSERT_EQ(qzdb({"create", db}).code, 0);
    ASSERT_EQ(qzdb({"user", "add", db, "files"}, "pw\n").code, 0);
    // No step passes input, so install has to work without asking for a password. An unknown user
    // gives 1, while an unknown action or a missing user gives 2.
    struct Step {
        QStringList args;
        int code;
    } steps[] = {
        {{"vorn", "install", db, "files"}, 0},
        {{"vorn", "install", db, "files"}, 0}, // once is enough; again changes nothing
        {{"vorn", "install", db, "nobody"}, 1},
        {{"vorn", "remove", db, "files"}, 2},
        {{"vorn", "install", db}, 2},
    };
    for (const Step& st : steps) {
        ToolRun r = qzdb(st.args);
        EXPECT_EQ(r.code, st.code) << st.args.join(' ').toStdString() << "\n" << r.err;
    }
    Session s;
    ASSERT_EQ(s.logon("files", "pw", db.toStdString()), OCI_SUCCESS) << s.errorText();
    // The query succeeds only if the table was made in the user's own schema, and 0 shows that it
    // starts empty.
    EXPECT_EQ(s.scalar("select count(*) from vorn_items"), "0");
}

// A folder that another user owns stays theirs to open: no database is made in it.
TEST(QzdbTool, CreateFailsWhereTheFolderCannotBePrivate)
{
    // Giving a folder to another user takes root, so the test is skipped for everyone else.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a folder owned by another user";
    QTemporaryDir dir;
    const QString folder = dir.filePath("theirs");
    ASSERT_EQ(::mkdir(folder.toLocal8Bit().constData(), 0777), 0);
    ASSERT_EQ(::chown(folder.toLocal8Bit().constData(), 65534, 65534), 0);
    const ToolRun r = qzdb({"create", folder});
    // Root could write into this folder regardless of its mode, so the refusal has to come from
    // the tool's own check. The message must name the reason, and no catalogue file may be left
    // behind.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("private"), std::string::npos) << r.err;
    EXPECT_FALSE(QFile::exists(folder + "/qzdb_catalog.db"));
}
