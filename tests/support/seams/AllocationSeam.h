#pragma once

#include <cstddef>

namespace tesk_test {

// A test binary that links the allocation seam has every way into the heap replaced: operator
// new and delete in all their forms, malloc, calloc, realloc, free and the aligned allocations.
// Any allocation can be made to fail by plan, allocations are counted while a window is open,
// and the blocks not yet released are counted, so that a path that leaks shows up. Plans belong
// to the test's own thread; the counts may be touched from any.
class AllocationSeam {
  public:
    // How many sizes a window keeps, those of its first allocations.
    static constexpr int kRecordedSizes = 64;

    // Plans a failure of the next allocation of exactly size bytes after skip such
    // allocations have been served. Plans fire one after the other, in the order made.
    static void failNext(std::size_t size, int skip = 0);
    // As failNext for the next allocation of at least minimum bytes.
    static void failNextAtLeast(std::size_t minimum, int skip = 0);
    // As failNext for the n-th allocation of any size (1: the next one).
    static void failNth(int n);
    // Plans that have not fired yet.
    static int pending();
    // Drops every plan.
    static void reset();

    // Opens a window: counts every allocation from now on, the failed ones too.
    static void startCounting();
    static void stopCounting();
    // The allocations of the last window.
    static int counted();
    // The size asked for by the index-th of them (from 0, below kRecordedSizes).
    static std::size_t countedSize(int index);

    // Blocks handed out and not released yet.
    static long live();

    // Drops the plans and closes the window on both ends of a test, whatever fired.
    class Scope {
      public:
        Scope() { clear(); }
        ~Scope() { clear(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        static void clear() {
            reset();
            stopCounting();
        }
    };
};

}  // namespace tesk_test
