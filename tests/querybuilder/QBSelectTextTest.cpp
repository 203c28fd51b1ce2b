// SELECT text: generation by the layout preferences, parsing, and the
// statements the builder refuses.

#include "QBExecute.h"
#include "QBTestSupport.h"
#include "QueryBuilder.h"

using qbtest::crlf;
using qbtest::itemsOf;

namespace {

// The helpers turn short literals into preferences and a TSQLParts, so that a table of cases can
// state a model, a layout and the exact text expected from GenerateSQL. The parse tests go the
// other way and compare the clause lists of ParseSelect as "owner|item|alias" strings. Two further
// tests join both directions: one checks that the clauses survive each layout tried, the other
// that written text reads back unchanged. The last test covers the check that turns statements
// away before they reach the model.
struct Layout {
    // 0 writes keywords in lower case, 1 in upper case, 2 with an initial capital.
    int keywordCase = 0;
    // 1 right-aligns from and where under select, so their items start in column 7; 0 starts each
    // keyword at the left edge. ORDER BY stands at the left edge either way.
    int keywordAlign = 1;
    // 1 ends an item with its comma, 0 puts the comma in front of the next item.
    int commaPosition = 1;
    // When true, the keyword stands alone and its items are indented on the lines below.
    bool keywordPerLine = false;
    // When false, items share a line until it has passed the margin.
    bool itemPerLine = true;
    int margin = 60;
};

TQBPreferences preferencesOf(const Layout& l)
{
    TQBPreferences p;
    p.KeywordCase = l.keywordCase;
    p.KeywordAlign = l.keywordAlign;
    p.CommaPosition = l.commaPosition;
    p.KeywordPerLine = l.keywordPerLine;
    p.ItemPerLine = l.itemPerLine;
    p.Margin = l.margin;
    return p;
}

// A model made through the list operations.
struct Model {
    // Cases list these members by position and may stop early; the clauses left out stay empty.
    const char* fields = "";
    const char* into = "";
    const char* from = "";
    const char* where = "";
    const char* orderBy = "";
};

TSQLParts partsOf(const Model& m)
{
    TSQLParts p;
    p.SetFrom(QString::fromUtf8(m.from), true);
    p.AddFields(QString::fromUtf8(m.fields), QString::fromUtf8(m.into), true, -1);
    // The condition is assigned as raw text, not through a list operation, so its line breaks are
    // converted to CRLF here.
    p.Where = crlf(m.where);
    p.SetOrderBy(QString::fromUtf8(m.orderBy), -1, true);
    return p;
}

} // namespace

