#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/command/CommandRunner.h"
#include "tests/support/TempDir.h"

namespace zft_test {

// Several runs of the built command on one drive C:, each with its own captured output,
// started together and each bounded in time.
class ConcurrentRuns {
  public:
    ConcurrentRuns(const std::string& driveC, std::size_t count);

    // Starts run i with args[i] (at most count runs), every one before waiting for any, and
    // collects them all. A run still going after limit is killed: its result has no exit code
    // and the signal SIGKILL.
    std::vector<RunResult> run(const std::vector<std::vector<std::string>>& args,
                               std::chrono::milliseconds limit) const;

  private:
    std::vector<std::unique_ptr<tesk_test::TempDir>> scratch_;
    std::vector<CommandRunner> runners_;
};

// One run bounded in time, with output captured apart from the fixture's own runs.
RunResult runWithin(const std::string& driveC, const std::vector<std::string>& args,
                    std::chrono::milliseconds limit);

}  // namespace zft_test
