#include "QueryBuilder.h"

#include "QBMessages.h"

#include "DravikCommonText.h"
#include "EasyRegistry.h"
#include "OracleSession.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Upper case of the letters a to z only: names compare "ignoring the case
// of ASCII letters".
QString AsciiUpper(const QString& text)
{
    QString s = text;
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

const QString kDefaultOrderBy = QStringLiteral("decode(owner, user, 0, 1),\r\nowner,\r\nobject_name");

} // namespace

TQueryBuilder::TQueryBuilder()
{
    ClearFilters();
    AddFilter(QStringLiteral("All objects"), QString(), kDefaultOrderBy, true);
    AddFilter(QStringLiteral("All non-system objects"), QStringLiteral("owner not in ('SYS', 'SYSTEM')"),
              kDefaultOrderBy, false);
    AddFilter(QStringLiteral("My objects"), QStringLiteral("owner = user"), kDefaultOrderBy, false);
    AddFilter(QStringLiteral("My objects + sys.packages"),
              QStringLiteral("owner = user or (owner = 'SYS' and object_type = 'PACKAGE')"), kDefaultOrderBy, false);
    SelectFilter(QStringLiteral("My Objects"));
    Undo.Reset(Parts);
}

TQueryBuilder::~TQueryBuilder()
{
    Clear();
    ReleaseSession();
}

// ---- host interface

void TQueryBuilder::SetRegistryKey(const QString& key)
{
    RegistryKey = QStringLiteral("Software\\") + key;
    TRegistry registry;
    registry.SetRootSection(RegistryKey);
    registry.SetCompanyName(QString());
    registry.SetProductName(QString());
    registry.SetSection(QStringLiteral("Preferences"));
    TQBPreferences& p = QBPreferences();
    const TQBPreferences d;
    auto readInt = [&](const char* name, int def) {
        return registry.ReadValue(QString::fromLatin1(name), Variant(int32_t(def))).toInt();
    };
    auto readBool = [&](const char* name, bool def) {
        return registry.ReadValue(QString::fromLatin1(name), Variant(def)).toBool();
    };
    p.KeywordCase = readInt("KeywordCase", d.KeywordCase);
    p.ItemCase = readInt("ItemCase", d.ItemCase);
    p.KeywordAlign = readInt("KeywordAlign", d.KeywordAlign);
    p.CommaPosition = readInt("CommaPosition", d.CommaPosition);
    p.AndPosition = readInt("AndPosition", d.AndPosition);
    p.KeywordPerLine = readBool("KeywordPerLine", d.KeywordPerLine);
    p.ItemPerLine = readBool("ItemPerLine", d.ItemPerLine);
    p.TablePrefix = readBool("TablePrefix", d.TablePrefix);
    p.Margin = readInt("Margin", d.Margin);
    p.PartsOnPage = readBool("PartsOnPage", d.PartsOnPage);
    p.AlwaysTableProps = readBool("AlwaysTableProps", d.AlwaysTableProps);
    p.ExternalBeautifier = readBool("ExternalBeautifier", d.ExternalBeautifier);
    p.DefaultPath = registry.ReadValue(QStringLiteral("DefaultPath"), Variant(d.DefaultPath)).toString();
}

void TQueryBuilder::SetHelp(const QString& helpFile, const QString& keyword, const QString& preferencesKeyword)
{
    HelpFile = helpFile;
    HelpKeyword = keyword;
    PreferencesHelpKeyword = preferencesKeyword;
}

bool TQueryBuilder::SetSession(TOracleSession* session)
{
    ReleaseSession();
    SetDictionarySession(session);
    return true;
}

void TQueryBuilder::ReleaseSession()
{
    SetDictionarySession(nullptr);
}

void TQueryBuilder::SetKeywordCase(int keywordCase)
{
    QBPreferences().KeywordCase = keywordCase;
}

void TQueryBuilder::ClearFilters()
{
    Filters.clear();
}

