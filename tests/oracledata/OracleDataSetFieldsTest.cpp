// What the Oracle data set makes of a select list: the field types of every
// column type, the record layout, rowids, wide strings, the dictionary's
// field options and defaults, and BLOB values with their compression.
#include "DataSetTestDb.h"
#include "Judges.h"

#include "OracleCompress.h"

#include "Fields.h"
#include "FormatSettings.h"

#include <QProcess>

#include <limits>

using namespace plat;
using datasettest::DataSetDb;
using qztest::raised;
using datasettest::preparedStatements;

namespace {

// Fixture of the tests that need a database. The base class supplies the data set ds_, its
// session_, a directory dir_ for files, and the helpers run, rows and open that the tests below
// start from.
class FieldsTest : public DataSetDb {
protected:
    // Every record is written through this handler: the data set keeps it.
    void acceptChanges()
    {
        // The handler only reports success and issues no statement of its own, so a posted value
        // is seen in the data set and never has to reach the table. A test that needs the value on
        // the server inserts it with a query instead.
        ds_->OnApplyRecord = [](TOracleDataSet*, QChar, bool& applied, QString&) { applied = true; };
    }
};

} // namespace

// ---------------------------------------------------------------- type mapping

TEST(OracleFieldTypes, FollowTheColumnsTypeAndTheSessionPreferences)
{
    // The session is never logged on; the mapping needs just its preferences, so this test runs
    // without a database.
    TOracleSession session;
    TOracleFieldInfoList list(nullptr);
    struct Case {
        int oracleType;
        int precision;
        int size;
        bool wide;
        bool utf16;
        // Highest precision of an integer column that still becomes a small integer: with 0, read
        // as 4, precision 4 gives ftSmallint and 5 gives ftInteger; with 3, precision 3 is still
        // small.
        int smallIntPrecision;
        // Limit for 8-bit text. With 100, a column of 300 becomes a memo, while a wide column of
        // 300 stays a string field. 0 sets no limit, as the column of 30 shows.
        int maxStringSize;
        TFieldType type;
        // Compared for ftString and ftWideString alone; the 0 in the other rows is a filler, not
        // an expected size.
        int fieldSize;
    };
    // For text the size counts characters: ten characters of a UTF-16 column held as 8-bit text
    // need 20, but as a wide string they stay 10.
    const Case cases[] = {
        {3, 9, 0, false, false, -1, 0, ftInteger, 0},
        {3, 4, 0, false, false, 0, 0, ftSmallint, 0},   // 0 means 4
        {3, 5, 0, false, false, 0, 0, ftInteger, 0},
        {3, 3, 0, false, false, 3, 0, ftSmallint, 0},
        {4, 0, 0, false, false, -1, 0, ftFloat, 0},
        {5, 0, 30, false, false, -1, 0, ftString, 30},
        {5, 0, 0, false, false, -1, 0, ftString, 1},      // at least 1
        {5, 0, 10, false, true, -1, 0, ftString, 20},     // a UTF-16 column held as 8-bit text
        {5, 0, 10, true, true, -1, 0, ftWideString, 10},
        {5, 0, 300, false, false, -1, 100, ftMemo, 0},     // longer than MaxStringFieldSize
        {5, 0, 300, true, false, -1, 100, ftWideString, 300},
        {8, 0, 0, false, false, -1, 0, ftMemo, 0},
        {8, 0, 0, true, false, -1, 0, ftWideMemo, 0},
        {12, 0, 0, false, false, -1, 0, ftDateTime, 0},
        {187, 0, 0, false, false, -1, 0, ftDateTime, 0},
        {188, 0, 0, false, false, -1, 0, ftDateTime, 0},
        {232, 0, 0, false, false, -1, 0, ftDateTime, 0},
        {24, 0, 0, false, false, -1, 0, ftBlob, 0},
        {110, 0, 0, false, false, -1, 0, ftString, 256},
        {112, 0, 0, false, false, -1, 0, ftOraClob, 0},
        {112, 0, 0, true, false, -1, 0, ftWideMemo, 0},
        {113, 0, 0, false, false, -1, 0, ftOraBlob, 0},
        {114, 0, 0, false, false, -1, 0, ftOraBlob, 0},
        {116, 0, 0, false, false, -1, 0, ftUnknown, 0},
        {108, 0, 0, false, false, -1, 0, ftUnknown, 0},
    };
    for (const Case& c : cases) {
        TOracleFieldInfo info(&list);
        info.OracleType = c.oracleType;
        info.Precision = c.precision;
        info.Size = c.size;
        info.Wide = c.wide;
        info.IsUTF16 = c.utf16;
        // Both preferences are set in each round, because the session outlives the case and would
        // carry the previous row's values into the next one.
        session.Preferences().SetSmallIntPrecision(c.smallIntPrecision);
        session.Preferences().SetMaxStringFieldSize(c.maxStringSize);
        // Starts at a value no row expects, so a string type whose size was never written fails
        // the comparison below.
        int32_t size = -1;
        EXPECT_EQ(OracleFieldType(info, &session.Preferences(), size), c.type) << "type " << c.oracleType;
        if (c.type == ftString || c.type == ftWideString) {
            EXPECT_EQ(size, c.fieldSize) << "type " << c.oracleType;
        }
    }
}

TEST(OracleFieldTypes, DisplayFormatsFromPrecisionAndScale)
{
    struct Case {
        int precision, scale;
        const char* display;
        const char* edit;
    };
    // Precision minus scale gives the digits before the point: 7,2 has five, hence ##,##0 with a
    // group separator, and 4,1 has three and needs none. At least one 0 stands before the point,
    // also for 3,3, and a scale above the precision, as in 5,9, still yields all nine decimals.
    // The edit format has the same digits without separators.
    const Case cases[] = {
        {7, 2, "##,##0.00", "####0.00"},
        {3, 3, "0.000", "0.000"},
        {4, 1, "##0.0", "##0.0"},
        {10, 2, "##,###,##0.00", "#######0.00"},
        {5, 9, "0.000000000", "0.000000000"},
    };
    for (const Case& c : cases) {
        QString edit;
        EXPECT_EQ(DisplayFormatOf(c.precision, c.scale, &edit), QString::fromLatin1(c.display));
        EXPECT_EQ(edit, QString::fromLatin1(c.edit));
    }
}

