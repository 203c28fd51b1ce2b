// The main window's "Query Builder" command: which text the builder gets,
// how it is configured, and how its statement comes back into the SQL
// editor. The builder window itself is replaced by a runner that edits the
// builder and answers OK or Cancel, as a user would. Offscreen; boxes are
// answered through the message-box presenter.

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "DravikForm.h"
#include "EasyRegistry.h"
#include "MessageBoxPresenter.h"
#include "QBDictionary.h"
#include "QBExecute.h"
#include "QBParts.h"
#include "QueryBuilder.h"
#include "StringList.h"
#include "TestSupport.h"
#include "VantrelMainUnit.h"

#include <QApplication>
#include <QFontInfo>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::string S(const QString& text) { return text.toStdString(); }

// What the builder looked like when the window would have opened.
struct TSeen {
    int Runs = 0;
    QString SQL;
    int StartColumn = -1;
    QStringList Variables;
    std::vector<TBrowserFilter> Filters;
    QString SelectedFilter;
    int KeywordCase = -1;
    QString HelpFile, HelpKeyword, PreferencesHelpKeyword;
    TOracleSession* Session = nullptr;
    TQBWindowLook Look;
    QString EditorSelection;
};

// Puts text into the editor: "|" marks the caret, "[" and "]" a selection.
void Place(TSyntaxMemo* editor, const QString& marked)
{
    QString text = marked;
    const qsizetype caret = text.indexOf(u'|');
    const qsizetype from = text.indexOf(u'[');
    text.remove(u'|');
    text.remove(u'[');
    text.remove(u']');
    editor->setText(text);
    int start = 0, end = 0;
    if (caret >= 0) {
        start = end = int(caret);
    } else if (from >= 0) {
        start = int(from);
        end = int(marked.indexOf(u']')) - 1;
    }
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(editor->BytePos(start)),
                          static_cast<long>(editor->BytePos(end)));
}

QString Unmarked(const QString& marked)
{
    QString text = marked;
    text.remove(u'|');
    text.remove(u'[');
    text.remove(u']');
    return text;
}

class QueryBuilderLaunch : public ::testing::Test {
protected:
    qztest::TempDir dir;
    qztest::ScopedEnv registry{"QUORVEX_REGISTRY_DIR", dir.path().toUtf8()};
    std::unique_ptr<TReportForm> form;
    TSeen seen;
    // What the user does in the window; Cancel unless a test says otherwise.
    std::function<bool(TQueryBuilder&)> user = [](TQueryBuilder&) { return false; };
    QStringList boxes;
    std::unique_ptr<plat::ScopedMessageBoxPresenter> presenter;
    int savedKeywordsCase = 0;

    void SetUp() override
    {
        SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON")});
        savedKeywordsCase = Preferences().KeywordsCase;
        presenter = std::make_unique<plat::ScopedMessageBoxPresenter>([this](const plat::MessageBoxRequest& r) {
            boxes << r.text;
            return r.defaultButton;
        });
        form = std::make_unique<TReportForm>();
        form->show();
        form->PageControl->setCurrentWidget(form->SQLEditSheet);
        QCoreApplication::processEvents();
        ASSERT_EQ(form->ActiveEditor(), form->SQLEdit);
        // The keyword file the program ships is not beside the test: its
        // sections go into the editor's analyser as the program's start
        // would put them, so that statements inside blocks are found by
        // their keywords.
        TStringList keywords;
        keywords.LoadFromFile(qztest::sourceDir() + QStringLiteral("/resources/default.kwf"));
        TSyntAnalyzer* sql = form->SyntaxAnalyzer(QStringLiteral("SQL"));
        sql->Tags(1).Clear();
        for (const char* section : {"[SQL Keywords]", "[PL/SQL Keywords]", "[Functions]"})
            sql->Tags(1).Add(QString::fromLatin1(section));
        ExpandKeywordSections(sql, keywords);
        form->QueryBuilderRunner = [this](TQueryBuilder& b, QWidget* owner, const TQBWindowLook& look) {
            ++seen.Runs;
            EXPECT_EQ(owner, form.get());
            seen.SQL = b.SQL;
            seen.StartColumn = b.StartColumn;
            seen.Variables = b.Variables;
            seen.Filters = b.Filters;
            seen.SelectedFilter = b.SelectedFilter() ? b.SelectedFilter()->Name : QString();
            seen.KeywordCase = QBPreferences().KeywordCase;
            seen.HelpFile = b.HelpFile;
            seen.HelpKeyword = b.HelpKeyword;
            seen.PreferencesHelpKeyword = b.PreferencesHelpKeyword;
            seen.Session = QBDM().Session;
            seen.Look = look;
            seen.EditorSelection = form->SQLEdit->selectedText();
            return user(b);
        };
    }
    void TearDown() override
    {
        form.reset();
        presenter.reset();
        Preferences().KeywordsCase = savedKeywordsCase;
        ResetProgramArguments();
    }

