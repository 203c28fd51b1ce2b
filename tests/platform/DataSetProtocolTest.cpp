// What a derived data set sees, in order, when the base drives it: the
// events and Internal* operations of every navigation and editing step,
// the error actions of a failing post, the ring of buffers and bookmarks.

#include "DataSetTestSupport.h"

#include <stdexcept>

using namespace dstest;

namespace {

// One row of the protocol table: setup runs unrecorded, then the events of action are compared
// with expected. State and current record are checked afterwards.
struct OrderCase {
    const char* name;
    std::function<void(TMemDataSet&)> setup;
    std::function<void(TMemDataSet&)> action;
    QStringList expected;
    TDataSetState stateAfter;
    int idAfter; // 0: the data set is closed or the id does not matter
};

QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out << QString::fromLatin1(s);
    return out;
}

// The data set must already be editing or inserting, as assigning a field in browse state throws.
void setName(TMemDataSet& ds, const char* name) { ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromLatin1(name)); }

} // namespace

// Every case starts from three people with record 1 current, so the ids in the table follow from
// that.
TEST(DataSetProtocol, EventAndOperationOrderOfEveryStep)
{
    const auto none = [](TMemDataSet&) {};
    // Deleting the last record shows the fallback after a delete: rereading the current position
    // fails because record 3 is gone, reading forward meets the end, and reading back finds record
    // 2. A post after Insert returns to the remembered record first, whereas one after Append goes
    // to the end.
    const OrderCase cases[] = {
        {"open", [](TMemDataSet& ds) { ds.Close(); }, [](TMemDataSet& ds) { ds.Open(); },
         L({"BeforeOpen", "InternalOpen", "InternalInitFieldDefs", "GetRecord(next)=OK", "AfterOpen", "AfterScroll"}),
         dsBrowse, 1},
        {"close", none, [](TMemDataSet& ds) { ds.Close(); }, L({"BeforeClose", "InternalClose", "AfterClose"}),
         dsInactive, 0},
        {"next", none, [](TMemDataSet& ds) { ds.Next(); }, L({"BeforeScroll", "GetRecord(next)=OK", "AfterScroll"}),
         dsBrowse, 2},
        {"next at the end", [](TMemDataSet& ds) { ds.Last(); }, [](TMemDataSet& ds) { ds.Next(); }, L({}), dsBrowse,
         3},
        {"prior", [](TMemDataSet& ds) { ds.Next(); }, [](TMemDataSet& ds) { ds.Prior(); },
         L({"BeforeScroll", "GetRecord(prior)=OK", "AfterScroll"}), dsBrowse, 1},
        {"first", [](TMemDataSet& ds) { ds.Last(); }, [](TMemDataSet& ds) { ds.First(); },
         L({"BeforeScroll", "InternalFirst", "GetRecord(next)=OK", "AfterScroll"}), dsBrowse, 1},
        {"last", none, [](TMemDataSet& ds) { ds.Last(); },
         L({"BeforeScroll", "InternalLast", "GetRecord(prior)=OK", "AfterScroll"}), dsBrowse, 3},
        {"edit", none, [](TMemDataSet& ds) { ds.Edit(); }, L({"BeforeEdit", "InternalEdit", "AfterEdit"}), dsEdit, 1},
        {"post an edit", [](TMemDataSet& ds) { ds.Edit(); setName(ds, "x"); }, [](TMemDataSet& ds) { ds.Post(); },
         L({"BeforePost", "InternalPost", "GetRecord(current)=OK", "AfterPost"}), dsBrowse, 1},
        {"cancel an edit", [](TMemDataSet& ds) { ds.Edit(); setName(ds, "x"); },
         [](TMemDataSet& ds) { ds.Cancel(); },
         L({"BeforeCancel", "InternalCancel", "GetRecord(current)=OK", "AfterCancel"}), dsBrowse, 1},
        {"insert", none, [](TMemDataSet& ds) { ds.Insert(); },
         L({"BeforeInsert", "InternalInitRecord", "InternalInsert", "OnNewRecord", "AfterInsert"}), dsInsert, 0},
        {"post an insert",
         [](TMemDataSet& ds) {
             // Moving on first makes the insert happen in front of record 2, so the post has a
             // position inside the data to return to.
             ds.Next();
             ds.Insert();
             // No existing record has id 9, so finding it current afterwards proves that the
             // posted record stayed current.
             ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(9);
         },
         [](TMemDataSet& ds) { ds.Post(); },
         L({"BeforePost", "InternalSetToRecord", "InternalPost", "InternalAddRecord", "GetRecord(current)=OK",
            "AfterPost"}),
         dsBrowse, 9},
        {"cancel an insert", [](TMemDataSet& ds) { ds.Insert(); }, [](TMemDataSet& ds) { ds.Cancel(); },
         L({"BeforeCancel", "InternalSetToRecord", "InternalCancel", "GetRecord(current)=OK", "AfterCancel"}),
         dsBrowse, 1},
        {"append", none, [](TMemDataSet& ds) { ds.Append(); },
         L({"BeforeInsert", "InternalInitRecord", "InternalInsert", "OnNewRecord", "AfterInsert"}), dsInsert, 0},
        {"post an append",
         [](TMemDataSet& ds) {
             ds.Append();
             ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(9);
         },
         [](TMemDataSet& ds) { ds.Post(); },
         L({"BeforePost", "InternalLast", "InternalPost", "InternalAddRecord(append)", "GetRecord(current)=OK",
            "AfterPost"}),
         dsBrowse, 9},
        {"delete", none, [](TMemDataSet& ds) { ds.Delete(); },
         L({"BeforeDelete", "BeforeScroll", "InternalDelete", "GetRecord(current)=OK", "AfterDelete", "AfterScroll"}),
         dsBrowse, 2},
        {"delete the last record", [](TMemDataSet& ds) { ds.Last(); }, [](TMemDataSet& ds) { ds.Delete(); },
         L({"BeforeDelete", "BeforeScroll", "InternalDelete", "GetRecord(current)=error", "GetRecord(next)=EOF",
            "GetRecord(prior)=OK", "AfterDelete", "AfterScroll"}),
         dsBrowse, 2},
        {"delete while inserting cancels", [](TMemDataSet& ds) { ds.Insert(); },
         [](TMemDataSet& ds) { ds.Delete(); },
         L({"BeforeCancel", "InternalSetToRecord", "InternalCancel", "GetRecord(current)=OK", "AfterCancel"}),
         dsBrowse, 1},
        {"refresh", none, [](TMemDataSet& ds) { ds.Refresh(); },
         L({"BeforeRefresh", "InternalRefresh", "GetRecord(current)=OK", "AfterRefresh"}), dsBrowse, 1},
        // Navigation first leaves the edit: a changed record is posted, an
        // unchanged one cancelled.
        {"next posts a changed edit", [](TMemDataSet& ds) { ds.Edit(); setName(ds, "x"); },
         [](TMemDataSet& ds) { ds.Next(); },
         L({"BeforePost", "InternalPost", "GetRecord(current)=OK", "AfterPost", "BeforeScroll", "GetRecord(next)=OK",
            "AfterScroll"}),
         dsBrowse, 2},
        {"next cancels an unchanged edit", [](TMemDataSet& ds) { ds.Edit(); }, [](TMemDataSet& ds) { ds.Next(); },
         L({"BeforeCancel", "InternalCancel", "GetRecord(current)=OK", "AfterCancel", "BeforeScroll",
            "GetRecord(next)=OK", "AfterScroll"}),
         dsBrowse, 2},
        {"edit on an empty data set inserts", [](TMemDataSet& ds) { ds.EmptyRows(); },
         [](TMemDataSet& ds) { ds.Edit(); },
         L({"BeforeInsert", "InternalInitRecord", "InternalInsert", "OnNewRecord", "AfterInsert"}), dsInsert, 0},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMemDataSet ds;
        makePeople(ds, 3);
        ds.Open();
        c.setup(ds);
        QStringList log;
        // Recording starts after Open and setup, whose events would otherwise come first in the
        // log.
        watchEvents(ds, log);
        c.action(ds);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(ds.State(), c.stateAfter);
        if (c.idAfter != 0) {
            EXPECT_EQ(currentId(ds), c.idAfter);
        }
        // The log is declared after the data set and so is destroyed before it. Detaching the
        // trace keeps the closing data set from writing to a dead list.
        ds.Trace = nullptr;
    }
}

