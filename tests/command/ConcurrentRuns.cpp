/*
 * Runs the built command several times at once on one drive C:. Each CommandRunner gets its own
 * TempDir as scratch, so their captured output files do not clash. run starts every run before
 * waiting for any, then collects them in order against one shared deadline; runWithin is the
 * single-run case.
 */
#include "tests/command/ConcurrentRuns.h"

#include <algorithm>
#include <stdexcept>

namespace zft_test {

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
    // One deadline for all: each run gets what is left of it once the earlier ones are in.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<RunResult> results;
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed, left is negative and is clamped to 0.
        results.push_back(
            runners_[i].finishWithin(pids[i], std::max(left, std::chrono::milliseconds(0))));
    }
    return results;
}

RunResult runWithin(const std::string& driveC, const std::vector<std::string>& args,
                    std::chrono::milliseconds limit) {
    return ConcurrentRuns(driveC, 1).run({args}, limit).front();
}

}  // namespace zft_test
