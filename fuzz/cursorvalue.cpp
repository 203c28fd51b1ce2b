// The value of a CURSOR(...) column, as the client reads it from a row: any bytes must
// decode to names, types and rows or be refused, never crash, and every decoded row has a
// value for each column. A schema file can hold such bytes in any BLOB an expression
// selects.

#include "FuzzSupport.h"

#include "CursorValue.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    qzdb::CursorValue v;
    if (!qzdb::decodeCursorValue(in, v))
        return 0;
    QZ_FUZZ_CHECK(qzdb::isCursorValue(in), QString::fromLatin1("a value without the mark was read"));
    QZ_FUZZ_CHECK(v.names.size() == v.types.size(), QString::fromLatin1("names and types differ in number"));
    for (const auto& row : v.rows)
        QZ_FUZZ_CHECK(row.size() == v.names.size(), QString::fromLatin1("a row without a value per column"));
    return 0;
}
