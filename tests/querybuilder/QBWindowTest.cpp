// The builder window offscreen: stored display settings, the page layout,
// the change mark, the close question, the host's call and the preferences
// dialog.

#include "QBExecute.h"
#include "QBPreferencesDialog.h"
#include "QBTestSupport.h"
#include "QueryBuilder.h"
#include "QueryBuilderForm.h"
#include "QBEditors.h"
#include "QBDiagram.h"

#include "DravikCommonEditor.h"
#include "EasyRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>

namespace {

// A settings key of the test's own, so that tests never see each other's
// stored values.
QString testKey()
{
    // Gives a last part such as QBWindowTest_PreferencesCancelChangesNothing. A slash in the test
    // name, as parameterized tests have, becomes an underscore. It must be called from a running
    // test, as there is no test info otherwise.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("Quorvex\\QBWindowTest\\") + QString::fromLatin1(info->test_suite_name()) + u'_'
           + QString::fromLatin1(info->name()).replace(u'/', u'_');
}

// Returns the registry it was given, so that a read or write can follow in the same expression.
// The caller keeps the object alive.
TRegistry& section(TRegistry& registry, const QString& key, const char* name)
{
    registry.SetRootSection(QStringLiteral("Software\\") + key);
    registry.SetCompanyName(QString());
    registry.SetProductName(QString());
    registry.SetSection(QString::fromLatin1(name));
    return registry;
}

// The default of -999 is a value that no test stores, so getting it back shows that nothing was
// written under that name.
int readInt(const QString& key, const char* sectionName, const char* name, int def = -999)
{
    TRegistry registry;
    return section(registry, key, sectionName).ReadValue(QString::fromLatin1(name), Variant(int32_t(def))).toInt();
}

void writeInt(const QString& key, const char* sectionName, const char* name, int value)
{
    TRegistry registry;
    section(registry, key, sectionName).WriteValue(QString::fromLatin1(name), Variant(int32_t(value)));
}

void writeBool(const QString& key, const char* sectionName, const char* name, bool value)
{
    TRegistry registry;
    section(registry, key, sectionName).WriteValue(QString::fromLatin1(name), Variant(value));
}

// count() includes the hidden pages, which the window keeps in the control, so each tab is asked
// whether it is visible. The titles come in tab order.
QStringList visibleTabs(QTabWidget* tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i))
            out << tabs->tabText(i);
    return out;
}

// Handling one event can post others, as a resize does when it leads to a new layout, so the queue
// is run more than once.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The preferences are shared by the windows of the process and outlive each of them, so a guard
// stands around each test.
class QBWindowTest : public ::testing::Test {
protected:
    qbtest::PreferencesGuard prefs_;
};

} // namespace

TEST_F(QBWindowTest, DisplaySettingsComeBackInTheNextWindow)
{
    const QString key = testKey();
    TQueryBuilder builder;
    builder.SetRegistryKey(key);
    {
        // The inner block ends the first window's life: its destructor stores the sizes, which is
        // why the values are read after the closing brace.
        TQueryBuilderForm form(&builder);
        form.show();
        form.resize(900, 620);
        // The splitters need their real size before setSizes, or the given pixels would be scaled
        // to another width.
        settle();
        form.LeftSplitter->setSizes({150, 746});
        // SplitterH holds the height of the lower pane, 200, and not the 330 above it. Of the
        // three panes of Splitter2 the first two are stored, 210 and 260, and the third takes what
        // is left.
        form.Splitter1->setSizes({330, 200});
        form.Splitter2->setSizes({210, 260, 300});
        form.FieldGrid->setColumnWidth(0, 140);
        settle();
        QBPreferences().DefaultPath = QStringLiteral("/srv/queries/");
    }
    EXPECT_EQ(readInt(key, "Display", "SplitterV"), 150);
    EXPECT_EQ(readInt(key, "Display", "SplitterH"), 200);
    EXPECT_EQ(readInt(key, "Display", "Splitter1"), 210);
    EXPECT_EQ(readInt(key, "Display", "Splitter2"), 260);
    EXPECT_EQ(readInt(key, "Display", "FieldColumn"), 140);

    // The value is cleared in memory so that the path found next can come from nowhere but the
    // store. Setting the key again is enough to load it, as no window exists at this point.
    QBPreferences().DefaultPath.clear();
    builder.SetRegistryKey(key);
    EXPECT_EQ(QBPreferences().DefaultPath, QStringLiteral("/srv/queries/"));
    TQueryBuilderForm again(&builder);
    again.show();
    settle();
    EXPECT_EQ(again.size(), QSize(900, 620));
    EXPECT_EQ(again.LeftPanel->width(), 150);
    EXPECT_EQ(again.BottomPanel->height(), 200);
    EXPECT_EQ(again.AllFieldsPanel->width(), 210);
    EXPECT_EQ(again.AllWherePanel->width(), 260);
    EXPECT_EQ(again.FieldGrid->columnWidth(0), 140);
}

