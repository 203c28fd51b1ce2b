#pragma once
// The report program's main window, TReportForm, and the routines of its unit
// that the program's other windows call.
//
// The window is built in code in the order its creation steps name (see
// FormCreate). Everything runs on the GUI thread. Modal questions go through
// the message-box presenter, so tests answer them and unattended runs print
// them.
//
// The run and its outputs (the run thread, the result document, the
// exports) are the window's TReportRunner, which the window drives: it
// connects, substitutes the variables and starts the run (ExecuteReport),
// and shows its end (WMRunFinished). The window's members of the run keep
// their names and hand on to the runner.

#include "BlendColors.h"
#include "IdeSettings.h"
#include "ModalHook.h"
#include "StringList.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QKeyEvent;
class TColorPickerButton;
class TEllipseEdit;
class TReportItemStyle;
class QPrinter;
class QMenu;
class QFrame;
class QGroupBox;
class QLabel;
class QSplitter;
class QTabWidget;
class QToolButton;
class QWidget;
class QVBoxLayout;
class TControlStatusBar;
class TFileDialog;
class TListButton;
class TMRUList;
class TOpenDialog;
class TOracleLogon;
class TOracleQuery;
class TOracleSession;
class TPopupMenu;
class TRegistry;
class THTMLViewFrame;
class TSubstVarHost;
class TSubstVars;
class TSaveDialog;
class TSyntAnalyzer;
class TSyntaxMemo;
class TtsGrid;
struct TGridColumnItem;
struct TPlainCell;
class TGridColumns;
class TReport;
class TReportRowSink;
class TReportRunner;
class TExportRowSink;
class TRowExporter;
class QAction;
class QLayout;
class QMenu;
class Variant;
class TSQLThread;
class TRefreshTimer;
class TQueryBuilder;
struct TQBWindowLook;
namespace plat {
class LocalDdeServer;
}

// ---- program-wide values set at start-up ------------------------------------

// Select-only and read-only modes from the defaults file.
extern bool SelectOnlyMode;
extern bool ReadOnlyMode;
// Set when any preference-set file was found at start-up.
extern bool PreferenceSetsExist;
// The language file's "encoding" (only a plain character-set name is taken)
// and whether one was set.
extern QString HTMLCharSet;
extern bool HTMLCharSetSet;
// The character set a language file's "encoding" setting names; empty for
// anything but a plain name.
QString HTMLCharSetOf(const QByteArray& encoding);
// Makes the character set the one the program's HTML output names: the
// result document and the HTML table export. Empty names none.
void UseHTMLCharSet(const QString& charset);
// The faint colour of highlighted rows and the grid line colour.
extern TColor HighlightColor;
extern TColor GridLineColor;
// The words of "default.kwf" (program folder); empty when it is missing.
TStringList& KeywordList();
// Set at the main window's first activation.
extern bool ReportFormStarted;
// The program's help file; empty when none was found.
extern QString HelpFileName;

// ---- routines of the unit ---------------------------------------------------

// Sets the form's caption to its "WT-" translation; centres it on the screen
// unless keepPosition is set.
void InitDialogForm(QWidget* form, bool keepPosition);
void DoneDialogForm(QWidget* form);
// The main session's logon user name and database while it is connected,
// else empty.
QString SessionUserName();
QString SessionDatabaseName();
// True when the key equals the shortcut's key (its low 12 bits) and the
// Shift, Ctrl and Alt states equal its $2000, $4000 and $8000 bits.
bool ShortCutMatches(int key, Qt::KeyboardModifiers shift, int shortCut);
// Program folder + "vl.lang".
QString GetMasterLanguageFileName();

// The first report extension of the preferences, without its point.
QString DefaultReportExtension();
// "Report file (*.rep)|*.rep;|All files (*.*)|*.*;" for the preferences' report
// extensions (a comma list and an optional second one).
QString ReportFileFilter();
// The same from given extension lists.
QString ReportFileFilterFor(const QString& extensions, const QString& otherExtensions);
QString DefaultExtensionOf(const QString& extensions);
// Remembers an extension list in the dialog for DialogFileName.
void SetDialogDefaultExt(TFileDialog& dialog, const QString& extensions);
// The dialog's file name with the chosen filter's extension added when it
// has none.
QString DialogFileName(const TFileDialog& dialog);

