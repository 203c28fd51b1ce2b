// The worksheet substream: page and print records, columns and rows, cells,
// window settings, merged areas and hyperlinks.

#include "XLSFile.h"
#include "XLSWriter.h"

#include <cmath>

namespace {

uint16_t u16(qsizetype v)
{
    return uint16_t(v & 0xFFFF);
}

const QByteArray standardLink = QByteArray::fromHex("d0c9ea79f9bace118c8200aa004ba90b");
const QByteArray urlMoniker = QByteArray::fromHex("e0c9ea79f9bace118c8200aa004ba90b");

} // namespace

void TXLSWriter::writeSheet(int index)
{
    const TSheet& sheet = *workbook_.Sheets.Items(index);
    patch32(sheetOffsetPlaces_[size_t(index)], Written());

    WriteRecordHeader(0x0809, 16); // BOF, worksheet
    WriteWord(0x0600);
    WriteWord(0x0010);
    WriteWord(0x1846);
    WriteWord(0x07CD);
    WriteLongWord(0x40C1);
    WriteLongWord(0x106);

    WriteRecordHeader(0x020B, 16); // INDEX, no row blocks
    WriteLongWord(0);
    WriteLongWord(0);
    WriteLongWord(0xFFFF);
    WriteLongWord(0);

    const TCellCoords& breaks = sheet.PageBreaks;
    WriteRecordHeader(0x001B, u16(2 + 6 * breaks.Count())); // HORIZONTALPAGEBREAKS
    WriteWord(uint16_t(breaks.Count()));
    for (int i = 0; i < breaks.Count(); ++i) {
        WriteWord(uint16_t(breaks.Items(i) & 0xFFFF));
        WriteWord(0);
        WriteWord(255);
    }
    WriteRecordHeader(0x001A, u16(2 + 6 * breaks.Count())); // VERTICALPAGEBREAKS
    WriteWord(uint16_t(breaks.Count()));
    for (int i = 0; i < breaks.Count(); ++i) {
        WriteWord(uint16_t(breaks.Items(i) >> 16 & 0xFF));
        WriteWord(0);
        WriteWord(0xFFFF);
    }

    writePageSetup(sheet);

    for (int i = 0; i < sheet.Columns.Count(); ++i) { // COLINFO
        const TColumn& col = *sheet.Columns.ByIndex(i);
        WriteRecordHeader(0x007D, 12);
        WriteWord(col.Index());
        WriteWord(col.Index());
        WriteWord(uint16_t(std::clamp(CharsToWidthUnits(col.Size()), 0, 0xFFFF)));
        WriteWord(uint16_t(col.XF() + XFOffset));
        WriteWord(uint16_t((col.OutlineLevel & 7) << 8));
        WriteWord(0);
    }

    const TCells& cells = sheet.Cells;
    const TCellStream& stream = sheet.Stream;
    if (cells.Count() > 0 || stream.Count() > 0) { // DIMENSIONS
        uint32_t minRow = 0xFFFF, maxRow = 0;
        uint16_t minCol = 255, maxCol = 0;
        if (stream.Count() > 0) {
            minRow = uint32_t(stream.FirstRow);
            maxRow = uint32_t(stream.LastRow);
            minCol = uint16_t(stream.FirstCol);
            maxCol = uint16_t(stream.LastCol);
        }
        for (int i = 0; i < cells.Count(); ++i) {
            const TCell& c = *cells.ByIndex(i);
            minRow = std::min<uint32_t>(minRow, c.Row());
            maxRow = std::max<uint32_t>(maxRow, c.Row());
            minCol = std::min(minCol, c.Col());
            maxCol = std::max(maxCol, c.Col());
        }
        WriteRecordHeader(0x0200, 14);
        WriteLongWord(minRow);
        WriteLongWord(maxRow + 1);
        WriteWord(minCol);
        WriteWord(uint16_t(maxCol + 1));
        WriteWord(0);
    }

    WriteRecordHeader(0x0225, 4); // DEFAULTROWHEIGHT
    WriteWord(0);
    WriteWord(255);

    for (int i = 0; i < sheet.Rows.Count(); ++i) { // ROW
        const TRow& row = *sheet.Rows.ByIndex(i);
        WriteRecordHeader(0x0208, 16);
        WriteWord(row.Index());
        WriteWord(0);
        WriteWord(0);
        WriteWord(uint16_t(std::lround(row.Size() * 20)));
        WriteWord(0);
        WriteWord(0);
        WriteWord(uint16_t((row.CustomHeight ? 0x01C0 : 0x0180) | (row.OutlineLevel & 7)));
        WriteWord(uint16_t(row.XF() + XFOffset));
    }

    for (int i = 0; i < cells.Count(); ++i) {
        writeCell(sheet, i);
        if (document_.OnProgress) {
            progress_ += progressStep_;
            progress(progress_);
        }
    }
    writeStream(sheet);

    WriteBytes(shapes_.SheetDrawingRecords(sheet, index));

    uint16_t options = 0x04A0;
    if (sheet.ShowGridLines)
        options |= 0x0002;
    if (sheet.ShowRowColHeaders)
        options |= 0x0004;
    if (sheet.ShowZeros)
        options |= 0x0010;
    if (sheet.PageBreakPreview)
        options |= 0x0800;
    if (sheet.FrozenRows > 0 || sheet.FrozenCols > 0)
        options |= 0x0108;
    if (index == 0)
        options |= 0x0200;
    WriteRecordHeader(0x023E, 18); // WINDOW2
    WriteWord(options);
    WriteWord(0);
    WriteWord(0);
    WriteLongWord(0);
    WriteWord(0);
    WriteWord(0);
    WriteLongWord(0);

    if (sheet.Zoom != 100) { // SCL
        WriteRecordHeader(0x00A0, 4);
        WriteWord(sheet.Zoom);
        WriteWord(100);
    }
    if (sheet.FrozenRows > 0 || sheet.FrozenCols > 0) { // PANE
        WriteRecordHeader(0x0041, 10);
        WriteWord(sheet.FrozenCols);
        WriteWord(sheet.FrozenRows);
        WriteWord(sheet.FrozenRows);
        WriteWord(sheet.FrozenCols);
        WriteWord(sheet.FrozenRows > 0 && sheet.FrozenCols > 0 ? 0 : sheet.FrozenCols > 0 ? 1 : 2);
    }
    writeMergedCells(sheet);
    writeHyperlinks(sheet);
    WriteRecordHeader(0x000A, 0);
}

