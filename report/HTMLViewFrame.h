#pragma once
// The frame that shows the report program's results: the HTML result
// document of a run, the "One moment..." page and empty pages.
//
// The view is a QTextBrowser. A large document is shown incrementally: the
// head and the first rows at once, the rest in chunks from the event loop,
// so that the window answers while a long result fills in. Each chunk
// carries the document's style rules, and a table cut across chunks gets
// fixed column widths so that its parts line up. Find works on the whole
// document: it finishes the load first. Printing and PDF read a document
// shown from a file from that file, part by part as the pages need it, on
// a thread of their own (HTMLPaper.h).
//
// The document's files are read, never changed: what the view cannot take
// from the markup as written (table widths from the style rules, the body
// margins) is applied to the loaded document.
//
// Temporary HTML files live in the user's private temporary folder; the
// frame deletes only the files it wrote itself. GUI thread only.

#include "HTMLDocumentSplitter.h"
#include "HTMLResources.h"
#include "HTMLViewTables.h"
#include "ModalHook.h"

#include <QFont>
#include <QFrame>
#include <QPageLayout>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QTextTableFormat>

#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QAction;
class QKeyEvent;
class QScrollBar;
class QCheckBox;
class QDialog;
class QLineEdit;
class QMenu;
class QPagedPaintDevice;
class QPrinter;
class QTextCursor;
class QTimer;
class QToolButton;
class THTMLDocumentSplitter;
struct THTMLDocumentPiece;

// A temporary HTML file name in the private temporary folder: fixed gives
// "tmp00000.html"; otherwise "tmp10000.html" to "tmp19998.html", drawn
// again while a file of that name exists.
QString GetTempHTMLFileName(bool fixed);


// The browser of the frame: resources (images, style files) come from local
// files only, relative to the document shown.
class THTMLViewer : public QTextBrowser {
    Q_OBJECT
public:
    explicit THTMLViewer(QWidget* parent = nullptr);
    // The folder relative names are read from; empty for none.
    QString BaseFolder;
    QVariant loadResource(int type, const QUrl& name) override;
    // The bytes of a local image or style file; empty for anything but a
    // regular file of at most MaxResourceBytes outside /proc, /sys and /dev.
    static QByteArray ReadLocalResource(const QString& path);
    static constexpr qint64 MaxResourceBytes = htmlres::kMaxResourceBytes;
    // The resource of a name by the viewer's rules, relative names read in
    // baseFolder. A document of no viewer (one printed, exported or
    // measured) reads every file it names itself, without bound: it is made
    // a child of the viewer (or of an object whose loadResource answers by
    // these rules) so that it asks here.
    static QVariant LocalResource(int type, const QUrl& name, const QString& baseFolder);

    // Moves the view to the named anchor: its line to the top and, when it
    // lies outside the columns in view, its column to the left edge. False
    // when the document has no such anchor (at or after from).
    bool ScrollToBookmark(const QString& name, int from = 0);
    // The document position of the named anchor at or after from; -1 for
    // none.
    int BookmarkPosition(const QString& name, int from = 0) const;

    // How far the document may be wider than the view without a horizontal
    // scroll bar, in pixels.
    static constexpr int kRoundingSlack = 2;

    // Asked for the start (false) or the end (true) of the whole document
    // by the keys; true when it took the move.
    std::function<bool(bool toEnd)> OnDocumentEdge;

    // The document's default font. While the document is empty it waits
    // for the first content or EnsureDocumentFont: laying out even an empty
    // document matches and loads the font, and an empty document shows no
    // text in it.
    void SetDocumentFont(const QFont& font);
    void EnsureDocumentFont();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showBookmarkColumn(int position);
    void fitHorizontalBar(int maximum);

    QString deferredColumn_; // the anchor whose column waits for the view to show
    std::optional<QFont> waitingFont_;
    QMetaObject::Connection fontOnContent_;
};

class THTMLViewFrame : public QFrame {
    Q_OBJECT
public:
    explicit THTMLViewFrame(QWidget* parent = nullptr);
    ~THTMLViewFrame() override;

    THTMLViewer* FrameViewer = nullptr;
    QWidget* BrowserToolPanel = nullptr;
    QToolButton* BackBtn = nullptr;
    QToolButton* ForwardBtn = nullptr;
    QToolButton* CancelBtn = nullptr;
    QToolButton* HomeBtn = nullptr;
    QToolButton* CloseBtn = nullptr;
    QMenu* HTMLPopupMenu = nullptr;
    QAction* HTMLCopyMenu = nullptr;
    QAction* HTMLPrintMenu = nullptr;
    QAction* HTMLFindMenu = nullptr;
    QAction* HTMLViewMenu = nullptr;
    QDialog* HTMLFindDialog = nullptr;
    QLineEdit* FindEdit = nullptr;
    QCheckBox* MatchCaseCheck = nullptr;

