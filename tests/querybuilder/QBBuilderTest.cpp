// The builder as a host drives it, the object-browser filters, and the
// builder's message boxes and helpers.

#include "FilterUnit.h"
#include "QBExecute.h"
#include "QBMessageBoxes.h"
#include "QBTestSupport.h"
#include "QueryBuilder.h"

#include "CommonRoutines.h"
#include "DravikCommonMessages.h"
#include "EasyRegistry.h"

#include <QCheckBox>
#include <QPushButton>

using qbtest::crlf;

namespace {

// Gives the names of the filters marked default, in list order. Returning a list instead of one
// name lets a test also catch two defaults at once, or none.
QStringList defaults(const std::vector<TBrowserFilter>& filters)
{
    QStringList out;
    for (const TBrowserFilter& f : filters)
        if (f.IsDefault)
            out << f.Name;
    return out;
}

// Replaces the program arguments for one scope. The reset sits in the destructor, so it also
// happens when a failed ASSERT leaves the test early.
struct ArgumentsGuard {
    explicit ArgumentsGuard(const QStringList& args) { SetProgramArguments(args); }
    ~ArgumentsGuard() { ResetProgramArguments(); }
};

} // namespace

TEST(QBFilters, TheBuilderStartsWithFourFiltersAndMyObjectsSelected)
{
    TQueryBuilder b;
    ASSERT_EQ(b.Filters.size(), 4u);
    EXPECT_EQ(defaults(b.Filters), QStringList({"My objects"}));
    EXPECT_EQ(b.SelectedFilter()->WhereClause, QStringLiteral("owner = user"));
    // The first sort key is 0 for the user's own objects and 1 for others, so the user's objects
    // come first. The clause holds CRLF line breaks.
    EXPECT_EQ(b.Filters[0].OrderByClause, QStringLiteral("decode(owner, user, 0, 1),\r\nowner,\r\nobject_name"));

    // The name is found despite its upper case. Selecting moves the default mark instead of adding
    // a second one, so the next check finds a single name.
    EXPECT_TRUE(b.SelectFilter(QStringLiteral("ALL NON-SYSTEM OBJECTS")));
    EXPECT_EQ(defaults(b.Filters), QStringList({"All non-system objects"}));
    // An unknown name returns false and leaves the earlier selection in place.
    EXPECT_FALSE(b.SelectFilter(QStringLiteral("Nothing")));
    EXPECT_EQ(defaults(b.Filters), QStringList({"All non-system objects"}));
    // Only the letters A to Z compare without case.
    b.AddFilter(QStringLiteral("Ärger"), QString(), QString(), false);
    // Here the umlaut itself differs from the stored name, so nothing matches. In the next check
    // only plain letters differ, and the filter is found.
    EXPECT_FALSE(b.SelectFilter(QStringLiteral("äRGER")));
    EXPECT_TRUE(b.SelectFilter(QStringLiteral("ÄRGER")));
}

