#include "DravikCommonEditor.h"
#include "TestSupport.h"

#include <Qsci/qscilexersql.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <functional>

namespace {

TStringList keywordFile()
{
    TStringList list;
    list.LoadFromFile(qztest::sourceDir() + QStringLiteral("/resources/default.kwf"));
    return list;
}

class EditorHelpers : public ::testing::Test {
protected:
    EditorHelpers()
    {
        editor.resize(400, 300);
        editor.SetSyntAnalyzer(&analyzer);
    }
    TSyntAnalyzer analyzer;
    TSyntaxMemo editor;
};

} // namespace

TEST_F(EditorHelpers, TokenKindsComeFromTheSqlLexerThroughTheFormatNames)
{
    ExpandKeywordSections(&analyzer, keywordFile());
    analyzer.Tags(5).Add(QStringLiteral("mine"));
    analyzer.Apply();
    const QString text = QStringLiteral("select a, 'x y' from \"My Tab\" -- note\n"
                                        "/* block */ where n = 12.5 and nvl(mine, 1) > 0;");
    editor.setText(text);
    const struct {
        const char* at; // the first occurrence of this text
        int offset;
        int kind;
    } cases[] = {
        {"select", 0, tkReservedWord}, {"select", 5, tkReservedWord}, {" a", 1, tkIdentifier},
        {",", 0, tkSymbol},            {"'x y'", 2, tkString},         {"\"My Tab\"", 3, tkIdentifier},
        {"-- note", 4, tkComment},     {"/* block */", 9, tkComment},  {"12.5", 3, tkNumber},
        {"nvl", 1, tkReservedWord},    {"mine", 0, tkCustom},          {"(", 0, tkSymbol},
        {" a", 0, tkNone},             {";", 0, tkSymbol},
    };
    for (const auto& c : cases) {
        const int pos = int(text.indexOf(QString::fromUtf8(c.at))) + c.offset;
        EXPECT_EQ(GetTokenKind(&editor, pos), c.kind) << c.at << " +" << c.offset;
    }
    EXPECT_EQ(GetTokenKind(&editor, -1), tkNone);
    EXPECT_EQ(GetTokenKind(&editor, int(text.size())), tkNone);
    EXPECT_EQ(GetTokenKind(nullptr, 0), tkNone);
}

TEST_F(EditorHelpers, KeywordsAreOnlyKnownOnceTheirSectionsAreExpanded)
{
    editor.setText(QStringLiteral("select x from dual"));
    EXPECT_EQ(GetTokenKind(&editor, 0), tkIdentifier);
    ExpandKeywordSections(&analyzer, keywordFile());
    EXPECT_EQ(GetTokenKind(&editor, 0), tkReservedWord);
    EXPECT_EQ(GetTokenKind(&editor, 9), tkReservedWord);
    // A list changed later reaches the editor too, also when it becomes empty.
    analyzer.Tags(1).Clear();
    analyzer.Apply();
    EXPECT_EQ(GetTokenKind(&editor, 0), tkIdentifier);
}

TEST_F(EditorHelpers, TokenAtGivesTheWholeTokenAndItsStart)
{
    ExpandKeywordSections(&analyzer, keywordFile());
    const QString text = QStringLiteral("select nvl(a,1)  'it''s' from dual");
    editor.setText(text);
    const struct {
        int pos;
        const char* token;
        int start;
    } cases[] = {
        {0, "select", 0},    {5, "select", 0},  {8, "nvl", 7},   {10, "(", 10},
        {19, "'it''s'", 17}, {33, "dual", 30},  {6, "", -7},     {15, "", -7},
    };
    for (const auto& c : cases) {
        int start = -7;
        EXPECT_EQ(GetTokenAt(&editor, c.pos, start), QString::fromUtf8(c.token)) << c.pos;
        EXPECT_EQ(start, c.start) << c.pos;
    }
}

