// Values of object types as the engine stores them in one SQLite column, and REFs to rows
// of object tables.
//
// An object or collection value is TEXT that starts with the byte 0x1E, then its kind ('O'
// object, 'C' collection), its type as "OWNER.NAME" and its fields, each length-prefixed so
// that no text needs escaping:
//     record := 0x1E kind <len>:<OWNER.NAME> <count>: field*
//     field  := 'N'                      a NULL attribute or element
//             | 'S' <len>:<bytes>        a scalar in the engine's stored form: a number's
//                                        exact text, a date 'YYYY-MM-DD HH:MM:SS', a RAW's
//                                        hex, text, an XMLTYPE's text, a REF's value
//             | 'R' <len>:<record>       an embedded object or collection
// A NULL object is SQL NULL. A REF column holds 0x1E 'F' followed by the REF's value
// "R:OWNER.TABLE:rowid:oid" (the row of an object table); XMLTYPE columns hold their text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzdb {

struct ObjRecord;

struct ObjField {
    enum Kind { Null, Scalar, Record } kind = Null;
    std::string text;                   // Scalar
    std::shared_ptr<ObjRecord> record;  // Record
};

struct ObjRecord {
    char kind = 'O';       // 'O' object, 'C' collection
    std::string typeKey;   // "OWNER.NAME"
    std::vector<ObjField> fields;
};

constexpr char kObjMark = '\x1E';

std::string encodeRecord(const ObjRecord& r);
// Nothing when the text is no record (or a damaged one).
std::optional<ObjRecord> decodeRecord(std::string_view text);
bool looksLikeRecord(std::string_view text);

// A REF to row `rowid` of the object table OWNER.TABLE, the row that got the object id `oid`
// when it was inserted (SQLite gives a deleted row's rowid to a later row: the object id
// tells them apart; 0 for a row inserted by other means): its value (what OCIRefToHex shows
// in hexadecimal) and the column form.
std::string rowRefValue(const std::string& owner, const std::string& table, std::int64_t rowid, std::int64_t oid);
std::string refColumnText(std::string_view refValue);
// The REF value of a REF column's text (nothing for other text).
std::optional<std::string> refOfColumnText(std::string_view text);
struct RowRef {
    std::string owner, table;
    std::int64_t rowid = 0, oid = 0;
};
std::optional<RowRef> parseRowRef(std::string_view refValue);

} // namespace qzdb
