// Character data and joins by Oracle's rules, as tables of statements with the answers the SQL
// Language Reference gives: a stored query (a view, CREATE TABLE ... AS) answers as the query
// alone, CHAR meets VARCHAR2 unpadded and CHAR blank-padded in DECODE too, SOUNDEX's coding,
// the type of GREATEST and LEAST, joins by column names and their conditions, rows compared
// with quantified subqueries.

#include "OciRows.h"

#include <gtest/gtest.h>

using namespace octest;

namespace {

class TextRules : public ScottRows {
protected:
    void SetUp() override
    {
        ScottRows::SetUp();
        runAll({"create table tx (id number, name varchar2(20), code char(5), hired date)",
                "insert into tx values (1, 'King', 'AB', date '1981-11-17')",
                "insert into tx values (2, 'Blake', 'CD', date '1981-05-01')",
                "insert into tx values (3, 'Clark', 'AB', null)",
                "create table td (code char(5), dname varchar2(20))",
                "insert into td values ('AB', 'Accounting')", "insert into td values ('CD', 'Sales')"});
    }
};

} // namespace

// A view's rows are its query's rows: dates given to character functions are their text in
// NLS_DATE_FORMAT, a CHAR column meets a literal blank-padded, the same through a view and a
// table made from the query.
TEST_F(TextRules, StoredQueriesAnswerAsTheQueryAlone)
{
    runAll({"create view vx as select id, length(hired) l, substr(hired, 4, 3) m, hired || '' h, code from tx",
            "create view vab as select name from tx where code = 'AB' and decode(code, 'AB', 1, 0) = 1",
            "create table cx as select id, substr(hired, 1, 6) d6, instr(hired, 'NOV') i from tx"});
    check({
        {"select l || m from vx where id = 1", "9NOV"},
        {"select h from vx where id = 2", "01-MAY-81"},
        {"select count(*) from vx where code = 'AB'", "2"},
        {"select name from vab order by name", "Clark;King"},
        {"select d6 || '|' || i from cx where id = 1", "17-NOV|4"},
    });
}

// CHAR with VARCHAR2 compares without padding, whatever makes the VARCHAR2 (a CAST among
// them); CHAR with CHAR, and DECODE's match of a CHAR value with a text literal, blank-padded.
TEST_F(TextRules, CharComparisonsByTheOtherOperandsType)
{
    check({
        {"select count(*) from tx where code = cast('AB' as varchar2(5))", "0"},
        {"select count(*) from tx where code = cast('AB   ' as varchar2(5))", "2"},
        {"select count(*) from tx where code = cast('AB' as char(5))", "2"},
        {"select count(*) from tx where code = 'AB   '", "2"},
        {"select decode(code, 'AB', 'yes', 'no') from tx order by id", "yes;no;yes"},
        {"select decode(code, 'CD ', 'c', 'AB      ', 'a', '?') from tx order by id", "a;c;a"},
        {"select decode(code, 'ABCDEF', 'long', 'no') from tx where id = 1", "no"},
        {"select decode(name, 'King ', 'padded', 'King', 'exact') from tx where id = 1", "exact"},
        {"select count(*) from tx t join td d on t.code = d.code", "3"},
    });
}

// SOUNDEX keeps the first letter and codes the rest: vowels, H, W and Y have no code, letters
// of one code next to each other (or with only H or W between) count once, four characters.
TEST_F(TextRules, SoundexCodes)
{
    check({
        {"select soundex('Robert') from dual", "R163"},
        {"select soundex('Tymczak') from dual", "T522"},
        {"select soundex('Pfister') from dual", "P236"},
        {"select soundex('Ashcraft') from dual", "A261"},
        {"select soundex('Lee') from dual", "L000"},
        {"select soundex('o''Neil') from dual", "O540"},
        {"select soundex('') from dual", ""},
        {"select soundex('123') from dual", ""},
        {"select count(*) from dual where soundex('SMYTHE') = soundex('Smith')", "1"},
    });
}

// GREATEST and LEAST give their first argument's type: a DATE shows in NLS_DATE_FORMAT.
TEST_F(TextRules, GreatestAndLeastOfTheFirstArgumentsType)
{
    check({
        {"select greatest(hired, date '1981-06-01') from tx where id = 2", "01-JUN-81"},
        {"select least(date '1981-06-01', hired) from tx where id = 2", "01-MAY-81"},
        {"select greatest(2, '10') from dual", "10"},
        {"select greatest('2', 10) from dual", "2"},
        {"select nvl(hired, date '2000-01-01') from tx where id = 3", "01-JAN-00"},
    });
}

