// INSERTs of literals as population scripts write them, one statement for each row, through
// blocks and as statements of their own: each row keeps the values and the types of its own
// literals, and a row of the same form after a change of the table follows the table.
// Expected answers: Oracle's rules for literals and for their conversion to the column's type
// (SQL Language Reference, "Literals" and "Data Type Comparison Rules"; ORA-12899, ORA-01438,
// ORA-00947).
#include "OciClient.h"

#include <string>
#include <vector>

using namespace octest;

namespace {

struct LiteralInserts : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table items (id number primary key, name varchar2(30), amount number(9,2), day date, "
              "code varchar2(10))");
    }
    // The row of `id` as "name|amount|day|code" (dates as YYYY-MM-DD HH24:MI:SS, amounts with TO_CHAR).
    std::string row(int id)
    {
        std::string out;
        for (const char* item : {"name", "to_char(amount)", "to_char(day, 'YYYY-MM-DD HH24:MI:SS')", "code"})
            out += std::string(*item == 'n' ? "" : "|") +
                   s.scalar(std::string("select ") + item + " from items where id = " + std::to_string(id));
        return out;
    }
};

// Rows of one form, values of every kind a script writes; where a form differs (an empty
// text, which is NULL, a minus sign, a number of more digits than a binary double keeps) the
// row is still its own.
const std::vector<std::pair<std::string, std::string>> kRows = {
    {"insert into items values (1, 'abc', 12.50, date '2024-01-02', 'x')", "abc|12.5|2024-01-02 00:00:00|x"},
    {"insert into items values (2, 'it''s', 0.5, date '2025-12-31', '12')", "it's|.5|2025-12-31 00:00:00|12"},
    {"insert into items values (3, q'[q-quoted]', 7, timestamp '2024-03-04 05:06:07', 'y')",
     "q-quoted|7|2024-03-04 05:06:07|y"},
    {"insert into items values (4, '', -3.25, null, '')", "|-3.25||"},
    // numbers into text columns become the number's text, texts into number columns numbers
    {"insert into items values (5, 1.50, '0012', date '2024-02-29', 007)", "1.5|12|2024-02-29 00:00:00|7"},
    {"insert into items values (6, 123456789012345678, 1234567.5, date '2024-01-02', 1000)",
     "123456789012345678|1234567.5|2024-01-02 00:00:00|1000"},
    {"insert into items values (7, 'abc', 12.55, date '2000-01-01', 'x')", "abc|12.55|2000-01-01 00:00:00|x"},
    {"insert into items (id, code, name) values (8, 'c', 'n')", "n|||c"},
    {"insert into items (id, code, name) values (9, 'cc', 'nn')", "nn|||cc"},
};

TEST_F(LiteralInserts, EachRowOfABlockKeepsItsOwnLiterals)
{
    std::string block = "begin\n";
    for (const auto& r : kRows)
        block += "  " + r.first + ";\n";
    block += "end;";
    s.run(block);
    for (size_t i = 0; i < kRows.size(); ++i)
        EXPECT_EQ(row(static_cast<int>(i + 1)), kRows[i].second) << kRows[i].first;
}

TEST_F(LiteralInserts, EachStatementOfAScriptKeepsItsOwnLiterals)
{
    for (const auto& r : kRows)
        s.run(r.first);
    for (size_t i = 0; i < kRows.size(); ++i)
        EXPECT_EQ(row(static_cast<int>(i + 1)), kRows[i].second) << kRows[i].first;
}

TEST_F(LiteralInserts, ARowThatBreaksTheColumnFailsAfterRowsOfItsFormThatFit)
{
    for (const bool inBlock : {true, false}) {
        const int base = inBlock ? 0 : 100;
        auto insert = [&](int id, const std::string& name, const std::string& amount) {
            const std::string text = "insert into items values (" + std::to_string(base + id) + ", '" + name + "', " +
                                     amount + ", date '2024-01-02', 'x')";
            return s.exec(inBlock ? "begin " + text + "; end;" : text);
        };
        ASSERT_EQ(insert(1, "fits", "1.25"), OCI_SUCCESS) << s.errorText();
        ASSERT_EQ(insert(2, "a name of more than thirty letters", "1.25"), OCI_ERROR);
        EXPECT_EQ(s.errorCode(), 12899) << s.errorText();
        ASSERT_EQ(insert(3, "fits", "12345678.25"), OCI_ERROR);
        EXPECT_EQ(s.errorCode(), 1438) << s.errorText();
        ASSERT_EQ(insert(4, "fits too", "2.5"), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(row(base + 4), "fits too|2.5|2024-01-02 00:00:00|x");
        EXPECT_EQ(s.scalar("select count(*) from items where id between " + std::to_string(base + 1) + " and " +
                           std::to_string(base + 4)),
                  "2");
    }
}

TEST_F(LiteralInserts, ARowOfTheSameFormAfterTheTableChangedFollowsTheTable)
{
    auto insert = [](int id, const char* name) {
        return "insert into items values (" + std::to_string(id) + ", '" + name + "', " + std::to_string(id) +
               ".5, date '2024-01-0" + std::to_string(id) + "', '" + name + "-code')";
    };
    s.run("begin " + insert(1, "one") + "; end;");
    s.run(insert(2, "two"));
    // a column more: five values are too few, in a block and alone
    s.run("alter table items add (extra varchar2(5))");
    ASSERT_EQ(s.exec("begin " + insert(3, "three") + "; end;"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 947) << s.errorText();
    ASSERT_EQ(s.exec(insert(3, "three")), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 947) << s.errorText();
    // the table made again with two columns swapped: the values go where they now belong
    s.run("drop table items");
    s.run("create table items (id number primary key, code varchar2(30), amount number(9,2), day date, "
          "name varchar2(30))");
    s.run("begin " + insert(4, "four") + "; end;");
    s.run(insert(5, "five"));
    EXPECT_EQ(row(4), "four-code|4.5|2024-01-04 00:00:00|four");
    EXPECT_EQ(row(5), "five-code|5.5|2024-01-05 00:00:00|five");
}

} // namespace
