#include "tests/library/log/FixedClock.h"

#include <cerrno>

#include "platform/Clock.h"

namespace tesk_log_test::fixed_clock {

bool localTimeFails = false;
std::uint32_t threadId = 0x00ab12cd;

}  // namespace tesk_log_test::fixed_clock

namespace fc = tesk_log_test::fixed_clock;

// The platform's clock functions, defined here so that the linker never takes them from the
// platform library.
namespace platform {

void getSystemTime(SystemTime& result) {
    result = SystemTime{};
    result.year = fc::kYear;
    result.month = fc::kMonth;
    result.day = fc::kDay;
    result.hour = fc::kHour;
    result.minute = fc::kMinute;
    result.second = fc::kSecond;
}

std::int64_t time64() {
    return 1709622489;
}

int localtime64(std::tm& result, std::int64_t) {
    if (fc::localTimeFails) {
        return EINVAL;
    }
    result = std::tm{};
    result.tm_year = fc::kYear - 1900;
    result.tm_mon = fc::kMonth - 1;
    result.tm_mday = fc::kDay;
    result.tm_hour = fc::kHour;
    result.tm_min = fc::kMinute;
    result.tm_sec = fc::kSecond;
    return 0;
}

std::uint32_t currentThreadId() {
    return fc::threadId;
}

}  // namespace platform