    void WriteIdeFilter(int n, const QString& name, const QString& where, const Variant& isDefault)
    {
        TRegistry r;
        r.SetCompanyName(QStringLiteral("Quorvex"));
        r.SetProductName(QStringLiteral("Dravik"));
        r.SetSection(QStringLiteral("Filters\\%1").arg(n));
        r.WriteValue(QStringLiteral("Name"), Variant(name));
        r.WriteValue(QStringLiteral("WhereClause"), Variant(where));
        r.WriteValue(QStringLiteral("OrderByClause"), Variant(QStringLiteral("object_name")));
        r.WriteValue(QStringLiteral("IsDefault"), isDefault);
    }
};

} // namespace

TEST_F(QueryBuilderLaunch, TheBuilderGetsTheSelectFromItsKeywordToItsSemicolon)
{
    const struct {
        const char* editor;
        const char* handed;
        int column;
    } cases[] = {
        // A SELECT after other statements is taken alone, without its ";".
        {"delete from emp where deptno = 40;\nselect |ename from emp where deptno = 10;\nupdate emp set sal = 0;\n",
         "select ename from emp where deptno = 10", 0},
        // An empty editor starts a new query.
        {"|", "", 0},
        // A selection that begins with a comment is handed over from its SELECT.
        {"[-- the clerks; of course\nselect ename from emp where job = 'CLERK';\n]",
         "select ename from emp where job = 'CLERK'", 0},
        {"x := 1; [/* select; */ select dname\nfrom dept] where 1 = 1",
         "select dname\nfrom dept", 22},
        // A ";" inside a literal does not end the statement.
        {"select ename from emp where job = 'A;B'|;", "select ename from emp where job = 'A;B'", 0},
        // The caret in another kind of statement gives a new query.
        {"update emp set sal = 1|;", "", 22},
        // Indented inside a block: the column is that of SELECT.
        {"begin\n        select |ename from emp;\nend;", "select ename from emp", 8},
        // CR LF line breaks count in the cut like any other character.
        {"select ename,\r\n  sal\r\n  from emp|;\r\n", "select ename,\r\n  sal\r\n  from emp", 0},
    };
    for (const auto& c : cases) {
        const QString marked = QString::fromUtf8(c.editor);
        SCOPED_TRACE(marked.toStdString());
        seen = {};
        Place(form->SQLEdit, marked);
        form->QueryBuilderBtnClick();
        ASSERT_EQ(seen.Runs, 1);
        EXPECT_EQ(S(seen.SQL), c.handed);
        EXPECT_EQ(S(seen.EditorSelection), c.handed);
        EXPECT_EQ(seen.StartColumn, c.column);
        // Cancelled: the text stays as it was, only the selection moved.
        EXPECT_EQ(S(form->SQLEdit->text()), S(Unmarked(marked)));
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(QueryBuilderLaunch, OKPutsTheComposedSelectIntoTheEditorIndentedToTheColumn)
{
    Preferences().KeywordsCase = 1; // upper-case keywords
    user = [](TQueryBuilder& b) {
        b.SetSQL(QStringLiteral("select ename, sal from emp where sal > 1000"));
        return true;
    };
    const struct {
        const char* editor;
        const char* after;
    } cases[] = {
        // Text was selected: the new SELECT takes its place, the old ";" stays.
        {"delete from emp;\nselect |dname from dept;\n",
         "delete from emp;\nSELECT ename,\n       sal\n  FROM emp\n WHERE sal > 1000;\n"},
        // Nothing was selected: the statement goes in at the caret with ";".
        {"|", "SELECT ename,\n       sal\n  FROM emp\n WHERE sal > 1000;"},
        {"begin\n  null;\n  |\nend;",
         "begin\n  null;\n  SELECT ename,\n         sal\n    FROM emp\n   WHERE sal > 1000;\nend;"},
        // Caret at column 8: every later line starts with 8 more blanks.
        {"begin\n        select |* from dept;\nend;",
         "begin\n        SELECT ename,\n               sal\n          FROM emp\n         WHERE sal > 1000;\nend;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editor);
        Place(form->SQLEdit, QString::fromUtf8(c.editor));
        form->Modified = false;
        form->QueryBuilderBtnClick();
        EXPECT_EQ(S(form->SQLEdit->text()), c.after);
        EXPECT_TRUE(form->Modified);
    }
}

TEST_F(QueryBuilderLaunch, RefusedStatementsNeverReachTheBuilderAndLeaveTheText)
{
    user = [](TQueryBuilder& b) {
        b.SetSQL(QStringLiteral("select 1 from dual"));
        return true;
    };
    const struct {
        const char* editor;
        const char* box;
    } cases[] = {
        {"select |a from t union select b from u;", "union"},
        {"select |deptno, count(*) from emp group by deptno;", "group by"},
        {"select |ename from emp connect by prior empno = mgr;", "hierarchical"},
        {"[update emp set sal = 0]", "only support select"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editor);
        boxes.clear();
        seen = {};
        Place(form->SQLEdit, QString::fromUtf8(c.editor));
        form->QueryBuilderBtnClick();
        EXPECT_EQ(seen.Runs, 0);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.box))) << boxes[0].toStdString();
        EXPECT_EQ(form->SQLEdit->text(), Unmarked(QString::fromUtf8(c.editor)));
    }
}

