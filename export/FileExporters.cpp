/*
 * Writes rows of query results as CSV, TSV, an HTML table, XML or a script of SQL inserts.
 * WriteHeader comes first: besides the opening text it prepares what the rows need, such as the
 * XML tags around the values or the kind of each SQL column. A row then arrives either in Values,
 * which WriteRow writes out, or as raw texts through WriteTextRow or WriteCellRow, which skip
 * Values where the format allows it and escape only the texts that need it. Finish adds the
 * closing lines if the file is open. The overrides of these steps also call TRowExporter, so its
 * own part of each step still runs.
 */
#include "FileExporters.h"

#include "Ansi.h"
#include "DateTimeByPattern.h"
#include "DravikCommonHtml.h"
#include "DravikCommonText.h"
#include "DravikForm.h"
#include "Exception.h"
#include "OracleTypeCodes.h"

#include <QRegularExpression>

#include <algorithm>
#include <type_traits>

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF", 3);

// The one place that splits the encodings: 1 and 2 get a byte order mark in CSV, TSV and SQL files
// and are declared as utf-8 in XML. Any other value is handled as an 8-bit file.
bool unicodeOutput(uint8_t encoding) { return encoding == 1 || encoding == 2; }

// Characters XML 1.0 does not allow in a document at all, not even as
// references: they are dropped from values.
bool xmlAllowed(char32_t c)
{
    if (c == 0x9 || c == 0xA || c == 0xD)
        return true;
    if (c < 0x20)
        return false;
    // Surrogate halves are no characters of their own. FormatText takes valid pairs out before it
    // asks here, so a half that arrives is a lone one and gets dropped.
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// The gaps between the ranges matter: U+00D7 and U+00F7, the multiplication and division signs,
// sit among the Latin-1 letters but may not stand in a name, and neither may U+037E.
bool nameStartChar(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6)
        || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Name characters, less the ones the element names have always turned into
// "_" (the colon of namespaces and the minus sign among them).
bool nameChar(char32_t c)
{
    // Digits, the middle dot and combining marks may follow in a name but not begin it, which is
    // why ElementName tests the first character again with nameStartChar.
    return nameStartChar(c) || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F)
        || (c >= 0x203F && c <= 0x2040);
}

QString pad(int blanks) { return QString(blanks, QLatin1Char(' ')); }

} // namespace

// ---- CSV ---------------------------------------------------------------------------------

TCSVExporter::TCSVExporter()
{
    Name = QStringLiteral("CSV file");
    Extension = QStringLiteral(".csv");
    Title = QStringLiteral("CSV file");
}

// The byte order mark has to precede the heading line, since it counts as a mark only at the very
// start of a file.
bool TCSVExporter::WriteHeader()
{
    TRowExporter::WriteHeader();
    if (unicodeOutput(Encoding))
        WriteBytes(kByteOrderMark);
    WriteJoinedLine(Columns, GetListSeparator());
    return true;
}

// Quotes every value, an empty one too, which becomes "". Inner quotes are doubled and carriage
// returns dropped: say "hi" becomes "say ""hi""", and a CR LF inside a value is left as LF, which
// the quotes keep within the field.
void TCSVExporter::FormatText(const QString& text, bool, QString& result)
{
    // Values are kept as they are (a leading "=" included): the file holds
    // the data, not what a spreadsheet might make of it.
    if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r'))) {
        result = QLatin1Char('"') + text + QLatin1Char('"');
        return;
    }
    result.clear();
    // Eight extra characters hold the two outer quotes and six doubled ones before the string has
    // to grow.
    result.reserve(text.size() + 8);
    result.append(QLatin1Char('"'));
    for (QChar c : text) {
        if (c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('"'))
            result.append(QLatin1Char('"'));
        result.append(c);
    }
    result.append(QLatin1Char('"'));
}

// lineWritten_ says that WriteTextRow or WriteCellRow has already put this row into the file. The
// flag is cleared at once, so it covers one row only, and a following row that comes through
// Values is written normally. Joining adds no quotes here; Values must hold formatted texts.
void TCSVExporter::WriteRow()
{
    if (lineWritten_)
        lineWritten_ = false;
    else
        WriteJoinedLine(Values, GetListSeparator());
    TRowExporter::WriteRow();
}