void TQueryBuilder::AddFilter(const QString& name, const QString& whereClause, const QString& orderByClause,
                              bool isDefault)
{
    Filters.push_back({name, whereClause, orderByClause, isDefault});
    // The filter box and the object query always follow the list together,
    // so that the filter shown is the filter applied.
    if (View)
        View->FiltersChanged();
}

bool TQueryBuilder::SelectFilter(const QString& name)
{
    auto it = std::find_if(Filters.begin(), Filters.end(),
                           [&](const TBrowserFilter& f) { return AsciiUpper(f.Name) == AsciiUpper(name); });
    if (it == Filters.end())
        return false;
    for (TBrowserFilter& f : Filters)
        f.IsDefault = &f == &*it;
    if (View)
        View->FiltersChanged();
    return true;
}

const TBrowserFilter* TQueryBuilder::SelectedFilter() const
{
    for (const TBrowserFilter& f : Filters)
        if (f.IsDefault)
            return &f;
    return nullptr;
}

void TQueryBuilder::SetVariables(const QString& text)
{
    Variables = TextLines(text);
}

void TQueryBuilder::SetSQL(const QString& statement)
{
    SQL = statement;
    const std::unique_ptr<TSQLParts> parsed = ParseSelect(statement);
    detachTables();
    Parts.CopyFrom(*parsed);
    Undo.Reset(Parts);
}

QString TQueryBuilder::GetSQL()
{
    const TGeneratedSQL g = GenerateSQL(Parts, QBPreferences(), StartColumn, IntoEnabled);
    IntoStart = g.IntoStart;
    IntoEnd = g.IntoEnd;
    return g.Text;
}

bool TQueryBuilder::CanClose()
{
    const bool okEnabled = View ? View->OKEnabled() : Parts.Fields.Count() > 0;
    // Without anybody to ask, the question's default answer (Yes) holds.
    if (Parts.Modified && okEnabled && Messages)
        return Messages->Confirm(QStringLiteral("M-SAVECHANGES?"), QStringLiteral("Changes will be lost, close anyway?"));
    return true;
}

void TQueryBuilder::Clear()
{
    Variables.clear();
    Relations.clear();
    Tables.clear();
    SQL.clear();
    Parts.Fields.Clear();
    Parts.Into.Clear();
    Parts.From.Clear();
    Parts.OrderBy.Clear();
    Parts.Distinct = false;
    Parts.SetWhere(QString(), false, true);
    Parts.Modified = false;
    Undo.Reset(Parts);
    if (View)
        View->SetWhereEditText(QString());
}

// ---- change bracket and undo

void TQueryBuilder::BeginChange()
{
    ++changeLevel_;
}

void TQueryBuilder::EndChange()
{
    Q_ASSERT(changeLevel_ > 0);
    if (changeLevel_ <= 0 || --changeLevel_ > 0)
        return;
    Undo.Record(Parts);
    if (View)
        View->SetSQLText(GetSQL());
}

namespace {

void afterRestore(TQueryBuilder& b)
{
    b.SyncTables(0, 0);
    b.FillFieldGrid();
    b.FillOrderByGrid();
    b.BuildRelations();
    b.Parts.Modified = true;
    if (b.View)
        b.View->SetSQLText(b.GetSQL());
}

} // namespace

bool TQueryBuilder::UndoChange()
{
    if (!Undo.CanUndo())
        return false;
    detachTables();
    if (!Undo.Undo(Parts))
        return false;
    afterRestore(*this);
    return true;
}

bool TQueryBuilder::RedoChange()
{
    if (!Undo.CanRedo())
        return false;
    detachTables();
    if (!Undo.Redo(Parts))
        return false;
    afterRestore(*this);
    return true;
}

// ---- clause operations

void TQueryBuilder::RemoveDuplicates()
{
    auto collapse = [](TClauseItems& list, TClauseItems* parallel) {
        bool deleted = false;
        for (int i = list.Count() - 1; i >= 0; --i) {
            for (int j = 0; j < i; ++j) {
                if (SameClauseItem(list[j], list[i])) {
                    list.Delete(j);
                    // The INTO target belongs to the field at the same place.
                    if (parallel && j < parallel->Count())
                        parallel->Delete(j);
                    deleted = true;
                    break;
                }
            }
            i = std::min(i, list.Count());
        }
        return deleted;
    };
    if (collapse(Parts.Fields, &Parts.Into))
        FillFieldGrid();
    if (collapse(Parts.OrderBy, nullptr))
        FillOrderByGrid();
}

