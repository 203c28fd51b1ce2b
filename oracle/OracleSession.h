#pragma once
// One connection to an Oracle database: the logon data, the preferences that
// govern value conversions, the client handles of the connection and the
// operations on it (logon, logoff, commit, rollback, break, password change,
// connection test, server version, character-set facts).
//
// Queries attach themselves to a session; a session that goes away first
// tells each of them, so that no query keeps a dangling session. Every live
// session is in SessionList, and the library's shutdown logs off the ones
// still connected before the client library goes.
//
// A session talks to the client in OCI 8 mode (the handle-based interface) or
// in OCI 7 mode (the logon data area and the cursor data areas of the older
// interface), chosen at each logon; the rest of the library asks OCI8Mode().

#include "OracleCI.h"
#include "OracleDataSetSupport.h"
#include "OracleErrors.h"
#include "OracleText.h"
#include "OracleValueSession.h"
#include "Screen.h"
#include "ThreadList.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TLOBLocator;
class TOracleQuery;
class TOracleSession;
class TOracleSessionPool;

using TOracleSessionEvent = std::function<void(TOracleSession* sender)>;

enum TSessionPoolingOption { spNone, spInternal, spMTS };
enum TMTSOption { moImplicit = 1, moUniqueServer = 2 };
using TMTSOptions = int; // a set of TMTSOption bits
enum TNullValueOption { nvUnAssigned, nvNull };
enum TSQLTraceOption { stUnchanged, stTrue, stFalse };
enum TOptimizerGoalOption { ogUnchanged, ogChoose, ogFirstRows, ogAllRows, ogRule };
enum TIsolationLevelOption { ilUnchanged, ilReadCommitted, ilSerializable };
enum TBytesPerCharacterOption { bcAutoDetect, bc1Byte, bc2Bytes, bc3Bytes, bc4Bytes };
enum TTemporaryLOBOption { tlNone, tlCache, tlNoCache };

// The conversion preferences of one session. Setters store a value only
// when it differs; three of them refuse a change while the session is
// connected.
class TSessionPreferences {
public:
    explicit TSessionPreferences(TOracleSession* owner) : owner_(owner) {}
    TSessionPreferences(const TSessionPreferences&) = delete;
    // Copies all fourteen values through the setters.
    TSessionPreferences& operator=(const TSessionPreferences& other);

    // The five values that decide the field types of a data set (the
    // precisions, MaxStringFieldSize, TimestampAsString) reopen the attached
    // data sets when they change while the session is being designed.
    int32_t FloatPrecision() const { return floatPrecision_; }
    void SetFloatPrecision(int32_t v);
    int32_t IntegerPrecision() const { return integerPrecision_; }
    void SetIntegerPrecision(int32_t v);
    int32_t SmallIntPrecision() const { return smallIntPrecision_; }
    void SetSmallIntPrecision(int32_t v);
    bool UseOCI7() const { return useOCI7_; }
    void SetUseOCI7(bool v);
    bool ConvertCRLF() const { return convertCRLF_; }
    void SetConvertCRLF(bool v) { convertCRLF_ = v; }
    TConvertUTFOption ConvertUTF() const { return convertUTF_; }
    void SetConvertUTF(TConvertUTFOption v);
    bool ForceWideStringFields() const { return forceWideStringFields_; }
    void SetForceWideStringFields(bool v);
    bool TrimStringFields() const { return trimStringFields_; }
    void SetTrimStringFields(bool v) { trimStringFields_ = v; }
    int32_t MaxStringFieldSize() const { return maxStringFieldSize_; }
    void SetMaxStringFieldSize(int32_t v);
    bool ZeroDateIsNull() const { return zeroDateIsNull_; }
    void SetZeroDateIsNull(bool v) { zeroDateIsNull_ = v; }
    bool NullLOBIsEmpty() const { return nullLOBIsEmpty_; }
    void SetNullLOBIsEmpty(bool v) { nullLOBIsEmpty_ = v; }
    bool NullObjectIsEmpty() const { return nullObjectIsEmpty_; }
    void SetNullObjectIsEmpty(bool v) { nullObjectIsEmpty_ = v; }
    TTemporaryLOBOption TemporaryLOB() const { return temporaryLOB_; }
    void SetTemporaryLOB(TTemporaryLOBOption v) { temporaryLOB_ = v; }
    bool TimestampAsString() const { return timestampAsString_; }
    void SetTimestampAsString(bool v);

private:
    bool ownerConnected() const;
    template <class T>
    void setFieldTypeValue(T& field, T value);
    template <class T>
    void setOfflineValue(T& field, T value, const char* property);

