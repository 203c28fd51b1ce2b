#pragma once
// The base of components that wrap a PL/SQL package on the server, one
// method of the wrapper per packaged procedure or function. Every call runs
// through the package's own query; a wrapper method clears it
// (PrepareCall), declares and sets its variables, adds the anonymous block
// that calls the packaged routine, executes it and reads the results back
// through NormalizeResult. Errors of any step reach the wrapper's caller
// unchanged.
//
// A package does not own its session. When the session goes away first,
// the package is left without one (its query raises "Session undefined").

#include "OracleCI.h"
#include "Screen.h"
#include "StringList.h"
#include "Variant.h"

#include <QObject>

#include <memory>

class TOracleQuery;
class TOracleSession;

class TOracleCustomPackage : public QObject {
public:
    explicit TOracleCustomPackage(QObject* owner = nullptr);
    ~TOracleCustomPackage() override;
    TOracleCustomPackage(const TOracleCustomPackage&) = delete;
    TOracleCustomPackage& operator=(const TOracleCustomPackage&) = delete;

    TOracleSession* Session() const { return session_; }
    void SetSession(TOracleSession* session);
    plat::TCursor Cursor() const;
    void SetCursor(plat::TCursor cursor);

    // Readies the query for a new call: variables, text and parsed
    // statement are gone.
    void PrepareCall();
    // A returned value as a plain Variant: Null gives Unassigned, a byte
    // array 8-bit text of those bytes, anything else itself.
    static void NormalizeResult(const Variant& source, Variant& result);
    // The package's work list, emptied; the same list on every call.
    virtual TStringList& WorkList();

protected:
    TOracleQuery& Query() { return *query_; }
    // For descendants that serialise their calls; the base never takes it.
    TOracleCriticalSection& Lock() { return lock_; }

private:
    TOracleSession* session_ = nullptr;
    QMetaObject::Connection sessionWatch_;
    std::unique_ptr<TOracleQuery> query_;
    std::unique_ptr<TStringList> workList_;
    TOracleCriticalSection lock_;
};
