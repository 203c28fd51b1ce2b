// Handles and descriptors of the embedded client.
//
// Every handle starts with a type tag and a check number; the check number is
// cleared when the handle is freed, and every live handle is in a registry, so
// an entry point given a foreign, freed or mistyped pointer answers
// OCI_INVALID_HANDLE without touching it. Every exported function runs its body
// through entry(), one catch-all that turns any exception into an error record:
// no C++ exception crosses the C interface.
#pragma once

#include "OciFunctions.h"
#include "OraError.h"
#include "Connection.h"
#include "OracleSql.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <cstring>
#include <string>
#include <vector>

struct sqlite3_stmt;

#define QZ_EXPORT extern "C" __attribute__((visibility("default")))

namespace qzdb {
class Connection;
}

namespace qzc {

using qzdb::OraError;

constexpr ub4 kTag = 0x515A4844;    // "QZHD"
constexpr ub4 kCheck = 0x0C1C11E7;  // cleared when freed

struct EnvH;

struct Handle {
    ub4 tag = kTag;
    ub4 check = kCheck;
    ub4 type = 0; // OCI_HTYPE_* or OCI_DTYPE_*
    EnvH* env = nullptr;
    Handle* parent = nullptr;
    std::vector<Handle*> children; // freed with this handle
    std::vector<char> userMem;     // xtramem_sz of the allocation calls
    // Texts that descriptors made from this handle gave out (a column's name):
    // the caller may read them after it freed the descriptor, while this
    // handle lives. Each text once.
    std::set<std::string> keptTexts;

