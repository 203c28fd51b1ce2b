/*
 * Lets the user edit the clause grids and the WHERE text, and reports changes through hooks. In a
 * grid, a key press adds a row, deletes rows or starts an edit; the cell delegate then opens the
 * editor and writes the text back, and that write raises itemChanged and so OnChanged. Rows have a
 * data index and a display index, and the vertical header converts between them. A drop target
 * asks Accepts first and calls Drop only for data that passed. The WHERE editor converts between
 * Scintilla's byte positions and the character positions its callers use.
 */
#include "QBEditors.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextCursor>

namespace {

// Draws the sort-direction triangle into a transparent 11 by 11 pixmap. Pixmap y grows downwards,
// so the upward triangle has its tip at y 1 and its base at y 9.
QIcon directionIcon(bool up)
{
    QPixmap pixmap(11, 11);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    QPolygonF triangle;
    if (up)
        triangle << QPointF(5.5, 1) << QPointF(10, 9) << QPointF(1, 9);
    else
        triangle << QPointF(1, 2) << QPointF(10, 2) << QPointF(5.5, 10);
    p.drawPolygon(triangle);
    return QIcon(pixmap);
}

// The picture's name is kept under its own role beside the icon, so Image can read back "up" or
// "down", which an icon cannot tell.
constexpr int kImageRole = Qt::UserRole + 1;

} // namespace

// Two empty strings are equal, so Enter in an empty cell ends the edit. With "ab" in the cell and
// only "a" selected the strings differ, and Enter breaks the line.
bool EnterBreaksLine(const QString& text, const QString& selectedText)
{
    return selectedText != text;
}

// ---- TQBGrid

TQBGrid::TQBGrid(QWidget* parent) : QTableWidget(parent)
{
    setColumnCount(2);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setSectionsMovable(true);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setFixedWidth(12);
    setWordWrap(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(true);
    // The hook is tested when the signal arrives, not when connecting, because OnChanged is still
    // empty while the constructor runs.
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, [this] {
        if (OnChanged)
            OnChanged();
    });
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Only a user's edit counts: refills fill the grid with signals
        // blocked.
        if (item && OnChanged && !signalsBlocked())
            OnChanged();
    });
}

// When the last of three rows is dragged to the top, this gives 2, 0, 1: the position in the list
// is the display row, the value is the data row.
QList<int> TQBGrid::DisplayedRows() const
{
    QList<int> rows;
    for (int visual = 0; visual < rowCount(); ++visual)
        rows << verticalHeader()->logicalIndex(visual);
    return rows;
}

// Only y selects the row. A negative coordinate lies outside the viewport and gives -1 at once.
int TQBGrid::RowAt(QPoint position) const
{
    if (position.x() < 0 || position.y() < 0)
        return -1;
    return rowAt(position.y());
}