// Panes the user never sized give their names the room the design did, in
// letters of the window's font.
TEST_F(QBWindowTest, UnsizedPanesAreAsManyLettersWideAsTheDesignInAnyFont)
{
    for (int points : {8, 16}) {
        SCOPED_TRACE(points);
        const QFont font(QStringLiteral("DejaVu Sans"), points);
        TQueryBuilder builder;
        // Each font size has its own key. Otherwise the widths stored by the window of the first
        // round would count as sized panes in the second.
        builder.SetRegistryKey(testKey() + QString::number(points));
        TQueryBuilderForm form(&builder);
        // Set before the window is shown, as the unsized panes are measured in letters of this
        // font.
        form.setFont(font);
        form.resize(1400, 900);
        form.show();
        settle();
        const double letter = qbtest::averageLetter(font);
        const struct {
            const char* pane;
            int width;
            double designLetters; // design pixels over the design font's 6-pixel letter
        } panes[] = {
            {"browser", form.LeftPanel->width(), 124 / 6.0},
            {"fields", form.AllFieldsPanel->width(), 180 / 6.0},
            {"where", form.AllWherePanel->width(), 180 / 6.0},
            {"field column", form.FieldGrid->columnWidth(0), 100 / 6.0},
        };
        // The browser pane is to be 124 / 6, about 20.7 letters wide: with a letter of 12 pixels
        // that is 248 pixels, and half a letter, 6 pixels, may be missing or too much.
        for (const auto& p : panes)
            EXPECT_NEAR(p.width / letter, p.designLetters, 0.5) << p.pane;
    }
}

TEST_F(QBWindowTest, StoredPanelSizesOfZeroOrLessBecomeOnePixel)
{
    struct Case {
        int stored;
        int kept;
    } cases[] = {{0, 1}, {-7, 1}, {1, 1}, {230, 230}};
    // The key contains the stored number, so no case sees what another has left behind.
    for (const Case& c : cases) {
        const QString key = testKey() + QString::number(c.stored);
        for (const char* name : {"SplitterV", "SplitterH", "Splitter1", "Splitter2"})
            writeInt(key, "Display", name, c.stored);
        TQueryBuilder builder;
        // Opening and closing a window on this key, in the next line, is the whole action: it
        // reads the four sizes and writes them back, 0 and -7 as 1, while 1 and 230 stay as they
        // are.
        builder.SetRegistryKey(key);
        { TQueryBuilderForm form(&builder); }
        for (const char* name : {"SplitterV", "SplitterH", "Splitter1", "Splitter2"})
            EXPECT_EQ(readInt(key, "Display", name), c.kept) << name << " stored " << c.stored;
    }
}

