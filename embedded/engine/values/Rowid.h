// Rowids as Oracle shows them: 18 characters of the base-64 alphabet
// A-Z a-z 0-9 + /, which here hold the row's SQLite rowid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace qzdb {

std::string rowidText(std::int64_t rowid);
// The rowid of a text made by rowidText; nothing for any other text.
std::optional<std::int64_t> rowidFromText(std::string_view text);

// ora_rowid(rowid) and ora_rowid_key(text) (ORA-01410 for a text that is no rowid).
void registerRowidFunctions(sqlite3* db);

} // namespace qzdb
