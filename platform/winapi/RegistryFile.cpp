/*
 * Holds one registry hive as a tree of nodes and converts it to and from the readable text of a
 * hive file. parse goes line by line: a section line selects the current node, and each value line
 * below it is decoded by parseData and stored there. serialize walks the tree in sorted order and
 * lets formatData pick the text for each value. Both directions must agree, so data that a
 * readable form cannot reproduce byte for byte is written as hex. Reading and saving the file, and
 * locking, are left to the callers.
 */
#include "RegistryFile.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>

namespace plat::regfile {

namespace {

// These are the numbers of the REG_ types in Registry.h. Types not listed here are still kept,
// through the hex(<type>) form.
constexpr uint32_t kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kMultiSz = 7, kQword = 11;

// Writes the low byte first whatever the byte order of the machine: "A" gives 41 00, or 41 00 00
// 00 with the zero. Characters outside the basic plane are written as their two surrogate units.
QByteArray utf16Bytes(const QString& s, bool withZero)
{
    QByteArray out;
    out.reserve((s.size() + 1) * 2);
    for (QChar c : s) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
    if (withZero)
        out.append(2, '\0');
    return out;
}

QString fromUtf16Bytes(const QByteArray& b)
{
    QString s;
    s.reserve(b.size() / 2);
    // An odd last byte is ignored, so callers check for an even size first. The uchar casts
    // matter: a negative char such as 0xE9 would otherwise be sign-extended and spoil the high
    // byte.
    for (qsizetype i = 0; i + 1 < b.size(); i += 2)
        s.append(QChar(char16_t(uchar(b[i]) | (uchar(b[i + 1]) << 8))));
    return s;
}

// The readable string of string data that ends with exactly one zero unit
// (embedded zeros are escaped); false when the bytes cannot be given back.
bool readableString(const QByteArray& data, QString* text)
{
    // Just the last zero unit is taken off. 41 00 00 00 00 00 gives "A" and an embedded zero, and
    // encoding that with a new terminator yields the same six bytes. 41 00 alone has no terminator
    // and is refused.
    if (data.size() < 2 || data.size() % 2 != 0 || data.at(data.size() - 1) != 0 || data.at(data.size() - 2) != 0)
        return false;
    *text = fromUtf16Bytes(data.left(data.size() - 2));
    return true;
}

// Each item brings its own zero and one more closes the list: "a" gives 61 00 00 00 00 00. An
// empty list is just the two closing bytes.
QByteArray encodeMulti(const QStringList& items)
{
    QByteArray out;
    for (const QString& s : items)
        out += utf16Bytes(s, true);
    out.append(2, '\0');
    return out;
}

bool readableMulti(const QByteArray& data, QStringList* items)
{
    if (data.size() % 2 != 0)
        return false;
    const QString all = fromUtf16Bytes(data);
    QStringList list;
    qsizetype start = 0;
    for (;;) {
        const qsizetype z = all.indexOf(QChar(0), start);
        if (z < 0)
            return false;
        // An empty string marks the end of the list; running out of zeros before one is found
        // means the data is not properly closed.
        if (z == start)
            break;
        list << all.mid(start, z - start);
        start = z + 1;
    }
    // Encoding the list again catches what the loop does not see, namely bytes after the closing
    // zero. Four zero bytes read as an empty list, which encodes to two, so they are refused and
    // end up as hex.
    if (encodeMulti(list) != data)
        return false;
    *items = list;
    return true;
}

// firstLineUsed is the number of columns already taken by the name and the type prefix, so that
// the first line wraps at the same width as the others.
QString hexBytes(const QByteArray& data, int firstLineUsed)
{
    // Wrap like a .reg export: at most about 80 characters a line.
    QString out;
    int col = firstLineUsed;
    for (qsizetype i = 0; i < data.size(); ++i) {
        out += QStringLiteral("%1").arg(uchar(data[i]), 2, 16, QLatin1Char('0'));
        col += 2;
        // A break comes only after a comma and never after the last byte, since parse takes a "\"
        // at the end as a promise of another line. A continuation line starts at column 2 and
        // grows by 3 per byte, so it breaks after 25 bytes, at column 77.
        if (i + 1 < data.size()) {
            out += QLatin1Char(',');
            ++col;
            if (col > 76) {
                out += QStringLiteral("\\\n  ");
                col = 2;
            }
        }
    }
    return out;
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Reads a quoted string at pos (which points at the opening quote); pos ends
// after the closing quote.
bool parseQuoted(const QString& line, qsizetype& pos, QString* out)
{
    // Failing here leaves pos alone, but a failure further on leaves it somewhere inside the
    // string. out is set only on success.
    if (pos >= line.size() || line.at(pos) != QLatin1Char('"'))
        return false;
    ++pos;
    QString s;
    while (pos < line.size()) {
        const QChar c = line.at(pos++);
        if (c == QLatin1Char('"')) {
            *out = s;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            s += c;
            continue;
        }
        if (pos >= line.size())
            return false;
        const QChar e = line.at(pos++);
        switch (e.unicode()) {
        case 'n': s += QLatin1Char('\n'); break;
        case 'r': s += QLatin1Char('\r'); break;
        case 't': s += QLatin1Char('\t'); break;
        case '0': s += QChar(0); break;
        case 'u': {
            bool ok = false;
            const uint v = line.mid(pos, 4).toUInt(&ok, 16);
            // toUInt would accept fewer digits at the end of the line, hence the separate length
            // check. The escape stands for one UTF-16 unit, not a whole character, so a lone
            // surrogate written by quote comes back unchanged.
            if (!ok || line.mid(pos, 4).size() != 4)
                return false;
            s += QChar(char16_t(v));
            pos += 4;
            break;
        }
        default: s += e; break; // \\ and \" and anything else literally
        }
    }
    return false;
}

// Empty text is valid and means a value with no bytes. An empty part, as in "01,,02" or after a
// trailing comma, makes the whole list unreadable, and out then stays untouched.
bool parseHexList(const QString& text, QByteArray* out)
{
    QByteArray b;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *out = b;
        return true;
    }
    for (const QString& part : t.split(QLatin1Char(','))) {
        const QString p = part.trimmed();
        bool ok = false;
        const uint v = p.toUInt(&ok, 16);
        // At most two digits keeps the number within 0 to 255, so the cast to char below loses
        // nothing.
        if (!ok || p.isEmpty() || p.size() > 2)
            return false;
        b.append(char(v));
    }
    *out = b;
    return true;
}

// The inverse of formatData, but more tolerant, for files edited by hand: prefixes may be in
// either case and numbers may have fewer digits. On false the caller must ignore type and data,
// since the hex forms may already have set the type.
bool parseData(const QString& text, uint32_t* type, QByteArray* data)
{
    qsizetype pos = 0;
    auto startsWith = [&](const char* prefix) { return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
    if (text.startsWith(QLatin1Char('"'))) {
        QString s;
        // Text left over after the closing quote makes the value unreadable; it is not silently
        // dropped.
        if (!parseQuoted(text, pos, &s) || !text.mid(pos).trimmed().isEmpty())
            return false;
        *type = kSz;
        *data = utf16Bytes(s, true);
        return true;
    }
    if (startsWith("expand:")) {
        pos = 7;
        QString s;
        if (!parseQuoted(text, pos, &s) || !text.mid(pos).trimmed().isEmpty())
            return false;
        *type = kExpandSz;
        *data = utf16Bytes(s, true);
        return true;
    }
    if (startsWith("multi:")) {
        pos = 6;
        QStringList items;
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
        // "multi:" with nothing after it gives an empty list. Each comma is consumed together with
        // the spaces around it, and a comma after the last item is accepted.
        while (pos < text.size()) {
            QString s;
            if (!parseQuoted(text, pos, &s))
                return false;
            items << s;
            while (pos < text.size() && text.at(pos).isSpace())
                ++pos;
            if (pos >= text.size())
                break;
            if (text.at(pos) != QLatin1Char(','))
                return false;
            ++pos;
            while (pos < text.size() && text.at(pos).isSpace())
                ++pos;
        }
        *type = kMultiSz;
        *data = encodeMulti(items);
        return true;
    }
    if (startsWith("dword:") || startsWith("qword:")) {
        const bool q = startsWith("qword:");
        const QString digits = text.mid(6).trimmed();
        bool ok = false;
        const qulonglong v = digits.toULongLong(&ok, 16);
        // The digit limit refuses numbers that would not fit: "dword:1ffffffff" has nine digits
        // and would otherwise be cut to 32 bits. Shorter input such as "dword:5" is fine.
        if (!ok || digits.size() > (q ? 16 : 8))
            return false;
        QByteArray b(q ? 8 : 4, '\0');
        if (q)
            qToLittleEndian<quint64>(v, b.data());
        else
            qToLittleEndian<quint32>(quint32(v), b.data());
        *type = q ? kQword : kDword;
        *data = b;
        return true;
    }
    if (startsWith("hex:")) {
        *type = kBinary;
        return parseHexList(text.mid(4), data);
    }
    if (startsWith("hex(")) {
        const qsizetype close = text.indexOf(QLatin1String("):"));
        if (close < 0)
            return false;
        bool ok = false;
        // The type number is hexadecimal as well, matching formatData: "hex(b):" is type 11, a
        // REG_QWORD.
        const uint t = text.mid(4, close - 4).toUInt(&ok, 16);
        if (!ok)
            return false;
        *type = t;
        return parseHexList(text.mid(close + 2), data);
    }
    return false;
}

void writeSection(const Node& node, const QString& path, QString& out)
{
    // A section for every key with values, and for empty leaves (an empty
    // key must survive); keys that only hold subkeys are implied by them.
    if (node.values.empty() && (!node.children.empty() || path.isEmpty()))
        return;
    out += QLatin1Char('\n');
    out += QLatin1Char('[') + path + QStringLiteral("]\n");
    for (const Value& v : node.values) {
        // A bare @ is the default value, while a value really named "@" is written in quotes, so
        // the two stay apart. The extra 1 passed to formatData counts the "=".
        const QString name = v.name.isEmpty() ? QStringLiteral("@") : quote(v.name);
        out += name + QLatin1Char('=') + formatData(v.type, v.data, int(name.size()) + 1) + QLatin1Char('\n');
    }
}

// Depth first with a stack of our own: a tree of any depth writes without
// exhausting the call stack, and the path is extended in place, not copied
// per level.
void writeTree(const Node& root, QString& out)
{
    // One level of the walk: the sorted children of a key, the next one to visit, and the length
    // of that key's own path.
    struct Frame {
        std::vector<const Node*> children;
        size_t next = 0;
        qsizetype pathLength = 0;
    };
    QString path;
    std::vector<Frame> stack;
    writeSection(root, path, out);
    stack.push_back(Frame{root.sortedChildren(), 0, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        const Node* c = top.children[top.next++];
        // Cuts the shared path back to the parent's before the next name is added. After "A\B\C"
        // was written, returning to A truncates to "A", and its next child D makes "A\D".
        path.truncate(top.pathLength);
        if (!path.isEmpty())
            path += QLatin1Char('\\');
        path += c->name;
        writeSection(*c, path, out);
        // This may move the frames in memory, so top must not be used after it.
        stack.push_back(Frame{c->sortedChildren(), 0, path.size()});
    }
}

// Finds keys and values by their folded names while a file is read, so that
// a section or value costs the same however many siblings came before it.
class ParseIndex {
public:
    Node& child(Node& parent, const QString& name)
    {
        // The index knows every key read so far, so a new one is added
        // without looking through its siblings.
        Node*& slot = keys_[{&parent, name.toCaseFolded()}];
        if (!slot) {
            parent.children.push_back(std::make_unique<Node>());
            slot = parent.children.back().get();
            slot->name = name;
        }
        return *slot;
    }
    void setValue(Node& key, const QString& name, uint32_t type, const QByteArray& data)
    {
        const auto id = std::make_pair(static_cast<const Node*>(&key), name.toCaseFolded());
        // The position is remembered instead of a pointer, since adding values may reallocate the
        // vector. Positions stay right because parsing only appends. When a name occurs twice, the
        // later type and data win, in the place and spelling of the first.
        const auto it = values_.constFind(id);
        if (it == values_.constEnd()) {
            values_.insert(id, qsizetype(key.values.size()));
            key.values.push_back(Value{name, type, data});
            return;
        }
        Value& v = key.values[size_t(*it)];
        v.type = type;
        v.data = data;
    }

private:
    QHash<std::pair<const Node*, QString>, Node*> keys_;
    QHash<std::pair<const Node*, QString>, qsizetype> values_;
};

} // namespace

namespace {
// Counts the calls of sameName per thread and is not reset here, so a stretch of work is measured
// by subtracting two readings.
thread_local uint64_t t_nameComparisons = 0;
} // namespace

// Empty components vanish: "\A\\B\" gives A and B. An empty path gives an empty list, which
// descend takes as the node itself.
QStringList splitPath(const QString& path)
{
    QStringList out;
    for (const QString& c : path.split(QLatin1Char('\\')))
        if (!c.isEmpty())
            out << c;
    return out;
}

bool sameName(const QString& a, const QString& b)
{
    ++t_nameComparisons;
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

uint64_t nameComparisons() { return t_nameComparisons; }

bool keyNameLess(const QString& a, const QString& b)
{
    // Windows keeps subkeys sorted by their upper-cased names compared code
    // unit by code unit: "aa" sorts before "a_" ('A' is 0x41, '_' 0x5F),
    // where a lower-case comparison would put "a_" first.
    const int c = QString::compare(a.toUpper(), b.toUpper(), Qt::CaseSensitive);
    if (c != 0)
        return c < 0;
    // Names that differ only in case would otherwise tie; comparing them as written gives them a
    // fixed order.
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

Node::~Node()
{
    // Destroying children one by one from a list of our own, not through
    // the nested destructors, keeps a deep tree from overflowing the stack.
    std::vector<std::unique_ptr<Node>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<Node> n = std::move(pending.back());
        pending.pop_back();
        // The children are moved out before n is destroyed, so its own destructor finds an empty
        // list and the nesting never goes deeper than one level.
        for (auto& c : n->children)
            pending.push_back(std::move(c));
        n->children.clear();
    }
}

// Looks through the children one by one, so the cost grows with their number. The node stays owned
// by its parent, and the pointer is good until that child is removed.
Node* Node::child(const QString& n) const
{
    for (const auto& c : children)
        if (sameName(c->name, n))
            return c.get();
    return nullptr;
}

// Stops with null at the first missing component. An empty path returns this node. The result can
// be modified even though the method is const.
Node* Node::descend(const QStringList& path) const
{
    const Node* n = this;
    for (const QString& c : path) {
        n = n->child(c);
        if (!n)
            return nullptr;
    }
    return const_cast<Node*>(n);
}

// An existing child is returned with the case it already has, whatever the case of n. The lookup
// before adding is what keeps names unique among siblings. The reference survives later additions,
// because nodes are held by pointer.
Node& Node::ensureChild(const QString& n, bool* created)
{
    if (Node* c = child(n)) {
        if (created)
            *created = false;
        return *c;
    }
    auto c = std::make_unique<Node>();
    c->name = n;
    children.push_back(std::move(c));
    if (created)
        *created = true;
    return *children.back();
}

bool Node::removeChild(const QString& n)
{
    for (auto it = children.begin(); it != children.end(); ++it)
        if (sameName((*it)->name, n)) {
            // This destroys the child with its whole subtree, so pointers to nodes in it become
            // invalid.
            children.erase(it);
            return true;
        }
    return false;
}

// Points into the values vector, so adding or removing a value of this key may invalidate the
// result.
Value* Node::value(const QString& n)
{
    for (Value& v : values)
        if (sameName(v.name, n))
            return &v;
    return nullptr;
}

const Value* Node::value(const QString& n) const { return const_cast<Node*>(this)->value(n); }

// The result tells whether the tree changed: false when the same type and data were already there.
// A new value goes to the end, which keeps the values in creation order.
bool Node::setValue(const QString& n, uint32_t type, const QByteArray& data)
{
    if (Value* v = value(n)) {
        // The name keeps the case it was created with, as on Windows.
        if (v->type == type && v->data == data)
            return false;
        v->type = type;
        v->data = data;
        return true;
    }
    values.push_back(Value{n, type, data});
    return true;
}

bool Node::removeValue(const QString& n)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        if (sameName(it->name, n)) {
            values.erase(it);
            return true;
        }
    return false;
}

std::vector<const Node*> Node::sortedChildren() const
{
    // The upper-cased names once per child, not once per comparison.
    std::vector<std::pair<QString, const Node*>> keyed;
    keyed.reserve(children.size());
    for (const auto& c : children)
        keyed.emplace_back(c->name.toUpper(), c.get());
    // The same order as keyNameLess, with the upper-casing done beforehand. The two must be
    // changed together, or the file and any list sorted by the other would disagree.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const int c = QString::compare(a.first, b.first, Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
        return QString::compare(a.second->name, b.second->name, Qt::CaseSensitive) < 0;
    });
    std::vector<const Node*> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed)
        out.push_back(k.second);
    return out;
}

