// Anonymous PL/SQL blocks through the embedded client's C interface, with the
// answers the server gives for the same blocks.
#include "OciClient.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>

using namespace octest;

namespace {

struct PlSqlFixture : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        logonWithSmallEmp(s, db);
        if (HasFatalFailure())
            return;
    }

    struct BlockAnswer {
        const char* block;
        const char* expected; // what the block gives :r
    };
    // Each block's answer, its changes undone before the next block runs.
    void expectAnswersUndone(std::initializer_list<BlockAnswer> cases)
    {
        for (const BlockAnswer& c : cases) {
            EXPECT_EQ(blockResult(s, c.block), c.expected) << c.block;
            s.run("rollback");
        }
    }
};

// String binds of a block, in and out: name -> value ("<null>" for NULL).
struct Binds {
    struct Buf {
        char data[512] = {};
        sb2 ind = -1;
        ub2 len = 0;
    };
    std::map<std::string, Buf> bufs;

    void set(const std::string& name, const char* value)
    {
        Buf& b = bufs[name];
        if (value) {
            std::strncpy(b.data, value, sizeof b.data - 1);
            b.ind = 0;
        }
    }
    std::string get(const std::string& name) const
    {
        const Buf& b = bufs.at(name);
        return b.ind == -1 ? std::string("<null>") : std::string(b.data);
    }
};

// Prepares the block, binds every name of `binds`, executes it; the status.
sword runBlock(Session& s, const std::string& sql, Binds& binds)
{
    Stmt st(s, sql);
    for (auto& [name, b] : binds.bufs) {
        OCIBind* h = nullptr;
        sword rc = api().OCIBindByName(st.h, &h, s.err, reinterpret_cast<const OraText*>(name.c_str()), -1, b.data,
                                       sizeof b.data, SQLT_STR, &b.ind, nullptr, nullptr, 0, nullptr, 0);
        if (rc != OCI_SUCCESS)
            return rc;
    }
    return st.execute(1);
}

// Runs a block that writes :r and gives what it wrote.
std::string result(Session& s, const std::string& sql)
{
    Binds b;
    b.set(":r", nullptr);
    sword rc = runBlock(s, sql, b);
    if (rc != OCI_SUCCESS)
        return "error " + s.errorText();
    return b.get(":r");
}

} // namespace

