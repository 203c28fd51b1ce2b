#include "DravikCommonEditor.h"

#include "DravikCommonFiles.h"
#include "DravikCommonGrid.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>

#include <QFontInfo>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace {

// Scintilla's SQL lexer has no name for the style of its second word list.
constexpr int kDatabaseObjectStyle = 16;
// The last style number a lexer may use.
constexpr int kLastStyle = 127;

TSyntFormat makeFormat(const QString& name, QList<int> styles, TColor color, bool bold = false, bool italic = false)
{
    TSyntFormat f;
    f.DisplayName = name;
    f.Styles = std::move(styles);
    f.FontName = QStringLiteral("Courier New");
    f.FontColor = color;
    f.Bold = bold;
    f.Italic = italic;
    return f;
}

constexpr TColor kNavy = 0x800000;
constexpr TColor kTeal = 0x808000;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kRed = 0x0000FF;

} // namespace

// A lexer of the language that asks its analyser for the keyword lists.
template <class Base>
class TKeywordLexer : public Base {
public:
    TKeywordLexer(const TSyntAnalyzer* owner, QObject* parent) : Base(parent), owner_(owner) {}
    const char* keywords(int set) const override
    {
        const char* own = owner_->ownKeywords(set);
        if (own || owner_->tagListsOnly_)
            return own;
        return Base::keywords(set);
    }

private:
    const TSyntAnalyzer* owner_;
};

namespace {

std::vector<TSyntFormat> sqlFormats()
{
    using L = QsciLexerSQL;
    return {
        makeFormat(QStringLiteral("default"), {L::Default}, kNavy),
        makeFormat(QStringLiteral("comment"),
                   {L::Comment, L::CommentLine, L::CommentDoc, L::CommentLineHash, L::CommentDocKeyword,
                    L::CommentDocKeywordError, L::PlusComment},
                   kRed, false, true),
        makeFormat(QStringLiteral("number"), {L::Number}, kBlue),
        makeFormat(QStringLiteral("reserved word"), {L::Keyword, L::PlusKeyword}, kTeal, true),
        // Double quotes name objects in Oracle SQL; only single quotes make strings.
        makeFormat(QStringLiteral("string"), {L::SingleQuotedString, L::PlusPrompt}, kBlue),
        makeFormat(QStringLiteral("identifier"),
                   {L::Identifier, L::DoubleQuotedString, L::QuotedIdentifier, kDatabaseObjectStyle}, kNavy),
        makeFormat(QStringLiteral("symbol"), {L::Operator, L::QuotedOperator}, kNavy),
        makeFormat(QStringLiteral("custom"), {L::KeywordSet5, L::KeywordSet6, L::KeywordSet7, L::KeywordSet8}, kTeal),
    };
}

std::vector<TSyntFormat> javaFormats()
{
    using L = QsciLexerJava;
    return {
        makeFormat(QStringLiteral("default"), {L::Default}, kNavy),
        makeFormat(QStringLiteral("comment"),
                   {L::Comment, L::CommentLine, L::CommentDoc, L::CommentLineDoc, L::CommentDocKeyword,
                    L::CommentDocKeywordError},
                   kRed, false, true),
        makeFormat(QStringLiteral("number"), {L::Number}, kBlue),
        makeFormat(QStringLiteral("reserved word"), {L::Keyword, L::KeywordSet2}, kTeal, true),
        makeFormat(QStringLiteral("string"), {L::DoubleQuotedString, L::SingleQuotedString, L::UnclosedString}, kBlue),
        makeFormat(QStringLiteral("identifier"), {L::Identifier, L::GlobalClass}, kNavy),
        makeFormat(QStringLiteral("symbol"), {L::Operator}, kNavy),
    };
}

// XML and HTML share the styles of the HTML lexer; scripts inside an HTML
// page take the looks of the same names.
std::vector<TSyntFormat> markupFormats()
{
    using L = QsciLexerHTML;
    return {
        makeFormat(QStringLiteral("text"),
                   {L::Default, L::SGMLDefault, L::SGMLBlockDefault, L::JavaScriptDefault, L::JavaScriptWord}, kNavy),
        // The tag names are the keywords of a page.
        makeFormat(QStringLiteral("reserved word"), {L::Tag, L::SGMLCommand, L::JavaScriptKeyword}, kTeal, true),
        makeFormat(QStringLiteral("tag key"), {L::Attribute}, kNavy),
        makeFormat(QStringLiteral("tag param"),
                   {L::HTMLDoubleQuotedString, L::HTMLSingleQuotedString, L::HTMLValue, L::SGMLDoubleQuotedString,
                    L::SGMLSingleQuotedString},
                   kBlue),
        makeFormat(QStringLiteral("tag properties"), {L::SGMLParameter, L::SGMLSpecial}, kNavy),
        makeFormat(QStringLiteral("tag bound"), {L::XMLTagEnd, L::XMLStart, L::XMLEnd, L::OtherInTag, L::JavaScriptStart},
                   kNavy),
        makeFormat(QStringLiteral("number"), {L::HTMLNumber, L::JavaScriptNumber}, kBlue),
        makeFormat(QStringLiteral("string"),
                   {L::JavaScriptDoubleQuotedString, L::JavaScriptSingleQuotedString, L::JavaScriptUnclosedString,
                    L::JavaScriptRegex},
                   kBlue),
        makeFormat(QStringLiteral("comment"),
                   {L::HTMLComment, L::SGMLComment, L::SGMLParameterComment, L::JavaScriptComment,
                    L::JavaScriptCommentLine, L::JavaScriptCommentDoc},
                   kRed, false, true),
        makeFormat(QStringLiteral("symbol"), {L::Entity, L::SGMLEntity, L::JavaScriptSymbol}, kNavy),
        makeFormat(QStringLiteral("CDATA"), {L::CDATA}, kTeal, true),
        makeFormat(QStringLiteral("unknown content"), {L::UnknownTag, L::UnknownAttribute}, kRed, false, true),
        makeFormat(QStringLiteral("error content"), {L::SGMLError}, kRed, false, true),
    };
}

} // namespace