// The action chosen by the OnPostError handler decides the outcome: daFail passes the database
// error on, daAbort raises EAbort instead, and daRetry runs InternalPost again without a second
// BeforePost.
TEST(DataSetProtocol, AFailingPostAnswersEachErrorAction)
{
    struct Case {
        const char* name;
        TDataAction action;
        // Must be false for the retry case, because a hook that kept throwing would be retried
        // without end.
        bool failAgain;
        QStringList expected;
        TDataSetState stateAfter;
    };
    const Case cases[] = {
        {"fail", daFail, true, L({"BeforePost", "InternalPost", "OnPostError"}), dsEdit},
        {"abort", daAbort, true, L({"BeforePost", "InternalPost", "OnPostError"}), dsEdit},
        {"retry", daRetry, false,
         L({"BeforePost", "InternalPost", "OnPostError", "InternalPost", "GetRecord(current)=OK", "AfterPost"}),
         dsBrowse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemDataSet ds;
        makePeople(ds, 3);
        ds.Open();
        ds.Edit();
        setName(ds, "x");
        QStringList log;
        watchEvents(ds, log);
        int failures = 0;
        // Stands in for a storage failure. The first call throws in every case, and later ones
        // throw only when failAgain is set.
        ds.OnInternalPost = [&](TMemDataSet*) {
            if (failures == 0 || c.failAgain) {
                ++failures;
                throw EDatabaseError(QStringLiteral("disk full"));
            }
        };
        ds.OnPostError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
            log << QStringLiteral("OnPostError");
            EXPECT_EQ(e.Message, QStringLiteral("disk full"));
            // The handler receives daFail as the preset action, so one that changes nothing lets
            // the error through.
            EXPECT_EQ(action, daFail);
            action = c.action;
        };
        switch (c.action) {
        case daFail: EXPECT_THROW(ds.Post(), EDatabaseError); break;
        case daAbort: EXPECT_THROW(ds.Post(), EAbort); break;
        case daRetry: ds.Post(); break;
        }
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(ds.State(), c.stateAfter);
        // After a failed post the typed value is still there to correct.
        EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("x"));
        ds.Trace = nullptr;
    }
}