TEST_F(FieldsTest, EveryColumnTypeGetsItsFieldAndValue)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table types (i number(9), s number(4), f number(12,2), v varchar2(10), c char(4), "
         "nv nvarchar2(6), d date, ts timestamp, l long, cl clob, bl blob, r raw(8))"});
    // The two blanks after 'text' are stored by varchar2, and char(4) pads 'ab' to four
    // characters, so both columns show whether trailing blanks are removed on reading.
    run({"insert into types values (42, 7, 1234.5, 'text  ', 'ab', 'wide', "
         "to_date('2024-02-29 13:14:15', 'YYYY-MM-DD HH24:MI:SS'), "
         "to_timestamp('2024-02-29 13:14:15.250', 'YYYY-MM-DD HH24:MI:SS.FF'), 'long text', 'clob text', "
         "null, null)"});
    // The binary columns are filled through bind variables. The BLOB value begins with a zero byte
    // and holds FF, so code that treated it as terminated text would lose it.
    TOracleQuery q;
    q.SetSession(session_.get());
    q.SQL().Add(QStringLiteral("update types set bl = :b, r = :r"));
    q.DeclareVariable(QStringLiteral("b"), 24);
    q.DeclareVariable(QStringLiteral("r"), 24);
    q.SetVariable(QStringLiteral("b"), Variant::fromBytes(QByteArray::fromHex("00FF10")));
    q.SetVariable(QStringLiteral("r"), Variant::fromBytes(QByteArray::fromHex("0102")));
    q.Execute();
    session_->Commit();
    session_->Preferences().SetSmallIntPrecision(4);
    open(QStringLiteral("select * from types"));
    struct Expect {
        const char* name;
        TFieldType type;
    };
    // R is missing from this list and is checked on its own further down, because its value is
    // compared in another form than its column type suggests.
    const Expect expected[] = {{"I", ftInteger}, {"S", ftSmallint}, {"F", ftFloat}, {"V", ftString},
                               {"C", ftString},  {"NV", ftWideString}, {"D", ftDateTime}, {"TS", ftDateTime},
                               {"L", ftMemo},    {"CL", ftOraClob},  {"BL", ftOraBlob}};
    for (const Expect& e : expected) {
        TField* f = ds_->FindField(QString::fromLatin1(e.name));
        // Stops the test here, since the next line would go through a null pointer.
        ASSERT_NE(f, nullptr) << e.name;
        EXPECT_EQ(f->DataType(), e.type) << e.name;
    }
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("I"))->AsInteger(), 42);
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("S"))->AsInteger(), 7);
    EXPECT_DOUBLE_EQ(ds_->FieldByName(QStringLiteral("F"))->AsFloat(), 1234.5);
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("V"))->AsString(), QStringLiteral("text")) << "trailing blanks trimmed";
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("C"))->AsString(), QStringLiteral("ab"));
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("NV"))->AsString(), QStringLiteral("wide"));
    // The size is in characters, six for nvarchar2(6), not in bytes.
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("NV"))->Size(), 6);
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), ds_->FieldByName(QStringLiteral("D"))->AsDateTime()),
              QStringLiteral("2024-02-29 13:14:15"));
    // The fraction .250 of the timestamp has to survive as 250 milliseconds; a date column has
    // whole seconds only.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), ds_->FieldByName(QStringLiteral("TS"))->AsDateTime()),
              QStringLiteral("13:14:15.250"));
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("L"))->AsString(), QStringLiteral("long text"));
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("CL"))->AsString(), QStringLiteral("clob text"));
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("BL"))->AsBytes(), QByteArray::fromHex("00FF10"));
    // Asked separately from the bytes, as the null state is kept apart from the value.
    EXPECT_FALSE(ds_->FieldByName(QStringLiteral("BL"))->IsNull());
    // RAW arrives as its hexadecimal text.
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("R"))->DataType(), ftString);
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("R"))->AsString(), QStringLiteral("0102"));
    // The slot of the date holds milliseconds: (day + 693594) x 86400000 + ms.
    const TField* d = ds_->FieldByName(QStringLiteral("D"));
    // Read in the native form, the slot's own number, and not as the date and time value that
    // AsDateTime returns.
    double native = 0;
    ASSERT_TRUE(d->GetData(&native, true));
    const double day = EncodeDate(2024, 2, 29);
    // With day 45351 for 2024-02-29 the sum is 738945 days, or 63844848000000 ms; 13:14:15 is
    // 47655 s and adds 47655000 ms. The result, 63844895655000, is a whole number that a double
    // holds exactly.
    EXPECT_DOUBLE_EQ(native, (day + 693594) * 86400000.0 + (13 * 3600 + 14 * 60 + 15) * 1000.0);

    // Null values are null, BLOBs included.
    run({"delete from types", "insert into types (i) values (1)"});
    // Reads the new row into the data set that is already open, so the same slots that held values
    // before must now report null.
    ds_->Refresh();
    for (const Expect& e : expected) {
        if (QByteArray(e.name) != "I") {
            EXPECT_TRUE(ds_->FieldByName(QString::fromLatin1(e.name))->IsNull()) << e.name;
        }
    }
}

// Pins the byte layout of a record buffer: a header, then the data area with the selected columns,
// then the slots of calculated fields. Code that computes addresses from these offsets depends on
// them, so a change here must be made on both sides.
TEST_F(FieldsTest, TheRecordLayoutIsAHeaderAndOneSlotPerField)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table lay (n number(9), s varchar2(10), d date, f number(10,2), b blob)"});
    ds_->SetSQLText(QStringLiteral("select n, s, d, f, b from lay"));
    // The definitions are read and turned into field objects before the data set is opened, so
    // that a calculated field can be added beside them and be part of the layout from the start.
    ds_->FieldDefs().Update();
    for (int i = 0; i < ds_->FieldDefs().Count(); ++i)
        ds_->FieldDefs()[i]->CreateField(ds_.get());
    ds_->Fields().Add<TIntegerField>(QStringLiteral("CALC"), fkCalculated);
    ds_->Open();
    // Value areas: integer 4, string 11, date 8, float 8, BLOB 0; each with
    // its null byte in front.
    const std::pair<const char*, int> offsets[] = {{"N", 0}, {"S", 5}, {"D", 17}, {"F", 26}, {"B", 35}};
    for (const auto& [name, offset] : offsets) {
        const TField* f = ds_->FieldByName(QString::fromLatin1(name));
        EXPECT_EQ(FieldInfoOfField(ds_->FieldInfoList(), f)->DataOffset, offset) << name;
    }
    // The BLOB at 35 adds its null byte and no value bytes, which ends the area at 36.
    EXPECT_EQ(ds_->DataAreaSize(), 36);
    EXPECT_EQ(ds_->RecordSize(), 36);
    // With 8-byte pointers this is 28 + 16 + 4 = 48 bytes, with 4-byte pointers 40, so the
    // expectation is written with sizeof and not as one number.
    EXPECT_EQ(recbuf::HeaderSize, int(8 + 1 + 19 + 2 * sizeof(void*) + 4));
    // The last 5 are the calculated field's null byte and its four value bytes. They count in the
    // buffer but not in RecordSize, which covers the selected columns.
    EXPECT_EQ(ds_->RecordBufferSize(), recbuf::HeaderSize + 36 + 5) << "the calculated integer's slot";
    // Offsets count from the end of the header, so the calculated slot begins exactly where the
    // data area of 36 bytes stops.
    EXPECT_EQ(ds_->FieldOffset(ds_->FieldByName(QStringLiteral("CALC"))), 36);
    EXPECT_EQ(ds_->FieldInfoList().Items(0)->Kind, TOracleFieldInfo::kRecord);
}

