// The byte-string pool behind the shared string table: every distinct
// string numbered once in the order first seen, found again after the
// table has grown, whatever was reserved.

#include "XLSWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string keyOf(int i)
{
    // Strings that share prefixes and lengths, and the empty one.
    return i == 0 ? std::string() : "k" + std::to_string(i) + std::string(size_t(i % 13), 'x');
}

} // namespace

TEST(XlsStringPoolTest, NumbersSurviveGrowthWhateverWasReserved)
{
    struct Case {
        const char* name;
        size_t reservedEntries;
    };
    const Case cases[] = {{"nothing reserved", 0}, {"too little reserved", 100}, {"all reserved", 50000}};
    const int distinct = 50000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBytePool pool;
        pool.reserve(c.reservedEntries);
        for (int i = 0; i < distinct; ++i) {
            const std::string key = keyOf(i);
            ASSERT_EQ(pool.addOrFind(key.data(), qsizetype(key.size())), i);
            // Seen again at once and after the table has moved on.
            ASSERT_EQ(pool.addOrFind(key.data(), qsizetype(key.size())), i);
            const std::string earlier = keyOf(i / 2);
            ASSERT_EQ(pool.addOrFind(earlier.data(), qsizetype(earlier.size())), i / 2);
        }
        ASSERT_EQ(pool.count(), distinct);
        for (int i = 0; i < distinct; i += 997) {
            const std::string key = keyOf(i);
            EXPECT_EQ(std::string(pool.data(i), size_t(pool.size(i))), key);
        }
    }
}

TEST(XlsStringPoolTest, StringsKeepTheirBytesAcrossBlocks)
{
    // Enough strings for three entry blocks and several byte blocks, with
    // one longer than any block among them.
    TBytePool pool;
    const int distinct = 140000;
    const std::string huge(5 << 20, 'h');
    for (int i = 0; i < distinct; ++i) {
        const std::string key = i == 70000 ? huge : keyOf(i) + std::string(size_t(i % 50), 'y');
        ASSERT_EQ(pool.addOrFind(key.data(), qsizetype(key.size())), i);
    }
    for (int i = 0; i < distinct; ++i) {
        const std::string key = i == 70000 ? huge : keyOf(i) + std::string(size_t(i % 50), 'y');
        ASSERT_EQ(std::string(pool.data(i), size_t(pool.size(i))), key) << i;
        ASSERT_EQ(pool.addOrFind(key.data(), qsizetype(key.size())), i);
    }
}