TEST(QBGenerate, LayoutsOfTheClauses)
{
    // Margin 20 shows that a line breaks after it has passed the margin, not before. "select
    // ename, sal, " is 19 characters long, so comm still joins it; at 25 the line breaks and
    // deptno moves down. With start column 10 the first line already stands at 24 after ename. The
    // start column counts on later lines too: "sal, " ends at 12 on its own line, plus 10 is 22,
    // so each field gets a line.
    struct Case {
        const char* name;
        Model model;
        Layout layout;
        int startColumn;
        const char* expected;
    } cases[] = {
        {"two tables", {"e.ename, d.dname", "", "emp e, dept d", "e.deptno = d.deptno", "e.ename"}, {}, 0,
         "select e.ename,\n       d.dname\n  from emp e,\n       dept d\n where e.deptno = d.deptno\norder by e.ename\n"},
        {"one table", {"ename, sal", "", "emp"}, {}, 0, "select ename,\n       sal\n  from emp\n"},
        {"qualifier of an unaliased table dropped", {"emp.ename", "", "emp"}, {}, 0, "select ename\n  from emp\n"},
        {"order by of one table drops the qualifier", {"e.ename", "", "emp e", "", "e.ename"}, {}, 0,
         "select e.ename\n  from emp e\norder by ename\n"},
        {"star keeps its qualifier", {"emp.*", "", "emp"}, {}, 0, "select emp.*\n  from emp\n"},
        {"distinct, comma before", {"distinct ename, sal", "", "emp"}, {0, 1, 0}, 0,
         "select distinct\n       ename\n      ,sal\n  from emp\n"},
        {"keyword per line, left", {"ename", "", "emp"}, {0, 0, 1, true}, 0, "select\n  ename\nfrom\n  emp\n"},
        {"keyword per line, comma before", {"ename", "", "emp"}, {0, 0, 0, true}, 0, "select\n   ename\nfrom\n   emp\n"},
        {"upper case", {"ename", "", "emp"}, {1}, 0, "SELECT ename\n  FROM emp\n"},
        {"initial capital", {"ename", "", "emp", "", "ename"}, {2}, 0, "Select ename\n  From emp\nOrder by ename\n"},
        {"where lines", {"a", "", "t", "a = 1\nand b = 2\n"}, {}, 0, "select a\n  from t\n where a = 1\n       and b = 2\n"},
        {"blank where", {"a", "", "t", " \n \n"}, {}, 0, "select a\n  from t\n"},
        {"blank line inside where", {"a", "", "t", "a = 1\n\nand b = 2"}, {}, 0,
         "select a\n  from t\n where a = 1\n      \n       and b = 2\n"},
        {"two order items", {"e.ename", "", "emp e, dept d", "", "e.ename, d.dname desc"}, {}, 0,
         "select e.ename\n  from emp e,\n       dept d\norder by e.ename,\n      d.dname desc\n"},
        {"margin 20", {"ename, sal, comm, deptno", "", "emp"}, {0, 1, 1, false, false, 20}, 0,
         "select ename, sal, comm, \n       deptno\n  from emp\n"},
        {"margin 20 from column 10", {"ename, sal, comm, deptno", "", "emp"}, {0, 1, 1, false, false, 20}, 10,
         "select ename, \n       sal, \n       comm, \n       deptno\n  from emp\n"},
        {"no fields", {"", "", "emp"}, {}, 0, "  from emp\n"},
        {"left aligned", {"ename", "", "emp", "x = 1", "ename"}, {0, 0}, 0,
         "select ename\nfrom emp\nwhere x = 1\norder by ename\n"},
        {"no tables", {"ename", "", "", "x = 1"}, {}, 0, "select ename\n  from\n where x = 1\n"},
        {"no tables, keyword per line", {"ename", "", ""}, {1, 0, 1, true}, 0, "SELECT\n  ename\nFROM\n"},
    };
    for (const Case& c : cases) {
        // The last argument allows an INTO clause; none of these models has targets, so none is
        // written.
        const TGeneratedSQL g = GenerateSQL(partsOf(c.model), preferencesOf(c.layout), c.startColumn, true);
        EXPECT_EQ(g.Text, crlf(c.expected)) << c.name;
        // Without an INTO clause the range is empty.
        EXPECT_EQ(g.IntoStart, g.IntoEnd) << c.name;
    }
}

TEST(QBGenerate, IntoIsWrittenOnlyWithATargetForEveryField)
{
    const TQBPreferences p;
    const TGeneratedSQL full = GenerateSQL(partsOf({"a, b", ":x, :y", "t"}), p, 0, true);
    EXPECT_EQ(full.Text, crlf("select a,\n       b\n  into :x,\n       :y\n  from t\n"));
    // Offsets count CRLF as two characters: "select a," with its break is 11 and the line of b is
    // 10, so INTO starts at 21. Its two lines take 12 and 11 more, which puts the end at 44, the
    // start of the FROM line.
    EXPECT_EQ(full.IntoStart, 21);
    EXPECT_EQ(full.IntoEnd, 44);

    // Three ways to lose the clause: it is switched off, there are no targets, or there is one
    // target for two fields.
    struct Case {
        const char* into;
        bool enabled;
    } without[] = {{":x, :y", false}, {"", true}, {":x", true}};
    for (const Case& c : without) {
        const TGeneratedSQL g = GenerateSQL(partsOf({"a, b", c.into, "t"}), p, 0, c.enabled);
        EXPECT_EQ(g.Text, crlf("select a,\n       b\n  from t\n")) << c.into;
        // Start and end both stay at 21, the place where the clause would have stood.
        EXPECT_EQ(g.IntoStart, 21);
        EXPECT_EQ(g.IntoEnd, 21);
    }
}

