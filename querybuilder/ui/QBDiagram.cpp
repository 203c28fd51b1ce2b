/*
 * Shows the builder's tables as boxes on a scrollable canvas, paints the join lines between them,
 * and turns drops and menu commands into changes of the query model. The model is the only source
 * of truth: an action edits the clause lists, SyncTables derives the tables from them, and
 * RepaintDiagram then matches the frames to those tables by pointer. Join lines are not stored but
 * computed from the model's relations and the frames' current geometry at each paint. Actions
 * wrapped in a ChangeBracket are closed as one change when the bracket leaves scope, so the lists,
 * boxes and relations must agree by then.
 */
#include "QBDiagram.h"

#include "QBDictionary.h"
#include "QBForeignKeyDialog.h"
#include "QBMessageBoxes.h"
#include "QBMessages.h"
#include "QBObjectBrowser.h"
#include "QBPropertyDialog.h"
#include "QBWindow.h"
#include "QueryBuilder.h"
#include "TableFrame.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

namespace {

const QColor JoinColour(0x00, 0x00, 0x80); // navy
// Length in pixels of the horizontal piece at both ends of a join line.
constexpr int Stub = 8;

// Runs the model's change bracket around a user action.
class ChangeBracket {
public:
    explicit ChangeBracket(TQueryBuilder* builder) : builder_(builder) { builder_->BeginChange(); }
    // Closing in the destructor covers early returns too. The bracket ends after the last
    // statement of its scope, so the model sees the finished state.
    ~ChangeBracket() { builder_->EndChange(); }
    // A copy would call EndChange a second time for a single BeginChange and upset the nesting
    // count.
    ChangeBracket(const ChangeBracket&) = delete;
    ChangeBracket& operator=(const ChangeBracket&) = delete;

private:
    TQueryBuilder* builder_;
};

} // namespace

