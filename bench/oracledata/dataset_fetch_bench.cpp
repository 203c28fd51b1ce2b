// Opening and fetching every row of REPORT_ROWS through a TOracleDataSet,
// side by side with the same rows read through a TOracleQuery in the same
// run; then the memory the data set holds against the bytes of its record
// buffers; then a unidirectional pass whose memory must stay flat.
//
//   dataset_fetch_bench FOLDER [REPEATS]
//
// FOLDER is an embedded database made by "embedded_fetch_bench prepare" (the
// calling OS user logs on with external credentials). Both readers use
// ReadBuffer 100 and take every column's value in its own type (the query
// through its typed getters, the data set into its record buffers). Each
// time is the best of REPEATS runs (default 3). The last line is
//   rows N  floor Qs  TOracleDataSet Ds  ratio R
// with the query's time as the floor. Not a test: it prints and exits 0.
#include "OracleData.h"

#include "BenchLogon.h"
#include "Oracle.h"
#include "OracleQuery.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const QString Sql = QStringLiteral("select * from REPORT_ROWS order by ID");
constexpr int ReadRows = 100;

long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return 0;
}

// Resets the peak resident size, so that each phase measures its own.
void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The query's side: every value in its own type, as the data set reads it.
double readQuery(TOracleSession& session, long long& rows)
{
    const auto start = std::chrono::steady_clock::now();
    TOracleQuery query;
    query.SetSession(&session);
    query.SetReadBuffer(ReadRows);
    query.SQL().Add(Sql);
    query.Execute();
    const int columns = query.FieldCount();
    rows = 0;
    double sink = 0;
    while (!query.Eof()) {
        for (int c = 0; c < columns; ++c) {
            if (query.FieldIsNull(c))
                continue;
            switch (query.FieldType(c)) {
            case SQLT_INT: sink += query.FieldAsInteger(c); break;
            case SQLT_FLT: sink += query.FieldAsFloat(c); break;
            case SQLT_DAT: sink += query.FieldAsDate(c); break;
            default: sink += double(query.FieldAsWideString(c).size()); break;
            }
        }
        ++rows;
        query.Next();
    }
    const double t = seconds(start);
    if (sink == -1)
        std::printf("%f\n", sink);
    return t;
}

double openDataSet(TOracleDataSet& ds, TOracleSession& session, bool unidirectional)
{
    const auto start = std::chrono::steady_clock::now();
    ds.SetSession(&session);
    ds.SetReadBuffer(ReadRows);
    ds.SetUnidirectional(unidirectional);
    ds.QueryAllRecords = !unidirectional;
    ds.SetSQLText(Sql);
    ds.Open();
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

        double query = 1e300, dataSet = 1e300;
        long long rows = 0;
        long heldKb = 0;
        int64_t bufferBytes = 0, blockBytes = 0;
        int recordSize = 0;
        for (int r = 0; r < repeats; ++r) {
            query = std::min(query, readQuery(session, rows));
            const long before = statusKb("VmRSS");
            resetPeak();
            TOracleDataSet ds;
            dataSet = std::min(dataSet, openDataSet(ds, session, false));
            heldKb = std::max(heldKb, statusKb("VmHWM") - before);
            if (ds.RecordList()->Count() != rows)
                std::fprintf(stderr, "dataset_fetch_bench: %d records for %lld rows\n", ds.RecordList()->Count(), rows);
            recordSize = ds.RecordBufferSize();
            bufferBytes = int64_t(recordSize) * ds.RecordList()->Count();
            blockBytes = ds.RecordList()->AllocatedBytes();
        }
        std::printf("record buffer %d bytes (header %d); %lld records hold %.1f MB in blocks of %.1f MB; "
                    "peak memory of the open data set %.1f MB (%.2f x the records)\n",
                    recordSize, recbuf::HeaderSize, rows, double(bufferBytes) / 1e6, double(blockBytes) / 1e6, heldKb / 1e3,
                    heldKb * 1e3 / double(bufferBytes));

        // Unidirectional: the resident size after every tenth of the rows.
        {
            TOracleDataSet ds;
            const long before = statusKb("VmRSS");
            openDataSet(ds, session, true);
            const long long every = std::max<long long>(1, rows / 10);
            long long n = 0;
            long low = 1L << 40, high = 0;
            for (; !ds.Eof(); ds.Next())
                if (++n % every == 0) {
                    const long kb = statusKb("VmRSS") - before;
                    low = std::min(low, kb);
                    high = std::max(high, kb);
                    std::printf("unidirectional after %lld rows: %ld kB above the start\n", n, kb);
                }
            std::printf("unidirectional: %lld rows, resident growth between the first and the last report %ld kB\n", n,
                        high - low);
        }
        std::printf("rows %lld  floor %.3fs  TOracleDataSet %.3fs  ratio %.2f\n", rows, query, dataSet, dataSet / query);
        session.LogOff();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dataset_fetch_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
