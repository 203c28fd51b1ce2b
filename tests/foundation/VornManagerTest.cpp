// Locations of the database file system: the location file, path splitting,
// connecting, and report files saved to and opened from "vorn:" paths.
#include "VornManager.h"

#include "AnyFile.h"
#include "DravikCommonFiles.h"
#include "OracleLOB.h"
#include "OracleSession.h"
#include "Vorn.h"

#include "VornTestDb.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Keys match in any letter case: "user=" fills User, and "PASSWORD=" counts as a repeat of
// "Password=". Both CRLF and bare LF line ends are accepted within one file.
TEST(VornLocationFile, SectionsInFileOrder)
{
    const QByteArray file = "; locations\r\n[Sales]\r\nDatabase=db1\r\nSchema=VORNS\r\nuser=scott\r\nPassword=tiger\r\n"
                            "PASSWORD=other\r\n\r\n[Empty]\n[Scrambled]\nPassword=!\n[sales]\nDatabase=db2\n"
                            "garbage line\n[unclosed\n";
    const std::vector<VornLocationEntry> l = ParseVornLocationFile(file);
    // The four entries are Sales, Empty, Scrambled and the second sales. Names that differ only in
    // case are not merged, the garbage line is passed over, and "[unclosed" without its bracket
    // starts no entry. The check is an ASSERT because the lines below index up to l[3].
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].Name, QStringLiteral("Sales"));
    EXPECT_EQ(l[0].Database, QStringLiteral("db1"));
    EXPECT_EQ(l[0].Schema, QStringLiteral("VORNS"));
    EXPECT_EQ(l[0].User, QStringLiteral("scott"));
    EXPECT_EQ(l[0].Password, QStringLiteral("tiger")); // the first of a repeated key
    EXPECT_EQ(l[1].Name, QStringLiteral("Empty"));
    EXPECT_TRUE(l[1].Database.isEmpty());
    EXPECT_TRUE(l[2].Password.isEmpty()); // "!" alone unscrambles the empty text
    EXPECT_EQ(l[3].Database, QStringLiteral("db2"));
    EXPECT_TRUE(ParseVornLocationFile(QByteArray()).empty());
    // A key that comes before the first section header belongs to no entry and is dropped.
    EXPECT_TRUE(ParseVornLocationFile("Database=x\n").empty());
}

TEST(VornLocationFile, PasswordsAreWrittenOnlyWhenAskedAndPrivately)
{
    qztest::TempDir dir;
    std::vector<std::unique_ptr<TVornLocation>> locs;
    for (const char* name : {"Kept", "NotKept"}) {
        auto l = std::make_unique<TVornLocation>(nullptr);
        l->Name = QString::fromUtf8(name);
        // The line break would put "Injected=1" on a line of its own, where the parser would take
        // it for another key of the section. The check on "\nInjected" below fails if it is
        // written as it stands.
        l->Database = QStringLiteral("db\nInjected=1");
        l->User = QStringLiteral("u");
        l->Password = QStringLiteral("s3cret");
        // Only the first location asks for its password to be kept, so one save covers both cases.
        l->SavePassword = l->Name == u"Kept";
        locs.push_back(std::move(l));
    }
    const QString file = dir.file(QStringLiteral("vorn.ldf"));
    SaveVornLocationFile(file, locs);
    // In Qt's permission bits 0x0070 is the group and 0x0007 is others, so the mask 0x0077 leaves
    // out the owner's own rights.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, 0) << "group or others may read it";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The kept password is in the file only in scrambled form, yet parsing the same bytes gives it
    // back in plain text below.
    EXPECT_FALSE(bytes.contains("s3cret"));
    EXPECT_FALSE(bytes.contains("\nInjected"));
    const std::vector<VornLocationEntry> back = ParseVornLocationFile(bytes);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Password, QStringLiteral("s3cret"));
    EXPECT_TRUE(back[1].Password.isEmpty());
    EXPECT_FALSE(back[1].PasswordStored);
}

TEST(VornPaths, SplitPath)
{
    // The expected results of one split, where ok is the return value. The outputs are compared
    // for failing paths too: "c:\x" is refused but still yields the prefix "c", with location and
    // rest empty. A backslash must follow the colon, so "vorn:Sales" fails, while "Vorn:\"
    // succeeds with an empty location.
    struct Case {
        const char *path, *prefix, *location, *rest;
        bool ok;
    } cases[] = {
        {"vorn:\\Sales\\Reports\\a.rep", "vorn", "Sales", "Reports\\a.rep", true},
        {"VORN:\\Sales", "VORN", "Sales", "", true},
        {"Vorn:\\", "Vorn", "", "", true},
        {"vorn:", "vorn", "", "", false},
        {"vorn:Sales", "vorn", "", "", false},
        {"c:\\x", "c", "", "", false},
        {"/home/x.rep", "", "", "", false},
    };
    for (const Case& c : cases) {
        QString prefix, rest, location;
        EXPECT_EQ(TVORNManager::SplitPath(QString::fromUtf8(c.path), prefix, rest, location), c.ok) << c.path;
        EXPECT_EQ(prefix, QString::fromUtf8(c.prefix)) << c.path;
        EXPECT_EQ(location, QString::fromUtf8(c.location)) << c.path;
        EXPECT_EQ(rest, QString::fromUtf8(c.rest)) << c.path;
    }
}

