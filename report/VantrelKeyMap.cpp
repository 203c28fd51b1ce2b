#include "VantrelKeyMap.h"

#include "DravikCommonEditor.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>

#include <array>
#include <utility>

QString TKeyStroke::Text() const
{
    QString text = QKeySequence(Key1).toString(QKeySequence::PortableText);
    if (Key2 != 0)
        text += QStringLiteral(", ") + QKeySequence(Key2).toString(QKeySequence::PortableText);
    return text;
}

const TKeyMapItem* TSyntKeyMapping::Find(int command) const
{
    for (const TKeyMapItem& item : items_)
        if (item.Command == command)
            return &item;
    return nullptr;
}

int TSyntKeyMapping::CommandOf(const TKeyStroke& stroke) const
{
    for (const TKeyMapItem& item : items_)
        if (item.Keys.contains(stroke))
            return item.Command;
    return 0;
}

void TSyntKeyMapping::ClearKeys(int command)
{
    for (TKeyMapItem& item : items_)
        if (item.Command == command)
            item.Keys.clear();
}

void TSyntKeyMapping::SetKeys(int command, TKeyStroke key, TKeyStroke secondKey)
{
    TKeyMapItem* found = nullptr;
    for (TKeyMapItem& item : items_)
        if (item.Command == command) {
            found = &item;
            break;
        }
    if (!found) {
        items_.append(TKeyMapItem{command, {}});
        found = &items_.last();
    }
    found->Keys.clear();
    if (!key.IsEmpty())
        found->Keys.append(key);
    if (!secondKey.IsEmpty() && !(secondKey == key))
        found->Keys.append(secondKey);
}

bool TSyntKeyMapping::IsPrefixKey(int key) const
{
    for (const TKeyMapItem& item : items_)
        for (const TKeyStroke& stroke : item.Keys)
            if (stroke.Key2 != 0 && stroke.Key1 == key)
                return true;
    return false;
}

void InitEditorKeyMapping(TSyntKeyMapping& map)
{
    using namespace keycmd;
    // Commands whose default keys the window does not want.
    static const int cleared[] = {13, 14, 18, 19, 20, 374, 375, 376, 353, 433, 550, 564, 430, 431, 432, 526, 340,
                                  201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216,
                                  218, 219, 220};
    for (int command : cleared)
        map.ClearKeys(command);

    constexpr int S = Qt::SHIFT, C = Qt::CTRL;
    const auto k = [](int key) { return TKeyStroke{key, 0}; };
    map.SetKeys(Left, k(Qt::Key_Left));
    map.SetKeys(Right, k(Qt::Key_Right));
    map.SetKeys(Up, k(Qt::Key_Up));
    map.SetKeys(Down, k(Qt::Key_Down));
    map.SetKeys(WordLeft, k(C | Qt::Key_Left));
    map.SetKeys(WordRight, k(C | Qt::Key_Right));
    map.SetKeys(LineStart, k(Qt::Key_Home));
    map.SetKeys(LineEnd, k(Qt::Key_End));
    map.SetKeys(PageUp, k(Qt::Key_PageUp));
    map.SetKeys(PageDown, k(Qt::Key_PageDown));
    map.SetKeys(TextStart, k(C | Qt::Key_PageUp), k(C | Qt::Key_Home));
    map.SetKeys(TextEnd, k(C | Qt::Key_PageDown), k(C | Qt::Key_End));
    map.SetKeys(101, k(S | Qt::Key_Left));
    map.SetKeys(102, k(S | Qt::Key_Right));
    map.SetKeys(103, k(S | Qt::Key_Up));
    map.SetKeys(104, k(S | Qt::Key_Down));
    map.SetKeys(105, k(S | C | Qt::Key_Left));
    map.SetKeys(106, k(S | C | Qt::Key_Right));
    map.SetKeys(109, k(S | Qt::Key_PageUp));
    map.SetKeys(110, k(S | Qt::Key_PageDown));
    map.SetKeys(113, k(S | C | Qt::Key_PageUp));
    map.SetKeys(114, k(S | C | Qt::Key_PageDown));
    map.SetKeys(115, k(S | C | Qt::Key_Home));
    map.SetKeys(116, k(S | C | Qt::Key_End));
    map.SetKeys(118, k(S | Qt::Key_Home));
    map.SetKeys(119, k(S | Qt::Key_End));
    map.SetKeys(Copy, k(C | Qt::Key_C), k(C | Qt::Key_Insert));
    map.SetKeys(Cut, k(C | Qt::Key_X));
    map.SetKeys(Paste, k(C | Qt::Key_V), k(S | Qt::Key_Insert));
    map.SetKeys(Undo, k(C | Qt::Key_Z));
    map.SetKeys(Redo, k(S | C | Qt::Key_Z));
    map.SetKeys(DeleteLastChar, k(Qt::Key_Backspace));
    map.SetKeys(DeleteChar, k(Qt::Key_Delete));
    map.SetKeys(DeleteLastWord, k(C | Qt::Key_Backspace));
    map.SetKeys(DeleteLine, k(C | Qt::Key_Y));
    map.SetKeys(LineBreak, k(Qt::Key_Return));
    map.SetKeys(BlockIndent, TKeyStroke{C | Qt::Key_K, Qt::Key_I});
    map.SetKeys(BlockUnindent, TKeyStroke{C | Qt::Key_K, Qt::Key_U});
    map.SetKeys(Tab, k(Qt::Key_Tab));
    map.SetKeys(ToggleOverwrite, k(Qt::Key_Insert));
    for (int n = 0; n < 10; ++n) {
        map.SetKeys(GotoBookmark0 + n, TKeyStroke{C | Qt::Key_Q, Qt::Key_0 + n});
        map.SetKeys(SetBookmark0 + n, TKeyStroke{C | Qt::Key_K, Qt::Key_0 + n});
    }
    for (int command : {306, 311, 312, 333})
        map.SetKeys(command, {});
}

