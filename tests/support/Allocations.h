#pragma once
// Counts of work for tests that check how a cost grows. A count is the same
// for the same input whatever else the machine runs; a time is not.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace qztest {

// Bytes this thread allocates on the heap while work runs: through operator
// new, and in the sanitizer build through malloc as well. Work that copies
// what it holds over and over allocates the more, also where each copy is
// one block.
uint64_t bytesAllocatedDuring(const std::function<void()>& work);

// Whether measure(10 n) stays within thirty times measure(n): a cost that
// grows linearly gives about ten, a quadratic one a hundred. measure counts
// work (steps, allocations), never time.
::testing::AssertionResult growsLinearly(const std::function<uint64_t(int)>& measure, int n);

} // namespace qztest
