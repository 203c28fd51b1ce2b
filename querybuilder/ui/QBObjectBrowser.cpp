/*
 * Shows the dictionary's tables, views and synonyms as a tree that is read piece by piece, and
 * turns its nodes into drag payloads. A node starts with one empty child; expanding it reaches
 * BrowserExpanding, which removes that child and runs the listing that fits the node. Rows become
 * nodes that point to objects kept in BrowserObjects, and nodes without an object are told apart
 * by their text, so category texts serve as keys as well as labels. Choosing a filter makes it the
 * builder's default, rebuilds the object query and resets the tree. A drag first forces the
 * listing of the node and its columns, then packs them as JSON.
 */
#include "QBObjectBrowser.h"

#include "QBDictionary.h"
#include "QBMessageBoxes.h"
#include "QBWindow.h"
#include "QueryBuilder.h"

#include "Exception.h"
#include "OracleQuery.h"
#include "OracleSession.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QHeaderView>
#include <QHash>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

namespace {

// Holds the address of the node's TBrowserObject; Qt::UserRole itself holds the picture index.
constexpr int ObjectRole = Qt::UserRole + 1;
constexpr int DragDistance = 3;

enum ColumnKind { TableColumns, IndexColumns, ConstraintColumns };

// A column the query does not return and a null value both give an empty string, so a row handler
// needs no check of its own.
QString field(const TOracleQuery& q, const char* name)
{
    const int i = q.FieldIndex(QString::fromLatin1(name));
    return i < 0 || q.FieldIsNull(i) ? QString() : q.FieldAsWideString(i);
}

void showError(const TDictionaryError& error)
{
    if (error)
        QBErrorMessage(QString(), error.Text);
}

// The synonym reads of an object and of the objects it belongs to that
// failed, each in the dictionary readers' plain box.
void showResolveErrors(TBrowserObject* object)
{
    // The columns of a key or an index are read through the table above it, so a failed read may
    // be stored on an ancestor rather than on the object itself.
    for (; object; object = object->ParentObject)
        for (const QString& error : object->TakeErrors())
            QBPlainMessage(error);
}

// The types whose node gets a Columns category and whose picture depends on being enabled.
bool isKeyType(const QString& type)
{
    return type == QLatin1String("PRIMARY KEY") || type == QLatin1String("UNIQUE KEY") ||
           type == QLatin1String("FOREIGN KEY") || type == QLatin1String("CHECK CONSTRAINT");
}

// Tree updates suspended and the hourglass shown while a node is listed;
// both come back however the listing ends.
class ListingScope {
public:
    explicit ListingScope(QTreeWidget* tree) : tree_(tree)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The earlier state is kept rather than assumed to be on, so that an outer suspension of
        // updates stays in force after this scope ends.
        wasEnabled_ = tree_->updatesEnabled();
        tree_->setUpdatesEnabled(false);
    }
    ~ListingScope()
    {
        tree_->setUpdatesEnabled(wasEnabled_);
        QApplication::restoreOverrideCursor();
    }
    ListingScope(const ListingScope&) = delete;
    ListingScope& operator=(const ListingScope&) = delete;

private:
    QTreeWidget* tree_;
    bool wasEnabled_ = true;
};

// The pictures are drawn here: a rounded tile with a sign per kind.
struct PictureStyle {
    QColor colour;
    QString sign;
};

// The indexes are those that ObjectImageIndex and setNodePicture use. 4 and 5, the closed and the
// open folder, have no sign because drawPicture draws their shape; an index without a case, such
// as 6, gets the grey "o" tile.
PictureStyle pictureStyle(int index)
{
    switch (index) {
    case 4: return {QColor(0xd8, 0xb0, 0x40), QString()};
    case 5: return {QColor(0xf0, 0xd0, 0x70), QString()};
    case 7: return {QColor(0x30, 0x60, 0xc0), QStringLiteral("T")};
    case 8: return {QColor(0x30, 0xa0, 0x50), QStringLiteral("V")};
    case 27: return {QColor(0x80, 0x50, 0xb0), QStringLiteral("S")};
    case 19: return {QColor(0xd0, 0x70, 0x20), QStringLiteral("I")};
    case 17: return {QColor(0xc0, 0xa0, 0x10), QStringLiteral("K")};
    case 36: return {QColor(0x90, 0x90, 0x90), QStringLiteral("K")};
    case 20: return {QColor(0x40, 0x80, 0xa0), QStringLiteral("a")};
    case 21: return {QColor(0x40, 0x80, 0xa0), QStringLiteral("#")};
    case 22: return {QColor(0x40, 0x80, 0xa0), QStringLiteral("d")};
    case 23: return {QColor(0x40, 0x80, 0xa0), QStringLiteral("b")};
    case 24: return {QColor(0x40, 0x80, 0xa0), QStringLiteral("?")};
    default: return {QColor(0x70, 0x70, 0x70), QStringLiteral("o")};
    }
}

