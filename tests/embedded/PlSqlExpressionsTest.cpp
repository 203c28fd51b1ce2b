// Expressions of PL/SQL as blocks, loops and stored functions evaluate them: arithmetic and its
// precision, comparisons, three-valued logic, NULL, with the answers of the PL/SQL Language
// Reference (operator precedence, the logical truth table, NUMBER and PLS_INTEGER).
#include "OciClient.h"

#include <cstring>
#include <map>
#include <string>

using namespace octest;

namespace {

struct PlSqlExpressions : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override { logonWithSmallEmp(s, db); }

    std::string run(const std::string& sql) { return blockResult(s, sql); }
};

TEST_F(PlSqlExpressions, ArithmeticOfNumbers)
{
    const struct {
        const char* expr;
        const char* value;
    } cases[] = {
        // precedence: unary sign over * and /, over + and -; left to right within a level
        {"2 + 3 * 4", "14"},
        {"(2 + 3) * 4", "20"},
        {"-2 * 3", "-6"},
        {"-(a - b)", "-5"},
        {"a - b - 1", "4"},
        {"100 / b / 5", "10"},
        {"a * b + 1", "15"},
        // NUMBER keeps the fraction of a quotient and a product
        {"a / b", "3.5"},
        {"-a / b", "-3.5"},
        {"2.5 * b", "5"},
        // beyond 64 bits NUMBER stays exact (38 digits)
        {"big + 1", "9223372036854775808"},
        {"big * b", "18446744073709551614"},
        {"-big - 2", "-9223372036854775809"},
        // NULL in arithmetic gives NULL
        {"a + n", "<null>"},
        {"n * 0", "<null>"},
        {"-n", "<null>"},
        // a character value converts to NUMBER
        {"t + 1", "13"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(std::string("declare a number := 7; b number := 2; n number; big number := 9223372036854775807; "
                                  "t varchar2(5) := '12'; begin :r := ")
                      + c.expr + "; end;"),
                  c.value)
            << c.expr;
    // ZERO_DIVIDE
    EXPECT_NE(run("declare a number := 7; z number := 0; begin :r := a / z; end;").find("ORA-01476"), std::string::npos);
    EXPECT_EQ(run("declare a number := 7; z number := 0; begin :r := a / z; exception when zero_divide then :r := 'zd'; "
                  "end;"),
              "zd");
}

TEST_F(PlSqlExpressions, ConditionsAndTheLogicalTruthTable)
{
    // IF c THEN 'T' ELSIF NOT c THEN 'F' ELSE 'N' (neither: NULL)
    const struct {
        const char* cond;
        const char* value;
    } cases[] = {
        {"a > b", "T"},
        {"a <= b", "F"},
        {"a >= 7", "T"},
        {"a < 7", "F"},
        {"a = 7", "T"},
        {"a <> 7", "F"},
        {"a != 8", "T"},
        {"a ~= 7", "F"},
        {"a ^= 7", "F"},
        {"a = n", "N"},
        {"n IS NULL", "T"},
        {"n IS NOT NULL", "F"},
        {"a IS NULL", "F"},
        // the truth table of AND, OR and NOT with NULL
        {"a = n AND 1 = 2", "F"},
        {"a = n AND 1 = 1", "N"},
        {"a = n OR 1 = 1", "T"},
        {"a = n OR 1 = 2", "N"},
        {"NOT (a = n)", "N"},
        {"NOT a = b", "T"},
        // NOT binds tighter than AND, AND than OR
        {"1 = 1 OR 1 = 2 AND 1 = 2", "T"},
        {"NOT 1 = 1 AND 1 = 2", "F"},
        {"(1 = 1 OR 1 = 2) AND 1 = 2", "F"},
        // BOOLEAN variables and literals
        {"yes AND NOT no", "T"},
        {"yes AND unknown", "N"},
        {"no AND unknown", "F"},
        {"unknown OR TRUE", "T"},
        {"unknown IS NULL", "T"},
        {"FALSE OR no", "F"},
        // a comparison beyond 64 bits and of a fraction
        {"big + 1 > big", "T"},
        {"a / b = 3.5", "T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(std::string("declare a number := 7; b number := 2; n number; big number := 9223372036854775807; "
                                  "yes boolean := 5 > 3; no boolean := 3 > 5; unknown boolean; begin if ")
                      + c.cond + " then :r := 'T'; elsif not (" + c.cond + ") then :r := 'F'; else :r := 'N'; end if; end;"),
                  c.value)
            << c.cond;
}

