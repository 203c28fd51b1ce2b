// The foreign-key join offer against the embedded database: the keys listed
// between a table and the others of the query, the join text of the ticked
// ones, and what reaches the WHERE clause.

#include "EmbeddedDb.h"
#include "QBForeignKeyDialog.h"
#include "QBTestSupport.h"
#include "QBWindowStandIn.h"

#include <QListWidget>
#include <QPlainTextEdit>

using qbtest::StandInWindow;

namespace {

QStringList itemTexts(const TQBKeyForm& form)
{
    QStringList out;
    for (int i = 0; i < form.ListBox->count(); ++i)
        out << form.ListBox->item(i)->text();
    return out;
}

class QBForeignKeyDialogTest : public qztest::EmbeddedDb {
protected:
    // A return from the base SetUp does not end this one, so a skipped or failed start has to be
    // checked before a session is made.
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        session_ = connected();
        // The order matters, as a referenced table must exist before the key that points at it.
        // Table b has two keys to the same columns of a, which gives one pair of tables two rows
        // in the list.
        run(*session_,
            {"create table dept (deptno number(2) constraint dept_pk primary key, dname varchar2(14))",
             "create table emp (empno number(4) constraint emp_pk primary key, ename varchar2(10), "
             "deptno number(2) constraint emp_dept_fk references dept (deptno))",
             "create table a (x number, y number, constraint a_pk primary key (x, y))",
             "create table b (p number, q number, r number, s number, "
             "constraint b_a1 foreign key (p, q) references a (x, y), "
             "constraint b_a2 foreign key (r, s) references a (x, y))"});
        SetDictionarySession(session_.get());
    }

    // The dictionary holds a plain pointer to the session, so it is cleared before the session is
    // released. GoogleTest also calls this after a skipped SetUp, when session_ is still empty and
    // reset() does nothing.
    void TearDown() override
    {
        SetDictionarySession(nullptr);
        session_.reset();
        EmbeddedDb::TearDown();
    }

    std::unique_ptr<TOracleSession> session_;
    qbtest::PreferencesGuard preferences;
};

} // namespace

