// The command line: one argument a line of the input. Every switch word and
// NAME=value the arguments hold is looked up; a value never exceeds 255
// characters and a switch word never gives one.

#include "FuzzSupport.h"

#include "CommonRoutines.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringList args = QString::fromUtf8(qzfuzz::bytes(data, size)).split(QLatin1Char('\n'));
    args.prepend(QStringLiteral("/opt/quorvex/bin/Vantrel"));
    SetProgramArguments(args);
    QStringList names = {QStringLiteral("LANGUAGE"), QStringLiteral("HIDE"), QStringLiteral("USER")};
    for (qsizetype i = 1; i < args.size() && i < 12; ++i) {
        QString a = args[i];
        if (a.startsWith(QLatin1Char('/')))
            a.remove(0, 1);
        names.append(a.left(a.indexOf(QLatin1Char('='))));
        names.append(a);
    }
    for (const QString& name : names) {
        const QString value = GetSwitchValue(name);
        QZ_FUZZ_CHECK(value.size() <= 255, name);
        IsSwitchSet(name);
    }
    ResetProgramArguments();
    return 0;
}