namespace {

constexpr int S = Qt::SHIFT, C = Qt::CTRL, A = Qt::ALT;

struct TEditorCommand {
    int Code;
    QsciCommand::Command Sci; // 0: run by the key filter (two-stroke keys)
    int Key = 0;               // the editor's own keys before the window's map
    int AltKey = 0;
};

// Every command code of the key map, what it does in the editor, and the
// keys the editor gives it before the window changes them. The window takes
// the keys of some of these away; the codes keep their meaning so that a map
// that binds them again gets a working key.
const TEditorCommand kEditorCommands[] = {
    {1, QsciCommand::CharLeft, Qt::Key_Left},
    {2, QsciCommand::CharRight, Qt::Key_Right},
    {3, QsciCommand::LineUp, Qt::Key_Up},
    {4, QsciCommand::LineDown, Qt::Key_Down},
    {5, QsciCommand::WordLeft, C | Qt::Key_Left},
    {6, QsciCommand::WordRight, C | Qt::Key_Right},
    {7, QsciCommand::VCHome, Qt::Key_Home},
    {8, QsciCommand::LineEnd, Qt::Key_End},
    {9, QsciCommand::PageUp, Qt::Key_PageUp},
    {10, QsciCommand::PageDown, Qt::Key_PageDown},
    {11, QsciCommand::LineScrollUp, C | Qt::Key_Up},
    {12, QsciCommand::LineScrollDown, C | Qt::Key_Down},
    {13, QsciCommand::StutteredPageUp, C | Qt::Key_PageUp},      // caret to the top of the page
    {14, QsciCommand::StutteredPageDown, C | Qt::Key_PageDown},  // caret to the bottom of the page
    {15, QsciCommand::DocumentStart, C | Qt::Key_Home},
    {16, QsciCommand::DocumentEnd, C | Qt::Key_End},
    {18, QsciCommand::Home, A | Qt::Key_Home},                   // column 0, not the first word
    {19, QsciCommand::ParaUp, C | Qt::Key_BracketLeft},
    {20, QsciCommand::ParaDown, C | Qt::Key_BracketRight},
    {101, QsciCommand::CharLeftExtend, S | Qt::Key_Left},
    {102, QsciCommand::CharRightExtend, S | Qt::Key_Right},
    {103, QsciCommand::LineUpExtend, S | Qt::Key_Up},
    {104, QsciCommand::LineDownExtend, S | Qt::Key_Down},
    {105, QsciCommand::WordLeftExtend, S | C | Qt::Key_Left},
    {106, QsciCommand::WordRightExtend, S | C | Qt::Key_Right},
    {109, QsciCommand::PageUpExtend, S | Qt::Key_PageUp},
    {110, QsciCommand::PageDownExtend, S | Qt::Key_PageDown},
    {113, QsciCommand::StutteredPageUpExtend, S | C | Qt::Key_PageUp},
    {114, QsciCommand::StutteredPageDownExtend, S | C | Qt::Key_PageDown},
    {115, QsciCommand::DocumentStartExtend, S | C | Qt::Key_Home},
    {116, QsciCommand::DocumentEndExtend, S | C | Qt::Key_End},
    {118, QsciCommand::VCHomeExtend, S | Qt::Key_Home},
    {119, QsciCommand::LineEndExtend, S | Qt::Key_End},
    // Column (rectangular) selection and the finer caret moves.
    {201, QsciCommand::CharLeftRectExtend, A | S | Qt::Key_Left},
    {202, QsciCommand::CharRightRectExtend, A | S | Qt::Key_Right},
    {203, QsciCommand::LineUpRectExtend, A | S | Qt::Key_Up},
    {204, QsciCommand::LineDownRectExtend, A | S | Qt::Key_Down},
    {205, QsciCommand::WordPartLeft, C | Qt::Key_Slash},
    {206, QsciCommand::WordPartRight, C | Qt::Key_Backslash},
    {207, QsciCommand::VCHomeRectExtend, A | S | Qt::Key_Home},
    {208, QsciCommand::LineEndRectExtend, A | S | Qt::Key_End},
    {209, QsciCommand::PageUpRectExtend, A | S | Qt::Key_PageUp},
    {210, QsciCommand::PageDownRectExtend, A | S | Qt::Key_PageDown},
    {211, QsciCommand::WordPartLeftExtend, S | C | Qt::Key_Slash},
    {212, QsciCommand::WordPartRightExtend, S | C | Qt::Key_Backslash},
    {213, QsciCommand::ParaUpExtend, S | C | Qt::Key_BracketLeft},
    {214, QsciCommand::ParaDownExtend, S | C | Qt::Key_BracketRight},
    {215, QsciCommand::HomeExtend},
    {216, QsciCommand::LineEndDisplay, A | Qt::Key_End},
    {218, QsciCommand::WordLeftEnd},
    {219, QsciCommand::WordRightEnd},
    {220, QsciCommand::VerticalCentreCaret},
    {301, QsciCommand::SelectionCopy, C | Qt::Key_C, C | Qt::Key_Insert},
    {302, QsciCommand::SelectionCut, C | Qt::Key_X, S | Qt::Key_Delete},
    {303, QsciCommand::Paste, C | Qt::Key_V, S | Qt::Key_Insert},
    {304, QsciCommand::Undo, C | Qt::Key_Z, A | Qt::Key_Backspace},
    {305, QsciCommand::Redo, S | C | Qt::Key_Z},
    {306, QsciCommand::SelectionDuplicate, C | Qt::Key_D},
    {311, QsciCommand::SelectionLowerCase, C | Qt::Key_U},
    {312, QsciCommand::SelectionUpperCase, S | C | Qt::Key_U},
    {319, QsciCommand::SelectAll, C | Qt::Key_A},
    {331, QsciCommand::DeleteBack, Qt::Key_Backspace, S | Qt::Key_Backspace},
    {332, QsciCommand::Delete, Qt::Key_Delete},
    {333, QsciCommand::DeleteWordRight, C | Qt::Key_Delete},
    {334, QsciCommand::DeleteWordLeft, C | Qt::Key_Backspace},
    {337, QsciCommand::LineDelete, C | Qt::Key_Y},
    {339, QsciCommand::Newline, Qt::Key_Return, Qt::Key_Enter},
    {340, QsciCommand::DeleteLineRight, S | C | Qt::Key_Delete},
    {350, QsciCommand::Command(0)}, // block indent
    {351, QsciCommand::Command(0)}, // block unindent
    {352, QsciCommand::Tab, Qt::Key_Tab},
    {353, QsciCommand::Formfeed},
    {354, QsciCommand::Backtab, S | Qt::Key_Tab}, // unindents the line or the selected lines
    {373, QsciCommand::EditToggleOvertype, Qt::Key_Insert},
    {374, QsciCommand::LineDuplicate},
    {375, QsciCommand::LineTranspose, C | Qt::Key_T},
    {376, QsciCommand::LineCopy, S | C | Qt::Key_T},
    {430, QsciCommand::ZoomIn, C | Qt::Key_Plus},
    {431, QsciCommand::ZoomOut, C | Qt::Key_Minus},
    {432, QsciCommand::MoveSelectedLinesUp},
    {433, QsciCommand::MoveSelectedLinesDown},
    {526, QsciCommand::LineCut, C | Qt::Key_L},
    {550, QsciCommand::DeleteLineLeft, S | C | Qt::Key_Backspace},
    {564, QsciCommand::Cancel, Qt::Key_Escape},
};

const TEditorCommand* EditorCommandOf(int code)
{
    for (const TEditorCommand& command : kEditorCommands)
        if (command.Code == code)
            return &command;
    return nullptr;
}

// The editor command each map command runs.
QsciCommand::Command ScintillaCommandOf(int command)
{
    const TEditorCommand* found = EditorCommandOf(command);
    return found ? found->Sci : QsciCommand::Command(0);
}

constexpr int kBookmarkMarkerBase = 20; // markers 20 to 29
constexpr int kBookmarkMarkerMask = 0x3FF << kBookmarkMarkerBase;
constexpr int kBookmarkMargin = 1;
constexpr int kKeyQueueInterval = 3000;   // ms

// Follows the two-stroke keys of the map on one editor.
class TKeyChordFilter : public QObject {
public:
    TKeyChordFilter(TSyntaxMemo* editor, TSyntKeyMapping map) : QObject(editor), editor_(editor), map_(std::move(map))
    {
        setObjectName(QLatin1String(kName));
    }

