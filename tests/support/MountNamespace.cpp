#include "tests/support/MountNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace tesk_test {
namespace {

bool writeText(const char* file, const char* text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    const auto length = static_cast<ssize_t>(std::strlen(text));
    const bool written = fd >= 0 && ::write(fd, text, length) == length;
    if (fd >= 0) {
        ::close(fd);
    }
    return written;
}

// "ID ID 1": the id mapped to itself.
bool mapToItself(const char* file, unsigned id) {
    char line[64];
    char* end = std::to_chars(line, line + 20, id).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 20, id).ptr;
    std::memcpy(end, " 1\n", 4);  // with its NUL
    return writeText(file, line);
}

}  // namespace

int enterOwnMountNamespace() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // A process that has changed its uid is no longer dumpable, and its /proc/self files then
    // belong to root: it could not write its own maps.
    const bool entered = uid == 0 ? ::unshare(CLONE_NEWNS) == 0
                                  : ::prctl(PR_SET_DUMPABLE, 1) == 0 &&
                                        ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
                                        writeText("/proc/self/setgroups", "deny") &&
                                        mapToItself("/proc/self/uid_map", uid) &&
                                        mapToItself("/proc/self/gid_map", gid);
    if (!entered) {
        return errno;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
}

}  // namespace tesk_test
