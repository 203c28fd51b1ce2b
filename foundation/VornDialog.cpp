/*
 * Shows the places and items of a TVornBrowser in an open dialog and turns clicks, keys and typed
 * names into calls on it. An action runs inside guarded, which reports errors; work that changes
 * the place goes to browser_ first and then to FillList, which reads the listing again and
 * rebuilds the rows, the look-in box and the action states. The list view and the details view
 * share one model and one selection, so switching between them loses nothing. Each row's facts sit
 * as roles on its first cell, and selectionChanged and UpdateActions decide from them what is
 * possible. While editing_ is true a name is being edited in place and most actions are off.
 */
#include "VornDialog.h"

#include "CommonRoutines.h"
#include "DravikCommonMessages.h"
#include "Exception.h"
#include "Translations.h"
#include "VornManager.h"

#include <QAction>
#include <QActionGroup>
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
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>


namespace {

// The message id is the English text in capitals without blanks after "GH-", so "Date created"
// asks for "GH-DATECREATED". Changing a heading's English text therefore changes the id it is
// looked up by.
QString heading(const char* english)
{
    const QString text = QString::fromLatin1(english);
    QString id = text.toUpper();
    id.remove(QLatin1Char(' '));
    return TranslateMessage(QStringLiteral("GH-") + id, text);
}

// Draws the look-in entries indented by their level.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The option is const, so a copy gets its left edge moved by 12 pixels a level: indent 2
    // starts 24 pixels in. An entry without the role reads as 0 and stays at the edge.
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
        // Qt emits closeEditor however the edit ends, while setModelData runs before it only when
        // the text is committed. finish can thus tell a kept name from a dropped one by kept_
        // alone.
        connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, EndEditHint) { finish(); });
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Set before UpdateActions, which reads it to switch off the actions that must not run
        // during an edit. The method is const in Qt's interface, so the edit's state lives in
        // mutable members.
        form_->editing_ = true;
        kept_ = false;
        old_ = index.data().toString();
        form_->UpdateActions();
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override
    {
        // The typed text is only put aside for finish; the model keeps the old name, so a rename
        // that fails leaves no wrong row behind.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            kept_ = true;
            name_ = line->text();
        }
    }

private:
    void finish()
    {
        // A second closeEditor for the same edit ends here, so editEnded runs once for each edit.
        if (!form_->editing_)
            return;
        // The edit's state is cleared before editEnded is called, so whatever that call does
        // already finds the edit over and kept_ ready for the next one.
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

// ---- the form -----------------------------------------------------------------------------

TVornFileDialogFrm::TVornFileDialogFrm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("VornFileDialogFrm"));
    setWindowTitle(QStringLiteral("Open"));
    setMinimumSize(448, 304);
    resize(560, 360);
    QStyle* s = style();
    // The order is the picture numbering of the browser: 0 a location, 1 a folder, 2 My Locations.
    // File types follow from 3, and picture() counts on exactly these three being here first.
    smallPictures_ = {s->standardIcon(QStyle::SP_DriveNetIcon), s->standardIcon(QStyle::SP_DirIcon),
                      s->standardIcon(QStyle::SP_ComputerIcon)};
    largePictures_ = smallPictures_;
    // The widgets must exist before the actions: buildActions hangs shortcuts on lvDir, sets the
    // look of lvList and gives the tool buttons their actions.
    buildForm();
    buildActions();
    if (LanguageFile)
        LanguageFile->TranslateForm(this);
    // On the screen's centre, not the owner's, until a remembered placement moves it.
    CenterForm(this);
}

TVornFileDialogFrm::~TVornFileDialogFrm() = default;

