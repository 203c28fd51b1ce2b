// A report over a table with object, REF, XMLType and collection columns: the run's
// column list with the attribute items, the texts of every item, the cells of the
// result document and a CSV export of the same query.

#include "ReportWindowTestDb.h"

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "DravikForm.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "OracleDateText.h"
#include "OracleObjects.h"
#include "OracleQuery.h"
#include "ReportRun.h"
#include "VantrelMainUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

namespace {

const char* const Query = "select id, member, owner, cv, tags from club order by id";

class ReportObjectColumns : public reporttest::ReportWindowDb {
protected:
    void SetUp() override
    {
        ReportWindowDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logOn();
        run(*form->Session,
            {"create type address_t as object (street varchar2(30), city varchar2(20), zip number(5))",
             "create type person_t as object (name varchar2(30), addr address_t, born date, ratio number(5,2), "
             "note clob, boss ref person_t)",
             "create type tags_t as varray(5) of varchar2(10)", "create table people of person_t",
             "insert into people values ('Eve', null, null, null, null, null)",
             "create table club (id number(4), member person_t, owner ref person_t, cv sys.xmltype, tags tags_t)",
             "insert into club select 1, person_t('Ann & Co', address_t('Main St', 'Bergen', 12345), "
             "to_date('1990-02-03 04:05:06', 'yyyy-mm-dd hh24:mi:ss'), 1.5, 'a note', null), ref(p), xmltype('<a>1</a>'), "
             "tags_t('x') from people p",
             // A null nested object, null attributes and null columns.
             "insert into club values (2, person_t('Żółw', null, null, null, null, null), null, null, null)", "commit"});
        TOracleQuery q;
        q.SetSession(form->Session);
        q.SetWideSQL(QStringLiteral("select owner from club where id = 1"));
        q.Execute();
        eveRef = q.FieldAsReference(0)->AsHexString();
    }

