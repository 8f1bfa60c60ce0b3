#include "tests/command/OpenPause.h"

#include <signal.h>
#include <sys/ptrace.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "tests/support/ProcessWatch.h"

namespace zft_test {

OpenPause::OpenPause(pid_t pid) : pid_(pid) {
    if (::ptrace(PTRACE_SEIZE, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        refusal_ = std::strerror(errno);
        return;
    }
    traced_ = true;
    // Stopped while it still waits to start, so that it takes no step untraced. A run that
    // does not stop fails pauseAfterOpening, as no traced call can follow.
    ::ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr);
    waitForStop();
}

OpenPause::~OpenPause() {
    letGo();
}

void OpenPause::letGo() {
    if (traced_) {
        ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
        traced_ = false;
    }
}

bool OpenPause::pauseAfterOpening(const std::string& nativePath) {
    struct stat info;
    if (::stat(nativePath.c_str(), &info) != 0) {
        throw std::runtime_error("nothing to watch at " + nativePath);
    }
    int signal = 0;
    while (::ptrace(PTRACE_SYSCALL, pid_, nullptr, signal) == 0) {
        siginfo_t stop{};
        if (!waitForStop(&stop)) {
            return false;
        }
        // Only a signal that the run really received is passed on.
        signal =
            stop.si_status == (SIGTRAP | 0x80) || stop.si_status == SIGTRAP ? 0 : stop.si_status;
        if (signal == 0 && tesk_test::holdsFile(pid_, info)) {
            return true;
        }
    }
    return false;
}

bool OpenPause::waitForStop(siginfo_t* stop) {
    // Every call the run makes stops it: a run blocked this long in one call is stuck.
    siginfo_t info{};
    if (!tesk_test::changesWithin(pid_, std::chrono::seconds(30), info)) {
        return false;
    }
    if (stop) {
        *stop = info;
    }
    if (info.si_code == CLD_EXITED || info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
        traced_ = false;
        return false;
    }
    return true;
}

RunConditions tracedFromTheStart(std::unique_ptr<OpenPause>& pause) {
    RunConditions conditions;
    conditions.beforeWork = [&pause](pid_t pid) { pause = std::make_unique<OpenPause>(pid); };
    return conditions;
}

PauseOutcome whilePausedAtOpen(OpenPause& pause, const std::string& nativePath,
                               const std::function<void()>& meanwhile) {
    if (!pause.traced()) {
        return {false, pause.refusal()};
    }
    const bool paused = pause.pauseAfterOpening(nativePath);
    if (paused) {
        meanwhile();
    }
    pause.letGo();
    return {paused, ""};
}

}  // namespace zft_test
