/*
 * Serialises a workbook model into BIFF8 records and hands the stream to a compound file, on disk
 * or in memory. Both save routes and the bare stream start at workbookPieces, which resets the
 * counters, runs writeWorkbook, pads the result and returns raw views. Collected pictures and
 * shared strings must be ready before the globals are written, and the globals before the sheets,
 * because sheet offsets are patched back into them. Record writers append to one growing buffer,
 * while large data held elsewhere is spliced in as views. Stream offsets and buffer offsets
 * therefore differ once a view has been added, and placeOf translates between them.
 */
#include "XLSWriter.h"

#include "Ansi.h"
#include "SafeFile.h"
#include "CompoundFile.h"
#include "XLSFile.h"
#include "XLSStyleText.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps the low 16 bits only, so a record body passed through here must be shorter than 65536
// bytes for its header to be true.
uint16_t u16(qsizetype v)
{
    return uint16_t(v & 0xFFFF);
}

} // namespace

TXLSWriter::TXLSWriter(TXLSFile& document) : document_(document), workbook_(document.Workbook)
{
    for (int i = 0; i < workbook_.Sheets.Count(); ++i)
        sheetNames_.append(plat::ansi::encode(workbook_.Sheets.Items(i)->Name()));
    formulaCompiler_ = std::make_unique<TXLSFormulaParser>(sheetNames_);
}

TXLSWriter::~TXLSWriter() = default;

// Shifting the bit pattern gives little-endian order whatever the host's own order is: 1.0 becomes
// six zero bytes, then F0 3F.
void TXLSWriter::WriteDouble(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char(bits >> (8 * i) & 0xFF);
    WriteBytes(b, 8);
}

// Takes the larger of double the capacity and the exact need: with 100 bytes of capacity, 90
// written and 200 wanted, it asks for 290. A pointer got earlier from room or placeOf is stale
// afterwards.
void TXLSWriter::grow(qsizetype n)
{
    // Pieces name the buffer's bytes by offset, so that it may move.
    plat::LargeBlock bigger(size_t(std::max(capacity_ * 2, written_ + n)));
    if (written_ > 0)
        std::memcpy(bigger.data(), base_, size_t(written_));
    buffer_ = std::move(bigger);
    base_ = buffer_.data();
    capacity_ = qsizetype(buffer_.size());
}

char* TXLSWriter::placeOf(qsizetype at)
{
    if (at >= piecesBytes_)
        return base_ + pieceStart_ + (at - piecesBytes_);
    // Only the buffer's own bytes are patched.
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), at,
                                        [](qsizetype a, const Piece& piece) { return a < piece.At; });
    // The search finds the first piece starting after the offset, so the one before it holds the
    // byte. With pieces at 0, 100 and 250, offset 120 falls 20 bytes into the second.
    const Piece& piece = *std::prev(after);
    Q_ASSERT(piece.View == nullptr);
    return base_ + piece.Offset + (at - piece.At);
}

void TXLSWriter::patch16(qsizetype at, uint16_t v)
{
    char* p = placeOf(at);
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void TXLSWriter::patch32(qsizetype at, uint32_t v)
{
    char* p = placeOf(at);
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (8 * i) & 0xFF);
}

// Moves the open run into the list without changing Written(): piecesBytes_ gains exactly what
// written_ - pieceStart_ loses. An empty run adds nothing, so two adjacent views stay neighbours
// and can be joined.
void TXLSWriter::endPiece()
{
    if (written_ == pieceStart_)
        return;
    pieces_.push_back({piecesBytes_, nullptr, pieceStart_, written_ - pieceStart_});
    piecesBytes_ += written_ - pieceStart_;
    pieceStart_ = written_;
}

void TXLSWriter::writeView(const char* data, qsizetype size)
{
    if (size <= 0)
        return;
    // The writer's own pending bytes must come first to keep stream order. They also block a false
    // join: a buffer piece has a null View, so the test below fails after one.
    endPiece();
    // Bytes that follow the last view where they lie extend it.
    if (!pieces_.empty() && pieces_.back().View && pieces_.back().View + pieces_.back().Size == data)
        pieces_.back().Size += size;
    else
        pieces_.push_back({piecesBytes_, data, 0, size});
    piecesBytes_ += size;
}