// Draws the base picture first and the overlay on top of it. Overlay 1 and 2 come from
// StatusOverlay; its -1 matches neither branch and leaves the picture plain.
QPixmap drawPicture(int index, int overlay)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const PictureStyle style = pictureStyle(index);
    if (index == 4 || index == 5) {
        // A folder, open when listed.
        p.setPen(style.colour.darker(150));
        p.setBrush(style.colour);
        p.drawRect(1, 4, 13, 10);
        p.drawRect(1, 2, 6, 2);
        if (index == 5) {
            p.setBrush(style.colour.lighter(120));
            p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 14), QPoint(1, 14)}));
        }
    } else {
        p.setPen(style.colour.darker(140));
        p.setBrush(style.colour);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        QFont f = p.font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, style.sign);
    }
    if (overlay == 1) {
        // Invalid: a red cross in the corner.
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(9, 9, 15, 15);
        p.drawLine(15, 9, 9, 15);
    } else if (overlay == 2) {
        // Disabled: a grey bar.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x60, 0x60, 0x60));
        p.drawRect(8, 11, 8, 4);
    }
    return pixmap;
}

} // namespace

bool TBrowserDrag::IsTableObject() const
{
    return ObjectType == QLatin1String("TABLE") || ObjectType == QLatin1String("VIEW") ||
           ObjectType == QLatin1String("SYNONYM");
}

// The payload is JSON: a drop can come from any program, and a reader of
// JSON allocates no more than the bytes it was given.
QMimeData* TBrowserDrag::ToMime() const
{
    // All nine keys are written even when their values are empty, because FromMime refuses a
    // payload in which one is absent or has another type.
    QJsonObject o;
    o.insert(QStringLiteral("objectType"), ObjectType);
    o.insert(QStringLiteral("owner"), Owner);
    o.insert(QStringLiteral("name"), Name);
    o.insert(QStringLiteral("tableType"), TableType);
    o.insert(QStringLiteral("tableOwner"), TableOwner);
    o.insert(QStringLiteral("tableName"), TableName);
    o.insert(QStringLiteral("texts"), QJsonArray::fromStringList(Texts));
    o.insert(QStringLiteral("hasColumns"), HasColumns);
    o.insert(QStringLiteral("isColumnNode"), IsColumnNode);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(QBBrowserMimeType), QJsonDocument(o).toJson(QJsonDocument::Compact));
    // A target that takes only plain text receives the first text, the name of the table, view or
    // synonym as shown in the tree.
    mime->setText(Texts.value(0));
    return mime;
}

// Reads into a local object and copies it out at the very end, so the caller's drag is untouched
// whenever the result is false.
bool TBrowserDrag::FromMime(const QMimeData* mime, TBrowserDrag& drag)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(QBBrowserMimeType)))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(mime->data(QString::fromLatin1(QBBrowserMimeType)), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    // An absent key gives an undefined value, which is not a string, so a missing field and one of
    // the wrong type are refused alike.
    const auto text = [&](const char* key, QString& into) {
        const QJsonValue v = o.value(QLatin1String(key));
        into = v.toString();
        return v.isString();
    };
    TBrowserDrag d;
    if (!text("objectType", d.ObjectType) || !text("owner", d.Owner) || !text("name", d.Name) ||
        !text("tableType", d.TableType) || !text("tableOwner", d.TableOwner) || !text("tableName", d.TableName))
        return false;
    const QJsonValue texts = o.value(QLatin1String("texts"));
    const QJsonValue hasColumns = o.value(QLatin1String("hasColumns"));
    const QJsonValue isColumnNode = o.value(QLatin1String("isColumnNode"));
    if (!texts.isArray() || !hasColumns.isBool() || !isColumnNode.isBool())
        return false;
    // One entry that is not a string refuses the whole payload instead of being skipped, since the
    // positions in Texts have a meaning.
    for (const QJsonValue& t : texts.toArray()) {
        if (!t.isString())
            return false;
        d.Texts.append(t.toString());
    }
    d.HasColumns = hasColumns.toBool();
    d.IsColumnNode = isColumnNode.toBool();
    drag = d;
    return true;
}