void TXLSWriter::writePageSetup(const TSheet& sheet)
{
    const TPageSetup& ps = sheet.PageSetup;
    WriteRecordHeader(0x00A1, 34); // SETUP
    WriteWord(ps.PaperSize);
    WriteWord(ps.Scale);
    WriteWord(ps.FirstPageNumber);
    WriteWord(ps.UseScale ? 1 : ps.FitWidth);
    WriteWord(ps.UseScale ? 1 : ps.FitHeight);
    uint16_t options = 0;
    if (ps.OverThenDown)
        options |= 0x0001;
    if (ps.Portrait)
        options |= 0x0002;
    if (ps.BlackAndWhite)
        options |= 0x0008;
    if (ps.Draft)
        options |= 0x0010;
    if (ps.FirstPageNumber != 0xFFFF)
        options |= 0x0080;
    WriteWord(options);
    WriteWord(0);
    WriteWord(0);
    WriteDouble(ps.HeaderMargin);
    WriteDouble(ps.FooterMargin);
    WriteWord(0);

    uint16_t wsbool = 0;
    if (!ps.SummaryRowsAbove)
        wsbool |= 0x0040;
    if (!ps.SummaryColsLeft)
        wsbool |= 0x0080;
    wsbool |= ps.UseScale ? 0x0400 : 0x0500;
    WriteRecordHeader(0x0081, 2);
    WriteWord(wsbool);
    WriteRecordHeader(0x002A, 2);
    WriteWord(ps.PrintHeadings ? 1 : 0);
    WriteRecordHeader(0x002B, 2);
    WriteWord(ps.PrintGridLines ? 1 : 0);

    int rowLevel = 0, colLevel = 0;
    for (int i = 0; i < sheet.Rows.Count(); ++i)
        rowLevel = std::max(rowLevel, sheet.Rows.ByIndex(i)->OutlineLevel & 0xFF);
    for (int i = 0; i < sheet.Columns.Count(); ++i)
        colLevel = std::max(colLevel, sheet.Columns.ByIndex(i)->OutlineLevel & 0xFF);
    WriteRecordHeader(0x0080, 8); // GUTS
    WriteWord(uint16_t(rowLevel * 29));
    WriteWord(uint16_t(colLevel * 29));
    WriteWord(uint16_t(rowLevel ? rowLevel + 1 : 0));
    WriteWord(uint16_t(colLevel ? colLevel + 1 : 0));

    const std::pair<uint16_t, double> margins[4] = {
        {0x0028, ps.TopMargin}, {0x0029, ps.BottomMargin}, {0x0026, ps.LeftMargin}, {0x0027, ps.RightMargin}};
    for (const auto& [id, value] : margins) {
        WriteRecordHeader(id, 8);
        WriteDouble(value);
    }
    WriteRecordHeader(0x0083, 2);
    WriteWord(ps.CenterHorizontally ? 1 : 0);
    WriteRecordHeader(0x0084, 2);
    WriteWord(ps.CenterVertically ? 1 : 0);

    const auto headerFooter = [&](uint16_t id, const QByteArray& l, const QByteArray& c, const QByteArray& r) {
        QByteArray text;
        if (!l.isEmpty())
            text += "&L" + l;
        if (!c.isEmpty())
            text += "&C" + c;
        if (!r.isEmpty())
            text += "&R" + r;
        if (text.isEmpty())
            return;
        const QByteArray bytes = AnsiToUTF16Bytes(text);
        WriteRecordHeader(id, u16(3 + bytes.size()));
        WriteWord(uint16_t(bytes.size() / 2));
        WriteByte(1);
        WriteBytes(bytes);
    };
    headerFooter(0x0014, ps.HeaderLeft, ps.HeaderCenter, ps.HeaderRight);
    headerFooter(0x0015, ps.FooterLeft, ps.FooterCenter, ps.FooterRight);
}

