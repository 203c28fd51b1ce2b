#include "DravikCommonSession.h"

#include "DravikCommonFiles.h"
#include "Exception.h"
#include "OciTypes.h"
#include "Oracle.h"

void SetSessionAction(TOracleSession* session, const QString& action)
{
    if (!session || !session->Connected())
        return;
    DebugLog("SetSessionAction starts: " + action.toUtf8());
    {
        TOracleQuery query;
        query.SetSession(session);
        // A first round trip makes sure the session is usable before the
        // package call; its failure is as harmless as the call's.
        try {
            query.SetWideSQL(QStringLiteral("select null from dual"));
            query.Execute();
        } catch (const Exception&) {
            // A session that cannot answer fails the package call below too, as harmlessly.
        }
        try {
            query.SetWideSQL(
                QStringLiteral("begin sys.dbms_application_info.set_module('Dravik', :action); end;"));
            query.DeclareVariable(QStringLiteral("action"), SQLT_STR);
            query.SetVariable(QStringLiteral("action"), Variant(action));
            query.Execute();
        } catch (const Exception&) {
            // The module name only labels the session for the server's monitor.
        }
    }
    DebugLog("SetSessionAction ends");
}