QString TQBGrid::CellText(int row, int column) const
{
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

void TQBGrid::SetCellText(int row, int column, const QString& text)
{
    // The change may refill the grid: the item is not touched afterwards.
    if (QTableWidgetItem* it = item(row, column))
        it->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

void TQBGrid::DeleteSelectedRows()
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    // Without selected rows the current row is taken; without a current row either, nothing
    // happens and no signal is sent.
    if (rows.isEmpty() && currentRow() >= 0)
        rows << currentRow();
    if (rows.isEmpty())
        return;
    // Removing from the highest index down keeps the remaining indexes valid: for rows 1 and 3,
    // removing 1 first would turn 3 into 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        removeRow(row);
    // Listeners of rowsDeleted run before OnChanged, when the rows are already gone.
    emit rowsDeleted();
    if (OnChanged)
        OnChanged();
}

void TQBGrid::EndEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The focus may sit on a widget inside the cell editor, so the loop climbs until it reaches
    // the direct child of the viewport, which is the editor itself.
    QWidget* editor = QApplication::focusWidget();
    while (editor && editor->parentWidget() != viewport())
        editor = editor->parentWidget();
    if (editor) {
        // The value must be committed before the editor is closed, since closing with NoHint does
        // not write it to the model.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Heights and selection are noted by display position before any section moves, because the moves
// change what those positions refer to. The cells themselves are not moved; the caller is expected
// to refill them in the order that was shown.
QList<int> TQBGrid::PrepareGridRefill()
{
    QList<int> selected;
    const QList<int> shown = DisplayedRows();
    QList<int> heights;
    for (int visual = 0; visual < shown.size(); ++visual) {
        heights << rowHeight(shown[visual]);
        if (selectionModel()->isRowSelected(shown[visual], QModelIndex()))
            selected << visual;
    }
    // Back to data order: after the refill row i is what row i showed.
    const QSignalBlocker block(verticalHeader());
    // Puts data row n at display position n, from the top down. An order of 2, 0, 1 becomes 0, 2,
    // 1 after the first move and 0, 1, 2 after the second; positions already settled are not
    // disturbed.
    for (int visual = 0; visual < shown.size(); ++visual) {
        const int logical = verticalHeader()->logicalIndex(visual);
        if (logical != visual)
            verticalHeader()->moveSection(verticalHeader()->visualIndex(visual), visual);
    }
    // The heights follow the contents: data row 0 gets the height of the row that was shown first,
    // which it will hold after the refill.
    for (int row = 0; row < heights.size(); ++row)
        setRowHeight(row, heights[row]);
    return selected;
}

// Without an Accepts hook every drag is refused.
bool TQBGrid::acceptsDrag(QDropEvent* event) const
{
    return DropHooks.Accepts && DropHooks.Accepts(event->mimeData());
}

void TQBGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQBGrid::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class is not called, since QTableWidget would put the dropped data into cells by
// itself; what a drop does is left to the hook.
void TQBGrid::dropEvent(QDropEvent* event)
{
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (DropHooks.Drop)
        DropHooks.Drop(event->mimeData(), event->position().toPoint());
}

// The edit opens on the current cell, so addRow must first have made the new row's text cell
// current.
void TQBGrid::InsertRow(int position)
{
    addRow(position);
    edit(currentIndex());
}

// The new row always gets the next data index, so existing data rows keep theirs. With three rows
// and position 1, data row 3 is moved from display position 3 to 1 and the grid shows 0, 3, 1, 2.
// A negative position, or one past the end, means the end.
void TQBGrid::addRow(int position)
{
    const int visual = position < 0 || position > rowCount() ? rowCount() : position;
    const int row = rowCount();
    {
        const QSignalBlocker block(this);
        insertRow(row);
        // Inserted at the end of the data rows, shown where it was asked for.
        verticalHeader()->moveSection(verticalHeader()->visualIndex(row), visual);
    }
    setCurrentIndex(model()->index(row, TextColumn));
}

void TQBGrid::keyPressEvent(QKeyEvent* event)
{
    // While a cell is being edited, Delete, Insert and Down are not taken as row commands.
    if (state() != QAbstractItemView::EditingState) {
        // The current row is turned into its display position, because InsertRow and the test for
        // the last row both work in display order.
        const int current = currentRow() >= 0 ? verticalHeader()->visualIndex(currentRow()) : -1;
        if (event->key() == Qt::Key_Delete) {
            DeleteSelectedRows();
            return;
        }
        if (event->key() == Qt::Key_Insert) {
            InsertRow(current >= 0 ? current : rowCount());
            return;
        }
        // In an empty grid there is no last row to stand on, so Down opens the first one.
        if (event->key() == Qt::Key_Down && (rowCount() == 0 || current == rowCount() - 1)) {
            InsertRow(rowCount());
            return;
        }
        // A name typed where no cell takes it (an empty grid, the picture
        // column) goes into the text of the current row, or of a new row
        // when there is none, as typing over a cell does.
        const QString text = event->text();
        // Combinations with Ctrl, Alt or Meta are commands rather than text and go on to the base
        // class without moving the current cell.
        const bool typed = !text.isEmpty() && text[0].isPrint()
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typed && (currentRow() < 0 || currentColumn() != TextColumn)) {
            if (currentRow() < 0)
                addRow(rowCount());
            else
                setCurrentCell(currentRow(), TextColumn);
        }
    }
    // With AnyKeyPressed among the edit triggers, the base class opens the editor on the cell that
    // is now current and hands it the typed key, so the first character is not lost.
    QTableWidget::keyPressEvent(event);
}

void TQBGrid::resizeEvent(QResizeEvent* event)
{
    // The base class lays out the grid first, so OnResize sees the new geometry.
    QTableWidget::resizeEvent(event);
    if (OnResize)
        OnResize();
}

// ---- field grid

TQBFieldGrid::TQBFieldGrid(QWidget* parent) : TQBGrid(parent)
{
    setObjectName(QStringLiteral("FieldGrid"));
    setProperty("tag", 2);
    // The lambda reads Variables each time an editor opens, so the hook may be set or replaced
    // after construction. Until it is set, the combo has an empty list.
    setItemDelegate(new TQBCellDelegate(this, [this] { return Variables ? Variables() : QStringList(); }));
}

// ---- order-by grid

TQBOrderByGrid::TQBOrderByGrid(QWidget* parent) : TQBGrid(parent)
{
    setObjectName(QStringLiteral("OrderByGrid"));
    // Column 0 holds the picture, so typed text and new rows start in column 1.
    TextColumn = 1;
    setItemDelegate(new TQBCellDelegate(this));
    setColumnWidth(0, 15);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0)
            ToggleImage(row);
    });
}

QString TQBOrderByGrid::Image(int row) const
{
    const QTableWidgetItem* it = item(row, 0);
    return it ? it->data(kImageRole).toString() : QString();
}

