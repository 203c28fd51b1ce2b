#pragma once
// The cells of a sheet that go straight into their BIFF records as they
// come, for an export of many rows: a cell costs its record (a dozen bytes)
// and the kind of its value, and no item. The records lie end to end in
// blocks that never move, in the order the cells came; the writer takes
// them as they stand. Their texts go into the workbook's shared string
// table at once.
//
// A position is either a cell item of the sheet (TCells) or a cell of the
// stream, never both: rows, columns and ranges reach the cells of both. A
// cell set again replaces its record. The stream's cells count no users in
// the cell format table.

#include "LargeMemory.h"
#include "Variant.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class TSheet;
struct TXlsPropChange;

class TCellStream {
public:
    explicit TCellStream(TSheet* sheet) : sheet_(sheet) {}
    TCellStream(const TCellStream&) = delete;
    TCellStream& operator=(const TCellStream&) = delete;

    // One cell each, in the cell format at the xf position. Rows and
    // columns count from 0 (a row below 65536, a column below 256). A kind
    // is a Variant type: the numbers' kinds (a date among them) keep the
    // text that fitting a column measures. A text of more than 65535
    // characters raises EXLSError 3, as a cell item's does.
    void AddNumber(int row, int col, int xf, double value, uint16_t kind);
    void AddText(int row, int col, int xf, const QString& text);
    void AddBoolean(int row, int col, int xf, bool value);
    void AddBlank(int row, int col, int xf);
    // A formula of the sheet's workbook, with the result a reader that does
    // not recalculate shows; one that does not compile is kept as its text
    // (false then).
    bool AddFormula(int row, int col, int xf, const QByteArray& formula, double result = 0);

    // A text made ready on another thread, given as its finished shared
    // string entry (SSTEntryOf's bytes, at most 65535 characters) and the
    // entry's TBytePool::hashOf.
    void AddEntry(int row, int col, int xf, const char* entry, qsizetype size, uint32_t hash);
    // Fetches the string table's slot for such a hash ahead of its AddEntry.
    void PrefetchEntry(uint32_t hash) const;

    // The cells of a new row from column 0 on, in one go: BeginRow makes
    // room for that many (false, and nothing done, for a row that holds a
    // cell already or lies outside the sheet), each Append the next
    // column's cell, and EndRow counts in those appended. The records are
    // those the Add routines would make one by one.
    bool BeginRow(int row, int columns);
    void AppendNumber(int xf, double value, uint16_t kind)
    {
        if (kind == varDate && value < 61)
            value -= 1;
        char* p = appendRoom(0x0203, 14, xf, kind);
        std::memcpy(p, &value, 8);
    }
    void AppendEntry(int xf, const char* entry, qsizetype size, uint32_t hash);
    void AppendBlank(int xf) { appendRoom(0x0201, 6, xf, varEmpty); }
    void EndRow();

    int Count() const { return count_; }
    bool Holds(int row, int col) const
    {
        return row >= 0 && size_t(row) < rows_.size() && col >= 0 && col < 256 &&
               (rows_[size_t(row)][size_t(col) / 64] >> (col % 64) & 1) != 0;
    }
    // Calls visit(row, col) for each position inside the rectangle that
    // holds no cell of the stream, row by row.
    template <class Visit>
    void ForEachHole(int firstRow, int lastRow, int firstCol, int lastCol, Visit&& visit) const;
    // The area the cells cover; FirstRow > LastRow while there are none.
    int FirstRow = 0xFFFF, LastRow = -1, FirstCol = 0xFF, LastCol = -1;

    // Sets one formatting property on the cells inside the rectangle, as
    // it would be set on items in the same format. The formats come into
    // being at once, in the order a walk over the cells would meet them;
    // the records of a rectangle of whole columns take theirs on the next
    // reading of the records (ForEach, Blocks), so that the column formats
    // and fonts set one after the other on a large sheet cost one walk.
    void Apply(const TXlsPropChange& change, int firstRow, int lastRow, int firstCol, int lastCol);

    // One cell as the fitting of columns reads it: its number, or the
    // shared string of its text.
    struct Cell {
        uint16_t Record; // the BIFF record's identifier
        uint16_t Row;
        uint8_t Col;
        int XF;
        uint16_t Kind; // a Variant type; varEmpty for blanks and formulas
        double Number;
        int Entry;     // the text's shared string, or -1
    };
    template <class Visit>
    void ForEach(Visit&& visit) const;
    // The text of a cell's shared string, into a buffer used again.
    void TextOf(const Cell& cell, QString& text) const;