void TXLSWriter::progress(double value)
{
    if (!document_.OnProgress)
        return;
    document_.OnProgress(std::clamp(value, 0.0, 1.0));
}

std::vector<QByteArray> TXLSWriter::workbookPieces()
{
    // The buffer itself is kept and overwritten from its start, which is why pieces returned by an
    // earlier call no longer hold their bytes.
    written_ = pieceStart_ = piecesBytes_ = 0;
    pieces_.clear();
    progress(0);
    writeWorkbook();
    // A stream of 1000 bytes leaves a rest of 488 and gets 24 zero bytes; an exact multiple gets
    // none.
    if (const qsizetype rest = Written() % 512)
        std::memset(room(512 - rest), 0, size_t(512 - rest));
    endPiece();
    progress(1);
    std::vector<QByteArray> out;
    out.reserve(pieces_.size());
    // Addresses are formed only now, when the buffer can no longer move. fromRawData does not
    // copy, so the writer must outlive the use of these arrays.
    for (const Piece& piece : pieces_)
        out.push_back(QByteArray::fromRawData(piece.View ? piece.View : base_ + piece.Offset, piece.Size));
    return out;
}

QByteArray TXLSWriter::WorkbookStream()
{
    // The pieces view memory the writer and the workbook keep: the stream
    // given out is a copy.
    const std::vector<QByteArray> pieces = workbookPieces();
    QByteArray whole;
    qsizetype total = 0;
    for (const QByteArray& piece : pieces)
        total += piece.size();
    whole.reserve(total);
    for (const QByteArray& piece : pieces)
        whole.append(piece);
    return whole;
}

QByteArray TXLSWriter::SaveToBytes()
{
    TCFile file(TCFile::CreateInMemory, QString());
    TCFileStream* workbook = file.Root()->CreateStream(QStringLiteral("Workbook"));
    if (!workbook->WritePieces(workbookPieces()))
        throw ECFileError(1);
    return file.SaveToBytes();
}

void TXLSWriter::Save(const QString& fileName)
{
    // The compound file takes the old file's place only when it is whole.
    TCFile file(TCFile::CreateOnDisk, fileName);
    TCFileStream* workbook = file.Root()->CreateStream(QStringLiteral("Workbook"));
    if (!workbook->WritePieces(workbookPieces()))
        throw ECFileError(ECFileError::CreateStream);
    file.Commit();
}

void TXLSWriter::writeWorkbook()
{
    if (workbook_.Sheets.Count() == 0)
        throw EXLSError(12);
    qsizetype cells = 0;
    for (int i = 0; i < workbook_.Sheets.Count(); ++i)
        cells += workbook_.Sheets.Items(i)->Cells.Count();
    refusedFormulas_ = 0;
    // A destructor does the clearing so that state of one save is dropped even when a record
    // writer throws. refusedFormulas_ is left out because callers read it after the save.
    struct Cleanup {
        TXLSWriter* w;
        ~Cleanup()
        {
            w->sst_ = nullptr;
            w->sstIndexes_.clear();
            w->formulas_.clear();
            w->shapes_ = {};
        }
    } cleanup{this};
    shapes_.Collect(workbook_);
    // Must precede the estimate below, which reads the size of the string table through sst_.
    buildSST();
    // About 14 bytes a cell and the headers of the shared string table's
    // records; the streamed records and the strings are views.
    if (const qsizetype estimate = 65536 + cells * 16 + sst_->bytes() / 1024; estimate > capacity_)
        grow(estimate);
    progress(0.05);
    progress(0.06);
    writeGlobals();
    progress_ = 0.1;
    progress(progress_);
    // Cells share the span from 0.1 to 0.9, so 4000 cells advance it by 0.0002 each; a workbook
    // without cells avoids the division by zero.
    progressStep_ = cells ? 0.8 / double(cells) : 0;
    for (int i = 0; i < workbook_.Sheets.Count(); ++i)
        writeSheet(i);
}