TEST_F(FieldsTest, RowIdsOfAnyLengthAreKeptWithTheirRecords)
{
    // Three records are needed so that moving forward and back can show that a rowid belongs to
    // its record and not to the data set as a whole.
    rows(3);
    open(QStringLiteral("select rowid, n from t order by n"));
    EXPECT_EQ(ds_->FindField(QStringLiteral("ROWID")), nullptr) << "the rowid column has no field";
    EXPECT_EQ(ds_->FieldCount(), 1);
    const QString first = ds_->RowId();
    // The text form of an extended Oracle rowid has 18 characters, which puts the ordinary case on
    // the heap side of the limit tested below.
    EXPECT_EQ(first.size(), 18);
    ds_->Next();
    EXPECT_NE(ds_->RowId(), first);
    ds_->First();
    EXPECT_EQ(ds_->RowId(), first);
    EXPECT_TRUE(ds_->CanModify()) << "a rowid in the select list lets it write its records";

    // Inline below 18 characters, on the heap from 18: both read back.
    uint8_t* record = ds_->RecordList()->Get(0);
    // The lengths 17, 18 and 300 lie just below the limit, on it and far above it. All go into the
    // same record, so each call also has to replace the previous value, first inline by heap and
    // then heap by heap.
    for (const QString& id : {QStringLiteral("AAAAAAAAAAAAAAAAA"), QStringLiteral("AAAAAAAAAAAAAAAAAB"),
                              QString(300, QLatin1Char('x'))}) {
        ds_->SetRecordRowId(record, id);
        EXPECT_EQ(ds_->GetRecordRowId(record), id);
        EXPECT_EQ(recbuf::HeapRowId(record) != nullptr, id.size() >= 18);
    }
}

// A repeated column name gets a counter behind it, so that FieldByName can still reach each
// column.
TEST_F(FieldsTest, DuplicateColumnNamesAreMadeUnique)
{
    rows(1);
    open(QStringLiteral("select n a, name a, n a from t"));
    // The indexed reads below need all three fields, so a wrong count ends the test.
    ASSERT_EQ(ds_->FieldCount(), 3);
    EXPECT_EQ(ds_->Fields()[0]->FieldName(), QStringLiteral("A"));
    EXPECT_EQ(ds_->Fields()[1]->FieldName(), QStringLiteral("A_1"));
    EXPECT_EQ(ds_->Fields()[2]->FieldName(), QStringLiteral("A_2"));
    // The text of column NAME proves that the renamed field still reads its own column; a mix-up
    // with the first or third would give the number.
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("A_1"))->AsString(), QStringLiteral("row 1"));
}

TEST_F(FieldsTest, AnEmptyStringIsNull)
{
    // The handler is needed as the select has no rowid; it accepts the record at the Post.
    rows(1);
    acceptChanges();
    open(QStringLiteral("select n, name from t"));
    ds_->Edit();
    ds_->FieldByName(QStringLiteral("NAME"))->SetAsString(QString());
    // Null already before the Post, as Oracle makes no difference between an empty string and
    // null. The check after the Post shows that the stored record agrees with the edited one.
    EXPECT_TRUE(ds_->FieldByName(QStringLiteral("NAME"))->IsNull());
    ds_->Post();
    EXPECT_TRUE(ds_->FieldByName(QStringLiteral("NAME"))->IsNull());
}

TEST_F(FieldsTest, WideTextIsCutAtWholeCharacters)
{
    run({"create table w (v varchar2(5))", "insert into w values ('abcde')"});
    session_->LogOff();
    // Set while logged off and followed by a new logon, so the conversion is in force for the
    // session that opens the select. The 8-bit varchar2 column then arrives as a wide string.
    session_->Preferences().SetConvertUTF(cuUTF8ToUTF16);
    session_->LogOn();
    acceptChanges();
    open(QStringLiteral("select v from w"));
    TField* v = ds_->FieldByName(QStringLiteral("V"));
    ASSERT_EQ(v->DataType(), ftWideString);
    EXPECT_EQ(v->AsString(), QStringLiteral("abcde"));
    // The field is wide, yet the record holds the server's UTF-8 text. That is why the limit for
    // typed text is five bytes, and not five characters or UTF-16 units.
    const TOracleFieldInfo* info = FieldInfoOfField(ds_->FieldInfoList(), v);
    EXPECT_FALSE(info->IsUTF16);
    EXPECT_EQ(info->DataSize(), 6) << "the UTF-8 text of five bytes and its terminator";
    ds_->Edit();
    struct Case {
        QString typed, kept;
    };
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one code point, two UTF-16 units, four bytes
    // The first text has 3 + 4 = 7 bytes and is cut back to 3, not to 5, which would split the
    // character. The second has 1 + 4 = 5 and fits. The third has three characters of two bytes, 6
    // in all, and keeps two of them. Counted in UTF-16 units, none of the three would exceed five.
    const Case cases[] = {
        {QStringLiteral("abc") + smile, QStringLiteral("abc")},      // never half a pair
        {QStringLiteral("a") + smile, QStringLiteral("a") + smile},  // five bytes fit
        {QString::fromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9"), QString::fromUtf8("\xC3\xA9\xC3\xA9")},
    };
    for (const Case& c : cases) {
        v->SetAsString(c.typed);
        EXPECT_EQ(v->AsString(), c.kept);
    }
    // Drops the last typed value; this test is about what the field accepts, not about storing it.
    ds_->Cancel();
}

TEST_F(FieldsTest, NationalColumnsAreWideStrings)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table nat (v nvarchar2(4))"});
    TOracleQuery q;
    q.SetSession(session_.get());
    q.SQL().Add(QStringLiteral("insert into nat values (:v)"));
    q.DeclareVariable(QStringLiteral("v"), 5);
    // The variable has to carry national characters, so its character set is given before the
    // value is assigned and the statement runs.
    q.SetVariableCharset(QStringLiteral("v"), 2, 2000);
    // Two characters of two UTF-8 bytes and one of a single byte: five bytes, but three UTF-16
    // units, so the text fits a column of four.
    q.SetVariable(QStringLiteral("v"), Variant(QString::fromUtf8("\xD0\x96\xC3\xA9z")));
    q.Execute();
    session_->Commit();
    open(QStringLiteral("select v from nat"));
    TField* v = ds_->FieldByName(QStringLiteral("V"));
    ASSERT_EQ(v->DataType(), ftWideString);
    EXPECT_EQ(v->AsString(), QString::fromUtf8("\xD0\x96\xC3\xA9z"));
    // Four units of two bytes are 8, and the terminator is one more unit of 2. The slot is sized
    // for the column, not for the three units stored.
    EXPECT_EQ(FieldInfoOfField(ds_->FieldInfoList(), v)->DataSize(), 10) << "UTF-16 of four units and its terminator";
}

