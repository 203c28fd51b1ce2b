#pragma once
// TQueryBuilderForm: the modal window in which the user composes one SELECT
// over a TQueryBuilder. The window is the builder's view: every edit goes
// into the builder's clause lists and the views are refilled from them.
// The object browser, the diagram and the table boxes are driven by their
// own classes; the window hosts their widgets and offers them TQBWindow.
//
// GUI thread only. The builder outlives the window.

#include "QBExecute.h"
#include "QBWindow.h"
#include "QueryBuilder.h"
#include "ModalHook.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTimer;
class QVBoxLayout;
class QToolButton;
class QPushButton;
class QTreeWidget;
class QMimeData;
class TQBDiagram;
class TQBObjectBrowser;
class TQBFieldGrid;
struct TBrowserDrag;
class TQBOrderByGrid;
class TQBWhereEdit;
class TSyntAnalyzer;
class TSyntaxMemo;

// Where a drop on a clause editor comes from: a node of the object browser
// or a row of a table box.
struct TQBDropSource {
    const TBrowserDrag* Browser = nullptr;
    TTableField* Field = nullptr;
    bool IsEmpty() const { return !Browser && !Field; }
};

// Gives the analyser the window's SQL style in the editor font.
void ApplyQBSyntaxStyle(TSyntAnalyzer* analyzer, const QFont& editorFont, const TQBSyntaxSwitches& switches);

class TQueryBuilderForm : public QDialog, public TQBWindow, public TQueryBuilderView {
    Q_OBJECT
public:
    explicit TQueryBuilderForm(TQueryBuilder* builder, QWidget* owner = nullptr);
    ~TQueryBuilderForm() override;

    // ---- controls (component names as the window declares them)
    QFrame* SpeedBar = nullptr;
    QToolButton* NewBtn = nullptr;
    QToolButton* LoadBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* ParseBtn = nullptr;
    QToolButton* PreferenceBtn = nullptr;
    QToolButton* UndoBtn = nullptr;
    QToolButton* RedoBtn = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QLabel* ChangedLabel = nullptr;
    QSplitter* LeftSplitter = nullptr; // browser | diagram
    QFrame* LeftPanel = nullptr;
    QFrame* FilterPanel = nullptr;
    QComboBox* FilterListBox = nullptr;
    QTreeWidget* Browser = nullptr;
    QSplitter* Splitter1 = nullptr; // diagram | clause editors
    QFrame* TopPanel = nullptr;
    QFrame* BottomPanel = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* FieldSheet = nullptr;
    QWidget* WhereSheet = nullptr;
    QWidget* OrderBySheet = nullptr;
    QWidget* AllSheet = nullptr;
    QWidget* SQLSheet = nullptr;
    QSplitter* Splitter2 = nullptr; // the three editors on the Parts page
    QFrame* AllFieldsPanel = nullptr;
    QFrame* AllWherePanel = nullptr;
    QFrame* AllOrderByPanel = nullptr;
    QLabel* FieldEditPanel = nullptr;
    QLabel* WhereEditPanel = nullptr;
    QLabel* OrderEditPanel = nullptr;
    QFrame* FieldsPanel = nullptr;
    QFrame* WherePanel = nullptr;
    QFrame* OrderByPanel = nullptr;
    QFrame* FieldOptionsPanel = nullptr;
    QCheckBox* DistinctCheck = nullptr;
    QCheckBox* InToCheck = nullptr;
    TQBFieldGrid* FieldGrid = nullptr;
    TQBWhereEdit* WhereEdit = nullptr;
    TQBOrderByGrid* OrderByGrid = nullptr;
    TSyntaxMemo* SQLEdit = nullptr;
    TSyntAnalyzer* SQLParser = nullptr;
    QMenu* MainPopupMenu = nullptr;
    QMenu* GridPopupMenu = nullptr;
    QMenu* TablePopupMenuControl = nullptr;
    QMenu* FieldPopupMenuControl = nullptr;
    QTimer* ChangedTimer = nullptr;
    // The parts the window hosts.
    TQBObjectBrowser* ObjectBrowser = nullptr;
    TQBDiagram* Diagram = nullptr;

    // The host's look; call before the window is shown.
    void ApplyLook(const TQBWindowLook& look);

    // ---- operations of the window
    void LoadSettings();
    void ShowSeparatePages();
    void ShowSinglePage();
    void SetActivePart(int part);
    void ShowHelp(const QString& keyword = QString());
    // The area the diagram's widget goes into.
    QWidget* DiagramArea() const;

    // ---- TQBWindow
    TQueryBuilder* Builder() const override { return builder_; }
    QWidget* WindowWidget() override { return this; }
    bool Updating() const override { return updating_; }
    int ActivePart() const override { return activePart_; }
    QMenu* TablePopupMenu() override { return TablePopupMenuControl; }
    QMenu* FieldPopupMenu() override { return FieldPopupMenuControl; }
    void UpdateFrameCaptions() override;
    void ScrollBoxResize() override;
    void PostRowsScrolled() override;
    void FieldChecked(TTableFrame* frame, TTableField* field) override;
    void PostJoinDrop(TTableField* dragged, TTableField* target) override;
    void PostFieldDoubleClicked(TTableField* field, TTableFrame* frame) override;

