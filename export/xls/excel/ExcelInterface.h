#pragma once
// The handful of operations an export needs of an .xls workbook: start one
// with a named sheet, set cells, format columns, make the header bold, save
// and open it. One workbook at a time, on the GUI thread.
//
// Rows and columns count from 1. The .xls format holds 65,536 rows and 256
// columns: a cell outside is refused (false), never wrapped onto another.

#include "ExcelCells.h"
#include "Variant.h"
#include "XLSFile.h"

#include <QString>

#include <map>
#include <memory>

constexpr int XlsMaxRows = 65536;
constexpr int XlsMaxColumns = 256;
// The longest text a spreadsheet cell shows; longer texts are cut.
constexpr int XlsMaxCellText = 32767;
// How many of a text's UTF-16 units a cell keeps: all up to the longest
// text, else the longest text less the high half of a pair the cut would
// part, which would leave the cell no text a reader can decode.
inline qsizetype XlsCellTextLength(const char16_t* units, qsizetype size)
{
    if (size <= XlsMaxCellText)
        return size;
    const char16_t last = units[XlsMaxCellText - 1];
    return last >= 0xD800 && last <= 0xDBFF ? XlsMaxCellText - 1 : XlsMaxCellText;
}
inline qsizetype XlsCellTextLength(const QString& text)
{
    return XlsCellTextLength(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

// How a value of a Variant kind becomes a number cell: the kind the cell
// keeps (integers wider than 32 bits as doubles, exact up to 2^53), or
// varEmpty for a kind that is no number.
uint16_t XlsNumberKind(uint16_t kind);
// A date as a cell keeps it: the formats show whole seconds, and a
// spreadsheet rounds to what it shows, so a fraction of a second is cut off
// and the last instant of a day never shows as the next day.
double XlsCellDate(double date);
// Whether such a date goes in as a number: before 1901 it goes in as its
// text, the format's count of days being wrong there.
inline bool XlsDateIsNumber(double cellDate) { return !(cellDate < 367); }

// The workbook being built, or none.
extern std::unique_ptr<TXLSFile> ExcelFile;
inline bool IsWorkbookOpen() { return ExcelFile != nullptr; }
// The private temporary folder with a trailing "/", when no file was named.
extern QString ExportFolder;
extern QString ExportFileName;
// The largest 0-based column and row given to SetCell since NewWorkbook.
extern int MaxColumn;
extern int MaxRow;
// 0-based column -> position of its number format.
extern std::map<int, int> ColumnFormats;
extern int DateFormatIndex;
extern int DateTimeFormatIndex;
// Texts cut to XlsMaxCellText since NewWorkbook.
extern int CutTexts;
// Why the last routine failed, empty when it did not.
extern QString ExcelError;

bool NewWorkbook(const QString& sheetName, const QString& fileName);
// Values are literal cells: a text that starts with "=" is a text. Only with
// the formulas flag does such a text become a formula (when it holds no
// double quote).
bool SetCell(int row, int column, const Variant& value, bool formulas = false);
// The cells from to to (not included) of a batch made ready on another
// thread, as one row from the first column: as SetCell of the values they
// were made of, leaving out those beyond the last column.
bool SetPreparedRow(int row, const TXlsCellBatch& batch, size_t from, size_t to);
// A formula cell with the result it computes, which readers that do not
// recalculate show; a formula that does not compile is saved as its text.
bool SetFormulaCell(int row, int column, const QString& formula, double result = 0);
// What a spreadsheet's SUM gives over the cells of the column from row
// first to row last: their numbers, texts and truth values left out.
double ColumnSum(int column, int first, int last);
bool SetColumnFormat(int column, int decimals, bool autofit);
// Fits the widths of the columns first to last (from 1) to their cells.
bool FitColumns(int first, int last);
int GetFormatIndex(int column, const QString& formatText);
bool SetHeaderFormat();
// Writes the workbook (atomically: a failed save leaves any old file) and
// drops it; with open set, opens the file in the desktop's program for it.
// A workbook saved but not opened is saved: ExcelOpenError says why it was
// not shown (empty otherwise).
bool SaveWorkbook(bool open);
extern QString ExcelOpenError;
// Letters of the 1-based column and the row number: (1, 2) gives "A2";
// columns up to 702 ("ZZ").
QString CellReference(int column, int row);

// The locale's date and date-and-time formats as number format texts.
QString ExcelDateFormat();
QString ExcelDateTimeFormat();
