#include "tests/command/OpenPause.h"

#include <signal.h>
#include <sys/ptrace.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/command/BackupFixture.h"

namespace zft_test {

OpenPause::OpenPause(pid_t pid, const std::string& nativePath) : pid_(pid) {
    struct stat info;
    if (::stat(nativePath.c_str(), &info) != 0) {
        throw std::runtime_error("nothing to watch at " + nativePath);
    }
    if (::ptrace(PTRACE_SEIZE, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        refusal_ = std::strerror(errno);
        return;
    }
    traced_ = true;
    ::ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr);
    if (!waitForStop() || holds(info)) {
        return;
    }
    int signal = 0;
    while (::ptrace(PTRACE_SYSCALL, pid_, nullptr, signal) == 0) {
        siginfo_t stop{};
        if (!waitForStop(&stop)) {
            return;
        }
        // Only a signal that the run really received is passed on.
        signal =
            stop.si_status == (SIGTRAP | 0x80) || stop.si_status == SIGTRAP ? 0 : stop.si_status;
        if (signal == 0 && holds(info)) {
            paused_ = true;
            return;
        }
    }
}

OpenPause::~OpenPause() {
    if (traced_) {
        ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    }
}

bool OpenPause::waitForStop(siginfo_t* stop) {
    siginfo_t info{};
    while (::waitid(P_PID, pid_, &info, WEXITED | WSTOPPED | WNOWAIT | __WALL) != 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitid failed");
        }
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

bool OpenPause::holds(const struct stat& file) const {
    const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    for (const std::string& name : listDir(fds)) {
        struct stat info;
        if (::stat((fds + "/" + name).c_str(), &info) == 0 && info.st_dev == file.st_dev &&
            info.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

PauseOutcome whilePausedAtOpen(pid_t pid, const std::string& nativePath,
                               const std::function<void()>& meanwhile) {
    const OpenPause pause(pid, nativePath);
    if (pause.paused()) {
        meanwhile();
    }
    return {pause.paused(), pause.refusal()};
}

}  // namespace zft_test