// One handler serves three events, so the final count tells how many errors were offered to any of
// them.
TEST(DataSetProtocol, OnlyDatabaseErrorsReachTheErrorHandlers)
{
    TMemDataSet ds;
    makePeople(ds, 2);
    ds.Open();
    int handled = 0;
    ds.OnPostError = ds.OnDeleteError = ds.OnEditError = [&](TDataSet*, EDatabaseError&, TDataAction&) { ++handled; };
    // An exception of another type passes straight through Edit. No handler is asked, and the
    // state is still browse.
    ds.OnInternalEdit = [](TMemDataSet*) { throw std::runtime_error("not a database error"); };
    EXPECT_THROW(ds.Edit(), std::runtime_error);
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.OnInternalEdit = nullptr;
    // This one is a database error, so the handler sees it. As it leaves the preset action alone,
    // Delete still throws, and both records remain.
    ds.OnInternalDelete = [](TMemDataSet*) { throw EDatabaseError(QStringLiteral("locked")); };
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST(DataSetProtocol, RefusesMisuseWithThePlatformTexts)
{
    TMemDataSet ds;
    makePeople(ds, 2);
    // Set on the definition before Open, since the fields are created from the definitions when
    // the data set opens.
    ds.FieldDefs()[1]->SetRequired(true);
    ds.Open();
    // Runs a step and returns the text of its database error, or a marker if nothing was thrown,
    // so a missing error shows up as a readable mismatch. Other exception types escape and fail
    // the test.
    const auto message = [](const std::function<void()>& f) -> QString {
        try {
            f();
        } catch (const EDatabaseError& e) {
            return e.Message;
        }
        return QStringLiteral("(no error)");
    };
    EXPECT_EQ(message([&] { ds.Post(); }), QStringLiteral("Dataset not in edit or insert mode"));
    EXPECT_EQ(message([&] { ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x")); }),
              QStringLiteral("Dataset not in edit or insert mode"));
    EXPECT_EQ(message([&] { ds.FieldByName(QStringLiteral("NOPE")); }), QStringLiteral("Field 'NOPE' not found"));
    ds.Insert();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(7);
    EXPECT_EQ(message([&] { ds.Post(); }), QStringLiteral("Field 'NAME' must have a value"));
    // The missing value is found before anything is stored, and the data set stays in insert so
    // that the user can fill it in.
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
    ds.ReadOnly = true;
    EXPECT_EQ(message([&] { ds.Edit(); }), QStringLiteral("Cannot modify a read-only dataset"));
    ds.Close();
    EXPECT_EQ(message([&] { ds.Next(); }), QStringLiteral("Cannot perform this operation on a closed dataset"));
    // Once the data set has a name, it is put in front of the message. The checks above ran
    // without one.
    ds.setObjectName(QStringLiteral("People"));
    EXPECT_EQ(message([&] { ds.First(); }), QStringLiteral("People: Cannot perform this operation on a closed dataset"));
}

// The field is bound after the internal open has succeeded, so a mismatch found at that point has
// to undo the open.
TEST(DataSetProtocol, AFailedOpenClosesWhatItOpenedAndStaysInactive)
{
    TMemDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    // A persistent field whose type does not fit its definition.
    ds.Fields().Add<TStringField>(QStringLiteral("ID"));
    QStringList log;
    watchEvents(ds, log, false);
    try {
        ds.Open();
        FAIL() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Type mismatch for field 'ID', expecting: String actual: Integer"));
    }
    // InternalClose balances InternalOpen, and AfterOpen is absent because the open never
    // completed.
    EXPECT_EQ(log, L({"BeforeOpen", "InternalOpen", "InternalInitFieldDefs", "InternalClose"}));
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.AllocatedBuffers(), 0);
    ds.Trace = nullptr;
}

// FetchCount shows how many records were really read, which tells moves inside the window apart
// from those that need new data.
TEST(DataSetProtocol, TheRingFollowsTheLargestLinkAndReadsOnlyWhatItShows)
{
    TMemDataSet ds;
    makePeople(ds, 20);
    ds.FetchOnDemand = true;
    TDataSource source;
    source.SetDataSet(&ds);
    RecordingLink grid;
    grid.SetBufferCount(5);
    grid.SetDataSource(&source);
    ds.Open();
    EXPECT_EQ(ds.FetchCount, 5);
    EXPECT_EQ(ds.AllocatedBuffers(), 6); // the window and one spare
    EXPECT_EQ(grid.RecordCount(), 5);
    // Four moves from record 1 reach record 5, the last row of the window, without reading
    // anything.
    for (int i = 0; i < 4; ++i)
        ds.Next();
    EXPECT_EQ(ds.FetchCount, 5);
    EXPECT_EQ(grid.ActiveRecord(), 4);
    // The fifth move reads record 6 and scrolls: the window now shows 2 to 6, and the active row
    // stays at index 4.
    ds.Next();
    EXPECT_EQ(ds.FetchCount, 6);
    EXPECT_EQ(currentId(ds), 6);
    EXPECT_EQ(grid.ActiveRecord(), 4);

    // A larger view reads on; a smaller one drops buffers; the active
    // record stays the same record either way.
    grid.SetBufferCount(8);
    EXPECT_EQ(ds.AllocatedBuffers(), 9);
    EXPECT_EQ(ds.FetchCount, 9);
    EXPECT_EQ(currentId(ds), 6);
    // With room for two rows, the ones kept must include record 6, as the active record may not
    // change with the size of the view.
    grid.SetBufferCount(2);
    EXPECT_EQ(ds.AllocatedBuffers(), 3);
    EXPECT_EQ(currentId(ds), 6);
    // A grid reads the other shown records by moving the active record.
    const int saved = grid.ActiveRecord();
    // With two rows shown, the other one is a neighbour of record 6, either 5 or 7. The saved
    // index must be put back, or the data set would go on working with the wrong record.
    grid.SetActiveRecord(saved == 0 ? 1 : 0);
    const int other = currentId(ds);
    grid.SetActiveRecord(saved);
    EXPECT_EQ(std::abs(other - 6), 1);
    EXPECT_EQ(currentId(ds), 6);

    // Without a link the window shrinks to the one current record plus the spare.
    grid.SetDataSource(nullptr);
    EXPECT_EQ(ds.AllocatedBuffers(), 2);
    EXPECT_EQ(currentId(ds), 6);
    // Going to the end reads the remaining 11 of the 20 records.
    ds.Last();
    EXPECT_EQ(ds.FetchCount, 20);
    ds.Close();
    EXPECT_EQ(ds.AllocatedBuffers(), 0);
}

// The new record exists only in its buffer, so a window that grows around it has to read on from
// the stored records without overwriting or moving it.
TEST(DataSetProtocol, AWindowThatGrowsWhileInsertingKeepsTheNewRecordInPlace)
{
    TMemDataSet ds;
    makePeople(ds, 6);
    TDataSource source;
    source.SetDataSet(&ds);
    RecordingLink grid;
    grid.SetBufferCount(3);
    grid.SetDataSource(&source);
    ds.Open();
    ds.MoveBy(2); // record 3, the last of the window
    // The new record takes the place of record 3 in the full window, which then shows 1, 2 and the
    // new one. Record 3 has to be read again when the window grows.
    ds.Insert();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(99);
    grid.SetBufferCount(5);
    QList<int> shown;
    const int active = grid.ActiveRecord();
    for (int i = 0; i < grid.RecordCount(); ++i) {
        grid.SetActiveRecord(i);
        // A row without an id is recorded as -1, so a blank buffer would stand out in the list.
        shown << (ds.FieldByName(QStringLiteral("ID"))->IsNull() ? -1 : currentId(ds));
    }
    grid.SetActiveRecord(active);
    EXPECT_EQ(shown, QList<int>({1, 2, 99, 3, 4}));
    EXPECT_EQ(currentId(ds), 99);
    // After the post, a walk through the stored records must give the same order that the window
    // showed during the insert.
    ds.Post();
    ds.First();
    QList<int> order;
    for (; !ds.Eof(); ds.Next())
        order << currentId(ds);
    EXPECT_EQ(order, QList<int>({1, 2, 99, 3, 4, 5, 6}));
}

TEST(DataSetProtocol, NavigatesTheWindowAndCountsRecords)
{
    TMemDataSet ds;
    makePeople(ds, 10);
    TDataSource source;
    source.SetDataSet(&ds);
    RecordingLink grid;
    grid.SetBufferCount(3);
    grid.SetDataSource(&source);
    ds.Open();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    // MoveBy returns the distance really covered. From record 1, 4 steps reach 5; from there -10
    // stops after -4 with Bof set; and 20 steps from record 1 stop after 9 with Eof set.
    EXPECT_EQ(ds.MoveBy(4), 4);
    EXPECT_EQ(currentId(ds), 5);
    EXPECT_EQ(ds.RecNo(), 5);
    EXPECT_EQ(ds.MoveBy(-10), -4);
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(currentId(ds), 1);
    EXPECT_EQ(ds.MoveBy(20), 9);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(currentId(ds), 10);
    ds.SetRecNo(7);
    EXPECT_EQ(currentId(ds), 7);
    EXPECT_EQ(ds.RecordCount(), 10);
    int visited = 0;
    // Eof turns true when Next fails to find another record and not on arrival at the last one, so
    // the loop counts all ten.
    for (ds.First(); !ds.Eof(); ds.Next())
        ++visited;
    EXPECT_EQ(visited, 10);
    // A filter hides records from navigation and counting.
    ds.OnFilterRecord = [](TDataSet* d, bool& accept) { accept = d->FieldByName(QStringLiteral("ID"))->AsInteger() % 2 == 0; };
    ds.SetFiltered(true);
    EXPECT_EQ(currentId(ds), 2);
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.Last();
    EXPECT_EQ(currentId(ds), 10);
    // Record numbers count what the filter lets through, so id 10 is number 5.
    EXPECT_EQ(ds.RecNo(), 5);
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 10);
}

// A bookmark must keep naming the same record while others are added and removed around it.
TEST(DataSetProtocol, BookmarksSurviveInsertsAndDeletes)
{
    TMemDataSet ds;
    makePeople(ds, 10);
    ds.Open();
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), Variant(5), {}));
    const TBookmark five = ds.GetBookmark();
    ASSERT_EQ(five.size(), 4);
    ds.Next();
    const TBookmark six = ds.GetBookmark();
    EXPECT_EQ(ds.CompareBookmarks(five, six), -1);
    EXPECT_EQ(ds.CompareBookmarks(six, five), 1);
    // A real bookmark compares as lower than an empty one.
    EXPECT_EQ(ds.CompareBookmarks(five, TBookmark()), -1);

    ds.First();
    // The new record goes in front of record 1. Together with the removal of record 2 this leaves
    // record 5 at number 5, so the position is the same while the neighbours differ.
    ds.InsertRecord({Variant(100), Variant(QStringLiteral("new"))});
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), Variant(2), {}));
    ds.Delete();
    ds.AppendRecord({Variant(101), Variant(QStringLiteral("end"))});
    ds.GotoBookmark(five);
    EXPECT_EQ(currentId(ds), 5);
    EXPECT_EQ(ds.RecNo(), 5); // 100, 1, 3, 4, 5
    EXPECT_TRUE(ds.BookmarkValid(six));

    ds.GotoBookmark(six);
    // Deleting the bookmarked record itself makes the bookmark invalid, and going to it throws.
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(six));
    EXPECT_THROW(ds.GotoBookmark(six), EDatabaseError);
    EXPECT_FALSE(ds.BookmarkValid(TBookmark()));
    // No bookmark while inserting: the new record has none yet.
    ds.Insert();
    EXPECT_TRUE(ds.GetBookmark().isEmpty());
    ds.Cancel();
}