// The scene: boxes are its children, the join lines are painted on it,
// tables dropped from the browser land on it.
class TQBDiagramCanvas : public QWidget {
public:
    explicit TQBDiagramCanvas(TQBDiagram* diagram) : QWidget(diagram), diagram_(diagram)
    {
        setObjectName(QStringLiteral("PaintBox"));
        setAcceptDrops(true);
        // Without this the canvas would not paint the palette's Window colour that is set below.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Child widgets are drawn above their parent, so the boxes cover any part of a line that
        // runs beneath them.
        diagram_->paintJoins(painter);
    }
    void dragEnterEvent(QDragEnterEvent* event) override { acceptBrowserDrag(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { acceptBrowserDrag(event); }
    void dropEvent(QDropEvent* event) override
    {
        TBrowserDrag drag;
        if (!TBrowserDrag::FromMime(event->mimeData(), drag) || !drag.IsTableObject()) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        // The position is in canvas coordinates, the same ones the model keeps for a box's Left
        // and Top.
        const QPoint pos = event->position().toPoint();
        // The dialog a drop may open must not run inside the drag's own loop.
        QMetaObject::invokeMethod(this, [d = QPointer<TQBDiagram>(diagram_), drag, pos] {
            // The call runs later from the event loop, when the diagram may be gone; the drag data
            // is captured by value because the event no longer exists then.
            if (d)
                d->DropBrowserObject(drag, pos);
        }, Qt::QueuedConnection);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (diagram_->PaintBoxPopupMenu())
            diagram_->PaintBoxPopupMenu()->popup(event->globalPos());
    }

private:
    // Serves both enter and move events, since QDragEnterEvent derives from QDragMoveEvent.
    // Refusing here shows the user that the object cannot be dropped.
    void acceptBrowserDrag(QDragMoveEvent* event)
    {
        TBrowserDrag drag;
        if (TBrowserDrag::FromMime(event->mimeData(), drag) && drag.IsTableObject())
            event->acceptProposedAction();
        else
            event->ignore();
    }

    TQBDiagram* diagram_;
};

// Gives the canvas height at which a join meets its field's row, kept within the rows' area. With
// a box top of 100, GridTop 20 and RowHeight 16, first is 128; RowIndex 2 with FirstVisibleRow 1
// gives 128 + 16 * 2 = 160. With FirstVisibleRow 5 the sum is 96, above first, so the line joins
// at 120.
int JoinRowY(const TJoinEnd& end)
{
    const int top = end.Box.top();
    const int first = top + end.GridTop + end.RowHeight / 2;
    int y = first + end.RowHeight * (end.RowIndex + 1 - end.FirstVisibleRow);
    // Rows scrolled out of view join at the edge of the rows' area.
    if (y < first)
        y = top + end.GridTop;
    // GridBottom is relative to the box, like GridTop; when it is not positive the whole box
    // height is the limit. With GridBottom 90 and a top of 100, a y beyond 190 becomes 189.
    const int bottom = top + (end.GridBottom > 0 ? end.GridBottom : end.Box.height());
    if (y > bottom)
        y = bottom - 1;
    return y;
}

// Leaves the right edge of the box further left and enters the left edge of the other, whichever
// way round the ends are given. With a at left 10 and width 200, and b at left 300, the x values
// are 210, 218, 292 and 300; the slanted middle piece takes up the difference in height.
QPolygon JoinPath(const TJoinEnd& a, const TJoinEnd& b)
{
    const int ya = JoinRowY(a);
    const int yb = JoinRowY(b);
    int x1, y1, x2, y2;
    if (a.Box.left() < b.Box.left()) {
        x1 = a.Box.left() + a.Box.width();
        y1 = ya;
        x2 = b.Box.left();
        // Equal left edges also come here, so b then counts as the left box.
        y2 = yb;
    } else {
        x1 = b.Box.left() + b.Box.width();
        y1 = yb;
        x2 = a.Box.left();
        y2 = ya;
    }
    QPolygon path;
    path << QPoint(x1, y1) << QPoint(x1 + Stub, y1) << QPoint(x2 - Stub, y2) << QPoint(x2, y2);
    return path;
}

// Builds the text of a FROM item: alias "e", owner "SCOTT" and name "EMP" give "SCOTT.EMP e". The
// dot needs both owner and name, and the last trim drops the blank left by an empty alias. Three
// empty parts give an empty text, which AddTableToQuery takes as giving up.
QString FromItemText(const QString& alias, const QString& owner, const QString& name)
{
    const QString o = owner.trimmed();
    const QString n = name.trimmed();
    QString text = o;
    if (!o.isEmpty() && !n.isEmpty())
        text += u'.';
    text += n + u' ' + alias.trimmed();
    return text.trimmed();
}

TQBDiagram::TQBDiagram(TQBWindow* window, QWidget* parent) : QScrollArea(parent), window_(window)
{
    setObjectName(QStringLiteral("ScrollBox"));
    setFrameShape(QFrame::NoFrame);
    // ScrollBoxResize sets the canvas size itself; a resizable widget would be fitted to the
    // viewport by the scroll area.
    setWidgetResizable(false);
    canvas_ = new TQBDiagramCanvas(this);
    setWidget(canvas_);

    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("PaintBoxPopupMenu"));
    QAction* add = popupMenu_->addAction(QBTranslateDef(QStringLiteral("MI-ADDTABLE"), QStringLiteral("Add Table...")));
    add->setObjectName(QStringLiteral("AddTableItem"));
    connect(add, &QAction::triggered, this, [this] { AddTableItemClick(); });
    popupMenu_->addSeparator();
    QAction* align = popupMenu_->addAction(QBTranslateDef(QStringLiteral("MI-ALIGNTOGRID"), QStringLiteral("Align to grid")));
    align->setObjectName(QStringLiteral("AlignToGridItem"));
    connect(align, &QAction::triggered, this, [this] { AlignToGridItemClick(); });
    QAction* refresh = popupMenu_->addAction(QBTranslateDef(QStringLiteral("MI-REFRESH"), QStringLiteral("Refresh")));
    refresh->setObjectName(QStringLiteral("RefreshItem"));
    connect(refresh, &QAction::triggered, this, [this] { RefreshItemClick(); });

    // Needs the canvas, whose font is measured.
    UpdateMetrics();
    ScrollBoxResize();
}

TQBDiagram::~TQBDiagram() = default;

// Null without a window, so callers test the result before using the model.
TQueryBuilder* TQBDiagram::Builder() const { return window_ ? window_->Builder() : nullptr; }

void TQBDiagram::UpdateMetrics()
{
    TQueryBuilder* builder = Builder();
    if (!builder)
        return;
    const QFont f = canvas_->font();
    // The model's row height is the text height alone, one pixel less than the grid's row.
    builder->Metrics.RowHeight = TTableFrame::GridRowHeight(f) - 1;
    builder->Metrics.FrameOverhead = TTableFrame::FrameOverhead(f);
    // The box sizes were chosen for the design font; in the grid font they
    // leave the names the same room.
    builder->Metrics.FrameWidth = DesignPixels(218, f);
    builder->Metrics.NameMargin = TTableFrame::NameMargin(f);
    builder->Metrics.NarrowLimit = DesignPixels(151, f);
    builder->Metrics.MaxWidth = DesignPixels(198, f);
    // The lambda holds its own copy of the font, so the measure keeps to this font until
    // UpdateMetrics runs again.
    builder->Metrics.TextWidth = [f](const QString& text) { return QFontMetrics(f).horizontalAdvance(text); };
}

void TQBDiagram::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateMetrics();
}

