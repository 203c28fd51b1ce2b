#pragma once
// Runs the qzdb tool of this build as a user runs it, with what it reads on standard input.
#include "TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace octest {

struct ToolRun {
    int code;
    std::string out, err;
};

inline ToolRun qzdb(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(QZ_QZDB_PROGRAM, args);
    EXPECT_TRUE(p.waitForStarted()) << QZ_QZDB_PROGRAM;
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(qztest::kHangLimitMs);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

} // namespace octest