// Gives every grid among the widget's descendants the grid look of the
// preferences (or the language file's grid font).
void ApplyGridLook(QWidget* component);
// The same, each grid given the look when it is first shown (a grid of a
// page not yet opened loads no font); the look is the one of this moment.
void ApplyGridLookWhenShown(QWidget* component);
// The same look, kept for a component built later.
std::function<void(QWidget*)> GridLookForLater();

// Finds the program's help file (sets HelpFileName and returns it).
QString FindHelpFile();

// ---- the main window --------------------------------------------------------

class TReportForm;
// Builds the window's Layout and Options pages when they do not exist yet.
void BuildReportPages(TReportForm* form);

// A component of the Layout and Options pages, used as the pointer it holds.
// The pages are built when first shown or when one of their components is
// first used; until then the current report holds everything they show, so
// a run that never opens them never builds them.
template <class T>
class TPageComponent {
public:
    explicit TPageComponent(TReportForm* form) : form_(form) {}
    T* get() const
    {
        if (!widget_)
            BuildReportPages(form_);
        return widget_;
    }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    TPageComponent& operator=(T* widget)
    {
        widget_ = widget;
        return *this;
    }
    // The component without building the pages: null while they are not.
    T* built() const { return widget_; }

private:
    TReportForm* form_;
    T* widget_ = nullptr;
};


class TReportForm : public QMainWindow {
    Q_OBJECT
    // Made first: members below refer into it.
    std::unique_ptr<TReportRunner> run_;

public:
    explicit TReportForm(QWidget* parent = nullptr);
    ~TReportForm() override;

    // The run of the report and its outputs.
    TReportRunner& Runner() const { return *run_; }

    // Components, by their names.
    TOracleSession* Session = nullptr;
    TOracleQuery* Query = nullptr;
    TOracleLogon* ReportLogon = nullptr;
    TRegistry* Registry = nullptr;
    TOpenDialog* ReportOpen = nullptr;
    TSaveDialog* ReportSave = nullptr;
    TPopupMenu* ReOpenPopup = nullptr;
    TPopupMenu* ExtraPopupMenu = nullptr;

    QWidget* ToolbarPanel = nullptr;
    QToolButton* ClearBtn = nullptr;
    TListButton* OpenBtn = nullptr;
    QToolButton* VORNOpenBtn = nullptr;
    QToolButton* SaveReportBtn = nullptr;
    QToolButton* SaveAsBtn = nullptr;
    QToolButton* VORNSaveAsBtn = nullptr;
    QToolButton* ExecuteBtn = nullptr;
    QToolButton* BreakBtn = nullptr;
    QToolButton* ConnectBtn = nullptr;
    QToolButton* QueryBuilderBtn = nullptr;
    QToolButton* PrintPortraitBtn = nullptr;
    QToolButton* PrintLandscapeBtn = nullptr;
    QToolButton* TranslateBtn = nullptr;
    QWidget* GradientPaintBox = nullptr;
    QToolButton* InfoBtn = nullptr;
    QToolButton* HelpBtn = nullptr;

