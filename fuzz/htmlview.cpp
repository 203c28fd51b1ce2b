// Documents the result view takes in parts: any bytes, read as the view
// reads a file, are cut into parts without a fault; every part is a whole
// HTML text, and giving a part's first row widths never loses its text. The
// same bytes read piece by piece, as a file is read, give the same parts as
// their whole text. The first part is shown in the view, which reads the
// images and style files it names: files of /proc or devices named by a row
// must not hang or exhaust it. Each part found again by its place in the
// file, as a long document's window finds it, is the part read in order.

#include "FuzzSupport.h"

#include "HTMLDocumentSplitter.h"
#include "HTMLViewFrame.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The viewer is a widget: it needs a widget application, and no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz_htmlview";
    static char* argv[] = {name, nullptr};
    [[maybe_unused]] static QApplication* app = new QApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(qzfuzz::bytes(data, size));
    const THTMLDocumentParts parts = SplitHTMLDocument(text);
    QZ_FUZZ_CHECK(!parts.first.isEmpty() || text.isEmpty(), QStringLiteral("the first part is empty"));
    for (const QString& part : parts.rest) {
        QZ_FUZZ_CHECK(part.startsWith(QStringLiteral("<html>")) && part.endsWith(QStringLiteral("</html>")),
                      QStringLiteral("a part is not a whole document"));
        const QString widened = HTMLWithCellWidths(part, {QStringLiteral("10"), QStringLiteral("20%")});
        QZ_FUZZ_CHECK(widened.size() >= part.size(), QStringLiteral("widths lost text"));
    }
    // Pieces of a size the input picks, from 1 to 64 bytes.
    const QByteArray bytes = qzfuzz::bytes(data, size);
    THTMLDocumentSplitter whole(htmldoc::decodeHtml(bytes));
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    THTMLDocumentSplitter pieces(std::move(buffer), size > 0 ? 1 + data[0] % 64 : 1);
    QZ_FUZZ_CHECK(pieces.first() == whole.first(), QStringLiteral("the first part read in pieces differs"));
    for (THTMLDocumentPiece a, b;;) {
        const bool more = whole.next(a);
        QZ_FUZZ_CHECK(pieces.next(b) == more, QStringLiteral("a different count of parts read in pieces"));
        if (!more)
            break;
        QZ_FUZZ_CHECK(a.html == b.html && a.continuesTable == b.continuesTable && a.endsInTable == b.endsInTable
                          && a.opensTable == b.opensTable,
                      QStringLiteral("a part read in pieces differs"));
    }
    // Every part found again by its place in the file is the part read in
    // order.
    static QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("doc.html"));
    {
        QFile out(name);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(bytes);
    }
    const THTMLPartIndex index = IndexHTMLDocument(name);
    if (index.complete) {
        auto open = [&] {
            auto file = std::make_unique<QFile>(name);
            file->open(QIODevice::ReadOnly);
            return file;
        };
        THTMLDocumentSplitter inOrder(open());
        inOrder.first();
        THTMLDocumentPiece a, b;
        for (const THTMLPartStart& start : index.starts) {
            QZ_FUZZ_CHECK(inOrder.next(a), QStringLiteral("the index has more parts than the file"));
            THTMLDocumentSplitter from(open(), inOrder, start);
            QZ_FUZZ_CHECK(from.next(b) && a.html == b.html && a.continuesTable == b.continuesTable,
                          QStringLiteral("a part found by its place differs"));
        }
        QZ_FUZZ_CHECK(!inOrder.next(a), QStringLiteral("the index has fewer parts than the file"));
    }
    static THTMLViewer viewer;
    viewer.setHtml(parts.first);
    // What the parts hold as text, for find, never grows past their markup.
    QZ_FUZZ_CHECK(htmldoc::textOf(text).size() <= text.size(), QStringLiteral("the text of a part grew"));
    return 0;
}
