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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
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
#include <mutex>
#include <thread>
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
// The parts a window holds: every change of the window lays them out
// again, which must stay inside what a user takes for a window that
// answers.
constexpr int kHeldParts = 6;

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

// Widths as the cell attributes give them ("120", "12.50%").
QVector<QTextLength> lengthsOf(const QStringList& texts)
{
    QVector<QTextLength> out;
    for (const QString& w : texts)
        out << (w.endsWith(u'%') ? QTextLength(QTextLength::PercentageLength, w.chopped(1).toDouble())
                                 : QTextLength(QTextLength::FixedLength, w.toDouble()));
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

// A part that continues a table begins after the empty block the part
// before it left: that block must not open a gap between the table's parts.
void closeGapBefore(QTextDocument* doc, int pos)
{
    QTextCursor cursor(doc);
    cursor.setPosition(pos);
    QTextBlock before = cursor.block();
    if (before.isValid() && before.length() <= 1 && !cursor.currentTable()) {
        QTextBlockFormat bf = before.blockFormat();
        bf.setLineHeight(0, QTextBlockFormat::FixedHeight);
        bf.setTopMargin(0);
        bf.setBottomMargin(0);
        cursor.setBlockFormat(bf);
    }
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
    if (!path.isEmpty() && QFileInfo(path).isRelative() && !BaseFolder.isEmpty())
        path = QDir(BaseFolder).filePath(path);
    const QByteArray bytes =
        !path.isEmpty() && (type == QTextDocument::ImageResource || type == QTextDocument::StyleSheetResource)
        ? ReadLocalResource(path)
        : QByteArray();
    if (bytes.isEmpty()) {
        // Given nothing, the document reads the file itself, by a name of
        // its own making and without bound: a name that QFileInfo calls
        // missing (one holding a NUL byte) can still open a file of /proc.
        // So every local name refused here gets an empty resource.
        if (type == QTextDocument::ImageResource) {
            QImage blank(1, 1, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            return blank;
        }
        return QStringLiteral(" ");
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
    columnWidths_.clear();
    widthTexts_.clear();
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

    shownFile_ = fileName;
    fileBytes_ = QFileInfo(fileName).size();
    firstPart_ = splitter->first();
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
    if (!forOutput_ && splitter_->resumable())
        startIndex(fileName);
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

bool THTMLViewFrame::IsLoading() const
{
    return (splitter_ && !splitter_->atEnd() && !windowed_) || indexJob_ != nullptr;
}

void THTMLViewFrame::appendPiece(QTextCursor& cursor, const THTMLDocumentPiece& piece, int part)
{
    QTextDocument* doc = cursor.document();
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    // A table's parts line up with the widths its first part gave, also
    // when the window holds that part no longer.
    const int origin = part >= 0 && piece.continuesTable ? tableOrigin(part) : -1;
    if (origin >= 0 && widthTexts_.isEmpty() && tableWidths_.contains(origin)) {
        widthTexts_ = tableWidths_.value(origin);
        columnWidths_ = lengthsOf(widthTexts_);
    }
    if (piece.continuesTable && columnWidths_.isEmpty()) {
        // The first part of this table gets widths of its own content, and
        // every later part the same.
        if (QTextTable* base = lastTopTable(doc, start)) {
            widthTexts_.clear();
            for (const QTextLength& w : measureColumns(base))
                widthTexts_ << (w.type() == QTextLength::PercentageLength
                                    ? QString::number(w.rawValue(), 'f', 2) + u'%'
                                    : QString::number(int(w.rawValue())));
            columnWidths_ = lengthsOf(widthTexts_);
            QTextTableFormat format = base->format();
            format.setColumnWidthConstraints(columnWidths_);
            format.setBottomMargin(0);
            base->setFormat(format);
            if (origin >= 0)
                tableWidths_.insert(origin, widthTexts_);
        }
    }
    if (piece.continuesTable) {
        // Only the block format of the block the last part left changes:
        // its character format is kept by the end of the table before it,
        // and changing that would lay the whole table out again.
        closeGapBefore(doc, cursor.position());
    }
    // The widths go into the markup of the part's first row: set on the
    // table after its insertion they would lay it out twice.
    if (piece.continuesTable && !widthTexts_.isEmpty())
        cursor.insertHtml(HTMLWithCellWidths(piece.html, widthTexts_));
    else
        cursor.insertHtml(piece.html);
    // The first part of a table shown again takes the widths its later
    // parts have.
    if (part >= 0 && piece.endsInTable && tableWidths_.contains(part))
        if (QTextTable* table = lastTopTable(doc, doc->characterCount())) {
            QTextTableFormat format = table->format();
            format.setColumnWidthConstraints(lengthsOf(tableWidths_.value(part)));
            format.setBottomMargin(0);
            table->setFormat(format);
        }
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
    while (count < 0 || added < count) {
        // The view's own document holds at most a window of parts.
        const int most = splitter_->resumable() && longBySize(fileBytes_, firstPart_.size()) ? kHeldParts : kWholeParts;
        if (!target && filling_ && int(partStarts_.size()) >= most && !splitter_->atEnd()) {
            windowed_ = true;
            break;
        }
        const int part = target ? -1 : nextPart_;
        if (target ? !splitter_->next(piece) : !takePart(part, piece))
            break;
        // A table's later parts take their widths from its first part,
        // which the document shows as a table only after the edit.
        if (piece.continuesTable && columnWidths_.isEmpty() && added > 0) {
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
    // window may be busy.
    const qint64 spent = clock.elapsed();
    if (spent < kChunkBudgetMs && partsPerPass_ < kMaxPartsPerPass)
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
        FrameViewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        PositionBar->show();
        measureHeldParts();
        syncPositionBar();
        if (pendingEdge_ > 0 && index_)
            GoToEnd();
    }
    columnWidths_.clear();
    widthTexts_.clear();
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

bool THTMLViewFrame::showBookmarkPart(const QString& name)
{
    if (!index_)
        return false;
    auto file = std::make_unique<QFile>(shownFile_);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    const QRegularExpression anchor(QStringLiteral("<a\\s[^>]*\\b(name|id)\\s*=\\s*[\"']?%1([\"'\\s>]|/>)")
                                        .arg(QRegularExpression::escape(name)),
                                    QRegularExpression::CaseInsensitiveOption);
    THTMLDocumentSplitter reader(std::move(file));
    THTMLDocumentPiece piece;
    piece.html = reader.first();
    for (int part = 0;; ++part) {
        const bool held = part >= windowFirst_ && part < windowFirst_ + int(partStarts_.size());
        if (!held && piece.html.contains(anchor)) {
            holdPartsFrom(part, 2 * FrameViewer->viewport()->height());
            measureHeldParts();
            const bool shown = FrameViewer->ScrollToBookmark(name);
            syncPositionBar();
            return shown;
        }
        if (!reader.next(piece))
            return false;
    }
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


// ---- the window of a long document --------------------------------------------

// The look for the parts' starts, on a thread of its own: it reads the file
// through, and the window answers meanwhile.
struct THTMLViewFrame::TIndexJob {
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::shared_ptr<THTMLPartIndex> result; // once done
    std::thread thread;
};

void THTMLViewFrame::startIndex(const QString& fileName)
{
    stopIndex();
    auto job = std::make_shared<TIndexJob>();
    indexJob_ = job;
    QPointer<THTMLViewFrame> self(this);
    job->thread = std::thread([job, fileName, self] {
        auto index = std::make_shared<THTMLPartIndex>(IndexHTMLDocument(fileName, &job->stop));
        {
            std::lock_guard<std::mutex> hold(job->lock);
            job->result = std::move(index);
        }
        // The frame takes the result from the event loop; a frame that
        // went, or that shows another file, takes nothing.
        QMetaObject::invokeMethod(
            qApp,
            [job, self] {
                if (self && self->indexJob_ == job)
                    self->takeIndex();
            },
            Qt::QueuedConnection);
    });
}

void THTMLViewFrame::stopIndex()
{
    if (!indexJob_)
        return;
    indexJob_->stop = true;
    if (indexJob_->thread.joinable())
        indexJob_->thread.join();
    indexJob_.reset();
    index_.reset();
}

void THTMLViewFrame::takeIndex()
{
    if (!indexJob_)
        return;
    if (indexJob_->thread.joinable())
        indexJob_->thread.join();
    std::shared_ptr<THTMLPartIndex> index;
    {
        std::lock_guard<std::mutex> hold(indexJob_->lock);
        index = indexJob_->result;
    }
    indexJob_.reset();
    if (index && index->complete)
        index_ = std::move(index);
    if (windowed_) {
        heights_.resize(size_t(PartCount()), -1);
        syncPositionBar();
        applyAnchor();
        if (pendingEdge_ != 0)
            pendingEdge_ > 0 ? GoToEnd() : GoToStart();
        else if (pendingPosition_ >= 0)
            windowTimer_->start();
    }
    maybeFinished();
}

int THTMLViewFrame::PartCount() const
{
    if (index_)
        return index_->parts();
    const int seen = std::max(nextPart_, windowFirst_ + int(partStarts_.size()));
    if (!windowed_ || piecesTaken_ == 0)
        return seen;
    // Parts hold about as many characters as their file's bytes.
    const qint64 perPart = std::max<qint64>(1, pieceChars_ / piecesTaken_);
    return std::max<int>(seen, 1 + int((fileBytes_ - firstPart_.size()) / perPart));
}

int THTMLViewFrame::tableOrigin(int part) const
{
    if (index_ && part < int(index_->tableFrom.size()))
        return index_->tableFrom[size_t(part)];
    return part < int(seenTableFrom_.size()) ? seenTableFrom_[size_t(part)] : -1;
}

bool THTMLViewFrame::takePart(int part, THTMLDocumentPiece& piece)
{
    piece = THTMLDocumentPiece();
    if (part == 0) {
        piece.html = firstPart_;
        return !firstPart_.isEmpty();
    }
    if (!splitter_)
        return false;
    if (part != nextPart_) {
        // Read from where the part begins.
        if (!index_ || part >= index_->parts())
            return false;
        auto file = std::make_unique<QFile>(shownFile_);
        if (!file->open(QIODevice::ReadOnly))
            return false;
        splitter_ = std::make_unique<THTMLDocumentSplitter>(std::move(file), *splitter_, index_->starts[size_t(part - 1)]);
        nextPart_ = part;
    }
    if (!splitter_->next(piece))
        return false;
    ++nextPart_;
    if (part == int(seenTableFrom_.size())) {
        // The index's rule, for the parts taken in order before it is there.
        seenTableFrom_.push_back(!piece.continuesTable ? -1 : previousOnlyContinues_ ? seenTableFrom_.back() : part - 1);
        previousOnlyContinues_ = piece.continuesTable && !piece.opensTable;
    }
    if (!index_) {
        pieceChars_ += piece.html.size();
        ++piecesTaken_;
    }
    return true;
}

namespace {

// The top of the document's text at pos, in the document's pixels.
qreal topAt(QTextDocument* doc, int pos)
{
    return doc->documentLayout()->blockBoundingRect(doc->findBlock(pos)).top();
}

} // namespace

bool THTMLViewFrame::appendPart()
{
    const int part = windowFirst_ + int(partStarts_.size());
    THTMLDocumentPiece piece;
    if (!takePart(part, piece))
        return false;
    QTextCursor cursor(FrameViewer->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    partStarts_.push_back(cursor.position());
    appendPiece(cursor, piece, part);
    cursor.endEditBlock();
    columnWidths_.clear();
    widthTexts_.clear();
    return true;
}

bool THTMLViewFrame::prependPart()
{
    if (windowFirst_ == 0)
        return false;
    const int part = windowFirst_ - 1;
    THTMLDocumentPiece piece;
    if (!takePart(part, piece))
        return false;
    QTextDocument* doc = FrameViewer->document();
    QScrollBar* bar = FrameViewer->verticalScrollBar();
    const int before = doc->characterCount();
    const bool nextContinues = tableOrigin(windowFirst_) >= 0;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(0);
    QString html = piece.html;
    const int origin = piece.continuesTable ? tableOrigin(part) : -1;
    if (origin >= 0 && tableWidths_.contains(origin))
        html = HTMLWithCellWidths(html, tableWidths_.value(origin));
    cursor.insertHtml(html);
    const int added = doc->characterCount() - before;
    for (int& start : partStarts_)
        start += added;
    partStarts_.insert(partStarts_.begin(), 0);
    if (nextContinues)
        closeGapBefore(doc, partStarts_[1]);
    cursor.endEditBlock();
    if (piece.endsInTable && tableWidths_.contains(part))
        if (QTextTable* table = lastTopTable(doc, partStarts_[1] + 1)) {
            QTextTableFormat format = table->format();
            format.setColumnWidthConstraints(lengthsOf(tableWidths_.value(part)));
            format.setBottomMargin(0);
            table->setFormat(format);
        }
    windowFirst_ = part;
    // What was in view stays there: the text above it grew by the part.
    const qreal grown = topAt(doc, partStarts_[1]);
    doc->size();
    syncing_ = true;
    bar->setValue(bar->value() + qRound(grown));
    syncing_ = false;
    return true;
}

void THTMLViewFrame::dropFirstPart()
{
    if (partStarts_.size() < 2)
        return;
    QTextDocument* doc = FrameViewer->document();
    QScrollBar* bar = FrameViewer->verticalScrollBar();
    const qreal shrunk = topAt(doc, partStarts_[1]);
    if (size_t(windowFirst_) < heights_.size())
        heights_[size_t(windowFirst_)] = shrunk;
    QTextCursor cursor(doc);
    cursor.setPosition(0);
    cursor.setPosition(partStarts_[1], QTextCursor::KeepAnchor);
    const int removed = partStarts_[1];
    cursor.removeSelectedText();
    partStarts_.erase(partStarts_.begin());
    for (int& start : partStarts_)
        start -= removed;
    ++windowFirst_;
    doc->size();
    syncing_ = true;
    bar->setValue(std::max(0, bar->value() - qRound(shrunk)));
    syncing_ = false;
}

void THTMLViewFrame::dropLastPart()
{
    if (partStarts_.size() < 2)
        return;
    QTextCursor cursor(FrameViewer->document());
    cursor.setPosition(partStarts_.back());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    partStarts_.pop_back();
    // The splitter goes on after the last part held no longer.
    nextPart_ = -1;
}

void THTMLViewFrame::holdPartsFrom(int first, qreal height)
{
    QTextDocument* doc = FrameViewer->document();
    const bool syncing = std::exchange(syncing_, true);
    FrameViewer->setHtml(splitter_->emptyDocument());
    doc->setUndoRedoEnabled(false);
    applyBodyMargins();
    partStarts_.clear();
    windowFirst_ = first;
    columnWidths_.clear();
    widthTexts_.clear();
    const int parts = PartCount();
    while (int(partStarts_.size()) < kHeldParts && windowFirst_ + int(partStarts_.size()) < parts
           && (partStarts_.size() < 2 || doc->size().height() < height))
        if (!appendPart())
            break;
    syncing_ = syncing;
}

void THTMLViewFrame::measureHeldParts()
{
    QTextDocument* doc = FrameViewer->document();
    heights_.resize(size_t(std::max(PartCount(), windowFirst_ + int(partStarts_.size()))), -1);
    const qreal total = doc->size().height();
    for (size_t i = 0; i < partStarts_.size(); ++i) {
        const qreal top = i == 0 ? 0 : topAt(doc, partStarts_[i]);
        const qreal bottom = i + 1 < partStarts_.size() ? topAt(doc, partStarts_[i + 1]) : total;
        heights_[size_t(windowFirst_) + i] = std::max<qreal>(1, bottom - top);
    }
}

qreal THTMLViewFrame::partHeight(int part) const
{
    if (part >= 0 && size_t(part) < heights_.size() && heights_[size_t(part)] >= 0)
        return heights_[size_t(part)];
    // An unseen part is as high as the parts seen after the first.
    qreal sum = 0;
    int n = 0;
    for (size_t k = 1; k < heights_.size(); ++k)
        if (heights_[k] >= 0) {
            sum += heights_[k];
            ++n;
        }
    return n > 0 ? sum / n : 3000;
}

qreal THTMLViewFrame::partOffset(int part) const
{
    qreal known = 0, sum = 0;
    int unknown = 0;
    for (int k = 0; k < part; ++k) {
        if (size_t(k) < heights_.size() && heights_[size_t(k)] >= 0)
            known += heights_[size_t(k)];
        else
            ++unknown;
    }
    sum = known;
    if (unknown > 0)
        sum += unknown * partHeight(-1);
    return sum;
}

int THTMLViewFrame::partAt(qreal y) const
{
    const int parts = PartCount();
    const qreal unseen = partHeight(-1);
    qreal top = 0;
    for (int k = 0; k < parts; ++k) {
        const qreal h = size_t(k) < heights_.size() && heights_[size_t(k)] >= 0 ? heights_[size_t(k)] : unseen;
        if (y < top + h)
            return k;
        top += h;
    }
    return std::max(0, parts - 1);
}

void THTMLViewFrame::syncPositionBar()
{
    if (!windowed_)
        return;
    QScrollBar* inner = FrameViewer->verticalScrollBar();
    const int view = FrameViewer->viewport()->height();
    const qreal total = partOffset(PartCount());
    syncing_ = true;
    PositionBar->setRange(0, std::max(0, qRound(total) - view));
    PositionBar->setPageStep(view);
    PositionBar->setSingleStep(inner->singleStep());
    PositionBar->setValue(qRound(partOffset(windowFirst_)) + inner->value());
    syncing_ = false;
}

void THTMLViewFrame::jumpTo(qreal y)
{
    const int part = partAt(y);
    if (part > 0 && !index_) {
        // Where the part begins is not known yet.
        pendingPosition_ = y;
        return;
    }
    const int view = FrameViewer->viewport()->height();
    const int first = std::max(0, part - 1);
    holdPartsFrom(first, (y - partOffset(first)) + 2 * view);
    measureHeldParts();
    QScrollBar* inner = FrameViewer->verticalScrollBar();
    syncing_ = true;
    inner->setValue(qRound(y - partOffset(windowFirst_)));
    syncing_ = false;
    syncPositionBar();
}

void THTMLViewFrame::keepWindowAround()
{
    if (!windowed_ || filling_)
        return;
    if (pendingPosition_ >= 0) {
        const qreal y = std::exchange(pendingPosition_, -1);
        const qreal from = partOffset(windowFirst_);
        QScrollBar* inner = FrameViewer->verticalScrollBar();
        if (y >= from && y <= from + inner->maximum()) {
            syncing_ = true;
            inner->setValue(qRound(y - from));
            syncing_ = false;
        } else {
            jumpTo(y);
            return;
        }
    }
    // One part a pass, while the view is within a screen of an end of what
    // the window holds.
    QScrollBar* inner = FrameViewer->verticalScrollBar();
    const int view = std::max(1, FrameViewer->viewport()->height());
    bool moved = false;
    if (inner->maximum() - inner->value() < view && windowFirst_ + int(partStarts_.size()) < PartCount()) {
        moved = appendPart();
        if (moved && int(partStarts_.size()) > kHeldParts)
            dropFirstPart();
    } else if (inner->value() < view && windowFirst_ > 0) {
        moved = prependPart();
        if (moved && int(partStarts_.size()) > kHeldParts)
            dropLastPart();
    }
    measureHeldParts();
    syncPositionBar();
    if (moved)
        windowTimer_->start();
}

void THTMLViewFrame::GoToStart()
{
    pendingEdge_ = 0;
    if (windowed_ && windowFirst_ > 0)
        holdPartsFrom(0, 2 * FrameViewer->viewport()->height());
    measureHeldParts();
    FrameViewer->moveCursor(QTextCursor::Start);
    syncing_ = true;
    FrameViewer->verticalScrollBar()->setValue(0);
    syncing_ = false;
    syncPositionBar();
}

void THTMLViewFrame::GoToEnd()
{
    if (windowed_ || filling_) {
        if (!index_ || filling_) {
            // The end is found once every part's start is known.
            pendingEdge_ = 1;
            return;
        }
        pendingEdge_ = 0;
        const int parts = PartCount();
        if (windowFirst_ + int(partStarts_.size()) < parts) {
            // Enough parts before the last to fill the view.
            int first = parts - 1;
            const qreal view = FrameViewer->viewport()->height();
            while (first > 0 && partOffset(parts) - partOffset(first) < 2 * view)
                --first;
            holdPartsFrom(std::max(0, first - 1), 1e12);
        }
        measureHeldParts();
    }
    FrameViewer->moveCursor(QTextCursor::End);
    QScrollBar* inner = FrameViewer->verticalScrollBar();
    syncing_ = true;
    inner->setValue(inner->maximum());
    syncing_ = false;
    syncPositionBar();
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
    FinishLoad();
    printer.setFromTo(std::max(1, fromPage), std::max(1, toPage));
    // A long document's pages come from its file: the view holds a part.
    if (windowed_) {
        printFile(printer, shownFile_, fromPage, toPage);
        return;
    }
    auto doc = documentForOutput();
    printPaged(*doc, printer, fromPage, toPage);
}

void THTMLViewFrame::printFile(QPagedPaintDevice& device, const QString& fileName, int fromPage, int toPage)
{
    THTMLViewFrame parts;
    parts.forOutput_ = true;
    parts.showFile(fileName, QString());
    parts.chunkTimer_->stop();
    parts.printInParts(device, fromPage, toPage);
    pagesHeldAtMost_ = parts.pagesHeldAtMost_;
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
    QString title;
    if (source.isEmpty()) {
        doc = documentForOutput();
        title = doc->metaInformation(QTextDocument::DocumentTitle).trimmed();
    } else {
        THTMLViewFrame head;
        head.forOutput_ = true;
        head.showFile(source, QString());
        title = head.FrameViewer->document()->metaInformation(QTextDocument::DocumentTitle).trimmed();
    }
    // The pages go to a file beside the target that replaces it only when
    // whole, so a failed save keeps the old one.
    plat::SafeFile out(pdfFileName);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(pdfFileName, out.errorString()));
    QPdfWriter writer(&out);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("Dravik Report"));
    // The name the window gives, else the document's own title; never the
    // name of the temporary file it was read from.
    if (const QString named = DocumentName ? DocumentName() : QString(); !named.isEmpty())
        title = named;
    if (title.isEmpty())
        title = QFileInfo(source).completeBaseName();
    writer.setTitle(title);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (doc)
        printPaged(*doc, writer, 1, std::numeric_limits<int>::max());
    else
        printFile(writer, source, 1, std::numeric_limits<int>::max());
    if (!out.commit())
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(pdfFileName, out.errorString()));
    return true;
}

void THTMLViewFrame::printInParts(QPagedPaintDevice& device, int fromPage, int toPage)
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
    int painted = 0;
    auto print = [&](int upTo, qreal lastBottom = -1) {
        for (int index = 1; index <= upTo; ++index) {
            ++printed;
            if (printed < fromPage || printed > toPage)
                continue;
            if (painted++ > 0)
                device.newPage();
            paintPage(painter, *doc, setup, index, printed, index == upTo ? lastBottom : -1);
        }
    };
    for (;;) {
        if (printed >= toPage)
            break;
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
