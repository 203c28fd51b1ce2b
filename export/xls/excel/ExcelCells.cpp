#include "ExcelCells.h"

#include "DateTime.h"
#include "ExcelInterface.h"
#include "XLSStringPool.h"

#include <cstring>

namespace {

// Bytes of a UTF-8 text that are all ASCII, eight at a time.
qsizetype asciiPrefix(const uint8_t* p, qsizetype length)
{
    qsizetype i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull)
            break;
    }
    while (i < length && p[i] < 0x80)
        ++i;
    return i;
}

void putHeader(char* p, qsizetype count, bool wide)
{
    p[0] = char(count & 0xFF);
    p[1] = char(count >> 8 & 0xFF);
    p[2] = char(wide ? 0x01 : 0);
}

} // namespace

bool TXlsCellBatch::AppendUTF8Entry(QByteArray& out, const char* bytes, qsizetype length, bool& cut)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    const qsizetype ascii = asciiPrefix(p, length);
    const qsizetype start = out.size();
    if (ascii == length) {
        // The common text: its bytes are its characters.
        cut = length > XlsMaxCellText;
        const qsizetype count = cut ? XlsMaxCellText : length;
        out.resize(start + 3 + count);
        char* entry = out.data() + start;
        putHeader(entry, count, false);
        std::memcpy(entry + 3, bytes, size_t(count));
        return true;
    }
    // A text with other characters: decoded to UTF-16 units first, as its
    // entry is one byte per unit when every unit fits in one, two else. A
    // byte order mark or a malformed sequence leaves the text to the
    // decoder of QString, whose treatment of those is the one to keep.
    thread_local std::vector<char16_t> units;
    units.assign(p, p + ascii);
    for (qsizetype i = ascii; i < length;) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            units.push_back(b);
            ++i;
            continue;
        }
        int more;
        uint32_t cp;
        uint8_t low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F; // no surrogate halves
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        if (length - i <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            const uint8_t c = p[i + k];
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return false;
            cp = cp << 6 | (c & 0x3F);
        }
        if (cp == 0xFEFF && i == 0)
            return false;
        if (cp < 0x10000) {
            units.push_back(char16_t(cp));
        } else {
            units.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        i += more + 1;
    }
    // Cut as a QString of the text is cut.
    qsizetype count = qsizetype(units.size());
    cut = count > XlsMaxCellText;
    count = XlsCellTextLength(units.data(), count);
    bool wide = false;
    for (qsizetype i = 0; i < count && !wide; ++i)
        wide = units[size_t(i)] > 0xFF;
    if (wide) {
        // A text in UTF-16 ends at its first zero unit.
        for (qsizetype i = 0; i < count; ++i)
            if (units[size_t(i)] == 0) {
                count = i;
                break;
            }
    }
    out.resize(start + 3 + count * (wide ? 2 : 1));
    char* entry = out.data() + start;
    putHeader(entry, count, wide);
    char* chars = entry + 3;
    if (wide) {
        for (qsizetype i = 0; i < count; ++i) {
            *chars++ = char(units[size_t(i)] & 0xFF);
            *chars++ = char(units[size_t(i)] >> 8);
        }
    } else {
        for (qsizetype i = 0; i < count; ++i)
            *chars++ = char(units[size_t(i)]);
    }
    return true;
}

void TXlsCellBatch::AddValue(const Variant& value)
{
    // The kinds as SetCell takes them.
    const uint16_t kind = value.type();
    if (const uint16_t number = XlsNumberKind(kind); number != varEmpty) {
        AddNumber(value.toDouble(), number);
        return;
    }
    switch (kind) {
    case varEmpty:
    case varNull: cells_.push_back({}); return;
    case varDate: AddDate(value.toDouble()); return;
    case varOleStr:
    case varUString: addText(value.toString()); return;
    default:
        // 8-bit texts, booleans and kinds without a cell of their own.
        addAsItCame(value);
        return;
    }
}

void TXlsCellBatch::addAsItCame(const Variant& value)
{
    Cell cell;
    cell.Kind = CellKind::Value;
    cell.Text.At = uint32_t(values_.size());
    values_.push_back(value);
    cells_.push_back(cell);
}

void TXlsCellBatch::AddNumber(double value, uint16_t kind)
{
    Cell cell;
    cell.Kind = CellKind::Number;
    cell.Type = kind;
    cell.Number = value;
    cells_.push_back(cell);
}

void TXlsCellBatch::AddDate(TDateTime value)
{
    const double d = XlsCellDate(value);
    if (XlsDateIsNumber(d)) {
        Cell cell;
        cell.Kind = TimeOf(d) != 0 ? CellKind::DateTime : CellKind::Date;
        cell.Type = varDate;
        cell.Number = d;
        cells_.push_back(cell);
        return;
    }
    // The text of a date before 1901 is made where the workbook is.
    addAsItCame(Variant::fromDate(value));
}

void TXlsCellBatch::AddUTF8Text(const char* bytes, qsizetype length)
{
    const qsizetype start = entries_.size();
    bool cut = false;
    if (AppendUTF8Entry(entries_, bytes, length, cut))
        addEntry(start, cut);
    else
        addText(QString::fromUtf8(bytes, length));
}

void TXlsCellBatch::addText(QString text)
{
    bool cut = false;
    if (text.size() > XlsMaxCellText) {
        text.truncate(XlsCellTextLength(text));
        cut = true;
    }
    SSTEntryOf(entry_, text);
    const qsizetype start = entries_.size();
    entries_.append(entry_);
    addEntry(start, cut);
}

void TXlsCellBatch::addEntry(qsizetype start, bool cut)
{
    Cell cell;
    cell.Kind = CellKind::Text;
    cell.Cut = cut;
    cell.Text.At = uint32_t(start);
    cell.Text.Size = uint32_t(entries_.size() - start);
    cells_.push_back(cell);
}

void TXlsCellBatch::EndRow()
{
    rowEnds_.push_back(cells_.size());
    ++Rows;
}

void TXlsCellBatch::Clear()
{
    cells_.clear();
    rowEnds_.clear();
    entries_.resize(0);
    values_.clear();
    Rows = 0;
}