    static QByteArray readAll(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    ScopedFormatSettings fs_{TFormatSettings::english()};
    QStringList boxes;
    plat::ScopedMessageBoxPresenter presenter_{[this](const plat::MessageBoxRequest& r) {
        boxes << r.text;
        return r.defaultButton;
    }};
    qztest::TempDir out;
    QString eveRef;
};

} // namespace

TEST_F(ReportObjectColumns, TheColumnListHasAnItemPerAttributeAndEveryItemItsText)
{
    ASSERT_FALSE(eveRef.isEmpty());
    TRecordingRowSink sink;
    std::vector<std::vector<Variant>> values;
    sink.OnRow = [&](int) {
        values.emplace_back();
        for (int i = 0; i < form->GridColumns()->Count(); ++i)
            values.back().push_back(form->GetColumnValue(i));
    };
    form->SetRowSink(&sink);
    form->SQLEdit->setText(QString::fromLatin1(Query));
    form->ExecuteBtnClick();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();

    const QString born = FastDateText(EncodeDate(1990, 2, 3) + EncodeTime(4, 5, 6, 0));
    struct Item {
        const char* name;
        int type;
        const char* typeName;
        int attributeIndex;
        const char* parent; // nullptr for a column
        QString row1, row2;
    } expected[] = {
        {"ID", 3, "", -1, nullptr, QStringLiteral("1"), QStringLiteral("2")},
        {"MEMBER", 108, "SCOTT.PERSON_T", -1, nullptr, QStringLiteral("<SCOTT.PERSON_T>"),
         QStringLiteral("<SCOTT.PERSON_T>")},
        {"MEMBER.NAME", 5, "", 0, "MEMBER", QStringLiteral("Ann & Co"), QStringLiteral("Żółw")},
        {"MEMBER.ADDR", 108, "SCOTT.ADDRESS_T", 1, "MEMBER", QStringLiteral("<SCOTT.ADDRESS_T>"),
         QStringLiteral("<SCOTT.ADDRESS_T>")},
        {"MEMBER.ADDR.STREET", 5, "", 2, "MEMBER.ADDR", QStringLiteral("Main St"), QString()},
        {"MEMBER.ADDR.CITY", 5, "", 3, "MEMBER.ADDR", QStringLiteral("Bergen"), QString()},
        {"MEMBER.ADDR.ZIP", 3, "", 4, "MEMBER.ADDR", QStringLiteral("12345"), QString()},
        {"MEMBER.BORN", 12, "", 5, "MEMBER", born, QString()},
        // NUMBER(5,2) shows its two decimals.
        {"MEMBER.RATIO", 4, "", 6, "MEMBER", QStringLiteral("1.50"), QString()},
        {"MEMBER.NOTE", 112, "", 7, "MEMBER", QStringLiteral("a note"), QString()},
        {"MEMBER.BOSS", 110, "SCOTT.PERSON_T", 8, "MEMBER", QString(), QString()},
        {"OWNER", 110, "SCOTT.PERSON_T", -1, nullptr, eveRef, QString()},
        // XMLType has no attributes to list.
        {"CV", 108, "SYS.XMLTYPE", -1, nullptr, QStringLiteral("<SYS.XMLTYPE>"), QStringLiteral("<SYS.XMLTYPE>")},
        {"TAGS", 108, "SCOTT.TAGS_T", -1, nullptr, QStringLiteral("<Collection>"), QStringLiteral("<Collection>")},
    };
    TGridColumns* columns = form->GridColumns();
    ASSERT_EQ(columns->Count(), int(std::size(expected)));
    EXPECT_EQ(form->ColumnItemCount, columns->Count());
    ASSERT_EQ(sink.Rows.size(), 2u);
    for (int i = 0; i < columns->Count(); ++i) {
        const TGridColumnItem* item = columns->GetItem(i);
        const Item& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(item->DisplayName, QLatin1String(e.name));
        EXPECT_EQ(item->DataType, e.type);
        EXPECT_EQ(item->TypeName, QLatin1String(e.typeName));
        EXPECT_EQ(item->AttributeIndex, e.attributeIndex);
        EXPECT_EQ(item->IsAttribute, e.parent != nullptr);
        EXPECT_EQ(item->IsCollection, QLatin1String(e.name) == QLatin1String("TAGS"));
        if (e.parent) {
            ASSERT_NE(item->Parent, nullptr);
            EXPECT_EQ(item->Parent->DisplayName, QLatin1String(e.parent));
            EXPECT_EQ(item->ColumnName, QStringLiteral("MEMBER"));
            EXPECT_EQ(item->FieldIndex, 1);
            EXPECT_NE(std::find(item->Parent->Children.begin(), item->Parent->Children.end(), item),
                      item->Parent->Children.end());
        } else {
            EXPECT_EQ(item->Parent, nullptr);
            EXPECT_EQ(item->ColumnName, item->DisplayName);
        }
        EXPECT_EQ(sink.Rows[0].value(i), e.row1);
        EXPECT_EQ(sink.Rows[1].value(i), e.row2);
    }
    // Typed exports (the workbooks) take each attribute's own value.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0][2].toString(), QStringLiteral("Ann & Co"));
    EXPECT_TRUE(values[0][6].isInteger());
    EXPECT_EQ(values[0][6].toInt(), 12345);
    EXPECT_DOUBLE_EQ(values[0][7].toDouble(), EncodeDate(1990, 2, 3) + EncodeTime(4, 5, 6, 0));
    EXPECT_DOUBLE_EQ(values[0][8].toDouble(), 1.5);
    EXPECT_EQ(values[0][9].toString(), QStringLiteral("a note"));
    EXPECT_TRUE(values[0][10].isClear());
    EXPECT_EQ(values[0][11].toString(), eveRef);
    EXPECT_TRUE(values[1][4].isClear());
    EXPECT_EQ(columns->GetItem(1)->Children.size(), 6u);
    EXPECT_EQ(columns->GetItem(3)->Children.size(), 3u);
    EXPECT_TRUE(columns->GetItem(13)->Children.empty());
    form->SetRowSink(nullptr);
}

TEST_F(ReportObjectColumns, TheResultDocumentShowsObjectsAsMarkersAndReferencesInHex)
{
    form->SQLEdit->setText(QString::fromLatin1(Query));
    form->ExecuteBtnClick();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    const QByteArray html = readAll(form->TempHTMLFileName);
    // The document has one cell per select-list column.
    const QByteArray row1 = "  <TD align=\"right\">1</TD>\r\n"
                            "  <TD align=\"left\">&lt;Object&gt;</TD>\r\n"
                            "  <TD align=\"left\">" + eveRef.toLatin1() + "</TD>\r\n"
                            "  <TD align=\"left\">&lt;Object&gt;</TD>\r\n"
                            "  <TD align=\"left\">&lt;Object&gt;</TD>\r\n";
    EXPECT_TRUE(html.contains(row1)) << html.constData();
    const QByteArray row2 = "  <TD align=\"right\">2</TD>\r\n"
                            "  <TD align=\"left\">&lt;Object&gt;</TD>\r\n"
                            "  <TD align=\"left\">&nbsp;</TD>\r\n";
    EXPECT_TRUE(html.contains(row2)) << html.constData();
}

TEST_F(ReportObjectColumns, ACSVExportHasTheAttributesInPlaceOfTheirObject)
{
    const QString file = out.file(QStringLiteral("club.csv"));
    form->SQLEdit->setText(QString::fromLatin1(Query));
    form->ExportToFile(QStringLiteral("CSV File"), file);
    EXPECT_FALSE(form->LastExportFailed);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    const QByteArray born = FastDateText(EncodeDate(1990, 2, 3) + EncodeTime(4, 5, 6, 0)).toUtf8();
    // An embedded object keeps its own item, as its marker. The attributes' text is
    // UTF-8, so the file is too, although no select-list column is text.
    const QByteArray expected =
        "\xEF\xBB\xBF\"ID\",\"MEMBER.NAME\",\"MEMBER.ADDR\",\"MEMBER.ADDR.STREET\",\"MEMBER.ADDR.CITY\","
        "\"MEMBER.ADDR.ZIP\",\"MEMBER.BORN\",\"MEMBER.RATIO\",\"MEMBER.NOTE\",\"MEMBER.BOSS\",\"OWNER\",\"CV\",\"TAGS\"\r\n"
        "\"1\",\"Ann & Co\",\"<SCOTT.ADDRESS_T>\",\"Main St\",\"Bergen\",\"12345\",\"" + born + "\",\"1.50\",\"a note\",\"\",\""
        + eveRef.toLatin1() + "\",\"<SYS.XMLTYPE>\",\"<Collection>\"\r\n"
        "\"2\",\"\xC5\xBB\xC3\xB3\xC5\x82w\",\"<SCOTT.ADDRESS_T>\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"<SYS.XMLTYPE>\",\"<Collection>\"\r\n";
    EXPECT_EQ(readAll(file), expected);
}

TEST_F(ReportObjectColumns, ATypeThatCannotBeDescribedIsReportedAndTheOtherColumnsStillAre)
{
    TOracleQuery q;
    q.SetSession(form->Session);
    q.SetWideSQL(QStringLiteral("select id, member, tags from club"));
    q.Execute();
    TGridColumns columns;
    QStringList errors;
    {
        // The type lookup of the first object column fails.
        qztest::ScopedEnv fault("QZDB_FAULT", "ORA=4043,CALL=OCIDescribeAny,NTH=1");
        columns.Describe(q, [&](const QString& text) { errors << text; });
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("ORA-04043"))) << errors[0].toStdString();
    ASSERT_EQ(columns.Count(), 3);
    EXPECT_EQ(columns.GetItem(1)->DisplayName, QStringLiteral("MEMBER"));
    EXPECT_TRUE(columns.GetItem(1)->Children.empty());
    EXPECT_EQ(columns.GetItem(2)->DisplayName, QStringLiteral("TAGS"));
    EXPECT_TRUE(columns.GetItem(2)->IsCollection);
}
