// The data set's compressed values: the input is a stored value. Expanding
// it either fails with ECompressError or gives exactly as many bytes as its
// length field says (never more than the code can hold), and those bytes
// compress and expand back to themselves. The input compressed as plain
// data expands back to itself too.

#include "FuzzSupport.h"

#include "OracleCompress.h"

#include <QtEndian>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = qzfuzz::bytes(data, size);
    try {
        const QByteArray expanded = DecompressBytes(input);
        QZ_FUZZ_CHECK(size >= 4, QString::number(size));
        const qint32 n = qFromLittleEndian<qint32>(data);
        QZ_FUZZ_CHECK(expanded.size() == n, QString::number(expanded.size()));
        QZ_FUZZ_CHECK(expanded.size() <= qsizetype(size) * 48, QString::number(expanded.size()));
        QZ_FUZZ_CHECK(DecompressBytes(CompressBytes(expanded)) == expanded, QStringLiteral("round trip"));
    } catch (const ECompressError&) {
        // Refusing damaged input is the expected outcome.
    }
    QZ_FUZZ_CHECK(DecompressBytes(CompressBytes(input)) == input, QStringLiteral("plain round trip"));
    return 0;
}