    QSplitter* VSplitter = nullptr;
    QWidget* TopPanel = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* SQLEditSheet = nullptr;
    QWidget* LayoutSheet = nullptr;
    QWidget* OptionsSheet = nullptr;
    TSyntaxMemo* SQLEdit = nullptr;
    // The Layout page.
    TPageComponent<QToolButton> RefreshBtn{this};
    TPageComponent<QToolButton> EditBtn{this};
    TPageComponent<QCheckBox> AutoUpdateCheck{this};
    TPageComponent<TtsGrid> StyleGrid{this};
    TPageComponent<TPopupMenu> GridPopupMenu{this};
    TPageComponent<QAction> StyleLibraryMenu{this};
    TPageComponent<QAction> RefreshFieldsMenu{this};
    TPageComponent<QAction> DeleteAllFieldsMenu{this};
    TPageComponent<QAction> DeleteFieldMenu{this};
    // The Options page.
    TPageComponent<QCheckBox> ConnectCheck{this};
    TPageComponent<QLineEdit> UsernameEdit{this};
    TPageComponent<QLineEdit> PasswordEdit{this};
    TPageComponent<QLineEdit> DatabaseEdit{this};
    TPageComponent<QComboBox> ConnectAsList{this};
    TPageComponent<QLabel> UsernameLabel{this};
    TPageComponent<QLabel> PasswordLabel{this};
    TPageComponent<QLabel> DatabaseLabel{this};
    TPageComponent<QLabel> ConnectAsLabel{this};
    TPageComponent<QGroupBox> LockGroupBox{this};
    // The radio group: its buttons' ids are the lock modes 0, 1 and 2.
    TPageComponent<QButtonGroup> LockGroup{this};
    TPageComponent<QLineEdit> LockEdit{this};
    TPageComponent<TEllipseEdit> BkgImageEdit{this};
    TPageComponent<TColorPickerButton> BkgColorPicker{this};
    TPageComponent<QGroupBox> LayoutGroupBox{this};
    TPageComponent<QCheckBox> FormLayoutCheck{this};
    TPageComponent<QSpinBox> LeftMarginEdit{this};
    TPageComponent<QSpinBox> TopMarginEdit{this};
    TPageComponent<QSpinBox> PageBreakEdit{this};
    TPageComponent<QCheckBox> OnlyNBSPCheck{this};
    TPageComponent<QCheckBox> AddSQLCheck{this};
    // The SQL editor's menu items.
    QAction* CutMenu = nullptr;
    QAction* CopyMenu = nullptr;
    QAction* PasteMenu = nullptr;
    QAction* ReportClearItem = nullptr;
    QAction* ReportLoadItem = nullptr;
    // The result view's menu items.
    QAction* HTMLClearItem = nullptr;
    QAction* HTMLLoadItem = nullptr;
    QAction* HTMLClearResultsItem = nullptr;
    // The result view.
    THTMLViewFrame* HTMLFrame = nullptr;
    // The result button column (its buttons come with the report commands).
    QWidget* ButtonPanel = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* CopyBtn = nullptr;
    QToolButton* LockBtn = nullptr;
    QToolButton* SavePDFBtn = nullptr;
    TControlStatusBar* StatusBar = nullptr;
    QLabel* CaretPanel = nullptr;
    QLabel* MessagePanel = nullptr;
    // The place of the status lights and refresh-timer frame.
    QWidget* LEDFrame = nullptr;
    QFrame* SaveLED = nullptr;
    QFrame* CompileLED = nullptr;
    // The open requests of a second start of the program: topic "System"
    // of the service named after the executable; not listening until the
    // program starts it (ListenForOpenRequests).
    plat::LocalDdeServer* System = nullptr;

    // The analysers by lexer name: "SQL", "PL/SQL", "COMMAND", "JAVA",
    // "XML", "HTML", "NONE", each with the keyword list's sections and the
    // syntax styles of the preferences. An analyser gets them when it is
    // first asked for: the window's own editor needs only the SQL one.
    TSyntAnalyzer* SyntaxAnalyzer(const QString& lexerName) const;

    // The view says that a result is coming; the last one has left it.
    void showResultComing();

    // ---- state
    bool Running = false;
    // Written here, read by the run thread between rows (the runner's).
    std::atomic<bool>& StopFlag;
    bool Modified = false;
    bool Loading = false;
    bool AutoRefreshRun = false;
    bool NoAutoLogon = false;
    bool ProcessingCommandLine = false;
    bool Exporting = false;
    // Pages of the result are being printed or written to a PDF: the window
    // answers meanwhile, but starts no run and does not close.
    bool MakingOutput = false;
    bool HasResults = false;
    QString ReportFileName;
    QString TempHTMLFileName;
    // The last run failed after it had started its document: the document
    // holds the rows before the error and says so.
    bool ResultIncomplete = false;
    // The last run's document holds a row: Copy, Save and PDF have
    // something to give.
    bool ResultHasRows = true;
    // Set when a run aborted at close did not come back from its call: it
    // kept the session it had, and the window went on with a new one.
    bool SessionAbandoned = false;
    // How many times the start-up message was handled (once per process).
    int StartupCount = 0;
    // The substitution variables of the query text, one collection for the
    // life of the window: values are remembered from one run to the next.
    TSubstVars* SubstVars() const { return substVars_.get(); }