// ---------------------------------------------------------------- the dictionary

TEST_F(FieldsTest, DictionaryFieldOptions)
{
    run({"create table money (id number(9) not null, amount number(7,2), ratio number(3,3), qty number(4), "
         "note varchar2(30))"});
    run({"insert into money values (1, 12345.67, 0.5, 3, 'x')"});
    // The options are set while the data set is closed, so the open finds them when it sets up the
    // fields.
    ds_->OracleDictionary().SetDisplayFormats(true);
    ds_->OracleDictionary().RangeValues = true;
    ds_->OracleDictionary().FieldKinds = true;
    open(QStringLiteral("select id, amount, ratio, qty, note, id * 2 twice from money"));
    // The cast is part of the test: formats and limits belong to the float field class, and a
    // column with a scale has to produce one.
    auto* amount = dynamic_cast<TFloatField*>(ds_->FieldByName(QStringLiteral("AMOUNT")));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->DisplayFormat, QStringLiteral("##,##0.00"));
    EXPECT_EQ(amount->EditFormat, QStringLiteral("####0.00"));
    // The format ##,##0.00 is nine characters wide and the sign takes one more.
    EXPECT_EQ(amount->DisplayWidth(), 10);
    // Seven digits with two after the point reach 99999.99, and the range is symmetric around
    // zero.
    EXPECT_DOUBLE_EQ(amount->MaxValue, 99999.99);
    EXPECT_DOUBLE_EQ(amount->MinValue, -99999.99);
    auto* ratio = dynamic_cast<TFloatField*>(ds_->FieldByName(QStringLiteral("RATIO")));
    EXPECT_EQ(ratio->DisplayFormat, QStringLiteral("0.000"));
    // Five characters for 0.000 and one for the sign.
    EXPECT_EQ(ratio->DisplayWidth(), 6);
    auto* qty = dynamic_cast<TIntegerField*>(ds_->FieldByName(QStringLiteral("QTY")));
    ASSERT_NE(qty, nullptr);
    // Four digits and a sign; an integer column gets its width from the precision.
    EXPECT_EQ(qty->DisplayWidth(), 5);
    EXPECT_EQ(qty->MaxValue, 9999);
    EXPECT_EQ(qty->MinValue, -9999);
    EXPECT_TRUE(ds_->FieldByName(QStringLiteral("ID"))->Required) << "NOT NULL with RequiredFields";
    EXPECT_FALSE(ds_->FieldByName(QStringLiteral("NOTE"))->Required);
    // A column that is not the table's becomes a read-only internal-calc field.
    TField* twice = ds_->FieldByName(QStringLiteral("TWICE"));
    // An expression such as id * 2 cannot be written back to the table, so the field is kept out
    // of updates while NOTE stays a data field.
    EXPECT_EQ(twice->FieldKind(), fkInternalCalc);
    EXPECT_TRUE(twice->ReadOnly);
    EXPECT_EQ(twice->AsInteger(), 2) << "it is still read from the row";
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("NOTE"))->FieldKind(), fkData);

    // Switching DisplayFormats off reopens the data set without them.
    ds_->OracleDictionary().SetDisplayFormats(false);
    EXPECT_TRUE(ds_->Active());
    // The field is looked up by name again, because the data set was closed and opened in between
    // and the earlier pointer should not be relied on.
    EXPECT_TRUE(dynamic_cast<TFloatField*>(ds_->FieldByName(QStringLiteral("AMOUNT")))->DisplayFormat.isEmpty());
}

// A failed lookup of the table's columns must not stop the open: the error goes to the message
// hook, and the records are read as usual.
TEST_F(FieldsTest, ATableWithoutColumnInformationIsReportedOnceAndTheDataSetGoesOn)
{
    rows(2);
    QStringList messages;
    // The hook keeps a reference to the local list, so it has to be removed again before the test
    // returns.
    SetDataSetMessageHook([&](const QString& m) { messages << m; });
    ds_->SetUpdatingTable(QStringLiteral("no_such_table"));
    // This option makes the open ask for the table's columns, which fails for the name set above.
    ds_->OracleDictionary().FieldKinds = true;
    open(QStringLiteral("select n, name from t"));
    // The second open must not report again, so the failed answer has to be remembered as well as
    // a good one.
    ds_->Close();
    ds_->Open();
    SetDataSetMessageHook(nullptr);
    ASSERT_EQ(messages.size(), 1) << "read once per session and table";
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("ORA-00942"))) << messages[0].toStdString();
    EXPECT_EQ(ds_->RecordCount(), 2);
    // With no column known, none counts as belonging to the table, so N is handled like an
    // expression. Its value is still read from the row.
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->FieldKind(), fkInternalCalc) << "no column is the table's";
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->AsInteger(), 1);
}

TEST_F(FieldsTest, DefaultsAreEvaluatedOnceUnlessDynamic)
{
    run({"create table dflt (id number(9), created date default sysdate, qty number(5) default 5, "
         "who varchar2(30) default user)"});
    // The trace lists the statements that were prepared. Counting them is how the test tells a
    // fresh evaluation from a remembered value, since both fill the fields alike.
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    acceptChanges();
    ds_->OracleDictionary().DefaultValues = true;
    open(QStringLiteral("select id, created, qty, who from dflt"));
    // Reads the trace anew at each call and counts the default blocks. They begin with CREATED
    // because ID, the column before it, has no default.
    const auto blocks = [&] {
        int n = 0;
        for (const QString& s : preparedStatements(trace))
            n += s.startsWith(QLatin1String("begin\n  :CREATED := sysdate;"));
        return n;
    };
    // The second round must find the values of the first. Cancel ends each insert, so no record
    // remains and the next one starts from the defaults again.
    for (int i = 0; i < 2; ++i) {
        ds_->Insert();
        EXPECT_EQ(ds_->FieldByName(QStringLiteral("QTY"))->AsInteger(), 5);
        EXPECT_EQ(ds_->FieldByName(QStringLiteral("WHO"))->AsString(), QStringLiteral("SCOTT"));
        EXPECT_FALSE(ds_->FieldByName(QStringLiteral("CREATED"))->IsNull());
        // A column without a default stays null and is not given a zero.
        EXPECT_TRUE(ds_->FieldByName(QStringLiteral("ID"))->IsNull());
        ds_->Cancel();
    }
    EXPECT_EQ(blocks(), 1) << "evaluated once for the session";
    // All defaults are computed in a single block, one assignment per column in column order, so a
    // new record costs one round trip at most.
    EXPECT_EQ(preparedStatements(trace).filter(QStringLiteral("begin\n  :CREATED := sysdate;\n  :QTY := 5;\n"
                                                              "  :WHO := user;\nend;"))
                  .size(),
              1);

    // From here each insert runs the block again, as a default like sysdate changes with time: two
    // more inserts bring the count from 1 to 3.
    ds_->OracleDictionary().DynamicDefaults = true;
    ds_->Insert();
    ds_->Cancel();
    ds_->Insert();
    ds_->Cancel();
    EXPECT_EQ(blocks(), 3) << "evaluated for every new record";
}

