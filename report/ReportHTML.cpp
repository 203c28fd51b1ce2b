// The result document's run: the column styles of the header, the records
// with their breaks and master/detail forms, the sum rows and the end of
// the document. The file and its escaping are in ReportHTMLOutput.cpp, the
// head and the title and variables tables in ReportHTMLHead.cpp.

#include "ReportHTML.h"

#include "DravikCommonHtml.h"
#include "DravikCommonMessages.h"
#include "DravikCommonText.h"
#include "FormatSettings.h"
#include "OracleQuery.h"
#include "ReportCommon.h"
#include "ReportHTMLRules.h"

using namespace htmlrules;

// What the writer keeps per query column. buildColumns settles the upper part once per run: style,
// rules and ready-made tags. WriteReportRow refreshes the lower part for each record, and
// writeRecord turns it into cells. The previous record's value is not kept here but in the column
// style's LastValue, so a break test compares Current with that.
struct TReportHTMLWriter::Column {
    QString Name;      // the unique column name
    QString FieldName; // as the query gives it
    int Type = 0;
    int Scale = 0;
    // Points into report_.ColumnStyles, which buildColumns empties and refills, so it holds only
    // until the next header is written.
    TReportItemStyle* Style = nullptr; // the column style (owned by the report)
    // Null when neither the column nor the default field has a usable rule.
    const TCSSItem* CellRule = nullptr;
    const TCSSItem* HeadRule = nullptr;
    // The cell tags in the tabular table and in the form tables.
    QString TabularTD, FormTD, TabularTH, FormTH;
    // Encoded once, so writing a record does not convert the same tag again for each cell.
    QByteArray TabularLine; // "  " + TabularTD in the output's encoding
    // The current record.
    // Whether the text of a value is the query's text of the field, which
    // goes into the document without a string of its own (readText writes
    // the others: a date in the column's format, a placeholder).
    bool FieldText = false;
    // A text whose cell can be written from its UTF-8 bytes in the fetch
    // buffer, undecoded: in a tabular UTF-8 document whose records are not
    // compared, summed or shown in forms, where nothing else reads the text.
    bool FromBytes = false;
    // As read, before formatting and escaping: the text, or its bytes
    // (until the query moves on) when Bytes is set.
    QString Text;
    const char* Bytes = nullptr;
    qsizetype ByteCount = 0;
    // Text then holds the error message, which must be neither formatted as a number nor added to
    // the sums.
    bool ReadError = false;
    // Read only when some column has a break (compareValues_); otherwise it stays unset.
    Variant Current;
};

TReportHTMLWriter::TReportHTMLWriter(TReport& report) : report_(report) {}

TReportHTMLWriter::~TReportHTMLWriter() { Close(); }

