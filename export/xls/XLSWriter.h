#pragma once
// Turns a workbook model into an .xls file: a compound file whose root holds
// the stream "Workbook" of BIFF8 records, the workbook globals followed by
// one substream per sheet.

#include "LargeMemory.h"
#include "XLSDrawing.h"
#include "XLSFormula.h"
#include "XLSStringPool.h"
#include "XLSWorkbook.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

class TXLSFile;

class TXLSWriter {
public:
    explicit TXLSWriter(TXLSFile& document);
    ~TXLSWriter();

    // Writes the file atomically: on failure the old file stays.
    void Save(const QString& fileName);
    // The file's bytes.
    QByteArray SaveToBytes();
    // The "Workbook" stream alone, padded to a multiple of 512 bytes.
    QByteArray WorkbookStream();

    static constexpr uint16_t XFOffset = 21;
    // Formulas the compiler refused in the last save, written as text.
    int RefusedFormulas() const { return refusedFormulas_; }

    // Record writers; every write counts in Written.
    void WriteWord(uint16_t v)
    {
        char* p = room(2);
        p[0] = char(v & 0xFF);
        p[1] = char(v >> 8);
    }
    void WriteLongWord(uint32_t v)
    {
        char* p = room(4);
        for (int i = 0; i < 4; ++i)
            p[i] = char(v >> (8 * i) & 0xFF);
    }
    void WriteByte(uint8_t v) { *room(1) = char(v); }
    void WriteDouble(double v);
    void WriteBytes(const QByteArray& bytes) { WriteBytes(bytes.constData(), bytes.size()); }
    void WriteBytes(const char* data, qsizetype size)
    {
        if (size > 0)
            std::memcpy(room(size), data, size_t(size));
    }
    void WriteRecordHeader(uint16_t id, uint16_t length)
    {
        WriteWord(id);
        WriteWord(length);
    }
    uint32_t Written() const { return uint32_t(piecesBytes_ + written_ - pieceStart_); }

private:
    // The next n bytes of the stream, to be filled in.
    char* room(qsizetype n)
    {
        if (written_ + n > capacity_)
            grow(n);
        char* p = base_ + written_;
        written_ += n;
        return p;
    }
    void grow(qsizetype n);
    // Bytes that lie elsewhere and stay there until the file is written
    // (the streamed cells' records, the shared strings) as the next bytes
    // of the stream, not copied.
    void writeView(const char* data, qsizetype size);
    void writeWorkbook();
    void buildSST();
    void writeGlobals();
    void writeFonts();
    void writeFormats();
    void writeXFs();
    void writeNames();
    void writeSST();
    void writeSheet(int index);
    void writePageSetup(const TSheet& sheet);
    void writeCell(const TSheet& sheet, int position);
    void writeStream(const TSheet& sheet);
    void writeMergedCells(const TSheet& sheet);
    void writeHyperlinks(const TSheet& sheet);
    // Patches at an offset in the stream (Written() when it was reached).
    void patch16(qsizetype at, uint16_t v);
    void patch32(qsizetype at, uint32_t v);
    char* placeOf(qsizetype at);
    // The buffer since the last view becomes a piece of the stream.
    void endPiece();
    // The whole stream in pieces, padded to a multiple of 512 bytes; views
    // of the writer's buffer among them, valid until the next save.
    std::vector<QByteArray> workbookPieces();
    void progress(double value);

    TXLSFile& document_;
    TWorkbook& workbook_;
    // The stream is built in memory, so that lengths and offsets can be
    // filled in afterwards. The writer's own bytes lie in one buffer, up to
    // written_ of capacity_; the stream is pieces of it between views of
    // bytes held elsewhere, which are written as they lie.
    struct Piece {
        qsizetype At;     // where in the stream the piece starts
        const char* View; // the bytes of a view, or null for the buffer's
        qsizetype Offset; // where in the buffer the buffer's bytes start
        qsizetype Size;
    };
    plat::LargeBlock buffer_;
    char* base_ = nullptr;
    qsizetype written_ = 0;
    qsizetype capacity_ = 0;
    std::vector<Piece> pieces_;
    // Where in the buffer the piece being written starts, and the stream
    // bytes of the pieces before it.
    qsizetype pieceStart_ = 0;
    qsizetype piecesBytes_ = 0;
    std::vector<qsizetype> sheetOffsetPlaces_;
    QList<QByteArray> sheetNames_;
    std::unique_ptr<TXLSFormulaParser> formulaCompiler_;
    // The pictures of the sheets, for the save in progress.
    TWorkbookShapeList shapes_;

    // The shared string table (the workbook's): entry bytes in index order.
    TBytePool* sst_ = nullptr;
    // Per sheet, per committed cell: the string entry, or -1.
    std::vector<std::vector<int32_t>> sstIndexes_;
    // Per sheet: compiled formulas by cell position.
    std::vector<std::unordered_map<int, QByteArray>> formulas_;
    int refusedFormulas_ = 0;
    double progress_ = 0;
    double progressStep_ = 0;
};
