// Preference sets: the set files, the ranking by logon and the values read
// through the ranked sets, alone and as the main window reads them.

#include "CommonRoutines.h"
#include "DravikCommonEditor.h"
#include "DravikCommonFiles.h"
#include "EasyRegistry.h"
#include "IdeSettings.h"
#include "PreferenceSets.h"
#include "TestSupport.h"
#include "VantrelMainUnit.h"

#include <Qsci/qscilexersql.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file is closed
// when the function returns, so the text is on disk before the caller loads the set.
QString writeSet(const QString& folder, const QString& name, const QByteArray& text)
{
    QDir().mkpath(folder);
    const QString file = folder + QLatin1Char('/') + name;
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    return file;
}

// Joins name and score in ranking order, for example "B=30", so that one comparison checks which
// sets take part, their order and their scores.
QStringList activeNames(const TPreferenceSets& sets)
{
    QStringList names;
    for (const TPreferenceSet* set : sets.Active())
        names << set->SetName + QLatin1Char('=') + QString::number(set->Score);
    return names;
}

} // namespace

TEST(PreferenceSets, MatchRuleScoresByHowExactlyEachSideMatches)
{
    const struct {
        const char* rule;
        const char* user;
        const char* database;
        // Both sides exact gives 4, an exact database alone 3, an exact user alone 2, and patterns
        // on both sides 1; 0 means no match. An empty side matches like "*", so "@" fits any
        // logon, but a rule without "@" matches nothing. Case and outer blanks are ignored, and
        // the first "@" separates the sides: "SCOTT@ORCL@X" asks for the database "ORCL@X".
        int score;
    } cases[] = {
        {"SCOTT@ORCL", "SCOTT", "ORCL", 4},   {"scott@orcl", "Scott", "orcl", 4},
        {" SCOTT @ ORCL ", "SCOTT", "ORCL", 4}, {"SCOTT@ORCL", "", "", 0},
        {"*@ORCL", "SCOTT", "ORCL", 3},       {"scott@", "SCOTT", "TEST", 2},
        {"SCOTT@*", "SCOTT", "ORCL", 2},      {"S*@OR?L", "SCOTT", "ORCL", 1},
        {"@", "SCOTT", "ORCL", 1},            {"@", "", "", 1},
        {"*@ORCL", "SCOTT", "TEST", 0},       {"SCOTT", "SCOTT", "ORCL", 0},
        {"", "SCOTT", "ORCL", 0},             {"SCOTT@ORCL@X", "SCOTT", "ORCL@X", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchRule(QString::fromUtf8(c.rule), QString::fromUtf8(c.user), QString::fromUtf8(c.database)),
                  c.score)
            << c.rule << " " << c.user << "@" << c.database;
}

TEST(PreferenceSets, BestMatchingSetGivesEachValue)
{
    qztest::TempDir dir;
    const QString defaults = dir.file(QStringLiteral("default"));
    const QString user = dir.file(QStringLiteral("user"));
    // A set without rules counts as a weak match for every logon, which makes it the fallback
    // below sets with a better matching rule.
    writeSet(defaults, QStringLiteral("a.ini"),
             "[General]\r\nName=A\r\n[Preferences]\r\nK=from A\r\nJ=from A\r\nL=from A\r\n");
    writeSet(defaults, QStringLiteral("b.ini"), "[General]\r\nName=B\r\nRules=*@ORCL\r\n[Preferences]\r\nK=from B\r\n");
    // Its rule would be the best match of all with 4, but the set is switched off and must not
    // show up in the ranking.
    writeSet(defaults, QStringLiteral("d.ini"),
             "[General]\r\nName=D\r\nEnabled=0\r\nRules=SCOTT@ORCL\r\n[Preferences]\r\nK=from D\r\n");
    // The line starting with "=" carries a second rule. The first rule does not match the logon,
    // so the set is ranked by the second.
    writeSet(user, QStringLiteral("c.ini"),
             "[General]\r\nName=C\r\nRules=nobody@nowhere\r\n=SCOTT@*\r\n[Preferences]\r\nK=from C\r\nJ=from C\r\n");

    TPreferenceSets sets;
    sets.Load(defaults, user);
    ASSERT_TRUE(sets.Exist());

    sets.Sort(QStringLiteral("scott"), QStringLiteral("orcl"));
    // The numbers are ten times the best rule's score, plus one for a set from the user's folder:
    // B matches the database exactly (3, so 30), C the user exactly (2, so 20 + 1), and A has no
    // rules (1, so 10).
    EXPECT_EQ(activeNames(sets), (QStringList{"B=30", "C=21", "A=10"}));
    // Each key is looked up down the ranking. K is in three sets and B comes first; J is missing
    // in B and comes from C; L is just in A. No set has M, and the small "k" shows that key names
    // depend on case.
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"K", "from B"}, {"J", "from C"}, {"L", "from A"}, {"M", "default"}, {"k", "default"}};
    for (const auto& c : cases) {
        bool found = false;
        EXPECT_EQ(sets.ReadString(QString::fromUtf8(c.key), QStringLiteral("default"), &found), QString::fromUtf8(c.value))
            << c.key;
        EXPECT_EQ(found, QByteArray(c.value) != "default") << c.key;
    }

    // Before a logon only the sets without rules take part.
    sets.Sort(QString(), QString());
    // An empty user and database do not match the rules of B and C, so both drop out and K now
    // comes from A.
    EXPECT_EQ(activeNames(sets), (QStringList{"A=10"}));
    EXPECT_EQ(sets.ReadString(QStringLiteral("K"), QString()), QStringLiteral("from A"));
}

