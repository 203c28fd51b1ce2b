// Object, REF, XMLType and collection columns of a query against the embedded client:
// their describe, every attribute of a fetched object read with its type, REFs and
// their hexadecimal text, XML text, and objects across fetch batches.
#include "OracleObjects.h"
#include "EmbeddedDb.h"

#include "FormatSettings.h"
#include "OracleDateText.h"
#include "OracleErrors.h"
#include "OracleLOB.h"
#include "OracleQuery.h"

#include <cmath>
#include <functional>

namespace {

// Fixture whose tests share one set of rows and one reusable query, q, on the session s of the
// base class. Tests depend on the IDs and on where the nulls lie: club row 1 is filled except for
// boss, row 2 has a null nested object, row 3 is null in its object, REF, XML and collection
// columns, row 4 has a null inside a nested object, and row 5 holds a long number. Changing a row
// here changes what several tests expect.
class ObjectColumns : public qztest::LoggedOnDb {
protected:
    void SetUp() override
    {
        LoggedOnDb::SetUp();
        // A fatal assertion inside the base SetUp leaves just that function, so without this check
        // the statements below would run on a session that may not be there.
        if (HasFatalFailure())
            return;
        // Order matters: address_t comes before person_t, which embeds it, and the people come
        // before club, because rows 1 and 4 take ref(p) from a select on people. Those two inserts
        // add one row per matching person, so a second 'Eve' or 'Max' would double them.
        run(*s, {"create type address_t as object (street varchar2(30), city varchar2(20), zip number(5))",
                 "create type person_t as object (name varchar2(30), addr address_t, born date, salary number, "
                 "ratio number(5,2), big number(10), seen timestamp(3), note clob, code raw(4), boss ref person_t)",
                 "create type tags_t as varray(5) of varchar2(10)",
                 "create table people of person_t",
                 "insert into people values ('Eve', address_t('Elm', 'Oslo', 5), null, null, null, null, null, "
                 "null, null, null)",
                 "insert into people values ('Max', null, null, null, null, null, null, null, null, null)",
                 "create table club (id number(4), member person_t, owner ref person_t, cv sys.xmltype, "
                 "tags tags_t)",
                 "insert into club select 1, person_t('Ann', address_t('Main St', 'Bergen', 12345), "
                 "to_date('1990-02-03 04:05:06', 'yyyy-mm-dd hh24:mi:ss'), 1234.5, 12.34, 9876543210, "
                 "timestamp '2020-01-02 03:04:05.678', 'a note', '0a0B', null), ref(p), xmltype('<a>1</a>'), "
                 "tags_t('x', 'y') from people p where p.name = 'Eve'",
                 // A nested object and most attributes null.
                 "insert into club values (2, person_t('Bob', null, null, null, null, null, null, null, null, null), "
                 "null, null, null)",
                 "insert into club values (3, null, null, null, null)",
                 // A null attribute inside a nested object that has a value.
                 "insert into club select 4, person_t('Cy', address_t(null, 'Rome', 7), null, null, null, null, "
                 "null, null, null, ref(p)), ref(p), null, tags_t() from people p where p.name = 'Max'",
                 // More digits than a double holds.
                 "insert into club values (5, person_t('Di', null, null, 12345678901234567890.125, null, null, "
                 "null, null, null, null), null, null, null)",
                 "commit"});
        q = std::make_unique<TOracleQuery>();
        q->SetSession(s.get());
    }

    // Replaces the text of q and runs it again. Execute leaves q on the first row, so callers read
    // columns straight away without a call to Next.
    void open(const char* sql)
    {
        q->SetWideSQL(QString::fromUtf8(sql));
        q->Execute();
    }

    // Moves to the row with that ID of "select id, ... order by id".
    void rowWithId(int id)
    {
        // The search starts at the current row and goes forward, so IDs have to be asked for in
        // ascending order; asking for row 3 while on row 4 runs to the end and fails. Column 0
        // must be the ID. The assertion ends this helper, not the calling test.
        while (!q->Eof() && q->FieldAsInteger(0) != id)
            q->Next();
        ASSERT_FALSE(q->Eof()) << "no row " << id;
    }

