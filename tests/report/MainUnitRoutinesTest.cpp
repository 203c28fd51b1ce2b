// The routines of the main window's unit: the SQL editor's key map, the report
// file dialog filter and file names, shortcuts, and the settings read from
// the IDE.

#include "CommonRoutines.h"
#include "DravikCommonDialogs.h"
#include "DravikCommonEditor.h"
#include "DravikCommonFiles.h"
#include "EasyRegistry.h"
#include "IdeSettings.h"
#include "Registry.h"
#include "TestSupport.h"
#include "Translations.h"
#include "VantrelKeyMap.h"
#include "VantrelMainUnit.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Held as plain int, so C | Qt::Key_K is integer arithmetic giving one number with the modifier
// bits and the key code. Or-ing the Qt enums directly would give a QKeyCombination in Qt 6.
constexpr int C = Qt::CTRL, S = Qt::SHIFT;

} // namespace

TEST(EditorKeyMap, CommandsGetTheWindowsKeys)
{
    // Commands 13 and 15 get keys before InitEditorKeyMapping runs, so the cases can tell
    // replacing from adding: F2 must be gone from 15 afterwards, and Ctrl+T from 13.
    TSyntKeyMapping map;
    // A command with keys of its own before: they are replaced, not added to.
    map.SetKeys(13, TKeyStroke{C | Qt::Key_T});
    map.SetKeys(15, TKeyStroke{Qt::Key_F2});
    InitEditorKeyMapping(map);

    const struct {
        int command;
        // Compared as a whole list, so the order of the keys counts and a leftover key fails the
        // case. An empty list means that the command is in the map without a key, which is not the
        // same as Find giving null. That is how 13 ends, and 306 too, although this test never put
        // it in.
        QList<TKeyStroke> keys;
    } cases[] = {
        {13, {}},
        {15, {{C | Qt::Key_PageUp}, {C | Qt::Key_Home}}},
        {301, {{C | Qt::Key_C}, {C | Qt::Key_Insert}}},
        {305, {{S | C | Qt::Key_Z}}},
        {337, {{C | Qt::Key_Y}}},
        {350, {{C | Qt::Key_K, Qt::Key_I}}},
        {403, {{C | Qt::Key_Q, Qt::Key_2}}},
        {420, {{C | Qt::Key_K, Qt::Key_9}}},
        {306, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const TKeyMapItem* item = map.Find(c.command);
        // ASSERT rather than EXPECT, because the next line reads through the pointer. A missing
        // command therefore ends the whole test and the later cases do not run.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Keys, c.keys);
    }
    EXPECT_EQ(map.Find(201), nullptr); // cleared commands the map never had stay out
    // The reverse lookup has to search past the first key: Ctrl+Home is the second of the two keys
    // of command 15.
    EXPECT_EQ(map.CommandOf(TKeyStroke{C | Qt::Key_Home}), 15);
    // Ctrl+K is the first stroke of two-stroke keys such as 350 and 420, so the editor has to wait
    // for another key. Ctrl+C is complete in itself and must not be held back.
    EXPECT_TRUE(map.IsPrefixKey(C | Qt::Key_K));
    EXPECT_FALSE(map.IsPrefixKey(C | Qt::Key_C));
    EXPECT_EQ(TKeyStroke({C | Qt::Key_K, Qt::Key_U}).Text(), QStringLiteral("Ctrl+K, U"));
}

TEST(EditorKeyMap, SettingAKeyTwiceKeepsItOnce)
{
    TSyntKeyMapping map;
    map.SetKeys(7, TKeyStroke{Qt::Key_Home}, TKeyStroke{Qt::Key_Home});
    ASSERT_NE(map.Find(7), nullptr);
    EXPECT_EQ(map.Find(7)->Keys.size(), 1);
    // The empty stroke in first place is skipped and not stored as a key. The call also replaces
    // what the command had, so Home goes and End is the single key left.
    map.SetKeys(7, TKeyStroke{}, TKeyStroke{Qt::Key_End});
    EXPECT_EQ(map.Find(7)->Keys, QList<TKeyStroke>{TKeyStroke{Qt::Key_End}});
}

TEST(EditorKeyMap, TwoStrokeKeysIndentAndKeepBookmarks)
{
    TSyntaxMemo editor;
    // The map starts empty here, so the two-stroke keys and Ctrl+Y used below all have to come
    // from InitEditorKeyMapping. It must run before ApplyKeyMapping hands the map to the editor.
    TSyntKeyMapping map;
    InitEditorKeyMapping(map);
    ApplyKeyMapping(&editor, map);
    editor.setText(QStringLiteral("select 1\nfrom dual\nwhere 1 = 1\n"));
    // Fixes the indent at two columns; the two blanks in the expected text below depend on it.
    editor.setIndentationWidth(2);
    editor.show();

    // Lines and columns count from 0: this is the line "where 1 = 1", with the caret after "whe".
    // The bookmark must bring the caret back to this place, and the typed x further down lands
    // there.
    editor.setCursorPosition(2, 3);
    QTest::keyClick(&editor, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_3); // set bookmark 3
    EXPECT_EQ(EditorBookmarkLine(&editor, 3), 2);

    editor.setSelection(0, 0, 1, 4);
    QTest::keyClick(&editor, Qt::Key_K, Qt::ControlModifier);
    // The map has the second stroke as a plain I (command 350), while the event arrives as Ctrl+I.
    // The lookup has to accept both, since fingers often stay on Ctrl.
    QTest::keyClick(&editor, Qt::Key_I, Qt::ControlModifier); // Ctrl still held counts too
    EXPECT_EQ(editor.text(), QStringLiteral("  select 1\n  from dual\nwhere 1 = 1\n"));
    // No new selection is made in between, so undoing the indent on both lines relies on the first
    // command having left both of them selected.
    QTest::keyClick(&editor, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_U);
    EXPECT_EQ(editor.text(), QStringLiteral("select 1\nfrom dual\nwhere 1 = 1\n"));

    // Moves the caret away from the bookmarked line; otherwise a jump that did nothing would pass
    // as well.
    editor.setCursorPosition(0, 0);
    QTest::keyClick(&editor, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_3); // go to bookmark 3
    // Neither start value is a valid position, so the checks below cannot pass unless
    // getCursorPosition fills both in.
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(index, 3); // where the bookmark was set

    // A prefix key followed by a key the map does not know is an ordinary key.
    QTest::keyClick(&editor, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_X);
    EXPECT_TRUE(editor.text().startsWith(QStringLiteral("select 1\nfrom dual\nwhexre")));

    // Single keys reach the editor's own commands: Ctrl+Y deletes the line.
    QTest::keyClick(&editor, Qt::Key_Y, Qt::ControlModifier);
    // The whole line goes, including the x typed before, and the line break that ended "from dual"
    // stays.
    EXPECT_EQ(editor.text(), QStringLiteral("select 1\nfrom dual\n"));
}

TEST(EditorKeyMap, KeysRunTheirEditorCommands)
{
    TSyntaxMemo editor;
    // Starts from the editor's default keys instead of an empty map, so the cases see both sources
    // merged. InitEditorKeyMapping comes second because it replaces the keys that a command
    // already has.
    TSyntKeyMapping map = EditorDefaultKeyMapping();
    InitEditorKeyMapping(map);
    ApplyKeyMapping(&editor, map);
    editor.setIndentationWidth(2);
    // A low window leaves most of the 40 generated lines below the visible part, so that Ctrl+Down
    // has something to scroll.
    editor.resize(400, 120);
    editor.show();

    QString lines;
    for (int n = 0; n < 40; ++n)
        lines += QStringLiteral("line %1\n").arg(n);
    const struct {
        const char* what;
        QString text;
        int lineFrom, indexFrom, lineTo, indexTo; // lineTo < 0: a caret at lineFrom, indexFrom
        int key;
        Qt::KeyboardModifiers modifiers;
        QString textAfter;
        QString selectedAfter;
        int firstVisibleAfter; // -1: not checked
    } cases[] = {
        {"select all", QStringLiteral("ab\ncd"), 0, 1, -1, 0, Qt::Key_A, Qt::ControlModifier, QStringLiteral("ab\ncd"),
         QStringLiteral("ab\ncd"), -1},
        {"unindent the selected lines", QStringLiteral("    a\n    b\nc"), 0, 0, 1, 5, Qt::Key_Backtab,
         Qt::ShiftModifier, QStringLiteral("  a\n  b\nc"), QStringLiteral("  a\n  b\n"), -1},
        {"unindent the caret's line", QStringLiteral("  a\n  b"), 1, 2, -1, 0, Qt::Key_Backtab, Qt::ShiftModifier,
         QStringLiteral("  a\nb"), QString(), -1},
        {"scroll down a line", lines, 0, 0, -1, 0, Qt::Key_Down, Qt::ControlModifier, lines, QString(), 1},
        {"delete the line", QStringLiteral("a\nb\nc"), 1, 0, -1, 0, Qt::Key_Y, Qt::ControlModifier,
         QStringLiteral("a\nc"), QString(), -1},
        {"text start", QStringLiteral("ab\ncd"), 1, 1, -1, 0, Qt::Key_Home, Qt::ControlModifier, QStringLiteral("ab\ncd"),
         QString(), -1},
        {"select to the text end", QStringLiteral("ab\ncd"), 0, 1, -1, 0, Qt::Key_End,
         Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("ab\ncd"), QStringLiteral("b\ncd"), -1},
        // The window takes Ctrl+D (duplicate) and Ctrl+U (lower case) away: they type nothing and change nothing.
        {"no duplicate", QStringLiteral("ab"), 0, 0, 0, 2, Qt::Key_D, Qt::ControlModifier, QStringLiteral("ab"),
         QStringLiteral("ab"), -1},
        {"no lower case", QStringLiteral("AB"), 0, 0, 0, 2, Qt::Key_U, Qt::ControlModifier, QStringLiteral("AB"),
         QStringLiteral("AB"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One editor serves all the cases. Setting the text and the first visible line anew keeps
        // the scrolling or the edits of one case from changing the result of the next.
        editor.setText(c.text);
        editor.setFirstVisibleLine(0);
        if (c.lineTo < 0)
            editor.setCursorPosition(c.lineFrom, c.indexFrom);
        else
            editor.setSelection(c.lineFrom, c.indexFrom, c.lineTo, c.indexTo);
        // The table keeps the key as an int, so it is cast back to Qt::Key for the simulated key
        // press.
        QTest::keyClick(&editor, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(editor.text(), c.textAfter);
        EXPECT_EQ(editor.selectedText(), c.selectedAfter);
        if (c.firstVisibleAfter >= 0) {
            EXPECT_EQ(editor.firstVisibleLine(), c.firstVisibleAfter);
        }
    }
    // Ctrl+Home went to the text start.
    editor.setText(QStringLiteral("ab\ncd"));
    editor.setCursorPosition(1, 1);
    QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(MemoCaretLine(&editor), 0);
}

TEST(EditorKeyMap, EveryCodeOfTheWindowsMapHasAMeaning)
{
    // A code the window names but the editor cannot run would be a key that
    // silently does nothing once a map binds it.
    TSyntKeyMapping map = EditorDefaultKeyMapping();
    InitEditorKeyMapping(map);
    // These codes lose their keys but must still have an entry. The entry comes from the default
    // map: in the first test, which starts without the defaults, 201 is not in the map at all. A
    // code that the defaults do not know would therefore fail at the null check.
    for (int code : {13, 14, 18, 19, 20, 201, 210, 216, 218, 220, 306, 311, 312, 340, 353, 374, 375, 376, 430, 433, 526,
                     550, 564}) {
        SCOPED_TRACE(code);
        const TKeyMapItem* item = map.Find(code);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->Keys.isEmpty());
    }
    // The lookups after clearing show that the defaults and the window's keys work side by side in
    // one map. The enumerators are cast because CommandOf gives a plain command number.
    EXPECT_EQ(map.CommandOf(TKeyStroke{C | Qt::Key_A}), int(keycmd::SelectAll));
    EXPECT_EQ(map.CommandOf(TKeyStroke{S | Qt::Key_Tab}), int(keycmd::Unindent));
    EXPECT_EQ(map.CommandOf(TKeyStroke{C | Qt::Key_Up}), int(keycmd::LineScrollUp));
    EXPECT_EQ(map.CommandOf(TKeyStroke{C | Qt::Key_PageUp}), int(keycmd::TextStart));
}

TEST(ReportFileDialogs, FilterAndDefaultExtensionFollowTheExtensionLists)
{
    // In the second case " rep , .qry" loses its blanks and the leading dot, and "txt" from the
    // other list is added at the end, giving *.rep;*.qry;*.txt. In the third, everything up to the
    // dot of "x.rpt;" goes but the semicolon stays, so its pattern ends in two semicolons.
    const struct {
        const char* extensions;
        const char* other;
        const char* filter;
        // Taken from the first entry of the extension list alone; the other list is not passed in.
        // Unlike the filter, it drops a trailing semicolon: "x.rpt;" gives "rpt".
        const char* defaultExt;
    } cases[] = {
        {"rep", "", "Report file (*.rep)|*.rep;|All files (*.*)|*.*;", "rep"},
        {" rep , .qry", "txt", "Report file (*.rep;*.qry;*.txt)|*.rep;*.qry;*.txt;|All files (*.*)|*.*;", "rep"},
        {"x.rpt;", "", "Report file (*.rpt;)|*.rpt;;|All files (*.*)|*.*;", "rpt"},
        // a wildcard in the settings gives no extension to add to a name
        {"rep**", "", "Report file (*.rep**)|*.rep**;|All files (*.*)|*.*;", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extensions);
        EXPECT_EQ(ReportFileFilterFor(QString::fromLatin1(c.extensions), QString::fromLatin1(c.other)),
                  QString::fromLatin1(c.filter));
        EXPECT_EQ(DefaultExtensionOf(QString::fromLatin1(c.extensions)), QString::fromLatin1(c.defaultExt));
    }
}

TEST(ReportFileDialogs, ChosenFileGetsTheExtensionOfItsFilter)
{
    const struct {
        const char* filter;
        // Counts from 1, so 2 is "All files" in the two-part filters. The last case has index 5
        // with one part: no filter matches, and with nothing remembered the name stays without an
        // extension.
        int index;
        // A remembered extension goes before the filter's first one: ".qry" makes sales.qry
        // although the filter starts with *.rep. A leading dot is dropped, and from a list such as
        // "rep, qry" the first entry is used.
        const char* remembered;
        const char* name;
        // A name that already has an extension is left alone, even one that the filter does not
        // show: sales.txt does not become sales.txt.rep.
        const char* result;
    } cases[] = {
        {"Report file (*.rep)|*.rep;|All files (*.*)|*.*;", 1, "", "/d/sales", "/d/sales.rep"},
        {"Report file (*.rep)|*.rep;|All files (*.*)|*.*;", 1, "", "/d/sales.txt", "/d/sales.txt"},
        // "All files" gives no extension of its own: the remembered one serves,
        // and a name never ends in ".*".
        {"Report file (*.rep)|*.rep;|All files (*.*)|*.*;", 2, "", "/d/sales", "/d/sales"},
        {"Report file (*.rep)|*.rep;|All files (*.*)|*.*;", 2, "rep, qry", "/d/sales", "/d/sales.rep"},
        {"Reports (*.rep;*.qry)|*.rep;*.qry;", 1, ".qry", "/d/sales", "/d/sales.qry"},
        {"Report file (*.rep)|*.rep;", 5, "", "/d/sales", "/d/sales"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // A new dialog for each case, so that a default extension set by one case cannot reach the
        // next.
        TSaveDialog dialog;
        dialog.Filter = QString::fromLatin1(c.filter);
        dialog.FilterIndex = c.index;
        dialog.FileName = QString::fromLatin1(c.name);
        SetDialogDefaultExt(dialog, QString::fromLatin1(c.remembered));
        EXPECT_EQ(DialogFileName(dialog), QString::fromLatin1(c.result));
    }
}

TEST(MainUnitRoutines, ShortCutMatchesKeyAndExactModifiers)
{
    // A shortcut is one number with the key code in the low bits and the modifiers above it. As
    // the cases show, 0x4000 is Ctrl, 0x2000 Shift and 0x8000 Alt. 'O' is 0x4F, so ctrlO is
    // 0x404F.
    const int ctrlO = 0x4000 | 'O';
    const struct {
        int key;
        Qt::KeyboardModifiers shift;
        int shortCut;
        // The modifiers must be equal in both directions. Ctrl+Shift+O does not trigger Ctrl+O
        // until 0x2000 is part of the shortcut, and O without Ctrl does not trigger it either.
        bool matches;
    } cases[] = {
        {'O', Qt::ControlModifier, ctrlO, true},
        {'O', Qt::ControlModifier | Qt::ShiftModifier, ctrlO, false},
        {'O', Qt::ControlModifier | Qt::ShiftModifier, ctrlO | 0x2000, true},
        {'O', Qt::NoModifier, ctrlO, false},
        {'P', Qt::ControlModifier, ctrlO, false},
        {'A', Qt::AltModifier, 0x8000 | 'A', true},
        {0x74, Qt::NoModifier, 0x74, true}, // a function key code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortCut);
        EXPECT_EQ(ShortCutMatches(c.key, c.shift, c.shortCut), c.matches);
    }
}

TEST(MainUnitRoutines, OnlyAPlainCharacterSetNameIsTaken)
{
    const struct {
        const char* encoding;
        // Empty stands for "no usable name". Blanks around a name are trimmed, but one bad
        // character inside refuses the whole name instead of shortening it: " UTF-8 " passes and
        // "utf 8" does not. Digits, hyphens, underscores and colons are allowed.
        const char* charset;
    } cases[] = {
        {"windows-1252", "windows-1252"},
        {" UTF-8 ", "UTF-8"},
        {"ISO_8859-2:1987", "ISO_8859-2:1987"},
        {"", ""},
        {"utf-8\"><script>alert(1)</script>", ""},
        {"utf 8", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(HTMLCharSetOf(c.encoding), QString::fromLatin1(c.charset));
    }
}

namespace {

const QString kIdeKey = QStringLiteral("\\software\\Quorvex\\Dravik");

// Registry values outlive a test, so the IDE's key is deleted before and after each one. The
// deletion beforehand also covers values that a run cut short has left behind.
class IdeSettings : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override
    {
        clear();
        // The program arguments are shared by the whole process. Tests here replace them, and
        // without the reset a switch such as LOADREGISTRYSETTINGS would reach later tests.
        ResetProgramArguments();
    }
    static void clear()
    {
        plat::TRegistry reg;
        reg.DeleteKey(kIdeKey);
    }
    // The section is a path below the IDE's key, for example "Filters\\1". The function has to
    // return void because it uses ASSERT_TRUE, which leaves just this function: the calling test
    // carries on with the failure recorded.
    static void write(const QString& section, const QString& name, const QVariant& value)
    {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kIdeKey + QLatin1Char('\\') + section, true));
        // The variant's type decides how the value is stored: a string as text, anything else as
        // an integer. The test of a value with the wrong type relies on this when it writes
        // "four".
        if (value.typeId() == QMetaType::QString)
            reg.WriteString(name, value.toString());
        else
            reg.WriteInteger(name, value.toInt());
    }
};

// Gives the settings component as the program has it, on its own product and section. This
// TRegistry is not plat::TRegistry, which the fixture uses to open keys by path. The owner lives
// in the calling test, and the tests do not delete the result themselves.
TRegistry* ProgramSettings(QObject* owner)
{
    auto* registry = new TRegistry(owner);
    registry->SetCompanyName(QStringLiteral("Quorvex"));
    // The IDE's values are under another product, Dravik. Reading them through this component
    // means leaving this product for a while, which is why tests check afterwards that it is back.
    registry->SetProductName(QStringLiteral("Vantrel"));
    registry->SetSection(QStringLiteral("Report Window"));
    return registry;
}

} // namespace

TEST_F(IdeSettings, PreferencesComeFromTheIdeAndMissingOnesKeepTheirDefaults)
{
    QObject owner;
    TRegistry* registry = ProgramSettings(&owner);
    // Stays untouched, for comparing a value that the registry must not change.
    TIdePreferences defaults;
    TIdePreferences prefs;
    // The registry is empty at this point and there is no language file, so the built-in defaults
    // have to come through unchanged.
    ReadIdeRegistryPreferences(*registry, prefs, nullptr);
    EXPECT_EQ(prefs.EditorFontName, QStringLiteral("Courier New"));
    EXPECT_EQ(prefs.EditorFontSize, 10);
    EXPECT_EQ(prefs.EditorFontColor, 0x800000);
    EXPECT_EQ(prefs.KeywordsColor, 0x808000);
    EXPECT_EQ(prefs.CommentColor, 0x0000FF);
    EXPECT_EQ(prefs.ReportExtensions, QStringLiteral("rep"));
    EXPECT_TRUE(prefs.Highlighting);

    write(QStringLiteral("Preferences\\Editor"), QStringLiteral("FontName"), QStringLiteral("DejaVu Sans Mono"));
    write(QStringLiteral("Preferences\\Editor"), QStringLiteral("FontSize"), 12);
    write(QStringLiteral("Preferences\\Extensions"), QStringLiteral("Default Report file"), QStringLiteral("rpt"));
    // The editor's background comes from the MainFont section, not from the Editor section that
    // holds the font's name and size; it is read into EditorBkg.
    write(QStringLiteral("Preferences\\MainFont"), QStringLiteral("FontBkg"), 0xEEEEEE);
    write(QStringLiteral("Preferences"), QStringLiteral("Highlighting"), 0);
    // A value of another type than the preference's keeps its value.
    write(QStringLiteral("Preferences"), QStringLiteral("TabPosition"), QStringLiteral("four"));
    // Reads into the same object again. Whatever the registry does not hold keeps the value from
    // before, which here is still the default.
    ReadIdeRegistryPreferences(*registry, prefs, nullptr);
    EXPECT_EQ(prefs.EditorFontName, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(prefs.EditorFontSize, 12);
    EXPECT_EQ(prefs.ReportExtensions, QStringLiteral("rpt"));
    EXPECT_EQ(prefs.EditorBkg, 0xEEEEEE);
    EXPECT_FALSE(prefs.Highlighting);
    EXPECT_EQ(prefs.TabPosition, defaults.TabPosition);
    // The settings component ends on the program's own product and section.
    EXPECT_EQ(registry->ProductName(), QStringLiteral("Vantrel"));
    EXPECT_EQ(registry->Section(), QStringLiteral("Report Window"));
}

TEST_F(IdeSettings, ALanguageFilesFontsAreTheDefaultsOfTheRegistryValues)
{
    QObject owner;
    TRegistry* registry = ProgramSettings(&owner);
    TLanguageFile language;
    // The language file gives a font as a quoted name, a comma and a size, and the reader has to
    // split it into two preferences.
    language.GridFont = "\"DejaVu Sans\", 12";
    language.EditorFont = "\"DejaVu Sans Mono\", 9";
    TIdePreferences prefs;
    ReadIdeRegistryPreferences(*registry, prefs, &language);
    EXPECT_EQ(prefs.GridFontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(prefs.GridFontSize, 12);
    EXPECT_EQ(prefs.EditorFontName, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(prefs.EditorFontSize, 9);

    // Just the size is written, so the next read has to mix its sources value by value: 8 from the
    // registry, the font name from the language file.
    write(QStringLiteral("Preferences\\Grid"), QStringLiteral("FontSize"), 8);
    // A new object, so that the font name cannot simply be left over from the first read.
    TIdePreferences again;
    ReadIdeRegistryPreferences(*registry, again, &language);
    EXPECT_EQ(again.GridFontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(again.GridFontSize, 8);
}

TEST_F(IdeSettings, ObjectFiltersAreReadOnlyWhenAskedFor)
{
    write(QStringLiteral("Filters\\1"), QStringLiteral("Name"), QStringLiteral("My Objects"));
    write(QStringLiteral("Filters\\1"), QStringLiteral("WhereClause"), QStringLiteral("owner = user"));
    write(QStringLiteral("Filters\\1"), QStringLiteral("IsDefault"), 1);
    write(QStringLiteral("Filters\\2"), QStringLiteral("Name"), QStringLiteral("Tables"));
    // There is no filter 3. Reading goes up from 1 and ends at the first number missing, so this
    // one is not found and two filters remain.
    write(QStringLiteral("Filters\\4"), QStringLiteral("Name"), QStringLiteral("after a gap"));
    QObject owner;
    TRegistry* registry = ProgramSettings(&owner);

    SetProgramArguments({QStringLiteral("Vantrel")});
    // The filters are already in the registry here, so the empty list comes from the missing
    // argument and not from missing data.
    EXPECT_TRUE(ReadIdeObjectFilters(*registry).isEmpty());

    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("LOADREGISTRYSETTINGS")});
    const QList<TIdeObjectFilter> filters = ReadIdeObjectFilters(*registry);
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].Name, QStringLiteral("My Objects"));
    EXPECT_EQ(filters[0].WhereClause, QStringLiteral("owner = user"));
    EXPECT_TRUE(filters[0].IsDefault);
    EXPECT_EQ(filters[1].Name, QStringLiteral("Tables"));
    // Filter 2 has no IsDefault value, and a missing one counts as false.
    EXPECT_FALSE(filters[1].IsDefault);
    EXPECT_EQ(registry->ProductName(), QStringLiteral("Vantrel"));
}

TEST_F(IdeSettings, FoldersOfTheIde)
{
    qztest::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("Preferences/Default")));
    // Written before a.ini, so that the order expected below is not the order of creation. The
    // upper-case extension checks that the case of ".ini" does not matter.
    dir.write(QStringLiteral("Preferences/Default/b.INI"), "[General]\n");
    dir.write(QStringLiteral("Preferences/Default/a.ini"), "[General]\n");
    dir.write(QStringLiteral("Preferences/Default/notes.txt"), "x");
    // A folder whose name looks like a set file; it must not be listed.
    QDir().mkpath(dir.file(QStringLiteral("Preferences/Default/folder.ini")));
    const QString ide = dir.path() + QLatin1Char('/');

    const QStringList files = PreferenceSetFiles(DefaultPreferenceSetFolder(ide));
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("/a.ini")));
    EXPECT_TRUE(files[1].endsWith(QStringLiteral("/b.INI")));
    EXPECT_TRUE(PreferenceSetFiles(dir.file(QStringLiteral("missing"))).isEmpty());

    SetProgramArguments({QStringLiteral("Vantrel")});
    EXPECT_TRUE(UserPreferenceSetFolder(ide).startsWith(ide + QStringLiteral("Preferences/")));
    // PREFPATH takes the place of the IDE's Preferences folder. The check looks at the start of
    // the path alone, because a part for the user follows.
    SetProgramArguments({QStringLiteral("Vantrel"), QStringLiteral("PREFPATH=/srv/prefs")});
    EXPECT_TRUE(UserPreferenceSetFolder(ide).startsWith(QStringLiteral("/srv/prefs/")));

    // An IDE folder that is not the user's (installed for everyone) gets no
    // folder per user: the user's own folder holds the user's sets, unless
    // such a folder is beside the IDE already.
    SetProgramArguments({QStringLiteral("Vantrel")});
    qztest::TempDir data;
    auto& env = UserFilesEnvironment();
    // The lambda holds data by reference, so the environment has to be put back before this test
    // ends and the folder object is gone.
    env.appDataFolder = [&] { return data.path(); };
    // Drops the user folder found earlier; otherwise the new application data folder might not be
    // looked at.
    ResetUserFilesCache();
    // Root may write whatever the permission bits say, so under root the folder is given to
    // another user id. Other users cannot give folders away and remove the write permission
    // instead. Both calls return 0 on success.
    const auto notTheUsers = [](const QString& folder) {
        const QByteArray path = QFile::encodeName(folder);
        return ::geteuid() == 0 ? ::chown(path.constData(), 65534, 65534) : ::chmod(path.constData(), 0555);
    };
    const QString user = GetWindowsUserName() + QLatin1Char('/');
    qztest::TempDir installed, installedWithSets;
    // Must come before the folder is taken away from the user: afterwards a normal user could not
    // create anything in it.
    ASSERT_TRUE(QDir().mkpath(installedWithSets.file(QStringLiteral("Preferences/")) + user));
    ASSERT_EQ(notTheUsers(installed.path()), 0);
    ASSERT_EQ(notTheUsers(installedWithSets.path()), 0);
    EXPECT_EQ(UserPreferenceSetFolder(installed.path() + QLatin1Char('/')),
              GetUserFolder(false) + QStringLiteral("Preferences/") + user);
    EXPECT_EQ(UserPreferenceSetFolder(installedWithSets.path() + QLatin1Char('/')),
              installedWithSets.path() + QStringLiteral("/Preferences/") + user);
    // A normal user needs write permission on a folder to delete what is in it, so the permission
    // is restored before the temporary folders are cleaned up. Root does not need this.
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(installed.path()).constData(), 0755);
        ::chmod(QFile::encodeName(installedWithSets.path()).constData(), 0755);
    }
    // Puts the default environment back and then clears the cache again, so that later tests do
    // not get a path inside the temporary folder.
    UserFilesEnvironment() = TUserFilesEnvironment();
    ResetUserFilesCache();

    // Without a folder the candidates are relative names with no leading slash; with one, a slash
    // is put between. The file directly in the folder comes before the one in the VORN subfolder.
    EXPECT_EQ(VornLocationFileCandidates(QString()), (QStringList{QStringLiteral("vorn.ldf"), QStringLiteral("VORN/vorn.ldf")}));
    EXPECT_EQ(VornLocationFileCandidates(QStringLiteral("/opt/ide")),
              (QStringList{QStringLiteral("/opt/ide/vorn.ldf"), QStringLiteral("/opt/ide/VORN/vorn.ldf")}));

    // No program registered for the IDE's documents: the program's own folder.
    QObject owner;
    TRegistry* registry = ProgramSettings(&owner);
    EXPECT_EQ(IdeFolder(*registry), GetProgramFolder());
}
