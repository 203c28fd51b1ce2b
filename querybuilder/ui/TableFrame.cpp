/*
 * Shows one query table as a movable, resizable box and passes the user's actions on it to the
 * window. Reload copies the model into the widgets; ticks, moves and resizes are written back to
 * the model, then announced. Mouse events on the border reach the frame's own handlers, while
 * those on the caption, the grid and its viewport come through eventFilter. Moving and resizing
 * share the state set by beginMove and cleared by endMove. The filling_ counter separates changes
 * made by the code from the user's ticks. SetupFrame has to run before actions can reach a window,
 * since window_ is null until then.
 */
#include "TableFrame.h"

#include "QBDiagram.h"
#include "QBObjectBrowser.h"
#include "QBWindow.h"
#include "QueryBuilder.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Black frame line and the resize border inside it.
constexpr int OuterLine = 1;
constexpr int InnerBorder = 3;
// Comes to 4 pixels: the layout margin on each side, and so the strip where the mouse reaches the
// frame rather than a child widget.
constexpr int Border = OuterLine + InnerBorder;
// Gap between the caption strip and the rows.
constexpr int SpaceHeight = 1;
constexpr int MinimumSize = 32;
constexpr int CheckColumnWidth = 20;
// A drag of a row begins once the mouse has moved this far.
constexpr int DragDistance = 3;

// The QPointer turns null by itself when the box is destroyed, so a menu command that comes late
// finds no box rather than a dangling one.
QPointer<TTableFrame>& popupFrame()
{
    static QPointer<TTableFrame> frame;
    return frame;
}

// Measured in bold because SetActiveCaption sets the caption in bold, whatever the state of the
// box.
int captionHeightFor(const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).height() + 2;
}

// The picture of a row: a column by its data type, the pseudo-rows as
// plain objects.
QIcon rowPicture(const TQueryTable* table, const TTableField* field)
{
    // Stays empty when the table has no definition or the definition has no column of that name,
    // which is how the pseudo-rows end up with the plain picture.
    QString dataType;
    if (table->Definition)
        if (const TQBColumn* column = table->Definition->FindColumn(field->Name))
            dataType = column->DataType;
    if (dataType.isEmpty())
        return TQBObjectBrowser::Picture(6);
    return TQBObjectBrowser::Picture(TQBObjectBrowser::ObjectImageIndex(QStringLiteral("COLUMN"), dataType));
}

} // namespace

