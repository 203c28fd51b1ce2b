// The file system package's client against the embedded server: the blocks
// it sends (through the client's trace) and what they do to the tables.
#include "Vorn.h"

#include "OracleErrors.h"
#include "OracleLOB.h"

#include "EmbeddedDb.h"

#include "Connection.h"
#include "VornPackage.h"

#include <QFile>

#include <functional>

namespace {

class VornClient : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped())
            return;
        qzdb::Connection conn(path_.toStdString(), "SCOTT");
        qzdb::vorn::install(conn);
        s = connected();
        vorn.SetSession(s.get());
    }

    QByteArray traced(const std::function<void()>& call)
    {
        const QString file = dir_.file(QStringLiteral("trace%1.txt").arg(++traces_));
        {
            qztest::ScopedEnv env("QZDB_TRACE", file.toUtf8());
            call();
        }
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        auto lob = TLOBLocator::CreateTemporary(s.get(), 113, false);
        lob->SetAsString(bytes);
        vorn.WriteFile(name, *lob);
    }

    QString scalar(const QString& sql)
    {
        TOracleQuery q;
        q.SetSession(s.get());
        q.SQL().Add(sql);
        q.Execute();
        return q.Eof() ? QStringLiteral("<none>") : q.FieldAsString(0);
    }

    std::unique_ptr<TOracleSession> s;
    TVorn vorn;
    int traces_ = 0;
};

} // namespace

