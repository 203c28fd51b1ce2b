// A kit installed twice into a temporary prefix, the engine's pieces in the
// order an installation runs them: the second run keeps what the user
// changed and updates the same record.

#include "InstallerFixture.h"
#include "MessageBoxPresenter.h"
#include "SetupCopy.h"
#include "SetupFiles.h"
#include "Shortcuts.h"

#include <QFileInfo>
#include <QRadioButton>

namespace {

// Builds a small kit in a temporary folder and puts it through a whole installation twice. SetUp
// writes setup.ini and the payload; installKit runs copying, shortcuts, file type registration,
// uninstall.ini and the uninstall entry over one TInstaller record. It leaves appName, folder and
// keyName behind, which the test uses to find the results, and registryFiles reads back the file
// list the run left in the registry. Between the two runs the test edits installed files and
// renews the payload, so the second run meets the user's changes and new versions at once.
class KitInstall : public InstallerWorld {
protected:
    void SetUp() override
    {
        InstallerWorld::SetUp();
        dir.write(QStringLiteral("kit/setup.ini"), "Application=Vantrel\r\nAppSuffix=4\r\nExename=Vantrel\r\nExeDir=Vantrel\r\n"
                                                  "SetupDir=payload\r\n\r\n[autosetup]\r\nOverwriteFiles=\r\n\r\n"
                                                  "[delete]\r\nOLD.DLL\r\n\r\n[register]\r\nDescription=Vantrel Report\r\n");
        payload(QStringLiteral("Vantrel"), "build 1", true);
        payload(QStringLiteral("a.ini"), "[a]\r\nv=1\r\n");
        payload(QStringLiteral("params.ini"), "[p]\r\n");
        payload(QStringLiteral("Templates/t.tpl"), "template");
        payload(QStringLiteral("QzRemove"), "remover", true);
        payload(QStringLiteral("OLD.DLL"), "old");
    }
    void TearDown() override
    {
        SetSetupProgramFolder(QString());
        InstallerWorld::TearDown();
    }
    // Called again with the same name it replaces the bytes, which is how the test turns the first
    // kit into the next one.
    void payload(const QString& rel, const QByteArray& bytes, bool program = false)
    {
        QDir().mkpath(QFileInfo(path(QStringLiteral("kit/payload/") + rel)).path());
        const QString file = dir.write(QStringLiteral("kit/payload/") + rel, bytes);
        if (program)
            QFile::setPermissions(file, QFileDevice::Permissions(0x7755));
        // Stamped after writing, which would set the current time. Both kits get the same stamp,
        // so a new version differs from the old one by its bytes and not by its date.
        stampFile(file, 2024, 6, 15, 13, 45, 0);
    }

    // One installation as the install procedure runs it.
    bool installKit()
    {
        // The log and the remembered overwrite answers outlive a run, so both are cleared to let
        // the second installation begin like a fresh one.
        ClearInstallLog();
        ResetOverwriteAnswers();
        // Comes before the reads below, which take their values from the setup.ini in this folder.
        SetSetupProgramFolder(path(QStringLiteral("kit")));
        TSetupIni& ini = SetupIni();
        // "Vantrel" and "4" give "Vantrel 4", which names the install folder, the shortcuts and
        // the start menu folder.
        appName = ReadSetupValue(QStringLiteral("Application")) + QLatin1Char(' ') + ReadSetupValue(QStringLiteral("AppSuffix"));
        folder = plat::programFilesFolder() + appName + QLatin1Char('/');
        // Has to follow ResetOverwriteAnswers, or the kit's preset would be cleared together with
        // the old answers.
        PresetOverwrite(ReadAutoSetupString(QStringLiteral("OverwriteFiles"), QString()).trimmed());
        QDir().mkpath(folder);

        TInstaller record(appName, folder);
        CopySettings settings;
        settings.InstallFolder = folder;
        settings.SourceFolder = SetupSourceFolder();
        settings.DeleteLines = ini.DeleteLines();
        settings.Setup = &ini;
        TSetupCopier copier(settings, record);
        // A failed count skips the copying, but the steps after it still run.
        bool ok = copier.CountFiles() && copier.InstallFiles();

        ShortcutSetup shortcuts;
        shortcuts.InstallFolder = folder;
        shortcuts.Exename = ReadSetupValue(QStringLiteral("Exename"));
        shortcuts.AppName = appName;
        shortcuts.StartMenuRoot = GetProgramsFolder(shortcuts) + appName + QLatin1Char('/');
        shortcuts.Installer = &record;
        QDir().mkpath(shortcuts.StartMenuRoot);
        record.AddDir(shortcuts.StartMenuRoot);
        // The call stands to the left of "&& ok", so the shortcut is attempted even after a failed
        // copy while the failure still reaches the result.
        ok = MakeShortCut(shortcuts, appName, false) && ok;
        record.AddFile(ShortcutFileName(shortcuts, appName, false));
        AddToStartMenu(shortcuts, folder + shortcuts.Exename, appName, false);
        AddToStartMenu(shortcuts, UninstallCommand(folder, appName), QStringLiteral("Uninstall"), false);
        ok = RegisterSetupFileType(ini, appName, folder, shortcuts.Exename) && ok;

        // The order matters: uninstall.ini is written before its own name joins the record, and
        // the uninstall entry after that. So the registry lists uninstall.ini while the file does
        // not list itself.
        WriteUninstallIni(record, folder + QStringLiteral("uninstall.ini"));
        record.AddFile(folder + QStringLiteral("uninstall.ini"));
        ok = record.UninstallEntry() && ok;
        // Copied out because the record ends with this function and registryFiles needs the key
        // afterwards.
        keyName = record.KeyName;
        return ok;
    }
    // Reads File1, File2 and so on up to the first missing number. A gap in the numbering would
    // cut the list short, which the comparison of sizes in the test would show. Needs the keyName
    // of a finished installKit.
    QStringList registryFiles() const
    {
        QStringList files;
        for (int n = 1;; ++n) {
            const auto v = plat::Registry::readString(HKEY_LOCAL_MACHINE, QLatin1String(UninstallRootKey) + '\\' + keyName + "\\Setup",
                                                      QStringLiteral("File%1").arg(n));
            if (!v)
                return files;
            files << *v;
        }
    }

