// Inputs the fuzz targets found faults with, cut down to what shows each.

#include "OciRows.h"
#include "OracleSql.h"
#include "SqlGate.h"
#include "TableRebuild.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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

// Names SQLite reads as its keywords are quoted before the translation reads the statement;
// a fault's place is still told in the user's text (it was told in the longer quoted one,
// past the end of a short statement).
TEST(FuzzRegression, FaultsAfterNamesThatAreSqliteKeywordsAreWhereTheUserWroteThem)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"select case, when, join from t where x in (1, 2", "select cas1, whe1, joi1 from t where x in (1, 2"},
        {"select case, join from t where (x = 1", "select cas1, joi1 from t where (x = 1"},
        {"select t.limit, case from t where (a = 1 or (b = 2)", "select t.limi1, cas1 from t where (a = 1 or (b = 2)"},
    };
    for (const auto& [keywords, plain] : pairs) {
        const qzdb::Translation k = qzdb::translateStatement(keywords, "SCOTT");
        const qzdb::Translation p = qzdb::translateStatement(plain, "SCOTT");
        ASSERT_NE(p.errorCode, 0) << plain;
        EXPECT_EQ(k.errorCode, p.errorCode) << keywords;
        EXPECT_EQ(k.errorOffset, p.errorOffset) << keywords;
    }
}

// A table made again without its constraints keeps each column's name, though the name is
// a word a constraint may hold (it was taken off as one, and what followed it became the
// column, or a table constraint on the next reading).
TEST(FuzzRegression, ColumnsNamedAsConstraintWordsKeepTheirNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"CREATE TABLE T (RELY NUMBER NOT NULL, B NUMBER)", "(RELY NUMBER, B NUMBER)"},
        {"CREATE TABLE T (A NUMBER, NULL CONSTRAINT C PRIMARY `X`)", "(A NUMBER, NULL PRIMARY `X`)"},
        {"CREATE TABLE T (ENABLE DATE UNIQUE, DISABLE NUMBER)", "(ENABLE DATE, DISABLE NUMBER)"},
    };
    for (const auto& [ddl, expected] : cases) {
        const std::string once = qzdb::definitionWithoutConstraints(ddl);
        EXPECT_EQ(once, expected) << ddl;
        EXPECT_EQ(qzdb::definitionWithoutConstraints("CREATE TABLE T " + once), "") << ddl;
    }
}

} // namespace
