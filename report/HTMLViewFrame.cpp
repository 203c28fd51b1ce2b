// The result view: the viewer and its resources, the frame's load of a
// document (at once, in chunks, or up to a window of a long one), history,
// the context menu and find. The window of a long document lives in
// HTMLViewWindow.cpp, printing and PDF in HTMLViewPrint.cpp, and the widths
// of a table cut across parts in HTMLViewTables.cpp.

#include "HTMLViewFrame.h"

#include "HTMLDocumentSplitter.h"
#include "HTMLPaper.h"
#include "HTMLResources.h"
#include "HTMLViewTables.h"

#include "Ansi.h"
#include "CommonRoutines.h"
#include "Exception.h"
#include "MessageBoxPresenter.h"
#include "SafeFile.h"
#include "StandardIcons.h"
#include "TextEditUnit.h"
#include "Translations.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The time a pass of the event loop may spend on parts, and the most parts
// a pass takes: well inside what a user takes for a window that answers.
constexpr int kChunkBudgetMs = 50;
constexpr int kMaxPartsPerPass = 8;
constexpr int kHistoryMax = 50;

// Whether a document is long by the size of its file, judged from its first
// part (120 rows, where the later ones have 150): such a document is held a
// window from its start, not first loaded up to the parts held whole.
bool longBySize(qint64 fileBytes, qint64 firstPartChars)
{
    if (firstPartChars <= 0)
        return false;
    const qint64 perPart = firstPartChars * 150 / 120;
    return 1 + (fileBytes - firstPartChars) / perPart > THTMLViewFrame::kWholeParts;
}

} // namespace

// ---- temporary names ---------------------------------------------------------

QString GetTempHTMLFileName(bool fixed)
{
    const QString folder = GetTempFolder();
    if (fixed)
        return folder + QStringLiteral("tmp00000.html");
    for (;;) {
        const QString name =
            folder + QStringLiteral("tmp%1.html").arg(10000 + QRandomGenerator::global()->bounded(9999));
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
}

// ---- the viewer --------------------------------------------------------------

THTMLViewer::THTMLViewer(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) { fitHorizontalBar(maximum); });
}

void THTMLViewer::fitHorizontalBar(int maximum)
{
    // The layout rounds the columns of a table as wide as the page to whole
    // pixels, and the table can come out a pixel wider than the page: a
    // scroll bar for that would take a line of the view and scroll nothing
    // worth seeing. A wider document keeps its bar.
    const bool needed = maximum > kRoundingSlack;
    const Qt::ScrollBarPolicy policy = needed ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (horizontalScrollBarPolicy() != policy)
        setHorizontalScrollBarPolicy(policy);
    if (!needed && horizontalScrollBar()->value() != 0)
        horizontalScrollBar()->setValue(0);
}

int THTMLViewer::BookmarkPosition(const QString& name, int from) const
{
    if (name.isEmpty())
        return -1;
    const QTextDocument* doc = document();
    for (QTextBlock block = doc->findBlock(std::max(0, from)); block.isValid(); block = block.next()) {
        const QTextCharFormat format = block.charFormat();
        if (format.isAnchor() && format.anchorNames().contains(name))
            return block.position();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (f.isAnchor() && f.anchorNames().contains(name))
                return fragment.position();
        }
    }
    return -1;
}

bool THTMLViewer::ScrollToBookmark(const QString& name, int from)
{
    const int position = BookmarkPosition(name, from);
    if (position < 0)
        return false;
    // The line: the browser's own move, which waits for the view to show.
    scrollToAnchor(name);
    if (isVisible())
        showBookmarkColumn(position);
    else
        deferredColumn_ = name;
    return true;
}

void THTMLViewer::showBookmarkColumn(int position)
{
    // The browser's move leaves the view at its left edge: an anchor in a
    // column further right stayed out of sight.
    QTextCursor cursor(document());
    cursor.setPosition(std::min(position, document()->characterCount() - 1));
    const QRect caret = cursorRect(cursor); // in the viewport
    QScrollBar* bar = horizontalScrollBar();
    const int lead = 2 * fontMetrics().averageCharWidth();
    const int x = bar->value() + caret.left();
    if (x < bar->value() + lead || x + 4 * lead > bar->value() + viewport()->width())
        bar->setValue(std::max(0, x - lead));
}

