// Reads every row of REPORT_ROWS through a TOracleQuery with ReadBuffer 100,
// every field as text, as the report program writes its rows.
//
//   oracle_query_bench FOLDER [ROWS_PER_REPORT] [--fetch-only] [--oci7]
//
// FOLDER is an embedded database made by "embedded_fetch_bench prepare"
// (the calling OS user logs on with external credentials). Prints the rows,
// the bytes of text, the seconds and the peak resident memory; with
// ROWS_PER_REPORT it also prints the resident memory after every so many
// rows, which must stay flat. --fetch-only reads no field (the share of the
// client itself); --oci7 reads through the session's OCI 7 mode (UseOCI7).
#include "BenchLogon.h"
#include "Oracle.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [ROWS_PER_REPORT]\n", argv[0]);
        return 2;
    }
    long every = 0;
    bool fetchOnly = false, oci7 = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fetch-only")
            fetchOnly = true;
        else if (arg == "--oci7")
            oci7 = true;
        else
            every = std::atol(argv[i]);
    }
    bench::UseBuiltClient();
    try {
        TOracleSession session;
        session.Preferences().SetUseOCI7(oci7);
        bench::LogOnAsOSUser(session, argv[1]);

        const auto start = std::chrono::steady_clock::now();
        TOracleQuery query;
        query.SetSession(&session);
        query.SetReadBuffer(100);
        query.SQL().Add(QStringLiteral("select * from REPORT_ROWS order by ID"));
        query.Execute();
        const int columns = query.FieldCount();
        long long rows = 0, chars = 0;
        while (!query.Eof()) {
            for (int c = 0; c < columns && !fetchOnly; ++c)
                chars += query.FieldAsString(c).size();
            ++rows;
            if (every > 0 && rows % every == 0)
                std::printf("after %lld rows: resident %ld kB\n", rows, residentKb());
            query.Next();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%s  rows %lld  characters %lld  seconds %.3f  peak resident %ld kB\n",
                    session.OCI8Mode() ? "OCI8" : "OCI7", rows, chars, seconds, usage.ru_maxrss);
        session.LogOff();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oracle_query_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
