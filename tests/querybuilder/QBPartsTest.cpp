// The clause lists: cutting text into items, adding and removing fields,
// WHERE joining, duplicates, alias clashes and the undo history.

#include "QBMessageBoxes.h"
#include "QBTestSupport.h"
#include "QueryBuilder.h"

using qbtest::crlf;
using qbtest::itemsOf;

// Tests the text model behind the clauses, without a database. Text is cut into list items and
// each item into qualifier, name and alias; TSQLParts keeps those items per clause, and
// TQueryBuilder works on its parts to drop duplicates, check aliases and step through the history.
// The lists are compared as strings of the form qualifier|name|alias, so "e.ename x" reads
// e|ename|x. Fields and INTO targets are parallel lists, and several tests check that an edit to
// one keeps the other in step.
TEST(QBTextSplit, SplitListKeepsQuotedAndNestedSeparators)
{
    struct Case {
        const char* text;
        QStringList pieces;
    } cases[] = {
        {"a, 'x,y', f(b, c)", {"a", "'x,y'", "f(b, c)"}},
        {" a ,, b ,", {"a", "b"}},
        {"e.\"Last, First\", d.dname", {"e.\"Last, First\"", "d.dname"}},
        {"'it''s, here', b", {"'it''s, here'", "b"}},
        {"", {}},
    };
    // Pieces are trimmed and empty ones dropped, so " a ,, b ," gives two. A doubled quote does
    // not end a literal, which keeps the comma in 'it''s, here' out of the cutting.
    for (const Case& c : cases)
        EXPECT_EQ(SplitList(QString::fromUtf8(c.text), u','), c.pieces) << c.text;
}

TEST(QBTextSplit, SplitItemTextGivesQualifierNameAndAlias)
{
    struct Case {
        const char* text;
        QStringList parts;
    } cases[] = {
        {"e.ename x", {"e", "ename", "x"}},
        {"nvl(e.comm, 0) c", {"", "nvl(e.comm, 0)", "c"}},
        {"sal + comm", {"", "sal +", "comm"}},
        {"scott.emp e", {"scott", "emp", "e"}},
        {"a.b.c", {"a", "b.c", ""}},
        {"  ename  ", {"", "ename", ""}},
        {"e.\"First Name\"", {"e", "\"First Name\"", ""}},
        {"'a.b c'", {"", "'a.b c'", ""}},
        {"(select max(sal) from emp) m", {"", "(select max(sal) from emp)", "m"}},
    };
    // The first dot and the last space count, unless they are inside quotes or brackets: a.b.c
    // gives a and b.c. The cut knows no operators, so "sal + comm" gives the name "sal +" and the
    // alias comm.
    for (const Case& c : cases)
        EXPECT_EQ(SplitItemText(QString::fromUtf8(c.text), u'.', u' '), c.parts) << c.text;
    // The pieces give the text back.
    TClauseItem item;
    item.Text = QStringLiteral("sal + comm");
    ParseClauseItem(item);
    EXPECT_EQ(ClauseItemText(item, true), item.Text);
}

TEST(QBParts, AddFieldsTakesDistinctAndKeepsExpressionsWhole)
{
    qbtest::PreferencesGuard prefs;
    TSQLParts p;
    p.SetFrom(QStringLiteral("emp e"), true);
    // The leading keyword becomes a flag and is not part of the first field. Four fields with two
    // targets leave the last two targets empty, and pkg.func(x) stays whole with no qualifier.
    p.AddFields(QStringLiteral("distinct e.ename x, sysdate, pkg.func(x), 'a,b'"), QStringLiteral(":a, :b"), true,
                -1);
    EXPECT_TRUE(p.Distinct);
    EXPECT_TRUE(p.Modified);
    EXPECT_EQ(itemsOf(p.Fields), QStringList({"e|ename|x", "|sysdate|", "|pkg.func(x)|", "|'a,b'|"}));
    // INTO stays parallel to the fields, with empty targets for the rest.
    EXPECT_EQ(itemsOf(p.Into), QStringList({"|:a|", "|:b|", "||", "||"}));

    // With true as the third argument the old fields are replaced and the flag is set anew.
    // "distinctive" merely begins with the keyword, so it has to stay a field.
    p.AddFields(QStringLiteral("distinctive"), QString(), true, -1);
    EXPECT_FALSE(p.Distinct);
    EXPECT_EQ(itemsOf(p.Fields), QStringList({"|distinctive|"}));
}

