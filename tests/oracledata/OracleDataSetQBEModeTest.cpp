// Query-by-example mode: entering it turns the fields and the data-aware
// controls into a form for criteria, counting applies the criteria, and
// leaving puts fields and controls back and runs the query.

#include "DataSetTestDb.h"

#include "OracleDataMessages.h"
#include "OracleQBE.h"

#include "DataAware.h"
#include "Fields.h"

#include <QWidget>

namespace {

using qztest::raised;
using namespace plat;

// The low byte is red and the high byte blue, so red plus green, 0x00FFFF, gives yellow.
constexpr TColorValue yellow = 0x00FFFF;
constexpr TColorValue red = 0x0000FF;
constexpr TColorValue blue = 0xFF0000;

// Three edits watch five rows through one data source. nameEdit_ and chosenEdit_ show the same
// field, and chosenEdit_ differs in having a background set by hand, which lets a test tell a
// default colour from a chosen one.
class DataSetQBEMode : public datasettest::DataSetDb {
protected:
    void SetUp() override
    {
        DataSetDb::SetUp();
        rows(5);
        ds_->SetSQLText(QStringLiteral("select n, name, rowid from t order by n"));
        source_.SetDataSet(ds_.get());
        for (TDBEdit* edit : {&numberEdit_, &nameEdit_, &chosenEdit_})
            edit->SetDataSource(&source_);
        numberEdit_.SetDataField(QStringLiteral("N"));
        nameEdit_.SetDataField(QStringLiteral("NAME"));
        chosenEdit_.SetDataField(QStringLiteral("NAME"));
        // A limit of 7 gives the mode something to lift and to put back: the first test expects 0
        // inside the mode and 7 after it.
        numberEdit_.SetMaxLength(7);
        // A colour the user chose.
        chosenEdit_.SetColor(red);
        // The edits are children of window_, so handing out the window is enough for them to be
        // found.
        SetApplicationComponentSource([this] { return QObjectList{&window_}; });
    }

    void TearDown() override
    {
        // The function captured this, so it is replaced by an empty one before the fixture is
        // destroyed.
        SetApplicationComponentSource({});
        ds_->Close();
        DataSetDb::TearDown();
    }

    QList<int> numbers()
    {
        QList<int> out;
        for (ds_->First(); !ds_->Eof(); ds_->Next())
            out << ds_->FieldByName(QStringLiteral("N"))->AsInteger();
        return out;
    }