// Copies the whole subtree, with a work list instead of recursion for the same reason as the
// destructor. Nothing is shared between the two trees except what Qt shares implicitly.
std::unique_ptr<Node> Node::clone() const
{
    auto copy = std::make_unique<Node>();
    std::vector<std::pair<const Node*, Node*>> todo{{this, copy.get()}};
    while (!todo.empty()) {
        // The pair is copied out, because pop_back destroys the element it came from.
        const auto [from, to] = todo.back();
        todo.pop_back();
        to->name = from->name;
        to->values = from->values;
        to->children.reserve(from->children.size());
        for (const auto& c : from->children) {
            // The children are added in their original order here, so the copy keeps it even
            // though the work list is processed from its end.
            to->children.push_back(std::make_unique<Node>());
            todo.emplace_back(c.get(), to->children.back().get());
        }
    }
    return copy;
}

// Escapes whatever would break the line format, so the result always fits on one line and
// parseQuoted gives back the same text.
QString quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        switch (u) {
        case '\\': out += QStringLiteral("\\\\"); continue;
        case '"': out += QStringLiteral("\\\""); continue;
        case '\n': out += QStringLiteral("\\n"); continue;
        case '\r': out += QStringLiteral("\\r"); continue;
        case '\t': out += QStringLiteral("\\t"); continue;
        case 0: out += QStringLiteral("\\0"); continue;
        default: break;
        }
        // A proper surrogate pair is one character and is written as such; the index moves past
        // both units.
        if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
            continue;
        }
        if (u < 0x20 || u == 0x7F || isHighSurrogate(u) || isLowSurrogate(u)) {
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            continue;
        }
        out += text.at(i);
    }
    out += QLatin1Char('"');
    return out;
}

