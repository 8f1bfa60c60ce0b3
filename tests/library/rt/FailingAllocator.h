#pragma once

#include <cstddef>

namespace tesk_test {

// A test binary that links FailingAllocator.cpp has operator new, malloc and calloc replaced:
// they fail the allocations planned here and forward every other one to glibc.
class FailingAllocator {
  public:
    // Plans a failure of the next allocation of exactly size bytes after skip such
    // allocations have been served. Plans fire one after the other, in the order made.
    static void failNext(std::size_t size, int skip = 0);
    // As failNext for the next allocation of at least minimum bytes.
    static void failNextAtLeast(std::size_t minimum, int skip = 0);
    // Plans that have not fired yet.
    static int pending();
    // Drops every plan.
    static void reset();
};

// Drops the plans when a test ends, whether or not they fired.
class FailingAllocatorScope {
  public:
    FailingAllocatorScope() { FailingAllocator::reset(); }
    ~FailingAllocatorScope() { FailingAllocator::reset(); }
    FailingAllocatorScope(const FailingAllocatorScope&) = delete;
    FailingAllocatorScope& operator=(const FailingAllocatorScope&) = delete;
};

}  // namespace tesk_test
