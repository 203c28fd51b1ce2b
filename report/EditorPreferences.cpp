#include "EditorPreferences.h"

#include "BlendColors.h"
#include "DravikCommonEditor.h"
#include "DravikCommonGraphics.h"
#include "IdeSettings.h"

#include <QFont>

namespace {

constexpr TColor kNavy = 0x800000;
constexpr TColor kSkyBlue = 0xF0CAA6; // red 166, green 202, blue 240
// "None": the format keeps no colour of its own.
constexpr TColor kColorNone = 0x1FFFFFFF;

void setFormat(TSyntAnalyzer* analyzer, const char* name, TColor color, TColor background, bool bold, bool italic,
               bool enabled)
{
    TSyntFormat* format = analyzer->FindFormat(QString::fromLatin1(name));
    if (!format)
        return;
    format->FontColor = color;
    format->BgColor = background;
    format->Bold = bold;
    format->Italic = italic;
    format->Enabled = enabled;
}

} // namespace

void ApplySyntaxStyles(TSyntAnalyzer* analyzer, const TIdePreferences& p)
{
    if (!analyzer)
        return;
    for (TSyntFormat& f : analyzer->Formats()) {
        f.FontName = p.EditorFontName;
        f.Charset = p.EditorFontCharset;
        f.FontSize = p.EditorFontSize;
    }
    const bool on = p.Highlighting;
    for (const char* name : {"text", "default", "identifier", "tag key", "tag ident", "tag properties"})
        setFormat(analyzer, name, p.EditorFontColor, p.EditorBkg, false, false, on);
    for (const char* name : {"string", "tag param"})
        setFormat(analyzer, name, p.StringsColor, p.StringsBkg, false, false, p.StringsEnabled && on);
    setFormat(analyzer, "number", p.NumbersColor, p.NumbersBkg, false, false, p.NumbersEnabled && on);
    for (const char* name : {"comment", "error content", "unknown content"})
        setFormat(analyzer, name, p.CommentColor, p.CommentBkg, false, true, p.CommentEnabled && on);
    for (const char* name : {"symbol", "tag bound"})
        setFormat(analyzer, name, p.SymbolsColor, p.SymbolsBkg, false, false, p.SymbolsEnabled && on);
    for (const char* name : {"reserved word", "CDATA"})
        setFormat(analyzer, name, p.KeywordsColor, p.KeywordsBkg, true, false, p.KeywordsEnabled && on);
    setFormat(analyzer, "current tag", kColorNone, kColorNone, true, true, on);
    // The selection stays readable on any editor background.
    const TColor marked = ColorDistance(kNavy, p.EditorBkg) >= 20 ? kNavy : kSkyBlue;
    // Formats of our own (the custom words) go plain with the others.
    if (!on)
        for (TSyntFormat& f : analyzer->Formats())
            f.Enabled = false;
    setFormat(analyzer, "marked block", clWhite, marked, false, false, true);
    analyzer->Apply();
}

void SetupEditor(TSyntaxMemo* editor, const TIdePreferences& p)
{
    if (!editor)
        return;
    editor->setAutoIndent(p.AutoIndent);
    editor->setBackspaceUnindents(true);
    // Smart tabs win over tab characters: a tab then indents to the stop
    // with blanks, as the other lines are indented.
    editor->setIndentationsUseTabs(p.UseTab && !p.SmartTab);
    editor->setTabIndents(p.SmartTab);
    editor->setTabWidth(p.TabPosition > 0 ? p.TabPosition : 2);
    editor->setIndentationWidth(p.TabPosition > 0 ? p.TabPosition : 2);
    editor->setFolding(QsciScintilla::NoFoldStyle);
    editor->setWrapMode(QsciScintilla::WrapNone);
    if (p.RightMargin > 0) {
        editor->setEdgeMode(QsciScintilla::EdgeLine);
        editor->setEdgeColumn(p.RightMargin);
    } else {
        editor->setEdgeMode(QsciScintilla::EdgeNone);
    }
    editor->SetPlainLook(QFont(p.EditorFontName, p.EditorFontSize), TColorToQColor(p.EditorFontColor),
                         TColorToQColor(p.EditorBkg));
    // Scrolling may show the last line at the top, as the old editor did.
    editor->SendScintilla(QsciScintillaBase::SCI_SETENDATLASTLINE, 0L);
}