// Starts drags out of the tree: the payload names objects by owner and name.
class TBrowserDragFilter : public QObject {
public:
    // The browser is the parent and deletes the filter, so browser_ stays valid for as long as the
    // filter exists.
    explicit TBrowserDragFilter(TQBObjectBrowser* browser) : QObject(browser), browser_(browser) {}

protected:
    // Apart from the move that ran a drag, events return false and go on to the tree, so clicking,
    // selecting and expanding work as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        QTreeWidget* tree = browser_->Browser();
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            // Armed only by a left press on an item; a press on empty space, or with another
            // button, also cancels an earlier arming.
            armed_ = me->button() == Qt::LeftButton && tree->itemAt(me->position().toPoint());
            start_ = me->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            armed_ = false;
        } else if (event->type() == QEvent::MouseMove && armed_) {
            auto* me = static_cast<QMouseEvent*>(event);
            // Horizontal and vertical distance are added: a move from (10, 10) to (12, 11) is 2 +
            // 1 = 3 and starts the drag.
            if ((me->position().toPoint() - start_).manhattanLength() >= DragDistance) {
                // Disarmed before exec, which does not return until the drag has ended, so that
                // further moves cannot start a second one.
                armed_ = false;
                QTreeWidgetItem* item = tree->currentItem();
                if (!item)
                    return false;
                const TBrowserDrag drag = browser_->DragOf(item);
                // Qt deletes the QDrag after the drag, and the QDrag owns the data handed to it,
                // so neither is deleted here.
                auto* qdrag = new QDrag(tree);
                qdrag->setMimeData(drag.ToMime());
                qdrag->exec(Qt::CopyAction, Qt::CopyAction);
                return true;
            }
        }
        return false;
    }

private:
    TQBObjectBrowser* browser_;
    bool armed_ = false;
    QPoint start_;
};

TQBObjectBrowser::TQBObjectBrowser(TQBWindow* window, QTreeWidget* browser, QComboBox* filterListBox, QObject* parent)
    : QObject(parent), window_(window), browser_(browser), filterBox_(filterListBox)
{
    browser_->setProperty("tag", 2);
    browser_->setHeaderHidden(true);
    browser_->setColumnCount(1);
    // The pane is narrow and names are long: the column is as wide as its
    // widest name, and the pane scrolls sideways rather than cut names.
    browser_->header()->setStretchLastSection(false);
    browser_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    browser_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    browser_->setIndentation(19);
    browser_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own item drags are off; the event filter installed below starts them with the browser's
    // payload instead.
    browser_->setDragEnabled(false);
    browser_->setIconSize(QSize(16, 16));
    // Installed on the viewport because a scroll area's mouse events arrive there, not at the tree
    // widget itself.
    browser_->viewport()->installEventFilter(new TBrowserDragFilter(this));
    // A node expanded while the tree is being filled or reset must not start a nested listing,
    // hence the test of filling_.
    connect(browser_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!filling_)
            BrowserExpanding(item);
    });
    // activated is sent for the user's choice only, so setting the index from code in
    // FillFilterBox does not lead back here.
    connect(filterBox_, qOverload<int>(&QComboBox::activated), this, &TQBObjectBrowser::filterChanged);
    FiltersChanged();
}

TQBObjectBrowser::~TQBObjectBrowser() = default;

QIcon TQBObjectBrowser::Picture(int index, int overlay)
{
    static QHash<int, QIcon> cache;
    // Each index has eight slots, and overlay + 1 turns -1 to 2 into 0 to 3. Index 7 takes 56 to
    // 59 and index 8 starts at 64, so no two pictures share a key.
    const int key = index * 8 + (overlay + 1);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, QIcon(drawPicture(index, overlay)));
    return *it;
}

void TQBObjectBrowser::setNodePicture(QTreeWidgetItem* node, int index, int overlay)
{
    node->setIcon(0, Picture(index, overlay));
    node->setData(0, Qt::UserRole, index);
}

// Null for category and reference nodes, which carry no object. BrowserExpanding relies on this to
// tell a category from an object.
TBrowserObject* TQBObjectBrowser::NodeObject(const QTreeWidgetItem* node) const
{
    return node ? reinterpret_cast<TBrowserObject*>(node->data(0, ObjectRole).value<quintptr>()) : nullptr;
}

// The store owns the object and hands out its plain address. As each object is allocated on its
// own, the addresses in nodes and in ParentObject survive the vector's growth and end only with
// ResetBrowser.
TBrowserObject* TQBObjectBrowser::newObject(const QString& type, const QString& owner, const QString& name,
                                            TBrowserObject* parent)
{
    auto object = std::make_unique<TBrowserObject>();
    object->ObjectType = type;
    object->Owner = owner;
    object->Name = name;
    object->IsColumn = type == QLatin1String("COLUMN");
    object->ParentObject = parent;
    BrowserObjects.push_back(std::move(object));
    return BrowserObjects.back().get();
}