    QString appName, folder, keyName;
};

TEST_F(KitInstall, ASecondInstallationKeepsTheUsersChangesAndItsRecord)
{
    ASSERT_TRUE(installKit());
    EXPECT_EQ(folder, path(QStringLiteral("prefix/Vantrel 4/")));
    EXPECT_EQ(dir.read(QStringLiteral("prefix/Vantrel 4/Templates/t.tpl")), QByteArray("template"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("QzRemove"))) << "the uninstaller lives in the system folder";
    EXPECT_EQ(dir.read(QStringLiteral("sys/QzRemove")), QByteArray("remover"));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("home/Desktop/Vantrel 4.desktop"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("data/applications/Vantrel 4/Uninstall.desktop"))));
    const QByteArray ini = dir.read(QStringLiteral("prefix/Vantrel 4/uninstall.ini"));
    EXPECT_TRUE(ini.startsWith("[Log]\r\nInstallFiles: " + folder.toUtf8() + "\r\n"));
    EXPECT_FALSE(ini.contains("uninstall.ini [")) << "uninstall.ini does not list itself";
    const QStringList first = registryFiles();
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const QString& f) { return f.startsWith(folder + "uninstall.ini ["); }));
    EXPECT_EQ(plat::Registry::readString(HKEY_LOCAL_MACHINE, QLatin1String(UninstallRootKey) + '\\' + keyName, QStringLiteral("DisplayName")),
              QStringLiteral("Vantrel 4"));

    // The user edits two files; the next kit brings new versions of both.
    dir.write(QStringLiteral("prefix/Vantrel 4/a.ini"), "[a]\r\nv=mine\r\n");
    // 14:23:10 marks the file as written by the user; a file left as installed reads 00:00:00.
    stampFile(folder + QStringLiteral("a.ini"), 2024, 7, 1, 14, 23, 10);
    dir.write(QStringLiteral("prefix/Vantrel 4/params.ini"), "[p]\r\nmine=1\r\n");
    stampFile(folder + QStringLiteral("params.ini"), 2024, 7, 1, 14, 23, 10);
    payload(QStringLiteral("a.ini"), "[a]\r\nv=2\r\n");
    payload(QStringLiteral("params.ini"), "[p]\r\nnew=1\r\n");
    payload(QStringLiteral("Vantrel"), "build 2", true);

    QStringList questions;
    plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& request) {
        // Other boxes are confirmed with OK and not recorded, so questions holds overwrite
        // questions alone.
        if (auto* form = qobject_cast<TSetupConfirmForm*>(request.dialog)) {
            questions << request.text;
            form->KeepButton->setChecked(true);
        }
        return plat::mrOk;
    });
    const QString firstKey = keyName;
    ASSERT_TRUE(installKit());
    EXPECT_EQ(keyName, firstKey) << "the same folder keeps its uninstall entry";
    const QByteArray again = dir.read(QStringLiteral("prefix/Vantrel 4/uninstall.ini"));
    EXPECT_FALSE(again.contains("uninstall.ini [")) << "a reinstall's uninstall.ini does not list itself either";

    // Three files have new contents, yet one question is asked: params.ini is kept as a user file
    // without asking, and Vantrel, a program, is replaced without asking.
    EXPECT_EQ(questions, QStringList{QStringLiteral("File \"a.ini\" has changed.\r\n\r\nWhat do you want to do?")});
    EXPECT_EQ(dir.read(QStringLiteral("prefix/Vantrel 4/a.ini")), QByteArray("[a]\r\nv=mine\r\n"));
    EXPECT_EQ(dir.read(QStringLiteral("prefix/Vantrel 4/params.ini")), QByteArray("[p]\r\nmine=1\r\n"));
    EXPECT_EQ(dir.read(QStringLiteral("prefix/Vantrel 4/Vantrel")), QByteArray("build 2"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("OLD.DLL.~tmp")));
    const QStringList second = registryFiles();
    // The second run did not copy a.ini and params.ini, so their entries must come over from the
    // first record, while files copied again must not be entered twice.
    EXPECT_EQ(second.size(), first.size()) << "each file once, numbered from 1 without gaps";
    QStringList keys = plat::Registry::subKeyNames(HKEY_LOCAL_MACHINE, QLatin1String(UninstallRootKey));
    EXPECT_EQ(keys, QStringList{keyName});
}

} // namespace
