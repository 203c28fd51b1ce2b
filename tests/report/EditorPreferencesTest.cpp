// The SQL editor and its syntax formats as the preferences set them up.

#include "BlendColors.h"
#include "DravikCommonEditor.h"
#include "EditorPreferences.h"
#include "IdeSettings.h"

#include <Qsci/qscilexersql.h>

#include <gtest/gtest.h>

namespace {

using L = QsciLexerSQL;

const QColor kNavy(0, 0, 128), kTeal(0, 128, 128), kRed(255, 0, 0);

} // namespace

TEST(EditorPreferences, DefaultStylesAndHighlightingOff)
{
    TSyntAnalyzer analyzer;
    TIdePreferences prefs;
    ApplySyntaxStyles(&analyzer, prefs);
    EXPECT_EQ(analyzer.Lexer()->font(L::Default).family(), QStringLiteral("Courier New"));
    EXPECT_EQ(analyzer.Lexer()->font(L::Default).pointSize(), 10);
    EXPECT_EQ(analyzer.Lexer()->color(L::Default), kNavy);
    EXPECT_EQ(analyzer.Lexer()->color(L::Keyword), kTeal);
    EXPECT_TRUE(analyzer.Lexer()->font(L::Keyword).bold());
    EXPECT_EQ(analyzer.Lexer()->color(L::Comment), kRed);
    EXPECT_TRUE(analyzer.Lexer()->font(L::Comment).italic());
    EXPECT_FALSE(analyzer.Lexer()->font(L::Identifier).bold());
    EXPECT_EQ(analyzer.FindFormat(QStringLiteral("marked block"))->BgColor, 0x800000);

    prefs.Highlighting = false;
    prefs.EditorFontName = QStringLiteral("DejaVu Sans Mono");
    prefs.EditorFontSize = 13;
    ApplySyntaxStyles(&analyzer, prefs);
    for (const TSyntFormat& f : analyzer.Formats())
        EXPECT_EQ(f.Enabled, f.DisplayName == QLatin1String("marked block")) << f.DisplayName.toStdString();
    for (int style : {int(L::Keyword), int(L::Comment), int(L::Number), int(L::SingleQuotedString), int(L::Operator)}) {
        EXPECT_EQ(analyzer.Lexer()->color(style), kNavy) << style;
        EXPECT_FALSE(analyzer.Lexer()->font(style).bold()) << style;
        EXPECT_FALSE(analyzer.Lexer()->font(style).italic()) << style;
        EXPECT_EQ(analyzer.Lexer()->font(style).pointSize(), 13) << style;
        EXPECT_EQ(analyzer.Lexer()->font(style).family(), QStringLiteral("DejaVu Sans Mono")) << style;
    }

    // One class switched off alone shows plain; the others keep their look.
    prefs.Highlighting = true;
    prefs.CommentEnabled = false;
    ApplySyntaxStyles(&analyzer, prefs);
    EXPECT_EQ(analyzer.Lexer()->color(L::Comment), kNavy);
    EXPECT_EQ(analyzer.Lexer()->color(L::Keyword), kTeal);
}

TEST(EditorPreferences, MarkedBlockStaysVisibleOnANavyBackground)
{
    const struct {
        TColor background;
        TColor marked;
    } cases[] = {{clWindow, 0x800000}, {0xFFFFFF, 0x800000}, {0x800000, 0xF0CAA6}, {0x780000, 0xF0CAA6}};
    for (const auto& c : cases) {
        TSyntAnalyzer analyzer;
        TIdePreferences prefs;
        prefs.EditorBkg = c.background;
        ApplySyntaxStyles(&analyzer, prefs);
        const TSyntFormat* marked = analyzer.FindFormat(QStringLiteral("marked block"));
        EXPECT_EQ(marked->BgColor, c.marked) << std::hex << c.background;
        EXPECT_EQ(marked->FontColor, clWhite);
    }
}

TEST(EditorPreferences, TabsIndentAndRightMargin)
{
    const struct {
        bool useTab, smartTab;
        int tabPosition, rightMargin;
        bool tabCharacters, tabIndents;
        QsciScintilla::EdgeMode edge;
    } cases[] = {
        {false, false, 2, 0, false, false, QsciScintilla::EdgeNone},
        {true, false, 4, 80, true, false, QsciScintilla::EdgeLine},
        {true, true, 8, 0, false, true, QsciScintilla::EdgeNone}, // smart tabs win
        {false, true, 3, 120, false, true, QsciScintilla::EdgeLine},
    };
    for (const auto& c : cases) {
        TSyntaxMemo editor;
        TIdePreferences prefs;
        prefs.UseTab = c.useTab;
        prefs.SmartTab = c.smartTab;
        prefs.TabPosition = c.tabPosition;
        prefs.RightMargin = c.rightMargin;
        prefs.AutoIndent = !c.useTab;
        SetupEditor(&editor, prefs);
        SCOPED_TRACE(c.tabPosition);
        EXPECT_EQ(editor.indentationsUseTabs(), c.tabCharacters);
        EXPECT_EQ(editor.tabIndents(), c.tabIndents);
        EXPECT_EQ(editor.tabWidth(), c.tabPosition);
        EXPECT_EQ(editor.indentationWidth(), c.tabPosition);
        EXPECT_EQ(editor.edgeMode(), c.edge);
        if (c.rightMargin > 0) {
            EXPECT_EQ(editor.edgeColumn(), c.rightMargin);
        }
        EXPECT_EQ(editor.autoIndent(), !c.useTab);
        EXPECT_EQ(editor.wrapMode(), QsciScintilla::WrapNone);
        EXPECT_EQ(editor.folding(), QsciScintilla::NoFoldStyle);
    }
}
