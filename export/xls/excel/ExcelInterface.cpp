#include "ExcelInterface.h"

#include "Ansi.h"
#include "AssociatedProgram.h"
#include "CommonRoutines.h"
#include "DravikForm.h"
#include "FormatSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

std::unique_ptr<TXLSFile> ExcelFile;
QString ExportFolder;
QString ExportFileName;
QString ExcelOpenError;
int MaxColumn = 0;
int MaxRow = 0;
std::map<int, int> ColumnFormats;
int DateFormatIndex = 0;
int DateTimeFormatIndex = 0;
int CutTexts = 0;
QString ExcelError;

namespace {

QStringList usedSheetNames;
// Temporary workbooks this process made: only these are ever moved or
// deleted.
QStringList ownTemporaryFiles;

// A date or time format of the format settings in the notation of number
// formats: "n" (minutes) becomes "m" and "AMPM" "AM/PM"; quoted text stays.
QString numberFormatOf(const QString& format)
{
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            out += c;
        } else if (format.mid(i, 4).compare(QLatin1String("AMPM"), Qt::CaseInsensitive) == 0) {
            out += QLatin1String("AM/PM");
            i += 3;
        } else if (c == QLatin1Char('n') || c == QLatin1Char('N')) {
            out += QLatin1Char('m');
        } else {
            out += c;
        }
    }
    return out;
}

QString formatTextFor(int decimals)
{
    switch (decimals) {
    case 0: return QStringLiteral("0");
    case 990: return {};
    case 997: return ExcelDateFormat();
    case 998: return ExcelDateTimeFormat();
    case 999: return QStringLiteral("@");
    default: return QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
    }
}

bool cellInRange(int row, int column)
{
    if (row >= 1 && row <= XlsMaxRows && column >= 1 && column <= XlsMaxColumns)
        return true;
    ExcelError = EXLSError::messageOf(5);
    return false;
}

// The cell format a new cell of the 1-based column starts in, per kind of
// format (none of its own, a date's, a date and time's): its column's, as
// a cell item inherits it, with the number format the export gave the
// column, or else the date's. Worked out once per column and kind, as
// every row asks again.
enum CellFormatKind { PlainCell, DateCell, DateTimeCell };
std::vector<std::array<int, 3>> cellFormats;

int workOutCellFormat(int column, CellFormatKind kind)
{
    if (cellFormats.size() < size_t(column))
        cellFormats.resize(size_t(column), {-1, -1, -1});
    int& known = cellFormats[size_t(column - 1)][kind];
    TWorkbook& workbook = ExcelFile->Workbook;
    const TColumn* col = workbook.Sheets.Items(0)->Columns.Find(column - 1);
    int xf = col ? col->XF() : TVirtualXFTable::DefaultXF;
    int format = kind == DateCell ? DateFormatIndex : kind == DateTimeCell ? DateTimeFormatIndex : -1;
    if (const auto it = ColumnFormats.find(column - 1); it != ColumnFormats.end())
        format = it->second;
    if (format >= 0)
        xf = workbook.Tables.Transition(xf, {XlsProp::FormatIndex, 0, uint32_t(format)});
    known = xf;
    return xf;
}

// Asked for every cell: the known answer without a call.
inline int cellFormat(int column, CellFormatKind kind)
{
    if (size_t(column) <= cellFormats.size())
        if (const int known = cellFormats[size_t(column - 1)][kind]; known >= 0)
            return known;
    return workOutCellFormat(column, kind);
}

// The stream a cell of the open workbook goes into, counted in the used
// area; nil (ExcelError says why) without a workbook or outside the sheet.
TCellStream* streamForCell(int row, int column)
{
    if (!ExcelFile) {
        ExcelError = QStringLiteral("No workbook is open");
        return nullptr;
    }
    if (!cellInRange(row, column))
        return nullptr;
    MaxRow = std::max(MaxRow, row - 1);
    MaxColumn = std::max(MaxColumn, column - 1);
    return &ExcelFile->Workbook.Sheets.Items(0)->Stream;
}

} // namespace

uint16_t XlsNumberKind(uint16_t kind)
{
    switch (kind) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varByte: return kind;
    case varShortInt:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64: return varDouble;
    default: return varEmpty;
    }
}

double XlsCellDate(double date)
{
    if (std::isfinite(date) && date >= 0)
        date = std::floor(std::round(date * 86400e6) / 1e6) / 86400;
    return date;
}