TEST_F(EditorHelpers, TokensCountCharactersNotBytes)
{
    const QString text = QStringLiteral("select 'Grüße 😀' , größe from dual");
    editor.setText(text);
    int start = -1;
    const int quote = int(text.indexOf(QLatin1Char('\'')));
    EXPECT_EQ(GetTokenAt(&editor, quote + 3, start), QStringLiteral("'Grüße 😀'"));
    EXPECT_EQ(start, quote);
    EXPECT_EQ(GetTokenKind(&editor, int(text.indexOf(QLatin1Char(',')))), tkSymbol);
    const int word = int(text.indexOf(QStringLiteral("dual")));
    EXPECT_EQ(GetTokenAt(&editor, word + 2, start), QStringLiteral("dual"));
    EXPECT_EQ(start, word);
    // The index follows edits.
    editor.setText(QStringLiteral("x 'ab'"));
    EXPECT_EQ(GetTokenAt(&editor, 3, start), QStringLiteral("'ab'"));
    EXPECT_EQ(editor.CharPos(editor.BytePos(4)), 4);
}

TEST(KeywordSections, SectionEntriesAreReplacedByTheirWordsAndSorted)
{
    TStringList keywords;
    keywords.SetText(QStringLiteral("; comment before any section\n"
                                    "[A]\none\n\ntwo\n"
                                    "[B]\nthree\n"
                                    "[C]\nfour\n"));
    TSyntAnalyzer analyzer;
    for (int set = 1; set <= TSyntAnalyzer::kKeywordSets; ++set)
        analyzer.Tags(set).Clear();
    TStringList& tags = analyzer.Tags(1);
    tags.Add(QStringLiteral("zeta"));
    tags.Add(QStringLiteral("[b]"));
    tags.Add(QStringLiteral("[a]"));
    tags.Add(QStringLiteral("[missing]"));
    analyzer.Tags(6).Add(QStringLiteral("[C]"));
    ExpandKeywordSections(&analyzer, keywords);
    EXPECT_EQ(tags.toList(), QStringList({"one", "three", "two", "zeta"}));
    EXPECT_EQ(analyzer.Tags(6).toList(), QStringList({"four"}));
    EXPECT_EQ(QByteArray(analyzer.keywords(1)), QByteArray("one three two zeta"));
    EXPECT_EQ(analyzer.keywords(2), nullptr);
}

TEST(KeywordSections, TheShippedKeywordFileFillsTheDefaultSets)
{
    TStringList file;
    file.LoadFromFile(qztest::sourceDir() + QStringLiteral("/resources/default.kwf"));
    TSyntAnalyzer analyzer;
    ExpandKeywordSections(&analyzer, file);
    const QList<QByteArray> reserved = QByteArray(analyzer.keywords(1)).split(' ');
    for (const char* word : {"select", "update", "insert", "begin", "declare", "then", "else", "loop", "nvl", "to_char"})
        EXPECT_TRUE(reserved.contains(word)) << word;
    EXPECT_TRUE(QByteArray(analyzer.keywords(4)).split(' ').contains("prompt"));
    for (int set = 1; set <= TSyntAnalyzer::kKeywordSets; ++set)
        for (int i = 0; i < analyzer.Tags(set).Count(); ++i)
            EXPECT_FALSE(analyzer.Tags(set)[i].startsWith(QLatin1Char('['))) << set;
}

