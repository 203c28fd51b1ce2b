// TOracleSession: logon and logoff over the handle-based client interface (OCI 8 mode) or
// the logon data area (OCI 7 mode), and the connection's housekeeping statements. The logon
// of both modes stays in one file with the logoff and the properties that guard them: they
// share the client lock, the busy cursor and the rule that a failed step of a clean-up never
// stops the rest, and read as one sequence. The character sets (OracleSessionCharSets.cpp)
// and the connections the session does not make itself (OracleSessionExternal.cpp) have
// files of their own.

#include "OracleSession.h"

#include "OracleLOB.h"
#include "OracleQuery.h"
#include "OracleSessionPool.h"

#include <QRegularExpression>

#include <exception>

const QString NotLoggedOnMessage = QStringLiteral("Not logged on");

plat::TThreadList<TOracleSession*> SessionList;

namespace {

// The error and value conversions read these of a session; they are
// installed before main runs, while no other thread exists.
struct HookInstaller {
    HookInstaller()
    {
        TOracleErrorSessionHooks errorHooks;
        // The mode is set before the first call of every logon, so that a logon that fails
        // reads its error where that logon's calls left it.
        errorHooks.usesOCI8 = [](TOracleSession* s) { return s->OCI8Mode(); };
        errorHooks.logonDataArea = [](TOracleSession* s) { return s->LogonDataArea(); };
        errorHooks.leaveCall = [](TOracleSession* s, bool safe) { s->LeaveCall(safe); };
        errorHooks.fromClientText = [](TOracleSession* s, const QByteArray& text) { return s->FromClientText(text); };
        SetOracleErrorSessionHooks(errorHooks);

        TOracleValueSessionHooks valueHooks;
        valueHooks.connected = [](TOracleSession* s) { return s->Connected(); };
        valueHooks.convertCRLF = [](TOracleSession* s) { return s->Preferences().ConvertCRLF(); };
        valueHooks.zeroDateIsNull = [](TOracleSession* s) { return s->Preferences().ZeroDateIsNull(); };
        valueHooks.convertUTF = [](TOracleSession* s) { return s->Preferences().ConvertUTF(); };
        valueHooks.maxVarcharLength = [](TOracleSession* s) { return s->MaxVarcharLength(); };
        valueHooks.environment = [](TOracleSession* s) { return s->Environment(); };
        valueHooks.attributeErrorHandle = [](TOracleSession* s) { return s->AttributeErrorHandle(); };
        SetOracleValueSessionHooks(valueHooks);
    }
    // The library's shutdown: sessions still connected are logged off while
    // the client is still there.
    ~HookInstaller() { LogOffAllSessions(); }
};
HookInstaller installer;

// Runs fn, swallowing every exception: for the clean-up steps whose
// failures must not stop a logoff or a destruction.
template <class F> void ignoringErrors(F&& fn)
{
    try {
        fn();
    } catch (...) {
    }
}

// The busy cursor a session shows while it waits for the server.
class SessionCursor {
public:
    explicit SessionCursor(plat::TCursor cursor)
    {
        if (cursor != plat::crDefault)
            busy_ = std::make_unique<plat::BusyCursor>(cursor);
    }

private:
    std::unique_ptr<plat::BusyCursor> busy_;
};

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
        OCIDLLName = QStringLiteral("libclntsh.so.7.3");
}

// ---- preferences ----------------------------------------------------------------------------

bool TSessionPreferences::ownerConnected() const { return owner_ && owner_->Connected(); }

// The preferences the logon is made with change only while the session is not connected.
template <class T>
void TSessionPreferences::setOfflineValue(T& field, T value, const char* property)
{
    if (field == value)
        return;
    if (ownerConnected())
        throw Exception(QStringLiteral("Cannot change ") + QLatin1String(property) +
                        QStringLiteral(" property when session is connected"));
    field = value;
}

void TSessionPreferences::SetUseOCI7(bool v) { setOfflineValue(useOCI7_, v, "UseOCI7"); }
void TSessionPreferences::SetConvertUTF(TConvertUTFOption v) { setOfflineValue(convertUTF_, v, "ConvertUTF"); }
void TSessionPreferences::SetForceWideStringFields(bool v)
{
    setOfflineValue(forceWideStringFields_, v, "ForceWideStringFields");
}

