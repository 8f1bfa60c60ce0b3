#include "tests/support/TmpfsMount.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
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

}  // namespace tesk_test
