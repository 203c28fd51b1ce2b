// User folders over temporary folders, backups, file-name helpers, the
// language list, the build-flag check and the debug log.
#include "DravikCommonFiles.h"
#include "DravikCommonMessages.h"
#include "Translations.h"

#include "CommonRoutines.h"
#include "Exception.h"
#include "MessageBoxPresenter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// A program folder and an application-data folder of their own, and the
// command line of the test.
class UserFilesTest : public ::testing::Test {
protected:
    // Gives every test fresh folders under its own root and an argument list without parameters,
    // so neither the real user folder nor the real command line plays a part.
    void SetUp() override
    {
        program = root.path() + QStringLiteral("/program/");
        appData = root.path() + QStringLiteral("/data");
        QDir().mkpath(program);
        QDir().mkpath(appData);
        auto& env = UserFilesEnvironment();
        // Both functions read the members when they are called. A test can therefore assign
        // program or appData later, and then has to drop the cached folders with
        // ResetUserFilesCache.
        env.programFolder = [this] { return program; };
        env.appDataFolder = [this] { return appData; };
        useArguments({});
    }
    // Puts the program-wide state back. The environment's functions hold this fixture's address,
    // so they must be replaced before it is destroyed.
    void TearDown() override
    {
        UserFilesEnvironment() = TUserFilesEnvironment();
        ResetUserFilesCache();
        ResetProgramArguments();
        SetDebugLogEnabled(false);
        SetDebugLogHeader(QByteArray());
        // The language file object is shared too, and one of the tests creates it.
        FreeLanguageFile();
    }
    // Replaces the command line. The first entry stands for the program's name, as in argv, so the
    // parameters start at the second. The cache is dropped because the folder choice made under
    // the old arguments would otherwise stay in force.
    void useArguments(const QStringList& args)
    {
        SetProgramArguments(QStringList{QStringLiteral("vantrel")} + args);
        ResetUserFilesCache();
    }
    QString userFolder() const { return appData + QStringLiteral("/Dravik/"); }

    qztest::TempDir root;
    QString program;
    QString appData;
};

} // namespace

TEST_F(UserFilesTest, AppDataDecidesWhereUserFilesAreWritten)
{
    struct Row {
        const char* appdata; // nullptr: no parameter
        bool writable;
        int mode;
        bool inUserFolder;
    };
    // Mode 0 stays with the program folder even when it cannot be written, mode 2 takes the user
    // folder even when the program folder is writable, and mode 1 lets writability decide. Case
    // does not matter in the value, and an unknown one such as "maybe" acts like no parameter.
    const Row rows[] = {
        {nullptr, true, 1, false}, {nullptr, false, 1, true}, {"never", false, 0, false}, {"No", false, 0, false},
        {"ALWAYS", true, 2, true}, {"yes", true, 2, true},    {"maybe", true, 1, false},  {"maybe", false, 1, true},
    };
    const QString writableProgram = program;
    for (const Row& r : rows) {
        // A folder that does not exist cannot be written by any account, whereas removed
        // permissions would not stop an administrator. The original path is assigned again for
        // writable rows, since the row before may have replaced it.
        program = r.writable ? writableProgram : root.path() + QStringLiteral("/missing/");
        useArguments(r.appdata ? QStringList{QStringLiteral("APPDATA=") + QLatin1String(r.appdata)} : QStringList{});
        EXPECT_EQ(UserFilesMode(), r.mode) << (r.appdata ? r.appdata : "-");
        EXPECT_EQ(CanWriteProgramFolder(), r.writable);
        const QString path = GetUserFilePathForWrite(QStringLiteral("Debug.txt"));
        EXPECT_EQ(path, (r.inUserFolder ? userFolder() : program) + QStringLiteral("Debug.txt"))
            << (r.appdata ? r.appdata : "-") << " writable " << r.writable;
        if (r.inUserFolder) {
            EXPECT_TRUE(QFileInfo(userFolder()).isDir()); // made when it is needed
        }
    }
}

