// The object browser against the embedded database: nodes listed lazily,
// one query per node, the categories of each kind, pictures, filters and
// what a drag out of the tree carries.

#include "EmbeddedDb.h"
#include "QBTestSupport.h"
#include "QBWindowStandIn.h"

#include "OracleQuery.h"

#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QTreeWidget>

using qbtest::StandInWindow;

namespace {

// Drives the object browser as a user would, by expanding nodes, choosing filters and dragging,
// and compares node texts, picture numbers and the count of queries run. Expanding a node is what
// triggers its listing, so the tests reach a deep node by nesting childNamed() inside expand(),
// one level at a time. The fixture fills two schemas, so that own objects, those of another owner
// and synonyms can be told apart, and starts with a filter that shows the user's own. Messages are
// recorded instead of shown; an empty record means that no listing complained. The tests outside
// the fixture need no database.
QStringList childTexts(const QTreeWidgetItem* node)
{
    QStringList out;
    for (int i = 0; node && i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

// Gives the first child whose text matches exactly, or null when none does. A null node is
// accepted too, so lookups can be nested without a check at each level.
QTreeWidgetItem* childNamed(QTreeWidgetItem* node, const QString& text)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text)
            return node->child(i);
    return nullptr;
}

class QBObjectBrowserTest : public qztest::EmbeddedDb {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A second schema is needed to test names shown with their owner, public synonyms and a
        // synonym that leads to another user's view.
        addUser("OTHER", "other");
        {
            auto other = session(QStringLiteral("other"), QStringLiteral("other"));
            other->LogOn();
            // The table comes first, since the view, the synonym and the grants name it. The
            // grants to public let the fixture's own user see t and ov.
            run(*other, {"create table t (id number(5) primary key)", "create view ov as select id from t",
                         "create public synonym pt for other.t", "grant select on t to public",
                         "grant select on ov to public"});
        }
        session_ = connected();
        // dept precedes emp, whose key refers to it, and osyn relies on the view created by the
        // other session above.
        run(*session_,
            {"create table dept (deptno number(2) constraint dept_pk primary key, dname varchar2(14))",
             "create table emp (empno number(4) constraint emp_pk primary key, ename varchar2(10), "
             "hiredate timestamp(6), deptno number(2) constraint emp_dept_fk references dept (deptno))",
             "create index emp_ename on emp (ename)", "create view v_emp as select empno, ename from emp",
             "create synonym pd for dept", "create synonym osyn for other.ov"});
        window_ = std::make_unique<StandInWindow>(true);
        window_->builder.SetSession(session_.get());
        // Starts from an empty list so that the positions are known: "All" is 0 and "Mine" is 1.
        // The last argument of AddFilter selects the filter, so the tests begin with "Mine".
        window_->builder.ClearFilters();
        window_->builder.AddFilter(QStringLiteral("All"), QString(), QString(), false);
        window_->builder.AddFilter(QStringLiteral("Mine"), QStringLiteral("owner = user"), QStringLiteral("object_name"),
                                   true);
        window_->show();
    }

    // Taken down in the reverse order of use: the window's builder was given a plain pointer to
    // the session, so the window goes first, then the dictionary's pointer, then the session
    // itself.
    void TearDown() override
    {
        window_.reset();
        SetDictionarySession(nullptr);
        session_.reset();
        EmbeddedDb::TearDown();
    }

    TQBObjectBrowser& browser() { return *window_->browser; }
    QTreeWidgetItem* root(const char* name)
    {
        return childNamed(window_->tree->invisibleRootItem(), QString::fromUtf8(name));
    }
    // Returns its argument so that calls can be nested. A null node is reported as a failure and
    // passed on, which lets the test go on to its own checks instead of crashing here.
    QTreeWidgetItem* expand(QTreeWidgetItem* node)
    {
        EXPECT_NE(node, nullptr);
        if (node)
            node->setExpanded(true);
        return node;
    }

    std::unique_ptr<TOracleSession> session_;
    std::unique_ptr<StandInWindow> window_;
};

} // namespace

