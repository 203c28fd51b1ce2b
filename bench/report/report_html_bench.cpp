// Writes the result document of "select * from REPORT_ROWS order by ID" in
// tabular layout with styles: a title, the report's own rules for the
// default field and the header, and classes on three columns.
//
//   report_html_bench FOLDER OUT.html
//
// FOLDER is an embedded database made by "embedded_fetch_bench prepare"
// (the calling OS user logs on with external credentials). Prints the rows
// and the seconds from the execute to the closed file.
#include "BenchLogon.h"
#include "Oracle.h"
#include "ReportCommon.h"
#include "ReportHTML.h"

#include <QFile>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER OUT.html\n", argv[0]);
        return 2;
    }
    bench::UseBuiltClient();
    try {
        TOracleSession session;
        bench::LogOnAsOSUser(session, argv[1]);

        TReport report;
        report.Title->Description = QStringLiteral("<B>Report rows</B> of &dbuser");
        report.DefaultField->Style = QStringLiteral("Custom...");
        report.DefaultField->HeaderStyle = QStringLiteral("Custom...");
        auto rule = [&](const QString& name, std::initializer_list<const char*> lines) {
            TCSSItem* r = report.StyleSheet.Add(name);
            for (const char* l : lines)
                r->Lines.Add(QLatin1String(l));
        };
        rule(report.CustomRuleName(report.DefaultField.get(), false), {"Font-family: Arial;", "Font-size: 9pt;"});
        rule(report.CustomRuleName(report.DefaultField.get(), true), {"Font-family: Arial;", "Font-weight: Bold;"});
        rule(QStringLiteral("Money"), {"Color: #004000;", "Font-family: Courier New;"});
        rule(QStringLiteral("Dim"), {"Color: #808080;"});
        for (const char* name : {"AMOUNT", "RATE"}) {
            TReportItemStyle* s = report.AddFieldStyle();
            s->Name = QLatin1String(name);
            s->Style = QStringLiteral("Money");
        }
        TReportItemStyle* note = report.AddFieldStyle();
        note->Name = QStringLiteral("NOTE");
        note->Style = QStringLiteral("Dim");

        const auto start = std::chrono::steady_clock::now();
        TOracleQuery query;
        query.SetSession(&session);
        query.SetReadBuffer(100);
        query.SQL().Add(QStringLiteral("select * from REPORT_ROWS order by ID"));
        query.Execute();
        QFile::remove(QString::fromLocal8Bit(argv[2]));
        TReportHTMLWriter writer(report);
        if (!writer.Open(QString::fromLocal8Bit(argv[2])))
            throw std::runtime_error("cannot create the document");
        TReportDocumentInfo info;
        info.Caption = QStringLiteral("Vantrel - REPORT_ROWS");
        info.ServerVersion = session.GetServerVersion();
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
