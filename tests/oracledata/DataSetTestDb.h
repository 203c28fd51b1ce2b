#pragma once
// A database of the embedded client per test, a session logged on to it and
// a data set on that session; and the statements the client received, read
// from its trace.

#include "OracleData.h"

#include "../oracle/OracleSessionTestDb.h"

#include "Catalog.h"
#include "Oracle.h"
#include "OracleQuery.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace datasettest {

// The message of the exception an action raises, empty when it raises none.
inline QString raised(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message;
    }
    return {};
}

class EmbeddedDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!IsClientLoaded())
            OCIDLLName = QStringLiteral(QZ_CLIENT_LIBRARY);
        path_ = dir_.path() + QStringLiteral("/db");
        qzdb::Catalog::create(path_.toStdString());
        qzdb::Catalog catalog(path_.toStdString());
        catalog.addUser("SCOTT", "tiger", false);
        session_ = std::make_unique<TOracleSession>();
        session_->Cursor = plat::crDefault;
        session_->Preferences().SetUseOCI7(sessiontest::oci7Run());
        session_->SetLogonUsername(QStringLiteral("scott"));
        session_->SetLogonPassword(QStringLiteral("tiger"));
        session_->SetLogonDatabase(path_);
        session_->LogOn();
        ds_ = std::make_unique<TOracleDataSet>();
        ds_->setObjectName(QStringLiteral("DS"));
        ds_->SetSession(session_.get());
    }

    void TearDown() override
    {
        ds_.reset();
        session_.reset();
    }

    void run(std::initializer_list<const char*> statements)
    {
        for (const char* sql : statements)
            session_->ExecSQL(QString::fromUtf8(sql), false);
        session_->Commit();
    }

    // A table T of n rows: N 1..n, NAME "row <n>".
    void rows(int n)
    {
        run({"create table t (n number(9) primary key, name varchar2(20))"});
        TOracleQuery q;
        q.SetSession(session_.get());
        q.SQL().Add(QStringLiteral("insert into t values (:n, :name)"));
        q.DeclareVariable(QStringLiteral("n"), 3);
        q.DeclareVariable(QStringLiteral("name"), 5);
        for (int i = 1; i <= n; ++i) {
            q.SetVariable(QStringLiteral("n"), Variant(i));
            q.SetVariable(QStringLiteral("name"), Variant(QStringLiteral("row %1").arg(i)));
            q.Execute();
        }
        session_->Commit();
    }

    void open(const QString& sql)
    {
        ds_->SetSQLText(sql);
        ds_->Open();
    }

    qztest::TempDir dir_;
    QString path_;
    std::unique_ptr<TOracleSession> session_;
    std::unique_ptr<TOracleDataSet> ds_;
};

// The statements the client prepared, in order, each as one text (its lines
// joined with line feeds, as the query sent them).
inline QStringList preparedStatements(const QString& tracePath)
{
    QFile f(tracePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList entries;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (entries.isEmpty() || line.startsWith(QLatin1String("PREPARE ")) ||
            line.startsWith(QLatin1String("EXECUTE ")) || line.startsWith(QLatin1String("BIND ")))
            entries << line;
        else
            entries.last() += QLatin1Char('\n') + line;
    }
    QStringList out;
    for (const QString& e : entries)
        if (e.startsWith(QLatin1String("PREPARE ")))
            out << e.mid(8).trimmed();
    return out;
}

} // namespace datasettest
