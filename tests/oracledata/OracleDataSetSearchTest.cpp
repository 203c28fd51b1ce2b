// Searching the data set against the embedded client: SearchRecord's
// options and their invalid combinations, start points and directions,
// lazy fetching while searching forward, rowids, wildcards and dates; Locate
// and Lookup over a small table with nulls.
#include "DataSetTestDb.h"

#include "DateTime.h"
#include "Fields.h"

using namespace plat;
using datasettest::PeopleDb;
using qztest::raised;

namespace {

class DataSetSearchTest : public PeopleDb {
protected:
    void openPeople()
    {
        people();
        open(QStringLiteral("select n, name, d, amount from p order by n"));
    }

    // N numbers the records in the order of the query, so its value tells which record the data
    // set stands on.
    int current() { return ds_->FieldByName(QStringLiteral("N"))->AsInteger(); }
};

// Builds the key for a search over several fields: one value for each name in the field list, in
// the same order.
Variant values(const QList<Variant>& items) { return Variant::array(items); }

} // namespace

// Bad options, a wrong number of values and an unknown field each have their own message, and none
// of these refusals takes the data set out of browse state.
TEST_F(DataSetSearchTest, InvalidOptionCombinationsAreRefused)
{
    openPeople();
    struct Case {
        int options;
        bool valid;
    };
    // Start points exclude one another, and so do the two directions. A direction that leads
    // straight out of the data is refused too, such as forward from the end. No option at all is
    // valid.
    const Case cases[] = {
        {srFromBeginning | srFromEnd, false},     {srFromBeginning | srFromCurrent, false},
        {srFromEnd | srFromCurrent, false},       {srForward | srBackward, false},
        {srForward | srFromEnd, false},           {srBackward | srFromBeginning, false},
        {0, true},                                {srForward | srFromBeginning, true},
        {srBackward | srFromEnd, true},           {srBackward | srFromCurrent, true},
        {srForward | srFromCurrent, true},        {srFromEnd | srIgnoreCase | srWildcards, true},
    };
    for (const Case& c : cases) {
        const QString message = raised([&] { ds_->SearchRecord(QStringLiteral("N"), Variant(1), c.options); });
        // raised gives an empty text when nothing was thrown, which is what the valid combinations
        // expect.
        EXPECT_EQ(message, c.valid ? QString() : QStringLiteral("DS.SearchRecord options invalid")) << c.options;
    }
    // Two field names against a single value.
    EXPECT_EQ(raised([&] { ds_->SearchRecord(QStringLiteral("N;NAME"), Variant(1), srFromBeginning); }),
              QStringLiteral("DS.SearchRecord: number of fields and values do not match"));
    EXPECT_EQ(raised([&] { ds_->SearchRecord(QStringLiteral("NOPE"), Variant(1), srFromBeginning); }),
              QStringLiteral("DS: Field 'NOPE' not found"));
    EXPECT_EQ(ds_->State(), dsBrowse);
}

// The cases show how a key is compared: case counts unless switched off, also for partial keys;
// text such as "200" finds a number; and null can be searched for like a value.
TEST_F(DataSetSearchTest, LocateMatchesByFieldTypeCaseAndPartialKeys)
{
    openPeople();
    const TLocateOptions none, anyCase{loCaseInsensitive}, partial{loPartialKey},
        both{loCaseInsensitive, loPartialKey};
    struct Case {
        const char* fields;
        Variant keys;
        TLocateOptions options;
        int expected; // 0: not found
    };
    // "Sm" without options passes over Smith and stops at record 5, whose whole name it is. An
    // empty string finds the same record as null, since Oracle stores an empty string as null. The
    // date key finds record 2 although record 1 is of the same day, so the time counts.
    const Case cases[] = {
        {"NAME", Variant("Smith"), none, 1},
        {"NAME", Variant("smith"), none, 0},
        {"NAME", Variant("SMITH"), anyCase, 1},
        {"NAME", Variant("Sm"), none, 5},
        {"NAME", Variant("smy"), partial, 2},
        {"NAME", Variant("Smy"), partial, 0},
        {"NAME", Variant("SM"), both, 1},
        {"NAME", Variant::Null(), none, 3},
        {"NAME", Variant(""), none, 3},
        {"AMOUNT", Variant::Null(), none, 2},
        {"AMOUNT", Variant(7.25), none, 3},
        {"AMOUNT", Variant("200"), none, 4},
        {"N", Variant("4"), none, 4},
        {"N;NAME", values({Variant(4), Variant("Jones")}), none, 4},
        {"N;NAME", values({Variant(4), Variant("Smith")}), none, 0},
        {"NAME;AMOUNT", values({Variant("SMYTH"), Variant::Null()}), anyCase, 2},
        {"D", Variant::fromDate(EncodeDateTime(2024, 1, 5, 23, 0, 0, 0)), none, 2},
        {"D", Variant::Null(), none, 4},
    };
    for (const Case& c : cases) {
        // Starting on the last record shows that Locate searches from the top, since it still
        // finds records before that one. It also gives a miss a known place to stay on: record 5.
        ds_->Last();
        const bool found = ds_->Locate(QString::fromUtf8(c.fields), c.keys, c.options);
        EXPECT_EQ(found, c.expected != 0) << c.fields << " " << c.keys.toString().toStdString();
        EXPECT_EQ(current(), c.expected ? c.expected : 5) << c.fields << " " << c.keys.toString().toStdString();
    }
}

