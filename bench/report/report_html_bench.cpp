// Writes the result document of "select * from REPORT_ROWS order by ID" as
// the report program writes it for that query given on its command line: a
// new report in tabular layout, the styles of the program's style library
// (ReportStyles.lib beside this program) and the program's caption, so that
// the file is the one "Vantrel ... EXEC HTML=FILE" saves.
//
//   report_html_bench FOLDER OUT.html
//
// FOLDER is an embedded database made by "embedded_fetch_bench prepare"
// (the calling OS user logs on with external credentials). Prints the rows
// and the seconds from the execute to the closed file.
#include "BenchLogon.h"
#include "CommonRoutines.h"
#include "Oracle.h"
#include "ReportCommon.h"
#include "ReportHTML.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER OUT.html\n", argv[0]);
        return 2;
    }
    // System colours (the page's background) come from the application's
    // palette, as in the program; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::UseBuiltClient();
    try {
        TOracleSession session;
        bench::LogOnAsOSUser(session, argv[1]);

        const QString sql = QStringLiteral("select * from REPORT_ROWS order by ID");
        if (!LoadStyleLibrary(GetProgramFolder() + QStringLiteral("ReportStyles.lib")))
            throw std::runtime_error("cannot read ReportStyles.lib beside the program");
        TReport report;

        const auto start = std::chrono::steady_clock::now();
        TOracleQuery query;
        query.SetSession(&session);
        query.SetReadBuffer(100);
        query.SQL().Add(sql);
        query.Execute();
        QFile::remove(QString::fromLocal8Bit(argv[2]));
        TReportHTMLWriter writer(report);
        if (!writer.Open(QString::fromLocal8Bit(argv[2])))
            throw std::runtime_error("cannot create the document");
        TReportDocumentInfo info;
        info.Caption = QStringLiteral("Vantrel - ") + sql;
        info.ServerVersion = session.GetServerVersion();
        info.SQL = sql;
        info.DBUser = session.LogonUsername();
        writer.WriteReportHeader(query, info);
        while (!query.Eof()) {
            writer.WriteReportRow(query);
            query.Next();
        }
        writer.WriteDocumentEnd();
        writer.Close();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("rows %d  seconds %.3f\n", writer.RowCount(), seconds);
        session.LogOff();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report_html_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
