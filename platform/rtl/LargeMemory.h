#pragma once
// Memory for large buffers that come and go with one piece of work (an
// export, a workbook): the shared strings and cell records of a big sheet,
// the stream a file is written from.
//
// Touching fresh memory costs a page fault per 4 KiB page, and filling tens
// of megabytes that way costs more than the work done with them. Requests
// of LargeMemoryThreshold bytes or more are therefore given whole 2 MiB
// pages: a private anonymous mapping, 2 MiB-aligned and rounded up to a
// multiple of 2 MiB, marked for transparent huge pages, and handed back to
// the system when released. Where the kernel gives no huge pages the memory
// is the same, only filled page by page. Smaller requests come from the
// ordinary heap. Pages never touched cost no memory in either case.
//
// The memory is not initialised. Every function may be called from any
// thread.

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace plat {

constexpr size_t LargePageBytes = size_t(2) << 20;
constexpr size_t LargeMemoryThreshold = size_t(1) << 20;

// The bytes a request of that size gets, all of them usable: the request
// itself below the threshold, whole 2 MiB pages from it on.
size_t largeCapacity(size_t bytes);
// At least bytes of memory, aligned for any type (and to 2 MiB from the
// threshold on); null for 0. std::bad_alloc when the system has none.
void* allocateLarge(size_t bytes);
// Gives back what allocateLarge gave for the same request size.
void releaseLarge(void* memory, size_t bytes) noexcept;

// The bytes a buffer that must grow to at least needed bytes takes: twice
// what it had (or what it needs, when more), but from 64 KiB on straight to
// whole large pages, so that the small pages in between are never filled
// one by one.
size_t largeGrowth(size_t current, size_t needed);

// A block of such memory with one owner.
class LargeBlock {
public:
    LargeBlock() = default;
    // Holds largeCapacity(bytes) bytes.
    explicit LargeBlock(size_t bytes) : data_(static_cast<char*>(allocateLarge(bytes))), asked_(bytes) {}
    ~LargeBlock() { releaseLarge(data_, asked_); }
    LargeBlock(LargeBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), asked_(std::exchange(other.asked_, 0))
    {
    }
    LargeBlock& operator=(LargeBlock&& other) noexcept
    {
        if (this != &other) {
            releaseLarge(data_, asked_);
            data_ = std::exchange(other.data_, nullptr);
            asked_ = std::exchange(other.asked_, 0);
        }
        return *this;
    }
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    char* data() const { return data_; }
    size_t size() const { return largeCapacity(asked_); }

private:
    char* data_ = nullptr;
    size_t asked_ = 0;
};

// An allocator of such memory, for containers that grow large.
template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { releaseLarge(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// Room for at least needed elements, grown as largeGrowth says.
template <class T>
void reserveLarge(LargeVector<T>& vector, size_t needed)
{
    if (needed > vector.capacity())
        vector.reserve(largeGrowth(vector.capacity() * sizeof(T), needed * sizeof(T)) / sizeof(T));
}

} // namespace plat