    virtual ~Handle();
};

// Registers a new handle (with its parent, which frees it when freed itself).
void registerHandle(Handle* h, Handle* parent);
// The one way a handle comes to life: typed, in its environment, registered,
// and a child of its parent (null for an environment), which frees it.
template <class T>
T* make(ub4 type, EnvH* env, Handle* parent)
{
    auto h = std::make_unique<T>();
    h->type = type;
    h->env = env;
    registerHandle(h.get(), parent);
    return h.release();
}
// Frees a handle and its children.
void destroy(Handle* h);
// The text, kept by the first handle above h that is not a descriptor of a
// parameter (the statement, the describe handle), for a text h gives out.
const std::string& keepText(Handle& h, const std::string& text);

// An attribute's value written where the caller asked, with its size.
template <class T>
void putAttribute(void* p, ub4* sizep, T v)
{
    std::memcpy(p, &v, sizeof v);
    if (sizep)
        *sizep = sizeof v;
}
// A text attribute: the text is kept by the handle it comes from (see keepText), so that it
// outlives the descriptor that gives it out.
inline void putTextAttribute(Handle& from, void* p, ub4* sizep, const std::string& text)
{
    const std::string& s = keepText(from, text);
    putAttribute<const char*>(p, nullptr, s.c_str());
    if (sizep)
        *sizep = static_cast<ub4>(s.size());
}

// Held while a handle's memory is released, and by OCIBreak while it reaches
// into a session from another thread: a break never touches a freed session.
std::recursive_mutex& lifeMutex();

// The live handle behind p when it has the given type (or any type for 0).
Handle* lookup(const void* p, ub4 type);
template <class T>
T* as(const void* p, ub4 type)
{
    return static_cast<T*>(lookup(p, type));
}

struct ErrorH : Handle {
    OraError err;
    bool has = false;
    ub4 dmlRowOffset = 0;
};

struct EnvH : Handle {
    ub4 mode = 0;
    OraError err;
    bool has = false;
    std::map<std::string, Handle*> tdos; // the object cache's type descriptors (children of this handle)
    std::map<std::string, Handle*> pinned; // row objects pinned through their REFs, by REF value
};

struct SessionH;
struct SPoolH;

struct ServerH : Handle {
    std::string folder;   // the database, once attached
    bool attached = false;
    bool demoPending = false;        // the demo database, to be built by the first logon
    std::vector<SessionH*> sessions; // sessions begun on this server
};

struct SessionH : Handle {
    std::string username, password;
    std::unique_ptr<qzdb::Connection> conn;
    ServerH* server = nullptr;
    std::vector<Handle*> cursors; // statements holding a SQLite statement of this session
    ~SessionH() override;
};

struct SvcH : Handle {
    ServerH* server = nullptr;
    SessionH* session = nullptr;
    ub4 stmtCacheSize = 0;
    bool ownsLogon = false; // made by OCILogon or OCISessionGet: frees server and session with itself
    SPoolH* pool = nullptr; // made by OCISessionGet from this pool
};

// A session pool: sessions made on request with the pool's connect data.
struct SPoolH : Handle {
    std::string name, database, username, password;
    ub4 mode = 0;
    bool created = false;
    ub4 open = 0, busy = 0;
    ub4 min = 0, max = 0, incr = 0, timeout = 0, getMode = 0;
};

// Generic descriptors: LOB locators, ROWIDs, snapshots and the like, which the
// engine does not implement yet but which may be allocated and freed.
struct DescH : Handle {};

// A ROWID descriptor: the text of the row id a statement reported.
struct RowidH : DescH {
    std::string text;
};

// LOB locators. A locator fetched from a column holds the value as it was
// fetched and is read-only (a write answers ORA-22920, as for a row that the
// select did not lock); a temporary LOB holds its value here and can be
// read, written, trimmed, erased and appended to, and bound into a statement
// to store it in a row. A BFILE locator names a directory object and a file.
struct LobH : Handle {
    ub2 lobType = SQLT_CLOB; // SQLT_CLOB, SQLT_BLOB or SQLT_BFILE
    bool init = false;
    std::string data;        // UTF-8 text of a CLOB, bytes of a BLOB
    ub1 csform = SQLCS_IMPLICIT;
    bool temporary = false;
    SessionH* session = nullptr; // the session a temporary LOB lasts for
    std::string directory, fileName; // BFILE
    // A locator RETURNING filled from a row the session wrote: writes go to that row.
    std::string rowTable, rowColumn, rowid;
};

struct DateTimeH : Handle {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    ub4 fsec = 0;         // nanoseconds
    int tzHour = 0, tzMinute = 0;
};

// ---- sessions (Session.cpp) ----------------------------------------------

int beginSession(SvcH& svc, SessionH& sess, ub4 credt, ub4 mode);
void endSession(SessionH& sess);
// A service context with its own server and session, logged on (OCILogon,
// OCISessionGet); `warn` receives ORA-28002/28011 when the logon warns.
// `mode` is the session mode of OCISessionBegin (OCI_SYSDBA, OCI_SYSOPER).
SvcH* makeLogon(EnvH* env, const std::string& dbname, const std::string& user, const std::string& password, int& warn,
                ub4 mode = OCI_DEFAULT);
void endLogon(SvcH* svc);

// ---- errors ------------------------------------------------------------

// Records an error (or warning) on the error handle and gives the status.
sword record(ErrorH* err, const OraError& e);
sword record(ErrorH* err, int code);
sword unimplemented(ErrorH* err, const char* name);

// Runs an entry point: checks the error handle (OCI_INVALID_HANDLE when it is
// given but not one), applies the fault hook, and catches everything.
template <class F>
sword entry(const char* name, void* errhp, bool errRequired, F&& body);

sword entryFault(const char* name, ErrorH* err);
sword entryException(ErrorH* err, const std::exception* e);

template <class F>
sword entry(const char* name, void* errhp, bool errRequired, F&& body)
{
    ErrorH* err = nullptr;
    try {
        if (errhp) {
            err = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
            if (!err)
                return OCI_INVALID_HANDLE;
            err->has = false;
        } else if (errRequired) {
            return OCI_INVALID_HANDLE;
        }
        if (sword f = entryFault(name, err))
            return f;
        return body(err);
    } catch (const qzdb::OraException& e) {
        return record(err, e.error());
    } catch (const std::exception& e) {
        return entryException(err, &e);
    } catch (...) {
        return entryException(err, nullptr);
    }
}

// Writes a text value into a caller buffer of size bufsz with a terminating
// zero, truncating when needed.
void copyText(const std::string& s, OraText* buf, ub4 bufsz);

// Environment of a parent handle (env itself or any handle allocated from it).
EnvH* envOf(const void* parent);

// The connection of a service context; ORA-01012 when no session is begun.
qzdb::Connection& connectionOf(SvcH* svc);

} // namespace qzc