// Builds the child widgets first, since SetActiveCaption and Reload at the end use them. The query
// table is only pointed to and has to outlive its use here.
TTableFrame::TTableFrame(TQueryTable* table, QWidget* parent) : QFrame(parent), table_(table)
{
    setObjectName(QString());
    // Without tracking, moves would arrive only with a button down and the cursor could not show
    // the resize direction while hovering.
    setMouseTracking(true);
    setAutoFillBackground(true);
    setMinimumSize(MinimumSize, MinimumSize);
    // The frame itself takes no focus; the grid holds it for the box, and ActivateBox puts it
    // there.
    setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Border, Border, Border, Border);
    layout->setSpacing(0);

    CaptionMainPanel = new QFrame(this);
    CaptionMainPanel->setObjectName(QStringLiteral("CaptionMainPanel"));
    CaptionMainPanel->setAutoFillBackground(true);
    auto* captionLayout = new QHBoxLayout(CaptionMainPanel);
    captionLayout->setContentsMargins(4, 0, 4, 0);
    CaptionPanel = new QLabel(CaptionMainPanel);
    CaptionPanel->setObjectName(QStringLiteral("CaptionPanel"));
    CaptionPanel->setTextFormat(Qt::PlainText);
    CaptionPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    // The box's width is the user's: a long caption does not widen it.
    CaptionPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    captionLayout->addWidget(CaptionPanel);
    layout->addWidget(CaptionMainPanel);
    layout->addSpacing(SpaceHeight);

    TableGrid = new QTableWidget(0, 3, this);
    TableGrid->setObjectName(QStringLiteral("TableGrid"));
    TableGrid->setProperty("tag", 1);
    TableGrid->setFrameShape(QFrame::NoFrame);
    TableGrid->setShowGrid(false);
    TableGrid->horizontalHeader()->hide();
    TableGrid->verticalHeader()->hide();
    TableGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    TableGrid->horizontalHeader()->setStretchLastSection(true);
    TableGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    TableGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scrolling by whole rows keeps a row boundary at the top of the viewport, so GridTop is where
    // the first visible row starts.
    TableGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    TableGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TableGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    TableGrid->setColumnWidth(0, CheckColumnWidth);
    TableGrid->viewport()->setAcceptDrops(true);
    // Mouse and drag events arrive at the viewport, focus events at the grid itself, so both need
    // the filter.
    TableGrid->viewport()->installEventFilter(this);
    TableGrid->installEventFilter(this);
    layout->addWidget(TableGrid, 1);

    CaptionMainPanel->installEventFilter(this);
    CaptionPanel->installEventFilter(this);

    // Connected before the first Reload, so filling the grid already fires this signal; filling_
    // keeps those changes from counting as ticks.
    connect(TableGrid, &QTableWidget::itemChanged, this, &TTableFrame::gridItemChanged);
    connect(TableGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { announceScroll(); });
    connect(TableGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        // The grid's own handling (current row) comes first.
        if (TTableField* field = CurrentField(); field && window_)
            window_->PostFieldDoubleClicked(field, this);
    });
    connect(TableGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popup(gridMenu_, TableGrid->viewport()->mapToGlobal(pos)); });
    connect(CaptionPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popup(captionMenu_, CaptionPanel->mapToGlobal(pos)); });

    SetActiveCaption(false);
    // The frame's own background shows only where no child covers it: in the resize border and the
    // gap under the caption.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    setPalette(pal);
    Reload();
}

TTableFrame::~TTableFrame() = default;

// Any move in progress is dropped, and the rows are read again from the query table.
void TTableFrame::SetupFrame(TQBWindow* window, QMenu* captionMenu, QMenu* gridMenu)
{
    window_ = window;
    captionMenu_ = captionMenu;
    gridMenu_ = gridMenu;
    Moving = false;
    Edge.clear();
    Reload();
}

// A font 16 pixels high gives rows of 19. Reload sets the same height in the grid, so sizes
// computed from here match what is shown.
int TTableFrame::GridRowHeight(const QFont& font)
{
    // Text height plus 2, plus the line the rows are apart.
    return QFontMetrics(font).height() + 3;
}

int TTableFrame::NameMargin(const QFont& font)
{
    // A cell draws its text inside the style's focus margin and one pixel.
    const int cellMargin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    // The row height stands for the picture column, which Reload makes as wide as a row is high.
    // With a font height of 16 and a focus margin of 2: 8 + 20 + 19 + 6 = 53.
    return 2 * Border + CheckColumnWidth + GridRowHeight(font) + 2 * cellMargin;
}

// With a bold font height of 16 the caption takes 18, so the overhead is 8 + 18 + 1 = 27 pixels.
int TTableFrame::FrameOverhead(const QFont& font)
{
    return 2 * Border + captionHeightFor(font) + SpaceHeight;
}

int TTableFrame::CaptionHeight() const { return captionHeightFor(font()); }
int TTableFrame::GridTop() const { return Border + CaptionHeight() + SpaceHeight; }
int TTableFrame::GridBottom() const
{
    // The viewport's geometry is relative to the grid, so the grid's top is added. QRect::bottom()
    // is the last row of pixels inside, hence the 1 to get just past it.
    return TableGrid->geometry().top() + TableGrid->viewport()->geometry().bottom() + 1;
}
int TTableFrame::RowHeight() const { return TableGrid->verticalHeader()->defaultSectionSize(); }

// An empty grid has no row at 0 and reports 1, the same as a grid that is not scrolled.
int TTableFrame::FirstVisibleRow() const
{
    const int row = TableGrid->rowAt(0);
    return row < 0 ? 1 : row + 1;
}

