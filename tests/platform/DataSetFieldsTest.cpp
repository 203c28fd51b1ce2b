// Field values through the reference data set: round trips per type, the
// native buffer forms, conversions and their errors, field events,
// calculated and lookup fields, BLOB values.

#include "DataSetTestSupport.h"
#include "FormatSettings.h"

#include <QBuffer>
#include <QDate>

#include <cstring>
#include <typeinfo>

using namespace dstest;

namespace {

// A data set with one column of each type the data set library uses.
void makeTypes(TMemDataSet& ds)
{
    // The tests reach these columns by the short names given here. The sizes count bytes for S and
    // UTF-16 units for W. The other types have a fixed or open length and pass 0. The definitions
    // must be in place before Open, which makes the fields from them.
    const struct {
        const char* name;
        TFieldType type;
        int size;
    } defs[] = {
        {"S", ftString, 6},       {"W", ftWideString, 3}, {"SI", ftSmallint, 0}, {"I", ftInteger, 0},
        {"WO", ftWord, 0},        {"L", ftLargeint, 0},   {"B", ftBoolean, 0},   {"F", ftFloat, 0},
        {"C", ftCurrency, 0},     {"BCD", ftBCD, 0},      {"D", ftDate, 0},      {"T", ftTime, 0},
        {"DT", ftDateTime, 0},    {"M", ftMemo, 0},       {"WM", ftWideMemo, 0}, {"BL", ftBlob, 0},
        {"G", ftGraphic, 0},      {"OB", ftOraBlob, 0},   {"OC", ftOraClob, 0},
    };
    for (const auto& d : defs)
        ds.FieldDefs().Add(QString::fromLatin1(d.name), d.type, d.size);
}

// Turns a thrown message into a value that can be compared. Only Exception and types derived from
// it are caught, so another kind of error still breaks the test. When nothing is thrown the result
// is a text that no expected message equals.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return QStringLiteral("(no error)");
}

// Looks the field up anew on each call. Default fields are removed when the data set closes, so a
// pointer kept across Close and Open would no longer be valid.
TField* F(TDataSet& ds, const char* name) { return ds.FieldByName(QString::fromLatin1(name)); }

} // namespace