void TXLSWriter::writeMergedCells(const TSheet& sheet)
{
    std::vector<TRangeRect> rects;
    for (int i = 0; i < sheet.Ranges.Count(); ++i) {
        const TRange& range = *sheet.Ranges.Items(i);
        if (range.Merged)
            for (int r = 0; r < range.Count(); ++r)
                rects.push_back(range.Items(r));
    }
    for (size_t start = 0; start < rects.size(); start += 1024) {
        const size_t k = std::min<size_t>(1024, rects.size() - start);
        WriteRecordHeader(0x00E5, u16(2 + 8 * qsizetype(k)));
        WriteWord(uint16_t(k));
        for (size_t i = start; i < start + k; ++i) {
            WriteWord(rects[i].FirstRow);
            WriteWord(rects[i].LastRow);
            WriteWord(rects[i].FirstCol);
            WriteWord(rects[i].LastCol);
        }
    }
}

void TXLSWriter::writeHyperlinks(const TSheet& sheet)
{
    for (int i = 0; i < sheet.Cells.Count(); ++i) {
        const TCell& cell = *sheet.Cells.ByIndex(i);
        if (!cell.HasTexts())
            continue;
        const QByteArray bytes = cell.HyperlinkBytes();
        if (bytes.isEmpty())
            continue;
        const bool local = cell.Hyperlink().contains(QLatin1Char('!'));
        WriteRecordHeader(0x01B8, u16(bytes.size() + (local ? 38 : 54)));
        WriteWord(cell.Row());
        WriteWord(cell.Row());
        WriteWord(cell.Col());
        WriteWord(cell.Col());
        WriteBytes(standardLink);
        WriteLongWord(2);
        if (local) {
            WriteLongWord(0x8);
            WriteLongWord(uint32_t(bytes.size() / 2 + 1));
        } else {
            WriteLongWord(0x3);
            WriteBytes(urlMoniker);
            WriteLongWord(uint32_t(bytes.size() + 2));
        }
        WriteBytes(bytes);
        WriteWord(0);
    }
}
