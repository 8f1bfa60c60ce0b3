#include "tests/support/ProcessWatch.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "platform/Descriptors.h"

namespace tesk_test {

namespace {

// Polls until the child reports one of the states asked for, or limit passes: that state's
// si_code, or 0 when none came in time. WNOWAIT leaves the state to be collected.
int stateWithin(pid_t pid, int states, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, pid, &info, states | WNOHANG | WNOWAIT) != 0) {
            return CLD_EXITED;  // not our child, or gone already: nothing left to wait for
        }
        if (info.si_pid == pid) {
            return info.si_code;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
    return stateWithin(pid, WEXITED, limit) != 0;
}

bool endsOrIsKilled(pid_t pid, std::chrono::milliseconds limit) {
    if (endsWithin(pid, limit)) {
        return true;
    }
    ::kill(pid, SIGKILL);
    return false;
}

bool stopsWithin(pid_t pid, std::chrono::milliseconds limit) {
    return stateWithin(pid, WEXITED | WSTOPPED, limit) == CLD_STOPPED;
}

bool holdsFile(pid_t pid, const struct stat& file) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    bool held = false;
    for (const dirent* entry = dir ? ::readdir(dir) : nullptr; entry && !held;
         entry = ::readdir(dir)) {
        struct stat info;
        held = ::stat((fds + "/" + entry->d_name).c_str(), &info) == 0 &&
               platform::sameFile(info, file);
    }
    if (dir) {
        ::closedir(dir);
    }
    return held;
}

}  // namespace tesk_test
