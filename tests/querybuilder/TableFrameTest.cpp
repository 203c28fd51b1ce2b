// The table boxes of the diagram: ticks with the "*" rules, moving and
// resizing within the scene, joins by dropping a row on another box, and
// the notices the window gets.

#include "QBTestSupport.h"
#include "QBWindowStandIn.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTableWidget>

using qbtest::StandInWindow;

namespace {

// Writes each notice as the field name with + for ticked or - for unticked, in the order in which
// the window received them.
QStringList ticksOf(const std::vector<StandInWindow::Tick>& ticks)
{
    QStringList out;
    for (const auto& t : ticks)
        out << t.Field + (t.Checked ? QStringLiteral("+") : QStringLiteral("-"));
    return out;
}

// Goes through the rows from top to bottom, so the result follows the order of the box and not
// that of the ticks. The text in column 2 is the row's name.
QStringList checkedRows(TTableFrame* frame)
{
    QStringList out;
    for (int row = 0; row < frame->RowCount(); ++row)
        if (frame->IsChecked(row))
            out << frame->TableGrid->item(row, 2)->text();
    return out;
}

// Searches the text of the grid and not the fields, so it works for any row with a name in column
// 2. The case must match, and -1 means not found.
int rowNamed(TTableFrame* frame, const char* name)
{
    for (int row = 0; row < frame->RowCount(); ++row)
        if (frame->TableGrid->item(row, 2)->text() == QLatin1String(name))
            return row;
    return -1;
}

// The emp box gets the rows EMPNO, ENAME, DEPTNO, separator, "*", rowid, numbered 0 to 5; dept
// gets DEPTNO, DNAME, separator, "*", rowid. Row numbers in the tests rely on this order. The
// guard is declared first, so it outlives the window.
class TableFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        window.setQuery(QStringLiteral("emp e, dept d"));
        window.setColumns(0, {QStringLiteral("EMPNO"), QStringLiteral("ENAME"), QStringLiteral("DEPTNO")});
        window.setColumns(1, {QStringLiteral("DEPTNO"), QStringLiteral("DNAME")});
    }

    qbtest::PreferencesGuard preferences;
    StandInWindow window;
};

} // namespace

TEST_F(TableFrameTest, BoxesShowTheRowsOfTheirTable)
{
    TTableFrame* emp = window.frame(0);
    ASSERT_NE(emp, nullptr);
    // Three columns, the separator, "*" and rowid make six rows.
    EXPECT_EQ(emp->RowCount(), 6);
    EXPECT_EQ(emp->CaptionPanel->text(), QStringLiteral("emp e"));
    // The separator is no field and cannot be ticked.
    const int separator = 3;
    EXPECT_EQ(emp->RowField(separator), nullptr);
    EXPECT_FALSE(emp->TableGrid->item(separator, 0)->flags() & Qt::ItemIsUserCheckable);
    // The box on the screen has to lie where the builder's table says, as the two keep separate
    // copies of the position.
    EXPECT_EQ(emp->geometry(), QRect(window.builder.GetTable(0)->Left, window.builder.GetTable(0)->Top,
                                     window.builder.GetTable(0)->Width, window.builder.GetTable(0)->Height));
}

TEST_F(TableFrameTest, TickingStarUnticksTheColumnsAndAColumnUnticksStar)
{
    TTableFrame* emp = window.frame(0);
    // The steps build on each other. Ticking "*" reports the star first and then each column it
    // unticks; ticking DEPTNO later reports the column and then the star. rowid is not covered by
    // the star, so it stays ticked beside it, and unticking a column brings nothing back.
    struct Step {
        const char* row;
        QStringList ticks;   // what the window was told, in order
        QStringList checked; // the rows ticked afterwards
    } steps[] = {
        {"EMPNO", {"EMPNO+"}, {"EMPNO"}},
        {"ENAME", {"ENAME+"}, {"EMPNO", "ENAME"}},
        {"*", {"*+", "EMPNO-", "ENAME-"}, {"*"}},
        {"rowid", {"rowid+"}, {"*", "rowid"}},
        {"DEPTNO", {"DEPTNO+", "*-"}, {"DEPTNO", "rowid"}},
        {"DEPTNO", {"DEPTNO-"}, {"rowid"}},
    };
    for (const Step& step : steps) {
        // Emptied before each step, so the list holds the notices of that step alone.
        window.ticks.clear();
        emp->ToggleRow(rowNamed(emp, step.row));
        EXPECT_EQ(ticksOf(window.ticks), step.ticks) << step.row;
        EXPECT_EQ(checkedRows(emp), step.checked) << step.row;
    }
    // The fields' marks follow the boxes.
    EXPECT_TRUE(emp->RowField(rowNamed(emp, "rowid"))->Checked);
    EXPECT_FALSE(emp->RowField(rowNamed(emp, "*"))->Checked);
}

