#include "HTMLViewFrame.h"

#include "HTMLDocumentSplitter.h"

#include "Ansi.h"
#include "CommonRoutines.h"
#include "Exception.h"
#include "MessageBoxPresenter.h"
#include "SafeFile.h"
#include "TextEditUnit.h"
#include "Translations.h"

#include <QAbstractTextDocumentLayout>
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
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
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
#include <limits>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The time a pass of the event loop may spend on parts, and the most parts
// a pass takes.
constexpr int kChunkBudgetMs = 200;
constexpr int kMaxPartsPerPass = 8;
constexpr int kHistoryMax = 50;

bool defaultPrintDialog(QPrinter& printer)
{
    if (plat::isUnattended())
        return false;
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, 9999);
    dialog.setFromTo(1, 1);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace


namespace {

// Prints the document on the device's pages as QTextDocument::print does
// (2 cm margins, the page number under the text), but with every page's
// drawing clipped to the area inside its margins: a table that runs over a
// page break would otherwise paint its background into the margins and
// across the gap between the pages.
// The page geometry a document is printed with, in the device's units.
struct TPageSetup {
    QRectF page;
    qreal marginX = 0;
    qreal marginY = 0;
    QFont font;
    QPointF pageNumberAt;
};

// Lays the document out on the device's pages.
TPageSetup preparePages(QTextDocument& doc, QPagedPaintDevice& device)
{
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    layout->setPaintDevice(&device);
    // Margins in the document's own units, which the layout scales to the
    // device as it does every length of the document.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal sourceDpiX = screen ? screen->logicalDotsPerInchX() : 96;
    const qreal sourceDpiY = screen ? screen->logicalDotsPerInchY() : 96;
    const int horizontalMargin = int((2 / 2.54) * sourceDpiX);
    const int verticalMargin = int((2 / 2.54) * sourceDpiY);
    QTextFrameFormat format = doc.rootFrame()->frameFormat();
    format.setLeftMargin(horizontalMargin);
    format.setRightMargin(horizontalMargin);
    format.setTopMargin(verticalMargin);
    format.setBottomMargin(verticalMargin);
    doc.rootFrame()->setFrameFormat(format);
    TPageSetup setup;
    setup.page = QRectF(0, 0, device.width(), device.height());
    doc.setPageSize(setup.page.size());
    setup.marginX = horizontalMargin * device.logicalDpiX() / sourceDpiX;
    setup.marginY = verticalMargin * device.logicalDpiY() / sourceDpiY;
    setup.font = doc.defaultFont();
    setup.pageNumberAt = QPointF(setup.page.width() - setup.marginX,
                                 setup.page.height() - setup.marginY + QFontMetrics(setup.font, &device).ascent()
                                     + 5 * device.logicalDpiY() / 72.0);
    return setup;
}

// Paints page index (from 1) of the laid-out document with the number
// given under its text; nothing of the document below textBottom (in the
// document's coordinates) when one is given.
void paintPage(QPainter& painter, QTextDocument& doc, const TPageSetup& setup, int index, int number,
               qreal textBottom = -1)
{
    painter.save();
    painter.translate(0, -(index - 1) * setup.page.height());
    const QRectF view(0, (index - 1) * setup.page.height(), setup.page.width(), setup.page.height());
    QRectF area = view.adjusted(setup.marginX, setup.marginY, -setup.marginX, -setup.marginY);
    if (textBottom >= 0)
        area.setBottom(std::max(area.top(), std::min(area.bottom(), textBottom)));
    painter.setClipRect(area);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // What lies below is left out, not only hidden: its text is not in the page.
    if (textBottom >= 0)
        context.clip.setBottom(area.bottom());
    // Paper is white whatever the screen's text colour is.
    context.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, context);
    painter.setClipping(false);
    painter.setFont(setup.font);
    const QString text = QString::number(number);
    painter.drawText(qRound(setup.pageNumberAt.x() - painter.fontMetrics().horizontalAdvance(text)),
                     qRound(setup.pageNumberAt.y() + view.top()), text);
    painter.restore();
}