    // ---- TQueryBuilderView
    void FieldGridFilled(const std::vector<TFieldGridRow>& rows, bool distinct) override;
    void OrderByGridFilled(const std::vector<TOrderByGridRow>& rows) override;
    void RepaintDiagram() override;
    QString WhereEditText() const override;
    void SetWhereEditText(const QString& text) override;
    void SetSQLText(const QString& text) override;
    void FiltersChanged() override;
    bool OKEnabled() const override;

    // ---- the messages' work (run queued by the Post calls)
    void RowsScrolled();
    void JoinDropped(TTableField* dragged, TTableField* target);
    void FieldDoubleClicked(TTableFrame* frame);
    // "alias.column" (or "table.column") of a box's field, in item case.
    static QString QualifiedName(const TTableField* field);

    // ---- clause editors
    void ReadFieldGrid();
    void ReadOrderByGrid();
    void SetIntoColumn(bool shown);
    // The source of a drag's data; storage keeps a browser drag's content.
    TQBDropSource DropSourceOf(const QMimeData* data, TBrowserDrag& storage) const;
    // The texts a drop adds; empty when it adds nothing. A browser object
    // not in the query is offered for adding (forWhere: into the FROM list
    // alone). Runs inside the caller's change bracket.
    QStringList DropTexts(const TQBDropSource& source, bool forWhere);
    // Adds the texts at a grid's row, keeping their order (row -1 appends).
    void AddGridItems(QTableWidget* grid, const QStringList& texts, int row);
    // The drops on the three editors (x, y in the grid's viewport; -1, -1
    // appends).
    void GridDragDrop(QTableWidget* grid, const TQBDropSource& source, int x, int y);
    void WhereEditDragDrop(const TQBDropSource& source);
    // Inserts text at the WHERE editor's caret, with blanks around it where
    // it would touch a neighbouring word.
    void InsertWhereText(const QString& text);
    bool AcceptsDrag(QObject* target, const QMimeData* data) const;
    // The table and field menu commands that fill the clause editors.
    void AddToFieldListItemClick();
    void AddToOrderByItemClick();

    // ---- change bracket, undo, files, parse
    void BeginChange();
    void EndChange();
    void UpdateUndoControls();
    void UndoBtnClick();
    void RedoBtnClick();
    void ClearQueryItemClick();
    void SaveBtnClick();
    void LoadBtnClick();
    void ParseBtnClick();
    void PreferenceBtnClick();

    // ---- handlers of this window
    void OKBtnClick();
    void HelpBtnClick();
    void ChangedTimerTimer();
    void PageControlChanging();
    void RefreshItemClick();
    void DeleteItemsItemClick();

    // The table box a popup menu was opened on, and its query table.
    TTableFrame* FindFrame(QMenu* menu) const;
    TQueryTable* FindQueryTable(TTableFrame* frame) const;
    // Remembers the widget a popup menu is opened on (the menu's popup
    // component).
    void SetPopupComponent(QMenu* menu, QWidget* component);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createSpeedBar(QVBoxLayout* main);
    void createPanels(QVBoxLayout* main);
    void createSyntaxAnalyzer();
    void createPartEditors();
    void connectControls();
    void createMenus();
    void FormActivate();
    void FormDestroy();
    bool FormCloseQuery();
    void applyPanelSizes();
    void rememberPanelSizes();
    void FitGridColumns(QTableWidget* grid);
    void WhereEditChange();
    void SetCurrentGridRow(QTableWidget* grid, int row);
    // The box of a browser object: matched by owner and name.
    TQueryTable* FindBrowserTable(const QString& owner, const QString& name);
    QString sessionUser() const;

    TQueryBuilder* builder_;
    bool updating_ = false;
    int activePart_ = 0;
    bool separatePages_ = false;
    bool activated_ = false;
    bool gaveMessages_ = false;
    // Panel sizes as the settings hold them, until the splitters have room.
    // A width of 0 is not set yet: the design width, in the window's font
    // (paneWidth).
    int leftWidth_ = 0;
    int bottomHeight_ = 157;
    int allFieldsWidth_ = 0;
    int allWhereWidth_ = 0;
    int fieldColumnWidth_ = 0;
    enum TPane { paLeft, paAllFields, paAllWhere, paFieldColumn };
    int paneWidth(TPane pane) const;
    QString registryKey_;
};

// How ExecuteQueryBuilder runs the window: by default exec(); tests install
// a runner that works the window and returns its result.
extern plat::ModalHook<int(TQueryBuilderForm&)> QueryBuilderFormRunner;
using ScopedQueryBuilderFormRunner = plat::ScopedModalHook<QueryBuilderFormRunner>;
// Runs the window through the current runner; the window's result.
int RunQueryBuilderForm(TQueryBuilderForm& form);

// Opens the builder's help file (its HTML manual beside it when there is
// one); nothing for an empty name. The desktop viewer takes no keyword.
void ShowQBHelp(const QString& helpFile, const QString& keyword);

// The folder of query files the dialogs start in; the user's home folder
// when none was used yet.
QString QBDefaultFolder();
