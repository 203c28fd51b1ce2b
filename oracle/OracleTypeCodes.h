#pragma once
// The type codes that the library's variables, select-list columns, object attributes and LOB
// locators carry. They are the client's external type codes (SQLT_* of OciTypes.h), two codes of
// the library's own and one meaning of its own for a client code; and the groups of codes that
// several units ask about, each listed here once so that a new type is added in one place.

#include "OciTypes.h"

// A long PL/SQL string: zero-terminated, with a 32,513-byte buffer, bound as SQLT_STR. The client
// gives code 10 no meaning for a bind or a define, which leaves it free for this.
inline constexpr int QZ_TYPE_LONG_STRING = 10;
// A substitution variable: its text is pasted into the statement in place of its name, and it
// is never bound. It is declared with the client's VARCHAR2 code.
inline constexpr int QZ_TYPE_SUBSTITUTION = SQLT_CHR;
// The type a CLOB locator is made with to hold national character data.
inline constexpr int QZ_TYPE_NCLOB = -SQLT_CLOB;

// Types whose values are text: VARCHAR2, strings, LONG, VARCHAR, CHAR, CHARZ and CLOB.
constexpr bool IsStringType(int type)
{
    switch (type) {
    case SQLT_CHR: case SQLT_STR: case SQLT_LNG: case SQLT_VCS: case QZ_TYPE_LONG_STRING: case SQLT_AFC:
    case SQLT_AVC: case SQLT_CLOB: return true;
    default: return false;
    }
}

// Strings, long PL/SQL strings and CHARZ: text with a terminating zero in its buffer.
constexpr bool IsZeroTerminatedType(int type)
{
    return type == SQLT_STR || type == QZ_TYPE_LONG_STRING || type == SQLT_AVC;
}

// Types whose variable holds a client object (instance, REF, locator, cursor, timestamp
// descriptor) in place of a value.
constexpr bool IsComplexType(int type)
{
    switch (type) {
    case SQLT_NTY: case SQLT_REF: case SQLT_CLOB: case SQLT_BLOB: case SQLT_BFILE: case SQLT_RSET:
    case SQLT_TIMESTAMP: case SQLT_TIMESTAMP_TZ: case SQLT_TIMESTAMP_LTZ: return true;
    default: return false;
    }
}

// CLOB, BLOB and BFILE: the value lives behind a LOB locator.
constexpr bool IsLOBType(int type) { return type == SQLT_CLOB || type == SQLT_BLOB || type == SQLT_BFILE; }

// CLOB and BLOB: the LOBs whose value the database holds (a BFILE's lies in a file outside it).
constexpr bool IsInternalLOBType(int type) { return type == SQLT_CLOB || type == SQLT_BLOB; }

// BLOB and BFILE: the LOBs of bytes.
constexpr bool IsBinaryLOBType(int type) { return type == SQLT_BLOB || type == SQLT_BFILE; }

// LONG and LONG RAW: fetched in pieces, one row per fetch.
constexpr bool IsLongType(int type) { return type == SQLT_LNG || type == SQLT_LBI; }

// An object instance or a REF to one.
constexpr bool IsObjectOrRefType(int type) { return type == SQLT_NTY || type == SQLT_REF; }

// TIMESTAMP, TIMESTAMP WITH TIME ZONE and TIMESTAMP WITH LOCAL TIME ZONE.
constexpr bool IsTimestampType(int type)
{
    return type == SQLT_TIMESTAMP || type == SQLT_TIMESTAMP_TZ || type == SQLT_TIMESTAMP_LTZ;
}

// INTERVAL YEAR TO MONTH and INTERVAL DAY TO SECOND.
constexpr bool IsIntervalType(int type) { return type == SQLT_INTERVAL_YM || type == SQLT_INTERVAL_DS; }

// Integers and floats: the types shown and exported as numbers.
constexpr bool IsNumericType(int type) { return type == SQLT_INT || type == SQLT_FLT; }
