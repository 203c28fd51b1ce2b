// Filtering and searching the records a TOracleDataSet holds, side by side
// with fetching them in the same run: every row of REPORT_ROWS is fetched
// (the floor), then a filter of two comparisons and a wildcard is switched
// on over all of them, then Locate finds the last record from the first;
// and a fetch of the same rows with that filter on from the start.
//
//   dataset_search_bench FOLDER [REPEATS]
//
// FOLDER is an embedded database made by "embedded_fetch_bench prepare" (the
// calling OS user logs on with external credentials). Each time is the best
// of REPEATS runs (default 3). The last line is
//   rows N  fetch Fs  filter Xs (ratio R)  locate Ls (ratio R)
// with the fetch as the floor of both ratios. Not a test: it prints and
// exits 0.
#include "OracleData.h"

#include "BenchLogon.h"
#include "Oracle.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const QString Sql = QStringLiteral("select * from REPORT_ROWS order by ID");
const QString FilterText = QStringLiteral("(QUANTITY > 50000) AND (AMOUNT < 5000000) AND (CITY = '*a*')");
constexpr int ReadRows = 100;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

template <class F> double timed(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [REPEATS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    bench::UseBuiltClient();
    try {
        TOracleSession session;
        bench::LogOnAsOSUser(session, argv[1]);

        double fetch = 1e300, filter = 1e300, locate = 1e300, filteredFetch = 1e300;
        int rows = 0, accepted = 0;
        double lastId = 0;
        bool found = false;
        for (int r = 0; r < repeats; ++r) {
            TOracleDataSet ds;
            ds.SetSession(&session);
            ds.SetReadBuffer(ReadRows);
            ds.SetSQLText(Sql);
            fetch = std::min(fetch, timed([&] { ds.Open(); }));
            rows = ds.RecordList()->Count();

            filter = std::min(filter, timed([&] {
                ds.SetFilter(FilterText);
                ds.SetFiltered(true);
            }));
            accepted = ds.RecordCount();
            ds.SetFiltered(false);

            ds.Last();
            lastId = ds.FieldByName(QStringLiteral("ID"))->AsFloat();
            ds.First();
            locate = std::min(locate, timed([&] { found = ds.Locate(QStringLiteral("ID"), Variant(lastId), {}); }));
            if (!found || ds.RecNo() != rows)
                std::fprintf(stderr, "dataset_search_bench: Locate of ID %.0f ended on record %d of %d\n", lastId,
                             ds.RecNo(), rows);

            // The same filter on while the rows arrive: each record is
            // tested as it is fetched.
            TOracleDataSet filtered;
            filtered.SetSession(&session);
            filtered.SetReadBuffer(ReadRows);
            filtered.SetSQLText(Sql);
            filtered.SetFilter(FilterText);
            filtered.SetFiltered(true);
            filteredFetch = std::min(filteredFetch, timed([&] { filtered.Open(); }));
            if (filtered.RecordCount() != accepted)
                std::fprintf(stderr, "dataset_search_bench: %d records pass while fetching, %d after\n",
                             filtered.RecordCount(), accepted);
        }
        std::printf("filter %s accepts %d of %d records\n", qPrintable(FilterText), accepted, rows);
        std::printf("fetch with the filter on %.3fs (ratio %.2f)\n", filteredFetch, filteredFetch / fetch);
        std::printf("rows %d  fetch %.3fs  filter %.3fs (ratio %.2f)  locate %.3fs (ratio %.2f)\n", rows, fetch, filter,
                    filter / fetch, locate, locate / fetch);
        session.LogOff();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dataset_search_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
