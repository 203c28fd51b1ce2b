#include "ExcelExporter.h"

#include "DravikForm.h"
#include "ExcelInterface.h"
#include "OracleTypeCodes.h"
#include "XLSStringPool.h"

namespace {

std::unique_ptr<TRowExporter> makeExcelExporter()
{
    return std::make_unique<TExcelExporter>();
}

// The report window asks for "Excel" by name; linking this unit offers it.
const bool registered = [] {
    RegisterExporterFactory(QStringLiteral("Excel"), &makeExcelExporter);
    return true;
}();

} // namespace

TExcelExporter::TExcelExporter()
{
    Name = QStringLiteral("Excel");
    TypedValues = true;
}

std::unique_ptr<TRowExporter> TExcelExporter::Clone() const
{
    return std::make_unique<TExcelExporter>();
}

bool TExcelExporter::Prepare()
{
    ColumnIndex = 1;
    ColumnCount = 0;
    NextRow = 1;
    DroppedRows = 0;
    DroppedColumns = 0;
    names_.clear();
    gridItems_.clear();
    Warnings.clear();
    Partial = false;
    SetCompleted(false);
    if (!NewWorkbook(QStringLiteral("Report"), FileName)) {
        SetCompleted(false, ExcelError);
        return false;
    }
    return true;
}

void TExcelExporter::AddColumn(const QString& name, int32_t, int gridItem)
{
    if (ColumnIndex > XlsMaxColumns)
        ++DroppedColumns;
    else
        SetCell(1, ColumnIndex, Variant(name));
    names_.append(name);
    gridItems_.push_back(gridItem);
    ++ColumnIndex;
}

bool TExcelExporter::WriteHeader()
{
    TRowExporter::WriteHeader();
    SetHeaderFormat();
    ColumnIndex = 1;
    NextRow = 2;
    return true;
}

void TExcelExporter::AddValue(const Variant& value)
{
    if (NextRow <= XlsMaxRows && ColumnIndex <= XlsMaxColumns)
        SetCell(NextRow, ColumnIndex, value);
    ++ColumnIndex;
}

void TExcelExporter::WriteRow()
{
    if (NextRow <= XlsMaxRows)
        ++NextRow;
    else
        ++DroppedRows;
    ColumnCount = std::min(ColumnIndex, XlsMaxColumns + 1);
    ColumnIndex = 1;
}

std::unique_ptr<TPreparedRows> TExcelExporter::NewPreparedRows() const
{
    return std::make_unique<TXlsCellBatch>();
}

void TExcelExporter::WritePreparedRows(TPreparedRows& rows)
{
    auto& batch = static_cast<TXlsCellBatch&>(rows);
    std::vector<TXlsCellBatch::Cell>& cells = batch.Cells();
    TCellStream* stream = ExcelFile ? &ExcelFile->Workbook.Sheets.Items(0)->Stream : nullptr;
    // A text's hash is made here, where there is time to spare while the
    // thread that prepared the batch fetches the next rows; the string
    // table's slot of the hash is fetched a row or so before the text is
    // looked up, so that the lookups do not wait for memory one by one.
    constexpr size_t ahead = 16;
    size_t fetched = 0;
    auto fetchUpTo = [&](size_t end) {
        for (end = std::min(end, cells.size()); fetched < end; ++fetched)
            if (TXlsCellBatch::Cell& cell = cells[fetched]; cell.Kind == TXlsCellBatch::CellKind::Text) {
                cell.Hash = TBytePool::hashOf(batch.Entry(cell), cell.Text.Size);
                if (stream)
                    stream->PrefetchEntry(cell.Hash);
            }
    };
    size_t from = 0;
    for (int r = 0; r < batch.Rows; ++r) {
        const size_t end = batch.RowEnd(r);
        fetchUpTo(end + ahead);
        if (NextRow <= XlsMaxRows)
            SetPreparedRow(NextRow, batch, from, end);
        ColumnIndex += int(end - from);
        from = end;
        WriteRow();
    }
}

void TExcelExporter::Finish()
{
    bool totalsLeftOut = false;
    for (int a = 1; a < ColumnCount; ++a) {
        const int entry = gridItems_.size() >= size_t(a) ? gridItems_[size_t(a - 1)] : a - 1;
        const TGridColumnItem* item =
            GridColumns ? GridColumns->GetItem(entry >= 0 ? entry : a - 1) : nullptr;
        const QString name = item ? item->ColumnName : names_.value(a - 1);
        if (const auto style = FindColumnStyle ? FindColumnStyle(name) : std::nullopt; style && style->Function > 1) {
            if (NextRow <= XlsMaxRows)
                SetFormulaCell(NextRow, a,
                               QStringLiteral("=SUM(") + CellReference(a, 2) + QLatin1Char(':') +
                                   CellReference(a, NextRow - 1) + QLatin1Char(')'),
                               ColumnSum(a, 2, NextRow - 1));
            else
                totalsLeftOut = true;
        }
        // A NUMBER without precision or scale (an unconstrained one, whose
        // scale the client gives as 0) holds any decimals: it keeps the
        // General format, as a negative scale does.
        if (item && item->DataType == SQLT_FLT)
            SetColumnFormat(a, item->Precision == 0 && item->Scale == 0 ? -1 : item->Scale, false);
    }
    // Every column is fitted once its format is set; one walk over the
    // cells fits them all, as fitting each in turn would.
    if (ColumnCount > 1)
        FitColumns(1, ColumnCount - 1);
    if (CutTexts > 0) {
        Warnings.append(QStringLiteral("%1 texts were longer than %2 characters and were cut").arg(CutTexts).arg(XlsMaxCellText));
        Partial = true;
    }
    ExcelOpenError.clear();
    if (!SaveWorkbook(FileName.isEmpty())) {
        SetCompleted(false, ExcelError.isEmpty() ? QStringLiteral("The workbook could not be saved") : ExcelError);
        return;
    }
    QStringList limits;
    if (DroppedRows > 0)
        limits.append(QStringLiteral("The .xls format holds at most %1 rows: the last %2 rows of the result were left out; "
                                     "export to .xlsx for all of them")
                          .arg(XlsMaxRows)
                          .arg(DroppedRows));
    if (totalsLeftOut)
        limits.append(QStringLiteral("The totals row did not fit below the data and was left out"));
    if (DroppedColumns > 0)
        limits.append(QStringLiteral("The .xls format holds at most %1 columns: the last %2 columns of the result were "
                                     "left out")
                          .arg(XlsMaxColumns)
                          .arg(DroppedColumns));
    if (!ExcelOpenError.isEmpty())
        Warnings.append(ExcelOpenError);
    // The file holds what fits: it is written, and says it is not the whole
    // result.
    Warnings.append(limits);
    Partial = Partial || !limits.isEmpty();
    SetCompleted(true);
}

void TExcelExporter::Abandon()
{
    // A workbook is only written by Finish: an abandoned one is dropped
    // unsaved. A workbook that Finish wrote as far as the format holds stays.
    ExcelFile.reset();
    TRowExporter::Abandon();
}
