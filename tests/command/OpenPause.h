#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <functional>
#include <string>

namespace zft_test {

// Follows a run's system calls until it has just opened the file that nativePath names, and
// leaves it stopped there, traced, before it can make another call. Not paused, with the run
// left to go on, when the file was already open at the first stop, the run ended first, or
// the machine does not let the run be traced (refusal() says why).
class OpenPause {
  public:
    OpenPause(pid_t pid, const std::string& nativePath);
    // Lets the run go on untraced.
    ~OpenPause();
    bool paused() const { return paused_; }
    const std::string& refusal() const { return refusal_; }

    OpenPause(const OpenPause&) = delete;
    OpenPause& operator=(const OpenPause&) = delete;

  private:
    // False when the run ended; its exit stays to be collected.
    bool waitForStop(siginfo_t* stop = nullptr);
    // Whether one of the run's descriptors is the file.
    bool holds(const struct stat& file) const;

    pid_t pid_;
    bool traced_ = false;
    bool paused_ = false;
    std::string refusal_;
};

// What came of pausing a run at an open: whether it paused there, or why it could not be traced.
struct PauseOutcome {
    bool paused = false;
    std::string refusal;
};

// Runs meanwhile while the run pid is paused just after opening nativePath (OpenPause), then
// lets it go on; meanwhile does not run when the run could not be paused there.
PauseOutcome whilePausedAtOpen(pid_t pid, const std::string& nativePath,
                               const std::function<void()>& meanwhile);

}  // namespace zft_test
