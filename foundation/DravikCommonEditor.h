#pragma once
// The syntax-highlighting editor of every window (the SQL editor, the text
// editor windows, the query builder's editors) and the helpers that read and
// move its caret, text and tokens.
//
// TSyntAnalyzer is the analyser of one language: a QScintilla lexer of that
// language whose styles are grouped into named syntax formats ("comment",
// "reserved word", "string", "tag param", ...), which the preferences colour
// by name, and whose keyword sets are tag lists that may name sections of
// the keyword file ("[SQL Keywords]"), expanded by ExpandKeywordSections.
// Oracle SQL, PL/SQL and SQL*Plus command scripts share the SQL lexer, which
// knows the SQL*Plus words; Java, XML and HTML have lexers of their own; plain
// text has none.
//
// TSyntaxMemo is a QsciScintilla that uses such an analyser. Positions are
// character offsets into the text from 0; lines and columns count from 0.
// GUI thread only.

#include "BlendColors.h"
#include "StringList.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

// One named look of the analyser, shared by the lexer styles it lists.
struct TSyntFormat {
    QString DisplayName;
    QList<int> Styles; // the lexer's style numbers; empty for editor-wide looks
    QString FontName;
    int FontSize = 10;
    int Charset = 1;
    TColor FontColor = clWindowText;
    TColor BgColor = clWindow;
    bool Bold = false;
    bool Italic = false;
    bool Enabled = true;
};

// The settings SetSyntaxFormat gives a format, by name.
struct TSyntFormatStyle {
    TColor BgColor = clWindow;
    bool Enabled = true;
    bool Italic = false;
    bool Bold = false;
    TColor FontColor = clWindowText;
};

class TSyntAnalyzer : public QObject {
    Q_OBJECT
public:
    // Keyword sets 1 to 8 of the lexer: 1 the language's words (for SQL the
    // reserved words), 2 its second list, 3 unused, 4 command words, 5 to 8
    // custom words.
    static constexpr int kKeywordSets = 8;

    // The SQL analyser.
    explicit TSyntAnalyzer(QObject* parent = nullptr);
    // The analyser of a lexer name: "SQL", "PL/SQL", "COMMAND", "JAVA",
    // "XML", "HTML", or "NONE" (and any other name) for plain text.
    TSyntAnalyzer(const QString& lexerName, QObject* parent);

    QString LexerName = QStringLiteral("SQL");

    // The lexer that styles an editor; nullptr for plain text.
    QsciLexer* Lexer() const { return lexer_; }

    std::vector<TSyntFormat>& Formats() { return formats_; }
    const std::vector<TSyntFormat>& Formats() const { return formats_; }
    // The first format of that display name, ignoring case; nullptr if none.
    TSyntFormat* FindFormat(const QString& displayName);
    // The format a lexer style belongs to; nullptr for none.
    const TSyntFormat* FormatOfStyle(int style) const;

    // The tag list of keyword set 1 to 8: words, or "[Section]" entries.
    TStringList& Tags(int set);
    // Pushes the formats' looks and the tag lists into the lexer; attached
    // editors are restyled.
    void Apply();

    // The words of a keyword set as the lexer hands them to the editor:
    // the tag list's, or (for a language that is not SQL) the lexer's own
    // when the list is empty; nullptr for none.
    const char* keywords(int set) const;

signals:
    // After Apply; keywordsChanged when a keyword list is not what it was.
    void analyzerChanged(bool keywordsChanged);

private:
    void makeLexer(const QString& lexerName);
    const char* ownKeywords(int set) const;
    template <class Base>
    friend class TKeywordLexer;

    QsciLexer* lexer_ = nullptr;
    // The SQL lexer's own word lists are not Oracle's: only the tag lists count.
    bool tagListsOnly_ = true;
    std::vector<TSyntFormat> formats_;
    std::array<TStringList, kKeywordSets> tags_;
    std::array<QByteArray, kKeywordSets> words_; // what keywords() hands out
};

class TSyntaxMemo : public QsciScintilla {
    Q_OBJECT
public:
    explicit TSyntaxMemo(QWidget* parent = nullptr);

