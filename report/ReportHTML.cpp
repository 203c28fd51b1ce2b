#include "ReportHTML.h"

#include "Ansi.h"
#include "DravikCommonHtml.h"
#include "DravikCommonMessages.h"
#include "DravikCommonText.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "OracleQuery.h"
#include "ReportCommon.h"
#include "SubstVars.h"

#include <QFileInfo>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const QString kCustomStyle = QStringLiteral("Custom...");

// A class name goes into a selector and a quoted attribute: only names of
// letters, digits, "-" and "_" are written, so a rule name cannot end
// either.
bool safeClassName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    return true;
}

// A character set name as a META tag may carry it.
bool plainCharsetName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
                        || u == '_' || u == ':' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Text that the display-mode escaping leaves as it is: printable ASCII
// without markup characters, without blanks at the ends or in pairs.
bool plainText(const QString& s, bool allBlanksAsNbsp)
{
    const qsizetype n = s.size();
    if (n == 0)
        return false;
    const QChar* p = s.constData();
    if (p[0] == QLatin1Char(' ') || p[n - 1] == QLatin1Char(' '))
        return false;
    char16_t previous = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        if (u < 0x20 || u >= 0x7F || u == '&' || u == '"' || u == '<' || u == '>')
            return false;
        if (u == ' ' && (allBlanksAsNbsp || previous == ' '))
            return false;
        previous = u;
    }
    return true;
}

// Characters beyond the 8-bit range as numeric references.
QString highAsReferences(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.unicode() <= 255) {
            out += c;
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, s[++i]);
        out += QStringLiteral("&#%1;").arg(uint(code));
    }
    return out;
}

bool numericType(int type) { return type == 3 || type == 4; }

// The ASCII characters a cell takes as they are; the others need an entity,
// a look at their neighbours or the full rules.
struct TPlainAscii {
    bool plain[128] = {};
    constexpr TPlainAscii()
    {
        for (int c = 0x21; c < 0x80; ++c)
            plain[c] = c != '&' && c != '"' && c != '<' && c != '>';
    }
};
constexpr TPlainAscii kPlainAscii;

#if defined(__SSE2__)
// How many of the eight characters at p a cell takes as they are, from the
// first: printable ASCII without markup characters, and a blank only
// alone (with blanks, a blank before a blank needs "&nbsp;"). p[8] is read;
// eight bytes are written at out, of which that many count.
inline int plainOfEight(const char16_t* p, char* out, bool blanks)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i bad = _mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)), _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F)));
    for (char16_t markup : {u'&', u'"', u'<', u'>'})
        bad = _mm_or_si128(bad, _mm_cmpeq_epi16(v, _mm_set1_epi16(short(markup))));
    const __m128i blank = _mm_cmpeq_epi16(v, _mm_set1_epi16(0x20));
    if (blanks) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        bad = _mm_or_si128(bad, _mm_and_si128(blank, _mm_cmpeq_epi16(next, _mm_set1_epi16(0x20))));
    } else {
        bad = _mm_or_si128(bad, blank);
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
    const unsigned mask = unsigned(_mm_movemask_epi8(bad));
    return mask == 0 ? 8 : __builtin_ctz(mask) / 2;
}
#endif

// "&#N;" at out; the end of what was written.
char* putReference(char* out, char32_t code)
{
    char digits[8];
    int k = 0;
    do {
        digits[k++] = char('0' + code % 10);
        code /= 10;
    } while (code);
    *out++ = '&';
    *out++ = '#';
    while (k)
        *out++ = digits[--k];
    *out++ = ';';
    return out;
}

// The document goes to the file in pieces of about this size.
constexpr qsizetype kFlushSize = 1024 * 1024;

} // namespace

