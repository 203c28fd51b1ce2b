#include "VornDialog.h"

#include "CommonRoutines.h"
#include "DravikCommonMessages.h"
#include "EasyRegistry.h"
#include "Exception.h"
#include "FormatSettings.h"
#include "OracleLogon.h"
#include "OracleSession.h"
#include "Translations.h"
#include "Vorn.h"
#include "VornFileDialog.h"
#include "VornFilePropDialog.h"
#include "VornManager.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace {

bool sameText(const QString& a, const QString& b) { return QString::localeAwareCompare(a.toLower(), b.toLower()) == 0; }

const QString kRoot = QStringLiteral("vorn:\\");

// Up to and including the last backslash.
QString folderPart(const QString& path)
{
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString namePart(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1); }

QString extensionOf(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString yes(bool on) { return on ? QStringLiteral("Yes") : QString(); }

QString heading(const char* english)
{
    const QString text = QString::fromLatin1(english);
    QString id = text.toUpper();
    id.remove(QLatin1Char(' '));
    return TranslateMessage(QStringLiteral("GH-") + id, text);
}

bool runPropertiesWindow(TVORNManager* manager, const QString& path, QString& shownName)
{
    if (TVornFileDialogFrm::PropertiesRunner)
        return TVornFileDialogFrm::PropertiesRunner(manager, path, shownName);
    TVornFilePropDialogFrm form(nullptr);
    form.Manager = manager;
    form.FullPath = path;
    const bool changed = form.Execute();
    shownName = form.ShownName();
    return changed;
}

// Draws the look-in entries indented by their level.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        o.rect.adjust(index.data(TVornFileDialogFrm::IndentRole).toInt() * 12, 0, 0, 0);
        QStyledItemDelegate::paint(painter, o, index);
    }
};

} // namespace

// Ends a name edit through the dialog: Enter keeps the typed name, Escape
// the old one; the model itself is changed only by a refill.
class VornNameDelegate : public QStyledItemDelegate {
public:
    VornNameDelegate(TVornFileDialogFrm* form) : QStyledItemDelegate(form), form_(form)
    {
        connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, EndEditHint) { finish(); });
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        form_->editing_ = true;
        kept_ = false;
        old_ = index.data().toString();
        form_->UpdateActions();
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            kept_ = true;
            name_ = line->text();
        }
    }

private:
    void finish()
    {
        if (!form_->editing_)
            return;
        form_->editing_ = false;
        const bool keep = kept_;
        kept_ = false;
        form_->editEnded(keep, old_, name_);
    }
    TVornFileDialogFrm* form_;
    mutable bool kept_ = false;
    mutable QString name_;
    mutable QString old_;
};

QString QuoteIfBlank(const QString& name)
{
    return name.contains(QLatin1Char(' ')) ? QLatin1Char('"') + name + QLatin1Char('"') : name;
}

QStringList SplitQuotedNames(const QString& text)
{
    QStringList names;
    QString current;
    bool quoted = false, any = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            if (any || !current.isEmpty())
                names << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        names << current;
    names.removeAll(QString());
    return names;
}

QString VornListSizeText(int64_t bytes)
{
    if (bytes < 512)
        return QString::number(bytes) + QStringLiteral(" b");
    // Tenths of a kilobyte, halves to even (the default rounding mode).
    const double tenths = std::nearbyint(double(bytes) * 10.0 / 1024.0);
    return FloatToStr(tenths / 10.0) + QStringLiteral(" Kb");
}

// ---- the form -----------------------------------------------------------------------------

plat::ModalHook<bool(TVORNManager*, const QString&, QString&)> TVornFileDialogFrm::PropertiesRunner;

TVornFileDialogFrm::TVornFileDialogFrm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("VornFileDialogFrm"));
    setWindowTitle(QStringLiteral("Open"));
    setMinimumSize(448, 304);
    resize(560, 360);
    QStyle* s = style();
    smallPictures_ = {s->standardIcon(QStyle::SP_DriveNetIcon), s->standardIcon(QStyle::SP_DirIcon),
                      s->standardIcon(QStyle::SP_ComputerIcon)};
    largePictures_ = smallPictures_;
    buildForm();
    buildActions();
    if (LanguageFile)
        LanguageFile->TranslateForm(this);
    // On the screen's centre, not the owner's, until a remembered placement moves it.
    CenterForm(this);
}

TVornFileDialogFrm::~TVornFileDialogFrm() = default;