void TXLSWriter::writeGlobals()
{
    const int sheets = workbook_.Sheets.Count();
    // BOF, workbook globals.
    WriteRecordHeader(0x0809, 16);
    WriteWord(0x0600);
    WriteWord(0x0005);
    WriteWord(0x1846);
    WriteWord(0x07CD);
    WriteLongWord(0x40C1);
    WriteLongWord(0x106);
    WriteRecordHeader(0x00E1, 2); // INTERFACEHDR
    WriteWord(0x04B0);
    WriteRecordHeader(0x00C1, 2); // MMS
    WriteWord(0);
    WriteRecordHeader(0x00E2, 0); // INTERFACEEND
    WriteRecordHeader(0x01C0, 0); // EXCEL9FILE
    WriteRecordHeader(0x0161, 2); // DSF
    WriteWord(0);
    WriteRecordHeader(0x013D, u16(2 * sheets)); // TABID
    for (int i = 0; i < sheets; ++i)
        WriteWord(uint16_t(i));
    WriteRecordHeader(0x003D, 18); // WINDOW1
    // Nine words make up the 18 bytes announced in the header.
    for (uint16_t v : {360, 15, 11340, 6795, 0x0038, 0, 0, 1, 600})
        WriteWord(v);
    for (uint16_t id : {0x008D, 0x0022, 0x0019, 0x0012}) { // HIDEOBJ, DATEMODE, WINDOWPROTECT, PROTECT
        WriteRecordHeader(id, 2);
        WriteWord(0);
    }
    writeFonts();
    writeFormats();
    writeXFs();
    // STYLE: the built-in styles on the fixed XF records.
    const uint16_t styles[6][2] = {{16, 4}, {17, 7}, {0, 0}, {18, 5}, {19, 3}, {20, 6}};
    // Each pair is an XF index and a built-in style number. Indexes 16 to 20 are the five style
    // records that writeXFs puts after the default cell format, so the two lists must change
    // together.
    for (const auto& s : styles) {
        WriteRecordHeader(0x0293, 4);
        WriteWord(s[0] | 0x8000);
        WriteByte(uint8_t(s[1]));
        WriteByte(0xFF);
    }
    // BOUNDSHEET, the offsets filled in when the sheets are written.
    sheetOffsetPlaces_.clear();
    for (int i = 0; i < sheets; ++i) {
        const QString name = workbook_.Sheets.Items(i)->Name();
        WriteRecordHeader(0x0085, u16(8 + 2 * name.size()));
        // Noted after the header and before the placeholder, so that a later patch lands exactly
        // on the four zero bytes.
        sheetOffsetPlaces_.push_back(Written());
        WriteLongWord(0);
        WriteWord(0);
        // The count is in UTF-16 units, not bytes, and the 1 after it says two bytes per
        // character. "Data" gives a count of 4 and a record of 16 bytes.
        WriteByte(uint8_t(name.size()));
        WriteByte(1);
        WriteBytes(WideToUTF16Bytes(name));
    }
    WriteRecordHeader(0x01AE, 4); // SUPBOOK
    WriteWord(uint16_t(sheets));
    WriteWord(0x0401);
    WriteRecordHeader(0x0017, u16(2 + 6 * sheets)); // EXTERNSHEET
    WriteWord(uint16_t(sheets));
    // Entry i covers just sheet i, so a sheet's index can be used directly as the reference index
    // in formulas, as writeNames does.
    for (int i = 0; i < sheets; ++i) {
        WriteWord(0);
        WriteWord(uint16_t(i));
        WriteWord(uint16_t(i));
    }
    writeNames();
    WriteBytes(shapes_.DrawingGroupRecords());
    WriteRecordHeader(0x01C1, 8); // RECALCID
    WriteBytes(QByteArray::fromHex("c101000060690100"));
    writeSST();
    WriteRecordHeader(0x000A, 0);
}

void TXLSWriter::writeFonts()
{
    static const uint8_t underlines[5] = {0x00, 0x01, 0x02, 0x21, 0x22};
    const TVirtualFontTable& fonts = workbook_.Tables.Fonts;
    for (int i = 0; i < fonts.Count(); ++i) {
        const TFontRecord& f = fonts.Record(i);
        const QString name = f.name();
        WriteRecordHeader(0x0031, u16(16 + 2 * name.size()));
        // Heights are stored in twentieths of a point: size 11 becomes 220.
        WriteWord(uint16_t(f.Size * 20));
        WriteWord(uint16_t((f.Italic ? 0x0002 : 0) | (f.StrikeOut ? 0x0008 : 0)));
        WriteWord(uint16_t(PaletteToBIFFColor(f.ColorIndex)));
        WriteWord(f.Bold ? 700 : 400);
        WriteWord(f.Script);
        // An unknown style falls back to single underline, and so does a font that has only the
        // Underline flag set.
        uint8_t style = f.UnderlineStyle <= 4 ? f.UnderlineStyle : 1;
        if (style == 0 && f.Underline)
            style = 1;
        WriteByte(underlines[style]);
        WriteByte(0); // family
        WriteByte(1); // character set
        WriteByte(0);
        WriteByte(uint8_t(name.size()));
        WriteByte(1);
        WriteBytes(WideToUTF16Bytes(name));
    }
}

