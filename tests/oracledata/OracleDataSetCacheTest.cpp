// Cached updates of the Oracle data set against the embedded client: how
// posts and deletes merge in the change log, that logged changes come back
// between the same neighbours when the query runs again, that cancelling
// gives back exactly the fetched rows, the update status and record count,
// closing with pending updates, and the transaction log a provider uses.
#include "DataSetTestDb.h"

#include "Fields.h"

#include <functional>

using namespace plat;
using datasettest::DataSetDb;
using qztest::raised;

namespace {

class CacheTest : public DataSetDb {
protected:
    void SetUp() override
    {
        DataSetDb::SetUp();
        if (IsSkipped())
            return;
        rows(4);
    }

public:
    // The steps the tables of cases call.
    void openCached()
    {
        ds_->CachedUpdates = true;
        open(QStringLiteral("select rowid, n, name from t order by n"));
    }

    TField* field(const char* name) { return ds_->FieldByName(QString::fromLatin1(name)); }

    // The records in order, "N name" each (with the rowid when asked).
    QStringList shown(bool withRowId = false)
    {
        QStringList out;
        for (ds_->First(); !ds_->Eof(); ds_->Next())
            out << QStringLiteral("%1 %2%3").arg(field("N")->AsString(), field("NAME")->AsString(),
                withRowId ? QLatin1Char(' ') + ds_->RowId() : QString());
        return out;
    }

    // The log, oldest first: action and position of each entry.
    QString logged()
    {
        QStringList out;
        for (const auto& entry : ds_->ChangeLog())
            out << QString(entry->Action) + QString::number(entry->Position);
        return out.join(QLatin1Char(' '));
    }

    void goTo(int n)
    {
        for (ds_->First(); !ds_->Eof(); ds_->Next())
            if (field("N")->AsInteger() == n)
                return;
        FAIL() << "no row " << n;
    }

    // A new record in front of row n (0: at the end).
    void insertBefore(int n, int newN, const char* name)
    {
        if (n == 0) {
            ds_->Append();
        } else {
            goTo(n);
            ds_->Insert();
        }
        field("N")->SetAsInteger(newN);
        field("NAME")->SetAsString(QString::fromLatin1(name));
        ds_->Post();
    }

    void edit(int n, const char* name)
    {
        goTo(n);
        ds_->Edit();
        field("NAME")->SetAsString(QString::fromLatin1(name));
        ds_->Post();
    }

    void remove(int n)
    {
        goTo(n);
        ds_->Delete();
    }