void TVornFileDialogFrm::buildForm()
{
    auto* grid = new QGridLayout(this);
    cbLookInLabel = new QLabel(QStringLiteral("Look &in"), this);
    cbLookInLabel->setObjectName(QStringLiteral("cbLookInLabel"));
    cbLookInLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbLookIn = new QComboBox(this);
    cbLookIn->setObjectName(QStringLiteral("cbLookIn"));
    cbLookIn->setMaxVisibleItems(15);
    cbLookIn->setItemDelegate(new IndentDelegate(cbLookIn));
    cbLookIn->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbLookInLabel->setBuddy(cbLookIn);
    connect(cbLookIn, qOverload<int>(&QComboBox::activated), this, [this](int i) { lookInChosen(i); });

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(16, 16));
    auto tool = [this](const char* name) {
        auto* b = new QToolButton(ToolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        ToolBar->addWidget(b);
        return b;
    };
    btnBack = tool("btnBack");
    btnUp = tool("btnUp");
    btnNewFolder = tool("btnNewFolder");
    btnViews = tool("btnViews");
    btnViews->setPopupMode(QToolButton::InstantPopup);
    btnViews->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));

    Items = new QStandardItemModel(this);
    lvDir = new QStackedWidget(this);
    lvDir->setObjectName(QStringLiteral("lvDir"));
    lvList = new QListView(lvDir);
    lvList->setObjectName(QStringLiteral("_lvList"));
    lvDetails = new QTreeView(lvDir);
    lvDetails->setObjectName(QStringLiteral("_lvDetails"));
    lvDetails->setModel(Items);
    lvDetails->setRootIsDecorated(false);
    lvDetails->setItemsExpandable(false);
    lvDetails->setUniformRowHeights(true);
    lvList->setModel(Items);
    lvList->setSelectionModel(lvDetails->selectionModel());
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(lvList), static_cast<QAbstractItemView*>(lvDetails)}) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setItemDelegateForColumn(0, new VornNameDelegate(this));
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        v->setTextElideMode(Qt::ElideRight);
        connect(v, &QAbstractItemView::doubleClicked, this, [this] { actSelect->trigger(); });
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& at) {
            UpdateActions();
            (SelectedItems().isEmpty() ? mnuNoItem : mnuItem)->popup(v->viewport()->mapToGlobal(at));
        });
    }
    lvList->setResizeMode(QListView::Adjust);
    lvDir->addWidget(lvList);
    lvDir->addWidget(lvDetails);
    connect(lvDetails->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });

    cbFileNameLabel = new QLabel(QStringLiteral("File &name"), this);
    cbFileNameLabel->setObjectName(QStringLiteral("cbFileNameLabel"));
    cbFileNameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbFileName = new QComboBox(this);
    cbFileName->setObjectName(QStringLiteral("cbFileName"));
    cbFileName->setEditable(true);
    cbFileName->setInsertPolicy(QComboBox::NoInsert);
    cbFileNameLabel->setBuddy(cbFileName);
    connect(cbFileName, &QComboBox::editTextChanged, this, [this] {
        typed_ = true;
        UpdateActions();
    });
    cbFileTypeLabel = new QLabel(QStringLiteral("Files of &type"), this);
    cbFileTypeLabel->setObjectName(QStringLiteral("cbFileTypeLabel"));
    cbFileTypeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbFileType = new QComboBox(this);
    cbFileType->setObjectName(QStringLiteral("cbFileType"));
    cbFileTypeLabel->setBuddy(cbFileType);
    connect(cbFileType, qOverload<int>(&QComboBox::activated), this, [this](int i) { fileTypeChosen(i); });

    btnOpen = new QPushButton(this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setProperty("tag", 990);
    btnOpen->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    cbLock = new QCheckBox(this);
    cbLock->setObjectName(QStringLiteral("cbLock"));
    cbLock->setProperty("tag", 990);

    auto* top = new QHBoxLayout;
    top->addWidget(cbLookIn, 1);
    top->addWidget(ToolBar);
    grid->addWidget(cbLookInLabel, 0, 0);
    grid->addLayout(top, 0, 1, 1, 2);
    grid->addWidget(lvDir, 1, 0, 1, 3);
    grid->addWidget(cbFileNameLabel, 2, 0);
    grid->addWidget(cbFileName, 2, 1);
    grid->addWidget(btnOpen, 2, 2);
    grid->addWidget(cbFileTypeLabel, 3, 0);
    grid->addWidget(cbFileType, 3, 1);
    grid->addWidget(btnCancel, 3, 2);
    grid->addWidget(cbLock, 4, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
}

void TVornFileDialogFrm::buildActions()
{
    auto make = [this](const char* name, const QString& text, const QString& hint = QString()) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            a->setToolTip(hint);
        return a;
    };
    // Keys that act on the listing work only there: typing a name must not
    // go up a folder or delete files.
    auto listKeys = [this](QAction* a, const QList<QKeySequence>& keys) {
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        lvDir->addAction(a);
    };
    actBack = make("actBack", QString(), QStringLiteral("Go To Last Folder Visited"));
    actBack->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    actBack->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    addAction(actBack);
    actUp = make("actUp", QString(), QStringLiteral("Up One Level"));
    actUp->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    listKeys(actUp, {QKeySequence(Qt::Key_Backspace)});
    actNewFolder = make("actNewFolder", QStringLiteral("&Folder"), QStringLiteral("Create New Folder"));
    actNewFolder->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    auto* views = new QActionGroup(this);
    actViewTiles = make("actViewTiles", QStringLiteral("Tile&s"));
    actViewIcons = make("actViewIcons", QStringLiteral("Ico&ns"));
    actViewList = make("actViewList", QStringLiteral("&List"));
    actViewDetails = make("actViewDetails", QStringLiteral("&Details"));
    for (QAction* a : {actViewTiles, actViewIcons, actViewList, actViewDetails}) {
        a->setCheckable(true);
        views->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { setView(a); });
    }
    actViewList->setChecked(true);
    setView(actViewList);
    actRefresh = make("actRefresh", QStringLiteral("R&efresh"));
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(actRefresh);
    actPaste = make("actPaste", QStringLiteral("&Paste"));
    listKeys(actPaste, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    actProperties = make("actProperties", QStringLiteral("P&roperties"));
    listKeys(actProperties, {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    actRename = make("actRename", QStringLiteral("Rena&me"));
    listKeys(actRename, {QKeySequence(Qt::Key_F2)});
    actDelete = make("actDelete", QStringLiteral("&Delete"));
    // Shift+Del is Cut's alone: a key shared by two actions would fire neither.
    listKeys(actDelete, {QKeySequence(Qt::Key_Delete)});
    actSelect = make("actSelect", QStringLiteral("Se&lect"));
    actCut = make("actCut", QStringLiteral("Cu&t"));
    listKeys(actCut, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    actCopy = make("actCopy", QStringLiteral("&Copy"));
    listKeys(actCopy, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});

    btnBack->setDefaultAction(actBack);
    btnUp->setDefaultAction(actUp);
    btnNewFolder->setDefaultAction(actNewFolder);
    mnuViews = new QMenu(this);
    mnuViews->setObjectName(QStringLiteral("mnuViews"));
    mnuViews->addActions({actViewTiles, actViewIcons, actViewList, actViewDetails});
    btnViews->setMenu(mnuViews);
    btnViews->setToolTip(QStringLiteral("View Menu"));

    mnuNoItem = new QMenu(this);
    mnuNoItem->setObjectName(QStringLiteral("mnuNoItem"));
    QMenu* view = mnuNoItem->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    view->addActions({actViewTiles, actViewIcons, actViewList, actViewDetails});
    mnuNoItem->addMenu(QStringLiteral("Arrange &Icons By"))->setObjectName(QStringLiteral("mnuArrange"));
    mnuNoItem->addSeparator();
    mnuNoItem->addAction(actRefresh);
    mnuNoItem->addSeparator();
    mnuNoItem->addAction(actPaste);
    mnuNoItem->addSeparator();
    QMenu* fresh = mnuNoItem->addMenu(QStringLiteral("Ne&w"));
    fresh->setObjectName(QStringLiteral("mnuNew"));
    fresh->addAction(actNewFolder);
    mnuNoItem->addSeparator();
    mnuNoItem->addAction(actProperties);

    mnuItem = new QMenu(this);
    mnuItem->setObjectName(QStringLiteral("mnuItem"));
    mnuItem->addAction(actSelect);
    mnuItem->setDefaultAction(actSelect);
    mnuItem->addSeparator();
    mnuItem->addActions({actCut, actCopy});
    mnuItem->addSeparator();
    mnuItem->addActions({actDelete, actRename});
    mnuItem->addSeparator();
    mnuItem->addAction(actProperties);

    connect(btnOpen, &QPushButton::clicked, actSelect, &QAction::trigger);
    connect(actBack, &QAction::triggered, this, [this] { guarded([this] { GoBack(); }); });
    connect(actUp, &QAction::triggered, this, [this] { guarded([this] { GoUp(); }); });
    connect(actNewFolder, &QAction::triggered, this, [this] { guarded([this] { doNewFolder(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { guarded([this] { FillList(); }); });
    connect(actPaste, &QAction::triggered, this, [this] { guarded([this] { doPaste(); }); });
    connect(actProperties, &QAction::triggered, this, [this] { guarded([this] { doProperties(); }); });
    connect(actRename, &QAction::triggered, this, [this] { StartRename(); });
    connect(actDelete, &QAction::triggered, this, [this] { guarded([this] { doDelete(); }); });
    connect(actSelect, &QAction::triggered, this, [this] { guarded([this] { doSelect(); }); });
    connect(actCut, &QAction::triggered, this, [this] { doCopy(true); });
    connect(actCopy, &QAction::triggered, this, [this] { doCopy(false); });
}

void TVornFileDialogFrm::guarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ErrorMessageW(QString(), e.message());
    } catch (const std::exception& e) {
        ErrorMessageW(QString(), QString::fromUtf8(e.what()));
    }
    UpdateActions();
}

void TVornFileDialogFrm::keyPressEvent(QKeyEvent* event)
{
    // The end of a name edit is the editor's; Enter or Escape must not
    // close the dialog as well.
    if (editing_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- file names ---------------------------------------------------------------------------

QString TVornFileDialogFrm::FileName() const { return Files.isEmpty() ? QString() : Files.first().trimmed(); }

void TVornFileDialogFrm::SetFileName(const QString& name) { Files = QStringList{name}; }

// ---- paths --------------------------------------------------------------------------------

QString TVornFileDialogFrm::CurrentFullPath() const
{
    QString p = kRoot;
    for (const QString& entry : path_)
        p = JoinVornPath(p, entry);
    return p;
}

QString TVornFileDialogFrm::CurrentItemPath() const
{
    QString p;
    for (int i = 1; i < path_.size(); ++i)
        p = JoinVornPath(p, path_[i]);
    return p;
}

QString TVornFileDialogFrm::CurrentLocation() const { return path_.isEmpty() ? QString() : path_.first(); }

void TVornFileDialogFrm::applyItemPath(const QString& itemPath, const QString& locationName)
{
    const QStringList saved = path_;
    try {
        const QStringList pieces = itemPath.split(QLatin1Char('\\'));
        for (int i = 0; i < pieces.size(); ++i) {
            const QString& piece = pieces[i];
            if ((piece.isEmpty() && i == pieces.size() - 1) || piece == u".")
                continue;
            if (piece == u"..") {
                if (path_.isEmpty())
                    throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR1"),
                                                        QStringLiteral("Path [%1] at location [%2] not found"),
                                                        {Variant(itemPath), Variant(locationName)}));
                path_.removeLast();
                continue;
            }
            if (!IsSafeVornName(piece))
                throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR1"),
                                                    QStringLiteral("Path [%1] at location [%2] not found"),
                                                    {Variant(itemPath), Variant(locationName)}));
            path_ << piece;
        }
    } catch (...) {
        path_ = saved;
        throw;
    }
}

void TVornFileDialogFrm::Navigate(const QString& target, bool recordHistory)
{
    const QString remembered = recordHistory ? CurrentFullPath() : QString();
    if (target.compare(QLatin1String("vorn:"), Qt::CaseInsensitive) == 0 ||
        target.compare(QLatin1String("vorn:\\"), Qt::CaseInsensitive) == 0) {
        GoToLocations();
    } else {
        navigateTo(target);
    }
    if (recordHistory && !remembered.isEmpty())
        history_ << remembered;
}

void TVornFileDialogFrm::navigateTo(const QString& target)
{
    QString prefix, rest, locationName;
    if (TVORNManager::SplitPath(target, prefix, rest, locationName)) {
        const QStringList saved = path_;
        path_.clear();
        if (!locationName.isEmpty()) {
            if (!IsSafeVornName(locationName)) {
                path_ = saved;
                throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR2"), QStringLiteral("Bad path [%1]"),
                                                    {Variant(target)}));
            }
            path_ << locationName;
        }
        try {
            applyItemPath(rest, locationName);
        } catch (...) {
            path_ = saved;
            throw;
        }
    } else if (!prefix.isEmpty() && target.contains(QLatin1Char(':'))) {
        throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR2"), QStringLiteral("Bad path [%1]"),
                                            {Variant(target)}));
    } else {
        applyItemPath(target, CurrentLocation());
    }
}