TEST_F(PlSqlFixture, DeclarationsControlFlowAndNestedBlocks)
{
    struct Case {
        const char* block;
        const char* expected;
    } cases[] = {
        {"declare n number := 2; v varchar2(10) default 'x'; c constant number := 3; begin :r := n * c || v; end;", "6x"},
        {"declare n number := 5; begin if n < 3 then :r := 'a'; elsif n < 10 then :r := 'b'; else :r := 'c'; end if; end;", "b"},
        // A NULL condition is not true: the ELSE branch runs.
        {"declare n number; begin if n > 1 then :r := 'y'; else :r := 'n'; end if; end;", "n"},
        {"declare i pls_integer := 0; begin loop i := i + 1; exit when i >= 4; end loop; :r := i; end;", "4"},
        {"declare i number := 1; s number := 0; begin while i <= 10 loop s := s + i; i := i + 1; end loop; :r := s; end;", "55"},
        {"declare s varchar2(50); begin for i in 1..3 loop s := s || i; end loop;\n"
         "for j in reverse 1 .. 3 loop s := s || j; end loop; :r := s; end;", "123321"},
        {"declare s varchar2(20); begin for i in 3..1 loop s := 'ran'; end loop; :r := nvl(s, 'none'); end;", "none"},
        {"declare s varchar2(20); begin for i in 1..5 loop continue when mod(i, 2) = 0; s := s || i; end loop; :r := s; end;", "135"},
        {"declare s varchar2(20); begin <<outer>> for i in 1..3 loop for j in 1..3 loop exit outer when j = 2; "
         "s := s || i || j; end loop; end loop; :r := s; end;", "11"},
        {"declare x number := 1; begin declare x number := 2; y number := x * 10; begin :r := x || y; end; :r := :r || x; end;", "2201"},
        {"declare ok boolean := 3 > 2; no boolean; begin if ok and not false then :r := 'yes'; end if;\n"
         "if no is null then :r := :r || '+'; end if; end;", "yes+"},
        {"declare e emp.ename%type := 'abc'; f e%type; begin f := upper(e); :r := f; end;", "ABC"},
        {"declare d date := to_date('2024-01-31', 'YYYY-MM-DD'); begin :r := to_char(d + 1, 'YYYY-MM-DD'); end;", "2024-02-01"},
        {"declare n pls_integer := 7.6; begin :r := n; end;", "8"},
        {"declare c char(3) := 'a'; begin :r := '[' || c || ']'; end;", "[a  ]"},
        {"begin :r := 'a'; return; :r := 'b'; end;", "a"},
        {"BEGIN\n  NULL;\nEND;", "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(result(s, c.block), c.expected) << c.block;
}

TEST_F(PlSqlFixture, SelectIntoDmlAndCursorAttributes)
{
    struct Case {
        const char* block;
        const char* expected;
    } cases[] = {
        {"begin select ename into :r from emp where empno = 7369; end;", "SMITH"},
        {"declare n varchar2(10); s number; begin select ename, sal into n, s from emp where empno = :id; :r := n || s; end;", nullptr},
        {"begin select ename into :r from emp where empno = -1; exception when no_data_found then :r := 'none'; end;", "none"},
        {"begin select ename into :r from emp; exception when too_many_rows then :r := 'many'; end;", "many"},
        {"begin update emp set sal = sal + 1 where deptno = 30; :r := sql%rowcount;\n"
         "if sql%found then :r := :r || 'f'; end if; if sql%notfound then :r := :r || 'n'; end if; end;", "2f"},
        {"begin delete from emp where empno = -5; :r := sql%rowcount; if sql%notfound then :r := :r || 'n'; end if; end;", "0n"},
        {"declare n number := 9000; begin insert into emp(empno, ename) values (n, 'NEW' || n);\n"
         "select ename into :r from emp where empno = n; end;", "NEW9000"},
    };
    for (const Case& c : cases) {
        Binds b;
        b.set(":r", nullptr);
        if (std::strstr(c.block, ":id"))
            b.set(":id", "7499");
        ASSERT_EQ(runBlock(s, c.block, b), OCI_SUCCESS) << c.block << ": " << s.errorText();
        EXPECT_EQ(b.get(":r"), c.expected ? c.expected : "ALLEN1600") << c.block;
        s.run("rollback");
    }
    // DML inside a block is part of the session's transaction.
    ASSERT_EQ(s.exec("begin update emp set ename = 'X' where empno = 7369; end;"), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(s.scalar("select ename from emp where empno = 7369"), "X");
    s.run("rollback");
    EXPECT_EQ(s.scalar("select ename from emp where empno = 7369"), "SMITH");
}

TEST_F(PlSqlFixture, ExceptionsSqlcodeAndSqlerrm)
{
    struct Case {
        const char* block;
        const char* expected;
    } cases[] = {
        {"begin select ename into :r from emp; exception when others then :r := sqlcode || ' ' || sqlerrm; end;",
         "-1422 ORA-01422: exact fetch returns more than requested number of rows"},
        {"begin select ename into :r from emp where 1 = 0; exception when others then :r := sqlcode || ' ' || sqlerrm; end;",
         "100 ORA-01403: no data found"},
        {"declare e exception; begin raise e; exception when e then :r := sqlcode || ' ' || sqlerrm; end;",
         "1 User-Defined Exception"},
        {"begin raise_application_error(-20001, 'bad input'); exception when others then :r := sqlcode || ' ' || sqlerrm; end;",
         "-20001 ORA-20001: bad input"},
        {"declare e exception; pragma exception_init(e, 100); begin select ename into :r from emp where 1 = 0;\n"
         "exception when e then :r := 'mapped'; end;", "mapped"},
        {"declare e exception; pragma exception_init(e, -1422); begin select ename into :r from emp;\n"
         "exception when e then :r := sqlerrm; end;", "ORA-01422: exact fetch returns more than requested number of rows"},
        // a RAISE of a numbered exception carries that number's message; the application's own have none
        {"declare e exception; pragma exception_init(e, -20001); begin raise e;\n"
         "exception when others then :r := sqlcode || ' ' || sqlerrm; end;", "-20001 ORA-20001: "},
        {"declare e exception; pragma exception_init(e, -1); begin raise e;\n"
         "exception when others then :r := sqlerrm; end;", "ORA-00001: unique constraint (.) violated"},
        {"begin raise zero_divide; exception when others then :r := sqlerrm; end;", "ORA-01476: divisor is equal to zero"},
        // the lines of where it was raised are the client's stack, not part of the message
        {"begin begin raise_application_error(-20002, 'inner'); exception when others then raise; end;\n"
         "exception when others then :r := sqlerrm; end;", "ORA-20002: inner"},
        {"begin begin raise no_data_found; exception when others then raise; end;\n"
         "exception when no_data_found then :r := 'outer'; end;", "outer"},
        {"begin begin raise zero_divide; exception when no_data_found then :r := 'wrong'; end;\n"
         "exception when zero_divide or value_error then :r := 'right'; end;", "right"},
        {"begin insert into emp(empno) values (7369); exception when dup_val_on_index then :r := 'dup'; end;", "dup"},
        {"declare v varchar2(2); begin v := 'abc'; exception when value_error then :r := sqlerrm; end;",
         "ORA-06502: PL/SQL: numeric or value error: character string buffer too small"},
        {"declare n number; begin n := 'x1'; exception when value_error then :r := 'conv'; end;", "conv"},
        {"begin :r := sqlcode || ' ' || sqlerrm; end;", "0 ORA-0000: normal, successful completion"},
        // SQLERRM of a number: the message file's text with its arguments left empty
        {"begin :r := sqlerrm(-1); end;", "ORA-00001: unique constraint (.) violated"},
        {"begin :r := sqlerrm(-2291); end;", "ORA-02291: integrity constraint (.) violated - parent key not found"},
        {"begin :r := sqlerrm(-54); end;", "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"},
        {"begin :r := sqlerrm(100); end;", "ORA-01403: no data found"},
        {"begin :r := sqlerrm(0); end;", "ORA-0000: normal, successful completion"},
        {"begin :r := sqlerrm(-20001); end;", "ORA-20001: "},
        {"begin :r := sqlerrm(7); end;", "-7: non-ORACLE exception "},
        {"begin :r := sqlerrm(-123456); end;", "ORA-123456: Message 123456 not found;  product=RDBMS; facility=ORA"},
        {"declare n number := -1476; begin :r := sqlerrm(n); end;", "ORA-01476: divisor is equal to zero"},
        // a variable of that name is the variable
        {"declare sqlerrm varchar2(9) := 'mine'; begin :r := sqlerrm; end;", "mine"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(result(s, c.block), c.expected) << c.block;
}

// What reaches the client when a block fails, as the server reports it.
TEST_F(PlSqlFixture, UnhandledErrorsAndCompileErrors)
{
    struct Case {
        const char* block;
        int code;
        const char* text; // part of the message
    } cases[] = {
        {"begin select ename into :r from emp where 1 = 0; end;", 1403, "ORA-01403: no data found"},
        {"declare e exception; begin raise e; end;", 6510, "ORA-06510: PL/SQL: unhandled user-defined exception"},
        {"declare e exception; pragma exception_init(e, -20001); begin raise e; end;", 20001,
         "ORA-20001: \nORA-06512: at line 1"},
        // an error that leaves the block names the line of the statement that raised it
        {"begin raise_application_error(-20999, 'Stopped: ' || 42); end;", 20999,
         "ORA-20999: Stopped: 42\nORA-06512: at line 1"},
        {"begin\n  null;\n  if 1 = 1 then\n    raise_application_error(-20001, 'x');\n  end if;\nend;", 20001,
         "ORA-20001: x\nORA-06512: at line 4"},
        {"begin\n  select ename into :r from emp where 1 = 0;\nexception when others then\n  raise;\nend;", 1403,
         "ORA-01403: no data found\nORA-06512: at line 4"},
        {"begin\n  insert into emp(empno) values (7369);\nend;", 1, "\nORA-06512: at line 2"},
        {"begin raise_application_error(-1, 'x'); end;", 21000, "is out of range"},
        {"begin\n  if 1 = 1 then null;\nend;", 6550, "line 3, column 4:\nPLS-00103: Encountered the symbol"},
        {"begin x := 1; end;", 6550, "line 1, column 7:\nPLS-00201: identifier 'X' must be declared"},
        {"declare c constant number := 1; begin c := 2; end;", 6550, "PLS-00363"},
        {"begin :r := nosuchname + 1; end;", 6550, "PLS-00201: identifier 'NOSUCHNAME' must be declared"},
        {"declare v varchar2; begin null; end;", 6550, "PLS-00215"},
        {"begin select 1 from dual; end;", 6550, "PLS-00428"},
        {"begin raise; end;", 6550, "PLS-00367"},
        {"begin exit; end;", 6550, "PLS-00376"},
        {"begin <<a>> loop exit b; end loop; end;", 6550, "PLS-00373"},
        {"declare e exception; pragma exception_init(e, -1403); begin null; end;", 6550, "PLS-00701"},
        {"begin null; end; begin", 6550, "PLS-00103"},
        // a table that does not exist is a fault of the text, found before anything runs
        {"begin select ename into :r from no_such_table; end;", 6550,
         "ORA-06550: line 1, column 33:\nPL/SQL: ORA-00942: table or view does not exist\n"
         "ORA-06550: line 1, column 7:\nPL/SQL: SQL Statement ignored"},
        // A schema that holds no file system has no such package.
        {"begin \"VORN\".\"DELETE\"(P_ITEMNAME => :r); end;", 6550, "PLS-00201: identifier 'VORN' must be declared"},
        // Beyond what the engine runs: ORA-03001, before anything ran.
        {"begin execute immediate 'select ename from emp' bulk collect into :r; end;", 6550,
         "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list"},
        {"declare type nt is table of number; n nt; begin\n"
         "execute immediate 'delete from emp returning sal into :s' returning bulk collect into n; end;", 3001, "ORA-03001"},
        {"declare type rc is ref cursor; begin null; end;", 3001, "ORA-03001"},
        {"begin goto done; <<done>> null; end;", 3001, "ORA-03001"},
    };
    for (const Case& c : cases) {
        Binds b;
        b.set(":r", nullptr);
        EXPECT_EQ(runBlock(s, c.block, b), OCI_ERROR) << c.block;
        EXPECT_EQ(s.errorCode(), c.code) << c.block << ": " << s.errorText();
        EXPECT_NE(s.errorText().find(c.text), std::string::npos) << c.block << ": " << s.errorText();
        if (c.code == 6550 || c.code == 3001) { // faults of the text are not at a line of a run
            EXPECT_EQ(s.errorText().find("ORA-06512"), std::string::npos) << c.block << ": " << s.errorText();
        }
    }
}

// An unhandled error undoes the block's own changes, and only those.
TEST_F(PlSqlFixture, FailedBlockRollsBackItsOwnWork)
{
    s.run("insert into emp(empno, ename) values (1, 'BEFORE')");
    EXPECT_EQ(s.exec("begin insert into emp(empno, ename) values (2, 'INSIDE'); update emp set sal = 0;\n"
                     "raise_application_error(-20002, 'no'); end;"),
              OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 20002);
    EXPECT_EQ(s.scalar("select count(*) from emp where empno in (1, 2)"), "1");
    EXPECT_EQ(s.scalar("select sal from emp where empno = 7369"), "800");
    // A handled error keeps what ran before it.
    ASSERT_EQ(s.exec("begin insert into emp(empno) values (3); insert into emp(empno) values (3);\n"
                     "exception when dup_val_on_index then null; end;"),
              OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(s.scalar("select count(*) from emp where empno = 3"), "1");
    // A savepoint the block made outlives it.
    s.run("begin savepoint sp; delete from emp; end;");
    s.run("rollback to sp");
    EXPECT_EQ(s.scalar("select count(*) from emp where empno = 7369"), "1");
}

// A placeholder left unbound fails the block before it runs, whatever its handlers.
TEST_F(PlSqlFixture, UnboundPlaceholderFailsBeforeTheBlockRuns)
{
    EXPECT_EQ(s.exec("begin insert into emp(empno) values (5); :x := 1; exception when others then null; end;"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1008);
    EXPECT_EQ(s.scalar("select count(*) from emp where empno = 5"), "0");
}

// Bound by position, a block's placeholders are its distinct names in the order they first
// appear: a name used again takes no position of its own.
TEST_F(PlSqlFixture, PositionalBindsCountDistinctNames)
{
    Stmt st(s, "begin :x := :y || '-' || :x; :z := :y; end;");
    char x[32] = "a", y[32] = "b", z[32] = {};
    sb2 zInd = -1;
    OCIBind* h[3] = {};
    ASSERT_EQ(api().OCIBindByPos(st.h, &h[0], s.err, 1, x, sizeof x, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(api().OCIBindByPos(st.h, &h[1], s.err, 2, y, sizeof y, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(api().OCIBindByPos(st.h, &h[2], s.err, 3, z, sizeof z, SQLT_STR, &zInd, nullptr, nullptr, 0, nullptr, 0),
              OCI_SUCCESS);
    ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    EXPECT_STREQ(x, "b-a");
    EXPECT_STREQ(z, "b");
    // and the same handle runs the block again with its values as they are now
    ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    EXPECT_STREQ(x, "b-b-a");
}

// The statements of a loop run again each round against the rows as the earlier rounds left
// them, whether they change rows or read them.
TEST_F(PlSqlFixture, LoopStatementsSeeTheRowsOfEarlierRounds)
{
    expectAnswersUndone({
        // each INSERT's subquery counts the rows the rounds before inserted: 0, 1, 2
        {"declare c number; begin for i in 1 .. 3 loop\n"
         "insert into emp (empno, ename, sal) values (9000 + i, 'L' || i, (select count(*) from emp where empno > 9000));\n"
         "select count(*) into c from emp where empno > 9000; end loop;\n"
         "select c || '/' || sum(sal * (empno - 9000)) into :r from emp where empno > 9000; end;",
         "3/8"},
        {"declare t number := 0; v number; begin for i in 1 .. 4 loop\n"
         "update emp set sal = sal + i where empno = 7369; select sal into v from emp where empno = 7369;\n"
         "t := t + v; end loop; :r := t; end;",
         "3220"},
        {"declare n number; begin for i in 1 .. 3 loop delete from emp where empno = (select min(empno) from emp);\n"
         "end loop; select count(*) into n from emp; :r := n || sql%rowcount; end;",
         "01"},
    });
}

// A name that is both a column of a table the statement names and a variable of the block is
// the column; only in the VALUES of an INSERT and the targets of INTO does the variable stand.
TEST_F(PlSqlFixture, ColumnsTakePrecedenceOverVariablesOfTheirName)
{
    expectAnswersUndone({
        // sal = sal + 1 raises the column; empno = empno holds for every row
        {"declare sal number := 5000; begin update emp set sal = sal + 1 where empno = 7369;\n"
         "select sal into :r from emp where empno = 7369; end;",
         "801"},
        {"declare empno number := 7369; n number; begin select count(*) into n from emp where empno = empno;\n"
         ":r := n; end;",
         "3"},
        // the column list names columns, the VALUES the variables
        {"declare empno number := 9001; ename varchar2(10) := 'NEW'; begin\n"
         "insert into emp (empno, ename) values (empno, ename);\n"
         "select ename into :r from emp where emp.empno = 9001; end;",
         "NEW"},
        // INTO names the variable, the select list the column
        {"declare ename varchar2(10); begin select ename into ename from emp where empno = 7521; :r := ename; end;",
         "WARD"},
        // the same in a cursor FOR loop's query
        {"declare sal number := 0; t number := 0; begin for r in (select sal from emp where sal > sal) loop\n"
         "t := t + 1; end loop; for r in (select ename from emp where sal = 800) loop :r := r.ename || t; end loop; end;",
         "SMITH0"},
    });
}

// The runner's own names for its variables are no bind names of a client.
TEST_F(PlSqlFixture, InternalBindNamesAreRefused)
{
    for (const char* name : {"qz#0", "qz#99"}) {
        Binds b;
        b.set(std::string(":\"") + name + "\"", "1");
        EXPECT_EQ(runBlock(s, std::string("declare n number := 1; begin select n into :\"") + name + "\" from dual; end;", b),
                  OCI_ERROR)
            << name;
        EXPECT_EQ(s.errorCode(), 1036) << name;
    }
}

// Nesting beyond the limit is a compile error, never a crash.
TEST_F(PlSqlFixture, DeepNestingIsRefused)
{
    std::string blocks, ifs;
    for (int i = 0; i < 5000; ++i) {
        blocks += "begin ";
        ifs += "if 1 = 1 then ";
    }
    blocks += "null;";
    ifs += "null;";
    for (int i = 0; i < 5000; ++i) {
        blocks += " end;";
        ifs += " end if;";
    }
    EXPECT_EQ(s.exec(blocks), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 6550);
    EXPECT_EQ(s.exec("begin " + ifs + " end;"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 6550);
}

// A break ends a loop that never ends by itself, even one that handles every error.
TEST_F(PlSqlFixture, BreakEndsARunningLoop)
{
    std::atomic<bool> stop{false};
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        while (!stop) {
            api().OCIBreak(s.svc, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    sword rc = s.exec("declare n number := 0; begin loop begin n := n + 1; exception when others then null; end; end loop; end;");
    stop = true;
    breaker.join();
    EXPECT_EQ(rc, OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1013) << s.errorText();
    EXPECT_EQ(s.scalar("select 2 from dual"), "2");
}

// The blocks the programs send, as they send them.
TEST_F(PlSqlFixture, BlocksTheProgramsSend)
{
    s.run("create table dept(deptno number(2), dname varchar2(14))");
    s.run("create synonym staff for emp");
    s.run("create public synonym everyone for emp");
    const char* resolve =
        "declare\n  t_owner varchar2(30);\n  t_name  varchar2(30);\nbegin\n  :sub_object := :part2;\n"
        "  if (:part2 is null) or (:part1 != user) then\n    begin\n      select object_type, user, :part1\n"
        "      into :object_type, :object_owner, :object_name\n      from sys.all_objects\n      where owner = user\n"
        "      and object_name = :part1\n      and object_type in ('TABLE', 'VIEW', 'SYNONYM')\n      and rownum = 1;\n"
        "      if :object_type = 'SYNONYM' then\n        select s.table_owner, s.table_name\n          into t_owner, t_name\n"
        "          from sys.all_synonyms s\n         where s.synonym_name = :part1\n           and s.owner = user\n"
        "           and rownum = 1;\n        select o.object_type, o.owner, o.object_name\n"
        "          into :object_type, :object_owner, :object_name\n          from sys.all_objects o \n"
        "         where o.owner = t_owner\n           and o.object_name = t_name\n"
        "           and object_type in ('TABLE', 'VIEW')\n           and rownum = 1;\n      end if;\n"
        "      :sub_object := :part2;\n      if :part3 is not null then\n        :sub_object := :sub_object || '.' || :part3;\n"
        "      end if;\n      return;\n    exception\n      when no_data_found then null;\n    end;\n  end if;\n  begin\n"
        "    select s.table_owner, s.table_name\n      into t_owner, t_name\n      from sys.all_synonyms s\n"
        "     where s.synonym_name = :part1\n       and s.owner = 'PUBLIC'\n       and rownum = 1;\n"
        "    select o.object_type, o.owner, o.object_name\n      into :object_type, :object_owner, :object_name\n"
        "      from sys.all_objects o \n     where o.owner = t_owner\n       and o.object_name = t_name\n"
        "       and object_type in ('TABLE', 'VIEW')\n       and rownum = 1;\n    return;\n  exception\n"
        "    when no_data_found then null;\n  end;\n  :sub_object := :part3;\n  begin\n"
        "    select o.object_type, o.owner, o.object_name\n      into :object_type, :object_owner, :object_name\n"
        "      from sys.all_objects o\n     where o.owner = :part1\n       and o.object_name = :part2\n"
        "       and object_type in ('TABLE', 'VIEW')\n       and rownum = 1;\n    return;\n  exception\n"
        "    when no_data_found then null;\n  end;\n  :object_owner := null;\n  :object_type := null;\n"
        "  :object_name := null;\n  :sub_object := null;\nend;";
    struct Case {
        const char *part1, *part2, *part3;
        const char *type, *owner, *name, *sub;
    } cases[] = {
        {"EMP", nullptr, nullptr, "TABLE", "SCOTT", "EMP", "<null>"},
        {"EMP", "ENAME", nullptr, "TABLE", "SCOTT", "EMP", "ENAME"},
        {"STAFF", nullptr, nullptr, "TABLE", "SCOTT", "EMP", "<null>"},
        {"EVERYONE", nullptr, nullptr, "TABLE", "SCOTT", "EMP", "<null>"},
        {"SCOTT", "DEPT", "DNAME", "TABLE", "SCOTT", "DEPT", "DNAME"},
        {"NOTHING", nullptr, nullptr, "<null>", "<null>", "<null>", "<null>"},
    };
    for (const Case& c : cases) {
        Binds b;
        b.set(":part1", c.part1);
        b.set(":part2", c.part2);
        b.set(":part3", c.part3);
        for (const char* out : {":object_type", ":object_owner", ":object_name", ":sub_object"})
            b.set(out, nullptr);
        ASSERT_EQ(runBlock(s, resolve, b), OCI_SUCCESS) << c.part1 << ": " << s.errorText();
        EXPECT_EQ(b.get(":object_type"), c.type) << c.part1;
        EXPECT_EQ(b.get(":object_owner"), c.owner) << c.part1;
        EXPECT_EQ(b.get(":object_name"), c.name) << c.part1;
        EXPECT_EQ(b.get(":sub_object"), c.sub) << c.part1;
    }

    // Module and action, and the defaults of a table's columns.
    Binds app;
    app.set(":action", "Report");
    EXPECT_EQ(runBlock(s, "begin sys.dbms_application_info.set_module('Dravik', :action); end;", app), OCI_SUCCESS)
        << s.errorText();
    Binds defaults;
    defaults.set(":EMPNO", nullptr);
    defaults.set(":ENAME", nullptr);
    ASSERT_EQ(runBlock(s, "begin\n  :EMPNO := 10 * 2;\n  :ENAME := user;\nend;", defaults), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(defaults.get(":EMPNO"), "20");
    EXPECT_EQ(defaults.get(":ENAME"), "SCOTT");
}

// DBMS_OUTPUT keeps the session's lines between calls until they are read.
TEST_F(PlSqlFixture, DbmsOutputLines)
{
    // Without ENABLE nothing is kept.
    s.run("begin dbms_output.put_line('lost'); end;");
    s.run("begin dbms_output.enable; dbms_output.put_line('one'); dbms_output.put('t'); dbms_output.put('wo');\n"
          "dbms_output.new_line; dbms_output.put_line(3); end;");
    s.run("begin sys.dbms_output.put_line(null); dbms_output.put('unfinished'); end;");
    std::vector<std::string> lines;
    for (;;) {
        Binds b;
        b.set(":line", nullptr);
        b.set(":status", nullptr);
        ASSERT_EQ(runBlock(s, "begin dbms_output.get_line(:line, :status); end;", b), OCI_SUCCESS) << s.errorText();
        if (b.get(":status") != "0") {
            EXPECT_EQ(b.get(":status"), "1");
            EXPECT_EQ(b.get(":line"), "<null>");
            break;
        }
        lines.push_back(b.get(":line"));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "3", "<null>"}));

    // GET_LINES into an array bind, with the count in and out.
    s.run("begin dbms_output.put_line('a'); dbms_output.put_line('b'); dbms_output.put_line('c'); end;");
    {
        Stmt st(s, "begin dbms_output.get_lines(:lines, :n); end;");
        char buf[4][10] = {};
        sb2 ind[4] = {};
        ub2 len[4] = {};
        ub4 count = 0;
        sb4 n = 2;
        OCIBind* b = nullptr;
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":lines"), -1, buf, 10, SQLT_STR, ind,
                            len, nullptr, 4, &count, 0);
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":n"), -1, &n, 4, SQLT_INT, nullptr,
                            nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(n, 2);
        EXPECT_EQ(count, 2u);
        EXPECT_STREQ(buf[0], "a");
        EXPECT_STREQ(buf[1], "b");
    }
    // A PUT after reading starts a new buffer; DISABLE drops it.
    s.run("begin dbms_output.put_line('fresh'); end;");
    EXPECT_EQ(result(s, "declare st number; begin dbms_output.get_line(:r, st); end;"), "fresh");
    s.run("begin dbms_output.put_line('x'); dbms_output.disable; dbms_output.put_line('y'); end;");
    EXPECT_EQ(result(s, "declare st number; begin dbms_output.get_line(:r, st); end;"), "<null>");

    // The buffer has the size ENABLE gave it.
    EXPECT_EQ(s.exec("begin dbms_output.enable(2000); for i in 1..100 loop dbms_output.put_line(rpad('x', 100, 'x')); end loop; end;"),
              OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 20000);
    EXPECT_NE(s.errorText().find("ORU-10027: buffer overflow, limit of 2000 bytes"), std::string::npos) << s.errorText();
}

// OPEN :c FOR gives the client a statement to define and fetch, with the
// values the block had when it opened it.
TEST_F(PlSqlFixture, RefCursorOutBind)
{
    OCIStmt* cur = nullptr;
    ASSERT_EQ(api().OCIHandleAlloc(s.env, reinterpret_cast<dvoid**>(&cur), OCI_HTYPE_STMT, 0, nullptr), OCI_SUCCESS);
    {
        Stmt st(s, "declare d number := :dept; begin open :c for select ename, sal from emp where deptno = d order by ename;\n"
                   "d := 0; end;");
        sb4 dept = 30;
        OCIBind* b = nullptr;
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":dept"), -1, &dept, 4, SQLT_INT,
                            nullptr, nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":c"), -1, &cur, 0, SQLT_RSET,
                                      nullptr, nullptr, nullptr, 0, nullptr, 0),
                  OCI_SUCCESS)
            << s.errorText();
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    }
    ub4 cols = 0;
    api().OCIAttrGet(cur, OCI_HTYPE_STMT, &cols, nullptr, OCI_ATTR_PARAM_COUNT, s.err);
    EXPECT_EQ(cols, 2u);
    char name[11] = {};
    double sal = 0;
    OCIDefine* d = nullptr;
    api().OCIDefineByPos(cur, &d, s.err, 1, name, sizeof name, SQLT_STR, nullptr, nullptr, nullptr, 0);
    api().OCIDefineByPos(cur, &d, s.err, 2, &sal, sizeof sal, SQLT_FLT, nullptr, nullptr, nullptr, 0);
    std::vector<std::string> rows;
    while (api().OCIStmtFetch2(cur, s.err, 1, OCI_FETCH_NEXT, 0, 0) == OCI_SUCCESS)
        rows.push_back(std::string(name) + "=" + std::to_string(static_cast<int>(sal)));
    EXPECT_EQ(rows, (std::vector<std::string>{"ALLEN=1600", "WARD=1250"}));
    api().OCIHandleFree(cur, OCI_HTYPE_STMT);

    // A cursor bind of another type is a wrong type.
    Binds b;
    b.set(":c", nullptr);
    EXPECT_EQ(runBlock(s, "begin open :c for select 1 from dual; end;", b), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 6550);
}

// The LOB routines on a temporary LOB bound by the client.
TEST_F(PlSqlFixture, DbmsLobTrimAndAppend)
{
    OCILobLocator* lob = nullptr;
    api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&lob), OCI_DTYPE_LOB, 0, nullptr);
    ASSERT_EQ(api().OCILobCreateTemporary(s.svc, s.err, lob, 0, 1, OCI_TEMP_CLOB, FALSE, OCI_DURATION_SESSION),
              OCI_SUCCESS);
    std::string text = "old text";
    ub4 amount = static_cast<ub4>(text.size());
    ASSERT_EQ(api().OCILobWrite(s.svc, s.err, lob, &amount, 1, text.data(), amount, OCI_ONE_PIECE, nullptr, nullptr, 0, 1),
              OCI_SUCCESS);
    auto run = [&](const char* sql) {
        Stmt st(s, sql);
        OCIBind* b = nullptr;
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":x"), -1, &lob, sizeof(void*), SQLT_CLOB,
                            nullptr, nullptr, nullptr, 0, nullptr, 0);
        return st.execute(1);
    };
    ASSERT_EQ(run("declare x clob := 'new ' || 'value'; begin sys.dbms_lob.trim(:x, 0); sys.dbms_lob.append(:x, x);\n"
                  "dbms_lob.writeappend(:x, 2, '!?x'); end;"),
              OCI_SUCCESS)
        << s.errorText();
    char buf[64] = {};
    amount = 0;
    ASSERT_EQ(api().OCILobRead(s.svc, s.err, lob, &amount, 1, buf, sizeof buf, nullptr, nullptr, 0, 1), OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(std::string(buf, amount), "new value!?");
    EXPECT_EQ(run("begin dbms_lob.trim(:x, 100); end;"), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 22926);
    api().OCILobFreeTemporary(s.svc, s.err, lob);
    api().OCIDescriptorFree(lob, OCI_DTYPE_LOB);
}

// RETURNING ... INTO in plain statements and in blocks.
TEST_F(PlSqlFixture, ReturningInto)
{
    // The rowid returned finds its row again.
    Binds ins;
    ins.set(":rid", nullptr);
    ins.set(":name", nullptr);
    ASSERT_EQ(runBlock(s, "insert into emp(empno, ename) values (9001, 'RET') returning rowid, lower(ename) into :rid, :name", ins),
              OCI_SUCCESS)
        << s.errorText();
    EXPECT_EQ(ins.get(":name"), "ret");
    // a statement of the client's fails as itself, at no line of a block
    Binds dup;
    dup.set(":rid", nullptr);
    EXPECT_EQ(runBlock(s, "insert into emp(empno) values (9001) returning rowid into :rid", dup), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1);
    EXPECT_EQ(s.errorText().find("ORA-06512"), std::string::npos) << s.errorText();
    // ... also when its table does not exist (the rowid is no plain value: the engine's own way)
    EXPECT_EQ(runBlock(s, "insert into no_such_table(a) values (1) returning rowid into :rid", dup), OCI_ERROR);
    EXPECT_EQ(s.errorText(), "ORA-00942: table or view does not exist\n");
    Binds find;
    find.set(":rid", ins.get(":rid").c_str());
    find.set(":r", nullptr);
    ASSERT_EQ(runBlock(s, "begin select empno into :r from emp where rowid = :rid; end;", find), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(find.get(":r"), "9001");

    Binds upd;
    upd.set(":sal", nullptr);
    {
        Stmt st(s, "update emp set sal = sal * 2 where empno = 7369 returning sal into :sal");
        double sal = 0;
        OCIBind* b = nullptr;
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":sal"), -1, &sal, 8, SQLT_FLT, nullptr,
                            nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(sal, 1600.0);
        EXPECT_EQ(st.attrUb4(OCI_ATTR_ROW_COUNT), 1u);
    }
    // More rows than a plain bind takes: ORA-01422, and the statement is undone.
    Binds many;
    many.set(":n", nullptr);
    EXPECT_EQ(runBlock(s, "update emp set sal = 1 returning ename into :n", many), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 1422);
    EXPECT_EQ(s.scalar("select count(*) from emp where sal = 1"), "0");
    // Several rows fill the elements of an array bind.
    {
        Stmt st(s, "delete from emp where deptno = 30 returning ename into :names");
        char names[4][11] = {};
        sb2 ind[4] = {};
        ub2 len[4] = {};
        ub4 count = 0;
        OCIBind* b = nullptr;
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":names"), -1, names, 11, SQLT_STR, ind,
                            len, nullptr, 4, &count, 0);
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
        EXPECT_EQ(count, 2u);
        std::set<std::string> got{names[0], names[1]};
        EXPECT_EQ(got, (std::set<std::string>{"ALLEN", "WARD"}));
    }
    s.run("rollback");

    struct Case {
        const char* block;
        const char* expected;
    } cases[] = {
        {"declare n number; begin insert into emp(empno) values (42) returning empno + 1 into n; :r := n; end;", "43"},
        {"declare n varchar2(10); begin update emp set ename = 'Z' where empno = -1 returning ename into n;\n"
         ":r := nvl(n, 'none') || sql%rowcount; end;", "none0"},
        {"declare n varchar2(10); begin update emp set sal = 1 returning ename into n;\n"
         "exception when too_many_rows then :r := 'many'; end;", "many"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(result(s, c.block), c.expected) << c.block;
        s.run("rollback");
    }

    // A LOB column returned into a locator reads as stored.
    s.run("create table docs(id number, body clob)");
    OCILobLocator* lob = nullptr;
    api().OCIDescriptorAlloc(s.env, reinterpret_cast<dvoid**>(&lob), OCI_DTYPE_LOB, 0, nullptr);
    {
        Stmt st(s, "insert into docs values (1, empty_clob()) returning body into :b");
        OCIBind* b = nullptr;
        api().OCIBindByName(st.h, &b, s.err, reinterpret_cast<const OraText*>(":b"), -1, &lob, sizeof(void*), SQLT_CLOB,
                            nullptr, nullptr, nullptr, 0, nullptr, 0);
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
    }
    ub4 n = 99;
    EXPECT_EQ(api().OCILobGetLength(s.svc, s.err, lob, &n), OCI_SUCCESS) << s.errorText();
    EXPECT_EQ(n, 0u);
    api().OCIDescriptorFree(lob, OCI_DTYPE_LOB);
}