TEST(QBParts, NewItemsGivenOnePositionEndUpReversedThere)
{
    TSQLParts p;
    p.AddFields(QStringLiteral("a, b, c"), QStringLiteral(":a, :b, :c"), true, -1);
    // Positions count from one. x goes in at 2, before b; then y goes in at 2 as well and pushes x
    // along, which gives a, y, x, b, c.
    p.AddFields(QStringLiteral("x, y"), QStringLiteral(":x, :y"), false, 2);
    EXPECT_EQ(itemsOf(p.Fields), QStringList({"|a|", "|y|", "|x|", "|b|", "|c|"}));
    EXPECT_EQ(itemsOf(p.Into), QStringList({"|:a|", "|:y|", "|:x|", "|:b|", "|:c|"}));
}

TEST(QBParts, RemoveFieldsComparesQualifiersOnlyWithSeveralTables)
{
    TSQLParts one;
    one.SetFrom(QStringLiteral("emp e"), true);
    one.AddFields(QStringLiteral("e.ename, e.sal"), QStringLiteral(":n, :s"), true, -1);
    // There is no x in FROM, yet e.ename goes: with a single table the qualifier is ignored, and
    // so is the case of the name. Its target :n goes with it.
    one.RemoveFields(QStringLiteral("x.ENAME"));
    EXPECT_EQ(itemsOf(one.Fields), QStringList({"e|sal|"}));
    EXPECT_EQ(itemsOf(one.Into), QStringList({"|:s|"}));

    TSQLParts two;
    two.SetFrom(QStringLiteral("emp e, dept d"), true);
    two.AddFields(QStringLiteral("e.deptno, d.deptno"), QString(), true, -1);
    two.RemoveFields(QStringLiteral("d.deptno"));
    EXPECT_EQ(itemsOf(two.Fields), QStringList({"e|deptno|"}));
}

TEST(QBParts, SetWhereJoinsConditionsByThePreferences)
{
    qbtest::PreferencesGuard prefs;
    struct Case {
        int andPosition;
        int keywordCase;
        const char* before;
        const char* added;
        const char* after;
    } cases[] = {
        {0, 0, "a = 1\n", "b = 2", "a = 1\nand b = 2\n"},
        {1, 0, "a = 1\n", "b = 2", "a = 1 and\nb = 2\n"},
        {0, 1, "a = 1\n", "b = 2", "a = 1\nAND b = 2\n"},
        {0, 0, "", "b = 2", "b = 2\n"},
        {0, 0, "  \n", "b = 2", "\nb = 2\n"},
    };
    // AndPosition 0 starts the new line with the keyword, 1 ends the old line with it, and
    // KeywordCase 1 writes it in capitals. A clause of blanks only gets no keyword, but its line
    // break stays.
    for (const Case& c : cases) {
        QBPreferences().AndPosition = c.andPosition;
        QBPreferences().KeywordCase = c.keywordCase;
        TSQLParts p;
        p.Where = crlf(c.before);
        p.SetWhere(QString::fromUtf8(c.added), true, false);
        EXPECT_EQ(p.Where, crlf(c.after)) << c.before << " + " << c.added;
    }
    TSQLParts p;
    // With the last argument true each line is trimmed, while the line breaks are kept.
    p.SetWhere(crlf("  x = 1  \n y = 2"), true, true);
    EXPECT_EQ(p.Where, crlf("x = 1\ny = 2\n"));
}

TEST(QBParts, RemoveDuplicatesKeepsTheLastAndTheIntoPairing)
{
    TQueryBuilder b;
    b.Parts.SetFrom(QStringLiteral("emp e"), true);
    b.Parts.AddFields(QStringLiteral("e.ename, e.sal, e.ename, e.ENAME, e.comm"), QStringLiteral(":n1, :s, :n2, :n3, :c"),
                      true, -1);
    b.Parts.SetOrderBy(QStringLiteral("e.sal, e.sal desc, e.sal"), -1, true);
    // Of the two e.ename the first goes, together with :n1. e.ENAME stays because the comparison
    // minds case, and in ORDER BY "e.sal desc" is a different item from e.sal.
    b.RemoveDuplicates();
    EXPECT_EQ(itemsOf(b.Parts.Fields), QStringList({"e|sal|", "e|ename|", "e|ENAME|", "e|comm|"}));
    // Each field keeps its own target.
    EXPECT_EQ(itemsOf(b.Parts.Into), QStringList({"|:s|", "|:n2|", "|:n3|", "|:c|"}));
    EXPECT_EQ(itemsOf(b.Parts.OrderBy), QStringList({"e|sal|desc", "e|sal|"}));
}