void TVornFileDialogFrm::GoBack()
{
    if (history_.isEmpty())
        return;
    const QString last = history_.last();
    struct Pop {
        QStringList& h;
        ~Pop()
        {
            if (!h.isEmpty())
                h.removeLast();
        }
    } pop{history_};
    Navigate(last, false);
    FillList();
}

void TVornFileDialogFrm::GoUp()
{
    if (path_.isEmpty())
        return;
    Navigate(QStringLiteral(".."), true);
    FillList();
}

void TVornFileDialogFrm::GoToLocations()
{
    path_.clear();
    history_.clear();
}

TVornLocation* TVornFileDialogFrm::location(const QString& name)
{
    TVornLocation* l = Manager->LocationByName(name);
    l->Connect(OracleLogon1);
    return l;
}

TVornLocation* TVornFileDialogFrm::currentLocation() { return location(CurrentLocation()); }

QString TVornFileDialogFrm::itemPath(const QStandardItem* item) const
{
    const QString name = item->text();
    if (!IsSafeVornName(name))
        throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR2"), QStringLiteral("Bad path [%1]"),
                                            {Variant(name)}));
    return JoinVornPath(CurrentItemPath(), name);
}

// ---- the listing --------------------------------------------------------------------------

void TVornFileDialogFrm::setColumns(int count)
{
    if (count == columnCount_)
        return;
    columnCount_ = count;
    struct Col {
        const char* heading;
        int width;
    };
    static const Col locations[] = {{"Name", 100}, {"Type", 70}, {"Database", 70}, {"Schema", 70}, {"User", 70}};
    static const Col inside[] = {{"Name", 120},        {"Type", 70},      {"Created by", 70},  {"Date created", 135},
                                 {"Modified by", 70},  {"Date modified", 135}, {"Read-only", 40}, {"Compressed", 40},
                                 {"Size", 70},         {"Locked by", 70}, {"Date locked", 135}};
    const Col* cols = count == 5 ? locations : inside;
    QStringList headings;
    for (int i = 0; i < count; ++i)
        headings << heading(cols[i].heading);
    Items->clear();
    Items->setColumnCount(count);
    Items->setHorizontalHeaderLabels(headings);
    columnWidths_.clear();
    for (int i = 0; i < count; ++i) {
        lvDetails->setColumnWidth(i, cols[i].width);
        columnWidths_ << cols[i].width;
    }
}

