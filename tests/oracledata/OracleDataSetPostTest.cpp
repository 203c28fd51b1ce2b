// Posting, deleting, locking and checking through the Oracle data set
// against the embedded client: the statements it sends, the rows a second
// session then sees, and what happens when that second session changed,
// deleted or locked the row first.
#include "DataSetTestDb.h"

#include "Fields.h"
#include "OracleErrors.h"

using namespace plat;
using datasettest::DataSetDb;
using datasettest::preparedStatements;
using qztest::raised;

namespace {

// Drives one data set through edits, posts and deletes and judges the outcome from outside. Each
// test starts from a small emp table and a second session logged on to the same database: the data
// set works through its own session, while the second one plays the other user and reads back what
// was really committed. Tests that compare statements set their options, open the data set and
// only then switch the trace on, so that the opening select stays out of the list. Expected
// statements are exact texts, line breaks and bind names included.
class PostTest : public DataSetDb {
protected:
    void SetUp() override
    {
        DataSetDb::SetUp();
        // A skip in the base set-up only returns from that function, so it has to be asked for
        // here before the database is touched.
        if (IsSkipped())
            return;
        // Two rows share the name 'bob' on purpose: the tests that use NAME as a key need one that
        // is not unique.
        run({"create table emp (n number(9) primary key, name varchar2(20), sal number(8,2))",
             "insert into emp values (1, 'ann', 100)", "insert into emp values (2, 'bob', 200)",
             "insert into emp values (3, 'bob', 300)"});
        other_ = std::make_unique<TOracleSession>();
        other_->Cursor = plat::crDefault;
        other_->SetLogonUsername(QStringLiteral("scott"));
        other_->SetLogonPassword(QStringLiteral("tiger"));
        other_->SetLogonDatabase(path_);
        other_->LogOn();
    }

    void TearDown() override
    {
        // The second session goes before the base fixture takes down what it set up. After a
        // skipped set-up the pointer is still null, and resetting it does nothing.
        other_.reset();
        DataSetDb::TearDown();
    }

    // The rows as the second session sees them: "n name sal" each.
    QStringList seen()
    {
        // Reading through other_ is the point: work that session_ has not committed does not show
        // up here. A null column gives an empty text, so a row without a salary ends in a blank,
        // as in "4 cy ".
        TOracleQuery q;
        q.SetSession(other_.get());
        q.SQL().Add(QStringLiteral("select n, name, sal from emp order by n"));
        q.Execute();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << QStringLiteral("%1 %2 %3").arg(q.FieldAsString(0), q.FieldAsString(1), q.FieldAsString(2));
        return out;
    }

    // The statement is left uncommitted and holds its row locks until the test calls Commit or
    // Rollback on other_. Tests use this to choose between a changed row and a locked one.
    void otherRuns(const char* sql) { other_->ExecSQL(QString::fromUtf8(sql), false); }

    // Looks the field up again at each call, so the result belongs to the data set as it is open
    // now. A dotted name such as ADDR.CITY reaches one attribute of an object column.
    TField* field(const char* name) { return ds_->FieldByName(QString::fromLatin1(name)); }

    std::unique_ptr<TOracleSession> other_;
};

// The statements of the trace that are no savepoints.
QStringList withoutSavepoints(const QStringList& statements)
{
    // Savepoint names differ from one data set to the next, so they are dropped before a
    // comparison with fixed texts. The order of the remaining statements is kept.
    QStringList out;
    for (const QString& s : statements)
        if (!s.startsWith(QLatin1String("savepoint ")) && !s.startsWith(QLatin1String("rollback to savepoint ")))
            out << s;
    return out;
}

// The clause by which an update or insert hands back the row's rowid: only OCI 8 mode has it.
QString returning()
{
    // The empty text in OCI 7 mode lets the tests append the result to an expected statement
    // without asking for the mode themselves.
    return qztest::oci7Run() ? QString() : QStringLiteral("\nreturning rowid into :norq__rowid");
}

} // namespace

TEST_F(PostTest, EditsInsertsAndDeletesAreWrittenWithTheGeneratedStatements)
{
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    open(QStringLiteral("select rowid, n, name, sal from emp order by n"));
    // Switched on after the open, so the first statement traced is the check made by Edit.
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    ds_->Edit();
    field("NAME")->SetAsString(QStringLiteral("anne"));
    ds_->Post();
    ds_->Append();
    // SAL is left unset, and the insert expected below names only N and NAME.
    field("N")->SetValue(Variant(4));
    field("NAME")->SetAsString(QStringLiteral("cy"));
    ds_->Post();
    EXPECT_FALSE(ds_->RowId().isEmpty()) << "the new row's rowid comes back from the insert";
    // The second record is row 2, so it is the one missing from what the second session sees at
    // the end.
    ds_->First();
    ds_->Next();
    ds_->Delete();

    // Binds for values are numbered by the column's place in the select list, counting from 0: in
    // "rowid, n, name, sal" the rowid is 0, so N is :v1 and NAME is :v2.
    const QString check = QStringLiteral("select * from EMP where rowid = :norq__rowid");
    // Edit sends the plain check, and Post repeats it with "for update nowait" before it writes.
    // The insert has no row to check, and the delete further down goes straight to the locking
    // form.
    QStringList expected{check, check + QStringLiteral("\nfor update nowait"),
                         QStringLiteral("update EMP\nset NAME = :v2\nwhere rowid = :norq__rowid") + returning(),
                         QStringLiteral("insert into EMP\n  (N, NAME)\nvalues\n  (:v1, :v2)") + returning()};
    // Without a returning clause the client's row id of the insert is turned into text.
    if (qztest::oci7Run())
        expected << QStringLiteral("select :r from dual");
    expected << check + QStringLiteral("\nfor update nowait") << QStringLiteral("delete from EMP\nwhere rowid = :norq__rowid");
    EXPECT_EQ(withoutSavepoints(preparedStatements(trace)), expected);
    // Looks at the unfiltered trace: entry 0 is the check made by Edit, entry 1 the savepoint, and
    // the locking select follows. With the savepoint set first, rolling back to it also gives up
    // the lock.
    EXPECT_TRUE(preparedStatements(trace).at(1).startsWith(QLatin1String("savepoint NORQ__LOCKPOINT")))
        << "the lock of the post comes after the data set's savepoint";
    // CommitOnPost: the second session sees every change at once.
    EXPECT_EQ(seen(), (QStringList{QStringLiteral("1 anne 100"), QStringLiteral("3 bob 300"),
                                   QStringLiteral("4 cy ")}));
    // Three rows, one appended and one deleted.
    EXPECT_EQ(ds_->RecordCount(), 3);
}

