// Values kept to their column's declared type through the embedded client:
// what does not fit is refused as Oracle refuses it, NUMBER(p,s) values are
// rounded to their scale and CHAR values blank-padded; computed doubles show
// no more digits than they hold.
#include "OciClient.h"

#include <string>
#include <vector>

using namespace octest;

namespace {

struct FitFixture : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        ASSERT_EQ(s.logon("scott", "tiger", db.path()), OCI_SUCCESS) << s.errorText();
        s.run("create table f(v3 varchar2(3), v6 varchar2(6), c6 varchar2(6 char), ch char(4), n3 number(3), "
              "n72 number(7,2), nneg number(5,-2), nv nvarchar2(3), r raw(2), big number)");
    }
};

} // namespace

// Too large for the column: the statement fails with Oracle's error and
// nothing is stored, and the table stays readable.
TEST_F(FitFixture, ValuesThatDoNotFitAreRefused)
{
    struct Case {
        const char* insert;
        int ora;
        const char* text;
    };
    const Case cases[] = {
        {"insert into f(v3) values ('abcdef')", 12899,
         "ORA-12899: value too large for column \"SCOTT\".\"F\".\"V3\" (actual: 6, maximum: 3)"},
        // 'Müller' is six characters in seven bytes.
        {"insert into f(v6) values ('M\xC3\xBCller')", 12899,
         "ORA-12899: value too large for column \"SCOTT\".\"F\".\"V6\" (actual: 7, maximum: 6)"},
        {"insert into f(c6) values ('M\xC3\xBCller!')", 12899,
         "ORA-12899: value too large for column \"SCOTT\".\"F\".\"C6\" (actual: 7, maximum: 6)"},
        {"insert into f(ch) values ('abcde')", 12899,
         "ORA-12899: value too large for column \"SCOTT\".\"F\".\"CH\" (actual: 5, maximum: 4)"},
        {"insert into f(nv) values (N'abcd')", 12899,
         "ORA-12899: value too large for column \"SCOTT\".\"F\".\"NV\" (actual: 4, maximum: 3)"},
        {"insert into f(n3) values (123456789012)", 1438,
         "ORA-01438: value larger than specified precision allowed for this column"},
        // 999.5 rounds to 1000: four digits.
        {"insert into f(n3) values (999.5)", 1438, nullptr},
        {"insert into f(n72) values (123456.78)", 1438, nullptr},
        {"insert into f(n3) values ('abc')", 1722, nullptr},
        {"insert into f(n3) values (1e308 * 10)", 1426, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insert);
        EXPECT_EQ(s.exec(c.insert), OCI_ERROR);
        EXPECT_EQ(s.errorCode(), c.ora);
        if (c.text) {
            EXPECT_EQ(s.errorText().substr(0, std::string(c.text).size()), c.text);
        }
    }
    s.run("insert into f(v3, n3) values ('abc', 999)");
    EXPECT_EQ(s.exec("update f set v3 = 'abcd'"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 12899);
    EXPECT_EQ(s.exec("update f set n3 = n3 + 1"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1438);
    EXPECT_EQ(s.scalar("select count(*) from f"), "1");
    EXPECT_EQ(s.scalar("select v3 || n3 from f"), "abc999");
}

// What fits is stored as Oracle stores it: rounded to the scale, padded to
// the CHAR length; bound values the same as literals.
TEST_F(FitFixture, NumbersRoundAndCharsPad)
{
    s.run("insert into f(v6, c6, ch, n3, n72, nneg, nv) values ('M\xC3\xBCllr', 'M\xC3\xBCller', 'ab', 12.5, "
          "1.005, 12351, N'\xC3\xA4\xC3\xB6\xC3\xBC')");
    EXPECT_EQ(s.scalar("select n3 from f"), "13");
    EXPECT_EQ(s.scalar("select n72 from f"), "1.01");
    EXPECT_EQ(s.scalar("select nneg from f"), "12400");
    EXPECT_EQ(s.scalar("select '[' || ch || ']' from f"), "[ab  ]");
    EXPECT_EQ(s.scalar("select length(ch) from f"), "4");
    s.run("update f set n72 = -2.345, ch = 'x'");
    EXPECT_EQ(s.scalar("select n72 from f"), "-2.35");
    EXPECT_EQ(s.scalar("select '[' || ch || ']' from f"), "[x   ]");

    Stmt ins(s, "insert into f(n72, ch) values (:n, :c)");
    double n = 3.14159;
    char c[] = "z";
    OCIBind* b = nullptr;
    api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":n"), -1, &n, sizeof n, SQLT_FLT, nullptr,
                        nullptr, nullptr, 0, nullptr, 0);
    api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":c"), -1, c, 1, SQLT_CHR, nullptr,
                        nullptr, nullptr, 0, nullptr, 0);
    ASSERT_EQ(ins.execute(1), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(s.scalar("select n72 || '/' || ch from f where n72 > 3"), "3.14/z   ");
    // CHAR values compare blank-padded.
    EXPECT_EQ(s.scalar("select count(*) from f where ch = 'z'"), "1");
    EXPECT_EQ(s.scalar("select count(*) from f where ch = 'z   '"), "1");

    Stmt raw(s, "insert into f(r) values (:r)");
    unsigned char bytes[3] = {1, 2, 3};
    api().OCIBindByName(raw.h, &b, s.err, reinterpret_cast<const OraText*>(":r"), -1, bytes, 3, SQLT_BIN, nullptr,
                        nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(raw.execute(1), OCI_ERROR);
    EXPECT_EQ(s.errorText().substr(0, 77),
              "ORA-12899: value too large for column \"SCOTT\".\"F\".\"R\" (actual: 3, maximum: 2)");
}

// A bound double is kept when it has no more decimals than the scale, and is rounded half away
// from zero by its decimal digits otherwise, or refused beyond the precision.
TEST_F(FitFixture, BoundDoublesRoundToTheScale)
{
    struct Case {
        const char* column;
        double value;
        const char* stored; // nullptr: ORA-01438
    };
    const Case cases[] = {
        {"n72", 3.14, "3.14"},          {"n72", 0.3, ".3"},           {"n72", -12345.67, "-12345.67"},
        {"n72", 99999.99, "99999.99"},  {"n72", 12345.678, "12345.68"}, {"n72", 1250.255, "1250.26"},
        {"n72", 7.0, "7"},              {"n72", 0.001, "0"},          {"n72", 123456.5, nullptr},
        {"n3", 2.5, "3"},               {"n3", -2.5, "-3"},           {"n3", 999.4, "999"},
        {"n3", 999.5, nullptr},         {"nneg", 1234.5, "1200"},     {"big", 0.1, ".1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " " << c.value);
        s.run("delete from f");
        Stmt ins(s, std::string("insert into f(") + c.column + ") values (:n)");
        double n = c.value;
        OCIBind* b = nullptr;
        api().OCIBindByName(ins.h, &b, s.err, reinterpret_cast<const OraText*>(":n"), -1, &n, sizeof n, SQLT_FLT,
                            nullptr, nullptr, nullptr, 0, nullptr, 0);
        if (!c.stored) {
            EXPECT_EQ(ins.execute(1), OCI_ERROR);
            EXPECT_EQ(s.errorCode(), 1438) << s.errorText();
            continue;
        }
        ASSERT_EQ(ins.execute(1), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(s.scalar(std::string("select ") + c.column + " from f"), c.stored);
    }
}

// A column added later is kept to its type too; the triggers that do it are
// no objects of the user.
TEST_F(FitFixture, AddedColumnsAndTheDictionary)
{
    s.run("alter table f add (extra varchar2(2))");
    EXPECT_EQ(s.exec("insert into f(extra) values ('abc')"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 12899);
    EXPECT_EQ(s.scalar("select count(*) from user_objects where object_type = 'TRIGGER'"), "0");
}

// A result of NUMBER arithmetic shows the digits it holds: quotients of exact values
// in decimal, doubles of SQLite's own no more than their fifteen digits.
TEST_F(FitFixture, ComputedDoublesInventNoDigits)
{
    s.run("insert into f(big) values (12345678901234567)");
    EXPECT_EQ(s.scalar("select big / 10 from f"), "1234567890123456.7");
    EXPECT_EQ(s.scalar("select to_char(big / 10) from f"), "1234567890123456.7");
    EXPECT_EQ(s.scalar("select to_char(-big / 10) from f"), "-1234567890123456.7");
    EXPECT_EQ(s.scalar("select big / 1000 from f"), "12345678901234.567");
    EXPECT_EQ(s.scalar("select 1e20 / 10 from dual"), "10000000000000000000");
    EXPECT_EQ(s.scalar("select 1 / 4 from dual"), ".25");
}

// Arithmetic beyond what a NUMBER holds fails as Oracle's does, whether a
// function, an operator of ours or one of SQLite's overflowed; the word
// "Inf" is never shown as a number.
TEST_F(FitFixture, ArithmeticOverflowIsAnError)
{
    for (const char* sql : {"select power(10, 400) from dual", "select 1e300 * 1e300 from dual",
                            "select exp(1000) from dual", "select to_char(1e300 * -1e300) from dual",
                            "select 1e308 + 1e308 from dual", "select 1e300 / 1e-300 from dual"}) {
        EXPECT_EQ(s.scalar(sql).substr(0, 16), "error: ORA-01426") << sql;
    }
    EXPECT_EQ(s.scalar("select power(2, 10) * 1e100 / 1e100 from dual"), "1024");
}

// A table of another schema, and one created there by another session (of a SYSDBA user,
// who may), is kept to its types too, and the error names its owner.
TEST(ColumnFit, TablesOfOtherSchemas)
{
    TestDb db;
    db.addUser("HR", "hr");
    db.addUser("ADMIN", "admin", false, true);
    Session s;
    ASSERT_EQ(s.logon("admin", "admin", db.path(), OCI_SYSDBA), OCI_SUCCESS) << s.errorText();
    s.run("create table hr.jobs(id number(2), title varchar2(5))");
    EXPECT_EQ(s.exec("insert into hr.jobs values (1, 'manager')"), OCI_ERROR);
    EXPECT_EQ(s.errorText().substr(0, 81),
              "ORA-12899: value too large for column \"HR\".\"JOBS\".\"TITLE\" (actual: 7, maximum: 5)");
    s.run("rollback"); // the engine locks the whole schema file, not rows
    Session hr;
    ASSERT_EQ(hr.logon("hr", "hr", db.path()), OCI_SUCCESS) << hr.errorText();
    EXPECT_EQ(hr.exec("insert into jobs values (100, 'clerk')"), OCI_ERROR);
    EXPECT_EQ(hr.errorCode(), 1438);
}

// The rows of an array INSERT are kept to their columns as rows inserted one at a time are,
// whatever else the table has: a row that does not fit, or whose fitted key another row holds,
// fails with its offset and the rows before it stay; a table's own triggers fire for each row,
// and another schema's table is fitted for a user who may only insert into it.
TEST_F(FitFixture, ArrayInsertsFitEachRow)
{
    s.run("create table k(n number(5,2) primary key, ch char(4))");
    s.run("create table seen(n number)");
    s.run("create table t(n number(5,2), ch char(4))");
    s.run("create trigger t_seen after insert on t for each row begin insert into seen values (:new.n); end;");
    // another schema's table, on which this user may insert but not update (a session that
    // logs on after it was made)
    db.addUser("HR", "hr");
    Session hr;
    ASSERT_EQ(hr.logon("hr", "hr", db.path()), OCI_SUCCESS) << hr.errorText();
    hr.run("create table k(n number(5,2) primary key, ch char(4))");
    hr.run("grant insert, select, delete on k to scott");
    Session me;
    ASSERT_EQ(me.logon("scott", "tiger", db.path()), OCI_SUCCESS) << me.errorText();
    struct Case {
        const char* table;
        int badRow; // -1: none
        double badValue; // at badRow
        int ora;
    };
    const Case cases[] = {
        {"k", -1, 0, 0},
        {"k", 0, 1234.5, 1438},
        {"k", 40, 1234.5, 1438},
        {"k", 5, 1.0149, 1}, // stored as 1.01, which row 0 holds
        {"t", -1, 0, 0},
        {"t", 40, 1234.5, 1438},
        {"hr.k", -1, 0, 0},
        {"hr.k", 40, 1234.5, 1438},
    };
    constexpr int kRows = 70; // long enough for its rows to be fitted after them
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << " bad row " << c.badRow);
        me.run(std::string("delete from ") + c.table);
        me.run("delete from seen");
        std::vector<double> n(kRows);
        std::vector<char> ch(kRows * 3, '\0');
        for (int i = 0; i < kRows; ++i) {
            n[size_t(i)] = i + 1.005; // stored as i + 1.01
            ch[size_t(i) * 3] = 'a';
            ch[size_t(i) * 3 + 1] = char('a' + i % 26);
        }
        if (c.badRow >= 0)
            n[size_t(c.badRow)] = c.badValue;
        Stmt ins(me, std::string("insert into ") + c.table + " values (:1, :2)");
        OCIBind* b[2] = {};
        api().OCIBindByPos(
            ins.h, &b[0], me.err, 1, n.data(), sizeof(double), SQLT_FLT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        api().OCIBindByPos(ins.h, &b[1], me.err, 2, ch.data(), 3, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0);
        const sword rc = ins.execute(kRows);
        const int stored = c.badRow >= 0 ? c.badRow : kRows;
        if (c.ora == 0) {
            EXPECT_EQ(rc, OCI_SUCCESS) << me.errorText();
        } else {
            ASSERT_EQ(rc, OCI_ERROR);
            EXPECT_EQ(me.errorCode(), c.ora) << me.errorText();
            ub4 offset = 99;
            api().OCIAttrGet(me.err, OCI_HTYPE_ERROR, &offset, nullptr, OCI_ATTR_DML_ROW_OFFSET, me.err);
            EXPECT_EQ(offset, ub4(c.badRow));
        }
        const std::string table = c.table;
        std::string rows;
        for (int i = 0; i < stored; ++i)
            rows += (i ? "," : "") + std::to_string(i + 1) + ".01[a" + char('a' + i % 26) + "  ]";
        EXPECT_EQ(
            me.scalar("select listagg(n || '[' || ch || ']', ',') within group (order by n) from " + table), rows);
        EXPECT_EQ(me.scalar("select count(*) from seen"), table == "t" ? std::to_string(stored) : "0");
    }
}
