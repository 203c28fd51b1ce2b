// Database triggers: timing, level, events, WHEN, :NEW and :OLD, the conditional predicates,
// errors that undo the statement, ENABLE / DISABLE, and the dictionary, as the PL/SQL
// Language Reference and the Database Reference describe them.
#include "OciClient.h"
#include "OtherProcess.h"

#include <string>


using namespace octest;

namespace {

struct Triggers : ::testing::Test {
    TestDb db;
    Session s;
    void SetUp() override
    {
        logonWithSmallEmp(s, db);
        if (HasFatalFailure())
            return;
        s.run("create table audit_log(seq number, what varchar2(200))");
        s.run("create sequence audit_seq");
    }
    void create(const std::string& sql) { ASSERT_EQ(s.exec(sql), OCI_SUCCESS) << sql << ": " << s.errorText(); }
    std::string log()
    {
        return s.scalar("select listagg(what, '; ') within group (order by seq) from audit_log");
    }
    std::string failure(const std::string& sql)
    {
        if (s.exec(sql) == OCI_SUCCESS)
            return "success";
        return s.errorText();
    }
};

TEST_F(Triggers, FiringOrderLevelsAndEvents)
{
    create("create trigger emp_bs before insert or update or delete on emp\n"
           "begin insert into audit_log values (audit_seq.nextval, 'before statement'); end;");
    create("create trigger emp_br before insert or update or delete on emp for each row\n"
           "begin\n"
           "  insert into audit_log values (audit_seq.nextval, case when inserting then 'bi ' || :new.ename\n"
           "    when updating then 'bu ' || :old.sal || '>' || :new.sal else 'bd ' || :old.ename end);\n"
           "end;");
    create("create trigger emp_ar after insert or update or delete on emp for each row\n"
           "begin insert into audit_log values (audit_seq.nextval, 'ar'); end;");
    create("create trigger emp_as after insert or update or delete on emp\n"
           "begin insert into audit_log values (audit_seq.nextval, 'after statement'); end;");
    s.run("insert into emp values (9000, 'NEW', 100, 10)");
    EXPECT_EQ(log(), "before statement; bi NEW; ar; after statement");
    s.run("delete from audit_log");
    s.run("update emp set sal = sal + 1 where deptno = 30");
    EXPECT_EQ(log(), "before statement; bu 1600>1601; ar; bu 1250>1251; ar; after statement");
    s.run("delete from audit_log");
    // statement triggers fire for a statement that changes no row; row triggers do not
    s.run("delete from emp where empno = 1");
    EXPECT_EQ(log(), "before statement; after statement");
    s.run("delete from audit_log");
    s.run("delete from emp where empno = 9000");
    EXPECT_EQ(log(), "before statement; bd NEW; ar; after statement");
    // TRUNCATE fires no DELETE trigger
    s.run("delete from audit_log");
    s.run("truncate table emp");
    EXPECT_EQ(log(), "");
    EXPECT_EQ(s.scalar("select count(*) from emp"), "0");
}

TEST_F(Triggers, BeforeRowTriggersChangeTheRowWritten)
{
    s.run("create sequence emp_seq start with 8000");
    // the key a NOT NULL primary key gets from the trigger, before the constraint is checked
    create("create or replace trigger emp_defaults before insert or update on emp for each row\n"
           "begin\n"
           "  if inserting and :new.empno is null then\n"
           "    select emp_seq.nextval into :new.empno from dual;\n"
           "  end if;\n"
           "  :new.ename := upper(:new.ename);\n"
           "  if updating('SAL') and :new.sal < :old.sal then\n"
           "    :new.sal := :old.sal;\n"
           "  end if;\n"
           "end;");
    s.run("insert into emp (ename, sal) values ('king', 5000)");
    EXPECT_EQ(s.scalar("select empno || ' ' || ename || ' ' || sal from emp where empno = 8000"), "8000 KING 5000");
    // INSERT ... SELECT: each row through the trigger; a column the statement leaves out keeps its default
    s.run("create table dept_emp(id number not null primary key, ename varchar2(10), deptno number default 99)");
    create("create trigger dept_emp_id before insert on dept_emp for each row\n"
           "begin :new.id := nvl(:new.id, 0) + :new.deptno * 100 + length(:new.ename); end;");
    s.run("insert into dept_emp (ename) select ename from emp where deptno = 30");
    EXPECT_EQ(s.scalar("select listagg(id || ename, ',') within group (order by ename) from dept_emp"),
              "9905ALLEN,9904WARD");
    // UPDATE: the SET expressions read the old row; the trigger sees UPDATING('SAL') only where SAL is set
    s.run("update emp set sal = sal - 100, ename = 'smith' where empno = 7369");
    EXPECT_EQ(s.scalar("select ename || ' ' || sal from emp where empno = 7369"), "SMITH 800");
    s.run("update emp set ename = 'ward' where empno = 7521");
    EXPECT_EQ(s.scalar("select ename from emp where empno = 7521"), "WARD");
    // RETURNING gives the row as the trigger left it
    {
        Stmt st(s, "insert into emp (ename, sal) values ('blake', 2850) returning empno, ename into :id, :name");
        char id[16] = {}, name[16] = {};
        sb2 idInd = 0, nameInd = 0;
        OCIBind* b1 = nullptr;
        OCIBind* b2 = nullptr;
        ASSERT_EQ(api().OCIBindByName(st.h, &b1, s.err, reinterpret_cast<const OraText*>(":id"), -1, id, sizeof id,
                                      SQLT_STR, &idInd, nullptr, nullptr, 0, nullptr, 0), OCI_SUCCESS);
        ASSERT_EQ(api().OCIBindByName(st.h, &b2, s.err, reinterpret_cast<const OraText*>(":name"), -1, name, sizeof name,
                                      SQLT_STR, &nameInd, nullptr, nullptr, 0, nullptr, 0), OCI_SUCCESS);
        ASSERT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
        EXPECT_STREQ(id, "8001");
        EXPECT_STREQ(name, "BLAKE");
    }
    // assigning :NEW is for BEFORE row triggers only: a compile error of the trigger
    EXPECT_EQ(s.exec("create trigger emp_after after insert on emp for each row begin :new.sal := 1; end;"),
              OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(s.errorCode(), 24344);
}

TEST_F(Triggers, IdentityColumnsAndBeforeRowTriggers)
{
    s.run("create table orders (id number generated always as identity, item varchar2(10), qty number)");
    create("create trigger orders_qty before insert or update on orders for each row\n"
           "begin :new.qty := greatest(nvl(:new.qty, 1), 1); end;");
    s.run("insert into orders (item) values ('pen')");
    s.run("insert into orders (item, qty) values ('ink', -5)");
    // an UPDATE sets what it names and what the trigger changes, never the identity column
    s.run("update orders set item = upper(item)");
    EXPECT_EQ(s.scalar("select listagg(id || item || qty, ',') within group (order by id) from orders"), "1PEN1,2INK1");
    EXPECT_EQ(failure("update orders set id = 5"), "ORA-32796: cannot update a generated always identity column\n");
}

TEST_F(Triggers, WhenUpdateOfReferencingAndPredicates)
{
    create("create trigger sal_watch after update of sal, deptno on emp\n"
           "referencing old as before_row new as after_row for each row\n"
           "when (after_row.sal > before_row.sal * 1.1)\n"
           "begin\n"
           "  insert into audit_log values (audit_seq.nextval, :before_row.ename || ' ' || :before_row.sal || '>' ||\n"
           "    :after_row.sal || case when updating('DEPTNO') then ' moved' end);\n"
           "end;");
    const struct {
        const char* sql;
        const char* log;
    } cases[] = {
        {"update emp set sal = sal * 1.05", ""},                 // WHEN false for every row
        {"update emp set ename = ename || 'X'", ""},             // no column of UPDATE OF set
        {"update emp set sal = sal * 2 where empno = 7369", "SMITH 800>1600"},
        {"update emp set sal = 3000, deptno = 10 where empno = 7499", "ALLEN 1600>3000 moved"},
        {"insert into emp values (1, 'X', 1, 1)", ""},            // not an event of the trigger
    };
    for (const auto& c : cases) {
        s.run("rollback");
        s.run(c.sql);
        EXPECT_EQ(log(), c.log) << c.sql;
    }
}

TEST_F(Triggers, AnErrorUndoesTheWholeStatement)
{
    create("create trigger no_big_raise before update of sal on emp for each row\n"
           "begin\n"
           "  insert into audit_log values (audit_seq.nextval, 'checked ' || :old.ename);\n"
           "  if :new.sal > 1500 then\n"
           "    raise_application_error(-20001, 'raise too big for ' || :old.ename);\n"
           "  end if;\n"
           "end;");
    // SMITH's row was written and logged before ALLEN's failed: the statement is undone whole
    EXPECT_EQ(failure("update emp set sal = sal + 100"),
              "ORA-20001: raise too big for ALLEN\nORA-06512: at \"SCOTT.NO_BIG_RAISE\", line 4\n"
              "ORA-04088: error during execution of trigger 'SCOTT.NO_BIG_RAISE'\n");
    EXPECT_EQ(s.scalar("select sum(sal) from emp"), "3650");
    EXPECT_EQ(log(), "");
    // a statement trigger that refuses the statement
    create("create trigger emp_closed before delete on emp\n"
           "begin raise_application_error(-20002, 'closed'); end;");
    EXPECT_EQ(failure("delete from emp"), "ORA-20002: closed\nORA-06512: at \"SCOTT.EMP_CLOSED\", line 1\n"
                                          "ORA-04088: error during execution of trigger 'SCOTT.EMP_CLOSED'\n");
    EXPECT_EQ(s.scalar("select count(*) from emp"), "3");
    // the failing statement is undone, the transaction's earlier work stays
    s.run("update emp set sal = 900 where empno = 7369");
    EXPECT_NE(s.exec("update emp set sal = 9000 where empno = 7499"), OCI_SUCCESS);
    EXPECT_EQ(s.scalar("select sal from emp where empno = 7369"), "900");
}

// The mutating-table restriction: a row trigger, and a function that a DML statement calls, may
// neither read nor change the table the statement is changing; a single-row INSERT ... VALUES
// leaves its table readable, and statement triggers see it as it is.
TEST_F(Triggers, MutatingTables)
{
    create("create trigger emp_count after insert or update or delete on emp for each row\n"
           "declare n number;\n"
           "begin\n"
           "  select count(*) into n from emp;\n"
           "  insert into audit_log values (audit_seq.nextval, n);\n"
           "end;");
    create("create trigger emp_total after insert or update or delete on emp\n"
           "declare n number;\n"
           "begin\n"
           "  select sum(sal) into n from emp;\n"
           "  insert into audit_log values (audit_seq.nextval, 'total ' || n);\n"
           "end;");
    create("create function emp_avg return number is n number;\n"
           "begin\n"
           "  select avg(sal) into n from emp;\n"
           "  return n;\n"
           "end;");
    const std::string rowError = "ORA-04091: table SCOTT.EMP is mutating, trigger/function may not see it\n"
                                 "ORA-06512: at \"SCOTT.EMP_COUNT\", line 3\n"
                                 "ORA-04088: error during execution of trigger 'SCOTT.EMP_COUNT'\n";
    const struct {
        const char* sql;
        std::string answer;
    } cases[] = {
        {"insert into emp values (1, 'ONE', 100, 10)", "success"},
        {"insert into emp (empno, ename) select 2, 'TWO' from dual", rowError},
        {"update emp set sal = sal + 1 where empno = 1", rowError},
        {"delete from emp where empno = 1", rowError},
        {"begin update emp set sal = 0; end;", rowError.substr(0, rowError.size() - 1) + "\nORA-06512: at line 1\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.sql), c.answer) << c.sql;
    // the single-row INSERT's triggers saw the table with its new row; nothing else was done
    EXPECT_EQ(log(), "4; total 3750");
    EXPECT_EQ(s.scalar("select count(*) from emp"), "4");
    s.run("drop trigger emp_count");
    // a function called by a query may read the table; called by DML that changes it, not
    EXPECT_EQ(s.scalar("select round(emp_avg()) from emp where empno = 7369"), "938");
    EXPECT_EQ(failure("insert into emp (empno, sal) values (3, emp_avg())"), "success");
    EXPECT_EQ(failure("update emp set sal = emp_avg() where empno = 1"),
              "ORA-04091: table SCOTT.EMP is mutating, trigger/function may not see it\n"
              "ORA-06512: at \"SCOTT.EMP_AVG\", line 3\n");
    // its table read through a view, or a view of a view, is mutating as well; another table's view is not
    create("create view emp_v as select empno, sal from emp");
    create("create view emp_vv as select count(*) n from emp_v");
    create("create table grades (lo number, hi number)");
    create("create view grades_v as select lo from grades");
    const struct {
        const char* read;
        const char* answer;
    } throughViews[] = {
        {"select count(*) into n from emp_v", "ORA-04091: table SCOTT.EMP is mutating, trigger/function may not see it\n"},
        {"select max(sal) into n from emp_v where empno > 0", "ORA-04091: table SCOTT.EMP is mutating, trigger/function may not see it\n"},
        {"select n into n from emp_vv", "ORA-04091: table SCOTT.EMP is mutating, trigger/function may not see it\n"},
        {"select count(*) into n from grades_v", ""},
    };
    for (const auto& c : throughViews) {
        create(std::string("create or replace trigger emp_view after update on emp for each row\n"
                           "declare n number; begin ") + c.read + "; end;");
        const std::string answer = failure("update emp set sal = sal where empno = 7369");
        EXPECT_EQ(answer.substr(0, answer == "success" ? 0 : answer.find('\n') + 1), c.answer) << c.read;
    }
    s.run("drop trigger emp_view");
    // a row trigger that changes its own table
    create("create trigger emp_touch before update on emp for each row\n"
           "begin update emp set deptno = 0 where empno = 7369; end;");
    EXPECT_EQ(failure("update emp set sal = 1 where empno = 7499"),
              "ORA-04091: table SCOTT.EMP is mutating, trigger/function may not see it\n"
              "ORA-06512: at \"SCOTT.EMP_TOUCH\", line 1\n"
              "ORA-04088: error during execution of trigger 'SCOTT.EMP_TOUCH'\n");
}

TEST_F(Triggers, EnableDisableDropAndInvalid)
{
    create("create trigger emp_log after insert on emp for each row\n"
           "begin insert into audit_log values (audit_seq.nextval, :new.ename); end;");
    s.run("alter trigger emp_log disable");
    s.run("insert into emp values (1, 'A', 1, 1)");
    s.run("alter trigger emp_log enable");
    s.run("insert into emp values (2, 'B', 1, 1)");
    s.run("alter table emp disable all triggers");
    s.run("insert into emp values (3, 'C', 1, 1)");
    s.run("alter table emp enable all triggers");
    s.run("insert into emp values (4, 'D', 1, 1)");
    EXPECT_EQ(log(), "B; D");
    EXPECT_EQ(s.scalar("select status from user_triggers where trigger_name = 'EMP_LOG'"), "ENABLED");
    // a trigger that does not compile is stored INVALID; the DML of its table then fails
    EXPECT_EQ(s.exec("create or replace trigger emp_log after insert on emp for each row\n"
                     "begin\n  v_missing := 1;\nend;"),
              OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(s.errorCode(), 24344);
    EXPECT_EQ(s.scalar("select object_type || ' ' || status from user_objects where object_name = 'EMP_LOG'"),
              "TRIGGER INVALID");
    EXPECT_EQ(s.scalar("select type || ' ' || line || ',' || position || ' ' || text from user_errors where name = 'EMP_LOG'"),
              "TRIGGER 2,3 PLS-00201: identifier 'V_MISSING' must be declared");
    EXPECT_EQ(failure("insert into emp values (5, 'E', 1, 1)"),
              "ORA-04098: trigger 'SCOTT.EMP_LOG' is invalid and failed re-validation\n");
    EXPECT_EQ(s.exec("alter trigger emp_log compile"), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(s.errorCode(), 24344);
    // other statements on the table are not fired by it
    s.run("update emp set sal = 2 where empno = 4");
    s.run("drop trigger emp_log");
    s.run("insert into emp values (5, 'E', 1, 1)");
    EXPECT_EQ(s.scalar("select count(*) from user_objects where object_name = 'EMP_LOG'"), "0");
    EXPECT_EQ(failure("drop trigger emp_log"), "ORA-04080: trigger 'EMP_LOG' does not exist\n");
    // triggers have their own namespace
    create("create trigger emp before insert on emp begin null; end;");
    EXPECT_EQ(failure("create trigger emp after delete on emp begin null; end;"), "ORA-04081: trigger 'EMP' already exists\n");
    EXPECT_EQ(failure("alter trigger emp_log enable"), "ORA-04080: trigger 'EMP_LOG' does not exist\n");
}

TEST_F(Triggers, FormsNotServedAreRefused)
{
    s.run("create view emp_v as select * from emp");
    const struct {
        const char* sql;
        int code;
        const char* part;
    } cases[] = {
        {"create trigger t instead of insert on emp_v for each row begin null; end;", 3001, "INSTEAD OF"},
        {"create trigger t for insert on emp compound trigger before statement is begin null; end before statement; "
         "end;", 3001, "compound"},
        {"create trigger t after logon on database begin null; end;", 3001, "LOGON"},
        {"create trigger t before create on schema begin null; end;", 3001, "CREATE"},
        {"create trigger t before insert on emp_v for each row begin null; end;", 25001, "views"},
        {"create trigger t before insert on nosuch begin null; end;", 942, "does not exist"},
        {"create trigger t before insert on emp when (new.sal > 0) begin null; end;", 4077, "WHEN clause"},
        {"create trigger t before insert on emp begin :new.sal := 1; end;", 4082, "NEW or OLD"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(s.exec(c.sql), OCI_SUCCESS) << c.sql;
        EXPECT_EQ(s.errorCode(), c.code) << c.sql << ": " << s.errorText();
        EXPECT_NE(s.errorText().find(c.part), std::string::npos) << c.sql << ": " << s.errorText();
    }
    EXPECT_EQ(s.scalar("select count(*) from user_triggers"), "0");
}

TEST_F(Triggers, Dictionary)
{
    create("create or replace trigger emp_audit\n"
           "  after insert or update of sal on emp\n"
           "  for each row\n"
           "  when (new.sal > 1000)\n"
           "begin\n"
           "  insert into audit_log values (audit_seq.nextval, :new.ename || :new.sal || :old.sal);\n"
           "end;");
    create("create trigger emp_stmt before delete on emp disable begin null; end;");
    EXPECT_EQ(s.scalar("select trigger_type || '|' || triggering_event || '|' || table_owner || '|' || base_object_type "
                       "|| '|' || table_name || '|' || referencing_names || '|' || when_clause || '|' || status || '|' "
                       "|| action_type from user_triggers where trigger_name = 'EMP_AUDIT'"),
              "AFTER EACH ROW|INSERT OR UPDATE|SCOTT|TABLE|EMP|REFERENCING NEW AS NEW OLD AS OLD|new.sal > 1000|"
              "ENABLED|PL/SQL");
    EXPECT_EQ(s.scalar("select trigger_body from user_triggers where trigger_name = 'EMP_AUDIT'"),
              "begin\n  insert into audit_log values (audit_seq.nextval, :new.ename || :new.sal || :old.sal);\nend;");
    EXPECT_EQ(s.scalar("select trigger_type || '|' || triggering_event || '|' || status from all_triggers where owner = "
                       "'SCOTT' and trigger_name = 'EMP_STMT'"),
              "BEFORE STATEMENT|DELETE|DISABLED");
    EXPECT_EQ(s.scalar("select count(*) from dba_triggers where table_name = 'EMP'"), "2");
    // compiled again, a disabled trigger stays disabled
    s.run("alter trigger emp_stmt compile");
    EXPECT_EQ(s.scalar("select status from user_triggers where trigger_name = 'EMP_STMT'"), "DISABLED");
    EXPECT_EQ(s.scalar("select listagg(column_name || ' ' || column_list || ' ' || column_usage, ', ') within group "
                       "(order by column_name) from user_trigger_cols where trigger_name = 'EMP_AUDIT'"),
              "ENAME NO NEW IN, SAL YES NEW IN OLD IN");
    EXPECT_EQ(s.scalar("select object_type || ' ' || status from user_objects where object_name = 'EMP_AUDIT'"),
              "TRIGGER VALID");
    EXPECT_EQ(s.scalar("select type || ' ' || line || ' ' || text from user_source where name = 'EMP_AUDIT' and line = 1"),
              "TRIGGER 1 trigger emp_audit\n");
    // the triggers of a dropped table go with it
    s.run("drop table emp");
    EXPECT_EQ(s.scalar("select count(*) from user_triggers"), "0");
    EXPECT_EQ(s.scalar("select count(*) from user_objects where object_type = 'TRIGGER'"), "0");
}

TEST_F(Triggers, EveryPathOfDmlFires)
{
    create("create trigger emp_row before insert or update on emp for each row\n"
           "begin :new.ename := lower(:new.ename); end;");
    create("create trigger emp_after after insert or update or delete on emp for each row\n"
           "begin insert into audit_log values (audit_seq.nextval, nvl(:new.ename, :old.ename)); end;");
    // a PL/SQL block's statements
    s.run("begin insert into emp values (10, 'BLOCK', 1, 1); update emp set sal = 2 where empno = 10; end;");
    EXPECT_EQ(log(), "block; block");
    s.run("delete from audit_log");
    // array DML: each row
    {
        Stmt st(s, "insert into emp (empno, ename) values (:1, :2)");
        int ids[3] = {21, 22, 23};
        char names[3][8] = {"ONE", "TWO", "THREE"};
        OCIBind* b1 = nullptr;
        OCIBind* b2 = nullptr;
        ASSERT_EQ(api().OCIBindByPos(st.h, &b1, s.err, 1, ids, sizeof ids[0], SQLT_INT, nullptr, nullptr, nullptr, 0,
                                     nullptr, 0), OCI_SUCCESS);
        ASSERT_EQ(api().OCIBindByPos(st.h, &b2, s.err, 2, names, sizeof names[0], SQLT_STR, nullptr, nullptr, nullptr,
                                     0, nullptr, 0), OCI_SUCCESS);
        ASSERT_EQ(st.execute(3), OCI_SUCCESS) << s.errorText();
    }
    EXPECT_EQ(log(), "one; two; three");
    EXPECT_EQ(s.scalar("select listagg(ename, ',') within group (order by empno) from emp where empno between 21 and 23"), "one,two,three");
    s.run("delete from audit_log");
    // MERGE: the AFTER row triggers of its updates and inserts
    s.run("drop trigger emp_row");
    s.run("merge into emp e using (select 7369 empno from dual union all select 30 from dual) n on (e.empno = n.empno)\n"
          "when matched then update set sal = sal + 1 when not matched then insert (empno, ename) values (n.empno, 'M')");
    EXPECT_EQ(log(), "SMITH; M");
    // MERGE and UPDATE of a column list: each row through the BEFORE row triggers, which see the
    // values the statement gives and decide the row written
    create("create trigger emp_row before insert or update on emp for each row\n"
           "begin\n"
           "  :new.ename := :new.ename || case when inserting then '+' else '*' end;\n"
           "  :new.sal := nvl(:new.sal, 0) * 2;\n"
           "end;");
    s.run("merge into emp e using (select 7369 empno, 'S' ename from dual union all select 31, 'N' from dual) n\n"
          "on (e.empno = n.empno)\n"
          "when matched then update set e.ename = n.ename, sal = 5\n"
          "when not matched then insert (empno, ename, sal) values (n.empno, n.ename, 7)");
    EXPECT_EQ(s.scalar("select listagg(empno || ename || sal, ',') within group (order by empno) from emp "
                       "where empno in (31, 7369)"), "31N+14,7369S*10");
    s.run("update emp e set (ename, sal) = (select 'R', e.sal + 1 from dual) where empno in (31, 7499)");
    EXPECT_EQ(s.scalar("select listagg(empno || ename || sal, ',') within group (order by empno) from emp "
                       "where empno in (31, 7499)"), "31R*30,7499R*3202");
    // INSERT ALL: the triggers of each table it inserts into
    s.run("delete from audit_log");
    s.run("create table bonus(ename varchar2(10), amount number)");
    create("create trigger bonus_row before insert on bonus for each row begin :new.amount := :new.amount * 10; end;");
    create("create trigger bonus_stmt after insert on bonus\n"
           "begin insert into audit_log values (audit_seq.nextval, 'bonus statement'); end;");
    s.run("insert all into emp (empno, ename) values (empno, ename) into bonus values (ename, sal)\n"
          "select 7621 empno, 'WARD' ename, 1250 sal from dual");
    EXPECT_EQ(s.scalar("select ename || sal from emp where empno = 7621"), "WARD+0");
    EXPECT_EQ(s.scalar("select ename || amount from bonus"), "WARD12500");
    EXPECT_EQ(log(), "WARD+; bonus statement");
}

// An array INSERT is one statement: its statement triggers fire once around all its rows. An
// array UPDATE or DELETE runs its statement once per element, and each run fires them.
TEST_F(Triggers, StatementTriggersOfArrayDml)
{
    create("create trigger emp_bs before insert or update or delete on emp\n"
           "begin insert into audit_log values (audit_seq.nextval, 'bs'); end;");
    create("create trigger emp_ar after insert or update or delete on emp for each row\n"
           "begin insert into audit_log values (audit_seq.nextval, nvl(:new.empno, :old.empno)); end;");
    create("create trigger emp_as after insert or update or delete on emp\n"
           "begin insert into audit_log values (audit_seq.nextval, 'as'); end;");
    const struct {
        const char* sql;
        int ids[3];
        const char* log;
    } cases[] = {
        {"insert into emp (empno, ename) values (:1, 'A')", {31, 32, 33}, "bs; 31; 32; 33; as"},
        {"update emp set sal = 1 where empno = :1", {31, 99, 33}, "bs; 31; as; bs; as; bs; 33; as"},
        {"delete from emp where empno = :1", {33, 32, 31}, "bs; 33; as; bs; 32; as; bs; 31; as"},
    };
    for (const auto& c : cases) {
        s.run("delete from audit_log");
        Stmt st(s, c.sql);
        int ids[3] = {c.ids[0], c.ids[1], c.ids[2]};
        OCIBind* b = nullptr;
        ASSERT_EQ(api().OCIBindByPos(st.h, &b, s.err, 1, ids, sizeof ids[0], SQLT_INT, nullptr, nullptr, nullptr, 0,
                                     nullptr, 0), OCI_SUCCESS);
        ASSERT_EQ(st.execute(3), OCI_SUCCESS) << c.sql << ": " << s.errorText();
        EXPECT_EQ(log(), c.log) << c.sql;
    }
    // FORALL runs its statement once for each index, each a statement of its own, INSERT too
    const struct {
        const char* block;
        const char* log;
    } foralls[] = {
        {"declare type nt is table of number; ids nt := nt(51, 52); begin\n"
         "forall i in 1 .. ids.count insert into emp (empno, ename) values (ids(i), 'F'); end;",
         "bs; 51; as; bs; 52; as"},
        {"declare type nt is table of number; ids nt := nt(52, 51); begin\n"
         "forall i in 1 .. ids.count delete from emp where empno = ids(i); end;",
         "bs; 52; as; bs; 51; as"},
    };
    for (const auto& c : foralls) {
        s.run("delete from audit_log");
        ASSERT_EQ(s.exec(c.block), OCI_SUCCESS) << c.block << ": " << s.errorText();
        EXPECT_EQ(log(), c.log) << c.block;
    }
    // an error of the AFTER statement trigger undoes the whole array INSERT
    create("create or replace trigger emp_as after insert on emp\n"
           "begin raise_application_error(-20001, 'closed'); end;");
    Stmt st(s, "insert into emp (empno, ename) values (:1, 'A')");
    int ids[2] = {41, 42};
    OCIBind* b = nullptr;
    ASSERT_EQ(api().OCIBindByPos(st.h, &b, s.err, 1, ids, sizeof ids[0], SQLT_INT, nullptr, nullptr, nullptr, 0,
                                 nullptr, 0), OCI_SUCCESS);
    EXPECT_EQ(st.execute(2), OCI_ERROR);
    EXPECT_EQ(s.errorCode(), 20001) << s.errorText();
    EXPECT_EQ(s.scalar("select count(*) from emp where empno in (41, 42)"), "0");
}

// A statement prepared before its table's triggers changed fires them as they are when it runs,
// whichever session changed them.
TEST_F(Triggers, PreparedStatementsFireTheTriggersOfNow)
{
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    Stmt st(s, "update emp set sal = sal + 1 where empno = 7369");
    auto runAndLog = [&] {
        s.run("delete from audit_log");
        EXPECT_EQ(st.execute(1), OCI_SUCCESS) << s.errorText();
        return log();
    };
    EXPECT_EQ(runAndLog(), "");
    create("create trigger emp_upd after update on emp for each row\n"
           "begin insert into audit_log values (audit_seq.nextval, 'row ' || :new.sal); end;");
    EXPECT_EQ(runAndLog(), "row 802");
    s.run("alter trigger emp_upd disable");
    EXPECT_EQ(runAndLog(), "");
    s.run("alter table emp enable all triggers");
    EXPECT_EQ(runAndLog(), "row 804");
    create("create or replace trigger emp_upd before update on emp for each row begin :new.sal := 0; end;");
    EXPECT_EQ(runAndLog(), "");
    EXPECT_EQ(s.scalar("select sal from emp where empno = 7369"), "0");
    s.run("commit");
    ASSERT_EQ(other.exec("drop trigger emp_upd"), OCI_SUCCESS) << other.errorText();
    EXPECT_EQ(runAndLog(), "");
    EXPECT_EQ(s.scalar("select sal from emp where empno = 7369"), "1");
    ASSERT_EQ(other.exec("create trigger emp_stmt after update on emp\n"
                         "begin insert into audit_log values (audit_seq.nextval, 'stmt'); end;"), OCI_SUCCESS)
        << other.errorText();
    EXPECT_EQ(runAndLog(), "stmt");
}

TEST_F(Triggers, TriggersThatEndTheTransactionOrFireThemselves)
{
    create("create trigger emp_commit after insert on emp begin commit; end;");
    EXPECT_EQ(failure("insert into emp values (1, 'A', 1, 1)"),
              "ORA-04092: cannot COMMIT in a trigger\nORA-06512: at \"SCOTT.EMP_COMMIT\"\n"
              "ORA-04088: error during execution of trigger 'SCOTT.EMP_COMMIT'\n");
    EXPECT_EQ(s.scalar("select count(*) from emp"), "3");
    s.run("drop trigger emp_commit");
    // a statement trigger whose statement fires it again ends at the depth SQL may recurse to
    create("create trigger audit_again after insert on audit_log begin insert into audit_log values (0, 'again'); end;");
    const std::string e = failure("insert into audit_log values (0, 'first')");
    EXPECT_EQ(e.rfind("ORA-00036: maximum number of recursive SQL levels (50) exceeded", 0), 0u) << e;
    EXPECT_EQ(s.scalar("select count(*) from audit_log"), "0");
}

// A trigger runs the body stored now over its table as it is now, and the units and session
// settings of now: each change takes effect at its next firing, also for a statement prepared
// once and run again.
TEST_F(Triggers, ChangesTakeEffectAtTheNextFiring)
{
    Stmt ins(s, "insert into emp (empno, ename, sal, deptno) select max(empno) + 1, 'x', 100, 10 from emp");
    auto fired = [&](const char* columns) {
        if (ins.execute(1) != OCI_SUCCESS)
            return s.errorText();
        return s.scalar(std::string("select ") + columns + " from emp where empno = (select max(empno) from emp)");
    };
    create("create trigger emp_bi before insert on emp for each row begin :new.ename := 'ONE'; :new.sal := :new.sal + 1; end;");
    EXPECT_EQ(fired("ename || ' ' || sal"), "ONE 101");
    create("create or replace trigger emp_bi before insert on emp for each row begin :new.ename := 'TWO'; end;");
    EXPECT_EQ(fired("ename || ' ' || sal"), "TWO 100");
    // a column added under it, then written by it
    s.run("alter table emp add (note varchar2(20))");
    EXPECT_EQ(fired("ename || ' ' || nvl(note, '-')"), "TWO -");
    create("create or replace trigger emp_bi before insert on emp for each row begin :new.note := 'N' || :new.sal; end;");
    EXPECT_EQ(fired("note"), "N100");
    // a table the body reads, made again with other columns and rows
    s.run("create table labels (id number, label varchar2(10))");
    s.run("insert into labels values (10, 'first')");
    create("create or replace trigger emp_bi before insert on emp for each row\n"
           "begin select label into :new.ename from labels where id = :new.deptno; end;");
    EXPECT_EQ(fired("ename"), "first");
    s.run("drop table labels");
    s.run("create table labels (label varchar2(10), id number)");
    s.run("insert into labels values ('second', 10)");
    EXPECT_EQ(fired("ename"), "second");
    // a function the body calls, replaced
    create("create function tag return varchar2 is begin return 'f1'; end;");
    create("create or replace trigger emp_bi before insert on emp for each row begin :new.ename := tag(); end;");
    EXPECT_EQ(fired("ename"), "f1");
    create("create or replace function tag return varchar2 is begin return 'f2'; end;");
    EXPECT_EQ(fired("ename"), "f2");
    // the session's NLS settings are read as the body runs
    create("create or replace trigger emp_bi before insert on emp for each row begin :new.note := to_char(:new.sal / 8); end;");
    EXPECT_EQ(fired("note"), "12.5");
    s.run("alter session set nls_numeric_characters = ',.'");
    EXPECT_EQ(fired("note"), "12,5");
    // a column it names dropped: it does not compile again
    s.run("alter table emp drop column note");
    EXPECT_EQ(fired("ename"), "ORA-04098: trigger 'SCOTT.EMP_BI' is invalid and failed re-validation\n");
}

// A DDL of what a trigger names (a column of its table, a table its body reads, a function it
// calls) makes it INVALID; it is compiled again as it next fires, and only a compile that fails
// makes the statement ORA-04098, with the errors of that compile in USER_ERRORS.
TEST_F(Triggers, InvalidTriggersCompileAgainAsTheyFire)
{
    s.run("create table labels (id number, label varchar2(10))");
    s.run("insert into labels values (10, 'first')");
    create("create procedure log_it(v varchar2) is begin insert into audit_log values (audit_seq.nextval, v); end;");
    create("create function tag(n number) return varchar2 is begin return 'a' || n; end;");
    create("create trigger emp_bi before insert on emp for each row\n"
           "begin\n"
           "  select label into :new.ename from labels where id = :new.deptno;\n"
           "  log_it(tag(:new.empno));\n"
           "end;");
    const char* const missingTable = "2 PL/SQL: ORA-00942: table or view does not exist";
    const char* const lostColumn = "PLS-00049: bad bind variable 'NEW.DEPTNO'";
    const char* const invalidProcedure = "3 PLS-00905: object SCOTT.LOG_IT is invalid";
    const char* const invalidFunction = "3 PLS-00905: object SCOTT.TAG is invalid";
    const char* const withErrors = "ORA-24344: success with compilation error\n";
    const char* const refused = "ORA-04098: trigger 'SCOTT.EMP_BI' is invalid and failed re-validation\n";
    // the errors stay those of the last compile until the next one (each error's own row; the
    // "Statement ignored" rows that go with them are not compared)
    const struct {
        const char* statement;
        const char* outcome; // "" when it succeeds
        const char* status;  // of the trigger after it
        const char* errors;  // of the trigger after it, as "line text; ..."
    } steps[] = {
        {"insert into emp values (1, 'x', 1, 10)", "", "VALID", ""},
        // a column added changes nothing the trigger names
        {"alter table emp add (note varchar2(20))", "", "VALID", ""},
        {"drop table labels", "", "INVALID", ""},
        {"insert into emp (empno, deptno) values (2, 10)", refused, "INVALID", missingTable},
        {"create table labels (label varchar2(10), id number)", "", "INVALID", missingTable},
        {"insert into labels values ('second', 10)", "", "INVALID", missingTable},
        {"insert into emp (empno, deptno) values (3, 10)", "", "VALID", ""},
        {"alter table emp rename column deptno to dept", "", "INVALID", ""},
        {"insert into emp (empno, dept) values (4, 10)", refused, "INVALID", lostColumn},
        {"alter table emp rename column dept to deptno", "", "INVALID", lostColumn},
        {"insert into emp (empno, deptno) values (5, 10)", "", "VALID", ""},
        // the procedure and the function it calls replaced with errors, then mended
        {"create or replace procedure log_it(v varchar2) is begin x := 1; end;", withErrors, "INVALID", ""},
        {"insert into emp (empno, deptno) values (6, 10)", refused, "INVALID", invalidProcedure},
        {"create or replace procedure log_it(v varchar2) is begin insert into audit_log values (audit_seq.nextval, 'b' || v); end;",
         "", "INVALID", invalidProcedure},
        {"insert into emp (empno, deptno) values (7, 10)", "", "VALID", ""},
        {"create or replace function tag(n number) return varchar2 is begin x := 1; return n; end;", withErrors, "INVALID", ""},
        {"insert into emp (empno, deptno) values (8, 10)", refused, "INVALID", invalidFunction},
        {"create or replace function tag(n number) return varchar2 is begin return 'c' || n; end;", "", "INVALID", invalidFunction},
        {"insert into emp (empno, deptno) values (9, 10)", "", "VALID", ""},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(s.exec(step.statement) == OCI_SUCCESS ? std::string() : s.errorText(), step.outcome) << step.statement;
        EXPECT_EQ(s.scalar("select status from user_objects where object_name = 'EMP_BI' and object_type = 'TRIGGER'"),
                  step.status) << step.statement;
        EXPECT_EQ(s.scalar("select listagg(case when text like 'PLS-00049%' then text else line || ' ' || text end, '; ') "
                           "within group (order by sequence) from user_errors where name = 'EMP_BI' and text not like '%Statement ignored'"),
                  step.errors) << step.statement;
    }
    EXPECT_EQ(s.scalar("select listagg(empno || ' ' || ename, ', ') within group (order by empno) from emp where empno < 10"),
              "1 first, 3 second, 5 second, 7 second, 9 second");
    EXPECT_EQ(log(), "a1; a3; a5; ba7; bc9");
    EXPECT_EQ(s.scalar("select listagg(referenced_name || ' ' || referenced_type, '; ') within group (order by referenced_name) "
                       "from user_dependencies where name = 'EMP_BI'"),
              "EMP TABLE; LABELS TABLE; LOG_IT PROCEDURE; TAG FUNCTION");
}

// Compiling a trigger again as it fires neither commits the session's changes nor loses them;
// the DDL of one session makes INVALID what another's statements fire.
TEST_F(Triggers, CompilingAgainKeepsTheTransactionAndOtherSessionsSeeIt)
{
    s.run("create table labels (id number, label varchar2(10))");
    s.run("insert into labels values (10, 'first')");
    create("create trigger emp_bi before insert on emp for each row\n"
           "begin select label into :new.ename from labels where id = :new.deptno; end;");
    s.run("commit");
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    other.run("insert into emp (empno, deptno) values (1, 10)");
    other.run("commit");
    s.run("drop table labels");
    EXPECT_EQ(other.exec("insert into emp (empno, deptno) values (2, 10)") == OCI_SUCCESS ? std::string() : other.errorText(),
              "ORA-04098: trigger 'SCOTT.EMP_BI' is invalid and failed re-validation\n");
    EXPECT_EQ(s.scalar("select status from user_objects where object_name = 'EMP_BI'"), "INVALID");
    s.run("create table labels (id number, label varchar2(10))");
    s.run("insert into labels values (10, 'first')");
    s.run("commit");
    // uncommitted rows of the firing session, before and by the compiling statement
    other.run("insert into audit_log values (1, 'pending')");
    other.run("insert into emp (empno, deptno) values (3, 10)");
    EXPECT_EQ(s.scalar("select status from user_objects where object_name = 'EMP_BI'"), "VALID");
    EXPECT_EQ(s.scalar("select count(*) from audit_log") + " " + s.scalar("select count(*) from emp where empno = 3"), "0 0");
    other.run("rollback");
    EXPECT_EQ(other.scalar("select count(*) from audit_log") + " " + other.scalar("select listagg(empno || ename, ',') "
                                                                                   "within group (order by empno) from emp where empno < 10"),
              "0 1first");
}

// A trigger another process creates, or drops, fires or stops in this one from its next
// statement: the triggers of a table are kept for the whole process, and another process's DDL
// tells it nothing but by the change of the database's files.
TEST_F(Triggers, AnotherProcessesTriggersFireHereFromTheNextStatement)
{
    s.run("commit");
    OtherProcess other(db.path(), {{"create trigger emp_bi before insert on emp for each row\n"
                                    "begin :new.ename := 'FIRED'; end;"},
                                   {"drop trigger emp_bi"}});
    s.run("insert into emp (empno, ename, deptno) values (1, 'PLAIN', 10)");
    EXPECT_TRUE(other.step());
    s.run("insert into emp (empno, ename, deptno) values (2, 'PLAIN', 10)");
    EXPECT_TRUE(other.step());
    s.run("insert into emp (empno, ename, deptno) values (3, 'PLAIN', 10)");
    other.finish();
    EXPECT_EQ(s.scalar("select listagg(empno || ename, ',') within group (order by empno) from emp where empno < 10"),
              "1PLAIN,2FIRED,3PLAIN");
}

// A trigger's body that calls a function that does not exist does not compile (its CREATE
// ends with ORA-24344, and its table's DML with ORA-04098); once the function exists, the
// trigger compiled again fires.
TEST_F(Triggers, BodiesCallingMissingFunctionsDoNotCompile)
{
    EXPECT_EQ(s.exec("create trigger emp_name before insert on emp for each row\nbegin\n"
                     "  :new.ename := initials(:new.ename);\nend;"),
              OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(s.errorCode(), 24344);
    EXPECT_EQ(s.scalar("select line || ' ' || text from user_errors where name = 'EMP_NAME'"),
              "2 PLS-00201: identifier 'INITIALS' must be declared");
    EXPECT_EQ(failure("insert into emp values (1, 'abc', 1, 1)"),
              "ORA-04098: trigger 'SCOTT.EMP_NAME' is invalid and failed re-validation\n");
    create("create function initials(s varchar2) return varchar2 is begin return upper(substr(s, 1, 1)); end;");
    EXPECT_EQ(s.exec("alter trigger emp_name compile"), OCI_SUCCESS) << s.errorText();
    s.run("insert into emp values (1, 'abc', 1, 1)");
    EXPECT_EQ(s.scalar("select ename from emp where empno = 1"), "A");
}

// A trigger's compile errors are placed in its body as written, whatever :NEW, :OLD and the
// conditional predicates before them become; the names of its expressions and the columns its
// SQL names are resolved as a unit's, and a unit it calls that does not compile is PLS-00905
// with its statement ignored.
TEST_F(Triggers, CompileErrorsArePlacedInTheBodyAsWritten)
{
    ASSERT_EQ(s.exec("create procedure broken(v varchar2) is begin y := v; end;"), OCI_SUCCESS_WITH_INFO);
    const struct {
        const char* trigger; // after "create or replace trigger emp_bi before insert or update on emp"
        const char* errors;  // USER_ERRORS as "line,position text; ..."
    } cases[] = {
        {" for each row\nbegin\n  :new.ename := initials(:new.ename);\nend;", "2,17 PLS-00201: identifier 'INITIALS' must be declared"},
        {" for each row\nbegin\n  :new.sal := :old.sal + bonus_of(:new.empno);\nend;",
         "2,26 PLS-00201: identifier 'BONUS_OF' must be declared"},
        {" for each row\nbegin\n  if updating('sal') then :new.sal := f(1); end if;\nend;", "2,39 PLS-00201: identifier 'F' must be declared"},
        {" for each row when (new.sal > 0) begin :new.sal := f(1); end;", "1,19 PLS-00201: identifier 'F' must be declared"},
        {" referencing new as n for each row\nbegin\n  :n.sal := f(:n.sal);\nend;", "2,13 PLS-00201: identifier 'F' must be declared"},
        {" for each row\nbegin\n  select nocol into :new.ename from emp where empno = :new.empno;\nend;",
         "2,10 PL/SQL: ORA-00904: \"NOCOL\": invalid identifier; 2,3 PL/SQL: SQL Statement ignored"},
        {" for each row\nbegin\n  update audit_log set nocol = :new.ename;\nend;",
         "2,24 PL/SQL: ORA-00904: \"NOCOL\": invalid identifier; 2,3 PL/SQL: SQL Statement ignored"},
        {" for each row\nbegin\n  broken(:new.ename);\nend;", "2,3 PLS-00905: object SCOTT.BROKEN is invalid; 2,3 PL/SQL: Statement ignored"},
        {" for each row\nbegin\n  if inserting then :new.sal := :new.sal * rate; end if;\nend;",
         "2,44 PLS-00201: identifier 'RATE' must be declared"},
    };
    for (const auto& c : cases) {
        const std::string sql = std::string("create or replace trigger emp_bi before insert or update on emp") + c.trigger;
        EXPECT_EQ(s.exec(sql), OCI_SUCCESS_WITH_INFO) << c.trigger << ": " << s.errorText();
        EXPECT_EQ(s.scalar("select listagg(line || ',' || position || ' ' || text, '; ') within group (order by sequence) "
                           "from user_errors where name = 'EMP_BI'"),
                  c.errors)
            << c.trigger;
    }
}

} // namespace