// Can be called again at any time: existing cells are reused and only overwritten. Nothing is
// written back to the query table, not even a size raised to the minimum.
void TTableFrame::Reload()
{
    if (!table_)
        return;
    // A counter rather than a flag, so that nested fills stay muted until the outermost one ends.
    ++filling_;
    CaptionMainPanel->setFixedHeight(CaptionHeight());
    showCaption();
    const int rowHeight = GridRowHeight(TableGrid->font());
    // The style's minimum would make rows taller than the box was sized for.
    TableGrid->verticalHeader()->setMinimumSectionSize(1);
    TableGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
    TableGrid->setColumnWidth(1, rowHeight);
    TableGrid->setIconSize(QSize(rowHeight - 2, rowHeight - 2));
    const int count = table_->FieldCount();
    if (TableGrid->rowCount() != count)
        TableGrid->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const TTableField* field = table_->GetField(row);
        QTableWidgetItem* check = TableGrid->item(row, 0);
        // The three cells of a row are created together, so a missing check cell means the whole
        // row is new.
        if (!check) {
            check = new QTableWidgetItem;
            TableGrid->setItem(row, 0, check);
            TableGrid->setItem(row, 1, new QTableWidgetItem);
            TableGrid->setItem(row, 2, new QTableWidgetItem);
        }
        const bool separator = field->Name == QLatin1String("-");
        check->setFlags(separator ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // An empty check state makes the cell draw no check box at all, whereas Qt::Unchecked
        // would draw an empty one.
        if (separator)
            check->setData(Qt::CheckStateRole, QVariant());
        else
            check->setCheckState(field->Checked ? Qt::Checked : Qt::Unchecked);
        QTableWidgetItem* picture = TableGrid->item(row, 1);
        picture->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        picture->setIcon(separator ? QIcon() : rowPicture(table_, field));
        QTableWidgetItem* name = TableGrid->item(row, 2);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        name->setText(separator ? QString() : field->Name);
    }
    // Only the box is held to 32 pixels here; the table's stored size changes when the user next
    // moves or resizes the box.
    const QRect wanted(table_->Left, table_->Top, std::max(table_->Width, MinimumSize),
                       std::max(table_->Height, MinimumSize));
    if (geometry() != wanted)
        setGeometry(wanted);
    --filling_;
}

// Cuts from the table's full caption each time, not from the text on show, so widening the box
// brings the letters back. It runs on Reload and whenever the label's size or font changes.
void TTableFrame::showCaption()
{
    if (!table_)
        return;
    // A caption wider than the box ends in an ellipsis, as the names do,
    // rather than being cut inside a letter.
    const int room = CaptionPanel->contentsRect().width();
    CaptionPanel->setText(CaptionPanel->fontMetrics().elidedText(table_->Caption, Qt::ElideRight, std::max(room, 1)));
}

// Changes only the look of this box. The text is white in both states, so the strip's colour alone
// tells them apart.
void TTableFrame::SetActiveCaption(bool active)
{
    activeCaption_ = active;
    QPalette pal = CaptionMainPanel->palette();
    const QColor strip = active ? palette().color(QPalette::Active, QPalette::Highlight)
                                : palette().color(QPalette::Inactive, QPalette::Mid);
    pal.setColor(QPalette::Window, strip);
    pal.setColor(QPalette::WindowText, Qt::white);
    CaptionMainPanel->setPalette(pal);
    CaptionPanel->setPalette(pal);
    QFont bold = CaptionPanel->font();
    bold.setBold(true);
    CaptionPanel->setFont(bold);
}

void TTableFrame::ActivateBox()
{
    raise();
    // A grid that already has the focus gets no FocusIn event from this, so the captions are also
    // updated through the window below.
    TableGrid->setFocus(Qt::OtherFocusReason);
    if (window_)
        window_->UpdateFrameCaptions();
}