// The readable form is used only when it reproduces the bytes exactly; otherwise the switch is
// left and the hex form below keeps type and data. A REG_DWORD with just the two bytes 05 00 is
// written as hex(4):05,00, and a REG_SZ without its zero as hex(1): with its bytes.
QString formatData(uint32_t type, const QByteArray& data, int lineUsed)
{
    QString s;
    QStringList items;
    switch (type) {
    case kSz:
        if (readableString(data, &s))
            return quote(s);
        break;
    case kExpandSz:
        if (readableString(data, &s))
            return QStringLiteral("expand:") + quote(s);
        break;
    case kMultiSz:
        if (readableMulti(data, &items)) {
            QStringList q;
            for (const QString& i : items)
                q << quote(i);
            return QStringLiteral("multi:") + q.join(QLatin1Char(','));
        }
        break;
    case kDword:
        if (data.size() == 4)
            return QStringLiteral("dword:%1").arg(qFromLittleEndian<quint32>(data.constData()), 8, 16, QLatin1Char('0'));
        break;
    case kQword:
        if (data.size() == 8)
            return QStringLiteral("qword:%1").arg(qFromLittleEndian<quint64>(data.constData()), 16, 16, QLatin1Char('0'));
        break;
    case kBinary:
        // The 4 is the length of "hex:", which counts towards the first line's width.
        return QStringLiteral("hex:") + hexBytes(data, lineUsed + 4);
    default:
        break;
    }
    const QString head = QStringLiteral("hex(%1):").arg(type, 0, 16);
    return head + hexBytes(data, lineUsed + int(head.size()));
}