    // The analyser (not owned); nullptr for plain text. One that is to come
    // from its source is made now.
    TSyntAnalyzer* SyntAnalyzer() const;
    void SetSyntAnalyzer(TSyntAnalyzer* analyzer);
    // The analyser comes from source when it is first asked for or its
    // lexer is needed (EnsureLook): making an analyser expands its keywords
    // and styles, which an editor that is never shown need not do. Only an
    // editor whose look may wait and that has no analyser yet waits for it;
    // any other takes it at once.
    void SetSyntAnalyzerSource(std::function<TSyntAnalyzer*()> source);
    // From now on the first analyser's lexer reaches the editor only when
    // the editor is first painted or its styles or measures are asked for
    // (EnsureLook): the lexer's fonts are matched and measured as soon as
    // the editor lays out text, which an editor that is never painted need
    // not do.
    void LetLookWaitForUse() { lookMayWait_ = true; }
    // The look of text without a lexer. While a lexer waits it has no
    // effect, as with a lexer set, and is kept for the editor's own
    // defaults, set after the lexer when it comes.
    void SetPlainLook(const QFont& font, const QColor& color, const QColor& paper);
    // Hands a waiting lexer (and the plain look) to the editor.
    void EnsureLook();

    // Text between two character positions.
    QString TextRange(int from, int to) const;
    // Length in characters (UTF-16 code units, as QString counts).
    int TextLength() const;
    // Character position <-> the byte position Scintilla counts in.
    int BytePos(int charPos) const;
    int CharPos(int bytePos) const;
    // The lexer style at a character position, styling the text up to it
    // first (the editor styles lazily, when it paints).
    int StyleAt(int charPos);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void refreshLook(bool keywordsChanged);
    void unscrollWhenAllFits();
    // The text and the byte offset of every character, kept until the text
    // changes: token scans ask for neighbouring positions one by one.
    void indexText() const;

    void takeAnalyzerFromSource();

    TSyntAnalyzer* analyzer_ = nullptr;
    std::function<TSyntAnalyzer*()> analyzerSource_;
    bool lookMayWait_ = false;
    bool lexerWaits_ = false;
    struct PlainLook {
        QFont font;
        QColor color, paper;
    };
    std::optional<PlainLook> plainLook_; // kept while the lexer waits
    mutable bool indexed_ = false;
    mutable QString text_;
    mutable std::vector<int> byteOf_; // byteOf_[i]: byte offset of character i; one more for the end
};

// Token kinds of GetTokenKind.
enum TTokenKind {
    tkNone = 0,
    tkIdentifier = 2,
    tkString = 3,
    tkNumber = 4,
    tkSymbol = 5,
    tkReservedWord = 6,
    tkComment = 7,
    tkCustom = 10,
};

// Moves the caret to (column, line); with centre the line is brought to
// about the middle of the window.
void SetMemoCaretPos(TSyntaxMemo* editor, int column, int line, bool centre);
// The caret's line; 0 without an editor.
int MemoCaretLine(TSyntaxMemo* editor);
// The caret's column in a multi-line edit control (the editor, a plain or
// rich text edit, a line edit): the selection start within its line; 0
// without a control.
int EditCaretColumn(QWidget* edit);
// The line break the editor writes: CR LF, CR or LF by its end-of-line mode.
QString EditorLineBreak(const QsciScintilla& editor);
// The editor's text; with a position of 1 or more only the first position
// characters, cut back to end with a line feed (empty when they hold none).
QString GetEditText(TSyntaxMemo* editor, int position);
// Replaces the text even in a read-only editor.
void SetMemoText(TSyntaxMemo* editor, const QString& text);
// The height of a line in pixels.
int GetMemoLineHeight(TSyntaxMemo* editor);
// The analyser's lexer name; empty without one.
QString GetLexerName(TSyntaxMemo* editor);
// The kind of the token at the position, by the name of its syntax format.
int GetTokenKind(TSyntaxMemo* editor, int position);
// The text of the token at the position and its first position; empty (and
// start unchanged) where the kind is none.
QString GetTokenAt(TSyntaxMemo* editor, int position, int& start);
// Replaces every "[Section]" entry of the analyser's tag lists by the words
// of that section of the keyword list ("default.kwf"), sorted.
void ExpandKeywordSections(TSyntAnalyzer* analyzer, const TStringList& keywords);
// Gives the first format of that display name (case ignored) these settings.
void SetSyntaxFormat(TSyntAnalyzer* analyzer, const QString& formatName, const TSyntFormatStyle& style);
// Every format gets the font; its colour too unless color is -1.
void SetSyntaxFont(TSyntAnalyzer* analyzer, const QString& fontName, int charset, int size, TColor color);

namespace qzedit {

// One tag list's expansion: every entry that begins with "[" (from the last
// to the first) is replaced by the non-empty lines that follow the line
// equal to it (case ignored) in the keyword list, up to the next line that
// begins with "["; the list ends sorted. No GUI needed.
void expandKeywordSections(TStringList& tags, const TStringList& keywords);

} // namespace qzedit