    // The rows as the database has them.
    QStringList stored()
    {
        TOracleQuery q;
        q.SetSession(session_.get());
        q.SQL().Add(QStringLiteral("select n, name from t order by n"));
        q.Execute();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << QStringLiteral("%1 %2").arg(q.FieldAsString(0), q.FieldAsString(1));
        return out;
    }
};

const QStringList fetched
    = {QStringLiteral("1 row 1"), QStringLiteral("2 row 2"), QStringLiteral("3 row 3"), QStringLiteral("4 row 4")};

// Each sequence of changes: the log it leaves, the records shown before and
// after the query runs again, and (for every one) exactly the fetched rows
// back after CancelUpdates, with the database untouched throughout.
TEST_F(CacheTest, LoggedChangesMergeSurviveARequeryAndCancelExactly)
{
    struct Case {
        const char* name;
        std::function<void(CacheTest&)> changes;
        QString log;
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {"insert, edit, then delete the new record",
            [](CacheTest& t) {
                t.insertBefore(2, 10, "new");
                t.edit(10, "edited");
                t.remove(10);
            },
            QString(), fetched},
        {"edit twice",
            [](CacheTest& t) {
                t.edit(2, "first");
                t.edit(2, "second");
            },
            QStringLiteral("U1"),
            {QStringLiteral("1 row 1"), QStringLiteral("2 second"), QStringLiteral("3 row 3"),
                QStringLiteral("4 row 4")}},
        {"edit, then delete",
            [](CacheTest& t) {
                t.edit(2, "first");
                t.remove(2);
            },
            QStringLiteral("D1"), {QStringLiteral("1 row 1"), QStringLiteral("3 row 3"), QStringLiteral("4 row 4")}},
        {"an insert moves down when a record before it is deleted",
            [](CacheTest& t) {
                t.insertBefore(3, 10, "new");
                t.remove(2);
            },
            QStringLiteral("I1 D1"),
            {QStringLiteral("1 row 1"), QStringLiteral("10 new"), QStringLiteral("3 row 3"),
                QStringLiteral("4 row 4")}},
        {"two inserts, an update and a delete",
            [](CacheTest& t) {
                t.insertBefore(1, 10, "first");
                t.insertBefore(0, 11, "last");
                t.edit(3, "changed");
                t.remove(1);
            },
            QStringLiteral("I0 I4 U3 D1"),
            {QStringLiteral("10 first"), QStringLiteral("2 row 2"), QStringLiteral("3 changed"),
                QStringLiteral("4 row 4"), QStringLiteral("11 last")}},
        {"a deleted insert lets the inserts after it close up",
            [](CacheTest& t) {
                t.insertBefore(1, 10, "a");
                t.insertBefore(2, 11, "b");
                t.remove(10);
            },
            QStringLiteral("I1"),
            {QStringLiteral("1 row 1"), QStringLiteral("11 b"), QStringLiteral("2 row 2"), QStringLiteral("3 row 3"),
                QStringLiteral("4 row 4")}},
        {"a delete logged while an insert stood before it",
            [](CacheTest& t) {
                t.insertBefore(1, 10, "a");
                t.remove(2);
                t.remove(10);
            },
            QStringLiteral("D2"), {QStringLiteral("1 row 1"), QStringLiteral("3 row 3"), QStringLiteral("4 row 4")}},
        {"an edited record deleted after a later delete",
            [](CacheTest& t) {
                t.insertBefore(4, 10, "new");
                t.edit(2, "changed");
                t.remove(3);
                t.remove(2);
            },
            QStringLiteral("I1 D1 D2"),
            {QStringLiteral("1 row 1"), QStringLiteral("10 new"), QStringLiteral("4 row 4")}},
    };
    for (const Case& c : cases)
        for (const bool requery : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (requery ? ", query run again" : ""));
            ds_->Close();
            openCached();
            const QStringList original = shown(true);
            c.changes(*this);
            EXPECT_EQ(logged(), c.log);
            EXPECT_EQ(shown(), c.shown);
            if (requery) {
                ds_->Refresh();
                EXPECT_EQ(shown(), c.shown);
            }
            EXPECT_EQ(stored(), fetched) << "nothing reaches the database";
            ds_->CancelUpdates();
            EXPECT_EQ(shown(true), original);
            EXPECT_TRUE(ds_->ChangeLog().empty());
        }
}

TEST_F(CacheTest, AnEntryKeepsTheFetchedValuesAndTheLatestEdit)
{
    openCached();
    edit(2, "first");
    edit(2, "second");
    ASSERT_EQ(ds_->ChangeLog().size(), 1u);
    TChangeLogItem* entry = ds_->ChangeLog().front().get();
    goTo(2);
    EXPECT_EQ(ds_->FindLogEntryById(entry->RecordId()), entry);
    EXPECT_EQ(ds_->FindLogEntryByRowId(ds_->RowId()), entry);
    EXPECT_EQ(field("NAME")->OldValue().toString(), QStringLiteral("row 2")) << "the old copy";
    EXPECT_FALSE(entry->ProviderEntry);
    insertBefore(3, 10, "new");
    EXPECT_EQ(ds_->FindLoggedInsertAt(2), ds_->ChangeLog().back().get());
    EXPECT_EQ(ds_->FindLoggedInsertAt(1), nullptr);
}

TEST_F(CacheTest, UpdateStatusFollowsTheLog)
{
    openCached();
    insertBefore(0, 10, "new");
    edit(2, "changed");
    const std::vector<std::pair<int, TUpdateStatus>> expected = {{10, usInserted}, {2, usModified}, {3, usUnmodified}};
    for (const auto& [n, status] : expected) {
        goTo(n);
        EXPECT_EQ(ds_->UpdateStatus(), status) << "row " << n;
    }
    ds_->Edit();
    EXPECT_EQ(ds_->UpdateStatus(), usModified) << "an edit in progress";
    ds_->Cancel();
    ds_->Insert();
    EXPECT_EQ(ds_->UpdateStatus(), usInserted);
    ds_->Cancel();

    // Without cached updates only the state tells.
    ds_->CachedUpdates = false;
    goTo(2);
    EXPECT_EQ(ds_->UpdateStatus(), usUnmodified);
}