TEST_F(QBForeignKeyDialogTest, DeptJoinedToEmpOffersTheKeyOfEmp)
{
    qbtest::MessageRecorder messages;
    struct Case {
        const char* what;
        QStringList names, aliases;
        QStringList items;
    } cases[] = {
        // A key of another table that points at the new one.
        {"dept added", {"dept", "emp"}, {"d", "e"}, {"EMP_DEPT_FK (e -> d)"}},
        // A key of the new table that points at another.
        {"emp added", {"emp", "dept"}, {"e", "d"}, {"EMP_DEPT_FK (e -> d)"}},
        // The referenced table twice: once per instance.
        {"dept twice", {"emp", "dept", "dept"}, {"e", "d1", "d2"}, {"EMP_DEPT_FK (e -> d1)", "EMP_DEPT_FK (e -> d2)"}},
        // A table the dictionary does not know takes part without keys.
        {"unknown table", {"nosuch", "dept"}, {"n", "d"}, {}},
        {"no keys between", {"a", "dept"}, {"a", "d"}, {}},
    };
    // The first name is the table being added and the rest are those already in the query. In
    // "dept twice" the single key of emp gives two rows, one for d1 and one for d2.
    for (const Case& c : cases) {
        TQBKeyForm form;
        EXPECT_EQ(form.LoadTables(c.names, c.aliases), c.items.size()) << c.what;
        EXPECT_EQ(itemTexts(form), c.items) << c.what;
    }
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(QBForeignKeyDialogTest, TickedKeysGiveTheirConditionsReferencedSideFirst)
{
    struct Case {
        const char* what;
        int andPosition;
        QStringList names, aliases;
        QList<int> ticked;
        QString text;
    } cases[] = {
        {"one column", 0, {"dept", "emp"}, {"d", "e"}, {0}, "d.deptno = e.deptno"},
        {"and before", 0, {"a", "b"}, {"a", "b"}, {0, 1},
         "a.x = b.p\nand a.y = b.q\nand a.x = b.r\nand a.y = b.s"},
        {"and after", 1, {"a", "b"}, {"a", "b"}, {0, 1},
         "a.x = b.p and\na.y = b.q and\na.x = b.r and\na.y = b.s"},
        {"second only", 0, {"a", "b"}, {"a", "b"}, {1}, "a.x = b.r\nand a.y = b.s"},
    };
    for (const Case& c : cases) {
        QBPreferences().AndPosition = c.andPosition;
        TQBKeyForm form;
        // Asserted, not just expected: item(i) returns null for a row that does not exist, and the
        // loop below dereferences it.
        ASSERT_GT(form.LoadTables(c.names, c.aliases), 0) << c.what;
        for (int i : c.ticked)
            form.ListBox->item(i)->setCheckState(Qt::Checked);
        EXPECT_EQ(form.Memo->toPlainText(), c.text) << c.what;
    }
    // A double click toggles the current item.
    TQBKeyForm form;
    form.LoadTables({"dept", "emp"}, {"d", "e"});
    form.ListBox->setCurrentRow(0);
    // Acts on the current row, hence setCurrentRow() first. The first call ticks the key, the
    // second unticks it and empties the text.
    form.ListBoxDblClick();
    EXPECT_EQ(form.Memo->toPlainText(), QStringLiteral("d.deptno = e.deptno"));
    form.ListBoxDblClick();
    EXPECT_EQ(form.Memo->toPlainText(), QString());
}

TEST_F(QBForeignKeyDialogTest, AddingATableOffersItsJoinsAndTheEditedTextIsAppended)
{
    qbtest::MessageRecorder messages;
    StandInWindow w;
    w.show();
    w.builder.SetSession(session_.get());
    w.setQuery(QStringLiteral("emp e"), QStringLiteral("e.ename like 'A%'"));
    QString title;
    QStringList offered;
    // Runs in place of the user's answer. It writes title and offered by reference, so both are
    // declared before the runner.
    ScopedKeyFormRunner runner([&](TQBKeyForm& form) {
        title = form.windowTitle();
        offered = itemTexts(form);
        form.ListBox->item(0)->setCheckState(Qt::Checked);
        // The added (+) exists only in the text box, so finding it in WHERE proves that the edited
        // text is taken and not one rebuilt from the ticks.
        form.Memo->setPlainText(form.Memo->toPlainText() + QStringLiteral(" (+)"));
        return int(QDialog::Accepted);
    });
    QString alias = QStringLiteral("d");
    ASSERT_TRUE(w.diagram->AddTableToQuery(alias, QString(), 0, 0, false, QStringLiteral("dept")));
    EXPECT_EQ(title, QStringLiteral("Foreign key joins for d"));
    EXPECT_EQ(offered, QStringList{"EMP_DEPT_FK (e -> d)"});
    EXPECT_TRUE(w.builder.Parts.Where.contains(QStringLiteral("e.ename like 'A%'")));
    EXPECT_TRUE(w.builder.Parts.Where.contains(QStringLiteral("d.deptno = e.deptno (+)")));
    EXPECT_EQ(w.builder.RelationCount(), 1);
    EXPECT_EQ(w.diagram->JoinLines().size(), 1);

    // A second instance of a table gets its own offer.
    offered.clear();
    // Only d2 is offered: the key between e and d is not listed again, because d is not the table
    // being added.
    alias = QStringLiteral("d2");
    ASSERT_TRUE(w.diagram->AddTableToQuery(alias, QString(), 0, 0, false, QStringLiteral("dept")));
    EXPECT_EQ(offered, QStringList{"EMP_DEPT_FK (e -> d2)"});
    EXPECT_TRUE(messages.requests.empty());
}

TEST_F(QBForeignKeyDialogTest, CancelOrNoKeyLeavesTheWhereClauseAlone)
{
    qbtest::MessageRecorder messages;
    StandInWindow w;
    w.show();
    w.builder.SetSession(session_.get());
    w.setQuery(QStringLiteral("emp e, dept d"), QStringLiteral("e.sal > 0"));
    int shown = 0;
    ScopedKeyFormRunner runner([&](TQBKeyForm& form) {
        ++shown;
        // Ticked before rejecting, so that there is a join text which the cancel has to discard.
        form.ListBox->item(0)->setCheckState(Qt::Checked);
        return int(QDialog::Rejected);
    });
    w.diagram->ForeignKeysItemClick(w.frame(0));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(w.builder.Parts.Where.trimmed(), QStringLiteral("e.sal > 0"));
    EXPECT_TRUE(messages.requests.empty());

    // One table only: no dialog; asked for, a message says so.
    w.setQuery(QStringLiteral("emp e"));
    w.diagram->ForeignKeysItemClick(w.frame(0));
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, QStringLiteral("No foreign key found for emp"));
}