// Accepts any row number, including the -1 that Qt gives for no row, so callers pass rowAt() and
// currentRow() results straight in.
TTableField* TTableFrame::RowField(int row) const
{
    if (!table_ || row < 0 || row >= table_->FieldCount())
        return nullptr;
    TTableField* field = table_->GetField(row);
    // The separator stands for no field.
    return field->Name == QLatin1String("-") ? nullptr : field;
}

TTableField* TTableFrame::CurrentField() const { return RowField(TableGrid->currentRow()); }

// Compares addresses, not names. Unlike RowField it also finds the separator's row.
int TTableFrame::RowOf(const TTableField* field) const
{
    if (!table_)
        return -1;
    for (int row = 0; row < table_->FieldCount(); ++row)
        if (table_->GetField(row) == field)
            return row;
    return -1;
}

int TTableFrame::RowCount() const { return TableGrid->rowCount(); }

// Reads the grid, not the field's mark. The separator has no check state, which converts to 0 and
// counts as unticked.
bool TTableFrame::IsChecked(int row) const
{
    const QTableWidgetItem* check = TableGrid->item(row, 0);
    return check && check->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TTableFrame::SetChecked(int row, bool checked)
{
    QTableWidgetItem* check = TableGrid->item(row, 0);
    if (!check)
        return;
    // With the signal muted, gridItemChanged does not run, so the field's mark is set by hand
    // below.
    ++filling_;
    check->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    --filling_;
    if (TTableField* field = RowField(row))
        field->Checked = checked;
}

void TTableFrame::ToggleRow(int row)
{
    QTableWidgetItem* check = TableGrid->item(row, 0);
    if (!check || !(check->flags() & Qt::ItemIsUserCheckable))
        return;
    // filling_ is left alone on purpose here: the change runs through gridItemChanged and
    // FieldChecked exactly as a click does.
    check->setCheckState(IsChecked(row) ? Qt::Unchecked : Qt::Checked);
}

void TTableFrame::gridItemChanged(QTableWidgetItem* item)
{
    // Only the user's edits count; refills and SetChecked raise filling_.
    if (filling_ || !item || item->column() != 0)
        return;
    TTableField* field = RowField(item->row());
    if (!field)
        return;
    // The mark has to be set before the call, because FieldChecked reads it to tell a tick from an
    // untick.
    field->Checked = IsChecked(item->row());
    FieldChecked(field);
}

// Expects field->Checked to hold the new state already. The window hears of the field itself
// first, then of each row the "*" rules untick. Nothing happens while the grid is being filled or
// the window is updating.
void TTableFrame::FieldChecked(TTableField* field)
{
    if (!field || filling_ || (window_ && window_->Updating()))
        return;
    ActivateBox();
    // The box may be refilled by the window while it handles the tick.
    QPointer<TTableFrame> self(this);
    if (window_)
        window_->FieldChecked(this, field);
    // An untick excludes nothing, so the rules below run for ticks only.
    if (!self || !field->Checked)
        return;
    // The last three rows are taken to be the pseudo-rows. A table with 5 columns has 8 rows, so
    // rows 0 to 4 are columns and 5 to 7 are not.
    const int columnRows = RowCount() - 3;
    // SetChecked is silent, so the window is told separately. Rows that are not ticked are
    // skipped, which spares the window calls about fields that did not change. The loops test self
    // on each pass because such a call may destroy the box.
    auto untick = [&](int row) {
        TTableField* other = RowField(row);
        if (!other || !IsChecked(row))
            return;
        SetChecked(row, false);
        if (window_)
            window_->FieldChecked(this, other);
    };
    if (field->Name == QLatin1String("*")) {
        // "*" stands for every column: the columns leave the select list.
        for (int row = 0; row < columnRows && self; ++row)
            untick(row);
        return;
    }
    // Ticking a column clears "*". A ticked row beyond the columns, such as "rowid", leaves the
    // other ticks alone.
    const int index = RowOf(field);
    if (index >= 0 && index < columnRows) {
        for (int row = std::max(columnRows, 0); row < RowCount() && self; ++row)
            if (TTableField* other = RowField(row); other && other->Name == QLatin1String("*"))
                untick(row);
    }
}

// In a box of 200 by 150, point (5, 5) gives "LT", (190, 75) gives "R" and (100, 75) gives an
// empty string. The horizontal letter comes first, and mouseMoveEvent compares against that order.
QString TTableFrame::EdgeAt(int x, int y, int width, int height)
{
    QString edge;
    if (x < 16)
        edge = QStringLiteral("L");
    if (x > width - 16)
        edge = QStringLiteral("R");
    if (y < 16)
        edge += u'T';
    else if (y > height - 16)
        edge += u'B';
    return edge;
}

// Keeps the mouse position and the geometry at the press. Later steps are computed from these two,
// not from the previous step, so rounding and stops at a limit do not add up. The edge "M" means a
// move by the caption.
void TTableFrame::beginMove(const QPoint& screen, const QString& edge)
{
    Moving = true;
    Edge = edge;
    pressScreen_ = screen;
    pressGeometry_ = geometry();
    ActivateBox();
}

void TTableFrame::endMove()
{
    Moving = false;
    Edge.clear();
}

// Needed after each change by the user: the next Reload takes the geometry from the table and
// would otherwise put the box back.
void TTableFrame::syncGeometryToTable()
{
    if (table_) {
        table_->Left = x();
        table_->Top = y();
        table_->Width = width();
        table_->Height = height();
    }
    if (window_)
        window_->ScrollBoxResize();
    if (QWidget* canvas = parentWidget())
        canvas->update();
}

// For a box at 100 pressed at screen x 500, the mouse at 530 gives left 130, and at 380 gives -20,
// held at 0. Needs a preceding beginMove for the press values.
void TTableFrame::MoveTo(const QPoint& screen)
{
    // Scene coordinates start at 0: a box never goes left of or above them.
    const int left = std::max(screen.x() + pressGeometry_.left() - pressScreen_.x(), 0);
    const int top = std::max(screen.y() + pressGeometry_.top() - pressScreen_.y(), 0);
    move(left, top);
    syncGeometryToTable();
}

// dx and dy shift the left and top edges, dw and dh change the size; note that dh comes before dw.
// All are relative to the current geometry.
void TTableFrame::ResizeBy(int dx, int dy, int dh, int dw)
{
    int left = x() + dx;
    // With left 10, width 100, dx -15 and dw 15, left would be -5: dw shrinks to 10 and left
    // becomes 0, so the right edge stays at 110.
    if (left < 0) {
        // The left edge stops at the origin; the box grows no further.
        if (dw != 0)
            dw += left;
        left = 0;
    }
    int top = y() + dy;
    if (top < 0) {
        if (dh != 0)
            dh += top;
        top = 0;
    }
    int w = width() + dw;
    int h = height() + dh;
    // Too small: the edge that moved stops, the other stays.
    if (w < MinimumSize) {
        // With left 10, width 100, dx 80 and dw -80, the width would be 20. It becomes 32 and left
        // becomes 10 + 100 - 32 = 78, so the right edge is still at 110.
        if (dx != 0)
            left = x() + width() - MinimumSize;
        w = MinimumSize;
    }
    if (h < MinimumSize) {
        if (dy != 0)
            top = y() + height() - MinimumSize;
        h = MinimumSize;
    }
    setGeometry(left, top, w, h);
    syncGeometryToTable();
}

void TTableFrame::mousePressEvent(QMouseEvent* event)
{
    beginMove(event->globalPosition().toPoint(), EdgeAt(int(event->position().x()), int(event->position().y()), width(), height()));
    event->accept();
}

void TTableFrame::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // During a drag the edge chosen at the press stays in force, even when the mouse strays into
    // another zone.
    const QString edge = Moving ? Edge : EdgeAt(pos.x(), pos.y(), width(), height());
    if (edge == QLatin1String("L") || edge == QLatin1String("R"))
        setCursor(Qt::SizeHorCursor);
    else if (edge == QLatin1String("T") || edge == QLatin1String("B"))
        setCursor(Qt::SizeVerCursor);
    else if (edge == QLatin1String("LT") || edge == QLatin1String("RB"))
        setCursor(Qt::SizeFDiagCursor);
    else if (edge == QLatin1String("RT") || edge == QLatin1String("LB"))
        setCursor(Qt::SizeBDiagCursor);
    // Moves by the caption are carried out in handleCaptionEvent, not here.
    if (!Moving || Edge == QLatin1String("M"))
        return;
    const QPoint p = event->globalPosition().toPoint();
    int dx = 0, dy = 0, dw = 0, dh = 0;
    // The wanted width less the present one. Pressed at width 100 and dragged 20 to the right, the
    // target is 120; if the box is already at 115, dw is 5.
    if (Edge.contains(u'R'))
        dw = pressGeometry_.width() + p.x() - width() - pressScreen_.x();
    if (Edge.contains(u'L')) {
        dx = pressGeometry_.left() + p.x() - x() - pressScreen_.x();
        // The width gives back what the left edge moves, which keeps the right edge in place; the
        // top edge below works the same way.
        dw = -dx;
    }
    if (Edge.contains(u'B'))
        dh = pressGeometry_.height() + p.y() - height() - pressScreen_.y();
    if (Edge.contains(u'T')) {
        dy = pressGeometry_.top() + p.y() - y() - pressScreen_.y();
        dh = -dy;
    }
    ResizeBy(dx, dy, dh, dw);
}