void TVornFileDialogFrm::fitColumns()
{
    // The given widths are the least; longer names and dates get their room.
    for (int i = 0; i < columnWidths_.size(); ++i) {
        lvDetails->resizeColumnToContents(i);
        if (lvDetails->columnWidth(i) < columnWidths_[i])
            lvDetails->setColumnWidth(i, columnWidths_[i]);
    }
}

QIcon TVornFileDialogFrm::picture(int index, bool large) const
{
    const QList<QIcon>& list = large ? largePictures_ : smallPictures_;
    return index >= 0 && index < list.size() ? list[index] : QIcon();
}

int TVornFileDialogFrm::FilePicture(const QString& fileName, QString& typeName)
{
    const QString ext = extensionOf(fileName);
    for (int i = 0; i < extensions_.size(); ++i) {
        const int eq = extensions_[i].indexOf(QLatin1Char('='));
        if (extensions_[i].left(eq).compare(ext, Qt::CaseInsensitive) == 0) {
            typeName = extensions_[i].mid(eq + 1);
            return 3 + i;
        }
    }
    // By the extension alone: the file is on the server, not here.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
    if (ext.isEmpty() || mime.isDefault())
        typeName = ext.toUpper() + QStringLiteral(" File");
    else
        typeName = mime.comment();
    QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_FileIcon);
    smallPictures_ << icon;
    largePictures_ << icon;
    extensions_ << ext + QLatin1Char('=') + typeName;
    return 3 + int(extensions_.size()) - 1;
}

void TVornFileDialogFrm::FillList()
{
    const QSignalBlocker block(lvDetails->selectionModel());
    lvDir->setUpdatesEnabled(false);
    struct Restore {
        QWidget* w;
        ~Restore() { w->setUpdatesEnabled(true); }
    } restore{lvDir};
    if (!path_.isEmpty()) {
        setColumns(11);
        TVorn* pkg = currentLocation()->Package;
        TVornDirList list;
        Items->removeRows(0, Items->rowCount());
        pkg->GetDir(CurrentItemPath(), mask_, true, list);
        for (; !list.Eof(); list.Next()) {
            const QString name = list.Name();
            // A name that would lead elsewhere once joined is not offered.
            if (!IsSafeVornName(name))
                continue;
            auto* item = new QStandardItem(name);
            item->setEditable(true);
            QList<QStandardItem*> row{item};
            QString type;
            const bool file = list.ItemType() == u'F';
            int pic = 1;
            if (file)
                pic = FilePicture(name, type);
            else
                type = TranslateMessage(QStringLiteral("S-DIRECTORY"), QStringLiteral("Directory"));
            item->setData(file ? vkFile : vkFolder, KindRole);
            item->setData(pic, PictureRole);
            item->setIcon(picture(pic, false));
            const bool locked = file && !list.FieldIsNullByName(QStringLiteral("LOCKED_BY"));
            item->setData(list.ReadOnly(), ReadOnlyRole);
            item->setData(locked ? list.LockedBy() : QString(), LockedByRole);
            auto cell = [&row](const QString& text) {
                auto* c = new QStandardItem(text);
                c->setEditable(false);
                row << c;
            };
            cell(type);
            cell(list.CreatedBy());
            cell(list.DateCreated() == 0 ? QString() : DateTimeToStr(list.DateCreated()));
            cell(list.ModifiedBy());
            cell(list.DateModified() == 0 ? QString() : DateTimeToStr(list.DateModified()));
            cell(yes(list.ReadOnly()));
            cell(yes(list.Compressed()));
            cell(file ? VornListSizeText(list.DataLength()) : QString());
            cell(locked ? list.LockedBy() : QString());
            cell(locked ? DateTimeToStr(list.DateLocked()) : QString());
            Items->appendRow(row);
        }
        // The listing ends its read: a refresh or the next command sees
        // the server as it is then, with other users' changes.
        currentLocation()->Session->Commit();
    } else {
        setColumns(5);
        Items->removeRows(0, Items->rowCount());
        for (int i = 0; i < Manager->Count(); ++i) {
            const TVornLocation* l = Manager->Items(i);
            auto* item = new QStandardItem(picture(0, false), l->Name);
            item->setEditable(false);
            item->setData(vkLocation, KindRole);
            item->setData(0, PictureRole);
            QList<QStandardItem*> row{item};
            for (const QString& text : {QStringLiteral("Location"), l->Database, l->Schema, l->User}) {
                auto* c = new QStandardItem(text);
                c->setEditable(false);
                row << c;
            }
            Items->appendRow(row);
        }
    }
    fitColumns();
    fillLookIn();
    typed_ = false;
    cbLock->setChecked(false);
    cbLock->setEnabled(false);
    UpdateActions();
}

