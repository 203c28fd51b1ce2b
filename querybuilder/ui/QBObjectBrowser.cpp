#include "QBObjectBrowser.h"

#include "QBDictionary.h"
#include "QueryBuilder.h"

#include <QComboBox>
#include <QIcon>
#include <QMimeData>
#include <QTreeWidget>

bool TBrowserDrag::IsTableObject() const { return false; }
QMimeData* TBrowserDrag::ToMime() const { return new QMimeData; }
bool TBrowserDrag::FromMime(const QMimeData*, TBrowserDrag&) { return false; }

TQBObjectBrowser::TQBObjectBrowser(TQBWindow* window, QTreeWidget* browser, QComboBox* filterListBox, QObject* parent)
    : QObject(parent), window_(window), browser_(browser), filterBox_(filterListBox)
{
}

TQBObjectBrowser::~TQBObjectBrowser() = default;

void TQBObjectBrowser::ResetBrowser() {}
void TQBObjectBrowser::AddCategories(QTreeWidgetItem*, const QStringList&) {}
int TQBObjectBrowser::ObjectImageIndex(const QString&, const QString&, bool) { return 6; }
int TQBObjectBrowser::StatusOverlay(const QString&) { return -1; }
int TQBObjectBrowser::FindFilter(const std::vector<TBrowserFilter>&, const QString&) { return -1; }
int TQBObjectBrowser::DefaultFilterIndex(const std::vector<TBrowserFilter>&) { return 0; }
void TQBObjectBrowser::SetDefaultFilter(std::vector<TBrowserFilter>&, int) {}
QString TQBObjectBrowser::ObjectQueryText(const QString&, const QString&) { return QString(); }
void TQBObjectBrowser::FillFilterBox() {}
void TQBObjectBrowser::BuildObjectQuery() {}
void TQBObjectBrowser::FiltersChanged() {}
void TQBObjectBrowser::ApplyFilter() {}
void TQBObjectBrowser::BrowserExpanding(QTreeWidgetItem*) {}
void TQBObjectBrowser::BrowserStartDrag(QTreeWidgetItem*) {}
QStringList TQBObjectBrowser::BrowserDragList(QTreeWidgetItem*) const { return {}; }
TBrowserDrag TQBObjectBrowser::DragOf(QTreeWidgetItem*) { return {}; }
bool TQBObjectBrowser::IsColumnNode(const QTreeWidgetItem*) { return false; }
bool TQBObjectBrowser::HasColumns(const QTreeWidgetItem*) { return false; }
TBrowserObject* TQBObjectBrowser::NodeObject(const QTreeWidgetItem*) const { return nullptr; }
QIcon TQBObjectBrowser::Picture(int, int) { return QIcon(); }
void TQBObjectBrowser::filterChanged(int) {}
void TQBObjectBrowser::listObjects(QTreeWidgetItem*, const QString&) {}
void TQBObjectBrowser::listColumns(QTreeWidgetItem*, TBrowserObject*, int) {}
void TQBObjectBrowser::listConstraints(QTreeWidgetItem*, TBrowserObject*, const QString&) {}
void TQBObjectBrowser::listIndexes(QTreeWidgetItem*, TBrowserObject*) {}
void TQBObjectBrowser::listReferences(QTreeWidgetItem*, TBrowserObject*) {}
TBrowserObject* TQBObjectBrowser::newObject(const QString&, const QString&, const QString&, TBrowserObject*) { return nullptr; }
void TQBObjectBrowser::setNodePicture(QTreeWidgetItem*, int, int) {}