namespace {

// The bold and italic faces of a family the font database does not hold
// (Courier New, where it is not installed) are taken from the family its
// plain face was matched to: asked for by the missing name, each style is
// matched again through the font configuration's substitutes.
QFont fontOf(const TSyntFormat& f, bool styled)
{
    QFont font(f.FontName.isEmpty() ? QStringLiteral("Courier New") : f.FontName, f.FontSize);
    if (styled && (f.Bold || f.Italic)) {
        static QHash<QString, QString> matched;
        auto it = matched.find(font.family());
        if (it == matched.end())
            it = matched.insert(font.family(), QFontInfo(font).family());
        font.setFamily(*it);
    }
    font.setBold(styled && f.Bold);
    font.setItalic(styled && f.Italic);
    return font;
}

// The analyser's formats on the lexer's styles; plain is the look of text
// outside any format.
void applyLooks(QsciLexer& lexer, const TSyntAnalyzer& analyzer, const TSyntFormat* plain)
{
    if (plain) {
        lexer.setDefaultColor(TColorToQColor(plain->FontColor));
        lexer.setDefaultPaper(TColorToQColor(plain->BgColor));
        lexer.setDefaultFont(fontOf(*plain, true));
        // Styles no format names (an annotation in Java, PHP inside a page)
        // still take the editor font, in the plain look.
        for (int style = 0; style <= kLastStyle; ++style) {
            const bool editorsOwn =
                style >= QsciScintillaBase::STYLE_DEFAULT && style <= QsciScintillaBase::STYLE_LASTPREDEFINED;
            if (editorsOwn || analyzer.FormatOfStyle(style) || lexer.description(style).isEmpty())
                continue;
            lexer.setColor(TColorToQColor(plain->FontColor), style);
            lexer.setPaper(TColorToQColor(plain->BgColor), style);
            lexer.setFont(fontOf(*plain, true), style);
        }
    }
    for (const TSyntFormat& f : analyzer.Formats()) {
        // A format switched off shows as plain text.
        const TSyntFormat& look = (f.Enabled || !plain) ? f : *plain;
        for (int style : f.Styles) {
            lexer.setColor(TColorToQColor(look.FontColor), style);
            lexer.setPaper(TColorToQColor(look.BgColor), style);
            lexer.setFont(fontOf(look, f.Enabled), style);
        }
    }
}

} // namespace

TSyntAnalyzer::TSyntAnalyzer(QObject* parent) : TSyntAnalyzer(QStringLiteral("SQL"), parent) {}

TSyntAnalyzer::TSyntAnalyzer(const QString& lexerName, QObject* parent) : QObject(parent), LexerName(lexerName)
{
    makeLexer(lexerName.toUpper());
    // The selection: no lexer style, the editor shows it.
    formats_.push_back(makeFormat(QStringLiteral("marked block"), {}, clWhite));
    formats_.back().BgColor = kNavy;
    Apply();
}

