#pragma once
// Rows of cells made ready for the .xls sheet on the thread that reads them,
// so that the thread that builds the workbook only hashes and finds each
// text in the shared string table and appends the records: numbers and
// dates as their values, texts as their finished table entries, NULLs as
// blanks. A value of any other kind waits as it came, and becomes its cell
// as a value given to SetCell does.

#include "RowExportUnit.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TXlsCellBatch final : public TPreparedRows {
public:
    enum class CellKind : uint8_t { Blank, Number, Date, DateTime, Text, Value };
    // Sixteen bytes: the run thread writes every cell into memory that the
    // other thread read last.
    struct Cell {
        CellKind Kind = CellKind::Blank;
        // A text cut to the longest a cell shows.
        bool Cut = false;
        // A number's Variant kind.
        uint16_t Type = 0;
        // A text's entry's TBytePool::hashOf, made by the thread that
        // writes the batch.
        uint32_t Hash = 0;
        union {
            double Number = 0;
            // A text's entry in Entries; a value's place in Values (At).
            struct {
                uint32_t At;
                uint32_t Size;
            } Text;
        };
    };

    void AddValue(const Variant& value) override;
    void AddNumber(double value, uint16_t kind) override;
    void AddDate(TDateTime value) override;
    void AddUTF8Text(const char* bytes, qsizetype length) override;
    void EndRow() override;
    void Clear() override;
    std::unique_ptr<TPreparedRows> Another() const override { return std::make_unique<TXlsCellBatch>(); }

    const std::vector<Cell>& Cells() const { return cells_; }
    std::vector<Cell>& Cells() { return cells_; }
    // The end of a row's cells in Cells.
    size_t RowEnd(int row) const { return rowEnds_[size_t(row)]; }
    const char* Entry(const Cell& cell) const { return entries_.constData() + cell.Text.At; }
    const Variant& ValueOf(const Cell& cell) const { return values_[cell.Text.At]; }

    // The shared string entry of a text given as UTF-8, as SSTEntryOf makes
    // it of QString::fromUtf8's text cut to the longest a cell shows,
    // appended to out; false, with nothing appended, for bytes that are not
    // plain well-formed UTF-8 (those take the way through QString).
    static bool AppendUTF8Entry(QByteArray& out, const char* bytes, qsizetype length, bool& cut);

private:
    void addText(QString text);
    void addAsItCame(const Variant& value);
    void addEntry(qsizetype start, bool cut);
    std::vector<Cell> cells_;
    std::vector<size_t> rowEnds_;
    QByteArray entries_;
    std::vector<Variant> values_;
    // One entry at a time, for texts that take the way through QString.
    QByteArray entry_;
};