    static constexpr const char* kName = "qzKeyChordFilter";

    std::array<int, 10> bookmarkHandles{{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
    std::array<int, 10> bookmarkColumns{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != editorObject_)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Control || key->key() == Qt::Key_Shift || key->key() == Qt::Key_Alt
            || key->key() == Qt::Key_Meta)
            return false;
        const int code = key->key() | int(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        if (prefix_ != 0 && since_.isValid() && since_.elapsed() <= kKeyQueueInterval) {
            const int first = prefix_;
            prefix_ = 0;
            // The second stroke counts without Ctrl, as Ctrl is often still held.
            int command = map_.CommandOf(TKeyStroke{first, code});
            if (command == 0)
                command = map_.CommandOf(TKeyStroke{first, code & ~int(Qt::ControlModifier)});
            if (command != 0) {
                run(command);
                return true;
            }
        }
        prefix_ = 0;
        if (map_.IsPrefixKey(code)) {
            prefix_ = code;
            since_.start();
            return true;
        }
        return false;
    }

private:
    void run(int command)
    {
        using namespace keycmd;
        if (command == BlockIndent || command == BlockUnindent) {
            int lineFrom, indexFrom, lineTo, indexTo;
            editor_->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
            if (lineFrom < 0) {
                lineFrom = lineTo = MemoCaretLine(editor_);
                indexTo = 1;
            }
            if (lineTo > lineFrom && indexTo == 0)
                --lineTo; // a selection that ends at a line start leaves that line alone
            editor_->beginUndoAction();
            for (int line = lineFrom; line <= lineTo; ++line) {
                if (command == BlockIndent)
                    editor_->indent(line);
                else
                    editor_->unindent(line);
            }
            editor_->endUndoAction();
            return;
        }
        if (command >= SetBookmark0 && command < SetBookmark0 + 10) {
            const int n = command - SetBookmark0;
            showBookmarkMargin();
            // The bookmark shows its digit in the gutter, so the user sees
            // which key brings the caret back.
            editor_->markerDefine(char('0' + n), kBookmarkMarkerBase + n);
            editor_->setMarkerForegroundColor(Qt::white, kBookmarkMarkerBase + n);
            editor_->setMarkerBackgroundColor(QColor(0x00, 0x00, 0x80), kBookmarkMarkerBase + n);
            if (bookmarkHandles[n] >= 0)
                editor_->markerDeleteHandle(bookmarkHandles[n]);
            const int line = MemoCaretLine(editor_);
            bookmarkHandles[n] = editor_->markerAdd(line, kBookmarkMarkerBase + n);
            bookmarkColumns[n] = caretColumn();
            return;
        }
        if (command >= GotoBookmark0 && command < GotoBookmark0 + 10) {
            const int n = command - GotoBookmark0;
            if (bookmarkHandles[n] < 0)
                return;
            const int line = editor_->markerLine(bookmarkHandles[n]);
            if (line < 0)
                return;
            // Back to the column where the bookmark was set, or the end of a
            // line that has become shorter since.
            const long position = editor_->SendScintilla(QsciScintillaBase::SCI_FINDCOLUMN, static_cast<unsigned long>(line),
                                                         static_cast<long>(bookmarkColumns[n]));
            editor_->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(position));
            editor_->ensureLineVisible(line);
            return;
        }
        if (const QsciCommand::Command sci = ScintillaCommandOf(command); sci != 0)
            editor_->SendScintilla(sci);
    }

