#pragma once
// TStringList: the class library's list of strings with an object pointer
// beside each, in two flavours: TStringList holds UTF-16 text (QString),
// TAnsiStringList holds 8-bit lines (QByteArray) exactly as read.
//
// Semantics kept from the class library, which the callers rely on:
// - lookups (IndexOf, IndexOfName, Values, Find) compare case-insensitively
//   unless CaseSensitive is set; the 8-bit flavour folds ASCII letters only;
// - a sorted list keeps its order on Add, and Duplicates decides what a
//   second equal string does (dupIgnore drops it, dupError raises EListError,
//   dupAccept adds it); Insert into a sorted list raises;
// - Text joins every line with CR LF; setting Text splits at CR LF, CR or LF
//   and stops at a NUL character;
// - Values use the part before the first "=" as the name; setting a value to
//   an empty text deletes the line;
// - CommaText quotes items that hold blanks, commas or quotes with double
//   quotes, doubling inner quotes; reading it splits at commas and blanks.
// Objects are not owned.

#include "Exception.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

enum TDuplicates { dupIgnore, dupAccept, dupError };

namespace plat::detail {

template <class S> struct StrTraits;

template <> struct StrTraits<QString> {
    using Char = QChar;
    static int compare(const QString& a, const QString& b, bool cs)
    {
        return a.compare(b, cs ? Qt::CaseSensitive : Qt::CaseInsensitive);
    }
    static QString fromLatin1(const char* s) { return QString::fromLatin1(s); }
    static Char ch(char c) { return QChar(QLatin1Char(c)); }
    static ushort code(Char c) { return c.unicode(); }
};

template <> struct StrTraits<QByteArray> {
    using Char = char;
    static int compare(const QByteArray& a, const QByteArray& b, bool cs)
    {
        if (cs)
            return a.compare(b, Qt::CaseSensitive);
        return a.compare(b, Qt::CaseInsensitive);
    }
    static QByteArray fromLatin1(const char* s) { return QByteArray(s); }
    static Char ch(char c) { return c; }
    static ushort code(Char c) { return static_cast<unsigned char>(c); }
};

} // namespace plat::detail

