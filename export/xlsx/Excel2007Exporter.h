#pragma once
// The Excel 2007 exporter: a query result as an .xlsx workbook with one
// sheet "Report": a bold header row frozen at the top, column widths from the
// column descriptions, date and number formats, and a totals row of SUM
// formulas for the columns whose field style asks for a sum. It never shows
// a save dialog: with a FileName it writes that file, without one a
// temporary workbook that is then opened in the desktop's spreadsheet
// program.
//
// The report window reaches it by the name "Excel2007" through the exporter
// registry (linking this unit registers it).

#include "RowExportUnit.h"

#include <memory>
#include <vector>

class TXLSXFile;

class TExcel2007Exporter : public TRowExporter {
public:
    TExcel2007Exporter();
    ~TExcel2007Exporter() override;

    // Starts the package and registers the date, time and header styles;
    // false (after an error box) when the target cannot be created.
    bool Prepare() override;
    bool WriteHeader() override;
    void Finish() override;
    void AddColumn(const QString& name, int32_t typeCode, int gridItem = -1) override;
    void AddValue(const Variant& value) override;
    void WriteRow() override;
    std::unique_ptr<TRowExporter> Clone() const override;
    // Drops the package: the target keeps what it had.
    void Abandon() override;

    // Position (from 1) of the next value of the row being built.
    int ColumnIndex = 1;
    // ColumnIndex after the last completed row; 0 until a row was written.
    int ColumnCount = 0;
    // Sheet row number of the next data row.
    int NextRow = 1;
    // The header names, then the values of the row being built.
    std::vector<Variant> RowValues;
    // Rows that did not fit in the sheet.
    int64_t DroppedRows = 0;
    // What the shared strings of the finished workbook held in memory.
    size_t SharedStringBytes = 0;

    // The sheet width of a column of w characters (6 to 40 of them).
    static double ColumnWidth(int characters);

private:
    const struct TGridColumnItem* gridItem(int column) const;
    // The name under which a column's field style is found.
    QString styleName(int column) const;
    bool sums(int column) const;
    QString saveErrorText(const QString& text) const;

    std::unique_ptr<TXLSXFile> book_;
    // Data rows the sheet takes: all rows but the header and the totals.
    int rowRoom_ = 0;
};
