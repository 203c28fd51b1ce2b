#pragma once
// The read-only defaults file "default.dat" beside the program: name=value
// lines that preset a few modes ("SelectOnly", "ReadOnly", "default language",
// "setup note"). It is stored scrambled by ScrambleDefaults; the programs only
// read it, the developer tool that prepares it writes it with the same
// routine.
//
// One process-wide list holds the unscrambled lines; it is created on first
// use and may be reloaded. No routine raises: a missing or unreadable file
// gives empty values, so every caller gets its default.

#include "StringList.h"

#include <QByteArray>
#include <QString>

// (Re)loads the defaults list from FileName: empty means "default.dat", and
// a name without "/" lies in the program folder. Returns the whole
// unscrambled text, every line followed by CR LF (empty for a missing file).
QString LoadDefaultData(const QString& FileName);
// The value of the first line whose name (the text before its first "=",
// untrimmed) equals Name ignoring case; Default when it is empty or absent.
// Loads "default.dat" first when nothing was loaded yet.
QString ReadDefaultValue(const QString& Name, const QString& Default);
// The value as a Boolean: a number is true when not 0, "True" and "False" in
// any case; any other text (and no value) gives Default.
bool ReadDefaultBool(const QString& Name, bool Default);

// The byte scrambler of the defaults file. It is its own inverse: the same
// call scrambles a plain text and unscrambles a stored one. Only bytes of
// the band 0x20..0x6F are changed (their low four bits), so control
// characters, line breaks and the bytes from 0x70 up pass unchanged and do
// not advance the key stream.
QByteArray ScrambleDefaults(const QByteArray& text);
// The same over a list: its whole text (lines joined with CR LF) is
// scrambled and replaces its lines.
void ScrambleDefaults(TAnsiStringList& list);