// Builds one Column and one run-time style per query column. It relies on what WriteReportHeader
// has set before: utf8_ for the encoded tags, anySum_ for FromBytes, and report_.ColumnNames for
// the unique names.
void TReportHTMLWriter::buildColumns(const TOracleQuery& query)
{
    const int n = query.FieldCount();
    columns_.clear();
    columns_.resize(size_t(n));
    report_.ColumnStyles.clear();
    for (int i = 0; i < n; ++i) {
        Column& c = columns_[size_t(i)];
        c.FieldName = query.FieldName(i);
        c.Name = UniqueColumnName(report_.ColumnNames, i);
        c.Type = query.FieldType(i);
        c.Scale = query.FieldScale(i);
        const TReportItemStyle* field = report_.FindStyle(c.Name);
        // The run works on a copy, since breaks, levels and last values are written into it below
        // and must not change the report's own style.
        auto style = std::make_unique<TReportItemStyle>(&report_);
        style->CopyFrom(field);
        if (style->Name.isEmpty())
            style->Name = c.Name;
        // Only a column without a style of its own can be a marker. With the columns DEPT,
        // "break", NAME, the second is hidden and DEPT becomes a break.
        if (!field) {
            const bool masterMarker = c.FieldName == QLatin1String("master/detail");
            const bool breakMarker = c.FieldName == QLatin1String("break");
            if (masterMarker || breakMarker) {
                style->Enabled = false;
                // A marker makes the column before it a break; a column
                // without one leaves the break its neighbour was given.
                if (i > 0)
                    report_.ColumnStyles.back()->Break = masterMarker ? brMasterDetail : brBreak;
            }
        }
        c.Style = style.get();
        // The types left without FieldText show a placeholder from readText. A date counts as
        // plain text only while its style has no format.
        switch (c.Type) {
        case SQLT_LBI:
        case SQLT_NTY:
        case SQLT_BLOB:
        case SQLT_BFILE:
        case SQLT_RSET: break;
        case SQLT_DAT: c.FieldText = c.Style->Format.isEmpty(); break;
        default: c.FieldText = true;
        }
        // The style joins the list at the end of the pass, which is why back() above still means
        // the column to the left.
        report_.ColumnStyles.push_back(std::move(style));
    }
    // Making the last column a master puts every column at level 1 or higher, so none is left for
    // the tabular table.
    if (report_.FormLayout && n > 0)
        columns_.back().Style->Break = brMasterDetail;
    compareValues_ = false;
    int level = 0;
    // Walks from the right, so a column's level is the number of master columns at or after it.
    // For A (master), B (master), C the levels are 2, 1 and 0; level 0 columns go into the tabular
    // table, the others into forms.
    for (int i = n - 1; i >= 0; --i) {
        TReportItemStyle* s = columns_[size_t(i)].Style;
        s->LastValue = Variant::Null();
        if (s->Break == brMasterDetail)
            ++level;
        if (s->Break > 0)
            compareValues_ = true;
        s->MasterLevel = level;
    }
    // This has to wait for the loop above, because a break anywhere in the row rules the shortcut
    // out for all columns.
    for (Column& c : columns_)
        c.FromBytes = utf8_ && c.Type == SQLT_STR && c.FieldText && !compareValues_ && !anySum_ && !report_.FormLayout;

    // The rules and tags of each column are settled once per run.
    const TReportItemStyle* def = report_.DefaultField.get();
    // The default field's rules are the fallback for columns without one: first the rule under its
    // name, then its general one.
    const TCSSItem* defCell = UsableRule(StyleRule(report_, def, false, QStringLiteral("**4-") + def->Name));
    if (!defCell)
        defCell = UsableRule(StyleRule(report_, def, false));
    const TCSSItem* defHead = UsableRule(StyleRule(report_, def, true, QStringLiteral("**5-") + def->Name));
    if (!defHead)
        defHead = UsableRule(StyleRule(report_, def, true));
    for (int i = 0; i < n; ++i) {
        Column& c = columns_[size_t(i)];
        c.CellRule = UsableRule(StyleRule(report_, c.Style, false, QStringLiteral("*4-") + c.Name));
        if (!c.CellRule)
            c.CellRule = defCell;
        c.HeadRule = UsableRule(StyleRule(report_, c.Style, true, QStringLiteral("*5-") + c.Name));
        if (!c.HeadRule)
            c.HeadRule = defHead;
        const QString own = AlignAttribute(report_, c.Style, c.Type, true);
        // The alignment given for form tables (values left, headings right, so the two meet)
        // applies only while the style sets none itself.
        const bool defaultAlign = c.Style->Align == 0;
        auto tag = [&](const char* name, const QString& given, const TCSSItem* rule) {
            const QString align = defaultAlign && !given.isEmpty() ? given : own;
            return TReport::InsertClass(TReport::InsertAttribute(QLatin1String(name), align), rule);
        };
        c.TabularTD = tag("<TD>", QString(), c.CellRule);
        c.FormTD = tag("<TD>", QStringLiteral("align=\"left\""), c.CellRule);
        c.TabularTH = tag("<TH>", QString(), c.HeadRule);
        c.TabularLine.clear();
        appendTextTo(c.TabularLine, QStringLiteral("  ") + c.TabularTD);
        c.FormTH = tag("<TH>", QStringLiteral("align=\"right\""), c.HeadRule);
    }
}

