#include "OracleErrors.h"

#include "OracleCI.h"
#include "OracleText.h"
#include "OracleTypes.h"

#include <QFile>

#include <cstring>
#include <mutex>
#include <utility>

QList<int32_t> WarningList;

namespace {

TOracleErrorSessionHooks sessionHooks;
std::optional<bool> debuggerOverride;

bool inOCI8Mode(TOracleSession* session)
{
    return !session || !sessionHooks.usesOCI8 || sessionHooks.usesOCI8(session);
}

// The error number and (when text is given) the text of the last error
// behind the source. The buffer is the client's limit plus the zero.
int32_t readClientError(TOracleSession* session, TOracleErrorSource source, QByteArray* text)
{
    constexpr int kBufferSize = 4001;
    QByteArray buffer(kBufferSize, '\0');
    int32_t code = 0;
    auto* buf = reinterpret_cast<OraText*>(buffer.data());
    if (inOCI8Mode(session)) {
        if (OCIEntry.OCIErrorGet && source) {
            sb4 number = 0;
            OCI_FN(OCIErrorGet)(reinterpret_cast<void*>(source), 1, nullptr, &number, buf, kBufferSize,
                                OCI_HTYPE_ERROR);
            code = number;
        }
    } else {
        code = static_cast<int32_t>(source);
        Lda_Def* lda = sessionHooks.logonDataArea ? sessionHooks.logonDataArea(session) : nullptr;
        if (text && OCIEntry.oerhms && lda)
            OCI_FN(oerhms)(lda, static_cast<sb2>(static_cast<uint16_t>(source)), buf, kBufferSize);
    }
    if (text) {
        // Never beyond the buffer, whatever the client wrote.
        buffer[kBufferSize - 1] = '\0';
        *text = QByteArray(buffer.constData(), qsizetype(strnlen(buffer.constData(), 1023)));
    }
    return code;
}

// A client text in the character set of the session when there is one,
// else as NLS_LANG says.
QString decodeClientText(TOracleSession* session, const QByteArray& text)
{
    if (session && sessionHooks.fromClientText)
        return sessionHooks.fromClientText(session, text);
    return ClientStringToWide(text);
}

} // namespace

EOracleError::EOracleError(TOracleSession* session, QObject* component, TOracleErrorSource errorSource)
    : Exception(QString())
{
    ErrorCode = readClientError(session, errorSource, &ClientText);
    if (session && sessionHooks.leaveCall)
        sessionHooks.leaveCall(session, true);
    setMessage(decodeClientText(session, ClientText));
    Component = component;
    Session = session;
}

QString EOracleMTSError::Description(int32_t errorNumber)
{
    struct Row {
        int32_t number;
        const char* text;
    };
    static const Row rows[] = {
        {1001, "no MTXDM.DLL available"},   {1002, "failure to create dispen"}, {1003, "exceeded max sessions"},
        {1004, "invalid OCI Svc ctx"},      {1005, "can't create new dbiden"},  {2001, "unable to alloc a server"},
        {3001, "invalid server object"},    {3002, "failed attach to Oracle"},  {3003, "failed detach from db"},
        {3004, "failed to start trans."},   {3005, "OCI set attrib failed"},    {3006, "conn to Oracle broken"},
        {3007, "not attached to Oracle"},   {3008, "alrdy attached to Oracle"}, {4001, "invalid session object"},
        {4002, "failed logon to Oracle"},   {4003, "failed logoff from db"},    {4004, "no transaction beneath"},
        {4005, "already logged on to db"},  {4006, "not logged on to Oracle"},  {5001, "RPC context is invalid"},
        {5002, "generic communic. error"},  {5003, "endpoint already connect"}, {5004, "endpoint not connected"},
        {5005, "protocol violation"},       {5006, "timeout accepting conn."},  {5007, "invalid RPC opcode"},
        {5008, "mismatched incarnation#"},  {5009, "client connect timeout"},   {5010, "synch. send timeout"},
        {5011, "synch. receive timedout"},  {5012, "connection reset by peer"}, {6001, "invalid args to function"},
        {6002, "an object was invalid"},    {6003, "illegal operation"},        {6004, "memory allocation error"},
        {6005, "synchr. object error"},     {6006, "no Oracle Proxy server"},   {6007, "session already enlisted"},
        {6008, "session is not enlisted"},  {6009, "illeg on manuenlst sess"},  {6010, "illeg on autoenlst sess"},
        {6011, "error detaching trans."},   {6012, "OCI handle alloc error"},   {6013, "OCI handle dealloc error"},
        {6014, "error exporting trans."},
    };
    for (const Row& r : rows)
        if (r.number == errorNumber)
            return QString::fromLatin1(r.text);
    return {};
}

