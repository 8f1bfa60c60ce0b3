/*
 * Implements expectWaitsForAndReleases with two threads and atomic flags. A holder thread takes
 * the mutex and waits for letGo, while a caller thread runs the call, which must still be
 * unfinished after 50 ms. After letGo, both threads are joined and the test thread takes and
 * releases the mutex, showing that the call did not keep it.
 */
#include "tests/library/log/MutexWaitCheck.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace tesk_log_test {

namespace {

void waitFor(const std::atomic<bool>& flag) {
    while (!flag) {
        // The flags are atomics, so this loop sees the other thread's store.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

void expectWaitsForAndReleases(platform::RecursiveMutex& mutex, const std::function<void()>& call) {
    std::atomic<bool> holding{false};
    std::atomic<bool> letGo{false};
    std::thread holder([&] {
        mutex.wait();
        holding = true;
        waitFor(letGo);
        mutex.release();
    });
    waitFor(holding);
    std::atomic<bool> done{false};
    std::thread caller([&] {
        call();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done) << "the call did not wait for the mutex";
    letGo = true;
    holder.join();
    caller.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(mutex.wait(), platform::RecursiveMutex::WaitResult::Granted)
        << "the call kept the mutex";
    mutex.release();
}

}  // namespace tesk_log_test
