// The data set's answers to a provider, against the embedded database:
// statements with "?" parameters, key fields and indexes of the updating
// table, the default order, and the provider's parameters.

#include "DataSetTestDb.h"

#include "FieldDefs.h"
#include "Fields.h"
#include "Params.h"

using datasettest::DataSetDb;
using qztest::raised;
using namespace plat;

namespace {

// Each test starts with three committed or pending rows in emp, where the primary key on id and
// the unique constraint on code give two unique indexes, only one of them primary. The tests look
// these up by constraint name, so renaming a constraint here breaks them.
class DataSetProvider : public DataSetDb {
protected:
    void SetUp() override
    {
        DataSetDb::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be checked
        // again here before any statement is run.
        if (IsSkipped())
            return;
        run({"create table emp (id number(9) constraint emp_pk primary key, name varchar2(20), "
             "code varchar2(5) constraint emp_code unique)",
             "insert into emp values (1, 'Ann', 'A')", "insert into emp values (2, 'Bob', 'B')",
             "insert into emp values (3, 'Cy', 'C')"});
    }

    // Reads through a separate query on the same session, so it sees changes that are not yet
    // committed and does not depend on the data set's own records. A missing id gives a null
    // string, which compares equal to an empty one.
    QString nameOf(int id)
    {
        TOracleQuery q;
        q.SetSession(session_.get());
        q.SQL().Add(QStringLiteral("select name from emp where id = %1").arg(id));
        q.Execute();
        return q.Eof() ? QString() : q.Field(0).toString();
    }
};

TEST_F(DataSetProvider, StatementsBindTheirMarksInOrderOfAppearance)
{
    TParams params;
    params.CreateParam(ftString, QStringLiteral("a"), ptInput)->SetAsString(QStringLiteral("x"));
    params.CreateParam(ftInteger, QStringLiteral("b"), ptInput)->SetAsInteger(2);
    // The "?" in the literal and the comment is text, not a parameter.
    EXPECT_EQ(ds_->PSExecuteStatement(
                  QStringLiteral("update emp set name = '?' || ? /* ? */ where id = ?"), &params),
              1);
    // Values go by position, not by name: the first real mark takes "x" and the second takes 2, so
    // row 2 becomes '?' || 'x' = "?x".
    EXPECT_EQ(nameOf(2), QStringLiteral("?x"));
    EXPECT_EQ(nameOf(1), QStringLiteral("Ann"));

    // The single mark uses up the parameter at index 0, and the surplus one at index 1 raises the
    // error. With no where clause, a statement that still ran would rename Ann too, which the next
    // check rules out.
    EXPECT_EQ(raised([&] { ds_->PSExecuteStatement(QStringLiteral("update emp set name = ?"), &params); }),
              QStringLiteral("No variable for parameter 1"));
    EXPECT_EQ(nameOf(1), QStringLiteral("Ann"));
}

TEST_F(DataSetProvider, AStatementThatReturnsRowsHandsOverAnOpenDataSet)
{
    TParams params;
    params.CreateParam(ftInteger, QStringLiteral("p"), ptInput)->SetAsInteger(1);
    std::unique_ptr<TDataSet> rows;
    // The result is the row count, here 2 for ids 2 and 3. The open data set is handed to the
    // caller's unique_ptr, which then owns it.
    EXPECT_EQ(ds_->PSExecuteStatement(QStringLiteral("select id, name from emp where id > ? order by id"), &params,
                                      &rows),
              2);
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(rows->Active());
    rows->First();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Bob"));
}

TEST_F(DataSetProvider, DatabaseErrorsComeBackAsDataSetErrors)
{
    TParams params;
    bool databaseError = false;
    try {
        ds_->PSExecuteStatement(QStringLiteral("delete from missing_table"), &params);
    } catch (const EDatabaseError& e) {
        // Only the type and a non-empty message are checked, not the wording. An exception of
        // another type is not caught here and fails the test.
        databaseError = !e.Message.isEmpty();
    }
    EXPECT_TRUE(databaseError);
}

TEST_F(DataSetProvider, KeyFieldsAndIndexesComeFromTheUpdatingTable)
{
    // The order clause mixes a column position with a table-qualified function call: 2 stands for
    // name, and upper(emp.code) has to be traced back to code.
    open(QStringLiteral("select id, name, code from emp order by 2 desc, upper(emp.code)"));
    EXPECT_EQ(ds_->PSGetKeyFields(), QStringLiteral("ID"));
    EXPECT_EQ(ds_->PSGetTableName().toUpper(), QStringLiteral("EMP"));

    // Asking for unique indexes also returns the primary key's, hence two entries; asking for
    // ixPrimary below narrows that to one.
    TIndexDefs* all = ds_->PSGetIndexDefs(TIndexOptions{ixUnique});
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->Count(), 2);
    const TIndexDef* pk = all->Find(QStringLiteral("EMP_PK"));
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->Fields, QStringLiteral("ID"));
    EXPECT_TRUE(pk->Options.contains(ixPrimary));
    const TIndexDef* code = all->Find(QStringLiteral("EMP_CODE"));
    ASSERT_NE(code, nullptr);
    EXPECT_FALSE(code->Options.contains(ixPrimary));
    EXPECT_EQ(ds_->PSGetIndexDefs(TIndexOptions{ixPrimary})->Count(), 1);

    const std::unique_ptr<TIndexDef> order = ds_->PSGetDefaultOrder();
    ASSERT_NE(order, nullptr);
    // Fields lists every sort column, separated by semicolons, and the other two lists repeat
    // those that are descending or case-insensitive. So "2 desc" puts NAME in Fields and
    // DescFields, and upper(code) puts CODE in Fields and CaseInsFields.
    EXPECT_EQ(order->Fields, QStringLiteral("NAME;CODE"));
    EXPECT_EQ(order->DescFields, QStringLiteral("NAME"));
    EXPECT_EQ(order->CaseInsFields, QStringLiteral("CODE"));

    // An explicit UniqueFields replaces the key found from the table, and the blanks around the
    // name are trimmed.
    ds_->UniqueFields = QStringLiteral(" CODE ");
    EXPECT_EQ(ds_->PSGetKeyFields(), QStringLiteral("CODE"));

    // The options win even though UniqueFields is still set. Switched-off index definitions give
    // an empty list, while a switched-off default order gives a null pointer.
    ds_->ProviderOptions = TOracleProviderOptions{opNoKeyFields, opNoIndexDefs, opNoDefaultOrder};
    EXPECT_EQ(ds_->PSGetKeyFields(), QString());
    EXPECT_EQ(ds_->PSGetIndexDefs(TIndexOptions{ixUnique})->Count(), 0);
    EXPECT_EQ(ds_->PSGetDefaultOrder(), nullptr);
}