TEST_F(QueryBuilderLaunch, BuilderIsConfiguredForTheProgramAndTheDeclaredVariables)
{
    Place(form->SQLEdit, QStringLiteral("declare\n  v_name varchar2(20);\n  v_sal number;\nbegin\n"
                                        "  select |ename, sal into v_name, v_sal from emp where empno = 7839;\nend;"));
    form->QueryBuilderBtnClick();
    ASSERT_EQ(seen.Runs, 1);
    EXPECT_EQ(S(seen.SQL), "select ename, sal into v_name, v_sal from emp where empno = 7839");
    EXPECT_EQ(seen.Variables, (QStringList{QStringLiteral("v_name"), QStringLiteral("v_sal")}));
    EXPECT_EQ(seen.HelpFile, HelpFileName);
    EXPECT_EQ(seen.HelpKeyword, QStringLiteral("Query Builder"));
    EXPECT_EQ(seen.PreferencesHelpKeyword, QStringLiteral("Query Builder Preferences"));
    EXPECT_EQ(seen.Session, form->Session);
    EXPECT_EQ(seen.Look.Caption, QStringLiteral("QueryBuilder"));
    EXPECT_TRUE(seen.Look.DisabledGlyphs);
    ASSERT_TRUE(seen.Look.HasMainFont);
    EXPECT_EQ(seen.Look.MainFont, DravikForm().MainFont);
    ASSERT_TRUE(seen.Look.HasEditorFont);
    // The font the report's SQL editor draws its text in, a fixed-pitch one.
    const TSyntFormat* shown = form->SyntaxAnalyzer(QStringLiteral("SQL"))->FindFormat(QStringLiteral("default"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(seen.Look.EditorFont.family(), shown->FontName);
    EXPECT_EQ(seen.Look.EditorFont.pointSize(), shown->FontSize);
    EXPECT_TRUE(QFontInfo(seen.Look.EditorFont).fixedPitch()) << seen.Look.EditorFont.family().toStdString();
    // The builder lets go of the session when it is done.
    EXPECT_EQ(QBDM().Session, nullptr);
}

TEST_F(QueryBuilderLaunch, TheBuilderColoursWhatTheReportsEditorColours)
{
    TIdePreferences& prefs = Preferences();
    const TIdePreferences kept = prefs;
    prefs.StringsEnabled = false;
    prefs.CommentEnabled = false;
    Place(form->SQLEdit, QStringLiteral("|"));
    form->QueryBuilderBtnClick();
    EXPECT_FALSE(seen.Look.Highlight.Strings);
    EXPECT_TRUE(seen.Look.Highlight.Numbers);
    EXPECT_FALSE(seen.Look.Highlight.Comments);
    EXPECT_TRUE(seen.Look.Highlight.Symbols);
    EXPECT_TRUE(seen.Look.Highlight.ReservedWords);
    // Without highlighting nothing is coloured.
    prefs.Highlighting = false;
    form->QueryBuilderBtnClick();
    EXPECT_FALSE(seen.Look.Highlight.Numbers || seen.Look.Highlight.Symbols || seen.Look.Highlight.ReservedWords);
    prefs = kept;
}

TEST_F(QueryBuilderLaunch, KeywordsCasePreferenceMapsOntoTheBuildersCase)
{
    const struct {
        int stored; // the builder's own setting
        int preference;
        int expected;
    } cases[] = {
        {2, 0, 2}, {0, 1, 1}, {2, 2, 0}, {0, 3, 2}, {1, 4, 1}, {1, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preference << " over " << c.stored);
        TRegistry r;
        r.SetRootSection(QStringLiteral("Software\\Quorvex\\QueryBuilder"));
        r.SetSection(QStringLiteral("Preferences"));
        r.WriteValue(QStringLiteral("KeywordCase"), Variant(int32_t(c.stored)));
        Preferences().KeywordsCase = c.preference;
        Place(form->SQLEdit, QStringLiteral("|"));
        form->QueryBuilderBtnClick();
        EXPECT_EQ(seen.KeywordCase, c.expected);
    }
}

TEST_F(QueryBuilderLaunch, WithoutTheSwitchTheFourBuiltInFiltersAreOffered)
{
    WriteIdeFilter(1, QStringLiteral("Scott's"), QStringLiteral("owner = 'SCOTT'"), Variant(true));
    Place(form->SQLEdit, QStringLiteral("|"));
    form->QueryBuilderBtnClick();
    const QString order = QStringLiteral("decode(owner, user, 0, 1),\r\nowner,\r\nobject_name");
    const struct {
        const char* name;
        const char* where;
        bool isDefault;
    } expected[] = {
        {"All objects", "", false},
        {"All non-system objects", "owner not in ('SYS', 'SYSTEM')", false},
        {"My objects", "owner = user", true},
        {"My objects + sys.packages", "owner = user\r\nor (owner = 'SYS' and object_type = 'PACKAGE')", false},
    };
    ASSERT_EQ(seen.Filters.size(), std::size(expected));
    for (size_t i = 0; i < seen.Filters.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(seen.Filters[i].Name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(seen.Filters[i].WhereClause, QString::fromUtf8(expected[i].where));
        EXPECT_EQ(seen.Filters[i].OrderByClause, order);
        EXPECT_EQ(seen.Filters[i].IsDefault, expected[i].isDefault);
    }
    EXPECT_EQ(seen.SelectedFilter, QStringLiteral("My objects"));
}

TEST_F(QueryBuilderLaunch, WithTheSwitchTheIdesFiltersAreOfferedAndTheSettingsComeBack)
{
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON"), QStringLiteral("LOADREGISTRYSETTINGS")});
    WriteIdeFilter(1, QStringLiteral("Tables"), QStringLiteral("object_type = 'TABLE'"), Variant(false));
    WriteIdeFilter(2, QStringLiteral("Scott's"), QStringLiteral("owner = 'SCOTT'"), Variant(true));
    form->Registry->SetSection(QStringLiteral("Report Window"));
    Place(form->SQLEdit, QStringLiteral("|"));
    form->QueryBuilderBtnClick();
    ASSERT_EQ(seen.Filters.size(), 2u);
    EXPECT_EQ(seen.Filters[0].Name, QStringLiteral("Tables"));
    EXPECT_EQ(seen.Filters[0].WhereClause, QStringLiteral("object_type = 'TABLE'"));
    EXPECT_EQ(seen.Filters[0].OrderByClause, QStringLiteral("object_name"));
    EXPECT_FALSE(seen.Filters[0].IsDefault);
    EXPECT_EQ(seen.Filters[1].Name, QStringLiteral("Scott's"));
    EXPECT_EQ(seen.SelectedFilter, QStringLiteral("Scott's"));
    EXPECT_EQ(form->Registry->ProductName(), QStringLiteral("Vantrel"));
    EXPECT_EQ(form->Registry->Section(), QStringLiteral("Report Window"));

    // A filter setting the program cannot read is reported; the settings
    // component is the program's own again and the editor keeps its text.
    WriteIdeFilter(3, QStringLiteral("Broken"), QString(), Variant(QStringLiteral("yes")));
    seen = {};
    Place(form->SQLEdit, QStringLiteral("select 1 from dual|;"));
    form->QueryBuilderBtnClick();
    EXPECT_EQ(seen.Runs, 0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("IsDefault"))) << boxes[0].toStdString();
    EXPECT_EQ(form->Registry->ProductName(), QStringLiteral("Vantrel"));
    EXPECT_EQ(form->Registry->Section(), QStringLiteral("Report Window"));
    EXPECT_EQ(form->SQLEdit->text(), QStringLiteral("select 1 from dual;"));
}

TEST_F(QueryBuilderLaunch, ButtonRunsTheCommand)
{
    Place(form->SQLEdit, QStringLiteral("select |ename from emp;"));
    form->QueryBuilderBtn->setEnabled(true);
    form->QueryBuilderBtn->click();
    EXPECT_EQ(seen.Runs, 1);
    EXPECT_EQ(seen.SQL, QStringLiteral("select ename from emp"));
}
