// Runs "select * from REPORT_ROWS order by ID" as a report: the main window's
// run thread hands every row to the recording sink, which reads every
// column's text as the HTML writer does. Meanwhile a 50 ms timer on the GUI
// thread measures the longest pause of the event loop.
//
//   report_run_bench FOLDER
//
// FOLDER is an embedded database made by "embedded_fetch_bench prepare".
// Prints the rows, the characters, the seconds and the longest gap.
#include "BenchLogon.h"
#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "Oracle.h"
#include "ReportRun.h"
#include "VantrelMainUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::UseBuiltClient();
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON"), QStringLiteral("HIDE")});
    try {
        TReportForm form;
        TRecordingRowSink sink;
        sink.CountOnly = true;
        form.SetRowSink(&sink);
        bench::LogOnAsOSUser(*form.Session, argv[1]);
        form.SQLEdit->setText(QStringLiteral("select * from REPORT_ROWS order by ID"));

        QEventLoop loop;
        QTimer timer;
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            longestGap = qMax(longestGap, sinceTick.restart());
            if (!form.Running)
                loop.quit();
        });
        const auto start = std::chrono::steady_clock::now();
        if (!form.ExecuteReport()) {
            std::fprintf(stderr, "report_run_bench: the run did not start\n");
            return 1;
        }
        sinceTick.start();
        timer.start();
        loop.exec();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("rows %lld  characters %lld  seconds %.3f  longest gap %.3f s\n", (long long)sink.RowCount,
                    (long long)sink.Characters, seconds, double(longestGap) / 1000.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report_run_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
