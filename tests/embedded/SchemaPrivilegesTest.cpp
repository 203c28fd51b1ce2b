// Names resolve to the user's own objects, then its private synonyms, then PUBLIC synonyms;
// another schema's object is reached only by naming it and only with the object privilege
// for the access (SQL Language Reference: GRANT, REVOKE, "Object Privileges"; ORA-00942
// where the user holds no privilege on the object, ORA-01031 where it holds another one).
#include "OciClient.h"

#include "Catalog.h"

#include <pwd.h>
#include <unistd.h>

#include <string>

using namespace octest;

namespace {

struct Expect {
    const char* sql;
    int code; // 0: runs
};

struct PrivilegesFixture : ::testing::Test {
    TestDb db;
    Session alice, bob;

    void SetUp() override
    {
        db.addUser("ALICE", "a");
        db.addUser("BOB", "b");
        db.addUser("CAROL", "c");
        ASSERT_EQ(alice.logon("alice", "a", db.path()), OCI_SUCCESS) << alice.errorText();
        alice.run("create table secret (id number primary key, v varchar2(10))");
        alice.run("insert into secret values (1, 'kept')");
        alice.run("create view secret_v as select id, v from secret");
        alice.run("create sequence sq");
        alice.run("commit");
        ASSERT_EQ(bob.logon("bob", "b", db.path()), OCI_SUCCESS) << bob.errorText();
    }

    void check(Session& s, const Expect* cases, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            const sword rc = s.exec(cases[i].sql);
            if (cases[i].code == 0)
                EXPECT_TRUE(rc == OCI_SUCCESS || rc == OCI_NO_DATA) << cases[i].sql << ": " << s.errorText();
            else
                EXPECT_EQ(rc == OCI_ERROR ? s.errorCode() : 0, cases[i].code) << cases[i].sql << ": " << s.errorText();
        }
    }
};

} // namespace

// The attack: another user's table is no name of one's own, whatever SQLite's order of search
// would find, and without a grant it does not exist for this user even when named.
TEST_F(PrivilegesFixture, AnotherUsersTableIsNeitherFoundNorChanged)
{
    const Expect cases[] = {
        {"select * from secret", 942},
        {"update secret set v = 'stolen'", 942},
        {"delete from secret", 942},
        {"insert into secret values (2, 'x')", 942},
        {"drop table secret", 942},
        {"select * from secret_v", 942},
        {"select * from alice.secret", 942},
        {"update alice.secret set v = 'stolen'", 942},
        {"delete from alice.secret", 942},
        {"drop table alice.secret", 942},
        {"drop view alice.secret_v", 942},
        {"select alice.sq.nextval from dual", 2289},
        {"select count(*) from alice.secret s, dual", 942},
    };
    check(bob, cases, std::size(cases));
    bob.run("commit");
    EXPECT_EQ(alice.scalar("select v from secret"), "kept");
    EXPECT_EQ(alice.scalar("select count(*) from user_tables where table_name = 'SECRET'"), "1");
    // Bob's own table of the same name is his.
    bob.run("create table secret (x number)");
    bob.run("insert into secret values (7)");
    EXPECT_EQ(bob.scalar("select x from secret"), "7");
    EXPECT_EQ(alice.scalar("select count(*) from secret"), "1");
}