TEST_F(PlSqlExpressions, LoopsAndFunctionsCalledPerRow)
{
    // a WHILE loop, an EXIT WHEN and a FOR loop over integers (1 + 2 + ... + 100 = 5050)
    EXPECT_EQ(run("declare i pls_integer := 0; s number := 0; begin while i < 100 loop i := i + 1; s := s + i; "
                  "end loop; :r := s; end;"),
              "5050");
    EXPECT_EQ(run("declare i number := 0; begin loop i := i + 2; exit when i * i > 50; end loop; :r := i; end;"), "8");
    EXPECT_EQ(run("declare s number := 0; begin for i in reverse 1 .. 10 loop if mod(i, 2) = 0 then s := s + i; "
                  "end if; end loop; :r := s; end;"),
              "30");
    // NUMBER to VARCHAR2 and back at each turn of a loop
    EXPECT_EQ(run("declare v varchar2(20); begin for i in 1 .. 3 loop v := i * 1.5; end loop; :r := v; end;"), "4.5");
    EXPECT_EQ(run("declare n number; begin for i in 1 .. 3 loop n := '2' || i; end loop; :r := n + 1; end;"), "24");
    // a cursor FOR loop over the rows of EMP (800 + 1600 + 1250)
    EXPECT_EQ(run("declare s number := 0; begin for e in (select sal from emp) loop s := s + e.sal; end loop; "
                  ":r := s; end;"),
              "3650");
    // a function a query calls per row: NULL, a fraction
    ASSERT_EQ(s.exec("create function twice_plus(x number) return number is begin return x * 2 + 1; end;"),
              OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(s.scalar("select sum(twice_plus(sal)) from emp"), "7303");
    EXPECT_EQ(s.scalar("select nvl(to_char(twice_plus(null)), 'null') from dual"), "null");
    EXPECT_EQ(s.scalar("select twice_plus(0.25) from dual"), "1.5");
    // the query calls the function as it is now: replaced, then dropped
    ASSERT_EQ(s.exec("create or replace function twice_plus(x number) return number is begin return x * 3; end;"),
              OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(s.scalar("select sum(twice_plus(sal)) from emp"), "10950");
    ASSERT_EQ(s.exec("drop function twice_plus"), OCI_SUCCESS) << s.errorText();
    EXPECT_NE(s.exec("select twice_plus(1) from dual"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 904) << s.errorText();
    // PLS_INTEGER: a result beyond its range is ORA-01426 numeric overflow
    ASSERT_EQ(s.exec("create function sq(x pls_integer) return pls_integer is begin return x * x; end;"), OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(s.scalar("select sq(46340) from dual"), "2147395600");
    EXPECT_NE(s.exec("select sq(46341) from dual"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 1426) << s.errorText();
    EXPECT_EQ(run("begin :r := sq(-3); end;"), "9");
    // a RETURN whose expression raises has returned nothing: a handler that ends the function
    // without RETURN is ORA-06503
    ASSERT_EQ(s.exec("create function safe_div(a number, b number) return number is begin return a / b; "
                     "exception when zero_divide then null; end;"),
              OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(s.scalar("select safe_div(6, 3) from dual"), "2");
    EXPECT_NE(s.exec("select safe_div(1, 0) from dual"), OCI_SUCCESS);
    EXPECT_EQ(s.errorCode(), 6503) << s.errorText();
}

} // namespace
