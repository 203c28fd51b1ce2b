// The Oracle data set against the embedded client: opening, browsing,
// bookmarks, record numbers and counts, lazy and unidirectional fetching,
// refresh, and the AfterFetchRecord actions.
#include "DataSetTestDb.h"

#include "DataAware.h"
#include "DataSource.h"
#include "Fields.h"

#include <QTest>
#include <QWidget>

using namespace plat;
using datasettest::DataSetDb;
using qztest::raised;
using datasettest::preparedStatements;

namespace {

class DataSetTest : public DataSetDb {};

// A link that shows count records, as a grid of that height would.
class WindowLink : public TDataLink {
public:
    explicit WindowLink(int count) { SetBufferCount(count); }
};

// Collects one column by walking from the first record to the end. The data set is left at its
// end, so a test that needs a position has to set it afterwards.
QList<int> column(TOracleDataSet& ds, const QString& name)
{
    QList<int> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(name)->AsInteger();
    return out;
}

} // namespace

TEST_F(DataSetTest, OpensASelectAndBrowsesItsRows)
{
    rows(5);
    open(QStringLiteral("select n, name from t order by n"));
    ASSERT_TRUE(ds_->Active());
    ASSERT_EQ(ds_->FieldCount(), 2);
    EXPECT_EQ(ds_->Fields()[0]->DataType(), ftInteger);
    EXPECT_EQ(ds_->Fields()[1]->DataType(), ftString);
    EXPECT_EQ(ds_->Fields()[1]->Size(), 20);
    EXPECT_EQ(ds_->RecNo(), 1) << "before any move";
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("row 1"));
    EXPECT_EQ(column(*ds_, QStringLiteral("N")), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds_->RecordCount(), 5);
    ds_->Last();
    EXPECT_EQ(ds_->RecNo(), 5);
    ds_->Prior();
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->AsInteger(), 4);
    ds_->SetRecNo(2);
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->AsInteger(), 2);
    EXPECT_FALSE(ds_->CanModify()) << "no rowid and no OnApplyRecord";
    ds_->Close();
    EXPECT_FALSE(ds_->Active());
    // The fields were made when the data set opened, so closing takes them away again.
    EXPECT_EQ(ds_->FieldCount(), 0);
}

TEST_F(DataSetTest, BookmarksAreRecordIdsThatSurviveARefreshOnlyByValue)
{
    rows(6);
    open(QStringLiteral("select n from t order by n"));
    ds_->SetRecNo(4);
    const TBookmark mark = ds_->Bookmark();
    // A bookmark is the four bytes of a record id, which is why one can be built by hand from an
    // int32_t further down.
    ASSERT_EQ(mark.size(), 4);
    ds_->First();
    EXPECT_TRUE(ds_->BookmarkValid(mark));
    ds_->GotoBookmark(mark);
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->AsInteger(), 4);
    ds_->Next();
    // The mark is on record 4 and the data set now on 5, so the mark comes first. An empty
    // bookmark, compared below, sorts after a filled one, and two empty ones are equal.
    EXPECT_EQ(ds_->CompareBookmarks(mark, ds_->Bookmark()), -1);
    EXPECT_EQ(ds_->CompareBookmarks(ds_->Bookmark(), mark), 1);
    EXPECT_EQ(ds_->CompareBookmarks({}, mark), 1);
    EXPECT_EQ(ds_->CompareBookmarks({}, {}), 0);
    // Six records were read and none has the id 99. The number in the error text shows that the
    // bytes were read back as that id.
    int32_t missing = 99;
    const TBookmark gone(reinterpret_cast<const char*>(&missing), 4);
    EXPECT_FALSE(ds_->BookmarkValid(gone));
    EXPECT_EQ(raised([&] { ds_->GotoBookmark(gone); }), QStringLiteral("DS: Bookmark not found (99)"));
}