bool TQueryBuilder::AliasInUse(const QString& alias, const QString& tableName, bool showMessage,
                               const TClauseItem* skip)
{
    const QString name = alias.trimmed().isEmpty() ? tableName.trimmed() : alias.trimmed();
    bool inUse = false;
    for (int i = 0; i < Parts.From.Count() && !inUse; ++i) {
        const TClauseItem* item = Parts.From[i];
        if (item == skip)
            continue;
        const QString effective = item->Alias.trimmed().isEmpty() ? item->Item.trimmed() : item->Alias.trimmed();
        inUse = SameTextW(effective, name);
    }
    if (inUse && showMessage && Messages)
        Messages->Error(QStringLiteral("M-CANTCREATEALIAS"), QStringLiteral("Can't create %1\r\nUse a unique alias!"),
                        {Variant(name)});
    return inUse;
}

void TQueryBuilder::RenameAlias(const TClauseItem* item, const QString& newAlias)
{
    const QString oldName = item->Alias.isEmpty() ? item->Item : item->Alias;
    const QString newName = newAlias.isEmpty() ? item->Item : newAlias;
    if (oldName.isEmpty() || newName.isEmpty())
        return;
    auto renameOwners = [&](TClauseItems& list) {
        for (int i = 0; i < list.Count(); ++i) {
            TClauseItem* x = list[i];
            if (SameTextW(x->Owner, oldName)) {
                x->Owner = newName;
                x->Text = ClauseItemText(*x, true);
            }
        }
    };
    renameOwners(Parts.Fields);
    FillFieldGrid();

    // Qualifiers in the WHERE text: a whole name followed by ".", found on a
    // copy with literals and comments blanked.
    const QString where = Parts.Where;
    const QString mask = BlankComments(where, true);
    QString result;
    int copied = 0;
    for (int i = 0; i + oldName.size() < mask.size(); ++i) {
        if (i > 0 && (IsIdentChar(mask[i - 1]) || mask[i - 1] == u'.' || mask[i - 1] == u'"'))
            continue;
        if (mask[i + oldName.size()] != u'.' || mask.mid(i, oldName.size()).compare(oldName, Qt::CaseInsensitive) != 0)
            continue;
        result += where.mid(copied, i - copied) + newName;
        copied = i + int(oldName.size());
        i = copied;
    }
    result += where.mid(copied);
    Parts.Where = result;
    BuildRelations();

    renameOwners(Parts.OrderBy);
    FillOrderByGrid();
}

// ---- diagram

TTableField* TQueryTable::AddField(const QString& name)
{
    Fields.push_back(std::make_unique<TTableField>());
    TTableField* f = Fields.back().get();
    f->Name = name;
    f->Table = this;
    return f;
}

bool TQueryTable::LoadDefinition(QStringList& errors)
{
    TOracleSession* session = QBDM().Session;
    if (!session || !session->Connected() || !ClauseItem)
        return false;
    const QString name =
        ClauseItem->Owner.isEmpty() ? ClauseItem->Item : ClauseItem->Owner + u'.' + ClauseItem->Item;
    try {
        QString error;
        std::unique_ptr<TQBObject> object = FindDictionaryObject(name, &error);
        if (!error.isEmpty())
            errors << error;
        auto* table = dynamic_cast<TQBTable*>(object.get());
        if (!table)
            return false;
        object.release();
        Definition.reset(table);
        const bool loaded = Definition->Load();
        errors << Definition->Errors;
        if (!loaded) {
            Definition.reset();
            return false;
        }
        return true;
    } catch (const Exception&) {
        Definition.reset();
        return false;
    }
}

int TQueryBuilder::textWidth(const QString& text) const
{
    if (Metrics.TextWidth)
        return Metrics.TextWidth(text);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QFontMetrics(QFont()).horizontalAdvance(text);
    return int(text.size()) * 7;
}

