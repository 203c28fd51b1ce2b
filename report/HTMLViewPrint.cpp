// Printing and PDF of the result view. A document shown from a file is
// printed from that file, read part by part as its pages are printed, on a
// thread of its own (see HTMLPaper.h): the window keeps only the progress,
// Cancel and the hand-over of the file. A document shown without a file,
// always a short one, is printed from a copy of the view's.

#include "HTMLViewFrame.h"

#include "HTMLDocumentSplitter.h"
#include "HTMLPaper.h"

#include "CommonRoutines.h"
#include "Exception.h"
#include "MessageBoxPresenter.h"
#include "SafeFile.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextDocument>
#include <QTextFrame>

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
    FrameViewer->EnsureDocumentFont();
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
        // Nothing but the job uses the printer until it is over.
        printFile([&printer](const auto& print) { print(printer); }, shownFile_, fromPage, toPage, true);
        return;
    }
    FinishLoad();
    auto doc = documentForOutput();
    htmlpaper::printPaged(*doc, printer, sourceDpi(), fromPage, toPage, [this](int pages) { return outputGoesOn(pages); });
}

bool THTMLViewFrame::outputGoesOn(int pages)
{
    if (!outputCancelled_ && OnOutputProgress && !OnOutputProgress(pages))
        outputCancelled_ = true;
    return !outputCancelled_;
}

QSizeF THTMLViewFrame::sourceDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QSizeF(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()) : QSizeF(96, 96);
}

void THTMLViewFrame::printFile(const std::function<void(const std::function<void(QPagedPaintDevice&)>&)>& withDevice,
                               const QString& fileName, int fromPage, int toPage, bool printing)
{
    outputThread_ = std::thread::id();
    // The window is answered at once, before the first page is laid out.
    if (!outputGoesOn(0))
        return;
    htmlpaper::TFileRequest request;
    request.fileName = fileName;
    request.fromPage = fromPage;
    request.toPage = toPage;
    request.sourceDpi = sourceDpi();
    FrameViewer->EnsureDocumentFont();
    request.font = FrameViewer->document()->defaultFont();
    htmlpaper::TFileJob job(std::move(request), withDevice);
    // How often the window is asked while no page is done: often enough
    // for it to answer a key at once; it throttles itself beyond that.
    constexpr int kAnswerMs = 20;
    int told = 0;
    while (!job.waitFor(kAnswerMs)) {
        told = job.pages();
        if (!outputGoesOn(told))
            job.cancel();
    }
    job.rethrowFailure();
    pagesHeldAtMost_ = job.pagesHeldAtMost();
    outputThread_ = job.layoutThread();
    // The last pages are told too. A print job is over by then: a stop
    // asked now is too late for it, and it is not called stopped; a PDF
    // is still dropped.
    if (!job.cancelled() && job.pages() != told && !outputGoesOn(job.pages()) && printing)
        outputCancelled_ = false;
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
    // The name the window gives, else the document's own title; never the
    // name of the temporary file it was read from.
    if (const QString named = DocumentName ? DocumentName() : QString(); !named.isEmpty())
        title = named;
    if (title.isEmpty())
        title = QFileInfo(source).completeBaseName();
    // Made where its pages are painted: on the job's thread for a file.
    auto withWriter = [&out, title](const std::function<void(QPagedPaintDevice&)>& print) {
        QPdfWriter writer(&out);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Dravik Report"));
        writer.setTitle(title);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        print(writer);
    };
    outputCancelled_ = false;
    if (doc)
        withWriter([&](QPagedPaintDevice& writer) {
            htmlpaper::printPaged(*doc, writer, sourceDpi(), 1, std::numeric_limits<int>::max(),
                                  [this](int pages) { return outputGoesOn(pages); });
        });
    else
        printFile(withWriter, source, 1, std::numeric_limits<int>::max(), false);
    // Stopped: the file beside the target goes, the target stays as it was.
    if (outputCancelled_)
        return false;
    if (!out.commit())
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(pdfFileName, out.errorString()));
    return true;
}