template <class S> class TStringListBase {
    using Tr = plat::detail::StrTraits<S>;

public:
    using String = S;

    virtual ~TStringListBase() = default;

    // Number of lines.
    int Count() const { return int(items_.size()); }
    bool isEmpty() const { return items_.isEmpty(); }

    const S& operator[](int index) const { return Strings(index); }
    const S& Strings(int index) const
    {
        check(index);
        return items_[index].str;
    }
    void SetStrings(int index, const S& s)
    {
        check(index);
        if (sorted_)
            throw EListError(QStringLiteral("Operation not allowed on sorted list"));
        items_[index].str = s;
    }
    void* Objects(int index) const
    {
        check(index);
        return items_[index].obj;
    }
    template <class T> T* ObjectAs(int index) const { return static_cast<T*>(Objects(index)); }
    void SetObjects(int index, void* obj)
    {
        check(index);
        items_[index].obj = obj;
    }

    // Adds a line; returns its index, or -1 when a sorted list ignored it.
    int Add(const S& s) { return AddObject(s, nullptr); }
    int AddObject(const S& s, void* obj)
    {
        if (!sorted_) {
            items_.append({s, obj});
            return Count() - 1;
        }
        int index = 0;
        if (Find(s, index)) {
            if (duplicates_ == dupIgnore)
                return index;
            if (duplicates_ == dupError)
                throw EListError(QStringLiteral("String list does not allow duplicates"));
            // dupAccept: after the equal strings
            while (index < Count() && Tr::compare(items_[index].str, s, caseSensitive_) == 0)
                ++index;
        }
        items_.insert(index, {s, obj});
        return index;
    }
    void Insert(int index, const S& s) { InsertObject(index, s, nullptr); }
    void InsertObject(int index, const S& s, void* obj)
    {
        if (sorted_)
            throw EListError(QStringLiteral("Operation not allowed on sorted list"));
        if (index < 0 || index > Count())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
        items_.insert(index, {s, obj});
    }
    void AddStrings(const TStringListBase& other)
    {
        for (const auto& it : other.items_)
            AddObject(it.str, it.obj);
    }
    void Assign(const TStringListBase& other)
    {
        items_ = other.items_;
        if (sorted_)
            Sort();
    }
    void Delete(int index)
    {
        check(index);
        items_.removeAt(index);
    }
    void Move(int from, int to)
    {
        check(from);
        check(to);
        items_.move(from, to);
    }
    void Exchange(int a, int b)
    {
        check(a);
        check(b);
        std::swap(items_[a], items_[b]);
    }
    virtual void Clear() { items_.clear(); }

    int IndexOf(const S& s) const
    {
        if (sorted_) {
            int index = 0;
            return Find(s, index) ? index : -1;
        }
        for (int i = 0; i < Count(); ++i)
            if (Tr::compare(items_[i].str, s, caseSensitive_) == 0)
                return i;
        return -1;
    }
    int IndexOfObject(const void* obj) const
    {
        for (int i = 0; i < Count(); ++i)
            if (items_[i].obj == obj)
                return i;
        return -1;
    }
    // Binary search of a sorted list: true when found; index is where the
    // string is, or where it would go (the first of equal strings).
    bool Find(const S& s, int& index) const
    {
        int lo = 0, hi = Count() - 1;
        bool found = false;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            const int c = Tr::compare(items_[mid].str, s, caseSensitive_);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0) {
                    found = true;
                    if (duplicates_ != dupAccept)
                        lo = mid;
                }
            }
        }
        index = lo;
        return found;
    }

    // name=value lines.
    S Names(int index) const
    {
        const S& s = Strings(index);
        const auto p = s.indexOf(Tr::ch('='));
        return p >= 0 ? s.left(p) : S();
    }
    S ValueFromIndex(int index) const
    {
        const S& s = Strings(index);
        const auto p = s.indexOf(Tr::ch('='));
        return p >= 0 ? s.mid(p + 1) : S();
    }
    int IndexOfName(const S& name) const
    {
        for (int i = 0; i < Count(); ++i) {
            const S& s = items_[i].str;
            const auto p = s.indexOf(Tr::ch('='));
            if (p >= 0 && Tr::compare(s.left(p), name, caseSensitive_) == 0)
                return i;
        }
        return -1;
    }
    S Values(const S& name) const
    {
        const int i = IndexOfName(name);
        return i >= 0 ? ValueFromIndex(i) : S();
    }
    void SetValues(const S& name, const S& value)
    {
        int i = IndexOfName(name);
        if (value.isEmpty()) {
            if (i >= 0)
                Delete(i);
            return;
        }
        S line = name;
        line += Tr::ch('=');
        line += value;
        if (i < 0)
            Add(line);
        else
            items_[i].str = line;
    }

    // Whole text, every line followed by CR LF.
    S Text() const
    {
        S out;
        qsizetype total = 0;
        for (const auto& it : items_)
            total += it.str.size() + 2;
        out.reserve(total);
        for (const auto& it : items_) {
            out += it.str;
            out += Tr::ch('\r');
            out += Tr::ch('\n');
        }
        return out;
    }
    virtual void SetText(const S& text)
    {
        items_.clear();
        qsizetype start = 0;
        const qsizetype n = text.size();
        qsizetype i = 0;
        for (; i < n; ++i) {
            const auto c = Tr::code(text.at(i));
            if (c == 0)
                break;
            if (c == '\r' || c == '\n') {
                appendLine(text.mid(start, i - start));
                if (c == '\r' && i + 1 < n && Tr::code(text.at(i + 1)) == '\n')
                    ++i;
                start = i + 1;
            }
        }
        if (start < i)
            appendLine(text.mid(start, i - start));
    }

    // Items separated by commas, quoted where needed.
    S CommaText() const { return DelimitedText(Tr::ch(','), Tr::ch('"')); }
    void SetCommaText(const S& text) { SetDelimitedText(text, Tr::ch(','), Tr::ch('"')); }
    S DelimitedText(typename Tr::Char delim, typename Tr::Char quote) const
    {
        if (Count() == 1 && items_[0].str.isEmpty()) {
            S q;
            q += quote;
            q += quote;
            return q;
        }
        S out;
        for (int i = 0; i < Count(); ++i) {
            if (i)
                out += delim;
            const S& s = items_[i].str;
            bool needs = false;
            for (auto c : s) {
                const auto u = Tr::code(c);
                if (u <= ' ' || c == delim || c == quote) {
                    needs = true;
                    break;
                }
            }
            if (!needs) {
                out += s;
                continue;
            }
            out += quote;
            for (auto c : s) {
                if (c == quote)
                    out += quote;
                out += c;
            }
            out += quote;
        }
        return out;
    }
    void SetDelimitedText(const S& text, typename Tr::Char delim, typename Tr::Char quote)
    {
        items_.clear();
        qsizetype i = 0;
        // The text ends at its first zero character, as the class library
        // reads it; a zero is neither a blank nor part of a word, so going on
        // past it would add empty items for ever.
        qsizetype n = 0;
        while (n < text.size() && Tr::code(text.at(n)) != 0)
            ++n;
        auto skipBlanks = [&] {
            while (i < n && Tr::code(text.at(i)) >= 1 && Tr::code(text.at(i)) <= ' ')
                ++i;
        };
        skipBlanks();
        while (i < n) {
            S item;
            if (text.at(i) == quote) {
                ++i;
                while (i < n) {
                    if (text.at(i) == quote) {
                        if (i + 1 < n && text.at(i + 1) == quote) {
                            item += quote;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    item += text.at(i++);
                }
            } else {
                while (i < n && Tr::code(text.at(i)) > ' ' && text.at(i) != delim)
                    item += text.at(i++);
            }
            Add(item);
            skipBlanks();
            if (i < n && text.at(i) == delim) {
                ++i;
                skipBlanks();
                if (i >= n)
                    Add(S());
            }
        }
    }

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted)
    {
        if (sorted && !sorted_) {
            sorted_ = true;
            Sort();
        }
        sorted_ = sorted;
    }
    void Sort()
    {
        std::stable_sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
            return Tr::compare(a.str, b.str, caseSensitive_) < 0;
        });
    }
    // Sorts with a comparison of two indexes (negative, 0, positive).
    void CustomSort(const std::function<int(const TStringListBase&, int, int)>& cmp)
    {
        QList<int> order(Count());
        for (int i = 0; i < Count(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cmp(*this, a, b) < 0; });
        QList<Item> sorted;
        sorted.reserve(Count());
        for (int i : order)
            sorted.append(items_[i]);
        items_ = sorted;
    }
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates d) { duplicates_ = d; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool cs)
    {
        caseSensitive_ = cs;
        if (sorted_)
            Sort();
    }

    QList<S> toList() const
    {
        QList<S> out;
        out.reserve(Count());
        for (const auto& it : items_)
            out.append(it.str);
        return out;
    }