TEST_F(PostTest, NothingChangedSendsNothingAndWithoutCommitOnPostTheSessionDecides)
{
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    // Without locking Edit sends no check, so the trace stays empty until a post really writes
    // something.
    ds_->LockingMode = lmNone;
    ds_->CommitOnPost = false;
    open(QStringLiteral("select rowid, n, name, sal from emp order by n"));
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    ds_->Edit();
    field("NAME")->SetAsString(QStringLiteral("ann  ")); // the same text once trimmed of blanks
    ds_->Post();
    // The whole trace is examined here, savepoints included: a post without a change does not even
    // set one.
    EXPECT_TRUE(preparedStatements(trace).isEmpty());
    ds_->Edit();
    field("SAL")->SetValue(Variant(150));
    ds_->Post();
    ds_->Next();
    ds_->Edit();
    // A cleared field is written as the literal null and not through a bind, as the expected
    // statement shows.
    field("SAL")->Clear();
    ds_->Post();
    EXPECT_EQ(withoutSavepoints(preparedStatements(trace)).last(),
              QStringLiteral("update EMP\nset SAL = null\nwhere rowid = :norq__rowid") + returning());
    EXPECT_EQ(seen().first(), QStringLiteral("1 ann 100")) << "nothing is committed";
    // The rollback changes the rows but not the records already fetched, which still hold 150, so
    // the refresh has to come before the field is read.
    session_->Rollback();
    ds_->Refresh();
    EXPECT_EQ(field("SAL")->AsInteger(), 100) << "the session's rollback takes both posts back";
}

TEST_F(PostTest, AKeyThatMatchesSeveralRowsChangesNoneOfThem)
{
    ds_->LockingMode = lmNone;
    // The update now looks for its row by NAME, so editing row 2 would also hit row 3.
    ds_->UniqueFields = QStringLiteral("NAME");
    open(QStringLiteral("select rowid, n, name, sal from emp order by n"));
    ds_->Next(); // bob, whose name two rows share
    ds_->Edit();
    field("SAL")->SetValue(Variant(999));
    EXPECT_FALSE(raised([&] { ds_->Post(); }).isEmpty());
    EXPECT_EQ(ds_->State(), dsEdit) << "the user's values stay to be mended";
    ds_->Cancel();
    // The commit comes before the look from outside so that an update left pending by the refused
    // post would become visible and fail the comparison.
    session_->Commit();
    EXPECT_EQ(seen(), (QStringList{QStringLiteral("1 ann 100"), QStringLiteral("2 bob 200"),
                                   QStringLiteral("3 bob 300")}));
    // The count in the message is the number of rows named 'bob'. Row 1 is not among them, and no
    // row is lost.
    EXPECT_EQ(raised([&] { ds_->Delete(); }), QStringLiteral("2 rows would be deleted: the record's key is not unique"));
    EXPECT_EQ(seen().size(), 3);
}

TEST_F(PostTest, KeysOfUniqueFieldsAreBoundAndANullKeyIsMatchedWithIsNull)
{
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    // K2 is null in the only row. "K2 = :bind" is not true for a null in SQL, so such a key part
    // needs a condition of its own.
    run({"create table kv (k1 number(5), k2 varchar2(5), v varchar2(5))", "insert into kv values (1, null, 'x')"});
    ds_->LockingMode = lmNone;
    ds_->UniqueFields = QStringLiteral("K1;K2");
    open(QStringLiteral("select rowid, k1, k2, v from kv"));
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    ds_->Edit();
    field("V")->SetAsString(QStringLiteral("y"));
    ds_->Post();
    // Only K1 is bound, as :norq__key1, and K2 becomes "is null" without a bind. V is column 3
    // after the rowid, hence :v3. The row is found by its key here, and the statement carries no
    // returning clause in either mode.
    EXPECT_EQ(withoutSavepoints(preparedStatements(trace)).last(),
              QStringLiteral("update KV\nset V = :v3\nwhere K1 = :norq__key1\nand K2 is null"));
    TOracleQuery q;
    q.SetSession(other_.get());
    q.SQL().Add(QStringLiteral("select v from kv"));
    q.Execute();
    EXPECT_EQ(q.FieldAsString(0), QStringLiteral("y"));
}

