// What a data set decides from its select list when it opens (which column
// is the rowid, which text is wide, whether cached updates can work), and
// how a detail keeps to its master between requeries: its variables follow
// a master key being typed, and a master does not requery over a detail's
// cached changes.
#include "DataSetTestDb.h"

#include "Fields.h"

using namespace plat;
using datasettest::DataSetDb;
using qztest::raised;

namespace {

class OpenRules : public DataSetDb {
protected:
    void SetUp() override
    {
        DataSetDb::SetUp();
        rows(3);
    }
};

class DetailFollows : public DataSetDb {
protected:
    void SetUp() override
    {
        DataSetDb::SetUp();
        run({"create table dept (code char(5) primary key, dname varchar2(20))",
             "create table emp (empno number(9) primary key, code char(5), ename varchar2(20))",
             "insert into dept values ('AB', 'Sales')", "insert into dept values ('CD', 'Research')",
             "insert into dept values ('EF', 'Empty')",
             "insert into emp values (1, 'AB', 'Adams')", "insert into emp values (2, 'CD', 'Clark')"});
        ds_->SetSQLText(QStringLiteral("select d.code, d.dname, d.rowid from dept d order by d.code"));
        detail_ = std::make_unique<TOracleDataSet>();
        detail_->setObjectName(QStringLiteral("Detail"));
        detail_->SetSession(session_.get());
        detail_->SetSQLText(QStringLiteral("select e.empno, e.code, e.ename, e.rowid from emp e where e.code = :code"));
        detail_->DeclareVariable(QStringLiteral("code"), 5);
        detail_->SetMaster(ds_.get());
        detail_->SetMasterFields(QStringLiteral("CODE"));
    }

    void TearDown() override
    {
        detail_.reset();
        DataSetDb::TearDown();
    }

    QString variable() const { return detail_->GetVariable(QStringLiteral("code")).toString(); }

    std::unique_ptr<TOracleDataSet> detail_;
};

} // namespace

TEST_F(OpenRules, TheRowIdColumnIsFoundByNameFirstThenByItsType)
{
    // No column is named ROWID: the aliased rowid is found by its type and
    // gets no field.
    open(QStringLiteral("select rowid r, n from t order by n"));
    EXPECT_EQ(ds_->FindField(QStringLiteral("R")), nullptr);
    EXPECT_FALSE(ds_->RowId().isEmpty());
    EXPECT_TRUE(ds_->CanModify());
    ds_->Close();

    // The column named ROWID wins; a later rowid-typed column is ordinary
    // data.
    open(QStringLiteral("select n, rowid r, rowid from t order by n"));
    TField* r = ds_->FindField(QStringLiteral("R"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ds_->FindField(QStringLiteral("ROWID")), nullptr);
    EXPECT_EQ(r->AsString(), ds_->RowId());
}

TEST_F(OpenRules, CachedUpdatesNeedTheRowIdInTheSelectList)
{
    ds_->CachedUpdates = true;
    ds_->SetSQLText(QStringLiteral("select n, name from t"));
    EXPECT_EQ(raised([&] { ds_->Open(); }), QStringLiteral("CachedUpdates requires a rowid!"));
    EXPECT_FALSE(ds_->Active());

    ds_->SetSQLText(QStringLiteral("select n, name, rowid from t"));
    ds_->Open();
    EXPECT_EQ(ds_->RecordCount(), 3);
}

TEST_F(OpenRules, ForcedWideFieldsCoverTextAndClobsOnly)
{
    QZ_REQUIRE_OCI8_MODE();
    run({"create table w (s varchar2(10), c clob, n number(5))", "insert into w values ('abc', 'long text', 1)"});
    struct Case {
        bool force;
        TFieldType text, clob;
    };
    const Case cases[] = {{false, ftString, ftOraClob}, {true, ftWideString, ftWideMemo}};
    for (const Case& c : cases) {
        // The preference is read when the session logs on.
        session_->LogOff();
        session_->Preferences().SetForceWideStringFields(c.force);
        session_->LogOn();
        open(QStringLiteral("select s, c, n from w"));
        EXPECT_EQ(ds_->FieldByName(QStringLiteral("S"))->DataType(), c.text) << c.force;
        EXPECT_EQ(ds_->FieldByName(QStringLiteral("C"))->DataType(), c.clob) << c.force;
        EXPECT_EQ(ds_->FieldByName(QStringLiteral("N"))->DataType(), ftInteger) << c.force;
        EXPECT_EQ(ds_->FieldByName(QStringLiteral("S"))->AsString(), QStringLiteral("abc"));
        EXPECT_EQ(ds_->FieldByName(QStringLiteral("C"))->AsString(), QStringLiteral("long text"));
        ds_->Close();
    }
}

TEST_F(DetailFollows, VariablesFollowAMasterKeyAsItIsTypedUnlessControlsAreDisabled)
{
    ds_->Open();
    detail_->Open();
    EXPECT_EQ(variable(), QStringLiteral("AB   "));
    // A master record without details: its key is not locked.
    ds_->Last();
    ASSERT_TRUE(detail_->IsEmpty());
    EXPECT_EQ(variable(), QStringLiteral("EF   "));

    ds_->Edit();
    ds_->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("XY"));
    EXPECT_EQ(variable(), QStringLiteral("XY   ")) << "padded like the CHAR column it came from";

    ds_->DisableControls();
    ds_->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("ZZ"));
    EXPECT_EQ(variable(), QStringLiteral("XY   "));
    ds_->EnableControls();
    ds_->Cancel();

    // An inactive detail is left alone.
    detail_->Close();
    ds_->Edit();
    ds_->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("QQ"));
    EXPECT_EQ(variable(), QStringLiteral("XY   "));
    ds_->Cancel();
}