// Starts the document and resets the per-run state. The order matters: the encoding is settled
// before any text is written, and names and sums are ready before buildColumns uses them.
void TReportHTMLWriter::WriteReportHeader(const TOracleQuery& query, const TReportDocumentInfo& info)
{
    info_ = info;
    const int n = query.FieldCount();
    utf8_ = false;
    // One Unicode column is enough to make the whole document UTF-8. Failing that, style text
    // outside the ANSI set does it.
    for (int i = 0; i < n && !utf8_; ++i)
        utf8_ = query.FieldIsUTF8(i) || query.FieldIsUTF16(i);
    if (!utf8_) {
        const auto styles = report_.GetStylesText();
        utf8_ = !IsAnsiText(styles->Text());
    }
    tabularOpen_ = false;
    QStringList names;
    for (int i = 0; i < n; ++i)
        names.append(query.FieldName(i));
    report_.ColumnNames = names;
    report_.InitSums(n);
    // Asked once for the run; when false, records skip the adding and writeSumRows writes nothing.
    anySum_ = report_.SumFunction(-1) > 0;
    rowCount_ = 0;
    lineCount_ = 0;
    pageNumber_ = 1;
    buffer_.clear();
    keepHigh_ = !GetHTMLCharset().isEmpty();

    chooseRules();
    writeHead(query);
    pageNumber_ = 1;
    startTime_ = Now();
    writeBodyStart();
    buildColumns(query);
}

// Reads column i the careful way. A failure does not leave this method: it sets error and returns
// the exception's message, which then stands in the cell.
QString TReportHTMLWriter::readText(const TOracleQuery& query, int i, bool& error, Variant* value) const
{
    const Column& c = columns_[size_t(i)];
    error = false;
    try {
        if (value)
            *value = query.Field(i);
        switch (c.Type) {
        case SQLT_LBI: return QStringLiteral("<Long Raw>");
        case SQLT_NTY: return QStringLiteral("<Object>");
        case SQLT_BLOB: return QStringLiteral("<BLOB>");
        case SQLT_BFILE: return QStringLiteral("<BFILE>");
        case SQLT_RSET: return QStringLiteral("<Cursor>");
        case SQLT_DAT:
            if (!c.Style->Format.isEmpty() && !query.FieldIsNull(i)) {
                try {
                    return FormatDateTime(c.Style->Format, query.FieldAsDate(i));
                } catch (const std::exception&) {
                    // a date the format cannot show is shown as its plain text below
                }
            }
            return query.FieldAsString(i);
        default: return utf8_ ? query.FieldAsWideString(i) : query.FieldAsString(i);
        }
    } catch (const std::exception& e) {
        error = true;
        return QString::fromUtf8(e.what());
    }
}

// Tries the direct append first and falls back to readText, which reads the value again and
// reports a failure as text.
void TReportHTMLWriter::readColumn(const TOracleQuery& query, int i, QString& out, bool& error, Variant* value) const
{
    error = false;
    if (columns_[size_t(i)].FieldText) {
        // Remembers where this value starts, so that a partly appended text can be cut off again
        // without touching what out held before.
        const qsizetype start = out.size();
        try {
            if (value)
                *value = query.Field(i);
            query.AppendFieldText(i, out);
            return;
        } catch (const std::exception&) {
            // The value's own reading says what went wrong.
            out.truncate(start);
        }
    }
    out += readText(query, i, error, value);
}

