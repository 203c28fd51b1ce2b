// The builder window with its real diagram and table boxes: what a user
// does in a box reaches the clause lists through the window.

#include "EmbeddedDb.h"
#include "QBDiagram.h"
#include "QBObjectBrowser.h"
#include "QBEditors.h"
#include "QBTestSupport.h"
#include "QueryBuilder.h"
#include "QueryBuilderForm.h"
#include "TableFrame.h"

#include <QApplication>
#include <QMimeData>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

using qbtest::fieldTexts;

// Runs the real builder under the real window without a session, so the column rows come from the
// test itself. form_ is declared after builder_ and so is destroyed first, while the builder it
// points to still exists.
class QBWindowPartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_ = std::make_unique<TQueryBuilderForm>(&builder_);
        form_->resize(900, 600);
        form_->show();
        QApplication::processEvents();
    }

    // The n-th list of names goes to the box of the n-th table in text. SyncTables has to run
    // before GetTable, and there must be no more lists than tables, as the index is not checked.
    void from(const char* text, std::initializer_list<std::initializer_list<const char*>> columns)
    {
        builder_.Parts.SetFrom(QString::fromUtf8(text), true);
        builder_.SyncTables(0, 0);
        int i = 0;
        for (const auto& names : columns) {
            TQueryTable* box = builder_.GetTable(i++);
            // Columns come before the separator and the "*" and rowid rows.
            std::vector<std::unique_ptr<TTableField>> tail;
            // The swap empties box->Fields, so AddField starts at the top again. For emp with
            // three names the rows end up as EMPNO, ENAME, SAL, the separator and then the rows
            // set aside here.
            tail.swap(box->Fields);
            for (const char* name : names)
                box->AddField(QString::fromUtf8(name));
            box->AddField(QStringLiteral("-"));
            for (auto& f : tail)
                box->Fields.push_back(std::move(f));
        }
        // Comes after the boxes are filled, so that the undo list starts from the finished setup
        // and the tests count their own steps.
        builder_.Undo.Reset(builder_.Parts);
        form_->RepaintDiagram();
        QApplication::processEvents();
    }

    TTableFrame* frame(int box) { return form_->Diagram->FrameOf(builder_.GetTable(box)); }

    // The null check skips rows without a field, such as the separator. Names are compared with
    // their case, and -1 means that no row matched.
    int rowOf(TTableFrame* f, const char* name)
    {
        for (int row = 0; row < f->RowCount(); ++row)
            if (f->RowField(row) && f->RowField(row)->Name == QString::fromUtf8(name))
                return row;
        return -1;
    }

    qbtest::PreferencesGuard prefs_;
    TQueryBuilder builder_;
    std::unique_ptr<TQueryBuilderForm> form_;
};

} // namespace

// The box shows upper-case names, while the select list gets them in lower case behind the alias:
// EMPNO becomes e.empno.
TEST_F(QBWindowPartsTest, TickingStarInABoxReplacesItsColumnsOneStepEach)
{
    from("emp e", {{"EMPNO", "ENAME", "SAL"}});
    TTableFrame* box = frame(0);
    ASSERT_NE(box, nullptr);
    for (const char* name : {"EMPNO", "ENAME", "SAL"})
        box->ToggleRow(rowOf(box, name));
    EXPECT_EQ(fieldTexts(builder_.Parts), (QStringList{"e.empno", "e.ename", "e.sal"}));
    // Taken after the three ticks, so the difference holds just what the star adds: 1 step for
    // itself and 3 for the unticked columns, 4 in all.
    const int before = builder_.Undo.Count();
    box = frame(0);
    box->ToggleRow(rowOf(box, "*"));
    EXPECT_EQ(fieldTexts(builder_.Parts), QStringList{"e.*"});
    EXPECT_EQ(builder_.Undo.Count(), before + 4) << "one step for the star, one for each column it unticks";
    for (const char* name : {"EMPNO", "ENAME", "SAL"})
        EXPECT_FALSE(frame(0)->IsChecked(rowOf(frame(0), name))) << name;
}

