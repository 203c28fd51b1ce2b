#pragma once
// The query diagram: the middle of the builder window. A scroll area over a
// canvas in scene coordinates (the coordinates the model keeps: 0 or more)
// holding one table box per FROM item, with one line per join condition of
// the WHERE text painted beneath the boxes. The canvas grows with the boxes.
//
// The window creates the diagram in its middle panel and calls
// RepaintDiagram whenever the model asks for a repaint (and after the field
// grid was filled, so the ticks follow); the diagram then brings its boxes in
// line with TQueryBuilder::Tables. It talks to the window only through
// TQBWindow. The commands of the window's table and field menus act on the
// box whose menu was opened (TTableFrame::PopupFrame()) unless given one.

#include <QList>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QScrollArea>
#include <QString>

class QMenu;
class QPainter;
struct TBrowserDrag;
class TQBWindow;
class TQueryBuilder;
class TQueryTable;
class TTableField;
class TTableFrame;

// One end of a join line: the box's scene rectangle and how its grid shows
// the row.
struct TJoinEnd {
    QRect Box;
    int CaptionHeight = 0; // height of the caption strip
    int GridTop = 0;       // where the first visible row starts, from the box's top
    int GridBottom = 0;    // where the rows' area ends, from the box's top
    int RowHeight = 0;
    int FirstVisibleRow = 1; // 1-based
    int RowIndex = 0;        // the field's index in its table's fields
};

// The row's y in scene coordinates: the middle of the row, or the grid's
// top (bottom) edge when the row is scrolled out above (below).
int JoinRowY(const TJoinEnd& end);
// The four points of a join line: out of the right edge of the box further
// left, into the left edge of the other, with 8-pixel stubs. A join within
// one box goes from its right edge back to its own left edge.
QPolygon JoinPath(const TJoinEnd& a, const TJoinEnd& b);

// The FROM text of the three property values alias, owner and name.
QString FromItemText(const QString& alias, const QString& owner, const QString& name);

class TQBDiagram : public QScrollArea {
    Q_OBJECT
public:
    explicit TQBDiagram(TQBWindow* window, QWidget* parent = nullptr);
    ~TQBDiagram() override;

    TQBWindow* Window() const { return window_; }
    TQueryBuilder* Builder() const;
    // The canvas: boxes are its children, lines are painted on it.
    QWidget* PaintBox() const { return canvas_; }
    QMenu* PaintBoxPopupMenu() const { return popupMenu_; }

    // Boxes follow the model's tables (created, removed, refilled, placed);
    // then the lines are repainted.
    void RepaintDiagram();
    // The canvas covers every box and at least the visible area.
    void ScrollBoxResize();
    // The caption of the box that has the focus is highlighted.
    void UpdateFrameCaptions();

    QList<TTableFrame*> Frames() const;
    TTableFrame* FrameOf(const TQueryTable* table) const;
    // The query table of a box, when it is still one of the model's.
    TQueryTable* FindQueryTable(const TTableFrame* frame) const;
    // The join lines as drawn, in the model's relation order.
    QList<QPolygon> JoinLines() const;
    TJoinEnd JoinEndOf(const TTableField* field) const;

    // Adds a table to the query; alias in/out. ask: always through the
    // property dialog. False when nothing was added.
    bool AddTableToQuery(QString& alias, const QString& owner, int top, int left, bool ask, const QString& name);
    // A table, view or synonym dropped from the browser at a scene point.
    bool DropBrowserObject(const TBrowserDrag& drag, const QPoint& scenePos);

    // Commands of the diagram's menu.
    void AddTableItemClick();
    void AlignToGridItemClick();
    void RefreshItemClick();
    // Commands of the window's table and field menus.
    void DeleteTableItemClick(TTableFrame* frame = nullptr);
    void SelectAllFieldsItemClick(TTableFrame* frame = nullptr);
    void TablePropertiesItemClick(TTableFrame* frame = nullptr);
    // The foreign-key joins of a box's table with the query's other tables;
    // automatic: offered on adding a table (no message when there is none).
    void ForeignKeysItemClick(TTableFrame* frame = nullptr);
    void OfferForeignKeys(TQueryTable* table, bool automatic);

    // The box measures the model sizes new boxes by, for the diagram's font.
    void UpdateMetrics();

protected:
    // Boxes are sized by the diagram's font: a new font, new measures.
    void changeEvent(QEvent* event) override;
    // The canvas follows the visible area, so that a grown window offers
    // its new room to drops and to the canvas's menu.
    bool viewportEvent(QEvent* event) override;

private:
    friend class TQBDiagramCanvas;
    void paintJoins(QPainter& painter);
    TQueryTable* tableOfMenu(TTableFrame* frame) const;

    TQBWindow* window_ = nullptr;
    QWidget* canvas_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    QList<TTableFrame*> frames_;
};