TEST_F(FieldsTest, DefaultsLeaveLobsToTheServerAndSurviveAColumnThatFails)
{
    QZ_REQUIRE_OCI8_MODE();
    // LOB defaults are the server's; a quoted column name gets a variable
    // name of its own; a default that fails when evaluated costs only its
    // own column.
    run({"create table dflt (id number(9), body clob default empty_clob(), pic blob default empty_blob(), "
         "\"My Qty\" number(5) default 7, qty number(5) default 5, bad number(5) default to_number('x'))"});
    // The trace is the evidence for the LOB columns: whether a default was left to the server can
    // be read from the blocks, not from the fields.
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    acceptChanges();
    ds_->OracleDictionary().DefaultValues = true;
    open(QStringLiteral("select id, body, pic, \"My Qty\", qty, bad from dflt"));
    // Remembered and dynamic defaults are both tried, twice each, so a failing column is met on
    // the first evaluation and again on later inserts.
    for (const bool dynamic : {false, true}) {
        ds_->OracleDictionary().DynamicDefaults = dynamic;
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(testing::Message() << "dynamic " << dynamic << ", insert " << i);
            // An empty text means that nothing was raised; the failing default of BAD must not
            // keep the user from inserting a record.
            EXPECT_EQ(raised([&] { ds_->Insert(); }), QString());
            EXPECT_EQ(ds_->FieldByName(QStringLiteral("My Qty"))->AsInteger(), 7);
            EXPECT_EQ(ds_->FieldByName(QStringLiteral("QTY"))->AsInteger(), 5);
            // The column whose default failed stays null, while QTY just before it still has its
            // 5.
            EXPECT_TRUE(ds_->FieldByName(QStringLiteral("BAD"))->IsNull());
            ds_->Cancel();
        }
    }
    const QStringList blocks = preparedStatements(trace).filter(QStringLiteral("begin\n"));
    // Without a single block the two checks for absent LOB variables below would pass without
    // having tested anything.
    ASSERT_FALSE(blocks.isEmpty());
    EXPECT_TRUE(blocks.filter(QStringLiteral(":BODY")).isEmpty() && blocks.filter(QStringLiteral(":PIC")).isEmpty());
    // The column name contains a blank and cannot serve as a variable name. The 4 in the generated
    // name matches the column's place, the fourth in the table.
    EXPECT_FALSE(blocks.filter(QStringLiteral(":norq__c4 := 7;")).isEmpty());
}

// Table information is held in one object per session and table, and constraints are loaded into
// it in two steps: LoadConstraints fetches the names and columns, Load the details of one
// constraint.
TEST_F(FieldsTest, TableInformationIsSharedPerSessionAndTable)
{
    run({"create table dept (deptno number(2) constraint pk_dept primary key, dname varchar2(14) "
         "constraint uk_dname unique, loc varchar2(13) constraint ck_loc check (loc <> 'NOWHERE'))"});
    run({"create table emp (empno number(4) primary key, deptno number(2) constraint fk_dept references dept)"});
    open(QStringLiteral("select d.deptno, d.dname, d.loc from dept d"));
    TOracleTableInfo* info = ds_->GetTableInfo();
    EXPECT_EQ(info->Name, QStringLiteral("DEPT"));
    EXPECT_EQ(info->Owner, QStringLiteral("SCOTT"));
    EXPECT_EQ(info->TableName, QStringLiteral("DEPT"));
    // The alias keeps the spelling of the select, unlike the owner and table names, which come
    // back in upper case.
    EXPECT_EQ(ds_->GetTableAlias(), QStringLiteral("d"));
    // A second data set on the same session names the table in lower case and has no select.
    // Comparing the pointers shows that the object itself is shared, not merely its contents.
    TOracleDataSet other;
    other.SetSession(session_.get());
    other.SetUpdatingTable(QStringLiteral("dept"));
    EXPECT_EQ(other.GetTableInfo(), info) << "one entry per table, whatever the case";

    info->LoadConstraints(ds_.get());
    QStringList names;
    // Each constraint becomes NAME:COLUMNS for one comparison; trimmed removes the line break that
    // the list's text ends with.
    for (const auto& c : *info->Constraints())
        names << c->ConstraintName + QLatin1Char(':') + c->Columns.Text().trimmed();
    // The list is ordered by constraint name, and the indexes 0, 1 and 2 used below depend on that
    // order.
    EXPECT_EQ(names, (QStringList{QStringLiteral("CK_LOC:LOC"), QStringLiteral("PK_DEPT:DEPTNO"),
                                  QStringLiteral("UK_DNAME:DNAME")}));
    // Kind and condition are examined after this step, which reads the details of each constraint.
    for (const auto& c : *info->Constraints())
        c->Load(ds_.get());
    EXPECT_EQ((*info->Constraints())[0]->Kind, TOracleConstraintInfo::kCheck);
    // The column is already a bind variable, so the condition can be tested against a record's
    // values; its lower case is kept from the table definition.
    EXPECT_EQ((*info->Constraints())[0]->Condition, QStringLiteral(":loc <> 'NOWHERE'"));
    EXPECT_EQ((*info->Constraints())[1]->Kind, TOracleConstraintInfo::kPrimaryKey);
    EXPECT_EQ((*info->Constraints())[2]->Kind, TOracleConstraintInfo::kUniqueKey);
    EXPECT_EQ((*info->Constraints())[1]->EditableColumn(ds_.get()), QStringLiteral("DEPTNO"));

    // A foreign key needs a second table. The data set is given the same session, so it shares the
    // table information kept there.
    TOracleDataSet emps;
    emps.SetSession(session_.get());
    emps.SetSQLText(QStringLiteral("select empno, deptno from emp"));
    emps.Open();
    TOracleTableInfo* empInfo = emps.GetTableInfo();
    empInfo->LoadConstraints(&emps);
    // The table has two constraints, but the primary key was declared without a name and got a
    // generated one, which leaves the foreign key alone at index 0.
    ASSERT_EQ(empInfo->Constraints()->size(), 1u) << "the unnamed primary key (SYS_C...) is left out";
    TOracleConstraintInfo& fk = *(*empInfo->Constraints())[0];
    fk.Load(&emps);
    EXPECT_EQ(fk.Kind, TOracleConstraintInfo::kForeignKey);
    EXPECT_EQ(fk.ReferencedOwner, QStringLiteral("SCOTT"));
    EXPECT_EQ(fk.ReferencedTable, QStringLiteral("DEPT"));
    // The definition says just references dept; the column is that table's primary key and has to
    // be looked up.
    EXPECT_EQ(fk.ReferencedColumns.Text().trimmed(), QStringLiteral("DEPTNO"));

    EXPECT_NE(info->ColumnByName(QStringLiteral("DNAME")), nullptr);
    // Searching by column name does not fold case, so callers have to pass the name as the
    // dictionary spells it.
    EXPECT_EQ(info->ColumnByName(QStringLiteral("dname")), nullptr) << "exact names";
}