// The slots connected here use actions and menus that buildActions creates later. That works
// because they read the members when they run, so nothing in this method may change the file-name
// text or the selection.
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
    // activated comes from a choice of the user and not from setCurrentIndex, so fillLookIn can
    // set the current entry without starting a navigation.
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
    // setModel gives a view a selection model of its own, so it has to come before
    // setSelectionModel. Sharing the one of lvDetails is what lets the rest of the form ask
    // lvDetails alone, whichever view is shown.
    lvList->setModel(Items);
    lvList->setSelectionModel(lvDetails->selectionModel());
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(lvList), static_cast<QAbstractItemView*>(lvDetails)}) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Each view gets its own delegate, as a shared one would send its closeEditor to both
        // views.
        v->setItemDelegateForColumn(0, new VornNameDelegate(this));
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        v->setTextElideMode(Qt::ElideRight);
        // A double click goes through the action, so it does nothing while actSelect is disabled.
        connect(v, &QAbstractItemView::doubleClicked, this, [this] { actSelect->trigger(); });
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& at) {
            // The states are brought up to date before either menu appears. The menu then depends
            // on the selection: without one it offers the folder's commands, otherwise those of
            // the items.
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
    // Pressing Enter in the box must not add the typed text to its drop-down list.
    cbFileName->setInsertPolicy(QComboBox::NoInsert);
    cbFileNameLabel->setBuddy(cbFileName);
    connect(cbFileName, &QComboBox::editTextChanged, this, [this] {
        // Marks the text as the user's own. selectionChanged fills the box with its signals
        // blocked, so names taken from the listing do not count as typed.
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
    // Cancel does not become the default button by getting the focus, which leaves that role to
    // Open.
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

// Creates the actions, ties them to keys, buttons and menus, and connects them last. Buttons and
// menus share the same QAction objects, so UpdateActions has just one enabled state to set for
// each command.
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
        // The shortcut's context is the widget the action is added to, here lvDir with both views.
        // The in-place name editor lies inside lvDir too, where these keys stay quiet because
        // UpdateActions disables their actions during an edit.
        lvDir->addAction(a);
    };
    actBack = make("actBack", QString(), QStringLiteral("Go To Last Folder Visited"));
    actBack->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    actBack->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    // A shortcut works only once its action belongs to a widget. Added to the dialog itself,
    // Alt+Left works from every control in it, unlike the keys given through listKeys.
    addAction(actBack);
    actUp = make("actUp", QString(), QStringLiteral("Up One Level"));
    actUp->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    listKeys(actUp, {QKeySequence(Qt::Key_Backspace)});
    actNewFolder = make("actNewFolder", QStringLiteral("&Folder"), QStringLiteral("Create New Folder"));
    actNewFolder->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    // An action group is exclusive by default, so checking one view unchecks the one before.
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
    // setChecked does not emit triggered, so the first view has to be set by a direct call.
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

    // With a default action a button takes over its icon, tip and enabled state. btnViews has only
    // a menu and so gets its icon and tip directly.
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

    // Open is the same command as Select in the menu and a double click; UpdateActions keeps the
    // button's enabled state equal to the action's.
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

// Runs a command from a slot and turns its exceptions into messages, since Qt does not support
// exceptions passing through its event handling. The abort clause stands first so that an abort
// stays silent even where a later clause would match it too.
void TVornFileDialogFrm::guarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const EAbort&) {
        // An abort was the user's choice: nothing to say.
    } catch (const Exception& e) {
        ErrorMessageW(QString(), e.message());
    } catch (const std::exception& e) {
        ErrorMessageW(QString(), QString::fromUtf8(e.what()));
    }
    // Reached after success and after a reported failure alike, because a command that broke off
    // halfway may still have changed the place, the history or the selection.
    UpdateActions();
}