struct TReportHTMLWriter::Column {
    QString Name;      // the unique column name
    QString FieldName; // as the query gives it
    int Type = 0;
    int Scale = 0;
    TReportItemStyle* Style = nullptr; // the column style (owned by the report)
    const TCSSItem* CellRule = nullptr;
    const TCSSItem* HeadRule = nullptr;
    // The cell tags in the tabular table and in the form tables.
    QString TabularTD, FormTD, TabularTH, FormTH;
    QByteArray TabularLine; // "  " + TabularTD in the output's encoding
    // The current record.
    QString Text; // as read, before formatting and escaping
    bool ReadError = false;
    Variant Current;
};

TReportHTMLWriter::TReportHTMLWriter(TReport& report) : report_(report) {}

TReportHTMLWriter::~TReportHTMLWriter() { Close(); }

bool TReportHTMLWriter::Open(const QString& fileName)
{
    Close();
    file_.setFileName(fileName);
    return file_.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

void TReportHTMLWriter::Close()
{
    if (!file_.isOpen())
        return;
    flush();
    file_.close();
}

void TReportHTMLWriter::flush()
{
    if (file_.isOpen() && !buffer_.isEmpty())
        file_.write(buffer_);
    buffer_.resize(0);
    buffer_.reserve(kFlushSize + 64 * 1024);
}

// The page-break count of a line: one for a "</P>", one for a "</TR>",
// one per "<BR>".
static int countedLines(const QString& line)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(line.constData());
    const qsizetype n = line.size();
    bool paragraph = false, row = false;
    int breaks = 0;
    for (qsizetype i = 0; i + 3 < n; ++i) {
        if (p[i] != '<')
            continue;
        if (p[i + 1] == 'B' && p[i + 2] == 'R' && p[i + 3] == '>')
            ++breaks;
        else if (p[i + 1] == '/' && p[i + 2] == 'P' && p[i + 3] == '>')
            paragraph = true;
        else if (i + 4 < n && p[i + 1] == '/' && p[i + 2] == 'T' && p[i + 3] == 'R' && p[i + 4] == '>')
            row = true;
    }
    return breaks + (paragraph ? 1 : 0) + (row ? 1 : 0);
}

void TReportHTMLWriter::appendText(const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    if (i == n) {
        const qsizetype at = buffer_.size();
        buffer_.resize(at + n);
        char* out = buffer_.data() + at;
        for (qsizetype k = 0; k < n; ++k)
            out[k] = char(p[k]);
        return;
    }
    if (utf8_) {
        buffer_ += text.toUtf8();
        return;
    }
    bool lossless = true;
    const QByteArray bytes = plat::ansi::encode(text, &lossless);
    buffer_ += lossless ? bytes : plat::ansi::encode(highAsReferences(text));
}

void TReportHTMLWriter::appendTextTo(QByteArray& out, const QString& text)
{
    std::swap(out, buffer_);
    appendText(text);
    std::swap(out, buffer_);
}

void TReportHTMLWriter::WriteHTMLLine(const QString& line)
{
    lineCount_ += countedLines(line);
    if (!file_.isOpen())
        return;
    appendText(line);
    buffer_ += "\r\n";
    if (buffer_.size() >= kFlushSize)
        flush();
}

// A cell line of the tabular table: its tag (in the output's bytes), the
// text, the end tag; counted as WriteHTMLLine counts it.
void TReportHTMLWriter::writeCellLine(const QByteArray& tag, const QString& text)
{
    if (text.contains(QLatin1Char('<')))
        lineCount_ += countedLines(text);
    if (!file_.isOpen())
        return;
    buffer_ += tag;
    appendText(text);
    buffer_ += "</TD>\r\n";
    if (buffer_.size() >= kFlushSize)
        flush();
}