TEST(PreferenceSets, SetFileFieldsAndItsKeyConfigurationFallback)
{
    qztest::TempDir dir;
    const QString folder = dir.file(QStringLiteral("sets"));
    // Has no [Preferences] section, so its [KeyConfiguration] section serves as the preferences
    // and the set is marked as a key configuration.
    writeSet(folder, QStringLiteral("z.ini"),
             "[General]\r\nName=Keys\r\nOrder=1\r\n"
             "[KeyConfiguration]\r\nExecute=F8\r\n[Plug-Ins]\r\nTool=1\r\n[Other]\r\nX=2\r\n");
    writeSet(folder, QStringLiteral("a.ini"),
             "[General]\r\nName=First\r\nOrder=-3\r\n[Preferences]\r\nTabPosition=4\r\n"
             "[Plug-Ins]\r\nTool=1\r\n[Editor]\r\nY=3\r\n");
    writeSet(folder, QStringLiteral("m.ini"), "[General]\r\nName=Plain\r\n");
    writeSet(folder, QStringLiteral("notes.txt"), "[General]\r\nName=Not a set\r\n");

    const TPreferenceSetList sets = LoadPreferenceSets(folder);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0]->SetName, QStringLiteral("First"));
    EXPECT_EQ(sets[1]->SetName, QStringLiteral("Plain"));
    EXPECT_EQ(sets[2]->SetName, QStringLiteral("Keys"));

    // A reference into the list, so the list has to stay alive for as long as the set is used.
    const TPreferenceSet& first = *sets[0];
    EXPECT_FALSE(first.IsKeyConfiguration);
    EXPECT_TRUE(first.Enabled);
    EXPECT_TRUE(first.Rules.isEmpty());
    EXPECT_EQ(first.ComputeScore(QStringLiteral("any"), QStringLiteral("db")), 1);
    // The plug-ins are set apart; the sections after them stay.
    EXPECT_FALSE(first.Preferences.Text().contains("Plug-Ins"));
    EXPECT_TRUE(first.Preferences.Text().contains("[Editor]"));
    EXPECT_TRUE(first.PlugIns.Text().contains("Tool=1"));

    const TPreferenceSet& keys = *sets[2];
    EXPECT_TRUE(keys.IsKeyConfiguration);
    // The text kept begins at the section header itself, and nothing from [General] goes before
    // it.
    EXPECT_TRUE(keys.Preferences.Text().startsWith("[KeyConfiguration]\r\nExecute=F8"));
    EXPECT_FALSE(keys.Preferences.Text().contains("Plug-Ins"));

    TPreferenceSets both;
    both.Load(folder, dir.file(QStringLiteral("nobody")));
    both.Sort(QString(), QString());
    // Execute comes from the key configuration and TabPosition from an ordinary set: both kinds
    // take part in one ranking and fill each other's gaps.
    EXPECT_EQ(both.ReadString(QStringLiteral("Execute"), QString()), QStringLiteral("F8"));
    EXPECT_EQ(both.ReadInt(QStringLiteral("TabPosition"), 2), 4);

    TPreferenceSet missing;
    EXPECT_FALSE(missing.Load(dir.file(QStringLiteral("none.ini"))));
}

