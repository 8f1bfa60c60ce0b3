#pragma once

#include <cstdint>

#include "platform/RecursiveMutex.h"
#include "platform/Stream.h"

namespace tesk {

// An output of the file channel. The logger owns nothing in it: the configuring code owns the
// path and the mutex, and the stream that the first write opens belongs to the target.
struct TeskLogTarget {
    platform::Stream* stream = nullptr;  // null until opened
    std::uint8_t opened = 0;             // 1 once the first write has opened the path
    std::uint8_t overwrite = 0;          // the first write truncates ("w+") rather than appends
    const wchar_t* path = nullptr;       // "-" standard output, "!" standard error, else a file
    // The write gate: nothing is written while writeGateValue and writeGateFlag are both
    // non-zero.
    std::int32_t writeGateValue = 0;
    std::uint8_t rotationEnabled = 0;  // the rotation hook runs only while non-zero
    std::uint8_t writeGateFlag = 0;
    // Runs before every write; non-zero is a failure, after which it is cleared for good.
    std::int32_t (*rotationHook)(TeskLogTarget* target, std::uint8_t* flag) = nullptr;
    platform::RecursiveMutex* mutex = nullptr;  // held by every write; none means no write
};

}  // namespace tesk
