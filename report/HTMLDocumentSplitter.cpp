/*
 * Cuts a long HTML document into parts that are each a complete document, so that a viewer can
 * show the first rows early and add the rest later. The splitter reads its source piece by piece,
 * takes the style rules and body tag from the head, and then scans tag by tag, cutting when enough
 * table rows have gone by. A table that is cut is closed at the end of one part and reopened with
 * the same tag in the next. IndexHTMLDocument runs the same scan without building the parts and
 * notes the byte where each later part starts, from which another splitter can resume.
 */
#include "HTMLDocumentSplitter.h"

#include "Ansi.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

// Rows shown at once, and rows per later part: a part of this size is
// parsed and laid out well inside the time the window may be busy.
constexpr int kFirstRows = 120;
constexpr int kChunkRows = 150;
// The text already cut into parts that may stay before it is trimmed, in
// reads of the source.
constexpr int kKeptReads = 4;

} // namespace

namespace htmldoc {

// The file's text, by its byte order mark or META charset; without either,
// UTF-8 when it decodes cleanly, else the ANSI code page.
QString decodeHtml(const QByteArray& bytes)
{
    // A declared encoding is used even when some bytes do not decode cleanly in it; UTF-8 is tried
    // only for text that declares none.
    if (auto encoding = QStringConverter::encodingForHtml(bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return plat::ansi::decode(bytes);
}

int indexOfCI(const QString& text, QLatin1StringView what, int from)
{
    return int(text.indexOf(what, from, Qt::CaseInsensitive));
}

// Reads a tag's characters after its "<": true at the ">" that ends it,
// skipping quoted attribute values.
struct TTagScan {
    // The quote character that is open, or null outside quotes. In <td title="a>b"> the first ">"
    // is skipped because the double quote is still open, and an apostrophe inside double quotes
    // counts as plain text.
    QChar quote;
    bool ends(QChar c)
    {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return true;
        }
        return false;
    }
};

// The end of the tag that starts at pos ("<" at pos): the index after its
// ">"; -1 when it does not end.
int tagEnd(const QString& text, int pos)
{
    TTagScan scan;
    for (int i = pos + 1; i < text.size(); ++i)
        if (scan.ends(text[i]))
            return i + 1;
    return -1;
}

// The lower-case name of the tag at pos ("/table" for an end tag). Names
// are short and a result has a million of them: they stay off the heap.
struct TTagName {
    char16_t chars[16] = {};
    int length = 0;
    // The other string must end in a zero. Stored names hold no zero, so a shorter string fails at
    // its own end and is not read beyond it.
    bool operator==(const char16_t* other) const
    {
        int i = 0;
        for (; i < length; ++i)
            if (other[i] != chars[i])
                return false;
        return other[i] == 0;
    }
};

// Takes letters and digits only, after an optional slash: "<TD width=5>" gives "td", "</Table>"
// gives "/table", and "<!--" gives an empty name.
TTagName tagName(const QString& text, int pos)
{
    TTagName name;
    int i = pos + 1;
    if (i < text.size() && text[i] == u'/') {
        name.chars[name.length++] = u'/';
        ++i;
    }
    while (i < text.size() && text[i].isLetterOrNumber()) {
        if (name.length == 15)
            return TTagName{{u'?'}, 1}; // no tag the view cuts at is this long
        name.chars[name.length++] = text[i++].toLower().unicode();
    }
    return name;
}

QString attributeOf(const QString& tag, const QString& name)
{
    // The space required before the name keeps "data-width" from answering for "width". The three
    // groups are the double-quoted, single-quoted and bare forms of the value. The name goes into
    // the pattern unescaped, so it must hold no special characters.
    const QRegularExpression re(
        QStringLiteral("\\s%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(tag);
    if (!m.hasMatch())
        return {};
    // Only the group that took part in the match has a start, which finds the right form even when
    // the quoted value is empty.
    for (int g = 1; g <= 3; ++g)
        if (m.capturedStart(g) >= 0)
            return m.captured(g);
    return {};
}

TStyleFacts readStyleFacts(const QString& rules)
{
    TStyleFacts facts;
    // Comments go first: a selector list may follow one.
    QString text = rules;
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                   QRegularExpression::DotMatchesEverythingOption));
    static const QRegularExpression block(QStringLiteral("([^{}]*)\\{([^}]*)\\}"));
    static const QRegularExpression decl(QStringLiteral("([A-Za-z-]+)\\s*:\\s*([^;]*)"));
    for (auto it = block.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QHash<QString, QString> props;
        for (auto d = decl.globalMatch(m.captured(2)); d.hasNext();) {
            const auto dm = d.next();
            props.insert(dm.captured(1).toLower(), dm.captured(2).trimmed());
        }
        // Selectors separated by commas share one block, so each gets the same properties.
        // Selectors and property names are lower-cased, which is why withRuleWidth lower-cases the
        // class before its lookup.
        for (QString selector : m.captured(1).split(u',')) {
            selector = selector.trimmed().toLower();
            if (selector.isEmpty())
                continue;
            if (props.contains(QStringLiteral("width"))
                && (selector == u"table" || selector.startsWith(u"table.") || selector.startsWith(u'.')))
                facts.tableWidths.insert(selector, props.value(QStringLiteral("width")));
            if (selector == u"body") {
                if (props.contains(QStringLiteral("margin")))
                    for (auto& side : facts.bodyMargin)
                        side = props.value(QStringLiteral("margin")).split(u' ').value(0);
                // The single sides are read after the shorthand and override it: "margin: 8px;
                // margin-left: 20px" gives 20px on the left and 8px on the other three sides. The
                // order of these names is the order of bodyMargin.
                const char* names[4] = {"margin-left", "margin-top", "margin-right", "margin-bottom"};
                for (int s = 0; s < 4; ++s)
                    if (props.contains(QString::fromLatin1(names[s])))
                        facts.bodyMargin[s] = props.value(QString::fromLatin1(names[s]));
            }
        }
    }
    return facts;
}

// A length in pixels from "12", "12px" or "9pt"; -1 when unreadable.
int pixelsOf(const QString& value)
{
    QString v = value.trimmed().toLower();
    double factor = 1.0;
    if (v.endsWith(u"px")) {
        v.chop(2);
    } else if (v.endsWith(u"pt")) {
        v.chop(2);
        // CSS has 96 pixels and 72 points to the inch, so 9pt becomes 9 * 96 / 72 = 12 pixels.
        factor = 96.0 / 72.0;
    }
    bool ok = false;
    const double n = v.trimmed().toDouble(&ok);
    return ok && n >= 0 ? int(n * factor + 0.5) : -1;
}

// Turns markup into plain text. Start and end tags of the listed elements each add a line break,
// runs of white space shrink to one blank, and blanks at the start of the text or of a line are
// dropped. An unfinished tag ends the text.
QString textOf(QStringView html)
{
    static const QSet<QString> breaks = {QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("tr"),
                                         QStringLiteral("table"), QStringLiteral("p"), QStringLiteral("br"),
                                         QStringLiteral("div"), QStringLiteral("li"), QStringLiteral("caption")};
    QString out;
    out.reserve(html.size() / 3);
    bool blank = false;
    for (qsizetype i = 0; i < html.size();) {
        const QChar c = html[i];
        if (c == u'<') {
            qsizetype end = html.indexOf(u'>', i);
            if (end < 0)
                break;
            QStringView name = html.mid(i + 1, end - i - 1);
            if (name.startsWith(u'/'))
                name = name.mid(1);
            qsizetype n = 0;
            while (n < name.size() && name[n].isLetterOrNumber())
                ++n;
            const QString tag = name.left(n).toString().toLower();
            if (tag == u"style" || tag == u"script" || tag == u"title") {
                // Their text is no text of the page.
                const qsizetype close = html.indexOf(QString(QStringLiteral("</") + tag), end, Qt::CaseInsensitive);
                // Only a start tag skips ahead to its end tag. When no end tag follows, just the
                // tag itself is skipped and what comes after it is read as text.
                if (close >= 0 && !html.mid(i + 1, 1).startsWith(u'/'))
                    end = html.indexOf(u'>', close);
                if (end < 0)
                    break;
            }
            if (breaks.contains(tag)) {
                out += u'\n';
                blank = false;
            }
            i = end + 1;
            continue;
        }
        if (c.isSpace()) {
            if (!blank && !out.isEmpty() && !out.endsWith(u'\n'))
                out += u' ';
            blank = true;
            ++i;
            continue;
        }
        blank = false;
        if (c == u'&') {
            const qsizetype semi = html.indexOf(u';', i);
            // A semicolon further off belongs to the running text and not to an entity. "&#65;"
            // and "&#x41;" both give "A"; unknown names and codes from 0x10000 up stay as they are
            // written.
            if (semi > i && semi - i <= 10) {
                const QStringView entity = html.mid(i + 1, semi - i - 1);
                QChar decoded;
                if (entity == u"amp")
                    decoded = u'&';
                else if (entity == u"lt")
                    decoded = u'<';
                else if (entity == u"gt")
                    decoded = u'>';
                else if (entity == u"quot")
                    decoded = u'"';
                else if (entity == u"nbsp")
                    decoded = QChar::Nbsp;
                else if (entity.startsWith(u'#')) {
                    bool ok = false;
                    const uint code = entity.startsWith(u"#x", Qt::CaseInsensitive) ? entity.mid(2).toUInt(&ok, 16)
                                                                                   : entity.mid(1).toUInt(&ok);
                    if (ok && code > 0 && code < 0x10000)
                        decoded = QChar(char16_t(code));
                }
                if (!decoded.isNull()) {
                    out += decoded;
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// A table tag with the width its class's rule gives, when the tag has none
// of its own.
QString withRuleWidth(const QString& tag, const TStyleFacts& facts)
{
    if (facts.tableWidths.isEmpty() || !attributeOf(tag, QStringLiteral("width")).isEmpty())
        return tag;
    // The more specific rule wins: "table.grid" is looked up before ".grid", and plain "table"
    // comes last. A class attribute with several names is looked up as one string.
    QString width;
    const QString cls = attributeOf(tag, QStringLiteral("class")).trimmed().toLower();
    if (!cls.isEmpty())
        width = facts.tableWidths.value(QStringLiteral("table.") + cls,
                                       facts.tableWidths.value(u'.' + cls));
    if (width.isEmpty())
        width = facts.tableWidths.value(QStringLiteral("table"));
    width = width.trimmed();
    // The HTML attribute takes a plain number or a percentage, so "600px" becomes width="600" and
    // "50%" stays. A width in another unit leaves the tag unchanged.
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)?(%|px)?$"));
    if (width.isEmpty() || !plain.match(width).hasMatch())
        return tag;
    if (width.endsWith(u"px"))
        width.chop(2);
    QString out = tag;
    const int at = tag.endsWith(u"/>") ? int(tag.size()) - 2 : int(tag.size()) - 1;
    out.insert(at, QStringLiteral(" width=\"%1\"").arg(width));
    return out;
}

// The html with the cells of its first table row given the widths, in
// column order; a cell with a width of its own keeps it.
QString withCellWidths(const QString& html, const QStringList& widths)
{
    const int tr = indexOfCI(html, QLatin1StringView("<tr"), 0);
    if (tr < 0)
        return html;
    QString out = html.left(tr);
    int pos = tr;
    int column = 0;
    bool inRow = false;
    while (pos < html.size() && column < widths.size()) {
        const int lt = int(html.indexOf(u'<', pos));
        if (lt < 0)
            break;
        out += QStringView(html).mid(pos, lt - pos);
        const int end = tagEnd(html, lt);
        if (end < 0) {
            pos = lt;
            break;
        }
        QString tag = html.mid(lt, end - lt);
        const TTagName name = tagName(html, lt);
        if (name == u"tr") {
            if (inRow)
                break;
            inRow = true;
        } else if (name == u"/tr") {
            out += tag;
            pos = end;
            break;
        } else if (name == u"td" || name == u"th") {
            // A missing or unreadable colspan counts as 1. A cell over several columns gets no
            // width but uses up its columns: with the widths 50, 80 and 30 and a first cell of
            // colspan 2, the second cell gets 30.
            const int span = std::max(1, attributeOf(tag, QStringLiteral("colspan")).toInt());
            if (span == 1 && attributeOf(tag, QStringLiteral("width")).isEmpty())
                tag.insert(tag.size() - 1, QStringLiteral(" width=\"%1\"").arg(widths[column]));
            column += span;
        }
        out += tag;
        pos = end;
    }
    out += QStringView(html).mid(pos);
    return out;
}


} // namespace htmldoc

using namespace htmldoc;

THTMLDocumentSplitter::THTMLDocumentSplitter(QString text) : text_(std::move(text)) { readHead(); }

// Takes ownership of the open device, which must stand at its beginning. At least one byte is
// asked for per read, because an empty read is taken for the end of the source.
THTMLDocumentSplitter::THTMLDocumentSplitter(std::unique_ptr<QIODevice> source, qint64 readBytes)
    : source_(std::move(source)), readBytes_(std::max<qint64>(1, readBytes))
{
    // Asked before startDecoding, which may read the source to its end and release it.
    const bool seekable = !source_->isSequential();
    startDecoding();
    readHead();
    // In UTF-8 and the one-byte encodings every '<' is the byte 0x3C and
    // no byte of another character is: the count of them before a place
    // in the text finds it in the file.
    resumable_ = seekable && bodyStart_ >= 0
        && (!encoding_ || *encoding_ == QStringConverter::Utf8 || *encoding_ == QStringConverter::Latin1
            || *encoding_ == QStringConverter::System);
}

// Resumes at a part start found earlier. The style facts, body tag and prologue are copied from
// the other splitter, so the head is not read again, and firstTaken_ is set so that next() goes
// straight to the part. The source must hold the same document, because start.byte is a position
// in it.
THTMLDocumentSplitter::THTMLDocumentSplitter(std::unique_ptr<QIODevice> source, const THTMLDocumentSplitter& from,
                                             const THTMLPartStart& start)
    : source_(std::move(source)), readBytes_(std::max<qint64>(1, from.readBytes_)), facts_(from.facts_),
      bodyTag_(from.bodyTag_), head_(from.head_), prologue_(from.prologue_), bodyStart_(0), firstTaken_(true)
{
    encoding_ = from.encoding_;
    // A decoder keeps state between reads, so this splitter gets a fresh one. No decoder means the
    // ANSI code page.
    if (encoding_)
        decoder_.emplace(*encoding_);
    firstCut_ = false;
    lastCut_.inTable = start.inTable;
    lastCut_.tableTag = start.tableTag;
    // A part that starts inside a table must scan as if the table tag had been read, or its rows
    // would not count and its end tag would not match.
    depth_ = start.inTable ? 1 : 0;
    topTableTag_ = start.tableTag;
    // Without a usable place to start, the splitter is simply at its end and next() returns false.
    if (!source_ || start.byte < 0 || !source_->seek(start.byte)) {
        source_.reset();
        ended_ = true;
    }
}

THTMLDocumentSplitter::~THTMLDocumentSplitter() = default;

void THTMLDocumentSplitter::startDecoding()
{
    // The encoding as decodeHtml finds it: by the byte order mark or the
    // META charset among the first bytes, else by whether the whole file is
    // clean UTF-8, which takes a read through it first.
    // (encodingForHtml looks at the first 1024 bytes for the charset.)
    const QByteArray head = source_->read(std::max<qint64>(readBytes_, 1024));
    if (auto encoding = QStringConverter::encodingForHtml(head)) {
        decoder_.emplace(*encoding);
        encoding_ = *encoding;
    } else if (source_->isSequential()) {
        // No second read: the text is taken whole.
        text_ = decodeHtml(head + source_->readAll());
        source_.reset();
        return;
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        // (The decoding is lazy: only the text made from it decodes.)
        for (QByteArray bytes = head; !bytes.isEmpty() && !utf8.hasError(); bytes = source_->read(readBytes_))
            [[maybe_unused]] const QString text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            decoder_.emplace(QStringDecoder::Utf8);
            encoding_ = QStringConverter::Utf8;
        }
        // Goes back to just behind the head, which is decoded below; more() continues from there.
        source_->seek(head.size());
    }
    text_ = decoder_ ? decoder_->decode(head) : plat::ansi::decode(head);
}

// Appends the next piece of text and returns true only when the text has grown; a read that
// completes no character is followed by another. Positions in text_ stay valid, but the buffer may
// move, so callers must not keep pointers or views across a call.
bool THTMLDocumentSplitter::more()
{
    while (source_) {
        const QByteArray bytes = source_->read(readBytes_);
        if (bytes.isEmpty()) {
            // What a cut multi-byte sequence left at the end is dropped, as
            // the whole text's decoding drops it.
            source_.reset();
            break;
        }
        const qsizetype before = text_.size();
        text_ += decoder_ ? decoder_->decode(bytes) : plat::ansi::decode(bytes);
        if (text_.size() > before)
            return true;
    }
    return false;
}

int THTMLDocumentSplitter::find(char16_t c, int from)
{
    for (;;) {
        const qsizetype at = text_.indexOf(QChar(c), from);
        if (at >= 0)
            return int(at);
        from = std::max(from, int(text_.size()));
        if (!more())
            return -1;
    }
}

int THTMLDocumentSplitter::find(QLatin1StringView what, int from, Qt::CaseSensitivity cs)
{
    for (;;) {
        const qsizetype at = text_.indexOf(what, from, cs);
        if (at >= 0)
            return int(at);
        // A match may begin in the text already searched and end in the
        // next piece.
        from = std::max(from, int(text_.size() - what.size() + 1));
        if (!more())
            return -1;
    }
}

// Works like tagEnd but loads more text as needed. The scan state lives across the reads, so a
// quoted value may span two pieces. Returns -1 when the source ends inside the tag.
int THTMLDocumentSplitter::endOfTag(int lt)
{
    TTagScan scan;
    for (int i = lt + 1;; ++i) {
        if (i >= text_.size() && !more())
            return -1;
        if (scan.ends(text_[i]))
            return i + 1;
    }
}

// Returns how many '<' come before pos since reading began, which is also the number, from 0, of a
// '<' standing at pos. In "<html><body><table>" the table tag is number 2. Only the stretch since
// the last call is counted, so pos must not go backwards.
qint64 THTMLDocumentSplitter::ltsBefore(int pos)
{
    const QChar* from = text_.constData() + countedTo_;
    countedLts_ += std::count(from, text_.constData() + pos, QChar(u'<'));
    countedTo_ = pos;
    return countedLts_;
}

void THTMLDocumentSplitter::markCut(const Cut& cut, int lt, int at)
{
    // The part begins at the '<' at lt, or (after an end tag) at `at`,
    // that tag's length past it.
    nextStart_ = THTMLPartStart();
    nextStart_.ltOrdinal = ltsBefore(lt);
    if (at > lt) {
        const QStringView tag = QStringView(text_).mid(lt, at - lt);
        const bool wide = encoding_ && *encoding_ != QStringConverter::Latin1;
        nextStart_.tailBytes = wide ? tag.toUtf8().size() : tag.size();
    }
    nextStart_.inTable = cut.inTable;
    nextStart_.tableTag = cut.tableTag;
}

// Loads enough text for the comparison, since the characters may be split between two reads. Near
// the end of the source a shorter rest compares unequal.
bool THTMLDocumentSplitter::startsAt(int pos, QLatin1StringView what)
{
    while (text_.size() < pos + what.size() && more()) {
    }
    return QStringView(text_).mid(pos, what.size()) == what;
}

// Reads up to and including the body tag. Comments are stepped over whole, so a body tag inside
// one is not mistaken for the real one, and the contents of all style elements are collected. With
// no body tag bodyStart_ stays negative and first() returns the text uncut.
void THTMLDocumentSplitter::readHead()
{
    QString styles;
    int bodyTagAt = -1;
    // The head: style rules and the body tag.
    for (int pos = 0;;) {
        const int lt = find(u'<', pos);
        if (lt < 0)
            break;
        if (startsAt(lt, QLatin1StringView("<!--"))) {
            const int e = find(QLatin1StringView("-->"), lt + 4, Qt::CaseSensitive);
            if (e < 0)
                break;
            pos = e + 3;
            continue;
        }
        const int end = endOfTag(lt);
        if (end < 0)
            break;
        const TTagName name = tagName(text_, lt);
        if (name == u"style") {
            const int close = find(QLatin1StringView("</style"), end, Qt::CaseInsensitive);
            styles += QStringView(text_).mid(end, (close < 0 ? int(text_.size()) : close) - end);
            styles += u'\n';
            if (close < 0)
                break;
            pos = close;
            continue;
        }
        if (name == u"body") {
            bodyTagAt = lt;
            bodyStart_ = end;
            break;
        }
        pos = end;
    }
    facts_ = readStyleFacts(styles);
    if (bodyStart_ < 0) {
        // The first part is the whole text.
        while (more()) {
        }
        return;
    }
    bodyTag_ = text_.mid(bodyTagAt, bodyStart_ - bodyTagAt);
    head_ = text_.left(bodyStart_);
    // Opens each part after the first: the document's style rules go along so that the rows look
    // the same, while the body tag is a plain one.
    prologue_ = QStringLiteral("<html><head><style type=\"text/css\">") + styles
                + QStringLiteral("</style></head><body>");
    pos_ = bodyStart_;
}

// Copies text into piece_ until a cut is due and returns true with the cut, or returns false with
// ended_ set. For a table of 300 rows the cuts fall before rows 121 and 271, giving parts of 120,
// 150 and 30 rows.
bool THTMLDocumentSplitter::scanToCut(Cut& cut)
{
    auto copyTo = [&](int upTo) {
        if (!indexOnly_)
            piece_ += QStringView(text_).mid(pos_, upTo - pos_);
        pos_ = upTo;
    };
    auto copyRest = [&] {
        while (more()) {
        }
        copyTo(int(text_.size()));
    };
    // A cut leaves the tag at pos_ for the part after it.
    auto cutHere = [&](bool inTable, int lt, int at) {
        const int need = firstCut_ ? kFirstRows : kChunkRows;
        // Too few rows since the last cut: nothing changes, and the caller goes on with the tag.
        if (rows_ - rowsAtCut_ < need)
            return false;
        cut.inTable = inTable;
        cut.tableTag = inTable ? topTableTag_ : QString();
        rowsAtCut_ = rows_;
        firstCut_ = false;
        markCut(cut, lt, at);
        return true;
    };
    while (!ended_) {
        // The text before pos_ is in parts already.
        if (source_ && pos_ >= kKeptReads * readBytes_) {
            // The '<' in the text about to go must be counted first, or the positions of later
            // cuts in the file would be lost. No other index into text_ is held at this point, so
            // only pos_ and countedTo_ need resetting.
            ltsBefore(pos_);
            text_.remove(0, pos_);
            pos_ = 0;
            countedTo_ = 0;
        }
        if (pos_ >= text_.size() && !more())
            break;
        const int lt = find(u'<', pos_);
        if (lt < 0) {
            copyTo(int(text_.size()));
            break;
        }
        copyTo(lt);
        if (startsAt(lt, QLatin1StringView("<!--"))) {
            const int e = find(QLatin1StringView("-->"), lt + 4, Qt::CaseSensitive);
            if (e < 0) {
                copyRest();
                break;
            }
            // Copied as one block, so table tags inside a comment count neither as rows nor as
            // depth.
            copyTo(e + 3);
            continue;
        }
        const int end = endOfTag(lt);
        if (end < 0) {
            copyRest();
            break;
        }
        const TTagName name = tagName(text_, lt);
        if (name == u"script" || name == u"style") {
            const int close = find(QLatin1StringView(name == u"script" ? "</script" : "</style"), end, Qt::CaseInsensitive);
            if (close < 0) {
                copyRest();
                break;
            }
            copyTo(close);
            continue;
        }
        if (name == u"/body" || name == u"/html") {
            // The end tags are not copied, because first() and next() add their own to each part.
            ended_ = true;
            break;
        }
        if (name == u"table") {
            if (depth_ == 0) {
                // On a cut pos_ still stands at the table tag and depth_ is unchanged, so the next
                // call meets the same tag again and opens the table then.
                if (cutHere(false, lt, lt))
                    return true;
                // Needed even when no text is built, because a cut inside this table passes the
                // tag on for reopening it.
                topTableTag_ = withRuleWidth(text_.mid(lt, end - lt), facts_);
                openedTable_ = true;
            }
            if (!indexOnly_)
                piece_ += depth_ == 0 ? topTableTag_ : withRuleWidth(text_.mid(lt, end - lt), facts_);
            ++depth_;
            pos_ = end;
            continue;
        }
        if (name == u"/table") {
            // A stray end tag must not take the depth below zero, or the next table would not be
            // seen as a top one.
            depth_ = std::max(0, depth_ - 1);
            copyTo(end);
            if (depth_ == 0 && cutHere(false, lt, end))
                return true;
            continue;
        }
        if (name == u"tr") {
            // Only rows of the outermost table may start a part, as a part reopens just that one
            // tag. Rows of nested tables still add to the count. The test comes before the row is
            // counted, because this row belongs to the next part.
            if (depth_ == 1 && cutHere(true, lt, lt))
                return true;
            if (depth_ >= 1)
                ++rows_;
        }
        copyTo(end);
    }
    ended_ = true;
    return false;
}

// Must come before the other parts and be called once: it sets firstTaken_ and leaves in lastCut_
// what next() needs to reopen a table.
QString THTMLDocumentSplitter::first()
{
    firstTaken_ = true;
    if (bodyStart_ < 0) {
        ended_ = true;
        return text_;
    }
    static const QString epilogue = QStringLiteral("</body></html>");
    Cut cut;
    const bool cutFound = scanToCut(cut);
    QString out = head_ + piece_ + (cutFound && cut.inTable ? QStringLiteral("</table>") : QString()) + epilogue;
    piece_.clear();
    lastCut_ = cut;
    return out;
}

bool THTMLDocumentSplitter::next(THTMLDocumentPiece& chunk)
{
    // A caller that skipped first() still gets the later parts, and the first one is dropped.
    if (!firstTaken_)
        first();
    if (ended_)
        return false;
    Cut cut;
    // Cleared before the scan so that opensTable tells only of tables opened within this part.
    openedTable_ = false;
    const bool cutFound = scanToCut(cut);
    const bool endsIn = cutFound && cut.inTable;
    chunk.html = prologue_;
    if (lastCut_.inTable)
        chunk.html += lastCut_.tableTag;
    chunk.html += piece_;
    if (endsIn)
        chunk.html += QStringLiteral("</table>");
    chunk.html += QStringLiteral("</body></html>");
    chunk.continuesTable = lastCut_.inTable;
    chunk.endsInTable = endsIn;
    chunk.opensTable = openedTable_;
    openedTable_ = false;
    piece_.clear();
    // Saved only now, since the lines above still need the cut at which this part began.
    lastCut_ = cut;
    return true;
}
THTMLDocumentParts SplitHTMLDocument(const QString& text)
{
    THTMLDocumentSplitter splitter(text);
    THTMLDocumentParts parts;
    parts.first = splitter.first();
    THTMLDocumentPiece chunk;
    while (splitter.next(chunk))
        parts.rest << std::move(chunk.html);
    return parts;
}

QString HTMLWithCellWidths(const QString& html, const QStringList& widths) { return withCellWidths(html, widths); }

namespace {

// Finds the n-th '<' of a file (from 0), for n that only grow.
class TLtLocator {
public:
    explicit TLtLocator(const QString& fileName) : file_(fileName) { file_.open(QIODevice::ReadOnly); }
    // Continues from where the last call stopped, so a whole series of lookups reads the file
    // once. In "<a><b>" number 1 is at byte 3. Returns -1 when the file has too few; a number
    // lower than one already passed is not found either.
    qint64 byteOf(qint64 ordinal)
    {
        for (;;) {
            while (scan_ < block_.size()) {
                const void* at = std::memchr(block_.constData() + scan_, '<', size_t(block_.size() - scan_));
                if (!at) {
                    scan_ = int(block_.size());
                    break;
                }
                const int offset = int(static_cast<const char*>(at) - block_.constData());
                // scan_ stays in front of the match, so asking for the same number again gives the
                // same byte.
                if (before_ == ordinal)
                    return blockStart_ + offset;
                ++before_;
                scan_ = offset + 1;
            }
            blockStart_ += block_.size();
            block_ = file_.read(1 << 20);
            scan_ = 0;
            if (block_.isEmpty())
                return -1;
        }
    }

private:
    QFile file_;
    QByteArray block_;
    qint64 blockStart_ = 0;
    int scan_ = 0;
    qint64 before_ = 0; // the '<' counted before scan_
};

} // namespace

// Finds where the parts of a file start. The early returns leave before complete is set, so a
// caller can tell a finished index from one that was stopped or could not be made. The file is
// opened twice, because the splitter and the locator each read at their own pace.
THTMLPartIndex IndexHTMLDocument(const QString& fileName, const std::atomic<bool>* stop)
{
    THTMLPartIndex index;
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        return index;
    THTMLDocumentSplitter splitter(std::move(file));
    if (!splitter.resumable())
        return index;
    // Rows, depth and table tags are still followed, but no text is gathered, so the html of the
    // pieces below is of no use.
    splitter.setIndexOnly(true);
    TLtLocator locator(fileName);
    splitter.first();
    index.tableFrom.push_back(-1);
    // The part before the one whose start is taken: whether it continued a
    // table without opening one (the first part opens whatever it has).
    bool previousOnlyContinues = false;
    THTMLDocumentPiece piece;
    while (!splitter.atEnd()) {
        // The flag is looked at once per part. Relaxed order is enough, as no other data is read
        // on the strength of it.
        if (stop && stop->load(std::memory_order_relaxed))
            return index;
        // Must be taken before next(), whose scan puts the following start in its place.
        THTMLPartStart start = splitter.nextPartStart();
        start.byte = locator.byteOf(start.ltOrdinal);
        if (start.byte < 0)
            return index;
        // After a cut behind an end tag the part begins past that tag: for "</table>" 8 bytes
        // after its '<'.
        start.byte += start.tailBytes;
        const int previous = int(index.starts.size());
        // Names the part in which the table being continued was opened, or -1. For one table over
        // parts 0, 1 and 2 the entries are -1, 0 and 0; if part 1 had ended that table and opened
        // another that ran on, part 2 would get 1. The list has one entry more than starts, for
        // the first part.
        index.tableFrom.push_back(!start.inTable ? -1 : previousOnlyContinues ? index.tableFrom.back() : previous);
        index.starts.push_back(std::move(start));
        if (!splitter.next(piece))
            break;
        previousOnlyContinues = piece.continuesTable && !piece.opensTable;
    }
    index.complete = true;
    return index;
}
