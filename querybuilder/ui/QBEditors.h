#pragma once
// The clause editors' widgets: the field grid (select list with INTO
// targets), the order-by grid (sort-direction picture and item) and the
// WHERE editor. They know nothing of the model: drops, edits, moves and
// deletes go to the window through the hooks, which the window sets.
//
// Insert opens a new row above the current one, Down on the last row one
// at the end; a row left empty is no item.
//
// Rows of both grids can be moved by their row bar; a moved row keeps its
// data row (logical index) and shows at its new place (visual index), so
// reading a grid back walks the rows in display order.

#include "DravikCommonEditor.h"

#include <QStyledItemDelegate>
#include <QTableWidget>

#include <functional>

class QDropEvent;
class QMimeData;

// What a drop target asks of the window.
struct TQBDropHooks {
    std::function<bool(const QMimeData* data)> Accepts;
    // Position in the target's viewport (grids) or the editor.
    std::function<void(const QMimeData* data, QPoint position)> Drop;
    // While a drag hovers (the WHERE editor takes the focus).
    std::function<void()> Hover;
};

class TQBGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TQBGrid(QWidget* parent = nullptr);

    TQBDropHooks DropHooks;
    // After a cell's edit ended with a changed value, a row was moved or
    // rows were deleted: the window reads the grid back.
    std::function<void()> OnChanged;
    std::function<void()> OnResize;
    // The column a new row is typed into.
    int TextColumn = 0;

    // The data rows in display order.
    QList<int> DisplayedRows() const;
    // The data row under a viewport point; -1 when none.
    int RowAt(QPoint position) const;
    // The text of a cell (empty for a cell without item).
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    // Selected rows, or the current row when none is selected, deleted.
    void DeleteSelectedRows();
    // A new empty row at a display position (or at the end), in edit.
    void InsertRow(int position);
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // Ends a running cell edit, keeping the edited value.
    void EndEdit();
    // Rows back to data order before a refill; the selected rows
    // (display positions) are returned.
    QList<int> PrepareGridRefill();

signals:
    void rowsDeleted();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool acceptsDrag(QDropEvent* event) const;
    // A new empty row at a display position (or at the end), made current.
    void addRow(int position);
};

class TQBFieldGrid : public TQBGrid {
    Q_OBJECT
public:
    explicit TQBFieldGrid(QWidget* parent = nullptr);
    // The names the INTO column's combo lists.
    std::function<QStringList()> Variables;
};

class TQBOrderByGrid : public TQBGrid {
    Q_OBJECT
public:
    explicit TQBOrderByGrid(QWidget* parent = nullptr);
    // The picture name of a row: "up", "down" or empty.
    QString Image(int row) const;
    void SetImage(int row, const QString& image);
    // Column 0 toggles between "up" and "down"; then OnChanged.
    void ToggleImage(int row);
};

class TQBWhereEdit : public TSyntaxMemo {
    Q_OBJECT
public:
    explicit TQBWhereEdit(QWidget* parent = nullptr);
    TQBDropHooks DropHooks;
    // The caret to the character nearest a point of the viewport.
    void MoveCaretTo(QPoint position);
    int CaretPosition() const;
    void SetCaretPosition(int position);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The editor of a grid cell: a multi-line text in which Enter breaks the
// line unless the whole text is selected (then Enter ends the edit); the
// INTO column offers the variables in an editable combo box.
class TQBCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TQBCellDelegate(QObject* parent, std::function<QStringList()> variables = {});
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    std::function<QStringList()> variables_;
};

// What Enter does in a cell editor: true when it inserts a line break
// (the selection differs from the whole text), false when it ends the edit.
bool EnterBreaksLine(const QString& text, const QString& selectedText);
