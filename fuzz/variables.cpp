// The variables "Data" stream of a stored query. A stream is either refused
// with an exception or read; what was read must write a stream that reads
// back into the same variables and writes the same bytes again.

#include "FuzzSupport.h"

#include "Exception.h"
#include "OracleTypes.h"

#include <QBuffer>

namespace {

// Declares and dims as a query does, without a session.
class StreamQuery : public TVariablesOwner {
public:
    TVariables vars{this};

    TVariables* Variables() override { return &vars; }
    void DeleteVariables() override { vars.Clear(); }
    void DeclareVariable(const QString& name, int dataType) override { vars.Declare(name, dataType); }
    void DimTable(const QString& name, int tableSize, int stringSize) override
    {
        TVariableData* v = vars.Find(name);
        v->IsTable = true;
        v->SetArraySize(tableSize, stringSize, nullptr);
    }
    Variant GetVariable(const QString& name) override { return vars.Find(name)->ElementValue(0, nullptr); }
    void SetVariable(const QString& name, const Variant& value) override { vars.Find(name)->SetValue(0, value, nullptr); }
};

bool readStream(StreamQuery& q, QByteArray bytes, bool mustRead)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        q.vars.ReadData(buffer);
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StreamQuery q;
    if (!readStream(q, qzfuzz::bytes(data, size), false))
        return 0;
    for (int i = 0; i < q.vars.Count(); ++i) {
        TVariableData* v = q.vars.Items(i);
        v->DisplayText(&q);
        for (int e = 0; e < v->ArraySize && e < 4; ++e) {
            try {
                v->ElementValue(e, nullptr);
            } catch (const Exception&) {
            }
        }
    }
    const QByteArray written = q.vars.DataBytes();
    StreamQuery again;
    QZ_FUZZ_CHECK(readStream(again, written, true), QStringLiteral("a written stream was refused"));
    QZ_FUZZ_CHECK(again.vars.SameData(q.vars), QStringLiteral("a written stream read back as other variables"));
    QZ_FUZZ_CHECK(again.vars.DataBytes() == written, QStringLiteral("a stream wrote other bytes the second time"));
    return 0;
}
