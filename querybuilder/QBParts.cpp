#include "QBParts.h"

#include "QBNesting.h"

#include <algorithm>

// ---- TClauseItems

TClauseItem* TClauseItems::Add()
{
    items_.push_back(std::make_unique<TClauseItem>());
    return items_.back().get();
}

void TClauseItems::Delete(int index)
{
    items_.erase(items_.begin() + index);
}

void TClauseItems::Move(int from, int to)
{
    if (from == to)
        return;
    auto item = std::move(items_[size_t(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
}

int TClauseItems::IndexOf(const TClauseItem* item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return int(i);
    return -1;
}

TQBPreferences& QBPreferences()
{
    static TQBPreferences preferences;
    return preferences;
}

// ---- text helpers

namespace {

// Calls f(index, character) for every character at the top level.
template <class F> void forEachTopLevel(const QString& text, F f)
{
    WalkNesting(text, [&](int i, QChar c, TNestZone zone) {
        if (zone == TNestZone::TopLevel)
            f(i, c);
    });
}

// Moves the last item of a list to position - 1 when position is above 0.
void moveToPosition(TClauseItems& list, int position)
{
    if (position > 0 && list.Count() > 0)
        list.Move(list.Count() - 1, std::min(position - 1, list.Count() - 1));
}

} // namespace

QStringList SplitList(const QString& text, QChar separator)
{
    QStringList pieces;
    int start = 0;
    auto take = [&](int end) {
        const QString piece = text.mid(start, end - start).trimmed();
        if (!piece.isEmpty())
            pieces << piece;
    };
    forEachTopLevel(text, [&](int i, QChar c) {
        if (c == separator) {
            take(i);
            start = i + 1;
        }
    });
    take(int(text.size()));
    return pieces;
}

QStringList SplitItemText(const QString& input, QChar a, QChar b)
{
    const QString text = input.trimmed();
    int posA = -1;
    int posB = -1;
    forEachTopLevel(text, [&](int i, QChar c) {
        if (c == a && posA < 0)
            posA = i;
        else if (c == b)
            posB = i;
    });
    if (posB >= 0 && posB <= posA)
        posB = -1;
    QString first;
    int restStart = 0;
    if (posA >= 0) {
        first = text.left(posA).trimmed();
        restStart = posA + 1;
    }
    int restEnd = int(text.size());
    QString third;
    if (posB >= 0) {
        third = text.mid(posB).trimmed();
        restEnd = posB;
    }
    return {first, text.mid(restStart, restEnd - restStart).trimmed(), third};
}

void ParseClauseItem(TClauseItem& item)
{
    const QStringList parts = SplitItemText(item.Text, u'.', u' ');
    item.Owner = parts[0];
    item.Item = parts[1];
    item.Alias = parts[2];
    // A dot with nothing before it qualifies nothing: it belongs to the name
    // (".5" is a number), which would otherwise be written without it.
    if (item.Owner.isEmpty() && item.Text.trimmed().startsWith(u'.'))
        item.Item.prepend(u'.');
}

QString ClauseItemText(const TClauseItem& item, bool withAlias)
{
    QString text = item.Owner.isEmpty() ? item.Item : item.Owner + u'.' + item.Item;
    if (withAlias && !item.Alias.isEmpty())
        text += u' ' + item.Alias;
    return text;
}

QString ClauseItemName(const TClauseItem& item, bool withAlias)
{
    QString text = item.Item;
    if (withAlias && !item.Alias.isEmpty())
        text += u' ' + item.Alias;
    return text;
}

void CopyClauseItems(TClauseItems& destination, const TClauseItems& source)
{
    destination.Clear();
    for (int i = 0; i < source.Count(); ++i)
        *destination.Add() = *source[i];
}

bool SameClauseItem(const TClauseItem* a, const TClauseItem* b)
{
    return a && b && a->Owner == b->Owner && a->Item == b->Item && a->Alias == b->Alias;
}

bool SameTextW(const QString& a, const QString& b)
{
    return a.toUpper() == b.toUpper();
}

bool StripDistinct(QString& text)
{
    int n = 0;
    while (n < text.size() && ((text[n] >= u'A' && text[n] <= u'Z') || (text[n] >= u'a' && text[n] <= u'z')))
        ++n;
    if (n != 8 || text.left(8).toUpper() != QLatin1String("DISTINCT"))
        return false;
    int i = 8;
    while (i < text.size() && text[i].isSpace())
        ++i;
    text = text.mid(i);
    return true;
}

QStringList TextLines(const QString& text)
{
    QStringList lines;
    int start = 0;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

QString JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

namespace {

QString applyCase(const QString& text, int mode)
{
    QString result = text.toLower();
    if (mode == 1)
        result = result.toUpper();
    else if (mode == 2 && !result.isEmpty())
        result[0] = result[0].toUpper();
    return result;
}

bool isPlainUpperName(const QString& name)
{
    if (name.isEmpty() || !(name[0] >= u'A' && name[0] <= u'Z'))
        return false;
    for (QChar c : name)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'#'))
            return false;
    return true;
}

} // namespace

QString ApplyKeywordCase(const QString& keyword)
{
    return applyCase(keyword, QBPreferences().KeywordCase);
}

QString ApplyItemCase(const QString& name)
{
    return applyCase(name, QBPreferences().ItemCase);
}

QString QuoteDictionaryName(const QString& name)
{
    if (name.startsWith(u'"') || name == QLatin1String("*"))
        return name;
    if (isPlainUpperName(name))
        return ApplyItemCase(name);
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// ---- TSQLParts

bool TSQLParts::IsTableReference(const QString& qualifier) const
{
    if (qualifier.isEmpty())
        return true;
    for (int i = 0; i < From.Count(); ++i)
        if (SameTextW(From[i]->Alias, qualifier) || SameTextW(From[i]->Item, qualifier))
            return true;
    return false;
}

void TSQLParts::AddFields(const QString& fieldsText, const QString& intoText, bool clear, int position)
{
    Modified = true;
    QString text = fieldsText;
    if (clear) {
        Fields.Clear();
        Into.Clear();
        Distinct = StripDistinct(text);
    }
    const QStringList pieces = SplitList(text, u',');
    const QStringList targets = SplitList(intoText, u',');
    for (int i = 0; i < pieces.size(); ++i) {
        TClauseItem* field = Fields.Add();
        field->Text = pieces[i];
        ParseClauseItem(*field);
        if (!IsTableReference(field->Owner)) {
            field->Item = field->Owner + u'.' + field->Item;
            field->Owner.clear();
        }
        moveToPosition(Fields, position);
    }
    for (int i = 0; i < pieces.size(); ++i) {
        TClauseItem* target = Into.Add();
        target->Text = i < targets.size() ? targets[i] : QString();
        ParseClauseItem(*target);
        moveToPosition(Into, position);
    }
}

void TSQLParts::RemoveFields(const QString& text)
{
    Modified = true;
    for (const QString& piece : SplitList(text, u',')) {
        TClauseItem wanted;
        wanted.Text = piece;
        ParseClauseItem(wanted);
        for (int i = Fields.Count() - 1; i >= 0; --i) {
            const TClauseItem* field = Fields[i];
            if ((From.Count() == 1 || SameTextW(field->Owner, wanted.Owner)) && SameTextW(field->Item, wanted.Item)) {
                Fields.Delete(i);
                if (i < Into.Count())
                    Into.Delete(i);
            }
        }
    }
}

void TSQLParts::SetFrom(const QString& text, bool clear)
{
    Modified = true;
    if (clear)
        From.Clear();
    for (const QString& piece : SplitList(text, u',')) {
        TClauseItem* item = From.Add();
        item->Text = piece;
        ParseClauseItem(*item);
    }
}

void TSQLParts::SetOrderBy(const QString& text, int position, bool clear)
{
    Modified = true;
    if (clear)
        OrderBy.Clear();
    for (const QString& piece : SplitList(text, u',')) {
        TClauseItem* item = OrderBy.Add();
        item->Text = piece;
        ParseClauseItem(*item);
        moveToPosition(OrderBy, position);
        if (!IsTableReference(item->Owner)) {
            item->Item = item->Owner + u'.' + item->Item;
            item->Owner.clear();
        }
    }
}

void TSQLParts::SetWhere(const QString& text, bool trimLines, bool replace)
{
    Modified = true;
    QStringList lines;
    if (replace) {
        lines = TextLines(text);
    } else {
        lines = TextLines(Where);
        QString added = text;
        if (!Where.trimmed().isEmpty()) {
            if (QBPreferences().AndPosition == 1 && !lines.isEmpty())
                lines.last() += u' ' + ApplyKeywordCase(QStringLiteral("and"));
            else
                added = ApplyKeywordCase(QStringLiteral("and")) + u' ' + added;
        }
        lines << TextLines(added);
    }
    if (trimLines)
        for (QString& line : lines)
            line = line.trimmed();
    Where = JoinLines(lines);
}

void TSQLParts::CopyFrom(const TSQLParts& source)
{
    Distinct = source.Distinct;
    Where = source.Where;
    CopyClauseItems(Fields, source.Fields);
    CopyClauseItems(Into, source.Into);
    CopyClauseItems(From, source.From);
    CopyClauseItems(OrderBy, source.OrderBy);
}

namespace {

bool sameList(const TClauseItems& a, const TClauseItems& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a[i]->Text != b[i]->Text || !SameClauseItem(a[i], b[i]))
            return false;
    return true;
}

} // namespace

bool TSQLParts::SameContent(const TSQLParts& other) const
{
    return Distinct == other.Distinct && Where == other.Where && sameList(Fields, other.Fields) &&
           sameList(Into, other.Into) && sameList(From, other.From) && sameList(OrderBy, other.OrderBy);
}

// ---- TQBUndoStack

void TQBUndoStack::Reset(const TSQLParts& state)
{
    states_.clear();
    index_ = -1;
    Record(state);
}

void TQBUndoStack::Record(const TSQLParts& state)
{
    if (index_ >= 0 && states_[size_t(index_)]->SameContent(state))
        return;
    states_.erase(states_.begin() + (index_ + 1), states_.end());
    auto copy = std::make_unique<TSQLParts>();
    copy->CopyFrom(state);
    states_.push_back(std::move(copy));
    while (int(states_.size()) > std::max(capacity_, 1))
        states_.erase(states_.begin());
    index_ = int(states_.size()) - 1;
}

bool TQBUndoStack::Undo(TSQLParts& target)
{
    if (!CanUndo())
        return false;
    --index_;
    target.CopyFrom(*states_[size_t(index_)]);
    return true;
}

bool TQBUndoStack::Redo(TSQLParts& target)
{
    if (!CanRedo())
        return false;
    ++index_;
    target.CopyFrom(*states_[size_t(index_)]);
    return true;
}
