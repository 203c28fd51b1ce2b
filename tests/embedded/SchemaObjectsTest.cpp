// Views, defaults, CHECK constraints and function-based indexes that call the engine's
// functions, and the names and texts a client sees for the columns of a query.
#include "OciRows.h"

using namespace octest;

namespace {

// GoogleTest builds a new fixture for each test, and emp is created without being dropped first,
// so the database must start out without that table. Since db is declared before s, the session is
// destroyed before the database it is logged on to.
struct Scott : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without a
        // session.
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table emp(empno number(4) primary key, ename varchar2(10), sal number(7,2), "
              "comm number(7,2), hired date)");
        // The rows differ on purpose: smith has a null comm and a salary below 1000, allen has a
        // comm of 300 and a salary above it, so nvl, greatest and the salary filters give a
        // different result for each.
        s.run("insert into emp values (7369, 'smith', 800, null, date '1980-12-17')");
        s.run("insert into emp values (7499, 'allen', 1600, 300, date '1981-02-20')");
        // The date format test opens a second session, which under Oracle's read consistency sees
        // only committed rows.
        s.run("commit");
    }
};

} // namespace

TEST_F(Scott, ViewsCallTheEngineFunctions)
{
    // Subtracting trunc(sysdate) from itself exercises the clock in a view while the expected
    // value stays 0, whatever day the test runs.
    s.run("create view emp_v as select empno, upper(ename) || '/' || to_char(hired, 'YYYY') as tag, "
          "hired + 30 as due, nvl(comm, 0) as comm, trunc(sysdate) - trunc(sysdate) as zero, "
          "substr(ename, 1, 2) as short from emp");
    // The helper joins columns with '|' and rows with ';'. Adding 30 days crosses a month end in
    // both rows: 17 December 1980 gives 16 January 1981, and 20 February 1981 gives 22 March.
    EXPECT_EQ(rows(s, "select tag, to_char(due, 'YYYY-MM-DD'), comm, zero, short from emp_v order by empno"),
              "SMITH/1980|1981-01-16|0|0|sm;ALLEN/1981|1981-03-22|300|0|al");
    // a view on the view, joined back to its table
    s.run("create view emp_vv as select v.tag, e.sal * 2 as double_sal from emp_v v join emp e on e.empno = v.empno");
    // The doubled salaries are 1600 and 3200, so only allen passes the filter.
    EXPECT_EQ(rows(s, "select tag from emp_vv where double_sal > 2000"), "ALLEN/1981");

    // each family of functions, in one view
    s.run("create view emp_all as select lower(ename) a, initcap(ename) b, lpad(ename, 8, '*') c, rpad(ename, 8) d, "
          "ltrim(ename, 's') e, rtrim(ename) f, trim(ename) g, replace(ename, 'l', 'L') h, translate(ename, 'a', 'A') i, "
          "nvl2(comm, 1, 0) j, decode(empno, 7369, 'x', 'y') k, greatest(sal, 1000) l, least(sal, 1000) m, "
          "to_date('2024-01-02', 'YYYY-MM-DD') n, to_number('42') o, trunc(hired, 'MM') p, round(sal / 7, 2) q, "
          "add_months(hired, 1) r, months_between(hired, hired) s, last_day(hired) t, next_day(hired, 'MONDAY') u, "
          "extract(year from hired) v, mod(sal, 7) w, ceil(sal / 7) x, floor(sal / 7) y, sign(sal) z, power(2, 3) aa, "
          "sqrt(sal) ab, abs(-sal) ac, instr(ename, 'l') ad, length(ename) ae, chr(65) af, ascii(ename) ag, "
          "concat(ename, 'x') ah, user ai, systimestamp aj from emp");
    // Ordering by a puts allen first although smith was inserted first. For smith, greatest(800,
    // 1000) gives 1000, and replace changes nothing as the name has no 'l'. The user comes back as
    // SCOTT although the logon used lower case.
    EXPECT_EQ(rows(s, "select a, h, l, o, v, aa, ai from emp_all order by a"),
              "allen|aLLen|1600|42|1981|8|SCOTT;smith|smith|1000|42|1980|8|SCOTT");
}