TEST(DataSetFields, EveryTypeRoundTripsThroughTheRecord)
{
    ScopedFormatSettings english(TFormatSettings::english());
    TMemDataSet ds;
    makeTypes(ds);
    ds.Open();
    // The value has both a date and a time down to milliseconds, so the date field and the time
    // field each have a half to drop.
    const TDateTime when = EncodeDateTime(2024, 2, 29, 13, 45, 30, 250);
    // The length is needed because the first byte is zero. Without it the array would be empty and
    // the BLOB rows would prove nothing.
    const QByteArray bytes("\0\x01\xFFz", 4);
    // The in and out values differ where a field keeps less or another type than it was given: BCD
    // returns a currency value, D the day alone and T the time of day alone.
    struct Case {
        const char* field;
        Variant in;
        Variant out;
        const char* fieldClass;
    };
    // The integer rows use limits of their types. The L value lies one past 2 to the 53rd in size,
    // which a double cannot hold exactly, so a detour through floating point would change it.
    const Case cases[] = {
        {"S", Variant(QStringLiteral("abc")), Variant(QStringLiteral("abc")), "TStringField"},
        {"W", Variant(QStringLiteral("Ωж")), Variant(QStringLiteral("Ωж")), "TWideStringField"},
        {"SI", Variant(-32768), Variant(-32768), "TSmallintField"},
        {"I", Variant(2147483647), Variant(2147483647), "TIntegerField"},
        {"WO", Variant(65535), Variant(65535), "TWordField"},
        {"L", Variant(int64_t(-9007199254740993)), Variant(int64_t(-9007199254740993)), "TLargeintField"},
        {"B", Variant(true), Variant(true), "TBooleanField"},
        {"F", Variant(0.1), Variant(0.1), "TFloatField"},
        {"C", Variant(12.34), Variant(12.34), "TCurrencyField"},
        {"BCD", Variant(1.5), Variant::fromCurrency(1.5), "TBCDField"},
        {"D", Variant::fromDate(when), Variant::fromDate(EncodeDate(2024, 2, 29)), "TDateField"},
        {"T", Variant::fromDate(when), Variant::fromDate(EncodeTime(13, 45, 30, 250)), "TTimeField"},
        {"DT", Variant::fromDate(when), Variant::fromDate(when), "TDateTimeField"},
        {"M", Variant(QStringLiteral("line\r\nzwei ü")), Variant(QStringLiteral("line\r\nzwei ü")), "TMemoField"},
        {"WM", Variant(QStringLiteral("Ω😀")), Variant(QStringLiteral("Ω😀")), "TWideMemoField"},
        {"BL", Variant::fromBytes(bytes), Variant::fromBytes(bytes), "TBlobField"},
        {"G", Variant::fromBytes(bytes), Variant::fromBytes(bytes), "TGraphicField"},
        {"OB", Variant::fromBytes(bytes), Variant::fromBytes(bytes), "TOraBlobField"},
        {"OC", Variant(QStringLiteral("clob")), Variant(QStringLiteral("clob")), "TOraClobField"},
    };
    ds.Insert();
    for (const Case& c : cases)
        F(ds, c.field)->SetValue(c.in);
    ds.Post();
    ds.Close();
    ds.Open(); // the values come back from the stored record
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TField* f = F(ds, c.field);
        // The variant's type is checked beside its value, because a number returned in the wrong
        // type could still compare as equal.
        EXPECT_EQ(f->Value().type(), c.out.type());
        EXPECT_EQ(f->Value(), c.out);
        EXPECT_FALSE(f->IsNull());
        // The text of typeid names depends on the compiler and may carry extra characters, so the
        // class name is searched for in it. The leading T keeps TStringField from matching
        // TWideStringField.
        EXPECT_EQ(QString::fromLatin1(typeid(*f).name()).contains(QString::fromLatin1(c.fieldClass)), true)
            << typeid(*f).name();
    }
    // Clearing gives Null for every type, BLOBs included.
    ds.Edit();
    for (const Case& c : cases)
        F(ds, c.field)->Clear();
    ds.Post();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_TRUE(F(ds, c.field)->IsNull());
        EXPECT_TRUE(F(ds, c.field)->Value().isNull());
        // A null field reads as empty text and raises no error.
        EXPECT_EQ(F(ds, c.field)->AsString(), QString());
    }
}

