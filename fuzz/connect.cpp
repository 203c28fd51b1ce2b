// Connect strings as the command line, the logon dialog and stored
// settings give them: "user/password@database as mode" in any shape.

#include "FuzzSupport.h"

#include "OracleText.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(qzfuzz::bytes(data, size));

    QString connect = text, mode;
    SplitConnectAs(connect, mode);
    QZ_FUZZ_CHECK(connect.size() <= text.size(), QString());
    QZ_FUZZ_CHECK(mode == mode.trimmed(), mode);
    StringToConnectAs(mode);

    QString user, password, database;
    mode.clear();
    ParseConnectString(text, user, password, mode, database);
    QZ_FUZZ_CHECK(StringToConnectAs(ConnectAsToString(StringToConnectAs(mode))) == StringToConnectAs(mode), mode);

    // An empty text is built from the parts passed in.
    QString u2 = user, p2 = password, m2 = mode, d2 = database;
    ParseConnectString(QString(), u2, p2, m2, d2);
    return 0;
}