TEST(QBFilters, FiltersFromKeyValueText)
{
    // A NAME line starts a filter and the lines after it fill that filter. In the second case
    // USER=x comes before the first NAME and creates nothing, keys match in either case, and of
    // ISDEFAULT=yes and ISDEFAULT=2 only the second leaves its filter as default. Without a NAME
    // there is no filter.
    struct Case {
        const char* text;
        QStringList names;
        QStringList defaults;
    } cases[] = {
        {"NAME=Mine\nWHERECLAUSE=owner = user\nISDEFAULT=1", {"Mine"}, {"Mine"}},
        {"USER=x\nname=A\nuser=scott\nISDEFAULT=yes\nNAME=B\nisdefault=2", {"A", "B"}, {"B"}},
        {"ISDEFAULT=1", {}, {}},
    };
    for (const Case& c : cases) {
        // Reading with false replaces the shared filter list, so each case sees its own names and
        // none from the case before.
        ReadBrowserFilters(crlf(c.text), false);
        QStringList names;
        QStringList defaultNames;
        for (const auto& f : BrowserFilters()) {
            names << f.Name;
            if (f.IsDefault)
                defaultNames << f.Name;
        }
        EXPECT_EQ(names, c.names) << c.text;
        EXPECT_EQ(defaultNames, c.defaults) << c.text;
    }
    ReadBrowserFilters(crlf("NAME=A\nUSER=scott\nWHERECLAUSE=x = 1"), false);
    EXPECT_EQ(BrowserFilters()[0].User, QStringLiteral("scott"));
    EXPECT_EQ(BrowserFilters()[0].WhereClause, QStringLiteral("x = 1"));

    // Empty text with true gives the six built-in filters. Index 5 is the last one, so asking for
    // index 6 below tests one past the end, which gives a null pointer and not an error.
    ReadBrowserFilters(QString(), true);
    ASSERT_EQ(BrowserFilters().size(), 6u);
    EXPECT_EQ(BrowserFilters()[5].WhereClause, QStringLiteral("last_ddl_time >= trunc(sysdate)"));
    EXPECT_TRUE(BrowserFilters()[0].IsDefault);
    EXPECT_EQ(GetBrowserFilter(BrowserFilters(), 6), nullptr);
}

TEST(QBFilters, SettingsAreReadOnlyWithTheSwitchAndUpToTheFirstGap)
{
    qztest::TempDir dir;
    // Declared after the directory, so it is destroyed first, while the directory object still
    // exists.
    qztest::ScopedEnv env{"QUORVEX_REGISTRY_DIR", dir.path().toUtf8()};
    {
        TRegistry r;
        r.SetCompanyName(QStringLiteral("Quorvex"));
        r.SetProductName(QStringLiteral("Dravik"));
        // Sections 1 and 3 are written and 2 is left out. Reading counts up from 1 and stops at
        // the missing section, so F3 is stored but not loaded.
        for (int n : {1, 3}) {
            r.SetSection(QStringLiteral("Filters\\%1").arg(n));
            r.WriteValue(QStringLiteral("Name"), Variant(QStringLiteral("F%1").arg(n)));
            r.WriteValue(QStringLiteral("WhereClause"), Variant(QStringLiteral("owner = 'X'")));
            r.WriteValue(QStringLiteral("IsDefault"), Variant(true));
        }
    }
    {
        // Without the switch the list ends up empty although settings are stored. The block ends
        // this guard before the next one is made, so its reset cannot undo the second set of
        // arguments.
        ArgumentsGuard args({QStringLiteral("program")});
        CreateBrowserFilters(QStringLiteral("*"), false);
        EXPECT_TRUE(BrowserFilters().empty());
    }
    ArgumentsGuard args({QStringLiteral("program"), QStringLiteral("LOADREGISTRYSETTINGS")});
    CreateBrowserFilters(QStringLiteral("*"), false);
    ASSERT_EQ(BrowserFilters().size(), 1u);
    EXPECT_EQ(BrowserFilters()[0].Name, QStringLiteral("F1"));
    EXPECT_EQ(BrowserFilters()[0].WhereClause, QStringLiteral("owner = 'X'"));
    EXPECT_TRUE(BrowserFilters()[0].IsDefault);
}

