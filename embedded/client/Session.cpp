// Server attach, sessions, logon, password change, version, break and transactions.
#include "Statement.h"
#include "Objects.h"

#include "Catalog.h"
#include "Connection.h"
#include "ScriptRunner.h"

#include "DemoData.h"
#include "VornPackage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

using namespace qzc;
using qzdb::raise;

namespace {

std::string textArg(const OraText* p, ub4 len) { return p ? std::string(reinterpret_cast<const char*>(p), len) : std::string(); }

// A user name as Oracle reads it: upper-cased unless quoted.
std::string userName(const std::string& s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return qzdb::upperAscii(s);
}

// The demo database on its first logon: made with the logon's user (and
// password) as the owner of the demo schema, or the OS user for "/".
void buildDemo(const std::string& folder, const std::string& user, const std::string& password)
{
    std::string parent = folder.substr(0, folder.rfind('/'));
    for (size_t p = 1; p <= parent.size(); ++p)
        if (p == parent.size() || parent[p] == '/')
            ::mkdir(parent.substr(0, p).c_str(), 0700);
    if (!user.empty() && (!qzdb::validSchemaName(user) || password.empty()))
        raise(1017);
    qzdb::Catalog::create(folder);
    std::string owner = user;
    {
        qzdb::Catalog cat(folder);
        std::string os = qzdb::upperAscii(cat.externalOsUser());
        if (qzdb::validSchemaName(os) && os != user)
            cat.addUser(os, "", true);
        if (!user.empty())
            cat.addUser(user, password, false);
        else
            owner = os;
    }
    if (owner.empty())
        raise(1017);
    qzdb::Connection conn(folder, owner);
    // The build is one call, like every call of a session: no other session takes its write
    // transaction from it in the middle of a statement.
    std::lock_guard<std::recursive_mutex> call(conn.callMutex());
    for (const std::string& sql : qzdb::demoScript())
        qzdb::runStatement(conn, sql);
    conn.commit();
    qzdb::keepDemoToItsTypes(conn);
    qzdb::vorn::install(conn);
}

} // namespace