TEST_F(CacheTest, TheCountIncludesTheLogAndCommittingKeepsTheChangesShown)
{
    ds_->CountAllRecords = true;
    openCached();
    insertBefore(1, 10, "a");
    insertBefore(0, 11, "b");
    remove(3);
    EXPECT_EQ(ds_->LoggedCountDelta(), 1);
    EXPECT_EQ(ds_->RecordCount(), 5);
    EXPECT_TRUE(ds_->UpdatesPending());

    ds_->CommitUpdates();
    EXPECT_FALSE(ds_->UpdatesPending());
    EXPECT_EQ(ds_->LoggedCountDelta(), 0);
    EXPECT_EQ(ds_->RecordCount(), 5);
    EXPECT_EQ(shown(),
        (QStringList{QStringLiteral("10 a"), QStringLiteral("1 row 1"), QStringLiteral("2 row 2"),
            QStringLiteral("4 row 4"), QStringLiteral("11 b")}));
    // Nothing was written, so the query gives the database's rows again.
    ds_->Refresh();
    EXPECT_EQ(shown(), fetched);
    EXPECT_EQ(ds_->RecordCount(), 4);
}

TEST_F(CacheTest, ClosingWithPendingUpdatesNeverDropsThemUnnoticed)
{
    openCached();
    edit(2, "changed");

    // Refused: the data set stays open with its changes.
    EXPECT_EQ(raised([&] { ds_->Close(); }),
        QStringLiteral("DS: Cannot close a dataset with pending cached updates.\nCommit or cancel them first"));
    EXPECT_TRUE(ds_->Active());
    EXPECT_EQ(shown().at(1), QStringLiteral("2 changed"));
    EXPECT_FALSE(raised([&] { ds_->SetSQLText(QStringLiteral("select rowid, n from t")); }).isEmpty())
        << "new SQL would reopen it";
    EXPECT_EQ(ds_->SQL().Text().trimmed(), QStringLiteral("select rowid, n, name from t order by n"));

    // A handler that keeps them refuses too; one that drops them, or
    // handles them itself, lets the close go on.
    int asked = 0;
    ds_->OnClosePendingUpdates = [&](TOracleDataSet*, bool&) { ++asked; };
    EXPECT_FALSE(raised([&] { ds_->Close(); }).isEmpty());
    ds_->OnClosePendingUpdates = [&](TOracleDataSet*, bool& discard) {
        ++asked;
        discard = true;
    };
    ds_->Close();
    EXPECT_FALSE(ds_->Active());
    openCached();
    edit(2, "changed");
    ds_->OnClosePendingUpdates = [&](TOracleDataSet* sender, bool&) {
        ++asked;
        sender->CancelUpdates();
    };
    ds_->Close();
    EXPECT_EQ(asked, 3);

    // Nothing pending: no question.
    openCached();
    ds_->Close();
    EXPECT_EQ(asked, 3);

    // Logging off keeps such a data set open, detached, with its changes;
    // one that then goes away says what it dropped.
    ds_->OnClosePendingUpdates = nullptr;
    openCached();
    edit(2, "changed");
    session_->LogOff();
    EXPECT_TRUE(ds_->Active());
    EXPECT_TRUE(ds_->Detached());
    EXPECT_EQ(shown().at(1), QStringLiteral("2 changed"));
    QStringList messages;
    SetDataSetMessageHook([&](const QString& m) { messages << m; });
    ds_.reset();
    SetDataSetMessageHook(nullptr);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QLatin1String("pending cached updates")));
}

// A requery that reads rows as they are needed leaves entries of rows not
// read again yet with the record ids of the run before; a record that now
// has such an id is not that entry's record.
TEST_F(CacheTest, EntriesOfRowsNotReadAgainDoNotCaptureNewRecords)
{
    openCached();
    insertBefore(1, 10, "new");
    edit(3, "changed");
    ds_->QueryAllRecords = false;
    ds_->SetReadBuffer(1);
    ds_->Refresh();
    ds_->First();
    ds_->Next();
    ds_->Next();
    ASSERT_EQ(field("N")->AsInteger(), 2);
    ASSERT_LT(ds_->RecordList()->Count(), 4) << "row 3 must not be read again yet";
    EXPECT_EQ(ds_->UpdateStatus(), usUnmodified);
    ds_->Edit();
    field("NAME")->SetAsString(QStringLiteral("two"));
    ds_->Post();
    EXPECT_EQ(shown(),
        (QStringList{QStringLiteral("10 new"), QStringLiteral("1 row 1"), QStringLiteral("2 two"),
            QStringLiteral("3 changed"), QStringLiteral("4 row 4")}));
}

