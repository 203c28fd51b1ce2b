// The "Query Builder" command: the SELECT at the caret (or the selected text)
// is composed in the builder window, and the statement the builder returns
// takes its place in the SQL editor, indented to the caret's column.

#include "VantrelMainUnit.h"

#include "ContentsUnit.h"
#include "DravikCommonEditor.h"
#include "DravikCommonMessages.h"
#include "DravikCommonText.h"
#include "DravikForm.h"
#include "EasyRegistry.h"
#include "Exception.h"
#include "FilterUnit.h"
#include "IdeSettings.h"
#include "QBExecute.h"
#include "QBParts.h"
#include "QueryBuilder.h"
#include "ReportCommon.h"
#include "WideUtils.h"

#include <QScopeGuard>

#include <memory>
#include <optional>

namespace {

const QString kBuiltInOrderBy = QStringLiteral("decode(owner, user, 0, 1),\r\nowner,\r\nobject_name");

// The settings component reads the IDE's branch while this lives; its own
// product name and section come back however the read ends.
class IdeProductSwitch {
public:
    explicit IdeProductSwitch(TRegistry& settings)
        : settings_(settings), product_(settings.ProductName()), section_(settings.Section())
    {
        settings_.SetProductName(QString::fromLatin1(kIdeProductName));
    }
    ~IdeProductSwitch()
    {
        settings_.SetProductName(product_);
        settings_.SetSection(section_);
    }
    IdeProductSwitch(const IdeProductSwitch&) = delete;
    IdeProductSwitch& operator=(const IdeProductSwitch&) = delete;

private:
    TRegistry& settings_;
    QString product_;
    QString section_;
};

// The builder's keyword case for the editor's "KeywordsCase" preference
// (1 upper, 2 lower, 3 initial capitals); none for any other value, which
// leaves the builder's own.
std::optional<int> BuilderKeywordCase(int keywordsCase)
{
    switch (keywordsCase) {
    case 1:
        return 1;
    case 2:
        return 0;
    case 3:
        return 2;
    default:
        return std::nullopt;
    }
}

void GiveBrowserFilters(TQueryBuilder& builder, TRegistry& settings)
{
    builder.ClearFilters();
    {
        const IdeProductSwitch ide(settings);
        CreateBrowserFilters(QStringLiteral("*"), false, &settings);
    }
    const FilterUnit::TBrowserFilters& filters = BrowserFilters();
    if (filters.empty()) {
        builder.AddFilter(QStringLiteral("All objects"), QString(), kBuiltInOrderBy, false);
        builder.AddFilter(QStringLiteral("All non-system objects"), QStringLiteral("owner not in ('SYS', 'SYSTEM')"),
                          kBuiltInOrderBy, false);
        builder.AddFilter(QStringLiteral("My objects"), QStringLiteral("owner = user"), kBuiltInOrderBy, true);
        builder.AddFilter(QStringLiteral("My objects + sys.packages"),
                          QStringLiteral("owner = user\r\nor (owner = 'SYS' and object_type = 'PACKAGE')"),
                          kBuiltInOrderBy, true);
        builder.SelectFilter(QStringLiteral("My Objects"));
        return;
    }
    for (const FilterUnit::TBrowserFilter& f : filters)
        builder.AddFilter(f.Name, f.WhereClause, f.OrderByClause, f.IsDefault);
}

// The editor's selection in characters.
struct TCharSelection {
    int Start = 0;
    int Length = 0;
};

TCharSelection SelectionOf(TSyntaxMemo& editor)
{
    const int start = editor.CharPos(int(editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART)));
    const int end = editor.CharPos(int(editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)));
    return {start, end - start};
}

void Select(TSyntaxMemo& editor, int start, int length)
{
    editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(editor.BytePos(start)),
                         static_cast<long>(editor.BytePos(start + length)));
}

QString SelectedText(TSyntaxMemo& editor)
{
    const TCharSelection s = SelectionOf(editor);
    return editor.TextRange(s.Start, s.Start + s.Length);
}