// Numbers keep the digits they came with: the fixed-point text and the
// sums are worked out in decimal from the text the client gave.
QStringView TReportHTMLWriter::formatNumber(QStringView text, int i, QString& formatted) const
{
    const Column& c = columns_[size_t(i)];
    // Only a column with its own format goes through a double; the paths below work on the decimal
    // digits. Text that neither parser reads shows as a question mark.
    if (!c.Style->Format.isEmpty()) {
        if (text.isEmpty())
            return {};
        double value = 0;
        if (!TryStrToFloat(text.toString(), value)) {
            TDecimal d;
            if (!TDecimal::parse(text.toString(), d))
                return u"?";
            value = d.toDouble();
        }
        formatted = FormatFloat(OracleToFloatFormat(c.Style->Format), value);
        return formatted;
    }
    // Without a positive scale there is no fixed number of decimals to fill up to, so the text
    // stays as fetched.
    if (info_.NumberLayoutStyle < 2 || text.isEmpty() || c.Scale < 1)
        return text;
    // Most values need only zeros after their digits.
    const QChar separator = FormatSettings().DecimalSeparator;
    // Looks for an optional minus, ASCII digits and at most one separator that follows a digit.
    // Forms such as "1E5" or a leading separator as in ".5" fail the test and are left to
    // TDecimal.
    bool digitsOnly = true;
    qsizetype point = -1;
    for (qsizetype k = 0; k < text.size() && digitsOnly; ++k) {
        const QChar ch = text[k];
        if (ch == separator && point < 0 && k > 0 && text[k - 1].isDigit())
            point = k;
        else if (!(ch.isDigit() && ch.unicode() < 0x80) && !(k == 0 && ch == QLatin1Char('-') && text.size() > 1))
            digitsOnly = false;
    }
    // A separator at the very end, as in "5.", also goes to TDecimal.
    if (digitsOnly && point != text.size() - 1) {
        // With scale 2 and a point as separator, "12.5" has one decimal and becomes "12.50", while
        // "7" has none, gets the separator and becomes "7.00". A text with more decimals than the
        // scale, such as "1.239", drops through to TDecimal.
        const qsizetype decimals = point < 0 ? 0 : text.size() - point - 1;
        if (decimals == c.Scale)
            return text;
        if (decimals < c.Scale) {
            // The scratch text keeps its room from value to value.
            formatted.truncate(0);
            // The scratch string was just emptied, so text must not be a view into it.
            formatted.append(text);
            if (point < 0)
                formatted.append(separator);
            formatted.resize(formatted.size() + c.Scale - decimals, QLatin1Char('0'));
            return formatted;
        }
    }
    TDecimal d;
    if (!TDecimal::parse(text.toString(), d))
        return u"?";
    formatted = d.toString(c.Scale);
    return formatted;
}

// A read error is passed through unformatted; as a number its message would end up as a question
// mark.
QStringView TReportHTMLWriter::shownText(int i, QString& formatted) const
{
    const Column& c = columns_[size_t(i)];
    if (!IsNumericType(c.Type) || c.ReadError)
        return c.Text;
    return formatNumber(c.Text, i, formatted);
}

QString TReportHTMLWriter::cellText(int i) const
{
    QString formatted;
    return escapedCellText(shownText(i, formatted));
}

// An empty result means the column has no cell here: hidden, out of range, or a master column
// asked for in the tabular table. A description that is empty once cleaned and trimmed gives way
// to the column's caption.
QString TReportHTMLWriter::headerCell(int i, bool inTabular, bool alignRight) const
{
    if (i < 0 || i >= int(columns_.size()))
        return QString();
    const Column& c = columns_[size_t(i)];
    if (!c.Style->Enabled || (inTabular && c.Style->MasterLevel > 0))
        return QString();
    QString text;
    if (!c.Style->Description.isEmpty())
        text = safeTitle(c.Style->Description).trimmed();
    if (text.isEmpty())
        text = HTMLEncodeW(ColumnCaption(c.Name), true, report_.OnlyNBSP, false);
    return (alignRight ? c.FormTH : c.TabularTH) + text + QStringLiteral("</TH>");
}

// With value given, that text is shown, as the sum rows do; with null it is the current record's
// value, blanked when a break repeats it. An empty result means no cell, under the same conditions
// as in headerCell.
QString TReportHTMLWriter::valueCell(int i, bool inTabular, const QString* value, bool alignLeft) const
{
    if (i < 0 || i >= int(columns_.size()))
        return QString();
    const Column& c = columns_[size_t(i)];
    if (!c.Style->Enabled || (inTabular && c.Style->MasterLevel > 0))
        return QString();
    QString text;
    if (value) {
        QString formatted;
        text = HTMLEncodeW(formatNumber(*value, i, formatted).toString(), true, false, false);
    }
    else if (isRepeatedBreakValue(i))
        text = QStringLiteral("&nbsp;");
    else
        text = cellText(i);
    return (alignLeft ? c.FormTD : c.TabularTD) + text + QStringLiteral("</TD>");
}

// Leaves the cell open: the caller adds the content and the closing tag.
QString TReportHTMLWriter::backgroundCell() const
{
    return QStringLiteral("<TD style=\"background-color: ") + ColorToHTML(report_.BkgColor) + QStringLiteral("\">");
}

