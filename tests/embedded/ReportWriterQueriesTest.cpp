// The analytic, aggregate and row-limiting forms a report writer types, run through the
// client, with the answers Oracle documents for them; the forms the engine does not serve
// are refused with ORA-03001, never answered otherwise.

#include "OciRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace octest;

namespace {

// Two groups of readings, some of them missing.
struct ReportWriterQueries : ScottRows {
    // Googletest builds a new fixture and runs this before each test, so the tests below can all
    // count on the same six rows in `r` and state exact counts.
    void SetUp() override
    {
        ScottRows::SetUp();
        // A fatal assertion leaves only the function it fails in, so a failed base set-up still
        // returns here; without this check the statements below would run on a session that may
        // not be ready.
        if (HasFatalFailure())
            return;
        // `k` restarts in each group, so it is unique within `g` but tied across the table; the
        // row-limiting cases depend on those ties.
        s.run("create table r(g varchar2(5), k number, v number, s varchar2(10))");
        // Each string is the inside of a VALUES list. Over the table `k` is 1, 1, 2, 2, 3, 4; `v`
        // is null in three rows, and the last row lacks `s` too. Nearly every expected count below
        // follows from these values, so a changed or added row means working them out again.
        for (const char* row : {"'a', 1, null, 'x'", "'a', 2, 10, 'y'", "'a', 3, null, 'y'", "'a', 4, 20, 'x'",
                                "'b', 1, 5, 'z'", "'b', 2, null, null"})
            s.run(std::string("insert into r values (") + row + ")");
    }
};

} // namespace

// In the expected text `;` parts rows, `|` parts columns and a null is empty, so a leading `;`
// means the first row gave null; a refused statement yields its ORA code instead.
TEST_F(ReportWriterQueries, IgnoreNullsInAnalyticFunctions)
{
    // With ORDER BY and no frame, the window runs from the start of the partition to the current
    // row, which makes LAST_VALUE carry the latest non-null value forward.
    const char* w = " over (partition by g order by k) from r order by g, k";
    auto q = [&](const char* f) { return std::string("select ") + f + w; };
    // In group a, `v` is null, 10, null, 20. LAG ignoring nulls finds nothing before the first two
    // rows, then 10 for both others; with offset 2 even the last row has only one earlier value,
    // so all is null. LEAD with offset 2 reaches 20 from the first row and falls back to its
    // default elsewhere. The final case is an error because LAG takes no frame clause.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {q("last_value(v ignore nulls)"), ";10;10;20;5;5"},
        {q("last_value(v) ignore nulls"), ";10;10;20;5;5"},
        {q("last_value(v respect nulls)"), ";10;;20;5;"},
        {q("first_value(v ignore nulls)"), ";10;10;10;5;5"},
        {q("lag(v ignore nulls)"), ";;10;10;;5"},
        {q("lag(v) ignore nulls"), ";;10;10;;5"},
        {q("lag(v respect nulls)"), ";;10;;;5"},
        {q("lag(v ignore nulls, 2)"), ";;;;;"},
        {q("lead(v ignore nulls)"), "10;20;20;;;"},
        {q("lead(v ignore nulls, 1, -1)"), "10;20;20;-1;-1;-1"},
        {q("lead(v ignore nulls, 2, 0)"), "20;0;0;0;0;0"},
        {"select first_value(v ignore nulls) over (partition by g order by k rows between unbounded preceding and "
         "unbounded following) from r order by g, k",
         "10;10;10;10;5;5"},
        {"select last_value(v ignore nulls) over (partition by g order by k rows between 1 preceding and current row) "
         "from r order by g, k",
         ";10;10;20;5;5"},
        {"select first_value(v ignore nulls) over (order by k desc, g rows between current row and 1 following) "
         "from r order by k desc, g",
         "20;10;10;;5;5"},
        {"select lag(v ignore nulls) over (order by k rows between 1 preceding and current row) from r", "ORA-00907"},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(rows(s, sql), expected) << sql;
}

