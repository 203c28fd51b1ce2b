// Rules of the SQL Language Reference for values a row is made of: TO_NUMBER reads a Roman
// numeral by RN (Format Models: "RN ... integer between 1 and 3999"); CURRVAL in a statement
// that also takes NEXTVAL gives the same value whatever their order (Sequence Pseudocolumns);
// a recursive WITH whose branches select * is checked for cycles as any (ORA-32044).

#include "OciRows.h"

#include <gtest/gtest.h>

using namespace octest;

namespace {

class ValueRules : public ScottRows {
protected:
    void SetUp() override
    {
        ScottRows::SetUp();
        runAll({"create sequence sq", "create table r (a number, b number)", "insert into r values (1, 2)",
            "insert into r values (2, 1)", "create table ch (a number, b number)", "insert into ch values (1, 2)",
            "insert into ch values (2, 3)", "create table sx (c number, n number)"});
    }
};

} // namespace

TEST_F(ValueRules, RomanNumeralsAreRead)
{
    check({
        {"select to_number('XIV', 'RN') from dual", "14"},
        {"select to_number('mcmxciv', 'rn') from dual", "1994"},
        {"select to_number('MMMCMXCIX', 'FMRN') from dual", "3999"},
        {"select to_number(' IV ', 'RN') from dual", "4"},
        {"select to_number(to_char(1987, 'RN'), 'RN') from dual", "1987"},
        {"select to_number('IIII', 'RN') from dual", "ORA-01722"},
        {"select to_number('MMMM', 'RN') from dual", "ORA-01722"},
        {"select to_number('XIV2', 'RN') from dual", "ORA-01722"},
    });
}

TEST_F(ValueRules, CurrvalIsTheRowsNextval)
{
    check({
        {"select sq.currval, sq.nextval from dual", "1|1"},
        {"select sq.currval, sq.nextval, sq.currval from dual", "2|2|2"},
        {"select sq.currval from dual", "2"},
    });
    runAll({"insert into sx select sq.currval, sq.nextval from r"});
    check({{"select c, n from sx order by n", "3|3;4|4"}, {"select sq.currval from dual", "4"}});
}

TEST_F(ValueRules, RecursiveBranchesWithStarAreChecked)
{
    check({
        {"with w (a, b) as (select * from r where a = 1 union all select r.* from w, r where r.a = w.b) "
         "select count(*) from w",
            "ORA-32044"},
        {"with w (a, b) as (select * from ch where a = 1 union all select ch.* from w, ch where ch.a = w.b) "
         "select a, b from w order by a",
            "1|2;2|3"},
        {"with w (a, b) as (select * from r where a = 1 union all select r.* from w, r where r.a = w.b) "
         "cycle a set cy to 'Y' default 'N' select a, cy from w order by a, cy",
            "1|N;1|Y;2|N"},
        {"with w (a, b) as (select a, b from ch where a = 1 union all select w.* from w where w.a < 0) "
         "select count(*) from w",
            "1"},
    });
}
