// TABLE(subquery) over a nested table or VARRAY column: the rows of one master row's
// collection, read as a table and changed through INSERT, UPDATE and DELETE of it, with the
// answers Oracle's documentation gives.

#include "OciRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace octest;

namespace {

struct CollectionTables : ScottRows {
    void SetUp() override
    {
        ScottRows::SetUp();
        if (HasFatalFailure())
            return;
        runAll({"create type phone_t as object (kind varchar2(10), num varchar2(20))",
                "create type phones_t as table of phone_t", "create type tags_t as varray(3) of varchar2(10)",
                "create table ds_cust (id number primary key, name varchar2(20), phones phones_t, tags tags_t) "
                "nested table phones store as ds_cust_phones",
                "insert into ds_cust values (1, 'ANN', phones_t(phone_t('home', '111'), phone_t('work', '222')), "
                "tags_t('a', 'b'))",
                "insert into ds_cust values (2, 'BOB', phones_t(), null)"});
    }
    void refused(const std::string& sql, int code)
    {
        EXPECT_NE(s.exec(sql), OCI_SUCCESS) << sql;
        EXPECT_EQ(s.errorCode(), code) << sql << ": " << s.errorText();
    }
};

} // namespace

TEST_F(CollectionTables, RowsOfOneMasterRowsCollection)
{
    check({
        {"select t.kind, t.num from table(select m.phones from ds_cust m where m.id = 1) t order by t.kind",
         "home|111;work|222"},
        {"select * from table(select m.phones from ds_cust m where m.id = 1) where kind = 'work'", "work|222"},
        {"select t.* from table(select m.tags from ds_cust m where m.id = 1) t", "a;b"},
        {"select column_value from table(select tags from ds_cust where id = 1)", "a;b"},
        {"select count(*) from table(select m.phones from ds_cust m where m.id = 2)", "0"},
        // a NULL collection has no rows, nor has a master row that is not there
        {"select count(*) from table(select m.tags from ds_cust m where m.id = 2)", "0"},
        {"select count(*) from table(select m.tags from ds_cust m where m.id = 3)", "0"},
        {"select count(distinct rowid) from table(select m.phones from ds_cust m where m.id = 1)", "2"},
        {"select c.name, t.num from ds_cust c, table(select m.phones from ds_cust m where m.id = 1) t "
         "where c.id = 2 order by t.num",
         "BOB|111;BOB|222"},
        // the subquery gives one collection, of a collection column
        {"select t.num from table(select m.phones from ds_cust m) t", "ORA-01427"},
        {"select * from table(select m.name from ds_cust m where m.id = 1)", "ORA-22905"},
    });
}

TEST_F(CollectionTables, ChangesOfTheCollection)
{
    runAll({"insert into table(select m.phones from ds_cust m where m.id = 2) values ('cell', '333')",
            "insert into table(select m.phones from ds_cust m where m.id = 2) t (num) values ('444')",
            "insert into table(select m.tags from ds_cust m where m.id = 1) values ('c')",
            "update table(select m.phones from ds_cust m where m.id = 1) t set t.num = '999' where t.kind = 'home'",
            "update table(select tags from ds_cust where id = 1) set column_value = upper(column_value)",
            "delete from table(select m.phones from ds_cust m where m.id = 1) t where t.kind = 'work'"});
    check({
        {"select kind, num from table(select m.phones from ds_cust m where m.id = 1)", "home|999"},
        {"select kind, num from table(select m.phones from ds_cust m where m.id = 2)", "cell|333;|444"},
        {"select column_value from table(select m.tags from ds_cust m where m.id = 1)", "A;B;C"},
        // the master rows are otherwise as they were
        {"select id, name from ds_cust order by id", "1|ANN;2|BOB"},
    });
    // a VARRAY ends at its bound; a NULL collection has no rows to add to
    refused("insert into table(select m.tags from ds_cust m where m.id = 1) values ('d')", 22909);
    refused("insert into table(select m.tags from ds_cust m where m.id = 2) values ('x')", 22908);
    refused("insert into table(select m.phones from ds_cust m where m.id = 1) (code) values ('x')", 904);
    runAll({"delete from table(select m.phones from ds_cust m where m.id = 2)"});
    check({{"select count(*) from table(select m.phones from ds_cust m where m.id = 2)", "0"},
           {"select count(*) from ds_cust where phones is not null", "2"}});
}

// A query FOR UPDATE over the collection locks its master row: another session cannot lock it.
TEST_F(CollectionTables, ForUpdateLocksTheMasterRow)
{
    runAll({"commit"});
    check({{"select t.num from table(select m.phones from ds_cust m where m.id = 1) t where t.kind = 'home' "
            "for update nowait",
            "111"}});
    Session other;
    ASSERT_EQ(other.logon("scott", "tiger", db.path()), OCI_SUCCESS) << other.errorText();
    EXPECT_EQ(rows(other, "select id from ds_cust where id = 1 for update nowait"), "ORA-00054");
    EXPECT_EQ(rows(other, "select id from ds_cust where id = 2 for update nowait"), "2");
    EXPECT_EQ(rows(other, "select column_value from table(select m.tags from ds_cust m where m.id = 1) for update nowait"),
              "ORA-00054");
}