// Drops the nodes before the objects they point to, then puts back the three root categories.
// Nothing is read from the database here; that waits until a category is expanded.
void TQBObjectBrowser::ResetBrowser()
{
    ++filling_;
    browser_->clear();
    BrowserObjects.clear();
    AddCategories(nullptr, {QStringLiteral("Tables"), QStringLiteral("Views"), QStringLiteral("Synonyms")});
    --filling_;
}

// A null parent makes root nodes. BrowserExpanding compares these names literally, so a name
// changed here without changing it there would list nothing.
void TQBObjectBrowser::AddCategories(QTreeWidgetItem* parent, const QStringList& names)
{
    for (const QString& name : names) {
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(browser_);
        node->setText(0, name);
        setNodePicture(node, 4);
        // An empty child shows the expand button until the node is listed.
        new QTreeWidgetItem(node);
    }
}

// Gives the picture index for a node. The enabled flag matters for key types alone and the data
// type for column types alone; an unknown object type gives 6.
int TQBObjectBrowser::ObjectImageIndex(const QString& objectType, const QString& dataType, bool enabled)
{
    if (objectType == QLatin1String("TABLE"))
        return 7;
    if (objectType == QLatin1String("VIEW"))
        return 8;
    if (objectType == QLatin1String("SYNONYM"))
        return 27;
    if (objectType == QLatin1String("INDEX"))
        return 19;
    if (isKeyType(objectType))
        return enabled ? 17 : 36;
    if (objectType != QLatin1String("COLUMN") && objectType != QLatin1String("INDEX COLUMN") &&
        objectType != QLatin1String("CONSTRAINT COLUMN"))
        return 6;
    // Cuts the type at its first bracket: NUMBER(10,2) becomes NUMBER, and TIMESTAMP(6) WITH TIME
    // ZONE becomes TIMESTAMP.
    const QString type = dataType.left(dataType.indexOf(u'(') < 0 ? dataType.size() : dataType.indexOf(u'('));
    // Stays 24 when no test below matches, as for a column whose query returns no data type.
    int index = 24;
    static const QStringList texts{QStringLiteral("CHAR"),  QStringLiteral("VARCHAR2"),  QStringLiteral("VARCHAR"),
                                   QStringLiteral("NCHAR"), QStringLiteral("NVARCHAR2"), QStringLiteral("NVARCHAR"),
                                   QStringLiteral("CLOB"),  QStringLiteral("LONG")};
    static const QStringList binaries{QStringLiteral("RAW"), QStringLiteral("LONG RAW"), QStringLiteral("BLOB"),
                                      QStringLiteral("BFILE"), QStringLiteral("BOOLEAN")};
    if (texts.contains(type))
        index = 20;
    if (type == QLatin1String("NUMBER") || type == QLatin1String("FLOAT") || type.contains(QLatin1String("INTEGER")))
        index = 21;
    // Prefixes are compared because text may follow the word: INTERVAL DAY(2) TO SECOND(6) is cut
    // to INTERVAL DAY, and its first eight characters still match.
    if (type == QLatin1String("DATE") || type.left(9) == QLatin1String("TIMESTAMP") ||
        type.left(8) == QLatin1String("INTERVAL"))
        index = 22;
    if (binaries.contains(type))
        index = 23;
    return index;
}

// Gives the overlay number drawPicture expects, or -1 for none, which covers a valid, enabled or
// empty status.
int TQBObjectBrowser::StatusOverlay(const QString& status)
{
    if (status == QLatin1String("INVALID"))
        return 1;
    if (status == QLatin1String("DISABLED"))
        return 2;
    return -1;
}

// Compares names without regard to the case of a to z only, so the result does not depend on the
// locale. The first match wins; -1 means there is none.
int TQBObjectBrowser::FindFilter(const std::vector<TBrowserFilter>& filters, const QString& name)
{
    auto asciiUpper = [](QString s) {
        for (QChar& c : s)
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
        return s;
    };
    const QString wanted = asciiUpper(name);
    for (size_t i = 0; i < filters.size(); ++i)
        if (asciiUpper(filters[i].Name) == wanted)
            return int(i);
    return -1;
}

// Gives 0 when no filter is marked, and for an empty list too, so callers have to compare the
// result with the size before using it.
int TQBObjectBrowser::DefaultFilterIndex(const std::vector<TBrowserFilter>& filters)
{
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i].IsDefault)
            return int(i);
    return 0;
}