bool TQBDiagram::viewportEvent(QEvent* event)
{
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        ScrollBoxResize();
    return handled;
}

// Brings the frames in line with the model's tables: drops those without a table, creates missing
// ones and reloads the rest. Safe to call repeatedly, as a frame that still fits is kept.
void TQBDiagram::RepaintDiagram()
{
    TQueryBuilder* builder = Builder();
    if (!builder)
        return;
    // Boxes whose table went leave; the frame may be the one whose event
    // led here, so it is freed once that event is over.
    for (int i = int(frames_.size()) - 1; i >= 0; --i) {
        TTableFrame* frame = frames_[i];
        // Only the pointers are compared, because the frame's table may already have been freed.
        const bool kept = std::any_of(builder->Tables.begin(), builder->Tables.end(),
                                      [&](const auto& t) { return t.get() == frame->Table(); });
        if (!kept) {
            frames_.removeAt(i);
            // Leaving the canvas at once keeps the frame out of the scene while its deletion waits
            // for the event loop.
            frame->hide();
            frame->setParent(nullptr);
            frame->deleteLater();
        }
    }
    // The boxes in the order of the model's tables, whatever order they were
    // made in.
    QList<TTableFrame*> ordered;
    for (const auto& table : builder->Tables) {
        TTableFrame* frame = FrameOf(table.get());
        if (!frame) {
            frame = new TTableFrame(table.get(), canvas_);
            frame->SetupFrame(window_, window_->TablePopupMenu(), window_->FieldPopupMenu());
            frame->show();
        } else {
            frame->Reload();
        }
        ordered.append(frame);
    }
    // The new list must be in place before ScrollBoxResize, which measures the frames in it.
    frames_ = ordered;
    ScrollBoxResize();
    canvas_->update();
}

// Makes the canvas as large as the viewport or, if larger, as the boxes with a small margin. A
// frame at left 500 with width 200 has right() 699, so a viewport 600 wide gives a canvas 709
// wide.
void TQBDiagram::ScrollBoxResize()
{
    int right = viewport()->width();
    int bottom = viewport()->height();
    for (TTableFrame* frame : frames_) {
        right = std::max(right, frame->geometry().right() + 10);
        bottom = std::max(bottom, frame->geometry().bottom() + 10);
    }
    if (canvas_->size() != QSize(right, bottom))
        canvas_->resize(right, bottom);
}

void TQBDiagram::UpdateFrameCaptions()
{
    for (TTableFrame* frame : frames_)
        frame->SetActiveCaption(frame->TableGrid->hasFocus());
}

QList<TTableFrame*> TQBDiagram::Frames() const { return frames_; }

TTableFrame* TQBDiagram::FrameOf(const TQueryTable* table) const
{
    for (TTableFrame* frame : frames_)
        if (frame->Table() == table)
            return frame;
    return nullptr;
}