void TSyntAnalyzer::makeLexer(const QString& name)
{
    // One lexer serves the three Oracle languages: QScintilla's SQL lexer
    // styles PL/SQL blocks as SQL, and its SQL*Plus styles (keyword set 4,
    // REM comments, PROMPT texts) cover the command scripts.
    if (name == QLatin1String("SQL") || name == QLatin1String("PL/SQL") || name == QLatin1String("COMMAND")) {
        auto* sql = new TKeywordLexer<QsciLexerSQL>(this, this);
        // "#" starts no comment in Oracle SQL, and a backslash escapes nothing.
        sql->setHashComments(false);
        sql->setBackslashEscapes(false);
        lexer_ = sql;
        formats_ = sqlFormats();
        tags_[0].Add(QStringLiteral("[SQL Keywords]"));
        tags_[0].Add(QStringLiteral("[PL/SQL Keywords]"));
        tags_[0].Add(QStringLiteral("[Functions]"));
        tags_[3].Add(QStringLiteral("[SQL*Plus]"));
        return;
    }
    tagListsOnly_ = false;
    if (name == QLatin1String("JAVA")) {
        lexer_ = new TKeywordLexer<QsciLexerJava>(this, this);
        formats_ = javaFormats();
    } else if (name == QLatin1String("XML")) {
        lexer_ = new TKeywordLexer<QsciLexerXML>(this, this);
        formats_ = markupFormats();
    } else if (name == QLatin1String("HTML")) {
        lexer_ = new TKeywordLexer<QsciLexerHTML>(this, this);
        formats_ = markupFormats();
    } else {
        formats_ = {makeFormat(QStringLiteral("text"), {}, kNavy)};
    }
}