void TTableFrame::mouseReleaseEvent(QMouseEvent* event)
{
    endMove();
    event->accept();
}

bool TTableFrame::handleCaptionEvent(QEvent* event)
{
    // The caption's own widgets do nothing with the mouse: the events are
    // taken here, so the strip behind the caption does not see them again.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        beginMove(me->globalPosition().toPoint(), QStringLiteral("M"));
        // The first move event after the press is swallowed. No distance is lost, since MoveTo
        // measures from the press point.
        SkipMove = true;
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (SkipMove)
            SkipMove = false;
        else if (Moving && Edge == QLatin1String("M"))
            MoveTo(me->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease:
        endMove();
        return true;
    case QEvent::MouseButtonDblClick:
        endMove();
        return false;
    default:
        return false;
    }
}

bool TTableFrame::handleGridEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        // The check box ticks; the picture and the name start a drag.
        dragArmed_ = me->button() == Qt::LeftButton && TableGrid->columnAt(pos.x()) > 0;
        dragStart_ = pos;
        ActivateBox();
        // The grid still gets the press and makes the pressed row current, which is the row
        // startFieldDrag later takes.
        return false;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!dragArmed_ || !(me->buttons() & Qt::LeftButton))
            return false;
        // The distance is the sum of both directions, so 2 across and 1 down is enough. Shorter
        // moves are swallowed and the grid does not see them.
        if ((me->position().toPoint() - dragStart_).manhattanLength() < DragDistance)
            return true;
        // Disarmed first, because the drag runs its own event loop and further moves must not
        // start a second one.
        dragArmed_ = false;
        startFieldDrag();
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragArmed_ = false;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* de = static_cast<QDragMoveEvent*>(event);
        TTableField* dragged = window_ ? FieldFromMime(de->mimeData(), window_->Builder()) : nullptr;
        // The same conditions as in DropField, so the cursor offers a drop only where one would be
        // accepted.
        const bool ok = dragged && dragged->Table != table_ && FieldAtY(de->position().toPoint().y());
        if (ok)
            de->acceptProposedAction();
        else
            de->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(event);
        TTableField* dragged = window_ ? FieldFromMime(de->mimeData(), window_->Builder()) : nullptr;
        if (DropField(dragged, de->position().toPoint().y()))
            de->acceptProposedAction();
        else
            de->ignore();
        return true;
    }
    default:
        return false;
    }
}

