#include "platform/Clock.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/EnvironmentGuard.h"

namespace {

// Sets TZ for one test and puts the previous value back. The C library reads TZ again only
// on tzset(), so the zone is set and reset there too.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        environment_.emplace();
        environment_->set("TZ", zone);
        ::tzset();
    }
    ~TimeZone() {
        environment_.reset();
        ::tzset();
    }

    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::optional<tesk_test::EnvironmentGuard> environment_;
};

TEST(ClockTest, SystemTimeIsTheCurrentUtcTime) {
    TimeZone zone("XYZ-5");  // local time must not leak into the UTC fields
    // time() may read a coarser clock; compare with the one the function reads.
    timespec before{};
    timespec after{};
    ::clock_gettime(CLOCK_REALTIME, &before);
    platform::SystemTime now;
    platform::getSystemTime(now);
    ::clock_gettime(CLOCK_REALTIME, &after);

    std::tm fields{};
    fields.tm_year = now.year - 1900;
    fields.tm_mon = now.month - 1;
    fields.tm_mday = now.day;
    fields.tm_hour = now.hour;
    fields.tm_min = now.minute;
    fields.tm_sec = now.second;
    const std::time_t seconds = ::timegm(&fields);
    EXPECT_GE(seconds, before.tv_sec);
    EXPECT_LE(seconds, after.tv_sec);
    EXPECT_EQ(now.dayOfWeek, fields.tm_wday);  // timegm recomputed it from the date
    EXPECT_LT(now.milliseconds, 1000);
}

TEST(ClockTest, Time64IsTheCalendarTime) {
    const std::time_t before = std::time(nullptr);
    const std::int64_t now = platform::time64();
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::time(nullptr));
}

TEST(ClockTest, LocalTimeFollowsTheZone) {
    const struct {
        const char* zone;
        std::int64_t time;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"UTC0", 0, 1970, 1, 1, 0, 0, 0},
        {"UTC0", 1709622489, 2024, 3, 5, 7, 8, 9},
        {"XYZ-2", 1709622489, 2024, 3, 5, 9, 8, 9},
        {"XYZ+10", 1709622489, 2024, 3, 4, 21, 8, 9},
    };
    for (const auto& c : cases) {
        TimeZone zone(c.zone);
        std::tm local{};
        ASSERT_EQ(platform::localtime64(local, c.time), 0) << c.zone;
        EXPECT_EQ(local.tm_year + 1900, c.year) << c.zone;
        EXPECT_EQ(local.tm_mon + 1, c.month) << c.zone;
        EXPECT_EQ(local.tm_mday, c.day) << c.zone;
        EXPECT_EQ(local.tm_hour, c.hour) << c.zone;
        EXPECT_EQ(local.tm_min, c.minute) << c.zone;
        EXPECT_EQ(local.tm_sec, c.second) << c.zone;
    }
}

TEST(ClockTest, LocalTimeRefusesWhatItCannotConvert) {
    std::tm local{};
    EXPECT_EQ(platform::localtime64(local, -1), EINVAL);
    // Beyond the year range of struct tm.
    EXPECT_EQ(platform::localtime64(local, INT64_C(0x7FFFFFFFFFFFFFFF)), EINVAL);
}

TEST(ClockTest, ThreadIdIsTheKernelIdOfTheCaller) {
    const std::uint32_t mainId = platform::currentThreadId();
    EXPECT_EQ(mainId, static_cast<std::uint32_t>(::getpid()));
    std::uint32_t otherId = 0;
    long kernelId = 0;
    std::thread([&] {
        otherId = platform::currentThreadId();
        kernelId = ::syscall(SYS_gettid);
    }).join();
    EXPECT_EQ(otherId, static_cast<std::uint32_t>(kernelId));
    EXPECT_NE(otherId, mainId);
}

}  // namespace