// Selects what the builder gets: the selection, else the SELECT statement at
// the caret; from its SELECT on, up to its first ";". Comments and literals
// do not count in either search.
QString ChooseBuilderText(TSyntaxMemo& editor)
{
    editor.setUpdatesEnabled(false);
    const auto updating = qScopeGuard([&editor] { editor.setUpdatesEnabled(true); });
    QString text = SelectedText(editor);
    if (text.isEmpty()) {
        const TStatementAtCaret statement = FindStatementAtCaret(&editor);
        if (BlankComments(statement.Text, false).trimmed().toUpper().startsWith(QLatin1String("SELECT")))
            Select(editor, statement.Start, statement.Length);
        text = SelectedText(editor);
    }
    // The searches run on the blanked text as it stands: the editor counts
    // every CR of a line break in its positions, so taking the CRs out first
    // would move the cut before the end of the statement.
    if (!text.isEmpty()) {
        const int p = FindWord(QStringLiteral("SELECT"), BlankComments(text, true));
        if (p > 0) {
            const TCharSelection s = SelectionOf(editor);
            Select(editor, s.Start + p - 1, s.Length - (p - 1));
            text = SelectedText(editor);
        }
    }
    if (!text.isEmpty()) {
        const int p = int(BlankComments(text, true).indexOf(QLatin1Char(';'))) + 1;
        if (p > 0) {
            Select(editor, SelectionOf(editor).Start, p - 1);
            text = SelectedText(editor);
        }
    }
    return text;
}


// Every line but the first indented by the column; nothing white at the end.
QString IndentedStatement(const QString& sql, int column, const QString& lineBreak)
{
    QStringList lines = TextLines(sql);
    const QString indent(qMax(0, column), QLatin1Char(' '));
    for (qsizetype i = 1; i < lines.size(); ++i)
        lines[i].prepend(indent);
    return VarTrimRight(Variant(lines.join(lineBreak))).toString();
}

} // namespace

void TReportForm::QueryBuilderBtnClick()
{
    TSyntaxMemo* editor = ActiveEditor();
    if (!editor)
        return;
    try {
        const QStringList names = GetVariableNames(editor);
        auto builder = std::make_unique<TQueryBuilder>();
        builder->SetRegistryKey(QStringLiteral("Quorvex\\QueryBuilder"));
        builder->SetHelp(HelpFileName, QStringLiteral("Query Builder"), QStringLiteral("Query Builder Preferences"));
        builder->SetSession(GlobalSession());
        if (const std::optional<int> keywordCase = BuilderKeywordCase(Preferences().KeywordsCase))
            builder->SetKeywordCase(*keywordCase);
        TQBWindowLook look;
        look.DisabledGlyphs = true;
        look.HasMainFont = true;
        look.MainFont = DravikForm().MainFont;
        look.HasEditorFont = true;
        // The editor's text is drawn in its analyser's font; the widget's own
        // font is not what it shows.
        const TSyntFormat* shown = SQLEdit->SyntAnalyzer() ? SQLEdit->SyntAnalyzer()->FindFormat(QStringLiteral("default"))
                                                           : nullptr;
        look.EditorFont = shown ? QFont(shown->FontName, shown->FontSize)
                                : QFont(Preferences().EditorFontName, Preferences().EditorFontSize);
        look.Caption = TranslateMessage(QStringLiteral("WT-QUERYBUILDER"), QStringLiteral("QueryBuilder"));
        // The builder colours what the report's own editor colours.
        const TIdePreferences& prefs = Preferences();
        look.Highlight.Strings = prefs.Highlighting && prefs.StringsEnabled;
        look.Highlight.Numbers = prefs.Highlighting && prefs.NumbersEnabled;
        look.Highlight.Comments = prefs.Highlighting && prefs.CommentEnabled;
        look.Highlight.Symbols = prefs.Highlighting && prefs.SymbolsEnabled;
        look.Highlight.ReservedWords = prefs.Highlighting && prefs.KeywordsEnabled;
        GiveBrowserFilters(*builder, *Registry);
        builder->SetVariables(names.join(QStringLiteral("\r\n")));

        const QString text = ChooseBuilderText(*editor);
        const int column = EditCaretColumn(editor);
        if (!text.isEmpty() && !CanBuildQuery(text))
            return;
        builder->SetSQL(text);
        builder->StartColumn = column;

        const bool ok = QueryBuilderRunner ? QueryBuilderRunner(*builder, this, look)
                                           : ExecuteQueryBuilder(*builder, this, look);
        if (!ok)
            return;
        QString result = IndentedStatement(builder->GetSQL(), column, EditorLineBreak(*editor));
        if (text.isEmpty())
            result += QLatin1Char(';');
        editor->replaceSelectedText(result);
    } catch (const Exception& e) {
        ErrorMessageW(QString(), e.message());
    }
}
