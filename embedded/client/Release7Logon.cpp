// The release 7 logon data area: logon and logoff, error texts, commit, rollback,
// autocommit, break, the process initialisation, and the conversion between a logon data
// area and a service context of the handle-based calls.
#include "Release7.h"

#include "Catalog.h"
#include "Connection.h"
#include "Diagnostics.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace qzc;
using qzdb::OraError;
using qzdb::raise;

namespace {

// The error of the last logon that failed on this thread: the area is not logged on then,
// and oerhms on it still gives the full text of that failure.
thread_local OraError lastLogonFailure;

std::string argText(const OraText* p, sword len)
{
    if (!p)
        return {};
    return len < 0 ? std::string(reinterpret_cast<const char*>(p))
                   : std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
}

// user[/password][@database][ as sysdba|sysoper], the parts found outside double quotes. A
// quoted user keeps its quotes (the logon reads a quoted name as written); a quoted password
// loses them (passwords keep their case either way).
ub4 splitConnectString(std::string text, std::string& user, std::string& password, std::string& database)
{
    ub4 mode = OCI_DEFAULT;
    {
        const std::string up = qzdb::upperAscii(text);
        for (const auto& [suffix, m] : {std::pair<const char*, ub4>{" AS SYSDBA", OCI_SYSDBA}, {" AS SYSOPER", OCI_SYSOPER}}) {
            const size_t n = std::strlen(suffix);
            size_t end = up.find_last_not_of(' ');
            end = end == std::string::npos ? 0 : end + 1;
            if (end >= n && up.compare(end - n, n, suffix) == 0 && std::count(text.begin(), text.end() - long(n), '"') % 2 == 0) {
                text.erase(end - n);
                mode = m;
                break;
            }
        }
    }
    size_t slash = std::string::npos, at = std::string::npos;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '/' && slash == std::string::npos && at == std::string::npos)
            slash = i;
        else if (!quoted && c == '@' && at == std::string::npos)
            at = i;
    }
    const size_t userEnd = std::min(slash, at);
    user = text.substr(0, userEnd);
    if (slash != std::string::npos)
        password = text.substr(slash + 1, (at == std::string::npos ? text.size() : at) - slash - 1);
    if (password.size() >= 2 && password.front() == '"' && password.back() == '"')
        password = password.substr(1, password.size() - 2);
    if (at != std::string::npos)
        database = text.substr(at + 1);
    return mode;
}

void clearArea(Cda_Def& area)
{
    std::memset(&area, 0, sizeof area);
}

// Logs the area on: its own environment, error handle and service context, which ologof
// frees again.
sword logon(const char* call, Lda_Def* lda, ub1* hda, const std::string& connect, const std::string& separatePassword,
            const std::string& separateDatabase)
{
    if (!lda)
        return 1012;
    // A logon to an area still logged on ends the earlier connection first.
    if (Logon7* old = logonOf(lda)) {
        if (old->ownsSvc)
            endLogon(old->svc);
        destroy(old->ownsSvc ? static_cast<Handle*>(old->env) : old);
    }
    clearArea(*lda);
    EnvH* env = nullptr;
    try {
        if (!hda)
            raise(1010);
        if (int f = qzdb::faultFor(call))
            raise(f);
        std::string user, password, database;
        const ub4 mode = splitConnectString(connect, user, password, database);
        if (!separatePassword.empty())
            password = separatePassword;
        if (!separateDatabase.empty())
            database = separateDatabase;
        env = make<EnvH>(OCI_HTYPE_ENV, nullptr, nullptr);
        env->env = env;
        auto* l = make<Logon7>(kHtypeLogon7, env, env);
        l->err = make<ErrorH>(OCI_HTYPE_ERROR, env, l);
        l->lda = lda;
        int warning = 0;
        l->svc = makeLogon(env, database, user, password, warning, mode);
        lda->rcsp = l;
        if (warning) {
            l->last = OraError{warning, qzdb::oraMessage(warning), -1, true};
            lda->rc = static_cast<ub2>(warning);
            lda->wrn = 1;
        }
        return warning;
    } catch (const qzdb::OraException& e) {
        lastLogonFailure = e.error();
    } catch (const std::exception& e) {
        lastLogonFailure = OraError{600, std::string("internal error code, arguments: [qzdb], [") + e.what() + "]",
                                    -1, false};
    } catch (...) {
        lastLogonFailure = OraError{600, qzdb::oraMessage(600), -1, false};
    }
    if (env)
        destroy(env);
    clearArea(*lda);
    lda->rc = static_cast<ub2>(lastLogonFailure.code);
    lda->v2_rc = -1;
    return lastLogonFailure.code;
}

} // namespace

