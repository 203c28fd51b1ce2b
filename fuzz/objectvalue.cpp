// The stored form of object values, as a schema file holds it: any text must decode to a
// record or be refused, never crash; a decoded record must encode back to the same text;
// a REF value must parse or be refused.

#include "FuzzSupport.h"

#include "ObjectValues.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    if (std::optional<qzdb::ObjRecord> r = qzdb::decodeRecord(in))
        QZ_FUZZ_CHECK(qzdb::encodeRecord(*r) == in, QString::fromLatin1("record does not round-trip"));
    if (std::optional<std::string> ref = qzdb::refOfColumnText(in))
        (void)qzdb::parseRowRef(*ref);
    (void)qzdb::parseRowRef(in);
    return 0;
}
