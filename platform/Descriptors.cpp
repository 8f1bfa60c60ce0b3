/*
 * Provides Linux descriptor helpers. One opens a folder from a Windows-style path, one checks that
 * a /proc/self/fd link still reaches the file a descriptor holds, and one asks whether a folder is
 * append-only.
 */
#include "platform/Descriptors.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/DriveMap.h"

namespace platform {

// close may overwrite errno; saving it keeps the error of an earlier failing call for the caller.
void closeKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int openFolder(const std::wstring& path) {
    std::string native;
    if (toNativePath(WinPath(path), native) != 0) {
        errno = ENOENT;
        return -1;
    }
    return ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Returns the proc path only when /proc/self/fd lies on a proc file system and stat through the
// link reaches the same device and inode as fstat on the descriptor; otherwise it returns an empty
// string.
std::string checkedProcPath(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    struct statfs fileSystem;
    struct stat reached;
    struct stat held;
    if (::statfs("/proc/self/fd", &fileSystem) != 0 || fileSystem.f_type != PROC_SUPER_MAGIC ||
        ::stat(path.c_str(), &reached) != 0 || ::fstat(fd, &held) != 0 ||
        !sameFile(reached, held)) {
        return {};
    }
    return path;
}

bool onlyAddsNames(const std::wstring& path, bool& appendOnly) {
    const int fd = openFolder(path);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    const int result = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    // A file system without such flags has none that could refuse a rename.
    const bool noFlags = result != 0 && (errno == ENOTTY || errno == EOPNOTSUPP);
    // errno from the ioctl is read before this close and survives it for the caller.
    closeKeepingErrno(fd);
    // If the folder cannot be opened, appendOnly keeps the caller's value; if the query fails, it
    // becomes false.
    appendOnly = result == 0 && (flags & FS_APPEND_FL) != 0;
    return result == 0 || noFlags;
}

}  // namespace platform
