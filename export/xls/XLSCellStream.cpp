#include "XLSCellStream.h"

#include "Ansi.h"
#include "XLSFormula.h"
#include "XLSWorkbook.h"

#include <algorithm>

namespace {

// A first block of 64 KiB, so that a small sheet stays small, and further
// ones that fill whole large pages. No record reaches 8228 bytes, so none
// is ever split.
constexpr size_t firstBlockBytes = size_t(64) << 10;
constexpr size_t lastBlockBytes = size_t(4) << 20;

void put16(char* p, uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void put32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (8 * i) & 0xFF);
}

} // namespace

char* TCellStream::room(int row, int col, uint16_t id, uint16_t length, int xf, uint16_t kind)
{
    if (col < 0 || col >= 256 || row < 0 || row > 65535)
        throw EXLSError(5);
    // Every member this touches is read and written before the record's
    // bytes are: a store through a char pointer may alias anything, and
    // the members would be loaded again after each.
    if (rows_.size() <= size_t(row)) {
        plat::reserveLarge(rows_, size_t(row) + 1);
        rows_.resize(size_t(row) + 1);
    }
    uint64_t& held = rows_[size_t(row)][size_t(col) / 64];
    const uint64_t bit = uint64_t(1) << (col % 64);
    if (held & bit)
        forget(row, col);
    held |= bit;
    if (xf != lastFormat_[size_t(col)])
        noteFormat(col, xf);
    const size_t size = 4 + size_t(length);
    if (size_t(blockEnd_ - blockNext_) < size)
        blockRoom(size);
    char* p = blockNext_;
    blockNext_ += size;
    blocks_.back().Used += size;
    if (kinds_.size() == kinds_.capacity())
        plat::reserveLarge(kinds_, kinds_.size() + 1);
    kinds_.push_back(kind);
    ++count_;
    FirstRow = std::min(FirstRow, row);
    LastRow = std::max(LastRow, row);
    FirstCol = std::min(FirstCol, col);
    LastCol = std::max(LastCol, col);
    put16(p, id);
    put16(p + 2, length);
    put16(p + 4, uint16_t(row));
    put16(p + 6, uint16_t(col));
    put16(p + 8, uint16_t(xf + FileXFOffset));
    return p + 10;
}

void TCellStream::blockRoom(size_t size)
{
    if (size_t(blockEnd_ - blockNext_) >= size)
        return;
    const size_t bytes = blocks_.empty() ? firstBlockBytes
                                         : std::min(plat::largeGrowth(blocks_.back().Bytes.size(), 0), lastBlockBytes);
    blocks_.push_back({plat::LargeBlock(bytes), 0});
    blockNext_ = blocks_.back().Bytes.data();
    blockEnd_ = blockNext_ + blocks_.back().Bytes.size();
}

bool TCellStream::BeginRow(int row, int columns)
{
    if (row < 0 || row > 65535 || columns < 1 || columns > 256)
        return false;
    if (size_t(row) < rows_.size()) {
        const std::array<uint64_t, 4>& held = rows_[size_t(row)];
        if ((held[0] | held[1] | held[2] | held[3]) != 0)
            return false;
    }
    // The largest record a row's cell takes: a number's.
    blockRoom(size_t(columns) * 18);
    if (kinds_.capacity() - kinds_.size() < size_t(columns))
        plat::reserveLarge(kinds_, kinds_.size() + size_t(columns));
    rowAt_ = row;
    rowNext_ = 0;
    return true;
}

void TCellStream::AppendEntry(int xf, const char* entry, qsizetype size, uint32_t hash)
{
    const int index = sheet_->Workbook()->SharedStrings.addOrFind(entry, size, hash);
    put32(appendRoom(0x00FD, 10, xf, varOleStr), uint32_t(index));
}

void TCellStream::EndRow()
{
    const int n = rowNext_;
    rowNext_ = 0;
    if (n == 0)
        return;
    const int row = rowAt_;
    if (rows_.size() <= size_t(row)) {
        plat::reserveLarge(rows_, size_t(row) + 1);
        rows_.resize(size_t(row) + 1);
    }
    std::array<uint64_t, 4>& held = rows_[size_t(row)];
    for (int w = 0; w * 64 < n; ++w)
        held[size_t(w)] = n - w * 64 >= 64 ? ~uint64_t(0) : (uint64_t(1) << (n - w * 64)) - 1;
    count_ += n;
    FirstRow = std::min(FirstRow, row);
    LastRow = std::max(LastRow, row);
    FirstCol = 0;
    LastCol = std::max(LastCol, n - 1);
}

