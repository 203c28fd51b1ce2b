// TOracleSession's logon and logoff over the handle-based client interface (OCI 8 mode) or the
// logon data area (OCI 7 mode), and the change of a password, which attaches to the server as a
// logon does. Both modes stay in one file with the logoff: they share the client lock, the busy
// cursor and the rule that a failed step of a clean-up never stops the rest, and read as one
// sequence.

#include "OracleSession.h"

#include "OracleLOB.h"
#include "OracleQuery.h"
#include "OracleSessionPool.h"
#include "OracleSessionSteps.h"

#include <QRegularExpression>

#include <exception>

using oraclesession::ignoringErrors;
using oraclesession::SessionCursor;

namespace {

// Without the full Lite client an ODBC data source speaks only the release 7
// interface, so its library is the one to load unless a caller chose another.
const QString Release7ClientName = QStringLiteral("libclntsh.so.7.3");

void initClientFor(const TOracleSession& session)
{
    session.ChooseClientLibrary();
    SessionCursor cursor(session.Cursor);
    InitOCI();
}

} // namespace

void TOracleSession::ChooseClientLibrary() const
{
    if (OracleLite() && !OracleLiteOCA() && OCIDLLName.isEmpty())
        OCIDLLName = Release7ClientName;
}

// OCIEnvInit has a no-mutex flag of its own; the OCIEnvCreate flag of that
// name is another bit.
constexpr ub4 kEnvInitNoMutex = 0x08;

void TOracleSession::createEnvironment()
{
    if (!envhp_) {
        sword status;
        if (ClientLevel81)
            status = OCI_FN(OCIEnvCreate)(&envhp_, threadSafe_ ? (OCI_THREADED | OCI_OBJECT) : OCI_OBJECT, nullptr,
                                          nullptr, nullptr, nullptr, 0, nullptr);
        else
            status = OCI_FN(OCIEnvInit)(&envhp_, threadSafe_ ? OCI_DEFAULT : kEnvInitNoMutex, 0, nullptr);
        if (status != OCI_SUCCESS || !envhp_) {
            // A client that could not finish the environment may still hand
            // it back, with the reason on it.
            OCIEnv* failed = envhp_;
            envhp_ = nullptr;
            struct Free {
                OCIEnv* env;
                ~Free()
                {
                    if (env)
                        OCI_FN(OCIHandleFree)(env, OCI_HTYPE_ENV);
                }
            } free{failed};
            RaiseEnvironmentError(failed, this, this, QStringLiteral("Cannot create the Oracle client environment"));
        }
    }
    auto alloc = [&](auto** handle, ub4 type) {
        if (*handle)
            return;
        void* h = nullptr;
        if (OCI_FN(OCIHandleAlloc)(envhp_, &h, type, 0, nullptr) != OCI_SUCCESS)
            RaiseEnvironmentError(envhp_, this, this, QStringLiteral("Cannot allocate an Oracle client handle"));
        *handle = static_cast<std::remove_reference_t<decltype(**handle)>*>(h);
    };
    alloc(&svchp_, OCI_HTYPE_SVCCTX);
    alloc(&srvhp_, OCI_HTYPE_SERVER);
    alloc(&errhp_, OCI_HTYPE_ERROR);
    alloc(&errhp2_, OCI_HTYPE_ERROR);
    alloc(&usrhp_, OCI_HTYPE_SESSION);
}

void TOracleSession::attachServer()
{
    if (serverAttached_) {
        OCI_FN(OCIServerDetach)(srvhp_, errhp_, OCI_DEFAULT);
        serverAttached_ = false;
    }
    const QByteArray db = ToClientText(logonDatabase_);
    Check(OCI_FN(OCIServerAttach)(srvhp_, errhp_, reinterpret_cast<const OraText*>(db.constData()), sb4(db.size()),
                                  OCI_DEFAULT));
    serverAttached_ = true;
    Check(OCI_FN(OCIAttrSet)(svchp_, OCI_HTYPE_SVCCTX, srvhp_, 0, OCI_ATTR_SERVER, errhp_));
    Check(OCI_FN(OCIAttrSet)(svchp_, OCI_HTYPE_SVCCTX, usrhp_, 0, OCI_ATTR_SESSION, errhp_));
}

