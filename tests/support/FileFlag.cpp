/*
 * Turns an inode flag on at construction and off in the destructor through the FS_IOC_GETFLAGS and
 * FS_IOC_SETFLAGS ioctls, and clears only a flag this object managed to set.
 */
#include "tests/support/FileFlag.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tesk_test {

FileFlag::FileFlag(const std::string& path, int flag) : path_(path), flag_(flag) {
    set_ = setFlag(true);
}

FileFlag::~FileFlag() {
    if (set_) {
        setFlag(false);
    }
}

bool FileFlag::setFlag(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    // When reading the flags fails, ok stays false and no write is tried.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | flag_) : (flags & ~flag_);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

}  // namespace tesk_test
