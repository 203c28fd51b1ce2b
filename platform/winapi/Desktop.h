#pragma once
// What the installer needs of the desktop and the system, on freedesktop
// standards: the user's XDG folders, the program and system folders of the
// install prefix, free space, the running-copy check, the invoking user and
// elevation, the system's release, DOS time stamps on files, and the
// quoting rules of desktop entries.
//
// Every root can be moved by the environment, so that an installation runs
// inside a temporary folder (tests, portable kits):
//   HOME, XDG_CONFIG_HOME, XDG_DATA_HOME     the user's folders (standard)
//   QVX_PROGRAM_FILES   the folder installations go below (default /opt
//                       as root, else ~/.local/opt)
//   QVX_SYSTEM_DIR      where the uninstaller lives (default
//                       /usr/local/libexec/quorvex as root, else
//                       ~/.local/libexec/quorvex)
//   QVX_COMMON_DATA     the data folder of every user's menu and file types
//                       (default /usr/local/share)
//   QVX_ELEVATE_CMD     the program that runs another one as root (pkexec)
//   QVX_OS_RELEASE      the system's release file (/etc/os-release)
//   QVX_PROC_DIR        the process table (/proc)
// Folders are given with a trailing "/".

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <sys/types.h>

namespace plat {

// --- folders ---------------------------------------------------------------

QString homeFolder();
QString xdgConfigHome();
QString xdgDataHome();
// As root for another user (actingForOtherUser) these are that user's
// folders, from the account, never from the environment.
// The user's desktop: XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs
// ("$HOME/..." or an absolute path), else ~/Desktop.
QString userDesktopFolder();
// The user's applications menu folder: $XDG_DATA_HOME/applications/.
QString userApplicationsFolder();
// The data folder shared by all users and its applications menu folder.
QString commonDataFolder();
QString commonApplicationsFolder();
// There is no desktop shared by all users here: always empty.
QString commonDesktopFolder();
QString programFilesFolder();
QString systemFolder();

// True when the path is absolute on this platform (a leading "/").
bool isAbsolutePath(const QString& path);
// The canonical form of a path that may not exist yet: its longest existing
// ancestor resolved (links, "." and ".."), the rest appended lexically.
QString weaklyCanonicalPath(const QString& path);
// True when path is base itself or lies below it, judged on canonical paths.
bool isPathInside(const QString& path, const QString& base);

// Creates a folder with every missing parent. created gets the folders
// this call made, parents first, each with a trailing "/", so that an
// installation can record what it made. False when the folder does not
// exist afterwards. As root only along a path no other user can change
// (see openTrustedFolder).
bool makePath(const QString& path, QStringList* created = nullptr);

// Free bytes for an unprivileged user on the file system that holds the
// path (its nearest existing ancestor when it does not exist yet); -1 when
// nothing can be asked.
int64_t freeDiskSpace(const QString& path);

// --- processes and users ---------------------------------------------------

// True when a process runs that program file: the executable a process was
// started from is that path (also when the file was replaced since). Only
// the copies an installation would replace count, never a program of the
// same name in another folder.
bool isProgramRunning(const QString& programPath);
// True when this process runs with root's rights.
bool isElevated();
// The user who asked for this run: PKEXEC_UID, else SUDO_UID, else the real
// user.
uid_t invokingUid();
// True when we run as root for another user (the elevator named that user).
bool actingForOtherUser();
// True when an elevator started this run as root but did not say for whom
// (neither PKEXEC_UID nor SUDO_UID).
bool elevatedForUnknownUser();

// Gives up root's rights for the rest of the process and becomes the
// invoking user (HOME and the XDG folders follow); false when that fails.
bool becomeInvokingUserForGood();
// The user, other than root, who can change what lies at path: walked from
// "/" one component at a time, the owner of the first component that is not
// root's (a link counts as its own component, asked before it is followed;
// only root's links are followed), or -1 for a component any group or other
// user may write to. uid_t(0) when only root can.
uid_t controllingUser(const QString& path);
// Opens the folder at path for root's writes: walked as controllingUser
// walks it, every component opened with O_NOFOLLOW | O_DIRECTORY below the
// one before, missing ones made (mode 0755, noted in created) when create
// is set. The descriptor, or -1 with why set when a component is missing,
// is no folder, or can be changed by another user than root.
int openTrustedFolder(const QString& path, bool create, QStringList* created = nullptr, QString* why = nullptr);
// Runs work in a child process that has become the invoking user for good
// (the user's groups, group and user, real, effective and saved), with a
// clean environment holding that user's HOME and XDG folders and this
// run's display, language and time zone. The bytes work leaves in reply
// come back to the caller; true when work returned true. Without another
// user to act for, work runs in this process.
bool runAsInvokingUser(const std::function<bool(QByteArray& reply)>& work, QByteArray* reply = nullptr);
// The elevator and the arguments that start a program as root.
QStringList elevatorCommand();

// --- system information ----------------------------------------------------

// The NAME=value lines of the system's release file, values unquoted;
// empty when it cannot be read.
QMap<QString, QString> readOsRelease();
// "NAME VERSION_ID (VARIANT_ID)" for logs; empty when unknown.
QString osDescription();

// --- DOS time stamps -------------------------------------------------------
//
// The packed 32-bit date and time of the FAT file system routines: the date
// in the high 16 bits (years since 1980, month, day), the time in the low 16
// (hours, minutes, seconds div 2), in local time.

// -1 when the file does not exist or its time cannot be read.
int32_t fileDosDateTime(const QString& path);
// The packed value of a local broken-down time; -1 outside 1980..2107.
int32_t packDosDateTime(int year, int month, int day, int hour, int minute, int second);
// Sets the modification time to that packed local time; false on error.
bool setFileDosDateTime(const QString& path, int32_t dosDateTime);
// The time-of-day part in seconds (2-second resolution).
inline int dosTimeOfDaySeconds(int32_t dos)
{
    const uint32_t t = uint32_t(dos) & 0xFFFFu;
    return int((t >> 11) * 3600 + ((t >> 5) & 0x3F) * 60 + (t & 0x1F) * 2);
}

// The DOS error code closest to an errno value (0 when none fits).
int dosErrorCodeOfErrno(int error);

// --- files root writes -----------------------------------------------------

// Writes bytes as the file at path, whole or not at all: a new file beside
// it (made with O_EXCL | O_NOFOLLOW in the folder's descriptor) is written,
// given mode (and the DOS time stamp when not -1) and renamed over the name
// by that descriptor. As root the folder is opened by openTrustedFolder, so
// that no link in the path, however late it was planted, leads the write
// anywhere else; a link at the name itself is replaced, never written
// through. False when the folder is refused or the file cannot be written.
bool writeFileWhole(const QString& path, const QByteArray& bytes, mode_t mode, int32_t dosDateTime = -1);
// Puts a symbolic link to target at path (replacing what bears the name)
// the same way.
bool makeLinkWhole(const QString& path, const QString& target);

// --- desktop entries -------------------------------------------------------

// One argument of an Exec line: quoted when it holds a reserved character,
// with "%" doubled (before the key's own escaping, see desktopStringValue).
QString quoteExecArgument(const QString& argument);
// The escaped form of a string value of a desktop entry key.
QString desktopStringValue(const QString& text);
// The arguments of an Exec value as written in the file (escapes of the
// string value and the quoting undone, "%%" made "%"); field codes such as
// %f stay as they are. False when the quoting is broken.
bool splitExecValue(const QString& value, QStringList& arguments);

// Writes a desktop entry atomically with mode 0644 (0755 when executable,
// as desktops want of launchers). entries are "Key=escaped value" lines
// below "[Desktop Entry]". False when it could not be written. (A user's
// entry is written by the user: see runAsInvokingUser.)
bool writeDesktopEntry(const QString& path, const QStringList& entries, bool executable);
// The value of a key in the [Desktop Entry] group of a file, unescaped only
// as the file holds it; empty when missing.
QString readDesktopEntryValue(const QString& path, const QString& key);

} // namespace plat
