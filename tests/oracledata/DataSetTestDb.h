#pragma once
// A database of the embedded client per test, a session logged on to it and
// a data set on that session; and the statements the client received, read
// from its trace.

#include "OracleData.h"

#include "EmbeddedDb.h"
#include "OracleQuery.h"

#include <QFile>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace datasettest {

// The database fixture with a session logged on as SCOTT and a data set on it.
class DataSetDb : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        session_ = connected();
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

    std::unique_ptr<TOracleSession> session_;
    std::unique_ptr<TOracleDataSet> ds_;
};

// A small table for filtering and searching: five people with a null in
// every column but N.
class PeopleDb : public DataSetDb {
protected:
    void people()
    {
        run({"create table p (n number(9), name varchar2(20), d date, amount number(7,2))",
             "insert into p values (1, 'Smith', to_date('2024-01-05 10:30:00', 'YYYY-MM-DD HH24:MI:SS'), 100.5)",
             "insert into p values (2, 'smyth', to_date('2024-01-05 23:00:00', 'YYYY-MM-DD HH24:MI:SS'), null)",
             "insert into p values (3, null, to_date('2024-02-01 00:00:00', 'YYYY-MM-DD HH24:MI:SS'), 7.25)",
             "insert into p values (4, 'Jones', null, 200)",
             "insert into p values (5, 'Sm', to_date('2023-12-31 12:00:00', 'YYYY-MM-DD HH24:MI:SS'), 0)"});
    }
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