TEST(DataSetFields, NativeBuffersHoldTheDocumentedForms)
{
    TMemDataSet ds;
    makeTypes(ds);
    ds.Open();
    ds.Insert();
    struct Case {
        int y, mo, d, h, mi, s, ms;
    };
    // The first day of the calendar, a day before the epoch (whose time of
    // day stays positive) and an ordinary afternoon.
    const Case cases[] = {{1, 1, 1, 0, 0, 0, 0}, {1899, 12, 29, 6, 0, 0, 0}, {2024, 2, 29, 13, 45, 30, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        const TDateTime value = EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        // The same value goes into three fields: DT keeps all of it, D its day and T its time of
        // day.
        F(ds, "DT")->SetAsDateTime(value);
        F(ds, "D")->SetAsDateTime(value);
        F(ds, "T")->SetAsDateTime(value);
        // Days since 0001-01-01 counted independently, plus one.
        const int64_t day = QDate(1, 1, 1).daysTo(QDate(c.y, c.mo, c.d)) + 1;
        // For 13:45:30.250 this gives 49530250. It is built from the parts and not from the
        // TDateTime, so it does not depend on the conversion under test.
        const int64_t msOfDay = ((c.h * 60 + c.mi) * 60 + c.s) * 1000 + c.ms;
        double ms = 0;
        ASSERT_TRUE(F(ds, "DT")->GetData(&ms));
        // The native date and time is a double of milliseconds in which the first day of the
        // calendar counts as 1. That day at midnight is therefore 86400000 and not 0.
        EXPECT_EQ(ms, double(day) * 86400000.0 + double(msOfDay));
        // D is stored as a 32-bit day number and T as 32-bit milliseconds, so the buffers must
        // have exactly these types.
        int32_t date = 0, time = 0;
        ASSERT_TRUE(F(ds, "D")->GetData(&date));
        ASSERT_TRUE(F(ds, "T")->GetData(&time));
        EXPECT_EQ(date, day);
        EXPECT_EQ(time, msOfDay);
        // Going to milliseconds and back must give the identical value, without a rounding error
        // in the fraction of the day.
        EXPECT_EQ(F(ds, "DT")->AsDateTime(), value);
    }
    // A time that rounds to midnight belongs to the next day.
    F(ds, "DT")->SetAsDateTime(EncodeDate(2024, 1, 1) + 0.9999999999);
    // The time is less than a hundredth of a millisecond short of midnight and rounds to 86400000
    // ms. That is a full day, so the date must move on; otherwise the time of day would be out of
    // range.
    EXPECT_EQ(F(ds, "DT")->AsDateTime(), EncodeDate(2024, 1, 2));

    // Text: UTF-8 cut at the field's size without splitting a character;
    // wide text cut without splitting a surrogate pair.
    F(ds, "S")->SetAsString(QStringLiteral("aééé"));
    // Six bytes and a terminator. The text needs 1 + 3 * 2 = 7 bytes, and cutting at six would
    // leave half of the last é, so five bytes remain.
    char s[7] = {};
    ASSERT_TRUE(F(ds, "S")->GetData(s));
    EXPECT_EQ(QByteArray(s), QStringLiteral("aéé").toUtf8());
    EXPECT_EQ(F(ds, "S")->AsString(), QStringLiteral("aéé"));
    // The field holds three UTF-16 units, and the emoji takes the third and fourth. Keeping the
    // third alone would leave half a pair, so the text ends after "ab".
    F(ds, "W")->SetAsString(QStringLiteral("ab😀c"));
    EXPECT_EQ(F(ds, "W")->AsString(), QStringLiteral("ab"));
    // Filled with ones so that the zero found at index 2 must have been written as the terminator.
    char16_t w[4] = {1, 1, 1, 1};
    ASSERT_TRUE(F(ds, "W")->GetData(w));
    EXPECT_EQ(w[2], 0);
    F(ds, "B")->SetAsBoolean(true);
    int16_t b = 0;
    ASSERT_TRUE(F(ds, "B")->GetData(&b));
    // True is stored as a 16-bit value with all bits set, so native code must test for non-zero
    // and not for 1.
    EXPECT_EQ(b, -1);
    // Text buffers include the terminator: 6 + 1 bytes for S and (3 + 1) * 2 for W. A caller of
    // GetData must provide this much room.
    EXPECT_EQ(F(ds, "S")->DataSize(), 7);
    EXPECT_EQ(F(ds, "W")->DataSize(), 8);
    EXPECT_EQ(F(ds, "SI")->DataSize(), 2);
    EXPECT_EQ(F(ds, "DT")->DataSize(), 8);
    EXPECT_EQ(F(ds, "D")->DataSize(), 4);
    ds.Cancel();
}

TEST(DataSetFields, ConversionsAndTheirErrors)
{
    // The dates, the decimal point and the names True and False are expected in English form,
    // whatever the machine is set to.
    ScopedFormatSettings english(TFormatSettings::english());
    TMemDataSet ds;
    makeTypes(ds);
    ds.Open();
    ds.Insert();
    // Just one of shown and error is set in a row, and the loop picks its checks by whether error
    // is null.
    struct Case {
        const char* field;
        const char* text;
        const char* shown;  // AsString afterwards, or nullptr
        const char* error;  // the message, or nullptr
    };
    // 2147483648 is a readable number but one above the 32-bit limit, so it gets the range message
    // and not the one for invalid text. A leading dollar sign means hexadecimal: $1F is 31. A
    // boolean accepts the first letter of its names, so f is False but yes is refused. Empty text
    // clears the field.
    const Case cases[] = {
        {"I", " 42 ", "42", nullptr},
        {"I", "$1F", "31", nullptr},
        {"I", "12a", nullptr, "'12a' is not a valid integer value for field 'I'"},
        {"I", "2147483648", nullptr, "2147483648 is not a valid value for field 'I'. The allowed range is -2147483648 to 2147483647"},
        {"SI", "40000", nullptr, "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
        {"WO", "-1", nullptr, "-1 is not a valid value for field 'WO'. The allowed range is 0 to 65535"},
        {"F", "1.5E3", "1500", nullptr},
        {"F", "one", nullptr, "'one' is not a valid floating point value for field 'F'"},
        {"B", "f", "False", nullptr},
        {"B", "TRUE", "True", nullptr},
        {"B", "yes", nullptr, "'yes' is not a valid boolean value for field 'B'"},
        {"DT", "2024-02-29 13:45", "2/29/2024 1:45:00 PM", nullptr},
        {"DT", "someday", nullptr, "'someday' is not a valid date and time for field 'DT'"},
        {"D", "12/31/1999", "12/31/1999", nullptr},
        {"I", "", "", nullptr},
    };
    // The rows write to the same unposted record one after another, so a refused text must not
    // stop later writes to that field.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        TField* f = F(ds, c.field);
        const QString error = errorOf([&] { f->SetAsString(QString::fromUtf8(c.text)); });
        if (c.error) {
            EXPECT_EQ(error, QString::fromUtf8(c.error));
        } else {
            EXPECT_EQ(error, QStringLiteral("(no error)"));
            EXPECT_EQ(f->AsString(), QString::fromUtf8(c.shown));
        }
    }
    // A field's own range, and numbers read from text fields.
    auto* i = static_cast<TIntegerField*>(F(ds, "I"));
    // The field's own limits replace those of the type, in the check and in the message: 11 fits
    // 32 bits but is above 10.
    i->MinValue = 1;
    i->MaxValue = 10;
    EXPECT_EQ(errorOf([&] { i->SetAsInteger(11); }),
              QStringLiteral("11 is not a valid value for field 'I'. The allowed range is 1 to 10"));
    F(ds, "S")->SetAsString(QStringLiteral("12"));
    // A text field converts its content when it is read as a number.
    EXPECT_EQ(F(ds, "S")->AsInteger(), 12);
    // An integer field has no date form. It raises an error and does not reinterpret the number.
    EXPECT_EQ(errorOf([&] { F(ds, "I")->AsDateTime(); }), QStringLiteral("Cannot access field 'I' as type DateTime"));
    ds.Cancel();
}

TEST(DataSetFields, TextFormatsAndEventsOfAField)
{
    ScopedFormatSettings english(TFormatSettings::english());
    TMemDataSet ds;
    makeTypes(ds);
    ds.Open();
    ds.Insert();
    auto* f = static_cast<TFloatField*>(F(ds, "F"));
    f->SetAsFloat(1234.5);
    f->DisplayFormat = QStringLiteral("#,##0.00");
    EXPECT_EQ(f->DisplayText(), QStringLiteral("1,234.50"));
    EXPECT_EQ(f->Text(), QStringLiteral("1,234.50"));
    // Until an edit format is set, Text uses the display format, as the check above shows.
    // Afterwards the two differ: 1,234.50 for display and 1234.5 for editing.
    f->EditFormat = QStringLiteral("0.0");
    EXPECT_EQ(f->Text(), QStringLiteral("1234.5"));
    F(ds, "C")->SetAsFloat(-3);
    // The currency field formats itself without a DisplayFormat. Sign and symbol come from the
    // English settings.
    EXPECT_EQ(F(ds, "C")->DisplayText(), QStringLiteral("-$3.00"));
    static_cast<TDateTimeField*>(F(ds, "DT"))->DisplayFormat = QStringLiteral("yyyy-mm-dd");
    F(ds, "DT")->SetAsDateTime(EncodeDate(2024, 3, 1));
    EXPECT_EQ(F(ds, "DT")->DisplayText(), QStringLiteral("2024-03-01"));
    auto* b = static_cast<TBooleanField*>(F(ds, "B"));
    // The name for true comes first, then the one for false. As with the standard names, a first
    // letter in either case is enough, so n is read as No.
    b->SetDisplayValues(QStringLiteral("Yes;No"));
    b->SetAsString(QStringLiteral("n"));
    EXPECT_EQ(b->AsString(), QStringLiteral("No"));
    // BLOB fields show their kind, upper case when they hold a value.
    EXPECT_EQ(F(ds, "M")->DisplayText(), QStringLiteral("(memo)"));
    // Display text reports just whether the memo holds something, while Text returns the content
    // itself.
    F(ds, "M")->SetAsString(QStringLiteral("x"));
    EXPECT_EQ(F(ds, "M")->DisplayText(), QStringLiteral("(MEMO)"));
    EXPECT_EQ(F(ds, "M")->Text(), QStringLiteral("x"));

    // OnGetText and OnSetText replace the conversions; OnValidate sees the
    // value being written and can refuse it; OnChange follows the write.
    TField* s = F(ds, "S");
    // Collects the calls of both fields in order, so the comparison at the end also shows which
    // events did not happen.
    QStringList events;
    // The display flag is true for DisplayText and false for Text. The handler reads AsString,
    // because asking for either of those two would call the handler again.
    s->OnGetText = [](TField* field, QString& text, bool display) {
        text = (display ? QStringLiteral("<%1>") : QStringLiteral("%1")).arg(field->AsString());
    };
    // SetText hands the raw text to this handler, which does the storing. SetAsString then starts
    // validation and the change event, so the events see the trimmed "ok".
    s->OnSetText = [](TField* field, const QString& text) { field->SetAsString(text.trimmed()); };
    // During validation the field reads as the new value although it is not stored yet. Throwing
    // here stops the write before OnChange.
    s->OnValidate = [&](TField* field) {
        events << QStringLiteral("validate ") + field->AsString();
        if (field->AsString() == QStringLiteral("bad"))
            throw EDatabaseError(QStringLiteral("refused"));
    };
    s->OnChange = [&](TField* field) { events << QStringLiteral("change ") + field->AsString(); };
    s->SetText(QStringLiteral("  ok "));
    EXPECT_EQ(s->DisplayText(), QStringLiteral("<ok>"));
    EXPECT_EQ(s->Text(), QStringLiteral("ok"));
    EXPECT_EQ(errorOf([&] { s->SetAsString(QStringLiteral("bad")); }), QStringLiteral("refused"));
    // The refused write leaves the previous value in place.
    EXPECT_EQ(s->AsString(), QStringLiteral("ok"));
    // Validation reads the value in the form it was written in.
    F(ds, "DT")->OnValidate = [&](TField* field) { events << FormatDateTime(QStringLiteral("yyyy"), field->AsDateTime()); };
    F(ds, "DT")->SetAsDateTime(EncodeDate(1999, 5, 5));
    // There is no "change bad", since validation refused that write. The date field adds just its
    // year, as it has no OnChange handler.
    EXPECT_EQ(events, QStringList({QStringLiteral("validate ok"), QStringLiteral("change ok"),
                                   QStringLiteral("validate bad"), QStringLiteral("1999")}));
    ds.Cancel();
}

TEST(DataSetFields, BlobValuesBelongToTheEditUntilPosted)
{
    TMemDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("DOC"), ftMemo);
    // Fills the stored rows without an edit, so the value counts as the original one in the checks
    // below.
    ds.LoadRows({{Variant(1), Variant(QStringLiteral("first"))}});
    ds.Open();
    auto* doc = static_cast<TBlobField*>(F(ds, "DOC"));
    EXPECT_EQ(doc->AsString(), QStringLiteral("first"));
    EXPECT_EQ(doc->BlobSize(), 5);
    // A BLOB write needs an edit in progress, as for other fields, and the refusal leaves the
    // value unchanged.
    EXPECT_EQ(errorOf([&] { doc->SetAsString(QStringLiteral("no")); }),
              QStringLiteral("Dataset not in edit or insert mode"));
    ds.Edit();
    QBuffer source;
    source.setData("streamed");
    source.open(QIODevice::ReadOnly);
    // Loading replaces the former text and does not add to it. It counts as a change of the field
    // and of the record, which the two checks below read separately.
    doc->LoadFromStream(source);
    EXPECT_TRUE(doc->Modified());
    EXPECT_TRUE(ds.Modified());
    EXPECT_EQ(doc->AsString(), QStringLiteral("streamed"));
    // Until the record is posted, the old value remains available beside the new one.
    EXPECT_EQ(doc->OldValue(), Variant(QStringLiteral("first")));
    ds.Cancel();
    // Cancelling has to reset the field's own flag as well as its content, or the next edit would
    // start out as modified.
    EXPECT_FALSE(doc->Modified());
    EXPECT_EQ(doc->AsString(), QStringLiteral("first"));
    ds.Edit();
    doc->SetAsString(QString());
    // An empty text makes the memo null at once, and it is still null after Post.
    EXPECT_TRUE(doc->IsNull());
    ds.Post();
    EXPECT_TRUE(doc->IsNull());
    ds.Edit();
    doc->SetAsString(QStringLiteral("again"));
    ds.Post();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Writes the posted content to the stream, this time outside an edit, since reading does not
    // need one.
    doc->SaveToStream(out);
    EXPECT_EQ(out.data(), QByteArray("again"));
}

