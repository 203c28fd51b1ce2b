// TOracleSessionPool: reservation and release of pooled connections, the
// time-out sweep, and the client session pool behind a ptOracle pool.

#include "OracleSessionPool.h"

#include "Ansi.h"
#include "OracleErrors.h"
#include "OracleSession.h"
#include "OracleSessionSteps.h"
#include "OracleText.h"
#include "OracleTypes.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using oraclesession::ignoringErrors;

namespace {

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::function<double()>& poolClock()
{
    static std::function<double()> clock = steadySeconds;
    return clock;
}

std::atomic<int32_t> waitLimitMs{60000};

double now() { return poolClock()(); }

// The default pool lives from its first use to the end of the program. It
// is made lazily, after every global of the library exists, so that it goes
// before them at exit: its borrowers are logged off while the session list
// is still there. The plain pointer is what sessions read, and it is empty
// once the pool is gone.
TOracleSessionPool* defaultPool = nullptr;
bool defaultPoolGone = false;

struct DefaultPoolHolder {
    DefaultPoolHolder() { defaultPool = new TOracleSessionPool(); }
    ~DefaultPoolHolder()
    {
        TOracleSessionPool* pool = defaultPool;
        defaultPoolGone = true;
        delete pool;
        defaultPool = nullptr;
    }
};

// Entry logon data compare like user names do on the server: ignoring case.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

TOracleSessionPool* DefaultSessionPool()
{
    if (defaultPoolGone)
        return defaultPool;
    static DefaultPoolHolder holder;
    return defaultPool;
}

void SetSessionPoolClockForTesting(std::function<double()> clock)
{
    poolClock() = clock ? std::move(clock) : std::function<double()>(steadySeconds);
}

void SetSessionPoolWaitLimitForTesting(int32_t milliseconds) { waitLimitMs = milliseconds; }

// ---- pool -----------------------------------------------------------------------------------

TOracleSessionPool::TOracleSessionPool(QObject* owner) : QObject(owner)
{
    entries_.Duplicates = dupAccept;
}

TOracleSessionPool::~TOracleSessionPool()
{
    closing_ = true;
    // Last first; each entry leaves the list before it is freed, so that a
    // borrower's logoff during the freeing finds a consistent list.
    for (;;) {
        TOracleSessionPoolEntry* entry = nullptr;
        {
            auto list = entries_.lock();
            if (list->empty())
                break;
            entry = list->back();
            list->pop_back();
        }
        freeEntry(entry);
    }
    ignoringErrors([&] { close(); });
}

int TOracleSessionPool::EntryCount()
{
    auto list = entries_.lock();
    return int(list->size());
}

int TOracleSessionPool::ReservedCount()
{
    auto list = entries_.lock();
    int reserved = 0;
    for (TOracleSessionPoolEntry* e : *list)
        if (e->ReservedBy)
            ++reserved;
    return reserved;
}

void TOracleSessionPool::check(sword status)
{
    if (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO)
        return;
    if (status == OCI_INVALID_HANDLE)
        throw Exception(QStringLiteral("TOracleSessionPool: Invalid handle"));
    RaiseOracleError(nullptr, ErrorSourceOf(errhp_), this);
}

void TOracleSessionPool::open()
{
    auto list = entries_.lock();
    if (open_)
        return;
    openType_ = PoolType;
    openHomogeneous_ = Homogeneous;
    openStatementCache_ = StatementCache;
    if (openType_ == ptOracle) {
        InitOCI();
        if (!ClientLevel92) {
            openType_ = ptDefault;
        } else {
            // No environment is shared across the library, so the pool makes
            // its own, threaded: its sessions may be borrowed on any thread.
            try {
                sword status = OCI_FN(OCIEnvCreate)(&envhp_, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr,
                                                    nullptr, 0, nullptr);
                if (status != OCI_SUCCESS || !envhp_)
                    RaiseEnvironmentError(envhp_, nullptr, this,
                                          QStringLiteral("Cannot create the Oracle client environment"));
                auto alloc = [&](auto** handle, ub4 type) {
                    void* h = nullptr;
                    if (OCI_FN(OCIHandleAlloc)(envhp_, &h, type, 0, nullptr) != OCI_SUCCESS || !h)
                        RaiseEnvironmentError(envhp_, nullptr, this,
                                              QStringLiteral("Cannot allocate an Oracle client handle"));
                    *handle = static_cast<std::remove_reference_t<decltype(**handle)>*>(h);
                };
                alloc(&errhp_, OCI_HTYPE_ERROR);
                alloc(&spoolhp_, OCI_HTYPE_SPOOL);
                alloc(&authhp_, OCI_HTYPE_AUTHINFO);
                ub2 charSet = 0;
                const bool utf8 = (OCI_FN(OCIAttrGet)(envhp_, OCI_HTYPE_ENV, &charSet, nullptr,
                                                      OCI_ATTR_ENV_CHARSET_ID, errhp_)
                                       == OCI_SUCCESS
                                   && IsUTF8CharSet(charSet))
                                  || IsUTF8Client();
                auto text = [&](const QString& s) { return utf8 ? WideStringToUTF8(s) : plat::ansi::encode(s); };
                QByteArray db = text(LogonDatabase), user = text(LogonUsername), password = text(LogonPassword);
                ub4 mode = OCI_DEFAULT;
                if (openHomogeneous_)
                    mode |= OCI_SPC_HOMOGENEOUS;
                if (openStatementCache_)
                    mode |= OCI_SPC_STMTCACHE;
                OraText* name = nullptr;
                ub4 nameLen = 0;
                check(OCI_FN(OCISessionPoolCreate)(envhp_, errhp_, spoolhp_, &name, &nameLen,
                                                   reinterpret_cast<const OraText*>(db.constData()), ub4(db.size()),
                                                   0, 2147483647, 1, reinterpret_cast<OraText*>(user.data()),
                                                   ub4(user.size()), reinterpret_cast<OraText*>(password.data()),
                                                   ub4(password.size()), mode));
                poolNameBytes_ = QByteArray(reinterpret_cast<const char*>(name), int(nameLen));
                poolName_ = utf8 ? UTF8ToWideString(poolNameBytes_) : plat::ansi::decode(poolNameBytes_);
            } catch (...) {
                // Not opened: the next reservation tries again from scratch.
                freeClientHandles();
                throw;
            }
        }
    }
    open_ = true;
    if (OnOpen)
        ignoringErrors([&] { OnOpen(this); });
}

void TOracleSessionPool::freeClientHandles()
{
    FreeClientHandle(spoolhp_, OCI_HTYPE_SPOOL);
    FreeClientHandle(authhp_, OCI_HTYPE_AUTHINFO);
    FreeClientHandle(errhp_, OCI_HTYPE_ERROR);
    FreeClientHandle(envhp_, OCI_HTYPE_ENV);
}

void TOracleSessionPool::close()
{
    if (!open_)
        return;
    if (OnClose)
        ignoringErrors([&] { OnClose(this); });
    open_ = false;
    if (openType_ == ptOracle && IsClientLoaded()) {
        if (spoolhp_)
            OCI_FN(OCISessionPoolDestroy)(spoolhp_, errhp_, OCI_SPD_FORCE);
        freeClientHandles();
    }
    poolName_.clear();
    poolNameBytes_.clear();
}

bool TOracleSessionPool::ReserveSession(TOracleSession* session)
{
    if (!session)
        return false;
    TOracleLockGuard guard(lock_);
    if (!open_ && PoolType == ptOracle && !Homogeneous && LogonDatabase.isEmpty())
        LogonDatabase = session->LogonDatabase();
    open();

    // A reservation that no release can ever end (all slots held by the
    // waiting thread itself) must not hang the program: the wait is bounded.
    const auto started = std::chrono::steady_clock::now();
    while (Max >= 1 && ReservedCount() >= Max) {
        const auto waited = std::chrono::steady_clock::now() - started;
        if (waited >= std::chrono::milliseconds(waitLimitMs.load()))
            throw Exception(QStringLiteral("TOracleSessionPool: no free session within %1 seconds")
                                .arg(waitLimitMs.load() / 1000.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    if (openHomogeneous_) {
        session->SetLogonUsername(LogonUsername);
        session->SetLogonPassword(LogonPassword);
        session->SetLogonDatabase(LogonDatabase);
    }
    TOracleSessionPoolEntry* entry = chooseEntry(session);
    const bool made = reserveEntry(entry, session);
    sweep();
    return made;
}

TOracleSessionPoolEntry* TOracleSessionPool::chooseEntry(TOracleSession* session)
{
    // The entry is marked as the session's before the list is let go: a
    // sweep or release on another thread must not free it meanwhile.
    auto list = entries_.lock();
    // A connection is lent only to a session with the same logon data: a
    // session must never borrow a connection its own credentials would not
    // have opened. A homogeneous client pool hands out one user only.
    const bool anyEntry = openType_ == ptOracle && openHomogeneous_;
    for (TOracleSessionPoolEntry* e : *list) {
        if (e->ReservedBy)
            continue;
        if (!anyEntry) {
            TOracleSession* own = e->Session;
            if (!own)
                continue;
            if (!sameName(own->LogonUsername(), session->LogonUsername())
                || own->LogonPassword() != session->LogonPassword() || own->ConnectAs != session->ConnectAs)
                continue;
            if (openType_ == ptDefault && !sameName(own->LogonDatabase(), session->LogonDatabase()))
                continue;
        }
        e->ReservedBy = session;
        return e;
    }
    auto* entry = new TOracleSessionPoolEntry(this);
    entry->ReservedBy = session;
    list->push_back(entry);
    return entry;
}

bool TOracleSessionPool::reserveEntry(TOracleSessionPoolEntry* entry, TOracleSession* session)
{
    bool made = false;
    try {
        if (entry->Session && entry->Session->CheckConnection(false) != 0) {
            // Lost: the connection goes back to the client pool and a new one
            // is made below.
            TOracleSession* lost = entry->Session;
            entry->Session = nullptr;
            ignoringErrors([&] { lost->LogOff(); });
            delete lost;
            if (entry->ClientSession) {
                OCISvcCtx* svc = entry->ClientSession;
                entry->ClientSession = nullptr;
                if (IsClientLoaded())
                    OCI_FN(OCISessionRelease)(svc, errhp_, nullptr, 0, OCI_SESSRLS_DROPSESS);
            }
        }
        if (!entry->Session) {
            connectEntry(entry, session);
            made = true;
        }
        entry->Session->Share(session);
    } catch (...) {
        // A failed reservation leaves no entry behind it, and the session
        // keeps no handle of a connection that is about to go.
        removeEntry(entry);
        entry->ReservedBy = nullptr;
        freeEntry(entry);
        if (session->Shared() && !session->Connected())
            ignoringErrors([&] { session->SetExternalSVC(nullptr); });
        throw;
    }
    return made;
}

void TOracleSessionPool::connectEntry(TOracleSessionPoolEntry* entry, TOracleSession* borrower)
{
    auto own = std::make_unique<TOracleSession>();
    own->poolCreator_ = this;
    own->SetLogonUsername(borrower->LogonUsername());
    own->SetLogonPassword(borrower->LogonPassword());
    own->SetLogonDatabase(borrower->LogonDatabase());
    own->ConnectAs = borrower->ConnectAs;
    own->Cursor = borrower->Cursor;
    own->SetBytesPerCharacter(borrower->BytesPerCharacter());
    own->SetIsolationLevel(borrower->IsolationLevel());
    own->SetOptimizerGoal(borrower->OptimizerGoal());
    own->SetPreferences(borrower->Preferences());
    own->SetSQLTrace(borrower->SQLTrace());
    own->SetThreadSafe(borrower->ThreadSafe());
    if (openType_ == ptOracle) {
        const QByteArray user = own->ToClientText(own->LogonUsername());
        const QByteArray password = own->ToClientText(own->LogonPassword());
        check(OCI_FN(OCIAttrSet)(authhp_, OCI_HTYPE_AUTHINFO, const_cast<char*>(user.constData()), ub4(user.size()),
                                 OCI_ATTR_USERNAME, errhp_));
        check(OCI_FN(OCIAttrSet)(authhp_, OCI_HTYPE_AUTHINFO, const_cast<char*>(password.constData()),
                                 ub4(password.size()), OCI_ATTR_PASSWORD, errhp_));
        OCISvcCtx* svc = nullptr;
        check(OCI_FN(OCISessionGet)(envhp_, errhp_, &svc, authhp_,
                                    reinterpret_cast<OraText*>(poolNameBytes_.data()), ub4(poolNameBytes_.size()),
                                    nullptr, 0, nullptr, nullptr, nullptr, OCI_SESSGET_SPOOL));
        try {
            own->SetExternalSVC(svc);
        } catch (...) {
            OCI_FN(OCISessionRelease)(svc, errhp_, nullptr, 0, OCI_SESSRLS_DROPSESS);
            throw;
        }
        entry->ClientSession = svc;
    } else {
        own->LogOn();
    }
    entry->Session = own.release();
}

void TOracleSessionPool::removeEntry(TOracleSessionPoolEntry* entry)
{
    auto list = entries_.lock();
    std::erase(*list, entry);
}

void TOracleSessionPool::freeEntry(TOracleSessionPoolEntry* entry)
{
    // A borrower still on the connection is detached first: it must not keep
    // handles of a connection that goes away.
    if (TOracleSession* borrower = entry->ReservedBy) {
        entry->ReservedBy = nullptr;
        ignoringErrors([&] { borrower->LogOff(); });
    }
    if (TOracleSession* own = entry->Session) {
        entry->Session = nullptr;
        ignoringErrors([&] { own->LogOff(); });
        delete own;
    }
    if (OCISvcCtx* svc = entry->ClientSession) {
        entry->ClientSession = nullptr;
        if (IsClientLoaded())
            OCI_FN(OCISessionRelease)(svc, errhp_, nullptr, 0, OCI_SESSRLS_DROPSESS);
    }
    delete entry;
}

bool TOracleSessionPool::ReleaseSession(TOracleSession* session)
{
    if (!session)
        return false;
    bool had = false;
    {
        auto list = entries_.lock();
        for (TOracleSessionPoolEntry* e : *list)
            had = had || e->ReservedBy == session;
    }
    // The borrower lets go of the connection before the entry is free for
    // others; its logoff only detaches it and comes back here.
    if (had && session->Connected() && session->Shared())
        ignoringErrors([&] { session->LogOff(); });
    // Bookkeeping only under the list lock: logoffs happen outside it, so
    // that the list lock is never held while waiting for the client lock.
    std::vector<TOracleSessionPoolEntry*> doomed;
    {
        auto list = entries_.lock();
        for (auto it = list->begin(); it != list->end();) {
            TOracleSessionPoolEntry* e = *it;
            if (e->ReservedBy != session) {
                ++it;
                continue;
            }
            e->ReservedBy = nullptr;
            e->ReleaseTime = now();
            if (!closing_ && TimeOut <= 0 && Min > 0 && int(list->size()) > Min) {
                doomed.push_back(e);
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
    for (TOracleSessionPoolEntry* e : doomed)
        freeEntry(e);
    sweep();
    return had;
}

void TOracleSessionPool::sweep()
{
    if (TimeOut <= 0 || closing_)
        return;
    std::vector<TOracleSessionPoolEntry*> doomed;
    {
        auto list = entries_.lock();
        const double limit = now() - TimeOut;
        for (int i = int(list->size()) - 1; i >= 0 && int(list->size()) > Min; --i) {
            TOracleSessionPoolEntry* e = (*list)[i];
            if (e->ReservedBy || e->ReleaseTime >= limit)
                continue;
            list->erase(list->begin() + i);
            doomed.push_back(e);
        }
    }
    for (TOracleSessionPoolEntry* e : doomed)
        freeEntry(e);
}