TEST_F(DataSetProvider, AKeyOutsideTheSelectListGivesNoKeyFields)
{
    // Neither id nor code is selected, so no index has its column among the fields and both
    // answers are empty.
    open(QStringLiteral("select name from emp order by lower(name)"));
    EXPECT_EQ(ds_->PSGetKeyFields(), QString());
    EXPECT_EQ(ds_->PSGetIndexDefs(TIndexOptions{ixUnique})->Count(), 0);
    // A function other than UPPER gives no default order.
    EXPECT_EQ(ds_->PSGetDefaultOrder(), nullptr);
}

TEST_F(DataSetProvider, ParametersGoIntoTheMainQueryAndComeBack)
{
    ds_->PSSetCommandText(QStringLiteral("select id, name from emp where id >= :lo and name <> :skip order by id"));
    EXPECT_FALSE(ds_->Active());
    TParams params;
    params.CreateParam(ftInteger, QStringLiteral("lo"), ptInput)->SetAsInteger(2);
    params.CreateParam(ftString, QStringLiteral("skip"), ptInput)->SetAsString(QStringLiteral("Cy"));
    // The statement has no :ignored, so this parameter creates no variable and the count stays at
    // 2.
    params.CreateParam(ftUnknown, QStringLiteral("ignored"), ptInput);
    ds_->PSSetParams(&params);
    EXPECT_EQ(ds_->VariableCount(), 2);
    ds_->PSExecute();
    ASSERT_TRUE(ds_->Active());
    // id >= 2 leaves Bob and Cy, and the skip value removes Cy.
    EXPECT_EQ(ds_->RecordCount(), 1);
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Bob"));

    // Changed after the run, so the 3 read back shows that the parameters come from the current
    // variables and not from the list passed in earlier.
    ds_->SetVariable(QStringLiteral("lo"), Variant(3));
    TParams* back = ds_->PSGetParams();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Items(0)->Name.toUpper(), QStringLiteral("LO"));
    EXPECT_EQ(back->Items(0)->DataType(), ftInteger);
    EXPECT_EQ(back->Items(0)->AsInteger(), 3);
    EXPECT_EQ(back->Items(1)->DataType(), ftString);
    EXPECT_EQ(back->Items(1)->AsString(), QStringLiteral("Cy"));
}