// LISTAGG's result is a VARCHAR2 of up to 4,000 bytes; DISTINCT drops repeated values.
TEST_F(ReportWriterQueries, ListaggDistinctAndOverflow)
{
    // Two 1,500-byte values and a comma make 3,001 bytes and fit; a third brings the total to
    // 4,502 and overflows.
    s.run("create table big(n number, t varchar2(4000))");
    for (const char* row : {"1, rpad('a', 1500, 'a')", "2, rpad('b', 1500, 'b')", "3, rpad('c', 1500, 'c')"})
        s.run(std::string("insert into big values (") + row + ")");
    const std::string a = std::string(1500, 'a'), b = std::string(1500, 'b');
    // The limit is probed on both sides: `rpad(...) || n` is 2,000 bytes, so two of them make
    // exactly 4,000 without a separator and 4,001 with one.
    check({
        {"select listagg(distinct s, ',') within group (order by s) from r", "x,y,z"},
        {"select listagg(distinct s, ',') within group (order by s desc) from r", "z,y,x"},
        {"select g, listagg(distinct s, '-') within group (order by s) from r group by g order by g", "a|x-y;b|z"},
        {"select listagg(all s, ',') within group (order by s) from r", "x,x,y,y,z"},
        {"select length(listagg(t, ',') within group (order by n)) from big where n < 3", "3001"},
        {"select listagg(t, ',') within group (order by n) from big", "ORA-01489"},
        {"select listagg(t, ',' on overflow error) within group (order by n) from big", "ORA-01489"},
        {"select listagg(t || t, '') within group (order by n) from big where n < 3", "ORA-01489"},
        {"select length(listagg(rpad('x', 1999, 'x') || n, ',') within group (order by n)) from big where n < 3",
         "ORA-01489"},
        {"select length(listagg(rpad('x', 1999, 'x') || n) within group (order by n)) from big where n < 3", "4000"},
    });
    EXPECT_EQ(rows(s, "select length(listagg(rpad('x', 1999, 'x'), ',') within group (order by n)) from big "
                      "where n < 3"),
              "3999");
    // Truncation drops whole values: a and b stay, then come a separator, the default `...` and
    // the number of values left out, here 1.
    EXPECT_EQ(rows(s, "select listagg(t, ',' on overflow truncate) within group (order by n) from big"),
              a + "," + b + ",...(1)");
    EXPECT_EQ(rows(s, "select listagg(t, ',' on overflow truncate '~' without count) within group (order by n) from big"),
              a + "," + b + ",~");
    // The descending order decides which value is lost: c and b are kept and a is dropped.
    EXPECT_EQ(rows(s, "select listagg(t, ';' on overflow truncate 'more' with count) within group (order by n desc) "
                      "from big"),
              std::string(1500, 'c') + ";" + b + ";more(1)");
    // When everything fits, the overflow clause adds neither filler nor count.
    EXPECT_EQ(rows(s, "select listagg(s, ',' on overflow truncate) within group (order by s) from r"), "x,x,y,y,z");
}

TEST_F(ReportWriterQueries, QuantifiedComparisonsWithLists)
{
    // ANY needs one true comparison and ALL needs every one. A null in the list makes its
    // comparison unknown, so `> all (1, null)` can never be true, while `> any (3, null)` still
    // holds for 4. Rows whose own `v` or `s` is null drop out likewise.
    check({
        {"select count(*) from r where k > any (2, 3)", "2"},
        {"select count(*) from r where k > some (2, 3)", "2"},
        {"select count(*) from r where k > all (1, 3)", "1"},
        {"select count(*) from r where k <= all (2, 3)", "4"},
        {"select count(*) from r where k < any (2)", "2"},
        {"select count(*) from r where k = any (1, 4)", "3"},
        {"select count(*) from r where k <> all (1, 2)", "2"},
        {"select count(*) from r where k > all (1, null)", "0"},
        {"select count(*) from r where k > any (3, null)", "1"},
        {"select count(*) from r where v >= all (5, 10)", "2"},
        {"select count(*) from r where not (k > all (1, 3))", "5"},
        {"select count(*) from r where s > any ('x', 'y')", "3"},
    });
}

// FETCH FIRST ... WITH TIES after an OFFSET, and FETCH FIRST p PERCENT ROWS (the CEIL of the
// share of the rows), also WITH TIES.
TEST_F(ReportWriterQueries, RowLimits)
{
    // The percentage is taken of all rows before the offset: 34 percent of 6 is 2.04, so 3 rows,
    // where the 5 left after the offset would give 2. Ties are added after the count is reached:
    // 20 percent gives 2 rows, 3 and 2, then the other 2. The first case also expects rows with
    // equal `k` in insertion order.
    check({
        {"select g, k from r order by k offset 1 rows fetch next 2 rows with ties", "b|1;a|2;b|2"},
        {"select k from r order by k offset 2 rows fetch next 1 rows with ties", "2;2"},
        {"select k from r order by k offset 4 rows fetch next 5 rows with ties", "3;4"},
        {"select k from r order by k offset 6 rows fetch next 1 rows with ties", ""},
        {"select k from r order by k offset 1 rows fetch next 0 rows with ties", ""},
        {"select k from r order by k fetch first 1 row with ties", "1;1"},
        {"select k from r order by k fetch first 50 percent rows only", "1;1;2"},
        {"select k from r order by k fetch first 40 percent rows only", "1;1;2"},
        {"select k from r order by k fetch first 10 percent rows only", "1"},
        {"select k from r order by k desc offset 1 rows fetch next 34 percent rows only", "3;2;2"},
        {"select count(*) from (select k from r order by k fetch first 100 percent rows only)", "6"},
        {"select g from r group by g order by g fetch first 50 percent rows only", "a"},
        {"select k from r order by k fetch first 50 percent rows with ties", "1;1;2;2"},
        {"select k from r order by k desc offset 1 rows fetch first 20 percent rows with ties", "3;2;2"},
    });
}