// What a provider does with a transaction: the changes go to the database
// at once and the log undoes them in memory when the transaction is rolled
// back.
TEST_F(CacheTest, ATransactionLogUndoesChangesThatWentToTheDatabase)
{
    ds_->CountAllRecords = true;
    ds_->LockingMode = lmNone;
    open(QStringLiteral("select rowid, n, name from t order by n"));
    const QStringList original = shown(true);
    EXPECT_EQ(ds_->RecordCount(), 4);
    ds_->StartTransactionLog();
    ds_->CommitOnPost = false;
    EXPECT_TRUE(ds_->TransactionLogOpen());
    EXPECT_TRUE(ds_->ChangesLogged());
    EXPECT_FALSE(ds_->UpdatesPending()) << "nothing waits to be written";
    insertBefore(2, 10, "new");
    edit(3, "changed");
    remove(4);
    insertBefore(0, 11, "last");
    EXPECT_EQ(logged(), QStringLiteral("I1 U3 D4 I4"));
    EXPECT_TRUE(ds_->ChangeLog().front()->ProviderEntry);
    EXPECT_EQ(stored(),
        (QStringList{QStringLiteral("1 row 1"), QStringLiteral("2 row 2"), QStringLiteral("3 changed"),
            QStringLiteral("10 new"), QStringLiteral("11 last")}));
    EXPECT_EQ(ds_->RecordCount(), 5) << "each change counted once";

    session_->Rollback();
    ds_->CancelUpdates();
    EXPECT_FALSE(ds_->TransactionLogOpen());
    EXPECT_EQ(shown(true), original);
    EXPECT_EQ(ds_->RecordCount(), 4);
    EXPECT_EQ(stored(), fetched);

    // Committed, the log is forgotten and the changes stay.
    ds_->StartTransactionLog();
    remove(1);
    ds_->CommitUpdates();
    session_->Commit();
    EXPECT_TRUE(ds_->ChangeLog().empty());
    EXPECT_FALSE(ds_->TransactionLogOpen());
    EXPECT_EQ(ds_->RecordCount(), 3);
}

} // namespace

// Positions in a filtered data set are visible indexes; the log keeps
// record-list positions, so that records the filter hides keep their place.
TEST_F(CacheTest, ChangesInAFilteredDataSetKeepTheHiddenRecordsInPlace)
{
    ds_->OnFilterRecord
        = [](TDataSet* sender, bool& accept) { accept = sender->FieldByName(QStringLiteral("N"))->AsInteger() != 2; };
    ds_->SetFiltered(true);
    openCached();
    const QStringList original = shown(true);
    insertBefore(3, 10, "new");
    remove(3);
    EXPECT_EQ(logged(), QStringLiteral("I2 D3"));
    const QStringList changed = {QStringLiteral("1 row 1"), QStringLiteral("10 new"), QStringLiteral("4 row 4")};
    EXPECT_EQ(shown(), changed);
    ds_->Refresh();
    EXPECT_EQ(shown(), changed);
    ds_->CancelUpdates();
    EXPECT_EQ(shown(true), original);
    ds_->SetFiltered(false);
    EXPECT_EQ(shown(), fetched);
}

// Logged copies carry their own LOB values: the edited bytes for a LOB field
// that changed, the record's own for the others.
TEST_F(CacheTest, LoggedRecordsKeepTheirLobValues)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table docs (n number(9) primary key, doc clob)", "insert into docs values (1, 'doc 1')",
        "insert into docs values (2, 'doc 2')", "insert into docs values (3, 'doc 3')"});
    ds_->CachedUpdates = true;
    ds_->LockingMode = lmNone;
    open(QStringLiteral("select rowid, n, doc from docs order by n"));
    const auto docs = [&] {
        QStringList out;
        for (ds_->First(); !ds_->Eof(); ds_->Next())
            out << field("N")->AsString() + QLatin1Char(' ') + field("DOC")->AsString();
        return out;
    };
    const QStringList original = docs();
    goTo(2);
    ds_->Edit();
    field("DOC")->SetAsString(QStringLiteral("edited"));
    ds_->Post();
    goTo(3);
    ds_->Edit();
    field("N")->SetAsInteger(30);
    ds_->Post();
    ds_->Append();
    field("N")->SetAsInteger(4);
    field("DOC")->SetAsString(QStringLiteral("new"));
    ds_->Post();
    remove(1);
    const QStringList changed = {QStringLiteral("2 edited"), QStringLiteral("30 doc 3"), QStringLiteral("4 new")};
    EXPECT_EQ(docs(), changed);
    ds_->Refresh();
    EXPECT_EQ(docs(), changed);
    ds_->CancelUpdates();
    EXPECT_EQ(docs(), original);
}

