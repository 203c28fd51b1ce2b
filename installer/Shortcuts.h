#pragma once
// Desktop shortcuts and start-menu entries, as desktop entries (.desktop
// files), in the folders of the user who started the setup.

#include "StringList.h"

#include <QString>

class TInstaller;

// The extension of a shortcut file here.
inline constexpr const char* ShortcutExtension = ".desktop";

// The menu categories of the product's programs.
inline constexpr const char* ProductCategories = "Office;Database;";

// The product's icon in the install folder: the program's name with ".svg"
// or ".png"; empty when the installation carries none.
QString ProductIconFile(const QString& installFolder, const QString& exeName);

// What the shortcut steps read of the setup.
struct ShortcutSetup {
    QString InstallFolder; // with a trailing "/"
    QString Exename;
    QString AppName;
    QString ExeArguments;
    QString StartMenuRoot; // with a trailing "/"
    TStringList UserInfo;
    TInstaller* Installer = nullptr; // records the entries; may be null
};

// The four folder lookups, a trailing "/" added: the current user's from
// the user information file first (as it stands), else this desktop's;
// every user's always the machine's own. Empty when unknown (there is no
// desktop shared by all users here).
QString GetProgramsFolder(const ShortcutSetup& setup);
QString GetAllUsersProgramsFolder(const ShortcutSetup& setup);
QString GetDesktopFolder(const ShortcutSetup& setup);
QString GetAllUsersDesktopFolder(const ShortcutSetup& setup);

// The file of a shortcut: ".desktop" added unless the name ends in it; a
// name that is not absolute (one leading "\" dropped) goes on the desktop.
// Empty when the desktop folder is unknown: a shortcut is never written to
// a relative path.
QString ShortcutFileName(const ShortcutSetup& setup, const QString& name, bool allUsers);
// The shortcut to the installed product.
bool MakeShortCut(const ShortcutSetup& setup, const QString& linkPath, bool allUsers);
// A start-menu entry for any file; a target "program \"argument\"" is split
// at the blank before the first double quote.
void AddToStartMenu(const ShortcutSetup& setup, const QString& target, const QString& name, bool allUsers);
