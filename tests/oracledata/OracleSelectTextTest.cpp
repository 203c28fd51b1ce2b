// The statement text the data set reads and rewrites: the masked split, the
// top-level clauses, the updating table and its alias, and the texts built
// from them for row lookups, collection details and row locks.
#include "OracleSelectText.h"
#include "OracleUpdatingTable.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

// Hidden characters are replaced one for one by underscores, so an offset found in the masked text
// is valid in the original. Quotes and brackets stay visible: in "f(x, (y)) where" the three
// characters before the inner bracket become "___" and y becomes "_". A bracket that is not closed
// hides the text up to the end.
TEST(SelectText, MaskKeepsPositionsAndHidesNestedText)
{
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"select 'a(b' from t", "select '___' from t"},
        {"f(x, (y)) where", "f(___(_)) where"},
        {"\"Mixed Name\" x", "\"__________\" x"},
        {"'it''s' z", "'__''_' z"},
        {"a) b (c", "a) b (_"}, // a stray ")" does not go below the top level
        {"(')' x) y", "('_'__) y"}, // a ")" in a literal closes nothing
    };
    for (const auto& r : rows)
        EXPECT_EQ(MaskNestedText(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
}

TEST(SelectText, SplitIntoStatementConditionAndTail)
{
    // The keyword is "where" even when the text has no condition, and "having" when the condition
    // found is a HAVING. In that case GROUP BY stays with the statement part, and the condition
    // holds what follows HAVING.
    const struct {
        const char* sql;
        const char* statement;
        const char* keyword;
        const char* condition;
        const char* tail;
    } rows[] = {
        {"select * from emp", "select * from emp", "where", "", ""},
        {"select * from emp where a = 1 order by b", "select * from emp", "where", "a = 1", "order by b"},
        {"select * from emp\nWHERE a = 'order' for update", "select * from emp", "where", "a = 'order'",
         "for update"},
        {"select d, count(*) from emp group by d having count(*) > 1", "select d, count(*) from emp group by d",
         "having", "count(*) > 1", ""},
        {"select x from (select x from t where y = 1 order by x)", "select x from (select x from t where y = 1 order by x)",
         "where", "", ""},
        {"select a -- where\nfrom t /* where */ where b = 2", "select a \nfrom t", "where", "b = 2", ""},
    };
    for (const auto& r : rows) {
        // False drops comments. In the last row the word "where" occurs in two comments, and
        // neither may be taken for the start of the condition.
        const TSelectParts p = SplitSelectStatement(QString::fromUtf8(r.sql), false);
        // The statement is compared with its white space evened out, since a removed comment
        // leaves a blank or line break behind. Condition and tail are compared exactly, so they
        // must come back trimmed.
        EXPECT_EQ(p.Statement.simplified(), QString::fromUtf8(r.statement).simplified()) << r.sql;
        EXPECT_EQ(p.Keyword, QString::fromUtf8(r.keyword)) << r.sql;
        EXPECT_EQ(p.Condition, QString::fromUtf8(r.condition)) << r.sql;
        EXPECT_EQ(p.Tail, QString::fromUtf8(r.tail)) << r.sql;
    }
    // True keeps comments. An optimizer hint is written as a comment, so dropping it would change
    // how the server runs the statement.
    EXPECT_EQ(SplitSelectStatement(QStringLiteral("select /*+ index(e) */ * from emp e"), true).Statement,
              QStringLiteral("select /*+ index(e) */ * from emp e"));
}

TEST(SelectText, ClausesAtTheTopLevelOnly)
{
    // The query repeats ORDER BY inside WITHIN GROUP and GROUP BY inside the subquery. Splitting
    // on either of those would cut the head or the WHERE body short and give a different number of
    // clauses.
    const TSelectClauses c = SplitSelectClauses(
        QStringLiteral("select d, listagg(n) within group (order by n) from emp where x in (select y from t group by y) "
                       "start with m is null connect by prior e = m group by d having count(*) > 1 order by d"),
        false);
    EXPECT_FALSE(c.SetOperator);
    // An assertion that stops the test, because the indexes below would run past the end of a
    // shorter list. ORDER BY is not among the five clauses; it is the tail.
    ASSERT_EQ(c.Clauses.size(), 5u);
    EXPECT_EQ(c.Head, QStringLiteral("select d, listagg(n) within group (order by n) from emp"));
    EXPECT_EQ(c.Clauses[0].Kind, scWhere);
    EXPECT_EQ(c.Clauses[0].Body, QStringLiteral("x in (select y from t group by y)"));
    EXPECT_EQ(c.Clauses[1].Kind, scStartWith);
    EXPECT_EQ(c.Clauses[2].Kind, scConnectBy);
    // Text includes the clause's keywords, while Body holds just what follows them, as the HAVING
    // check on the next line shows.
    EXPECT_EQ(c.Clauses[3].Text, QStringLiteral("group by d"));
    EXPECT_EQ(c.Clauses[4].Body, QStringLiteral("count(*) > 1"));
    EXPECT_EQ(c.Tail, QStringLiteral("order by d"));
    EXPECT_TRUE(c.Grouped());
    EXPECT_TRUE(c.Hierarchical());

    // MINUS between two selects counts as a set operator. In the next statement UNION occurs in a
    // literal and inside brackets, and neither makes the statement as a whole a set operation.
    EXPECT_TRUE(SplitSelectClauses(QStringLiteral("select a from t minus select a from u"), false).SetOperator);
    EXPECT_FALSE(SplitSelectClauses(QStringLiteral("select 'union' from t where a in (select 1 from u union select 2 from v)"),
                                    false)
                     .SetOperator);
    // A column called START or GROUP is not a clause.
    const TSelectClauses named = SplitSelectClauses(QStringLiteral("select start, group_id from t where start > 1"), false);
    // START without WITH and a name that merely begins with GROUP must not open a clause, so WHERE
    // is the one entry.
    ASSERT_EQ(named.Clauses.size(), 1u);
    EXPECT_EQ(named.Clauses[0].Kind, scWhere);
}

TEST(SelectText, AggregatesAndNames)
{
    // An aggregate counts at any depth of the expression, as in nvl(max(x), 0), and a blank before
    // the bracket does not hide it.
    for (const char* e : {"count(*)", "SUM (sal)", "nvl(max(x), 0)", "e.x + avg(y)"})
        EXPECT_TRUE(IsAggregateExpression(QString::fromLatin1(e))) << e;
    // These miss for different reasons: no call at all, a longer word that begins like an
    // aggregate, text in a literal, a quoted name, and a column qualified by an alias.
    for (const char* e : {"sal", "counter", "'count(x)'", "\"SUM\"(x)", "e.count"})
        EXPECT_FALSE(IsAggregateExpression(QString::fromLatin1(e))) << e;

    // Names are given as the dictionary spells them. An upper-case name can stay bare, but a
    // reserved word, lower-case letters, a blank or a quote call for quotes, because the server
    // folds unquoted names to upper case. A quote inside the name is doubled.
    EXPECT_EQ(QuoteSQLName(QStringLiteral("ENAME")), QStringLiteral("ENAME"));
    EXPECT_EQ(QuoteSQLName(QStringLiteral("DATE")), QStringLiteral("\"DATE\""));
    EXPECT_EQ(QuoteSQLName(QStringLiteral("Mixed")), QStringLiteral("\"Mixed\""));
    EXPECT_EQ(QuoteSQLName(QStringLiteral("A B")), QStringLiteral("\"A B\""));
    EXPECT_EQ(QuoteSQLName(QStringLiteral("A\"B")), QStringLiteral("\"A\"\"B\""));
    // A carriage return followed by a line feed is one break, so the result has four lines and no
    // empty one between a and b.
    EXPECT_EQ(SplitSQLLines(QStringLiteral("a\r\nb\rc\nd")), (QStringList{"a", "b", "c", "d"}));
}

TEST(UpdatingTable, FoundAfterTheFirstTopLevelFrom)
{
    // The table comes back in upper case, the alias as it was written, and the table's own name
    // serves when there is no alias. Words such as where, order and join after the table are not
    // aliases. For a derived table the name comes from the inner select but the alias from outside
    // it: "(select * from emp where x = 1) v" gives EMP and v.
    const struct {
        const char* sql;
        const char* table;
        const char* alias;
    } rows[] = {
        {"select * from dept d where d.deptno > 10", "DEPT", "d"},
        {"select * from emp where sal > 1000", "EMP", "EMP"},
        {"select * from emp", "EMP", "EMP"},
        {"select * from emp e, dept d where e.deptno = d.deptno", "EMP", "e"},
        {"select * from emp, dept", "EMP", "EMP"},
        {"select * from emp order by 1", "EMP", "EMP"},
        {"select * from emp\tE\nwhere 1 = 1", "EMP", "E"},
        {"select * from emp e join dept d on d.deptno = e.deptno", "EMP", "e"},
        {"select * from emp join dept using (deptno)", "EMP", "EMP"},
        {"select * from scott.emp x", "SCOTT.EMP", "x"},
        {"select * from \"Emp\"", "EMP", "EMP"},
        {"select * from (select * from emp where x = 1) v where v.a = 2", "EMP", "v"},
        {"select * from(select * from emp)", "EMP", "EMP"},
        // FROM inside literals, comments, quoted names and subqueries of the
        // select list is not the statement's FROM.
        {"select 'x from y' a from emp e", "EMP", "e"},
        {"select a -- from wrong\nfrom emp", "EMP", "EMP"},
        {"select /* from wrong */ a from emp", "EMP", "EMP"},
        {"select (select max(x) from other) m from emp e", "EMP", "e"},
        {"select \"FROM X\" from emp", "EMP", "EMP"},
        {"select sysdate", "", ""},
        {"", "", ""},
    };
    for (const auto& r : rows) {
        const QString sql = QString::fromUtf8(r.sql);
        // The table found here is handed to FindTableAlias, so the second check depends on the
        // first. Without a FROM both results are empty.
        const QString table = FindUpdatingTable(sql);
        EXPECT_EQ(table, QString::fromUtf8(r.table)) << r.sql;
        EXPECT_EQ(FindTableAlias(sql, table), QString::fromUtf8(r.alias)) << r.sql;
    }
    // A collection source keeps what it names as written.
    const QString source = FindUpdatingTable(
        QStringLiteral("select * from table(select m.Items from Orders m where m.id = ')' and m.k = :id) t"));
    // The bracket in the literal ')' must not end the source, and the alias t after the closing
    // bracket is not part of it. Letter case is kept, unlike for a plain table.
    EXPECT_EQ(source, QStringLiteral("table(select m.Items from Orders m where m.id = ')' and m.k = :id)"));
    EXPECT_TRUE(IsCollectionSourceText(source));
    EXPECT_TRUE(IsCollectionSourceText(QStringLiteral(" THE (select x from y where z) ")));
    // The whole text must be a TABLE or THE call, with blanks around it allowed. A longer word
    // beginning with TABLE fails, and so does a call with an alias after it.
    EXPECT_FALSE(IsCollectionSourceText(QStringLiteral("TABLES(x)")));
    EXPECT_FALSE(IsCollectionSourceText(QStringLiteral("TABLE(x) t")));

    // Quotes are removed from both parts of the name, and both are put in upper case.
    EXPECT_EQ(NormalizeUpdatingTable(QStringLiteral("\"Scott\".\"Emp\"")), QStringLiteral("SCOTT.EMP"));
    QString owner, table;
    EXPECT_TRUE(SplitOwnerName(QStringLiteral("scott.emp"), owner, table));
    EXPECT_EQ(owner + QLatin1Char('/') + table, QStringLiteral("SCOTT/EMP"));
    // A name without an owner empties both outputs. SCOTT and EMP from the call above must not
    // remain, or a caller could go on with the previous table.
    EXPECT_FALSE(SplitOwnerName(QStringLiteral("emp"), owner, table));
    EXPECT_TRUE(owner.isEmpty() && table.isEmpty());
}

TEST(UpdatingTable, RowLocksNameARealColumnOfTheTable)
{
    // The candidates are pairs of select-list expression and field name, tried in order against
    // these columns. An empty expression means that the field name itself is looked up.
    const QStringList columns{QStringLiteral("EMPNO"), QStringLiteral("ENAME"), QStringLiteral("Mixed")};
    // The first field is a select-list alias: no column of the table.
    EXPECT_EQ(LockColumnName({{QString(), QStringLiteral("TOTAL")}, {QString(), QStringLiteral("ENAME")}}, columns),
              QStringLiteral("ENAME"));
    // The expression decides, not the name the field is shown under: e.ename leads to ENAME
    // although the field is called NAME. The result has the spelling of the column list.
    EXPECT_EQ(LockColumnName({{QStringLiteral("e.ename"), QStringLiteral("NAME")}}, columns), QStringLiteral("ENAME"));
    EXPECT_EQ(LockColumnName({{QStringLiteral("e.\"Mixed\""), QStringLiteral("M")}}, columns), QStringLiteral("Mixed"));
    // A computed expression matches no column, so the first column of the table is used.
    EXPECT_EQ(LockColumnName({{QStringLiteral("sal * 2"), QStringLiteral("X")}}, columns), QStringLiteral("EMPNO"));
    // Without columns there is nothing to name. The empty result is a valid input for
    // ForUpdateClause, which then leaves out the "of" part.
    EXPECT_EQ(LockColumnName({{QString(), QStringLiteral("X")}}, {}), QString());

    // With NOWAIT the server reports an error at once when another session holds the row, where it
    // would otherwise wait. The column name is quoted by the same rules as QuoteSQLName, hence
    // "Mixed" in quotes two lines below.
    EXPECT_EQ(ForUpdateClause(QStringLiteral("e"), QStringLiteral("ENAME")), QStringLiteral("for update of e.ENAME nowait"));
    EXPECT_EQ(ForUpdateClause(QStringLiteral("e"), QStringLiteral("Mixed")),
              QStringLiteral("for update of e.\"Mixed\" nowait"));
    EXPECT_EQ(ForUpdateClause(QStringLiteral("e"), QString()), QStringLiteral("for update nowait"));
}

// The arguments after the statement are the alias, the column to lock, and whether to lock at all.
// With an empty column the lock clause has no "of", and without locking the clause is missing
// altogether.
TEST(UpdatingTable, RecordStatementsAroundTheRowid)
{
    // The statement's own condition is put in brackets before the rowid test is added. AND binds
    // tighter than OR, so without them "a or b" would let rows through that are not the wanted
    // record. ORDER BY is dropped, since a rowid names a single row.
    EXPECT_EQ(RecordStatementFromSQL(QStringLiteral("select e.*, e.sal * 2 total from emp e where e.deptno = 10 "
                                                    "order by e.ename"),
                                     QStringLiteral("e"), QStringLiteral("EMPNO"), true),
              (QStringList{"select e.*, e.sal * 2 total from emp e", "where (e.deptno = 10)", "and",
                           "(e.rowid = :norq__rowid)", "for update of e.EMPNO nowait"}));
    // What follows the marker is not part of the refresh; neither is a tail.
    EXPECT_EQ(RecordStatementFromSQL(QStringLiteral("select * from emp -- all\n/* end_refresh */ where x = (select 1 "
                                                    "from dual) order by 1"),
                                     QStringLiteral("EMP"), QString(), false),
              (QStringList{"select * from emp", "where EMP.rowid = :norq__rowid"}));
    // A hierarchical query takes the condition before START WITH.
    EXPECT_EQ(RecordStatementFromSQL(QStringLiteral("select * from emp e start with mgr is null connect by prior "
                                                    "empno = mgr"),
                                     QStringLiteral("e"), QString(), true),
              (QStringList{"select * from emp e", "where e.rowid = :norq__rowid", "start with mgr is null",
                           "connect by prior empno = mgr", "for update nowait"}));
    // Built from the table name alone, so rowid needs no alias, and select and condition share one
    // line. The lock clause is a line of its own.
    EXPECT_EQ(RecordStatementFromTable(QStringLiteral("SCOTT.EMP"), true),
              (QStringList{"select * from SCOTT.EMP where rowid = :norq__rowid", "for update nowait"}));
    EXPECT_EQ(RecordStatementFromTable(QStringLiteral("EMP"), false),
              (QStringList{"select * from EMP where rowid = :norq__rowid"}));
}

TEST(UpdatingTable, RowIdLookupAndDictionaryTexts)
{
    // The flag beside a key name says that its value is null. Such a key is tested with IS NULL,
    // because a comparison with null is not true for any row, and it gets no bind variable.
    const TRowIdLookup lookup = RowIdLookupSQL(
        QStringLiteral("EMP"), {{QStringLiteral("EMPNO"), false}, {QStringLiteral("NAME"), true},
                                {QStringLiteral("Key Col"), false}, {QStringLiteral("DATE"), false}});
    EXPECT_EQ(lookup.Lines, (QStringList{"select rowid from EMP where", "EMPNO = :EMPNO", "and NAME is null",
                                         "and \"Key Col\" = :norq__c1", "and \"DATE\" = :norq__c2"}));
    // The list runs parallel to the keys, with an empty entry for the null key, so a value can be
    // bound by its key's position. Key Col and DATE get generated names, and the counter moves on
    // for those alone: DATE is the fourth key but becomes norq__c2.
    EXPECT_EQ(lookup.Variables, (QStringList{"EMPNO", QString(), "norq__c1", "norq__c2"}));

    // The dictionary statements for other clients carry no ";".
    for (const QStringList& q : ResolveTableNameODBCQueries())
        EXPECT_FALSE(q.join(QLatin1Char('\n')).contains(QLatin1Char(';'))) << q.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ResolveTableNameBlock().size(), 23);
}