TEST(VornPath, JoinPutsExactlyOneBackslash)
{
    struct Case {
        const char *a, *b, *joined;
    } cases[] = {
        {"", "x\\y", "x\\y"},     {"a\\", "b", "a\\b"}, {"a", "\\b", "a\\b"},
        {"a", "", "a"},           {"a", "b", "a\\b"},   {"a\\", "\\b", "a\\\\b"},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinVornPath(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), QString::fromUtf8(c.joined))
            << c.a << " + " << c.b;
    for (const char* bad : {"", ".", "..", "a\\b", "a/b"})
        EXPECT_FALSE(IsSafeVornName(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(IsSafeVornName(QStringLiteral("a..b.rep")));
}

TEST_F(VornClient, BlocksAreTheProtocolsText)
{
    const QByteArray copy = traced([&] {
        vorn.CreateDir(QStringLiteral("a"));
        vorn.CreateDir(QStringLiteral("z"));
        vorn.Copy(QStringLiteral("a"), QStringLiteral("z\\"));
    });
    EXPECT_TRUE(copy.contains("begin\n  \"VORN\".\"CREATE_DIR\"(P_DIRNAME => :P_DIRNAME);\nend;")) << copy.toStdString();
    EXPECT_TRUE(copy.contains("begin\n  \"VORN\".\"COPY\"(\n    P_ITEMNAME => :P_ITEMNAME,\n    P_NEWDIR => :P_NEWDIR);\nend;"))
        << copy.toStdString();
    const QByteArray date = traced([&] { vorn.GetDate(QStringLiteral("a")); });
    EXPECT_TRUE(date.contains("begin\n  :function_result := \"VORN\".\"GET_DATE\"(\n    P_ITEMNAME => :P_ITEMNAME);\nend;"))
        << date.toStdString();
    vorn.SetSchemaName(QStringLiteral("scott"));
    EXPECT_EQ(vorn.Prefix(), QStringLiteral("scott."));
    const QByteArray user = traced([&] { EXPECT_FALSE(vorn.OsUser().isEmpty()); });
    EXPECT_TRUE(user.contains("begin\n  :function_result := scott.\"VORN\".\"OS_USER\";\nend;")) << user.toStdString();
    vorn.SetSchemaName(QString());
    EXPECT_EQ(vorn.Prefix(), QString());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from vorn_items where dir = '\\z' and name = 'a'")), QStringLiteral("1"));
}

TEST_F(VornClient, FilesTravelAsBlobsByteForByte)
{
    QByteArray bytes("report\r\n\0\xff\xfe line\r\n", 18);
    write(QStringLiteral("r.rep"), bytes);
    EXPECT_TRUE(vorn.FileExists(QStringLiteral("r.rep")));
    EXPECT_FALSE(vorn.FileExists(QStringLiteral("R2.rep")));
    EXPECT_TRUE(vorn.DirectoryExists(QString()));
    auto lob = vorn.ReadFile(QStringLiteral("r.rep"));
    ASSERT_TRUE(lob);
    EXPECT_EQ(lob->GetAsString(), bytes);
    const double before = vorn.GetDate(QStringLiteral("r.rep"));
    EXPECT_GT(before, 0.0);
    write(QStringLiteral("r.rep"), QByteArray("x"));
    EXPECT_GT(static_cast<double>(vorn.GetDate(QStringLiteral("r.rep"))), before);
    EXPECT_EQ(static_cast<double>(vorn.GetDate(QStringLiteral("none.rep"))), 0.0);
    write(QStringLiteral("empty.rep"), QByteArray());
    EXPECT_TRUE(vorn.FileExists(QStringLiteral("empty.rep")));
    EXPECT_EQ(vorn.ReadFile(QStringLiteral("empty.rep"))->GetAsString(), QByteArray());
    // A missing file is the server's error, unchanged.
    try {
        vorn.ReadFile(QStringLiteral("none.rep"));
        ADD_FAILURE() << "no error";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode, 20001);
    }
}

TEST_F(VornClient, ListingReadsEveryColumnByName)
{
    vorn.CreateDir(QStringLiteral("Sub"));
    write(QStringLiteral("b.rep"), "12345");
    write(QStringLiteral("c.txt"), "1");
    vorn.SetAttr(QStringLiteral("b.rep"), QStringLiteral("READ_ONLY"), QStringLiteral("Y"));
    vorn.LockFile(QStringLiteral("c.txt"));
    EXPECT_EQ(vorn.GetAttr(QStringLiteral("c.txt"), QStringLiteral("LOCKED")), QStringLiteral("Y"));
    struct Case {
        const char* mask;
        bool allDirs;
        const char* names;
    } cases[] = {
        {"*", false, "Sub b.rep c.txt "},
        {"*.rep", false, "b.rep "},
        {"*.rep", true, "Sub b.rep "},
        {"C.TXT", false, "c.txt "},
        {"*.rep;*.txt", false, "b.rep c.txt "},
    };
    for (const Case& c : cases) {
        TVornDirList list;
        vorn.GetDir(QString(), QString::fromUtf8(c.mask), c.allDirs, list);
        QString names;
        for (; !list.Eof(); list.Next())
            names += list.Name() + QLatin1Char(' ');
        EXPECT_EQ(names, QString::fromUtf8(c.names)) << c.mask;
    }
    // A mask is a value, never SQL text.
    for (const char* odd : {"x' or 'a' = 'a", "%", "b_rep"}) {
        TVornDirList none;
        vorn.GetDir(QString(), QString::fromUtf8(odd), false, none);
        EXPECT_TRUE(none.Eof()) << odd;
    }
    TVornDirList list;
    vorn.GetDir(QString(), QStringLiteral("*"), false, list);
    const QString me = vorn.OsUser();
    ASSERT_FALSE(list.Eof());
    EXPECT_EQ(list.ItemType(), QChar(u'D'));
    EXPECT_TRUE(list.FieldIsNullByName(QStringLiteral("LOCKED_BY")));
    list.Next();
    EXPECT_EQ(list.ItemType(), QChar(u'F'));
    EXPECT_EQ(list.DataLength(), 5);
    EXPECT_TRUE(list.ReadOnly());
    EXPECT_FALSE(list.Compressed());
    EXPECT_EQ(list.CreatedBy(), me);
    EXPECT_EQ(list.ModifiedBy(), me);
    EXPECT_GT(static_cast<double>(list.DateCreated()), 0.0);
    EXPECT_GT(static_cast<double>(list.DateModified()), 0.0);
    list.Next();
    ASSERT_FALSE(list.FieldIsNullByName(QStringLiteral("LOCKED_BY")));
    EXPECT_EQ(list.LockedBy(), me);
    EXPECT_GT(static_cast<double>(list.DateLocked()), 0.0);
    // A read-only file is not written over.
    EXPECT_THROW(write(QStringLiteral("b.rep"), "x"), EOracleError);
    EXPECT_EQ(vorn.ReadFile(QStringLiteral("b.rep"))->GetAsString(), QByteArray("12345"));
}