// True when column i belongs to a break group that goes on unchanged: every column from the first
// up to the nearest break at or after i must equal the previous record. With REGION, DEPT (break),
// NAME, a new DEPT makes REGION show again even if it is the same, and NAME, with no break after
// it, is not blanked.
bool TReportHTMLWriter::isRepeatedBreakValue(int i) const
{
    if (!compareValues_)
        return false;
    for (int k = 0; k < int(columns_.size()); ++k) {
        const Column& c = columns_[size_t(k)];
        if (!VarSameValue(c.Current, c.Style->LastValue))
            return false;
        if (k >= i && (c.Style->Break == brBreak || c.Style->Break == brBreakHeader))
            return true;
    }
    return false;
}

// Tells whether the form block ending at master column i has to be written anew. Columns further
// left have the same or a higher level, so an outer change counts as well: with masters A and B, a
// new A renews both forms, a new B only its own.
bool TReportHTMLWriter::masterChanged(int i) const
{
    // In form layout every record is a block of its own, also one equal to
    // the record before it.
    if (report_.FormLayout && i == int(columns_.size()) - 1)
        return true;
    const int level = columns_[size_t(i)].Style->MasterLevel;
    for (int k = 0; k < int(columns_.size()); ++k) {
        const Column& c = columns_[size_t(k)];
        if (c.Style->MasterLevel >= level && !VarSameValue(c.Current, c.Style->LastValue))
            return true;
        if (k >= i && c.Style->Break == brMasterDetail)
            return false;
    }
    return false;
}

// With masterChanged's column as the end, this gives the start of the block that one form table
// shows.
int TReportHTMLWriter::firstColumnOfLevel(int level) const
{
    for (int k = 0; k < int(columns_.size()); ++k)
        if (columns_[size_t(k)].Style->MasterLevel == level)
            return k;
    return 0;
}

// Returns true only when this call opened the table, with its heading row already written.
bool TReportHTMLWriter::openTabularTable()
{
    if (tabularOpen_)
        return false;
    WriteHTMLLine(TReport::InsertAttribute(QStringLiteral("<TABLE class=\"tabular_\">"),
                                           AlignAttribute(report_, report_.TabularTables.get(), 0, false)));
    writeHeaderRows(0);
    tabularOpen_ = true;
    return true;
}

void TReportHTMLWriter::closeTabularTable()
{
    if (!tabularOpen_)
        return;
    WriteHTMLLine(QStringLiteral("</TABLE>"));
    tabularOpen_ = false;
}

// The optional blank rows, in the page's background colour, set a repeated heading apart from the
// rows above it. They have as many cells as the heading.
void TReportHTMLWriter::writeHeaderRows(int backgroundRows)
{
    QStringList cells;
    for (int j = 0; j < int(columns_.size()); ++j) {
        const QString cell = headerCell(j, true, false);
        if (!cell.isEmpty())
            cells.append(cell);
    }
    for (int r = 0; r < backgroundRows; ++r) {
        WriteHTMLLine(QStringLiteral(" <TR>"));
        for (qsizetype j = 0; j < cells.size(); ++j)
            WriteHTMLLine(QStringLiteral("  ") + backgroundCell() + QStringLiteral("&nbsp;</TD>"));
        WriteHTMLLine(QStringLiteral(" </TR>"));
    }
    WriteHTMLLine(QStringLiteral(" <TR>"));
    for (const QString& cell : cells)
        WriteHTMLLine(QStringLiteral("  ") + cell);
    WriteHTMLLine(QStringLiteral(" </TR>"));
}

// Goes from the innermost break outwards. It must run while LastValue still holds the previous
// record and before the new one is added to the sums. The result says whether a Break + Header was
// among the footers, so the caller repeats the headings.
bool TReportHTMLWriter::writeBreakFooters(int emptyRows, bool forced)
{
    bool headerBreak = false;
    for (int k = int(columns_.size()) - 1; k >= 0; --k) {
        const Column& c = columns_[size_t(k)];
        if (c.Style->Break <= 0)
            continue;
        if (!forced && VarSameValue(c.Current, c.Style->LastValue))
            continue;
        writeSumRows(k, emptyRows);
        if (c.Style->Break == brBreakHeader)
            headerBreak = true;
    }
    return headerBreak;
}

