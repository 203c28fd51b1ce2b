#include "OracleSql.h"

namespace qzdb {

Translation translateOracleSql(std::string_view oracleSql, const TranslateContext&)
{
    Translation t;
    t.sql = std::string(oracleSql);
    return t;
}

const char* oracleCatalogDdl() { return ""; }

OracleColumnType parseOracleDeclType(std::string_view) { return {}; }

} // namespace qzdb