// Prints the document on the device's pages as QTextDocument::print does
// (2 cm margins, the page number under the text), but with every page's
// drawing clipped to the area inside its margins: a table that runs over a
// page break would otherwise paint its background into the margins and
// across the gap between the pages.
void printPaged(QTextDocument& doc, QPagedPaintDevice& device, int fromPage, int toPage)
{
    QPainter painter(&device);
    if (!painter.isActive())
        return;
    const TPageSetup setup = preparePages(doc, device);
    const int last = std::min(toPage, doc.pageCount());
    for (int index = std::max(1, fromPage); index <= last; ++index) {
        if (index > std::max(1, fromPage))
            device.newPage();
        paintPage(painter, doc, setup, index, index);
    }
}

// Where page `page` (from 1) of the laid-out document begins: inside a
// top-level table, the row at its top; elsewhere, the block at its top.
struct TPageStart {
    QTextTable* table = nullptr;
    int keep = 0;     // the table's header rows, which stay
    int dropRows = 0; // the rows between them and the one at the top
    int cutAt = 0;    // everything before this position goes
    // Nothing before it runs onto the page: a row or paragraph that the
    // page break splits would lose its rest if the page began after it.
    bool clean = true;
    // Inside a table, the top of the row before the one at the top, which
    // the page break splits when the start is not clean (-1: none).
    qreal splitTop = -1;
    bool any() const { return dropRows > 0 || cutAt > 0; }
};

// The top of a row of a table as laid out: that of the first block of the
// first cell that begins in the row.
qreal rowTop(QAbstractTextDocumentLayout* layout, QTextTable* table, int row)
{
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (cell.isValid() && cell.row() == row)
            return layout->blockBoundingRect(cell.firstCursorPosition().block()).top();
    }
    // Every cell of the row began above it.
    return -1;
}

// The bottom of the lowest text of the cells in a row.
qreal rowBottom(QAbstractTextDocumentLayout* layout, QTextTable* table, int row)
{
    qreal bottom = -1;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (cell.isValid())
            bottom = std::max(bottom, layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom());
    }
    return bottom;
}

TPageStart pageStart(QTextDocument& doc, int page, const TPageSetup& setup)
{
    TPageStart start;
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    // Whatever begins on the page begins below its top edge: the page's own
    // margin lies between that edge and its first line.
    const qreal pageTop = (page - 1) * setup.page.height();
    qreal above = -1; // the bottom of what came before
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            auto* table = qobject_cast<QTextTable*>(frame);
            if (!table) {
                const QRectF box = layout->frameBoundingRect(frame);
                if (box.top() >= pageTop) {
                    start.cutAt = frame->firstPosition() - 1;
                    start.clean = above <= pageTop;
                    return start;
                }
                above = box.bottom();
                continue;
            }
            const int rows = table->rows();
            if (rows == 0 || rowTop(layout, table, rows - 1) < pageTop) {
                above = layout->frameBoundingRect(frame).bottom();
                continue;
            }
            // The first row that begins on the page.
            int low = 0, high = rows - 1;
            while (low < high) {
                const int mid = (low + high) / 2;
                if (rowTop(layout, table, mid) >= pageTop)
                    high = mid;
                else
                    low = mid + 1;
            }
            start.table = table;
            start.keep = std::min(table->format().headerRowCount(), rows);
            start.dropRows = std::max(0, low - start.keep);
            start.cutAt = table->firstPosition() - 1;
            start.clean = (low > 0 ? rowBottom(layout, table, low - 1) : above) <= pageTop;
            if (!start.clean && low > start.keep)
                start.splitTop = rowTop(layout, table, low - 1);
            return start;
        }
        const QTextBlock block = it.currentBlock();
        if (!block.isValid())
            continue;
        const QRectF box = layout->blockBoundingRect(block);
        if (box.top() >= pageTop) {
            start.cutAt = block.position();
            start.clean = above <= pageTop;
            return start;
        }
        above = box.bottom();
    }
    return start;
}

// Takes out what comes before the start of a page: what is left then
// begins a page as it did.
void dropBefore(QTextDocument& doc, const TPageStart& start)
{
    if (start.table && start.dropRows > 0)
        start.table->removeRows(start.keep, start.dropRows);
    if (start.cutAt > 0) {
        QTextCursor before(&doc);
        before.setPosition(start.cutAt, QTextCursor::KeepAnchor);
        before.removeSelectedText();
    }
}