TEST_F(QBWindowPartsTest, DroppingARowOfOneBoxOnAnotherJoinsThem)
{
    from("emp e, dept d", {{"ENAME", "DEPTNO"}, {"DEPTNO", "DNAME"}});
    TTableFrame* dept = frame(1);
    ASSERT_NE(dept, nullptr);
    // DropField finds the row from a height in the grid, so the middle of the DEPTNO cell is used.
    // Column 2 is the one with the names.
    const QRect target = dept->TableGrid->visualRect(dept->TableGrid->model()->index(rowOf(dept, "DEPTNO"), 2));
    ASSERT_TRUE(dept->DropField(builder_.FindField(builder_.GetTable(0), QStringLiteral("DEPTNO")), target.center().y()));
    // Runs what the drop may have queued, so that the checks below see the finished join in the
    // WHERE text, the relations, the diagram and the SQL page.
    QApplication::processEvents();
    EXPECT_EQ(builder_.Parts.Where.trimmed(), QStringLiteral("e.deptno = d.deptno"));
    EXPECT_EQ(builder_.RelationCount(), 1);
    EXPECT_EQ(form_->Diagram->JoinLines().size(), 1);
    EXPECT_TRUE(form_->SQLEdit->text().contains(QStringLiteral("e.deptno = d.deptno")));
}

// ---- drags out of the real browser, against the embedded database

namespace {

// Looks at direct children and returns null for a null node. Calls can therefore be nested, and
// one check of the last result also covers a missing node in between.
QTreeWidgetItem* childNamed(QTreeWidgetItem* node, const QString& text)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text)
            return node->child(i);
    return nullptr;
}

class QBWindowBrowserTest : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        // A skip or fatal failure in the base SetUp returns here like a normal call. Without this
        // check the code would go on to connect to a database that is not there.
        if (IsSkipped() || HasFatalFailure())
            return;
        session_ = connected();
        run(*session_, {"create table emp (empno number(4) primary key, ename varchar2(10), sal number(7,2))"});
        builder_.SetSession(session_.get());
        form_ = std::make_unique<TQueryBuilderForm>(&builder_);
        form_->resize(900, 600);
        form_->show();
        QApplication::processEvents();
    }

    // The builder holds a plain pointer to the session, so the window goes first, then the builder
    // lets go of the session, and then the session is destroyed. The base class cleans up last.
    void TearDown() override
    {
        form_.reset();
        builder_.ReleaseSession();
        session_.reset();
        EmbeddedDb::TearDown();
    }

    qbtest::PreferencesGuard prefs_;
    std::unique_ptr<TOracleSession> session_;
    TQueryBuilder builder_;
    std::unique_ptr<TQueryBuilderForm> form_;
};

} // namespace

TEST_F(QBWindowBrowserTest, ATableDraggedFromTheBrowserFillsTheFieldList)
{
    qbtest::MessageRecorder messages;
    builder_.Parts.SetFrom(QStringLiteral("emp e"), true);
    builder_.SyncTables(0, 0);
    QTreeWidgetItem* tables = form_->Browser->topLevelItem(0);
    ASSERT_NE(tables, nullptr);
    tables->setExpanded(true);
    QTreeWidgetItem* emp = childNamed(tables, QStringLiteral("EMP"));
    ASSERT_NE(emp, nullptr);
    // The drop hooks are called directly and no QDrag takes over the payload, so the test has to
    // own it.
    std::unique_ptr<QMimeData> table(form_->ObjectBrowser->DragOf(emp).ToMime());
    EXPECT_TRUE(form_->FieldGrid->DropHooks.Accepts(table.get()));
    EXPECT_FALSE(form_->WhereEdit->DropHooks.Accepts(table.get())) << "the WHERE text takes single columns";
    // The FROM list already holds emp under the alias e, so the dropped table brings its three
    // columns as e.empno, e.ename and e.sal, in the order of the create statement.
    form_->FieldGrid->DropHooks.Drop(table.get(), QPoint(-1, -1));
    EXPECT_EQ(fieldTexts(builder_.Parts), (QStringList{"e.empno", "e.ename", "e.sal"}));
    EXPECT_TRUE(messages.requests.empty());

    QTreeWidgetItem* ename = childNamed(childNamed(emp, QStringLiteral("Columns")), QStringLiteral("ENAME"));
    ASSERT_NE(ename, nullptr);
    std::unique_ptr<QMimeData> column(form_->ObjectBrowser->DragOf(ename).ToMime());
    ASSERT_TRUE(form_->WhereEdit->DropHooks.Accepts(column.get()));
    form_->WhereEdit->DropHooks.Drop(column.get(), QPoint(0, 0));
    EXPECT_EQ(builder_.Parts.Where.trimmed(), QStringLiteral("e.ename"));
}