// The box has just "*" and rowid, without a separator. rowid is ticked beforehand to show that the
// star leaves it alone here too.
TEST_F(TableFrameTest, StarOfATableWithoutColumnsUnticksNothing)
{
    window.setColumns(1, {});
    TTableFrame* dept = window.frame(1);
    ASSERT_EQ(dept->RowCount(), 2);
    dept->ToggleRow(rowNamed(dept, "rowid"));
    window.ticks.clear();
    dept->ToggleRow(rowNamed(dept, "*"));
    EXPECT_EQ(ticksOf(window.ticks), QStringList{"*+"});
    EXPECT_EQ(checkedRows(dept), (QStringList{"*", "rowid"}));
}

TEST_F(TableFrameTest, RefillsAndLockedUpdatesDoNotReachTheWindow)
{
    TTableFrame* emp = window.frame(0);
    emp->SetChecked(0, true);
    // Changes the field without telling the box. Reload has to show this tick and keep the one on
    // EMPNO.
    window.builder.GetTable(0)->GetField(1)->Checked = true;
    emp->Reload();
    EXPECT_EQ(checkedRows(emp), (QStringList{"EMPNO", "ENAME"}));
    // Stands for a window that is busy updating. The tick on row 2 must then not be reported, and
    // the check at the end covers the two ways above as well.
    window.updating = true;
    emp->ToggleRow(2);
    window.updating = false;
    EXPECT_TRUE(window.ticks.empty());
}