TEST(QBParse, ClausesOfTheOuterQuery)
{
    // Without an INTO clause the Into list still holds one empty entry, "||", for each field, so
    // the two lists keep the same length. A last word that follows an item becomes its alias,
    // which is why "order ename" without BY ends up in the FROM item, and in ORDER BY the
    // direction desc sits in the alias. A dot inside a function call such as pkg.func(x) gives no
    // owner. A statement without FROM, "select 1", yields nothing at all.
    struct Case {
        const char* sql;
        QStringList fields, into, from;
        const char* where;
        QStringList orderBy;
        bool distinct;
    } cases[] = {
        {"select ename from emp where ename = 'A FROM B'", {"|ename|"}, {"||"}, {"|emp|"}, "ename = 'A FROM B'\n", {}, false},
        {"select (select max(sal) from emp) m from dual", {"|(select max(sal) from emp)|m"}, {"||"}, {"|dual|"}, "", {}, false},
        {"select ename from emp order ename", {"|ename|"}, {"||"}, {"|emp order|ename"}, "", {}, false},
        {"SELECT DISTINCT a, b INTO :x, :y FROM t", {"|a|", "|b|"}, {"|:x|", "|:y|"}, {"|t|"}, "", {}, true},
        {"select e.ename x, nvl(e.comm, 0) c from emp e", {"e|ename|x", "|nvl(e.comm, 0)|c"}, {"||", "||"}, {"|emp|e"}, "", {}, false},
        {"select sysdate, pkg.func(x) from dual", {"|sysdate|", "|pkg.func(x)|"}, {"||", "||"}, {"|dual|"}, "", {}, false},
        {"select distinctive from t", {"|distinctive|"}, {"||"}, {"|t|"}, "", {}, false},
        {"select a, 'x,y', f(b, c) from t", {"|a|", "|'x,y'|", "|f(b, c)|"}, {"||", "||", "||"}, {"|t|"}, "", {}, false},
        {"select a from t where x = 1 order by a desc, b", {"|a|"}, {"||"}, {"|t|"}, "x = 1\n", {"|a|desc", "|b|"}, false},
        {"select a -- note\n from t", {"|a|"}, {"||"}, {"|t|"}, "", {}, false},
        {"select a from t for update", {"|a|"}, {"||"}, {"|t for|update"}, "", {}, false},
        // A parenthesis inside a literal does not hide the FROM after it.
        {"select '(' a from t", {"|'('|a"}, {"||"}, {"|t|"}, "", {}, false},
        {"select ')' a, b from t where c = '(('", {"|')'|a", "|b|"}, {"||", "||"}, {"|t|"}, "c = '(('\n", {}, false},
        {"select \"Name (x)\" from t", {"|\"Name (x)\"|"}, {"||"}, {"|t|"}, "", {}, false},
        {"select 1", {}, {}, {}, "", {}, false},
        {"select a /* from x */ from t", {"|a|"}, {"||"}, {"|t|"}, "", {}, false},
        // Upper-casing "ß" gives two letters; the clauses are still cut where they stand.
        {"select straße from emp", {"|straße|"}, {"||"}, {"|emp|"}, "", {}, false},
        {"select .5 half from dual", {"|.5|half"}, {"||"}, {"|dual|"}, "", {}, false},
        // Only a statement that opens with SELECT is read.
        {"with q as (select 1 a from dual) select a from q", {}, {}, {}, "", {}, false},
        {"  from t select from u", {}, {}, {}, "", {}, false},
        // A WHERE after the ORDER BY is no clause of its own.
        {"select a from t order by b where c", {"|a|"}, {"||"}, {"|t|"}, "", {"|b where|c"}, false},
    };
    for (const Case& c : cases) {
        const auto p = ParseSelect(QString::fromUtf8(c.sql));
        EXPECT_EQ(itemsOf(p->Fields), c.fields) << c.sql;
        EXPECT_EQ(itemsOf(p->Into), c.into) << c.sql;
        EXPECT_EQ(itemsOf(p->From), c.from) << c.sql;
        // A condition that is not empty ends with a line break, even where the statement had none.
        EXPECT_EQ(p->Where, crlf(c.where)) << c.sql;
        EXPECT_EQ(itemsOf(p->OrderBy), c.orderBy) << c.sql;
        EXPECT_EQ(p->Distinct, c.distinct) << c.sql;
    }
}