TEST_F(QBObjectBrowserTest, ACategoryIsListedOnceWithOneQuery)
{
    qbtest::MessageRecorder messages;
    EXPECT_EQ(childTexts(window_->tree->invisibleRootItem()), (QStringList{"Tables", "Views", "Synonyms"}));
    // Not yet listed: an empty placeholder shows the expand button.
    EXPECT_EQ(childTexts(root("Tables")), QStringList{""});
    // The three root categories are fixed and come without a query.
    EXPECT_EQ(browser().QueriesRun(), 0);

    QTreeWidgetItem* tables = expand(root("Tables"));
    EXPECT_EQ(childTexts(tables), (QStringList{"DEPT", "EMP"}));
    EXPECT_EQ(browser().QueriesRun(), 1);
    // Collapsing first makes the second call a real expansion; the count staying at 1 shows that
    // the children were kept and not listed again.
    tables->setExpanded(false);
    tables->setExpanded(true);
    EXPECT_EQ(browser().QueriesRun(), 1);

    // An object's categories need no query; each category needs one.
    QTreeWidgetItem* emp = expand(childNamed(tables, QStringLiteral("EMP")));
    EXPECT_EQ(browser().QueriesRun(), 1);
    expand(childNamed(emp, QStringLiteral("Columns")));
    // The node is already open, so this repeat must not cost a query: the count goes from 1 to 2
    // for both calls together.
    expand(childNamed(emp, QStringLiteral("Columns")));
    EXPECT_EQ(browser().QueriesRun(), 2);
    EXPECT_EQ(childTexts(childNamed(emp, QStringLiteral("Columns"))),
              (QStringList{"EMPNO", "ENAME", "HIREDATE", "DEPTNO"}));
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(QBObjectBrowserTest, EachKindOfObjectGetsItsCategories)
{
    qbtest::MessageRecorder messages;
    const QStringList tableCategories{"Columns", "Primary key", "Unique keys", "Foreign keys", "Indexes",
                                      "Foreign key references"};
    struct Case {
        const char* category;
        const char* object;
        QStringList categories;
    } cases[] = {
        {"Tables", "EMP", tableCategories},
        {"Views", "V_EMP", {"Columns"}},
        {"Synonyms", "PD", tableCategories},       // a synonym of a table
        {"Synonyms", "OSYN", {"Columns"}},         // a synonym of a view
        {"Synonyms", "PUBLIC.PT", tableCategories}, // a public synonym
    };
    // Public synonyms are everybody's, not only the user's.
    ASSERT_TRUE(window_->builder.SelectFilter(QStringLiteral("All")));
    // The root is looked up and expanded in each round; for the second and third synonym it is
    // already open, and the names come from the first listing. PT is found as PUBLIC.PT because
    // objects of another owner carry the owner's name.
    for (const Case& c : cases) {
        QTreeWidgetItem* node = expand(childNamed(expand(root(c.category)), QString::fromUtf8(c.object)));
        // On failure the message lists the names that are there, which tells a wrong label from an
        // empty listing.
        ASSERT_NE(node, nullptr) << c.object << " in " << childTexts(root(c.category)).join(u',').toStdString();
        EXPECT_EQ(childTexts(node), c.categories) << c.object;
    }
    // A synonym's columns are those of the object it stands for.
    QTreeWidgetItem* osyn = childNamed(root("Synonyms"), QStringLiteral("OSYN"));
    EXPECT_EQ(childTexts(expand(childNamed(osyn, QStringLiteral("Columns")))), QStringList{"ID"});
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(QBObjectBrowserTest, KeysIndexesAndReferencesAreListedWithTheirPictures)
{
    qbtest::MessageRecorder messages;
    QTreeWidgetItem* emp = expand(childNamed(expand(root("Tables")), QStringLiteral("EMP")));
    QTreeWidgetItem* fks = expand(childNamed(emp, QStringLiteral("Foreign keys")));
    // The table in brackets is the other end of the key: the referenced table here, and the table
    // that holds the key under "Foreign key references".
    EXPECT_EQ(childTexts(fks), QStringList{"EMP_DEPT_FK  (DEPT)"});
    // The picture number is kept in the item's UserRole data, and 17 is the number that
    // ObjectImageIndex gives a foreign key in the picture test.
    EXPECT_EQ(fks->child(0)->data(0, Qt::UserRole).toInt(), 17);
    EXPECT_EQ(fks->data(0, Qt::UserRole).toInt(), 5); // listed
    EXPECT_EQ(childTexts(expand(fks->child(0))), QStringList{"Columns"});
    EXPECT_EQ(childTexts(expand(childNamed(fks->child(0), QStringLiteral("Columns")))), QStringList{"DEPTNO"});
    EXPECT_EQ(childTexts(expand(childNamed(emp, QStringLiteral("Primary key")))), QStringList{"EMP_PK"});
    QTreeWidgetItem* indexes = expand(childNamed(emp, QStringLiteral("Indexes")));
    // Checked with contains() because Oracle backs the primary key with an index of its own, so
    // EMP_ENAME is not alone in the list.
    ASSERT_TRUE(childTexts(indexes).contains(QStringLiteral("EMP_ENAME")));
    QTreeWidgetItem* index = expand(childNamed(indexes, QStringLiteral("EMP_ENAME")));
    EXPECT_EQ(childTexts(expand(childNamed(index, QStringLiteral("Columns")))), QStringList{"ENAME"});

    // The columns' pictures follow their types.
    QTreeWidgetItem* columns = expand(childNamed(emp, QStringLiteral("Columns")));
    QList<int> pictures;
    for (int i = 0; i < columns->childCount(); ++i)
        pictures << columns->child(i)->data(0, Qt::UserRole).toInt();
    // In column order: EMPNO is a number (21), ENAME a varchar2 (20), HIREDATE a timestamp (22)
    // and DEPTNO a number again (21).
    EXPECT_EQ(pictures, (QList<int>{21, 20, 22, 21}));

    // The keys pointing at a table, also through a synonym of it.
    QTreeWidgetItem* dept = expand(childNamed(root("Tables"), QStringLiteral("DEPT")));
    EXPECT_EQ(childTexts(expand(childNamed(dept, QStringLiteral("Foreign key references")))),
              QStringList{"EMP_DEPT_FK  (EMP)"});
    // PD stands for dept, so the search for keys has to use the table behind the synonym and not
    // the synonym's own name.
    QTreeWidgetItem* pd = expand(childNamed(expand(root("Synonyms")), QStringLiteral("PD")));
    EXPECT_EQ(childTexts(expand(childNamed(pd, QStringLiteral("Foreign key references")))),
              QStringList{"EMP_DEPT_FK  (EMP)"});
    EXPECT_TRUE(messages.requests.empty());
}

// Calls static functions of the browser, so neither a window nor a session is needed.
TEST(QBObjectBrowserPictures, ObjectsAndColumnTypesHaveTheirPictures)
{
    struct Case {
        const char* type;
        const char* dataType;
        bool enabled;
        int picture;
    } cases[] = {
        {"TABLE", "", true, 7},
        {"VIEW", "", true, 8},
        {"SYNONYM", "", true, 27},
        {"INDEX", "", true, 19},
        {"FOREIGN KEY", "", true, 17},
        {"CHECK CONSTRAINT", "", false, 36},
        {"SEQUENCE", "", true, 6},
        {"COLUMN", "VARCHAR2(10)", true, 20},
        {"COLUMN", "NUMBER(10,2)", true, 21},
        {"INDEX COLUMN", "PLS_INTEGER", true, 21},
        {"COLUMN", "TIMESTAMP(6) WITH TIME ZONE", true, 22},
        {"COLUMN", "INTERVAL DAY(2) TO SECOND(6)", true, 22},
        {"CONSTRAINT COLUMN", "LONG RAW", true, 23},
        {"COLUMN", "XMLTYPE", true, 24},
    };
    // For columns, index columns and constraint columns the data type chooses the picture. Lengths
    // and precisions do not matter, and related types share one: PLS_INTEGER gets the 21 of
    // NUMBER, and INTERVAL the 22 of TIMESTAMP.
    for (const Case& c : cases)
        EXPECT_EQ(TQBObjectBrowser::ObjectImageIndex(QLatin1String(c.type), QLatin1String(c.dataType), c.enabled),
                  c.picture)
            << c.type << " " << c.dataType;
    EXPECT_EQ(TQBObjectBrowser::StatusOverlay(QStringLiteral("INVALID")), 1);
    EXPECT_EQ(TQBObjectBrowser::StatusOverlay(QStringLiteral("DISABLED")), 2);
    EXPECT_EQ(TQBObjectBrowser::StatusOverlay(QStringLiteral("VALID")), -1);
}

TEST_F(QBObjectBrowserTest, TheFilterShownIsTheFilterApplied)
{
    qbtest::MessageRecorder messages;
    EXPECT_EQ(window_->filterBox->currentText(), QStringLiteral("Mine"));
    // The brackets belong to the statement, not to the filter text. They keep an "or" inside a
    // condition from loosening the conditions before it.
    EXPECT_TRUE(browser().ObjectQuery().contains(QStringLiteral("and (owner = user)")));
    EXPECT_TRUE(browser().ObjectQuery().endsWith(QStringLiteral("order by object_name")));
    expand(childNamed(expand(root("Tables")), QStringLiteral("EMP")));

    // Choosing another filter applies it and starts the tree again.
    window_->filterBox->setCurrentIndex(0);
    // Qt emits activated() only when the user picks an entry, not on setCurrentIndex(), so the
    // test emits it itself.
    emit window_->filterBox->activated(0);
    ASSERT_NE(window_->builder.SelectedFilter(), nullptr);
    EXPECT_EQ(window_->builder.SelectedFilter()->Name, QStringLiteral("All"));
    EXPECT_FALSE(browser().ObjectQuery().contains(QStringLiteral("and (owner = user)")));
    // The listing opened above is gone and the placeholder is back, so the next expansion asks the
    // database again with the new condition.
    EXPECT_EQ(childTexts(root("Tables")), QStringList{""});
    // OTHER.T shows that the owner condition is gone; its prefix marks it as belonging to another
    // schema.
    EXPECT_TRUE(childTexts(expand(root("Tables"))).contains(QStringLiteral("OTHER.T")));

    // The host replacing the filters: the box and the statement follow.
    window_->builder.ClearFilters();
    window_->builder.AddFilter(QStringLiteral("First"), QStringLiteral("1 = 1"), QString(), false);
    window_->builder.AddFilter(QStringLiteral("Second"), QStringLiteral("2 = 2"), QString(), true);
    // No call is made on the browser: adding a filter marked as selected is enough to change both
    // the box and the statement.
    EXPECT_EQ(window_->filterBox->currentText(), QStringLiteral("Second"));
    EXPECT_TRUE(browser().ObjectQuery().contains(QStringLiteral("and (2 = 2)")));
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(QBObjectBrowserTest, AFilterThatIsNotAQueryIsRefused)
{
    qbtest::MessageRecorder messages;
    window_->builder.ClearFilters();
    // The condition is placed inside brackets, and this text closes them early and goes on with a
    // second statement, so the result would no longer be a single query.
    window_->builder.AddFilter(QStringLiteral("Bad"), QStringLiteral("1 = 1); delete from emp; --"), QString(), true);
    QTreeWidgetItem* tables = expand(root("Tables"));
    // The placeholder is removed as well, which leaves the category empty and not apparently still
    // waiting to be listed.
    EXPECT_EQ(tables->childCount(), 0);
    ASSERT_EQ(messages.requests.size(), 1u);
    // The tree stays usable once the filter is mended.
    window_->builder.ClearFilters();
    window_->builder.AddFilter(QStringLiteral("Good"), QString(), QString(), true);
    EXPECT_EQ(childTexts(expand(root("Tables"))), (QStringList{"DEPT", "EMP", "OTHER.T"}));
}

TEST_F(QBObjectBrowserTest, ADragCarriesOwnerNameAndAllColumns)
{
    qbtest::MessageRecorder messages;
    QTreeWidgetItem* tables = expand(root("Tables"));
    QTreeWidgetItem* emp = childNamed(tables, QStringLiteral("EMP"));
    // Never expanded: the drag lists it and its columns first.
    const TBrowserDrag drag = browser().DragOf(emp);
    EXPECT_EQ(drag.ObjectType, QStringLiteral("TABLE"));
    EXPECT_EQ(drag.TableOwner, QStringLiteral("SCOTT"));
    EXPECT_EQ(drag.TableName, QStringLiteral("EMP"));
    // The object's own name comes first and its columns follow in table order, so a table with
    // four columns gives five texts.
    EXPECT_EQ(drag.Texts, (QStringList{"EMP", "EMPNO", "ENAME", "HIREDATE", "DEPTNO"}));
    EXPECT_TRUE(drag.HasColumns);
    EXPECT_TRUE(drag.IsTableObject());

    // A single column: the table as shown, then the column.
    QTreeWidgetItem* ename = childNamed(childNamed(emp, QStringLiteral("Columns")), QStringLiteral("ENAME"));
    // The column node could be found without expanding anything, because the drag of the whole
    // table had already listed the columns.
    const TBrowserDrag column = browser().DragOf(ename);
    EXPECT_EQ(column.Texts, (QStringList{"EMP", "ENAME"}));
    // Two texts could also be a table with one column, so this flag is what tells the two kinds of
    // drag apart.
    EXPECT_TRUE(column.IsColumnNode);
    EXPECT_FALSE(column.IsTableObject());

    // The payload survives the trip through the drag.
    std::unique_ptr<QMimeData> mime(drag.ToMime());
    TBrowserDrag back;
    ASSERT_TRUE(TBrowserDrag::FromMime(mime.get(), back));
    EXPECT_EQ(back.TableOwner, drag.TableOwner);
    EXPECT_EQ(back.Texts, drag.Texts);
    // Plain text is not accepted in place of the browser's own format, even when it spells the
    // name of an existing table.
    QMimeData other;
    other.setText(QStringLiteral("EMP"));
    EXPECT_FALSE(TBrowserDrag::FromMime(&other, back));
    // A payload from another program is refused, whatever lengths it claims
    // (a binary stream announcing a 6 GB string once ran out of memory).
    const char* foreign[] = {"\xff\xff\xff\xfe\x00\x41", "[]", "{\"owner\":1}", "{\"texts\":[1]}"};
    // The last three are valid JSON of the wrong shape: an array where an object is expected, a
    // number as the owner, and a number in the list of texts.
    for (const char* bytes : foreign) {
        QMimeData stranger;
        stranger.setData(QString::fromLatin1(QBBrowserMimeType), QByteArray(bytes));
        EXPECT_FALSE(TBrowserDrag::FromMime(&stranger, back)) << bytes;
    }
    // A category carries nothing to drop on the diagram.
    EXPECT_EQ(browser().BrowserDragList(tables), (QStringList{"", "Tables"}));
    EXPECT_TRUE(messages.requests.empty());
}

// The window gets no session, which makes the listing fail without a database.
TEST(QBObjectBrowserOffline, AFailedListingShowsTheErrorAndIsNotRepeatedUntilTheFilterChanges)
{
    qbtest::MessageRecorder messages;
    StandInWindow w(true);
    w.show();
    QTreeWidgetItem* tables = w.tree->topLevelItem(0);
    ASSERT_EQ(tables->text(0), QStringLiteral("Tables"));
    tables->setExpanded(true);
    // The failed listing takes the placeholder away, and the category is left without children.
    EXPECT_EQ(tables->childCount(), 0);
    ASSERT_EQ(messages.requests.size(), 1u);
    tables->setExpanded(false);
    // Opening the node again must not bring up the same error a second time, so the count of
    // messages stays at 1.
    tables->setExpanded(true);
    EXPECT_EQ(messages.requests.size(), 1u);
    // Another filter starts the tree again, placeholders and all.
    w.browser->ApplyFilter();
    EXPECT_EQ(childTexts(w.tree->topLevelItem(0)), QStringList{""});
}

// The browser pane is narrow: its names are shown whole, and the pane
// scrolls sideways to reach their ends.
TEST_F(QBObjectBrowserTest, NamesAreShownWholeInANarrowPane)
{
    qbtest::MessageRecorder messages;
    // Far narrower than the longest name, so the column can only show it whole by growing beyond
    // the pane.
    window_->tree->setFixedWidth(90);
    QTreeWidgetItem* dept = expand(childNamed(expand(root("Tables")), QStringLiteral("DEPT")));
    expand(childNamed(dept, QStringLiteral("Foreign key references")));
    // Gives Qt the chance to carry out pending layout work before the widths are read.
    QApplication::processEvents();
    QTreeWidget* tree = window_->tree;
    // The deepest name, three levels in, after its picture.
    const int needed = 3 * tree->indentation() + tree->iconSize().width()
                       + QFontMetrics(tree->font()).horizontalAdvance(QStringLiteral("Foreign key references"));
    // A lower bound and not an exact width, since the style may add margins. It is measured with
    // the tree's own font, so it holds whatever font the machine has.
    EXPECT_GE(tree->columnWidth(0), needed);
    EXPECT_GT(tree->columnWidth(0), tree->viewport()->width());
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(messages.requests.empty());
}