    TOracleSession* owner_;
    int32_t floatPrecision_ = 0;
    int32_t integerPrecision_ = 0;
    int32_t smallIntPrecision_ = -1;
    bool useOCI7_ = false;
    bool convertCRLF_ = true;
    TConvertUTFOption convertUTF_ = cuNone;
    bool forceWideStringFields_ = false;
    bool trimStringFields_ = true;
    int32_t maxStringFieldSize_ = 0;
    bool zeroDateIsNull_ = true;
    bool nullLOBIsEmpty_ = false;
    bool nullObjectIsEmpty_ = false;
    TTemporaryLOBOption temporaryLOB_ = tlCache;
    bool timestampAsString_ = false;
};

// The text every operation that needs a connection raises.
extern const QString NotLoggedOnMessage;

class TOracleSession : public QObject {
public:
    explicit TOracleSession(QObject* owner = nullptr);
    ~TOracleSession() override;
    TOracleSession(const TOracleSession&) = delete;
    TOracleSession& operator=(const TOracleSession&) = delete;

    // ---- events
    TOracleSessionEvent OnChange;
    TOracleSessionEvent BeforeLogOn;
    TOracleSessionEvent AfterLogOn;
    virtual void TriggerBeforeLogOn();
    virtual void TriggerAfterLogOn();

    // ---- published properties
    plat::TCursor Cursor = plat::crHourGlass;
    bool DesignConnection = false;
    QString LogonUsername() const { return logonUsername_; }
    void SetLogonUsername(const QString& v);
    QString LogonPassword() const { return logonPassword_; }
    void SetLogonPassword(const QString& v);
    QString LogonDatabase() const { return logonDatabase_; }
    void SetLogonDatabase(const QString& v);
    TConnectAsOption ConnectAs = caNormal;
    bool ThreadSafe() const { return threadSafe_; }
    void SetThreadSafe(bool v);
    TSessionPreferences& Preferences() { return preferences_; }
    const TSessionPreferences& Preferences() const { return preferences_; }
    void SetPreferences(const TSessionPreferences& v) { preferences_ = v; }
    TSessionPoolingOption Pooling() const { return pooling_; }
    void SetPooling(TSessionPoolingOption v);
    TOracleSessionPool* Pool() const { return pool_; }
    void SetPool(TOracleSessionPool* v);
    TMTSOptions MTSOptions() const { return mtsOptions_; }
    void SetMTSOptions(TMTSOptions v);
    bool RollbackOnDisconnect = false;
    TNullValueOption NullValue = nvUnAssigned;
    TSQLTraceOption SQLTrace() const { return sqlTrace_; }
    void SetSQLTrace(TSQLTraceOption v);
    TOptimizerGoalOption OptimizerGoal() const { return optimizerGoal_; }
    void SetOptimizerGoal(TOptimizerGoalOption v);
    TIsolationLevelOption IsolationLevel() const { return isolationLevel_; }
    void SetIsolationLevel(TIsolationLevelOption v);
    TBytesPerCharacterOption BytesPerCharacter() const { return bytesPerCharacter_; }
    void SetBytesPerCharacter(TBytesPerCharacterOption v);
    QString MessageTable;
    bool Shared() const { return externalSVC_ != nullptr || externalLDA_ != nullptr; }
    bool StatementCache() const { return statementCache_; }
    void SetStatementCache(bool v);
    int32_t StatementCacheSize() const { return statementCacheSize_; }
    void SetStatementCacheSize(int32_t v);
    bool Connected() const { return connected_; }
    void SetConnected(bool v);

    // ---- operations
    void LogOn();
    void LogOff();
    // 0 alive, 1 lost (or not connected and not restored), 2 restored.
    int CheckConnection(bool reconnect);
    void ChangePassword(const QString& newPassword);
    // Interrupts the call running on the connection; any thread.
    int BreakExecution();
    void Commit();
    void Rollback();
    QString GetServerVersion();
    int32_t GetBytesPerCharacter();
    int32_t NationalBytesPerCharacter();
    int32_t DatabaseCharSetId();
    bool IsUTF8Database();
    bool IsUTF16Database();
    int32_t MaxVarcharLength();
    int32_t MaxNVarcharLength();
    int32_t DateFormatLength();
    // How a NUMBER column of that precision and scale is fetched: the
    // Oracle type code and the buffer size.
    void NumberDefineType(int precision, int scale, bool asText, int& dataType, int& bufferSize) const;
    // Runs a statement on the session's own query.
    void ExecSQL(const QString& sql, bool showBusyCursor = true);
    int32_t LastErrorCode() const;
    // The first error handle (OCI 8 mode) or the return code of the logon data area (OCI 7).
    TOracleErrorSource ErrorSource() const;
    void EnterCall(bool oci8Safe);
    void LeaveCall(bool oci8Safe);
    // The temporary CLOB XMLType values are read into; made on first use, kept until
    // log off.
    TLOBLocator* XMLData();
    // Used by the form loader: Connected set while loading waits for this.
    void Loaded();
    void SetLoading(bool loading) { loading_ = loading; }
    bool Loading() const { return loading_; }
    // Set while a designer edits the session (there is no designer here;
    // the flag keeps the designer's rules testable).
    bool Designing() const { return designing_; }
    void SetDesigning(bool designing) { designing_ = designing; }

