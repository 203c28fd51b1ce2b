// Query files (".q"): the clause lists and the place of every table box, as
// tagged lines. A file that cannot be read leaves the query as it was; a
// file that cannot be written is left as it was.

#include "QBFile.h"

#include "QueryBuilder.h"

#include "Ansi.h"
#include "DravikCommonText.h"
#include "SafeFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <map>

namespace {

const QString kFields = QStringLiteral("[Fields]");
const QString kInto = QStringLiteral("[InTo]");
const QString kFrom = QStringLiteral("[From]");
const QString kWhere = QStringLiteral("[Where]");
const QString kOrderBy = QStringLiteral("[OrderBy]");
const QString kDistinct = QStringLiteral("[Distinct]");

// One line per line of the value, each with the tag. A value's own line
// breaks are kept exactly, a final one included (a lone CR stays inside
// its line: only CR LF and LF end a line of the file).
void addPrefixedLines(QStringList& out, const QString& tag, const QString& value)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    for (const QString& line : value.split(lineBreak))
        out << tag + line;
}

void writeClauseItem(QStringList& out, const TClauseItem& item)
{
    addPrefixedLines(out, QStringLiteral("[t]"), item.Text.isEmpty() ? QStringLiteral(" ") : item.Text);
    addPrefixedLines(out, QStringLiteral("[o]"), item.Owner);
    addPrefixedLines(out, QStringLiteral("[i]"), item.Item);
    addPrefixedLines(out, QStringLiteral("[a]"), item.Alias);
    out << QString();
}

void writeClauseSection(QStringList& out, const QString& tag, const TClauseItems& items)
{
    out << tag;
    for (int i = 0; i < items.Count(); ++i)
        writeClauseItem(out, *items[i]);
}

void appendTextLine(QString& text, const QString& line)
{
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    text += line;
}

bool isSectionTag(const QString& tag)
{
    return tag.size() > 3;
}

void readClauseSection(const QStringList& lines, const QString& section, TClauseItems& items)
{
    items.Clear();
    bool inSection = false;
    TClauseItem* current = nullptr;
    // Which of the four values the current item has had a line of: a
    // repeated line joins its value with CR LF, also after an empty line.
    bool seen[4] = {};
    for (const QString& line : lines) {
        const QString tag = LineTag(line);
        if (isSectionTag(tag)) {
            inSection = tag == section;
            current = nullptr;
            continue;
        }
        if (!inSection)
            continue;
        if (line.isEmpty()) {
            current = nullptr;
            continue;
        }
        if (tag.size() != 3)
            continue;
        if (!current) {
            current = items.Add();
            std::fill(std::begin(seen), std::end(seen), false);
        }
        QString* target = nullptr;
        int k = 0;
        if (tag == QLatin1String("[t]"))
            target = &current->Text, k = 0;
        else if (tag == QLatin1String("[o]"))
            target = &current->Owner, k = 1;
        else if (tag == QLatin1String("[i]"))
            target = &current->Item, k = 2;
        else if (tag == QLatin1String("[a]"))
            target = &current->Alias, k = 3;
        if (!target)
            continue;
        if (seen[k])
            *target += QStringLiteral("\r\n");
        *target += line.mid(3);
        seen[k] = true;
    }
}

QString readTagSection(const QStringList& lines, const QString& section, const QString& itemTag)
{
    QString text;
    bool inSection = false;
    for (const QString& line : lines) {
        const QString tag = LineTag(line);
        if (isSectionTag(tag))
            inSection = tag == section;
        else if (inSection && tag == itemTag)
            appendTextLine(text, line.mid(3));
    }
    return text;
}

// The values of every block of one of these names, in file order; false
// when a value is not an integer. A block opens with "[Table " + name + "]":
// the whole line is matched first, since a name may hold a "]" of its own
// (a quoted name, an alias) and the line's tag ends at the first one; the
// tag alone still opens a block of a name without one.
bool readTableBlocks(const QStringList& lines, const QStringList& names,
                     std::map<QString, std::vector<TQueryTableGeometry>>& blocks)
{
    const QString open = QStringLiteral("[Table ");
    auto nameOf = [&](const QString& header) -> std::optional<QString> {
        if (!header.startsWith(open) || !header.endsWith(u']'))
            return std::nullopt;
        const QString name = header.mid(open.size(), header.size() - open.size() - 1);
        if (!names.contains(name))
            return std::nullopt;
        return name;
    };
    TQueryTableGeometry* g = nullptr;
    for (const QString& line : lines) {
        const QString tag = LineTag(line);
        if (isSectionTag(tag)) {
            g = nullptr;
            std::optional<QString> name = nameOf(line);
            if (!name)
                name = nameOf(tag);
            if (name) {
                std::vector<TQueryTableGeometry>& of = blocks[*name];
                of.emplace_back();
                g = &of.back();
            }
            continue;
        }
        if (!g || tag.size() != 3)
            continue;
        std::optional<int>* target = nullptr;
        if (tag == QLatin1String("[x]"))
            target = &g->x;
        else if (tag == QLatin1String("[y]"))
            target = &g->y;
        else if (tag == QLatin1String("[w]"))
            target = &g->w;
        else if (tag == QLatin1String("[h]"))
            target = &g->h;
        if (!target)
            continue;
        bool ok = false;
        const int value = line.mid(3).trimmed().toInt(&ok);
        if (!ok)
            return false;
        *target = value;
    }
    return true;
}

} // namespace

QString TableBlockName(const TClauseItem& item)
{
    // A block name is one line: line breaks inside the FROM text become blanks.
    QString name = ClauseItemText(item, true);
    name.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : name)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return name;
}