// Checks the frame against the list before reading from it, so a pointer to a frame that has left
// the diagram gives null. The table returned is one the model still owns.
TQueryTable* TQBDiagram::FindQueryTable(const TTableFrame* frame) const
{
    TQueryBuilder* builder = Builder();
    if (!builder || !frame || !frames_.contains(const_cast<TTableFrame*>(frame)))
        return nullptr;
    for (const auto& table : builder->Tables)
        if (table.get() == frame->Table())
            return table.get();
    return nullptr;
}

TQueryTable* TQBDiagram::tableOfMenu(TTableFrame* frame) const
{
    // A menu command may come without a frame; it then applies to the one
    // TTableFrame::PopupFrame() gives.
    return FindQueryTable(frame ? frame : TTableFrame::PopupFrame());
}

// Collects the measures JoinRowY and JoinPath work with. The frame is a child of the canvas, so
// its geometry is already in canvas coordinates. Without a frame the end keeps its default values.
TJoinEnd TQBDiagram::JoinEndOf(const TTableField* field) const
{
    TJoinEnd end;
    TTableFrame* frame = field ? FrameOf(field->Table) : nullptr;
    if (!frame)
        return end;
    end.Box = frame->geometry();
    end.CaptionHeight = frame->CaptionHeight();
    end.GridTop = frame->GridTop();
    end.GridBottom = frame->GridBottom();
    end.RowHeight = frame->RowHeight();
    end.FirstVisibleRow = frame->FirstVisibleRow();
    end.RowIndex = frame->RowOf(field);
    return end;
}

QList<QPolygon> TQBDiagram::JoinLines() const
{
    QList<QPolygon> lines;
    TQueryBuilder* builder = Builder();
    if (!builder)
        return lines;
    for (const auto& relation : builder->Relations) {
        // A relation may name a table whose frame has not been made yet; it is left out until
        // RepaintDiagram has created both.
        if (!FrameOf(relation->FromField->Table) || !FrameOf(relation->ToField->Table))
            continue;
        lines << JoinPath(JoinEndOf(relation->FromField), JoinEndOf(relation->ToField));
    }
    return lines;
}

void TQBDiagram::paintJoins(QPainter& painter)
{
    painter.setPen(QPen(JoinColour, 1, Qt::SolidLine));
    for (const QPolygon& line : JoinLines())
        painter.drawPolyline(line);
}

// Adds a table to the FROM list, asking for its properties when told to, when the preferences want
// it or when the alias is taken. Returns false on cancel or an empty text, leaving the query
// unchanged; otherwise alias receives the value used. Mind the argument order: top comes before
// left here, but after it in SyncTables.
bool TQBDiagram::AddTableToQuery(QString& alias, const QString& owner, int top, int left, bool ask, const QString& name)
{
    TQueryBuilder* builder = Builder();
    if (!builder)
        return false;
    TPropertyList props;
    AddProperty(props, QStringLiteral("Alias"), true, alias);
    AddProperty(props, QStringLiteral("Owner"), true, owner);
    AddProperty(props, QStringLiteral("Name"), true, name);

    QString fromText;
    // This first check is silent, since a clash merely opens the dialog. The check in the loop
    // shows a message and brings the dialog back with the values just entered. No item is skipped,
    // as the table is not in the list yet.
    bool needDialog = ask || QBPreferences().AlwaysTableProps ||
                      builder->AliasInUse(props.Value(0), props.Value(2), false, nullptr);
    if (!needDialog)
        fromText = FromItemText(props.Value(0), props.Value(1), props.Value(2));
    QWidget* parent = window_->WindowWidget();
    while (needDialog) {
        const QFont font = parent ? parent->font() : QFont();
        if (!EditProperties(props, &font, props.Value(2), parent))
            return false;
        fromText = FromItemText(props.Value(0), props.Value(1), props.Value(2));
        if (fromText.isEmpty())
            return false;
        needDialog = builder->AliasInUse(props.Value(0), props.Value(2), true, nullptr);
    }
    alias = props.Value(0);

    TQueryTable* added = nullptr;
    {
        // The inner block closes the change before OfferForeignKeys may open a dialog; joins
        // chosen there form a change of their own.
        ChangeBracket bracket(builder);
        // The count shows whether an item was really added; without it the last item could be an
        // older table, whose foreign keys would then be offered.
        const int before = builder->Parts.From.Count();
        builder->Parts.SetFrom(fromText.trimmed(), false);
        builder->SyncTables(left, top);
        builder->FillFieldGrid();
        // The new box is the one of the item just appended; looking it up by
        // name would miss a second instance of a table already there.
        if (builder->Parts.From.Count() > before) {
            const TClauseItem* item = builder->Parts.From[builder->Parts.From.Count() - 1];
            for (const auto& table : builder->Tables)
                if (table->ClauseItem == item)
                    added = table.get();
        }
    }
    if (added)
        OfferForeignKeys(added, true);
    return true;
}

