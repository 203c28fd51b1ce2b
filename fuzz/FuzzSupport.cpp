#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qzfuzz {

namespace {

int appArgc = 1;
char appName[] = "fuzz";
char* appArgv[] = {appName, nullptr};

QTemporaryDir& folder()
{
    // Never destroyed before the exit handlers run: the fuzzer may leave
    // through exit() from inside an input, and the folder must go then too.
    static QTemporaryDir* dir = [] {
        auto* d = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/qzfuzz-XXXXXX"));
        std::atexit([] { folder().remove(); });
        return d;
    }();
    return *dir;
}

} // namespace

void initApplication()
{
    // Kept to the end of the process: destroying it from an exit handler
    // runs after Qt's own statics are gone.
    [[maybe_unused]] static QCoreApplication* app = nullptr;
    if (!QCoreApplication::instance())
        app = new QCoreApplication(appArgc, appArgv);
}

QString tempDir()
{
    QTemporaryDir& d = folder();
    if (!d.isValid()) {
        std::fprintf(stderr, "fuzz: cannot create a temporary folder\n");
        std::abort();
    }
    return d.path();
}

QString writeTempFile(const QString& name, const QByteArray& bytes)
{
    const QString path = tempDir() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

void fail(const char* file, int line, const char* condition, const QString& detail)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n%s\n", file, line, condition, qPrintable(detail));
    std::abort();
}

} // namespace qzfuzz
