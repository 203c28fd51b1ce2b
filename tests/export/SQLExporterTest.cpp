// The SQL script of a table, run back into a database of the embedded
// client and compared with the table it came from.

#include "EmbeddedDb.h"
#include "ExportTestSupport.h"

#include "Exception.h"
#include "FileExporters.h"
#include "FormatSettings.h"
#include "OracleQuery.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

class SQLScript : public qztest::EmbeddedDb {
protected:
    // Every row of a query as texts, with its columns.
    void select(TOracleSession& s, const QString& sql, std::vector<Column>& columns, std::vector<Row>& rows)
    {
        TOracleQuery q;
        q.SetSession(&s);
        q.SetWideSQL(sql);
        q.Execute();
        columns.clear();
        rows.clear();
        for (int i = 0; i < q.FieldCount(); ++i)
            columns.push_back({q.WideFieldName(i), int32_t(q.FieldType(i))});
        for (; !q.Eof(); q.Next()) {
            Row row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row.push_back(q.FieldAsWideString(i));
            rows.push_back(row);
        }
    }

    // The statements of a script: the INSERTs, each ending in ";" and an
    // empty line.
    static QStringList inserts(const QString& script)
    {
        QStringList result;
        for (const QString& part : script.split(QStringLiteral(");\r\n\r\n"))) {
            const qsizetype start = part.indexOf(QStringLiteral("insert into "));
            if (start >= 0)
                result.append(part.mid(start) + QLatin1Char(')'));
        }
        return result;
    }

    ScopedFormatSettings fs_{TFormatSettings::english()};
};

} // namespace

TEST_F(SQLScript, ATableRoundTripsThroughItsScript)
{
    auto s = connected();
    run(*s, {"create table src (id number(6), amount number(10,2), name varchar2(40), born date, \"LINE NO\" varchar2(10), notes clob)",
             "create table \"Copy Of\" (id number(6), amount number(10,2), name varchar2(40), born date, \"LINE NO\" varchar2(10))",
             "insert into src values (1, 1.5, 'O''Brien', to_date('24-12-2008', 'dd-mm-yyyy'), 'x', 'a note')",
             "insert into src values (2, null, null, to_date('24-12-2008 13:05:00', 'dd-mm-yyyy hh24:mi:ss'), 'a\"b', null)",
             "insert into src values (3, -0.25, 'one' || chr(13) || chr(10) || 'two;' || chr(10) || chr(10) || 'x', null, 'q''', null)",
             "commit"});
    std::vector<Column> columns;
    std::vector<Row> rows;
    select(*s, QStringLiteral("select * from src order by id"), columns, rows);
    ASSERT_EQ(rows.size(), 3u);

    qztest::TempDir dir;
    TSQLExporter sql;
    sql.TableName = QStringLiteral("Copy Of");
    const QString file = dir.file(QStringLiteral("copy.sql"));
    ASSERT_TRUE(drive(sql, file, columns, rows));
    ASSERT_TRUE(sql.Completed());
    const QString script = QString::fromLatin1(readAll(file));
    EXPECT_TRUE(script.startsWith(QStringLiteral("prompt Importing table \"Copy Of\"...\r\nset feedback off\r\nset define off\r\nset sqlblanklines on\r\n")))
        << script.toStdString();
    EXPECT_TRUE(script.endsWith(QStringLiteral("\r\nprompt Done.\r\n")));
    EXPECT_EQ(sql.ColumnList, QStringLiteral("ID, AMOUNT, NAME, BORN, \"LINE NO\""));
    EXPECT_TRUE(script.contains(QStringLiteral("values (1, 1.5, 'O''Brien', to_date('24-12-2008', 'dd-mm-yyyy'), 'x');")))
        << script.toStdString();
    EXPECT_TRUE(script.contains(QStringLiteral("to_date('24-12-2008 13:05:00', 'dd-mm-yyyy hh24:mi:ss')")));
    // The large object column is left out, and the user is told.
    ASSERT_EQ(sql.Warnings.size(), 1);
    EXPECT_TRUE(sql.Warnings[0].endsWith(QStringLiteral("NOTES")));

    const QStringList statements = inserts(script);
    ASSERT_EQ(statements.size(), 3);
    for (const QString& statement : statements)
        s->ExecSQL(statement, false);
    std::vector<Column> copiedColumns;
    std::vector<Row> copied;
    select(*s, QStringLiteral("select * from \"Copy Of\" order by id"), copiedColumns, copied);
    ASSERT_EQ(copied.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < copiedColumns.size(); ++c)
            EXPECT_EQ(copied[r][c], rows[r][c]) << "row " << r << " column " << copiedColumns[c].name.toStdString();
}

TEST_F(SQLScript, ValuesThatAreNoNumbersOrDatesStopTheScript)
{
    struct Case {
        int32_t type;
        const char* value;
    };
    const Case cases[] = {
        {3, "<Value Error>"}, {4, "1 or 1=1"}, {4, "12abc"}, {12, "not a date"}, {187, "31-31-2020"},
    };
    qztest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TSQLExporter sql;
        sql.TableName = QStringLiteral("T");
        sql.FileName = dir.file(QStringLiteral("t.sql"));
        ASSERT_TRUE(sql.Prepare());
        sql.AddColumn(QStringLiteral("C"), c.type);
        sql.WriteHeader();
        sql.AddValue(Variant(QString::fromUtf8(c.value)));
        EXPECT_THROW(sql.WriteRow(), EConvertError);
        sql.Abandon();
    }
}

TEST_F(SQLScript, NamesAreQuotedUnlessTheyArePlainAndAnEmptyTableNameExportsNothing)
{
    struct Case {
        const char* name;
        const char* identifier;
    };
    const Case cases[] = {
        {"EMP_NO", "EMP_NO"},       {"emp", "\"emp\""},       {"ORDER DATE", "\"ORDER DATE\""},
        {"A\"B", "\"A\"\"B\""},     {"1X", "\"1X\""},         {"DATE", "\"DATE\""},
        {"X); drop table t; --", "\"X); drop table t; --\""}, {"NAME$#", "NAME$#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSQLExporter::QuoteIdentifier(QString::fromUtf8(c.name)), QString::fromUtf8(c.identifier)) << c.name;
    EXPECT_EQ(TSQLExporter::QuoteTableName(QStringLiteral("SCOTT.my table")), QStringLiteral("SCOTT.\"my table\""));

    TSQLExporter sql;
    qztest::TempDir dir;
    sql.FileName = dir.file(QStringLiteral("none.sql"));
    EXPECT_FALSE(sql.Prepare());
    EXPECT_FALSE(QFileInfo::exists(sql.FileName));
    EXPECT_FALSE(sql.CanExport(0));
    EXPECT_TRUE(sql.CanExport(1));
}