    std::unique_ptr<TOracleQuery> q;
};

using qztest::raised;

// A TDateTime counts days, with the time of day as the fraction: 04:05:06 is 14706 seconds, which
// adds 14706 / 86400, about 0.1702, to the whole day number. That lets the tests compare dates as
// doubles.
TDateTime dateOf(int y, int m, int d, int h, int mi, int sec, int ms = 0)
{
    return EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d))
           + EncodeTime(uint16_t(h), uint16_t(mi), uint16_t(sec), uint16_t(ms));
}

} // namespace

TEST_F(ObjectColumns, NamedTypeColumnsAreDescribedWithTheirTypes)
{
    open("select id, member, owner, cv, tags from club order by id");
    ASSERT_EQ(q->FieldCount(), 5);
    struct Expected {
        // Object, XMLType and collection columns share type 108, so it takes the type name to tell
        // them apart. The number column has an empty name.
        int type;
        const char* typeName;
    } expected[] = {{3, ""}, {108, "SCOTT.PERSON_T"}, {110, "SCOTT.PERSON_T"}, {108, "SYS.XMLTYPE"},
                    {108, "SCOTT.TAGS_T"}};
    for (int i = 0; i < q->FieldCount(); ++i) {
        EXPECT_EQ(q->FieldType(i), expected[i].type) << i;
        EXPECT_EQ(q->FieldTypeName(i), QLatin1String(expected[i].typeName)) << i;
        EXPECT_EQ(q->FieldSize(i), 0) << i;
    }
    // Each column has one value object of the class its type asks for.
    EXPECT_EQ(dynamic_cast<TXMLType*>(q->FieldAsObject(1)), nullptr);
    EXPECT_NE(q->FieldAsXMLType(3), nullptr);
    EXPECT_EQ(q->FieldAsObject(4)->TypeName, QStringLiteral("SCOTT.TAGS_T"));
    EXPECT_TRUE(q->FieldAsObject(4)->IsCollection());
    // A collection type has no named attributes, yet its object reports exactly one, with an empty
    // name. Code that walks attributes by name has to allow for that.
    ASSERT_EQ(q->FieldAsObject(4)->AttrCount(), 1);
    EXPECT_TRUE(q->FieldAsObject(4)->GetAttr(0)->Name.isEmpty());

    // The messages give the column name in upper case, as the server describes it, although the
    // query wrote it in lower case. The last call gets past a check of type 108, which MEMBER
    // shares with XMLType columns, and is refused because of the class of its value object.
    EXPECT_EQ(raised([&] { q->FieldAsObject(0); }), QStringLiteral("Field ID is not an Object"));
    EXPECT_EQ(raised([&] { q->FieldAsReference(1); }), QStringLiteral("Field MEMBER is not a Reference"));
    EXPECT_EQ(raised([&] { q->FieldAsXMLType(1); }), QStringLiteral("Invalid class typecast"));
}

