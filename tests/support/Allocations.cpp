#include "Allocations.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QZ_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_TEST_SANITIZED 1
#endif
#endif

#ifdef QZ_TEST_SANITIZED
#include <sanitizer/allocator_interface.h>
#endif

namespace {

thread_local bool counting = false;
thread_local uint64_t counted = 0;

void note(size_t bytes)
{
    if (counting)
        counted += bytes;
}

#ifdef QZ_TEST_SANITIZED
// The sanitizer's allocator serves operator new as well as malloc, and tells
// its hooks of both; operator new stays the sanitizer's own, which checks
// that what new made is given back by delete.
void mallocHook(const volatile void*, size_t bytes) { note(bytes); }
void freeHook(const volatile void*) {}
const bool hooked = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook) != 0;
#endif

} // namespace

#ifndef QZ_TEST_SANITIZED
// Without a sanitizer the program's own operator new counts. The aligned forms
// stay the library's: they allocate and free on their own.
void* operator new(std::size_t n)
{
    note(n);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    note(n);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace qztest {

uint64_t bytesAllocatedDuring(const std::function<void()>& work)
{
#ifdef QZ_TEST_SANITIZED
    EXPECT_TRUE(hooked) << "the sanitizer took no allocation hooks";
#endif
    const uint64_t before = counted;
    counting = true;
    work();
    counting = false;
    return counted - before;
}

::testing::AssertionResult growsLinearly(const std::function<uint64_t(int)>& measure, int n)
{
    const uint64_t small = measure(n);
    const uint64_t large = measure(10 * n);
    if (small == 0)
        return ::testing::AssertionFailure() << "the measure counted nothing for " << n;
    const double ratio = double(large) / double(small);
    if (ratio < 30)
        return ::testing::AssertionSuccess() << "ten times the input counted " << ratio << " times as much";
    return ::testing::AssertionFailure() << "ten times the input (" << 10 * n << " against " << n << ") counted " << ratio
                                         << " times as much: " << large << " against " << small;
}

} // namespace qztest
