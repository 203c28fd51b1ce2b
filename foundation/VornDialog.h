#pragma once
// The open and save dialog of the database file system, shaped like the
// desktop's file dialog: the caller sets options, a filter, an initial folder
// and a preset file name, runs it and reads the chosen files back as full
// paths "vorn:\location\item path". Inside it the user browses the
// locations and their folders, filters by file type, creates, renames,
// deletes, copies and moves items, opens an item's properties and sets or
// clears a file's lock.
//
// The place shown, the way back, the listing, the filter's types and the
// clipboard are a headless TVornBrowser (VornBrowser.h) that the form drives.
// Names the server lists are shown as plain text, and a name that could
// reach another place once joined into a path (empty, "." or "..", a
// separator in it) is not listed. A file locked by another user, and an
// item marked read-only, cannot be renamed, cut or deleted here; the server
// refuses any other change to them, and after a failed change the listing
// is read again, so that what is shown is what the server holds.
//
// Errors of the handlers are shown in an error box and the dialog stays
// open; a cancelled logon is silent. GUI thread only.

#include "DravikCommonDialogs.h"
#include "ModalHook.h"
#include "VornBrowser.h"

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QToolBar;
class QToolButton;
class QTreeView;
class TOracleLogon;
class TVORNManager;
class TVornLocation;

class TVornFileDialogFrm : public QDialog {
    Q_OBJECT
    // First, so that the fields below that stand for its own are there.
    TVornBrowser browser_;

public:
    explicit TVornFileDialogFrm(QWidget* owner = nullptr);
    ~TVornFileDialogFrm() override;

    // Runs the dialog; true when files were chosen (see Files).
    bool Execute();

    // The browser's manager and logon, as the dialog's own fields.
    TVORNManager*& Manager = browser_.Manager;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    QString Filter;
    int FilterIndex = 1;
    QString InitialDir;
    // With its leading dot; given to a chosen name without an extension.
    QString DefaultExt;
    bool SaveMode = false;
    // The chosen files; on entry the preset file name.
    QStringList Files;
    QString FileName() const;
    void SetFileName(const QString& name);
    QString Title() const { return windowTitle(); }
    void SetTitle(const QString& title) { setWindowTitle(title); }

    // Navigation, as the actions use it (see TVornBrowser); GoBack and GoUp
    // show the place they reach.
    void Navigate(const QString& target, bool recordHistory) { browser_.Navigate(target, recordHistory); }
    // Shows the listing of the place and the look-in box.
    void FillList();
    void GoBack();
    void GoUp();
    void GoToLocations() { browser_.GoToLocations(); }
    QString CurrentFullPath() const { return browser_.CurrentFullPath(); }
    QString CurrentItemPath() const { return browser_.CurrentItemPath(); }
    QString CurrentLocation() const { return browser_.CurrentLocation(); }
    const QStringList& History() const { return browser_.History(); }
    QString CurrentMask() const { return browser_.Mask(); }
    // Re-evaluates the enabling of every action.
    void UpdateActions();
    // Whether the listed item may not be renamed, cut or deleted.
    bool IsProtected(const QStandardItem* item) const;
    // The listed items, and the selected ones in list order.
    QStandardItem* ItemByCaption(const QString& caption) const;
    QList<QStandardItem*> SelectedItems() const;
    void SelectItem(QStandardItem* item, bool only = true);
    // Starts the name edit of the selected item (when allowed).
    void StartRename();
    bool Editing() const { return editing_; }

    // The published components; lvDir shows lvList or lvDetails by the view.
    QLabel* cbLookInLabel = nullptr;
    QLabel* cbFileNameLabel = nullptr;
    QLabel* cbFileTypeLabel = nullptr;
    QComboBox* cbLookIn = nullptr;
    QStackedWidget* lvDir = nullptr;
    QListView* lvList = nullptr;
    QTreeView* lvDetails = nullptr;
    QStandardItemModel* Items = nullptr;
    QToolBar* ToolBar = nullptr;
    QToolButton* btnBack = nullptr;
    QToolButton* btnUp = nullptr;
    QToolButton* btnNewFolder = nullptr;
    QToolButton* btnViews = nullptr;
    QComboBox* cbFileName = nullptr;
    QComboBox* cbFileType = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnCancel = nullptr;
    QCheckBox* cbLock = nullptr;
    QMenu* mnuViews = nullptr;
    QMenu* mnuNoItem = nullptr;
    QMenu* mnuItem = nullptr;
    QAction* actBack = nullptr;
    QAction* actUp = nullptr;
    QAction* actNewFolder = nullptr;
    QAction* actViewTiles = nullptr;
    QAction* actViewIcons = nullptr;
    QAction* actViewList = nullptr;
    QAction* actViewDetails = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actPaste = nullptr;
    QAction* actProperties = nullptr;
    QAction* actRename = nullptr;
    QAction* actDelete = nullptr;
    QAction* actSelect = nullptr;
    QAction* actCut = nullptr;
    QAction* actCopy = nullptr;
    TOracleLogon*& OracleLogon1 = browser_.Logon;

    // The item roles of the listing.
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int PictureRole = Qt::UserRole + 2;
    static constexpr int ReadOnlyRole = Qt::UserRole + 3;
    static constexpr int LockedByRole = Qt::UserRole + 4;
    static constexpr int IndentRole = Qt::UserRole + 5;

    // Runs the properties window of an item (the full path); true when it
    // changed something, and the name it shows at the end. Tests replace it.
    static plat::ModalHook<bool(TVORNManager*, const QString& path, QString& shownName)> PropertiesRunner;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class VornNameDelegate;
    void buildForm();
    void buildActions();
    void setColumns(int count);
    void fitColumns();
    // Runs a handler, showing its error (a cancelled logon stays silent).
    void guarded(const std::function<void()>& work);
    QString itemPath(const QStandardItem* item) const;
    void fillLookIn();
    void lookInChosen(int index);
    void selectionChanged();
    void fileTypeChosen(int index);
    void setView(QAction* action);
    bool listHasFocus() const;
    void doSelect();
    void doNewFolder();
    void doDelete();
    void doCopy(bool cut);
    void doPaste();
    void doProperties();
    void editEnded(bool keep, const QString& oldName, const QString& newName);
    void refillThen(const std::function<void()>& work);
    QIcon picture(int index, bool large);

    bool typed_ = false;
    bool editing_ = false;
    // The pictures by number: a location, a folder, My Locations, then one
    // for each file type the browser met.
    QList<QIcon> smallPictures_;
    QList<QIcon> largePictures_;
    int columnCount_ = 0;
    QList<int> columnWidths_;
};

// Runs the open dialog (several files may be chosen, each must exist); the
// folder is remembered per dialog number, the placement in the settings.
// True when a file was chosen: FileName is then the first one.
bool VornOpenDialog(QWidget* owner, int number, const QString& title, QString& fileName, const QString& filter);
// The save dialog likewise; DefaultExt with its leading dot. A remembered
// folder that cannot be opened is dropped and the dialog starts at the
// list of locations.
bool VornSaveDialog(QWidget* owner, int number, const QString& title, QString& fileName, const QString& defaultExt,
                    const QString& filter);
