// A program made of the libraries without windows below the report program,
// each archive linked whole: it must link without Qt Widgets and run under a
// core application. It exports one row as CSV into the folder it is given
// and prints the file, with a text translated through the message texts.
#include "FileExporters.h"
#include "MessageText.h"
#include "OracleTypeCodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    TCSVExporter csv;
    csv.FileName = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("row.csv"));
    if (!csv.Prepare())
        return 1;
    csv.AddColumn(QStringLiteral("N"), SQLT_INT);
    csv.AddColumn(QStringLiteral("NAME"), SQLT_CHR);
    csv.WriteHeader();
    csv.AddValue(Variant(QStringLiteral("1")));
    csv.AddValue(Variant(QStringLiteral("one")));
    csv.WriteRow();
    csv.Finish();
    QFile file(csv.FileName);
    if (!csv.Completed() || !file.open(QIODevice::ReadOnly))
        return 1;
    const QString done = TranslateMessageFmt(QString(), QStringLiteral("%1 rows exported"), {Variant(1)});
    std::printf("%s|%s\n", file.readAll().replace("\r\n", "|").constData(), done.toUtf8().constData());
    return 0;
}