template <class T>
void TSessionPreferences::setFieldTypeValue(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    // Open data sets take the new field types at once in a designer; while
    // a stored form is read, its data sets open afterwards anyway.
    if (owner_ && owner_->Designing() && !owner_->Loading())
        owner_->ReactivateDataSets();
}

void TSessionPreferences::SetFloatPrecision(int32_t v) { setFieldTypeValue(floatPrecision_, v); }
void TSessionPreferences::SetIntegerPrecision(int32_t v) { setFieldTypeValue(integerPrecision_, v); }
void TSessionPreferences::SetSmallIntPrecision(int32_t v) { setFieldTypeValue(smallIntPrecision_, v); }
void TSessionPreferences::SetMaxStringFieldSize(int32_t v) { setFieldTypeValue(maxStringFieldSize_, v); }
void TSessionPreferences::SetTimestampAsString(bool v) { setFieldTypeValue(timestampAsString_, v); }

TSessionPreferences& TSessionPreferences::operator=(const TSessionPreferences& other)
{
    if (this == &other)
        return *this;
    SetFloatPrecision(other.floatPrecision_);
    SetIntegerPrecision(other.integerPrecision_);
    SetSmallIntPrecision(other.smallIntPrecision_);
    SetUseOCI7(other.useOCI7_);
    SetConvertCRLF(other.convertCRLF_);
    SetConvertUTF(other.convertUTF_);
    SetForceWideStringFields(other.forceWideStringFields_);
    SetTrimStringFields(other.trimStringFields_);
    SetMaxStringFieldSize(other.maxStringFieldSize_);
    SetZeroDateIsNull(other.zeroDateIsNull_);
    SetNullLOBIsEmpty(other.nullLOBIsEmpty_);
    SetNullObjectIsEmpty(other.nullObjectIsEmpty_);
    SetTemporaryLOB(other.temporaryLOB_);
    SetTimestampAsString(other.timestampAsString_);
    return *this;
}

// ---- banner ---------------------------------------------------------------------------------

