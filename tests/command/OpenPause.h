#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/command/CommandRunner.h"

namespace zft_test {

// Traces a run from before its first step, so that it can be paused just after it opens a
// file. The machine may refuse tracing (refusal() says why).
class OpenPause {
  public:
    // Seizes and stops the run pid; for RunConditions::beforeWork, while the run waits to
    // start.
    explicit OpenPause(pid_t pid);
    // Lets the run go on untraced.
    ~OpenPause();

    // Follows the run's system calls until it has just opened the file that nativePath names,
    // and leaves it stopped there, before it can make another call. False, with the run left
    // to go on, when it ended first.
    bool pauseAfterOpening(const std::string& nativePath);
    // Lets the run go on untraced.
    void letGo();

    bool traced() const { return traced_; }
    const std::string& refusal() const { return refusal_; }

    OpenPause(const OpenPause&) = delete;
    OpenPause& operator=(const OpenPause&) = delete;

  private:
    // False when the run ended, or made no stop in time; its exit stays to be collected.
    bool waitForStop(siginfo_t* stop = nullptr);

    pid_t pid_;
    bool traced_ = false;
    std::string refusal_;
};

// Conditions under which a run is traced from its start by the OpenPause put into pause.
RunConditions tracedFromTheStart(std::unique_ptr<OpenPause>& pause);

// What came of pausing a run at an open: whether it paused there, or why it could not be traced.
struct PauseOutcome {
    bool paused = false;
    std::string refusal;
};

// Runs meanwhile while the traced run is paused just after opening nativePath, then lets it
// go on; meanwhile does not run when the run could not be paused there.
PauseOutcome whilePausedAtOpen(OpenPause& pause, const std::string& nativePath,
                               const std::function<void()>& meanwhile);

}  // namespace zft_test