void TQueryBuilder::detachTables()
{
    for (auto& box : Tables)
        box->ClauseItem = nullptr;
}

void TQueryBuilder::SyncTables(int left, int top)
{
    // Boxes are matched to the items by content: a list replaced by a new
    // one may hold a different item at the address of a freed one. Of equal
    // items a box keeps its own, so that the box of an item that went is the
    // one that leaves.
    for (auto& box : Tables) {
        const bool kept = Parts.From.IndexOf(box->ClauseItem) >= 0 && SameClauseItem(box->ClauseItem, &box->Source);
        if (!kept)
            box->ClauseItem = nullptr;
    }
    for (auto& box : Tables) {
        box->Found = false;
        for (int i = 0; i < Parts.From.Count() && !box->ClauseItem; ++i) {
            TClauseItem* item = Parts.From[i];
            const bool taken = std::any_of(Tables.begin(), Tables.end(), [&](auto& b) { return b->ClauseItem == item; });
            if (!taken && SameClauseItem(item, &box->Source))
                box->ClauseItem = item;
        }
    }
    for (int i = 0; i < Parts.From.Count(); ++i) {
        TClauseItem* item = Parts.From[i];
        auto it = std::find_if(Tables.begin(), Tables.end(), [&](auto& b) { return b->ClauseItem == item && !b->Found; });
        if (it != Tables.end()) {
            (*it)->Found = true;
            continue;
        }
        TQueryTable* box = AddTable(ClauseItemText(*item, true), left, top);
        box->Found = true;
        box->ClauseItem = item;
        box->Source = *item;
        QStringList errors;
        box->LoadDefinition(errors);
        for (const QString& error : errors)
            if (Messages)
                Messages->DictionaryError(error);
        if (box->Definition) {
            for (int c = 0; c < box->Definition->Columns.Count(); ++c)
                box->AddField(box->Definition->Columns[c]->Name);
            if (box->Definition->Columns.Count() > 0)
                box->AddField(QStringLiteral("-"));
        }
        box->AddField(QStringLiteral("*"));
        box->AddField(QStringLiteral("rowid"));
        int w = Metrics.FrameWidth - Metrics.NameMargin;
        for (auto& f : box->Fields)
            w = std::max(w, textWidth(f->Name));
        box->Width = w < Metrics.NarrowLimit ? w + Metrics.NameMargin : Metrics.MaxWidth;
        box->Height = std::min(box->FieldCount(), 15) * (Metrics.RowHeight + 1) + Metrics.FrameOverhead;
        left = 0;
        top = 0;
    }
    for (int i = int(Tables.size()) - 1; i >= 0; --i)
        if (!Tables[size_t(i)]->Found)
            removeTable(i);
    for (auto& box : Tables) {
        box->Source = *box->ClauseItem;
        box->Caption = ClauseItemText(*box->ClauseItem, true);
    }
    if (View)
        View->RepaintDiagram();
}

void TQueryBuilder::removeTable(int index)
{
    TQueryTable* box = Tables[size_t(index)].get();
    Relations.erase(std::remove_if(Relations.begin(), Relations.end(),
                                   [&](auto& r) { return r->FromField->Table == box || r->ToField->Table == box; }),
                    Relations.end());
    Tables.erase(Tables.begin() + index);
}

TQueryTable* TQueryBuilder::AddTable(const QString& caption, int left, int top)
{
    Tables.push_back(std::make_unique<TQueryTable>());
    TQueryTable* box = Tables.back().get();
    box->Caption = caption;
    box->Width = Metrics.FrameWidth;
    if (left == 0 || top == 0)
        FindTablePosition(left, top, box->Width);
    box->Left = left;
    box->Top = top;
    return box;
}

TFieldRelation* TQueryBuilder::AddRelation(TTableField* from, TTableField* to, const QString& op)
{
    Relations.push_back(std::make_unique<TFieldRelation>());
    TFieldRelation* r = Relations.back().get();
    r->FromField = from;
    r->ToField = to;
    r->Operator = op;
    return r;
}

