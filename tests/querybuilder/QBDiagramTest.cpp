// The diagram model: boxes from the FROM list, their places and sizes,
// name lookup, joins from the WHERE text, and removing a box's joins.

#include "QBTestSupport.h"
#include "QueryBuilder.h"

using qbtest::crlf;

namespace {

// Records what the builder asks of its window.
class RecordingView : public TQueryBuilderView {
public:
    // Holds copies of the last fill, since the rows arrive by reference. Each new fill replaces
    // the earlier one.
    std::vector<TFieldGridRow> fieldRows;
    std::vector<TOrderByGridRow> orderRows;
    bool distinct = false;
    QString whereEdit;
    QString sqlText;
    int repaints = 0;
    int filterRefills = 0;
    bool okEnabled = true;

    void FieldGridFilled(const std::vector<TFieldGridRow>& rows, bool d) override
    {
        fieldRows = rows;
        distinct = d;
    }
    void OrderByGridFilled(const std::vector<TOrderByGridRow>& rows) override { orderRows = rows; }
    void RepaintDiagram() override { ++repaints; }
    // The builder reads the editor's text back through this to see whether it differs from its
    // own, so it must return what SetWhereEditText stored.
    QString WhereEditText() const override { return whereEdit; }
    void SetWhereEditText(const QString& text) override { whereEdit = text; }
    void SetSQLText(const QString& text) override { sqlText = text; }
    void FiltersChanged() override { ++filterRefills; }
    bool OKEnabled() const override { return okEnabled; }
};

// A builder whose boxes get the given columns (no dictionary needed):
// "emp e:EMPNO,ENAME,DEPTNO" and the like, one per FROM item.
std::unique_ptr<TQueryBuilder> withBoxes(const QString& where, const QStringList& boxes)
{
    // Builds real boxes without a session. The WHERE text is only stored here, so a test that
    // needs joins must call BuildRelations itself.
    auto b = std::make_unique<TQueryBuilder>();
    // A fixed 7 pixels per character keeps box sizes the same whatever fonts the machine has.
    b->Metrics.TextWidth = [](const QString& s) { return int(s.size()) * 7; };
    QStringList from;
    for (const QString& box : boxes)
        from << box.section(u':', 0, 0);
    b->Parts.SetFrom(from.join(u','), true);
    b->Parts.Where = where;
    // The boxes come into being here, so the columns can be added only afterwards. In a new
    // builder the boxes follow the FROM order, so box i belongs to boxes[i].
    b->SyncTables(0, 0);
    // A box already has its "*" and "rowid" rows at this point, so the first column given here is
    // row 2.
    for (int i = 0; i < boxes.size(); ++i)
        for (const QString& column : boxes[i].section(u':', 1).split(u',', Qt::SkipEmptyParts))
            b->GetTable(i)->AddField(column);
    return b;
}

// DEPTNO is in both boxes on purpose: the join tests need a column that is ambiguous without a
// qualifier.
const QStringList kEmpDept = {"emp e:EMPNO,ENAME,SAL,DEPTNO", "dept d:DEPTNO,DNAME"};

// The caption already holds table and alias, so a join reads like "emp e.DEPTNO = dept d.DEPTNO".
QString relationText(const TFieldRelation& r)
{
    return r.FromField->Table->Caption + u'.' + r.FromField->Name + u' ' + r.Operator + u' ' +
           r.ToField->Table->Caption + u'.' + r.ToField->Name;
}

} // namespace

