/*
 * Helpers for tests that watch a child process through waitid and /proc: polling for it to end
 * without reaping it, killing it when it overruns, checking whether any of its descriptors is a
 * given file, and reading its written byte count.
 */
#include "tests/command/ProcessWatch.h"

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/Descriptors.h"
#include "tests/command/BackupFixture.h"

namespace zft_test {

bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        siginfo_t info{};
        // WNOWAIT leaves the child unreaped, and WNOHANG leaves si_pid at zero while it still
        // runs; a failed waitid, such as one for no such child, also counts as ended.
        if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool endsOrIsKilled(pid_t pid, std::chrono::milliseconds limit) {
    if (endsWithin(pid, limit)) {
        return true;
    }
    ::kill(pid, SIGKILL);
    return false;
}

bool holdsFile(pid_t pid, const struct stat& file) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& name : listDir(fds)) {
        struct stat info;
        // stat follows each descriptor's link to the open file; descriptors closed meanwhile fail
        // and are skipped.
        if (::stat((fds + "/" + name).c_str(), &info) == 0 && platform::sameFile(info, file)) {
            return true;
        }
    }
    return false;
}

long long bytesWritten(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    // Each line of the io file reads as a key and a number; an unopened file ends the loop at
    // once.
    while (io >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    return -1;
}

}  // namespace zft_test