    // ---- attached data sets
    // A data set adds itself when its session is set and removes itself when
    // the session changes or the data set goes; it keeps the session through
    // a guarded pointer, as the session does not outlive it knowingly.
    plat::TThreadList<TOracleDataSetLink*>& DataSets() { return dataSets_; }
    // Closes every attached data set for new field types and opens again the
    // ones that were active; one that fails to open is reported through the
    // data set message hook ("Error reactivating dataset <name>:" and the
    // error) and the others go on.
    void ReactivateDataSets();
    // From the last to the first, every detached data set tells its controls
    // that its data changed; errors are ignored. LogOff ends with it.
    void NotifyDetachedDataSets();
    // Logs on when a logon was asked for while the session was loaded from a
    // stored form; in a designer a failure goes to the data set message hook
    // instead of being raised.
    void PerformPendingLogOn();

    // The client's message text of an Oracle error number ("ORA-00001:
    // unique constraint (.) violated"), at most 2000 characters. A client
    // without a message function gives "ORA-" and the number alone.
    QString ErrorMessageText(int32_t errorNumber);

    // A connection borrowed from elsewhere.
    OCISvcCtx* ExternalSVC() const;
    void SetExternalSVC(OCISvcCtx* svc);
    Lda_Def* ExternalLDA();
    void SetExternalLDA(Lda_Def* lda);
    void Share(TOracleSession* other);

    // ---- state read by the rest of the library
    QString LogonWarning() const { return logonWarning_; }
    bool OCI8Mode() const { return oci8Mode_; }
    bool Release1xServer() const { return release1xServer_; }
    bool OracleLite() const { return oracleLite_; }
    bool OracleLiteOCA() const { return oracleLiteOCA_; }
    // Before the client library is loaded for this session: without the full Lite client
    // an ODBC data source speaks only the release 7 interface, so that library is the one
    // to load unless a caller chose another.
    void ChooseClientLibrary() const;
    bool MTSControlled() const { return mtsControlled_; }
    // The database is reached through ODBC (Oracle Lite): the logon database
    // or user name holds "ODBC:".
    bool IsODBCConnection() const
    {
        return logonDatabase_.toUpper().contains(QLatin1String("ODBC:")) ||
               logonUsername_.toUpper().contains(QLatin1String("ODBC:"));
    }
    // Savepoints on an ODBC connection need a registry value that does not
    // exist on this platform.
    bool ODBCSavepoints() const { return false; }
    bool StatementCacheInUse() const;
    sword LastStatus = OCI_SUCCESS;
    OCIEnv* Environment() const { return envhp_; }
    OCIError* ErrorHandle() const { return errhp_; }
    OCIError* AttributeErrorHandle() const { return errhp2_; }
    OCISvcCtx* ServiceContext() const { return svchp_; }
    OCIServer* ServerHandle() const { return srvhp_; }
    OCISession* SessionHandle() const { return usrhp_; }
    // The logon data area of an OCI 7 connection (the borrowed one of a shared session).
    Lda_Def* LogonDataArea() { return externalLDA_ ? externalLDA_ : &lda_; }
    // Text exchanged with the client is UTF-8: the environment's character
    // set says so (as the embedded client's does) or NLS_LANG names UTF-8.
    bool ClientUTF8() const { return clientUTF8_ || IsUTF8Client(); }
    // The UTF-8 character set id the client speaks (871 or 873), 0 for
    // another set.
    uint16_t ClientCharSetId() const;
    QByteArray ToClientText(const QString& text) const;
    QString FromClientText(const QByteArray& bytes) const;
    // The version banner read at logon (empty before).
    QString ServerBanner() const { return serverBanner_; }

    // Attached queries (the query manages its own membership).
    plat::TThreadList<TOracleQuery*>& Queries() { return queries_; }