TEST(PreferenceSets, ValuesThatDoNotConvertGiveTheDefault)
{
    qztest::TempDir dir;
    // N0, B0 and T3 are left out on purpose, and the checks below use them as keys that no set
    // holds.
    writeSet(dir.file(QStringLiteral("d")), QStringLiteral("s.ini"),
             "[Preferences]\r\nN1=12\r\nN2=x12\r\nN3= \r\nN4=$FF000005\r\nN5=-7\r\n"
             "B1=True\r\nB2=false\r\nB3=0\r\nB4=-1\r\nB5=5\r\nB6=yes\r\nB7= \r\nT1= \r\nT2=text\r\n");
    TPreferenceSets sets;
    sets.Load(dir.file(QStringLiteral("d")), dir.file(QStringLiteral("u")));
    sets.Sort(QString(), QString());

    const struct {
        const char* key;
        int value;
    } numbers[] = {{"N1", 12}, {"N2", 99}, {"N3", 99}, {"N4", int(0xFF000005u)}, {"N5", -7}, {"N0", 99}};
    for (const auto& c : numbers)
        EXPECT_EQ(sets.ReadInt(QString::fromUtf8(c.key), 99), c.value) << c.key;

    const struct {
        const char* key;
        // Two equal columns mean that the stored value decides; true and false mean that the
        // default came through. Any number but 0 is true, so -1 and 5 are, while "yes", a blank
        // and a missing key do not convert.
        bool whenTrue, whenFalse; // with a default of true, of false
    } flags[] = {{"B1", true, true},  {"B2", false, false}, {"B3", false, false}, {"B4", true, true},
                 {"B5", true, true},  {"B6", true, false},  {"B7", true, false},  {"B0", true, false}};
    for (const auto& c : flags) {
        EXPECT_EQ(sets.ReadBool(QString::fromUtf8(c.key), true), c.whenTrue) << c.key;
        EXPECT_EQ(sets.ReadBool(QString::fromUtf8(c.key), false), c.whenFalse) << c.key;
    }

    // Through the program's sets: one blank leaves the caller's text.
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("ide/Preferences/Default"))));
    QFile::copy(dir.file(QStringLiteral("d/s.ini")), dir.file(QStringLiteral("ide/Preferences/Default/s.ini")));
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("PREFPATH=") + dir.file(QStringLiteral("p"))});
    TRegistry registry;
    InitPreferenceSets(registry);
    // Without a registered IDE the program's folder is the IDE folder; its
    // sets are none of this test's.
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("p/")) + GetWindowsUserName()).exists());
    FreePreferenceSets();
    ResetProgramArguments();

    // Loads the program's shared sets directly, because InitPreferenceSets would take the default
    // sets from the program's folder instead of this test's file.
    PreferenceSets().Load(dir.file(QStringLiteral("d")), dir.file(QStringLiteral("u")));
    PreferenceSets().Sort(QString(), QString());
    QString value = QStringLiteral("kept");
    // T1 is there but holds a single blank: the call returns false and the caller's text stays as
    // it was.
    EXPECT_FALSE(ReadPrefString(QStringLiteral("T1"), QStringLiteral("def"), value));
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_TRUE(ReadPrefString(QStringLiteral("T2"), QStringLiteral("def"), value));
    EXPECT_EQ(value, QStringLiteral("text"));
    // T3 is in no set. Unlike the blank, a missing key counts as an answer: the default is written
    // and the call returns true.
    EXPECT_TRUE(ReadPrefString(QStringLiteral("T3"), QStringLiteral("def"), value));
    EXPECT_EQ(value, QStringLiteral("def"));
    // The sets are shared by the whole process, so they are given up here and do not reach the
    // next test.
    FreePreferenceSets();
}