TEST(QBParse, MaskNestedTextKeepsLengthAndCountsParenthesesOutsideQuotes)
{
    // Quote marks and the outer parentheses stay, while the text inside them turns into
    // underscores. In f(')') the quoted parenthesis is masked, so it does not close the call and
    // the FROM behind it stays visible. As the length is unchanged, a position found in the masked
    // text is also valid in the original.
    struct Case {
        const char* text;
        const char* masked;
    } cases[] = {
        {"a (b c) d", "a (___) d"},
        {"x 'a(b' from", "x '___' from"},
        {"f(')') from", "f('_') from"},
        {"\"(\" from", "\"_\" from"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskNestedText(QString::fromUtf8(c.text)), QString::fromUtf8(c.masked)) << c.text;
}

TEST(QBParse, SelectRoundTripsUnderEveryLayout)
{
    // The loops overwrite the process's preferences, so they have to be put back at the end.
    qbtest::PreferencesGuard guard;
    // The first is already in the default layout. The second has DISTINCT, INTO, a schema name and
    // a condition of two lines. The third hides a comma, an open parenthesis and the words "order
    // by" in literals.
    const char* statements[] = {
        "select e.ename,\n       d.dname\n  from emp e,\n       dept d\n where e.deptno = d.deptno\norder by e.ename\n",
        ("select distinct e.ename name, nvl(e.comm, 0) c into :n, :c from scott.emp e, dept d "
         "where e.deptno = d.deptno\nand e.sal > 1000 order by e.ename desc, d.dname"),
        "select a, 'x, (y' q, f(b, c) from t where s = 'order by' order by a",
    };
    for (const char* sql : statements) {
        const auto original = ParseSelect(crlf(sql));
        // Three cases and five two-way choices give 96 layouts for each statement.
        for (int keywordCase : {0, 1, 2})
            for (int align : {0, 1})
                for (int comma : {0, 1})
                    for (bool perLine : {false, true})
                        for (bool itemPerLine : {false, true})
                            for (int margin : {0, 60}) {
                                // Margin 0 together with itemPerLine false is the extreme case, as
                                // any line is past that margin at once.
                                const Layout l{keywordCase, align, comma, perLine, itemPerLine, margin};
                                QBPreferences() = preferencesOf(l);
                                const QString text = GenerateSQL(*original, QBPreferences(), 0, true).Text;
                                const auto again = ParseSelect(text);
                                // Carries the statement and the generated text into each failure
                                // message; without it a failure would not tell which of the
                                // layouts broke.
                                const std::string where = std::string(sql) + " as\n" + text.toStdString();
                                EXPECT_EQ(again->Distinct, original->Distinct) << where;
                                EXPECT_EQ(itemsOf(again->Fields), itemsOf(original->Fields)) << where;
                                EXPECT_EQ(itemsOf(again->Into), itemsOf(original->Into)) << where;
                                EXPECT_EQ(itemsOf(again->From), itemsOf(original->From)) << where;
                                EXPECT_EQ(TextLines(again->Where), TextLines(original->Where)) << where;
                                EXPECT_EQ(itemsOf(again->OrderBy), itemsOf(original->OrderBy)) << where;
                            }
    }
    // With the defaults the text itself comes back.
    QBPreferences() = TQBPreferences();
    // The loops leave their last layout behind, so the defaults had to be set again first. Only
    // the first statement can be compared as text, being the one already written in that layout.
    const QString g1 = crlf(statements[0]);
    EXPECT_EQ(GenerateSQL(*ParseSelect(g1), QBPreferences(), 0, true).Text, g1);
}

TEST(QBParse, TheTextWrittenForAStatementReadsBackAsItself)
{
    // The first pass may tidy a statement: the empty item in "select , distinct from" disappears,
    // and an empty WHERE is not written.
    struct Case {
        const char* sql;
        const char* written;
    } cases[] = {
        // No table yet: the FROM stays, so that one inside the WHERE text is not taken for it.
        {"select a from where x = a-from where y", "select a\n  from\n where x = a-from where y\n"},
        {"select a, b from", "select a,\n       b\n  from\n"},
        // DISTINCT before any field is kept; a field of that name reads back as it.
        {"select distinct from t", "select distinct\n  from t\n"},
        {"select , distinct from", "select distinct\n  from\n"},
        // An empty condition writes no WHERE; a later one must not take its place.
        {"select a from t where order by b, c where d", "select a\n  from t\norder by b,\n      c where d\n"},
        // Items that lose their qualifier or their dot must not come out empty.
        {"select a from .", "select a\n  from .\n"},
        {"select emp. from emp order by emp.", "select emp.\n  from emp\norder by emp.\n"},
        {"select .5 half, e.sal*.5 from emp e order by .5", "select .5 half,\n       e.sal*.5\n  from emp e\norder by .5\n"},
        {"select straße, a from emp where b = 'ß' order by straße",
         "select straße,\n       a\n  from emp\n where b = 'ß'\norder by straße\n"},
    };
    const TQBPreferences p;
    for (const Case& c : cases) {
        const QString written = GenerateSQL(*ParseSelect(QString::fromUtf8(c.sql)), p, 0, true).Text;
        EXPECT_EQ(written, crlf(c.written)) << c.sql;
        // A second pass over the written text must change nothing, even where the first one did.
        EXPECT_EQ(GenerateSQL(*ParseSelect(written), p, 0, true).Text, written) << c.sql;
    }
}

TEST(QBParse, RefusalsOfStatementsTheModelCannotHold)
{
    // Keywords in comments and literals do not count, but those in subqueries do: the GROUP BY
    // inside exists is refused. Where several reasons apply, the cases fix which one is reported.
    // An update containing a union is refused as not being a SELECT, and CONNECT BY is named ahead
    // of GROUP BY.
    struct Case {
        const char* sql;
        const char* id; // nullptr: accepted
    } cases[] = {
        {"/* c */ select a from t", nullptr},
        {"select a from t where x = 'group'", nullptr},
        {"-- union\nselect a from t", nullptr},
        {"(select a from t)", "M-QBONLYSELECT"},
        {"select a from t union select b from u", "M-QBNOTUNION"},
        {"select a from t minus select b from u", "M-QBNOTUNION"},
        {"select a from t intersect select b from u", "M-QBNOTUNION"},
        {"select * from emp e where exists (select 1 from dept group by deptno)", "M-QBNOTGROUP"},
        {"select a from t connect by prior a = b", "M-QBNOTHIERARCH"},
        {"update t set a = 1 where b in (select c from u union select d from v)", "M-QBONLYSELECT"},
        {"select a from t group by a connect by x", "M-QBNOTHIERARCH"},
    };
    for (const Case& c : cases) {
        QString id;
        QString text;
        const bool ok = CheckBuildQuery(QString::fromUtf8(c.sql), &id, &text);
        EXPECT_EQ(ok, c.id == nullptr) << c.sql;
        // An accepted statement leaves the id empty.
        EXPECT_EQ(id, QString::fromUtf8(c.id ? c.id : "")) << c.sql;
    }
    // CheckBuildQuery hands its reason back through the pointers, whereas CanBuildQuery shows it
    // in a message box, so a recorder is needed from here on.
    qbtest::MessageRecorder messages;
    EXPECT_FALSE(CanBuildQuery(QStringLiteral("select a from t union select b from u")));
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].kind, plat::MessageKind::Warning);
    EXPECT_EQ(messages.requests[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(messages.requests[0].text,
              QStringLiteral("Query Builder does currently not support union, minus and intersect statements"));
    EXPECT_TRUE(CanBuildQuery(QStringLiteral("select a from t")));
    // Still the one request from before: an accepted statement shows no box.
    EXPECT_EQ(messages.requests.size(), 1u);
}
