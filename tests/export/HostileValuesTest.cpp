// Values that try to break a file format go through every export and come
// back through a reader that is not ours: Python's csv module, xmllint and
// Python's XML parser, the SQL engine of Python's sqlite3 module that runs
// the script, xlrd and openpyxl. Numbers come from the embedded database as a
// run fetches them, under the locale the test program runs in: CTest runs
// this suite again under each setting of Locales.h.

#include "EmbeddedDb.h"
#include "Excel2007Exporter.h"
#include "ExcelExporter.h"
#include "DravikCommonText.h"
#include "ExportTestSupport.h"
#include "FileExporters.h"
#include "FormatSettings.h"
#include "Judges.h"
#include "MessageBoxPresenter.h"
#include "OracleQuery.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

using namespace exporttest;

namespace {

// Each script prints the values of the file's second column, from the second
// row on, as {"values": [...]}: texts as strings, numbers as numbers.
const char* const csvReader = R"PY(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, delimiter=sys.argv[2]))
print(json.dumps({'values': [r[1] for r in rows[1:]]}))
)PY";

const char* const tsvReader = R"PY(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f, delimiter='\t', quoting=csv.QUOTE_NONE))
print(json.dumps({'values': [r[1] for r in rows[1:]]}))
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
print(json.dumps({'values': [r[0] for r in db.execute('select V from HOSTILE order by ID')]}))
)PY";

const char* const xmlReader = R"PY(
import json, sys, xml.etree.ElementTree as et
rows = et.parse(sys.argv[1]).getroot().findall('ROW')
print(json.dumps({'values': [r.find('V').text or '' for r in rows]}))
)PY";

// A text must come back as a text cell, never as a formula; a number as a
// number cell.
const char* const xlsReader = R"PY(
import json, sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
out = []
for r in range(1, sheet.nrows):
    cell = sheet.cell(r, 1)
    out.append(cell.value if cell.ctype in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER) else '<type %d>' % cell.ctype)
print(json.dumps({'values': out}))
)PY";

const char* const xlsxReader = R"PY(
import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
out = []
for row in sheet.iter_rows(min_row=2):
    cell = row[1]
    out.append(cell.value if cell.data_type in ('s', 'n') else '<type %s>' % cell.data_type)
print(json.dumps({'values': out}))
)PY";

struct Hostile {
    const char* what;
    QString value;
};

// Unconstrained NUMBER values, each as the SQL that gives it, its text (15
// significant digits, with the point) and the double a spreadsheet cell
// holds: the embedded database keeps 15 digits of a stored value that is no
// integer.
struct Number {
    const char* sql;
    const char* text;
    double value;
};

const Number numbers[] = {
    {"0.1", "0.1", 0.1},
    {"1/3", "0.333333333333333", 0.333333333333333},
    {"1E125", "1E125", 1e125},
    {"-9.99E125", "-9.99E125", -9.99e125},
    {"-123456.789", "-123456.789", -123456.789},
    {"0.5", "0.5", 0.5}, // written in the query itself, not stored
};

// What a format cannot hold it changes, by its documented rule; everything
// else must come back as it went in.
struct Format {
    const char* name;
    std::function<std::unique_ptr<TRowExporter>()> make;
    const char* extension;
    const char* module; // the python module the reader needs
    const char* reader;
    std::function<QString(const QString&)> expected;
    bool numberCells; // numbers come back as numbers, not as their text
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

// Prepare (with the file name preset), the columns, the rows, Finish, with
// values as a run hands them: typed, or as their text.
bool driveValues(TRowExporter& exporter, const QString& fileName, const std::vector<Column>& columns,
                 const std::vector<std::vector<Variant>>& typed, const std::vector<Row>& texts)
{
    exporter.FileName = fileName;
    if (!exporter.Prepare())
        return false;
    exporter.SetEncoding(2);
    for (const Column& c : columns)
        exporter.AddColumn(c.name, c.type);
    exporter.WriteHeader();
    for (size_t r = 0; r < texts.size(); ++r) {
        for (size_t c = 0; c < columns.size(); ++c)
            exporter.AddValue(exporter.TypedValues ? typed[r][c] : Variant(texts[r][c]));
        exporter.WriteRow();
    }
    exporter.Finish();
    return true;
}

class HostileValues : public qztest::EmbeddedDb {
protected:
    // The values of the file's second column, as its reader gives them.
    QJsonArray readBack(const Format& f, const QString& file)
    {
        return qztest::runPythonJudge(f.module, f.reader, {file, QString(GetListSeparator())})
            .value(QStringLiteral("values"))
            .toArray();
    }