// A name as long as the design's box showed whole shows whole in any font,
// and a caption too long for its strip ends in an ellipsis.
TEST(TableFrameFonts, NamesAndCaptionsFitTheBoxInAnyFont)
{
    const QString name = QStringLiteral("DeliveryInstructions");
    const QString longCaption = QStringLiteral("customer_shipping_address_history c");
    for (int points : {8, 11, 16}) {
        SCOPED_TRACE(points);
        StandInWindow window;
        // Set before the boxes are made, so that they are measured with this font.
        window.setFont(QFont(QStringLiteral("DejaVu Sans"), points));
        window.show();
        window.setQuery(QStringLiteral("dept d, ") + longCaption);
        window.setColumns(0, {QStringLiteral("ID"), name});
        QCoreApplication::processEvents();
        TTableFrame* dept = window.frame(0);
        // Qt leaves this margin on both sides of the text in a cell, so the room for the name is
        // the column width less twice the margin.
        const int cellMargin = dept->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        EXPECT_GE(dept->TableGrid->columnWidth(2) - 2 * cellMargin,
                  QFontMetrics(dept->TableGrid->font()).horizontalAdvance(name));
        EXPECT_EQ(dept->CaptionPanel->text(), QStringLiteral("dept d"));

        QLabel* caption = window.frame(1)->CaptionPanel;
        const QString shown = caption->text();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // chopped(1) removes the ellipsis, and what remains has to be the unchanged start of the
        // full caption.
        EXPECT_TRUE(longCaption.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_LE(caption->fontMetrics().horizontalAdvance(shown), caption->contentsRect().width());
    }
}

TEST(TableFrameEdges, EdgeAtNamesTheBorderUnderTheMouse)
{
    // The box is 200 by 200 pixels. In a corner both borders are named, left or right before top
    // or bottom. The band is wide enough for x = 190, but (16, 16) is already inside.
    struct Case {
        int x, y;
        const char* edge;
    } cases[] = {
        {2, 2, "LT"},   {2, 100, "L"},   {2, 195, "LB"},  {190, 2, "RT"}, {190, 100, "R"},
        {190, 195, "RB"}, {100, 2, "T"}, {100, 195, "B"}, {100, 100, ""},  {16, 16, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTableFrame::EdgeAt(c.x, c.y, 200, 200), QLatin1String(c.edge)) << c.x << "," << c.y;
}

TEST_F(TableFrameTest, BoxesStayInsideTheSceneWhenMovedOrResized)
{
    TTableFrame* emp = window.frame(0);
    TQueryTable* table = window.builder.GetTable(0);
    // Moves just the widget. The table still has its old place, so the comparison with it below
    // shows that ResizeBy writes the new one back.
    emp->setGeometry(40, 30, 150, 120);
    // Each case starts from the result of the one before. Note that the change in height, dh,
    // stands before the one in width, dw. In the last case the right edge is at 0 + 200, so a box
    // shrunk to the minimum width of 32 has its left edge at 168.
    struct Case {
        const char* what;
        int dx, dy, dh, dw;
        QRect expected;
    } cases[] = {
        // The right and bottom edges follow the mouse.
        {"grow right and down", 0, 0, 20, 10, QRect(40, 30, 160, 140)},
        // The left edge moved 100 to the left stops at the origin: the box
        // grows by the 40 it could move, not by 100.
        {"left edge past the origin", -100, 0, 0, 100, QRect(0, 30, 200, 140)},
        {"top edge past the origin", 0, -50, 50, 0, QRect(0, 0, 200, 170)},
        // Shrinking keeps the box at its minimum with the right edge in place.
        {"left edge past the right", 300, 0, 0, -300, QRect(168, 0, 32, 170)},
    };
    for (const Case& c : cases) {
        emp->ResizeBy(c.dx, c.dy, c.dh, c.dw);
        EXPECT_EQ(emp->geometry(), c.expected) << c.what;
        EXPECT_EQ(QRect(table->Left, table->Top, table->Width, table->Height), c.expected) << c.what;
    }
}

TEST_F(TableFrameTest, DraggingTheCaptionMovesTheBoxButNotPastTheOrigin)
{
    TTableFrame* emp = window.frame(0);
    TQueryTable* table = window.builder.GetTable(0);
    // The place is set in the table and Reload moves the box there, which gives the drag a known
    // start of (50, 60).
    table->Left = 50;
    table->Top = 60;
    emp->Reload();
    // Kept in screen coordinates, since the box and its caption move under the pointer during the
    // drag.
    const QPoint press = emp->CaptionPanel->mapToGlobal(QPoint(5, 5));
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(press), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(emp->CaptionPanel, &down);
    // Each offset counts from the press and not from the step before. (-200, 10) would lead to x =
    // -150 and stops at 0, with y = 60 + 10. (10, -300) then gives x = 50 + 10 = 60, so the
    // earlier stop at the edge leaves no lasting shift.
    struct Step {
        QPoint by;
        QPoint at;
    } steps[] = {
        {QPoint(1, 1), QPoint(50, 60)}, // the first move after the press is ignored
        {QPoint(30, 20), QPoint(80, 80)},
        {QPoint(-200, 10), QPoint(0, 70)},
        {QPoint(10, -300), QPoint(60, 0)},
    };
    for (const Step& s : steps) {
        const QPoint to = press + s.by;
        // The local position is worked out anew for each event, as the caption has moved since the
        // last one. A move has no button of its own, just the held ones.
        QMouseEvent move(QEvent::MouseMove, QPointF(emp->CaptionPanel->mapFromGlobal(to)), QPointF(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(emp->CaptionPanel, &move);
        EXPECT_EQ(emp->pos(), s.at);
        EXPECT_EQ(QPoint(table->Left, table->Top), s.at);
    }
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(press), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(emp->CaptionPanel, &up);
    // With the button released, a further move has to leave the box at (60, 0).
    const QPoint later = press + QPoint(90, 90);
    QMouseEvent after(QEvent::MouseMove, QPointF(emp->CaptionPanel->mapFromGlobal(later)), QPointF(later), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(emp->CaptionPanel, &after);
    EXPECT_EQ(emp->pos(), QPoint(60, 0));
}

TEST_F(TableFrameTest, ARowDroppedOnARowOfAnotherBoxAsksForAJoin)
{
    TTableFrame* emp = window.frame(0);
    TTableFrame* dept = window.frame(1);
    TTableField* empDeptno = emp->RowField(rowNamed(emp, "DEPTNO"));
    TTableField* deptDeptno = dept->RowField(rowNamed(dept, "DEPTNO"));
    const int rowHeight = dept->RowHeight();

    // The payload names the field; only a field of the builder's boxes.
    std::unique_ptr<QMimeData> mime(TTableFrame::FieldMime(empDeptno));
    EXPECT_EQ(TTableFrame::FieldFromMime(mime.get(), &window.builder), empDeptno);
    // A field that belongs to no table of the builder. Its payload is well formed, yet it must
    // read back as null.
    TTableField stranger;
    std::unique_ptr<QMimeData> foreign(TTableFrame::FieldMime(&stranger));
    EXPECT_EQ(TTableFrame::FieldFromMime(foreign.get(), &window.builder), nullptr);

    // Dragged over the first row of the other box and dropped there.
    QWidget* target = dept->TableGrid->viewport();
    QDragEnterEvent enter(QPoint(40, rowHeight / 2), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, rowHeight / 2), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Has to stop the test when no join came, as the next two checks read the first entry. The
    // dragged field comes first, the one it was dropped on second.
    ASSERT_EQ(window.joins.size(), 1u);
    EXPECT_EQ(window.joins[0].first, empDeptno);
    EXPECT_EQ(window.joins[0].second, deptDeptno);

    // On its own box, below the rows, or on the separator: no join.
    EXPECT_FALSE(emp->DropField(empDeptno, rowHeight / 2));
    // Forty rows down is far below the five rows of dept.
    EXPECT_FALSE(dept->DropField(empDeptno, rowHeight * 40));
    // Two and a half row heights is the middle of the third row, the separator after DEPTNO and
    // DNAME.
    EXPECT_FALSE(dept->DropField(empDeptno, rowHeight * 2 + rowHeight / 2));
    EXPECT_EQ(window.joins.size(), 1u);
}

TEST_F(TableFrameTest, DoubleClickAndScrollingTellTheWindow)
{
    QStringList many;
    for (int i = 1; i <= 30; ++i)
        many << QStringLiteral("C%1").arg(i);
    // Thirty columns are more than a box shows at once, so its grid can scroll.
    window.setColumns(0, many);
    TTableFrame* emp = window.frame(0);
    emp->TableGrid->setCurrentCell(4, 2);
    // The signal is emitted directly in place of a real double click. Rows count from 0, so row 4
    // is C5.
    emit emp->TableGrid->cellDoubleClicked(4, 2);
    ASSERT_EQ(window.doubleClicked.size(), 1u);
    EXPECT_EQ(window.doubleClicked[0]->Name, QStringLiteral("C5"));

    // FirstVisibleRow counts from 1, the scroll bar from 0: value 0 gives 1, and value 5 gives 6.
    ASSERT_EQ(emp->FirstVisibleRow(), 1);
    emp->TableGrid->verticalScrollBar()->setValue(5);
    EXPECT_EQ(emp->FirstVisibleRow(), 6);
    EXPECT_EQ(window.rowsScrolled, 1);
    // Setting the value it already has makes the scroll bar send no signal, so the window hears of
    // one scroll and not two.
    emp->TableGrid->verticalScrollBar()->setValue(5);
    EXPECT_EQ(window.rowsScrolled, 1);
}

// Passes by reaching its end. Destroying the window first destroys its members and then, in the
// QWidget destructor, the focused box; losing the focus at that moment must not call a window
// whose own part is gone.
TEST(TableFrameLifetime, ClosingTheWindowWithABoxFocusedDoesNotCallTheWindowAnyMore)
{
    auto window = std::make_unique<StandInWindow>();
    window->show();
    window->activateWindow();
    // A widget gets the keyboard focus when its window is active, so the test waits for that
    // before it activates the box.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->setQuery(QStringLiteral("emp e"));
    window->frame(0)->ActivateBox();
    ASSERT_TRUE(window->frame(0)->TableGrid->hasFocus());
    // The window's own part is gone before its widgets are.
    window.reset();
}

TEST_F(TableFrameTest, APressInTheTopLeftCornerOfTheBorderResizesBothEdges)
{
    TTableFrame* emp = window.frame(0);
    TQueryTable* table = window.builder.GetTable(0);
    table->Left = 100;
    table->Top = 80;
    table->Width = 150;
    table->Height = 120;
    emp->Reload();
    // Turns the local point into a screen position when it is called, so it fits wherever the box
    // lies by then.
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // Where the pointer is on the screen at the time of the event.
        QMouseEvent e(type, QPointF(local), QPointF(emp->mapToGlobal(local)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(emp, &e);
    };
    send(QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
    // 20 left and 10 up: the box grows by as much and its other edges stay.
    const QPoint to = emp->mapToGlobal(QPoint(1, 1)) + QPoint(-20, -10);
    // Not sent through the helper, because the target was fixed on the screen beforehand.
    QMouseEvent move(QEvent::MouseMove, QPointF(emp->mapFromGlobal(to)), QPointF(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(emp, &move);
    // The left edge goes from 100 to 80 and the width from 150 to 170, the top from 80 to 70 and
    // the height from 120 to 130. The right edge stays at 250 and the bottom at 200.
    EXPECT_EQ(emp->geometry(), QRect(80, 70, 170, 130));
    EXPECT_EQ(emp->cursor().shape(), Qt::SizeFDiagCursor);
    // The corner has moved, so the same screen point is mapped again to a place in the box.
    send(QEvent::MouseButtonRelease, emp->mapFromGlobal(to), Qt::LeftButton, Qt::NoButton);
    // Released, the mouse no longer resizes.
    const QPoint later = to + QPoint(-30, -30);
    QMouseEvent after(QEvent::MouseMove, QPointF(emp->mapFromGlobal(later)), QPointF(later), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(emp, &after);
    EXPECT_EQ(QRect(table->Left, table->Top, table->Width, table->Height), QRect(80, 70, 170, 130));
}