bool TTableFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Only the text is refreshed here; the event still goes on to handleCaptionEvent, which lets
    // it pass to the label.
    if (watched == CaptionPanel && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        showCaption();
    if (watched == CaptionMainPanel || watched == CaptionPanel)
        return handleCaptionEvent(event);
    if (watched == TableGrid->viewport())
        return handleGridEvent(event);
    if (watched == TableGrid && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Focus also leaves when the window closes, after the window's own
        // part is gone: the captions are the diagram's business, and a
        // diagram being destroyed is no longer one.
        for (QWidget* p = parentWidget(); p; p = p->parentWidget())
            if (auto* diagram = qobject_cast<TQBDiagram*>(p)) {
                diagram->UpdateFrameCaptions();
                break;
            }
    }
    return QFrame::eventFilter(watched, event);
}

void TTableFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitLastColumn();
}

void TTableFrame::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    // With a pen one pixel wide, drawRect covers one pixel more than the rectangle's size. For a
    // width of 100 the reduced rectangle puts the right line on pixel 99, the last one inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TTableFrame::fitLastColumn()
{
    // The name column takes what the check and picture columns leave.
    TableGrid->horizontalHeader()->setStretchLastSection(true);
}

TTableField* TTableFrame::FieldAtY(int y) const
{
    if (y < 0)
        return nullptr;
    return RowField(TableGrid->rowAt(y));
}