TEST_F(UserFilesTest, TheWritabilityTestTouchesNoExistingFile)
{
    QFile f(program + QStringLiteral("test.xxx"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("user data");
    f.close();
    EXPECT_TRUE(CanWriteProgramFolder());
    // The exact list shows two things at once: the user's file is still there, and no probe file,
    // hidden or not, was left beside it.
    EXPECT_EQ(QDir(program).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("test.xxx")});
    EXPECT_EQ(qztest::TempDir().read(program + QStringLiteral("test.xxx")), QByteArray("user data"));
}

TEST_F(UserFilesTest, ReadingPrefersTheUserFoldersCopy)
{
    EXPECT_EQ(GetUserFolder(false), userFolder());
    // With the file in neither folder the answer is the program folder's path, so a result does
    // not mean that the file exists.
    EXPECT_EQ(FindUserFile(QStringLiteral("vorn.ldf")), program + QStringLiteral("vorn.ldf"));
    QDir().mkpath(userFolder());
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement. An empty file is enough, as only its existence counts.
    QFile(userFolder() + QStringLiteral("vorn.ldf")).open(QIODevice::WriteOnly);
    EXPECT_EQ(FindUserFile(QStringLiteral("vorn.ldf")), userFolder() + QStringLiteral("vorn.ldf"));

    // The first %NAME% of the application-data folder is expanded.
    qztest::ScopedEnv env("QZ_TEST_DATA", root.path().toUtf8());
    appData = QStringLiteral("%QZ_TEST_DATA%/data");
    ResetUserFilesCache();
    // userFolder() is built from appData and so still holds the placeholder. Replacing it by the
    // root's path gives the expected expanded folder.
    EXPECT_EQ(GetUserFolder(false), userFolder().replace(QStringLiteral("%QZ_TEST_DATA%"), root.path()));
    // No application-data folder at all: the temporary folder.
    appData.clear();
    // Without this the folder worked out from the former appData would be returned again.
    ResetUserFilesCache();
    EXPECT_EQ(GetUserFolder(false), GetTempFolder());
}

TEST_F(UserFilesTest, UserFilesInASubfolder)
{
    // No user subfolder: the program's, when files can be created there.
    QDir().mkpath(program + QStringLiteral("GraphTemplates"));
    // The last argument asks for a path that will be written to. It makes no difference here,
    // since the program's subfolder exists and takes files.
    EXPECT_EQ(GetUserFilePath(QStringLiteral("GraphTemplates"), QStringLiteral("a.tpl"), true),
              program + QStringLiteral("GraphTemplates/a.tpl"));
    // The check for writability must leave nothing behind in the subfolder.
    EXPECT_TRUE(QDir(program + QStringLiteral("GraphTemplates")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(GetUserFilePath(QStringLiteral("Missing"), QStringLiteral("a.tpl"), false),
              program + QStringLiteral("Missing/a.tpl"));
    // The program's subfolder cannot take files: the user subfolder is made.
    EXPECT_EQ(GetUserFilePath(QStringLiteral("Missing"), QStringLiteral("a.tpl"), true),
              userFolder() + QStringLiteral("Missing/a.tpl"));
    EXPECT_TRUE(QFileInfo(userFolder() + QStringLiteral("Missing")).isDir());
    // Once the user subfolder exists it is used.
    EXPECT_EQ(GetUserFilePath(QStringLiteral("Missing"), QStringLiteral("b.tpl"), false),
              userFolder() + QStringLiteral("Missing/b.tpl"));
}

TEST_F(UserFilesTest, BackupsBeforeOverwriting)
{
    // The tilde goes in front of the extension, so x.rep becomes x.~rep, and a name without
    // extension gets ".~". A dot in a folder name, as in /r.d/x, is not taken for an extension,
    // and both slash and backslash end the folder part.
    const std::pair<const char*, const char*> names[] = {
        {"/r/x.rep", "/r/x.~rep"}, {"/r/x", "/r/x.~"}, {"/r.d/x", "/r.d/x.~"}, {"vorn:\\a.b\\x.rep", "vorn:\\a.b\\x.~rep"}};
    for (const auto& [in, out] : names)
        EXPECT_EQ(BackupFileName(QLatin1String(in)), QLatin1String(out)) << in;

    const QString rep = program + QStringLiteral("x.rep");
    SaveStringToFile("new report", rep);
    // An older backup is in the way on purpose: the new one has to replace it, or the read below
    // would still give "old backup".
    SaveStringToFile("old backup", program + QStringLiteral("x.~rep"));
    EXPECT_TRUE(MakeBackupFile(rep));
    EXPECT_EQ(qztest::TempDir().read(program + QStringLiteral("x.~rep")), QByteArray("new report"));
    SaveStringToFile("bare", program + QStringLiteral("x"));
    EXPECT_TRUE(MakeBackupFile(program + QStringLiteral("x")));
    EXPECT_TRUE(QFileInfo::exists(program + QStringLiteral("x.~")));
    // A backup itself is not backed up.
    EXPECT_TRUE(MakeBackupFile(program + QStringLiteral("x.~rep")));
    // The call above returned true without making a second-level backup.
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("x.~~rep")));
    // A missing source is reported by the result, while a file that cannot be saved, as on the
    // next line, throws.
    EXPECT_FALSE(MakeBackupFile(program + QStringLiteral("missing.rep")));
    EXPECT_THROW(SaveStringToFile("x", root.path() + QStringLiteral("/no/such/folder/f")), EFileError);
}

TEST_F(UserFilesTest, FileNameAndEnvironmentHelpers)
{
    // Each forbidden character is replaced one for one: the seven between a and b give seven
    // underscores. The text ends at its first line break. The Greek capital letter makes the whole
    // name empty instead of dropping out alone, while the accented e is kept.
    const std::pair<const char*, const char*> titles[] = {
        {"Sales: 2024/Q1", "Sales_ 2024_Q1"}, {"first\r\nsecond", "first"}, {"a\"*<>?\\|b", "a_______b"},
        {"\xCE\xA9mega", ""}, {"caf\xC3\xA9", "caf\xC3\xA9"}};
    for (const auto& [in, out] : titles)
        EXPECT_EQ(TextToFileName(QString::fromUtf8(in), QStringLiteral("_")), QString::fromUtf8(out)) << in;

    qztest::ScopedEnv set("QZ_TEST_SET", "value");
    // Removed explicitly, so that a variable of this name in the tester's environment cannot
    // change the second row.
    qunsetenv("QZ_TEST_UNSET");
    // Only the first %NAME% is replaced, so the second one in the fourth row stays as text. An
    // unset variable becomes nothing, giving "ab", and a single percent sign is left alone.
    const std::pair<const char*, const char*> texts[] = {
        {"%QZ_TEST_SET%/x", "value/x"}, {"a%QZ_TEST_UNSET%b", "ab"}, {"50% off", "50% off"},
        {"%QZ_TEST_SET% %QZ_TEST_SET%", "value %QZ_TEST_SET%"}, {"", ""}};
    for (const auto& [in, out] : texts)
        EXPECT_EQ(ExpandEnvironmentVariable(QLatin1String(in)), QLatin1String(out)) << in;
    EXPECT_FALSE(GetWindowsUserName().isEmpty());
}

TEST_F(UserFilesTest, LanguageFilesAndTheLanguageFolder)
{
    // The files are made out of order, with one of another type and one hidden, so the list has to
    // sort as well as leave out.
    for (const char* name : {"vl-nl.lang", "vl.lang", "vl-de.lang", "notes.txt", ".hidden.lang"})
        SaveStringToFile("x", program + QLatin1String(name));
    GetLanguageFileList();
    // The minus sign sorts before the dot, which puts vl.lang behind the two names with a language
    // code.
    EXPECT_EQ(LanguageFileList().toList(), (QStringList{QStringLiteral("vl-de.lang"), QStringLiteral("vl-nl.lang"), QStringLiteral("vl.lang")}));

    EXPECT_EQ(GetLanguageFolder(QString()), program); // no language file object
    CreateLanguageFile()->FileName = program + QStringLiteral("vl-de.lang");
    // The folder is named after the language file without its extension. For an empty name it is
    // given although it does not exist yet.
    EXPECT_EQ(GetLanguageFolder(QString()), program + QStringLiteral("vl-de/"));
    QDir().mkpath(program + QStringLiteral("vl-de/GraphTemplates"));
    SaveStringToFile("x", program + QStringLiteral("vl-de/manual.pdf"));
    // A name found in the language folder, whether folder or file, leads there. One that is not
    // found falls back to the program folder.
    const std::pair<const char*, QString> rows[] = {
        {"GraphTemplates", program + QStringLiteral("vl-de/")}, {"manual.pdf", program + QStringLiteral("vl-de/")},
        {"missing.pdf", program}, {"Missing", program}};
    for (const auto& [name, folder] : rows)
        EXPECT_EQ(GetLanguageFolder(QLatin1String(name)), folder) << name;
}

TEST_F(UserFilesTest, BuildFlags)
{
    int shown = 0;
    QString text;
    // Takes the place of the real message box, which would wait for a user, and counts the calls.
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
        ++shown;
        text = r.text;
        return plat::mrOk;
    });
    CheckBuildFlags(BuildFlag(2));
    EXPECT_EQ(shown, 0);
    // Flag 2 must be set and must be the only one: 0 and 2 together, 1 and 2 together, no flag,
    // and 3 alone each bring up the box once.
    for (TBuildFlags flags : {BuildFlag(0) | BuildFlag(2), BuildFlag(1) | BuildFlag(2), TBuildFlags(0), BuildFlag(3)})
        CheckBuildFlags(flags);
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(text, QStringLiteral("Rebuild required!"));
}