// Leaves at most one filter marked; an index outside the list clears every mark.
void TQBObjectBrowser::SetDefaultFilter(std::vector<TBrowserFilter>& filters, int index)
{
    for (size_t i = 0; i < filters.size(); ++i)
        filters[i].IsDefault = int(i) == index;
}

void TQBObjectBrowser::FillFilterBox()
{
    TQueryBuilder* builder = window_ ? window_->Builder() : nullptr;
    if (!builder)
        return;
    const QSignalBlocker block(filterBox_);
    filterBox_->clear();
    for (const TBrowserFilter& filter : builder->Filters)
        filterBox_->addItem(filter.Name);
    // The box shows the filter that is applied: the builder's default.
    const int index = DefaultFilterIndex(builder->Filters);
    // For an empty list the index is 0, which is not below the size 0, so the box is set to -1, no
    // choice.
    filterBox_->setCurrentIndex(index < int(builder->Filters.size()) ? index : (builder->Filters.empty() ? -1 : 0));
}

void TQBObjectBrowser::BuildObjectQuery()
{
    TQueryBuilder* builder = window_ ? window_->Builder() : nullptr;
    QString where, orderBy;
    // An empty box reports -1, which becomes 0; the size test below then decides whether there is
    // a filter to take clauses from. Without one the query is built with both clauses empty.
    const int index = std::max(filterBox_->currentIndex(), 0);
    if (builder && index < int(builder->Filters.size())) {
        where = builder->Filters[size_t(index)].WhereClause;
        orderBy = builder->Filters[size_t(index)].OrderByClause;
    }
    objectQuery_ = QBObjectQueryText(where, orderBy);
    // The new text has not been described yet, so the verdict on the old one must not carry over.
    objectQueryChecked_ = false;
    objectQueryRefused_ = false;
}

void TQBObjectBrowser::FiltersChanged()
{
    FillFilterBox();
    ApplyFilter();
}

// The query is rebuilt before the tree is reset, so that a category expanded afterwards reads with
// the new filter.
void TQBObjectBrowser::ApplyFilter()
{
    const bool wasEnabled = browser_->updatesEnabled();
    browser_->setUpdatesEnabled(false);
    BuildObjectQuery();
    ResetBrowser();
    browser_->setUpdatesEnabled(wasEnabled);
}

void TQBObjectBrowser::filterChanged(int index)
{
    TQueryBuilder* builder = window_ ? window_->Builder() : nullptr;
    if (!builder || index < 0 || index >= int(builder->Filters.size()))
        return;
    // The chosen filter becomes the builder's, so the one shown is the one applied.
    SetDefaultFilter(builder->Filters, index);
    ApplyFilter();
}

// Lists a node on its first expansion. A node without an object is a category: its text selects
// the listing and its parent's object is the subject. A node with an object gets the categories
// that suit its type. DragOf calls this as well, through BrowserStartDrag, so it has to be
// harmless on a node already listed.
void TQBObjectBrowser::BrowserExpanding(QTreeWidgetItem* node)
{
    if (!node)
        return;
    QTreeWidgetItem* first = node->child(0);
    // An empty text marks the placeholder. A listed node has a named first child, and one whose
    // listing gave no rows has no child at all; both return here and are not read again until the
    // tree is reset.
    if (!first || !first->text(0).isEmpty())
        return;
    ListingScope scope(browser_);
    ++filling_;
    // takeChildren only detaches the placeholder, so it has to be deleted here.
    qDeleteAll(node->takeChildren());
    TBrowserObject* object = NodeObject(node);
    if (!object) {
        // Null under a root category, which has no parent; the tests of subject below keep the
        // listings that need an object from running without one.
        TBrowserObject* subject = NodeObject(node->parent());
        const QString text = node->text(0);
        if (text == QLatin1String("Tables"))
            listObjects(node, QStringLiteral("TABLE"));
        else if (text == QLatin1String("Views"))
            listObjects(node, QStringLiteral("VIEW"));
        else if (text == QLatin1String("Synonyms"))
            listObjects(node, QStringLiteral("SYNONYM"));
        else if (subject && text == QLatin1String("Columns")) {
            const QString type = subject->ObjectType;
            if (type == QLatin1String("TABLE") || type == QLatin1String("SYNONYM") || type == QLatin1String("VIEW"))
                listColumns(node, subject, TableColumns);
            else if (type == QLatin1String("INDEX"))
                listColumns(node, subject, IndexColumns);
            else if (isKeyType(type))
                listColumns(node, subject, ConstraintColumns);
        } else if (subject && text == QLatin1String("Primary key"))
            listConstraints(node, subject, QStringLiteral("P"));
        else if (subject && text == QLatin1String("Unique keys"))
            listConstraints(node, subject, QStringLiteral("U"));
        else if (subject && text == QLatin1String("Foreign keys"))
            listConstraints(node, subject, QStringLiteral("R"));
        else if (subject && text == QLatin1String("Indexes"))
            listIndexes(node, subject);
        else if (subject && text == QLatin1String("Foreign key references"))
            listReferences(node, subject);
    } else {
        // The target type decides, not the object's own: a synonym for a table gets the table's
        // six categories, a synonym for a view gets Columns alone.
        const QString target = object->TargetType();
        if (target == QLatin1String("TABLE"))
            AddCategories(node, {QStringLiteral("Columns"), QStringLiteral("Primary key"), QStringLiteral("Unique keys"),
                                 QStringLiteral("Foreign keys"), QStringLiteral("Indexes"),
                                 QStringLiteral("Foreign key references")});
        else if (target == QLatin1String("VIEW"))
            AddCategories(node, {QStringLiteral("Columns")});
        if (isKeyType(object->ObjectType) || object->ObjectType == QLatin1String("INDEX"))
            AddCategories(node, {QStringLiteral("Columns")});
    }
    // Comes after the listing because resolving a synonym there is what may leave errors behind. A
    // root category passes null, and nothing is shown.
    showResolveErrors(object ? object : NodeObject(node->parent()));
    --filling_;
}

