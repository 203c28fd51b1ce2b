// The installation the setup window runs when Next reaches its last page:
// the checks of the folder, the payload copy, the shortcuts and the file
// type, the record, and what follows a successful installation.
#include "SetupUnit.h"

#include "CommonRoutines.h"
#include "Component.h"
#include "Desktop.h"
#include "DialogBox.h"
#include "DravikCommonMessages.h"
#include "ElevationUtils.h"
#include "INIStringList.h"
#include "Installer.h"
#include "PlugInSetup.h"
#include "SetupConfirm.h"
#include "SetupCopy.h"
#include "SetupFiles.h"
#include "Shortcuts.h"
#include "Translations.h"
#include "UserHandover.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

void TSetupForm::Progress(const QString& line)
{
    progressLines_ << line;
    ProgressLabel->setText(progressLines_.join(QLatin1Char('\n')));
    ProgressLabel->repaint();
    InstallLog(QStringLiteral("Progress: ") + line);
}

bool TSetupForm::Install()
{
    progressLines_.clear();
    ProgressLabel->clear();
    const bool allUsers = AllUsersButton->isChecked();
    const auto backToStart = [this] {
        setPage(0);
    };
    auto finishButtons = [this] {
        ProgressBar->hide();
        CancelButton->setText(SetupMessage("S-SETUPCLOSE", "&Close"));
        CancelButton->show();
    };

    if (!AppClass.isEmpty() && !Exename.isEmpty() && plat::isProgramRunning(Exename)
        && !Confirm(QString(), Application + QStringLiteral(" is running.\r\n\r\nContinue anyway?"))) {
        // Nothing was installed: back to the first page, where the user can
        // close the copy and try again.
        refused_ = true;
        backToStart();
        return false;
    }
    Progress(SetupMessage("S-SETUPPREPARE", "Preparing install..."));
    Progress(QString());
    ProgressBar->setValue(0);
    InstallFolder = SetupFolderWithSlash(QDir::cleanPath(PathEdit->text().trimmed()));
    if (!plat::isAbsolutePath(InstallFolder))
        InstallFolder = SetupFolderWithSlash(QDir::current().absoluteFilePath(InstallFolder));

    bool refused = false;
    if (plat::isPathInside(InstallFolder, SetupProgramFolder())) {
        ErrorMessage(QStringLiteral("M-SETUPMSG1"), "Destination cannot be located within source directory");
        refused = true;
    }
    if (!refused) {
        const int64_t bytes = plat::freeDiskSpace(InstallFolder);
        const int64_t kilobytes = bytes < 0 ? 1000000 : bytes / 1024;
        if (kilobytes < 10000
            && !Confirm(QStringLiteral("M-SETUPMSG2"), QStringLiteral("Destination does not have enough free space\r\n\r\nContinue anyway?")))
            refused = true;
    }
    if (!refused) {
        QDir().mkpath(InstallFolder);
        if (!QFileInfo(InstallFolder).isDir()) {
            ErrorMessage(QStringLiteral("M-SETUPMSG3"), "Could not create directory:\r\n%1", {Variant(InstallFolder)});
            refused = true;
        }
    }
    if (refused) {
        refused_ = true;
        backToStart();
        finishButtons();
        return false;
    }

    bool result = false;
    {
        TInstaller record(AppName, InstallFolder);
        CopySettings settings;
        settings.InstallFolder = InstallFolder;
        settings.SourceFolder = SetupSourceFolder();
        settings.CopyKeywords = CopyKeywordsCheck->isChecked();
        settings.CopyTemplates = CopyTemplatesCheck->isChecked();
        settings.KnownProduct = IsReportProgramSetup() || IsVornManagerSetup();
        settings.DeleteLines = SetupIni().DeleteLines();
        settings.Setup = &SetupIni();
        TSetupCopier copier(settings, record);
        copier.Progress = [this](int percent) {
            ProgressBar->setValue(percent);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        copier.CountFiles();
        Progress(SetupMessage("S-SETUPCOPYING", "Copying files..."));
        result = copier.InstallFiles();

        if (result && ReportProgramBuild && PlugInListBox->count() > 0) {
            TPlugInInstaller plugIns(InstallFolder, plat::programFilesFolder(), &record);
            bool any = false;
            for (int i = 0; i < PlugInListBox->count(); ++i) {
                QListWidgetItem* item = PlugInListBox->item(i);
                if (item->checkState() != Qt::Checked)
                    continue;
                if (!any) {
                    Progress(QString());
                    Progress(QStringLiteral("Installing Plug-Ins:"));
                }
                any = true;
                Progress(item->text());
                const QString failure = plugIns.InstallPlugIn(item->data(Qt::UserRole).toString());
                if (!failure.isEmpty())
                    Progress(failure);
            }
            if (any)
                Progress(QString());
        }
        if (result) {
            ShortcutSetup shortcuts;
            shortcuts.InstallFolder = InstallFolder;
            shortcuts.Exename = Exename;
            shortcuts.AppName = AppName;
            shortcuts.ExeArguments = ExeArguments;
            shortcuts.UserInfo = UserInfo;
            shortcuts.Installer = &record;
            if (DesktopCheck->isChecked()) {
                Progress(SetupMessage("S-SETUPSHORTCUT1", "Creating desktop shortcut"));
                const QString desktop = SetupFolderWithSlash(DesktopFolder);
                InstallLog(QStringLiteral("CreateDir(") + desktop + QLatin1Char(')'));
                // An unknown desktop is a failed step, never a relative path.
                if (desktop.isEmpty() || !plat::isAbsolutePath(desktop) || !QDir().mkpath(desktop)) {
                    Progress(QStringLiteral("Failed"));
                } else {
                    // The user's own folder stays the user's, also when we
                    // made it as root.
                    if (!allUsers)
                        plat::giveToInvokingUser(desktop);
                    record.AddDir(desktop);
                    if (MakeShortCut(shortcuts, desktop + ProductFolderName, allUsers))
                        record.AddFile(desktop + ProductFolderName + QLatin1String(ShortcutExtension));
                    else
                        Progress(QStringLiteral("Failed"));
                }
            }
            if (StartMenuCheck->isChecked()) {
                const QString group = StartMenuEdit->currentText().trimmed();
                if (!group.isEmpty() || !ProductFolderName.isEmpty()) {
                    Progress(SetupMessage("S-SETUPSHORTCUT2", "Creating menu shortcuts"));
                    InstallLog(QStringLiteral("StartMenuRoot=") + StartMenuRoot);
                    InstallLog(QStringLiteral("S=") + group);
                    InstallLog(QStringLiteral("EXEDir=") + ProductFolderName);
                    const bool absoluteGroup = plat::isAbsolutePath(group);
                    const QString root = absoluteGroup ? SetupFolderWithSlash(group) : SetupFolderWithSlash(AddBackslash(StartMenuRoot) + group);
                    InstallLog(QStringLiteral("CreateDir(") + root + QLatin1Char(')'));
                    if (StartMenuRoot.isEmpty() && !absoluteGroup) {
                        Progress(QStringLiteral("Failed"));
                    } else if (group.contains(QLatin1String("..")) || !QDir().mkpath(root)) {
                        Progress(QStringLiteral("Failed"));
                    } else {
                        if (!allUsers)
                            plat::giveToInvokingUser(root);
                        StartMenuRoot = root;
                        shortcuts.StartMenuRoot = root;
                        record.AddDir(root);
                        if (MakeShortCut(shortcuts, root + ProductFolderName, allUsers))
                            record.AddFile(root + ProductFolderName + QLatin1String(ShortcutExtension));
                        else
                            Progress(QStringLiteral("Failed"));
                        const QString manual = LanguageFile && !LanguageFile->ManualFile.isEmpty()
                                                   ? UTF8OrAnsiToWide(LanguageFile->ManualFile)
                                                   : QStringLiteral("manual.pdf");
                        const QString help = LanguageFile && !LanguageFile->HelpFile.isEmpty()
                                                 ? UTF8OrAnsiToWide(LanguageFile->HelpFile)
                                                 : QStringLiteral("dravik.chm");
                        const QString news = SetupMessage("S-MENU-NEW", "New Features");
                        const QList<QPair<QString, QString>> entries{
                            {QStringLiteral("Vantrel.pdf"), QStringLiteral("Manual")},
                            {QStringLiteral("Vantrel.hlp"), QStringLiteral("Help")},
                            {manual, SetupMessage("S-MENU-MANUAL", "Manual")},
                            {help, SetupMessage("S-MENU-HELP", "Help")},
                            {QStringLiteral("newfeatures.doc"), news},
                            {QStringLiteral("whatsnew.txt"), news},
                            {QStringLiteral("newfeatures.pdf"), news},
                            {QStringLiteral("readme.txt"), SetupMessage("S-MENU-README", "Read Me")},
                            {QStringLiteral("VORN/VORNManager"), SetupMessage("S-MENU-VORNManager", "VORN Manager")},
                        };
                        for (const auto& [file, name] : entries)
                            AddToStartMenu(shortcuts, InstallFolder + file, name, allUsers);
                        AddToStartMenu(shortcuts, UninstallCommand(InstallFolder, AppName), SetupMessage("S-MENU-UNINSTALL", "Uninstall"),
                                       allUsers);
                    }
                    if (!SetupIni().ReadSectionValue(QStringLiteral("register"), QStringLiteral("Description")).isEmpty()) {
                        const bool registered = RegisterSetupFileType(SetupIni(), AppName, InstallFolder, Exename);
                        Progress(registered ? SetupMessage("S-APPREGISTERED1", "Application registered successfully.")
                                            : SetupMessage("S-APPREGISTERED2", "Application registation failed."));
                    }
                }
            }
            QApplication::beep();
            Progress(QString());
            Progress(SetupMessage("S-SETUPOK", "%1 installed successfully.", {Variant(AppName)}));
            plat::setTag(CancelButton, 1);
        } else {
            QApplication::beep();
            Progress(QString());
            Progress(SetupMessage("S-SETUPFAILED", "%1 installation failed.", {Variant(AppName)}));
        }
        WriteUninstallIni(record, InstallFolder + QStringLiteral("uninstall.ini"));
        record.AddFile(InstallFolder + QStringLiteral("uninstall.ini"));
        record.UninstallEntry();
    }
    finishButtons();
    return result;
}

void TSetupForm::AfterInstall()
{
    const QString language = languageFileName();
    if (IsReportProgramSetup()) {
        WriteUserLanguage(language);
    } else {
        const QStringList found = QDir(InstallFolder + QStringLiteral("Preferences/Default"))
                                      .entryList({QStringLiteral("*default*.ini")}, QDir::Files, QDir::Name);
        if (!found.isEmpty()) {
            const QString file = InstallFolder + QStringLiteral("Preferences/Default/") + found.first();
            try {
                TINIStringList prefs;
                prefs.LoadFromFile(file);
                WriteDefaultFonts(prefs);
                if (!language.isEmpty())
                    prefs.WriteValue("Preferences", "Language", Variant(language));
                prefs.SaveToFile(file);
            } catch (const std::exception& e) {
                InstallLog(QStringLiteral("Preferences: ") + QString::fromUtf8(e.what()));
            }
        }
    }
    const QString external = ReadAutoSetupString(QStringLiteral("ExternalExecute"), QString());
    if (!external.isEmpty()) {
        QStringList args = QProcess::splitCommand(external);
        if (!args.isEmpty()) {
            const QString program = args.takeFirst();
            QProcess::startDetached(program, args);
            QThread::msleep(1000);
        }
    }
    // The product runs as the user who installed it, never as root.
    if (ReadAutoSetupBool(QStringLiteral("AutoStart"), false))
        StartAsInvokingUser(InstallFolder + Exename, {});
}