// The widest text of each column of the table (over its first rows), with
// the cells' padding and borders: the widths that make later parts line up.
// A table of a given relative width keeps it, its columns sharing it by
// those widths; any other gets them as fixed widths.
QVector<QTextLength> measureColumns(QTextTable* table)
{
    const QTextTableFormat format = table->format();
    const double tableExtra = format.cellSpacing() + 2 * format.border() + 2;
    QVector<double> widths(table->columns(), 0.0);
    const int rows = std::min(table->rows(), 400);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (!cell.isValid() || cell.columnSpan() != 1 || cell.column() != c)
                continue;
            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
            double padding = 0;
            padding += cf.hasProperty(QTextFormat::TableCellLeftPadding) ? cf.leftPadding() : format.cellPadding();
            padding += cf.hasProperty(QTextFormat::TableCellRightPadding) ? cf.rightPadding() : format.cellPadding();
            padding += cf.leftBorder() + cf.rightBorder();
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                const QTextBlock block = it.currentBlock();
                if (!block.isValid())
                    continue;
                double line = 0;
                for (auto f = block.begin(); !f.atEnd(); ++f) {
                    const QTextFragment frag = f.fragment();
                    if (frag.isValid())
                        line += QFontMetricsF(frag.charFormat().font()).horizontalAdvance(frag.text());
                }
                widths[c] = std::max(widths[c], line + padding);
            }
        }
    }
    QVector<QTextLength> out;
    if (format.width().type() == QTextLength::PercentageLength) {
        double total = 0;
        for (double w : widths)
            total += w + tableExtra;
        for (double w : widths)
            out << QTextLength(QTextLength::PercentageLength, total > 0 ? 100.0 * (w + tableExtra) / total : 0);
        return out;
    }
    for (double w : widths)
        out << QTextLength(QTextLength::FixedLength, std::ceil(w + tableExtra));
    return out;
}

QTextTable* lastTopTable(QTextDocument* doc, int before)
{
    QTextTable* found = nullptr;
    for (QTextFrame* frame : doc->rootFrame()->childFrames()) {
        if (frame->firstPosition() >= before)
            break;
        if (auto* table = qobject_cast<QTextTable*>(frame))
            found = table;
        else
            found = nullptr;
    }
    return found;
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

QByteArray THTMLViewer::ReadLocalResource(const QString& path)
{
    // A row or a report names the file: only a regular file outside the
    // kernel's and the devices' trees is read, and never more than its own
    // size, within the bound. A file of /proc reports no size and may give
    // without end; a device or a pipe could block or never end.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    for (const char* tree : {"/proc/", "/sys/", "/dev/"})
        if (canonical.startsWith(QLatin1String(tree)))
            return {};
    const int fd = ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat st {};
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= MaxResourceBytes) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    return bytes;
}