TEST_F(DetailFollows, AMasterDoesNotRequeryOverAnUnlinkedDetailsCachedChanges)
{
    // No DetailFields: the detail's records belong to the master record they
    // were made under, which a requery would lose.
    detail_->CachedUpdates = true;
    ds_->Open();
    detail_->Open();
    detail_->Edit();
    detail_->FieldByName(QStringLiteral("ENAME"))->SetAsString(QStringLiteral("Abel"));
    detail_->Post();
    ASSERT_FALSE(detail_->ChangeLog().empty());

    EXPECT_EQ(raised([&] { ds_->Refresh(); }),
              QStringLiteral("Refresh not allowed: detail records have cached updates.\r\nYou have to apply the "
                             "updates first"));
    EXPECT_EQ(detail_->FieldByName(QStringLiteral("ENAME"))->AsString(), QStringLiteral("Abel"));

    // With its changes gone the master refreshes again.
    detail_->CancelUpdates();
    ds_->Refresh();
    EXPECT_EQ(detail_->FieldByName(QStringLiteral("ENAME"))->AsString(), QStringLiteral("Adams"));

    // A linked detail finds its records again by their key: no refusal.
    detail_->SetDetailFields(QStringLiteral("CODE"));
    detail_->Open();
    detail_->Edit();
    detail_->FieldByName(QStringLiteral("ENAME"))->SetAsString(QStringLiteral("Abel"));
    detail_->Post();
    ds_->Refresh();
    EXPECT_EQ(detail_->FieldByName(QStringLiteral("ENAME"))->AsString(), QStringLiteral("Abel"));
    detail_->CancelUpdates();
}

TEST_F(OpenRules, AnExternalCursorIsReadAndForgottenAtClose)
{
    auto cursor = std::make_unique<TOracleQuery>();
    cursor->SetSession(session_.get());
    TOracleQuery block;
    block.SetSession(session_.get());
    block.SQL().Add(QStringLiteral("begin open :c for select n, name from t where n > 1 order by n; end;"));
    block.DeclareVariable(QStringLiteral("c"), 116);
    block.SetComplexVariable(QStringLiteral("c"), cursor.get());
    block.Execute();

    ds_->SetExternalCursor(cursor.get());
    ds_->Open();
    EXPECT_EQ(ds_->ActiveQuery(), cursor.get());
    QStringList names;
    for (ds_->First(); !ds_->Eof(); ds_->Next())
        names << ds_->FieldByName(QStringLiteral("NAME"))->AsString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("row 2"), QStringLiteral("row 3")}));

    // Closing forgets the application's query without freeing it; the
    // application may then free it and the data set reads its own query.
    ds_->Close();
    EXPECT_EQ(ds_->CursorQuery(), nullptr);
    cursor.reset();
    open(QStringLiteral("select n from t order by n"));
    EXPECT_EQ(ds_->ActiveQuery(), &ds_->MainQuery());
    EXPECT_EQ(ds_->RecordCount(), 3);
}

TEST_F(DetailFollows, EitherSideMayGoFirst)
{
    ds_->Open();
    detail_->Open();
    // The master goes: its detail is unlinked and closed, and opens again
    // on its own.
    ds_.reset();
    EXPECT_EQ(detail_->Master(), nullptr);
    EXPECT_FALSE(detail_->Active());
    detail_->SetVariable(QStringLiteral("code"), Variant(QStringLiteral("CD   ")));
    detail_->Open();
    EXPECT_EQ(detail_->FieldByName(QStringLiteral("ENAME"))->AsString(), QStringLiteral("Clark"));

    // A detail goes: its master scrolls on without it.
    ds_ = std::make_unique<TOracleDataSet>();
    ds_->SetSession(session_.get());
    ds_->SetSQLText(QStringLiteral("select d.code, d.rowid from dept d order by d.code"));
    detail_->SetMaster(ds_.get());
    ds_->Open();
    detail_->Open();
    detail_.reset();
    EXPECT_TRUE(ds_->Details().isEmpty());
    ds_->Next();
    ds_->Refresh();
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("CODE"))->AsString().trimmed(), QStringLiteral("AB"));

    // A detail holding cached changes cannot close: its master's going
    // unlinks it and leaves it open with them.
    auto detail = std::make_unique<TOracleDataSet>();
    detail->SetSession(session_.get());
    detail->SetSQLText(QStringLiteral("select e.empno, e.ename, e.rowid from emp e where e.code = :code"));
    detail->DeclareVariable(QStringLiteral("code"), 5);
    detail->SetMaster(ds_.get());
    detail->SetMasterFields(QStringLiteral("CODE"));
    detail->CachedUpdates = true;
    detail->Open();
    detail->Edit();
    detail->FieldByName(QStringLiteral("ENAME"))->SetAsString(QStringLiteral("Abel"));
    detail->Post();
    ds_.reset();
    EXPECT_EQ(detail->Master(), nullptr);
    EXPECT_TRUE(detail->Active());
    EXPECT_EQ(detail->ChangeLog().size(), 1u);
    detail->CancelUpdates();
}
