// Database triggers: timing, level, events, WHEN, :NEW and :OLD, the conditional predicates,
// errors that undo the statement, ENABLE / DISABLE, and the dictionary, as the PL/SQL
// Language Reference and the Database Reference describe them.
#include "OciClient.h"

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
}

} // namespace
