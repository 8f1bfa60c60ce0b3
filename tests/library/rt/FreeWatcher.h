#pragma once

#include <cstddef>

namespace tesk_test {

// A test binary that links FreeWatcher.cpp has free replaced: it notes whether one watched
// block held only zero bytes at the moment it was released.
class FreeWatcher {
  public:
    // Watches the first size bytes of block until it is freed.
    static void watch(const void* block, std::size_t size);
    static bool released();
    static bool releasedZeroed();
};

}  // namespace tesk_test
