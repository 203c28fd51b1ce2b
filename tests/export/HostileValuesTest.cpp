// Values that try to break a file format go through every export and come
// back through a reader that is not ours: Python's csv module, xmllint and
// Python's XML parser, the SQL engine of Python's sqlite3 module that runs
// the script, xlrd and openpyxl.

#include "Excel2007Exporter.h"
#include "ExcelExporter.h"
#include "ExportTestSupport.h"
#include "FileExporters.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace exporttest;

namespace {

const QString python = QStringLiteral("/usr/bin/python3");

bool havePython(const char* modules)
{
    return QFile::exists(python)
        && QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import %1").arg(QLatin1String(modules))}) == 0;
}

// The script prints the values of the file's second column as a JSON list.
QStringList readBack(const QString& script, const QString& fileName)
{
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, fileName});
    p.waitForFinished(qztest::kHangLimitMs);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
        out << v.toString();
    return out;
}

const char* const csvReader = R"PY(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f))
print(json.dumps([r[1] for r in rows[1:]]))
)PY";

const char* const tsvReader = R"PY(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, delimiter='\t', quoting=csv.QUOTE_NONE))
print(json.dumps([r[1] for r in rows[1:]]))
)PY";

// The script's INSERT statements run in a database of Python's own.
const char* const sqlReader = R"PY(
import json, sqlite3, sys
db = sqlite3.connect(':memory:')
db.execute('create table HOSTILE (ID, V)')
script = open(sys.argv[1], encoding='utf-8-sig', newline='').read()
for part in script.split(';\r\n\r\n'):
    start = part.find('insert into ')
    if start >= 0:
        db.execute(part[start:])
print(json.dumps([r[0] for r in db.execute('select V from HOSTILE order by ID')]))
)PY";

const char* const xmlReader = R"PY(
import json, sys, xml.etree.ElementTree as et
rows = et.parse(sys.argv[1]).getroot().findall('ROW')
print(json.dumps([r.find('V').text or '' for r in rows]))
)PY";

// Every value must come back as a text cell: none may become a formula.
const char* const xlsReader = R"PY(
import json, sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
out = []
for r in range(1, sheet.nrows):
    cell = sheet.cell(r, 1)
    out.append(cell.value if cell.ctype == xlrd.XL_CELL_TEXT else '<type %d>' % cell.ctype)
print(json.dumps(out))
)PY";

const char* const xlsxReader = R"PY(
import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
out = []
for row in sheet.iter_rows(min_row=2):
    cell = row[1]
    out.append(cell.value if cell.data_type == 's' else '<type %s>' % cell.data_type)
print(json.dumps(out))
)PY";

struct Hostile {
    const char* what;
    QString value;
};

// What a format cannot hold it changes, by its documented rule; everything
// else must come back as it went in.
struct Format {
    const char* name;
    std::function<std::unique_ptr<TRowExporter>()> make;
    const char* extension;
    const char* reader;
    std::function<QString(const QString&)> expected;
};

QString withoutCR(QString s) { return s.remove(QLatin1Char('\r')); }

QString tsvField(const QString& s)
{
    QString out = s;
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : out)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return out;
}

// XML 1.0 holds no C0 control character but TAB, LF and CR.
QString xmlChars(const QString& s)
{
    QString out;
    for (QChar c : s)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += c;
    return out;
}

QString same(const QString& s) { return s; }

class HostileValues : public ::testing::Test {
protected:
    qztest::TempDir dir_;
    ScopedFormatSettings fs_{TFormatSettings::english()};
    plat::ScopedMessageBoxPresenter presenter_{[](const plat::MessageBoxRequest& r) { return r.defaultButton; }};
};

} // namespace

TEST_F(HostileValues, EveryExportGivesEachValueBackThroughAnIndependentReader)
{
    QString longText;
    for (int i = 0; i < 1200; ++i)
        longText += QStringLiteral("w\u00E9\u20AC\U0001F600,\"; ");
    const std::vector<Hostile> values = {
        {"quotes", QStringLiteral("He said \"hi\" and 'bye'")},
        {"separators", QStringLiteral("a,b;c\td|e")},
        {"line breaks", QStringLiteral("one\r\ntwo\nthree\rfour")},
        {"a formula", QStringLiteral("=1+1")},
        {"a plus", QStringLiteral("+41 22 123")},
        {"a minus", QStringLiteral("-2+3")},
        {"an at sign", QStringLiteral("@SUM(A1:A2)")},
        {"a command", QStringLiteral("=cmd|' /C calc'!A0")},
        {"control characters", QStringLiteral("bell\x07") + QChar(0x01) + QStringLiteral("esc\x1B del\x7F")},
        {"markup", QStringLiteral("<TD>x</TD></TR></TABLE>&amp;]]>")},
        {"script comment", QStringLiteral("x'); drop table t; --")},
        {"blanks", QStringLiteral("  padded  ")},
        {"long text", longText},
    };

    // Numbers and texts, as a run gives their kinds.
    const std::vector<Column> columns = {{QStringLiteral("ID"), 4}, {QStringLiteral("V"), 1}};
    std::vector<Row> rows;
    for (size_t i = 0; i < values.size(); ++i)
        rows.push_back({QString::number(i + 1), values[i].value});

    const std::vector<Format> formats = {
        {"CSV", [] { return std::make_unique<TCSVExporter>(); }, ".csv", csvReader, withoutCR},
        {"TSV", [] { return std::make_unique<TTSVExporter>(); }, ".tsv", tsvReader, tsvField},
        {"XML", [] { return std::make_unique<TXMLExporter>(); }, ".xml", xmlReader, xmlChars},
        {"SQL",
         [] {
             auto e = std::make_unique<TSQLExporter>();
             e->TableName = QStringLiteral("HOSTILE");
             return e;
         },
         ".sql", sqlReader, same},
        {".xls", [] { return std::make_unique<TExcelExporter>(); }, ".xls", xlsReader, same},
        {".xlsx", [] { return std::make_unique<TExcel2007Exporter>(); }, ".xlsx", xlsxReader, xmlChars},
    };
    const bool python3 = havePython("csv, sqlite3");
    const bool xmllint = qztest::haveTool("xmllint");
    const bool xlrd = havePython("xlrd");
    const bool openpyxl = havePython("openpyxl");
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const QString file = dir_.file(QStringLiteral("hostile") + QLatin1String(f.extension));
        auto exporter = f.make();
        // UTF-8 text files, so that every character can be written.
        ASSERT_TRUE(drive(*exporter, file, columns, rows, 2));
        ASSERT_TRUE(exporter->Completed()) << exporter->FailureText().toStdString();
        const QByteArray extension(f.extension);
        if (extension == ".xls" ? !xlrd : extension == ".xlsx" ? !openpyxl : !python3) {
            std::cout << "[ SKIPPED  ] " << f.name << ": its reader is not installed\n";
            continue;
        }
        if (extension == ".xml" && xmllint) {
            EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}), 0);
        }
        const QStringList back = readBack(QString::fromLatin1(f.reader), file);
        ASSERT_EQ(back.size(), qsizetype(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(back[qsizetype(i)], f.expected(values[i].value)) << values[i].what;
    }
}