    // Checks the status of a client call; raises through RaiseOracleError
    // with this session and the component on an error. OCI_SUCCESS_WITH_INFO
    // passes.
    void Check(sword status, QObject* component = nullptr);

private:
    friend class TSessionPreferences;
    friend class TOracleSessionPool;
    void detectOracleLite();
    void createEnvironment();
    void adoptExternalContext();
    void freeHandles();
    void attachServer();
    void decideServerMode(const QString& banner);
    bool statementCacheActive() const;
    void runSessionOption(const QString& sql);
    TOracleQuery* internalQuery();
    void clearCharacterCaches();
    void detectCharacterSets();
    void readClientCharSet();
    void takeApartConnectString();
    void logOnOCI7();
    void readClientCharSetOCI7();
    void checkOCI7(sword rc, QObject* component = nullptr);
    void getMTSConnection();

    QString logonUsername_, logonPassword_, logonDatabase_;
    bool threadSafe_ = false;
    TSessionPreferences preferences_{this};
    TSessionPoolingOption pooling_ = spNone;
    TOracleSessionPool* pool_ = nullptr;
    // Forgets the Pool when that pool goes away.
    QMetaObject::Connection poolWatch_;
    // The pool that made this session to hold one of its connections.
    TOracleSessionPool* poolCreator_ = nullptr;
    TMTSOptions mtsOptions_ = moImplicit | moUniqueServer;
    TSQLTraceOption sqlTrace_ = stUnchanged;
    TOptimizerGoalOption optimizerGoal_ = ogUnchanged;
    TIsolationLevelOption isolationLevel_ = ilUnchanged;
    TBytesPerCharacterOption bytesPerCharacter_ = bc1Byte;
    bool statementCache_ = false;
    int32_t statementCacheSize_ = 20;
    std::atomic<bool> connected_{false};
    bool loading_ = false;
    bool designing_ = false;
    bool connectPending_ = false;
    bool destroying_ = false;

    bool oci8Mode_ = false;
    bool serverAttached_ = false;
    bool release1xServer_ = false;
    bool oracleLite_ = false;
    bool oracleLiteOCA_ = false;
    bool mtsControlled_ = false;
    bool countedConnected_ = false;
    bool clientUTF8_ = false;
    uint16_t clientCharSetId_ = 0;
    QString logonWarning_;
    QString serverBanner_;
    OCIEnv* envhp_ = nullptr;
    OCIError* errhp_ = nullptr;
    OCIError* errhp2_ = nullptr;
    OCISvcCtx* svchp_ = nullptr;
    OCIServer* srvhp_ = nullptr;
    OCISession* usrhp_ = nullptr;
    OCISvcCtx* externalSVC_ = nullptr;
    // OCI 7: the logon and host data areas (the host area is sized for 64-bit clients,
    // which need twice the 256 bytes of 32-bit ones), a borrowed logon data area, and
    // whether the area was derived from the service context of an OCI 8 logon.
    Lda_Def lda_{};
    alignas(8) ub1 hda_[512]{};
    Lda_Def* externalLDA_ = nullptr;
    bool ldaFromService_ = false;
    // A connection from the transaction server, released at logoff.
    OCISvcCtx* mtsService_ = nullptr;

    int32_t bytesPerChar_ = 0; // 0: not known
    int32_t nationalBytesPerChar_ = 0;
    int32_t dbCharSetId_ = 0;
    int32_t nationalCharSetId_ = 0;
    int32_t uncachedWidth_ = 1;
    int32_t uncachedNational_ = 1;
    int32_t dateFormatLength_ = -1;

    std::unique_ptr<TOracleQuery> internalQuery_;
    std::unique_ptr<TLOBLocator> xmlData_;
    TOracleCriticalSection lock_;
    plat::TThreadList<TOracleQuery*> queries_;
    plat::TThreadList<TOracleDataSetLink*> dataSets_;
};

// Every live session.
extern plat::TThreadList<TOracleSession*> SessionList;

// Logs off every connected session (errors ignored). The library runs it at
// shutdown, before the client library is unloaded.
void LogOffAllSessions();

// Feature checks: raise name + the reason when the session cannot offer a
// feature of the handle-based interface.
void RequireOCI8(TOracleSession* session, const QString& feature);
void RequireNet9(TOracleSession* session, const QString& feature);

// The major release number in a server banner ("... Release 19.0.0.0.0 ..."
// gives 19, "Oracle8 Enterprise Edition ..." 8); 0 when the banner names
// none.
int ServerMajorVersion(const QString& banner);
// The banner as GetServerVersion shows it: its first line, cut before the
// first " -" (the blank stays) or a leading "-".
QString TrimServerBanner(const QString& banner);