// True means the request was handed to the window, not that a join exists yet. Without a window
// the drop is refused.
bool TTableFrame::DropField(TTableField* dragged, int y)
{
    // A row dropped on its own box makes no join.
    if (!dragged || !table_ || dragged->Table == table_)
        return false;
    TTableField* target = FieldAtY(y);
    if (!target || !window_)
        return false;
    window_->PostJoinDrop(dragged, target);
    return true;
}

void TTableFrame::announceScroll()
{
    const int top = FirstVisibleRow();
    // The scroll bar also reports changes that leave the same row on top, for which the join lines
    // need no repaint.
    if (top == lastTopRow_)
        return;
    lastTopRow_ = top;
    if (window_)
        window_->PostRowsScrolled();
}

void TTableFrame::startFieldDrag()
{
    TTableField* field = CurrentField();
    if (!field)
        return;
    // exec() returns only when the drag is over. The QDrag takes ownership of the data from
    // FieldMime.
    auto* drag = new QDrag(TableGrid);
    drag->setMimeData(FieldMime(field));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

// Carries the field's address as decimal digits, and its name as plain text for targets that take
// text. A null field becomes "0", which FieldFromMime refuses. The caller owns the result.
QMimeData* TTableFrame::FieldMime(TTableField* field)
{
    auto* mime = new QMimeData;
    // Only ever read back in this process, and checked against the
    // builder's boxes before use.
    mime->setData(QString::fromLatin1(QBFieldMimeType), QByteArray::number(quintptr(field)));
    if (field)
        mime->setText(field->Name);
    return mime;
}

// The number is never used as a pointer, only compared with the addresses of the fields the
// builder holds now. A field removed during the drag is therefore not found, and missing or
// malformed data gives null as well.
TTableField* TTableFrame::FieldFromMime(const QMimeData* mime, const TQueryBuilder* builder)
{
    if (!mime || !builder || !mime->hasFormat(QString::fromLatin1(QBFieldMimeType)))
        return nullptr;
    bool ok = false;
    const quintptr value = mime->data(QString::fromLatin1(QBFieldMimeType)).toULongLong(&ok);
    if (!ok || !value)
        return nullptr;
    for (const auto& table : builder->Tables)
        for (const auto& field : table->Fields)
            if (quintptr(field.get()) == value)
                return field.get();
    return nullptr;
}

void TTableFrame::popup(QMenu* menu, const QPoint& globalPos)
{
    // Recorded before the menu opens, so its commands can already ask PopupFrame which box they
    // are for.
    popupFrame() = this;
    ActivateBox();
    if (menu)
        menu->popup(globalPos);
}

TTableFrame* TTableFrame::PopupFrame() { return popupFrame().data(); }
