#pragma once
// The Oracle client binding: finds an Oracle client on the machine, loads it
// at run time (the library is never linked), looks every entry point up by
// name and decides from what it found which client interface levels the rest
// of the library may use.
//
// Discovery on Linux: homes come from the registry store (machine hive,
// "SOFTWARE\ORACLE") and from ORACLE_HOME; the client is libclntsh.so, or
// the highest libclntsh.so.N.M, in <home>/lib or the home folder itself; the
// library path (LD_LIBRARY_PATH) stands where the Windows client had PATH.
// The current folder is never searched and never changed: a library planted
// in the folder of an opened report must not be picked up. When no client is
// found, the embedded client that ships beside the program is loaded
// (libqzclient.so in the program folder or its ../lib, or the file named by
// the environment variable QZ_EMBEDDED_CLIENT), and the discovery log says so.
//
// Threads: InitOCI, LoadMTSLibrary and UnloadClientLibrary run under
// ClientLock. The level flags and the slots are written only while loading
// and unloading; once InitOCI has returned they are read without a lock.

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "OciFunctions.h"

// A re-entrant lock that knows its owner. Every lock of the Oracle access
// library is one of these. Leave by a thread that does not hold the lock does
// nothing: an error raised on one thread must never release a lock that
// another thread holds.
class TOracleCriticalSection {
public:
    TOracleCriticalSection() = default;
    ~TOracleCriticalSection() = default;
    TOracleCriticalSection(const TOracleCriticalSection&) = delete;
    TOracleCriticalSection& operator=(const TOracleCriticalSection&) = delete;

    void Enter();
    // Only the owner's leave counts; the lock is free again after as many
    // leaves as enters.
    void Leave();
    // True when the calling thread holds the lock.
    bool HeldByCurrentThread() const;
    // How often the owner has entered (0 when free).
    int32_t EntryCount() const { return count_.load(); }

private:
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    std::atomic<int32_t> count_{0};
};

// Enter on construction, leave on destruction.
class TOracleLockGuard {
public:
    explicit TOracleLockGuard(TOracleCriticalSection& lock) : lock_(lock) { lock_.Enter(); }
    ~TOracleLockGuard() { lock_.Leave(); }
    TOracleLockGuard(const TOracleLockGuard&) = delete;
    TOracleLockGuard& operator=(const TOracleLockGuard&) = delete;

private:
    TOracleCriticalSection& lock_;
};

// ---- module state --------------------------------------------------------

// Serialises loading and unloading, and the logon and logoff of thread-safe
// sessions.
extern TOracleCriticalSection ClientLock;

// Full file name of the client library chosen, or the value of OCIDLL. Set
// to a library name by a caller before InitOCI to force that library.
extern QString OCIDLLName;
// Handle of the loaded client library; null while not loaded.
extern void* ClientHandle;
// OCIDLLName came from discovery (and is forgotten on unload).
extern bool ChosenByDiscovery;
// The client files are sought first in the "lib" subfolder of the home.
extern bool HomeHasBin;
// Lines of the last discovery, joined by CR LF.
extern QString DiscoveryLog;

extern bool ClientLevel70, ClientLevel72, ClientLevel73;
extern bool ClientLevel80, ClientLevel81, ClientLevel90, ClientLevel92;
extern bool ClientLevel101, ClientLevel102, ClientLevel111;

// Transaction-server support library.
extern QString MTSDLLName;
extern void* MTSHandle;
extern bool MTSAvailable;

// One function address per entry point; null when the name was not looked
// up or not found. Callers cast with the prototype of the function, see
// OCI_FN below. The three names looked up only to test a level keep no
// address.
struct TOCIEntryPoints {
#define OCI_NAME(Name, Group, Kept) void* Name = nullptr;
#define OCI_MTS_NAME(Name) void* Name = nullptr;
#include "OciNames.def"
#undef OCI_NAME
#undef OCI_MTS_NAME
};
extern TOCIEntryPoints OCIEntry;

// The loaded entry point Name, typed by its prototype (OciFunctions.h):
//   OCI_FN(OCIErrorGet)(errhp, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
#define OCI_FN(Name) (reinterpret_cast<decltype(&::Name)>(OCIEntry.Name))

// Frees a client handle when there is one and forgets it.
template <class Handle>
void FreeClientHandle(Handle*& handle, ub4 type)
{
    if (handle)
        OCI_FN(OCIHandleFree)(handle, type);
    handle = nullptr;
}

// ---- operations ----------------------------------------------------------

// Ensures the client library is loaded and initialised; raises Exception
// ("Initialization error" + reason + discovery log) when it cannot be.
void InitOCI();
bool IsClientLoaded();
// Returns to the not-loaded state. Refused (returns false, nothing changes)
// while any session is connected: their entry points would dangle.
bool UnloadClientLibrary();
// "Version 8.1" and the like, from the highest level available.
QString OracleClientVersionName();

QString GetOracleHomeKey();
QString GetOracleHomeDir();

// Loads the transaction-server support library; raises Exception on failure.
void LoadMTSLibrary();
// The current folder is never changed by a load, so there is nothing to
// restore; kept for the logon, which calls it after every attempt.
void RestoreCurrentFolder();
// Always false here: there is no 32-bit-on-64-bit subsystem to detect; a
// library of the wrong word size shows in the discovery log as the loader's
// "wrong ELF class" text.
bool IsWow64();

// ---- registry and command line --------------------------------------------

enum class TRegRoot { LocalMachine, CurrentUser };
// The value as text; empty when the key or value is missing or longer than
// 1,023 bytes.
QString ReadRegistryString(TRegRoot root, const QString& key, const QString& name);
// Names of the subkeys of a key, in enumeration order.
QStringList ReadRegistrySubkeys(TRegRoot root, const QString& key);

// The value of a command-line parameter NAME=value (the name in any case,
// after at most one "/"), at most 255 characters; empty when absent.
QString ClientParamValue(const QString& name);
// Replaces the parameters ClientParamValue reads (the program's arguments
// without the program name by default); ResetClientParams returns to the
// program's arguments. For tests.
void SetClientParams(const QStringList& params);
void ResetClientParams();

// ---- hooks for the rest of the library --------------------------------------

// Sessions count themselves in while connected, so that the client is
// never unloaded beneath them.
void NoteSessionConnected();
void NoteSessionDisconnected();
int ConnectedSessionCount();

// Caches that derive from the chosen client (alias list, tnsnames.ora path,
// NLS_LANG ...) register here and are cleared by every unload.
void AddClientUnloadHandler(std::function<void()> handler);

// Where the embedded client is sought when discovery finds nothing.
QStringList EmbeddedClientCandidates();
