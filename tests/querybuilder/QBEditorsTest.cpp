// The builder window's clause editors and the work the table boxes hand to
// it (ticks, joins, double-clicks), offscreen.

#include "QBEditors.h"
#include "QBObjectBrowser.h"
#include "QBTestSupport.h"
#include "QueryBuilder.h"
#include "QueryBuilderForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTest>

namespace {

using qbtest::fieldTexts;
using qbtest::itemsOf;

// Cells are read in the order the rows are shown, which differs from the row numbers once a row
// has been dragged. Comparing with this list therefore checks what the user sees.
QStringList gridColumn(TQBGrid* grid, int column)
{
    QStringList out;
    for (int row : grid->DisplayedRows())
        out << grid->CellText(row, column);
    return out;
}

// GoogleTest makes a new fixture for each test, so every test gets its own builder and window. The
// window keeps a pointer to the builder; members are destroyed in reverse order of declaration, so
// form_ goes before builder_, and that order must stay.
class QBEditorsTest : public ::testing::Test {
protected:
    // The window is shown and its pending events are run here, so that the layout is done before a
    // test asks for a row's rectangle or a column's width.
    void SetUp() override
    {
        form_ = std::make_unique<TQueryBuilderForm>(&builder_);
        form_->resize(900, 600);
        form_->show();
        QApplication::processEvents();
    }

    // Boxes for the FROM text, each with the named columns (no dictionary
    // needed for what the window does with them).
    void from(const char* text, std::initializer_list<std::initializer_list<const char*>> columns)
    {
        // The boxes are made from the FROM items, so the text must be set and synchronised before
        // GetTable can hand out a box.
        builder_.Parts.SetFrom(QString::fromUtf8(text), true);
        builder_.SyncTables(0, 0);
        int i = 0;
        for (const auto& names : columns) {
            // Lists and boxes are matched by position. There must be no more lists than FROM
            // items; fewer are fine and leave the later boxes without columns.
            TQueryTable* box = builder_.GetTable(i++);
            for (const char* name : names)
                box->AddField(QString::fromUtf8(name));
        }
        // The undo list starts again from the prepared query, so a test counts only the steps it
        // makes itself.
        builder_.Undo.Reset(builder_.Parts);
    }

    // The name must match exactly, case included, as it was given to from(). The box owns the
    // field, so the pointer must not be used after the box has gone. It is null when the box has
    // no such column.
    TTableField* field(int box, const char* name)
    {
        for (const auto& f : builder_.GetTable(box)->Fields)
            if (f->Name == QString::fromUtf8(name))
                return f.get();
        return nullptr;
    }

    // Declared first, so that it is set up before the builder and the window and outlives both.
    qbtest::PreferencesGuard prefs_;
    TQueryBuilder builder_;
    std::unique_ptr<TQueryBuilderForm> form_;
};

} // namespace