    // Translates the tool buttons' hints; the rest once per frame.
    void Init();
    // Deletes the frame's temporary file (when the frame wrote it).
    void Done();

    // Shows an HTML file (an empty name clears the view) and moves to the
    // anchor. The file now shown is not read again: only the anchor moves.
    void LoadFile(const QString& fileName, const QString& anchor = QString());
    // Writes the text into the frame's temporary file and shows it; with
    // freshFile a file already there is replaced by one of a new name, so
    // that a new text is not taken for the page already shown.
    void LoadText(const QString& text, bool freshFile);
    // The frame's temporary file name, drawn on first use.
    QString GetTempFile();
    void SetTempFile(const QString& fileName);
    QString TempFile() const { return tempFile_; }
    // The file now shown; empty after a clear.
    QString CurrentLocation() const { return location_; }
    void ClearLocation() { location_.clear(); }
    // The last text given to LoadText.
    const QStringList& TextList() const { return textList_; }

    // True while chunks of the shown document are still to come, or its
    // parts are still being looked for.
    bool IsLoading() const;
    // Shows the rest of the document at once (of a long one, as much as
    // the view holds) and waits until its parts are known.
    void FinishLoad();

    // A document of more parts than kWholeParts is held a window of at
    // most kWindowParts parts at a time, those around the place in view;
    // PositionBar scrolls over the whole of it.
    static constexpr int kWholeParts = 16;
    static constexpr int kWindowParts = 16;
    QScrollBar* PositionBar = nullptr;
    bool IsWindowed() const { return windowed_; }
    // The parts of the shown document (an estimate until they are known),
    // the first one the view holds and how many.
    int PartCount() const;
    int FirstHeldPart() const { return windowFirst_; }
    int HeldParts() const { return int(partStarts_.size()); }
    // To the start or the end of the whole document.
    void GoToStart();
    void GoToEnd();

    // Searches downwards from the caret; true when found (and selected).
    bool Find(const QString& text, bool matchCase);

    // Printing: the orientation of the portrait and landscape commands.
    QPageLayout::Orientation PrintOrientation() const { return orientation_; }
    void SetPrintOrientation(QPageLayout::Orientation orientation) { orientation_ = orientation; }
    // The name a print job and a PDF file carry, asked of the window that
    // shows the frame when they are made; without it (or when it is empty),
    // the document's own title.
    std::function<QString()> DocumentName;
    // With the dialog, the chosen pages (all: 1 to 9999); else every page.
    // False when the dialog was cancelled or nothing could be printed.
    bool Print(bool showDialog);
    // Prints pages from..to (1-based, clamped to the document).
    void PrintPages(QPrinter& printer, int fromPage, int toPage);
    // Renders the shown document (or, with none shown, htmlFileName) into an
    // A4 PDF file on white pages, reading the document's file part by part
    // as its pages are printed. Raises an Exception when the file cannot be
    // written.
    bool SaveAsPDF(const QString& pdfFileName, const QString& htmlFileName);
    // The most pages the last PDF printed from a file held laid out at once,
    // and the thread its pages were laid out and painted in.
    int PagesHeldAtMost() const { return pagesHeldAtMost_; }
    std::thread::id OutputThread() const { return outputThread_; }
    // Called while pages are printed or written to a PDF, with the pages
    // done so far; the output stops when it answers false. A document shown
    // from a file is laid out and painted on a thread of its own: this is
    // called on the frame's thread meanwhile, at least every 20 ms and once
    // more pages are done, and a window keeps itself answering from here.
    // A document shown without a file is printed here, and this is called
    // after each of its pages.
    std::function<bool(int pages)> OnOutputProgress;
    // Whether the last Print or SaveAsPDF was stopped that way; a stopped
    // PDF leaves no file, a stopped print job is aborted.
    bool OutputCancelled() const { return outputCancelled_; }

    // Context menu and tool buttons.
    void HTMLPopupMenuPopup();
    void HTMLCopyMenuClick();
    void HTMLPrintMenuClick();
    void HTMLFindMenuClick();
    void HTMLFindDialogFind();
    void HTMLViewMenuClick();
    void BackBtnClick();
    void ForwardBtnClick();
    void CancelBtnClick();
    void HomeBtnClick();
    void FrameViewerHistoryChange();

    // The visited files, oldest first, and the one shown (-1 for none).
    const QStringList& History() const { return history_; }
    int HistoryIndex() const { return historyIndex_; }

    // A print dialog run: shows the dialog for the printer (page range
    // allowed) and returns whether it was confirmed. Tests replace it;
    // unattended runs answer Cancel.
    static plat::ModalHook<bool(QPrinter&)> PrintDialogRunner;

signals:
    // The whole document is in the view.
    void loadFinished();

private:
    // The parts a window holds: every change of the window lays them out
    // again, which must stay inside what a user takes for a window that
    // answers.
    static constexpr int kHeldParts = 6;