TEST_F(QBWindowTest, PageLayoutFollowsThePartsOnPagePreference)
{
    const QString key = testKey();
    {
        // A first run: nothing stored, the parts share one page.
        TQueryBuilder builder;
        builder.SetRegistryKey(key);
        TQueryBuilderForm form(&builder);
        EXPECT_EQ(visibleTabs(form.PageControl), (QStringList{"Parts", "SQL"}));
        EXPECT_EQ(form.PageControl->currentWidget(), form.AllSheet);
        EXPECT_TRUE(form.AllSheet->isAncestorOf(form.FieldGrid));
    }
    // Written after the first window is gone, so that its closing cannot overwrite the value, and
    // before SetRegistryKey, which loads the preferences.
    writeBool(key, "Preferences", "PartsOnPage", false);
    TQueryBuilder builder;
    builder.SetRegistryKey(key);
    TQueryBuilderForm form(&builder);
    // With separate pages the same editors move to sheets of their own, which the ancestor checks
    // below confirm, and the field page comes to the front.
    EXPECT_EQ(visibleTabs(form.PageControl), (QStringList{"Fields", "Where", "Order By", "SQL"}));
    EXPECT_EQ(form.PageControl->currentWidget(), form.FieldSheet);
    EXPECT_TRUE(form.FieldSheet->isAncestorOf(form.FieldGrid));
    EXPECT_TRUE(form.WhereSheet->isAncestorOf(form.WhereEdit));
    EXPECT_TRUE(form.OrderBySheet->isAncestorOf(form.OrderByGrid));
}

TEST_F(QBWindowTest, ChangeMarkAndOKFollowTheSelectList)
{
    TQueryBuilder builder;
    TQueryBuilderForm form(&builder);
    builder.Parts.SetFrom(QStringLiteral("emp e, dept d"), true);
    builder.SyncTables(0, 0);
    // Building the FROM list is setup here, so its change flag is cleared by hand before the mark
    // is tested.
    builder.Parts.Modified = false;
    // The timer's handler is called directly, so the test does not depend on when the timer fires.
    // It refreshes both the button and the mark.
    form.ChangedTimerTimer();
    EXPECT_FALSE(form.OKBtn->isEnabled()) << "two tables, no fields";
    EXPECT_EQ(form.ChangedLabel->text(), QString());

    // Adding a field sets the Modified flag as well, so one call both allows OK and brings up the
    // mark.
    builder.Parts.AddFields(QStringLiteral("e.ename"), QString(), false, -1);
    form.ChangedTimerTimer();
    EXPECT_TRUE(form.OKBtn->isEnabled());
    EXPECT_EQ(form.ChangedLabel->text(), QStringLiteral("* "));
}

TEST_F(QBWindowTest, ClosingAsksOnlyWhenChangesWouldBeLost)
{
    enum How { OK, Cancel, CloseBox };
    // The question comes when the query has fields, was modified and the window is left by another
    // way than OK. If one of the three is missing, the window closes at once.
    struct Case {
        const char* name;
        bool fields;
        bool modified;
        How how;
        plat::ModalResult answer;
        bool asked;
        bool closed;
    } cases[] = {
        {"OK after changes", true, true, OK, plat::mrNo, false, true},
        {"Cancel after changes, No", true, true, Cancel, plat::mrNo, true, false},
        {"Cancel after changes, Yes", true, true, Cancel, plat::mrYes, true, true},
        {"close box after changes, No", true, true, CloseBox, plat::mrNo, true, false},
        {"Cancel without fields", false, true, Cancel, plat::mrNo, false, true},
        {"Cancel without changes", true, false, Cancel, plat::mrNo, false, true},
    };
    // Where no question is expected the prepared answer is No, so a question asked by mistake
    // would also leave the window open and fail the check on closing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQueryBuilder builder;
        TQueryBuilderForm form(&builder);
        if (c.fields)
            builder.Parts.AddFields(QStringLiteral("ename"), QString(), false, -1);
        // Set after AddFields, which marks the query as changed itself. In the other order "Cancel
        // without changes" would start with changes.
        builder.Parts.Modified = c.modified;
        form.show();
        // Brings the OK button up to date, since click() does nothing on a disabled button.
        form.ChangedTimerTimer();
        qbtest::MessageRecorder messages(c.answer);
        if (c.how == OK)
            form.OKBtn->click();
        else if (c.how == Cancel)
            form.CancelBtn->click();
        else
            form.close();
        // Has to be an ASSERT: the next check reads requests[0], which does not exist if the
        // question never came.
        ASSERT_EQ(messages.requests.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(messages.requests[0].text, QStringLiteral("Changes will be lost, close anyway?"));
        }
        EXPECT_EQ(form.isVisible(), !c.closed);
        // The result is compared once the window has closed. Leaving through Cancel counts as
        // Rejected even after the question was answered with Yes.
        if (c.closed) {
            EXPECT_EQ(form.result(), c.how == OK ? QDialog::Accepted : QDialog::Rejected);
        }
    }
}