TEST(QBMessages, FormattingTranslationAndOracleTexts)
{
    // A placeholder may occur more than once, and one without a value becomes a question mark: %1
    // gives "a" twice, while %2 has nothing to show.
    EXPECT_EQ(QBFormatMessage(QStringLiteral("%1 and %2, %1"), {Variant(QStringLiteral("a"))}),
              QStringLiteral("a and ?, a"));
    // With neither a translation nor a text the identifier itself comes back, so a message is not
    // left blank. Given a text, the text wins.
    EXPECT_EQ(QBTranslate(QStringLiteral("M-NONE"), QString()), QStringLiteral("M-NONE"));
    EXPECT_EQ(QBTranslate(QStringLiteral("M-NONE"), QStringLiteral("Text")), QStringLiteral("Text"));
    EXPECT_EQ(QBTranslateDef(QString(), QStringLiteral("Text")), QStringLiteral("Text"));
    // The prefix needs a dash and five digits: ORA-942 has too few, and ORA-0094x has a letter in
    // the fifth place. The colon and the text after it are optional, and PLS codes count too.
    struct Case {
        const char* text;
        bool oracle;
    } cases[] = {{"ORA-00942: table or view does not exist", true}, {"ORA-942", false}, {"ORA-00942", true},
                 {"ORA-0094x: no", false}, {"PLS-00201: x", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsOracleErrorText(QString::fromUtf8(c.text)), c.oracle) << c.text;

    // Only the word goes and the blanks on both sides stay, which is why two blanks remain between
    // the letters.
    QString text = QStringLiteral("a AND b and c");
    DeleteAllText(text, QStringLiteral("and"));
    EXPECT_EQ(text, QStringLiteral("a  b  c"));
    // Removal can form a new match. Taking "and" out of "aandndb" leaves "andb", which holds the
    // word again, and the second removal leaves "b".
    text = QStringLiteral("aandndb");
    DeleteAllText(text, QStringLiteral("and"));
    EXPECT_EQ(text, QStringLiteral("b"));
    // "ß" is two letters in upper case: the match is found in the text itself.
    text = QStringLiteral("straße and x");
    // The word starts at index 7 here but at index 8 in the upper-case form "STRASSE AND X".
    // Cutting at the latter place would remove "nd " and leave the "a".
    DeleteAllText(text, QStringLiteral("AND"));
    EXPECT_EQ(text, QStringLiteral("straße  x"));
    // The last column gets what the others leave: 300 - 100 - 50 - 20 = 130. In the next call only
    // 5 would be left, and the result is the whole width of 175 instead.
    EXPECT_EQ(FitLastColumnWidth(300, {100, 50}, 20), 130);
    EXPECT_EQ(FitLastColumnWidth(175, {100, 50}, 20), 175);
    // The dot is added only after a real owner, so an empty one does not yield a lone dot in front
    // of the object name.
    EXPECT_EQ(OwnerPrefix(QStringLiteral("SCOTT"), true), QStringLiteral("SCOTT."));
    EXPECT_EQ(OwnerPrefix(QString(), true), QString());
}

TEST(QBMessages, BoxesOfferTheirButtonsAndDefaults)
{
    // The default button is given by its position counted from 1. With 2 the order starts at No
    // and wraps round to Yes.
    struct Case {
        int defaultButton;
        plat::ModalResult expectedDefault;
        QStringList tabOrder;
    } cases[] = {{2, plat::mrNo, {"No", "Yes"}}, {1, plat::mrYes, {"Yes", "No"}}};
    for (const Case& c : cases) {
        // The default button comes first in the tab order, then the ones
        // after it, then those before it.
        QStringList tabOrder;
        plat::MessageBoxRequest seen;
        plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
            seen = r;
            const QList<QPushButton*> buttons = r.dialog->findChildren<QPushButton*>();
            QWidget* w = nullptr;
            for (QPushButton* b : buttons)
                if (b->isDefault())
                    w = b;
            // Takes one step per button, starting from the default one; the check of w covers a
            // dialog that has no default button. The focus chain is a ring that also holds other
            // widgets, so the inner loop passes over those and must come back to a button.
            for (int i = 0; w && i < buttons.size(); ++i) {
                tabOrder << w->objectName();
                do
                    w = w->nextInFocusChain();
                while (!qobject_cast<QPushButton*>(w));
            }
            // Answering No is what makes QBConfirm return false below, whichever button is the
            // default.
            return plat::mrNo;
        });
        EXPECT_FALSE(QBConfirm(QStringLiteral("M-X"), QStringLiteral("Sure %1?"), {Variant(QStringLiteral("now"))},
                               c.defaultButton));
        EXPECT_EQ(seen.text, QStringLiteral("Sure now?"));
        EXPECT_EQ(seen.title, QStringLiteral("Confirm"));
        EXPECT_EQ(seen.kind, plat::MessageKind::Confirmation);
        EXPECT_EQ(seen.defaultButton, c.expectedDefault);
        EXPECT_EQ(tabOrder, c.tabOrder);
    }
    {
        qbtest::MessageRecorder messages;
        QBErrorMessage(QString(), QStringLiteral("ORA-00942: table or view does not exist"));
        QBErrorMessage(QString(), QStringLiteral("Plain"));
        ASSERT_EQ(messages.requests.size(), 2u);
        EXPECT_EQ(messages.requests[0].kind, plat::MessageKind::Error);
        EXPECT_EQ(messages.requests[0].title, QStringLiteral("Error"));
        EXPECT_EQ(messages.requests[0].buttons.size(), 2); // OK and Help
        EXPECT_EQ(messages.requests[1].buttons.size(), 1);
    }
    {
        // A remembered answer comes back without a box.
        qbtest::MessageRecorder messages(plat::mrNo);
        RememberedAnswers().SetValues("QBTEST", "7");
        EXPECT_EQ(QBMessageBox(QStringLiteral("x"), QStringLiteral("c"), MB_YESNO, -1, "QBTEST"), 7);
        EXPECT_TRUE(messages.requests.empty());
        // The remembered answers outlive this block, so the entry is taken out again or it would
        // answer later boxes that use the same key.
        RememberedAnswers().Delete(RememberedAnswers().IndexOfName("QBTEST"));
    }
    {
        // The box ticked, Help is no answer to keep; Yes is kept.
        int answer = mrHelp;
        // The answer is captured by reference, so setting the variable between the two calls
        // changes what the same presenter replies.
        plat::ScopedMessageBoxPresenter presenter([&](const plat::MessageBoxRequest& r) {
            if (auto* box = r.dialog ? r.dialog->findChild<QCheckBox*>() : nullptr)
                box->setChecked(true);
            return plat::ModalResult(answer);
        });
        const TDialogButtons buttons{mbYes, mbNo, mbHelp};
        EXPECT_EQ(QBShowMessageForm(QStringLiteral("x"), QStringLiteral("c"), 0, -1, "QBHELP", buttons), mrHelp);
        // -1 means that no answer is kept. If Help were kept, the next call would return it at
        // once and the user could not choose any more.
        EXPECT_EQ(RememberedAnswer("QBHELP"), -1);
        answer = plat::mrYes;
        EXPECT_EQ(QBShowMessageForm(QStringLiteral("x"), QStringLiteral("c"), 0, -1, "QBHELP", buttons), int(plat::mrYes));
        EXPECT_EQ(RememberedAnswer("QBHELP"), int(plat::mrYes));
        RememberedAnswers().Delete(RememberedAnswers().IndexOfName("QBHELP"));
    }
    {
        // This switch is global and has to go back to false, or later boxes would stay away as
        // well. While it is set, the formatted text goes to LastErrorText and the call returns 1.
        SilentMode = true;
        qbtest::MessageRecorder messages;
        EXPECT_EQ(QBErrorMessage(QString(), QStringLiteral("Quiet %1"), {Variant(QStringLiteral("one"))}), 1);
        SilentMode = false;
        EXPECT_TRUE(messages.requests.empty());
        EXPECT_EQ(LastErrorText, QStringLiteral("Quiet one"));
    }
}

