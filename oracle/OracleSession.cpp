// TOracleSession: the session's properties and the guards on them, its calls on a connection
// made (commit, rollback, breaks, housekeeping statements, the server's facts) and the list of
// sessions of the process. The logon and logoff of both modes are in OracleSessionLogOn.cpp, the
// character sets in OracleSessionCharSets.cpp, and the connections the session does not make
// itself in OracleSessionExternal.cpp.

#include "OracleSession.h"

#include "OracleLOB.h"
#include "OracleQuery.h"
#include "OracleSessionPool.h"
#include "OracleSessionSteps.h"

#include <QRegularExpression>

#include <exception>

using oraclesession::ignoringErrors;

const QString NotLoggedOnMessage = QStringLiteral("Not logged on");

// Each session joins in its constructor and leaves at the end of its destructor. The list is
// defined before the installer below and is thus destroyed after it, which the installer's
// destructor relies on when it walks the list.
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
// Must stay below SessionList in this file: objects of one file are built in order and destroyed
// in reverse.
HookInstaller installer;

} // namespace

// ---- preferences ----------------------------------------------------------------------------

bool TSessionPreferences::ownerConnected() const { return owner_ && owner_->Connected(); }

// The preferences the logon is made with change only while the session is not connected.
template <class T>
void TSessionPreferences::setOfflineValue(T& field, T value, const char* property)
{
    // An unchanged value returns before the connection is looked at. Assigning equal preferences
    // to a connected session is therefore allowed, which operator= depends on.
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

// Unlike setOfflineValue, this accepts a change while connected, because these settings only
// decide how columns are fetched and presented.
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

// Goes through the setters, so their checks and effects apply, and leaves owner_ as it is. If the
// owner is connected and one of the offline settings differs, the exception stops the copy there
// and the settings before it stay changed.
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
    // Tried first, since the release number is the more exact: "Oracle8i Enterprise Edition
    // Release 8.1.7" gives 8.
    static const QRegularExpression release(QStringLiteral("\\bRELEASE\\s+(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The digits must follow the name directly. "Oracle9i" gives 9, but "Oracle Database 11g"
    // without a release gives 0, the answer for an unknown version.
    static const QRegularExpression oracleN(QStringLiteral("\\bORACLE(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (auto m = release.match(banner); m.hasMatch())
        return m.captured(1).toInt();
    if (auto m = oracleN.match(banner); m.hasMatch())
        return m.captured(1).toInt();
    return 0;
}

// Keeps the first line up to its dash, so "Oracle9i Release 9.2.0.1.0 - Production" becomes
// "Oracle9i Release 9.2.0.1.0 " with the blank before the dash. A line that begins with a dash
// gives an empty string.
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
    // A query added twice is kept once.
    queries_.Duplicates = dupIgnore;
    SessionList.Add(this);
}

// Takes the session apart in order: connection, own query, other queries, handles and finally the
// entry in SessionList. Errors are swallowed at the steps that call out, since an exception
// leaving a destructor would end the program.
TOracleSession::~TOracleSession()
{
    destroying_ = true;
    ignoringErrors([&] { LogOff(); });
    internalQuery_.reset();
    std::vector<TOracleQuery*> attached;
    {
        // The queries are copied under the lock and detached after it is released, so that a query
        // may leave the list while the copy is walked. They belong to their owners and are only
        // detached, not deleted.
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
    // The text "ODBC:" in the database or user name, in any case, marks an Oracle Lite connection.
    // The registry is read only for such a connection.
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
    // Returns true only for a real change, so the setters run detectOracleLite no more often than
    // needed.
    if (loadingDesignConnection || value == field)
        return false;
    field = value;
    return true;
}

// The properties that decide how a connection is made.
template <class T>
bool changeWhenDisconnected(T& field, const T& value, bool connected, const char* property)
{
    // Equality is tested first, so setting a property to the value it already has does not throw
    // on a connected session.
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
    // The watch on the former pool must go, or that pool's destruction would later clear the
    // pointer to the new one.
    QObject::disconnect(poolWatch_);
    poolWatch_ = {};
    if (v) {
        // Choosing a pool switches to internal pooling; setting a null pool leaves the pooling
        // option as it was.
        pooling_ = spInternal;
        // The session does not own the pool, so pool_ is cleared when the pool is destroyed. The
        // direct connection does this during the destruction itself and not in a later event,
        // which leaves no time in which the pointer dangles.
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
    // May change while connected, unlike StatementCache itself. A session whose cache is in use
    // passes the new size to its service context at once; otherwise it is only stored.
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
    // What was derived from the former setting is dropped, to be worked out afresh.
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
    // Reached only without a pool or pool creator. The session's own option then counts, except
    // for a shared connection.
    return !Shared() && statementCache_;
}

bool TOracleSession::StatementCacheInUse() const { return statementCacheActive(); }

void TOracleSession::SetConnected(bool v)
{
    // While the owner's properties are loaded, the wish to connect is only noted, since the logon
    // texts may still be to come; Loaded acts on it. A design-time connection ignores the loaded
    // value.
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
        // Cleared before the attempt, so a logon that throws is not tried again by
        // PerformPendingLogOn.
        connectPending_ = false;
        LogOn();
    }
}

// Turns the status of an OCI 8 call into an exception unless it is a success, with or without
// information. The error is reported for the given component, or for the session when there is
// none.
void TOracleSession::Check(sword status, QObject* component)
{
    // Kept for successes too, because LastErrorCode starts from it.
    LastStatus = status;
    if (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO)
        return;
    // An invalid handle leaves no error record to read, so it gets a message of its own.
    if (status == OCI_INVALID_HANDLE)
        throw Exception(QStringLiteral("Invalid handle"));
    RaiseOracleError(this, ErrorSource(), component ? component : this);
}

TOracleErrorSource TOracleSession::ErrorSource() const
{
    // A logon area taken over from outside comes before the session's own.
    if (!oci8Mode_)
        return TOracleErrorSource(externalLDA_ ? externalLDA_->rc : lda_.rc);
    return ErrorSourceOf(errhp_);
}

void TOracleSession::checkOCI7(sword rc, QObject* component)
{
    LastStatus = rc;
    // OCI 7 functions return 0 for success; any other code raises.
    if (rc != 0)
        RaiseOracleError(this, ErrorSource(), component ? component : this);
}

int32_t TOracleSession::LastErrorCode() const
{
    if (!oci8Mode_)
        return externalLDA_ ? externalLDA_->rc : lda_.rc;
    if (LastStatus == OCI_ERROR || LastStatus == OCI_SUCCESS_WITH_INFO) {
        // Without a handle or the function to read it with, the bare status is the best answer
        // there is.
        if (!errhp_ || !OCIEntry.OCIErrorGet)
            return LastStatus;
        sb4 code = 0;
        // Only the code is wanted, so the message gets just a token buffer.
        OraText text[8];
        OCI_FN(OCIErrorGet)(errhp_, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
        return code;
    }
    // Other statuses are returned unchanged, so success gives 0.
    return LastStatus;
}

// Takes the session's lock around a client call. Only a thread-safe session locks, and a call
// marked oci8Safe goes without the lock in OCI 8 mode, while in OCI 7 mode it is still serialized.
// LeaveCall must be given the same argument, or the lock is left held or released without being
// taken.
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

void TOracleSession::ReactivateDataSets()
{
    auto list = dataSets_.lock();
    // A copy, so that a data set that leaves or joins while it reopens does
    // not disturb the walk; the list stays locked throughout.
    const std::vector<TOracleDataSetLink*> attached = *list;
    for (TOracleDataSetLink* dataSet : attached) {
        // Read before closing, as only data sets that were open are opened again.
        const bool wasActive = dataSet->DataSetActive();
        dataSet->CloseForReactivation();
        if (!wasActive)
            continue;
        // A data set that cannot be reopened is reported by name, and the walk goes on with the
        // next one.
        try {
            dataSet->OpenDataSet();
        } catch (const std::exception& e) {
            DataSetMessage(QStringLiteral("Error reactivating dataset ") + dataSet->DataSetName()
                           + QStringLiteral(":\r\n") + QString::fromUtf8(e.what()));
        }
    }
}

// Carries out a connection noted while loading. At run time a failed logon reaches the caller as
// an exception; in a designer it becomes a message, so that the form can still be opened.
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
    // Walks from the last attached data set to the first. Errors are swallowed for each one
    // separately, so one failure does not keep the others from being notified.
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
    // Releases the lock on every way out, including the early return below and an exception from
    // the conversion.
    struct Leave {
        TOracleSession* s;
        ~Leave() { s->LeaveCall(false); }
    } leave{this};
    // Without the message function only the number is returned, padded to five digits: 942 gives
    // ORA-00942.
    if (!OCIEntry.oerhms)
        return QStringLiteral("ORA-%1").arg(errorNumber, 5, 10, QLatin1Char('0'));
    // The message function wants a logon area: an OCI 7 session's own answers in its
    // server's language; a fresh, zeroed one serves a session of the handle-based interface.
    Lda_Def fresh;
    std::memset(&fresh, 0, sizeof fresh);
    Lda_Def* area = !oci8Mode_ && connected_ && LogonDataArea() ? LogonDataArea() : &fresh;
    // The function takes a 16-bit number, so larger codes go over with the same bits: 54321 is
    // passed as -11215.
    OCI_FN(oerhms)(area, static_cast<sb2>(static_cast<uint16_t>(errorNumber)),
                   reinterpret_cast<OraText*>(buffer.data()), kBufferSize);
    // Ends the text even if the function filled the buffer, and strnlen below never reads past it.
    buffer[kBufferSize - 1] = '\0';
    QByteArray text(buffer.constData(), qsizetype(strnlen(buffer.constData(), kBufferSize)));
    // The function ends its text with a line break.
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return FromClientText(text);
}

// Returns 0 when the connection works, 1 when there is none and 2 when a new logon succeeded. A
// session found dead is logged off even if no reconnect was asked for.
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
    // A query of its own, since using internalQuery would clear whatever result that one still
    // holds.
    TOracleQuery probe;
    probe.SetSession(this);
    probe.SQL().Add(QStringLiteral("select 'x' from dual"));
    try {
        probe.Execute();
        return 0;
    } catch (const EOracleError& e) {
        // These two errors, too many open cursors and an unknown table, were answered by the
        // server, which proves that the connection is alive.
        if (e.ErrorCode == 1000 || e.ErrorCode == 942)
            return 0;
    }
    // Detached before the logoff, so the probe does not stay attached to a connection that is
    // being taken down.
    probe.SetSession(nullptr);
    ignoringErrors([&] { LogOff(); });
    return restore();
}

// Meant to be called from another thread while a call is running. It takes no call lock: it would
// wait for the very call it has to interrupt. Without a connection it does nothing and returns 0.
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

namespace {

// Commit and rollback end a transaction alike: not at all while the session is not connected,
// never for a transaction the transaction server controls, and in one call under the session's
// call lock.
template <class Call> void endTransaction(TOracleSession& session, const char* verb, Call call)
{
    if (!session.Connected())
        return;
    if (session.MTSControlled())
        throw Exception(QStringLiteral("Cannot %1 an MTS Controlled Transaction").arg(QLatin1String(verb)));
    // Passing true means that OCI 8 mode does without the session's lock here. The guard below
    // releases it in OCI 7 mode even if the call throws.
    session.EnterCall(true);
    struct Leave {
        TOracleSession* s;
        ~Leave() { s->LeaveCall(true); }
    } leave{&session};
    call();
}

} // namespace

void TOracleSession::Commit()
{
    endTransaction(*this, "commit", [this] {
        if (oci8Mode_)
            Check(OCI_FN(OCITransCommit)(svchp_, errhp_, OCI_DEFAULT));
        else
            checkOCI7(OCI_FN(ocom)(LogonDataArea()));
    });
}

void TOracleSession::Rollback()
{
    endTransaction(*this, "rollback", [this] {
        if (oci8Mode_)
            Check(OCI_FN(OCITransRollback)(svchp_, errhp_, OCI_DEFAULT));
        else
            checkOCI7(OCI_FN(orol)(LogonDataArea()));
    });
}

TLOBLocator* TOracleSession::XMLData()
{
    // Created on first use and kept for later calls. The session owns it, so callers must not
    // delete the pointer they get.
    if (!xmlData_)
        xmlData_ = TLOBLocator::CreateTemporary(this, SQLT_CLOB, true);
    return xmlData_.get();
}

// One query serves the session's own statements and is cleared at each request. A caller must
// finish with its result before anything else asks for the query, ExecSQL and the option setters
// included.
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
    // The server is told first and the value stored afterwards, so a rejected statement leaves the
    // property at its former setting. The setters for the optimizer goal and the isolation level
    // work the same way.
    if (connected_ && v != stUnchanged)
        runSessionOption(QStringLiteral("alter session set sql_trace = ") + (v == stTrue ? "true" : "false"));
    sqlTrace_ = v;
}

void TOracleSession::SetOptimizerGoal(TOptimizerGoalOption v)
{
    if (v == optimizerGoal_)
        return;
    if (connected_ && v != ogUnchanged) {
        // Indexed by the option's value, so the order must match that of TOptimizerGoalOption; the
        // empty first entry stands for the unchanged goal, which never gets here.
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

// Takes the first column of the first row as the banner. No error reaches the caller: a failed
// query gives an empty string, or a fixed name for Oracle Lite.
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
    // This fallback is not cached, so the real length is still measured once the session is
    // connected.
    if (!connected_)
        return 40;
    // A negative value means not measured yet.
    if (dateFormatLength_ >= 0)
        return dateFormatLength_;
    try {
        TOracleQuery q;
        q.setObjectName(QStringLiteral("DateFormatLengthQuery"));
        q.SetSession(this);
        // Formats one date in every month in a single statement. Day, hour, minute and second all
        // have two digits, so mainly the month's name changes the length. With the format
        // DD-MON-RR each row has 9 characters, and allocateField makes its buffer 10.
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
        // A failure is remembered too, so the query is not repeated for every date column.
        dateFormatLength_ = 40;
    }
    return dateFormatLength_;
}

void TOracleSession::NumberDefineType(int precision, int scale, bool asText, int& dataType, int& bufferSize) const
{
    // Nine digits always fit a 32-bit integer, hence the default limit; a preference other than 0
    // replaces it.
    const int integerLimit = preferences_.IntegerPrecision() != 0 ? preferences_.IntegerPrecision()
                                                                   : (oracleLite_ ? 10 : 9);
    const bool floating = scale == -127;
    // A floating column has no fixed digits, so it counts as 38 digits with a fraction, which
    // rules out the integer buffer below.
    if (floating) {
        scale = 1;
        precision = 38;
    } else if (precision == 0 && scale == 0) {
        precision = 38;
    }
    // NUMBER(9) becomes a 4-byte integer. With default settings NUMBER(10) and NUMBER(9,2) fall
    // through to the double.
    if (scale <= 0 && precision <= integerLimit && !asText) {
        dataType = SQLT_INT;
        bufferSize = 4;
        return;
    }
    const int floatLimit = preferences_.FloatPrecision();
    // A float precision of 0 means no limit. With a limit of 15, a NUMBER(16,2) is fetched as
    // text.
    if (asText || (floatLimit != 0 && precision > floatLimit)) {
        dataType = SQLT_STR;
        // Digits plus sign and terminating zero, and one more for the decimal point: NUMBER(12)
        // takes 14 bytes and NUMBER(12,2) takes 15. A floating column adds 132 for its exponent
        // range, 173 in all.
        bufferSize = (scale <= 0 ? precision + 2 : precision + 3) + (floating ? 132 : 0);
        return;
    }
    dataType = SQLT_FLT;
    bufferSize = 8;
}

// ---- process-wide ---------------------------------------------------------------------------

void LogOffAllSessions()
{
    // The list is copied under its lock and walked after the lock is released, so a logoff may
    // itself use the list. Errors are ignored for each session, so that the remaining ones are
    // still logged off.
    std::vector<TOracleSession*> sessions;
    {
        auto list = SessionList.lock();
        sessions = *list;
    }
    for (TOracleSession* session : sessions)
        ignoringErrors([&] { session->LogOff(); });
}

namespace {

// Throws unless the session exists, is connected and runs in OCI 8 mode. The net9 flag only
// selects the explanation: a client that is new enough points to the mode, an older one to the
// missing network software.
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
