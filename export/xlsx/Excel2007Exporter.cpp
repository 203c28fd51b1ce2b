/*
 * Streams a query result into an .xlsx workbook that book_ holds from Prepare until Finish or
 * Abandon. AddColumn and AddValue fill one shared buffer, RowValues, at the 1-based cursor
 * ColumnIndex; WriteHeader and WriteRow pass that buffer to the sheet and set the cursor back to
 * 1. The calls go Prepare, AddColumn for the columns, WriteHeader, then AddValue and WriteRow for
 * the data, and at last Finish, which adds the sums, saves and reports. A workbook that cannot be
 * started is reported through SetCompleted, while a row the sheet refuses throws.
 */
#include "Excel2007Exporter.h"

#include "DravikForm.h"
#include "Exception.h"
#include "MessageText.h"
#include "OracleTypeCodes.h"
#include "XLSXExport.h"

#include <algorithm>
#include <cmath>

namespace {

std::unique_ptr<TRowExporter> makeExcel2007Exporter() { return std::make_unique<TExcel2007Exporter>(); }

// The report window asks for "Excel2007" by name; linking this unit offers it.
const bool registered = [] {
    RegisterExporterFactory(QStringLiteral("Excel2007"), &makeExcel2007Exporter);
    return true;
}();

} // namespace

TExcel2007Exporter::TExcel2007Exporter()
{
    Name = QStringLiteral("Excel 2007");
    TypedValues = true;
}

TExcel2007Exporter::~TExcel2007Exporter() = default;

// The clone starts fresh: neither the open workbook nor FileName carries over.
std::unique_ptr<TRowExporter> TExcel2007Exporter::Clone() const { return std::make_unique<TExcel2007Exporter>(); }

QString TExcel2007Exporter::saveErrorText(const QString& text) const
{
    return SaveErrorText(book_ ? book_->TargetPath() : FileName, text);
}

bool TExcel2007Exporter::Prepare()
{
    // Clears what an earlier run left, so that its dropped rows and warnings do not count against
    // this one.
    ColumnIndex = 1;
    ColumnCount = 0;
    NextRow = 1;
    DroppedRows = 0;
    Partial = false;
    Warnings.clear();
    RowValues.clear();
    book_ = std::make_unique<TXLSXFile>();
    book_->FontName = DravikForm().GridFont.Name;
    book_->FontSize = DravikForm().GridFont.Size;
    if (!book_->NewPackage(FileName)) {
        // The error text and target path come from book_, so it is dropped after they are read.
        // With book_ null, WriteHeader returns false and WriteRow throws.
        SetCompleted(false, saveErrorText(book_->ErrorText()));
        book_.reset();
        return false;
    }
    book_->DateStyle = book_->AddNumberFormat(QStringLiteral("dd-mm-yyyy"), false);
    book_->DateTimeStyle = book_->AddNumberFormat(QStringLiteral("dd-mm-yyyy hh:mm:ss"), false);
    book_->TimeStyle = book_->AddNumberFormat(QStringLiteral("hh:mm:ss"), false);
    // The rows are a query's: its dates always have a day.
    book_->DatesHaveDays = true;
    book_->HeaderCellStyle = book_->AddNumberFormat(QString(), true);
    return true;
}

void TExcel2007Exporter::AddColumn(const QString& name, int32_t typeCode, int gridItem)
{
    TRowExporter::AddColumn(name, typeCode, gridItem);
    if (RowValues.size() < size_t(ColumnIndex))
        RowValues.resize(size_t(ColumnIndex));
    // Headings are kept as ordinary values, so the header goes out through the same WriteSheetRow
    // as the data.
    RowValues[size_t(ColumnIndex) - 1] = Variant(name);
    ++ColumnIndex;
}

const TGridColumnItem* TExcel2007Exporter::gridItem(int column) const
{
    // The column's own item of the window's list: after an object column
    // the export's column numbers and the list's no longer agree.
    if (!GridColumns || column < 0 || size_t(column) >= ColumnItems.size())
        return nullptr;
    return GridColumns->GetItem(ColumnItems[size_t(column)]);
}

// The name a column's style is looked up by: the grid item's display name first, else the heading,
// else empty.
QString TExcel2007Exporter::styleName(int column) const
{
    if (const TGridColumnItem* item = gridItem(column))
        return item->DisplayName;
    return column < ColumnHeadings.size() ? ColumnHeadings[column] : QString();
}

bool TExcel2007Exporter::sums(int column) const
{
    const auto style = FindColumnStyle ? FindColumnStyle(styleName(column)) : std::nullopt;
    return style && style->Function > 1;
}

// The clamp keeps widths between 8 (6 * 1.2999 = 7.8) and 52 (40 * 1.2999 = 51.996).
double TExcel2007Exporter::ColumnWidth(int characters)
{
    // A factor just under 1.3, so that halves round down: 15 gives 19.
    return std::round(std::clamp(characters, 6, 40) * 1.2999);
}