void THTMLViewer::showEvent(QShowEvent* event)
{
    QTextBrowser::showEvent(event);
    if (!deferredColumn_.isEmpty()) {
        const int position = BookmarkPosition(std::exchange(deferredColumn_, QString()));
        if (position >= 0)
            showBookmarkColumn(position);
    }
}

void THTMLViewer::SetDocumentFont(const QFont& font)
{
    if (!document()->isEmpty()) {
        EnsureDocumentFont();
        document()->setDefaultFont(font);
        return;
    }
    waitingFont_ = font;
    // Content is laid out again with the font as soon as the edit that
    // brought it ends, before anything that follows the edit reads it.
    if (!fontOnContent_)
        fontOnContent_ = connect(document(), &QTextDocument::contentsChanged, this, [this] { EnsureDocumentFont(); });
}

void THTMLViewer::EnsureDocumentFont()
{
    if (fontOnContent_)
        disconnect(std::exchange(fontOnContent_, QMetaObject::Connection()));
    if (waitingFont_)
        document()->setDefaultFont(*std::exchange(waitingFont_, std::nullopt));
}

void THTMLViewer::keyPressEvent(QKeyEvent* event)
{
    // The ends of a document the view holds only a window of are beyond
    // the ends of its own text.
    const bool toEnd = event->matches(QKeySequence::MoveToEndOfDocument)
        || (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier);
    const bool toStart = event->matches(QKeySequence::MoveToStartOfDocument)
        || (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier);
    if ((toEnd || toStart) && OnDocumentEdge && OnDocumentEdge(toEnd)) {
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

QByteArray THTMLViewer::ReadLocalResource(const QString& path) { return htmlres::readLocalResource(path); }

QVariant THTMLViewer::loadResource(int type, const QUrl& name) { return LocalResource(type, name, BaseFolder); }

QVariant THTMLViewer::LocalResource(int type, const QUrl& name, const QString& baseFolder)
{
    return htmlres::localResource(type, name, baseFolder);
}

// ---- the frame ---------------------------------------------------------------

THTMLViewFrame::THTMLViewFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("HTMLViewFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    BrowserToolPanel = new QWidget(this);
    BrowserToolPanel->setObjectName(QStringLiteral("BrowserToolPanel"));
    auto* tools = new QHBoxLayout(BrowserToolPanel);
    tools->setContentsMargins(2, 2, 2, 2);
    auto button = [&](const char* name, const char* hint, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(BrowserToolPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(hint));
        b->setAutoRaise(true);
        b->setIcon(ShownStandardIcon(this, icon, b->iconSize()));
        tools->addWidget(b);
        return b;
    };
    BackBtn = button("BackBtn", "Back", QStyle::SP_ArrowBack);
    ForwardBtn = button("ForwardBtn", "Forward", QStyle::SP_ArrowForward);
    CancelBtn = button("CancelBtn", "Cancel", QStyle::SP_BrowserStop);
    HomeBtn = button("HomeBtn", "Home", QStyle::SP_DirHomeIcon);
    HomeBtn->hide();
    tools->addStretch(1);
    CloseBtn = button("CloseBtn", "Close page", QStyle::SP_DialogCloseButton);
    CloseBtn->hide();
    BackBtn->setEnabled(false);
    ForwardBtn->setEnabled(false);
    layout->addWidget(BrowserToolPanel);

    FrameViewer = new THTMLViewer(this);
    FrameViewer->setObjectName(QStringLiteral("FrameViewer"));
    FrameViewer->setFrameShape(QFrame::NoFrame);
    FrameViewer->setTextInteractionFlags(Qt::TextBrowserInteraction);
    FrameViewer->document()->setUndoRedoEnabled(false);
    {
        FrameViewer->SetDocumentFont(htmlview::documentFont());
        QPalette palette = FrameViewer->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        FrameViewer->setPalette(palette);
    }
    FrameViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(FrameViewer, 1);
        PositionBar = new QScrollBar(Qt::Vertical, this);
        PositionBar->setObjectName(QStringLiteral("PositionBar"));
        // The keys stay with the text.
        PositionBar->setFocusPolicy(Qt::NoFocus);
        PositionBar->hide();
        row->addWidget(PositionBar);
        layout->addLayout(row, 1);
    }

    HTMLPopupMenu = new QMenu(this);
    HTMLPopupMenu->setObjectName(QStringLiteral("HTMLPopupMenu"));
    HTMLCopyMenu = HTMLPopupMenu->addAction(QStringLiteral("Copy"));
    HTMLCopyMenu->setObjectName(QStringLiteral("HTMLCopyMenu"));
    HTMLPrintMenu = HTMLPopupMenu->addAction(QStringLiteral("Print..."));
    HTMLPrintMenu->setObjectName(QStringLiteral("HTMLPrintMenu"));
    HTMLFindMenu = HTMLPopupMenu->addAction(QStringLiteral("Find..."));
    HTMLFindMenu->setObjectName(QStringLiteral("HTMLFindMenu"));
    HTMLViewMenu = HTMLPopupMenu->addAction(QStringLiteral("View Source..."));
    HTMLViewMenu->setObjectName(QStringLiteral("HTMLViewMenu"));

    HTMLFindDialog = new QDialog(this);
    HTMLFindDialog->setObjectName(QStringLiteral("HTMLFindDialog"));
    HTMLFindDialog->setWindowTitle(QStringLiteral("Find"));
    {
        auto* grid = new QVBoxLayout(HTMLFindDialog);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Find what:"), HTMLFindDialog));
        FindEdit = new QLineEdit(HTMLFindDialog);
        FindEdit->setObjectName(QStringLiteral("FindEdit"));
        row->addWidget(FindEdit, 1);
        auto* next = new QPushButton(QStringLiteral("&Find Next"), HTMLFindDialog);
        next->setDefault(true);
        row->addWidget(next);
        grid->addLayout(row);
        MatchCaseCheck = new QCheckBox(QStringLiteral("Match &case"), HTMLFindDialog);
        MatchCaseCheck->setObjectName(QStringLiteral("MatchCaseCheck"));
        grid->addWidget(MatchCaseCheck);
        connect(next, &QPushButton::clicked, this, &THTMLViewFrame::HTMLFindDialogFind);
    }

    chunkTimer_ = new QTimer(this);
    chunkTimer_->setInterval(0);
    connect(chunkTimer_, &QTimer::timeout, this, &THTMLViewFrame::loadNextChunks);
    windowTimer_ = new QTimer(this);
    windowTimer_->setInterval(0);
    windowTimer_->setSingleShot(true);
    connect(windowTimer_, &QTimer::timeout, this, &THTMLViewFrame::keepWindowAround);
    connect(FrameViewer->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (windowed_ && !syncing_) {
            syncPositionBar();
            windowTimer_->start();
        }
    });
    connect(PositionBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!windowed_ || syncing_)
            return;
        // A drag gives many values: the last one is taken.
        pendingPosition_ = value;
        windowTimer_->start();
    });
    FrameViewer->installEventFilter(this);
    FrameViewer->viewport()->installEventFilter(this);
    FrameViewer->OnDocumentEdge = [this](bool toEnd) {
        // A long document still coming in goes there once it can.
        if (!windowed_ && !(filling_ && splitter_ && splitter_->resumable() && longBySize(fileBytes_, firstPart_.size())))
            return false;
        toEnd ? GoToEnd() : GoToStart();
        return true;
    };

    connect(FrameViewer, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        HTMLPopupMenuPopup();
        HTMLPopupMenu->popup(FrameViewer->viewport()->mapToGlobal(pos));
    });
    connect(HTMLCopyMenu, &QAction::triggered, this, &THTMLViewFrame::HTMLCopyMenuClick);
    connect(HTMLPrintMenu, &QAction::triggered, this, &THTMLViewFrame::HTMLPrintMenuClick);
    connect(HTMLFindMenu, &QAction::triggered, this, &THTMLViewFrame::HTMLFindMenuClick);
    connect(HTMLViewMenu, &QAction::triggered, this, &THTMLViewFrame::HTMLViewMenuClick);
    connect(BackBtn, &QToolButton::clicked, this, &THTMLViewFrame::BackBtnClick);
    connect(ForwardBtn, &QToolButton::clicked, this, &THTMLViewFrame::ForwardBtnClick);
    connect(CancelBtn, &QToolButton::clicked, this, &THTMLViewFrame::CancelBtnClick);
    connect(HomeBtn, &QToolButton::clicked, this, &THTMLViewFrame::HomeBtnClick);
    connect(FrameViewer, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme().isEmpty() && url.path().isEmpty()) {
            pendingAnchor_ = url.fragment();
            applyAnchor();
        } else if (url.isLocalFile() || url.scheme().isEmpty()) {
            QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
            if (QFileInfo(path).isRelative() && !FrameViewer->BaseFolder.isEmpty())
                path = QDir(FrameViewer->BaseFolder).filePath(path);
            LoadFile(QDir::cleanPath(path), url.fragment());
        } else if (url.scheme() == u"http" || url.scheme() == u"https" || url.scheme() == u"mailto") {
            QDesktopServices::openUrl(url);
        }
    });
}

