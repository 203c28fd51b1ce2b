// The installation record: uninstall key, its "Setup" lists, uninstall.ini
// and the copy of the uninstaller.

#include "InstallerFixture.h"

#include <QFileInfo>

#include <unistd.h>

namespace {

using plat::RegistryKey;

QString uninstallKey(const QString& keyName)
{
    return QLatin1String(UninstallRootKey) + QLatin1Char('\\') + keyName;
}

void addEntry(const QString& keyName, const QString& displayName)
{
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(HKEY_LOCAL_MACHINE, uninstallKey(keyName), KEY_ALL_ACCESS, key), plat::RegStatus::Ok);
    key.setString(QStringLiteral("DisplayName"), displayName);
}

TEST(FolderChecksum, NamesAFolderWithoutFoldingItsCase)
{
    const struct {
        const char* folder;
        const char* sum;
    } cases[] = {
        {"ABC", "0000044C"},
        {"ABC/", "0000044C"},
        {"/opt/Vantrel 4", "0002D579"},
        {"/opt/Vantrel 4/", "0002D579"},
        {"", "00000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderChecksum(QLatin1String(c.folder)), QLatin1String(c.sum)) << c.folder;
    EXPECT_NE(FolderChecksum(QStringLiteral("/opt/A")), FolderChecksum(QStringLiteral("/opt/a")));
}

using InstallerRecord = InstallerWorld;

TEST_F(InstallerRecord, InstanceSuffixCountsOtherInstallationsOfTheProduct)
{
    const struct {
        QStringList others; // "key|display"
        const char* suffix;
    } cases[] = {
        {{}, ""},
        {{"Vantrel [1]|Vantrel", "Vantrel [2]|Vantrel [2]"}, " [3]"},
        {{"Other|Gorlan [7]"}, ""},
        {{"A|Vantrel [x]"}, ""},            // no number: 0
        {{"A|Vantrel [x]", "B|Vantrel"}, " [2]"},
        {{"A|vantrel [5]"}, ""},            // display names compare with case
    };
    for (const auto& c : cases) {
        RegistryKey root;
        RegistryKey::create(HKEY_LOCAL_MACHINE, QLatin1String(UninstallRootKey), KEY_ALL_ACCESS, root);
        QStringList existing;
        root.subKeyNames(existing);
        for (const QString& name : existing)
            root.deleteSubKey(name);
        for (const QString& other : c.others)
            addEntry(other.section(QLatin1Char('|'), 0, 0), other.section(QLatin1Char('|'), 1));
        TInstaller record(QStringLiteral("Vantrel"), QStringLiteral("/opt/Vantrel/"));
        EXPECT_EQ(record.InstanceSuffix, QLatin1String(c.suffix)) << c.others.join(QLatin1Char(',')).toStdString();
    }
}

// The user's own installation, listed in the user's settings, shares the
// user's menu and desktop with one for everyone: the second gets a name of
// its own, so that neither overwrites the other's shortcuts.
TEST_F(InstallerRecord, TheUsersOwnInstallationCountsForOneForEveryone)
{
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(HKEY_CURRENT_USER, uninstallKey(QStringLiteral("Vantrel 4 [0000ABCD]")), KEY_ALL_ACCESS, key),
              plat::RegStatus::Ok);
    key.setString(QStringLiteral("DisplayName"), QStringLiteral("Vantrel 4"));
    TInstaller record(QStringLiteral("Vantrel 4"), path(QStringLiteral("prefix/Vantrel 4/")));
    EXPECT_EQ(record.InstanceSuffix, QStringLiteral(" [2]"));
}

TEST_F(InstallerRecord, ItsOwnEarlierEntryIsNotAnotherInstallation)
{
    const QString folder = path(QStringLiteral("prefix/Vantrel 4/"));
    {
        TInstaller first(QStringLiteral("Vantrel 4"), folder);
        ASSERT_TRUE(first.UninstallEntry());
    }
    TInstaller again(QStringLiteral("Vantrel 4"), folder);
    EXPECT_EQ(again.InstanceSuffix, QString());
    EXPECT_EQ(again.KeyName, QStringLiteral("Vantrel 4 [") + FolderChecksum(folder) + QLatin1Char(']'));
}

// Installing again into a folder keeps the name its entry has, however many
// installations of the product came since.
TEST_F(InstallerRecord, AReinstallKeepsItsNameWhateverCameSince)
{
    const QStringList folders{path(QStringLiteral("prefix/A/")), path(QStringLiteral("prefix/B/")), path(QStringLiteral("prefix/C/"))};
    const QStringList suffixes{QString(), QStringLiteral(" [2]"), QStringLiteral(" [3]")};
    for (int i = 0; i < folders.size(); ++i) {
        TInstaller first(QStringLiteral("Vantrel 4"), folders[i]);
        EXPECT_EQ(first.InstanceSuffix, suffixes[i]);
        ASSERT_TRUE(first.UninstallEntry());
    }
    for (int i = 0; i < folders.size(); ++i) {
        TInstaller again(QStringLiteral("Vantrel 4"), folders[i]);
        EXPECT_EQ(again.InstanceSuffix, suffixes[i]) << folders[i].toStdString();
    }
}

// Only installations that were made hold numbers: the entry of one that
// failed (kept so that what it copied can be removed) takes none, and the
// next installation, also into its folder, counts as if it were not there.
TEST_F(InstallerRecord, AnIncompleteInstallationTakesNoNumber)
{
    const QString a = path(QStringLiteral("prefix/A/")), b = path(QStringLiteral("prefix/B/")), c = path(QStringLiteral("prefix/C/"));
    {
        TInstaller first(QStringLiteral("Vantrel 4"), a);
        ASSERT_TRUE(first.UninstallEntry());
    }
    {
        TInstaller failed(QStringLiteral("Vantrel 4"), b);
        EXPECT_EQ(failed.InstanceSuffix, QStringLiteral(" [2]"));
        failed.Incomplete = true;
        ASSERT_TRUE(failed.UninstallEntry());
    }
    const QString failedKey = uninstallKey(QStringLiteral("Vantrel 4 [") + FolderChecksum(b) + QLatin1Char(']'));
    EXPECT_EQ(plat::Registry::readString(HKEY_LOCAL_MACHINE, failedKey, QStringLiteral("DisplayName")), QStringLiteral("Vantrel 4"));
    {
        TInstaller next(QStringLiteral("Vantrel 4"), c);
        EXPECT_EQ(next.InstanceSuffix, QStringLiteral(" [2]")) << "the failed one took no number";
        ASSERT_TRUE(next.UninstallEntry());
    }
    TInstaller again(QStringLiteral("Vantrel 4"), b);
    EXPECT_EQ(again.InstanceSuffix, QStringLiteral(" [3]")) << "its own entry held no number to keep";
    ASSERT_TRUE(again.UninstallEntry());
    EXPECT_EQ(plat::Registry::readString(HKEY_LOCAL_MACHINE, failedKey, QStringLiteral("DisplayName")), QStringLiteral("Vantrel 4 [3]"));
    RegistryKey key;
    ASSERT_EQ(RegistryKey::open(HKEY_LOCAL_MACHINE, failedKey, KEY_READ, key), plat::RegStatus::Ok);
    EXPECT_FALSE(key.valueExists(QStringLiteral("Incomplete"))) << "made now, it holds its number";
}

// The names of an installation's shortcuts and menu entries: a record in the
// machine's store holds a number no installation of the machine shares; one
// in the user's own store is counted where no other user's is seen, and its
// names carry the user's number too, even the first installation's.
TEST_F(InstallerRecord, NamesOfARecordInTheUsersStoreCarryTheUser)
{
    const QString user = QStringLiteral("-u%1").arg(geteuid());
    const struct {
        bool machineWritable;
        const char* other; // display name of an installation there before
        QString suffix;
    } cases[] = {
        {true, nullptr, QString()},
        {true, "Vantrel 4", QStringLiteral("-2")},
        {false, nullptr, user},
        {false, "Vantrel 4", QStringLiteral("-2") + user},
    };
    for (const auto& c : cases) {
        plat::Registry::setMachineReadOnlyForTesting(false);
        for (const plat::RegRoot root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegistryKey entries;
            if (RegistryKey::open(root, QLatin1String(UninstallRootKey), KEY_ALL_ACCESS, entries) == plat::RegStatus::Ok)
                entries.deleteSubKey(QStringLiteral("Vantrel 4 [0000ABCD]"));
        }
        plat::Registry::setMachineReadOnlyForTesting(!c.machineWritable);
        if (c.other) {
            RegistryKey key;
            ASSERT_EQ(RegistryKey::create(c.machineWritable ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                                          uninstallKey(QStringLiteral("Vantrel 4 [0000ABCD]")), KEY_ALL_ACCESS, key),
                      plat::RegStatus::Ok);
            key.setString(QStringLiteral("DisplayName"), QLatin1String(c.other));
        }
        TInstaller record(QStringLiteral("Vantrel 4"), path(QStringLiteral("prefix/Vantrel 4/")));
        EXPECT_EQ(record.NameSuffix(), c.suffix) << c.machineWritable << ' ' << (c.other ? c.other : "");
    }
    plat::Registry::setMachineReadOnlyForTesting(false);
}

TEST_F(InstallerRecord, ListsHoldOneEntryPerPathAndReloadNumberedWithoutGaps)
{
    const QString folder = path(QStringLiteral("prefix/App/"));
    QDir().mkpath(folder);
    const QString file = dir.write(QStringLiteral("prefix/App/a.txt"), "x");
    stampFile(file, 2024, 6, 15, 0, 0, 0);
    {
        TInstaller record(QStringLiteral("App"), folder);
        record.AddDir(folder);
        record.AddFile(folder + QStringLiteral("gone.txt"));
        record.AddFile(file);
        record.AddFile(folder + QStringLiteral("A.TXT")); // another file here
        record.AddFile(file);                            // replaces the first entry
        record.AddLibrary(QStringLiteral("Qz.Privileged"));
        EXPECT_EQ(record.Files, (QStringList{folder + "gone.txt [-1]", file + " [1489960960]", folder + "A.TXT [-1]"}));
        EXPECT_TRUE(record.Changed);
    } // saved on destruction
    RegistryKey setup;
    ASSERT_EQ(RegistryKey::open(HKEY_LOCAL_MACHINE, uninstallKey(QStringLiteral("App [") + FolderChecksum(folder) + "]\\Setup"),
                                KEY_READ, setup),
              plat::RegStatus::Ok);
    EXPECT_EQ(setup.stringValue(QStringLiteral("File2")), file + QStringLiteral(" [1489960960]"));
    EXPECT_EQ(setup.stringValue(QStringLiteral("Dir1")), folder);
    EXPECT_EQ(setup.stringValue(QStringLiteral("Library1")), QStringLiteral("Qz.Privileged"));

    TInstaller reloaded(QStringLiteral("App"), folder);
    EXPECT_FALSE(reloaded.Changed);
    EXPECT_EQ(reloaded.Files.size(), 3);
    reloaded.Files.removeAt(0);
    reloaded.SaveSetupKey();
    reloaded.Changed = false;
    QStringList names;
    setup.valueNames(names);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Dir1", "File1", "File2", "Library1"})) << "numbers start at 1 again, no gap";
    EXPECT_EQ(reloaded.GetListText(QStringLiteral("file")), reloaded.Files.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_EQ(reloaded.GetListText(QStringLiteral("other")), QString());
}

TEST_F(InstallerRecord, UninstallIniIsWrittenByteForByte)
{
    const QString folder = QStringLiteral("/home/alice/opt/Vantrel 4/");
    TInstaller record(QStringLiteral("Vantrel 4"), folder);
    record.Dirs = {folder, folder + QStringLiteral("Templates")};
    record.Files = {folder + QStringLiteral("Vantrel [1489960960]")};
    record.Changed = false;
    InstallLog(QStringLiteral("  UserDatafile=/tmp/u/userinfo.ini"));
    InstallLog(QStringLiteral("CopyFile: ") + folder + QStringLiteral("Vantrel"));
    const QString ini = path(QStringLiteral("uninstall.ini"));
    WriteUninstallIni(record, ini);
    EXPECT_EQ(dir.read(QStringLiteral("uninstall.ini")),
              QByteArray("[Log]\r\n"
                         "UserDatafile=/tmp/u/userinfo.ini\r\n"
                         "CopyFile: /home/alice/opt/Vantrel 4/Vantrel\r\n"
                         "\r\n"
                         "[Dirs]\r\n"
                         "/home/alice/opt/Vantrel 4/\r\n"
                         "/home/alice/opt/Vantrel 4/Templates\r\n"
                         "\r\n\r\n"
                         "[Files]\r\n"
                         "/home/alice/opt/Vantrel 4/Vantrel [1489960960]\r\n"
                         "\r\n\r\n"
                         "[Libraries]\r\n"
                         "\r\n\r\n"));
}

// Whatever a value comes from (a payload name, a folder, a store), the
// record holds it as one line or not at all, and the log shows control
// characters instead of breaking its lines.
TEST_F(InstallerRecord, ValuesWithControlCharactersAreNeverRecorded)
{
    const QString folder = QStringLiteral("/opt/Vantrel 4/");
    TInstaller record(QStringLiteral("Vantrel 4"), folder);
    EXPECT_FALSE(record.AddFile(folder + QStringLiteral("sub\n/etc/passwd")));
    EXPECT_FALSE(record.AddDir(folder + QStringLiteral("sub\r/etc")));
    EXPECT_FALSE(record.AddEntry(QStringLiteral("Class key: a\x0b") + QChar(0x2028) + QStringLiteral("b")));
    EXPECT_FALSE(record.AddLibrary(QStringLiteral("Lib\x1b[0m")));
    EXPECT_TRUE(record.AddDir(folder));
    EXPECT_EQ(record.Files, QStringList());
    EXPECT_EQ(record.Dirs, QStringList{folder});
    EXPECT_EQ(record.Entries, QStringList());
    EXPECT_EQ(record.Libraries, QStringList());
    ClearInstallLog();
    InstallLog(QStringLiteral("CopyFile: sub\n[Files]\n/etc/passwd"));
    EXPECT_EQ(InstallLogText(), QStringLiteral("CopyFile: sub\\x0A[Files]\\x0A/etc/passwd\r\n"));
    const QByteArray ini = record.UninstallIniText(InstallLogText());
    EXPECT_FALSE(ini.contains("\r\n/etc/passwd")) << ini.toStdString();
    EXPECT_FALSE(ini.contains("\n[Files]\\x0A")) << ini.toStdString();
    record.Changed = false;

    TInstaller badName(QStringLiteral("Vantrel\x01 4"), folder);
    EXPECT_FALSE(badName.UninstallEntry());
    EXPECT_FALSE(plat::Registry::keyExists(HKEY_LOCAL_MACHINE, badName.KeyPath));
}

TEST_F(InstallerRecord, UninstallEntryNamesTheCommandThatRemovesIt)
{
    const QString folder = QStringLiteral("/opt/Vantrel 4/");
    TInstaller record(QStringLiteral("Vantrel 4"), folder);
    ASSERT_TRUE(record.UninstallEntry());
    const QString key = uninstallKey(QStringLiteral("Vantrel 4 [0002D579]"));
    EXPECT_EQ(plat::Registry::readString(HKEY_LOCAL_MACHINE, key, QStringLiteral("DisplayName")), QStringLiteral("Vantrel 4"));
    EXPECT_EQ(plat::Registry::readString(HKEY_LOCAL_MACHINE, key, QStringLiteral("UninstallString")),
              QStringLiteral("QzRemove \"Vantrel 4 [0002D579]\""));
    EXPECT_FALSE(plat::Registry::readString(HKEY_LOCAL_MACHINE, key, QStringLiteral("Publisher")));
    EXPECT_EQ(UninstallCommand(folder, QStringLiteral("Vantrel 4")),
              path(QStringLiteral("sys/")) + QStringLiteral("QzRemove \"Vantrel 4 [0002D579]\""));
}

TEST_F(InstallerRecord, TheUninstallerIsCopiedOnlyOverAnOlderOne)
{
    const QString source = dir.write(QStringLiteral("kit/QzRemove"), "new");
    QFile::setPermissions(source, QFileDevice::Permissions(0x7755));
    stampFile(source, 2024, 6, 15, 0, 0, 0);
    const QString installed = path(QStringLiteral("sys/QzRemove"));
    const struct {
        const char* state;
        const char* expected;
    } cases[] = {{"missing", "new"}, {"older", "new"}, {"newer", "kept"}};
    for (const auto& c : cases) {
        QFile::remove(installed);
        if (QLatin1String(c.state) != QLatin1String("missing")) {
            dir.write(QStringLiteral("sys/QzRemove"), "kept");
            stampFile(installed, QLatin1String(c.state) == QLatin1String("older") ? 2023 : 2025, 1, 1, 0, 0, 0);
        }
        TInstaller record(QStringLiteral("App"), path(QStringLiteral("prefix/App/")));
        EXPECT_TRUE(record.CopyUninstaller(source));
        EXPECT_EQ(dir.read(QStringLiteral("sys/QzRemove")), QByteArray(c.expected)) << c.state;
        if (QLatin1String(c.expected) == QLatin1String("new")) {
            EXPECT_TRUE(QFileInfo(installed).isExecutable()) << c.state;
        }
        EXPECT_TRUE(record.Files.isEmpty());
    }
    TInstaller record(QStringLiteral("App"), path(QStringLiteral("prefix/App/")));
    EXPECT_FALSE(record.CopyUninstaller(dir.write(QStringLiteral("kit/qzremove"), "x")));
}

} // namespace
