#pragma once
// The rules of the setup window that need no window: the folder of an
// earlier installation, where a licence is looked for, the text of an RTF
// licence, the free-space list, which product a kit installs, the fonts a
// language hands to a preference file, and the window's message lookup.

#include "Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TINIStringList;

// The folder of an earlier installation's open command ("\"<program>\"
// \"%1\"" or a bare path), with a trailing "/"; empty when there is none.
// A folder holding "beta" (any case) is no default: betaFound is set then.
QString FolderOfOpenCommand(const QString& command, bool* betaFound);
// The licence files looked for with a language file, in order (names
// without their extension; each is tried as ".rtf", then ".txt").
QStringList LicenseNames(const QString& languageFileName);
// The text of an RTF licence: groups, \par, \line, \tab, \'hh and \uN;
// font, colour and style tables, pictures and {\* } groups dropped.
QString RtfToPlainText(const QByteArray& rtf);
// The free-space lines of the mounted local file systems ("    <mount>\t<n> MB").
QStringList FreeSpaceLines();
// The report program's and the file system manager's setups, by AppClass.
bool IsReportProgramSetup();
bool IsVornManagerSetup();
// The loaded language's fonts as the preference keys of a default file.
void WriteDefaultFonts(TINIStringList& prefs);

// A message of the setup window: the language file's text of id, else the
// English text, with %1..%9 replaced.
QString SetupMessage(const char* id, const char* english, const QList<Variant>& args = {});
// A folder with one trailing "/" (an empty one stays empty), and without.
QString SetupFolderWithSlash(const QString& folder);
QString SetupFolderWithoutSlash(QString folder);