THTMLViewFrame::~THTMLViewFrame() { Done(); }

void THTMLViewFrame::Init()
{
    if (LanguageFile) {
        for (QToolButton* b : {BackBtn, ForwardBtn, CancelBtn, HomeBtn, CloseBtn}) {
            if (TTranslateItem* item = LanguageFile->FindItem("ReportForm", b->objectName().toLatin1()))
                if (!item->TranslatedHint.isEmpty())
                    b->setToolTip(QString::fromUtf8(item->TranslatedHint));
        }
    }
    location_.clear();
    if (initialised_)
        return;
    initialised_ = true;
    // Only the internal viewer renders here; it cannot be cancelled.
    CancelBtn->setEnabled(false);
}

void THTMLViewFrame::Done()
{
    chunkTimer_->stop();
    stopIndex();
    splitter_.reset();
    textList_.clear();
    for (const QString& file : std::as_const(ownFiles_))
        QFile::remove(file);
    ownFiles_.clear();
}

QString THTMLViewFrame::GetTempFile()
{
    if (tempFile_.isEmpty())
        tempFile_ = GetTempHTMLFileName(false);
    return tempFile_;
}

void THTMLViewFrame::SetTempFile(const QString& fileName) { tempFile_ = fileName; }

void THTMLViewFrame::LoadFile(const QString& fileName, const QString& anchor)
{
    HomeBtn->show();
    homeFile_ = fileName;
    homeAnchor_ = anchor;
    pendingAnchor_ = anchor;
    if (fileName.isEmpty() || fileName != location_) {
        showFile(fileName, anchor);
        location_ = fileName;
        if (!navigating_ && !fileName.isEmpty())
            addToHistory(fileName);
    } else if (!pendingAnchor_.isEmpty()) {
        // The page is there: only the view moves.
        applyAnchor();
    }
    FrameViewerHistoryChange();
}

