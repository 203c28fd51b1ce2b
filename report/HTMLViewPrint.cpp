// Printing and PDF of the result view. A document the view holds whole is
// printed from a copy of it; a long one from its file, read part by part as
// its pages are printed, so that neither the view's window nor the paper
// ever needs the whole result laid out at once.

#include "HTMLViewFrame.h"

#include "HTMLDocumentSplitter.h"

#include "CommonRoutines.h"
#include "Exception.h"
#include "MessageBoxPresenter.h"
#include "SafeFile.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace {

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

// A print job stopped on the way is aborted while its painter is still
// active, rather than sent half; a stopped PDF is left to its caller, which
// keeps no file of it.
void abortPrintJob(QPagedPaintDevice& device)
{
    if (auto* printer = dynamic_cast<QPrinter*>(&device))
        printer->abort();
}

// Prints the document on the device's pages as QTextDocument::print does
// (2 cm margins, the page number under the text), but with every page's
// drawing clipped to the area inside its margins: a table that runs over a
// page break would otherwise paint its background into the margins and
// across the gap between the pages.
// goesOn is asked after every page whether to go on.
void printPaged(QTextDocument& doc, QPagedPaintDevice& device, int fromPage, int toPage,
                const std::function<bool(int)>& goesOn)
{
    QPainter painter(&device);
    if (!painter.isActive())
        return;
    const TPageSetup setup = preparePages(doc, device);
    const int last = std::min(toPage, doc.pageCount());
    int done = 0;
    for (int index = std::max(1, fromPage); index <= last; ++index) {
        if (index > std::max(1, fromPage))
            device.newPage();
        paintPage(painter, doc, setup, index, index);
        if (!goesOn(++done)) {
            abortPrintJob(device);
            return;
        }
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

// A document read for its title only: it loads no image or style file its
// text names (a plain document would read any file, /proc's too, whole).
class TTitleDocument : public QTextDocument {
public:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// The title of a document file, read from its head alone: its rows are
// laid out only as its pages are printed.
QString titleOfFile(const QString& fileName)
{
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        return QString();
    THTMLDocumentSplitter splitter(std::move(file));
    TTitleDocument head;
    // A document without a body is its head; its first part is its whole text.
    head.setHtml(splitter.bodyTag().isEmpty() ? splitter.first() : splitter.emptyDocument());
    return head.metaInformation(QTextDocument::DocumentTitle).trimmed();
}

} // namespace

plat::ModalHook<bool(QPrinter&)> THTMLViewFrame::PrintDialogRunner;

std::unique_ptr<QTextDocument> THTMLViewFrame::documentForOutput()
{
    FinishLoad();
    // A child of the viewer, so that its pictures come from the viewer's
    // bounded loader and not from the document's own reads.
    std::unique_ptr<QTextDocument> doc(FrameViewer->document()->clone(FrameViewer));
    // Paper is white: the page colour of the screen stays on the screen.
    QTextFrameFormat format = doc->rootFrame()->frameFormat();
    format.setBackground(Qt::white);
    doc->rootFrame()->setFrameFormat(format);
    return doc;
}

void THTMLViewFrame::PrintPages(QPrinter& printer, int fromPage, int toPage)
{
    outputCancelled_ = false;
    printer.setFromTo(std::max(1, fromPage), std::max(1, toPage));
    // A document shown from a file is printed from the file, read part by
    // part as its pages need it, as its PDF is: neither the part the view
    // holds of a long one nor the whole of a shorter one is laid out on
    // paper in one step, and the view need not finish its load first.
    if (!shownFile_.isEmpty()) {
        printFile(printer, shownFile_, fromPage, toPage);
        return;
    }
    FinishLoad();
    auto doc = documentForOutput();
    printPaged(*doc, printer, fromPage, toPage, [this](int pages) { return outputGoesOn(pages); });
}

bool THTMLViewFrame::outputGoesOn(int pages)
{
    if (!outputCancelled_ && OnOutputProgress && !OnOutputProgress(pages))
        outputCancelled_ = true;
    return !outputCancelled_;
}

void THTMLViewFrame::printFile(QPagedPaintDevice& device, const QString& fileName, int fromPage, int toPage)
{
    THTMLViewFrame parts;
    parts.forOutput_ = true;
    parts.OnOutputProgress = [this](int pages) { return outputGoesOn(pages); };
    parts.showFile(fileName, QString());
    parts.chunkTimer_->stop();
    if (!outputGoesOn(0))
        return;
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
            return !outputCancelled_;
        }
    }
    PrintPages(printer, 1, 9999);
    return !outputCancelled_;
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
        title = titleOfFile(source);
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
    outputCancelled_ = false;
    if (doc)
        printPaged(*doc, writer, 1, std::numeric_limits<int>::max(), [this](int pages) { return outputGoesOn(pages); });
    else
        printFile(writer, source, 1, std::numeric_limits<int>::max());
    // Stopped: the file beside the target goes, the target stays as it was.
    if (outputCancelled_)
        return false;
    if (!out.commit())
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(pdfFileName, out.errorString()));
    return true;
}

void THTMLViewFrame::printInParts(QPagedPaintDevice& device, int fromPage, int toPage)
{
    // A document of its own: the viewer would lay its document out to the
    // widget's width on one endless page. A child of the viewer, so that
    // its pictures come from the viewer's bounded loader.
    std::unique_ptr<QTextDocument> own(FrameViewer->document()->clone(FrameViewer));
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
    // Every step below lays out at most a part or the pages held, and the
    // window is answered between them: the first part laid out on paper,
    // then the second one, which gives the columns of the first table the
    // widths that every later part takes, before any page of it is printed.
    doc->pageCount();
    if (!outputGoesOn(0)) {
        abortPrintJob(device);
        clearView();
        return;
    }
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
    // False once the output was stopped.
    auto print = [&](int upTo, qreal lastBottom = -1) {
        for (int index = 1; index <= upTo; ++index) {
            ++printed;
            if (printed < fromPage || printed > toPage)
                continue;
            if (painted++ > 0)
                device.newPage();
            paintPage(painter, *doc, setup, index, printed, index == upTo ? lastBottom : -1);
            if (!outputGoesOn(painted))
                return false;
        }
        return true;
    };
    bool stopped = false;
    for (;;) {
        if (printed >= toPage)
            break;
        while (!stopped && IsLoading() && doc->pageCount() < ahead) {
            appendPieces(1, doc);
            stopped = !outputGoesOn(painted);
        }
        if (stopped)
            break;
        const int pages = doc->pageCount();
        pagesHeldAtMost_ = std::max(pagesHeldAtMost_, pages);
        if (!IsLoading()) {
            stopped = !print(pages);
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
        if (!print(page - 1, lastBottom)) {
            stopped = true;
            break;
        }
        dropBefore(*doc, start);
        // What is left is laid out again from its new top: a step of its own.
        doc->pageCount();
        if (!outputGoesOn(painted)) {
            stopped = true;
            break;
        }
        ahead = kPagesAhead;
    }
    if (stopped)
        abortPrintJob(device);
    clearView();
}