TEST(QBBuilder, AHostSetsTheStatementAndTakesTheGeneratedText)
{
    qbtest::PreferencesGuard prefs;
    TQueryBuilder b;
    b.SetKeywordCase(1);
    // One name per line; the line break at the end does not add an empty third variable.
    b.SetVariables(crlf("v_name\nv_sal\n"));
    EXPECT_EQ(b.Variables, QStringList({"v_name", "v_sal"}));
    EXPECT_TRUE(CanBuildQuery(QStringLiteral("select ename, sal into v_name, v_sal from emp where deptno = 10")));
    b.SetSQL(QStringLiteral("select ename, sal into v_name, v_sal from emp where deptno = 10"));
    // Loading a statement does not count as a change, so closing right after it need not ask.
    EXPECT_FALSE(b.Parts.Modified);
    EXPECT_EQ(b.GetSQL(), crlf("SELECT ename,\n       sal\n  INTO v_name,\n       v_sal\n  FROM emp\n WHERE deptno = 10\n"));
    // Counts from 0 and includes both characters of each line break: 13 + 2 for the first line and
    // 10 + 2 for the second make 27, where the INTO line begins.
    EXPECT_EQ(b.IntoStart, 27);
    b.IntoEnabled = false;
    EXPECT_EQ(b.GetSQL(), crlf("SELECT ename,\n       sal\n  FROM emp\n WHERE deptno = 10\n"));

    // Closing asks only when there are changes and something to take, and
    // only through the sink the window gives: without one nobody is asked.
    {
        qbtest::MessageRecorder messages(plat::mrNo);
        b.Parts.Modified = true;
        EXPECT_TRUE(b.CanClose());
        EXPECT_TRUE(messages.requests.empty());
        b.Messages = &QBMessageBoxes();
        // With the sink set but nothing modified there is still no question. The count of one
        // request further down covers this call too.
        b.Parts.Modified = false;
        EXPECT_TRUE(b.CanClose());
        b.Parts.Modified = true;
        EXPECT_FALSE(b.CanClose());
        ASSERT_EQ(messages.requests.size(), 1u);
        EXPECT_EQ(messages.requests[0].text, QStringLiteral("Changes will be lost, close anyway?"));
        // With no fields left there is nothing to take, so closing goes ahead and the request
        // count stays at one.
        b.Parts.Fields.Clear();
        EXPECT_TRUE(b.CanClose());
        EXPECT_EQ(messages.requests.size(), 1u);
    }

    b.Clear();
    EXPECT_TRUE(b.Variables.isEmpty());
    EXPECT_FALSE(b.Parts.Modified);
    EXPECT_EQ(b.TableCount(), 0);
    EXPECT_EQ(b.GetSQL(), QString());

    // An empty statement gives an empty model.
    b.SetSQL(QString());
    EXPECT_EQ(b.Parts.From.Count(), 0);
}

