#pragma once

#include <cstddef>

namespace tesk_test {

// Notes whether one watched block held only zero bytes at the moment it was released. The
// allocation seam reports every block it releases, so a test binary that links it can watch.
class FreeWatcher {
  public:
    // Watches the first size bytes of block until it is released.
    static void watch(const void* block, std::size_t size);
    static bool released();
    static bool releasedZeroed();

    // Called by the seam just before block goes back to the heap.
    static void noteRelease(const void* block);
};

}  // namespace tesk_test
