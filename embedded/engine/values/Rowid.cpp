/*
 * Turns a row's 64-bit SQLite key into the 18-character text that stands for an Oracle rowid, and
 * reads such text back. rowidText writes the key in base 64 behind a fixed prefix, and
 * rowidFromText accepts only text of that length and prefix. registerRowidFunctions offers both to
 * the SQL of one connection, through wrappers that pass NULL along.
 */
#include "Rowid.h"

#include "OraError.h"

#include <sqlite3.h>

namespace qzdb {

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The object, file and block parts of an Oracle rowid that a rowid of one SQLite table
// does not need; the last 11 characters hold the 64 bits of the key.
constexpr std::string_view kPrefix = "AAAAAAA";
constexpr size_t kLength = 18;

int digitValue(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

void fnRowid(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const std::string t = rowidText(sqlite3_value_int64(argv[0]));
    // The text dies with this call, so SQLITE_TRANSIENT makes SQLite take its own copy.
    sqlite3_result_text(ctx, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

void fnRowidKey(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A NULL argument gives NULL, not ORA-01410.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const unsigned char* t = sqlite3_value_text(argv[0]);
    const auto key = rowidFromText(t ? reinterpret_cast<const char*>(t) : "");
    if (!key) {
        const std::string msg = "ORA-01410: " + oraMessage(1410);
        return sqlite3_result_error(ctx, msg.c_str(), -1);
    }
    sqlite3_result_int64(ctx, *key);
}

} // namespace

std::string rowidText(std::int64_t rowid)
{
    std::string out(kLength, 'A');
    std::uint64_t v = static_cast<std::uint64_t>(rowid);
    // Fills from the right, six bits a character: key 65 is 1 * 64 + 1, so the text ends in "BB"
    // and the places before it keep the 'A' that stands for zero.
    for (size_t i = kLength; i-- > kPrefix.size();) {
        out[i] = kDigits[v & 63];
        v >>= 6;
    }
    return out;
}

std::optional<std::int64_t> rowidFromText(std::string_view text)
{
    if (text.size() != kLength || text.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    std::uint64_t v = 0;
    for (size_t i = kPrefix.size(); i < kLength; ++i) {
        const int d = digitValue(text[i]);
        if (d < 0)
            return std::nullopt;
        // 11 digits hold 66 bits: the first may use only its two lowest.
        if (i == kPrefix.size() && d > 3)
            return std::nullopt;
        v = (v << 6) | static_cast<std::uint64_t>(d);
    }
    return static_cast<std::int64_t>(v);
}

void registerRowidFunctions(sqlite3* db)
{
    // Deterministic holds because each result depends on the argument alone, which lets SQLite
    // reuse a result or take the function into an index.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(db, "ora_rowid", 1, flags, nullptr, fnRowid, nullptr, nullptr);
    sqlite3_create_function(db, "ora_rowid_key", 1, flags, nullptr, fnRowidKey, nullptr, nullptr);
}

} // namespace qzdb
