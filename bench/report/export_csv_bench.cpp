// Exports "select * from REPORT_ROWS order by ID" to a CSV file the way the
// command line does: a main window logs on, runs the report and streams
// every row through the CSV exporter.
//
//   export_csv_bench FOLDER OUT.csv
//
// FOLDER is an embedded database made by "embedded_fetch_bench prepare".
// Prints the rows, the seconds from the logon to the closed file and the
// peak resident memory of the process.
#include "BenchLogon.h"
#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "Oracle.h"
#include "ReportExportSink.h"
#include "RowExportUnit.h"
#include "VantrelMainUnit.h"

#include <QApplication>
#include <QFileInfo>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER OUT.csv\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::UseBuiltClient();
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON"), QStringLiteral("HIDE")});
    try {
        TReportForm form;
        const auto start = std::chrono::steady_clock::now();
        bench::LogOnAsOSUser(*form.Session, argv[1]);
        form.SQLEdit->setText(QStringLiteral("select * from REPORT_ROWS order by ID"));
        const QString out = QString::fromLocal8Bit(argv[2]);
        form.ExportToFile(QStringLiteral("CSV File"), out);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (form.LastExportFailed) {
            std::fprintf(stderr, "export_csv_bench: the export failed\n");
            return 1;
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("bytes %lld  seconds %.3f  peak %.1f MB\n", (long long)QFileInfo(out).size(), seconds,
                    double(usage.ru_maxrss) / 1024.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export_csv_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