TEST_F(PostTest, ChangedDeletedAndLockedRowsAreRefusedWithTheirMessages)
{
    // One round of the table: the locking mode under test, what the second session does after the
    // row was fetched, whether it commits, and the message expected at Edit and at Post. An empty
    // message means that the step goes through.
    struct Case {
        TLockingModeOptions mode;
        const char* other;
        bool otherCommits;
        QString atEdit, atPost;
    };
    const QString changed = QStringLiteral("Record has been changed by another user");
    const QString deleted = QStringLiteral("Record has been deleted by another user");
    const QString locked = QStringLiteral("Record is locked by another user");
    // The immediate modes refuse at Edit, the delayed one lets the user type and refuses at Post.
    // A committed change by the other session reads as changed or deleted, an uncommitted one as
    // locked. With lmNone the change goes unnoticed and the post succeeds.
    const Case cases[] = {
        {lmCheckImmediate, "update emp set sal = 101 where n = 1", true, changed, {}},
        {lmCheckImmediate, "delete from emp where n = 1", true, deleted, {}},
        {lmLockImmediate, "update emp set sal = 101 where n = 1", false, locked, {}},
        {lmLockDelayed, "update emp set sal = 101 where n = 1", true, {}, changed},
        {lmLockDelayed, "select * from emp where n = 1 for update", false, {}, locked},
        {lmNone, "update emp set sal = 101 where n = 1", true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        SCOPED_TRACE(int(c.mode));
        run({"delete from emp", "insert into emp values (1, 'ann', 100)"});
        // Closing first makes every round fetch the row afresh, so the data set holds a salary of
        // 100 when the second session acts.
        ds_->Close();
        ds_->LockingMode = c.mode;
        open(QStringLiteral("select rowid, n, name, sal from emp order by n"));
        // This must follow the open: the record then still says 100 while the row says 101, which
        // is the difference the check has to find.
        otherRuns(c.other);
        if (c.otherCommits)
            other_->Commit();
        // raised hands back the message of the exception, or an empty text when none was thrown.
        // That is why the default-built strings in the table stand for success.
        const QString edit = raised([&] { ds_->Edit(); });
        EXPECT_EQ(edit, c.atEdit);
        if (edit.isEmpty()) {
            field("NAME")->SetAsString(QStringLiteral("zed"));
            EXPECT_EQ(raised([&] { ds_->Post(); }), c.atPost);
            // A refused post stays in edit state with the typed values. It is cancelled here so
            // that the next round can close the data set cleanly.
            if (ds_->State() == dsEdit)
                ds_->Cancel();
        }
        // Frees the row in the rounds that did not commit. Otherwise the "delete from emp" of the
        // next round would run into this session's lock.
        other_->Rollback();
    }
}

// The check at edit time compares LOB columns too: a CLOB by its text, a
// BLOB by its bytes.
TEST_F(PostTest, RowsWithLobColumnsAreCheckedAtEditTime)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table docs (n number(9) primary key, doc clob, pic blob)",
         "insert into docs values (1, 'doc 1', empty_blob())"});
    ds_->LockingMode = lmCheckImmediate;
    open(QStringLiteral("select rowid, n, doc, pic from docs"));
    EXPECT_EQ(raised([&] { ds_->Edit(); }), QString());
    field("DOC")->SetAsString(QStringLiteral("edited"));
    ds_->Post();
    // The check compares the row with the record as it was posted. If the record still held 'doc
    // 1' after the post, the data set would refuse its own change.
    EXPECT_EQ(raised([&] { ds_->Edit(); }), QString()) << "the posted text is the row's";
    ds_->Cancel();
    const QString changed = QStringLiteral("Record has been changed by another user");
    // The refresh brings record and row into step once more, so the refusal below can only come
    // from the second session's update.
    ds_->Refresh();
    otherRuns("update docs set doc = 'theirs'");
    other_->Commit();
    EXPECT_EQ(raised([&] { ds_->Edit(); }), changed);
}

