// The table definitions made again without their constraints (a constraint of a CREATE
// TABLE dropped, a column's type or default changed), over any stored table text: the
// result is a parenthesised column list, and taking the constraints off it once more leaves
// nothing to take.

#include "FuzzSupport.h"

#include "TableRebuild.h"

#include <string>

namespace {

void once(const std::string& ddl, const std::string& column, const std::string& type, const std::string& dflt)
{
    const std::string out = qzdb::definitionWithoutConstraints(ddl, column, type, dflt);
    if (out.empty())
        return;
    QZ_FUZZ_CHECK(out.front() == '(' && out.back() == ')', QString::fromStdString(out));
    const std::string again = qzdb::definitionWithoutConstraints("CREATE TABLE \"T\" " + out);
    QZ_FUZZ_CHECK(again.empty(), QString::fromStdString(out + " -> " + again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    once(text, {}, {}, {});
    once(text, "A", "NUMBER(5)", "DEFAULT (ora_sysdate(0))");
    once(text, "B", {}, "DEFAULT 'x'");
    return 0;
}
