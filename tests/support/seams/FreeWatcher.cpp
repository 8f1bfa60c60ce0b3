/*
 * Keeps one watched block in file-level state. watch arms it and clears the results; noteRelease,
 * called by the seam for each released block, matches the pointer and scans the watched bytes;
 * released and releasedZeroed read the results.
 */
#include "tests/support/seams/FreeWatcher.h"

#include <cstdint>

namespace tesk_test {

namespace {

const void* watched = nullptr;
std::size_t watchedSize = 0;
bool wasReleased = false;
bool wasZeroed = false;

}  // namespace

void FreeWatcher::watch(const void* block, std::size_t size) {
    watched = block;
    watchedSize = size;
    wasReleased = false;
    wasZeroed = false;
}

bool FreeWatcher::released() {
    return wasReleased;
}

bool FreeWatcher::releasedZeroed() {
    return wasZeroed;
}

void FreeWatcher::noteRelease(const void* block) {
    // A null watched means nothing is armed, so every release is ignored.
    if (watched == nullptr || block != watched) {
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    wasZeroed = true;
    for (std::size_t i = 0; i < watchedSize; ++i) {
        wasZeroed = wasZeroed && bytes[i] == 0;
    }
    wasReleased = true;
    // Disarms, so a later block released at the same address cannot overwrite the results.
    watched = nullptr;
}

}  // namespace tesk_test