TEST(DataSetFields, CalculatedAndLookupFieldsAreComputedPerRecord)
{
    // Declared before emps so that it is destroyed after it, because the lookup field of emps
    // keeps a pointer to this data set.
    TMemDataSet depts;
    depts.setObjectName(QStringLiteral("Depts"));
    depts.FieldDefs().Add(QStringLiteral("DEPTNO"), ftInteger);
    depts.FieldDefs().Add(QStringLiteral("DNAME"), ftString, 10);
    depts.LoadRows({{Variant(10), Variant(QStringLiteral("Sales"))}, {Variant(20), Variant(QStringLiteral("Research"))}});
    depts.Open();

    TMemDataSet emps;
    emps.FieldDefs().Add(QStringLiteral("ENAME"), ftString, 10);
    emps.FieldDefs().Add(QStringLiteral("SAL"), ftFloat);
    emps.FieldDefs().Add(QStringLiteral("DEPTNO"), ftInteger);
    // The last row has no department number and stands for a record whose lookup key is null.
    emps.LoadRows({{Variant(QStringLiteral("King")), Variant(5000.0), Variant(10)},
                   {Variant(QStringLiteral("Ford")), Variant(3000.0), Variant(20)},
                   {Variant(QStringLiteral("Nobody")), Variant(1.0), Variant::Null()}});
    // Persistent fields: the data fields, one calculated and one lookup.
    emps.Fields().Add<TStringField>(QStringLiteral("ENAME"), fkData, 10);
    emps.Fields().Add<TFloatField>(QStringLiteral("SAL"));
    emps.Fields().Add<TIntegerField>(QStringLiteral("DEPTNO"));
    // The kind decides where the value comes from: this field is filled by OnCalcFields, the next
    // one by searching another data set. Fields must be added while emps is closed, as adding to
    // an open data set is an error.
    auto* yearly = emps.Fields().Add<TFloatField>(QStringLiteral("YEARLY"), fkCalculated);
    auto* dname = emps.Fields().Add<TStringField>(QStringLiteral("DNAME"), fkLookup, 10);
    // KeyFields names the key in emps, and LookupKeyFields and LookupResultField name columns of
    // depts. King's DEPTNO of 10 is searched there and gives Sales.
    dname->LookupDataSet = &depts;
    dname->KeyFields = QStringLiteral("DEPTNO");
    dname->LookupKeyFields = QStringLiteral("DEPTNO");
    dname->LookupResultField = QStringLiteral("DNAME");
    int calculations = 0;
    // Runs in the state dsCalcFields, in which the calculated field may be written. The same write
    // from outside is refused further down. For King the result is 5000 * 12 = 60000.
    emps.OnCalcFields = [&](TDataSet* ds) {
        ++calculations;
        EXPECT_EQ(ds->State(), dsCalcFields);
        ds->FieldByName(QStringLiteral("YEARLY"))->SetAsFloat(ds->FieldByName(QStringLiteral("SAL"))->AsFloat() * 12);
    };
    emps.Open();
    // The field has no column in the stored record, so it has no column number either.
    EXPECT_EQ(yearly->FieldNo(), -1);
    // The first pair is the 8-byte float and the second the ten characters with their terminator.
    // Each value takes one further byte, which makes 21 in all.
    EXPECT_EQ(emps.CalcFieldsSize(), (8 + 1) + (11 + 1));
    EXPECT_EQ(yearly->AsFloat(), 60000.0);
    EXPECT_EQ(dname->AsString(), QStringLiteral("Sales"));
    emps.Next();
    // The field object is the same as before, and its value now belongs to the record moved to.
    EXPECT_EQ(yearly->AsFloat(), 36000.0);
    EXPECT_EQ(dname->AsString(), QStringLiteral("Research"));
    emps.Next();
    EXPECT_TRUE(dname->IsNull()); // no key, no lookup
    // Calculated fields follow an edit at once and refuse direct writes.
    emps.First();
    emps.Edit();
    F(emps, "SAL")->SetAsFloat(100);
    // 100 * 12. The value is computed from the unposted salary, so calculation does not wait for
    // Post.
    EXPECT_EQ(yearly->AsFloat(), 1200.0);
    EXPECT_EQ(errorOf([&] { yearly->SetAsFloat(1); }), QStringLiteral("Field 'YEARLY' cannot be modified"));
    emps.Cancel();
    // The number of calls is left open, since it depends on how often the data set needs the
    // values.
    EXPECT_GT(calculations, 0);
    // Lookup on the data set finds a record without moving to it.
    EXPECT_EQ(emps.Lookup(QStringLiteral("ENAME"), Variant(QStringLiteral("Ford")), QStringLiteral("YEARLY;DNAME")),
              Variant::array({Variant(36000.0), Variant(QStringLiteral("Research"))}));
    EXPECT_EQ(F(emps, "ENAME")->AsString(), QStringLiteral("King"));
    // Unlike Lookup, Locate moves to the record it finds. "fo" matches Ford only with both
    // options: one ignores case, the other accepts the beginning of a value.
    EXPECT_TRUE(emps.Locate(QStringLiteral("ENAME"), Variant(QStringLiteral("fo")), {loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(F(emps, "ENAME")->AsString(), QStringLiteral("Ford"));
    // Without the options the full value in its exact case is needed, so the same text finds
    // nothing.
    EXPECT_FALSE(emps.Locate(QStringLiteral("ENAME"), Variant(QStringLiteral("fo")), {}));
    emps.Close();
    // Persistent fields stay when the data set closes.
    EXPECT_EQ(emps.FieldCount(), 5);
}

TEST(DataSetFields, FieldDefinitionsAndFieldListsByName)
{
    TFieldDefs defs;
    defs.Add(QStringLiteral("A"), ftInteger);
    TFieldDef* b = defs.Add(QStringLiteral("B"), ftString, 5, true);
    // Field numbers count from 1 while IndexOf counts from 0, so B is number 2 at index 1.
    EXPECT_EQ(b->FieldNo, 2);
    EXPECT_TRUE(b->Required());
    EXPECT_EQ(defs.IndexOf(QStringLiteral("b")), 1);
    // Names are compared without regard to case, so "a" collides with A although its type differs.
    EXPECT_EQ(errorOf([&] { defs.Add(QStringLiteral("a"), ftFloat); }), QStringLiteral("Duplicate field name 'a'"));
    EXPECT_EQ(errorOf([&] { defs.Find(QStringLiteral("C")); }), QStringLiteral("Field 'C' not found"));

    TIndexDefs indexes;
    indexes.Add(QStringLiteral("PK"), QStringLiteral("A;B"), {ixPrimary, ixUnique});
    // An index serves a field list that its own fields begin with: "a" matches the start of A;B. B
    // alone does not, because it is the second field, and the result is then a null pointer and
    // not an error.
    EXPECT_EQ(indexes.GetIndexForFields(QStringLiteral("a"), false), indexes[0]);
    EXPECT_EQ(indexes.GetIndexForFields(QStringLiteral("B"), false), nullptr);
    // Find raises an error for an unknown name, while the search by fields above returns null. A
    // caller has to handle the two differently.
    EXPECT_EQ(errorOf([&] { indexes.Find(QStringLiteral("X")); }), QStringLiteral("Index 'X' not found"));

    TMemDataSet ds;
    makePeople(ds, 2);
    ds.Open();
    // Names are separated by semicolons, with blanks around them and letter case ignored. The
    // result follows the order asked for and not that of the data set, so NAME comes first.
    const QList<TField*> list = ds.GetFieldList(QStringLiteral(" name ;ID"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->FieldName(), QStringLiteral("NAME"));
    // Several names give one array value with the values of the current record.
    EXPECT_EQ(ds.FieldValues(QStringLiteral("ID;NAME")), Variant::array({Variant(1), Variant(QStringLiteral("a"))}));
    // One unknown name makes the whole list fail, though ID is valid.
    EXPECT_EQ(errorOf([&] { ds.GetFieldList(QStringLiteral("ID;X")); }), QStringLiteral("Field 'X' not found"));
    EXPECT_EQ(errorOf([&] { ds.Fields().Add<TIntegerField>(QStringLiteral("EXTRA")); }),
              QStringLiteral("Cannot perform this operation on an open dataset"));
    // Default fields come from the definitions and go at close.
    EXPECT_TRUE(ds.DefaultFields());
    // Default fields exist only while the data set is open. The pointers in the list above must
    // not be used after this call.
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0);
}