bool TExcel2007Exporter::WriteHeader()
{
    TRowExporter::WriteHeader();
    if (!book_)
        return false;
    // ColumnIndex stands one past the last column added.
    const int columns = ColumnIndex - 1;
    if (columns > TXLSXFile::MaxColumns)
        throw Exception(QStringLiteral("A worksheet holds at most %1 columns; this result has %2")
                            .arg(TXLSXFile::MaxColumns)
                            .arg(columns));
    ColumnIndex = 1;
    NextRow = 2;
    std::vector<double> widths;
    bool anySum = false;
    for (int i = 0; i < columns; ++i) {
        const TGridColumnItem* item = gridItem(i);
        int a = 0;
        // Room for the digits plus one for the decimal point: scale 2, precision 8 and size 0 give
        // 11.
        if (item)
            a = item->Scale + item->Precision + item->Size + (item->Scale > 0 ? 1 : 0);
        if (a == 0)
            a = 10;
        // The longer of the value and the heading decides: a column "ID" without sizes takes 10
        // characters, which gives width 13.
        widths.push_back(ColumnWidth(std::max(a, int(RowValues[size_t(i)].toString().size()))));
        if (item && ColumnType(i) == SQLT_FLT && item->Scale > 0)
            book_->SetColumnNumberFormat(i, QStringLiteral("0.") + QString(item->Scale, QLatin1Char('0')));
        anySum = anySum || sums(i);
    }
    // The last row stays free for the totals when there are any.
    rowRoom_ = TXLSXFile::MaxRows - 1 - (anySum ? 1 : 0);
    // In a worksheet's XML the column widths stand ahead of the rows, so they are given before the
    // header row is written.
    book_->SetColumnWidths(widths);
    if (!book_->NewSheet(QStringLiteral("Report")) || !book_->WriteSheetRow(RowValues, true))
        throw Exception(book_->ErrorText());
    return true;
}

void TExcel2007Exporter::AddValue(const Variant& value)
{
    if (RowValues.size() < size_t(ColumnIndex))
        RowValues.resize(size_t(ColumnIndex));
    RowValues[size_t(ColumnIndex) - 1] = value;
    ++ColumnIndex;
}

void TExcel2007Exporter::WriteRow()
{
    if (!book_)
        throw Exception(QStringLiteral("The workbook is not open"));
    // NextRow - 1 is the number of the data row at hand, 1 for sheet row 2. With totals, data row
    // 1,048,574 is the last to fit; it fills sheet row 1,048,575.
    if (NextRow - 1 > rowRoom_) {
        // The sheet is full: the rest of the result is counted, not written.
        ++DroppedRows;
    } else {
        if (!book_->WriteSheetRow(RowValues, false))
            throw Exception(book_->ErrorText());
        ++NextRow;
    }
    // Like ColumnIndex, this is one more than the number of columns, hence the ColumnCount - 1 in
    // Finish.
    ColumnCount = ColumnIndex;
    ColumnIndex = 1;
    TRowExporter::WriteRow();
}

void TExcel2007Exporter::Finish()
{
    if (!book_) {
        SetCompleted(false, QStringLiteral("The workbook is not open"));
        return;
    }
    std::vector<QString> totals;
    bool anyTotal = false;
    // Without data rows ColumnCount is still 0, so no totals are made and no SUM runs backwards
    // from row 2 to row 1.
    for (int a = 1; a <= ColumnCount - 1; ++a) {
        QString formula;
        if (sums(a - 1)) {
            const QString letters = XLSXColumnLetter(a - 1);
            // NextRow - 1 is the last row written: ten data rows leave NextRow at 12, and the
            // third column gets SUM(C2:C11).
            formula = QStringLiteral("SUM(%1%2:%1%3)").arg(letters).arg(2).arg(NextRow - 1);
            anyTotal = true;
        }
        // Columns without a sum add an empty text, which keeps the later formulas under their own
        // columns.
        totals.push_back(formula);
    }
    const bool temporary = FileName.isEmpty();
    // The chain stops at the first failure, so a sheet that was not ended is not saved.
    const bool written = (!anyTotal || book_->WriteFormulaRow(totals)) && book_->EndSheet();
    const bool opened = written && book_->SavePackage(temporary);
    // Asked separately, as SavePackage can return false for a workbook that was saved but not
    // shown.
    const bool saved = book_->Saved();
    SharedStringBytes = book_->SharedStringMemory();
    const QString target = book_->TargetPath();
    if (saved && book_->CutTexts() > 0) {
        Warnings.append(QStringLiteral("%1 texts were longer than %2 characters and were cut")
                            .arg(book_->CutTexts())
                            .arg(TXLSXFile::MaxCellText));
        Partial = true;
    }
    if (saved && DroppedRows > 0) {
        // NextRow - 2 counts the data rows written, leaving out the header and the row that would
        // come next.
        const QString text = TranslateMessageFmt(
            QStringLiteral("M-XLSXROWLIMIT"),
            QStringLiteral("A worksheet holds at most 1,048,576 rows: %1 has the first %2 rows of the result; "
                           "%3 rows were left out."),
            {Variant(target), Variant(int64_t(NextRow - 2)), Variant(DroppedRows)});
        Warnings.append(text);
        Partial = true;
    }
    // Without a file name the window names no target to fail: the text does.
    SetCompleted(saved, saved ? QString() : temporary ? saveErrorText(book_->ErrorText()) : book_->ErrorText());
    if (saved && !opened) {
        // The workbook is whole; only showing it failed.
        Warnings.append(book_->ErrorText());
    }
    book_.reset();
}

void TExcel2007Exporter::Abandon()
{
    // Drops the workbook without ending the sheet or saving the package.
    book_.reset();
    SetCompleted(false, FailureText());
}
