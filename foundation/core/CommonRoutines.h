#pragma once
// Common routines every program links: command-line switches, the program
// and temporary folders, the product version text, fixed-width number text,
// path and file-extension helpers, form centring and the Ctrl-key test.
// None of them raises an error to its caller.

#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

// --- command line ----------------------------------------------------------
//
// Parameters 1 to n of the program (parameter 0, the program, is never
// looked at). A parameter is a switch word NAME or a value NAME=value; either
// may start with one "/", which is ignored. Names compare ignoring the case
// of a to z. A switch word never gives a value, and NAME=value never sets the
// switch NAME.

// The text after the first "=" of the first parameter NAME=value, cut to 255
// characters (a longer value, a long path say, names something else then);
// empty when no parameter gives one.
QString GetSwitchValue(const QString& Name);
// True when a parameter is exactly the switch word.
bool IsSwitchSet(const QString& Name);

// The arguments the two lookups read, as QCoreApplication::arguments() gives
// them (index 0 the program). Tests and embedders replace them; an empty
// call of ResetProgramArguments goes back to the real ones.
void SetProgramArguments(const QStringList& arguments);
void ResetProgramArguments();
QStringList ProgramArguments();

// --- folders ---------------------------------------------------------------

// The running program's folder with a trailing "/", computed once.
QString GetProgramFolder();
// The private temporary folder of this user, with a trailing "/": a folder
// "quorvex-<uid>" of mode 0700 under the system's temporary path (TMPDIR,
// else /tmp), created when missing. A folder of that name that is not ours,
// not a real folder, or open to others (and cannot be closed) is never
// used: a fresh private folder made by mkdtemp stands in for it.
QString GetTempFolder();

// --- product version -------------------------------------------------------
//
// Linux programs carry no version resource: each program registers the
// version compiled into it at start-up, and that is what an empty name (or
// the program's own path) reads. Any other file gives an empty text.

void RegisterProductVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build);
// Four decimal numbers joined by "."; empty when none was registered, or for
// another file.
QString GetProductVersionText(const QString& FileName = QString());

// --- numbers ---------------------------------------------------------------

// Value in at most Width (cut to 22) characters, with as many decimals as
// fit and trailing zeros dropped; a row of Width "*" when it does not fit.
QString FloatToFixedWidth(int Width, double Value);
// The integer value of the text's first 10 characters; 0 when they are not
// an integer.
int32_t ShortStrToInt(const QString& text);

// --- paths -----------------------------------------------------------------
//
// The separator a path uses depends on its kind: a database file system
// path (one that begins with "vorn:", any case) uses "\", a local path "/".

// The path with its separator added when it is not empty and does not end
// in it.
QString AddBackslash(const QString& path);
// The path without one trailing separator.
QString RemoveBackslash(const QString& path);
// Appends Ext (with its point) when the name is not empty, has no extension
// and does not end in ".". The extension starts at the last "." after the
// last separator ("/"; "\" and ":" too in a database file system path).
void AddDefaultExt(QString& FileName, const QString& Ext);
// Replaces the extension (with its point) by Ext; a name without one gets
// Ext appended.
void ReplaceFileExt(QString& FileName, const QString& Ext);

// --- forms and keys --------------------------------------------------------

// Centres the form on the whole primary screen (not its work area).
void CenterForm(QWidget* Form);
// True while a Ctrl key is held.
bool IsCtrlDown();