private:
    struct Item {
        S str;
        void* obj = nullptr;
        bool operator==(const Item& o) const { return str == o.str && obj == o.obj; }
    };

    void appendLine(const S& line)
    {
        if (sorted_)
            Add(line);
        else
            items_.append({line, nullptr});
    }
    void check(int index) const
    {
        if (index < 0 || index >= Count())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }

    QList<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    TDuplicates duplicates_ = dupIgnore;
};

// UTF-16 lines. Files load with their byte-order mark recognised (UTF-8,
// UTF-16 LE/BE), else as the ANSI code page; they save as ANSI when every
// character fits, else as UTF-8 with a byte-order mark (or always UTF-8 with
// a mark when asked).
class TStringList : public TStringListBase<QString> {
public:
    virtual void LoadFromFile(const QString& fileName);
    virtual void SaveToFile(const QString& fileName);
    void SaveToFile(const QString& fileName, bool utf8WithBom);
    // The text a file's bytes stand for, by the rules above.
    static QString decodeFileText(const QByteArray& bytes);
};

// 8-bit lines, loaded and saved byte for byte.
class TAnsiStringList : public TStringListBase<QByteArray> {
public:
    virtual void LoadFromFile(const QString& fileName);
    virtual void SaveToFile(const QString& fileName);
};
