#pragma once
// Telling the server what the program is doing, for the administrator's
// session views.

#include <QString>

class TOracleSession;

// Sets the module "Dravik" and the given action on a connected session
// through sys.dbms_application_info. The statements run on a query of their
// own; every error of them is ignored, because a server without the package
// or without the right to call it must not stop a report. Nothing happens
// for a nil or unconnected session. GUI thread.
void SetSessionAction(TOracleSession* session, const QString& action);