// The qualifier is the alias if there is one, otherwise the table's name without its owner:
// "scott.emp" gives emp.ename. Plain column names go to lower case, while "First Name" keeps its
// case and gets quotes because of the blank.
TEST_F(QBEditorsTest, TickingAFieldPutsItsQualifiedNameInTheSelectList)
{
    struct Case {
        const char* from;
        const char* column;
        const char* added;
    } cases[] = {
        {"emp e", "ENAME", "e.ename"},
        {"emp", "ENAME", "emp.ename"},
        {"scott.emp", "ENAME", "emp.ename"},
        {"emp e", "First Name", "e.\"First Name\""},
        {"emp e", "*", "e.*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        builder_.Clear();
        from(c.from, {{c.column}});
        TTableField* f = field(0, c.column);
        ASSERT_NE(f, nullptr);
        // FieldChecked takes the direction from the field's own flag, so the flag is set before
        // the call: true adds the name, false takes it out again.
        f->Checked = true;
        form_->FieldChecked(nullptr, f);
        EXPECT_EQ(fieldTexts(builder_.Parts), QStringList{QString::fromUtf8(c.added)});
        // The grid is compared as well as the model, since a tick has to reach both.
        EXPECT_EQ(gridColumn(form_->FieldGrid, 0), QStringList{QString::fromUtf8(c.added)});
        f->Checked = false;
        form_->FieldChecked(nullptr, f);
        EXPECT_TRUE(fieldTexts(builder_.Parts).isEmpty());
    }
}

TEST_F(QBEditorsTest, EachTickIsOneUndoStepAndUndoRedoWalkThem)
{
    from("emp e", {{"ENAME", "SAL"}});
    // The count is taken after from() has reset the list, and only the difference matters, not the
    // number itself.
    const int start = builder_.Undo.Count();
    for (const char* name : {"ENAME", "SAL"}) {
        TTableField* f = field(0, name);
        f->Checked = true;
        form_->FieldChecked(nullptr, f);
    }
    EXPECT_EQ(builder_.Undo.Count(), start + 2);
    // One undo of two ticks must leave the first tick in place. If both had been recorded as one
    // step, the list would be empty here.
    form_->UndoBtnClick();
    EXPECT_EQ(fieldTexts(builder_.Parts), QStringList{"e.ename"});
    EXPECT_EQ(gridColumn(form_->FieldGrid, 0), QStringList{"e.ename"});
    form_->RedoBtnClick();
    EXPECT_EQ(fieldTexts(builder_.Parts), (QStringList{"e.ename", "e.sal"}));
    // Redo has to refresh the SQL text too, not only the model and the grid.
    EXPECT_TRUE(form_->SQLEdit->text().contains(QStringLiteral("e.sal")));
}

// With AndPosition 0 the "and" begins the new line, with 1 it ends the line before. An empty WHERE
// text gets the bare condition with no "and" at all.
TEST_F(QBEditorsTest, DroppingARowOnAnotherBoxAppendsTheJoin)
{
    struct Case {
        int andPosition;
        const char* where;
        const char* expected;
    } cases[] = {
        {0, "", "e.deptno = d.deptno\r\n"},
        {0, "e.sal > 0", "e.sal > 0\r\nand e.deptno = d.deptno\r\n"},
        {1, "e.sal > 0", "e.sal > 0 and\r\ne.deptno = d.deptno\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Set before the drop, because the layout of the joined text depends on it.
        QBPreferences().AndPosition = c.andPosition;
        builder_.Clear();
        from("emp e, dept d", {{"DEPTNO"}, {"DEPTNO"}});
        builder_.Parts.SetWhere(QString::fromUtf8(c.where), false, true);
        // The stored text is read back instead of comparing with c.where, so the check does not
        // depend on how SetWhere treats line ends.
        const QString before = builder_.Parts.Where;
        form_->PostJoinDrop(field(0, "DEPTNO"), field(1, "DEPTNO"));
        EXPECT_EQ(builder_.Parts.Where, before) << "a posted join waits for the event loop";
        // Running the event loop delivers the posted join; up to here the WHERE text has to be
        // unchanged.
        QApplication::processEvents();
        EXPECT_EQ(builder_.Parts.Where, QString::fromUtf8(c.expected));
        // The join must also exist as one relation between the boxes, not just as text.
        EXPECT_EQ(builder_.RelationCount(), 1);
        EXPECT_TRUE(form_->WhereEdit->text().contains(QStringLiteral("e.deptno = d.deptno")));
    }
}

TEST_F(QBEditorsTest, AJoinPostedForABoxThatWentMeanwhileIsDropped)
{
    from("emp e, dept d", {{"DEPTNO"}, {"DEPTNO"}});
    form_->PostJoinDrop(field(0, "DEPTNO"), field(1, "DEPTNO"));
    // The second box leaves the query while the join is still waiting. When the join is delivered,
    // one of its two fields no longer belongs to a box of the query, and the WHERE text must stay
    // empty.
    builder_.Parts.SetFrom(QStringLiteral("emp e"), true);
    builder_.SyncTables(0, 0);
    QApplication::processEvents();
    EXPECT_TRUE(builder_.Parts.Where.trimmed().isEmpty());
}

// Parts 1, 3 and 4 hand the column straight to the drop handler of their editor. Part 0 goes
// through FieldDoubleClicked with a null box, which must change nothing.
TEST_F(QBEditorsTest, DoubleClickGoesToTheEditorThatHasTheFocus)
{
    // The expected items are written as qualifier, name and alias or sort word, with bars between
    // them, so "e|ename|" is e.ename without a sort word.
    struct Case {
        int part;
        QStringList fields;
        QStringList orderBy;
        QString where;
    } cases[] = {
        {0, {}, {}, QString()},
        {1, {"e.ename"}, {}, QString()},
        {3, {}, {}, QStringLiteral("e.ename")},
        {4, {}, {"e|ename|"}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        builder_.Clear();
        from("emp e", {{"ENAME"}});
        form_->SetActivePart(c.part);
        // The box's current row is what a double-click made current.
        TQBDropSource source;
        source.Field = field(0, "ENAME");
        if (c.part == 1)
            form_->GridDragDrop(form_->FieldGrid, source, -1, -1);
        else if (c.part == 3)
            form_->WhereEditDragDrop(source);
        else if (c.part == 4)
            form_->GridDragDrop(form_->OrderByGrid, source, -1, -1);
        else
            form_->FieldDoubleClicked(nullptr);
        // All three clauses are checked in each case, so a column that lands in the wrong one is
        // noticed as well as one that is lost.
        EXPECT_EQ(fieldTexts(builder_.Parts), c.fields);
        EXPECT_EQ(itemsOf(builder_.Parts.OrderBy), c.orderBy);
        EXPECT_EQ(builder_.Parts.Where.trimmed(), c.where);
    }
}

TEST_F(QBEditorsTest, BrowserDropsKeepTheirOrderAtTheRowDroppedOn)
{
    from("emp e", {{"EMPNO", "ENAME", "SAL"}});
    builder_.Parts.AddFields(QStringLiteral("a, b, c"), QString(), false, -1);
    builder_.FillFieldGrid();
    // The grid is filled and laid out first, because the drop point below is worked out from the
    // rectangle of a row.
    QApplication::processEvents();

    TBrowserDrag drag;
    drag.TableType = QStringLiteral("TABLE");
    drag.TableOwner = QString();
    drag.TableName = QStringLiteral("EMP");
    // The first text stands for the table itself and is not a column. Only the three after it turn
    // up in the select list.
    drag.Texts = QStringList{"EMP", "EMPNO", "ENAME", "SAL"};
    drag.HasColumns = true;
    TQBDropSource source;
    source.Browser = &drag;
    // The middle of row 1, which shows "b". The dropped columns go in before that row, in the
    // order of the drag: a, then the three new ones, then b and c.
    const QRect second = form_->FieldGrid->visualRect(form_->FieldGrid->model()->index(1, 0));
    form_->GridDragDrop(form_->FieldGrid, source, second.center().x(), second.center().y());
    EXPECT_EQ(fieldTexts(builder_.Parts), (QStringList{"a", "e.empno", "e.ename", "e.sal", "b", "c"}));
    EXPECT_EQ(gridColumn(form_->FieldGrid, 0), fieldTexts(builder_.Parts));

    // Dropped again below the rows: the earlier copies go, the new ones stay.
    form_->GridDragDrop(form_->FieldGrid, source, -1, -1);
    EXPECT_EQ(fieldTexts(builder_.Parts), (QStringList{"a", "b", "c", "e.empno", "e.ename", "e.sal"}));
}

// An empty owner finds the box whose FROM item has no owner, and OTHER finds other.emp although
// the case differs. The added name then uses the alias of the box that was found.
TEST_F(QBEditorsTest, BrowserDropsFindTheirBoxByOwnerAndName)
{
    from("emp e, other.emp o", {{}, {}});
    struct Case {
        const char* owner;
        const char* expected;
    } cases[] = {{"", "e.ename"}, {"OTHER", "o.ename"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        // Only the select list and its INTO list are emptied between the cases; the two tables
        // have to stay, as they are what the drop searches.
        builder_.Parts.Fields.Clear();
        builder_.Parts.Into.Clear();
        TBrowserDrag drag;
        drag.TableOwner = QString::fromUtf8(c.owner);
        drag.TableName = QStringLiteral("EMP");
        // The first text deliberately does not match the table name, which shows that the box is
        // found by TableName and that the first text is skipped.
        drag.Texts = QStringList{QStringLiteral("shown text"), QStringLiteral("ENAME")};
        TQBDropSource source;
        source.Browser = &drag;
        // A question would be answered with No and recorded. The empty record proves that a box
        // found without doubt is used without asking.
        qbtest::MessageRecorder messages(plat::mrNo);
        form_->GridDragDrop(form_->FieldGrid, source, -1, -1);
        EXPECT_TRUE(messages.requests.empty());
        EXPECT_EQ(fieldTexts(builder_.Parts), QStringList{QString::fromUtf8(c.expected)});
    }
}

// An absent table leads to a question, which is answered with No here. With two boxes for EMP
// there is no telling which one is meant, so the user only gets a message. Either way the select
// list and the undo list stay as they were.
TEST_F(QBEditorsTest, BrowserDropsOfAbsentOrAmbiguousTablesAddNothing)
{
    struct Case {
        const char* from;
        const char* message;
    } cases[] = {
        {"dept d", "Table EMP is not part of this query.\r\nDo you want to add this table and fields to the Query?"},
        {"emp a, emp b", "There is more then one instance of EMP,\r\nfields can not be dragged from the browser.\r\n"
                         "Select fields from the work area instead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        builder_.Clear();
        from(c.from, {});
        TBrowserDrag drag;
        drag.TableName = QStringLiteral("EMP");
        drag.Texts = QStringList{QStringLiteral("EMP"), QStringLiteral("ENAME")};
        TQBDropSource source;
        source.Browser = &drag;
        qbtest::MessageRecorder messages(plat::mrNo);
        const int snapshots = builder_.Undo.Count();
        form_->GridDragDrop(form_->FieldGrid, source, -1, -1);
        ASSERT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(messages.requests[0].text, QString::fromUtf8(c.message));
        EXPECT_TRUE(fieldTexts(builder_.Parts).isEmpty());
        EXPECT_EQ(builder_.Undo.Count(), snapshots) << "nothing changed, nothing recorded";
    }
}

// A blank goes in only where the neighbouring character is not one already. In "a=b" with the
// caret at 2 the neighbours are "=" and "b", so both sides get one: "a= e.ename b". The start and
// the end of the text need none.
TEST_F(QBEditorsTest, WhereDropsPutBlanksOnlyWhereTheyTouchAWord)
{
    struct Case {
        const char* text;
        int caret;
        const char* expected;
    } cases[] = {
        {"", 0, "e.ename"},
        {"x =", 3, "x = e.ename"},
        {"x = ", 4, "x = e.ename"},
        {"= 1", 0, "e.ename = 1"},
        {"a=b", 2, "a= e.ename b"},
    };
    // One call is enough for all cases, as each of them replaces the whole WHERE text.
    from("emp e", {{"ENAME"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        form_->WhereEdit->setText(QString::fromUtf8(c.text));
        // WhereEditDragDrop takes no mouse position, so the caret decides where the name goes. It
        // is set after the text, since the position counts characters of that text.
        form_->WhereEdit->SetCaretPosition(c.caret);
        TQBDropSource source;
        source.Field = field(0, "ENAME");
        form_->WhereEditDragDrop(source);
        EXPECT_EQ(form_->WhereEdit->text(), QString::fromUtf8(c.expected));
        EXPECT_EQ(builder_.Parts.Where.trimmed(), QString::fromUtf8(c.expected)) << "the editor's text is the model's";
    }
}

TEST_F(QBEditorsTest, GridsAreReadBackInDisplayOrder)
{
    from("emp e", {{}});
    // Three fields with three INTO variables, one pair to a row, so that a moved row shows whether
    // its variable goes with it.
    builder_.Parts.AddFields(QStringLiteral("e.ename, sysdate, pkg.func(x) f"), QStringLiteral(":a, :b, :c"), false,
                             -1);
    builder_.FillFieldGrid();
    // The user drags the last row to the top.
    form_->FieldGrid->verticalHeader()->moveSection(2, 0);
    QApplication::processEvents();
    // The third row is now shown first, so the display order is old row 3, 1, 2. Both lists are
    // read in that order, and :c stays with pkg.func(x).
    EXPECT_EQ(itemsOf(builder_.Parts.Fields), (QStringList{"|pkg.func(x)|f", "e|ename|", "|sysdate|"}));
    EXPECT_EQ(itemsOf(builder_.Parts.Into), (QStringList{"|:c|", "|:a|", "|:b|"}));
    EXPECT_EQ(gridColumn(form_->FieldGrid, 0), (QStringList{"pkg.func(x) f", "e.ename", "sysdate"}));

    // An edited cell goes into the model when the edit ends.
    form_->FieldGrid->item(form_->FieldGrid->DisplayedRows()[2], 0)->setText(QStringLiteral("e.sal"));
    // The third row shown is sysdate, whatever its row number, so the last field becomes e.sal. No
    // events are run in between: the model must be up to date at once.
    EXPECT_EQ(itemsOf(builder_.Parts.Fields).last(), QStringLiteral("e|sal|"));
    EXPECT_TRUE(builder_.Parts.Modified);
}

// The order-by list takes the focus: a name typed there is an item, as a
// dragged column is, also when the picture column is current.
TEST_F(QBEditorsTest, ANameTypedIntoTheOrderByListBecomesAnItem)
{
    from("emp e", {{}});
    TQBOrderByGrid* grid = form_->OrderByGrid;
    // The first key goes to the grid and opens the cell editor with that character in it; the rest
    // goes to the editor. EndEdit then stores the text. A failed ASSERT leaves only this lambda,
    // not the test.
    auto type = [&](const QString& text) {
        QTest::keyClick(grid, text[0].toLatin1());
        ASSERT_TRUE(grid->Editing()) << text.toStdString();
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        // Makes sure the focus went to an editor inside the grid; otherwise the remaining keys
        // would be typed into some other widget.
        ASSERT_TRUE(grid->isAncestorOf(editor));
        QTest::keyClicks(editor, text.mid(1));
        grid->EndEdit();
        QApplication::processEvents();
    };
    // The list is still empty at this point, so the first name also has to create its row.
    grid->setFocus();
    type(QStringLiteral("e.ename"));
    EXPECT_EQ(itemsOf(builder_.Parts.OrderBy), (QStringList{"e|ename|"}));
    ASSERT_EQ(grid->rowCount(), 1);
    // Column 0 holds the picture. Typing there must replace the name of the same row, so the
    // result is e.sal alone and not a second item.
    grid->setCurrentCell(grid->DisplayedRows()[0], 0);
    type(QStringLiteral("e.sal"));
    EXPECT_EQ(itemsOf(builder_.Parts.OrderBy), (QStringList{"e|sal|"}));
}

TEST_F(QBEditorsTest, OrderByPictureClicksAlternateDescendingAndAscending)
{
    from("emp e", {{}});
    builder_.Parts.SetOrderBy(QStringLiteral("e.ename, e.sal asc"), -1, false);
    builder_.FillOrderByGrid();
    auto images = [&] {
        QStringList out;
        for (int row : form_->OrderByGrid->DisplayedRows())
            out << form_->OrderByGrid->Image(row);
        return out;
    };
    // An item without a sort word shows no picture; only a written "asc" shows "down".
    EXPECT_EQ(images(), (QStringList{"", "down"}));
    // Ascending is the default order: read back, it needs no word.
    form_->OrderByGrid->ToggleImage(0);
    QApplication::processEvents();
    EXPECT_EQ(itemsOf(builder_.Parts.OrderBy), (QStringList{"e|ename|desc", "e|sal|"}));
    // The toggled row becomes descending and shows "up". The other row loses its picture although
    // nobody clicked it, because reading the grid back dropped its "asc".
    EXPECT_EQ(images(), (QStringList{"up", ""}));
    form_->OrderByGrid->ToggleImage(0);
    QApplication::processEvents();
    // The first row has just gone back to ascending. This click turns the second one, which had no
    // word left, to descending.
    form_->OrderByGrid->ToggleImage(1);
    QApplication::processEvents();
    EXPECT_EQ(itemsOf(builder_.Parts.OrderBy), (QStringList{"e|ename|", "e|sal|desc"}));
    EXPECT_EQ(images(), (QStringList{"", "up"}));
}

TEST_F(QBEditorsTest, DeletingRowsTakesThemOutOfTheModel)
{
    builder_.Parts.AddFields(QStringLiteral("a, b, c"), QString(), false, -1);
    builder_.FillFieldGrid();
    // Row 1 is "b". The model has to lose it together with the grid, or the next fill would bring
    // it back.
    form_->FieldGrid->selectRow(1);
    form_->FieldGrid->DeleteSelectedRows();
    EXPECT_EQ(fieldTexts(builder_.Parts), (QStringList{"a", "c"}));
    EXPECT_EQ(gridColumn(form_->FieldGrid, 0), (QStringList{"a", "c"}));
}

TEST_F(QBEditorsTest, TheIntoColumnHidesAndComesBackAtMostSixtyPercent)
{
    // Far more than 60 percent of the grid in a window 900 pixels wide, so the limit has to take
    // effect when the column returns.
    form_->FieldGrid->setColumnWidth(0, 700);
    form_->SetIntoColumn(false);
    EXPECT_TRUE(form_->FieldGrid->isColumnHidden(1));
    // Hiding the column also switches INTO off in the builder, and showing it switches INTO on
    // again.
    EXPECT_FALSE(builder_.IntoEnabled);
    form_->SetIntoColumn(true);
    EXPECT_FALSE(form_->FieldGrid->isColumnHidden(1));
    // The expected width is rounded to the nearest pixel; cutting off the fraction could be one
    // pixel less.
    EXPECT_EQ(form_->FieldGrid->columnWidth(0), int(std::lround(form_->FieldGrid->width() * 0.6)));
    EXPECT_TRUE(builder_.IntoEnabled);
}

// Enter breaks the line whenever the selection differs from the whole text. In an empty cell the
// empty selection equals the text, so there it does not.
TEST(QBCellEditor, EnterBreaksTheLineUnlessTheWholeTextIsSelected)
{
    struct Case {
        const char* text;
        const char* selected;
        bool breaks;
    } cases[] = {{"abc", "", true}, {"abc", "b", true}, {"abc", "abc", false}, {"", "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(EnterBreaksLine(QString::fromUtf8(c.text), QString::fromUtf8(c.selected)), c.breaks)
            << c.text << " / " << c.selected;
}

// The question is answered with Yes, so EMP becomes a second FROM item with its own box. It has no
// alias, and its column is therefore added as emp.ename, to the select list or to the WHERE text,
// depending on where the drop was made.
TEST_F(QBEditorsTest, ABrowserTableAcceptedIntoTheQueryBringsItsColumns)
{
    struct Case {
        bool where;
        QStringList fields;
        const char* whereText;
    } cases[] = {
        {false, {"emp.ename"}, ""},
        {true, {}, "emp.ename"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where ? "WHERE" : "fields");
        builder_.Clear();
        from("dept d", {});
        TBrowserDrag drag;
        drag.TableType = QStringLiteral("TABLE");
        drag.TableName = QStringLiteral("EMP");
        drag.Texts = QStringList{QStringLiteral("EMP"), QStringLiteral("ENAME")};
        TQBDropSource source;
        source.Browser = &drag;
        qbtest::MessageRecorder messages(plat::mrYes);
        if (c.where) {
            form_->WhereEdit->setText(QString());
            form_->WhereEditDragDrop(source);
        } else {
            form_->GridDragDrop(form_->FieldGrid, source, -1, -1);
        }
        // An ASSERT, because the next line reads the first request. Only that one is checked;
        // further messages would not fail the test.
        ASSERT_FALSE(messages.requests.empty());
        EXPECT_TRUE(messages.requests[0].text.startsWith(QStringLiteral("Table EMP is not part of this query.")));
        EXPECT_EQ(itemsOf(builder_.Parts.From), (QStringList{"|dept|d", "|emp|"}));
        EXPECT_EQ(builder_.TableCount(), 2);
        EXPECT_EQ(fieldTexts(builder_.Parts), c.fields);
        EXPECT_EQ(builder_.Parts.Where.trimmed(), QString::fromUtf8(c.whereText));
    }
}

TEST_F(QBEditorsTest, NewRowsAreTypedInAndEmptyOnesAreNoItems)
{
    builder_.Parts.AddFields(QStringLiteral("a, b"), QString(), false, -1);
    builder_.FillFieldGrid();
    form_->FieldGrid->setFocus();
    form_->FieldGrid->setCurrentCell(0, 0);
    // Insert opens an empty row above the current one and starts editing it. sendEvent delivers
    // the key at once, so no event loop is needed before the check.
    QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QApplication::sendEvent(form_->FieldGrid, &insert);
    EXPECT_TRUE(form_->FieldGrid->Editing());
    form_->FieldGrid->EndEdit();
    EXPECT_EQ(gridColumn(form_->FieldGrid, 0), (QStringList{"", "a", "b"}));
    EXPECT_EQ(fieldTexts(builder_.Parts), (QStringList{"a", "b"})) << "an empty row is no field";

    // Typed into: the new row takes its place in the select list.
    form_->FieldGrid->SetCellText(form_->FieldGrid->DisplayedRows()[0], 0, QStringLiteral("sysdate"));
    // The typed text takes the position of its row, ahead of a and b, and is not appended.
    EXPECT_EQ(fieldTexts(builder_.Parts), (QStringList{"sysdate", "a", "b"}));

    // Down on the last row opens one at the end.
    form_->FieldGrid->setCurrentCell(form_->FieldGrid->DisplayedRows().last(), 0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(form_->FieldGrid, &down);
    form_->FieldGrid->EndEdit();
    // Three rows with text and the new one, which is still empty and becomes a field only with the
    // text set next.
    EXPECT_EQ(form_->FieldGrid->rowCount(), 4);
    form_->FieldGrid->SetCellText(form_->FieldGrid->DisplayedRows().last(), 0, QStringLiteral("c"));
    EXPECT_EQ(fieldTexts(builder_.Parts), (QStringList{"sysdate", "a", "b", "c"}));
}
