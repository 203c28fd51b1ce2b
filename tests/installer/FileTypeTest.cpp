// The report file type on this desktop, the library keys, and the
// elevation fallback's course.

#include "InstallerFixture.h"
#include "Judges.h"
#include "SetupFiles.h"
#include "UOSInfo.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Registers a report file type inside the test's own folder tree and compares what reads back:
// registry keys, desktop entry, MIME package, default list, and the answers of the desktop's own
// tools. The fixture collects the trace lines of the code under test, so a test can check which
// route a registration took as well as its result. Elevation, the OS version, the helper factory
// and a read-only machine registry are overrides that outlive a single call, so tests set them
// before registering and the fixture puts back what it can in teardown. A later group covers
// library registration, program launching and the quoting of Exec lines.
QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    // The wait is bounded so that a tool that hangs cannot hold up the whole suite.
    p.waitForFinished(qztest::kHangLimitMs);
    if (exitCode)
        *exitCode = p.exitCode();
    // Both streams are joined, standard output first, so a check for empty output also catches
    // complaints that a tool writes to standard error.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

class FileType : public InstallerWorld {
protected:
    void SetUp() override
    {
        // The base comes first: makeProgram below needs the folder tree behind path() and dir.
        InstallerWorld::SetUp();
        SetElevationTrace([this](const QString& line) { traces << line; });
        // Blanks, quotes and "$" in the program's path.
        exe = makeProgram(QStringLiteral("My \"Vantrel\" $HOME"));
    }
    // Creates prefix/<folder>/Vantrel as a shell script that exits at once and returns its path.
    // The folder name is the variable part, so a test can put awkward characters into the open
    // command.
    QString makeProgram(const QString& folder)
    {
        QDir().mkpath(path(QStringLiteral("prefix/") + folder));
        const QString file = dir.write(QStringLiteral("prefix/") + folder + QStringLiteral("/Vantrel"), "#!/bin/sh\nexit 0\n");
        // Qt uses one hex digit each for owner, user, group and other, so 0x7755 is the Unix mode
        // 0755: executable for everybody, writable for the owner.
        QFile::setPermissions(file, QFileDevice::Permissions(0x7755));
        return file;
    }
    void TearDown() override
    {
        // These resets belong here and not at the end of a test, since a failed ASSERT leaves the
        // test body early while TearDown still runs. A leftover version or factory would send the
        // next test down another elevation route.
        SetOSInfoForTesting(OsVersionSource{});
        SetPrivilegedObjectFactory({});
        plat::Registry::setMachineReadOnlyForTesting(false);
        InstallerWorld::TearDown();
    }
    // Where this run keeps the types: every user's folder as root.
    QString data() const { return plat::isElevated() ? path(QStringLiteral("common/")) : path(QStringLiteral("data/")); }

    // Trace lines in the order they were emitted; several tests compare positions, so the order
    // matters.
    QStringList traces;
    QString exe;
};

