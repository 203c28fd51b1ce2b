/*
 * Reads a workbook back through outside readers and hands their findings to the tests as plain
 * values. The archive reader works in process through libzip, while the other checks start a
 * program through runTool and interpret its exit code and output. Failures come back in the result
 * instead of being thrown, so a caller looks at ok, exitCode, the returned text or an "error" key
 * before trusting the rest.
 */
#include "XLSXTestSupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QUrl>

#include <zip.h>

namespace xlsxtest {

Archive readArchive(const QString& path)
{
    Archive a;
    int err = 0;
    zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) {
        a.error = QStringLiteral("zip_open failed with %1").arg(err);
        return a;
    }
    int commentSize = 0;
    if (const char* c = zip_get_archive_comment(z, &commentSize, ZIP_FL_ENC_RAW))
        a.comment = QByteArray(c, commentSize);
    const zip_int64_t n = zip_get_num_entries(z, 0);
    // Starts true, and any bad entry turns it false for good; the loop still goes on, so error
    // names the last bad entry.
    a.ok = true;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        const QString name = QString::fromUtf8(st.name);
        a.names.append(name);
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f) {
            a.ok = false;
            a.error = QStringLiteral("cannot open %1").arg(name);
            continue;
        }
        QByteArray bytes;
        bytes.resize(qsizetype(st.size));
        const zip_int64_t got = zip_fread(f, bytes.data(), st.size);
        // Reading past the end is what makes libzip compare the check sum.
        char extra;
        const zip_int64_t tail = zip_fread(f, &extra, 1);
        // An entry of 10 bytes passes only with got 10 and tail 0; a check sum mismatch makes tail
        // -1.
        if (got != zip_int64_t(st.size) || tail != 0) {
            a.ok = false;
            a.error = QStringLiteral("%1: %2").arg(name, QString::fromUtf8(zip_file_strerror(f)));
        }
        zip_fclose(f);
        a.parts[name] = bytes;
    }
    // Closes the archive without writing anything back to it.
    zip_discard(z);
    return a;
}

ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input, int timeoutMs)
{
    ToolRun r;
    QProcess p;
    // xmllint complains on standard error, so xmlProblems needs both channels in output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted())
        return r;
    p.write(input);
    // Signals end of input; a program reading standard input to its end would otherwise wait until
    // the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.output = p.readAll();
        return r;
    }
    r.output = p.readAll();
    // A crash gives -1, as do a failed start and a timeout, which leave the default in place.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QString xmlProblems(const QByteArray& xml)
{
    const ToolRun r = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")}, xml);
    if (r.exitCode == 0 && r.output.isEmpty())
        return {};
    // A judge that failed without a word has not said the part is well-formed.
    return r.output.isEmpty() ? QStringLiteral("xmllint ended with status %1 and no message").arg(r.exitCode)
                              : QString::fromUtf8(r.output);
}

ToolRun convertWithLibreOffice(const QString& path, const QString& filter, const QString& folder)
{
    // A separate profile keeps soffice from handing the job to an instance already running under
    // the user's own.
    const QString profile = folder + QStringLiteral("/lo-profile");
    return runTool(QStringLiteral("soffice"),
                   {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"),
                    folder, path},
                   {}, 180000);
}

QJsonObject readWithOpenpyxl(const QString& path)
{
    // With data_only=False a formula cell yields its formula, not its cached result; dates become
    // ISO text because JSON has no type for them.
    static const char* const script = R"(
import json, sys, datetime
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1], data_only=False)
ws = wb.worksheets[0]
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        v = c.value
        if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
            v = v.isoformat()
        cells[c.coordinate] = {"v": v, "t": c.data_type, "f": c.number_format, "b": bool(c.font.b)}
widths = {k: d.width for k, d in ws.column_dimensions.items() if d.width}
print(json.dumps({"cells": cells, "freeze": ws.freeze_panes, "widths": widths,
                  "sheets": wb.sheetnames, "max_row": ws.max_row}))
)";
    const ToolRun r = runTool(qztest::pythonWith("openpyxl"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (r.exitCode != 0)
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(r.output)}};
    return QJsonDocument::fromJson(r.output).object();
}

} // namespace xlsxtest