// A cell line of the tabular table with the value escaped straight into
// the buffer, by the rules of cellText for the document's encoding. A value
// those quick rules do not cover (control characters and line breaks, a
// ">" where the report lets tags through, a character the code page has no
// byte for) leaves the buffer as it was and gives false.
bool TReportHTMLWriter::appendCell(const QByteArray& tag, const QString& text)
{
    const qsizetype n = text.size();
    const qsizetype at = buffer_.size();
    // No character takes more than eight bytes ("&#65535;").
    buffer_.resize(at + tag.size() + 8 * n + 16);
    char* const begin = buffer_.data();
    char* o = begin + at;
    std::memcpy(o, tag.constData(), size_t(tag.size()));
    o += tag.size();
    auto put = [&o](const char* s, size_t length) {
        std::memcpy(o, s, length);
        o += length;
    };
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const bool handleTags = report_.HandleTags;
    const bool onlyNbsp = report_.OnlyNBSP;
    bool ok = true;
    if (n == 0)
        put("&nbsp;", 6);
    for (qsizetype i = 0; i < n && ok; ++i) {
#if defined(__SSE2__)
        // Runs of plain characters eight at a time; a blank at either end
        // of the text is left to the rules below.
        while (i + 8 < n && (i > 0 || p[0] != u' ')) {
            const int plain = plainOfEight(p + i, o, !onlyNbsp);
            o += plain;
            i += plain;
            if (plain < 8)
                break;
        }
        if (i >= n)
            break;
#endif
        const char16_t u = p[i];
        if (u < 0x80) {
            if (kPlainAscii.plain[u]) {
                *o++ = char(u);
                continue;
            }
            switch (u) {
            case '&': put("&amp;", 5); break;
            case '"': put("&quot;", 6); break;
            case '<': put("&lt;", 4); break;
            case '>':
                if (handleTags)
                    ok = false;
                else
                    put("&gt;", 4);
                break;
            case ' ':
                // A browser folds blanks at the ends and in runs.
                if (i == 0 || i == n - 1 || onlyNbsp || p[i + 1] == ' ')
                    put("&nbsp;", 6);
                else
                    *o++ = ' ';
                break;
            default: ok = false;
            }
            continue;
        }
        if (u >= 192 && u <= 255) {
            if (!keepHigh_) {
                o = putReference(o, u);
            } else if (utf8_) {
                *o++ = char(0xC0 | (u >> 6));
                *o++ = char(0x80 | (u & 0x3F));
            } else {
                *o++ = char(u);
            }
            continue;
        }
        if (!utf8_) {
            if (u > 255 && !keepHigh_) {
                char32_t code = u;
                if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
                    code = QChar::surrogateToUcs4(u, p[++i]);
                o = putReference(o, code);
                continue;
            }
            const int byte = plat::ansi::byteOf(u);
            if (byte < 0)
                ok = false;
            else
                *o++ = char(byte);
            continue;
        }
        if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (!QChar::isSurrogate(u)) {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t code = QChar::surrogateToUcs4(u, p[++i]);
            *o++ = char(0xF0 | (code >> 18));
            *o++ = char(0x80 | ((code >> 12) & 0x3F));
            *o++ = char(0x80 | ((code >> 6) & 0x3F));
            *o++ = char(0x80 | (code & 0x3F));
        } else {
            ok = false;
        }
    }
    if (!ok) {
        buffer_.resize(at);
        return false;
    }
    put("</TD>\r\n", 7);
    buffer_.resize(o - begin);
    if (buffer_.size() >= kFlushSize)
        flush();
    return true;
}

// A line of markup only, with the lines it counts for the page breaks.
void TReportHTMLWriter::writeMarkupLine(const char* line, int counted)
{
    lineCount_ += counted;
    if (!file_.isOpen())
        return;
    buffer_.append(line);
    buffer_.append("\r\n", 2);
    if (buffer_.size() >= kFlushSize)
        flush();
}

QString TReportHTMLWriter::ExpandTitleText(const QString& text) const
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    TSubstVars vars;
    vars.Add(QStringLiteral("osuser"), info_.OSUser);
    vars.Add(QStringLiteral("dbuser"), info_.DBUser);
    vars.Add(QStringLiteral("database"), info_.Database);
    vars.Add(QStringLiteral("date"), DateToStr(startTime_));
    vars.Add(QStringLiteral("time"), TimeToStr(startTime_));
    vars.Add(QStringLiteral("page"), QString::number(pageNumber_));
    QString out = text;
    // A title that does not read as references stays as written; the run
    // is never held up by an error box for it.
    plat::ScopedMessageBoxPresenter quiet([](const plat::MessageBoxRequest& r) { return r.defaultButton; });
    if (!vars.Substitute(out, nullptr, true))
        return text;
    return out;
}

