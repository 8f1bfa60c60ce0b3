#include "tests/support/Unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "tests/support/Capabilities.h"
#include "tests/support/ProcessWatch.h"

namespace tesk_test {
namespace {

constexpr std::chrono::seconds kBodyLimit(60);

// An ordinary user is unprivileged already; it only gives up what a namespace of its own
// may have lent it.
bool dropPrivileges() {
    if (!isRoot()) {
        return dropCapabilities();
    }
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

[[noreturn]] void runChild(const std::function<int(std::string&)>& body, int outputFd) {
    if (!dropPrivileges()) {
        ::raise(SIGKILL);
    }
    int status = 0;
    std::string output;
    try {
        status = body(output);
    } catch (...) {
        ::raise(SIGKILL);
    }
    for (std::size_t done = 0; done < output.size();) {
        const ssize_t n = ::write(outputFd, output.data() + done, output.size() - done);
        if (n < 0 && errno != EINTR) {
            ::raise(SIGKILL);
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    ::_exit(status);
}

}  // namespace

bool isRoot() {
    return ::geteuid() == 0;
}

int runUnprivileged(const std::function<int()>& body) {
    std::string ignored;
    return runUnprivileged([&body](std::string&) { return body(); }, ignored);
}

int runUnprivileged(const std::function<int(std::string&)>& body, std::string& output) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        ::close(fds[0]);
        runChild(body, fds[1]);
    }
    ::close(fds[1]);
    output.clear();
    // A body that hangs is killed at the limit, and the test then fails on kChildCrashed. A
    // body that becomes another program closes the pipe at once: its end is waited for
    // within what is left of the limit.
    const auto deadline = std::chrono::steady_clock::now() + kBodyLimit;
    const auto left = [deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };
    char buffer[4096];
    for (;;) {
        pollfd readable{fds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(std::max<long>(left().count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;  // the limit, or no pipe to wait on
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    if (!collectWithin(child, std::max(left(), std::chrono::milliseconds(10000)), status) &&
        status == -1) {
        throw std::runtime_error("the unprivileged child could not be collected");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kChildCrashed;
}

}  // namespace tesk_test