TEST_F(DataSetProvider, TransactionsAreTheChangeLogAndTheSessionsCommit)
{
    open(QStringLiteral("select id, name, rowid from emp order by id"));
    // Relies on the order by id: First always lands on row 1, wherever the previous step left the
    // cursor.
    const auto rename = [&](const char* name) {
        ds_->First();
        ds_->Edit();
        ds_->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromLatin1(name));
        ds_->Post();
    };

    ds_->PSStartTransaction();
    EXPECT_TRUE(ds_->PSInTransaction());
    // Posts must not commit while the transaction is open, or the rollback below could not bring
    // Ann back.
    EXPECT_FALSE(ds_->CommitOnPost);
    rename("Zed");
    // Applied at once, not yet committed.
    EXPECT_EQ(nameOf(1), QStringLiteral("Zed"));
    ds_->PSEndTransaction(false);
    EXPECT_FALSE(ds_->PSInTransaction());
    EXPECT_EQ(nameOf(1), QStringLiteral("Ann"));
    // The rollback also restores the data set's own record, without reopening it.
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Ann"));

    ds_->PSStartTransaction();
    rename("Zoe");
    ds_->PSEndTransaction(true);
    EXPECT_TRUE(ds_->ChangeLog().empty());
    // Rolling back after the commit must change nothing, which proves that Zoe really reached the
    // database.
    session_->Rollback();
    EXPECT_EQ(nameOf(1), QStringLiteral("Zoe"));

    // opNoCommit: the end of the transaction is the application's.
    ds_->ProviderOptions = TOracleProviderOptions{opNoCommit};
    ds_->PSStartTransaction();
    rename("Zack");
    ds_->PSEndTransaction(true);
    // Even a successful end leaves the transaction open and its one change in the log, so the
    // session's rollback can still undo Zack.
    EXPECT_TRUE(ds_->PSInTransaction());
    EXPECT_EQ(ds_->ChangeLog().size(), 1u);
    session_->Rollback();
    EXPECT_EQ(nameOf(1), QStringLiteral("Zoe"));
}

TEST_F(DataSetProvider, ClobParametersAreWrittenAfterTheStatement)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table docs (id number(9), body clob)"});
    session_->Preferences().SetConvertCRLF(true);
    TParams params;
    params.CreateParam(ftInteger, QStringLiteral("id"), ptInput)->SetAsInteger(7);
    params.CreateParam(ftOraClob, QStringLiteral("body"), ptInput)->SetValue(Variant(QStringLiteral("line 1\r\nline 2")));
    // The second mark receives the locator of the new empty clob, and the text is then written
    // through it.
    EXPECT_EQ(ds_->PSExecuteStatement(QStringLiteral("insert into docs values (?, empty_clob()) returning body into ?"),
                                      &params),
              1);
    TOracleQuery q;
    q.SetSession(session_.get());
    // Stored without the carriage return (reading would add it back).
    q.SQL().Add(QStringLiteral("select length(body), body from docs where id = 7"));
    q.Execute();
    ASSERT_FALSE(q.Eof());
    // The text has 6 + 2 + 6 = 14 characters, and 13 once the carriage return is dropped.
    EXPECT_EQ(q.FieldAsInteger(0), 13);
    EXPECT_EQ(q.FieldAsString(1), QStringLiteral("line 1\r\nline 2"));
}

TEST_F(DataSetProvider, LobParametersOfTheMainQueryOutliveItsRuns)
{
    QZ_REQUIRE_OCI8_MODE();
    ds_->PSSetCommandText(QStringLiteral("select id from emp where id = :id or :body is null order by id"));
    TParams params;
    params.CreateParam(ftInteger, QStringLiteral("id"), ptInput)->SetAsInteger(2);
    params.CreateParam(ftOraClob, QStringLiteral("body"), ptInput);
    ds_->PSSetParams(&params);
    // The locator stays bound while the variables name it: a second run
    // binds no freed locator.
    for (int run = 0; run < 2; ++run) {
        ds_->PSExecute();
        EXPECT_TRUE(ds_->Active());
    }
    ds_->Close();
    // A null list clears the variables instead of leaving the old ones in place.
    ds_->PSSetParams(nullptr);
    EXPECT_EQ(ds_->VariableCount(), 0);
}

} // namespace