    // The caret's column as the editor counts it, tabs expanded.
    int caretColumn() const
    {
        const long position = editor_->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        return int(editor_->SendScintilla(QsciScintillaBase::SCI_GETCOLUMN, static_cast<unsigned long>(position)));
    }

    // The symbol margin carries the bookmarks; an editor that hides it shows
    // it once the first bookmark is set.
    void showBookmarkMargin()
    {
        editor_->setMarginType(kBookmarkMargin, QsciScintilla::SymbolMargin);
        editor_->setMarginMarkerMask(kBookmarkMargin, editor_->marginMarkerMask(kBookmarkMargin) | kBookmarkMarkerMask);
        if (editor_->marginWidth(kBookmarkMargin) == 0)
            editor_->setMarginWidth(kBookmarkMargin, QStringLiteral("00"));
    }

    // The filter is the editor's child and ends with it. Events reach the
    // filter while the editor is being destroyed, so the comparison uses the
    // plain object pointer and never a cast of a half-destroyed editor.
    TSyntaxMemo* editor_;
    QObject* editorObject_ = editor_;
    TSyntKeyMapping map_;
    int prefix_ = 0;
    QElapsedTimer since_;
};

TKeyChordFilter* ChordFilterOf(TSyntaxMemo* editor)
{
    // The class has no meta-object of its own: it is found by its name.
    QObject* child =
        editor ? editor->findChild<QObject*>(QLatin1String(TKeyChordFilter::kName), Qt::FindDirectChildrenOnly) : nullptr;
    return static_cast<TKeyChordFilter*>(child);
}

} // namespace

