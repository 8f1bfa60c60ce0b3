#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// GetSystemTime: the current UTC time.
struct SystemTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;  // 1..12
    std::uint16_t dayOfWeek = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
};
void getSystemTime(SystemTime& result);

// _time64(nullptr).
std::int64_t time64();

// _localtime64_s: 0, or an errno value when the time cannot be converted.
int localtime64(std::tm& result, std::int64_t time);

// GetCurrentThreadId: the kernel's id of the calling thread.
std::uint32_t currentThreadId();

}  // namespace platform