TEST_F(DataSetSearchTest, LookupReadsTheFoundRecordWithoutMoving)
{
    run({"create table p (n number(9), name varchar2(20), d date, amount number(7,2))",
         "insert into p values (1, 'Smith', null, 100.5)", "insert into p values (2, null, null, null)",
         "insert into p values (3, 'Jones', null, 200)"});
    ds_->SetSQLText(QStringLiteral("select n, name, amount from p order by n"));
    // Fields are created by hand from the column definitions before opening, so that a calculated
    // field can stand beside those of the table.
    ds_->FieldDefs().Update();
    for (int i = 0; i < ds_->FieldDefs().Count(); ++i)
        ds_->FieldDefs()[i]->CreateField(ds_.get());
    ds_->Fields().Add<TIntegerField>(QStringLiteral("TENFOLD"), fkCalculated);
    ds_->OnCalcFields = [](TDataSet* ds) {
        ds->FieldByName(QStringLiteral("TENFOLD"))->SetAsInteger(ds->FieldByName(QStringLiteral("N"))->AsInteger() * 10);
    };
    ds_->Open();
    // Standing on record 2 makes a Lookup that moved the data set show up in the check of the
    // position at the end.
    ds_->Next();
    ASSERT_EQ(current(), 2);

    EXPECT_EQ(ds_->Lookup(QStringLiteral("N"), Variant(3), QStringLiteral("NAME")).toString(), QStringLiteral("Jones"));
    EXPECT_TRUE(ds_->Lookup(QStringLiteral("N"), Variant(9), QStringLiteral("NAME")).isNull());
    // The record exists but its name is null. The result is the same as for the missing record 9,
    // so a caller cannot tell the two apart by it.
    EXPECT_TRUE(ds_->Lookup(QStringLiteral("N"), Variant(2), QStringLiteral("NAME")).isNull()) << "a null value";
    // Several result fields come back as an array in the order they were named: N at 0, AMOUNT at
    // 1.
    const Variant two = ds_->Lookup(QStringLiteral("NAME"), Variant("Smith"), QStringLiteral("N;AMOUNT"));
    ASSERT_TRUE(two.isVariantArray());
    EXPECT_EQ(two.at(0).toInt(), 1);
    EXPECT_DOUBLE_EQ(two.at(1).toDouble(), 100.5);
    EXPECT_EQ(ds_->Lookup(QStringLiteral("N"), Variant(3), QStringLiteral("TENFOLD")).toInt(), 30)
        << "computed for the record found";
    EXPECT_EQ(ds_->Lookup(QStringLiteral("TENFOLD"), Variant(10), QStringLiteral("NAME")).toString(),
              QStringLiteral("Smith"))
        << "a calculated key is computed for every record tested";
    EXPECT_EQ(current(), 2);
    // The lookups computed TENFOLD for other records, 30 for record 3 for example. The field must
    // show the current record's 2 * 10 again.
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("TENFOLD"))->AsInteger(), 20);
    EXPECT_EQ(ds_->State(), dsBrowse);
}

// The number of records held tells how far each search has fetched, and the position tells where
// it started and which way it went.
TEST_F(DataSetSearchTest, StartPointsAndDirectionsAndFetchingOnlyAsFarAsNeeded)
{
    rows(20);
    ds_->QueryAllRecords = false;
    open(QStringLiteral("select n, name from t order by n"));
    // Fewer than seven rows may be there at first; otherwise the count of 7 below would not prove
    // that the search did the fetching.
    ASSERT_LT(ds_->RecordList()->Count(), 7);

    EXPECT_TRUE(ds_->SearchRecord(QStringLiteral("N"), Variant(7), srFromBeginning));
    EXPECT_EQ(current(), 7);
    EXPECT_EQ(ds_->RecordList()->Count(), 7) << "a forward search fetches only as far as it must";

    // Without options the search goes forward from the record after the current one. It misses the
    // 7 it stands on, reads the remaining 13 rows in vain and stays where it was.
    EXPECT_FALSE(ds_->SearchRecord(QStringLiteral("N"), Variant(7), 0)) << "the search starts after the current record";
    EXPECT_EQ(current(), 7);
    EXPECT_EQ(ds_->RecordList()->Count(), 20);
    ds_->SetRecNo(7);
    EXPECT_TRUE(ds_->SearchRecord(QStringLiteral("N"), Variant(3), srBackward));
    EXPECT_EQ(current(), 3);
    // Backward searches leave out the current record too, with srFromCurrent as well, and there is
    // no other 3 before it.
    EXPECT_FALSE(ds_->SearchRecord(QStringLiteral("N"), Variant(3), srBackward | srFromCurrent));
    EXPECT_TRUE(ds_->SearchRecord(QStringLiteral("N"), Variant(12), srDontMove));
    EXPECT_EQ(current(), 3) << "srDontMove";

    // From the end every row is read and the search goes backward.
    EXPECT_TRUE(ds_->SearchRecord(QStringLiteral("NAME"), Variant("row 1*"), srFromEnd | srWildcards));
    EXPECT_EQ(current(), 19);
    EXPECT_FALSE(ds_->SearchRecord(QStringLiteral("N"), Variant(99), srFromBeginning));

    ds_->Close();
    ds_->SetSQLText(QStringLiteral("select n from t where n > 100"));
    ds_->QueryAllRecords = true;
    ds_->Open();
    EXPECT_FALSE(ds_->Locate(QStringLiteral("N"), Variant(1), {})) << "an empty data set";
}