TEST_F(FileType, RegistrationWritesTheKeysTheMimePackageTheHandlerAndTheDefault)
{
    // The icon number goes through int8_t: 200 does not fit, wraps to 200 - 256 = -56, and shows
    // up below as ",-56" in DefaultIcon.
    ASSERT_TRUE(pfRegisterApplication(QStringLiteral("Vantrel 4"), QStringLiteral("Vantrel Report"), exe,
                                      QStringLiteral("Vantrel"), int8_t(200)));
    // Only the first three lines and the last are pinned; the steps between them may trace what
    // they like. The closing number is the result, -1 for true and 0 for false.
    EXPECT_EQ(traces.mid(0, 3), (QStringList{"pfRegisterApplication(Vantrel 4)", "Registry Write: Vantrel 4 = Vantrel Report",
                                             "Write OK"}));
    EXPECT_EQ(traces.last(), QStringLiteral("pfRegisterApplication: -1"));
    EXPECT_FALSE(traces.contains(QStringLiteral("Elevating...")));

    // Each value is the default value of its key. No extension is passed to the call, so ".rep" is
    // what it falls back on, and the DDE application is the given name in capitals.
    const struct {
        const char* key;
        QString value;
    } keys[] = {
        {"Vantrel 4", "Vantrel Report"},
        {"Vantrel 4\\DefaultIcon", exe + ",-56"},
        {"Vantrel 4\\Shell\\Open\\Command", "\"" + exe + "\" \"%1\""},
        {"Vantrel 4\\Shell\\Open\\ddeexec", "[Open(\"%1\")]"},
        {"Vantrel 4\\Shell\\Open\\ddeexec\\Application", "VANTREL"},
        {".rep", "Vantrel 4"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(plat::Registry::readString(HKEY_CLASSES_ROOT, QLatin1String(k.key), QString()), k.value) << k.key;

    // The file name comes from the type name in lower case with a dash for the blank: "Vantrel 4"
    // gives quorvex-vantrel-4.
    const QString handler = data() + QStringLiteral("applications/quorvex-vantrel-4.desktop");
    EXPECT_EQ(plat::readDesktopEntryValue(handler, QStringLiteral("X-Quorvex-DDEApplication")), QStringLiteral("VANTREL"));
    EXPECT_EQ(plat::readDesktopEntryValue(handler, QStringLiteral("MimeType")), QStringLiteral("application/x-quorvex-vantrel-4;"));
    // The open command comes back as it went in, whatever the path holds.
    EXPECT_EQ(ReadOpenCommand(QStringLiteral("Vantrel 4")), QLatin1Char('"') + exe + QStringLiteral("\" \"%1\""));

    // In this test a missing tool is a failure; the path test further down merely skips its check.
    ASSERT_TRUE(qztest::haveJudge("desktop-file-validate"));
    int code = 0;
    const QString out = run(QStringLiteral("desktop-file-validate"), {handler}, QProcessEnvironment::systemEnvironment(), &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    // An exit code of 0 still allows warnings, so the output has to be empty as well.
    EXPECT_EQ(out.trimmed(), QString());
    ASSERT_TRUE(qztest::haveJudge("update-mime-database"));
    QFile globs(data() + QStringLiteral("mime/globs2"));
    ASSERT_TRUE(globs.open(QIODevice::ReadOnly)) << "the registration runs update-mime-database";
    // A globs2 line reads weight:type:pattern, and 50 is the default weight in the shared MIME
    // database.
    EXPECT_TRUE(globs.readAll().contains("50:application/x-quorvex-vantrel-4:*.rep"));
    ASSERT_TRUE(qztest::haveJudge("gio"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points gio's system-wide lookup at the test's folders in place of the desktop's real ones,
    // so an application installed on this machine cannot supply the answer.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), path(QStringLiteral("common")) + QLatin1Char(':') + path(QStringLiteral("sysdata")));
    const QString answer = run(QStringLiteral("gio"), {QStringLiteral("mime"), QStringLiteral("application/x-quorvex-vantrel-4")}, env);
    EXPECT_TRUE(answer.contains(QStringLiteral("Default application")) && answer.contains(QStringLiteral("quorvex-vantrel-4.desktop")))
        << answer.toStdString();
    // Asking about a real file tests the whole chain from the .rep extension to the MIME type, not
    // just the entry for the type.
    const QString report = dir.write(QStringLiteral("home/q.rep"), "[Report]\r\n");
    const QString info = run(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::content-type"), report}, env);
    EXPECT_TRUE(info.contains(QStringLiteral("application/x-quorvex-vantrel-4"))) << info.toStdString();
}

TEST_F(FileType, TheOpenCommandOfAnyPathComesBack)
{
    // The names hold characters with a meaning in an Exec line or a shell: a percent sign starts a
    // field code, and backslash and backtick need escaping inside quotes. "plain" is the control
    // case.
    for (const char* folder : {"100% done", "a\\b `c` (d) 'e' #f", "plain"}) {
        const QString program = makeProgram(QLatin1String(folder));
        ASSERT_TRUE(pfRegisterApplication(QStringLiteral("Vantrel"), QStringLiteral("Report"), program, QStringLiteral("Vantrel"), 0));
        // Every round registers the same type name, so this also shows that the newer program
        // replaces the one before it.
        EXPECT_EQ(ReadOpenCommand(QStringLiteral("Vantrel")), QLatin1Char('"') + program + QStringLiteral("\" \"%1\"")) << folder;
        if (qztest::haveJudge("desktop-file-validate")) {
            int code = 0;
            const QString out = run(QStringLiteral("desktop-file-validate"),
                                    {data() + QStringLiteral("applications/quorvex-vantrel.desktop")},
                                    QProcessEnvironment::systemEnvironment(), &code);
            EXPECT_EQ(code, 0) << folder << ": " << out.toStdString();
        }
    }
    // An unregistered type gives an empty string, which a caller can tell from a command because a
    // command holds at least the quoted program.
    EXPECT_EQ(ReadOpenCommand(QStringLiteral("Never registered")), QString());
}

TEST_F(FileType, TheKitsRegisterSectionNamesTheTypeAndItsExtension)
{
    // The call gets the folder with its closing slash and the program name separately; the icon
    // expectations below show that the two are joined into exe.
    const QString folder = QFileInfo(exe).path() + QLatin1Char('/');
    // The first section leaves out Name, Icon and Extension, so the name passed by the caller,
    // icon 1 and "rep" take their place. The second sets all three, and its 200 becomes -56 by the
    // same eight-bit wrap as in a direct registration.
    const struct {
        const char* section;
        const char* name;
        const char* glob;
        QString icon;
    } cases[] = {
        {"[register]\r\nDescription=Report\r\n", "Vantrel 4", "*.rep", exe + ",1"},
        {"[register]\r\nName=Report File\r\nIcon=200\r\nExtension=vrp\r\n", "Report File", "*.vrp", exe + ",-56"},
    };
    for (const auto& c : cases) {
        TSetupIni ini;
        ini.SetText(c.section);
        ASSERT_TRUE(RegisterSetupFileType(ini, QStringLiteral("Vantrel 4"), folder, QStringLiteral("Vantrel"))) << c.name;
        EXPECT_EQ(plat::Registry::readString(HKEY_CLASSES_ROOT, QLatin1String(c.name) + "\\DefaultIcon", QString()), c.icon);
        // The MIME package shares the handler's base name, so swapping the ending finds it:
        // quorvex-vantrel-4.desktop becomes quorvex-vantrel-4.xml.
        QFile package(data() + QStringLiteral("mime/packages/") + FileTypeHandlerId(QLatin1String(c.name)).replace(".desktop", ".xml"));
        ASSERT_TRUE(package.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_TRUE(package.readAll().contains(QByteArray("<glob pattern=\"") + c.glob + "\"/>")) << c.name;
    }
}

TEST_F(FileType, ARegisteredTypeKeepsTheOtherDefaultsOfTheList)
{
    // The default goes into a different list by privilege: beside the handlers in the common
    // folder when elevated, otherwise into the user's configuration folder.
    const QString list = plat::isElevated() ? data() + QStringLiteral("applications/mimeapps.list")
                                            : path(QStringLiteral("config/mimeapps.list"));
    QDir().mkpath(QFileInfo(list).path());
    // A freedesktop file keeps its LF line ends, blank lines, comments and
    // other groups: only the type's own line changes.
    const struct {
        const char* name;
        QByteArray before, after;
    } cases[] = {
        {"replaced in its group",
         "# mine\n[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\ntext/plain=editor.desktop\n"
         "application/x-quorvex-vantrel-4=old.desktop\n\n[Removed Associations]\nimage/png=b.desktop\n",
         "# mine\n[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\ntext/plain=editor.desktop\n"
         "application/x-quorvex-vantrel-4=quorvex-vantrel-4.desktop\n\n[Removed Associations]\nimage/png=b.desktop\n"},
        {"a group of its own",
         "[Added Associations]\ntext/plain=a.desktop;\n",
         "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n"
         "application/x-quorvex-vantrel-4=quorvex-vantrel-4.desktop\n"},
        {"a new file", QByteArray(), "[Default Applications]\napplication/x-quorvex-vantrel-4=quorvex-vantrel-4.desktop\n"},
    };
    for (const auto& c : cases) {
        // Each case starts without the list, or the result of the previous case would be its
        // input.
        QFile::remove(list);
        // An empty "before" stands for no file at all, not for an empty one. dir.write takes a
        // path relative to the test's folder, so the folder's path and one slash are cut off the
        // front.
        if (!c.before.isEmpty())
            dir.write(QFileInfo(list).absoluteFilePath().mid(dir.path().size() + 1), c.before);
        ASSERT_TRUE(pfRegisterApplication(QStringLiteral("Vantrel 4"), QStringLiteral("Report"), exe, QStringLiteral("Vantrel"), 0));
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The whole file is compared byte for byte, so a changed line end, a lost comment or an
        // extra blank line fails too.
        EXPECT_EQ(file.readAll(), c.after) << c.name;
    }
}

// A plain user may not change the machine's classes and has no helper to ask:
// the type is his own, in his classes and his XDG folders.
TEST_F(FileType, AUserLevelInstallRegistersTheTypeForTheUser)
{
    // Both settings are needed: the first makes even a run as root act as a plain user, the second
    // makes the machine's classes refuse the write.
    SetElevatedForTesting(false);
    plat::Registry::setMachineReadOnlyForTesting(true);
    ASSERT_TRUE(pfRegisterApplication(QStringLiteral("Vantrel 4"), QStringLiteral("Vantrel Report"), exe,
                                      QStringLiteral("Vantrel"), 0));
    // "Write OK" follows the first write directly, so the user's own classes are not reached by
    // way of a failed machine write and the elevation fallback.
    EXPECT_EQ(traces.mid(0, 3), (QStringList{"pfRegisterApplication(Vantrel 4)", "Registry Write: Vantrel 4 = Vantrel Report",
                                             "Write OK"}));
    const QString command = "\"" + exe + "\" \"%1\"";
    // The class key carries the user's tag, for example "Vantrel 4-u1000" for user id 1000.
    const QString own = QStringLiteral("Vantrel 4") + UserTypeTag();
    EXPECT_EQ(plat::Registry::readString(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\") + own + QStringLiteral("\\Shell\\Open\\Command"),
                                         QString()),
              command);
    // HKEY_CLASSES_ROOT is a combined view of the machine's and the user's classes, so a key
    // written under HKEY_CURRENT_USER has to appear here as well.
    EXPECT_EQ(plat::Registry::readString(HKEY_CLASSES_ROOT, own + QStringLiteral("\\Shell\\Open\\Command"), QString()), command);
    EXPECT_EQ(plat::Registry::readString(HKEY_CLASSES_ROOT, QStringLiteral(".rep"), QString()), own);

    // The tag goes into the file names but not into the MIME type, which stays
    // application/x-quorvex-vantrel-4 for the user too.
    const QString id = QStringLiteral("quorvex-vantrel-4") + UserTypeTag();
    const QString handler = path(QStringLiteral("data/applications/") + id + QStringLiteral(".desktop"));
    EXPECT_EQ(plat::readDesktopEntryValue(handler, QStringLiteral("MimeType")), QStringLiteral("application/x-quorvex-vantrel-4;"));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("data/mime/packages/") + id + QStringLiteral(".xml"))));
    QFile list(path(QStringLiteral("config/mimeapps.list")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().contains("application/x-quorvex-vantrel-4=" + id.toUtf8() + ".desktop"));
    // The caller asks by the plain type name, and the lookup has to find the tagged key of this
    // user.
    EXPECT_EQ(ReadOpenCommand(QStringLiteral("Vantrel 4")), command);
    // Nothing went to every user's folders.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("common/applications/quorvex-vantrel-4.desktop"))));
}

// Two installations for everyone and one of a user, numbered as the user's
// own count gave it: each has class keys and desktop file names no other
// shares (a user's would hide the machine's of the same name), and the
// record of each names only its own keys, by the store that holds them.
TEST_F(FileType, EachInstallationHasClassKeysAndFileNamesOfItsOwn)
{
    const QString userTag = UserTypeTag();
    EXPECT_EQ(userTag, QStringLiteral("-u%1").arg(geteuid()));
    // The class key is built as type name, then instance, then the tag for a user's installation
    // only: "Vantrel 4" with "-2" gives "Vantrel 4-2" for everyone and "Vantrel 4-2-u1000" for
    // user 1000. The store changes with forEveryone in the same way.
    const struct {
        bool forEveryone;
        const char* instance;
        QString classKey, store, handlerId;
    } runs[] = {
        {true, "", QStringLiteral("Vantrel 4"), QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\"),
         QStringLiteral("common/applications/quorvex-vantrel-4.desktop")},
        {true, "-2", QStringLiteral("Vantrel 4-2"), QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\"),
         QStringLiteral("common/applications/quorvex-vantrel-4-2.desktop")},
        {false, "-2", QStringLiteral("Vantrel 4-2") + userTag, QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\"),
         QStringLiteral("data/applications/quorvex-vantrel-4-2") + userTag + QStringLiteral(".desktop")},
    };
    std::vector<QStringList> entries;
    for (const auto& r : runs) {
        // Each run stands for a separate installer process, so the state is reset first and the
        // elevation override is set again after it.
        ResetElevationState();
        SetElevatedForTesting(r.forEveryone);
        plat::Registry::setMachineReadOnlyForTesting(!r.forEveryone);
        // The extension is spelled out only because the instance argument comes after it.
        ASSERT_TRUE(pfRegisterApplication(QStringLiteral("Vantrel 4"), QStringLiteral("Vantrel Report"), exe, QStringLiteral("Vantrel"), 0,
                                          QStringLiteral("rep"), QLatin1String(r.instance)))
            << r.instance;
        EXPECT_TRUE(QFileInfo::exists(path(r.handlerId))) << r.handlerId.toStdString();
        // The record is copied now, since the next round resets the state; the copy of the second
        // run drives the removal below.
        entries.push_back(WrittenFileTypeItems().Entries);
        const QStringList classKeys = WrittenFileTypeItems().Entries.filter(QStringLiteral("Class key: "));
        // Comparing with a list of one entry proves both that the key is recorded and that no key
        // of an earlier run has slipped in.
        EXPECT_EQ(classKeys, QStringList{QStringLiteral("Class key: ") + r.store + r.classKey}) << r.instance;
        EXPECT_TRUE(WrittenFileTypeItems().Entries.contains(QStringLiteral("Extension: ") + r.store + QStringLiteral(".rep=") + r.classKey))
            << WrittenFileTypeItems().Entries.join('\n').toStdString();
    }
    // The last run left the machine's classes read-only, and the deletions below have to write
    // there.
    plat::Registry::setMachineReadOnlyForTesting(false);
    // Removing the second installation's keys by its record leaves the
    // first's and the user's.
    for (const QString& entry : entries[1].filter(QStringLiteral("Class key: HKEY_LOCAL_MACHINE\\"))) {
        // Cutting the prefix leaves a path below the store, "Software\Classes\Vantrel 4-2". Its
        // last part is the key to delete and the rest is the parent to open.
        const QString key = entry.mid(int(strlen("Class key: HKEY_LOCAL_MACHINE\\")));
        plat::RegistryKey parent;
        ASSERT_EQ(plat::RegistryKey::open(HKEY_LOCAL_MACHINE, key.section(QLatin1Char('\\'), 0, -2), KEY_ALL_ACCESS, parent), plat::RegStatus::Ok);
        ASSERT_EQ(parent.deleteSubKey(key.section(QLatin1Char('\\'), -1)), plat::RegStatus::Ok);
    }
    // "Vantrel 4" is a prefix of the deleted name and the user's key begins with that very name,
    // so a removal by pattern instead of by exact key would show here.
    EXPECT_TRUE(plat::Registry::keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\Vantrel 4\\Shell\\Open\\Command")));
    EXPECT_TRUE(plat::Registry::keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\Vantrel 4-2") + userTag));
    EXPECT_FALSE(plat::Registry::keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\Vantrel 4-2")));
}

// The registration for everyone writes its files (mime package, handler,
// icon, launcher, the machine's mimeapps.list) only through folders root's
// walk opened: a user's link in the data folder's path leads none of them
// anywhere, and a user's link at a file's name is replaced, not written
// through.
TEST_F(FileType, ARegistrationForEveryoneWritesNoFileThroughAUsersLink)
{
    // Giving files to another user and checking for root's ownership both need root.
    if (geteuid() != 0)
        GTEST_SKIP() << "root's writes are tried as root only";
    // Mode 0755 lets other users pass through the test's folder while only its owner can write
    // there.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString users = path(QStringLiteral("users"));
    QDir().mkpath(users);
    ASSERT_EQ(chown(QFile::encodeName(users).constData(), 65534, 65534), 0);
    // Makes a link at "at" that leads to "to", with any folders it needs, and gives the link to
    // the unprivileged id. lchown changes the link itself; chown would follow it and hand over the
    // target.
    const auto usersLink = [](const QString& at, const QString& to) {
        QDir().mkpath(QFileInfo(at).path());
        return QFile::link(to, at) && lchown(QFile::encodeName(at).constData(), 65534, 65534) == 0;
    };
    const QString victim = dir.write(QStringLiteral("victim"), "root's own\n");
    SetElevatedForTesting(true);
    // Lists everything below a folder, with hidden entries and broken links, so an empty answer
    // means that not even a temporary file was left behind.
    const auto entries = [](const QString& folder) {
        QStringList found;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    };
    {
        ASSERT_TRUE(usersLink(users + QStringLiteral("/lnk"), path(QStringLiteral("common"))));
        // The common data folder is now reached through the user's link. The variable is set for
        // this block only, so the second half works on the ordinary folder again.
        qztest::ScopedEnv common{"QVX_COMMON_DATA", (users + QStringLiteral("/lnk/")).toUtf8()};
        EXPECT_FALSE(pfRegisterApplication(QStringLiteral("Vantrel 4"), QStringLiteral("Vantrel Report"), exe, QStringLiteral("Vantrel"), 0));
        // The link leads here, so any file written through it would turn up in this listing.
        EXPECT_EQ(entries(path(QStringLiteral("common"))), QStringList());
    }
    const QStringList names{QStringLiteral("common/mime/packages/quorvex-vantrel-4.xml"),
                            QStringLiteral("common/applications/quorvex-vantrel-4.desktop"),
                            QStringLiteral("common/applications/mimeapps.list")};
    // The folders are in order this time; only the final names are taken, each by a link to the
    // victim file.
    for (const QString& name : names)
        ASSERT_TRUE(usersLink(path(name), victim)) << name.toStdString();
    // The refused registration above must not influence the next one, so the state is reset and
    // elevation is switched on again.
    ResetElevationState();
    SetElevatedForTesting(true);
    EXPECT_TRUE(pfRegisterApplication(QStringLiteral("Vantrel 4"), QStringLiteral("Vantrel Report"), exe, QStringLiteral("Vantrel"), 0));
    EXPECT_EQ(dir.read(QStringLiteral("victim")), QByteArray("root's own\n"));
    for (const QString& name : names) {
        // lstat looks at the name itself without following it, so a link still in place would not
        // count as a regular file. Owner 0 shows that root created the replacement.
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(path(name)).constData(), &st), 0) << name.toStdString();
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0) << name.toStdString();
    }
}

// A helper that notes the type names it is asked to register and writes nothing, so the test can
// count the calls that reached it.
class FakeHelper : public IPrivilegedObject {
public:
    int32_t RegisterApplication(const QString& name, const QString&, const QString&, int8_t, const QString&) override
    {
        calls << name;
        // Zero is the helper's success code; the registration turns it into true, traced as -1.
        return 0;
    }
    QStringList calls;
};

TEST_F(FileType, ARefusedDirectWriteFallsBackOnTheHelperOnlyWhereOneCanExist)
{
    // With the machine's classes read-only the direct write fails, which is what starts the
    // fallback. The stages below change the version or the factory and expect a different course
    // each time.
    plat::Registry::setMachineReadOnlyForTesting(true);
    auto attempt = [&] {
        // Clearing first lets each expected list describe one attempt alone.
        traces.clear();
        return pfRegisterApplication(QStringLiteral("Vantrel"), QStringLiteral("Report"), exe, QStringLiteral("Vantrel"), 0);
    };
    // This platform: version 0, so no helper is tried at all.
    EXPECT_FALSE(attempt());
    EXPECT_EQ(traces, (QStringList{"pfRegisterApplication(Vantrel)", "Registry Write: Vantrel = Report", "Write Failed",
                                   "Elevating...", "InitElevate: Failed", "pfRegisterApplication: 0"}));

    // A version that has the helper, but it cannot be made here.
    OsVersionSource six;
    // On Windows a product type of 1 is a workstation and 3 a server, and major version 6 is the
    // first with elevation prompts.
    six.isWinNT = true;
    six.majorVersion = 6;
    six.productType = 1;
    SetOSInfoForTesting(six);
    EXPECT_FALSE(attempt());
    // Stops the test before the fixed positions 4 and 5 are read from a list that is too short.
    ASSERT_GE(traces.size(), 6);
    EXPECT_EQ(traces[4], QStringLiteral("InitElevate: CoCreateInstanceAsAdmin 0"));
    EXPECT_EQ(traces[5], QStringLiteral("InitElevate: Failed [1], The elevation helper is not available on this platform"));
    // When the helper object cannot be made, registering its library is tried next; only after
    // that fails too is the elevation given up.
    EXPECT_TRUE(traces.contains(QStringLiteral("RegisterLibrary: Exec False")));
    EXPECT_TRUE(traces.contains(QStringLiteral("InitElevate: RegisterLibrary Failed")));
    EXPECT_EQ(traces.last(), QStringLiteral("pfRegisterApplication: 0"));
    // The failure is final for the process.
    EXPECT_FALSE(attempt());
    // The direct write is still tried, but "Elevating..." is gone: the earlier failure is
    // remembered and the helper is not asked for again.
    EXPECT_EQ(traces, (QStringList{"pfRegisterApplication(Vantrel)", "Registry Write: Vantrel = Report", "Write Failed",
                                   "pfRegisterApplication: 0"}));

    // A helper that works is used from then on, without the direct write.
    ResetElevationState();
    // The test shares ownership with the factory, so the recorded calls can be read after the
    // registrations are over.
    auto helper = std::make_shared<FakeHelper>();
    SetPrivilegedObjectFactory([helper](bool) { return helper; });
    EXPECT_TRUE(attempt());
    // The first three lines are the refused direct write, the same as above, so the comparison
    // starts behind them.
    EXPECT_EQ(traces.mid(3), (QStringList{"Elevating...", "InitElevate: CoCreateInstanceAsAdmin 0", "InitElevate: OK",
                                          "PrivilegedObject.RegisterApplication", "pfRegisterApplication: -1"}));
    EXPECT_TRUE(attempt());
    // The second attempt has neither a "Registry Write" nor a "CoCreateInstanceAsAdmin" line: the
    // working helper is kept and goes first.
    EXPECT_EQ(traces, (QStringList{"pfRegisterApplication(Vantrel)", "Elevating...", "InitElevate: OK",
                                   "PrivilegedObject.RegisterApplication", "pfRegisterApplication: -1"}));
    EXPECT_EQ(helper->calls.size(), 2);

    // A server edition is left alone.
    ResetElevationState();
    // The factory still offers a working helper, so a refusal here can only come from the product
    // type.
    six.productType = 3;
    SetOSInfoForTesting(six);
    EXPECT_FALSE(attempt());
    EXPECT_TRUE(traces.contains(QStringLiteral("InitElevate: 2008 detected, don't elevate")));
}

TEST_F(FileType, LibraryKeysComeFromTheLibrarysSectionElseTheRegistrationProgramRuns)
{
    TSetupIni ini;
    // The section is named after the library's file name, without its folder.
    ini.SetText("[libqzpf.so]\r\nAppID={2D7A7A2E-631A-44F1-B8A4-5A8F0DD4C1A7}\r\nTypeLib={T}\r\n"
                "LocalizedString=101\r\nProgID=Qz.Privileged\r\nVersion=1.0\r\n");
    const QString library = path(QStringLiteral("prefix/libqzpf.so"));
    ASSERT_TRUE(RegisterLibrary(library, &ini));
    EXPECT_EQ(RegisteredProgID(), QStringLiteral("Qz.Privileged"));
    const QString clsid = QStringLiteral("CLSID\\{2D7A7A2E-631A-44F1-B8A4-5A8F0DD4C1A7}");
    EXPECT_EQ(plat::Registry::readString(HKEY_CLASSES_ROOT, clsid, QString()), QStringLiteral("PrivilegedObject"));
    // This is the Windows form for a string held in a library: "@", the path, a comma and the
    // number from LocalizedString.
    EXPECT_EQ(plat::Registry::readString(HKEY_CLASSES_ROOT, clsid, QStringLiteral("LocalizedString")), QLatin1Char('@') + library + ",101");
    EXPECT_EQ(plat::Registry::readString(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", QStringLiteral("ThreadingModel")), QStringLiteral("Apartment"));
    EXPECT_EQ(plat::Registry::readString(HKEY_CLASSES_ROOT, QStringLiteral("Qz.Privileged"), QString()), QStringLiteral("Privileged"));
    EXPECT_EQ(traces, (QStringList{"RegisterLibrary: " + library, "RegisterLibrary: OpenKey {2D7A7A2E-631A-44F1-B8A4-5A8F0DD4C1A7}",
                                   "RegisterLibrary: OpenKey Privileged", "RegisterLibrary: Done"}));

    traces.clear();
    // Without an ini there is no section to read, so the library is handed to the registration
    // program. That fails here, and the ProgID from the first call must not linger.
    EXPECT_FALSE(RegisterLibrary(library, nullptr));
    EXPECT_EQ(RegisteredProgID(), QString());
    EXPECT_EQ(traces, (QStringList{"RegisterLibrary: " + library, "RegisterLibrary: Exec " + library,
                                   "RegisterLibrary: Exec False", "RegisterLibrary: Done"}));
}

TEST_F(FileType, ExecuteAndWaitWaitsForTheProgramAndRefusesAMissingOne)
{
    // The program leaves its mark only as it ends: waited for, the mark is there.
    const QString mark = path(QStringLiteral("ended"));
    // The script ends with code 3 and the call still returns true: the result tells whether the
    // program ran, not whether it succeeded. The double quotes keep the whole script as a single
    // argument to -c.
    EXPECT_TRUE(ExecuteAndWait(QStringLiteral("/bin/sh"),
                               QStringLiteral("-c \"sleep 0.2; echo > '%1'; exit 3\"").arg(mark), false));
    EXPECT_TRUE(QFile::exists(mark));
    EXPECT_FALSE(ExecuteAndWait(path(QStringLiteral("no-such-program")), QString(), false));
    // Elevated through the elevator, which gets the program and its arguments.
    const QString elevator = dir.write(QStringLiteral("elevate"), "#!/bin/sh\necho \"$@\" > \"$0.args\"\n");
    QFile::setPermissions(elevator, QFileDevice::Permissions(0x7755));
    qztest::ScopedEnv command{"QVX_ELEVATE_CMD", elevator.toUtf8()};
    EXPECT_TRUE(ExecuteAndWait(QStringLiteral("/bin/true"), QStringLiteral("a \"b c\""), true));
    // The elevator's record is checked only for a process that is not already elevated. The quotes
    // around "b c" are gone from it because the argument string is split into words before it is
    // passed on.
    if (!plat::isElevated()) {
        EXPECT_EQ(dir.read(QStringLiteral("elevate.args")), QByteArray("/bin/true a b c\n"));
    }
}

TEST(ExecQuoting, ArgumentsRoundTripThroughTheExecLine)
{
    // The empty string must survive as an argument of its own, and "%f" must come back as text,
    // not as a field code.
    const QStringList arguments = {
        QStringLiteral("/opt/My App/Vantrel"), QStringLiteral("say \"hi\""), QStringLiteral("$HOME"), QStringLiteral("100%"),
        QStringLiteral("back\\slash"), QStringLiteral("`tick`"), QStringLiteral("plain"), QString(), QStringLiteral("%f"),
    };
    QString line;
    for (const QString& a : arguments)
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + plat::quoteExecArgument(a);
    // Two layers of escaping are applied, first the quoting of each argument and then the string
    // rules of a desktop entry; splitExecValue has to undo both.
    const QString value = plat::desktopStringValue(line);
    // A literal percent sign is doubled, so "100%" stands in the line as "100%%".
    EXPECT_TRUE(value.contains(QStringLiteral(" 100%% "))) << value.toStdString();
    QStringList back;
    ASSERT_TRUE(plat::splitExecValue(value, back));
    EXPECT_EQ(back, arguments);
    // An unclosed quote makes the whole line invalid, reported by the return value.
    EXPECT_FALSE(plat::splitExecValue(QStringLiteral("\"open"), back));
    // A field code written by hand stays a field code.
    ASSERT_TRUE(plat::splitExecValue(QStringLiteral("prog %f"), back));
    EXPECT_EQ(back, (QStringList{"prog", "%f"}));
}

} // namespace