// Title, variables and header texts may carry the tags a report allows;
// anything else in them, the built-in values included, is text.
QString TReportHTMLWriter::safeTitle(const QString& text) const
{
    return HTMLEncodeW(ExpandTitleText(text), false, false, true);
}

namespace {

// The report's rule for a style entry: its own custom rule for "Custom...",
// else the rule the entry names.
const TCSSItem* styleRule(const TReport& report, const TReportItemStyle* style, bool header,
                          const QString& customKey = QString())
{
    if (!style)
        return nullptr;
    const QString name = header ? style->HeaderStyle : style->Style;
    if (name.trimmed().compare(kCustomStyle, Qt::CaseInsensitive) == 0)
        return customKey.isEmpty() ? report.FindCustomRule(style, header) : report.StyleSheet.Find(customKey);
    return report.StyleSheet.Find(name);
}

const TCSSItem* usable(const TCSSItem* rule)
{
    return rule && safeClassName(rule->GetClassName()) ? rule : nullptr;
}

} // namespace

void TReportHTMLWriter::chooseRules()
{
    pageBreakRule_ = &BuiltInRule(QStringLiteral("pagebreak"));
    auto choose = [&](const TReportItemStyle* style, bool header, const char* libraryName, const char* builtIn) {
        if (const TCSSItem* rule = styleRule(report_, style, header))
            return rule;
        if (const TCSSItem* rule = StyleLibrary().Find(QLatin1String(libraryName)))
            return const_cast<const TCSSItem*>(rule);
        return &BuiltInRule(QLatin1String(builtIn));
    };
    titleRule_ = choose(report_.Title.get(), false, "DEFAULT REPORT TITLE", "table");
    variablesRule_ = choose(report_.Variables.get(), false, "DEFAULT VARIABLES", "form");
    tabularRule_ = choose(report_.TabularTables.get(), false, "DEFAULT TABULAR TABLES", "table");
    formRule_ = choose(report_.FormTables.get(), false, "DEFAULT FORM TABLES", "form");
    fieldRule_ = choose(report_.DefaultField.get(), false, "DEFAULT FIELD STYLE", "td");
    headerRule_ = choose(report_.DefaultField.get(), true, "DEFAULT FIELD HEADER", "th");
}

void TReportHTMLWriter::writeRuleBlock(const QString& selectors, const TCSSItem* rule)
{
    WriteHTMLLine(QLatin1Char(' ') + selectors);
    WriteHTMLLine(QStringLiteral(" {"));
    if (rule)
        for (int i = 0; i < rule->Lines.Count(); ++i) {
            const QString line = rule->Lines[i].trimmed();
            // "<" has no place in a declaration; such a line could end the
            // style block and start markup.
            if (!line.isEmpty() && !line.contains(QLatin1Char('<')))
                WriteHTMLLine(QStringLiteral("  ") + line);
        }
    WriteHTMLLine(QStringLiteral(" }"));
}

