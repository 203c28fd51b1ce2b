#pragma once
// Errors the Oracle client reports, raised as exceptions that carry the
// Oracle error number, the client's text, the session and the component
// whose call failed; numbers a developer listed as warnings are raised as
// EOracleWarning instead. Errors of the transaction-server support library
// are EOracleMTSError.

#include "Exception.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

#include "OciTypes.h"

class TOracleSession;

// What identifies the failed call's error: an OCI 8 error handle (OCIError*
// as an integer) or, for a session in OCI 7 mode, the return code of its
// logon data area. Pointer-sized.
using TOracleErrorSource = intptr_t;

inline TOracleErrorSource ErrorSourceOf(OCIError* errhp)
{
    return reinterpret_cast<TOracleErrorSource>(errhp);
}

class EOracleError : public Exception {
public:
    // Builds the exception from the last client error behind the source;
    // with no session the source is an error handle.
    EOracleError(TOracleSession* session, QObject* component, TOracleErrorSource errorSource);

    int32_t ErrorCode = 0;
    QObject* Component = nullptr;   // not owned
    TOracleSession* Session = nullptr; // not owned
    // The client's text as the client wrote it (at most 1,023 bytes); the
    // message is this text decoded in the client's character set.
    QByteArray ClientText;
};

class EOracleWarning : public EOracleError {
public:
    using EOracleError::EOracleError;
};

class EOracleMTSError : public Exception {
public:
    // For a non-zero number "MTS error <n>: <description>" CR LF "in function
    // <name>"; for 0 the text alone.
    EOracleMTSError(const QString& functionOrText, int32_t errorNumber);

    int32_t ErrorCode = 0;

    // The short description of a support-library error number; empty for an
    // unknown number.
    static QString Description(int32_t errorNumber);
};

// Raises the client error behind errorSource as EOracleError, or as
// EOracleWarning when its number is in WarningList.
[[noreturn]] void RaiseOracleError(TOracleSession* session, TOracleErrorSource errorSource, QObject* component);

// Raises the error a call without an error handle of its own (environment
// creation, handle allocation) left on the environment handle, as
// EOracleError; with no such error, an Exception with the given text.
[[noreturn]] void RaiseEnvironmentError(OCIEnv* env, TOracleSession* session, QObject* component,
                                        const QString& otherwise);

// The error numbers raised as warnings. Written only while the list is read
// (at start-up, under a debugger); read afterwards without a lock.
extern QList<int32_t> WarningList;

// Reads WarningList from HKEY_CURRENT_USER "SOFTWARE\Quorvex\Norq\Warnings"
// (values 1, 2, 3 ... up to the first empty one; "*" in front disables an
// entry).
void ReadWarningList();
// Reads the list once per process, and only when a debugger is attached.
// RaiseOracleError calls it; the library's start-up may call it earlier.
void InitializeWarningList();

// True when a debugger traces the process (TracerPid in /proc/self/status),
// unless a test decided otherwise.
bool DebuggerPresent();
void SetDebuggerPresentForTesting(std::optional<bool> present);

// What the error building needs to know of a session; the session unit
// installs these. Without them every session counts as OCI 8 mode.
struct TOracleErrorSessionHooks {
    bool (*usesOCI8)(TOracleSession* session) = nullptr;
    Lda_Def* (*logonDataArea)(TOracleSession* session) = nullptr;
    // Releases the session lock a thread-safe OCI 7 session holds for the
    // failed call.
    void (*leaveCall)(TOracleSession* session, bool safe) = nullptr;
    // Decodes a text of the client in the character set the session speaks.
    QString (*fromClientText)(TOracleSession* session, const QByteArray& text) = nullptr;
};
// Installs the hooks; returns the ones installed before (a test puts them back).
TOracleErrorSessionHooks SetOracleErrorSessionHooks(const TOracleErrorSessionHooks& hooks);