// Lists the node and then its Columns category, so that a table dragged without ever being opened
// still carries its column names. Either call does nothing where the listing has already been
// done.
void TQBObjectBrowser::BrowserStartDrag(QTreeWidgetItem* node)
{
    if (!node)
        return;
    BrowserExpanding(node);
    if (QTreeWidgetItem* first = node->child(0); first && first->text(0) == QLatin1String("Columns"))
        BrowserExpanding(first);
}

// Item 0 is the table, view or synonym as shown, the rest what is dragged. Dragging EMP with
// columns ID and NAME gives EMP, ID, NAME; dragging the column NAME alone gives EMP, NAME. It
// reads the children as they are, so BrowserStartDrag has to run first.
QStringList TQBObjectBrowser::BrowserDragList(QTreeWidgetItem* node) const
{
    QStringList list;
    if (!node)
        return list;
    // The ancestor right below a root category is the object as shown.
    const QTreeWidgetItem* object = node;
    // Stops at the node whose parent is a root: from Tables > EMP > Columns > ID it climbs from ID
    // to EMP.
    while (object->parent() && object->parent()->parent())
        object = object->parent();
    // A root category belongs to no object, but an empty text still fills item 0 so that the
    // following positions do not shift.
    list << (node->parent() ? object->text(0) : QString());
    const QTreeWidgetItem* n = node;
    if (n->child(0) && n->child(0)->text(0) == QLatin1String("Columns"))
        n = n->child(0);
    if (n->text(0) == QLatin1String("Columns")) {
        for (int i = 0; i < n->childCount(); ++i)
            list << n->child(i)->text(0);
    } else {
        list << node->text(0);
    }
    return list;
}

// The first three fields describe the node itself, the Table fields the object right below the
// root category. For a column of EMP, Name is the column and TableName is EMP; for EMP itself both
// give the same object. A category has no object, so its own fields stay empty.
TBrowserDrag TQBObjectBrowser::DragOf(QTreeWidgetItem* node)
{
    TBrowserDrag drag;
    if (!node)
        return drag;
    BrowserStartDrag(node);
    if (const TBrowserObject* object = NodeObject(node)) {
        drag.ObjectType = object->ObjectType;
        drag.Owner = object->Owner;
        drag.Name = object->Name;
    }
    const QTreeWidgetItem* top = node;
    while (top->parent() && top->parent()->parent())
        top = top->parent();
    // A root category has no parent and so leaves the Table fields empty.
    if (const TBrowserObject* object = top->parent() ? NodeObject(top) : nullptr) {
        drag.TableType = object->ObjectType;
        drag.TableOwner = object->Owner;
        drag.TableName = object->Name;
    }
    drag.Texts = BrowserDragList(node);
    drag.HasColumns = HasColumns(node);
    drag.IsColumnNode = IsColumnNode(node);
    return drag;
}

bool TQBObjectBrowser::IsColumnNode(const QTreeWidgetItem* node)
{
    return node && node->parent() && node->parent()->text(0) == QLatin1String("Columns");
}

