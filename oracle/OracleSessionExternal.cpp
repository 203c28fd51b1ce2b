// Connections the session does not make itself: one enlisted from the transaction server, a
// service context or logon data area lent by other code, and the connection of another session
// shared with this one.

#include "OracleSession.h"

// Turns a service context or logon data area opened elsewhere into this session's connection. The
// two setters log off, store the borrowed handle and, unless it is null, call LogOn; for a service
// context that leads to adoptExternalContext, which derives the other handles from it. A
// transaction server connection takes the same path through SetExternalSVC, and Share passes this
// session's handle to another session's setter. Borrowed handles stay the lender's, but the
// context in mtsService_ must go back through OraMTSSvcRel, which LogOff does.
void TOracleSession::getMTSConnection()
{
    // The support library is the transaction server's; without it there is no such
    // connection, and the reason is an error of the server's kind.
    try {
        LoadMTSLibrary();
    } catch (const Exception& e) {
        throw EOracleMTSError(e.message(), 0);
    }
    QByteArray user = ToClientText(logonUsername_), password = ToClientText(logonPassword_),
               database = ToClientText(logonDatabase_);
    OCISvcCtx* service = nullptr;
    OCIEnv* env = nullptr;
    // Bit 1 is set when moImplicit is absent, bit 2 when moUniqueServer is present: no options
    // give 1, moUniqueServer alone 3, both 2.
    const ub4 flags = ((mtsOptions_ & moImplicit) ? 0 : 1) + ((mtsOptions_ & moUniqueServer) ? 2 : 0);
    const ub4 result = OCI_FN(OraMTSSvcGet)(reinterpret_cast<OraText*>(user.data()),
                                            reinterpret_cast<OraText*>(password.data()),
                                            reinterpret_cast<OraText*>(database.data()), &service, &env, flags);
    password.fill('\0');
    if (result != 0)
        throw EOracleMTSError(QStringLiteral("OraMTSSvcGet"), int32_t(result));
    mtsControlled_ = (mtsOptions_ & moImplicit) != 0;
    // Stored before the logon; the LogOff calls inside it leave this alone because connected_ is
    // still false.
    mtsService_ = service;
    try {
        SetExternalSVC(service);
    } catch (...) {
        // Cleared before the release, so that no later LogOff can release the same context twice.
        mtsService_ = nullptr;
        mtsControlled_ = false;
        OCI_FN(OraMTSSvcRel)(service);
        throw;
    }
}

void TOracleSession::adoptExternalContext()
{
    svchp_ = externalSVC_;
    // The lender's environment is asked for through an error handle of a
    // temporary environment, so that a context that cannot answer gives its
    // reason instead of leaving null handles behind.
    struct Temporary {
        OCIEnv* env = nullptr;
        OCIError* err = nullptr;
        // The error handle goes before the environment it was allocated from.
        ~Temporary()
        {
            if (err)
                OCI_FN(OCIHandleFree)(err, OCI_HTYPE_ERROR);
            if (env)
                OCI_FN(OCIHandleFree)(env, OCI_HTYPE_ENV);
        }
    } temp;
    sword status = ClientLevel81 ? OCI_FN(OCIEnvCreate)(&temp.env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr,
                                                        0, nullptr)
                                 : OCI_FN(OCIEnvInit)(&temp.env, OCI_DEFAULT, 0, nullptr);
    if (status != OCI_SUCCESS || !temp.env)
        RaiseEnvironmentError(temp.env, this, this, QStringLiteral("Cannot create the Oracle client environment"));
    void* h = nullptr;
    if (OCI_FN(OCIHandleAlloc)(temp.env, &h, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS || !h)
        RaiseEnvironmentError(temp.env, this, this, QStringLiteral("Cannot allocate an Oracle client handle"));
    temp.err = static_cast<OCIError*>(h);
    auto check = [&](sword st, OCIError* err) {
        LastStatus = st;
        if (st == OCI_SUCCESS || st == OCI_SUCCESS_WITH_INFO)
            return;
        // An invalid handle leaves no error record to read, so it gets a fixed text.
        if (st == OCI_INVALID_HANDLE)
            throw Exception(QStringLiteral("Invalid handle"));
        RaiseOracleError(this, ErrorSourceOf(err), this);
    };
    OCIEnv* env = nullptr;
    check(OCI_FN(OCIAttrGet)(svchp_, OCI_HTYPE_SVCCTX, &env, nullptr, OCI_ATTR_ENV, temp.err), temp.err);
    if (!env)
        throw Exception(QStringLiteral("Invalid handle"));
    envhp_ = env;
    // These two are allocated here, in the lender's environment, and are the only handles
    // freeHandles frees while externalSVC_ is set.
    for (OCIError** target : {&errhp_, &errhp2_}) {
        // Reset on each pass, or the first handle would hide a failed second allocation.
        h = nullptr;
        if (OCI_FN(OCIHandleAlloc)(envhp_, &h, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS || !h)
            RaiseEnvironmentError(envhp_, this, this, QStringLiteral("Cannot allocate an Oracle client handle"));
        *target = static_cast<OCIError*>(h);
    }
    check(OCI_FN(OCIAttrGet)(svchp_, OCI_HTYPE_SVCCTX, &srvhp_, nullptr, OCI_ATTR_SERVER, errhp2_), errhp2_);
    check(OCI_FN(OCIAttrGet)(svchp_, OCI_HTYPE_SVCCTX, &usrhp_, nullptr, OCI_ATTR_SESSION, errhp2_), errhp2_);
    if (!srvhp_ || !usrhp_)
        throw Exception(QStringLiteral("Invalid handle"));
    // Needs envhp_ and errhp2_, so it runs after both are set.
    readClientCharSet();
}

OCISvcCtx* TOracleSession::ExternalSVC() const
{
    if (!connected_ || !oci8Mode_)
        throw Exception(QStringLiteral("ExternalSVC only valid when connected through OCI8"));
    return svchp_;
}

void TOracleSession::SetExternalSVC(OCISvcCtx* svc)
{
    InitOCI();
    if (!ClientLevel80 || preferences_.UseOCI7())
        throw Exception(QStringLiteral("ExternalSVC only valid with OCI8"));
    LogOff();
    // A failed logon can leave this session's own handles allocated. They must go while
    // externalSVC_ is still null, since freeHandles would otherwise treat them as borrowed and
    // merely drop the pointers.
    freeHandles();
    externalSVC_ = svc;
    if (svc)
        LogOn();
}

Lda_Def* TOracleSession::ExternalLDA()
{
    if (!connected_ || oci8Mode_)
        throw Exception(QStringLiteral("ExternalLDA only valid when connected through OCI7"));
    return LogonDataArea();
}

void TOracleSession::SetExternalLDA(Lda_Def* lda)
{
    // Must precede the assignment: logging off a connection on a borrowed area clears
    // externalLDA_.
    LogOff();
    externalLDA_ = lda;
    if (lda)
        LogOn();
}

void TOracleSession::Share(TOracleSession* other)
{
    if (!other)
        return;
    other->SetLogonUsername(logonUsername_);
    other->SetLogonPassword(logonPassword_);
    other->SetLogonDatabase(logonDatabase_);
    // The other session logs on at once over this session's handle, so this connection has to
    // outlast that use.
    if (oci8Mode_)
        other->SetExternalSVC(svchp_);
    else
        other->SetExternalLDA(LogonDataArea());
}