void THTMLViewFrame::LoadText(const QString& text, bool freshFile)
{
    QString oldFile;
    QString name = GetTempFile();
    if (freshFile && QFileInfo::exists(name)) {
        oldFile = name;
        tempFile_.clear();
        name = GetTempFile();
    }
    textList_ = text.split(u'\n');
    // UTF-8 with its mark, so that the text reads back whatever its META
    // tag says.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    QString error;
    if (!plat::tryWritePrivateFile(name, bytes, &error))
        throw Exception(error);
    ownFiles_.insert(name);
    LoadFile(name, QString());
    HomeBtn->hide();
    if (!oldFile.isEmpty() && ownFiles_.remove(oldFile))
        QFile::remove(oldFile);
}

void THTMLViewFrame::clearView()
{
    chunkTimer_->stop();
    windowTimer_->stop();
    stopIndex();
    splitter_.reset();
    partWidths_.clear();
    hasBodyMargins_ = false;
    const bool large = FrameViewer->document()->characterCount() > (1 << 20) || windowed_;
    FrameViewer->clear();
    windowed_ = false;
    filling_ = false;
    shownFile_.clear();
    firstPart_.clear();
    windowFirst_ = 0;
    partStarts_.clear();
    nextPart_ = 0;
    heights_.clear();
    fileBytes_ = 0;
    pieceChars_ = 0;
    piecesTaken_ = 0;
    seenTableFrom_.clear();
    tableWidths_.clear();
    pendingEdge_ = 0;
    pendingPosition_ = -1;
    finishedSent_ = false;
    wholeSelected_ = false;
    longFile_ = false;
    PositionBar->hide();
    FrameViewer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
#ifdef __GLIBC__
    // The text of a long document is freed in many small blocks that the
    // allocator keeps for itself: they go back to the system with it.
    if (large)
        malloc_trim(0);
#else
    (void)large;
#endif
}