void TXLSWriter::writeFormats()
{
    const TFormatStrings& formats = workbook_.FormatStrings;
    // Built-in formats are known to readers by their number, so only the ones added after them
    // need a record.
    for (int i = TFormatStrings::BuiltInCount; i < formats.Count(); ++i) {
        const TNumberFormat f = formats.Items(i);
        const QString text = plat::ansi::decode(f.Text);
        WriteRecordHeader(0x041E, u16(5 + 2 * text.size()));
        WriteWord(f.Id);
        WriteWord(uint16_t(f.Text.size()));
        WriteByte(1);
        WriteBytes(WideToUTF16Bytes(text));
    }
}

// Writes 15 style records, the default cell format and five more styles, then the workbook's own
// formats. Those 21 fixed records are what XFOffset counts: table entry 0 is XF 21 in the file, so
// adding or removing a fixed one shifts every cell's format.
void TXLSWriter::writeXFs()
{
    const auto fixed = [&](uint16_t font, uint16_t format, uint16_t flags, uint16_t bytes89) {
        WriteRecordHeader(0x00E0, 20);
        WriteWord(font);
        WriteWord(format);
        WriteWord(flags);
        WriteWord(0x0020);
        WriteWord(bytes89);
        WriteWord(0);
        WriteWord(0);
        WriteLongWord(0);
        WriteWord(0x20C0);
    };
    // With a single font the cell styles would name a font that does not
    // exist: they take the default font then.
    const uint16_t styleFont = workbook_.Tables.Fonts.Count() > 1 ? 1 : 0;
    for (int i = 0; i < 15; ++i)
        fixed(0, 0, 0xFFF5, 0);
    fixed(0, 0, 0x0001, 0);
    for (uint16_t format : {44, 42, 9, 43, 41})
        fixed(styleFont, format, 0xFFF5, 0xF800);

    const TVirtualXFTable& xfs = workbook_.Tables.XFs;
    const TFormatStrings& formats = workbook_.FormatStrings;
    for (int i = 0; i < xfs.Count(); ++i) {
        const TXFRecord& r = xfs.Record(i);
        WriteRecordHeader(0x00E0, 20);
        WriteWord(BIFFFontIndex(r.FontIndex));
        // An index beyond the format table falls back to number 0, the General format.
        WriteWord(r.FormatIndex < formats.Count() ? formats.Items(r.FormatIndex).Id : 0);
        WriteWord(0x0001);
        // Horizontal alignment takes bits 0 to 2, wrapping bit 3, vertical alignment bits 4 to 6
        // and rotation the high byte. Values 2, wrapped, 1 and 90 give 0x5A1A.
        WriteWord(uint16_t((r.HorzAlign & 7) | (r.WrapText ? 0x08 : 0) | (r.VertAlign & 7) << 4 |
                           r.Rotation << 8));
        WriteWord(uint16_t((r.Indent & 15) | (r.MergeCell ? 0x20 : 0) | 0x0400));
        WriteWord(uint16_t((r.BorderStyle[0] & 15) | (r.BorderStyle[1] & 15) << 4 |
                           (r.BorderStyle[2] & 15) << 8 | (r.BorderStyle[3] & 15) << 12));
        // A side without a line must carry colour 0, whatever colour the model still holds for it.
        const auto colour = [&](int side) -> uint32_t {
            return r.BorderStyle[size_t(side)] ? uint32_t(PaletteToBIFFColor(r.BorderColorIndex[size_t(side)]) & 0x7F) : 0;
        };
        WriteWord(uint16_t(colour(0) | colour(1) << 7));
        WriteLongWord(colour(2) | colour(3) << 7 | uint32_t(r.FillPattern & 0x3F) << 26);
        const uint32_t fill = uint32_t(PaletteToBIFFColor(r.FillColorIndex) & 0x7F);
        const uint32_t pattern = uint32_t(PaletteToBIFFColor(r.PatternColorIndex) & 0x7F);
        // A solid fill is painted in the foreground colour, so pattern 1 swaps the two. Fill 10
        // with pattern colour 64 packs to 10 | 64 << 7 = 8202 when solid, and to 64 | 10 << 7 =
        // 1344 otherwise.
        const uint32_t fg = r.FillPattern == 1 ? fill : pattern;
        const uint32_t bg = r.FillPattern == 1 ? pattern : fill;
        WriteWord(uint16_t(fg | bg << 7));
    }
}

