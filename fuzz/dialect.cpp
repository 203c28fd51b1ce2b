// The SQL dialect translation, over any statement text: with and without a
// current schema, through the engine's own entry (which completes the
// statement kind), the masking of secrets for traces, and the rowid texts
// that come back from clients.

#include "FuzzSupport.h"

#include "OracleSql.h"
#include "Rowid.h"
#include "SqlGate.h"

#include <set>
#include <string>

namespace {

void checkTranslation(const qzdb::Translation& t, size_t size)
{
    QZ_FUZZ_CHECK((t.errorCode == 0) == (t.errorOffset == -1),
                  QStringLiteral("ORA-%1 at %2").arg(t.errorCode).arg(t.errorOffset));
    QZ_FUZZ_CHECK(t.errorOffset <= int(size), QStringLiteral("error offset %1 of %2 bytes").arg(t.errorOffset).arg(size));
    QZ_FUZZ_CHECK(t.errorCode == 0 || !t.errorText.empty(),
                  QStringLiteral("ORA-%1 without a text").arg(t.errorCode));
    const std::set<std::string> distinct(t.bindNames.begin(), t.bindNames.end());
    QZ_FUZZ_CHECK(distinct.size() == t.bindNames.size(), QStringLiteral("a bind name is listed twice"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    checkTranslation(qzdb::translateOracleSql(sql), size);
    qzdb::TranslateContext context;
    context.currentSchema = "SCOTT";
    context.currentDatabase = "SCOTT";
    checkTranslation(qzdb::translateOracleSql(sql, context), size);
    checkTranslation(qzdb::translateStatement(sql, "SCOTT"), size);
    qzdb::maskSecrets(sql);
    for (const char* type : {"VARCHAR2(30)", "NUMBER(10,2)"})
        qzdb::parseOracleDeclType(type);
    qzdb::parseOracleDeclType(sql);
    // A rowid a client sends back is read only in the form the engine gave it.
    if (const auto key = qzdb::rowidFromText(sql))
        QZ_FUZZ_CHECK(qzdb::rowidText(*key) == sql, QStringLiteral("a rowid text of another form was read"));
    return 0;
}