int ServerMajorVersion(const QString& banner)
{
    static const QRegularExpression release(QStringLiteral("\\bRELEASE\\s+(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression oracleN(QStringLiteral("\\bORACLE(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (auto m = release.match(banner); m.hasMatch())
        return m.captured(1).toInt();
    if (auto m = oracleN.match(banner); m.hasMatch())
        return m.captured(1).toInt();
    return 0;
}

QString TrimServerBanner(const QString& banner)
{
    QString text = banner;
    const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineEnd >= 0)
        text.truncate(lineEnd);
    if (text.startsWith(QLatin1Char('-')))
        return QString();
    const qsizetype dash = text.indexOf(QStringLiteral(" -"));
    if (dash >= 0)
        text.truncate(dash + 1);
    return text;
}

// ---- session --------------------------------------------------------------------------------

TOracleSession::TOracleSession(QObject* owner) : QObject(owner)
{
    queries_.Duplicates = dupIgnore;
    SessionList.Add(this);
}

TOracleSession::~TOracleSession()
{
    destroying_ = true;
    ignoringErrors([&] { LogOff(); });
    internalQuery_.reset();
    std::vector<TOracleQuery*> attached;
    {
        auto list = queries_.lock();
        attached = *list;
    }
    for (TOracleQuery* query : attached)
        ignoringErrors([&] { query->SetSession(nullptr); });
    queries_.Clear();
    freeHandles();
    SessionList.Remove(this);
}

void TOracleSession::TriggerBeforeLogOn()
{
    if (BeforeLogOn)
        BeforeLogOn(this);
}

void TOracleSession::TriggerAfterLogOn()
{
    if (AfterLogOn)
        AfterLogOn(this);
}

void TOracleSession::detectOracleLite()
{
    oracleLite_ = UpperCaseWide(logonDatabase_).contains(QLatin1String("ODBC:"))
                  || UpperCaseWide(logonUsername_).contains(QLatin1String("ODBC:"));
    oracleLiteOCA_ = oracleLite_
                     && !ReadRegistryString(TRegRoot::LocalMachine, QStringLiteral("SOFTWARE\\ORACLE"),
                                            QStringLiteral("OCA60"))
                             .isEmpty();
}

namespace {

// The logon texts are left as they are while a design-time connection loads.
bool changeLogonText(QString& field, const QString& value, bool loadingDesignConnection)
{
    if (loadingDesignConnection || value == field)
        return false;
    field = value;
    return true;
}

// The properties that decide how a connection is made.
template <class T>
bool changeWhenDisconnected(T& field, const T& value, bool connected, const char* property)
{
    if (value == field)
        return false;
    if (connected)
        throw Exception(QStringLiteral("Cannot change %1 property when connected").arg(QLatin1String(property)));
    field = value;
    return true;
}

} // namespace

void TOracleSession::SetLogonUsername(const QString& v)
{
    if (changeLogonText(logonUsername_, v, loading_ && DesignConnection))
        detectOracleLite();
}

void TOracleSession::SetLogonPassword(const QString& v)
{
    if (changeLogonText(logonPassword_, v, loading_ && DesignConnection))
        detectOracleLite();
}

void TOracleSession::SetLogonDatabase(const QString& v)
{
    if (changeLogonText(logonDatabase_, v, loading_ && DesignConnection))
        detectOracleLite();
}

void TOracleSession::SetThreadSafe(bool v)
{
    changeWhenDisconnected(threadSafe_, v, connected_, "ThreadSafe");
}

void TOracleSession::SetPooling(TSessionPoolingOption v)
{
    changeWhenDisconnected(pooling_, v, connected_, "Pooling");
}

void TOracleSession::SetPool(TOracleSessionPool* v)
{
    if (!changeWhenDisconnected(pool_, v, connected_, "Pool"))
        return;
    QObject::disconnect(poolWatch_);
    poolWatch_ = {};
    if (v) {
        pooling_ = spInternal;
        poolWatch_ = QObject::connect(
            v, &QObject::destroyed, this, [this] { pool_ = nullptr; }, Qt::DirectConnection);
    }
}

void TOracleSession::SetMTSOptions(TMTSOptions v)
{
    changeWhenDisconnected(mtsOptions_, v, connected_, "MTSOptions");
}

void TOracleSession::SetStatementCache(bool v)
{
    changeWhenDisconnected(statementCache_, v, connected_, "StatementCache");
}

void TOracleSession::SetStatementCacheSize(int32_t v)
{
    if (v == statementCacheSize_)
        return;
    statementCacheSize_ = v;
    if (connected_ && statementCacheActive()) {
        ub4 size = ub4(v);
        Check(OCI_FN(OCIAttrSet)(svchp_, OCI_HTYPE_SVCCTX, &size, 0, OCI_ATTR_STMTCACHESIZE, errhp2_));
    }
}

void TOracleSession::SetBytesPerCharacter(TBytesPerCharacterOption v)
{
    if (v == bytesPerCharacter_)
        return;
    bytesPerCharacter_ = v;
    clearCharacterCaches();
}

bool TOracleSession::statementCacheActive() const
{
    // A pool's own setting decides for the sessions that borrow from it and
    // for the sessions it made to hold its connections.
    if (!oci8Mode_ || !ClientLevel92)
        return false;
    if (pool_)
        return pool_->StatementCacheInUse();
    if (poolCreator_)
        return poolCreator_->StatementCacheInUse();
    return !Shared() && statementCache_;
}

bool TOracleSession::StatementCacheInUse() const { return statementCacheActive(); }

void TOracleSession::SetConnected(bool v)
{
    if (loading_) {
        if (!DesignConnection)
            connectPending_ = v;
        return;
    }
    if (v == connected_)
        return;
    if (v)
        LogOn();
    else
        LogOff();
}

void TOracleSession::Loaded()
{
    loading_ = false;
    if (connectPending_) {
        connectPending_ = false;
        LogOn();
    }
}

void TOracleSession::Check(sword status, QObject* component)
{
    LastStatus = status;
    if (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO)
        return;
    if (status == OCI_INVALID_HANDLE)
        throw Exception(QStringLiteral("Invalid handle"));
    RaiseOracleError(this, ErrorSource(), component ? component : this);
}

TOracleErrorSource TOracleSession::ErrorSource() const
{
    if (!oci8Mode_)
        return TOracleErrorSource(externalLDA_ ? externalLDA_->rc : lda_.rc);
    return ErrorSourceOf(errhp_);
}

void TOracleSession::checkOCI7(sword rc, QObject* component)
{
    LastStatus = rc;
    if (rc != 0)
        RaiseOracleError(this, ErrorSource(), component ? component : this);
}

int32_t TOracleSession::LastErrorCode() const
{
    if (!oci8Mode_)
        return externalLDA_ ? externalLDA_->rc : lda_.rc;
    if (LastStatus == OCI_ERROR || LastStatus == OCI_SUCCESS_WITH_INFO) {
        if (!errhp_ || !OCIEntry.OCIErrorGet)
            return LastStatus;
        sb4 code = 0;
        OraText text[8];
        OCI_FN(OCIErrorGet)(errhp_, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
        return code;
    }
    return LastStatus;
}

void TOracleSession::EnterCall(bool oci8Safe)
{
    if (threadSafe_ && !(oci8Safe && oci8Mode_))
        lock_.Enter();
}

void TOracleSession::LeaveCall(bool oci8Safe)
{
    if (threadSafe_ && !(oci8Safe && oci8Mode_))
        lock_.Leave();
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

void TOracleSession::ReactivateDataSets()
{
    auto list = dataSets_.lock();
    // A copy, so that a data set that leaves or joins while it reopens does
    // not disturb the walk; the list stays locked throughout.
    const std::vector<TOracleDataSetLink*> attached = *list;
    for (TOracleDataSetLink* dataSet : attached) {
        const bool wasActive = dataSet->DataSetActive();
        dataSet->CloseForReactivation();
        if (!wasActive)
            continue;
        try {
            dataSet->OpenDataSet();
        } catch (const std::exception& e) {
            DataSetMessage(QStringLiteral("Error reactivating dataset ") + dataSet->DataSetName()
                           + QStringLiteral(":\r\n") + QString::fromUtf8(e.what()));
        }
    }
}

void TOracleSession::PerformPendingLogOn()
{
    if (!connectPending_)
        return;
    connectPending_ = false;
    if (!designing_) {
        LogOn();
        return;
    }
    try {
        LogOn();
    } catch (const std::exception& e) {
        DataSetMessage(QString::fromUtf8(e.what()));
    }
}

void TOracleSession::NotifyDetachedDataSets()
{
    auto list = dataSets_.lock();
    const std::vector<TOracleDataSetLink*> attached = *list;
    for (auto it = attached.rbegin(); it != attached.rend(); ++it)
        ignoringErrors([&] {
            if ((*it)->DataSetDetached())
                (*it)->DataSetChanged();
        });
}

QString TOracleSession::ErrorMessageText(int32_t errorNumber)
{
    InitOCI();
    constexpr int kBufferSize = 2001;
    QByteArray buffer(kBufferSize, '\0');
    EnterCall(false);
    struct Leave {
        TOracleSession* s;
        ~Leave() { s->LeaveCall(false); }
    } leave{this};
    if (!OCIEntry.oerhms)
        return QStringLiteral("ORA-%1").arg(errorNumber, 5, 10, QLatin1Char('0'));
    // The message function wants a logon area: an OCI 7 session's own answers in its
    // server's language; a fresh, zeroed one serves a session of the handle-based interface.
    Lda_Def fresh;
    std::memset(&fresh, 0, sizeof fresh);
    Lda_Def* area = !oci8Mode_ && connected_ && LogonDataArea() ? LogonDataArea() : &fresh;
    OCI_FN(oerhms)(area, static_cast<sb2>(static_cast<uint16_t>(errorNumber)),
                   reinterpret_cast<OraText*>(buffer.data()), kBufferSize);
    buffer[kBufferSize - 1] = '\0';
    QByteArray text(buffer.constData(), qsizetype(strnlen(buffer.constData(), kBufferSize)));
    // The function ends its text with a line break.
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return FromClientText(text);
}

int TOracleSession::CheckConnection(bool reconnect)
{
    auto restore = [&]() {
        if (!reconnect)
            return 1;
        try {
            LogOn();
            return 2;
        } catch (...) {
            return 1;
        }
    };
    if (!connected_)
        return restore();
    TOracleQuery probe;
    probe.SetSession(this);
    probe.SQL().Add(QStringLiteral("select 'x' from dual"));
    try {
        probe.Execute();
        return 0;
    } catch (const EOracleError& e) {
        if (e.ErrorCode == 1000 || e.ErrorCode == 942)
            return 0;
    }
    probe.SetSession(nullptr);
    ignoringErrors([&] { LogOff(); });
    return restore();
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

int TOracleSession::BreakExecution()
{
    if (!oci8Mode_)
        return connected_ ? int(OCI_FN(obreak)(LogonDataArea())) : 0;
    OCISvcCtx* svc = svchp_;
    if (!svc || !connected_)
        return 0;
    // Its own error handle: the interrupted call is still using the first.
    const sword status = OCI_FN(OCIBreak)(svc, errhp2_);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO)
        RaiseOracleError(this, ErrorSourceOf(errhp2_), this);
    return 0;
}

void TOracleSession::Commit()
{
    if (!connected_)
        return;
    if (mtsControlled_)
        throw Exception(QStringLiteral("Cannot commit an MTS Controlled Transaction"));
    EnterCall(true);
    struct Leave {
        TOracleSession* s;
        ~Leave() { s->LeaveCall(true); }
    } leave{this};
    if (oci8Mode_)
        Check(OCI_FN(OCITransCommit)(svchp_, errhp_, OCI_DEFAULT));
    else
        checkOCI7(OCI_FN(ocom)(LogonDataArea()));
}

void TOracleSession::Rollback()
{
    if (!connected_)
        return;
    if (mtsControlled_)
        throw Exception(QStringLiteral("Cannot rollback an MTS Controlled Transaction"));
    EnterCall(true);
    struct Leave {
        TOracleSession* s;
        ~Leave() { s->LeaveCall(true); }
    } leave{this};
    if (oci8Mode_)
        Check(OCI_FN(OCITransRollback)(svchp_, errhp_, OCI_DEFAULT));
    else
        checkOCI7(OCI_FN(orol)(LogonDataArea()));
}

TLOBLocator* TOracleSession::XMLData()
{
    if (!xmlData_)
        xmlData_ = TLOBLocator::CreateTemporary(this, SQLT_CLOB, true);
    return xmlData_.get();
}

TOracleQuery* TOracleSession::internalQuery()
{
    if (!internalQuery_) {
        internalQuery_ = std::make_unique<TOracleQuery>();
        internalQuery_->setObjectName(QStringLiteral("Query"));
        internalQuery_->SetSession(this);
    } else {
        internalQuery_->Clear();
    }
    return internalQuery_.get();
}

void TOracleSession::ExecSQL(const QString& sql, bool showBusyCursor)
{
    TOracleQuery* q = internalQuery();
    q->Cursor = showBusyCursor ? Cursor : plat::crDefault;
    // The text as one line: split into lines, a carriage return inside a literal would become
    // a line break and the value would change.
    q->SQL().Clear();
    q->SQL().Add(sql);
    q->Execute();
}

void TOracleSession::runSessionOption(const QString& sql) { ExecSQL(sql, true); }

void TOracleSession::SetSQLTrace(TSQLTraceOption v)
{
    if (v == sqlTrace_)
        return;
    if (connected_ && v != stUnchanged)
        runSessionOption(QStringLiteral("alter session set sql_trace = ") + (v == stTrue ? "true" : "false"));
    sqlTrace_ = v;
}

void TOracleSession::SetOptimizerGoal(TOptimizerGoalOption v)
{
    if (v == optimizerGoal_)
        return;
    if (connected_ && v != ogUnchanged) {
        static const char* names[] = {"", "choose", "first_rows", "all_rows", "rule"};
        const QString value = QLatin1String(names[v]);
        if (oci8Mode_) {
            runSessionOption(QStringLiteral("alter session set optimizer_mode = ") + value);
        } else {
            // Servers that no longer know optimizer_goal get optimizer_mode.
            try {
                runSessionOption(QStringLiteral("alter session set optimizer_goal = ") + value);
            } catch (const EOracleError&) {
                runSessionOption(QStringLiteral("alter session set optimizer_mode = ") + value);
            }
        }
    }
    optimizerGoal_ = v;
}

void TOracleSession::SetIsolationLevel(TIsolationLevelOption v)
{
    if (v == isolationLevel_)
        return;
    if (connected_ && v != ilUnchanged)
        runSessionOption(QStringLiteral("alter session set isolation_level = ")
                         + (v == ilReadCommitted ? "read committed" : "serializable"));
    isolationLevel_ = v;
}

QString TOracleSession::GetServerVersion()
{
    QString text;
    try {
        TOracleQuery* q = internalQuery();
        q->Cursor = Cursor;
        q->SQL().Add(QStringLiteral("select * from v$version"));
        q->Execute();
        if (!q->Eof() && q->FieldCount() > 0)
            text = q->FieldAsString(0);
    } catch (...) {
        text.clear();
    }
    if (oracleLite_ && text.isEmpty())
        text = oracleLiteOCA_ ? QStringLiteral("Oracle Lite") : QStringLiteral("Personal Oracle Lite");
    return TrimServerBanner(text);
}

int32_t TOracleSession::DateFormatLength()
{
    if (!connected_)
        return 40;
    if (dateFormatLength_ >= 0)
        return dateFormatLength_;
    try {
        TOracleQuery q;
        q.setObjectName(QStringLiteral("DateFormatLengthQuery"));
        q.SetSession(this);
        for (int month = 1; month <= 12; ++month) {
            if (month > 1)
                q.SQL().Add(QStringLiteral("union all"));
            q.SQL().Add(QStringLiteral("select to_char(to_date('10-%1-1999 10:10:10', 'dd-mm-yyyy hh24:mi:ss')) "
                                       "from dual")
                            .arg(month));
        }
        q.Execute();
        int32_t longest = 0;
        while (!q.Eof()) {
            longest = std::max<int32_t>(longest, int32_t(q.FieldAsString(0).size()));
            q.Next();
        }
        dateFormatLength_ = longest;
    } catch (...) {
        dateFormatLength_ = 40;
    }
    return dateFormatLength_;
}

void TOracleSession::NumberDefineType(int precision, int scale, bool asText, int& dataType, int& bufferSize) const
{
    const int integerLimit = preferences_.IntegerPrecision() != 0 ? preferences_.IntegerPrecision()
                                                                   : (oracleLite_ ? 10 : 9);
    const bool floating = scale == -127;
    if (floating) {
        scale = 1;
        precision = 38;
    } else if (precision == 0 && scale == 0) {
        precision = 38;
    }
    if (scale <= 0 && precision <= integerLimit && !asText) {
        dataType = SQLT_INT;
        bufferSize = 4;
        return;
    }
    const int floatLimit = preferences_.FloatPrecision();
    if (asText || (floatLimit != 0 && precision > floatLimit)) {
        dataType = SQLT_STR;
        bufferSize = (scale <= 0 ? precision + 2 : precision + 3) + (floating ? 132 : 0);
        return;
    }
    dataType = SQLT_FLT;
    bufferSize = 8;
}

// ---- process-wide ---------------------------------------------------------------------------

void LogOffAllSessions()
{
    std::vector<TOracleSession*> sessions;
    {
        auto list = SessionList.lock();
        sessions = *list;
    }
    for (TOracleSession* session : sessions)
        ignoringErrors([&] { session->LogOff(); });
}

namespace {

void requireMode(TOracleSession* session, const QString& feature, bool net9)
{
    if (!session)
        throw Exception(feature + QStringLiteral(" requires a session"));
    if (!session->Connected())
        throw Exception(feature + QStringLiteral(" requires a connected session"));
    if (session->OCI8Mode())
        return;
    if (net9) {
        if (ClientLevel90)
            throw Exception(feature + QStringLiteral(" requires OCI8 mode, but OCI7 mode is used."));
        throw Exception(feature + QStringLiteral(" requires Oracle Net 9, which is not detected on this PC"));
    }
    if (ClientLevel80)
        throw Exception(feature + QStringLiteral(" requires OCI8 mode, but OCI7 mode is used."));
    throw Exception(feature + QStringLiteral(" requires Net8, which is not detected on this PC"));
}

} // namespace

void RequireOCI8(TOracleSession* session, const QString& feature) { requireMode(session, feature, false); }

void RequireNet9(TOracleSession* session, const QString& feature) { requireMode(session, feature, true); }