// Reading OldValue or NewValue looks at another buffer for a moment. The state and the modified
// flag must come back unchanged afterwards.
TEST(DataSetProtocol, TemporaryStatesReadOtherBuffersWithoutLosingTheEdit)
{
    TMemDataSet ds;
    makePeople(ds, 3);
    ds.Open();
    TField* name = ds.FieldByName(QStringLiteral("NAME"));
    // While browsing there is no pending change, so the old value equals the current one.
    EXPECT_EQ(name->OldValue(), Variant(QStringLiteral("a")));
    ds.Edit();
    name->SetAsString(QStringLiteral("changed"));
    EXPECT_TRUE(ds.Modified());
    // The stored value is still reachable after the field was overwritten, because the edit works
    // on a copy until it is posted.
    EXPECT_EQ(name->OldValue(), Variant(QStringLiteral("a")));
    EXPECT_EQ(name->NewValue(), Variant(QStringLiteral("changed")));
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_TRUE(ds.Modified());
    ds.Cancel();
    EXPECT_EQ(name->AsString(), QStringLiteral("a"));
    // A record being inserted has no stored values yet.
    ds.Insert();
    EXPECT_TRUE(name->OldValue().isNull());
    ds.Cancel();
}

TEST(DataSetProtocol, LoadingDefersActivationUntilItEnds)
{
    TMemDataSet ds;
    makePeople(ds, 2);
    ds.BeginLoading();
    // While loading, the request is only remembered; EndLoading carries it out.
    ds.SetActive(true);
    EXPECT_FALSE(ds.Active());
    ds.EndLoading();
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(currentId(ds), 1);

    // At design time a failure while opening goes to the exception
    // handler instead of escaping.
    TMemDataSet broken;
    broken.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    // A string field on an integer definition makes the open fail, as in the failed open test
    // above.
    broken.Fields().Add<TStringField>(QStringLiteral("ID"));
    QString seen;
    // The handler is installed through a free function and not on the data set, and it refers to a
    // local string. It must be removed before the test ends, or a later error would write to a
    // string that is gone.
    SetDataSetExceptionHandler([&](TDataSet*, const std::exception& e) { seen = QString::fromUtf8(e.what()); });
    broken.SetDesigning(true);
    broken.BeginLoading();
    broken.SetActive(true);
    // The remembered open fails here. At design time the call still returns normally, and the
    // error text arrives through the handler.
    broken.EndLoading();
    SetDataSetExceptionHandler(nullptr);
    EXPECT_FALSE(broken.Active());
    EXPECT_TRUE(seen.startsWith(QStringLiteral("Type mismatch")));
}