TEST_F(PostTest, CancellingAnImmediateLockUndoesOnlyThisDataSetsWork)
{
    ds_->LockingMode = lmLockImmediate;
    ds_->CommitOnPost = true;
    open(QStringLiteral("select rowid, n, name, sal from emp order by n"));
    // Work of the session that is no business of the data set.
    session_->ExecSQL(QStringLiteral("insert into emp values (9, 'own', 0)"), false);
    // Edit sets the savepoint and then locks the row. The insert above was made before that
    // savepoint, so rolling back to it undoes the lock and leaves the insert alone.
    ds_->Edit();
    // "nowait" matters in these probes: both sessions run in one thread, so a statement that
    // waited for the lock would never return.
    EXPECT_TRUE(raised([&] { other_->ExecSQL(QStringLiteral("select * from emp where n = 1 for update nowait"), false); })
                    .startsWith(QLatin1String("ORA-00054")))
        << "the edit holds the row";
    ds_->Cancel();
    EXPECT_TRUE(raised([&] { other_->ExecSQL(QStringLiteral("select * from emp where n = 1 for update nowait"), false); })
                    .isEmpty())
        << "cancelling released the lock";
    // The second probe succeeded and so took the lock itself, which has to be given back.
    other_->Rollback();
    TOracleQuery q;
    // Asked through session_ and not through other_, because the insert has not been committed and
    // a second session would not see it.
    q.SetSession(session_.get());
    q.SQL().Add(QStringLiteral("select count(*) from emp where n = 9"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 1) << "the session's own insert is still there";

    // Two data sets of one session keep savepoints of their own.
    TOracleDataSet second;
    // Setting a savepoint under a name already in use moves it in Oracle. With a shared name,
    // cancelling in one data set could roll back to the point of the other.
    EXPECT_NE(second.LockPointName(), ds_->LockPointName());
}

TEST_F(PostTest, RefreshOptionsReadTheRowAgain)
{
    ds_->LockingMode = lmNone;
    // With locking off, nothing but the refresh before the edit can bring in the other session's
    // salary.
    ds_->RefreshOptions = TRefreshOptions{roBeforeEdit, roAfterUpdate};
    int refreshed = 0;
    ds_->AfterRefreshRecord = [&](TOracleDataSet*) { ++refreshed; };
    open(QStringLiteral("select rowid, n, name, sal from emp order by n"));
    otherRuns("update emp set sal = 111 where n = 1");
    other_->Commit();
    ds_->Edit();
    EXPECT_EQ(field("SAL")->AsInteger(), 111) << "the edit starts from the row as it is now";
    field("NAME")->SetAsString(QStringLiteral("anna"));
    ds_->Post();
    // Once before the edit and once after the update.
    EXPECT_EQ(refreshed, 2);
    // The name comes from this edit and 111 from the other session: the update sets only the
    // changed column and does not write an old salary back.
    EXPECT_EQ(seen().first(), QStringLiteral("1 anna 111"));
    EXPECT_EQ(field("NAME")->AsString(), QStringLiteral("anna"));
}

TEST_F(PostTest, DatabaseErrorsOfAPostAreTranslated)
{
    // A message row is picked by constraint name and by action, where 'I' stands for an insert.
    run({"create table msg (constraint_name varchar2(30), actions varchar2(10), parent_child varchar2(1),"
         " error_message varchar2(100))",
         "create table uq (n number(5) constraint uq_n unique)", "insert into uq values (1)",
         "insert into uq values (2)",
         "insert into msg values ('UQ_N', 'I', '*', 'That number is taken')"});
    ds_->LockingMode = lmNone;
    open(QStringLiteral("select rowid, n from uq order by n"));
    QString constraint;
    // The handler may alter the text by reference, and what it leaves there is what the caller
    // gets. The added mark proves that it ran, also on a text taken from the message table.
    ds_->OnTranslateMessage = [&](TOracleDataSet*, int code, const QString& name, QChar action, QString& message) {
        constraint = QStringLiteral("%1 %2 %3").arg(code).arg(name).arg(action);
        message += QStringLiteral("!");
    };
    ds_->Append();
    ds_->FieldByName(QStringLiteral("N"))->SetValue(Variant(1));
    const QString untranslated = raised([&] { ds_->Post(); });
    EXPECT_TRUE(untranslated.startsWith(QLatin1String("ORA-00001: unique constraint (SCOTT.UQ_N) violated")))
        << untranslated.toStdString();
    EXPECT_TRUE(untranslated.endsWith(QLatin1Char('!')));
    // ORA-00001 arrives as the number 1, and the constraint name comes without its owner: UQ_N,
    // not SCOTT.UQ_N.
    EXPECT_EQ(constraint, QStringLiteral("1 UQ_N I"));

    session_->MessageTable = QStringLiteral("msg");
    ds_->OracleDictionary().UseMessageTable = true;
    // The failed post left the record in insert state, so the same insert is simply sent again.
    // The text from the table replaces the ORA message before the handler adds its mark.
    EXPECT_EQ(raised([&] { ds_->Post(); }), QStringLiteral("That number is taken!"));
    ds_->Cancel();
    // An update is no insert: the table has no text for it.
    ds_->First();
    ds_->Edit();
    // The first row holds 1 and the second 2, so this update breaks the same constraint as the
    // insert did.
    ds_->FieldByName(QStringLiteral("N"))->SetValue(Variant(2));
    EXPECT_TRUE(raised([&] { ds_->Post(); }).startsWith(QLatin1String("ORA-00001")));
}

TEST_F(PostTest, ConstraintsAreCheckedInTheClientAsValuesAreTypedAndBeforeACachedPost)
{
    // One constraint of each kind: a key of one column, a check on one column and a key over two
    // columns. The first two can be judged as soon as their field is set.
    run({"create table dept (deptno number(2) constraint pk_dept primary key, loc varchar2(13) "
         "constraint ck_loc check (loc <> 'NOWHERE'), a number(2), b number(2), constraint uk_ab unique (a, b))",
         "insert into dept values (10, 'ROME', 1, 1)"});
    ds_->OracleDictionary().EnforceConstraints = true;
    // A cached post sends no insert to the server, so the refusals below have to come from the
    // client's own checks.
    ds_->CachedUpdates = true;
    ds_->LockingMode = lmNone;
    open(QStringLiteral("select rowid, deptno, loc, a, b from dept"));
    ds_->Append();
    EXPECT_FALSE(raised([&] { ds_->FieldByName(QStringLiteral("DEPTNO"))->SetAsInteger(10); }).isEmpty())
        << "the key is taken";
    ds_->FieldByName(QStringLiteral("DEPTNO"))->SetAsInteger(20);
    EXPECT_FALSE(raised([&] { ds_->FieldByName(QStringLiteral("LOC"))->SetAsString(QStringLiteral("NOWHERE")); })
                     .isEmpty());
    ds_->FieldByName(QStringLiteral("LOC"))->SetAsString(QStringLiteral("PARIS"));
    // A key of two columns waits for the post.
    ds_->FieldByName(QStringLiteral("A"))->SetAsInteger(1);
    ds_->FieldByName(QStringLiteral("B"))->SetAsInteger(1);
    // The pair (1, 1) belongs to the row of department 10. The refused post keeps the insert open,
    // and changing B to 2 makes the pair free.
    EXPECT_FALSE(raised([&] { ds_->Post(); }).isEmpty());
    EXPECT_EQ(ds_->State(), dsInsert);
    ds_->FieldByName(QStringLiteral("B"))->SetAsInteger(2);
    EXPECT_EQ(raised([&] { ds_->Post(); }), QString());

    // A disabled constraint is never checked in the client.
    ds_->Edit();
    TStringList disabled;
    disabled.Add(QStringLiteral("CK_LOC"));
    ds_->OracleDictionary().SetDisabledConstraints(disabled);
    EXPECT_EQ(raised([&] { ds_->FieldByName(QStringLiteral("LOC"))->SetAsString(QStringLiteral("NOWHERE")); }),
              QString());
    ds_->Cancel();
}

TEST_F(PostTest, ObjectColumnsAreWrittenThroughTheirAttributes)
{
    QZ_REQUIRE_OCI8_MODE();
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    run({"create type addr_t as object (street varchar2(20), city varchar2(20))",
        "create table people (id number(9), addr addr_t)", "insert into people values (1, addr_t('Main', 'Rome'))",
        "insert into people values (2, null)"});
    ds_->LockingMode = lmNone;
    open(QStringLiteral("select rowid, id, addr from people order by id"));
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    // The row's object stays: only the changed attribute is assigned.
    ds_->Edit();
    // The attributes have numbers of their own after the column: ID is 1, ADDR 2, STREET 3 and
    // CITY 4, so the city is bound as :v4.
    field("ADDR.CITY")->SetAsString(QStringLiteral("Milan"));
    ds_->Post();
    // A null object is made whole.
    ds_->Next();
    ds_->Edit();
    // There is no object yet whose attribute could be assigned, so the update builds one with the
    // type's constructor and passes null for the city.
    field("ADDR.STREET")->SetAsString(QStringLiteral("Elm"));
    ds_->Post();
    ds_->Append();
    field("ID")->SetValue(Variant(3));
    field("ADDR.CITY")->SetAsString(QStringLiteral("Pisa"));
    ds_->Post();
    // Without a value in any attribute the object is gone.
    ds_->First();
    ds_->Edit();
    field("ADDR.STREET")->Clear();
    field("ADDR.CITY")->Clear();
    ds_->Post();

    const QString byRowId = QStringLiteral("\nwhere rowid = :norq__rowid") + returning();
    // The alias t is there because Oracle reaches the attributes of an object column only through
    // a table alias.
    EXPECT_EQ(withoutSavepoints(preparedStatements(trace)),
        (QStringList{QStringLiteral("update PEOPLE t\nset t.ADDR.CITY = :v4") + byRowId,
            QStringLiteral("update PEOPLE t\nset t.ADDR = SCOTT.ADDR_T(:v3, null)") + byRowId,
            QStringLiteral("insert into PEOPLE t\n  (t.ID, t.ADDR)\nvalues\n  (:v1, SCOTT.ADDR_T(null, :v4))")
                + returning(),
            QStringLiteral("update PEOPLE t\nset t.ADDR = null") + byRowId}));
    TOracleQuery q;
    q.SetSession(other_.get());
    // nvl2 tells a null object from an object whose attributes are null; the attributes alone
    // would read the same. Row 1 shows 'null', so its object is really gone.
    q.SQL().Add(QStringLiteral("select id, nvl2(p.addr, 'object', 'null'), p.addr.street, p.addr.city "
                               "from people p order by id"));
    q.Execute();
    QStringList rows;
    for (; !q.Eof(); q.Next())
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(q.FieldAsString(0), q.FieldAsString(1), q.FieldAsString(2), q.FieldAsString(3));
    EXPECT_EQ(rows,
        (QStringList{QStringLiteral("1 null  "), QStringLiteral("2 object Elm "), QStringLiteral("3 object  Pisa")}));
    // The records hold what the rows hold: a check finds nothing changed.
    ds_->LockingMode = lmCheckImmediate;
    for (ds_->First(); !ds_->Eof(); ds_->Next()) {
        EXPECT_EQ(raised([&] { ds_->Edit(); }), QString());
        ds_->Cancel();
    }
}

TEST_F(PostTest, ARefreshThroughTheOwnStatementLeavesTheCriteriaOfQueryByExampleOut)
{
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    ds_->LockingMode = lmNone;
    // The record is read again before each edit, and with roAllFields through the data set's own
    // select, the statement that also carries the criteria.
    ds_->RefreshOptions = TRefreshOptions{roBeforeEdit, roAllFields};
    open(QStringLiteral("select rowid, n, name, sal from emp order by n"));
    ds_->QBEDefinition().AllowOperators = true;
    ds_->QBEDefinition().FieldByName(QStringLiteral("NAME"))->Criterion = QStringLiteral("ann");
    ds_->ApplyQBE();
    ds_->Refresh();
    ASSERT_EQ(ds_->RecordCount(), 1);
    // Another user renames the row, which the criteria no longer select.
    otherRuns("update emp set name = 'anna' where n = 1");
    other_->Commit();
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    // With the criterion 'ann' still in the statement, this read would find no row, since the name
    // is now 'anna'.
    ds_->Edit();
    EXPECT_EQ(field("NAME")->AsString(), QStringLiteral("anna")) << "the record was read again";
    ds_->Cancel();
    const QStringList statements = preparedStatements(trace);
    ASSERT_FALSE(statements.isEmpty());
    EXPECT_FALSE(statements.first().contains(QLatin1String("QBE"), Qt::CaseInsensitive))
        << statements.first().toStdString();
    // The data set's own statement keeps its criteria.
    EXPECT_TRUE(ds_->ModifiedForQBE());
    ds_->Refresh();
    // A refresh of the whole set does apply the criterion, and no name equals 'ann' any more.
    EXPECT_EQ(ds_->RecordCount(), 0);
}

TEST_F(PostTest, KeysOfCharColumnsAreBoundAsChar)
{
    // Oracle compares a text bind with a CHAR column without blank-padding:
    // the trimmed key value must be bound as CHAR to find its row.
    run({"create table ck (code char(5) constraint pk_ck primary key, v varchar2(5))",
        "insert into ck values ('ab', 'x')"});
    ds_->LockingMode = lmNone;
    ds_->UniqueFields = QStringLiteral("CODE");
    ds_->OracleDictionary().EnforceConstraints = true;
    open(QStringLiteral("select rowid, code, v from ck"));
    // The column stores 'ab' padded to five characters, but the field gives the text without its
    // blanks, and that short text becomes the key value.
    ASSERT_EQ(field("CODE")->AsString(), QStringLiteral("ab"));
    // Gives the type of a bind of the statement the data set ran last through its work query, or
    // -1 when there is no such query or bind, so a missing bind fails the comparison. It must be
    // asked before another statement reuses the query.
    const auto boundType = [&](const char* name) {
        TOracleQuery* q = ds_->WorkQuery();
        const int index = q ? q->VariableIndex(QString::fromLatin1(name)) : -1;
        return index < 0 ? -1 : q->VariableType(index);
    };
    ds_->Edit();
    field("V")->SetAsString(QStringLiteral("y"));
    ds_->Post();
    EXPECT_EQ(boundType("norq__key1"), 97) << "the key of the update";
    // The client's key check and the rowid lookup of a new row.
    ds_->Append();
    EXPECT_FALSE(raised([&] { field("CODE")->SetAsString(QStringLiteral("ab")); }).isEmpty()) << "the key is taken";
    // Typing the key made the client look for it in the table, so the work query now holds that
    // lookup, with a bind named after the column.
    EXPECT_EQ(boundType("CODE"), 97);
    field("CODE")->SetAsString(QStringLiteral("cd"));
    ds_->Post();
    // After the post the work query holds the select that finds the new row's rowid by its key,
    // again with a bind called CODE.
    EXPECT_EQ(boundType("CODE"), 97);
    EXPECT_FALSE(ds_->RowId().isEmpty());
    ds_->First();
    ds_->Delete();
    EXPECT_EQ(boundType("norq__key1"), 97) << "the key of the delete";
    TOracleQuery q;
    q.SetSession(other_.get());
    q.SQL().Add(QStringLiteral("select code from ck"));
    q.Execute();
    EXPECT_EQ(q.FieldAsString(0).trimmed(), QStringLiteral("cd"));
}

TEST_F(PostTest, ANewRowKeyedByUniqueFieldsFindsItsRowIdThroughItsKey)
{
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    ds_->UniqueFields = QStringLiteral("N");
    open(QStringLiteral("select rowid, n, name, sal from emp order by n"));
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    ds_->Append();
    field("N")->SetValue(Variant(4));
    field("NAME")->SetAsString(QStringLiteral("dee"));
    ds_->Post();
    // With UniqueFields set, the rowid of a new row is read by a separate select on the key once
    // the insert is done.
    EXPECT_TRUE(preparedStatements(trace).contains(QStringLiteral("select rowid from EMP where\nN = :N")));
    TOracleQuery q;
    q.SetSession(other_.get());
    q.SQL().Add(QStringLiteral("select rowid from emp where n = 4"));
    q.Execute();
    EXPECT_EQ(ds_->RowId(), q.FieldAsString(0));
    // The rowid serves the check of the next edit.
    EXPECT_EQ(raised([&] { ds_->Edit(); }), QString());
    ds_->Cancel();

    // A key that two rows share finds no rowid, and the insert is undone.
    ds_->Close();
    ds_->UniqueFields = QStringLiteral("NAME");
    open(QStringLiteral("select rowid, n, name, sal from emp order by n"));
    ds_->Append();
    field("N")->SetValue(Variant(5));
    field("NAME")->SetAsString(QStringLiteral("bob"));
    // Rows 2 and 3 are already called bob, so with the new row the lookup finds three.
    EXPECT_EQ(raised([&] { ds_->Post(); }), QStringLiteral("Error determining ROWID: more than one record found"));
    ds_->Cancel();
    // Committing would make a leftover insert visible to the second session. Four rows are the
    // first three and the one posted above.
    session_->Commit();
    EXPECT_EQ(seen().size(), 4);
}

TEST_F(PostTest, KeyColumnsComeFromThePrimaryKeyElseFromAUniqueKey)
{
    // K1 also has a unique column c, so the test shows that the primary key is preferred. Its
    // columns are declared as (b, a), against their order in the table, to show which order is
    // returned.
    run({"create table k1 (a number(5), b number(5), c number(5) constraint k1_c unique, "
         "constraint k1_pk primary key (b, a))",
        "create table k2 (x number(5), y number(5), constraint k2_u unique (y, x))", "create table k3 (z number(5))"});
    open(QStringLiteral("select rowid, a, b from k1"));
    // KeyColumns hands back null when it finds no usable key, which is turned into 'none' here.
    // With checkFields set, a key counts only if the open data set has a field for each of its
    // columns.
    const auto keys = [&](const char* table, bool checkFields) {
        std::unique_ptr<TStringList> columns = ds_->KeyColumns(
            ds_->PrepareWorkQuery(true), QStringLiteral("SCOTT"), QString::fromLatin1(table), checkFields);
        return columns ? columns->Text().trimmed().replace(QLatin1String("\r\n"), QLatin1String(","))
                       : QStringLiteral("none");
    };
    EXPECT_EQ(keys("K1", true), QStringLiteral("B,A"));
    EXPECT_EQ(keys("K2", false), QStringLiteral("Y,X"));
    EXPECT_EQ(keys("K2", true), QStringLiteral("none")) << "X and Y have no fields";
    EXPECT_EQ(keys("K3", false), QStringLiteral("none"));

    // Without UniqueFields the key comes from the updating table.
    TStringList names;
    ds_->LoadKeyFields(names);
    // B and A of K1, the table of the open select. K3 has no key at all, so naming it as the
    // updating table makes the same call fail.
    EXPECT_EQ(names.Count(), 2);
    ds_->SetUpdatingTable(QStringLiteral("k3"));
    EXPECT_EQ(raised([&] { ds_->LoadKeyFields(names); }),
        QStringLiteral("DS: Primary or Unique key columns must be included"));
}

TEST_F(PostTest, ACollectionDetailGivesItsMasterRowAnEmptyCollectionFirst)
{
    QZ_REQUIRE_OCI8_MODE();
    // Both collections start as null, and Oracle cannot insert into a null collection through
    // TABLE(...). The second row is there to show that the change stays with one row.
    run({"create type tags_t as table of varchar2(10)", "create table box (id number(9), tags tags_t)",
        "insert into box values (1, null)", "insert into box values (2, null)"});
    TOracleDataSet master;
    master.SetSession(session_.get());
    ds_->SetMaster(&master);
    ds_->SetUpdatingTable(QStringLiteral("TABLE(select b.tags from box b where b.id = :id)"));
    ds_->DeclareVariable(QStringLiteral("id"), 3);
    // The master is never opened, so the variable that picks its row is set by hand: id 1.
    ds_->SetVariable(QStringLiteral("id"), Variant(1));
    ASSERT_TRUE(ds_->IsCollectionSource());
    ds_->InitCollectionColumns();
    // The update is still part of session_'s transaction and must be committed before the second
    // session can count on it.
    session_->Commit();
    TOracleQuery q;
    q.SetSession(other_.get());
    q.SQL().Add(QStringLiteral("select id from box where tags is not null order by id"));
    q.Execute();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldAsInteger(0), 1);
    q.Next();
    EXPECT_TRUE(q.Eof()) << "only the master's row";
    // The local master is destroyed at the end of this test, before the fixture's data set, so the
    // link is taken off while both exist.
    ds_->SetMaster(nullptr);
}