// True for a Columns category, for a node inside one, and for an object whose first child is
// Columns. The last case, like BrowserStartDrag and BrowserDragList, needs Columns to stay the
// first name that BrowserExpanding adds.
bool TQBObjectBrowser::HasColumns(const QTreeWidgetItem* node)
{
    if (!node)
        return false;
    const QLatin1String columns("Columns");
    return node->text(0) == columns || (node->parent() && node->parent()->text(0) == columns) ||
           (node->child(0) && node->child(0)->text(0) == columns);
}

void TQBObjectBrowser::listObjects(QTreeWidgetItem* node, const QString& type)
{
    setNodePicture(node, 5);
    TOracleQuery q;
    q.SetSession(QBDM().Session);
    const TDictionaryBinds binds = {{QStringLiteral("object_type"), type}};
    // The filter's clauses are the user's own text: only a query is run.
    if (!objectQueryChecked_) {
        try {
            q.SetWideSQL(objectQuery_);
            q.DeclareVariable(QStringLiteral("object_type"), SQLT_STR);
            q.Describe();
        } catch (const Exception& e) {
            QBErrorMessage(QString(), e.Message);
            return;
        }
        // Function type 4 is the one accepted as a query; with any other the statement is never
        // run, and each root category expanded reports it.
        objectQueryRefused_ = q.FunctionType() != 4;
        objectQueryChecked_ = true;
    }
    if (objectQueryRefused_) {
        QBErrorMessage(QString(), QStringLiteral("The object filter is not a query"));
        return;
    }
    ++queriesRun_;
    showError(runDictionaryQuery(q, objectQuery_, binds, [&](const TOracleQuery& q) {
        const QString owner = field(q, "object_owner");
        const QString name = field(q, "object_name");
        auto* child = new QTreeWidgetItem(node);
        child->setText(0, OwnerPrefix(owner, true) + name);
        child->setData(0, ObjectRole, quintptr(newObject(type, owner, name, nullptr)));
        setNodePicture(child, ObjectImageIndex(type), StatusOverlay(field(q, "status")));
        // Added before it is known whether the object has anything below it; a synonym that stands
        // for neither a table nor a view loses it on expansion and stays empty.
        new QTreeWidgetItem(child);
    }));
}

// Runs one of the fixed dictionary queries, calls eachRow for its rows and shows an error if it
// fails. Each call uses a query object of its own, and queriesRun_ counts it even when it fails.
void TQBObjectBrowser::runListing(const QString& sql, const TDictionaryBinds& binds, const TDictionaryRowFn& eachRow)
{
    TOracleQuery q;
    q.SetSession(QBDM().Session);
    ++queriesRun_;
    showError(runDictionaryQuery(q, sql, binds, eachRow));
}

// Lists the columns of a table, an index or a key; kind selects the query, its binds and the type
// given to the new objects. The nodes get no placeholder, so columns cannot be expanded.
void TQBObjectBrowser::listColumns(QTreeWidgetItem* node, TBrowserObject* subject, int kind)
{
    setNodePicture(node, 5);
    QString sql;
    TDictionaryBinds binds;
    QString type;
    TBrowserObject* owner = subject;
    if (kind == TableColumns) {
        sql = QString::fromLatin1(QBColumnQuery);
        // The target's owner and name are bound, so a synonym lists the columns of the table or
        // view it stands for.
        binds = {{QStringLiteral("owner"), subject->TargetOwner()}, {QStringLiteral("table_name"), subject->TargetName()}};
        type = QStringLiteral("COLUMN");
    } else {
        // The columns of an index or a key belong to its table.
        TBrowserObject* table = subject->ParentObject ? subject->ParentObject : subject;
        owner = table;
        if (kind == IndexColumns) {
            sql = QString::fromLatin1(QBIndexColumnsQuery);
            // An index may belong to another owner than its table, so both owners are bound; for a
            // constraint below, the table's owner serves for both.
            binds = {{QStringLiteral("table_name"), table->TargetName()},
                     {QStringLiteral("table_owner"), table->TargetOwner()},
                     {QStringLiteral("index_name"), subject->Name},
                     {QStringLiteral("index_owner"), subject->Owner}};
            type = QStringLiteral("INDEX COLUMN");
        } else {
            sql = QString::fromLatin1(QBConstraintColumnsQuery);
            binds = {{QStringLiteral("table_name"), table->TargetName()},
                     {QStringLiteral("owner"), table->TargetOwner()},
                     {QStringLiteral("constraint_name"), subject->Name}};
            type = QStringLiteral("CONSTRAINT COLUMN");
        }
    }
    // An index column records the index's own owner, the other kinds the owner of the resolved
    // table.
    const QString objectOwner = kind == IndexColumns ? subject->Owner : owner->TargetOwner();
    runListing(sql, binds, [&](const TOracleQuery& q) {
        const QString name = field(q, "column_name");
        auto* child = new QTreeWidgetItem(node);
        child->setText(0, name);
        TBrowserObject* object = newObject(type, objectOwner, name, owner);
        // newObject sets this for the type COLUMN alone; index and constraint columns need it set
        // here.
        object->IsColumn = true;
        child->setData(0, ObjectRole, quintptr(object));
        setNodePicture(child, ObjectImageIndex(type, field(q, "data_type")));
    });
}