// The direct way, which leaves Values empty. It is not open when numbers are to stay plain,
// because writeField puts quotes around whatever it gets, nor when Values already holds something
// that belongs to the row; the base class then takes over.
void TCSVExporter::WriteTextRow(const QStringView* texts, int count)
{
    if (NumbersPlain || !Values.isEmpty()) {
        TRowExporter::WriteTextRow(texts, count);
        return;
    }
    const QChar separator = GetListSeparator();
    QString formatted;
    for (int i = 0; i < count; ++i)
        writeField(texts[i], i > 0 ? &separator : nullptr, formatted);
    EndLine();
    // The row still ends through WriteRow, for exporters built on this one.
    lineWritten_ = true;
    // lineWritten_ must be set before this call, or WriteRow would add a second line made from the
    // empty Values.
    WriteRow();
}

// Writes one field with the separator before it; a null separator marks the first field. The
// result of AppendQuotedASCII decides the way: true means separator and value are done, while
// after false both are written here, so it must not have written either of them by then. The
// formatted string is the caller's, so that one buffer serves a whole row.
void TCSVExporter::writeField(QStringView text, const QChar* separator, QString& formatted)
{
    // The quotes go around the value's own bytes, without a quoted copy of
    // it. A value ending in half a surrogate pair is encoded with its
    // closing quote, as the quoted text would be.
    if (AppendQuotedASCII(text, separator))
        return;
    if (separator)
        AppendText(QStringView(separator, 1));
    // Only these texts pay for a copy through FormatText. A text such as Zürich needs no change
    // inside and goes out between two quote characters as it is.
    const bool special = text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r'))
        || (!text.isEmpty() && text.back().isHighSurrogate());
    if (special) {
        FormatText(text.toString(), true, formatted);
        AppendText(formatted);
    } else {
        AppendASCII('"');
        AppendText(text);
        AppendASCII('"');
    }
}

// Does the work of WriteTextRow for cells that may be UTF-16, Latin-1 or UTF-8, and falls back to
// the base class under the same two conditions.
void TCSVExporter::WriteCellRow(const QAnyStringView* texts, int count)
{
    if (NumbersPlain || !Values.isEmpty()) {
        TRowExporter::WriteCellRow(texts, count);
        return;
    }
    // ASCII bytes go into the file as they are; any other text as in
    // WriteTextRow.
    const QChar separator = GetListSeparator();
    QString formatted;
    QString widened;
    for (int i = 0; i < count; ++i) {
        const QChar* before = i > 0 ? &separator : nullptr;
        // visit calls the lambda with the cell's real view type, and the branches are chosen at
        // compile time. The return inside leaves only the lambda, so the loop goes on with the
        // next cell.
        texts[i].visit([&](auto text) {
            if constexpr (std::is_same_v<decltype(text), QStringView>) {
                writeField(text, before, formatted);
            } else {
                if constexpr (std::is_same_v<decltype(text), QLatin1StringView>)
                    if (AppendQuotedASCII(text, before))
                        return;
                // A UTF-8 cell, or a Latin-1 one that AppendQuotedASCII turned down, becomes
                // UTF-16 here. The copy lives outside the loop because writeField only gets a view
                // of it.
                widened = text.toString();
                writeField(widened, before, formatted);
            }
        });
    }
    EndLine();
    lineWritten_ = true;
    WriteRow();
}

// ---- TSV ---------------------------------------------------------------------------------

TTSVExporter::TTSVExporter()
{
    Name = QStringLiteral("TSV file");
    Extension = QStringLiteral(".tsv");
    Title = QStringLiteral("Tab Separated Value (TSV) file");
}

bool TTSVExporter::WriteHeader()
{
    TRowExporter::WriteHeader();
    if (unicodeOutput(Encoding))
        WriteBytes(kByteOrderMark);
    WriteJoinedLine(Columns, QLatin1Char('\t'));
    return true;
}

