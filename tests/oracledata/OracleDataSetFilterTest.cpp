// The data set's record filter against the embedded client: the Filter text
// and its options over a small table, OnFilterRecord before the text, the
// filtered view over records fetched before and after it was switched on,
// and the errors of the text and of the event.
#include "DataSetTestDb.h"

#include "Fields.h"

using namespace plat;
using datasettest::PeopleDb;
using qztest::raised;

namespace {

class DataSetFilterTest : public PeopleDb {
protected:
    QList<int> visible()
    {
        QList<int> out;
        for (ds_->First(); !ds_->Eof(); ds_->Next())
            out << ds_->FieldByName(QStringLiteral("N"))->AsInteger();
        return out;
    }
};

} // namespace

TEST_F(DataSetFilterTest, TheFilterTextSelectsRecordsByTheirFields)
{
    people();
    open(QStringLiteral("select n, name, d, amount from p order by n"));
    struct Case {
        const char* filter;
        TFilterOptions options;
        QList<int> expected;
    };
    const Case cases[] = {
        {"NAME = 'Sm*'", {}, {1, 5}},
        {"NAME = 'sm*'", {foCaseInsensitive}, {1, 2, 5}},
        {"NAME = 'Sm*'", {foNoPartialCompare}, {}},
        {"NAME <> 'Sm*'", {}, {2, 3, 4}},
        // NULL is a null String: equal only to another null.
        {"NAME = NULL", {}, {3}},
        {"NAME <> NULL", {}, {1, 2, 4, 5}},
        {"AMOUNT > 50", {}, {1, 4}},
        {"AMOUNT < 50", {}, {3, 5}},
        // A date column read as a number is its date-time value.
        {"FLOAT(D) - 45296 > 0.5", {}, {2, 3}},
        {"(N MOD 2 = 0) OR ([NAME] = 'Jones')", {}, {2, 4}},
        {"UPPER(NAME) = 'SMITH'", {}, {1}},
        {"LENGTH(NAME) = 2", {}, {5}},
    };
    ds_->SetFiltered(true);
    for (const Case& c : cases) {
        ds_->SetFilterOptions(c.options);
        ds_->SetFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(visible(), c.expected) << c.filter;
        EXPECT_EQ(ds_->RecordCount(), c.expected.size()) << c.filter;
    }
    ds_->SetFilter(QString());
    EXPECT_EQ(visible(), (QList<int>{1, 2, 3, 4, 5})) << "an empty text accepts every record";
}

TEST_F(DataSetFilterTest, TheViewCoversRecordsFetchedBeforeAndAfterItWasSwitchedOn)
{
    rows(20);
    int queries = 0;
    ds_->AfterQuery = [&](TOracleDataSet*) { ++queries; };
    ds_->QueryAllRecords = false;
    open(QStringLiteral("select n, name from t order by n"));
    ds_->MoveBy(9);
    ASSERT_EQ(ds_->RecordList()->Count(), 10);

    ds_->SetFilter(QStringLiteral("N MOD 2 = 0"));
    ds_->SetFiltered(true);
    EXPECT_EQ(ds_->RecordCount(), 5) << "the ten records held";
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->AsInteger(), 2) << "on the first record of the view";
    EXPECT_EQ(ds_->RecordList()->Count(), 10) << "switching the filter on fetches nothing";
    EXPECT_EQ(visible(), (QList<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20})) << "later rows are tested as they come";
    EXPECT_EQ(ds_->RecordList()->Count(), 20);

    // A new text applies at once to every record held.
    ds_->SetFilter(QStringLiteral("N > 16"));
    EXPECT_EQ(visible(), (QList<int>{17, 18, 19, 20}));

    // Rejected records stay held: switching off shows them without a query.
    ds_->SetFiltered(false);
    EXPECT_EQ(ds_->RecordCount(), 20);
    EXPECT_EQ(visible().size(), 20);
    EXPECT_EQ(queries, 1);
}

TEST_F(DataSetFilterTest, OnFilterRecordDecidesBeforeTheText)
{
    rows(6);
    ds_->SetFilter(QStringLiteral("[MISSING] = 1"));
    ds_->SetFiltered(true);
    int asked = 0;
    ds_->OnFilterRecord = [&](TDataSet* ds, bool& accept) {
        ++asked;
        accept = ds->FieldByName(QStringLiteral("N"))->AsInteger() > 6;
    };
    // Every record is rejected by the event, so the text, which names no
    // field of the data set, is never read.
    open(QStringLiteral("select n from t order by n"));
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(ds_->RecordCount(), 0);

    ds_->OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName(QStringLiteral("N"))->AsInteger() == 3; };
    EXPECT_EQ(raised([&] { ds_->RebuildFilteredView(); }), QStringLiteral("DS: Field 'MISSING' not found"))
        << "a name of the text is looked up when a record reaches it";

    ds_->SetFilter(QStringLiteral("N < 5"));
    EXPECT_EQ(visible(), (QList<int>{3}));
    ds_->OnFilterRecord = [](TDataSet*, bool&) { throw Exception(QStringLiteral("refused")); };
    EXPECT_EQ(raised([&] { ds_->RebuildFilteredView(); }), QStringLiteral("refused"));
    EXPECT_EQ(ds_->State(), dsBrowse) << "the state under test is undone";
}

TEST_F(DataSetFilterTest, ASyntaxErrorRaisesFromTheWriterAndFromOpening)
{
    rows(3);
    open(QStringLiteral("select n from t order by n"));
    ds_->SetFiltered(true);
    ds_->SetFilter(QStringLiteral("N > 1"));
    ASSERT_EQ(visible(), (QList<int>{2, 3}));
    EXPECT_FALSE(raised([&] { ds_->SetFilter(QStringLiteral("N > (1")); }).isEmpty());
    EXPECT_EQ(ds_->Filter(), QStringLiteral("N > (1")) << "the text is kept, without a parsed filter";
    ds_->RebuildFilteredView();
    EXPECT_EQ(visible(), (QList<int>{1, 2, 3}));

    ds_->Close();
    ds_->SetFilter(QStringLiteral("N >"));
    EXPECT_FALSE(raised([&] { ds_->Open(); }).isEmpty());
    EXPECT_FALSE(ds_->Active());
    ds_->SetFilter(QStringLiteral("N <= 2"));
    ds_->Open();
    EXPECT_EQ(visible(), (QList<int>{1, 2})) << "opening parses the text";
}