// WIDTH_BUCKET's buckets include their lower edge: from 0 to 10 in 4 each is 2.5 wide, so 5 opens
// bucket 3, while 10 lands in overflow bucket 5 and -1 in bucket 0. Reversed bounds count
// downwards. LNNVL is true for false or unknown, so `lnnvl(v > 5)` counts the three nulls and the
// 5.
TEST_F(ReportWriterQueries, WidthBucketLnnvlAndRaw)
{
    // An odd number of hex digits gains a leading zero. RAWTOHEX of the text 'ab' reads it as hex
    // and gives AB, whereas CAST_TO_RAW keeps the character bytes, 41 and 42 for 'AB'.
    check({
        {"select width_bucket(5, 0, 10, 4), width_bucket(0, 0, 10, 4), width_bucket(10, 0, 10, 4), "
         "width_bucket(-1, 0, 10, 4) from dual",
         "3|1|5|0"},
        {"select width_bucket(9, 10, 0, 4), width_bucket(0, 10, 0, 4), width_bucket(11, 10, 0, 4) from dual", "1|5|0"},
        {"select width_bucket(2550, 100, 5000, 10) from dual", "6"},
        {"select width_bucket(null, 0, 10, 4) from dual", ""},
        {"select width_bucket(5, 0, 10, 0) from dual", "ORA-30494"},
        {"select count(*) from r where lnnvl(v > 5)", "4"},
        {"select count(*) from r where lnnvl(k = 1) and g = 'a'", "3"},
        {"select rawtohex(hextoraw('7d')) from dual", "7D"},
        {"select rawtohex(hextoraw('abc')) from dual", "0ABC"},
        {"select hextoraw('00ff') from dual", "00FF"},
        {"select hextoraw('xyz') from dual", "ORA-01465"},
        {"select rawtohex('ab') from dual", "AB"},
        {"select utl_raw.cast_to_raw('AB') from dual", "4142"},
        {"select utl_raw.cast_to_varchar2(hextoraw('4869')) from dual", "Hi"},
        {"select utl_raw.length(hextoraw('0102ff')) from dual", "3"},
        {"select utl_raw.concat(hextoraw('01'), null, hextoraw('02')) from dual", "0102"},
        {"select utl_raw.substr(hextoraw('01020304'), 2, 2), utl_raw.substr(hextoraw('01020304'), -1) from dual",
         "0203|04"},
        {"select utl_raw.substr(hextoraw('0102'), 3) from dual", "ORA-06502"},
    });
}

// What is not served is refused naming the form.
TEST_F(ReportWriterQueries, UnservedFormsAreRefused)
{
    // The OUTER APPLY query does not refer to `d`, so the refusal must come from the form itself
    // and not from a correlated column.
    const char* forms[] = {
        "select * from (select g, v from r) pivot xml (sum(v) for g in (any))",
        "select d.x, e.y from (select 1 x from dual) d cross apply (select d.x + 1 y from dual) e",
        "select d.x, e.y from (select 1 x from dual) d outer apply (select 2 y from dual) e",
        "select d.x, e.y from (select 1 x from dual) d, lateral (select d.x + 1 y from dual) e",
    };
    for (const char* sql : forms) {
        EXPECT_EQ(rows(s, sql), "ORA-03001") << sql;
        // The code is the same for every unserved form, so the message is also checked for the
        // parenthesis that opens the form's name; the name itself is not compared.
        EXPECT_NE(s.errorText().find("unimplemented feature ("), std::string::npos) << s.errorText();
    }
    // recursive WITH itself is served
    EXPECT_EQ(rows(s, "with t(n) as (select 1 from dual union all select n + 1 from t where n < 3) select n from t"),
              "1;2;3");
}