TEST_F(DataSetTest, FetchesLazilyAsFarAsTheControlsAsk)
{
    rows(60);
    ds_->QueryAllRecords = false;
    ds_->SetReadBuffer(10);
    TDataSource source;
    source.SetDataSet(ds_.get());
    WindowLink grid(5);
    grid.SetDataSource(&source);
    open(QStringLiteral("select n from t order by n"));
    // The read buffer is 10, yet five records are held: what counts here is how many the link asks
    // to show.
    EXPECT_EQ(ds_->RecordList()->Count(), 5) << "the grid's five rows";
    // From record 1 a move by 7 ends on record 8, and fetching stops there too.
    ds_->MoveBy(7);
    EXPECT_EQ(ds_->RecordList()->Count(), 8);
    ds_->Last();
    EXPECT_EQ(ds_->RecordList()->Count(), 60);
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->AsInteger(), 60);

    // With QueryAllRecords every row is read when the query runs.
    ds_->Close();
    ds_->QueryAllRecords = true;
    ds_->Open();
    EXPECT_EQ(ds_->RecordList()->Count(), 60);
    grid.SetDataSource(nullptr);
}

// Reading forward, the data set lets go of old records as it takes in new ones, so the number of
// rows is not bounded by what it can hold.
TEST_F(DataSetTest, UnidirectionalReadsAnyNumberOfRowsInAWindow)
{
    rows(200);
    ds_->SetUnidirectional(true);
    ds_->SetReadBuffer(10);
    open(QStringLiteral("select n, name from t order by n"));
    int sum = 0, seen = 0;
    for (; !ds_->Eof(); ds_->Next()) {
        sum += ds_->FieldByName(QStringLiteral("N"))->AsInteger();
        ++seen;
        // Count includes the records already let go, so the difference is what is held at the
        // moment: at most the read buffer of 10 and one more.
        EXPECT_LE(ds_->RecordList()->Count() - ds_->RecordList()->Discarded(), 11);
    }
    EXPECT_EQ(seen, 200);
    // The sum of 1 to 200, 20100, shows that every row was read once and with its own value.
    EXPECT_EQ(sum, 200 * 201 / 2);
    EXPECT_EQ(ds_->RecordList()->Count(), 200);
    EXPECT_GT(ds_->RecordList()->Discarded(), 180);
    // The direction is fixed while the data set is open.
    EXPECT_EQ(raised([&] { ds_->SetUnidirectional(false); }),
              QStringLiteral("DS: Cannot perform this operation on an open dataset"));
}

TEST_F(DataSetTest, AUnidirectionalGridShowsOnlyValuesThatAreStillHeld)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table docs (n number(9), doc clob)"});
    for (int i = 1; i <= 40; ++i)
        session_->ExecSQL(QStringLiteral("insert into docs values (%1, 'doc %1')").arg(i), false);
    session_->Commit();
    ds_->SetUnidirectional(true);
    // The buffer is smaller than the six rows of the grid below, so the grid would still reach for
    // records that the window has left behind.
    ds_->SetReadBuffer(2);
    TDataSource source;
    source.SetDataSet(ds_.get());
    WindowLink grid(6);
    grid.SetDataSource(&source);
    open(QStringLiteral("select rowid, n, doc from docs order by n"));
    int rowsSeen = 0;
    for (; !ds_->Eof(); ds_->Next()) {
        // Every row the grid shows reads its own values, also those of
        // records the window has moved past.
        const int active = grid.ActiveRecord();
        // Goes through the rows the link has at this moment, which may be fewer than its six.
        for (int i = 0; i < grid.RecordCount(); ++i) {
            grid.SetActiveRecord(i);
            const int n = ds_->FieldByName(QStringLiteral("N"))->AsInteger();
            // The expected text is built from the N just read, so a clob that belongs to another
            // record cannot pass.
            EXPECT_EQ(ds_->FieldByName(QStringLiteral("DOC"))->AsString(), QStringLiteral("doc %1").arg(n));
        }
        // The fields read the link's active record, so it has to be put back before Next moves on
        // from it.
        grid.SetActiveRecord(active);
        ++rowsSeen;
    }
    EXPECT_EQ(rowsSeen, 40);
    grid.SetDataSource(nullptr);
}