// Check asks the server whether the current record would break a constraint, using the values in
// the fields while the record is still being inserted or edited. It raises an error if so and
// returns quietly otherwise.
TEST_F(FieldsTest, ConstraintChecksRunTheServersTestsBeforeAPost)
{
    run({"create table dept (deptno number(2) constraint pk_dept primary key, dname varchar2(14) "
         "constraint uk_dname unique, loc varchar2(13) constraint ck_loc check (loc <> 'NOWHERE'))"});
    // The existing row that the later checks collide with or refer to: department 10, named SALES.
    run({"insert into dept values (10, 'SALES', 'ROME')"});
    run({"create table emp (empno number(4) constraint pk_emp primary key, deptno number(2) constraint fk_dept "
         "references dept)"});
    acceptChanges();
    open(QStringLiteral("select rowid, deptno, dname, loc from dept"));
    TOracleTableInfo* info = ds_->GetTableInfo();
    info->LoadConstraints(ds_.get());
    // Finds a loaded constraint by its exact name. The pointer belongs to the table information,
    // and null comes back for an unknown name, which the calls below do not test for.
    const auto constraint = [&](TOracleTableInfo* t, const char* name) -> TOracleConstraintInfo* {
        for (const auto& c : *t->Constraints())
            if (c->ConstraintName == QLatin1String(name))
                return c.get();
        return nullptr;
    };
    // The record is never posted; each Check sees the field values as they stand, so one insert
    // serves for both bad and good values.
    ds_->Insert();
    ds_->FieldByName(QStringLiteral("DEPTNO"))->SetAsInteger(10);
    ds_->FieldByName(QStringLiteral("DNAME"))->SetAsString(QStringLiteral("OTHER"));
    ds_->FieldByName(QStringLiteral("LOC"))->SetAsString(QStringLiteral("NOWHERE"));
    // Of the three values 10 exists already, OTHER is free and NOWHERE is forbidden by the check
    // condition, so the first and the third raise. No separate Load was called: Check manages
    // after LoadConstraints alone.
    EXPECT_FALSE(raised([&] { constraint(info, "PK_DEPT")->Check(ds_.get()); }).isEmpty()) << "10 is taken";
    EXPECT_TRUE(raised([&] { constraint(info, "UK_DNAME")->Check(ds_.get()); }).isEmpty());
    EXPECT_FALSE(raised([&] { constraint(info, "CK_LOC")->Check(ds_.get()); }).isEmpty());
    // Replacing the two bad values in the same record is enough to make both checks pass, so no
    // result of the first round is kept.
    ds_->FieldByName(QStringLiteral("DEPTNO"))->SetAsInteger(20);
    ds_->FieldByName(QStringLiteral("LOC"))->SetAsString(QStringLiteral("PARIS"));
    EXPECT_TRUE(raised([&] { constraint(info, "PK_DEPT")->Check(ds_.get()); }).isEmpty());
    EXPECT_TRUE(raised([&] { constraint(info, "CK_LOC")->Check(ds_.get()); }).isEmpty());
    ds_->Cancel();
    // A record being edited does not collide with itself.
    ds_->Edit();
    // The key value 10 is in the table, but in this very record. The select includes the rowid,
    // which tells the record apart from others with the same key.
    EXPECT_TRUE(raised([&] { constraint(info, "PK_DEPT")->Check(ds_.get()); }).isEmpty());
    ds_->Cancel();

    TOracleDataSet emps;
    emps.SetSession(session_.get());
    // The accepting handler was set on ds_ alone, so the second data set takes over a copy.
    emps.OnApplyRecord = ds_->OnApplyRecord;
    emps.SetSQLText(QStringLiteral("select rowid, empno, deptno from emp"));
    emps.Open();
    TOracleTableInfo* empInfo = emps.GetTableInfo();
    empInfo->LoadConstraints(&emps);
    emps.Insert();
    emps.FieldByName(QStringLiteral("EMPNO"))->SetAsInteger(1);
    // Department 99 has no row in dept and must be refused; 10, tried next in the same record, is
    // the row inserted above.
    emps.FieldByName(QStringLiteral("DEPTNO"))->SetAsInteger(99);
    EXPECT_FALSE(raised([&] { constraint(empInfo, "FK_DEPT")->Check(&emps); }).isEmpty()) << "no department 99";
    emps.FieldByName(QStringLiteral("DEPTNO"))->SetAsInteger(10);
    EXPECT_TRUE(raised([&] { constraint(empInfo, "FK_DEPT")->Check(&emps); }).isEmpty());
    emps.Cancel();
}

// The rewriting works on text alone and needs no database. It must replace whole column names and
// leave literals, longer names and qualified names as they are.
TEST(ConstraintConditions, ColumnsBecomeBindVariablesOutsideLiterals)
{
    TStringList sal;
    sal.Add(QStringLiteral("SAL"));
    struct Case {
        const char* condition;
        const char* rewritten;
    };
    // SALARY merely begins with SAL, and E.SAL has a qualifier, so neither changes. Plain names
    // match in any case and keep their spelling, as :sal shows, while a quoted name loses its
    // quotes when it becomes a variable.
    const Case cases[] = {
        {"SAL > 0", ":SAL > 0"}, {"\"SAL\" > 0", ":SAL > 0"}, {"SALARY > 0 and E.SAL > 0", "SALARY > 0 and E.SAL > 0"},
        {"sal between 1 and 10 or SAL is null", ":sal between 1 and 10 or :SAL is null"},
        {"STATUS <> 'SAL' and SAL <> 1", "STATUS <> 'SAL' and :SAL <> 1"}, // a literal stays as written
        {"\"X'\" = 'SAL' and SAL > 0", "\"X'\" = 'SAL' and :SAL > 0"}, // a quote in a name opens no literal
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConditionWithBindVariables(QString::fromLatin1(c.condition), sal), QString::fromLatin1(c.rewritten));
    // One name is the start of the other, and the shorter comes first in the list. Replacing it
    // inside the longer one would leave :SALARY broken, so the order of the list must not matter.
    TStringList two;
    two.Add(QStringLiteral("SAL"));
    two.Add(QStringLiteral("SALARY"));
    EXPECT_EQ(ConditionWithBindVariables(QStringLiteral("SALARY > SAL"), two), QStringLiteral(":SALARY > :SAL"));
    // Names that cannot be bind variables get generated ones.
    TStringList odd;
    odd.Add(QStringLiteral("Unit Code"));
    odd.Add(QStringLiteral("DATE"));
    EXPECT_EQ(ConditionWithBindVariables(QStringLiteral("\"Unit Code\" <> 'DATE' and \"DATE\" > \"Unit Code\""), odd),
        QStringLiteral(":norq__c1 <> 'DATE' and :norq__c2 > :norq__c1"));
}

