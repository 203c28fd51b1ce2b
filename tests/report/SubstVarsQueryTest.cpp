// Substitution variables whose lists, defaults and empty values come from
// queries, run against the embedded client.

#include "EmbeddedDb.h"
#include "SubstVarsTestSupport.h"

#include <QComboBox>

namespace {

class SubstVarsQueryTest : public qztest::EmbeddedDb, protected substtest::SubstVarsFixture {
protected:
    void SetUp() override
    {
        EmbeddedDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        session_ = connected();
        run(*session_, {"create table dept (deptno number(2), dname varchar2(20))",
                        "insert into dept values (10, 'ACCOUNTING')",
                        "insert into dept values (20, 'RESEARCH')",
                        "insert into dept values (30, 'SALES')",
                        "create table emp (ename varchar2(20), deptno number(2), sal number(6))",
                        "insert into emp values ('KING', 10, 5000)",
                        "insert into emp values ('CLARK', 10, 2450)",
                        "insert into emp values ('SMITH', 20, 800)"});
    }

    // Substitutes with the prompt worked by f.
    bool prompt(QString& text, const std::function<void(TSubstVarForm&)>& f)
    {
        ScopedSubstVarFormRunner runner([&](TSubstVarForm& form) {
            f(form);
            return form.result();
        });
        return vars.Substitute(text, session_.get(), false);
    }

    std::unique_ptr<TOracleSession> session_;
};

} // namespace

TEST_F(SubstVarsQueryTest, ListsComeFromQueries)
{
    struct Case {
        const char* reference;
        QStringList values;
        QStringList descriptions;
        const char* error; // start of the error shown, or nullptr
    };
    const Case cases[] = {
        {"&<name=d list=\"select dname from dept order by dname\">", {"ACCOUNTING", "RESEARCH", "SALES"}, {}, nullptr},
        {"&<name=d description=yes list=\"select deptno, dname from dept where deptno < 30 order by 1\">",
         {"10", "20"}, {"ACCOUNTING", "RESEARCH"}, nullptr},
        {"&<name=d list=\"select dname from dept where 1 = 0\">", {}, {}, nullptr},
        {"&<name=d description=yes list=\"select dname from dept\">", {}, {},
         "d: Error executing SELECT statement for list:\r\nDescription list requires 2 fields in result set"},
        {"&<name=d list=\"select dname from nowhere\">", {}, {},
         "d: Error executing SELECT statement for list:\r\nORA-00942"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        boxes.clear();
        QString text = QString::fromUtf8(c.reference);
        const bool ok = vars.Substitute(text, session_.get(), true);
        EXPECT_EQ(ok, c.error == nullptr);
        if (c.error) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes.at(0).startsWith(QString::fromUtf8(c.error))) << boxes.at(0).toStdString();
            continue;
        }
        ASSERT_EQ(vars.Count(), 1);
        EXPECT_EQ(vars.Item(0)->ValueList(), c.values);
        EXPECT_EQ(vars.Item(0)->DescriptionList(), c.descriptions);
    }
}

TEST_F(SubstVarsQueryTest, DependentListsFollowTheValueTheyBind)
{
    QString text = QStringLiteral(
        "&<name=\"dept no\"> &<name=emp list=\"select ename from emp where to_char(deptno) = :dept_no order by ename\">");
    ASSERT_TRUE(prompt(text, [](TSubstVarForm& form) {
        // Without a department the list query does not run.
        QComboBox* box = form.CellCombo(1);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->count(), 0);
        form.SetCellText(0, QStringLiteral("10"));
        box = form.CellCombo(1);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(0), QStringLiteral("CLARK"));
        // The value is bound, never written into the list query (compared as
        // text, so that it is no number that fails to convert).
        form.SetCellText(0, QStringLiteral("20 or 1 = 1"));
        box = form.CellCombo(1);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->count(), 0);
        form.SetCellText(0, QStringLiteral("20"));
        box = form.CellCombo(1);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->count(), 1);
        form.SetCellText(1, QStringLiteral("SMITH"));
        form.OKBtnClick();
    }));
    EXPECT_EQ(text, QStringLiteral("20 SMITH"));
    ASSERT_EQ(vars.Item(0)->Dependents.size(), 1);
    EXPECT_EQ(vars.Item(0)->Dependents.at(0), vars.Item(1));
}

TEST_F(SubstVarsQueryTest, DefaultQueriesFillThePrompt)
{
    QString text = QStringLiteral("&<name=top default=\"select max(sal) from emp\"> "
                                  "&<name=bad default=\"select dname from nowhere\"> "
                                  "&<name=who default=\"select ename from emp where sal = :top\">");
    ASSERT_TRUE(prompt(text, [](TSubstVarForm& form) {
        EXPECT_EQ(form.CellText(0), QStringLiteral("5000"));
        // A failed query shows its error and leaves its own text.
        EXPECT_EQ(form.CellText(1), QStringLiteral("select dname from nowhere"));
        EXPECT_EQ(form.CellText(2), QStringLiteral("KING"));
        form.SetCellText(1, QStringLiteral("b"));
        form.OKBtnClick();
    }));
    EXPECT_EQ(text, QStringLiteral("5000 b KING"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.at(0).startsWith(QStringLiteral("bad: Error executing SELECT statement:\r\nORA-00942")))
        << boxes.at(0).toStdString();
}

TEST_F(SubstVarsQueryTest, EmptyValuesTakeTheIfEmptyQuery)
{
    struct Case {
        const char* who;
        const char* expected;
    };
    const Case cases[] = {
        {"", " 3"},
        {"KING", "KING 1"},
        // Bound, so a quote in the value changes nothing of the query.
        {"x' or '1'='1", "x' or '1'='1 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        vars.Clear();
        QString text = QStringLiteral(
            "&<name=who> &<name=n type=integer ifempty=\"select count(*) from emp where ename = :who or :who is null\">");
        vars.Add(QStringLiteral("who"), QString::fromUtf8(c.who));
        ASSERT_TRUE(vars.Substitute(text, session_.get(), true));
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(SubstVarsQueryTest, AnIfEmptyQueryResultMustFitTheType)
{
    QString text = QStringLiteral("&<name=n type=integer ifempty=\"select ename from emp where sal = 5000\"> 'R&&D'");
    EXPECT_FALSE(vars.Substitute(text, session_.get(), true));
    EXPECT_EQ(text, QStringLiteral("&<name=n type=integer ifempty=\"select ename from emp where sal = 5000\"> 'R&D'"));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("'KING' is not a valid integer value")});
}

TEST_F(SubstVarsQueryTest, ADependentListThatFailsEndsThePrompt)
{
    QString text = QStringLiteral("&<name=d> &<name=emp list=\"select ename from emp where deptno = :d and bogus = 1\">");
    EXPECT_FALSE(prompt(text, [](TSubstVarForm& form) {
        // Without a value the query does not run, so the scan succeeded.
        form.SetCellText(0, QStringLiteral("10"));
        ADD_FAILURE() << "the failed list did not end the prompt";
    }));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.at(0).startsWith(QStringLiteral("emp: Error executing SELECT statement for list:\r\nORA-")))
        << boxes.at(0).toStdString();
    EXPECT_EQ(text, QStringLiteral("&<name=d> &<name=emp list=\"select ename from emp where deptno = :d and bogus = 1\">"));
}
