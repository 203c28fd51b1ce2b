// The client's tnsnames.ora as the logon dialog's database list reads it:
// any bytes, with files it includes (itself among them), give a list of
// names without a fault or an endless include, and no name holds a control
// character.

#include "FuzzSupport.h"

#include "OracleTNSNames.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file is also the file an include names as "other.ora", so that
    // includes reach files of the input's own making.
    const QByteArray bytes = qzfuzz::bytes(data, size);
    const QString path = qzfuzz::writeTempFile(QStringLiteral("tnsnames.ora"), bytes);
    qzfuzz::writeTempFile(QStringLiteral("other.ora"), bytes.right(bytes.size() / 2));
    for (const QString& domain : {QString(), QStringLiteral("WORLD")}) {
        TStringList aliases;
        ParseTNSFileInDomain(path, domain, aliases);
        for (int i = 0; i < aliases.Count(); ++i) {
            const QString name = aliases[i];
            for (const QChar c : name)
                QZ_FUZZ_CHECK(c.unicode() > 31, name);
        }
    }
    return 0;
}