TEST_F(FieldsTest, SequenceFieldTakesTheNextValueOnlyWhenEmpty)
{
    run({"create table seqt (id number(9), name varchar2(10))", "create sequence seqt_seq"});
    acceptChanges();
    ds_->SequenceField().Field = QStringLiteral("id");
    ds_->SequenceField().Sequence = QStringLiteral("seqt_seq");
    // With this moment the value is fetched as soon as the record is created, so the field can be
    // read before any Post.
    ds_->SequenceField().ApplyMoment = amOnNewRecord;
    // The field was set in lower case and is asked for in upper case; names are compared without
    // regard to case.
    EXPECT_TRUE(ds_->SequenceField().IsSequenceField(QStringLiteral("ID")));
    EXPECT_FALSE(ds_->SequenceField().IsServerField(QStringLiteral("ID")));
    open(QStringLiteral("select id, name from seqt"));
    ds_->Insert();
    // A new sequence starts at 1, and the first insert takes that value.
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    ds_->SequenceField().Apply(); // a value is there already
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    ds_->Cancel();
    ds_->SequenceField().Sequence.clear(); // not active: nothing at any moment
    ds_->Insert();
    EXPECT_TRUE(ds_->FieldByName(QStringLiteral("ID"))->IsNull());
    ds_->Cancel();
    ds_->SequenceField().Sequence = QStringLiteral("no_such_seq");
    EXPECT_FALSE(raised([&] { ds_->Insert(); }).isEmpty()) << "an unknown sequence reaches the caller";
}

// ---------------------------------------------------------------- BLOB values

TEST_F(FieldsTest, CompressedBlobsRoundTripThroughTheDecoderOfTheFormat)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table pics (id number(9), data blob)"});
    // Short repeated pieces compress well, and the changing number keeps them from being all
    // alike. Each piece has 18 or 19 bytes, 56690 in total.
    QByteArray original;
    for (int i = 0; i < 3000; ++i)
        original += QByteArray::number(i % 97) + " <td>report</td> ";
    ds_->CompressBLOBs = true;
    acceptChanges();
    open(QStringLiteral("select id, data from pics"));
    // The blob object holds the plain bytes in Value; PrepareStore derives Stored, the form meant
    // for the server, from them.
    TOracleBlob blob(ds_->FieldByName(QStringLiteral("DATA")));
    blob.Value = original;
    blob.PrepareStore();
    // The flag says that Stored holds a form of its own, here the compressed one, so the checks on
    // its bytes below depend on it.
    ASSERT_TRUE(blob.StoredSeparate);
    EXPECT_TRUE(blob.Stored.startsWith(QByteArray(CompressedBlobSignature, 8)));
    // The bound of half the size is loose on purpose, so it does not pin the exact output; the
    // decoders check the content.
    EXPECT_LT(blob.Stored.size(), original.size() / 2);
    // The data set adds up the sizes before and after compression. After a single value they equal
    // its two sizes, with the signature counted in the second.
    EXPECT_DOUBLE_EQ(ds_->BytesBeforeCompression(), double(original.size()));
    EXPECT_DOUBLE_EQ(ds_->BytesAfterCompression(), double(blob.Stored.size()));

    // The independent decoder reads the stream behind the signature.
    ASSERT_TRUE(qztest::haveJudge("python3"));
    // The signature of 8 bytes is cut off, as the decoder expects the stream to begin with the
    // length.
    const QString stream = dir_.write(QStringLiteral("blob.lz"), blob.Stored.mid(8));
    const QString decoded = dir_.file(QStringLiteral("blob.out"));
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral(QZ_LZHUF_DECODER), stream, decoded});
    // False also when the program could not be started, so the exit code below is read from a run
    // that really ended.
    ASSERT_TRUE(p.waitForFinished(qztest::kHangLimitMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    EXPECT_EQ(dir_.read(QStringLiteral("blob.out")), original);

    // Stored and fetched again, the value comes back expanded, also with
    // CompressBLOBs off.
    TOracleQuery q;
    // The stored bytes are inserted by a query, because the handler of the data set would accept
    // the record without writing it. The query passes them on as they are.
    q.SetSession(session_.get());
    q.SQL().Add(QStringLiteral("insert into pics values (1, :b)"));
    q.DeclareVariable(QStringLiteral("b"), 24);
    q.SetVariable(QStringLiteral("b"), Variant::fromBytes(blob.Stored));
    q.Execute();
    session_->Commit();
    ds_->Close();
    // Expanding depends on the signature found in the value, while the option decides about new
    // values alone. Values compressed earlier stay readable after it is switched off.
    ds_->CompressBLOBs = false;
    ds_->Open();
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("DATA"))->AsBytes(), original);
}

TEST_F(FieldsTest, OneByteCompressesToSignatureLengthAndBits)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table pics (data blob)"});
    ds_->CompressBLOBs = true;
    open(QStringLiteral("select data from pics"));
    QByteArray value("A");
    ASSERT_TRUE(ds_->CompressBlob(ds_->FieldByName(QStringLiteral("DATA")), value));
    // The signature takes 8 bytes, the length 1 takes four with the lowest byte first, and the
    // coded bits fill two more: 14 bytes, as counted below. One byte therefore grows; compression
    // is applied even where it gains nothing.
    EXPECT_EQ(value, QByteArray(CompressedBlobSignature, 8) + QByteArray::fromHex("01000000E680"));
    EXPECT_DOUBLE_EQ(ds_->BytesBeforeCompression(), 1);
    EXPECT_DOUBLE_EQ(ds_->BytesAfterCompression(), 14);
    QByteArray empty;
    // An empty value is not compressed, and false tells the caller to store what it has.
    EXPECT_FALSE(ds_->CompressBlob(ds_->FieldByName(QStringLiteral("DATA")), empty));
    // A handler replaces the built-in compression; an empty answer keeps the value.
    ds_->OnCompressBLOB = [](TOracleDataSet*, TBlobField*, QBuffer&, QBuffer&) {};
    // With the handler in place this value shows the fallback: the handler leaves its output
    // empty, so false comes back and the bytes stay the same.
    QByteArray kept("xyz");
    EXPECT_FALSE(ds_->CompressBlob(ds_->FieldByName(QStringLiteral("DATA")), kept));
    EXPECT_EQ(kept, QByteArray("xyz"));
}

