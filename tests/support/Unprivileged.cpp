#include "tests/support/Unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/Capabilities.h"

namespace tesk_test {
namespace {

constexpr uid_t kNobody = 65534;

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
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kChildCrashed;
}

}  // namespace tesk_test
