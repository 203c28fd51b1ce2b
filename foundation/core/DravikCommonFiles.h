#pragma once
// User files, language file lists, small file helpers, backups, the
// build-flag check and the debug log of the common unit.
//
// User files (the debug log, chart templates, the location file) live in
// the program folder or in the user folder: $XDG_DATA_HOME/Dravik/ (else
// ~/.local/share/Dravik/). The parameter APPDATA decides where a file is
// written: NEVER/NO always the program folder, ALWAYS/YES always the user
// folder, anything else the user folder only when the program folder is not
// writable. Reading prefers the user folder's copy when there is one.
//
// Local paths use "/" and folders end in "/". The user folder, the mode and
// the program-folder test are computed once per run (ResetUserFilesCache
// forgets them, for tests).

#include "StringList.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The user's application-data folder ($XDG_DATA_HOME, else
// ~/.local/share), without a trailing "/".
QString GetAppDataFolder();
// The application-data folder with its first %NAME% expanded, plus
// "Dravik/"; with Create the folder is made when missing (a failure is
// ignored). Without an application-data folder the temporary folder.
QString GetUserFolder(bool create);
// 0: user files only in the program folder; 1: in the user folder when the
// program folder is not writable; 2: always in the user folder.
int UserFilesMode();
// Whether a file can be created in the program folder; tested once with a
// new uniquely named file, which is removed again.
bool CanWriteProgramFolder();
// User folder + name when that file exists, else program folder + name.
QString FindUserFile(const QString& name);
// Where to write a user file.
QString GetUserFilePathForWrite(const QString& name);
// A user file in a subfolder: the user folder's subfolder when it exists;
// else the program folder's, unless Test finds that no file can be created
// there: then the user subfolder is created (EFileError when it cannot be)
// and used.
QString GetUserFilePath(const QString& subfolder, const QString& name, bool test);

// Refills the sorted list of the program folder's "*.lang" file names.
void GetLanguageFileList();
TStringList& LanguageFileList();
// The program folder, or the loaded language's own folder (program folder +
// language file name before its first "."); with a name, the folder only
// when that file or folder exists in it.
QString GetLanguageFolder(const QString& name);

// The text up to its first line break with " * / : < > ? \ | replaced;
// empty when the result does not fit the ANSI code page.
QString TextToFileName(const QString& text, const QString& replacement);
// The first %NAME% replaced by the variable's value (empty when unset).
QString ExpandEnvironmentVariable(const QString& text);
// Creates or replaces the file with exactly these bytes, atomically; raises
// EFileError when it cannot.
void SaveStringToFile(const QByteArray& text, const QString& fileName);
// The login name of the user running the program.
QString GetWindowsUserName();

// Index of the extension's dot (after the last "/" or "\"), or -1.
qsizetype FileExtensionDot(const QString& fileName);
// The backup path: "~" after the dot of the extension (x.rep gives
// x.~rep, x gives x.~).
QString BackupFileName(const QString& fileName);
// Copies the file to its backup path before it is overwritten (not for
// files whose extension begins with "~", which give True at once), beside
// it on its own side: a database file system file gets its backup there.
// False when the copy fails.
bool MakeBackupFile(const QString& fileName);

// Build flags: a set of flag numbers (bit n for flag n).
using TBuildFlags = unsigned;
constexpr TBuildFlags BuildFlag(int n) { return 1u << n; }
// "Rebuild required!" unless the set holds flag 2 and neither 0 nor 1.
void CheckBuildFlags(TBuildFlags flags);

// The debug log "Debug.txt" at GetUserFilePathForWrite. Off in this
// program; "*" starts a new file with its header; any other message is
// appended with the date and time. Any failure switches the log off. Safe
// to call from any thread.
void DebugLog(const QByteArray& message);
void SetDebugLogEnabled(bool on);
bool DebugLogEnabled();
// Header lines of a new log; empty: "Dravik " + version and the program.
void SetDebugLogHeader(const QByteArray& header);

// Folders the rules above start from; tests point them at temporary
// folders. Empty functions mean the platform's own.
struct TUserFilesEnvironment {
    std::function<QString()> programFolder; // with trailing "/"
    std::function<QString()> appDataFolder;
};
TUserFilesEnvironment& UserFilesEnvironment();
void ResetUserFilesCache();