namespace qzc {

Logon7* logonOf(const Lda_Def* lda)
{
    if (!lda)
        return nullptr;
    auto* l = as<Logon7>(lda->rcsp, kHtypeLogon7);
    return l && l->lda == lda ? l : nullptr;
}

Logon7* loggedOn(Lda_Def* lda)
{
    Logon7* l = logonOf(lda);
    if (!l && lda) {
        lda->rc = 1012;
        lda->v2_rc = -1;
    }
    return l;
}

void setReturnCode(Cda_Def& area, const OraError& e)
{
    area.rc = static_cast<ub2>(e.code);
    area.v2_rc = e.code == 0 ? 0 : e.code == 1403 ? 4 : -1;
    area.wrn = e.code == 0 ? 0 : e.code == 1406 ? 0x03 : e.warning ? 0x01 : 0;
}

int codeOf(sword status, const ErrorH* err)
{
    switch (status) {
    case OCI_SUCCESS:
    case OCI_NEED_DATA:
        return 0;
    case OCI_NO_DATA:
        return 1403;
    case OCI_SUCCESS_WITH_INFO:
        return err && err->has ? err->err.code : 0;
    case OCI_INVALID_HANDLE:
        raise(1001);
    default:
        if (err && err->has)
            throw qzdb::OraException(err->err);
        raise(600);
    }
}

int finishCall(Cda_Def* area, Logon7* logon, const OraError& e)
{
    if (area)
        setReturnCode(*area, e);
    if (e.code && logon)
        logon->last = e;
    return e.code;
}

} // namespace qzc

QZ_EXPORT sword orlon(Lda_Def* lda, ub1* hda, OraText* uid, sword uidl, OraText* pswd, sword pswdl, sword)
{
    return logon("orlon", lda, hda, argText(uid, uidl), argText(pswd, pswdl), std::string());
}

QZ_EXPORT sword olog(Lda_Def* lda, ub1* hda, OraText* uid, sword uidl, OraText* pswd, sword pswdl, OraText* conn,
                     sword connl, ub4)
{
    return logon("olog", lda, hda, argText(uid, uidl), argText(pswd, pswdl), argText(conn, connl));
}

QZ_EXPORT sword ologof(Lda_Def* lda)
{
    Logon7* l = loggedOn(lda);
    if (!l)
        return 1012;
    const OraError e = callBody("ologof", l->err, [&] {
        // A normal logoff commits, as the server does; the cursors go with the area.
        if (l->ownsSvc) {
            SvcH* svc = l->svc;
            EnvH* env = l->env;
            endLogon(svc);
            destroy(env);
        } else {
            if (l->svc && lookup(l->svc, OCI_HTYPE_SVCCTX) && l->svc->session)
                endSession(*l->svc->session);
            destroy(l);
        }
        return 0;
    });
    if (e.code == 0) {
        clearArea(*lda);
        return 0;
    }
    return finishCall(lda, l, e);
}

QZ_EXPORT sword oerhms(Lda_Def* lda, sb2 rcode, OraText* buf, sword bufsiz)
{
    try {
        if (!buf || bufsiz <= 0)
            return 0;
        // Numbers above 32767 come as negative values of the area's unsigned field.
        const int code = static_cast<ub2>(rcode);
        const Logon7* l = logonOf(lda);
        std::string text;
        if (l && l->last.code == code)
            text = l->last.text();
        else if (!l && lastLogonFailure.code == code)
            text = lastLogonFailure.text();
        else
            text = qzdb::errorMessageText(code);
        text += "\n";
        copyText(text, buf, static_cast<ub4>(bufsiz));
        return static_cast<sword>(std::min<size_t>(text.size(), static_cast<size_t>(bufsiz) - 1));
    } catch (...) {
        return 0;
    }
}