    TMRUList* MRUList() const { return mru_.get(); }
    // The current report, kept for the life of the window.
    TReport* Report() const { return report_.get(); }
    // The result columns of the last run; none after the window closed.
    TGridColumns* GridColumns() const;
    // "&" + name=value pairs given on the command line for the variables.
    TStringList CommandLineVariables;
    // Who receives the rows of a run; none writes nothing (not owned).
    TReportRowSink* RowSink() const;
    void SetRowSink(TReportRowSink* sink);
    // The run thread, made on the first run; none before it.
    TSQLThread* RunThread() const;

    // ---- operations
    void SetReportFileName(const QString& fileName);
    QString GetFileCaption(const QString& prefix) const;
    // The built-in values of a title (&osuser, &dbuser, &database, &date,
    // &time, &page) as a run starting now would show them on its first page.
    QString ExpandTitleText(const QString& text) const;
    // The report's name: its file's name without folder and extension, else
    // its title as a file name; empty when it has neither.
    QString ReportName() const;
    QString GetUntitledCaption() const;
    // The message panel: the translated, formatted text; with clearOnEdit
    // the next change of the SQL text clears it.
    void SetStatusText(const QString& id = QString(), const QString& englishText = QString(),
                       const QList<class Variant>& args = {}, bool clearOnEdit = false);
    void ShowCaretPosition();
    void UpdateLEDs();
    void UpdateToolbar();
    void SaveWindowPlacement();
    void ShowHelp();
    // The log-on command: the logon dialog for the window's session.
    virtual void ConnectBtnClick();
    // The execute command: connects as the report says, then runs it.
    void ExecuteBtnClick();
    // The break command: stops the fetch after the current row, or breaks
    // the server call while the statement executes or on a second press.
    void BreakBtnClick();
    // Makes the session match the report's connection; true when the
    // query's session is connected.
    bool ConnectReport(bool logOnRequested);
    // The SQL editor's text, right-trimmed; substituted without a prompt
    // when asked.
    QString GetStatementText(bool substitute);
    // Starts a run; false when none was started (running already, not
    // connected, cancelled or refused variables).
    bool ExecuteReport();
    // The end of a run (WM_RUNFINISHED).
    void WMRunFinished();
    // Fills the column list from the executed query (the header call).
    void DescribeColumns();
    // The number of items after the last description (the runner's).
    int& ColumnItemCount;
    // The current row's raw value and text of a column item.
    Variant GetColumnValue(int itemIndex);
    QString GetColumnText(int itemIndex);
    // GetColumnText's text appended to out (the rows of an export).
    void AppendColumnText(int itemIndex, QString& out);
    // The value of an item whose text is made from it alone (a number or
    // date column's value that is not null); false for any other, whose text
    // only AppendColumnText gives. AppendPlainCellText makes the text.
    bool PlainColumnValue(int itemIndex, TPlainCell& cell);
    // The run's header and row calls (on the GUI thread, inside the run
    // thread's synchronised call).
    void WriteReportHeader();
    void WriteReportRow();
    // The automatic refresh stops after a failed run when it is set to;
    // the refresh frame comes with the automatic refresh.
    void StopRefreshOnError();
    // ---- automatic refresh (VantrelMainUnitRefresh.cpp)
    QToolButton* RefreshTimerButton = nullptr;
    QMenu* RefreshTimerMenu = nullptr;
    TRefreshTimer* RefreshTimer = nullptr;
    // The selected delay in seconds, stored per window.
    int RefreshInterval = 5;
    void SetupRefreshTimer();
    // The button works only while logged on; logging off stops the refresh.
    void UpdateTimerState();
    void RefreshTimerButtonClick();
    void StopRefreshOnEdit();
    // How long closing with Abort waits for a broken run to park.
    int AbortWaitMs = 5000;
    // ---- preferences (VantrelMainUnitPrefs.cpp)
    // Every editor, grid and report preference: from the active preference
    // sets when any set file exists, else from the IDE's registry branch;
    // a missing value keeps the current one.
    void ReadPreferences();
    // ---- report files (VantrelMainUnitFiles.cpp)
    // The report file's age (packed DOS date-time) when this window last
    // read or wrote it; 0 when none is recorded.
    int32_t ReportFileAge = 0;
    // Saves the report under its file name (asks for one when it has
    // none); true when it was saved (then Modified is off).
    virtual bool SaveReport();
    // Asks for a new file name and saves under it; false when cancelled or
    // not saved (the old name then stays).
    bool SaveReportAs();
    // Opens a report file; never throws (errors are shown). A relative name
    // that does not exist is looked for in the program's "Reports" folder.
    void OpenReport(const QString& fileName);
    // Makes the lines of a report file (bytes as read) the current report.
    void LoadReportText(const TAnsiStringList& lines);
    // The report file's bytes for the current report.
    QByteArray GetReportText() const;
    // False when the file on disk is newer than the recorded age.
    bool CheckFileTimestamp(bool quiet) const;
    // Whether another report may replace this one now: never while a
    // report runs; unsaved changes are offered for saving first. Open
    // requests from outside the window (drop, report menu, open requests)
    // ask this before OpenReport.
    bool CanOpenOtherReport();
    // ---- the pages, the field-style grid and the report commands
    // (VantrelMainUnitOptions.cpp)
    // Builds the Layout and Options pages (once) and shows the current
    // report in them.
    void BuildPages();
    bool PagesBuilt() const { return pagesBuilt_; }
    // Shows the current report in the Layout and Options pages.
    void ShowReport();
    void GridToReport();
    void OptionsToReport();
    void OptionsChange(QObject* sender);
    // Makes a cell of the style grid read-only (1-based column and row),
    // with the text when one is given.
    void SetFixedCell(int col, int row, const std::optional<QString>& text = std::nullopt);
    bool IsFixedCell(int col, int row) const;
    // The cell's text as the report takes it ("Y"/"N" for the check column).
    QString StyleCell(int col, int row) const;
    void SetStyleCell(int col, int row, const QString& text);
    void FillStyleGridRow(const TReportItemStyle& style, int row);
    TReportItemStyle* FindFieldStyle(const QString& name, bool create, bool add);
    // With a query, the field styles become the query's columns; in every
    // case the field rows are laid out again.
    void RefreshFieldStyles(TOracleQuery* query);
    void PruneReportStyleSheet();
    // Re-runs the report after a layout change while "Auto Update" is
    // ticked; true when it ran.
    bool AutoUpdate();
    void RefreshBtnClick();
    void EditBtnClick();
    void StyleGridButtonClick(int col, int row);
    void StyleGridEndCellEdit();
    void GridPopupMenuPopup();
    void DeleteAllFieldsMenuClick();
    void DeleteFieldMenuClick();
    void BkgImageEditEllipsisClick();
    void BkgColorPickerDefaultSelect();
    void LockBtnClick();
    void ExtraPopupMenuPopup();
    void ReportLoadItemClick();
    void HTMLClearResultsItemClick();
    void CopyBtnClick();
    void SaveBtnClick();
    void SavePDFBtnClick();
    // The custom rule key of a Style (4) or Header (5) cell.
    QString CustomRuleKey(int col, int row) const;
    // The "New" command: an empty report, no file name. With a sender the
    // close question runs first and may stop it.
    void ReportClearItemClick(QObject* sender = nullptr);
    // Toolbar commands.
    void OpenBtnLeftClick();
    void SaveReportBtnClick();
    void SaveAsBtnClick();
    // The same through the database file system dialog.
    void VORNOpenBtnClick();
    void VORNSaveAsBtnClick();
    // A recently-used item was clicked (or the list's popup opens).
    void ReOpenPopupPopup(QObject* sender);
    // Adds the report files of a folder tree to the window's menu (under
    // the parent, or at its top level for none).
    void BuildReportMenu(QMenu* parentItem, const QString& folder);
    QAction* AddReportMenuItem(QWidget* parentItem, const QString& caption, const QString& path);
    void ReportMenuItemClick(QObject* sender);
    // Files dropped on the window: opened in order, the last stays open.
    void DropFiles(const QStringList& fileNames);