// Level -1 is the total at the end of the document, and 0 and up are break columns. Function 1
// sums at breaks only, 2 at the end only, 3 at both.
bool TReportHTMLWriter::hasSum(int column, int level) const
{
    switch (report_.SumFunction(column)) {
    case 1: return level >= 0;
    case 2: return level == -1;
    case 3: return true;
    default: return false;
    }
}

// Writes a row of rules and a row of sums, then the blank rows asked for. Without an open table it
// does nothing, which lets callers ask for footers again after the table was closed.
bool TReportHTMLWriter::writeSumRows(int level, int emptyRows)
{
    if (!tabularOpen_ || !anySum_)
        return false;
    // The same columns the tabular rows show, so the sums stand under their values.
    std::vector<int> visible;
    for (int k = 0; k < int(columns_.size()); ++k) {
        const Column& c = columns_[size_t(k)];
        if (c.Style->Enabled && c.Style->MasterLevel == 0)
            visible.push_back(k);
    }
    const QString background = QStringLiteral("  ") + backgroundCell();
    WriteHTMLLine(QStringLiteral(" <TR>"));
    for (int k : visible)
        WriteHTMLLine(background + (hasSum(k, level) ? QStringLiteral("<HR>") : QString()) + QStringLiteral("</TD>"));
    WriteHTMLLine(QStringLiteral(" </TR>"));
    WriteHTMLLine(QStringLiteral(" <TR>"));
    for (int k : visible) {
        const QString text = report_.SumText(k, level);
        if (hasSum(k, level)) {
            WriteHTMLLine(QStringLiteral("  ") + valueCell(k, true, &text, false));
            for (int deeper = level + 1; deeper < int(columns_.size()); ++deeper)
                report_.ClearSum(k, deeper);
        } else {
            WriteHTMLLine(background + QStringLiteral("</TD>"));
        }
    }
    WriteHTMLLine(QStringLiteral(" </TR>"));
    for (int r = 0; r < emptyRows; ++r) {
        WriteHTMLLine(QStringLiteral(" <TR>"));
        for (size_t j = 0; j < visible.size(); ++j)
            WriteHTMLLine(background + QStringLiteral("&nbsp;</TD>"));
        WriteHTMLLine(QStringLiteral(" </TR>"));
    }
    return true;
}

// Reads all columns before anything is written, because the break tests compare the whole record.
// The bytes taken here point into the fetch buffer, so writeRecord must finish before the query
// moves on.
void TReportHTMLWriter::WriteReportRow(const TOracleQuery& query)
{
    for (int i = 0; i < int(columns_.size()); ++i) {
        Column& c = columns_[size_t(i)];
        // The column's text keeps its buffer from record to record; only
        // breaks compare values with the record before.
        c.Bytes = nullptr;
        c.ReadError = false;
        if (c.FromBytes) {
            try {
                if (query.FieldUTF8Bytes(i, c.Bytes, c.ByteCount))
                    continue;
            } catch (const std::exception&) {
                // Read as any other value, which says what went wrong.
            }
            // Bytes being set is what tells writeRecord to use them, so it is cleared again before
            // the text is read instead.
            c.Bytes = nullptr;
        }
        c.Text.truncate(0);
        readColumn(query, i, c.Text, c.ReadError, compareValues_ ? &c.Current : nullptr);
    }
    writeRecord();
}

