#include "tests/support/ProcessWatch.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/Descriptors.h"

namespace tesk_test {

namespace {

// Polls until the child reports one of the states asked for, or limit passes: 1 with that
// state in info, 0 when none came in time, -1 when pid is no child to wait for (gone
// already, say). WNOWAIT leaves the state to be collected; __WALL takes traced runs too.
int stateWithin(pid_t pid, int states, std::chrono::milliseconds limit, siginfo_t& info) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        info = siginfo_t{};
        if (::waitid(P_PID, pid, &info, states | WNOHANG | WNOWAIT | __WALL) != 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (info.si_pid == pid) {
            return 1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The si_code of the state that came, CLD_EXITED when nothing is left to wait for, or 0.
int stateWithin(pid_t pid, int states, std::chrono::milliseconds limit) {
    siginfo_t info;
    const int came = stateWithin(pid, states, limit, info);
    return came < 0 ? CLD_EXITED : came > 0 ? info.si_code : 0;
}

// True once the child pid has ended, false when it is still running after limit.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
    return stateWithin(pid, WEXITED, limit) != 0;
}

// Waits up to limit for the child pid to end, and kills it when it has not: true when it
// ended by itself.
bool endsOrIsKilled(pid_t pid, std::chrono::milliseconds limit) {
    if (endsWithin(pid, limit)) {
        return true;
    }
    ::kill(pid, SIGKILL);
    return false;
}

}  // namespace

bool stopsWithin(pid_t pid, std::chrono::milliseconds limit) {
    return stateWithin(pid, WEXITED | WSTOPPED, limit) == CLD_STOPPED;
}

bool changesWithin(pid_t pid, std::chrono::milliseconds limit, siginfo_t& change) {
    return stateWithin(pid, WEXITED | WSTOPPED, limit, change) > 0;
}

bool collectWithin(pid_t pid, std::chrono::milliseconds limit, int& status) {
    const bool ended = endsOrIsKilled(pid, limit);
    // A traced child may still report a stop before its end.
    do {
        while (::waitpid(pid, &status, __WALL) < 0) {
            if (errno != EINTR) {
                status = -1;
                return false;
            }
        }
    } while (WIFSTOPPED(status));
    return ended;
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