// Lists the keys of one kind, given by its dictionary letter: P, U or R. The subject becomes the
// parent of each new object, which is where listColumns later finds the table.
void TQBObjectBrowser::listConstraints(QTreeWidgetItem* node, TBrowserObject* subject, const QString& kind)
{
    setNodePicture(node, 5);
    static const QHash<QString, QString> types{{QStringLiteral("C"), QStringLiteral("CHECK CONSTRAINT")},
                                               {QStringLiteral("P"), QStringLiteral("PRIMARY KEY")},
                                               {QStringLiteral("R"), QStringLiteral("FOREIGN KEY")},
                                               {QStringLiteral("U"), QStringLiteral("UNIQUE KEY")}};
    const QString type = types.value(kind);
    const QString owner = subject->TargetOwner();
    // Foreign keys have a query of their own, whose rows also name the referenced table for the
    // text below.
    runListing(QString::fromLatin1(kind == QLatin1String("R") ? QBForeignKeyQuery : QBConstraintQuery),
               {{QStringLiteral("table_name"), subject->TargetName()},
                {QStringLiteral("owner"), owner},
                {QStringLiteral("constraint_type"), kind}},
               [&](const TOracleQuery& q) {
                   const QString name = field(q, "constraint_name");
                   QString text = name;
                   // The text becomes, say, FK_DEPT  (DEPT), while the object keeps the bare name,
                   // which listColumns binds as the constraint's name.
                   if (kind == QLatin1String("R"))
                       text += QStringLiteral("  (") + field(q, "r_table_name") + u')';
                   auto* child = new QTreeWidgetItem(node);
                   child->setText(0, text);
                   child->setData(0, ObjectRole, quintptr(newObject(type, owner, name, subject)));
                   // Any status but ENABLED, an empty one included, gives the grey key 36 instead
                   // of 17.
                   setNodePicture(child, ObjectImageIndex(type, QString(),
                                                          field(q, "status") == QLatin1String("ENABLED")));
                   new QTreeWidgetItem(child);
               });
}

// Lists the indexes found by their table. The owner comes from each row, not from the table, and
// the subject is stored as parent so that the index's columns can be read later.
void TQBObjectBrowser::listIndexes(QTreeWidgetItem* node, TBrowserObject* subject)
{
    setNodePicture(node, 5);
    runListing(QString::fromLatin1(QBIndexQuery),
               {{QStringLiteral("table_name"), subject->TargetName()},
                {QStringLiteral("table_owner"), subject->TargetOwner()}},
               [&](const TOracleQuery& q) {
                   const QString owner = field(q, "owner");
                   const QString name = field(q, "index_name");
                   auto* child = new QTreeWidgetItem(node);
                   child->setText(0, OwnerPrefix(owner, true) + name);
                   child->setData(0, ObjectRole,
                                  quintptr(newObject(QStringLiteral("INDEX"), owner, name, subject)));
                   setNodePicture(child, 19);
                   new QTreeWidgetItem(child);
               });
}

// Lists the foreign keys of other tables that point to this one. The nodes get neither object nor
// placeholder: they cannot be expanded, and a drag of one carries only its text and the table it
// is listed under.
void TQBObjectBrowser::listReferences(QTreeWidgetItem* node, TBrowserObject* subject)
{
    setNodePicture(node, 5);
    // A synonym's references are those of the table it stands for.
    runListing(QString::fromLatin1(QBReferenceQuery),
               {{QStringLiteral("r_table_name"), subject->TargetName()},
                {QStringLiteral("r_owner"), subject->TargetOwner()}},
               [&](const TOracleQuery& q) {
                   auto* child = new QTreeWidgetItem(node);
                   child->setText(0, field(q, "constraint_name") + QStringLiteral("  (") +
                                         field(q, "table_name") + u')');
                   // The key picture stays 17 whatever the status; a disabled reference shows
                   // through the overlay's grey bar instead of the grey key used in
                   // listConstraints.
                   setNodePicture(child, 17, StatusOverlay(field(q, "status")));
               });
}
