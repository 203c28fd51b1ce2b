#pragma once
// The .xls row exporter: the header in row 1 (bold), the data from row 2, a
// row of sums under the data for the columns whose field style asks for a
// sum, number formats from the column descriptions and fitted widths. It
// never shows a save dialog: without a preset FileName it writes a
// temporary workbook and opens it.
//
// A result beyond the format's 65,536 rows or 256 columns is written as far
// as it fits, and the export says so: it does not count as complete.

#include "RowExportUnit.h"

#include <QString>
#include <QStringList>

#include <vector>

class TExcelExporter : public TRowExporter {
public:
    TExcelExporter();
    bool Prepare() override;
    void AddColumn(const QString& name, int32_t typeCode, int gridItem = -1) override;
    bool WriteHeader() override;
    void AddValue(const Variant& value) override;
    void WriteRow() override;
    // Rows made ready on another thread: their texts come as finished
    // shared string entries, whose hashes are made here.
    std::unique_ptr<TPreparedRows> NewPreparedRows() const override;
    void WritePreparedRows(TPreparedRows& rows) override;
    void Finish() override;
    void Abandon() override;
    std::unique_ptr<TRowExporter> Clone() const override;

    int ColumnIndex = 1;
    int ColumnCount = 0;
    int NextRow = 1;
    // Rows and columns of the result that the format could not hold.
    int64_t DroppedRows = 0;
    int DroppedColumns = 0;

private:
    QStringList names_;
    std::vector<int> gridItems_;
};
