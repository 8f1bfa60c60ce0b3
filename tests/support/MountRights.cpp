#include "tests/support/MountRights.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tests/support/Capabilities.h"
#include "tests/support/Unprivileged.h"

namespace tesk_test {
namespace {

std::string describe(const std::string& what, int error) {
    return what + " failed: " + std::strerror(error);
}

void writeWhole(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written =
        fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!written) {
        throw std::runtime_error(describe("writing \"" + text + "\" to " + path, error));
    }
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

// Answers "" once the process is in its own namespace, or the kernel's refusal; the first
// call decides for the whole process.
std::string enterOwnNamespace() {
    static bool entered = false;
    static std::string refused;
    if (entered || !refused.empty()) {
        return refused;
    }
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        const int error = errno;
        if (error == EINVAL && threadCount() > 1) {
            throw std::runtime_error(
                "a process that runs more than one thread cannot enter a user namespace");
        }
        refused = describe("entering a user and mount namespace of its own", error);
        return refused;
    }
    entered = true;
    // Without "deny", the kernel takes no gid map from a process that is not root.
    writeWhole("/proc/self/setgroups", "deny");
    writeWhole("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    writeWhole("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    // The process's mounts stay in its namespace, and later mounts of the machine stay out.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        throw std::runtime_error(describe("making the mounts private", errno));
    }
    if (!makeCapabilitiesEffective(false)) {
        throw std::runtime_error(describe("setting the capabilities aside", errno));
    }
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
