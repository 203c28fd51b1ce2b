#pragma once
// The result document in parts, for the view's incremental load: the text
// shown at once and the parts appended after it, each a whole HTML text with
// the document's style rules (table tags given the widths their rules ask
// for). Text work only, no widgets, so that it is tested and fuzzed alone.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace htmldoc {

// The file's text, by its byte order mark or META charset; without either,
// UTF-8 when it decodes cleanly, else the ANSI code page.
QString decodeHtml(const QByteArray& bytes);
// The value of an attribute of a tag text ("<body leftmargin=4>"), empty
// when it has none.
QString attributeOf(const QString& tag, const QString& name);
// A length in pixels from "12", "12px" or "9pt"; -1 when unreadable.
int pixelsOf(const QString& value);
// The words of an HTML text about as a view shows them: no tags, entities
// read, blanks run together, a line break where a cell or a paragraph
// ends. Enough to tell whether a part holds a text.
QString textOf(QStringView html);

// The declarations the view cannot take from style rules itself: the
// width of a table (by "table.class", ".class" or "table") and the margins
// of the body.
struct TStyleFacts {
    QHash<QString, QString> tableWidths; // selector -> width text
    QString bodyMargin[4];               // left, top, right, bottom
};

} // namespace htmldoc

// One piece of the document: a whole HTML text to insert at the end.
struct THTMLDocumentPiece {
    QString html;
    bool continuesTable = false; // begins inside a table the last chunk left open
    bool endsInTable = false;
    bool opensTable = false; // a top-level table begins in it
};

// Where a part after the first begins in the document's file, so that a
// splitter can start there and give the parts from it as one reading the
// whole file gives them.
struct THTMLPartStart {
    qint64 byte = -1;      // the file offset of the part's text
    qint64 ltOrdinal = 0;  // the count of '<' before it, which locates it
    qint64 tailBytes = 0;  // its distance past that '<' (after a "</table>")
    bool inTable = false;  // it continues a top-level table
    QString tableTag;      // whose tag it repeats
};

// Cuts the document at row starts of top-level tables and between
// top-level tables: the first part after 120 rows, each later one after
// 150 more. Comments, scripts and style blocks are skipped
// whole. The text is read only as far as the part asked for, so that the
// first rows of a long result show without the rest being looked at.
//
// Given a device (an open file), the splitter reads and decodes it piece by
// piece as the parts need it, as decodeHtml would decode it whole, and keeps
// only the text of the part being cut: memory does not grow with the
// document. Only a document without a body, whose first part is the whole
// text, is held whole; and a file whose encoding is decided by whether it
// is clean UTF-8 is read through once before its first part.
class THTMLDocumentSplitter {
public:
    explicit THTMLDocumentSplitter(QString text);
    // readBytes: how much is read from the source at a time.
    explicit THTMLDocumentSplitter(std::unique_ptr<QIODevice> source, qint64 readBytes = 256 * 1024);
    // Reads the parts from start on, in the file the splitter `from` reads
    // (its head and encoding); source is that file opened anew.
    THTMLDocumentSplitter(std::unique_ptr<QIODevice> source, const THTMLDocumentSplitter& from,
                          const THTMLPartStart& start);
    ~THTMLDocumentSplitter();

    // Whether a part's start can be found again by its place in the file:
    // the file is read piece by piece, can seek, and its encoding keeps
    // '<' a byte of its own.
    bool resumable() const { return resumable_; }
    // Cuts without keeping the text of the parts: only where they begin.
    void setIndexOnly(bool on) { indexOnly_ = on; }
    // Where the part that next() gives next begins (after first()).
    const THTMLPartStart& nextPartStart() const { return nextStart_; }
    // The head of the document and its body tag, closed: what a view that
    // shows parts from the middle starts from.
    QString emptyDocument() const { return head_ + QStringLiteral("</body></html>"); }

    const htmldoc::TStyleFacts& facts() const { return facts_; }
    const QString& bodyTag() const { return bodyTag_; }
    // The text shown at once, with the file's own head and body tag; the
    // whole text of a document without a body.
    QString first();
    // The next part after the first; false when there is none.
    bool next(THTMLDocumentPiece& chunk);
    // True once the last part was taken.
    bool atEnd() const { return firstTaken_ && ended_; }

private:
    struct Cut {
        bool inTable = false;
        QString tableTag;
    };
    // Copies the body into piece_ up to the next cut (true) or the end.
    bool scanToCut(Cut& cut);
    void readHead();

    // The text read so far from the source, from where it was last
    // trimmed: more() appends the next piece (false at the end), and the
    // others read on as far as they must look.
    bool more();
    void startDecoding();
    int find(char16_t c, int from);
    int find(QLatin1StringView what, int from, Qt::CaseSensitivity cs);
    int endOfTag(int lt);
    bool startsAt(int pos, QLatin1StringView what);
    // The count of '<' in the whole text before pos (at or after the last
    // position asked for).
    qint64 ltsBefore(int pos);
    void markCut(const Cut& cut, int lt, int at);
    qint64 countedLts_ = 0;
    int countedTo_ = 0;
    bool indexOnly_ = false;
    THTMLPartStart nextStart_;
    std::optional<QStringConverter::Encoding> encoding_; // of decoder_
    bool resumable_ = false;
    std::unique_ptr<QIODevice> source_;
    qint64 readBytes_ = 0;
    std::optional<QStringDecoder> decoder_; // none: the ANSI code page
    QString text_;
    htmldoc::TStyleFacts facts_;
    QString bodyTag_;
    QString head_;     // the text before the body's content
    QString prologue_; // what a later part starts with
    int bodyStart_ = -1;
    int pos_ = 0;
    bool ended_ = false;
    bool firstTaken_ = false;
    Cut lastCut_; // where the part to come begins
    QString piece_;
    int depth_ = 0;
    QString topTableTag_;
    int rows_ = 0, rowsAtCut_ = 0;
    bool firstCut_ = true;
    bool openedTable_ = false; // in the part being cut
};

// How the view takes a document in parts.
struct THTMLDocumentParts {
    QString first;
    QStringList rest;
};
THTMLDocumentParts SplitHTMLDocument(const QString& text);
// The html with the cells of its first table row given the widths.
QString HTMLWithCellWidths(const QString& html, const QStringList& widths);

// Where every part of a document file begins, found by reading the file
// through once without keeping any part's text.
struct THTMLPartIndex {
    // Part k (from 1) begins at starts[k - 1]; part 0 is the first.
    std::vector<THTMLPartStart> starts;
    // For each part that continues a top-level table, the part in which
    // that table began; -1 for the others.
    std::vector<int> tableFrom;
    // The file could be read through (and was not told to stop).
    bool complete = false;
    int parts() const { return int(starts.size()) + 1; }
};
// Reads the file through; an incomplete index when the file's parts cannot
// be found by their place (see THTMLDocumentSplitter::resumable) or when
// stop was set meanwhile.
THTMLPartIndex IndexHTMLDocument(const QString& fileName, const std::atomic<bool>* stop = nullptr);
