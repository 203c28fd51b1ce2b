// The data set library's two figures, on data made here:
//   - the stream compressor on 64 MB of mixed report text (HTML rows, CSV
//     lines, free text), one thread, compress and expand in MB/s, beside
//     gzip -6 (and gzip -d) on the same bytes in the same run;
//   - a filter of three comparisons and a wildcard over 1,000,000 records
//     held in memory, in records a second.
//
// usage: oracledata_bench [MEGABYTES] [RECORDS]
// Each time is the best of three runs, wall-clock and CPU. Not a test: it
// prints and exits 0, or 1 when a run failed (no figure then).

#include "OracleCompress.h"
#include "OracleFilter.h"

#include "FormatSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <sys/resource.h>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A small generator of our own, so that every run sees the same bytes.
struct Lcg {
    uint64_t state;
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

QByteArray reportText(qsizetype size)
{
    static const char* const names[] = {"SMITH", "ALLEN", "WARD", "JONES", "MARTIN", "BLAKE", "CLARK",
                                        "SCOTT", "KING", "TURNER", "ADAMS", "JAMES", "FORD", "MILLER"};
    static const char* const jobs[] = {"CLERK", "SALESMAN", "MANAGER", "ANALYST", "PRESIDENT"};
    static const char* const words[] = {"the", "order", "was", "shipped", "to", "customer", "on", "time",
                                        "invoice", "total", "for", "quarter", "region", "north", "south"};
    Lcg g{42};
    QByteArray out;
    out.reserve(size + 512);
    char number[64];
    while (out.size() < size) {
        switch (g.below(3)) {
        case 0: // a row of the HTML report
            std::snprintf(number, sizeof number, "%u", 7000 + g.below(1000));
            out += "<tr><td class=\"c1\">";
            out += number;
            out += "</td><td>";
            out += names[g.below(14)];
            out += "</td><td>";
            out += jobs[g.below(5)];
            std::snprintf(number, sizeof number, "</td><td align=\"right\">%u.%02u</td><td>19%02u-%02u-%02u</td></tr>\r\n",
                          500 + g.below(5000), g.below(100), 80 + g.below(20), 1 + g.below(12), 1 + g.below(28));
            out += number;
            break;
        case 1: // a CSV line
            std::snprintf(number, sizeof number, "%u;\"%s\";%u;%u.%u\r\n", g.below(100000), names[g.below(14)],
                          g.below(50) * 10, g.below(10000), g.below(10));
            out += number;
            break;
        default: // a sentence of free text
            for (int w = 3 + int(g.below(10)); w > 0; --w) {
                out += words[g.below(15)];
                out += ' ';
            }
            out += ".\r\n";
            break;
        }
    }
    out.truncate(size);
    return out;
}

// The best of three runs, in wall-clock seconds and in CPU seconds (user and
// system, of this process and of the children it waited for): on a busy
// machine the CPU time is the steadier figure.
struct Times {
    double wall;
    double cpu;
};

double cpuSeconds()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

Times bestTimes(const std::function<void()>& run)
{
    Times best{1e30, 1e30};
    for (int i = 0; i < 3; ++i) {
        const double cpu = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        run();
        best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        best.cpu = std::min(best.cpu, cpuSeconds() - cpu);
    }
    return best;
}

double bestSeconds(const std::function<void()>& run)
{
    return bestTimes(run).wall;
}

// Runs gzip on the file; false when it did not run or failed.
bool gzipTimes(const QStringList& args, const QString& input, Times& times)
{
    bool ok = true;
    times = bestTimes([&] {
        QProcess gzip;
        gzip.setStandardInputFile(input);
        gzip.setStandardOutputFile(QProcess::nullDevice());
        gzip.start(QStringLiteral("gzip"), args);
        ok = ok && gzip.waitForFinished(-1) && gzip.exitStatus() == QProcess::NormalExit && gzip.exitCode() == 0;
    });
    return ok;
}

// "compress A MB/s (CPU B MB/s)  expand C MB/s (CPU D MB/s)"
void printRates(const char* name, double mb, const Times& in, const Times& out, double sizePercent)
{
    std::printf("%-11s %.0f MB  compress %.1f MB/s (CPU %.1f MB/s)  expand %.1f MB/s (CPU %.1f MB/s)  size %.1f%%\n", name,
                mb, mb / in.wall, mb / in.cpu, mb / out.wall, mb / out.cpu, sizePercent);
}

// The fields of one record and the column nodes that read the current one.
struct Record {
    int32_t sal;
    int32_t deptno;
    double hiredate;
    QString name;
};

const Record* current = nullptr;

class Column : public TExpression {
public:
    explicit Column(int field) : field_(field) {}
    TExprType ExprType() override
    {
        static const TExprType types[] = {etInteger, etInteger, etDate, etString};
        return types[field_];
    }
    int32_t AsInteger() override { return field_ == 0 ? current->sal : current->deptno; }
    TDateTime AsDate() override { return current->hiredate; }
    QString AsString() override { return field_ == 3 ? current->name : TExpression::AsString(); }

private:
    int field_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::english());
    const qsizetype megabytes = argc > 1 ? std::atoll(argv[1]) : 64;
    const int records = argc > 2 ? std::atoi(argv[2]) : 1000000;