    // ---- command line, batch runs and open requests (VantrelMainUnitCommandLine.cpp)
    // Reads the program's parameters and carries them out in order: a first
    // parameter naming a file opens it; the variable list starts empty.
    void ReadCommandLine();
    // Carries out parameter lines in order, each done before the next; a
    // batch file's lines are carried out in its place.
    void ProcessParameters(const TStringList& lines);
    // The text without one pair of equal quotes (double or single) around it.
    static QString UnquoteParameter(const QString& text);
    // Takes the session's LogonUsername, just set from USERID, apart as a
    // connect string; sets OSLogon for external credentials.
    void SetSessionFromUserId(TOracleSession* session);
    // Set by PRINT: an ending run waits a moment for the printer.
    bool Printed = false;
    // Set by USERID for external credentials ("/" or "/@database").
    bool OSLogon = false;
    // Steps of the command line that failed (unknown parameter, logon,
    // run, a file not written); with any, an unattended run ends with a
    // code other than 0.
    int CommandLineFailures = 0;
    bool CommandLineFailed() const;
    // The end of a HIDE or QUIT run: the program ends with 0 when every
    // step succeeded, else 1.
    void EndCommandLineRun();
    // Processes window messages until the window's run has ended.
    void WaitWhileRunning();
    // How deep batch files may name further batch files.
    static constexpr int MaxBatchDepth = 16;
    // Starts serving open requests; false when another copy of the program
    // serves them already. That copy's window may close first: this window
    // then takes the requests over, looking every HandOverCheckMs whether
    // they are still served.
    bool ListenForOpenRequests();
    static inline int HandOverCheckMs = 1000;
    // An execute macro of an open request: [Open("file")] switches the
    // automatic logon off and, once the window has been activated, opens the
    // file. False when the text names no file.
    bool SystemExecuteMacro(const QStringList& lines);
    // Opens the file of an open request after the save question; requests
    // that come meanwhile wait their turn.
    void OpenRequestedReport(const QString& fileName);
    // A client connected: a minimised window is restored.
    void SystemOpen();
    // The file between the first Open(" and the first ") after it; a null
    // text when there is none.
    static QString OpenMacroFileName(const QString& text);
    // The batch files being carried out, outermost first (canonical paths).
    QStringList BatchFiles;
    // Makes the open-request topic (at creation).
    void InitOpenRequests();