QVariant THTMLViewer::loadResource(int type, const QUrl& name)
{
    // Nothing is fetched from the network, and nothing but files.
    QString path;
    if (name.isLocalFile())
        path = name.toLocalFile();
    else if (name.scheme().isEmpty())
        path = name.path();
    else
        return {};
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).isRelative() && !BaseFolder.isEmpty())
        path = QDir(BaseFolder).filePath(path);
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)
        return {};
    const QByteArray bytes = ReadLocalResource(path);
    if (bytes.isEmpty()) {
        // Given nothing, the document reads the file itself, without bound:
        // a file that is there but refused gets an empty resource instead.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return {};
        if (type == QTextDocument::StyleSheetResource)
            return QStringLiteral(" ");
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    if (type == QTextDocument::StyleSheetResource)
        return htmldoc::decodeHtml(bytes);
    return bytes;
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
        b->setIcon(style()->standardIcon(icon));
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
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(10);
        FrameViewer->document()->setDefaultFont(font);
        QPalette palette = FrameViewer->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        FrameViewer->setPalette(palette);
    }
    FrameViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(FrameViewer, 1);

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
    splitter_.reset();
    columnWidths_.clear();
    widthTexts_.clear();
    hasBodyMargins_ = false;
    FrameViewer->clear();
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
    // The body's margins: its legacy attributes, else its style rule.
    const QString attrs[4] = {QStringLiteral("leftmargin"), QStringLiteral("topmargin"),
                              QStringLiteral("rightmargin"), QStringLiteral("bottommargin")};
    int margins[4] = {-1, -1, -1, -1};
    for (int s = 0; s < 4; ++s) {
        QString v = htmldoc::attributeOf(splitter->bodyTag(), attrs[s]);
        if (v.isEmpty())
            v = splitter->facts().bodyMargin[s];
        if (!v.isEmpty())
            margins[s] = htmldoc::pixelsOf(v);
    }
    if (margins[2] < 0 && margins[0] >= 0)
        margins[2] = margins[0];
    if (margins[3] < 0 && margins[1] >= 0)
        margins[3] = margins[1];
    hasBodyMargins_ = std::any_of(std::begin(margins), std::end(margins), [](int m) { return m >= 0; });
    const int dflt = int(FrameViewer->document()->documentMargin());
    bodyMargins_ = QMargins(margins[0] < 0 ? dflt : margins[0], margins[1] < 0 ? dflt : margins[1],
                            margins[2] < 0 ? dflt : margins[2], margins[3] < 0 ? dflt : margins[3]);

    FrameViewer->setHtml(splitter->first());
    FrameViewer->document()->setUndoRedoEnabled(false);
    applyBodyMargins();
    splitter_ = std::move(splitter);
    partsPerPass_ = 1;
    pendingAnchor_ = anchor;
    applyAnchor();
    if (splitter_->atEnd())
        endLoad();
    else
        chunkTimer_->start();
}

void THTMLViewFrame::applyBodyMargins()
{
    if (!hasBodyMargins_)
        return;
    QTextFrame* root = FrameViewer->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setLeftMargin(bodyMargins_.left());
    format.setTopMargin(bodyMargins_.top());
    format.setRightMargin(bodyMargins_.right());
    format.setBottomMargin(bodyMargins_.bottom());
    root->setFrameFormat(format);
}

bool THTMLViewFrame::IsLoading() const { return splitter_ && !splitter_->atEnd(); }