void THTMLViewFrame::showFile(const QString& fileName, const QString& anchor)
{
    clearView();
    if (fileName.isEmpty())
        return;
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        return; // an unreadable file shows an empty page, as a missing one
    FrameViewer->BaseFolder = QFileInfo(fileName).absolutePath();
    FrameViewer->document()->setBaseUrl(QUrl::fromLocalFile(FrameViewer->BaseFolder + u'/'));

    // The file is read as its parts are shown (or printed): a long result
    // never lies in memory whole as text.
    auto splitter = std::make_unique<THTMLDocumentSplitter>(std::move(file));
    const std::optional<QMargins> margins =
        htmlpaper::bodyMargins(*splitter, int(FrameViewer->document()->documentMargin()));
    hasBodyMargins_ = margins.has_value();
    bodyMargins_ = margins.value_or(QMargins());

    shownFile_ = fileName;
    fileBytes_ = QFileInfo(fileName).size();
    firstPart_ = splitter->first();
    // A document long by its file is held a window from its start: its bar
    // stands in for the view's own from the first part on, so that the
    // view's width, and with it the layout of the parts, never changes.
    longFile_ = splitter->resumable() && longBySize(fileBytes_, firstPart_.size());
    if (longFile_)
        showPositionBar();
    FrameViewer->setHtml(firstPart_);
    FrameViewer->document()->setUndoRedoEnabled(false);
    applyBodyMargins();
    splitter_ = std::move(splitter);
    partStarts_ = {0};
    nextPart_ = 1;
    seenTableFrom_ = {-1};
    previousOnlyContinues_ = false;
    partsPerPass_ = 1;
    pendingAnchor_ = anchor;
    applyAnchor();
    if (splitter_->atEnd()) {
        endLoad();
        return;
    }
    filling_ = true;
    // Where every part begins is looked for meanwhile, so that a long
    // document can be shown from any of them.
    if (splitter_->resumable())
        startIndex(fileName);
    chunkTimer_->start();
}

void THTMLViewFrame::applyBodyMargins()
{
    if (hasBodyMargins_)
        htmlpaper::applyBodyMargins(*FrameViewer->document(), bodyMargins_);
}

bool THTMLViewFrame::IsLoading() const
{
    return (splitter_ && !splitter_->atEnd() && !windowed_) || indexJob_ != nullptr;
}

void THTMLViewFrame::appendPiece(QTextCursor& cursor, const THTMLDocumentPiece& piece, int part)
{
    // A table's parts line up with the widths its first part gave, also
    // when the window holds that part no longer.
    const int origin = part >= 0 && piece.continuesTable ? tableOrigin(part) : -1;
    if (origin >= 0 && partWidths_.isEmpty() && tableWidths_.contains(origin))
        partWidths_.take(tableWidths_.value(origin));
    QStringList measured;
    partWidths_.append(cursor, piece, &measured);
    if (origin >= 0 && !measured.isEmpty())
        tableWidths_.insert(origin, measured);
}