void TQueryBuilder::PlaceRightOfTables(int& left, int& top) const
{
    left = 10;
    top = 10;
    if (Tables.size() < 2)
        return;
    const TQueryTable* best = nullptr;
    for (size_t i = 0; i + 1 < Tables.size(); ++i)
        if (!best || Tables[i]->Left + Tables[i]->Width > best->Left + best->Width)
            best = Tables[i].get();
    left = best->Left + best->Width + 30;
    top = best->Top;
}

void TQueryBuilder::FindTablePosition(int& left, int& top, int width) const
{
    int bestX = 10000;
    const TQueryTable* bestBox = nullptr;
    const size_t others = Tables.empty() ? 0 : Tables.size() - 1;
    for (size_t i = 0; i < others; ++i) {
        const int x = Tables[i]->Left + Tables[i]->Width + 30;
        bool free = true;
        for (size_t j = 0; j < others && free; ++j) {
            const int lo = Tables[j]->Left - 20;
            const int hi = Tables[j]->Left + Tables[j]->Width + 20;
            if ((x > lo && x < hi) || (x + width > lo && x + width < hi))
                free = false;
        }
        if (free && x < bestX) {
            bestX = x;
            bestBox = Tables[i].get();
        }
    }
    if (bestBox) {
        left = bestX;
        top = bestBox->Top;
    } else {
        PlaceRightOfTables(left, top);
    }
}

TTableField* TQueryBuilder::FindField(TQueryTable* box, const QString& name) const
{
    if (!box)
        return nullptr;
    // A quoted name is that name exactly; a plain one is upper case.
    const bool quoted = name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"');
    const QString exact = quoted ? name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\"")) : name;
    TTableField* found = nullptr;
    for (auto& f : box->Fields) {
        // A row of mixed case is a quoted name of the dictionary: only the
        // same name quoted finds it ("rowid" is the one pseudo-row of that kind).
        const bool plainRow = f->Name == f->Name.toUpper() || f->Name == QLatin1String("rowid");
        if (quoted ? f->Name == exact : plainRow && SameTextW(f->Name, name)) {
            if (found)
                return nullptr;
            found = f.get();
        }
    }
    return found;
}

TQueryTable* TQueryBuilder::FindTable(const QString& qualifier, const QString& fieldName, bool skipAliased)
{
    AmbiguousName = false;
    TQueryTable* found = nullptr;
    if (qualifier.isEmpty()) {
        for (auto& box : Tables) {
            if (FindField(box.get(), fieldName)) {
                if (found) {
                    AmbiguousName = true;
                    return nullptr;
                }
                found = box.get();
            }
        }
        return found;
    }
    for (auto& box : Tables) {
        if (box->ClauseItem && SameTextW(box->ClauseItem->Alias, qualifier)) {
            if (found) {
                AmbiguousName = true;
                return nullptr;
            }
            found = box.get();
        }
    }
    if (found)
        return found;
    for (auto& box : Tables) {
        if (!box->ClauseItem || (skipAliased && !box->ClauseItem->Alias.isEmpty()))
            continue;
        if (SameTextW(box->ClauseItem->Item, qualifier)) {
            if (found) {
                AmbiguousName = true;
                return nullptr;
            }
            found = box.get();
        }
    }
    return found;
}

void TQueryBuilder::FillFieldGrid()
{
    for (auto& box : Tables)
        for (auto& f : box->Fields)
            f->Checked = false;
    std::vector<TFieldGridRow> rows;
    for (int i = 0; i < Parts.Fields.Count(); ++i) {
        const TClauseItem* field = Parts.Fields[i];
        rows.push_back({ClauseItemText(*field, true), i < Parts.Into.Count() ? ClauseItemText(*Parts.Into[i], true)
                                                                               : QString()});
        if (TTableField* f = FindField(FindTable(field->Owner, field->Item, true), field->Item))
            f->Checked = true;
    }
    if (View)
        View->FieldGridFilled(rows, Parts.Distinct);
}

