// The byte-string pool behind both workbooks' shared string tables: every
// distinct string numbered once in the order first seen, found again after
// the table has grown, whatever was reserved, and its bytes kept in place.

#include "BytePool.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

std::string keyOf(int i)
{
    // Strings that share prefixes and lengths, and the empty one.
    return i == 0 ? std::string() : "k" + std::to_string(i) + std::string(size_t(i % 13), 'x');
}

} // namespace

TEST(BytePoolTest, NumbersSurviveGrowthWhateverWasReserved)
{
    struct Case {
        const char* name;
        size_t reservedEntries;
        TBytePool::Growth growth;
    };
    const Case cases[] = {{"nothing reserved", 0, TBytePool::Growth::LargePages},
        {"too little reserved", 100, TBytePool::Growth::LargePages},
        {"all reserved", 50000, TBytePool::Growth::LargePages},
        {"nothing reserved, small first", 0, TBytePool::Growth::SmallFirst},
        {"all reserved, small first", 50000, TBytePool::Growth::SmallFirst}};
    const int distinct = 50000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBytePool pool(c.growth);
        pool.reserve(c.reservedEntries);
        for (int i = 0; i < distinct; ++i) {
            const std::string key = keyOf(i);
            ASSERT_EQ(pool.find(key), -1);
            ASSERT_EQ(pool.addOrFind(key.data(), qsizetype(key.size())), i);
            // Seen again at once and after the table has moved on.
            ASSERT_EQ(pool.addOrFind(key), i);
            const std::string earlier = keyOf(i / 2);
            ASSERT_EQ(pool.addOrFind(earlier.data(), qsizetype(earlier.size())), i / 2);
            ASSERT_EQ(pool.find(earlier), i / 2);
        }
        ASSERT_EQ(pool.count(), distinct);
        for (int i = 0; i < distinct; i += 997)
            EXPECT_EQ(pool.view(i), keyOf(i));
    }
}

TEST(BytePoolTest, StringsKeepTheirBytesAcrossBlocks)
{
    // Enough strings for every size of entry block and two of the largest,
    // and for several byte blocks, with one longer than any block among them.
    for (const TBytePool::Growth growth : {TBytePool::Growth::LargePages, TBytePool::Growth::SmallFirst}) {
        SCOPED_TRACE(growth == TBytePool::Growth::SmallFirst ? "small first" : "large pages");
        TBytePool pool(growth);
        const int distinct = 200000;
        const std::string huge(5 << 20, 'h');
        qsizetype bytes = 0;
        for (int i = 0; i < distinct; ++i) {
            const std::string key = i == 70000 ? huge : keyOf(i) + std::string(size_t(i % 50), 'y');
            ASSERT_EQ(pool.addOrFind(key.data(), qsizetype(key.size())), i);
            bytes += qsizetype(key.size());
        }
        for (int i = 0; i < distinct; ++i) {
            const std::string key = i == 70000 ? huge : keyOf(i) + std::string(size_t(i % 50), 'y');
            ASSERT_EQ(std::string(pool.data(i), size_t(pool.size(i))), key) << i;
            ASSERT_EQ(pool.addOrFind(key.data(), qsizetype(key.size())), i);
        }
        EXPECT_EQ(pool.bytes(), bytes);
        EXPECT_GE(pool.memoryUsed(), size_t(bytes) + size_t(distinct) * (sizeof(void*) + 8));
    }
}

TEST(BytePoolTest, AnEmptyPoolFindsNothingAndTheEmptyStringIsAString)
{
    TBytePool pool;
    EXPECT_EQ(pool.find("a"), -1);
    EXPECT_EQ(pool.find(std::string_view()), -1);
    EXPECT_EQ(pool.memoryUsed(), 0u);
    // A view without bytes and an empty string are the same entry.
    EXPECT_EQ(pool.addOrFind(std::string_view()), 0);
    EXPECT_EQ(pool.addOrFind(""), 0);
    EXPECT_EQ(pool.find(std::string_view()), 0);
    // A string is told apart from its prefixes, and bytes are not text.
    EXPECT_EQ(pool.addOrFind(std::string_view("ab\0c", 4)), 1);
    EXPECT_EQ(pool.addOrFind("ab"), 2);
    EXPECT_EQ(pool.find(std::string_view("ab\0c", 4)), 1);
    EXPECT_EQ(pool.find("ab\0"), 2);
    EXPECT_EQ(pool.view(1), std::string_view("ab\0c", 4));
    EXPECT_EQ(pool.size(0), 0);
}