bool THTMLViewFrame::appendPieces(int count, QTextDocument* target)
{
    QTextCursor cursor(target ? target : FrameViewer->document());
    // The parts go in as one edit: after an edit that brings tables the
    // document walks its whole text to find its frames, and lays out what
    // changed; once per edit, not once per part.
    cursor.beginEditBlock();
    THTMLDocumentPiece piece;
    int added = 0;
    while (count < 0 || added < count) {
        // The view's own document holds at most a window of parts.
        const int most = longFile_ ? kHeldParts : kWholeParts;
        if (!target && filling_ && int(partStarts_.size()) >= most && !splitter_->atEnd()) {
            windowed_ = true;
            break;
        }
        const int part = target ? -1 : nextPart_;
        if (target ? !splitter_->next(piece) : !takePart(part, piece))
            break;
        // A table's later parts take their widths from its first part,
        // which the document shows as a table only after the edit.
        if (piece.continuesTable && partWidths_.isEmpty() && added > 0) {
            cursor.endEditBlock();
            cursor.beginEditBlock();
        }
        if (!target) {
            cursor.movePosition(QTextCursor::End);
            partStarts_.push_back(cursor.position());
        }
        appendPiece(cursor, piece, part);
        ++added;
    }
    cursor.endEditBlock();
    return added > 0;
}

void THTMLViewFrame::loadNextChunks()
{
    if (!splitter_)
        return;
    QElapsedTimer clock;
    clock.start();
    const int appendedFrom = std::max(0, FrameViewer->document()->characterCount() - 1);
    appendPieces(partsPerPass_);
    applyAnchor(appendedFrom);
    // Each edit costs a walk over the whole document besides its parts:
    // passes take more parts while they stay about inside the time the
    // window may be busy. The few parts a window holds walk little: they
    // come one a pass.
    const qint64 spent = clock.elapsed();
    if (longFile_)
        partsPerPass_ = 1;
    else if (spent < kChunkBudgetMs && partsPerPass_ < kMaxPartsPerPass)
        ++partsPerPass_;
    else if (spent > kChunkBudgetMs * 3 / 2 && partsPerPass_ > 1)
        --partsPerPass_;
    if (splitter_->atEnd() || windowed_)
        endLoad();
}

void THTMLViewFrame::FinishLoad()
{
    if (!IsLoading())
        return;
    if (filling_) {
        appendPieces(-1);
        endLoad();
    }
    takeIndex();
}

void THTMLViewFrame::endLoad()
{
    chunkTimer_->stop();
    filling_ = false;
    if (!windowed_) {
        // The whole document is in the view.
        splitter_.reset();
        stopIndex();
    } else {
        // A document found long only as it came in holds what a window holds.
        while (int(partStarts_.size()) > kHeldParts)
            dropLastPart();
        showPositionBar();
        measureHeldParts();
        syncPositionBar();
        if (pendingEdge_ > 0 && index_)
            GoToEnd();
    }
    partWidths_.clear();
    applyAnchor();
    maybeFinished();
}

void THTMLViewFrame::maybeFinished()
{
    if (finishedSent_ || filling_ || indexJob_)
        return;
    finishedSent_ = true;
    emit loadFinished();
}

void THTMLViewFrame::applyAnchor(int from)
{
    if (pendingAnchor_.isEmpty())
        return;
    // An anchor in a part still to come is looked for in each part as it
    // arrives; the view stays where it is until then.
    if (FrameViewer->ScrollToBookmark(pendingAnchor_, from)) {
        pendingAnchor_.clear();
        return;
    }
    if (windowed_ && !filling_) {
        // It may lie in a part the window does not hold; where the parts
        // begin is known once the index is there.
        if (!index_ && indexJob_)
            return;
        showBookmarkPart(pendingAnchor_);
        pendingAnchor_.clear();
        return;
    }
    if (!IsLoading())
        pendingAnchor_.clear();
}


bool THTMLViewFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Select all takes the whole document, which the window holds a part
    // of; any other choice of text takes what it shows.
    if (watched == FrameViewer && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::SelectAll) && windowed_) {
            FrameViewer->selectAll();
            wholeSelected_ = true;
            return true;
        }
        if (!key->matches(QKeySequence::Copy) && key->key() != Qt::Key_Control && key->key() != Qt::Key_Shift)
            wholeSelected_ = false;
    } else if (watched == FrameViewer->viewport() && event->type() == QEvent::MouseButtonPress) {
        wholeSelected_ = false;
    }
    return QFrame::eventFilter(watched, event);
}


// ---- history -----------------------------------------------------------------

