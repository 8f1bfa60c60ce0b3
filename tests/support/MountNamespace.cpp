/*
 * Moves a forked child into a private mount namespace, adding a user namespace with identity uid
 * and gid maps for a caller that is not root. It can then lay an empty tmpfs over /proc. Failures
 * come back as errno values.
 */
#include "tests/support/MountNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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
    // Copying the NUL ends the string for strlen in writeText, so uid 1000 gives "1000 1000 1\n".
    // Each number takes at most ten digits, well within the 64 bytes.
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
    // errno belongs to the call that failed, because the && chain stops there. "deny" goes to
    // setgroups before gid_map because the kernel refuses gid_map from an unprivileged process
    // until then.
    if (!entered) {
        return errno;
    }
    // Making every mount private, recursively, keeps later mounts from spreading out of this
    // namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
}

int coverProc(const char* linksTo) {
    if (::mount("none", "/proc", "tmpfs", 0, "mode=0755") != 0) {
        return errno;
    }
    if (!linksTo) {
        return 0;
    }
    if (::mkdir("/proc/self", 0755) != 0 || ::mkdir("/proc/self/fd", 0755) != 0) {
        return errno;
    }
    char link[] = "/proc/self/fd/NN";
    // number points just past "fd/". The two spare bytes and the array's NUL hold up to two digits
    // and the NUL written after them, so fd 7 gives "/proc/self/fd/7".
    char* const number = link + sizeof "/proc/self/fd/" - 1;
    for (unsigned fd = 0; fd < 100; ++fd) {
        *std::to_chars(number, number + 2, fd).ptr = '\0';
        if (::symlink(linksTo, link) != 0) {
            return errno;
        }
    }
    return 0;
}

}  // namespace tesk_test
