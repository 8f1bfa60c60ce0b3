#include "tests/command/ConcurrentRuns.h"

#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zft_test {

namespace {

// Kills, once the limit has passed, every run that has not been collected yet.
class Watchdog {
  public:
    Watchdog(std::vector<pid_t> pids, std::chrono::milliseconds limit)
        : pids_(std::move(pids)), collected_(pids_.size(), false) {
        thread_ = std::thread([this, limit] { guard(limit); });
    }
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void collected(std::size_t index) {
        const std::lock_guard<std::mutex> lock(mutex_);
        collected_[index] = true;
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    void guard(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, limit, [this] { return stopped_; })) {
            return;
        }
        for (std::size_t i = 0; i < pids_.size(); ++i) {
            if (!collected_[i]) {
                ::kill(pids_[i], SIGKILL);
            }
        }
    }

    std::vector<pid_t> pids_;
    std::vector<bool> collected_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace

ConcurrentRuns::ConcurrentRuns(const std::string& driveC, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        scratch_.push_back(std::make_unique<tesk_test::TempDir>());
        runners_.emplace_back(driveC, scratch_.back()->path());
    }
}

std::vector<RunResult> ConcurrentRuns::run(const std::vector<std::vector<std::string>>& args,
                                           std::chrono::milliseconds limit) const {
    if (args.size() > runners_.size()) {
        throw std::invalid_argument("more runs than runners");
    }
    std::vector<pid_t> pids;
    for (std::size_t i = 0; i < args.size(); ++i) {
        pids.push_back(runners_[i].start(args[i]));
    }
    Watchdog watchdog(pids, limit);
    std::vector<RunResult> results;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        results.push_back(runners_[i].finish(pids[i]));
        watchdog.collected(i);
    }
    return results;
}

RunResult runWithin(const std::string& driveC, const std::vector<std::string>& args,
                    std::chrono::milliseconds limit) {
    return ConcurrentRuns(driveC, 1).run({args}, limit).front();
}

}  // namespace zft_test
