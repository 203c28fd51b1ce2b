// The diagram on screen: join lines between the rows of two boxes (also
// rows scrolled out of view), boxes following the model, tables added from
// the browser or the menu, removed, fully selected and lined up.

#include "QBPropertyDialog.h"
#include "QBTestSupport.h"
#include "QBWindowStandIn.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTableWidget>

using qbtest::StandInWindow;

namespace {

// Builds one end of a join with round measures, so the expected points can be worked out by hand.
// firstVisible counts from 1 and row from 0: a row's middle lies at box top + 20 + 5 + (row -
// (firstVisible - 1)) * 10.
TJoinEnd end(QRect box, int row, int firstVisible = 1)
{
    TJoinEnd e;
    e.Box = box;
    // None of the expected points below contains the caption height; the rows are measured from
    // GridTop.
    e.CaptionHeight = 15;
    e.GridTop = 20;
    // GridBottom is relative to the box and lies just past the last row pixel. For a box 100 high
    // it is 96, so a line held at the bottom of a box at y 50 ends at 50 + 96 - 1 = 145.
    e.GridBottom = box.height() - 4;
    e.RowHeight = 10;
    e.FirstVisibleRow = firstVisible;
    e.RowIndex = row;
    return e;
}

// Keeps the order of Frames(), so comparing the result checks the order of the boxes as well as
// their texts.
QStringList captions(StandInWindow& w)
{
    QStringList out;
    for (TTableFrame* f : w.diagram->Frames())
        out << f->CaptionPanel->text();
    return out;
}

} // namespace

