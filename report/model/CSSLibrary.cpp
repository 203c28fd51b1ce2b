#include "CSSLibrary.h"

#include "Ansi.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

QString upperName(const QString& name)
{
    return name.toUpper();
}

// Splits a text at CR LF, LF or CR.
QStringList splitLines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

QString decodeStyleFile(const QByteArray& bytes)
{
    // The mark is taken off here; a U+FEFF after it is text of the file and
    // must not be dropped as a second mark.
    constexpr auto keepMarks = QStringDecoder::Flag::ConvertInitialBom;
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE, keepMarks).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE, keepMarks).decode(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // A file without a mark is most likely one written by hand in UTF-8; an
    // older 8-bit file is not valid UTF-8 as soon as it holds a letter
    // beyond ASCII, and is read in the 8-bit code page then.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return plat::ansi::decode(bytes);
}

} // namespace

// --- TCSSItem ---

void TCSSItem::Assign(const TCSSItem* other)
{
    if (!other || other == this)
        return;
    Name = other->Name;
    Lines.Assign(other->Lines);
}

bool TCSSItem::SetBodyText(const QString& text)
{
    const QStringList lines = splitLines(text.trimmed());
    if (lines.size() < 2 || lines.first().trimmed() != QLatin1String("{")
        || lines.last().trimmed() != QLatin1String("}"))
        return false;
    Lines.Clear();
    for (int i = 1; i < lines.size() - 1; ++i)
        Lines.Add(lines[i]);
    return true;
}

QString TCSSItem::GetBodyText() const
{
    QString s = QStringLiteral("{\r\n");
    for (int i = 0; i < Lines.Count(); ++i)
        s += QStringLiteral("  ") + Lines[i] + QStringLiteral("\r\n");
    s += QStringLiteral("}\r\n");
    return s;
}

int TCSSItem::Index() const
{
    return owner_ ? owner_->IndexOf(this) : -1;
}

QString TCSSItem::GetClassName() const
{
    QString s = Name.trimmed();
    if (s.isEmpty() || s.startsWith(QLatin1Char('*')))
        s = QStringLiteral("CUSTOM") + QString::number(Index() + 1);
    s.replace(QLatin1Char(' '), QLatin1Char('-'));
    return s.toLower();
}

// --- TCSSLibrary ---

void TCSSLibrary::CopyFrom(const TCSSLibrary& other, bool Append)
{
    if (&other == this) {
        if (Append) {
            const int n = Count();
            for (int i = 0; i < n; ++i)
                AddCopy(*items_[size_t(i)]);
        }
        return;
    }
    FileName = other.FileName;
    if (!Append)
        Clear();
    for (const auto& item : other.items_)
        AddCopy(*item);
}

TCSSItem* TCSSLibrary::Items(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return items_[size_t(index)].get();
}

int TCSSLibrary::IndexOf(const TCSSItem* item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return int(i);
    return -1;
}

TCSSItem* TCSSLibrary::Find(const QString& name) const
{
    const QString key = upperName(name.trimmed());
    if (key.isEmpty())
        return nullptr;
    for (const auto& item : items_)
        if (upperName(item->Name) == key)
            return item.get();
    return nullptr;
}

TCSSItem* TCSSLibrary::insert(std::unique_ptr<TCSSItem> item, int index)
{
    item->owner_ = this;
    TCSSItem* raw = item.get();
    items_.insert(items_.begin() + index, std::move(item));
    return raw;
}

TCSSItem* TCSSLibrary::Add(const QString& name, bool AtFront)
{
    return insert(std::make_unique<TCSSItem>(name), AtFront ? 0 : Count());
}

TCSSItem* TCSSLibrary::AddCopy(const TCSSItem& rule, bool AtFront)
{
    auto copy = std::make_unique<TCSSItem>();
    copy->Assign(&rule);
    return insert(std::move(copy), AtFront ? 0 : Count());
}

