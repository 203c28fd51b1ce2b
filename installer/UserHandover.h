#pragma once
// The hand-over between the start-up program, which runs as the user who
// wants the product, and the installer, which may run as root for that
// user: the user information file, who may be trusted with it, and the
// things the installer does on the user's behalf (settings, the first start
// of the installed program).

#include "StringList.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

// Writes userinfo.ini (User, Desktop, Programs; CR LF) into a fresh private
// folder (mode 0700) below tempRoot, created exclusively and never through
// a link. Returns the file's path; empty with why set when it cannot.
QString WriteUserInfoFile(const QString& tempRoot, const QString& user, const QString& desktop,
                          const QString& programs, QString* why = nullptr);
// Removes the file and its private folder again.
void RemoveUserInfoFile(const QString& fileName);

// The home folder of the invoking user: HOME when we run as that user,
// else the account's own.
QString InvokingUserHome();

// userinfo.ini as the installer takes it: a regular file, reached without
// a link, owned by the invoking user and writable by nobody else, in a
// folder of that user that nobody else can write. Its Desktop and Programs
// folders are kept only when they lie in the invoking user's home. Empty
// (and why set) when the file is not trusted.
TStringList LoadTrustedUserInfo(const QString& fileName, QString* why = nullptr);

// Writes the report program's "Language" value into the invoking user's
// settings and hands the settings file to that user.
bool WriteUserLanguage(const QString& languageFile);

// Starts a program as the invoking user (never with root's rights when we
// were elevated for somebody else), without a shell and without waiting.
bool StartAsInvokingUser(const QString& program, const QStringList& arguments);
// The window system the user's own programs use: the platform the
// installer was started with, before it chose one for itself (empty: the
// desktop's own, from the display). The programs StartAsInvokingUser
// starts get it in place of the installer's.
void KeepUserWindowSystem(const QByteArray& platform);

// Exit codes of the installer, passed on by the start-up program.
enum SetupExitCode { SetupSucceeded = 0, SetupFailed = 1, SetupCancelled = 2 };

// The command line that runs the installer again through the elevator
// (QVX_ELEVATE_CMD, else pkexec): the elevator clears the environment, so
// the display, the session and the folders of this run are handed on by
// "env", with QVX_ELEVATED set so that an elevator that gave no root
// rights never starts another round.
QStringList ElevatedCommandLine(const QString& program, const QStringList& arguments);
// Whether the installer should ask for root's rights first: not root, not
// elevated already, and no user-level install asked for (QVX_NO_ELEVATE).
bool ShouldElevate();
// When we run as root through the elevator: the environment becomes root's
// own (HOME, USER, PATH), keeping of the session only the display, the
// language and the time zone, and who asked for the run. The user's folders
// are found from the account (see plat::homeFolder) and written by a
// process that has become the user (plat::runAsInvokingUser).
void ConfineRootEnvironment();
