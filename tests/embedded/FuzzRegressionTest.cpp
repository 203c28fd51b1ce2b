// Inputs the fuzz targets found faults with, cut down to what shows each.

#include "OciRows.h"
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

// The object rewrite read past the statement's last token where a column's type or an
// object table's type should follow.
TEST(FuzzRegression, AStatementEndingWhereATypeShouldStandIsRefused)
{
    octest::TestDb db;
    octest::Session s;
    ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
    for (const char* sql : {"create table t2 (a number, b", "create table t9 of", "create table t8 (a"}) {
        EXPECT_NE(s.exec(sql), OCI_SUCCESS) << sql;
        EXPECT_EQ(s.errorText().rfind("ORA-", 0), 0u) << sql << ": " << s.errorText();
    }
}

} // namespace
