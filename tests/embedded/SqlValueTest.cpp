// The engine's copy of a SQLite value: an integer held as itself reads, binds and compares as
// SQLite's own value of it does, and SQLite's value made for it when asked is made once, even
// when threads ask for it at the same time.
#include "SqliteStatement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

using qzdb::SqlValue;

namespace {

struct Db {
    sqlite3* db = nullptr;
    Db() { sqlite3_open(":memory:", &db); }
    ~Db() { sqlite3_close(db); }
};

// SQLite's own value of `i`, as a column gives it.
SqlValue sqliteValue(sqlite3* db, int64_t i)
{
    qzdb::SqliteStatement st(db, "SELECT ?1");
    st.bind(1, i);
    EXPECT_EQ(st.step(), SQLITE_ROW);
    return SqlValue(st.value(0));
}

TEST(SqlValue, IntegersHeldAsThemselvesAreSqlitesIntegers)
{
    Db d;
    // both sides of the 63 bits held in the value itself, and the ends of 64
    const int64_t cases[] = {0, 1, -1, 97, (int64_t{1} << 62) - 1, -(int64_t{1} << 62), int64_t{1} << 62,
                             -(int64_t{1} << 62) - 1, std::numeric_limits<int64_t>::max(),
                             std::numeric_limits<int64_t>::min()};
    for (int64_t i : cases) {
        const SqlValue theirs = sqliteValue(d.db, i);
        for (const SqlValue& v : {SqlValue::integer(i), SqlValue::column(theirs.get())}) {
            EXPECT_FALSE(v.isNull()) << i;
            EXPECT_EQ(v.type(), SQLITE_INTEGER) << i;
            EXPECT_EQ(v.int64(), i) << i;
            EXPECT_EQ(v.real(), static_cast<double>(i)) << i;
            EXPECT_EQ(v.text(), theirs.text()) << i;
            EXPECT_EQ(v.bytes(), theirs.bytes()) << i;
            EXPECT_TRUE(v.same(theirs) && theirs.same(v)) << i;
            const SqlValue copy = v;
            EXPECT_TRUE(copy.same(v)) << i;
            // bound as itself and as SQLite's value made for it
            qzdb::SqliteStatement st(d.db, "SELECT ?1, typeof(?1), ?2");
            v.bindTo(st.get(), 1);
            sqlite3_bind_value(st.get(), 2, v.get());
            ASSERT_EQ(st.step(), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int64(st.get(), 0), i);
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1)), "integer");
            EXPECT_EQ(sqlite3_column_int64(st.get(), 2), i);
            EXPECT_EQ(sqlite3_value_type(v.get()), SQLITE_INTEGER);
            EXPECT_EQ(v.int64(), i) << i; // the same after SQLite's value was made
        }
    }
    const SqlValue null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.get(), nullptr);
    EXPECT_EQ(null.type(), SQLITE_NULL);
    EXPECT_TRUE(SqlValue::column(nullptr).isNull());
}

TEST(SqlValue, ThreadsAskingForOneValueShareTheOneMade)
{
    for (int round = 0; round < 50; ++round) {
        const SqlValue v = SqlValue::integer(round);
        std::vector<sqlite3_value*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&v, &seen, t] { seen[t] = v.get(); });
        for (std::thread& t : threads)
            t.join();
        for (sqlite3_value* p : seen) {
            EXPECT_EQ(p, seen.front());
            EXPECT_EQ(sqlite3_value_int64(p), round);
        }
    }
}

} // namespace