TEST(QBDiagram, ConditionsAreCutAtLogicalWordsOutsideLiterals)
{
    struct Case {
        const char* where;
        QStringList conditions;
        QList<int> lines;
    } cases[] = {
        {"a.x = b.y and (c.z = 1)", {"a.x = b.y", "c.z = 1"}, {0, 0}},
        {"a = 1\nand b = 2\n", {"a = 1", "b = 2"}, {0, 1}},
        {"a = 1 and\n  b = 2", {"a = 1", "b = 2"}, {0, 1}},
        {"a.x(+) = b.y or not c = 'x and y'", {"a.x = b.y", "c = 'x and y'"}, {0, 0}},
        {"a.x\t=\tb.y", {"a.x = b.y"}, {0}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        const QString where = crlf(c.where);
        QStringList conditions;
        QList<int> lines;
        for (const TWhereCondition& w : SplitConditions(where)) {
            conditions << w.Text;
            lines << w.Line;
            // Start and End are places in the text as given, not in the tidied condition, so they
            // can be used to cut the original.
            EXPECT_FALSE(where.mid(w.Start, w.End - w.Start).trimmed().isEmpty());
        }
        EXPECT_EQ(conditions, c.conditions) << c.where;
        EXPECT_EQ(lines, c.lines) << c.where;
    }
    // The outer-join marks vanish but the blanks around them stay, which leaves two before the
    // equals sign. The tab becomes a blank, and both lines end in a blank and a line break, even
    // the last, which had none.
    EXPECT_EQ(NormaliseWhere(crlf("a.x (+) = b.y(+)\n\tc")), crlf("a.x  = b.y \n c \n"));
}

TEST(QBDiagram, JoinsAreConditionsBetweenFieldsOfTwoBoxes)
{
    // A join needs a comparison with a column of a box on each side, so constants, "between" and
    // "like" give none. The outer-join mark makes no difference, and an unqualified name works
    // when just one box has it.
    struct Case {
        const char* where;
        QStringList relations;
    } cases[] = {
        {"e.deptno = d.deptno", {"emp e.DEPTNO = dept d.DEPTNO"}},
        {"e.deptno(+) = d.deptno", {"emp e.DEPTNO = dept d.DEPTNO"}},
        {"e.sal >= d.deptno", {"emp e.SAL >= dept d.DEPTNO"}},
        {"e.sal between 1 and 2", {}},
        {"e.sal = 5", {}},
        {"ename = dname", {"emp e.ENAME = dept d.DNAME"}},
        // DEPTNO is in both boxes: without a qualifier it names neither.
        {"deptno = d.deptno", {}},
        {"e.sal like d.dname", {}},
    };
    for (const Case& c : cases) {
        auto b = withBoxes(QString::fromUtf8(c.where), kEmpDept);
        b->BuildRelations();
        QStringList relations;
        for (const auto& r : b->Relations)
            relations << relationText(*r);
        EXPECT_EQ(relations, c.relations) << c.where;
    }
}

TEST(QBDiagram, QuotedNamesMatchTheirRowExactly)
{
    auto b = withBoxes(QString(), {"emp e:First Name,ENAME,Sal"});
    // A quoted name must equal the row letter for letter. An unquoted one stands for its
    // upper-case form, so ename finds ENAME, but sal does not find the row "Sal".
    struct Case {
        const char* name;
        const char* row; // nullptr: none
    } cases[] = {{"\"First Name\"", "First Name"}, {"\"ENAME\"", "ENAME"}, {"\"ename\"", nullptr},
                 {"ename", "ENAME"}, {"sal", nullptr}, {"\"Sal\"", "Sal"}};
    for (const Case& c : cases) {
        const TTableField* f = b->FindField(b->GetTable(0), QString::fromUtf8(c.name));
        EXPECT_EQ(f ? f->Name : QString(), QString::fromUtf8(c.row ? c.row : "")) << c.name;
    }
    b->Parts.AddFields(QStringLiteral("e.\"First Name\""), QString(), true, -1);
    b->FillFieldGrid();
    // Filling the grid also ticks the box rows of the selected fields. Row 2 is "First Name",
    // after "*" and "rowid".
    EXPECT_TRUE(b->GetTable(0)->GetField(2)->Checked);
}

TEST(QBDiagram, FindTableByAliasThenByNameAndAmbiguity)
{
    auto b = withBoxes(QString(), {"emp:ENAME", "emp e:ENAME", "dept:DNAME"});
    // With true, a box goes by its alias, or by its table name if it has none, so EMP means box 0
    // only. With false, the table name counts and fits boxes 0 and 1; the result is then null and
    // AmbiguousName is set.
    EXPECT_EQ(b->FindTable(QStringLiteral("EMP"), QStringLiteral("ename"), true), b->GetTable(0));
    EXPECT_FALSE(b->AmbiguousName);
    EXPECT_EQ(b->FindTable(QStringLiteral("e"), QStringLiteral("ename"), true), b->GetTable(1));
    EXPECT_EQ(b->FindTable(QStringLiteral("emp"), QStringLiteral("ename"), false), nullptr);
    EXPECT_TRUE(b->AmbiguousName);
    // Without a qualifier the column has to decide. ENAME is in two boxes and fails, while DNAME
    // is in one; that lookup also clears the flag again.
    EXPECT_EQ(b->FindTable(QString(), QStringLiteral("ENAME"), true), nullptr);
    EXPECT_TRUE(b->AmbiguousName);
    EXPECT_EQ(b->FindTable(QString(), QStringLiteral("dname"), true), b->GetTable(2));
    EXPECT_FALSE(b->AmbiguousName);
}

TEST(QBDiagram, NewBoxesArePlacedRightOfTheOthersAndSized)
{
    QStringList many;
    for (int i = 1; i <= 40; ++i)
        many << QStringLiteral("C%1").arg(i);
    auto b = std::make_unique<TQueryBuilder>();
    // The sizes are worked out while the boxes are made, so the metrics must be set before
    // SyncTables.
    b->Metrics.RowHeight = 16;
    b->Metrics.FrameOverhead = 24;
    b->Metrics.TextWidth = [](const QString& s) { return int(s.size()) * 7; };
    b->SetSQL(QStringLiteral("select * from a, b, c"));
    b->SyncTables(0, 0);
    ASSERT_EQ(b->TableCount(), 3);
    QList<int> lefts;
    for (const auto& t : b->Tables) {
        lefts << t->Left;
        EXPECT_EQ(t->Top, 10);
        EXPECT_EQ(t->Width, 198);
        // A row takes 17 pixels, one more than RowHeight, so two rows and the overhead make 58.
        EXPECT_EQ(t->Height, 2 * 17 + 24); // "*" and "rowid" only
    }
    // The steps are 228 pixels: the 218 a box measures while it is placed plus a gap of 10.
    EXPECT_EQ(lefts, QList<int>({10, 238, 466}));

    // A box moved away leaves its gap free for the next new one.
    // (A new box measures 218 pixels while it is placed.)
    b->GetTable(2)->Left = 900;
    // False adds to the list instead of replacing it. The new box goes to 466 because 466 + 218 =
    // 684 still ends left of the box moved to 900.
    b->Parts.SetFrom(QStringLiteral("d"), false);
    b->SyncTables(0, 0);
    EXPECT_EQ(b->GetTable(3)->Left, 466);

    // A removed FROM item takes its box and the box's joins with it.
    b->Parts.Where = QStringLiteral("a.x = b.x");
    // A join is found only between rows that exist, so both boxes need an X before BuildRelations.
    b->GetTable(0)->AddField(QStringLiteral("X"));
    b->GetTable(1)->AddField(QStringLiteral("X"));
    b->BuildRelations();
    ASSERT_EQ(b->RelationCount(), 1);
    b->Parts.From.Delete(1);
    b->SyncTables(0, 0);
    EXPECT_EQ(b->TableCount(), 3);
    EXPECT_EQ(b->RelationCount(), 0);
}

// A FROM list given anew may hold a new item where a freed one was: the
// boxes follow the items' content, not their addresses.
TEST(QBDiagram, BoxesAreMatchedToTheFromItemsByContent)
{
    auto b = withBoxes(QString(), {"emp e:EMPNO", "dept d:DEPTNO", "emp e:EMPNO"});
    TQueryTable* firstEmp = b->GetTable(0);
    TQueryTable* dept = b->GetTable(1);
    TQueryTable* secondEmp = b->GetTable(2);
    // The first item now names another table, as a new item at its address would.
    TClauseItem* reused = b->Parts.From[0];
    // The object stays at its address while its content changes, which is what a new item in
    // reused memory looks like. Text is rebuilt as well so that it agrees with the name and alias.
    reused->Item = QStringLiteral("salgrade");
    reused->Alias.clear();
    reused->Text = ClauseItemText(*reused, true);
    b->SyncTables(0, 0);
    QStringList captions;
    for (const auto& t : b->Tables)
        captions << t->Caption;
    // Boxes that stay keep their order and a new one goes to the end, even though its item is
    // first in the FROM list. After such a change, a box index no longer has to equal the FROM
    // index.
    EXPECT_EQ(captions, (QStringList{"dept d", "emp e", "salgrade"}));
    EXPECT_EQ(b->GetTable(0), dept);
    EXPECT_EQ(b->GetTable(1), secondEmp);
    EXPECT_NE(b->GetTable(2), firstEmp);
    ASSERT_EQ(b->GetTable(2)->FieldCount(), 2) << "a new box, with the rows of a table the dictionary does not know";

    // Of two equal items the one that goes takes its own box with it.
    b->Parts.SetFrom(QStringLiteral("emp e"), false);
    b->SyncTables(0, 0);
    TQueryTable* thirdEmp = b->GetTable(3);
    ASSERT_EQ(b->Parts.From.Count(), 4);
    // The FROM list is now salgrade, dept d, emp e, emp e, so index 2 is the older of the equal
    // pair. Its box goes, and the newer one moves from place 3 to 2.
    b->Parts.From.Delete(2);
    b->SyncTables(0, 0);
    ASSERT_EQ(b->TableCount(), 3);
    EXPECT_EQ(b->GetTable(2), thirdEmp);
}

TEST(QBDiagram, RemovingABoxTakesItsJoinsOutOfTheWhereTextByPlace)
{
    // The logical word beside a removed join goes with it, and a quoted text that looks like a
    // join is left alone. In the middle of a line the blanks around the cut stay, hence three of
    // them before "e.sal < 9". What remains ends in a line break even if the input had none.
    struct Case {
        const char* where;
        int box; // 0 emp e, 1 dept d, 2 emp ee
        const char* after;
    } cases[] = {
        {"e.deptno = d.deptno\nand e.sal > 1000\n", 1, "e.sal > 1000\n"},
        {"e.sal > 1000\nand e.deptno = d.deptno\n", 1, "e.sal > 1000\n"},
        {"e.deptno = d.deptno and e.sal > 1000", 1, "e.sal > 1000\n"},
        {"e.sal > 1000 and e.deptno = d.deptno(+)", 1, "e.sal > 1000\n"},
        {"e.deptno\t=\td.deptno", 1, ""},
        {"(e.deptno = d.deptno)\nand e.ename = 'and d.dname = e.ename'", 1, "e.ename = 'and d.dname = e.ename'\n"},
        {"e.sal > 1 and (e.deptno = d.deptno) and e.sal < 9", 1, "e.sal > 1 and   e.sal < 9\n"},
        {"e.sal > 1 and (e.deptno = d.deptno or d.dname = e.ename)", 1, "e.sal > 1\n"},
        // A longer condition that holds the join's text stays whole.
        {"ee.deptno = d.deptno and e.deptno = d.deptno", 0, "ee.deptno = d.deptno\n"},
        {"ee.deptno = d.deptno and e.deptno = d.deptno", 1, ""},
    };
    for (const Case& c : cases) {
        auto b = withBoxes(crlf(c.where), {"emp e:ENAME,SAL,DEPTNO", "dept d:DEPTNO,DNAME", "emp ee:DEPTNO"});
        // Called without BuildRelations before it: the conditions to remove are found even though
        // no joins have been built.
        b->RemoveTableConditions(b->GetTable(c.box));
        EXPECT_EQ(b->Parts.Where, crlf(c.after)) << c.where << " without box " << c.box;
    }
}

TEST(QBDiagram, GridsAreRefilledFromTheLists)
{
    // Declared before the builder so that it outlives it, as the builder holds a plain pointer to
    // it.
    RecordingView view;
    auto b = withBoxes(QString(), kEmpDept);
    b->View = &view;
    // The word "distinct" becomes a flag and is not part of the first field. One INTO target for
    // two fields leaves the second one empty.
    b->Parts.AddFields(QStringLiteral("distinct e.ename n, d.dname"), QStringLiteral(":n"), true, -1);
    b->Parts.SetOrderBy(QStringLiteral("e.ename asc, d.dname DESC, e.sal"), -1, true);
    b->FillFieldGrid();
    b->FillOrderByGrid();
    ASSERT_EQ(view.fieldRows.size(), 2u);
    EXPECT_EQ(view.fieldRows[0].Field, QStringLiteral("e.ename n"));
    EXPECT_EQ(view.fieldRows[0].Into, QStringLiteral(":n"));
    EXPECT_EQ(view.fieldRows[1].Into, QString());
    EXPECT_TRUE(view.distinct);
    EXPECT_TRUE(b->FindField(b->GetTable(0), QStringLiteral("ENAME"))->Checked);
    EXPECT_TRUE(b->FindField(b->GetTable(1), QStringLiteral("DNAME"))->Checked);
    // SAL is used only for sorting, and the ticks show the selected fields alone.
    EXPECT_FALSE(b->FindField(b->GetTable(0), QStringLiteral("SAL"))->Checked);
    ASSERT_EQ(view.orderRows.size(), 3u);
    // An explicit "asc" shows as down and "desc" as up, while an item without a direction gets no
    // image. The direction word is taken out of the text shown.
    EXPECT_EQ(view.orderRows[0].Image, QStringLiteral("down"));
    EXPECT_EQ(view.orderRows[0].Text, QStringLiteral("e.ename"));
    EXPECT_EQ(view.orderRows[1].Image, QStringLiteral("up"));
    EXPECT_EQ(view.orderRows[2].Image, QString());
    EXPECT_EQ(view.orderRows[2].Text, QStringLiteral("e.sal"));

    // The WHERE editor follows the text when it differs.
    b->Parts.Where = crlf("e.deptno = d.deptno\n");
    // Building the joins also passes the WHERE text on to the editor, which was still empty here.
    b->BuildRelations();
    EXPECT_EQ(view.whereEdit, b->Parts.Where);
}

TEST(QBDiagram, RenamingAnAliasRewritesWholeQualifiersOnly)
{
    // A qualifier is replaced in either case, but only as a whole word before a dot: ee.x, the
    // column in d.e and the quoted "e" stay, as do literals and comments. Letters outside ASCII in
    // a literal must not shift the replacement that follows.
    struct Case {
        const char* where;
        const char* after;
    } cases[] = {
        {"e.x=e.y and E.z+1 > 0", "emp.x=emp.y and emp.z+1 > 0"},
        {"e.ename = 'e.x' -- e.y\nand (e.sal > 1)", "emp.ename = 'e.x' -- e.y\nand (emp.sal > 1)"},
        {"ee.x = e.x and d.e = 1 and \"e\".x = 2", "ee.x = emp.x and d.e = 1 and \"e\".x = 2"},
        {"e.x = 'Łódź' and e.y = 1", "emp.x = 'Łódź' and emp.y = 1"},
    };
    for (const Case& c : cases) {
        auto b = withBoxes(crlf(c.where), {"emp e:X,Y", "dept d:E"});
        // No box is called ee, so that field is kept whole as its text, without an alias of its
        // own.
        b->Parts.AddFields(QStringLiteral("e.x, E.y, ee.x"), QString(), true, -1);
        b->Parts.SetOrderBy(QStringLiteral("e.x desc"), -1, true);
        b->RenameAlias(b->Parts.From[0], QStringLiteral("emp"));
        EXPECT_EQ(b->Parts.Where, crlf(c.after)) << c.where;
        EXPECT_EQ(qbtest::itemsOf(b->Parts.Fields), QStringList({"emp|x|", "emp|y|", "|ee.x|"}));
        // The item's ready-made text has to change along with its alias part, or the two would
        // disagree.
        EXPECT_EQ(b->Parts.Fields[1]->Text, QStringLiteral("emp.y"));
        EXPECT_EQ(qbtest::itemsOf(b->Parts.OrderBy), QStringList({"emp|x|desc"}));
    }
}