EOracleMTSError::EOracleMTSError(const QString& functionOrText, int32_t errorNumber)
    : Exception(errorNumber == 0 ? functionOrText
                                 : QStringLiteral("MTS error ") + QString::number(errorNumber) + QStringLiteral(": ") +
                                       Description(errorNumber) + QStringLiteral("\r\nin function ") + functionOrText),
      ErrorCode(errorNumber)
{
}

void RaiseOracleError(TOracleSession* session, TOracleErrorSource errorSource, QObject* component)
{
    InitializeWarningList();
    if (!WarningList.isEmpty() && WarningList.contains(readClientError(session, errorSource, nullptr)))
        throw EOracleWarning(session, component, errorSource);
    throw EOracleError(session, component, errorSource);
}

void RaiseEnvironmentError(OCIEnv* env, TOracleSession* session, QObject* component, const QString& otherwise)
{
    constexpr int kBufferSize = 4001;
    QByteArray buffer(kBufferSize, '\0');
    sb4 number = 0;
    if (env && OCIEntry.OCIErrorGet)
        OCI_FN(OCIErrorGet)(env, 1, nullptr, &number, reinterpret_cast<OraText*>(buffer.data()), kBufferSize,
                            OCI_HTYPE_ENV);
    if (number == 0)
        throw Exception(otherwise);
    // Built without the session: no call of the session is open to leave.
    EOracleError error(nullptr, component, 0);
    buffer[kBufferSize - 1] = '\0';
    error.ErrorCode = number;
    error.ClientText = QByteArray(buffer.constData(), qsizetype(strnlen(buffer.constData(), 1023)));
    // The environment knows the character set it speaks even before a
    // session has read it.
    ub2 charSet = 0;
    if (OCIEntry.OCIAttrGet
        && OCI_FN(OCIAttrGet)(env, OCI_HTYPE_ENV, &charSet, nullptr, OCI_ATTR_ENV_CHARSET_ID, nullptr) == OCI_SUCCESS
        && IsUTF8CharSet(charSet))
        error.setMessage(UTF8ToWideString(error.ClientText, charSet));
    else
        error.setMessage(decodeClientText(session, error.ClientText));
    error.Session = session;
    throw error;
}

void ReadWarningList()
{
    WarningList.clear();
    const QString key = QStringLiteral("SOFTWARE\\Quorvex\\Norq\\Warnings");
    for (int n = 1;; ++n) {
        const QString value = ReadRegistryString(TRegRoot::CurrentUser, key, QString::number(n));
        if (value.isEmpty())
            break;
        if (value.startsWith(QLatin1Char('*')))
            continue;
        bool ok = false;
        const int32_t number = value.trimmed().toInt(&ok);
        if (ok)
            WarningList << number;
    }
}

void InitializeWarningList()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (DebuggerPresent())
            ReadWarningList();
    });
}

bool DebuggerPresent()
{
    if (debuggerOverride)
        return *debuggerOverride;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    }
    return false;
}

void SetDebuggerPresentForTesting(std::optional<bool> present)
{
    debuggerOverride = present;
}

TOracleErrorSessionHooks SetOracleErrorSessionHooks(const TOracleErrorSessionHooks& hooks)
{
    return std::exchange(sessionHooks, hooks);
}
