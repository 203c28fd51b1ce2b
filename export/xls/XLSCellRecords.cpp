// The cell records of a sheet and the workbook's shared string table.

#include "Ansi.h"
#include "XLSStyleText.h"
#include "XLSWriter.h"

#include <cstring>

namespace {

constexpr int recordLimit = 8224;

} // namespace

void TXLSWriter::buildSST()
{
    // The streamed cells' texts are in the table already; the items' are
    // added (found again on a second save).
    sst_ = &workbook_.SharedStrings;
    sstIndexes_.assign(size_t(workbook_.Sheets.Count()), {});
    formulas_.assign(size_t(workbook_.Sheets.Count()), {});
    size_t strings = 0;
    for (int s = 0; s < workbook_.Sheets.Count(); ++s) {
        const TCells& cells = workbook_.Sheets.Items(s)->Cells;
        for (int i = 0; i < cells.Count(); ++i) {
            const TCell& cell = *cells.ByIndex(i);
            if (cell.ValueType() == varString || cell.ValueType() == varOleStr)
                ++strings;
        }
    }
    sst_->reserve(size_t(sst_->count()) + strings);
    // Each entry is looked up while the next one is built, its slot fetched
    // from memory in the meantime: a large table is mostly out of cache.
    QByteArray entry, pendingEntry;
    int32_t* pendingCell = nullptr;
    uint32_t pendingHash = 0;
    const auto add = [&](int32_t* cellEntry) {
        const uint32_t hash = TBytePool::hashOf(entry.constData(), entry.size());
        sst_->prefetch(hash);
        if (pendingCell)
            *pendingCell = sst_->addOrFind(pendingEntry.constData(), pendingEntry.size(), pendingHash);
        std::swap(entry, pendingEntry);
        pendingCell = cellEntry;
        pendingHash = hash;
    };
    for (int s = 0; s < workbook_.Sheets.Count(); ++s) {
        const TCells& cells = workbook_.Sheets.Items(s)->Cells;
        std::vector<int32_t>& cellEntries = sstIndexes_[size_t(s)];
        cellEntries.assign(size_t(cells.Count()), -1);
        for (int i = 0; i < cells.Count(); ++i) {
            const TCell& cell = *cells.ByIndex(i);
            const QByteArray formula = cell.HasTexts() ? cell.Formula() : QByteArray();
            if (!formula.isEmpty()) {
                try {
                    formulas_[size_t(s)].emplace(i, formulaCompiler_->Compile(formula));
                } catch (const EXLSError&) {
                    // A formula that does not compile is kept as its text
                    // rather than failing the whole file.
                    ++refusedFormulas_;
                    SSTEntryOf(entry, plat::ansi::decode(formula), {});
                    add(&cellEntries[size_t(i)]);
                    continue;
                }
            }
            const uint16_t kind = cell.ValueType();
            if (kind != varString && kind != varOleStr)
                continue;
            QByteArray runs;
            if (cell.HasTexts() && !cell.RichTextRuns().isEmpty())
                runs = BuildFormattingRuns(cell.RichTextRuns(), cell.FontIndex(), workbook_.Tables.Fonts);
            SSTEntryOf(entry, cell.Text(), runs);
            add(&cellEntries[size_t(i)]);
        }
    }
    if (pendingCell)
        *pendingCell = sst_->addOrFind(pendingEntry.constData(), pendingEntry.size(), pendingHash);
}