void TReportHTMLWriter::writeHead(const TOracleQuery& query)
{
    (void)query;
    WriteHTMLLine(QStringLiteral("<HTML>"));
    WriteHTMLLine(QStringLiteral("<HEAD>"));
    WriteHTMLLine(QStringLiteral(" <TITLE>") + HTMLEncodeW(info_.Caption, false, false, false)
                  + QStringLiteral("</TITLE>"));
    const QString charset = utf8_ ? QStringLiteral("utf-8") : info_.Charset.trimmed();
    if (plainCharsetName(charset))
        WriteHTMLLine(QStringLiteral(" <META http-equiv=\"Content-Type\" content=\"text/html; charset=") + charset
                      + QStringLiteral("\">"));
    WriteHTMLLine(QStringLiteral(" <META name=\"ORACLE\" content=\"")
                  + HTMLEncodeW(info_.ServerVersion, false, false, false) + QStringLiteral("\">"));
    WriteHTMLLine(QStringLiteral("<STYLE type=\"text/css\">"));
    writeRuleBlock(QStringLiteral("table.tabular_"), tabularRule_);
    writeRuleBlock(QStringLiteral("table.form_"), formRule_);
    writeRuleBlock(QStringLiteral("table.title_, td.title_"), titleRule_);
    writeRuleBlock(QStringLiteral("table.variables_, td.variables_"), variablesRule_);
    writeRuleBlock(QStringLiteral("td"), fieldRule_);
    writeRuleBlock(QStringLiteral("th"), headerRule_);
    writeRuleBlock(QStringLiteral("p.pagebreak_"), pageBreakRule_);
    for (int i = 0; i < report_.StyleSheet.Count(); ++i) {
        const TCSSItem* rule = usable(report_.StyleSheet.Items(i));
        if (!rule)
            continue;
        const QString name = rule->GetClassName();
        writeRuleBlock(QStringLiteral(" td.") + name + QStringLiteral(", th.") + name, rule);
    }
    WriteHTMLLine(QStringLiteral("</STYLE>"));
    WriteHTMLLine(QStringLiteral("</HEAD>"));
    WriteHTMLLine(QString());
}

void TReportHTMLWriter::writeBodyStart()
{
    QString body = QStringLiteral("<BODY>");
    body = TReport::InsertAttribute(body, QStringLiteral("bgColor=") + ColorToHTML(report_.BkgColor));
    if (!report_.BkgImage.isEmpty()) {
        QString image = report_.BkgImage;
        if (!QFileInfo::exists(image) && !info_.ReportFileName.isEmpty()) {
            const QString beside = QFileInfo(info_.ReportFileName).absolutePath() + QLatin1Char('/') + image;
            if (QFileInfo::exists(beside))
                image = beside;
        }
        body = TReport::InsertAttribute(body, QStringLiteral("background=\"") + HTMLEncodeW(image, false, false, false)
                                                  + QLatin1Char('"'));
    }
    body = TReport::InsertAttribute(body, QStringLiteral("leftmargin=") + QString::number(report_.LeftMargin));
    body = TReport::InsertAttribute(body, QStringLiteral("topmargin=") + QString::number(report_.TopMargin));
    WriteHTMLLine(body);

    if (report_.AddSQL) {
        WriteHTMLLine(QStringLiteral("<PRE><FONT face=\"Courier\" size=\"1\">"));
        QString sql = info_.SQL;
        sql.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QStringList lines = sql.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            WriteHTMLLine(HTMLEncodeW(line, false, false, false));
        WriteHTMLLine(QStringLiteral("</FONT></PRE>"));
        lineCount_ = int(lines.size());
    }
    writeTitleTable();
    if (report_.HasBreak(brMasterDetail))
        WriteHTMLLine(QStringLiteral("<P> </P>"));
    writeVariablesTable();
}

namespace {

QString alignAttribute(const TReport& report, const TReportItemStyle* style, int type, bool withQuery)
{
    int32_t value = style ? style->Align : 0;
    if (value == 0 && withQuery)
        value = report.DefaultField->Align;
    switch (value) {
    case 1: return QString();
    case 2: return QStringLiteral("align=\"left\"");
    case 3: return QStringLiteral("align=\"center\"");
    case 4: return QStringLiteral("align=\"right\"");
    default: break;
    }
    if (!withQuery)
        return QString();
    return numericType(type) ? QStringLiteral("align=\"right\"") : QStringLiteral("align=\"left\"");
}

} // namespace

