// Test entry: a QApplication on the offscreen platform, so that tests of
// widgets, timers, posted events and queued calls run without a screen.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Locales.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <memory>

namespace {

// Every store the programs write or look into (registry hives, user files,
// the sockets of running copies) lives in a folder of this run alone: a test
// never meets the files of the user who runs it, nor what other programs on
// the machine keep open. A test program started by a test shares the folder
// of the one that started it.
std::unique_ptr<QTemporaryDir> makePrivateHome()
{
    if (qEnvironmentVariableIsSet("QZ_TEST_HOME"))
        return nullptr;
    auto home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qztest-home-XXXXXX"));
    if (!home->isValid()) {
        std::fprintf(stderr, "cannot make a private home folder below %s\n", qPrintable(QDir::tempPath()));
        std::exit(2);
    }
    const QByteArray root = QFile::encodeName(home->path());
    for (const char* folder : {"registry", "config", "data", "cache", "state", "runtime"})
        QDir().mkpath(home->filePath(QString::fromLatin1(folder)));
    QFile::setPermissions(home->filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("QZ_TEST_HOME", root);
    qputenv("HOME", root);
    qputenv("QUORVEX_REGISTRY_DIR", root + "/registry");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_STATE_HOME", root + "/state");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    return home;
}

// QZ_TEST_LOCALE (Locales.h) puts its setting in place of the caller's locale
// variables, before the application object sets the C library's locale from
// them as it does in the programs. A run under a locale the C library has not
// got would pass in the C locale, unseen: it fails instead.
QByteArray applyTestLocale()
{
    const QByteArray setting = qgetenv("QZ_TEST_LOCALE");
    if (setting.isEmpty())
        return {};
    QByteArray missing;
    const qztest::LocaleVariables variables = qztest::parseLocaleSetting(setting, missing);
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "QZ_TEST_LOCALE=%s: the locale %s is not installed (scripts/install-deps generates it)\n",
                     setting.constData(), missing.constData());
        std::exit(2);
    }
    for (const char* name : qztest::localeVariableNames())
        qunsetenv(name);
    for (const auto& [name, value] : variables)
        qputenv(name.constData(), value);
    // The locale of the C library's numbers, as it will take it.
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"})
        if (const QByteArray value = qgetenv(name); !value.isEmpty())
            return value;
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray numeric = applyTestLocale();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QTemporaryDir> home = makePrivateHome();
    // Tests and the programs they start find fixtures and built files here.
    if (!qEnvironmentVariableIsSet("QZ_SOURCE_DIR"))
        qputenv("QZ_SOURCE_DIR", QZ_SOURCE_DIR_DEFAULT);
    if (!qEnvironmentVariableIsSet("QZ_BINARY_DIR"))
        qputenv("QZ_BINARY_DIR", QZ_BINARY_DIR_DEFAULT);
    QApplication app(argc, argv);
    if (const char* now = std::setlocale(LC_NUMERIC, nullptr); !numeric.isEmpty() && numeric != now) {
        std::fprintf(stderr, "QZ_TEST_LOCALE: the numbers of the C library follow %s, not %s\n", now,
                     numeric.constData());
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