void TQBOrderByGrid::SetImage(int row, const QString& image)
{
    QTableWidgetItem* it = item(row, 0);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, 0, it);
    }
    // Leaving out ItemIsEditable keeps the text editor from opening on the picture cell.
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    it->setData(kImageRole, image);
    if (image == u"up")
        it->setIcon(directionIcon(true));
    else if (image == u"down")
        it->setIcon(directionIcon(false));
    else
        it->setIcon(QIcon());
}

// A row without a picture, or with "down", becomes "up"; only "up" becomes "down".
void TQBOrderByGrid::ToggleImage(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    {
        // Setting the flags, the name and the icon would each raise itemChanged. Blocking them
        // leaves the single OnChanged below, sent once the row is complete.
        const QSignalBlocker block(this);
        SetImage(row, Image(row) == u"up" ? QStringLiteral("down") : QStringLiteral("up"));
    }
    if (OnChanged)
        OnChanged();
}

// ---- WHERE editor

TQBWhereEdit::TQBWhereEdit(QWidget* parent) : TSyntaxMemo(parent)
{
    setObjectName(QStringLiteral("WhereEdit"));
    setTabWidth(4);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

// Scintilla answers with a byte position, which differs from the character position once the text
// holds multi-byte characters, so it is converted with CharPos.
void TQBWhereEdit::MoveCaretTo(QPoint position)
{
    const long bytePos = SendScintilla(SCI_POSITIONFROMPOINT, position.x(), position.y());
    SetCaretPosition(CharPos(int(bytePos)));
}

int TQBWhereEdit::CaretPosition() const
{
    return const_cast<TQBWhereEdit*>(this)->CharPos(int(SendScintilla(SCI_GETCURRENTPOS)));
}

void TQBWhereEdit::SetCaretPosition(int position)
{
    // The position is clamped in characters before it is converted to bytes, so a value before the
    // start or past the end lands on the nearest end of the text.
    SendScintilla(SCI_GOTOPOS, BytePos(std::clamp(position, 0, TextLength())));
}

void TQBWhereEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (DropHooks.Accepts && DropHooks.Accepts(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQBWhereEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (!(DropHooks.Accepts && DropHooks.Accepts(event->mimeData()))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Hover runs before the caret is moved, so the editor can already have the focus when the
    // caret starts to follow the drag.
    if (DropHooks.Hover)
        DropHooks.Hover();
    MoveCaretTo(event->position().toPoint());
}

void TQBWhereEdit::dropEvent(QDropEvent* event)
{
    if (!(DropHooks.Accepts && DropHooks.Accepts(event->mimeData()))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The caret is placed before Drop runs, so the hook finds it at the drop point.
    MoveCaretTo(event->position().toPoint());
    if (DropHooks.Drop)
        DropHooks.Drop(event->mimeData(), event->position().toPoint());
}

// ---- cell editors

TQBCellDelegate::TQBCellDelegate(QObject* parent, std::function<QStringList()> variables)
    : QStyledItemDelegate(parent), variables_(std::move(variables))
{
}

QWidget* TQBCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Only a delegate that was given a variables function offers the combo. The order-by grid
    // passes none, so its column 1 gets the plain text editor.
    if (variables_ && index.column() == 1) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems(variables_());
        return combo;
    }
    auto* edit = new QPlainTextEdit(parent);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setTabChangesFocus(true);
    // The filter is what lets the delegate see Enter before the text editor does. The cast is
    // needed because this method is const and installEventFilter takes a non-const object.
    edit->installEventFilter(const_cast<TQBCellDelegate*>(this));
    return edit;
}

void TQBCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentText(text);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(editor)) {
        // Cells keep line breaks as CR LF, while the text editor works with LF alone; setModelData
        // converts back.
        edit->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // With all the text selected, typing replaces it and an immediate Enter ends the edit.
        edit->selectAll();
    }
}

void TQBCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        text = combo->currentText();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(editor))
        text = edit->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // Unchanged text is not written, so opening and closing an editor does not raise itemChanged
    // and OnChanged.
    if (text != index.data(Qt::EditRole).toString())
        model->setData(index, text, Qt::EditRole);
}

bool TQBCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* edit = qobject_cast<QPlainTextEdit*>(object);
    if (edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // QTextCursor returns line breaks in a selection as paragraph separators. Without the
            // replacement, a fully selected text of several lines would never equal toPlainText.
            const QString selected = edit->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
            if (EnterBreaksLine(edit->toPlainText(), selected)) {
                edit->textCursor().insertText(QStringLiteral("\n"));
                return true;
            }
            // The commit has to come first, because closeEditor lets the view dispose of the
            // editor whose text is being read.
            emit commitData(edit);
            emit closeEditor(edit, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