    // The record bytes, block after block, as the writer writes them.
    struct Block {
        plat::LargeBlock Bytes;
        size_t Used = 0;
    };
    const std::vector<Block>& Blocks() const
    {
        settle();
        return blocks_;
    }
    // Whether a replaced cell left a record that the writer skips (its
    // identifier DeadRecord).
    bool HasDeadRecords() const { return dead_ > 0; }
    static constexpr uint16_t DeadRecord = 0xFFFF;
    // A record names its cell format by the format's place in the file,
    // after the fixed ones the writer puts first.
    static constexpr int FileXFOffset = 21;

private:
    char* room(int row, int col, uint16_t id, uint16_t length, int xf, uint16_t kind);
    // The next record of the row begun, in room that BeginRow made.
    char* appendRoom(uint16_t id, uint16_t length, int xf, uint16_t kind)
    {
        const int col = rowNext_;
        if (xf != lastFormat_[size_t(col)])
            noteFormat(col, xf);
        kinds_.push_back(kind);
        char* p = blockNext_;
        const size_t size = 4 + size_t(length);
        blockNext_ += size;
        blocks_.back().Used += size;
        ++rowNext_;
        const uint16_t head[5] = {id, length, uint16_t(rowAt_), uint16_t(col), uint16_t(xf + FileXFOffset)};
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, head, sizeof head);
        } else {
            for (int i = 0; i < 5; ++i) {
                p[2 * i] = char(head[i] & 0xFF);
                p[2 * i + 1] = char(head[i] >> 8);
            }
        }
        return p + 10;
    }
    // Room for size more bytes in the last block.
    void blockRoom(size_t size);
    void forget(int row, int col);
    // Keeps the column's formats up to date for a new record in the xf.
    void noteFormat(int col, int xf);
    // Gives the records the formats that Apply left them to take.
    void settle() const;
    void walkApply(const TXlsPropChange& change, int firstRow, int lastRow, int firstCol, int lastCol);

    // The formats the live records of a column are written in, each with
    // the format the records are to have (the same unless an Apply left it
    // to come) and the first record that has it, in record order; known
    // while no record was replaced and every Apply took whole columns.
    struct ColumnFormat {
        int Written;
        int Meant;
        size_t First;
    };
    mutable std::array<std::vector<ColumnFormat>, 256> columnFormats_;
    bool formatsKnown_ = true;
    // Whether some column has a format that its records are still to take.
    mutable bool unsettled_ = false;
    // Per column, the format of its last new record, known to need no
    // settling.
    std::array<int, 256> lastFormat_ = [] {
        std::array<int, 256> a;
        a.fill(-1);
        return a;
    }();

    TSheet* sheet_;
    std::vector<Block> blocks_;
    // The free bytes of the last block.
    char* blockNext_ = nullptr;
    char* blockEnd_ = nullptr;
    // The row begun and its next column.
    int rowAt_ = 0;
    int rowNext_ = 0;
    // The kind of each record's value, in record order.
    plat::LargeVector<uint16_t> kinds_;
    // Per row, the columns that hold a cell.
    plat::LargeVector<std::array<uint64_t, 4>> rows_;
    int count_ = 0;
    int dead_ = 0;
    // A text's table entry, in a buffer used again.
    QByteArray entry_;
};

namespace xls_stream {

inline uint16_t get16(const char* p)
{
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}

} // namespace xls_stream

template <class Visit>
void TCellStream::ForEach(Visit&& visit) const
{
    using xls_stream::get16;
    settle();
    size_t record = 0;
    for (const Block& block : blocks_) {
        const char* p = block.Bytes.data();
        const char* end = p + block.Used;
        for (; p < end; p += 4 + get16(p + 2), ++record) {
            const uint16_t id = get16(p);
            if (id == DeadRecord)
                continue;
            Cell cell{id, get16(p + 4), uint8_t(get16(p + 6)), get16(p + 8) - FileXFOffset, kinds_[record], 0, -1};
            if (id == 0x0203) {
                std::memcpy(&cell.Number, p + 10, 8);
                // The record counts the 29 February 1900 that never was.
                if (cell.Kind == varDate && cell.Number < 60)
                    cell.Number += 1;
            } else if (id == 0x00FD) {
                cell.Entry = int(uint32_t(get16(p + 10)) | uint32_t(get16(p + 12)) << 16);
            } else if (id == 0x0205) {
                cell.Number = p[10] ? 1 : 0;
            }
            visit(cell);
        }
    }
}

template <class Visit>
void TCellStream::ForEachHole(int firstRow, int lastRow, int firstCol, int lastCol, Visit&& visit) const
{
    firstCol = std::max(firstCol, 0);
    lastCol = std::min(lastCol, 255);
    if (firstCol > lastCol)
        return;
    // The rectangle's columns in each 64-column word of a row's set.
    std::array<uint64_t, 4> inside{};
    for (int w = 0; w < 4; ++w) {
        const int from = std::max(firstCol, w * 64) - w * 64, to = std::min(lastCol, w * 64 + 63) - w * 64;
        if (from <= to)
            inside[size_t(w)] = (~uint64_t(0) >> (63 - (to - from))) << from;
    }
    static constexpr std::array<uint64_t, 4> none{};
    for (int row = std::max(firstRow, 0); row <= lastRow; ++row) {
        const std::array<uint64_t, 4>& held = size_t(row) < rows_.size() ? rows_[size_t(row)] : none;
        for (int w = 0; w < 4; ++w)
            for (uint64_t holes = inside[size_t(w)] & ~held[size_t(w)]; holes != 0; holes &= holes - 1)
                visit(row, w * 64 + std::countr_zero(holes));
    }
}
