// The program's arguments as the process holds them, one a line of the
// input: the passwords of USERID parameters are overwritten in place. No
// byte outside an argument changes, no argument grows, the others stay as
// they were, and what is left of a password is stars.

#include "FuzzSupport.h"

#include "ArgumentArea.h"
#include "Letters.h"
#include "OracleText.h"
#include "VantrelMainUnit.h"

#include <QList>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The area as the kernel lays it out: the arguments end to end, each
    // ended by a NUL.
    QByteArray area = QByteArray("Vantrel") + '\0' + qzfuzz::bytes(data, size).replace('\n', '\0') + '\0';
    const QByteArray before = area;
    std::vector<char*> argv;
    for (qsizetype at = 0; at < area.size(); at += qsizetype(std::strlen(area.data() + at)) + 1)
        argv.push_back(area.data() + at);
    HideCommandLinePasswords(int(argv.size()), argv.data());
    QZ_FUZZ_CHECK(area.size() == before.size(), QString());
    for (char* arg : argv) {
        const qsizetype at = arg - area.data();
        const qsizetype oldLength = qsizetype(std::strlen(before.constData() + at));
        const QByteArray now(arg);
        const QByteArray old(before.constData() + at, oldLength);
        QZ_FUZZ_CHECK(now.size() <= oldLength, QString::fromLocal8Bit(old));
        // The bytes given up are NULs, up to the next argument.
        for (qsizetype i = at + now.size(); i <= at + oldLength; ++i)
            QZ_FUZZ_CHECK(area[i] == '\0', QString::fromLocal8Bit(old));
        if (now == old)
            continue;
        QZ_FUZZ_CHECK(plat::upperCaseAZ(QString::fromLocal8Bit(old).trimmed()).startsWith(QLatin1String("USERID=")),
                      QString::fromLocal8Bit(old));
        const QString line = QString::fromLocal8Bit(now).trimmed();
        QString user, password, mode, database;
        ParseConnectString(TReportForm::UnquoteParameter(line.mid(line.indexOf(QLatin1Char('=')) + 1)), user, password,
                           mode, database);
        QZ_FUZZ_CHECK(!password.isEmpty() && password.count(QLatin1Char('*')) == password.size(), QString::fromLocal8Bit(now));
    }
    return 0;
}