void TVornFileDialogFrm::keyPressEvent(QKeyEvent* event)
{
    // The end of a name edit is the editor's; Enter or Escape must not
    // close the dialog as well.
    if (editing_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)) {
        // Accepting the event ends its way here. Passed on to QDialog, Enter would press the
        // default button and Escape would reject the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- file names ---------------------------------------------------------------------------

QString TVornFileDialogFrm::FileName() const { return Files.isEmpty() ? QString() : Files.first().trimmed(); }

// Replaces the whole list, so names chosen earlier are gone. The name is stored as given and
// trimmed when FileName reads it.
void TVornFileDialogFrm::SetFileName(const QString& name) { Files = QStringList{name}; }

// ---- the place ----------------------------------------------------------------------------

void TVornFileDialogFrm::GoBack()
{
    // Without a place to return to nothing is read again. An error from the browser skips the
    // refill and goes to the caller.
    if (browser_.GoBack())
        FillList();
}

void TVornFileDialogFrm::GoUp()
{
    if (browser_.GoUp())
        FillList();
}

// ---- the listing --------------------------------------------------------------------------

void TVornFileDialogFrm::setColumns(int count)
{
    // The count alone tells the two column sets apart, 5 for the locations and 11 inside one.
    // Moving between folders therefore keeps the columns, and FillList removes the old rows
    // itself.
    if (count == columnCount_)
        return;
    columnCount_ = count;
    struct Col {
        const char* heading;
        int width;
    };
    // The columns after Name must follow the order of TVornListEntry::Cells: four texts for a
    // location, ten for a folder or file. A column added here needs its cell there and a new count
    // in FillList.
    static const Col locations[] = {{"Name", 100}, {"Type", 70}, {"Database", 70}, {"Schema", 70}, {"User", 70}};
    static const Col inside[] = {{"Name", 120},        {"Type", 70},      {"Created by", 70},  {"Date created", 135},
                                 {"Modified by", 70},  {"Date modified", 135}, {"Read-only", 40}, {"Compressed", 40},
                                 {"Size", 70},         {"Locked by", 70}, {"Date locked", 135}};
    // Each count other than 5 selects the second table, so a count above its 11 entries would read
    // past its end.
    const Col* cols = count == 5 ? locations : inside;
    QStringList headings;
    for (int i = 0; i < count; ++i)
        headings << heading(cols[i].heading);
    // clear drops the headings along with the rows, so the column count and labels have to be set
    // again after it.
    Items->clear();
    Items->setColumnCount(count);
    Items->setHorizontalHeaderLabels(headings);
    columnWidths_.clear();
    for (int i = 0; i < count; ++i) {
        lvDetails->setColumnWidth(i, cols[i].width);
        columnWidths_ << cols[i].width;
    }
}

// Needs the rows in place, as it measures them. With a least width of 135, contents of 90 pixels
// give 135 and contents of 150 give 150.
void TVornFileDialogFrm::fitColumns()
{
    // The given widths are the least; longer names and dates get their room.
    for (int i = 0; i < columnWidths_.size(); ++i) {
        lvDetails->resizeColumnToContents(i);
        if (lvDetails->columnWidth(i) < columnWidths_[i])
            lvDetails->setColumnWidth(i, columnWidths_[i]);
    }
}

QIcon TVornFileDialogFrm::picture(int index, bool large)
{
    // The file types the browser met since the last call get their icons.
    const QList<TVornFileType>& types = browser_.KnownFileTypes();
    // Type i has picture 3 + i, so the list's size tells which type comes next. With 5 icons and 4
    // known types it adds types 2 and 3 and stops at 7. This holds as long as known types keep
    // their places.
    while (smallPictures_.size() < 3 + types.size()) {
        const TVornFileType& type = types[smallPictures_.size() - 3];
        // The type's own icon is tried first, then its generic one, and the style's plain file
        // icon when the theme has neither.
        QIcon icon = QIcon::fromTheme(type.IconName, QIcon::fromTheme(type.GenericIconName));
        if (icon.isNull())
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        // Both lists grow together, so a picture number is valid in both or in neither.
        smallPictures_ << icon;
        largePictures_ << icon;
    }
    const QList<QIcon>& list = large ? largePictures_ : smallPictures_;
    // A number outside the list gives an empty icon instead of an access out of range.
    return index >= 0 && index < list.size() ? list[index] : QIcon();
}

// Reads the current place again and rebuilds what depends on it. The old rows go before the
// browser is asked, so when List raises an error the listing stays empty and the look-in box keeps
// its entries.
void TVornFileDialogFrm::FillList()
{
    // Removing selected rows would otherwise run selectionChanged in the middle of the refill. The
    // end of this method resets the lock box, typed_ and the actions in its place.
    const QSignalBlocker block(lvDetails->selectionModel());
    lvDir->setUpdatesEnabled(false);
    // The destructor turns painting on again also when List raises an error; without it the
    // listing would stay frozen.
    struct Restore {
        QWidget* w;
        ~Restore() { w->setUpdatesEnabled(true); }
    } restore{lvDir};
    const bool inside = !browser_.Path().isEmpty();
    setColumns(inside ? 11 : 5);
    Items->removeRows(0, Items->rowCount());
    const std::vector<TVornListEntry> entries = browser_.List();
    for (const TVornListEntry& e : entries) {
        auto* item = new QStandardItem(picture(e.Picture, false), e.Name);
        // Only the name of a folder or file can be edited. The views have no edit triggers, so a
        // click or key of the view's own does not start an edit.
        item->setEditable(e.Kind != vkLocation);
        item->setData(e.Kind, KindRole);
        item->setData(e.Picture, PictureRole);
        // For a location these roles stay unset and read back as false and empty. IsProtected
        // still protects it, by its kind.
        if (e.Kind != vkLocation) {
            item->setData(e.ReadOnly, ReadOnlyRole);
            item->setData(e.LockedBy, LockedByRole);
        }
        QList<QStandardItem*> row{item};
        for (const QString& text : e.Cells) {
            auto* c = new QStandardItem(text);
            c->setEditable(false);
            row << c;
        }
        Items->appendRow(row);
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
    // LookIn fills current when it is called, before the loop's first turn, so the index is ready
    // once the entries are in the box.
    int current = 0;
    for (const TVornLookInEntry& e : browser_.LookIn(&current)) {
        cbLookIn->addItem(picture(e.Picture, false), e.Text);
        // IndentDelegate draws from this role, and lookInChosen reads both roles back to rebuild
        // the entries.
        cbLookIn->setItemData(cbLookIn->count() - 1, e.Indent, IndentRole);
        cbLookIn->setItemData(cbLookIn->count() - 1, e.Picture, PictureRole);
    }
    cbLookIn->setCurrentIndex(current);
}

void TVornFileDialogFrm::lookInChosen(int index)
{
    guarded([&] {
        // The entries are rebuilt from the box, so the index refers to what the user saw. The
        // indents are needed because LookInTarget finds the folders on the way by them.
        QList<TVornLookInEntry> entries;
        for (int i = 0; i < cbLookIn->count(); ++i)
            entries.append({cbLookIn->itemText(i), cbLookIn->itemData(i, PictureRole).toInt(),
                            cbLookIn->itemData(i, IndentRole).toInt()});
        const QString target = TVornBrowser::LookInTarget(entries, index);
        try {
            // The place left is recorded, which gives GoBack below somewhere to return to when the
            // new place cannot be listed.
            Navigate(target, true);
            FillList();
        } catch (const EAbort&) {
            GoBack();
            throw;
        } catch (...) {
            // A failure of going back is swallowed here. The throw after this block then passes on
            // the navigation's own error, since the inner one has been handled by then.
            try {
                GoBack();
            } catch (...) {
                // The first error is the one to report.
            }
            throw;
        }
    });
}

void TVornFileDialogFrm::fileTypeChosen(int index)
{
    guarded([&] {
        browser_.ChooseFilterType(index);
        // The list of locations is not filtered by the mask, so a new type changes nothing there
        // and takes effect on entering a folder.
        if (!browser_.Path().isEmpty())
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
        // QListView keeps properties that were set explicitly when its mode changes, so both
        // branches set flow, wrapping, icon size and grid themselves.
        lvList->setViewMode(QListView::ListMode);
        lvList->setFlow(QListView::TopToBottom);
        lvList->setWrapping(true);
        lvList->setIconSize(QSize(16, 16));
        // An invalid size turns the grid off; otherwise the cells of the tiles or icons would
        // remain in the list.
        lvList->setGridSize(QSize());
    } else {
        lvList->setViewMode(QListView::IconMode);
        lvList->setFlow(QListView::LeftToRight);
        lvList->setWrapping(true);
        // Keeps the user from dragging icons about, which free movement in icon mode would allow.
        lvList->setMovement(QListView::Static);
        const bool tiles = action == actViewTiles;
        lvList->setIconSize(tiles ? QSize(32, 32) : QSize(16, 16));
        lvList->setGridSize(tiles ? QSize(160, 48) : QSize(96, 40));
    }
}

// Gives the name cells of the selected rows in listing order. In the details view one selected
// file yields 11 indexes, which count as one row here. The items belong to the model, so the
// pointers hold only until the next refill.
QList<QStandardItem*> TVornFileDialogFrm::SelectedItems() const
{
    // The list view selects the names only, the details view whole rows.
    QList<int> rows;
    for (const QModelIndex& i : lvDetails->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row()))
            rows << i.row();
    // The selection model gives its indexes in no promised order; sorting makes "first selected"
    // mean the topmost row.
    std::sort(rows.begin(), rows.end());
    QList<QStandardItem*> out;
    for (int r : rows)
        out << Items->item(r, 0);
    return out;
}

// Compares as the server does, ignoring case, and gives null when no row has the name. SelectItem
// accepts that null, so the result can be passed straight on.
QStandardItem* TVornFileDialogFrm::ItemByCaption(const QString& caption) const
{
    for (int r = 0; r < Items->rowCount(); ++r)
        if (SameVornName(Items->item(r, 0)->text(), caption))
            return Items->item(r, 0);
    return nullptr;
}

void TVornFileDialogFrm::SelectItem(QStandardItem* item, bool only)
{
    if (!item)
        return;
    QItemSelectionModel* sel = lvDetails->selectionModel();
    // With only the selection is replaced, without it the item joins it. Whole rows are selected,
    // so the details view shows the same as after a click.
    const auto flags = (only ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
                       QItemSelectionModel::Rows;
    sel->select(item->index(), flags);
    // Moves the current item without touching the selection. The select before it has already run
    // selectionChanged, which still saw the earlier current item.
    sel->setCurrentIndex(item->index(), QItemSelectionModel::NoUpdate);
}

QString TVornFileDialogFrm::itemPath(const QStandardItem* item) const { return browser_.ItemPath(item->text()); }

// No item counts as not protected. The roles are read from the name cell, so an item of another
// column would not do.
bool TVornFileDialogFrm::IsProtected(const QStandardItem* item) const
{
    return item && browser_.IsProtected(TVornItemKind(item->data(KindRole).toInt()), item->data(ReadOnlyRole).toBool(),
                                        item->data(LockedByRole).toString());
}

bool TVornFileDialogFrm::listHasFocus() const { return lvList->hasFocus() || lvDetails->hasFocus(); }

// Derives every state from the place, the selection, the clipboard and editing_, so it can be
// called at any time. Whatever changes one of these has to end with a call to it.
void TVornFileDialogFrm::UpdateActions()
{
    const bool inside = !browser_.Path().isEmpty();
    const QList<QStandardItem*> selected = SelectedItems();
    // One protected item is enough to rule out changes to the whole selection. With three files
    // selected and one locked by another user, Delete and Cut are off while Copy stays on.
    bool anyProtected = false;
    for (const QStandardItem* i : selected)
        anyProtected = anyProtected || IsProtected(i);
    const bool free = !editing_;
    actBack->setEnabled(!browser_.History().isEmpty() && free);
    actUp->setEnabled(inside && free);
    actNewFolder->setEnabled(inside && free);
    actPaste->setEnabled(browser_.CanPaste() && inside && free);
    actProperties->setEnabled(inside && selected.size() == 1 && free);
    actRename->setEnabled(inside && selected.size() == 1 && free && !anyProtected);
    actDelete->setEnabled(inside && !selected.isEmpty() && free && !anyProtected);
    // Cut removes the item from here in the end, so it follows Delete, which must be set first.
    actCut->setEnabled(actDelete->isEnabled());
    actCopy->setEnabled(inside && !selected.isEmpty() && free);
    // The place is not asked about, as a location in the list of locations can be selected too.
    // Without a selection, a name in the box is enough.
    actSelect->setEnabled(!selected.isEmpty() || (!cbFileName->currentText().isEmpty() && free));
    btnOpen->setEnabled(actSelect->isEnabled());
}

void TVornFileDialogFrm::selectionChanged()
{
    const QList<QStandardItem*> selected = SelectedItems();
    // The current cell may lie in another column, while the roles are on the first. With no
    // current cell the lookup gives null.
    QStandardItem* current = Items->itemFromIndex(lvDetails->selectionModel()->currentIndex().siblingAtColumn(0));
    // The current item can be one that is no longer selected, for instance after Ctrl+click took
    // it out. The topmost selected item then decides the lock box.
    if (!current || !selected.contains(current))
        current = selected.isEmpty() ? nullptr : selected.first();
    if (current && current->data(KindRole).toInt() == vkFile) {
        cbLock->setChecked(!current->data(LockedByRole).toString().isEmpty());
        // The box shows whether someone holds the lock, but can be changed only when the file is
        // not protected: one locked by another user appears checked and greyed.
        cbLock->setEnabled(!IsProtected(current));
    } else {
        cbLock->setChecked(false);
        cbLock->setEnabled(false);
    }
    QStringList names;
    for (const QStandardItem* i : selected)
        if (i->data(KindRole).toInt() == vkFile)
            names << QuoteIfBlank(i->text());
    // A selection without files, such as a folder, leaves the text in the box as it was.
    if (!names.isEmpty()) {
        const QSignalBlocker block(cbFileName);
        cbFileName->setEditText(names.join(QLatin1Char(' ')));
    }
    typed_ = false;
    UpdateActions();
}