TSyntFormat* TSyntAnalyzer::FindFormat(const QString& displayName)
{
    for (TSyntFormat& f : formats_)
        if (f.DisplayName.compare(displayName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const TSyntFormat* TSyntAnalyzer::FormatOfStyle(int style) const
{
    for (const TSyntFormat& f : formats_)
        if (f.Styles.contains(style))
            return &f;
    return nullptr;
}

TStringList& TSyntAnalyzer::Tags(int set)
{
    return tags_[std::clamp(set, 1, kKeywordSets) - 1];
}

void TSyntAnalyzer::Apply()
{
    bool keywordsChanged = false;
    const TSyntFormat* plain = FindFormat(QStringLiteral("default"));
    if (!plain)
        plain = FindFormat(QStringLiteral("text"));
    if (lexer_)
        applyLooks(*lexer_, *this, plain);
    for (int i = 0; i < kKeywordSets; ++i) {
        // The lexer compares lower-cased words, one list separated by blanks.
        QStringList words;
        for (int j = 0; j < tags_[i].Count(); ++j)
            if (!tags_[i][j].startsWith(QLatin1Char('[')))
                words << tags_[i][j].trimmed().toLower();
        words.removeAll(QString());
        const QByteArray list = words.join(QLatin1Char(' ')).toUtf8();
        if (list != words_[i]) {
            words_[i] = list;
            keywordsChanged = true;
        }
    }
    emit analyzerChanged(keywordsChanged);
}

const char* TSyntAnalyzer::ownKeywords(int set) const
{
    if (set < 1 || set > kKeywordSets)
        return nullptr;
    return words_[set - 1].isEmpty() ? nullptr : words_[set - 1].constData();
}

const char* TSyntAnalyzer::keywords(int set) const
{
    return lexer_ ? lexer_->keywords(set) : ownKeywords(set);
}

TSyntaxMemo::TSyntaxMemo(QWidget* parent) : QsciScintilla(parent)
{
    setUtf8(true);
    setFolding(QsciScintilla::NoFoldStyle);
    setWrapMode(QsciScintilla::WrapNone);
    connect(this, &QsciScintilla::textChanged, this, [this] {
        indexed_ = false;
        // After the edit's own scrolling, which follows the signal.
        QMetaObject::invokeMethod(this, [this] { unscrollWhenAllFits(); }, Qt::QueuedConnection);
    });
}

void TSyntaxMemo::unscrollWhenAllFits()
{
    // The editor widens its scrolling for a long line but never narrows it
    // again: once the lines in view all fit, the view goes back to the left
    // edge, so that a short line that replaced a long one is not cut.
    const long offset = SendScintilla(SCI_GETXOFFSET);
    if (offset <= 0)
        return;
    EnsureLook();
    const long first = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    const long shown = SendScintilla(SCI_LINESONSCREEN) + 1;
    const int right = viewport()->width() - 2;
    for (long visible = first; visible < first + shown; ++visible) {
        const long line = SendScintilla(SCI_DOCLINEFROMVISIBLE, visible);
        if (line >= lines())
            break;
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
        if (SendScintilla(SCI_POINTXFROMPOSITION, 0UL, end) + offset > right)
            return;
    }
    SendScintilla(SCI_SETXOFFSET, 0UL);
}

TSyntAnalyzer* TSyntaxMemo::SyntAnalyzer() const
{
    if (analyzerSource_)
        const_cast<TSyntaxMemo*>(this)->takeAnalyzerFromSource();
    return analyzer_;
}

void TSyntaxMemo::SetSyntAnalyzerSource(std::function<TSyntAnalyzer*()> source)
{
    if (!lookMayWait_ || analyzer_ || lexer()) {
        SetSyntAnalyzer(source ? source() : nullptr);
        return;
    }
    analyzerSource_ = std::move(source);
    lexerWaits_ = static_cast<bool>(analyzerSource_);
}

void TSyntaxMemo::takeAnalyzerFromSource()
{
    const std::function<TSyntAnalyzer*()> source = std::exchange(analyzerSource_, {});
    SetSyntAnalyzer(source());
}

void TSyntaxMemo::SetSyntAnalyzer(TSyntAnalyzer* analyzer)
{
    analyzerSource_ = {};
    if (analyzer_)
        disconnect(analyzer_, nullptr, this, nullptr);
    analyzer_ = analyzer;
    if (!analyzer_) {
        lexerWaits_ = false;
        setLexer(nullptr);
        EnsureLook();
        return;
    }
    connect(analyzer_, &TSyntAnalyzer::analyzerChanged, this, &TSyntaxMemo::refreshLook);
    connect(analyzer_, &QObject::destroyed, this, [this] {
        analyzer_ = nullptr;
        lexerWaits_ = false;
        setLexer(nullptr);
        EnsureLook();
    });
    // A lexer already handed over is replaced at once; the first one may wait.
    if (lexer() || !lookMayWait_) {
        setLexer(analyzer_->Lexer());
        refreshLook(true);
    } else {
        lexerWaits_ = true;
    }
}

void TSyntaxMemo::SetPlainLook(const QFont& font, const QColor& color, const QColor& paper)
{
    if (lexerWaits_) {
        plainLook_ = PlainLook{font, color, paper};
        return;
    }
    setFont(font);
    setColor(color);
    setPaper(paper);
}

void TSyntaxMemo::EnsureLook()
{
    if (analyzerSource_)
        takeAnalyzerFromSource();
    if (lexerWaits_ && analyzer_) {
        lexerWaits_ = false;
        setLexer(analyzer_->Lexer());
        refreshLook(true);
    }
    lexerWaits_ = false;
    if (plainLook_) {
        const PlainLook look = *std::exchange(plainLook_, std::nullopt);
        SetPlainLook(look.font, look.color, look.paper);
    }
}

void TSyntaxMemo::showEvent(QShowEvent* e)
{
    // An editor put on the screen takes its look before its first paint:
    // taken in the paint, the new styles ask for the whole editor again.
    if (!window()->testAttribute(Qt::WA_DontShowOnScreen))
        EnsureLook();
    QsciScintilla::showEvent(e);
}

void TSyntaxMemo::paintEvent(QPaintEvent* e)
{
    EnsureLook();
    QsciScintilla::paintEvent(e);
}

void TSyntaxMemo::refreshLook(bool keywordsChanged)
{
    if (!analyzer_ || lexerWaits_)
        return;
    // The editor takes the lexer's keyword lists only when the lexer is
    // set, and setting the same lexer again does not send them: hand every
    // list over (an empty one too) and restyle. Colours and fonts reach the
    // editor through the lexer's own signals.
    if (keywordsChanged) {
        for (int set = 1; set <= TSyntAnalyzer::kKeywordSets; ++set) {
            const char* words = analyzer_->keywords(set);
            SendScintilla(SCI_SETKEYWORDS, static_cast<unsigned long>(set - 1), words ? words : "");
        }
        recolor();
    }
    if (TSyntFormat* marked = analyzer_->FindFormat(QStringLiteral("marked block"))) {
        setSelectionForegroundColor(TColorToQColor(marked->FontColor));
        setSelectionBackgroundColor(TColorToQColor(marked->BgColor));
    }
}

void TSyntaxMemo::indexText() const
{
    if (indexed_)
        return;
    text_ = text();
    byteOf_.assign(size_t(text_.size()) + 1, 0);
    int byte = 0;
    for (qsizetype i = 0; i < text_.size(); ++i) {
        byteOf_[size_t(i)] = byte;
        const char16_t c = text_.at(i).unicode();
        if (c < 0x80)
            byte += 1;
        else if (c < 0x800)
            byte += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text_.size() && QChar::isLowSurrogate(text_.at(i + 1).unicode())) {
            // Both halves of a pair stand at the start of its four bytes.
            byteOf_[size_t(++i)] = byte;
            byte += 4;
        } else
            byte += 3;
    }
    byteOf_.back() = byte;
    indexed_ = true;
}

int TSyntaxMemo::TextLength() const
{
    indexText();
    return int(text_.size());
}

int TSyntaxMemo::BytePos(int charPos) const
{
    indexText();
    return byteOf_[size_t(std::clamp(charPos, 0, int(text_.size())))];
}

int TSyntaxMemo::CharPos(int bytePos) const
{
    indexText();
    // The first character that starts at the byte, else the one it falls in.
    auto it = std::lower_bound(byteOf_.begin(), byteOf_.end(), bytePos);
    if ((it == byteOf_.end() || *it > bytePos) && it != byteOf_.begin())
        --it;
    while (it != byteOf_.begin() && *(it - 1) == *it)
        --it;
    return int(it - byteOf_.begin());
}

QString TSyntaxMemo::TextRange(int from, int to) const
{
    indexText();
    return text_.mid(from, std::max(0, to - from));
}

int TSyntaxMemo::StyleAt(int charPos)
{
    if (charPos < 0 || charPos >= TextLength())
        return -1;
    EnsureLook();
    const int byte = BytePos(charPos);
    // Styled to the end at once: a lexer stopped inside a token cannot
    // always pick it up again, and later asks are then free.
    const long styled = SendScintilla(SCI_GETENDSTYLED);
    if (styled <= byte)
        SendScintilla(SCI_COLOURISE, styled, -1L);
    return int(SendScintilla(SCI_GETSTYLEAT, long(byte)));
}

void SetMemoCaretPos(TSyntaxMemo* editor, int column, int line, bool centre)
{
    if (!editor)
        return;
    // Scrolling counts the lines in view by the lexer's line height.
    editor->EnsureLook();
    if (centre) {
        // Scrolling as little as needed to the line below shows the target
        // about half a window above the bottom edge.
        const int lineHeight = std::max(1, GetMemoLineHeight(editor));
        const int below = std::min(line + editor->height() / (2 * lineHeight), std::max(0, editor->lines() - 1));
        editor->setCursorPosition(below, 0);
        editor->ensureCursorVisible();
    }
    editor->setCursorPosition(line, column);
    editor->ensureCursorVisible();
}

int MemoCaretLine(TSyntaxMemo* editor)
{
    if (!editor)
        return 0;
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    return line;
}

QString EditorLineBreak(const QsciScintilla& editor)
{
    switch (editor.eolMode()) {
    case QsciScintilla::EolWindows:
        return QStringLiteral("\r\n");
    case QsciScintilla::EolMac:
        return QStringLiteral("\r");
    default:
        return QStringLiteral("\n");
    }
}

int EditCaretColumn(QWidget* edit)
{
    if (auto* memo = qobject_cast<QsciScintilla*>(edit)) {
        int lineFrom = -1, indexFrom = -1, lineTo = -1, indexTo = -1;
        memo->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        if (lineFrom >= 0)
            return indexFrom;
        int line = 0, index = 0;
        memo->getCursorPosition(&line, &index);
        return index;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        const QTextCursor c = plain->textCursor();
        return c.selectionStart() - plain->document()->findBlock(c.selectionStart()).position();
    }
    if (auto* rich = qobject_cast<QTextEdit*>(edit)) {
        const QTextCursor c = rich->textCursor();
        return c.selectionStart() - rich->document()->findBlock(c.selectionStart()).position();
    }
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        return line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    return 0;
}

QString GetEditText(TSyntaxMemo* editor, int position)
{
    if (!editor) {
        DebugLog("GetEditText failed");
        return QString();
    }
    QString text = editor->text();
    if (position >= 1) {
        text.truncate(position);
        const qsizetype lf = text.lastIndexOf(QLatin1Char('\n'));
        text.truncate(lf < 0 ? 0 : lf + 1);
    }
    return text;
}

void SetMemoText(TSyntaxMemo* editor, const QString& text)
{
    if (!editor)
        return;
    const bool readOnly = editor->isReadOnly();
    editor->setReadOnly(false);
    editor->setText(text);
    editor->setReadOnly(readOnly);
}

int GetMemoLineHeight(TSyntaxMemo* editor)
{
    if (!editor)
        return 0;
    editor->EnsureLook();
    const int h = int(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0L));
    if (h > 0)
        return h;
    return qzgrid::textHeight(editor->font()) + 1;
}

QString GetLexerName(TSyntaxMemo* editor)
{
    if (!editor)
        return QString();
    if (editor->SyntAnalyzer())
        return editor->SyntAnalyzer()->LexerName;
    if (QsciLexer* lexer = editor->lexer())
        return QString::fromLatin1(lexer->language());
    return QString();
}

int GetTokenKind(TSyntaxMemo* editor, int position)
{
    if (!editor || !editor->SyntAnalyzer())
        return tkNone;
    const TSyntFormat* format = editor->SyntAnalyzer()->FormatOfStyle(editor->StyleAt(position));
    if (!format)
        return tkNone;
    const QString name = format->DisplayName.toUpper();
    if (name == QLatin1String("CUSTOM"))
        return tkCustom;
    if (name == QLatin1String("COMMENT"))
        return tkComment;
    if (name == QLatin1String("RESERVED WORD"))
        return tkReservedWord;
    if (name == QLatin1String("SYMBOL"))
        return tkSymbol;
    if (name == QLatin1String("NUMBER") || name == QLatin1String("INTEGER CONST") || name == QLatin1String("FLOAT CONST"))
        return tkNumber;
    if (name == QLatin1String("STRING"))
        return tkString;
    if (name == QLatin1String("IDENTIFIER"))
        return tkIdentifier;
    return tkNone;
}

QString GetTokenAt(TSyntaxMemo* editor, int position, int& start)
{
    const int kind = GetTokenKind(editor, position);
    if (kind == tkNone)
        return QString();
    int first = position;
    while (first > 0 && GetTokenKind(editor, first - 1) == kind)
        --first;
    int end = position + 1;
    const int length = editor->TextLength();
    while (end < length && GetTokenKind(editor, end) == kind)
        ++end;
    start = first;
    return editor->TextRange(first, end);
}

namespace qzedit {

void expandKeywordSections(TStringList& tags, const TStringList& keywords)
{
    tags.SetSorted(false);
    for (int i = tags.Count() - 1; i >= 0; --i) {
        const QString entry = tags[i];
        if (!entry.startsWith(QLatin1Char('[')))
            continue;
        tags.Delete(i);
        int line = 0;
        while (line < keywords.Count() && keywords[line].compare(entry, Qt::CaseInsensitive) != 0)
            ++line;
        for (++line; line < keywords.Count() && !keywords[line].startsWith(QLatin1Char('[')); ++line)
            if (!keywords[line].isEmpty())
                tags.Add(keywords[line]);
    }
    tags.SetSorted(true);
}

} // namespace qzedit

void ExpandKeywordSections(TSyntAnalyzer* analyzer, const TStringList& keywords)
{
    if (!analyzer)
        return;
    for (int set = 1; set <= TSyntAnalyzer::kKeywordSets; ++set)
        qzedit::expandKeywordSections(analyzer->Tags(set), keywords);
    analyzer->Apply();
}

void SetSyntaxFormat(TSyntAnalyzer* analyzer, const QString& formatName, const TSyntFormatStyle& style)
{
    TSyntFormat* format = analyzer ? analyzer->FindFormat(formatName) : nullptr;
    if (!format)
        return;
    format->BgColor = style.BgColor;
    format->Enabled = style.Enabled;
    format->Italic = style.Italic;
    format->Bold = style.Bold;
    format->FontColor = style.FontColor;
    analyzer->Apply();
}

void SetSyntaxFont(TSyntAnalyzer* analyzer, const QString& fontName, int charset, int size, TColor color)
{
    if (!analyzer)
        return;
    for (TSyntFormat& f : analyzer->Formats()) {
        f.FontName = fontName;
        f.Charset = charset;
        f.FontSize = size;
        if (color != -1)
            f.FontColor = color;
    }
    analyzer->Apply();
}
