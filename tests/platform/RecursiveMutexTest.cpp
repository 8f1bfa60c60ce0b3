/*
 * Checks platform::RecursiveMutex, where wait returns Granted or Abandoned and release returns
 * whether the caller held it. The owning thread may wait again any number of times and must
 * release once per grant. A release from another thread fails and leaves the mutex held. A second
 * thread blocks until the owner lets go. A thread that ends while holding the mutex leaves it
 * abandoned, and the next waiter is told so.
 */
#include "platform/RecursiveMutex.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::RecursiveMutex;
using WaitResult = platform::RecursiveMutex::WaitResult;

TEST(RecursiveMutexTest, OwnerMayTakeItAgainAndMustReleaseAsOften) {
    RecursiveMutex mutex;
    ASSERT_EQ(mutex.wait(), WaitResult::Granted);
    ASSERT_EQ(mutex.wait(), WaitResult::Granted);
    EXPECT_TRUE(mutex.release());
    EXPECT_TRUE(mutex.release());
    // Two grants need two releases; a third release finds nothing held and returns false.
    EXPECT_FALSE(mutex.release());
}

TEST(RecursiveMutexTest, OnlyTheOwnerReleases) {
    RecursiveMutex mutex;
    ASSERT_EQ(mutex.wait(), WaitResult::Granted);
    bool releasedElsewhere = true;
    // The helper thread never waited, so its release is refused and the main thread still owns the
    // mutex.
    std::thread([&] { releasedElsewhere = mutex.release(); }).join();
    EXPECT_FALSE(releasedElsewhere);
    EXPECT_TRUE(mutex.release());
}

TEST(RecursiveMutexTest, AnotherThreadWaitsUntilReleased) {
    RecursiveMutex mutex;
    ASSERT_EQ(mutex.wait(), WaitResult::Granted);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EXPECT_EQ(mutex.wait(), WaitResult::Granted);
        entered = true;
        mutex.release();
    });
    // The pause gives the other thread time to reach wait and block; entered stays false only if
    // it is still blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    mutex.release();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(RecursiveMutexTest, AThreadThatEndsHoldingItAbandonsIt) {
    RecursiveMutex mutex;
    // The helper thread ends without releasing, which leaves the mutex abandoned.
    std::thread([&] { ASSERT_EQ(mutex.wait(), WaitResult::Granted); }).join();
    // Abandoned grants the mutex: it is ours until released.
    EXPECT_EQ(mutex.wait(), WaitResult::Abandoned);
    EXPECT_TRUE(mutex.release());
    EXPECT_EQ(mutex.wait(), WaitResult::Granted);
    EXPECT_TRUE(mutex.release());
}

}  // namespace