QString ExcelDateFormat()
{
    return numberFormatOf(FormatSettings().ShortDateFormat);
}

QString ExcelDateTimeFormat()
{
    return ExcelDateFormat() + QLatin1Char(' ') + numberFormatOf(FormatSettings().LongTimeFormat);
}

bool NewWorkbook(const QString& sheetName, const QString& fileName)
{
    usedSheetNames.clear();
    ExcelError.clear();
    CutTexts = 0;
    // The workbooks of earlier exports stay: one may be open in the
    // spreadsheet program, and the user was told where it is.
    if (fileName.isEmpty())
        ExportFolder = GetTempFolder();
    // A named file stays until the new workbook replaces it whole.
    ExportFileName = fileName;
    MaxColumn = 0;
    MaxRow = 0;
    try {
        ExcelFile = std::make_unique<TXLSFile>();
        ColumnFormats.clear();
        cellFormats.clear();
        DateFormatIndex = GetFormatIndex(-1, ExcelDateFormat());
        DateTimeFormatIndex = GetFormatIndex(-1, ExcelDateTimeFormat());
        usedSheetNames.append(sheetName);
        TSheet* sheet = ExcelFile->Workbook.Sheets.Items(0);
        if (sheet->Name() != sheetName)
            sheet->SetName(sheetName);
        return true;
    } catch (const Exception& e) {
        ExcelError = e.message();
        ExcelFile.reset();
        return false;
    }
}

bool SetCell(int row, int column, const Variant& value, bool formulas)
{
    TCellStream* stream = streamForCell(row, column);
    if (!stream)
        return false;
    TCellStream& cells = *stream;
    const int r = row - 1, c = column - 1;
    // The cells go into the file's records as they come: values are taken
    // by kind, without copying them first.
    const uint16_t kind = value.type();
    try {
        if (const uint16_t number = XlsNumberKind(kind); number != varEmpty) {
            cells.AddNumber(r, c, cellFormat(column, PlainCell), value.toDouble(), number);
            return true;
        }
        switch (kind) {
        case varEmpty:
        case varNull:
            // A NULL is a blank cell in the column's format, not an empty text.
            cells.AddBlank(r, c, cellFormat(column, PlainCell));
            return true;
        case varBoolean:
            cells.AddBoolean(r, c, cellFormat(column, PlainCell), value.toBool());
            return true;
        case varDate: {
            const double d = XlsCellDate(value.toDouble());
            if (XlsDateIsNumber(d))
                cells.AddNumber(r, c, cellFormat(column, TimeOf(d) != 0 ? DateTimeCell : DateCell), d, varDate);
            else
                cells.AddText(r, c, cellFormat(column, PlainCell), FormatDateTime(FormatSettings().ShortDateFormat, d));
            return true;
        }
        case varOleStr:
        case varUString:
        case varString: {
            QString text = kind == varString ? plat::ansi::decode(value.toAnsi().replace('\r', QByteArray()))
                                             : value.toString();
            if (text.size() > XlsMaxCellText) {
                text.truncate(XlsCellTextLength(text));
                ++CutTexts;
            }
            if (formulas && text.startsWith(QLatin1Char('=')) && !text.contains(QLatin1Char('"')))
                cells.AddFormula(r, c, cellFormat(column, PlainCell), plat::ansi::encode(text));
            else
                cells.AddText(r, c, cellFormat(column, PlainCell), text);
            return true;
        }
        default:
            // A value of a kind the format has no cell for.
            cells.AddText(r, c, cellFormat(column, PlainCell), QStringLiteral("???"));
            return true;
        }
    } catch (const Exception& e) {
        ExcelError = e.message();
        return false;
    }
}

namespace {

bool setPreparedCell(TCellStream& cells, int row, int column, const TXlsCellBatch& batch,
                     const TXlsCellBatch::Cell& cell)
{
    using Kind = TXlsCellBatch::CellKind;
    const int r = row - 1, c = column - 1;
    try {
        switch (cell.Kind) {
        case Kind::Blank: cells.AddBlank(r, c, cellFormat(column, PlainCell)); break;
        case Kind::Number: cells.AddNumber(r, c, cellFormat(column, PlainCell), cell.Number, cell.Type); break;
        case Kind::Date: cells.AddNumber(r, c, cellFormat(column, DateCell), cell.Number, varDate); break;
        case Kind::DateTime: cells.AddNumber(r, c, cellFormat(column, DateTimeCell), cell.Number, varDate); break;
        case Kind::Text:
            if (cell.Cut)
                ++CutTexts;
            cells.AddEntry(r, c, cellFormat(column, PlainCell), batch.Entry(cell), cell.Text.Size, cell.Hash);
            break;
        case Kind::Value: return SetCell(row, column, batch.ValueOf(cell));
        }
        return true;
    } catch (const Exception& e) {
        ExcelError = e.message();
        return false;
    }
}

} // namespace