// In a block's SQL a column of another schema's table is that column, not the block's variable
// of its name, as for the user's own tables.
TEST_F(PrivilegesFixture, ColumnsOfAnotherSchemasTableBeatVariables)
{
    alice.run("grant select on secret to bob");
    const struct {
        const char* block;
        const char* result;
    } cases[] = {
        {"declare v varchar2(10) := 'variable'; begin select v into :r from alice.secret where id = 1; end;", "kept"},
        {"declare id number := 99; n number; begin select count(*) into n from alice.secret where id = id; :r := n; end;", "1"},
        {"declare v varchar2(10) := 'variable'; begin select max(s.v) into :r from alice.secret s where s.id > 0; end;", "kept"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blockResult(bob, c.block), c.result) << c.block;
}

// Procedures, functions and packages of another schema are reached by naming the schema, and
// only with EXECUTE on them: without it the name is declared nowhere (PLS-00201 in PL/SQL,
// ORA-00904 in SQL), as a unit that does not exist. Calls the session may make are not served
// yet: they are refused as such, never an internal error.
TEST_F(PrivilegesFixture, UnitsOfAnotherSchemaNeedExecute)
{
    for (const char* ddl : {"create procedure hello(p out varchar2) is begin p := 'hi'; end;",
                            "create function f return number is begin return 1; end;",
                            "create package pk as function g return number; procedure p(n number); end;",
                            "create package body pk as function g return number is begin return 2; end;\n"
                            "procedure p(n number) is begin null; end; end;"})
        ASSERT_EQ(alice.exec(ddl), OCI_SUCCESS) << ddl << ": " << alice.errorText();
    const struct {
        const char* sql;
        int withoutGrant, withGrant;
        const char* text; // the error's text without EXECUTE
    } cases[] = {
        {"declare v varchar2(10); begin alice.hello(v); end;", 6550, 3001,
         "ORA-06550: line 1, column 31:\nPLS-00201: identifier 'ALICE.HELLO' must be declared"},
        {"begin alice.pk.p(1); end;", 6550, 3001, "ORA-06550: line 1, column 7:\nPLS-00201: identifier 'ALICE.PK' must be declared"},
        {"select alice.f() from dual", 904, 3001, "ORA-00904: \"ALICE\".\"F\": invalid identifier"},
        {"select alice.pk.g() from dual", 904, 3001, "ORA-00904: \"ALICE\".\"PK\".\"G\": invalid identifier"},
        {"select count(*) from dual where alice.f() = 1", 904, 3001, "ORA-00904: \"ALICE\".\"F\": invalid identifier"},
        {"declare n number; begin n := alice.pk.g; end;", 6550, 3001,
         "ORA-06550: line 1, column 30:\nPLS-00201: identifier 'ALICE.PK' must be declared"},
        {"declare n number; begin n := alice.f(); end;", 6550, 3001,
         "ORA-06550: line 1, column 30:\nPLS-00201: identifier 'ALICE.F' must be declared"},
        {"begin alice.nosuch; end;", 6550, 6550, "ORA-06550: line 1, column 7:\nPLS-00201: identifier 'ALICE.NOSUCH' must be declared"},
        // a block compiles before it runs: its SQL's call is ORA-06550 (PL/SQL: ORA-00904)
        {"declare n number; begin select alice.pk.g() into n from dual; end;", 6550, 3001,
         "ORA-06550: line 1, column 32:\nPL/SQL: ORA-00904: \"ALICE\".\"PK\".\"G\": invalid identifier"},
        {"select nosuch.f() from dual", 904, 904, "ORA-00904: \"NOSUCH\".\"F\": invalid identifier"},
        {"select dbms_lob.getlength(to_clob('abc')) from dual", 3001, 3001, "ORA-03001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bob.exec(c.sql), OCI_ERROR) << c.sql;
        EXPECT_EQ(bob.errorCode(), c.withoutGrant) << c.sql << ": " << bob.errorText();
        EXPECT_EQ(bob.errorText().rfind(c.text, 0), 0u) << c.sql << ": " << bob.errorText();
    }
    // a unit of BOB's that calls them does not compile
    EXPECT_EQ(bob.exec("create procedure uses_alice is\n  x number;\nbegin\n  x := alice.f();\nend;"), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(bob.scalar("select line || ',' || position || ' ' || text from user_errors where name = 'USES_ALICE'"),
              "4,8 PLS-00201: identifier 'ALICE.F' must be declared");
    for (const char* grant : {"grant execute on hello to bob", "grant execute on f to bob", "grant execute on pk to bob"})
        alice.run(grant);
    for (const auto& c : cases) {
        EXPECT_EQ(bob.exec(c.sql), OCI_ERROR) << c.sql;
        EXPECT_EQ(bob.errorCode(), c.withGrant) << c.sql << ": " << bob.errorText();
    }
}

TEST_F(PrivilegesFixture, ObjectPrivilegesAllowWhatTheyName)
{
    alice.run("grant select on secret to bob");
    const Expect reading[] = {
        {"select v from alice.secret", 0},
        {"select * from secret", 942}, // unqualified stays the user's own name
        {"update alice.secret set v = 'x'", 1031},
        {"delete from alice.secret", 1031},
        {"insert into alice.secret values (2, 'x')", 1031},
        {"drop table alice.secret", 1031},
        {"select * from alice.secret_v", 942},
        // changes that make the table again need ALTER as any ALTER TABLE does
        {"alter table alice.secret modify (v varchar2(20))", 1031},
        {"alter table alice.secret drop primary key", 1031},
    };
    check(bob, reading, std::size(reading));
    EXPECT_EQ(alice.scalar("select data_length || ':' || count(*) from user_tab_columns c, user_constraints k where "
                           "c.table_name = 'SECRET' and c.column_name = 'V' and k.table_name = 'SECRET' and "
                           "k.constraint_type = 'P' group by data_length"),
              "10:1");
    EXPECT_EQ(bob.scalar("select v from alice.secret"), "kept");

    alice.run("grant insert, update on secret to bob");
    alice.run("grant select on secret_v to bob");
    alice.run("grant select on sq to bob");
    const Expect writing[] = {
        {"insert into alice.secret values (2, 'two')", 0},
        {"update alice.secret set v = 'new' where id = 1", 0},
        {"delete from alice.secret", 1031},
        {"select count(*) from alice.secret_v", 0},
        {"select alice.sq.nextval from dual", 0},
    };
    check(bob, writing, std::size(writing));
    bob.run("commit");
    EXPECT_EQ(alice.scalar("select count(*) from secret"), "2");
    EXPECT_EQ(alice.scalar("select v from secret where id = 1"), "new");

    alice.run("revoke insert, update on secret from bob");
    const Expect revoked[] = {
        {"insert into alice.secret values (3, 'x')", 1031},
        {"select count(*) from alice.secret", 0},
    };
    check(bob, revoked, std::size(revoked));
    alice.run("revoke all on secret from bob");
    const Expect none[] = {{"select count(*) from alice.secret", 942}};
    check(bob, none, std::size(none));
}

// A statement prepared while the privilege was held is refused once it is revoked.
TEST_F(PrivilegesFixture, ARevokeEndsWhatWasPreparedBefore)
{
    alice.run("grant select on secret to bob");
    Stmt st(bob, "select v from alice.secret");
    ASSERT_EQ(st.execute(1), OCI_SUCCESS) << bob.errorText();
    EXPECT_EQ(st.fetch(1), OCI_NO_DATA); // the cursor is done
    alice.run("revoke select on secret from bob");
    EXPECT_EQ(st.execute(1), OCI_ERROR);
    EXPECT_EQ(bob.errorCode(), 942) << bob.errorText();
}

// An INSERT prepared while its columns were granted is judged again by the columns it names
// when a grant of one of them is revoked (a privilege's grantors each grant their own columns).
TEST_F(PrivilegesFixture, ARevokeOfAColumnEndsTheInsertsPreparedBefore)
{
    alice.run("grant insert (id) on secret to bob");
    alice.run("grant insert on secret to carol with grant option");
    Session carol;
    ASSERT_EQ(carol.logon("carol", "c", db.path()), OCI_SUCCESS) << carol.errorText();
    carol.run("grant insert (v) on alice.secret to bob");
    Stmt both(bob, "insert into alice.secret (id, v) values (2, 'both')");
    Stmt one(bob, "insert into alice.secret (id) values (3)");
    ASSERT_EQ(both.execute(1), OCI_SUCCESS) << bob.errorText();
    ASSERT_EQ(one.execute(1), OCI_SUCCESS) << bob.errorText();
    bob.run("rollback");
    carol.run("revoke insert on alice.secret from bob");
    EXPECT_EQ(both.execute(1), OCI_ERROR);
    EXPECT_EQ(bob.errorCode(), 1031) << bob.errorText();
    EXPECT_EQ(one.execute(1), OCI_SUCCESS) << bob.errorText();
    bob.run("commit");
    EXPECT_EQ(alice.scalar("select listagg(id || ':' || v, ',') within group (order by id) from secret"), "1:kept,3:");
}

TEST_F(PrivilegesFixture, SynonymsAndPublicGrants)
{
    // A synonym leads to the object; the privilege is still the object's.
    bob.run("create synonym s for alice.secret");
    alice.run("create public synonym pub_secret for alice.secret");
    const Expect before[] = {
        {"select * from s", 942},
        {"select * from pub_secret", 942},
    };
    check(bob, before, std::size(before));
    alice.run("grant select on secret to public");
    EXPECT_EQ(bob.scalar("select v from s"), "kept");
    EXPECT_EQ(bob.scalar("select v from pub_secret"), "kept");
    const Expect after[] = {{"update s set v = 'x'", 1031}};
    check(bob, after, std::size(after));
}

TEST_F(PrivilegesFixture, GrantAndRevokeErrors)
{
    const Expect owner[] = {
        {"grant select on nosuch to bob", 942},
        {"grant select on secret to nobody", 1917},
        {"grant execute on secret to bob", 2224},
        {"grant alter on secret_v to bob", 2204},
        {"grant insert on sq to bob", 2205},
        {"grant select on secret to alice", 1749},
        {"grant frobnicate on secret to bob", 990},
        {"revoke insert on secret from bob", 1927},
        {"grant select on secret to bob", 0},
        {"grant create session to bob", 0}, // system privileges: nothing to keep
    };
    check(alice, owner, std::size(owner));
    const Expect grantee[] = {
        {"grant select on alice.secret to carol", 1031}, // not WITH GRANT OPTION
        {"grant insert on alice.sq to carol", 942},
        {"revoke select on alice.secret from bob", 1927},
    };
    check(bob, grantee, std::size(grantee));
    alice.run("grant update on secret to bob with grant option");
    const Expect passOn[] = {{"grant update on alice.secret to carol", 0}};
    check(bob, passOn, std::size(passOn));
}

// The dictionary's ALL_ views show what the user may reach, and the grants themselves.
TEST_F(PrivilegesFixture, DictionaryShowsWhatTheUserMaySee)
{
    const char* visible = "select count(*) from all_tables where owner = 'ALICE' and table_name = 'SECRET'";
    EXPECT_EQ(bob.scalar(visible), "0");
    EXPECT_EQ(bob.scalar("select count(*) from all_tab_columns where owner = 'ALICE'"), "0");
    EXPECT_EQ(bob.scalar("select count(*) from all_objects where owner = 'ALICE'"), "0");
    EXPECT_EQ(bob.scalar("select count(*) from all_constraints where owner = 'ALICE'"), "0");
    alice.run("grant select, insert on secret to bob");
    EXPECT_EQ(bob.scalar(visible), "1");
    EXPECT_EQ(bob.scalar("select count(*) from all_tab_columns where owner = 'ALICE' and table_name = 'SECRET'"), "2");
    EXPECT_EQ(bob.scalar("select count(*) from all_objects where owner = 'ALICE' and object_name = 'SECRET_V'"), "0");
    EXPECT_EQ(bob.scalar("select grantor || ',' || table_schema || ',' || grantable from all_tab_privs where "
                         "table_name = 'SECRET' and privilege = 'SELECT'"),
              "ALICE,ALICE,NO");
    EXPECT_EQ(bob.scalar("select count(*) from user_tab_privs where owner = 'ALICE' and grantee = 'BOB'"), "2");
    EXPECT_EQ(alice.scalar("select listagg(privilege, ',') within group (order by privilege) from user_tab_privs "
                           "where grantee = 'BOB' and table_name = 'SECRET'"),
              "INSERT,SELECT");
    EXPECT_EQ(bob.scalar("select count(*) from dba_tab_privs"), "0");
    // each user has a number of its own, UID its own ALL_USERS row's
    const char* own = "select case when uid = user_id and uid > 0 then user_id end from all_users where username = user";
    const std::string alices = alice.scalar(own), bobs = bob.scalar(own);
    EXPECT_FALSE(alices.empty());
    EXPECT_FALSE(bobs.empty());
    EXPECT_NE(alices, bobs);
    EXPECT_EQ(bob.scalar("select user_id from all_users where username = 'ALICE'"), alices);
}

// A stored unit is an object for GRANT (EXECUTE; SELECT is ORA-02225 for a procedure), and the
// ALL_ views of code show another schema's unit only to a user granted it.
TEST_F(PrivilegesFixture, StoredUnitsAreGrantedAndShownByTheirPrivilege)
{
    alice.run("create or replace procedure touch is begin null; end;");
    const char* seen = "select count(*) from all_source where owner = 'ALICE' and name = 'TOUCH'";
    EXPECT_EQ(bob.scalar(seen), "0");
    EXPECT_EQ(bob.scalar("select count(*) from all_procedures where owner = 'ALICE' and object_name = 'TOUCH'"), "0");
    const Expect owner[] = {
        {"grant select on touch to bob", 2225},
        {"grant execute on touch to bob", 0},
    };
    check(alice, owner, std::size(owner));
    EXPECT_EQ(bob.scalar(seen), "1");
    EXPECT_EQ(bob.scalar("select privilege || ',' || type from all_tab_privs where table_name = 'TOUCH'"),
              "EXECUTE,PROCEDURE");
    const Expect revoke[] = {{"revoke execute on touch from bob", 0}};
    check(alice, revoke, std::size(revoke));
    EXPECT_EQ(bob.scalar(seen), "0");
}

// The owner of the database, logged on as "/", reaches every schema.
TEST_F(PrivilegesFixture, TheDatabaseOwnerSeesEverything)
{
    struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    const std::string name = qzdb::upperAscii(pw->pw_name);
    if (!qzdb::validSchemaName(name) || name == "ALICE" || name == "BOB")
        GTEST_SKIP() << "OS user name is no schema name";
    db.addUser(name, "", true);
    Session owner;
    ASSERT_EQ(owner.logonExternal(db.path()), OCI_SUCCESS) << owner.errorText();
    EXPECT_EQ(owner.scalar("select v from alice.secret"), "kept");
    EXPECT_EQ(owner.scalar("select count(*) from all_tables where owner = 'ALICE'"), "1");
    const Expect cases[] = {{"update alice.secret set v = 'dba'", 0}, {"select * from secret", 942}};
    check(owner, cases, std::size(cases));
    owner.run("commit");
    EXPECT_EQ(alice.scalar("select v from secret"), "dba");
}

// AS SYSDBA holds every privilege; the same user logged on plainly holds its grants only.
TEST_F(PrivilegesFixture, ASysdbaSessionReachesEverySchema)
{
    db.addUser("ADMIN", "admin", false, true);
    Session sysdba, plain;
    ASSERT_EQ(sysdba.logon("admin", "admin", db.path(), OCI_SYSDBA), OCI_SUCCESS) << sysdba.errorText();
    ASSERT_EQ(plain.logon("admin", "admin", db.path()), OCI_SUCCESS) << plain.errorText();
    EXPECT_EQ(sysdba.scalar("select v from alice.secret"), "kept");
    EXPECT_EQ(sysdba.scalar("select count(*) from dba_tab_privs"), "0");
    alice.run("grant select on secret to carol");
    EXPECT_EQ(sysdba.scalar("select grantee from dba_tab_privs where owner = 'ALICE'"), "CAROL");
    const Expect cases[] = {{"select v from alice.secret", 942}};
    check(plain, cases, std::size(cases));
}

// A granted change that waits uncommitted while another session writes is replayed at the
// commit with the privilege it was made with.
TEST_F(PrivilegesFixture, GrantedChangesSurviveAnotherSessionsWrites)
{
    alice.run("grant select, insert, update on secret to bob");
    bob.run("insert into alice.secret values (5, 'five')");
    bob.run("update alice.secret set v = 'one' where id = 1");
    alice.run("create table other (x number)");
    alice.run("insert into other values (1)");
    alice.run("commit");
    bob.run("insert into alice.secret values (6, 'six')");
    bob.run("commit");
    EXPECT_EQ(alice.scalar("select listagg(id || v, ',') within group (order by id) from secret"), "1one,5five,6six");
}