void TCellStream::noteFormat(int col, int xf)
{
    lastFormat_[size_t(col)] = xf;
    if (!formatsKnown_)
        return;
    std::vector<ColumnFormat>& formats = columnFormats_[size_t(col)];
    auto known = std::find_if(formats.begin(), formats.end(), [&](const ColumnFormat& f) { return f.Written == xf; });
    if (known != formats.end() && known->Meant != xf) {
        // Records written in this format are to take another: the new one
        // is not, and the two could no longer be told apart.
        settle();
        known = std::find_if(formats.begin(), formats.end(), [&](const ColumnFormat& f) { return f.Written == xf; });
    }
    if (known == formats.end())
        formats.push_back({xf, xf, kinds_.size()});
}

void TCellStream::settle() const
{
    if (!unsettled_)
        return;
    unsettled_ = false;
    // Per column, the meant format of each written one as the record holds
    // it, or 0 where they are the same; none for a column without change.
    std::array<std::vector<uint16_t>, 256> moves;
    for (size_t c = 0; c < 256; ++c)
        for (const ColumnFormat& f : columnFormats_[c])
            if (f.Written != f.Meant) {
                std::vector<uint16_t>& column = moves[c];
                const size_t at = size_t(f.Written + FileXFOffset);
                if (column.size() <= at)
                    column.resize(at + 1, 0);
                column[at] = uint16_t(f.Meant + FileXFOffset);
            }
    using xls_stream::get16;
    for (const Block& block : blocks_) {
        char* p = block.Bytes.data();
        for (char* end = p + block.Used; p < end; p += 4 + get16(p + 2)) {
            const std::vector<uint16_t>& column = moves[uint8_t(p[6])];
            const size_t xf = get16(p + 8);
            if (xf < column.size() && column[xf] != 0 && get16(p) != DeadRecord)
                put16(p + 8, column[xf]);
        }
    }
    // The records are in their meant formats now: formats that became one
    // are one, found first where the first of them was.
    for (std::vector<ColumnFormat>& formats : columnFormats_) {
        std::vector<ColumnFormat> merged;
        for (const ColumnFormat& f : formats) {
            const auto same = std::find_if(merged.begin(), merged.end(), [&](const ColumnFormat& m) { return m.Written == f.Meant; });
            if (same == merged.end())
                merged.push_back({f.Meant, f.Meant, f.First});
            else
                same->First = std::min(same->First, f.First);
        }
        std::sort(merged.begin(), merged.end(), [](const ColumnFormat& a, const ColumnFormat& b) { return a.First < b.First; });
        formats = std::move(merged);
    }
}

void TCellStream::forget(int row, int col)
{
    // The replaced record may have been the first in its format, which
    // only a walk over the records tells from here on.
    settle();
    formatsKnown_ = false;
    // The cell set before is among the last ones as a rule: the search
    // runs from the end.
    using xls_stream::get16;
    for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
        char* last = nullptr;
        char* p = block->Bytes.data();
        for (char* end = p + block->Used; p < end; p += 4 + get16(p + 2))
            if (get16(p) != DeadRecord && get16(p + 4) == row && get16(p + 6) == col)
                last = p;
        if (last) {
            put16(last, DeadRecord);
            ++dead_;
            --count_;
            return;
        }
    }
}

void TCellStream::AddNumber(int row, int col, int xf, double value, uint16_t kind)
{
    // The 1900 date system counts a 29 February 1900 that never was.
    if (kind == varDate && value < 61)
        value -= 1;
    char* p = room(row, col, 0x0203, 14, xf, kind);
    std::memcpy(p, &value, 8);
}

void TCellStream::AddText(int row, int col, int xf, const QString& text)
{
    // A shared string counts its characters in 16 bits.
    if (text.size() > 65535)
        throw EXLSError(3);
    SSTEntryOf(entry_, text);
    const int index = sheet_->Workbook()->SharedStrings.addOrFind(entry_.constData(), entry_.size());
    char* p = room(row, col, 0x00FD, 10, xf, varOleStr);
    put32(p, uint32_t(index));
}

void TCellStream::AddEntry(int row, int col, int xf, const char* entry, qsizetype size, uint32_t hash)
{
    const int index = sheet_->Workbook()->SharedStrings.addOrFind(entry, size, hash);
    put32(room(row, col, 0x00FD, 10, xf, varOleStr), uint32_t(index));
}

