// Scrolling a master data set through its records while a detail data set
// follows it (a requery of the detail for every master record), beside the
// same two queries run through TOracleQuery: the master's rows read once,
// and for each of them the detail's statement executed with the key bound
// and its rows read. Both sides read every detail row's fields.
//
//   dataset_master_bench [MASTERS] [DETAILS] [REPEATS]
//
// The program makes its own embedded database in a temporary folder:
// MASTERS master rows (default 1000) with DETAILS detail rows each
// (default 10), the detail rows keyed by master and line. Each time is
// the best of REPEATS runs (default 3). The last line is
//   masters N  floor Qs  TOracleDataSet Ds  ratio R
// Not a test: it prints and exits 0.
#include "OracleData.h"

#include "BenchLogon.h"
#include "Catalog.h"
#include "Fields.h"
#include "Oracle.h"
#include "OracleQuery.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const QString MasterSQL = QStringLiteral("select ID, NAME from BENCH_MASTER order by ID");
const QString DetailSQL =
    QStringLiteral("select MASTER_ID, LINE, AMOUNT from BENCH_DETAIL where MASTER_ID = :MASTER_ID order by LINE");

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void makeTables(TOracleSession& session, int masters, int details)
{
    session.ExecSQL(QStringLiteral("create table BENCH_MASTER (ID number(9) primary key, NAME varchar2(30))"), false);
    session.ExecSQL(QStringLiteral("create table BENCH_LINE (LINE number(4) primary key)"), false);
    session.ExecSQL(QStringLiteral("create table BENCH_DETAIL (MASTER_ID number(9), LINE number(4), "
                                   "AMOUNT number(12,2), primary key (MASTER_ID, LINE))"),
                    false);
    TOracleQuery insert;
    insert.SetSession(&session);
    insert.SQL().Add(QStringLiteral("insert into BENCH_MASTER values (:n, 'master ' || :n)"));
    insert.DeclareVariable(QStringLiteral("n"), SQLT_INT);
    for (int m = 1; m <= masters; ++m) {
        insert.SetVariable(QStringLiteral("n"), Variant(m));
        insert.Execute();
    }
    insert.SQL().Clear();
    insert.SQL().Add(QStringLiteral("insert into BENCH_LINE values (:n)"));
    for (int line = 1; line <= details; ++line) {
        insert.SetVariable(QStringLiteral("n"), Variant(line));
        insert.Execute();
    }
    // Every master gets every line in one statement.
    session.ExecSQL(QStringLiteral("insert into BENCH_DETAIL select m.ID, l.LINE, m.ID + l.LINE / 100 "
                                   "from BENCH_MASTER m, BENCH_LINE l"),
                    false);
    session.Commit();
}

// The sum of every detail row's AMOUNT and LINE, so that neither side can
// skip reading them.
double scrollDataSets(TOracleSession& session, double& sum)
{
    TOracleDataSet master;
    master.SetSession(&session);
    master.SetSQLText(MasterSQL);
    TOracleDataSet detail;
    detail.SetSession(&session);
    detail.SetSQLText(DetailSQL);
    detail.DeclareVariable(QStringLiteral("MASTER_ID"), SQLT_INT);
    detail.SetMaster(&master);
    detail.SetMasterFields(QStringLiteral("ID"));
    detail.SetDetailFields(QStringLiteral("MASTER_ID"));
    const auto start = std::chrono::steady_clock::now();
    master.Open();
    detail.Open();
    plat::TField* line = detail.FieldByName(QStringLiteral("LINE"));
    plat::TField* amount = detail.FieldByName(QStringLiteral("AMOUNT"));
    sum = 0;
    for (master.First(); !master.Eof(); master.Next())
        for (detail.First(); !detail.Eof(); detail.Next())
            sum += amount->AsFloat() + line->AsInteger();
    const double elapsed = seconds(start);
    detail.Close();
    master.Close();
    return elapsed;
}

double scrollQueries(TOracleSession& session, double& sum)
{
    const auto start = std::chrono::steady_clock::now();
    TOracleQuery master;
    master.SetSession(&session);
    master.SQL().Add(MasterSQL);
    TOracleQuery detail;
    detail.SetSession(&session);
    detail.SQL().Add(DetailSQL);
    detail.DeclareVariable(QStringLiteral("MASTER_ID"), SQLT_INT);
    sum = 0;
    for (master.Execute(); !master.Eof(); master.Next()) {
        detail.SetVariable(QStringLiteral("MASTER_ID"), Variant(master.FieldAsInteger(0)));
        for (detail.Execute(); !detail.Eof(); detail.Next())
            sum += detail.FieldAsFloat(2) + detail.FieldAsInteger(1);
    }
    return seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int masters = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int details = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    bench::UseBuiltClient();
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "dataset_master_bench: no temporary folder\n");
        return 1;
    }
    try {
        const std::string path = (folder.path() + QStringLiteral("/db")).toStdString();
        qzdb::Catalog::create(path);
        qzdb::Catalog(path).addUser("BENCH", "bench", false);
        TOracleSession session;
        session.Cursor = plat::crDefault;
        session.SetLogonUsername(QStringLiteral("bench"));
        session.SetLogonPassword(QStringLiteral("bench"));
        session.SetLogonDatabase(QString::fromStdString(path));
        session.LogOn();
        makeTables(session, masters, details);
        double query = 1e300, dataSet = 1e300, querySum = 0, dataSetSum = 0;
        for (int r = 0; r < repeats; ++r) {
            query = std::min(query, scrollQueries(session, querySum));
            dataSet = std::min(dataSet, scrollDataSets(session, dataSetSum));
        }
        if (querySum != dataSetSum) {
            std::fprintf(stderr, "dataset_master_bench: the two sides read different rows (%.2f, %.2f)\n", querySum,
                         dataSetSum);
            return 1;
        }
        std::printf("masters %d  floor %.3fs  TOracleDataSet %.3fs  ratio %.2f\n", masters, query, dataSet,
                    dataSet / query);
        session.LogOff();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dataset_master_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
