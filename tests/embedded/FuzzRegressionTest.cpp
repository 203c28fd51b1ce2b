// Inputs the fuzz targets found faults with, cut down to what shows each.

#include "OracleSql.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A refused statement always says where: the client reports the offset as
// the parse error position, and -1 there means "no error".
TEST(FuzzRegression, EveryTranslationErrorHasAnOffsetInTheText)
{
    const char* const statements[] = {
        "CREATE TABLE T(SYSDATE)",
        "CREATE TABLE T (A NUMBER, SYSDATE)",
        "ALTER TABLE T ADD (SYSDATE)",
    };
    for (const char* sql : statements) {
        const qzdb::Translation t = qzdb::translateOracleSql(sql);
        ASSERT_NE(t.errorCode, 0) << sql;
        EXPECT_GE(t.errorOffset, 0) << sql;
        EXPECT_LE(t.errorOffset, int(std::string(sql).size())) << sql;
    }
}

} // namespace