// The trace file shows which statements were prepared. With it the test can check the text of the
// count and also that a second RecordCount sends nothing.
TEST_F(DataSetTest, CountsQueryHitsWithTheCountStatementItSends)
{
    run({"create table c (a number(5), b number(5))"});
    run({"insert into c values (1, 7)", "insert into c values (2, 7)", "insert into c values (3, 8)"});
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    // Set before the data set opens, so that its statements are traced, and in force until the
    // test ends.
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    ds_->CountAllRecords = true;
    ds_->QueryAllRecords = false;
    ds_->SetSQLText(QStringLiteral("select a from c where b = :x order by a"));
    ds_->DeclareVariable(QStringLiteral("x"), 3);
    ds_->SetVariable(QStringLiteral("x"), Variant(7));
    ds_->Open();
    EXPECT_EQ(ds_->RecordCount(), 2);
    const QStringList statements = preparedStatements(trace);
    ASSERT_FALSE(statements.isEmpty());
    // The count wraps the query as a subquery. The order by is dropped, as it has no effect on a
    // count, while the where clause stays with its variable :x.
    EXPECT_EQ(statements.last(), QStringLiteral("select count(*) from (\nselect a from c\nwhere b = :x)"));
    // Counted once per open.
    EXPECT_EQ(ds_->RecordCount(), 2);
    EXPECT_EQ(preparedStatements(trace).size(), statements.size());
    EXPECT_EQ(ds_->CountQueryHits(), 2);

    ds_->Close();
    // The next statement has no :x.
    ds_->DeleteVariables();
    ds_->SetSQLText(QStringLiteral("select a from c"));
    ds_->Open();
    EXPECT_EQ(ds_->RecordCount(), 3);
    // Without a where clause its line in the subquery stays empty.
    EXPECT_EQ(preparedStatements(trace).last(), QStringLiteral("select count(*) from (\nselect a from c\n)"));
}

TEST_F(DataSetTest, RefreshRunsTheQueryAgain)
{
    rows(3);
    open(QStringLiteral("select n from t order by n"));
    // Added while the data set is open, so the records already fetched do not include it until the
    // query runs again.
    run({"insert into t values (4, 'row 4')"});
    ds_->Refresh();
    EXPECT_EQ(column(*ds_, QStringLiteral("N")), (QList<int>{1, 2, 3, 4}));
    // Setting the text of an open data set opens it with the new text.
    ds_->SetSQLText(QStringLiteral("select n from t where n > 2 order by n"));
    EXPECT_TRUE(ds_->Active());
    EXPECT_EQ(column(*ds_, QStringLiteral("N")), (QList<int>{3, 4}));
}

// The handler can end a fetch in three ways. Stopping keeps what was read, cancelling keeps
// nothing, and pausing ends this fetch but lets a later one go on.
TEST_F(DataSetTest, AfterFetchRecordPausesStopsOrCancels)
{
    rows(10);
    int calls = 0;
    TAfterFetchRecordAction answer = afContinue;
    QList<int> seen;
    ds_->AfterFetchRecord = [&](TOracleDataSet* ds, bool accepted, TAfterFetchRecordAction& action) {
        EXPECT_TRUE(accepted);
        seen << ds->FieldByName(QStringLiteral("N"))->AsInteger();
        // The answer is given once, at the third record, and other calls leave the action as it
        // came. After a pause the counter is past 3, so the fetch started by Last runs through to
        // row 10.
        if (++calls == 3)
            action = answer;
    };
    open(QStringLiteral("select n from t order by n"));
    EXPECT_EQ(seen.size(), 10) << "the handler reads each fetched record";
    EXPECT_EQ(seen.first(), 1);
    EXPECT_EQ(seen.last(), 10);

    // Sets the answer and clears the counters before opening, since the handler already runs
    // during Open. Returns how many records that opening left.
    const auto reopen = [&](TAfterFetchRecordAction a) {
        ds_->Close();
        calls = 0;
        seen.clear();
        answer = a;
        ds_->Open();
        return ds_->RecordList()->Count();
    };
    // The third record, at which the handler said stop, is kept.
    EXPECT_EQ(reopen(afStop), 3);
    EXPECT_EQ(column(*ds_, QStringLiteral("N")), (QList<int>{1, 2, 3}));
    EXPECT_EQ(reopen(afCancel), 0);
    EXPECT_TRUE(ds_->IsEmpty());
    EXPECT_EQ(reopen(afPause), 3) << "the fetch at open ends at the third row";
    ds_->Last();
    EXPECT_EQ(ds_->RecordList()->Count(), 10) << "later fetches go on";

    // A failing handler cancels the fetch and its error reaches the caller.
    ds_->Close();
    calls = 0;
    ds_->AfterFetchRecord = [&](TOracleDataSet*, bool, TAfterFetchRecordAction&) {
        if (++calls == 2)
            throw Exception(QStringLiteral("handler failed"));
    };
    EXPECT_EQ(raised([&] { ds_->Open(); }), QStringLiteral("handler failed"));
    // The data set does not stay half open: after the error it is closed, without the record that
    // was read before it.
    EXPECT_FALSE(ds_->Active());
}