void TOracleSession::freeHandles()
{
    if (externalSVC_) {
        // Only the error handles are ours; the rest belongs to the lender.
        if (errhp_)
            OCI_FN(OCIHandleFree)(errhp_, OCI_HTYPE_ERROR);
        if (errhp2_)
            OCI_FN(OCIHandleFree)(errhp2_, OCI_HTYPE_ERROR);
        errhp_ = errhp2_ = nullptr;
        envhp_ = nullptr;
        svchp_ = nullptr;
        srvhp_ = nullptr;
        usrhp_ = nullptr;
        return;
    }
    if (!IsClientLoaded()) {
        envhp_ = nullptr;
        errhp_ = errhp2_ = nullptr;
        svchp_ = nullptr;
        srvhp_ = nullptr;
        usrhp_ = nullptr;
        return;
    }
    FreeClientHandle(usrhp_, OCI_HTYPE_SESSION);
    FreeClientHandle(svchp_, OCI_HTYPE_SVCCTX);
    FreeClientHandle(srvhp_, OCI_HTYPE_SERVER);
    FreeClientHandle(errhp2_, OCI_HTYPE_ERROR);
    FreeClientHandle(errhp_, OCI_HTYPE_ERROR);
    FreeClientHandle(envhp_, OCI_HTYPE_ENV);
}

void TOracleSession::decideServerMode(const QString& banner)
{
    // The major number decides, so that banners such as "Release 19" or
    // "Release 23" are not mistaken for an Oracle 7 server; only a banner
    // that names a release below 8 means the old server.
    const int major = ServerMajorVersion(banner);
    oci8Mode_ = major == 0 || major >= 8;
    release1xServer_ = major >= 10;
}

