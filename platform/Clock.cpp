/*
 * Maps the platform's time and thread queries onto POSIX calls. It provides the current UTC time
 * split into fields, seconds since the epoch, a local-time conversion that reports failure as an
 * errno value, and the calling thread's kernel id.
 */
#include "platform/Clock.h"

#include <cerrno>

#include <unistd.h>

namespace platform {

void getSystemTime(SystemTime& result) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    // struct tm counts years from 1900 and months from 0, hence the +1900 and +1.
    result.year = static_cast<std::uint16_t>(utc.tm_year + 1900);
    result.month = static_cast<std::uint16_t>(utc.tm_mon + 1);
    result.dayOfWeek = static_cast<std::uint16_t>(utc.tm_wday);
    result.day = static_cast<std::uint16_t>(utc.tm_mday);
    result.hour = static_cast<std::uint16_t>(utc.tm_hour);
    result.minute = static_cast<std::uint16_t>(utc.tm_min);
    result.second = static_cast<std::uint16_t>(utc.tm_sec);
    // tv_nsec stays below one billion, so this gives 0..999; 123456789 ns gives 123.
    result.milliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
}

std::int64_t time64() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

int localtime64(std::tm& result, std::int64_t time) {
    // The Windows runtime converts no time before 1970.
    const auto seconds = static_cast<time_t>(time);
    // A failing localtime_r is also reported as EINVAL, not as the errno it set.
    if (time < 0 || !::localtime_r(&seconds, &result)) {
        return EINVAL;
    }
    return 0;
}

std::uint32_t currentThreadId() {
    return static_cast<std::uint32_t>(::gettid());
}

}  // namespace platform
