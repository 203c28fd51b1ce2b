#pragma once
// The object browser: the window's tree of the data dictionary (tables,
// views and synonyms under the filter chosen in the combo box above it, and
// below each table its columns, keys, indexes and the foreign keys pointing
// at it). Nodes are listed when first expanded, one dictionary query per
// node. The browser drives the window's tree and combo box; it owns the
// data objects of the nodes.
//
// A drag out of the tree carries the dragged object's owner and name (never
// the text shown) and the texts a clause editor adds.

#include "QBDictionary.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QComboBox;
class QIcon;
class QMimeData;
class QTreeWidget;
class QTreeWidgetItem;
class TBrowserFilter;
class TBrowserObject;
class TQBWindow;

// The format of a drag out of the browser; Tag 2 of the drag source.
inline constexpr const char* QBBrowserMimeType = "application/x-qb-browser";

// What a drag out of the browser carries.
struct TBrowserDrag {
    // The dragged node's own object, when it has one.
    QString ObjectType;
    QString Owner;
    QString Name;
    // The table, view or synonym the node belongs to (the root object).
    QString TableType;
    QString TableOwner;
    QString TableName;
    // [object text, column names...] as BrowserDragList gives them.
    QStringList Texts;
    bool HasColumns = false;
    bool IsColumnNode = false;

    // The diagram takes tables, views and synonyms.
    bool IsTableObject() const;
    QMimeData* ToMime() const;
    static bool FromMime(const QMimeData* mime, TBrowserDrag& drag);
};

class TQBObjectBrowser : public QObject {
    Q_OBJECT
public:
    TQBObjectBrowser(TQBWindow* window, QTreeWidget* browser, QComboBox* filterListBox, QObject* parent = nullptr);
    ~TQBObjectBrowser() override;

    QTreeWidget* Browser() const { return browser_; }
    QComboBox* FilterListBox() const { return filterBox_; }
    // The object-list statement of the filter applied.
    QString ObjectQuery() const { return objectQuery_; }
    // Dictionary queries run so far (each expansion runs at most one).
    int QueriesRun() const { return queriesRun_; }

    // The three root categories, no objects.
    void ResetBrowser();
    void AddCategories(QTreeWidgetItem* parent, const QStringList& names);

    static int ObjectImageIndex(const QString& objectType, const QString& dataType = QString(), bool enabled = true);
    static int StatusOverlay(const QString& status);
    static int FindFilter(const std::vector<TBrowserFilter>& filters, const QString& name);
    static int DefaultFilterIndex(const std::vector<TBrowserFilter>& filters);
    static void SetDefaultFilter(std::vector<TBrowserFilter>& filters, int index);

    // The box shows the builder's filters with the applied one selected.
    void FillFilterBox();
    void BuildObjectQuery();
    // The filter list changed (or the filter): box, statement and tree anew.
    void FiltersChanged();
    void ApplyFilter();

    // Lists the node's children unless it was listed already.
    void BrowserExpanding(QTreeWidgetItem* node);
    // Lists the node, and its "Columns", so that a drag carries them.
    void BrowserStartDrag(QTreeWidgetItem* node);
    QStringList BrowserDragList(QTreeWidgetItem* node) const;
    TBrowserDrag DragOf(QTreeWidgetItem* node);
    static bool IsColumnNode(const QTreeWidgetItem* node);
    static bool HasColumns(const QTreeWidgetItem* node);

    TBrowserObject* NodeObject(const QTreeWidgetItem* node) const;
    // The picture of an index, with the overlay of an index (or none).
    static QIcon Picture(int index, int overlay = -1);

private:
    void filterChanged(int index);
    void listObjects(QTreeWidgetItem* node, const QString& type);
    void listColumns(QTreeWidgetItem* node, TBrowserObject* subject, int kind);
    void listConstraints(QTreeWidgetItem* node, TBrowserObject* subject, const QString& kind);
    void listIndexes(QTreeWidgetItem* node, TBrowserObject* subject);
    void listReferences(QTreeWidgetItem* node, TBrowserObject* subject);
    // Runs a listing statement on the builder's session, counted; its error
    // is shown.
    void runListing(const QString& sql, const TDictionaryBinds& binds, const TDictionaryRowFn& eachRow);
    TBrowserObject* newObject(const QString& type, const QString& owner, const QString& name, TBrowserObject* parent);
    void setNodePicture(QTreeWidgetItem* node, int index, int overlay = -1);

    TQBWindow* window_ = nullptr;
    QTreeWidget* browser_ = nullptr;
    QComboBox* filterBox_ = nullptr;
    QString objectQuery_;
    bool objectQueryChecked_ = false;
    bool objectQueryRefused_ = false;
    int queriesRun_ = 0;
    int filling_ = 0;
    std::vector<std::unique_ptr<TBrowserObject>> BrowserObjects;
};