void TVornFileDialogFrm::fillLookIn()
{
    const QSignalBlocker block(cbLookIn);
    cbLookIn->clear();
    auto add = [this](const QString& text, int pic, int indent) {
        cbLookIn->addItem(picture(pic, false), text);
        cbLookIn->setItemData(cbLookIn->count() - 1, indent, IndentRole);
        cbLookIn->setItemData(cbLookIn->count() - 1, pic, PictureRole);
    };
    add(TranslateMessage(QStringLiteral("S-VORN-MYLOCATIONS"), QStringLiteral("My Locations")), 2, 0);
    int current = 0;
    for (int i = 0; i < Manager->Count(); ++i) {
        add(Manager->Items(i)->Name, 0, 1);
        if (!path_.isEmpty() && current == 0 && sameText(Manager->Items(i)->Name, path_.first())) {
            current = cbLookIn->count() - 1;
            for (int level = 1; level < path_.size(); ++level) {
                add(path_[level], 1, level + 1);
                current = cbLookIn->count() - 1;
            }
        }
    }
    cbLookIn->setCurrentIndex(current);
}

void TVornFileDialogFrm::lookInChosen(int index)
{
    guarded([&] {
        // Walk back through the entries of smaller indent.
        QStringList names;
        int indent = cbLookIn->itemData(index, IndentRole).toInt();
        if (indent > 0)
            names.prepend(cbLookIn->itemText(index));
        for (int i = index - 1; i >= 0 && indent > 1; --i) {
            const int own = cbLookIn->itemData(i, IndentRole).toInt();
            if (own < indent) {
                names.prepend(cbLookIn->itemText(i));
                indent = own;
            }
        }
        QString target = kRoot;
        for (const QString& n : names)
            target = JoinVornPath(target, n);
        try {
            Navigate(target, true);
            FillList();
        } catch (const EAbort&) {
            GoBack();
            throw;
        } catch (...) {
            try {
                GoBack();
            } catch (...) {
            }
            throw;
        }
    });
}

void TVornFileDialogFrm::fileTypeChosen(int index)
{
    guarded([&] {
        const int part = 2 * index + 1;
        if (part < filterParts_.size())
            mask_ = filterParts_[part];
        if (!path_.isEmpty())
            FillList();
    });
}

void TVornFileDialogFrm::setView(QAction* action)
{
    if (action == actViewDetails) {
        lvDir->setCurrentWidget(lvDetails);
        return;
    }
    lvDir->setCurrentWidget(lvList);
    if (action == actViewList) {
        lvList->setViewMode(QListView::ListMode);
        lvList->setFlow(QListView::TopToBottom);
        lvList->setWrapping(true);
        lvList->setIconSize(QSize(16, 16));
        lvList->setGridSize(QSize());
    } else {
        lvList->setViewMode(QListView::IconMode);
        lvList->setFlow(QListView::LeftToRight);
        lvList->setWrapping(true);
        lvList->setMovement(QListView::Static);
        const bool tiles = action == actViewTiles;
        lvList->setIconSize(tiles ? QSize(32, 32) : QSize(16, 16));
        lvList->setGridSize(tiles ? QSize(160, 48) : QSize(96, 40));
    }
}

QList<QStandardItem*> TVornFileDialogFrm::SelectedItems() const
{
    // The list view selects the names only, the details view whole rows.
    QList<int> rows;
    for (const QModelIndex& i : lvDetails->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row()))
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    QList<QStandardItem*> out;
    for (int r : rows)
        out << Items->item(r, 0);
    return out;
}

QStandardItem* TVornFileDialogFrm::ItemByCaption(const QString& caption) const
{
    for (int r = 0; r < Items->rowCount(); ++r)
        if (sameText(Items->item(r, 0)->text(), caption))
            return Items->item(r, 0);
    return nullptr;
}