void TTSVExporter::FormatText(const QString& text, bool, QString& result)
{
    // A TSV field has no quoting, so a tab or a line break inside a value
    // would split the field or the row: each becomes a blank (a CR LF pair
    // one blank).
    result.clear();
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The CR of a pair is skipped and its LF makes the blank: a CR LF b gives "a b". A lone CR
        // or LF makes one blank each, so LF followed by CR gives two.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue;
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            result.append(QLatin1Char(' '));
        else
            result.append(c);
    }
}

// Works with lineWritten_ as in the CSV exporter: a row already written by WriteTextRow gets only
// the base class step. Values are joined as they are, so a tab left in one would shift the fields
// after it.
void TTSVExporter::WriteRow()
{
    if (lineWritten_)
        lineWritten_ = false;
    else
        WriteJoinedLine(Values, QLatin1Char('\t'));
    TRowExporter::WriteRow();
}

// Writes the texts straight to the file unless plain numbers are asked for or Values is already in
// use. The test for special characters is made per text, so one value with a tab does not slow
// down the rest of its row.
void TTSVExporter::WriteTextRow(const QStringView* texts, int count)
{
    if (NumbersPlain || !Values.isEmpty()) {
        TRowExporter::WriteTextRow(texts, count);
        return;
    }
    // Values without a tab or a line break are written as they are.
    QString formatted;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            AppendASCII('\t');
        const QStringView text = texts[i];
        if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
            FormatText(text.toString(), true, formatted);
            AppendText(formatted);
        } else {
            AppendText(text);
        }
    }
    EndLine();
    // The row still ends through WriteRow, for exporters built on this one.
    lineWritten_ = true;
    WriteRow();
}

// ---- HTML table --------------------------------------------------------------------------

THTMLExporter::THTMLExporter()
{
    Name = QStringLiteral("HTML file");
    Extension = QStringLiteral(".html");
    Title = QStringLiteral("HTML file");
}

bool THTMLExporter::WriteHeader()
{
    TRowExporter::WriteHeader();
    WriteLine(QStringLiteral("<HTML>"));
    WriteLine(QStringLiteral("<HEAD>"));
    WriteLine(QStringLiteral("<TITLE>Dravik Export</TITLE>"));
    // A charset from GetHTMLCharset wins. Without one, a Unicode file is declared as utf-8, and an
    // 8-bit file gets no META line, which leaves the choice to the browser.
    QString charset = QString::fromLatin1(GetHTMLCharset());
    if (charset.isEmpty() && unicodeOutput(Encoding))
        charset = QStringLiteral("utf-8");
    if (!charset.isEmpty())
        WriteLine(QStringLiteral("<META http-equiv=\"Content-Type\" content=\"text/html; charset=")
                  + HTMLEncodeW(charset, false, false, false) + QStringLiteral("\">"));
    WriteLine(QStringLiteral("</HEAD>"));
    WriteLine(QStringLiteral("<BODY>"));
    WriteLine(QStringLiteral("<TABLE BORDER=\"1\">"));
    QString line = QStringLiteral("<TR>");
    // Headings go between the tags without encoding at this point, so Columns must already hold
    // HTML text. WriteRow treats Values the same way.
    for (int i = 0; i < Columns.Count(); ++i)
        line += QStringLiteral("<TH>") + Columns[i] + QStringLiteral("</TH>");
    WriteLine(line + QStringLiteral("</TR>"));
    return true;
}

void THTMLExporter::FormatText(const QString& text, bool, QString& result)
{
    result = HTMLEncodeW(text, true, false, false);
}

void THTMLExporter::WriteRow()
{
    QString line = QStringLiteral("<TR>");
    for (int i = 0; i < Values.Count(); ++i)
        line += QStringLiteral("<TD>") + Values[i] + QStringLiteral("</TD>");
    WriteLine(line + QStringLiteral("</TR>"));
    TRowExporter::WriteRow();
}