TEST_F(ObjectColumns, EveryAttributeOfAFetchedObjectIsReadWithItsType)
{
    // GetAsString writes numbers with the decimal separator of the format settings. Pinning it to
    // a point keeps texts such as 1234.5 the same under every locale.
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = QLatin1Char('.');
    ScopedFormatSettings pinned(fs);
    open("select id, member from club order by id");
    rowWithId(1);
    ASSERT_FALSE(q->FieldIsNull(1));
    TOracleObject* o = q->FieldAsObject(1);
    EXPECT_FALSE(o->IsNull());
    EXPECT_EQ(o->TypeName, QStringLiteral("SCOTT.PERSON_T"));

    const TDateTime born = dateOf(1990, 2, 3, 4, 5, 6);
    const TDateTime seen = dateOf(2020, 1, 2, 3, 4, 5, 678);
    // Selects how a value is compared in the loop below. Clear stands for attributes whose
    // GetValue returns a cleared Variant, here the embedded object and the REF.
    enum Kind { Text, Integer, Float, Date, Clear };
    struct Expected {
        const char* name;
        Kind kind;
        // An empty text turns the GetAsString check off for that attribute, as for SEEN, which has
        // a value but raises when asked for a text.
        QString text; // also GetAsString's, where the type has one
        double number;
    } expected[] = {
        {"NAME", Text, QStringLiteral("Ann"), 0},
        {"ADDR", Clear, QString(), 0}, // an embedded object has no value of its own
        {"ADDR.STREET", Text, QStringLiteral("Main St"), 0},
        {"ADDR.CITY", Text, QStringLiteral("Bergen"), 0},
        {"ADDR.ZIP", Integer, QStringLiteral("12345"), 12345},
        {"BORN", Date, FastDateText(born), born},
        {"SALARY", Float, QStringLiteral("1234.5"), 1234.5},
        {"RATIO", Float, QStringLiteral("12.34"), 12.34},
        {"BIG", Float, QStringLiteral("9876543210"), 9876543210.0},
        {"SEEN", Date, QString(), seen},
        {"NOTE", Text, QStringLiteral("a note"), 0},
        {"CODE", Text, QStringLiteral("0A0B"), 0}, // raw values as upper-case hexadecimal
        {"BOSS", Clear, QString(), 0}, // REFs are read through RefAttr
    };
    // The attribute list is flat: the 10 attributes of person_t plus the 3 of address_t, placed
    // right after ADDR, make 13. This has to be a fatal check, because the loop uses the same
    // index for the expected table.
    ASSERT_EQ(o->AttrCount(), int(std::size(expected)));
    for (int i = 0; i < o->AttrCount(); ++i) {
        const TObjectAttribute* a = o->GetAttr(i);
        const Expected& e = expected[i];
        ASSERT_EQ(a->Name, QLatin1String(e.name));
        const Variant v = a->GetValue();
        switch (e.kind) {
        case Text: EXPECT_EQ(v.toString(), e.text) << e.name; break;
        // ZIP, a number(5), comes back as an integer. BIG has no decimals either, but a number(10)
        // can pass 2147483647, and 9876543210 does, so it is expected as a floating value.
        case Integer:
            EXPECT_TRUE(v.isInteger()) << e.name;
            EXPECT_EQ(v.toInt(), int(e.number)) << e.name;
            break;
        case Float:
            EXPECT_FALSE(v.isInteger()) << e.name;
            EXPECT_DOUBLE_EQ(v.toDouble(), e.number) << e.name;
            break;
        // The tolerance of 1e-9 days is about 0.09 milliseconds, so a lost or rounded millisecond
        // in SEEN's 05.678 seconds still fails.
        case Date: EXPECT_NEAR(v.toDouble(), e.number, 1e-9) << e.name; break;
        case Clear: EXPECT_TRUE(v.isClear()) << e.name; break;
        }
        // Type 112 leaves out NOTE, the CLOB: GetValue gives its text, but GetAsString raises for
        // it, as the loop further down expects.
        if (e.kind != Clear && !e.text.isEmpty() && a->DataType != 112) {
            EXPECT_EQ(a->GetAsString(), e.text) << e.name;
        }
    }
    // Only numbers, dates, texts and raw values have a text of their own.
    for (const char* name : {"ADDR", "NOTE", "SEEN"})
        EXPECT_EQ(raised([&] { o->FindAttr(QLatin1String(name), true)->GetAsString(); }),
                  QStringLiteral("Cannot convert attribute ") + QLatin1String(name) + QStringLiteral(" to a String"));

    // With a float precision below NUMBER's 38 digits an unconstrained NUMBER keeps its
    // exact digits as text.
    s->Preferences().SetFloatPrecision(15);
    // The object was fetched before the precision changed, and no query runs in between: the
    // preference takes effect when the value is read. The lookup also finds SALARY by its
    // lower-case name.
    const Variant exact = o->FindAttr(QStringLiteral("salary"), true)->GetValue();
    EXPECT_TRUE(exact.isText());
    EXPECT_EQ(exact.toString(), QStringLiteral("1234.5"));
}

TEST_F(ObjectColumns, ANumberAttributeWithMoreDigitsThanADoubleIsExactText)
{
    const QString digits = QStringLiteral("12345678901234567890.125");
    // Reads the digits as the server converts them first. If this passes and the object's value
    // differs, the loss lies in reading the attribute and not in the stored row.
    open("select to_char(c.member.salary) from club c where c.id = 5");
    EXPECT_EQ(q->FieldAsString(0), digits);
    // The value has 23 significant digits and a double keeps about 15 to 17, so it can survive
    // only as text. The precision of 15 asks for that.
    s->Preferences().SetFloatPrecision(15);
    open("select id, member from club order by id");
    rowWithId(5);
    const TObjectAttribute* big = q->FieldAsObject(1)->FindAttr(QStringLiteral("salary"), true);
    EXPECT_EQ(big->GetValue().toString(), digits);
    EXPECT_EQ(big->GetAsString(), digits);
}

