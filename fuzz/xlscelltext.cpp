// The bytes of a text column as the run thread hands them to the .xls
// export: whatever they hold, the shared string entry made of them straight
// is the one made of their text decoded as UTF-8, and bytes the straight way
// does not take are left untouched.

#include "FuzzSupport.h"

#include "ExcelCells.h"
#include "ExcelInterface.h"
#include "XLSStringPool.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = qzfuzz::bytes(data, size);
    QString text = QString::fromUtf8(bytes);
    const bool cutWanted = text.size() > XlsMaxCellText;
    if (cutWanted)
        text.truncate(XlsMaxCellText);
    QByteArray wanted;
    SSTEntryOf(wanted, text);

    QByteArray direct("x");
    bool cut = false;
    if (TXlsCellBatch::AppendUTF8Entry(direct, bytes.constData(), bytes.size(), cut)) {
        QZ_FUZZ_CHECK(direct.mid(1) == wanted, QString::fromLatin1(bytes.toHex()));
        QZ_FUZZ_CHECK(cut == cutWanted, QString::fromLatin1(bytes.toHex()));
    } else {
        QZ_FUZZ_CHECK(direct == "x", QString::fromLatin1(bytes.toHex()));
    }

    TXlsCellBatch batch;
    batch.AddUTF8Text(bytes.constData(), bytes.size());
    const TXlsCellBatch::Cell& cell = batch.Cells().at(0);
    QZ_FUZZ_CHECK(QByteArray(batch.Entry(cell), cell.Text.Size) == wanted, QString::fromLatin1(bytes.toHex()));
    return 0;
}