TEST_F(PostTest, ConstraintsOnColumnsWhoseNamesNeedQuotesAreCheckedInTheClient)
{
    // A blank with mixed case and a reserved word: neither name works unquoted in the statements
    // that the client builds for its checks.
    run({"create table odd (\"Unit Code\" number(5) constraint odd_pk primary key, "
         "\"DATE\" number(5) constraint odd_ck check (\"DATE\" > 0))",
        "insert into odd values (1, 1)"});
    ds_->OracleDictionary().EnforceConstraints = true;
    ds_->LockingMode = lmNone;
    open(QStringLiteral("select rowid, \"Unit Code\", \"DATE\" from odd"));
    ds_->Append();
    EXPECT_FALSE(raised([&] { field("Unit Code")->SetAsInteger(1); }).isEmpty()) << "the key is taken";
    field("Unit Code")->SetAsInteger(2);
    // The client reports the broken check with the number the server would use, before anything is
    // posted.
    EXPECT_TRUE(raised([&] { field("DATE")->SetAsInteger(0); }).startsWith(QLatin1String("ORA-02290")));
    field("DATE")->SetAsInteger(5);
    EXPECT_EQ(raised([&] { ds_->Post(); }), QString());
    EXPECT_EQ(seen().size(), 3) << "emp is unchanged";
}

