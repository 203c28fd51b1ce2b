// A result document's cell written straight from a value's UTF-8 bytes:
// any bytes, under any of the report's escaping rules, give exactly the
// cell that the text they decode to gives, or are left to the long way;
// neither writes beyond the room it asks for. The first byte picks the
// rules.

#include "FuzzSupport.h"

#include "OracleQuery.h"
#include "ReportHTMLCells.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const TCellEscaping rules{true, (data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
    const char* text = reinterpret_cast<const char*>(data + 1);
    const qsizetype n = qsizetype(size - 1);
    std::vector<char> fromBytes(size_t(CellBytesRoom(n)));
    const char* bytesEnd = EscapeCellBytes(rules, text, n, fromBytes.data());
    if (!bytesEnd)
        return 0;
    QString decoded;
    AppendUTF8Text(text, n, decoded);
    std::vector<char> fromText(size_t(CellTextRoom(decoded.size())));
    const char* textEnd = EscapeCellText(rules, decoded, fromText.data());
    QZ_FUZZ_CHECK(textEnd != nullptr, QStringLiteral("the bytes make a cell, their text does not"));
    const char* bytesCell = fromBytes.data();
    const char* textCell = fromText.data();
    QZ_FUZZ_CHECK(std::equal(bytesCell, bytesEnd, textCell, textEnd),
                  QStringLiteral("the cells differ: ") + QString::fromUtf8(bytesCell, bytesEnd - bytesCell)
                      + QStringLiteral(" / ") + QString::fromUtf8(textCell, textEnd - textCell));
    return 0;
}