TEST_F(EditorHelpers, EditTextIsCutBackToALineEnd)
{
    editor.setText(QStringLiteral("ab\ncd\nef"));
    const struct {
        int position;
        const char* expected;
    } cases[] = {{0, "ab\ncd\nef"}, {-3, "ab\ncd\nef"}, {2, ""}, {3, "ab\n"}, {5, "ab\n"}, {6, "ab\ncd\n"}, {99, "ab\ncd\n"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetEditText(&editor, c.position), QString::fromUtf8(c.expected)) << c.position;
    EXPECT_EQ(GetEditText(nullptr, 0), QString());
}

TEST_F(EditorHelpers, TextIsReplacedInAReadOnlyEditorThatStaysReadOnly)
{
    editor.setReadOnly(true);
    SetMemoText(&editor, QStringLiteral("select 1 from dual"));
    EXPECT_EQ(editor.text(), QStringLiteral("select 1 from dual"));
    EXPECT_TRUE(editor.isReadOnly());
}

TEST_F(EditorHelpers, CaretMovesAndCentresItsLine)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    editor.setText(lines.join(QLatin1Char('\n')));
    editor.show();

    SetMemoCaretPos(&editor, 3, 100, false);
    EXPECT_EQ(MemoCaretLine(&editor), 100);
    EXPECT_EQ(EditCaretColumn(&editor), 3);
    const int plainFirst = editor.firstVisibleLine();

    SetMemoCaretPos(&editor, 0, 0, false);
    SetMemoCaretPos(&editor, 2, 100, true);
    EXPECT_EQ(MemoCaretLine(&editor), 100);
    EXPECT_EQ(EditCaretColumn(&editor), 2);
    const int visible = int(editor.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    const int centredFirst = editor.firstVisibleLine();
    // Scrolled on past the line, so that it stands about half a window up.
    EXPECT_GT(centredFirst, plainFirst);
    EXPECT_NEAR(100 - centredFirst, visible / 2, 2);
    EXPECT_EQ(MemoCaretLine(nullptr), 0);
}

TEST(EditCaret, ColumnOfTheSelectionStartInItsLine)
{
    QPlainTextEdit plain;
    plain.setPlainText(QStringLiteral("ab\ncdef"));
    QTextCursor c = plain.textCursor();
    c.setPosition(7);
    c.setPosition(5, QTextCursor::KeepAnchor);
    plain.setTextCursor(c);
    EXPECT_EQ(EditCaretColumn(&plain), 2);

    QLineEdit line(QStringLiteral("abcdef"));
    line.setCursorPosition(4);
    EXPECT_EQ(EditCaretColumn(&line), 4);
    line.setSelection(1, 3);
    EXPECT_EQ(EditCaretColumn(&line), 1);

    TSyntaxMemo memo;
    memo.setText(QStringLiteral("first\nsecond line"));
    memo.setSelection(1, 8, 1, 3);
    EXPECT_EQ(EditCaretColumn(&memo), 3);

    QLabel label;
    EXPECT_EQ(EditCaretColumn(&label), 0);
    EXPECT_EQ(EditCaretColumn(nullptr), 0);
}

TEST_F(EditorHelpers, LexerNameAndLineHeight)
{
    EXPECT_EQ(GetLexerName(&editor), QStringLiteral("SQL"));
    analyzer.LexerName = QStringLiteral("PL/SQL");
    EXPECT_EQ(GetLexerName(&editor), QStringLiteral("PL/SQL"));
    TSyntaxMemo plain;
    EXPECT_EQ(GetLexerName(&plain), QString());
    EXPECT_EQ(GetLexerName(nullptr), QString());
    EXPECT_GT(GetMemoLineHeight(&editor), 0);
}

TEST_F(EditorHelpers, FormatsAreSetByNameAndFontsOnAll)
{
    const QsciLexer& lexer = *analyzer.Lexer();
    SetSyntaxFont(&analyzer, QStringLiteral("DejaVu Sans Mono"), 1, 14, -1);
    EXPECT_EQ(lexer.color(QsciLexerSQL::Keyword), TColorToQColor(0x808000)); // colour kept
    EXPECT_EQ(lexer.font(QsciLexerSQL::Comment).pointSize(), 14);
    EXPECT_EQ(lexer.font(QsciLexerSQL::Identifier).family(), QStringLiteral("DejaVu Sans Mono"));

    TSyntFormatStyle look;
    look.FontColor = 0x0000FF;
    look.BgColor = 0xFFFFFF;
    look.Bold = true;
    SetSyntaxFormat(&analyzer, QStringLiteral("RESERVED WORD"), look);
    EXPECT_EQ(lexer.color(QsciLexerSQL::Keyword), QColor(255, 0, 0));
    EXPECT_EQ(lexer.color(QsciLexerSQL::PlusKeyword), QColor(255, 0, 0));
    EXPECT_TRUE(lexer.font(QsciLexerSQL::Keyword).bold());
    EXPECT_FALSE(lexer.font(QsciLexerSQL::Keyword).italic());
    // The attached editor shows it (Scintilla keeps red in the low byte too).
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, QsciLexerSQL::Keyword), 0x0000FFL);

    // A format switched off shows as plain text; the others keep their look.
    SetSyntaxFont(&analyzer, QStringLiteral("DejaVu Sans Mono"), 1, 14, 0x008000);
    look.Enabled = false;
    look.FontColor = 0x0000FF;
    SetSyntaxFormat(&analyzer, QStringLiteral("comment"), look);
    EXPECT_EQ(lexer.color(QsciLexerSQL::Comment), QColor(0, 128, 0));
    EXPECT_FALSE(lexer.font(QsciLexerSQL::Comment).bold());
    EXPECT_EQ(lexer.color(QsciLexerSQL::Keyword), QColor(0, 128, 0));

    SetSyntaxFormat(&analyzer, QStringLiteral("no such format"), look);
    SetSyntaxFormat(nullptr, QStringLiteral("comment"), look);
}