TEST(QBParts, AliasInUseComparesWithNamesOfUnaliasedTables)
{
    qbtest::MessageRecorder messages;
    TQueryBuilder b;
    b.Messages = &QBMessageBoxes();
    b.Parts.SetFrom(QStringLiteral("emp, dept d"), true);
    // A table without an alias is known by its name, compared without regard to case. The third
    // argument asks for the message, and the calls below pass false, so the count stays at 1.
    EXPECT_TRUE(b.AliasInUse(QString(), QStringLiteral("EMP"), true, nullptr));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text, QStringLiteral("Can't create EMP\r\nUse a unique alias!"));
    EXPECT_TRUE(b.AliasInUse(QStringLiteral(" d "), QStringLiteral("x"), false, nullptr));
    // dept is listed under the alias d, which leaves its own name free to be used as an alias.
    EXPECT_FALSE(b.AliasInUse(QStringLiteral("dept"), QStringLiteral("dept"), false, nullptr));
    // The item being renamed does not clash with itself.
    EXPECT_FALSE(b.AliasInUse(QString(), QStringLiteral("emp"), false, b.Parts.From[0]));
    EXPECT_EQ(messages.requests.size(), 1u);
}

TEST(QBUndo, RedoBringsBackTheStateAfterTheLastChange)
{
    TQueryBuilder b;
    b.SetSQL(QStringLiteral("select a from t"));
    auto edit = [&](const char* field) {
        // Changes may nest, and only the outermost pair makes a step in the history. Were each
        // pair recorded, a single undo could not take back the whole edit.
        b.BeginChange();
        b.BeginChange();
        b.Parts.AddFields(QString::fromUtf8(field), QString(), false, -1);
        b.EndChange();
        b.EndChange();
    };
    edit("b");
    edit("c");
    auto fields = [&] { return itemsOf(b.Parts.Fields).join(u','); };
    EXPECT_EQ(fields(), QStringLiteral("|a|,|b|,|c|"));
    ASSERT_TRUE(b.UndoChange());
    EXPECT_EQ(fields(), QStringLiteral("|a|,|b|"));
    ASSERT_TRUE(b.UndoChange());
    EXPECT_EQ(fields(), QStringLiteral("|a|"));
    // The state set by SetSQL is where the history begins, so it cannot be undone itself.
    EXPECT_FALSE(b.UndoChange());
    ASSERT_TRUE(b.RedoChange());
    ASSERT_TRUE(b.RedoChange());
    EXPECT_EQ(fields(), QStringLiteral("|a|,|b|,|c|"));
    EXPECT_FALSE(b.RedoChange());

    // A new edit after an undo cuts the branch that was undone.
    ASSERT_TRUE(b.UndoChange());
    // The undo has just removed c, so d is added to a and b, and the state that held c can no
    // longer be reached by redo.
    edit("d");
    EXPECT_EQ(fields(), QStringLiteral("|a|,|b|,|d|"));
    EXPECT_FALSE(b.RedoChange());
    ASSERT_TRUE(b.UndoChange());
    EXPECT_EQ(fields(), QStringLiteral("|a|,|b|"));
}

TEST(QBUndo, TheHistoryIsCapped)
{
    // Three counts states, not steps. Reset and four records make five states, so the empty one
    // and "a" drop out. From a,b,c,d two undos lead to a,b, and a third finds nothing.
    TQBUndoStack stack(3);
    TSQLParts p;
    stack.Reset(p);
    for (const char* f : {"a", "b", "c", "d"}) {
        p.AddFields(QString::fromUtf8(f), QString(), false, -1);
        stack.Record(p);
    }
    EXPECT_EQ(stack.Count(), 3);
    TSQLParts target;
    ASSERT_TRUE(stack.Undo(target));
    ASSERT_TRUE(stack.Undo(target));
    EXPECT_FALSE(stack.Undo(target));
    EXPECT_EQ(itemsOf(target.Fields), QStringList({"|a|", "|b|"}));
    // Recording the same state again adds nothing.
    stack.Record(target);
    // Redo is still possible because an equal state is not a new edit and so does not cut the
    // undone branch.
    EXPECT_TRUE(stack.CanRedo());
}

TEST(QBNames, DictionaryNamesAreQuotedUnlessPlainUpperCase)
{
    qbtest::PreferencesGuard prefs;
    struct Case {
        int itemCase;
        const char* name;
        const char* written;
    } cases[] = {
        {0, "ENAME", "ename"},   {1, "ENAME", "ENAME"},          {2, "HIRE_DATE", "Hire_date"},
        {0, "First Name", "\"First Name\""}, {1, "ename", "\"ename\""}, {0, "Łódź", "\"Łódź\""},
        {0, "\"Quoted\"", "\"Quoted\""},     {0, "A\"B", "\"A\"\"B\""},
    };
    // ItemCase 0 writes small letters, 1 capitals and 2 a capital first letter, but only for names
    // that can go unquoted. Oracle reads an unquoted ename as ENAME, so a name stored in small
    // letters needs its quotes. A quote inside a name is doubled, and a name already in quotes is
    // left as it is.
    for (const Case& c : cases) {
        QBPreferences().ItemCase = c.itemCase;
        EXPECT_EQ(QuoteDictionaryName(QString::fromUtf8(c.name)), QString::fromUtf8(c.written)) << c.name;
    }
}
