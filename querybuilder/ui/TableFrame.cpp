#include "TableFrame.h"

#include "QueryBuilder.h"

#include <QLabel>
#include <QMimeData>
#include <QTableWidget>
#include <QVBoxLayout>

TTableFrame::TTableFrame(TQueryTable* table, QWidget* parent) : QFrame(parent), table_(table)
{
    auto* layout = new QVBoxLayout(this);
    CaptionMainPanel = new QFrame(this);
    CaptionPanel = new QLabel(CaptionMainPanel);
    TableGrid = new QTableWidget(0, 3, this);
    layout->addWidget(CaptionMainPanel);
    layout->addWidget(TableGrid);
}

TTableFrame::~TTableFrame() = default;

void TTableFrame::SetupFrame(TQBWindow* window, QMenu* captionMenu, QMenu* gridMenu)
{
    window_ = window;
    captionMenu_ = captionMenu;
    gridMenu_ = gridMenu;
}

void TTableFrame::Reload() {}
void TTableFrame::ActivateBox() {}
void TTableFrame::SetActiveCaption(bool active) { activeCaption_ = active; }
TTableField* TTableFrame::CurrentField() const { return nullptr; }
TTableField* TTableFrame::RowField(int) const { return nullptr; }
int TTableFrame::RowOf(const TTableField*) const { return -1; }
int TTableFrame::RowCount() const { return 0; }
bool TTableFrame::IsChecked(int) const { return false; }
void TTableFrame::SetChecked(int, bool) {}
void TTableFrame::ToggleRow(int) {}
void TTableFrame::FieldChecked(TTableField*) {}
void TTableFrame::MoveTo(const QPoint&) {}
void TTableFrame::ResizeBy(int, int, int, int) {}
QString TTableFrame::EdgeAt(int, int, int, int) { return QString(); }
TTableField* TTableFrame::FieldAtY(int) const { return nullptr; }
bool TTableFrame::DropField(TTableField*, int) { return false; }
int TTableFrame::CaptionHeight() const { return 0; }
int TTableFrame::GridTop() const { return 0; }
int TTableFrame::RowHeight() const { return 0; }
int TTableFrame::FirstVisibleRow() const { return 1; }
QMimeData* TTableFrame::FieldMime(TTableField*) { return new QMimeData; }
TTableField* TTableFrame::FieldFromMime(const QMimeData*, const TQueryBuilder*) { return nullptr; }
TTableFrame* TTableFrame::PopupFrame() { return nullptr; }
int TTableFrame::FrameOverhead(const QFont&) { return 24; }
int TTableFrame::GridRowHeight(const QFont&) { return 17; }
bool TTableFrame::eventFilter(QObject* watched, QEvent* event) { return QFrame::eventFilter(watched, event); }
void TTableFrame::resizeEvent(QResizeEvent* event) { QFrame::resizeEvent(event); }
void TTableFrame::gridItemChanged(QTableWidgetItem*) {}
void TTableFrame::announceScroll() {}
void TTableFrame::fitLastColumn() {}
void TTableFrame::syncGeometryToTable() {}
void TTableFrame::startFieldDrag() {}
