// Writes the result of "select * from REPORT_ROWS order by ID" as an .xlsx
// workbook through the Excel 2007 exporter, fed as a report run feeds it:
// the column list of the query, typed values, and a field style that sums
// AMOUNT.
//
//   excel2007_bench FOLDER OUT.xlsx
//
// FOLDER is an embedded database made by "embedded_fetch_bench prepare"
// (the calling OS user logs on with external credentials). Prints the rows,
// the seconds from the execute to the saved workbook, and the memory the
// shared strings hold.
#include "BenchLogon.h"
#include "DravikForm.h"
#include "Excel2007Exporter.h"
#include "Oracle.h"
#include "ReportCommon.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER OUT.xlsx\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    bench::UseBuiltClient();
    try {
        TOracleSession session;
        bench::LogOnAsOSUser(session, argv[1]);

        TReport report;
        TReportItemStyle* amount = report.AddFieldStyle();
        amount->Name = QStringLiteral("AMOUNT");
        amount->Function = 2;

        const auto start = std::chrono::steady_clock::now();
        TOracleQuery query;
        query.SetSession(&session);
        query.SetReadBuffer(100);
        query.SQL().Add(QStringLiteral("select * from REPORT_ROWS order by ID"));
        query.Execute();
        TGridColumns columns;
        for (int i = 0; i < query.FieldCount(); ++i) {
            TGridColumnItem item;
            item.DisplayName = item.ColumnName = query.FieldName(i);
            item.DataType = query.FieldType(i);
            item.Size = item.DataType == SQLT_CHR || item.DataType == SQLT_AFC ? query.FieldSize(i) : 0;
            item.Precision = query.FieldPrecision(i);
            item.Scale = query.FieldScale(i);
            item.FieldIndex = i;
            columns.Add(item);
        }
        QFile::remove(QString::fromLocal8Bit(argv[2]));
        TExcel2007Exporter exporter;
        exporter.FileName = QString::fromLocal8Bit(argv[2]);
        exporter.GridColumns = &columns;
        exporter.FindColumnStyle = report.ColumnStyleLookup();
        if (!exporter.Prepare())
            throw std::runtime_error("cannot create the workbook");
        for (int i = 0; i < columns.Count(); ++i)
            exporter.AddColumn(columns.GetItem(i)->DisplayName, columns.GetItem(i)->DataType, i);
        exporter.WriteHeader();
        const int n = query.FieldCount();
        while (!query.Eof()) {
            for (int i = 0; i < n; ++i)
                exporter.AddValue(query.Field(i));
            exporter.WriteRow();
            query.Next();
        }
        exporter.Finish();
        if (!exporter.Completed())
            throw std::runtime_error(exporter.FailureText().toStdString());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("rows %lld  seconds %.3f  shared strings %zu MB\n", static_cast<long long>(exporter.RowCount),
                    seconds, exporter.SharedStringBytes >> 20);
        session.LogOff();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "excel2007_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
