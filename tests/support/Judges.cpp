/*
 * Finds the outside programs and python modules that judge a test's output, and records a test
 * failure when one is missing. Programs are looked up on PATH, while a module is probed by
 * starting candidate interpreters that try to import it. runPythonJudge asks havePythonJudge
 * first, which asks pythonWith, so no script is started without its module. The outcome of a probe
 * is kept for the rest of the process.
 */
#include "Judges.h"

#include "TestSupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>

namespace qztest {

namespace {

// The Debian package of each judge scripts/install-deps installs.
const char* packageOf(const char* program)
{
    static const std::map<std::string, const char*> packages = {
        {"xmllint", "libxml2-utils"},
        {"pdftotext", "poppler-utils"},
        {"pdfinfo", "poppler-utils"},
        {"pdftoppm", "poppler-utils"},
        {"soffice", "libreoffice-calc-nogui"},
        {"desktop-file-validate", "desktop-file-utils"},
        {"update-mime-database", "shared-mime-info"},
        {"gio", "libglib2.0-bin"},
        {"readelf", "binutils"},
    };
    const auto it = packages.find(program);
    // A program without an entry is named as its own package.
    return it == packages.end() ? program : it->second;
}

} // namespace

bool haveJudge(const char* program)
{
    if (!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
        return true;
    // ADD_FAILURE records the failure but does not end the test, so the caller has to act on the
    // false result.
    ADD_FAILURE() << program << " is not installed (Debian: " << packageOf(program)
                  << "; scripts/install-deps installs it), so the output was not judged by it";
    return false;
}

QString pythonWith(const char* module)
{
    static std::mutex mutex;
    static std::map<std::string, QString> found;
    // Held while the interpreters run, so a second thread waits for the first probe's answer
    // instead of repeating it.
    const std::lock_guard lock(mutex);
    const auto known = found.find(module);
    // An empty answer counts as known too: a module found missing once is not probed again.
    if (known != found.end())
        return known->second;
    QString python;
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import %1").arg(QLatin1String(module))});
        // A candidate that cannot be started, hangs, crashes or exits with an error, as a failed
        // import does, gives way to the next one.
        if (p.waitForFinished(kHangLimitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
            python = candidate;
            break;
        }
    }
    found[module] = python;
    return python;
}

bool havePythonJudge(const char* module)
{
    if (!pythonWith(module).isEmpty())
        return true;
    // The readers of the standard library (csv, sqlite3, xml) come with python3 itself.
    static const std::map<std::string, const char*> packages = {
        {"xlrd", "python3-xlrd"},
        {"openpyxl", "python3-openpyxl"},
        {"html5lib", "python3-html5lib"},
        {"olefile", "python3-olefile"},
    };
    const auto it = packages.find(module);
    ADD_FAILURE() << "python3 with " << module << " is not installed (Debian: "
                  << (it == packages.end() ? "python3" : it->second)
                  << "; scripts/install-deps installs it), so the output was not judged by it";
    return false;
}

QJsonObject runPythonJudge(const char* module, const char* script, const QStringList& arguments)
{
    if (!havePythonJudge(module))
        return {};
    QProcess p;
    // With -c, python puts the arguments into sys.argv from index 1 on.
    p.start(pythonWith(module), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    if (!p.waitForFinished(kHangLimitMs)) {
        ADD_FAILURE() << "the python judge with " << module << " did not end within " << kHangLimitMs / 1000 << " s";
        p.kill();
        // kill() only asks for the end; this waits for it before p is destroyed.
        p.waitForFinished();
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    // EXPECT_TRUE lets the function go on, so output is parsed even after a failure. Text that is
    // not a JSON object gives an empty result.
    EXPECT_TRUE(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << "the python judge with " << module << " failed: " << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).object();
}

} // namespace qztest
