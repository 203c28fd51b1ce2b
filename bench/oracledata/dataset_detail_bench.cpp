// Scrolling a master data set through MASTERS records, each with DETAILS
// rows in a detail data set that is queried again at every move, beside the
// same queries run through TOracleQuery (the master's rows, then the detail
// statement executed with a bind per master row) in the same run.
//
//   dataset_detail_bench FOLDER [MASTERS] [DETAILS] [REPEATS]
//
// FOLDER is an embedded database the calling OS user logs on to with
// external credentials (the one "embedded_fetch_bench prepare" makes); the
// program adds the tables MD_MASTER and MD_DETAIL of its own data to it.
// Both sides read every value in its own type. Each time is the best of
// REPEATS runs (default 3). The last line is
//   masters N  details M  floor Qs  TOracleDataSet Ds  ratio R
// Not a test: it prints and exits 0.
#include "OracleData.h"

#include "Fields.h"
#include "Oracle.h"
#include "OracleQuery.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const QString MasterSql = QStringLiteral("select ID, NAME from MD_MASTER order by ID");
const QString DetailSql =
    QStringLiteral("select ID, MASTER_ID, AMOUNT, NOTE from MD_DETAIL where MASTER_ID = :MASTER_ID order by ID");

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void makeData(TOracleSession& session, int masters, int details)
{
    for (const char* sql : {"drop table MD_DETAIL", "drop table MD_MASTER"}) {
        try {
            session.ExecSQL(QString::fromLatin1(sql), false);
        } catch (const std::exception&) {
            // Not there yet.
        }
    }
    session.ExecSQL(QStringLiteral("create table MD_MASTER (ID number(9) primary key, NAME varchar2(30))"), false);
    session.ExecSQL(QStringLiteral("create table MD_DETAIL (ID number(9) primary key, MASTER_ID number(9), "
                                   "AMOUNT number(12,2), NOTE varchar2(40))"),
                    false);
    session.ExecSQL(QStringLiteral("create index MD_DETAIL_MASTER on MD_DETAIL (MASTER_ID)"), false);
    TOracleQuery master, detail;
    master.SetSession(&session);
    master.SQL().Add(QStringLiteral("insert into MD_MASTER values (:id, :name)"));
    master.DeclareVariable(QStringLiteral("id"), 3);
    master.DeclareVariable(QStringLiteral("name"), 5);
    detail.SetSession(&session);
    detail.SQL().Add(QStringLiteral("insert into MD_DETAIL values (:id, :m, :a, :n)"));
    detail.DeclareVariable(QStringLiteral("id"), 3);
    detail.DeclareVariable(QStringLiteral("m"), 3);
    detail.DeclareVariable(QStringLiteral("a"), 4);
    detail.DeclareVariable(QStringLiteral("n"), 5);
    int id = 0;
    for (int m = 1; m <= masters; ++m) {
        master.SetVariable(QStringLiteral("id"), Variant(m));
        master.SetVariable(QStringLiteral("name"), Variant(QStringLiteral("master %1").arg(m)));
        master.Execute();
        for (int d = 0; d < details; ++d) {
            detail.SetVariable(QStringLiteral("id"), Variant(++id));
            detail.SetVariable(QStringLiteral("m"), Variant(m));
            detail.SetVariable(QStringLiteral("a"), Variant(id * 1.25));
            detail.SetVariable(QStringLiteral("n"), Variant(QStringLiteral("line %1 of master %2").arg(d).arg(m)));
            detail.Execute();
        }
    }
    session.Commit();
}

double sinkOf(plat::TField* id, plat::TField* amount, plat::TField* note)
{
    return id->AsInteger() + amount->AsFloat() + double(note->AsString().size());
}

double scrollDataSets(TOracleSession& session, long long& rows, double& sink)
{
    const auto start = std::chrono::steady_clock::now();
    TOracleDataSet master, detail;
    master.SetSession(&session);
    master.SetSQLText(MasterSql);
    detail.SetSession(&session);
    detail.SetSQLText(DetailSql);
    detail.DeclareVariable(QStringLiteral("MASTER_ID"), 3);
    detail.SetMaster(&master);
    detail.SetMasterFields(QStringLiteral("ID"));
    detail.SetDetailFields(QStringLiteral("MASTER_ID"));
    master.Open();
    detail.Open();
    plat::TField* name = master.FieldByName(QStringLiteral("NAME"));
    plat::TField* id = detail.FieldByName(QStringLiteral("ID"));
    plat::TField* amount = detail.FieldByName(QStringLiteral("AMOUNT"));
    plat::TField* note = detail.FieldByName(QStringLiteral("NOTE"));
    rows = 0;
    for (master.First(); !master.Eof(); master.Next()) {
        sink += double(name->AsString().size());
        for (detail.First(); !detail.Eof(); detail.Next()) {
            sink += sinkOf(id, amount, note);
            ++rows;
        }
    }
    return seconds(start);
}

double runQueries(TOracleSession& session, long long& rows, double& sink)
{
    const auto start = std::chrono::steady_clock::now();
    TOracleQuery master, detail;
    master.SetSession(&session);
    master.SQL().Add(MasterSql);
    detail.SetSession(&session);
    detail.SQL().Add(DetailSql);
    detail.DeclareVariable(QStringLiteral("MASTER_ID"), 3);
    rows = 0;
    for (master.Execute(); !master.Eof(); master.Next()) {
        sink += double(master.FieldAsWideString(1).size());
        detail.SetVariable(QStringLiteral("MASTER_ID"), Variant(master.FieldAsInteger(0)));
        for (detail.Execute(); !detail.Eof(); detail.Next()) {
            sink += detail.FieldAsInteger(0) + detail.FieldAsFloat(2) + double(detail.FieldAsWideString(3).size());
            ++rows;
        }
    }
    return seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [MASTERS] [DETAILS] [REPEATS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int masters = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const int details = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    const int repeats = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    OCIDLLName = QStringLiteral(QZ_CLIENT_LIBRARY);
    try {
        TOracleSession session;
        session.Cursor = plat::crDefault;
        session.SetLogonUsername(QStringLiteral("/"));
        session.SetLogonDatabase(QString::fromLocal8Bit(argv[1]));
        session.LogOn();
        makeData(session, masters, details);
        double query = 1e300, dataSet = 1e300, sinkQuery = 0, sinkDataSet = 0;
        long long queryRows = 0, dataSetRows = 0;
        for (int r = 0; r < repeats; ++r) {
            query = std::min(query, runQueries(session, queryRows, sinkQuery));
            dataSet = std::min(dataSet, scrollDataSets(session, dataSetRows, sinkDataSet));
        }
        if (queryRows != dataSetRows || sinkQuery != sinkDataSet)
            std::fprintf(stderr, "dataset_detail_bench: the data sets read %lld detail rows, the queries %lld (or other values)\n",
                         dataSetRows, queryRows);
        std::printf("masters %d  details %d  floor %.3fs  TOracleDataSet %.3fs  ratio %.2f\n", masters, details, query,
                    dataSet, dataSet / query);
        session.LogOff();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dataset_detail_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