// The closing tags belong only to a file that was opened; the base class Finish runs in both
// cases, after them.
void THTMLExporter::Finish()
{
    if (FileOpen) {
        WriteLine(QStringLiteral("</TABLE>"));
        WriteLine(QStringLiteral("</BODY>"));
        WriteLine(QStringLiteral("</HTML>"));
    }
    TRowExporter::Finish();
}

// ---- XML ---------------------------------------------------------------------------------

TXMLExporter::TXMLExporter()
{
    Name = QStringLiteral("XML file");
    Extension = QStringLiteral(".xml");
    Title = QStringLiteral("XML file");
}

// Turns one part of a heading into a valid element name, one "_" for each character that cannot
// stay: "Unit Price" becomes Unit_Price and COUNT(*) becomes COUNT___. It goes by code points, so
// a surrogate pair counts as one character. Different headings can end up with the same name.
QString TXMLExporter::ElementName(const QString& part, bool unicode)
{
    static const QString kAlwaysBlank = QStringLiteral(" #$()*+,-/:<=>@|");
    QString name;
    const QList<uint> points = part.toUcs4();
    for (uint point : points) {
        const char32_t c = char32_t(point);
        const QString text = QString::fromUcs4(&c, 1);
        bool keep = nameChar(c) && !kAlwaysBlank.contains(text);
        // An element name cannot hold character references, so what the 8-bit code page lacks has
        // to be replaced here, while FormatText can still write it as a number.
        if (keep && !unicode)
            keep = plat::ansi::fits(text);
        name += keep ? text : QStringLiteral("_");
    }
    // A name may not be empty or begin with a digit or a combining mark: 2ND becomes _2ND and an
    // empty part becomes "_".
    if (name.isEmpty() || !nameStartChar(name.toUcs4().value(0)))
        name.prepend(QLatin1Char('_'));
    return name;
}

// Works out the fixed text around each value once, so that a row only has to alternate it with the
// values. beforeValue_ and afterValue_ get one entry per heading, and rowEnd_ closes the row.
bool TXMLExporter::WriteHeader()
{
    TRowExporter::WriteHeader();
    // An 8-bit file says which code page it is in: a parser would take it
    // for UTF-8 otherwise and stop at the first character above 127.
    const QString encoding = unicodeOutput(Encoding) ? QStringLiteral("utf-8") : QStringLiteral("windows-1252");
    WriteLine(QStringLiteral("<?xml version=\"1.0\" encoding=\"") + encoding + QStringLiteral("\" ?>"));
    WriteLine(QStringLiteral("<ROWDATA>"));
    WriteLine(QString());
    // Element names come from the headings as given, not from their escaped
    // form: an escaped "&" would leave "amp;" in a name.
    // A dotted heading is a path: columns that share its first parts share
    // their elements.
    beforeValue_.clear();
    afterValue_.clear();
    QStringList previous;
    // Gives the tags needed to get from the previous column's path to this one: closes what the
    // two do not share, innermost first, then opens the rest. For headings A.B, A.C and D, the
    // first opens A, the second needs nothing, the third closes A. Only neighbours are compared,
    // so A.B, D, A.C opens A twice.
    auto closeAndOpen = [&](const QStringList& path) {
        QString text;
        qsizetype shared = 0;
        while (shared < path.size() && shared < previous.size() && path[shared] == previous[shared])
            ++shared;
        for (qsizetype k = previous.size() - 1; k >= shared; --k)
            text += QStringLiteral("\r\n") + pad(2 * int(k) + 2) + QStringLiteral("</") + previous[k] + QLatin1Char('>');
        for (qsizetype k = shared; k < path.size(); ++k)
            text += QStringLiteral("\r\n") + pad(2 * int(k) + 2) + QLatin1Char('<') + path[k] + QLatin1Char('>');
        previous = path;
        return text;
    };
    for (int i = 0; i < ColumnHeadings.size(); ++i) {
        QString heading = ColumnHeadings[i].trimmed();
        // The number counts from 0: a third column without a heading becomes C2.
        if (heading.isEmpty())
            heading = QStringLiteral("C") + QString::number(i);
        QStringList path = heading.split(QLatin1Char('.'));
        for (QString& part : path)
            part = ElementName(part.trimmed(), unicodeOutput(Encoding));
        // The last part encloses the value itself and is not on the path that neighbours share.
        // split returns at least one part, so there is one to take; a heading without a dot leaves
        // an empty path.
        const QString leaf = path.takeLast();
        beforeValue_ << closeAndOpen(path) + QStringLiteral("\r\n") + pad(2 * int(path.size()) + 2) + QLatin1Char('<')
                + leaf + QLatin1Char('>');
        afterValue_ << QStringLiteral("</") + leaf + QLatin1Char('>');
    }
    // The empty path closes whatever the last column left open, so </ROW> always meets balanced
    // elements.
    rowEnd_ = closeAndOpen({}) + QStringLiteral("\r\n</ROW>");
    return true;
}