bool TQBDiagram::DropBrowserObject(const TBrowserDrag& drag, const QPoint& scenePos)
{
    if (!drag.IsTableObject())
        return false;
    // Names from the dictionary are quoted where they need it.
    const QString ownerName = QBPreferences().TablePrefix ? drag.TableOwner : OwnerPrefix(drag.TableOwner, false);
    QString owner = ownerName.isEmpty() ? QString() : QuoteDictionaryName(ownerName);
    // A synonym goes into the query under its bare name, whatever the prefix preference says.
    if (drag.TableType == QLatin1String("SYNONYM"))
        owner.clear();
    QString alias;
    return AddTableToQuery(alias, owner, scenePos.y(), scenePos.x(), false, QuoteDictionaryName(drag.TableName));
}

void TQBDiagram::AddTableItemClick()
{
    QString alias;
    // The visible corner of the scene; 0 in either direction places the
    // box beside the others.
    AddTableToQuery(alias, QString(), verticalScrollBar()->value(), horizontalScrollBar()->value(), true, QString());
}

// Puts the boxes in one row with gaps of 30. Widths 200 and 150 give lefts 10 and 240, and the
// next box would start at 420. The positions go into the model, and RepaintDiagram reloads the
// frames from it.
void TQBDiagram::AlignToGridItemClick()
{
    TQueryBuilder* builder = Builder();
    if (!builder)
        return;
    std::vector<TQueryTable*> order;
    for (const auto& table : builder->Tables)
        order.push_back(table.get());
    // Left to right as they stand; the earlier box first on ties.
    std::stable_sort(order.begin(), order.end(), [](const TQueryTable* a, const TQueryTable* b) { return a->Left < b->Left; });
    int left = 10;
    for (TQueryTable* table : order) {
        table->Left = left;
        table->Top = 10;
        left += table->Width + 30;
    }
    RepaintDiagram();
}

void TQBDiagram::RefreshItemClick()
{
    TQueryBuilder* builder = Builder();
    if (!builder)
        return;
    // This only schedules a paint; the lines are computed when the event loop delivers it.
    canvas_->update();
    UpdateFrameCaptions();
    builder->SyncTables(0, 0);
    builder->FillFieldGrid();
    builder->FillOrderByGrid();
    builder->BuildRelations();
}

void TQBDiagram::DeleteTableItemClick(TTableFrame* frame)
{
    TQueryBuilder* builder = Builder();
    TQueryTable* table = tableOfMenu(frame);
    if (!builder || !table)
        return;
    TTableFrame* box = FrameOf(table);
    ChangeBracket bracket(builder);
    // Must come first, while the box and its fields still exist to tell which conditions belong to
    // it.
    builder->RemoveTableConditions(table);
    // The select list and the ORDER BY list keep the table's fields.
    for (int row = 0; box && row < box->RowCount(); ++row)
        if (box->IsChecked(row))
            box->SetChecked(row, false);
    const int index = builder->Parts.From.IndexOf(table->ClauseItem);
    if (index >= 0)
        builder->Parts.From.Delete(index);
    // The box follows from its FROM item, so table and box must not be used after this call.
    builder->SyncTables(0, 0);
    builder->FillFieldGrid();
    builder->BuildRelations();
    RepaintDiagram();
    UpdateFrameCaptions();
}