TEST(UpdatingTable, CollectionSourceIsTakenApart)
{
    // The literal 'WHERE' must not be taken for the start of the condition, and the blank before
    // TABLE must not spoil the match.
    const TCollectionSource s =
        ParseCollectionSource(QStringLiteral(" TABLE(select m.obj.coll from master m where m.id = :id and m.k = 'WHERE')"));
    ASSERT_TRUE(s.Valid);
    EXPECT_EQ(s.Expression, QStringLiteral("m.obj.coll"));
    // The paths run from the outermost object to the collection itself. The alias m alone is not
    // one of them, as it names the row and not a value in it.
    EXPECT_EQ(s.Paths, (QStringList{"m.obj", "m.obj.coll"}));
    EXPECT_EQ(s.MasterTable, QStringLiteral("master m"));
    EXPECT_EQ(s.Condition, QStringLiteral("m.id = :id and m.k = 'WHERE'"));
    // The describing statement selects the paths in that order and leaves out the condition.
    EXPECT_EQ(CollectionDescribeSQL(s), QStringLiteral("select m.obj, m.obj.coll from master m"));
    // Takes one constructor text per path, in the order of the paths. The outer object has to be
    // filled first, because an attribute of a null object cannot be set. Testing each path for
    // null keeps existing values, and the bracketed condition limits the update to the master row.
    // The 2 passed for OBJ_T gives its constructor two nulls.
    EXPECT_EQ(CollectionInitBlock(s, {ObjectConstructorText(QStringLiteral("OBJ_T"), 2),
                                      CollectionConstructorText(QStringLiteral("COLL_T"))}),
              (QStringList{"begin", "  update master m", "  set m.obj = OBJ_T(null, null)", "  where m.obj is null",
                           "  and (m.id = :id and m.k = 'WHERE');", "  update master m", "  set m.obj.coll = COLL_T()",
                           "  where m.obj.coll is null", "  and (m.id = :id and m.k = 'WHERE');", "end;"}));
    // With a single step after the alias there is no outer object to create, so the one path is
    // the collection.
    EXPECT_EQ(ParseCollectionSource(QStringLiteral("TABLE(select m.c from master m where m.id = 1)")).Paths,
              (QStringList{"m.c"}));
    // Refused because there is no select inside. The next text is refused because its WHERE comes
    // before FROM.
    EXPECT_FALSE(ParseCollectionSource(QStringLiteral("TABLE(m.c)")).Valid);
    EXPECT_FALSE(ParseCollectionSource(QStringLiteral("TABLE(select x where y from z)")).Valid);
}