void TXLSWriter::writeNames()
{
    const auto write = [&](int sheet, bool builtIn, uint8_t code, const QByteArray& name,
                           const std::vector<TRangeRect>& rects) {
        QByteArray tokens;
        const auto put16 = [&](uint16_t v) { tokens.append(char(v & 0xFF)).append(char(v >> 8)); };
        // The formula is in postfix order: the union operator 0x10 follows each area from the
        // second on, so three areas read A, B, union, C, union.
        for (size_t i = 0; i < rects.size(); ++i) {
            tokens.append(char(0x3B));
            put16(uint16_t(sheet));
            put16(rects[i].FirstRow);
            put16(rects[i].LastRow);
            put16(rects[i].FirstCol);
            put16(rects[i].LastCol);
            if (i > 0)
                tokens.append(char(0x10));
        }
        // A union is preceded by a token holding the size of what follows, measured before it is
        // prepended. Two areas of 11 bytes and one operator give 23.
        if (rects.size() > 1) {
            QByteArray mem(1, char(0x29));
            mem.append(char(tokens.size() & 0xFF)).append(char(tokens.size() >> 8 & 0xFF));
            tokens.prepend(mem);
        }
        const QByteArray nameBytes = builtIn ? QByteArray(1, '\0') + char(code)
                                             : QByteArray(1, '\1') + AnsiToUTF16Bytes(name);
        const uint8_t nameLength = builtIn ? 1 : uint8_t(name.size());
        WriteRecordHeader(0x0018, u16(14 + nameBytes.size() + tokens.size()));
        WriteWord(builtIn ? 0x0020 : 0);
        WriteByte(0);
        WriteByte(nameLength);
        WriteWord(uint16_t(tokens.size()));
        WriteWord(0);
        // The scope is one-based, since 0 would mean the whole workbook, while the sheet index
        // inside the tokens is zero-based.
        WriteWord(uint16_t(sheet + 1));
        WriteLongWord(0);
        WriteBytes(nameBytes);
        WriteBytes(tokens);
    };
    const auto rectsOf = [](const TRangeRects& r) {
        std::vector<TRangeRect> out;
        for (int i = 0; i < r.Count(); ++i)
            out.push_back(r.Items(i));
        return out;
    };
    for (int s = 0; s < workbook_.Sheets.Count(); ++s) {
        const TPageSetup& ps = workbook_.Sheets.Items(s)->PageSetup;
        if (ps.PrintArea.Count() > 0)
            write(s, true, 0x06, {}, rectsOf(ps.PrintArea));
        // Repeated rows span columns 0 to 255 and repeated columns span rows 0 to 65535; a
        // negative bound means none is set. When both exist they become one name with two areas.
        std::vector<TRangeRect> titles;
        if (ps.PrintTitleRowFirst >= 0 && ps.PrintTitleRowLast >= 0)
            titles.push_back({uint16_t(ps.PrintTitleRowFirst), uint16_t(ps.PrintTitleRowLast), 0, 255, 0});
        if (ps.PrintTitleColFirst >= 0 && ps.PrintTitleColLast >= 0)
            titles.push_back({0, 65535, uint8_t(ps.PrintTitleColFirst), uint8_t(ps.PrintTitleColLast), 0});
        if (!titles.empty())
            write(s, true, 0x07, {}, titles);
    }
    for (int s = 0; s < workbook_.Sheets.Count(); ++s) {
        const TRanges& ranges = workbook_.Sheets.Items(s)->Ranges;
        for (int i = 0; i < ranges.Count(); ++i)
            if (!ranges.Items(i)->Name.isEmpty())
                write(s, false, 0, ranges.Items(i)->Name, rectsOf(*ranges.Items(i)));
    }
}
