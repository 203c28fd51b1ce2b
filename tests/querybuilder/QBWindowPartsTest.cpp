// The builder window with its real diagram and table boxes: what a user
// does in a box reaches the clause lists through the window.

#include "QBDiagram.h"
#include "QBEditors.h"
#include "QBTestSupport.h"
#include "QueryBuilder.h"
#include "QueryBuilderForm.h"
#include "TableFrame.h"

#include <QApplication>
#include <QTableWidget>

namespace {

QStringList fieldTexts(const TSQLParts& parts)
{
    QStringList out;
    for (int i = 0; i < parts.Fields.Count(); ++i)
        out << ClauseItemText(*parts.Fields[i], true);
    return out;
}

class QBWindowPartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_ = std::make_unique<TQueryBuilderForm>(&builder_);
        form_->resize(900, 600);
        form_->show();
        QApplication::processEvents();
    }

    void from(const char* text, std::initializer_list<std::initializer_list<const char*>> columns)
    {
        builder_.Parts.SetFrom(QString::fromUtf8(text), true);
        builder_.SyncTables(0, 0);
        int i = 0;
        for (const auto& names : columns) {
            TQueryTable* box = builder_.GetTable(i++);
            // Columns come before the separator and the "*" and rowid rows.
            std::vector<std::unique_ptr<TTableField>> tail;
            tail.swap(box->Fields);
            for (const char* name : names)
                box->AddField(QString::fromUtf8(name));
            box->AddField(QStringLiteral("-"));
            for (auto& f : tail)
                box->Fields.push_back(std::move(f));
        }
        builder_.Undo.Reset(builder_.Parts);
        form_->RepaintDiagram();
        QApplication::processEvents();
    }

    TTableFrame* frame(int box) { return form_->Diagram->FrameOf(builder_.GetTable(box)); }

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

TEST_F(QBWindowPartsTest, TickingStarInABoxReplacesItsColumnsOneStepEach)
{
    from("emp e", {{"EMPNO", "ENAME", "SAL"}});
    TTableFrame* box = frame(0);
    ASSERT_NE(box, nullptr);
    for (const char* name : {"EMPNO", "ENAME", "SAL"})
        box->ToggleRow(rowOf(box, name));
    EXPECT_EQ(fieldTexts(builder_.Parts), (QStringList{"e.empno", "e.ename", "e.sal"}));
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
    const QRect target = dept->TableGrid->visualRect(dept->TableGrid->model()->index(rowOf(dept, "DEPTNO"), 2));
    ASSERT_TRUE(dept->DropField(builder_.FindField(builder_.GetTable(0), QStringLiteral("DEPTNO")), target.center().y()));
    QApplication::processEvents();
    EXPECT_EQ(builder_.Parts.Where.trimmed(), QStringLiteral("e.deptno = d.deptno"));
    EXPECT_EQ(builder_.RelationCount(), 1);
    EXPECT_EQ(form_->Diagram->JoinLines().size(), 1);
    EXPECT_TRUE(form_->SQLEdit->text().contains(QStringLiteral("e.deptno = d.deptno")));
}