TEST_F(ObjectColumns, NullObjectsAndNullAttributesReadAsNull)
{
    // With nvNull a missing value is a null Variant, which the isNull checks below need; the end
    // of the test switches to nvUnAssigned, where the same value is empty instead.
    s->NullValue = nvNull;
    open("select id, member from club order by id");
    // Row, attribute, whether it is null, its text.
    struct Case {
        int id;
        const char* attribute;
        bool null;
        const char* text;
    } cases[] = {
        {2, "NAME", false, "Bob"},   {2, "ADDR", true, ""},        {2, "ADDR.CITY", true, ""},
        {2, "SALARY", true, ""},     {2, "BORN", true, ""},        {2, "NOTE", true, ""},
        {3, "NAME", true, ""},       {3, "ADDR.ZIP", true, ""},    {4, "ADDR", false, ""},
        {4, "ADDR.STREET", true, ""}, {4, "ADDR.CITY", false, "Rome"}, {4, "ADDR.ZIP", false, "7"},
    };
    // The cases must stay sorted by ID, because rowWithId cannot go back to an earlier row.
    int current = 0;
    for (const Case& c : cases) {
        if (c.id != current) {
            rowWithId(c.id);
            current = c.id;
        }
        TOracleObject* o = q->FieldAsObject(1);
        EXPECT_EQ(q->FieldIsNull(1), c.id == 3) << c.id;
        EXPECT_EQ(o->IsNull(), c.id == 3) << c.id;
        const TObjectAttribute* a = o->FindAttr(QLatin1String(c.attribute), true);
        EXPECT_EQ(a->IsNull(), c.null) << c.id << " " << c.attribute;
        // An embedded object's own value is always the null value.
        EXPECT_EQ(a->GetValue().isNull(), c.null || a->DataType == 108) << c.id << " " << c.attribute;
        // Embedded objects are left out since GetAsString raises for them. A null attribute gives
        // an empty text instead of raising, even NOTE, whose type has no text conversion when it
        // holds a value.
        if (a->DataType != 108) {
            EXPECT_EQ(a->GetAsString(), QLatin1String(c.text)) << c.id << " " << c.attribute;
        }
    }
    // A null object column reads as the session's null value.
    open("select id, member from club order by id");
    // The cases left q on row 4, so the query had to be run again to reach row 3.
    rowWithId(3);
    EXPECT_TRUE(q->Field(1).isNull());
    s->NullValue = nvUnAssigned;
    // The same fetched row now reads differently: the session's null value is looked up at each
    // read, not at the fetch.
    EXPECT_TRUE(q->Field(1).isEmpty());
}

TEST_F(ObjectColumns, ReferencesGiveTheirHexTextAndFindTheirRowAgain)
{
    open("select id, owner, member from club order by id");
    rowWithId(1);
    TOracleReference* owner = q->FieldAsReference(1);
    EXPECT_FALSE(q->FieldIsNull(1));
    EXPECT_FALSE(owner->IsNull());
    const QString eve = owner->AsHexString();
    EXPECT_FALSE(eve.isEmpty());
    EXPECT_EQ(eve, eve.toUpper());
    EXPECT_EQ(q->Field(1).toString(), eve);
    EXPECT_EQ(q->FieldAsString(1), eve);
    // A REF attribute of a null value has no text.
    EXPECT_TRUE(q->FieldAsObject(2)->RefAttr(QStringLiteral("boss"))->IsNull());

    q->Next();
    EXPECT_TRUE(q->FieldIsNull(1));
    EXPECT_TRUE(q->FieldAsReference(1)->IsNull());
    EXPECT_EQ(q->FieldAsString(1), QString());

    rowWithId(4);
    const QString max = q->FieldAsReference(1)->AsHexString();
    EXPECT_NE(max, eve);
    // The REF attribute of the object points at the same row as the REF column.
    EXPECT_EQ(q->FieldAsObject(2)->RefAttr(QStringLiteral("BOSS"))->AsHexString(), max);

    // The text read back names the same row: bound as a REF it finds that person.
    TOracleQuery find;
    find.SetSession(s.get());
    find.SetWideSQL(QStringLiteral("select p.name from people p where ref(p) = :r"));
    find.DeclareVariable(QStringLiteral("r"), SQLT_REF);
    // The variable is given the column's own reference object, so q stays on row 4 until find has
    // run.
    find.SetComplexVariable(QStringLiteral("r"), q->FieldAsReference(1));
    find.Execute();
    ASSERT_FALSE(find.Eof());
    EXPECT_EQ(find.FieldAsString(0), QStringLiteral("Max"));
}