void TVornFileDialogFrm::SelectItem(QStandardItem* item, bool only)
{
    if (!item)
        return;
    QItemSelectionModel* sel = lvDetails->selectionModel();
    const auto flags = (only ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
                       QItemSelectionModel::Rows;
    sel->select(item->index(), flags);
    sel->setCurrentIndex(item->index(), QItemSelectionModel::NoUpdate);
}

bool TVornFileDialogFrm::IsProtected(const QStandardItem* item) const
{
    if (!item)
        return false;
    const int kind = item->data(KindRole).toInt();
    if (kind == vkLocation)
        return true;
    if (item->data(ReadOnlyRole).toBool())
        return true;
    if (kind == vkFile) {
        const QString owner = item->data(LockedByRole).toString();
        if (owner.isEmpty())
            return false;
        const TVornLocation* l = Manager ? Manager->FindLocation(CurrentLocation()) : nullptr;
        return !l || !sameText(owner, l->OsUser);
    }
    return false;
}

bool TVornFileDialogFrm::listHasFocus() const { return lvList->hasFocus() || lvDetails->hasFocus(); }

void TVornFileDialogFrm::UpdateActions()
{
    const bool inside = !path_.isEmpty();
    const QList<QStandardItem*> selected = SelectedItems();
    bool anyProtected = false;
    for (const QStandardItem* i : selected)
        anyProtected = anyProtected || IsProtected(i);
    const bool free = !editing_;
    actBack->setEnabled(!history_.isEmpty() && free);
    actUp->setEnabled(inside && free);
    actNewFolder->setEnabled(inside && free);
    actPaste->setEnabled(!clipboard_.isEmpty() && inside && CurrentLocation() == clipboardLocation_ && free);
    actProperties->setEnabled(inside && selected.size() == 1 && free);
    actRename->setEnabled(inside && selected.size() == 1 && free && !anyProtected);
    actDelete->setEnabled(inside && !selected.isEmpty() && free && !anyProtected);
    actCut->setEnabled(actDelete->isEnabled());
    actCopy->setEnabled(inside && !selected.isEmpty() && free);
    actSelect->setEnabled(!selected.isEmpty() || (!cbFileName->currentText().isEmpty() && free));
    btnOpen->setEnabled(actSelect->isEnabled());
}

void TVornFileDialogFrm::selectionChanged()
{
    const QList<QStandardItem*> selected = SelectedItems();
    QStandardItem* current = Items->itemFromIndex(lvDetails->selectionModel()->currentIndex().siblingAtColumn(0));
    if (!current || !selected.contains(current))
        current = selected.isEmpty() ? nullptr : selected.first();
    if (current && current->data(KindRole).toInt() == vkFile) {
        cbLock->setChecked(!current->data(LockedByRole).toString().isEmpty());
        cbLock->setEnabled(!IsProtected(current));
    } else {
        cbLock->setChecked(false);
        cbLock->setEnabled(false);
    }
    QStringList names;
    for (const QStandardItem* i : selected)
        if (i->data(KindRole).toInt() == vkFile)
            names << QuoteIfBlank(i->text());
    if (!names.isEmpty()) {
        const QSignalBlocker block(cbFileName);
        cbFileName->setEditText(names.join(QLatin1Char(' ')));
    }
    typed_ = false;
    UpdateActions();
}

// ---- the run ------------------------------------------------------------------------------

bool TVornFileDialogFrm::Execute()
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, (Options & ofShowHelp) != 0);
    const auto mode = (Options & ofAllowMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::SingleSelection;
    lvList->setSelectionMode(mode);
    lvDetails->setSelectionMode(mode);
    setSizeGripEnabled((Options & ofEnableSizing) != 0);
    if (!(Options & ofEnableSizing))
        setFixedSize(size());
    cbLock->setChecked(false);
    cbLock->setEnabled(false);
    const QString open = TranslateMessage(QStringLiteral("S-BTN-OPEN"), QStringLiteral("Open"));
    const QString save = TranslateMessage(QStringLiteral("S-BTN-SAVE"), QStringLiteral("Save"));
    const QString word = SaveMode ? save : open;
    if (windowTitle() == open || windowTitle() == save)
        setWindowTitle(word);
    btnOpen->setText(QLatin1Char('&') + word);
    cbLock->setText(SaveMode ? TranslateMessage(QStringLiteral("S-VORN-LOCKED2"), QStringLiteral("&Keep &locked after save"))
                             : TranslateMessage(QStringLiteral("S-VORN-LOCKED1"), QStringLiteral("&Keep &locked after open")));
    if (!Manager)
        Manager = CreateVornManager();
    if (!Manager->IsOpen())
        Manager->Open();
    if (!OracleLogon1) {
        OracleLogon1 = new TOracleLogon(this);
        OracleLogon1->setObjectName(QStringLiteral("OracleLogon1"));
    }

    filterParts_ = Filter.isEmpty() ? QStringList() : Filter.split(QLatin1Char('|'));
    cbFileType->clear();
    for (int i = 0; i < filterParts_.size(); i += 2)
        cbFileType->addItem(filterParts_[i]);
    const int descriptions = int(filterParts_.size() + 1) / 2;
    if (FilterIndex >= 1 && FilterIndex <= descriptions && 2 * FilterIndex - 1 < filterParts_.size()) {
        mask_ = filterParts_[2 * FilterIndex - 1];
        cbFileType->setCurrentIndex(FilterIndex - 1);
    } else {
        mask_ = QStringLiteral("*");
        cbFileType->setCurrentIndex(-1);
    }

    bool started = false;
    try {
        if (!Files.isEmpty()) {
            try {
                const QString first = Files.first();
                QString folder = folderPart(first);
                if (folder.isEmpty())
                    folder = InitialDir;
                path_.clear();
                Navigate(folder.isEmpty() ? kRoot : folder, false);
                FillList();
                cbFileName->setEditText(QuoteIfBlank(namePart(first)));
                typed_ = true;
                started = true;
            } catch (const EAbort&) {
                throw;
            } catch (const std::exception&) {
                path_.clear();
            }
        }
        if (!started) {
            path_.clear();
            Navigate(InitialDir.isEmpty() ? kRoot : InitialDir, false);
            FillList();
            const QSignalBlocker block(cbFileName);
            cbFileName->setEditText(QString());
            typed_ = false;
        }
    } catch (const EAbort&) {
        Manager->CommitAll();
        Files.clear();
        path_.clear();
        history_.clear();
        clipboard_.clear();
        return false;
    } catch (...) {
        path_.clear();
        history_.clear();
        clipboard_.clear();
        throw;
    }
    UpdateActions();
    lvDir->currentWidget()->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    try {
        Manager->CommitAll();
    } catch (...) {
    }
    if (!ok)
        Files.clear();
    else if (!(Options & ofNoChangeDir))
        InitialDir = CurrentFullPath();
    path_.clear();
    history_.clear();
    clipboard_.clear();
    clipboardLocation_.clear();
    return ok;
}

