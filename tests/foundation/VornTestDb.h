#pragma once
// A database whose SCOTT schema holds a file system, the user files folders
// inside the test's temporary folder, and the location file written there.

#include "DravikCommonFiles.h"
#include "VornManager.h"

#include "EmbeddedDb.h"

#include "Connection.h"
#include "VornPackage.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vorntest {

class VornDb : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped())
            return;
        qzdb::Connection conn(path_.toStdString(), "SCOTT");
        qzdb::vorn::install(conn);
        appData_ = dir_.file(QStringLiteral("data"));
        QDir().mkpath(appData_ + QStringLiteral("/Dravik"));
        auto& env = UserFilesEnvironment();
        env.appDataFolder = [this] { return appData_; };
        if (ownProgramFolder_) {
            program_ = dir_.file(QStringLiteral("program/"));
            QDir().mkpath(program_);
            env.programFolder = [this] { return program_; };
        }
        ResetUserFilesCache();
    }
    void TearDown() override
    {
        FreeVornManager();
        VornMainSession() = nullptr;
        UserFilesEnvironment() = TUserFilesEnvironment();
        ResetUserFilesCache();
    }

    // The location file's text; a manager that read an older one is freed.
    void locations(const QString& text)
    {
        FreeVornManager();
        QFile f(locationFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    QString locationFile() const { return appData_ + QStringLiteral("/Dravik/vorn.ldf"); }

    // Without it the program folder stays the real one.
    bool ownProgramFolder_ = true;
    QString appData_, program_;
};

} // namespace vorntest