TEST_F(PostTest, InReleaseSevenModeANewRowTakesTheRowIdTheClientReports)
{
    const QString trace = dir_.file(QStringLiteral("trace.txt"));
    TOracleSession oci7;
    oci7.Cursor = plat::crDefault;
    // Has to be set before LogOn, where the session settles on its mode.
    oci7.Preferences().SetUseOCI7(true);
    oci7.SetLogonUsername(QStringLiteral("scott"));
    oci7.SetLogonPassword(QStringLiteral("tiger"));
    oci7.SetLogonDatabase(path_);
    oci7.LogOn();
    ASSERT_FALSE(oci7.OCI8Mode());
    ds_->SetSession(&oci7);
    ds_->LockingMode = lmNone;
    open(QStringLiteral("select rowid, n, name, sal from emp order by n"));
    qztest::ScopedEnv tracing("QZDB_TRACE", QFile::encodeName(trace));
    ds_->Append();
    field("N")->SetValue(Variant(4));
    ds_->Post();
    // The update that follows finds the new row by the rowid the client reported, so a wrong rowid
    // would show as a missing name in the last comparison.
    ds_->Edit();
    field("NAME")->SetAsString(QStringLiteral("dee"));
    ds_->Post();
    // Statements of that release have no returning clause.
    QStringList written;
    // Keeps the inserts and updates only, since turning the reported row id into text and setting
    // savepoints add statements of their own.
    for (const QString& statement : preparedStatements(trace))
        if (statement.startsWith(QLatin1String("insert")) || statement.startsWith(QLatin1String("update")))
            written << statement;
    EXPECT_EQ(written,
        (QStringList{QStringLiteral("insert into EMP\n  (N)\nvalues\n  (:v1)"),
            QStringLiteral("update EMP\nset NAME = :v2\nwhere rowid = :norq__rowid")}));
    EXPECT_EQ(seen().last(), QStringLiteral("4 dee "));
    // The session is a local object, so the data set is closed and handed back to the fixture's
    // session before oci7 is destroyed.
    ds_->Close();
    ds_->SetSession(session_.get());
}