void TCSSLibrary::Delete(int index)
{
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

void TCSSLibrary::Clear()
{
    items_.clear();
}

void TCSSLibrary::ParseLines(const TStringList& lines)
{
    Clear();
    QString pending;
    bool open = false;
    TStringList body;
    for (int i = 0; i < lines.Count(); ++i) {
        // A list item may itself hold several lines (a pasted block).
        for (const QString& raw : splitLines(lines[i])) {
            const QString line = raw.trimmed();
            if (line.isEmpty())
                continue;
            if (line == QLatin1String("{") || line == QLatin1String("}")) {
                if (open) {
                    TCSSItem* item = Add(pending);
                    item->Lines.Assign(body);
                }
                body.Clear();
                open = line == QLatin1String("{");
            } else if (open) {
                body.Add(line);
            } else {
                pending = line;
            }
        }
    }
}

std::unique_ptr<TStringList> TCSSLibrary::GetLines() const
{
    auto out = std::make_unique<TStringList>();
    for (const auto& item : items_) {
        out->Add(item->Name);
        out->Add(QStringLiteral("{"));
        for (int i = 0; i < item->Lines.Count(); ++i)
            out->Add(QStringLiteral("  ") + item->Lines[i]);
        out->Add(QStringLiteral("}"));
        out->Add(QString());
    }
    return out;
}

void TCSSLibrary::Sort()
{
    std::vector<std::unique_ptr<TCSSItem>> placed;
    placed.reserve(items_.size());
    for (auto& item : items_) {
        const QString key = upperName(item->Name);
        auto at = std::find_if(placed.begin(), placed.end(), [&](const auto& p) {
            return QString::compare(upperName(p->Name), key, Qt::CaseSensitive) >= 0;
        });
        placed.insert(at, std::move(item));
    }
    items_ = std::move(placed);
}

bool TCSSLibrary::LoadFromFile(const QString& fileName)
{
    FileName = fileName;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    TStringList lines;
    for (const QString& line : splitLines(decodeStyleFile(bytes)))
        lines.Add(line);
    ParseLines(lines);
    Sort();
    return true;
}

bool TCSSLibrary::SaveToFile(const QString& fileName)
{
    const QString name = fileName.isEmpty() ? FileName : fileName;
    if (name.isEmpty())
        return false;
    const auto lines = GetLines();
    QString text;
    for (int i = 0; i < lines->Count(); ++i)
        text += (*lines)[i] + QStringLiteral("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

// --- unit routines ---

QString ColorToHTML(TColor color)
{
    const uint32_t rgb = uint32_t(ColorToRGB(color));
    // The colour value keeps red in the low byte.
    const int r = int(rgb & 0xFF), g = int((rgb >> 8) & 0xFF), b = int((rgb >> 16) & 0xFF);
    return QStringLiteral("#%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .toUpper();
}

const CSSProperty CSSProperties[kCSSPropertyCount] = {
    {"Background", "C"},
    {"Color", "C"},
    {"Border style", "None,Dotted,Dashed,Solid,Double,Groove,Ridge,Inset,outset"},
    {"Border width", "0px,1px,2px,3px,4px,5px,6px,8px,10px"},
    {"Border Color", "C"},
    {"Padding", "0px,1px,2px,3px,4px,5px,6px,8px,10px"},
    {"Font family", "F"},
    {"Font size", "6pt,7pt,8pt,9pt,10pt,11pt,12pt,14pt,16pt"},
    {"Font weight", "Normal,Lighter,Bold,Bolder"},
    {"Font style", "Normal,Italic,Oblique"},
    {"Text align", "Left,Right,Center"},
    {"Width", "50,100,200,400,600,25%,50%,75%,100%"},
};

namespace {

QString withoutTrailingSemicolon(const QString& value)
{
    QString v = value.trimmed();
    if (v.endsWith(QLatin1Char(';')))
        v.chop(1);
    return v;
}

QStringList valueItems(const QString& value)
{
    QStringList items;
    for (const QString& part : value.split(QLatin1Char(','))) {
        QString item = part.trimmed();
        if (item.size() >= 2 && item.startsWith(QLatin1Char('"')) && item.endsWith(QLatin1Char('"')))
            item = item.mid(1, item.size() - 2).trimmed();
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

} // namespace

QString CSSValueToGrid(const QString& value)
{
    return valueItems(withoutTrailingSemicolon(value)).join(QStringLiteral(", "));
}

QString GridValueToCSS(const QString& value)
{
    QString v = withoutTrailingSemicolon(value);
    // A colour picked from the list carries its identifier after the digits.
    if (v.startsWith(QLatin1Char('#'))) {
        const auto blank = v.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            v.truncate(blank);
    }
    QStringList items = valueItems(v);
    for (QString& item : items)
        if (item.contains(QLatin1Char(' ')))
            item = QLatin1Char('"') + item + QLatin1Char('"');
    return items.join(QStringLiteral(", "));
}

QString& LastShownCSSName()
{
    static QString name;
    return name;
}
