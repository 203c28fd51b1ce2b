// A select list with a CURSOR(...) column: a statement handle per row, the column's value
// itself the null value, over batches of rows; OCI 7 mode cannot have it.
#include "EmbeddedDb.h"

namespace {

// SetUp leaves department 1 with two employees and departments 2 to 7 with none, so the nested
// cursors cover both filled and empty results.
class CursorColumns : public qztest::LoggedOnDb {
protected:
    void SetUp() override
    {
        LoggedOnDb::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the lines below would go on to use a session that may not be there.
        if (HasFatalFailure())
            return;
        run(*s, {"create table dept (deptno number(2), dname varchar2(10))",
                 "create table emp (ename varchar2(10), deptno number(2))"});
        for (int d = 1; d <= 7; ++d)
            s->ExecSQL(QStringLiteral("insert into dept values (%1, 'D%1')").arg(d), false);
        run(*s, {"insert into emp values ('A', 1)", "insert into emp values ('B', 1)"});
    }
};

} // namespace

TEST_F(CursorColumns, ColumnOfCursorsIsFetchedOverBatches)
{
    TOracleQuery q;
    q.SetSession(s.get());
    // Seven departments with a buffer of three need batches of 3, 3 and 1 rows, so the handles
    // have to survive refilling the buffer and a last batch that is not full.
    q.SetReadBuffer(3);
    q.SQL().Add(QStringLiteral("select d.dname, cursor(select e.ename from emp e where e.deptno = d.deptno) emps"));
    q.SQL().Add(QStringLiteral("from dept d order by d.deptno"));
    q.Execute();
    ASSERT_EQ(q.FieldCount(), 2);
    EXPECT_EQ(q.FieldName(1), QStringLiteral("EMPS"));
    EXPECT_EQ(q.FieldType(1), SQLT_RSET);
    QStringList names;
    while (!q.Eof()) {
        names << q.FieldAsString(0);
        EXPECT_TRUE(q.Field(1).isEmpty()) << "a cursor's value is Unassigned";
        q.Next();
    }
    EXPECT_EQ(names, (QStringList{"D1", "D2", "D3", "D4", "D5", "D6", "D7"}));
}

TEST_F(CursorColumns, OCI7ModeCannotHaveThem)
{
    // The fixture's session is already logged on, so the mode is set on a second one before its
    // LogOn.
    auto seven = session();
    seven->Preferences().SetUseOCI7(true);
    seven->LogOn();
    TOracleQuery q;
    q.SetSession(seven.get());
    q.SQL().Add(QStringLiteral("select cursor(select ename from emp) from dual"));
    try {
        q.Execute();
        // FAIL records the failure and returns from the test, so the handler below sees only what
        // Execute throws.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("A query with sub-queries requires OCI8 mode, but OCI7 mode is used."));
    }
}