void TXMLExporter::FormatText(const QString& text, bool, QString& result)
{
    // One pass over the text: runs of ordinary characters are copied
    // whole, the markup characters become entity references, characters
    // XML does not allow are dropped, a CR becomes a reference (a reader
    // turns a raw one into LF), and so do the Latin-1 letters from U+00C0
    // and, in the 8-bit file, whatever its code page cannot hold.
    const bool ansi = !unicodeOutput(Encoding);
    result.clear();
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    // run is the start of the stretch not yet copied. At each special character the stretch before
    // it is appended and run moves behind it; the append after the loop adds the tail, which is
    // the whole text if nothing was special.
    qsizetype run = 0;
    auto reference = [&](uint code) {
        result += QStringLiteral("&#");
        result += QString::number(code);
        result += QLatin1Char(';');
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i].unicode();
        if (u >= 0x20 && u <= 0x7F && u != '&' && u != '<' && u != '>' && u != '"')
            continue;
        result.append(s + run, i - run);
        run = i + 1;
        // The continue statements go on with the next character of the loop; only the default case
        // reaches the tests below. For example, a&b followed by CR LF gives a&amp;b&#13; and a raw
        // LF.
        switch (u) {
        case '&': result += QStringLiteral("&amp;"); continue;
        case '<': result += QStringLiteral("&lt;"); continue;
        case '>': result += QStringLiteral("&gt;"); continue;
        case '"': result += QStringLiteral("&quot;"); continue;
        case '\t': case '\n': result += QChar(u); continue;
        case '\r': result += QStringLiteral("&#13;"); continue;
        default: break;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            // No code page holds a character beyond the first plane.
            if (ansi)
                reference(QChar::surrogateToUcs4(s[i], s[i + 1]));
            else
                result.append(s + i, 2);
            // Steps over both halves of the pair: with the pair at 4 and 5, i becomes 5 and run 6,
            // and the loop goes on at 6.
            run = ++i + 1;
            continue;
        }
        if (!xmlAllowed(u))
            continue;
        // A letter such as é (U+00E9) becomes &#233; in either kind of file. The euro sign stays a
        // character where the encoding can hold it.
        if ((u >= 0xC0 && u <= 0xFF) || (ansi && u > 0x7F && !plat::ansi::fits(QString(QChar(u)))))
            reference(u);
        else
            result += QChar(u);
    }
    result.append(s + run, n - run);
}

// Writes one row from the prepared tags and calls value(i) between them to append the text of
// column i. A callback that appends nothing leaves an empty element, so each row has the same
// structure. <ROW> needs no line break of its own because the prepared opening tags begin with
// one.
template <typename AppendValue>
void TXMLExporter::writeRowElement(AppendValue&& value)
{
    AppendText(u"<ROW>");
    for (qsizetype i = 0; i < beforeValue_.size(); ++i) {
        AppendText(beforeValue_[i]);
        value(int(i));
        AppendText(afterValue_[i]);
    }
    AppendText(rowEnd_);
    EndLine();
    // A blank line between rows.
    EndLine();
}

