// Edit-and-post cycles through a TOracleDataSet (no locking, commit at the
// end) beside the same UPDATE statements run through a TOracleQuery with
// binds, on the benchmark data in the embedded client.
//
//   dataset_post_bench FOLDER [CYCLES] [REPEATS]
//
// FOLDER is an embedded database made by "embedded_fetch_bench prepare" (the
// calling OS user logs on with external credentials). Each cycle changes
// AMOUNT of one row; the query side binds the value and the rowid. Each
// time is the best of REPEATS runs (default 3). The line before the last gives the time of one
// UPDATE of the floor early (second tenth) and late (last tenth) in its transaction (flat: growth near 1); the
// last line is
//   cycles N  floor Qs  TOracleDataSet Ds  ratio R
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

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

QString selectText(int cycles)
{
    return QStringLiteral("select rowid, ID, AMOUNT from REPORT_ROWS where ID <= %1 order by ID").arg(cycles);
}

double postThroughDataSet(TOracleSession& session, int cycles, double delta)
{
    TOracleDataSet ds;
    ds.SetSession(&session);
    ds.LockingMode = lmNone;
    ds.CommitOnPost = false;
    ds.SetSQLText(selectText(cycles));
    ds.Open();
    plat::TField* amount = ds.FieldByName(QStringLiteral("AMOUNT"));
    const auto start = std::chrono::steady_clock::now();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.Edit();
        amount->SetAsFloat(amount->AsFloat() + delta);
        ds.Post();
    }
    session.Commit();
    return seconds(start);
}

// Seconds per statement over the second and the last tenth of the query's cycles: the cost of
// a statement should not grow with the changes the transaction holds before it.
struct Tenths {
    double first = 1e300, last = 1e300;
};

double postThroughQuery(TOracleSession& session, int cycles, double delta, Tenths& tenths)
{
    TOracleQuery rows;
    rows.SetSession(&session);
    rows.SQL().Add(selectText(cycles));
    rows.Execute();
    TOracleQuery update;
    update.SetSession(&session);
    update.SQL().Add(QStringLiteral("update REPORT_ROWS set AMOUNT = :v where rowid = :r"));
    update.DeclareVariable(QStringLiteral("v"), 4);
    update.DeclareVariable(QStringLiteral("r"), 5);
    // the first tenth holds the first write, which takes the rest of the rows of the query
    const int tenth = std::max(1, cycles / 10);
    const auto start = std::chrono::steady_clock::now();
    auto mark = start;
    for (int i = 0; !rows.Eof(); rows.Next(), ++i) {
        if (i == tenth || i == cycles - tenth)
            mark = std::chrono::steady_clock::now();
        update.SetVariable(QStringLiteral("v"), Variant(rows.FieldAsFloat(2) + delta));
        update.SetVariable(QStringLiteral("r"), Variant(rows.FieldAsString(0)));
        update.Execute();
        if (i == 2 * tenth - 1 && cycles >= 3 * tenth)
            tenths.first = std::min(tenths.first, seconds(mark) / tenth);
        if (i == cycles - 1)
            tenths.last = std::min(tenths.last, seconds(mark) / tenth);
    }
    session.Commit();
    return seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [CYCLES] [REPEATS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    OCIDLLName = QStringLiteral(QZ_CLIENT_LIBRARY);
    try {
        TOracleSession session;
        session.Cursor = plat::crDefault;
        session.SetLogonUsername(QStringLiteral("/"));
        session.SetLogonDatabase(QString::fromLocal8Bit(argv[1]));
        session.LogOn();
        double query = 1e300, dataSet = 1e300;
        Tenths tenths;
        for (int r = 0; r < repeats; ++r) {
            query = std::min(query, postThroughQuery(session, cycles, 1, tenths));
            dataSet = std::min(dataSet, postThroughDataSet(session, cycles, -1));
        }
        std::printf("per UPDATE of the floor: second tenth %.1fus  last tenth %.1fus  growth %.2f\n",
                    tenths.first * 1e6, tenths.last * 1e6, tenths.last / tenths.first);
        std::printf("cycles %d  floor %.3fs  TOracleDataSet %.3fs  ratio %.2f\n", cycles, query, dataSet,
                    dataSet / query);
        session.LogOff();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dataset_post_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
