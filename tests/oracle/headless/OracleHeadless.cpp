// A program made of the access library alone, without windows: it must link without Qt
// Widgets, and a feature check on a session that is not logged on still says why it cannot run.
#include "Oracle.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TOracleSession session;
    try {
        RequireOCI8(&session, QStringLiteral("A headless query"));
    } catch (const Exception& e) {
        std::printf("%s\n", e.message().toUtf8().constData());
        return 0;
    }
    return 1;
}