TEST_F(QBWindowTest, OKHandsTheComposedStatementToTheHost)
{
    TQueryBuilder builder;
    builder.SetSQL(QStringLiteral("select ename from emp"));
    TQBWindowLook look;
    look.Caption = QStringLiteral("Query Builder");
    QString caption;
    // While this object lives, the function is run in place of the modal loop that would wait for
    // a user. What it returns is taken as the result of the dialog.
    ScopedQueryBuilderFormRunner runner([&](TQueryBuilderForm& form) {
        caption = form.windowTitle();
        builder.Parts.AddFields(QStringLiteral("sal"), QString(), false, -1);
        // The OK button follows the select list through this handler, so it is called before the
        // click.
        form.ChangedTimerTimer();
        form.OKBtn->click();
        return form.result();
    });
    qbtest::MessageRecorder messages;
    EXPECT_TRUE(ExecuteQueryBuilder(builder, nullptr, look));
    EXPECT_TRUE(messages.requests.empty());
    EXPECT_EQ(caption, QStringLiteral("Query Builder"));
    EXPECT_TRUE(builder.GetSQL().contains(QStringLiteral("sal")));
    EXPECT_EQ(builder.View, nullptr) << "the builder outlives its window";
}

TEST_F(QBWindowTest, ExecuteAddsTheNamedTablesAndTheHostsFadedGlyphs)
{
    TQueryBuilder builder;
    TQBWindowLook look;
    look.DisabledGlyphs = true;
    // These are filled inside the runner, because the window no longer exists once
    // ExecuteQueryBuilder has returned.
    QStringList from;
    int boxes = 0;
    QList<QVariant> glyphs;
    ScopedQueryBuilderFormRunner runner([&](TQueryBuilderForm& form) {
        from = qbtest::itemsOf(builder.Parts.From);
        boxes = int(form.Diagram->Frames().size());
        for (QToolButton* b : {form.NewBtn, form.LoadBtn, form.SaveBtn, form.ParseBtn, form.PreferenceBtn})
            glyphs << b->property("numGlyphs");
        // Ends the dialog as Cancel would, without pressing the button. ExecuteQueryBuilder then
        // returns false and takes back the two tables.
        return int(QDialog::Rejected);
    });
    qbtest::MessageRecorder messages;
    EXPECT_FALSE(ExecuteQueryBuilder(builder, nullptr, look, {QStringLiteral("emp"), QStringLiteral("dept")}));
    EXPECT_EQ(from, (QStringList{"|emp|", "|dept|"}));
    EXPECT_EQ(boxes, 2);
    // Five buttons were collected, and each has to report 2 images.
    EXPECT_EQ(glyphs, QList<QVariant>(5, QVariant(2))) << "every speed button has its faded image";
    EXPECT_TRUE(messages.requests.empty());
    // Cancel drops the tables the list added, with the window's other edits.
    EXPECT_EQ(builder.Parts.From.Count(), 0);
}