void THTMLViewFrame::appendPiece(QTextCursor& cursor, const THTMLDocumentPiece& piece)
{
    QTextDocument* doc = cursor.document();
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    if (piece.continuesTable && columnWidths_.isEmpty()) {
        // The first part of this table gets widths of its own content, and
        // every later part the same.
        if (QTextTable* base = lastTopTable(doc, start)) {
            widthTexts_.clear();
            for (const QTextLength& w : measureColumns(base))
                widthTexts_ << (w.type() == QTextLength::PercentageLength
                                    ? QString::number(w.rawValue(), 'f', 2) + u'%'
                                    : QString::number(int(w.rawValue())));
            for (const QString& w : std::as_const(widthTexts_))
                columnWidths_ << (w.endsWith(u'%') ? QTextLength(QTextLength::PercentageLength, w.chopped(1).toDouble())
                                                   : QTextLength(QTextLength::FixedLength, w.toDouble()));
            QTextTableFormat format = base->format();
            format.setColumnWidthConstraints(columnWidths_);
            format.setBottomMargin(0);
            base->setFormat(format);
        }
    }
    if (piece.continuesTable) {
        // The block the last part left behind it would open a gap between
        // the parts of a table. Only its block format changes: its
        // character format is kept by the end of the table before it, and
        // changing that would lay the whole table out again.
        QTextBlock before = cursor.block();
        if (before.isValid() && before.length() <= 1 && !cursor.currentTable()) {
            QTextBlockFormat bf = before.blockFormat();
            bf.setLineHeight(0, QTextBlockFormat::FixedHeight);
            bf.setTopMargin(0);
            bf.setBottomMargin(0);
            cursor.setBlockFormat(bf);
        }
    }
    // The widths go into the markup of the part's first row: set on the
    // table after its insertion they would lay it out twice.
    if (piece.continuesTable && !widthTexts_.isEmpty())
        cursor.insertHtml(HTMLWithCellWidths(piece.html, widthTexts_));
    else
        cursor.insertHtml(piece.html);
    // The widths belong to one table: a part that ends inside a table it
    // began leaves the next part to measure that one.
    if (!piece.endsInTable || piece.opensTable) {
        columnWidths_.clear();
        widthTexts_.clear();
    }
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
    while ((count < 0 || added < count) && splitter_->next(piece)) {
        // A table's later parts take their widths from its first part,
        // which the document shows as a table only after the edit.
        if (piece.continuesTable && columnWidths_.isEmpty() && added > 0) {
            cursor.endEditBlock();
            cursor.beginEditBlock();
        }
        appendPiece(cursor, piece);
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
    // window may be busy.
    const qint64 spent = clock.elapsed();
    if (spent < kChunkBudgetMs && partsPerPass_ < kMaxPartsPerPass)
        ++partsPerPass_;
    else if (spent > kChunkBudgetMs * 3 / 2 && partsPerPass_ > 1)
        --partsPerPass_;
    if (splitter_->atEnd())
        endLoad();
}

void THTMLViewFrame::FinishLoad()
{
    if (!IsLoading())
        return;
    appendPieces(-1);
    endLoad();
}

void THTMLViewFrame::endLoad()
{
    chunkTimer_->stop();
    splitter_.reset();
    columnWidths_.clear();
    widthTexts_.clear();
    applyAnchor();
    emit loadFinished();
}

void THTMLViewFrame::applyAnchor(int from)
{
    if (pendingAnchor_.isEmpty())
        return;
    // An anchor in a part still to come is looked for in each part as it
    // arrives; the view stays where it is until then.
    if (FrameViewer->ScrollToBookmark(pendingAnchor_, from) || !IsLoading())
        pendingAnchor_.clear();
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
    splitter_.reset();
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

void THTMLViewFrame::HTMLCopyMenuClick() { FrameViewer->copy(); }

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
    return FrameViewer->find(text, matchCase ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags());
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

// ---- printing and PDF ----------------------------------------------------------

plat::ModalHook<bool(QPrinter&)> THTMLViewFrame::PrintDialogRunner;

std::unique_ptr<QTextDocument> THTMLViewFrame::documentForOutput()
{
    FinishLoad();
    std::unique_ptr<QTextDocument> doc(FrameViewer->document()->clone());
    // Paper is white: the page colour of the screen stays on the screen.
    QTextFrameFormat format = doc->rootFrame()->frameFormat();
    format.setBackground(Qt::white);
    doc->rootFrame()->setFrameFormat(format);
    return doc;
}

void THTMLViewFrame::PrintPages(QPrinter& printer, int fromPage, int toPage)
{
    auto doc = documentForOutput();
    printer.setFromTo(std::max(1, fromPage), std::max(1, toPage));
    printPaged(*doc, printer, fromPage, toPage);
}

bool THTMLViewFrame::Print(bool showDialog)
{
    if (location_.isEmpty())
        return false;
    FinishLoad();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(orientation_);
    QString title = DocumentName ? DocumentName() : QString();
    if (title.isEmpty())
        title = FrameViewer->document()->metaInformation(QTextDocument::DocumentTitle).trimmed();
    printer.setDocName(title.isEmpty() ? QFileInfo(location_).fileName() : title);
    if (showDialog) {
        if (!(PrintDialogRunner ? PrintDialogRunner(printer) : defaultPrintDialog(printer)))
            return false;
        if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
            PrintPages(printer, printer.fromPage(), printer.toPage());
            return true;
        }
    }
    PrintPages(printer, 1, 9999);
    return true;
}

bool THTMLViewFrame::SaveAsPDF(const QString& pdfFileName, const QString& htmlFileName)
{
    // The pages come from the document's file, read part by part as they
    // are printed, so that a long result never lies in memory whole; only a
    // document shown without a file is printed from the view.
    const QString source = location_.isEmpty() ? htmlFileName : location_;
    std::unique_ptr<QTextDocument> doc;
    THTMLViewFrame parts;
    if (source.isEmpty()) {
        doc = documentForOutput();
    } else {
        parts.showFile(source, QString());
        parts.chunkTimer_->stop();
    }
    const QTextDocument& first = doc ? *doc : *parts.FrameViewer->document();
    // A link another user planted where the file goes is not written
    // through; the pages go to a file beside the target that replaces it
    // only when whole, so a failed save keeps the old one.
    if (const QString refused = plat::plantedLinkError(pdfFileName); !refused.isEmpty())
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(pdfFileName, refused));
    QSaveFile out(pdfFileName);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(pdfFileName, out.errorString()));
    QPdfWriter writer(&out);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("Dravik Report"));
    // The name the window gives, else the document's own title; never the
    // name of the temporary file it was read from.
    QString title = DocumentName ? DocumentName() : QString();
    if (title.isEmpty())
        title = first.metaInformation(QTextDocument::DocumentTitle).trimmed();
    if (title.isEmpty())
        title = QFileInfo(source).completeBaseName();
    writer.setTitle(title);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (doc)
        printPaged(*doc, writer, 1, std::numeric_limits<int>::max());
    else
        parts.printInParts(writer);
    pagesHeldAtMost_ = parts.pagesHeldAtMost_;
    if (QString error; !plat::commitWhole(out, &error))
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(pdfFileName, error));
    return true;
}

