// The defaults file beside the program, as stored (scrambled): it is loaded
// from disk and every name it holds is read back, as text and as a flag. The
// scrambler must give back any text it scrambled.

#include "FuzzSupport.h"

#include "DefaultData.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray stored = qzfuzz::bytes(data, size);
    QZ_FUZZ_CHECK(ScrambleDefaults(ScrambleDefaults(stored)) == stored, QStringLiteral("the scrambler lost bytes"));

    const QString text = LoadDefaultData(qzfuzz::writeTempFile(QStringLiteral("default.dat"), stored));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    int read = 0;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || ++read > 16)
            continue;
        const QString name = line.left(eq);
        ReadDefaultValue(name, QStringLiteral("x"));
        ReadDefaultBool(name, true);
    }
    for (const char* name : {"SelectOnly", "ReadOnly", "default language", "setup note"}) {
        ReadDefaultValue(QString::fromLatin1(name), QString());
        ReadDefaultBool(QString::fromLatin1(name), false);
    }
    return 0;
}