void TVornFileDialogFrm::doSelect()
{
    if (editing_)
        return;
    struct CommitAll {
        TVORNManager* m;
        ~CommitAll()
        {
            try {
                m->CommitAll();
            } catch (...) {
            }
        }
    } commit{Manager};
    if (listHasFocus() || !typed_) {
        for (QStandardItem* item : SelectedItems()) {
            const int kind = item->data(KindRole).toInt();
            if (kind == vkFile)
                continue;
            const QString target = kind == vkLocation ? JoinVornPath(kRoot, item->text()) : item->text();
            if (!IsSafeVornName(item->text()))
                throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR2"), QStringLiteral("Bad path [%1]"),
                                                    {Variant(item->text())}));
            try {
                Navigate(target, true);
                FillList();
            } catch (...) {
                try {
                    GoBack();
                } catch (...) {
                }
                throw;
            }
            return;
        }
    }
    QStringList names = SplitQuotedNames(cbFileName->currentText());
    if (names.isEmpty())
        return;
    if (!(Options & ofAllowMultiSelect))
        names = names.mid(0, 1);
    if (names.size() == 1 && (names.first().contains(QLatin1Char('*')) || names.first().contains(QLatin1Char('?')))) {
        mask_ = names.first();
        FillList();
        return;
    }
    Files.clear();
    auto ask = [](const QString& id, const QString& english, const QString& arg) {
        return ErrorMessageW(id, english, {Variant(arg)}, QByteArray(), {mbYes, mbNo, mbCancel});
    };
    for (const QString& typed : names) {
        // Only the prefix makes a full path: "sub\x.rep" is inside the current folder.
        QString full = IsVornPath(typed) ? typed : JoinVornPath(CurrentFullPath(), typed);
        if (!DefaultExt.isEmpty() && extensionOf(namePart(full)).isEmpty())
            full += DefaultExt;
        QString prefix, item, locationName;
        if (!TVORNManager::SplitPath(full, prefix, item, locationName) || locationName.isEmpty())
            throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR2"), QStringLiteral("Bad path [%1]"),
                                                {Variant(full)}));
        const QStringList pieces = item.split(QLatin1Char('\\'));
        for (const QString& piece : pieces)
            if (!IsSafeVornName(piece))
                throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR2"), QStringLiteral("Bad path [%1]"),
                                                    {Variant(full)}));
        TVorn* pkg = location(locationName)->Package;
        QString folder = folderPart(item);
        if (folder.endsWith(QLatin1Char('\\')))
            folder.chop(1);
        if (Options & (ofPathMustExist | ofFileMustExist | ofCreatePrompt)) {
            if (!pkg->DirectoryExists(folder)) {
                if (!(Options & ofCreatePrompt)) {
                    Files.clear();
                    throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR1"),
                                                        QStringLiteral("Path [%1] at location [%2] not found"),
                                                        {Variant(folder), Variant(locationName)}));
                }
                const int answer = ask(QStringLiteral("S-VORN-ERROR3"),
                                       QStringLiteral("Directory [%1] does not exist. Create new ?"), folder);
                if (answer == plat::mrCancel) {
                    Files.clear();
                    return;
                }
                if (answer != plat::mrYes)
                    continue;
                ForceVornDirectories(JoinVornPath(JoinVornPath(kRoot, locationName), folder));
            }
        }
        const bool exists = pkg->FileExists(item);
        if ((Options & (ofFileMustExist | ofCreatePrompt)) && !exists) {
            if (!(Options & ofCreatePrompt)) {
                Files.clear();
                throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR1"),
                                                    QStringLiteral("Path [%1] at location [%2] not found"),
                                                    {Variant(namePart(item)), Variant(locationName)}));
            }
            const int answer =
                ask(QStringLiteral("S-VORN-ERROR4"), QStringLiteral("File [%1] does not exist. Create new ?"), item);
            if (answer == plat::mrCancel) {
                Files.clear();
                return;
            }
            if (answer != plat::mrYes)
                continue;
        }
        if ((Options & ofOverwritePrompt) && exists) {
            const int answer =
                ask(QStringLiteral("S-VORN-ERROR5"), QStringLiteral("File [%1] allready exists. Overwrite it ?"), item);
            if (answer == plat::mrCancel) {
                Files.clear();
                return;
            }
            if (answer != plat::mrYes)
                continue;
        }
        if ((Options & ofNoReadOnlyReturn) && exists &&
            pkg->GetAttr(item, QStringLiteral("READ_ONLY")) == u"Y")
            throw Exception(TranslateMessageFmt(QStringLiteral("S-VORN-ERROR6"), QStringLiteral("File [%1] is read-only"),
                                                {Variant(item)}));
        // A file that is not there yet cannot hold a lock.
        if (cbLock->isEnabled() && exists) {
            const bool locked = pkg->GetAttr(item, QStringLiteral("LOCKED")) == u"Y";
            if (locked != cbLock->isChecked())
                pkg->SetAttr(item, QStringLiteral("LOCKED"), cbLock->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
        }
        Files << full;
    }
    if (!Files.isEmpty())
        accept();
}

// ---- changing items -----------------------------------------------------------------------

void TVornFileDialogFrm::StartRename()
{
    UpdateActions();
    if (!actRename->isEnabled())
        return;
    const QList<QStandardItem*> selected = SelectedItems();
    if (selected.size() != 1 || IsProtected(selected.first()))
        return;
    QAbstractItemView* view = lvDir->currentWidget() == lvDetails ? static_cast<QAbstractItemView*>(lvDetails)
                                                                  : static_cast<QAbstractItemView*>(lvList);
    view->setFocus();
    view->setCurrentIndex(selected.first()->index());
    view->edit(selected.first()->index());
}

void TVornFileDialogFrm::editEnded(bool keep, const QString& oldName, const QString& newName)
{
    // After the editor is gone: the listing may be rebuilt.
    QMetaObject::invokeMethod(
        this,
        [this, keep, newName, oldName] {
            guarded([&] {
                if (oldName.isEmpty())
                    return;
                TVornLocation* l = currentLocation();
                struct Commit {
                    TVornLocation* l;
                    ~Commit()
                    {
                        try {
                            if (l->Session)
                                l->Session->Commit();
                        } catch (...) {
                        }
                    }
                } commit{l};
                if (!keep || newName == oldName)
                    return;
                try {
                    l->Package->Rename(JoinVornPath(CurrentItemPath(), oldName), newName);
                } catch (...) {
                    // What the server holds now, then its message.
                    try {
                        FillList();
                        SelectItem(ItemByCaption(oldName));
                    } catch (...) {
                    }
                    throw;
                }
                FillList();
                SelectItem(ItemByCaption(newName));
            });
        },
        Qt::QueuedConnection);
}