void TQBDiagram::SelectAllFieldsItemClick(TTableFrame* frame)
{
    TQueryBuilder* builder = Builder();
    TQueryTable* table = tableOfMenu(frame);
    TTableFrame* box = FrameOf(table);
    if (!builder || !box)
        return;
    ChangeBracket bracket(builder);
    // FieldChecked works on the model and may cause frames to be rebuilt; the guard turns null if
    // the box is deleted meanwhile.
    QPointer<TTableFrame> guard(box);
    // The last three rows are not columns. A box with 4 columns has 7 rows: rows 0 to 3 are
    // checked here, and row 5 is the star handled below.
    for (int row = 0; guard && row < box->RowCount() - 3; ++row) {
        TTableField* field = box->RowField(row);
        // Fields already checked are passed over, so they are not reported to the model again.
        if (!field || box->IsChecked(row))
            continue;
        box->SetChecked(row, true);
        box->FieldChecked(field);
    }
    if (!guard)
        return;
    const int star = box->RowCount() - 2;
    if (star >= 0 && box->IsChecked(star))
        box->SetChecked(star, false);
}

// Changes the alias and owner of a table in place; the name is not written back. Cancelling or
// leaving both values as they were changes nothing.
void TQBDiagram::TablePropertiesItemClick(TTableFrame* frame)
{
    TQueryBuilder* builder = Builder();
    TQueryTable* table = tableOfMenu(frame);
    if (!builder || !table || !table->ClauseItem)
        return;
    TClauseItem* item = table->ClauseItem;
    TPropertyList props;
    AddProperty(props, QStringLiteral("Alias"), true, item->Alias);
    AddProperty(props, QStringLiteral("Owner"), true, item->Owner);
    AddProperty(props, QStringLiteral("Name"), false, item->Item);
    QWidget* parent = window_->WindowWidget();
    const QFont font = parent ? parent->font() : QFont();
    do {
        // The item itself is skipped in the check, otherwise its own unchanged alias would count
        // as taken.
        if (!EditProperties(props, &font, QString(), parent))
            return;
    } while (builder->AliasInUse(props.Value(0), props.Value(2), true, item));
    const QString alias = props.Value(0).trimmed();
    const QString owner = props.Value(1).trimmed();
    if (alias == item->Alias && owner == item->Owner)
        return;
    if (alias != item->Alias) {
        // Must run before the item gets its new alias, because the old one identifies the
        // qualifiers to replace.
        builder->RenameAlias(item, alias);
        item->Alias = alias;
    }
    item->Owner = owner;
    item->Text = ClauseItemText(*item, true);
    table->Caption = ClauseItemText(*item, true);
    // Edited in place, the item is still this box's.
    table->Source = *item;
    builder->SyncTables(0, 0);
    builder->FillFieldGrid();
    builder->FillOrderByGrid();
    builder->BuildRelations();
    // No change bracket is open in this method, so the new SQL text is handed to the view
    // directly.
    if (builder->View)
        builder->View->SetSQLText(builder->GetSQL());
    builder->Parts.Modified = true;
    RepaintDiagram();
}

void TQBDiagram::ForeignKeysItemClick(TTableFrame* frame)
{
    if (TQueryTable* table = tableOfMenu(frame))
        OfferForeignKeys(table, false);
}

// Offers joins between this table and the others along their foreign keys and adds the chosen ones
// to the WHERE text. The automatic flag is true right after a table was added and false from the
// menu.
void TQBDiagram::OfferForeignKeys(TQueryTable* table, bool automatic)
{
    TQueryBuilder* builder = Builder();
    if (!builder || !table || !table->ClauseItem)
        return;
    // The two lists run in parallel, with the table in question at index 0 and the others after
    // it.
    QStringList names{ClauseItemText(*table->ClauseItem, false)};
    QStringList aliases{FromAlias(*table->ClauseItem)};
    for (const auto& other : builder->Tables) {
        if (other.get() == table || !other->ClauseItem)
            continue;
        names << ClauseItemText(*other->ClauseItem, false);
        aliases << FromAlias(*other->ClauseItem);
    }
    const QString text = SelectForeignKeyJoins(names, aliases, automatic, window_->WindowWidget());
    if (text.isEmpty())
        return;
    // Opened only once there is something to add, so an empty answer records no change.
    ChangeBracket bracket(builder);
    builder->Parts.SetWhere(text.trimmed(), false, false);
    // Derives the relations again from the extended WHERE text, which gives the new joins their
    // lines.
    builder->BuildRelations();
}
