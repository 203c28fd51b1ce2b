// The variables "Data" stream of a stored query. A stream is either refused
// with an exception or read; what was read must write a stream that reads
// back into the same variables and writes the same bytes again. The owner is
// a query without a session, as a stored query is read before it gets one.

#include "FuzzSupport.h"

#include "Exception.h"
#include "OracleQuery.h"

#include <QBuffer>

namespace {

bool readStream(TOracleQuery& q, QByteArray bytes, bool mustRead)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        q.Variables()->ReadData(buffer);
        return true;
    } catch (const Exception& e) {
        QZ_FUZZ_CHECK(!mustRead, e.Message);
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    // A stream may rightly dim tables of gigabytes; what they would show
    // here is the allocator, not the reader.
    TVariableData::SetBufferLimit(64 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TOracleQuery q;
    if (!readStream(q, qzfuzz::bytes(data, size), false))
        return 0;
    for (int i = 0; i < q.Variables()->Count(); ++i) {
        TVariableData* v = q.Variables()->Items(i);
        v->DisplayText(&q);
        for (int e = 0; e < v->ArraySize && e < 4; ++e) {
            try {
                v->ElementValue(e, nullptr);
            } catch (const Exception&) {
                // An element that cannot be read is a valid outcome; a crash is not.
            }
        }
    }
    const QByteArray written = q.Variables()->DataBytes();
    TOracleQuery again;
    QZ_FUZZ_CHECK(readStream(again, written, true), QStringLiteral("a written stream was refused"));
    QZ_FUZZ_CHECK(again.Variables()->SameData(*q.Variables()), QStringLiteral("a written stream read back as other variables"));
    QZ_FUZZ_CHECK(again.Variables()->DataBytes() == written, QStringLiteral("a stream wrote other bytes the second time"));
    return 0;
}
