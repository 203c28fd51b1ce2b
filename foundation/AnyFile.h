#pragma once
// The any-file routines: every report file the program opens, saves, tests
// or copies goes through them, so that a local path and a database file
// system path ("VORN:\location\folder\file", the prefix in any case) are
// treated alike by their callers.
//
// A database file system path goes to its location (see VornManager.h):
// the tests answer false or 0 on any failure of that side, reading and
// writing raise its errors (a file locked by another user is refused by the
// server and left as it was).
//
// Reading and writing show the hourglass while they work. GUI thread only.

#include "StringList.h"

#include <QString>

#include <cstdint>

// True when the path begins with "VORN:" in any letter case.
bool IsVornPath(const QString& path);
bool IsLocalPath(const QString& path);

// Whether the path names an existing file (a folder is no file).
bool AnyFileExists(const QString& name);
// The file's modification time as a packed DOS date-time; -1 for a missing
// local file, 0 for a missing database file system file. A local age is
// traced in the debug log.
int32_t AnyFileAge(const QString& name);

// The file's lines, byte for byte (split at CR LF, CR or LF). Raises
// EFileError when the file cannot be read.
void LoadStringsFromAnyFile(TAnsiStringList& list, const QString& name);
// The file's text decoded by its byte-order mark (else the ANSI code page).
void LoadStringsFromAnyFile(TStringList& list, const QString& name);
// Writes the lines, each followed by CR LF, replacing the file atomically:
// ANSI when every character fits the ANSI code page, else EF BB BF and
// UTF-8. Raises EFileError and leaves the old file when it cannot.
void SaveStringsToAnyFile(const TStringList& list, const QString& name);
// The same for lines that are bytes already (written as they are).
void SaveStringsToAnyFile(const TAnsiStringList& list, const QString& name);

// Copies a file, replacing the target atomically; the source decides the
// side, and both paths must be on it. False when the copy failed.
bool CopyAnyFile(const QString& source, const QString& dest);
// Deletes a file; false when it could not be deleted.
bool DeleteAnyFile(const QString& name);
// Creates the folder and its parents; false when it could not.
bool ForceAnyDirectories(const QString& dir);