TEST_F(PostTest, DetailsTakeANewlyPostedMasterRecordAsTheirs)
{
    run({"create table dept2 (code varchar2(5) primary key)", "insert into dept2 values ('A')",
        "create table emp2 (id number(5), code varchar2(5))", "insert into emp2 values (1, 'A')"});
    ds_->LockingMode = lmNone;
    open(QStringLiteral("select rowid, code from dept2 order by code"));
    TOracleDataSet detail;
    detail.SetSession(session_.get());
    detail.SetSQLText(QStringLiteral("select rowid, id, code from emp2 where code = :code"));
    detail.DeclareVariable(QStringLiteral("code"), 5);
    detail.SetMaster(ds_.get());
    detail.SetMasterFields(QStringLiteral("CODE"));
    detail.SetDetailFields(QStringLiteral("CODE"));
    int queries = 0;
    detail.AfterQuery = [&](TOracleDataSet*) { ++queries; };
    detail.Open();
    EXPECT_EQ(detail.RecordCount(), 1);
    ds_->Append();
    field("CODE")->SetAsString(QStringLiteral("B"));
    // Taken after the key was typed, so that queries caused by the append or by the typing do not
    // count against the post.
    const int before = queries;
    ds_->Post();
    EXPECT_EQ(queries, before) << "the new master record's details are those entered with it";
    ds_->First();
    // Moving back to 'A' is a real change of master record, and it costs exactly one query.
    EXPECT_EQ(queries, before + 1);
    EXPECT_EQ(detail.RecordCount(), 1);
    detail.SetMaster(nullptr);
}