TEST_F(QBWindowTest, CancelLeavesTheQueryAsItWas)
{
    TQueryBuilder builder;
    builder.SetSQL(QStringLiteral("select e.ename from emp e where e.sal > 100 order by e.ename"));
    // The comparison uses the builder's own text from before the edits and not the literal above,
    // as the builder lays out the statement in its own way.
    const QString before = builder.GetSQL();
    ScopedQueryBuilderFormRunner runner([&](TQueryBuilderForm& form) {
        // The edits touch the select list, the WHERE text and the FROM list, so that restoring
        // just one of them would not be enough. The select list still has fields, which is why
        // Cancel asks.
        builder.Parts.AddFields(QStringLiteral("e.sal"), QString(), false, -1);
        builder.Parts.SetWhere(QStringLiteral("e.deptno = 10"), false, false);
        builder.Parts.From.Clear();
        form.ChangedTimerTimer();
        form.CancelBtn->click();
        return form.result();
    });
    // Yes lets the window close in spite of the changes. With No it would stay open.
    qbtest::MessageRecorder messages(plat::mrYes);
    EXPECT_FALSE(ExecuteQueryBuilder(builder, nullptr, TQBWindowLook()));
    EXPECT_EQ(messages.requests.size(), 1u) << "the changes were offered for keeping";
    EXPECT_EQ(builder.GetSQL(), before);
    EXPECT_FALSE(builder.Parts.Modified);
}

// ---- the preferences dialog

namespace {

// edit works on the controls of the open dialog, and result is the code with which the dialog then
// ends: Accepted for OK, Rejected for Cancel.
struct PrefEdit {
    std::function<void(TQBPrefForm&)> edit;
    int result;
};

// The runner has to exist before the click handler is called, as the handler opens the dialog and
// returns after it has ended.
void runPreferences(TQueryBuilderForm& form, const PrefEdit& run)
{
    ScopedQBPrefFormRunner runner([&](TQBPrefForm& dialog) {
        run.edit(dialog);
        return run.result;
    });
    form.PreferenceBtnClick();
}

} // namespace

TEST_F(QBWindowTest, PreferencesCancelChangesNothing)
{
    const QString key = testKey();
    TQueryBuilder builder;
    builder.SetRegistryKey(key);
    TQueryBuilderForm form(&builder);
    // A copy and not a reference, since a reference would show any change on both sides of the
    // comparison.
    const TQBPreferences before = QBPreferences();
    runPreferences(form, {[](TQBPrefForm& d) {
                              d.PartsOnPageCheck->setChecked(false);
                              TQBPrefForm::SetItemIndex(d.KeywordCaseGroup, 1);
                              d.MarginEdit->setValue(90);
                          },
                          QDialog::Rejected});
    EXPECT_EQ(QBPreferences().KeywordCase, before.KeywordCase);
    EXPECT_EQ(QBPreferences().Margin, before.Margin);
    EXPECT_TRUE(QBPreferences().PartsOnPage);
    // Read while the window is still alive, because its destructor stores settings of its own.
    EXPECT_EQ(readInt(key, "Preferences", "Margin"), -999) << "nothing written";
    EXPECT_EQ(visibleTabs(form.PageControl), (QStringList{"Parts", "SQL"}));
}