// Values go in as they are and must be escaped already. If there are fewer of them than headings,
// the remaining elements stay empty.
void TXMLExporter::WriteRow()
{
    writeRowElement([&](int i) {
        if (i < Values.Count())
            AppendText(Values[i]);
    });
    TRowExporter::WriteRow();
}

// Takes raw texts and does the escaping itself, through FormatText and the reused buffer escaped_,
// only for those that fail the plain test. A row with something already in Values goes to the base
// class instead.
void TXMLExporter::WriteTextRow(const QStringView* texts, int count)
{
    if (!Values.isEmpty()) {
        TRowExporter::WriteTextRow(texts, count);
        return;
    }
    writeRowElement([&](int i) {
        if (i >= count)
            return;
        const QStringView text = texts[i];
        // Most values need no escaping at all.
        const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
            const char16_t u = c.unicode();
            return u >= 0x20 && u < 0x7F && u != '&' && u != '<' && u != '>' && u != '"';
        });
        if (plain) {
            AppendText(text);
        } else {
            FormatText(text.toString(), true, escaped_);
            AppendText(escaped_);
        }
    });
    // Calls the base class step directly: the exporter's own WriteRow would write the row a second
    // time, with empty elements.
    TRowExporter::WriteRow();
}

void TXMLExporter::Finish()
{
    if (FileOpen)
        WriteLine(QStringLiteral("</ROWDATA>"));
    TRowExporter::Finish();
}

// ---- SQL script --------------------------------------------------------------------------

TSQLExporter::TSQLExporter()
{
    Name = QStringLiteral("SQL file");
    Extension = QStringLiteral(".sql");
    Title = QStringLiteral("SQL file");
    // WriteRow puts numbers into the statement unquoted and accepts only a point as the decimal
    // mark, so they must arrive without local formatting.
    NumbersPlain = true;
}

// Oracle reads an unquoted name as upper case, so only a name already in that form and not in the
// list can go without quotes. EMP stays as it is; emp becomes "emp" and ORDER becomes "ORDER",
// which keeps lower case and reserved words usable.
QString TSQLExporter::QuoteIdentifier(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$#]{0,127}$"));
    static const QStringList reserved = {
        QStringLiteral("ACCESS"), QStringLiteral("ADD"), QStringLiteral("ALL"), QStringLiteral("ALTER"),
        QStringLiteral("AND"), QStringLiteral("ANY"), QStringLiteral("AS"), QStringLiteral("ASC"),
        QStringLiteral("BETWEEN"), QStringLiteral("BY"), QStringLiteral("CHAR"), QStringLiteral("CHECK"),
        QStringLiteral("COLUMN"), QStringLiteral("COMMENT"), QStringLiteral("CREATE"), QStringLiteral("DATE"),
        QStringLiteral("DECIMAL"), QStringLiteral("DEFAULT"), QStringLiteral("DELETE"), QStringLiteral("DESC"),
        QStringLiteral("DISTINCT"), QStringLiteral("DROP"), QStringLiteral("ELSE"), QStringLiteral("FILE"),
        QStringLiteral("FLOAT"), QStringLiteral("FOR"), QStringLiteral("FROM"), QStringLiteral("GROUP"),
        QStringLiteral("HAVING"), QStringLiteral("IN"), QStringLiteral("INDEX"), QStringLiteral("INSERT"),
        QStringLiteral("INTEGER"), QStringLiteral("INTO"), QStringLiteral("IS"), QStringLiteral("LEVEL"),
        QStringLiteral("LIKE"), QStringLiteral("LONG"), QStringLiteral("NOT"), QStringLiteral("NULL"),
        QStringLiteral("NUMBER"), QStringLiteral("OF"), QStringLiteral("ON"), QStringLiteral("OR"),
        QStringLiteral("ORDER"), QStringLiteral("RAW"), QStringLiteral("ROW"), QStringLiteral("ROWID"),
        QStringLiteral("ROWNUM"), QStringLiteral("ROWS"), QStringLiteral("SELECT"), QStringLiteral("SET"),
        QStringLiteral("SIZE"), QStringLiteral("START"), QStringLiteral("TABLE"), QStringLiteral("THEN"),
        QStringLiteral("TO"), QStringLiteral("UID"), QStringLiteral("UNION"), QStringLiteral("UNIQUE"),
        QStringLiteral("UPDATE"), QStringLiteral("USER"), QStringLiteral("VALUES"), QStringLiteral("VARCHAR"),
        QStringLiteral("VARCHAR2"), QStringLiteral("VIEW"), QStringLiteral("WHERE"), QStringLiteral("WITH"),
    };
    if (plain.match(name).hasMatch() && !reserved.contains(name))
        return name;
    QString quoted = name;
    // Line breaks and NUL characters are taken out, so a name cannot run over the end of a script
    // line.
    quoted.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QChar(0));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString TSQLExporter::QuoteTableName(const QString& name)
{
    QStringList parts = name.trimmed().split(QLatin1Char('.'));
    for (QString& part : parts)
        part = QuoteIdentifier(part.trimmed());
    return parts.join(QLatin1Char('.'));
}