TEST_F(UserFilesTest, DebugLog)
{
    const QString log = program + QStringLiteral("Debug.txt");
    // The star is a command to the log and not text for it. With the log off neither call may even
    // create the file.
    DebugLog("*");
    DebugLog("nothing while off");
    EXPECT_FALSE(QFileInfo::exists(log));

    SetDebugLogEnabled(true);
    SetDebugLogHeader("Test header\r\nsecond line");
    DebugLog("*");
    DebugLog("one line");
    DebugLog("first\r\nsecond  ");
    // Splitting at the line feed leaves the carriage return at the end of each piece, which is why
    // the expected texts below end in \r. Pieces 0 and 1 are the header, 2 is a blank line, 3 is
    // the star's entry, 4 is the one-line entry, and 5 and 6 are the two-line one.
    const QList<QByteArray> lines = qztest::TempDir().read(log).split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "Test header\r");
    EXPECT_EQ(lines[1], "second line\r");
    EXPECT_EQ(lines[2], "\r");
    EXPECT_TRUE(lines[3].endsWith("  Application started\r"));
    EXPECT_TRUE(lines[4].endsWith("  one line\r"));
    // The width of the prefix is measured rather than assumed; the entry's second line must start
    // at the same column.
    const qsizetype column = lines[5].indexOf("first");
    ASSERT_GT(column, 2);
    EXPECT_EQ(lines[6], QByteArray(column, ' ') + "second\r"); // indented, and the entry trimmed
    EXPECT_TRUE(DebugLogEnabled());

    // A log that cannot be written switches itself off.
    program = root.path() + QStringLiteral("/missing/");
    // NEVER keeps the log in the missing program folder. Without it the log would move to the user
    // folder and could be written.
    useArguments({QStringLiteral("APPDATA=NEVER")});
    DebugLog("lost");
    EXPECT_FALSE(DebugLogEnabled());
}