bool SetPreparedRow(int row, const TXlsCellBatch& batch, size_t from, size_t to)
{
    const int columns = int(std::min(to - from, size_t(XlsMaxColumns)));
    if (columns == 0)
        return true;
    // The row's last cell stands for all of them in the checks.
    TCellStream* stream = streamForCell(row, columns);
    if (!stream)
        return false;
    const TXlsCellBatch::Cell* cells = batch.Cells().data() + from;
    bool all = true;
    int c = 1;
    // A row of the common kinds that the sheet holds nothing of yet goes
    // in whole; a value of another kind goes by SetCell, one cell at a time.
    if (std::none_of(cells, cells + columns, [](const TXlsCellBatch::Cell& cell) { return cell.Kind == TXlsCellBatch::CellKind::Value; }) &&
        stream->BeginRow(row - 1, columns)) {
        using Kind = TXlsCellBatch::CellKind;
        struct Ending {
            TCellStream& stream;
            ~Ending() { stream.EndRow(); }
        } ending{*stream};
        try {
            for (; c <= columns; ++c) {
                const TXlsCellBatch::Cell& cell = cells[c - 1];
                switch (cell.Kind) {
                case Kind::Blank: stream->AppendBlank(cellFormat(c, PlainCell)); break;
                case Kind::Number: stream->AppendNumber(cellFormat(c, PlainCell), cell.Number, cell.Type); break;
                case Kind::Date: stream->AppendNumber(cellFormat(c, DateCell), cell.Number, varDate); break;
                case Kind::DateTime: stream->AppendNumber(cellFormat(c, DateTimeCell), cell.Number, varDate); break;
                case Kind::Text:
                    if (cell.Cut)
                        ++CutTexts;
                    stream->AppendEntry(cellFormat(c, PlainCell), batch.Entry(cell), cell.Text.Size, cell.Hash);
                    break;
                case Kind::Value: break;
                }
            }
            return true;
        } catch (const Exception& e) {
            // The cell that failed is left out, as one given alone would be;
            // the rest of the row goes in one by one.
            ExcelError = e.message();
            all = false;
            ++c;
        }
    }
    for (; c <= columns; ++c)
        all = setPreparedCell(*stream, row, c, batch, cells[c - 1]) && all;
    return all;
}

double ColumnSum(int column, int first, int last)
{
    double sum = 0;
    if (!ExcelFile)
        return sum;
    ExcelFile->Workbook.Sheets.Items(0)->Stream.ForEach([&](const TCellStream::Cell& cell) {
        if (cell.Record == 0x0203 && cell.Col == column - 1 && cell.Row >= first - 1 && cell.Row <= last - 1)
            sum += cell.Number;
    });
    return sum;
}

bool SetFormulaCell(int row, int column, const QString& formula, double result)
{
    if (!ExcelFile || !cellInRange(row, column))
        return false;
    MaxRow = std::max(MaxRow, row - 1);
    MaxColumn = std::max(MaxColumn, column - 1);
    try {
        ExcelFile->Workbook.Sheets.Items(0)->Stream.AddFormula(row - 1, column - 1, cellFormat(column, PlainCell),
                                                               plat::ansi::encode(formula), result);
        return true;
    } catch (const Exception& e) {
        ExcelError = e.message();
        return false;
    }
}

int GetFormatIndex(int column, const QString& formatText)
{
    if (!ExcelFile)
        return 0;
    TFormatStrings& formats = ExcelFile->Workbook.FormatStrings;
    const QByteArray text = plat::ansi::encode(formatText);
    int position = formats.IndexOf(text);
    if (position < 0)
        position = formats.Add(text);
    if (column >= 0) {
        ColumnFormats[column] = position;
        cellFormats.clear();
    }
    return position;
}

