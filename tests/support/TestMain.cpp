// Test entry: a QApplication on the offscreen platform, so that tests of
// widgets, timers, posted events and queued calls run without a screen.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep every store the programs write (registry hives, user files) away
    // from the real home folder of whoever runs the tests.
    static QByteArray home = QDir::tempPath().toUtf8() + "/qztest-home-" + QByteArray::number(qint64(getpid()));
    QDir().mkpath(QString::fromUtf8(home));
    // Tests and the programs they start find fixtures and built files here.
    if (!qEnvironmentVariableIsSet("QZ_SOURCE_DIR"))
        qputenv("QZ_SOURCE_DIR", QZ_SOURCE_DIR_DEFAULT);
    if (!qEnvironmentVariableIsSet("QZ_BINARY_DIR"))
        qputenv("QZ_BINARY_DIR", QZ_BINARY_DIR_DEFAULT);
    if (!qEnvironmentVariableIsSet("QUORVEX_REGISTRY_DIR"))
        qputenv("QUORVEX_REGISTRY_DIR", home + "/registry");
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_DATA_HOME", home + "/data");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    QDir(QString::fromUtf8(home)).removeRecursively();
    return rc;
}
