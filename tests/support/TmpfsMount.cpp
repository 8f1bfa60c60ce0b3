#include "tests/support/TmpfsMount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace tesk_test {
namespace {

std::string describe(const char* what, const std::string& directory) {
    return std::string(what) + " tmpfs on " + directory + " failed: " + std::strerror(errno);
}

}  // namespace

TmpfsMount::TmpfsMount(const std::string& directory, unsigned sizeKiB, bool readOnly)
    : directory_(directory), options_("size=" + std::to_string(sizeKiB) + "k,mode=0755") {
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
        failure_ = describe("creating the folder for", directory);
        return;
    }
    const unsigned long flags = readOnly ? MS_RDONLY : 0;
    mounted_ = ::mount("tmpfs", directory.c_str(), "tmpfs", flags, options_.c_str()) == 0;
    if (!mounted_) {
        failure_ = describe("mounting", directory);
    }
}

TmpfsMount::~TmpfsMount() {
    if (mounted_) {
        ::umount2(directory_.c_str(), MNT_DETACH);
    }
}

bool TmpfsMount::remountReadOnly() {
    if (!mounted_) {
        return false;
    }
    if (::mount("tmpfs", directory_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options_.c_str()) !=
        0) {
        failure_ = describe("remounting read-only", directory_);
        return false;
    }
    return true;
}

bool fillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    static const char kChunk[4096] = {};
    for (std::size_t size = sizeof kChunk; size > 0;) {
        if (::write(fd, kChunk, size) < 0) {
            size = errno == ENOSPC ? size / 2 : 0;  // down to the last bytes of a page
        }
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

}  // namespace tesk_test
