// PIVOT and UNPIVOT by the SQL Language Reference (SELECT: pivot_clause, unpivot_clause, and
// its examples "Using PIVOT and UNPIVOT"): a pivot groups by the columns its aggregates and
// FOR columns do not name, gives one column for each IN value and aggregate, named by the
// value's alias or text and "_" with the aggregate's alias; an unpivot gives one row for each
// IN column, leaving out rows whose columns are all null unless INCLUDE NULLS.

#include "OciRows.h"

#include <gtest/gtest.h>

using namespace octest;

namespace {

class Pivot : public ScottRows {
protected:
    void SetUp() override
    {
        ScottRows::SetUp();
        runAll(
            {"create table sales (product varchar2(5), channel number, quarter varchar2(2), amount number, qty number)",
                "insert into sales values ('A', 3, '01', 10, 1)", "insert into sales values ('A', 4, '01', 20, 2)",
                "insert into sales values ('A', 4, '02', 5, 1)", "insert into sales values ('B', 3, '02', 7, 3)",
                "insert into sales values ('B', 9, '01', 1, 1)",
                "create table pt (year number, store number, internet number)", "insert into pt values (2006, 10, 20)",
                "insert into pt values (2007, null, 5)", "insert into pt values (2008, null, null)"});
    }
};

} // namespace

TEST_F(Pivot, ValuesBecomeColumns)
{
    const char* byChannel
        = "select * from (select product, channel, amount from sales) s pivot (sum(amount) for channel in "
          "(3 as direct_sales, 4 as internet_sales, 9 as telesales)) order by product";
    EXPECT_EQ(columnNames(s, byChannel), "PRODUCT|DIRECT_SALES|INTERNET_SALES|TELESALES");
    const char* twoAggregates
        = "select * from (select product, channel, amount, qty from sales) pivot (sum(amount) as sums, "
          "sum(qty) as sumq for channel in (4, 3)) order by product";
    EXPECT_EQ(columnNames(s, twoAggregates), "PRODUCT|4_SUMS|4_SUMQ|3_SUMS|3_SUMQ");
    const char* texts = "select * from (select product, quarter, amount from sales) pivot (sum(amount) for quarter in "
                        "('01', '02')) order by 1";
    EXPECT_EQ(columnNames(s, texts), "PRODUCT|'01'|'02'");
    const char* aliased = "select * from (select product, quarter, amount from sales) pivot (sum(amount) as total for "
                          "quarter in ('01', '02' as q2)) order by 1";
    EXPECT_EQ(columnNames(s, aliased), "PRODUCT|'01'_TOTAL|Q2_TOTAL");
    // a quoted alias keeps its spelling in the name it is part of
    const char* quotedAliases = "select * from (select product, channel, amount from sales) pivot (sum(amount) \"Tot\", "
                                "count(*) n for channel in (3 as d3, 4 \"Four\")) order by product";
    EXPECT_EQ(columnNames(s, quotedAliases), "PRODUCT|D3_Tot|D3_N|Four_Tot|Four_N");
    check({
        {byChannel, "A|10|25|;B|7||1"},
        {twoAggregates, "A|25|3|10|1;B|||7|3"},
        {texts, "A|30|5;B|1|7"},
        {aliased, "A|30|5;B|1|7"},
        {quotedAliases, "A|10|1|25|2;B|7|1||0"},
        {"select \"'02'\", product from (select product, quarter, amount from sales) pivot (sum(amount) for quarter in "
         "('01', '02')) where \"'01'\" > 10",
            "5|A"},
        // several FOR columns match a value of each
        {"select * from (select product, channel, quarter, amount from sales) pivot (sum(amount) for (channel, "
         "quarter) "
         "in ((4, '01') as internet_q1, (3, '02') as direct_q2)) order by product",
            "A|20|;B||7"},
        // COUNT(*) counts the rows of each value
        {"select * from (select product, channel from sales) pivot (count(*) for channel in (3 as c3, 4 as c4)) "
         "order by product",
            "A|1|2;B|1|0"},
        // a table: every column the pivot does not name groups
        {"select * from (select product, amount from sales) pivot (max(amount) for product in ('A' as a, 'B' as b))",
            "20|7"},
        {"select * from pt pivot (sum(store) for year in (2006 as y6, 2007 as y7)) order by internet", "5||;20|10|;||"},
        {"select p.a from sales x pivot (sum(amount) for product in ('A' as a)) p where p.quarter = '02' and p.channel "
         "= 4",
            "5"},
        {"select * from (select product, quarter, amount from sales) pivot xml (sum(amount) for quarter in (any))",
            "ORA-03001"},
        {"select * from (select product, quarter, amount from sales) pivot (sum(amount) for quarter in ('01' as a, "
         "'02' as "
         "a))",
            "ORA-00918"},
    });
    EXPECT_EQ(rows(s, "select * from sales pivot xml (sum(amount) for quarter in ('01'))"), "ORA-03001");
    EXPECT_NE(s.errorText().find("PIVOT XML"), std::string::npos) << s.errorText();
}