TEST_F(ObjectColumns, AnXMLTypeColumnGivesItsText)
{
    open("select id, cv from club order by id");
    // A null value needs no round trip to the server.
    q->Next();
    ASSERT_EQ(q->FieldAsInteger(0), 2);
    EXPECT_TRUE(q->FieldIsNull(1));
    {
        // Any statement run now would fail.
        qztest::ScopedEnv fault("QZDB_FAULT", "ORA=1013,CALL=OCIStmtExecute");
        EXPECT_EQ(q->FieldAsXMLType(1)->XMLText(), QString());
        EXPECT_EQ(q->FieldAsString(1), QString());
    }

    // Runs after the fault's scope has ended, as reading a value that is not null may need the
    // server. It also brings q back to row 1, the one row with XML so far.
    open("select id, cv from club order by id");
    const QString text = q->FieldAsXMLType(1)->XMLText();
    EXPECT_EQ(text, QStringLiteral("<a>1</a>"));
    EXPECT_EQ(q->Field(1).toString(), text);
    EXPECT_EQ(q->FieldAsWideString(1), text);

    // Every character arrives, and each row reads its own value through the one CLOB.
    run(*s, {"update club set cv = xmltype('<a>Żółw</a>') where id = 4"});
    // The filter leaves rows 1 and 4, so one Next goes from an 8-character value to one of 11
    // characters that takes 14 bytes in UTF-8. Mixing up bytes and characters, or keeping the
    // first row's length, would show in the second text.
    open("select id, cv from club where cv is not null order by id");
    EXPECT_EQ(q->FieldAsString(1), QStringLiteral("<a>1</a>"));
    q->Next();
    EXPECT_EQ(q->FieldAsString(1), QStringLiteral("<a>Żółw</a>"));
}

TEST_F(ObjectColumns, ObjectsFollowTheRowsAcrossFetchBatches)
{
    // Two rows per fetch split the five rows into 1-2, 3-4 and 5. Row 3, null in both columns,
    // opens the second batch, so values left over from row 1 would appear as "Ann" and "ref".
    q->SetReadBuffer(2);
    open("select id, member, owner from club order by id");
    QStringList names, owners;
    for (; !q->Eof(); q->Next()) {
        TOracleObject* o = q->FieldAsObject(1);
        // The null check has to come first: the name of a null object reads as an empty text,
        // which would not tell the two cases apart.
        names << (o->IsNull() ? QStringLiteral("-") : o->FindAttr(QStringLiteral("name"), true)->GetAsString());
        owners << (q->FieldIsNull(2) ? QStringLiteral("-") : QStringLiteral("ref"));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("-"),
                                  QStringLiteral("Cy"), QStringLiteral("Di")}));
    EXPECT_EQ(owners, (QStringList{QStringLiteral("ref"), QStringLiteral("-"), QStringLiteral("-"),
                                   QStringLiteral("ref"), QStringLiteral("-")}));
    q->Close();
    // The expected count is zero, so the test must not hold an object of its own at this point,
    // and closing the query has to be enough to release those of its columns.
    EXPECT_EQ(OracleObjectList.lock()->size(), 0u);
}

TEST_F(ObjectColumns, ObjectVariablesBindTheObjectTheyAreGiven)
{
    TOracleQuery insert;
    insert.SetSession(s.get());
    insert.SetWideSQL(QStringLiteral("insert into club (id, member, owner) values (9, :m, :r)"));
    insert.DeclareVariable(QStringLiteral("m"), SQLT_NTY);
    insert.DeclareVariable(QStringLiteral("r"), SQLT_REF);
    // Wrong classes and missing objects are refused before anything is sent.
    TLOBLocator lob(s.get(), 112);
    EXPECT_EQ(raised([&] { insert.SetComplexVariable(QStringLiteral("m"), &lob); }),
              QStringLiteral("Assign TOracleObject instance to variable m"));
    EXPECT_EQ(raised([&] { insert.SetComplexVariable(QStringLiteral("r"), &lob); }),
              QStringLiteral("Assign TOracleReference instance to variable r"));
    // The refused assignments left both variables without an object, and the error names the first
    // of them, in upper case.
    EXPECT_EQ(raised([&] { insert.Execute(); }), QStringLiteral("Object variable :M cannot be nil"));

    // A fetched object and REF go back into another row as they are.
    open("select member, owner from club where id = 1");
    // The variables refer to q's own column objects, so q must stay on this row until the insert
    // has run. It is reused for another query only afterwards.
    insert.SetComplexVariable(QStringLiteral("m"), q->FieldAsObject(0));
    insert.SetComplexVariable(QStringLiteral("r"), q->FieldAsReference(1));
    insert.Execute();
    // Oracle needs the table alias to reach into object attributes, and c.owner.name follows the
    // REF to its row in people. The new row is visible without a commit because the same session
    // reads it.
    open("select c.member.name, c.member.addr.zip, c.owner.name from club c where id = 9");
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldAsString(0), QStringLiteral("Ann"));
    EXPECT_EQ(q->FieldAsInteger(1), 12345);
    EXPECT_EQ(q->FieldAsString(2), QStringLiteral("Eve"));
}