void TReportHTMLWriter::writeTitleTable()
{
    const TReportItemStyle& title = *report_.Title;
    if (!title.Enabled || title.Description.isEmpty())
        return;
    WriteHTMLLine(TReport::InsertAttribute(QStringLiteral("<TABLE class=\"title_\">"),
                                           alignAttribute(report_, report_.TabularTables.get(), 0, false)));
    WriteHTMLLine(QStringLiteral(" <TR>"));
    WriteHTMLLine(QStringLiteral("  ")
                  + TReport::InsertAttribute(QStringLiteral("<TD class=\"title_\">"),
                                             alignAttribute(report_, &title, 0, false))
                  + safeTitle(title.Description) + QStringLiteral("</TD>"));
    WriteHTMLLine(QStringLiteral(" </TR>"));
    WriteHTMLLine(QStringLiteral("</TABLE>"));
}

void TReportHTMLWriter::writeVariablesTable()
{
    const TReportItemStyle& style = *report_.Variables;
    if (!style.Enabled || !info_.Variables || info_.Variables->Count() == 0)
        return;
    WriteHTMLLine(TReport::InsertAttribute(QStringLiteral("<TABLE class=\"variables_\">"),
                                           alignAttribute(report_, report_.FormTables.get(), 0, false)));
    const QString cell = QStringLiteral("  ")
                         + TReport::InsertAttribute(QStringLiteral("<TD class=\"variables_\">"),
                                                    alignAttribute(report_, &style, 0, false));
    if (!style.Description.isEmpty()) {
        WriteHTMLLine(QStringLiteral(" <TR>"));
        WriteHTMLLine(cell + safeTitle(style.Description) + QStringLiteral("</TD>"));
        WriteHTMLLine(QStringLiteral(" </TR>"));
    }
    for (int i = 0; i < info_.Variables->Count(); ++i) {
        const TSubstVar* var = info_.Variables->Item(i);
        if (!var->IsFirst())
            continue;
        WriteHTMLLine(QStringLiteral(" <TR>"));
        WriteHTMLLine(cell + HTMLEncodeW(var->Name + QStringLiteral(" = ") + var->Value, false, false, false)
                      + QStringLiteral("</TD>"));
        WriteHTMLLine(QStringLiteral(" </TR>"));
    }
    WriteHTMLLine(QStringLiteral("</TABLE>"));
}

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
        auto style = std::make_unique<TReportItemStyle>(&report_);
        style->CopyFrom(field);
        if (style->Name.isEmpty())
            style->Name = c.Name;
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
        report_.ColumnStyles.push_back(std::move(style));
    }
    if (report_.FormLayout && n > 0)
        columns_.back().Style->Break = brMasterDetail;
    compareValues_ = false;
    int level = 0;
    for (int i = n - 1; i >= 0; --i) {
        TReportItemStyle* s = columns_[size_t(i)].Style;
        s->LastValue = Variant::Null();
        if (s->Break == brMasterDetail)
            ++level;
        if (s->Break > 0)
            compareValues_ = true;
        s->MasterLevel = level;
    }

    // The rules and tags of each column are settled once per run.
    const TReportItemStyle* def = report_.DefaultField.get();
    const TCSSItem* defCell = usable(styleRule(report_, def, false, QStringLiteral("**4-") + def->Name));
    if (!defCell)
        defCell = usable(styleRule(report_, def, false));
    const TCSSItem* defHead = usable(styleRule(report_, def, true, QStringLiteral("**5-") + def->Name));
    if (!defHead)
        defHead = usable(styleRule(report_, def, true));
    for (int i = 0; i < n; ++i) {
        Column& c = columns_[size_t(i)];
        c.CellRule = usable(styleRule(report_, c.Style, false, QStringLiteral("*4-") + c.Name));
        if (!c.CellRule)
            c.CellRule = defCell;
        c.HeadRule = usable(styleRule(report_, c.Style, true, QStringLiteral("*5-") + c.Name));
        if (!c.HeadRule)
            c.HeadRule = defHead;
        const QString own = alignAttribute(report_, c.Style, c.Type, true);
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

void TReportHTMLWriter::WriteReportHeader(const TOracleQuery& query, const TReportDocumentInfo& info)
{
    info_ = info;
    const int n = query.FieldCount();
    utf8_ = false;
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

void TReportHTMLWriter::readRow(const TOracleQuery& query)
{
    for (int i = 0; i < int(columns_.size()); ++i) {
        Column& c = columns_[size_t(i)];
        c.ReadError = false;
        try {
            // Only breaks compare values with the record before.
            if (compareValues_)
                c.Current = query.Field(i);
            switch (c.Type) {
            case 24: c.Text = QStringLiteral("<Long Raw>"); break;
            case 108: c.Text = QStringLiteral("<Object>"); break;
            case 113: c.Text = QStringLiteral("<BLOB>"); break;
            case 114: c.Text = QStringLiteral("<BFILE>"); break;
            case 116: c.Text = QStringLiteral("<Cursor>"); break;
            case 12:
                c.Text = query.FieldAsString(i);
                if (!c.Style->Format.isEmpty() && !query.FieldIsNull(i)) {
                    try {
                        c.Text = FormatDateTime(c.Style->Format, query.FieldAsDate(i));
                    } catch (const std::exception&) {
                    }
                }
                break;
            default:
                c.Text = utf8_ ? query.FieldAsWideString(i) : query.FieldAsString(i);
            }
        } catch (const std::exception& e) {
            c.Text = QString::fromUtf8(e.what());
            c.ReadError = true;
        }
    }
}

// Numbers keep the digits they came with: the fixed-point text and the
// sums are worked out in decimal from the text the client gave.
QString TReportHTMLWriter::formatNumber(const QString& text, int i) const
{
    const Column& c = columns_[size_t(i)];
    if (!c.Style->Format.isEmpty()) {
        if (text.isEmpty())
            return QString();
        double value = 0;
        if (!TryStrToFloat(text, value)) {
            TDecimal d;
            if (!TDecimal::parse(text, d))
                return QStringLiteral("?");
            value = d.toDouble();
        }
        return FormatFloat(OracleToFloatFormat(c.Style->Format), value);
    }
    if (info_.NumberLayoutStyle < 2 || text.isEmpty() || c.Scale < 1)
        return text;
    // Most values need only zeros after their digits.
    const QChar separator = FormatSettings().DecimalSeparator;
    bool digitsOnly = true;
    qsizetype point = -1;
    for (qsizetype k = 0; k < text.size() && digitsOnly; ++k) {
        const QChar ch = text[k];
        if (ch == separator && point < 0 && k > 0 && text[k - 1].isDigit())
            point = k;
        else if (!(ch.isDigit() && ch.unicode() < 0x80) && !(k == 0 && ch == QLatin1Char('-') && text.size() > 1))
            digitsOnly = false;
    }
    if (digitsOnly && point != text.size() - 1) {
        const qsizetype decimals = point < 0 ? 0 : text.size() - point - 1;
        if (decimals == c.Scale)
            return text;
        if (decimals < c.Scale)
            return text + (point < 0 ? QString(separator) : QString()) + QString(c.Scale - decimals, QLatin1Char('0'));
    }
    TDecimal d;
    if (!TDecimal::parse(text, d))
        return QStringLiteral("?");
    return d.toString(c.Scale);
}

const QString& TReportHTMLWriter::shownText(int i, QString& formatted) const
{
    const Column& c = columns_[size_t(i)];
    if (!numericType(c.Type) || c.ReadError)
        return c.Text;
    formatted = formatNumber(c.Text, i);
    return formatted;
}

QString TReportHTMLWriter::cellText(int i) const
{
    QString formatted;
    return escapedCellText(shownText(i, formatted));
}

QString TReportHTMLWriter::escapedCellText(const QString& text) const
{
    const bool onlyNbsp = report_.OnlyNBSP;
    if (plainText(text, onlyNbsp))
        return text;
    if (utf8_)
        return HTMLEncodeW(text, true, onlyNbsp, report_.HandleTags);
    // The 8-bit rules write every character from 192 up as a reference
    // (unless a charset is named), those outside the code page included.
    const QString encoded = HTMLEncodeW(text, true, onlyNbsp, report_.HandleTags);
    return keepHigh_ ? encoded : highAsReferences(encoded);
}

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

QString TReportHTMLWriter::valueCell(int i, bool inTabular, const QString* value, bool alignLeft) const
{
    if (i < 0 || i >= int(columns_.size()))
        return QString();
    const Column& c = columns_[size_t(i)];
    if (!c.Style->Enabled || (inTabular && c.Style->MasterLevel > 0))
        return QString();
    QString text;
    if (value)
        text = HTMLEncodeW(formatNumber(*value, i), true, false, false);
    else if (isRepeatedBreakValue(i))
        text = QStringLiteral("&nbsp;");
    else
        text = cellText(i);
    return (alignLeft ? c.FormTD : c.TabularTD) + text + QStringLiteral("</TD>");
}

QString TReportHTMLWriter::backgroundCell() const
{
    return QStringLiteral("<TD style=\"background-color: ") + ColorToHTML(report_.BkgColor) + QStringLiteral("\">");
}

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

int TReportHTMLWriter::firstColumnOfLevel(int level) const
{
    for (int k = 0; k < int(columns_.size()); ++k)
        if (columns_[size_t(k)].Style->MasterLevel == level)
            return k;
    return 0;
}

bool TReportHTMLWriter::openTabularTable()
{
    if (tabularOpen_)
        return false;
    WriteHTMLLine(TReport::InsertAttribute(QStringLiteral("<TABLE class=\"tabular_\">"),
                                           alignAttribute(report_, report_.TabularTables.get(), 0, false)));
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

bool TReportHTMLWriter::hasSum(int column, int level) const
{
    switch (report_.SumFunction(column)) {
    case 1: return level >= 0;
    case 2: return level == -1;
    case 3: return true;
    default: return false;
    }
}

bool TReportHTMLWriter::writeSumRows(int level, int emptyRows)
{
    if (!tabularOpen_ || !anySum_)
        return false;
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

void TReportHTMLWriter::WriteReportRow(const TOracleQuery& query)
{
    readRow(query);
    const int n = int(columns_.size());

    if (report_.PageBreak > 0 && lineCount_ >= report_.PageBreak) {
        // The header rows that a Break + Header would repeat come with the
        // table that the next record opens on the new page.
        writeBreakFooters(0, false);
        closeTabularTable();
        WriteHTMLLine(QStringLiteral("<P class=\"pagebreak_\"> </P>"));
        ++pageNumber_;
        lineCount_ = 0;
        writeTitleTable();
    }

    for (int i = 0; i < n; ++i) {
        if (columns_[size_t(i)].Style->Break != brMasterDetail || !masterChanged(i))
            continue;
        writeBreakFooters(0, true);
        closeTabularTable();
        WriteHTMLLine(QStringLiteral("<P> </P>"));
        WriteHTMLLine(TReport::InsertAttribute(QStringLiteral("<TABLE class=\"form_\">"),
                                               alignAttribute(report_, report_.FormTables.get(), 0, false)));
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
            if (writeBreakFooters(1, false))
                writeHeaderRows(1);
        } else {
            openTabularTable();
        }
        writeMarkupLine(" <TR>", 0);
        for (int i = 0; i < n; ++i) {
            const Column& c = columns_[size_t(i)];
            // The text keeps a NUMBER's exact digits; NULL does not count.
            if (anySum_ && !c.ReadError && !c.Text.isEmpty())
                report_.AddToSums(i, Variant(c.Text));
            if (!c.Style->Enabled || c.Style->MasterLevel > 0)
                continue;
            if (isRepeatedBreakValue(i)) {
                writeCellLine(c.TabularLine, QStringLiteral("&nbsp;"));
                continue;
            }
            QString formatted;
            const QString& text = shownText(i, formatted);
            if (!file_.isOpen() || !appendCell(c.TabularLine, text))
                writeCellLine(c.TabularLine, escapedCellText(text));
        }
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