// The rows come from a cursor that a PL/SQL block opens, so a second query, CursorQuery, delivers
// them while the main query runs the block.
TEST_F(DataSetTest, OpensTheCursorABlockOpens)
{
    rows(4);
    ds_->SetSQLText(QStringLiteral("begin\r\n  open :c for select n, name from t where n >= :low order by n;\r\nend;"));
    ds_->DeclareVariable(QStringLiteral("c"), 116);
    ds_->DeclareVariable(QStringLiteral("low"), 3);
    // With :low at 2 the cursor leaves out row 1 of the four.
    ds_->SetVariable(QStringLiteral("low"), Variant(2));
    ds_->Open();
    EXPECT_TRUE(ds_->IsCursorDataSet());
    ASSERT_NE(ds_->CursorQuery(), nullptr);
    EXPECT_EQ(ds_->CursorQuery()->objectName(), QStringLiteral("CursorQuery"));
    EXPECT_EQ(ds_->ActiveQuery(), ds_->CursorQuery());
    EXPECT_EQ(column(*ds_, QStringLiteral("N")), (QList<int>{2, 3, 4}));
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("NAME"))->DataType(), ftString);
    // A refresh runs the block again.
    run({"insert into t values (9, 'row 9')"});
    ds_->Refresh();
    EXPECT_EQ(column(*ds_, QStringLiteral("N")), (QList<int>{2, 3, 4, 9}));
    // The statement is a block and not a select, so it cannot be wrapped in a count, nor does it
    // name a table to update.
    EXPECT_EQ(raised([&] { ds_->CountQueryHits(); }), QStringLiteral("Cannot count query hits for cursor dataset"));
    EXPECT_EQ(raised([&] { ds_->GetUpdatingTable(); }),
              QStringLiteral("UpdatingTable property required for cursor dataset"));
    ds_->Close();
    EXPECT_EQ(ds_->CursorQuery(), nullptr);
    // The cursor query lasts as long as the data set is open; afterwards the main query is the
    // active one again.
    EXPECT_EQ(ds_->ActiveQuery(), &ds_->MainQuery());
}

TEST_F(DataSetTest, DataAwareControlsShowAndEditItsRecords)
{
    rows(3);
    QStringList applied;
    ds_->LockingMode = lmNone;
    // The handler takes over the writing. It notes the action letter with the name and sets done
    // to report the record as dealt with.
    ds_->OnApplyRecord = [&](TOracleDataSet* ds, QChar action, bool& done, QString&) {
        applied << QString(action) + ds->FieldByName(QStringLiteral("NAME"))->AsString();
        done = true;
    };
    TDataSource source;
    source.SetDataSet(ds_.get());
    // Declared after the source, so the window and the edits it owns are destroyed while the
    // source still exists.
    QWidget window;
    auto* number = new TDBEdit(&window); // owned by the window
    number->SetDataSource(&source);
    number->SetDataField(QStringLiteral("N"));
    auto* name = new TDBEdit(&window);
    name->SetDataSource(&source);
    name->SetDataField(QStringLiteral("NAME"));
    name->move(0, 40);
    window.show();
    open(QStringLiteral("select rowid, n, name from t order by n"));
    EXPECT_EQ(number->text(), QStringLiteral("1"));
    EXPECT_EQ(name->text(), QStringLiteral("row 1"));
    ds_->Next();
    EXPECT_EQ(name->text(), QStringLiteral("row 2"));

    // Typing starts an edit; posting stores the text in the record.
    name->setCursorPosition(5);
    QTest::keyClicks(name, QStringLiteral("!"));
    EXPECT_EQ(ds_->State(), dsEdit);
    ds_->Post();
    // "U" is the action passed for a changed record. The name behind it shows that Post had
    // already moved the edit's text into the field.
    EXPECT_EQ(applied, QStringList{QStringLiteral("Urow 2!")});
    // Going to the next record and back makes the edit show what the record holds, not what was
    // left in it from typing.
    ds_->Next();
    ds_->Prior();
    EXPECT_EQ(name->text(), QStringLiteral("row 2!"));
    // Set while the data set is open, and the edit follows without being told separately.
    ds_->SetReadOnly(true);
    EXPECT_TRUE(name->isReadOnly());
}