    // ---- compressor
    const QByteArray text = reportText(megabytes * 1024 * 1024);
    const double mb = double(text.size()) / (1024 * 1024);
    QByteArray packed;
    const Times compress = bestTimes([&] { packed = CompressBytes(text); });
    QByteArray back;
    const Times expand = bestTimes([&] { back = DecompressBytes(packed); });
    if (back != text) {
        std::fprintf(stderr, "the expanded bytes differ from the input\n");
        return 1;
    }
    printRates("compressor", mb, compress, expand, 100.0 * double(packed.size()) / double(text.size()));
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("text"));
    const QString zipped = dir.filePath(QStringLiteral("text.gz"));
    {
        QFile f(plain);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    QProcess make;
    make.setStandardInputFile(plain);
    make.setStandardOutputFile(zipped);
    make.start(QStringLiteral("gzip"), {QStringLiteral("-6"), QStringLiteral("-c")});
    if (!make.waitForFinished(-1) || make.exitCode() != 0) {
        std::fprintf(stderr, "gzip -6 did not run (is gzip installed?)\n");
        return 1;
    }
    Times gz, gunzip;
    if (!gzipTimes({QStringLiteral("-6"), QStringLiteral("-c")}, plain, gz) ||
        !gzipTimes({QStringLiteral("-d"), QStringLiteral("-c")}, zipped, gunzip)) {
        std::fprintf(stderr, "gzip failed\n");
        return 1;
    }
    printRates("gzip -6", mb, gz, gunzip, 100.0 * double(QFile(zipped).size()) / double(text.size()));

    // ---- filter
    static const char* const names[] = {"SMITH", "ALLEN", "WARD", "JONES", "SCOTT", "KING", "STEVENS", "MILLER"};
    std::vector<Record> rows(static_cast<size_t>(records));
    Lcg g{7};
    for (Record& r : rows)
        r = {int32_t(500 + g.below(5000)), int32_t(10 * (1 + g.below(4))), EncodeDate(1980 + int(g.below(20)), 1, 1) + g.below(365),
             QString::fromLatin1(names[g.below(8)])};
    TExpressionPtr filter = ParseFilterExpression(
        QStringLiteral("([SAL] > 1000) AND ([DEPTNO] <> 30) AND ([HIREDATE] < '1/1/1995') AND ([NAME] = 'S*')"), 0,
        [](const QString& name, TParameterListPtr) -> TExpressionPtr {
            static const char* const fields[] = {"SAL", "DEPTNO", "HIREDATE", "NAME"};
            for (int i = 0; i < 4; ++i)
                if (name == QLatin1String(fields[i]))
                    return std::make_unique<Column>(i);
            return nullptr;
        });
    size_t accepted = 0;
    const double filtering = bestSeconds([&] {
        accepted = 0;
        for (const Record& r : rows) {
            current = &r;
            accepted += filter->AsBoolean();
        }
    });
    std::printf("filter      %d records  %.2f million records/s  (%zu accepted)\n", records,
                double(records) / filtering / 1e6, accepted);
    return 0;
}
