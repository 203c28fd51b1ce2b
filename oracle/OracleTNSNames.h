#pragma once
// The database aliases the Oracle client knows, for the logon dialog's
// database list: the client's tnsnames.ora is found, its alias names read
// (following included files) and the default domain cut off when sqlnet.ora
// sets it to WORLD.
//
// Where tnsnames.ora lives, on Linux: the environment variable TNS_ADMIN;
// else the value "TNS_ADMIN" under the Oracle home key of the registry store,
// then under "SOFTWARE\ORACLE"; else the home's "network/admin" folder (or
// the folder named by the home's NET80/NET20 value, with "Admin" appended).
// A "\" in a registry value is read as "/", since these are local paths.
//
// The path, the default domain and the alias list are cached; every unload
// of the client library forgets all three, because they derive from the home
// the client was chosen from.
//
// Threads: the caches are guarded by ClientLock. The list GetTNSAliases
// returns belongs to the library; use it on the GUI thread and do not keep
// it across an unload of the client.

#include "StringList.h"

#include <QString>

// The alias list, loaded on the first call after start-up or after an unload;
// empty (never null) when nothing could be read. Errors of loading, the
// client's "Initialization error" among them, are swallowed.
TStringList* GetTNSAliases();
// Clears the list and reads it again. Raises what computing the path raises.
void LoadTNSAliases();
// The full file name of tnsnames.ora, computed once; needs the client
// (InitOCI), whose failure propagates.
QString GetTNSNamesPath();
// "names.default_domain" of the sqlnet.ora beside tnsnames.ora; empty when
// not found (and then looked for again on the next call).
QString GetDefaultDomain();

// Reads the aliases of one file (and of the files it includes) into the
// list. Every file is read at most once per load, so a file that includes
// itself, directly or through others, cannot recurse forever.
void ParseTNSFile(const QString& fileName);
// The same into the list given, with the default domain given: no client is
// asked for it.
void ParseTNSFileInDomain(const QString& fileName, const QString& domain, TStringList& aliases);