// A database whose SCOTT schema holds a file system, a location file naming
// it in the user folder, and a manager that reads that file.
class VornLocations : public vorntest::VornDb {
protected:
    void SetUp() override
    {
        VornDb::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before the database path is used.
        if (IsSkipped())
            return;
        // Both sections get the same database, as arg() replaces each %1. Rep has its own logon;
        // Other has an empty User, which makes it depend on the main session.
        locations(QStringLiteral("[Rep]\r\nDatabase=%1\r\nSchema=SCOTT\r\nUser=scott\r\nPassword=tiger\r\n"
                                 "[Other]\r\nDatabase=%1\r\nSchema=SCOTT\r\nUser=\r\n").arg(path_));
    }
};

} // namespace

TEST_F(VornLocations, ReportsGoAndComeBackByteForByte)
{
    ASSERT_EQ(FindVornLocationFile(), appData_ + QStringLiteral("/Dravik/vorn.ldf"));
    const QString file = QStringLiteral("vorn:\\Rep\\Reports\\Monthly\\sales.rep");
    EXPECT_FALSE(AnyFileExists(file));
    EXPECT_EQ(AnyFileAge(file), 0);
    // The prefix and the location are written in another case than in the file path above, and
    // must still lead to the same folder.
    EXPECT_TRUE(ForceAnyDirectories(QStringLiteral("VORN:\\rep\\Reports\\Monthly")));
    // A level that exists already is passed over; the deeper one is made.
    EXPECT_TRUE(ForceAnyDirectories(QStringLiteral("vorn:\\Rep\\Reports\\Yearly\\")));
    TAnsiStringList lines;
    lines.Add("[Report]");
    // The bytes E9 and 80 are not valid UTF-8 here, so a detour through Unicode text could change
    // them. The length 12 is 6 for "Title=", 3 for "Caf" and 3 for the two high bytes and the
    // space.
    lines.Add(QByteArray("Title=Caf\xe9 \x80", 12));
    lines.Add("");
    SaveStringsToAnyFile(lines, file);
    EXPECT_TRUE(AnyFileExists(file));
    EXPECT_GT(AnyFileAge(file), 0);
    TAnsiStringList read;
    LoadStringsFromAnyFile(read, file);
    EXPECT_EQ(read.Text(), lines.Text());
    // Each line is stored with a CRLF, the empty last one included: 8 + 2, 12 + 2 and 0 + 2 make
    // 26 bytes.
    EXPECT_EQ(ReadVornFile(file), QByteArray("[Report]\r\nTitle=Caf\xe9 \x80\r\n\r\n", 26));
    EXPECT_TRUE(CopyAnyFile(file, QStringLiteral("vorn:\\Rep\\Reports\\Yearly\\copy.rep")));
    EXPECT_EQ(ReadVornFile(QStringLiteral("vorn:\\Rep\\Reports\\Yearly\\copy.rep")), ReadVornFile(file));
    // Copying from a location to a local file is refused with false, not with an exception.
    EXPECT_FALSE(CopyAnyFile(file, dir_.file(QStringLiteral("local.rep"))));
    EXPECT_TRUE(DeleteAnyFile(file));
    EXPECT_FALSE(AnyFileExists(file));
    EXPECT_FALSE(DeleteAnyFile(file));
    // Written and committed: another session sees the copy.
    auto other = connected();
    TOracleQuery q;
    q.SetSession(other.get());
    q.SQL().Add(QStringLiteral("select count(*) from vorn_items where name = 'copy.rep'"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 1);
}

TEST_F(VornLocations, AFileLockedByAnotherUserIsLeftAlone)
{
    const QString file = QStringLiteral("vorn:\\Rep\\locked.rep");
    TAnsiStringList lines;
    lines.Add("old");
    SaveStringsToAnyFile(lines, file);
    auto other = connected();
    // The lock is set directly in the table and committed, because the manager's session cannot
    // see another session's uncommitted change.
    run(*other, {"update vorn_items set locked_by = 'colleague' where name = 'locked.rep'", "commit"});
    lines.Clear();
    lines.Add("new");
    // The exception is caught by hand so that its text can be checked: it must name both the
    // holder of the lock and the full path.
    try {
        SaveStringsToAnyFile(lines, file);
        FAIL() << "wrote over another user's lock";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("locked by colleague"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
    }
    // Deleting reports the same lock by returning false, where saving throws.
    EXPECT_FALSE(DeleteAnyFile(file));
    EXPECT_EQ(ReadVornFile(file), QByteArray("old\r\n"));
}

TEST_F(VornLocations, ConnectingBorrowsTheMainLogonAndPicksThePrefix)
{
    auto main = connected();
    // This is a plain pointer to a session the test owns, so main has to outlive its use. It is
    // set back to null further down.
    VornMainSession() = main.get();
    TVORNManager* m = CreateVornManager();
    ASSERT_EQ(m->Count(), 2);
    EXPECT_EQ(m->FindLocation(QStringLiteral("REP")), m->Items(0));
    EXPECT_EQ(m->FindLocation(QString()), nullptr);
    // An unknown name throws here, whereas FindLocation above answers an empty name with null.
    EXPECT_THROW(m->LocationByName(QStringLiteral("nowhere")), Exception);
    // User equals Schema in another case: no prefix.
    TVorn* rep = m->Items(0)->Connect(nullptr);
    EXPECT_EQ(rep->Prefix(), QString());
    EXPECT_EQ(m->Items(0)->OsUser, rep->OsUser());
    // No user of its own on the main session's database: the main logon, and the schema as prefix.
    TVornLocation* other = m->Items(1);
    TVorn* pkg = other->Connect(nullptr);
    EXPECT_EQ(other->Session->LogonUsername(), QStringLiteral("scott"));
    EXPECT_EQ(pkg->Prefix(), QStringLiteral("SCOTT."));
    EXPECT_TRUE(pkg->DirectoryExists(QString()));
    // The file is written through Rep and then listed through Other. Both name the SCOTT schema of
    // one database, so they show the same files.
    WriteVornFile(QStringLiteral("vorn:\\Rep\\x.rep"), "x");
    TVornDirList list;
    pkg->GetDir(QString(), QStringLiteral("*.rep"), false, list);
    ASSERT_FALSE(list.Eof());
    EXPECT_EQ(list.Name(), QStringLiteral("x.rep"));
    // A path that names no location fails with the location message.
    TAnsiStringList lines;
    try {
        LoadStringsFromAnyFile(lines, QStringLiteral("vorn:\\Missing\\a.rep"));
        FAIL() << "read from a missing location";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("VORN location [Missing] is not found"))) << e.message().toStdString();
    }
    // A failed logon leaves the location without a session, ready to try afresh.
    locations(QStringLiteral("[Bad]\r\nDatabase=%1\r\nUser=scott\r\nPassword=wrong\r\n").arg(path_));
    VornMainSession() = nullptr;
    // The manager is fetched anew after the location file was replaced; the locations and packages
    // taken from the earlier one are not used from here on.
    m = CreateVornManager();
    EXPECT_THROW(m->Items(0)->Connect(nullptr), Exception);
    EXPECT_EQ(m->Items(0)->Session, nullptr);
    EXPECT_EQ(m->Items(0)->Package, nullptr);
}