    qztest::TempDir files_;
    // The program's number formats follow the locale it runs under.
    ScopedFormatSettings fs_{TFormatSettings::fromSystemLocale()};
    plat::ScopedMessageBoxPresenter presenter_{[](const plat::MessageBoxRequest& r) { return r.defaultButton; }};
};

const std::vector<Format>& formats()
{
    static const std::vector<Format> all = {
        {"CSV", [] { return std::make_unique<TCSVExporter>(); }, ".csv", "csv", csvReader, withoutCR, false},
        {"TSV", [] { return std::make_unique<TTSVExporter>(); }, ".tsv", "csv", tsvReader, tsvField, false},
        {"XML", [] { return std::make_unique<TXMLExporter>(); }, ".xml", "xml.etree.ElementTree", xmlReader, xmlChars,
         false},
        {"SQL",
         [] {
             auto e = std::make_unique<TSQLExporter>();
             e->TableName = QStringLiteral("HOSTILE");
             return e;
         },
         ".sql", "sqlite3", sqlReader, same, true},
        {".xls", [] { return std::make_unique<TExcelExporter>(); }, ".xls", "xlrd", xlsReader, same, true},
        {".xlsx", [] { return std::make_unique<TExcel2007Exporter>(); }, ".xlsx", "openpyxl", xlsxReader, xmlChars,
         true},
    };
    return all;
}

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

    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        const QString file = files_.file(QStringLiteral("hostile") + QLatin1String(f.extension));
        auto exporter = f.make();
        // UTF-8 text files, so that every character can be written.
        ASSERT_TRUE(drive(*exporter, file, columns, rows, 2));
        ASSERT_TRUE(exporter->Completed()) << exporter->FailureText().toStdString();
        if (QByteArray(f.extension) == ".xml") {
            ASSERT_TRUE(qztest::haveJudge("xmllint"));
            EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}), 0);
        }
        const QJsonArray back = readBack(f, file);
        ASSERT_EQ(back.size(), qsizetype(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(back[qsizetype(i)].toString(), f.expected(values[i].value)) << values[i].what;
    }
}

TEST_F(HostileValues, NumbersComeBackAsTheirFormatHoldsThemUnderTheUsersLocale)
{
    auto s = connected();
    run(*s, {"create table nums (id number(2), v number)"});
    const size_t stored = std::size(numbers) - 1;
    for (size_t i = 0; i < stored; ++i)
        s->ExecSQL(QStringLiteral("insert into nums values (%1, %2)").arg(i + 1).arg(QLatin1String(numbers[i].sql)),
                   false);
    TOracleQuery q;
    q.SetSession(s.get());
    q.SetWideSQL(QStringLiteral("select id, v from nums union all select %1, %2 from dual order by 1")
                     .arg(stored + 1)
                     .arg(QLatin1String(numbers[stored].sql)));
    q.Execute();
    std::vector<Column> columns;
    for (int i = 0; i < q.FieldCount(); ++i)
        columns.push_back({q.WideFieldName(i), int32_t(q.FieldType(i))});
    ASSERT_EQ(columns.size(), 2u);
    // An unconstrained NUMBER is fetched as a double.
    EXPECT_EQ(columns[1].type, 4);
    // What a run hands the exporters: the fetched values, or their texts.
    std::vector<std::vector<Variant>> typed;
    std::vector<Row> texts;
    for (; !q.Eof(); q.Next()) {
        typed.push_back({q.Field(0), q.Field(1)});
        Row row(2);
        for (int i = 0; i < 2; ++i)
            q.AppendFieldText(i, row[size_t(i)]);
        texts.push_back(row);
    }
    ASSERT_EQ(texts.size(), std::size(numbers));

    // A text shows the decimal separator of the user's format settings.
    const QChar separator = FormatSettings().DecimalSeparator;
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        const QString file = files_.file(QStringLiteral("numbers") + QLatin1String(f.extension));
        auto exporter = f.make();
        ASSERT_TRUE(driveValues(*exporter, file, columns, typed, texts));
        ASSERT_TRUE(exporter->Completed()) << exporter->FailureText().toStdString();
        const QJsonArray back = readBack(f, file);
        ASSERT_EQ(back.size(), qsizetype(std::size(numbers)));
        for (size_t i = 0; i < std::size(numbers); ++i) {
            const Number& n = numbers[i];
            if (f.numberCells) {
                EXPECT_TRUE(back[qsizetype(i)].isDouble()) << n.sql;
                EXPECT_EQ(back[qsizetype(i)].toDouble(), n.value) << n.sql;
            } else {
                const QString text = QString::fromLatin1(n.text).replace(QLatin1Char('.'), separator);
                EXPECT_EQ(back[qsizetype(i)].toString(), text) << n.sql;
            }
        }
    }
}