QString LineTag(const QString& line)
{
    if (!line.startsWith(u'['))
        return QString();
    const int close = int(line.indexOf(u']'));
    return close < 0 ? QString() : line.left(close + 1);
}

namespace {

// A surrogate without its pair (a damaged UTF-16 file) becomes U+FFFD, as
// it would be written.
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

QString DecodeQueryFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return withoutLoneSurrogates(decoder(bytes.mid(2)));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return withoutLoneSurrogates(decoder(bytes.mid(2)));
    }
    return plat::ansi::decode(bytes);
}

QByteArray BuildQueryFile(const TQueryBuilder& b)
{
    QStringList out;
    writeClauseSection(out, kFields, b.Parts.Fields);
    // DISTINCT is no item of the select list; a tag of its own keeps it
    // (readers that do not know it take it for a section they skip).
    if (b.Parts.Distinct)
        out << kDistinct;
    writeClauseSection(out, kInto, b.Parts.Into);
    writeClauseSection(out, kFrom, b.Parts.From);
    out << kWhere;
    // Empty lines at the end of the condition say nothing; they are left out.
    QStringList where = TextLines(b.Parts.Where);
    while (!where.isEmpty() && where.last().isEmpty())
        where.removeLast();
    for (const QString& line : where)
        out << QStringLiteral("[w]") + line;
    out << QString();
    writeClauseSection(out, kOrderBy, b.Parts.OrderBy);
    out << QString();
    for (const auto& box : b.Tables) {
        const QString name = box->ClauseItem ? TableBlockName(*box->ClauseItem) : box->Caption;
        out << QStringLiteral("[Table ") + name + u']';
        out << QStringLiteral("[x]") + QString::number(box->Left);
        out << QStringLiteral("[y]") + QString::number(box->Top);
        out << QStringLiteral("[w]") + QString::number(box->Width);
        out << QStringLiteral("[h]") + QString::number(box->Height);
        if (box->FieldCount() >= 4)
            for (const auto& f : box->Fields) {
                if (f->Name == QLatin1String("-") || f->Name == QLatin1String("*") ||
                    f->Name == QLatin1String("rowid"))
                    break;
                out << QStringLiteral("[f]") + f->Name;
            }
        out << QString();
    }
    return WideToAnsiOrUTF8(JoinLines(out));
}

bool ReadQueryFile(const QString& text, TSQLParts& parts, std::map<QString, std::vector<TQueryTableGeometry>>* geometry,
                   const std::function<QStringList()>& boxNames)
{
    // CR LF, and LF alone, end a line; a final line break adds no line.
    QStringList lines = text.split(QStringLiteral("\n"));
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    readClauseSection(lines, kFields, parts.Fields);
    readClauseSection(lines, kInto, parts.Into);
    readClauseSection(lines, kFrom, parts.From);
    parts.Where = readTagSection(lines, kWhere, QStringLiteral("[w]"));
    readClauseSection(lines, kOrderBy, parts.OrderBy);
    parts.Distinct = std::any_of(lines.begin(), lines.end(), [](const QString& l) { return LineTag(l) == kDistinct; });
    if (!geometry)
        return true;
    return readTableBlocks(lines, boxNames(), *geometry);
}

bool TQueryBuilder::SaveToFile(const QString& fileName)
{
    QString error;
    if (!plat::tryWriteFileAtomically(fileName, BuildQueryFile(*this), &error)) {
        if (Messages)
            Messages->Error(QStringLiteral("M-FILESAVEERROR"), QStringLiteral("Error saving %1"), {Variant(fileName)});
        return false;
    }
    Parts.Modified = false;
    return true;
}

bool TQueryBuilder::LoadFromFile(const QString& fileName)
{
    auto fail = [&] {
        if (Messages)
            Messages->Error(QStringLiteral("M-FILEERROR"), QStringLiteral("Error opening %1"), {Variant(fileName)});
        return false;
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail();
    const QString text = DecodeQueryFile(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return fail();

    // Everything is read aside first: the query changes only when the whole
    // file could be read.
    TSQLParts loaded;
    if (!ReadQueryFile(text, loaded, nullptr, {}))
        return fail();
    QStringList names;
    for (int i = 0; i < loaded.From.Count(); ++i)
        names << TableBlockName(*loaded.From[i]);
    std::map<QString, std::vector<TQueryTableGeometry>> geometry;
    if (!ReadQueryFile(text, loaded, &geometry, [&] { return names; }))
        return fail();

    Relations.clear();
    Tables.clear();
    Parts.CopyFrom(loaded);
    SyncTables(0, 0);
    // Boxes of the same name take the blocks of that name in order; the last
    // of them takes the last block, so that of two blocks for one box the
    // later wins.
    std::map<QString, int> boxesOfName;
    for (auto& box : Tables)
        ++boxesOfName[TableBlockName(*box->ClauseItem)];
    std::map<QString, int> seen;
    for (auto& box : Tables) {
        const QString name = TableBlockName(*box->ClauseItem);
        const std::vector<TQueryTableGeometry>& blocks = geometry[name];
        const int k = seen[name]++;
        const int index = k == boxesOfName[name] - 1 ? int(blocks.size()) - 1 : k;
        if (index < 0 || index >= int(blocks.size()))
            continue;
        const TQueryTableGeometry& g = blocks[size_t(index)];
        if (g.x)
            box->Left = std::max(0, *g.x);
        if (g.y)
            box->Top = std::max(0, *g.y);
        if (g.w)
            box->Width = *g.w;
        if (g.h)
            box->Height = *g.h;
    }
    FillFieldGrid();
    FillOrderByGrid();
    BuildRelations();
    Parts.Modified = false;
    Undo.Reset(Parts);
    return true;
}