    TDataSource source_;
    // The window must be declared before the edits. Members are destroyed in reverse order, so the
    // edits go first and leave their parent's child list; otherwise the window would try to delete
    // objects that are members.
    QWidget window_;
    TDBEdit numberEdit_{&window_};
    TDBEdit nameEdit_{&window_};
    TDBEdit chosenEdit_{&window_};
};

// Each property is given a value that the mode has to change, is checked inside the mode and
// checked again after leaving. The last part shows that closing, not leaving, takes the criteria
// out of the statement.
TEST_F(DataSetQBEMode, EnteringAndLeavingRestoresFieldsAndControls)
{
    TQBEDefinition& qbe = ds_->QBEDefinition();
    qbe.AllowOperators = true;
    qbe.QBEBackgroundColor = yellow;
    qbe.QBEFontColor = blue;
    ds_->Open();
    TField* n = ds_->FieldByName(QStringLiteral("N"));
    n->Required = true;
    // This handler answers "own" for whatever the field holds. Inside the mode Text() must give
    // the typed criterion, so the handler has to be out of the way there and back afterwards.
    n->OnGetText = [](TField*, QString& text, bool) { text = QStringLiteral("own"); };
    // A copy taken before entering, since the mode widens the set to let in characters such as
    // ">".
    const auto validChars = n->ValidChars;

    ds_->SetQBEMode(true);
    ASSERT_TRUE(ds_->QBEMode());
    EXPECT_EQ(ds_->State(), dsInsert);
    EXPECT_FALSE(n->Required);
    EXPECT_FALSE(n->ReadOnly);
    EXPECT_TRUE(n->IsValidChar(QLatin1Char('>')));
    EXPECT_EQ(numberEdit_.MaxLength(), 0);
    EXPECT_EQ(numberEdit_.Color(), yellow);
    EXPECT_EQ(numberEdit_.FontColor(), blue);
    // The hand-set red stays as it is, while the font colour, which was left at its default,
    // changes like that of the other edit.
    EXPECT_EQ(chosenEdit_.Color(), red);
    EXPECT_EQ(chosenEdit_.FontColor(), blue);

    // A numeric field takes an operator criterion as text.
    n->SetText(QStringLiteral("> 3"));
    EXPECT_EQ(n->Text(), QStringLiteral("> 3"));
    // Counting applies the criteria; the record is no record to post.
    EXPECT_EQ(ds_->CountQueryHits(), 2);
    EXPECT_TRUE(IsModifiedForQBE(ds_->SQL().Text().split(QStringLiteral("\r\n"))));
    EXPECT_EQ(raised([&] { ds_->Post(); }), OracleDataMessages::QBENotAllowed);

    ds_->SetQBEMode(false);
    EXPECT_FALSE(ds_->QBEMode());
    EXPECT_EQ(numbers(), (QList<int>{4, 5}));
    EXPECT_TRUE(n->Required);
    EXPECT_EQ(n->Text(), QStringLiteral("own"));
    EXPECT_EQ(n->ValidChars, validChars);
    EXPECT_EQ(numberEdit_.MaxLength(), 7);
    EXPECT_EQ(numberEdit_.Color(), colorWindow);
    EXPECT_EQ(numberEdit_.FontColor(), colorWindowText);
    EXPECT_EQ(chosenEdit_.Color(), red);

    // The criteria stay in the statement until the data set closes.
    ds_->Close();
    EXPECT_EQ(ds_->SQL().Text().trimmed(), QStringLiteral("select n, name, rowid from t order by n"));
    ds_->Open();
    EXPECT_EQ(numbers(), (QList<int>{1, 2, 3, 4, 5}));
}

// A criterion outlives the mode: it stays in the statement for a later Refresh, and it fills the
// field when the mode is entered again.
TEST_F(DataSetQBEMode, StoredCriteriaComeBackAndACancelMayLeaveTheDataSetEmpty)
{
    ds_->Open();
    ds_->SetQBEMode(true);
    ds_->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("row 2"));
    EXPECT_EQ(ds_->CountQueryHits(), 1);
    bool asked = false;
    // The handler refers to a local variable but is stored in ds_, which outlives the test body.
    // It is therefore taken out again before the mode is left a second time.
    ds_->OnCancelQBE = [&](TOracleDataSet*, bool& requery) {
        asked = true;
        requery = false;
    };
    ds_->SetQBEMode(false);
    EXPECT_TRUE(asked);
    // With requery set to false the query does not run on leaving, so there are no records until
    // Refresh runs the statement, which still has the criterion and finds row 2.
    EXPECT_TRUE(ds_->IsEmpty());
    ds_->Refresh();
    EXPECT_EQ(numbers(), QList<int>{2});

    // The stored criterion is typed in again on the next entry.
    ds_->OnCancelQBE = nullptr;
    ds_->SetQBEMode(true);
    EXPECT_EQ(ds_->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("row 2"));
    ds_->SetQBEMode(false);
}

TEST_F(DataSetQBEMode, WhatCannotEnterTheModeIsRefused)
{
    // A cursor.
    ds_->SetSQLText(QStringLiteral("begin\r\n  open :c for select n, name from t;\r\nend;"));
    ds_->DeclareVariable(QStringLiteral("c"), 116);
    ds_->Open();
    EXPECT_EQ(raised([&] { ds_->SetQBEMode(true); }), OracleDataMessages::QBECursor);
    EXPECT_FALSE(ds_->QBEMode());
    ds_->Close();
    // The next statement has no :c, so the variable goes with the block that used it.
    ds_->DeleteVariables();

    // Pending cached updates.
    ds_->SetSQLText(QStringLiteral("select n, name, rowid from t order by n"));
    ds_->CachedUpdates = true;
    ds_->Open();
    ds_->Edit();
    ds_->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("changed"));
    // The refusal comes at both stages of a change: here while the edit is still open, and below
    // once Post has moved it to the cache. CancelUpdates drops it before caching is switched off.
    EXPECT_EQ(raised([&] { ds_->SetQBEMode(true); }), OracleDataMessages::QBEPendingUpdates);
    ds_->Post();
    EXPECT_EQ(raised([&] { ds_->SetQBEMode(true); }), OracleDataMessages::QBEPendingUpdates);
    ds_->CancelUpdates();
    ds_->CachedUpdates = false;

    // A detail whose master is empty.
    TOracleDataSet master;
    master.SetSession(session_.get());
    master.SetSQLText(QStringLiteral("select n from t where n > 100"));
    master.Open();
    // Declared after master, so it is destroyed first and its master outlives it.
    TOracleDataSet detail;
    detail.SetSession(session_.get());
    detail.SetSQLText(QStringLiteral("select n, name, rowid from t where n = :n"));
    detail.DeclareVariable(QStringLiteral("n"), 3);
    detail.SetMaster(&master);
    detail.SetMasterFields(QStringLiteral("N"));
    detail.Open();
    EXPECT_EQ(raised([&] { detail.SetQBEMode(true); }), OracleDataMessages::QBENoMaster);
}

} // namespace