bool TSQLExporter::CanExport(int kind) { return kind == 1; }

// Without a table name no insert can be formed, so the export is refused before the base class
// prepares anything.
bool TSQLExporter::Prepare()
{
    if (TableName.trimmed().isEmpty())
        return false;
    return TRowExporter::Prepare();
}

// Prefers the column's name in the grid item to the heading. An index beyond ColumnItems, a
// negative item or a null item falls back to the trimmed heading, which is empty if there is none.
QString TSQLExporter::columnName(int index) const
{
    const int item = index < int(ColumnItems.size()) ? ColumnItems[size_t(index)] : -1;
    if (GridColumns && item >= 0)
        if (const TGridColumnItem* column = GridColumns->GetItem(item))
            return column->ColumnName;
    return ColumnHeadings.value(index).trimmed();
}

// Fixes everything WriteRow relies on: the quoted table name, the date pattern, the kind of each
// column and the column list.
bool TSQLExporter::WriteHeader()
{
    TRowExporter::WriteHeader();
    if (unicodeOutput(Encoding))
        WriteBytes(kByteOrderMark);
    tableName_ = QuoteTableName(TableName);
    datePattern_.Set(DatePattern);
    WriteLine(QStringLiteral("prompt Importing table ") + tableName_ + QStringLiteral("..."));
    WriteLine(QStringLiteral("set feedback off"));
    // Otherwise SQL*Plus would take an & inside a text value for a substitution variable and ask
    // for its value.
    WriteLine(QStringLiteral("set define off"));
    // A text value holding an empty line would otherwise end its INSERT
    // half-way when the script is run by the command-line client.
    WriteLine(QStringLiteral("set sqlblanklines on"));
    // An empty kind means the column is left out. WriteRow skips by the same mark, which keeps its
    // values in step with the names in ColumnList.
    ColumnKinds.assign(size_t(Columns.Count()), QString());
    QStringList names;
    QStringList leftOut;
    for (int i = 0; i < Columns.Count(); ++i) {
        const QString name = columnName(i);
        // A column without a name keeps the empty kind, but it is not added to the list of
        // left-out columns, as there is nothing to call it by.
        if (name.isEmpty())
            continue;
        const int item = i < int(ColumnItems.size()) ? ColumnItems[size_t(i)] : -1;
        const TGridColumnItem* column = GridColumns && item >= 0 ? GridColumns->GetItem(item) : nullptr;
        QString kind;
        switch (ColumnType(i)) {
        case SQLT_INT: kind = QStringLiteral("i"); break;
        case SQLT_FLT: kind = QStringLiteral("n"); break;
        case SQLT_DAT:
        case SQLT_TIMESTAMP: kind = QStringLiteral("d"); break;
        // Large objects, objects, references and cursors reach the export as
        // marker texts ("<BLOB>"), which are no values of the column.
        case SQLT_LBI:
        case SQLT_NTY:
        case SQLT_REF:
        case SQLT_CLOB:
        case SQLT_BLOB:
        case SQLT_BFILE:
        case SQLT_RSET: break;
        default: kind = QStringLiteral("c"); break;
        }
        // An attribute column is left out whatever its type says.
        if (column && column->IsAttribute)
            kind.clear();
        if (kind.isEmpty()) {
            leftOut.append(name);
            continue;
        }
        ColumnKinds[size_t(i)] = kind;
        names.append(QuoteIdentifier(name));
    }
    ColumnList = names.join(QStringLiteral(", "));
    if (!leftOut.isEmpty()) {
        QStringList quoted;
        for (const QString& name : leftOut)
            quoted.append(QuoteIdentifier(name));
        Warnings.append(QStringLiteral("Columns left out of the script (large objects, objects): ")
                        + quoted.join(QStringLiteral(", ")));
        WriteLine(QStringLiteral("rem Left out (large objects, objects): ") + quoted.join(QStringLiteral(", ")));
    }
    return true;
}