TEST_F(VornLocations, TheCurrentFolderHoldsNoLocationFile)
{
    // The fixture's own file has to go first, or it would be found and the search would never come
    // down to the planted ones.
    ASSERT_TRUE(QFile::remove(appData_ + QStringLiteral("/Dravik/vorn.ldf")));
    // The current folder belongs to the whole process, so it is remembered here and put back
    // before the results are checked.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    QDir().mkpath(QStringLiteral("VORN"));
    for (const char* name : {"vorn.ldf", "VORN/vorn.ldf"}) {
        QFile planted(QString::fromLatin1(name));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("[Planted]\r\n");
    }
    const QString found = FindVornLocationFile();
    // Given the folder as an argument, the same search does find the planted file, which shows
    // that the file itself can be found.
    const QString registered = FindVornLocationFile(dir_.path());
    QDir::setCurrent(cwd);
    EXPECT_EQ(found, QString());
    // A registered folder is looked in, by its full path, also by the manager.
    EXPECT_EQ(registered, dir_.path() + QStringLiteral("/vorn.ldf"));
    // The old manager is dropped so that the next one is built with the registered folder in
    // place.
    FreeVornManager();
    VornRegisteredFolder() = dir_.path();
    TVORNManager* m = CreateVornManager();
    // The registered folder is a shared setting. It is cleared as soon as the manager has been
    // created, before an ASSERT can leave the test and let the folder reach later tests.
    VornRegisteredFolder().clear();
    ASSERT_EQ(m->Count(), 1);
    EXPECT_EQ(m->Items(0)->Name, QStringLiteral("Planted"));
}