namespace qzc {

// Authenticates and opens the session's connection; the warning of a grace
// period comes back as the result (0 when none).
int beginSession(SvcH& svc, SessionH& sess, ub4 credt, ub4 mode)
{
    ServerH* srv = svc.server;
    if (!srv || !lookup(srv, OCI_HTYPE_SERVER) || !srv->attached)
        raise(24324);
    if (sess.conn)
        raise(1010);
    if (srv->demoPending) {
        buildDemo(srv->folder, credt == OCI_CRED_RDBMS ? userName(sess.username) : std::string(), sess.password);
        srv->demoPending = false;
    }
    // Whoever else can change the folder or its files can swap a schema and read what is
    // written to it: such a database is refused, before its catalogue is read.
    auto requirePrivate = [&](std::string_view schema) {
        if (std::string why = qzdb::Catalog::privacyFault(srv->folder, schema); !why.empty())
            raise(12546, "TNS:permission denied: the database is not private (" + why + ")");
    };
    requirePrivate({});
    qzdb::Catalog cat(srv->folder);
    std::optional<qzdb::UserRecord> user;
    if (credt == OCI_CRED_EXT) {
        std::string os = cat.externalOsUser();
        if (os.empty())
            raise(1017);
        std::string name = qzdb::upperAscii(os);
        user = cat.findUser("OPS$" + name);
        if (!user)
            user = cat.findUser(name);
        if (!user || !user->external)
            raise(1017);
    } else if (credt == OCI_CRED_RDBMS) {
        std::string name = userName(sess.username);
        if (!qzdb::validSchemaName(name))
            raise(1017);
        user = cat.findUser(name);
        // The catalogue finds names in any case; a quoted name must match as written.
        if (!user || user->name != name || !qzdb::Catalog::verifyPassword(*user, sess.password))
            raise(1017);
    } else {
        raise(24300);
    }
    if (user->state == qzdb::AccountState::Locked || user->state == qzdb::AccountState::ExpiredLocked)
        raise(28000);
    if (user->state == qzdb::AccountState::Expired)
        raise(28001);
    if ((mode & (OCI_SYSDBA | OCI_SYSOPER)) && !user->sysdba)
        raise(1031);
    requirePrivate(user->name);
    auto conn = std::make_unique<qzdb::Connection>(srv->folder, user->name);
    // The owner of the database ("/") and SYSDBA reach every schema's objects.
    conn->setAllPrivileges(credt == OCI_CRED_EXT || (mode & OCI_SYSDBA));
    conn->setBeforeTransaction([s = &sess] { keepRowsOfOpenCursors(*s); });
    std::lock_guard<std::recursive_mutex> life(lifeMutex());
    sess.conn = std::move(conn);
    sess.server = srv;
    srv->sessions.push_back(&sess);
    svc.session = &sess;
    if (user->state == qzdb::AccountState::Grace)
        return 28002;
    if (user->state == qzdb::AccountState::ExpiringSoon)
        return 28011;
    return 0;
}

// Ends a session: Oracle commits the open work of a normal logoff.
void endSession(SessionH& sess)
{
    if (!sess.conn)
        return;
    dropSessionCursors(&sess);
    {
        std::lock_guard<std::recursive_mutex> lock(sess.conn->callMutex());
        try {
            sess.conn->commit();
        } catch (...) {
            sess.conn->rollback();
        }
    }
    std::lock_guard<std::recursive_mutex> life(lifeMutex());
    sess.conn.reset();
    if (sess.server && lookup(sess.server, OCI_HTYPE_SERVER)) {
        auto& v = sess.server->sessions;
        v.erase(std::remove(v.begin(), v.end(), &sess), v.end());
    }
    sess.server = nullptr;
}

SvcH* makeLogon(EnvH* env, const std::string& dbname, const std::string& user, const std::string& password, int& warn,
                ub4 mode)
{
    auto* svc = make<SvcH>(OCI_HTYPE_SVCCTX, env, env);
    svc->ownsLogon = true;
    auto* srv = make<ServerH>(OCI_HTYPE_SERVER, env, svc);
    auto* sess = make<SessionH>(OCI_HTYPE_SESSION, env, svc);
    svc->server = srv;
    try {
        srv->folder = qzdb::resolveDatabase(dbname);
        srv->demoPending = !qzdb::Catalog::isDatabase(srv->folder);
        srv->attached = true;
        sess->username = user;
        sess->password = password;
        warn = beginSession(*svc, *sess, user.empty() || user == "/" ? OCI_CRED_EXT : OCI_CRED_RDBMS, mode);
        sess->password.clear();
        return svc;
    } catch (...) {
        endSession(*sess);
        destroy(svc);
        throw;
    }
}

void endLogon(SvcH* svc)
{
    if (svc->session && lookup(svc->session, OCI_HTYPE_SESSION))
        endSession(*svc->session);
    destroy(svc);
}

} // namespace qzc

namespace {

sword warning(ErrorH* err, int code)
{
    if (!code)
        return OCI_SUCCESS;
    return record(err, qzdb::OraError{code, qzdb::oraMessage(code), -1, true});
}

} // namespace