    void showFile(const QString& fileName, const QString& anchor);
    void clearView();
    void loadNextChunks();
    // Appends count parts (all for -1) to the target (the viewer's own
    // document when none); false when none was left.
    bool appendPieces(int count, QTextDocument* target = nullptr);
    // part: the part's number in the viewer's document, -1 elsewhere.
    void appendPiece(QTextCursor& cursor, const THTMLDocumentPiece& piece, int part = -1);

    // The window of a long document.
    void startIndex(const QString& fileName);
    void stopIndex();
    void takeIndex();
    bool takePart(int part, THTMLDocumentPiece& piece);
    bool appendPart();
    bool prependPart();
    // A table that begins in a part shown again takes the widths its later
    // parts were given: the last table before position before, once it is a
    // frame of the document (after the part's edit).
    void giveLaterWidths(int part, int before);
    void dropFirstPart();
    void dropLastPart();
    // Holds the parts from first on, as many as cover height pixels.
    void holdPartsFrom(int first, qreal height);
    void keepWindowAround();
    void measureHeldParts();
    qreal partHeight(int part) const;
    qreal partOffset(int part) const;
    int partAt(qreal y) const;
    void syncPositionBar();
    // The bar over the whole in place of the view's own, the view's width
    // settled at once.
    void showPositionBar();
    void jumpTo(qreal y);
    int tableOrigin(int part) const;
    void maybeFinished();
    // Holds the part with the named anchor and moves to it; false when no
    // part has it.
    bool showBookmarkPart(const QString& name);
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool wholeSelected_ = false;
    void endLoad();
    // Moves to the pending anchor when the document has it (at or after
    // from); while parts are still to come it stays pending.
    void applyAnchor(int from = 0);
    void applyBodyMargins();
    void addToHistory(const QString& fileName);
    void goHistory(int step);
    std::unique_ptr<QTextDocument> documentForOutput();
    // Prints pages from..to of a document file, read part by part, on the
    // device withDevice gives: the pages are laid out and painted on a
    // thread of their own, and this thread answers the window meanwhile
    // (OnOutputProgress) until they are done or stopped.
    void printFile(const std::function<void(const std::function<void(QPagedPaintDevice&)>&)>& withDevice,
                   const QString& fileName, int fromPage, int toPage, bool printing);
    // The screen's resolution, whose units a document's lengths are in.
    static QSizeF sourceDpi();
    int pagesHeldAtMost_ = 0;
    std::thread::id outputThread_;
    bool outputCancelled_ = false;
    // Asks OnOutputProgress whether to go on; false also once it said stop.
    bool outputGoesOn(int pages);

    QStringList textList_;
    QString pendingAnchor_;
    QString location_;
    QString homeFile_;
    QString homeAnchor_;
    QString tempFile_;
    QSet<QString> ownFiles_; // files the frame wrote, the only ones it deletes
    bool initialised_ = false;
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;

    QStringList history_;
    int historyIndex_ = -1;
    bool navigating_ = false;

    // The incremental load.
    std::unique_ptr<THTMLDocumentSplitter> splitter_; // the parts still to come
    int partsPerPass_ = 1;
    QTimer* chunkTimer_ = nullptr;
    QMargins bodyMargins_;
    bool hasBodyMargins_ = false;
    htmlview::TPartWidths partWidths_; // of the table being continued

    // The window.
    bool windowed_ = false;
    bool filling_ = false; // the first parts are still coming in
    bool longFile_ = false; // long by the size of its file: a window from the start
    QString shownFile_;
    QString firstPart_;
    int windowFirst_ = 0;
    std::vector<int> partStarts_; // where each held part begins in the document
    int nextPart_ = 0;            // the part splitter_ gives next
    std::vector<qreal> heights_;  // of the parts seen, in pixels; -1 unknown
    qint64 fileBytes_ = 0;
    qint64 pieceChars_ = 0; // of the parts after the first taken so far
    int piecesTaken_ = 0;
    std::vector<int> seenTableFrom_; // tableOrigin() before the index is there
    bool previousOnlyContinues_ = false;
    QHash<int, QStringList> tableWidths_; // by the part a table began in
    struct TIndexJob;
    std::shared_ptr<TIndexJob> indexJob_;
    std::shared_ptr<const THTMLPartIndex> index_;
    int pendingEdge_ = 0; // +1 the end, -1 the start, waiting for the index
    qreal pendingPosition_ = -1;
    bool syncing_ = false;
    bool finishedSent_ = false;
    QTimer* windowTimer_ = nullptr;
};
