// Memory for large buffers: what a request gets, what can fail, and that
// blocks stay apart and are given back.
#include "LargeMemory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t MiB = size_t(1) << 20;

bool mapped(const void* memory, size_t bytes)
{
    std::vector<unsigned char> pages((bytes + 4095) / 4096);
    return ::mincore(const_cast<void*>(memory), bytes, pages.data()) == 0 || errno != ENOMEM;
}

} // namespace

TEST(LargeMemory, RequestsGetTheirSizeBelowTheThresholdAndWholePagesFromIt)
{
    const struct {
        size_t asked, given;
    } cases[] = {
        {0, 0},
        {1, 1},
        {4097, 4097},
        {plat::LargeMemoryThreshold - 1, plat::LargeMemoryThreshold - 1},
        {plat::LargeMemoryThreshold, 2 * MiB},
        {2 * MiB, 2 * MiB},
        {2 * MiB + 1, 4 * MiB},
        {7 * MiB + 12345, 8 * MiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(plat::largeCapacity(c.asked), c.given);
        plat::LargeBlock block(c.asked);
        ASSERT_EQ(block.size(), c.given);
        EXPECT_EQ(block.data() == nullptr, c.asked == 0);
        if (c.asked == 0)
            continue;
        const size_t alignment = c.asked < plat::LargeMemoryThreshold ? alignof(std::max_align_t) : 2 * MiB;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % alignment, 0u);
        // Every byte of what was given is usable.
        std::memset(block.data(), 0x5A, block.size());
        EXPECT_EQ(block.data()[block.size() - 1], 0x5A);
    }
    plat::releaseLarge(nullptr, 0);
    plat::releaseLarge(nullptr, 4 * MiB);
}

TEST(LargeMemory, ManyBlocksStayApartAndAreGivenBack)
{
    // Sizes that are not a multiple of a page, mixed with small ones.
    std::vector<plat::LargeBlock> blocks;
    for (int i = 0; i < 48; ++i) {
        blocks.emplace_back(i % 3 == 0 ? size_t(4000 + i) : 3 * MiB + size_t(i) * 4099);
        plat::LargeBlock& b = blocks.back();
        std::memset(b.data(), i, b.size());
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const plat::LargeBlock& b = blocks[i];
        for (size_t at : {size_t(0), b.size() / 2, b.size() - 1})
            ASSERT_EQ(b.data()[at], char(i)) << "block " << i << " at " << at;
    }
    // A moved block keeps its memory; the one moved from owns none.
    plat::LargeBlock moved = std::move(blocks[1]);
    EXPECT_EQ(blocks[1].data(), nullptr);
    EXPECT_EQ(blocks[1].size(), 0u);
    EXPECT_EQ(moved.data()[0], char(1));
    const char* large = moved.data();
    const size_t size = moved.size();
    ASSERT_TRUE(mapped(large, size));
    moved = plat::LargeBlock();
    EXPECT_FALSE(mapped(large, size));
    blocks.clear();
}

TEST(LargeMemory, RequestsTheSystemCannotMeetThrow)
{
    EXPECT_THROW(plat::allocateLarge(size_t(-1)), std::bad_alloc);
    EXPECT_THROW(plat::allocateLarge(size_t(1) << 62), std::bad_alloc);
    EXPECT_THROW(plat::LargeAllocator<uint64_t>().allocate(size_t(-1) / 4), std::bad_array_new_length);
}

TEST(LargeMemory, GrowthDoublesWhileSmallThenTakesWholePages)
{
    const struct {
        size_t current, needed, grown;
    } cases[] = {
        {0, 0, 0},
        {0, 64, 64},
        {4096, 100, 8192},
        {4096, 50000, 50000},
        {32 << 10, 0, 2 * MiB},
        {48 << 10, 0, 2 * MiB},
        {2 * MiB, 0, 4 * MiB},
        {2 * MiB, 9 * MiB, 10 * MiB},
        {size_t(-1) / 2 + 1, 0, size_t(-1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::largeGrowth(c.current, c.needed), c.grown) << c.current << " " << c.needed;
}

TEST(LargeMemory, VectorsGrowAcrossTheThresholdKeepingTheirValues)
{
    plat::LargeVector<uint32_t> values;
    for (uint32_t i = 0; i < 3 * MiB / sizeof(uint32_t); ++i) {
        plat::reserveLarge(values, values.size() + 1);
        values.push_back(i * 2654435761u);
    }
    EXPECT_EQ(values.capacity() * sizeof(uint32_t), 4 * MiB);
    for (uint32_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], i * 2654435761u) << i;
    values.assign(10, 7);
    values.shrink_to_fit();
    EXPECT_EQ(values.back(), 7u);
}
