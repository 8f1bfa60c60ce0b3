#include "tests/support/MountRights.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tests/support/Capabilities.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/ProcessWatch.h"
#include "tests/support/Unprivileged.h"

namespace tesk_test {
namespace {

std::string describe(const std::string& what, int error) {
    return what + " failed: " + std::strerror(error);
}

int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 8, "Threads:") == 0) {
            return std::stoi(line.substr(8));
        }
    }
    return 0;
}

// Moves the calling process into a user and mount namespace of its own, with its uid and gid
// mapped to themselves and its capabilities set aside: "" once done, or the step that failed.
std::string setUpOwnNamespace() {
    if (const int error = enterOwnMountNamespace()) {
        return describe("entering a user and mount namespace of its own", error);
    }
    if (!makeCapabilitiesEffective(false)) {
        return describe("setting the capabilities aside", errno);
    }
    return "";
}

// Sets the namespace up in a child first, which answers what failed: where the kernel
// refuses a step after the first, this process must not stay in a namespace half set up.
std::string trialInAChild() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(describe("pipe", errno));
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string failure = setUpOwnNamespace();
        const bool written =
            ::write(fds[1], failure.data(), failure.size()) == static_cast<ssize_t>(failure.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        throw std::runtime_error(describe("fork", errno));
    }
    int status = 0;
    const bool ended = collectWithin(child, std::chrono::seconds(10), status);
    std::string failure;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        failure.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the trial of a user namespace in a child did not end well");
    }
    return failure;
}

// Answers "" once the process is in its own namespace, or the kernel's refusal; the first
// call decides for the whole process.
std::string enterOwnNamespace() {
    static bool entered = false;
    static std::string refused;
    static std::string broken;
    if (!broken.empty()) {
        throw std::runtime_error(broken);
    }
    if (entered || !refused.empty()) {
        return refused;
    }
    if (threadCount() > 1) {
        throw std::runtime_error(
            "a process that runs more than one thread cannot enter a user namespace");
    }
    refused = trialInAChild();
    if (!refused.empty()) {
        return refused;
    }
    const std::string failure = setUpOwnNamespace();
    if (!failure.empty()) {
        broken = failure + ", though it worked in a child";
        throw std::runtime_error(broken);
    }
    entered = true;
    return refused;
}

}  // namespace

MountRights::MountRights() {
    if (isRoot()) {
        return;
    }
    refusal_ = enterOwnNamespace();
    if (!granted()) {
        return;
    }
    if (!makeCapabilitiesEffective(true)) {
        throw std::runtime_error(describe("taking up the namespace's capabilities", errno));
    }
    lent_ = true;
}

MountRights::~MountRights() {
    if (lent_ && !makeCapabilitiesEffective(false)) {
        std::abort();  // every later test would run with privileges
    }
}

void MountRights::detach(const std::string& path) noexcept {
    try {
        const MountRights rights;
        ::umount2(path.c_str(), MNT_DETACH);
    } catch (const std::exception&) {
    }
}

bool MountRights::mount(const char* source, const std::string& target, const char* type,
                        unsigned long flags, const std::string& options,
                        std::string& failure) const {
    if (!granted()) {
        failure = refusal_;
        return false;
    }
    if (::mount(source, target.c_str(), type, flags, options.empty() ? nullptr : options.c_str()) ==
        0) {
        return true;
    }
    const int error = errno;
    failure = describe(std::string("mounting ") + (type ? type : source) + " on " + target, error);
    if (error != EPERM && error != EACCES && error != ENODEV) {
        throw std::runtime_error(failure);
    }
    return false;
}

}  // namespace tesk_test
