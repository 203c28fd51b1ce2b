#pragma once
// How the benches over the embedded client reach their data: the client library
// the build made, and a logon to a database folder made by "embedded_fetch_bench
// prepare" as the calling OS user (external credentials, so no password).

#include "OracleCI.h"
#include "OracleSession.h"

#include <QString>

namespace bench {

// The access library loads the embedded client of this build, not one that
// discovery would find.
inline void UseBuiltClient() { OCIDLLName = QStringLiteral(QZ_CLIENT_LIBRARY); }

// Logs session on to the database in folder. The default cursor, since a bench
// has no window to show a wait cursor on.
inline void LogOnAsOSUser(TOracleSession& session, const char* folder)
{
    session.Cursor = plat::crDefault;
    session.SetLogonUsername(QStringLiteral("/"));
    session.SetLogonDatabase(QString::fromLocal8Bit(folder));
    session.LogOn();
}

} // namespace bench