// Never gives up on a file: a line it cannot use is reported, if warnings are wanted, and skipped,
// and the rest is still read. Whatever root held before is discarded.
void parse(const QByteArray& bytes, Node& root, QStringList* warnings)
{
    root.children.clear();
    root.values.clear();
    QString text = QString::fromUtf8(bytes);
    // A byte order mark still present after decoding would make the first line look like neither a
    // comment nor a section.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Values that come before the first section belong to the root.
    Node* current = &root;
    ParseIndex index;
    auto warn = [&](qsizetype lineNo, const QString& what) {
        if (warnings)
            warnings->append(QStringLiteral("line %1: %2").arg(lineNo + 1).arg(what));
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']'))) {
                warn(i, QStringLiteral("unterminated section"));
                // With no current key, the values up to the next good section are reported and
                // dropped. Otherwise they would land in the key of the section before.
                current = nullptr;
                continue;
            }
            const QStringList path = splitPath(trimmed.mid(1, trimmed.size() - 2));
            if (path.size() > kMaxKeyDepth) {
                warn(i, QStringLiteral("key path of %1 levels is deeper than the %2 a hive holds; the section is skipped")
                            .arg(path.size())
                            .arg(kMaxKeyDepth));
                current = nullptr;
                continue;
            }
            // Section paths start at the root, not at the previous section. Missing parents are
            // created on the way, and a section that occurs twice adds to the same key.
            current = &root;
            for (const QString& c : path)
                current = &index.child(*current, c);
            continue;
        }
        // The loop below moves i over continuation lines, so the starting line is kept for the
        // warnings.
        const qsizetype lineNo = i;
        // The value name.
        QString name;
        qsizetype pos = 0;
        while (pos < line.size() && line.at(pos).isSpace())
            ++pos;
        if (pos < line.size() && line.at(pos) == QLatin1Char('@')) {
            ++pos;
        } else if (!parseQuoted(line, pos, &name)) {
            warn(lineNo, QStringLiteral("not a section or value"));
            continue;
        }
        while (pos < line.size() && line.at(pos).isSpace())
            ++pos;
        if (pos >= line.size() || line.at(pos) != QLatin1Char('=')) {
            warn(lineNo, QStringLiteral("missing \"=\""));
            continue;
        }
        QString data = line.mid(pos + 1).trimmed();
        // Only hex data may go on over several lines. "hex:01,\" followed by "  02" is joined to
        // "hex:01,02", the form parseHexList expects.
        if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            while (data.endsWith(QLatin1Char('\\')) && i + 1 < lines.size()) {
                data.chop(1);
                QString next = lines[++i];
                if (next.endsWith(QLatin1Char('\r')))
                    next.chop(1);
                data += next.trimmed();
            }
        }
        uint32_t type = 0;
        QByteArray value;
        if (!parseData(data, &type, &value)) {
            warn(lineNo, QStringLiteral("unreadable data"));
            continue;
        }
        // Tested only after the data was joined and decoded, so the continuation lines of a
        // skipped section are used up with their value and not reported as broken lines
        // themselves.
        if (!current) {
            warn(lineNo, QStringLiteral("value outside a section"));
            continue;
        }
        index.setValue(*current, name, type, value);
    }
}

// The header lines begin with ";" and are ignored by parse, so hiveName is purely informative.
// Comments that somebody added to the file by hand are not part of the tree and do not survive a
// rewrite.
QByteArray serialize(const Node& root, const QString& hiveName)
{
    QString out;
    out += QStringLiteral("; Quorvex registry hive %1\n").arg(hiveName);
    out += QStringLiteral("; [key path] sections; \"name\"=data, @ is the key's default value. Data: \"text\",\n"
                          "; expand:\"text\", multi:\"a\",\"b\", dword:<8 hex digits>, qword:<16 hex digits>,\n"
                          "; hex:<bytes> (binary), hex(<type>):<bytes>. The programs rewrite this file.\n");
    writeTree(root, out);
    return out.toUtf8();
}

} // namespace plat::regfile
