#include "platform/Descriptors.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/DriveMap.h"

namespace platform {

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

bool onlyAddsNames(const std::wstring& path) {
    const int fd = openFolder(path);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    const bool appendOnly = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL);
    ::close(fd);
    return appendOnly;
}

}  // namespace platform