TEST_F(Scott, DefaultsChecksAndIndexesCallTheEngineFunctions)
{
    s.run("create table note(id number primary key, body varchar2(20) check (upper(body) = body), "
          "made date default sysdate, tag varchar2(20) default upper('new') || '-' || lower('X'))");
    // Leaving made and tag out of the column list is what makes their defaults apply.
    s.run("insert into note (id, body) values (1, 'HELLO')");
    // The exact time of the insert is unknown, so made is only checked to lie within the last day.
    // Outside that window the CASE has no ELSE and yields null, which fails the comparison.
    EXPECT_EQ(rows(s, "select body, tag, case when made <= sysdate and made > sysdate - 1 then 'today' end from note"),
              "HELLO|NEW-x|today");
    // the CHECK still refuses what it should
    EXPECT_EQ(rows(s, "select count(*) from note"), "1");
    EXPECT_EQ(s.exec("insert into note (id, body) values (2, 'hello')"), OCI_ERROR);
    // ORA-02290 is a violated check constraint, so a failure for another reason does not pass.
    EXPECT_EQ(s.errorCode(), 2290);

    s.run("create index emp_upper_ix on emp (upper(ename))");
    s.run("create unique index emp_year_ix on emp (to_char(hired, 'YYYY'), ename)");
    EXPECT_EQ(rows(s, "select empno from emp where upper(ename) = 'ALLEN'"), "7499");
    s.run("insert into emp values (7521, 'ward', 1250, 500, date '1981-02-22')");
    // The empno is new and the day differs from the row above, so the primary key is not what
    // refuses it. Both rows give the index key ('1981', 'ward'), which leaves the unique index on
    // the expression as the source of ORA-00001.
    EXPECT_EQ(s.exec("insert into emp values (7522, 'ward', 1250, 500, date '1981-05-01')"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1);
}

TEST_F(Scott, SequencesStayOutOfViews)
{
    s.run("create sequence emp_seq");
    // Oracle refuses NEXTVAL in a view (ORA-02287); here the view may be made, but it never
    // advances the sequence behind the session's back.
    if (s.exec("create view seq_v as select emp_seq.nextval as n from dual") == OCI_SUCCESS) {
        // Either outcome of the creation is accepted, but a view that does get made must fail when
        // queried.
        EXPECT_EQ(s.exec("select n from seq_v"), OCI_ERROR);
    }
    // A new sequence starts at 1, so getting 1 here proves that neither the view's creation nor
    // the query on it used up a number.
    EXPECT_EQ(rows(s, "select emp_seq.nextval from dual"), "1");
}

TEST_F(Scott, ColumnsAreNamedAsOracleNamesThem)
{
    s.run("create sequence emp_seq");
    // An expression without an alias is named by its own text, upper-cased and with blanks
    // removed, even inside a literal: 'high' becomes 'HIGH'. A plain column drops its table or
    // schema prefix, a quoted alias is kept exactly, and a UNION takes its names from the first
    // branch.
    const struct {
        const char* sql;
        const char* names;
    } cases[] = {
        {"select sal*2, sal * 2, nvl(comm, 0), Upper( ename ) from emp", "SAL*2|SAL*2|NVL(COMM,0)|UPPER(ENAME)"},
        {"select emp_seq.nextval, emp_seq.currval from dual", "EMP_SEQ.NEXTVAL|EMP_SEQ.CURRVAL"},
        {"select e.ename, x.sal, emp.empno from scott.emp join emp x on x.empno = emp.empno join emp e "
         "on e.empno = x.empno",
         "ENAME|SAL|EMPNO"},
        {"select sal s, sal as \"Pay\", sal + 1 \"x y\" from emp", "S|Pay|x y"},
        {"select sysdate, user, rownum, 'abc', 1 + 1, to_char(hired, 'YYYY') from emp",
         "SYSDATE|USER|ROWNUM|'ABC'|1+1|TO_CHAR(HIRED,'YYYY')"},
        {"select count(*), max(sal) - min(sal) from emp", "COUNT(*)|MAX(SAL)-MIN(SAL)"},
        {"select case when sal > 1000 then 'high' end from emp",
         "CASEWHENSAL>1000THEN'HIGH'END"},
        {"select ename || '/' || empno from emp union all select 'x' from dual", "ENAME||'/'||EMPNO"},
        {"select e.*, sal * 2 from emp e", "EMPNO|ENAME|SAL|COMM|HIRED|SAL*2"},
        {"select sal - 1, e.*, sal * 2 from emp e", "SAL-1|EMPNO|ENAME|SAL|COMM|HIRED|SAL*2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(columnNames(s, c.sql), c.names) << c.sql;
}

TEST_F(Scott, DatesBecomeTextInTheSessionsDateFormat)
{
    // The same date becomes text in four ways: by the fetch, by concatenation, by a cast and by
    // to_char without a format. All four must agree.
    const char* query = "select hired, 'on ' || hired, cast(hired as varchar2(20)), to_char(hired) from emp "
                        "where empno = 7369";
    EXPECT_EQ(rows(s, query), "17-DEC-80|on 17-DEC-80|17-DEC-80|17-DEC-80");
    s.run("alter session set nls_date_format = 'YYYY-MM-DD HH24:MI'");
    // The query text is unchanged, so anything kept from its first run with the old format would
    // show up here.
    EXPECT_EQ(rows(s, query), "1980-12-17 00:00|on 1980-12-17 00:00|1980-12-17 00:00|1980-12-17 00:00");
    // text that only looks like a date is no date
    EXPECT_EQ(rows(s, "select 'x' || '1980-12-17' from dual"), "x1980-12-17");
    // another session keeps its own format
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS);
    EXPECT_EQ(rows(other, "select hired from emp where empno = 7499"), "20-FEB-81");
}

TEST_F(Scott, QuotedNamesKeepTheirCase)
{
    s.run("create table \"Mixed\" (\"Col\" number, plain number)");
    s.run("insert into \"Mixed\" values (1, 2)");
    // An answer is either the expected rows, the error code that rows() gives for a failing query,
    // or the marker "rows" for a statement that is only executed. The update must stay last,
    // because it changes "Col" from 1 to 3 and earlier cases expect 1.
    const struct {
        const char* sql;
        const char* answer;
    } cases[] = {
        {"select \"Col\", plain, \"PLAIN\" from \"Mixed\"", "1|2|2"},
        {"select m.\"Col\" \"Total\" from \"Mixed\" m order by \"Total\"", "1"},
        {"select \"col\" from \"Mixed\"", "ORA-00904"},
        {"select count(*) from \"mixed\"", "ORA-00942"},
        {"select \"ename\" from emp", "ORA-00904"},
        {"select \"ENAME\" from emp where empno = 7369", "smith"},
        {"with \"q\" as (select \"Col\" from \"Mixed\") select count(*) from \"q\"", "1"},
        {"with \"r\" (\"c\") as (select 1 from dual), q as (select 2 \"d\" from dual) "
         "select \"r\".\"c\", q.\"d\" from \"r\", q",
         "1|2"},
        {"update \"Mixed\" set \"Col\" = 3 where \"Col\" = 1", "rows"},
    };
    for (const auto& c : cases) {
        // The conversion to std::string makes this compare characters; == on two const char
        // pointers would compare addresses.
        if (std::string(c.answer) == "rows") {
            EXPECT_EQ(s.exec(c.sql), OCI_SUCCESS) << c.sql << ": " << s.errorText();
            continue;
        }
        EXPECT_EQ(rows(s, c.sql), c.answer) << c.sql;
    }
    EXPECT_EQ(s.exec("select \"col\" from \"Mixed\""), OCI_ERROR);
    EXPECT_EQ(s.errorText(), "ORA-00904: \"col\": invalid identifier\n");
}

TEST_F(Scott, DescribedColumnsKeepTheCaseTheyWereCreatedWith)
{
    s.run("create table t (\"Mixed\" number, plain number, \"lower\" varchar2(5), \"UP\" number)");
    s.run("create table t2 as select * from t");
    s.run("create view v as select \"Mixed\", plain from t");
    // Names a query gives its columns become the table's names as Oracle spells them.
    s.run("create table t3 as select sal * 2 pay, sal \"Sal\", ename, comm + 1 \"COMM+1\" from emp");
    s.run("create table t4 as select distinct plain, \"Mixed\" m from t");
    // Most of these tables hold no rows, and the last query can return none, so the names have to
    // come from the description of the query and not from fetched data.
    const struct {
        const char* sql;
        const char* names;
    } cases[] = {
        {"select * from t", "Mixed|PLAIN|lower|UP"},
        {"select t.* from t", "Mixed|PLAIN|lower|UP"},
        {"select \"Mixed\", plain, Plain p, \"lower\" from t", "Mixed|PLAIN|P|lower"},
        {"select * from t2", "Mixed|PLAIN|lower|UP"},
        {"select * from v", "Mixed|PLAIN"},
        {"select * from t3", "PAY|Sal|ENAME|COMM+1"},
        {"select * from t4", "PLAIN|M"},
        {"select * from emp where 1 = 0", "EMPNO|ENAME|SAL|COMM|HIRED"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(columnNames(s, c.sql), c.names) << c.sql;
}

TEST_F(Scott, RownumComparedWithABind)
{
    // A row gets its rownum only as it is accepted, so the first candidate is number 1 until one
    // passes. With "rownum > 1" that candidate fails, the next is tested as 1 again, and the count
    // is 0; "rownum > 0" accepts both rows.
    const struct {
        const char* condition;
        int value;
        const char* count;
    } cases[] = {
        {"rownum > :n", 0, "2"}, {"rownum > :n", 1, "0"}, {"rownum >= :n", 1, "2"}, {"rownum >= :n", 2, "0"},
        {"rownum = :n", 1, "1"}, {"rownum = :n", 2, "0"}, {"rownum <= :n", 1, "1"}, {"rownum < :n", 1, "0"},
    };
    for (const auto& c : cases) {
        Stmt st(s, std::string("select count(*) from emp where ") + c.condition);
        OCIBind* b = nullptr;
        // OCI reads a bound variable through its address at execute time, so v has to stay alive
        // and hold its value until then.
        sb4 v = c.value;
        ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":n"), 2, &v, sizeof v,
                                      SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        ASSERT_EQ(st.execute(0), OCI_SUCCESS) << c.condition << ": " << s.errorText();
        char buf[16] = {0};
        OCIDefine* d = nullptr;
        api().OCIDefineByPos(st.h, &d, s.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
        // count(*) returns one row even when nothing matches, so the fetch must succeed for the
        // cases that expect 0 too.
        ASSERT_EQ(st.fetch(1), OCI_SUCCESS);
        EXPECT_STREQ(buf, c.count) << c.condition << " with " << c.value;
    }
}
