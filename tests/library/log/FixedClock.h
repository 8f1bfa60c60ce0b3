#pragma once

#include <cstdint>

// This test binary's own platform clock (FixedClock.cpp stands in for the platform's): a
// fixed local time that can be made to fail, and a fixed thread identifier.
namespace tesk_log_test::fixed_clock {

// Local time given out: 2024/03/05 07:08:09.
constexpr int kYear = 2024, kMonth = 3, kDay = 5, kHour = 7, kMinute = 8, kSecond = 9;

extern bool localTimeFails;     // localtime64 then answers EINVAL
extern std::uint32_t threadId;  // what currentThreadId answers

}  // namespace tesk_log_test::fixed_clock