void TOracleSession::LogOn()
{
    clearCharacterCaches();
    release1xServer_ = false;

    if (pooling_ != spNone && (connected_ || !Shared())) {
        LogOff();
        if (pooling_ == spMTS) {
            getMTSConnection();
            return;
        }
        // The pool makes this session share one of its connections, which
        // logs it on through the shared path below.
        TOracleSessionPool* pool = pool_ ? pool_ : DefaultSessionPool();
        if (!pool)
            throw Exception(QStringLiteral("Session pool undefined"));
        const bool made = pool->ReserveSession(this);
        if (pool->AfterReserve)
            ignoringErrors([&] { pool->AfterReserve(pool, this); });
        if (made && pool->AfterConnect)
            ignoringErrors([&] { pool->AfterConnect(pool, this); });
        return;
    }

    TriggerBeforeLogOn();
    const bool locked = threadSafe_;
    if (locked)
        ClientLock.Enter();
    std::exception_ptr failure;
    try {
        initClientFor(*this);
        LogOff();
        oci8Mode_ = ClientLevel80 && !preferences_.UseOCI7() && !oracleLite_ && !externalLDA_;
        ldaFromService_ = false;
        if (!Shared() && !oci8Mode_) {
            logOnOCI7();
        } else if (!Shared()) {
            takeApartConnectString();
            SessionCursor cursor(Cursor);
            createEnvironment();
            readClientCharSet();
            try {
                attachServer();
                ub4 sessionMode = ConnectAs == caSYSDBA ? OCI_SYSDBA : ConnectAs == caSYSOPER ? OCI_SYSOPER : 0;
                if (statementCacheActive())
                    sessionMode |= OCI_STMT_CACHE;
                ub4 credentials = OCI_CRED_EXT;
                if (!logonUsername_.isEmpty() || !logonPassword_.isEmpty()) {
                    const QByteArray u = ToClientText(logonUsername_);
                    const QByteArray p = ToClientText(logonPassword_);
                    Check(OCI_FN(OCIAttrSet)(usrhp_, OCI_HTYPE_SESSION, const_cast<char*>(u.constData()),
                                             ub4(u.size()), OCI_ATTR_USERNAME, errhp_));
                    Check(OCI_FN(OCIAttrSet)(usrhp_, OCI_HTYPE_SESSION, const_cast<char*>(p.constData()),
                                             ub4(p.size()), OCI_ATTR_PASSWORD, errhp_));
                    credentials = OCI_CRED_RDBMS;
                }
                LastStatus = OCI_FN(OCISessionBegin)(svchp_, errhp_, usrhp_, credentials, sessionMode);
                const int32_t code = LastErrorCode();
                if (code == 28002 || code == 28011) {
                    const EOracleError warning(this, this, ErrorSource());
                    logonWarning_ = warning.message();
                    LastStatus = OCI_SUCCESS;
                } else {
                    logonWarning_.clear();
                    if (code != 0)
                        RaiseOracleError(this, ErrorSource(), this);
                }
                char banner[501] = {0};
                if (OCI_FN(OCIServerVersion)(srvhp_, errhp2_, reinterpret_cast<OraText*>(banner), sizeof banner,
                                             OCI_HTYPE_SERVER)
                    == OCI_SUCCESS)
                    serverBanner_ = FromClientText(QByteArray(banner));
                decideServerMode(serverBanner_);
                if (!oci8Mode_) {
                    // An Oracle 7 server: the connection goes on through a logon data area
                    // derived from the service context, converted back at logoff.
                    std::memset(&lda_, 0, sizeof lda_);
                    oci8Mode_ = true;
                    Check(OCI_FN(OCISvcCtxToLda)(svchp_, errhp_, &lda_));
                    oci8Mode_ = false;
                    ldaFromService_ = true;
                }
            } catch (...) {
                // A failed logon leaves nothing attached behind it.
                if (serverAttached_) {
                    OCI_FN(OCIServerDetach)(srvhp_, errhp2_, OCI_DEFAULT);
                    serverAttached_ = false;
                }
                throw;
            }
        } else if (externalLDA_) {
            // A borrowed logon data area: nothing to log on, only the character set to learn.
            readClientCharSetOCI7();
        } else {
            oci8Mode_ = true;
            try {
                adoptExternalContext();
            } catch (...) {
                // Nothing half-borrowed stays behind: only the error
                // handles were ours.
                freeHandles();
                throw;
            }
        }
        if (statementCacheActive()) {
            ub4 size = ub4(statementCacheSize_);
            Check(OCI_FN(OCIAttrSet)(svchp_, OCI_HTYPE_SVCCTX, &size, 0, OCI_ATTR_STMTCACHESIZE, errhp2_));
        }
        connected_ = true;
        if (!countedConnected_) {
            NoteSessionConnected();
            countedConnected_ = true;
        }
        {
            std::vector<TOracleQuery*> attached;
            {
                auto list = queries_.lock();
                attached.assign(list->rbegin(), list->rend());
            }
            for (TOracleQuery* query : attached)
                query->AdaptVariableCharsets();
        }
        if (!Shared()) {
            if (sqlTrace_ != stUnchanged) {
                const auto v = sqlTrace_;
                sqlTrace_ = stUnchanged;
                SetSQLTrace(v);
            }
            if (optimizerGoal_ != ogUnchanged) {
                const auto v = optimizerGoal_;
                optimizerGoal_ = ogUnchanged;
                SetOptimizerGoal(v);
            }
            if (isolationLevel_ != ilUnchanged) {
                const auto v = isolationLevel_;
                isolationLevel_ = ilUnchanged;
                SetIsolationLevel(v);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (locked)
        ClientLock.Leave();
    RestoreCurrentFolder();
    if (!loading_) {
        TriggerAfterLogOn();
        if (OnChange)
            OnChange(this);
    }
    if (failure)
        std::rethrow_exception(failure);
}

namespace {

// A part of an OCI 7 connect string, quoted where it holds what would end it early.
QString connectPart(const QString& part)
{
    static const QRegularExpression special(QStringLiteral("[/@\\s]"));
    if (part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"')) && part.size() >= 2)
        return part;
    return part.contains(special) ? QLatin1Char('"') + part + QLatin1Char('"') : part;
}

} // namespace

void TOracleSession::takeApartConnectString()
{
    // A whole connect string in the user name: its parts replace the logon properties.
    QString user = logonUsername_, password = logonPassword_, mode, database = logonDatabase_;
    if (!ParseConnectString(logonUsername_, user, password, mode, database))
        return;
    logonUsername_ = user;
    logonPassword_ = password;
    if (!database.isEmpty())
        logonDatabase_ = database;
    ConnectAs = StringToConnectAs(mode);
    detectOracleLite();
}

void TOracleSession::logOnOCI7()
{
    takeApartConnectString();
    // The connect string is one text: its parts are quoted where they would end it early,
    // so that no character of a password chooses another user or database. A double quote
    // cannot be quoted; the server refuses it in passwords anyway.
    if (logonPassword_.contains(QLatin1Char('"')))
        throw Exception(QStringLiteral("A password cannot hold a double quote"));
    QString connect = connectPart(logonUsername_);
    if (!logonPassword_.isEmpty())
        connect += QLatin1Char('/') + connectPart(logonPassword_);
    if (!logonDatabase_.isEmpty())
        connect += QLatin1Char('@') + logonDatabase_;
    if (ConnectAs != caNormal)
        connect += QStringLiteral(" as ") + ConnectAsToString(ConnectAs);
    readClientCharSetOCI7();
    SessionCursor cursor(Cursor);
    std::memset(&lda_, 0, sizeof lda_);
    std::memset(hda_, 0, sizeof hda_);
    QByteArray text = ToClientText(connect);
    auto* t = reinterpret_cast<OraText*>(text.data());
    LastStatus = ClientLevel72 ? OCI_FN(olog)(&lda_, hda_, t, -1, nullptr, -1, nullptr, -1, 0)
                               : OCI_FN(orlon)(&lda_, hda_, t, -1, nullptr, -1, 0);
    // The connect string held the password: it does not stay in memory longer than needed.
    text.fill('\0');
    const int32_t code = LastErrorCode();
    if (code == 28002 || code == 28011) {
        const EOracleError warning(this, this, ErrorSource());
        logonWarning_ = warning.message();
        lda_.rc = 0;
        LastStatus = 0;
    } else {
        logonWarning_.clear();
        if (code != 0)
            RaiseOracleError(this, ErrorSource(), this);
    }
}

void TOracleSession::LogOff()
{
    std::exception_ptr failure;
    TOracleSessionPool* pool = nullptr;
    if (connected_ && Shared() && pooling_ == spInternal) {
        pool = pool_ ? pool_ : DefaultSessionPool();
        if (pool && pool->BeforeRelease)
            ignoringErrors([&] { pool->BeforeRelease(pool, this); });
    }
    if (connected_) {
        // Data sets that cannot live without the connection close first,
        // the last attached first.
        {
            std::vector<TOracleDataSetLink*> dataSets;
            {
                auto list = dataSets_.lock();
                dataSets.assign(list->rbegin(), list->rend());
            }
            for (TOracleDataSetLink* dataSet : dataSets)
                ignoringErrors([&] {
                    if (!dataSet->DataSetDetachable())
                        dataSet->CloseDataSet();
                });
        }
        if (RollbackOnDisconnect && !Shared())
            ignoringErrors([&] { Rollback(); });
        std::vector<TOracleQuery*> attached;
        {
            auto list = queries_.lock();
            attached.assign(list->rbegin(), list->rend());
        }
        for (TOracleQuery* query : attached)
            ignoringErrors([&] { query->Close(); });
        // The temporary LOB ends with the connection.
        ignoringErrors([&] { xmlData_.reset(); });
        connected_ = false;
        dateFormatLength_ = -1;
        clearCharacterCaches();
        if (countedConnected_) {
            NoteSessionDisconnected();
            countedConnected_ = false;
        }
        SessionCursor cursor(Cursor);
        const bool locked = threadSafe_;
        if (locked)
            ClientLock.Enter();
        if (Shared()) {
            if (externalLDA_) {
                externalLDA_ = nullptr;
            } else {
                freeHandles();
                externalSVC_ = nullptr;
            }
            if (mtsService_) {
                mtsControlled_ = false;
                OCISvcCtx* service = mtsService_;
                mtsService_ = nullptr;
                const ub4 result = OCI_FN(OraMTSSvcRel)(service);
                if (result != 0 && !failure)
                    failure = std::make_exception_ptr(EOracleMTSError(QStringLiteral("OraMTSSvcRel"), int32_t(result)));
            }
            if (pool) {
                try {
                    pool->ReleaseSession(this);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
        } else {
            try {
                if (ldaFromService_) {
                    ldaFromService_ = false;
                    oci8Mode_ = true;
                    OCISvcCtx* service = nullptr;
                    Check(OCI_FN(OCILdaToSvcCtx)(&service, errhp_, &lda_));
                }
                if (oci8Mode_)
                    Check(OCI_FN(OCISessionEnd)(svchp_, errhp_, usrhp_, OCI_DEFAULT));
                else
                    checkOCI7(OCI_FN(ologof)(&lda_));
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (locked)
            ClientLock.Leave();
        if (!destroying_ && OnChange)
            ignoringErrors([&] { OnChange(this); });
    }
    if (serverAttached_) {
        serverAttached_ = false;
        try {
            Check(OCI_FN(OCIServerDetach)(srvhp_, errhp_, OCI_DEFAULT));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        freeHandles();
    }
    NotifyDetachedDataSets();
    if (failure)
        std::rethrow_exception(failure);
}

void TOracleSession::ChangePassword(const QString& newPassword)
{
    initClientFor(*this);
    const bool oci8 = connected_ ? oci8Mode_ : (ClientLevel80 && !preferences_.UseOCI7() && !oracleLite_);
    if (!connected_)
        oci8Mode_ = oci8;
    if (!oci8) {
        // The statement names the user and the new password as quoted identifiers, so that
        // nothing in them changes it; a double quote could end the quoting and cannot be in
        // either (the server refuses it in names and passwords too).
        if (logonUsername_.contains(QLatin1Char('"')) && !(logonUsername_.startsWith(QLatin1Char('"'))
                                                            && logonUsername_.endsWith(QLatin1Char('"'))
                                                            && logonUsername_.count(QLatin1Char('"')) == 2))
            throw Exception(QStringLiteral("The password of a user name with a double quote cannot be changed in OCI7 mode"));
        if (newPassword.contains(QLatin1Char('"')))
            throw Exception(QStringLiteral("A password cannot hold a double quote"));
        // An unquoted name is the server's upper-case one.
        const QString user = logonUsername_.startsWith(QLatin1Char('"')) ? logonUsername_.mid(1, logonUsername_.size() - 2)
                                                                          : logonUsername_.toUpper();
        ExecSQL(QStringLiteral("ALTER USER \"") + user + QStringLiteral("\" IDENTIFIED BY \"") + newPassword
                    + QStringLiteral("\""),
                true);
        logonPassword_ = newPassword;
        return;
    }
    if (!serverAttached_) {
        takeApartConnectString();
        createEnvironment();
        readClientCharSet();
        attachServer();
    }
    const QByteArray u = ToClientText(logonUsername_);
    const QByteArray o = ToClientText(logonPassword_);
    const QByteArray n = ToClientText(newPassword);
    SessionCursor cursor(Cursor);
    Check(OCI_FN(OCIPasswordChange)(svchp_, errhp_, reinterpret_cast<const OraText*>(u.constData()), ub4(u.size()),
                                    reinterpret_cast<const OraText*>(o.constData()), ub4(o.size()),
                                    reinterpret_cast<const OraText*>(n.constData()), ub4(n.size()), OCI_DEFAULT));
    logonPassword_ = newPassword;
}