TEST_F(QBWindowTest, PreferencesOKStoresAllAndSwitchesTheLayoutAtOnce)
{
    const QString key = testKey();
    TQueryBuilder builder;
    builder.SetRegistryKey(key);
    // Comes after SetRegistryKey, which loads the stored preferences and would otherwise replace
    // the host's value.
    builder.SetKeywordCase(1); // the host's choice for this run
    builder.SetSQL(QStringLiteral("select ename from emp"));
    TQueryBuilderForm form(&builder);
    int shownKeywordCase = -1;
    runPreferences(form, {[&](TQBPrefForm& d) {
                              shownKeywordCase = TQBPrefForm::ItemIndex(d.KeywordCaseGroup);
                              // The dialog is not on the screen, so isVisible would be false for
                              // each control. isVisibleTo tells whether the control would appear
                              // together with the dialog.
                              EXPECT_FALSE(d.ExternalBeautifierCheck->isVisibleTo(&d));
                              EXPECT_FALSE(d.HelpBtn->isHidden()) << "help is always offered";
                              d.PartsOnPageCheck->setChecked(false);
                              TQBPrefForm::SetItemIndex(d.CommaGroup, 0);
                              // The control cuts 400 down to its maximum, so 250 is both the value
                              // in use and the one stored.
                              d.MarginEdit->setValue(400);
                          },
                          QDialog::Accepted});
    EXPECT_EQ(shownKeywordCase, 1);
    EXPECT_EQ(visibleTabs(form.PageControl), (QStringList{"Fields", "Where", "Order By", "SQL"}));
    EXPECT_EQ(form.PageControl->currentWidget(), form.FieldSheet);
    EXPECT_EQ(QBPreferences().Margin, 250) << "the margin is limited by its control";

    // OK writes the untouched settings too, including the keyword case of 1 that came from the
    // host. The switches read back as 0 or 1.
    struct Stored {
        const char* name;
        int value;
    } stored[] = {{"PartsOnPage", 0}, {"AlwaysTableProps", 0}, {"ExternalBeautifier", 0}, {"KeywordCase", 1},
                  {"ItemCase", 0},    {"KeywordAlign", 1},     {"CommaPosition", 0},      {"AndPosition", 0},
                  {"KeywordPerLine", 0}, {"ItemPerLine", 1},   {"TablePrefix", 0},        {"Margin", 250}};
    for (const Stored& s : stored)
        EXPECT_EQ(readInt(key, "Preferences", s.name), s.value) << s.name;
    // The statement is composed again as soon as the dialog is accepted, with the keywords in
    // upper case.
    EXPECT_TRUE(form.SQLEdit->text().startsWith(QStringLiteral("SELECT"))) << form.SQLEdit->text().toStdString();
}

TEST_F(QBWindowTest, SyntaxStyleFollowsTheHostsEditorFontAndSwitches)
{
    TSyntAnalyzer analyzer;
    TQBSyntaxSwitches switches;
    // Two switches are off, and in the table below just "number" and "comment" are disabled. They
    // keep their colour and font.
    switches.Comments = false;
    switches.Numbers = false;
    ApplyQBSyntaxStyle(&analyzer, QFont(QStringLiteral("DejaVu Sans Mono"), 12), switches);
    struct Case {
        const char* format;
        TColor color;
        bool bold;
        bool italic;
        bool enabled;
    } cases[] = {
        {"default", 0x800000, false, false, true},  {"identifier", 0x800000, false, false, true},
        {"string", 0xFF0000, false, false, true},   {"number", 0xFF0000, false, false, false},
        {"comment", 0x0000FF, false, true, false},  {"symbol", 0x800000, false, false, true},
        {"reserved word", 0x800000, true, false, true},
    };
    for (const Case& c : cases) {
        const TSyntFormat* f = analyzer.FindFormat(QString::fromLatin1(c.format));
        ASSERT_NE(f, nullptr) << c.format;
        EXPECT_EQ(f->FontColor, c.color) << c.format;
        EXPECT_EQ(f->Bold, c.bold) << c.format;
        EXPECT_EQ(f->Italic, c.italic) << c.format;
        EXPECT_EQ(f->Enabled, c.enabled) << c.format;
        EXPECT_EQ(f->FontName, QStringLiteral("DejaVu Sans Mono")) << c.format;
        EXPECT_EQ(f->FontSize, 12) << c.format;
    }
    // Checked apart from the table because its background colour matters as well.
    const TSyntFormat* marked = analyzer.FindFormat(QStringLiteral("marked block"));
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->FontColor, clWhite);
    EXPECT_EQ(marked->BgColor, TColor(0x800000));
}