QZ_EXPORT sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len, ub4 mode)
{
    return entry("OCIServerAttach", errhp, true, [&](ErrorH*) -> sword {
        auto* srv = as<ServerH>(srvhp, OCI_HTYPE_SERVER);
        if (!srv)
            return OCI_INVALID_HANDLE;
        (void)mode;
        std::string link;
        if (dblink)
            link = dblink_len < 0 ? std::string(reinterpret_cast<const char*>(dblink))
                                  : std::string(reinterpret_cast<const char*>(dblink), static_cast<size_t>(dblink_len));
        srv->folder = qzdb::resolveDatabase(link);
        srv->demoPending = !qzdb::Catalog::isDatabase(srv->folder);
        srv->attached = true;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4)
{
    return entry("OCIServerDetach", errhp, true, [&](ErrorH*) -> sword {
        auto* srv = as<ServerH>(srvhp, OCI_HTYPE_SERVER);
        if (!srv)
            return OCI_INVALID_HANDLE;
        if (!srv->attached)
            raise(24324);
        auto sessions = srv->sessions;
        for (SessionH* s : sessions)
            if (lookup(s, OCI_HTYPE_SESSION))
                endSession(*s);
        srv->attached = false;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode)
{
    return entry("OCISessionBegin", errhp, true, [&](ErrorH* err) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        auto* sess = as<SessionH>(usrhp, OCI_HTYPE_SESSION);
        if (!svc || !sess)
            return OCI_INVALID_HANDLE;
        return warning(err, beginSession(*svc, *sess, credt, mode));
    });
}

QZ_EXPORT sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4)
{
    return entry("OCISessionEnd", errhp, true, [&](ErrorH*) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        if (!svc)
            return OCI_INVALID_HANDLE;
        SessionH* sess = usrhp ? as<SessionH>(usrhp, OCI_HTYPE_SESSION) : svc->session;
        if (!sess || !lookup(sess, OCI_HTYPE_SESSION))
            return OCI_INVALID_HANDLE;
        if (!sess->conn)
            raise(1012);
        endSession(*sess);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILogon(OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp, const OraText* username, ub4 uname_len,
                         const OraText* password, ub4 passwd_len, const OraText* dbname, ub4 dbname_len)
{
    return entry("OCILogon", errhp, true, [&](ErrorH* err) -> sword {
        auto* env = as<EnvH>(envhp, OCI_HTYPE_ENV);
        if (!env || !svchp)
            return OCI_INVALID_HANDLE;
        int w = 0;
        SvcH* svc = makeLogon(env, textArg(dbname, dbname_len), textArg(username, uname_len),
                              textArg(password, passwd_len), w);
        *svchp = reinterpret_cast<OCISvcCtx*>(svc);
        return warning(err, w);
    });
}

QZ_EXPORT sword OCILogoff(OCISvcCtx* svchp, OCIError* errhp)
{
    return entry("OCILogoff", errhp, true, [&](ErrorH*) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        if (!svc || !svc->ownsLogon || svc->pool)
            return OCI_INVALID_HANDLE;
        endLogon(svc);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIPasswordChange(OCISvcCtx* svchp, OCIError* errhp, const OraText* user_name, ub4 usernm_len,
                                  const OraText* opasswd, ub4 opasswd_len, const OraText* npasswd, ub4 npasswd_len,
                                  ub4 mode)
{
    return entry("OCIPasswordChange", errhp, true, [&](ErrorH* err) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        if (!svc)
            return OCI_INVALID_HANDLE;
        ServerH* srv = svc->server;
        if (!srv || !lookup(srv, OCI_HTYPE_SERVER) || !srv->attached)
            raise(24324);
        std::string name = userName(textArg(user_name, usernm_len));
        std::string oldPw = textArg(opasswd, opasswd_len), newPw = textArg(npasswd, npasswd_len);
        qzdb::Catalog cat(srv->folder);
        auto user = cat.findUser(name);
        if (!user || user->name != name)
            raise(1017);
        if (user->state == qzdb::AccountState::Locked || user->state == qzdb::AccountState::ExpiredLocked)
            raise(28000);
        if (!qzdb::Catalog::verifyPassword(*user, oldPw))
            raise(28008);
        if (newPw.empty())
            raise(988);
        cat.setPassword(name, newPw);
        // With OCI_AUTH (8) and no session yet, the call also begins the session.
        if ((mode & 8) && svc->session && lookup(svc->session, OCI_HTYPE_SESSION) && !svc->session->conn) {
            svc->session->username = name;
            svc->session->password = newPw;
            int w = beginSession(*svc, *svc->session, OCI_CRED_RDBMS, 0);
            svc->session->password.clear();
            return warning(err, w);
        }
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIServerVersion(dvoid* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz, ub1 hndltype)
{
    return entry("OCIServerVersion", errhp, true, [&](ErrorH*) -> sword {
        ServerH* srv = nullptr;
        if (hndltype == OCI_HTYPE_SVCCTX) {
            auto* svc = as<SvcH>(hndlp, OCI_HTYPE_SVCCTX);
            if (!svc)
                return OCI_INVALID_HANDLE;
            srv = svc->server && lookup(svc->server, OCI_HTYPE_SERVER) ? svc->server : nullptr;
        } else if (hndltype == OCI_HTYPE_SERVER) {
            srv = as<ServerH>(hndlp, OCI_HTYPE_SERVER);
            if (!srv)
                return OCI_INVALID_HANDLE;
        } else {
            return OCI_INVALID_HANDLE;
        }
        if (!srv || !srv->attached)
            raise(24324);
        // A test may make the server look like an older release (QZDB_SERVER_BANNER).
        const char* banner = std::getenv("QZDB_SERVER_BANNER");
        copyText(banner && *banner ? std::string(banner) : qzdb::engineBanner(), bufp, bufsz);
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCIBreak(dvoid* hndlp, OCIError* errhp)
{
    // No fault hook and no session locks: this runs beside the call it interrupts.
    try {
        std::lock_guard<std::recursive_mutex> life(lifeMutex());
        ErrorH* err = errhp ? as<ErrorH>(errhp, OCI_HTYPE_ERROR) : nullptr;
        if (errhp && !err)
            return OCI_INVALID_HANDLE;
        Handle* h = lookup(hndlp, 0);
        if (!h)
            return OCI_INVALID_HANDLE;
        std::vector<SessionH*> targets;
        if (h->type == OCI_HTYPE_SVCCTX) {
            auto* svc = static_cast<SvcH*>(h);
            if (svc->session && lookup(svc->session, OCI_HTYPE_SESSION))
                targets.push_back(svc->session);
        } else if (h->type == OCI_HTYPE_SERVER) {
            targets = static_cast<ServerH*>(h)->sessions;
        } else {
            return OCI_INVALID_HANDLE;
        }
        for (SessionH* s : targets)
            if (s->conn)
                s->conn->requestBreak();
        return OCI_SUCCESS;
    } catch (...) {
        return OCI_ERROR;
    }
}

namespace {

// Commit and rollback run on the service context's connection under its call lock.
sword endTransaction(const char* call, OCISvcCtx* svchp, OCIError* errhp, void (qzdb::Connection::*end)())
{
    return entry(call, errhp, true, [&](ErrorH*) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        if (!svc)
            return OCI_INVALID_HANDLE;
        qzdb::Connection& conn = connectionOf(svc);
        std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
        qzdb::Connection::CallScope scope(conn);
        // A commit writes the objects of the cache first, as a flush does.
        if (end == &qzdb::Connection::commit)
            flushObjectCache(svc->env, svc->session);
        (conn.*end)();
        return OCI_SUCCESS;
    });
}

} // namespace

QZ_EXPORT sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4)
{
    return endTransaction("OCITransCommit", svchp, errhp, &qzdb::Connection::commit);
}

QZ_EXPORT sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4)
{
    return endTransaction("OCITransRollback", svchp, errhp, &qzdb::Connection::rollback);
}

namespace qzc {

// A session handle freed without OCISessionEnd ends its session the same way.
SessionH::~SessionH()
{
    try {
        endSession(*this);
    } catch (...) {
        // a destructor may not throw; the connection's own end undoes the work left
    }
}

} // namespace qzc
