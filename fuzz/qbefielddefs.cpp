// The stored query-by-example property "QBEFieldDefs" of a data set: the
// input is the property's bytes. Reading either refuses them with an
// exception or gives entries that, written and read again, are the same
// entries; and nothing is allocated for counts or lengths the bytes cannot
// hold.

#include "FuzzSupport.h"

#include "OracleData.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qzfuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = qzfuzz::bytes(data, size);
    TOracleDataSet dataSet;
    TQBEDefinition definition(&dataSet);
    try {
        definition.ReadFieldDefs(input);
    } catch (const Exception&) {
        return 0;
    }
    QZ_FUZZ_CHECK(definition.Count() <= int(size / 7), QString::number(definition.Count()));
    TQBEDefinition again(&dataSet);
    again.ReadFieldDefs(definition.WriteFieldDefs());
    QZ_FUZZ_CHECK(!again.ShouldWriteFieldDefs(&definition), QStringLiteral("round trip"));
    return 0;
}
