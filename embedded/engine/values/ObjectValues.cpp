#include "ObjectValues.h"

#include <charconv>

namespace qzdb {

namespace {

void putLength(std::string& out, size_t n)
{
    out += std::to_string(n);
    out += ':';
}

void encodeInto(std::string& out, const ObjRecord& r, int depth)
{
    out += kObjMark;
    out += r.kind;
    putLength(out, r.typeKey.size());
    out += r.typeKey;
    putLength(out, r.fields.size());
    for (const ObjField& f : r.fields) {
        switch (f.kind) {
        case ObjField::Null: out += 'N'; break;
        case ObjField::Scalar:
            out += 'S';
            putLength(out, f.text.size());
            out += f.text;
            break;
        case ObjField::Record: {
            std::string inner;
            if (f.record)
                encodeInto(inner, *f.record, depth + 1);
            out += 'R';
            putLength(out, inner.size());
            out += inner;
            break;
        }
        }
    }
}

class Reader {
public:
    explicit Reader(std::string_view t) : t_(t) {}
    bool length(size_t& n)
    {
        const char* b = t_.data() + i_;
        const char* e = t_.data() + t_.size();
        auto r = std::from_chars(b, e, n);
        if (r.ec != std::errc() || r.ptr == b || r.ptr == e || *r.ptr != ':')
            return false;
        // one way to write each length: a record's text is its only text
        if (*b == '0' && r.ptr - b > 1)
            return false;
        i_ = static_cast<size_t>(r.ptr - t_.data()) + 1;
        return true;
    }
    bool bytes(size_t n, std::string_view& out)
    {
        if (n > t_.size() - i_)
            return false;
        out = t_.substr(i_, n);
        i_ += n;
        return true;
    }
    bool ch(char& c)
    {
        if (i_ >= t_.size())
            return false;
        c = t_[i_++];
        return true;
    }
    bool atEnd() const { return i_ == t_.size(); }

private:
    std::string_view t_;
    size_t i_ = 0;
};

bool decodeInto(std::string_view text, ObjRecord& r, int depth)
{
    // Records nest as their types do; a type holds itself only through a REF.
    if (depth > 64)
        return false;
    Reader rd(text);
    char mark = 0, kind = 0;
    if (!rd.ch(mark) || mark != kObjMark || !rd.ch(kind) || (kind != 'O' && kind != 'C'))
        return false;
    r.kind = kind;
    size_t n = 0;
    std::string_view key;
    if (!rd.length(n) || !rd.bytes(n, key))
        return false;
    r.typeKey.assign(key);
    size_t count = 0;
    if (!rd.length(count) || count > text.size())
        return false;
    r.fields.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        ObjField f;
        char c = 0;
        if (!rd.ch(c))
            return false;
        if (c == 'N') {
            r.fields.push_back(std::move(f));
            continue;
        }
        std::string_view body;
        if ((c != 'S' && c != 'R') || !rd.length(n) || !rd.bytes(n, body))
            return false;
        if (c == 'S') {
            f.kind = ObjField::Scalar;
            f.text.assign(body);
        } else {
            f.kind = ObjField::Record;
            f.record = std::make_shared<ObjRecord>();
            if (!decodeInto(body, *f.record, depth + 1))
                return false;
        }
        r.fields.push_back(std::move(f));
    }
    return rd.atEnd();
}

} // namespace

std::string encodeRecord(const ObjRecord& r)
{
    std::string out;
    encodeInto(out, r, 0);
    return out;
}

std::optional<ObjRecord> decodeRecord(std::string_view text)
{
    ObjRecord r;
    if (!decodeInto(text, r, 0))
        return std::nullopt;
    return r;
}

bool looksLikeRecord(std::string_view text)
{
    return text.size() >= 2 && text[0] == kObjMark && (text[1] == 'O' || text[1] == 'C');
}

std::string rowRefValue(const std::string& owner, const std::string& table, std::int64_t rowid, std::int64_t oid)
{
    return "R:" + owner + "." + table + ":" + std::to_string(rowid) + ":" + std::to_string(oid);
}

std::string refColumnText(std::string_view refValue)
{
    std::string out;
    out += kObjMark;
    out += 'F';
    out += refValue;
    return out;
}

std::optional<std::string> refOfColumnText(std::string_view text)
{
    if (text.size() < 2 || text[0] != kObjMark || text[1] != 'F')
        return std::nullopt;
    return std::string(text.substr(2));
}

std::optional<RowRef> parseRowRef(std::string_view v)
{
    if (v.substr(0, 2) != "R:")
        return std::nullopt;
    v.remove_prefix(2);
    auto number = [](std::string_view t, std::int64_t& out) {
        auto res = std::from_chars(t.data(), t.data() + t.size(), out);
        return !t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size();
    };
    RowRef r;
    const size_t last = v.rfind(':');
    if (last == std::string_view::npos || !number(v.substr(last + 1), r.oid))
        return std::nullopt;
    v = v.substr(0, last);
    const size_t colon = v.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view name = v.substr(0, colon), id = v.substr(colon + 1);
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return std::nullopt;
    r.owner.assign(name.substr(0, dot));
    r.table.assign(name.substr(dot + 1));
    if (!number(id, r.rowid))
        return std::nullopt;
    return r;
}

} // namespace qzdb
