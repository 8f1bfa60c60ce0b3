/*
 * Mounts a tmpfs of a given size on a directory through a MountRights that lives only for the
 * mount call, can remount it read-only, and detaches it on destruction; fillUp writes one file
 * until its file system runs out of space.
 */
#include "tests/support/TmpfsMount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "tests/support/MountRights.h"

namespace tesk_test {

// options_ is kept for remountReadOnly, so the size stays the same; a sizeKiB of 64 gives
// "size=64k,mode=0755".
TmpfsMount::TmpfsMount(const std::string& directory, unsigned sizeKiB, bool readOnly)
    : directory_(directory), options_("size=" + std::to_string(sizeKiB) + "k,mode=0755") {
    // An existing directory is used as it is; only other mkdir errors throw.
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
        throw std::runtime_error("creating the folder " + directory +
                                 " failed: " + std::strerror(errno));
    }
    mounted_ = MountRights().mount("tmpfs", directory, "tmpfs", readOnly ? MS_RDONLY : 0, options_,
                                   failure_);
}

TmpfsMount::~TmpfsMount() {
    if (mounted_) {
        MountRights::detach(directory_);
    }
}

bool TmpfsMount::remountReadOnly() {
    return mounted_ && MountRights().mount("tmpfs", directory_, "tmpfs", MS_REMOUNT | MS_RDONLY,
                                           options_, failure_);
}

bool fillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    static const char kChunk[4096] = {};
    // Each ENOSPC halves the write size (4096, 2048, … 1) and the loop ends at 0, while any other
    // error ends it at once; a write that succeeds keeps the size.
    for (std::size_t size = sizeof kChunk; size > 0;) {
        if (::write(fd, kChunk, size) < 0) {
            size = errno == ENOSPC ? size / 2 : 0;  // down to the last bytes of a page
        }
    }
    // errno still holds the last failed write's error, so ENOSPC means the file system is full.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

}  // namespace tesk_test