// The columns a NATURAL JOIN joins by take no qualifier (ORA-25155), as USING's (ORA-25154).
// Both joins see the session's own changes not yet committed (the fixture's rows).
TEST_F(TextRules, JoinsByColumnNames)
{
    check({
        {"select count(*) from tx join td using (code)", "3"},
        {"select count(*) from tx natural join td", "3"},
        {"select code from tx natural join td where id = 1", "AB   "},
        {"select d.code from tx natural join td d", "ORA-25155"},
        {"select t.name from tx t natural join td d where t.id = 2", "Blake"},
        {"select d.code from tx t join td d using (code)", "ORA-25154"},
        {"select count(*) from tx natural left outer join td", "3"},
    });
}

// An inner or outer join takes its ON or USING (ORA-00905 without), a NATURAL or CROSS join
// none (ORA-00933); nested joins each their own.
TEST_F(TextRules, JoinConditions)
{
    check({
        {"select count(*) from tx t left join td d", "ORA-00905"},
        {"select count(*) from tx join td", "ORA-00905"},
        {"select count(*) from tx natural join td on 1 = 1", "ORA-00933"},
        {"select count(*) from tx cross join td using (code)", "ORA-00933"},
        {"select count(*) from tx t join td d on t.code = d.code join tx u on u.id = t.id", "3"},
        {"select count(*) from tx t left join (td d join td e on d.code = e.code) on t.code = d.code", "3"},
        {"select count(*) from tx cross join td", "6"},
    });
}

// A row of columns compared with = ANY (SOME) of a subquery is its IN, with <> ALL its NOT IN.
TEST_F(TextRules, RowsComparedWithQuantifiedSubqueries)
{
    check({
        {"select name from tx where (code, id) = any (select code, 1 from td) order by id", "King"},
        {"select name from tx where (code, id) = some (select code, id from tx where id > 1) order by id", "Blake;Clark"},
        {"select name from tx where (code, id) <> all (select code, 3 from td) order by id", "King;Blake"},
        {"select count(*) from tx where (code, id) = any (select code, id from tx where 1 = 0)", "0"},
        {"select count(*) from tx where (code, id) <> all (select code, id from tx where 1 = 0)", "3"},
    });
}

// CHAR IN (a query of VARCHAR2 values) compares each without padding, as = with each would.
TEST_F(TextRules, CharInQueryOfVarchar2Values)
{
    check({
        {"select count(*) from tx where code in (select rtrim(code) from td)", "0"},
        {"select count(*) from tx where code in (select rpad(rtrim(code), 5) from td)", "3"},
        {"select count(*) from tx where code not in (select trim(code) from td)", "3"},
        {"select count(*) from tx where code in (select code from td)", "3"},
    });
}

// A compound query is ordered by its first branch's names or by position, never by a table's
// column (ORA-00904).
TEST_F(TextRules, CompoundQueriesOrderByTheirOwnColumns)
{
    check({
        {"select name n from tx where id = 1 union select dname from td order by n", "Accounting;King;Sales"},
        {"select id, name from tx where id < 3 union all select 9, dname from td order by 1 desc, 2", "9|Accounting;9|Sales;2|Blake;1|King"},
        {"select name from tx union select dname from td order by tx.name", "ORA-00904"},
        {"select t.name from tx t union select dname from td order by t.name desc", "ORA-00904"},
    });
}

// SELECT * of a join by USING or NATURAL JOIN gives the join columns first, then the other
// columns of each table in turn; of a join of such a join, its own join columns before them.
TEST_F(TextRules, StarOfJoinsByColumnNames)
{
    runAll({"create table tr (dname varchar2(20), region varchar2(10))", "insert into tr values ('Sales', 'North')"});
    check({
        {"select * from tx join td using (code) where id = 1", "AB   |1|King|17-NOV-81|Accounting"},
        {"select * from td natural join tx where id = 2", "CD   |Sales|2|Blake|01-MAY-81"},
        {"select * from tx full join td using (code) order by id",
         "AB   |1|King|17-NOV-81|Accounting;CD   |2|Blake|01-MAY-81|Sales;AB   |3|Clark||Accounting"},
    });
    EXPECT_EQ(columnNames(s, "select * from tx join td using (code)"), "CODE|ID|NAME|HIRED|DNAME");
    EXPECT_EQ(columnNames(s, "select * from tx full join td using (code)"), "CODE|ID|NAME|HIRED|DNAME");
    EXPECT_EQ(columnNames(s, "select * from td natural join tx"), "CODE|DNAME|ID|NAME|HIRED");
    EXPECT_EQ(columnNames(s, "select * from tx join td using (code) join tr using (dname)"),
              "DNAME|CODE|ID|NAME|HIRED|REGION");
    check({{"select * from tx join td using (code) join tr using (dname)", "Sales|CD   |2|Blake|01-MAY-81|North"}});
}