// The steps depend on each other: page break, forms of changed masters, footers of ended groups,
// the row itself, and last the values to compare the next record with.
void TReportHTMLWriter::writeRecord()
{
    const int n = int(columns_.size());

    // Tested between records, so a record is not split and a page can run past the limit. A
    // PageBreak of 0 turns paging off.
    if (report_.PageBreak > 0 && lineCount_ >= report_.PageBreak) {
        // The header rows that a Break + Header would repeat come with the
        // table that the next record opens on the new page.
        writeBreakFooters(0, false);
        closeTabularTable();
        WriteHTMLLine(QStringLiteral("<P class=\"pagebreak_\"> </P>"));
        // Raised before the title table is written, since title texts may name the page.
        ++pageNumber_;
        lineCount_ = 0;
        writeTitleTable();
    }

    // Outer masters come first. When several changed, each gets its own form, and only the first
    // finds a table to close.
    for (int i = 0; i < n; ++i) {
        if (columns_[size_t(i)].Style->Break != brMasterDetail || !masterChanged(i))
            continue;
        // Forced, because a new master ends every group under it even where a break value happens
        // to be the same.
        writeBreakFooters(0, true);
        closeTabularTable();
        WriteHTMLLine(QStringLiteral("<P> </P>"));
        WriteHTMLLine(TReport::InsertAttribute(QStringLiteral("<TABLE class=\"form_\">"),
                                               AlignAttribute(report_, report_.FormTables.get(), 0, false)));
        // With masters A and B and a plain column C, the form for i = 1 shows just B, since A has
        // the higher level.
        for (int k = firstColumnOfLevel(columns_[size_t(i)].Style->MasterLevel); k <= i; ++k) {
            WriteHTMLLine(QStringLiteral(" <TR>"));
            const QString head = headerCell(k, false, true);
            if (!head.isEmpty())
                WriteHTMLLine(QStringLiteral("  ") + head);
            const QString value = valueCell(k, false, nullptr, true);
            if (!value.isEmpty())
                WriteHTMLLine(QStringLiteral("  ") + value);
            WriteHTMLLine(QStringLiteral(" </TR>"));
        }
        WriteHTMLLine(QStringLiteral("</TABLE>"));
    }

    if (!report_.FormLayout) {
        if (tabularOpen_) {
            // A table still open means no master changed and no page ended, so only the groups
            // this record ends get their footers. A newly opened table brings its own headings.
            if (writeBreakFooters(1, false))
                writeHeaderRows(1);
        } else {
            openTabularTable();
        }
        writeMarkupLine(" <TR>", 0);
        for (int i = 0; i < n; ++i) {
            Column& c = columns_[size_t(i)];
            // The text keeps a NUMBER's exact digits; NULL does not count.
            if (anySum_ && !c.ReadError && !c.Text.isEmpty())
                report_.AddToSums(i, Variant(c.Text));
            if (!c.Style->Enabled || c.Style->MasterLevel > 0)
                continue;
            if (isRepeatedBreakValue(i)) {
                writeCellLine(c.TabularLine, QStringLiteral("&nbsp;"));
                continue;
            }
            // The bytes go straight into the output when the quick escaping covers them; otherwise
            // they are decoded and take the same way as other texts.
            if (c.Bytes) {
                if (file_.isOpen() && appendCellUTF8(c.TabularLine, c.Bytes, c.ByteCount))
                    continue;
                c.Text.truncate(0);
                AppendUTF8Text(c.Bytes, c.ByteCount, c.Text);
            }
            const QStringView text = shownText(i, formatted_);
            // When the quick path declines the text, the whole cell is escaped and written the
            // ordinary way.
            if (!file_.isOpen() || !appendCell(c.TabularLine, text))
                writeCellLine(c.TabularLine, escapedCellText(text));
        }
        // The row's opening tag is passed with a count of 0 and its closing tag with 1 for the
        // page's line count.
        writeMarkupLine(" </TR>", 1);
    }

    // Only breaks look back at the record before.
    if (compareValues_)
        for (Column& c : columns_)
            c.Style->LastValue = c.Current;
    ++rowCount_;
    if (rowCount_ % 100 == 0 && OnProgress)
        OnProgress(rowCount_);
}

void TReportHTMLWriter::WriteDocumentEnd(const QString& errorNote)
{
    // Forced, because after the last record LastValue already equals Current and no group would
    // seem to have ended. The totals follow while the table is still open; a result without rows
    // never opened one and gets neither.
    writeBreakFooters(1, true);
    writeSumRows(-1, 0);
    closeTabularTable();
    if (!errorNote.isEmpty()) {
        // After a failed fetch the rows so far are kept, but the document
        // must not pass for the whole result.
        WriteHTMLLine(QStringLiteral("<P CLASS=\"runerror\"><B>")
                      + HTMLEncodeW(TranslateMessage(QStringLiteral("M-RESULTINCOMPLETE"),
                                                     QStringLiteral("The run ended with an error: this result is incomplete.")),
                                    true, false, false)
                      + QStringLiteral("</B><BR>") + HTMLEncodeW(errorNote, true, false, false) + QStringLiteral("</P>"));
    }
    WriteHTMLLine(QStringLiteral("</BODY>"));
    WriteHTMLLine(QStringLiteral("</HTML>"));
    flush();
}
