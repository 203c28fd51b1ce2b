#include "LargeMemory.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

namespace plat {

size_t largeCapacity(size_t bytes)
{
    if (bytes < LargeMemoryThreshold)
        return bytes;
    if (bytes > size_t(-1) - LargePageBytes)
        return size_t(-1);
    return (bytes + LargePageBytes - 1) / LargePageBytes * LargePageBytes;
}

size_t largeGrowth(size_t current, size_t needed)
{
    constexpr size_t smallEnd = size_t(64) << 10;
    const size_t bytes = std::max(current > size_t(-1) / 2 ? size_t(-1) : current * 2, needed);
    return bytes < smallEnd ? bytes : largeCapacity(std::max(bytes, LargeMemoryThreshold));
}

void* allocateLarge(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    if (bytes < LargeMemoryThreshold)
        return ::operator new(bytes);
    const size_t size = largeCapacity(bytes);
    // A mapping has only the alignment of a small page: one page more is
    // mapped, and the ends outside the aligned range are given back.
    if (size > size_t(-1) - 2 * LargePageBytes)
        throw std::bad_alloc();
    const size_t mapped = size + LargePageBytes;
    void* start = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t from = reinterpret_cast<uintptr_t>(start);
    const uintptr_t aligned = (from + LargePageBytes - 1) & ~uintptr_t(LargePageBytes - 1);
    if (aligned > from)
        ::munmap(start, aligned - from);
    if (const size_t tail = from + mapped - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* memory = reinterpret_cast<void*>(aligned);
    // Only a hint: a kernel without huge pages refuses it, and the memory
    // then comes in small pages.
    ::madvise(memory, size, MADV_HUGEPAGE);
    return memory;
}

void releaseLarge(void* memory, size_t bytes) noexcept
{
    if (memory == nullptr)
        return;
    if (bytes < LargeMemoryThreshold)
        ::operator delete(memory);
    else
        ::munmap(memory, largeCapacity(bytes));
}

} // namespace plat