// A CHAR column meets each item of its IN list by the item's own type, as c IN (a, b) is
// c = a OR c = b: a CHAR item or a text literal blank-padded, a VARCHAR2 column, a
// character function's result or a CAST to VARCHAR2 unpadded. NOT IN keeps its NULL rule:
// a NULL among the items leaves no row.
TEST_F(TextRules, CharInListsCompareEachItemByItsType)
{
    runAll({"create table tw (c3 char(3), v3 varchar2(3))", "insert into tw values ('ab', 'ab')",
            "insert into tw values ('x', 'x  ')"});
    check({
        {"select count(*) from tw where c3 = v3", "1"},
        {"select c3 || '|' from tw where c3 in (v3, 'zz')", "x  |"},
        {"select c3 || '|' from tw where c3 not in (v3, 'zz')", "ab |"},
        {"select count(*) from tw where c3 in ('ab', v3)", "2"},
        {"select c3 || '|' from tw where c3 not in ('ab', v3)", ""},
        {"select count(*) from tw where c3 not in (v3, null)", "0"},
        {"select count(*) from tw where c3 in (rtrim(v3), 'q')", "0"},
        // a query's VARCHAR2 column meets the CHAR column unpadded, its CHAR column padded
        {"select count(*) from tw where c3 in (select v3 from tw)", "1"},
        {"select count(*) from tw where c3 in (select c3 from tw)", "2"},
        {"select count(*) from tx where code in (cast('AB' as varchar2(5)), 'CD')", "1"},
        {"select count(*) from tx where code not in (cast('AB' as varchar2(5)), 'CD')", "2"},
        {"select count(*) from tx where code in (cast('AB   ' as varchar2(5)), 'CD')", "3"},
        {"select count(*) from tx where code in ('AB', 'CD')", "3"},
    });
}

// Two CHAR columns of different lengths compare blank-padded, also as the condition of a join
// that SQLite would answer through an index of its own.
TEST_F(TextRules, CharColumnsOfDifferentLengthsJoinBlankPadded)
{
    runAll({"create table tc (c2 char(2), n number)", "insert into tc values ('AB', 1)", "insert into tc values ('CD', 2)"});
    check({
        {"select count(*) from tx t join tc on t.code = tc.c2", "3"},
        {"select count(*) from tx t, tc where tc.c2 = t.code and tc.n = 2", "1"},
        {"select count(*) from tx t join td d on t.code = d.code", "3"},
    });
}

// UPPER, LOWER and INITCAP give the type of their argument, so of a CHAR a CHAR, which meets a
// text literal or another CHAR blank-padded; so does a CAST to CHAR(n). TRIM and SUBSTR give VARCHAR2.
TEST_F(TextRules, CharResultsOfCaseFunctionsAndCasts)
{
    check({
        {"select count(*) from tx where lower(code) = 'ab'", "2"},
        {"select count(*) from tx where 'Ab' = initcap(code)", "2"},
        {"select count(*) from tx where upper(lower(code)) = 'AB'", "2"},
        {"select count(*) from tx where cast(name as char(8)) = 'King'", "1"},
        {"select count(*) from tx where trim(code) = 'AB'", "2"},
        {"select count(*) from tx where lower(name) = 'king '", "0"},
        {"select count(*) from tx where rpad(code, 5) = 'AB'", "0"},
        // two CHAR calls meet blank-padded, whatever their lengths
        {"select count(*) from dual where cast('a' as char(3)) = cast('a' as char(5))", "1"},
        {"select count(*) from tx where upper(code) = cast('AB' as char(9))", "2"},
        {"select count(*) from dual where cast('a' as char(3)) < cast('b' as char(1))", "1"},
        {"select count(*) from dual where cast('a' as char(3)) = cast('a' as varchar2(5))", "0"},
    });
}

// A scalar subquery is of its select-list item's type: a text it is compared with converts
// to the number or the date it meets, and a character subquery meets a number as a number.
TEST_F(TextRules, ScalarSubqueriesAreOfTheirItemsType)
{
    check({
        {"select count(*) from dual where (select max(name) from tx) = 'King'", "1"},
        {"select count(*) from dual where (select count(*) from tx) > '5'", "0"},
        {"select count(*) from dual where (select count(*) from tx) < '10'", "1"},
        {"select count(*) from dual where (select count(*) from tx) = '3'", "1"},
        {"select count(*) from dual where '3' = (select count(*) from tx)", "1"},
        {"select count(*) from dual where (select max(hired) from tx) = '17-NOV-81'", "1"},
        {"select count(*) from dual where (select to_char(max(id)) from tx) = 3", "1"},
        {"select name from tx t where (select count(*) from tx u where u.id <= t.id) >= '3'", "Clark"},
        // a CHAR column meets a VARCHAR2 subquery unpadded, a CHAR one blank-padded
        {"select count(*) from tx where code = (select rtrim(code) from td where dname = 'Accounting')", "0"},
        {"select count(*) from tx where code = (select cast('AB' as varchar2(5)) from dual)", "0"},
        {"select count(*) from tx where code = (select code from td where dname = 'Accounting')", "2"},
        {"select count(*) from tx where code = (select max(code) from td)", "1"},
        {"select count(*) from tx where code = (select cast('AB' as char(2)) from dual)", "2"},
    });
}