TEST_F(Pivot, ColumnsBecomeRows)
{
    const char* modes
        = "select * from pt unpivot (yearly_total for order_mode in (store as 'direct', internet as 'online')) "
          "order by year, order_mode";
    EXPECT_EQ(columnNames(s, modes), "YEAR|ORDER_MODE|YEARLY_TOTAL");
    check({
        {modes, "2006|direct|10;2006|online|20;2007|online|5"},
        {"select * from pt unpivot exclude nulls (yearly_total for order_mode in (store as 'direct', internet as "
         "'online')) order by year, order_mode",
            "2006|direct|10;2006|online|20;2007|online|5"},
        {"select * from pt unpivot include nulls (yearly_total for order_mode in (store as 'direct', internet as "
         "'online')) order by year, order_mode",
            "2006|direct|10;2006|online|20;2007|direct|;2007|online|5;2008|direct|;2008|online|"},
        // without AS the name column holds the column's name
        {"select order_mode, sum(v) from pt unpivot (v for order_mode in (store, internet)) group by order_mode "
         "order by 1",
            "INTERNET|25;STORE|10"},
        // several value columns: a row is left out when all of them are null
        {"select * from pt unpivot ((s, i) for k in ((store, internet) as 'both')) order by year",
            "2006|both|10|20;2007|both||5"},
        // a pivot undone by an unpivot
        {"select * from (select * from (select product, quarter, amount from sales) pivot (sum(amount) for quarter in "
         "('01' as q1, '02' as q2))) unpivot (amount for quarter in (q1 as '01', q2 as '02')) order by product, "
         "quarter",
            "A|01|30;A|02|5;B|01|1;B|02|7"},
    });
}

TEST_F(Pivot, TablesAndViewsMadeOfThemTakeTheirColumns)
{
    const char* pivoted = "select * from (select product, channel, amount from sales) pivot (sum(amount) as sums, "
                          "count(*) n for channel in (3 as d, 4 as i))";
    const char* unpivoted = "select * from pt unpivot (yearly_total for order_mode in (store as 'direct', internet as "
                            "'online'))";
    runAll({std::string("create table pv as ") + pivoted, std::string("create view pw as ") + pivoted,
        std::string("create table uv as ") + unpivoted, std::string("create view uw as ") + unpivoted});
    const char* names = "select listagg(column_name, ',') within group (order by column_id) from user_tab_columns "
                        "where table_name = ";
    check({
        {(std::string(names) + "'PV'").c_str(), "PRODUCT,D_SUMS,D_N,I_SUMS,I_N"},
        {(std::string(names) + "'PW'").c_str(), "PRODUCT,D_SUMS,D_N,I_SUMS,I_N"},
        {(std::string(names) + "'UV'").c_str(), "YEAR,ORDER_MODE,YEARLY_TOTAL"},
        {(std::string(names) + "'UW'").c_str(), "YEAR,ORDER_MODE,YEARLY_TOTAL"},
        {"select * from pv order by product", "A|10|1|25|2;B|7|1||0"},
        {"select order_mode, yearly_total from uw where year = 2006 order by 1", "direct|10;online|20"},
        {"select data_type from user_tab_columns where table_name = 'PV' and column_name = 'D_N'", "NUMBER"},
    });
}