// Builds the value list completely before writing: a date or number that cannot be used throws
// first, so no half statement gets into the file.
void TSQLExporter::WriteRow()
{
    // Accepts 12, 12., .5 and -1.5E+10, but not 1,5 or a number with group separators.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    QStringList list;
    for (int i = 0; i < Columns.Count() && i < int(ColumnKinds.size()); ++i) {
        const QString& kind = ColumnKinds[size_t(i)];
        if (kind.isEmpty())
            continue;
        const QString text = i < Values.Count() ? Values[i] : QString();
        // A missing value and an empty text both become null. For text columns this loses nothing,
        // as Oracle treats an empty string as null.
        if (text.isEmpty()) {
            list.append(QStringLiteral("null"));
        } else if (kind == QLatin1String("c")) {
            QString quoted = text;
            // Doubling keeps an apostrophe from ending the literal: O'Brien becomes 'O''Brien'.
            quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
            list.append(QLatin1Char('\'') + quoted + QLatin1Char('\''));
        } else if (kind == QLatin1String("d")) {
            // The text is read with the same pattern that WriteHeader took from DatePattern, and a
            // result of 0 is treated as a failure. The script gets its own fixed format, so it
            // does not depend on the date settings of the session that runs it.
            const TDateTime value = datePattern_.Parse(text);
            if (value == 0)
                throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
            int year, month, day, hour, minute, second, msec;
            DecodeDateTime(value, year, month, day, hour, minute, second, msec);
            QString date = QStringLiteral("%1-%2-%3")
                               .arg(day, 2, 10, QLatin1Char('0'))
                               .arg(month, 2, 10, QLatin1Char('0'))
                               .arg(year, 4, 10, QLatin1Char('0'));
            // Midnight takes the short form: 5 March 2024 becomes to_date('05-03-2024',
            // 'dd-mm-yyyy'), and Oracle fills in 00:00:00. With a time of 14:05 the text is
            // 05-03-2024 14:05:00 with the longer mask.
            if (hour || minute || second)
                list.append(QStringLiteral("to_date('") + date
                            + QStringLiteral(" %1:%2:%3").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0')).arg(second, 2, 10, QLatin1Char('0'))
                            + QStringLiteral("', 'dd-mm-yyyy hh24:mi:ss')"));
            else
                list.append(QStringLiteral("to_date('") + date + QStringLiteral("', 'dd-mm-yyyy')"));
        } else {
            // The text goes into the statement without quotes, so anything but a number would
            // become part of the SQL itself.
            if (!number.match(text).hasMatch())
                throw EConvertError(QStringLiteral("'%1' is not a valid number").arg(text));
            list.append(text);
        }
    }
    WriteLine(QStringLiteral("insert into ") + tableName_ + QStringLiteral(" (") + ColumnList + QStringLiteral(")\r\nvalues (")
              + list.join(QStringLiteral(", ")) + QStringLiteral(");"));
    WriteLine(QString());
    TRowExporter::WriteRow();
}

// The closing prompt is the exporter's last line; it adds no commit, which stays with whoever runs
// the script.
void TSQLExporter::Finish()
{
    if (FileOpen)
        WriteLine(QStringLiteral("prompt Done."));
    TRowExporter::Finish();
}