TEST_F(PostTest, ARowTriggerTakesPartInThePostAndTheRowIsReadBackAsItChangedIt)
{
    // Created after the fixture's rows were inserted, so bob keeps his lower case and his salary
    // unless a row is written again.
    run({"create trigger emp_fill before insert or update on emp for each row\n"
         "begin\n"
         "  :new.name := upper(:new.name);\n"
         "  :new.sal := nvl(:new.sal, 0) + 1;\n"
         "end;"});
    ds_->LockingMode = lmNone;
    ds_->RefreshOptions = TRefreshOptions{roAfterInsert, roAfterUpdate};
    open(QStringLiteral("select rowid, n, name, sal from emp order by n"));
    ds_->Append();
    field("N")->SetValue(Variant(4));
    field("NAME")->SetAsString(QStringLiteral("cy"));
    ds_->Post();
    // the row the trigger wrote, found again by the rowid the insert handed back
    EXPECT_EQ(field("N")->AsInteger(), 4);
    EXPECT_EQ(field("NAME")->AsString(), QStringLiteral("CY"));
    // The salary was never entered: nvl turns the null into 0 and the trigger adds 1.
    EXPECT_EQ(field("SAL")->AsInteger(), 1);
    ds_->First();
    ds_->Edit();
    field("SAL")->SetValue(Variant(500));
    ds_->Post();
    // The data set sent 500 and the trigger made it 501. Without the refresh after the update the
    // record would still show 500, and a later check would take the row for changed.
    EXPECT_EQ(field("SAL")->AsInteger(), 501);
    EXPECT_EQ(seen(), (QStringList{QStringLiteral("1 ANN 501"), QStringLiteral("2 bob 200"), QStringLiteral("3 bob 300"),
                                   QStringLiteral("4 CY 1")}));
}
