// The result document's head and first tables: the style rules chosen for
// the report's items, the head with its style block, the body tag, the SQL
// block, and the title and variables tables with their built-in values.

#include "ReportHTML.h"

#include "DravikCommonHtml.h"
#include "FormatSettings.h"
#include "MessageBoxPresenter.h"
#include "OracleQuery.h"
#include "ReportCommon.h"
#include "ReportHTMLRules.h"
#include "SubstVars.h"

#include <QFileInfo>

using namespace htmlrules;

namespace {

// StyleRule compares this with an item's style name, trimmed and without regard to case. A match
// means the item's own custom rule is taken instead of a rule looked up by name.
const QString kCustomStyle = QStringLiteral("Custom...");

// A class name goes into a selector and a quoted attribute: only names of
// letters, digits, "-" and "_" are written, so a rule name cannot end
// either.
bool safeClassName(const QString& name)
{
    // An empty name would leave a bare "td." as the selector, so it counts as unusable too.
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
        // Only ASCII letters and digits pass here, while safeClassName takes letters and digits of
        // any script. "windows-1252" passes; "utf-8; x" fails at the ";", so a name can neither
        // add a parameter nor close the attribute's quotes.
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
                        || u == '_' || u == ':' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QString ExpandTitleValues(const QString& text, const TTitleValues& values)
{
    // Without an "&" there is no reference to replace, so the table of values and the presenter
    // are not set up at all.
    if (!text.contains(QLatin1Char('&')))
        return text;
    TSubstVars vars;
    vars.Add(QStringLiteral("osuser"), values.OSUser);
    vars.Add(QStringLiteral("dbuser"), values.DBUser);
    vars.Add(QStringLiteral("database"), values.Database);
    // Date and time come from the same moment. The writer passes its start time, so the titles of
    // one document agree however long it takes to write.
    vars.Add(QStringLiteral("date"), DateToStr(values.Time));
    vars.Add(QStringLiteral("time"), TimeToStr(values.Time));
    vars.Add(QStringLiteral("page"), QString::number(values.Page));
    // Substitution works on a copy, so that a failure can return the text exactly as given and not
    // half expanded.
    QString out = text;
    // A title that does not read as references stays as written; nothing
    // is ever held up by an error box for it.
    plat::ScopedMessageBoxPresenter quiet([](const plat::MessageBoxRequest& r) { return r.defaultButton; });
    if (!vars.Substitute(out, nullptr, true))
        return text;
    return out;
}

QString TReportHTMLWriter::ExpandTitleText(const QString& text) const
{
    // The page number is read at the moment of the call, so the same title text can give another
    // number on a later page.
    return ExpandTitleValues(text, {info_.OSUser, info_.DBUser, info_.Database, startTime_, pageNumber_});
}

// Title, variables and header texts may carry the tags a report allows;
// anything else in them, the built-in values included, is text.
QString TReportHTMLWriter::safeTitle(const QString& text) const
{
    // Expansion has to come before escaping: the other way round, the "&" of "&page" would already
    // be "&amp;" and the reference would be lost.
    return HTMLEncodeW(ExpandTitleText(text), false, false, true);
}

namespace htmlrules {

// Gives nullptr when the item has no style or the sheet has no such rule, and callers must be
// ready for that. A custom style is found through the item itself, unless customKey names the
// sheet entry to use.
const TCSSItem* StyleRule(const TReport& report, const TReportItemStyle* style, bool header, const QString& customKey)
{
    if (!style)
        return nullptr;
    const QString name = header ? style->HeaderStyle : style->Style;
    if (name.trimmed().compare(kCustomStyle, Qt::CaseInsensitive) == 0)
        return customKey.isEmpty() ? report.FindCustomRule(style, header) : report.StyleSheet.Find(customKey);
    return report.StyleSheet.Find(name);
}

// Turns a rule whose class name cannot be written into nullptr, so that callers need a single test
// for both missing and unfit rules.
const TCSSItem* UsableRule(const TCSSItem* rule)
{
    return rule && safeClassName(rule->GetClassName()) ? rule : nullptr;
}

} // namespace htmlrules

// Has to run before writeHead, which writes the rules picked here. The members are pointers, not
// copies, so the report's sheet and the style library must keep these rules in place while the
// document is written.
void TReportHTMLWriter::chooseRules()
{
    pageBreakRule_ = &BuiltInRule(QStringLiteral("pagebreak"));
    // Tries the report's own rule, then the library's default, then the built-in one. The last
    // comes as a reference, so the result is never null.
    auto choose = [&](const TReportItemStyle* style, bool header, const char* libraryName, const char* builtIn) {
        if (const TCSSItem* rule = StyleRule(report_, style, header))
            return rule;
        // The lambda declares no return type, so its return statements must agree on one; the cast
        // makes this pointer const like the others.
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

// A null rule still gives a block, only an empty one. The selectors are written as they are, so
// callers pass fixed text or names that UsableRule has accepted.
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
    // In a UTF-8 document appendText writes UTF-8 whatever character set was named, so the tag
    // must say utf-8 and the named set is ignored.
    const QString charset = utf8_ ? QStringLiteral("utf-8") : info_.Charset.trimmed();
    if (plainCharsetName(charset))
        WriteHTMLLine(QStringLiteral(" <META http-equiv=\"Content-Type\" content=\"text/html; charset=") + charset
                      + QStringLiteral("\">"));
    WriteHTMLLine(QStringLiteral(" <META name=\"ORACLE\" content=\"")
                  + HTMLEncodeW(info_.ServerVersion, false, false, false) + QStringLiteral("\">"));
    WriteHTMLLine(QStringLiteral("<STYLE type=\"text/css\">"));
    // The class names ending in "_" must match those on the tables written later, such as "title_"
    // in writeTitleTable; a change on one side alone loses the styling.
    writeRuleBlock(QStringLiteral("table.tabular_"), tabularRule_);
    writeRuleBlock(QStringLiteral("table.form_"), formRule_);
    writeRuleBlock(QStringLiteral("table.title_, td.title_"), titleRule_);
    writeRuleBlock(QStringLiteral("table.variables_, td.variables_"), variablesRule_);
    writeRuleBlock(QStringLiteral("td"), fieldRule_);
    writeRuleBlock(QStringLiteral("th"), headerRule_);
    writeRuleBlock(QStringLiteral("p.pagebreak_"), pageBreakRule_);
    // A class selector outranks the plain "td" and "th" rules above, so a field with a rule of its
    // own overrides the defaults.
    for (int i = 0; i < report_.StyleSheet.Count(); ++i) {
        const TCSSItem* rule = UsableRule(report_.StyleSheet.Items(i));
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
        // The path as written wins if it exists. Otherwise the report's folder is tried:
        // "logo.png" with a report in /reports becomes "/reports/logo.png". If neither exists, the
        // name goes out unchanged.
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
        // Otherwise the split at "\n" would leave a "\r" at the end of each line.
        sql.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QStringList lines = sql.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            WriteHTMLLine(HTMLEncodeW(line, false, false, false));
        WriteHTMLLine(QStringLiteral("</FONT></PRE>"));
        // Escaped SQL lines hold no tag that WriteHTMLLine counts, so their number is set here,
        // replacing the count so far. An empty SQL text still counts as one line. This must
        // precede the title table, whose rows add to the count.
        lineCount_ = int(lines.size());
    }
    writeTitleTable();
    // The "</P>" makes this spacer count as one line towards the page break.
    if (report_.HasBreak(brMasterDetail))
        WriteHTMLLine(QStringLiteral("<P> </P>"));
    writeVariablesTable();
}

namespace htmlrules {

QString AlignAttribute(const TReport& report, const TReportItemStyle* style, int type, bool withQuery)
{
    // 0 means undecided, and 1 means no attribute, which also stops the fallbacks. With a query, 0
    // takes the default field's alignment, and if that is 0 too, the type decides: numbers right,
    // the rest left. Without a query, type is ignored and 0 gives no attribute.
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
    return IsNumericType(type) ? QStringLiteral("align=\"right\"") : QStringLiteral("align=\"left\"");
}

} // namespace htmlrules

void TReportHTMLWriter::writeTitleTable()
{
    const TReportItemStyle& title = *report_.Title;
    if (!title.Enabled || title.Description.isEmpty())
        return;
    // The table is aligned as the tabular tables are, while the cell inside follows the title's
    // own alignment.
    WriteHTMLLine(TReport::InsertAttribute(QStringLiteral("<TABLE class=\"title_\">"),
                                           AlignAttribute(report_, report_.TabularTables.get(), 0, false)));
    WriteHTMLLine(QStringLiteral(" <TR>"));
    WriteHTMLLine(QStringLiteral("  ")
                  + TReport::InsertAttribute(QStringLiteral("<TD class=\"title_\">"),
                                             AlignAttribute(report_, &title, 0, false))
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
                                           AlignAttribute(report_, report_.FormTables.get(), 0, false)));
    // The opening cell tag is the same for the description and every variable, so it is built
    // once.
    const QString cell = QStringLiteral("  ")
                         + TReport::InsertAttribute(QStringLiteral("<TD class=\"variables_\">"),
                                                    AlignAttribute(report_, &style, 0, false));
    if (!style.Description.isEmpty()) {
        WriteHTMLLine(QStringLiteral(" <TR>"));
        WriteHTMLLine(cell + safeTitle(style.Description) + QStringLiteral("</TD>"));
        WriteHTMLLine(QStringLiteral(" </TR>"));
    }
    for (int i = 0; i < info_.Variables->Count(); ++i) {
        const TSubstVar* var = info_.Variables->Item(i);
        // Only variables that answer IsFirst get a row, so there may be fewer rows than Count()
        // says.
        if (!var->IsFirst())
            continue;
        WriteHTMLLine(QStringLiteral(" <TR>"));
        // Tags are off here, unlike in the description: a value "<B>" shows as those three
        // characters.
        WriteHTMLLine(cell + HTMLEncodeW(var->Name + QStringLiteral(" = ") + var->Value, false, false, false)
                      + QStringLiteral("</TD>"));
        // Each "</TR>" counts as one line, so a description and three variables add four.
        WriteHTMLLine(QStringLiteral(" </TR>"));
    }
    WriteHTMLLine(QStringLiteral("</TABLE>"));
}