// An editor whose look waits gets its lexer on the first ask for styles or
// measures, or on its first paint, and then looks as one given the lexer at
// once: the plain look set meanwhile yields to the lexer's. An analyser that
// comes from a source is made on that ask too (or when it is asked for
// itself, its lexer still waiting), once.
TEST(WaitingLook, TheLexerComesOnTheFirstAskAndLooksAsIfGivenAtOnce)
{
    const QString text = QStringLiteral("select a from dual");
    const auto prepare = [](TSyntAnalyzer& analyzer) {
        ExpandKeywordSections(&analyzer, keywordFile());
        SetSyntaxFont(&analyzer, QStringLiteral("DejaVu Sans Mono"), 1, 24, 0x008000);
    };
    enum Given { AtOnce, Waiting, FromSource };
    const auto setUp = [&](TSyntaxMemo& editor, TSyntAnalyzer& analyzer, Given given, int& made) {
        editor.resize(400, 300);
        if (given != AtOnce)
            editor.LetLookWaitForUse();
        if (given == FromSource) {
            editor.SetSyntAnalyzerSource([&] {
                ++made;
                prepare(analyzer);
                return &analyzer;
            });
        } else {
            prepare(analyzer);
            editor.SetSyntAnalyzer(&analyzer);
        }
        editor.SetPlainLook(QFont(QStringLiteral("DejaVu Sans"), 7), QColor(255, 0, 0), QColor(0, 0, 255));
        editor.setText(text);
    };
    TSyntAnalyzer shownAnalyzer;
    TSyntaxMemo shown;
    int shownMade = 0;
    setUp(shown, shownAnalyzer, AtOnce, shownMade);
    const struct {
        const char* ask;
        std::function<void(TSyntaxMemo&)> run;
    } asks[] = {
        {"token kind", [](TSyntaxMemo& e) { GetTokenKind(&e, 0); }},
        {"line height", [](TSyntaxMemo& e) { GetMemoLineHeight(&e); }},
        {"caret moved", [](TSyntaxMemo& e) { SetMemoCaretPos(&e, 0, 0, true); }},
        {"painted", [](TSyntaxMemo& e) { e.grab(); }},
    };
    for (const auto& a : asks) {
        for (const Given given : {Waiting, FromSource}) {
            TSyntAnalyzer analyzer;
            TSyntaxMemo editor;
            int made = 0;
            setUp(editor, analyzer, given, made);
            EXPECT_EQ(editor.lexer(), nullptr) << a.ask;
            EXPECT_EQ(made, 0) << a.ask;
            a.run(editor);
            EXPECT_EQ(made, given == FromSource ? 1 : 0) << a.ask;
            ASSERT_EQ(editor.lexer(), analyzer.Lexer()) << a.ask;
            EXPECT_EQ(GetTokenKind(&editor, 0), tkReservedWord) << a.ask;
            EXPECT_EQ(GetMemoLineHeight(&editor), GetMemoLineHeight(&shown)) << a.ask;
            for (const long style : {long(QsciScintillaBase::STYLE_DEFAULT), long(QsciLexerSQL::Keyword)}) {
                EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, style),
                          shown.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, style))
                    << a.ask << " style " << style;
                EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, style),
                          shown.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, style))
                    << a.ask << " style " << style;
                EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, style),
                          shown.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, style))
                    << a.ask << " style " << style;
            }
        }
    }
    TSyntAnalyzer analyzer;
    TSyntaxMemo editor;
    int made = 0;
    setUp(editor, analyzer, FromSource, made);
    EXPECT_EQ(editor.SyntAnalyzer(), &analyzer);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(editor.lexer(), nullptr);
    editor.grab();
    EXPECT_EQ(editor.lexer(), analyzer.Lexer());
    EXPECT_EQ(editor.SyntAnalyzer(), &analyzer);
    EXPECT_EQ(made, 1);
}