void TVornFileDialogFrm::doNewFolder()
{
    const QString base = TranslateMessage(QStringLiteral("S-NEW"), QStringLiteral("New"));
    QString name = base;
    for (int n = 2; ItemByCaption(name); ++n)
        name = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    TVornLocation* l = currentLocation();
    l->Package->CreateDir(JoinVornPath(CurrentItemPath(), name));
    lvDir->currentWidget()->setFocus();
    FillList();
    QStandardItem* item = ItemByCaption(name);
    SelectItem(item);
    if (item)
        StartRename();
}

void TVornFileDialogFrm::doDelete()
{
    const QList<QStandardItem*> selected = SelectedItems();
    if (selected.isEmpty())
        return;
    for (const QStandardItem* i : selected)
        if (IsProtected(i))
            return;
    const bool yes = selected.size() > 1
                         ? Confirm(QStringLiteral("M-DELETE2"), QStringLiteral("Are you sure you want to delete these %1 items?"),
                                   {Variant(int32_t(selected.size()))})
                         : Confirm(QStringLiteral("M-DELETE1"), QStringLiteral("Are you sure you want to delete [%1]?"),
                                   {Variant(selected.first()->text())});
    if (!yes)
        return;
    TVornLocation* l = currentLocation();
    QStringList paths;
    for (const QStandardItem* i : selected)
        paths << itemPath(i);
    try {
        for (const QString& p : paths)
            l->Package->Delete(p);
    } catch (...) {
        try {
            l->Session->Commit();
        } catch (...) {
        }
        FillList();
        throw;
    }
    l->Session->Commit();
    QList<int> rows;
    for (const QStandardItem* i : selected)
        rows << i->row();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        Items->removeRow(r);
    UpdateActions();
}

void TVornFileDialogFrm::doCopy(bool cut)
{
    UpdateActions();
    if (!(cut ? actCut : actCopy)->isEnabled())
        return;
    guarded([&] {
        QStringList paths;
        for (const QStandardItem* i : SelectedItems())
            paths << itemPath(i);
        clipboard_ = paths;
        clipboardLocation_ = CurrentLocation();
        cut_ = cut;
    });
}

void TVornFileDialogFrm::doPaste()
{
    if (clipboard_.isEmpty() || CurrentLocation() != clipboardLocation_)
        return;
    TVornLocation* l = currentLocation();
    struct After {
        TVornFileDialogFrm* f;
        TVornLocation* l;
        ~After()
        {
            try {
                if (l->Session)
                    l->Session->Commit();
            } catch (...) {
            }
            if (f->cut_) {
                f->clipboard_.clear();
                f->clipboardLocation_.clear();
            }
            try {
                f->FillList();
            } catch (...) {
            }
        }
    } after{this, l};
    for (const QString& entry : clipboard_) {
        if (cut_)
            l->Package->Move(entry, CurrentItemPath());
        else
            l->Package->Copy(entry, CurrentItemPath());
    }
}

void TVornFileDialogFrm::doProperties()
{
    const QList<QStandardItem*> selected = SelectedItems();
    if (selected.size() != 1 || path_.isEmpty())
        return;
    const QString full = JoinVornPath(CurrentFullPath(), selected.first()->text());
    itemPath(selected.first());
    QString shown;
    if (runPropertiesWindow(Manager, full, shown)) {
        FillList();
        SelectItem(ItemByCaption(shown));
    }
}

// ---- the routines of the program ----------------------------------------------------------

namespace {

enum class Kind { Open, Save };

bool runFileDialog(Kind kind, QWidget* owner, int number, const QString& title, QString& fileName,
                   const QString& defaultExt, const QString& filter)
{
    TVORNManager* manager = CreateVornManager();
    TVornFileDialogFrm dialog(owner);
    if (owner)
        dialog.setFont(owner->font());
    TRegistry settings;
    settings.SetCompanyName(QStringLiteral("Quorvex"));
    settings.SetProductName(QStringLiteral("VORN"));
    const QString section = kind == Kind::Open ? QStringLiteral("FileOpenDialog") : QStringLiteral("FileSaveDialog");
    const QString valueName = QString::number(number);
    QString initial;
    try {
        settings.SetSection(section);
        settings.RestoreFormPlacement(&dialog, false);
        settings.SetSection(QStringLiteral("DefaultDir"));
        initial = settings.ReadValue(valueName, QString()).toString();
    } catch (const Exception&) {
        // The placement and folder are only conveniences.
    }
    dialog.Manager = manager;
    dialog.Options = kind == Kind::Open ? (ofAllowMultiSelect | ofPathMustExist | ofFileMustExist | ofEnableSizing)
                                        : (ofPathMustExist | ofEnableSizing);
    dialog.Filter = filter;
    dialog.InitialDir = initial;
    dialog.SetFileName(fileName);
    dialog.SaveMode = kind == Kind::Save;
    dialog.DefaultExt = defaultExt;
    dialog.SetTitle(title);
    bool ok = false;
    auto store = [&] {
        try {
            settings.SetSection(section);
            settings.SaveFormPlacement(&dialog);
        } catch (const Exception&) {
        }
    };
    try {
        if (kind == Kind::Open) {
            ok = dialog.Execute();
        } else {
            try {
                ok = dialog.Execute();
            } catch (const EAbort&) {
                throw;
            } catch (const std::exception&) {
                // A remembered folder that is gone: start at the locations.
                dialog.InitialDir.clear();
                dialog.SetFileName(fileName);
                ok = dialog.Execute();
            }
        }
    } catch (...) {
        store();
        throw;
    }
    if (ok) {
        fileName = dialog.FileName();
        int cut = std::max(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char(':')));
        try {
            settings.SetSection(QStringLiteral("DefaultDir"));
            settings.WriteValue(valueName, fileName.left(cut + 1));
        } catch (const Exception&) {
        }
    }
    store();
    return ok;
}

} // namespace

bool VornOpenDialog(QWidget* owner, int number, const QString& title, QString& fileName, const QString& filter)
{
    return runFileDialog(Kind::Open, owner, number, title, fileName, QString(), filter);
}

bool VornSaveDialog(QWidget* owner, int number, const QString& title, QString& fileName, const QString& defaultExt,
                    const QString& filter)
{
    return runFileDialog(Kind::Save, owner, number, title, fileName, defaultExt, filter);
}