    // ---- export runs (VantrelMainUnitExport.cpp)
    // Runs the report into a file through the named exporter and waits for
    // the run to end.
    void ExportToFile(const QString& exporterName, const QString& fileName);
    // Whether the last export that was started did not write its whole file
    // (a cancelled file dialog does not count; an Excel name without its
    // exporter does).
    bool LastExportFailed = false;
    // Whether the file was written but holds less than the result (a box
    // said what it leaves out).
    bool LastExportPartial = false;
    // Whether a box of the export said why it failed, so that nothing more
    // needs saying.
    bool LastExportTold = false;
    // The "Export Results..." button of the result view and its menu.
    QToolButton* ExportBtn = nullptr;
    QMenu* ExportMenu = nullptr;
    // Fills the export menu and shows it below the button.
    void ExportBtnClick();
    // The registered exporters (the HTML table left out), a separator and
    // the two workbook entries.
    void FillExportMenu();
    void AddExportMenuItem(const QString& caption, int tag);
    // An entry of the export menu: Tag below 100 a registered exporter, 101
    // the .xls and 102 the .xlsx workbook.
    void ExportItemClick(QAction* item);
    // Runs the report into rows in memory for a chart of the kind; the
    // completed run hands its exporter to OnChartRows.
    void StartChartRun(int chartKind);
    std::function<void(class TMemExporter&)> OnChartRows;
    // The export under way or last run; none before the first.
    TExportRowSink* CurrentExport() const;

    // ---- charts (VantrelMainUnitGraph.cpp)
    // The "Graph..." button of the result view: the button itself starts
    // the wizard, its menu a chart of one kind.
    QToolButton* GraphBtn = nullptr;
    QMenu* GraphMenu = nullptr;
    // Chart runs of kind 0 (the wizard), 1 bar, 2 line, 3 area, 4 pie and
    // 10 a bar chart that takes its saved template.
    void GraphWizardMenuClick();
    void GraphBarMenuClick();
    void GraphLineMenuClick();
    void GraphAreaMenuClick();
    void GraphPieMenuClick();
    void GraphTemplateMenuClick();
    // The end of a chart run: the wizard or the chart of the run's kind.
    void ShowChartRows(class TMemExporter& exporter);

