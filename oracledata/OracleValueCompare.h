#pragma once
// Whether a value read back from the server is the value a record holds:
// the test behind "changed by another user" and behind refreshing only what
// changed. Values that the server and the record spell differently (blank
// padding, float rounding, DATE seconds, compressed BLOBs) count as equal.

#include "DBTypes.h"
#include "OracleTypeCodes.h"
#include "Variant.h"

#include <QByteArray>

#include <functional>

// What the comparison needs to know of the field and its column.
struct TValueComparison {
    plat::TFieldType FieldType = plat::ftString;
    // The Oracle type of the field's column in the active query (4 float,
    // 5 string, 12 DATE, 187/188/232 timestamps, 24/113 binary, 112 CLOB).
    int OracleType = SQLT_STR;
    // The field's data size (characters + 1 for strings); a longer server
    // text is compared by the part the field can hold.
    int DataSize = 0;
    // The column holds UTF-8: 8-bit text of the record is UTF-8 bytes.
    bool Utf8Column = false;
    // The record's value is the old one (before the edit).
    bool CompareWithOld = false;
    // Expands, in place, a binary value from the server when it carries the
    // compressed-BLOB signature (the data set's own expansion, with its
    // events); it gets a copy. Without it the bytes are compared as read.
    std::function<void(QByteArray&)> ExpandBlob;
};

// Whether the record's value f and the server's value v are equal:
// - a wide memo compared with its old value is always equal;
// - empty (null, unassigned, text of blanks only, an empty BLOB) equals
//   empty and nothing else;
// - floats within a relative 1e-10 (absolute when v is 0), DATEs within a
//   second, timestamps within a millisecond;
// - texts without their trailing blanks, the server's cut to what the field
//   holds;
// - binary values byte for byte after expansion;
// - anything else by value.
bool FieldValueEquals(const TValueComparison& field, const Variant& f, const Variant& v);