void TQueryBuilder::FillOrderByGrid()
{
    std::vector<TOrderByGridRow> rows;
    for (int i = 0; i < Parts.OrderBy.Count(); ++i) {
        const TClauseItem* item = Parts.OrderBy[i];
        const QString direction = item->Alias.toUpper();
        if (direction == QLatin1String("ASC"))
            rows.push_back({QStringLiteral("down"), ClauseItemText(*item, false)});
        else if (direction == QLatin1String("DESC"))
            rows.push_back({QStringLiteral("up"), ClauseItemText(*item, false)});
        else
            rows.push_back({QString(), ClauseItemText(*item, true)});
    }
    if (View)
        View->OrderByGridFilled(rows);
}

TQueryBuilder::Join TQueryBuilder::findJoin(const QString& condition)
{
    Join join;
    const QStringList parts = SplitItemText(condition, u' ', u' ');
    if (parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty() || parts[1].size() > 2)
        return join;
    TClauseItem left;
    left.Text = parts[0];
    ParseClauseItem(left);
    TClauseItem right;
    right.Text = parts[2];
    ParseClauseItem(right);
    TTableField* from = FindField(FindTable(left.Owner, left.Item, true), left.Item);
    TTableField* to = FindField(FindTable(right.Owner, right.Item, true), right.Item);
    if (from && to)
        join = {from, to, parts[1]};
    return join;
}

void TQueryBuilder::BuildRelations()
{
    Relations.clear();
    for (const TWhereCondition& c : SplitConditions(Parts.Where)) {
        const Join join = findJoin(c.Text);
        if (!join.from)
            continue;
        TFieldRelation* r = AddRelation(join.from, join.to, join.op);
        r->Line = c.Line;
        r->ConditionText = c.Text;
        r->Start = c.Start;
        r->End = c.End;
    }
    if (View) {
        View->RepaintDiagram();
        if (View->WhereEditText().trimmed() != Parts.Where.trimmed())
            View->SetWhereEditText(Parts.Where);
    }
}