// A "?" stands for exactly one character, so "Smith?" finds nothing, while "Sm*" fits the name
// "Sm" itself with nothing left for the star.
TEST_F(DataSetSearchTest, WildcardKeysMatchAsTheFilterLanguageDoes)
{
    openPeople();
    struct Case {
        const char* pattern;
        int options;
        int expected;
    };
    // A "*" matches any run of characters, none included, wherever it stands.
    const Case cases[] = {
        {"Sm**", srFromEnd, 5},
        {"Sm*", srFromEnd, 5},
        {"S*m*", srFromEnd, 5},
        {"Sm?th", srFromBeginning, 1},
        {"*th", srFromEnd, 2},
        {"J*s", srFromBeginning, 4},
        {"SMY*", srFromBeginning | srIgnoreCase, 2},
        {"*a*a*a*a*a*a*a*a*b", srFromBeginning, 0},
        {"Smith?", srFromBeginning, 0},
    };
    for (const Case& c : cases) {
        ds_->First();
        const bool found = ds_->SearchRecord(QStringLiteral("NAME"), Variant(c.pattern), c.options | srWildcards);
        EXPECT_EQ(found, c.expected != 0) << c.pattern;
        // The position is checked for hits alone, since a miss has no record to compare.
        if (found) {
            EXPECT_EQ(current(), c.expected) << c.pattern;
        }
    }
    // Every key is text under wildcards: a number matches its digits.
    EXPECT_TRUE(ds_->SearchRecord(QStringLiteral("AMOUNT"), Variant("7.2*"), srFromBeginning | srWildcards));
    // The amount of record 3 is 7.25, which "7.2*" fits as text.
    EXPECT_EQ(current(), 3);
}

TEST_F(DataSetSearchTest, DatesCompareWithOrWithoutTheirTime)
{
    openPeople();
    // Records 1 and 2 are of this day, but neither has this time, so the plain search fails and
    // the one with srDateOnly succeeds.
    const Variant evening = Variant::fromDate(EncodeDateTime(2024, 1, 5, 20, 0, 0, 0));
    EXPECT_FALSE(ds_->SearchRecord(QStringLiteral("D"), evening, srFromBeginning));
    EXPECT_TRUE(ds_->SearchRecord(QStringLiteral("D"), evening, srFromBeginning | srDateOnly));
    EXPECT_EQ(current(), 1);
    // Without srFromBeginning the search goes on after record 1, which is how repeated calls step
    // through the hits.
    EXPECT_TRUE(ds_->SearchRecord(QStringLiteral("D"), evening, srDateOnly));
    EXPECT_EQ(current(), 2) << "the next record of the same day";
}

TEST_F(DataSetSearchTest, RowIdSearchNeedsTheRowIdInTheSelectList)
{
    rows(5);
    open(QStringLiteral("select rowid, n from t order by n"));
    ds_->SetRecNo(4);
    // Kept as text, because it is used again after the data set has been closed and opened with
    // another statement.
    const QString rowId = ds_->RowId();
    ds_->First();
    EXPECT_TRUE(ds_->SearchRecord(QStringLiteral("rowid"), Variant(rowId), srFromBeginning));
    EXPECT_EQ(current(), 4);
    // One character too many makes a rowid that no record has. That is an ordinary miss, not an
    // error.
    EXPECT_FALSE(ds_->SearchRecord(QStringLiteral("ROWID"), Variant(rowId + QLatin1Char('x')), srFromBeginning));

    ds_->Close();
    ds_->SetSQLText(QStringLiteral("select n from t"));
    ds_->Open();
    // The rowid still belongs to a row of the table. The search is refused because this select
    // list gives it nothing to compare with.
    EXPECT_EQ(raised([&] { ds_->SearchRecord(QStringLiteral("ROWID"), Variant(rowId), srFromBeginning); }),
              QStringLiteral("You cannot search a rowid if it is not included in the select list"));
}