namespace {

// Commit and rollback of the logon's connection under its call lock.
sword endTransaction(const char* call, Lda_Def* lda, void (qzdb::Connection::*end)())
{
    Logon7* l = loggedOn(lda);
    if (!l)
        return 1012;
    return finishCall(lda, l, callBody(call, l->err, [&] {
                          qzdb::Connection& conn = connectionOf(l->svc);
                          std::lock_guard<std::recursive_mutex> lock(conn.callMutex());
                          qzdb::Connection::CallScope scope(conn);
                          (conn.*end)();
                          return 0;
                      }));
}

sword setAutoCommit(Lda_Def* lda, bool on)
{
    Logon7* l = loggedOn(lda);
    if (!l)
        return 1012;
    l->autoCommit = on;
    return finishCall(lda, l, OraError{});
}

} // namespace

QZ_EXPORT sword ocom(Lda_Def* lda) { return endTransaction("ocom", lda, &qzdb::Connection::commit); }

QZ_EXPORT sword orol(Lda_Def* lda) { return endTransaction("orol", lda, &qzdb::Connection::rollback); }

QZ_EXPORT sword ocon(Lda_Def* lda) { return setAutoCommit(lda, true); }

QZ_EXPORT sword ocof(Lda_Def* lda) { return setAutoCommit(lda, false); }

QZ_EXPORT sword obreak(Lda_Def* lda)
{
    // No fault hook and no call lock: this runs beside the call it interrupts, and leaves
    // the area alone, which that call is writing.
    try {
        std::lock_guard<std::recursive_mutex> life(lifeMutex());
        Logon7* l = logonOf(lda);
        if (!l)
            return 1012;
        if (l->svc && lookup(l->svc, OCI_HTYPE_SVCCTX) && l->svc->session &&
            lookup(l->svc->session, OCI_HTYPE_SESSION) && l->svc->session->conn)
            l->svc->session->conn->requestBreak();
        return 0;
    } catch (...) {
        return 600;
    }
}

QZ_EXPORT sword opinit(ub4)
{
    // Threads need no set-up here: every area carries its own connection.
    return 0;
}

QZ_EXPORT sword odessp(Lda_Def* lda, OraText*, size_t, ub1*, size_t, ub1*, size_t, ub2*, ub2*, ub2*, OraText**, ub2*,
                       ub2*, ub1*, ub1*, ub4*, sb2*, sb2*, ub1*, ub4*, ub4*)
{
    // The engine keeps no stored procedures to describe.
    Logon7* l = loggedOn(lda);
    if (!l)
        return 1012;
    return finishCall(lda, l, OraError{3001, "unimplemented feature (odessp)", -1, false});
}

QZ_EXPORT sword OCISvcCtxToLda(OCISvcCtx* svchp, OCIError* errhp, Lda_Def* ldap)
{
    return entry("OCISvcCtxToLda", errhp, true, [&](ErrorH*) -> sword {
        auto* svc = as<SvcH>(svchp, OCI_HTYPE_SVCCTX);
        if (!svc || !ldap)
            return OCI_INVALID_HANDLE;
        connectionOf(svc); // ORA-01012 without a session
        clearArea(*ldap);
        // The area stands for the service context, which stays the caller's: the logon
        // goes with it when the caller frees it.
        auto* l = make<Logon7>(kHtypeLogon7, svc->env, svc);
        l->err = make<ErrorH>(OCI_HTYPE_ERROR, svc->env, l);
        l->lda = ldap;
        l->svc = svc;
        l->ownsSvc = false;
        ldap->rcsp = l;
        return OCI_SUCCESS;
    });
}

QZ_EXPORT sword OCILdaToSvcCtx(OCISvcCtx** svchpp, OCIError* errhp, Lda_Def* ldap)
{
    return entry("OCILdaToSvcCtx", errhp, true, [&](ErrorH*) -> sword {
        Logon7* l = logonOf(ldap);
        if (!svchpp || !l || l->ownsSvc)
            return OCI_INVALID_HANDLE;
        *svchpp = reinterpret_cast<OCISvcCtx*>(l->svc);
        // The area's cursors end with it; the connection stays the service context's.
        destroy(l);
        clearArea(*ldap);
        return OCI_SUCCESS;
    });
}