TEST(QBBuilder, PreferencesComeFromTheSettingsKey)
{
    // QBPreferences() is shared by the builders and this test changes it, so the guard comes first
    // and is destroyed last.
    qbtest::PreferencesGuard prefs;
    qztest::TempDir dir;
    qztest::ScopedEnv env{"QUORVEX_REGISTRY_DIR", dir.path().toUtf8()};
    {
        TRegistry r;
        // The root is written with "Software" in front, while SetRegistryKey below gets the key
        // without it and still finds the Preferences section.
        r.SetRootSection(QStringLiteral("Software\\Quorvex\\QueryBuilder"));
        r.SetSection(QStringLiteral("Preferences"));
        r.WriteValue(QStringLiteral("KeywordCase"), Variant(int32_t(2)));
        r.WriteValue(QStringLiteral("CommaPosition"), Variant(int32_t(0)));
        r.WriteValue(QStringLiteral("ItemPerLine"), Variant(false));
        r.WriteValue(QStringLiteral("Margin"), Variant(int32_t(120)));
    }
    TQueryBuilder b;
    // Setting the key is enough to load the preferences; no separate read call follows.
    b.SetRegistryKey(QStringLiteral("Quorvex\\QueryBuilder"));
    const TQBPreferences& p = QBPreferences();
    EXPECT_EQ(p.KeywordCase, 2);
    EXPECT_EQ(p.CommaPosition, 0);
    EXPECT_FALSE(p.ItemPerLine);
    EXPECT_EQ(p.Margin, 120);
    // Values not stored keep their defaults.
    EXPECT_EQ(p.KeywordAlign, 1);
    EXPECT_TRUE(p.PartsOnPage);
}