TSyntKeyMapping EditorDefaultKeyMapping()
{
    TSyntKeyMapping map;
    for (const TEditorCommand& command : kEditorCommands)
        map.SetKeys(command.Code, TKeyStroke{command.Key}, TKeyStroke{command.AltKey});
    return map;
}

void ApplyKeyMapping(TSyntaxMemo* editor, const TSyntKeyMapping& map)
{
    if (!editor)
        return;
    QsciCommandSet* commands = editor->standardCommands();
    commands->clearKeys();
    commands->clearAlternateKeys();
    for (const TKeyMapItem& item : map.Items()) {
        const QsciCommand::Command sci = ScintillaCommandOf(item.Command);
        if (sci == 0)
            continue;
        QsciCommand* command = commands->find(sci);
        if (!command)
            continue;
        for (const TKeyStroke& stroke : item.Keys) {
            if (stroke.Key2 != 0)
                continue;
            // Two map commands may share one editor command (text start and
            // its selection twin); the first free slot takes the key.
            if (command->key() == 0)
                command->setKey(stroke.Key1);
            else if (command->alternateKey() == 0)
                command->setAlternateKey(stroke.Key1);
        }
    }
    delete ChordFilterOf(editor);
    auto* filter = new TKeyChordFilter(editor, map);
    editor->installEventFilter(filter);
}

int EditorBookmarkLine(TSyntaxMemo* editor, int bookmark)
{
    TKeyChordFilter* filter = ChordFilterOf(editor);
    if (!filter || bookmark < 0 || bookmark > 9 || filter->bookmarkHandles[size_t(bookmark)] < 0)
        return -1;
    return editor->markerLine(filter->bookmarkHandles[size_t(bookmark)]);
}
