#include "QBDiagram.h"

#include "QBObjectBrowser.h"
#include "QBWindow.h"
#include "TableFrame.h"

#include <QMenu>

int JoinRowY(const TJoinEnd& end) { return end.Box.top(); }
QPolygon JoinPath(const TJoinEnd&, const TJoinEnd&) { return QPolygon(); }
QString FromItemText(const QString&, const QString&, const QString&) { return QString(); }

TQBDiagram::TQBDiagram(TQBWindow* window, QWidget* parent) : QScrollArea(parent), window_(window)
{
    canvas_ = new QWidget(this);
    setWidget(canvas_);
    popupMenu_ = new QMenu(this);
}

TQBDiagram::~TQBDiagram() = default;

TQueryBuilder* TQBDiagram::Builder() const { return window_ ? window_->Builder() : nullptr; }
void TQBDiagram::RepaintDiagram() {}
void TQBDiagram::ScrollBoxResize() {}
void TQBDiagram::UpdateFrameCaptions() {}
QList<TTableFrame*> TQBDiagram::Frames() const { return frames_; }
TTableFrame* TQBDiagram::FrameOf(const TQueryTable*) const { return nullptr; }
TQueryTable* TQBDiagram::FindQueryTable(const TTableFrame*) const { return nullptr; }
QList<QPolygon> TQBDiagram::JoinLines() const { return {}; }
TJoinEnd TQBDiagram::JoinEndOf(const TTableField*) const { return {}; }
bool TQBDiagram::AddTableToQuery(QString&, const QString&, int, int, bool, const QString&) { return false; }
bool TQBDiagram::DropBrowserObject(const TBrowserDrag&, const QPoint&) { return false; }
void TQBDiagram::AddTableItemClick() {}
void TQBDiagram::AlignToGridItemClick() {}
void TQBDiagram::RefreshItemClick() {}
void TQBDiagram::DeleteTableItemClick(TTableFrame*) {}
void TQBDiagram::SelectAllFieldsItemClick(TTableFrame*) {}
void TQBDiagram::TablePropertiesItemClick(TTableFrame*) {}
void TQBDiagram::ForeignKeysItemClick(TTableFrame*) {}
void TQBDiagram::OfferForeignKeys(TQueryTable*, bool) {}