    // ---- commands, keys and the toolbar (VantrelMainUnitCommands.cpp)
    // A key the window handles itself (true: handled, the key is cleared).
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void PrintPortraitBtnClick(QObject* sender);
    void PrintLandscapeBtnClick(QObject* sender);
    bool PrintResult(bool withDialog);
    // Runs output (a print job, a PDF) of the result view with a progress
    // box that counts the pages done and can stop it; the window keeps
    // answering between pages.
    void withOutputProgress(const QString& textId, const char* text, const std::function<void()>& output);
    // The height the editing panel may take.
    int VSplitterCanResize(int newSize) const;
    void SetBusyCursor(bool busy);
    TSyntaxMemo* ActiveEditor() const;
    void CheckSession(bool logOffFirst);
    void CutMenuClick();
    void CopyMenuClick();
    void PasteMenuClick();
    void HelpBtnClick();
    void InfoBtnClick();
    void TranslateBtnClick();

    // ---- the query builder (VantrelMainUnitQueryBuilder.cpp)
    // The "Query Builder" command: the selected text, or the SELECT at the
    // caret, is composed in the builder window; on OK the builder's statement
    // takes its place, indented to the caret's column.
    void QueryBuilderBtnClick();
    // Shows the configured builder; true on OK. Empty shows the builder
    // window (ExecuteQueryBuilder); tests put their own here.
    plat::ModalHook<bool(TQueryBuilder&, QWidget*, const TQBWindowLook&)> QueryBuilderRunner;

    // Close request, closing and destruction (closeEvent runs the first two).
    bool FormCloseQuery();
    void FormClose();

    // The start-up message handler (WM_STARTUP).
    void WMStartup();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    QToolButton* addToolButton(const QString& name, const QString& hint, int standardIcon);
    // The style's icon of that kind as a button shows it at `shown`, made
    // once for the window.
    QIcon standardIcon(int kind, QSize shown = QSize(20, 20));
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void loadLanguage();
    void restorePlacement();
    void layoutToolbar();
    void setBusyCursor(bool busy) { SetBusyCursor(busy); }
    void buildOptionsControls(QWidget* layoutSheet, QWidget* optionsSheet);
    void connectPageCommands();
    void showReportInPages();
    bool pagesBuilt_ = false;
    // The language file was put into the window's components.
    bool languageApplied_ = false;
    // The grid look the window was given, for the pages' grid.
    std::function<void(QWidget*)> pagesGridLook_;
    // The refresh button's state while the Layout page is not built.
    bool refreshEnabled_ = true;
    void setRefreshEnabled(bool on);
    // F5 refreshes as if "Auto Update" were ticked.
    bool autoUpdateForced_ = false;
    bool autoUpdateTicked() const;
    void buildResultButtons(QVBoxLayout* buttonLayout);
    void connectCommands();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void printWithOrientation(QObject* sender, int orientation);
    void layoutFieldRows();
    void setResultButtonsEnabled(bool on);
    bool fillingGrid_ = false;
    void setStyleCellText(int col, int row, const QString& text);
    void endGridEdit();
    void connectFileCommands();
    void buildReportMenu(QWidget* parentItem, const QString& folder, QStringList& visited);
    bool vornLocationFound_ = false;
    QStringList pendingOpens_;
    bool openingRequested_ = false;
    int pendingSplitter_ = -1;
    bool splitterApplied_ = false;

    std::unique_ptr<TMRUList> mru_;
    std::unique_ptr<TReport> report_;
    // The runner's hooks to the window's status line, boxes and view.
    void connectRunner();
    bool startExport(std::unique_ptr<TRowExporter> exporter);
    void releaseExport();
    void buildExportButton(QLayout* layout);
    void buildGraphButton(QLayout* layout);
    void abandonRunThread();
    void createSession();
    void giveUpRun();
    // Runs given up at an Abort while inside a client call, with the query
    // and session they still use.
    struct TAbandonedRun {
        std::unique_ptr<TSQLThread> Thread;
        TOracleQuery* Query = nullptr;
        TOracleSession* Session = nullptr;
    };
    std::vector<TAbandonedRun> abandonedRuns_;
    // The end of a run that writes the result document: shows it (or clears
    // the view) and sets the result buttons by the rows it holds.
    void endRunDocument();
    void setExportButtonsEnabled(bool on);
    std::unique_ptr<TSubstVarHost> substVarHost_;
    std::unique_ptr<TSubstVars> substVars_;
    // The analysers made so far by their languages (SyntaxAnalyzer), each
    // with its keywords and styles.
    mutable QHash<QString, TSyntAnalyzer*> analyzers_;
    QHash<QPair<int, int>, QIcon> standardIcons_;
    bool clearStatusOnEdit_ = false;
    bool closed_ = false;
};