// Checks the geometry alone, without a window. A path has four points: the edge of one box, 8
// pixels out from it, 8 pixels before the other box, and that box's edge.
TEST(QBDiagramJoins, LinesLeaveTheRightEdgeOfTheLeftBoxAndFollowTheirRows)
{
    // The right edge used for lines is x + width, here 10 + 100 = 110, and not QRect::right(),
    // which would give 109.
    const QRect a(10, 10, 100, 200);
    const QRect b(300, 50, 100, 100);
    // Polygons are compared point by point, so the order matters: the left box comes first
    // whichever end is passed first. Within one box the second argument leaves on the right: row 3
    // at 10 + 20 + 5 + 30 = 65, and row 0 is reached on the left at 35.
    struct Case {
        const char* what;
        TJoinEnd from, to;
        QPolygon expected;
    } cases[] = {
        // Row 2 of a: 10 + 20 + 5 + 2 * 10 = 55; row 0 of b: 50 + 25 = 75.
        {"left to right", end(a, 2), end(b, 0), QPolygon({{110, 55}, {118, 55}, {292, 75}, {300, 75}})},
        {"right to left", end(b, 0), end(a, 2), QPolygon({{110, 55}, {118, 55}, {292, 75}, {300, 75}})},
        // Within one box: from its right edge back to its own left edge.
        {"same box", end(a, 0), end(a, 3), QPolygon({{110, 65}, {118, 65}, {2, 35}, {10, 35}})},
        // Scrolled by 4 rows, row 2 is above the visible rows: the top of the rows.
        {"row scrolled out above", end(a, 2, 5), end(b, 0), QPolygon({{110, 30}, {118, 30}, {292, 75}, {300, 75}})},
        // Row 20 of b is far below its 100 pixels: the bottom of its rows.
        {"row scrolled out below", end(a, 2), end(b, 20), QPolygon({{110, 55}, {118, 55}, {292, 145}, {300, 145}})},
        // Scrolled by 4 rows, row 6 is the third shown.
        {"scrolled so the row shows", end(a, 6, 5), end(b, 0), QPolygon({{110, 55}, {118, 55}, {292, 75}, {300, 75}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.from, c.to), c.expected) << c.what;
}

// Repeats the geometry with real boxes, taking the measures from the frames instead of fixed
// numbers, since row height and box size belong to the widgets here.
TEST(QBDiagramView, JoinLinesFollowTheRowsOfTheBoxesAlsoWhenScrolledOutOfView)
{
    StandInWindow w;
    w.show();
    // The join names c25 in lower case while the column is set as C25 below; the relation is still
    // expected to find it.
    w.setQuery(QStringLiteral("emp e, dept d"), QStringLiteral("e.c25 = d.deptno"));
    QStringList many;
    for (int i = 1; i <= 50; ++i)
        many << QStringLiteral("C%1").arg(i);
    w.setColumns(0, many);
    w.setColumns(1, {QStringLiteral("DEPTNO"), QStringLiteral("DNAME")});
    // Without a relation there would be no line to measure, so the test stops here.
    ASSERT_EQ(w.builder.RelationCount(), 1);
    TTableFrame* emp = w.frame(0);
    TTableFrame* dept = w.frame(1);
    // The first point of a line belongs to the left box. The checks of point(0) below are about
    // emp only as long as emp stands left of dept.
    ASSERT_LT(emp->x(), dept->x());
    const int h = emp->RowHeight();
    // DEPTNO is row 0 of dept, so its middle is half a row below the top of the grid. dept is
    // never scrolled and this value holds for the whole test.
    const int deptY = dept->y() + dept->GridTop() + h / 2;
    // Asks the diagram again at each call, so every check sees the line after the latest scroll.
    // value(0) gives an empty polygon if there is no line, which fails the comparison instead of
    // reading past the list.
    auto line = [&] { return w.diagram->JoinLines().value(0); };

    // C25 is row 24, below the 15 rows shown: the bottom of emp's rows.
    const int bottom = emp->y() + emp->GridBottom() - 1;
    EXPECT_EQ(line(), QPolygon({{emp->x() + emp->width(), bottom}, {emp->x() + emp->width() + 8, bottom},
                                {dept->x() - 8, deptY}, {dept->x(), deptY}}));
    // Scrolled by 14 rows, C25 is the 11th row shown; it is the middle of
    // the row as the grid places it.
    emp->TableGrid->verticalScrollBar()->setValue(14);
    // Row 24 less the 14 rows scrolled away leaves 10 full rows above it, then half a row to its
    // middle.
    const int shown = emp->y() + emp->GridTop() + h * 10 + h / 2;
    // Ties the computed position to the grid's own: the scroll bar has to count in rows, not
    // pixels, for 14 to move row 24 to the eleventh place.
    EXPECT_EQ(emp->TableGrid->rowViewportPosition(24), h * 10);
    EXPECT_EQ(line().point(0), QPoint(emp->x() + emp->width(), shown));
    // Scrolled past it, the top of the rows.
    emp->TableGrid->verticalScrollBar()->setValue(30);
    // Row 24 is now 6 rows above the first one shown. The line stays at the edge of the grid and
    // does not run into the caption or out of the box.
    EXPECT_EQ(line().point(0), QPoint(emp->x() + emp->width(), emp->y() + emp->GridTop()));
    // The scroll bar was moved twice, and the window has to hear of it to redraw the lines. A
    // lower bound is used because further notices do no harm.
    EXPECT_GE(w.rowsScrolled, 2);
}

// The second query drops emp, keeps dept and adds salgrade, so one pass covers a box removed, one
// kept and one created.
TEST(QBDiagramView, BoxesFollowTheTablesOfTheModel)
{
    StandInWindow w;
    w.show();
    w.setQuery(QStringLiteral("emp e, dept d"));
    // A caption is the table name, followed by a space and the alias if there is one; salgrade
    // below has none.
    EXPECT_EQ(captions(w), (QStringList{"emp e", "dept d"}));
    w.setQuery(QStringLiteral("dept d, salgrade"));
    EXPECT_EQ(captions(w), (QStringList{"dept d", "salgrade"}));
    // Boxes are children of the canvas, so their pos() is in canvas coordinates, the same ones the
    // lines and drop points use.
    for (TTableFrame* f : w.diagram->Frames())
        EXPECT_EQ(f->parentWidget(), w.diagram->PaintBox());
    // The scene covers every box.
    TTableFrame* last = w.frame(1);
    last->ResizeBy(0, 0, 0, 0);
    // The position is changed in the model only; RepaintDiagram has to carry it over and widen the
    // canvas until the box fits.
    w.builder.GetTable(1)->Left = 2000;
    w.diagram->RepaintDiagram();
    EXPECT_GE(w.diagram->PaintBox()->width(), 2000 + last->width());
}

// The boxes are ordered by their old Left: 50 (b), 120 (c), 200 (a). The tops 40, 70 and 100 would
// give the order a, b, c, so a sort by Top would be noticed.
TEST(QBDiagramView, AlignToGridLinesBoxesUpLeftToRight)
{
    StandInWindow w;
    w.show();
    w.setQuery(QStringLiteral("a, b, c"));
    const int lefts[] = {200, 50, 120};
    for (int i = 0; i < 3; ++i) {
        w.builder.GetTable(i)->Left = lefts[i];
        w.builder.GetTable(i)->Top = 40 + i * 30;
    }
    w.diagram->AlignToGridItemClick();
    // The width of one box stands for all three, so the expected positions hold only while the
    // boxes are equally wide. Each box starts one width plus a gap of 30 after the one before it,
    // the first at 10.
    const int width = w.builder.GetTable(0)->Width;
    EXPECT_EQ(w.frame(1)->pos(), QPoint(10, 10));
    EXPECT_EQ(w.frame(2)->pos(), QPoint(10 + width + 30, 10));
    EXPECT_EQ(w.frame(0)->pos(), QPoint(10 + 2 * (width + 30), 10));
    // The new place must also reach the model, or the next repaint from the model would put the
    // box back.
    EXPECT_EQ(w.builder.GetTable(0)->Left, 10 + 2 * (width + 30));
}

// Removing a box takes its FROM item, its join and the conditions that name it, but not what the
// user selected from it.
TEST(QBDiagramView, DeletingATableLeavesItsFieldsInTheSelectList)
{
    StandInWindow w;
    w.show();
    // One condition touches both tables and one only emp, so the test can tell a condition that
    // has to go from one that has to stay.
    w.setQuery(QStringLiteral("emp e, dept d"), QStringLiteral("e.deptno = d.deptno and e.sal > 10"));
    w.builder.Parts.AddFields(QStringLiteral("e.ename, d.dname"), QString(), true, -1);
    w.setColumns(0, {QStringLiteral("ENAME"), QStringLiteral("DEPTNO"), QStringLiteral("SAL")});
    w.setColumns(1, {QStringLiteral("DEPTNO"), QStringLiteral("DNAME")});
    // DNAME is row 1 of dept and is ticked because d.dname is in the select list. This makes sure
    // there is a tick that the removal could wrongly report.
    ASSERT_TRUE(w.frame(1)->IsChecked(1));
    ASSERT_EQ(w.builder.RelationCount(), 1);

    w.diagram->DeleteTableItemClick(w.frame(1));
    // Items are written as owner|item|alias; emp was typed without an owner, so the first part is
    // empty.
    EXPECT_EQ(qbtest::itemsOf(w.builder.Parts.From), QStringList{"|emp|e"});
    // Both e.ename and d.dname remain, although d is no longer in FROM.
    EXPECT_EQ(w.builder.Parts.Fields.Count(), 2);
    EXPECT_EQ(w.builder.RelationCount(), 0);
    EXPECT_FALSE(w.builder.Parts.Where.contains(QStringLiteral("d.deptno")));
    EXPECT_TRUE(w.builder.Parts.Where.contains(QStringLiteral("e.sal > 10")));
    EXPECT_EQ(captions(w), QStringList{"emp e"});
    // A tick notice here would mean that the removal unticked the fields one by one, which would
    // take them out of the select list.
    EXPECT_TRUE(w.ticks.empty());
    // A command without a box does nothing.
    w.diagram->DeleteTableItemClick(nullptr);
    EXPECT_EQ(w.builder.Parts.From.Count(), 1);
}

// The three columns are rows 0 to 2 and "*" is row 4, after the separator row.
TEST(QBDiagramView, SelectAllFieldsTicksEveryColumnAndUnticksStar)
{
    StandInWindow w;
    w.show();
    w.setQuery(QStringLiteral("dept d"));
    w.setColumns(0, {QStringLiteral("DEPTNO"), QStringLiteral("DNAME"), QStringLiteral("LOC")});
    TTableFrame* dept = w.frame(0);
    dept->ToggleRow(4); // "*"
    dept->ToggleRow(1); // DNAME, unticks "*"
    // Forgets the notices of the two clicks above, so that only those of the command are compared.
    w.ticks.clear();
    w.diagram->SelectAllFieldsItemClick(dept);
    QStringList told;
    for (const auto& t : w.ticks)
        told << t.Field + (t.Checked ? u'+' : u'-');
    // DNAME was ticked already and "*" was already off, so neither is told again: only rows that
    // change give a notice.
    EXPECT_EQ(told, (QStringList{"DEPTNO+", "LOC+"}));
    for (int row : {0, 1, 2})
        EXPECT_TRUE(dept->IsChecked(row)) << row;
    EXPECT_FALSE(dept->IsChecked(4));
}

// The cases show when the owner is written: for another schema even with the preference off, for
// the own schema here with it on, and not for a public synonym. Plain upper-case names become
// lower case, while a mixed case name keeps its case and gets quotes.
TEST(QBDiagramView, ABrowserDropAddsTheTableByOwnerAndNameAtTheDropPoint)
{
    qbtest::PreferencesGuard preferences;
    qbtest::MessageRecorder messages;
    struct Case {
        const char* what;
        bool tablePrefix;
        TBrowserDrag drag;
        const char* from; // owner|item|alias
    } cases[] = {
        // Another schema's table: its owner, never the text shown.
        {"other schema", false, {"TABLE", "OTHER", "T", "TABLE", "OTHER", "T", {"OTHER.T"}}, "other|t|"},
        {"own table with prefix", true, {"TABLE", "SCOTT", "EMP", "TABLE", "SCOTT", "EMP", {"EMP"}}, "scott|emp|"},
        {"synonym", true, {"SYNONYM", "PUBLIC", "PT", "SYNONYM", "PUBLIC", "PT", {"PT"}}, "|pt|"},
        {"mixed case name", false, {"VIEW", "OTHER", "My View", "VIEW", "OTHER", "My View", {}}, "other|\"My View\"|"},
    };
    for (const Case& c : cases) {
        // A new window for each case starts with an empty FROM, so no alias clash can bring up the
        // dialog and exactly one box is expected.
        StandInWindow w;
        w.show();
        QBPreferences().TablePrefix = c.tablePrefix;
        ASSERT_TRUE(w.diagram->DropBrowserObject(c.drag, QPoint(120, 80))) << c.what;
        EXPECT_EQ(qbtest::itemsOf(w.builder.Parts.From), QStringList{QString::fromUtf8(c.from)}) << c.what;
        ASSERT_EQ(w.diagram->Frames().size(), 1) << c.what;
        EXPECT_EQ(w.frame(0)->pos(), QPoint(120, 80)) << c.what;
    }
    // A column is no table.
    StandInWindow w;
    // The column's parent is a table, but the dragged object itself decides. The drop is refused
    // without a message and emp is not added in its place.
    TBrowserDrag column{"COLUMN", "SCOTT", "ENAME", "TABLE", "SCOTT", "EMP", {"EMP", "ENAME"}};
    EXPECT_FALSE(w.diagram->DropBrowserObject(column, QPoint(5, 5)));
    EXPECT_TRUE(messages.requests.empty());
}

// emp is already in FROM without an alias, so dropping scott.emp would give two items known by the
// same name, even though only one of them has an owner.
TEST(QBDiagramView, TheSameTableTwiceAsksForAUniqueAlias)
{
    qbtest::PreferencesGuard preferences;
    qbtest::MessageRecorder messages;
    StandInWindow w;
    w.show();
    w.setQuery(QStringLiteral("emp"));
    const TBrowserDrag emp{"TABLE", "SCOTT", "EMP", "TABLE", "SCOTT", "EMP", {"EMP"}};

    // Confirmed without a new alias: the clash is told and the dialog comes
    // again; then cancelled: nothing changes.
    std::vector<QStringList> shown;
    {
        // The runner answers the dialog in place of a user. It lives in its own block so that it
        // is gone before the next one is installed.
        ScopedPropFormRunner runner([&](TPropForm& form) {
            // The values are stored before the answer is chosen, so the size is 1 in the first
            // dialog, which is confirmed, and 2 in the second, which is cancelled. Confirming each
            // time would ask without end.
            shown.push_back(form.EditedValues());
            return shown.size() == 1 ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        EXPECT_FALSE(w.diagram->DropBrowserObject(emp, QPoint(300, 40)));
    }
    ASSERT_EQ(shown.size(), 2u);
    // The rows are alias, owner and name. The alias is left empty for the user, and the other two
    // come from the dragged object.
    EXPECT_EQ(shown[0], (QStringList{"", "scott", "emp"}));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, QStringLiteral("Can't create emp\r\nUse a unique alias!"));
    EXPECT_EQ(w.builder.Parts.From.Count(), 1);

    // With an alias typed in, the second instance is added.
    {
        ScopedPropFormRunner runner([&](TPropForm& form) {
            // Row 0 is the alias, and column 1 holds the value that can be edited.
            form.Grid->item(0, 1)->setText(QStringLiteral("e2"));
            return int(QDialog::Accepted);
        });
        EXPECT_TRUE(w.diagram->DropBrowserObject(emp, QPoint(300, 40)));
    }
    EXPECT_EQ(qbtest::itemsOf(w.builder.Parts.From), (QStringList{"|emp|", "scott|emp|e2"}));
    EXPECT_EQ(captions(w), (QStringList{"emp", "scott.emp e2"}));
    // Still the one message from the first drop: a unique alias is accepted without another.
    EXPECT_EQ(messages.requests.size(), 1u);
}

// The dialog can end in four ways: cancelled with values filled in, confirmed while empty, and
// confirmed with or without an alias. Only the last two add an item.
TEST(QBDiagramView, AddTableAsksForTheTableAndCancelOrNothingTypedAddsNone)
{
    qbtest::PreferencesGuard preferences;
    qbtest::MessageRecorder messages;
    struct Case {
        const char* what;
        QStringList typed; // alias, owner, name
        bool ok;
        QStringList from;
    } cases[] = {
        {"cancelled", {"s", "", "salgrade"}, false, {}},
        {"nothing typed", {"", "", ""}, true, {}},
        {"a table", {"s", "scott", "salgrade"}, true, {"scott|salgrade|s"}},
        {"no alias", {"", "", "bonus"}, true, {"|bonus|"}},
    };
    for (const Case& c : cases) {
        StandInWindow w;
        w.show();
        // Filled in by the runner and checked after the command. It stays empty if the dialog
        // never opens, so the check of the title also proves that it was shown.
        QString title;
        ScopedPropFormRunner runner([&](TPropForm& form) {
            title = form.windowTitle();
            for (int row = 0; row < 3; ++row)
                form.Grid->item(row, 1)->setText(c.typed[row]);
            return c.ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        w.diagram->AddTableItemClick();
        EXPECT_EQ(title, QStringLiteral("Properties")) << c.what;
        EXPECT_EQ(qbtest::itemsOf(w.builder.Parts.From), c.from) << c.what;
        // Each expected FROM item has exactly one box, and an empty list means no box either.
        EXPECT_EQ(w.diagram->Frames().size(), c.from.size()) << c.what;
    }
    EXPECT_TRUE(messages.requests.empty());

    // With the preference set, even a drop without a clash asks first.
    QBPreferences().AlwaysTableProps = true;
    StandInWindow w;
    w.show();
    int asked = 0;
    ScopedPropFormRunner runner([&](TPropForm& form) {
        ++asked;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("emp Properties"));
        form.Grid->item(0, 1)->setText(QStringLiteral("e"));
        return int(QDialog::Accepted);
    });
    // The window is empty, so there is no clash that could open the dialog: the preference alone
    // does.
    ASSERT_TRUE(w.diagram->DropBrowserObject({"TABLE", "", "EMP", "TABLE", "", "EMP", {"EMP"}}, QPoint(40, 40)));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(qbtest::itemsOf(w.builder.Parts.From), QStringList{"|emp|e"});
}

// Sends drag events straight to the canvas, so no mouse and no running drag are needed.
TEST(QBDiagramView, TheSceneTakesTablesFromTheBrowserOnly)
{
    qbtest::PreferencesGuard preferences;
    qbtest::MessageRecorder messages;
    StandInWindow w;
    w.show();
    QWidget* scene = w.diagram->PaintBox();
    const TBrowserDrag dept{"TABLE", "", "DEPT", "TABLE", "", "DEPT", {"DEPT"}};
    const TBrowserDrag column{"COLUMN", "", "DNAME", "TABLE", "", "DEPT", {"DEPT", "DNAME"}};
    // The events keep only a pointer to the mime data. These owners have to outlive every event
    // that is sent below.
    std::unique_ptr<QMimeData> field(TTableFrame::FieldMime(nullptr));
    std::unique_ptr<QMimeData> table(dept.ToMime());
    std::unique_ptr<QMimeData> columnMime(column.ToMime());
    struct Case {
        const char* what;
        QMimeData* mime;
        bool accepted;
    } cases[] = {{"a column", columnMime.get(), false}, {"a box row", field.get(), false}, {"a table", table.get(), true}};
    for (const Case& c : cases) {
        // Each case gets its own event, because the answer is stored in the event's accepted flag.
        QDragEnterEvent enter(QPoint(150, 90), Qt::CopyAction, c.mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(scene, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.what;
    }
    QDropEvent drop(QPointF(150, 90), Qt::CopyAction, table.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(scene, &drop);
    // The table is added once the drop is over.
    EXPECT_EQ(w.builder.Parts.From.Count(), 0);
    // Runs the work the drop left to the event loop. Without this the box would not exist yet when
    // it is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(qbtest::itemsOf(w.builder.Parts.From), QStringList{"|dept|"});
    ASSERT_EQ(w.diagram->Frames().size(), 1);
    EXPECT_EQ(w.frame(0)->pos(), QPoint(150, 90));
}

// A canvas that kept its first size would leave the room gained by growing the window without a
// drop target.
TEST(QBDiagramView, AGrownWindowTakesDropsInItsNewRoom)
{
    qbtest::PreferencesGuard preferences;
    qbtest::MessageRecorder messages;
    StandInWindow w;
    w.show();
    // Lets the first layout finish before the size is doubled, so the resize is a real change to a
    // window already laid out.
    QCoreApplication::processEvents();
    w.resize(w.width() * 2, w.height() * 2);
    QCoreApplication::processEvents();
    QWidget* viewport = w.diagram->viewport();
    const QPoint corner(viewport->width() - 30, viewport->height() - 30);
    // There are no boxes yet, so nothing makes the canvas larger than the viewport and the sizes
    // have to be equal.
    EXPECT_EQ(w.diagram->PaintBox()->size(), viewport->size()) << "the canvas covers the visible area";
    // Finds the widget that a real drag at this point would meet, instead of assuming that it is
    // the canvas.
    QWidget* target = viewport->childAt(corner);
    ASSERT_EQ(target, w.diagram->PaintBox()) << "a drop there reaches the canvas";

    const TBrowserDrag dept{"TABLE", "", "DEPT", "TABLE", "", "DEPT", {"DEPT"}};
    std::unique_ptr<QMimeData> mime(dept.ToMime());
    // Drop events carry positions in the target's own coordinates, so the viewport point is
    // translated first; the new box is expected at this translated point.
    const QPoint at = target->mapFrom(viewport, corner);
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(qbtest::itemsOf(w.builder.Parts.From), QStringList{"|dept|"});
    ASSERT_EQ(w.diagram->Frames().size(), 1);
    EXPECT_EQ(w.frame(0)->pos(), at);
}