void TCellStream::PrefetchEntry(uint32_t hash) const
{
    sheet_->Workbook()->SharedStrings.prefetch(hash);
}

void TCellStream::AddBoolean(int row, int col, int xf, bool value)
{
    char* p = room(row, col, 0x0205, 8, xf, varBoolean);
    p[0] = value ? 1 : 0;
    p[1] = 0;
}

void TCellStream::AddBlank(int row, int col, int xf)
{
    room(row, col, 0x0201, 6, xf, varEmpty);
}

bool TCellStream::AddFormula(int row, int col, int xf, const QByteArray& formula, double result)
{
    TSheets& sheets = sheet_->Workbook()->Sheets;
    QList<QByteArray> names;
    for (int i = 0; i < sheets.Count(); ++i)
        names.append(plat::ansi::encode(sheets.Items(i)->Name()));
    QByteArray tokens;
    try {
        tokens = TXLSFormulaParser(names).Compile(formula);
    } catch (const EXLSError&) {
        // A formula that does not compile is kept as its text rather than
        // failing the whole file; it is measured as no text, as a formula.
        QByteArray entry;
        SSTEntryOf(entry, plat::ansi::decode(formula));
        const int index = sheet_->Workbook()->SharedStrings.addOrFind(entry.constData(), entry.size());
        put32(room(row, col, 0x00FD, 10, xf, varEmpty), uint32_t(index));
        return false;
    }
    char* p = room(row, col, 0x0006, uint16_t(22 + tokens.size()), xf, varEmpty);
    std::memcpy(p, &result, 8);
    put16(p + 8, 0x0002); // recalculated on opening all the same
    put32(p + 10, 0);
    put16(p + 14, uint16_t(tokens.size()));
    std::memcpy(p + 16, tokens.constData(), size_t(tokens.size()));
    return true;
}

void TCellStream::Apply(const TXlsPropChange& change, int firstRow, int lastRow, int firstCol, int lastCol)
{
    if (count_ == 0 || firstRow > LastRow || lastRow < FirstRow || firstCol > LastCol || lastCol < FirstCol)
        return;
    if (!formatsKnown_ || firstRow > FirstRow || lastRow < LastRow) {
        settle();
        formatsKnown_ = false;
        walkApply(change, firstRow, lastRow, firstCol, lastCol);
        return;
    }
    // Whole columns: their formats in the order of their first records are
    // the order a walk meets them in.
    std::vector<ColumnFormat*> met;
    for (int c = std::max(firstCol, 0); c <= std::min(lastCol, 255); ++c) {
        for (ColumnFormat& f : columnFormats_[size_t(c)])
            met.push_back(&f);
        lastFormat_[size_t(c)] = -1;
    }
    std::sort(met.begin(), met.end(), [](const ColumnFormat* a, const ColumnFormat* b) { return a->First < b->First; });
    TXLSTables& tables = sheet_->Tables();
    std::vector<int> next;
    for (ColumnFormat* f : met) {
        if (size_t(f->Meant) >= next.size())
            next.resize(size_t(f->Meant) + 1, -1);
        if (next[size_t(f->Meant)] < 0)
            next[size_t(f->Meant)] = tables.Transition(f->Meant, change);
        f->Meant = next[size_t(f->Meant)];
        unsettled_ = unsettled_ || f->Meant != f->Written;
    }
}

void TCellStream::walkApply(const TXlsPropChange& change, int firstRow, int lastRow, int firstCol, int lastCol)
{
    TXLSTables& tables = sheet_->Tables();
    // Each format the cells hold is worked out once.
    std::vector<int> next;
    using xls_stream::get16;
    for (Block& block : blocks_) {
        char* p = block.Bytes.data();
        for (char* end = p + block.Used; p < end; p += 4 + get16(p + 2)) {
            const int row = get16(p + 4), col = get16(p + 6);
            if (row < firstRow || row > lastRow || col < firstCol || col > lastCol || get16(p) == DeadRecord)
                continue;
            const int xf = get16(p + 8) - FileXFOffset;
            if (size_t(xf) >= next.size())
                next.resize(size_t(xf) + 1, -1);
            if (next[size_t(xf)] < 0)
                next[size_t(xf)] = tables.Transition(xf, change);
            put16(p + 8, uint16_t(next[size_t(xf)] + FileXFOffset));
        }
    }
}

void TCellStream::TextOf(const Cell& cell, QString& text) const
{
    if (cell.Entry < 0) {
        text.clear();
        return;
    }
    SSTEntryText(sheet_->Workbook()->SharedStrings.data(cell.Entry), text);
}