TEST_F(CacheTest, CancellingEndsAnEditInProgressAndCopesWithEmptyAndClosedDataSets)
{
    openCached();
    edit(2, "changed");
    goTo(3);
    ds_->Edit();
    field("NAME")->SetAsString(QStringLiteral("typed"));
    ds_->CancelUpdates();
    EXPECT_EQ(ds_->State(), dsBrowse);
    EXPECT_EQ(shown(), fetched);

    // The only record is a cached insert: cancelling leaves nothing.
    run({"delete from t"});
    ds_->Refresh();
    insertBefore(0, 10, "new");
    ds_->Insert();
    ds_->CancelUpdates();
    EXPECT_TRUE(ds_->IsEmpty());
    EXPECT_EQ(ds_->UpdateStatus(), usUnmodified);

    insertBefore(0, 10, "new");
    ds_->OnClosePendingUpdates = [](TOracleDataSet*, bool& discard) { discard = true; };
    ds_->Close();
    ds_->StartTransactionLog();
    ds_->CancelUpdates();
    EXPECT_FALSE(ds_->TransactionLogOpen());
    EXPECT_TRUE(ds_->ChangeLog().empty());
}

// A detail's log holds the changes of every master record; each master
// record sees, counts, moves and shows again only its own.
TEST_F(CacheTest, ADetailKeepsTheChangesOfEachMasterRecordApart)
{
    run({"create table m (k number(9) primary key)", "insert into m values (1)", "insert into m values (2)",
        "create table d (n number(9) primary key, k number(9), name varchar2(20))", "insert into d values (11, 1, 'a')",
        "insert into d values (12, 1, 'b')", "insert into d values (21, 2, 'c')"});
    open(QStringLiteral("select rowid, k from m order by k"));
    TOracleDataSet detail;
    detail.setObjectName(QStringLiteral("Detail"));
    detail.SetSession(session_.get());
    detail.SetSQLText(QStringLiteral("select rowid, n, k, name from d where k = :k order by n"));
    detail.DeclareVariable(QStringLiteral("k"), 3);
    detail.SetMaster(ds_.get());
    detail.SetMasterFields(QStringLiteral("K"));
    detail.SetDetailFields(QStringLiteral("K"));
    detail.CachedUpdates = true;
    detail.LockingMode = lmNone;
    detail.Open();
    const auto names = [&] {
        QStringList out;
        for (detail.First(); !detail.Eof(); detail.Next())
            out << detail.FieldByName(QStringLiteral("NAME"))->AsString();
        return out.join(QLatin1Char(' '));
    };
    const auto add = [&](const char* name, int n) {
        detail.FieldByName(QStringLiteral("N"))->SetAsInteger(n);
        detail.FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromLatin1(name));
        detail.Post();
    };

    detail.First();
    detail.Edit();
    detail.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("a2"));
    detail.Post();
    detail.Next();
    detail.Insert();
    add("x", 13);
    EXPECT_EQ(names(), QStringLiteral("a2 x b"));
    EXPECT_EQ(detail.LoggedCountDelta(), 1);

    ds_->Next();
    EXPECT_EQ(names(), QStringLiteral("c"));
    EXPECT_EQ(detail.LoggedCountDelta(), 0);
    detail.First();
    EXPECT_EQ(detail.UpdateStatus(), usUnmodified);
    detail.Append();
    add("y", 22);
    EXPECT_EQ(names(), QStringLiteral("c y"));

    ds_->First();
    EXPECT_EQ(names(), QStringLiteral("a2 x b")) << "the other record's insert moved nothing here";
    ds_->Next();
    EXPECT_EQ(names(), QStringLiteral("c y"));

    // Cancelling undoes what is shown and forgets the rest.
    detail.CancelUpdates();
    EXPECT_EQ(names(), QStringLiteral("c"));
    ds_->First();
    EXPECT_EQ(names(), QStringLiteral("a b"));
    EXPECT_TRUE(detail.ChangeLog().empty());
}