TEST_F(ObjectColumns, TimestampAttributesAreTextWhenTheSessionAsksForIt)
{
    // Set before the query runs, because it changes the DataType of the attribute and not just the
    // form of its value.
    s->Preferences().SetTimestampAsString(true);
    open("select id, member from club order by id");
    const TObjectAttribute* seen = q->FieldAsObject(1)->FindAttr(QStringLiteral("seen"), true);
    EXPECT_EQ(seen->DataType, SQLT_STR);
    EXPECT_TRUE(seen->AsText);
    EXPECT_EQ(seen->Scale, 3);
    const QString text = seen->GetAsString();
    // Only the seconds and the three decimals of timestamp(3) are checked; how the rest of the
    // text is laid out is left open.
    EXPECT_TRUE(text.contains(QStringLiteral("05.678"))) << text.toStdString();
    EXPECT_EQ(seen->GetValue().toString(), text);
}

TEST_F(ObjectColumns, ABLOBAttributeGivesItsBytes)
{
    // Oracle converts the literal '0A0B' from hexadecimal, so the BLOB holds two bytes, not four
    // characters.
    run(*s, {"create type doc_t as object (pic blob, n number)", "create table docs (id number, d doc_t)",
             "insert into docs values (1, doc_t('0A0B', 1))", "insert into docs values (2, doc_t(null, 2))"});
    s->NullValue = nvNull;
    open("select id, d from docs order by id");
    const Variant bytes = q->FieldAsObject(1)->FindAttr(QStringLiteral("pic"), true)->GetValue();
    EXPECT_TRUE(bytes.isByteArray());
    EXPECT_EQ(bytes.toBytes(), QByteArray("\x0A\x0B"));
    q->Next();
    EXPECT_TRUE(q->FieldAsObject(1)->FindAttr(QStringLiteral("pic"), true)->GetValue().isNull());
}

TEST_F(ObjectColumns, AnEmbeddedObjectOfANotFinalTypeIsReachedThroughItsPointer)
{
    // A type that is not final can have subtypes with more attributes, so an embedded value has no
    // fixed size and is held through a pointer.
    run(*s, {"create type base_t as object (a number(5)) not final",
             "create type holder_t as object (b base_t, c varchar2(5))", "create table holders (id number, h holder_t)",
             "insert into holders values (1, holder_t(base_t(7), 'x'))",
             "insert into holders values (2, holder_t(null, 'y'))"});
    open("select id, h from holders order by id");
    TOracleObject* o = q->FieldAsObject(1);
    const TObjectAttribute* b = o->FindAttr(QStringLiteral("b"), true);
    EXPECT_TRUE(b->ByPointer);
    EXPECT_FALSE(b->IsNull());
    EXPECT_EQ(o->FindAttr(QStringLiteral("b.a"), true)->GetAsString(), QStringLiteral("7"));
    EXPECT_EQ(o->FindAttr(QStringLiteral("c"), true)->GetAsString(), QStringLiteral("x"));
    q->Next();
    // Both o and b were obtained on the first row and now show the second: the value object of a
    // column follows the query's current row. Callers who need the old values must copy them
    // before Next.
    EXPECT_TRUE(b->IsNull());
    // The nested attribute of a null b has to read as null without its pointer being followed.
    EXPECT_TRUE(o->FindAttr(QStringLiteral("b.a"), true)->IsNull());
    EXPECT_EQ(o->FindAttr(QStringLiteral("c"), true)->GetAsString(), QStringLiteral("y"));
}
