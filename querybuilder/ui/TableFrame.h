#pragma once
// TTableFrame: one table box of the diagram. A caption strip with the
// table's name and alias over a grid of the table's rows (its columns, "-",
// "*" and "rowid"), each with a check box. The box mirrors a TQueryTable of
// the model: its geometry is the query table's scene rectangle, its rows are
// the query table's fields. It talks to the builder window only through
// TQBWindow.
//
// Ticking a row goes to the window at once (FieldChecked), with the "*"
// rules; dropping a row of one box on a row of another asks the window for
// a join (PostJoinDrop); double-clicking a row hands it to the active clause
// editor (PostFieldDoubleClicked); scrolling the rows tells the window to
// repaint the join lines (PostRowsScrolled).

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QString>

class QLabel;
class QMenu;
class QMimeData;
class QTableWidget;
class QTableWidgetItem;
class TQBWindow;
class TQueryBuilder;
class TQueryTable;
class TTableField;

// The format of a row dragged out of a box (onto another box or a clause
// editor); Tag 1 of the drag source.
inline constexpr const char* QBFieldMimeType = "application/x-qb-field";

class TTableFrame : public QFrame {
    Q_OBJECT
public:
    TTableFrame(TQueryTable* table, QWidget* parent = nullptr);
    ~TTableFrame() override;

    QFrame* CaptionMainPanel = nullptr; // the caption strip, moves the box
    QLabel* CaptionPanel = nullptr;     // the table's caption
    QTableWidget* TableGrid = nullptr;  // check, picture, name; Tag 1

    // Called once after creation: the window, the caption's menu and the
    // grid's menu (the window's TablePopupMenu and FieldPopupMenu).
    void SetupFrame(TQBWindow* window, QMenu* captionMenu, QMenu* gridMenu);
    TQBWindow* BuilderWindow() const { return window_; }
    TQueryTable* Table() const { return table_; }

    // Rows, ticks, caption and geometry taken again from the query table;
    // the window is not told of the ticks.
    void Reload();
    // Brings the box to the front, focuses its grid and updates the
    // captions of all boxes.
    void ActivateBox();
    // The caption strip is highlighted for the box that has the focus.
    void SetActiveCaption(bool active);
    bool ActiveCaption() const { return activeCaption_; }

    TTableField* CurrentField() const;
    TTableField* RowField(int row) const;
    int RowOf(const TTableField* field) const;
    int RowCount() const;
    bool IsChecked(int row) const;
    // The row's tick and its field's mark; the window is not told.
    void SetChecked(int row, bool checked);
    // A tick or untick of the row by the user, as a click on its check box.
    void ToggleRow(int row);
    // The tick handling: the window adds or removes the field, then the "*"
    // rules untick what the new tick excludes.
    void FieldChecked(TTableField* field);

    // Moves the box so that the point pressed follows the mouse (screen
    // coordinates); never left of or above the diagram's origin.
    void MoveTo(const QPoint& screen);
    void ResizeBy(int dx, int dy, int dh, int dw);
    // "L" or "R" (left or right 16 pixels), then "T" or "B" (top or bottom 16).
    static QString EdgeAt(int x, int y, int width, int height);

    // The field of the grid row at y (grid viewport coordinates); null
    // below the last row or on the separator.
    TTableField* FieldAtY(int y) const;
    // The join of a row of another box dropped at y of this grid; false
    // when the drop makes none (a row of this same box, or no row at y).
    bool DropField(TTableField* dragged, int y);

    // Geometry the join lines are drawn by, in the box's own coordinates.
    int CaptionHeight() const;
    int GridTop() const; // where the first visible row starts
    int GridBottom() const; // where the rows' area ends
    int RowHeight() const;
    int FirstVisibleRow() const; // 1-based

    // The payload of a row dragged out of a box, and the field it names
    // (only a field of one of the builder's boxes).
    static QMimeData* FieldMime(TTableField* field);
    static TTableField* FieldFromMime(const QMimeData* mime, const TQueryBuilder* builder);

    // The box whose caption or grid menu was opened last (the box the
    // window's table and field menu commands act on); null when gone.
    static TTableFrame* PopupFrame();

    // The height a box needs beyond its rows, its row height, and the width
    // it needs beside a name (border, check, picture, the cell's margins),
    // for the builder's box metrics.
    static int FrameOverhead(const QFont& font);
    static int GridRowHeight(const QFont& font);
    static int NameMargin(const QFont& font);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The 3-pixel border resizes the box.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void gridItemChanged(QTableWidgetItem* item);
    void announceScroll();
    void fitLastColumn();
    // The caption, cut to the room the strip has.
    void showCaption();
    void syncGeometryToTable();
    void startFieldDrag();
    void beginMove(const QPoint& screen, const QString& edge);
    void endMove();
    void popup(QMenu* menu, const QPoint& globalPos);
    bool handleGridEvent(QEvent* event);
    bool handleCaptionEvent(QEvent* event);

    TQueryTable* table_ = nullptr;
    TQBWindow* window_ = nullptr;
    QMenu* captionMenu_ = nullptr;
    QMenu* gridMenu_ = nullptr;
    bool activeCaption_ = false;
    int filling_ = 0;
    int lastTopRow_ = 1;
    bool Moving = false;
    bool SkipMove = false;
    QString Edge;
    QPoint pressScreen_;
    QRect pressGeometry_;
    QPoint dragStart_;
    bool dragArmed_ = false;
};