TEST(PreferenceSets, AUserFolderThatCannotBeMadeHoldsNoSets)
{
    qztest::TempDir dir;
    // An ordinary file in the place of the parent folder. No folder can be created below it,
    // whatever rights the user has.
    const QString blocker = dir.write(QStringLiteral("file"), "not a folder");
    writeSet(dir.file(QStringLiteral("d")), QStringLiteral("s.ini"), "[Preferences]\r\nK=1\r\n");
    TPreferenceSets sets;
    sets.Load(dir.file(QStringLiteral("d")), blocker + QStringLiteral("/user"));
    sets.Sort(QString(), QString());
    // The default folder is still read when the user's folder cannot be created, so a failure on
    // one side does not cost the other its sets.
    EXPECT_TRUE(sets.Exist());
    EXPECT_EQ(sets.ReadInt(QStringLiteral("K"), 0), 1);

    TPreferenceSets none;
    none.Load(dir.file(QStringLiteral("missing")), dir.file(QStringLiteral("u")));
    EXPECT_FALSE(none.Exist());
    // Loading creates the user's folder if it can, even when it finds no set at all.
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("u"))).exists());
}

TEST(PreferenceSets, TheMainWindowTakesItsPreferencesFromTheSets)
{
    qztest::TempDir dir;
    // The user's name is part of the path because it is added to the PREFPATH folder when the sets
    // are looked up.
    const QString userFolder = dir.file(QStringLiteral("p/")) + GetWindowsUserName();
    writeSet(userFolder, QStringLiteral("mine.ini"),
             "[Preferences]\r\nEditorFontSize=17\r\nTabPosition=8\r\nHighlighting=False\r\nRepDefExt=sqr\r\n");
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("NOLOGON"),
                         QStringLiteral("PREFPATH=") + dir.file(QStringLiteral("p"))});
    // A copy and not a reference: the form changes the shared preferences, and this is what puts
    // them back at the end.
    const TIdePreferences before = Preferences();
    {
        // Building the form is what loads the sets, so the file and the arguments have to be in
        // place before. The inner block destroys the form before the shared preferences are
        // restored.
        TReportForm form;
        EXPECT_TRUE(PreferenceSetsExist);
        EXPECT_EQ(Preferences().EditorFontSize, 17);
        EXPECT_EQ(Preferences().TabPosition, 8);
        EXPECT_FALSE(Preferences().Highlighting);
        EXPECT_EQ(Preferences().ReportExtensions, QStringLiteral("sqr"));
        // A value no set holds keeps its built-in default.
        EXPECT_EQ(Preferences().GridFontSize, TIdePreferences().GridFontSize);
        // The editor follows them.
        EXPECT_EQ(form.SQLEdit->tabWidth(), 8);
        ASSERT_NE(form.SQLEdit->SyntAnalyzer(), nullptr);
        // With Highlighting off, keywords lose their bold type, but the lexer stays and still has
        // to take on the font size from the set.
        EXPECT_FALSE(form.SQLEdit->SyntAnalyzer()->Lexer()->font(QsciLexerSQL::Keyword).bold());
        EXPECT_EQ(form.SQLEdit->SyntAnalyzer()->Lexer()->font(QsciLexerSQL::Keyword).pointSize(), 17);
    }
    Preferences() = before;
    ResetProgramArguments();
    // This flag is shared as well; left true, it would tell later tests that sets exist.
    PreferenceSetsExist = false;
}