void THTMLViewFrame::addToHistory(const QString& fileName)
{
    while (history_.size() > historyIndex_ + 1)
        history_.removeLast();
    history_ << fileName;
    while (history_.size() > kHistoryMax)
        history_.removeFirst();
    historyIndex_ = int(history_.size()) - 1;
}

void THTMLViewFrame::goHistory(int step)
{
    const int target = historyIndex_ + step;
    if (target < 0 || target >= history_.size())
        return;
    historyIndex_ = target;
    navigating_ = true;
    LoadFile(history_[target]);
    navigating_ = false;
    FrameViewer->setFocus();
}

void THTMLViewFrame::BackBtnClick() { goHistory(-1); }
void THTMLViewFrame::ForwardBtnClick() { goHistory(+1); }

void THTMLViewFrame::CancelBtnClick()
{
    // The internal viewer loads in chunks: cancelling stops the rest.
    if (!IsLoading())
        return;
    chunkTimer_->stop();
    stopIndex();
    splitter_.reset();
    filling_ = false;
    location_.clear();
}

void THTMLViewFrame::HomeBtnClick()
{
    location_.clear();
    LoadFile(homeFile_, homeAnchor_);
}

void THTMLViewFrame::FrameViewerHistoryChange()
{
    BackBtn->setEnabled(historyIndex_ > 0);
    ForwardBtn->setEnabled(historyIndex_ >= 0 && historyIndex_ + 1 < history_.size());
}

// ---- context menu ------------------------------------------------------------

void THTMLViewFrame::HTMLPopupMenuPopup()
{
    const bool hasDocument = !location_.isEmpty() && !FrameViewer->document()->isEmpty();
    HTMLCopyMenu->setEnabled(FrameViewer->textCursor().hasSelection());
    HTMLPrintMenu->setEnabled(hasDocument);
    HTMLFindMenu->setEnabled(hasDocument);
    HTMLViewMenu->setEnabled(hasDocument);
}

void THTMLViewFrame::HTMLCopyMenuClick()
{
    if (!wholeSelected_ || !windowed_) {
        FrameViewer->copy();
        return;
    }
    // The whole document, read from its file.
    QFile file(shownFile_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString html = htmldoc::decodeHtml(file.readAll());
    auto* data = new QMimeData;
    data->setText(htmldoc::textOf(html).trimmed());
    data->setHtml(html);
    QApplication::clipboard()->setMimeData(data);
}

void THTMLViewFrame::HTMLPrintMenuClick() { Print(true); }

void THTMLViewFrame::HTMLFindMenuClick()
{
    HTMLFindDialog->show();
    HTMLFindDialog->raise();
    FindEdit->setFocus();
}

void THTMLViewFrame::HTMLFindDialogFind() { Find(FindEdit->text(), MatchCaseCheck->isChecked()); }

bool THTMLViewFrame::Find(const QString& text, bool matchCase)
{
    if (text.isEmpty())
        return false;
    FinishLoad();
    const QTextDocument::FindFlags flags = matchCase ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    if (FrameViewer->find(text, flags))
        return true;
    const int after = windowFirst_ + int(partStarts_.size());
    if (!windowed_ || !index_ || after >= index_->parts())
        return false;
    // The parts after the window are read from the file, only as text,
    // until one has the words; the window then moves there.
    auto file = std::make_unique<QFile>(shownFile_);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    THTMLDocumentSplitter reader(std::move(file), *splitter_, index_->starts[size_t(after - 1)]);
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    THTMLDocumentPiece piece;
    for (int part = after; reader.next(piece); ++part) {
        if (!htmldoc::textOf(piece.html).contains(text, cs))
            continue;
        holdPartsFrom(part, 2 * FrameViewer->viewport()->height());
        measureHeldParts();
        FrameViewer->moveCursor(QTextCursor::Start);
        if (FrameViewer->find(text, flags)) {
            syncPositionBar();
            return true;
        }
    }
    return false;
}

void THTMLViewFrame::HTMLViewMenuClick()
{
    try {
        QFile file(location_);
        if (location_.isEmpty() || !file.open(QIODevice::ReadOnly))
            return;
        QString text = htmldoc::decodeHtml(file.readAll());
        ShowTextEditor(text, true, false);
    } catch (...) {
        // A source that cannot be shown is no fault of the page.
    }
}
