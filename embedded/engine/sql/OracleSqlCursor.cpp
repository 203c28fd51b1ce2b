// CURSOR(subquery) items of a query's select list. SQLite has no cursor values: each such
// item becomes a correlated scalar subquery that gathers the subquery's rows for the row of
// the query into one value, with the names and types of its columns in front, which the
// client opens as a statement of its own (CursorValue.h).
//
//   CURSOR(SELECT a, b FROM t WHERE t.x = q.y)
//   -> (WITH qz_cursor_q (qz_c1, qz_c2) AS (SELECT a, b FROM t WHERE t.x = q.y)
//       SELECT qz_cursor('<names and types>', qz_cursor_rows(qz_c1, qz_c2)) FROM qz_cursor_q)

#include "CursorValue.h"
#include "OracleSqlInternal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace qzdb {

namespace {

constexpr std::string_view kMagic = "QZCURSOR1";
constexpr char kFieldEnd = '\x1F';  // after a column's name
constexpr char kColumnEnd = '\x1E'; // after its type

void putU32(std::string& out, std::uint32_t v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

bool getU32(std::string_view& in, std::uint32_t& v)
{
    if (in.size() < 4)
        return false;
    std::memcpy(&v, in.data(), 4);
    in.remove_prefix(4);
    return true;
}

// qz_cursor_rows(c1, ..., cn): the rows, each value its kind and its bytes.
void rowsStep(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto** slot = static_cast<std::string**>(sqlite3_aggregate_context(ctx, sizeof(std::string*)));
    if (!slot)
        return sqlite3_result_error_nomem(ctx);
    if (!*slot)
        *slot = new std::string;
    std::string& out = **slot;
    for (int i = 0; i < argc; ++i) {
        sqlite3_value* v = argv[i];
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: {
            out += char(CursorCell::Integer);
            const sqlite3_int64 n = sqlite3_value_int64(v);
            out.append(reinterpret_cast<const char*>(&n), sizeof n);
            break;
        }
        case SQLITE_FLOAT: {
            out += char(CursorCell::Float);
            const double d = sqlite3_value_double(v);
            out.append(reinterpret_cast<const char*>(&d), sizeof d);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const bool text = sqlite3_value_type(v) == SQLITE_TEXT;
            const void* p = text ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
            const int n = sqlite3_value_bytes(v);
            out += char(text ? CursorCell::Text : CursorCell::Blob);
            putU32(out, std::uint32_t(n));
            if (n > 0)
                out.append(static_cast<const char*>(p), size_t(n));
            break;
        }
        default: out += char(CursorCell::Null); break;
        }
    }
}

void rowsFinal(sqlite3_context* ctx)
{
    auto** slot = static_cast<std::string**>(sqlite3_aggregate_context(ctx, 0));
    std::string* rows = slot ? *slot : nullptr;
    if (rows) {
        sqlite3_result_blob(ctx, rows->data(), int(rows->size()), SQLITE_TRANSIENT);
        delete rows;
    } else {
        sqlite3_result_zeroblob(ctx, 0);
    }
}

// qz_cursor(header, rows): the value of the column.
void cursorValue(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto* header = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int headerBytes = sqlite3_value_bytes(argv[0]);
    std::string out(kMagic);
    putU32(out, std::uint32_t(headerBytes));
    out.append(header ? header : "", size_t(headerBytes));
    if (sqlite3_value_type(argv[1]) == SQLITE_BLOB)
        out.append(static_cast<const char*>(sqlite3_value_blob(argv[1])), size_t(sqlite3_value_bytes(argv[1])));
    sqlite3_result_blob(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

bool isCursorValue(std::string_view value) { return value.substr(0, kMagic.size()) == kMagic; }

bool decodeCursorValue(std::string_view value, CursorValue& out)
{
    out = {};
    if (value.substr(0, kMagic.size()) != kMagic)
        return false;
    value.remove_prefix(kMagic.size());
    std::uint32_t headerBytes = 0;
    if (!getU32(value, headerBytes) || headerBytes > value.size())
        return false;
    std::string_view header = value.substr(0, headerBytes);
    value.remove_prefix(headerBytes);
    while (!header.empty()) {
        const size_t nameEnd = header.find(kFieldEnd);
        const size_t typeEnd = header.find(kColumnEnd);
        if (nameEnd == std::string_view::npos || typeEnd == std::string_view::npos || typeEnd < nameEnd)
            return false;
        out.names.emplace_back(header.substr(0, nameEnd));
        out.types.emplace_back(header.substr(nameEnd + 1, typeEnd - nameEnd - 1));
        header.remove_prefix(typeEnd + 1);
    }
    const size_t columns = out.names.size();
    if (columns == 0)
        return value.empty();
    while (!value.empty()) {
        std::vector<CursorCell> row(columns);
        for (CursorCell& cell : row) {
            if (value.empty())
                return false;
            const auto kind = static_cast<unsigned char>(value.front());
            value.remove_prefix(1);
            switch (kind) {
            case CursorCell::Null: break;
            case CursorCell::Integer:
            case CursorCell::Float:
                if (value.size() < 8)
                    return false;
                if (kind == CursorCell::Integer)
                    std::memcpy(&cell.i, value.data(), 8);
                else
                    std::memcpy(&cell.f, value.data(), 8);
                value.remove_prefix(8);
                break;
            case CursorCell::Text:
            case CursorCell::Blob: {
                std::uint32_t n = 0;
                if (!getU32(value, n) || n > value.size())
                    return false;
                cell.s.assign(value.substr(0, n));
                value.remove_prefix(n);
                break;
            }
            default: return false;
            }
            cell.kind = static_cast<CursorCell::Kind>(kind);
        }
        out.rows.push_back(std::move(row));
    }
    return true;
}

void registerCursorFunctions(sqlite3* db)
{
    // Only the dialect's own text calls them; they read nothing but their arguments.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "qz_cursor", 2, flags, nullptr, cursorValue, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qz_cursor_rows", -1, flags, nullptr, nullptr, rowsStep, rowsFinal, nullptr);
}

namespace dialect {

namespace {

// The owner of a query's select list and the list's range in it.
Seq* selectList(Seq& s, size_t& begin, size_t& end)
{
    if (s.size() == 1 && s[0].group)
        return selectList(s[0].kids, begin, end);
    return selectListBounds(s, begin, end) ? &s : nullptr;
}

// Where each item of the select list starts (an index into its owner), with the list's end.
std::vector<size_t> itemStarts(const Seq& owner, size_t begin, size_t end)
{
    std::vector<size_t> starts{begin};
    for (size_t i = begin; i < end; ++i)
        if (isOp(owner[i], ","))
            starts.push_back(i + 1);
    starts.push_back(end + 1);
    return starts;
}

bool isCursorItem(const Seq& owner, size_t at, size_t end)
{
    return at + 1 < end && isWord(owner[at], "CURSOR") && owner[at + 1].group && !owner[at + 1].kids.empty()
           && (isWord(owner[at + 1].kids[0], "SELECT") || isWord(owner[at + 1].kids[0], "WITH"));
}

} // namespace

std::vector<CursorItem> findCursorItems(Seq& s)
{
    std::vector<CursorItem> found;
    size_t begin = 0, end = 0;
    Seq* owner = selectList(s, begin, end);
    if (!owner)
        return found;
    const std::vector<size_t> starts = itemStarts(*owner, begin, end);
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        const size_t at = starts[k];
        if (!isCursorItem(*owner, at, starts[k + 1] - 1))
            continue;
        CursorItem item{k, selectListNames((*owner)[at + 1].kids)};
        // The columns of a "*" are not known to the text: such a cursor is not served.
        if (item.names.empty() || std::find(item.names.begin(), item.names.end(), "*") != item.names.end())
            throw Failure{3001, (*owner)[at].tok.offset};
        found.push_back(std::move(item));
    }
    return found;
}

void wrapCursorItems(Seq& s, const std::vector<CursorItem>& items)
{
    // From the last item to the first, so that the starts found stay valid.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        size_t begin = 0, end = 0;
        Seq* owner = selectList(s, begin, end);
        if (!owner)
            return;
        const std::vector<size_t> starts = itemStarts(*owner, begin, end);
        if (it->item + 1 >= starts.size())
            continue;
        const size_t at = starts[it->item];
        if (!isCursorItem(*owner, at, starts[it->item + 1] - 1))
            continue;
        const Seq inner = (*owner)[at + 1].kids;
        const std::vector<std::string> types = selectListTypes(inner);
        std::string header;
        std::vector<Seq> columns;
        for (size_t c = 0; c < it->names.size(); ++c) {
            header += it->names[c] + kFieldEnd + (c < types.size() ? types[c] : std::string()) + kColumnEnd;
            columns.push_back({word("qz_c" + std::to_string(c + 1))});
        }
        Seq wrapped{word("WITH"), word("qz_cursor_q"), group(joinCommas(columns)), word("AS"), group(inner),
                    word("SELECT")};
        const Seq call = callSeq("qz_cursor", {{str(header)}, callSeq("qz_cursor_rows", columns)});
        wrapped.insert(wrapped.end(), call.begin(), call.end());
        wrapped.push_back(word("FROM"));
        wrapped.push_back(word("qz_cursor_q"));
        (*owner)[at] = group(std::move(wrapped));
        owner->erase(owner->begin() + long(at) + 1);
    }
}

} // namespace dialect
} // namespace qzdb