// The table is written from the pool as it stands: the writer makes the
// record headers, and the entries are views of the pool's bytes.
void TXLSWriter::writeSST()
{
    WriteWord(0x00FC);
    qsizetype lengthAt = Written();
    WriteWord(0);
    WriteLongWord(uint32_t(sst_->count()));
    WriteLongWord(uint32_t(sst_->count()));
    int payload = 8;
    const auto next = [&](bool optionByte, bool wide) {
        patch16(lengthAt, uint16_t(payload));
        WriteWord(0x003C);
        lengthAt = Written();
        WriteWord(0);
        payload = 0;
        if (optionByte) {
            WriteByte(wide ? 1 : 0);
            payload = 1;
        }
    };
    for (int e = 0; e < sst_->count(); ++e) {
        const char* data = sst_->data(e);
        const uint8_t options = uint8_t(data[2]);
        const bool wide = options & 0x01;
        const int unit = wide ? 2 : 1;
        const int header = (options & 0x08) ? 5 : 3;
        const int count = uint8_t(data[0]) | uint8_t(data[1]) << 8;
        const int charBytes = count * unit;
        const int runBytes = int(sst_->size(e)) - header - charBytes;
        // The header is never cut, nor is a character; a cut inside the
        // characters starts the next record with the option byte, a cut in
        // the runs falls between runs.
        if (recordLimit - payload < header + std::min(charBytes, unit))
            next(false, wide);
        if (const int whole = header + charBytes + runBytes; whole <= recordLimit - payload) {
            // The common entry fits the record as it is.
            writeView(data, whole);
            payload += whole;
            continue;
        }
        writeView(data, header);
        payload += header;
        int done = 0;
        while (done < charBytes) {
            if (recordLimit - payload < unit)
                next(true, wide);
            const int room = (recordLimit - payload) / unit * unit;
            int take = std::min(charBytes - done, room);
            // Readers decode each record's piece of a text on its own: the
            // two halves of a surrogate pair stay in one piece.
            if (wide && take < charBytes - done && take >= 2) {
                const char* last = data + header + done + take - 2;
                const uint16_t u = uint16_t(uint8_t(last[0]) | uint8_t(last[1]) << 8);
                if (u >= 0xD800 && u <= 0xDBFF)
                    take -= 2;
            }
            if (take == 0) {
                next(true, wide);
                continue;
            }
            writeView(data + header + done, take);
            payload += take;
            done += take;
        }
        done = 0;
        while (done < runBytes) {
            if (recordLimit - payload < 4)
                next(false, wide);
            const int room = (recordLimit - payload) / 4 * 4;
            const int take = std::min(runBytes - done, room);
            writeView(data + header + charBytes + done, take);
            payload += take;
            done += take;
        }
    }
    patch16(lengthAt, uint16_t(payload));
    WriteRecordHeader(0x00FF, 2); // EXTSST
    WriteWord(0);
}

void TXLSWriter::writeCell(const TSheet& sheet, int position)
{
    const TCell& cell = *sheet.Cells.ByIndex(position);
    const uint16_t xf = uint16_t(cell.XF() + XFOffset);
    const auto& formulas = formulas_[size_t(sheet.Index)];
    const int32_t entry = sstIndexes_[size_t(sheet.Index)][size_t(position)];
    if (const auto it = cell.HasTexts() ? formulas.find(position) : formulas.end(); it != formulas.end()) {
        const QByteArray& tokens = it->second;
        WriteRecordHeader(0x0006, uint16_t(22 + tokens.size()));
        WriteWord(cell.Row());
        WriteWord(cell.Col());
        WriteWord(xf);
        WriteDouble(0);
        WriteWord(0x0002);
        WriteLongWord(0);
        WriteWord(uint16_t(tokens.size()));
        WriteBytes(tokens);
        return;
    }
    if (cell.HasTexts() && !cell.Formula().isEmpty() && entry >= 0) {
        // A refused formula: its text.
        WriteRecordHeader(0x00FD, 10);
        WriteWord(cell.Row());
        WriteWord(cell.Col());
        WriteWord(xf);
        WriteLongWord(uint32_t(entry));
        return;
    }
    switch (cell.ValueType()) {
    case varEmpty:
        WriteRecordHeader(0x0201, 6);
        WriteWord(cell.Row());
        WriteWord(cell.Col());
        WriteWord(xf);
        break;
    case varString:
    case varOleStr:
        WriteRecordHeader(0x00FD, 10);
        WriteWord(cell.Row());
        WriteWord(cell.Col());
        WriteWord(xf);
        WriteLongWord(uint32_t(entry));
        break;
    case varBoolean:
        WriteRecordHeader(0x0205, 8);
        WriteWord(cell.Row());
        WriteWord(cell.Col());
        WriteWord(xf);
        WriteByte(cell.Number() != 0 ? 1 : 0);
        WriteByte(0);
        break;
    case varDate: {
        // The 1900 date system counts a 29 February 1900 that never was.
        const double v = cell.Number();
        WriteRecordHeader(0x0203, 14);
        WriteWord(cell.Row());
        WriteWord(cell.Col());
        WriteWord(xf);
        WriteDouble(v >= 61 ? v : v - 1);
        break;
    }
    default:
        WriteRecordHeader(0x0203, 14);
        WriteWord(cell.Row());
        WriteWord(cell.Col());
        WriteWord(xf);
        WriteDouble(cell.Number());
        break;
    }
}

void TXLSWriter::writeStream(const TSheet& sheet)
{
    static_assert(TCellStream::FileXFOffset == XFOffset);
    const TCellStream& stream = sheet.Stream;
    // The records as they lie, not copied; cells set again left their
    // former records, which are skipped.
    for (const TCellStream::Block& block : stream.Blocks()) {
        const char* p = block.Bytes.data();
        const char* end = p + block.Used;
        if (!stream.HasDeadRecords()) {
            writeView(p, end - p);
            continue;
        }
        const char* live = p;
        while (p < end) {
            const char* next = p + 4 + xls_stream::get16(p + 2);
            if (xls_stream::get16(p) == TCellStream::DeadRecord) {
                writeView(live, p - live);
                live = next;
            }
            p = next;
        }
        writeView(live, end - live);
    }
}
