// Result documents printed and saved as PDF: any bytes, as a result file,
// go through the view's print path (the PDF from the file, part by part,
// and the print of the view's copy) without a fault, and the files of /proc
// or devices a row names never hang or exhaust it.

#include "FuzzSupport.h"

#include "HTMLViewFrame.h"

#include <QApplication>
#include <QPrinter>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The frame is a widget: it needs a widget application, and no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz_htmlprint";
    static char* argv[] = {name, nullptr};
    [[maybe_unused]] static QApplication* app = new QApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = qzfuzz::writeTempFile(QStringLiteral("doc.html"), qzfuzz::bytes(data, size));
    const QString pdf = qzfuzz::tempDir() + QStringLiteral("/doc.pdf");
    const QString printed = qzfuzz::tempDir() + QStringLiteral("/printed.pdf");
    THTMLViewFrame frame;
    frame.Init();
    frame.LoadFile(file);
    frame.SaveAsPDF(pdf, QString());
    THTMLViewFrame::PrintDialogRunner.set([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    frame.Print(true);
    THTMLViewFrame::PrintDialogRunner.set({});
    return 0;
}