namespace {

bool isLogicalWord(const QString& word)
{
    const QString w = word.trimmed().toLower();
    return w == QLatin1String("and") || w == QLatin1String("or") || w == QLatin1String("xor") ||
           w == QLatin1String("not") || w == QLatin1String("(") || w == QLatin1String(")");
}

// The text with "(+)", "( + )" and control characters as blanks, same length.
QString conditionMask(const QString& text)
{
    QString mask = text;
    for (int i = 0; i < mask.size(); ++i)
        if (mask[i].unicode() < 32)
            mask[i] = u' ';
    for (const QString& pattern : {QStringLiteral("( + )"), QStringLiteral("(+)")}) {
        int i = 0;
        while ((i = int(mask.indexOf(pattern, i))) >= 0) {
            for (int k = 0; k < pattern.size(); ++k)
                mask[i + k] = u' ';
            i += int(pattern.size());
        }
    }
    return mask;
}

// The text with the contents of its literals as "_", same length.
QString literalMask(const QString& text)
{
    QString mask = text;
    bool inQuotes = false;
    for (int i = 0; i < mask.size(); ++i) {
        if (mask[i] == u'\'')
            inQuotes = !inQuotes;
        else if (inQuotes)
            mask[i] = u'_';
    }
    return mask;
}

// What cutting conditions out can leave behind: empty parentheses, and
// AND or OR with nothing to join on one side.
void tidyConnectors(QString& where)
{
    static const QRegularExpression emptyParens(QStringLiteral("\\(\\s*\\)"));
    static const QRegularExpression leading(QStringLiteral("^\\s*(and|or)\\b\\s*"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trailing(QStringLiteral("\\s*\\b(and|or)\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression afterOpen(QStringLiteral("\\(\\s*(and|or)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression beforeClose(QStringLiteral("\\b(and|or)\\s*\\)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doubled(QStringLiteral("\\b(and|or)\\s+(and|or)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (bool changed = true; changed;) {
        changed = false;
        const QString mask = literalMask(where);
        QRegularExpressionMatch m;
        if ((m = emptyParens.match(mask)).hasMatch()) {
            where.remove(m.capturedStart(), m.capturedLength());
        } else if ((m = leading.match(mask)).hasMatch() || (m = trailing.match(mask)).hasMatch()) {
            where.remove(m.capturedStart(), m.capturedLength());
        } else if ((m = afterOpen.match(mask)).hasMatch() || (m = beforeClose.match(mask)).hasMatch()) {
            where.remove(m.capturedStart(1), m.capturedLength(1));
        } else if ((m = doubled.match(mask)).hasMatch()) {
            where.remove(m.capturedStart(2), m.capturedLength(2));
        } else {
            break;
        }
        changed = true;
    }
}

} // namespace

QString NormaliseWhere(const QString& text)
{
    QString t = text;
    t.remove(QStringLiteral("(+)"), Qt::CaseInsensitive);
    t.remove(QStringLiteral("( + )"), Qt::CaseInsensitive);
    QStringList lines = TextLines(t);
    for (QString& line : lines) {
        for (QChar& c : line)
            if (c.unicode() < 32)
                c = u' ';
        line += u' ';
    }
    return JoinLines(lines);
}

std::vector<TWhereCondition> SplitConditions(const QString& text)
{
    // Conditions are found on a masked copy of the same length, so that each
    // keeps its exact place in the WHERE text (removal works on that place).
    const QString mask = conditionMask(text);
    std::vector<TWhereCondition> out;
    int condStart = 0;
    int tokenStart = -1;
    auto addCondition = [&](int end) {
        int s = condStart;
        int e = end;
        while (s < e && mask[s] == u' ')
            ++s;
        while (e > s && mask[e - 1] == u' ')
            --e;
        // An outer-join mark after the last name belongs to the condition.
        for (int k = e; e > s && k < text.size(); ++k) {
            if (text[k] == u' ' || text[k] == u'\t')
                continue;
            for (const QString& mark : {QStringLiteral("(+)"), QStringLiteral("( + )")})
                if (text.mid(k, mark.size()) == mark)
                    e = k + int(mark.size());
            break;
        }
        if (e > s) {
            TWhereCondition c;
            c.Text = mask.mid(s, e - s).simplified();
            c.Start = s;
            c.End = e;
            c.Line = int(text.left(s).count(u'\n'));
            out.push_back(c);
        }
    };
    auto endToken = [&](int end) {
        if (tokenStart < 0)
            return;
        if (isLogicalWord(mask.mid(tokenStart, end - tokenStart))) {
            addCondition(tokenStart);
            condStart = end;
        }
        tokenStart = -1;
    };
    bool inQuotes = false;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == u'\'') {
            inQuotes = !inQuotes;
            if (tokenStart < 0)
                tokenStart = i;
            continue;
        }
        if (inQuotes)
            continue;
        if (c == u' ') {
            endToken(i);
        } else if (c == u'(' || c == u')') {
            endToken(i);
            tokenStart = i;
            endToken(i + 1);
        } else if (tokenStart < 0) {
            tokenStart = i;
        }
    }
    endToken(int(mask.size()));
    addCondition(int(mask.size()));
    return out;
}

void TQueryBuilder::RemoveTableConditions(TQueryTable* box)
{
    // The joins of the box are found again in the current WHERE text and cut
    // out by their place (never by searching their text, which may stand
    // inside another condition); the words that joined them go too.
    struct Range {
        int start, end;
    };
    std::vector<Range> ranges;
    for (const TWhereCondition& c : SplitConditions(Parts.Where)) {
        const Join join = findJoin(c.Text);
        if (join.from && (join.from->Table == box || join.to->Table == box))
            ranges.push_back({c.Start, c.End});
    }
    if (ranges.empty())
        return;
    QString where = Parts.Where;
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
        where.remove(it->start, it->end - it->start);
    tidyConnectors(where);
    QStringList lines;
    for (const QString& line : TextLines(where)) {
        QString rest = line;
        for (const char* word : {"(", ")", "and", "or"})
            DeleteAllText(rest, QString::fromLatin1(word));
        if (!rest.trimmed().isEmpty())
            lines << line;
    }
    Parts.Where = JoinLines(lines);
    Parts.Modified = true;
}