void THTMLViewFrame::printInParts(QPagedPaintDevice& device)
{
    // A document of its own: the viewer would lay its document out to the
    // widget's width on one endless page.
    std::unique_ptr<QTextDocument> own(FrameViewer->document()->clone());
    own->setBaseUrl(FrameViewer->document()->baseUrl());
    // Without undo the text of printed pages is freed as it leaves.
    own->setUndoRedoEnabled(false);
    FrameViewer->clear();
    QTextDocument* doc = own.get();
    // Paper is white: the page colour of the screen stays on the screen.
    QTextFrameFormat format = doc->rootFrame()->frameFormat();
    format.setBackground(Qt::white);
    doc->rootFrame()->setFrameFormat(format);
    QPainter painter(&device);
    if (!painter.isActive())
        return;
    const TPageSetup setup = preparePages(*doc, device);
    // The second part gives the columns of the first table the widths that
    // every later part takes, before any page of it is printed.
    if (IsLoading())
        appendPieces(1, doc);
    // Parts are added while the document holds fewer pages than this. The
    // last page may still grow: the ones before it are printed and taken
    // out, up to a page break that splits no row. A row taller than those
    // pages asks for more of them.
    constexpr int kPagesAhead = 3;
    // Rows of the same height can make every page break split a row: the
    // most pages taken in while a clean break is looked for.
    constexpr int kMostPagesAhead = 40;
    int ahead = kPagesAhead;
    int printed = 0;
    pagesHeldAtMost_ = 0;
    auto print = [&](int upTo, qreal lastBottom = -1) {
        for (int index = 1; index <= upTo; ++index) {
            if (printed > 0)
                device.newPage();
            paintPage(painter, *doc, setup, index, ++printed, index == upTo ? lastBottom : -1);
        }
    };
    for (;;) {
        while (IsLoading() && doc->pageCount() < ahead)
            appendPieces(1, doc);
        const int pages = doc->pageCount();
        pagesHeldAtMost_ = std::max(pagesHeldAtMost_, pages);
        if (!IsLoading()) {
            print(pages);
            break;
        }
        // The last page break above the last page that splits nothing.
        TPageStart start;
        TPageStart split; // else the last one that splits a row of a table
        int splitPage = 0;
        int page = pages;
        for (; page > 1; --page) {
            start = pageStart(*doc, page, setup);
            if (start.any() && start.clean)
                break;
            if (!splitPage && start.table && start.dropRows > 1 && start.splitTop >= 0) {
                split = start;
                splitPage = page;
            }
        }
        qreal lastBottom = -1;
        if (page <= 1 && splitPage > 0 && pages >= kPagesAhead + kMostPagesAhead) {
            // The split row leaves the page it begins on unprinted and begins
            // the next one whole: each row is printed once, and the document
            // never takes in the rest of the file.
            start = split;
            --start.dropRows;
            // The row may be taller than a page: the pages from the one it
            // begins on go with it.
            page = std::min(splitPage, int(start.splitTop / setup.page.height()) + 2);
            lastBottom = start.splitTop;
        }
        if (page <= 1) {
            ahead = pages + 1;
            continue;
        }
        print(page - 1, lastBottom);
        dropBefore(*doc, start);
        ahead = kPagesAhead;
    }
    clearView();
}