TEST_F(FieldsTest, ValuesThatOnlyLookCompressedAreKeptAsStored)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table pics (id number(9), data blob)"});
    const QByteArray signature(CompressedBlobSignature, 8);
    // The length bytes FF FF FF 7F, lowest first, read as 2147483647. A reader that reserved this
    // amount before looking at the data would ask for far too much memory.
    const QByteArray damaged = signature + QByteArray::fromHex("FFFFFF7F0102"); // claims 2 GB from six bytes
    // One byte short of the signature, so the value counts as plain and is not even tried.
    const QByteArray shortPrefix = signature.left(7);
    TOracleQuery q;
    q.SetSession(session_.get());
    q.SQL().Add(QStringLiteral("insert into pics values (:i, :b)"));
    q.DeclareVariable(QStringLiteral("i"), 3);
    q.DeclareVariable(QStringLiteral("b"), 24);
    // The third value is properly compressed, to show that a damaged one before it does not
    // disturb the values that follow.
    const QByteArray values[] = {damaged, shortPrefix, signature + CompressBytes("hello")};
    for (int i = 0; i < 3; ++i) {
        // The loop index is the id, and the select orders by it, so the records arrive in the
        // order of the array.
        q.SetVariable(QStringLiteral("i"), Variant(i));
        q.SetVariable(QStringLiteral("b"), Variant::fromBytes(values[i]));
        q.Execute();
    }
    session_->Commit();
    QStringList messages;
    SetDataSetMessageHook([&](const QString& m) { messages << m; });
    open(QStringLiteral("select id, data from pics order by id"));
    // The field stands for the current record; the same pointer gives a new value after each Next.
    TField* data = ds_->FieldByName(QStringLiteral("DATA"));
    EXPECT_EQ(data->AsBytes(), damaged);
    ds_->Next();
    EXPECT_EQ(data->AsBytes(), shortPrefix);
    ds_->Next();
    EXPECT_EQ(data->AsBytes(), QByteArray("hello"));
    SetDataSetMessageHook(nullptr);
    // The damaged value alone is reported. The short prefix is an ordinary value, and the third
    // one expands without trouble.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("DS: DATA: value kept as stored: "))) << messages[0].toStdString();
}

TEST_F(FieldsTest, BlobStreamsReadAndWriteTheCurrentRecordsValue)
{
    QZ_REQUIRE_OCI8_MODE();
    // Record 2 gets no body and comes second in the order by id, ready for the null case at the
    // end.
    run({"create table docs (id number(9), body blob)", "insert into docs (id) values (2)"});
    TOracleQuery q;
    q.SetSession(session_.get());
    q.SQL().Add(QStringLiteral("insert into docs values (1, :b)"));
    q.DeclareVariable(QStringLiteral("b"), 24);
    q.SetVariable(QStringLiteral("b"), Variant::fromBytes(QByteArray::fromHex("0102030405")));
    q.Execute();
    session_->Commit();
    acceptChanges();
    open(QStringLiteral("select id, body from docs order by id"));
    auto* body = dynamic_cast<TBlobField*>(ds_->FieldByName(QStringLiteral("BODY")));
    ASSERT_NE(body, nullptr);
    {
        // The streams live in blocks of their own, because freeing them is part of their work: a
        // written value is announced at that point.
        auto read = ds_->CreateBlobStream(body, bmRead);
        EXPECT_EQ(read->size(), 5);
        char two[2];
        EXPECT_EQ(read->read(two, 2), 2);
        EXPECT_TRUE(read->seek(5));
        EXPECT_EQ(read->read(two, 2), 0) << "nothing at the end";
        EXPECT_FALSE(read->seek(-1)) << "no position before the start";
    }
    // Reading needs no edit mode, but a stream for writing is refused as long as the record is
    // merely being browsed.
    EXPECT_EQ(raised([&] { ds_->CreateBlobStream(body, bmWrite); }),
              QStringLiteral("DS: Dataset not in edit or insert mode"));

    ds_->Edit();
    {
        auto keep = ds_->CreateBlobStream(body, bmReadWrite);
        EXPECT_EQ(keep->size(), 5) << "read-write keeps the value";
    }
    {
        auto write = ds_->CreateBlobStream(body, bmWrite);
        EXPECT_EQ(write->size(), 0) << "write mode empties it before anything is written";
        EXPECT_EQ(write->write("0123456789", 10), 10);
        // Writing at 8 replaces the last two of the ten bytes and goes on behind them, so the size
        // becomes 8 + 5 = 13.
        EXPECT_TRUE(write->seek(8));
        EXPECT_EQ(write->write("abcde", 5), 5);
        EXPECT_EQ(write->size(), 13);
        // Three bytes behind the end: the positions 13 to 15 are never written, and z at 16 makes
        // the size 17.
        EXPECT_TRUE(write->seek(16));
        EXPECT_EQ(write->write("z", 1), 1);
        // Seeking this far is allowed as it changes nothing yet. The position plus 8 bytes would
        // pass the largest qint64, so the write has to be refused before the sum is formed, and
        // the 17 bytes stay.
        EXPECT_TRUE(write->seek(std::numeric_limits<qint64>::max() - 2));
        EXPECT_EQ(write->write("overflow", 8), -1) << "a size beyond any memory is refused";
    }
    int changes = 0;
    // Installed after the earlier streams are gone, so the counter sees the next one alone.
    body->OnChange = [&](TField*) { ++changes; };
    {
        auto write = ds_->CreateBlobStream(body, bmReadWrite);
        // Positioned at 17, the end of the kept value, so the single byte is appended and the size
        // becomes 18.
        write->seek(write->size());
        write->write("!", 1);
    }
    EXPECT_EQ(changes, 1) << "freeing a stream that wrote notifies once";
    EXPECT_TRUE(body->Modified());
    // The length is given explicitly, as the three zeros would otherwise end the text at 13 bytes.
    EXPECT_EQ(body->AsBytes(), QByteArray("01234567abcde\0\0\0z!", 18)) << "the gap reads as zeros";
    ds_->Post();
    // The accepted Post clears the mark, and the value now belongs to the record and not to the
    // edit.
    EXPECT_FALSE(body->Modified());
    EXPECT_EQ(body->AsBytes(), QByteArray("01234567abcde\0\0\0z!", 18)) << "the record keeps the written value";
    ds_->Next();
    EXPECT_TRUE(body->IsNull());
    auto none = ds_->CreateBlobStream(body, bmRead);
    EXPECT_EQ(none->readAll(), QByteArray()) << "a record without a value reads as empty";
}