bool SetColumnFormat(int column, int decimals, bool autofit)
{
    if (!ExcelFile || column < 1 || column > XlsMaxColumns)
        return false;
    try {
        TColumns& columns = ExcelFile->Workbook.Sheets.Items(0)->Columns;
        if (decimals >= 0) {
            try {
                const QString text = formatTextFor(decimals);
                const int position = text.isEmpty() ? 0 : GetFormatIndex(column - 1, text);
                columns.Column(column - 1)->SetFormatIndex(uint16_t(position));
                cellFormats.clear();
            } catch (const Exception&) {
                // A column without its format is still a column of values.
            }
        }
        if (autofit)
            columns.AutoFit(column - 1, column - 1);
        return true;
    } catch (const Exception& e) {
        ExcelError = e.message();
        return false;
    }
}

bool FitColumns(int first, int last)
{
    if (!ExcelFile || first < 1 || last > XlsMaxColumns || last < first)
        return false;
    try {
        ExcelFile->Workbook.Sheets.Items(0)->Columns.AutoFit(first - 1, last - 1);
        return true;
    } catch (const Exception& e) {
        ExcelError = e.message();
        return false;
    }
}

bool SetHeaderFormat()
{
    if (!ExcelFile)
        return false;
    try {
        TRange* range = ExcelFile->Workbook.Sheets.Items(0)->Ranges.Add();
        range->Add(0, 0, 0, uint8_t(MaxColumn));
        range->SetFontBold(true);
        range->SetFontSize(uint16_t(DravikForm().GridFont.Size));
        return true;
    } catch (const Exception& e) {
        ExcelError = e.message();
        return false;
    }
}

bool SaveWorkbook(bool open)
{
    if (!ExcelFile)
        return true;
    try {
        if (ExportFileName.isEmpty()) {
            // The name is claimed by creating the file, so that no other
            // process can slip a file or link in under it. It takes the
            // number after the highest in use (the first free one after
            // 999), so that it never is the name of an earlier workbook.
            static const QRegularExpression used(QStringLiteral("^tmp([0-9]{3})\\.xls$"));
            int next = 1;
            for (const QString& old : QDir(ExportFolder).entryList({QStringLiteral("tmp???.xls")}, QDir::Files | QDir::System))
                if (const QRegularExpressionMatch m = used.match(old); m.hasMatch())
                    next = std::max(next, m.captured(1).toInt() % 999 + 1);
            for (int tries = 0; tries < 999 && ExportFileName.isEmpty(); ++tries, next = next % 999 + 1) {
                const QString name = ExportFolder + QStringLiteral("tmp%1.xls").arg(next, 3, 10, QLatin1Char('0'));
                QFile claim(name);
                if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                    claim.close();
                    ExportFileName = name;
                    ownTemporaryFiles.append(name);
                }
            }
            if (ExportFileName.isEmpty())
                throw EFileError(QStringLiteral("No free temporary workbook name in %1").arg(ExportFolder));
        }
        TRange* range = ExcelFile->Workbook.Sheets.Items(0)->Ranges.Add();
        range->Add(0, uint16_t(MaxRow), 0, uint8_t(MaxColumn));
        range->SetFontName(DravikForm().GridFont.Name);
        range->SetFontSize(uint16_t(DravikForm().GridFont.Size));
        ExcelFile->SaveToFile(ExportFileName);
        ExcelFile.reset();
        if (open && !OpenWithAssociatedProgram(ExportFileName)) {
            // The temporary folder is no place to look for it.
            if (ownTemporaryFiles.contains(ExportFileName))
                if (const QString kept = KeepUnopenedFile(ExportFileName); !kept.isEmpty())
                    ExportFileName = kept;
            ExcelOpenError = QStringLiteral("The workbook %1 was saved, but no program could open it").arg(ExportFileName);
        }
        return true;
    } catch (const std::exception& e) {
        ExcelError = QStringLiteral("Cannot save %1: %2").arg(ExportFileName, QString::fromUtf8(e.what()));
        ExcelFile.reset();
        // A temporary name claimed for this save holds nothing worth keeping.
        if (ownTemporaryFiles.contains(ExportFileName) && QFileInfo(ExportFileName).size() == 0)
            QFile::remove(ExportFileName);
        return false;
    }
}

QString CellReference(int column, int row)
{
    int k = 0;
    while (column > 26) {
        column -= 26;
        ++k;
    }
    QString letters;
    if (k > 0)
        letters += QChar(char16_t('A' + k - 1));
    letters += QChar(char16_t('A' + column - 1));
    return letters + QString::number(row);
}
